#include "support/win_support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::wintest {

TempDir::TempDir() {
  std::string made;
  // "korrin-" and U+1D11E (the G clef, a surrogate pair in UTF-16).
  if (!platform::make_private_dir(platform::system_temp_folder(), "korrin-\xF0\x9D\x84\x9E-", made))
    std::abort();
  path_ = made;
}

TempDir::~TempDir() { sysutil::remove_tree(path_); }

std::string from_linux(std::string_view path) {
  std::string out = "Z:";
  for (char c : path) out += c == '/' ? '\\' : c;
  return out;
}

namespace {
std::string env_folder(const char* name) {
  std::string value;
  if (!sysutil::env_get(name, value)) return std::string();
  return value[0] == '/' ? from_linux(value) : value;
}
}  // namespace

std::string fixtures_dir() { return env_folder("KORRIN_FIXTURES"); }
std::string media_dir() { return env_folder("KORRIN_WIN_MEDIA"); }

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

WineVolume::WineVolume(std::string_view label, std::uint32_t serial) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(serial));
  sysutil::write_file("C:\\.windows-label", std::string(label) + "\n");
  sysutil::write_file("C:\\.windows-serial", std::string(hex) + "\n");
}

WineVolume::~WineVolume() {
  sysutil::remove_file("C:\\.windows-label");
  sysutil::remove_file("C:\\.windows-serial");
}

}  // namespace korrin::wintest
