// Shared by the benchmarks that read the real sessions: where the fixtures are and a whole file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korrin::bench {

// $KORRIN_FIXTURES, else the folder the build found (KORRIN_BENCH_FIXTURES).
inline std::filesystem::path fixtures() {
  if (const char* env = std::getenv("KORRIN_FIXTURES"); env && *env) return env;
  return KORRIN_BENCH_FIXTURES;
}

// The whole file; empty when it cannot be read.
inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace korrin::bench
