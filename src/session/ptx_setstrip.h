// Module setstrip: a track's strip settings in every place the session stores them, and the
// writer that changes them.
//
// Solo, solo safe, active, shown, selected, colour, height and comment are each repeated in
// small fields spread over the track's strip, its two 0x251a list entries, its name-list entry
// and its 0x2589. The StripTable reads, for every audio track of a session, where each setting
// lives (a Place: a byte range of one Raw run), checks that the copies agree with each other
// and with the shapes taught, and the writer rewrites every copy of each setting it is asked to
// change. Places read and write through the runs' bytes, so every run keeps its length except
// a comment's run, whose length changes with the comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"

namespace korrin {

// One field inside a Raw run of the tree (the node is not owned).
struct Place {
  Node* run = nullptr;
  std::uint64_t offset = 0;
  std::uint64_t width = 0;  // 1, 2, 4 or 8 bytes
  std::string name;         // the track's prefix and the field's suffix

  Place() = default;
  // ex::Refuse name + ": no such place" when the run is missing or a Block, the offset is
  // negative, or the run is shorter than offset + width.
  Place(Node* run, std::int64_t offset, std::uint64_t width, std::string name);
};

// One track's strip as read: its places, in the order they are made.
struct StripRecord {
  std::string prefix;  // "track 2 'Bass'"
  std::vector<Place> solo;
  std::vector<Place> solo_safe;
  std::vector<Place> active;
  std::vector<Place> inactive;
  std::vector<Place> shown_number;
  std::vector<Place> shown;
  std::vector<Place> hidden;
  Place selected;
  std::vector<Place> color;
  std::vector<Place> height;
  std::vector<Place> height_second;
  std::vector<Place> height_double;
  Node* comment_run = nullptr;  // the first run of the 0x2015
  std::vector<Place> height_third;
};

// A session read for the strips step; owns its tree, whose nodes the view and places name.
class StripTable {
 public:
  // Loads and proves IN, reads its audio tracks (the session view, lenient, without aux tracks)
  // and every track's places; every failure is an exception and no table is made.
  explicit StripTable(const Bytes& in);
  StripTable(const StripTable&) = delete;
  StripTable& operator=(const StripTable&) = delete;

  Tree tree;
  Bytes plain;  // IN without its XOR layer
  SessionView view;
  std::vector<Bytes> names;
  std::vector<std::uint64_t> trailer_offsets;  // of each entry's 21-byte trailer in the name run
  Place last_selected;                         // "0x201f +48"
  std::vector<StripRecord> records;
  std::int64_t comment_growth = 0;  // the bytes the comment writer added (negative: removed)
};

// What check_strip reports of one track.
struct StripState {
  bool solo = false;
  bool safe = false;
  bool inactive = false;
  bool hidden = false;
  bool no_color = false;
  std::int32_t color = 0;  // 1 to 69; 0 without colour
  std::string height;      // one of the six height names
  std::string comment;
};

// One track's request, as the strips planner makes it.
struct StripRequest {
  Bytes track;
  // Asked, per property in the order solo, solo safe, inactive, hidden, colour, height.
  bool asked[6] = {false, false, false, false, false, false};
  bool solo = false;
  bool safe = false;
  bool inactive = false;
  bool hidden = false;
  bool no_color = false;
  std::int32_t color = 0;
  std::string height;
  bool comment_asked = false;
  Bytes comment;
};

namespace setstrip {

// The place's number: width 1 unsigned, width 2 signed 16-bit, width 4 signed 32-bit.
std::int64_t read_signed(const Place& place);
// Writes the value into the place, the run keeping its length; ex::Crash when it does not fit
// ("ValueError: bytes must be in range(0, 256)", "struct.error: 'h' format requires -32768 <=
// number <= 32767").
void pack_place(const Place& place, std::uint32_t value);
// The one value every place of the list holds, below 256 (wide) or below 2; else ex::Refuse
// with the first place's name, ": its places hold " and the values read.
std::int64_t places_value(const std::vector<Place>& places, bool wide);
// Checks one track's places against each other and the shapes taught.
StripState check_strip(const StripTable& table, std::size_t track);
// Applies the requests to every copy of each setting asked, then renumbers the shown tracks;
// gives the note lines in the order made. Any failure throws and leaves the table part-written.
std::vector<std::string> write_strips(StripTable& table, const std::vector<StripRequest>& requests);

// The strips step: IN loaded and proven into a table, the requests written, OUT checked to be
// IN's length plus the comments' bytes, the writer's lines and the step's own appended to the
// log. With comments OUT is read back and handed on; without, the unscrambled bytes that differ
// are counted. ex::Refuse or ex::Crash with one message; nothing is written then.
Bytes setstrip(const Bytes& in, const std::vector<StripRequest>& requests,
               std::vector<std::string>& log);

}  // namespace setstrip
}  // namespace korrin
