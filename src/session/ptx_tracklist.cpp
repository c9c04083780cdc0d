// Module tracklist: TrackList and sessread::session_tracks.
//
// Compared with the session view, the track list accepts more kinds and checks their order
// instead of the audio-then-aux rule, reads only the kind and name of each 0x251a, leaves the
// channel entries, playlists and I/O setup alone, checks the strip flag runs more loosely, and
// adds the MIDI playlists.
#include "session/ptx_tracklist.h"

namespace korrin {

namespace {
// Walks the 0x2519 name list once to fill tracks, then holds the session's other lists against
// that vector position by position. The TrackList constructor drives this: the read_ methods use
// tracks or track_count, so they run only after the walk has ended, and a count of zero goes to
// read_empty instead. A difference is thrown as a refusal, so a constructed list is one whose
// parts agree. session_tracks loads a session, builds such a list and copies plain values out of
// it, pairing MIDI playlists with MIDI and instrument tracks in order.
constexpr const char* kListRunsOut = "0x2519: name list runs out";
constexpr const char* kEntryNoFit = "0x2519: name list entry does not fit";
constexpr const char* kKind = "track %lu %s is of kind %04lx: not one this tool was taught (audio, aux, master, MIDI)";
constexpr const char* kOrder = "track %lu %s: %s track after %s track (the order taught is audio, aux, master, MIDI)";
constexpr const char* kBytesAfter = "0x2519: %lu byte(s) after the name list";
constexpr const char* kSetName = "0x251a of %s does not name it";
constexpr const char* kEmpty2107 = "0x2107 of a session with no track lists one";
constexpr const char* kEmptyStrips = "0x2624 of a session with no track holds a strip";
constexpr const char* kEmptyMidi = "0x1058 of a session with no track holds a playlist";
constexpr const char* kStripKind = "strip %lu is 0x%04lx, not the strip of %s track";
constexpr const char* kFlagRuns = "strip %lu: the flag runs of its 0x2015 are not the ones taught";
constexpr const char* kFlagHolders = "%lu tracks hold the first 0x2015 flag, expected 1";
constexpr const char* kMidiFor = "0x1058: %lu 0x1057 for %lu MIDI and instrument tracks (playlists not taught)";
constexpr const char* kMidiMore = "0x1058 holds more than its count and its 0x1057";
constexpr const char* kMidiNotTrack = "0x1057 %s is not track %s's";

constexpr std::int32_t kNameList = 0x2519;
constexpr std::int32_t kList2107 = 0x2107;
constexpr std::int32_t kEntry210b = 0x210b;
constexpr std::int32_t kStripList = 0x2624;
constexpr std::int32_t kMidiList = 0x1058;
constexpr std::int32_t kMidiPlaylist = 0x1057;

// The u16 kind and the u32 length of the name: the least that must be there before an entry's name
// can be read.
constexpr std::uint64_t kShortestEntry = 6;
// These offsets count from the end of the name, not from the start of the entry: 2 code bytes and
// 4 zeros put the id at 6, its 12 bytes put the shown number at 18, and that byte and two more
// make 21.
constexpr std::uint64_t kIdAfterName = 6;
constexpr std::uint64_t kIdLength = 12;
constexpr std::uint64_t kShownAt = 18;
constexpr std::uint64_t kEntryTrailer = 21;
constexpr std::size_t kRun2107Length = 13;
// The u32 count fills bytes 9 to 12 and so ends the 13-byte run.
constexpr std::uint64_t kCount2107At = 9;
// The last flag run: 8 bytes with the flag at 4, or for a video strip 13 bytes with it at 9.
constexpr std::size_t kEndRunLength = 8;
constexpr std::size_t kVideoEndRunLength = 13;

using compat::refuse;

using sessread::shown;
using sessread::u32_at;
using sessread::u16_at;
using sessread::is_u32;

// Video and VCA pass only when the caller asks for them. An unknown kind stops the walk, since its
// entry cannot be assumed to have the trailer the walk steps over.
bool accepted_kind(std::int32_t kind, const TrackListOptions& options) {
  switch (kind) {
    case kTrackAudio:
    case kTrackMidi:
    case kTrackAux:
    case kTrackMaster:
    case kTrackInstrument: return true;
    case kTrackVideo: return options.video_ok;
    case kTrackVca: return options.vca_ok;
    default: return false;
  }
}

// The place of a kind in the taught order: audio, aux, master, MIDI and instrument, VCA, video.
int rank(std::int32_t kind) {
  // Only the comparison of two ranks matters. MIDI and instrument share 3, so they may be mixed
  // freely among themselves.
  switch (kind) {
    case kTrackAudio: return 0;
    case kTrackAux: return 1;
    case kTrackMaster: return 2;
    case kTrackMidi:
    case kTrackInstrument: return 3;
    case kTrackVca: return 4;
    // Video is the one kind that gets here, because the constructor calls accepted_kind before it
    // ranks a track.
    default: return 5;
  }
}

// read_midi and session_tracks both use this test, which keeps their counting of playlists in
// step.
bool is_midi(std::int32_t kind) { return kind == kTrackMidi || kind == kTrackInstrument; }

// The name and id of every track, as the lists after the name list repeat them.
std::vector<TrackKey> track_keys(const std::vector<ListedTrack>& tracks) {
  std::vector<TrackKey> keys;
  for (const ListedTrack& track : tracks) keys.push_back({track.name, track.id});
  return keys;
}
}  // namespace

TrackList::TrackList(Tree& session, const Bytes& plain, const TrackListOptions& options)
    : any_order(options.any_order), video_ok(options.video_ok), vca_ok(options.vca_ok) {
  tree = &session;
  plain_bytes = plain;
  name_list = tree->find_top_level(kNameList);
  const NameListHead head = read_name_list_head(*name_list);
  Node* run_node = head.run;
  const auto& run = run_node->data;
  list_offset = head.list_offset;
  const std::uint32_t n = head.count;
  tracks.clear();
  // With no track the run has to be split before its parts can be kept, so name_run is left to
  // read_empty.
  if (n == 0) {
    read_empty(head);
    return;
  }

  // The entries start four bytes past list_offset. For a 5-byte name, e below is at + 2 + 4 + 5 =
  // at + 11, the id starts at at + 17, the shown number is at at + 29 and the next entry at at +
  // 32.
  std::uint64_t at = list_offset + 4;
  for (std::uint32_t i = 1; i <= n; ++i) {
    compat::refuse_unless(run.size() >= at + kShortestEntry, kListRunsOut);
    const std::int32_t kind = static_cast<std::int32_t>(u16_at(run, at));
    ptxtree::PtString name = ptxtree::read_pt_string(run, at + 2);
    const std::uint64_t e = name.end;
    // This one check covers the id, the shown number and the entry copy taken below.
    compat::refuse_unless(run.size() >= e + kEntryTrailer, kEntryNoFit);
    const std::string r = shown(name.text);
    if (!accepted_kind(kind, options)) refuse(compat::format(kKind, i, r, kind));
    // Comparing with the track before is enough to prove the whole order. An aux (1) after a MIDI
    // track (3) is refused, an instrument (3) after it passes.
    if (!any_order && !tracks.empty() && rank(kind) < rank(tracks.back().kind))
      refuse(compat::format(kOrder, i, r, track_kind_name(static_cast<std::uint32_t>(kind)),
                            track_kind_name(static_cast<std::uint32_t>(tracks.back().kind))));
    ListedTrack track;
    // The name is moved out here, so messages use r, which was made before.
    track.name = std::move(name.text);
    track.id = run.substr(e + kIdAfterName, kIdLength);
    track.kind = kind;
    // The cast through an unsigned byte keeps a shown number of 200 from turning into -56 where
    // char is signed.
    track.shown = static_cast<std::uint8_t>(run[e + kShownAt]);
    track.entry = run.substr(at, e + kEntryTrailer - at);
    tracks.push_back(std::move(track));
    at = e + kEntryTrailer;
  }
  // The subtraction cannot wrap: the last entry was checked to end within the run.
  if (at != run.size()) refuse(compat::format(kBytesAfter, run.size() - at));
  // Set before the calls below, which take the count from here.
  track_count = n;
  name_run = run_node;
  read_sets();
  read_2107();
  read_strips();
  all_group_members(*tree, track_count, all_copies, other_groups);
  track_refs = sessread::read_258a(*tree, track_count);
  read_midi();
}

void TrackList::read_sets() {
  const std::uint32_t n = track_count;
  NameSets sets = read_name_sets(*name_list, n);
  first_set = std::move(sets.first);
  second_set = std::move(sets.second);
  second_count_run = sets.count_run;
  // Block k of both sets must repeat the kind and name of track k, so a set with the right entries
  // in another order is refused too.
  for (std::size_t k = 0; k < n; ++k) {
    const ListedTrack& track = tracks[k];
    for (Node* set_block : {first_set[k], second_set[k]}) {
      const auto& entry = ptxtree::run_at(*set_block, 0, "0x251a")->data;
      const ptxtree::PtString name = ptxtree::read_pt_string(entry, 2);
      if (static_cast<std::int32_t>(u16_at(entry, 0)) != track.kind || name.text != track.name)
        refuse(compat::format(kSetName, shown(track.name)));
    }
  }
}

void TrackList::read_2107() {
  // The names and ids from the walk are what the list is checked against, so tracks must be
  // complete by now.
  List2107 list = read_2107_list(*tree, track_keys(tracks));
  list_2107 = list.list;
  run_2107 = list.run;
  entries_210b = std::move(list.entries);
}

void TrackList::read_strips() {
  const std::uint64_t n = tracks.size();
  StripList list = read_strip_list(*tree, n);
  strip_list = list.list;
  strip_run = list.run;
  strips = std::move(list.strips);
  flag_runs.clear();
  for (std::uint64_t i = 1; i <= n; ++i) {
    const ListedTrack& track = tracks[i - 1];
    Node& strip = *strips[i - 1];
    const auto kind = static_cast<std::uint32_t>(track.kind);
    // The kind from the name list decides which content id the strip must have; a strip of another
    // kind at this position means the two lists are out of step.
    if (strip.ctype != strip_content_id(kind))
      refuse(compat::format(kStripKind, i, strip.ctype, track_kind_name(kind)));
    check_strip_holds_id(strip, i, {track.name, track.id});
    Node& flags = strip_flags_block(strip, i);
    FlagRuns runs;
    runs.flag_run = ptxtree::run_at(flags, 1, "0x2015 flag run");
    runs.end_run = flags.parts.back();
    const auto& first = runs.flag_run->data;
    const auto& last = runs.end_run->data;
    // The 13-byte form is accepted for a video strip only, while the 8-byte form below passes for
    // any strip. The length is tested first because the u32 at 9 needs all 13 bytes.
    const bool video_end = strip.ctype == kStripVideo && last.size() == kVideoEndRunLength &&
                           u32_at(last, 9) <= 1;
    const bool plain_end = last.size() == kEndRunLength && u32_at(last, 4) <= 1;
    const bool taught = first.size() > 21 && static_cast<std::uint8_t>(first[0]) <= 1 &&
                        !runs.end_run->is_block() && (video_end || plain_end);
    if (!taught) refuse(compat::format(kFlagRuns, i));
    flag_runs.push_back(runs);
  }
  std::uint64_t holders = 0;
  // The count of holders comes back through the second argument. None is refused as well as two or
  // more, so flag_holder names a single track from here on.
  flag_holder = first_flag_holder(flag_runs, holders);
  if (holders != 1) refuse(compat::format(kFlagHolders, holders));
}

void TrackList::read_midi() {
  midi_list = tree->find_top_level(kMidiList);
  midi_run = ptxtree::run_at(*midi_list, 0, "0x1058");
  midi_playlists = ptxtree::children_with_id(*midi_list, kMidiPlaylist);
  // The tracks that own a playlist, in list order. With audio, MIDI and instrument tracks,
  // playlist 0 belongs to track 2 and playlist 1 to track 3.
  std::vector<const ListedTrack*> midi;
  for (const ListedTrack& track : tracks)
    if (is_midi(track.kind)) midi.push_back(&track);
  // The stored count, the blocks found and the tracks must all give one number; the loop below
  // relies on it when it indexes both vectors with j.
  if (!is_u32(*midi_run, 4, static_cast<std::uint32_t>(midi_playlists.size())) ||
      midi_playlists.size() != midi.size())
    refuse(compat::format(kMidiFor, midi_playlists.size(), midi.size()));
  // The one extra part is the count run itself.
  if (midi_list->parts.size() != midi_playlists.size() + 1) refuse(kMidiMore);
  for (std::size_t j = 0; j < midi.size(); ++j) {
    // Unlike a 0x251a entry, this run starts with the name at 0, with no kind before it.
    const Bytes name = ptxtree::read_pt_string(ptxtree::run_at(*midi_playlists[j], 0, "0x1057")->data, 0).text;
    if (name != midi[j]->name) refuse(compat::format(kMidiNotTrack, shown(name), shown(midi[j]->name)));
  }
  midi_count = static_cast<std::uint32_t>(midi.size());
}

void TrackList::read_empty(const NameListHead& head) {
  // This changes the tree: name_run and second_count_run need nodes of their own, which a session
  // with tracks already has in head.run and the count run of its sets.
  const SplitNameRun split = split_empty_name_list(*tree, *name_list, head);
  name_run = split.head;
  second_count_run = split.count;
  first_set.clear();
  second_set.clear();
  track_count = 0;

  list_2107 = tree->find_top_level(kList2107);
  run_2107 = ptxtree::run_at(*list_2107, 0, "0x2107");
  entries_210b = ptxtree::children_with_id(*list_2107, kEntry210b);
  // The size test comes first, so that the u32 at 9 lies inside the run.
  if (run_2107->data.size() != kRun2107Length || u32_at(run_2107->data, kCount2107At) != 0 ||
      !entries_210b.empty())
    refuse(kEmpty2107);

  strip_list = tree->find_top_level(kStripList);
  strip_run = ptxtree::run_at(*strip_list, 0, "0x2624");
  strips = ptxtree::child_blocks(*strip_list);
  if (!is_u32(*strip_run, 4, 0) || !strips.empty()) refuse(kEmptyStrips);

  flag_runs.clear();
  // No strip means no holder, so the rule of exactly one does not apply and -1 stands for none.
  flag_holder = -1;
  all_group_members(*tree, 0, all_copies, other_groups);
  track_refs = sessread::read_258a(*tree, 0);

  midi_list = tree->find_top_level(kMidiList);
  midi_run = ptxtree::run_at(*midi_list, 0, "0x1058");
  midi_playlists = ptxtree::children_with_id(*midi_list, kMidiPlaylist);
  // A single part is the count run alone, which also proves that midi_playlists is empty.
  if (!is_u32(*midi_run, 4, 0) || midi_list->parts.size() != 1) refuse(kEmptyMidi);
  midi_count = 0;
}

namespace sessread {

std::vector<SessionTrack> session_tracks(const Bytes& in, const TrackListOptions& options) {
  // The tree lives only for this call, so the result carries values and no nodes.
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  const TrackList list(tree, plain, options);
  std::vector<SessionTrack> out;
  // Moves on only at a MIDI or instrument track. read_midi has proved that there are as many
  // playlists as such tracks, so it stays in range.
  std::size_t next_playlist = 0;
  for (std::size_t k = 0; k < list.tracks.size(); ++k) {
    const ListedTrack& track = list.tracks[k];
    SessionTrack listed;
    listed.number = static_cast<std::int32_t>(k + 1);
    listed.kind_name = track_kind_name(static_cast<std::uint32_t>(track.kind));
    listed.name = track.name;
    listed.shown = track.shown;
    if (is_midi(track.kind)) {
      const MidiPlaylist playlist = read_midi_playlist(*list.midi_playlists[next_playlist++],
                                                       "track " + compat::str_i32(listed.number));
      // Other tracks keep the default of -1, which tells no playlist from a flag that is clear.
      listed.playlist_flag = playlist.flag ? 1 : 0;
    }
    out.push_back(std::move(listed));
  }
  return out;
}

}  // namespace sessread
}  // namespace korrin
