// Module ptxread, sorted offset lists: every offset of the bytes where a test holds, made in one
// pass, with the first one at or after a place and the last one within a range found by binary
// search. Decoders that search inside each of many blocks for a child (a clip record's gain run,
// a track's placements) use them, so that blocks nested in blocks cost no rescans.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

constexpr uint64_t kNoOffset = UINT64_MAX;

template <typename Test>
std::vector<uint64_t> offsets_where(uint64_t length, Test test) {
  std::vector<uint64_t> out;
  for (uint64_t p = 0; p < length; ++p)
    if (test(p)) out.push_back(p);
  return out;
}

// The offsets of every 'Z' followed seven bytes on by the content id (the type not looked at).
inline std::vector<uint64_t> light_starts(const uint8_t* bytes, uint64_t length, uint16_t id) {
  return offsets_where(length, [&](uint64_t p) { return bytes[p] == kMagic && id_at(bytes, length, p + 7, id); });
}

// The first offset of the list at or after `from`, or kNoOffset.
inline uint64_t first_from(const std::vector<uint64_t>& list, uint64_t from) {
  const auto it = std::lower_bound(list.begin(), list.end(), from);
  return it == list.end() ? kNoOffset : *it;
}

// The last offset of the list from `from` to `to` (both included), or kNoOffset.
inline uint64_t last_within(const std::vector<uint64_t>& list, uint64_t from, uint64_t to) {
  auto it = std::upper_bound(list.begin(), list.end(), to);
  if (it == list.begin()) return kNoOffset;
  --it;
  return *it >= from ? *it : kNoOffset;
}

}  // namespace korrin::ptxread
