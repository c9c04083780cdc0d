// The reader of the model's Pro Tools flavor: hard refusals, the TIMECODE and PAN_DEPTH lines,
// stray lines, and the timecode derived from the project's TIMEMODE and PROJOFFS.
#include <gtest/gtest.h>

#include <filesystem>

#include "project/ptx_flavor.h"
#include "project/ptx_timecode.h"
#include "support/support.h"

namespace korrin {
namespace {

// A model of the version whose core's Pro Tools flavor holds the lines.
std::string model(std::string_view flavor_lines, std::string_view version = "82",
                  std::string_view core_lines = "") {
  // Both line arguments are pasted in as they are, so each line in them must bring its own
  // indentation and newline; flavor_lines that end without one would run into the closing mark and
  // leave the block open. The version goes in unchecked too, which lets the refusal cases pass
  // texts such as "82 x" or "8a". The fixed REAPER flavor and SAMPLERATE line give the reader
  // neighbours it has to pass over.
  return "<QUORVEL_MM\n"
         "  MM_VERSION " +
         std::string(version) +
         "\n"
         "  <CORE\n"
         "    <FLAVOR REAPER\n"
         "      ROOT 0.1\n"
         "      ORDER core=1\n"
         "    >\n"
         "    <FLAVOR PROTOOLS\n" +
         std::string(flavor_lines) + "    >\n" + std::string(core_lines) +
         "    SAMPLERATE 48000 0 0\n"
         "  >\n"
         ">\n";
}

// Reads a text that must be accepted and hands back the result. EXPECT_TRUE is used since gtest's
// ASSERT macros return without a value and so cannot stand in a function that returns one; after a
// failed read the caller still gets the flavor, and its own checks go on. Being accepted says
// nothing of a bad TIMECODE or PAN_DEPTH line, which is reported in the flavor's problem fields
// instead.
ProToolsFlavor read_ok(std::string_view text) {
  ProToolsFlavor flavor;
  std::string error;
  EXPECT_TRUE(read_protools_flavor(text, flavor, error)) << error;
  return flavor;
}

// A hard refusal is a false return with one exact message, as opposed to the soft problems of the
// later tests, where the read succeeds and a field holds the reason.
TEST(flavor, hard_refusals) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // The cases also fix which check wins. A REAPER_PROJECT root with no version is taken as no
  // model at all, but with version 20 the age is reported, and just with 82 is the root itself the
  // complaint. Accepted versions run from 33 to 82, so 32 and 83 stand right outside. The version
  // must be one word of digits: 000000082 is refused for its nine digits although its value is 82.
  // In the last case the single closing mark ends the core block, so the root stays open.
  const Case cases[] = {
      {"empty", "", "not a .quorvel (its first line is not <QUORVEL_MM)"},
      {"no root", "<TRACK\n>\n", "not a .quorvel (its first line is not <QUORVEL_MM)"},
      {"REAPER root without a version", "<REAPER_PROJECT 0.1\n>\n",
       "not a .quorvel (its first line is not <QUORVEL_MM)"},
      {"REAPER root of version 82", "<REAPER_PROJECT 0.1\n  MM_VERSION 82\n>\n",
       "a <REAPER_PROJECT root in a middle model of version 82"},
      {"REAPER root of version 20", "<REAPER_PROJECT 0.1\n  MM_VERSION 20\n>\n",
       "middle model version 20 is older than 33, the first that carries the session's Pan Depth"},
      {"no version line", "<QUORVEL_MM\n  <CORE\n  >\n>\n",
       "the MM_VERSION line, right after the root, cannot be read"},
      {"root alone", "<QUORVEL_MM", "the MM_VERSION line, right after the root, cannot be read"},
      {"a third word", model("", "82 x"),
       "the MM_VERSION line, right after the root, cannot be read"},
      {"nine digits", model("", "000000082"),
       "the MM_VERSION line, right after the root, cannot be read"},
      {"a letter", model("", "8a"), "the MM_VERSION line, right after the root, cannot be read"},
      {"version 32", model("", "32"),
       "middle model version 32 is older than 33, the first that carries the session's Pan Depth"},
      {"version 0", model("", "0"),
       "middle model version 0 is older than 33, the first that carries the session's Pan Depth"},
      {"version 83", model("", "83"), "middle model version 83 is newer than this program (82)"},
      {"blocks left open", "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n>\n",
       "the model's blocks do not close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flavor and error are made anew for each case, so a message left by the case before cannot
    // satisfy the comparison.
    ProToolsFlavor flavor;
    std::string error;
    EXPECT_FALSE(read_protools_flavor(c.text, flavor, error));
    EXPECT_EQ(error, c.error);
  }
  // Leading zeros and a byte-order mark are read.
  EXPECT_EQ(read_ok("\xEF\xBB\xBF" + model("", "0082")).version, 82u);
}

// Each line yields either a rate key with a start, or a problem with both left empty. A case that
// fills all three, or none, would break that rule.
TEST(flavor, timecode_lines) {
  struct Case {
    const char* line;
    const char* rate;
    const char* start;
    const char* problem;
  };
  // Fields may come in any order. When a full rate is given, its key and start are the ones
  // returned, and the base pair must agree with them by whole division: 2 or 3 frames at 60 are
  // both 1 at the base of 30, while 5 gives 2 and is refused. With 100 frames the divisor is 4, so
  // 8 matches 2. The optional rate= is a cross-check on the numbers. Starts may reach 4294967295,
  // one below 2**32. A repeated field is refused even when both values are equal.
  const Case cases[] = {
      {"TIMECODE rate_enum=7 start_frames=108000", "30", "108000", ""},
      {"TIMECODE rate_enum=7 start_frames=1 full_rate_enum=13 full_start_frames=2", "60", "2", ""},
      {"TIMECODE rate_enum=7 start_frames=1 full_rate_enum=13 full_start_frames=3", "60", "3", ""},
      {"TIMECODE rate_enum=7 start_frames=1 full_rate_enum=13 full_start_frames=5", "", "",
       "TIMECODE start_frames=1 is not full_start_frames=5 at the base rate (2)"},
      {"TIMECODE full_start_frames=8 rate_enum=2 start_frames=2 full_rate_enum=17 rate=100", "100",
       "8", ""},
      {"TIMECODE rate_enum=5 start_frames=0 rate=29.97_drop", "2997drop", "0", ""},
      {"TIMECODE rate_enum=9 start_frames=4294967295", "23976", "4294967295", ""},
      {"TIMECODE rate_enum=13 start_frames=0", "", "",
       "TIMECODE rate_enum=13 names no base rate, and the line holds no full rate"},
      {"TIMECODE rate_enum=4 start_frames=0", "", "",
       "TIMECODE rate_enum=4 names no base rate, and the line holds no full rate"},
      {"TIMECODE rate_enum=7 start_frames=007", "", "",
       "TIMECODE holds a number this program does not read (decimal digits below 2**32, no "
       "leading zero)"},
      {"TIMECODE rate_enum=7 start_frames=4294967296", "", "",
       "TIMECODE holds a number this program does not read (decimal digits below 2**32, no "
       "leading zero)"},
      {"TIMECODE rate_enum=7 start_frames=", "", "",
       "TIMECODE holds a number this program does not read (decimal digits below 2**32, no "
       "leading zero)"},
      {"TIMECODE rate_enum=7 start_frames=0 speed=1", "", "",
       "TIMECODE holds a field this program does not know (speed=1)"},
      {"TIMECODE rate_enum=7 start_frames=0 drop", "", "",
       "TIMECODE holds a field this program does not know (drop)"},
      {"TIMECODE rate_enum=7", "", "",
       "TIMECODE does not hold rate_enum= and start_frames= once each, and full_rate_enum= with "
       "full_start_frames= at most once together"},
      {"TIMECODE rate_enum=7 rate_enum=7 start_frames=0", "", "",
       "TIMECODE does not hold rate_enum= and start_frames= once each, and full_rate_enum= with "
       "full_start_frames= at most once together"},
      {"TIMECODE rate_enum=7 start_frames=0 full_rate_enum=13", "", "",
       "TIMECODE does not hold rate_enum= and start_frames= once each, and full_rate_enum= with "
       "full_start_frames= at most once together"},
      {"TIMECODE rate_enum=7 start_frames=0 rate=30 rate=30", "", "",
       "TIMECODE does not hold rate_enum= and start_frames= once each, and full_rate_enum= with "
       "full_start_frames= at most once together"},
      {"TIMECODE rate_enum=7 start_frames=0 full_rate_enum=22 full_start_frames=0", "", "",
       "TIMECODE full_rate_enum=22 is not one of the nineteen rates"},
      {"TIMECODE rate_enum=2 start_frames=0 full_rate_enum=13 full_start_frames=0", "", "",
       "TIMECODE rate_enum=2 is not full_rate_enum=13's base (7)"},
      {"TIMECODE rate_enum=7 start_frames=0 rate=29.97", "", "",
       "TIMECODE rate=29.97 is not the rate its numbers name (30)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The line gets an indent and a CR LF end while the rest of the model has plain line feeds.
    // Since a problem text such as "(speed=1)" must match exactly, a carriage return left on the
    // last field would show up here. The empty notes and derived note show that a line with a
    // problem is reported in tc_problem alone.
    const ProToolsFlavor f = read_ok(model("      " + std::string(c.line) + "\r\n"));
    EXPECT_EQ(f.tc_rate, c.rate);
    EXPECT_EQ(f.tc_start, c.start);
    EXPECT_EQ(f.tc_problem, c.problem);
    EXPECT_TRUE(f.notes.empty());
    EXPECT_EQ(f.tc_derived_note, "");
  }
  // The two lines are identical, yet neither is used: the reader counts lines and does not compare
  // them, so there is no rule that the first or last one wins.
  const ProToolsFlavor two = read_ok(model(
      "      TIMECODE rate_enum=7 start_frames=0\n      TIMECODE rate_enum=7 start_frames=0\n"));
  EXPECT_EQ(two.tc_problem, "the project gives 2 timecodes (TIMECODE lines), not one");
  EXPECT_EQ(two.tc_rate, "");
}

// Like the timecode test, this one has soft problems: the read succeeds, the law stays empty and
// pan_problem says why.
TEST(flavor, pan_depth_lines) {
  struct Case {
    const char* line;
    const char* law;
    const char* problem;
  };
  // The law is returned without its minus sign, so law_db=-3.0 becomes "3.0". Menu entry and law
  // must name the same depth, and they are compared as text: entry 2 stands for -3.0, so -3 is
  // refused although the number is equal. The entry is matched as text as well, which is why 02 is
  // not taken for 2. Entries 1, 2 and 4 give 2.5, 3.0 and 6.0 here, and either field may come
  // first.
  const Case cases[] = {
      {"PAN_DEPTH menu_index=2 law_db=-3.0", "3.0", ""},
      {"PAN_DEPTH law_db=-6.0 menu_index=4", "6.0", ""},
      {"PAN_DEPTH menu_index=1 law_db=-2.5", "2.5", ""},
      {"PAN_DEPTH menu_index=2 law_db=-3", "",
       "PAN_DEPTH menu_index=2 names -3.0 dB but law_db=-3"},
      {"PAN_DEPTH menu_index=5 law_db=-3.0", "",
       "PAN_DEPTH menu_index=5 is not one of the menu's four entries (1 to 4)"},
      {"PAN_DEPTH menu_index=02 law_db=-3.0", "",
       "PAN_DEPTH menu_index=02 is not one of the menu's four entries (1 to 4)"},
      {"PAN_DEPTH menu_index=2", "", "PAN_DEPTH does not hold menu_index= and law_db= once each"},
      {"PAN_DEPTH menu_index=2 menu_index=2 law_db=-3.0", "",
       "PAN_DEPTH does not hold menu_index= and law_db= once each"},
      {"PAN_DEPTH menu_index=2 law_db=-3.0 curve=1", "",
       "PAN_DEPTH holds a field this program does not know (curve=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The indent now mixes spaces with a tab, and the end is CR LF. pan_line must equal the bare
    // line, so both ends are trimmed, and it is filled in for the refused lines too, which lets a
    // caller quote what was found even when pan_law is empty.
    const ProToolsFlavor f = read_ok(model("   \t" + std::string(c.line) + "\r\n"));
    EXPECT_EQ(f.pan_law, c.law);
    EXPECT_EQ(f.pan_line, c.line);
    EXPECT_EQ(f.pan_problem, c.problem);
  }
  // A missing line is a problem with a text of its own, not a silent default. The empty pan_line
  // tells this case from a line that was found and refused.
  const ProToolsFlavor none = read_ok(model(""));
  EXPECT_EQ(none.pan_problem, "the project gives no Pan Depth (a REAPER project has none; a middle "
            "model of a Pro Tools session carries the session's own)");
  EXPECT_EQ(none.pan_line, "");
  // As with two timecodes, equal duplicates are refused and no law is taken from either.
  const ProToolsFlavor two = read_ok(model(
      "      PAN_DEPTH menu_index=2 law_db=-3.0\n      PAN_DEPTH menu_index=2 law_db=-3.0\n"));
  EXPECT_EQ(two.pan_problem, "the project gives 2 Pan Depths (PAN_DEPTH lines), not one");
  EXPECT_EQ(two.pan_law, "");
}

TEST(flavor, stray_lines_and_lines_after_the_root) {
  // A PAN_DEPTH line in the REAPER flavor or directly in the core, and a TIMECODE line in a
  // Pro Tools flavor of a track, are not read; each list's first line is named.
  std::string text =
      "<QUORVEL_MM\n"
      "  MM_VERSION 82\n"
      "  <CORE\n"
      "    <FLAVOR REAPER\n"
      "      ROOT 0.1\n"
      "      PAN_DEPTH menu_index=1 law_db=-2.5\n"
      "    >\n"
      "    PAN_DEPTH menu_index=3 law_db=-4.5\n"
      "    <FLAVOR PROTOOLS\n"
      "      PAN_DEPTH menu_index=2 law_db=-3.0\n"
      "      TIMECODE rate_enum=7 start_frames=9\n"
      "    >\n"
      "    <TRACK\n"
      "      <FLAVOR PROTOOLS\n"
      "        TIMECODE rate_enum=1 start_frames=0\r\n"
      "      >\n"
      "    >\n"
      "  >\n"
      "  <SECTION PROTOOLS\n"
      "    <FLAVOR PROTOOLS\n"
      "      TIMECODE rate_enum=2 start_frames=0\n"
      "    >\n"
      "  >\n"
      ">\n"
      "\n"
      "  \r\n"
      "after one\n"
      "\n"
      "after two\n";
  // The lines in the project's own Pro Tools flavor must be read as if the others were not there:
  // 3.0, 30 and 9 come from that block alone. The strays carry different values (2.5 and 4.5 dB,
  // start 0), so a reader that took the wrong block would fail on these three checks before the
  // notes are compared.
  const ProToolsFlavor f = read_ok(text);
  EXPECT_EQ(f.pan_law, "3.0");
  EXPECT_EQ(f.tc_rate, "30");
  EXPECT_EQ(f.tc_start, "9");
  EXPECT_EQ(f.stray_pan_note,
            "2 Pan Depth line(s) (PAN_DEPTH) outside the project's Pro Tools settings, not read "
            "(the first: PAN_DEPTH menu_index=1 law_db=-2.5)");
  // The two strays are the one inside the track and the one inside the section after the core. The
  // first ends in CR LF in the text, and the note quotes it without the carriage return.
  EXPECT_EQ(f.stray_tc_note,
            "2 timecode line(s) (TIMECODE) outside the project's Pro Tools settings, not read "
            "(the first: TIMECODE rate_enum=1 start_frames=0)");
  EXPECT_EQ(f.after_root_note, "2 line(s) after the root's end, not read (the first: line 27)");
  // Blank lines after the root add no note.
  EXPECT_EQ(read_ok(model("") + "\n \t\r\n").after_root_note, "");
}

// A laid-out model whose core holds the project's TIMEMODE line (in its REAPER flavor) and
// PROJOFFS line (an element), where the REAPER text that mm2rpp gives finds them at the root.
std::string laid_out_model(std::string_view version, std::string_view timemode,
                           std::string_view projoffs) {
  // The flavor's own TIMECODE line names 24 frames from 5, values that the TIMEMODE and PROJOFFS
  // given by the test do not lead to. The result therefore shows which of the two sources the
  // reader used, and only the version decides between them.
  return "<QUORVEL_MM\n  MM_VERSION " + std::string(version) +
         "\n  <CORE\n    <FLAVOR REAPER\n      ROOT 0.1\n      ORDER reaper=1 core=1\n      " +
         std::string(timemode) +
         "\n    >\n    <FLAVOR PROTOOLS\n      PAN_DEPTH menu_index=2 law_db=-3.0\n"
         "      TIMECODE rate_enum=1 start_frames=5\n    >\n    " +
         std::string(projoffs) + "\n  >\n>\n";
}

TEST(flavor, old_models_derive_the_timecode) {
  const std::string_view timemode = "TIMEMODE 1 5 -1 30 1 0 -1";
  const std::string_view projoffs = "PROJOFFS start_s=3600 start_measure=0 _3=0";
  // At version 41 the timecode is worked out from the project: a rate of 30 with flag 1 is 29.97
  // drop frame, and 3600 s times 30000/1001 is 107892.1079, rounded to 107892. Here tc_problem is
  // set although a rate was found, so a filled problem does not mean that tc_rate is empty. The
  // Pan Depth is still read from the flavor at this version.
  const ProToolsFlavor f = read_ok(laid_out_model("41", timemode, projoffs));
  EXPECT_EQ(f.tc_problem, "a model before version 42 carries no TIMECODE line");
  EXPECT_EQ(f.tc_rate, "2997drop");  // not the flavor's TIMECODE line, which is not read
  EXPECT_EQ(f.tc_start, "107892");
  EXPECT_EQ(f.pan_law, "3.0");
  EXPECT_EQ(f.tc_derived_note,
            "Timecode from the project's frame rate and start (TIMEMODE and PROJOFFS): 29.97 fps "
            "drop frame from 01:00:00;00");
  // From version 42 the flavor's line is read.
  const ProToolsFlavor g = read_ok(laid_out_model("42", timemode, projoffs));
  // The same text with version 42 gives the line's own 24 from 5, and the derived note stays
  // empty, as nothing was derived.
  EXPECT_EQ(g.tc_problem, "");
  EXPECT_EQ(g.tc_rate, "24");
  EXPECT_EQ(g.tc_start, "5");
  EXPECT_EQ(g.tc_derived_note, "");
}

TEST(flavor, no_timecode_line_derives_from_the_project) {
  const ProToolsFlavor f = read_ok(model("      PAN_DEPTH menu_index=4 law_db=-6.0\n"));
  // The problem names the missing line even though the read goes on and the Pan Depth is taken as
  // usual.
  EXPECT_EQ(f.tc_problem, "the project gives no timecode of its own");
  EXPECT_EQ(f.tc_rate, "");  // no TIMEMODE or PROJOFFS: the session's own 30 from 0
  EXPECT_EQ(f.pan_law, "6.0");
}

// One project and what must be derived from it. root_lines go right behind the root's opening
// line, so each needs its own newline. Rate and start are compared as text, and an empty rate
// means that no timecode was set, either because the project is at the default of 30 from 0 or
// because it could not be used. The notes must match in number, order and wording.
struct Derivation {
  const char* name;
  std::string root_lines;  // lines directly in the project's root
  const char* rate;
  const char* start;
  std::vector<std::string> notes;
};

// The note of a derived timecode, in the words that timecode_words gives (tested below).
std::string derived_note(std::string_view key, std::string_view frames) {
  // std::stoll throws on empty text, so this may be called only with a start that holds digits.
  // The largest start in the cases, 9223372036854773760, still fits its 64-bit result.
  return "Timecode from the project's frame rate and start (TIMEMODE and PROJOFFS): " +
         timecode_words(key, std::stoll(std::string(frames)));
}

TEST(flavor, a_timecode_in_words) {
  struct Case {
    const char* key;
    std::int64_t frames;
    const char* words;
  };
  // Frames are counted at the whole-number rate: 107892 at 29.97 is 3596 s of 30 frames and 12
  // over, so 00:59:56:12. Drop frame skips two numbers a minute except in each tenth minute, 54
  // times 2 or 108 in an hour, and 107892 + 108 = 108000 is exactly one hour. At 59.94 four are
  // skipped: 215784 + 216 = 216000. A semicolon marks drop frame, and 120 frames need three
  // digits. An unknown key falls back to the bare rate and start.
  const Case cases[] = {
      {"25", 90000, "25 fps from 01:00:00:00"},
      {"24", 0, "24 fps from 00:00:00:00"},
      {"23976", 86400, "23.976 fps from 01:00:00:00"},
      {"2997", 107892, "29.97 fps from 00:59:56:12"},
      {"2997drop", 107892, "29.97 fps drop frame from 01:00:00;00"},
      {"2997drop", 1800, "29.97 fps drop frame from 00:01:00;02"},
      {"5994drop", 215784, "59.94 fps drop frame from 01:00:00;00"},
      {"120", 432005, "120 fps from 01:00:00:005"},
      {"23.976", 5, "rate 23.976, start 5"},  // no rate's key
  };
  for (const Case& c : cases) EXPECT_EQ(timecode_words(c.key, c.frames), c.words) << c.key;
}

TEST(flavor, timecode_from_timemode_and_projoffs) {
  // Follows the rate and flag in the note of each refused rate. Both are shown cut to whole
  // numbers, so -0.5 appears as 0 and -3000000000.5 as -3000000000, and a rate of 1e30 is printed
  // with all the digits of its double.
  const std::string rate_note_tail =
      " (not a timecode rate Pro Tools has, or one REAPER shows another way: the session is at "
      "30 frames a second and its start at 0)";
  // Begins with the unit, as it is joined straight to the start. The start is quoted as the
  // project spells it, so 1e300 stays 1e300 and is not printed out in full digits.
  const std::string too_many =
      " s is more frames than a timecode start can hold (the session is at 30 frames a second "
      "and its start at 0)";
  // The start in seconds times the true rate is rounded to whole frames, ties to even: 0.5 s at 25
  // is 12.5 and gives 12. A refused rate also drops the start, with a second note unless the start
  // is practically zero. The limit is 2^63 frames: as a double, 307445734561825861 is ...856, and
  // times 30 it rounds up to 2^63 and is refused, while 307445734561825800 is ...792 and gives
  // 2^63 - 2048. A negative start becomes 0 but keeps the rate of 25.
  const Derivation cases[] = {
      {"drop frame at one hour",
       "  TIMEMODE 1 5 -1 30 1 0 -1\n  PROJOFFS 3600 0 0\n",
       "2997drop",
       "107892",
       {"DIFF (project): project start 3600 s is 107892.1079 frames at 2997drop: written as "
        "107892 frames"}},
      {"25 frames, ties to even",
       "  TIMEMODE 1 5 -1 25 0\n  PROJOFFS 0.5 0\n",
       "25",
       "12",
       {"DIFF (project): project start 0.5 s is 12.5000 frames at 25: written as 12 frames"}},
      {"24 frames with flag 2",
       "  TIMEMODE 1 0 -1 24 2 0 -1\n  PROJOFFS 0 0 0\n",
       "23976",
       "0",
       {}},
      {"fractions truncated", "  TIMEMODE 1 0 -1 24.9 2.7\n", "23976", "0", {}},
      {"60 frames", "  TIMEMODE 1 5 -1 60 0\n  PROJOFFS 2 0\n", "60", "120", {}},
      {"short TIMEMODE, PROJOFFS without its start", "  TIMEMODE 1 0 -1\n  PROJOFFS\n", "", "", {}},
      {"short TIMEMODE with a start", "  TIMEMODE 1 0 -1\n  PROJOFFS 10 0\n", "30", "300", {}},
      {"no TIMEMODE or PROJOFFS", "  SAMPLERATE 48000 0 0\n", "", "", {}},
      {"the session's own default", "  TIMEMODE 1 5 -1 30 0 0 -1\n  PROJOFFS 0 0 0\n", "", "", {}},
      {"negative start",
       "  TIMEMODE 1 5 -1 25 0\n  PROJOFFS -16 -9 1\n",
       "25",
       "0",
       {"NOT WRITTEN (project): project start -16 s: before zero"}},
      {"negative start at 30",
       "  PROJOFFS -16 -9 1\n",
       "",
       "",
       {"NOT WRITTEN (project): project start -16 s: before zero"}},
      {"rate 29",
       "  TIMEMODE 1 5 -1 29 0\n  PROJOFFS 0 0\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 29 with flag 0" + rate_note_tail}},
      {"rate 29 with a start",
       "  TIMEMODE 1 5 -1 29 0\n  PROJOFFS 10 0\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 29 with flag 0" + rate_note_tail,
        "NOT WRITTEN (project): project start 10 s (not written without its frame rate)"}},
      {"rate 30 with flag 3",
       "  TIMEMODE 1 5 -1 30 3\n  PROJOFFS 1e-10\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 30 with flag 3" + rate_note_tail}},
      {"negative fraction",
       "  TIMEMODE 1 5 -1 -0.5 0\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 0 with flag 0" + rate_note_tail}},
      // Numbers past the int range are no rate, and give a note instead of a conversion.
      {"rate past the int range",
       "  TIMEMODE 1 5 -1 1e30 0\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 1000000000000000019884624838656 with flag 0" +
        rate_note_tail}},
      {"flag past the int range",
       "  TIMEMODE 1 5 -1 30 -3000000000.5\n  PROJOFFS 5\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 30 with flag -3000000000" + rate_note_tail,
        "NOT WRITTEN (project): project start 5 s (not written without its frame rate)"}},
      {"2^31 as a rate",
       "  TIMEMODE 1 5 -1 2147483648 0\n",
       "",
       "",
       {"NOT WRITTEN (project): frame rate 2147483648 with flag 0" + rate_note_tail}},
      // Starts whose frame count leaves the 64-bit range are not rounded.
      {"huge start",
       "  TIMEMODE 1 5 -1 30 0\n  PROJOFFS 1e300 0\n",
       "",
       "",
       {"NOT WRITTEN (project): project start 1e300" + too_many}},
      {"start overflowing to infinity",
       "  TIMEMODE 1 5 -1 120 0\n  PROJOFFS 1.7e308\n",
       "",
       "",
       {"NOT WRITTEN (project): project start 1.7e308" + too_many}},
      {"start just past 2^63 frames",
       "  PROJOFFS 307445734561825861\n",
       "",
       "",
       {"NOT WRITTEN (project): project start 307445734561825861" + too_many}},
      {"start just within 2^63 frames",
       "  PROJOFFS 307445734561825800\n",
       "30",
       "9223372036854773760",
       {}},
      {"start that is not a number", "  TIMEMODE 1 5 -1 25 0\n  PROJOFFS x 0\n", "", "", {}},
      {"start that is infinite", "  TIMEMODE 1 5 -1 25 0\n  PROJOFFS inf 0\n", "", "", {}},
      {"rate that is not a number", "  TIMEMODE 1 5 -1 nan 0\n  PROJOFFS 1 0\n", "", "", {}},
      {"the first lines count",
       "  TIMEMODE 1 5 -1 50 0\n  TIMEMODE 1 5 -1 24 0\n  PROJOFFS 1\n"
       "  PROJOFFS 2\n",
       "50",
       "50",
       {}},
      {"quoted tokens",
       "  TIMEMODE 1 5 -1 \"48\" '2'\n  PROJOFFS \"1\"\n",
       "47952",
       "48",
       {"DIFF (project): project start 1 s is 47.9520 frames at 47952: written as 48 frames"}},
      {"lines inside a track are not the root's",
       "  <TRACK\n    TIMEMODE 1 5 -1 24 0\n    PROJOFFS 9\n  >\n",
       "",
       "",
       {}},
  };
  for (const Derivation& c : cases) {
    SCOPED_TRACE(c.name);
    ProToolsFlavor f;
    // read_timecode gets a plain REAPER project here, with no MM_VERSION line and no Pro Tools
    // flavor, so this exercises the derivation alone. The closing mark is added after root_lines,
    // which is why a nested block such as the track case has to close itself.
    read_timecode("<REAPER_PROJECT 0.1 \"7.0\"\n" + c.root_lines + ">\n", f);
    EXPECT_EQ(f.tc_rate, c.rate);
    EXPECT_EQ(f.tc_start, c.start);
    EXPECT_EQ(f.notes, c.notes);
    // The test for an empty rate comes first because derived_note would throw on an empty start.
    // The text is built from the key and the frames that were really derived, so this line checks
    // that the note agrees with the fields, and the two checks above it check the fields
    // themselves.
    EXPECT_EQ(f.tc_derived_note, *c.rate == '\0' ? "" : derived_note(c.rate, f.tc_start));
  }
}

TEST(flavor, timecode_of_the_real_projects) {
  // Every project of the fixtures: most are at REAPER's 30 frames from 0 (nothing derived);
  // one starts before zero and one is at 23.976.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path dir = testing::fixture("rpp");
  // Counts the projects really read. Without the minimum at the end, a folder with too few
  // projects would pass with nothing checked.
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "README.md") continue;
    SCOPED_TRACE(name);
    ++seen;
    ProToolsFlavor f;
    read_timecode(testing::read_file(entry.path()), f);
    // This project has the default rate, so a start held at zero leaves 30 from 0, and tc_rate
    // stays empty while the note still reports the -16 s.
    if (name == "AV-Manip__main.rpp") {
      EXPECT_EQ(f.notes, std::vector<std::string>{
                             "NOT WRITTEN (project): project start -16 s: before zero"});
      EXPECT_EQ(f.tc_rate, "");
    } else if (name == "yarg-reaper-template__YARG.rpp") {
      EXPECT_EQ(f.tc_rate, "23976");
      EXPECT_EQ(f.tc_start, "0");
      EXPECT_TRUE(f.notes.empty());
    } else {
      EXPECT_EQ(f.tc_rate, "");
      EXPECT_TRUE(f.notes.empty());
    }
  }
  EXPECT_GE(seen, 20u);
}

TEST(timecode, rate_names) {
  // The nineteen keys and their names, one "key<TAB>name" a line.
  const std::filesystem::path inputs = std::filesystem::path(KORRIN_SOURCE_DIR) / "tests" / "inputs";
  const std::string table = testing::read_file(inputs / "timecode" / "rate_names.tsv");
  std::size_t rows = 0;
  for (std::size_t at = 0; at < table.size(); ++rows) {
    // A row with no tab gives npos, the largest value there is, and a tab found on a later row
    // lies past this row's line feed. The one check that tab is below lf catches both before
    // substr cuts the key and the name. The last row needs a line feed as well.
    const std::size_t tab = table.find('\t', at);
    const std::size_t lf = table.find('\n', at);
    ASSERT_NE(lf, std::string::npos);
    ASSERT_LT(tab, lf);
    const std::string key = table.substr(at, tab - at);
    // The lookup returns an optional, so a key it does not know compares unequal to the name and
    // fails here with the key printed, without an access to a missing value.
    EXPECT_EQ(timecode_rate_name(key), table.substr(tab + 1, lf - tab - 1)) << key;
    at = lf + 1;
  }
  EXPECT_EQ(rows, 19u);
  // Near misses must find nothing: the lookup takes the exact key, with no dot, no other letter
  // case and no trailing space.
  for (const char* other : {"", "29.97", "2997Drop", "240", "30 "})
    EXPECT_FALSE(timecode_rate_name(other).has_value()) << other;
}

}  // namespace
}  // namespace korrin
