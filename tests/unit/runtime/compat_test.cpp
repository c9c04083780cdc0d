// Raise helpers, exact integers, byte packing, integer texts, rounding and float texts.
#include "runtime/ptx_compat.h"
#include "support/failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace korrin {
namespace {

using compat::format;

using testing::crash_text;

// Each byte takes two hex digits and one separator, so the step is three: "00 01" reads at 0 and 3
// and gives two bytes. The separator is never looked at, and a lone digit at the end is dropped.
Bytes hex(std::string_view h) {
  Bytes out;
  // Written as i + 1 < size because size - 1 would wrap round for an empty text.
  for (std::size_t i = 0; i + 1 < h.size(); i += 3)
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(compat, raise_helpers) {
  EXPECT_NO_THROW(compat::refuse_unless(true, "unused"));
  // An empty reason must still throw: the type carries the refusal, not the length of its message.
  for (std::string msg : {std::string("reason"), std::string()}) {
    try {
      compat::refuse_unless(false, msg);
      // Reached only when refuse_unless returns. The handler below names one type, so another
      // exception would leave the test and fail it.
      FAIL();
    } catch (const ex::Refuse& e) {
      EXPECT_EQ(e.message, msg);
    }
  }
  EXPECT_EQ(crash_text([] { compat::check_not_none(false); }),
            "TypeError: 'NoneType' object is not subscriptable");
  std::vector<int> none;
  EXPECT_EQ(crash_text([&] { compat::list_front(none); }), "IndexError: list index out of range");
  // With pointer elements a null could pass for a result, so the empty list has to crash here too.
  std::vector<int*> no_pointers;
  EXPECT_EQ(crash_text([&] { compat::list_back(no_pointers); }),
            "IndexError: list index out of range");
  // 0xff must come back as 255; read through a signed char it would be -1. Index 2 equals the size
  // and is the first one out of range.
  Bytes b = "\x01\xff";
  EXPECT_EQ(compat::byte_at(b, 1), 255);
  EXPECT_EQ(crash_text([&] { compat::byte_at(b, 2); }), "IndexError: index out of range");
  std::vector<std::string> one = {"a"};
  // The pop shortens the vector itself, and the crash two checks below depends on this call having
  // emptied it.
  EXPECT_EQ(compat::list_pop(one), "a");
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(crash_text([&] { compat::list_pop(one); }), "IndexError: pop from empty list");
  std::map<std::uint32_t, int> map = {{1, 2}};
  EXPECT_EQ(compat::dict_at_u32(map, 1), 2);
  // The largest key shows that the message prints the key unsigned; as a signed number it would
  // read -1.
  EXPECT_EQ(crash_text([&] { compat::dict_at_u32(map, 4294967295u); }), "KeyError: 4294967295");
  EXPECT_EQ(crash_text([&] { compat::dict_at_u32(map, 0); }), "KeyError: 0");
  EXPECT_EQ(crash_text([] { compat::math_domain_error(); }), "ValueError: math domain error");
  EXPECT_EQ(crash_text([] { compat::math_range_error(); }), "OverflowError: math range error");
}

TEST(compat, exception_kinds_are_apart) {
  // Gives true only for ex::Refuse. Another exception passes the inner handler and is swallowed by
  // the outer one, and a thrower that returns normally also gives false.
  auto caught_as_refuse = [](auto thrower) {
    try {
      try {
        thrower();
      } catch (const ex::Refuse&) {
        return true;
      }
    } catch (...) {
    }
    return false;
  };
  EXPECT_TRUE(caught_as_refuse([] { throw ex::Refuse{"x"}; }));
  EXPECT_FALSE(caught_as_refuse([] { throw ex::Crash{"x"}; }));
  // fabf::Refuse shares its short name with ex::Refuse but must stay a type of its own, or a
  // handler for one would take the other's refusals.
  EXPECT_FALSE(caught_as_refuse([] { fabf::refuse_unless(false, "x"); }));
  EXPECT_FALSE(caught_as_refuse([] { throw mmmidi::Stop{"x"}; }));
  try {
    fabf::refuse_unless(false, "fab");
  } catch (const fabf::Refuse& e) {
    EXPECT_EQ(e.message, "fab");
  }
  // The reverse direction: a Crash handler must let a Refuse through. The outer handler then takes
  // it so that the test can go on to the check.
  bool crash_caught_refuse = false;
  try {
    try {
      throw ex::Refuse{"r"};
    } catch (const ex::Crash&) {
      crash_caught_refuse = true;
    }
  } catch (const ex::Refuse&) {
  }
  EXPECT_FALSE(crash_caught_refuse);
}

TEST(compat, integer_texts_and_format) {
  EXPECT_EQ(compat::str_u64(0), "0");
  EXPECT_EQ(compat::str_u64(18446744073709551615ULL), "18446744073709551615");
  EXPECT_EQ(compat::str_i64(-1), "-1");
  // INT64_MIN has no positive counterpart in 64 bits, so a conversion that negates first and
  // prints the digits after would overflow.
  EXPECT_EQ(compat::str_i64(INT64_MIN), "-9223372036854775808");
  // The sign is written for zero as well, not just for positive numbers.
  EXPECT_EQ(compat::str_i32_signed(0), "+0");
  EXPECT_EQ(compat::str_i32_signed(-3), "-3");
  // Plain int arguments are accepted by the l conversions, and the width pads 10 to two hex
  // digits.
  EXPECT_EQ(format("%02lx", 10), "0a");
  EXPECT_EQ(format("0x%lx at %lu", 0x87f2u, 7u), "0x87f2 at 7");
  EXPECT_EQ(format("%ld", INT32_MIN), "-2147483648");
  EXPECT_EQ(format("%lx", -1), "ffffffff");  // a 32-bit l, as on the platform
  EXPECT_EQ(format("%09lu", 5u), "000000005");
  // The bar after the field makes the padding on the right visible.
  EXPECT_EQ(format("%-6s|", "ab"), "ab    |");
  EXPECT_EQ(format("%8.3f", 1.5), "   1.500");
  // A std::string given to %s ends at its first NUL, as a C string does: three bytes go in and one
  // comes out.
  EXPECT_EQ(format("%s", std::string("a\0b", 3)), "a");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format("%zu", std::size_t{42}), "42");
}

TEST(compat, bigint) {
  // The magnitude here is 2^63, which does not fit int64_t, so it cannot be had by negating the
  // argument in that type.
  BigInt min = BigInt::from_i64(INT64_MIN);
  // A sign of 1 means negative, and zero has sign 0. The 19 digits take three limbs, at nine
  // decimal digits to a limb.
  EXPECT_EQ(min.sign, 1);
  EXPECT_EQ(min.limbs.size(), 3u);
  EXPECT_EQ(min.to_i64(), INT64_MIN);
  // Subtracting from zero gives +2^63, one more than INT64_MAX. It prints in full, but to_i64 has
  // to refuse it.
  BigInt two63 = BigInt::sub(BigInt(), min);
  EXPECT_EQ(two63.to_decimal(), "9223372036854775808");
  // rfind with start 0 finds the text only at the very beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(crash_text([&] { two63.to_i64(); }).rfind("OverflowError: ", 0), 0u);

  // 10^9 is the first value with a second limb. Its lower limb is 0 and must print as nine zeros,
  // or the text would come out as "10".
  EXPECT_EQ(BigInt::from_u64(1000000000).to_decimal(), "1000000000");
  EXPECT_EQ(BigInt().to_decimal(), "0");
  EXPECT_EQ(BigInt::from_i64(-5).to_decimal(), "-5");

  // A sum that cancels must drop its sign and its limbs; otherwise two zeros could differ when
  // compared.
  BigInt zero = BigInt::add(BigInt::from_i64(5), BigInt::from_i64(-5));
  EXPECT_TRUE(zero.is_zero());
  EXPECT_EQ(zero.sign, 0);
  EXPECT_EQ(BigInt::sub(BigInt(), BigInt()).sign, 0);
  // Twelve zeros span more than one limb. Leading zero limbs are dropped, and the negative flag
  // with them, so there is no minus zero.
  BigInt neg_zero = BigInt::from_digits("000000000000", true);
  EXPECT_TRUE(neg_zero.is_zero());
  EXPECT_EQ(neg_zero.sign, 0);

  // Between negatives the larger magnitude is the smaller number, so -2 ranks above -10.
  EXPECT_EQ(BigInt::compare(BigInt::from_i64(-2), BigInt::from_i64(-10)), 1);
  // One limb against two: the limb count has to decide before the limbs themselves are compared.
  EXPECT_EQ(BigInt::compare(BigInt::from_u64(999999999), BigInt::from_u64(1000000000)), -1);
  EXPECT_EQ(BigInt::compare(BigInt::from_i64(-1), BigInt()), -1);

  struct Sum {
    std::int64_t a, b;
    const char* sum;
    const char* diff;
  };
  // The first rows carry and borrow across a limb: 999999999 + 1 needs a second limb, and
  // -1000000000 + 1 gives one back. The INT64 rows leave 64 bits, as 2 * (2^63 - 1) =
  // 18446744073709551614. Mixed signs turn an addition into a subtraction of magnitudes.
  const Sum sums[] = {
      {999999999, 1, "1000000000", "999999998"},
      {-1000000000, 1, "-999999999", "-1000000001"},
      {1, -1000000000, "-999999999", "1000000001"},
      {INT64_MAX, INT64_MAX, "18446744073709551614", "0"},
      {INT64_MIN, INT64_MIN, "-18446744073709551616", "0"},
      {-7, -8, "-15", "1"},
  };
  for (const Sum& s : sums) {
    SCOPED_TRACE(std::to_string(s.a) + " " + std::to_string(s.b));
    EXPECT_EQ(BigInt::add(BigInt::from_i64(s.a), BigInt::from_i64(s.b)).to_decimal(), s.sum);
    EXPECT_EQ(BigInt::sub(BigInt::from_i64(s.a), BigInt::from_i64(s.b)).to_decimal(), s.diff);
  }

  std::uint64_t u = 0;
  BigInt max64 = BigInt::from_u64(UINT64_MAX);
  // to_u64 reports through its return value and writes through the reference. It gives false for
  // 2^64 and for negatives, so look at the result before using u.
  EXPECT_TRUE(max64.to_u64(u));
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_FALSE(BigInt::add(max64, BigInt::from_u64(1)).to_u64(u));
  EXPECT_FALSE(BigInt::from_i64(-1).to_u64(u));

  // 256 needs two bytes. A width that is too small crashes instead of cutting off the high byte.
  EXPECT_EQ(crash_text([] { BigInt::from_u64(256).to_bytes_le(1); }),
            "OverflowError: int too big to convert");
  EXPECT_EQ(BigInt::from_u64(256).to_bytes_le(2), hex("00 01"));
  // A negative number has its own message, whatever the width.
  EXPECT_EQ(crash_text([] { BigInt::from_i64(-1).to_bytes_le(4); }),
            "OverflowError: can't convert negative int to unsigned");
  EXPECT_EQ(crash_text([&] { BigInt::add(max64, BigInt::from_u64(1)).to_bytes_le(8); }),
            "OverflowError: int too big to convert");
  // Zero needs no bytes, so even width 0 is enough for it.
  EXPECT_EQ(BigInt().to_bytes_le(0), "");

  EXPECT_EQ(BigInt::from_u64(12345).to_float(), 12345.0);
  // 400 digits lie far above the largest double, about 1.8e308. The conversion must crash and not
  // return infinity.
  BigInt huge = BigInt::from_digits(std::string(400, '9'), false);
  EXPECT_EQ(crash_text([&] { huge.to_float(); }), "OverflowError: int too large to convert to float");

  // The low byte comes first: 0 + 1 * 256 = 256.
  EXPECT_EQ(compat::le_bytes_to_decimal(hex("00 01")), "256");
  EXPECT_EQ(compat::le_bytes_to_decimal(""), "0");
  EXPECT_EQ(compat::le_bytes_to_decimal(hex("00 00")), "0");
  // Nine bytes of ff are 2^72 - 1, more than a 64-bit number can hold.
  EXPECT_EQ(BigInt::from_bytes_le(hex("ff ff ff ff ff ff ff ff ff")).to_decimal(),
            "4722366482869645213695");
}

// Integers of four limbs and fewer keep them in place, longer ones on the heap; sums, copies
// and moves across that bound give the same digits. Eight bytes and fewer are read as one
// number, longer ones digit by digit: both give the same decimal.
TEST(compat, bigint_across_the_in_place_limbs) {
  const std::string four(36, '9');  // 10^36 - 1: four limbs
  const BigInt a = BigInt::from_digits(four, false);
  EXPECT_EQ(a.limbs.size(), 4u);
  // Adding 1 to 36 nines carries through all four limbs and out into a fifth, which forces the
  // move to the heap in the middle of a sum.
  const BigInt b = BigInt::add(a, BigInt::from_u64(1));  // 10^36: five limbs
  EXPECT_EQ(b.limbs.size(), 5u);
  EXPECT_EQ(b.to_decimal(), "1" + std::string(36, '0'));
  EXPECT_EQ(BigInt::sub(b, BigInt::from_u64(1)).to_decimal(), four);  // back to four
  // 200 digits need 23 limbs, well past the in-place bound, and the minus sign has to survive the
  // copies and moves below.
  BigInt grown = BigInt::from_digits(std::string(200, '7'), true);
  EXPECT_EQ(grown.to_decimal(), "-" + std::string(200, '7'));
  BigInt copy = grown;
  BigInt moved = std::move(copy);
  EXPECT_EQ(moved.to_decimal(), grown.to_decimal());
  EXPECT_TRUE(copy.limbs.empty());  // NOLINT: the moved-from integer is empty
  copy = a;  // a heap-less integer into one that held none, then a long one into a short one
  EXPECT_EQ(copy.to_decimal(), four);
  // From here copy owns heap limbs, which the next assignment of a short number has to replace
  // without leaving old limbs behind.
  copy = grown;
  EXPECT_EQ(copy.to_decimal(), grown.to_decimal());
  copy = a;  // a short one into one that has the heap
  EXPECT_EQ(copy.to_decimal(), four);
  EXPECT_EQ(BigInt::compare(copy, a), 0);
  BigInt self = grown;
  // The cast keeps compilers from warning about a self-assignment and still picks the copy
  // assignment. Limbs released before they are read would lose the number here.
  self = static_cast<const BigInt&>(self);
  EXPECT_EQ(self.to_decimal(), grown.to_decimal());

  // Lengths 0 to 10 cover the empty text and both sides of the eight-byte bound.
  for (std::size_t n = 0; n <= 10; ++n) {
    SCOPED_TRACE(n);
    std::string bytes;
    // The bytes start at 165 and rise by 17, cut to eight bits: the seventh is 165 + 102 = 267,
    // stored as 11. High and low bytes are thus mixed.
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(0xa5 + 17 * i));
    // The same number as the sum of each byte's value times 256 to its place.
    BigInt want;
    // The expected number is built with additions alone, so it does not lean on the byte readers
    // under test. Eight doublings multiply place by 256.
    BigInt place = BigInt::from_u64(1);
    for (std::size_t i = 0; i < n; ++i) {
      // Without the cast a byte such as 0xa5 is negative where char is signed, and the loop would
      // add nothing.
      for (int k = 0; k < static_cast<unsigned char>(bytes[i]); ++k) want = want + place;
      for (int k = 0; k < 8; ++k) place = place + place;
    }
    EXPECT_EQ(compat::le_bytes_to_decimal(bytes), want.to_decimal());
    EXPECT_EQ(BigInt::from_bytes_le(bytes), want);
  }
  // The largest eight-byte number, 2^64 - 1, followed by the smallest that needs a ninth byte,
  // 2^64.
  EXPECT_EQ(compat::le_bytes_to_decimal(hex("ff ff ff ff ff ff ff ff")), "18446744073709551615");
  EXPECT_EQ(compat::le_bytes_to_decimal(hex("00 00 00 00 00 00 00 00 01")), "18446744073709551616");
  EXPECT_EQ(compat::le_bytes_to_decimal(hex("01 02 03 04 05 06 07 08")), "578437695752307201");
}

TEST(compat, int_from_float) {
  struct Case {
    double x;
    const char* text;
  };
  // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4, -1.5 to -2. 1e20 is past 64 bits.
  // 4503599627370497 is 2^52 + 1, where doubles are 1 apart: adding 0.5 to round it would land on
  // the next even number.
  const Case cases[] = {{2.5, "2"},   {3.5, "4"},   {-0.5, "0"},
                        {-1.5, "-2"}, {1e20, "100000000000000000000"},
                        {-4503599627370497.0, "-4503599627370497"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    BigInt v = int_from_float(c.x);
    EXPECT_EQ(v.to_decimal(), c.text);
    // -0.5 rounds to a zero that must not keep the minus sign of its source.
    if (v.is_zero()) {
      EXPECT_EQ(v.sign, 0);
    }
  }
  EXPECT_EQ(crash_text([] { int_from_float(std::nan("")); }),
            "ValueError: cannot convert float NaN to integer");
  EXPECT_EQ(crash_text([] { int_from_float(-HUGE_VAL); }),
            "OverflowError: cannot convert float infinity to integer");
}

TEST(compat, int_text) {
  // Leading zeros do not count towards the size: 22 characters go in, but the 19 that remain are
  // exactly INT64_MAX and still fit.
  IntText a = IntText::from_digits("0009223372036854775807");
  EXPECT_EQ(a.value, INT64_MAX);
  EXPECT_FALSE(a.too_big);
  EXPECT_EQ(a.digits, "9223372036854775807");
  // One more than INT64_MAX. value then holds INT64_MIN and is no longer the number, so test
  // too_big first and take the exact number from digits.
  IntText b = IntText::from_digits("9223372036854775808");
  EXPECT_TRUE(b.too_big);
  EXPECT_EQ(b.value, INT64_MIN);
  // Dropping leading zeros stops at the last digit, so zero keeps the text "0".
  IntText c = IntText::from_digits("000");
  EXPECT_EQ(c.digits, "0");
  EXPECT_EQ(c.value, 0);
  // 10^19 has 20 digits, one more than INT64_MAX, so the digit count alone puts it out of range.
  EXPECT_TRUE(IntText::from_digits("10000000000000000000").too_big);

  // A negative number also sets too_big although -5 would fit int64_t. Its value is 0, and just
  // digits keeps the number.
  IntText n = IntText::from_bigint(BigInt::from_i64(-5));
  EXPECT_TRUE(n.too_big);
  EXPECT_EQ(n.value, 0);
  EXPECT_EQ(n.digits, "-5");
  IntText m = IntText::from_bigint(BigInt::from_i64(INT64_MAX));
  EXPECT_FALSE(m.too_big);
  EXPECT_EQ(m.value, INT64_MAX);
  IntText big = IntText::from_bigint(BigInt::from_u64(9223372036854775808ULL));
  EXPECT_TRUE(big.too_big);
  EXPECT_EQ(big.digits, "9223372036854775808");
}

TEST(compat, packing) {
  // Shared by the little-endian, big-endian and BigInt packers, which must all refuse with the
  // same text.
  const std::string kI = "struct.error: 'I' format requires 0 <= number <= 4294967295";
  const std::string kH = "struct.error: 'H' format requires 0 <= number <= 65535";
  EXPECT_EQ(compat::struct_pack_u32_le(4294967295LL), hex("ff ff ff ff"));
  EXPECT_EQ(compat::struct_pack_u32_le(0), hex("00 00 00 00"));
  // The parameter is wider than 32 bits, so 4294967296 arrives whole and is refused; in a 32-bit
  // parameter it would have become 0.
  EXPECT_EQ(crash_text([] { compat::struct_pack_u32_le(4294967296LL); }), kI);
  EXPECT_EQ(crash_text([] { compat::struct_pack_u32_le(-1); }), kI);
  EXPECT_EQ(crash_text([] { pack_uint32(-1); }), kI);
  EXPECT_EQ(compat::struct_pack_u32_be(0x01020304), hex("01 02 03 04"));
  EXPECT_EQ(compat::struct_pack_u32_le(0x01020304), hex("04 03 02 01"));
  EXPECT_EQ(crash_text([] { compat::struct_pack_u32_be(4294967296ULL); }), kI);
  EXPECT_EQ(compat::struct_pack_u16_le(65535), hex("ff ff"));
  EXPECT_EQ(crash_text([] { compat::struct_pack_u16_le(65536); }), kH);
  EXPECT_EQ(crash_text([] { pack_u16(BigInt::from_i64(-1)); }), kH);
  EXPECT_EQ(crash_text([] { pack_u16(BigInt::from_u64(65536)); }), kH);
  // 258 is 0x0102, and the low byte goes out first.
  EXPECT_EQ(pack_u16(BigInt::from_u64(258)), hex("02 01"));
  EXPECT_EQ(pack_u32(BigInt::from_u64(4294967295ULL)), hex("ff ff ff ff"));
  EXPECT_EQ(crash_text([] { pack_u32(BigInt::from_u64(4294967296ULL)); }), kI);
  // 30 digits do not fit 64 bits either, so the range check must not rest on a shortened value.
  EXPECT_EQ(crash_text([] { pack_u32(BigInt::from_digits(std::string(30, '9'), false)); }), kI);
  EXPECT_EQ(crash_text([] { pack_u32(BigInt::from_i64(-1)); }), kI);
  EXPECT_EQ(compat::byte_of(255), hex("ff"));
  EXPECT_EQ(crash_text([] { compat::byte_of(256); }), "ValueError: bytes must be in range(0, 256)");
  EXPECT_EQ(crash_text([] { compat::int_to_bytes_le(256, 1); }),
            "OverflowError: int too big to convert");
  EXPECT_EQ(compat::int_to_bytes_le(255, 1), hex("ff"));
  EXPECT_EQ(compat::int_to_bytes_le(UINT64_MAX, 8), Bytes(8, '\xff'));
  EXPECT_EQ(compat::int_to_bytes_le(0, 0), "");
  // pack_uint_le keeps the low bytes and drops the rest: 0x010203 in two bytes loses the 01.
  // int_to_bytes_le above crashes in such a case, so the two cannot be swapped.
  EXPECT_EQ(compat::pack_uint_le(0x010203, 2), hex("03 02"));
  // One byte first, then the 32-bit number with its low byte first: five bytes in all.
  EXPECT_EQ(compat::pack_byte_u32_le(7, 1), hex("07 01 00 00 00"));
  EXPECT_EQ(compat::pack_u64_le(1), hex("01 00 00 00 00 00 00 00"));
  EXPECT_EQ(compat::pack_u64_be(0x0102030405060708ULL), hex("01 02 03 04 05 06 07 08"));
}

TEST(compat, unpacking) {
  // Each byte equals its own index, so a wrong offset or byte order shows in the result.
  const Bytes ten = hex("00 01 02 03 04 05 06 07 08 09");
  // The last offset that fits, as 6 + 4 = 10. At 7 the read is one byte short.
  EXPECT_EQ(compat::struct_unpack_u32_le(ten, 6), 0x09080706u);
  const std::string k4 = "struct.error: unpack_from requires a buffer of at least 4 bytes";
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_u32_le(ten, 7); }), k4);
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_u32_le(ten, 11); }), k4);
  // UINT64_MAX + 4 wraps to 3, which would pass a check of offset + size against the length. The
  // bound has to be tested without that sum.
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_u32_be(ten, UINT64_MAX); }), k4);
  EXPECT_EQ(compat::struct_unpack_u32_be(ten, 0), 0x00010203u);
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_u16_le(ten, 9); }),
            "struct.error: unpack_from requires a buffer of at least 2 bytes");
  EXPECT_EQ(crash_text([&] { unpack_u16(ten.data(), ten.size(), 9); }),
            "struct.error: unpack_from requires a buffer of at least 2 bytes");
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_u64_le(ten, 3); }),
            "struct.error: unpack_from requires a buffer of at least 8 bytes");
  EXPECT_EQ(compat::struct_unpack_u64_le(ten, 2), 0x0908070605040302ULL);
  // The readers that take a width name offset plus width, 8 + 4 = 12, while the fixed u16, u32 and
  // u64 readers name just their own size.
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_le(ten, 8, 4); }),
            "struct.error: unpack_from requires a buffer of at least 12 bytes");
  EXPECT_EQ(crash_text([&] { compat::struct_unpack_be(ten, 9, 2); }),
            "struct.error: unpack_from requires a buffer of at least 11 bytes");
  EXPECT_EQ(crash_text([&] { compat::struct_require(10, 10, 1); }),
            "struct.error: unpack_from requires a buffer of at least 11 bytes");
  EXPECT_EQ(compat::struct_unpack_le(ten, 1, 3), 0x030201u);
  EXPECT_EQ(compat::struct_unpack_be(ten, 1, 3), 0x010203u);
  // The exact reader takes no offset and wants precisely the given width; its message says unpack,
  // not unpack_from.
  EXPECT_EQ(crash_text([] { compat::struct_unpack_exact_be(hex("00 00 01"), 4); }),
            "struct.error: unpack requires a buffer of 4 bytes");
  EXPECT_EQ(compat::struct_unpack_exact_be(hex("00 00 01 00"), 4), 256u);
  EXPECT_EQ(compat::struct_unpack_i32_le(hex("ff ff ff ff"), 0), -1);
  // The signed reader counts the offset in its message, 1 + 4 = 5, unlike struct_unpack_u32_le.
  EXPECT_EQ(crash_text([] { compat::struct_unpack_i32_le(hex("ff ff ff ff"), 1); }),
            "struct.error: unpack_from requires a buffer of at least 5 bytes");
}

TEST(compat, rounding) {
  struct Case {
    double x, even;
  };
  // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it gives 1.0, so rounding
  // by floor(x + 0.5) would return 1 in place of 0.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {0.49999999999999994, 0},
                        {4503599627370497.0, 4503599627370497.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(compat::round_half_even(c.x), c.even);
  }
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs checks of its own: -0.5 becomes a
  // plain zero, while an input of -0.0 keeps its minus.
  EXPECT_FALSE(std::signbit(compat::round_half_even(-0.5)));
  EXPECT_TRUE(std::signbit(compat::round_half_even(-0.0)));
  EXPECT_TRUE(std::isnan(compat::round_half_even(std::nan(""))));
  EXPECT_EQ(compat::round_half_even(HUGE_VAL), HUGE_VAL);
  EXPECT_EQ(compat::round_half_even_int(-2.5), -2);

  // Large results are pinned to plus or minus 2^62 = 4611686018427387904. 3.9e18 still comes back
  // exactly, but 4e18 is already pinned although it is below 2^62.
  EXPECT_EQ(compat::round_to_int(5e18), 4611686018427387904LL);
  EXPECT_EQ(compat::round_to_int(-5e18), -4611686018427387904LL);
  EXPECT_EQ(compat::round_to_int(3.9e18), 3900000000000000000LL);
  EXPECT_EQ(compat::round_to_int(4e18), 4611686018427387904LL);
  // NaN and infinity are not pinned like large numbers: they crash, each with its own message.
  EXPECT_EQ(crash_text([] { compat::round_to_int(std::nan("")); }),
            "ValueError: cannot convert float NaN to integer");
  EXPECT_EQ(crash_text([] { compat::round_to_int(HUGE_VAL); }),
            "OverflowError: cannot convert float infinity to integer");

  struct Text {
    double x;
    double whole;
    const char* text;
    int hundredths;
  };
  // hundredths is the signed rest after rounding: 2.5 rounds to 2 and leaves 50, -0.4 rounds to 0
  // and leaves -40, -2.5 rounds to -2 and leaves -50. 1e20 fits no 64-bit integer, which is why
  // the digits come as text beside a double.
  const Text texts[] = {{2.5, 2, "2", 50}, {-0.4, 0, "0", -40}, {-2.5, -2, "-2", -50},
                        {1e20, 1e20, "100000000000000000000", 0}};
  for (const Text& t : texts) {
    SCOPED_TRACE(t.x);
    compat::RoundedInt r = compat::round_to_int_text(t.x);
    EXPECT_EQ(r.whole, t.whole);
    EXPECT_EQ(r.whole_text, t.text);
    EXPECT_EQ(r.hundredths, t.hundredths);
  }
  EXPECT_EQ(crash_text([] { compat::round_to_int_text(-HUGE_VAL); }),
            "OverflowError: cannot convert float infinity to integer");
}

TEST(compat, float_texts) {
  struct G {
    double x;
    const char* text;
  };
  // Six significant digits, with the exponent form chosen after rounding: 999999.5 rounds up to
  // 1000000, gains a digit and so prints as 1e+06. The plain form runs from 0.0001 up to six
  // digits before the point.
  const G gs[] = {{100000, "100000"},
                  {1000000, "1e+06"},
                  {0.0001, "0.0001"},
                  {0.00001, "1e-05"},
                  {999999.5, "1e+06"},
                  {0.5, "0.5"},
                  {1234567, "1.23457e+06"},
                  {-0.0, "-0"},
                  {2.5e-7, "2.5e-07"},
                  {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
                  {1e300, "1e+300"},
                  {std::nan(""), "nan"},
                  {-HUGE_VAL, "-inf"}};
  for (const G& g : gs) {
    SCOPED_TRACE(g.text);
    EXPECT_EQ(compat::format_g(g.x), g.text);
  }
  // 17 digits show the double nearest to 0.1, which is slightly above it.
  EXPECT_EQ(compat::format_g_prec(0.1, 17), "0.10000000000000001");
  EXPECT_EQ(compat::format_g_prec(123.456, 1), "1e+02");

  struct F {
    double x;
    int n;
    const char* text;
  };
  // Rounding looks at the stored binary value. 0.125 and 0.375 are exact ties and go to the even
  // digit, 0.12 and 0.38. 0.005 is stored slightly above its decimal and goes up; 9.995 is stored
  // slightly below and goes down. A negative number that rounds to zero keeps its minus.
  const F fs[] = {{0.005, 2, "0.01"},   {0.125, 2, "0.12"}, {0.375, 2, "0.38"},
                  {2.5, 0, "2"},        {1e20, 1, "100000000000000000000.0"},
                  {-0.0, 3, "-0.000"},  {-0.0001, 2, "-0.00"}, {9.995, 2, "9.99"},
                  {99.5, 0, "100"},     {HUGE_VAL, 2, "inf"}};
  for (const F& f : fs) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(compat::format_fixed(f.x, f.n), f.text);
  }
  // Values on both sides of 1048576 (2^20), close to a half in the seventh decimal, tiny or signed
  // zero. The six-decimal formatter must give the same text as the general one for each.
  const double sixes[] = {0.0000005, 1048575.9999995, -1e-9, 0.0, -0.0, 0.1234565, 3.0000005,
                          -1048575.5, 1048576.0, 1e-300, 123.456789};
  for (double x : sixes) {
    SCOPED_TRACE(x);
    EXPECT_EQ(compat::format_fixed6(x), compat::format_fixed(x, 6));
  }
  // The fixed texts guard against both formatters being wrong in the same way. 0.0000005 is stored
  // just below the half, so it rounds down.
  EXPECT_EQ(compat::format_fixed6(0.0000005), "0.000000");
  EXPECT_EQ(compat::format_fixed6(1048575.9999995), "1048575.999999");
  EXPECT_EQ(compat::format_fixed6(-1e-9), "-0.000000");
}

// Every text agrees with the C library's printf, which also rounds from the exact binary value.
TEST(compat, float_texts_agree_with_printf) {
  // The fixed seed lets a failing number turn up again on the next run.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach every exponent, both signs and the subnormals, where random decimal
    // numbers would stay in a narrow range. memcpy turns them into a double without breaking the
    // aliasing rules.
    std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    // Odd rounds take a whole number below 10^8 divided by a power of two up to 2^39. Such numbers
    // have short binary fractions, so exact ties, which random bits seldom give, do occur.
    if (i % 2) x = std::ldexp(static_cast<double>(rng() % 100000000), -static_cast<int>(rng() % 40));
    // 17 significant digits name one double exactly, so a failure can be repeated from the trace.
    SCOPED_TRACE(compat::format_g_prec(x, 17));
    EXPECT_EQ(compat::format_g(x), format("%g", x));
    EXPECT_EQ(compat::format_g_prec(x, 12), format("%.12g", x));
    // Fixed texts grow with the number: 1e300 would need 301 digits before the point. The bound
    // keeps them short.
    if (std::fabs(x) < 1e30) {
      EXPECT_EQ(compat::format_fixed(x, 3), format("%.3f", x));
      EXPECT_EQ(compat::format_fixed6(x), format("%.6f", x));
    }
  }
}

TEST(compat, one_entry_cache) {
  compat::OneEntryCache<std::string, int> cache;
  // Counts the runs of make. Comparing results alone would not show whether a kept one was used
  // again.
  int made = 0;
  // The returned lambda copies text because the parameter is gone by the time the cache calls it;
  // made outlives it and is held by reference.
  auto make = [&](std::string text) {
    return [&made, text] {
      ++made;
      return text + "!";
    };
  };
  // Refers to the entry inside the cache, so the address check that follows proves the entry was
  // reused. It says nothing about "a" once another key has taken the single place.
  const std::string& first = cache.get("a", 1, make("a"));
  EXPECT_EQ(first, "a!");
  EXPECT_EQ(&cache.get("a", 1, make("x")), &first);  // the same text and key: kept
  EXPECT_EQ(made, 1);
  EXPECT_EQ(cache.get("a", 2, make("a2")), "a2!");    // another extra key
  EXPECT_EQ(cache.get("b", 2, make("b")), "b!");      // another text
  EXPECT_EQ(cache.get(std::string_view("b\0", 2), 2, make("b0")), "b0!");  // texts are bytes
  // Made so far: a, a2, b and b0. The call with "x" was answered from the kept entry.
  EXPECT_EQ(made, 4);
  // A make that throws keeps nothing, so the next call makes the result again.
  EXPECT_THROW(cache.get("c", 2, []() -> std::string { throw ex::Crash{"boom"}; }), ex::Crash);
  EXPECT_EQ(cache.get("c", 2, make("c")), "c!");
  // "c" has taken the only place, so "b" must be made again although it was cached earlier.
  EXPECT_EQ(cache.get("b", 2, make("b again")), "b again!");
  cache.clear();
  EXPECT_EQ(cache.get("b", 2, make("cleared")), "cleared!");
  // Four from before, then c, b again and cleared. The throwing maker does not touch the counter.
  EXPECT_EQ(made, 7);
}

// Memos of one large text share one copy of it, whoever the text came from; a copy held stays
// as it was when its source changes, and small or different texts are copies of their own.
TEST(compat, shared_text) {
  std::string model(100000, 'm');
  compat::SharedText a;
  compat::SharedText b;
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(a == std::string_view());
  // Assigning copies the bytes, so model may change afterwards. At 100000 bytes the text is large
  // enough to be shared.
  a = model;
  b.assign(std::string(model));  // another buffer, the same bytes
  EXPECT_EQ(a.view().data(), b.view().data());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == model);

  // Same length and same source buffer, but other bytes: equality has to read the content and not
  // trust where the text once came from.
  model[500] = 'x';  // the source changes: the held text does not
  EXPECT_FALSE(a == model);
  EXPECT_EQ(a.view()[500], 'm');
  compat::SharedText c;
  c = model;
  EXPECT_NE(c.view().data(), a.view().data());
  EXPECT_FALSE(c == a);
  EXPECT_TRUE(c == model);

  // An equal text that differs only in its last byte, and a text of another length.
  std::string last = std::string(100000, 'm');
  // Equal length and 99999 equal bytes in front: a comparison or lookup that samples only the
  // start would share the wrong text.
  last.back() = 'n';
  compat::SharedText d;
  d = last;
  EXPECT_FALSE(d == a);
  d = std::string(99999, 'm');
  EXPECT_FALSE(d == a);

  // A copy of one held text compares by its address, and assigning a text to itself keeps it.
  compat::SharedText e = a;
  EXPECT_EQ(e.view().data(), a.view().data());
  // The view points into the text that is being replaced, so the old text must stay alive until
  // the new one is in place.
  e = e.view();
  EXPECT_EQ(e.view().data(), a.view().data());

  // Small texts are copies of their own; texts are bytes, NUL included.
  compat::SharedText s1;
  compat::SharedText s2;
  // The length is given because a view built from the bare literal would end at the NUL.
  s1 = std::string_view("ab\0c", 4);
  s2 = std::string_view("ab\0c", 4);
  EXPECT_TRUE(s1 == s2);
  EXPECT_FALSE(s1 == std::string_view("ab"));
  EXPECT_EQ(s1.size(), 4u);
  s1.clear();
  EXPECT_TRUE(s1.empty());

  // Once no memo holds a text, an equal text later is a fresh copy.
  std::string other(50000, 'o');
  // Compared only while held is alive. After the block the allocator may hand out the same address
  // again, so the later copy is checked by its bytes alone.
  const char* first_copy = nullptr;
  {
    compat::SharedText held;
    held = other;
    first_copy = held.view().data();
    compat::SharedText again;
    again = other;
    EXPECT_EQ(again.view().data(), first_copy);
  }
  compat::SharedText later;
  later = other;
  EXPECT_TRUE(later == other);

  // An adopted text is held without a copy, and memos of an equal text share it; adopting a
  // text equal to one held shares the held one.
  std::string run_text(60000, 'r');
  // Taken before the move. Moving a long std::string hands over its heap buffer, so an unchanged
  // address proves that adopt made no copy.
  const char* buffer = run_text.data();
  compat::SharedText run;
  run.adopt(std::move(run_text));
  EXPECT_EQ(run.str().data(), buffer);
  compat::SharedText memo;
  memo = std::string(60000, 'r');
  EXPECT_EQ(memo.view().data(), buffer);
  compat::SharedText second;
  // The temporary has a buffer of its own, yet the view must point at the first one: the text
  // already held wins over the one offered.
  second.adopt(std::string(60000, 'r'));
  EXPECT_EQ(second.view().data(), buffer);
  compat::SharedText small;
  // For a small text only the content is checked, as its address may change when the string moves.
  small.adopt(std::string("abc"));
  EXPECT_EQ(small.str(), "abc");
  EXPECT_EQ(compat::SharedText().str(), "");
}

}  // namespace
}  // namespace korrin
