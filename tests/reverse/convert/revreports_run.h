// For the summary, report and usage tests: a conversion state and its report facts filled by the
// test (as the stages that are not built yet would leave them), with the console recorded and the
// process-wide console state restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/ptx_revbuild.h"
#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_facts.h"
#include "convert/ptx_revreports_report.h"
#include "convert/ptx_revreports_summary.h"
#include "rev_run.h"

namespace korrin::revtest {

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    revconv::reset_state();
    revreports::facts() = revreports::ReportFacts{};
    revutil::ConsoleState& c = revutil::console();
    c.sink = &sink_;
    c.problem_kind.clear();
    c.problem_detail.clear();
    c.summary_line.clear();
    c.usage_body.clear();
    c.written_files.clear();
    c.params_list_written.clear();
    c.earlier_files.clear();
    // What a conversion whose stages all ran leaves set.
    state().notes.names_bound = 1;
    state().notes.folder_table_read = 1;
    state().notes.panlaw_known = 1;
  }
  void TearDown() override {
    revutil::ConsoleState& c = revutil::console();
    c.sink = nullptr;
    c.report_text = nullptr;
    c.progress = nullptr;
    c.capture = nullptr;
    c.problem_kind.clear();
    c.problem_detail.clear();
    c.written_files.clear();
    c.params_list_written.clear();
    c.earlier_files.clear();
    revconv::reset_state();
    revreports::facts() = revreports::ReportFacts{};
  }

  static RevState& state() { return revconv::state(); }
  static revreports::ReportFacts& facts() { return revreports::facts(); }

  // The console summary's text.
  std::string summary() {
    sink_.text_.clear();
    revreports::print_summary(state(), options, facts());
    return sink_.text_;
  }

  // The report's text before its reflow.
  std::string report() {
    std::string text;
    revutil::console().report_text = &text;
    revreports::report_head(state(), options, facts());
    revreports::report_plugins(state(), facts());
    revreports::report_closing(state(), options, facts());
    revutil::console().report_text = nullptr;
    return text;
  }

  RevOptions options;
  RecordingSink sink_;
};

// One plug-in outcome; the other fields as the test sets them.
inline revreports::PluginOutcome outcome(const std::string& track, int slot, const std::string& plugin,
                                         int status) {
  revreports::PluginOutcome p;
  p.track = track;
  p.slot = slot;
  p.plugin = plugin;
  p.status = status;
  return p;
}

// True when `text` holds `part`; prints the text when it does not.
inline ::testing::AssertionResult holds(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing:\n" << part << "\nin:\n" << text;
}
inline ::testing::AssertionResult lacks(const std::string& text, const std::string& part) {
  if (text.find(part) == std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "unexpected:\n" << part << "\nin:\n" << text;
}

}  // namespace korrin::revtest
