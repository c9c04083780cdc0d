// Plug-in state lines: counted base64 in lines of 128, the VST3 split, canonical base64 and
// every refusal of the reader; and the states of the real projects, read back identical.
#include "project/ptx_mmtext_states.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "support/support.h"

namespace korrin {
namespace {

using Lines = std::vector<std::string>;

// The same n and seed give the same bytes in every run. As 131 is odd, the low byte takes all 256
// values before it repeats, NUL and bytes above 127 included: seed 7 starts 7, 138, 13.
std::string bytes_of(std::size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) & 0xFF);
  return s;
}

// Builds the shape that the writer splits: the component's size and the number 1, both 32-bit
// little-endian, then the two parts. The controller's size is not stored, so it is whatever
// follows the component. A 10-byte component with no controller gives 18 bytes.
std::string vst3_state(std::string_view component, std::string_view controller) {
  return compat::pack_u32_le(static_cast<std::uint32_t>(component.size())) +
         compat::pack_u32_le(1) + std::string(component) + std::string(controller);
}

Lines written(bool vst3, std::string_view state) {
  Lines lines;
  mmtext::write_state_lines(vst3, state, lines);
  return lines;
}

// A failed ASSERT here returns from this helper only, so the calling test goes on. The states are
// compared inside EXPECT_TRUE so that a mismatch does not print the binary data.
void expect_read_back(bool vst3, const std::string& state) {
  const Lines lines = written(vst3, state);
  std::string back;
  std::string error;
  ASSERT_TRUE(mmtext::read_state_lines(vst3, lines, back, error)) << error;
  EXPECT_TRUE(back == state);
}

TEST(mmtext_states, written_forms) {
  EXPECT_EQ(written(false, ""), (Lines{"VST_STATE bytes=0"}));
  expect_read_back(false, "");
  expect_read_back(true, "");

  // 96 bytes are 32 groups of three, so 128 characters: one full line with no empty line after it.
  // One byte more makes 33 groups, 132 characters, cut as 128 and 4.
  const Lines l96 = written(false, bytes_of(96));
  ASSERT_EQ(l96.size(), 2u);
  EXPECT_EQ(l96[0], "VST_STATE bytes=96");
  EXPECT_EQ(l96[1].size(), 128u);
  const Lines l97 = written(false, bytes_of(97));
  ASSERT_EQ(l97.size(), 3u);
  EXPECT_EQ(l97[1].size(), 128u);
  EXPECT_EQ(l97[2].size(), 4u);
  expect_read_back(false, bytes_of(97));

  // 10 bytes take four groups, 16 characters. The empty controller still gets its header line but
  // no data line, hence three lines in all.
  const std::string split = vst3_state(bytes_of(10), "");
  const Lines l3 = written(true, split);
  ASSERT_EQ(l3.size(), 3u);
  EXPECT_EQ(l3[0], "VST3_COMPONENT bytes=10");
  EXPECT_EQ(l3[1].size(), 16u);
  EXPECT_EQ(l3[2], "VST3_CONTROLLER bytes=0");
  expect_read_back(true, split);
  expect_read_back(true, vst3_state(bytes_of(1000), bytes_of(333, 9)));
  expect_read_back(true, vst3_state("", ""));

  // Not of the VST3 shape, or not a VST3: written whole and read back.
  std::string not_one = vst3_state(bytes_of(10), "x");
  // Byte 4 is the low byte of the second number, which must be 1 for the state to be split.
  not_one[4] = 2;
  std::string too_big = vst3_state(bytes_of(10), "");
  // The size now claims 11 component bytes where 10 follow. The third state of the loop has 7
  // bytes, one short of the two leading numbers; its length is given because the literal holds
  // NULs.
  too_big[0] = 11;
  for (const std::string& s : {not_one, too_big, std::string("\x01\0\0\0\x01\0\0", 7)}) {
    EXPECT_EQ(written(true, s)[0], compat::format("VST_STATE bytes=%lu", s.size()));
    expect_read_back(true, s);
  }
  // The same bytes that were split above stay whole when the plug-in is not a VST3: 8 + 10 = 18.
  EXPECT_EQ(written(false, split)[0], "VST_STATE bytes=18");
  expect_read_back(false, split);
}

TEST(mmtext_states, canonical_base64) {
  std::string bytes = "junk";
  EXPECT_TRUE(mmtext::base64_decode_canonical("YWI=", bytes));
  EXPECT_EQ(bytes, "ab");
  EXPECT_TRUE(mmtext::base64_decode_canonical("YQ==", bytes));
  EXPECT_EQ(bytes, "a");
  // Covers the last two digits of the alphabet, 62 and 63.
  EXPECT_TRUE(mmtext::base64_decode_canonical("+/+/", bytes));
  EXPECT_EQ(bytes, "\xfb\xff\xbf");
  for (std::size_t n = 0; n < 70; ++n) {
    const std::string s = bytes_of(n);
    // Empty bytes encode to empty text, which the decoder refuses, as the list below checks.
    if (n == 0) continue;
    ASSERT_TRUE(mmtext::base64_decode_canonical(mmtext::base64_encode(s), bytes));
    EXPECT_EQ(bytes, s);
  }
  // "YR==" and "YWJ=" differ from the accepted "YQ==" and "YWI=" only in bits that no byte uses: R
  // is 010001, and its last four bits must be zero.
  for (const char* bad : {"", "YWI", "YWI=YWI=", "Y===", "YQ=a", "=YWI", "YR==", "YWJ=",
                          "YW I", "YW\nI=", "YWI-", "YQ==YQ=="}) {
    SCOPED_TRACE(bad);
    // Set again each turn, so that the check below proves a refusal empties the output.
    bytes = "junk";
    EXPECT_FALSE(mmtext::base64_decode_canonical(bad, bytes));
    EXPECT_EQ(bytes, "");
  }
}

TEST(mmtext_states, reader_refusals) {
  // Exactly one full line without padding; cutting one character from it gives a line that is too
  // short to have another after it.
  const std::string line128 = mmtext::base64_encode(bytes_of(96));
  const std::string line127 = line128.substr(0, 127);
  struct Case {
    const char* name;
    bool vst3;
    Lines lines;
    const char* error;
  };
  // The order of the checks shows in the messages: 127 + 128 characters are not whole base64
  // groups either, yet the line length is what gets reported. 4294967296 is the first size past 32
  // bits. The VST3 written whole is refused although its bytes are sound, because its 8 bytes have
  // the shape that must be split. The line quoted for "a line after" is cut to 40 characters.
  const Case cases[] = {
      {"no lines", false, {}, "a plug-in's state in the model's form without its VST_STATE line "
                              "where one belongs"},
      {"leading zero", false, {"VST_STATE bytes=096", line128},
       "a plug-in's state in the model's form without its VST_STATE line where one belongs"},
      {"size past 32 bits", false, {"VST_STATE bytes=4294967296"},
       "a plug-in's state in the model's form without its VST_STATE line where one belongs"},
      {"another name", false, {"VST_STATES bytes=0"},
       "a plug-in's state in the model's form without its VST_STATE line where one belongs"},
      {"127 then 128", false, {"VST_STATE bytes=191", line127, line128},
       "a plug-in's state (VST_STATE) not in lines of 128"},
      {"a line of 129", false, {"VST_STATE bytes=96", line128 + "A"},
       "a plug-in's state (VST_STATE) not in lines of 128"},
      {"= in the middle", false, {"VST_STATE bytes=6", "YWI=YWI="},
       "a plug-in's state (VST_STATE) that is not canonical base64"},
      {"spare bits set", false, {"VST_STATE bytes=1", "YR=="},
       "a plug-in's state (VST_STATE) that is not canonical base64"},
      {"size differs", false, {"VST_STATE bytes=97", line128},
       "a plug-in's state (VST_STATE) whose bytes= is not its size"},
      {"size without lines", false, {"VST_STATE bytes=3"},
       "a plug-in's state (VST_STATE) whose bytes= is not its size"},
      {"VST3 written whole", true,
       {"VST_STATE bytes=8", mmtext::base64_encode(vst3_state("", ""))},
       "a VST3's state written whole where it holds REAPER's component and controller"},
      {"VST3 parts in a VST2", false, {"VST3_COMPONENT bytes=0", "VST3_CONTROLLER bytes=0"},
       "a VST3_COMPONENT line in a plug-in that is not a VST3"},
      {"no controller", true, {"VST3_COMPONENT bytes=0"},
       "a plug-in's state in the model's form without its VST3_CONTROLLER line where one "
       "belongs"},
      {"a line after", false,
       {"VST_STATE bytes=0", "NEXT 0123456789012345678901234567890123456789 tail"},
       "a line after a plug-in's state in the model's form (NEXT 01234567890123456789012345678901"
       "234)"},
      {"a second header after", true,
       {"VST3_COMPONENT bytes=0", "VST3_CONTROLLER bytes=0", "VST_STATE bytes=0"},
       "a line after a plug-in's state in the model's form (VST_STATE bytes=0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string state;
    std::string error;
    EXPECT_FALSE(mmtext::read_state_lines(c.vst3, c.lines, state, error));
    EXPECT_EQ(error, c.error);
  }
  // One part read on its own leaves the index past it.
  const Lines lines = {"VST3_COMPONENT bytes=2", "YWI=", "VST3_CONTROLLER bytes=0"};
  std::size_t index = 0;
  std::string bytes;
  std::string error;
  ASSERT_TRUE(mmtext::read_state_block(lines, index, "VST3_COMPONENT", bytes, error)) << error;
  EXPECT_EQ(bytes, "ab");
  // The header and its one data line are used up, so the index stands on the VST3_CONTROLLER line.
  EXPECT_EQ(index, 2u);
}

// The states of the real projects' plug-ins (the body lines of each <VST block between
// REAPER's header line and its program line, joined and decoded, as REAPER cuts one state
// into lines) are written in the model's form and read back identical, the largest holding
// megabytes.
TEST(mmtext_states, real_states_read_back) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::size_t states = 0;
  std::size_t vst3 = 0;
  std::size_t largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixtures_dir() / "rpp")) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Lines lines;
    split_lines(testing::read_file(entry.path()), lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (mmtext::first_word(lines[i]) != "<VST") continue;
      // Position 1 skips the quote that opens the plug-in's name.
      const bool is_vst3 = mmtext::nth_word(lines[i], 1).substr(1, 4) == "VST3";
      std::size_t k = i + 1;
      while (k < lines.size() && mmtext::first_word(lines[k]) != ">") ++k;
      if (k < i + 3) continue;  // no state between the header and the program
      std::string text;
      for (std::size_t m = i + 2; m + 1 < k; ++m) text += mmtext::first_word(lines[m]);
      const std::string state = compat::base64_decode(text);
      Lines model;
      mmtext::write_state_lines(is_vst3, state, model);
      // Header lines hold a space and data lines do not. A data line followed by another must be
      // full; only the last of its part may be shorter.
      for (std::size_t m = 0; m + 1 < model.size(); ++m) {
        if (model[m].find(' ') == std::string::npos && model[m + 1].find(' ') == std::string::npos) {
          ASSERT_EQ(model[m].size(), 128u);
        }
      }
      std::string back;
      std::string error;
      ASSERT_TRUE(mmtext::read_state_lines(is_vst3, model, back, error)) << error;
      ASSERT_TRUE(back == state) << "state at line " << i + 1;
      ++states;
      // Counts the states that were really split, not the VST3 ones written whole.
      vst3 += model[0].rfind("VST3_COMPONENT ", 0) == 0 ? 1 : 0;
      largest = std::max(largest, state.size());
      i = k;
    }
  }
  // These floors keep the test from passing on fixtures that hold few states, no split one or only
  // small ones; the last is 1,048,576 bytes.
  EXPECT_GE(states, 50u);
  EXPECT_GE(vst3, 1u);
  EXPECT_GE(largest, std::size_t{1} << 20);
}

}  // namespace
}  // namespace korrin
