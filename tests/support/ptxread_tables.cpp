/*
 * Makes little-endian byte strings of numbers, and converts a copy of a fixture project to get its
 * session's plain bytes.
 */
#include "support/ptxread_tables.h"

#include <cstring>

#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::testing {

std::string le64(uint64_t v) {
  std::string out;
  // Shifting puts the lowest byte first on any host: 0x0102 gives 02 01, then six zero bytes.
  for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xff);
  return out;
}

std::string f64le(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return le64(bits);
}

ConvertedRun convert_fixture_project(const std::string& name, const std::filesystem::path& dir,
                                     std::string& plain) {
  namespace fs = std::filesystem;
  const fs::path rpp = fixtures_dir() / "rpp";
  // "a__b.rpp" takes its media from "a__media"; variants with one prefix share a folder.
  const fs::path media = rpp / (name.substr(0, name.find("__")) + "__media");
  if (fs::is_directory(media)) fs::copy(media, dir, fs::copy_options::recursive);
  fs::copy_file(rpp / name, dir / name);
  ConvertedRun run = convert_kept(dir / name, dir / "Out");
  plain = plain_bytes(run.session);
  return run;
}

}  // namespace korrin::testing
