// Module mm2plugs_taught: the identity codes the chain planner writes from their teacher
// whenever a plug-in's identity gives one of them (maker code and product code, eight
// characters; two carry a ".S" suffix). One constant table, compared exactly.
#pragma once

#include <cstddef>
#include <string_view>

namespace korrin::mm2plugs {

inline constexpr std::size_t kTaughtCodeCount = 93;

// The codes in their fixed order, ended by a null entry (for compat::in_list).
extern const char* const taught_codes[kTaughtCodeCount + 1];

// Whether the code is one of the table's, byte for byte.
bool is_taught_code(std::string_view code);

}  // namespace korrin::mm2plugs
