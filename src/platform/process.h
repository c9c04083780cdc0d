// The platform's process services the driver needs: where the running program file is, where
// Pro Tools keeps its plug-in cache lists, the system's temporary folder, a private folder made
// in one step and a helper program run without a shell. The conversion code reaches the
// operating system only through these, the file calls, the machine interfaces and the
// runtime's environment reads, so that a Windows build supplies its own implementation of the same calls.
#pragma once

#include <string>
#include <vector>

namespace korrin::platform {

// The separator with which the driver joins folder and file names ("/" on POSIX, "\\" on
// Windows).
const char* path_separator();

// What this system's program files end in: "" on POSIX, ".exe" on Windows (a helper program's
// file name is its build name with this suffix).
const char* program_suffix();

// The program's arguments as UTF-8 texts, its own name first. On POSIX the argument vector as
// given; on Windows the wide command line's arguments (the narrow vector holds them in the
// system's code page, which cannot spell every name), and the console is set to show UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// The path of the running program file as the system knows it (/proc/self/exe on Linux, so
// that a program started through PATH still finds the files beside it); argv0 when the system
// cannot tell. May be relative only in that fallback.
std::string program_path(const char* argv0);

// The folders in which Pro Tools keeps its plug-in cache lists on this system, as absolute
// paths: on POSIX the macOS one, /Users/Shared/Pro Tools/AAXPlugInCache (a Linux machine has
// none, and the folder is simply not there). A Windows build gives the Public folder's own.
std::vector<std::string> plugin_cache_folders();

// The system's own temporary folder, used when no temporary-folder variable is set.
std::string system_temp_folder();

// Makes a new folder inside the parent whose name is the prefix and a random suffix, in one
// step that fails when the name is taken (never a folder that already existed), readable and
// writable by this user only. True with its path in made; false leaves made unchanged.
bool make_private_dir(const std::string& parent, const std::string& prefix, std::string& made);

// Makes a write past the file size limit (RLIMIT_FSIZE, `ulimit -f`) fail as any other failed
// write does (EFBIG), instead of ending the program at once with SIGXFSZ, which would leave
// its unfinished files behind and say nothing: the run then says why it stopped and removes
// what it made. Called once at the program's start. Elsewhere (Windows has no such signal):
// nothing.
void fail_writes_past_size_limit();

// Starts the program file directly, without a shell, with the arguments after its own name,
// its standard input, output and error on the null device, and waits for it to end. True when
// it ran and exited with 0; a program that cannot be started, exits with another status or is
// ended by a signal gives false.
bool run_quiet(const std::string& program, const std::vector<std::string>& args);

// Makes one folder; true when this call made it (false when it was there already or cannot be
// made).
bool make_dir(const std::string& path);

// Removes the folder when it is an empty folder (never a file, never a folder's contents);
// true when it was removed.
bool remove_empty_dir(const std::string& path);

// ---------------------------------------------------------------------------------------------
// The claim of a new session folder.
//
// A run claims its session folder with an exclusive mkdir while it holds a lock file beside it
// (".NAME.faltrix-lock" in the same parent folder, locked for as long as the run lives), so
// that of two runs into one folder exactly one makes it. The lock file is made new, in one
// step that fails when anything holds its name (never opened through a link, never a file
// that is there already). Once the folder is made the lock file records the claim with the
// identity of the folder the run made (on POSIX its device, inode and birth time, the file and
// the folder this user's; on Windows its volume and file index); the run removes it when it is
// done.
// While the run holds the claim, the lock file records each file and folder the run makes inside
// the folder, before it is made and once it is made or written whole, with what the system tells
// of it (platform/rerun_removal.h); a record the system refuses is a write refused, and the entry
// is not made.
// A run that was killed (SIGKILL) leaves the file behind with no one holding its lock: the next
// run into the same folder knows from it that what stands there is the killed run's unfinished
// folder when, and only when, it is that very folder. It then removes what that run wrote, each
// file only when it is still the one the record names (its identity, birth, size and last write
// time), and the folder, but only when nothing else is in it: a file or folder the user put
// there, or one of the run's changed since, keeps everything as it is (Unfinished, naming what
// the killed run did not write). So a killed run never blocks a rerun, and nothing of the
// user's is removed. A lock file of an older form, which records no files, proves only an empty
// folder. A folder that stands in its place (the killed run's moved away or removed, and another
// made under the name), or one whose identity the system cannot prove (a file system that keeps
// no birth time, or a part of the identity it does not give), is not known to be the run's: it is
// taken, as any folder that is there already is, whatever lock file lies beside it. Anything at
// the lock file's name that this program did not make (a link, a pipe, a folder, a file under
// another name too, another user's file) is left as it is.
enum class ClaimResult {
  Made,        // the folder is new and this run's
  Taken,       // something is there already, or another run is making it
  Unfinished,  // a killed run's folder, holding what that run did not write (not_written):
               // nothing was removed
  InTheWay,    // the folder's name is free, but what stands at the lock file's name is no claim
               // of this program's
  Failed       // the lock file or the folder could not be made
};
// The path of the lock file of the folder's claim.
std::string claim_file_path(const std::string& folder);
struct FolderClaim {
  int lock_fd = -1;
  std::string lock_path;
  // What claim_folder found of a killed run's folder at the path: what it removed of it before
  // the claim was made (Made), or what that run did not write (Unfinished). Paths inside the
  // folder, '/' between parts, a folder's ending in "/", in name order.
  std::vector<std::string> removed;
  std::vector<std::string> not_written;
};
// The parent folder must exist. On Made the claim holds the lock until released.
ClaimResult claim_folder(const std::string& folder, FolderClaim& claim);
// Whether what stands at the folder's path is the unfinished folder of a killed run: its lock
// file records a claim on exactly that folder, and no living run holds it.
bool stale_claim(const std::string& folder);
// Removes the lock file and lets the lock go (nothing when the claim holds none).
void release_claim(FolderClaim& claim);

// ---------------------------------------------------------------------------------------------
// The claim of a check run's work folder.
//
// A check run works in a private folder of the temporary folder (make_private_dir) and claims
// it as a session folder is claimed: a lock file beside it (".NAME.faltrix-lock"), locked for
// as long as the run lives, records the claim with the folder's identity. A check run killed
// outright (SIGKILL) leaves its folder and that lock file with no one holding the lock: a later
// run removes such a folder, with its lock file. A folder whose lock file records no claim (a
// run that has not claimed it yet), a claim on another folder than the one that stands there,
// or is held by a living run is never touched, nor (on POSIX, where the temporary folder is
// shared) a folder or a lock file of another user.

// Claims the folder this run has just made; false when no lock could be taken (the run goes
// on without a claim, and is then not cleaned up after should it be killed).
bool claim_made_folder(const std::string& folder, FolderClaim& claim);
// Removes the folder and its lock file when the lock file records a claim on exactly that
// folder that no living run holds; true when the folder was removed.
bool remove_stale_claimed(const std::string& folder);

// ---------------------------------------------------------------------------------------------
// What an interrupted run removes.
//
// When SIGINT or SIGTERM ends the run, the handler installed here removes what the run has
// registered as its own, in the order registered: folders with everything in them (links
// inside removed, never followed), single files, and empty folders; then it writes one line
// (when anything was registered) and ends the process with 130 (SIGINT) or 143 (SIGTERM). The handler uses only calls that are
// safe inside a signal handler, and the program runs on one thread, so nothing it removes can
// be written again while it works.

enum class CleanupKind { Tree, File, EmptyDir };
// Installs the handler for SIGINT and SIGTERM (once; later calls change nothing).
void install_interrupt_cleanup();
// Registers a path; false when the table is full or the path too long (it is then not
// removed by the handler).
bool add_interrupt_cleanup(CleanupKind kind, const std::string& path);
// Forgets every registration of the path (the others stay, in their order).
void drop_interrupt_cleanup(const std::string& path);
// Forgets every registered path.
void clear_interrupt_cleanup();

// Holds SIGINT and SIGTERM back while it lives: a claim and its registration are made whole
// or not at all. A signal that comes meanwhile is handled when the guard goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  unsigned long long saved_[32];  // the signal mask before, as the system keeps it
};

}  // namespace korrin::platform
