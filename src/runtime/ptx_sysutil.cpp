// Module sysutil: switches, console lines and the process-wide timing state.
#include "runtime/ptx_sysutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "runtime/ptx_utf16.h"
#else
#include <time.h>
#endif

namespace korrin::sysutil {

namespace {
constexpr int kMaxStages = 256;

struct TimingEntry {
  const char* label;
  double seconds;
  std::int32_t calls;
};

// Process-wide timing state: the flag (-1 not read yet), the named stages in the order of
// their first use, and the lap reference.
struct TimingTable {
  std::int32_t flag = -1;
  TimingEntry entries[kMaxStages];
  std::int32_t count = 0;
  bool lapped = false;
  std::int32_t reference = 0;
};

TimingTable& table() {
  static TimingTable t;
  return t;
}

// Milliseconds since an arbitrary start, wrapping as a 32-bit value: the timing lines count
// 1000 ticks to the second. On Windows the system's tick count since start; on POSIX a
// monotonic wall clock (the C runtime's clock() counts processor time there).
std::int32_t clock_now() {
#ifdef _WIN32
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetTickCount64()));
#else
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                     static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
#endif
}
}  // namespace

bool env_value(const char* name, std::string& out) {
#ifdef _WIN32
  // The wide environment: the narrow one holds values in the system's code page, which cannot
  // spell every path.
  const wchar_t* v = _wgetenv(widen(name).c_str());
  if (v == nullptr) return false;
  out = narrow(v);
#else
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  out = v;
#endif
  return true;
}

bool set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  if (std::strchr(name, '=') != nullptr || *name == '\0') return false;
  // The C runtime's wide environment (env_value reads it; the C runtime keeps its narrow copy
  // in step) and the process's own, which helper programs inherit.
  const std::wstring w = widen(name), v = widen(value);
  if (_wputenv_s(w.c_str(), v.c_str()) != 0) return false;
  SetEnvironmentVariableW(w.c_str(), v.c_str());
  return true;
#else
  return ::setenv(name, value.c_str(), 1) == 0;
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
  const std::wstring w = widen(name);
  _wputenv_s(w.c_str(), L"");
  SetEnvironmentVariableW(w.c_str(), nullptr);
#else
  ::unsetenv(name);
#endif
}

bool env_get(const char* name, std::string& out) {
  std::string v;
  if (!env_value(name, v) || v.empty()) return false;
  out = std::move(v);
  return true;
}

bool env_equals(const char* name, std::string_view text) {
  std::string v;
  return env_value(name, v) && v == text;
}

bool env_is_zero(const char* name) { return env_equals(name, "0"); }

void print_line(std::string_view text) {
  std::string line(text);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int not_converted(std::string_view message, int exit_code) {
  print_line("Not converted: " + std::string(message));
  return exit_code;
}

namespace {
bool& progress_flag() {
  static bool flag = false;
  return flag;
}
}  // namespace

bool progress_on() { return progress_flag(); }
void set_progress_on(bool on) { progress_flag() = on; }

void progress(std::int32_t stage, std::string_view label, std::int32_t done, std::int32_t total) {
  std::string l(label);
  if (done < 0)
    std::fprintf(stderr, "progress %d/3 %s\n", stage, l.c_str());
  else
    std::fprintf(stderr, "progress %d/3 %s %d/%d\n", stage, l.c_str(), done, total);
  std::fflush(stderr);
}

bool timing_on() {
  TimingTable& t = table();
  if (t.flag < 0) t.flag = env_equals("FALTRIX_TIMING", "1") ? 1 : 0;
  return t.flag == 1;
}

void lap(const char* label) {
  if (!timing_on()) return;
  TimingTable& t = table();
  std::int32_t now = clock_now();
  if (!t.lapped) {
    t.lapped = true;
    t.reference = clock_now();
  }
  std::int32_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                   static_cast<std::uint32_t>(t.reference));
  std::fprintf(stderr, "[time] %-24s %8.3f s\n", label, elapsed / 1000.0);
  std::fflush(stderr);
  t.reference = clock_now();
}

void scope_start(TimingScope& scope, const char* label) {
  scope.index = -1;
  scope.start = 0;
  if (!timing_on()) return;
  TimingTable& t = table();
  for (std::int32_t i = 0; i < t.count; ++i)
    if (std::strcmp(t.entries[i].label, label) == 0) scope.index = i;
  if (scope.index < 0 && t.count < kMaxStages) {
    t.entries[t.count] = {label, 0.0, 0};
    scope.index = t.count++;
  }
  scope.start = clock_now();
}

void scope_stop(TimingScope& scope) {
  TimingEntry& e = table().entries[scope.index];
  std::int32_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(clock_now()) -
                                                   static_cast<std::uint32_t>(scope.start));
  e.seconds += elapsed / 1000.0;
  e.calls += 1;
}

void timing_summary() {
  if (!timing_on()) return;
  TimingTable& t = table();
  for (std::int32_t i = 0; i < t.count; ++i)
    std::fprintf(stderr, "[sum] %-24s %8.3f s in %d call(s)\n", t.entries[i].label,
                 t.entries[i].seconds, t.entries[i].calls);
  std::fflush(stderr);
}

}  // namespace korrin::sysutil
