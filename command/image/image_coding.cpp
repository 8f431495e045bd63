// image_coding.cpp - a WebP's chunks walked to its first image, a JPEG-XL
// decoded up to its basic information, a TIFF's first directory read.
#include "command/image/image_coding.h"

#include <fcntl.h>
#include <jxl/decode.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "command/image/heif_save.h"

namespace {

// The file, opened for bounded reads at any offset.
class File {
 public:
  explicit File(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Exactly length bytes at offset, or false.
  bool Read(std::uint64_t offset, void* into, std::size_t length) const {
    if (fd_ < 0) return false;
    auto* at = static_cast<std::uint8_t*>(into);
    while (length > 0) {
      ssize_t n = pread(fd_, at, length, static_cast<off_t>(offset));
      if (n <= 0) return false;
      at += n;
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Up to length bytes at offset; how many came.
  std::size_t ReadSome(std::uint64_t offset, void* into, std::size_t length) const {
    if (fd_ < 0) return 0;
    ssize_t n = pread(fd_, into, length, static_cast<off_t>(offset));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  int fd_;
};

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

int Quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;  // handled: libtiff's complaints about a file are not the user's business here
}

void ReadTiff(const std::string& path, StoredCoding* coding) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  // "m": read through the descriptor, not a mapping of the whole file.
  TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) return;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t predictor = PREDICTOR_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor) != 1) predictor = PREDICTOR_NONE;
  TIFFClose(tiff);
  coding->tiff = true;
  coding->lossless = true;
  switch (compression) {
    case COMPRESSION_NONE: coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_NONE; break;
    case COMPRESSION_LZW: coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_LZW; break;
    case COMPRESSION_PACKBITS:
      coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_PACKBITS;
      break;
    case COMPRESSION_ZSTD: coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_ZSTD; break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_JPEG;
      coding->lossless = false;
      break;
    case COMPRESSION_WEBP:
      coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_WEBP;
      coding->lossless = false;
      break;
    case COMPRESSION_JP2000:
      coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_JP2K;
      coding->lossless = false;
      break;
    default:
      // Deflate, and what tiffsave cannot write for 8-bit RGB (LZMA, the
      // fax codings of one-bit images): deflate, as lossless as they.
      coding->tiffCompression = VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
      break;
  }
  bool predicts = coding->tiffCompression == VIPS_FOREIGN_TIFF_COMPRESSION_LZW ||
                  coding->tiffCompression == VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE ||
                  coding->tiffCompression == VIPS_FOREIGN_TIFF_COMPRESSION_ZSTD;
  // The floating point predictor is for float samples; results are 8-bit.
  coding->tiffPredictor = predicts && predictor != PREDICTOR_NONE
                              ? VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL
                              : VIPS_FOREIGN_TIFF_PREDICTOR_NONE;
}

}  // namespace

bool WebpIsLossless(const std::string& path) {
  File file(path);
  std::uint8_t header[12];
  if (!file.Read(0, header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WEBP", 4) != 0) {
    return false;
  }
  // Chunks in order: an extended file's VP8X, ICCP and ANIM come before the
  // first image; an animation's first frame holds its own image chunks after
  // a frame header of 16 bytes.
  std::uint64_t at = 12;
  for (int chunks = 0; chunks < 64; ++chunks) {
    std::uint8_t chunk[8];
    if (!file.Read(at, chunk, sizeof chunk)) return false;
    std::uint32_t size = LittleEndian32(chunk + 4);
    if (std::memcmp(chunk, "VP8L", 4) == 0) return true;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) return false;
    if (std::memcmp(chunk, "ANMF", 4) == 0) {
      at += 8 + 16;
      continue;
    }
    at += 8 + static_cast<std::uint64_t>(size) + (size & 1);
  }
  return false;
}

bool JxlKeepsOriginalColour(const std::string& path) {
  File file(path);
  // Only a JPEG-XL is handed to the decoder (which prints its complaints).
  std::uint8_t signature[12];
  std::size_t got = file.ReadSome(0, signature, sizeof signature);
  JxlSignature kind = JxlSignatureCheck(signature, got);
  if (kind != JXL_SIG_CODESTREAM && kind != JXL_SIG_CONTAINER) return false;
  JxlDecoder* decoder = JxlDecoderCreate(nullptr);
  if (decoder == nullptr) return false;
  bool keeps = false;
  if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO) == JXL_DEC_SUCCESS) {
    // The basic information comes in the codestream's first bytes, after
    // the container's first boxes: a few MiB is ample.
    constexpr std::size_t kChunk = 64 * 1024;
    constexpr std::uint64_t kMost = 8 * 1024 * 1024;
    std::vector<std::uint8_t> input;
    std::uint64_t read = 0;
    bool ended = false;
    for (;;) {
      JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
      if (status == JXL_DEC_BASIC_INFO) {
        JxlBasicInfo info;
        keeps = JxlDecoderGetBasicInfo(decoder, &info) == JXL_DEC_SUCCESS &&
                info.uses_original_profile == JXL_TRUE;
        break;
      }
      if (status != JXL_DEC_NEED_MORE_INPUT || ended || read >= kMost) break;
      std::size_t left = input.empty() ? 0 : JxlDecoderReleaseInput(decoder);
      if (left > input.size()) left = input.size();
      input.erase(input.begin(), input.end() - static_cast<std::ptrdiff_t>(left));
      std::size_t kept = input.size();
      input.resize(kept + kChunk);
      std::size_t n = file.ReadSome(read, input.data() + kept, kChunk);
      input.resize(kept + n);
      read += n;
      if (n == 0) ended = true;
      if (ended) JxlDecoderCloseInput(decoder);
      if (input.empty() ||
          JxlDecoderSetInput(decoder, input.data(), input.size()) != JXL_DEC_SUCCESS) {
        break;
      }
    }
  }
  JxlDecoderDestroy(decoder);
  return keeps;
}

StoredCoding ReadCoding(const std::string& path, const vips::VImage& file) {
  StoredCoding coding;
  if (!file.get_typeof("vips-loader")) return coding;
  coding.loader = file.get_string("vips-loader");
  auto from = [&](const char* loader) { return coding.loader.rfind(loader, 0) == 0; };
  if (from("webpload")) {
    coding.lossless = WebpIsLossless(path);
  } else if (from("jxlload")) {
    coding.lossless = JxlKeepsOriginalColour(path);
  } else if (from("heifload")) {
    coding.lossless = HeifIsLossless(path);
  } else if (from("tiffload")) {
    ReadTiff(path, &coding);
  }
  return coding;
}
