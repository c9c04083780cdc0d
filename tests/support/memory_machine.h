// In-memory instances of the platform interfaces, for tests of code that reaches files only
// through them: a file system held in maps, a machine and a media host over it, and a byte
// source over a byte string.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace korrin::testing {

// Files and folders by path. Paths are kept in one form: '\' read as '/', no trailing
// separator; a relative path is taken from the root.
struct MemoryFs {
  std::map<std::string, std::string> files;
  std::set<std::string> dirs = {"/"};
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> times;  // write, creation
  std::map<std::string, std::pair<std::string, std::uint32_t>> volumes;  // root: name, serial
  std::set<std::string> mounts;

  static std::string key(std::string_view path);
  // Adds the file and every folder above it.
  void add_file(std::string_view path, std::string bytes);
  void add_dir(std::string_view path);
};

class MemorySrc final : public Src {
 public:
  explicit MemorySrc(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string read(std::uint64_t offset, std::uint64_t n) override;
  std::uint64_t size() override { return bytes_.size(); }

 private:
  std::string bytes_;
};

class MemoryMachine final : public ac::Machine {
 public:
  explicit MemoryMachine(MemoryFs& fs) : fs_(&fs) {}

  bool proceed = true;     // the answer of may_proceed
  std::string refusal;     // the message it fills in when proceed is false
  int style = 0;           // the answer of volpath_style

  bool may_proceed(std::string& message, const std::string& session,
                   const mm2ptx::ClipResult& result) const override;
  std::string abs_path(std::string_view path) const override { return MemoryFs::key(path); }
  bool is_file(std::string_view path) const override;
  bool is_dir(std::string_view path) const override;
  bool file_size(std::string_view path, std::uint64_t& size) const override;
  bool list_dir(std::string_view path, std::vector<std::string>& names) const override;
  std::string fold_case(std::string_view path) const override;
  bool file_times(std::string_view path, std::uint64_t& write_time,
                  std::uint64_t& creation_time) const override;
  bool volume_info(std::string_view root, std::string& name,
                   std::uint32_t& serial) const override;
  bool make_dirs(std::string_view path) const override;
  bool read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                 std::string& out) const override;
  int volpath_style() const override { return style; }
  std::string real_path(std::string_view path) const override { return MemoryFs::key(path); }
  bool is_mount(std::string_view path) const override;
  bool exists(std::string_view path) const override { return is_file(path) || is_dir(path); }

 private:
  MemoryFs* fs_;
};

class MemoryHost final : public mmmedia::Host {
 public:
  explicit MemoryHost(MemoryFs& fs) : fs_(&fs) {}
  bool make_dir(std::string_view path, std::string& note) const override;
  bool copy_file(std::string_view from, std::string_view to, std::string& note) const override;
  std::unique_ptr<Src> open(std::string_view path) const override;

 private:
  MemoryFs* fs_;
};

}  // namespace korrin::testing
