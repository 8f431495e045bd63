// version_block.cpp - builds, loads and reads VS_VERSIONINFO blocks for tests.
#include "tests/support/version_block.h"

#include <algorithm>
#include <cstring>

namespace versionblock {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites two bytes that must already be in the buffer, low byte first. AppendNode uses it to
// fill in a length that is known only once the children are written.
void Put16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void Append16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// Low word first, so 0xFEEF04BD is stored as BD 04 EF FE.
void Append32(Bytes& out, std::uint32_t v) {
  Append16(out, v & 0xFFFF);
  Append16(out, v >> 16);
}
// Pads relative to the start of the buffer, not to a memory address. ReadSpan rounds offsets from
// the block's start in the same way, and the two must agree.
void Align4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}
void AppendText(Bytes& out, const std::string& text, bool wide, bool terminated) {
  for (char c : text) {
    if (wide) {
      // Each byte becomes one 16-bit unit without any decoding. The cast stops sign extension,
      // which would turn a byte 0xE9 into 0xFFE9 where char is signed.
      Append16(out, static_cast<std::uint8_t>(c));
    } else {
      out.push_back(static_cast<std::uint8_t>(c));
    }
  }
  // The closing zero is one unit of the layout: two bytes when wide, one otherwise.
  if (terminated) wide ? Append16(out, 0) : out.push_back(0);
}

// One node: header, key, value, children; the length word covers all but the
// padding after the last child.
struct Node {
  std::string key;
  Bytes value;            // raw value bytes (already in the layout's text form)
  // Kept apart from value.size() because text is counted in characters and other values in bytes.
  // A wide "1.0" with its zero takes 8 bytes but has the length 4.
  std::uint32_t valueLength = 0;  // the header's value length word
  bool text = false;      // wType 1
  std::vector<Node> children;
};

// Writes the node and then its children depth first into one buffer. The length is a 16-bit word,
// so a node has to stay below 65536 bytes.
void AppendNode(Bytes& out, const Node& node, bool wide) {
  Align4(out);
  // Taken after the alignment, so the padding in front belongs to the parent's length and not to
  // this node's.
  std::size_t start = out.size();
  Append16(out, 0);  // length, patched below
  Append16(out, node.valueLength);
  // Only the wide layout has a type word, which makes its header 6 bytes instead of 4.
  if (wide) Append16(out, node.text ? 1 : 0);
  AppendText(out, node.key, wide, true);
  Align4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  for (const Node& child : node.children) AppendNode(out, child, wide);
  Put16(out, start, static_cast<std::uint32_t>(out.size() - start));
}

Node TextNode(const String& s, bool wide) {
  Node node;
  node.key = s.name;
  node.text = true;
  AppendText(node.value, s.value, wide, s.terminated);
  node.valueLength = static_cast<std::uint32_t>(s.value.size() + (s.terminated ? 1 : 0));
  return node;
}

std::uint32_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// The root's byte 4 decides for the whole block: a wide type word has 0 or 1 there, the narrow
// layout the 'V' of its key. The size test comes first so that the byte exists.
bool IsWideBlock(const std::uint8_t* block, std::uint32_t size) {
  // The 16-bit layout has its key's first letter where the 32-bit one has
  // its type word.
  return size >= 6 && block[4] < ' ';
}

// A node in a block, all of it within [0, limit).
struct Span {
  // All positions are offsets from the start of the block, so the alignment can be worked out from
  // them directly.
  std::uint32_t start;
  std::uint32_t end;  // start + length word, clipped
  std::uint32_t keyStart;
  // May lie past end when the node stops right after its key; users have to clip it.
  std::uint32_t valueStart;
  std::uint32_t valueLength;  // as the header says
  // Also may lie past end, which simply means that there are no children to visit.
  std::uint32_t childrenStart;
  bool text;
};

std::uint32_t AlignUp(std::uint32_t v) { return (v + 3) & ~3u; }

// Fails when the header does not fit, the length is shorter than the header, or the key has no
// zero inside the node. On success the key can be read without further bounds checks.
bool ReadSpan(const std::uint8_t* block, std::uint32_t start, std::uint32_t limit, bool wide,
              Span* span) {
  std::uint32_t header = wide ? 6 : 4;
  if (start + header > limit) return false;
  std::uint32_t length = Read16(block + start);
  // This also keeps the sibling loop in QueryVersionBlock moving: every accepted node ends beyond
  // its start, so the next position is always further on.
  if (length < header) return false;
  span->start = start;
  span->end = start + length < limit ? start + length : limit;
  span->valueLength = Read16(block + start + 2);
  span->text = wide && Read16(block + start + 4) == 1;
  span->keyStart = start + header;
  std::uint32_t p = span->keyStart;
  std::uint32_t unit = wide ? 2 : 1;
  for (;;) {
    // The check precedes the read, so a key without its zero ends in failure at the node's edge.
    if (p + unit > span->end) return false;
    bool zero = wide ? Read16(block + p) == 0 : block[p] == 0;
    p += unit;
    if (zero) break;
  }
  span->valueStart = AlignUp(p);
  // Wide text is counted in characters of two bytes; all other values are counted in bytes.
  std::uint32_t valueBytes = span->valueLength * (wide && span->text ? 2 : 1);
  span->childrenStart = AlignUp(span->valueStart + valueBytes);
  return true;
}

// Compares without regard to ASCII case. It relies on ReadSpan having found the key's zero within
// the node.
bool KeyEquals(const std::uint8_t* block, const Span& span, const std::string& key, bool wide) {
  std::uint32_t unit = wide ? 2 : 1;
  std::uint32_t p = span.keyStart;
  for (char want : key) {
    std::uint32_t c = wide ? Read16(block + p) : block[p];
    // Stops at the end of a key shorter than the wanted one, before anything behind it is
    // compared.
    if (c == 0) return false;
    auto lower = [](std::uint32_t x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
    if (lower(c) != lower(static_cast<std::uint8_t>(want))) return false;
    p += unit;
  }
  // The stored key must end here too, or "String" would match "StringFileInfo".
  return (wide ? Read16(block + p) : block[p]) == 0;
}

// The functions in the API table have no context argument, so they find their system here. It is
// not owned and must be set through FakeVersionApi before any of them runs.
FakeVersionSystem* current = nullptr;

std::uint32_t FakeModuleFileName(char* buffer, std::uint32_t limit) {
  ++current->pathCalls;
  if (limit == 0) return 0;
  // A result equal to limit means there was no room for the zero. The default path has 17
  // characters: a limit of 18 stores it with its zero, a limit of 17 without, and both return 17.
  std::size_t n = current->path.size() < limit ? current->path.size() : limit;
  std::memcpy(buffer, current->path.data(), n);
  if (n < limit) buffer[n] = '\0';  // as Windows XP: a cut path has no zero
  return static_cast<std::uint32_t>(n);
}

std::uint32_t FakeInfoSize(const char* path, std::uint32_t* handle) {
  ++current->sizeCalls;
  current->askedPath = path;
  if (handle != nullptr) *handle = 0;
  // An override lets a test claim a size that differs from the bytes really there. Without one, an
  // empty block reports 0.
  if (current->reportedSize) return *current->reportedSize;
  return static_cast<std::uint32_t>(current->loaded.size());
}

bool FakeInfo(const char*, std::uint32_t, std::uint32_t size, void* block) {
  ++current->readCalls;
  if (current->readFails || current->loaded.empty()) return false;
  // Copies no more than both sides hold; any rest of the caller's buffer stays as it was.
  std::size_t n = size < current->loaded.size() ? size : current->loaded.size();
  std::memcpy(block, current->loaded.data(), n);
  return true;
}

// The block last handed out and its size, for the queries that follow.
bool FakeQuery(const void* block, const char* subBlock, void** value, std::uint32_t* length) {
  ++current->queryCalls;
  current->queries.emplace_back(subBlock);
  std::uint32_t size = current->reportedSize ? *current->reportedSize
                                             : static_cast<std::uint32_t>(current->loaded.size());
  // A reported size larger than the real block must not widen what the query may read.
  if (size > current->loaded.size()) size = static_cast<std::uint32_t>(current->loaded.size());
  return QueryVersionBlock(const_cast<void*>(block), size, subBlock, value, length);
}

const VersionApi fakeApi = {FakeModuleFileName, FakeInfoSize, FakeInfo, FakeQuery};

}  // namespace

VersionResource HostResource(const std::string& internalName, const std::string& fileVersion,
                             std::uint16_t language, std::uint16_t codePage) {
  static const char* digits = "0123456789ABCDEF";
  std::string key;
  // Takes the hex digits from the highest down, language first: 0x0409 and 0x04E4 give "040904E4".
  for (int shift = 28; shift >= 0; shift -= 4) {
    key += digits[((static_cast<std::uint32_t>(language) << 16 | codePage) >> shift) & 0xF];
  }
  VersionResource resource;
  resource.stringTables.push_back(
      {key, {{"InternalName", internalName}, {"FileVersion", fileVersion}}});
  // The same pair as two words with the low byte first: 09 04 E4 04 for the defaults.
  resource.translation = Bytes{static_cast<std::uint8_t>(language & 0xFF),
                           static_cast<std::uint8_t>(language >> 8),
                           static_cast<std::uint8_t>(codePage & 0xFF),
                           static_cast<std::uint8_t>(codePage >> 8)};
  return resource;
}

// Builds a tree of nodes first and serialises it at the end, because each length depends on what
// lies below it. Parts the resource lacks get no node at all.
std::vector<std::uint8_t> BuildVersionResource(const VersionResource& resource) {
  const bool wide = resource.wide;
  Node root;
  root.key = "VS_VERSION_INFO";
  if (resource.fixed) {
    const FixedInfo& f = *resource.fixed;
    Append32(root.value, 0xFEEF04BD);  // signature
    Append32(root.value, 0x00010000);  // structure version
    Append32(root.value, f.fileVersionMS);
    Append32(root.value, f.fileVersionLS);
    Append32(root.value, f.fileVersionMS);  // product version
    Append32(root.value, f.fileVersionLS);
    Append32(root.value, f.fileFlagsMask);
    Append32(root.value, f.fileFlags);
    Append32(root.value, f.fileOS);
    Append32(root.value, f.fileType);
    Append32(root.value, 0);  // subtype
    Append32(root.value, 0);  // date
    Append32(root.value, 0);
    // Thirteen 32-bit values make 52 bytes, counted as bytes since the root is not text. In the
    // wide layout the header and key take 38 bytes, so the value starts at 40 and the children at
    // 92.
    root.valueLength = static_cast<std::uint32_t>(root.value.size());
  }
  if (!resource.stringTables.empty()) {
    Node info;
    info.key = "StringFileInfo";
    info.text = true;
    for (const StringTable& table : resource.stringTables) {
      Node tableNode;
      tableNode.key = table.key;
      tableNode.text = true;
      for (const String& s : table.strings) tableNode.children.push_back(TextNode(s, wide));
      info.children.push_back(tableNode);
    }
    root.children.push_back(info);
  }
  if (resource.translation) {
    Node var;
    var.key = "Translation";
    var.value = *resource.translation;
    // The node is not marked as text, so this counts bytes: 4 for one language and code page.
    var.valueLength = static_cast<std::uint32_t>(var.value.size());
    Node info;
    info.key = "VarFileInfo";
    info.text = true;
    info.children.push_back(var);
    root.children.push_back(info);
  }
  Bytes out;
  AppendNode(out, root, wide);
  return out;
}

std::vector<std::uint8_t> LoadedVersionBlock(const std::vector<std::uint8_t>& resource) {
  Bytes loaded = resource;
  const char tag[] = "FE2X";
  loaded.insert(loaded.end(), tag, tag + 4);
  // A resource of 100 bytes becomes 204: the block, the 4-byte tag and 100 zero bytes of room for
  // the copies.
  loaded.resize(resource.size() * 2 + 4, 0);
  return loaded;
}

// Starts at the root and goes down one level for each name between backslashes. An empty path or a
// lone backslash therefore answers with the root's own value.
bool QueryVersionBlock(void* blockAddress, std::uint32_t blockSize, const char* subBlock,
                       void** value, std::uint32_t* length) {
  auto* block = static_cast<std::uint8_t*>(blockAddress);
  if (block == nullptr || subBlock == nullptr || blockSize < 4) return false;
  const bool wide = IsWideBlock(block, blockSize);
  std::uint32_t rootLength = Read16(block);
  // A 32-bit block is followed by its 8-bit copies, as long again plus 4.
  std::uint32_t limit = rootLength < blockSize ? rootLength : blockSize;
  Span node;
  if (!ReadSpan(block, 0, limit, wide, &node)) return false;

  const char* p = subBlock;
  for (;;) {
    while (*p == '\\') ++p;
    if (*p == '\0') break;
    const char* end = p;
    while (*end != '\0' && *end != '\\') ++end;
    std::string key(p, end);
    p = end;
    bool found = false;
    for (std::uint32_t at = node.childrenStart; at < node.end;) {
      Span child;
      // A child that cannot be read gives no position for the next one, so the whole query fails.
      if (!ReadSpan(block, at, node.end, wide, &child)) return false;
      if (KeyEquals(block, child, key, wide)) {
        // The found child becomes the new parent, and its end bounds the next level's search. The
        // loop has to be left at once because its condition reads node.
        node = child;
        found = true;
        break;
      }
      at = AlignUp(child.end);
    }
    if (!found) return false;
  }

  std::uint32_t valueBytes = node.valueLength * (wide && node.text ? 2 : 1);
  if (node.valueStart + valueBytes > node.end) {
    // The min turns a value that starts past the node's end into 0 bytes instead of letting the
    // unsigned subtraction wrap. The length handed back is still the header's.
    valueBytes = node.end - std::min(node.end, node.valueStart);
  }
  if (wide && node.text) {
    // The 8-bit copy goes where Windows puts it: as far past the block's own
    // length plus 4 as the text stands from its start.
    std::uint32_t copy = node.valueStart + rootLength + 4;
    std::uint32_t chars = valueBytes / 2;
    // Room is needed for the characters and a closing zero; a block without the space for copies
    // is refused before anything is written.
    if (copy + chars + 1 > blockSize) return false;
    for (std::uint32_t i = 0; i < chars; ++i) {
      std::uint32_t c = Read16(block + node.valueStart + 2 * i);
      // A character above 0xFF has no single-byte form here and becomes a question mark.
      block[copy + i] = static_cast<std::uint8_t>(c < 0x100 ? c : '?');
    }
    // Added even if the stored value lacks its own zero, so the copy always ends as a C string.
    block[copy + chars] = 0;
    *value = block + copy;
    *length = node.valueLength;
    return true;
  }
  *value = block + (node.valueStart < node.end ? node.valueStart : node.end);
  *length = node.valueLength;
  return true;
}

// The table is shared and only the system behind it changes, so a table fetched earlier also
// answers for the newest system. That system must outlive the calls.
const VersionApi* FakeVersionApi(FakeVersionSystem* system) {
  current = system;
  return &fakeApi;
}

}  // namespace versionblock
