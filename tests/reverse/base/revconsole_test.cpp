// morvent's console: say's formatting (whole texts up to 16 MiB, the first 4095 bytes beyond),
// the capture and the sink, the one problem of a conversion, the progress lines and the pause.
#include "base/ptx_revconsole.h"

#include <cstdio>
#include <cwchar>

#include <gtest/gtest.h>

#include "convert/ptx_revconv.h"
#include "reverse/convert/morvent_run.h"
#include "runtime/ptx_compat.h"
#include "support/support.h"

namespace korrin {
namespace {

// Keeps every text written, one entry a write.
class KeptSink : public PtxSink {
 public:
  void write(const char* text) override { writes.emplace_back(text); }
  std::vector<std::string> writes;
};

class RevConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_entry_state();
    saved_ = revutil::console().sink;
    revutil::console().sink = &sink;
  }
  void TearDown() override {
    revutil::console().sink = saved_;
    testing::reset_entry_state();
  }
  KeptSink sink;

 private:
  PtxSink* saved_ = nullptr;
};

TEST_F(RevConsole, TextsArriveWholeUpTo16MiB) {
  struct Case {
    size_t length;
    size_t arrives;
  };
  const size_t mib16 = size_t{16} << 20;
  for (const Case& k : std::vector<Case>{{0, 0},
                                         {4095, 4095},
                                         {4096, 4096},
                                         {5000, 5000},
                                         {mib16 - 1, mib16 - 1},
                                         {mib16, 4095},
                                         {mib16 + 100, 4095}}) {
    SCOPED_TRACE(k.length);
    sink.writes.clear();
    std::string text(k.length, 'a');
    if (k.length > 0) text[0] = 'B';
    std::string captured;
    revutil::console().capture = &captured;
    revutil::say("%s", text.c_str());
    revutil::console().capture = nullptr;
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0].size(), k.arrives);
    EXPECT_EQ(sink.writes[0], text.substr(0, k.arrives));
    EXPECT_EQ(captured, sink.writes[0]);
  }
  // Arguments fill the format; a session text given as an argument is printed as it stands.
  sink.writes.clear();
  revutil::say("  %s has %d track(s), %zu bytes\n", "50%s %n", 3, size_t{1} << 33);
  EXPECT_EQ(sink.writes, std::vector<std::string>{"  50%s %n has 3 track(s), 8589934592 bytes\n"});
}

// (The Windows C runtime drops such a character and formats the rest: no failure to make there.)
#ifndef _WIN32
// A name read from a session or given as a path reaches the console escaped as faltrix shows
// names (its repr without the quotes): control bytes, escape sequences, invisible characters and
// bytes that are not UTF-8; line feeds, tabs, quotes, backslashes and UTF-8 letters stand as
// they are. The capture holds the same text.
TEST_F(RevConsole, NamesWithControlBytesAreShownEscaped) {
  struct Case {
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"Gtr", "Gtr"},
      {"a\x1b[31mred", "a\\x1b[31mred"},
      {"bell\x07", "bell\\x07"},
      {"del\x7f", "del\\x7f"},
      {"back\rover", "back\\rover"},
      {"\xff\xfe", "\\udcff\\udcfe"},
      {"csi \xc2\x9b" "2J", "csi \\x9b2J"},
      {"zero\xe2\x80\x8bwidth", "zero\\u200bwidth"},
      {"Caf\xc3\xa9", "Caf\xc3\xa9"},
      {"C:\\Audio\\Vox", "C:\\Audio\\Vox"},
      {"it's \"Vox\"", "it's \"Vox\""},
      {"tab\tand\nline", "tab\tand\nline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    sink.writes.clear();
    std::string captured;
    revutil::console().capture = &captured;
    revutil::say("  Track \"%s\"\n", c.name);
    revutil::console().capture = nullptr;
    const std::string line = std::string("  Track \"") + c.shown + "\"\n";
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0], line);
    EXPECT_EQ(captured, line);
    // Escaped exactly as faltrix's quoted names, where those escape anything.
    const std::string name = c.name;
    if (name.find_first_of("\\'\"\t\n") == std::string::npos) {
      EXPECT_EQ(compat::repr_os_str(name), "'" + std::string(c.shown) + "'");
    }
  }
}

// Through a whole run: a session path holding an escape sequence is shown escaped in the
// refusal, and no byte of it reaches the console as it is.
TEST_F(RevConsole, ARunShowsAStrangePathEscaped) {
  testing::TempDir dir;
  RevOptions o;
  o.input = (dir.path() / "a\x1b]0;title\x07.ptx").string();
  ApiCapture capture;
  EXPECT_EQ(revconv::convert(o, &capture, nullptr), 1);
  EXPECT_NE(capture.console_text.find("a\\x1b]0;title\\x07.ptx"), std::string::npos) << capture.console_text;
  std::string written;
  for (const std::string& w : sink.writes) written += w;
  for (const std::string* text : {&written, &capture.console_text})
    for (const char ch : *text) {
      const auto b = static_cast<unsigned char>(ch);
      EXPECT_TRUE(b >= 0x20 ? b < 0x7f : b == '\n') << static_cast<int>(b);
    }
}

TEST_F(RevConsole, AFormattingErrorGivesAnEmptyText) {
  // A wide character that the C locale cannot write makes the formatter fail every time.
  const wchar_t bad[] = {static_cast<wchar_t>(0x20AC), 0};
  revutil::say("x%lsy", bad);
  EXPECT_EQ(sink.writes, std::vector<std::string>{""});
}
#endif

TEST_F(RevConsole, CaptureHoldsOnlyWhatIsSaidWhileItIsSet) {
  revutil::say("before\n");
  std::string first;
  revutil::console().capture = &first;
  revutil::say("one %d\n", 1);
  revutil::console().capture = nullptr;
  revutil::say("between\n");
  std::string second;
  revutil::console().capture = &second;
  revutil::say("two\n");
  revutil::console().capture = nullptr;
  EXPECT_EQ(first, "one 1\n");
  EXPECT_EQ(second, "two\n");
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"before\n", "one 1\n", "between\n", "two\n"}));
}

TEST_F(RevConsole, WithoutASinkTextsGoToStandardOutput) {
  revutil::console().sink = nullptr;
  ::testing::internal::CaptureStdout();
  revutil::say("plain %s\n", "text");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plain text\n");
  StdoutSink out;
  revutil::console().sink = &out;
  ::testing::internal::CaptureStdout();
  revutil::say("no line break");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no line break");
}

TEST_F(RevConsole, TheFirstProblemIsTheOneKept) {
  revutil::record_problem("unreadable", "not a session (code -1)");
  revutil::record_problem("unmatched-tracks", "2 tracks");
  EXPECT_EQ(revutil::console().problem_kind, "unreadable");
  EXPECT_EQ(revutil::console().problem_detail, "not a session (code -1)");
}

TEST_F(RevConsole, ProgressLinesAndThePause) {
  StderrProgress progress;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(progress.step(3, 6, "Lead Vocal 1/12"));
  EXPECT_TRUE(progress.step(6, 6, "done"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "progress 3/6 Lead Vocal 1/12\nprogress 6/6 done\n");

  testing::TempDir dir;
  testing::write_file(dir.path() / "keys", "q\n");
  ASSERT_NE(std::freopen((dir.path() / "keys").string().c_str(), "r", stdin), nullptr);
  EXPECT_EQ(revutil::press_enter(), 'q');
  EXPECT_EQ(sink.writes, std::vector<std::string>{"\n  Press Enter to close.\n"});
#ifdef _WIN32
  ASSERT_NE(std::freopen("NUL", "r", stdin), nullptr);
#else
  ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
#endif
  EXPECT_EQ(revutil::press_enter(), EOF);
}

}  // namespace
}  // namespace korrin
