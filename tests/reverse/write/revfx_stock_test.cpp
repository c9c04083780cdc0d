// Avid's stock dynamics and Channel Strip as REAPER's own effects: the Channel Strip's
// parameters and defaults, its run of entries, Dyn3 as ReaComp, ReaGate or the JS expander (read
// back through faltrix's ReaComp/ReaGate reader to show the calibrations invert), faltrix's bell
// table serving both directions, and the EQ fitting grid, seeds, fits and cache.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_reacomp_layout.h"
#include "plugins/ptx_reaeq_model.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "revfx_capture.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_stock.h"
#include "write/ptx_revfx_stock_fit.h"

namespace korrin {
namespace {

using testing::lines_of;
using testing::RevfxScope;
using Floats = std::array<float, 21>;

// One entry of a run: its lines from BYPASS to the FXID line.
struct Entry {
  std::vector<std::string> lines;
  std::string kind() const { return lines.size() > 1 ? lines[1].substr(0, lines[1].find(' ', 3)) : ""; }
  bool has(const std::string& text) const {
    for (const auto& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The 21 floats of a ReaComp or ReaGate entry.
  Floats floats() const {
    // Zeroed first, so a state too short for all 21 floats leaves the missing ones at 0 instead of
    // reading past its end. An entry with fewer than four lines throws from at(3).
    Floats f{};
    std::string state = compat::base64_decode(trimmed(lines.at(3)));
    // Float i sits at byte 8 + 4 * i, behind an 8-byte header, so float 11 is bytes 52 to 55 and
    // all 21 need 92 bytes.
    for (std::size_t i = 0; i < 21 && 8 + 4 * i + 4 <= state.size(); ++i) {
      std::uint32_t w = 0;
      // The bytes are little-endian, so the highest is shifted in first: 00 00 80 3F gives
      // 0x3F800000, which is 1.0f. Without the unsigned char cast a byte of 0x80 or more could be
      // sign-extended and set all the bits above it.
      for (int k = 3; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(state[8 + 4 * i + static_cast<std::size_t>(k)]);
      f[i] = std::bit_cast<float>(w);
    }
    return f;
  }
  // Takes off the indent, which is not part of the base64 text. The line must hold a character
  // that is not a blank: for an empty or all-blank one, substr gets npos and throws.
  static std::string trimmed(const std::string& s) { return s.substr(s.find_first_not_of(' ')); }
};

// True when a text line of the entries (a line with a blank after its indent: names, presets and
// JS parameters, not base64) reads "nan" or "inf".
bool writes_non_number(const std::string& text) {
  for (const std::string& l : lines_of(text)) {
    const std::size_t at = l.find_first_not_of(' ');
    // Base64 can spell "nan" or "inf" by chance, so a line of one unbroken word is skipped. The
    // check for npos comes first because a blank line has no place to start the second search
    // from.
    if (at == std::string::npos || l.find(' ', at) == std::string::npos) continue;
    if (l.find("nan") != std::string::npos || l.find("inf") != std::string::npos) return true;
  }
  return false;
}

// A new entry starts at each line holding "BYPASS " with its trailing blank, and the lines after
// it belong to it until the next one. Lines ahead of the first BYPASS are dropped, and text
// without one gives an empty vector, so tests assert the size before they index.
std::vector<Entry> entries_of(const std::string& text) {
  std::vector<Entry> out;
  for (const std::string& l : lines_of(text)) {
    if (l.find("BYPASS ") != std::string::npos) out.emplace_back();
    if (!out.empty()) out.back().lines.push_back(l);
  }
  return out;
}

std::string run_strip(const revfx::ChannelStrip& s, revfx::NoteSet& notes, std::vector<std::string>& parts,
                      bool stereo_pair = false, bool keyed = false) {
  // The counter starts afresh in each call, so two runs in one test begin from the same ids. The
  // notes and parts belong to the caller, who must pass new ones wherever their whole content is
  // compared.
  revfx::EntryCounter ids{0x53540000, 0};
  return revfx::channel_strip_to_reaper(s, stereo_pair, keyed, 48000, ids, notes, parts);
}

// ---- Channel Strip parameters ----

TEST(RevfxStockStrip, VocabularyAndDefaults) {
  // The table's size and its entries at 0, 31 and 59 are pinned together, so adding, removing or
  // moving a parameter shows here. Index 59 is the last of the 60.
  EXPECT_EQ(revfx::kStripParams.size(), 60u);
  EXPECT_STREQ(revfx::kStripParams[0].name, "Phase Switch In/Out");
  EXPECT_STREQ(revfx::kStripParams[31].name, "Filter 2 Type");
  EXPECT_DOUBLE_EQ(revfx::kStripParams[31].normalised_default, 0.333333);
  EXPECT_STREQ(revfx::kStripParams[59].name, "Fader Volume On/Off");
  // With no stored values a lookup falls back to the parameter's normalised default, so Fader
  // Volume reads 0.888889 and not 0.
  const revfx::NamedValues none;
  EXPECT_EQ(revfx::param_by_name(none, "Phase Switch In/Out"), 0);
  EXPECT_EQ(revfx::param_by_name(none, "Process Order"), 0);
  EXPECT_DOUBLE_EQ(revfx::param_by_name(none, "Fader Volume"), 0.888889);
  // When a name is stored twice the first value wins: 0.2, not 0.9.
  const revfx::NamedValues twice = {{"Cmp Ratio", 0.2}, {"Cmp Ratio", 0.9}};
  EXPECT_DOUBLE_EQ(revfx::param_by_name(twice, "Cmp Ratio"), 0.2);
  struct Case {
    double trim;
    bool touched;
  };
  // A value counts as touched only when it leaves its default by more than a small tolerance. For
  // Input Trim 0.50005 is 0.00005 off and still untouched, while 0.5002 is 0.0002 off and touched,
  // so the limit lies between the two.
  for (const Case c : {Case{0.50005, false}, Case{0.5002, true}, Case{0.5, false}}) {
    EXPECT_EQ(revfx::is_channel_strip_param({{"Input Trim", c.trim}}, "Input Trim"), c.touched) << c.trim;
  }
  // Process Order reads 0 when absent, so 1 is a real change, and still the answer is false: a
  // differing value alone does not make this name count.
  EXPECT_FALSE(revfx::is_channel_strip_param({{"Process Order", 1}}, "Process Order"));
}

TEST(RevfxStockStrip, EmptyMapGivesTheDefaults) {
  const revfx::ChannelStrip s = revfx::channel_strip_params({});
  EXPECT_EQ(s.name, "Channel Strip");
  EXPECT_FALSE(s.polarity);
  EXPECT_EQ(s.input_trim_db, 0);
  EXPECT_TRUE(s.eq_on && s.eq_present && s.filters_on && s.filters_present && s.dynamics_on);
  // The bands are switched in but have 0 dB of gain, so an untouched strip is flat although its EQ
  // is on.
  for (const auto& b : s.bands) {
    EXPECT_TRUE(b.in);
    EXPECT_FALSE(b.shelf);
    EXPECT_EQ(b.gain_db, 0);
    EXPECT_EQ(b.frequency, 1000);
    EXPECT_EQ(b.q, 1);
  }
  EXPECT_FALSE(s.filters[0].in);
  EXPECT_FALSE(s.filters[1].in);
  // Both ratios default to 1, which is no expansion and no compression. That is why an untouched
  // strip writes no dynamics entry even though dynamics_on is true.
  EXPECT_EQ(s.expander.ratio, 1);
  EXPECT_EQ(s.expander.threshold_db, -80);
  EXPECT_EQ(s.expander.release_ms, 200);
  // The strip holds milliseconds, while the stored "Exp Hold Time" is in seconds: 0.001 s is this
  // 1 ms, and it counts as not set.
  EXPECT_DOUBLE_EQ(s.expander.hold_ms, 1);
  EXPECT_FALSE(s.expander.hold_set);
  EXPECT_EQ(s.compressor.ratio, 1);
  EXPECT_EQ(s.compressor.threshold_db, -24);
  EXPECT_EQ(s.compressor.release_ms, 200);
  // The detector filter is in by default, as a high-pass at 20 Hz. On ReaComp's 0 to 1 scale that
  // is 20 / 20000 = 0.001, low enough for the expander to leave out without a note.
  EXPECT_TRUE(s.side_chain.filter_in);
  EXPECT_EQ(s.side_chain.filter_type, 0);
  EXPECT_EQ(s.side_chain.filter_frequency, 20);
  EXPECT_FALSE(s.fader_written);
}

TEST(RevfxStockStrip, ValuesByName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    // These values are in real units (dB, seconds, Hz, type numbers), unlike the normalised ones
    // that param_by_name and is_channel_strip_param take.
    revfx::StripValues values;
    // A plain function pointer is enough because the lambdas below capture nothing. A check that
    // needed a local variable would no longer convert.
    bool (*check)(const revfx::ChannelStrip&);
  };
  // Type numbers are rounded to the nearest integer, so 2.4 gives 2 and 2.6 gives 3. They are held
  // to the int32 range before the cast, since casting a double outside that range is undefined
  // behaviour: 1e29 ends at 2147483647. The pairs on either side of a limit (hold 0.001 and
  // 0.0011, depth -35.96 and -35.9) fix where a value starts to count as set.
  const std::vector<Case> cases = {
      {"middle band types are never read", {{"EQ Low-Mid Type", 1}, {"EQ High-Mid Type", 1}, {"EQ Low Type", 1}},
       [](const revfx::ChannelStrip& s) { return s.bands[0].shelf && !s.bands[1].shelf && !s.bands[2].shelf; }},
      {"type 2.4 is band-pass", {{"Filter 2 Type", 2.4}}, [](const revfx::ChannelStrip& s) { return s.filters[1].type == 2; }},
      {"type 2.6 is notch", {{"Filter 2 Type", 2.6}}, [](const revfx::ChannelStrip& s) { return s.filters[1].type == 3; }},
      {"a stored 1e29 never reaches an integer cast", {{"Filter 2 Type", 1e29}, {"Sc Source", -1e29}},
       [](const revfx::ChannelStrip& s) { return s.filters[1].type == 2147483647 && s.side_chain.source < -2147483000; }},
      {"hold 0.001 s is not set", {{"Exp Hold Time", 0.001}}, [](const revfx::ChannelStrip& s) { return !s.expander.hold_set; }},
      {"hold 0.0011 s is set", {{"Exp Hold Time", 0.0011}}, [](const revfx::ChannelStrip& s) { return s.expander.hold_set; }},
      {"depth -35.96 not set", {{"Cmp Depth", -35.96}}, [](const revfx::ChannelStrip& s) { return !s.compressor.depth_set; }},
      {"depth -35.9 set", {{"Cmp Depth", -35.9}}, [](const revfx::ChannelStrip& s) { return s.compressor.depth_set; }},
      {"a non-finite value counts as absent", {{"Cmp Threshold", nan}, {"EQ Low Gain", inf}, {"Input Trim", -inf}},
       [](const revfx::ChannelStrip& s) { return s.compressor.threshold_db == -24 && s.bands[0].gain_db == 0 && s.input_trim_db == 0; }},
      {"fader written from 0.005 dB", {{"Fader Volume", 0.005}}, [](const revfx::ChannelStrip& s) { return s.fader_written; }},
      {"fader switched off", {{"Fader Volume", 3}, {"Fader Volume On/Off", 0}}, [](const revfx::ChannelStrip& s) { return !s.fader_written; }},
      {"range changed", {{"Dynamics Range", 1}}, [](const revfx::ChannelStrip& s) { return s.range_changed; }},
      {"order changed", {{"Process Order", -0.5}}, [](const revfx::ChannelStrip& s) { return s.order_changed; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(revfx::channel_strip_params(c.values))) << c.what;
}

// ---- Channel Strip to REAPER effects ----

TEST(RevfxStockStrip, InsertAlwaysWritesBothEqEntries) {
  RevfxScope scope;
  revfx::NoteSet notes;
  std::vector<std::string> parts;
  // A trim of 0.004 dB is too small to matter: it adds neither an entry nor a note, so just the
  // two EQ entries come out.
  const std::string text = run_strip(revfx::channel_strip_params({{"Input Trim", 0.004}}), notes, parts);
  const auto e = entries_of(text);
  // ASSERT rather than EXPECT, because the lines below index e[0] and e[1] and must not run on a
  // shorter vector.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(e[0].has("Channel Strip EQ (ReaEQ)"));
  EXPECT_TRUE(e[1].has("Channel Strip Filters (ReaEQ)"));
  EXPECT_TRUE(e[1].has("FXID"));
  // The parts are named in the order the entries are written, EQ before filters.
  EXPECT_EQ(parts, (std::vector<std::string>{"EQ", "filters"}));
  EXPECT_TRUE(notes.notes.empty());
  EXPECT_FALSE(writes_non_number(text));
}

TEST(RevfxStockStrip, DynamicsChoicesAndValues) {
  RevfxScope scope;
  struct Case {
    const char* what;
    revfx::StripValues values;
    bool keyed;
    std::vector<std::string> parts;
    std::vector<std::string> notes;
  };
  const std::string key_note = "side chain set to Key with no key input wired: it detects on its own signal";
  // The expander turns into a gate between ratios 9.98 and 9.99, not exactly at 10. Makeup alone
  // is enough for a compressor entry even at ratio 1. Makeup 8 takes a second entry but
  // "compressor" still appears once in the parts, so parts cannot be used to count entries. In the
  // last case 0.6 s is 600 ms against a top of 500, and knee 30 is past 24, so both notes are due.
  const std::vector<Case> cases = {
      {"ratio 9.99 gates", {{"Exp Ratio", 9.99}}, false, {"EQ", "filters", "gate"},
       {"expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor"}},
      {"ratio 9.98 expands", {{"Exp Ratio", 9.98}}, false, {"EQ", "filters", "expander"},
       // the default detector high-pass at 20 Hz (0.001) is within what the expander ignores
       {"expander depth (its floor) not carried: REAPER's Downward Expander has none"}},
      {"a 200 Hz detector high-pass is not carried on the expander", {{"Exp Ratio", 4}, {"Sc Filter Frequency", 200}},
       false, {"EQ", "filters", "expander"},
       {"expander depth (its floor) not carried: REAPER's Downward Expander has none",
        "expander side-chain filter not carried"}},
      {"ratio 1 with makeup 3", {{"Cmp Gain Makeup", 3}}, false, {"EQ", "filters", "compressor"}, {}},
      {"makeup 8 adds a volume entry", {{"Cmp Gain Makeup", 8}}, false, {"EQ", "filters", "compressor"}, {}},
      {"key on a keyed insert", {{"Cmp Ratio", 4}, {"Sc Source", 1}, {"Sc Filter In/Out", 0}}, true,
       {"EQ", "filters", "compressor"}, {}},
      {"key with no key wired", {{"Cmp Ratio", 4}, {"Sc Source", 1}}, false, {"EQ", "filters", "compressor"}, {key_note}},
      {"long times held", {{"Cmp Ratio", 2}, {"Cmp Attack Time", 0.6}, {"Cmp Knee", 30}}, false,
       {"EQ", "filters", "compressor"},
       {"compressor time past ReaComp's range held at its top (attack 500 ms, release 5 s)",
        "compressor knee past ReaComp's 24 dB held at 24"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New notes and parts for each case, because the comparisons below want the exact lists in the
    // exact order and leftovers from an earlier case would break them.
    revfx::NoteSet notes;
    std::vector<std::string> parts;
    const std::string text = run_strip(revfx::channel_strip_params(c.values), notes, parts, false, c.keyed);
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(notes.notes, c.notes);
    EXPECT_FALSE(writes_non_number(text));
  }
  // The values of the choices above.
  revfx::NoteSet notes;
  std::vector<std::string> parts;
  auto e = entries_of(run_strip(revfx::channel_strip_params({{"Cmp Gain Makeup", 3}}), notes, parts));
  ASSERT_EQ(e.size(), 3u);
  Floats f = e[2].floats();
  // ReaComp's ratio slot holds (ratio - 1) / 99, so ratio 1 is 0 and ratio 4 would be 3 / 99.
  EXPECT_EQ(f[reacomp_layout::comp::kRatio], 0.0f);
  // A makeup of 3 dB fits into the wet slot as a linear gain: 10^(3 / 20) is about 1.413.
  EXPECT_FLOAT_EQ(f[reacomp_layout::comp::kWet], static_cast<float>(std::pow(10.0, 3.0 / 20)));
  e = entries_of(run_strip(revfx::channel_strip_params({{"Cmp Gain Makeup", 8}}), notes, parts));
  ASSERT_EQ(e.size(), 4u);
  // Makeup of 8 dB does not go into the wet slot at all. The slot stays at 1 (0 dB) and the whole
  // 8 dB moves to the volume entry behind it, so the gain is not applied twice.
  EXPECT_EQ(e[2].floats()[reacomp_layout::comp::kWet], 1.0f);
  EXPECT_TRUE(e[3].has("utility/volume"));
  EXPECT_TRUE(e[3].has("Channel Strip makeup +8.0 dB"));
  e = entries_of(run_strip(revfx::channel_strip_params({{"Cmp Ratio", 4}, {"Sc Source", 1}}), notes, parts, false, true));
  // Compared as bits, not with a tolerance, so even the neighbouring float fails. The gate below
  // must carry the same pattern in its own detector slot.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(e[2].floats()[reacomp_layout::comp::kDetectorInput]), 0x3af1d48cu);
  e = entries_of(run_strip(revfx::channel_strip_params({{"Exp Ratio", 20}, {"Sc Source", 1}}), notes, parts, false, true));
  f = e[2].floats();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f[reacomp_layout::gate::kDetectorInput]), 0x3af1d48cu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f[reacomp_layout::gate::kLast]), 0x3f0b162bu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f[reacomp_layout::gate::kNoise]), 0x3307d1a3u);
  // A clip never knows its hysteresis: the factor stays 1.
  revfx::ChannelStrip clip;
  clip.name = "Clip Effects";
  clip.expander.ratio = 20;
  clip.expander.hysteresis = 6;
  e = entries_of(run_strip(clip, notes, parts));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].floats()[reacomp_layout::gate::kHysteresis], 1.0f);
}

TEST(RevfxStockStrip, ClipEffectsEqNote) {
  RevfxScope scope;
  const std::string note = "EQ written as Channel Strip plays it (measured 26 Sep); checked on a Clip Effects bell, "
                           "which matches Pro Tools to -109 dB";
  struct Case {
    const char* name;
    double gain;
    bool in;
    bool noted;
  };
  for (const Case c : {Case{"Clip Effects", 3, true, true}, Case{"Clip Effects", 0.04, true, false},
                       Case{"Clip Effects", 3, false, false}, Case{"Channel Strip", 3, true, false}}) {
    revfx::ChannelStrip s;
    s.name = c.name;
    // Has to be set by hand: a strip built without channel_strip_params does not write its EQ
    // otherwise.
    s.eq_present = true;
    s.bands[1].gain_db = c.gain;
    s.bands[1].in = c.in;
    revfx::NoteSet notes;
    std::vector<std::string> parts;
    run_strip(s, notes, parts);
    EXPECT_EQ(notes.has(note), c.noted) << c.name << " " << c.gain << " " << c.in;
  }
}

TEST(RevfxStockStrip, SideChainNotesOnlyWithDynamics) {
  RevfxScope scope;
  const std::string linked = "side chain All-Linked not carried: each side of the stereo pair detects on its own";
  revfx::ChannelStrip clip;
  clip.name = "Clip Effects";
  clip.side_chain.source = 2;
  revfx::NoteSet notes;
  std::vector<std::string> parts;
  // Both ratios are still 1, so there is nothing to write and the text is empty. This check has to
  // come before the run with a compressor, because both runs share the same notes and a linked
  // note from the second would make the negative check fail.
  EXPECT_EQ(run_strip(clip, notes, parts, true), "");
  EXPECT_FALSE(notes.has(linked));
  // Any ratio above 1 gives the detector something to drive, and only then does its linking matter
  // enough for a note.
  clip.compressor.ratio = 3;
  run_strip(clip, notes, parts, true);
  EXPECT_TRUE(notes.has(linked));
}

TEST(RevfxStockStrip, EqAndFilterBands) {
  RevfxScope scope;
  revfx::NoteSet notes;
  std::vector<std::string> parts;
  // Shelves move away from the band's centre: the low one up, the high one down.
  revfx::ChannelStrip s = revfx::channel_strip_params({{"EQ Low Type", 1}, {"EQ Low Gain", 12}, {"EQ Low Frequency", 100},
                                                       {"EQ High Type", 1}, {"EQ High Gain", 12}, {"EQ High Frequency", 10000},
                                                       {"Filter 1 In/Out", 1}, {"Filter 1 Type", 0}, {"Filter 1 Slope 12/24dB", 1},
                                                       {"Filter 2 In/Out", 1}, {"Filter 2 Type", 2}, {"Filter 2 Slope 12/24dB", 1}});
  const auto e = entries_of(run_strip(s, notes, parts));
  ASSERT_EQ(e.size(), 2u);
  // The ReaEQ state: 33, band count, then per band type, enabled, frequency, gain, width, 1 byte.
  const auto bands_of = [](const Entry& entry) {
    std::string state;
    for (std::size_t i = 3; i + 1 < entry.lines.size() && entry.lines[i].find('>') == std::string::npos &&
                            entry.lines[i].find('"') == std::string::npos; ++i) {
      state += compat::base64_decode(Entry::trimmed(entry.lines[i]));
    }
    std::vector<std::pair<std::uint32_t, double>> out;  // type, frequency
    // Under 8 bytes there is no full header. Returning no bands makes the size assertions fail
    // with a clear message instead of letting at(4) throw.
    if (state.size() < 8) return out;
    // Reads only the low byte of the count, which is enough for up to 255 bands.
    const std::uint32_t n = static_cast<unsigned char>(state.at(4));
    for (std::uint32_t k = 0; k < n; ++k) {
      // A band is 4 + 4 + 8 + 8 + 8 + 1 = 33 bytes, so band 1 starts at 8 + 33 = 41 and its
      // frequency, 8 bytes further in, is at 49 to 56.
      const std::size_t at = 8 + k * 33;
      std::uint64_t bits = 0;
      for (int b = 7; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(state[at + 8 + static_cast<std::size_t>(b)]);
      out.emplace_back(static_cast<unsigned char>(state[at]), std::bit_cast<double>(bits));
    }
    return out;
  };
  const auto eq = bands_of(e[0]);
  ASSERT_EQ(eq.size(), 4u);
  EXPECT_EQ(eq[0].first, 0u);
  // Only the direction of the move is checked here, not its size: the low shelf must land above
  // 100 Hz and the high one below 10000 Hz.
  EXPECT_GT(eq[0].second, 100.0);
  EXPECT_EQ(eq[3].first, 1u);
  EXPECT_LT(eq[3].second, 10000.0);
  const auto filters = bands_of(e[1]);
  // Filter 2 also asks for the 24 dB slope, but doubling applies to the high-pass and not to the
  // band-pass, hence three bands and not four.
  ASSERT_EQ(filters.size(), 3u);  // the 24 dB/oct high-pass twice, the band-pass once
  EXPECT_EQ(filters[0].first, 4u);
  EXPECT_EQ(filters[1].first, 4u);
  EXPECT_EQ(filters[2].first, 7u);
}

// ---- Dyn3 ----

std::vector<float> comp_values(float knee, float ratio, float attack, float release, float gain, float threshold) {
  // Fourteen slots, the first six in the order of the arguments. The rest stay 0, which leaves
  // both detector filters out (slots 7 to 12) and the external key off (slot 13).
  std::vector<float> v(14, 0.0f);
  v[0] = knee;
  v[1] = ratio;
  v[2] = attack;
  v[3] = release;
  v[4] = gain;
  v[5] = threshold;
  return v;
}

TEST(RevfxStockDyn, CompressorValuesAndNotes) {
  RevfxScope scope;
  struct Case {
    const char* what;
    std::vector<float> values;
    std::int32_t channels;
    std::size_t entries;
    std::size_t index;
    float expected;
    std::vector<std::string> notes;
  };
  const std::string wide = "Dyn3 External Key on with no key input, on a track wider than stereo: Pro Tools hears "
                           "silence there and never acts; here it detects on its own signal";
  std::vector<float> keyed_wide = comp_values(0, 4, 0.01f, 0.2f, 0, -20);
  // Slot 13 is the compressor's external key switch; the expander's layout is one longer and has
  // it in slot 14.
  keyed_wide[13] = 1;
  // Each row pins one ReaComp float by its index. Ratio 200 would be 199 / 99, about 2.01, so it
  // is held to 1. A threshold of -20 dB is shifted to -19.663 dB before it becomes a linear gain.
  // With +12 dB the makeup slot stays at 1 and a second entry holds the gain. Infinite gain reads
  // as 0, which is also why that row has one entry. The key feeds the detector only on a stereo
  // track; at 1 or 6 channels the detector slot stays 0.
  const std::vector<Case> cases = {
      {"ratio 1 writes 0", comp_values(0, 1, 0.01f, 0.2f, 0, -20), 2, 1, 1, 0.0f, {}},
      {"ratio 200 held to 1", comp_values(0, 200, 0.01f, 0.2f, 0, -20), 2, 1, 1, 1.0f, {}},
      {"threshold -20", comp_values(0, 4, 0.01f, 0.2f, 0, -20), 2, 1, 0,
       static_cast<float>(std::pow(10.0, -19.663 / 20)), {}},
      {"gain +12 gives makeup 1", comp_values(0, 4, 0.01f, 0.2f, 12, -20), 2, 2, 11, 1.0f, {}},
      {"gain -3 is 0 dB", comp_values(0, 4, 0.01f, 0.2f, -3, -20), 2, 1, 11, 1.0f, {}},
      {"external key on a wide track", keyed_wide, 6, 1, 8, 0.0f, {wide}},
      {"external key on a mono track", keyed_wide, 1, 1, 8, 0.0f, {wide}},
      {"external key on a stereo track", keyed_wide, 2, 1, 8, revfx::key_input_value(),
       {"Dyn3 External Key on with no key input: Pro Tools hears silence there, so the compressor never acts (its "
        "gain still applies); REAPER's does the same, keyed from the track's empty channels 3/4"}},
      {"not a number reads as 0", comp_values(std::numeric_limits<float>::quiet_NaN(), 4, 0.01f, 0.2f,
                                              std::numeric_limits<float>::infinity(), -20), 2, 1, 14, 0.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revfx::NoteSet notes;
    revfx::EntryCounter ids{100, 0};
    const std::string text = revfx::dyn3_compressor_to_reaper({c.values, false, c.channels}, ids, notes);
    const auto e = entries_of(text);
    ASSERT_EQ(e.size(), c.entries);
    EXPECT_FLOAT_EQ(e[0].floats()[c.index], c.expected);
    EXPECT_EQ(notes.notes, c.notes);
    // The counter moves on by one for each entry written, including the extra gain entry, so a
    // later device sharing it continues with an unused number.
    EXPECT_EQ(ids.counter, c.entries);
    EXPECT_FALSE(writes_non_number(text));
  }
  revfx::NoteSet notes;
  revfx::EntryCounter ids{100, 0};
  const auto e = entries_of(revfx::dyn3_compressor_to_reaper({comp_values(0, 4, 0.01f, 0.2f, 12, -20), false, 2}, ids, notes));
  EXPECT_TRUE(e[1].has("Dyn3 gain +12.0 dB"));
  EXPECT_TRUE(e[1].has("FXID"));
}

TEST(RevfxStockDyn, ExpanderGateChoices) {
  RevfxScope scope;
  // Fifteen slots: range, ratio, attack, release, hold (left at 0), threshold, and the external
  // key in slot 14. The order differs from the compressor's, where slot 0 is the knee and slot 4
  // the gain.
  const auto values = [](float range, float ratio, float attack, float release) {
    std::vector<float> v(15, 0.0f);
    v[0] = range;
    v[1] = ratio;
    v[2] = attack;
    v[3] = release;
    v[5] = -40;
    return v;
  };
  struct Case {
    const char* what;
    std::vector<float> values;
    const char* kind;  // "<VST" for ReaGate, "<JS" for the expander
    std::vector<std::string> notes;
  };
  const std::string depth = "expander depth (its floor) not carried: REAPER's Downward Expander has none";
  // A range of -100 dB is deep enough that losing the floor needs no note, while -99 already gets
  // one. Ratio 100 becomes a gate silently, but ratio 20 is an approximation and says so.
  const std::vector<Case> cases = {
      {"ratio 2 at -100 dB", values(-100, 2, 0.001f, 0.1f), "<JS", {}},
      {"ratio 2 at -99 dB", values(-99, 2, 0.001f, 0.1f), "<JS", {depth}},
      {"ratio 100 gate", values(-40, 100, 0.001f, 0.1f), "<VST", {}},
      {"ratio 20 gate", values(-40, 20, 0.001f, 0.1f), "<VST",
       {"expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    revfx::NoteSet notes;
    revfx::EntryCounter ids{0, 0};
    const auto e = entries_of(revfx::dyn3_expander_to_reaper({c.values, false, 2}, ids, notes));
    ASSERT_EQ(e.size(), 1u);
    // The kind must begin at the line's first '<', which leaves the indent free but does not
    // accept a match further along the line.
    EXPECT_EQ(e[0].lines[1].find(c.kind), e[0].lines[1].find('<'));
    EXPECT_EQ(notes.notes, c.notes);
  }
  // Range -40 dB: attack 1 ms lengthened to 2 ms, release 100 ms shortened to 55 ms.
  revfx::NoteSet notes;
  revfx::EntryCounter ids{0, 0};
  // Slot 1 is attack over 500 ms and slot 2 release over 5000 ms, so 2 / 500 = 0.004 and 55 / 5000
  // = 0.011.
  Floats f = entries_of(revfx::dyn3_expander_to_reaper({values(-40, 100, 0.001f, 0.1f), false, 2}, ids, notes))[0].floats();
  EXPECT_FLOAT_EQ(f[1], 0.004f);
  EXPECT_FLOAT_EQ(f[2], 0.011f);
  // At a range of -10 dB the times go through unchanged: 1 / 500 = 0.002 and 100 / 5000 = 0.02.
  // The correction therefore depends on the range and is no fixed factor.
  f = entries_of(revfx::dyn3_expander_to_reaper({values(-10, 100, 0.001f, 0.1f), false, 2}, ids, notes))[0].floats();
  EXPECT_FLOAT_EQ(f[1], 0.002f);
  EXPECT_FLOAT_EQ(f[2], 0.02f);
  // External key with no key input on a stereo track: a keyed gate, whatever the ratio.
  std::vector<float> v = values(-40, 2, 0.001f, 0.1f);
  // Ratio 2 without the key would give the JS expander, as in the first case above; the key alone
  // turns it into a gate.
  v[14] = 1;
  // Emptied so that the size checked below counts the notes of this run only.
  notes = {};
  f = entries_of(revfx::dyn3_expander_to_reaper({v, false, 2}, ids, notes))[0].floats();
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f[7]), 0x3af1d48cu);
  EXPECT_EQ(notes.notes.size(), 1u);
}

TEST(RevfxStockDyn, SideChainFilters) {
  std::vector<float> v(14, 0.0f);
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, float>> set;
    double lp, hp;
    std::size_t notes;
  };
  // Each filter takes three slots from its base index (7 or 10): frequency, type (0 band, 1 pass)
  // and switch. The results are on a scale of 20000 Hz, so 200 Hz gives 0.01 and 30000 Hz is held
  // to 1. A low-pass of 1 and a high-pass of 0 mean no filtering. A band filter has no
  // counterpart, so when it is in it leaves both values open and adds a note.
  const std::vector<Case> cases = {
      {"both out", {{8, 0}, {11, 0}}, 1, 0, 0},
      {"a band filter switched out is ignored", {{7, 500}, {8, 0}, {9, 0}}, 1, 0, 0},
      {"pass filters", {{7, 30000}, {8, 1}, {9, 1}, {10, 200}, {11, 1}, {12, 1}}, 1, 0.01, 0},
      {"band filter in", {{7, 500}, {8, 0}, {9, 1}}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> values = v;
    for (const auto& [i, x] : c.set) values[i] = x;
    revfx::NoteSet notes;
    const auto [lp, hp] = revfx::dyn3_key_filters(values, 7, 10, notes);
    EXPECT_DOUBLE_EQ(lp, c.lp) << c.what;
    EXPECT_NEAR(hp, c.hp, 1e-9) << c.what;
    EXPECT_EQ(notes.notes.size(), c.notes) << c.what;
  }
}

// faltrix's reader of ReaComp and ReaGate, fed the entry this converter writes: a project of one
// chain holding the entry's state lines.
struct FaltrixReader {
  PlugLibrary lib;
  explicit FaltrixReader(const Entry& entry) {
    RppSection chain;
    chain.name = "FXCHAIN";
    chain.lines.push_back({"BYPASS", "0", "0", "0"});
    // The BYPASS line has to come before the plug-in in this order, just as it does in an entry's
    // text.
    chain.order.push_back({'L', 0});
    chain.order.push_back({'K', 1});
    // Refers to the plug-in by its position in sections below, where the chain is 0 and the
    // plug-in 1. Swapping the two there would break this index, the 'K' item and root.
    chain.children.push_back(1);
    RppSection vst;
    vst.name = "VST";
    // The name is ReaComp's even when the entry is a gate; the gate flag given to control()
    // decides how the floats are read.
    vst.args = {"VST: ReaComp (Cockos)", "reacomp.dll", "0", "", "1919247213<5653547265636D726561636F6D700000>", ""};
    for (std::size_t i = 2; i < 5; ++i) vst.lines.push_back({Entry::trimmed(entry.lines.at(i))});
    lib.own_project().sections = {chain, vst};
    lib.own_project().root = 0;
    lib.read_chain(0);
  }
  // Reads one control back by name. A missing list or control gives NaN, which fails every
  // EXPECT_NEAR, whereas a 0 could pass for a real value.
  double control(bool gate, const char* name) {
    const PlannedInsert insert = stockplug::dyn3_insert(lib, 1, "VST: ReaComp (Cockos)", gate);
    EXPECT_FALSE(insert.refused) << insert.refusal;
    // A refusal only records a failure and the function goes on, so the empty list has to be
    // caught before front() is called on it.
    if (insert.value_lists.empty()) return std::nan("");
    const PlugValue* v = insert.value_lists.front().find(name);
    return v == nullptr ? std::nan("") : v->real;
  }
};

TEST(RevfxStockDyn, CalibrationsInvertFaltrixs) {
  RevfxScope scope;
  revfx::NoteSet notes;
  revfx::EntryCounter ids{0, 0};
  // Compressor: threshold -20 dB, ratio 4, attack 10 ms, release 200 ms, knee 6 dB, gain 3 dB.
  const auto comp = entries_of(revfx::dyn3_compressor_to_reaper({comp_values(6, 4, 0.01f, 0.2f, 3, -20), false, 2}, ids, notes));
  ASSERT_EQ(comp.size(), 1u);
  FaltrixReader c(comp[0]);
  struct Back {
    const char* control;
    double value;
  };
  // The control names depend on the device: d_sldG is the knee and d_sldD the gain here, but in
  // the gate below they are the range and the hold.
  for (const Back b : {Back{"d_sldC", -20}, Back{"d_sld2", 4}, Back{"d_sld1", 0.01}, Back{"d_sld3", 0.2},
                       Back{"d_sldG", 6}, Back{"d_sldD", 3}}) {
    // The tolerance is relative to the value, and fabs keeps it positive for thresholds and ranges
    // below 0.
    EXPECT_NEAR(c.control(false, b.control), b.value, 1e-6 * std::fabs(b.value)) << b.control;
  }
  // Gate: range -40 dB, threshold -40 dB, attack 1 ms, release 100 ms, hold 50 ms.
  std::vector<float> g(15, 0.0f);
  g[0] = -40;
  g[1] = 100;
  g[2] = 0.001f;
  g[3] = 0.1f;
  g[4] = 0.05f;
  g[5] = -40;
  const auto gate = entries_of(revfx::dyn3_expander_to_reaper({g, false, 2}, ids, notes));
  FaltrixReader r(gate[0]);
  // At a range of -40 dB the gate is written with attack 2 ms and release 55 ms, so reading back 1
  // ms and 100 ms shows that the reader undoes the correction for the range as well as the
  // scaling.
  for (const Back b : {Back{"d_sldC", -40}, Back{"d_sldG", -40}, Back{"d_sld1", 0.001}, Back{"d_sld3", 0.1},
                       Back{"d_sldD", 0.05}}) {
    EXPECT_NEAR(r.control(true, b.control), b.value, 1e-6 * std::fabs(b.value)) << b.control;
  }
}

// ReaComp to Dyn3 the way faltrix writes it, and back: threshold -20 dB, ratio 4, attack 10 ms,
// release 200 ms, knee 6 dB come back within 1e-6 relative. The Dyn3 controls are taken in the
// order the compressor's control values hold them (knee, ratio, attack, release, gain,
// threshold): a mismatch would show here.
TEST(RevfxStockDyn, ReaCompThroughDyn3AndBack) {
  RevfxScope scope;
  namespace comp = reacomp_layout::comp;
  Floats rc{};
  // 0.1 is -20 dB as a linear gain. The compressor cases above shift -20 dB to -19.663 dB on the
  // way out, so 0.1 can only return unchanged if the reader takes the same shift off.
  rc[comp::kThreshold] = 0.1f;
  rc[comp::kRatio] = 3.0f / 99;
  rc[comp::kAttack] = 10.0f / 500;
  rc[comp::kRelease] = 200.0f / 5000;
  rc[comp::kKnee] = 6.0f / 24;
  rc[comp::kWet] = 1;
  // Full scale leaves the detector's low-pass open; the 0 from Floats{} would set it to the bottom
  // of its range. The high-pass is open at 0 and needs no line.
  rc[comp::kDetectorLowPass] = 1;
  const auto written = entries_of(revfx::reagate_reacomp_entry(false, rc, false, 0, "", ""));
  FaltrixReader faltrix(written[0]);
  std::vector<float> dyn3(14, 0.0f);
  const char* order[6] = {"d_sldG", "d_sld2", "d_sld1", "d_sld3", "d_sldD", "d_sldC"};
  for (std::size_t i = 0; i < 6; ++i) dyn3[i] = static_cast<float>(faltrix.control(false, order[i]));
  revfx::NoteSet notes;
  revfx::EntryCounter ids{0, 0};
  const Floats back = entries_of(revfx::dyn3_compressor_to_reaper({dyn3, false, 2}, ids, notes))[0].floats();
  struct Back {
    const char* what;
    std::size_t index;
    double value;
  };
  for (const Back b : {Back{"threshold", comp::kThreshold, 0.1}, Back{"ratio", comp::kRatio, 3.0 / 99},
                       Back{"attack", comp::kAttack, 0.02}, Back{"release", comp::kRelease, 0.04},
                       Back{"knee", comp::kKnee, 0.25}, Back{"makeup", comp::kWet, 1}}) {
    EXPECT_NEAR(back[b.index], b.value, 1e-6 * b.value) << b.what;
  }
  // Plain values inside ReaComp's ranges must make the trip without any remark.
  EXPECT_TRUE(notes.notes.empty());
}

// ---- shared numeric helpers ----

TEST(RevfxStockEq, GainQIsFaltrixsTable) {
  struct Case {
    double gain, q, expected;
  };
  // The Q is held to 0.1 to 10 and then scaled by a factor that depends on the gain. Beyond the
  // table's end the factor stays put: 18 dB and 30 dB both give 0.33809.
  const std::vector<Case> cases = {
      {0, 1, 1}, {0, 0.05, 0.1}, {0, 20, 10},
      {6, 1, 0.99991}, {18, 1, 0.33809}, {30, 1, 0.33809}, {-6, 2, 2 * 0.99159},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(revfx::eq_gain_q(c.gain, c.q), c.expected, 1e-9) << c.gain << " " << c.q;
    // Exact equality on purpose: both directions have to use the same table, or a band would drift
    // a little on each round trip.
    EXPECT_EQ(revfx::eq_gain_q(c.gain, c.q), reaeq::band_q(c.gain, c.q));
  }
  // A gain that is not a number gives the same result as 0 dB, so no NaN reaches the written
  // state.
  EXPECT_EQ(revfx::eq_gain_q(std::nan(""), 1), 1);
  // At 0 dB a Q of 1 / sqrt(2) gives 1, while Q 100 ends at the limit of 0.91287 instead of
  // running on.
  EXPECT_DOUBLE_EQ(revfx::shelf_q(0, 100), 0.9128709291752769);
  EXPECT_DOUBLE_EQ(revfx::shelf_q(std::nan(""), 1), 0.9128709291752769);
  EXPECT_NEAR(revfx::shelf_q(0, 1 / std::sqrt(2.0)), 1.0, 1e-12);
}

// ---- EQ fitting ----

revfx::EqFit fit_of(std::int32_t kind, double f, double gain, double q, bool high = false, std::int32_t order = 2) {
  // Fills in only what is asked for: kind 0 is a bell, 1 a shelf, 2 a pass filter and 3 a notch,
  // high picks the high shelf or high-pass, and order 1 is 6 dB per octave. The bands stay empty
  // until eq_model_seed makes them, and eq_model_fit then works on those.
  revfx::EqFit fit;
  fit.kind = kind;
  fit.frequency = f;
  fit.gain_db = gain;
  fit.q = q;
  fit.high = high;
  fit.order = order;
  return fit;
}

TEST(RevfxStockFit, Grids) {
  struct Case {
    double rate;
    std::size_t points;
    double last;
  };
  // The number of points is the same at each rate and only the last frequency moves, to 0.48 of
  // the rate and so just under half of it: 21168 Hz at 44.1 kHz, 92160 Hz at 192 kHz.
  for (const Case c : {Case{44100, 248, 0.48 * 44100}, Case{48000, 248, 0.48 * 48000}, Case{192000, 248, 0.48 * 192000}}) {
    const revfx::EqGrid g = revfx::eq_model_grid(fit_of(0, 1000, 6, 1), c.rate);
    EXPECT_EQ(g.points.size(), c.points) << c.rate;
    EXPECT_NEAR(g.points.back().frequency, c.last, 1e-6) << c.rate;
    // The limit does not follow the rate, so at 192 kHz many points lie above it; ResponseModes
    // shows how those are scored.
    EXPECT_EQ(g.limit, 20000);
  }
  EXPECT_NEAR(revfx::eq_model_grid(fit_of(0, 1000, 6, 1), 44100).points.back().frequency, 21168, 1e-6);
}

TEST(RevfxStockFit, Seeds) {
  // The HF shelf of FoolMe's EQ3 7-Band: a shelf at Q 0.77839 and two bands of -2.176 and +2.176 dB.
  revfx::EqFit shelf = fit_of(1, 1800, 5.4514, 1, true);
  // The last argument allows a steep shelf to be split. The two helpers sit evenly around the
  // corner on a log scale (1538.61 * 2105.79 is about 1800 squared) with opposite gains, so they
  // steepen the slope and cancel further out.
  revfx::eq_model_seed(shelf, 48000, true);
  ASSERT_EQ(shelf.bands.size(), 3u);
  EXPECT_NEAR(shelf.bands[0].q, 0.77839, 1e-5);
  EXPECT_NEAR(shelf.bands[1].frequency, 1538.61, 0.01);
  EXPECT_NEAR(shelf.bands[1].gain_db, -2.176, 1e-3);
  EXPECT_NEAR(shelf.bands[2].frequency, 2105.79, 0.01);
  EXPECT_NEAR(shelf.bands[2].gain_db, 2.176, 1e-3);
  revfx::EqFit unsplit = fit_of(1, 1800, 5.4514, 1, true);
  revfx::eq_model_seed(unsplit, 48000, false);
  EXPECT_EQ(unsplit.bands.size(), 1u);
  // A 6 dB/oct low-pass: a first-order frequency and no biquad band.
  revfx::EqFit lp = fit_of(2, 5000, 0, 1, false, 1);
  revfx::eq_model_seed(lp, 48000, true);
  // The first-order corner is not the asked one: 5000 Hz becomes 7780 Hz. Such a filter is written
  // without any ReaEQ band, so a caller must not expect bands to be filled.
  EXPECT_EQ(lp.first_order_hz, 7780);
  EXPECT_TRUE(lp.bands.empty());
  // So high that the first-order frequency passes the JS filter's top corner: the filter at
  // that corner, and a free low shelf that takes the difference.
  revfx::EqFit hp = fit_of(2, 18000, 0, 1, true, 1);
  revfx::eq_model_seed(hp, 48000, true);
  EXPECT_EQ(hp.first_order_hz, 19989);
  ASSERT_EQ(hp.bands.size(), 1u);
  EXPECT_EQ(hp.bands[0].type, 0);
  EXPECT_EQ(hp.bands[0].gain_db, -3);
  EXPECT_TRUE(hp.bands[0].free);
  revfx::EqFit notch = fit_of(3, 1000, 0, 4);
  revfx::eq_model_seed(notch, 48000, true);
  EXPECT_EQ(notch.bands.size(), 2u);
  revfx::EqFit steep = fit_of(1, 100, 12, 2, false);
  revfx::eq_model_seed(steep, 48000, true);
  ASSERT_EQ(steep.bands.size(), 3u);
  // The split works for a low shelf too, and the helpers must cancel exactly, or they would alter
  // the shelf's level.
  EXPECT_NEAR(steep.bands[1].gain_db, -steep.bands[2].gain_db, 1e-12);
}

TEST(RevfxStockFit, FitsAndCache) {
  // The cache is shared by the whole process, so it is emptied first; the sizes checked below
  // would otherwise count fits from other tests.
  revfx::eq_fit_cache().clear();
  revfx::EqFit low = fit_of(0, 100, 6, 1);
  revfx::eq_model_seed(low, 48000, true);
  revfx::eq_model_fit(low, 48000);
  EXPECT_NEAR(low.worst_db, 0.00019, 0.00005);
  // At 100 Hz the seeded bell already matches to about 0.0002 dB, so no search is needed. The
  // result is cached all the same.
  EXPECT_FALSE(low.fitted);
  EXPECT_EQ(low.bands.size(), 1u);
  EXPECT_EQ(revfx::eq_fit_cache().size(), 1u);

  revfx::EqFit high = fit_of(0, 12000, 9, 1);
  revfx::eq_model_seed(high, 48000, true);
  const revfx::EqGrid grid = revfx::eq_model_grid(high, 48000);
  // Set by hand because the response is measured here before eq_model_fit has run. The 3.44 dB
  // found is the seed's own error, which the fit below has to beat.
  high.seed_bands = high.bands;
  EXPECT_NEAR(revfx::eq_model_response(high, grid, 48000, 0), 3.44, 0.01);
  revfx::eq_model_fit(high, 48000);
  EXPECT_TRUE(high.fitted);
  EXPECT_LT(high.worst_db, 3.44);
  EXPECT_EQ(static_cast<std::int32_t>(high.bands.size()), 1 + high.extra_bands);
  EXPECT_EQ(revfx::eq_fit_cache().size(), 2u);
  // A gain differing past the ninth significant digit shares the entry, fitted flag included.
  revfx::EqFit again = fit_of(0, 12000, 9.0000000001, 1);
  revfx::eq_model_seed(again, 48000, true);
  revfx::eq_model_fit(again, 48000);
  EXPECT_EQ(revfx::eq_fit_cache().size(), 2u);
  EXPECT_TRUE(again.fitted);
  EXPECT_EQ(again.worst_db, high.worst_db);
  // The caller's own 9.0000000001 is replaced by the stored 9: a cache hit returns the whole
  // earlier fit, not just its bands.
  EXPECT_EQ(again.gain_db, 9);
  // A new conversion starts with no fits.
  revconv::reset_state();
  EXPECT_TRUE(revfx::eq_fit_cache().empty());
}

TEST(RevfxStockFit, SeededShelfAndHighPeakPasses) {
  revfx::eq_fit_cache().clear();
  // FoolMe's HF shelf, seeded split, already follows the curve: not fitted.
  revfx::EqFit shelf = fit_of(1, 1800, 5.4514, 1, true);
  revfx::eq_model_seed(shelf, 48000, true);
  revfx::eq_model_fit(shelf, 48000);
  EXPECT_NEAR(shelf.worst_db, 0.025, 0.0005);
  EXPECT_FALSE(shelf.fitted);
  EXPECT_EQ(shelf.bands.size(), 3u);
  // The 12 kHz peak: each pass that adds a band is taken only when it improves; the search
  // stops once within 0.05 dB, so the bands are the seed plus the passes taken.
  revfx::EqFit high = fit_of(0, 12000, 9, 1);
  revfx::eq_model_seed(high, 48000, true);
  revfx::eq_model_fit(high, 48000);
  EXPECT_TRUE(high.fitted);
  EXPECT_GE(high.extra_bands, 0);
  EXPECT_LE(high.extra_bands, 3);
  EXPECT_EQ(high.seed_bands.size(), 1u);
  const revfx::EqGrid grid = revfx::eq_model_grid(high, 48000);
  // Measuring the returned bands again must give worst_db, which proves that the figure belongs to
  // the bands kept and not to a pass that was tried and dropped.
  EXPECT_NEAR(revfx::eq_model_response(high, grid, 48000, 0), high.worst_db, 1e-9);
  // This holds for this peak and is no general rule: the 802.87 Hz bell tested below stops at
  // about 0.096 dB with no extra band.
  if (high.extra_bands < 3) {
    EXPECT_LE(high.worst_db, 0.05);
  }
  revfx::eq_fit_cache().clear();
}

// A band the EQ3 does not hold itself is written only when it does something: a shelf hardly
// steeper than the cookbook shelf takes is not split into bands of a few hundredths of a dB,
// and the fit adds no band that brings REAPER's curve less than 0.1 dB closer (the MF band of
// an EQ3 that faltrix wrote from a real ReaEQ came back with a high shelf of -0.08 dB that cost
// a second EQ3 on the way back).
TEST(RevfxStockFit, HelperBandsThatDoNothingAreNotWritten) {
  revfx::eq_fit_cache().clear();
  const double qmax = 0.77839;  // the steepest cookbook shelf at +5.4514 dB
  // Half a percent over the steepest shelf would need helpers of under 0.1 dB, so it stays one
  // band. At two percent over, below, the helpers are worth at least 0.1 dB and the split is made.
  revfx::EqFit hardly = fit_of(1, 1800, 5.4514, qmax * 1.005, true);
  revfx::eq_model_seed(hardly, 48000, true);
  EXPECT_EQ(hardly.bands.size(), 1u);
  revfx::EqFit steeper = fit_of(1, 1800, 5.4514, qmax * 1.02, true);
  revfx::eq_model_seed(steeper, 48000, true);
  ASSERT_EQ(steeper.bands.size(), 3u);
  EXPECT_GE(std::fabs(steeper.bands[1].gain_db), 0.1);

  // eq_gain_q turns the Q of 1.70586 into about 0.678 at this gain, the value the search-count
  // test uses directly for the same band.
  revfx::EqFit mf = fit_of(0, 802.87, -15.1596, revfx::eq_gain_q(-15.1596, 1.70586));
  revfx::eq_model_seed(mf, 48000, true);
  revfx::eq_model_fit(mf, 48000);
  EXPECT_EQ(mf.bands.size(), 1u);
  EXPECT_EQ(mf.extra_bands, 0);
  EXPECT_LE(mf.worst_db, 0.1);
  const revfx::EqGrid grid = revfx::eq_model_grid(mf, 48000);
  EXPECT_NEAR(revfx::eq_model_response(mf, grid, 48000, 0), mf.worst_db, 1e-9);

  // The bands a high peak needs are kept, each doing something.
  revfx::EqFit high = fit_of(0, 12000, 9, 1);
  revfx::eq_model_seed(high, 48000, true);
  revfx::eq_model_fit(high, 48000);
  EXPECT_GE(high.extra_bands, 1);
  // Added bands come after the seeded ones, so the loop starts at the seed count and checks the
  // additions only.
  for (std::size_t i = high.seed_bands.size(); i < high.bands.size(); ++i)
    EXPECT_GE(std::fabs(high.bands[i].gain_db), 0.1) << i;
  revfx::eq_fit_cache().clear();
}


// A fit costs the searches it can use: one pass (two searches) where the seeded band's first
// pass brings it within 0.1 dB, since no band added after that could be taken (the MF band of
// the EQ3 faltrix writes from Call Routing's ReaEQ ran all four passes, 20 searches, for the
// same bands); and a candidate band that its first search leaves doing nothing is not searched
// a second time (the 9 kHz bell's first added band: 7 searches, not 8).
TEST(RevfxStockFit, AFitRunsOnlyTheSearchesThatCanBeTaken) {
  struct Case {
    const char* what;
    revfx::EqFit fit;
    double rate;
    std::uint64_t searches;
    std::int32_t extra;
    double worst;  // within 0.0005 dB
  };
  // The counts are exact, so a change that costs more searches fails even when the curve comes out
  // the same. The first row ends at 0.0961 dB, just inside 0.1, which is why two searches are
  // enough and no band is added.
  const Case cases[] = {
      {"Call Routing's MF band at 44.1 kHz", fit_of(0, 802.870361, -15.159627, 0.678050238), 44100, 2, 0, 0.0961},
      {"a bell of -6 dB at 9 kHz", fit_of(0, 9000, -6, 0.5), 48000, 7, 1, 0.0045},
      {"the 12 kHz peak", fit_of(0, 12000, 9, 1), 48000, 8, 1, 0.0117},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both resets are needed for each case: a cached fit would run no search at all, and the
    // counter would otherwise go on from the case before.
    revfx::eq_fit_cache().clear();
    revfx::eq_search_count() = 0;
    revfx::EqFit fit = c.fit;
    revfx::eq_model_seed(fit, c.rate, true);
    revfx::eq_model_fit(fit, c.rate);
    EXPECT_TRUE(fit.fitted);
    EXPECT_EQ(revfx::eq_search_count(), c.searches);
    EXPECT_EQ(fit.extra_bands, c.extra);
    EXPECT_EQ(fit.bands.size(), fit.seed_bands.size() + static_cast<std::size_t>(c.extra));
    EXPECT_NEAR(fit.worst_db, c.worst, 0.0005);
    for (std::size_t i = fit.seed_bands.size(); i < fit.bands.size(); ++i)
      EXPECT_GE(std::fabs(fit.bands[i].gain_db), 0.1) << i;
    // The same band again is the cached fit: no search.
    revfx::EqFit again = c.fit;
    revfx::eq_model_seed(again, c.rate, true);
    revfx::eq_model_fit(again, c.rate);
    // The count is still the one from the first fit, so the second call was answered entirely from
    // the cache.
    EXPECT_EQ(revfx::eq_search_count(), c.searches);
    EXPECT_EQ(again.worst_db, fit.worst_db);
  }
  revfx::eq_fit_cache().clear();
}

TEST(RevfxStockFit, ResponseModes) {
  // A target below -50 dB everywhere scores 0 in both modes.
  revfx::EqFit deep = fit_of(0, 1000, -200, 0.01);
  revfx::eq_model_seed(deep, 48000, false);
  revfx::EqGrid grid = revfx::eq_model_grid(deep, 48000);
  // The model's own targets are overwritten, so the score depends on the floor rule alone. The
  // last argument of the calls below picks the mode; 0 is the one that gives worst_db.
  for (auto& p : grid.points) p.target_db = -60;
  EXPECT_EQ(revfx::eq_model_response(deep, grid, 48000, 0), 0);
  EXPECT_EQ(revfx::eq_model_response(deep, grid, 48000, 8), 0);
  // Above the limit only an overshoot past 3 dB counts.
  revfx::EqFit flat = fit_of(0, 1000, 0, 1);
  // The high rate is needed here: the grid must have many points above the 20000 Hz limit, and at
  // 192 kHz it runs to 92160 Hz.
  revfx::eq_model_seed(flat, 192000, false);
  revfx::EqGrid top = revfx::eq_model_grid(flat, 192000);
  // The flat band gives 0 dB everywhere, so above the limit it lies 10 dB over this target. The
  // first 3 dB are let through and 10 - 3 = 7 is scored.
  for (auto& p : top.points) p.target_db = p.frequency > top.limit ? -10 : 0;
  EXPECT_NEAR(revfx::eq_model_response(flat, top, 192000, 0), 7, 1e-9);
  // The same difference the other way round: the curve is now 10 dB under the target above the
  // limit, which costs nothing.
  for (auto& p : top.points) p.target_db = p.frequency > top.limit ? 10 : 0;
  EXPECT_NEAR(revfx::eq_model_response(flat, top, 192000, 0), 0, 1e-9);
}

}  // namespace
}  // namespace korrin
