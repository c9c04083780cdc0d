// The sends planner's memo, seen through the timing table: the same inputs plan once, a fifth
// distinct input drops the oldest of four, and a change of the run tables' contents at equal
// counts plans anew. The timing switch is read once per process, so this test has an
// executable of its own.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "record/ptx_runtables.h"
#include "platform/process.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

// Timing on, as each case may run in a process of its own.
void timing() {
  sysutil::set_env("FALTRIX_TIMING", "1");
  ASSERT_TRUE(sysutil::timing_on());
}

int plan_once_calls() {
  ::testing::internal::CaptureStderr();
  sysutil::timing_summary();
  std::istringstream sums(::testing::internal::GetCapturedStderr());
  const std::regex sum_line(R"(\[sum\] (.{24}) +[0-9]+\.[0-9]{3} s in ([0-9]+) call\(s\))");
  for (std::string line; std::getline(sums, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, sum_line)) continue;
    std::string label = m[1];
    label.erase(label.find_last_not_of(' ') + 1);
    if (label == "mmsends:plan_once") return std::stoi(m[2]);
  }
  return 0;
}

std::string model_with(const std::string& verb_lines) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  PANLAW 1\n"
      "  PANLAWFLAGS 3\n  <TRACK\n    NAME Src\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
      "      <SOURCE WAVE\n        FILE a.wav\n      >\n    >\n  >\n  <TRACK\n    NAME Verb\n" +
      verb_lines + "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n>\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

bool has_text(const std::vector<std::string>& list, const std::string& part) {
  for (const std::string& s : list)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

TEST(mmsends_memo, plans_once_per_input_and_keeps_four) {
  timing();
  const TrackWidths widths{{"Src", 1}};
  const auto ask = [&](const std::string& model, double rate = 48000) {
    SendsPlan plan;
    std::string error;
    EXPECT_TRUE(mmsends::plan(model, widths, {}, plan, error, rate)) << error;
    return plan;
  };
  const std::string a = model_with("");
  const SendsPlan first = ask(a);
  ASSERT_EQ(first.aux_tracks.size(), 1u);
  const SendsPlan again = ask(a);
  EXPECT_EQ(plan_once_calls(), 1);
  EXPECT_EQ(again.notes, first.notes);
  EXPECT_EQ(again.aux_tracks.size(), 1u);

  // Four more distinct inputs: the first is dropped, the latest kept.
  ask(a, 44100);
  ask(a, 96000);
  ask(a, 0);
  ask(model_with("    VOLPAN 0.5 0 -1 -1 1\n"));
  EXPECT_EQ(plan_once_calls(), 5);
  ask(model_with("    VOLPAN 0.5 0 -1 -1 1\n"));
  ask(a, 0);
  EXPECT_EQ(plan_once_calls(), 5);
  ask(a);
  EXPECT_EQ(plan_once_calls(), 6);
}

// With the key pairs ready, the track's entry in index_shifts takes plug-ins off the aux
// track's count: a rerun whose shift changes at the same number of entries plans anew.
TEST(mmsends_memo, the_key_holds_the_run_tables_contents) {
  timing();
  const TrackWidths widths{{"Src", 1}};
  const std::string model = model_with(
      "    <FXCHAIN\n      <JS one\n      >\n      <JS two\n      >\n    >\n");
  key_pairs_ready() = true;
  index_shifts()[2] = 1;
  SendsPlan plan;
  std::string error;
  ASSERT_TRUE(mmsends::plan(model, widths, {}, plan, error, 48000));
  EXPECT_TRUE(has_text(plan.unwritten, "its 1 plug-in(s) are not written"));
  const int before = plan_once_calls();
  index_shifts()[2] = 2;
  ASSERT_TRUE(mmsends::plan(model, widths, {}, plan, error, 48000));
  EXPECT_EQ(plan_once_calls(), before + 1);
  EXPECT_FALSE(has_text(plan.unwritten, "plug-in(s) are not written"));

  sends_memo_map()[2] = {{1, "Dyn3 Compressor", "0"}};
  ASSERT_TRUE(mmsends::plan(model, widths, {}, plan, error, 48000));
  sends_memo_map()[2] = {{1, "Dyn3 Gate", "0"}};
  ASSERT_TRUE(mmsends::plan(model, widths, {}, plan, error, 48000));
  EXPECT_EQ(plan_once_calls(), before + 3);
  ASSERT_TRUE(mmsends::plan(model, widths, {}, plan, error, 48000));
  EXPECT_EQ(plan_once_calls(), before + 3);

  key_pairs_ready() = false;
  index_shifts().clear();
  sends_memo_map().clear();
}

}  // namespace
}  // namespace korrin
