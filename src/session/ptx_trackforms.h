// Module trackforms: readers of the track and strip block forms that the track-adding steps
// were taught, shared with the strict session readers (SessionView, TrackList).
//
// Each reader checks that a block has exactly the shape Pro Tools 2026 gives it and refuses
// (ex::Refuse) otherwise, with the caller's context text before its own words; the nodes it
// answers belong to the tree read and must not outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin {

// An audio track's channel entry (the first run of its 0x1014).
struct AudioTrackEntry {
  Bytes name;
  std::uint64_t end = 0;  // the offset after the name
  std::uint32_t channels = 0;
  std::uint32_t first_channel = 0;
  Bytes id;  // 12 bytes
};

// The run of a strip that holds the track's ten counters.
struct StripCounters {
  Node* run = nullptr;
  std::uint64_t offset = 0;  // 4 or 6
  std::array<std::uint32_t, 10> values{};
};

// The two flag runs of a strip's 0x2015: its first flag run (part 1) and its last run.
struct FlagRuns {
  Node* flag_run = nullptr;
  Node* end_run = nullptr;
};

// A MIDI track's playlist (0x1057).
struct MidiPlaylist {
  Bytes name;
  bool flag = false;  // the first byte of its last run is 2
  Bytes id;           // bytes 5 to 17 of its last run
};

// The channel entry of a 0x1014's first run: name, a byte, the u32 channel count C (1 or 2),
// C u16 channel numbers, 4 bytes, the 12-byte id, 7 bytes, C u32 channel numbers, 6 bytes.
AudioTrackEntry read_audio_track_entry(std::string_view run, std::string_view context);
// The two flag runs of a strip's 0x2015: a 0x2038 first, a first flag run whose length is its
// u32 at 8 plus 22 and whose byte 0 is 0 or 1, and a 0x2580 followed by an 8-byte last run.
FlagRuns check_strip_flags(const Node& block, std::string_view context);
// The one run among the strip's own parts and those of its 0x261b blocks that holds the ten
// counters (the second to the tenth consecutive); i is the track's 0-based index.
StripCounters read_strip_counters(const Node& strip, std::uint64_t i);
// A string list of path parts: a u32 count, then that many Pro Tools strings, all little-endian.
struct StringList {
  std::vector<Bytes> parts;
  std::uint64_t end = 0;  // the offset just after the last part
};

// The string list whose count stands at the offset of the run: 1 to 32 parts, each 1 to 255
// bytes with no byte below 0x20. ex::Refuse "a string list runs past its run", "a string list
// of " + the count, "not a path part", and the string reader's own refusals.
StringList read_string_list(std::string_view run, std::uint64_t offset);
// The bytes of the list: the count (ex::Crash "struct.error: 'I' format requires 0 <= number <=
// 4294967295" past 32 bits), then each part's length and bytes. None of the reader's limits
// apply; a part too long for its length field is the same ex::Crash.
Bytes write_string_list(const std::vector<Bytes>& parts);
// The session folder's path parts, from the body of the top-level 0x2067 taken from the plain
// bytes the tree was parsed from: the first string list of 2 to 32 parts whose last is 16 ASCII
// letters and which a ".ptx" name follows, without that last part. ex::Refuse "0x2067: the
// session's folder was not found (path parts, a 16-letter string, a .ptx name)" when no place
// fits, and find_top_level's refusal.
std::vector<Bytes> read_session_folder(const Tree& tree, std::string_view plain);
// A MIDI playlist: its first run the name and a u32 count, its last part the taught 17-byte run.
MidiPlaylist read_midi_playlist(const Node& block, std::string_view context);

// ---------------------------------------------------------------------------------------------
// The lists both strict session readers check alike (ptx_trackforms_lists.cpp): the name list's
// header and its two 0x251a sets, the 0x2107 list, the strip list and the strips' 0x2015 flags.
// Each refuses (ex::Refuse) with the same text in either reader.

// The name list's first run: a header text of at most 63 units, then the track count. ex::Refuse
// "0x2519: no header" or "0x2519: header does not fit".
struct NameListHead {
  Node* run = nullptr;
  std::uint64_t list_offset = 0;  // the offset of the track count
  std::uint32_t count = 0;
};
NameListHead read_name_list_head(const Node& name_list);

// The first run of an empty name list, split in three (up to and with the count, the second
// count of 0, the rest) so that the adding steps can insert the two sets between the pieces.
// ex::Refuse "0x2519: a count of 0 and 0x251a blocks" or "0x2519: no second count of 0 after an
// empty name list".
struct SplitNameRun {
  Node* head = nullptr;
  Node* count = nullptr;
};
SplitNameRun split_empty_name_list(Tree& tree, Node& name_list, const NameListHead& head);

// The two consecutive 0x251a sets of a list of n tracks and the run of the count between them.
// ex::Refuse "0x2519: the count before the second set is not " + n, or "0x2519: " + the sizes +
// " 0x251a for " + n + " tracks".
struct NameSets {
  std::vector<Node*> first;
  std::vector<Node*> second;
  Node* count_run = nullptr;
};
NameSets read_name_sets(const Node& name_list, std::uint32_t n);

// The blocks both strict session readers keep for the steps that add a track: the name list
// with its two sets, the 0x2107 list, the strips with their flag runs, the <ALL> group copies
// and the track reference list. Every pointer is a node of the tree read.
struct TrackBlocks {
  Tree* tree = nullptr;
  Bytes plain_bytes;

  Node* name_list = nullptr;
  std::uint64_t list_offset = 0;
  std::uint32_t track_count = 0;
  Node* name_run = nullptr;
  Node* second_count_run = nullptr;
  std::vector<Node*> first_set;
  std::vector<Node*> second_set;

  Node* list_2107 = nullptr;
  Node* run_2107 = nullptr;
  std::vector<Node*> entries_210b;

  Node* strip_list = nullptr;
  Node* strip_run = nullptr;
  std::vector<Node*> strips;
  std::vector<FlagRuns> flag_runs;
  std::int32_t flag_holder = -1;

  std::vector<AllGroupCopy> all_copies;
  std::vector<Bytes> other_groups;
  TrackRefList track_refs;
  std::map<Bytes, Bytes> path_names;  // 12-byte path id to name; filled by the adding steps
};

// A track's name and 12-byte id as the name list gives them.
struct TrackKey {
  std::string_view name;
  std::string_view id;
};

// The top-level 0x2107, its 13-byte run counting one 0x210b per track, each naming its track
// and holding its id. ex::Refuse "0x2107: N 0x210b for N tracks" or "0x210b X is not track Y's".
struct List2107 {
  Node* list = nullptr;
  Node* run = nullptr;
  std::vector<Node*> entries;
};
List2107 read_2107_list(const Tree& tree, const std::vector<TrackKey>& tracks);

// The top-level 0x2624, its 4-byte run counting one strip per track. ex::Refuse "0x2624: N
// strips for N tracks".
struct StripList {
  Node* list = nullptr;
  Node* run = nullptr;
  std::vector<Node*> strips;
};
StripList read_strip_list(const Tree& tree, std::uint64_t n);
// ex::Refuse "strip " + i + " does not hold the id of track " + the name, unless a run of the
// strip or of a block below it holds the track's id (i counts from 1).
void check_strip_holds_id(Node& strip, std::uint64_t i, const TrackKey& track);
// The one 0x2015 of the strip at any depth; ex::Refuse "strip " + i + ": " + the number + " 0x2015".
Node& strip_flags_block(Node& strip, std::uint64_t i);
// The place of the first strip whose first flag run begins with a nonzero byte (-1 for none),
// and in `holders` how many do.
std::int32_t first_flag_holder(const std::vector<FlagRuns>& runs, std::uint64_t& holders);

// ---------------------------------------------------------------------------------------------
// The audio-track template (ptx_trackforms_template.cpp).

// An audio track's template as the track-adding step takes it: its name-list entry, its new
// blocks, the label naming it in messages (the context of every message about it), its channel
// count, the 12-byte track id of its entry and the track's name.
struct AudioTrackTemplate {
  Bytes entry;
  std::vector<Node*> blocks;
  std::string label;
  std::uint32_t channels = 0;
  Bytes id;
  Bytes name;
};

// Checks that the blocks are 0x251a, 0x251a, one 0x1052 per channel, 0x1014, 0x210b, 0x261c and
// 0x2589, and that the entry is the name-list entry of an audio track of that channel count
// (longer than 6 bytes, kind 0, the channel field, four zero bytes and an id beginning 2a 00 00
// 00); ex::Refuse with the label and ": not the N blocks of a C-channel track", ": the name-list
// entry is not an audio track's", ": the name-list entry is N bytes" or ": not the entry of a
// C-channel track made by Pro Tools 2026".
AudioTrackTemplate check_audio_track_template(const Bytes& entry, const std::vector<Node*>& blocks,
                                              std::string_view label, std::uint32_t channels);

}  // namespace korrin
