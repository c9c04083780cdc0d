// Module trackforms: the channel entry 0x1014, the strip flags 0x2015, the ten strip counters,
// the session folder in 0x2067 and the MIDI playlist 0x1057, as the track-adding steps and the
// strict session readers check them.
#include "session/ptx_trackforms.h"

#include <algorithm>

namespace korrin {

namespace {
constexpr const char* kEntryShort = "%s: 0x1014 too short";
constexpr const char* kEntryLayout = "%s: 0x1014 %s does not fit the layout (%lu channels, %lu bytes)";
constexpr const char* kEntryChannels = "%s: 0x1014 %s holds channels %s and %s";
constexpr const char* kNo2038 = "%s: 0x2015 does not start with 0x2038";
constexpr const char* kFirstFlagRun = "%s: the first flag run is %s";
constexpr const char* kNo2580 = "%s: 0x2015 does not end with 0x2580 and an 8-byte run";
constexpr const char* kCounters = "strip %lu: %lu runs look like the ten counters, expected 1";
constexpr const char* kFolderNotFound =
    "0x2067: the session's folder was not found (path parts, a 16-letter string, a .ptx name)";
constexpr const char* kFolderOutside = "0x2067 was not read from these session bytes";
constexpr const char* kListPastRun = "a string list runs past its run";
constexpr const char* kListCount = "a string list of %lu";
constexpr const char* kNotPathPart = "not a path part";
constexpr const char* kNoRefusal = "a string list fault without its refusal";
constexpr const char* kMidiFirstRun = "%s: the first run of 0x1057 is not name and a count";
constexpr const char* kMidiLastRun = "%s: 0x1057 does not end in the 17-byte run taught (%s)";
constexpr const char* kABlock = "a block";

constexpr std::int32_t kFlagsStart = 0x2038;
constexpr std::int32_t kFlagsEnd = 0x2580;
constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kSessionFolder = 0x2067;

// Channel entry: the count at E + 1, the u16 numbers from E + 5, the id at E + 2C + 9, the u32
// numbers from E + 2C + 28, E + 6C + 34 bytes in all.
constexpr std::uint64_t kEntryShortest = 5;
constexpr std::uint64_t kEntryIdAt = 9;
constexpr std::uint64_t kEntryNumbersAt = 28;
constexpr std::uint64_t kEntryFixed = 34;
constexpr std::size_t kIdLength = 12;

// The first flag run: longer than 21 bytes, its length its u32 at 8 plus 22. The last run:
// 8 bytes, the second flag a u32 at 4.
constexpr std::uint64_t kFlagLengthAt = 8;
constexpr std::uint64_t kFlagRunFixed = 22;
constexpr std::size_t kEndRunLength = 8;
constexpr std::uint64_t kEndFlagAt = 4;

// Ten counters: a run of at least 44 bytes beginning 01, 00 or 01, then u16 10, the values from
// offset 4; or of at least 46 bytes beginning with two zero bytes and then the same, from 6.
constexpr std::size_t kCounterCount = 10;
constexpr std::size_t kCountersAt4 = 44;
constexpr std::size_t kCountersAt6 = 46;

// A string list: 1 to 32 parts of 1 to 255 bytes, none below 0x20. The folder list of 0x2067:
// 2 to 32 parts, the last exactly 16 ASCII letters.
constexpr std::uint32_t kFewestListParts = 1;
constexpr std::uint32_t kMostListParts = 32;
constexpr std::size_t kLongestPart = 255;
constexpr unsigned char kLowestPartByte = 0x20;
constexpr std::uint32_t kFewestFolderParts = 2;
constexpr std::size_t kBodyHead = 9;     // 0x2067's body starts after the 9-byte block header
constexpr std::size_t kSizeCovers = 7;   // and ends size - 2 bytes later
constexpr std::uint64_t kSearchTail = 8;  // a place needs more than 8 bytes after it
constexpr std::size_t kFolderTagLength = 16;
constexpr std::string_view kPtxExtension = ".ptx";

// The MIDI playlist's last run: byte 0 1 or 2, four zero bytes, '*' and three zero bytes, and
// 8 bytes more.
constexpr std::size_t kMidiLastLength = 17;
constexpr std::string_view kMidiStar("*\0\0\0", 4);

std::vector<std::uint32_t> channel_numbers(std::string_view run, std::uint64_t at,
                                           std::uint32_t count, unsigned width) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c = 0; c < count; ++c)
    out.push_back(static_cast<std::uint32_t>(compat::struct_unpack_le(run, at + width * c, width)));
  return out;
}

bool consecutive_from(const std::vector<std::uint32_t>& numbers, std::uint64_t first) {
  for (std::size_t c = 0; c < numbers.size(); ++c)
    if (numbers[c] != first + c) return false;
  return true;
}

// Whether the run holds the ten counters at the offset.
bool counters_at(const Bytes& run, std::uint64_t offset, StripCounters& out) {
  const auto byte = [&](std::uint64_t k) { return static_cast<std::uint8_t>(run[k]); };
  const std::uint64_t lead = offset - 4;
  if (byte(lead) != 1 || byte(lead + 1) > 1 || byte(lead + 2) != 10 || byte(lead + 3) != 0)
    return false;
  for (std::size_t k = 0; k < kCounterCount; ++k)
    out.values[k] = compat::struct_unpack_u32_le(run, offset + 4 * k);
  for (std::size_t k = 1; k + 1 < kCounterCount; ++k)
    if (std::uint64_t{out.values[k + 1]} != std::uint64_t{out.values[k]} + 1) return false;
  out.offset = offset;
  return true;
}

// Why a place does not hold a string list, in the order the reader checks.
enum class ListFault { kNone, kPastRun, kCount, kString, kPart };

// The string list at the offset, without throwing: the folder search tries every place of a
// body, and a refusal per place would cost an exception each. On a kString fault, at is the
// offset of the string that does not fit.
ListFault scan_string_list(std::string_view run, std::uint64_t offset, StringList& out,
                           std::uint32_t& count, std::uint64_t& at) {
  if (offset > run.size() || run.size() - offset < 4) return ListFault::kPastRun;
  count = compat::read_u32_le(run.data() + offset);
  if (count < kFewestListParts || count > kMostListParts) return ListFault::kCount;
  out.parts.clear();
  at = offset + 4;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (run.size() - at < 4) return ListFault::kString;
    const std::uint32_t length = compat::read_u32_le(run.data() + at);
    if (length > run.size() - at - 4) return ListFault::kString;
    const std::string_view part = run.substr(at + 4, length);
    const bool path_part = !part.empty() && part.size() <= kLongestPart &&
                           std::none_of(part.begin(), part.end(), [](char c) {
                             return static_cast<unsigned char>(c) < kLowestPartByte;
                           });
    if (!path_part) return ListFault::kPart;
    out.parts.emplace_back(part);
    at += 4 + std::uint64_t{length};
  }
  out.end = at;
  return ListFault::kNone;
}

bool all_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// The folder list starting at the place, or false when the place does not hold one.
bool folder_at(std::string_view body, std::uint64_t at, std::vector<Bytes>& parts) {
  const std::uint32_t count = compat::read_u32_le(body.data() + at);
  if (count < kFewestFolderParts || count > kMostListParts) return false;
  StringList list;
  std::uint32_t read_count = 0;
  std::uint64_t fault_at = 0;
  if (scan_string_list(body, at, list, read_count, fault_at) != ListFault::kNone) return false;
  const std::uint64_t next = list.end;
  if (body.size() - next < 4) return false;
  const std::uint32_t length = compat::read_u32_le(body.data() + next);
  if (length > body.size() - next - 4) return false;
  const std::string_view name = body.substr(next + 4, length);
  const Bytes& tag = list.parts.back();
  if (tag.size() != kFolderTagLength || !all_letters(tag)) return false;
  if (name.size() <= 3 || !compat::ends_with(compat::lower_ascii(name), kPtxExtension)) return false;
  list.parts.pop_back();
  parts = std::move(list.parts);
  return true;
}
}  // namespace

AudioTrackEntry read_audio_track_entry(std::string_view run, std::string_view context) {
  ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
  const std::uint64_t e = name.end;
  if (run.size() < e + kEntryShortest) compat::refuse_unless(false, compat::format(kEntryShort, context));
  const std::uint32_t channels = compat::read_u32_le(run.data() + e + 1);
  const std::string shown = compat::repr_bytes(name.text);
  if ((channels != 1 && channels != 2) || run.size() != e + 6 * std::uint64_t{channels} + kEntryFixed)
    compat::refuse_unless(false, compat::format(kEntryLayout, context, shown, channels, run.size()));
  const std::vector<std::uint32_t> by_u16 = channel_numbers(run, e + 5, channels, 2);
  const std::vector<std::uint32_t> by_u32 =
      channel_numbers(run, e + 2 * std::uint64_t{channels} + kEntryNumbersAt, channels, 4);
  if (!consecutive_from(by_u16, by_u16[0]) || !consecutive_from(by_u32, by_u16[0]))
    compat::refuse_unless(false, compat::format(kEntryChannels, context, shown,
                                                compat::repr_u32_list(by_u16),
                                                compat::repr_u32_list(by_u32)));
  AudioTrackEntry entry;
  entry.id = Bytes(run.substr(e + 2 * std::uint64_t{channels} + kEntryIdAt, kIdLength));
  entry.name = std::move(name.text);
  entry.end = e;
  entry.channels = channels;
  entry.first_channel = by_u16[0];
  return entry;
}

FlagRuns check_strip_flags(const Node& block, std::string_view context) {
  const bool starts = block.is_block() && block.parts.size() > 2 && block.parts[0]->is_block() &&
                      block.parts[0]->ctype == kFlagsStart;
  if (!starts) compat::refuse_unless(false, compat::format(kNo2038, context));
  Node* flag_run = ptxtree::run_at(block, 1, "0x2015 flag");
  const auto& first = flag_run->data;
  const bool first_ok = first.size() > 21 &&
                        first.size() == std::uint64_t{compat::read_u32_le(first.data() + kFlagLengthAt)} +
                                            kFlagRunFixed &&
                        static_cast<std::uint8_t>(first[0]) <= 1;
  if (!first_ok) compat::refuse_unless(false, compat::format(kFirstFlagRun, context, compat::hex(first)));
  Node* last = block.parts.back();
  const Node* before = block.parts[block.parts.size() - 2];
  const bool ends = !last->is_block() && last->data.size() == kEndRunLength &&
                    compat::read_u32_le(last->data.data() + kEndFlagAt) <= 1 && before->is_block() &&
                    before->ctype == kFlagsEnd;
  if (!ends) compat::refuse_unless(false, compat::format(kNo2580, context));
  return {flag_run, last};
}

StripCounters read_strip_counters(const Node& strip, std::uint64_t i) {
  std::vector<Node*> runs = ptxtree::runs_of(strip);
  for (const Node* head : ptxtree::children_with_id(strip, kStripHead))
    for (Node* run : ptxtree::runs_of(*head)) runs.push_back(run);
  StripCounters found;
  std::uint64_t count = 0;
  for (Node* run : runs) {
    const auto& bytes = run->data;
    StripCounters candidate;
    const bool at4 = bytes.size() >= kCountersAt4 && counters_at(bytes, 4, candidate);
    const bool at6 = !at4 && bytes.size() >= kCountersAt6 && bytes[0] == 0 && bytes[1] == 0 &&
                     counters_at(bytes, 6, candidate);
    if (!at4 && !at6) continue;
    if (count == 0) {
      found = candidate;
      found.run = run;
    }
    ++count;
  }
  if (count != 1) compat::refuse_unless(false, compat::format(kCounters, i + 1, count));
  return found;
}

StringList read_string_list(std::string_view run, std::uint64_t offset) {
  StringList list;
  std::uint32_t count = 0;
  std::uint64_t at = 0;
  switch (scan_string_list(run, offset, list, count, at)) {
    case ListFault::kNone:
      return list;
    case ListFault::kPastRun:
      compat::refuse_unless(false, kListPastRun);
      break;
    case ListFault::kCount:
      compat::refuse_unless(false, compat::format(kListCount, count));
      break;
    case ListFault::kString:
      // The string reader words its own refusal for the string that does not fit.
      ptxtree::read_pt_string(run, at);
      break;
    case ListFault::kPart:
      compat::refuse_unless(false, kNotPathPart);
      break;
  }
  compat::crash(kNoRefusal);  // not reached: every fault above throws
}

Bytes write_string_list(const std::vector<Bytes>& parts) {
  Bytes out = compat::struct_pack_u32_le(static_cast<std::int64_t>(parts.size()));
  for (const Bytes& part : parts) out += pack_pt_string(part);
  return out;
}

std::vector<Bytes> read_session_folder(const Tree& tree, std::string_view plain) {
  const Node* folder = tree.find_top_level(kSessionFolder);
  // The body is cut from the bytes the tree was parsed from; a block a step made has no place
  // there.
  const std::uint64_t start = static_cast<std::uint64_t>(std::int64_t{folder->offset}) + kBodyHead;
  const std::uint64_t stop =
      static_cast<std::uint64_t>(std::int64_t{folder->offset}) + kSizeCovers + folder->size;
  if (folder->offset < 0 || stop > plain.size() || stop < start) compat::crash(kFolderOutside);
  const std::string_view body = plain.substr(start, stop - start);
  std::vector<Bytes> parts;
  for (std::uint64_t at = 0; at + kSearchTail < body.size(); ++at)
    if (folder_at(body, at, parts)) return parts;
  compat::refuse_unless(false, kFolderNotFound);
  return parts;  // not reached
}

MidiPlaylist read_midi_playlist(const Node& block, std::string_view context) {
  const Node* first = ptxtree::run_at(block, 0, "0x1057");
  ptxtree::PtString name = ptxtree::read_pt_string(first->data, 0);
  if (first->data.size() != name.end + 4)
    compat::refuse_unless(false, compat::format(kMidiFirstRun, context));
  const Node* last = block.parts.back();
  const auto& run = last->data;
  const bool taught = !last->is_block() && run.size() == kMidiLastLength &&
                      (run[0] == 1 || run[0] == 2) && run.compare(1, 4, Bytes(4, '\0')) == 0 &&
                      run.compare(5, 4, kMidiStar) == 0;
  if (!taught)
    compat::refuse_unless(false, compat::format(kMidiLastRun, context,
                                                last->is_block() ? kABlock : compat::hex(run)));
  MidiPlaylist playlist;
  playlist.name = std::move(name.text);
  playlist.flag = run[0] == 2;
  playlist.id = run.substr(5);
  return playlist;
}

}  // namespace korrin
