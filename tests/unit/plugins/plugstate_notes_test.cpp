// The notes, grades and display names of inserts.
#include "plugins/ptx_plugstate_notes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "session/ptx_templates.h"
#include "support/support.h"

namespace korrin {
namespace {

// The grade is read from the wording alone, so a changed note text can change its grade.
TEST(PlugstateNotes, GradeWords) {
  struct Case {
    const char* note;
    const char* grade;
  };
  // "written as its ...'s (" with a single word before the 's is faithful. "not written" in either
  // case gives no grade, but it has to stand as whole words: "cannot written" and "writtenly" do
  // not count, and an underscore or a byte of 0x80 or above joins on like a letter, while "(" does
  // not. "nothing to play" wins over "not written" in the same note. Whatever is left is
  // "differently".
  const Case cases[] = {
      {"its CLAP's settings are written as its VST3's (measured)", "faithful"},
      {"its VST2's settings are written as its VST3's (REAPER saves the two alike)", "faithful"},
      {"its CLAP's settings are written as its own", "differently"},
      {"its CLAP's settings are written as its VST 3's (x)", "differently"},  // a space
      {"its CLAP's settings are written as its 's (x)", "differently"},       // no word
      {"NOT WRITTEN: no teacher", ""},
      {"its settings were not written", ""},  // at the very end
      {"it cannot written", "differently"},
      {"not writtenly so", "differently"},
      {"_not written", "differently"},
      {"\xc3\xa9not written", "differently"},  // a byte of 0x80 or above before it
      {"(not written)", ""},
      {"band 5 is switched off: nothing to play, not written", "silent"},
      {"threshold held at -60 dB", "differently"},
  };
  for (const Case& c : cases) EXPECT_EQ(plugstate::grade_words(c.note), c.grade) << c.note;
}

// The separator passed last goes between the insert's name and each text. The three texts are
// chosen to give a silent, an ungraded and a differently graded pair.
TEST(PlugstateNotes, GradeNoteAppendsPairsAndGrades) {
  PlugLibrary lib;
  PlannedInsert insert;
  insert.name = "VST: ReaEQ (Cockos)";
  lib.grade_note("track 1 'Gtr'", insert,
                 {"band 5 is switched off: nothing to play, not written",
                  "its settings NOT WRITTEN: x", "output gain spread"},
                 ": ");
  ASSERT_EQ(lib.report_pairs.size(), 3u);
  EXPECT_EQ(lib.report_pairs[0].first, "track 1 'Gtr'");
  EXPECT_EQ(lib.report_pairs[0].second,
            "plug-in VST: ReaEQ (Cockos): band 5 is switched off: nothing to play, not written");
  // Grades are kept by the position of their pair. The second text says NOT WRITTEN and has no
  // grade, so position 1 is left out of the map and not stored as an empty string.
  EXPECT_EQ(lib.report_grades.size(), 2u);
  EXPECT_EQ(lib.report_grades.at(0), "silent");
  EXPECT_EQ(lib.report_grades.count(1), 0u);
  EXPECT_EQ(lib.report_grades.at(2), "differently");
}

// An empty note means that the insert can go in. Nine inserts held still leave room for a tenth;
// with ten held there is none.
TEST(PlugstateNotes, InsertPlace) {
  PlannedInsert plain;
  PlannedInsert refused;
  refused.refused = true;
  refused.refusal = "its state is damaged";
  PlannedInsert after;
  after.after_instrument = true;
  const std::vector<ChainTarget> one{{"Gtr", 1, 0}};
  const std::vector<ChainTarget> three{{"a", 1, 0}, {"b", 1, 0}, {"c", 1, 0}};
  struct Case {
    const PlannedInsert* insert;
    const std::vector<ChainTarget>* tracks;
    bool with_instrument;
    std::uint64_t held;
    bool one_track;
    const char* note;
  };
  // The cases hold pointers, so the inserts and track lists have to be named objects that live as
  // long as the table.
  const std::vector<ChainTarget> none;
  const Case cases[] = {
      {&refused, &one, false, 0, false, "its state is damaged"},
      {&plain, &none, false, 0, false,
       "the track is not made, or is a MIDI track with no instrument"},
      {&plain, &one, false, 9, false, ""},
      {&plain, &one, false, 10, false, "a Pro Tools track holds ten inserts"},
      {&plain, &one, true, 0, false,
       "it sits ahead of the track's instrument, where no sound reaches it"},
      {&after, &one, true, 0, false, ""},
      {&plain, &three, false, 0, false,
       "the track is written as 3 tracks, and the plug-in on each is not the plug-in on their "
       "sum"},
      {&plain, &three, false, 10, true, "a Pro Tools track holds ten inserts"},
  };
  // With one_track set, three tracks are no obstacle by themselves: the last case gets past the
  // note about their sum and is stopped by the ten inserts.
  for (const Case& c : cases)
    EXPECT_EQ(plugstate::insert_place_note(*c.insert, *c.tracks, c.with_instrument, c.held,
                                           "the plug-in", c.one_track),
              c.note);
}

TEST(PlugstateNotes, OfflineBypassWords) {
  // The switch is cleared first, since a value set in the shell that runs the tests would change
  // the first text.
  unsetenv("FALTRIX_OFFLINEBYPASSED");
  EXPECT_EQ(plugstate::offline_bypass_note({"bypass", "inactive"}),
            ", BYPASSED as in the project, made INACTIVE (offline in the project)");
  EXPECT_EQ(plugstate::offline_bypass_note({}), "");
  setenv("FALTRIX_OFFLINEBYPASSED", "1", 1);
  EXPECT_EQ(plugstate::offline_bypass_note({"inactive"}),
            ", made INACTIVE (offline in the project, or bypassed there: Bypassed plug-ins are "
            "set to Inactive)");
  // "yes" gives the same text as no switch at all, unlike "1".
  setenv("FALTRIX_OFFLINEBYPASSED", "yes", 1);
  EXPECT_EQ(plugstate::offline_bypass_note({"inactive"}), ", made INACTIVE (offline in the project)");
  // Later tests run in the same process and would see the switch. The checks are EXPECTs, which go
  // on after a failure, so this line is reached.
  unsetenv("FALTRIX_OFFLINEBYPASSED");
}

TEST(PlugstateNotes, TextsAndKinds) {
  // The two UTF-8 bytes of an e with an acute accent become the one Latin-1 byte E9. Text that
  // ends in the middle of a character, like the next one, comes back as it was.
  EXPECT_EQ(plugstate::latin1_text("\xc3\xa9"), "\xe9");
  EXPECT_EQ(plugstate::latin1_text("ab\xc3"), "ab\xc3");
  EXPECT_EQ(plugstate::latin1_text("Dyn3"), "Dyn3");
  EXPECT_EQ(plugstate::group_digits(1234567), "1,234,567");
  EXPECT_EQ(plugstate::group_digits(999), "999");
  EXPECT_EQ(plugstate::group_digits(0), "0");
  // The largest 32-bit value, with a first group of one digit; 999 above is the last number
  // without a comma.
  EXPECT_EQ(plugstate::group_digits(4294967295u), "4,294,967,295");
  EXPECT_TRUE(plugstate::is_instrument_kind("VSTi: Synth (Maker)"));
  EXPECT_TRUE(plugstate::is_instrument_kind("DXi"));
  // The small "i" of the kind decides, and case counts: "vsti" is not taken for "VSTi".
  EXPECT_FALSE(plugstate::is_instrument_kind("VST: Synth"));
  EXPECT_FALSE(plugstate::is_instrument_kind("vsti: Synth"));
}

// The list is split at commas and each name compared as it stands. A space is not trimmed, the
// whole "A,B" is not a name, and an empty name is not listed.
TEST(PlugstateNotes, TaughtTryList) {
  unsetenv("FALTRIX_TAUGHT_TRY");
  EXPECT_FALSE(plugstate::taught_try_listed(""));
  EXPECT_FALSE(plugstate::taught_try_listed("A"));
  setenv("FALTRIX_TAUGHT_TRY", "A,B", 1);
  EXPECT_TRUE(plugstate::taught_try_listed("A"));
  EXPECT_TRUE(plugstate::taught_try_listed("B"));
  EXPECT_FALSE(plugstate::taught_try_listed(" B"));
  EXPECT_FALSE(plugstate::taught_try_listed("A,B"));
  EXPECT_FALSE(plugstate::taught_try_listed(""));
  unsetenv("FALTRIX_TAUGHT_TRY");
}

// The rows' template positions name the records of the insert writer's two tables.
TEST(PlugstateNotes, AvidKindsNameTheirTemplates) {
  struct Want {
    const char* kind;
    const char* display;
    const char* slot;
    const char* type;
    const char* file;
  };
  const Want want[] = {
      {"EQ3", "EQ3 7-Band", "EQ3_SLOT", "EQ3_TYPE", "EQ3_FILE"},
      {"EQ1", "EQ3 1-Band", "EQ1_SLOT", "EQ1_TYPE", "EQ1_FILE"},
      {"COMP", "Dyn3 Compressor/Limiter", "COMP_SLOT", "COMP_TYPE", "COMP_FILE"},
      {"GATE", "Dyn3 Expander/Gate", "GATE_SLOT", "GATE_TYPE", "GATE_FILE"},
      {"Q3", "FabFilter Pro-Q 3", "EQ3_SLOT", "Q3_TYPE", "Q3_FILE"},
  };
  // The sizes are compared first, so a kind added to the table without a row here fails the test.
  ASSERT_EQ(plugstate::avid_kinds().size(), std::size(want));
  for (const Want& w : want) {
    const auto row = plugstate::avid_display_name(w.kind);
    // An ASSERT, because row is read through below and an empty optional must not be.
    ASSERT_TRUE(row.has_value()) << w.kind;
    EXPECT_EQ(row->display_name, w.display);
    // The slot is looked up in stock_inserts for each kind, even where further is set; the flag
    // chooses the table for the type and the file alone. Q3 shares EQ3's slot.
    EXPECT_STREQ(templates::stock_inserts[row->slot].name, w.slot);
    const auto& table = row->further ? templates::further_inserts : templates::stock_inserts;
    EXPECT_STREQ(table[row->type].name, w.type);
    EXPECT_STREQ(table[row->file].name, w.file);
  }
  // Kinds are matched with their case, and an unknown one gives an empty optional, not a default
  // row.
  EXPECT_FALSE(plugstate::avid_display_name("eq3").has_value());
  EXPECT_FALSE(plugstate::avid_display_name("TRIM").has_value());
}

}  // namespace
}  // namespace korrin
