// Module ptxread, clip groups, clip lists and playlists: the audio playlists (0x1052 heads with
// their placement rows 0x1050/0x104F, in the row forms of Pro Tools, whose rows close with 2
// bytes, and of faltrix, 3), the playlist heads with their row counts (a head stored without a
// name takes the name of the track entry 0x1014 that lists its place in the top-level 0x1054),
// the clip list's sync offsets (0x262A/0x100B), the clip groups (0x262C/0x262B) with the
// contents of each (0x2428), the loop records of placements (0x242B) and the clip-to-file list
// (0x2632).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

struct ClipGroup {
  std::string name;
  int32_t piece = 0;    // 1: a piece of another group
  int32_t midi = 0;     // 1: a MIDI group
  int32_t channel = 0;  // 0..255
  uint64_t window = 0;  // the first packed value less 10^12, when `decoded`
  uint64_t length = 0;
  uint64_t original = 0;
  bool decoded = false;  // the first packed value is a tick position (at least 10^12)
  int32_t contents = -1;  // index into the contents lists; -1 none
};

struct GroupEntry {
  uint32_t index = 0;  // a clip number, or a group number when `is_group`
  int32_t is_group = 0;
  int32_t mute = 0;
  int32_t fade = 0;
  int32_t live = 0;
  int32_t marker = 0;     // the raw byte
  uint64_t position = 0;  // the raw 40-bit value, still offset by 10^12
};

struct GroupContents {
  std::vector<GroupEntry> entries;
  uint32_t timebase = 0;  // the raw byte after the rows
};

// One audio playlist; the per-row lists are parallel, one entry per row with a placement.
struct AudioPlaylist {
  std::string name;
  bool ticks = false;  // the timebase byte was 2
  std::vector<int32_t> clip;
  std::vector<int32_t> colour;  // -2: no colour
  std::vector<int32_t> live;
  std::vector<int32_t> fade;
  std::vector<int32_t> marker;
  std::vector<int32_t> group;  // 1: the row places a clip group
  std::vector<int32_t> mute;
  std::vector<int32_t> flagged;
  std::vector<uint64_t> position;  // the raw 40-bit value
};

struct PlaylistHead {
  std::string name;
  bool ticks = false;
};

struct ClipLoop {
  uint64_t key = 0;  // low half the placement's clip number, high half the low 32 bits of its position
  int32_t kind = 0;
  int32_t count = 0;
  int64_t length = 0;
  int64_t extra = 0;
  uint16_t row_id = 0;      // the content id of the block whose body begins with the placement
  bool known_shape = false;  // the loop block's size is 59
  uint64_t offset = 0;       // the placement block's 'Z'
};

struct PlaylistClip {
  std::string name;
  uint32_t file = 0;  // the number of the clip's audio file
};

// Clip number -> the clip's length in samples.
using ClipLengths = std::map<int32_t, int64_t>;

// The playlist heads, with their row counts when `counts` is given, each name the bytes it
// holds. A head of the top-level 0x1054 that does not read (a name longer than its block, too
// many rows, a row that is no block, a timebase byte other than 1 or 2) is named in `unread`:
// the run ends rather than lose that track's clips.
void read_playlist_names(const uint8_t* bytes, uint64_t length, std::vector<PlaylistHead>& heads,
                         std::vector<uint32_t>* counts = nullptr, UnreadForm* unread = nullptr);

// Every audio playlist with its placement rows; the same heads, named the same way.
void read_audio_playlists(const uint8_t* bytes, uint64_t length,
                          std::vector<AudioPlaylist>& playlists, UnreadForm* unread = nullptr);

// One sync offset per entry of the clip lists, in file order, with the entries' names when
// `names` is given (both emptied first).
void read_clip_list(const uint8_t* bytes, uint64_t length, std::vector<uint64_t>& sync,
                    std::vector<std::string>* names = nullptr);

// The clip groups and the contents lists (both emptied first), each top-level group paired with
// its list: by order, by extent when `lengths` is given, and pieces with the group they cut.
void read_clip_groups(const uint8_t* bytes, uint64_t length, std::vector<ClipGroup>& groups,
                      std::vector<GroupContents>& contents, const ClipLengths* lengths = nullptr);

// The loop record of every placement that has one (emptied first).
void read_clip_loops(const uint8_t* bytes, uint64_t length, std::vector<ClipLoop>& loops);

// The first 0x2632's clips with their audio file numbers (emptied first).
void read_playlist_clips(const uint8_t* bytes, uint64_t length, std::vector<PlaylistClip>& clips);

}  // namespace korrin::ptxread
