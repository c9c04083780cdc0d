// Test support: an environment switch set for the scope of one test, and unset at its end. Set
// through the platform layer, which the programs' own switches are read through (on Windows the
// wide environment).
#pragma once

#include "platform/process.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::testing {

class EnvSwitch {
 public:
  EnvSwitch(const char* name, const char* value) : name_(name) { sysutil::set_env(name, value); }
  ~EnvSwitch() { sysutil::unset_env(name_); }
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

 private:
  const char* name_;
};

}  // namespace korrin::testing
