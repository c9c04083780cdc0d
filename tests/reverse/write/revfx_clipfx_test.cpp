// A clip's Clip Effects as its take FX: the strip the named values make (units, measured ratio
// points, only the sections a clip changed), the take-FX block read back as faltrix reads a
// project, the run's counters, the item writer's step and which clips are no longer named as not
// written; values that are not numbers or lie out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_state.h"
#include "plugins/ptx_reacomp_layout.h"
#include "revfx_capture.h"
#include "revfx_readback.h"
#include "write/ptx_revfx_clipfx.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_stock.h"

namespace korrin {
namespace {

using testing::ReadEntry;
using testing::read_entries;

// The opening of a take-FX block, with six spaces before the block's tag and eight before its
// lines. The compressor test compares it as an exact prefix, so a changed indent or a changed
// order of SHOW, LASTSEL and DOCKED fails there.
constexpr const char* kHead = "      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n";
// This text and the two after it are keys of notes().clip_effects_approx, which counts by wording.
// They must match the writer's text to the character, or the lookup finds no count.
constexpr const char* kExtrapolated = "compressor ratio past 10:1 extrapolated (unsampled)";
constexpr const char* kFader = "clip fader not carried (its scale is unmeasured)";
constexpr const char* kEqNote =
    "EQ written as Channel Strip plays it (measured 26 Sep); checked on a Clip Effects bell, which "
    "matches Pro Tools to -109 dB";

// A fresh conversion state for each test; the item writer's steps unbound after it.
class ClipFx : public ::testing::Test {
 protected:
  ClipFx() { revconv::reset_state(); }
  ~ClipFx() override {
    // One test binds revfx::clip_take_fx to the item writer, and that binding is global; left in
    // place it would reach the tests that run after it.
    revconv::reset_item_writing();
    revconv::reset_state();
  }
  // This and counts() look the global state up on each call, so they stay right when a test resets
  // the state midway.
  static RevNotes& notes() { return revconv::state().notes; }
  static RevCounts& counts() { return revconv::state().counts; }
  // As a member it is constructed before the constructor's reset and destroyed after the
  // destructor's, so it encloses both.
  testing::RevfxScope scope;
};

// Undoes ReaComp's scaling of the ratio, where 0 to 1 stands for 1:1 to 100:1. A stored 1/99,
// about 0.0101, gives 2, and 9/99 gives 10.
double ratio_of(const ReadEntry& e) { return 1 + 99.0 * e.floats()[reacomp_layout::comp::kRatio]; }

TEST_F(ClipFx, CompressorRatioOnly) {
  // The value is the clip's stored position and the ratio is the n of n:1. For an extrapolated
  // case the ratio is not compared, so its 0 means nothing.
  struct Case {
    double value;
    double ratio;
    bool extrapolated;
  } cases[] = {{0.171875, 2, false}, {0.253906, 3, false}, {0.3359375, 4, false}, {0.593715, 10, false},
               {0.8, 0, true}};
  // The state is not reset between cases, so the clip counter and the compressor count must rise
  // by exactly one with each.
  std::uint32_t clips = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text = revfx::write_clip_effects({{"Cmp Ratio", c.value}}, false, 0x43460010);
    ASSERT_EQ(text.rfind(kHead, 0), 0u) << text;
    // Six spaces, the bracket and the line feed make 8 characters. The prefix check before it
    // stops the test on a shorter text, so the subtraction cannot wrap.
    ASSERT_EQ(text.substr(text.size() - 8), "      >\n");
    const std::vector<ReadEntry> entries = read_entries(text, true);
    ASSERT_EQ(entries.size(), 1u) << "no ReaEQ, no trim: " << text;
    EXPECT_EQ(entries[0].args.at(0), "VST: ReaComp (Cockos)");
    EXPECT_EQ(entries[0].args.at(3), "Clip Effects Comp/Lim (ReaComp)");
    EXPECT_EQ(entries[0].line("FXID"), revutil::guid_text(0x43460010));
    if (c.extrapolated) {
      // Past the last measured point there is no exact figure to compare with, so the test only
      // asks for a ratio clearly beyond 10:1.
      EXPECT_GT(ratio_of(entries[0]), 10.5);
    } else {
      EXPECT_NEAR(ratio_of(entries[0]), c.ratio, 1e-4 * c.ratio);
    }
    // The note stays once it is made, so the extrapolated case has to come last for the zero
    // counts of the others to hold.
    EXPECT_EQ(notes().clip_effects_approx.count(kExtrapolated), c.extrapolated ? 1u : 0u);
    // The increment happens here, and the next check relies on the raised value.
    EXPECT_EQ(counts().clip_effect_clips, ++clips);
    EXPECT_EQ(notes().clip_effect_kinds.at("compressor"), clips);
    EXPECT_EQ(revfx::entry_globals().entry_indent, "        ");
  }
  // A ratio of 1 (the default) and nothing else: no entry, no block.
  EXPECT_EQ(revfx::write_clip_effects({{"Cmp Ratio", 0}}, false, 0), "");
}

TEST_F(ClipFx, FaderOnlyGivesNoBlockButItsNote) {
  EXPECT_EQ(revfx::write_clip_effects({{"Fader Volume", 0.5}}, false, 0), "");
  EXPECT_EQ(revfx::write_clip_effects({{"Fader Volume", 0.2}}, true, 16), "");
  // The note is counted once per call, even though neither call returns a block, hence 2. The clip
  // counter below stays at 0 because it counts only clips that get a block.
  EXPECT_EQ(notes().clip_effects_approx.at(kFader), 2u);
  EXPECT_EQ(counts().clip_effect_clips, 0u);
  EXPECT_TRUE(notes().clip_effect_kinds.empty());
}

// The units of the named values and the sections that are present.
TEST_F(ClipFx, StripUnitsAndSections) {
  // Positions 0 and 1 test both ends of a range: frequency runs from 20 to 21000 and Q from 0.2 to
  // 100. Gain is 0 dB at 0.5 and 24 dB at 1.
  revfx::ChannelStrip s = revfx::clip_effects_strip({{"EQ Low Frequency", 0}, {"EQ High Frequency", 1},
                                                     {"EQ Low Q", 0}, {"EQ High Q", 1}, {"EQ Low Gain", 0.5},
                                                     {"EQ High Gain", 1}, {"EQ High Type", 1}});
  EXPECT_EQ(s.name, "Clip Effects");
  EXPECT_TRUE(s.eq_present);
  EXPECT_FALSE(s.filters_present);
  EXPECT_DOUBLE_EQ(s.bands[0].frequency, 20);
  EXPECT_DOUBLE_EQ(s.bands[3].frequency, 21000);
  EXPECT_DOUBLE_EQ(s.bands[0].q, 0.2);
  EXPECT_DOUBLE_EQ(s.bands[3].q, 100);
  EXPECT_DOUBLE_EQ(s.bands[0].gain_db, 0);
  EXPECT_DOUBLE_EQ(s.bands[3].gain_db, 24);
  EXPECT_TRUE(s.bands[3].shelf);
  // Only the high band's type was named, so the shelf must not spread to another band.
  EXPECT_FALSE(s.bands[1].shelf);

  // The whole strip is replaced, so the EQ named before must no longer be present. Presence is set
  // section by section from the names in the list.
  s = revfx::clip_effects_strip({{"Exp Ratio", 0.614583}, {"Filter 2 Slope 12/24dB", 1}, {"Sc Source", 1},
                                 {"Input Trim", 0.75}, {"Exp Hold Time", 0.5}, {"Process Order", 0.5}});
  EXPECT_NEAR(s.expander.ratio, 3, 1e-9);
  EXPECT_FALSE(s.expander.ratio_extrapolated);
  EXPECT_TRUE(s.filters_present);
  EXPECT_FALSE(s.eq_present);
  EXPECT_TRUE(s.filters[1].slope24);
  // Position 1 selects source 2, the All-Linked choice whose note the section test expects on a
  // stereo pair.
  EXPECT_EQ(s.side_chain.source, 2);
  EXPECT_DOUBLE_EQ(s.input_trim_db, 18);
  EXPECT_DOUBLE_EQ(s.expander.hold_ms, 100);
  EXPECT_TRUE(s.expander.hold_set);
  EXPECT_TRUE(s.order_changed);
  EXPECT_FALSE(s.range_changed);
  EXPECT_FALSE(s.fader_written);
  // At 0.909404 the ratio must be 10 to within 1e-9; at 0.95, beyond it, the ratio need only be
  // larger and flagged as extrapolated.
  EXPECT_NEAR(revfx::clip_effects_strip({{"Exp Ratio", 0.909404}}).expander.ratio, 10, 1e-9);
  const revfx::ChannelStrip past = revfx::clip_effects_strip({{"Exp Ratio", 0.95}});
  EXPECT_GT(past.expander.ratio, 10);
  EXPECT_TRUE(past.expander.ratio_extrapolated);
  // Defaults: the compressor at 1:1 with its threshold at -24 dB, release 200 ms.
  const revfx::ChannelStrip d = revfx::clip_effects_strip({});
  EXPECT_DOUBLE_EQ(d.compressor.ratio, 1);
  EXPECT_NEAR(d.compressor.threshold_db, -24, 1e-9);
  EXPECT_NEAR(d.compressor.release_ms, 200, 0.1);
  // The fields hold usable defaults even when nothing was named, so whether a section is written
  // has to be judged by these flags and not by its values.
  EXPECT_FALSE(d.eq_present || d.filters_present || d.clip_fader_set);
}

TEST_F(ClipFx, SectionsWrittenAndTheirNotes) {
  // The first two cases separate a touched EQ from an audible one: a frequency alone writes the
  // entry without the EQ note, and a gain off 0 dB adds the note. The last two separate the
  // expander at 1:3 from a ratio past 1:10, which becomes a gate in another plug-in.
  struct Case {
    const char* what;
    revfx::NamedValues list;
    bool stereo_pair;
    std::vector<std::string> names;  // the entries' names after "Clip Effects "
    std::vector<std::string> parts;
    std::vector<std::string> notes;
  } cases[] = {
      {"an EQ touched at 0 dB", {{"EQ Low Frequency", 0.2}}, false, {"EQ (ReaEQ)"}, {"EQ"}, {}},
      {"an audible EQ band", {{"EQ Low Gain", 0.75}}, false, {"EQ (ReaEQ)"}, {"EQ"}, {kEqNote}},
      {"input trim and filters",
       {{"Input Trim", 0.25}, {"Filter 1 In/Out", 1}},
       false,
       {"input trim (Volume Adjustment)", "Filters (ReaEQ)"},
       {"input trim", "filters"},
       {}},
      {"expander 1:3 all-linked on a stereo pair",
       {{"Exp Ratio", 0.614583}, {"Sc Source", 1}, {"Exp Depth", 0}},
       true,
       {"Exp/Gate (Downward Expander)"},
       {"expander"},
       {"side chain All-Linked not carried: each side of the stereo pair detects on its own"}},
      {"gate past 1:10", {{"Exp Ratio", 0.95}}, false, {"Exp/Gate (ReaGate)"}, {"gate"},
       {"expander ratio past 1:10 extrapolated (unsampled)",
        "expander at 1:10 or more written as a gate, with Pro Tools' depth as its floor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts expected below are absolute, so each case starts from an empty state.
    revconv::reset_state();
    const std::string text = revfx::write_clip_effects(c.list, c.stereo_pair, 0x43460000);
    const std::vector<ReadEntry> entries = read_entries(text, true);
    // Stops the case on a wrong count, since the loop indexes the expected names by entry.
    ASSERT_EQ(entries.size(), c.names.size()) << text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // A JS entry holds its display name in argument 1, a VST entry in argument 3.
      EXPECT_EQ(entries[i].args.at(entries[i].kind == "JS" ? 1 : 3), "Clip Effects " + c.names[i]) << i;
      // Entries take consecutive ids from the base passed in: the input trim gets 0x43460000 and
      // the filters after it 0x43460001.
      EXPECT_EQ(entries[i].line("FXID"), revutil::guid_text(0x43460000 + static_cast<std::uint32_t>(i))) << i;
    }
    for (const std::string& part : c.parts) EXPECT_EQ(notes().clip_effect_kinds[part], 1u) << part;
    // With every expected part already checked to count 1, an equal size proves that no other kind
    // was counted. The order matters, as operator[] above inserts a zero for a missing key. The
    // notes below are checked in the same way.
    EXPECT_EQ(notes().clip_effect_kinds.size(), c.parts.size());
    for (const std::string& note : c.notes) EXPECT_EQ(notes().clip_effects_approx[note], 1u) << note;
    EXPECT_EQ(notes().clip_effects_approx.size(), c.notes.size());
  }
}

TEST_F(ClipFx, ValuesNotNumbersOrOutOfRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Besides the values that are not finite, 1e29 exceeds even a 64-bit integer, so casting it
  // unheld would be undefined, while 2 and -1 lie just outside the range from 0 to 1.
  for (const double odd : {nan, inf, -inf, 1e29, -1e29, 2.0, -1.0}) {
    SCOPED_TRACE(odd);
    // Walking the table itself brings a newly added parameter under this test without a change
    // here.
    for (const revfx::StripParam& p : revfx::kStripParams) {
      // Each parameter odd beside a compressor that writes an entry.
      const std::string text = revfx::write_clip_effects({{p.name, odd}, {"Cmp Ratio", 0.3}}, false, 0);
      // For the ratio itself the list names the same parameter twice, so the compressor that
      // otherwise ensures an entry can be absent.
      if (text.empty()) continue;  // an odd ratio of its own held to 1:1
      const std::vector<ReadEntry> entries = read_entries(text, true);
      EXPECT_FALSE(testing::writes_non_number(entries)) << p.name;
      for (const ReadEntry& e : entries) {
        if (e.args.at(0) != "VST: ReaEQ (Cockos)") continue;
        for (const testing::SavedBand& b : e.bands()) {
          EXPECT_TRUE(std::isfinite(b.frequency) && std::isfinite(b.gain_db) && std::isfinite(b.width)) << p.name;
        }
      }
    }
  }
  // A value that is not a number counts as absent: the default stands, nothing is touched.
  EXPECT_EQ(revfx::write_clip_effects({{"Cmp Ratio", nan}}, false, 0), "");
  EXPECT_FALSE(revfx::is_channel_strip_param({{"Cmp Ratio", nan}}, "Cmp Ratio"));
  // A type of 1e29 is held before the cast: the filter's type is 3 (a notch), the side chain's 3.
  const revfx::ChannelStrip s = revfx::clip_effects_strip({{"Filter 1 Type", 1e29}, {"Sc Filter Type", 1e29}});
  EXPECT_EQ(s.filters[0].type, 3);
  EXPECT_EQ(s.side_chain.filter_type, 3);
}

// ---- the item writer's step and the clips named as not written ----

RevClip clip_of(const std::string& name, std::vector<ClipEffectParam> active, std::vector<ClipEffectParam> all = {}) {
  RevClip c;
  c.name = name;
  c.file_name = "a.wav";
  c.length = 1;
  c.active_effects = std::move(active);
  // The active list was moved from just above, so the copy has to come from the member. An empty
  // full list means the same effects as the active one; a clip with effects but none active passes
  // an empty active list and a filled full one.
  c.effects = all.empty() ? c.active_effects : std::move(all);
  return c;
}

TEST_F(ClipFx, TheItemWriterWritesTheTakeFx) {
  revconv::state().audio_dir = "/s/Audio Files";
  revconv::item_writing().clip_effects = revfx::clip_take_fx;
  RevTrack t;
  t.name = t.pt_name = "Vox";
  t.clips.push_back(clip_of("Verse", {{"Cmp Ratio", 0.171875}}));
  t.clips.push_back(clip_of("Chorus", {{"Fader Volume", 0.3}}));
  // Sets the number that the first clip's ids are derived from, so that the FXID below is not
  // simply the base.
  revconv::state().writing.item_counter = 2;
  std::string out;
  revconv::write_audio_items(out, t);
  const std::size_t at = out.find("      <TAKEFX\n");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("      <TAKEFX\n", at + 1), std::string::npos) << "the fader alone writes none";
  // The closing pattern is 9 characters long, and adding 9 keeps it in the block. It needs exactly
  // six spaces before the bracket, so the deeper closing line of an entry does not match.
  const std::string block = out.substr(at, out.find("\n      >\n", at) + 9 - at);
  const std::vector<ReadEntry> entries = read_entries(block, true);
  ASSERT_EQ(entries.size(), 1u) << out;
  // Each item has a span of 16 ids: item 2 starts at 0x43460000 + 32, which is 0x43460020.
  EXPECT_EQ(entries[0].line("FXID"), revutil::guid_text(0x43460000 + 16 * 2));
  EXPECT_NEAR(ratio_of(entries[0]), 2, 1e-4);
  // Chorus has only a fader value, so it is not among the written clips, though its note is still
  // counted below.
  EXPECT_EQ(notes().clip_effect_clip_names, (std::set<std::string>{"Verse"}));
  EXPECT_EQ(counts().clip_effect_clips, 1u);
  EXPECT_EQ(notes().clip_effects_approx.at(kFader), 1u);
  // The whole project still reads.
  std::string project = "<REAPER_PROJECT 0.1 \"7.0\" 0\n  <TRACK\n" + out + "  >\n>\n";
  std::string error;
  EXPECT_TRUE(read_rpp(project, error)) << error;
}

TEST_F(ClipFx, ClipsWhoseEffectsAreCarriedAreNotNamed) {
  const std::map<std::string, std::vector<ClipEffectParam>> effects = {
      {"Written", {{"Cmp Ratio", 0.2}}},   {"Flipped", {{"Phase Switch In/Out", 1}}},
      {"Fader", {{"Fader Volume", 0.3}}},  {"Lane", {{"Input Trim", 0.7}}},
      {"Unplaced", {{"Cmp Ratio", 0.2}}},
  };
  RevTrack t;
  t.clips.push_back(clip_of("Written", {{"Cmp Ratio", 0.2}}));
  // The phase switch stands in the full list only, with no active effect, and the clip must still
  // count as carried.
  t.clips.push_back(clip_of("Flipped", {}, {{"Phase Switch In/Out", 1}}));
  t.clips.push_back(clip_of("Fader", {{"Fader Volume", 0.3}}));
  t.lanes.emplace_back();
  // A clip on a lane counts as placed just like one on the track itself.
  t.lanes[0].clips.push_back(clip_of("Lane", {{"Input Trim", 0.7}}));
  // Fader is placed but its one value makes no block, and Unplaced is on no track. The comparison
  // includes the order, which here is that of the map's sorted names.
  EXPECT_EQ(revfx::clip_effects_not_carried(effects, {t}), (std::vector<std::string>{"Fader", "Unplaced"}));
  // Nothing is counted, and the entry texts' globals stay as they were.
  EXPECT_EQ(counts().clip_effect_clips, 0u);
  EXPECT_TRUE(notes().clip_effects_approx.empty());
  EXPECT_EQ(revfx::entry_globals().entry_indent, "        ");
}

}  // namespace
}  // namespace korrin
