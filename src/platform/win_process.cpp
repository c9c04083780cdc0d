// Windows implementation of the process services: the program file by GetModuleFileNameW, the
// Public folder's plug-in cache, helper programs by CreateProcessW without a shell, the claim's
// lock file held open without sharing, and the interrupt cleanup run from the console's control
// handler.
#ifdef _WIN32

#include "platform/process.h"
#include "platform/allocator.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rerun_removal.h"
#include "platform/win_claim.h"
#include "platform/win_path.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin::platform {

const char* path_separator() { return "\\"; }

const char* program_suffix() { return ".exe"; }

std::vector<std::string> program_arguments(int argc, char** argv) {
  // The console shows the program's UTF-8 lines as text, not in its own code page.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  } else {
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  if (wide != nullptr) LocalFree(wide);
  return args;
}

std::vector<std::string> plugin_cache_folders() {
  std::wstring pub(32768, L'\0');
  DWORD n = GetEnvironmentVariableW(L"PUBLIC", pub.data(), static_cast<DWORD>(pub.size()));
  std::string base = n > 0 && n < pub.size() ? narrow(std::wstring_view(pub.data(), n))
                                             : std::string("C:\\Users\\Public");
  return {base + "\\Documents\\Pro Tools\\AAXPlugInCache"};
}

std::string program_path(const char* argv0) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) break;
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::string system_temp_folder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::wstring w(buffer, n);
  while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  return narrow(w);
}

bool make_private_dir(const std::string& parent, const std::string& prefix, std::string& made) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string base = parent;
  if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '\\';
  base += prefix;
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  std::uint64_t state = static_cast<std::uint64_t>(seed.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = base;
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      name += kLetters[(state >> 33) % 36];
    }
    // CreateDirectoryW fails when the name is taken: the folder is new and this run's. A
    // folder made under the user's own temporary folder is readable by this user alone.
    if (CreateDirectoryW(wide_path(name).c_str(), nullptr)) {
      made = name;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

namespace {
// One argument quoted as CommandLineToArgvW and the C runtime read it back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == arg.size()) {
      line.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(slashes * 2 + 1, L'\\');
    } else {
      line.append(slashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}
}  // namespace

bool run_quiet(const std::string& program, const std::vector<std::string>& args) {
  const std::wstring exe = wide_path(program);
  std::wstring line;
  append_quoted(line, widen(program));
  for (const std::string& a : args) {
    line += L' ';
    append_quoted(line, widen(a));
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  HANDLE null_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, 0, nullptr);
  if (null_in == INVALID_HANDLE_VALUE || null_out == INVALID_HANDLE_VALUE) {
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
    return false;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = null_out;
  si.hStdError = null_out;
  PROCESS_INFORMATION pi{};
  // The program file itself (never a name searched on PATH, never through a shell).
  const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(null_in);
  CloseHandle(null_out);
  if (!started) return false;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  const bool ok = GetExitCodeProcess(pi.hProcess, &code) && code == 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok;
}

bool make_dir(const std::string& path) { return CreateDirectoryW(wide_path(path).c_str(), nullptr) != 0; }

bool remove_empty_dir(const std::string& path) { return RemoveDirectoryW(wide_path(path).c_str()) != 0; }

// ---------------------------------------------------------------------------------------------
// The claim: the lock file is held open without sharing for as long as the run lives, so that
// a second run cannot open it; Windows closes it when a killed run ends.

namespace {
constexpr const char* kLockPrefix = ".";
constexpr const char* kLockSuffix = ".faltrix-lock";
// What the lock file holds once its run has made the folder: this word, then the folder's
// identity (see folder_identity), then a line feed; then a line for each file and folder its run
// made in the folder (platform/rerun_removal.h).
constexpr std::string_view kClaimed = "claimed";
// A lock file holds the claim line and a few lines for each file its run made; anything longer
// is no claim of ours.
constexpr std::size_t kLongestClaim = std::size_t{64} << 20;
constexpr DWORD kReadPiece = 65536;
constexpr int kLockTries = 20;
// How deep a rerun looks into a killed run's folder; a deeper one is not known to be the run's.
constexpr int kDeepestFound = 64;

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

std::string lock_path_of(const std::string& folder) {
  const std::size_t at = folder.find_last_of("\\/");
  const std::string parent = at == std::string::npos ? "." : folder.substr(0, at);
  const std::string name = at == std::string::npos ? folder : folder.substr(at + 1);
  return parent + "\\" + kLockPrefix + name + kLockSuffix;
}

// The path with '\\' between its parts and none at its end.
std::string backslashed(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

// What tells the folder at the path from any other that stands there later: the serial number
// of its volume and its file index there, which on NTFS holds the count of the index's reuses,
// so that a folder made after this one was removed never has it. (Its creation time tells
// nothing more: Windows gives a new entry made under a name just removed the creation time of
// the removed one.) Empty when the path is no folder (a link or a junction is not followed).
// A file system that gives no file index (0) does not tell one folder from another: whole is
// then false, and no claim proves such a folder.
std::string folder_identity(const std::string& folder, bool& whole) {
  whole = false;
  HANDLE h = CreateFileW(wide_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool read = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!read || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return {};
  const std::uint64_t index = joined(info.nFileIndexHigh, info.nFileIndexLow);
  whole = index != 0;
  return "vol=" + std::to_string(info.dwVolumeSerialNumber) + " idx=" + std::to_string(index);
}

// The text a lock file holds for its run's claim on the folder as it stands now; empty when
// the path is no folder. whole tells whether it can prove the folder (see folder_identity).
std::string claim_text(const std::string& folder, bool& whole) {
  const std::string identity = folder_identity(folder, whole);
  if (identity.empty()) return {};
  return std::string(kClaimed) + " " + identity + "\n";
}

// Whether the text is one this program writes into a lock file: nothing yet (its run has just
// made the file), or one claim line, then the lines that record what its run made.
bool claim_form(std::string_view text) {
  return platform::claim_form(text, std::string(kClaimed) + " ");
}

// The open lock file's text; false when it cannot be read or is longer than a claim.
bool read_claim(HANDLE h, std::string& text) {
  text.clear();
  char buffer[kReadPiece];
  for (;;) {
    DWORD got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(text.size());
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(text.size()) >> 32);
    if (!ReadFile(h, buffer, kReadPiece, &got, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return false;
      got = 0;
    }
    if (got == 0) return true;
    text.append(buffer, got);
    if (text.size() > kLongestClaim) return false;
  }
}

// Records this run's claim on the folder it has just made, as the whole lock file; false when
// it could not.
bool record_claim(HANDLE h, const std::string& folder) {
  bool whole = false;
  const std::string text = claim_text(folder, whole);
  DWORD wrote = 0;
  return !text.empty() && SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         SetEndOfFile(h) &&
         WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
         wrote == text.size();
}

// Whether the open lock file is one this program made: a file on a disk, no link or junction
// and no folder, under no other name (a hard link planted at the name is another file's).
bool own_lock_file(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
         info.nNumberOfLinks == 1;
}

// Whether the open lock file records the claim of a run of this program on exactly the folder
// that stands at the path now (its first line). A lock file that records no claim (its run had
// not made the folder), one in an older form, a folder the file system cannot tell apart, and
// any folder made in the claimed one's place (moved away or removed, and another made under its
// name) answer false: what stands there is then not known to be a killed run's, and is no one's
// to remove.
bool claims_folder(HANDLE h, const std::string& folder) {
  if (!own_lock_file(h)) return false;
  bool whole = false;
  const std::string want = claim_text(folder, whole);
  std::string text;
  return whole && !want.empty() && read_claim(h, text) && first_line(text) == want;
}

// Gives the open file its deletion, done when it is closed; false when the system refuses.
bool mark_deleted(HANDLE h) {
  FILE_DISPOSITION_INFO gone{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
}

// The held claim whose lock file records what its run makes in its folder: its handle, the
// lock file it was opened on (a handle closed behind the record's back, and its value given to
// another file, is never written to), the folder, and the end of what it holds.
struct Recording {
  HANDLE h = INVALID_HANDLE_VALUE;
  int fd = -1;
  DWORD volume = 0;
  std::uint64_t index = 0;
  std::string folder;
  std::uint64_t end = 0;
};
Recording g_recording;

void start_recording(HANDLE h, int fd, const std::string& folder) {
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size{};
  if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &size)) return;
  g_recording.h = h;
  g_recording.fd = fd;
  g_recording.volume = info.dwVolumeSerialNumber;
  g_recording.index = joined(info.nFileIndexHigh, info.nFileIndexLow);
  g_recording.folder = backslashed(folder);
  g_recording.end = static_cast<std::uint64_t>(size.QuadPart);
}

bool recording_held() {
  if (g_recording.h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(g_recording.h, &info) &&
      info.dwVolumeSerialNumber == g_recording.volume &&
      joined(info.nFileIndexHigh, info.nFileIndexLow) == g_recording.index)
    return true;
  g_recording = Recording{};
  return false;
}

// Every entry inside the folder, each with its facts (a link or junction is never followed, a
// folder is looked into); false when a folder cannot be read or lies deeper than a rerun looks.
bool find_entries(const std::string& folder, const std::string& prefix, int depth,
                  std::vector<FoundEntry>& out) {
  if (depth > kDeepestFound) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(extended_path(folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  std::vector<std::pair<std::string, DWORD>> names;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(narrow(name), data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  const bool listed = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  if (!listed) return false;
  for (const auto& [name, attributes] : names) {
    const std::string path = folder + "\\" + name;
    FoundEntry entry;
    entry.name = prefix.empty() ? name : prefix + "/" + name;
    entry.kind = (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0
                     ? FoundEntry::Kind::Other
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FoundEntry::Kind::Folder
                                                                : FoundEntry::Kind::File;
    const auto inside = [&](const std::string& folder_path, const std::string& name_inside) {
      return find_entries(folder_path, name_inside, depth + 1, out);
    };
    if (!add_found_entry(std::move(entry), path, out, facts_at, inside)) return false;
  }
  return true;
}

// The path of the entry named inside the folder.
std::string inside(const std::string& folder, const std::string& name) {
  return folder + "\\" + backslashed(name);
}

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
    if (DeleteFileW(extended_path(inside(folder, name)).c_str())) removed.push_back(name);
  for (const std::string& name : plan.folders)
    if (RemoveDirectoryW(extended_path(inside(folder, name)).c_str())) removed.push_back(name + "/");
  std::sort(removed.begin(), removed.end());
  return RemoveDirectoryW(wide_path(folder).c_str()) != 0;
}

// What a claim found at its lock file's name.
enum class AtLock {
  Cleared,     // nothing there (any more): the claim is made anew
  Held,        // a living run's lock file: the folder is that run's
  Folder,      // a killed run's lock file, beside a folder that is not proven its own
  Unfinished,  // a killed run's lock file beside its folder, which holds what it did not write
  Other,       // anything this program did not make: a link or junction, a folder, a file
               // under another name too, a file of another form
  Failed       // the system did not let it look
};

// Looks at what stands at the lock file's name. A lock file a killed run of this program left
// (no living run holds it open) goes, and with it the folder it records when that very folder
// stands there and holds only what that run wrote; anything else stays as it is.
AtLock clear_stale_lock(const std::string& folder, const std::string& lock, FolderClaim& claim) {
  // Without sharing: it opens only when no living run holds it. A link or junction is opened
  // as itself, never followed; a folder does not open as a file.
  HANDLE h = CreateFileW(wide_path(lock).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                         nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_SHARING_VIOLATION:
        return AtLock::Held;
      case ERROR_FILE_NOT_FOUND:
        return AtLock::Cleared;
      default:
        return AtLock::Other;
    }
  }
  std::string text;
  if (!own_lock_file(h) || !read_claim(h, text) || !claim_form(text)) {
    CloseHandle(h);
    return AtLock::Other;
  }
  if (sysutil::exists(folder)) {
    if (claims_folder(h, folder) &&
        !remove_killed_runs_folder(folder, text, claim.removed, claim.not_written) &&
        !claim.not_written.empty()) {
      CloseHandle(h);
      return AtLock::Unfinished;
    }
    if (sysutil::exists(folder)) {
      CloseHandle(h);
      return AtLock::Folder;
    }
  }
  // Deleted as it is closed, while no other run can open it (where the system does not mark
  // it so, deleted right after).
  const bool marked = mark_deleted(h);
  CloseHandle(h);
  if (marked || DeleteFileW(wide_path(lock).c_str())) return AtLock::Cleared;
  return AtLock::Failed;
}
}  // namespace

bool facts_of(HANDLE h, EntryFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  facts = EntryFacts{};
  facts.id = std::to_string(info.dwVolumeSerialNumber) + ":" +
             std::to_string(joined(info.nFileIndexHigh, info.nFileIndexLow));
  const std::uint64_t born =
      joined(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime);
  if (born != 0) facts.born = std::to_string(born);
  const std::uint64_t written =
      joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  if (written != 0) facts.written = std::to_string(written);
  facts.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
  return true;
}

bool facts_at(const std::string& path, EntryFacts& facts) {
  HANDLE h = CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool told = facts_of(h, facts);
  CloseHandle(h);
  return told;
}

bool recorded_name(std::string_view path, std::string& name) {
  if (g_recording.h == INVALID_HANDLE_VALUE) return false;
  const std::string& folder = g_recording.folder;
  const std::string whole = backslashed(path);
  if (whole.size() <= folder.size() + 1 || whole.compare(0, folder.size(), folder) != 0 ||
      whole[folder.size()] != '\\')
    return false;
  name = whole.substr(folder.size() + 1);
  for (char& c : name)
    if (c == '\\') c = '/';
  return !name.empty();
}

bool record_line(const std::string& line) {
  if (!recording_held()) return true;
  std::size_t done = 0;
  while (done < line.size()) {
    const std::uint64_t at_end = g_recording.end + done;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(at_end);
    at.OffsetHigh = static_cast<DWORD>(at_end >> 32);
    DWORD wrote = 0;
    if (!WriteFile(g_recording.h, line.data() + done, static_cast<DWORD>(line.size() - done),
                   &wrote, &at))
      return false;
    if (wrote == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += wrote;
  }
  g_recording.end += done;
  return true;
}

int make_recorded_dir(const std::string& path) {
  std::string name;
  const bool inside_claim = recorded_name(path, name);
  if (inside_claim && !record_line(new_folder_line(name))) return errno_of(GetLastError());
  if (!CreateDirectoryW(wide_path(path).c_str(), nullptr)) return errno_of(GetLastError());
  if (inside_claim) {
    EntryFacts facts;
    if (!facts_at(path, facts) || !record_line(folder_line(name, facts))) {
      const int cause = errno_of(GetLastError());
      RemoveDirectoryW(wide_path(path).c_str());
      return cause;
    }
  }
  return 0;
}

std::string claim_file_path(const std::string& folder) { return lock_path_of(folder); }

ClaimResult claim_folder(const std::string& folder, FolderClaim& claim) {
  release_claim(claim);
  claim.removed.clear();
  claim.not_written.clear();
  const std::string lock = lock_path_of(folder);
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int i = 0; i < kLockTries && h == INVALID_HANDLE_VALUE; ++i) {
    // A new file, made in one step that fails when anything holds the name (a file, a hard
    // link to one included, a link or junction, a folder), opened without sharing (a second
    // run cannot open it while this one lives) and with the right to delete it, which
    // release_claim uses.
    h = CreateFileW(wide_path(lock).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return ClaimResult::Taken;
    // Refused without anything at the name: the folder cannot be written.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
        (error != ERROR_ACCESS_DENIED || !sysutil::exists(lock)))
      return ClaimResult::Failed;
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
        return sysutil::exists(folder) ? ClaimResult::Taken : ClaimResult::InTheWay;
      case AtLock::Failed:
        return ClaimResult::Failed;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return ClaimResult::Taken;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    mark_deleted(h);
    CloseHandle(h);
    return ClaimResult::Failed;
  }
  claim.lock_fd = fd;
  claim.lock_path = lock;
  if (!CreateDirectoryW(wide_path(folder).c_str(), nullptr)) {
    const DWORD error = GetLastError();
    release_claim(claim);
    return error == ERROR_ALREADY_EXISTS ? ClaimResult::Taken : ClaimResult::Failed;
  }
  if (!record_claim(h, folder)) {
    RemoveDirectoryW(wide_path(folder).c_str());
    release_claim(claim);
    return ClaimResult::Failed;
  }
  start_recording(h, fd, folder);
  return ClaimResult::Made;
}

bool stale_claim(const std::string& folder) {
  HANDLE h = CreateFileW(wide_path(lock_path_of(folder)).c_str(), GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;  // none, or held by a living run
  const bool stale = claims_folder(h, folder);
  CloseHandle(h);
  return stale;
}

void release_claim(FolderClaim& claim) {
  if (claim.lock_fd < 0) return;
  if (g_recording.fd == claim.lock_fd) g_recording = Recording{};
  // Marked for deletion while still open, so no other run opens the old file meanwhile.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(claim.lock_fd));
  FILE_DISPOSITION_INFO gone{TRUE};
  if (h == INVALID_HANDLE_VALUE ||
      !SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) {
    _close(claim.lock_fd);
    DeleteFileW(wide_path(claim.lock_path).c_str());
  } else {
    _close(claim.lock_fd);
  }
  claim.lock_fd = -1;
  claim.lock_path.clear();
}

bool claim_made_folder(const std::string& folder, FolderClaim& claim) {
  release_claim(claim);
  const std::string lock = lock_path_of(folder);
  // The folder's name is new, so is its lock file's: one that is there is not this run's.
  HANDLE h = CreateFileW(wide_path(lock).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    DeleteFileW(wide_path(lock).c_str());
    return false;
  }
  claim.lock_fd = fd;
  claim.lock_path = lock;
  if (!record_claim(h, folder)) {
    release_claim(claim);
    return false;
  }
  return true;
}

bool remove_stale_claimed(const std::string& folder) {
  // Opened without sharing: it opens only when no living run holds it.
  HANDLE h = CreateFileW(wide_path(lock_path_of(folder)).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (!claims_folder(h, folder)) {
    CloseHandle(h);
    return false;
  }
  sysutil::remove_tree(folder);
  const bool removed = !sysutil::exists(folder);
  // The lock file goes with its folder, while it is held.
  if (removed) {
    FILE_DISPOSITION_INFO gone{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
  }
  CloseHandle(h);
  return removed;
}

// ---------------------------------------------------------------------------------------------
// What an interrupted run removes. Windows calls the console control handler on a thread of
// its own; the table is guarded by a lock that SignalsHeld also takes, so a claim and its
// registration are made whole before the handler sees them.

namespace {
constexpr int kMaxCleanups = 64;
struct Cleanup {
  CleanupKind kind;
  std::string path;
};
std::recursive_mutex& table_lock() {
  static std::recursive_mutex lock;
  return lock;
}
std::vector<Cleanup>& table() {
  static std::vector<Cleanup> entries;
  return entries;
}
bool g_installed = false;

BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
    return FALSE;
  std::lock_guard<std::recursive_mutex> held(table_lock());
  const std::vector<Cleanup>& entries = table();
  for (const Cleanup& c : entries) {
    switch (c.kind) {
      case CleanupKind::Tree:
        sysutil::remove_tree(c.path);
        break;
      case CleanupKind::File:
        sysutil::remove_file(c.path);
        break;
      case CleanupKind::EmptyDir:
        RemoveDirectoryW(wide_path(c.path).c_str());
        break;
    }
  }
  const bool interrupt = event == CTRL_C_EVENT;
  if (!entries.empty()) {
    const char* text = interrupt ? "Not converted: the run was interrupted (SIGINT); what it "
                                   "had made was removed\n"
                                 : "Not converted: the run was stopped (SIGTERM); what it had "
                                   "made was removed\n";
    DWORD wrote = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &wrote,
              nullptr);
  }
  ExitProcess(interrupt ? 130 : 143);
}
}  // namespace

void install_interrupt_cleanup() {
  if (g_installed) return;
  g_installed = true;
  SetConsoleCtrlHandler(on_control, TRUE);
}

bool add_interrupt_cleanup(CleanupKind kind, const std::string& path) {
  if (path.empty() || path.size() >= 32768 || path.find('\0') != std::string::npos) return false;
  SignalsHeld held;
  if (table().size() >= static_cast<std::size_t>(kMaxCleanups)) return false;
  table().push_back({kind, path});
  return true;
}

void drop_interrupt_cleanup(const std::string& path) {
  SignalsHeld held;
  std::vector<Cleanup>& entries = table();
  entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Cleanup& c) { return c.path == path; }),
                entries.end());
}

void clear_interrupt_cleanup() {
  SignalsHeld held;
  table().clear();
}

SignalsHeld::SignalsHeld() : saved_{} { table_lock().lock(); }

SignalsHeld::~SignalsHeld() { table_lock().unlock(); }

void fail_writes_past_size_limit() {}

void tune_allocator() {}

}  // namespace korrin::platform

#endif  // _WIN32
