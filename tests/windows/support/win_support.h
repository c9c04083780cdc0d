// Support of the Windows tests, which run under Wine or on Windows: temporary folders made and
// removed through the Windows classes, the Windows form of a path of the Linux side (the
// fixtures, media the test script made), and the volume label and serial Wine gives a drive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// Whether the tests run under Wine (whose drives' labels and serials the tests set).
bool under_wine();

// While one lives, Wine names the volume of C: by this label and serial (the files
// C:\.windows-label and C:\.windows-serial, which Wine reads for a drive without its own
// volume information); the files are removed when it goes.
class WineVolume {
 public:
  WineVolume(std::string_view label, std::uint32_t serial);
  ~WineVolume();
  WineVolume(const WineVolume&) = delete;
  WineVolume& operator=(const WineVolume&) = delete;
};

}  // namespace korrin::wintest
