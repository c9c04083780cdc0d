/*
 * Turns three build macros into functions, so only this source needs them defined; a build lacking
 * one stops at its #error.
 */
#include "base/ptx_revbuild.h"

#ifndef KORRIN_SUPPORT_ADDRESS
#error "KORRIN_SUPPORT_ADDRESS is set by the build"
#endif
#ifndef KORRIN_PRIVACY_ADDRESS
#error "KORRIN_PRIVACY_ADDRESS is set by the build"
#endif
#ifndef KORRIN_HELPER_NAME
#error "KORRIN_HELPER_NAME is set by the build"
#endif

namespace korrin::revutil {

const char* support_address() { return KORRIN_SUPPORT_ADDRESS; }

const char* privacy_address() { return KORRIN_PRIVACY_ADDRESS; }

const char* helper_program_name() { return KORRIN_HELPER_NAME; }

const std::vector<std::string>& builtin_name_table() {
  // Built once, even under concurrent first calls, so the returned reference stays valid until
  // static destruction.
  static const std::vector<std::string> table;
  return table;
}

}  // namespace korrin::revutil
