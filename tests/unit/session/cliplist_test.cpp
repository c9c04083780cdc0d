// A clip's value form: packing and reading back, and the refusals at the run's end.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Runs the call and folds its outcome into one string, so a single comparison checks both the kind
// of failure and its exact text. A call that returns gives "no failure". Exceptions other than
// Refuse and Crash are not caught here, so they surface as a failed test.
std::string failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const ex::Refuse& e) {
    return "Refuse: " + e.message;
  } catch (const ex::Crash& e) {
    return "Crash: " + e.message;
  }
  return "no failure";
}

TEST(cliplist, pack_points) {
  // The head is the kind, three bytes of widths and the sync width, and values follow
  // little-endian in as few bytes as they need. In the last case 0x100 takes 2 bytes, the second
  // value 8, then 1 and 3, giving 20 80 13. The third width byte is shared: its high half is the
  // third value's width, its low half the fourth's. A zero has width 0 and no bytes at all.
  const struct {
    std::uint8_t kind;
    std::uint64_t a, b, c, d;
    const char* hex;
  } cases[] = {
      {0, 0, 1, 0, 0,
       "0000100008"
       "01"
       "ffffffffffffffff"},
      {0, 12345, 30011, 12345, 12345,
       "0020202208"
       "3930"
       "3b75"
       "3930"
       "3930"
       "ffffffffffffffff"},
      {3, 0x100, 0xffffffffffffffff, 1, 0x10000,
       "0320801308"
       "0001"
       "ffffffffffffffff"
       "01"
       "000001"
       "ffffffffffffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes packed = pack_points(c.kind, c.a, c.b, c.c, c.d);
    EXPECT_EQ(compat::hex(packed), c.hex);
    // The text on both sides shows that reading starts at the offset and leaves what follows
    // alone. The end is a position in the whole run: the first case packs to 14 bytes, so it ends
    // at 18.
    const ClipValues back = read_clip_record("name" + packed + "rest", 4);
    EXPECT_EQ(back.head, packed.substr(0, 5));
    EXPECT_EQ(back.values[0].digits, compat::str_u64(c.a));
    EXPECT_EQ(back.values[1].digits, compat::str_u64(c.b));
    EXPECT_EQ(back.values[2].digits, compat::str_u64(c.c));
    EXPECT_EQ(back.values[3].digits, compat::str_u64(c.d));
    EXPECT_EQ(back.sync_point, Bytes(8, '\xff'));
    EXPECT_EQ(back.end, 4 + packed.size());
  }
  // The first case above has zeros in the other three places and packs; here the second value is
  // the zero, and it is refused.
  EXPECT_EQ(failure([] { pack_points(0, 1, 0, 1, 1); }),
            "Refuse: a value after a clip's name does not fit");
}

TEST(cliplist, read_clip_record) {
  // A value of 2^63 and one of width 9 with a zero last byte; a whole-file clip's sync width 0.
  const ClipValues big = read_clip_record(compat::bytes_fromhex("0080901000"
                                                                "0000000000000080"
                                                                "050000000000000000"
                                                                "07"),
                                          0);
  // The bytes 00..0080 are 2^63, one more than a signed 64-bit number holds, so the flag is set
  // and the digits carry the value.
  EXPECT_TRUE(big.values[0].too_big);
  EXPECT_EQ(big.values[0].digits, "9223372036854775808");
  // Width 9 alone does not make a value too big: its ninth byte is zero, so it still reads as 5.
  EXPECT_FALSE(big.values[1].too_big);
  EXPECT_EQ(big.values[1].value, 5);
  EXPECT_EQ(big.values[2].digits, "7");
  // The low half of the width byte 0x10 is 0, so the fourth value takes no bytes and reads as
  // zero.
  EXPECT_EQ(big.values[3].digits, "0");
  EXPECT_EQ(big.sync_point, "");

  // Each run stops inside a different piece: four of the five head bytes, one byte of a two-byte
  // value, two of the eight sync bytes. An offset past the run's end gets the same refusal as a
  // short head.
  const struct {
    const char* name;
    Bytes run;
    std::uint64_t offset;
    const char* message;
  } cases[] = {
      {"four bytes after the name", "ab" + Bytes(4, '\0'), 2,
       "Refuse: a 0x2628 ends inside the five bytes after its name"},
      {"offset past the run", "ab", 3,
       "Refuse: a 0x2628 ends inside the five bytes after its name"},
      {"a value cut short",
       compat::bytes_fromhex("0020000008"
                             "39"),
       0, "Refuse: a 0x2628 ends inside its values"},
      {"a sync point cut short",
       compat::bytes_fromhex("0010000008"
                             "01"
                             "ffff"),
       0, "Refuse: a 0x2628 ends inside its sync point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure([&] { read_clip_record(c.run, c.offset); }), c.message);
  }
}


TEST(cliplist, guid_byte_order) {
  const Bytes guid = compat::bytes_fromhex("00112233445566778899aabbccddeeff");
  // The first eight bytes are reversed within groups of 4, 2 and 2: 00112233 becomes 33221100,
  // 4455 becomes 5544 and 6677 becomes 7766. The other eight are not returned.
  EXPECT_EQ(compat::hex(guid_byte_order(guid)), "3322110055447766");
  // The swap undoes itself. The second half is appended again because the result has only eight
  // bytes.
  EXPECT_EQ(guid_byte_order(guid_byte_order(guid) + guid.substr(8)), guid.substr(0, 8));
  EXPECT_EQ(failure([&] { guid_byte_order(guid.substr(0, 7)); }),
            "Crash: IndexError: index out of range");
}

TEST(cliplist, ids_after_tag) {
  const Bytes head = compat::bytes_fromhex("2a000000" "04030201");
  const auto id = [&](std::uint32_t n) { return head + compat::pack_u32_le(n); };
  // Ids anywhere, overlapping runs, other tags, and an id whose number would run past the end.
  const Bytes bytes = "xx" + id(7) + "y" + compat::bytes_fromhex("2a000000" "05030201" "09000000") +
                      head.substr(0, 4) + id(8) + id(0xffffffff);
  // The lone 2a000000 before id(8) starts a match that fails on its next four bytes, so the search
  // has to try again inside those bytes to find the 8. The tag is stored little-endian, 04030201
  // for 0x01020304.
  EXPECT_EQ(ids_after_tag(bytes, 0x01020304), (std::set<std::uint32_t>{7, 8, 0xffffffff}));
  EXPECT_EQ(ids_after_tag(bytes, 0x01020305), (std::set<std::uint32_t>{9}));
  // The last id may start 12 bytes before the end, not 11.
  EXPECT_EQ(ids_after_tag(id(5), 0x01020304), (std::set<std::uint32_t>{5}));
  EXPECT_EQ(ids_after_tag(id(5).substr(0, 11), 0x01020304), std::set<std::uint32_t>{});
}

}  // namespace
}  // namespace korrin
