// Module revmain: the entry of the reverse converter morvent, from the command line to the exit
// code.
#pragma once

namespace korrin::revmain {

// Runs morvent with the program's arguments and returns its exit code.
int program_main(int argc, char** argv);

}  // namespace korrin::revmain
