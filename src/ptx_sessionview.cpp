// Module sessionview: SessionView::read and its readers, and the I/O setup reader.
//
// Each reader compares every copy of a track's identity with the name list and refuses at the
// first byte that differs from what Pro Tools 2026 writes: a session the view accepts is one
// whose blocks the adding and mixing steps can change without breaking what they do not touch.
#include "ptx_sessionview.h"

#include <exception>
#include <set>

namespace korrin {

namespace {
constexpr const char* kNoHeader = "0x2519: no header";
constexpr const char* kHeaderNoFit = "0x2519: header does not fit";
constexpr const char* kListRunsOut = "0x2519: name list runs out";
constexpr const char* kEntryNoFit = "0x2519: name list entry does not fit";
constexpr const char* kKind =
    "track %lu %s is of kind %04lx: this tool takes a session of audio tracks only (addtrack2.py "
    "takes the others)";
constexpr const char* kAudioAfterAux =
    "track %lu %s: an audio track after an aux track (the aux tracks must be last)";
constexpr const char* kNotMonoStereo =
    "track %lu %s: the bytes after its name are %s (not a mono or stereo track made by Pro Tools "
    "2026)";
constexpr const char* kShown = "track %lu %s holds shown number %lu (a hidden track, or an order not taught)";
constexpr const char* kBytesAfter = "0x2519: %lu byte(s) after the name list";
constexpr const char* kSecondCount = "0x2519: the count before the second set is not %lu";
constexpr const char* kSets = "0x2519: %lu and %lu 0x251a for %lu tracks";
constexpr const char* kSetEntry = "0x251a of %s does not match the name list";
constexpr const char* kSetAux = "0x251a of the aux %s does not name it";
constexpr const char* kEmptyWithSets = "0x2519: a count of 0 and 0x251a blocks";
constexpr const char* kEmptyNoSecond = "0x2519: no second count of 0 after an empty name list";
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
constexpr const char* k210bFor = "0x2107: %lu 0x210b for %lu tracks";
constexpr const char* k210bNotTrack = "0x210b %s is not track %s's";
constexpr const char* kStripsFor = "0x2624: %lu strips for %lu tracks";
constexpr const char* kStripKind = "strip %lu is 0x%04lx, not the strip of its kind";
constexpr const char* kStripId = "strip %lu does not hold the id of track %s";
constexpr const char* kNoPlaceRun = "strip %lu: no run after 0x261b";
constexpr const char* kPlaceRun = "strip %lu: the run after 0x261b is %s (an order not taught)";
constexpr const char* kFlagBlocks = "strip %lu: %lu 0x2015";
constexpr const char* kAuxFlags =
    "strip %lu: the flag runs of the aux's 0x2015 are not the 62-byte and the 8-byte one";
constexpr const char* kFlagsDiffer = "strip %lu: the two flags differ";
constexpr const char* kFlagHolders = "%lu tracks hold the two 0x2015 flags, expected 1";
constexpr const char* kIoSetups = "expected one I/O setup (0x1022), found %lu";
constexpr const char* kIoNoRun = "I/O path %lu has no first run";
constexpr const char* kIoLayout = "I/O path %s does not fit the layout";
constexpr const char* kIoParent = "I/O path %s names a later path as its parent";

// Content ids of the blocks the readers look for; the messages above spell the same numbers in
// hex, so an id changed here must be changed there too.
constexpr std::int32_t kNameList = 0x2519;
constexpr std::int32_t kNameBlock = 0x251a;
constexpr std::int32_t kChannelList = 0x1015;
constexpr std::int32_t kChannelEntry = 0x1014;
constexpr std::int32_t kPlaylistList = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kList2107 = 0x2107;
constexpr std::int32_t kEntry210b = 0x210b;
constexpr std::int32_t kStripList = 0x2624;
constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kIoSetup = 0x1022;
constexpr std::int32_t kIoPath = 0x1021;

// Name list: the header length L at 10 (at most 63 units), the count at 14 + 2L. An entry:
// kind, name (E after it), the 6 format bytes, the 12-byte id, the shown number, 2 bytes.
constexpr std::uint64_t kHeaderLengthAt = 10;
// The length takes the four bytes from 10, so the text starts at 14 with two bytes to a unit. A
// header of 5 units puts the count at 24 and the first entry at 28.
constexpr std::uint64_t kHeaderTextAt = 14;
constexpr std::uint32_t kLongestHeader = 63;
constexpr std::uint64_t kFormatLength = 6;
constexpr std::uint64_t kIdLength = 12;
constexpr std::uint64_t kShownAt = 18;
constexpr std::uint64_t kEntryTrailer = 21;
// An audio track's 0x251a run after its name: the format, 12 bytes, the u32 shown number, 2
// bytes, the format's last four bytes and the id, the channel code; 42 bytes.
constexpr std::uint64_t kSetShownAt = 18;
// These offsets follow from the field sizes: 18 + 4 for the shown number + 2 gives 24, then 4
// format bytes and the 12-byte id give 40, and the 2-byte channel code ends the run at 42.
constexpr std::uint64_t kSetRepeatAt = 24;
constexpr std::uint64_t kSetCodeAt = 40;
constexpr std::uint64_t kSetTail = 42;
// An empty name list: the count, the second count of 0 and at least 2 more bytes.
constexpr std::uint64_t kEmptyListTail = 10;
// 0x2107: a 13-byte run with the count at 9; a 0x210b: 4 bytes, the name, 4 bytes, the id.
constexpr std::size_t kRun2107Length = 13;
constexpr std::uint64_t kCount2107At = 9;
constexpr std::uint64_t k210bNameAt = 4;
constexpr std::uint64_t k210bIdAfterName = 4;
// An aux strip's first flag run.
constexpr std::size_t kAuxFlagRunLength = 62;
constexpr std::size_t kEndRunLength = 8;
// An I/O path's first run: the name at 2; C at E; the parent at E + 4 + 2C; the id at
// E + 11 + 2C; at least E + 2C + 23 bytes; the tail u16 last.
constexpr std::uint64_t kPathNameAt = 2;
constexpr std::uint32_t kMostChannels = 64;
constexpr std::uint64_t kPathParentAt = 4;
constexpr std::uint64_t kPathIdAt = 11;
// The id starts at E + 11 + 2C and takes 12 bytes, so E + 23 + 2C is the shortest run that holds
// it whole.
constexpr std::uint64_t kPathFixed = 23;
constexpr std::uint32_t kNoParent = 0xffff;

// Lets the readers refuse from any branch without a return after it. The terminate call keeps the
// noreturn promise, since the compiler cannot tell that the call before it does not come back.
[[noreturn]] void refuse(const std::string& message) {
  compat::refuse_unless(false, message);
  std::terminate();  // not reached
}

std::string shown(std::string_view name) { return compat::repr_bytes(name); }

std::uint32_t u32_at(const Bytes& run, std::uint64_t at) { return compat::struct_unpack_u32_le(run, at); }
std::uint32_t u16_at(const Bytes& run, std::uint64_t at) { return compat::struct_unpack_u16_le(run, at); }

bool is_u32(const Node& run, std::size_t length, std::uint32_t value) {
  // The length is compared first, so the four bytes are read only from a run of the expected size.
  return run.data.size() == length && compat::read_u32_le(run.data.data()) == value;
}

// The run of consecutive Block parts with the content id from the index; the index is moved
// past them.
std::vector<Node*> consecutive_blocks(const Node& block, std::size_t& index, std::int32_t ctype) {
  // Stops at the first Raw or at a block with another id, which is how read_names tells the first
  // set, the count between the sets and the second set apart.
  std::vector<Node*> out;
  while (index < block.parts.size() && block.parts[index]->is_block() &&
         block.parts[index]->ctype == ctype)
    out.push_back(block.parts[index++]);
  return out;
}

// The bytes of every Raw of the strip and of the blocks below it, in walk order.
Bytes strip_bytes(Node& strip) {
  Bytes out;
  for (const Node* block : ptxtree::walk(strip))
    for (const Node* run : ptxtree::runs_of(*block)) out += run->data;
  return out;
}
}  // namespace

// The order matters. read_names fills the track list that the later readers compare with, and
// read_channels gives the channel total and the alternate playlists that read_playlists needs. The
// view keeps a pointer to the session and to nodes inside it, so the tree must outlive the view,
// and a step that replaces nodes must update the pointers held here.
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

// Fills the track list from the 0x2519 run, then checks both sets of 0x251a blocks against it. For
// a session with tracks, the parts of the block are expected as the run, n blocks, a 4-byte count
// and n blocks again.
void SessionView::read_names() {
  name_list = tree->find_top_level(kNameList);
  Node* run_node = ptxtree::run_at(*name_list, 0, "0x2519");
  const Bytes& run = run_node->data;
  // 18 bytes are the least a list can have: 14 up to the header text and 4 for the count when that
  // text is empty.
  compat::refuse_unless(run.size() > 17, kNoHeader);
  const std::uint32_t header_length = u32_at(run, kHeaderLengthAt);
  // The limit of 63 is tested before the length is doubled, so a huge length cannot wrap the
  // 32-bit product and pass the size test. The 18 takes in the count, which is read next.
  compat::refuse_unless(header_length <= kLongestHeader && run.size() >= 2 * header_length + 18,
                        kHeaderNoFit);
  list_offset = kHeaderTextAt + 2 * header_length;
  const std::uint32_t n = u32_at(run, list_offset);
  tracks.clear();
  first_set.clear();
  second_set.clear();

  // An empty list has no entries to check, but its single run holds both counts, so it is cut up
  // to get the same shape as a list with tracks.
  if (n == 0) {
    if (!ptxtree::children_with_id(*name_list, kNameBlock).empty()) refuse(kEmptyWithSets);
    compat::refuse_unless(run.size() >= list_offset + kEmptyListTail && u32_at(run, list_offset + 4) == 0,
                          kEmptyNoSecond);
    // Three runs, so that the adding steps can insert the first and second sets between them.
    Node* head = tree->new_raw(-1, run.substr(0, list_offset + 4));
    // With a header of 5 units the list starts at 24, so the run has at least 34 bytes: 28 go to
    // the first piece, 4 to the second count and 2 or more to the rest. Joined in order, the three
    // pieces give the old bytes again.
    Node* count = tree->new_raw(-1, run.substr(list_offset + 4, 4));
    Node* rest = tree->new_raw(-1, run.substr(list_offset + 8));
    Parts& parts = name_list->parts;
    // Only the first part is replaced; whatever follows it in the block stays where it was.
    parts.erase(parts.begin());
    parts.insert(parts.begin(), {head, count, rest});
    name_run = head;
    second_count_run = count;
    return;
  }

  std::uint64_t at = list_offset + 4;
  bool aux_seen = false;
  for (std::uint32_t i = 1; i <= n; ++i) {
    // The count n is not trusted for the size of the list: each entry must fit in what is left of
    // the run, so a count that is too high ends in a refusal here or at the trailer test.
    compat::refuse_unless(run.size() >= at + 2, kListRunsOut);
    const std::int32_t kind = static_cast<std::int32_t>(u16_at(run, at));
    ptxtree::PtString name = ptxtree::read_pt_string(run, at + 2);
    const std::uint64_t e = name.end;
    compat::refuse_unless(run.size() >= e + kEntryTrailer, kEntryNoFit);
    const std::string r = shown(name.text);
    // An aux track passes only when the caller asked for it through aux; other kinds are refused
    // in both modes.
    if (kind != kTrackAudio && !(kind == kTrackAux && aux_ok)) refuse(compat::format(kKind, i, r, kind));
    // With the aux tracks last, the audio tracks take the first places of the list, so the k-th
    // audio track is also the k-th track.
    if (aux_seen && kind != kTrackAux) refuse(compat::format(kAudioAfterAux, i, r));
    aux_seen = aux_seen || kind == kTrackAux;
    const std::uint32_t code = u16_at(run, e);
    // The first two format bytes are the channel code, 0 for mono and 1 for stereo, and the other
    // four must be zero. The channel count is the code plus 1.
    if (code > 1 || u32_at(run, e + 2) != 0)
      refuse(compat::format(kNotMonoStereo, i, r, compat::hex(std::string_view(run).substr(e, kFormatLength))));
    const auto shown_number = static_cast<std::uint8_t>(run[e + kShownAt]);
    // The shown number is a single byte compared with the full position, so a strict read accepts
    // no list longer than 255 tracks. A lenient read skips the comparison, which lets a session
    // with another shown order through.
    if (!lenient && shown_number != i) refuse(compat::format(kShown, i, r, shown_number));
    ViewTrack track;
    track.name = std::move(name.text);
    track.format = run.substr(e, kFormatLength);
    track.id = run.substr(e + kFormatLength, kIdLength);
    track.channels = code + 1;
    // Keeps the entry's bytes whole, from its kind to the end of its trailer, beside the decoded
    // fields.
    track.entry = run.substr(at, e + kEntryTrailer - at);
    track.kind = kind;
    tracks.push_back(std::move(track));
    at = e + kEntryTrailer;
  }
  // The entries must end exactly where the run ends; left-over bytes would mean that the count or
  // an entry was read wrongly.
  if (at != run.size()) refuse(compat::format(kBytesAfter, run.size() - at));

  // Part 0 is the run just read, so the first set begins at part 1. Each search leaves the index
  // on the part that stopped it, which after the first set must be the count.
  std::size_t index = 1;
  first_set = consecutive_blocks(*name_list, index, kNameBlock);
  Node* count = ptxtree::run_at(*name_list, index, "0x2519 second count");
  if (!is_u32(*count, 4, n)) refuse(compat::format(kSecondCount, n));
  ++index;
  second_set = consecutive_blocks(*name_list, index, kNameBlock);
  if (first_set.size() != n || second_set.size() != n)
    refuse(compat::format(kSets, first_set.size(), second_set.size(), n));
  // The two pointers are set only after the counts and both sets agree, to the same roles that the
  // empty list gives its first two pieces.
  name_run = run_node;
  second_count_run = count;

  for (std::size_t k = 0; k < n; ++k) {
    const ViewTrack& track = tracks[k];
    for (Node* set_block : {first_set[k], second_set[k]}) {
      const Bytes& entry = ptxtree::run_at(*set_block, 0, "0x251a")->data;
      ptxtree::PtString name = ptxtree::read_pt_string(entry, 2);
      const std::uint64_t e = name.end;
      // For an aux track only the kind and the name are compared; the rest of its 0x251a is not
      // checked.
      if (track.kind == kTrackAux) {
        if (u16_at(entry, 0) != kTrackAux || name.text != track.name)
          refuse(compat::format(kSetAux, shown(track.name)));
        continue;
      }
      // An audio block repeats the identity in pieces: 4 format bytes and the 12-byte id are
      // compared as one text of 16, then the first 2 format bytes as the channel code. The exact
      // size is tested before these, so every fixed offset lies inside the run. A lenient read
      // skips only the shown number.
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

// Matches the 0x1014 entries with the audio tracks in list order and gives each track its first
// channel. Entries beyond the audio tracks are taken as alternate playlists.
void SessionView::read_channels() {
  channel_list = tree->find_top_level(kChannelList);
  channel_run = ptxtree::run_at(*channel_list, 0, "0x1015");
  std::vector<Node*> entries = ptxtree::children_with_id(*channel_list, kChannelEntry);
  // These point into the track list, so no track may be added or removed while they are in use.
  std::vector<ViewTrack*> audio;
  for (ViewTrack& track : tracks)
    if (track.kind == kTrackAudio) audio.push_back(&track);
  if (!is_u32(*channel_run, 4, static_cast<std::uint32_t>(entries.size())) || entries.size() < audio.size())
    refuse(compat::format(kChannelsFor, entries.size(), audio.size()));

  alt_playlists.clear();
  for (std::size_t k = audio.size(); k < entries.size(); ++k) {
    if (entries[k]->parts.size() != 1) refuse(kAltChildren);
    const AudioTrackEntry entry =
        read_audio_track_entry(ptxtree::run_at(*entries[k], 0, "0x1014")->data, "IN");
    // An alternate playlist with a track's name could not be told from the track's own, so it is
    // refused.
    for (const ViewTrack& track : tracks)
      if (track.name == entry.name) refuse(compat::format(kAltTrackName, shown(entry.name)));
    // One record per channel: a stereo entry whose first channel is 6 gives the records 6 and 7,
    // as read_playlists expects one playlist for each channel.
    for (std::uint32_t c = 0; c < entry.channels; ++c)
      alt_playlists.push_back({entry.name, entry.first_channel + c});
  }
  // Drops the alternate entries, so that channel_entries runs in step with the audio tracks.
  entries.resize(audio.size());
  channel_entries = entries;

  std::uint32_t channel = 0;
  for (std::size_t k = 0; k < audio.size(); ++k) {
    ViewTrack& track = *audio[k];
    if (entries[k]->parts.size() != 1) refuse(compat::format(kEntryChildren, shown(track.name)));
    const AudioTrackEntry entry =
        read_audio_track_entry(ptxtree::run_at(*entries[k], 0, "0x1014")->data, "IN");
    // The first channel must equal the channels counted so far, which rules out gaps and overlaps.
    // Mono, stereo and mono tracks must start at 0, 1 and 3, for a total of 4.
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

// Expects one 0x1052 per channel, the tracks' own first and the alternate ones after them, both in
// the order that read_channels found.
void SessionView::read_playlists() {
  playlist_list = tree->find_top_level(kPlaylistList);
  playlist_run = ptxtree::run_at(*playlist_list, 0, "0x1054");
  std::vector<Node*> lists = ptxtree::children_with_id(*playlist_list, kPlaylist);
  if (!is_u32(*playlist_run, 4, static_cast<std::uint32_t>(lists.size())) ||
      lists.size() != std::uint64_t{channel_total} + alt_playlists.size())
    refuse(compat::format(kPlaylistsFor, lists.size(), channel_total, alt_playlists.size()));
  for (std::size_t k = 0; k < alt_playlists.size(); ++k) {
    const AltPlaylist& alt = alt_playlists[k];
    // The alternate playlists must carry on the numbering without a gap: with a channel total of
    // 4, the first must have index 4 and the next 5, and each must hold its entry's name.
    const std::uint64_t number = std::uint64_t{channel_total} + k;
    const bool named = alt.index == number &&
                       ptxtree::read_pt_string(ptxtree::run_at(*lists[number], 0, "0x1052")->data, 0).text ==
                           alt.name;
    if (!named) refuse(compat::format(kAltPlaylist, shown(alt.name), number));
  }
  // From here on the list holds the tracks' own playlists only, so a channel number is directly an
  // index into it.
  lists.resize(channel_total);
  playlists = lists;
  for (const ViewTrack& track : tracks) {
    if (track.kind != kTrackAudio) continue;
    // A stereo track has its name on two playlists in a row, and both are checked.
    for (std::uint32_t c = 0; c < track.channels; ++c) {
      const std::uint64_t place = static_cast<std::uint64_t>(track.first_channel) + c;
      const Bytes name = ptxtree::read_pt_string(ptxtree::run_at(*playlists[place], 0, "0x1052")->data, 0).text;
      // This message counts playlists from 1, while the message about an alternate playlist gives
      // its number from 0.
      if (name != track.name)
        refuse(compat::format(kPlaylistNotTrack, place + 1, shown(name), shown(track.name)));
    }
  }
}

// Expects one 0x210b per track, aux tracks included, in the order of the name list, with the same
// name and id.
void SessionView::read_2107() {
  list_2107 = tree->find_top_level(kList2107);
  run_2107 = ptxtree::run_at(*list_2107, 0, "0x2107");
  entries_210b = ptxtree::children_with_id(*list_2107, kEntry210b);
  const std::uint64_t n = tracks.size();
  // The exact length comes first: the count at 9 takes the last four of the 13 bytes, so a shorter
  // run is refused before the count is read.
  const bool counted = run_2107->data.size() == kRun2107Length &&
                       u32_at(run_2107->data, kCount2107At) == entries_210b.size() &&
                       entries_210b.size() == n;
  if (!counted) refuse(compat::format(k210bFor, entries_210b.size(), n));
  for (std::size_t k = 0; k < n; ++k) {
    const Bytes& run = ptxtree::run_at(*entries_210b[k], 0, "0x210b")->data;
    ptxtree::PtString name = ptxtree::read_pt_string(run, k210bNameAt);
    const bool same = name.text == tracks[k].name &&
                      compat::slice(run, name.end + k210bIdAfterName, name.end + k210bIdAfterName + kIdLength) ==
                          tracks[k].id;
    if (!same) refuse(compat::format(k210bNotTrack, shown(name.text), shown(tracks[k].name)));
  }
}

// Checks one mixer strip per track, in track order, and collects its counters and flag runs. After
// the loop it checks the flags of all the tracks together.
void SessionView::read_strips() {
  strip_list = tree->find_top_level(kStripList);
  strip_run = ptxtree::run_at(*strip_list, 0, "0x2624");
  // Child blocks of any kind are counted here, so a foreign block among the strips makes the count
  // fail.
  strips = ptxtree::child_blocks(*strip_list);
  const std::uint64_t n = tracks.size();
  const bool counted = strip_run->data.size() == 4 && compat::read_u32_le(strip_run->data.data()) == strips.size() &&
                       strips.size() == n;
  if (!counted) refuse(compat::format(kStripsFor, strips.size(), n));
  strip_counters.clear();
  flag_runs.clear();
  for (std::uint64_t i = 1; i <= n; ++i) {
    const ViewTrack& track = tracks[i - 1];
    Node& strip = *strips[i - 1];
    const bool audio = track.kind == kTrackAudio;
    if (strip.ctype != (audio ? kStripAudio : kStripAux)) refuse(compat::format(kStripKind, i, strip.ctype));
    // The id may stand in any run of the strip or of the blocks below it; this shows that the
    // strip belongs to the track without fixing an offset.
    if (strip_bytes(strip).find(track.id) == Bytes::npos) refuse(compat::format(kStripId, i, shown(track.name)));
    strip_counters.push_back(read_strip_counters(strip, i - 1));
    if (audio) {
      // An audio strip must open with the 0x261b block and a Raw right after it, which is read
      // next as the place run. Aux strips skip both tests.
      const bool has_place = strip.parts.size() >= 4 && strip.parts[0]->is_block() &&
                             strip.parts[0]->ctype == kStripHead && !strip.parts[1]->is_block();
      if (!has_place) refuse(compat::format(kNoPlaceRun, i));
      const Bytes& place = strip.parts[1]->data;
      const std::uint64_t m = place.size() > 11 ? u16_at(place, 4) : 0;
      // The place run repeats the strip's index from 0 at bytes 0 and 6, holds m at byte 4, is 4m
      // + 8 bytes long and ends with FF FF. For strip 3 with m = 1 that is 12 bytes with the value
      // 2 in both places. A short run gets m = 0 and fails without a read past its end.
      const bool taught = place.size() > 11 && m != 0 && place.size() == 4 * m + 8 &&
                          u32_at(place, 0) == i - 1 && u32_at(place, 6) == i - 1 &&
                          place.compare(place.size() - 2, 2, "\xff\xff") == 0;
      if (!taught) refuse(compat::format(kPlaceRun, i, compat::hex(place)));
    }
    std::vector<Node*> flags;
    for (Node* block : ptxtree::walk(strip))
      if (block->ctype == kFlags) flags.push_back(block);
    // Exactly one 0x2015 may stand anywhere in the strip; with two, it would be unclear which one
    // holds the track's flag.
    if (flags.size() != 1) refuse(compat::format(kFlagBlocks, i, flags.size()));
    FlagRuns runs;
    if (audio) {
      runs = check_strip_flags(*flags[0], "strip " + compat::str_u64(i));
    } else {
      // An aux strip is checked here rather than by check_strip_flags: its flag is the first byte
      // of part 1, and the last part repeats it as a number at byte 4. Both must be 0 or 1.
      runs.flag_run = ptxtree::run_at(*flags[0], 1, "0x2015 flag run");
      runs.end_run = flags[0]->parts.back();
      const Bytes& first = runs.flag_run->data;
      const bool taught = first.size() == kAuxFlagRunLength && static_cast<std::uint8_t>(first[0]) <= 1 &&
                          !runs.end_run->is_block() && runs.end_run->data.size() == kEndRunLength &&
                          u32_at(runs.end_run->data, 4) <= 1;
      if (!taught) refuse(compat::format(kAuxFlags, i));
    }
    // The flag is stored as one byte in the first run and as a 32-bit number in the last, so a
    // step that changes one must change both. Only a lenient read accepts a difference.
    if (!lenient && static_cast<std::uint32_t>(static_cast<std::uint8_t>(runs.flag_run->data[0])) !=
                        u32_at(runs.end_run->data, 4))
      refuse(compat::format(kFlagsDiffer, i));
    flag_runs.push_back(runs);
  }
  std::uint64_t holders = 0;
  flag_holder = -1;
  // Looks for the one track whose first flag is set. flag_holder is its index from 0 and stays -1
  // when there are no tracks.
  for (std::size_t k = 0; k < flag_runs.size(); ++k) {
    if (flag_runs[k].flag_run->data[0] == 0) continue;
    if (holders == 0) flag_holder = static_cast<std::int32_t>(k);
    ++holders;
  }
  // A session with tracks needs exactly one holder and an empty one none. This also holds for a
  // lenient read, so moving the flag means clearing it on the old track.
  if (holders != (n > 0 ? 1u : 0u)) refuse(compat::format(kFlagHolders, holders));
}

// Lists the mono and stereo paths of the one I/O setup among the tree's top-level parts. Paths
// that are not listed are still checked, and their ids still count as used.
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
  // Passing this test also means that setup is not null below.
  if (setups != 1) refuse(compat::format(kIoSetups, setups));
  std::set<Bytes> ids;
  const std::vector<Node*> paths = ptxtree::children_with_id(*setup, kIoPath);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Node& path = *paths[i];
    if (path.parts.empty() || path.parts[0]->is_block()) refuse(compat::format(kIoNoRun, i));
    const Bytes& run = path.parts[0]->data;
    ptxtree::PtString name = ptxtree::read_pt_string(run, kPathNameAt);
    const std::uint64_t e = name.end;
    const std::uint32_t channels = u32_at(run, e);
    // The limit of 64 channels and the length test together ensure that the parent, the id and the
    // closing number lie inside the run. A stereo path needs at least E + 27 bytes.
    if (channels == 0 || channels > kMostChannels || run.size() < e + 2 * std::uint64_t{channels} + kPathFixed)
      refuse(compat::format(kIoLayout, shown(name.text)));
    const Bytes id = run.substr(e + kPathIdAt + 2 * std::uint64_t{channels}, kIdLength);
    // A repeated id ends the setup as the view reads it: the paths after it are not listed.
    if (!ids.insert(id).second) break;
    const std::uint32_t parent = u16_at(run, e + kPathParentAt + 2 * std::uint64_t{channels});
    // A parent must be a path before this one, so the links cannot form a loop and a pass in file
    // order meets each parent first.
    if (parent != kNoParent && parent >= i) refuse(compat::format(kIoParent, shown(name.text)));
    // Only paths with a first byte of 0 and one or two channels are listed.
    if (run[0] != 0 || channels > 2) continue;
    // The index kept is the path's place among all the paths of the setup, not its place in the
    // mono or stereo list, so it can be compared with the parent numbers.
    IoPath listed{std::move(name.text), id, static_cast<std::int32_t>(i),
                  static_cast<std::int32_t>(u16_at(run, run.size() - 2))};
    (channels == 1 ? mono_paths : stereo_paths).push_back(std::move(listed));
  }
}

}  // namespace korrin
