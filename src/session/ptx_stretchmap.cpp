// Module stretchmap: reading and writing a clip's stretch map, writing its pitch.
#include "session/ptx_stretchmap.h"

#include <bit>
#include <string>

namespace korrin {

namespace {

constexpr const char* kNotOneRun = "the clip's 0x2628 is not one run (stretched already?)";
constexpr const char* kNoTail = "the clip's 0x2628 does not go on fe ff 00 00 00 00 after its values";
constexpr const char* kNumbers = "a stretch map's numbers do not fit its fields";
constexpr const char* kNotRising = "a stretch map's nodes do not rise in place and in the file: ";
constexpr const char* kNo48 = "the clip's run after its 0x2628 is not the 48-byte form";
constexpr const char* kNotUnity = "the clip's 48-byte run does not hold 1.0, 1.0 before its pitch: not taught";
constexpr const char* kPitch = "a pitch shift of %s semitones and %ld cents: beyond +-24 semitones was not taught";
constexpr const char* kRawNoCtype = "AttributeError: 'Raw' object has no attribute 'ctype'";

constexpr std::int32_t kClipHead = 0x2628;
constexpr std::int32_t kMapBlock = 0x2636;
constexpr std::int32_t kMapBlockType = 1;

// The map's run: the tag, 01 46 01 00, the length of the rest (from 24), 00 00, N, 08 00,
// N - 1 as u16, the origin, then per node its place (40 bits) and three zero bytes, and between
// nodes the next node's file position as u32: 38 + 12N bytes.
constexpr const char kTag[] = "\xf1\x4e\xd6\xf0\x0f\x49\x41\x43\x81\xed\x38\x0b\x62\xc3\x6b\x02";
constexpr std::size_t kTagLength = 16;
constexpr const char kVersion[] = "\x01\x46\x01\x00";
constexpr std::uint64_t kRestLengthAt = 20;
constexpr std::uint64_t kRestFrom = 24;
constexpr std::uint64_t kZeroAt = 25;
constexpr std::uint64_t kCountAt = 26;
constexpr std::uint64_t kOriginAt = 34;
constexpr std::uint64_t kFirstPlaceAt = 42;
constexpr std::uint64_t kFixedLength = 38;
constexpr std::uint64_t kNodeLength = 12;
constexpr std::size_t kShortest = 53;  // a run must be longer
constexpr unsigned kPlaceWidth = 5;
constexpr std::uint32_t kFewestNodes = 2;

// Limits of the fields: the file length a u32, origin and origin + played length 39 bits.
constexpr std::int64_t kMostFileLength = 0xffffffff;
constexpr std::int64_t kMostPlace = 0x7fffffffff;

// The value form ends with the sync point; a clip not yet stretched goes on with these six
// bytes and 49 more.
constexpr const char kAfterValues[] = "\xfe\xff\x00\x00\x00\x00";
constexpr std::size_t kAfterValuesLength = 6;
constexpr std::uint64_t kAfterValuesRun = 55;
constexpr std::uint64_t kFlagAfterValues = 3;  // the byte that becomes 01 in a stretched clip
constexpr std::size_t kHeadLength = 5;

// The clip's 48-byte run: 1.0 twice at 6, the semitones (i32) at 14, the cents (f32) at 18, ff
// at 22.
constexpr std::size_t kClipRunLength = 48;
constexpr const char kUnity[] = "\x00\x00\x80\x3f\x00\x00\x80\x3f";
constexpr std::uint64_t kUnityAt = 6;
constexpr std::size_t kUnityLength = 8;
constexpr std::uint64_t kSemitonesAt = 14;
constexpr std::uint64_t kCentsAt = 18;
constexpr std::uint64_t kMarkAt = 22;
constexpr double kMostSemitones = 24;
constexpr std::int32_t kMostCents = 50;
constexpr std::size_t kNodesShown = 6;

std::uint64_t le_at(std::string_view run, std::uint64_t at, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = width; i-- > 0;) v = v << 8 | static_cast<unsigned char>(run[at + i]);
  return v;
}

// "[(0, 0), (5, 7)]": the first six nodes of the list.
std::string nodes_text(const std::vector<StretchNode>& nodes) {
  std::string out = "[";
  for (std::size_t i = 0; i < nodes.size() && i < kNodesShown; ++i) {
    if (i > 0) out += ", ";
    out += "(" + compat::str_i64(nodes[i].place) + ", " + compat::str_i64(nodes[i].file_position) + ")";
  }
  return out + "]";
}

// The end of the value form after the clip's name: the name, the five head bytes, the four
// values and the sync point, their widths taken from the head bytes.
std::uint64_t values_end(std::string_view run) {
  const std::uint64_t p = ptxtree::read_pt_string(run, 0).end;
  const unsigned w0 = compat::byte_at(run, p + 1) >> 4;
  const unsigned w1 = compat::byte_at(run, p + 2) >> 4;
  const unsigned w23 = compat::byte_at(run, p + 3);
  const unsigned ws = compat::byte_at(run, p + 4);
  return p + kHeadLength + w0 + w1 + (w23 >> 4) + (w23 & 0x0f) + ws;
}

}  // namespace

bool read_stretch_map(const Node& block, StretchMap& map) {
  if (!block.is_block() || block.parts.size() != 1 || block.parts[0]->is_block()) return false;
  const std::string_view run = block.parts[0]->data;
  if (run.size() <= kShortest || run.compare(0, kTagLength, std::string_view(kTag, kTagLength)) != 0)
    return false;
  if (compat::read_u32_le(run.data() + kRestLengthAt) != run.size() - kRestFrom) return false;
  if (run[kZeroAt] != 0) return false;
  const std::uint64_t count = compat::read_u32_le(run.data() + kCountAt);
  if (count < kFewestNodes || run.size() != kFixedLength + kNodeLength * count) return false;
  map.origin = le_at(run, kOriginAt, 8);
  map.nodes.clear();
  for (std::uint64_t k = 0; k < count; ++k) {
    StretchNode node;
    node.place = static_cast<std::int64_t>(le_at(run, kFirstPlaceAt + kNodeLength * k, kPlaceWidth));
    if (k > 0) node.file_position = compat::read_u32_le(run.data() + kFixedLength + kNodeLength * k);
    map.nodes.push_back(node);
  }
  return true;
}

void write_stretch_map(Tree& tree, Node& clip, std::int64_t a, std::int64_t b, std::int64_t c,
                       const std::vector<StretchNode>& inner) {
  Node* head = ptxtree::part_at(clip, 0);
  if (!head->is_block()) compat::crash(kRawNoCtype);
  if (head->ctype != kClipHead || head->parts.size() != 1 || head->parts[0]->is_block())
    throw ex::Refuse{kNotOneRun};
  const std::string_view run = head->parts[0]->data;
  const std::uint64_t end = values_end(run);
  if (run.size() != end + kAfterValuesRun ||
      run.compare(end, kAfterValuesLength, std::string_view(kAfterValues, kAfterValuesLength)) != 0)
    throw ex::Refuse{kNoTail};
  // A negative origin has no place in the unsigned field; a + c is compared without adding.
  if (b < 1 || b > kMostFileLength || a < 0 || a > kMostPlace || c < 1 || c > kMostPlace - a)
    throw ex::Refuse{kNumbers};

  std::vector<StretchNode> nodes{{0, 0}};
  nodes.insert(nodes.end(), inner.begin(), inner.end());
  nodes.push_back({c, b});
  for (std::size_t i = 1; i < nodes.size(); ++i)
    if (nodes[i].place <= nodes[i - 1].place || nodes[i].file_position <= nodes[i - 1].file_position)
      throw ex::Refuse{kNotRising + nodes_text(nodes)};

  // Rising from (0, 0) to (c, b), every place lies in [0, c] and every position in [0, b], so
  // a + place fits its 40 bits and a position its u32.
  const std::uint64_t count = nodes.size();
  Bytes map(kTag, kTagLength);
  map.append(kVersion, 4);
  map += compat::struct_pack_u32_le(static_cast<std::int64_t>(kFixedLength + kNodeLength * count - kRestFrom));
  map.append(2, '\0');
  map += compat::struct_pack_u32_le(static_cast<std::int64_t>(count));
  map += Bytes("\x08\x00", 2);
  map += compat::struct_pack_u16_le(count - 1);
  map += compat::pack_u64_le(static_cast<std::uint64_t>(a));
  for (std::size_t k = 0; k < count; ++k) {
    map += compat::int_to_bytes_le(static_cast<std::uint64_t>(a + nodes[k].place), kPlaceWidth);
    map.append(3, '\0');
    if (k + 1 < count) map += compat::pack_u32_le(static_cast<std::uint32_t>(nodes[k + 1].file_position));
  }

  Node* block = tree.new_block(kMapBlockType, kMapBlock, {tree.new_raw(-1, map)});
  Bytes before(run.substr(0, end + kFlagAfterValues));
  before += '\x01';
  Node* first = tree.new_raw(-1, before);
  Node* rest = tree.new_raw(-1, run.substr(end + kFlagAfterValues + 1));
  head->parts = {first, block, rest};
}

void check_pitch(Node& clip, double semitones, std::string_view text, std::int32_t cents) {
  Node* run = clip.is_block() && clip.parts.size() > 1 ? clip.parts[1] : nullptr;
  if (run == nullptr || run->is_block() || run->data.size() != kClipRunLength) throw ex::Refuse{kNo48};
  Bytes& data = run->data;
  if (data.compare(kUnityAt, kUnityLength, kUnity, kUnityLength) != 0 ||
      static_cast<unsigned char>(data[kMarkAt]) != 0xff)
    throw ex::Refuse{kNotUnity};
  if (!(semitones >= -kMostSemitones && semitones <= kMostSemitones) || cents < -kMostCents ||
      cents > kMostCents)
    throw ex::Refuse{compat::format(kPitch, text, cents)};
  const std::int32_t whole = static_cast<std::int32_t>(semitones);
  data.replace(kSemitonesAt, 4, compat::pack_u32_le(static_cast<std::uint32_t>(whole)));
  data.replace(kCentsAt, 4, compat::pack_u32_le(std::bit_cast<std::uint32_t>(static_cast<float>(cents))));
}

}  // namespace korrin
