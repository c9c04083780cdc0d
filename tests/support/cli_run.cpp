/*
 * Runs the converter's entry point inside the test process and gathers what it prints and leaves
 * behind. convert_kept prepares a setup and calls run_converter, which wraps the reading and
 * reporting stages in a Conversion and hands it to run_program_main. That builds argv, captures
 * both output streams around program_main and keeps its code. Notes and steps come back through
 * the before_report hook, since an Outcome does not carry them.
 */
#include "support/cli_run.h"

#include <gtest/gtest.h>

#include "driver/ptx_readproject.h"
#include "driver/ptx_report.h"
#include "support/support.h"

namespace korrin::testing {

Outcome run_program_main(std::vector<std::string> args, const Conversion& conversion) {
  args.insert(args.begin(), "faltrix");
  // The pointers lead into args itself, so they are taken after the program name is inserted,
  // which can move the strings. The closing null is not counted in argc.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome o;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  o.code = program_main(static_cast<int>(args.size()), argv.data(), conversion);
  o.err = ::testing::internal::GetCapturedStderr();
  o.out = ::testing::internal::GetCapturedStdout();
  return o;
}

Outcome run_converter(std::vector<std::string> args, const ConversionSetup& setup,
                      const std::function<void(const RunRecord&)>& before_report) {
  Conversion conversion;
  // setup is captured by reference, which holds because the conversion runs before run_converter
  // returns.
  conversion.read_project = [&setup](RunRecord& run, std::string& error, std::int32_t& code) {
    return read_project_with(
        [&setup](RunRecord& r, const std::string& model, const std::vector<ItemFile>& items,
                 std::uint32_t rate, std::string& e, std::int32_t& c) {
          return run_conversion_with(setup, r, model, items, rate, e, c);
        },
        run, error, code);
  };
  conversion.write_report = [&before_report](RunRecord& r, const std::string& report_path,
                                             const std::string& details_path,
                                             ReportCounts& counts) {
    if (before_report) before_report(r);
    return write_report(r, report_path, details_path, counts);
  };
  return run_program_main(std::move(args), conversion);
}

ConvertedRun convert_kept(const std::filesystem::path& project,
                          const std::filesystem::path& folder) {
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  ConvertedRun c;
  c.outcome = run_converter({project.string(), "-o", folder.string()}, setup,
                            [&c](const RunRecord& r) {
                              // If the run stops before the report, this is not reached and both
                              // stay empty.
                              c.notes = r.notes;
                              c.steps = r.result.steps;
                            });
  // The folder must not end in a separator, or its filename is empty: out/song gives
  // out/song/song.ptx.
  const std::filesystem::path session = folder / (folder.filename().string() + ".ptx");
  if (std::filesystem::exists(session)) c.session = read_file(session);
  return c;
}

}  // namespace korrin::testing
