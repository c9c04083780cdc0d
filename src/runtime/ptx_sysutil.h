// Module sysutil: environment switches, console lines, progress lines and timing; path texts
// and the file-system calls; the reads made through the platform interfaces.
//
// Switches are environment variables compared with their whole value, read afresh at every
// test (only the timing switch is read once). Console lines go to standard output, progress
// and timing lines to standard error. The timing table is process-wide and only grows.
//
// Paths are UTF-8 texts in which '/' and '\' both separate. The path texts never touch the
// file system; the file-system calls answer false (or an empty or unchanged text) and never
// throw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {
class Src;
namespace ac {
class Machine;
}
}  // namespace korrin

namespace korrin::sysutil {

// True with the value when the variable is set and not empty; the output is untouched else.
bool env_get(const char* name, std::string& out);
// True with the value when the variable is set, to any value (the empty one included).
bool env_value(const char* name, std::string& out);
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
// The path unchanged when it is absolute (a drive and a separator, two backslashes, or '/'
// against a base beginning with '/'); otherwise without its leading "./" parts, joined to the
// base.
std::string resolve_path(std::string_view path, std::string_view base);

// The path lower-cased as the file system of the session's computer compares names (letters
// of the Latin, Greek, Cyrillic and Armenian scripts and the full-width Latin ones); bytes
// that are not UTF-8 are kept as they are.
std::string fold_case_path(std::string_view path);

// ---------------------------------------------------------------------------------------------
// File-system calls.

// The absolute form of the path: made absolute against the current folder, "." and ".."
// parts resolved by text (links are not followed), no trailing separator but at a root. The
// empty path stands for "."; the path comes back unchanged when the current folder is
// unknown.
std::string abs_path(std::string_view path);
bool is_dir(std::string_view path);
bool is_file(std::string_view path);  // exists and is not a folder
bool exists(std::string_view path);
// Makes every missing folder of the path, outermost first; true when the path is a folder.
bool make_dirs(std::string_view path);
// The entry names of the folder (without "." and ".."), sorted by bytes; false when the
// folder cannot be listed.
bool list_dir(std::string_view folder, std::vector<std::string>& names);
// Removes the folder with everything in it (read-only entries too; links are removed, never
// followed); true when the path no longer exists. A file, or a link to a folder, is left
// alone and answers false.
bool remove_tree(std::string_view folder);
// Removes the file (a link itself, never what it points to); a folder is left alone. True when
// the file was removed.
bool remove_file(std::string_view path);
// What a path names for a reader of files, links followed: a regular file that opens for
// reading, nothing that opens, a folder, a device, a pipe (FIFO) or another kind of entry (a
// socket). Only a regular file is ever opened, and without waiting, so that a path named by a
// project never holds the program (a pipe without a writer, a device that never ends); it is
// closed again at once.
enum class FileKind { Readable, CannotOpen, Folder, Device, Pipe, Other };
FileKind readable_file(std::string_view path);
// The whole file; false when it cannot be opened or a read fails (the output then holds what
// was read when the read failed, and is untouched when the file did not open). Only a regular
// file of at most 2 GiB is read, opened without waiting: a device, a pipe or a larger file
// answers false without being read.
bool read_file(std::string_view path, std::string& out);
// At most count bytes from the start of the file (all of a shorter file); false when the path
// is no regular file, it cannot be opened or the read fails (the output is then not to be
// used).
bool read_head(std::string_view path, std::size_t count, std::string& out);
// Writes the bytes as the whole file. The bytes go to a new file beside it which then takes
// the name, so a failure never leaves a half-written file (nor harms one already there). No
// link is followed: a link at the name is replaced by the file, and a folder that is a link
// is refused.
bool write_file(std::string_view path, std::string_view bytes);
// The same; created tells whether the new file beside the target could be made (when not,
// nothing was written at all, as when the folder does not take a new file).
bool write_file(std::string_view path, std::string_view bytes, bool& created);
// As read_file, with the failure worded: "unreadable: cannot open ", "unreadable: read error
// on ", "unreadable: not a regular file (a device or a pipe): " or "unreadable: larger than
// the 2 GiB a file is read whole up to: " followed by the path.
bool load_file(std::string_view path, std::string& out, std::string& note);
bool load_file_quiet(std::string_view path, std::string& out);
// The name and 32-bit serial number of the volume holding the root; false when unknown.
bool volume_info(std::string_view root, std::string& name, std::uint32_t& serial);

// ---------------------------------------------------------------------------------------------
// Reads through the platform interfaces, and the volume path style.

// Whether the path, case-folded by the machine, ends with the (lower-case) suffix.
bool path_ends_with(const ac::Machine& machine, std::string_view path, std::string_view suffix);
// The machine's real path with a leading "/System/Volumes/Data" taken off ("/" for exactly it).
std::string real_path(const ac::Machine& machine, std::string_view path);
// Machine::read_file, throwing ex::Crash "PermissionError: the file cannot be opened: " + path
// when it answers false.
void read_range_or_raise(const ac::Machine& machine, std::string_view path, std::uint64_t offset,
                         std::uint64_t count, std::string& out);
// Exactly n bytes from the offset; fewer throw ex::Crash "struct.error: unpack requires a
// buffer of " + n + " bytes".
std::string read_exact(Src& source, std::uint64_t offset, std::uint64_t n);
// How files on other volumes are named in a session: 0 by Windows drive letter, 1 by Mac
// volume ("mac"), 2 by neither ("other"), from FALTRIX_VOLPATH_AS compared whole (any other
// value: 0). Unset or empty, the system's own way: 0 on Windows, 1 on POSIX systems.
int volpath_style();

}  // namespace korrin::sysutil
