// The POSIX implementations of the platform interfaces: the machine every program makes once
// at start, the media host of a conversion's copies, and a byte source over an open file.
// They do the Windows classes' jobs with the POSIX calls; where the answers are about the
// computer (real paths, mount points) they answer for this one.
#pragma once

#include <cstdio>

#include "platform/machine.h"

namespace korrin {

class PosixMachine final : public ac::Machine {
 public:
  bool may_proceed(std::string& message, const std::string& session,
                   const mm2ptx::ClipResult& result) const override;  // always true
  std::string abs_path(std::string_view path) const override;
  bool is_file(std::string_view path) const override;
  bool is_dir(std::string_view path) const override;
  bool file_size(std::string_view path, std::uint64_t& size) const override;
  bool list_dir(std::string_view path, std::vector<std::string>& names) const override;
  std::string fold_case(std::string_view path) const override;
  // The creation time is the birth time where the file system keeps one, else the last-write
  // time.
  bool file_times(std::string_view path, std::uint64_t& write_time,
                  std::uint64_t& creation_time) const override;
  bool volume_info(std::string_view root, std::string& name,
                   std::uint32_t& serial) const override;
  bool make_dirs(std::string_view path) const override;
  // The absolute path with every link resolved; a part not on the disk (an offline file)
  // follows the resolved parts as written.
  std::string real_path(std::string_view path) const override;
  // True when the path is a folder the system lists as a mount point (/proc/self/mountinfo);
  // where there is no such list, a folder on another device than its parent's, or the root.
  bool is_mount(std::string_view path) const override;
  bool exists(std::string_view path) const override;
  // As on a Mac (the text after "/Volumes/", else "Macintosh HD", the startup disk), but that
  // every other mount point is a volume of its own, named by its last folder name.
  std::string mac_volume(std::string_view path) const override;
};

class PosixMediaHost final : public mmmedia::Host {
 public:
  bool make_dir(std::string_view path, std::string& note) const override;
  // The copy is made beside the target and takes its name when complete, keeping the source's
  // last-write time; a failure leaves the target as it was. A target that is the source
  // itself (the same file under any name) is refused. The note is "the system did not copy "
  // + from + " to " + to + ": " + the reason.
  bool copy_file(std::string_view from, std::string_view to, std::string& note) const override;
  bool copy_file_checked(std::string_view from, std::string_view to, std::string& note,
                         int& write_error) const override;
  // None for a file that cannot be opened and for anything but a regular file (a folder, a
  // device, a pipe), which is never opened.
  std::unique_ptr<Src> open(std::string_view path) const override;
};

class PosixFileSrc final : public Src {
 public:
  explicit PosixFileSrc(std::FILE* file) : file_(file) {}  // takes the open file over
  ~PosixFileSrc() override;
  PosixFileSrc(const PosixFileSrc&) = delete;
  PosixFileSrc& operator=(const PosixFileSrc&) = delete;
  std::string read(std::uint64_t offset, std::uint64_t n) override;
  std::uint64_t size() override;

 private:
  std::FILE* file_;
};

}  // namespace korrin
