// For the driver's tests: a conversion run in-process with its console text, result, problem and
// progress steps, the decoders bound to a test's answers, and the process-wide switches restored
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_sessionsource.h"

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

  RunResult run(const RevOptions& options, drusel::Progress* progress = nullptr) {
    loads.clear();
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

  RecordingSink sink_;
  std::vector<int64_t> loads;  // the target rate of every load of the last run
};

inline const char* not_written() {
  return "\n  Not converted: this build of morvent does not write REAPER projects yet.\n";
}

}  // namespace korrin::revtest
