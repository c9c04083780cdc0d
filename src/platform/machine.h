// The three interfaces through which the conversion code reaches the computer it runs on:
// `ac::Machine` (paths, attributes, folders, volumes, byte ranges of files), `mmmedia::Host`
// (folders, copies and byte sources for the media code) and `Src` (a readable byte source).
// They also carry the questions a session must answer about the computer (how volumes are
// named, what a mount point is, whether the run may write), so that one conversion code serves
// every build. The POSIX classes are in platform/posix_machine.h; tests use the in-memory ones
// of tests/support.
//
// Paths are UTF-8 texts; sizes and offsets are unsigned 64-bit; contents are byte strings.
// None of the operations throws: they answer false, an empty result or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "platform/files.h"

namespace korrin {

namespace mm2ptx {
struct ClipResult;
}

// A readable byte source; the one given out by Host::open belongs to its caller.
class Src {
 public:
  virtual ~Src() = default;
  // Up to n bytes from the offset: fewer at the end, none past it or when the source fails.
  virtual std::string read(std::uint64_t offset, std::uint64_t n) = 0;
  // The size in bytes (0 when it cannot be told).
  virtual std::uint64_t size() = 0;
};

namespace ac {

// The file-system interface handed to every module. It holds no state; the program makes one
// at start and every module reaches it through the conversion's context.
class Machine {
 public:
  virtual ~Machine() = default;

  // Whether the clips element may go on writing; when not, the element refuses with the
  // message filled in here.
  virtual bool may_proceed(std::string& message, const std::string& session,
                           const mm2ptx::ClipResult& result) const = 0;
  virtual std::string abs_path(std::string_view path) const = 0;
  virtual bool is_file(std::string_view path) const = 0;  // exists and is not a folder
  virtual bool is_dir(std::string_view path) const = 0;
  // The size in bytes (0 for a folder); false, the output untouched, when the path is unknown.
  virtual bool file_size(std::string_view path, std::uint64_t& size) const = 0;
  virtual bool list_dir(std::string_view path, std::vector<std::string>& names) const = 0;
  // The path as the file system compares names: two paths name one file when their folded
  // forms are equal.
  virtual std::string fold_case(std::string_view path) const = 0;
  // The last-write and creation times as Windows file times (100-ns units since 1601-01-01).
  virtual bool file_times(std::string_view path, std::uint64_t& write_time,
                          std::uint64_t& creation_time) const = 0;
  virtual bool volume_info(std::string_view root, std::string& name,
                           std::uint32_t& serial) const = 0;
  virtual bool make_dirs(std::string_view path) const = 0;
  // Up to count bytes of the file from the offset into out. True when the file opened, every
  // seek succeeded and the read reported no error; an offset past the end gives true and an
  // empty output. On false the output is untouched. Only a regular file is opened (a pipe
  // or a device answers false at once). Implemented here with the C runtime's
  // files, seeking forward in steps of 2^30 bytes so that any offset works.
  virtual bool read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                         std::string& out) const;
  // How paths to files on other volumes are written in a session: 0 by Windows drive letter,
  // 1 by Mac volume, 2 by neither. Here: sysutil::volpath_style (FALTRIX_VOLPATH_AS, else the
  // system's own way: Mac volumes on POSIX systems).
  virtual int volpath_style() const;
  virtual std::string real_path(std::string_view path) const = 0;  // links resolved
  virtual bool is_mount(std::string_view path) const = 0;
  virtual bool exists(std::string_view path) const = 0;
  // The volume name of a mount point: the text after "/Volumes/" when the path begins with it,
  // else "Macintosh HD" (the startup disk). The POSIX machine names its other mount points.
  virtual std::string mac_volume(std::string_view path) const;
};

}  // namespace ac

namespace mmmedia {

// The media host: one folder, a copy, a byte source. Lives inside the conversion's copies.
class Host {
 public:
  virtual ~Host() = default;
  // Makes one folder; true when it is a folder afterwards. On failure the note is "the folder "
  // + path + " could not be made", with the system's reason after it in brackets where it
  // gives one.
  virtual bool make_dir(std::string_view path, std::string& note) const = 0;
  // Copies the file, replacing an existing target; false with a note on failure.
  virtual bool copy_file(std::string_view from, std::string_view to, std::string& note) const = 0;
  // The same; on failure write_error is the cause, as an errno value, when the system refused or
  // cut short the writing of the copy (a full disk, a file past the size limit: the run then
  // fails), and 0 when the cause lay elsewhere (a source that cannot be read). Here: the copy
  // above, with write_error 0.
  virtual bool copy_file_checked(std::string_view from, std::string_view to, std::string& note,
                                 int& write_error) const;
  // A new source reading the file, or none when it cannot be opened.
  virtual std::unique_ptr<Src> open(std::string_view path) const = 0;
};

}  // namespace mmmedia

}  // namespace korrin
