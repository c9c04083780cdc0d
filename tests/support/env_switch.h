// Test support: an environment switch set for the scope of one test, and unset at its end.
#pragma once

#include <cstdlib>

namespace korrin::testing {

class EnvSwitch {
 public:
  EnvSwitch(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~EnvSwitch() { ::unsetenv(name_); }
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

 private:
  const char* name_;
};

}  // namespace korrin::testing
