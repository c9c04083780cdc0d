// Module settick: the step, the verb `autolib::ticks` and the playlist timebase reader.
#include "tempo/ptx_settick.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "record/ptx_steplist.h"
#include "record/ptx_tooljson.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kNotOnlyClips = "0x262a holds something other than 0x2629 after its count";
constexpr const char* kNotOneAudio = " is not one audio track of IN";
constexpr const char* kPlaylistsFor = " playlists for ";
constexpr const char* kChannels = " channels (alternate playlists in ticks were not read)";
constexpr const char* kNotSamples = ": a playlist does not end 01 00 (in ticks already?)";
constexpr const char* kRowForm = ": a row of a form not read (";
constexpr const char* kPlaceOf = ": a place of ";
constexpr const char* kNotFit = " ticks does not fit";
constexpr const char* kStretchedOn = ": its stretched clip ";
constexpr const char* kPlayedElsewhere = " is played on another track too (";
constexpr const char* kClip = ": clip ";
constexpr const char* kMapNotRead = "'s map is not one read";
constexpr const char* kClipOf = ", clip ";
constexpr const char* kLaneNotRun = ": an automation lane is not one run";
constexpr const char* kLaneForm = ": an automation lane of a form not read (";
constexpr const char* kLanePoints = ": an automation lane's points are not of one size";
constexpr const char* kBreakpointAt = ": a breakpoint at ";
constexpr const char* kStripFlags = " 0x2015 in its strip";
constexpr const char* kStripRun =
    ": the run after its strip's 0x2015 > 0x2104 does not begin 01 .. .. 01";
constexpr const char* kOutNotParse = "OUT does not parse";
constexpr const char* kOutNotTicks = "OUT, read afresh, does not hold ";
constexpr const char* kOutStillSamples = "OUT, read afresh, does not keep ";
constexpr const char* kInTicks = " in ticks";
constexpr const char* kInSamples = " in samples";
// These four texts are handed to compat::crash where a lookup or a conversion cannot go on, unlike
// the texts above, which go into ex::Refuse with the track's label in front.
constexpr const char* kIndexError = "IndexError: list index out of range";
constexpr const char* kRawNoBlocks = "AttributeError: 'Raw' object has no attribute 'blocks'";
constexpr const char* kNegative = "OverflowError: can't convert negative int to unsigned";
constexpr const char* kTooBig = "OverflowError: int too big to convert";
// At 120 BPM there are 960000 * 2 = 1920000 ticks a second, and 4294967295 / 1920000 is about 2237
// seconds, hence the 37 minutes. This text becomes the reason a track is kept in samples, not an
// error.
constexpr const char* kLaneTooFar =
    "an automation breakpoint at %s ticks lies past the last tick a lane in ticks holds "
    "(4294967295, about 37 minutes at 120 BPM)";

constexpr const char* kTimebaseNotWritten = "Timebase NOT WRITTEN (track ";
constexpr const char* kMapNotReadNote = "): the tempo map was not read (";
constexpr const char* kSampleBased = "): written SAMPLE-based";
constexpr const char* kKeptTail = ": written SAMPLE-based, its clips, lanes and strip as they were";
constexpr const char* kClipsTickNote = "): its timebase is beats in the project: written as a TICK-based track";
constexpr const char* kNoteTrack = "NOTE (track ";

// ---------------------------------------------------------------------------------------------
// Session forms.

constexpr std::int32_t kClipList = 0x262a;
constexpr std::int32_t kClipBlock = 0x2629;
constexpr std::int32_t kMapBlock = 0x2636;
constexpr std::int32_t kPlaylistList = 0x1054;
constexpr std::int32_t kPlaylist = 0x1052;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kLane = 0x260a;
constexpr std::int32_t kStripOuter = 0x200b;
constexpr std::int32_t kStripMiddle = 0x200a;
constexpr std::int32_t kStripFlag = 0x2015;
constexpr std::int32_t kStripFlagMark = 0x2104;

constexpr std::uint64_t kBase = 1000000000000;   // ticks 0 as stored
// Set on top of a row's stored tick place. It lands in the last byte of the 8-byte place, which is
// how a row already in ticks is told from one in samples.
constexpr std::uint64_t kBit62 = 1ull << 62;
// 549755813887 ticks, about 79 hours at 120 BPM. With the base added the value stays far below bit
// 62, so setting that bit cannot disturb the place.
constexpr std::int64_t kMostRowTick = (1ll << 39) - 1;
constexpr std::int64_t kMostLaneTick = 0xffffffffll;
// 1099511627775, which leaves 99511627775 ticks once the base is taken off, about 14 hours at 120
// BPM.
constexpr std::uint64_t kMostStored = (1ull << 40) - 1;  // a map's 5-byte place
// The place takes bytes 7 to 14 of these 35, so the tests of bytes 13 and 14 elsewhere look at its
// two highest bytes.
constexpr std::size_t kRowLength = 35;
constexpr std::size_t kPlaceAt = 7;
constexpr std::size_t kClipIndexAt = 2;
constexpr std::size_t kLaneHead = 30;
constexpr std::size_t kLaneUnitAt = 8;
constexpr std::size_t kLaneLengthAt = 4;
constexpr std::size_t kLaneCountAt = 16;
constexpr std::size_t kLaneBaseAt = 18;
// The points begin at 28 although the run must be at least 30 bytes long: two bytes follow the
// last point, and they are carried over as they were.
constexpr std::size_t kLanePointsAt = 28;
constexpr std::size_t kMapTimebaseAt = 25;
constexpr std::size_t kMapFirstPlaceAt = 42;
constexpr std::size_t kMapNodeLength = 12;

// The two-byte constants are built with a length because they contain zero bytes, which would
// otherwise end the string.
const Bytes kSampleEnd("\x01\x00", 2);
const Bytes kTickEnd("\x02\x00", 2);
const Bytes kLaneMagic("\x01\x46\x01\x00", 4);
const Bytes kSampleUnit("\x00\x00", 2);
const Bytes kTickUnit("\x01\x00", 2);
const Bytes kSampleBase(8, '\0');

std::string dec(std::uint64_t n) { return compat::str_u64(n); }

// The name opens the playlist's first run, as in every session measured.
Bytes playlist_name(const Node& playlist) {
  return ptxtree::read_pt_string(ptxtree::run_at(playlist, 0, "0x1052")->data, 0).text;
}

// The last part of a playlist decides its timebase. Any other two endings show as hex, and a
// playlist that is empty or ends in a block gives an empty text; neither equals "samples" or
// "ticks", so the proof in autolib::ticks fails on them.
std::string timebase_text(const Node& playlist) {
  if (playlist.parts.empty()) return "";
  const Node& last = *playlist.parts.back();
  if (last.is_block()) return "";
  if (last.data == kSampleEnd) return "samples";
  if (last.data == kTickEnd) return "ticks";
  return compat::hex(last.data);
}

// The row's last part, a run (ex::Crash for a row without parts or ending in a block).
const Bytes& row_tail(const Node& row) {
  if (row.parts.empty()) compat::crash(kIndexError);
  return ptxtree::raw_data(*row.parts.back());
}

// A row places a clip when its last run begins with a zero byte. Rows that do not are still moved
// to ticks, but their clip index is never looked up.
bool places_clip(const Node& row) {
  const Bytes& tail = row_tail(row);
  return !tail.empty() && tail[0] == '\0';
}

// Eight bytes replace eight, so the run keeps its length. The callers have checked the length
// first; on a shorter run, replace would make it grow.
void put_u64(Bytes& run, std::size_t at, std::uint64_t v) {
  const Bytes b = compat::pack_u64_le(v);
  run.replace(at, 8, b);
}

void put_u32(Bytes& run, std::size_t at, std::uint32_t v) { run.replace(at, 4, compat::pack_u32_le(v)); }

std::string signed_text(std::int64_t v) { return compat::str_i64(v); }

// Where every clip is placed, over all playlists: the names of the playlists that place it and
// the sample places of its rows in the sample form.
struct Placements {
  // Keyed by the clip index held in the row. A set is used because the playlists of a multichannel
  // track share one name, which then counts once.
  std::map<std::uint32_t, std::set<Bytes>> names;
  std::map<std::uint32_t, std::vector<std::uint64_t>> places;
};

Placements placements_of(const std::vector<Node*>& playlists) {
  Placements out;
  for (const Node* playlist : playlists) {
    const Bytes name = playlist_name(*playlist);
    for (const Node* row : playlist->parts) {
      if (!row->is_block() || row->ctype != kRow || !places_clip(*row)) continue;
      const auto& run = ptxtree::first_104f_run(*row)->data;
      const std::uint32_t clip = compat::struct_unpack_u32_le(run, kClipIndexAt);
      out.names[clip].insert(name);
      // Bytes 13 and 14 are the top of the 64-bit place. A row in ticks has bit 62 set, which
      // makes byte 14 nonzero, so its tick value never ends up in this list of sample places.
      if (run.size() == kRowLength && run[13] == '\0' && run[14] == '\0')
        out.places[clip].push_back(compat::struct_unpack_u64_le(run, kPlaceAt));
    }
  }
  return out;
}

// The edits of one track, applied only once the whole track has been read and every edit
// decided, so that a track left in samples keeps every byte.
struct TrackEdits {
  // The nodes belong to the tree and are only pointed to. The bytes are complete replacements, not
  // patches.
  std::vector<std::pair<Node*, Bytes>> runs;
  std::uint64_t playlists = 0;
  std::uint64_t rows = 0;
  std::uint64_t stretched = 0;
  std::uint64_t lanes = 0;
  std::string kept;  // why the track stays in samples; empty when it is turned

  void set(Node* run, Bytes bytes) { runs.emplace_back(run, std::move(bytes)); }
  // The bytes are moved out of the list, so the edits can be applied only once.
  void apply() {
    for (auto& [node, bytes] : runs) node->data = std::move(bytes);
  }
};

void lanes_below(Node& block, std::vector<Node*>& out) {
  for (Node* part : block.parts) {
    if (!part->is_block()) continue;
    if (part->ctype == kLane) {
      out.push_back(part);
      // The search does not go inside a lane; blocks of other kinds are searched to any depth, in
      // file order.
      continue;
    }
    lanes_below(*part, out);
  }
}

// Rounds toward minus infinity where C++ division rounds toward zero: -3 by 2 gives -2, not -1. A
// declared lane length below 20 therefore gives a negative point size, which the caller refuses.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// One automation lane moved to ticks; false (with the reason set) when a breakpoint lies past
// what a lane in ticks holds. A lane already in ticks (a send lane written so) is left, never
// converted twice.
bool lane_in_ticks(Node& lane, const std::string& label, const tick::Ticks& ticks,
                   TrackEdits& edits) {
  if (lane.parts.size() != 1 || lane.parts[0]->is_block()) throw ex::Refuse{label + kLaneNotRun};
  Node* raw = lane.parts[0];
  const auto& run = raw->data;
  // The lanes of a send slot that holds no send are bytes 00 throughout, with no unit, base or
  // point to move: left as they are.
  if (run.find_first_not_of('\0') == Bytes::npos) return true;
  const bool head = run.size() >= kLaneHead && run.compare(0, 4, kLaneMagic) == 0;
  // The unit and the base must both say ticks before a lane counts as moved already. It is added
  // to the total in the summary, but no edit is made.
  if (head && run.compare(kLaneUnitAt, 2, kTickUnit) == 0 &&
      compat::struct_unpack_u64_le(run, kLaneBaseAt) == kBase) {
    ++edits.lanes;
    return true;
  }
  if (!head || run.compare(kLaneUnitAt, 2, kSampleUnit) != 0 ||
      run.compare(kLaneBaseAt, 8, kSampleBase) != 0)
    throw ex::Refuse{label + kLaneForm + compat::hex(run.substr(0, 28)) + ")"};
  const std::uint64_t n = compat::struct_unpack_u16_le(run, kLaneCountAt);
  std::int64_t size = 0;
  if (n > 0) {
    const std::int64_t declared = compat::struct_unpack_u32_le(run, kLaneLengthAt);
    // The declared length is 20 plus the points. With three points of 7 bytes it is 41, so the
    // size is 21 / 3 = 7 and the run must be 3 * 7 + 30 = 51 bytes. A size above 3 is needed
    // because each point starts with a 4-byte place.
    size = floor_div(declared - 20, static_cast<std::int64_t>(n));
    if (!(size > 3 && static_cast<std::uint64_t>(size) * n + kLaneHead == run.size()))
      throw ex::Refuse{label + kLanePoints};
  }
  Bytes out = run;
  out.replace(kLaneUnitAt, 2, kTickUnit);
  put_u64(out, kLaneBaseAt, kBase);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::size_t at = kLanePointsAt + i * static_cast<std::uint64_t>(size);
    // The place is read from the old run, while the new one goes into the copy; the other bytes of
    // the point stay as they were.
    const std::int64_t t = ticks.ticks_at(compat::struct_unpack_u32_le(run, at));
    // A place too far does not end the verb, as a refusal would. The reason is stored and the
    // caller drops every edit gathered for the track, including its rows and clip maps.
    if (t < 0 || t > kMostLaneTick) {
      edits.kept = compat::format(kLaneTooFar, signed_text(t));
      return false;
    }
    put_u32(out, at, static_cast<std::uint32_t>(t));
  }
  edits.set(raw, std::move(out));
  ++edits.lanes;
  return true;
}

void strip_in_ticks(Node& strip, const std::string& label, TrackEdits& edits) {
  std::vector<Node*> flags;
  for (Node* outer : ptxtree::children_with_id(strip, kStripOuter))
    for (Node* middle : ptxtree::children_with_id(*outer, kStripMiddle))
      for (Node* flag : ptxtree::children_with_id(*middle, kStripFlag)) flags.push_back(flag);
  // The path 0x200b > 0x200a > 0x2015 must lead to exactly one block. With none or several it is
  // unclear which one to change, so the track is refused.
  if (flags.size() != 1) throw ex::Refuse{label + ": " + dec(flags.size()) + kStripFlags};
  const Node& flag = *flags[0];
  std::size_t marks = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < flag.parts.size(); ++i)
    if (flag.parts[i]->is_block() && flag.parts[i]->ctype == kStripFlagMark) {
      ++marks;
      at = i;
    }
  // The run wanted is the part directly after the only 0x2104. The position is used only when
  // there is exactly one such mark and a part follows it.
  Node* run = marks == 1 && at + 1 < flag.parts.size() ? flag.parts[at + 1] : nullptr;
  if (run == nullptr || run->is_block() || run->data.size() < 4 || run->data[0] != '\x01' ||
      run->data[3] != '\x01')
    throw ex::Refuse{label + kStripRun};
  Bytes out = run->data;
  // Only the first byte changes, from 01 to 02; the rest of the run is kept.
  out[0] = '\x02';
  edits.set(run, std::move(out));
}

// A stretch map under one tempo: every place scaled to ticks, stored plus 10^12.
Bytes single_tempo_map(const Bytes& run, const StretchMap& map, double ticks_per_sample) {
  // With a single tempo, ticks are proportional to samples, so the clip's place in the session
  // does not matter. At 120 BPM and 48000 Hz there are 40 ticks a sample: a place of 100 becomes
  // 4000 and is stored as 1000000004000. Only 5 bytes of each 12-byte node are rewritten.
  Bytes out = run;
  out[kMapTimebaseAt] = '\x01';
  for (std::size_t i = 0; i < map.nodes.size(); ++i) {
    const std::int64_t r =
        compat::round_to_int(static_cast<double>(map.nodes[i].place) * ticks_per_sample);
    if (r < 0) compat::crash(kNegative);
    // The stored value, place plus the base, must fit the 5 bytes.
    if (static_cast<std::uint64_t>(r) > kMostStored - kBase) compat::crash(kTooBig);
    out.replace(kMapFirstPlaceAt + kMapNodeLength * i, 5,
                compat::int_to_bytes_le(static_cast<std::uint64_t>(r) + kBase, 5));
  }
  return out;
}

// Pointers into one loaded tree, gathered once and shared by all tracks. A track's strip sits at
// the same index as its entry, and a clip's position in the list is the index that rows refer to.
// The tree must outlive this.
struct Session {
  Tree& tree;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  std::vector<Node*> clips;
  std::vector<Node*> playlists;
  Placements placed;
};

// Steps of one track; refusals end the verb, a lane past its range keeps the track.
TrackEdits track_edits(Session& s, const autolib::TickTrack& track) {
  // Reads and decides everything for one track without touching the tree. Playlists and rows come
  // first, because they show which stretched clips need new maps; then the maps, the lanes and the
  // strip. A throw or an early return therefore leaves the tree as it was.
  TrackEdits edits;
  const std::string label = "track " + compat::repr_str(compat::utf8_clean(track.name));
  std::size_t index = s.entries.size();
  std::size_t found = 0;
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (s.entries[i].name == track.name) {
      ++found;
      index = i;
    }
  // A name found twice is refused as well as one not found. The count is tested first, since the
  // index points past the end when nothing matched.
  if (found != 1 || s.entries[index].kind != kTrackAudio) throw ex::Refuse{label + kNotOneAudio};
  const auto channels = static_cast<std::uint64_t>(s.entries[index].channels);

  std::vector<Node*> own;
  for (Node* playlist : s.playlists)
    if (playlist_name(*playlist) == track.name) own.push_back(playlist);
  // One playlist is expected for each channel, so a stereo track needs exactly two of its name.
  if (own.size() != channels)
    throw ex::Refuse{label + ": " + dec(own.size()) + kPlaylistsFor + dec(channels) + kChannels};

  const tick::Ticks& ticks = *track.ticks;
  std::set<std::uint32_t> stretched;
  for (Node* playlist : own) {
    Node* end = playlist->parts.empty() ? nullptr : playlist->parts.back();
    // Requiring 01 00 stops a second conversion. A name listed twice in one call is refused here
    // on its second turn, because the first turn has already written 02 00.
    if (end == nullptr || end->is_block() || end->data != kSampleEnd)
      throw ex::Refuse{label + kNotSamples};
    edits.set(end, kTickEnd);
    for (Node* row : playlist->parts) {
      if (!row->is_block() || row->ctype != kRow) continue;
      Node* row_run = ptxtree::first_104f_run(*row);
      const auto& run = row_run->data;
      // A place with either of its two highest bytes set is not a sample place this code reads, so
      // a row already in ticks stops here.
      if (run.size() != kRowLength || run[13] != '\0' || run[14] != '\0')
        throw ex::Refuse{label + kRowForm + compat::hex(run.substr(0, 16)) + ")"};
      const std::int64_t t = ticks.ticks_at(
          static_cast<std::int64_t>(compat::struct_unpack_u64_le(run, kPlaceAt)));
      if (t < 0 || t > kMostRowTick)
        throw ex::Refuse{label + kPlaceOf + signed_text(t) + kNotFit};
      Bytes out = run;
      // At 120 BPM a row one second in has t = 1920000, which is stored as 1000001920000 with bit
      // 62 set.
      put_u64(out, kPlaceAt, (static_cast<std::uint64_t>(t) + kBase) | kBit62);
      edits.set(row_run, std::move(out));
      if (places_clip(*row)) {
        const std::uint32_t clip = compat::struct_unpack_u32_le(run, kClipIndexAt);
        if (clip >= s.clips.size()) compat::crash(kIndexError);
        Node* head = ptxtree::part_at(*s.clips[clip], 0);
        if (!head->is_block()) compat::crash(kRawNoBlocks);
        // A clip counts as stretched when its first part holds a 0x2636 block. The set keeps a
        // clip that is used by several rows or channels from having its map converted twice.
        if (!ptxtree::children_with_id(*head, kMapBlock).empty()) stretched.insert(clip);
      }
      ++edits.rows;
    }
    ++edits.playlists;
  }

  for (std::uint32_t clip : stretched) {
    std::vector<std::string> others;
    // The map belongs to the clip, not to the row, so turning it to ticks would also change it for
    // any other track that plays the clip. Playlists with this track's own name are its channels
    // and do not count.
    for (const Bytes& name : s.placed.names[clip])
      if (name != track.name) others.push_back(compat::utf8_clean(name));
    std::sort(others.begin(), others.end());
    if (!others.empty()) {
      std::string list;
      for (const std::string& name : others) list += (list.empty() ? "" : ", ") + name;
      throw ex::Refuse{label + kStretchedOn + dec(clip) + kPlayedElsewhere + list + ")"};
    }
    Node* map_block = ptxtree::children_with_id(*ptxtree::part_at(*s.clips[clip], 0), kMapBlock)[0];
    StretchMap map;
    if (!read_stretch_map(*map_block, map))
      throw ex::Refuse{label + kClip + dec(clip) + kMapNotRead};
    Node* raw = map_block->parts[0];
    // With more than one tempo, the ticks in a stretch depend on where the clip lies, so the
    // sample places of its rows are passed along with the map.
    if (track.single_tempo)
      edits.set(raw, single_tempo_map(raw->data, map, track.ticks_per_sample));
    else
      edits.set(raw, settick::stretch_in_ticks(raw->data, map.origin, map.nodes,
                                               s.placed.places[clip], ticks,
                                               label + kClipOf + dec(clip)));
    ++edits.stretched;
  }

  Node* strip = index < s.strips.size() ? s.strips[index] : nullptr;
  if (strip == nullptr) compat::crash(kIndexError);
  std::vector<Node*> lanes;
  lanes_below(*strip, lanes);
  // On a lane out of range the edits are returned with their reason set and the strip is not
  // looked at; the caller must test that reason before applying.
  for (Node* lane : lanes)
    if (!lane_in_ticks(*lane, label, ticks, edits)) return edits;

  strip_in_ticks(*strip, label, edits);
  return edits;
}

std::string summary(const std::string& label, const TrackEdits& e) {
  return label + ": TICK-BASED: " + dec(e.playlists) + " playlist(s) end 02 00, " + dec(e.rows) +
         " row(s) at their place in " + "ticks, " + dec(e.stretched) +
         " stretched clip(s) with maps in ticks, " + dec(e.lanes) +
         " automation lane(s) in ticks, its strip's 0x2015 says 02";
}

}  // namespace

std::vector<PlaylistTimebase> track_timebases_of(const Tree& tree) {
  std::vector<PlaylistTimebase> out;
  Node* list = tree.find_top_level(kPlaylistList);
  for (Node* playlist : ptxtree::children_with_id(*list, kPlaylist))
    out.push_back({playlist_name(*playlist), timebase_text(*playlist)});
  return out;
}

std::vector<PlaylistTimebase> track_timebases(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise_alt(session, tree, plain);
  ptxtree::hand_off_at_exit hand_off(session, plain, tree);
  return track_timebases_of(tree);
}

namespace autolib {

// Loads the session into its own tree, turns the tracks one after another, then rebuilds the
// index, saves, and reads the result back as proof. A refusal on any track throws and ends the
// whole call, so tracks turned before it are lost with the tree and the input bytes stay
// unchanged.
Bytes ticks(const Bytes& in, const std::vector<TickTrack>& tracks, std::vector<std::string>& lines,
            std::vector<KeptTrack>& kept) {
  sysutil::TimedStage stage("autolib:ticks");
  Tree tree;
  Bytes plain;
  ptxtree::load_proven_why(tree, in, plain);
  Session s{tree, {}, {}, {}, {}, {}};
  sessread::track_table(tree, s.entries, s.strips);

  Node* clip_list = tree.find_top_level(kClipList);
  // Starts at 1 because the first part holds the count. The part at 1 becomes clip 0, which is the
  // numbering the rows use.
  for (std::size_t i = 1; i < clip_list->parts.size(); ++i) {
    Node* clip = clip_list->parts[i];
    if (!clip->is_block() || clip->ctype != kClipBlock) throw ex::Refuse{kNotOnlyClips};
    s.clips.push_back(clip);
  }
  s.playlists = ptxtree::children_with_id(*tree.find_top_level(kPlaylistList), kPlaylist);
  // Taken before the first track is turned. Later tracks then still see the sample places of rows
  // that an earlier one has moved.
  s.placed = placements_of(s.playlists);

  std::set<std::string> turned;
  for (const TickTrack& track : tracks) {
    TrackEdits edits = track_edits(s, track);
    // A kept track is reported to the caller and its edits are dropped, while the remaining tracks
    // go on.
    if (!edits.kept.empty()) {
      kept.push_back({track.name, edits.kept});
      continue;
    }
    edits.apply();
    turned.insert(track.name);
    lines.push_back(summary("track " + compat::repr_str(compat::utf8_clean(track.name)), edits));
  }

  IndexModel model;
  std::string reason;
  // The index is modelled only after all edits are in the tree, and must be installed before
  // saving, so that it describes the bytes written.
  if (!index_model(tree, model, reason)) compat::crash("index_model: " + reason);
  if (!index_install(tree, model, reason)) compat::crash("struct.error: " + reason);
  const Bytes out = ptxtree::save_or_raise_logged(tree);

  Tree back;
  Bytes back_plain;
  ptxtree::load_or_raise_alt(out, back, back_plain);
  std::uint64_t end = 0;
  if (!back.coverage(end, reason)) compat::crash("ptxtree.PtxError: " + reason);
  if (!back.has_index) throw ex::Refuse{kOutNotParse};
  const std::vector<PlaylistTimebase> bases = track_timebases_of(back);
  // Kept tracks are checked too: they must still read as samples. Where several playlists share
  // the name, the last one decides, and a name that is not found at all is refused.
  for (const TickTrack& track : tracks) {
    const bool ticks_wanted = turned.count(track.name) != 0;
    const PlaylistTimebase* last = nullptr;
    for (const PlaylistTimebase& b : bases)
      if (b.name == track.name) last = &b;
    if (last == nullptr || last->timebase != (ticks_wanted ? "ticks" : "samples"))
      throw ex::Refuse{(ticks_wanted ? kOutNotTicks : kOutStillSamples) +
                       compat::repr_bytes(track.name) + (ticks_wanted ? kInTicks : kInSamples)};
  }
  ptxtree::hand_off(out, back_plain, back);
  return out;
}

}  // namespace autolib

namespace settick {

// The JSON is put together by hand, and tps goes in as given, so the caller passes either a
// number's text or null. At 48000 Hz and a steady 120 BPM it starts {"rate": 48000, "tps": 40.0,
// "tmap": [[0.0, 0.0, 120.0]].
std::string tick_request(std::uint32_t rate, std::string_view tps, const tick::Tempo& tempo,
                         const std::vector<std::string>& names) {
  std::string text = "{\"rate\": " + compat::str_u64(rate) + ", \"tps\": " + std::string(tps) +
                     ", \"tmap\": [";
  bool first = true;
  for (const tick::TempoSegment& s : tempo.segments()) {
    text += first ? "[" : ", [";
    first = false;
    text += compat::repr_float(s.seconds) + ", " + compat::repr_float(s.quarters) + ", " +
            compat::repr_float(s.bpm) + "]";
  }
  text += "], \"tracks\": [";
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : ", ") + tooljson::escape_text(names[i]);
  return text + "]}";
}

namespace {

// The clips element's note that a track was written tick-based, for a track left in samples;
// `any` drops the note of every track (no track was turned).
void drop_clips_note(std::vector<std::string>& notes, const std::string& name, bool any) {
  const std::string own = kNoteTrack + compat::repr_os_str(name) + kClipsTickNote;
  notes.erase(std::remove_if(notes.begin(), notes.end(),
                             [&](const std::string& note) {
                               if (note.compare(0, own.size(), own) == 0) return true;
                               // 12 is the length of kNoteTrack, trailing space included; the two
                               // must change together.
                               return any && note.compare(0, 12, kNoteTrack) == 0 &&
                                      note.find(kClipsTickNote) != std::string::npos;
                             }),
              notes.end());
}

void keep_all_in_samples(const std::vector<std::string>& names, const std::string& why,
                         std::vector<std::string>& notes) {
  // With the last argument true, the first pass already removes the tick-based note of every
  // track, so no note is left claiming a track was turned.
  for (const std::string& name : names) drop_clips_note(notes, name, true);
  for (const std::string& name : names)
    notes.push_back(kTimebaseNotWritten + compat::repr_os_str(name) + kMapNotReadNote + why +
                    kSampleBased);
}

}  // namespace

// The session is replaced only at the very end, once the new bytes have been proved. False is
// returned only for a refusal or a crash in the verb; with no tracks, no usable map or all tracks
// kept, the result is true and the session keeps its bytes.
bool write_tick_tracks(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                       std::string& error, mm2ptx::ClipResult& result) {
  const std::vector<std::string>& names = result.tick_tracks;
  if (names.empty()) return true;
  std::uint32_t rate = 0;
  std::string why;
  TempoPlan plan;
  bool read = sessread::session_rate_cached(session, rate, why);
  if (read && rate == 0) {
    why = "the session's rate is 0";
    read = false;
  }
  // The plan is asked for only when a usable rate was read, so an earlier reason is not
  // overwritten.
  read = read && mmtempo::plan_cached(model, plan, why);
  // A plan with an error wrote no tempo map: its segments are not the session's map either.
  if (read && !plan.error.empty()) why = plan.error;
  if (!read || !plan.error.empty() || !plan.has_segments || plan.segment_seconds.empty()) {
    keep_all_in_samples(names, why, notes);
    return true;
  }

  const tick::Tempo tempo(plan, rate);
  const double r = static_cast<double>(rate);
  // The default is 120 BPM: 960000 * 120 / 60 = 1920000 ticks a second, or 40 a sample at 48000
  // Hz. A written tempo of 90 gives 960000 * 90 / 60 / 48000 = 30.
  double tps = 1920000.0 / r;
  if (plan.writes_tempo && !plan.tempo_events_f64.empty())
    tps = 960000.0 * plan.tempo_events_f64[0].second / 60 / r;
  // Single also covers a map that is not written, since the session then stays at its default
  // tempo. With several tempos no one ratio holds, so the request says null and the verb does not
  // use the tps it is handed.
  const bool single = !(plan.writes_tempo && plan.tempo_events_f64.size() > 1);
  const std::string request =
      tick_request(rate, single ? compat::repr_float(tps) : "null", tempo, names);
  std::vector<autolib::TickTrack> tracks;
  tracks.reserve(names.size());
  // Each track points to the local tempo object, which must stay alive until the verb returns.
  for (const std::string& name : names) tracks.push_back({name, &tempo, single, tps});

  std::vector<std::string> lines;
  std::vector<autolib::KeptTrack> kept;
  Bytes out;
  // Both kinds of failure become an error text, and the caller's session still has its old bytes
  // because the result goes to a separate buffer.
  try {
    out = autolib::ticks(session, tracks, lines, kept);
  } catch (const ex::Refuse& e) {
    error = "settick: " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = "settick: " + e.message;
    return false;
  }
  for (const autolib::KeptTrack& k : kept) {
    // The clips element had already noted this track as tick-based. That note is removed before
    // the reason for staying in samples is added, so the two cannot contradict each other.
    drop_clips_note(notes, k.name, false);
    notes.push_back(kTimebaseNotWritten + compat::repr_os_str(k.name) + "): " + k.reason +
                    kKeptTail);
  }
  const std::size_t turned = names.size() - kept.size();
  // When every track was kept, the rewritten bytes are thrown away and no step is recorded, though
  // the notes about the kept tracks remain.
  if (turned == 0) return true;
  session = std::move(out);
  record_autolib_step(result, "ticks", request);
  notes.push_back("Ticks: " + dec(turned) + " track(s) made TICK-based");
  return true;
}

}  // namespace settick
}  // namespace korrin
