// Module mmwide: reading back every track of more than two channels with its rows, by the
// references the session holds (the 0x1014 names one 0x1052 per channel, each row's 0x104f a
// clip of the 0x262a by its place).
#include "clips/ptx_mmwide.h"
#include "session/ptx_ptxtree.h"

namespace korrin::mmwide {

namespace {

constexpr const char* kNotNamed = "a playlist of %s is not named after it";
constexpr const char* kNoParts = "AttributeError: 'Raw' object has no attribute 'parts'";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kNoName = "struct.error: unpack_from requires a buffer of at least 4 bytes";
constexpr const char* kNoCounts = "IndexError: index out of range (three_point's byte counts)";
constexpr const char* kNoPosition =
    "struct.error: unpack_from requires a buffer of at least 15 bytes";

constexpr std::int32_t kClipList = 0x262a;
constexpr std::int32_t kClip = 0x2629;
constexpr std::int32_t kEntryList = 0x1015;
constexpr std::int32_t kEntry = 0x1014;
constexpr std::int32_t kPlaylistList = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowEntry = 0x104f;
// A clip's first run: the name, the kind byte, three bytes whose high nibbles count the bytes
// of its start, length and a third value, the sync width, then the values.
constexpr std::uint64_t kCountsAfterName = 5;
constexpr std::uint64_t kValuesAfterName = 9;
constexpr std::uint64_t kChannelAt = 4;  // in the run after the 0x2628
// A row's first run: the muted byte, the clip number at 2, the position at 7.
constexpr std::uint64_t kNumberAt = 2;
constexpr std::uint64_t kPositionAt = 7;
constexpr std::uint64_t kPositionEnd = 15;
// Counted from the end of the name in the 0x1014's run: four bytes of width, directly followed by
// two bytes for each channel.
constexpr std::uint64_t kWidthAfterName = 1;
constexpr std::uint64_t kPlacesAfterName = 5;

struct ClipFacts {
  Bytes name;
  BigInt start;
  BigInt length;
  std::uint32_t channel = 0;
};

ClipFacts read_clip(const Node& clip) {
  const Node* head = ptxtree::part_at(clip, 0);
  if (!head->is_block()) compat::crash(kNoParts);
  const std::vector<Node*> runs = ptxtree::runs_of(*head);
  if (runs.empty()) compat::crash(kListIndex);
  const std::string_view run = runs.front()->data;
  if (run.size() < 4) compat::crash(kNoName);
  // Held in 64 bits, so adding the offsets below cannot wrap even for a length near the top of 32
  // bits.
  const std::uint64_t n = compat::read_u32_le(run.data());
  ClipFacts out;
  out.name = Bytes(run.substr(4, n));
  // The last of the three count bytes is at n + 7, so one test covers all three. It also catches a
  // name cut short by the end of the run.
  if (n + kCountsAfterName + 2 >= run.size()) compat::crash(kNoCounts);
  std::uint64_t at = n + kValuesAfterName;
  BigInt values[3];
  for (int k = 0; k < 3; ++k) {
    // The high nibble is the number of bytes: 0x30 means three, and 0x00 means none.
    const unsigned count = static_cast<unsigned char>(run[n + kCountsAfterName + k]) >> 4u;
    // The start is tested first because substr throws beyond the end. A value that runs past the
    // end is read from the bytes that are left.
    const std::string_view bytes = at < run.size() ? run.substr(at, count) : std::string_view{};
    values[k] = BigInt::from_bytes_le(bytes);
    // Moves on past the value just read. The third value is read as well, but only the first two
    // are kept.
    at += count;
  }
  out.start = values[0];
  out.length = values[1];
  out.channel =
      compat::struct_unpack_u32_le(ptxtree::raw_data(*ptxtree::part_at(clip, 1)), kChannelAt);
  return out;
}

}  // namespace

// Works from the bytes alone and keeps no state, so wide_clips can use it to check what it has
// just written.
std::vector<WideTrackRows> track_playlists(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);

  // Kept in the order of the list, because a row names its clip by place.
  std::vector<ClipFacts> clips;
  for (const Node* clip : ptxtree::children_with_id(*tree.find_top_level(kClipList), kClip))
    clips.push_back(read_clip(*clip));
  const std::vector<Node*> playlists =
      ptxtree::children_with_id(*tree.find_top_level(kPlaylistList), kPlaylist);

  std::vector<WideTrackRows> out;
  for (const Node* entry : ptxtree::children_with_id(*tree.find_top_level(kEntryList), kEntry)) {
    const Bytes& run = ptxtree::raw_data(*ptxtree::part_at(*entry, 0));
    const ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
    const std::uint32_t width = compat::struct_unpack_u32_le(run, name.end + kWidthAfterName);
    // Tracks of one or two channels are left out.
    if (width <= 2) continue;
    WideTrackRows track;
    track.name = name.text;
    for (std::uint32_t c = 0; c < width; ++c) {
      // Channel 2, for example, has its place at name.end + 9. The place counts the 0x1052 blocks
      // in their order in the 0x1054.
      const std::uint16_t place =
          compat::struct_unpack_u16_le(run, name.end + kPlacesAfterName + 2u * c);
      if (place >= playlists.size()) compat::crash(kListIndex);
      const Node& playlist = *playlists[place];
      const auto& head = ptxtree::run_at(playlist, 0, "0x1052")->data;
      if (ptxtree::read_pt_string(head, 0).text != track.name)
        throw ex::Refuse{compat::format(kNotNamed, compat::repr_bytes(track.name))};
      std::vector<PlacedClip> rows;
      for (const Node* row : ptxtree::children_with_id(playlist, kRow)) {
        const Bytes& r =
            ptxtree::run_at(*ptxtree::first_child_with_id(*row, kRowEntry), 0, "0x104f")->data;
        const std::uint32_t number = compat::struct_unpack_u32_le(r, kNumberAt);
        if (number >= clips.size()) compat::crash(kListIndex);
        // The position takes bytes 7 to 14, so the run needs at least 15.
        if (r.size() < kPositionEnd) compat::crash(kNoPosition);
        const ClipFacts& clip = clips[number];
        // Start and length come from the clip, the position and the muted byte from the row. That
        // byte is passed on as it stands, and wide_clips expects exactly 0 or 1.
        rows.push_back({clip.name, clip.start, clip.length,
                        compat::struct_unpack_u64_le(r, kPositionAt), clip.channel,
                        static_cast<std::uint8_t>(r[0])});
      }
      track.playlists.push_back(std::move(rows));
    }
    bool replaced = false;
    // A second entry of the same name replaces the playlists of the first but keeps its place in
    // the result, so each name appears once.
    for (WideTrackRows& held : out)
      if (held.name == track.name) {
        held.playlists = std::move(track.playlists);
        replaced = true;
        break;
      }
    // Skipped after a replacement, since the playlists have then already been moved out of track.
    if (!replaced) out.push_back(std::move(track));
  }
  return out;
}

}  // namespace korrin::mmwide
