// Test support: the byte pieces the tests of the session decoders build tables from (zeros,
// 40- and 64-bit little-endian values, doubles), a plain session around top-level blocks (the
// 20-byte little-endian header first, zeros after them), and faltrix's session of a fixture
// project with its media.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/plain_sessions.h"

namespace korrin::testing {

// zeros, le40 and plain_session: support/plain_sessions.h.
std::string le64(uint64_t v);
std::string f64le(double v);

// The fixture project "rpp/<name>" and its media folder ("<prefix>__media" beside it) copied
// into `dir` and converted by faltrix into dir/"Out"; `plain` is the session's plain bytes.
ConvertedRun convert_fixture_project(const std::string& name, const std::filesystem::path& dir,
                                     std::string& plain);

}  // namespace korrin::testing
