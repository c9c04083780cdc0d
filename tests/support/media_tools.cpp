/*
 * Runs ffmpeg through run_tool and builds big-endian box bytes as strings, so that boxes nest by
 * passing one as another's body.
 */
#include "support/media_tools.h"

namespace korrin::testing {

bool ffmpeg(const std::vector<std::string>& args, const std::filesystem::path& out) {
  std::vector<std::string> argv{"ffmpeg", "-y", "-v", "error", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(out.string());
  return run_tool(argv) && std::filesystem::exists(out);
}

std::string be16(std::uint32_t v) {
  // Each cast keeps eight bits, so bits above the low 16 are dropped: 0x12345 gives 23 45.
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xffff); }
std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
std::string box(std::string_view type, std::string_view body) {
  return be32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + std::string(body);
}
std::string box64(std::string_view type, std::string_view body) {
  // The 16 counts the size field of 1, a four-character type and the 64-bit size: a 4-byte body
  // gives 20.
  return be32(1) + std::string(type) + be64(16 + body.size()) + std::string(body);
}
std::string full(std::uint8_t version, std::string_view rest) {
  return std::string(1, static_cast<char>(version)) + std::string(3, '\0') + std::string(rest);
}

}  // namespace korrin::testing
