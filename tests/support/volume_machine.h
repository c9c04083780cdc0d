// A machine for the volume rules of the two systems a session can name files on. In its
// Windows form paths carry drive letters ("C:\Audio\take.wav") and each drive has a label and
// a serial number; in its Mac form paths begin at "/" and the volumes are the mount points
// given. Lookups fold case, as both systems do by default, while listings give the names as
// they were added, so one folder may hold two names that differ only in letter case.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace korrin::testing {

class VolumeMachine final : public ac::Machine {
 public:
  enum class Form { windows, mac };
  explicit VolumeMachine(Form form);

  int style;                     // volpath_style: 0 in the Windows form, 1 in the Mac
  std::set<std::string> mounts;  // mount points (Mac form), compared case-folded
  // Drive ("C:", compared case-folded) to its label and serial number; a drive missing here
  // has no volume information.
  std::map<std::string, std::pair<std::string, std::uint32_t>> drives;
  // Path prefix to the folder it stands for ("/System/Volumes/Data" to "/"): lookups follow
  // it, real_path keeps it, as a Mac's firmlinks do.
  std::map<std::string, std::string> aliases;
  mutable int listings = 0;  // list_dir calls, counted

  // Adds the file and every folder above it that is not there yet (in any case).
  void add_file(std::string_view path, std::string bytes, std::uint64_t write_time = 0,
                std::uint64_t creation_time = 0);
  void add_dir(std::string_view path);

  bool may_proceed(std::string& message, const std::string& session,
                   const mm2ptx::ClipResult& result) const override;
  std::string abs_path(std::string_view path) const override { return normal(path); }
  bool is_file(std::string_view path) const override;
  bool is_dir(std::string_view path) const override;
  bool file_size(std::string_view path, std::uint64_t& size) const override;
  bool list_dir(std::string_view path, std::vector<std::string>& names) const override;
  std::string fold_case(std::string_view path) const override;
  bool file_times(std::string_view path, std::uint64_t& write_time,
                  std::uint64_t& creation_time) const override;
  bool volume_info(std::string_view root, std::string& name, std::uint32_t& serial) const override;
  bool make_dirs(std::string_view path) const override;
  bool read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                 std::string& out) const override;
  int volpath_style() const override { return style; }
  // The path spelled as the disk spells it, as far as it is on the disk (the rest as written);
  // a path through an alias is kept as written.
  std::string real_path(std::string_view path) const override;
  bool is_mount(std::string_view path) const override;
  bool exists(std::string_view path) const override { return find(path) != nullptr; }

 private:
  struct Entry {
    bool dir = false;
    std::string bytes;
    std::uint64_t write_time = 0;
    std::uint64_t creation_time = 0;
  };
  // The path in this machine's one form: its separator only, no doubled or trailing one (but
  // at a root).
  std::string normal(std::string_view path) const;
  std::string parent(const std::string& path) const;
  // The key of the entry the path names, exactly spelled or else in other letter case.
  const std::string* find_key(std::string_view path) const;
  const Entry* find(std::string_view path) const;
  std::string add_folders(const std::string& path);

  Form form_;
  char sep_;
  std::map<std::string, Entry> entries_;
};

}  // namespace korrin::testing
