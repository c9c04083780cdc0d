// I/O paths, buses and bus names: the real sessions' paths and path names (keyed by the stored
// index, not by the place in the path list), their stereo bus names, and on tables built by
// hand the path block's bounds, duplicates, the pairing of buses with strips, the instrument
// outputs' owners and users, and the bus pair names.
#include "decode/ptx_ptxread_paths.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/plain_sessions.h"
#include "support/ptxread_tables.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using korrin::testing::block;
using korrin::testing::data_of;
using korrin::testing::le40;
using korrin::testing::le64;
using korrin::testing::zeros;
using korrin::testing::le16;
using korrin::testing::le32;
using korrin::testing::pt;

std::string session(const std::vector<std::string>& blocks) {
  return korrin::testing::plain_session(blocks, 32);
}

const std::string kMarker("\x2A\x00\x00\x00", 4);

// An I/O path block: kind, name, channels, the id marker and the id's two halves.
std::string io_path(uint8_t kind, const std::string& name, const std::vector<uint16_t>& channels,
                    uint32_t first, uint32_t second, bool marker = true, size_t after = 4) {
  std::string body = std::string(1, static_cast<char>(kind)) + zeros(1) + pt(name) +
                     le32(static_cast<uint32_t>(channels.size()));
  for (uint16_t c : channels) body += le16(c);
  body += zeros(3) + (marker ? kMarker : zeros(4)) + le32(first) + le32(second) + zeros(after);
  return block(0x1021, {body});
}

TEST(PtxreadPaths, RealSessionsPathsAndPathNames) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    size_t paths;
    size_t buses;
    std::map<uint32_t, std::string> names;
  } cases[] = {{"RT", 48, 45, {{2, "Monitors"}}},
               {"TP", 214, 1, {{127, "Main 51.Stereo"}}},
               {"FM", 97, 96, {{1, "MAIN OUTPUT"}}},
               {"GAM", 43, 36, {{4, "Built-in Output 1-2"}}},
               {"RP", 37, 36, {{1, "Output 1-2"}, {4, "Bus 1-2"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string s = korrin::testing::plain_fixture(c.key);
    ASSERT_FALSE(s.empty());
    std::vector<IoPath> paths;
    read_io_paths(data_of(s), s.size(), paths);
    EXPECT_EQ(paths.size(), c.paths);
    size_t buses = 0;
    for (const IoPath& p : paths) {
      buses += p.kind == kPathBus;
      EXPECT_EQ(s[p.offset], 'Z');
      EXPECT_LE(p.channels.size(), 16u);
    }
    EXPECT_EQ(buses, c.buses);
    read_io_paths(data_of(s), s.size(), paths);
    EXPECT_EQ(paths.size(), c.paths) << "a second read appends nothing";
    std::map<uint32_t, std::string> names;
    read_path_names(data_of(s), s.size(), names);
    EXPECT_EQ(names, c.names);
  }
  // RT's place 2 in the path list is a bus, not its path index 2.
  const std::string rt = korrin::testing::plain_fixture("RT");
  std::vector<IoPath> paths;
  read_io_paths(data_of(rt), rt.size(), paths);
  ASSERT_GT(paths.size(), 2u);
  EXPECT_NE(paths[2].name, "Monitors");
}

TEST(PtxreadPaths, RealSessionsStereoBusNames) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const auto names_of = [](const char* key) {
    const std::string s = korrin::testing::plain_fixture(key);
    std::vector<std::string> names;
    collect_bus_names(data_of(s), s.size(), names);
    return names;
  };
  const std::vector<std::string> rp = names_of("RP");
  EXPECT_EQ(rp, (std::vector<std::string>{"Bus 1-2", "Bus 11-12", "Bus 13-14", "Bus 15-16", "Bus 17-18",
                                          "Bus 19-20", "Bus 21-22", "Bus 23-24", "Bus 3-4", "Bus 5-6",
                                          "Bus 7-8", "Bus 9-10"}));
  const std::vector<std::string> rt = names_of("RT");
  const std::set<std::string> in_rt(rt.begin(), rt.end());
  for (const char* name : {"Bus 1-2", "Monitors", "Cue 1", "Output"}) EXPECT_TRUE(in_rt.count(name)) << name;
  // FoolMe's stereo files' names are among them too (the driver drops track names).
  const std::vector<std::string> fm = names_of("FM");
  const std::set<std::string> in_fm(fm.begin(), fm.end());
  for (const char* name : {"MAIN OUTPUT", "DRUMS SUB", "Bass 1_bip", "Bus 63-64"}) EXPECT_TRUE(in_fm.count(name)) << name;
}

TEST(PtxreadPaths, PathBlockBoundsAndDuplicates) {
  const std::string bytes = session({
      io_path(2, "Bus 1-2", {1, 2}, 0x11, 0x22),
      io_path(2, "Bus 1-2", {1, 2}, 0x11, 0x22),  // the same again
      io_path(2, "Bus 1-2", {3, 4}, 0x11, 0x22),  // other channels: a path of its own
      io_path(1, std::string(80, 'n'), {1}, 1, 2),
      io_path(1, std::string(81, 'n'), {1}, 1, 3),
      io_path(0, "In", std::vector<uint16_t>(16, 1), 4, 5),
      io_path(0, "Wide", std::vector<uint16_t>(17, 1), 4, 6),
      io_path(3, "Nomark", {1}, 4, 7, false),
      io_path(3, "Late", {1}, 4, 8, true, 0),  // the marker in the block's last 12 bytes
      io_path(4, "None", {}, 9, 10),
  });
  std::vector<IoPath> paths;
  read_io_paths(data_of(bytes), bytes.size(), paths);
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0].id, (uint64_t{0x22} << 32) | 0x11);
  EXPECT_EQ(paths[0].channels, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(paths[1].channels, (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(paths[2].name.size(), 80u);
  EXPECT_EQ(paths[3].channels.size(), 16u);
  EXPECT_EQ(paths[4].name, "None");
  EXPECT_TRUE(paths[4].channels.empty());
  EXPECT_EQ(path_kind_name(paths[0].kind), "bus");
  EXPECT_EQ(path_kind_name(paths[4].kind), "4");
  EXPECT_EQ(path_kind_name(kPathPluginOut), "plugin_out");
  EXPECT_EQ(path_kind_name(kPathHwIn), "hw_in");
}

StripRouting strip(const std::string& name, uint64_t start, uint64_t end, const std::string& output,
                   uint32_t low, uint32_t high) {
  StripRouting s;
  s.name = name;
  s.strip_start = start;
  s.strip_end = end;
  s.output_name = output;
  s.output_id = IoPathId{low, high};
  s.output_matched = low || high ? 1 : 0;
  return s;
}

// A strip that takes the path as its input.
StripRouting taking(const std::string& name, uint64_t start, int kind, const std::string& input, uint32_t low,
                    uint32_t high) {
  StripRouting s = strip(name, start, start + 10, "Out 1-2", 9, 1);
  s.input_kind = kind;
  s.input_name = input;
  s.input_id = IoPathId{low, high};
  return s;
}

TEST(PtxreadPaths, BusesPairedWithTheStripsTheyServe) {
  const std::string bytes = session({io_path(2, "Bus 9-10", {9, 10}, 7, 1), io_path(2, "Shared", {1, 2}, 8, 1),
                                     io_path(2, "Shared", {3, 4}, 8, 2), io_path(1, "Out 1-2", {1, 2}, 9, 1)});
  std::vector<StripRouting> strips = {
      taking("Verb", 0, 2, "Bus 9-10", 7, 1),
      taking("Gtr", 10, 0, "In 1-2", 9, 1),     // a hardware input: no bus
      taking("Keys", 20, 2, "Bus 9-10", 0, 0),  // its input matched no path
      taking("Room", 30, 2, "Shared", 8, 2),
  };
  // A strip that plays into a bus does not take it.
  strips.push_back(strip("Src", 40, 50, "Bus 9-10", 7, 1));
  BusPathNames out;
  map_bus_paths(data_of(bytes), bytes.size(), strips, {"Verb track", "", "", "", ""}, out);
  EXPECT_EQ(out.bus_channels, (std::map<std::string, std::vector<uint32_t>>{{"Bus 9-10", {9, 10}}}))
      << "a name two buses use has no channels";
  EXPECT_EQ(out.output_names,
            (std::map<std::string, std::string>{{"Bus 9-10", "Verb track"}, {"Shared", "Room"}}));
  EXPECT_EQ(out.channel_names,
            (std::map<uint32_t, std::string>{{9, "Verb track"}, {10, "Verb track"}, {3, "Room"}, {4, "Room"}}));
}

TEST(PtxreadPaths, InstrumentOutputsTheirOwnersAndUsers) {
  // Strip blocks as ranges of the bytes; the instrument's output path id is referred to inside
  // its own strip and inside the strip that takes it as its input.
  const std::string paths = io_path(6, "Synth 3-4", {3, 4}, 0x31, 0x41) + io_path(6, "Zero", {0, 1}, 0x32, 0x41) +
                            io_path(6, "Alone", {5}, 0x33, 0x41) + io_path(6, "Empty", {}, 0x34, 0x41);
  const std::string id = kMarker + le32(0x31) + le32(0x41);
  const std::string owner = zeros(8) + id + zeros(8);
  const std::string unnamed_user = zeros(8) + id + zeros(8);
  const std::string user = zeros(8) + id + zeros(8);
  const std::string bytes = session({paths, owner, unnamed_user, user});
  const uint64_t o = 20 + paths.size();
  std::vector<StripRouting> strips = {
      // holds Keys' block too, but comes after it in the list
      strip("Outer", o + 2 * owner.size() - 2, bytes.size(), "", 0, 0),
      strip("Synth", o, o + owner.size(), "Synth 3-4", 0x31, 0x41),
      strip("", o + owner.size(), o + 2 * owner.size(), "", 0, 0),
      strip("Keys", o + 2 * owner.size(), o + 3 * owner.size(), "", 0, 0),
  };
  std::swap(strips[0], strips[3]);  // Keys first in the list, Outer last
  std::vector<PluginOutputRoute> routes;
  read_io_paths_kind6(data_of(bytes), bytes.size(), strips, routes);
  ASSERT_EQ(routes.size(), 2u) << "a first channel of 0 and no channels give no route";
  const PluginOutputRoute& r = routes[0];
  EXPECT_EQ(r.path_name, "Synth 3-4");
  EXPECT_EQ(r.pair, 2);
  EXPECT_EQ(r.pair_next, 5);
  EXPECT_EQ(r.owner_name, "Synth");
  EXPECT_EQ(r.owner_offset, o);
  // The owner's own reference is passed over; the unnamed strip's holds no name; Keys takes it.
  EXPECT_EQ(r.user_name, "Keys");
  EXPECT_EQ(r.user_offset, o + 2 * owner.size());
  EXPECT_EQ(routes[1].path_name, "Alone");
  EXPECT_EQ(routes[1].pair, 3);
  EXPECT_EQ(routes[1].owner_name, "");
  EXPECT_EQ(routes[1].user_name, "");
}

TEST(PtxreadPaths, PathNamesByStoredIndex) {
  const auto names_block = [](uint16_t index, const std::string& rest) {
    return block(0x260E, {le16(index), rest});
  };
  const std::string bytes = session({
      names_block(3, zeros(6) + pt("Bus 1-2") + zeros(2)),
      names_block(0xFFFF, pt("Skipped") + zeros(2)),
      names_block(5, std::string("\x05\x00\x00\x00\x01", 5) + zeros(8)),  // no acceptable name
      names_block(7, pt("First") + zeros(2)),
      names_block(7, pt("Later") + zeros(2)),
      names_block(9, zeros(2) + le32(81) + std::string(81, 'x')),
  });
  std::map<uint32_t, std::string> names;
  read_path_names(data_of(bytes), bytes.size(), names);
  EXPECT_EQ(names, (std::map<uint32_t, std::string>{{3, "Bus 1-2"}, {7, "Later"}}));
}

TEST(PtxreadPaths, BusPairNamesAndStereoBusNames) {
  struct Case {
    const char* name;
    bool pair;
    const char* first;
    const char* second;
  } cases[] = {{"Bus 1-2", true, "Bus 1", "Bus 2"}, {"Bus 63-64", true, "Bus 63", "Bus 64"},
               {"Bus 1-", false, "", ""},          {"Bus -2", false, "", ""},
               {"Bus 1a-2", false, "", ""},        {"Bus 12", false, "", ""},
               {"Bux 1-2", false, "", ""},         {"Bus 1-2-3", false, "", ""}};
  for (const Case& c : cases) {
    std::string first, second;
    EXPECT_EQ(is_bus_pair_name(c.name, first, second), c.pair) << c.name;
    if (c.pair) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(second, c.second);
    }
  }
  const std::string bytes = session({pt("Synth"), pt("Synth.L"), zeros(1), pt("Synth.R"), pt("Pad"), pt("Pad.L"),
                                     pt("Bus 1-2"), pt("Bus 1"), pt("Bus 2"), pt("Bus 3-4"), pt("Bus 3"),
                                     pt("Bus Echo"), pt("Bus Echo.L"), pt("Bus Echo.R"), pt("take.wav"),
                                     pt("Audio Files")});
  std::vector<std::string> names;
  collect_bus_names(data_of(bytes), bytes.size(), names);
  EXPECT_EQ(names, (std::vector<std::string>{"Bus 1-2", "Synth"}));
}

}  // namespace
}  // namespace korrin::ptxread
