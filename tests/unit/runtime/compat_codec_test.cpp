// Base64 decoding (lenient and checked) and zlib streams of whole byte strings.
#include "runtime/ptx_compat.h"
#include "support/failure.h"

#include <gtest/gtest.h>

#include <random>

namespace korrin {
namespace {

using testing::crash_text;

constexpr const char* kOneMore =
    "binascii.Error: Invalid base64-encoded string: number of data characters cannot be 1 more "
    "than a multiple of 4";
constexpr const char* kPadding = "binascii.Error: Incorrect padding";

TEST(compat_codec, base64_decode_lenient) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view bytes;
    const char* error;
  };
  const Case cases[] = {
      {"three bytes", "YWJj", "abc", ""},
      {"one pad", "YWI=", "ab", ""},
      {"two pads", "YQ==", "a", ""},
      {"third pad never read", "YQ===", "a", ""},
      {"data after padding never read", "YQ==YWJj", "a", ""},
      {"line feeds skipped", "YW\nJj\n", "abc", ""},
      {"other bytes skipped", "Y*W\xe9J j", "abc", ""},
      {"leading pad ignored", "=YWJj", "abc", ""},
      {"pad at position 1 ignored", "Y=Q==", "a", ""},
      {"split padding", "YQ=\n=rest", "a", ""},
      {"empty", "", "", ""},
      {"binary", "AP8AgA==", std::string_view("\x00\xff\x00\x80", 4), ""},
      {"missing padding", "YQ", "", kPadding},
      {"one pad short", "YQ=", "", kPadding},
      {"one data character over", "YWJjZ", "", kOneMore},
      {"only padding", "====", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.error) {
      EXPECT_EQ(crash_text([&] { compat::base64_decode(c.text); }), c.error);
    } else {
      EXPECT_EQ(compat::base64_decode(c.text), c.bytes);
    }
  }
}

TEST(compat_codec, base64_decode_checked) {
  struct Case {
    const char* name;
    std::string_view text;
    bool strict;
    bool ok;
    std::string_view bytes;  // also what was decoded before a failure
    const char* message;
  };
  const Case cases[] = {
      {"lenient plain", "YWJj", false, true, "abc", ""},
      {"lenient skips blanks", "Y Q==", false, true, "a", ""},
      {"lenient not ascii", "YW\xe9Jj", false, false, "", "string argument should contain only "
                                                          "ASCII characters"},
      {"lenient one more", "YWJjZ", false, false, "abc",
       "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a "
       "multiple of 4"},
      {"lenient one more after six", "YWJjZGVmZ", false, false, "abcdef",
       "Invalid base64-encoded string: number of data characters (9) cannot be 1 more than a "
       "multiple of 4"},
      {"lenient padding", "YWJjZA", false, false, "abcd", "Incorrect padding"},
      {"empty", "", true, true, "", ""},
      {"strict plain", "YWI=", true, true, "ab", ""},
      {"strict leading padding", "=YQ==", true, false, "", "Leading padding not allowed"},
      {"strict excess data", "YQ==YQ", true, false, "a", "Excess data after padding"},
      {"strict discontinuous", "YQ=Q", true, false, "a", "Discontinuous padding not allowed"},
      {"strict only base64", "Y Q==", true, false, "", "Only base64 data is allowed"},
      {"strict excess padding", "YWJj=", true, false, "abc", "Excess padding not allowed"},
      {"strict not ascii", "\x80", true, false, "", "string argument should contain only ASCII "
                                                    "characters"},
      {"strict padding", "YQ", true, false, "a", "Incorrect padding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out = "stale";
    std::string message;
    EXPECT_EQ(compat::base64_decode_checked(c.text, c.strict, out, message), c.ok);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(message, c.message);
  }
}

Bytes unhex(std::string_view h) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(compat_codec, zlib_round_trips) {
  Bytes empty = compat::zlib_compress("");
  EXPECT_EQ(empty, unhex("78da030000000001"));  // level 9 header, empty block, Adler-32 of 1
  EXPECT_EQ(compat::zlib_decompress(empty), "");

  std::mt19937 rng(7);
  Bytes noise(300000, '\0');  // incompressible: several output chunks each way
  for (char& c : noise) c = static_cast<char>(rng());
  Bytes text;
  for (int i = 0; i < 20000; ++i) text += "ARA chunk " + std::to_string(i % 97) + "\n";
  for (const Bytes* input : {&noise, &text}) {
    Bytes packed = compat::zlib_compress(*input);
    EXPECT_EQ(packed.substr(0, 2), "\x78\xda");
    EXPECT_EQ(compat::zlib_decompress(packed), *input);
    // Whatever follows the end of the stream is ignored.
    EXPECT_EQ(compat::zlib_decompress(packed + "trailing bytes"), *input);
  }
}

TEST(compat_codec, zlib_decompress_failures) {
  Bytes packed = compat::zlib_compress(Bytes(100000, 'x') + "tail");
  Bytes bad_check = packed;
  bad_check.back() = static_cast<char>(bad_check.back() ^ 1);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* text;
  };
  const Case cases[] = {
      {"empty", "", "zlib.error: Error -5 while decompressing data: incomplete or truncated stream"},
      {"cut short", packed.substr(0, packed.size() / 2),
       "zlib.error: Error -5 while decompressing data: incomplete or truncated stream"},
      {"no trailer", packed.substr(0, packed.size() - 4),
       "zlib.error: Error -5 while decompressing data: incomplete or truncated stream"},
      {"wrong header", unhex("7800") + "garbage",
       "zlib.error: Error -3 while decompressing data: incorrect header check"},
      {"reserved block type", unhex("789c07"),
       "zlib.error: Error -3 while decompressing data: invalid block type"},
      {"wrong check", bad_check, "zlib.error: Error -3 while decompressing data: incorrect data check"},
      {"dictionary wanted", unhex("782000000001"), "zlib.error: Error 2 while decompressing data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crash_text([&] { compat::zlib_decompress(c.bytes); }), c.text);
  }
}

TEST(compat_codec, zlib_decompress_is_bounded) {
  EXPECT_EQ(compat::kZlibMaxOutput, 1073741824u);
  Bytes zeros(1 << 20, '\0');
  Bytes packed = compat::zlib_compress(zeros);
  ASSERT_LT(packed.size(), 2000u);  // a thousandfold inflation
  EXPECT_EQ(compat::zlib_decompress(packed, zeros.size()), zeros);  // exactly at the limit
  EXPECT_EQ(crash_text([&] { compat::zlib_decompress(packed, zeros.size() - 1); }),
            "zlib.error: Error while decompressing data: the data inflates to more than 1048575 "
            "bytes");
  EXPECT_EQ(crash_text([&] { compat::zlib_decompress(packed, 65536); }),
            "zlib.error: Error while decompressing data: the data inflates to more than 65536 "
            "bytes");
}

}  // namespace
}  // namespace korrin
