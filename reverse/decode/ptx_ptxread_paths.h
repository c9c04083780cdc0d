// Module ptxread, I/O paths, buses and bus names: the session's I/O path blocks (0x1021: kind,
// name, channels and the path id after the 0x2A marker), the names of the paths sends and
// receives use, keyed by the stored path index (0x260E), the pairing of internal buses with the
// strips that take them as their input, the tracks that take an instrument plug-in's output as
// their input, and the stereo bus names a session builds from two mono halves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"

namespace korrin::ptxread {

// I/O path kinds and the names the driver writes for them (4 and 5 are written as numbers).
constexpr uint8_t kPathHwIn = 0;
constexpr uint8_t kPathHwOut = 1;
constexpr uint8_t kPathBus = 2;
constexpr uint8_t kPathInsert = 3;
constexpr uint8_t kPathPluginOut = 6;
// "hw_in", "hw_out", "bus", "insert", "plugin_out", else the number as text.
std::string path_kind_name(uint8_t kind);

struct BusPathNames {
  std::map<std::string, std::vector<uint32_t>> bus_channels;  // bus name -> its channels
  std::map<std::string, std::string> output_names;  // input bus name -> display name of its taker
  std::map<uint32_t, std::string> channel_names;    // bus channel -> display name of its taker
};

struct PluginOutputRoute {
  std::string path_name;
  int32_t pair = 0;       // (first channel + 1) / 2
  int32_t pair_next = 0;  // 2 x pair + 1
  std::string user_name;   // the other strip whose block refers to this path
  std::string owner_name;  // the strip whose main output this path is
  uint64_t user_offset = 0;
  uint64_t owner_offset = 0;
};

// The path's id as two stored halves.
inline uint64_t path_id(const IoPathId& id) {
  return static_cast<uint64_t>(id.high) << 32 | id.low;
}

// Appends every I/O path not already in `paths` (same id, kind, name and channels).
void read_io_paths(const uint8_t* bytes, uint64_t length, std::vector<IoPath>& paths);

// Bus channels by bus name, and the display names of the strips that take a bus as their input
// (aux tracks), by that input's name and by its channels. `display_names` runs parallel to
// `strips`. `paths`: the session's I/O paths when the caller decoded them already (as
// `read_io_paths` gives them into an empty list), else read here.
void map_bus_paths(const uint8_t* bytes, uint64_t length, const std::vector<StripRouting>& strips,
                   const std::vector<std::string>& display_names, BusPathNames& out,
                   const std::vector<IoPath>* paths = nullptr);

// One route per instrument plug-in output path: the strip it belongs to and the strip that
// takes it. `paths` as for `map_bus_paths`.
void read_io_paths_kind6(const uint8_t* bytes, uint64_t length,
                         const std::vector<StripRouting>& strips,
                         std::vector<PluginOutputRoute>& routes,
                         const std::vector<IoPath>* paths = nullptr);

// Path index -> name, from every 0x260E with a path (a later block replaces the name).
void read_path_names(const uint8_t* bytes, uint64_t length, std::map<uint32_t, std::string>& names);

// Appends the stereo bus names, in byte order: "Bus a-b" pairs whose halves are names too, and
// other names found with both a ".L" and a ".R" half.
void collect_bus_names(const uint8_t* bytes, uint64_t length, std::vector<std::string>& names);

// "Bus <digits>-<digits>": true with its halves "Bus <first>" and "Bus <second>".
bool is_bus_pair_name(const std::string& name, std::string& first, std::string& second);

}  // namespace korrin::ptxread
