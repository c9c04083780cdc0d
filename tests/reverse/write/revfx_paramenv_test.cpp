// Plug-in parameter envelopes: where a lane is placed (the plug-in's own number, its name in the
// parameter table, a maker's offset, a switched-off ASSIGN lane), what is counted, and how its
// points are written (the initial value at time 0, times at least 0, values held to 0..1,
// points that are not numbers dropped).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "revfx_chain_support.h"
#include "write/ptx_revfx_paramenv.h"

namespace korrin {
namespace {

using testing::ChainScope;
using testing::lines_of;

ptxread::ParamLane lane(const std::string& name, std::uint32_t number, std::vector<std::pair<double, double>> points,
                        const std::string& second = "") {
  ptxread::ParamLane l;
  l.name = name;
  l.number = number;
  l.second_name = second;
  l.initial = 0.25;
  l.points = std::move(points);
  return l;
}

PluginInsert insert_with(const std::string& signature, std::vector<ptxread::ParamLane> lanes) {
  PluginInsert i;
  i.signature = signature;
  i.block_offset = 0x400;
  i.param_lanes = std::move(lanes);
  return i;
}

revfx::PluginRow row_of(const char* display) {
  revfx::PluginRow r;
  r.signature = "MakrProd";
  r.name = "Prod";
  r.display = display;
  r.ident = "123";
  return r;
}

// The PARMENV lines of a text: (index, ACT value, title).
struct Env {
  int index = -1;
  int act = -1;
  std::string title;
};
std::vector<Env> envelopes(const std::string& text) {
  std::vector<Env> out;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("      <PARMENV ", 0) == 0) {
      Env e;
      e.index = std::stoi(line.substr(15));
      e.title = line.substr(line.find("0.5 ") + 4);
      out.push_back(e);
    } else if (line.rfind("        ACT ", 0) == 0 && !out.empty()) {
      out.back().act = std::stoi(line.substr(12));
    }
  }
  return out;
}

TEST(RevfxParamEnv, OwnParameterNumber) {
  struct Case {
    const char* second;
    std::uint32_t number;
    std::int64_t index;
  };
  const std::vector<Case> cases = {
      {"12", 13, 12}, {"12", 14, 12}, {"12", 19, 18}, {"12", 20, 18}, {"12", 30, -1},
      {"0c", 13, -1}, {"c", 13, 12},  {"0", 1, 0},    {"", 5, -1},    {"1234567", 1234568, -1},
      {"1g", 2, -1},  {"A", 11, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(revfx::index_by_own_number(c.second, c.number), c.index) << c.second << " " << c.number;
}

TEST(RevfxParamEnv, PlacesByTrustAndCounts) {
  ChainScope scope;
  revfx::state().params.param_names["VST3: Prod (Makr)"] = {
      {3, "Gain"}, {7, "Mix"}, {8, "Mix"}, {20, "Band 1: Freq"}, {30, "Drive"}, {31, "Out"}};
  const revfx::PluginRow row = row_of("VST3: Prod (Makr)");
  const std::vector<std::pair<double, double>> pts = {{0, 0.5}};
  PluginInsert insert = insert_with("MakrProd", {
      lane("Anything", 13, pts, "12"),     // own number: index 12
      lane("Gain", 5, pts),                // name at n - 2
      lane("Drive", 50, pts),              // name found elsewhere in the table
      lane("Freq", 60, pts),               // after the last ": "
      lane("Mix", 9, pts),                 // equal names at n - 1 and n - 2: not placed
      lane("Unknown", 40, pts),            // no offset known: switched off at n - 1
      lane("Global Bypass", 2, pts),       // never carried
      lane("Empty", 3, {}),                // no points: skipped
  });
  std::string out;
  EXPECT_EQ(revfx::write_param_envelopes(out, insert, &row, false), 8u);
  const std::vector<Env> e = envelopes(out);
  ASSERT_EQ(e.size(), 6u) << out;
  const std::vector<int> indexes = {12, 3, 30, 20, 8, 39};
  for (std::size_t k = 0; k < e.size(); ++k) EXPECT_EQ(e[k].index, indexes[k]) << k;
  EXPECT_EQ(e[0].title, "\"Anything / VST3: Prod (Makr)\"");
  EXPECT_EQ(e[4].title, "\"ASSIGN: Mix / VST3: Prod (Makr)\"");
  EXPECT_EQ(e[4].act, 0);
  EXPECT_EQ(e[5].act, 0);
  EXPECT_EQ(e[1].act, 1);
  EXPECT_EQ(scope.counts().params_by_number, 1u);
  EXPECT_EQ(scope.counts().params_by_name, 3u);
  EXPECT_EQ(scope.counts().bypass_lanes_dropped, 1u);
  EXPECT_EQ(scope.counts().param_auto_points, 4u);  // switched-off lanes are not counted
  EXPECT_EQ(scope.notes().assign_lanes.at("VST3: Prod (Makr)"), 2u);
  EXPECT_EQ(scope.notes().want_params, (RevTextSet{"VST3: Prod (Makr)"}));
}

TEST(RevfxParamEnv, OffsetsAndPluginsAtTheirDefaults) {
  ChainScope scope;
  const std::vector<std::pair<double, double>> pts = {{0, 0.5}};
  // FabFilter: lane 5 without a number or a name match goes to index 3, also at defaults.
  std::string out;
  revfx::write_param_envelopes(out, insert_with("FabFPrQ3", {lane("Band", 5, pts), lane("Low", 1, pts)}), nullptr, true);
  std::vector<Env> e = envelopes(out);
  ASSERT_EQ(e.size(), 1u);  // lane 1 - 2 is negative: dropped
  EXPECT_EQ(e[0].index, 3);
  EXPECT_EQ(e[0].act, 1);
  EXPECT_EQ(e[0].title, "\"Band\"");
  EXPECT_EQ(scope.notes().default_plugin_lanes.at("FabFPrQ3"), 2u);
  // No offset: with its state a switched-off ASSIGN lane, at its defaults not written.
  out.clear();
  revfx::write_param_envelopes(out, insert_with("MakrProd", {lane("Tone", 4, pts)}), nullptr, true);
  EXPECT_EQ(out, "");
  EXPECT_EQ(scope.notes().default_plugin_lanes_dropped.at("MakrProd"), 1u);
  revfx::write_param_envelopes(out, insert_with("MakrProd", {lane("Tone", 4, pts)}), nullptr, false);
  e = envelopes(out);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].index, 3);
  EXPECT_EQ(e[0].title, "\"ASSIGN: Tone\"");
  EXPECT_TRUE(scope.notes().want_params.empty());  // no row names a display
}

TEST(RevfxParamEnv, PointsAndTheirTimes) {
  ChainScope scope;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  revfx::PluginRow row = row_of("VST: Prod");
  std::string out;
  PluginInsert insert = insert_with("FabFPrQ3", {
      lane("Late", 10, {{nan, 0.2}, {48000, 1.5}, {96000, nan}, {144000, -0.5}}),
      lane("AtZero", 11, {{-4800, 0.5}, {0, 0.75}}),
      lane("NotANumber", 12, {{inf, 0.5}, {0, nan}}),
  });
  revfx::write_param_envelopes(out, insert, &row, false);
  const std::vector<std::string> l = lines_of(out);
  std::vector<std::string> points;
  for (const std::string& line : l)
    if (line.rfind("        PT ", 0) == 0) points.push_back(line.substr(8));
  ASSERT_EQ(points.size(), 5u) << out;
  EXPECT_EQ(points[0], "PT 0 0.250000000 0");  // the initial value before a later first point
  EXPECT_EQ(points[1], "PT 1.0000000000 1.000000000 0");
  EXPECT_EQ(points[2], "PT 3.0000000000 0.000000000 0");
  EXPECT_EQ(points[3], "PT 0.0000000000 0.500000000 0");  // before the start: at 0, no extra point
  EXPECT_EQ(points[4], "PT 0.0000000000 0.750000000 0");
  EXPECT_EQ(out.find("nan"), std::string::npos);
  EXPECT_EQ(out.find("inf"), std::string::npos);
  EXPECT_EQ(envelopes(out).size(), 2u);
  EXPECT_NE(out.find("        EGUID "), std::string::npos);
  EXPECT_EQ(scope.counts().param_auto_points, 4u);
}

}  // namespace
}  // namespace korrin
