// New GUIDs from a seed and a counter, and the index path test.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_newids.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;

const Bytes kSeed = "seed of a new track";

// The digest's first 16 bytes for a counter value, before the GUID bits are set.
Bytes raw_candidate(std::uint32_t counter) {
  return ptxtree::sha256(kSeed + compat::pack_u32_le(counter)).substr(0, 16);
}
Bytes with_bits(Bytes id) {
  id[7] = static_cast<char>((static_cast<unsigned char>(id[7]) & 0x0f) | 0x40);
  id[8] = static_cast<char>((static_cast<unsigned char>(id[8]) & 0x3f) | 0x80);
  return id;
}
bool has_marker_outside_7_and_8(const Bytes& id) {
  for (std::size_t k = 0; k < id.size(); ++k)
    if (k != 7 && k != 8 && id[k] == 0x5a) return true;
  return false;
}
// The first counter whose raw digest meets the condition.
template <typename F>
std::uint32_t first_counter(F&& condition) {
  for (std::uint32_t c = 0;; ++c)
    if (condition(raw_candidate(c))) return c;
}

TEST(newids, invent_guids_is_deterministic_and_well_formed) {
  const Bytes session = "the session's plain bytes";
  const std::vector<Bytes> guids = invent_guids(kSeed, session);
  ASSERT_EQ(guids.size(), 10u);
  EXPECT_EQ(invent_guids(kSeed, session), guids);
  EXPECT_NE(invent_guids("another seed", session), guids);
  EXPECT_EQ(std::set<Bytes>(guids.begin(), guids.end()).size(), 10u);
  for (const Bytes& g : guids) {
    ASSERT_EQ(g.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(g[7]) & 0xf0, 0x40);
    EXPECT_EQ(static_cast<unsigned char>(g[8]) & 0xc0, 0x80);
    EXPECT_EQ(g.find('\x5a'), Bytes::npos);
  }
  // In the order found: the candidates of the counters from 0 on that pass.
  std::vector<Bytes> expected;
  for (std::uint32_t c = 0; expected.size() < 10; ++c) {
    const Bytes id = with_bits(raw_candidate(c));
    if (id.find('\x5a') == Bytes::npos) expected.push_back(id);
  }
  EXPECT_EQ(guids, expected);
}

TEST(newids, candidates_passed_over) {
  const std::vector<Bytes> plain = invent_guids(kSeed, "");
  // A candidate the session already holds is passed over; ten are still found.
  const Bytes session = "head" + plain[0] + "tail" + plain[3];
  const std::vector<Bytes> guids = invent_guids(kSeed, session);
  ASSERT_EQ(guids.size(), 10u);
  for (const Bytes& g : guids) EXPECT_EQ(session.find(g), Bytes::npos);
  EXPECT_EQ(guids[0], plain[1]);
  EXPECT_EQ(guids[2], plain[4]);

  // A 0x5a at byte 7 or 8 is overwritten by the bits and costs nothing; elsewhere it does.
  const std::uint32_t at7 = first_counter(
      [](const Bytes& raw) { return raw[7] == 0x5a && !has_marker_outside_7_and_8(raw); });
  EXPECT_EQ(newids_detail::invent_guid_from(kSeed, "", {}, at7), with_bits(raw_candidate(at7)));
  const std::uint32_t at3 = first_counter([](const Bytes& raw) { return raw[3] == 0x5a; });
  const Bytes next = newids_detail::invent_guid_from(kSeed, "", {}, at3);
  EXPECT_NE(next, with_bits(raw_candidate(at3)));
  EXPECT_EQ(next, newids_detail::invent_guid_from(kSeed, "", {}, at3 + 1));
}

TEST(newids, invent_guid_skips_the_used_and_ends_with_the_counter) {
  const Bytes first = invent_guid(kSeed, "", {});
  EXPECT_EQ(first, invent_guids(kSeed, "")[0]);
  const Bytes second = invent_guid(kSeed, "", {first});
  EXPECT_EQ(second, invent_guids(kSeed, "")[1]);
  EXPECT_EQ(invent_guid(kSeed, first, {}), second);

  // The last counter value is tried; past it the counter cannot be packed.
  const Bytes last = with_bits(ptxtree::sha256(kSeed + Bytes(4, '\xff')).substr(0, 16));
  if (last.find('\x5a') == Bytes::npos) {
    EXPECT_EQ(newids_detail::invent_guid_from(kSeed, "", {}, 0xffffffffu), last);
  }
  EXPECT_EQ(failure_of([&] { newids_detail::invent_guid_from(kSeed, "", {last}, 0xffffffffu); }),
            "Crash: struct.error: 'I' format requires 0 <= number <= 4294967295");
  EXPECT_EQ(failure_of([&] { newids_detail::invent_guid_from(kSeed, last, {}, 0xffffffffu); }),
            "Crash: struct.error: 'I' format requires 0 <= number <= 4294967295");
}

TEST(newids, index_steps_match) {
  const Bytes t1("\x01\0\0\0\0", 5);
  const Bytes t2("\x01\x02\0\0\0", 5);
  Node block;
  const std::vector<IndexStep> two = {make_index_step(0x1015, nullptr, t1),
                                      make_index_step(0x2519, &block, t2)};
  struct Case {
    const char* name;
    std::vector<IndexStep> steps;
    IndexExpectation expected;
    bool match;
  };
  const Case cases[] = {
      {"both empty", {}, {}, true},
      {"same ids and texts", two, {{0x1015, t1}, {0x2519, t2}}, true},
      {"the nodes are not compared", {make_index_step(0x1015, &block, t1)}, {{0x1015, t1}}, true},
      {"two steps, one expected", two, {{0x1015, t1}}, false},
      {"one step, two expected", {two[0]}, {{0x1015, t1}, {0x2519, t2}}, false},
      {"another id", two, {{0x1015, t1}, {0x251a, t2}}, false},
      {"another text", two, {{0x1015, t1}, {0x2519, t1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(index_steps_match(c.steps, c.expected), c.match);
  }
}

}  // namespace
}  // namespace korrin
