// Shared by the benchmarks of the reverse converter's decoders: little-endian numbers, a Pro
// Tools string (u32 count and the bytes) and a block ('Z', type 1, size, content id, body) for
// generated plain sessions, the bytes as the decoders take them, and the peak memory counter.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

namespace korrin::bench {

inline std::string le16(uint32_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}
inline std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
inline std::string pt(const std::string& s) { return le32(static_cast<uint32_t>(s.size())) + s; }
inline std::string zeros(size_t n) { return std::string(n, '\0'); }
inline std::string block(uint16_t id, const std::string& body) {
  return "Z" + le16(1) + le32(static_cast<uint32_t>(body.size() + 2)) + le16(id) + body;
}
inline const uint8_t* data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The process's peak resident memory after the case, as the counter peak_rss_mb.
inline void peak(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace korrin::bench
