// Taught inserts: REAPER's state brought into its teacher's form (Pro-C 2's plain list, the
// 28-value VST2 in its VST3's form, a bank cut to its program), the key inputs, and every
// refusal with its reason and no values.
#include "plugins/ptx_plugstate_taught.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>

#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

using TaughtFacts = FxEntry;  // the chain facts the library holds for the plug-in
using plugstate::taught_insert;

// The variable is unset when the scope ends. Guards declared in the middle of a test body, without
// braces of their own, stay in force to its end, so the cases that need the default must come
// before them.
struct Env {
  const char* name;
  Env(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
  ~Env() { ::unsetenv(name); }
};

Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
// Writes the float's bit pattern, so NaN and infinities reach the code under test unchanged.
Bytes f32(float v) { return le(std::bit_cast<std::uint32_t>(v)); }
std::string b64(std::string_view b) { return mmtext::base64_encode(b); }

// Used as the section's token, the fifth of its arguments. It is this token that marks a state as
// Pro-C 2's plain list, whatever identity the test passes.
constexpr const char* kProC2 = "1178808944<5653544643327066616266696C746572>";

// REAPER's header line: one mask per input, two outputs, the data size, and the current
// program in its last word.
std::string header(std::size_t size, const std::vector<std::uint64_t>& masks = {1, 2}, std::uint32_t program = 0) {
  // With two input masks the header is 12 + 16 + 20 + 12 = 60 bytes; each further mask adds 8, so
  // the words behind the masks have no fixed offset and a reader has to go by the mask count.
  Bytes h = le(0x41424344) + le(0xFEED5EEE) + le(static_cast<std::uint32_t>(masks.size()));
  for (std::uint64_t m : masks) h += compat::pack_u64_le(m);
  h += le(2) + compat::pack_u64_le(1) + compat::pack_u64_le(2);
  h += le(static_cast<std::uint32_t>(size)) + le(0) + le(program);
  return b64(h);
}

RppSection section(const Bytes& state, const std::string& token = "1234<56785678>",
                   const std::vector<std::uint64_t>& masks = {1, 2}, std::uint32_t program = 0) {
  RppSection s;
  s.name = "VST";
  s.args = {"VST: Plug (Acme)", "plug.dll", "0", "", token, ""};
  s.lines.push_back({header(state.size(), masks, program)});
  // An empty state gets no line at all, only the header saying 0 and the trailer, which is the
  // shape the refusal for missing settings is tested with.
  if (!state.empty()) s.lines.push_back({b64(state)});
  s.lines.push_back({"AAAQAAAA"});
  return s;
}

// Every case that goes through here also checks the rules common to all taught inserts: the
// project's lines stay as they were, the identity becomes the teacher key, and a refusal leaves
// neither values nor a state. Passing given hands the state in directly, in place of the lines.
PlannedInsert plan(const RppSection& s, const std::string& identity, const TaughtFacts& facts = {},
                   const std::optional<Bytes>& given = std::nullopt) {
  PlugLibrary lib;
  lib.own_project().sections = {s};
  lib.fx_entries[0] = facts;
  const RppSection copy = s;
  PlannedInsert p = taught_insert(lib, 0, "VST: Plug (Acme)", identity, given);
  EXPECT_EQ(lib.project->sections[0].lines, copy.lines);  // inputs never change
  EXPECT_EQ(p.kind, "TAUGHT");
  EXPECT_TRUE(p.taught);
  EXPECT_EQ(p.teacher_key, identity);
  if (p.refused) {
    EXPECT_TRUE(p.value_lists.empty()) << p.refusal;
    EXPECT_TRUE(p.reaper_state.empty()) << p.refusal;
  }
  return p;
}

// The magic takes 8 bytes and each value 4, so 28 values make 8 + 112 = 120 bytes.
Bytes plain_list(const std::vector<float>& values) {
  Bytes b(plugstate::kPlainListMagic);
  for (float v : values) b += f32(v);
  return b;
}

// The values start after a 20-byte head, the tag and four words, so value 21 is at 20 + 84 = 104.
float value_at(const Bytes& b, std::size_t k) {
  return std::bit_cast<float>(compat::struct_unpack_u32_le(b, 20 + 4 * k));
}

TEST(PlugstateTaught, WrittenInsertCarriesItsFacts) {
  TaughtFacts facts;
  facts.bypass = {"1", "0", "0"};
  facts.has_wet = true;
  // Close enough to 1 to count as fully wet; the refusal table shows that 0.999 is not.
  facts.wet = "0.99999999999";
  facts.envelope_count = 2;
  facts.envelopes = {7, 9};
  const Bytes state = "the plug-in's own chunk";
  const PlannedInsert p = plan(section(state), "AcmePlug", facts);
  EXPECT_FALSE(p.refused) << p.refusal;
  EXPECT_EQ(p.reaper_state, state);
  EXPECT_EQ(p.flag_words, (std::set<std::string>{"bypass"}));
  EXPECT_EQ(p.envelope_count, 2);
  EXPECT_EQ(p.envelope_sections, (std::vector<std::int64_t>{7, 9}));
  // One value list must be there even though it is empty: the settings travel in reaper_state,
  // while a refused insert has no list at all.
  ASSERT_EQ(p.value_lists.size(), 1u);
  EXPECT_TRUE(p.value_lists[0].empty());
  EXPECT_FALSE(p.empty_state);
  EXPECT_FALSE(p.key_wanted);
  // A state handed in is used in place of the lines.
  const PlannedInsert given = plan(section(state), "AcmePlug", {}, Bytes("clap state"));
  EXPECT_EQ(given.reaper_state, "clap state");
}

TEST(PlugstateTaught, SecondInputUnfed) {
  // Only a second input whose mask is 0 counts as unfed. A mask of 3 is one input fed by both
  // channels, with no second input to miss, and a state handed in leaves the answer false even
  // with the same masks.
  EXPECT_TRUE(plan(section("x", "1<2>", {1, 0}), "AcmePlug").second_input_unfed);
  EXPECT_FALSE(plan(section("x", "1<2>", {1, 2}), "AcmePlug").second_input_unfed);
  EXPECT_FALSE(plan(section("x", "1<2>", {3}), "AcmePlug").second_input_unfed);
  EXPECT_FALSE(plan(section("x", "1<2>", {1, 0}), "AcmePlug", {}, Bytes("given")).second_input_unfed);
}

TEST(PlugstateTaught, Refusals) {
  const RppSection empty = section("");
  TaughtFacts offline;
  // The second word marks the plug-in offline. It adds a clause to the refusal and gives the flag
  // "inactive", where the first word alone does neither.
  offline.bypass = {"0", "1"};
  TaughtFacts bypassed;
  bypassed.bypass = {"1", "0"};
  RppSection unreadable = section("x");
  // The first line is replaced by two bytes outside ASCII, so decoding fails before a header can
  // be looked at.
  unreadable.lines[0] = {"\xC3\xA9"};
  std::vector<float> pro_c2(46, 0.5f);
  // Changes one value of an otherwise valid list, so the range check alone can be the cause.
  // 1.00001 lies beyond the tolerance that lets 1.0000005 through further down, and the reason
  // prints the float widened to double, hence its long tail of digits.
  const auto with = [&](std::size_t k, float v) {
    std::vector<float> values = pro_c2;
    values[k] = v;
    return plain_list(values);
  };
  TaughtFacts wet;
  wet.has_wet = true;
  wet.wet = "0.999";
  // Copied from wet so that has_wet stays true; otherwise the text would not be looked at.
  TaughtFacts not_a_number = wet;
  not_a_number.wet = "abc";
  struct Case {
    RppSection s;
    std::string identity;
    TaughtFacts facts;
    std::string reason;
  };
  const Case cases[] = {
      {empty, "AcmePlug", offline,
       "the project holds NO settings for it (REAPER saved an empty state; it is OFFLINE in REAPER, so it plays nothing "
       "there either)"},
      {empty, "AcmePlug", bypassed, "the project holds NO settings for it (REAPER saved an empty state)"},
      {unreadable, "AcmePlug", {},
       "its settings were not read (its saved state is not base64 with a header REAPER writes (string argument should "
       "contain only ASCII characters))"},
      {section("not a plain list", kProC2), "FabFFC2p", {},
       "its settings were not read (its state is not the plain list of values REAPER keeps for this VST2)"},
      {section(plain_list(std::vector<float>(45, 0.5f)), kProC2), "FabFFC2p", {},
       "its settings were not read (its state holds fewer than 46 values)"},
      {section(with(3, 1.00001f), kProC2), "FabFFC2p", {},
       "its settings were not read (a value of its state is not between 0 and 1 (1.0000100135803223))"},
      {section(with(3, NAN), kProC2), "FabFFC2p", {},
       "its settings were not read (a value of its state is not between 0 and 1 (nan))"},
      {section(with(3, -INFINITY), kProC2), "FabFFC2p", {},
       "its settings were not read (a value of its state is not between 0 and 1 (-inf))"},
      // The plain-list magic but not the 28 values of 120 bytes.
      {section(plain_list(std::vector<float>(29, 0.f))), "sftbTTCC", {},
       "its settings were not read (REAPER's VST2 state is not its 28 parameters)"},
      {section("x"), "AcmePlug", wet, "its wet/dry mix in REAPER is 0.999, which Pro Tools has no control for"},
      {section("x"), "AcmePlug", not_a_number, "its settings were not read (WET is not a number: 'abc')"},
  };
  for (const Case& c : cases) {
    const PlannedInsert p = plan(c.s, c.identity, c.facts);
    EXPECT_TRUE(p.refused);
    EXPECT_EQ(p.refusal, c.reason);
  }
  const PlannedInsert off = plan(empty, "AcmePlug", offline);
  // The refusal still carries these facts, so a caller can tell an empty save from a state that
  // could not be read.
  EXPECT_TRUE(off.empty_state);
  EXPECT_EQ(off.flag_words, (std::set<std::string>{"inactive"}));
}

TEST(PlugstateTaught, ProC2PlainListBecomesItsValues) {
  std::vector<float> values(46, 0.5f);
  // Eight steps are numbered 0 to 7, so the top of the range gives 7 and not 8.
  values[0] = 1.0f;        // stepped, 8 steps
  values[1] = 0.25f;       // -60 to 0
  values[3] = 1.0000005f;  // within the tolerance: clamped to 1
  values[4] = -0.0000005f;
  values[16] = 0.5f;       // stepped, 2 steps: exactly half gives step 1
  values[21] = 0.0f;       // log2 20 to log2 20000
  // The identity here is not the one used in the refusal cases; the conversion is still made
  // because the section's token is Pro-C 2's.
  const PlannedInsert p = plan(section(plain_list(values), kProC2), "FabFFQ3p");
  ASSERT_FALSE(p.refused) << p.refusal;
  const Bytes& s = p.reaper_state;
  // 20 bytes of head and 46 values of 4 bytes: 20 + 184 = 204.
  ASSERT_EQ(s.size(), 204u);
  EXPECT_EQ(s.substr(0, 20), "FabF" + le(2) + le(0) + le(0) + le(46));
  EXPECT_EQ(value_at(s, 0), 7.0f);
  // A linear range: -60 + 0.25 * 60 = -45.
  EXPECT_EQ(value_at(s, 1), -45.0f);
  EXPECT_EQ(value_at(s, 2), 0.5f);
  // The exact 72, the top of this value's range, shows that clamping comes before scaling.
  // Unclamped, 1.0000005 would give about 72.00004, which a float can tell apart from 72.
  EXPECT_EQ(value_at(s, 3), 72.0f);
  EXPECT_EQ(value_at(s, 4), 0.0f);
  EXPECT_EQ(value_at(s, 16), 1.0f);
  // The lowest position gives log2 of 20, about 4.32; the stored value is the logarithm and not
  // the frequency.
  EXPECT_EQ(value_at(s, 21), static_cast<float>(std::log2(20.0)));
  EXPECT_EQ(value_at(s, 34), 1.0f);  // 0 to 2
}

TEST(PlugstateTaught, TwentyEightValuesTakeTheVst3Form) {
  const Bytes vst2 = plain_list(std::vector<float>(28, 0.25f));
  ASSERT_EQ(vst2.size(), 120u);
  const Bytes form = tt::vst3_form(vst2);
  ASSERT_EQ(form.size(), 129u);
  // The first word, 113, counts the single zero byte and the 112 bytes of values. With the two
  // words in front and 8 zeros behind, that makes 8 + 113 + 8 = 129. The VST2 magic is dropped by
  // substr(8).
  EXPECT_EQ(form, le(113) + le(1) + Bytes(1, '\0') + vst2.substr(8) + Bytes(8, '\0'));
  const PlannedInsert p = plan(section(vst2), "sftbTTCC");
  EXPECT_EQ(p.reaper_state, form);
  EXPECT_EQ(p.notes, (std::vector<std::string>{"its VST2's settings are written as its VST3's (REAPER saves the two "
                                               "with the same 28 values, measured)"}));
  {
    // With the switch off the 120 bytes pass through as they are, so a teacher in the VST3 form
    // would no longer match them.
    Env off("FALTRIX_XFMT", "0");
    EXPECT_EQ(plan(section(vst2), "sftbTTCC").reaper_state, vst2);
  }
  // The three states cover the right length without the magic, one byte too many and one too few;
  // the magic and the exact size are both needed.
  for (const Bytes& bad : {Bytes(120, 'x'), vst2 + "x", vst2.substr(0, 119)}) {
    try {
      tt::vst3_form(bad);
      ADD_FAILURE();
    } catch (const tt::Bad& b) {
      EXPECT_EQ(b.message, "REAPER's VST2 state is not its 28 parameters");
    }
  }
}

// The programs have no lengths of their own: each starts at the marker and runs to the next one.
// The text before the first marker belongs to no program and must not appear in the cut.
Bytes bank(std::size_t programs, std::string_view marker = "MonoFury_2.3.1") {
  Bytes b = "tffp head ";
  for (std::size_t i = 0; i < programs; ++i) b += std::string(marker) + " program " + std::to_string(i) + ";";
  return b;
}

TEST(PlugstateTaught, BankCutToItsCurrentProgram) {
  // Programs count from 0, so 5 selects the sixth; the number comes from the last word of the
  // header line and not from the bank.
  const PlannedInsert p = plan(section(bank(64), "1<2>", {1, 2}, 5), "FuBu1416");
  ASSERT_FALSE(p.refused) << p.refusal;
  EXPECT_EQ(p.reaper_state, "MonoFury_2.3.1 program 5;");
  EXPECT_EQ(p.notes, (std::vector<std::string>{
                         "its current program (5 of the bank of 64 REAPER saves) is written, as Pro Tools holds one"}));
  // The last program has no marker after it, so its piece runs to the end of the state.
  EXPECT_EQ(plan(section(bank(64), "1<2>", {1, 2}, 63), "FuBu1416").reaper_state, "MonoFury_2.3.1 program 63;");
  EXPECT_EQ(plan(section(bank(64, "Fury68_1.0.0"), "1<2>", {1, 2}, 0), "FuBufy68").reaper_state,
            "Fury68_1.0.0 program 0;");
  struct Case {
    std::size_t programs;
    std::uint32_t current;
    std::string reason;
  };
  // Both the count and the index are checked. In the last row the bank is complete, but 64 is one
  // past the highest program, 63.
  const Case cases[] = {
      {63, 5, "its saved bank is not the 64 programs measured (63 found, program 5 current)"},
      {65, 5, "its saved bank is not the 64 programs measured (65 found, program 5 current)"},
      {64, 64, "its saved bank is not the 64 programs measured (64 found, program 64 current)"},
  };
  for (const Case& c : cases) {
    const PlannedInsert r = plan(section(bank(c.programs), "1<2>", {1, 2}, c.current), "FuBu1416");
    EXPECT_EQ(r.refusal, c.reason);
  }
  // A first line that is not base64, or decodes to under four bytes, names no program.
  for (const std::string line : {"A", "QQ==", "\xC3\xA9"}) {
    RppSection s = section("x");
    s.lines[0] = {line};
    // The bank is handed in, so the state itself is good; the current program is still looked up
    // in the first line, and its failure alone refuses the insert.
    const PlannedInsert r = plan(s, "FuBu1416", {}, bank(64));
    EXPECT_EQ(r.refusal, "its settings were not read (its first state line holds no current program)") << line;
  }
  Env off("FALTRIX_FBBANK", "0");
  // With the switch off the bank is neither counted nor cut, so even 63 programs pass through
  // whole.
  EXPECT_EQ(plan(section(bank(63)), "FuBu1416").reaper_state, bank(63));
}

TEST(PlugstateTaught, KeyInputs) {
  // Inputs three and four are fed by masks 4 and 8, channels apart from the main pair. Bit 2 is
  // the lowest of them, so the key channel is 2, counted from 0.
  const std::vector<std::uint64_t> keyed = {1, 2, 4, 8};
  PlannedInsert p = plan(section("x", "1<2>", keyed), "AcmePlug");
  EXPECT_TRUE(p.key_wanted);
  EXPECT_EQ(p.key_kind, 2);
  EXPECT_EQ(p.key_channel, 2);
  EXPECT_TRUE(p.key_any);
  // The extra inputs repeat the main pair's masks, so there is no separate key signal to ask for.
  EXPECT_FALSE(plan(section("x", "1<2>", {1, 2, 1, 2}), "AcmePlug").key_wanted);
  {
    Env off("FALTRIX_ANYKEY", "0");
    EXPECT_FALSE(plan(section("x", "1<2>", keyed), "AcmePlug").key_wanted);
  }
  // Pro-C 2 listens to its key when its side-chain switch (value 16) is on.
  std::vector<float> values(46, 0.0f);
  values[16] = 1.0f;
  p = plan(section(plain_list(values), kProC2, keyed), "FabFFC2p");
  EXPECT_TRUE(p.key_wanted);
  EXPECT_EQ(p.key_channel, 2);
  // key_any stays false because the plug-in's own switch asked for the key, not the general rule
  // for extra inputs used in the first case.
  EXPECT_FALSE(p.key_any);
  values[16] = 0.0f;
  EXPECT_FALSE(plan(section(plain_list(values), kProC2, keyed), "FabFFC2p").key_wanted);
  // Its switch on with the key on the main pair: the key is asked for on no channel.
  values[16] = 1.0f;
  p = plan(section(plain_list(values), kProC2, {1, 2, 1, 2}), "FabFFC2p");
  EXPECT_TRUE(p.key_wanted);
  // Unlike the general rule, the switch still asks for a key when the extra inputs carry the main
  // pair; -1 says that no channel was found for it.
  EXPECT_EQ(p.key_channel, -1);
  // A container whose counts run past the state asks for nothing.
  const Bytes short_doc = "FabF" + le(2) + le(0) + le(0) + le(46) + Bytes(20, '\0');
  EXPECT_FALSE(plan(section("x", "1<2>", keyed), "FabFFC2p", {}, short_doc).key_wanted);
  // The tag sits two bytes into the state, and the word near 2 to the 32nd would wrap if it were
  // added to an offset in 32 bits; the bounds check has to hold for it too.
  EXPECT_FALSE(plan(section("x", "1<2>", keyed), "FabFFC2p", {}, "xxFabF" + le(2) + le(0xFFFFFFF0)).key_wanted);
  Env off("FALTRIX_C2KEY", "0");
  values[16] = 0.0f;
  p = plan(section(plain_list(values), kProC2, keyed), "FabFFC2p");
  // With this switch off Pro-C 2 falls under the general rule: its own side-chain value is 0, yet
  // the separately fed inputs ask for a key.
  EXPECT_TRUE(p.key_any);
}

}  // namespace
}  // namespace korrin
