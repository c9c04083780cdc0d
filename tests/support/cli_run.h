// Test support: the program entry run in the test's own process, its console output captured.
#pragma once

#include <string>
#include <vector>

#include "driver/ptx_cli.h"

namespace korrin::testing {

// What a run of the program entry answered and printed.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// program_main with "faltrix" and the arguments, and the conversion's stages.
Outcome run_program_main(std::vector<std::string> args, const Conversion& conversion);

// program_main with the whole conversion as the program runs it (every pass and rerun, the
// report), its templates and data files taken from the folder instead of the program's own.
Outcome run_converter(std::vector<std::string> args, const std::string& program_folder);

}  // namespace korrin::testing
