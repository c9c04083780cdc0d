// The plan checks and the model facts: track and item reasons, places in samples (half up from
// the core's seconds, then half to even from a REAPER model's texts), numbers that fit no
// sample count, crossfade sides cut at their anchor, placement notes, channel modes, old
// models' fade records and the layer-aux flag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace korrin {
namespace {

using mm2ptx::check_items;
using mm2ptx::reaper_places;

// Builds an item that passes every check of check_items: one take, one WAVE source, a file name,
// and both position and length marked as read. Each test then spoils a single field, so the reason
// that comes back can be pinned on that field. The two texts stay empty except for reaper_places,
// which works from them and not from the seconds. No source offset is set, which the checks take
// as a source start of 0.
PlanItem wave_item(double position, double length, std::string position_text = "",
                   std::string length_text = "") {
  PlanItem item;
  item.take_count = 1;
  item.source_count = 1;
  item.source_kind = "WAVE";
  item.file = "a.wav";
  item.position_s = position;
  item.position_ok = true;
  item.length_s = length;
  item.length_ok = true;
  item.position_text = position_text;
  item.length_text = length_text;
  return item;
}

// Wraps the items in a plan with one track. With named false the track still holds the name "t",
// so a missing NAME line is told by has_name and not by an empty string.
ClipPlan plan_of(std::vector<PlanItem> items, bool named = true) {
  ClipPlan plan;
  PlanTrack track;
  track.has_name = named;
  track.name = "t";
  track.items = std::move(items);
  plan.tracks.push_back(std::move(track));
  return plan;
}

TEST(checks, track_and_item_reasons) {
  // This item already has a reason when its track is refused. The track's reason goes only to
  // items without one, so the more specific cause is not overwritten.
  PlanItem before = wave_item(0, 1);
  before.reason = "its own";
  ClipPlan unnamed = plan_of({wave_item(0, 1), before}, false);
  check_items(unnamed, 48000);
  EXPECT_EQ(unnamed.tracks[0].reason, "the track has no NAME line");
  EXPECT_EQ(unnamed.tracks[0].items[0].reason,
            "its track is not written: the track has no NAME line");
  EXPECT_EQ(unnamed.tracks[0].items[1].reason, "its own");

  ClipPlan lanes = plan_of({wave_item(0, 1)});
  lanes.tracks[0].lane_count = 3;
  // The copy is taken before pt_flavor is set, so the two plans differ in that flag alone. Three
  // lanes refuse the track in one and leave the other's item without a reason.
  ClipPlan reaper_lanes = lanes;
  lanes.pt_flavor = true;
  check_items(lanes, 48000);
  EXPECT_EQ(lanes.tracks[0].items[0].reason,
            "its track is not written: the track holds 3 lanes (playlists): which is the main one "
            "is not read");
  check_items(reaper_lanes, 48000);
  EXPECT_EQ(reaper_lanes.tracks[0].items[0].reason, "");

  // One spoiled item and the exact reason it must get; an empty reason means the item is kept.
  struct Case {
    const char* name;
    PlanItem item;
    const char* reason;
  };
  std::vector<Case> cases;
  PlanItem takes = wave_item(0, 1);
  takes.take_count = 2;
  cases.push_back({"two takes", takes, "2 takes"});
  PlanItem midi = wave_item(0, 1);
  midi.source_kind = "MIDI";
  cases.push_back({"midi", midi, "its source is not one WAVE file (MIDI)"});
  // With no source at all the kind is empty, so the message ends in empty parentheses.
  PlanItem none = wave_item(0, 1);
  none.source_kind.clear();
  none.source_count = 0;
  cases.push_back({"no source", none, "its source is not one WAVE file ()"});
  PlanItem no_file = wave_item(0, 1);
  no_file.file.clear();
  cases.push_back({"no file", no_file, "its source names no FILE"});
  PlanItem no_length = wave_item(0, 1);
  no_length.length_ok = false;
  cases.push_back({"no length", no_length, "no POSITION or LENGTH"});
  // 0.4 of a sample rounds to 0, and a clip of no samples is refused. The test is on the rounded
  // length, not on the seconds, which are above 0 here.
  cases.push_back({"half a sample", wave_item(0, 0.4 / 48000),
                   "a length or source offset that is not a clip's"});
  PlanItem negative = wave_item(0, 1);
  // The offset counts only with soffs_ok set; -0.5 s is then -24000 samples, before the start of
  // the source.
  negative.soffs_ok = true;
  negative.soffs_s = -0.5;
  cases.push_back({"negative offset", negative, "a length or source offset that is not a clip's"});
  // Numbers no session can place: the item's reason, never an integer made of them.
  cases.push_back({"40 digits", wave_item(1e39, 1),
                   "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)"});
  cases.push_back({"1e300", wave_item(0, 1e300),
                   "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)"});
  // Places no clip on a track can take (before 0, or past the 4-byte starts of the clip
  // steps) cost the item, not the run; the last start that fits is kept.
  cases.push_back({"a second before 0", wave_item(-1, 2), "a POSITION before the session's start"});
  // Rounding half up takes the floor of x + 0.5: -0.6 becomes floor(-0.1) = -1, which is before
  // the start. The next case, -0.4, becomes floor(0.1) = 0 and is kept.
  cases.push_back({"one sample before 0", wave_item(-0.6 / 48000, 1),
                   "a POSITION before the session's start"});
  cases.push_back({"under half a sample before 0", wave_item(-0.4 / 48000, 1), ""});
  // 2^32 is the first start that does not fit an unsigned 4-byte field. The case after it, 2^32 -
  // 1, is the largest that does, so the pair pins the limit from both sides.
  cases.push_back({"sample 2^32", wave_item(4294967296.0 / 48000, 1),
                   "a POSITION past the starts a track holds (2^32 samples)"});
  cases.push_back({"sample 2^32 - 1", wave_item(4294967295.0 / 48000, 1), ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a plan of its own, so no item can affect the reason of another.
    ClipPlan plan = plan_of({c.item});
    check_items(plan, 48000);
    EXPECT_EQ(plan.tracks[0].items[0].reason, c.reason);
  }
}

TEST(checks, samples_round_half_up) {
  struct Case {
    double seconds;
    std::uint32_t rate;
    std::int64_t samples;
  };
  // A rate of 2 makes exact halves easy to write. Only 1.25 s tells the two rules apart: 2.5 goes
  // to 3 here but would go to 2 with half to even, while 3.5 goes to 4 under both.
  const Case cases[] = {
      {1.00001, 48000, 48000},  // 48000.48
      {1.25, 2, 3},             // 2.5 rounds up
      {1.75, 2, 4},             // 3.5 rounds up
      {1.5, 48000, 72000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    ClipPlan plan = plan_of({wave_item(c.seconds, 1)});
    // The same seconds serve as position and as source offset, so both conversions must round
    // alike.
    plan.tracks[0].items[0].soffs_ok = true;
    plan.tracks[0].items[0].soffs_s = c.seconds;
    check_items(plan, c.rate);
    const PlanItem& item = plan.tracks[0].items[0];
    EXPECT_EQ(item.place, c.samples);
    EXPECT_EQ(item.source_start, c.samples);
    // The length is one second, so its sample count equals the rate.
    EXPECT_EQ(item.length, c.rate);
  }
}

TEST(checks, a_reaper_models_places_round_half_to_even) {
  // Texts as a model would hold them, with the samples or the reason they must give. An empty
  // soffs stands for no offset and gives a start of 0.
  struct Case {
    const char* position;
    const char* length;
    const char* soffs;
    std::uint32_t rate;
    std::int64_t place, length_samples, start;
    const char* reason;
  };
  // Several rows sit just beside a limit. 0.00001 s at 44100 is 0.441 samples, so the length is 0;
  // -0.0000105 s at 48000 is -0.504, which rounds to -1. 89478.4854 s is sample 4294967299.2, past
  // 2^32 = 4294967296, while 89478.4853 s is 4294967294.4 and is kept as 4294967294. "nan" and
  // "inf" are refused just like "x", so no such value reaches the rounding.
  const Case cases[] = {
      {"1.5", "2", "", 48000, 72000, 96000, 0, ""},
      {"1.25", "1", "1.75", 2, 2, 2, 4, ""},  // 2.5 to 2, 3.5 to 4
      {"0", "0.00001", "", 44100, 0, 0, 0, "a length or source offset that is not a clip's"},
      {"0", "1", "-1", 48000, 0, 0, 0, "a length or source offset that is not a clip's"},
      {"1234567890123456789012345678901234567890", "1", "", 48000, 0, 0, 0,
       "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)"},
      {"0", "1e300", "", 48000, 0, 0, 0,
       "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)"},
      {"-1", "2", "", 48000, 0, 0, 0, "a POSITION before the session's start"},
      {"-0.00001", "1", "", 48000, 0, 48000, 0, ""},  // -0.48 rounds to 0
      {"-0.0000105", "1", "", 48000, 0, 0, 0, "a POSITION before the session's start"},
      {"89478.4854", "1", "", 48000, 0, 0, 0,
       "a POSITION past the starts a track holds (2^32 samples)"},
      {"89478.4853", "1", "", 48000, 4294967294, 48000, 0, ""},
      {"nan", "1", "", 48000, 0, 0, 0, "a POSITION, LENGTH or SOFFS that is not a number"},
      {"0", "1", "inf", 48000, 0, 0, 0, "a POSITION, LENGTH or SOFFS that is not a number"},
      {"0", "x", "", 48000, 0, 0, 0, "a POSITION, LENGTH or SOFFS that is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position + std::string(" ") + c.length + " " + c.soffs);
    // The seconds are 0 and 1 in every row, so a result such as 72000 can only come from the
    // texts.
    ClipPlan plan = plan_of({wave_item(0, 1, c.position, c.length)});
    plan.tracks[0].items[0].soffs_text = c.soffs;
    reaper_places(plan, c.rate);
    const PlanItem& item = plan.tracks[0].items[0];
    EXPECT_EQ(item.reason, c.reason);
    // Places are compared only for items that are kept; the zeros in the refused rows are fillers
    // and promise nothing about those fields.
    if (*c.reason == '\0') {
      EXPECT_EQ(item.place, c.place);
      EXPECT_EQ(item.length, c.length_samples);
      EXPECT_EQ(item.source_start, c.start);
    }
  }
}

// Builds one side of a crossfade. The record number is what pairs a fade out with a fade in, and
// the anchor is a sample position on the session's timeline, not within the item. The remaining
// values are the same on both sides, so two sides can differ only in record or anchor.
FadeRecord crossfade(std::int32_t record, std::uint64_t anchor) {
  FadeRecord f;
  f.seen = true;
  f.kind = 1;
  f.record = record;
  f.slope = 1;
  f.pre_samples = 10;
  f.total_samples = 20;
  f.anchor = anchor;
  return f;
}

TEST(checks, crossfade_sides_are_cut_at_their_anchor) {
  PlanItem u = wave_item(0, 1);       // 0 .. 48000
  PlanItem v = wave_item(0.5, 1);     // 24000 .. 72000
  u.fade_out = crossfade(4, 36000);
  v.fade_in = crossfade(4, 36000);
  ClipPlan plan = plan_of({u, v});
  check_items(plan, 48000);
  const PlanItem& U = plan.tracks[0].items[0];
  const PlanItem& V = plan.tracks[0].items[1];
  // The overlap 24000 .. 48000 is split at 36000: the first item ends there and the second starts
  // there. The second loses 36000 - 24000 = 12000 samples at its front, so its source start moves
  // on by the same 12000 to keep the audio in place, and its length drops from 48000 to 36000.
  EXPECT_EQ(U.length, 36000);
  EXPECT_EQ(V.place, 36000);
  EXPECT_EQ(V.source_start, 12000);
  EXPECT_EQ(V.length, 36000);
  EXPECT_EQ(U.fade_out.reason, "");
  EXPECT_EQ(V.fade_in.reason, "");

  // Here anchor belongs to the fade out, whose record is always 4; v_anchor and v_record belong to
  // the fade in.
  struct Case {
    const char* name;
    std::uint64_t v_anchor;
    std::int32_t v_record;
    std::uint64_t anchor;
    const char* u_reason;
    const char* v_reason;
  };
  // Record 5 finds no partner for 4, so both sides are refused; an anchor one sample off is
  // already a disagreement. 24000 is the second item's own start, and the limits are exclusive, so
  // it counts as outside.
  const Case cases[] = {
      {"other side missing", 36000, 5, 36000,
       "a crossfade whose other side no item of the track carries",
       "a crossfade whose other side no item of the track carries"},
      {"disagree", 36001, 4, 36000, "the two sides of a crossfade disagree",
       "the two sides of a crossfade disagree"},
      {"anchor at an item's start", 24000, 4, 24000, "a crossfade anchor outside its two items",
       "a crossfade anchor outside its two items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanItem a = wave_item(0, 1);
    PlanItem b = wave_item(0.5, 1);
    a.fade_out = crossfade(4, c.anchor);
    b.fade_in = crossfade(c.v_record, c.v_anchor);
    ClipPlan p = plan_of({a, b});
    check_items(p, 48000);
    EXPECT_EQ(p.tracks[0].items[0].fade_out.reason, c.u_reason);
    EXPECT_EQ(p.tracks[0].items[1].fade_in.reason, c.v_reason);
    // A refused crossfade leaves the item itself whole, with its full second.
    EXPECT_EQ(p.tracks[0].items[0].length, 48000);  // not cut
  }

  // An item not written keeps the crossfade off both sides.
  PlanItem a = wave_item(0, 1);
  PlanItem b = wave_item(0.5, 1);
  // Two takes give this item a reason of its own, so the other item has nothing to fade into,
  // although records and anchors match.
  b.take_count = 2;
  a.fade_out = crossfade(4, 36000);
  b.fade_in = crossfade(4, 36000);
  ClipPlan p = plan_of({a, b});
  check_items(p, 48000);
  EXPECT_EQ(p.tracks[0].items[0].fade_out.reason, "a crossfade with an item that is not written");
}

// A track of many crossfades: each item crossfades into the next (item i's fade out and item
// i + 1's fade in share record i), with the records in reverse order of the items, so that
// every side is found by its record, wherever it stands. Where two fade ins carry the record
// of one fade out, the later item is the one cut.
TEST(checks, a_long_chain_of_crossfades_and_shared_records) {
  constexpr int kItems = 3000;
  std::vector<PlanItem> items;
  for (int i = 0; i < kItems; ++i) {
    // Neighbours overlap for half a second, and the anchor lies in the middle of the overlap.
    PlanItem item = wave_item(i, 1.5);  // i .. i + 1.5 seconds
    const auto anchor = static_cast<std::uint64_t>(i) * 48000 + 60000;  // i + 1.25 seconds
    if (i + 1 < kItems) item.fade_out = crossfade(kItems - i, anchor);
    // The record and anchor are those of the previous item's fade out. For i = 1 the record is
    // 3000 - 1 + 1 = 3000 and the anchor 108000 - 48000 = 60000, just what item 0 was given.
    if (i > 0) item.fade_in = crossfade(kItems - i + 1, anchor - 48000);
    items.push_back(std::move(item));
  }
  ClipPlan plan = plan_of(std::move(items));
  check_items(plan, 48000);
  const std::vector<PlanItem>& out = plan.tracks[0].items;
  for (int i = 0; i < kItems; ++i) {
    SCOPED_TRACE(i);
    const PlanItem& item = out[static_cast<std::size_t>(i)];
    EXPECT_EQ(item.fade_in.reason, "");
    EXPECT_EQ(item.fade_out.reason, "");
    EXPECT_EQ(item.place, i == 0 ? 0 : static_cast<std::int64_t>(i) * 48000 + 12000);
    // Each item is 72000 samples before cutting and loses 12000 at every crossfaded end. The first
    // and last have one such end and keep 60000; those between have two and keep 48000.
    EXPECT_EQ(item.length, i == 0 || i + 1 == kItems ? 60000 : 48000);
    // Stops at the first bad item, as one wrong pairing could otherwise print thousands of
    // failures.
    if (::testing::Test::HasFailure()) break;
  }

  PlanItem a = wave_item(0, 1);    // 0 .. 48000
  PlanItem b = wave_item(0.5, 1);  // 24000 .. 72000
  PlanItem c = wave_item(0.6, 1);  // 28800 .. 76800
  a.fade_out = crossfade(4, 36000);
  b.fade_in = crossfade(4, 36000);
  // Both later items claim record 4 with the same anchor, and both overlap the first item there,
  // so only the order of the items decides which is cut.
  c.fade_in = crossfade(4, 36000);
  ClipPlan shared = plan_of({a, b, c});
  check_items(shared, 48000);
  EXPECT_EQ(shared.tracks[0].items[1].place, 24000);  // not cut
  EXPECT_EQ(shared.tracks[0].items[2].place, 36000);
  EXPECT_EQ(shared.tracks[0].items[1].fade_in.reason, "");  // its record has a fade out
}

TEST(checks, placement_notes) {
  PlanItem item = wave_item(1, 1);
  // place_ok marks pt_place as present. At 1 s the planned start is 48000, so 0 draws a note; the
  // second item's 96000 matches 2 s and draws none.
  item.place_ok = true;
  item.pt_place = 0;
  ClipPlan plan = plan_of({item, wave_item(2, 1)});
  plan.tracks[0].items[1].place_ok = true;
  plan.tracks[0].items[1].pt_place = 96000;
  check_items(plan, 48000);
  EXPECT_EQ(plan.tracks[0].items[0].note,
            "its PLACEMENT (0) is not the start planned from the core (48000)");
  EXPECT_EQ(plan.tracks[0].items[1].note, "");
  // A note the take facts left (a clip gain the session cannot hold) stays before it.
  item.note = "its gain of +40.0 dB goes beyond";
  // The two notes are joined with a semicolon, the older first.
  ClipPlan noted = plan_of({item});
  check_items(noted, 48000);
  EXPECT_EQ(noted.tracks[0].items[0].note,
            "its gain of +40.0 dB goes beyond; its PLACEMENT (0) is not the start planned from "
            "the core (48000)");
}

TEST(checks, channel_modes_and_old_models) {
  ClipPlan plan = plan_of({wave_item(0, 1), wave_item(1, 1), wave_item(2, 1)});
  plan.tracks[0].items[0].chanmode = "0";
  plan.tracks[0].items[1].chanmode = "3";
  // A mode that is not a number is left without a reason, unlike mode 3.
  plan.tracks[0].items[2].chanmode = "x";
  mm2ptx::channel_modes(plan);
  EXPECT_EQ(plan.tracks[0].items[0].reason, "");
  EXPECT_EQ(plan.tracks[0].items[1].reason,
            "channel mode 3 (one channel of a file, or a downmix, was not taught): left out, as "
            "faltrix leaves it");
  EXPECT_EQ(plan.tracks[0].items[2].reason, "");

  ClipPlan old = plan_of({wave_item(0, 1)});
  old.version = 31;
  // Only a fade marked as seen gets the reason; the unseen fade out and the item itself stay
  // clear. Version 31 is the last that is refused and 32 the first that is accepted.
  old.tracks[0].items[0].fade_in.seen = true;
  mm2ptx::old_model_fades(old);
  EXPECT_EQ(old.tracks[0].items[0].fade_in.reason, "a model before version 32 carries no fade record");
  EXPECT_EQ(old.tracks[0].items[0].fade_out.reason, "");
  EXPECT_EQ(old.tracks[0].items[0].reason, "");
  ClipPlan newer = plan_of({wave_item(0, 1)});
  newer.version = 32;
  newer.tracks[0].items[0].fade_in.seen = true;
  mm2ptx::old_model_fades(newer);
  EXPECT_EQ(newer.tracks[0].items[0].fade_in.reason, "");
}

// Puts the given lines at project level, before the one track, and returns the model that rpp2mm
// makes of the project. Each line must end in a newline, or the TRACK line would run on from it. A
// failed conversion is reported with its error text, but the test goes on.
std::string model_with_law(const std::string& lines) {
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                              lines + "  <TRACK\n    NAME t\n  >\n>\n";
  std::string model, error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

TEST(checks, the_layer_aux_flag) {
  struct Case {
    const char* lines;
    bool flag;
  };
  // Law and mode count together. 0.7071312 turns the flag on in mode 3 and off in mode 2, and 0.5
  // turns it off with or without a mode line. 0.7075 still passes, so the law need not match
  // 0.7071312 exactly.
  const Case cases[] = {
      {"", true},  // no pan law: 1.0 in mode 0
      {"  PANLAW 0.7071312\n  PANLAWFLAGS 3\n", true},
      {"  PANLAW 1\n  PANLAWFLAGS 3\n", true},
      {"  PANLAW 0.7075\n", true},
      {"  PANLAW 0.5\n", false},
      {"  PANLAW 0.5\n  PANLAWFLAGS 3\n", false},
      {"  PANLAW 0.7071312\n  PANLAWFLAGS 2\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(mm2ptx::layer_aux_flag(model_with_law(c.lines), false), c.flag);
  }
  // This model gives true in the first case above, so each false below comes from the one thing
  // changed: the second argument, or one environment variable.
  const std::string plain = model_with_law("");
  EXPECT_FALSE(mm2ptx::layer_aux_flag(plain, true));
  ::setenv("FALTRIX_LAYERAUX", "0", 1);
  // The variable is set after earlier calls in the same process, so it has to be read on every
  // call. It is unset again before the next check, which would otherwise be false because of this
  // variable and not its own. EXPECT, unlike ASSERT, lets the unset run even after a failure.
  EXPECT_FALSE(mm2ptx::layer_aux_flag(plain, false));
  ::unsetenv("FALTRIX_LAYERAUX");
  ::setenv("FALTRIX_RECV_LAW1F0", "0", 1);
  EXPECT_FALSE(mm2ptx::layer_aux_flag(plain, false));
  ::unsetenv("FALTRIX_RECV_LAW1F0");
}

}  // namespace
}  // namespace korrin
