// The file-system calls of sysutil on Windows, through the wide-character calls: every path is
// handed over in UTF-16, so names in any script (and outside the Basic Multilingual Plane)
// reach the file system intact, and long paths in their extended form.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/piece_files.h"
#include "runtime/ptx_utf16.h"
#include "platform/win_claim.h"
#include "platform/win_path.h"
#include "platform/write_failure.h"
#include "platform/whole_file.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

namespace {
constexpr DWORD kReadChunk = 65536;
constexpr int kTempTries = 100;
// The classic calls take at most MAX_PATH units; making a folder, 12 fewer (room for an 8.3
// name inside it). Longer paths take the extended form.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

bool is_sep(wchar_t c) { return c == L'/' || c == L'\\'; }

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

// Opens for reading without locking anyone else out; folders open too (for their attributes).
HANDLE open_read(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

DWORD attributes(std::string_view path) { return GetFileAttributesW(platform::wide_path(path).c_str()); }

std::string last_error_text() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) out = platform::narrow(std::wstring_view(text, n));
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  if (out.empty()) out = "Windows error " + std::to_string(code);
  return out;
}

// The checks of a file to be read: only a file on a disk (never a device or a pipe, and a
// folder is a Folder), up to the cap; its size on Read.
platform::ReadEnd check_regular_file(HANDLE h, std::uint64_t& size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    if (GetFileType(h) != FILE_TYPE_DISK) return platform::ReadEnd::NotRegular;
    return platform::ReadEnd::ReadError;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return platform::ReadEnd::Folder;
  if (GetFileType(h) != FILE_TYPE_DISK) return platform::ReadEnd::NotRegular;
  size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > platform::kMaxWholeFile) return platform::ReadEnd::TooLarge;
  return platform::ReadEnd::Read;
}

// The whole file, checked as check_regular_file checks it.
platform::ReadEnd read_regular_file(std::string_view path, std::string& out) {
  Handle f(open_read(platform::wide_path(path)));
  if (!f.ok()) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return platform::ReadEnd::NotFound;
      case ERROR_ACCESS_DENIED:
        return platform::ReadEnd::NoPermission;
      default:
        return platform::ReadEnd::CannotOpen;
    }
  }
  std::uint64_t size = 0;
  const platform::ReadEnd checked = check_regular_file(f.h, size);
  if (checked != platform::ReadEnd::Read) return checked;
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  std::vector<char> buf(kReadChunk);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f.h, buf.data(), kReadChunk, &got, nullptr)) return platform::ReadEnd::ReadError;
    if (got == 0) break;
    out.append(buf.data(), got);
    if (out.size() > platform::kMaxWholeFile) return platform::ReadEnd::TooLarge;
  }
  return platform::ReadEnd::Read;
}

// Depth first; a link to a folder (a reparse point) goes as the link itself, never entered;
// read-only files lose the flag so that they go too.
void remove_contents(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  const std::wstring pattern = folder + (is_sep(folder.back()) ? L"*" : L"\\*");
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::pair<std::wstring, DWORD>> entries;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") entries.emplace_back(name, data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const auto& [name, attrs] : entries) {
    const std::wstring child = folder + (is_sep(folder.back()) ? L"" : L"\\") + name;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) remove_contents(child);
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryW(child.c_str());
    } else {
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(child.c_str());
    }
  }
}

// The folder part of a wide path, for a file made beside it.
std::wstring folder_of(const std::wstring& path) {
  std::size_t at = path.find_last_of(L"\\/");
  if (at == std::wstring::npos) return L".";
  if (at == 0 || (at == 2 && path[1] == L':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

// The UTF-8 folder part of a path, for a file made beside it.
std::string folder_text(std::string_view path) {
  const std::size_t at = path.find_last_of("\\/");
  if (at == std::string_view::npos) return ".";
  if (at == 0 || (at == 2 && path[1] == ':')) return std::string(path.substr(0, at + 1));
  return std::string(path.substr(0, at));
}

std::string temp_beside(std::string_view target, int attempt) {
  std::string folder = folder_text(target);
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + ".korrin-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(GetTickCount()) + "-" + std::to_string(attempt) + ".part";
}

// A folder that is a link (a junction or a symbolic link) is never written through.
bool folder_is_link(const std::wstring& target) {
  const DWORD attrs = GetFileAttributesW(folder_of(target).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The cause of the last failed call as an errno value.
int last_errno() { return platform::errno_of(GetLastError()); }

// A new file beside the target under a free temporary name, opened for writing and shared with no
// one; inside a held claim's folder the claim records it before it is made and once it is.
// INVALID_HANDLE_VALUE with the cause (an errno value) when it cannot be made.
HANDLE make_temp(std::string_view target, std::string& temp, int& error) {
  for (int i = 0; i < kTempTries; ++i) {
    temp = temp_beside(target, i);
    std::string name;
    const bool record = platform::recorded_name(temp, name);
    if (record && !platform::record_line(platform::new_file_line(name))) {
      error = last_errno();
      return INVALID_HANDLE_VALUE;
    }
    // The right to read its attributes too: the claim records what the system tells of it.
    HANDLE h = CreateFileW(platform::wide_path(temp).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                           0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      error = last_errno();
      return INVALID_HANDLE_VALUE;
    }
    platform::EntryFacts facts;
    if (record && (!platform::facts_of(h, facts) ||
                   !platform::record_line(platform::part_line(name, facts)))) {
      error = last_errno();
      CloseHandle(h);
      DeleteFileW(platform::wide_path(temp).c_str());
      return INVALID_HANDLE_VALUE;
    }
    return h;
  }
  error = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// Waits until the disk holds the open file's bytes (a write the system refuses late fails here)
// and, inside a held claim's folder, records the whole file under the target's name before it
// takes that name; false with the cause.
bool finish_temp(HANDLE h, std::string_view target, int& error) {
  if (!FlushFileBuffers(h)) {
    error = last_errno();
    return false;
  }
  std::string name;
  if (!platform::recorded_name(target, name)) return true;
  platform::EntryFacts facts;
  if (!platform::facts_of(h, facts) || !platform::record_line(platform::file_line(name, facts))) {
    error = last_errno();
    return false;
  }
  return true;
}

// Records the file once it has the target's name, inside a held claim's folder: a name that
// held a file a moment before gives the file that one's creation time (the file system's
// tunnelling), which the record made before the rename does not hold. False with the cause.
bool record_named(std::string_view target, int& error) {
  std::string name;
  if (!platform::recorded_name(target, name)) return true;
  platform::EntryFacts facts;
  if (!platform::facts_at(std::string(target), facts) ||
      !platform::record_line(platform::file_line(name, facts))) {
    error = last_errno();
    return false;
  }
  return true;
}

// Writes all the bytes at the handle's place, or from the offset when one is given; false with
// the cause (a write the system takes only in part, and no cause, is EIO).
bool write_bytes(HANDLE h, std::string_view bytes, const std::uint64_t* offset, int& error) {
  std::uint64_t at = offset ? *offset : 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    if (!WriteFile(h, bytes.data() + done, want, &wrote, offset ? &place : nullptr)) {
      error = last_errno();
      return false;
    }
    if (wrote == 0) {
      error = EIO;
      return false;
    }
    done += wrote;
    at += wrote;
  }
  return true;
}

// The bytes into a new file beside the target, which then takes the target's name (replacing a
// file, or a link, standing there) once the disk holds them.
bool write_replacing(std::string_view path, std::string_view bytes, int& error, bool* created) {
  if (created) *created = false;
  const std::wstring target = platform::wide_path(path);
  if (folder_is_link(target)) {
    error = ELOOP;
    return false;
  }
  std::string temp;
  HANDLE h = make_temp(path, temp, error);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (created) *created = true;
  bool ok = write_bytes(h, bytes, nullptr, error) && finish_temp(h, path, error);
  if (!CloseHandle(h) && ok) {
    error = last_errno();
    ok = false;
  }
  if (ok && !MoveFileExW(platform::wide_path(temp).c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING)) {
    error = last_errno();
    ok = false;
  }
  if (!ok) DeleteFileW(platform::wide_path(temp).c_str());
  if (ok) ok = record_named(path, error);
  if (ok) error = 0;
  return ok;
}
}  // namespace

namespace platform {

ReadEnd read_whole(std::string_view path, std::string& out) {
  return read_regular_file(path, out);
}

std::wstring wide_path(std::string_view path) {
  std::wstring w = widen(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  if (w.size() < kClassicLimit) return w;
  return extended_path(path);
}

std::wstring extended_path(std::string_view path) {
  std::wstring w = widen(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  if (w.empty() || w.rfind(L"\\\\?\\", 0) == 0) return w;
  // Long: the extended form, which the calls take as it stands, so it must be the full path
  // without "." or ".." parts.
  const DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return w;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return w;
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace platform

namespace sysutil {

std::string abs_path(std::string_view path) {
  // The classic form: the extended prefix would show in every path the program writes.
  std::wstring w = platform::widen(path.empty() ? std::string_view(".") : path);
  const DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::string(path);
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return std::string(path);
  full.resize(got);
  while (full.size() > 3 && is_sep(full.back())) full.pop_back();
  return platform::narrow(full);
}

bool is_dir(std::string_view path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_file(std::string_view path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(std::string_view path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool make_dirs(std::string_view path) {
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string_view prefix = path.substr(0, i);
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;
    // The parts of a network path before its share ("\\server") are no folders to make.
    if (prefix.size() >= 2 && (prefix[0] == '/' || prefix[0] == '\\') &&
        (prefix[1] == '/' || prefix[1] == '\\') &&
        prefix.substr(2).find_first_of("/\\") == std::string_view::npos)
      continue;
    if (!is_dir(prefix)) platform::make_recorded_dir(std::string(prefix));
  }
  return is_dir(path);
}

bool list_dir(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = platform::wide_path(folder);
  if (!pattern.empty() && !is_sep(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // A folder with nothing in it at all answers "not found"; a missing folder "no path".
    return GetLastError() == ERROR_FILE_NOT_FOUND && is_dir(folder);
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(platform::narrow(name));
  } while (FindNextFileW(find, &data));
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  // Sorted by bytes, as on every system, so that a run gives the same answers everywhere.
  std::sort(names.begin(), names.end());
  return ok;
}

bool remove_tree(std::string_view folder) {
  // The extended form from the start: the paths inside may pass the classic limit.
  std::wstring w = platform::extended_path(folder);
  while (w.size() > 7 && is_sep(w.back())) w.pop_back();
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  remove_contents(w);
  SetFileAttributesW(w.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(w.c_str());
  return !exists(folder);
}

bool remove_file(std::string_view path) {
  const std::wstring w = platform::wide_path(path);
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return DeleteFileW(w.c_str()) != 0;
}

FileKind readable_file(std::string_view path) {
  const DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    // Devices ("NUL", "COM1", "\\.\pipe\x") have no attributes on some systems: opened, they
    // tell what they are.
    Handle f(open_read(platform::wide_path(path)));
    if (!f.ok()) return FileKind::CannotOpen;
    const DWORD type = GetFileType(f.h);
    if (type == FILE_TYPE_CHAR) return FileKind::Device;
    if (type == FILE_TYPE_PIPE) return FileKind::Pipe;
    return type == FILE_TYPE_DISK ? FileKind::Readable : FileKind::Other;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
  Handle f(open_read(platform::wide_path(path)));
  if (!f.ok()) return FileKind::CannotOpen;
  switch (GetFileType(f.h)) {
    case FILE_TYPE_DISK:
      return FileKind::Readable;
    case FILE_TYPE_CHAR:
      return FileKind::Device;
    case FILE_TYPE_PIPE:
      return FileKind::Pipe;
    default:
      return FileKind::Other;
  }
}

bool read_head(std::string_view path, std::size_t count, std::string& out) {
  Handle f(open_read(platform::wide_path(path)));
  if (!f.ok() || GetFileType(f.h) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(f.h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  out.clear();
  std::vector<char> buf(kReadChunk);
  while (out.size() < count) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(kReadChunk, count - out.size()));
    DWORD got = 0;
    if (!ReadFile(f.h, buf.data(), want, &got, nullptr)) return false;
    if (got == 0) break;
    out.append(buf.data(), got);
  }
  return true;
}

bool write_file(std::string_view path, std::string_view bytes) {
  int unused = 0;
  return write_replacing(path, bytes, unused, nullptr);
}

bool write_file(std::string_view path, std::string_view bytes, bool& created) {
  int unused = 0;
  return write_replacing(path, bytes, unused, &created);
}

bool write_file(std::string_view path, std::string_view bytes, bool& created, int& error) {
  return write_replacing(path, bytes, error, &created);
}

bool volume_info(std::string_view root, std::string& name, std::uint32_t& serial) {
  std::wstring w = platform::widen(root);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  if (w.empty() || w.back() != L'\\') w += L'\\';
  wchar_t label[MAX_PATH + 1] = {};
  DWORD number = 0;
  if (!GetVolumeInformationW(w.c_str(), label, MAX_PATH + 1, &number, nullptr, nullptr, nullptr, 0))
    return false;
  name = platform::narrow(label);
  serial = number;
  return true;
}

}  // namespace sysutil

// Shared with the Windows machine: the copy of a media file, made beside the target and then
// given its name, as the writes are.
namespace platform {
bool win_copy_replacing(std::string_view from, std::string_view to, std::string& reason,
                        int& write_error) {
  write_error = 0;
  const std::wstring source = wide_path(from);
  const std::wstring target = wide_path(to);
  {
    Handle in(open_read(source));
    if (!in.ok()) {
      reason = last_error_text();
      return false;
    }
    BY_HANDLE_FILE_INFORMATION a;
    if (GetFileType(in.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.h, &a) ||
        (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      reason = "it is not a regular file (a device or a pipe)";
      return false;
    }
    // The target may be the source under another name (case, a short name, a link): copied
    // onto itself it would be emptied.
    Handle out(open_read(target));
    BY_HANDLE_FILE_INFORMATION b;
    if (out.ok() && GetFileInformationByHandle(out.h, &b) &&
        a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
        a.nFileIndexLow == b.nFileIndexLow) {
      reason = "it is the same file";
      return false;
    }
  }
  auto refused = [&](int error) {
    write_error = error != 0 ? error : EIO;
    reason = write_failure_text(write_error, to);
    return false;
  };
  if (folder_is_link(target)) return refused(ELOOP);
  // The copy's file is made first, under a free name (and recorded in a held claim while it is
  // being written), then filled by CopyFileW, which keeps the source's last-write time.
  std::string temp;
  int error = 0;
  HANDLE made = make_temp(to, temp, error);
  if (made == INVALID_HANDLE_VALUE) return refused(error);
  CloseHandle(made);
  const std::wstring wide_temp = wide_path(temp);
  if (!CopyFileW(source.c_str(), wide_temp.c_str(), FALSE)) {
    const DWORD cause = GetLastError();
    DeleteFileW(wide_temp.c_str());
    // A source that ends its read is the source's failure; the rest is the copy's writing.
    if (cause == ERROR_FILE_NOT_FOUND || cause == ERROR_PATH_NOT_FOUND ||
        cause == ERROR_SHARING_VIOLATION) {
      SetLastError(cause);
      reason = last_error_text();
      return false;
    }
    return refused(errno_of(cause));
  }
  // Held by the disk, and recorded whole, before it takes the name.
  HANDLE copy = CreateFileW(wide_temp.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = copy != INVALID_HANDLE_VALUE;
  if (!ok) error = last_errno();
  if (ok) ok = finish_temp(copy, to, error);
  if (copy != INVALID_HANDLE_VALUE && !CloseHandle(copy) && ok) {
    error = last_errno();
    ok = false;
  }
  if (ok && !MoveFileExW(wide_temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = last_errno();
    ok = false;
  }
  if (!ok) {
    DeleteFileW(wide_temp.c_str());
    return refused(error);
  }
  if (!record_named(to, error)) return refused(error);
  return true;
}
PieceReader::~PieceReader() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool PieceReader::open(std::string_view path, std::string& note) {
  path_ = std::string(path);
  HANDLE h = open_read(wide_path(path));
  ReadEnd end = h == INVALID_HANDLE_VALUE ? ReadEnd::CannotOpen : check_regular_file(h, size_);
  if (end != ReadEnd::Read) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    note = read_end_note(end, path);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool PieceReader::read(std::uint64_t offset, std::size_t count, char* out, std::string& note) {
  while (count > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (handle_ == -1 || !ReadFile(reinterpret_cast<HANDLE>(handle_), out, want, &got, &at) ||
        got == 0) {
      note = read_end_note(ReadEnd::ReadError, path_);
      return false;
    }
    out += got;
    count -= got;
    offset += got;
  }
  return true;
}

// The new file beside the target, removed unless it was given the target's name.
struct PieceWriter::State {
  std::string target_text, temp;
  std::wstring target;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool committed = false;
  int error = 0;
  ~State() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!temp.empty() && !committed) DeleteFileW(wide_path(temp).c_str());
  }
};

PieceWriter::PieceWriter() = default;
PieceWriter::~PieceWriter() = default;

bool PieceWriter::open(std::string_view path) {
  state_ = std::make_unique<State>();
  state_->target_text = std::string(path);
  state_->target = wide_path(path);
  failed_ = true;
  if (folder_is_link(state_->target)) {
    state_->error = ELOOP;
    return false;
  }
  std::string temp;
  state_->h = make_temp(path, temp, state_->error);
  if (state_->h != INVALID_HANDLE_VALUE) state_->temp = temp;
  failed_ = state_->h == INVALID_HANDLE_VALUE;
  return !failed_;
}

bool PieceWriter::append(std::string_view bytes) {
  if (failed_ || !state_) return false;
  // Without a place the handle's own position, which only appends move, is used.
  failed_ = !write_bytes(state_->h, bytes, nullptr, state_->error);
  return !failed_;
}

bool PieceWriter::write_at(std::uint64_t offset, std::string_view bytes) {
  if (failed_ || !state_) return false;
  // A write at a place moves the handle's position too: it is set back to the end after it.
  LARGE_INTEGER end{};
  failed_ = !SetFilePointerEx(state_->h, LARGE_INTEGER{}, &end, FILE_END) ||
            !write_bytes(state_->h, bytes, &offset, state_->error) ||
            !SetFilePointerEx(state_->h, end, nullptr, FILE_BEGIN);
  if (failed_ && state_->error == 0) state_->error = last_errno();
  return !failed_;
}

bool PieceWriter::commit() {
  if (failed_ || !state_) return false;
  HANDLE h = state_->h;
  state_->h = INVALID_HANDLE_VALUE;
  bool ok = finish_temp(h, state_->target_text, state_->error);
  if (!CloseHandle(h) && ok) {
    state_->error = last_errno();
    ok = false;
  }
  if (ok && !MoveFileExW(wide_path(state_->temp).c_str(), state_->target.c_str(),
                         MOVEFILE_REPLACE_EXISTING)) {
    state_->error = last_errno();
    ok = false;
  }
  state_->committed = ok;
  if (ok) ok = record_named(state_->target_text, state_->error);
  failed_ = !ok;
  return ok;
}

int PieceWriter::error() const { return state_ ? state_->error : 0; }

}  // namespace platform

}  // namespace korrin

#endif  // _WIN32
