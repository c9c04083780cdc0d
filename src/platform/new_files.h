// The file calls of the reverse converter that each system makes its own way: files made new
// (never one that exists, never through a link), the project file written beside its target and
// renamed over it when whole, an index appended to, a small file read only when it is a regular
// file, and a file cut back to its earlier length. The POSIX and the Windows file code each
// implement them, so that the converter itself holds no system calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace korrin::platform {

// Whether anything holds the name: a dangling link, or a file this user may not read, still does.
bool entry_exists(const std::string& path);

// The file opened as std::fopen opens it with the mode, the path read as UTF-8 on every system
// (on Windows through its UTF-16 form, which spells every name); nullptr when it cannot be.
std::FILE* open_file(const std::string& path, const char* mode);

// Whether the path names a regular file (links followed).
bool is_regular_file(const std::string& path);
// Whether the path itself is a regular file: not a link (nor a device, a pipe or a folder).
bool is_plain_file(const std::string& path);

// A new file of the bytes; never one that exists (nor a link in its place), readable by this
// user only when owner_only. 1 written, 0 the file exists, -1 it cannot be written (nothing is
// left of it).
int write_new_file(const std::string& path, std::string_view bytes, bool owner_only);

// Appends the line to the file (made when missing, never through a link), with the header first
// when the file is new or empty; false when it cannot be opened or written.
bool append_to_file(const std::string& path, std::string_view header, std::string_view line);

// The whole file, read only when it is a regular file of at most limit bytes (never through a
// link, never waiting on a pipe or a device); opened tells whether it was. Empty on any failure.
std::string read_small_file(const std::string& path, std::uint64_t limit, bool& opened);

// Cuts a regular file back to the length given; false when it is no regular file or the system
// refuses.
bool truncate_file(const std::string& path, std::uint64_t length);

// Whether the two paths name one file: the same device and the same file number, links
// followed (a second name, a hard link or a symbolic link to a file is that file). False when
// either cannot be looked at.
bool same_file(const std::string& a, const std::string& b);

// Why a file written whole may not take the name, as an errno value: 0 when nothing holds it or
// a regular file does; ELOOP when it is a symbolic link (dangling or not), EISDIR a folder,
// EINVAL any other kind of entry (a device, a pipe, a socket). Such a name is never renamed onto
// nor written through, and no numbered name is made beside it.
int replace_error(const std::string& path);

// Which of this process's standard streams the name stands for: 1 (standard output) or 2
// (standard error) when it is no regular file itself (a link, a device, a pipe) and names the
// very file the stream is open on (as /dev/stdout does); 0 otherwise.
int standard_stream_of(const std::string& path);

// Why the file cannot be opened for reading, as an errno value: ENOENT when nothing is there (nor
// where a link there points), EACCES when this user may not read it, the system's own cause
// otherwise; 0 when it opens, and for what is no regular file (a folder, a pipe or a device is
// never opened here, so that a pipe without a writer cannot hold the caller).
int open_error(const std::string& path);

// What a private file holds from the moment it is made until its text is written: the mark by
// which a later run knows a file this program made (its text, written from the start of the file,
// replaces the mark).
inline constexpr std::string_view kPrivateFileMark = "morvent: a file being written; it takes its name when whole\n";

// The private files of a target are named the target's path with a suffix (".wtmp" for a file
// written whole; a digit from 1 to 99 added while that name is taken). This removes those an
// earlier run left behind, one that was killed before it could remove its own: a regular file of
// that naming that this user owns, that holds the mark and nothing else, and that no run holds
// any more. A file a running conversion is still writing is held by it and stays, and so does
// anything else (a link, a folder, another user's file, a file without the mark).
void remove_stale_private_files(const std::string& target, const char* suffix);

// A file while it is written: a private file beside the target (the target's path and the
// suffix, see remove_stale_private_files, which runs first), given a name only when whole, with
// the permissions a file written in place would have; removed on every other way out, and by an
// interrupt (SIGINT, SIGTERM) while it exists: it is registered with the interrupt cleanup
// (platform/process.h) for as long as it is ours, and held (locked) against a later run's
// removal of stale private files.
class ReplacingFile {
 public:
  explicit ReplacingFile(const char* suffix = ".wtmp") : suffix_(suffix) {}
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { discard(); }

  // Makes the private file, holding the mark; false when the target is no regular file (a
  // folder, a device, a pipe, links followed) or no new file can be made beside it.
  bool open(const std::string& target);
  // Writes the whole text, gives the file its usual permissions and the target's name,
  // replacing the regular file that holds it; anything else under the name (a link, to whatever
  // it leads, a folder, a device, a pipe: see replace_error) is left as it is, never written
  // through, and the file is not named.
  bool commit(std::string_view text);
  // Writes the whole text and gives the file its usual permissions, without naming it yet.
  bool finish(std::string_view text);
  // Gives the finished file the name, in the target's folder, only when nothing holds that name
  // (a file, a folder, a link, dangling or not): taken in one step, so that of two runs after
  // one name exactly one gets it. 1 named; 0 the name is held (the file stays private, for
  // another name); -1 it cannot be named.
  int take_new_name(const std::string& name);
  // Why the last call that answered false (or -1) failed, as an errno value: ENOSPC when the
  // disk is full, EFBIG when the file grew past what the system lets it, ENOENT when the folder
  // does not exist, EACCES or EPERM without the right to write there, EROFS on a read-only
  // disk, EISDIR when the target is a folder, ELOOP when it is a symbolic link, EINVAL when it is
  // another kind of entry that is no regular file (a device, a pipe); 0 when none failed.
  int error() const { return error_; }

 private:
  void discard();
  // Registers the private file with the interrupt cleanup, or forgets it there.
  void guard_private();
  void unguard_private();

  const char* suffix_;
  std::string target_;
  std::string private_;  // the private file's path while it is ours
  std::intptr_t handle_ = -1;  // the system's handle of the private file while it is written
  std::intptr_t hold_ = -1;    // what holds the private file against removal while it is ours
  bool finished_ = false;      // written whole, waiting for its name
  int error_ = 0;
};

}  // namespace korrin::platform
