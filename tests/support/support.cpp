/*
 * Finds fixture files, reads and writes whole files, makes temporary folders and compares text
 * with golden files. The places come from environment variables and from paths compiled in as
 * macros. The golden comparison goes through read_file and write_file, both in binary mode, so
 * line ends count as they are stored.
 */
#include "support/support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace korrin::testing {

namespace fs = std::filesystem;

fs::path fixtures_dir() {
  // A set, non-empty variable wins without a check that its folder exists; the compiled-in path is
  // used only when it does.
  if (const char* env = std::getenv("KORRIN_FIXTURES"); env && *env) return env;
  fs::path built = KORRIN_FIXTURES;
  if (!built.empty() && fs::exists(built)) return built;
  return {};
}

fs::path fixture(std::string_view relative) { return fixtures_dir() / fs::path(relative); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  // create_directory returns false when the name is already taken, so another number is drawn
  // until this object has made the folder itself. A real error throws and ends the loop.
  for (;;) {
    path_ = base / ("korrin-test-" + std::to_string(rd()));
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

::testing::AssertionResult matches_golden(std::string_view name, std::string_view actual) {
  fs::path golden = fs::path(KORRIN_SOURCE_DIR) / "tests" / "golden" / fs::path(name);
  const char* update = std::getenv("KORRIN_UPDATE_GOLDEN");
  const char* ci = std::getenv("CI");
  if (update && std::string_view(update) == "1" && !(ci && *ci)) {
    write_file(golden, actual);
    return ::testing::AssertionSuccess();
  }
  std::string expected;
  try {
    expected = read_file(golden);
  } catch (const std::exception&) {
    expected = "";
  }
  if (expected == actual) return ::testing::AssertionSuccess();
  fs::path left = fs::path(KORRIN_BINARY_DIR) / "golden-actual" / fs::path(name);
  write_file(left, actual);
  std::istringstream e(expected), a{std::string(actual)};
  std::string el, al;
  int line = 1;
  while (true) {
    bool ge = static_cast<bool>(std::getline(e, el));
    bool ga = static_cast<bool>(std::getline(a, al));
    if (!ge && !ga) break;
    if (!ge || !ga || el != al) {
      return ::testing::AssertionFailure()
             << "golden " << name << " differs at line " << line << ":\n  expected: "
             << (ge ? el : "<end>") << "\n  actual:   " << (ga ? al : "<end>")
             << "\n  actual output left in " << left.string();
    }
    ++line;
  }
  // getline drops the newline, so "a" and "a\n" pass the loop as equal; only a last newline can
  // lead here.
  return ::testing::AssertionFailure() << "golden " << name << " differs in line ends";
}

}  // namespace korrin::testing
