// Test support: where the real fixtures are, temporary folders, whole-file reads and writes,
// programs run (support_run.cpp; the Windows tests have their own) and the golden-file
// comparison.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace korrin::testing {

// The folder of the read-only real sessions and projects, or empty when it is absent.
std::filesystem::path fixtures_dir();
// A fixture's path; the test is skipped by the caller when fixtures_dir() is empty.
std::filesystem::path fixture(std::string_view relative);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// A fresh temporary folder removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program found on PATH with the arguments (no shell), its output and errors
// discarded; true when it ran and exited with 0. Tests make their media with sox this way.
bool run_program(const std::vector<std::string>& argv);
// The same, with the program's standard output kept in out (errors discarded).
bool program_output(const std::vector<std::string>& argv, std::string& out);
// Whether the system's tools that make test media (sox, ffmpeg) run here: on Linux; not in the
// Windows tests' build, where they are not found (the cases that need them are Linux's alone).
bool media_tools_run();
// The exit status of the program file run with the arguments and no shell (never searched on
// PATH), its output discarded; -1 when it did not run or was ended by a signal.
int exit_status(const std::string& program, const std::vector<std::string>& args);

// Compares the text with tests/golden/<name>. On a difference the actual text is left in the
// build folder and the first differing lines are reported; with KORRIN_UPDATE_GOLDEN=1 (never
// when CI is set) the golden file is rewritten instead.
::testing::AssertionResult matches_golden(std::string_view name, std::string_view actual);

}  // namespace korrin::testing
