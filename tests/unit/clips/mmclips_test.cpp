// The clip plan reader: the plan of a model with every field the reader fills, the structure
// rules (the core's flavor, nested tracks, lanes, the root's end), the reasons it leaves in
// items and fade records, and the small readers of field lines and fade shapes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"

namespace korrin {
namespace {

// Reads through the uncached entry, so no test using this helper depends on what an earlier one
// left in the cache. The plan is returned even when the read failed, so callers check sizes with
// ASSERT before indexing into it.
ClipPlan plan_of(const std::string& model) {
  ClipPlan plan;
  std::string error;
  // An EXPECT because this function returns a value: the ASSERT macros return without one and
  // compile only in a void function. The reader's error text is streamed into the failure message.
  EXPECT_TRUE(mmclips::read_plan_uncached(model, plan, error)) << error;
  return plan;
}

// A model of one track inside the core, the given lines inside its one item.
std::string one_item(const std::string& item_lines) {
  return "<QUORVEL_MM\n"
         "  MM_VERSION 82\n"
         "  <CORE\n"
         "    <TRACK {1}\n"
         "      <ITEM\n" +
         item_lines +
         "      >\n"
         "    >\n"
         "  >\n"
         ">\n";
}

// The same with the lines in the item's Pro Tools flavor.
std::string one_flavored_item(const std::string& flavor_lines) {
  // Every flavor line needs its newline here too, since the block's closing mark is appended
  // directly after the text.
  return one_item("        <FLAVOR PROTOOLS\n" + flavor_lines + "        >\n");
}

// The result refers into the caller's plan, so the plan has to be a named object that outlives it.
// A temporary passed here would leave the reference dangling after the statement.
const PlanItem& only_item(const ClipPlan& plan) {
  // Static because a reference to it is returned. After a failure the caller goes on comparing
  // against a default item instead of touching a destroyed local.
  static const PlanItem none;
  // The track count is tested first, so an empty plan never reaches tracks[0].
  if (plan.tracks.size() != 1 || plan.tracks[0].items.size() != 1) {
    ADD_FAILURE() << "not one track of one item";
    return none;
  }
  return plan.tracks[0].items[0];
}

TEST(mmclips, a_model_of_two_tracks) {
  // The numbers at the right count the model's lines from 1 and are what the line fields are
  // checked against: 8 for the first track, 12 for its item. A line added above either moves those
  // expectations. Several lines are repeated on purpose (FADEIN, CLIP_GAIN, NAME, SOURCE) to show
  // which of the repeats the plan keeps.
  const std::string model =
      "<QUORVEL_MM\n"                                 // 1
      "  MM_VERSION 82\n"                             // 2
      "  <CORE\n"                                     // 3
      "    <FLAVOR PROTOOLS\n"                        // 4
      "      SESSION x=1\n"                           // 5
      "    >\n"                                       // 6
      "    SAMPLERATE rate_hz=44100 use_rate=0\n"     // 7
      "    <TRACK {1}\n"                              // 8
      "      NAME \"Lead vox\"\n"                     // 9
      "      <LANES\n"                                // 10
      "        <LANE 0\n"                             // 11
      "          <ITEM\n"                             // 12
      "            POSITION seconds=1.5\n"            // 13
      "            LENGTH seconds=2\n"                // 14
      "            MUTE muted=1\n"                    // 15
      "            LOOP on=1\n"                       // 16
      "            FADEIN shape=1 seconds=0.01\n"     // 17
      "            FADEIN shape=2 seconds=0.5\n"      // 18
      "            FADEOUT shape=0 seconds=0.02\r\n"  // 19
      "            <FLAVOR PROTOOLS\n"                // 20
      "              PLACEMENT unit=samples position=66150\n"
      "              CLIP_GAIN db=0\n"
      "              FADE_IN record=4 kind=fade_in slope=equal_power type=standard value=0 "
      "pre_samples=0 total_samples=441 anchor_samples=66150\n"
      "              FADE_OUT record=-1 kind=crossfade slope=equal_gain type=s_curve value=-7 "
      "type2=1 value2=2 pre_samples=10 total_samples=20 anchor_samples=5\n"
      "              CLIP_GAIN db=1\n"
      "              LOCK on=1\n"
      "            >\n"
      "            <TAKE\n"
      "              NAME first.wav\n"
      "              SOFFS seconds=0.25\n"
      "              <SOURCE WAVE\n"
      "                FILE \"media/first one.wav\" 1\n"
      "              >\n"
      "            >\n"
      "            <TAKE SEL\n"
      "              NAME \"second take\"\n"
      "              <SOURCE MP3\n"
      "                FILE second.mp3\n"
      "              >\n"
      "            >\n"
      "          >\n"
      "        >\n"
      "        <LANE 1\n"
      "        >\n"
      "      >\n"
      "    >\n"
      "    <TRACK {2}\n"
      "      NAME b\n"
      "    >\n"
      "  >\n"
      ">\n";
  const ClipPlan plan = plan_of(model);
  EXPECT_EQ(plan.version, 82);
  EXPECT_TRUE(plan.has_rate);
  EXPECT_EQ(plan.rate_hz, 44100u);
  EXPECT_TRUE(plan.pt_flavor);
  // The set holds WAVE alone although the second take's source is MP3. The MP3 kind is found in
  // the take and in the item instead.
  EXPECT_EQ(plan.source_kinds, (std::set<std::string>{"WAVE"}));
  ASSERT_EQ(plan.tracks.size(), 2u);

  const PlanTrack& lead = plan.tracks[0];
  EXPECT_EQ(lead.line, 8u);
  EXPECT_TRUE(lead.has_name);
  EXPECT_EQ(lead.name, "Lead vox");
  // LANE 0 and LANE 1 both count, though the second holds no item. The second track has no LANES
  // block and gives 0.
  EXPECT_EQ(lead.lane_count, 2);
  ASSERT_EQ(lead.items.size(), 1u);
  const PlanItem& item = lead.items[0];
  EXPECT_EQ(item.line, 12u);
  EXPECT_TRUE(item.position_ok);
  EXPECT_EQ(item.position_text, "1.5");
  // An exact comparison works on these doubles because 1.5, 2 and 0.25 have exact binary forms. A
  // value such as 0.1 added here would need more care.
  EXPECT_EQ(item.position_s, 1.5);
  EXPECT_TRUE(item.length_ok);
  EXPECT_EQ(item.length_s, 2.0);
  EXPECT_TRUE(item.muted);
  EXPECT_TRUE(item.loop);
  EXPECT_TRUE(item.fadein_seen);
  // Of the two FADEIN lines the first is kept, shape=1, and its indentation is removed.
  EXPECT_EQ(item.fadein_line, "FADEIN shape=1 seconds=0.01");
  EXPECT_TRUE(item.fadeout_seen);
  // The model ends this line with a carriage return before the newline; the stored text holds
  // neither.
  EXPECT_EQ(item.fadeout_line, "FADEOUT shape=0 seconds=0.02");
  EXPECT_TRUE(item.place_ok);
  // The place agrees with the item's position: 1.5 s at 44100 Hz is 66150 samples. The reader
  // takes it from the PLACEMENT line, not from that product.
  EXPECT_EQ(item.pt_place, 66150u);
  // CLIP_GAIN stands twice in the flavor block, with db=0 and db=1, and is named once. PLACEMENT
  // and the two fade lines are absent because they were read into fields of their own.
  EXPECT_EQ(item.unread_lines, (std::vector<std::string>{"CLIP_GAIN", "LOCK"}));
  // Stays empty even though the fade-out record below is refused: that reason belongs to the
  // record, and the item is still usable.
  EXPECT_EQ(item.reason, "");

  const FadeRecord& in = item.fade_in;
  EXPECT_TRUE(in.seen);
  EXPECT_EQ(in.reason, "");
  EXPECT_EQ(in.record, 4);
  // Names on the line come back as numbers. This test pins fade_in to 3 and crossfade to 1 for the
  // kind, equal_power to 1 and equal_gain to 2 for the slope, standard to 0 and s_curve to 1 for
  // the type.
  EXPECT_EQ(in.kind, 3);
  EXPECT_EQ(in.slope, 1);
  EXPECT_TRUE(in.has_shape);
  EXPECT_EQ(in.type, 0);
  EXPECT_FALSE(in.has_shape2);
  EXPECT_EQ(in.total_samples, 441u);
  EXPECT_EQ(in.anchor, 66150u);
  // The unit comes from the key that carried the anchor, here anchor_samples=, as the line has no
  // field for it.
  EXPECT_EQ(in.unit, "samples");
  // A crossfade may stand on the fade-out line; a second shape group on it is refused.
  const FadeRecord& out = item.fade_out;
  EXPECT_EQ(out.kind, 1);
  EXPECT_EQ(out.slope, 2);
  // A stored -1 is a valid record number and is also the value of a record that was not seen, so a
  // caller must look at seen, not at this number, to tell whether the line was there.
  EXPECT_EQ(out.record, -1);
  EXPECT_EQ(out.type, 1);
  // The refusal does not wipe the record: kind, slope, type and value keep what the line gave, and
  // the reason alone marks it as not to be used.
  EXPECT_EQ(out.value, -7);
  EXPECT_EQ(out.reason, "type2= / value2= on a line whose record is not a fade in");

  // The takes: the item's source, file, name and offset are the last take's.
  EXPECT_EQ(item.take_count, 2);
  ASSERT_EQ(item.takes.size(), 2u);
  EXPECT_FALSE(item.takes[0].selected);
  EXPECT_EQ(item.takes[0].name, "first.wav");
  EXPECT_EQ(item.takes[0].soffs_text, "0.25");
  EXPECT_EQ(item.takes[0].file, "media/first one.wav");
  EXPECT_EQ(item.takes[0].source_kind, "WAVE");
  EXPECT_EQ(item.takes[0].source_count, 1);
  EXPECT_TRUE(item.takes[1].selected);
  EXPECT_EQ(item.takes[1].name, "second take");
  EXPECT_EQ(item.takes[1].file, "second.mp3");
  EXPECT_EQ(item.takes[1].source_kind, "MP3");
  // The second take has no SOFFS line, so the item keeps the 0.25 read in the first take, while
  // the file, name and source kind below are replaced by the second take's.
  EXPECT_EQ(item.soffs_text, "0.25");
  EXPECT_TRUE(item.soffs_ok);
  EXPECT_EQ(item.soffs_s, 0.25);
  // Counted over the whole item, one SOURCE per take, whereas the count inside takes[0] is that
  // take's own 1.
  EXPECT_EQ(item.source_count, 2);
  EXPECT_EQ(item.source_kind, "MP3");
  EXPECT_EQ(item.file, "second.mp3");
  EXPECT_EQ(item.name, "second take");

  EXPECT_EQ(plan.tracks[1].name, "b");
  EXPECT_EQ(plan.tracks[1].lane_count, 0);
  EXPECT_TRUE(plan.tracks[1].items.empty());
}

// Two stages in a row: rpp2mm turns project text into a model and the reader turns the model into
// a plan. The expectations hold only while both agree on the model's form, so a failure here with
// the other tests passing points to the conversion.
TEST(mmclips, a_project_through_the_middle_model) {
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/x64\" 1700000000\n"
      "  SAMPLERATE 48000 0 0\n"
      "  <TRACK {00000001-0000-4000-8000-000000000001}\n"
      "    NAME \"Lead vox\"\n"
      "    <ITEM\n"
      "      POSITION 1.5\n"
      "      LENGTH 8\n"
      "      LOOP 1\n"
      "      FADEIN 1 0.01 0 1 0 0 0\n"
      "      MUTE 1 0\n"
      "      NAME x.wav\n"
      "      SOFFS 0.25\n"
      "      <SOURCE WAVE\n"
      "        FILE \"media/x one.wav\"\n"
      "      >\n"
      "      TAKE SEL\n"
      "      NAME y.mp3\n"
      "      <SOURCE MP3\n"
      "        FILE \"y.mp3\"\n"
      "      >\n"
      "    >\n"
      "  >\n"
      ">\n";
  std::string model;
  std::string error;
  ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
  const ClipPlan plan = plan_of(model);
  EXPECT_EQ(plan.version, 82);
  EXPECT_TRUE(plan.has_rate);
  // The project's bare "SAMPLERATE 48000 0 0" is a form the reader takes no rate from, as the
  // rates test shows. The rate arrives because the conversion rewrote the line with a rate_hz=
  // field.
  EXPECT_EQ(plan.rate_hz, 48000u);
  EXPECT_FALSE(plan.pt_flavor);
  ASSERT_EQ(plan.tracks.size(), 1u);
  EXPECT_EQ(plan.tracks[0].name, "Lead vox");
  // The project text names no lane; the one counted here comes from the converted model.
  EXPECT_EQ(plan.tracks[0].lane_count, 1);
  ASSERT_EQ(plan.tracks[0].items.size(), 1u);
  const PlanItem& item = plan.tracks[0].items[0];
  EXPECT_EQ(item.position_text, "1.5");
  EXPECT_EQ(item.length_text, "8");
  EXPECT_TRUE(item.loop);
  EXPECT_TRUE(item.muted);
  EXPECT_TRUE(item.fadein_seen);
  EXPECT_FALSE(item.fadeout_seen);
  EXPECT_EQ(item.soffs_text, "0.25");
  // The lines before TAKE SEL form the first take, though the project opens no TAKE for them. The
  // second is the selected one.
  ASSERT_EQ(item.takes.size(), 2u);
  EXPECT_FALSE(item.takes[0].selected);
  EXPECT_EQ(item.takes[0].file, "media/x one.wav");
  EXPECT_TRUE(item.takes[1].selected);
  EXPECT_EQ(item.takes[1].source_kind, "MP3");
  EXPECT_EQ(item.file, "y.mp3");
  EXPECT_EQ(item.name, "y.mp3");
}

TEST(mmclips, what_is_not_a_model) {
  const char* const texts[] = {
      "",
      "\n\n",
      "<QUORVEL_MM",  // the root is the last line
      "  \n<QUORVEL_MM\n",
      "<TRACK\n  NAME a\n>\n",
      "MM_VERSION 82\n<CORE\n>\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ClipPlan plan;
    // The plan is filled with a version and a track before the read, so the checks below prove
    // that a failed read clears the caller's plan rather than leaving it untouched.
    plan.version = 5;
    plan.tracks.emplace_back();
    std::string error;
    EXPECT_FALSE(mmclips::read_plan_uncached(text, plan, error));
    EXPECT_EQ(error, "not a .quorvel");
    EXPECT_EQ(plan.version, 0);  // the plan is a new one
    EXPECT_TRUE(plan.tracks.empty());
  }
}

TEST(mmclips, the_structure_of_the_model) {
  // A plain REAPER project reads, with no track and no rate.
  ClipPlan project = plan_of(
      "<REAPER_PROJECT 0.1 \"7.0\" 1\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME a\n  >\n>\n");
  // The rate stays unset because the project's SAMPLERATE line is not inside a CORE block, and its
  // track is left out for the same reason.
  EXPECT_FALSE(project.has_rate);
  EXPECT_TRUE(project.tracks.empty());
  EXPECT_EQ(project.version, 48000);  // the second word of the line after the root

  // A byte-order mark before the root; a flavor block inside an item is no Pro Tools model;
  // SAMPLERATE counts only directly in the core.
  ClipPlan marked = plan_of(
      "\xEF\xBB\xBF<QUORVEL_MM\n  MM_VERSION 31abc\n  <CORE\n"
      "    <TRACK\n      SAMPLERATE rate_hz=96000\n"
      "      <ITEM\n        <FLAVOR PROTOOLS\n        >\n      >\n"
      "    >\n  >\n>\n");
  // The version is read from the leading digits: "31abc" gives 31.
  EXPECT_EQ(marked.version, 31);
  EXPECT_FALSE(marked.pt_flavor);
  EXPECT_FALSE(marked.has_rate);
  ASSERT_EQ(marked.tracks.size(), 1u);

  // A track inside a track is a plan track of its own, after the outer one; the items after
  // the inner track's end are the outer track's again. Lines after the root's end are not
  // read.
  ClipPlan folder = plan_of(
      "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n"
      "    <TRACK\n      NAME outer\n"
      "      <TRACK\n        NAME inner\n        <ITEM\n        >\n      >\n"
      "      <ITEM\n      >\n"
      "    >\n  >\n>\n"
      "  <CORE\n    <TRACK\n    >\n  >\n");
  // The second CORE, after the root's closing mark, would add a third track if reading went on
  // past that mark.
  ASSERT_EQ(folder.tracks.size(), 2u);
  EXPECT_EQ(folder.tracks[0].name, "outer");
  EXPECT_EQ(folder.tracks[0].line, 4u);
  EXPECT_EQ(folder.tracks[0].items.size(), 1u);
  EXPECT_EQ(folder.tracks[0].items[0].line, 11u);
  EXPECT_EQ(folder.tracks[1].name, "inner");
  EXPECT_EQ(folder.tracks[1].items.size(), 1u);

  // A track outside the core is none; a track two levels inside an item's block is none; a
  // model that never closes its root is read to its last line.
  ClipPlan open = plan_of(
      "<QUORVEL_MM\n  MM_VERSION 82\n  <SECTION x\n    <TRACK\n    >\n  >\n  <CORE\n"
      "    <TRACK\n      <ITEM\n        <TRACK\n        >\n      >\n"
      "      <LANES\n        <LANE 0\n        >\n        <X\n          <LANE 1\n          >\n"
      "        >\n      >\n      <LANE 2\n      >\n"
      "      <ITEM\n        POSITION seconds=3\n");
  ASSERT_EQ(open.tracks.size(), 1u);
  // Only LANE 0 counts, as a direct child of LANES. LANE 1 is inside another block and LANE 2
  // stands directly in the track, outside LANES.
  EXPECT_EQ(open.tracks[0].lane_count, 1);
  ASSERT_EQ(open.tracks[0].items.size(), 2u);
  // The second item is still open when the text ends, and the position read into it is kept.
  EXPECT_EQ(open.tracks[0].items[1].position_text, "3");
}

TEST(mmclips, track_names) {
  struct Case {
    const char* line;
    bool has_name;
    const char* name;
  };
  const Case cases[] = {
      {"NAME Bass", true, "Bass"},
      {"NAME \"Lead vox\"", true, "Lead vox"},
      {"NAME 'two words'", true, "two words"},
      {"NAME 'it''s'", false, ""},   // a quoted token ends at its next quote: three tokens
      {"NAME Lead vox", false, ""},  // three tokens
      {"NAME", false, ""},
      {"NAME \"\"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ClipPlan plan =
        plan_of(std::string("<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <TRACK\n      ") + c.line +
                "\n    >\n  >\n>\n");
    ASSERT_EQ(plan.tracks.size(), 1u);
    // The flag separates two cases with the same empty name: NAME "" is a name that happens to be
    // empty, while a bare NAME or one with three tokens gives none. A name with spaces therefore
    // has to be quoted.
    EXPECT_EQ(plan.tracks[0].has_name, c.has_name);
    EXPECT_EQ(plan.tracks[0].name, c.name);
  }
}

TEST(mmclips, item_fields) {
  struct Case {
    const char* name;
    const char* lines;
    bool position_ok;
    const char* position_text;
    bool muted;
    bool loop;
  };
  // The two switches treat a missing field differently: MUTE without muted= mutes, LOOP without
  // on= does not loop. When the field is there, 0 switches off, and the other values tried, 2 and
  // yes, switch on. For POSITION, "1e3" keeps its text but is not accepted as a number, while a
  // line whose fields do not read leaves no text at all.
  const Case cases[] = {
      {"decimal", "POSITION seconds=-2.25\n", true, "-2.25", false, false},
      {"exponent", "POSITION seconds=1e3\n", false, "1e3", false, false},
      {"no seconds", "POSITION at=1\n", false, "", false, false},
      {"fields that do not read", "POSITION seconds=1 seconds=2\n", false, "", false, false},
      {"a bare field", "POSITION 4\n", false, "", false, false},
      {"MUTE without muted=", "MUTE\n", false, "", true, false},
      {"MUTE muted=0", "MUTE muted=0\n", false, "", false, false},
      {"MUTE muted=2", "MUTE muted=2\n", false, "", true, false},
      {"LOOP without on=", "LOOP\n", false, "", false, false},
      {"LOOP on=0", "LOOP on=0\n", false, "", false, false},
      {"LOOP on=yes", "LOOP on=yes\n", false, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClipPlan plan = plan_of(one_item(std::string("        ") + c.lines));
    const PlanItem& item = only_item(plan);
    EXPECT_EQ(item.position_ok, c.position_ok);
    EXPECT_EQ(item.position_text, c.position_text);
    EXPECT_EQ(item.muted, c.muted);
    EXPECT_EQ(item.loop, c.loop);
  }
}

TEST(mmclips, placements) {
  struct Case {
    const char* name;
    std::string lines;
    bool place_ok;
    std::uint64_t place;
    const char* reason;
  };
  // The limit is on digits, not on the value. Nineteen nines are accepted, and
  // 12345678901234567890 is refused although it would fit in 64 bits. That refusal leaves no
  // reason, so place_ok has to be checked and not just the reason. The two fields may come in
  // either order. Quoted lines lose their line ending but keep trailing spaces and tabs.
  const Case cases[] = {
      {"in samples", "PLACEMENT unit=samples position=48000\n", true, 48000, ""},
      {"the largest", "PLACEMENT position=9999999999999999999 unit=samples\n", true,
       9999999999999999999ull, ""},
      {"twenty digits", "PLACEMENT unit=samples position=12345678901234567890\n", false, 0, ""},
      {"in ticks", "PLACEMENT unit=ticks position=960000\n", false, 0,
       "its Pro Tools place is not in samples (PLACEMENT unit=ticks position=960000)"},
      {"a third field", "PLACEMENT unit=samples position=1 lane=2  \t\r\n", false, 0,
       "its Pro Tools place is not in samples (PLACEMENT unit=samples position=1 lane=2  \t)"},
      {"no position", "PLACEMENT unit=samples\n", false, 0,
       "its Pro Tools place is not in samples (PLACEMENT unit=samples)"},
      // A second, correct line sets the place and keeps the first line's reason.
      {"a correct line after it",
       "PLACEMENT unit=samples position=1 lane=2\nPLACEMENT unit=samples position=7\n", true, 7,
       "its Pro Tools place is not in samples (PLACEMENT unit=samples position=1 lane=2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first line of a case gets the indentation. In the two-line case the second starts
    // at column 0 and reads all the same.
    const ClipPlan plan = plan_of(one_flavored_item("          " + c.lines));
    const PlanItem& item = only_item(plan);
    EXPECT_EQ(item.place_ok, c.place_ok);
    EXPECT_EQ(item.pt_place, c.place);
    EXPECT_EQ(item.reason, c.reason);
  }
}

// The first check to fail gives the reason, and many lines here would fail later ones too. The
// order the cases show is: fields, unknown keys, names of kind and slope, kind against line,
// numbers, shape, second group, anchor. "FADE_IN kind=fade_in" lacks both slope and record and is
// refused for the slope. Moving a check changes the expected texts.
TEST(mmclips, fade_record_reasons) {
  const std::string ok_in =
      "FADE_IN record=1 kind=fade_in slope=equal_power type=standard value=0 pre_samples=0 "
      "total_samples=10 anchor_samples=0";
  struct Case {
    const char* name;
    // Lines are separated by a newline with none after the last; the loop below adds indentation
    // and line ends.
    std::string lines;
    bool out_side;  // the record looked at: fade_out, else fade_in
    // Compared in full, wording included. The text ends right after its colon when the type is
    // missing, as with value2= given without type2=.
    const char* reason;
  };
  // The lengths must suit the kind. A fade in passes with pre 0 and total 10 but not with 0 and 0
  // or with 2 and 9. A crossfade passes with 4 and 9 but not with 10 and 9. The record number is
  // limited to 32 signed bits: 2147483648 is refused, while -2147483647 gets as far as the shape
  // check.
  const Case cases[] = {
      {"a fade in", ok_in, false, ""},
      {"two lines", ok_in + "\nFADE_IN record=2", false, "two FADE_IN lines"},
      {"not key=value", "FADE_IN record=1 kind", false,
       "a field that is not key=value, or one given twice"},
      {"a key given twice", "FADE_IN record=1 record=2", false,
       "a field that is not key=value, or one given twice"},
      {"an unknown key", "FADE_IN record=1 curve=2 shape=3", false,
       "a field this converter does not know: curve"},
      {"a kind with no name", "FADE_IN kind=4 slope=equal_power", false,
       "a kind or slope with no name (\"4\", \"equal_power\"): Pro Tools stored a number this "
       "converter cannot write back"},
      {"no slope", "FADE_IN kind=fade_in", false,
       "a kind or slope with no name (\"fade_in\", \"\"): Pro Tools stored a number this converter "
       "cannot write back"},
      {"a fade out on the in line", "FADE_IN kind=fade_out slope=none", false,
       "a FADE_IN line of kind fade_out"},
      {"a fade in on the out line", "FADE_OUT kind=fade_in slope=none", true,
       "a FADE_OUT line of kind fade_in"},
      {"no record", "FADE_IN kind=fade_in slope=none pre_samples=0 total_samples=1", false,
       "record=, pre_samples= or total_samples= missing or not a number"},
      {"a record past 32 bits",
       "FADE_IN record=2147483648 kind=fade_in slope=none pre_samples=0 total_samples=1", false,
       "record=, pre_samples= or total_samples= missing or not a number"},
      {"a negative length",
       "FADE_IN record=1 kind=fade_in slope=none pre_samples=-1 total_samples=1", false,
       "record=, pre_samples= or total_samples= missing or not a number"},
      {"no shape",
       "FADE_IN record=-2147483647 kind=fade_in slope=none pre_samples=0 total_samples=1", false,
       "the record holds no shape group for this side (the model writes none where Pro Tools "
       "stored none)"},
      {"a type past a byte",
       "FADE_IN record=1 kind=fade_in slope=none type=256 value=0 pre_samples=0 total_samples=1",
       false, "a type that is neither a name nor a byte: 256"},
      {"a value past 16 bits",
       "FADE_IN record=1 kind=fade_in slope=none type=7 value=32768 pre_samples=0 "
       "total_samples=1",
       false, "a value that is not a signed 16-bit number"},
      {"a second group on a fade in, unread",
       "FADE_IN record=1 kind=fade_in slope=none value=1 type=0 value2=3 pre_samples=0 "
       "total_samples=1",
       false, "a type that is neither a name nor a byte: "},
      {"a second group on a fade out",
       "FADE_OUT record=1 kind=fade_out slope=none type=0 value=0 type2=0 value2=0 "
       "pre_samples=1 total_samples=1",
       true, "type2= / value2= on a line whose record is not a fade in"},
      {"no anchor",
       "FADE_IN record=1 kind=fade_in slope=none type=0 value=0 pre_samples=0 total_samples=1",
       false, "not exactly one anchor"},
      {"two anchors",
       "FADE_IN record=1 kind=fade_in slope=none type=0 value=0 pre_samples=0 total_samples=1 "
       "anchor_samples=0 anchor_ticks=0",
       false, "not exactly one anchor"},
      {"an anchor in ticks",
       "FADE_IN record=1 kind=fade_in slope=none type=0 value=0 pre_samples=0 total_samples=1 "
       "anchor_ticks=960000",
       false, "an anchor in ticks (a tick-based track): not written"},
      {"an anchor in a clip group",
       "FADE_OUT record=1 kind=fade_out slope=none type=0 value=0 pre_samples=1 total_samples=1 "
       "group_anchor_samples=3",
       true, "an anchor inside a clip group: not written"},
      {"an anchor that is no number",
       "FADE_IN record=1 kind=fade_in slope=none type=0 value=0 pre_samples=0 total_samples=1 "
       "anchor_samples=x",
       false, "anchor_samples= not a number"},
      {"a fade in of no length",
       "FADE_IN record=1 kind=fade_in slope=none type=0 value=0 pre_samples=0 total_samples=0 "
       "anchor_samples=0",
       false, "lengths that do not fit the kind (pre 0, total 0)"},
      {"a fade in with samples before its anchor",
       "FADE_IN record=1 kind=fade_in slope=none type=0 value=0 pre_samples=2 total_samples=9 "
       "anchor_samples=0",
       false, "lengths that do not fit the kind (pre 2, total 9)"},
      {"a fade out ending before its anchor",
       "FADE_OUT record=1 kind=fade_out slope=none type=0 value=0 pre_samples=2 total_samples=9 "
       "anchor_samples=0",
       true, "lengths that do not fit the kind (pre 2, total 9)"},
      {"a crossfade longer before than in all",
       "FADE_OUT record=1 kind=crossfade slope=none type=0 value=0 pre_samples=10 "
       "total_samples=9 anchor_samples=0",
       true, "lengths that do not fit the kind (pre 10, total 9)"},
      {"a crossfade",
       "FADE_IN record=1 kind=crossfade slope=none type=preset value=-32768 pre_samples=4 "
       "total_samples=9 anchor_samples=0",
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lines;
    std::size_t start = 0;
    // For "a\nb" the first pass takes "a" and moves start to 2; the second finds no newline, takes
    // "b" and leaves the loop. There the count passed to substr is npos less start, which substr
    // cuts to the end of the text.
    while (start <= c.lines.size()) {
      const std::size_t end = c.lines.find('\n', start);
      lines += "          " + c.lines.substr(start, end - start) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    const ClipPlan plan = plan_of(one_flavored_item(lines));
    const PlanItem& item = only_item(plan);
    const FadeRecord& record = c.out_side ? item.fade_out : item.fade_in;
    // Refused lines count as seen as well, so seen and an empty reason together mean a usable
    // fade.
    EXPECT_TRUE(record.seen);
    EXPECT_EQ(record.reason, c.reason);
    EXPECT_EQ(item.reason, "");  // a fade's reason stays in its record
  }
}

// The second line would be acceptable by itself, and each of its numbers differs from the first
// line's, so a value taken over from it would show. Its one effect is the reason.
TEST(mmclips, a_second_fade_line_keeps_the_first_values) {
  const ClipPlan plan = plan_of(one_flavored_item(
      "          FADE_IN record=3 kind=fade_in slope=equal_gain type=s_curve value=5 "
      "type2=preset value2=-5 pre_samples=0 total_samples=100 anchor_samples=40\n"
      "          FADE_IN record=9 kind=crossfade slope=none type=0 value=0 pre_samples=1 "
      "total_samples=2 anchor_samples=0\n"));
  const FadeRecord& in = only_item(plan).fade_in;
  EXPECT_EQ(in.reason, "two FADE_IN lines");
  EXPECT_EQ(in.text,
            "FADE_IN record=3 kind=fade_in slope=equal_gain type=s_curve value=5 type2=preset "
            "value2=-5 pre_samples=0 total_samples=100 anchor_samples=40");
  EXPECT_EQ(in.record, 3);
  EXPECT_EQ(in.kind, 3);
  EXPECT_EQ(in.slope, 2);
  EXPECT_EQ(in.type, 1);
  EXPECT_EQ(in.value, 5);
  EXPECT_TRUE(in.has_shape2);
  EXPECT_EQ(in.type2, 2);
  EXPECT_EQ(in.value2, -5);
  EXPECT_EQ(in.pre_samples, 0u);
  EXPECT_EQ(in.total_samples, 100u);
  EXPECT_EQ(in.anchor, 40u);
  EXPECT_EQ(in.unit, "samples");
  // The other side is untouched by the two FADE_IN lines and shows the defaults of a record
  // without a line.
  EXPECT_FALSE(only_item(plan).fade_out.seen);
  EXPECT_EQ(only_item(plan).fade_out.record, -1);
}

TEST(mmclips, fade_types) {
  struct Case {
    const char* type;
    const char* value;
    bool ok;
    // An unreadable type comes back as 999, which lies outside the byte range 0 to 255 and so
    // cannot be mistaken for a type read from a line.
    std::int32_t type_number;
    std::int32_t value_number;
    const char* reason;
  };
  // The type is read before the value and kept when the value fails: "7" with "32768" gives type 7
  // and value 0. Names are case-sensitive, and a leading plus sign or an empty text is no number.
  const Case cases[] = {
      {"standard", "0", true, 0, 0, ""},
      {"s_curve", "-32768", true, 1, -32768, ""},
      {"preset", "32767", true, 2, 32767, ""},
      {"7", "-1", true, 7, -1, ""},
      {"255", "0", true, 255, 0, ""},
      {"256", "0", false, 999, 0, "a type that is neither a name nor a byte: 256"},
      {"Standard", "0", false, 999, 0, "a type that is neither a name nor a byte: Standard"},
      {"-1", "0", false, 999, 0, "a type that is neither a name nor a byte: -1"},
      {"7", "32768", false, 7, 0, "a value that is not a signed 16-bit number"},
      {"7", "-32769", false, 7, 0, "a value that is not a signed 16-bit number"},
      {"7", "2147483648", false, 7, 0, "a value that is not a signed 16-bit number"},
      {"7", "+1", false, 7, 0, "a value that is not a signed 16-bit number"},
      {"7", "", false, 7, 0, "a value that is not a signed 16-bit number"},
      // Both unread: the type's reason is given.
      {"x", "y", false, 999, 0, "a type that is neither a name nor a byte: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    std::int32_t type = 0;
    std::int32_t value = 0;
    std::string reason;
    EXPECT_EQ(mmclips::read_fade_type(c.type, c.value, type, value, reason), c.ok);
    EXPECT_EQ(type, c.type_number);
    EXPECT_EQ(value, c.value_number);
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(mmclips, field_lines) {
  struct Case {
    const char* line;
    bool ok;
    // In the order of the line, which the map cannot give: it sorts position before unit.
    std::vector<std::string> keys;
  };
  // Reading stops at the first bad token and keeps the keys before it, so a false result can come
  // with fields filled. An empty value is allowed, an empty key is not: "a= =b" keeps a and fails
  // at the second token.
  const Case cases[] = {
      {"PLACEMENT unit=samples position=4\r\n", true, {"unit", "position"}},
      {"LINE", true, {}},
      {"LINE a= =b", false, {"a"}},
      {"LINE a=1 b", false, {"a"}},
      {"LINE a=1 a=2", false, {"a"}},
      // A quoted token runs to its closing quote and keeps its quotes.
      {"LINE x==y \"q=1 r\"", true, {"x", "\"q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both outputs start with a stale entry to show that the call clears them, even for a line
    // without fields.
    std::map<std::string, std::string> fields = {{"stale", "1"}};
    std::vector<std::string> keys = {"stale"};
    EXPECT_EQ(mmclips::model_line_map(c.line, fields, keys), c.ok);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(fields.size(), c.keys.size());
  }
  std::map<std::string, std::string> fields;
  std::vector<std::string> keys;
  ASSERT_TRUE(mmclips::model_line_map("SAMPLERATE rate_hz=48000 x==2 y=", fields, keys));
  // A token splits at its first equals sign, so "x==2" gives x the value "=2".
  EXPECT_EQ(fields,
            (std::map<std::string, std::string>{{"rate_hz", "48000"}, {"x", "=2"}, {"y", ""}}));
}

TEST(mmclips, rates) {
  struct Case {
    const char* line;
    bool has_rate;
    std::uint32_t rate;
  };
  // 4294967297 is 2^32 + 1, so the low 32 bits leave 1, and has_rate is still true. A fraction, a
  // sign or a missing rate_hz= leaves the flag false and the rate 0.
  const Case cases[] = {
      {"SAMPLERATE rate_hz=48000 use_rate=0", true, 48000},
      {"SAMPLERATE rate_hz=4294967297", true, 1},  // the low 32 bits
      {"SAMPLERATE rate_hz=48000.0", false, 0},
      {"SAMPLERATE rate_hz=-48000", false, 0},
      {"SAMPLERATE 48000 0 0", false, 0},
      {"SAMPLERATE use_rate=1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ClipPlan plan =
        plan_of(std::string("<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    ") + c.line + "\n  >\n>\n");
    EXPECT_EQ(plan.has_rate, c.has_rate);
    EXPECT_EQ(plan.rate_hz, c.rate);
  }
}

// Uses read_plan, the entry with the cache, unlike the other tests in this namespace. The same
// model is asked for twice with a failed read between.
TEST(mmclips, the_cached_plan_is_the_callers_own) {
  const std::string model = one_item("        POSITION seconds=1\n");
  ClipPlan first;
  std::string error;
  ASSERT_TRUE(mmclips::read_plan(model, first, error));
  // Changes the caller's copy. If the cache shared its plan with the caller, the later read would
  // return no tracks and a set with MP3 in it.
  first.tracks.clear();
  first.source_kinds.insert("MP3");
  // A failed read leaves the cached plan, and the error alone tells the caller.
  ClipPlan failed;
  EXPECT_FALSE(mmclips::read_plan("no model", failed, error));
  EXPECT_EQ(error, "not a .quorvel");
  ClipPlan again;
  ASSERT_TRUE(mmclips::read_plan(model, again, error));
  ASSERT_EQ(again.tracks.size(), 1u);
  EXPECT_EQ(again.tracks[0].items[0].position_text, "1");
  // The model has no SOURCE line, yet the set holds WAVE, so an entry here does not mean that a
  // source of that kind was read.
  EXPECT_EQ(again.source_kinds, (std::set<std::string>{"WAVE"}));
}

}  // namespace
}  // namespace korrin
