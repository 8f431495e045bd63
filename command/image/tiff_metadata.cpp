// tiff_metadata.cpp - the EXIF block parsed by libexif, each entry set
// through libtiff as its field says it takes values (scalars, fixed arrays,
// counted arrays), and the directories written as libtiff writes EXIF.
#include "command/image/tiff_metadata.h"

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int Quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// An entry's values, whatever their EXIF format: as numbers, or as bytes.
struct Values {
  std::vector<double> numbers;
  std::string bytes;  // BYTE, UNDEFINED and ASCII entries
  bool real = false;  // rationals
};

bool ReadValues(const ExifEntry* e, ExifByteOrder order, Values* v) {
  std::size_t unit = exif_format_get_size(e->format);
  if (unit == 0 || e->data == nullptr || e->size < unit * e->components) return false;
  for (unsigned long i = 0; i < e->components; ++i) {
    const unsigned char* at = e->data + i * unit;
    switch (e->format) {
      case EXIF_FORMAT_BYTE:
      case EXIF_FORMAT_SBYTE:
      case EXIF_FORMAT_UNDEFINED:
      case EXIF_FORMAT_ASCII:
        v->bytes += static_cast<char>(*at);
        v->numbers.push_back(e->format == EXIF_FORMAT_SBYTE ? static_cast<signed char>(*at) : *at);
        break;
      case EXIF_FORMAT_SHORT: v->numbers.push_back(exif_get_short(at, order)); break;
      case EXIF_FORMAT_SSHORT: v->numbers.push_back(exif_get_sshort(at, order)); break;
      case EXIF_FORMAT_LONG: v->numbers.push_back(exif_get_long(at, order)); break;
      case EXIF_FORMAT_SLONG: v->numbers.push_back(exif_get_slong(at, order)); break;
      case EXIF_FORMAT_RATIONAL: {
        ExifRational r = exif_get_rational(at, order);
        v->numbers.push_back(r.denominator == 0 ? 0.0 : double(r.numerator) / r.denominator);
        v->real = true;
        break;
      }
      case EXIF_FORMAT_SRATIONAL: {
        ExifSRational r = exif_get_srational(at, order);
        v->numbers.push_back(r.denominator == 0 ? 0.0 : double(r.numerator) / r.denominator);
        v->real = true;
        break;
      }
      default: return false;  // floats and doubles: no camera writes them
    }
  }
  return true;
}

bool RealField(TIFFDataType type) {
  return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
         type == TIFF_DOUBLE;
}

// The values laid out as libtiff keeps the field: size bytes a value.
std::vector<std::uint8_t> Packed(const Values& v, TIFFDataType type, int size) {
  std::vector<std::uint8_t> out(v.numbers.size() * static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < v.numbers.size(); ++i) {
    std::uint8_t* at = out.data() + i * size;
    double n = v.numbers[i];
    if (RealField(type)) {
      if (size == 4) {
        float f = static_cast<float>(n);
        std::memcpy(at, &f, 4);
      } else {
        std::memcpy(at, &n, 8);
      }
    } else if (size == 1) {
      *at = static_cast<std::uint8_t>(static_cast<long long>(n));
    } else if (size == 2) {
      auto s = static_cast<std::uint16_t>(static_cast<long long>(n));
      std::memcpy(at, &s, 2);
    } else {
      auto l = static_cast<std::uint32_t>(static_cast<long long>(n));
      std::memcpy(at, &l, 4);
    }
  }
  return out;
}

// One entry, as its libtiff field takes it; false when it does not fit.
bool SetEntry(TIFF* tiff, const ExifEntry* e, ExifByteOrder order) {
  const TIFFField* field = TIFFFindField(tiff, e->tag, TIFF_ANY);
  if (field == nullptr || TIFFFieldIsAnonymous(field)) return false;
  Values v;
  if (!ReadValues(e, order, &v) || v.numbers.empty()) return false;
  TIFFDataType type = TIFFFieldDataType(field);
  int size = TIFFFieldSetGetSize(field);
  if (type == TIFF_ASCII) {
    std::string text = v.bytes.substr(0, v.bytes.find('\0'));
    return TIFFSetField(tiff, e->tag, text.c_str()) == 1;
  }
  if (RealField(type) != v.real || (size != 1 && size != 2 && size != 4 && size != 8)) {
    return false;
  }
  if (!TIFFFieldPassCount(field)) {
    int count = TIFFFieldReadCount(field);
    if (count == 1 && v.numbers.size() == 1) {
      if (RealField(type)) return TIFFSetField(tiff, e->tag, v.numbers[0]) == 1;
      if (size == 8) return false;
      auto n = static_cast<long long>(v.numbers[0]);
      return size == 4 ? TIFFSetField(tiff, e->tag, static_cast<std::uint32_t>(n)) == 1
                       : TIFFSetField(tiff, e->tag, static_cast<int>(n)) == 1;
    }
    if (count < 2 || static_cast<std::size_t>(count) != v.numbers.size()) return false;
    std::vector<std::uint8_t> packed = Packed(v, type, size);
    return TIFFSetField(tiff, e->tag, packed.data()) == 1;
  }
  std::vector<std::uint8_t> packed = Packed(v, type, size);
  auto count = static_cast<std::uint32_t>(v.numbers.size());
  if (TIFFFieldSetGetCountSize(field) == 4) {
    return TIFFSetField(tiff, e->tag, count, packed.data()) == 1;
  }
  if (count > 0xFFFF) return false;
  return TIFFSetField(tiff, e->tag, static_cast<int>(count), packed.data()) == 1;
}

// The tags that point to other directories are libtiff's to write.
bool IsLink(ExifTag tag) {
  return tag == EXIF_TAG_EXIF_IFD_POINTER || tag == EXIF_TAG_GPS_INFO_IFD_POINTER ||
         tag == EXIF_TAG_INTEROPERABILITY_IFD_POINTER;
}

// A custom directory of the content's entries, written at the file's end.
bool WriteDirectory(TIFF* tiff, ExifContent* content, ExifByteOrder order, bool gps,
                    std::uint64_t* offset) {
  if (content == nullptr || content->count == 0) return false;
  if ((gps ? TIFFCreateGPSDirectory(tiff) : TIFFCreateEXIFDirectory(tiff)) != 0) return false;
  int set = 0;
  for (unsigned int i = 0; i < content->count; ++i) {
    const ExifEntry* e = content->entries[i];
    if (!IsLink(e->tag) && SetEntry(tiff, e, order)) ++set;
  }
  return set > 0 && TIFFWriteCustomDirectory(tiff, offset) == 1;
}

// The camera's strings, which TIFF keeps in its own first directory.
constexpr ExifTag kFirstDirectoryText[] = {
    EXIF_TAG_IMAGE_DESCRIPTION, EXIF_TAG_MAKE,     EXIF_TAG_MODEL,    EXIF_TAG_SOFTWARE,
    EXIF_TAG_DATE_TIME,         EXIF_TAG_ARTIST,   EXIF_TAG_COPYRIGHT,
};

ExifData* ParseExif(const std::string& exif) {
  static const char kStart[] = "Exif\0\0";
  std::string block = exif.compare(0, 6, kStart, 6) == 0 ? exif : std::string(kStart, 6) + exif;
  ExifData* data = exif_data_new();
  if (data == nullptr) return nullptr;
  // Every entry as the camera wrote it: none added, none dropped as unknown.
  exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data, reinterpret_cast<const unsigned char*>(block.data()),
                      static_cast<unsigned int>(block.size()));
  return data;
}

}  // namespace

bool AddTiffMetadata(const std::string& path, const std::string& exif, const std::string& iptc,
                     std::string* error) {
  if (exif.empty() && iptc.empty()) return true;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) {
    *error = "no memory for libtiff";
    return false;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFF* tiff = TIFFOpenExt(path.c_str(), "r+", options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    *error = "libtiff cannot open the TIFF libvips wrote";
    return false;
  }
  std::uint64_t exifAt = 0, gpsAt = 0;
  ExifData* data = exif.empty() ? nullptr : ParseExif(exif);
  ExifByteOrder order = data != nullptr ? exif_data_get_byte_order(data) : EXIF_BYTE_ORDER_INTEL;
  bool hasExif = data != nullptr && WriteDirectory(tiff, data->ifd[EXIF_IFD_EXIF], order, false,
                                                   &exifAt);
  bool hasGps = data != nullptr && WriteDirectory(tiff, data->ifd[EXIF_IFD_GPS], order, true,
                                                  &gpsAt);
  bool written = TIFFSetDirectory(tiff, 0) == 1;
  if (written && data != nullptr && data->ifd[EXIF_IFD_0] != nullptr) {
    for (ExifTag tag : kFirstDirectoryText) {
      if (const ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], tag)) {
        if (e->format == EXIF_FORMAT_ASCII) SetEntry(tiff, e, order);
      }
    }
  }
  if (written && hasExif) written = TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifAt) == 1;
  if (written && hasGps) written = TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsAt) == 1;
  if (written && !iptc.empty()) {
    written = TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(iptc.size()),
                           iptc.data()) == 1;
  }
  if (written) written = TIFFRewriteDirectory(tiff) == 1;
  TIFFClose(tiff);
  if (data != nullptr) exif_data_unref(data);
  if (!written) *error = "libtiff cannot add the EXIF and IPTC to the TIFF libvips wrote";
  return written;
}
