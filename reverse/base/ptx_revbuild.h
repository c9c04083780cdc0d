// Module revbuild: what the build sets for the reverse converter: its version and build number,
// the maker's support address that refusals and the report name, the privacy page address the
// report names, the file name of the ARA
// helper program that lives beside it, and the built-in plug-in name table of the plug-in
// mapping.
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_version.h"

namespace korrin::revutil {

// The release (faltrix's too) and morvent's build number: printed by --version, written into the
// report and the usage summary.
inline constexpr const char* kVersion = kQuorvelVersion;
inline constexpr const char* kBuild = kMorventBuild;

// The support e-mail address (the build setting KORRIN_SUPPORT_ADDRESS).
const char* support_address();

// The address of the maker's privacy page, which the report's PRIVACY section names when usage
// summaries are shared (the build setting KORRIN_PRIVACY_ADDRESS).
const char* privacy_address();

// The file name of the ARA helper program beside morvent (the build setting
// KORRIN_HELPER_NAME, "zelbrin" unless the build names another).
const char* helper_program_name();

// The plug-in names held in the program for the plug-in mapping, built on the first call. It
// holds no rows yet.
const std::vector<std::string>& builtin_name_table();

}  // namespace korrin::revutil
