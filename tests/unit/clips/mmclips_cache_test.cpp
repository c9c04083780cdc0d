// The clip plan's one-entry cache, seen through the timing table: a text read successfully is
// read once however often it is asked for, and a failed read in between leaves it cached. The
// timing switch is read once per process, so this test has an executable of its own.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "clips/ptx_mmclips.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

TEST(mmclips_cache, a_text_is_read_once) {
  sysutil::set_env("FALTRIX_TIMING", "1");
  ASSERT_TRUE(sysutil::timing_on());
  const std::string model = "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <TRACK\n    >\n  >\n>\n";
  ClipPlan plan;
  std::string error;
  ASSERT_TRUE(mmclips::read_plan(model, plan, error));
  EXPECT_FALSE(mmclips::read_plan("", plan, error));
  EXPECT_TRUE(plan.tracks.empty());
  ASSERT_TRUE(mmclips::read_plan(model, plan, error));
  EXPECT_EQ(plan.tracks.size(), 1u);
  ASSERT_TRUE(mmclips::read_plan(model, plan, error));

  ::testing::internal::CaptureStderr();
  sysutil::timing_summary();
  std::istringstream sums(::testing::internal::GetCapturedStderr());
  const std::regex sum_line(R"(\[sum\] (.{24}) +[0-9]+\.[0-9]{3} s in ([0-9]+) call\(s\))");
  std::map<std::string, int> calls;
  for (std::string line; std::getline(sums, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, sum_line)) continue;
    std::string label = m[1];
    label.erase(label.find_last_not_of(' ') + 1);
    calls[label] = std::stoi(m[2]);
  }
  // Four asks; the model read once and the empty text once.
  EXPECT_EQ(calls["mmclips:read_plan"], 4);
  EXPECT_EQ(calls["mmclips:read_plan (read)"], 2);
}

}  // namespace
}  // namespace korrin
