// FX entry texts: the VST state header's fields (ids, magic, pin masks, length, flag and last
// word), the VST, CLAP and JS entry layouts, base64 lines of at most 128 characters, and the
// stock ReaEQ, ReaGate and ReaComp entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "revfx_capture.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_entry.h"

namespace korrin {
namespace {

using testing::lines_of;
using testing::RevfxScope;

// Reads each group of four bytes as a little-endian word by shifting in byte 3 first and byte 0
// last, so 01 00 00 80 gives 0x80000001. The cast to unsigned char keeps bytes from 0x80 up from
// sign-extending over the higher bits. One to three bytes left at the end are dropped, so tests
// that care about the exact length check it separately.
std::vector<std::uint32_t> words(const std::string& bytes) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    out.push_back(v);
  }
  return out;
}

// The header words of an entry's first base64 line (after the indent and two blanks).
std::vector<std::uint32_t> header_words(const std::string& line, std::size_t indent) {
  // substr throws when the line is shorter than indent + 2, so the indent passed must match the
  // entry's: 8 for the stock entries, 6 for the block texts.
  return words(compat::base64_decode(line.substr(indent + 2)));
}

TEST(RevfxEntry, PinMasksAndLines) {
  std::string b;
  revfx::append_pin_mask(b, 31);
  revfx::append_pin_mask(b, 32);
  revfx::append_pin_mask(b, 64);
  revfx::append_pin_mask(b, 0);
  // Each mask is 64 bits, low word first: channel 31 is the top bit of the low word and channel 32
  // the lowest bit of the high word. Channel 64 gives the same mask as channel 0.
  EXPECT_EQ(words(b), (std::vector<std::uint32_t>{0x80000000u, 0, 0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(revfx::cut_lines(std::string(128, 'A')).size(), 1u);
  const auto two = revfx::cut_lines(std::string(129, 'A'));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], "A");
  EXPECT_TRUE(revfx::cut_lines("").empty());
  // Base64 turns 3 bytes into 4 characters: 96 bytes make exactly 128, while 97 need a 33rd group,
  // 132 characters, and so a second line.
  EXPECT_EQ(revfx::base64_lines(std::string(96, 'x')).size(), 1u);  // 128 characters
  EXPECT_EQ(revfx::base64_lines(std::string(97, 'x')).size(), 2u);
}

TEST(RevfxEntry, StockEqEntry) {
  RevfxScope scope;
  const std::vector<revfx::ReaEqBand> bands = {{8, 1, 1000.0, 6.0, 1.0}, {0, 0, 100.0, -3.0, 0.7}};
  const std::string text =
      revfx::reaeq_entry(bands, false, 5, "EQ3 1-Band (ReaEQ)", "EQ3 1-Band", 0.0);
  const std::vector<std::string> l = lines_of(text);
  const std::string I = "        ";
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[0], I + "BYPASS 0 0 0");
  EXPECT_EQ(l[1], I + "<VST \"VST: ReaEQ (Cockos)\" reaeq.dll 0 \"EQ3 1-Band (ReaEQ)\" "
                      "1919247729<56535472656571726561657100000000> \"\"");
  // Two bands of 33 bytes and 40 bytes around them make 106, which the header must repeat as its
  // thirteenth word.
  const std::size_t state_size = 8 + 2 * (4 + 4 + 24 + 1) + 8 + 8 + 12 + 4;
  EXPECT_EQ(header_words(l[2], 8),
            (std::vector<std::uint32_t>{1919247729u, 0xFEED5EEEu, 2, 1, 0, 2, 0, 2, 1, 0, 2, 0,
                                        static_cast<std::uint32_t>(state_size), 1, 0x100000}));
  // 106 bytes encode to 144 characters, cut into 128 and 16. The two pieces are joined before
  // decoding, each without its 8-blank indent and two further blanks.
  const std::string state = compat::base64_decode(l[3].substr(10) + l[4].substr(10));
  ASSERT_EQ(state.size(), state_size);
  EXPECT_EQ(words(state.substr(0, 16)), (std::vector<std::uint32_t>{33, 2, 8, 1}));
  // The explicit length is needed because the expected bytes contain zeros; without it the string
  // would end after the first byte.
  EXPECT_EQ(state.substr(state.size() - 4), std::string("\x02\x00\x01\x00", 4));
  EXPECT_EQ(l[5], I + "  AAAQAAAA");
  EXPECT_EQ(l[6], I + ">");
  EXPECT_EQ(l[7], I + "PRESETNAME \"EQ3 1-Band\"");
  EXPECT_EQ(l[8], I + "FLOATPOS 0 0 0 0");
  EXPECT_EQ(l[9].substr(0, I.size() + 5), I + "FXID ");
  EXPECT_EQ(l[10], I + "WAK 0 0");
}

TEST(RevfxEntry, GateAndCompressorTakeTheKeyPair) {
  RevfxScope scope;
  std::array<float, 21> values{};
  values[0] = 1.0f;
  for (bool gate : {true, false}) {
    SCOPED_TRACE(gate);
    // Reset on every pass, because the end of the previous pass leaves the key pair at 1.
    revfx::entry_globals().key_pair = 0;
    std::vector<std::string> l = lines_of(revfx::reagate_reacomp_entry(gate, values, true, 1, "", ""));
    EXPECT_EQ(l[0], "        BYPASS 1 0 0");
    EXPECT_EQ(l[1], gate ? "        <VST \"VST: ReaGate (Cockos)\" reagate.dll 0 \"\" "
                           "1919248244<56535472656774726561676174650000> \"\""
                         : "        <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" "
                           "1919247213<5653547265636D726561636F6D700000> \"\"");
    // Four input pins put their masks in words 3 to 10, two words a pin, so the output count moves
    // to word 11 and the state length, 92, to word 16.
    EXPECT_EQ(header_words(l[2], 8),
              (std::vector<std::uint32_t>{gate ? 1919248244u : 1919247213u, 0xFEED5EEFu, 4, 1, 0,
                                          2, 0, 4, 0, 8, 0, 2, 1, 0, 2, 0, 92, 0, 0x100000}));
    EXPECT_EQ(words(compat::base64_decode(l[3].substr(10))).front(), 0xDEADBEEFu);
    revfx::entry_globals().key_pair = 1;  // side-chain pins on channels 4 and 5 (0-based)
    l = lines_of(revfx::reagate_reacomp_entry(gate, values, false, 1, "", ""));
    const auto w = header_words(l[2], 8);
    // Word 7 is the low half of input pin 2's mask (3 + 2 * 2) and word 9 that of pin 3; with key
    // pair 0 they held 4 and 8, channels 2 and 3.
    EXPECT_EQ(w[7], 1u << 4);
    EXPECT_EQ(w[9], 1u << 5);
  }
}

TEST(RevfxEntry, BlockTextsOfTableRows) {
  RevfxScope scope;
  revfx::PluginRow row;
  row.signature = "AcmePlug";
  row.display = "VST3: Plug \"A\" (Acme)";
  row.file = "Plug.vst3";
  row.ident = "123{ABCD}";
  row.pins_in = 2;
  row.pins_out = 2;
  row.tail_word = 0xFFFF;
  // An empty state: the header line and the program line only.
  std::vector<std::string> l = lines_of(revfx::fx_block_text(row, "", "", 2));
  ASSERT_EQ(l.size(), 4u);
  // The display holds double quotes, so the name is wrapped in single quotes. The number before
  // the brace of the ident, 123, is also the first header word.
  EXPECT_EQ(l[0], "      <VST 'VST3: Plug \"A\" (Acme)' \"Plug.vst3\" 0 \"\" 123{ABCD} \"\"");
  EXPECT_EQ(header_words(l[1], 6),
            (std::vector<std::uint32_t>{123, 0xFEED5EEEu, 2, 1, 0, 2, 0, 2, 1, 0, 2, 0, 0, 1, 0xFFFF}));
  EXPECT_EQ(l[2], "        AAAAAAAA");
  EXPECT_EQ(l[3], "      >");
  // A mono track with a Line 6 Helix: input pin 1 is not connected.
  row.signature = "Lin6Helx";
  l = lines_of(revfx::fx_block_text(row, "abc", "Prog", 1));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(header_words(l[1], 6)[5], 0u);
  // The program name sits after the first of six zero bytes; with no name those six bytes alone
  // encode to AAAAAAAA.
  EXPECT_EQ(compat::base64_decode(l[3].substr(8)), std::string("\0Prog\0\0\0\0\0", 10));
  l = lines_of(revfx::fx_block_text(row, "abc", "", 2));
  // With two channels the same signature keeps pin 1 on channel 1, so the signature alone does not
  // disconnect it.
  EXPECT_EQ(header_words(l[1], 6)[5], 2u);
  // The key pair moves pins 2 and 3 of a 4-input row.
  row.pins_in = 4;
  revfx::entry_globals().key_pair = 1;
  const auto w = header_words(lines_of(revfx::fx_block_text(row, "", "", 2))[1], 6);
  EXPECT_EQ(w[7], 1u << 4);
  EXPECT_EQ(w[9], 1u << 5);
  // CLAP: the display unchanged, no header or program line; a state in a <STATE block.
  row.display = "CLAP: Surge \"XT\"";
  row.ident = "org.surge.xt";
  EXPECT_EQ(revfx::fx_block_text(row, "", "", 2),
            "      <CLAP \"CLAP: Surge \"XT\"\" org.surge.xt \"\"\n        CFG 4 0 0 \"\"\n      >\n");
  EXPECT_EQ(revfx::fx_block_text(row, "abc", "", 2),
            "      <CLAP \"CLAP: Surge \"XT\"\" org.surge.xt \"\"\n        CFG 4 0 0 \"\"\n"
            "        <STATE\n          YWJj\n        >\n      >\n");
}

TEST(RevfxEntry, JsEntries) {
  RevfxScope scope;
  std::string params;
  for (int i = 0; i < 63; ++i) params += (i ? " 0" : "0");
  std::vector<std::string> l = lines_of(revfx::js_entry_text("tbrandvik/expander", params, 63, false, 3, "Exp", ""));
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[1], "        <JS tbrandvik/expander \"Exp\"");
  // 63 values and one dash fill 64 places, as do the volume entry's two values and 62 dashes
  // below.
  EXPECT_EQ(l[2], "          " + params + " -");
  EXPECT_EQ(l[3], "        >");
  EXPECT_EQ(l[4], "        FLOATPOS 0 0 0 0");
  l = lines_of(revfx::volume_js_entry(-6.020599913279624, true, 3, "Trim", "Trim preset"));
  EXPECT_EQ(l[0], "        BYPASS 1 0 0");
  std::string dashes;
  for (int i = 0; i < 62; ++i) dashes += " -";
  // A gain of -6.0206 dB, half the amplitude, is written as -6 on the slider: its scale counts 6
  // for each factor of two, and kVolumeSliderDb is 20 * log10(2).
  EXPECT_EQ(l[2], "          -6.000000 150" + dashes);
  EXPECT_EQ(l[4], "        PRESETNAME \"Trim preset\"");
  EXPECT_EQ(revfx::kVolumeSliderDb, 6.020599913279624);
  // The indent follows the stock conversions' setting.
  revfx::entry_globals().entry_indent = "      ";
  EXPECT_EQ(lines_of(revfx::volume_js_entry(0, false, 3, "", ""))[1], "      <JS utility/volume \"\"");
  EXPECT_EQ(revfx::append_paren("EQ3 1-Band", "ReaEQ"), "EQ3 1-Band (ReaEQ)");
  // A Q of the square root of 2 corresponds to a bandwidth of one octave; the tolerance leaves
  // room for a small frequency-dependent deviation at 1000 Hz and a 48000 Hz rate.
  EXPECT_NEAR(revfx::q_to_bandwidth(1000, 1.41421356, 48000), 1.0, 0.01);
}

}  // namespace
}  // namespace korrin
