// Test support for morvent's entry: the command line run in the test's own process with its
// standard output and error captured, and a conversion stand-in that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revmain.h"

namespace korrin::testing {

// What one run answered and printed.
struct MorventRun {
  int code = -1;
  std::string out;
  std::string err;
};

// The process-wide settings a run may leave behind, back to their start.
inline void reset_entry_state() {
  revmain::pause_at_end = false;
  revfx::dump_corpus_dir.clear();
  revutil::ConsoleState& c = revutil::console();
  c.capture = nullptr;
  c.report_text = nullptr;
  c.progress = nullptr;
  c.problem_kind.clear();
  c.problem_detail.clear();
  c.summary_line.clear();
  c.usage_body.clear();
  c.written_files.clear();
}

// One call the stand-in received.
struct ConvertCallSeen {
  RevOptions options;
  bool capture = false;
  bool progress = false;
};

// A conversion that records each call, answers the next of `results` (the last one again when
// they run out) and, when set, leaves the texts a driver leaves for the entry.
struct FakeConvert {
  std::vector<int> results{0};
  std::string problem_kind;
  std::string problem_detail;
  std::string summary_line;
  std::string usage_body;
  std::string report_path;
  std::string report_text;
  std::string console_text;
  std::vector<std::string> written_files;  // the files the conversion says it wrote
  std::vector<ConvertCallSeen> calls;

  revmain::ConvertCall call() {
    return [this](const RevOptions& o, ApiCapture* capture, drusel::Progress* progress) {
      calls.push_back({o, capture != nullptr, progress != nullptr});
      revutil::ConsoleState& c = revutil::console();
      c.problem_kind = problem_kind;
      c.problem_detail = problem_detail;
      c.summary_line = summary_line;
      c.usage_body = usage_body;
      c.written_files = written_files;
      if (capture != nullptr) {
        capture->report_path = report_path;
        capture->report_text = report_text;
        capture->console_text = console_text;
      }
      if (progress != nullptr) progress->step(0, 6, "reading");
      const size_t i = calls.size() - 1;
      return results[i < results.size() ? i : results.size() - 1];
    };
  }
};

// The command line after the program path, run with the program path and conversion given.
inline MorventRun run_morvent(const std::vector<std::string>& args,
                              const std::string& program_path,
                              const revmain::ConvertCall& convert) {
  MorventRun r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  r.code = revmain::run_command_line(args, program_path, convert);
  std::fflush(stdout);
  std::fflush(stderr);
  r.err = ::testing::internal::GetCapturedStderr();
  r.out = ::testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace korrin::testing
