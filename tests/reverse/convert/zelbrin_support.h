// For the tests of the ARA helper jobs: the built stand-in helper program copied into a folder of
// the test's own with a plug-in table of the test's choosing, its runs logged (ZELBRIN_LOG), and
// a program run whose exit status is kept.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace korrin::revtest {

inline std::filesystem::path built_helper() {
  return std::filesystem::path(KORRIN_BINARY_DIR) / KORRIN_HELPER_NAME;
}

// The helper copied into the folder (made when missing) with the table's lines; answer files
// named in the table are written by the caller beside it.
inline std::filesystem::path install_helper(const std::filesystem::path& folder, const std::string& table) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path to = folder / KORRIN_HELPER_NAME;
  std::filesystem::copy_file(built_helper(), to, std::filesystem::copy_options::overwrite_existing);
  testing::write_file(folder / "zelbrin-plugins.tsv", table);
  return to;
}

// The exit status of the program run with the arguments and no shell (-1 when it did not run
// or ended by a signal), its output discarded.
inline int exit_status(const std::string& program, const std::vector<std::string>& args) {
  return testing::exit_status(program, args);
}

// The texts the helper kept in the log folder with the ending ("argv" or "job"), in the order
// the runs made them.
inline std::vector<std::string> helper_log(const std::filesystem::path& log, const std::string& ending) {
  std::vector<std::pair<std::string, std::string>> found;
  if (!std::filesystem::exists(log)) return {};
  for (const auto& e : std::filesystem::directory_iterator(log))
    if (e.path().extension() == "." + ending)
      found.emplace_back(e.path().filename().string(), testing::read_file(e.path()));
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

}  // namespace korrin::revtest
