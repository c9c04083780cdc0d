/*
 * Runs a callable and turns the exceptions it catches into text a test can compare; exceptions of
 * other types pass through to the caller.
 */
#include "support/failure.h"

#include "runtime/ptx_compat.h"

namespace korrin::testing {

std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ex::Refuse& e) {
    // The prefix keeps a refusal and a crash with the same message apart.
    return "Refuse: " + e.message;
  } catch (const ex::Crash& e) {
    return "Crash: " + e.message;
  }
  return "no failure";
}

std::string crash_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const ex::Crash& e) {
    return e.message;
  }
  return "";
}

}  // namespace korrin::testing
