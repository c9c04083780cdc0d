// Module addbus: the session's I/O setup paths, the internal bus editor and the mono aux bus
// step.
//
// A session names every signal path (inputs, outputs, internal buses and their sub-paths) in
// one top-level I/O setup 0x1022 that lists the paths twice, each a 0x1021 holding one path
// record. add_bus appends a 5.1, 7.0 or 7.1 internal bus with its sub-paths after the session's
// last bus in both lists, moves the later paths up, adds one entry per new path to the bus
// table 0x2603 and reads OUT back; its new records come from built-in tables of Pro Tools' own
// buses. add_mono_bus appends mono aux tracks fed by one-channel paths, with their pan, fader
// and mute. Both leave IN unchanged, record no step and hand no tree on; their callers record
// the step and prefix the messages.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addbus {

// One decoded path record.
struct PathRecord {
  std::int32_t kind = 0;
  std::int32_t format = 0;
  std::int32_t second_format = 0;
  std::int32_t tail = 0;
  Bytes name;
  Bytes field_a;   // 5 bytes
  Bytes path_id;   // 12 bytes
  Bytes field_b;   // 6 bytes
  Bytes field_d;   // 18 bytes
  std::vector<std::int32_t> channels;
  std::uint32_t parent = 0xffff;  // 0xffff: no parent
};

// One path of the I/O setup's first list, as read_paths summarises it.
struct PathEntry {
  std::uint64_t place = 0;
  std::int32_t kind = 0;
  std::int32_t format = 0;
  Bytes name;
  std::vector<std::int32_t> channels;
  bool has_parent = false;
  std::int32_t parent = 0;
  Bytes path_id;           // up to 12 bytes
  bool full_read = false;  // the whole record passed read_path_record
  std::int32_t tail = 0;
};

// The I/O setup block and its two lists of path blocks (nodes of the caller's tree).
struct IoSetup {
  Node* block = nullptr;
  std::vector<Node*> first;
  std::vector<Node*> second;
};

// The one 0x1022 of the tree, proved to be a count, the paths, a count, the same paths and four
// zero bytes. ex::Refuse otherwise.
IoSetup io_setup_block(const Tree& tree);
// Decodes and proves one record; every message of its own begins with the label.
PathRecord read_path_record(std::string_view record, std::string_view label);
// The record's bytes again; ex::Crash for a channel or parent place past 16 bits.
Bytes pack_path_record(const PathRecord& record);
// Every path of the first list, in place order.
std::vector<PathEntry> read_paths(const Tree& tree);
// Loads IN into the tree and proves it as the I/O editors do: it parses and covers its bytes
// (ex::Crash "ptxtree.PtxError: "), has its pointer and offset index (ex::Refuse "the offset
// index of IN is not usable (...)"), and writes back to IN through the index model, which the
// tree then holds installed (ex::Crash with the stage's prefix, ex::Refuse "IN does not
// round-trip through the index model").
void prove_in(const Bytes& in, Tree& tree, Bytes& plain, IndexModel& model);
// Splits a stereo bus name "Bus N-M" (at most one final line feed) into its digit texts.
bool parse_bus_name(std::string_view name, std::string& n, std::string& m);

// The bus table 0x2603 lists every bus path (kind 2) of the I/O setup in place order, one 0x2602
// each: the entry head, a 0x2601 naming the outputs the path feeds (four zero bytes for an
// internal bus, which feeds none) and the 28-byte entry tail.
// The entry head: kind 2, the format byte f, the name, the channels, the parent place (0xffff for
// a bus), 01 00, four zero bytes, the path id, four zero bytes and the parent's path id (12 zero
// bytes for a bus). ex::Crash for a channel or parent place past 16 bits.
Bytes bus_entry_head(std::int32_t f, const Bytes& name, const std::vector<std::int32_t>& channels,
                     std::uint32_t parent, const Bytes& id, const Bytes& parent_id);
// The entry tail of a path of format byte f.
Bytes bus_entry_tail(std::int32_t f);

// One new path of a bus.
struct BusPath {
  Bytes name;
  Bytes path_id;  // 12 bytes
  std::uint64_t place = 0;
  std::vector<std::int32_t> channels;  // session channel numbers
};

// What add_bus made: the bus, each of its paths by suffix ("" for the bus itself, ".L", ".C",
// ".R", ".LCR", ".Quad", ".5.0", ...), and its log lines.
struct BusInfo {
  Bytes name;
  Bytes bus_id;
  std::uint64_t place = 0;
  std::vector<Bytes> suffixes;
  std::map<Bytes, BusPath> paths;
  std::vector<std::string> log;
};

// Adds the internal bus of that name and format, feeding no output: "2", a stereo bus "Bus N-M"
// with its mono halves "Bus N" and "Bus M", made from the session's own "Bus 1-2"; "5.1", "7.0"
// or "7.1" from the built-in tables. Any other format is refused. ex::Refuse or ex::Crash with
// the editor's texts; IN is never changed, and the report is cleared only once IN has passed
// its checks.
Bytes add_bus(const Bytes& in, const Bytes& name, const std::string& format, BusInfo& report);

// Pro Tools numbers bus paths in bus-table order from the first bus's place, while the editors
// write a path's I/O place: refuses a session whose bus-table entry j (found by its path id
// among the bus paths) does not stand at the first bus's place plus j.
void check_bus_places(const std::vector<PathEntry>& paths, const std::vector<Node*>& entries);

// One mono aux track fed by a one-channel path.
struct MonoAuxSpec {
  std::string name;
  std::string source;         // the one-channel path's name
  std::int32_t pan = 0;       // -100 to 100
  std::int32_t level = 0;     // fader level in tenths of a dB; 0 leaves the new track's fader
  bool muted = false;
};

// Appends one mono aux track per request, in order, sets its input, pan, fader and mute, and
// reads every input, pan, fader (when one is asked) and mute back; one log line per track. ex::Refuse or ex::Crash; IN is never changed.
Bytes add_mono_bus(const Bytes& in, const std::vector<MonoAuxSpec>& requests,
                   std::vector<std::string>& log);

}  // namespace korrin::addbus
