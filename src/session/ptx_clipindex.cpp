// Module clipindex: building the clip index of a session tree.
#include "session/ptx_clipindex.h"

#include "session/ptx_trackforms.h"

namespace korrin {

namespace {

constexpr const char* kRateShort = "0x1028 is too short to hold the session's rate";
constexpr const char* kNoTrackList = "0x2519: no track list";
constexpr const char* kHeaderFit = "0x2519: header does not fit";
constexpr const char* kListRunsOut = "0x2519: name list runs out";
constexpr const char* kEntryFit = "0x2519: name list entry does not fit";
constexpr const char* kBytesAfterList = "0x2519: %ld byte(s) after the name list";
constexpr const char* kSecondCount = "0x2519: the count before the second set is not %lu";
constexpr const char* kSets = "0x2519: %lu and %lu 0x251a for %lu tracks";
constexpr const char* kNo2716 = "0x2519: no 0x2716 after the media run";
constexpr const char* kSetEntry = "0x251a of %s does not match the name list";
constexpr const char* kSetRun = "0x251a of %s does not end in the 11-byte run";
constexpr const char* kMediaRun = "0x2519: the media run is %lu bytes";
constexpr const char* kMediaFirst = "0x2519: the media run's first list does not fit";
constexpr const char* kMediaSecond = "0x2519: the media run's second list does not fit";
constexpr const char* kEntryShort = "0x1014 %s is too short";
constexpr const char* kPlaylistCount = "0x1054: the count is not the number of 0x1052";
constexpr const char* kPlaylistShort = "0x1052 %s is too short";
constexpr const char* kPlaylistRows = "0x1052 %s: the count is not the number of 0x1050";
constexpr const char* kPlaylistEmpty = "0x1052 %s: an empty one does not end 01 00";
constexpr const char* kVolumeCount = "0x0f3d: the count is not the number of blocks";
constexpr const char* kFileCountRun = "0x1004 does not start with a count";
constexpr const char* kFileCount = "0x1004: the count is not the number of 0x1003";
constexpr const char* kClipCount = "0x262a: the count is not the number of blocks";
constexpr const char* kNoSaveId =
    "0x2067: no save id of the form 2a000000 A B (a session last saved by an older Pro Tools?)";

constexpr std::int32_t kRateBlock = 0x1028;
constexpr std::int32_t kTrackList = 0x2519;
constexpr std::int32_t kTrackSet = 0x251a;
constexpr std::int32_t kAfterMedia = 0x2716;
constexpr std::int32_t kEntryList = 0x1015;
constexpr std::int32_t kEntry = 0x1014;
constexpr std::int32_t kPlaylistList = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kVolumeList = 0x0f3d;
constexpr std::int32_t kFileList = 0x1004;
constexpr std::int32_t kFileRecord = 0x1003;
constexpr std::int32_t kClipList = 0x262a;
constexpr std::int32_t kSaveBlock = 0x2067;

// The rate run: byte 1 kept, the rate as u32 at 2.
constexpr std::size_t kRateRunLength = 6;
constexpr std::uint64_t kRateAt = 2;
// The name-list header: u32 1 at 0, the code count at 10, the codes from 14; then the track
// count and the entries. Each entry: u16 kind, the name, 21 bytes not read.
constexpr std::uint32_t kHeaderMagic = 1;
constexpr std::size_t kHeaderMinimum = 17;  // the run must be longer
constexpr std::uint64_t kCodeCountAt = 10;
constexpr std::uint64_t kCodesAt = 14;
constexpr std::uint32_t kMostCodes = 63;
constexpr std::uint64_t kEntryHead = 6;  // kind and name length
constexpr std::uint64_t kEntryTrailer = 21;
// A 0x251a's last run: 11 bytes, the holds-clips byte at 6 (0 or 1), the track's colour as a
// u16 at 9. The strips element writes the colour there before the tail steps read the index
// again, so the index takes what it writes: fe ff (-2) for no colour, or a colour number of
// one of the three bands of 23 (24 x band + 1 to 23, band 1 to 3).
constexpr std::size_t kSetRunLength = 11;
constexpr std::size_t kHoldsClipsAt = 6;
constexpr std::size_t kSetRunColourAt = 9;
constexpr std::uint32_t kNoColour = 0xfffe;
constexpr std::uint32_t kColourBand = 24;
constexpr std::uint32_t kColourBands = 3;
// The media run: 4 bytes kept, F at 4, F u16 bit depths, S, S u16 channel counts; F, S < 16.
constexpr std::size_t kMediaMinimum = 11;  // the run must be longer
constexpr std::uint64_t kDepthCountAt = 4;
constexpr std::uint64_t kMediaFixed = 12;
constexpr std::uint32_t kMediaListLimit = 16;
// A playlist's run: the name, the u32 count; an empty one ends 01 00 after the count.
constexpr const char kEmptyPlaylistEnd[] = "\x01\x00";
// A save id: 00 00 00 00 2a 00 00 00, then the low u32 at +8 and the high u32 at +12.
constexpr const char kSaveIdMark[] = "\x00\x00\x00\x00\x2a\x00\x00\x00";
constexpr std::size_t kSaveIdMarkLength = 8;
constexpr std::size_t kSaveIdLength = 16;
constexpr std::uint64_t kSaveLowAt = 8;
constexpr std::uint64_t kSaveHighAt = 12;

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

using sessread::shown;
using sessread::u32_at;
using sessread::u16_at;

// A run of exactly four bytes holding the value.
bool holds_count(const Node& run, std::uint64_t value) {
  return run.data.size() == 4 && compat::read_u32_le(run.data.data()) == value;
}

// The block's Block parts, counted without a list.
std::uint64_t block_parts(const Node& block) {
  std::uint64_t n = 0;
  for (const Node* part : block.parts) n += part->is_block();
  return n;
}

void read_rate(ClipIndex& index) {
  const Node* run = ptxtree::run_at(*index.tree->find_top_level(kRateBlock), 0, "0x1028");
  if (run->data.size() < kRateRunLength) refuse(kRateShort);
  index.rate_byte_1 = static_cast<unsigned char>(run->data[1]);
  index.rate = u32_at(run->data, kRateAt);
}

// The header of the name list: the format codes and the W entries, which must end the run.
void read_track_header(ClipIndex& index) {
  const std::string_view run = index.track_header->data;
  if (run.size() <= kHeaderMinimum || u32_at(run, 0) != kHeaderMagic) refuse(kNoTrackList);
  const std::uint32_t codes = u32_at(run, kCodeCountAt);
  if (codes > kMostCodes || run.size() < 2u * codes + kCodesAt + 4) refuse(kHeaderFit);
  for (std::uint32_t i = 0; i < codes; ++i) index.format_codes.push_back(u16_at(run, kCodesAt + 2u * i));
  index.name_count_at = kCodesAt + 2u * codes;
  const std::uint32_t count = u32_at(run, index.name_count_at);
  // Every entry takes at least 27 bytes of the run, so a count too large for it ends the loop
  // with a refusal long before the count is reached.
  std::uint64_t p = index.name_count_at + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (run.size() < p + kEntryHead) refuse(kListRunsOut);
    ClipIndexTrack track;
    track.kind = static_cast<std::int32_t>(u16_at(run, p));
    ptxtree::PtString name = ptxtree::read_pt_string(run, p + 2);
    if (run.size() < name.end + kEntryTrailer) refuse(kEntryFit);
    track.name = std::move(name.text);
    index.tracks.push_back(std::move(track));
    p = name.end + kEntryTrailer;
  }
  // A session with no track holds its second count and the rest of the list in this run; the
  // caller reads that form.
  if (count == 0 && p != run.size()) return;
  if (p != run.size())
    refuse(compat::format(kBytesAfterList, static_cast<std::int64_t>(run.size() - p)));
}

// The consecutive Block parts with the content id from the index on; the index moves past them.
std::vector<Node*> consecutive_blocks(const Node& block, std::size_t& at, std::int32_t ctype) {
  std::vector<Node*> out;
  while (at < block.parts.size() && block.parts[at]->is_block() && block.parts[at]->ctype == ctype)
    out.push_back(block.parts[at++]);
  return out;
}

// Whether the u16 is a colour the strips element writes: none, or one of the 69 colours.
bool taught_colour(std::uint32_t value) {
  if (value == kNoColour) return true;
  const std::uint32_t band = value / kColourBand;
  const std::uint32_t rest = value % kColourBand;
  return band >= 1 && band <= kColourBands && rest >= 1;
}

// A 0x251a of the track: its first run begins with the entry's kind and name, and its last part
// is the 11-byte run, which the track keeps.
void check_set_entry(const Node& set, ClipIndexTrack& track) {
  const std::string_view run = ptxtree::run_at(set, 0, "0x251a")->data;
  const std::uint32_t kind = u16_at(run, 0);
  const Bytes name = ptxtree::write_pt_string(track.name);
  if (kind != static_cast<std::uint32_t>(track.kind) || run.compare(2, name.size(), name) != 0)
    refuse(compat::format(kSetEntry, shown(track.name)));
  Node* last = set.parts.back();
  const std::string_view tail = last->is_block() ? std::string_view{} : std::string_view{last->data};
  if (last->is_block() || tail.size() != kSetRunLength ||
      !taught_colour(u16_at(tail, kSetRunColourAt)) ||
      static_cast<unsigned char>(tail[kHoldsClipsAt]) > 1)
    refuse(compat::format(kSetRun, shown(track.name)));
  track.runs.push_back(last);
}

void read_media_run(ClipIndex& index) {
  const std::string_view run = index.media_run->data;
  if (run.size() <= kMediaMinimum) refuse(compat::format(kMediaRun, run.size()));
  const std::uint32_t depths = u32_at(run, kDepthCountAt);
  if (depths >= kMediaListLimit || run.size() < 2u * depths + kMediaFixed) refuse(kMediaFirst);
  for (std::uint32_t i = 0; i < depths; ++i)
    index.bit_depths.push_back(u16_at(run, kDepthCountAt + 4 + 2u * i));
  const std::uint64_t second_at = kDepthCountAt + 4 + 2u * depths;
  const std::uint32_t counts = u32_at(run, second_at);
  if (counts >= kMediaListLimit || run.size() != kMediaFixed + 2u * depths + 2u * counts)
    refuse(kMediaSecond);
  for (std::uint32_t i = 0; i < counts; ++i)
    index.channel_counts.push_back(u16_at(run, second_at + 4 + 2u * i));
}

void read_track_list(ClipIndex& index) {
  Node* list = index.tree->find_top_level(kTrackList);
  index.track_list = list;
  index.track_header = ptxtree::run_at(*list, 0, "0x2519");
  read_track_header(index);
  const std::uint64_t count = index.tracks.size();
  if (count == 0 && index.track_header->data.size() != index.name_count_at + 4) {
    // A session with no track (as Pro Tools saves one, and as the empty sessions are): the
    // header, the second count of 0 and the media run are one run. It is split as the track
    // readers split it, so that the media run is a run of its own here too.
    const NameListHead head{index.track_header, index.name_count_at, 0};
    index.track_header = split_empty_name_list(*index.tree, *list, head).head;
  }

  std::size_t at = 1;
  const std::vector<Node*> first = consecutive_blocks(*list, at, kTrackSet);
  const Node* second_count = ptxtree::run_at(*list, at++, "0x2519 second count");
  if (!holds_count(*second_count, count)) refuse(compat::format(kSecondCount, count));
  const std::vector<Node*> second = consecutive_blocks(*list, at, kTrackSet);
  if (first.size() != count || second.size() != count)
    refuse(compat::format(kSets, first.size(), second.size(), count));
  index.media_run = ptxtree::run_at(*list, at++, "0x2519 media run");
  if (at >= list->parts.size() || !list->parts[at]->is_block() || list->parts[at]->ctype != kAfterMedia)
    refuse(kNo2716);

  for (std::uint64_t i = 0; i < count; ++i) {
    check_set_entry(*first[i], index.tracks[i]);
    check_set_entry(*second[i], index.tracks[i]);
  }
  read_media_run(index);
}

void read_track_entries(ClipIndex& index) {
  index.track_entries.clear();
  const Node* list = index.tree->find_top_level(kEntryList);
  for (const Node* entry : ptxtree::children_with_id(*list, kEntry)) {
    const std::string_view run = ptxtree::run_at(*entry, 0, "0x1014")->data;
    ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
    if (run.size() < name.end + 5) refuse(compat::format(kEntryShort, shown(name.text)));
    index.track_entries[name.text].push_back(u32_at(run, name.end + 1));
  }
}

void read_playlists(ClipIndex& index) {
  const Node* list = index.tree->find_top_level(kPlaylistList);
  index.playlist_blocks = ptxtree::children_with_id(*list, kPlaylist);
  if (!holds_count(*ptxtree::run_at(*list, 0, "0x1054"), index.playlist_blocks.size()))
    refuse(kPlaylistCount);
  index.playlists.clear();
  for (Node* playlist : index.playlist_blocks) {
    const std::string_view run = ptxtree::run_at(*playlist, 0, "0x1052")->data;
    ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
    if (run.size() < name.end + 4) refuse(compat::format(kPlaylistShort, shown(name.text)));
    const std::uint32_t count = u32_at(run, name.end);
    if (ptxtree::count_children_with_id(*playlist, kRow) != count ||
        block_parts(*playlist) != count)
      refuse(compat::format(kPlaylistRows, shown(name.text)));
    if (count == 0 && (playlist->parts.size() != 1 || run.size() != name.end + 6 ||
                       run.compare(name.end + 4, 2, std::string_view(kEmptyPlaylistEnd, 2)) != 0))
      refuse(compat::format(kPlaylistEmpty, shown(name.text)));
    index.playlists.push_back({playlist, std::move(name.text), count});
  }
}

void read_counts(ClipIndex& index) {
  index.volumes = index.tree->find_top_level(kVolumeList);
  index.volumes_count_run = ptxtree::run_at(*index.volumes, 0, "0x0f3d");
  const std::uint64_t volumes = block_parts(*index.volumes);
  if (!holds_count(*index.volumes_count_run, volumes)) refuse(kVolumeCount);
  index.volume_count = static_cast<std::uint32_t>(volumes);

  index.files = index.tree->find_top_level(kFileList);
  index.files_count_run = ptxtree::run_at(*index.files, 0, "0x1004");
  if (index.files_count_run->data.size() != 4) refuse(kFileCountRun);
  index.file_count = compat::read_u32_le(index.files_count_run->data.data());
  if (ptxtree::count_children_with_id(*index.files, kFileRecord) != index.file_count) refuse(kFileCount);

  index.clip_list = index.tree->find_top_level(kClipList);
  index.clip_list_count_run = ptxtree::run_at(*index.clip_list, 0, "0x262a");
  const std::uint64_t clips = block_parts(*index.clip_list);
  if (!holds_count(*index.clip_list_count_run, clips)) refuse(kClipCount);
  index.clip_count = static_cast<std::uint32_t>(clips);
}

// Save ids in the joined runs of the 0x2067, each mark searched for from the byte after the
// last one; a mark with fewer than 16 bytes from its start is passed over.
void read_save_ids(ClipIndex& index) {
  const Node* block = index.tree->find_top_level(kSaveBlock);
  Bytes joined;
  for (const Node* run : ptxtree::runs_of(*block)) joined += run->data;
  const std::string_view mark(kSaveIdMark, kSaveIdMarkLength);
  index.save_ids.clear();
  for (std::size_t at = joined.find(mark); at != Bytes::npos; at = joined.find(mark, at + 1)) {
    if (joined.size() - at < kSaveIdLength) continue;
    index.save_ids.push_back({compat::read_u32_le(joined.data() + at + kSaveHighAt),
                              compat::read_u32_le(joined.data() + at + kSaveLowAt)});
  }
  if (index.save_ids.empty()) refuse(kNoSaveId);
}

}  // namespace

ClipIndex make_clip_index(Tree& tree, std::string_view plain) {
  ClipIndex index;
  index.tree = &tree;
  index.session_bytes = plain;
  read_rate(index);
  read_track_list(index);
  read_track_entries(index);
  read_playlists(index);
  read_counts(index);
  read_save_ids(index);
  return index;
}

void free_clip_index(ClipIndex& index) { index = ClipIndex{}; }

std::string clip_channel_text(const ClipIndex& index, std::string_view name) {
  const auto it = index.track_entries.find(Bytes(name));
  if (it == index.track_entries.end()) return "None";
  return compat::repr_u32_list(it->second);
}

}  // namespace korrin
