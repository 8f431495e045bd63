// image_save.cpp - the saver found for the extension, through a target (or
// by a literal file name for ImageMagick's), and the row of the format
// table that says what it is given.
#include "command/image/image_save.h"

#include "command/image/colour_space.h"
#include "command/image/heif_save.h"
#include "command/image/image_metadata.h"
#include "command/image/jxl_save.h"
#include "command/image/metadata_blobs.h"
#include "command/os/output_files.h"
#include "command/os/paths.h"
#include "command/image/tiff_metadata.h"
#include "command/image/vips_support.h"

using vips::VError;
using vips::VImage;
using vips::VOption;
using vips::VTarget;

namespace {

constexpr int kJpegQuality = 95;

// What a row's options are chosen by: the output's extension, what the user
// asked for, and how the input stored its pixels.
struct SaveContext {
  const std::string& ext;
  const SaveChoices& choices;
  const StoredCoding& input;
  std::vector<std::string>* notes;

  bool from(const char* loader) const { return input.loader.rfind(loader, 0) == 0; }
};

// What a format's saver is given. A saver without a row takes its defaults
// and keeps whatever bands it can.
struct SaveFormat {
  const char* saver;  // the libvips saver's nickname, without "_target"
  const char* name;   // as notes name the format
  bool transparency;  // whether a fourth band is kept
  void (*options)(VOption* options, const SaveContext& context);
  IptcForm iptc = IptcForm::kAsIs;  // where the format holds IPTC, as it holds it
  // Adds to the written file what the saver leaves out: the result's EXIF
  // and IPTC records. False with one line.
  bool (*finish)(const std::string& written, const std::string& exif, const std::string& iptc,
                 std::string* error) = nullptr;
  // Writes the image in place of the libvips saver, for the saves it takes
  // (all when takes is null). False with one line.
  bool (*write)(const VImage& image, int descriptor, const SaveContext& context,
                std::string* error) = nullptr;
  bool (*takes)(const SaveContext& context) = nullptr;

  bool writes(const SaveContext& context) const {
    return write != nullptr && (takes == nullptr || takes(context));
  }
};

// The formats with a quality and a lossless coding: --quality, --lossless,
// and otherwise lossless when the input was a lossless file of the format.
bool Lossless(const SaveContext& c, const char* loader) {
  return c.choices.lossless || (c.choices.quality == 0 && c.from(loader) && c.input.lossless);
}

void QualityOrLossless(VOption* o, const SaveContext& c, const char* loader) {
  if (Lossless(c, loader)) {
    o->set("lossless", true);
  } else if (c.choices.quality != 0) {
    o->set("Q", c.choices.quality);
  }
}

void NoQuality(const SaveContext& c, const std::string& why) {
  if (c.choices.quality != 0) c.notes->push_back(why + "; --quality is not used");
}

void JpegOptions(VOption* o, const SaveContext& c) {
  int quality = c.choices.quality != 0 ? c.choices.quality : kJpegQuality;
  o->set("Q", quality);
  if (c.choices.lossless) {
    c.notes->push_back("JPEG has no lossless coding; written at quality " +
                       std::to_string(quality));
  }
}

// A TIFF keeps its input's compression (none for other inputs); --lossless
// puts deflate in place of a lossy one.
void TiffOptions(VOption* o, const SaveContext& c) {
  VipsForeignTiffCompression compression =
      c.input.tiff ? c.input.tiffCompression : VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
  VipsForeignTiffPredictor predictor =
      c.input.tiff ? c.input.tiffPredictor : VIPS_FOREIGN_TIFF_PREDICTOR_NONE;
  bool lossy = compression == VIPS_FOREIGN_TIFF_COMPRESSION_JPEG ||
               compression == VIPS_FOREIGN_TIFF_COMPRESSION_WEBP ||
               compression == VIPS_FOREIGN_TIFF_COMPRESSION_JP2K;
  if (lossy && c.choices.lossless) {
    compression = VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
    predictor = VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL;
    lossy = false;
  }
  // Said even when none: tiffsave's own default is the horizontal one.
  o->set("compression", compression);
  o->set("predictor", predictor);
  if (lossy && c.choices.quality != 0) o->set("Q", c.choices.quality);
  if (!lossy) {
    NoQuality(c, std::string("TIFF with ") +
                     vips_enum_nick(VIPS_TYPE_FOREIGN_TIFF_COMPRESSION, compression) +
                     " compression is lossless");
  }
}

// HEIF and AVIF: one saver, by two names; a lossless one is written by
// heif_save.h.
void HeifOptions(VOption* o, const SaveContext& c) {
  // Should the saver be heifsave itself, it is called with the temporary
  // file's name, which does not end in .avif: the codec is said outright.
  if (c.ext == ".avif") o->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1);
  if (c.choices.quality != 0) o->set("Q", c.choices.quality);
}

bool HeifLossless(const SaveContext& c) {
  return Lossless(c, "heifload");
}

bool WriteLosslessHeif(const VImage& image, int descriptor, const SaveContext& c,
                       std::string* error) {
  return SaveLosslessHeif(image, descriptor, c.ext == ".avif", error);
}

const SaveFormat kFormats[] = {
    {"jpegsave", "JPEG", false, JpegOptions, IptcForm::kPhotoshop},
    // libpng's adaptive filtering: files the size other tools write.
    {"pngsave", "PNG", true,
     [](VOption* o, const SaveContext& c) {
       o->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL);
       NoQuality(c, "PNG is lossless");
     }},
    {"tiffsave", "TIFF", true, TiffOptions, IptcForm::kLeftOut, AddTiffMetadata},
    {"webpsave", "WebP", true,
     [](VOption* o, const SaveContext& c) { QualityOrLossless(o, c, "webpload"); }},
    {"heifsave", "HEIF", true, HeifOptions, IptcForm::kAsIs, nullptr, WriteLosslessHeif,
     HeifLossless},
    {"avifsave", "AVIF", true, HeifOptions, IptcForm::kAsIs, nullptr, WriteLosslessHeif,
     HeifLossless},
    // libjxl itself, for the EXIF, the XMP and the orientation.
    {"jxlsave", "JPEG-XL", true, [](VOption*, const SaveContext&) {}, IptcForm::kAsIs, nullptr,
     [](const VImage& image, int descriptor, const SaveContext& c, std::string* error) {
       return SaveJxl(image, descriptor, JxlCoding{c.choices.quality, Lossless(c, "jxlload")},
                      error);
     }},
    {"gifsave", "GIF", true,
     [](VOption*, const SaveContext& c) {
       NoQuality(c, "GIF has no quality");
       if (c.choices.lossless) c.notes->push_back("GIF holds at most 256 colours, never lossless");
     }},
    // ImageMagick writes whatever format the extension names.
    {"magicksave", "ImageMagick", true,
     [](VOption* o, const SaveContext& c) { o->set("format", c.ext.substr(1).c_str()); }},
};

// The saver for an extension: by target when libvips has one, otherwise by
// file name (ImageMagick's). An extension without a saver gives PNG.
struct Saver {
  std::string nickname;
  bool byTarget = false;
  std::string ext;
  const SaveFormat* format = nullptr;
};

std::string Nickname(const char* typeName) {
  const char* nickname = vips_nickname_find(g_type_from_name(typeName));
  return nickname != nullptr ? nickname : typeName;
}

const SaveFormat* FormatOf(const std::string& nickname) {
  for (const SaveFormat& f : kFormats) {
    if (nickname == f.saver || nickname == std::string(f.saver) + "_target") return &f;
  }
  return nullptr;
}

Saver FindSaver(const std::string& outputName, std::vector<std::string>* notes) {
  std::string ext = Extension(outputName);
  Saver saver;
  if (!ext.empty()) {
    std::string probe = "x" + ext;
    // These answer a class's type name; the table goes by nickname.
    if (const char* name = vips_foreign_find_save_target(probe.c_str())) {
      saver = Saver{Nickname(name), true, ext, nullptr};
    } else if (const char* byName = vips_foreign_find_save(probe.c_str())) {
      saver = Saver{Nickname(byName), false, ext, nullptr};
    }
    vips_error_clear();
  }
  if (saver.nickname.empty()) {
    notes->push_back((ext.empty() ? std::string("no extension") : "no writer for " + ext) +
                     ": written as PNG");
    saver = Saver{"pngsave_target", true, ".png", nullptr};
  }
  saver.format = FormatOf(saver.nickname);
  return saver;
}

// The formats results are written in: libvips' own savers, each read back
// by its own loader.
constexpr const char* kWritableExtensions[] = {
    ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".heic", ".heif", ".avif", ".jxl", ".gif",
};

}  // namespace

std::string UnwritableFormat(const std::string& outputName) {
  std::string ext = Extension(outputName);
  std::string all;
  for (const char* writable : kWritableExtensions) {
    if (ext == writable) return "";
    all += all.empty() ? writable : std::string(", ") + writable;
  }
  return "cannot write " + outputName + ": " +
         (ext.empty() ? std::string("it has no extension to choose a format by")
                      : ext + " is not a format orvane writes") +
         " (it writes " + all + ")";
}

namespace {

// The libvips saver, into the temporary file: by target, or by its name.
void Call(const Saver& saver, VOption* options, TemporaryOutput* into) {
  if (saver.byTarget) {
    VTarget target = VTarget::new_to_descriptor(into->descriptor());
    options->set("target", target);
    VImage::call(saver.nickname.c_str(), options);
  } else {
    options->set("filename", into->path().c_str());
    VImage::call(saver.nickname.c_str(), options);
  }
}

Outcome Save(const std::string& outputName, TemporaryOutput* into, VImage image,
             const SaveChoices& choices, const StoredCoding& input,
             std::vector<std::string>* notes) {
  // Never one format's bytes under another's name.
  std::string unwritable = UnwritableFormat(outputName);
  if (!unwritable.empty()) return Outcome::Failed(unwritable);
  Saver saver = FindSaver(outputName, notes);
  try {
    if (saver.format != nullptr && !saver.format->transparency && image.bands() == 4) {
      notes->push_back(std::string(saver.format->name) + " keeps no transparency; it was left out");
      image = image.extract_band(0, VImage::option()->set("n", 3));
    }
    // What the row's finish adds, taken before the saver sees the image.
    std::string exif, iptc;
    if (saver.format != nullptr && saver.format->finish != nullptr) {
      exif = BlobField(image, "exif-data");
      iptc = IptcAsRecords(BlobField(image, "iptc-data"));
    }
    if (saver.format != nullptr) FitIptc(saver.format->iptc, &image);
    StopHook hook(image);
    std::string error;
    try {
      SaveContext context{saver.ext, choices, input, notes};
      if (saver.format != nullptr && saver.format->writes(context)) {
        if (!saver.format->write(image, into->descriptor(), context, &error)) {
          return hook.stopped() ? Outcome::Stopped()
                                : Outcome::Failed("cannot write " + outputName + ": " + error);
        }
      } else {
        VOption* options = VImage::option()->set("in", image);
        if (saver.format != nullptr) saver.format->options(options, context);
        Call(saver, options, into);
      }
    } catch (const VError& e) {
      vips_error_clear();
      if (hook.stopped()) return Outcome::Stopped();
      return Outcome::Failed("cannot write " + outputName + ": " + VipsSaveMessage(e.what()));
    }
    if (hook.stopped()) return Outcome::Stopped();
    if (saver.format != nullptr && saver.format->finish != nullptr &&
        !saver.format->finish(into->path(), exif, iptc, &error)) {
      return Outcome::Failed("cannot write " + outputName + ": " + error);
    }
    return Outcome::Done();
  } catch (const VError& e) {
    vips_error_clear();
    return Outcome::Failed("cannot write " + outputName + ": " + VipsSaveMessage(e.what()));
  }
}

}  // namespace

Outcome SaveResult(const std::string& outputName, TemporaryOutput* into,
                   const DecodedImage& original, const std::uint8_t* pixels,
                   const SaveChoices& choices, std::vector<std::string>* notes) {
  VImage image;
  const bool sixteen = original.sampleBytes == 2;
  try {
    image = VImage::new_from_memory(
                const_cast<std::uint8_t*>(pixels),
                static_cast<size_t>(original.width) * original.height * original.planes *
                    original.sampleBytes,
                static_cast<int>(original.width), static_cast<int>(original.height),
                static_cast<int>(original.planes),
                sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)
                .copy(VImage::option()
                          ->set("interpretation",
                                sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)
                          ->set("xres", original.metadata.xres())
                          ->set("yres", original.metadata.yres()));
    CopyCarried(original.metadata, &image);
    if (original.inSrgb) image = OutOfSrgb(image, outputName, notes);
    // PNG and TIFF hold 16 bits; the other formats are written from 8, each
    // level rounded (the savers' own way would cut the low byte off).
    const std::string ext = Extension(outputName);
    if (sixteen && ext != ".png" && ext != ".tif" && ext != ".tiff") {
      image = image.linear(1.0 / 257.0, 0.5)
                  .cast(VIPS_FORMAT_UCHAR)
                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
      notes->push_back("16-bit, written at 8 bits (" + ext.substr(ext.empty() ? 0 : 1) +
                       " is written from 8 bits here; .png and .tif keep 16)");
    }
  } catch (const VError& e) {
    vips_error_clear();
    return Outcome::Failed("cannot write " + outputName + ": " + VipsSaveMessage(e.what()));
  }
  return Save(outputName, into, image, choices, original.coding, notes);
}

Outcome SavePlain(const std::string& outputName, TemporaryOutput* into, std::uint32_t width,
                  std::uint32_t height, const std::uint8_t* rgb, std::vector<std::string>* notes) {
  try {
    VImage image = VImage::new_from_memory(
                       const_cast<std::uint8_t*>(rgb), static_cast<size_t>(width) * height * 3,
                       static_cast<int>(width), static_cast<int>(height), 3, VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return Save(outputName, into, image, SaveChoices{}, StoredCoding{}, notes);
  } catch (const VError& e) {
    vips_error_clear();
    return Outcome::Failed("cannot write " + outputName + ": " + VipsSaveMessage(e.what()));
  }
}
