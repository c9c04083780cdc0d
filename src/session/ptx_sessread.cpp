// Module sessread: track kinds, the track name list 0x2519 read into the track table, and
// finding one track by its name.
//
// The track table is the lenient reader: it reads the kinds, names and channel codes of the
// name list and pairs each entry with the strip at the same place in the 0x2624, refusing only
// a list that does not parse or whose strips and tracks disagree in number. The strict readers
// (SessionView, TrackList) check every copy of a track's identity on top of this vocabulary.
#include "session/ptx_sessread.h"

#include "runtime/ptx_compat.h"

namespace korrin {

namespace {
constexpr const char* kKeyError = "KeyError: ";
constexpr const char* kAtLeast2 = "struct.error: unpack_from requires a buffer of at least 2 bytes";
constexpr const char* kAtLeast4 = "struct.error: unpack_from requires a buffer of at least 4 bytes";
constexpr const char* kListRunsOut = "0x2519: the name list runs out";
constexpr const char* kBytesAfter = "0x2519: %lu byte(s) after the name list";
constexpr const char* kStripsFor = "0x2624 holds %lu strips for %lu tracks";
constexpr const char* kNamed = "%lu tracks are named %s";
constexpr const char* kNotFound = "%s is not an audio, an aux or an instrument track";

constexpr std::int32_t kNameList = 0x2519;
constexpr std::int32_t kStrips = 0x2624;

// Name-list layout: the header text length L (16-bit units) at 10, the text from 14, the track
// count at 14 + 2L, the entries after it. An entry is the kind (u16), the name and 21 trailer
// bytes, of which the first two are the channel code.
constexpr std::uint64_t kHeaderLengthAt = 10;
constexpr std::uint64_t kHeaderTextAt = 14;
constexpr std::uint64_t kEntryTrailer = 21;

struct KindRow {
  std::int32_t kind;
  const char* name;
  std::int32_t strip;
};
constexpr KindRow kKinds[] = {
    {kTrackAudio, "audio", kStripAudio},          {kTrackMidi, "MIDI", kStripMidi},
    {kTrackAux, "aux", kStripAux},                {kTrackMaster, "master", kStripMaster},
    {kTrackInstrument, "instrument", kStripInstrument},
    {kTrackVideo, "video", kStripVideo},          {kTrackVca, "VCA", kStripVca},
};

const KindRow& kind_row(std::uint32_t kind) {
  for (const KindRow& row : kKinds)
    if (static_cast<std::uint32_t>(row.kind) == kind) return row;
  compat::crash(kKeyError + compat::str_u32(kind));
}

}  // namespace

std::string track_kind_name(std::uint32_t kind) { return kind_row(kind).name; }

std::int32_t strip_content_id(std::uint32_t kind) { return kind_row(kind).strip; }

namespace sessread {

void track_table(const Tree& tree, std::vector<NameListEntry>& entries, std::vector<Node*>& strips) {
  entries.clear();
  strips.clear();
  const Node* list = tree.find_top_level(kNameList);
  const Bytes& run = ptxtree::raw_data(*ptxtree::part_at(*list, 0));
  const std::uint64_t header_length = compat::struct_unpack_u32_le(run, kHeaderLengthAt);
  const std::uint64_t count_at = kHeaderTextAt + 2 * header_length;
  if (run.size() < count_at) compat::crash(kAtLeast4);
  const std::uint32_t count = compat::struct_unpack_u32_le(run, count_at);
  std::uint64_t at = count_at + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (run.size() < at + 2) compat::crash(kAtLeast2);
    NameListEntry entry;
    entry.kind = compat::struct_unpack_u16_le(run, at);
    ptxtree::PtString name = ptxtree::read_pt_string(run, at + 2);
    compat::refuse_unless(run.size() >= name.end + kEntryTrailer, kListRunsOut);
    entry.name = std::move(name.text);
    entry.channels = compat::struct_unpack_u16_le(run, name.end) + 1;
    entries.push_back(std::move(entry));
    at = name.end + kEntryTrailer;
  }
  // With no track the second count of 0 and the list's further bytes follow the count in the
  // same run (no 0x251a stands between them), as a session with no track holds it; those bytes
  // are the empty list's, not bytes left over.
  const bool empty_form = count == 0 && run.size() >= at + 6 &&
                          compat::struct_unpack_u32_le(run, at) == 0;
  if (at != run.size() && !empty_form)
    compat::refuse_unless(false, compat::format(kBytesAfter, run.size() - at));
  strips = ptxtree::child_blocks(*tree.find_top_level(kStrips));
  if (strips.size() != count)
    compat::refuse_unless(false, compat::format(kStripsFor, strips.size(), count));
}

TrackMatch find_track(const Tree& tree, std::string_view name) { return TrackFinder(tree).find(name); }

TrackFinder::TrackFinder(const Tree& tree) {
  track_table(tree, entries_, strips_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto [at, fresh] = named_.try_emplace(entries_[i].name, 0, i);
    ++at->second.first;
  }
}

TrackMatch TrackFinder::find(std::string_view name) const {
  const auto found = named_.find(Bytes(name));
  const std::uint64_t count = found == named_.end() ? 0 : found->second.first;
  const std::string shown = compat::repr_str(compat::utf8_clean(name));
  if (count != 1) compat::refuse_unless(false, compat::format(kNamed, count, shown));
  const std::size_t p = found->second.second;
  const std::int32_t kind = entries_[p].kind;
  const std::int32_t strip = strips_[p]->ctype;
  if (kind == kTrackInstrument && strip == kStripInstrument) return {strips_[p], true};
  const bool audio_or_aux =
      (kind == kTrackAudio && strip == kStripAudio) || (kind == kTrackAux && strip == kStripAux);
  if (!audio_or_aux) compat::refuse_unless(false, compat::format(kNotFound, shown));
  return {strips_[p], false};
}

Node* find_track_for_clearout(const Tree& tree, std::string_view name) { return find_track(tree, name).strip; }

void check_tracks_and_strips(const Tree& tree, TrackTable& table) {
  table.tree = &tree;
  track_table(tree, table.entries, table.strips);
}

}  // namespace sessread
}  // namespace korrin
