// protocol.cpp - framing of requests and answers, and its checks.
#include "host/protocol.h"

#include <cstring>

namespace {

// Turns requests and answers into byte frames and back, through read and write callbacks the
// caller supplies. A frame is a fixed header of little-endian numbers, and those numbers tell what
// follows it: length-prefixed texts, tagged fields, raw pixels and a mask. Each writer and its
// reader must keep the same offsets and the same order, since only the description's fields carry
// a name in the stream. Header numbers are checked before an image size is computed from them.
// After kBroken the stream may stand in the middle of a frame, so the next read need not begin at
// a header.
constexpr std::uint8_t kRequestMagic[4] = {'O', 'R', 'V', 'Q'};
constexpr std::uint8_t kAnswerMagic[4] = {'O', 'R', 'V', 'A'};
// The header is sent and read whole, so changing either size or moving an offset changes the
// protocol for both sides.
constexpr std::size_t kRequestHeaderBytes = 32;
constexpr std::size_t kAnswerHeaderBytes = 40;

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void Put32(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}
void Put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
// Both bytes widen to int before the shift, so the high byte is not lost: 0x34, 0x12 gives 0x1234.
std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// A range test, so it relies on kRun being the lowest kind, kShare the highest, and no gaps
// between them. A kind added outside that range is refused until the bounds here move.
bool KnownKind(std::uint32_t kind) {
  return kind >= static_cast<std::uint32_t>(RequestKind::kRun) &&
         kind <= static_cast<std::uint32_t>(RequestKind::kShare);
}

// The first factor is widened so that the product is formed in size_t: 640 x 480 x 3 gives 921600.
// It checks nothing itself; the readers pass their numbers through ImageFieldsValid first.
std::size_t ImageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t planes) {
  return static_cast<std::size_t>(width) * height * planes;
}

// Zero bytes count as sent without calling the writer, so an empty vector's data pointer, which
// may be null, never reaches the callback.
bool Send(const ByteWriter& out, const void* from, std::size_t n) {
  return n == 0 || out.write(out.context, static_cast<const std::uint8_t*>(from), n);
}

bool SendText(const ByteWriter& out, const std::string& text) {
  // A text longer than the reader takes is cut, not refused: it is only words.
  std::uint32_t n = static_cast<std::uint32_t>(
      text.size() > kMostTextBytes ? kMostTextBytes : text.size());
  // The length sent is the cut one, so prefix and bytes agree and ReadText accepts what is written
  // here.
  std::uint8_t length[4];
  Put32(length, n);
  return Send(out, length, 4) && Send(out, text.data(), n);
}

// Reads a frame's header: kEnd when the stream ends before its first byte.
FrameStatus ReadHeader(const ByteReader& in, std::uint8_t* header, std::size_t size,
                       const std::uint8_t (&magic)[4], std::string* error) {
  // The first byte is read alone to tell a stream closed between two frames from one cut off
  // inside a header. In the first case *error is left as it was.
  if (!in.read(in.context, header, 1)) return FrameStatus::kEnd;
  if (!in.read(in.context, header + 1, size - 1)) {
    *error = "the stream ended inside a frame header";
    return FrameStatus::kBroken;
  }
  // The magic differs between requests and answers, so a frame travelling the wrong way is refused
  // here, before its other numbers are interpreted.
  if (std::memcmp(header, magic, 4) != 0) {
    *error = "not a frame of the host protocol";
    return FrameStatus::kBroken;
  }
  // The version is compared before the kind, because the meaning of the later fields depends on
  // it.
  if (Get32(header + 4) != kProtocolVersion) {
    *error = "the other side speaks protocol version " + std::to_string(Get32(header + 4)) +
             ", this one " + std::to_string(kProtocolVersion);
    return FrameStatus::kBroken;
  }
  if (!KnownKind(Get32(header + 8))) {
    *error = "unknown request kind " + std::to_string(Get32(header + 8));
    return FrameStatus::kBroken;
  }
  return FrameStatus::kOk;
}

// The image's first bytes are read before room for all of it is made, so a
// header that claims a large image on a stream that ends soon after costs
// no large allocation.
constexpr std::size_t kFirstPartBytes = 1u << 20;

bool ReadBytes(const ByteReader& in, std::vector<std::uint8_t>* into, std::size_t n,
               const char* what, std::string* error) {
  // An image of 3 MiB is read as 1 MiB, then the vector grows and the other 2 MiB follow. One of 1
  // MiB or less takes a single read.
  std::size_t first = n < kFirstPartBytes ? n : kFirstPartBytes;
  into->clear();
  into->resize(first);
  bool read = first == 0 || in.read(in.context, into->data(), first);
  if (read && n > first) {
    into->resize(n);
    read = in.read(in.context, into->data() + first, n - first);
  }
  if (!read) {
    *error = std::string("the stream ended inside the ") + what;
    // On failure the vector is emptied, so a half-read image cannot be taken for a whole one.
    into->clear();
    return false;
  }
  return true;
}

bool ReadText(const ByteReader& in, std::string* text, std::string* error) {
  std::uint8_t length[4];
  if (!in.read(in.context, length, 4)) {
    *error = "the stream ended inside a text";
    return false;
  }
  std::uint32_t n = Get32(length);
  // The limit is tested before the resize, so a false length cannot cause a large allocation.
  // SendText cuts at the same limit.
  if (n > kMostTextBytes) {
    *error = "a text of " + std::to_string(n) + " bytes is longer than the protocol allows";
    return false;
  }
  text->resize(n);
  if (n > 0 && !in.read(in.context, reinterpret_cast<std::uint8_t*>(&(*text)[0]), n)) {
    *error = "the stream ended inside a text";
    return false;
  }
  return true;
}

// The describe answer's fields, in the order they are written: a tag of
// four characters, then a text. The interface version's text is its 32-bit
// number; the others are words.
struct Field {
  std::uint8_t tag[4];
  // A pointer to member lets one table serve both directions: writing reads the string through it,
  // reading assigns through it. The one null entry sends FieldText and ReadField down their
  // separate path for the number.
  std::string ModuleDescription::*text;  // null: the interface version
};

// A new text field needs only a row here for writing, counting and reading. The number of rows
// that can be filled must stay within kMostFields, or ReadAnswer refuses the answer.
const Field kFields[] = {
    {{'m', 'o', 'd', 'l'}, &ModuleDescription::module},
    {{'n', 'a', 'm', 'e'}, &ModuleDescription::name},
    {{'c', 'a', 't', 'g'}, &ModuleDescription::category},
    {{'i', 'n', 't', 'f'}, nullptr},
    {{'e', 'n', 't', 'r'}, &ModuleDescription::entryPoint},
    {{'s', 't', 'a', 't'}, &ModuleDescription::statisticsFile},
};

// What a field's text is; empty for a field that says nothing, which is
// not written and reads back as the same empty value.
std::string FieldText(const ModuleDescription& d, const Field& f) {
  if (f.text != nullptr) return d.*f.text;
  if (d.interfaceVersion == 0) return "";
  std::uint8_t version[4];
  Put32(version, d.interfaceVersion);
  // Built from a pointer range because the bytes may be zero: version 0x00040000 becomes 00 00 04
  // 00, still a text of length 4 and so not empty.
  return std::string(version, version + 4);
}

// Must count exactly the fields SendDescription writes, as the reader loops by this number. Both
// ask FieldText and skip empty texts, which keeps them in step.
std::uint32_t FieldCount(const ModuleDescription& d) {
  std::uint32_t n = 0;
  for (const Field& f : kFields) n += FieldText(d, f).empty() ? 0 : 1;
  return n;
}

bool SendDescription(const ByteWriter& out, const ModuleDescription& d) {
  for (const Field& f : kFields) {
    std::string text = FieldText(d, f);
    // Tag and text go out as a pair. The first failed write ends the loop, as the frame can no
    // longer be completed.
    if (!text.empty() && !(Send(out, f.tag, 4) && SendText(out, text))) return false;
  }
  return true;
}

// One field into d; a tag this side does not know (a later host's) is
// passed over.
bool ReadField(const ByteReader& in, ModuleDescription* d, std::string* error) {
  std::uint8_t tag[4];
  std::string text;
  if (!in.read(in.context, tag, 4)) {
    *error = "the stream ended inside a field";
    return false;
  }
  // The text is read before the tag is looked up, so an unknown field is consumed whole and the
  // next one starts at its own tag. If a tag comes twice, the later value replaces the earlier.
  if (!ReadText(in, &text, error)) return false;
  for (const Field& f : kFields) {
    if (std::memcmp(tag, f.tag, 4) != 0) continue;
    if (f.text != nullptr) {
      d->*f.text = std::move(text);
    } else if (text.size() == 4) {
      // Only a text of exactly 4 bytes is decoded, since Get32 reads four bytes without looking at
      // the length.
      d->interfaceVersion = Get32(reinterpret_cast<const std::uint8_t*>(text.data()));
    } else {
      *error =
          "an interface version of " + std::to_string(text.size()) + " bytes (4 are taken)";
      return false;
    }
    break;
  }
  return true;
}

}  // namespace

// ReadRequest and ReadAnswer both call this before they compute a byte count, so zero sides and
// oversized images end here with a message rather than in an allocation.
bool ImageFieldsValid(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                      std::string* error) {
  if (planes != 3 && planes != 4) {
    *error = "an image of " + std::to_string(planes) + " planes (3 or 4 are taken)";
    return false;
  }
  if (width == 0 || height == 0 || width > kMostImageSide || height > kMostImageSide) {
    *error = "an image of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels (each side 1 to " + std::to_string(kMostImageSide) + " is taken)";
    return false;
  }
  // The product is taken in 64 bits, because two sides can each be allowed and still overflow 32
  // bits: 65536 x 65536 would wrap to 0 and pass.
  if (static_cast<std::uint64_t>(width) * height > kMostImagePixels) {
    *error = "an image of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is larger than the host takes";
    return false;
  }
  return true;
}

std::size_t SharedBytes(std::uint32_t width, std::uint32_t height, std::uint32_t planes,
                        bool mask) {
  // The mask adds one byte for each pixel: 100 x 50 with 3 planes is 15000 bytes, and 20000 with a
  // mask.
  return ImageBytes(width, height, planes) + (mask ? ImageBytes(width, height, 1) : 0);
}

bool WriteRequest(const ByteWriter& out, const HostRequest& request) {
  // Zeroed first, because a kind other than kRun leaves most fields unset and ReadRequest refuses
  // such a request when an unused byte is not zero.
  std::uint8_t header[kRequestHeaderBytes] = {0};
  std::memcpy(header, kRequestMagic, 4);
  Put32(header + 4, kProtocolVersion);
  Put32(header + 8, static_cast<std::uint32_t>(request.kind));
  bool run = request.kind == RequestKind::kRun;
  bool shared = run && request.sharedSlot >= 0;
  // With a shared slot no mask bytes travel in the frame, so the request's own flag must say
  // whether there is one. Otherwise the flag follows from the mask data that will be sent, so it
  // matches what comes after the pixels.
  bool mask = shared ? request.hasMask : request.maskFrom != nullptr || !request.mask.empty();
  if (run) {
    Put32(header + 12, request.mode);
    header[16] = request.showDialog ? 1 : 0;
    header[17] = mask ? 1 : 0;
    header[18] = shared ? 1 : 0;
    header[19] = shared ? static_cast<std::uint8_t>(request.sharedSlot) : 0;
    Put32(header + 20, request.width);
    Put32(header + 24, request.height);
    Put32(header + 28, request.planes);
  }
  // A share request puts its slot at offset 12, where a run request keeps the mode.
  if (request.kind == RequestKind::kShare) Put32(header + 12, static_cast<std::uint32_t>(request.sharedSlot));
  if (!Send(out, header, sizeof header)) return false;
  if (request.kind == RequestKind::kShare) return SendText(out, request.sharedPath);
  // Requests without a payload end with the header, and so does a run whose pixels lie in a shared
  // slot.
  if (!run || shared) return true;
  std::size_t pixels = ImageBytes(request.width, request.height, request.planes);
  std::size_t maskBytes = ImageBytes(request.width, request.height, 1);
  // A borrowed pointer wins over the vector and must point at the full size computed from the
  // fields. A vector is sent at its own length, which has to equal that size, as the reader counts
  // by width, height and planes alone.
  return (request.pixelsFrom != nullptr ? Send(out, request.pixelsFrom, pixels)
                                        : Send(out, request.pixels.data(), request.pixels.size())) &&
         (request.maskFrom != nullptr ? Send(out, request.maskFrom, maskBytes)
                                      : Send(out, request.mask.data(), request.mask.size()));
}

FrameStatus ReadRequest(const ByteReader& in, HostRequest* request, std::string* error) {
  std::uint8_t header[kRequestHeaderBytes];
  FrameStatus status = ReadHeader(in, header, sizeof header, kRequestMagic, error);
  if (status != FrameStatus::kOk) return status;
  *request = HostRequest{};
  request->kind = static_cast<RequestKind>(Get32(header + 8));
  if (request->kind != RequestKind::kRun) {
    bool share = request->kind == RequestKind::kShare;
    // Bytes from 12 on must be zero, or from 16 on for a share request, whose slot fills 12 to 15.
    // A field this side does not know is thereby refused instead of silently ignored.
    for (std::size_t i = share ? 16 : 12; i < kRequestHeaderBytes; ++i) {
      if (header[i] != 0) {
        *error = "a request with unknown fields";
        return FrameStatus::kBroken;
      }
    }
    if (!share) return FrameStatus::kOk;
    if (Get32(header + 12) >= kSharedSlots) {
      *error = "a shared slot " + std::to_string(Get32(header + 12)) + " (0 to " +
               std::to_string(kSharedSlots - 1) + " are taken)";
      return FrameStatus::kBroken;
    }
    request->sharedSlot = static_cast<int>(Get32(header + 12));
    return ReadText(in, &request->sharedPath, error) ? FrameStatus::kOk : FrameStatus::kBroken;
  }
  request->mode = Get32(header + 12);
  // The flag bytes may be 0 or 1 only. The slot byte must be below kSharedSlots when the shared
  // flag is set, and exactly 0 when it is not.
  if (header[16] > 1 || header[17] > 1 || header[18] > 1 ||
      header[19] >= (header[18] == 1 ? kSharedSlots : 1)) {
    *error = "a request with unknown flags";
    return FrameStatus::kBroken;
  }
  request->showDialog = header[16] == 1;
  request->hasMask = header[17] == 1;
  if (header[18] == 1) request->sharedSlot = header[19];
  request->width = Get32(header + 20);
  request->height = Get32(header + 24);
  request->planes = Get32(header + 28);
  if (!ImageFieldsValid(request->width, request->height, request->planes, error)) {
    return FrameStatus::kBroken;
  }
  if (request->sharedSlot >= 0) return FrameStatus::kOk;  // nothing follows
  std::size_t pixels = static_cast<std::size_t>(request->width) * request->height;
  // Pixels come first, then the mask, at one byte per pixel and only when its flag is set. The
  // sizes rest on the field check above.
  if (!ReadBytes(in, &request->pixels, ImageBytes(request->width, request->height, request->planes),
                 "image", error) ||
      (header[17] == 1 && !ReadBytes(in, &request->mask, pixels, "mask", error))) {
    return FrameStatus::kBroken;
  }
  return FrameStatus::kOk;
}

bool WriteAnswer(const ByteWriter& out, const HostAnswer& answer) {
  std::uint8_t header[kAnswerHeaderBytes] = {0};
  std::memcpy(header, kAnswerMagic, 4);
  Put32(header + 4, kProtocolVersion);
  Put32(header + 8, static_cast<std::uint32_t>(answer.kind));
  // The signed codes pass through unsigned 16 bits and return unchanged: -1 travels as FF FF, and
  // ReadAnswer casts it back to -1.
  Put16(header + 12, static_cast<std::uint16_t>(answer.result));
  Put16(header + 14, static_cast<std::uint16_t>(answer.selector));
  Put32(header + 16, answer.recordedMode);
  // Pixels in place win over a filled vector: the size is still written, but no image bytes follow
  // the description.
  bool pixels = !answer.pixels.empty() && !answer.pixelsInPlace;
  if (pixels || answer.pixelsInPlace) {
    Put32(header + 20, answer.width);
    Put32(header + 24, answer.height);
    Put32(header + 28, answer.planes);
  }
  // The count goes into the header ahead of the fields, so the description must not change between
  // this call and SendDescription.
  Put32(header + 32, FieldCount(answer.description));
  header[36] = answer.pixelsInPlace ? 1 : 0;
  if (!Send(out, header, sizeof header) || !SendText(out, answer.resultText) ||
      !SendText(out, answer.hostError) || !SendDescription(out, answer.description)) {
    return false;
  }
  return !pixels || Send(out, answer.pixels.data(), answer.pixels.size());
}

FrameStatus ReadAnswer(const ByteReader& in, HostAnswer* answer, std::string* error,
                       std::uint8_t* into, std::size_t intoBytes) {
  std::uint8_t header[kAnswerHeaderBytes];
  FrameStatus status = ReadHeader(in, header, sizeof header, kAnswerMagic, error);
  if (status != FrameStatus::kOk) return status;
  *answer = HostAnswer{};
  answer->kind = static_cast<RequestKind>(Get32(header + 8));
  answer->result = static_cast<std::int16_t>(Get16(header + 12));
  answer->selector = static_cast<std::int16_t>(Get16(header + 14));
  answer->recordedMode = Get32(header + 16);
  answer->width = Get32(header + 20);
  answer->height = Get32(header + 24);
  answer->planes = Get32(header + 28);
  std::uint32_t fields = Get32(header + 32);
  if (fields > kMostFields) {
    *error = "an answer with " + std::to_string(fields) + " fields (" +
             std::to_string(kMostFields) + " are taken)";
    return FrameStatus::kBroken;
  }
  // All four bytes are compared as one number, so anything in the upper three is refused as well
  // as a flag above 1.
  if (Get32(header + 36) > 1) {
    *error = "an answer with unknown fields";
    return FrameStatus::kBroken;
  }
  answer->pixelsInPlace = header[36] == 1;
  if (answer->pixelsInPlace && answer->planes == 0) {
    *error = "an answer with pixels in place but no planes";
    return FrameStatus::kBroken;
  }
  // Planes alone decide whether the answer has an image. Zero planes with a width or height is
  // contradictory and is refused below.
  bool pixels = answer->planes != 0;
  if (pixels && !ImageFieldsValid(answer->width, answer->height, answer->planes, error)) {
    return FrameStatus::kBroken;
  }
  if (!pixels && (answer->width != 0 || answer->height != 0)) {
    *error = "an answer with a size but no planes";
    return FrameStatus::kBroken;
  }
  if (!ReadText(in, &answer->resultText, error) || !ReadText(in, &answer->hostError, error)) {
    return FrameStatus::kBroken;
  }
  for (std::uint32_t i = 0; i < fields; ++i) {
    if (!ReadField(in, &answer->description, error)) return FrameStatus::kBroken;
  }
  // With pixels in place the size fields are filled in but the frame ends here, and answer->pixels
  // stays empty.
  if (!pixels || answer->pixelsInPlace) return FrameStatus::kOk;
  std::size_t bytes = ImageBytes(answer->width, answer->height, answer->planes);
  // When the caller's buffer has exactly the image's size, the bytes go straight into it, with no
  // vector in between. With a null buffer or another size they land in answer->pixels, so the
  // caller must look at pixelsInPlace to know where the image is.
  if (into != nullptr && bytes == intoBytes) {
    if (!in.read(in.context, into, bytes)) {
      *error = "the stream ended inside the image";
      return FrameStatus::kBroken;
    }
    // Set here by the reader although the frame carried the pixels: to the caller it means the
    // image is not in answer->pixels.
    answer->pixelsInPlace = true;
    return FrameStatus::kOk;
  }
  if (!ReadBytes(in, &answer->pixels, bytes, "image", error)) return FrameStatus::kBroken;
  return FrameStatus::kOk;
}

// The reader keeps the stream's address, so the stream must outlive it. The lambda captures
// nothing, and its state arrives through the context pointer.
ByteReader MemoryReader(MemoryStream* stream) {
  return ByteReader{stream, [](void* context, std::uint8_t* into, std::size_t n) {
                      auto* s = static_cast<MemoryStream*>(context);
                      // All or nothing: a read longer than what is left fails without moving the
                      // position. The subtraction cannot wrap as long as the position is not past
                      // the end, and reads here never push it there.
                      if (s->bytes.size() - s->at < n) return false;
                      std::memcpy(into, s->bytes.data() + s->at, n);
                      s->at += n;
                      return true;
                    }};
}

// Appends at the end and leaves the read position alone, so one stream can be written first and
// then read from its start.
ByteWriter MemoryWriter(MemoryStream* stream) {
  return ByteWriter{stream, [](void* context, const std::uint8_t* from, std::size_t n) {
                      auto* s = static_cast<MemoryStream*>(context);
                      s->bytes.insert(s->bytes.end(), from, from + n);
                      return true;
                    }};
}
