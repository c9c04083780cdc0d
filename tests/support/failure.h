// Test support: the text of the failure a call throws, for whole-message comparisons.
#pragma once

#include <functional>
#include <string>

namespace korrin::testing {

// "Refuse: " or "Crash: " and the message of the ex::Refuse or ex::Crash that the call throws,
// or "no failure".
std::string failure_of(const std::function<void()>& call);
// The message of the ex::Crash the call throws, or "" when it returns; any other exception
// escapes.
std::string crash_text(const std::function<void()>& call);

}  // namespace korrin::testing
