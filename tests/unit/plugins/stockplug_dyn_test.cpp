// ReaComp and ReaGate planned as Dyn3 inserts: each setting's control and the notes on what Dyn3
// cannot carry, the refusals that cost only their insert, the detector's key, and the
// compressors of exvertus's and reaper-project-parser's projects.
#include "plugins/ptx_stockplug_dyn.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "plugins/ptx_reaperstate.h"
#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"
#include "support/plug_listing_chain.h"
#include "support/support.h"

namespace korrin {
namespace {

using Floats = std::map<std::size_t, float>;  // by byte offset
using Notes = std::vector<std::string>;

// Set into single settings to show that a state with a value that is no finite number refuses the
// insert; the texts expected print them as "nan", "inf" and "-inf".
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Settings that give no note, and no detector filter.
const Floats kComp = {{8, 0.25f}, {12, 0.0303f}, {16, 0.01f}, {20, 0.05f}, {32, 1.0f}, {52, 1.0f}};
// The gate keeps its settings at other offsets than the compressor: attack at 12 and not 16, high
// cut at 28 and not 32, the detector at 36 and not 40, wet at 48 and not 52. A change meant for
// one base map therefore sets something else on the other.
const Floats kGate = {{8, 0.1f}, {12, 0.01f}, {16, 0.05f}, {28, 1.0f}, {48, 1.0f}};

// The base comes in by value, so kComp and kGate stay as they are. A change replaces the value at
// its offset or adds one the base does not have.
Floats with(Floats base, const Floats& changes) {
  for (const auto& [offset, v] : changes) base[offset] = v;
  return base;
}

// Builds the plug-in's data: 8 bytes of magic, then 21 little-endian floats at bytes 8 to 88,
// which makes 92. An offset in the map that is not a multiple of 4 in that range is never looked
// up, so a mistyped one has no effect and raises no error.
std::string data_of(const Floats& floats, std::size_t size = 92, const char* magic = "\xEF\xBE\xAD\xDE\x0D\xF0\xAD\xDE") {
  std::string d(magic, 8);
  for (std::size_t offset = 8; offset < 92; offset += 4) {
    const auto it = floats.find(offset);
    // The bits are copied and not converted, so NaN and infinity reach the reader as they are.
    // Offsets without a value are written as 0.
    d += compat::pack_u32_le(std::bit_cast<std::uint32_t>(it == floats.end() ? 0.0f : it->second));
  }
  // The floats are always written up to byte 92 and only then cut or padded: a size of 84 drops
  // the last two floats, 93 adds one zero byte.
  d.resize(size, '\0');
  return d;
}

// REAPER's header line: input pins with these channel masks, two outputs, the data's size.
std::string header_line(std::size_t size, const std::vector<std::uint64_t>& masks = {1, 2, 4, 8}) {
  std::string h = "recm";
  h += compat::pack_u32_le(0xfeed5eee);
  // The pin count has to match the masks that follow, since they decide where the rest of the
  // header lies. With the four default masks the header is 4 + 4 + 4 + 32 + 4 + 16 + 12 = 76
  // bytes.
  h += compat::pack_u32_le(static_cast<std::uint32_t>(masks.size()));
  for (std::uint64_t m : masks) h += compat::pack_u64_le(m);
  h += compat::pack_u32_le(2) + compat::pack_u64_le(1) + compat::pack_u64_le(2);
  // The data size must stay 12 bytes before the end, with two 4-byte words after it.
  h += compat::pack_u32_le(static_cast<std::uint32_t>(size)) + compat::pack_u32_le(1) + compat::pack_u32_le(0x100000);
  return mmtext::base64_encode(h);
}

// A project of one chain: [0] the chain (BYPASS line, the plug-in, a WET line when given, the
// envelopes), [1] the plug-in, then its envelopes.
struct Chain {
  PlugLibrary lib;
  // The plug-in's index in the project's sections, fixed by the constructor, which puts the chain
  // at 0 and the plug-in at 1.
  std::int64_t plugin = 1;

  explicit Chain(std::vector<std::vector<std::string>> state_lines, const char* wet = nullptr,
                 std::vector<std::string> bypass = {"0", "0", "0"}, int envelopes = 0) {
    RppSection chain;
    chain.name = "FXCHAIN";
    std::vector<std::string> line = {"BYPASS"};
    line.insert(line.end(), bypass.begin(), bypass.end());
    chain.lines.push_back(line);
    // The order list keeps lines and children in file sequence: 'L' carries an index into the
    // chain's lines, 'K' an index into the project's sections. BYPASS comes before the plug-in and
    // WET after it.
    chain.order.push_back({'L', 0});
    chain.order.push_back({'K', 1});
    chain.children.push_back(1);
    if (wet != nullptr) {
      chain.lines.push_back({"WET", wet, "0"});
      chain.order.push_back({'L', 1});
    }
    RppSection vst;
    vst.name = "VST";
    vst.args = {"VST: ReaComp (Cockos)", "reacomp.dll", "0", "", "1919247213<5653547265636D726561636F6D700000>", ""};
    vst.lines = std::move(state_lines);
    // The local chain is copied here, so later changes must go to sections[0]; a change to the
    // local variable would be lost.
    lib.own_project().sections = {chain, vst};
    for (int i = 0; i < envelopes; ++i) {
      RppSection env;
      env.name = "PARMENV";
      // Taken before the push, the current size is the index the new envelope gets: 2 for the
      // first one, 3 for the second. The chain is reached by index each time because the push may
      // move the sections in memory.
      const std::int64_t at = static_cast<std::int64_t>(lib.project->sections.size());
      lib.own_project().sections[0].children.push_back(at);
      lib.own_project().sections[0].order.push_back({'K', at});
      lib.own_project().sections.push_back(env);
    }
    lib.own_project().root = 0;
    // Comes last, when the envelopes, the BYPASS words and the WET line are all in place, because
    // the plan takes its chain facts from this reading.
    lib.read_chain(0);
  }
  // Wraps the data in three lines: header, data, program. The header gives the true length of the
  // data, also for data of a wrong size, so such a case gets past the decoding and fails on the
  // plug-in's own size check.
  Chain(const std::string& data, const char* wet = nullptr, std::vector<std::string> bypass = {"0", "0", "0"},
        int envelopes = 0, const std::vector<std::uint64_t>& masks = {1, 2, 4, 8})
      : Chain(std::vector<std::vector<std::string>>{{header_line(data.size(), masks)},
                                                    {mmtext::base64_encode(data)},
                                                    {"AFByb2dyYW0gMQAQAAAA"}},
              wet, std::move(bypass), envelopes) {}

  // The name says ReaComp for gates too. The flag alone chooses how the state is read and whether
  // the kind is GATE or COMP; the name is only passed through.
  PlannedInsert plan(bool gate) { return stockplug::dyn3_insert(lib, plugin, "VST: ReaComp (Cockos)", gate); }
};

// Gives null both for a refused insert, which has no value list, and for a control that was not
// written. The pointer leads into the insert, so the insert has to outlive it.
const PlugValue* control(const PlannedInsert& insert, const char* name) {
  return insert.value_lists.empty() ? nullptr : insert.value_lists.front().find(name);
}

// The numbers are passed as text because their format is under test too: four significant digits,
// as in "12.09" or "-150.3", and an exponent for small ones, as in "1e-05".
std::string held(const char* name, const char* value, const char* unit, const char* low, const char* high) {
  return std::string("its ") + name + ", " + value + " " + unit + " for Dyn3, is past what Dyn3 can be set to (" + low +
         " to " + high + "): held at the end";
}

const std::string kDetector = "its detector input (a key or both): NOT written, Dyn3 listens to the track itself";

// One change to the base settings, with the one control it should show in and the complete list of
// notes it should give.
struct Case {
  const char* what;
  Floats changes;
  const char* name;  // the control checked
  double value;
  Notes notes;
  std::vector<const char*> absent = {};
};

// Each case builds a new chain, so no setting carries over to the next. The flag has to match the
// base map, kComp with false and kGate with true, because the offsets differ.
void check_cases(const std::vector<Case>& cases, const Floats& base, bool gate) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(data_of(with(base, c.changes)));
    const PlannedInsert insert = chain.plan(gate);
    ASSERT_FALSE(insert.refused) << insert.refusal;
    EXPECT_EQ(insert.kind, gate ? "GATE" : "COMP");
    EXPECT_EQ(insert.name, "VST: ReaComp (Cockos)");
    ASSERT_EQ(insert.value_lists.size(), 1u);
    const PlugValue* v = control(insert, c.name);
    ASSERT_NE(v, nullptr) << c.name;
    // Switches are compared exactly as integers, the other controls within a tolerance.
    if (v->kind == PlugValue::kInt) {
      EXPECT_EQ(v->integer, static_cast<std::int64_t>(c.value));
    } else {
      EXPECT_EQ(v->kind, PlugValue::kFloat);
      // The tolerance grows with values above 1: 0.01 for 10000 Hz, but a flat 0.000001 for times
      // below a second.
      EXPECT_NEAR(v->real, c.value, 1e-6 * std::max(1.0, std::fabs(c.value)));
    }
    // The whole list is compared, so an extra note or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(insert.notes, c.notes);
    for (const char* name : c.absent) EXPECT_EQ(control(insert, name), nullptr) << name;
    // Looks at all the controls written, not only the one the case names, so that a NaN or
    // infinity in another control also fails.
    for (const PlugDict::Entry& e : insert.value_lists.front().entries()) {
      if (e.value.kind == PlugValue::kFloat) {
        EXPECT_TRUE(std::isfinite(e.value.real)) << e.key;
      }
    }
  }
}

TEST(stockplug_dyn, compressor_settings_as_dyn3_controls) {
  // A cut is stored as a fraction of 20000 Hz: 0.5 gives 10000, and 0.0001 gives 2, which is
  // raised to 20 without a note. At the base values neither filter is written at all. The detector
  // is stored as index / 1084, so 0.4 / 1084 rounds to index 0 and gives no note.
  const std::vector<Case> cases = {
      {"threshold at 0 dBFS", {{8, 1.0f}}, "d_sldC", -0.337, {}},
      {"no threshold", {{8, 0.0f}}, "d_sldC", -60, {held("threshold", "-150.3", "dB", "-60", "0")}},
      {"ratio 100", {{12, 1.0f}}, "d_sld2", 100, {}},
      {"ratio 120", {{12, 119.0f / 99}}, "d_sld2", 100, {held("ratio", "120", ": 1", "1", "100")}},
      {"no attack", {{16, 0.0f}}, "d_sld1", 0.00001, {held("attack", "0", "s", "1e-05", "0.3")}},
      {"long release", {{20, 1.0f}}, "d_sld3", 4, {held("release", "12.09", "s", "0.005", "4")}},
      {"hard knee", {{64, 1.0f}}, "d_sldG", 30, {held("knee", "67.13", "dB", "0", "30")}},
      {"wet 1", {}, "d_sldD", 0, {}, {"d_HiFF", "l_HiRG", "l_HiFE", "d_LoFF", "l_LoRG", "l_LoFE"}},
      {"wet 0.5",
       {{52, 0.5f}},
       "d_sldD",
       0,
       {"its wet gain of -6.0 dB: Dyn3's gain does not go under 0 dB, written 0 (the track plays 6.0 dB louder than in "
        "REAPER)"}},
      {"no wet",
       {{52, 0.0f}},
       "d_sldD",
       0,
       {"its wet gain of -150.0 dB: Dyn3's gain does not go under 0 dB, written 0 (the track plays 150.0 dB louder "
        "than in REAPER)"}},
      {"wet a hair under 1", {{52, 0.9995f}}, "d_sldD", 0, {}},
      {"wet 2", {{52, 2.0f}}, "d_sldD", 6.020599913279624, {}},
      {"wet 200", {{52, 200.0f}}, "d_sldD", 40, {held("gain", "46.02", "dB", "0", "40")}},
      {"high cut", {{32, 0.5f}}, "d_HiFF", 10000, {}},
      {"high cut just under 0.9999", {{32, 0.9999f}}, "l_HiFE", 1, {}},
      {"high cut low", {{32, 0.0001f}}, "d_HiFF", 20, {}},
      {"low cut", {{36, 0.0005f}}, "d_LoFF", 20, {}},
      {"low cut high", {{36, 2.0f}}, "d_LoFF", 20000, {}},
      {"low cut switch", {{36, 0.01f}}, "l_LoRG", 1, {}},
      {"dry signal", {{48, 0.5f}}, "d_sldC", 20 * std::log10(0.25) - 0.337, {"its DRY signal at -6.0 dB (parallel compression): Dyn3 has none, NOT written"}},
      {"every note, in order",
       {{48, 0.5f}, {24, 0.02f}, {68, 1.0f}, {72, 0.6f}, {40, 2.0f / 1084}, {60, 0.05f}},
       "d_sldD",
       0,
       {"its DRY signal at -6.0 dB (parallel compression): Dyn3 has none, NOT written", "its pre-comp of 5.0 ms: NOT written",
        "its auto make-up: Dyn3 has none, NOT written (the level differs)", "its auto release: NOT written", kDetector,
        "its RMS size of 5.0 ms: Dyn3's detector reads the peak, so Dyn3 compresses sooner (measured on a steady tone "
        "at 4:1 with 5 ms: Pro Tools 2.0 dB quieter above the threshold)"}},
      {"a detector at half an index", {{40, 0.4f / 1084}}, "d_sldC", 20 * std::log10(0.25) - 0.337, {}},
  };
  check_cases(cases, kComp, false);
  // The controls come in the order first set; the switches are integers.
  Chain chain(data_of(with(kComp, {{32, 0.5f}, {36, 0.01f}})));
  // Both cuts are set here, so all twelve controls are written: six that come with each
  // compressor, then three for each filter.
  const PlannedInsert insert = chain.plan(false);
  std::vector<std::string> names;
  for (const PlugDict::Entry& e : insert.value_lists.at(0).entries()) {
    names.push_back(e.key);
    EXPECT_EQ(e.value.kind, e.key[0] == 'l' ? PlugValue::kInt : PlugValue::kFloat) << e.key;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"d_sldC", "d_sld2", "d_sld1", "d_sld3", "d_sldG", "d_sldD", "d_HiFF",
                                             "l_HiRG", "l_HiFE", "d_LoFF", "l_LoRG", "l_LoFE"}));
}

// The range is dry against the sum of dry and wet: 0.1 and 0.9 give 20 * log10(0.1) = -20 dB, and
// no dry gives the floor of -80. Attack and release are scaled by the size of that range: at 80 dB
// an attack of 0.01 becomes 0.01 * 0.5 / 4 = 0.00125 s, at 20 dB 0.005 s.
TEST(stockplug_dyn, gate_settings_as_dyn3_controls) {
  // The case puts the signed level in front: dry 0.5 and wet 1 add to 1.5, which is +3.5 dB. A sum
  // of 1 gives no note.
  const std::string open_note = " dB when it is open: Dyn3's gate has no gain, NOT written (the track plays that much quieter or louder)";
  // A hold below 0.005 s is raised without a note, while one of 10 s is held at 4 with a note.
  // Unlike the compressor's, the gate's threshold has no 0.337 dB offset, so 1.0 gives exactly 0.
  // A hysteresis gain of 1.001 is under 0.01 dB and gives no note.
  const std::vector<Case> cases = {
      {"no dry: the whole range", {}, "d_sldG", -80, {}, {"d_HiFF", "d_LoFF"}},
      {"ratio always 100", {}, "d_sld2", 100.0, {}},
      {"no pre-open: no look-ahead", {}, "l_LkAh", 0, {}},
      {"no hold", {}, "d_sldD", 0.005, {}},
      {"attack scaled by the range", {}, "d_sld1", 0.01f * 0.5 / 4, {}},
      {"release scaled by the range", {}, "d_sld3", 80 * 5 * 0.05f / 22, {}},
      {"threshold", {{8, 1.0f}}, "d_sldC", 0, {}},
      {"no threshold", {{8, 0.0f}}, "d_sldC", -60, {held("threshold", "-150", "dB", "-60", "0")}},
      {"dry 0.1 wet 0.9", {{44, 0.1f}, {48, 0.9f}}, "d_sldG", 20 * std::log10(0.1f / (0.1f + 0.9f)), {}},
      {"an attack factor of 20", {{44, 0.1f}, {48, 0.9f}}, "d_sld1", 0.01f * 0.5 / (-20 * std::log10(0.1f / (0.1f + 0.9f)) / 20), {}},
      {"open louder", {{44, 0.5f}}, "d_sldG", 20 * std::log10(0.5 / 1.5), {"its wet and dry add to +3.5" + open_note}},
      {"open quieter", {{48, 0.5f}}, "d_sldG", -80, {"its wet and dry add to -6.0" + open_note}},
      {"silent", {{48, 0.0f}}, "d_sldG", -80, {"its wet and dry add to -150.0" + open_note}},
      {"pre-open", {{20, 0.008f}}, "l_LkAh", 1, {"its pre-open of 2.0 ms: written as Dyn3's look-ahead (2 ms)"}},
      {"hold", {{24, 0.5f}}, "d_sldD", 0.5, {}},
      {"short hold", {{24, 0.004f}}, "d_sldD", 0.005, {}},
      {"long hold", {{24, 10.0f}}, "d_sldD", 4, {held("hold", "10", "s", "0.005", "4")}},
      {"high cut", {{28, 0.5f}}, "d_HiFF", 10000, {}},
      {"low cut", {{32, 0.0005f}}, "d_LoFF", 20, {}},
      {"a hair of hysteresis", {{56, 1.001f}}, "d_sld2", 100, {}},
      {"every note, in order",
       {{56, 0.5f}, {36, 2.0f / 1084}, {64, 0.05f}, {80, 1.0f}, {52, 0.1f}},
       "d_sld2",
       100,
       {"its hysteresis of -6.0 dB: Dyn3's gate has none, NOT written", kDetector,
        "its RMS size of 5.0 ms: Dyn3's detector reads the peak, so the gate opens at a lower level",
        "its inverted wet signal: NOT written", "its added noise: NOT written"}},
  };
  check_cases(cases, kGate, true);
}

TEST(stockplug_dyn, clamp_and_the_parameter_set) {
  stockplug::dyn3_params p;
  // NaN comes back as NaN and leaves no note, so the clamp does not stop it; a bad number has to
  // be refused elsewhere.
  EXPECT_TRUE(std::isnan(stockplug::dyn3_clamp(p, "attack", std::nan(""), 0.00001, 0.3, "s")));
  EXPECT_EQ(stockplug::dyn3_clamp(p, "gain", -0.5e-9, 0, 40, "dB"), 0.0);  // within 1e-9: no note
  // An overshoot this small is rounding noise: the result is exactly the limit, and the note list
  // stays empty.
  EXPECT_EQ(stockplug::dyn3_clamp(p, "gain", 40 + 0.5e-9, 0, 40, "dB"), 40.0);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_EQ(stockplug::dyn3_clamp(p, "ratio", 120, 1, 100, ": 1"), 100.0);
  EXPECT_EQ(p.notes, Notes{held("ratio", "120", ": 1", "1", "100")});
  p.set_real("d_sldC", 1.0);
  p.set_int("l_LkAh", 0);
  // Setting a name again keeps its place in the list but changes value and type, so d_sldC stays
  // first and turns from a real into an integer.
  p.set_int("d_sldC", 3);  // replaced in place
  ASSERT_EQ(p.entries.size(), 2u);
  EXPECT_EQ(p.entries[0].name, "d_sldC");
  EXPECT_TRUE(p.entries[0].is_int);
  EXPECT_EQ(p.entries[0].integer, 3);
  // The detector index: rounded half to even, within 32 bits.
  struct Index {
    double x;
    bool ok;
    std::int32_t index;
  };
  // The range is checked after rounding. 2147483647.4 rounds down and fits, 2147483647.5 rounds up
  // to 2147483648 and fails, and -2147483648.5 goes to the even -2147483648, which just fits. That
  // lowest value is written as a subtraction because 2147483648 by itself does not fit a 32-bit
  // int.
  const Index indexes[] = {{2.0, true, 2},   {2.5, true, 2},   {3.5, true, 4},
                           {-2.5, true, -2}, {0.5, true, 0},   {2147483647.4, true, 2147483647},
                           {2147483647.5, false, 0},           {-2147483648.5, true, -2147483647 - 1},
                           {-2147483649.0, false, 0},          {std::nan(""), false, 0},
                           {std::numeric_limits<double>::infinity(), false, 0}};
  for (const Index& c : indexes) {
    std::int32_t index = 0;
    EXPECT_EQ(stockplug::dyn3_index(c.x, index), c.ok) << c.x;
    // After a failure only the false result counts; the test makes no demand on the index then.
    if (c.ok) {
      EXPECT_EQ(index, c.index) << c.x;
    }
  }
}

TEST(stockplug_dyn, refusals_cost_only_the_insert) {
  struct Refusal {
    const char* what;
    std::string data;  // empty: the lines below
    bool gate;
    const char* wet;
    std::string reason;
    std::vector<std::vector<std::string>> lines = {};
  };
  // Opens a bracket that each case closes. A refusal from the state decoder has brackets of its
  // own, which is why those texts end in two.
  const std::string wrap = "its settings were not read (";
  // Each float is checked, even byte 88, which sets nothing. The detector has its own texts
  // because it is turned into an integer: byte 40 for the compressor, 36 for the gate, so NaN at
  // 40 in a gate gets the general text. 3e6 * 1084 = 3252000000 is past 2147483647. A wet/dry mix
  // was read without trouble, so its reason lacks the usual opening.
  const std::vector<Refusal> cases = {
      {"84 bytes", data_of(kComp, 84), false, nullptr, wrap + "its state is not ReaComp's 92 bytes)"},
      {"93 bytes", data_of(kComp, 93), false, nullptr, wrap + "its state is not ReaComp's 92 bytes)"},
      {"another magic", data_of(kComp, 92, "\xEF\xBE\xAD\xDE\x0D\xF0\xAD\xDF"), true, nullptr,
       wrap + "its state is not ReaComp's 92 bytes)"},
      {"not base64", "", false, nullptr,
       wrap + "its saved state is not base64 with a header REAPER writes (offset -12 out of range for 0-byte buffer))",
       {{"!!!"}}},
      {"no state", "", true, nullptr,
       wrap + "its saved state is not base64 with a header REAPER writes (list index out of range))", {{}}},
      {"NaN threshold", data_of(with(kComp, {{8, kNaN}})), false, nullptr,
       wrap + "its state holds nan at byte 8, not a number Dyn3 can be set to)"},
      {"infinite ratio", data_of(with(kComp, {{12, kInf}})), false, nullptr,
       wrap + "its state holds inf at byte 12, not a number Dyn3 can be set to)"},
      {"infinity where nothing is read", data_of(with(kGate, {{88, -kInf}})), true, nullptr,
       wrap + "its state holds -inf at byte 88, not a number Dyn3 can be set to)"},
      {"NaN detector", data_of(with(kComp, {{40, kNaN}})), false, nullptr,
       wrap + "ValueError: cannot convert float NaN to integer)"},
      {"infinite gate detector", data_of(with(kGate, {{36, kInf}})), true, nullptr,
       wrap + "OverflowError: cannot convert float infinity to integer)"},
      {"the compressor's detector offset is no gate detector", data_of(with(kGate, {{40, kNaN}})), true, nullptr,
       wrap + "its state holds nan at byte 40, not a number Dyn3 can be set to)"},
      {"an index past 32 bits", data_of(with(kComp, {{40, 3e6f}})), false, nullptr,
       wrap + "its detector input index is past 32 bits (3252000000.0))"},
      {"WET not a number", data_of(kComp), false, "abc", wrap + "WET is not a number: 'abc')"},
      {"WET not finite", data_of(kGate), true, "nan", wrap + "WET is not a number: 'nan')"},
      {"a wet/dry mix", data_of(kComp), false, "0.5", "its wet/dry mix is 0.5, and Dyn3 has none"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain = c.data.empty() ? Chain(c.lines, c.wet, {"1", "0", "0"}, 2) : Chain(c.data, c.wet, {"1", "0", "0"}, 2);
    // A copy taken before planning, to compare with afterwards: a refusal must leave the project's
    // sections and their lines unchanged.
    const RppFlat before = *chain.lib.project;
    const PlannedInsert insert = chain.plan(c.gate);
    EXPECT_TRUE(insert.refused);
    EXPECT_EQ(insert.refusal, c.reason);
    // The kind is set on a refused insert too, while its value lists and notes stay empty.
    EXPECT_EQ(insert.kind, c.gate ? "GATE" : "COMP");
    EXPECT_TRUE(insert.value_lists.empty());
    EXPECT_TRUE(insert.notes.empty());
    // The plug-in's two envelopes stay known, so that the refusal names them as not written.
    EXPECT_EQ(insert.envelope_count, 2);
    EXPECT_EQ(insert.envelope_sections.size(), 2u);
    EXPECT_FALSE(insert.key_wanted);
    // Stops the test when the counts differ, since the loop below uses one index for both lists.
    ASSERT_EQ(chain.lib.project->sections.size(), before.sections.size());
    for (std::size_t i = 0; i < before.sections.size(); ++i) {
      EXPECT_EQ(chain.lib.project->sections[i].lines, before.sections[i].lines);
    }
  }
  // An index that is no section plans nothing.
  Chain chain(data_of(kComp));
  // The project has only sections 0 and 1. Index 99 ends in the same refusal as a plug-in with no
  // state lines, not in an exception.
  const PlannedInsert insert = stockplug::dyn3_insert(chain.lib, 99, "VST: ReaGate (Cockos)", true);
  EXPECT_EQ(insert.refusal, wrap + "its saved state is not base64 with a header REAPER writes (list index out of range))");
}

TEST(stockplug_dyn, chain_facts_and_the_detector_key) {
  // Flag words and envelopes come from the chain; a wet of 1 is no mix.
  Chain flagged(data_of(kComp), "1.0000000001", {"1", "1", "0"}, 2);
  PlannedInsert insert = flagged.plan(false);
  ASSERT_FALSE(insert.refused) << insert.refusal;
  // The first two BYPASS words are 1 and give one flag each; the third is 0 and adds none.
  EXPECT_EQ(insert.flag_words, (std::set<std::string>{"bypass", "inactive"}));
  EXPECT_EQ(insert.envelope_count, 2);
  // The envelopes follow the chain at 0 and the plug-in at 1, so they are sections 2 and 3.
  EXPECT_EQ(insert.envelope_sections, (std::vector<std::int64_t>{2, 3}));
  // This is true even with the detector at index 0, so it does not mean that a key is in use. Here
  // a kind of 0 and a channel of -1 say that there is none.
  EXPECT_TRUE(insert.key_wanted);
  EXPECT_EQ(insert.key_kind, 0);
  EXPECT_EQ(insert.key_channel, -1);
  struct Key {
    float value;
    std::vector<std::uint64_t> masks;
    std::int32_t index;
    // Counted from 0, or -1 when no key channel can be named.
    std::int32_t channel;
  };
  // Only index 2 leads to a channel, taken from the mask of the third input pin: 4 is bit 2 and
  // gives channel 2, 16 is bit 4 and gives channel 4. With two pins there is no third mask, so the
  // channel is -1, though the kind is still 2. Indexes 1 and 3 give -1 even with four pins.
  const Key keys[] = {
      {2.0f / 1084, {1, 2, 4, 8}, 2, 2},
      {2.0f / 1084, {1, 2, 16, 32}, 2, 4},
      {2.0f / 1084, {1, 2}, 2, -1},
      {3.0f / 1084, {1, 2, 4, 8}, 3, -1},
      {1.0f / 1084, {1, 2, 4, 8}, 1, -1},
  };
  for (const Key& k : keys) {
    // Compressor and gate must give the same key from the same index, although they store it at
    // different offsets.
    for (const bool gate : {false, true}) {
      Chain chain(data_of(with(gate ? kGate : kComp, {{gate ? 36u : 40u, k.value}})), nullptr, {"0", "0", "0"}, 0,
                  k.masks);
      insert = chain.plan(gate);
      ASSERT_FALSE(insert.refused) << insert.refusal;
      EXPECT_TRUE(insert.key_wanted);
      EXPECT_EQ(insert.key_kind, k.index);
      EXPECT_EQ(insert.key_channel, k.channel);
      EXPECT_EQ(insert.notes, Notes{kDetector});
    }
  }
}

// Returns the first child with that name, or null. The pointer leads into the project's section
// list and is good only while that list is not resized.
const RppSection* child_named(const RppFlat& flat, const RppSection& s, const char* name) {
  for (std::int64_t c : s.children) {
    if (flat.sections[static_cast<std::size_t>(c)].name == name) return &flat.sections[static_cast<std::size_t>(c)];
  }
  return nullptr;
}

TEST(stockplug_dyn, the_compressors_of_the_fixture_projects) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  {
    // exvertus's "Sidechained Bus": a compressor keyed from channels 3 and 4 (pins 1, 2, 4, 8).
    PlugLibrary lib;
    std::string error;
    ASSERT_TRUE(testing::flat_of_project(testing::fixture("rpp/exvertus__test_track.rpp"), lib.project, error)) << error;
    // Stays -1 when no track has the wanted name, which the assertion after the loop catches
    // before the index is used.
    std::int64_t plugin = -1;
    for (const RppSection& s : lib.project->sections) {
      std::vector<std::string> name;
      // The order matters: line_args has to fill the name before it is compared. Tracks without a
      // NAME line are skipped.
      if (s.name != "TRACK" || !s.line_args("NAME", name) || name != std::vector<std::string>{"Sidechained Bus"}) continue;
      const RppSection* chain = child_named(*lib.project, s, "FXCHAIN");
      ASSERT_NE(chain, nullptr);
      // Subtracting the start of the list turns the pointer back into the section index that
      // read_chain takes. That works only because child_named returns a pointer into this same
      // list.
      lib.read_chain(chain - lib.project->sections.data());
      plugin = chain->children.at(0);
    }
    ASSERT_GE(plugin, 0);
    const PlannedInsert insert = stockplug::dyn3_insert(lib, plugin, "VST: ReaComp (Cockos)", false);
    ASSERT_FALSE(insert.refused) << insert.refusal;
    // The values are given to four decimals, so the tolerance of 0.00005 is half of the last
    // digit.
    const std::pair<const char*, double> values[] = {
        {"d_sldC", -26.0388}, {"d_sld2", 20.1289}, {"d_sldG", 8.3245}, {"d_sldD", 2.1234}};
    for (const auto& [name, value] : values) {
      ASSERT_NE(control(insert, name), nullptr) << name;
      EXPECT_NEAR(control(insert, name)->real, value, 5e-5) << name;
    }
    EXPECT_EQ(control(insert, "d_HiFF"), nullptr);
    EXPECT_EQ(control(insert, "d_LoFF"), nullptr);
    EXPECT_TRUE(insert.key_wanted);
    EXPECT_EQ(insert.key_kind, 2);
    EXPECT_EQ(insert.key_channel, 2);
    EXPECT_EQ(insert.notes,
              (Notes{kDetector,
                     "its RMS size of 5.0 ms: Dyn3's detector reads the peak, so Dyn3 compresses sooner (measured on a "
                     "steady tone at 4:1 with 5 ms: Pro Tools 2.0 dB quieter above the threshold)"}));
  }
  {
    // reaper-project-parser's six compressors save 84 bytes.
    PlugLibrary lib;
    std::string error;
    ASSERT_TRUE(testing::flat_of_project(testing::fixture("rpp/reaper-project-parser__with-external-files.rpp"),
                                         lib.project, error))
        << error;
    // Counted so that the test cannot pass by finding no compressor at all.
    int seen = 0;
    for (std::size_t i = 0; i < lib.project->sections.size(); ++i) {
      const RppSection& s = lib.project->sections[i];
      if (s.name != "VST" || s.args.at(0) != "VST: ReaComp (Cockos)") continue;
      std::vector<std::string> lines;
      for (const auto& line : s.lines) lines.push_back(line.at(0));
      // Shows that the state itself decodes well, so the refusal below comes from the size of 84
      // bytes and not from the base64 or the header.
      EXPECT_EQ(reaeq::decode_state(lines).size(), 84u);
      // No chain is read for this project: the size refusal comes out the same without the chain's
      // facts.
      const PlannedInsert insert = stockplug::dyn3_insert(lib, static_cast<std::int64_t>(i), s.args[0], false);
      EXPECT_EQ(insert.refusal, "its settings were not read (its state is not ReaComp's 92 bytes)");
      EXPECT_TRUE(insert.value_lists.empty());
      ++seen;
    }
    EXPECT_EQ(seen, 6);
  }
}

}  // namespace
}  // namespace korrin
