// EXIF and IPTC blocks as any file may carry them: the thumbnail's link cut
// only inside the block, never a byte past it, and the IPTC forms agreeing
// with each other (the records of the Photoshop form are the records).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command/image/metadata_blobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return -1;
  const std::string block(reinterpret_cast<const char*>(data), size);
  std::string exif = ExifWithoutThumbnail(block);
  if (exif.size() != block.size()) std::abort();
  std::string records = IptcAsRecords(block);
  std::string photoshop = IptcAsPhotoshop(block);
  if (!records.empty() && IptcAsRecords(photoshop) != records) std::abort();
  return 0;
}
