// Module aralib, record helpers: pair keys, GUID bytes, Melodyne's blob, the clips of a name
// and the SpectraLayers header.
#include "media/ptx_aralib_records.h"

#include "media/ptx_aralib.h"

#include "session/ptx_ptxtree.h"

namespace korrin::aralib {

namespace {
// The explicit length of 8 keeps the closing zero byte in the view; without it the view would end
// at "i" and each later field of the blob would sit one byte early.
constexpr std::string_view kBlobMagic{"GNBKVAi\0", 8};
constexpr std::uint32_t kBlobVersion = 6;
constexpr std::uint32_t kBlobParts = 1;
constexpr std::int32_t kClipBlock = 0x2629;
constexpr std::int32_t kClipNameBlock = 0x2628;
constexpr std::size_t kNameLength = 4;  // the u32 before a clip's name
constexpr std::uint64_t kHeaderValues[] = {1, 64, 8, 1, 1, 8, 2};

unsigned nibble(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return u - '0';
  // Setting bit 0x20 folds the letter case, so 'F' (0x46) becomes 0x66 and gives 15 like 'f'. Any
  // other character still yields some value from 0 to 15, never an error.
  return ((u | 0x20u) - 'a' + 10u) & 0x0fu;
}

// The name a clip's first 0x2628 gives, or false when its first part names nothing.
bool clip_name(const Node& name_block, Bytes& name) {
  if (name_block.parts.empty()) compat::crash("IndexError: list index out of range");
  const Node& first = *name_block.parts.front();
  // A u32 needs four bytes, so a shorter part is turned away before read_u32 could run past its
  // end.
  if (first.is_block() || first.data.size() <= 3) return false;
  const std::uint64_t length = compat::read_u32(first.data.data(), false);
  // The length is held in 64 bits, so adding the four bytes before the name cannot wrap even for
  // 0xFFFFFFFF.
  name = compat::slice(first.data, kNameLength, kNameLength + length);
  return true;
}
}  // namespace

Bytes ara_pair_key(std::string_view a, std::string_view b) {
  Bytes key(a);
  // The zero byte keeps pairs apart that would otherwise join alike: "ab" with "c" and "a" with
  // "bc" give different keys, as long as the ids hold no zero byte themselves.
  key.push_back('\0');
  key.append(b);
  return key;
}

Bytes ara_guid_bytes(std::string_view guid_text) {
  std::string digits;
  for (char c : guid_text)
    if (c != '-') digits.push_back(c);
  Bytes out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>((nibble(digits[i]) << 4) | nibble(digits[i + 1])));
  return out;
}

Bytes melodyne_blob(std::string_view archive_data) {
  const Bytes stream = compat::zlib_compress(archive_data);
  // The header carries the length of the compressed stream, so the compression has to come first.
  Bytes blob = melodyne_blob_header(stream.size());
  blob += stream;
  return blob;
}

std::vector<Node*> clips_named(Tree& tree, std::string_view name) {
  std::vector<Node*> blocks;
  for (Node* part : tree.parts)
    if (part->is_block()) ptxtree::walk_into(*part, blocks);
  std::vector<Node*> out;
  for (Node* block : blocks) {
    if (block->ctype != kClipBlock) continue;
    const Node* name_block = nullptr;
    // Only the first 0x2628 child counts: if it gives no name, the clip is passed over even when a
    // later one would match.
    for (Node* child : block->parts) {
      if (child->is_block() && child->ctype == kClipNameBlock) {
        name_block = child;
        break;
      }
    }
    if (name_block == nullptr) continue;
    Bytes found;
    // The comparison is byte for byte, letter case included, and several clips of one name are all
    // returned. The pointers lead into the tree and own nothing.
    if (clip_name(*name_block, found) && found == name) out.push_back(block);
  }
  return out;
}

Bytes spectralayers_header() {
  Bytes header;
  // Seven values of eight bytes make the 56 that spectralayers_archive compares with an archive's
  // start, so its kHeaderSize must change along with this list.
  for (std::uint64_t v : kHeaderValues) header += compat::pack_u64_be(v);
  return header;
}

}  // namespace korrin::aralib

namespace korrin {

Bytes melodyne_blob_header(std::uint64_t stream_length) {
  Bytes header(aralib::kBlobMagic);
  header += compat::pack_u32_le(aralib::kBlobVersion);
  header += compat::pack_u32_le(aralib::kBlobParts);
  header += compat::struct_pack_u32_le(static_cast<std::int64_t>(stream_length));
  return header;
}

}  // namespace korrin
