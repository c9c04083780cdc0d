// Note kinds, note-line classification and the labels notes share. The kind registry lives for
// the whole process, so every case files texts of its own.
#include "record/ptx_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korrin {
namespace {

// The bins as text, one entry a line, so that a case compares everything it sorted at once.
std::string dump(const NoteBins& bins) {
  // Entries are grouped by bin and not by input line, so an expected text lists places first, then
  // subjects, files, files left out and layer counts, whatever order the lines came in.
  std::string out;
  for (const NotePlace& n : bins.place_notes) out += "place [" + n.place + "] " + n.text + "\n";
  for (const NotePlace& n : bins.subject_notes)
    out += "subject [" + n.place + "] " + n.text + "\n";
  for (const std::string& f : bins.files_not_where_said) out += "file [" + f + "]\n";
  for (const std::string& f : bins.files_left_out) out += "left out [" + f + "]\n";
  // Counts come out in label order: in the last case of the table the empty label is printed first
  // although its line was met last.
  for (const auto& [label, count] : bins.layer_track_counts)
    out += "layers [" + label + "] " + std::to_string(count) + "\n";
  return out;
}

struct ClassifyCase {
  const char* name;
  std::vector<std::string> lines;
  // The whole dump, line ends included. An empty string means that the lines left these bins
  // empty, so a stray entry in any of them fails the case.
  const char* expected;
};

// Two forms are told apart first. With NOT WRITTEN and no ':' before it, a line is an element's
// own, and its place is the bracket after those words, or the element itself when the words are
// followed by ": ". Otherwise the bracket after NOTE decides: a track, an aux, the project or the
// master is a place; offline and missing name files; mix and sends lead to a subject that ends at
// the first ": " outside quotes. So "NOTE (mix): track 1 'a: b': its pan" has the subject track 1
// 'a: b'.
const ClassifyCase kClassify[] = {
    {"element NOT WRITTEN with a track place",
     {"Mix NOT WRITTEN (track 2 'Bass'): its pan moves faster than Pro Tools draws"},
     "place [track 2 'Bass'] its pan moves faster than Pro Tools draws\n"},
    {"a NOTE with a track place", {"NOTE (track 3 'Keys'): written as a stereo track"},
     "place [track 3 'Keys'] written as a stereo track\n"},
    {"the project, the master and an aux track are places",
     {"NOTE (the project): its tempo map is written", "NOTE (the master): its fader is a trim",
      "NOTE (aux 'Drum Bus'): made for the receives"},
     "place [the project] its tempo map is written\n"
     "place [the master] its fader is a trim\n"
     "place [aux 'Drum Bus'] made for the receives\n"},
    {"an element's lines on what it wrote in a changed form, faithfully or silent name their place",
     {"Plug-in WRITTEN DIFFERENTLY (track 1 'Vox'): plug-in VST: ReaComp (Cockos), its wet gain "
      "of -13.8 dB: written 0 (the track plays 13.8 dB louder than in REAPER)",
      "Plug-in FAITHFUL (track 2 'Keys'): plug-in VST: ReaEQ (Cockos): as REAPER plays it",
      "Plug-in SILENT (master): plug-in JS: x: bypassed in REAPER too",
      "NOTE (mix): track 1 'Vox': its fader is WRITTEN DIFFERENTLY (once): text"},
     "place [track 1 'Vox'] plug-in VST: ReaComp (Cockos), its wet gain of -13.8 dB: written 0 "
     "(the track plays 13.8 dB louder than in REAPER)\n"
     "place [track 2 'Keys'] plug-in VST: ReaEQ (Cockos): as REAPER plays it\n"
     "place [master] plug-in JS: x: bypassed in REAPER too\n"
     "subject [track 1 'Vox'] its fader is WRITTEN DIFFERENTLY (once): text\n"},
    {"a parenthesis inside a quoted name", {"NOTE (track 4 'A (b)'): text"},
     "place [track 4 'A (b)'] text\n"},
    {"a double-quoted name with a quote and a parenthesis inside",
     {"NOTE (track 5 \"it's (x\"): text"}, "place [track 5 \"it's (x\"] text\n"},
    {"an offline file not where the project says",
     {"NOTE (offline): D:/audio/kick.wav is not where the project says: read from E:/kick.wav"},
     "file [D:/audio/kick.wav]\n"},
    {"an offline note without that phrase adds nothing",
     {"NOTE (offline): D:/audio/kick.wav is missing: written offline"}, ""},
    {"a missing file whose items are left out, apart from the offline ones",
     {"NOTE (missing): D:/audio/loop.flac is not where the project says: what plays it is NOT "
      "in the session, not even offline (no audio file at D:/audio/loop.flac)",
      "NOTE (offline): D:/audio/kick.wav is not where the project says: read from E:/kick.wav",
      "NOTE (missing): D:/audio/loop.flac is gone"},
     "file [D:/audio/kick.wav]\nleft out [D:/audio/loop.flac]\n"},
    {"a subject note splits at the first \": \"",
     {"NOTE (mix): track 1 'Vox': its fader is above +12 dB: written at +12 dB"},
     "subject [track 1 'Vox'] its fader is above +12 dB: written at +12 dB\n"},
    {"a \": \" inside quotes is not the subject's end",
     {"NOTE (mix): track 1 'a: b': its pan"}, "subject [track 1 'a: b'] its pan\n"},
    {"a subject note without \": \" outside quotes adds nothing",
     {"NOTE (mix): track 1 'a: b' has no subject end"}, ""},
    {"the mix element's aux-build line closes its place at the end",
     {"Mix NOT WRITTEN (track 2 'Bass': its balance is NOT built from aux tracks: a reason "
      "(plan_balance))"},
     "place [track 2 'Bass'] its balance is NOT built from aux tracks: a reason\n"},
    {"the master's aux-build line",
     {"Master NOT WRITTEN (its pan is NOT built from aux tracks: a reason (plan_balance))"},
     "place [the master] its pan is NOT built from aux tracks: a reason\n"},
    {"an aux-build line without the planner's tag keeps its whole text",
     {"Master NOT WRITTEN (its pan is NOT built from aux tracks: a reason)"},
     "place [the master] its pan is NOT built from aux tracks: a reason\n"},
    {"a ':' before NOT WRITTEN sends the line to the NOTE rule",
     {"NOTE (sends): Sends NOT WRITTEN (track 1 'a'): no bus left"},
     "subject [Sends NOT WRITTEN (track 1 'a')] no bus left\n"},
    {"a line that begins NOT WRITTEN names its place like an element's",
     {"NOT WRITTEN (project): frame rate 23 with flag 1 (not a timecode rate Pro Tools has)",
      " NOT WRITTEN (track 1 'a'): x"},
     "place [project] frame rate 23 with flag 1 (not a timecode rate Pro Tools has)\n"
     "place [track 1 'a'] x\n"},
    {"an element's own failure line is placed at the element",
     {"Track mutes NOT WRITTEN: the model's mutes cannot be read",
      "Markers NOT WRITTEN: the project's markers cannot be written (two markers at 0)",
      "Groups NOT WRITTEN: a group line cannot be read"},
     "place [Track mutes] the model's mutes cannot be read\n"
     "place [Markers] the project's markers cannot be written (two markers at 0)\n"
     "place [Groups] a group line cannot be read\n"},
    {"an element line closing its place at the end names the track it begins with",
     {"Mix NOT WRITTEN (track 2 'Bass': its volume envelope has 2 points)",
      "Group NOT WRITTEN (group 'Drums' holds a track that is not written)",
      "Master NOT WRITTEN (the master's pan law)"},
     "place [track 2 'Bass'] its volume envelope has 2 points\n"
     "place [Group] group 'Drums' holds a track that is not written\n"
     "place [Master] the master's pan law\n"},
    {"a ':' before NOT WRITTEN, or nothing said after it, is no element line",
     {"Clips LEFT: 2 NOT WRITTEN: x", "x NOT WRITTEN (", "x NOT WRITTEN ()", "x NOT WRITTEN:x",
      "NOT WRITTEN: x"},
     ""},
    {"a place without \": \" after it adds nothing",
     {"NOTE (track 1 'a')", "NOTE (track 1 'a') text", "NOTE (track 1 'a'", "NOTE ("}, ""},
    {"an unclosed quote inside the place is an ordinary character",
     {"NOTE (track 1 'a): text"}, "place [track 1 'a] text\n"},
    {"lines of other forms add nothing",
     {"Clips LEFT: the model is at 44100 Hz", "Wrote: x", "", "Mix NOT WRITTEN"}, ""},
    {"layer tracks are counted by track label",
     {"NOTE (track 5 'Gtr'): 2 LAYER track(s) written for its overlapping items",
      "NOTE (track 5 'Gtr'): a LAYER track written for its lanes",
      "NOTE (track 5 'Gtr'): a LAYER track planned", "NOTE (the project): LAYER track written"},
     "place [track 5 'Gtr'] 2 LAYER track(s) written for its overlapping items\n"
     "place [track 5 'Gtr'] a LAYER track written for its lanes\n"
     "place [track 5 'Gtr'] a LAYER track planned\n"
     "place [the project] LAYER track written\n"
     "layers [] 1\n"
     "layers [track 5 'Gtr'] 2\n"},
};

// When the bracket holds the reason as well, the place is the track it begins with: "Mix NOT
// WRITTEN (track 2 'Bass': its volume envelope has 2 points)" goes to track 2 'Bass'. Without a
// leading track the element's name is used, as with Group, but a line on aux tracks not being
// built for the Master goes to "the master" and loses a closing (plan_balance).
TEST(notes, classify_note_table) {
  for (const ClassifyCase& c : kClassify) {
    SCOPED_TRACE(c.name);
    // New bins for each case, because classify_note adds to what it is given.
    NoteBins bins;
    classify_note(c.lines, bins);
    EXPECT_EQ(dump(bins), c.expected);
  }
}

// text holds what follows the place, while line keeps the input whole, so the original wording can
// still be found from a sorted note. The second call adds its subject and leaves the first call's
// place where it was.
TEST(notes, classify_note_keeps_the_line_and_appends) {
  NoteBins bins;
  const std::string line = "Mix NOT WRITTEN (track 2 'Bass'): its pan";
  classify_note({line}, bins);
  classify_note({"NOTE (x): track 1 'a': b"}, bins);
  ASSERT_EQ(bins.place_notes.size(), 1u);
  EXPECT_EQ(bins.place_notes[0].line, line);
  ASSERT_EQ(bins.subject_notes.size(), 1u);
  EXPECT_EQ(bins.subject_notes[0].line, "NOTE (x): track 1 'a': b");
}

TEST(notes, split_note_place) {
  // The outputs start with a marker so that a value written on the way to a failure would show.
  std::string place = "untouched";
  std::string text = "untouched";
  // The number is the index of the opening parenthesis, 5 after "NOTE ". The parentheses inside
  // the quoted name do not end the place.
  EXPECT_TRUE(split_note_place("NOTE (track 4 'A (b)'): text", 5, place, text));
  EXPECT_EQ(place, "track 4 'A (b)'");
  EXPECT_EQ(text, "text");
  // Outside quotes parentheses are matched in pairs, so the place ends at the second ")". Nothing
  // follows the ": ", which is a success with an empty text and not a refusal.
  EXPECT_TRUE(split_note_place("(a (b) c): ", 0, place, text));
  EXPECT_EQ(place, "a (b) c");
  EXPECT_EQ(text, "");
  // Set back to the marker here, so the two checks at the end cover the whole run of refusals.
  place = text = "untouched";
  EXPECT_FALSE(split_note_place("NOTE (a)", 5, place, text));
  // The space after the colon is required; a bare ':' does not end a place.
  EXPECT_FALSE(split_note_place("NOTE (a):x", 5, place, text));
  EXPECT_FALSE(split_note_place("NOTE a): x", 5, place, text));  // no '(' at start
  EXPECT_FALSE(split_note_place("(", 0, place, text));
  EXPECT_FALSE(split_note_place("", 0, place, text));
  // The start lies beyond the text, which has five characters. This has to be refused without
  // reading there.
  EXPECT_FALSE(split_note_place("(x): ", 9, place, text));
  EXPECT_EQ(place, "untouched");
  EXPECT_EQ(text, "untouched");
}

// The result is the index just past the closing quote, so 'abc' at 0 gives 5. A backslash takes
// the next character with it: in the second case the quote at index 3 is escaped and the one at 5
// closes, giving 6. The other kind of quote is an ordinary character inside.
TEST(notes, quoted_end) {
  struct Case {
    const char* text;
    std::size_t pos;
    std::size_t end;
  };
  // Given when no quote stands at pos, when the quote is not closed, when the text ends in an
  // escape, and when pos lies past the end.
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {"'abc' x", 0, 5},  {"'a\\'b' x", 0, 6}, {"\"a'b\"", 0, 5}, {"x 'y'", 2, 5},
      {"'abc", 0, none},  {"abc", 0, none},    {"'a\\'", 0, none}, {"x", 5, none},
      {"'a\\", 0, none},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_end(c.text, c.pos), c.end) << c.text;
}

// The number is optional but the quoted name is not, and a space must stand before the quote, so
// "track 3'Bass'" is no label. What follows the name stays in rest with its separator, as in ",
// item 'a' at 1 s".
TEST(notes, split_track_label) {
  struct Case {
    const char* place;
    const char* label;
    const char* rest;
    bool found;
  };
  const Case cases[] = {
      {"track 12", "", "track 12", false},
      {"track 'x' rest", "track 'x'", " rest", true},
      {"track 3 'Bass'", "track 3 'Bass'", "", true},
      {"track 3 'Bass', item 'a' at 1 s", "track 3 'Bass'", ", item 'a' at 1 s", true},
      {"track 7 \"it's\" x", "track 7 \"it's\"", " x", true},
      {"track 3'Bass'", "", "track 3'Bass'", false},
      {"track 3 'unclosed", "", "track 3 'unclosed", false},
      {"the master", "", "the master", false},
      {"track ", "", "track ", false},
  };
  for (const Case& c : cases) {
    // Both outputs start with an old value because both are written in either outcome: without a
    // label, label is emptied and rest gets the whole place.
    std::string label = "old";
    std::string rest = "old";
    EXPECT_EQ(split_track_label(c.place, label, rest), c.found) << c.place;
    EXPECT_EQ(label, c.label) << c.place;
    EXPECT_EQ(rest, c.rest) << c.place;
  }
}

TEST(notes, note_track_label) {
  // An empty name is shown as the default one with the track's number.
  EXPECT_EQ(note_track_label(7, ""), "track 7 'Track 7'");
  EXPECT_EQ(note_track_label(2, "Bass"), "track 2 'Bass'");
  // Single quotes are the rule. A name with a single quote and no double one is put in double
  // quotes; with both kinds, single quotes are used and the inner single quote is escaped.
  EXPECT_EQ(note_track_label(3, "it's"), "track 3 \"it's\"");
  EXPECT_EQ(note_track_label(4, "a'b\"c"), "track 4 'a\\'b\"c'");
  EXPECT_EQ(note_track_label(5, "tab\there\\"), "track 5 'tab\\there\\\\'");
  EXPECT_EQ(note_track_label(6, "\xff"), "track 6 '\\udcff'");
  EXPECT_EQ(note_track_label(8, "Caf\xc3\xa9"), "track 8 'Caf\xc3\xa9'");
  EXPECT_EQ(note_track_label(9, "\xc3"), "track 9 '\\udcc3'");
  // Characters that do not print are escaped by code point and not by byte: the two bytes of
  // U+00A0 become one \xa0, while the printable é above stays as it is.
  EXPECT_EQ(note_track_label(10, "\x7f\xc2\xa0"), "track 10 '\\x7f\\xa0'");
  EXPECT_EQ(note_track_label(11, "a\xe2\x80\x8b"), "track 11 'a\\u200b'");
}

TEST(notes, item_label) {
  const std::vector<std::string> labels = {"track 1 'A'", "track 2 'Track 2'"};
  // The index counts from 0 and picks a ready label; the track name passed along is not used when
  // there is one.
  EXPECT_EQ(item_label(labels, 0, "ignored", "Take 1", "1.5"),
            "track 1 'A', item 'Take 1' at 1.5 s");
  // Index 3 lies past the two labels, so one is built from the number 4 and the given name. The
  // item name follows the same quoting rule as a track name.
  EXPECT_EQ(item_label(labels, 3, "Gtr", "it's", "0"), "track 4 'Gtr', item \"it's\" at 0 s");
  // An empty track name falls back to the default, but an empty item name stays as a pair of
  // quotes. The time is put in as the text it was given.
  EXPECT_EQ(item_label({}, 0, "", "", "2.25"), "track 1 'Track 1', item '' at 2.25 s");
}

// tag_note hands back its text unchanged, so it can wrap a note where the note is made. The first
// kind filed for a text stands: 2 and then 1 leaves 2.
TEST(notes, tag_note_files_the_first_kind_only) {
  EXPECT_EQ(tag_note("notes-test: first two then one", 2), "notes-test: first two then one");
  EXPECT_EQ(tag_note("notes-test: first two then one", 1), "notes-test: first two then one");
  EXPECT_EQ(note_kind("notes-test: first two then one"), 2);
  EXPECT_EQ(tag_note("notes-test: kind zero", 0), "notes-test: kind zero");
  EXPECT_EQ(note_kind("notes-test: kind zero"), 0);
  // note_kind gives 0 both for a text not filed and for one tagged 0, so the two cannot be told
  // apart.
  tag_note("notes-test: kind zero", 3);  // zero filed nothing, so a later kind stands
  EXPECT_EQ(note_kind("notes-test: kind zero"), 3);
}

TEST(notes, note_kind_finds_the_whole_line_or_a_tail) {
  tag_note("Mix NOT WRITTEN (track 1 'x'): notes-test whole line", 1);
  EXPECT_EQ(note_kind("Mix NOT WRITTEN (track 1 'x'): notes-test whole line"), 1);
  // The text is filed without its place, and the line below is still matched by what follows its
  // "): ". A note can therefore be tagged before anything is put in front of it.
  tag_note("notes-test tail text", 3);
  EXPECT_EQ(note_kind("Mix NOT WRITTEN (track 1 'x'): notes-test tail text"), 3);
  // The text after the first "): " is not filed; the text after the second is.
  EXPECT_EQ(note_kind("Sends NOT WRITTEN (aux 'A'): Mix NOT WRITTEN (track 1 'B'): "
                      "notes-test tail text"),
            3);
  // The form of the line is right but its tail was not filed, so the form alone gives no kind.
  EXPECT_EQ(note_kind("NOTE (track 1 'x'): notes-test never filed"), 0);
  // A filed text has to match to the end of the line; being the beginning of a longer one is not
  // enough.
  EXPECT_EQ(note_kind("notes-test tail text, longer"), 0);
  EXPECT_EQ(note_kind(""), 0);
}

TEST(notes, note_kind_marks) {
  EXPECT_EQ(note_kind_mark(0), "");
  EXPECT_EQ(note_kind_mark(1), "differently");
  EXPECT_EQ(note_kind_mark(2), "faithful");
  EXPECT_EQ(note_kind_mark(3), "silent");
  // 4 is one past the last kind and gives the same empty mark as 0, so an unknown kind adds no
  // word.
  EXPECT_EQ(note_kind_mark(4), "");
}

}  // namespace
}  // namespace korrin
