// Windows implementation of the reverse converter's file calls (platform/new_files.h), through
// the wide-character calls: a file made new is CREATE_NEW (which never opens what exists, and a
// link at the name counts as existing), the project file is renamed over its target with
// MoveFileExW while it is still open (which holds it against another run's removal of stale
// private files), and a read opens only a disk file.
#ifdef _WIN32

#include "platform/new_files.h"

#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <cstdio>

#include "platform/process.h"
#include "platform/win_path.h"

namespace korrin::platform {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which not every set of Windows headers names.
constexpr DWORD kDiskQuotaExceeded = 1295;
}  // namespace

int errno_of(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case kDiskQuotaExceeded:
#ifdef EDQUOT
      return EDQUOT;
#else
      return ENOSPC;
#endif
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    default:
      return EIO;
  }
}

namespace {
constexpr int kPrivateNameTries = 100;
constexpr DWORD kPiece = 65536;

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

DWORD attributes_of(const std::string& path) { return GetFileAttributesW(wide_path(path).c_str()); }

bool write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD want = bytes.size() > kPiece ? kPiece : static_cast<DWORD>(bytes.size());
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), want, &n, nullptr) || n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

HANDLE create_new(const std::string& path, DWORD access, DWORD share = 0) {
  return CreateFileW(wide_path(path).c_str(), access, share, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The cause of the last failed call; false.
bool failed(int& error) {
  error = errno_of(GetLastError());
  return false;
}

std::string private_name(const std::string& target, const char* suffix, int k) {
  return target + suffix + (k == 0 ? std::string() : std::to_string(k));
}

// Whether the open file's owner is this process's user (or the owner its new files are given,
// such as the Administrators group for an elevated run).
bool owned_by_this_user(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  bool mine = false;
  HANDLE token = nullptr;
  if (owner != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      GetTokenInformation(token, kind, nullptr, 0, &size);
      std::string info(size, '\0');
      if (size == 0 || !GetTokenInformation(token, kind, info.data(), size, &size)) continue;
      const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                         : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
      if (sid != nullptr && EqualSid(owner, sid)) mine = true;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return mine;
}

// Whether the open file holds the private files' mark and nothing else.
bool holds_the_mark_alone(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) != kPrivateFileMark.size()) return false;
  char held[kPrivateFileMark.size()];
  DWORD got = 0;
  return ReadFile(file, held, static_cast<DWORD>(sizeof held), &got, nullptr) && got == sizeof held &&
         std::string_view(held, got) == kPrivateFileMark;
}
}  // namespace

int replace_error(const std::string& path) {
  const DWORD a = attributes_of(path);
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ELOOP;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  return (a & FILE_ATTRIBUTE_DEVICE) != 0 ? EINVAL : 0;
}

// The console and the other devices have no file identity to compare: no name stands for a
// standard stream here.
int standard_stream_of(const std::string&) { return 0; }

int open_error(const std::string& path) {
  const DWORD a = attributes_of(path);
  if (a == INVALID_FILE_ATTRIBUTES) return errno_of(GetLastError());
  if ((a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return 0;
  const HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  CloseHandle(h);
  return 0;
}

void remove_stale_private_files(const std::string& target, const char* suffix) {
  for (int k = 0; k < kPrivateNameTries; ++k) {
    const std::string name = private_name(target, suffix, k);
    const DWORD a = attributes_of(name);
    if (a == INVALID_FILE_ATTRIBUTES ||
        (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      continue;
    // Opened for reading and deletion and shared with no one: a run still writing the file holds
    // it open until it has its name, so the open fails for a live file. It goes only when it is
    // this user's and holds the mark alone, so that nothing another user or another program
    // keeps under such a name is ever removed.
    const HANDLE h = CreateFileW(wide_path(name).c_str(), GENERIC_READ | DELETE | READ_CONTROL, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    if (GetFileType(h) == FILE_TYPE_DISK && owned_by_this_user(h) && holds_the_mark_alone(h)) {
      FILE_DISPOSITION_INFO gone{};
      gone.DeleteFile = TRUE;
      SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(h);
  }
}

bool entry_exists(const std::string& path) {
  if (attributes_of(path) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(wide_path(path).c_str(), widen(mode).c_str());
}

bool is_regular_file(const std::string& path) {
  const DWORD a = attributes_of(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (a & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool is_plain_file(const std::string& path) {
  const DWORD a = attributes_of(path);
  return is_regular_file(path) && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int write_new_file(const std::string& path, std::string_view bytes, bool /*owner_only*/) {
  // The folder's own permissions decide who may read the file.
  const HANDLE h = create_new(path, GENERIC_WRITE);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? 0 : -1;
  const bool ok = write_all(h, bytes);
  const bool closed = CloseHandle(h) != 0;
  if (ok && closed) return 1;
  DeleteFileW(wide_path(path).c_str());
  return -1;
}

bool append_to_file(const std::string& path, std::string_view header, std::string_view line) {
  const DWORD a = attributes_of(path);
  if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  const HANDLE h = CreateFileW(wide_path(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  std::string text;
  if (GetFileSizeEx(h, &size) && size.QuadPart == 0) text = header;
  text += line;
  const bool ok = write_all(h, text);
  return CloseHandle(h) != 0 && ok;
}

std::string read_small_file(const std::string& path, std::uint64_t limit, bool& opened) {
  opened = false;
  std::string out;
  const HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      !GetFileSizeEx(h, &size) || static_cast<std::uint64_t>(size.QuadPart) > limit) {
    CloseHandle(h);
    return out;
  }
  opened = true;
  char piece[kPiece];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, piece, sizeof piece, &n, nullptr) || n == 0) break;
    out.append(piece, n);
    if (out.size() > limit) {  // grew while read: refused as a whole
      out.clear();
      opened = false;
      break;
    }
  }
  CloseHandle(h);
  return out;
}

bool truncate_file(const std::string& path, std::uint64_t length) {
  if (!is_regular_file(path)) return false;
  const HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  return CloseHandle(h) != 0 && ok;
}

bool same_file(const std::string& a, const std::string& b) {
  // The volume's serial number and the file's index, of each path opened for no access at all
  // (links followed; a folder opens too).
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE h = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool read = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return read;
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool ReplacingFile::open(const std::string& target) {
  target_ = target;
  error_ = 0;
  const DWORD a = attributes_of(target);
  if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    error_ = (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EINVAL;
    return false;
  }
  remove_stale_private_files(target, suffix_);
  HANDLE h = INVALID_HANDLE_VALUE;
  // The file and its registration are made whole, or not at all.
  SignalsHeld held;
  for (int k = 0; k < kPrivateNameTries && h == INVALID_HANDLE_VALUE; ++k) {
    private_ = private_name(target, suffix_, k);
    // Shared for deletion alone: the interrupt handler, on a thread of its own, can then remove
    // the file while it is still open here, and the move that names it works on it open. Open
    // until it has its name, which holds it against another run's removal of stale files.
    h = create_new(private_, GENERIC_WRITE, FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    failed(error_);
    private_.clear();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  guard_private();
  // The mark, by which a later run knows the file as this program's; a disk that does not take
  // it takes no text either.
  if (!write_all(h, kPrivateFileMark)) {
    failed(error_);
    discard();
    return false;
  }
  return true;
}

bool ReplacingFile::commit(std::string_view text) {
  if (!finish(text)) return false;
  SignalsHeld held;
  // Only a regular file under the name is replaced: a link there (to whatever it leads), a folder
  // or a device is left as it is.
  error_ = replace_error(target_);
  if (error_ != 0) return false;
  if (!MoveFileExW(wide_path(private_).c_str(), wide_path(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = GetLastError();
    // A folder that took the name meanwhile refuses the move as access denied: name the folder,
    // as the POSIX rename does, not a permission the user has.
    const DWORD a = attributes_of(target_);
    error_ = e == ERROR_ACCESS_DENIED && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0
                 ? EISDIR
                 : errno_of(e);
    return false;
  }
  unguard_private();
  private_.clear();
  discard();
  return true;
}

bool ReplacingFile::finish(std::string_view text) {
  if (handle_ == -1 || finished_) return false;
  // From the start of the file, over the mark; what is left of it after a shorter text is cut.
  const HANDLE h = as_handle(handle_);
  const LARGE_INTEGER start{};
  // Held by the disk before it is named: a write the system refuses late fails here.
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !write_all(h, text) || !SetEndOfFile(h) ||
      !FlushFileBuffers(h))
    return failed(error_);
  finished_ = true;
  return true;
}

int ReplacingFile::take_new_name(const std::string& name) {
  if (!finished_ || private_.empty()) return -1;
  SignalsHeld held;
  // Without MOVEFILE_REPLACE_EXISTING the move fails on any file or link at the name.
  if (!MoveFileExW(wide_path(private_).c_str(), wide_path(name).c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = GetLastError();
    // A folder at the name refuses the move as access denied.
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return 0;
    if (e == ERROR_ACCESS_DENIED && entry_exists(name)) return 0;
    error_ = errno_of(e);
    return -1;
  }
  unguard_private();
  private_.clear();
  discard();
  return 1;
}

void ReplacingFile::discard() {
  SignalsHeld held;
  if (handle_ != -1) CloseHandle(as_handle(handle_));
  handle_ = -1;
  if (!private_.empty()) {
    DeleteFileW(wide_path(private_).c_str());
    unguard_private();
  }
  private_.clear();
  finished_ = false;
}

void ReplacingFile::guard_private() { add_interrupt_cleanup(CleanupKind::File, private_); }

void ReplacingFile::unguard_private() { drop_interrupt_cleanup(private_); }

}  // namespace korrin::platform

#endif  // _WIN32
