/*
 * Gives the Windows tests a scratch folder that lives as long as its TempDir object, settings read
 * from environment variables, and text split into lines. Folder settings given as Linux paths pass
 * through from_linux, so Windows calls can open them.
 */
#include "support/win_support.h"

#include <windows.h>

#include <cstdlib>

#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin::wintest {

// A failure aborts the whole test program, so no test runs on without a folder of its own.
TempDir::TempDir() {
  std::string made;
  // "korrin-" and U+1D11E (the G clef, a surrogate pair in UTF-16).
  if (!platform::make_private_dir(platform::system_temp_folder(), "korrin-\xF0\x9D\x84\x9E-", made))
    std::abort();
  path_ = made;
}

TempDir::~TempDir() { sysutil::remove_tree(path_); }

// Wine maps Z: to the Linux root by default: "/tmp/a" becomes "Z:\tmp\a".
std::string from_linux(std::string_view path) {
  std::string out = "Z:";
  for (char c : path) out += c == '/' ? '\\' : c;
  return out;
}

namespace {
std::string env_folder(const char* name) {
  std::string value;
  if (!sysutil::env_get(name, value)) return std::string();
  // A value without a leading slash, such as a drive path, stays as given.
  return value[0] == '/' ? from_linux(value) : value;
}
}  // namespace

std::string fixtures_dir() { return env_folder("KORRIN_FIXTURES"); }
std::string media_dir() { return env_folder("KORRIN_WIN_MEDIA"); }

// Stays in Linux form, unlike the folders above.
std::string e2e_linux_dir() {
  std::string value;
  return sysutil::env_get("KORRIN_WIN_E2E", value) ? value : std::string();
}

std::size_t e2e_count(const char* variable, std::size_t fallback) {
  std::string value;
  if (!sysutil::env_get(variable, value) || value.empty()) return fallback;
  std::size_t count = 0;
  for (const char c : value) {
    // One non-digit rejects the whole value: "12" gives 12, "12a" or "-1" the fallback.
    if (c < '0' || c > '9') return fallback;
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  return count;
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // Keeps an unterminated last line; "a\r\n\nb" gives "a", "" and "b".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool script_volumes() { return sysutil::env_equals("KORRIN_WIN_VOLUMES", "1"); }

}  // namespace korrin::wintest
