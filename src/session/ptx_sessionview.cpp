// Module sessionview: SessionView::read and its readers, and the I/O setup reader.
//
// Each reader compares every copy of a track's identity with the name list and refuses at the
// first byte that differs from what Pro Tools 2026 writes: a session the view accepts is one
// whose blocks the adding and mixing steps can change without breaking what they do not touch.
#include "session/ptx_sessionview.h"

#include <set>

namespace korrin {

namespace {
// Track and strip numbers in these messages count from 1, and so does the playlist number of
// kPlaylistNotTrack, which is given place + 1. The numbers in kAltPlaylist and kIoNoRun are bare
// positions that count from 0.
constexpr const char* kListRunsOut = "0x2519: name list runs out";
constexpr const char* kEntryNoFit = "0x2519: name list entry does not fit";
constexpr const char* kKind =
    "track %lu %s is of kind %04lx: this reader takes a session of audio tracks only";
constexpr const char* kAudioAfterAux =
    "track %lu %s: an audio track after an aux track (the aux tracks must be last)";
constexpr const char* kNotMonoStereo =
    "track %lu %s: the bytes after its name are %s (not a mono or stereo track made by Pro Tools "
    "2026)";
constexpr const char* kShown = "track %lu %s holds shown number %lu (a hidden track, or an order not taught)";
constexpr const char* kBytesAfter = "0x2519: %lu byte(s) after the name list";
constexpr const char* kSetEntry = "0x251a of %s does not match the name list";
constexpr const char* kSetAux = "0x251a of the aux %s does not name it";
constexpr const char* kChannelsFor = "0x1015: %lu 0x1014 for %lu audio tracks";
constexpr const char* kAltChildren = "a 0x1014 after the tracks' own has child blocks";
constexpr const char* kAltTrackName = "0x1014 %s after the tracks' own is a track's name";
constexpr const char* kEntryChildren = "0x1014 of %s has child blocks";
// "0x1014 " + the entry's name + these + the track's name + the tail.
constexpr const char* kEntryNotTrack = " (%lu channels from %lu) is not track ";
constexpr const char* kEntryNotTrackTail = "'s (%lu channels from %lu)";
constexpr const char* kPlaylistsFor = "0x1054: %lu entries for %lu channels and %lu alternate playlists";
constexpr const char* kAltPlaylist = "the alternate playlist %s is not 0x1052 number %lu";
constexpr const char* kPlaylistNotTrack = "0x1052 %lu is %s, expected %s";
constexpr const char* kStripKind = "strip %lu is 0x%04lx, not the strip of its kind";
constexpr const char* kNoPlaceRun = "strip %lu: no run after 0x261b";
constexpr const char* kPlaceRun = "strip %lu: the run after 0x261b is %s (an order not taught)";
constexpr const char* kAuxFlags =
    "strip %lu: the flag runs of the aux's 0x2015 are not the 62-byte and the 8-byte one";
constexpr const char* kFlagsDiffer = "strip %lu: the two flags differ";
constexpr const char* kFlagHolders = "%lu tracks hold the two 0x2015 flags, expected 1";
constexpr const char* kIoSetups = "expected one I/O setup (0x1022), found %lu";
constexpr const char* kIoNoRun = "I/O path %lu has no first run";
constexpr const char* kIoLayout = "I/O path %s does not fit the layout";
constexpr const char* kIoParent = "I/O path %s names a later path as its parent";

// Block ids as ctype holds them. The channel list, the playlist list and the I/O setup each hold
// children of the id declared after them; a strip head is the first part of an audio strip.
constexpr std::int32_t kNameList = 0x2519;
constexpr std::int32_t kChannelList = 0x1015;
constexpr std::int32_t kChannelEntry = 0x1014;
constexpr std::int32_t kPlaylistList = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kIoSetup = 0x1022;
constexpr std::int32_t kIoPath = 0x1021;

// A name-list entry: kind, name (E after it), the 6 format bytes, the 12-byte id, the shown
// number, 2 bytes.
constexpr std::uint64_t kFormatLength = 6;
constexpr std::uint64_t kIdLength = 12;
// Offsets from the end of the name: 6 format bytes and 12 id bytes put the shown number at 18, and
// that single byte with the 2 after it makes the trailer 21.
constexpr std::uint64_t kShownAt = 18;
constexpr std::uint64_t kEntryTrailer = 21;
// An audio track's 0x251a run after its name: the format, 12 bytes, the u32 shown number, 2
// bytes, the format's last four bytes and the id, the channel code; 42 bytes.
constexpr std::uint64_t kSetShownAt = 18;
// The offsets chain from the end of the name: the u32 at 18 and 2 bytes lead to 24, four format
// bytes and the 12-byte id lead to 40, and the 2-byte channel code ends the run at 42.
constexpr std::uint64_t kSetRepeatAt = 24;
constexpr std::uint64_t kSetCodeAt = 40;
constexpr std::uint64_t kSetTail = 42;
// An aux strip's first flag run.
constexpr std::size_t kAuxFlagRunLength = 62;
constexpr std::size_t kEndRunLength = 8;
// An I/O path's first run: the name at 2; C at E; the parent at E + 4 + 2C; the id at
// E + 11 + 2C; at least E + 2C + 23 bytes; the tail u16 last.
constexpr std::uint64_t kPathNameAt = 2;
constexpr std::uint32_t kMostChannels = 64;
constexpr std::uint64_t kPathParentAt = 4;
constexpr std::uint64_t kPathIdAt = 11;
// Ends exactly where the id does, 11 + 12, before the two bytes per channel are added. For a mono
// path the parent is at E + 6, the id at E + 13 to E + 24, and the run needs at least E + 25
// bytes; for a stereo path each figure is 2 more.
constexpr std::uint64_t kPathFixed = 23;
constexpr std::uint32_t kNoParent = 0xffff;

using compat::refuse;

using sessread::shown;
using sessread::u32_at;
using sessread::u16_at;
using sessread::is_u32;

// The name and id of every track, as the lists after the name list repeat them.
std::vector<TrackKey> track_keys(const std::vector<ViewTrack>& tracks) {
  // One key per track in name-list order, aux tracks included, so a key's index is the track's
  // index.
  std::vector<TrackKey> keys;
  for (const ViewTrack& track : tracks) keys.push_back({track.name, track.id});
  return keys;
}
}  // namespace

// The order of the calls carries data. The tree and both flags are set first because the readers
// use them; read_names fills tracks, which the later checks compare with; read_channels sets each
// first_channel, channel_total and alt_playlists, without which read_playlists cannot tell a
// track's playlist from an alternate one.
void SessionView::read(Tree& session, const Bytes& plain, bool lenient_read, bool aux) {
  tree = &session;
  plain_bytes = plain;
  lenient = lenient_read;
  aux_ok = aux;
  read_names();
  track_count = static_cast<std::uint32_t>(tracks.size());
  read_channels();
  read_playlists();
  read_2107();
  read_strips();
  all_group_members(*tree, track_count, all_copies, other_groups);
  track_refs = sessread::read_258a(*tree, track_count);
  read_io_setup();
  session_folder = read_session_folder(*tree, plain_bytes);
}

// Moves one cursor, at, through the name-list run entry by entry, then holds the two 0x251a sets
// against the tracks it collected. A track is added as soon as its own entry passes, but the sets
// and name_run are stored only once the whole run has been accepted.
void SessionView::read_names() {
  name_list = tree->find_top_level(kNameList);
  const NameListHead head = read_name_list_head(*name_list);
  Node* run_node = head.run;
  const auto& run = run_node->data;
  list_offset = head.list_offset;
  const std::uint32_t n = head.count;
  // Cleared ahead of the return for an empty list, so that reading into the same view again leaves
  // no track or set block of the earlier read.
  tracks.clear();
  first_set.clear();
  second_set.clear();

  // An empty list has no entries or sets to compare, so the runs that later steps need come from
  // the split instead of from read_name_sets. The other readers still run, with tracks empty.
  if (n == 0) {
    const SplitNameRun split = split_empty_name_list(*tree, *name_list, head);
    name_run = split.head;
    second_count_run = split.count;
    return;
  }

  std::uint64_t at = list_offset + 4;
  bool aux_seen = false;
  for (std::uint32_t i = 1; i <= n; ++i) {
    // Covers only the 2-byte kind; the trailer can be checked only after the name has been read,
    // because its position depends on where the name ends.
    compat::refuse_unless(run.size() >= at + 2, kListRunsOut);
    const std::int32_t kind = static_cast<std::int32_t>(u16_at(run, at));
    ptxtree::PtString name = ptxtree::read_pt_string(run, at + 2);
    const std::uint64_t e = name.end;
    compat::refuse_unless(run.size() >= e + kEntryTrailer, kEntryNoFit);
    const std::string r = shown(name.text);
    if (kind != kTrackAudio && !(kind == kTrackAux && aux_ok)) refuse(compat::format(kKind, i, r, kind));
    // Once an aux track has been seen, only aux tracks may follow: audio, aux, audio is refused at
    // track 3. The audio tracks therefore come first in tracks, and an audio track's index equals
    // its place among the audio tracks.
    if (aux_seen && kind != kTrackAux) refuse(compat::format(kAudioAfterAux, i, r));
    aux_seen = aux_seen || kind == kTrackAux;
    // The code is one less than the channel count: 0 gives a mono track with 1 channel, 1 a stereo
    // track with 2. The other four format bytes must be zero.
    const std::uint32_t code = u16_at(run, e);
    if (code > 1 || u32_at(run, e + 2) != 0)
      refuse(compat::format(kNotMonoStereo, i, r, compat::hex(std::string_view(run).substr(e, kFormatLength))));
    // The number is held in one byte, so a strict read can match positions 1 to 255. A lenient
    // read does not compare it.
    const auto shown_number = static_cast<std::uint8_t>(run[e + kShownAt]);
    if (!lenient && shown_number != i) refuse(compat::format(kShown, i, r, shown_number));
    ViewTrack track;
    // The name is moved out here, so messages above use the printable copy r, and the offsets
    // below use e, taken before the move.
    track.name = std::move(name.text);
    track.format = run.substr(e, kFormatLength);
    track.id = run.substr(e + kFormatLength, kIdLength);
    track.channels = code + 1;
    track.entry = run.substr(at, e + kEntryTrailer - at);
    track.kind = kind;
    tracks.push_back(std::move(track));
    at = e + kEntryTrailer;
  }
  // The last entry must end exactly at the run's end. The trailer check in the loop keeps at
  // within the run, so the subtraction cannot wrap below zero.
  if (at != run.size()) refuse(compat::format(kBytesAfter, run.size() - at));

  NameSets sets = read_name_sets(*name_list, n);
  first_set = std::move(sets.first);
  second_set = std::move(sets.second);
  name_run = run_node;
  second_count_run = sets.count_run;

  // Both sets follow the order of the name list, so entry k of each must describe tracks[k];
  // either one differing is enough to refuse.
  for (std::size_t k = 0; k < n; ++k) {
    const ViewTrack& track = tracks[k];
    for (Node* set_block : {first_set[k], second_set[k]}) {
      const auto& entry = ptxtree::run_at(*set_block, 0, "0x251a")->data;
      ptxtree::PtString name = ptxtree::read_pt_string(entry, 2);
      const std::uint64_t e = name.end;
      // For an aux track only the kind and the name are compared; the length and the rest of its
      // run are left unchecked.
      if (track.kind == kTrackAux) {
        if (u16_at(entry, 0) != kTrackAux || name.text != track.name)
          refuse(compat::format(kSetAux, shown(track.name)));
        continue;
      }
      // The exact length is tested before the fixed offsets, so the comparisons after it stay
      // inside the run. The 12 bytes after the format and the 2 after the shown number are not
      // compared.
      const bool matches =
          u16_at(entry, 0) == 0 && name.text == track.name && entry.size() == e + kSetTail &&
          entry.compare(e, kFormatLength, track.format) == 0 &&
          (lenient || u32_at(entry, e + kSetShownAt) == k + 1) &&
          entry.compare(e + kSetRepeatAt, 16, track.format.substr(2) + track.id) == 0 &&
          entry.compare(e + kSetCodeAt, 2, track.format.substr(0, 2)) == 0;
      if (!matches) refuse(compat::format(kSetEntry, shown(track.name)));
    }
  }
}

// The first 0x1014 entries belong to the audio tracks, in order, and those left over are
// alternates. Aux tracks have no entry here, so the entries are matched with the audio tracks
// alone.
void SessionView::read_channels() {
  channel_list = tree->find_top_level(kChannelList);
  channel_run = ptxtree::run_at(*channel_list, 0, "0x1015");
  std::vector<Node*> entries = ptxtree::children_with_id(*channel_list, kChannelEntry);
  std::vector<ViewTrack*> audio;
  for (ViewTrack& track : tracks)
    if (track.kind == kTrackAudio) audio.push_back(&track);
  if (!is_u32(*channel_run, 4, static_cast<std::uint32_t>(entries.size())) || entries.size() < audio.size())
    refuse(compat::format(kChannelsFor, entries.size(), audio.size()));

  alt_playlists.clear();
  // The alternates are read before the list is cut. Each gives one AltPlaylist per channel: a
  // two-channel entry whose first channel is 3 adds indexes 3 and 4. Whether those indexes are the
  // right ones is checked in read_playlists.
  for (std::size_t k = audio.size(); k < entries.size(); ++k) {
    if (entries[k]->parts.size() != 1) refuse(kAltChildren);
    const AudioTrackEntry entry =
        read_audio_track_entry(ptxtree::run_at(*entries[k], 0, "0x1014")->data, "IN");
    for (const ViewTrack& track : tracks)
      if (track.name == entry.name) refuse(compat::format(kAltTrackName, shown(entry.name)));
    for (std::uint32_t c = 0; c < entry.channels; ++c)
      alt_playlists.push_back({entry.name, entry.first_channel + c});
  }
  // Drops the alternates, so that channel_entries[k] is the entry of the k-th audio track.
  entries.resize(audio.size());
  channel_entries = entries;

  // Running count of the channels before the current track. Mono, stereo, mono gives first
  // channels 0, 1 and 3 and a total of 4; a gap or an overlap is refused.
  std::uint32_t channel = 0;
  for (std::size_t k = 0; k < audio.size(); ++k) {
    ViewTrack& track = *audio[k];
    if (entries[k]->parts.size() != 1) refuse(compat::format(kEntryChildren, shown(track.name)));
    const AudioTrackEntry entry =
        read_audio_track_entry(ptxtree::run_at(*entries[k], 0, "0x1014")->data, "IN");
    if (entry.name != track.name || entry.channels != track.channels || entry.first_channel != channel)
      refuse("0x1014 " + shown(entry.name) +
             compat::format(kEntryNotTrack, entry.channels, entry.first_channel) + shown(track.name) +
             compat::format(kEntryNotTrackTail, track.channels, channel));
    track.first_channel = static_cast<std::int32_t>(channel);
    track.channel_id = entry.id;
    channel += entry.channels;
  }
  channel_total = channel;
}

// Expects one 0x1052 for each audio channel, in channel order, followed by one for each channel of
// the alternates. With 3 channels and 2 alternates there must be 5, the alternates at positions 3
// and 4.
void SessionView::read_playlists() {
  playlist_list = tree->find_top_level(kPlaylistList);
  playlist_run = ptxtree::run_at(*playlist_list, 0, "0x1054");
  std::vector<Node*> lists = ptxtree::children_with_id(*playlist_list, kPlaylist);
  if (!is_u32(*playlist_run, 4, static_cast<std::uint32_t>(lists.size())) ||
      lists.size() != std::uint64_t{channel_total} + alt_playlists.size())
    refuse(compat::format(kPlaylistsFor, lists.size(), channel_total, alt_playlists.size()));
  for (std::size_t k = 0; k < alt_playlists.size(); ++k) {
    const AltPlaylist& alt = alt_playlists[k];
    const std::uint64_t number = std::uint64_t{channel_total} + k;
    // The index comes from the alternate's 0x1014, so this ties the two lists together: alternates
    // must continue the channel numbering without a gap, each under the name its 0x1014 gives.
    const bool named = alt.index == number &&
                       ptxtree::read_pt_string(ptxtree::run_at(*lists[number], 0, "0x1052")->data, 0).text ==
                           alt.name;
    if (!named) refuse(compat::format(kAltPlaylist, shown(alt.name), number));
  }
  lists.resize(channel_total);
  playlists = lists;
  for (const ViewTrack& track : tracks) {
    if (track.kind != kTrackAudio) continue;
    for (std::uint32_t c = 0; c < track.channels; ++c) {
      // A stereo track owns two neighbouring playlists, both carrying the track's name: with
      // first_channel 1 they are at positions 1 and 2, and a message calls them 2 and 3.
      const std::uint64_t place = static_cast<std::uint64_t>(track.first_channel) + c;
      const Bytes name = ptxtree::read_pt_string(ptxtree::run_at(*playlists[place], 0, "0x1052")->data, 0).text;
      if (name != track.name)
        refuse(compat::format(kPlaylistNotTrack, place + 1, shown(name), shown(track.name)));
    }
  }
}

void SessionView::read_2107() {
  List2107 list = read_2107_list(*tree, track_keys(tracks));
  list_2107 = list.list;
  run_2107 = list.run;
  entries_210b = std::move(list.entries);
}

// Takes strip i - 1 as that of track i and checks its kind, its identity and its flag runs in
// turn. strip_counters and flag_runs gain one element per strip, so both share the index of
// tracks.
void SessionView::read_strips() {
  const std::uint64_t n = tracks.size();
  StripList list = read_strip_list(*tree, n);
  strip_list = list.list;
  strip_run = list.run;
  strips = std::move(list.strips);
  strip_counters.clear();
  flag_runs.clear();
  for (std::uint64_t i = 1; i <= n; ++i) {
    const ViewTrack& track = tracks[i - 1];
    Node& strip = *strips[i - 1];
    const bool audio = track.kind == kTrackAudio;
    if (strip.ctype != (audio ? kStripAudio : kStripAux)) refuse(compat::format(kStripKind, i, strip.ctype));
    check_strip_holds_id(strip, i, {track.name, track.id});
    strip_counters.push_back(read_strip_counters(strip, i - 1));
    if (audio) {
      const bool has_place = strip.parts.size() >= 4 && strip.parts[0]->is_block() &&
                             strip.parts[0]->ctype == kStripHead && !strip.parts[1]->is_block();
      if (!has_place) refuse(compat::format(kNoPlaceRun, i));
      const auto& place = strip.parts[1]->data;
      // m sets the length of the run, 4 * m + 8 bytes: 12 for m = 1, the shortest accepted, and 16
      // for m = 2. The strip's position from 0 stands at both 0 and 6, so strip 3 must hold 2 in
      // each. A run of 11 bytes or fewer gets m = 0 without being read and is refused.
      const std::uint64_t m = place.size() > 11 ? u16_at(place, 4) : 0;
      const bool taught = place.size() > 11 && m != 0 && place.size() == 4 * m + 8 &&
                          u32_at(place, 0) == i - 1 && u32_at(place, 6) == i - 1 &&
                          place.compare(place.size() - 2, 2, "\xff\xff") == 0;
      if (!taught) refuse(compat::format(kPlaceRun, i, compat::hex(place)));
    }
    Node& flags = strip_flags_block(strip, i);
    FlagRuns runs;
    if (audio) {
      runs = check_strip_flags(flags, "strip " + compat::str_u64(i));
    } else {
      // An aux strip keeps its first flag in byte 0 of the 62-byte run and the second as the u32
      // in the last four bytes of the 8-byte run. Each must be 0 or 1, and the lengths are tested
      // before the values are read.
      runs.flag_run = ptxtree::run_at(flags, 1, "0x2015 flag run");
      runs.end_run = flags.parts.back();
      const auto& first = runs.flag_run->data;
      const bool taught = first.size() == kAuxFlagRunLength && static_cast<std::uint8_t>(first[0]) <= 1 &&
                          !runs.end_run->is_block() && runs.end_run->data.size() == kEndRunLength &&
                          u32_at(runs.end_run->data, 4) <= 1;
      if (!taught) refuse(compat::format(kAuxFlags, i));
    }
    // The same flag in two widths, a byte and a u32, so the byte is widened unsigned before the
    // comparison.
    if (!lenient && static_cast<std::uint32_t>(static_cast<std::uint8_t>(runs.flag_run->data[0])) !=
                        u32_at(runs.end_run->data, 4))
      refuse(compat::format(kFlagsDiffer, i));
    flag_runs.push_back(runs);
  }
  // Exactly one track must hold the flags, or none when there are no tracks. A lenient read is
  // held to this as well.
  std::uint64_t holders = 0;
  flag_holder = first_flag_holder(flag_runs, holders);
  if (holders != (n > 0 ? 1u : 0u)) refuse(compat::format(kFlagHolders, holders));
}

// Lists the mono and stereo paths in the order of the setup. Positions count every 0x1021 child,
// listed or not, because parents are given as such positions.
void SessionView::read_io_setup() {
  mono_paths.clear();
  stereo_paths.clear();
  const Node* setup = nullptr;
  std::uint64_t setups = 0;
  for (const Node* part : tree->parts) {
    if (!part->is_block() || part->ctype != kIoSetup) continue;
    if (setup == nullptr) setup = part;
    ++setups;
  }
  // All setups are counted first so that the message can give their number. Passing this check
  // also means setup is not null below.
  if (setups != 1) refuse(compat::format(kIoSetups, setups));
  std::set<Bytes> ids;
  const std::vector<Node*> paths = ptxtree::children_with_id(*setup, kIoPath);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Node& path = *paths[i];
    if (path.parts.empty() || path.parts[0]->is_block()) refuse(compat::format(kIoNoRun, i));
    const auto& run = path.parts[0]->data;
    ptxtree::PtString name = ptxtree::read_pt_string(run, kPathNameAt);
    const std::uint64_t e = name.end;
    const std::uint32_t channels = u32_at(run, e);
    // The channel count is bounded before it is used to size the run; it is widened to 64 bits for
    // the arithmetic.
    if (channels == 0 || channels > kMostChannels || run.size() < e + 2 * std::uint64_t{channels} + kPathFixed)
      refuse(compat::format(kIoLayout, shown(name.text)));
    // The id is taken before the parent is looked at, so a path that repeats an id ends the loop
    // without its parent being checked.
    const Bytes id = run.substr(e + kPathIdAt + 2 * std::uint64_t{channels}, kIdLength);
    // A repeated id ends the setup as the view reads it: the paths after it are not listed.
    if (!ids.insert(id).second) break;
    // A parent must stand earlier in the setup: path 2 may name 0 or 1, and path 0 can only hold
    // 0xffff, which has to be exempt because it would otherwise count as a later position.
    const std::uint32_t parent = u16_at(run, e + kPathParentAt + 2 * std::uint64_t{channels});
    if (parent != kNoParent && parent >= i) refuse(compat::format(kIoParent, shown(name.text)));
    // A path passed over here has still been checked, and its id stays in the set, so a later path
    // repeating that id ends the list too.
    if (run[0] != 0 || channels > 2) continue;
    // The position stored is the one among all paths of the setup, not the index in mono_paths or
    // stereo_paths.
    IoPath listed{std::move(name.text), id, static_cast<std::int32_t>(i),
                  static_cast<std::int32_t>(u16_at(run, run.size() - 2))};
    (channels == 1 ? mono_paths : stereo_paths).push_back(std::move(listed));
  }
}

}  // namespace korrin
