// Module addinsert: the step that writes plug-in inserts into a session's track strips.
//
// An insert sits in one member of a strip's insert list (0x2627: 0b 00 and eleven members). Its
// member (0x2616, or 0x2618 for a multi-mono insert handed over whole) holds the body holder
// 0x2615 (0x2626, the u16 type index, the body 0x2613), the bypass mark and the lanes 0x2614.
// The body holds the u16 settings-file index, the state 0x1038, the active mark 01 00 ff ff, the
// key field 0x260e and a 326-byte run (byte 0 active, byte 65 "holds lanes"). The insert's type
// is an entry of the session's type list 0x1018 (sorted by name and codes) and its settings
// file an entry of the list 0x2027.
//
// ptx_addinsert_blocks.cpp holds the small forms (lane values and lanes, the insert listing,
// settings-file paths, an Avid state's control table); ptx_addinsert.cpp writes one insert with
// its type and settings file; ptx_addinsert_read.cpp holds the readers of a written session and
// the step `write_inserts`, which writes every insert asked, saves once and proves each one by
// reading the saved bytes back. Every failure is one exception holding one message; a step that
// fails returns nothing and its input is untouched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_plugdict.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addinsert {

// One lane as read from its 0x260f.
struct LaneReading {
  Bytes name;
  std::uint32_t number = 0;
  Bytes fixed;        // the 8 bytes after the number
  Bytes param_id;
  Bytes time_base;    // bytes 8 and 9 of the breakpoint run
  Bytes time_value;   // bytes 18 to 25 of the breakpoint run
  std::int32_t initial = 0;
  std::vector<std::pair<std::uint32_t, std::int32_t>> points;
};

// One insert of the session: its list, member, body holder and body (nodes of the tree).
struct InsertNodes {
  Node* list = nullptr;
  Node* member = nullptr;
  Node* holder = nullptr;
  Node* body = nullptr;
};

// One named control of an Avid state: its name and the offset of its value in the state.
struct ChunkControl {
  std::string name;
  std::uint64_t offset = 0;
};

// A normalised value (0 to 1) as a lane value: round-half-even of (x - 0.5) * 2^31, held within
// -2^30 .. 2^30 - 1. ex::Crash for NaN and infinities.
std::int32_t lane_value(double x);

// A new unplaced 0x260f lane of the tree. ex::Refuse for a name, number or id out of range and
// for breakpoints out of time order.
Node* build_lanes(Tree& tree, std::string_view name, std::int64_t number, std::string_view param_id,
                  double initial, const std::vector<std::pair<std::int64_t, double>>& points,
                  bool ticks);
// The lane read back; ex::Refuse for a lane of another form.
LaneReading read_lanes(const Node& lane);

// Every insert of the session: strips in list order, then insert lists in walk order, then
// members in part order.
std::vector<InsertNodes> insert_blocks(const Tree& tree);

// "c:\" and "quorvel": the folders of a path that is not on a drive.
std::vector<std::string> default_settings_folders();
// Rewrites the settings-file entry's two paths for the session folder.
void settings_file(Node& entry, std::string_view session_folder, bool use_folder,
                   std::string_view folder);

// The control table of an Avid state, from offset 68.
std::vector<ChunkControl> control_names(std::string_view state);

// One insert into the track's first free member after its last insert; returns the member
// index. Appends its notes to `lines` only when every check has passed. On failure the tree may
// be half edited and must be dropped.
std::uint64_t add_insert(Tree& tree, std::string_view track_name, std::string_view kind,
                         const PlugDict& values, std::string_view session_folder, bool use_folder,
                         std::string_view folder, std::vector<std::string>& lines,
                         const std::vector<std::string>& flags);

// Readers of a written session.
struct InsertReading {
  std::string track_name;
  std::uint64_t member = 0;
  std::string type_name;
  Bytes type_codes;
  bool state_read = false;
  struct Control {
    std::string name;
    bool integer = false;
    std::int64_t int_value = 0;
    double real = 0;
  };
  std::vector<Control> controls;
  bool bypassed = false;
  bool inactive = false;
};

// The controls of the template state an Avid kind ("EQ3", "EQ1", "COMP", "GATE") is written
// from, in the state's order and as it holds them: what a written insert's control holds unless
// its values set it. ex::Crash "KeyError: " for another kind.
std::vector<InsertReading::Control> template_controls(std::string_view kind);

struct TrackInsert {
  std::string track_name;
  std::uint64_t member = 0;
  std::string type_name;
  Bytes type_codes;
  Bytes state;
};

std::vector<InsertReading> read_insert_types(const Bytes& session);
std::vector<TrackInsert> read_track_inserts(const Bytes& session, std::string_view filter);
// The key input of the track's insert: true with the path number, 12-byte id and name when it
// is keyed.
bool check_member(const Tree& tree, std::string_view track_name, std::uint64_t member,
                  std::int32_t& number, Bytes& id, Bytes& key_name);

// One insert asked of the step.
struct InsertWant {
  std::string track_name;
  std::string kind;
  PlugDict values;
  std::vector<std::string> flags;
};

// Writes every insert in order, saves once and reads every insert back; returns OUT.
Bytes write_inserts(const Bytes& in, const std::vector<InsertWant>& wants,
                    std::string_view session_folder, std::string_view folder,
                    std::vector<std::string>& lines);

}  // namespace korrin::addinsert
