// Test support: the program entry run in the test's own process, its console output captured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/ptx_cli.h"
#include "driver/ptx_conversion.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_steplist.h"

namespace korrin::testing {

// What a run of the program entry answered and printed.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// program_main with "faltrix" and the arguments, and the conversion's stages.
Outcome run_program_main(std::vector<std::string> args, const Conversion& conversion);

// program_main with the conversion of the setup and the standard report; before_report, when
// given, sees the run record just before the report is written.
Outcome run_converter(std::vector<std::string> args, const ConversionSetup& setup,
                      const std::function<void(const RunRecord&)>& before_report = {});

// What a conversion by the program kept: its answer, the run's notes and steps, and the session
// it wrote (empty when it wrote none).
struct ConvertedRun {
  Outcome outcome;
  std::vector<std::string> notes;
  StepList steps;
  Bytes session;
};

// run_converter on the project into the folder, with the standard setup and the templates of
// the source tree; the session is the folder's "<folder name>.ptx".
ConvertedRun convert_kept(const std::filesystem::path& project,
                          const std::filesystem::path& folder);

}  // namespace korrin::testing
