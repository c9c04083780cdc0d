// A machine that is the POSIX machine in every answer but the file times: every file reads as
// written and made at one fixed time. Ids that a conversion seeds from a copied file's birth
// time then come out the same in every run, so that two runs of one project can be compared
// byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_machine.h"

namespace korrin::testing {

class HeldTimesMachine final : public ac::Machine {
 public:
  // Windows file time (100-ns units since 1601-01-01) that every file reads as.
  static constexpr std::uint64_t kTime = 133500000000000000ull;

  bool may_proceed(std::string& message, const std::string& session,
                   const mm2ptx::ClipResult& result) const override {
    return posix_.may_proceed(message, session, result);
  }
  std::string abs_path(std::string_view path) const override { return posix_.abs_path(path); }
  bool is_file(std::string_view path) const override { return posix_.is_file(path); }
  bool is_dir(std::string_view path) const override { return posix_.is_dir(path); }
  bool file_size(std::string_view path, std::uint64_t& size) const override {
    return posix_.file_size(path, size);
  }
  bool list_dir(std::string_view path, std::vector<std::string>& names) const override {
    return posix_.list_dir(path, names);
  }
  std::string fold_case(std::string_view path) const override { return posix_.fold_case(path); }
  bool file_times(std::string_view path, std::uint64_t& write_time,
                  std::uint64_t& creation_time) const override;
  bool volume_info(std::string_view root, std::string& name,
                   std::uint32_t& serial) const override {
    return posix_.volume_info(root, name, serial);
  }
  bool make_dirs(std::string_view path) const override { return posix_.make_dirs(path); }
  bool read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                 std::string& out) const override {
    return posix_.read_file(path, offset, count, out);
  }
  int volpath_style() const override { return posix_.volpath_style(); }
  std::string real_path(std::string_view path) const override { return posix_.real_path(path); }
  bool is_mount(std::string_view path) const override { return posix_.is_mount(path); }
  bool exists(std::string_view path) const override { return posix_.exists(path); }
  std::string mac_volume(std::string_view path) const override { return posix_.mac_volume(path); }

 private:
  PosixMachine posix_;
};

}  // namespace korrin::testing
