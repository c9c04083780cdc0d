// Module sysutil: environment switches, console lines, progress lines and timing.
//
// Switches are environment variables compared with their whole value, read afresh at every
// test (only the timing switch is read once). Console lines go to standard output, progress
// and timing lines to standard error. The timing table is process-wide and only grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korrin::sysutil {

// True with the value when the variable is set and not empty; the output is untouched else.
bool env_get(const char* name, std::string& out);
// True when the variable is set and equals the text exactly (the empty text included).
bool env_equals(const char* name, std::string_view text);
// True when the variable is set to exactly "0".
bool env_is_zero(const char* name);

// The text (up to its first NUL), "\n", flushed, on standard output.
void print_line(std::string_view text);
// Prints "Not converted: " + message as one line and gives back the exit code.
int not_converted(std::string_view message, int exit_code);
// "progress %d/3 %s\n", or with " %ld/%ld" of done and total when done is not negative.
void progress(std::int32_t stage, std::string_view label, std::int32_t done, std::int32_t total);

// Timing, on when FALTRIX_TIMING is exactly "1" at its first use.
bool timing_on();
void lap(const char* label);  // label: a constant text living for the whole run

struct TimingScope {
  std::int32_t index = -1;
  std::int32_t start = 0;
};
void scope_start(TimingScope& scope, const char* label);
void scope_stop(TimingScope& scope);
void timing_summary();

// Guard that starts a scope and stops it on every way out, an exception included.
class TimedStage {
 public:
  explicit TimedStage(const char* label) { scope_start(scope_, label); }
  ~TimedStage() {
    if (scope_.index >= 0) scope_stop(scope_);
  }
  TimedStage(const TimedStage&) = delete;
  TimedStage& operator=(const TimedStage&) = delete;

 private:
  TimingScope scope_;
};

}  // namespace korrin::sysutil
