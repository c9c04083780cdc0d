// New GUIDs from SHA-256 of a seed and a counter, and the index path test.
#include "tracks/ptx_newids.h"

#include <algorithm>

namespace korrin {

namespace {
constexpr const char* kCounterEnd = "struct.error: 'I' format requires 0 <= number <= 4294967295";

constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kStripGuids = 10;
constexpr char kBlockMarker = 0x5a;  // the byte that opens a block in the session format
// Version 4 in the high nibble of byte 7 and the RFC 4122 variant in the high bits of byte 8:
// the Windows byte order of a GUID's fields.
constexpr std::size_t kVersionByte = 7;
constexpr std::size_t kVariantByte = 8;

// The candidate of one counter value: the digest's first 16 bytes with the GUID bits set.
Bytes candidate(std::string_view seed, std::uint32_t counter) {
  Bytes id = ptxtree::sha256(Bytes(seed) + compat::pack_u32_le(counter)).substr(0, kGuidLength);
  id[kVersionByte] =
      static_cast<char>((static_cast<unsigned char>(id[kVersionByte]) & 0x0f) | 0x40);
  id[kVariantByte] =
      static_cast<char>((static_cast<unsigned char>(id[kVariantByte]) & 0x3f) | 0x80);
  return id;
}

bool usable(const Bytes& id, std::string_view session, const std::vector<Bytes>& used) {
  return id.find(kBlockMarker) == Bytes::npos && session.find(id) == std::string_view::npos &&
         std::find(used.begin(), used.end(), id) == used.end();
}

// The first usable candidate from the counter on; the counter is left after it. The counter is
// a u32 packed into the digest's input: there is no value after 4294967295.
Bytes next_guid(std::string_view seed, std::string_view session, const std::vector<Bytes>& used,
                std::uint64_t& counter) {
  while (counter <= 0xffffffffu) {
    Bytes id = candidate(seed, static_cast<std::uint32_t>(counter));
    ++counter;
    if (usable(id, session, used)) return id;
  }
  compat::crash(kCounterEnd);
}
}  // namespace

std::vector<Bytes> invent_guids(std::string_view seed, std::string_view session) {
  std::vector<Bytes> guids;
  std::uint64_t counter = 0;
  while (guids.size() < kStripGuids) guids.push_back(next_guid(seed, session, guids, counter));
  return guids;
}

Bytes invent_guid(std::string_view seed, std::string_view session, const std::vector<Bytes>& used) {
  return newids_detail::invent_guid_from(seed, session, used, 0);
}

Bytes invent_guid_unless(std::string_view seed, const std::function<bool(const Bytes&)>& taken) {
  for (std::uint64_t counter = 0; counter <= 0xffffffffu; ++counter) {
    Bytes id = candidate(seed, static_cast<std::uint32_t>(counter));
    if (id.find(kBlockMarker) == Bytes::npos && !taken(id)) return id;
  }
  compat::crash(kCounterEnd);
}

bool index_steps_match(const std::vector<IndexStep>& steps, const IndexExpectation& expected) {
  if (steps.size() != expected.size()) return false;
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (steps[k].ctype != expected[k].first || steps[k].text != expected[k].second) return false;
  return true;
}

namespace newids_detail {
Bytes invent_guid_from(std::string_view seed, std::string_view session,
                       const std::vector<Bytes>& used, std::uint32_t first) {
  std::uint64_t counter = first;
  return next_guid(seed, session, used, counter);
}
}  // namespace newids_detail

}  // namespace korrin
