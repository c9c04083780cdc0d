// The text helpers of the project writers: REAPER's quoting, GUID texts, byte packing, base64.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "convert/ptx_revutil_text.h"

namespace korrin::revutil {
namespace {

TEST(RevutilText, QuoteRppPicksTheFirstFreeQuote) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Vox", "\"Vox\""},
      {"", "\"\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "`it's \"x\"`"},
      {"a\"b'c`d", "\"a_b'c`d\""},     // all three: double quotes, each inner one an underscore
      {"tab\there\nnl\rcr", "\"tab here nl cr\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_rpp(c.in), c.out) << c.in;
}

TEST(RevutilText, GuidTextIsFixedPerNumber) {
  EXPECT_EQ(guid_text(0), "{9E3779B9-2BA8-8EFF-A3A9-64C3B21480CD}");
  EXPECT_EQ(guid_text(0x7C000005u), "{714CDA2E-7D1B-B762-6C63-4E5AA7B00086}");
  EXPECT_EQ(guid_text(12345), guid_text(12345));
  std::set<std::string> seen;
  for (std::uint32_t n = 0; n < 1000; ++n) seen.insert(guid_text(n));
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(guid_text(0xFFFFFFFFu).size(), 38u);
}

TEST(RevutilText, AppendF64IsLittleEndian) {
  std::string bytes = "x";
  append_f64_le(bytes, 1.0);  // 0x3FF0000000000000
  ASSERT_EQ(bytes.size(), 9u);
  EXPECT_EQ(bytes.substr(1), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));
  append_f64_le(bytes, -2.5);
  double back = 0;
  std::memcpy(&back, bytes.data() + 9, 8);
  EXPECT_EQ(back, -2.5);
}

TEST(RevutilText, Base64PadsTheLastGroup) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode(nullptr, 0), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xF0\xF7", 2)), "8Pc=");
  EXPECT_EQ(base64_encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

// The key pairing a file with its clips and tracks: a short extension and a take number go,
// letters are lowered, anything else stays.
TEST(RevutilText, NameStemKeyCutsExtensionAndTakeNumber) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Kick-03.wav", "kick"},
      {"kick.WAV", "kick"},
      {"Kick_03.wav", "kick"},
      {"Take_12", "take"},
      {"Take-2.aiff", "take"},
      {"mix.final", "mix.final"},  // an extension of 5 bytes stays
      {"Mix.final", "mix.final"},
      {"0123", "0123"},            // digits only
      {"-12", "-12"},              // nothing before the separator: kept whole
      {"Bass 2", "bass 2"},        // a blank is no separator
      {"Vox-A.L.wav", "vox-a.l"},  // only the last extension goes
      {"", ""},
      {".wav", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(name_stem_key(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace korrin::revutil
