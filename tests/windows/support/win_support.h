// Support of the Windows tests, which run under Wine or on Windows: temporary folders made and
// removed through the Windows classes, the Windows form of a path of the Linux side (the
// fixtures, media the test script made), and the volume label and serial Wine gives a drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::wintest {

// A fresh folder under the user's temporary folder (a drive path), removed when it goes. The
// name holds a letter outside the Basic Multilingual Plane, so that every test that uses one
// walks a UTF-16 path with a surrogate pair.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "\\" + std::string(name); }

 private:
  std::string path_;
};

// The Windows path of a Linux path ("/work/x" gives "Z:\work\x", Wine's drive of the root).
std::string from_linux(std::string_view path);
// The folder of the fixtures (KORRIN_FIXTURES, a Linux path), as a Windows path; empty when
// unknown.
std::string fixtures_dir();
// A folder of media the test script made (KORRIN_WIN_MEDIA, a Linux path), as a Windows path;
// empty when it was not made.
std::string media_dir();

// The folder into which scripts/test --windows had the Linux and the Windows programs convert
// the same inputs (KORRIN_WIN_E2E), as the Linux path it gave; empty when nothing was made.
std::string e2e_linux_dir();
// How many sessions or projects the script had both programs make there, from the variable it
// set (KORRIN_WIN_E2E_SESSIONS, KORRIN_WIN_E2E_PROJECTS: the cases of fixtures outside the
// repository count only where they were found); `fallback` when it set none.
std::size_t e2e_count(const char* variable, std::size_t fallback);
// The text's lines, without their line ends ("\n" or "\r\n").
std::vector<std::string> text_lines(std::string_view text);

// Whether the drives' volume information is the test script's (KORRIN_WIN_VOLUMES=1): before
// Wine starts, scripts/test --windows gives C: the label "Studio" and the serial 0x12345678,
// maps D: to a folder labelled "Stüdio" with the serial 1 and E: to one with no label and the
// serial 0xa1b2c3d4 (Wine reads a drive's .windows-label and .windows-serial files when it
// starts, and keeps them).
bool script_volumes();

}  // namespace korrin::wintest
