// Module sessread: the small session readers every editing step shares.
//
// A session names its tracks once, in the top-level track name list 0x2519, and repeats each
// track's identity in its strip (one per track in the top-level 0x2624), in the 0x2107 list
// and elsewhere. The track table reads the name list and the strips leniently, for the steps
// that only need to find a track; the rate, I/O path, group and track reference readers read
// the small lists that several steps and both strict track readers (SessionView, TrackList)
// check. Readers refuse (ex::Refuse) at the first block they were not taught, with a message
// that names it; byte reads past a run's end are ex::Crash with the runtime's struct texts.
// The records hold references to nodes of a Tree they do not own and must not outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

// ---------------------------------------------------------------------------------------------
// Track kinds, as the name list holds them (a 16-bit number), and their strips' content ids.

inline constexpr std::int32_t kTrackAudio = 0;
inline constexpr std::int32_t kTrackMidi = 1;
inline constexpr std::int32_t kTrackAux = 2;
inline constexpr std::int32_t kTrackMaster = 5;
inline constexpr std::int32_t kTrackInstrument = 7;
inline constexpr std::int32_t kTrackVideo = 8;
inline constexpr std::int32_t kTrackVca = 9;

inline constexpr std::int32_t kStripAudio = 0x261c;
inline constexpr std::int32_t kStripMidi = 0x2620;
inline constexpr std::int32_t kStripAux = 0x261e;
inline constexpr std::int32_t kStripMaster = 0x261d;
inline constexpr std::int32_t kStripInstrument = 0x2621;
inline constexpr std::int32_t kStripVideo = 0x2623;
inline constexpr std::int32_t kStripVca = 0x261f;

// "audio", "MIDI", "aux", "master", "instrument", "video" or "VCA"; any other kind raises
// ex::Crash "KeyError: " and the kind in decimal.
std::string track_kind_name(std::uint32_t kind);
// The strip content id of the kind; the same KeyError for a kind without a name.
std::int32_t strip_content_id(std::uint32_t kind);

// ---------------------------------------------------------------------------------------------
// The track name list and the track table.

// One entry of the name list as the track table reads it.
struct NameListEntry {
  std::int32_t kind = 0;      // the u16 of the file
  Bytes name;                 // raw bytes, never validated
  std::int32_t channels = 0;  // the channel code plus one
};

// A track found by name: its strip (owned by the tree).
struct TrackMatch {
  Node* strip = nullptr;
  bool is_instrument = false;
};

// The name list and the strips of one tree; entry i and strip i belong to the same track.
struct TrackTable {
  const Tree* tree = nullptr;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
};

namespace sessread {

// Reads the name list and the strips (every Block of the top-level 0x2624, whatever its content
// id) into the two lists, each emptied first. Kinds are not looked at.
void track_table(const Tree& tree, std::vector<NameListEntry>& entries, std::vector<Node*>& strips);
// The one track of that exact name, which must be an audio or aux track with its kind's strip,
// or an instrument track with an instrument strip (is_instrument set).
TrackMatch find_track(const Tree& tree, std::string_view name);
// find_track for many names of one tree: the name list is read once, each find costs one look-up.
class TrackFinder {
 public:
  explicit TrackFinder(const Tree& tree);
  TrackMatch find(std::string_view name) const;
  const std::vector<NameListEntry>& entries() const { return entries_; }
  const std::vector<Node*>& strips() const { return strips_; }

 private:
  std::vector<NameListEntry> entries_;
  std::vector<Node*> strips_;
  std::map<Bytes, std::pair<std::uint64_t, std::size_t>> named_;  // count, first place
};
// As find_track, answering the strip alone.
Node* find_track_for_clearout(const Tree& tree, std::string_view name);
// Fills the record from the tree with track_table.
void check_tracks_and_strips(const Tree& tree, TrackTable& table);

// The byte reads the strict readers make of runs: a name as their messages show it (its bytes
// quoted), a run's little-endian u32 or u16 at a byte offset (ex::Crash past the run's end), and
// whether a run is length bytes long and begins with the u32 value.
inline std::string shown(std::string_view name) { return compat::repr_bytes(name); }
inline std::uint32_t u32_at(std::string_view run, std::uint64_t at) {
  return compat::struct_unpack_u32_le(run, at);
}
inline std::uint32_t u16_at(std::string_view run, std::uint64_t at) {
  return compat::struct_unpack_u16_le(run, at);
}
inline bool is_u32(const Node& run, std::size_t length, std::uint32_t value) {
  return run.data.size() == length && compat::read_u32_le(run.data.data()) == value;
}

}  // namespace sessread

// ---------------------------------------------------------------------------------------------
// Session rate, I/O paths, group members and the track reference list (ptx_sessread_lists.cpp).

// One mono or stereo path of the I/O setup 0x1022, as the session view lists it.
struct IoPath {
  Bytes name;
  Bytes id;              // 12 bytes
  std::int32_t index = 0;  // its place among the setup's 0x1021, from 0
  std::int32_t tail = 0;   // the u16 that ends its first run
};

// One entry of the path-name list.
struct IoPathName {
  std::int32_t ordinal = 0;  // the place of its 0x1021 among all 0x1021 of the file, from 0
  Bytes name;
  Bytes id;  // 12 bytes, beginning '*' and three zero bytes
  std::uint32_t channels = 0;
};

// One copy of the <ALL> group: its first run and the offset of its member count there, so that
// a track-adding step can raise the count and append a member.
struct AllGroupCopy {
  Node* run = nullptr;
  std::uint64_t count_offset = 0;
};

// The track reference list 0x258a below 0x2587 > 0x2551 > 0x258b: one 0x2589 per track, after
// the run that counts them.
struct TrackRefList {
  Node* list_block = nullptr;
  std::vector<Node*> refs;
  Node* count_run = nullptr;
};

// Every <ALL> copy of the top-level 0x202b, each checked to list the tracks 0 to n - 1 in order,
// and the names of the other groups; both lists are emptied first.
void all_group_members(const Tree& tree, std::uint32_t n, std::vector<AllGroupCopy>& copies,
                       std::vector<Bytes>& other_groups);

namespace sessread {

// The session rate of IN, from the top-level 0x1028 (u32 at offset 2); false with the message
// when IN does not load or the block is not there as taught.
bool session_rate(const Bytes& in, std::uint32_t& rate, std::string& message);
// The same, answered without loading when IN is the last IN that succeeded (process-wide,
// one entry, never cleared).
bool session_rate_cached(const Bytes& in, std::uint32_t& rate, std::string& message);
// Every 0x1021 of the file, at any depth, that holds a path of 1 to 64 channels with a
// '*'-id; the ones passed over still count in the ordinals.
std::vector<IoPathName> io_path_names(const Tree& tree);
// Whether the paths hold one of that name and channel count.
bool declares_path(const std::vector<IoPathName>& paths, std::string_view name,
                   std::uint32_t channels);

// The track table and the path names of one tree, read together: the builds that add tracks
// and sends read both again after each edit.
struct TracksAndPaths {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  std::vector<IoPathName> paths;
  void read(Tree& tree);
};
// The 12-byte id of every path of the I/O setup mapped to its name: every 0x1021 whose first
// part is a run, in every top-level 0x1022, in file order. A path of a channel count outside
// 1 to 64, with fewer than 4 bytes after its name or a run that ends before its id is left
// out; a later path of the same id replaces an earlier one. Never refuses.
std::map<Bytes, Bytes> io_path_ids(const Tree& tree);
// The track reference list of a session of n tracks. With no track the list's last run of 12
// zero bytes is split into the 4-byte count run and 8 zero bytes (the one change this reader
// makes to the tree), so that the track-adding steps can insert between them.
TrackRefList read_258a(Tree& tree, std::uint32_t n);

}  // namespace sessread
}  // namespace korrin
