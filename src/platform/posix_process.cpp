// POSIX implementation of the process services.
#ifndef _WIN32

#include "platform/process.h"
#include "platform/allocator.h"
#include "platform/posix_claim.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korrin::platform {

const char* path_separator() { return "/"; }

const char* program_suffix() { return ""; }

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return args;
}

std::vector<std::string> plugin_cache_folders() {
  return {"/Users/Shared/Pro Tools/AAXPlugInCache"};
}

std::string program_path(const char* argv0) {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= (1u << 20)) break;  // a path this long is no path we can use
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::string system_temp_folder() { return P_tmpdir; }

bool make_private_dir(const std::string& parent, const std::string& prefix, std::string& made) {
  std::string pattern = parent;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700 and fails when the name exists: the folder is
  // ours from the moment it exists, and no one else can plant files in it.
  if (::mkdtemp(buffer.data()) == nullptr) return false;
  made.assign(buffer.data());
  return true;
}

void fail_writes_past_size_limit() {
  struct sigaction action;
  ::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

bool run_quiet(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  pid_t child = -1;
  // posix_spawn, not posix_spawnp: the path is the program, never a name searched on PATH.
  if (ready) ready = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!ready) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool remove_empty_dir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

// ---------------------------------------------------------------------------------------------
// The claim.

std::string claim_record(const FolderIdentity& identity) {
  return "claimed dev=" + std::to_string(identity.device) +
         " ino=" + (identity.has_inode ? std::to_string(identity.inode) : std::string("none")) +
         " born=" +
         (identity.has_birth
              ? std::to_string(identity.born_s) + "." + std::to_string(identity.born_ns)
              : std::string("none")) +
         "\n";
}

bool claim_proves(std::string_view recorded, const FolderIdentity& now) {
  return now.has_inode && now.has_birth && first_line(recorded) == claim_record(now);
}

namespace {
constexpr const char* kLockPrefix = ".";
constexpr const char* kLockSuffix = ".faltrix-lock";
// The word a claim line begins with (see claim_record).
constexpr std::string_view kClaimed = "claimed ";
constexpr int kLockTries = 20;
// A lock file holds the claim line and a few lines for each file its run made; anything longer
// is no claim of ours.
constexpr std::size_t kLongestClaim = std::size_t{64} << 20;
// How deep a rerun looks into a killed run's folder; a deeper one is not known to be the run's.
constexpr int kDeepestFound = 64;
#if defined(__linux__) && defined(STATX_BTIME)
constexpr unsigned kFactsMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;
#endif
}  // namespace

bool claim_form(std::string_view text) { return platform::claim_form(text, kClaimed); }

namespace {
std::string time_word(std::int64_t s, std::uint32_t ns) {
  return std::to_string(s) + "." + std::to_string(ns);
}

#if defined(__linux__) && defined(STATX_BTIME)
void facts_from(const struct statx& sx, EntryFacts& facts) {
  facts = EntryFacts{};
  const std::uint64_t device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  if (sx.stx_mask & STATX_INO) facts.id = std::to_string(device) + ":" + std::to_string(sx.stx_ino);
  if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
    facts.born = time_word(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  if (sx.stx_mask & STATX_MTIME) facts.written = time_word(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  facts.size = sx.stx_size;
}
#endif

void facts_from(const struct stat& st, EntryFacts& facts) {
  facts = EntryFacts{};
  facts.id = std::to_string(static_cast<std::uint64_t>(st.st_dev)) + ":" +
             std::to_string(static_cast<std::uint64_t>(st.st_ino));
#if defined(__APPLE__)
  if (st.st_birthtimespec.tv_sec != 0 || st.st_birthtimespec.tv_nsec != 0)
    facts.born = time_word(st.st_birthtimespec.tv_sec,
                           static_cast<std::uint32_t>(st.st_birthtimespec.tv_nsec));
#endif
  facts.written = time_word(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
  facts.size = static_cast<std::uint64_t>(st.st_size);
}
}  // namespace

bool facts_of(int fd, EntryFacts& facts) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH, kFactsMask, &sx) == 0) {
    facts_from(sx, facts);
    return true;
  }
#endif
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  facts_from(st, facts);
  return true;
}

bool facts_at(const std::string& path, EntryFacts& facts) {
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kFactsMask, &sx) == 0) {
    facts_from(sx, facts);
    return true;
  }
#endif
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  facts_from(st, facts);
  return true;
}

namespace {
// The held claim whose lock file records what its run makes in its folder: its descriptor, the
// lock file it was opened on (a descriptor closed behind the record's back, and its number
// given to another file, is never written to), the folder, and the end of what it holds.
struct Recording {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  std::string folder;
  off_t end = 0;
};
Recording g_recording;

void start_recording(int fd, const std::string& folder) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  g_recording.fd = fd;
  g_recording.device = st.st_dev;
  g_recording.inode = st.st_ino;
  g_recording.end = st.st_size;
  g_recording.folder = folder;
  while (g_recording.folder.size() > 1 && g_recording.folder.back() == '/')
    g_recording.folder.pop_back();
}

bool recording_held() {
  if (g_recording.fd < 0) return false;
  struct stat st;
  if (::fstat(g_recording.fd, &st) == 0 && st.st_dev == g_recording.device &&
      st.st_ino == g_recording.inode && st.st_nlink > 0)
    return true;
  g_recording = Recording{};
  return false;
}
}  // namespace

bool recorded_name(std::string_view path, std::string& name) {
  if (g_recording.fd < 0) return false;
  const std::string& folder = g_recording.folder;
  if (path.size() <= folder.size() + 1 || path.substr(0, folder.size()) != folder ||
      path[folder.size()] != '/')
    return false;
  name.assign(path.substr(folder.size() + 1));
  return !name.empty();
}

bool record_line(const std::string& line) {
  if (!recording_held()) return true;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::pwrite(g_recording.fd, line.data() + done, line.size() - done,
                               g_recording.end + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  g_recording.end += static_cast<off_t>(done);
  return true;
}

int make_recorded_dir(const std::string& path) {
  std::string name;
  const bool inside = recorded_name(path, name);
  errno = 0;
  if (inside && !record_line(new_folder_line(name))) return errno != 0 ? errno : EIO;
  if (::mkdir(path.c_str(), 0777) != 0) return errno;
  if (inside) {
    EntryFacts facts;
    errno = 0;
    if (!facts_at(path, facts) || !record_line(folder_line(name, facts))) {
      const int cause = errno != 0 ? errno : EIO;
      ::rmdir(path.c_str());
      return cause;
    }
  }
  return 0;
}

namespace {

std::string lock_path_of(const std::string& folder) {
  const std::size_t at = folder.rfind('/');
  const std::string parent = at == std::string::npos ? "." : at == 0 ? "/" : folder.substr(0, at);
  const std::string name = at == std::string::npos ? folder : folder.substr(at + 1);
  return (parent == "/" ? "" : parent) + "/" + kLockPrefix + name + kLockSuffix;
}

// Whether the open lock file still stands at its path: a run that has just finished removes
// its file, and a lock taken on a removed file guards nothing.
bool still_linked(int fd, const std::string& path) {
  struct stat open_st, path_st;
  return ::fstat(fd, &open_st) == 0 && open_st.st_nlink > 0 &&
         ::lstat(path.c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
         open_st.st_ino == path_st.st_ino;
}

// The identity of the folder at the path (see FolderIdentity); false when the path is no folder
// (a link is not followed) or the folder is not this user's: such a folder is never one this
// program made.
bool folder_identity(const std::string& folder, FolderIdentity& out) {
  out = FolderIdentity{};
#if defined(__linux__) && defined(STATX_BTIME)
  struct statx sx;
  if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_UID | STATX_BTIME, &sx) == 0) {
    if (!(sx.stx_mask & STATX_TYPE) || !S_ISDIR(sx.stx_mode) || !(sx.stx_mask & STATX_UID) ||
        sx.stx_uid != ::geteuid())
      return false;
    out.device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    out.has_inode = (sx.stx_mask & STATX_INO) != 0;
    if (out.has_inode) out.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
      out.born_s = sx.stx_btime.tv_sec;
      out.born_ns = sx.stx_btime.tv_nsec;
      out.has_birth = out.born_s != 0 || out.born_ns != 0;
    }
    return true;
  }
  // A system without statx still tells the folder, but not when it was made.
#endif
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.has_inode = true;
#if defined(__APPLE__)
  out.born_s = st.st_birthtimespec.tv_sec;
  out.born_ns = static_cast<std::uint32_t>(st.st_birthtimespec.tv_nsec);
  out.has_birth = out.born_s != 0 || out.born_ns != 0;
#endif
  return true;
}

// Records this run's claim on the folder it has just made; false when it could not.
bool record_claim(int fd, const std::string& folder) {
  FolderIdentity identity;
  if (!folder_identity(folder, identity)) return false;
  const std::string text = claim_record(identity);
  return ::ftruncate(fd, 0) == 0 &&
         ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// The open lock file's text; false when it cannot be read or is longer than a claim.
bool read_claim(int fd, std::string& text) {
  text.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kLongestClaim) return false;
  }
}

// Whether the open lock file is one this program made: a regular file of this user's, under no
// other name (a hard link planted at the name is another file's).
bool own_lock_file(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         st.st_nlink == 1;
}

// Whether the open lock file, this program's, records the claim of a run on exactly the folder
// that stands at the path now (claim_proves). A lock file that records no claim (its run had
// not made the folder), one another user made, one in an older form, a folder whose identity
// the system cannot prove (it keeps no birth time), and any folder made in the claimed one's
// place (moved away or removed, and another made under its name) answer false: what stands
// there is then not known to be a killed run's, and is no one's to remove.
bool claims_folder(int fd, const std::string& folder) {
  FolderIdentity now;
  std::string text;
  return own_lock_file(fd) && folder_identity(folder, now) && read_claim(fd, text) &&
         claim_proves(text, now);
}

// Opens the folder's lock file and takes its lock when the folder is the unfinished one of a
// killed run: the lock is held by no living run, and the file records a claim on exactly the
// folder that stands there (claims_folder). The descriptor, holding the lock, is the caller's
// to close; -1 otherwise.
int open_stale_claim(const std::string& folder, const std::string& lock) {
  const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      !still_linked(fd, lock) || !claims_folder(fd, folder)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The entry names of the folder (without "." and ".."); false when it cannot be read.
bool entry_names(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const bool ok = errno == 0;
  ::closedir(dir);
  return ok;
}

// Everything inside the folder, each entry with its facts (a link is never followed, a folder is
// looked into); false when a folder cannot be read or lies deeper than a rerun looks.
bool find_entries(const std::string& folder, const std::string& prefix, int depth,
                  std::vector<FoundEntry>& out) {
  if (depth > kDeepestFound) return false;
  std::vector<std::string> names;
  if (!entry_names(folder, names)) return false;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    FoundEntry entry;
    entry.name = prefix.empty() ? name : prefix + "/" + name;
    entry.kind = S_ISDIR(st.st_mode)   ? FoundEntry::Kind::Folder
                 : S_ISREG(st.st_mode) ? FoundEntry::Kind::File
                                       : FoundEntry::Kind::Other;
    const auto inside = [&](const std::string& folder_path, const std::string& name_inside) {
      return find_entries(folder_path, name_inside, depth + 1, out);
    };
    if (!add_found_entry(std::move(entry), path, out, facts_at, inside)) return false;
  }
  return true;
}

// What a claim found at its lock file's name.
enum class AtLock {
  Cleared,     // nothing there (any more): the claim is made anew
  Held,        // a living run's lock file: the folder is that run's
  Folder,      // a killed run's lock file, beside a folder that is not proven its own
  Unfinished,  // a killed run's lock file beside its folder, which holds what it did not write
  Other,       // anything this program did not make: a link, a pipe, a folder, another's file
  Failed       // the system did not let it look
};

// Removes the killed run's folder when it holds nothing but what that run wrote (plan_rerun),
// filling removed with what went; fills not_written, and removes nothing, when it holds more.
// True when the folder is gone.
bool remove_killed_runs_folder(const std::string& folder, std::string_view text,
                               std::vector<std::string>& removed,
                               std::vector<std::string>& not_written) {
  std::vector<FoundEntry> found;
  if (!find_entries(folder, std::string(), 0, found)) return false;
  const RerunPlan plan = plan_rerun(text, found);
  if (!plan.not_written.empty()) {
    not_written = plan.not_written;
    return false;
  }
  for (const std::string& name : plan.files)
    if (::unlink((folder + "/" + name).c_str()) == 0) removed.push_back(name);
  for (const std::string& name : plan.folders)
    if (::rmdir((folder + "/" + name).c_str()) == 0) removed.push_back(name + "/");
  std::sort(removed.begin(), removed.end());
  return ::rmdir(folder.c_str()) == 0;
}

// Looks at what stands at the lock file's name. A lock file a killed run of this program left
// (no living run holds it) goes, and with it the folder it records when that very folder stands
// there and holds only what that run wrote; anything else stays as it is.
AtLock clear_stale_lock(const std::string& folder, const std::string& lock, FolderClaim& claim) {
  struct stat at;
  if (::lstat(lock.c_str(), &at) != 0) return errno == ENOENT ? AtLock::Cleared : AtLock::Failed;
  // A link is not followed, and a pipe or a device is never opened.
  if (!S_ISREG(at.st_mode)) return AtLock::Other;
  const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
        return AtLock::Cleared;
      case EMFILE:
      case ENFILE:
      case ENOMEM:
      case EIO:
      case EROFS:
        return AtLock::Failed;
      default:
        return AtLock::Other;  // a file this user may not write, or one put there meanwhile
    }
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return AtLock::Other;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? AtLock::Held : AtLock::Failed;
  }
  // The run that held it has just finished and removed it.
  if (!still_linked(fd, lock)) {
    ::close(fd);
    return AtLock::Cleared;
  }
  std::string text;
  if (!own_lock_file(fd) || !read_claim(fd, text) || !claim_form(text)) {
    ::close(fd);
    return AtLock::Other;
  }
  struct stat folder_st;
  if (::lstat(folder.c_str(), &folder_st) == 0) {
    FolderIdentity now;
    if (folder_identity(folder, now) && claim_proves(text, now) &&
        !remove_killed_runs_folder(folder, text, claim.removed, claim.not_written) &&
        !claim.not_written.empty()) {
      ::close(fd);
      return AtLock::Unfinished;
    }
    if (::lstat(folder.c_str(), &folder_st) == 0) {
      ::close(fd);
      return AtLock::Folder;
    }
  }
  // Removed while its lock is held, so that no other run takes it meanwhile.
  const bool removed = ::unlink(lock.c_str()) == 0;
  ::close(fd);
  return removed ? AtLock::Cleared : AtLock::Failed;
}
}  // namespace

std::string claim_file_path(const std::string& folder) { return lock_path_of(folder); }

ClaimResult claim_folder(const std::string& folder, FolderClaim& claim) {
  release_claim(claim);
  claim.removed.clear();
  claim.not_written.clear();
  const std::string lock = lock_path_of(folder);
  int fd = -1;
  for (int i = 0; i < kLockTries && fd < 0; ++i) {
    // A new file, made in one step that fails when anything holds the name: a file (a hard link
    // to one included), a link (never followed), a pipe, a folder.
    fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Waited for: another run may have found the new file before its lock was taken, and
      // holds it only while it looks (empty, it is as a killed run's claim of an instant), and
      // may have removed it: then the claim is tried again.
      int locked = -1;
      while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      if (locked != 0 || !still_linked(fd, lock)) {
        ::close(fd);
        fd = -1;
      }
      continue;
    }
    if (errno != EEXIST) return ClaimResult::Failed;
    struct stat st;
    switch (clear_stale_lock(folder, lock, claim)) {
      case AtLock::Cleared:
        break;
      case AtLock::Held:
      case AtLock::Folder:
        return ClaimResult::Taken;
      case AtLock::Unfinished:
        return ClaimResult::Unfinished;
      case AtLock::Other:
        // A folder (or anything) at the session folder's own name is in the way first.
        return ::lstat(folder.c_str(), &st) == 0 ? ClaimResult::Taken : ClaimResult::InTheWay;
      case AtLock::Failed:
        return ClaimResult::Failed;
    }
  }
  if (fd < 0) return ClaimResult::Taken;
  claim.lock_fd = fd;
  claim.lock_path = lock;
  if (::mkdir(folder.c_str(), 0777) != 0) {
    const int error = errno;
    release_claim(claim);
    return error == EEXIST ? ClaimResult::Taken : ClaimResult::Failed;
  }
  if (!record_claim(fd, folder)) {
    ::rmdir(folder.c_str());
    release_claim(claim);
    return ClaimResult::Failed;
  }
  start_recording(fd, folder);
  return ClaimResult::Made;
}

bool stale_claim(const std::string& folder) {
  const int fd = open_stale_claim(folder, lock_path_of(folder));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void release_claim(FolderClaim& claim) {
  if (claim.lock_fd < 0) return;
  if (g_recording.fd == claim.lock_fd) g_recording = Recording{};
  // Removed while the lock is held, so no other run takes a lock on the old file meanwhile.
  ::unlink(claim.lock_path.c_str());
  ::close(claim.lock_fd);
  claim.lock_fd = -1;
  claim.lock_path.clear();
}

bool claim_made_folder(const std::string& folder, FolderClaim& claim) {
  release_claim(claim);
  const std::string lock = lock_path_of(folder);
  // The folder's name is new, so is its lock file's: one that is there is not this run's.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Waited for: only a run looking for killed runs' folders can hold it, and only while it
  // reads that the file records no claim yet.
  if (::flock(fd, LOCK_EX) != 0 || !record_claim(fd, folder)) {
    ::unlink(lock.c_str());
    ::close(fd);
    return false;
  }
  claim.lock_fd = fd;
  claim.lock_path = lock;
  return true;
}

bool remove_stale_claimed(const std::string& folder) {
  const std::string lock = lock_path_of(folder);
  const int fd = open_stale_claim(folder, lock);
  if (fd < 0) return false;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  struct stat st;
  const bool removed = ::lstat(folder.c_str(), &st) != 0;
  // The lock file goes with its folder, while its lock is held.
  if (removed) ::unlink(lock.c_str());
  ::close(fd);
  return removed;
}

// ---------------------------------------------------------------------------------------------
// What an interrupted run removes.

namespace {
constexpr int kMaxCleanups = 64;
constexpr std::size_t kMaxPath = 4096;
constexpr int kMaxDepth = 24;
constexpr int kMaxRounds = 100000;

struct Cleanup {
  CleanupKind kind;
  char path[kMaxPath];
};

// Filled only while the signals are held, read only by the handler.
Cleanup g_cleanups[kMaxCleanups];
volatile sig_atomic_t g_cleanup_count = 0;
bool g_installed = false;

bool remove_entry_at(int folder_fd, const char* name, int depth);

// Removes everything inside the open folder, reading its entries again after each round of
// removals until none is left or a round removes nothing.
void empty_folder(int fd, int depth) {
#ifdef __linux__
  alignas(8) char buf[4096];
  for (int round = 0; round < kMaxRounds; ++round) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return;
    const long got = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got <= 0) return;
    bool removed = false;
    for (long at = 0; at < got;) {
      // A linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name.
      unsigned short reclen = 0;
      ::memcpy(&reclen, buf + at + 16, sizeof reclen);
      const char* name = buf + at + 19;
      if (reclen == 0) return;
      at += reclen;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      removed = remove_entry_at(fd, name, depth) || removed;
    }
    if (!removed) return;
  }
#else
  // Without a raw directory read, the C library's one (not promised safe in a handler, but
  // the run is single-threaded and about to end).
  const int dup_fd = ::dup(fd);
  if (dup_fd < 0) return;
  DIR* dir = ::fdopendir(dup_fd);
  if (!dir) {
    ::close(dup_fd);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    remove_entry_at(fd, name, depth);
  }
  ::closedir(dir);
#endif
}

bool remove_entry_at(int folder_fd, const char* name, int depth) {
  if (::unlinkat(folder_fd, name, 0) == 0) return true;
  if (depth >= kMaxDepth) return false;
  const int fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  empty_folder(fd, depth + 1);
  ::close(fd);
  return ::unlinkat(folder_fd, name, AT_REMOVEDIR) == 0;
}

void remove_tree_in_handler(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  empty_folder(fd, 0);
  ::close(fd);
  ::rmdir(path);
}

void write_text(const char* text) {
  std::size_t left = ::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

extern "C" void on_interrupt(int sig) {
  const int count = g_cleanup_count;
  for (int i = 0; i < count; ++i) {
    const Cleanup& c = g_cleanups[i];
    switch (c.kind) {
      case CleanupKind::Tree:
        remove_tree_in_handler(c.path);
        break;
      case CleanupKind::File:
        ::unlink(c.path);
        break;
      case CleanupKind::EmptyDir:
        ::rmdir(c.path);
        break;
    }
  }
  // With nothing registered the run had nothing unfinished (its session is whole): it ends
  // without a word about removing.
  if (count > 0)
    write_text(sig == SIGINT ? "Not converted: the run was interrupted (SIGINT); what it had "
                               "made was removed\n"
                             : "Not converted: the run was stopped (SIGTERM); what it had made "
                               "was removed\n");
  ::_exit(128 + sig);
}
}  // namespace

void install_interrupt_cleanup() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction action;
  ::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  ::sigemptyset(&action.sa_mask);
  // Neither signal interrupts the handler of the other.
  ::sigaddset(&action.sa_mask, SIGINT);
  ::sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool add_interrupt_cleanup(CleanupKind kind, const std::string& path) {
  if (path.empty() || path.size() >= kMaxPath || path.find('\0') != std::string::npos) return false;
  SignalsHeld held;
  const int count = g_cleanup_count;
  if (count >= kMaxCleanups) return false;
  g_cleanups[count].kind = kind;
  ::memcpy(g_cleanups[count].path, path.c_str(), path.size() + 1);
  g_cleanup_count = count + 1;
  return true;
}

void drop_interrupt_cleanup(const std::string& path) {
  SignalsHeld held;
  int kept = 0;
  const int count = g_cleanup_count;
  for (int i = 0; i < count; ++i) {
    if (path == g_cleanups[i].path) continue;
    if (kept != i) g_cleanups[kept] = g_cleanups[i];
    ++kept;
  }
  g_cleanup_count = kept;
}

void clear_interrupt_cleanup() {
  SignalsHeld held;
  g_cleanup_count = 0;
}

SignalsHeld::SignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "the saved mask holds a sigset_t");
  sigset_t hold;
  ::sigemptyset(&hold);
  ::sigaddset(&hold, SIGINT);
  ::sigaddset(&hold, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &hold, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() {
  ::sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

void tune_allocator() {
#if defined(__GLIBC__)
  ::mallopt(M_MXFAST, 0);
#endif
}

}  // namespace korrin::platform

#endif  // _WIN32
