#include "support/ptxread_tables.h"

#include <cstring>

namespace korrin::testing {

std::string zeros(size_t n) { return std::string(n, '\0'); }

namespace {
std::string le(uint64_t v, int width) {
  std::string out;
  for (int k = 0; k < width; ++k) out += static_cast<char>((v >> (8 * k)) & 0xff);
  return out;
}
}  // namespace

std::string le40(uint64_t v) { return le(v, 5); }
std::string le64(uint64_t v) { return le(v, 8); }

std::string f64le(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return le64(bits);
}

std::string plain_session(const std::vector<std::string>& blocks, size_t padding) {
  std::string out = zeros(20);
  for (const std::string& b : blocks) out += b;
  return out + zeros(padding);
}

}  // namespace korrin::testing
