// Switches, console lines, progress lines and timing. The timing switch is read once per
// process, so each timing case runs in a process of its own (a death test re-runs this binary).
#include "runtime/ptx_sysutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korrin {
namespace {

// env_get reports an unset and an empty variable alike, as false, and leaves the caller's string
// alone in both cases. env_equals tells them apart, since a variable has to be set to equal "".
TEST(sysutil, env_tests) {
  ::unsetenv("KORRIN_T");
  std::string v = "untouched";
  EXPECT_FALSE(sysutil::env_get("KORRIN_T", v));
  EXPECT_FALSE(sysutil::env_equals("KORRIN_T", ""));
  EXPECT_FALSE(sysutil::env_is_zero("KORRIN_T"));
  ::setenv("KORRIN_T", "", 1);
  EXPECT_FALSE(sysutil::env_get("KORRIN_T", v));
  EXPECT_EQ(v, "untouched");
  EXPECT_TRUE(sysutil::env_equals("KORRIN_T", ""));
  struct Case {
    const char* value;
    bool zero;
  };
  for (Case c : {Case{"0", true}, Case{"00", false}, Case{"0 ", false}, Case{"1", false}}) {
    ::setenv("KORRIN_T", c.value, 1);
    EXPECT_EQ(sysutil::env_is_zero("KORRIN_T"), c.zero) << c.value;
    EXPECT_TRUE(sysutil::env_get("KORRIN_T", v));
    EXPECT_EQ(v, c.value);
    EXPECT_TRUE(sysutil::env_equals("KORRIN_T", c.value));
  }
  ::unsetenv("KORRIN_T");
}

TEST(sysutil, console_lines) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sysutil::not_converted("x", 70), 70);
  // The length 8 keeps the NUL and "here" in the string (3 + 1 + 4), so the expected "cut" shows
  // that printing stops at the first NUL.
  sysutil::print_line(std::string("cut\0here", 8));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Not converted: x\ncut\n");
  ::testing::internal::CaptureStderr();
  sysutil::progress(2, "writing", -1, 0);
  sysutil::progress(1, "audio", 3, 10);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "progress 2/3 writing\nprogress 1/3 audio 3/10\n");
}

// Runs body in a fresh process with FALTRIX_TIMING set to value (or unset) and gives what it
// wrote on standard error.
class Timing : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Must run inside the death test's statement and before the first sysutil call there, because that
// call fixes the switch. The parent's environment stays as it was.
void timing_run(const char* value) {
  if (value) ::setenv("FALTRIX_TIMING", value, 1);
  else ::unsetenv("FALTRIX_TIMING");
}

TEST_F(Timing, switch_values) {
  // Off for every value but exactly "1"; a death test's child exits 0 after printing.
  for (const char* value : {"", "0", "01", "1 ", "yes"}) {
    SCOPED_TRACE(value);
    // Exit code 3 reports that a switched-off scope_start handed out a stage, and ^$ demands an
    // empty standard error, so neither the lap nor the summary may write.
    EXPECT_EXIT(
        {
          timing_run(value);
          sysutil::lap("read project");
          sysutil::TimingScope s;
          sysutil::scope_start(s, "Tree::parse");
          if (s.index != -1) std::_Exit(3);
          sysutil::timing_summary();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
  }
  // The first lap has no earlier one to measure from and must show exactly 0.000.
  EXPECT_EXIT(
      {
        timing_run("1");
        sysutil::lap("read project");
        {
          sysutil::TimedStage t("Tree::parse");
        }
        try {
          // The exception ends this stage during unwinding and the call is still counted, which is
          // why the summary expects 2.
          sysutil::TimedStage t("Tree::parse");
          throw 1;
        } catch (int) {
        }
        sysutil::lap("a label longer than twenty-four characters");
        sysutil::timing_summary();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^\\[time\\] read project                0\\.000 s\n"
      "\\[time\\] a label longer than twenty-four characters    +[0-9.]+ s\n"
      "\\[sum\\] Tree::parse                 +[0-9.]+ s in 2 call\\(s\\)\n$");
}

TEST_F(Timing, read_once) {
  EXPECT_EXIT(
      {
        timing_run("0");
        sysutil::lap("first");
        ::setenv("FALTRIX_TIMING", "1", 1);
        sysutil::lap("second");
        sysutil::timing_summary();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(Timing, at_most_256_stages) {
  // Stages 0 to 255 fill the table and 256 to 299 are dropped, so label 299 gets -1 while label 0
  // is found again at index 0. That last scope is never ended, so stage 0 still counts 1 call.
  EXPECT_EXIT(
      {
        timing_run("1");
        static std::string labels[300];
        for (int i = 0; i < 300; ++i) {
          // The array is static so that the labels' characters outlive the loop; the summary still
          // has to print them.
          labels[i] = "stage " + std::to_string(i);
          sysutil::TimedStage t(labels[i].c_str());
        }
        sysutil::TimingScope extra;
        sysutil::scope_start(extra, labels[299].c_str());
        if (extra.index != -1) std::_Exit(3);
        sysutil::scope_start(extra, labels[0].c_str());
        if (extra.index != 0) std::_Exit(4);
        sysutil::timing_summary();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^(\\[sum\\] stage [0-9]+ +[0-9.]+ s in 1 call\\(s\\)\n){256}$");
}

}  // namespace
}  // namespace korrin
