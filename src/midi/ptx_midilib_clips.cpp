// Module midilib: clip records, the MIDI clip list and the MIDI playlists.
#include "midi/ptx_midilib_clips.h"

#include <cstddef>
#include <string>

namespace korrin {

namespace {

constexpr std::int32_t kClipList = 0x2634;
constexpr std::int32_t kClip = 0x2633;
constexpr std::int32_t kPlaylists = 0x1058;
constexpr std::int32_t kPlaylist = 0x1057;
constexpr std::int32_t kPlacement = 0x1056;

// The same text also covers a clip id that is not 16 bytes, so it can appear when both values fit.
constexpr const char* kTooWide = "a clip's length or start takes more than 5 bytes";
constexpr std::uint64_t kOrigin = 1000000000000ULL;  // 10^12, the origin of a window offset

// The 47 bytes between a record's values and its clip id.
const Bytes& fixed_bytes() {
  // Built on the first call and shared afterwards: 20 bytes, 21 zeros and 6 bytes make the 47.
  static const Bytes fixed = [] {
    Bytes b = compat::unhex("fffffffffffffffffeff00000000ffff04000400");
    b.append(21, '\0');
    b += compat::unhex("ffffffff0000");
    return b;
  }();
  return fixed;
}

// The least number of bytes, 1 to 8, that holds the magnitude (zero takes 1); 9 when the
// magnitude is 2^64 or more.
unsigned width_of(const BigInt& value) {
  // The sign is dropped so that a negative value still gets a width here; it fails later, when its
  // bytes are written.
  BigInt magnitude = value;
  magnitude.sign = 0;
  std::uint64_t v = 0;
  // 9 exceeds the five-byte limit of pack_clip_record, so such a value is refused there.
  if (!magnitude.to_u64(v)) return 9;
  // 960,000 is 0xEA600: shifted by 16 bits it leaves 0x0E, by 24 nothing, so the width is 3.
  // Testing width < 8 first keeps the shift below 64 bits, where it would be undefined.
  unsigned width = 1;
  while (width < 8 && (v >> (8 * width)) != 0) ++width;
  return width;
}

// The top-level block of the content id that comes first; IndexError when there is none.
const Node& first_top_level(const Tree& tree, std::int32_t ctype) {
  for (const Node* part : tree.parts)
    if (part->is_block() && part->ctype == ctype) return *part;
  compat::crash("IndexError: list index out of range");
}

}  // namespace

namespace addmidiclip {

Bytes pack_clip_record(std::string_view name, const BigInt& start, const BigInt& length,
                       std::string_view clip_id, const BigInt& offset) {
  const unsigned wl = width_of(length);
  const unsigned ws = width_of(start);
  // Checked before any byte is written, since each width must fit its nibble and the id closes the
  // record.
  compat::refuse_unless(wl <= 5 && ws <= 5 && clip_id.size() == 16, kTooWide);
  Bytes out = pack_pt_string(name);
  out += '\0';
  out += static_cast<char>(0x51);
  // A length of 960,000 gives 0x30 here; a start of 0, one byte wide, gives 0x11 next.
  out += static_cast<char>(wl << 4);
  out += static_cast<char>((ws << 4) + ws);
  out += static_cast<char>(0x08);
  // Offset 0 is stored as 00 10 A5 D4 E8. Five bytes end at 2^40 - 1, so the largest offset that
  // fits is 99,511,627,775.
  out += BigInt::add(offset, BigInt::from_u64(kOrigin)).to_bytes_le(5);
  out += length.to_bytes_le(wl);
  const Bytes start_bytes = start.to_bytes_le(ws);
  out += start_bytes;
  out += start_bytes;
  out += fixed_bytes();
  out += clip_id;
  return out;
}

midilib::MidiClipRecord read_clip_fields(std::string_view record) {
  midilib::MidiClipRecord out;
  // Held in 64 bits so that the sums below cannot wrap, even for a stored length near 2^32.
  const std::uint64_t n = compat::struct_unpack_u32_le(record, 0);
  out.name = compat::slice(record, 4, 4 + n);
  const std::string head = compat::slice(record, 4 + n, 4 + n + 5);
  if (head.size() < 5)
    compat::crash("ValueError: not enough values to unpack (expected 5, got " +
                  compat::str_u64(head.size()) + ")");
  // The high nibble of 0x51 is 5, the width pack_clip_record gives the offset. The start's widths
  // in head[3] go unread, as the start is not returned.
  const std::uint64_t w1 = static_cast<std::uint8_t>(head[1]) >> 4;
  const std::uint64_t w2 = static_cast<std::uint8_t>(head[2]) >> 4;
  // With a four-byte name the head is bytes 8 to 12, value 1 begins at 13 and, five bytes wide,
  // value 2 at 18.
  const std::uint64_t at1 = 4 + n + 5;
  out.value1 = BigInt::from_bytes_le(compat::slice(record, at1, at1 + w1));
  out.value2 = BigInt::from_bytes_le(compat::slice(record, at1 + w1, at1 + w1 + w2));
  return out;
}

}  // namespace addmidiclip

namespace midilib {

std::vector<MidiClipRecord> read_clip_list(const Tree& tree) {
  const Node& list = first_top_level(tree, kClipList);
  std::vector<MidiClipRecord> out;
  for (const Node* clip : list.parts) {
    // Skipped parts take no place in the result, so a placement's clip number can index it
    // directly.
    if (!clip->is_block() || clip->ctype != kClip) continue;
    const Node* record_block = ptxtree::part_at(*clip, 0);
    const Node* record = ptxtree::part_of(*record_block, 0);
    MidiClipRecord r = addmidiclip::read_clip_fields(ptxtree::raw_data(*record));
    // Not checked against the chunk list here; read_placements meets a bad index when it looks the
    // chunk up.
    r.chunk_index = compat::struct_unpack_u32_le(ptxtree::raw_data(*ptxtree::part_at(*clip, 1)), 0);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<MidiPlaylist> read_playlists(const Tree& tree) {
  const Node& lists = first_top_level(tree, kPlaylists);
  std::vector<MidiPlaylist> out;
  for (const Node* playlist : lists.parts) {
    if (!playlist->is_block() || playlist->ctype != kPlaylist) continue;
    const Bytes& head = ptxtree::raw_data(*ptxtree::part_at(*playlist, 0));
    const std::uint64_t n = compat::struct_unpack_u32_le(head, 0);
    // Reading past the name also proves the name is whole before it is copied. The value is not
    // compared with the placements found.
    compat::struct_unpack_u32_le(head, 4 + n);  // the count, which must be there
    MidiPlaylist p;
    p.name = head.substr(4, n);
    for (const Node* part : playlist->parts) {
      if (!part->is_block() || part->ctype != kPlacement) continue;
      const Node* inner = ptxtree::part_at(*part, 0);
      // Kept as raw bytes; read_placements decodes the fields and checks the run's length.
      p.placements.push_back(ptxtree::raw_data(*ptxtree::part_of(*inner, 0)));
    }
    // A playlist without placements is still listed, with an empty vector.
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace midilib
}  // namespace korrin
