// The strip list of the writing stage: each strip named after the mix record inside its block,
// path names resolved to the strip that takes them, and the I/O paths section of the middle
// model.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_strips.h"

namespace korrin {
namespace {

ptxread::StripRouting strip(const std::string& name, uint64_t start, uint64_t end) {
  ptxread::StripRouting s;
  s.name = name;
  s.strip_start = start;
  s.strip_end = end;
  return s;
}

ptxread::TrackMix mix(const std::string& name, uint64_t offset, bool found = true) {
  ptxread::TrackMix m;
  m.name = name;
  m.fader_offset = offset;
  m.found = found ? 1 : 0;
  return m;
}

// A strip takes the first present mix record (in record order) strictly inside its block, else
// keeps its own name; a block whose end is not after its start holds nothing.
TEST(RevStrips, NamesFromTheMixRecords) {
  const std::vector<ptxread::StripRouting> strips{strip("s1", 100, 200), strip("s2", 200, 300),
                                                   strip("s3", 300, 400), strip("s4", 500, 500)};
  const std::vector<ptxread::TrackMix> mixes{mix("late", 250), mix("early", 220), mix("edge", 300),
                                              mix("gone", 350, false), mix("at", 500)};
  EXPECT_EQ(revconv::name_strips(strips, mixes), (std::vector<std::string>{"s1", "late", "s3", "s4"}));
  EXPECT_TRUE(revconv::name_strips({}, mixes).empty());
}

// By the output table first (count 1), else by the strips that take the path's channels.
TEST(RevStrips, BusNamesResolve) {
  ptxread::BusPathNames map;
  map.output_names["Verb out"] = "Verb";
  map.bus_channels["FX 1-2"] = {3, 4};
  map.bus_channels["Solo"] = {9};
  map.bus_channels["Mono"] = {5, 6};
  map.channel_names[3] = "Aux L";
  map.channel_names[4] = "Aux R";
  map.channel_names[5] = "Both";
  map.channel_names[6] = "Both";
  struct Case {
    const char* path;
    const char* name;
    int count;
  };
  for (const Case& c : std::vector<Case>{{"Verb out", "Verb", 1},
                                         {"FX 1-2", "Aux L", 2},
                                         {"Mono", "Both", 1},
                                         {"Solo", "", 0},
                                         {"Nowhere", "", 0}}) {
    int count = -1;
    EXPECT_EQ(revconv::resolve_bus_name(map, c.path, &count), c.name) << c.path;
    EXPECT_EQ(count, c.count) << c.path;
  }
  EXPECT_EQ(revconv::resolve_bus_name(map, "FX 1-2"), "Aux L");
}

TEST(RevStrips, IoPathsSection) {
  std::string out;
  revconv::write_io_paths_section(out, {});
  EXPECT_EQ(out, "");
  std::vector<ptxread::IoPath> paths(3);
  paths[0].kind = 0;
  paths[0].name = "In 1-2";
  paths[0].channels = {1, 2};
  paths[0].id = 0x0000000100000002ULL;
  paths[1].kind = 4;
  paths[1].name = "say \"x\"";
  paths[1].id = 0xFFFFFFFFFFFFFFFFULL;
  paths[2].kind = 6;
  paths[2].name = "Inst out";
  paths[2].channels = {7};
  revconv::write_io_paths_section(out, paths);
  EXPECT_EQ(out,
            "  <PROTOOLS_SECTION\n    <IO_PATHS\n"
            "      PATH kind=hw_in name=\"In 1-2\" channels=1,2 id=0000000100000002\n"
            "      PATH kind=4 name='say \"x\"' channels=none id=ffffffffffffffff\n"
            "      PATH kind=plugin_out name=\"Inst out\" channels=7 id=0000000000000000\n"
            "    >\n  >\n");
}

}  // namespace
}  // namespace korrin
