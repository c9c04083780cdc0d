// Module clipindex: the clip side of a session, read in one pass over the top-level blocks of a
// parsed session tree.
//
// Every clip step builds a ClipIndex before it edits: the session's rate, the track name list
// with each track's two 11-byte 0x251a runs and the media run, the audio track entries (0x1014)
// by name, the channel playlists (0x1052) with their counts, the volume, file and clip lists
// with their counts, and the save ids of the 0x2067. Building it proves that these blocks have
// the forms the clip steps were taught: any other form refuses the whole step (ex::Refuse), so
// that no clip step edits a session it does not understand.
//
// A session with no track holds the name list's header, its second count of 0 and the media run
// in one run; building the index splits that run in three, as the track readers do (the bytes
// the tree writes stay the same), so that the media run is a run of its own.
//
// The index points into the tree (it owns none of its nodes) and keeps copies of a few values;
// the steps edit the tree through the block pointers it holds. It never follows edits: after
// adding blocks (an audio file), the caller builds a fresh index and assigns it over the old.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

// One entry of the track name list.
struct ClipIndexTrack {
  std::int32_t kind = 0;  // the entry's u16 track kind
  Bytes name;
  // The last part of the track's 0x251a in the first set, then that of its 0x251a in the
  // second set: always two 11-byte runs, whose byte 6 says that the track's playlist holds clips.
  std::vector<Node*> runs;
};

// A save id of the 0x2067: 00 00 00 00 2a 00 00 00, then the low u32 (the tag) and the high
// u32 (the number), little-endian.
struct SaveId {
  std::uint32_t high = 0;  // the number
  std::uint32_t low = 0;   // the tag
};

// One channel playlist of the top-level 0x1054.
struct ClipIndexPlaylist {
  Node* block = nullptr;  // the 0x1052
  Bytes name;             // as stored
  std::uint32_t count = 0;  // the number of its 0x1050 entries
};

// A view of bytes the caller keeps. A temporary string cannot be given: the view would point
// into bytes gone at the end of the statement.
class SessionBytesView : public std::string_view {
 public:
  SessionBytesView() = default;
  SessionBytesView(std::string_view bytes) : std::string_view(bytes) {}  // NOLINT: the view
  SessionBytesView(const Bytes& bytes) : std::string_view(bytes) {}      // NOLINT
  SessionBytesView(Bytes&&) = delete;
};

// A value type: it can be copied and assigned. Pointers are to nodes of `tree`, and the session
// bytes are the caller's: both must outlive the index.
struct ClipIndex {
  Tree* tree = nullptr;
  // The plain bytes the tree was parsed from, as the caller gave them (a view: a step's index is
  // made three times over the same bytes, and copying them each time was a copy of the session).
  SessionBytesView session_bytes;
  std::uint32_t rate_byte_1 = 0;  // byte 1 of the 0x1028's first run, kept as read
  std::uint32_t rate = 0;         // the u32 at offset 2 of that run

  Node* track_list = nullptr;    // the top-level 0x2519
  Node* track_header = nullptr;  // its part 0
  std::vector<std::uint32_t> format_codes;  // the header's u16 codes, in stored order
  std::uint64_t name_count_at = 0;          // offset of the u32 track count in the header
  std::vector<ClipIndexTrack> tracks;       // one per name-list entry, in order
  Node* media_run = nullptr;                // the run after the second 0x251a set
  std::vector<std::uint32_t> bit_depths;      // the media run's first list
  std::vector<std::uint32_t> channel_counts;  // its second list

  // For each name of a 0x1014 under the top-level 0x1015, the channel counts of all 0x1014 of
  // that name, in block order.
  std::map<Bytes, std::vector<std::uint32_t>> track_entries;
  std::vector<Node*> playlist_blocks;  // the 0x1052 of the top-level 0x1054, in order
  std::vector<ClipIndexPlaylist> playlists;  // one per 0x1052, same order

  Node* volumes = nullptr;  // the top-level 0x0f3d
  Node* volumes_count_run = nullptr;
  Node* files = nullptr;  // the top-level 0x1004
  Node* files_count_run = nullptr;
  Node* clip_list = nullptr;  // the top-level 0x262a
  Node* clip_list_count_run = nullptr;
  std::uint32_t volume_count = 0;  // Block parts of the 0x0f3d
  std::uint32_t file_count = 0;    // the count stored in the 0x1004
  std::uint32_t clip_count = 0;    // Block parts of the 0x262a

  std::vector<SaveId> save_ids;  // the save ids of the 0x2067, in the order found
};

// Reads the sample rate, the track list, the track entries, the playlists, the counts and the
// save ids, in that order. The first form not taught ends the build with its ex::Refuse (an
// ex::Crash "struct.error: unpack_from requires a buffer of at least 2 bytes" for a 0x251a
// whose first run is shorter than 2 bytes); the refusals of Tree::find_top_level,
// ptxtree::run_at and ptxtree::read_pt_string pass through. Nothing is kept after a failure.
ClipIndex make_clip_index(Tree& tree, std::string_view plain);

// Releases the index's own lists, texts and map; the tree and its nodes are untouched.
void free_clip_index(ClipIndex& index);

// The channel counts the index's track entries hold for the name, as "[1, 2]"; "None" when the
// name has no entry.
std::string clip_channel_text(const ClipIndex& index, std::string_view name);

}  // namespace korrin
