// Module files: the file-system calls and the reads made through the platform interfaces, in
// the namespace of the runtime's path texts (sysutil), whose paths they take: UTF-8 texts in
// which '/' and '\' both separate. The file-system calls answer false (or an empty or
// unchanged text) and never throw. POSIX and Windows each implement them (posix_files.cpp,
// win_files.cpp); what both share is in whole_file.cpp and files.cpp.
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
// Why read_file could not read a file: there is none at the path (or a folder of the path is
// missing), the user may not open it, it is a folder, it is no regular file (a device, a pipe
// or a socket), it is larger than the 2 GiB a file is read whole up to, it did not open for
// another cause, or a read failed.
enum class ReadFailure {
  None,
  NotFound,
  NoPermission,
  Folder,
  NotRegular,
  TooLarge,
  CannotOpen,
  ReadError
};
// As read_file, with the cause of a failure (None when the file was read).
bool read_file(std::string_view path, std::string& out, ReadFailure& failure);
// At most count bytes from the start of the file (all of a shorter file); false when the path
// is no regular file, it cannot be opened or the read fails (the output is then not to be
// used).
bool read_head(std::string_view path, std::size_t count, std::string& out);
// Writes the bytes as the whole file. The bytes go to a new file beside it which then takes
// the name once the disk holds them, so a failure never leaves a half-written file (nor harms
// one already there). No link is followed: a link at the name is replaced by the file, and a
// folder that is a link is refused.
bool write_file(std::string_view path, std::string_view bytes);
// The same; created tells whether the new file beside the target could be made (when not,
// nothing was written at all, as when the folder does not take a new file).
bool write_file(std::string_view path, std::string_view bytes, bool& created);
// The same; on failure error is the cause as an errno value (ENOSPC a full disk, EFBIG a file
// past the system's size limit, EIO, ...), in the words of platform::write_failure_text.
bool write_file(std::string_view path, std::string_view bytes, bool& created, int& error);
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
