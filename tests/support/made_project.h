// Test support: a project made at test time and the session the converter writes for it.
#pragma once

#include <filesystem>

#include "runtime/ptx_compat.h"

namespace korrin::testing {

// Converts, into the folder, a 48 kHz project of a mono "Gtr" and a stereo "Keys", each playing
// a 0.2-second WAV made in dir (project_gen); the session the run wrote ("<folder name>.ptx"),
// empty with a test failure when the run fails.
Bytes converted_gtr_keys(const std::filesystem::path& dir, const std::filesystem::path& folder);

}  // namespace korrin::testing
