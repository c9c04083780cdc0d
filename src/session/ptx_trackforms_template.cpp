// Module trackforms: the check of an audio-track template before a step adds its blocks.
//
// The step copies the entry and the blocks into the session and patches the names and ids in
// place, so the template must be the blocks of an audio track of exactly the channel count
// asked for, in the order the step inserts them, and its entry an audio track's entry of that
// width as Pro Tools 2026 writes it.
#include "session/ptx_trackforms.h"

namespace korrin {

namespace {
constexpr const char* kNotBlocks = "%s: not the %lu blocks of a %lu-channel track";
constexpr const char* kNotAudio = "%s: the name-list entry is not an audio track's";
constexpr const char* kEntryLength = "%s: the name-list entry is %lu bytes";
constexpr const char* kNotEntry = "%s: not the entry of a %lu-channel track made by Pro Tools 2026";

constexpr std::int32_t kListEntry = 0x251a;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kChannelEntry = 0x1014;
constexpr std::int32_t kEntry210b = 0x210b;
constexpr std::int32_t kAudioStrip = 0x261c;
constexpr std::int32_t kTrackRef = 0x2589;

// An entry: the u16 kind, the name as a Pro Tools string (E after it), the u16 channel code,
// four zero bytes, the 12-byte id, the shown number and two bytes.
constexpr std::size_t kKindLength = 2;
constexpr std::size_t kTrailer = 21;
constexpr std::size_t kIdAt = 6;
constexpr std::size_t kIdLength = 12;
constexpr std::size_t kShortestEntry = 6;
constexpr std::string_view kIdHead("*\0\0\0", 4);
}  // namespace

AudioTrackTemplate check_audio_track_template(const Bytes& entry, const std::vector<Node*>& blocks,
                                              std::string_view label, std::uint32_t channels) {
  // The content id of block i: two list entries, the playlists, then the four others.
  const std::uint64_t count = std::uint64_t{channels} + 6;
  const auto wanted = [&](std::uint64_t i) {
    constexpr std::int32_t kLast[] = {kChannelEntry, kEntry210b, kAudioStrip, kTrackRef};
    return i < 2                             ? kListEntry
           : i < 2 + std::uint64_t{channels} ? kPlaylist
                                             : kLast[i - 2 - channels];
  };
  bool same = blocks.size() == count;
  for (std::uint64_t i = 0; same && i < count; ++i)
    same = blocks[i]->is_block() && blocks[i]->ctype == wanted(i);
  if (!same) throw ex::Refuse{compat::format(kNotBlocks, label, count, channels)};

  if (entry.size() <= kShortestEntry || compat::struct_unpack_u16_le(entry, 0) != 0)
    throw ex::Refuse{compat::format(kNotAudio, label)};
  // The entry is the name and the 21 trailer bytes; a count that runs past it fits no length.
  const std::uint64_t length = entry.size() >= kKindLength + 4
                                   ? compat::read_u32_le(entry.data() + kKindLength)
                                   : entry.size();
  const std::uint64_t end = kKindLength + 4 + length;
  if (entry.size() < kKindLength + 4 || end + kTrailer != entry.size())
    throw ex::Refuse{compat::format(kEntryLength, label, entry.size())};
  const bool taught = compat::struct_unpack_u16_le(entry, end) == channels - 1 &&
                      entry.compare(end + 2, 4, Bytes(4, '\0')) == 0 &&
                      entry.compare(end + kIdAt, kIdHead.size(), kIdHead) == 0;
  if (!taught) throw ex::Refuse{compat::format(kNotEntry, label, channels)};
  return {entry,
          blocks,
          std::string(label),
          channels,
          entry.substr(end + kIdAt, kIdLength),
          entry.substr(kKindLength + 4, length)};
}

}  // namespace korrin
