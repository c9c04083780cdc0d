// Module revmain: the entry of the reverse converter morvent, from the command line to the exit
// code: help, version and learning a plug-in answered without a session; the session path found
// among the free words; the default audio folder; then the program runs.
//
// Exit codes: 0 help, version, a learned plug-in, a conversion (or listing) that succeeded;
// 1 no session path, a failed learn run, a conversion that did not convert, --convert-twice
// without -o; 2 an unknown option, a value option without its value or with a value it does not
// take, a word that is no part of the session path.
#pragma once

#include <string>
#include <vector>

#include "convert/ptx_revruns.h"

namespace korrin::revmain {

// Runs morvent with the program's arguments and returns its exit code. The program path is the
// running program file.
int program_main(int argc, char** argv);

// The same with the arguments after the program path, the program path and the conversion to
// call given.
int run_command_line(const std::vector<std::string>& args, const std::string& program_path,
                     const ConvertCall& convert);

}  // namespace korrin::revmain
