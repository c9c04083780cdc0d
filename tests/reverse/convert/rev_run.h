// For the driver's tests: a conversion run in-process with its console text, result, problem and
// progress steps, the decoders bound to a test's answers, and the process-wide switches restored
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_sessionsource.h"
#include "support/cli_run.h"
#include "support/support.h"

namespace korrin::revtest {

// Keeps the console texts off standard output.
class RecordingSink : public PtxSink {
 public:
  void write(const char* text) override { text_ += text; }
  std::string text_;
};

class RecordingProgress : public drusel::Progress {
 public:
  bool step(int index, int total, const char* name) override {
    steps.emplace_back(index, total, name);
    return true;
  }
  std::vector<std::tuple<int, int, std::string>> steps;
};

// The decoders' answers a test gives.
struct DecoderAnswers {
  revdecoders::SavedByText saved_by;
  std::vector<revdecoders::TempoEvent> tempo_map;
  revdecoders::MediaFiles media_files;
};

// Decoders that return the answers, whatever the bytes.
inline revdecoders::Decoders fake_decoders(DecoderAnswers answers) {
  revdecoders::Decoders d;
  d.read_saved_by = [answers](const uint8_t*, uint64_t, revdecoders::SavedByText& out) { out = answers.saved_by; };
  d.read_tempo_map = [answers](const uint8_t*, uint64_t) { return answers.tempo_map; };
  d.read_media_files = [answers](const uint8_t*, uint64_t, revdecoders::MediaFiles& out) {
    for (const auto& [name, text] : answers.media_files) out.emplace(name, text);
  };
  return d;
}

struct RunResult {
  int result = 0;
  std::string console;  // the capture record's console text
  std::string problem_kind;
  std::string problem_detail;
};

// Sets a recording sink and the stand-in decoders; restores the sink, the decoders and the
// loader's switches afterwards.
class RevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    revutil::console().sink = &sink_;
    revdecoders::bound() = revdecoders::stand_ins();
    SessionSource::allow_unknown_version = false;
    SessionSource::reported_version = 12;
    SessionSource::load_observer = [this](const std::string&, int64_t rate) { loads.push_back(rate); };
  }
  void TearDown() override {
    revutil::console().sink = nullptr;
    revdecoders::bound() = revdecoders::stand_ins();
    SessionSource::allow_unknown_version = false;
    SessionSource::reported_version = 12;
    SessionSource::load_observer = nullptr;
  }

  // A run without an output of its own writes its project into the test's own folder, never
  // beside the session (the fixtures are read-only inputs); `default_output` keeps the
  // converter's own choice.
  RunResult run(RevOptions options, drusel::Progress* progress = nullptr) {
    loads.clear();
    if (options.output.empty() && !default_output) options.output = (out_dir_.path() / "out.rpp").string();
    ApiCapture capture;
    RunResult out;
    out.result = revconv::convert(options, &capture, progress);
    out.console = capture.console_text;
    out.problem_kind = revutil::console().problem_kind;
    out.problem_detail = revutil::console().problem_detail;
    return out;
  }

  RunResult run_path(const std::string& path, bool check = false, drusel::Progress* progress = nullptr) {
    RevOptions options;
    options.input = path;
    options.check = check;
    return run(options, progress);
  }

  // faltrix, then morvent: the project text written as "Song.rpp" in `work`, converted by faltrix
  // into the session folder "S" there, and that session converted back into "back.rpp"; the
  // project morvent wrote (a failure of either is a test failure).
  std::string through_both(const std::string& text, const std::filesystem::path& work) {
    const std::filesystem::path project = work / "Song.rpp";
    testing::write_file(project, text);
    const testing::ConvertedRun forward = testing::convert_kept(project, work / "S");
    EXPECT_EQ(forward.outcome.code, 0) << forward.outcome.out << forward.outcome.err;
    RevOptions o;
    o.input = (work / "S" / "S.ptx").string();
    o.output = (work / "back.rpp").string();
    const RunResult back = run(o);
    EXPECT_EQ(back.result, 0) << back.console;
    return testing::read_file(o.output);
  }

  RecordingSink sink_;
  std::vector<int64_t> loads;  // the target rate of every load of the last run
  bool default_output = false;
  testing::TempDir out_dir_;
};

// The console text as running text: each line break and the indent after it one blank.
inline std::string running(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n') {
      out += text[at];
      continue;
    }
    while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
    out += ' ';
  }
  return out;
}

// The run converted the session (result 0) and its console began with the loading texts.
inline ::testing::AssertionResult went_on(const RunResult& r, const std::string& loading = {}) {
  if (r.result != 0) return ::testing::AssertionFailure() << "result " << r.result << ":\n" << r.console;
  if (r.console.compare(0, loading.size(), loading) != 0)
    return ::testing::AssertionFailure() << "the console does not begin with\n" << loading << "\nbut reads\n" << r.console;
  return ::testing::AssertionSuccess();
}

}  // namespace korrin::revtest
