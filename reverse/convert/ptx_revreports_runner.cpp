/*
 * Gives helper jobs one private temporary folder and starts the helper program on them. The
 * folder's path sits in a function-local static string that temp_dir fills on the first job,
 * helper_folder exposes, and remove_helper_folder deletes and clears, so an empty string means
 * there is no folder yet. A job needs its path from temp_dir before write_new_file, run_ara_helper
 * or read_file can use it, and the removal comes last.
 */
#include "convert/ptx_revreports_runner.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revreports_media.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/new_files.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

constexpr const char* kPrefix = "quorvel-";
constexpr std::uint64_t kMaxRead = std::uint64_t{1} << 30;

std::string& folder() {
  static std::string made;
  return made;
}

}  // namespace

namespace revutil {

std::string temp_base() {
  // Read as the system gives them (on Windows the wide environment, which spells every folder).
  for (const char* name : {"TEMP", "TMPDIR"}) {
    std::string v;
    if (sysutil::env_value(name, v) && !v.empty()) return v;
  }
  return platform::system_temp_folder();
}

std::string temp_dir(std::string_view name) {
  const std::string file = kPrefix + std::string(name);
  // Tested with the prefix on and before a folder is made, so a refused name leaves nothing on
  // disk.
  if (!sysutil::plain_file_name(file)) return "";
  if (folder().empty()) {
    std::string made;
    if (!platform::make_private_dir(temp_base(), kPrefix, made)) return "";
    folder() = made;
  }
  return platform::native_join(folder(), file);
}

std::string temp_folder_failure() {
  const std::string base = temp_base();
  if (!sysutil::exists(base)) return "the temporary folder " + base + " does not exist";
  if (!sysutil::is_dir(base)) return "the temporary folder " + base + " is not a folder";
  return "the temporary folder " + base + " takes no new folder (no permission to write in it, or a full disk)";
}

bool write_new_file(const std::string& path, std::string_view bytes) {
  // Just a result of exactly 1 counts as made; other results become false.
  return platform::write_new_file(path, bytes, true) == 1;
}

std::string read_file(const std::string& path, bool& opened) {
  return platform::read_small_file(path, kMaxRead, opened);
}

}  // namespace revutil

namespace revreports {

bool run_ara_helper(const std::string& job_path) {
  const std::string& helper = revconv::state().helper_path;
  if (helper.empty() || !revutil::file_exists(helper)) return false;
  return platform::run_quiet(helper, {"--job", job_path});
}

const std::string& helper_folder() { return folder(); }

void remove_helper_folder() {
  if (folder().empty()) return;
  // With an error code, a file system error does not throw; the path is forgotten either way, so a
  // later job makes a fresh folder.
  std::error_code ec;
  std::filesystem::remove_all(platform::fs_path(folder()), ec);
  folder().clear();
}

}  // namespace revreports
}  // namespace korrin
