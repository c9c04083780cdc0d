// Module sysutil: environment switches, console lines, progress lines and timing; path texts.
// The file-system calls and the reads made through the platform interfaces, in the same
// namespace, are the platform's (platform/files.h).
//
// Switches are environment variables compared with their whole value, read afresh at every
// test (only the timing switch is read once). Console lines go to standard output, progress
// and timing lines to standard error. The timing table is process-wide and only grows.
//
// Paths are UTF-8 texts in which '/' and '\' both separate. The path texts never touch the
// file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::sysutil {

// True with the value when the variable is set and not empty; the output is untouched else.
bool env_get(const char* name, std::string& out);
// True with the value when the variable is set, to any value (the empty one included); the
// output is untouched else. Read as UTF-8 from the process environment at each call (on
// Windows the wide environment).
bool env_value(const char* name, std::string& out);
// Sets the variable in the process environment for the rest of the run, replacing any value;
// false when the system refuses (a name holding "=", or no memory).
bool set_env(const char* name, const std::string& value);
// Removes the variable from the process environment (nothing when it is not set).
void unset_env(const char* name);
// True when the variable is set and equals the text exactly (the empty text included).
bool env_equals(const char* name, std::string_view text);
// True when the variable is set to exactly "0".
bool env_is_zero(const char* name);

// The text (up to its first NUL), "\n", flushed, on standard output.
void print_line(std::string_view text);
// Prints "Not converted: " + message as one line and gives back the exit code.
int not_converted(std::string_view message, int exit_code);
// The --progress switch: progress lines on standard error while converting, one summary line
// at the end. Off until the command line sets it.
bool progress_on();
void set_progress_on(bool on);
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

// ---------------------------------------------------------------------------------------------
// Path texts.

std::string dirname(std::string_view path);         // before the last separator; "" if none
std::string basename(std::string_view path);        // after the last separator
std::string last_component(std::string_view path);  // basename after trailing separators go
// The text up to its last '.' (the whole text searched); unchanged when there is none or it
// is the first character.
std::string strip_ext(std::string_view path);
// The last component's extension from its last '.', with A to Z lowered; "" when the
// component has no '.' after its leading dots.
std::string ext_lower(std::string_view path);
// True when the name can only name a file inside the folder it is joined to, on either system:
// not empty, not "." or "..", and without '/', '\', ':' (a drive or a Windows stream) or a
// control byte (0x00 to 0x1F, 0x7F). Names read from a project or a session pass this before a
// file is written under them.
bool plain_file_name(std::string_view name);

struct DriveSplit {
  std::string drive;  // "C:", "\\server\share", or empty
  std::string rest;
};
DriveSplit split_drive(std::string_view path);
// The folder and the name with one separator between: '\' for a folder written the Windows
// way (holding a '\', or a drive), '/' otherwise; an empty folder gives the name.
std::string path_join(std::string_view folder, std::string_view name);
// The path unchanged when it is absolute on a drive or a network share (a drive and a
// separator, two backslashes); otherwise, and for '/' against a base beginning with '/',
// written with the separator of the base's form ('\' for a base written the Windows way, '/'
// for any other), and a relative path without its leading "./" parts joined to the base.
std::string resolve_path(std::string_view path, std::string_view base);

// The path lower-cased as the file system of the session's computer compares names (letters
// of the Latin, Greek, Cyrillic and Armenian scripts and the full-width Latin ones); bytes
// that are not UTF-8 are kept as they are.
std::string fold_case_path(std::string_view path);

}  // namespace korrin::sysutil
