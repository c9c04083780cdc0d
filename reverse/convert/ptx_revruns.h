// Module revruns: the program runs of morvent once the command line holds a session path: the
// self test of the in-process interface (PTX_API_SELFTEST), the progress run for the companion
// application (--progress) or the plain run, then the usage summary file (--usage-json), the
// second pass (--convert-twice) and the pause. The conversion's result is the exit code, or 1
// when a usage summary asked for could not be written: the files the conversion wrote are then
// removed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"

namespace korrin {

namespace revmain {

// The conversion the runs call: revconv::convert in the program, a stand-in in tests.
using ConvertCall = std::function<int(const RevOptions&, ApiCapture*, drusel::Progress*)>;

// What the command line asked of the runs besides the options.
struct RunRequest {
  bool progress = false;       // --progress
  bool convert_twice = false;  // --convert-twice
};

// Runs the conversion as the environment and the request say and returns the exit code. A
// second pass asked for without -o is refused (2) before any conversion runs.
int program_runs(const RevOptions& options, const RunRequest& request, const ConvertCall& convert);

// The usage summary line (with its line break) for a conversion result and the usage body the
// driver built; an empty body gives the body of a run that got no further.
std::string usage_summary_line(int result, const std::string& body);

// The output of the second pass: the first output without its extension (a '.' in a folder
// name is none), with "-2nd" and ".quorvel" for a middle-model output, else "-2nd.rpp".
std::string second_pass_output(const std::string& output);

}  // namespace revmain

namespace revutil {

// Whether the text ends in ".quorvel", letters compared without regard to case: the output is
// the middle model.
bool is_model_path(const char* text, std::size_t length);

}  // namespace revutil
}  // namespace korrin
