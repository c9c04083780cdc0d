// Plug-in states built from a Pro Tools insert's settings: JUCE's VST3 state and the VST2 bank
// inside a VST3 state, FabFilter's preset layouts (with the MIDI trigger switched off on MIDI
// tracks), control lists, AAX record lists and FabFilter chunks; JUCE XML blocks with Antares'
// parameter lists; every such state read back by faltrix's chunk reader; and FoolMe's record list.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_sessionsource.h"
#include "plugins/ptx_mm2plugs_xml.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_states.h"
#include "revfx_bytes.h"
#include "support/support.h"

namespace korrin {
namespace {

using revfxtest::le;
using revfxtest::be;
using revfxtest::f32;
using revfxtest::word_at;
using revfxtest::float_at;
using revfxtest::body;
using revfxtest::clap_row;
using revfxtest::vst2_row;
using revfxtest::vst3_row;
using revfx::PluginRow;
using revfx::StateFlags;
using revfx::StateInsert;

// Fifty-two bytes: the 30 spelled out here, seven zero bytes and the closing name of 15. The
// explicit length 30 keeps the embedded zero bytes, which would otherwise end the string. The
// literal is split before "Bypass" because B is a hex digit and would be read as part of the
// escape \x01.
const std::string kPrivate = std::string("JUCEPrivateData\0\x01\x01" "Bypass\0\x01\x01\x03\0\x1D", 30) +
                             std::string(7, '\0') + "JUCEPrivateData";


// Checks the two JUCE wrappers byte by byte. With no plug-in data the header is 8 bytes of length
// and count, the 52 private bytes and 8 zero bytes, so 68 in total, and its first word 0x34 is the
// 52 bytes between them.
TEST(RevfxStatesJuce, WrappersHaveTheirFixedLayouts) {
  const std::string empty = revfx::juce_state_header("");
  ASSERT_EQ(empty.size(), 68u);
  EXPECT_EQ(empty.substr(0, 8), std::string("\x34\0\0\0\x01\0\0\0", 8));
  EXPECT_EQ(empty.substr(8, 52), kPrivate);
  EXPECT_EQ(empty.substr(60), std::string(8, '\0'));
  EXPECT_EQ(revfx::juce_state_header("abc"), body("abc" + kPrivate, ""));

  // The byte-order helper is checked first, because the bank checks below build their expected
  // big-endian words with it.
  EXPECT_EQ(be(1), std::string("\0\0\0\x01", 4));
  EXPECT_EQ(be(256), std::string("\0\0\x01\0", 4));

  struct Case {
    std::string text;
  };
  // The texts carry their own final zero byte, so n is 1 for the shortest text that gives a bank
  // and 5 for the small XML.
  for (const Case& c : {Case{std::string(1, '\0')}, Case{std::string("<x/>\0", 5)}}) {
    const std::uint32_t n = static_cast<std::uint32_t>(c.text.size());
    const std::string bank = revfx::juce_vst2_bank("ABCD", 0x00020100, "VC2!", c.text);
    SCOPED_TRACE(n);
    ASSERT_EQ(bank.size(), n + 231u);
    // The three length words end at the same place, offset n + 223, just before the last 8 zero
    // bytes. This one counts from offset 8, so it is n + 215; the one at 28 counts from 32 and is
    // n + 191; the one at 180 counts from 184 and is n + 39.
    EXPECT_EQ(word_at(bank, 0), n + 215);
    EXPECT_EQ(word_at(bank, 4), 1u);
    EXPECT_EQ(bank.substr(8, 20), "VstW" + be(8) + be(1) + be(0) + "CcnK");
    EXPECT_EQ(bank.substr(28, 4), be(n + 191));
    EXPECT_EQ(bank.substr(32, 20), "FBCh" + be(2) + "ABCD" + be(0x00020100) + be(0));
    EXPECT_EQ(bank.substr(52, 128), std::string(128, '\0'));
    EXPECT_EQ(bank.substr(180, 4), be(n + 39));
    // This length leaves out the text's final zero byte, although the byte itself is written: the
    // five bytes of "<x/>" with its zero are stored as length 4.
    EXPECT_EQ(bank.substr(184, 8), "VC2!" + le(n - 1));
    EXPECT_EQ(bank.substr(192, n), c.text);
    EXPECT_EQ(bank.substr(192 + n), std::string(16, '\0') + "JUCEPrivateData" + std::string(8, '\0'));
  }
  // The same sums in plain numbers for n = 1: 1 + 215 = 216, 1 + 191 = 192, 1 + 39 = 40, and a
  // text length of 0.
  const std::string one = revfx::juce_vst2_bank("ABCD", 0, "VC2!", std::string(1, '\0'));
  EXPECT_EQ(word_at(one, 0), 216u);
  EXPECT_EQ(one.substr(28, 4), be(192));
  EXPECT_EQ(one.substr(180, 4), be(40));
  EXPECT_EQ(word_at(one, 188), 0u);
  // No text at all has no zero byte to count: no bank rather than a length of 2^32 - 1.
  EXPECT_EQ(revfx::juce_vst2_bank("ABCD", 0, "VC2!", ""), "");
}

// --- FabFilter presets from control values ------------------------------------------------

StateInsert fab_insert(std::string signature, std::size_t count) {
  // Builds a control-value insert whose values repeat 0, 0.25, 0.5, 0.75. Neighbouring values
  // differ, so a list written one place off shows up in a byte comparison.
  StateInsert ins;
  ins.signature = std::move(signature);
  ins.chunk_form = 5;
  for (std::size_t i = 0; i < count; ++i) ins.values.push_back(0.25f * static_cast<float>(i % 4));
  return ins;
}

// The trigger value is raised to 1 only when the track has MIDI, the keep flag is off, the
// signature has a known trigger index and the value is still 0. The counter follows the change,
// except when the count flag is off.
TEST(RevfxStatesFab, MidiTriggerIsSwitchedOffOnMidiTracksOnly) {
  struct Case {
    const char* what;
    const char* signature;
    std::size_t index;
    float value;
    bool midi, keep, count;
    float written;
    int counted;
  };
  // The 0.5 case shows that a trigger which is not 0 stays as it is and is not rounded up to 1.
  // The case without counting still writes 1, so the state does not depend on whether the pass
  // counts.
  const Case cases[] = {
      {"Pro-C 2 on a MIDI track", "FabFFC2p", 42, 0.0f, true, false, true, 1.0f, 1},
      {"classification pass does not count", "FabFFC2p", 42, 0.0f, true, false, false, 1.0f, 0},
      {"--keep-plugin-midi", "FabFFC2p", 42, 0.0f, true, true, true, 0.0f, 0},
      {"trigger already on", "FabFFC2p", 42, 0.5f, true, false, true, 0.5f, 0},
      {"track without MIDI", "FabFFC2p", 42, 0.0f, false, false, true, 0.0f, 0},
      {"Pro-DS index 699", "FabFFS2a", 699, 0.0f, true, false, true, 1.0f, 1},
      {"another FabFilter leaves 42 alone", "FabFFQ3p", 42, 0.0f, true, false, true, 0.0f, 0},
  };
  PluginRow row = vst2_row();
  row.default_preset = "Default Setting";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two values follow the trigger, so its index lies inside the list. The next line replaces the
    // repeating pattern's value there, which would be 0.5 at index 42 and 0.75 at index 699.
    StateInsert ins = fab_insert(c.signature, c.index + 3);
    ins.values[c.index] = c.value;
    std::int32_t counter = 0;
    // The flags take MIDI, count, keep in that order, while Case lists keep before count. Both are
    // plain bools, so a swap would compile without a word.
    const StateFlags flags{c.midi, c.count, c.keep, &counter};
    const std::string s = revfx::fabfilter_preset_state(ins, row, flags);
    // The values start at byte 35: "FabF", the word 2, the name's length, the 15 characters of
    // "Default Setting", a zero word and the value count. The size check is strict because a
    // trailer follows the last value.
    const std::size_t values_at = 4 + 4 + 4 + 15 + 4 + 4;
    ASSERT_GT(s.size(), values_at + 4 * ins.values.size());
    EXPECT_EQ(float_at(s, values_at + 4 * c.index), c.written);
    EXPECT_EQ(counter, c.counted);
  }
  // The trigger past the end of the values: nothing changes, nothing counted.
  std::int32_t counter = 0;
  // Forty-two values have indexes 0 to 41, so index 42 is the first one past the end and must be
  // neither read nor written.
  revfx::fabfilter_preset_state(fab_insert("FabFFC2p", 42), row, {true, true, false, &counter});
  EXPECT_EQ(counter, 0);
}

// One preset in three layouts. The VST2 form is the bare preset and its trailer, the VST3 form
// puts two words in front of the same bytes, and the CLAP form has another order, with the values
// ahead of the name.
TEST(RevfxStatesFab, PresetLayoutPerBuild) {
  StateInsert ins = fab_insert("FabFFC2p", 3);
  const std::string name = "Default Setting";
  std::string values;
  for (float v : ins.values) values += f32(v);
  // With three values this part is 47 bytes: 35 up to the first value, then 12 of floats.
  const std::string b = "FabF" + le(2) + le(15) + name + le(0) + le(3) + values;
  // The 12 counts the bytes from "FFed" to the end: the tag, a zero word and 1.0 as a
  // little-endian float.
  const std::string trailer = le(1) + le(1) + le(12) + le(0) + "FFed" + le(0) + std::string("\0\0\x80\x3f", 4);

  PluginRow vst2 = vst2_row(), vst3 = vst3_row(), clap = clap_row();
  vst2.default_preset = vst3.default_preset = clap.default_preset = name.c_str();
  EXPECT_EQ(revfx::fabfilter_preset_state(ins, vst2, {}), b + trailer);
  // The length word is 47 + 8 = 55, because the component takes in the first two words of the
  // trailer as well as the preset.
  EXPECT_EQ(revfx::fabfilter_preset_state(ins, vst3, {}), le(static_cast<std::uint32_t>(b.size() + 8)) + le(1) + b + trailer);
  // The "FC2p" after the values is the last four characters of the signature "FabFFC2p".
  EXPECT_EQ(revfx::fabfilter_preset_state(ins, clap, {}),
            "FFBS" + le(1) + le(3) + values + "FC2p" + le(3) + le(15) + name + le(0xFFFFFFFF) + le(1) + le(0) +
                le(0) + "CuSV" + le(1) + le(0));
  // A signature of seven characters gives no CLAP state at all, rather than one with a wrong
  // product tag.
  EXPECT_EQ(revfx::fabfilter_preset_state(fab_insert("FabFC2p", 3), clap, {}), "");
}

// --- Control lists and the control-value path ---------------------------------------------

TEST(RevfxStatesControls, ControlListPadsAndScalesSteppedControls) {
  // First a row without a parameter count, then one with a count, leading zero bytes and stepped
  // controls.
  StateInsert ins;
  ins.signature = "MakrProd";
  ins.values = {0.5f, 4.0f, 3.0f};
  PluginRow row = vst3_row();
  row.state_form = 1;
  // Without a count the list has 20 slots of four bytes between 8 bytes in front and 8 behind,
  // which makes 96. The three values fill the first slots and the other 17 are 0. With no stepped
  // controls given, 4.0 is written as it stands.
  const std::string twenty = revfx::control_list_state(ins, row, {});
  ASSERT_EQ(twenty.size(), 16u + 80u);
  EXPECT_EQ(float_at(twenty, 8), 0.5f);
  EXPECT_EQ(float_at(twenty, 12), 4.0f);
  for (std::size_t i = 3; i < 20; ++i) EXPECT_EQ(float_at(twenty, 8 + 4 * i), 0.0f);

  // Three parameters give exactly three floats with no padding after them, and the five zero bytes
  // come before the first float.
  row.param_count = 3;
  row.zero_count = 5;
  // A stepped value is divided by its step count less one: 4.0 with 5 steps becomes 4 / 4 = 1.0,
  // and 3.0 with 2 steps stays 3 / 1 = 3.0. The second entry for index 1 must not apply, as it
  // would give 2.0 or 0.5, and the entry for "Othr" must leave index 0 alone.
  const std::vector<revfx::SteppedControl> stepped = {
      {"MakrProd", 1, 5}, {"MakrProd", 1, 3}, {"MakrProd", 2, 2}, {"Othr", 0, 9}};
  const std::string s = revfx::control_list_state(ins, row, stepped);
  EXPECT_EQ(s, body(std::string(5, '\0') + f32(0.5f) + f32(1.0f) + f32(3.0f), ""));
}

// An insert block of AAX chunk records: 17 bytes, then records of a 56-byte header (u32 BE
// length, 4 bytes, the 8 identity bytes, 4 bytes, the 4-character name, 32 bytes) and payload.
struct Block {
  std::string bytes = std::string(17, 'h');
  void add(const std::string& name, const std::string& payload) {
    // The length word counts the header as well as the payload, so a payload of 16 bytes gives 72.
    // A reader steps from one record to the next by this word.
    std::string r = be(static_cast<std::uint32_t>(56 + payload.size())) + "flgs" + "IDENTITY" + "fmt " + name +
                    std::string(32, '\0') + payload;
    bytes += r;
  }
};

// One word, then 12 bytes for each value: the tag "d_a" with its zero byte and the double in
// big-endian order, high half first. One value therefore makes 16 bytes, and a valid payload is 4
// plus a multiple of 12.
std::string elck_payload(const std::vector<double>& values) {
  std::string p = be(7);
  for (double v : values) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    p += std::string("d_a\0", 4) + be(static_cast<std::uint32_t>(bits >> 32)) + be(static_cast<std::uint32_t>(bits));
  }
  return p;
}

// A first word, the name's length in bytes, and the name as big-endian UTF-16. "Init" has length 8
// and fills 16 bytes exactly. The tail goes in before the padding, so "Init" with "more" is 20
// bytes, while the shorter "A" is padded from 10 to 16.
std::string name_payload(const std::string& name, std::string tail = "") {
  std::string p = le(0x11223344) + be(static_cast<std::uint32_t>(2 * name.size()));
  for (char c : name) p += std::string(1, '\0') + c;
  p += tail;
  while (p.size() < 16) p += '\0';
  return p;
}

// Sets only the signature and the block's bounds. The bytes are handed to the state functions
// separately, so a test can give an end that does not match its session.
StateInsert block_insert(const std::string&, std::uint64_t end) {
  StateInsert ins;
  ins.signature = "MakrProd";
  ins.block_offset = 0;
  ins.data_end = end;
  return ins;
}

// A good block must come out as a packed list of floats and two name payloads, and each bad block
// differs from a good one in one respect and must give an empty state.
TEST(RevfxStatesControls, RecordListRepacksTheAaxRecords) {
  // The fourth record, "mdfy", is valid but does not appear in the expected state, so records
  // after the third are passed over. The extra bytes test how much may be left behind the last
  // record: 8 are accepted here and 9 are refused below.
  const auto standard = [](std::string first, std::string second, std::string third, int extra) {
    Block b;
    b.add("elck", first);
    b.add("prst", second);
    b.add("data", third);
    b.add("mdfy", "ignored");
    b.bytes += std::string(static_cast<std::size_t>(extra), 'x');
    return b.bytes;
  };
  const std::string one = elck_payload({0.75});
  const std::string good = standard(one, name_payload("Init"), name_payload("Init", "more"), 8);
  PluginRow vst3 = vst3_row();
  // The expected entry: a length, 12 zero bytes, the value count, the value narrowed from double
  // to float, then each name payload behind its own length. That is 16 + 4 + 4 + 20 + 24 = 68
  // bytes.
  const std::string e = le(0) + std::string(12, '\0') + le(1) + f32(0.75f) + le(16) +
                        name_payload("Init") + le(20) + name_payload("Init", "more");
  std::string expected = e;
  // The length leaves out the first 16 bytes, so 68 is stored as 52. It is filled in afterwards
  // because the size is known only once the entry is complete.
  expected.replace(0, 4, le(static_cast<std::uint32_t>(e.size() - 16)));
  // The VST3 row gets the entry as a component with its framing, the VST2 row below the bare
  // entry.
  EXPECT_EQ(revfx::record_list_state(block_insert(good, good.size()), vst3, good), body(expected, ""));
  EXPECT_EQ(revfx::record_list_state(block_insert(good, good.size()), vst2_row(), good), expected);

  struct Bad {
    const char* what;
    std::string session;
  };
  Block two;
  two.add("elck", one);
  two.add("prst", name_payload("Init"));
  Block wrong_id = two;
  wrong_id.add("data", name_payload("Init"));
  // The last record is 56 + 16 = 72 bytes long, and its identity bytes start 8 bytes in, after the
  // length word and the next four bytes.
  wrong_id.bytes.replace(wrong_id.bytes.size() - 72 + 8, 8, "OTHER ID");
  std::string not_d = standard(one, name_payload("Init"), name_payload("Init"), 0);
  // Skips the block's 17 bytes, the first record's 56-byte header and the payload's leading word,
  // and so lands on the "d" of the first value's tag.
  not_d[17 + 56 + 4] = 'l';
  // Some cases sit just past a limit. One byte more makes the value payload 17, and 17 less 4 is
  // not a multiple of 12. A block of 72 bytes is one short of the 17 + 56 = 73 that a first record
  // header needs.
  const Bad bad[] = {
      {"elck of 10 bytes", standard(std::string(10, '\0'), name_payload("Init"), name_payload("Init"), 0)},
      {"elck not a multiple of 12 after its word", standard(one + "x", name_payload("Init"), name_payload("Init"), 0)},
      {"only two records", two.bytes},
      {"9 bytes after the last record", standard(one, name_payload("Init"), name_payload("Init"), 9)},
      {"names differ", standard(one, name_payload("Init"), name_payload("Init2"), 0)},
      {"first words differ", standard(one, name_payload("Init"), "x" + name_payload("Init").substr(1), 0)},
      {"name not printable", standard(one, name_payload("In\x01t"), name_payload("In\x01t"), 0)},
      {"identity bytes differ", wrong_id.bytes},
      {"value record not d_", not_d},
      {"block of 72 bytes", std::string(72, '\0')},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(revfx::record_list_state(block_insert(c.session, c.session.size()), vst3, c.session), "");
  }
  // A record that claims more than the block: empty, and nothing read past the block.
  std::string cut = good.substr(0, good.size() - 10);
  // The cut removes the 8 loose bytes and the last 2 bytes of the "mdfy" payload. A truncated
  // record empties the state even though "mdfy" itself is not written.
  EXPECT_EQ(revfx::record_list_state(block_insert(cut, cut.size()), vst3, cut), "");
  // A block end 1000 bytes past the session is held to the session's size, so the result is the
  // same as with the true end.
  EXPECT_EQ(revfx::record_list_state(block_insert(good, good.size() + 1000), vst3, good), body(expected, ""));
}

// The length is in bytes and must be even, above 0, at most 128 and covered by the bytes present,
// and each character must be printable ASCII with a zero high byte.
TEST(RevfxStatesControls, BeNameNeedsPrintableUtf16) {
  EXPECT_TRUE(revfx::be_name_ok(name_payload("A")));
  EXPECT_TRUE(revfx::be_name_ok(name_payload(std::string(64, 'z'))));
  // 64 characters are 128 bytes and pass, while 65 are 130 and fail.
  EXPECT_FALSE(revfx::be_name_ok(name_payload(std::string(65, 'z'))));
  // Length 0 fails although 16 bytes are present, so the padding is not mistaken for a name.
  EXPECT_FALSE(revfx::be_name_ok(le(0) + be(0) + std::string(8, '\0')));
  EXPECT_FALSE(revfx::be_name_ok(le(0) + be(3) + std::string("\0a\0", 3)));
  // The length says 4 bytes but two follow.
  EXPECT_FALSE(revfx::be_name_ok(le(0) + be(4) + std::string("\0a", 2)));
  // The high byte is 1, which puts the character outside ASCII. The literal is split because "a"
  // would otherwise join the hex escape.
  EXPECT_FALSE(revfx::be_name_ok(le(0) + be(2) + std::string("\x01" "a", 2)));
  EXPECT_FALSE(revfx::be_name_ok(le(0) + be(2) + std::string("\0\x7f", 2)));
}

// Checks which builder is chosen, not the bytes it makes: the expected state comes from calling
// that builder directly.
TEST(RevfxStatesControls, ControlValuePathChoosesItsState) {
  // The session holds one good record list; the second chunk is its "data" record's payload.
  Block b;
  b.add("elck", elck_payload({0.5}));
  b.add("prst", name_payload("Init"));
  b.add("data", name_payload("Init"));
  const std::string session = b.bytes;
  // The "data" payload is exactly 16 bytes and ends the session, so its start is found from the
  // end.
  const std::uint64_t data_at = session.size() - 16;

  struct Case {
    const char* what;
    const char* signature;
    bool values;
    std::uint32_t chunk_length;
    std::int32_t count;
    std::int32_t state_form;
    const char* preset;
    bool clap;
    std::string expect;  // "second", "records", "list", "fab", "juce", "" (empty)
  };
  // For VST3 rows a control list wins once there are values, except that xlnAxaAK with a single
  // record takes JUCE's header first. Otherwise values with a preset give the preset, several
  // records give the record list, and one or none sends the chunk to the callback. No chunk and
  // nothing else to use gives an empty state. CLAP rows take a FabFilter preset or a single
  // record, but neither a control list nor several records.
  const Case cases[] = {
      {"no values, no chunk", "MakrProd", false, 0, 1, 0, nullptr, false, ""},
      {"no values, one record", "MakrProd", false, 16, 1, 0, nullptr, false, "second"},
      {"no values, no record", "MakrProd", false, 16, 0, 0, nullptr, false, "second"},
      {"no values, records", "MakrProd", false, 16, 2, 0, nullptr, false, "records"},
      {"control list row", "MakrProd", true, 16, 2, 1, nullptr, false, "list"},
      {"values, no preset, no chunk", "MakrProd", true, 0, 2, 0, nullptr, false, ""},
      {"values, no preset, records", "MakrProd", true, 16, 2, 0, nullptr, false, "records"},
      {"values, no preset, one record", "MakrProd", true, 16, 1, 0, nullptr, false, "second"},
      {"values and a preset", "FabFFC2p", true, 0, 0, 0, "Default Setting", false, "fab"},
      {"xlnAxaAK one record", "xlnAxaAK", false, 16, 1, 0, nullptr, false, "juce"},
      {"xlnAxaAK one record with values", "xlnAxaAK", true, 16, 1, 1, nullptr, false, "juce"},
      {"xlnAxaAK no chunk with values", "xlnAxaAK", true, 0, 1, 1, nullptr, false, "list"},
      {"xlnAxaAK no chunk", "xlnAxaAK", false, 0, 1, 1, nullptr, false, ""},
      {"xlnAxaAK records", "xlnAxaAK", false, 16, 3, 0, nullptr, false, "records"},
      {"xlnAxaAK no record", "xlnAxaAK", false, 16, 0, 0, nullptr, false, "second"},
      {"xlnAxaAK records with values", "xlnAxaAK", true, 16, 3, 1, nullptr, false, "list"},
      {"CLAP FabFilter preset", "FabFFC2p", true, 0, 0, 0, "Default Setting", true, "fab"},
      {"CLAP preset of another maker", "MakrProd", true, 0, 0, 0, "Default Setting", true, ""},
      {"CLAP one record", "MakrProd", false, 16, 1, 0, nullptr, true, "second"},
      {"CLAP one record, values, no preset", "MakrProd", true, 16, 1, 0, nullptr, true, "second"},
      {"CLAP one record, values, control list", "MakrProd", true, 16, 1, 1, nullptr, true, ""},
      {"CLAP records", "MakrProd", false, 16, 2, 0, nullptr, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StateInsert ins = block_insert(session, session.size());
    ins.signature = c.signature;
    ins.chunk_form = 5;
    if (c.values) ins.values = {0.5f, 0.25f};
    // The chunk is described in its own fields, apart from the payload fields, which stay unset
    // here. The copy given to the callback must have them moved over.
    ins.aax_chunk_offset = data_at;
    ins.aax_chunk_length = c.chunk_length;
    ins.aax_chunk_method = "AAX chunk after elck";
    ins.aax_chunk_mark = 1;
    ins.aax_chunk_count = c.count;
    PluginRow row = c.clap ? clap_row() : vst3_row();
    row.state_form = c.state_form;
    row.default_preset = c.preset;
    // Keeps a copy of each insert the callback receives, so the loop can check both that it was
    // called once and what it was given.
    std::vector<StateInsert> seen;
    const revfx::ChunkStateFn second = [&](const StateInsert& copy) {
      seen.push_back(copy);
      return std::string("second");
    };
    const std::string got = c.clap ? revfx::clap_control_state(ins, row, session, {}, second)
                                   : revfx::control_value_state(ins, row, session, {}, second);
    // The keyword is replaced by the state it names. The list case uses the program's own stepped
    // controls, as the tested call does.
    std::string expect = c.expect;
    if (expect == "records") expect = revfx::record_list_state(ins, row, session);
    if (expect == "list") expect = revfx::control_list_state(ins, row, revfx::stepped_controls());
    if (expect == "fab") expect = revfx::fabfilter_preset_state(ins, row, {});
    if (expect == "juce") expect = revfx::juce_state_header(session.substr(data_at, 16));
    // Guards the comparison below: if the builder named by the case itself returned nothing, an
    // empty result would pass without proving the choice.
    EXPECT_FALSE(expect.empty() && !c.expect.empty());
    EXPECT_EQ(got, expect);
    if (c.expect == "second") {
      ASSERT_EQ(seen.size(), 1u);
      // Form 13 marks the copy as an AAX chunk, and its payload offset, length, method and quality
      // are those of the chunk. The caller's insert had form 5.
      EXPECT_EQ(seen[0].chunk_form, 13);
      EXPECT_EQ(seen[0].payload_offset, data_at);
      EXPECT_EQ(seen[0].payload_length, c.chunk_length);
      EXPECT_EQ(seen[0].payload_method, "AAX chunk after elck");
      EXPECT_EQ(seen[0].payload_quality, 1);
    } else {
      // For the other choices the callback must not run at all, not merely have its result
      // ignored.
      EXPECT_TRUE(seen.empty());
    }
  }
  // A wrapped CLAP row gives nothing even when its case holds.
  StateInsert ins = fab_insert("FabFFC2p", 3);
  // The row has the preset and values that gave a FabFilter state in the table above, so the head
  // bytes and wrap flag are what empties it.
  PluginRow wrapped = clap_row();
  wrapped.default_preset = "Default Setting";
  static const unsigned char head[4] = {1, 2, 3, 4};
  wrapped.head_bytes = head;
  wrapped.head_length = 4;
  wrapped.wrap_flag = 1;
  EXPECT_EQ(revfx::clap_control_state(ins, wrapped, "", {}, {}), "");
  // xlnAxaAK's chunk outside the block is not taken for JUCE's header.
  StateInsert outside = block_insert(session, session.size());
  outside.signature = "xlnAxaAK";
  // Sixteen bytes from 8 before the end run 8 bytes past the block. The chunk then goes to the
  // callback like that of another signature.
  outside.aax_chunk_offset = session.size() - 8;
  outside.aax_chunk_length = 16;
  outside.aax_chunk_count = 1;
  int calls = 0;
  EXPECT_EQ(revfx::control_value_state(outside, vst3_row(), session, {},
                                       [&](const StateInsert&) { ++calls; return std::string(); }),
            "");
  // The callback returns an empty string, so the empty result alone would not tell this path from
  // a refusal; the call count does.
  EXPECT_EQ(calls, 1);
}

// --- FabFilter chunks -----------------------------------------------------------------------

TEST(RevfxStatesFab, FfbsChunkSplitsIntoComponentAndController) {
  // The values begin at byte 12, after the tag and two words, so the head ends at 12 + 4 * 2 = 20.
  const std::string head = "FFBS" + le(1) + le(2) + f32(0.5f) + f32(0.25f);  // k = 2: h = 20
  // Two "FFEx" marks are placed on purpose: the split must use the last one and keep the first as
  // ordinary data.
  const std::string chunk = head + "rest" + "FFEx" + "mid" + "FFEx" + le(1) + le(0);
  const std::string session = "pad." + chunk + "tail";
  StateInsert ins;
  ins.signature = "FabFFQ3p";
  ins.chunk_form = 1;
  ins.block_offset = 0;
  ins.data_end = session.size();
  // Skips the four bytes of "pad.", so a function that read from the start of the session instead
  // of the payload would fail.
  ins.payload_offset = 4;
  ins.payload_length = static_cast<std::uint32_t>(chunk.size());
  const std::string a = head + "FFpr" + le(1) + le(0);
  // The controller gets the bytes from the end of the head up to the last "FFEx", which is not
  // copied; "FFed" and two zero words close it instead.
  const std::string r = std::string("restFFExmid") + "FFed" + le(0) + le(0);
  EXPECT_EQ(revfx::fabfilter_chunk_state(ins, session), body(a, r));

  struct Bad {
    const char* what;
    std::uint32_t length;
    std::uint64_t end;
  };
  // Eleven bytes are one short of the tag and its two words, and 19 are one short of the head with
  // its two values. With the block ending at 20 only 16 bytes of the payload are left inside it.
  for (const Bad& b : {Bad{"11 bytes", 11, session.size()}, Bad{"past block end", ins.payload_length, 20},
                       Bad{"shorter than its value words", 19, session.size()}}) {
    SCOPED_TRACE(b.what);
    StateInsert bad = ins;
    bad.payload_length = b.length;
    bad.data_end = b.end;
    EXPECT_EQ(revfx::fabfilter_chunk_state(bad, session), "");
  }
  // A huge value count: h computed in 64 bits, empty bytes.
  std::string huge = session;
  // The count is the third word of the chunk, 8 bytes in after the 4 of padding. The head would be
  // 12 + 4 * 4294967295 = 17179869192 bytes; in 32 bits that wraps to 8, which would pass a check
  // against the chunk's length.
  huge.replace(4 + 8, 4, le(0xFFFFFFFF));
  EXPECT_EQ(revfx::fabfilter_chunk_state(ins, huge), "");
}

// --- JUCE XML and Antares -------------------------------------------------------------------

std::string vc2(const std::string& xml) {
  // The length counts the XML without the zero byte that follows it.
  return "VC2!" + le(static_cast<std::uint32_t>(xml.size())) + xml + std::string(1, '\0');
}

StateInsert xml_insert(const std::string& signature, const std::string& session, std::uint64_t at,
                       std::uint64_t end) {
  StateInsert ins;
  ins.signature = signature;
  ins.chunk_form = 2;
  ins.block_offset = 0;
  ins.data_end = end;
  ins.payload_offset = at;
  // The length runs to the end of the session, past the XML block, so the real size has to come
  // from the block's own length word and be checked against the block end.
  ins.payload_length = static_cast<std::uint32_t>(session.size() - at);
  return ins;
}

// Counts the rows of each product and takes one checksum over their text, so a changed id or
// default shows even when the counts still agree.
TEST(RevfxStatesXml, IdTableRowsAreCountedAndChecksummed) {
  std::map<std::string, int> per;
  std::uint32_t h = 2166136261u;
  std::vector<const mm2plugs::XmlIdRow*> rows;
  for (const auto& r : mm2plugs::xml_id_table()) rows.push_back(&r);
  // Sorting by key makes the checksum independent of the order of the products in the table. The
  // sort is stable, so the order of rows within a product still counts.
  std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->key < b->key; });
  for (const auto* r : rows) {
    ++per[std::string(r->key)];
    for (std::string_view f : {r->key, r->reaper_id, r->pro_tools_id, r->default_value}) {
      // An FNV-1a hash. The zero byte after each field keeps a character moved from one field to
      // the next from giving the same sum.
      for (char c : std::string(f) + '\0') h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
  }
  EXPECT_EQ(rows.size(), 207u);
  const std::map<std::string, int> expected = {{"AntrWarm", 6},  {"AntrVMax", 4},  {"AntrVChr", 6},
                                               {"AntrVDbl", 10}, {"AntrMutr", 13}, {"AntrVMrp", 25},
                                               {"AntrAspr", 9},  {"AntrArti", 19}, {"AntrMicX", 12},
                                               {"AntrHE41", 103}};
  EXPECT_EQ(per, expected);
  EXPECT_EQ(h, 3513702822u);
}

// The rewrite replaces the parameters inside the inner element by the product's own full list and
// leaves the text around them alone.
TEST(RevfxStatesXml, ParameterListRewrite) {
  const std::string head = "<?xml?><A><Parameters><Set x=\"1\">";
  const std::string xml =
      head + "<PARAM id=\"sld3\" value=\"55.5\"/><PARAM id=\"sld4bypa\" value=\"7\"/>"
             "<PARAM id=\"sld2\" value=\"1\"/><PARAM id=\"sld2\" value=\"2\"/></Set></Parameters><B/></A>";
  const std::string out = revfx::rewrite_param_list(xml, "AntrVChr");
  // DelV, PitV and Sprd take the values of sld3, sld2 and sld4bypa. Of the two sld2 entries the
  // later one wins, so PitV is 2. The "bypa" inside "sld4bypa" is not taken for the bypass, which
  // keeps its default 0.0 along with VibV and vcnt.
  EXPECT_EQ(out, "<?xml?><A><Parameters><Set x=\"1\"><PARAM id=\"DelV\" value=\"55.5\"/>"
                 "<PARAM id=\"PitV\" value=\"2\"/><PARAM id=\"Sprd\" value=\"7\"/>"
                 "<PARAM id=\"VibV\" value=\"30.0\"/><PARAM id=\"bypa\" value=\"0.0\"/>"
                 "<PARAM id=\"vcnt\" value=\"1.0\"/></Set></Parameters><B/></A>");
  // This product's bypass has a name with a blank in it. Its value is carried over, while "strc",
  // absent from the input, is added with its default text.
  const std::string dbl = revfx::rewrite_param_list(
      "<Parameters><P><PARAM id=\"Master Bypass\" value=\"1.0\"/></P></Parameters>", "AntrVDbl");
  EXPECT_NE(dbl.find("<PARAM id=\"bypa\" value=\"1.0\"/>"), std::string::npos);
  EXPECT_NE(dbl.find("<PARAM id=\"strc\" value=\"-2.980232238769531e-8\"/>"), std::string::npos);

  // Texts without a usable inner element come back as they were: none inside, no closing tag, a
  // closing tag only ahead of the opening one, and an inner tag whose first ">" belongs to
  // "</Parameters>".
  for (const std::string& unchanged :
       {std::string("<Parameters></Parameters>"), std::string("<Parameters><P"),
        std::string("</Parameters><Parameters><P>"), std::string("<Parameters><P</Parameters>>")}) {
    SCOPED_TRACE(unchanged);
    EXPECT_EQ(revfx::rewrite_param_list(unchanged, "AntrVChr"), unchanged);
  }
  // A signature without rows in the id table leaves the text alone.
  EXPECT_EQ(revfx::rewrite_param_list(xml, "MakrProd"), xml);
  // A value quote that closes past "</Parameters>" ends the collection: defaults from there on.
  const std::string open = "<Parameters><P><PARAM id=\"sld3\" value=\"9\"/><PARAM id=\"sld2\" value=\"</P></Parameters>\"";
  const std::string o = revfx::rewrite_param_list(open, "AntrVChr");
  // The parameter read before the broken one keeps its value 9; the broken one falls back to its
  // default 30.0.
  EXPECT_NE(o.find("id=\"DelV\" value=\"9\""), std::string::npos);
  EXPECT_NE(o.find("id=\"PitV\" value=\"30.0\""), std::string::npos);
}

TEST(RevfxStatesXml, RenamesVersionsAndProductCodes) {
  // The second "bypa" must stay: the rename changes the first match of an id and no later one. An
  // id without a new name passes through unchanged.
  const std::string in = "<PARAM id=\"bypa\" v/><PARAM id=\"bypa\" w/><PARAM id=\"HumK\"/><PARAM id=\"zzzz\"/>";
  EXPECT_EQ(revfx::rename_param_ids(in),
            "<PARAM id=\"MasterBypass\" v/><PARAM id=\"bypa\" w/><PARAM id=\"Humanize_ID\"/><PARAM id=\"zzzz\"/>");

  struct Version {
    std::string text;
    std::uint32_t version;
  };
  const std::string pad(20, ' ');
  // The parts fill one byte each from the third-highest down, and missing parts are 0, so "2.1"
  // gives 0x00020100. Each part keeps its low 8 bits: 300 becomes 44, or 0x2C, and 260 becomes 4.
  // A version that starts 600 characters in is not looked for and gives 0.
  for (const Version& v : {Version{"<a ChunkVersion=\"2.1\"" + pad, 0x00020100}, Version{"<a ChunkVersion=\"x\"" + pad, 0},
                           Version{"<a ChunkVersion=\"1.2.3\"" + pad, 0x00010203},
                           Version{"<a ChunkVersion=\"2.300.260\"" + pad, 0x00022C04},
                           Version{"ChunkVersion=\"3\"", 0x00030000}, Version{std::string(600, ' ') + "ChunkVersion=\"3\"" + pad, 0},
                           Version{"no version at all here", 0}}) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(revfx::chunk_version(v.text), v.version);
  }

  struct Code {
    const char* signature;
    const char* ident;
    const char* code;
  };
  for (const Code& c : {Code{"JptrATLv", "{ABCDEF019182FAEB4A70747241544C76}x", "ATxL"},
                        Code{"MakrProd", nullptr, "Prod"},
                        Code{"MakrProd", "{5653545341424344616D7065642E2E2E}", "ABCD"},
                        Code{"MakrProd", "{5653544142434G6D6179626520746865}", "Prod"},
                        Code{"MakrProd", "{565354414243446D61796265207468}", "Prod"},
                        Code{"Mak", "plug.dll", "????"}, Code{"Maker", nullptr, "????"}, Code{"MakerProd", nullptr, "Prod"}}) {
    SCOPED_TRACE(c.signature);
    StateInsert ins;
    ins.signature = c.signature;
    PluginRow row;
    row.ident = c.ident;
    EXPECT_EQ(revfx::product_code_of(ins, row), c.code);
  }
}

// The signature and the row's ident together choose between JUCE's header, a VST2 bank and the
// plain form.
TEST(RevfxStatesXml, JuceXmlStatePerSignatureAndIdent) {
  const std::string xml = "<S ChunkVersion=\"1.2.3\"><Parameters><P><PARAM id=\"bypa\" value=\"1\"/></P></Parameters></S>";
  const std::string block = vc2(xml);
  const std::string session = "padd" + block + "end.";
  const std::uint64_t end = session.size();
  // The bank takes the text with its final zero byte, whereas JUCE's header above takes the whole
  // block with tag and length.
  const std::string text = xml + std::string(1, '\0');

  PluginRow juce = vst3_row();
  juce.ident = "{abcdef019182faeb4d616b7250726f64}";
  PluginRow other = vst3_row();
  PluginRow listed = vst3_row();
  listed.ident = "{565354564d723241564f58205448524f}";

  const auto run = [&](const char* sig, const PluginRow& row) {
    return revfx::juce_xml_state(xml_insert(sig, session, 4, end), row, session);
  };
  // The JUCE flag (upper-cased comparison, the id list) gives JUCE's header of the block.
  EXPECT_EQ(run("MakrProd", juce), revfx::juce_state_header(block));
  EXPECT_EQ(run("MakrProd", listed), revfx::juce_state_header(block));
  // This signature has 8 zero bytes added after the block before it is wrapped.
  EXPECT_EQ(run("AntrSlce", juce), revfx::juce_state_header(block + std::string(8, '\0')));
  // Without it, or for Auto-Tune's signature, a VST2 bank.
  EXPECT_EQ(run("MakrProd", other), revfx::juce_vst2_bank("Prod", 0x00010203, "VC2!", text));
  EXPECT_EQ(run("JptrATLv", juce), revfx::juce_vst2_bank("ATxL", 0x00010203, "VC2!", text));
  // "AntrAPan" always a bank, its ids renamed.
  const std::string renamed = revfx::rename_param_ids(text);
  // Without a real rename the next check would pass even if the ids had been left alone.
  ASSERT_NE(renamed, text);
  EXPECT_EQ(run("AntrAPan", juce), revfx::juce_vst2_bank("APan", 0x00010203, "VC2!", renamed));
  // An Antares product: its parameter list rewritten, then the bank.
  const std::string warm = revfx::rewrite_param_list(text, "AntrWarm");
  EXPECT_NE(warm.find("<PARAM id=\"ingn\" value=\"1\"/>"), std::string::npos);
  // The version still comes from the XML's attribute, which the rewrite of the parameter list
  // leaves in place.
  EXPECT_EQ(run("AntrWarm", other), revfx::juce_vst2_bank("Warm", 0x00010203, "VC2!", warm));

  // The plain form is the caller's plain path, or nothing for a wrapped row.
  EXPECT_FALSE(run("MakrProd", vst2_row()).has_value());
  PluginRow wrapped = vst2_row();
  static const unsigned char head[4] = {1, 2, 3, 4};
  wrapped.head_bytes = head;
  wrapped.head_length = 4;
  wrapped.wrap_flag = 1;
  // An empty string is not the same as no value: no value sends the caller to its plain path,
  // while the empty string says that there is no state.
  EXPECT_EQ(run("MakrProd", wrapped), std::string());

  // Bounds: the header or the text past block end, a length word of 2^32 - 1.
  struct Bad {
    const char* what;
    std::string session;
    std::uint64_t end;
  };
  std::string all_ones = session;
  // The length word is at 8, after four bytes of padding and the tag. Adding one for the final
  // zero byte would turn it into 0 in 32 bits and slip past the bounds check.
  all_ones.replace(8, 4, le(0xFFFFFFFF));
  // The header needs the block to reach byte 12, and 11 is one short. The XML block ends 4 bytes
  // before the session does, so an end 5 bytes earlier cuts off just its final zero byte.
  for (const Bad& b : {Bad{"header past end", session, 11}, Bad{"text past end", session, end - 5},
                       Bad{"length word wraps", all_ones, end}}) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(revfx::juce_xml_state(xml_insert("MakrProd", b.session, 4, b.end), juce, b.session), std::string());
  }
}

TEST(RevfxStatesXml, AntaresPlainChunk) {
  const std::string xml = "<PARAM id=\"bypa\" value=\"1\"/>";
  const std::string chunk = vc2(xml) + "after";
  const std::string out = revfx::antares_plain_chunk(chunk);
  const std::string renamed = "<PARAM id=\"MasterBypass\" value=\"1\"/>";
  // The new id is 8 characters longer, so the length word must grow from 28 to 36; the bytes after
  // the block follow unchanged.
  EXPECT_EQ(out, "VC2!" + le(static_cast<std::uint32_t>(renamed.size())) + renamed + std::string(1, '\0') + "after");
  // Seven bytes are too few for tag and length, and lengths of 40 and 2^32 - 1 reach past the 28
  // characters that are there. Such chunks are returned as they came.
  for (const std::string& same : {std::string("VC2!abc"), "VC2!" + le(40) + xml, "VC2!" + le(0xFFFFFFFF) + xml}) {
    EXPECT_EQ(revfx::antares_plain_chunk(same), same);
  }
}

// --- Read back by faltrix's chunk reader ----------------------------------------------------

TEST(RevfxStatesShared, FaltrixChunkReaderFindsThePluginData) {
  // Each kind of state built above goes through the reader of the other direction, which must find
  // the plug-in's data again and name the form it recognised.
  const std::string xml = "<S/>";
  const std::string block = vc2(xml);
  // FFBS chunk with its FFEx trailer as FabFilter writes it.
  const std::string ffbs = "FFBS" + le(1) + le(1) + f32(0.5f) + "data" + "FFEx" + le(1) + le(0);
  const std::string session = ffbs;
  StateInsert fab;
  fab.chunk_form = 1;
  fab.data_end = session.size();
  fab.payload_length = static_cast<std::uint32_t>(ffbs.size());

  Block b;
  b.add("elck", elck_payload({0.5}));
  b.add("prst", name_payload("Init"));
  b.add("data", name_payload("Init"));
  StateInsert records = block_insert(b.bytes, b.bytes.size());
  const std::string records_state = revfx::record_list_state(records, vst3_row(), b.bytes);
  ASSERT_FALSE(records_state.empty());

  StateInsert controls;
  controls.values = {0.5f, 0.25f};
  PluginRow list_row = vst3_row();
  list_row.state_form = 1;
  list_row.param_count = 2;
  list_row.zero_count = 4;

  StateInsert preset = fab_insert("FabFFC2p", 2);
  PluginRow preset_row = vst3_row();
  preset_row.default_preset = "Default Setting";
  const std::string preset_state = revfx::fabfilter_preset_state(preset, preset_row, {});
  // The component's length word includes 8 bytes beyond the preset; taking them off gives the
  // preset's own size, 35 + 2 * 4 = 43 here.
  const std::size_t b_size = word_at(preset_state, 0) - 8;

  struct Case {
    const char* what;
    std::string state;
    bool vst3;
    std::string payload;
    std::string description;
  };
  // What comes back depends on the form. The JUCE header loses its private block and the 8 zero
  // bytes, the bank gives back the XML block it wraps, and the split FabFilter chunk is joined
  // into the original bytes. The control list keeps its leading zero bytes, because they are part
  // of the component.
  const Case cases[] = {
      {"JUCE header", revfx::juce_state_header("plug-in data"), true, "plug-in data",
       "VST3 component less JUCE's private block"},
      {"JUCE header of a VC2! block", revfx::juce_state_header(block + std::string(8, '\0')), true, block,
       "VST3 component less JUCE's private block"},
      {"VST2 bank", revfx::juce_vst2_bank("Prod", 1, "VC2!", xml + std::string(1, '\0')), true, block,
       "VST3 component wrapping an FXB"},
      {"FFBS chunk split", revfx::fabfilter_chunk_state(fab, session), true, ffbs,
       "VST3 component and controller of FabFilter's form"},
      {"record list", records_state, true, records_state.substr(8, word_at(records_state, 0)), "VST3 component"},
      {"control list", revfx::control_list_state(controls, list_row, {}), true,
       std::string(4, '\0') + f32(0.5f) + f32(0.25f), "VST3 component"},
      {"FabF preset, component", preset_state, true, preset_state.substr(8, b_size + 8), "VST3 component"},
      {"FFBS preset for CLAP", revfx::fabfilter_preset_state(preset, clap_row(), {}), false,
       revfx::fabfilter_preset_state(preset, clap_row(), {}), "VST2 chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const plugstate::ChunkPayload p = plugstate::chunk_payload(c.state, c.vst3);
    ASSERT_TRUE(p.ok) << p.description;
    EXPECT_EQ(p.payload, c.payload);
    EXPECT_EQ(p.description, c.description);
  }
}

// FoolMe's insert at 0x7091A keeps its settings as AAX chunk records after an "elck" entry of
// control values; its VST3 state is the record list re-packed.
TEST(RevfxStatesReal, FoolMeRecordListState) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  SessionSource source;
  ASSERT_EQ(source.load(testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx").string(), 48000), 0);
  const std::string session(source.bytes().begin(), source.bytes().end());
  const std::uint64_t p = 0x7091A;
  // Stops the test when the session does not have the block at this offset, since the size read
  // next would then be meaningless.
  ASSERT_EQ(static_cast<unsigned char>(session[p]), 0x5A);
  const std::uint64_t size = word_at(session, p + 3);
  StateInsert ins;
  ins.signature = "MakrProd";
  ins.block_offset = p;
  // The size word starts 3 bytes into the block and is 4 long, so the data it counts begins at 7.
  ins.data_end = p + 7 + size;
  const std::string state = revfx::record_list_state(ins, vst3_row(), session);
  // 425 is the 409 bytes of the entry with 8 bytes in front and 8 behind, and the entry's own
  // first word is 409 - 16 = 393.
  ASSERT_EQ(state.size(), 425u);
  EXPECT_EQ(word_at(state, 0), 409u);  // E
  EXPECT_EQ(word_at(state, 4), 1u);
  EXPECT_EQ(word_at(state, 8), 393u);  // E's first word: its length less 16
  EXPECT_EQ(state.substr(417), std::string(8, '\0'));
  const plugstate::ChunkPayload back = plugstate::chunk_payload(state, true);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.payload, state.substr(8, 409));
}

}  // namespace
}  // namespace korrin
