// Which plug-ins the session plays as instruments: the instrument of each instrument track (its
// first insert in slot order that is not known to be an effect), on hand-made strip blocks; and
// the instrument form of the REAPER names the mapping makes up itself (placeholder slots, VST3
// identities built from the codes Pro Tools stores), which REAPER and faltrix read as instruments.
#include "write/ptx_revfx_instrument.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "revfx_chain_support.h"
#include "write/ptx_revfx_chain.h"
#include "write/ptx_revfx_measured.h"
#include "write/ptx_revfx_table.h"

namespace korrin {
namespace {

using testing::ChainScope;
using testing::lines_of;
using testing::RevfxScope;

constexpr std::uint16_t kAudio = 0x261B;
constexpr std::uint16_t kInstrument = 0x2621;

// Rows that name REAPER plug-ins: an effect and an instrument.
const revfx::PluginRow kRows[] = {
    {"MakrProd", "Prod", "VST3: Prod (Makr)", "prod.vst3", "1234{ABCD}", 2, 2, 0xFFFF},
    {"MakrSynt", "Synt", "VST3i: Synt (Makr)", "synt.vst3", "5678{EF01}", 2, 2, 0xFFFF},
    revfx::PluginRow{},
};

// A session of strip blocks 1024 bytes apart, each holding its inserts 64 bytes apart; a JUCE-made
// insert carries a 16-byte settings chunk tagged "juce" 36 bytes before it.
struct MadeSession {
  std::string bytes = std::string(16384, '\0');
  std::vector<PluginInsert> inserts;
  std::size_t strips = 0;

  std::uint64_t strip(std::uint16_t kind) {
    const std::uint64_t p = 16 + 1024 * strips++;
    bytes[p] = 'Z';
    bytes[p + 1] = 1;
    const std::uint32_t size = 1000;
    for (int i = 0; i < 4; ++i) bytes[p + 3 + i] = static_cast<char>(size >> (8 * i));
    bytes[p + 7] = static_cast<char>(kind & 0xFF);
    bytes[p + 8] = static_cast<char>(kind >> 8);
    return p;
  }
  PluginInsert& add(std::uint64_t strip, const std::string& signature, int slot, bool juce = false) {
    PluginInsert in;
    std::size_t here = 0;
    for (const PluginInsert& i : inserts) here += i.strip_start == strip;
    const std::uint64_t s = strip + 16 + 64 * here;
    in.signature = signature;
    in.label = signature;
    in.slot = slot;
    in.strip_start = strip;
    in.strip_end = strip + 1007;
    in.block_offset = s;
    in.data_end = s + 60;
    if (juce) {
      in.chunk_form = 1;
      in.payload_offset = s + 40;
      in.payload_length = 16;
      bytes.replace(s + 4, 4, "juce");
    }
    inserts.push_back(in);
    return inserts.back();
  }
};

std::set<std::string> instruments_of(const MadeSession& m) {
  revfx::find_instruments(m.inserts, m.bytes);
  return revfx::state().instrument_keys;
}

TEST(RevfxInstrument, AnInstrumentTracksInstrumentIsItsFirstInsertNotKnownAsAnEffect) {
  struct Insert {
    const char* signature;
    int slot;
  };
  struct Strip {
    std::uint16_t kind;
    std::vector<Insert> inserts;
  };
  struct Case {
    const char* what;
    std::vector<Strip> strips;
    std::set<std::string> instruments;
  } cases[] = {
      {"Avid's stock effects passed over",
       {{kInstrument, {{"Digi47e3", 0}, {"DigiTrim", 1}, {"UnknInst", 2}}}},
       {"UnknInst"}},
      {"an effect REAPER names passed over", {{kInstrument, {{"MakrProd", 0}, {"UnknInst", 1}}}}, {"UnknInst"}},
      {"an instrument REAPER names is the instrument", {{kInstrument, {{"MakrSynt", 0}, {"UnknEfct", 1}}}}, {}},
      {"slot order, not the session's", {{kInstrument, {{"UnknEfct", 1}, {"UnknInst", 0}}}}, {"UnknInst"}},
      {"inserts without a slot after the slotted", {{kInstrument, {{"UnknEfct", -1}, {"UnknInst", 3}}}}, {"UnknInst"}},
      {"an audio track has none", {{kAudio, {{"UnknInst", 0}}}}, {}},
      {"each instrument track its own",
       {{kInstrument, {{"UnknAaaa", 0}}},
        {kAudio, {{"UnknDddd", 0}}},
        {kInstrument, {{"UnknBbbb", 0}, {"UnknCccc", 1}}}},
       {"UnknAaaa", "UnknBbbb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RevfxScope scope;
    revfx::set_builtin_rows(kRows);
    MadeSession m;
    for (const Strip& s : c.strips) {
      const std::uint64_t at = m.strip(s.kind);
      for (const Insert& i : s.inserts) m.add(at, i.signature, i.slot);
    }
    EXPECT_EQ(instruments_of(m), c.instruments);
  }
}

// An insert is on an instrument track only when its strip range is a whole instrument strip
// block of the bytes: a range that ends elsewhere, or lies past the bytes, is not.
TEST(RevfxInstrument, AStripRangeThatIsNoInstrumentStripBlock) {
  RevfxScope scope;
  MadeSession m;
  const std::uint64_t at = m.strip(kInstrument);
  m.add(at, "UnknInst", 0).strip_end -= 1;
  EXPECT_EQ(instruments_of(m), std::set<std::string>{});
  m.inserts.back().strip_end += 1;
  m.inserts.back().strip_start += m.bytes.size();
  m.inserts.back().strip_end += m.bytes.size();
  EXPECT_EQ(instruments_of(m), std::set<std::string>{});
}

TEST(RevfxInstrument, KindsOfReaperDisplays) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"VSTi: A", true},   {"VST3i: A", true}, {"CLAPi: A", true}, {"AUi: A", true},  {"LV2i: A", true},
      {"DXi: A", true},    {"VST3: A", false}, {"VST: A", false},  {"CLAP: A", false}, {"JS: a/b", false},
      {"VST3i", false},    {"", false},
  };
  for (const auto& [display, instrument] : cases) {
    SCOPED_TRACE(display);
    EXPECT_EQ(revfx::instrument_display(display), instrument);
  }
}

// The names made up for an instrument take REAPER's instrument form wherever the plug-in sits;
// an effect's keep the effect form.
TEST(RevfxInstrument, MadeUpNamesOfAnInstrumentAreInstrumentForms) {
  ChainScope scope;
  MadeSession m;
  const std::uint64_t inst = m.strip(kInstrument);
  m.add(inst, "UnknInst", 0);
  m.add(inst, "UnknEfct", 1);
  m.add(inst, "JuceSynt", 2, true);
  const std::uint64_t aux = m.strip(kAudio);
  m.add(aux, "UnknInst", 0);
  const std::uint64_t other = m.strip(kInstrument);
  m.add(other, "JuceSynt", 0, true);
  revfx::find_instruments(m.inserts, m.bytes);
  // JuceSynt's inserts are all JUCE-made: it is named by a VST3 identity of its codes.
  RevNotes notes;
  revfx::name_by_measured_ids(m.inserts, {{"JuceSynt", "Good Synth"}}, m.bytes, notes);
  const revfx::PluginRow* juce = revfx::find_plugin_row("JuceSynt");
  ASSERT_NE(juce, nullptr);
  EXPECT_EQ(std::string(juce->display), "VST3i: Good Synth");
  EXPECT_EQ(revfx::made_vst3_display("UnknEfct", "Name"), "VST3: Name");

  revfx::chain().tables.plugin_type_names = {{"UnknInst", "Inst Type"}};
  revfx::chain().tables.insert_lists["Inst"] = {&m.inserts[0], &m.inserts[1]};
  revfx::chain().tables.insert_lists["Aux"] = {&m.inserts[3]};
  std::string out;
  revfx::write_fx_chain(out, "Inst", "FXCHAIN", false);
  revfx::write_fx_chain(out, "Aux", "FXCHAIN", false);
  std::vector<std::string> vst;
  for (const std::string& line : lines_of(out))
    if (line.find("<VST ") != std::string::npos) vst.push_back(line.substr(0, line.find("\" \"\"") + 1));
  EXPECT_EQ(vst, (std::vector<std::string>{"      <VST \"VST3i: Inst Type\"", "      <VST \"VST3: UnknEfct\"",
                                           "      <VST \"VST3i: Inst Type\""}));
}

}  // namespace
}  // namespace korrin
