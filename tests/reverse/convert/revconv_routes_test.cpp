// Surround routes and bus widths: the legs of a surround bus in channel order, the panner values
// of the strip's mixer block (read only from a whole 0x1029 block inside the session), the
// routes that cannot be placed, the widths of surround buses taken as inputs, and the stem widths.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_routes.h"
#include "decode/ptx_ptxread_paths.h"

namespace korrin {
namespace {

using ptxread::IoPath;
using ptxread::StripRouting;
using ptxread::TrackMix;

constexpr uint64_t kBlockAt = 100;
constexpr uint64_t kFader = kBlockAt + 10;  // the mixer record's offset: the block's body + 1

void put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Session bytes holding one 0x1029 block of `size` at kBlockAt: control k is 10 + k, right-side
// control k is 20 + k, the side width field 3276800 (0.5).
std::vector<uint8_t> session(uint32_t size, uint16_t content = 0x1029, size_t length = 400) {
  std::vector<uint8_t> b(length, 0);
  b[kBlockAt] = 0x5A;
  b[kBlockAt + 1] = 1;
  put32(b, kBlockAt + 3, size);
  b[kBlockAt + 7] = static_cast<uint8_t>(content);
  b[kBlockAt + 8] = static_cast<uint8_t>(content >> 8);
  for (uint32_t k = 0; k < 7; ++k) {
    put32(b, kFader + 12 + 4 * k, 10 + k);
    put32(b, kFader + 40 + 4 * k, 20 + k);
  }
  put32(b, kFader + 76, 3276800);
  return b;
}

IoPath bus(const std::string& name, std::vector<uint32_t> channels) {
  IoPath p;
  p.kind = ptxread::kPathBus;
  p.name = name;
  p.channels = std::move(channels);
  return p;
}

// A 5.1 bus and its legs, listed out of channel order; `odd` replaces the last leg's ending.
std::vector<IoPath> surround_paths(const std::string& odd = "Rs", int legs = 6) {
  std::vector<IoPath> paths = {bus("Surround", {1, 2, 3, 4, 5, 6}), bus("Stereo", {7, 8})};
  const std::pair<const char*, uint32_t> all[] = {{"Ls", 5}, {"L", 1}, {"LFE", 4}, {"C", 3}, {"R", 2}, {"Rs", 6}};
  for (int k = 0; k < legs; ++k) {
    const std::string ending = all[k].second == 6 ? odd : all[k].first;
    paths.push_back(bus("Surround." + ending, {all[k].second}));
  }
  return paths;
}

StripRouting strip(const std::string& name, const std::string& output, int32_t input_kind = -1,
                   const std::string& input = {}) {
  StripRouting s;
  s.name = name;
  s.output_name = output;
  s.input_kind = input_kind;
  s.input_name = input;
  return s;
}

TrackMix mix(const std::string& name, uint8_t stereo) {
  TrackMix m;
  m.name = name;
  m.found = 1;
  m.stereo = stereo;
  m.fader_offset = kFader;
  return m;
}

struct Routed {
  RevRoutes routes;
  RevCounts counts;
};

Routed route(const std::vector<uint8_t>& bytes, const std::vector<IoPath>& paths, const std::vector<TrackMix>& mixes,
             const std::vector<StripRouting>& strips, const std::map<std::string, int>& folded = {}) {
  std::vector<std::string> names;
  for (const StripRouting& s : strips) names.push_back(s.name);
  Routed r;
  revconv::read_surround_routes(bytes.data(), bytes.size(), strips, names, paths, mixes, folded, r.routes, r.counts);
  return r;
}

TEST(RevconvRoutes, FiveOneLegsAndPannerValues) {
  TrackMix m = mix("Vox", 0);
  m.has_extra_lane = 1;
  m.extra_lane.initial = -60;
  m.surround_lanes.assign(7, ptxread::AutoLane{});
  const Routed r = route(session(83), surround_paths(), {m}, {strip("Vox", "Surround")});
  ASSERT_EQ(r.routes.surround_routes.count("Vox"), 1u);
  const SurroundRoute& s = r.routes.surround_routes.at("Vox");
  EXPECT_EQ(s.width, 6);
  EXPECT_EQ(s.legs, (std::vector<std::string>{"L", "R", "C", "LFE", "Ls", "Rs"}));
  EXPECT_EQ(s.controls[0], 10);
  EXPECT_EQ(s.controls[6], 16);
  EXPECT_EQ(s.controls[7], 0) << "a mono record has no right side";
  EXPECT_DOUBLE_EQ(s.side_width, 0.5);
  EXPECT_EQ(s.lfe_present, 1);
  EXPECT_DOUBLE_EQ(s.lfe_level, -6.0);
  EXPECT_EQ(s.control_lanes.size(), 7u);
  EXPECT_EQ(r.counts.surround_layout_unplaced, 0u);
}

TEST(RevconvRoutes, StereoSidesAndBlockEnds) {
  struct Case {
    uint32_t size;
    int32_t right_first;
    double side_width;
  };
  // The block's end is kFader - 3 + size: before +68 no right side, before +80 no side width.
  for (const Case& c : {Case{60, 0, 1.0}, Case{71, 20, 1.0}, Case{83, 20, 0.5}}) {
    const Routed r = route(session(c.size), surround_paths(), {mix("Pad", 1)}, {strip("Pad", "Surround")});
    ASSERT_EQ(r.routes.surround_routes.count("Pad"), 1u) << c.size;
    const SurroundRoute& s = r.routes.surround_routes.at("Pad");
    EXPECT_EQ(s.stereo, 1);
    EXPECT_EQ(s.controls[7], c.right_first) << c.size;
    EXPECT_DOUBLE_EQ(s.side_width, c.side_width) << c.size;
  }
}

TEST(RevconvRoutes, RoutesThatCannotBePlaced) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<IoPath> paths;
  };
  const Case cases[] = {
      {"a leg named outside the speaker list", session(83), surround_paths("X")},
      {"five legs for six channels", session(83), surround_paths("Rs", 5)},
      {"a mixer block of another kind", session(83, 0x1028), surround_paths()},
      {"a block shorter than the panner values", session(42), surround_paths()},
      {"a block size past the session", session(0x7FFFFFF0), surround_paths()},
      {"a block whose end passes the session's last byte", session(300, 0x1029, 200), surround_paths()},
  };
  for (const Case& c : cases) {
    const Routed r = route(c.bytes, c.paths, {mix("Vox", 0)}, {strip("Vox", "Surround")});
    EXPECT_TRUE(r.routes.surround_routes.empty()) << c.what;
    EXPECT_EQ(r.counts.surround_layout_unplaced, 1u) << c.what;
  }
  // Not examined at all: a stereo bus, no output, a track folded from its legs.
  const Routed r = route(session(83), surround_paths(), {mix("Vox", 0), mix("Wide", 0)},
                         {strip("Vox", "Stereo"), strip("Dry", ""), strip("Wide", "Surround")}, {{"Wide", 6}});
  EXPECT_TRUE(r.routes.surround_routes.empty());
  EXPECT_EQ(r.counts.surround_layout_unplaced, 0u);
}

TEST(RevconvRoutes, InputAndStemWidths) {
  const Routed r = route(session(83), surround_paths(), {},
                         {strip("Aux", "", ptxread::kPathBus, "Surround"), strip("Verb", "", ptxread::kPathBus, "Stereo"),
                          strip("Hw", "", ptxread::kPathHwIn, "Surround")});
  EXPECT_EQ(r.routes.input_bus_widths, (std::map<std::string, int>{{"Aux", 6}}));
  EXPECT_EQ(revconv::stem_widths({{"M", 1}, {"S", 2}, {"Lcr", 3}, {"Six", 7}, {"Odd", 13}, {"Past", 38}, {"Amb", 37}}),
            (std::map<std::string, int>{{"Amb", 16}, {"Lcr", 3}, {"Six", 6}}));
  EXPECT_EQ(revconv::stem_format_channels(-1), 0);
  EXPECT_EQ(revconv::stem_format_channels(25), 64);
}

}  // namespace
}  // namespace korrin
