// The Windows implementations of the platform interfaces: the machine every program makes once
// at start, the media host of a conversion's copies, and a byte source over an open file. Paths
// reach Windows through its wide-character calls; the answers about the computer are Windows'
// own (drive letters, no mount points, links left to the system).
#pragma once

#ifdef _WIN32

#include <cstdio>

#include "platform/machine.h"

namespace korrin {

class WinMachine final : public ac::Machine {
 public:
  bool may_proceed(std::string& message, const std::string& session,
                   const mm2ptx::ClipResult& result) const override;  // always true
  std::string abs_path(std::string_view path) const override;
  bool is_file(std::string_view path) const override;
  bool is_dir(std::string_view path) const override;
  // GetFileAttributesExW's size (0 for a folder).
  bool file_size(std::string_view path, std::uint64_t& size) const override;
  bool list_dir(std::string_view path, std::vector<std::string>& names) const override;
  // Lower-cased by Windows itself (CharLowerBuffW), as its file systems compare names.
  std::string fold_case(std::string_view path) const override;
  // The raw last-write and creation FILETIMEs.
  bool file_times(std::string_view path, std::uint64_t& write_time,
                  std::uint64_t& creation_time) const override;
  bool volume_info(std::string_view root, std::string& name,
                   std::uint32_t& serial) const override;
  bool make_dirs(std::string_view path) const override;
  std::string real_path(std::string_view path) const override;  // the absolute path
  bool is_mount(std::string_view path) const override;          // always false
  bool exists(std::string_view path) const override;
};

class WinMediaHost final : public mmmedia::Host {
 public:
  bool make_dir(std::string_view path, std::string& note) const override;
  // The copy is made beside the target and takes its name when complete, keeping the source's
  // last-write time; a target that is the source itself is refused. The note is "Windows did
  // not copy " + from + " to " + to + ": " + the reason.
  bool copy_file(std::string_view from, std::string_view to, std::string& note) const override;
  bool copy_file_checked(std::string_view from, std::string_view to, std::string& note,
                         int& write_error) const override;
  // None for a file that cannot be opened and for anything but a file on a disk.
  std::unique_ptr<Src> open(std::string_view path) const override;
};

class WinFileSrc final : public Src {
 public:
  explicit WinFileSrc(std::FILE* file) : file_(file) {}  // takes the open file over
  ~WinFileSrc() override;
  WinFileSrc(const WinFileSrc&) = delete;
  WinFileSrc& operator=(const WinFileSrc&) = delete;
  std::string read(std::uint64_t offset, std::uint64_t n) override;
  std::uint64_t size() override;

 private:
  std::FILE* file_;
};

}  // namespace korrin

#endif  // _WIN32
