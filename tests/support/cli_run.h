// Test support: the program entry run in the test's own process, its console output captured.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/ptx_cli.h"
#include "driver/ptx_conversion.h"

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

}  // namespace korrin::testing
