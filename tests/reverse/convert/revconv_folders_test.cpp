// The folder plan: ISBUS texts from the session's track rows and folder table, the members that
// leave a Routing folder they would not play through, and the plan from the track order when
// the table cannot be used; then a folder made by faltrix, back through morvent.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_folders.h"
#include "convert/ptx_revconv_state.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using ptxread::LinkTable;
using ptxread::TrackRow;

constexpr uint32_t kTrack = 1, kRouting = 3, kBasic = 11;

TrackRow row(const std::string& name, uint32_t kind, uint64_t id) {
  TrackRow r;
  r.name = name;
  r.type = kind;
  r.flag = kind == kTrack ? 0 : 1;
  r.id = id;
  return r;
}

RevTrack track(const std::string& name) {
  RevTrack t;
  t.name = name;
  t.pt_name = name;
  return t;
}

struct Plan {
  RevFolderPlan plan;
  RevCounts counts;
  RevNotes notes;
};

Plan plan_of(const std::vector<TrackRow>& rows, const LinkTable& links, bool found,
             const std::vector<std::string>& order, const std::set<std::string>& no_master_send = {}) {
  std::vector<RevTrack> tracks;
  for (const std::string& name : order) tracks.push_back(track(name));
  revconv::RevFolderInputs in;
  in.rows = &rows;
  in.links = &links;
  in.links_found = found;
  in.tracks = &tracks;
  in.no_master_send = &no_master_send;
  Plan p;
  p.plan = revconv::plan_folders(in, p.counts, p.notes);
  return p;
}

using Isbus = std::map<int, std::string>;

TEST(RevconvFolders, TablePlans) {
  // Band (Routing) holds A and B, both routed into it: a folder of one level.
  const std::vector<TrackRow> band = {row("Band", kRouting, 1), row("A", kTrack, 2), row("B", kTrack, 3), row("C", kTrack, 4)};
  Plan p = plan_of(band, {{1, {2, 3}}}, true, {"Band", "A", "B", "C"}, {"A", "B"});
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{0, "1 1"}, {2, "2 -1"}}));
  EXPECT_EQ(p.plan.table_state, 1);
  EXPECT_EQ(p.counts.routing_folders, 1u);
  EXPECT_EQ(p.notes.folder_table_read, 1);
  EXPECT_EQ(p.plan.folder_kind, (std::map<int, std::string>{{0, "routing"}}));
  EXPECT_EQ(p.plan.folder_parent_name, (std::map<int, std::string>{{1, "Band"}, {2, "Band"}}));

  // The same members playing to the main output leave the folder, which becomes a plain track.
  p = plan_of(band, {{1, {2, 3}}}, true, {"Band", "A", "B", "C"});
  EXPECT_TRUE(p.plan.folder_plan.empty());
  EXPECT_EQ(p.counts.routing_folders_plain, 1u);
  EXPECT_EQ(p.counts.routing_folders, 0u);
  EXPECT_EQ(p.notes.main_out_in_routing, (RevTextList{"A out of Band", "B out of Band"}));
  EXPECT_EQ(p.plan.folder_parent_name.size(), 2u) << "the parents as read";

  // A Basic folder inside a Routing one follows it, with its own member.
  const std::vector<TrackRow> nested = {row("R", kRouting, 1), row("x", kTrack, 2), row("Bf", kBasic, 3),
                                        row("y", kTrack, 4)};
  p = plan_of(nested, {{1, {2, 3}}, {3, {4}}}, true, {"R", "x", "Bf", "y"}, {"x", "y"});
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{0, "1 1"}, {1, "2 -1"}, {2, "1 1"}, {3, "2 -1"}}));
  EXPECT_EQ(p.notes.basic_in_routing, (RevTextList{"Bf out of R"}));
  EXPECT_EQ(p.counts.basic_folders, 1u);
  EXPECT_EQ(p.counts.routing_folders, 1u);
  EXPECT_EQ(p.counts.nested_folders, 0u);
  EXPECT_EQ(p.plan.basic_folder_tracks, (std::set<int>{2}));

  // Nested Routing folders close both levels at once.
  const std::vector<TrackRow> deep = {row("Out", kRouting, 1), row("In", kRouting, 2), row("x", kTrack, 3),
                                      row("z", kTrack, 4)};
  p = plan_of(deep, {{1, {2}}, {2, {3}}}, true, {"Out", "In", "x", "z"}, {"In", "x"});
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{0, "1 1"}, {1, "1 1"}, {2, "2 -2"}}));
  EXPECT_EQ(p.counts.nested_folders, 1u);
  EXPECT_EQ(p.counts.routing_folders, 2u);

  // A member written after another folder cannot be placed by the table; the order plan cannot
  // place either folder.
  const std::vector<TrackRow> split = {row("F", kBasic, 1), row("a", kTrack, 2), row("G", kBasic, 3),
                                       row("b", kTrack, 4)};
  p = plan_of(split, {{1, {2}}, {3, {4}}}, true, {"F", "G", "a", "b"});
  EXPECT_EQ(p.plan.table_state, 0);
  EXPECT_TRUE(p.plan.folder_plan.empty());
  EXPECT_EQ(p.notes.folders_not_written_names, (RevTextList{"F", "G"}));
  // When the moved plan fails, the moves are undone and listed as stuck: Basic folder S leaves
  // R, but q, routed into R, is written after S's member.
  const std::vector<TrackRow> stuck = {row("R", kRouting, 1), row("S", kBasic, 2), row("y", kTrack, 3),
                                       row("q", kTrack, 4)};
  p = plan_of(stuck, {{1, {2, 4}}, {2, {3}}}, true, {"R", "S", "y", "q"}, {"y", "q"});
  EXPECT_EQ(p.plan.table_state, 1);
  EXPECT_EQ(p.notes.stuck_in_routing, (RevTextList{"S (in R)"}));
  EXPECT_TRUE(p.notes.basic_in_routing.empty());
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{0, "1 1"}, {1, "1 1"}, {2, "2 -1"}, {3, "2 -1"}}));
  EXPECT_EQ(p.counts.nested_folders, 1u);
}

TEST(RevconvFolders, UnusableTablesFallBackToTheOrderPlan) {
  const std::vector<TrackRow> rows = {row("Band", kRouting, 1), row("A", kTrack, 2), row("B", kTrack, 3),
                                      row("C", kTrack, 4)};
  const std::vector<std::string> order = {"Band", "A", "B", "C"};
  struct Case {
    const char* what;
    LinkTable links;
    bool found;
  };
  const Case cases[] = {
      {"repeated member ids", {{1, {2, 3, 2}}}, true},
      {"a folder linked into itself", {{1, {1, 2, 3}}}, true},
      {"a link from a row that is no folder", {{2, {3}}}, true},
      {"a member id no row has", {{1, {2, 99}}}, true},
      {"no table", {}, false},
  };
  for (const Case& c : cases) {
    const Plan p = plan_of(rows, c.links, c.found, order, {"A", "B"});
    EXPECT_EQ(p.plan.table_state, 0) << c.what;
    EXPECT_EQ(p.notes.folder_table_read, 0) << c.what;
    EXPECT_EQ(p.plan.folder_plan, (Isbus{{0, "1 1"}, {3, "2 -1"}})) << c.what << ": every row up to C is a member";
    EXPECT_TRUE(p.notes.stuck_in_routing.empty()) << c.what;
    EXPECT_TRUE(p.plan.folder_parent_name.empty() || c.found) << c.what;
  }
  // Two folders holding each other loop: the bounded walk ends, and the order plan follows.
  const std::vector<TrackRow> loop = {row("F", kRouting, 1), row("G", kRouting, 2), row("x", kTrack, 3)};
  const Plan p = plan_of(loop, {{1, {2}}, {2, {1, 3}}}, true, {"F", "G", "x"});
  EXPECT_EQ(p.plan.table_state, 0);
  EXPECT_EQ(p.counts.empty_folders, 1u) << "F is followed by G's row";
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{1, "1 1"}, {2, "2 -1"}}));
  EXPECT_TRUE(p.notes.stuck_in_routing.empty());
}

TEST(RevconvFolders, OrderPlanCases) {
  // No folder rows: nothing, table state -1.
  Plan p = plan_of({row("A", kTrack, 1), row("B", kTrack, 2)}, {}, false, {"A", "B"});
  EXPECT_TRUE(p.plan.folder_plan.empty());
  EXPECT_EQ(p.plan.table_state, -1);
  // A folder row right before the next one is empty; a row after the last folder row belongs to
  // it; a member written away from its folder keeps the folder from being written.
  p = plan_of({row("E", kBasic, 1), row("F", kBasic, 2), row("a", kTrack, 3), row("b", kTrack, 4)}, {}, false,
              {"E", "F", "a", "b"});
  EXPECT_EQ(p.counts.empty_folders, 1u);
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{1, "1 1"}, {3, "2 -1"}}));
  EXPECT_EQ(p.counts.basic_folders, 1u);
  p = plan_of({row("F", kBasic, 1), row("a", kTrack, 2), row("b", kTrack, 3), row("G", kBasic, 4), row("z", kTrack, 5)},
              {}, false, {"F", "a", "z", "b", "G"});
  EXPECT_TRUE(p.plan.folder_plan.empty()) << "z sits among F's members, G's track after its member";
  EXPECT_EQ(p.notes.folders_not_written_names, (RevTextList{"F", "G"}));
  // A folder after a member of an earlier folder may have been nested: counted as not placed.
  p = plan_of({row("F", kBasic, 1), row("a", kTrack, 2), row("G", kBasic, 3), row("b", kTrack, 4)}, {}, false,
              {"F", "a", "G", "b"});
  EXPECT_EQ(p.plan.folder_plan, (Isbus{{0, "1 1"}, {1, "2 -1"}, {2, "1 1"}, {3, "2 -1"}}));
  EXPECT_EQ(p.counts.folders_unplaced, 1u);
  // A leg without a Pro Tools name takes its row from the track before it.
  std::vector<RevTrack> tracks = {track("F"), track("a"), track("a [R]")};
  tracks[2].pt_name.clear();
  const std::vector<TrackRow> rows = {row("F", kBasic, 1), row("a", kTrack, 2)};
  revconv::RevFolderInputs in;
  in.rows = &rows;
  in.tracks = &tracks;
  RevCounts counts;
  RevNotes notes;
  EXPECT_EQ(revconv::plan_folders(in, counts, notes).folder_plan, (Isbus{{0, "1 1"}, {2, "2 -1"}}));
}

// faltrix writes folder "Band" holding "A" and "B" as a Routing folder they play through; morvent
// gives it back as a REAPER folder.
class RevFolderRun : public revtest::RevTest {};

TEST_F(RevFolderRun, FolderComesBackThroughBothConverters) {
  testing::TempDir work;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (work.path() / "a.wav").string(), "synth", "1", "sine", "440"}));
  const auto block = [](const char* name, const char* isbus, bool item) {
    std::string t = std::string("  <TRACK\n    NAME \"") + name + "\"\n    ISBUS " + isbus + "\n";
    if (item) t += "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n";
    return t + "  >\n";
  };
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";
  text += block("Band", "1 1", false) + block("A", "0 0", true) + block("B", "2 -1", true) + block("C", "0 0", true) + ">\n";
  const std::string back = through_both(text, work.path());
  const auto isbus_of = [&back](const std::string& name) {
    const size_t at = back.find("    NAME \"" + name + "\"\n");
    if (at == std::string::npos) return std::string("(no track)");
    const size_t line = back.find("    ISBUS ", at);
    return back.substr(line + 10, back.find('\n', line) - line - 10);
  };
  EXPECT_EQ(isbus_of("Band"), "1 1") << back;
  EXPECT_EQ(isbus_of("A"), "0 0");
  EXPECT_EQ(isbus_of("B"), "2 -1");
  EXPECT_EQ(isbus_of("C"), "0 0");
  const RevState& s = revconv::state();
  EXPECT_EQ(s.counts.routing_folders, 1u);
  EXPECT_EQ(s.folders.table_state, 1);
  EXPECT_TRUE(s.notes.main_out_in_routing.empty());
}

}  // namespace
}  // namespace korrin
