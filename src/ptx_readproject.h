// Reading the project and running the conversion: the whole conversion as cli_main sees it.
#pragma once

#include <cstdint>
#include <string>

namespace korrin {

struct RunRecord;

// Reads the run's project and converts it into the run's session folder. True when the session
// was written; on failure the error text says why and the exit code is 1, or 70 for a session
// template that cannot be used.
bool read_project(RunRecord& run, std::string& error, std::int32_t& exit_code);

}  // namespace korrin
