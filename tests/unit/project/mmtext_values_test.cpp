// Value forms of the middle model: positional and enumerated values, gains in dB, named
// fields, fade lengths, take volumes, and the value pass over whole projects.
#include "project/ptx_mmtext_values.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "support/support.h"
#include "support/model_lines.h"

namespace korrin {
namespace {

using mmtext::BlockPath;
using testing::joined;
using testing::Lines;
using testing::text_lines;

// These two name the to_model argument of the converters, so a call reads as a direction and not
// as a bare true or false.
constexpr bool kToModel = true;
constexpr bool kToReaper = false;
// The largest size_t serves as a word limit that no line can reach, so word_spans collects all the
// words of the line.
constexpr std::size_t kEveryWord = static_cast<std::size_t>(-1);

// ---------------------------------------------------------------------------------------------
// Words.

TEST(mmtext_values, word_spans_and_line_ends) {
  // A span is a pair of offsets, the first character and one past the last. In "  A\tB\r\n" the A
  // starts at 2 and B runs from 4 to 5, so neither the tab nor the line end counts as part of a
  // word.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  mmtext::word_spans("  A\tB\r\n", kEveryWord, spans);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].first, 2u);
  EXPECT_EQ(spans[1].first, 4u);
  EXPECT_EQ(spans[1].second, 5u);
  // A carriage return in the middle of a line does not separate words. The size of 1 also shows
  // that the vector is refilled and does not keep the two spans of the call before.
  mmtext::word_spans("A\rB", kEveryWord, spans);
  EXPECT_EQ(spans.size(), 1u);
  // The limit is the index of the last word wanted, not a count: a limit of 1 yields words 0 and
  // 1.
  mmtext::word_spans("a b c d", 1, spans);
  EXPECT_EQ(spans.size(), 2u);
  EXPECT_EQ(mmtext::line_end("x\r\n"), "\r\n");
  EXPECT_EQ(mmtext::line_end("x\n"), "\n");
  // A carriage return without a newline is no line end, which agrees with word_spans treating it
  // as an ordinary character.
  EXPECT_EQ(mmtext::line_end("x\r"), "");
  EXPECT_EQ(mmtext::indent_of(" \t x y"), " \t ");
  // A count has one to nine digits and no leading zero. Nine digits stay below 4294967295, so the
  // result fits in 32 bits, and refusing "00" and "01" means that a number has one spelling and
  // can be written back as the same text.
  std::uint32_t n = 0;
  EXPECT_TRUE(mmtext::parse_count("0", n));
  EXPECT_TRUE(mmtext::parse_count("999999999", n));
  EXPECT_EQ(n, 999999999u);
  for (const char* bad : {"", "00", "01", "1234567890", "-1", "1 "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(mmtext::parse_count(bad, n));
  }
}

// Checks how a block is delimited. block_end returns the index of the line that closes the block
// opened at the given index, stepping over nested blocks, and -1 when that line is not inside the
// limit.
TEST(mmtext_values, block_end_and_children) {
  const Lines lines = {"<A\n", "  X 1\n", "  <B\n", "    Y\n", "  >\n", "\n", ">\n", "Z\n"};
  EXPECT_EQ(mmtext::block_end(lines, 0, lines.size()), 6);
  EXPECT_EQ(mmtext::block_end(lines, 2, lines.size()), 4);
  // The limit is exclusive: the closing line is at index 6, so a search that ends at 6 does not
  // see it.
  EXPECT_EQ(mmtext::block_end(lines, 0, 6), -1);
  std::vector<mmtext::Child> kids;
  // Here the two indices are the opening and the closing line of the block. The children lie
  // between them: the X line, the nested block as one child from 2 to 4, and the empty line at 5,
  // which is kept with an empty word so that no line gets lost.
  ASSERT_TRUE(mmtext::children(lines, 0, 6, kids));
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[0].word, "X");
  EXPECT_EQ(kids[1].first, 2u);
  EXPECT_EQ(kids[1].last, 4u);
  EXPECT_EQ(kids[1].word, "<B");
  EXPECT_EQ(kids[2].word, "");
  // The closing line at index 2 is taken as the parent's end, so the <B at index 1 has nothing
  // left to close it and the call fails.
  const Lines open = {"<A\n", "  <B\n", ">\n"};
  EXPECT_FALSE(mmtext::children(open, 0, 2, kids));
}

// ---------------------------------------------------------------------------------------------
// Positional values.

struct LineCase {
  // One conversion of a single line. The same type serves the positional and the enumerated
  // values; which converter runs is decided by the caller of check_positional.
  const char* name;
  const char* key;
  BlockPath path;
  // The version of the file, not of the program. A rule applies from a certain version on, so the
  // same line can convert in one case and stay unchanged in another.
  std::int32_t version;
  std::string reaper;
  std::string model;  // the model's line; for a refusal the expected error instead
  bool refused = false;
};

// Converts towards the model and, when the case is no refusal, back again.
void check_positional(const LineCase& c, bool enums) {
  // The name goes into the trace because many cases share this function, and a failure would
  // otherwise show nothing but a line in here.
  SCOPED_TRACE(c.name);
  std::string line = c.reaper;
  std::string error;
  // Both converters take the same arguments and rewrite the captured line in place, so the second
  // run gets what the first one produced.
  const auto run = [&](bool to_model) {
    return enums ? mmtext::convert_enum_values(line, c.key, c.path, c.version, to_model, error)
                 : mmtext::convert_positional_values(line, c.key, c.path, c.version, to_model,
                                                     error);
  };
  // In a refusal the model field holds the expected error text, so it must not be compared with
  // the line. There is no way back to test, hence the early return.
  if (c.refused) {
    EXPECT_FALSE(run(kToModel));
    EXPECT_EQ(error, c.model);
    return;
  }
  // This has to be an assertion: the way back starts from the converted line and would say nothing
  // useful if this step had failed.
  ASSERT_TRUE(run(kToModel)) << error;
  EXPECT_EQ(line, c.model);
  ASSERT_TRUE(run(kToReaper)) << error;
  EXPECT_EQ(line, c.reaper);
}

// A path lists the opening words of the blocks around a line, from the root down to the innermost
// one. The line's own key is passed separately.
const BlockPath kTrack = {"<REAPER_PROJECT", "<TRACK"};
const BlockPath kItem = {"<REAPER_PROJECT", "<TRACK", "<ITEM"};
const BlockPath kRoot = {"<REAPER_PROJECT"};
const BlockPath kTempo = {"<REAPER_PROJECT", "<TEMPOENVEX"};
const BlockPath kPan = {"<REAPER_PROJECT", "<TRACK", "<PANENV2"};

// A meter packs its two numbers as numerator + denominator * 65536, so 262148 is 4 + 4 * 65536 and
// becomes 4/4, while a plain 4 becomes 4/0. Tempo flags are a sum of bits: 5 is 1 + 4, set_meter
// and partial_measure. A value of 32 lies outside the five named bits and stays a number.
TEST(mmtext_values, positional_round_trips) {
  // A colour needs bit 24 set: 16777471 is 16777216 + 255. Normally the low byte comes first,
  // giving #ff0000; with the letter B it comes last, giving #0000ff. The mixed case 17047576 is
  // hexadecimal 1042018, whose bytes from low to high are 18, 20 and 04, hence #182004.
  const LineCase cases[] = {
      {"track colour", "PEAKCOL", kTrack, 82, "PEAKCOL 16777471\n", "PEAKCOL #ff0000\n"},
      {"colour without bit 24 is left", "PEAKCOL", kTrack, 82, "PEAKCOL 16576\n",
       "PEAKCOL 16576\n"},
      {"colour with a third word is left", "PEAKCOL", kTrack, 82, "PEAKCOL 16777471 1\n",
       "PEAKCOL 16777471 1\n"},
      {"master colour", "MASTERPEAKCOL", kRoot, 82, "MASTERPEAKCOL 33554431\r\n",
       "MASTERPEAKCOL #ffffff\r\n"},
      {"item colour B", "COLOR", kItem, 82, "  COLOR 33554431 B\n", "  COLOR #ffffff B\n"},
      {"item colour R", "COLOR", kItem, 82, "COLOR 16777216 R\n", "COLOR #000000 R\n"},
      {"B order puts the low byte last", "TAKECOLOR", kItem, 82, "TAKECOLOR 16777471 B\n",
       "TAKECOLOR #0000ff B\n"},
      {"plain order mixed bytes", "COLOR", kItem, 82, "COLOR 17047576 R\n",
       "COLOR #182004 R\n"},
      {"item colour without its letter", "COLOR", kItem, 82, "COLOR 16777216\n",
       "COLOR 16777216\n"},
      {"colour in an older file", "COLOR", kItem, 52, "COLOR 16777216 R\n",
       "COLOR 16777216 R\n"},
      {"pan sign", "PT", kPan, 82, "PT 1.5 0.25 0\n", "PT 1.5 -0.25 0\n"},
      {"pan sign zero", "PT", kPan, 82, "PT 1.5 -0.000 0\n", "PT 1.5 -0.000 0\n"},
      {"pan of a plain envelope from 34", "PT", {"<REAPER_PROJECT", "<TRACK", "<PANENV"}, 34,
       "PT 0 -1e-3 1\n", "PT 0 1e-3 1\n"},
      {"pan of a plain envelope before 34", "PT", {"<REAPER_PROJECT", "<TRACK", "<PANENV"}, 33,
       "PT 0 -1e-3 1\n", "PT 0 -1e-3 1\n"},
      {"tempo meter and flags", "PT", kTempo, 82, "PT 0 120 0 262148 0 5\n",
       "PT 0 120 0 4/4 0 set_meter+partial_measure\n"},
      {"tempo flags 0 and 31", "PT", kTempo, 82, "PT 0 120 0 458759 0 0\n",
       "PT 0 120 0 7/7 0 none\n"},
      {"tempo flags 32 stay", "PT", kTempo, 82, "PT 0 120 1 4 1 32\n",
       "PT 0 120 1 4/0 1 32\n"},
      {"all five flags", "PT", kTempo, 82, "PT 0 120 1 4 1 31\n",
       "PT 0 120 1 4/0 1 "
       "set_meter+keep_tempo+partial_measure+new_metronome_pattern+reset_ruler_grid\n"},
      {"receive MIDI field", "AUXRECV", kTrack, 82,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n",
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,dst:same -1 ''\n"},
      {"MIDI field with every part", "AUXRECV", kTrack, 82,
       "AUXRECV 1 3 1 0 0 0 0 0 0 -1:U 3221245026 -1 ''\n",
       "AUXRECV 1 3 1 0 0 0 0 0 0 -1:U "
       "src:2,dst:3,faders_only,src_bus:1,bits:3221227520 -1 ''\n"},
      {"a quoted word 1 skips later rules", "PT", kTempo, 82, "PT \"0 1\" 0 0 262148 0 5\n",
       "PT \"0 1\" 0 0 262148 0 5\n"},
  };
  // The loop passes false for the positional converter. The full MIDI case adds up as 2 + 3 * 32 +
  // 1024 + 1 * 16384 + 3221227520 = 3221245026, where the last part holds the bits that belong to
  // no named field.
  for (const LineCase& c : cases) check_positional(c, false);
}

// A value is refused when converting it would make the way back ambiguous or impossible. The kinds
// tested are a value already in the target form, a model value the file's version does not know
// yet, and a text that has the model's shape but breaks its rules.
TEST(mmtext_values, positional_refusals) {
  struct Refusal {
    const char* name;
    const char* key;
    BlockPath path;
    std::int32_t version;
    // Unlike LineCase, a refusal can be tested in either direction, so the case carries the
    // direction itself.
    bool to_model;
    const char* line;
    const char* error;
  };
  // Limits behind some cases: 65536/1 has a numerator that does not fit in 16 bits. 1/15259 would
  // give 1 + 15259 * 65536 = 1000013825, which has ten digits while a count has at most nine.
  // src:1 with bits:4294967295 adds up to 4294967296, one past 32 bits, and bits:1 would fall into
  // the src field.
  const Refusal cases[] = {
      {"colour text in a project", "PEAKCOL", kTrack, 82, kToModel, "PEAKCOL #ff0000\n",
       "a color already in the middle model's form (#ff0000), so it cannot be told apart"},
      {"colour number in a model", "PEAKCOL", kTrack, 82, kToReaper, "PEAKCOL 16777471\n",
       "a color in REAPER's form (16777471) in a middle-model file"},
      {"upper-case colour", "PEAKCOL", kTrack, 82, kToReaper, "PEAKCOL #FF0000\n",
       "a color that cannot be read (#FF0000)"},
      {"five digits", "COLOR", kItem, 82, kToReaper, "COLOR #fffff R\n",
       "a color that cannot be read (#fffff)"},
      {"seven digits", "COLOR", kItem, 82, kToReaper, "COLOR #fffffff R\n",
       "a color that cannot be read (#fffffff)"},
      {"colour text older than its rule", "COLOR", kItem, 52, kToReaper, "COLOR #000000 R\n",
       "a middle-model value (#000000) newer than the file's version"},
      {"meter in the model's form in a project", "PT", kTempo, 82, kToModel,
       "PT 0 120 0 4/4 0 1\n",
       "a PT meter already in the middle model's form (4/4), so it cannot be told apart"},
      {"meter count in a model", "PT", kTempo, 82, kToReaper, "PT 0 120 0 262148 0 none\n",
       "a PT meter in REAPER's form (262148) in a middle-model file"},
      {"meter numerator too large", "PT", kTempo, 82, kToReaper, "PT 0 120 0 65536/1 0 none\n",
       "a PT meter that cannot be read (65536/1)"},
      {"meter sum too large", "PT", kTempo, 82, kToReaper, "PT 0 120 0 1/15259 0 none\n",
       "a PT meter that cannot be read (1/15259)"},
      {"meter not two counts", "PT", kTempo, 82, kToReaper, "PT 0 120 0 4/04 0 none\n",
       "a PT meter that cannot be read (4/04)"},
      {"meter older than its rule", "PT", kTempo, 11, kToReaper, "PT 0 120 0 4/4\n",
       "a middle-model value (4/4) newer than the file's version"},
      {"flag names in a project", "PT", kTempo, 82, kToModel, "PT 0 120 0 4 0 keep_tempo\n",
       "a tempo point's flags already in the middle model's form (keep_tempo), so they cannot "
       "be told apart"},
      {"flag names out of order", "PT", kTempo, 82, kToReaper,
       "PT 0 120 0 4/0 0 keep_tempo+set_meter\n",
       "a tempo point's flags that cannot be read (keep_tempo+set_meter)"},
      {"a flag twice", "PT", kTempo, 82, kToReaper, "PT 0 120 0 4/0 0 set_meter+set_meter\n",
       "a tempo point's flags that cannot be read (set_meter+set_meter)"},
      {"flag count in a model", "PT", kTempo, 82, kToReaper, "PT 0 120 0 4/0 0 5\n",
       "a tempo point's flags in REAPER's form (5) in a middle-model file"},
      {"flag names older than the rule", "PT", kTempo, 36, kToReaper,
       "PT 0 120 0 4/0 0 reset_ruler_grid+keep_tempo\n",
       "a middle-model value (reset_ruler_grid+keep_tempo) newer than the file's version"},
      {"MIDI text in a project", "AUXRECV", kTrack, 82, kToModel,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,dst:same -1 ''\n",
       "a send's MIDI field already in the middle model's form (src:all,dst:same), so it "
       "cannot be told apart"},
      {"MIDI number in a model", "AUXRECV", kTrack, 82, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 1024 -1 ''\n",
       "a send's MIDI field in REAPER's form (1024) in a middle-model file"},
      {"MIDI pieces out of order", "AUXRECV", kTrack, 82, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,faders_only,dst:same -1 ''\n",
       "a send's MIDI field that cannot be read (src:all,faders_only,dst:same)"},
      {"MIDI faders_only first", "AUXRECV", kTrack, 82, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:faders_only -1 ''\n",
       "a send's MIDI field that cannot be read (src:faders_only)"},
      {"MIDI bus above 255", "AUXRECV", kTrack, 82, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,dst:same,src_bus:256 -1 ''\n",
       "a send's MIDI field that cannot be read (src:all,dst:same,src_bus:256)"},
      {"MIDI bits inside another field", "AUXRECV", kTrack, 82, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,dst:same,bits:1 -1 ''\n",
       "a send's MIDI field that cannot be read (src:all,dst:same,bits:1)"},
      {"MIDI sum past 32 bits", "AUXRECV", kTrack, 82, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:1,dst:same,bits:4294967295 -1 ''\n",
       "a send's MIDI field that cannot be read (src:1,dst:same,bits:4294967295)"},
      {"MIDI text older than its rule", "AUXRECV", kTrack, 35, kToReaper,
       "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,dst:same -1 ''\n",
       "a middle-model value (src:all,dst:same) newer than the file's version"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.line;
    std::string error;
    // The whole message is compared, including the offending value in brackets, so a change of
    // wording in the converter has to be repeated in the table.
    EXPECT_FALSE(
        mmtext::convert_positional_values(line, c.key, c.path, c.version, c.to_model, error));
    EXPECT_EQ(error, c.error);
  }
  // The MIDI text with faders_only after the two first parts reads back as 1024.
  std::string line = "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U src:all,dst:same,faders_only -1 ''\n";
  std::string error;
  // src:all and dst:same both stand for 0, so what remains is the faders_only bit, 1024.
  ASSERT_TRUE(mmtext::convert_positional_values(line, "AUXRECV", kTrack, 82, kToReaper, error));
  EXPECT_EQ(line, "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 1024 -1 ''\n");
  // Unknown texts are left in both directions; so is a flag text with an empty piece.
  for (bool to_model : {kToModel, kToReaper}) {
    // The line is set again in each round, so the second direction starts from the original text
    // and not from the result of the first.
    line = "PT 0 120 0 x 0 set_meter++keep_tempo\n";
    ASSERT_TRUE(mmtext::convert_positional_values(line, "PT", kTempo, 82, to_model, error));
    EXPECT_EQ(line, "PT 0 120 0 x 0 set_meter++keep_tempo\n");
  }
}

// The names must appear in the order of their bits: set_meter 1, keep_tempo 2, partial_measure 4,
// new_metronome_pattern 8, reset_ruler_grid 16.
TEST(mmtext_values, tempo_flag_names) {
  // Starting from 7 shows that "none" really writes 0 and does not merely leave the variable
  // alone.
  std::int32_t flags = 7;
  EXPECT_TRUE(mmtext::parse_tempo_flags("none", flags));
  EXPECT_EQ(flags, 0);
  EXPECT_TRUE(mmtext::parse_tempo_flags("keep_tempo+reset_ruler_grid", flags));
  // keep_tempo is 2 and reset_ruler_grid is 16, which makes 18.
  EXPECT_EQ(flags, 18);
  EXPECT_TRUE(mmtext::parse_tempo_flags("reset_ruler_grid+keep_tempo", flags));
  // Known names in the wrong order return true with -1, while an unknown text returns false.
  // convert_positional_values treats the two differently: it refuses the first with an error and
  // leaves the second as it is, so the distinction must be kept.
  EXPECT_EQ(flags, -1);
  // An empty piece, a number, "none" combined with a name, and a different letter case all make
  // the text unknown, not merely out of order.
  for (const char* bad : {"", "+set_meter", "set_meter+", "set_meter++keep_tempo", "5",
                          "none+set_meter", "Set_meter"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(mmtext::parse_tempo_flags(bad, flags));
  }
}

TEST(mmtext_values, colours_alone) {
  std::string v = "16777471";
  std::string error;
  // The third argument selects the byte order. With false the low byte of 16777471 comes first,
  // with true it comes last. The flag must be the same both ways, because the text #0000ff does
  // not reveal which order produced it.
  ASSERT_TRUE(mmtext::convert_color(v, kToModel, false, error));
  EXPECT_EQ(v, "#ff0000");
  ASSERT_TRUE(mmtext::convert_color(v, kToReaper, false, error));
  EXPECT_EQ(v, "16777471");
  ASSERT_TRUE(mmtext::convert_color(v, kToModel, true, error));
  EXPECT_EQ(v, "#0000ff");
  ASSERT_TRUE(mmtext::convert_color(v, kToReaper, true, error));
  EXPECT_EQ(v, "16777471");
  // These lie just outside the accepted form. 16777215 is one below bit 24 and 33554432 one above
  // the largest colour, 33554431. The leading zero of 016777216 could not be restored from a
  // colour text, so that value is left alone too.
  for (const char* left : {"0", "16777215", "33554432", "016777216", "red"}) {
    for (bool to_model : {kToModel, kToReaper}) {
      SCOPED_TRACE(left);
      v = left;
      ASSERT_TRUE(mmtext::convert_color(v, to_model, false, error));
      EXPECT_EQ(v, left);
    }
  }
}

// A marker's colour is word 5 and its byte order letter word 7, counting MARKER as word 0. A
// quoted name counts as one word even with a blank in it, so the positions do not shift with the
// name.
TEST(mmtext_values, marker_colours) {
  struct Case {
    const char* name;
    std::int32_t version;
    const char* reaper;
    const char* model;
  };
  // The version splits the behaviour in three: before 55 nothing changes, from 55 a colour number
  // is rewritten, and from 69 a 0 also becomes none. Without R or B as word 7 the colour is left
  // alone, since its byte order is then unknown.
  const Case cases[] = {
      {"seven words", 82, "MARKER 1 0 \"a\" 0 0 1\n", "MARKER 1 0 \"a\" 0 0 1\n"},
      {"0 from 69", 69, "  MARKER 1 0 \"a b\" 0 0 1 R {A} 0\r\n",
       "  MARKER 1 0 \"a b\" 0 none 1 R {A} 0\r\n"},
      {"0 from 55 to 68", 68, "MARKER 1 0 \"a\" 0 0 1 R\n", "MARKER 1 0 \"a\" 0 0 1 R\n"},
      {"colour from 55", 55, "MARKER 1 0 \"a\" 0 16777471 1 B\n",
       "MARKER 1 0 \"a\" 0 #0000ff 1 B\n"},
      {"before 55", 54, "MARKER 1 0 \"a\" 0 16777471 1 B\n",
       "MARKER 1 0 \"a\" 0 16777471 1 B\n"},
      {"quote then word", 82, "MARKER 1 0 \"a\"0 16777471 1 R\n",
       "MARKER 1 0 \"a\"0 #ff0000 1 R\n"},
      {"word 7 neither letter", 82, "MARKER 1 0 \"a\" 0 16777471 1 X\n",
       "MARKER 1 0 \"a\" 0 16777471 1 X\n"},
  };
  // These lines need their own loop because check_positional would also do, but here the key and
  // the path are the same for the whole table and are written once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.reaper;
    std::string error;
    ASSERT_TRUE(mmtext::convert_positional_values(line, "MARKER", kRoot, c.version, kToModel,
                                                  error))
        << error;
    EXPECT_EQ(line, c.model);
    ASSERT_TRUE(mmtext::convert_positional_values(line, "MARKER", kRoot, c.version, kToReaper,
                                                  error))
        << error;
    EXPECT_EQ(line, c.reaper);
  }
  struct Refusal {
    std::int32_t version;
    bool to_model;
    const char* line;
    const char* error;
  };
  // The same text can be right or wrong by version. A 0 in a model file is refused at 69, where it
  // should read none, but is ordinary at 68; none is refused at 68 because the rule that writes it
  // starts at 69.
  const Refusal refusals[] = {
      {69, kToModel, "MARKER 1 0 \"a\" 0 none 1 R\n",
       "a color already in the middle model's form (none), so it cannot be told apart"},
      {68, kToReaper, "MARKER 1 0 \"a\" 0 none 1 R\n",
       "a middle-model value (none) newer than the file's version"},
      {54, kToReaper, "MARKER 1 0 \"a\" 0 #ff0000 1 R\n",
       "a middle-model value (#ff0000) newer than the file's version"},
      {69, kToReaper, "MARKER 1 0 \"a\" 0 0 1 R\n",
       "a color in REAPER's form (0) in a middle-model file"},
      {60, kToReaper, "MARKER 1 0 \"a\" 0 16777471 1 R\n",
       "a color in REAPER's form (16777471) in a middle-model file"},
  };
  // The refusals have no name, so the line itself identifies the case in the trace.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.line);
    std::string line = r.line;
    std::string error;
    EXPECT_FALSE(
        mmtext::convert_positional_values(line, "MARKER", kRoot, r.version, r.to_model, error));
    EXPECT_EQ(error, r.error);
  }
  // A MARKER line inside a block is no root marker.
  std::string line = "MARKER 1 0 \"a\" 0 16777471 1 R\n";
  std::string error;
  // The path ends in a track here, and the rule asks for the root as the innermost block, so the
  // call succeeds and changes nothing.
  ASSERT_TRUE(mmtext::convert_positional_values(line, "MARKER", kTrack, 82, kToModel, error));
  EXPECT_EQ(line, "MARKER 1 0 \"a\" 0 16777471 1 R\n");
}

TEST(mmtext_values, meters_signs_and_midi_texts) {
  std::string v = "458759";  // 7 + 7 * 65536
  std::string error;
  ASSERT_TRUE(mmtext::convert_meter(v, kToModel, "PT", error));
  EXPECT_EQ(v, "7/7");
  // 7 + 8 * 65536 = 524295. The denominator is the high part, so swapping the two numbers would
  // give a different count.
  v = "7/8";
  ASSERT_TRUE(mmtext::convert_meter(v, kToReaper, "PT", error));
  EXPECT_EQ(v, "524295");
  v = "65535/15257";  // 65535 + 15257 * 65536 = 999,948,287
  ASSERT_TRUE(mmtext::convert_meter(v, kToReaper, "PT", error));
  EXPECT_EQ(v, "999948287");
  // A text that is neither a count nor two counts with a slash is no error. It passes through in
  // both directions, which lets unfamiliar content survive.
  v = "abc";
  ASSERT_TRUE(mmtext::convert_meter(v, kToModel, "PT", error));
  ASSERT_TRUE(mmtext::convert_meter(v, kToReaper, "PT", error));
  EXPECT_EQ(v, "abc");
  // Both halves are valid counts, yet 999999999 * 65536 is far beyond 32 bits. It has to be
  // refused, since a wrapped sum would come out as some other meter.
  v = "1/999999999";
  EXPECT_FALSE(mmtext::convert_meter(v, kToReaper, "PT", error));
  EXPECT_EQ(error, "a PT meter that cannot be read (1/999999999)");

  // The sign is changed in the text, not by parsing and printing, so digits, exponent and a
  // trailing point survive and a second call restores the original. Zeros in whatever spelling
  // stay as they are, and so does a text that is no number. "5." and ".5" are accepted here,
  // although is_number_text refuses them.
  const std::pair<const char*, const char*> signs[] = {
      {"0.25", "-0.25"}, {"-0.25", "0.25"}, {"1e-3", "-1e-3"}, {"5.", "-5."},
      {".5", "-.5"},     {"-2E+7", "2E+7"}, {"0", "0"},        {"0.000", "0.000"},
      {"-0", "-0"},      {"0e5", "0e5"},    {"abc", "abc"},    {"1e", "1e"},
      {".", "."},        {"", ""},          {"--1", "--1"},    {"1.5x", "1.5x"}};
  for (const auto& [in, out] : signs) EXPECT_EQ(mmtext::negate_number(in), out) << in;

  // The fields are src in bits 0 to 4, dst in bits 5 to 9, faders_only in bit 10, src_bus in bits
  // 14 to 21 and dst_bus in bits 22 to 29. A src of 31 reads none.
  EXPECT_EQ(mmtext::midi_field_text(0), "src:all,dst:same");
  EXPECT_EQ(mmtext::midi_field_text(31), "src:none,dst:same");
  EXPECT_EQ(mmtext::midi_field_text(2 + 3 * 32 + 1024), "src:2,dst:3,faders_only");
  // With all 32 bits set, bits 11 to 13, 30 and 31 belong to no named field: 2048 + 4096 + 8192 +
  // 1073741824 + 2147483648 = 3221239808. They are written as a number so that no bit is lost.
  EXPECT_EQ(mmtext::midi_field_text(0xFFFFFFFFu),
            "src:none,dst:31,faders_only,src_bus:255,dst_bus:255,bits:3221239808");
}

TEST(mmtext_values, enum_round_trips) {
  // The shape rules for PT and DEFSHAPE are tried inside an envelope, so they need a path that
  // ends in one.
  const BlockPath env = {"<REAPER_PROJECT", "<TRACK", "<VOLENV2"};
  // A number without a name stays a number, as PANMODE 4 does, and comes back unchanged. The block
  // matters as well as the key: FADEOUT is rewritten in an item but not directly in a track. Some
  // names begin at a version, such as the solo value 1, which becomes not_in_place from 38 and
  // stays 1 at 37.
  const LineCase cases[] = {
      {"pan mode", "PANMODE", kTrack, 82, "PANMODE 5\n", "PANMODE stereo_pan\n"},
      {"pan mode without a pair", "PANMODE", kTrack, 82, "PANMODE 4\n", "PANMODE 4\n"},
      {"time base", "BEAT", kTrack, 82, "BEAT -1\n", "BEAT project_default\n"},
      {"send mode", "AUXRECV", kTrack, 82, "AUXRECV 2 3 1 0\n",
       "AUXRECV 2 pre_fader_post_fx 1 0\n"},
      {"envelope shape", "PT", env, 82, "PT 0 1 5 0 1\n", "PT 0 1 bezier 0 1\n"},
      {"default shape", "DEFSHAPE", env, 82, "DEFSHAPE 2 -1 -1\n",
       "DEFSHAPE slow_start_end -1 -1\n"},
      {"fade shape", "FADEOUT", kItem, 82, "FADEOUT 7 0.01 0\n", "FADEOUT equal_power 0.01 0\n"},
      {"fade shape outside an item", "FADEOUT", kTrack, 82, "FADEOUT 7 0.01 0\n",
       "FADEOUT 7 0.01 0\n"},
      {"pan law flags", "PANLAWFLAGS", kRoot, 82, "PANLAWFLAGS 3\n",
       "PANLAWFLAGS reaper_hybrid\n"},
      {"solo in place", "MUTESOLO", kTrack, 82, "MUTESOLO 0 2 0\n", "MUTESOLO 0 in_place 0\n"},
      {"solo not in place", "MUTESOLO", kTrack, 82, "MUTESOLO 0 1 0\n",
       "MUTESOLO 0 not_in_place 0\n"},
      {"solo 1 before 38", "MUTESOLO", kTrack, 37, "MUTESOLO 0 1 0\n", "MUTESOLO 0 1 0\n"},
      {"channel mode", "CHANMODE", kItem, 82, "CHANMODE 4\n", "CHANMODE right\n"},
      {"rule older than the file", "CHANMODE", kItem, 37, "CHANMODE 4\n", "CHANMODE 4\n"},
      {"quoted word 1", "MUTESOLO", kTrack, 82, "MUTESOLO '0 2\n", "MUTESOLO '0 2\n"},
  };
  // The argument true selects convert_enum_values, so the cases run through the same two-way check
  // as the positional ones.
  for (const LineCase& c : cases) check_positional(c, true);

  struct Refusal {
    const char* key;
    BlockPath path;
    std::int32_t version;
    bool to_model;
    const char* line;
    const char* error;
  };
  // PANMODE 3 is refused in a model file because 3 has a name that should stand there, whereas
  // PANMODE 4 in the table above has none and passes. For a name from a later version the error
  // speaks of the version instead.
  const Refusal refusals[] = {
      {"PANMODE", kTrack, 82, kToModel, "PANMODE balance\n",
       "a PANMODE value already in the other form (balance), so it cannot be told apart"},
      {"PANMODE", kTrack, 82, kToReaper, "PANMODE 3\n",
       "a PANMODE value already in the other form (3), so it cannot be told apart"},
      {"MUTESOLO", kTrack, 37, kToReaper, "MUTESOLO 0 not_in_place 0\n",
       "a middle-model value (not_in_place) newer than the file's version"},
      {"CHANMODE", kItem, 37, kToReaper, "CHANMODE left\n",
       "a middle-model value (left) newer than the file's version"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.line);
    std::string line = r.line;
    std::string error;
    EXPECT_FALSE(
        mmtext::convert_enum_values(line, r.key, r.path, r.version, r.to_model, error));
    EXPECT_EQ(error, r.error);
  }
  // From 38 the model's not_in_place becomes 1.
  std::string line = "MUTESOLO 0 not_in_place 0\n";
  std::string error;
  // The version is the boundary itself; the same line at 37 is among the refusals above.
  ASSERT_TRUE(mmtext::convert_enum_values(line, "MUTESOLO", kTrack, 38, kToReaper, error));
  EXPECT_EQ(line, "MUTESOLO 0 1 0\n");
}

// ---------------------------------------------------------------------------------------------
// Gains in dB.

TEST(mmtext_values, gains_in_db) {
  // The gain in dB is 20 * log10 of the linear value, so 0.5 gives about -6.02 and 1e-05 gives
  // -100. A suffix such as ~f6 records how many decimals the linear text had. Without it 1.000000
  // and 1 would both become 0 and could not be told apart on the way back.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "0"},
      {"0", "-inf"},
      {"0.000000", "-inf~f6"},
      {"0.5", "-6.0205999132796"},
      {"2", "6.0205999132796"},
      {"1e-05", "-100"},
      {"1.000000", "0~f6"},
      {"0.00000000", "-inf~f8"},
      {"1.0000000000001e+300", "6000"},
  };
  // Comparing back with the linear text, and not with a number, is the point: the conversion has
  // to restore the same characters.
  for (const auto& [linear, db] : cases) {
    SCOPED_TRACE(linear);
    std::string out;
    ASSERT_TRUE(mmtext::linear_to_db_text(linear, out));
    EXPECT_EQ(out, db);
    std::string back;
    ASSERT_TRUE(mmtext::db_text_to_linear(out, back));
    EXPECT_EQ(back, linear);
  }
  // No dB text exists when the original could not be rebuilt from it. 1.0 and 1.00000 have a
  // number of decimals that no format covers, a negative value has no logarithm, and 1e-301 would
  // be -6020 dB, past the limit of 6000 either way.
  for (const char* none : {"1.00000", "1.0", "1.0e-10000", "-0.5", "", "abc", "1E5",
                           "1.0000000000001e+301", "1e-301", "+1"}) {
    SCOPED_TRACE(none);
    std::string out;
    EXPECT_FALSE(mmtext::linear_to_db_text(none, out));
  }
  std::string linear;
  ASSERT_TRUE(mmtext::db_text_to_linear("6000", linear));
  EXPECT_EQ(linear, "1.0000000000001e+300");
  // The explicit suffix ~g14 names the format that a text without a suffix already uses, and it is
  // accepted when reading.
  ASSERT_TRUE(mmtext::db_text_to_linear("-6.02~g14", linear));
  ASSERT_TRUE(mmtext::db_text_to_linear("-inf~f8", linear));
  EXPECT_EQ(linear, "0.00000000");
  // The suffix decides the precision of the output: f10 rounds the result to ten decimals, so 0.5
  // comes back with its trailing zeros.
  ASSERT_TRUE(mmtext::db_text_to_linear("-6.0205999132796~f10", linear));
  EXPECT_EQ(linear, "0.5000000000");
  // The range ends at 6000 dB on both sides. The formats f5, f11 and g15 are refused, as are an
  // empty number before the suffix and a number spelled in a way that is_number_text does not
  // accept.
  for (const char* bad : {"6000.5", "-6000.5", "0~f11", "0~", "0~f5", "1E3", "5.", "", "~f6",
                          "inf", "0~g15", "1e999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(mmtext::db_text_to_linear(bad, linear));
  }
}

TEST(mmtext_values, number_texts_and_formats) {
  // The longest text accepted here has 32 characters; the one refused below has 33. Of the
  // infinities, -inf counts as a number because it is the gain of silence, and inf does not.
  for (const char* yes : {"12", "-0.5", "1e10", "2.5e-3", "-inf", "1e+5",
                          "12345678901234567890123456789012"})
    EXPECT_TRUE(mmtext::is_number_text(yes)) << yes;
  for (const char* no : {"", "+1", ".5", "5.", "1E5", "1e", "inf", " 1", "-",
                         "123456789012345678901234567890123"})
    EXPECT_FALSE(mmtext::is_number_text(no)) << no;
  // linear_format returns the format that prints the value back as the very same text, or an empty
  // string when none does. That is why 0.1 and 0.100000 get different formats although they are
  // the same number.
  double v = 0;
  EXPECT_EQ(mmtext::linear_format("0.1", v), "g14");
  EXPECT_EQ(mmtext::linear_format("100", v), "g14");
  EXPECT_EQ(mmtext::linear_format("0.100000", v), "f6");
  EXPECT_EQ(mmtext::linear_format("0.1000000000", v), "f10");
  // The value comes back through the second argument. It is checked after the text with ten
  // decimals, so the trailing zeros have not altered it.
  EXPECT_EQ(v, 0.1);
  EXPECT_EQ(mmtext::linear_format("-0.1", v), "");
  EXPECT_EQ(mmtext::linear_format("1.5e3", v), "");
  // Thirteen decimals match no fixed format, and the general one would drop the zeros, so there is
  // no format that restores this text.
  EXPECT_EQ(mmtext::linear_format("0.1000000000000", v), "");
  EXPECT_EQ(mmtext::linear_format("1.000000e1", v), "");
}

// ---------------------------------------------------------------------------------------------
// Named fields.

struct NamedCase {
  // One line in both forms. The reaper text is converted to the model text and back, so both must
  // be exact, blanks and line end included.
  const char* name;
  const char* key;
  BlockPath path;
  std::int32_t version;
  const char* reaper;
  const char* model;
  // Tells whether the points of a volume envelope are linear gains. If not, as for a fader-scaled
  // envelope, the value is written as value= and gets no dB form.
  bool amplitude = true;
};

// Each word after the key gets a name by its position. A position without a name, or past the end
// of the list, is written as _ and its number, so that the way back can check that nothing was
// moved or left out.
TEST(mmtext_values, named_round_trips) {
  const BlockPath vol = {"<REAPER_PROJECT", "<TRACK", "<VOLENV2"};
  // volume_db= is used when linear_to_db_text can express the gain, otherwise volume= keeps the
  // linear text, as with 1.0. Words are split at blanks even inside quotes, so 'a b' becomes
  // fields 12 and 13. The list of names depends on the version: word 6 of a tempo point is _6 at
  // 36 and flags at 37.
  const NamedCase cases[] = {
      {"track volume", "VOLPAN", kTrack, 82, "VOLPAN 1 0 -1 -1 1\n",
       "VOLPAN volume_db=0 pan=0 _3=-1 pan_l=-1 pan_r=1\n"},
      {"blanks kept", "VOLPAN", kTrack, 82, "  VOLPAN  0.5\t0 -1\r\n",
       "  VOLPAN  volume_db=-6.0205999132796\tpan=0 _3=-1\r\n"},
      {"no dB form", "VOLPAN", kTrack, 82, "VOLPAN 1.0 0\n", "VOLPAN volume=1.0 pan=0\n"},
      {"one field more than the list", "WIDTH", kTrack, 82, "WIDTH 1 7\n",
       "WIDTH width=1 _2=7\n"},
      {"key alone", "VOLPAN", kTrack, 82, "VOLPAN\n", "VOLPAN\n"},
      {"unknown key", "NAME", kTrack, 82, "NAME \"a b\"\n", "NAME \"a b\"\n"},
      {"outside its block", "VOLPAN", kRoot, 82, "VOLPAN 1\n", "VOLPAN 1\n"},
      {"quoted words are several", "AUXRECV", kTrack, 82, "AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 'a b'\n",
       "AUXRECV source=0 mode=0 volume_db=0 pan=0 mute=0 mono=0 phase=0 source_channels=0 "
       "dest_channels=0 pan_law=-1:U midi=0 _12='a _13=b'\n"},
      {"volume point is a gain", "PT", vol, 82, "PT 0 0.5 0\n",
       "PT time=0 value_db=-6.0205999132796 shape=0\n"},
      {"fader-scaled point is not", "PT", vol, 82, "PT 0 0.5 0\n", "PT time=0 value=0.5 shape=0\n",
       false},
      {"volume point before 28", "PT", vol, 27, "PT 0 0.5 0\n", "PT time=0 value=0.5 shape=0\n"},
      {"tempo point of 36", "PT", kTempo, 36, "PT 0 120 0 4/4 1 5\n",
       "PT time=0 bpm=120 shape=0 meter=4/4 _5=1 _6=5\n"},
      {"tempo point of 37", "PT", kTempo, 37, "PT 0 120 0 4/4 1 5\n",
       "PT time=0 bpm=120 shape=0 meter=4/4 _5=1 flags=5\n"},
      {"tempo point of 11", "PT", kTempo, 11, "PT 0 120 0\n", "PT time=0 value=120 shape=0\n"},
      {"pan law gain from 27", "PANLAW", kRoot, 27, "PANLAW 0.5\n",
       "PANLAW center_gain_db=-6.0205999132796\n"},
      {"pan law linear at 26", "PANLAW", kRoot, 26, "PANLAW 0.5\n", "PANLAW center_gain=0.5\n"},
      {"playoffs from 72", "PLAYOFFS", kTrack, 72, "PLAYOFFS 0 1\n",
       "PLAYOFFS offset=0 flags=1\n"},
      {"playoffs before 72", "PLAYOFFS", kTrack, 71, "PLAYOFFS 0 1\n", "PLAYOFFS 0 1\n"},
      {"group flags of 18", "GROUP_FLAGS", kTrack, 18, "GROUP_FLAGS 1 2 0 0 0 0 0 0 9\n",
       "GROUP_FLAGS volume_lead=1 volume_follow=2 pan_lead=0 pan_follow=0 mute_lead=0 "
       "mute_follow=0 solo_lead=0 solo_follow=0 _9=9\n"},
      {"take volume field", "VOLPAN", kItem, 82, "VOLPAN 1 0 2 -1\n",
       "VOLPAN volume_db=0 take_pan=0 take_volume_db=6.0205999132796 take_pan_law=-1\n"},
      {"plug-in bypass", "BYPASS", {"<REAPER_PROJECT", "<TRACK", "<FXCHAIN"}, 82, "BYPASS 0 0 0\n",
       "BYPASS bypass=0 offline=0 _3=0\n"},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.reaper;
    std::string error;
    // The amplitude flag is passed the same way in both directions, because it decides which field
    // name the way back expects.
    ASSERT_TRUE(mmtext::convert_named_fields(line, c.key, c.path, c.version, kToModel, error,
                                             c.amplitude))
        << error;
    EXPECT_EQ(line, c.model);
    ASSERT_TRUE(mmtext::convert_named_fields(line, c.key, c.path, c.version, kToReaper, error,
                                             c.amplitude))
        << error;
    EXPECT_EQ(line, c.reaper);
  }
}

// Towards REAPER the names are checked, not just stripped: a field has to carry the name that its
// position has in this version.
TEST(mmtext_values, named_refusals_and_reads) {
  struct Case {
    const char* key;
    BlockPath path;
    std::int32_t version;
    const char* line;
    const char* result;  // the REAPER line, or the error when refused
    bool refused;
  };
  // A linear volume=0.5 is refused at 68, since 0.5 has a dB text and the line would turn into
  // volume_db= on the next conversion. At 67 it is still accepted. volume=1.0 passes even at 68
  // because 1.0 has no dB text. A PLAYOFFS line at 71 is refused when its fields are named
  // throughout, but a line with one bare word counts as ordinary content and is left.
  const Case cases[] = {
      {"VOLPAN", kTrack, 68, "VOLPAN volume=0.5 pan=0\n",
       "a VOLPAN gain written linear (volume=0.5) whose text version 26's rule writes in dB",
       true},
      {"VOLPAN", kTrack, 67, "VOLPAN volume=0.5 pan=0\n", "VOLPAN 0.5 0\n", false},
      {"VOLPAN", kTrack, 26, "VOLPAN volume=0.5 pan=0\n", "VOLPAN 0.5 0\n", false},
      {"VOLPAN", kTrack, 68, "VOLPAN volume=1.0\n", "VOLPAN 1.0\n", false},
      {"VOLPAN", kTrack, 82, "VOLPAN _1=1 pan=0\n",
       "a VOLPAN line whose field 1 is not named volume", true},
      {"VOLPAN", kTrack, 82, "VOLPAN volume_db=0 pan=0 -1\n",
       "a VOLPAN line whose field 3 is not named _3", true},
      {"VOLPAN", kTrack, 82, "VOLPAN volume_db=abc\n",
       "a VOLPAN gain in dB that cannot be read (volume_db=abc)", true},
      {"VOLPAN", kTrack, 25, "VOLPAN volume_db=0\n",
       "a VOLPAN line whose field 1 is not named volume", true},
      {"PLAYOFFS", kTrack, 71, "PLAYOFFS offset=0 flags=1\n",
       "a PLAYOFFS line in named form, newer than the file's version", true},
      {"PLAYOFFS", kTrack, 71, "PLAYOFFS 0 flags=1\n", "PLAYOFFS 0 flags=1\n", false},
      {"PT", kTempo, 36, "PT time=0 bpm=120 shape=0 meter=4/4 _5=1 flags=5\n",
       "a PT line whose field 6 is not named _6", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    std::string error;
    const bool ok =
        mmtext::convert_named_fields(line, c.key, c.path, c.version, kToReaper, error, true);
    EXPECT_EQ(ok, !c.refused);
    // The result column has two meanings, the converted line or the error, chosen by refused.
    EXPECT_EQ(c.refused ? error : line, c.result);
  }
  // Positions count from 1, as the _3 in the lines does. An empty entry and a position past the
  // end both fall back to the number.
  const std::string_view names[] = {"a", "", "c"};
  EXPECT_EQ(mmtext::field_name(names, 1), "a=");
  EXPECT_EQ(mmtext::field_name(names, 2), "_2=");
  EXPECT_EQ(mmtext::field_name(names, 3), "c=");
  EXPECT_EQ(mmtext::field_name(names, 4), "_4=");
}

// When length_auto is positive it overrides the length. The model then puts the length in effect
// first: length=0.01 length_auto=0.05 becomes length=0.05 length_set=0.01. The two values change
// places and the second name tells the way back that they did.
TEST(mmtext_values, fade_lengths) {
  struct Case {
    const char* model_named;  // after the named form, before the fade rewrite
    const char* model;
  };
  // A length_auto of zero in any spelling, a negative one and one with an exponent are no
  // override, so the line stays as it is. The same holds for a line without that field. Fields
  // after the two lengths are not touched.
  const Case cases[] = {
      {"FADEIN shape=1 length=0.01 length_auto=0.05 _4=0 auto=0 curve=0\n",
       "FADEIN shape=1 length=0.05 length_set=0.01 _4=0 auto=0 curve=0\n"},
      {"FADEIN shape=1 length=0.01 length_auto=0 _4=0\n",
       "FADEIN shape=1 length=0.01 length_auto=0 _4=0\n"},
      {"FADEIN shape=1 length=0.01 length_auto=0.000\n",
       "FADEIN shape=1 length=0.01 length_auto=0.000\n"},
      {"FADEIN shape=1 length=0.01 length_auto=-0.5\n",
       "FADEIN shape=1 length=0.01 length_auto=-0.5\n"},
      {"FADEIN shape=1 length=0.01 length_auto=1e3\n",
       "FADEIN shape=1 length=0.01 length_auto=1e3\n"},
      {"FADEIN shape=1 length=0.01\n", "FADEIN shape=1 length=0.01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model_named);
    std::string line = c.model_named;
    std::string error;
    // This step works on the named form, so convert_named_fields has to run before it towards the
    // model and after it on the way back.
    ASSERT_TRUE(mmtext::convert_fade_lengths(line, kToModel, "FADEIN", error));
    EXPECT_EQ(line, c.model);
    ASSERT_TRUE(mmtext::convert_fade_lengths(line, kToReaper, "FADEIN", error));
    EXPECT_EQ(line, c.model_named);
  }
  // length_set= is written only beside a positive length. With length=0 the swap would produce an
  // automatic length of 0, which the way towards the model would not turn into this line again, so
  // it is refused.
  std::string line = "FADEOUT shape=0 length=0 length_set=0.5\n";
  std::string error;
  EXPECT_FALSE(mmtext::convert_fade_lengths(line, kToReaper, "FADEOUT", error));
  EXPECT_EQ(error,
            "a FADEOUT line whose length_set= comes with a length that is not an override's "
            "(length=0)");
}

// A negative take volume means inverted polarity. The named form leaves it linear, because a
// negative gain has no dB text; this step moves the sign into a field of its own, after which the
// rest can be written in dB.
TEST(mmtext_values, take_volumes) {
  struct Case {
    const char* key;
    std::int32_t version;
    const char* named;  // REAPER's line in named form
    const char* model;
  };
  // -0.5 becomes take_volume_db=-6.0205999132796 with take_polarity=inverted, where the minus
  // belongs to the dB value. -1.0 has no dB text even without its sign, so it becomes
  // take_volume=1.0 with the same polarity field. At version 67 that line is left unchanged.
  // TAKEVOLPAN uses the shorter names volume and polarity.
  const Case cases[] = {
      {"VOLPAN", 82, "VOLPAN volume_db=0 take_pan=0 take_volume=-0.5 take_pan_law=-1\n",
       "VOLPAN volume_db=0 take_pan=0 take_volume_db=-6.0205999132796 take_polarity=inverted "
       "take_pan_law=-1\n"},
      {"VOLPAN", 82, "VOLPAN volume_db=0 take_pan=0 take_volume=-1.0 take_pan_law=-1\n",
       "VOLPAN volume_db=0 take_pan=0 take_volume=1.0 take_polarity=inverted "
       "take_pan_law=-1\n"},
      {"VOLPAN", 67, "VOLPAN volume_db=0 take_pan=0 take_volume=-1.0 take_pan_law=-1\n",
       "VOLPAN volume_db=0 take_pan=0 take_volume=-1.0 take_pan_law=-1\n"},
      {"VOLPAN", 82, "VOLPAN volume_db=0 take_pan=0 take_volume_db=0\n",
       "VOLPAN volume_db=0 take_pan=0 take_volume_db=0\n"},
      {"VOLPAN", 82, "VOLPAN volume_db=0 take_pan=0\n", "VOLPAN volume_db=0 take_pan=0\n"},
      {"TAKEVOLPAN", 82, "TAKEVOLPAN pan=0 volume=-1 pan_law=-1\r\n",
       "TAKEVOLPAN pan=0 volume_db=0 polarity=inverted pan_law=-1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    std::string line = c.named;
    std::string error;
    ASSERT_TRUE(mmtext::convert_take_volume(line, kToModel, c.key, c.version, error)) << error;
    EXPECT_EQ(line, c.model);
    ASSERT_TRUE(mmtext::convert_take_volume(line, kToReaper, c.key, c.version, error)) << error;
    EXPECT_EQ(line, c.named);
  }
  struct Refusal {
    std::int32_t version;
    const char* line;
    const char* error;
  };
  // The polarity field must follow its volume after exactly one space. Two spaces or a tab are
  // refused, because the field disappears on the way back and the extra blank could not be
  // restored later. From 68 on a bare negative volume is refused too, since the model would have
  // written the polarity field.
  const Refusal refusals[] = {
      {82, "VOLPAN volume_db=0 take_pan=0 take_volume_db=0  take_polarity=inverted\n",
       "a take_polarity=inverted field that is not right after its take volume "
       "(take_volume_db=0)"},
      {67, "VOLPAN volume_db=0 take_pan=0 take_volume_db=0\ttake_polarity=inverted\n",
       "a take_polarity=inverted field that is not right after its take volume in dB "
       "(take_volume_db=0)"},
      {82, "VOLPAN volume_db=0 take_pan=0 take_volume=0.5 take_polarity=inverted\n",
       "a VOLPAN gain written linear (take_volume=0.5) whose text version 26's rule writes in "
       "dB"},
      {82, "VOLPAN volume_db=0 take_pan=0 take_volume=-1 x\n",
       "a negative take volume (take_volume=-1) without its take_polarity=inverted field in a "
       "middle-model file of version 68 or later"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.line);
    std::string line = r.line;
    std::string error;
    EXPECT_FALSE(mmtext::convert_take_volume(line, kToReaper, "VOLPAN", r.version, error));
    EXPECT_EQ(error, r.error);
  }
}

// ---------------------------------------------------------------------------------------------
// The value pass.

TEST(mmtext_values, value_pass_round_trip) {
  // The root is at index 1, with one line before it and one after its closing line. Those two must
  // come through unchanged, although the last one looks like a PANLAW that would convert inside
  // the root.
  const std::string project =
      "junk before the root 1\n"
      "<REAPER_PROJECT 0.1 \"6.0\" 1\n"
      "  PANLAW 1\n"
      "  MARKER 1 0 \"Intro\" 0 0 1 R {AB} 0\n"
      "  <TEMPOENVEX\n"
      "    PT 0 120 0 262148 0 1\n"
      "  >\n"
      "  <TRACK\n"
      "    VOLPAN 0.5 0 -1 -1 1\n"
      "    PEAKCOL 16777471\n"
      "    BEAT -1\n"
      "    <VOLENV2\n"
      "      VOLTYPE 1\n"
      "      PT 0 0.5 0\n"
      "    >\n"
      "    <VOLENV\n"
      "      PT 0 0.5 0\n"
      "    >\n"
      "    <DUALPANENVL\n"
      "      PT 0 0.5 0\n"
      "    >\n"
      "    <ITEM\n"
      "      FADEIN 1 0.01 0.05 0 0 0\n"
      "      VOLPAN 1 0 -0.5 -1\n"
      "      COLOR 16777471 R\n"
      "    >\n"
      "  >\n"
      ">\n"
      "PANLAW 1\n";
  // Shows the steps combined. VOLTYPE 1 turns the point of its envelope into a plain value=0.5,
  // while the envelope without it gets value_db=. <DUALPANENVL is renamed to <DUALPANENV_LEFT and
  // the sign of its point changes. On the tempo point the meter, the shape and the flags are
  // rewritten first and named afterwards.
  const std::string model =
      "junk before the root 1\n"
      "<REAPER_PROJECT 0.1 \"6.0\" 1\n"
      "  PANLAW center_gain_db=0\n"
      "  MARKER 1 0 \"Intro\" 0 none 1 R {AB} 0\n"
      "  <TEMPOENVEX\n"
      "    PT time=0 bpm=120 shape=linear meter=4/4 _5=0 flags=set_meter\n"
      "  >\n"
      "  <TRACK\n"
      "    VOLPAN volume_db=-6.0205999132796 pan=0 _3=-1 pan_l=-1 pan_r=1\n"
      "    PEAKCOL #ff0000\n"
      "    BEAT timebase=project_default\n"
      "    <VOLENV2\n"
      "      VOLTYPE type=1\n"
      "      PT time=0 value=0.5 shape=linear\n"
      "    >\n"
      "    <VOLENV\n"
      "      PT time=0 value_db=-6.0205999132796 shape=linear\n"
      "    >\n"
      "    <DUALPANENV_LEFT\n"
      "      PT time=0 value=-0.5 shape=linear\n"
      "    >\n"
      "    <ITEM\n"
      "      FADEIN shape=slight_convex length=0.05 length_set=0.01 _4=0 auto=0 curve=0\n"
      "      VOLPAN volume_db=0 take_pan=0 take_volume_db=-6.0205999132796 "
      "take_polarity=inverted take_pan_law=-1\n"
      "      COLOR #ff0000 R\n"
      "    >\n"
      "  >\n"
      ">\n"
      "PANLAW 1\n";
  // The same lines are used for both directions, so the second call reads exactly what the first
  // one wrote and the final comparison covers the full circle.
  Lines lines = text_lines(project);
  std::string error;
  ASSERT_TRUE(mmtext::convert_values(lines, 1, 82, kToModel, error)) << error;
  EXPECT_EQ(joined(lines), model);
  ASSERT_TRUE(mmtext::convert_values(lines, 1, 82, kToReaper, error)) << error;
  EXPECT_EQ(joined(lines), project);
}

// These refusals depend on the place of a line in the project, or on lines that exist in just one
// of the two forms, which the converters for single lines cannot judge.
TEST(mmtext_values, value_pass_refusals) {
  struct Case {
    const char* text;
    std::int32_t version;
    bool to_model;
    const char* error;
  };
  // Towards the model, a line that already looks like the model's own is refused, since after
  // conversion it would be mistaken for a converted one. Towards REAPER, a line that should have
  // been turned into another form before this pass is refused, for example a track still inside a
  // track. The last cases show that errors of the single-line converters come through unchanged.
  const Case cases[] = {
      {"<REAPER_PROJECT\n<TRACK\n<TRACK\n>\n>\n>\n", 82, kToReaper,
       "a track left inside a track in a middle-model file of version 82"},
      {"<REAPER_PROJECT\n<TRACK\n<TRACK\n>\n>\n>\n", 82, kToModel,
       "a track inside a track, which the middle model uses for folders, so it cannot be told "
       "apart"},
      {"<REAPER_PROJECT\n<TRACK\n<DUALPANENV_RIGHT\n>\n>\n>\n", 82, kToModel,
       "the project already holds a middle-model line (<DUALPANENV_RIGHT), so it cannot be "
       "told apart"},
      {"<REAPER_PROJECT\n<TRACK\n<DUALPANENVL\n>\n>\n>\n", 40, kToReaper,
       "a line of another form (<DUALPANENVL) in a middle-model file of version 40"},
      {"<REAPER_PROJECT\n<TRACK\n<DUALPANENV_LEFT\n>\n>\n>\n", 0, kToReaper,
       "a line of another form (<DUALPANENV_LEFT) in a middle-model file of version 0"},
      {"<REAPER_PROJECT\n  MM_VERSION 82\n>\n", 82, kToModel,
       "the project already holds a middle-model line (MM_VERSION), so it cannot be told apart"},
      {"<REAPER_PROJECT\n<TRACK\nMM_VERSION 82\n>\n>\n", 82, kToReaper,
       "a line of another form (MM_VERSION) in a middle-model file of version 82"},
      {"<REAPER_PROJECT\n<TRACK\nGROUP_FLAGS_WIDTH 1\n>\n>\n", 82, kToModel,
       "the project already holds a middle-model line (GROUP_FLAGS_WIDTH), so it cannot be told "
       "apart"},
      {"<REAPER_PROJECT\n<TRACK\nGROUP_FLAGS_WIDTH 1\n>\n>\n", 25, kToReaper,
       "a line of another form (GROUP_FLAGS_WIDTH) in a middle-model file of version 25"},
      {"<REAPER_PROJECT\n<LANE 0\n>\n>\n", 82, kToModel,
       "the project already holds a middle-model line (<LANE), so it cannot be told apart"},
      {"<REAPER_PROJECT\n<QUORVEL_MM\n>\n>\n", 82, kToModel,
       "the project already holds a middle-model line (<QUORVEL_MM), so it cannot be told apart"},
      {"<REAPER_PROJECT\n<STRETCH\n>\n>\n", 5, kToReaper,
       "a line of another form (<STRETCH) in a middle-model file of version 5"},
      {"<REAPER_PROJECT\nREGION_ORDER 1 1\n>\n", 82, kToModel,
       "the project already holds a middle-model line (REGION_ORDER), so it cannot be told apart"},
      {"<REAPER_PROJECT\nREGION_ORDER 1 1\n>\n", 17, kToReaper,
       "a REGION_ORDER line left in the project of a middle-model file of version 17"},
      {"<REAPER_PROJECT\n<TRACK\nAUXRECV {0000000A-0000-4000-8000-00000000000a} 0\n>\n>\n", 82,
       kToModel,
       "an AUXRECV source already in the middle model's form "
       "({0000000A-0000-4000-8000-00000000000a}), so it cannot be told apart"},
      {"<REAPER_PROJECT\n<TRACK\nAUXRECV source={0000000A-0000-4000-8000-00000000000a} mode=0\n"
       ">\n>\n",
       82, kToReaper,
       "an AUXRECV source that names no track of the project by its id "
       "({0000000A-0000-4000-8000-00000000000a})"},
      {"<REAPER_PROJECT\n<TRACK\nPEAKCOL 16777471\n>\n>\n", 82, kToReaper,
       "a color in REAPER's form (16777471) in a middle-model file"},
      {"<REAPER_PROJECT\n<TRACK\nVOLPAN 1 0\n>\n>\n", 82, kToReaper,
       "a VOLPAN line whose field 1 is not named volume"},
      {"<REAPER_PROJECT\n<TRACK\n<ITEM\nFADEIN shape=0 length=0 length_set=1\n>\n>\n>\n", 82,
       kToReaper,
       "a FADEIN line whose length_set= comes with a length that is not an override's "
       "(length=0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lines lines = text_lines(c.text);
    std::string error;
    // These texts start with the root, so its index is 0.
    EXPECT_FALSE(mmtext::convert_values(lines, 0, c.version, c.to_model, error));
    EXPECT_EQ(error, c.error);
  }
  // The VOLTYPE of an envelope holds for that envelope only; lines after the root's closing
  // line are outside every block.
  Lines lines = text_lines(
      "<REAPER_PROJECT\n<TRACK\n<VOLENV2\nVOLTYPE 1\n>\n<VOLENV2\nPT 0 1 0\n>\n>\n>\n"
      "VOLTYPE 1\n");
  std::string error;
  ASSERT_TRUE(mmtext::convert_values(lines, 0, 82, kToModel, error)) << error;
  // Index 6 is the point of the second envelope. It gets value_db=, so the VOLTYPE 1 at index 3
  // has not carried over from the first one.
  EXPECT_EQ(lines[6], "PT time=0 value_db=0 shape=linear\n");
  EXPECT_EQ(lines[10], "VOLTYPE 1\n");
  // Model words of versions the file is older than are no model words towards the model, nor
  // is a line REAPER could write: GROUP_FLAGS_WIDTH before 25, REGION_ORDER before 17 or inside
  // a block, a track in a track before 15.
  for (const auto& [text, version] : std::vector<std::pair<std::string, std::int32_t>>{
           {"<REAPER_PROJECT\n<TRACK\nGROUP_FLAGS_WIDTH 1\n>\n>\n", 24},
           {"<REAPER_PROJECT\nREGION_ORDER 1\n>\n", 16},
           {"<REAPER_PROJECT\n<TRACK\nREGION_ORDER 1\n>\n>\n", 82},
           {"<REAPER_PROJECT\n<TRACK\n<TRACK\n>\n>\n>\n", 14}}) {
    SCOPED_TRACE(text);
    lines = text_lines(text);
    // The versions here sit one below the boundary, 24, 16 and 14, apart from the REGION_ORDER
    // inside a track, which passes at 82 because of its place.
    EXPECT_TRUE(mmtext::convert_values(lines, 0, version, kToReaper, error)) << error;
  }
  // Fades and take volumes are rewritten only from their versions on.
  lines = text_lines("<REAPER_PROJECT\n<ITEM\nFADEIN shape=0 length=1 length_set=2\n>\n>\n");
  EXPECT_FALSE(mmtext::convert_values(lines, 0, 28, kToReaper, error));
  // The message comes from the check of the field names. At version 28 the fade rewrite does not
  // run, so length_set is still there when field 3 has to be length_auto.
  EXPECT_EQ(error, "a FADEIN line whose field 3 is not named length_auto");
}

TEST(mmtext_values, receive_sources) {
  // A source names a track by its index; the model names it by the track's GUID, when that
  // GUID is the track's alone. Sources past the last track, of tracks without a usable id, and
  // texts that are no index stay as they are.
  const std::string a = "{0000000A-0000-4000-8000-000000000000}";
  const std::string c = "{0000000C-0000-4000-8000-000000000000}";
  // The three tracks have the indices 0, 1 and 2. The id {B} of the second is not a full GUID and
  // cannot serve as a name. The receives also cover a track that names itself, an index of 3 that
  // no track has, and a line inside an item.
  const std::string project = "<REAPER_PROJECT\n  <TRACK\n    TRACKID " + a +
                              "\n  >\n  <TRACK\n    TRACKID {B}\n    AUXRECV 0 0 1 0\n"
                              "    AUXRECV 1 0 1 0\n  >\n  <TRACK\n    TRACKID " + c +
                              "\n    AUXRECV 3 0 1 0\n    AUXRECV 2 0 1 0\n    AUXRECV x 0 1 0\n"
                              "    <ITEM\n      AUXRECV 0\n    >\n  >\n>\n";
  Lines lines = text_lines(project);
  std::string error;
  ASSERT_TRUE(mmtext::convert_values(lines, 0, 82, kToModel, error)) << error;
  // Index 0 is the first track, whose id is a full GUID used by no other track, so the id replaces
  // the index.
  EXPECT_EQ(lines[6], "    AUXRECV source=" + a + " mode=post_fader volume_db=0 pan=0\n");
  EXPECT_EQ(lines[7], "    AUXRECV source=1 mode=post_fader volume_db=0 pan=0\n");
  EXPECT_EQ(lines[11], "    AUXRECV source=3 mode=post_fader volume_db=0 pan=0\n");
  // A receive can name the track it stands in; index 2 is the third track itself.
  EXPECT_EQ(lines[12], "    AUXRECV source=" + c + " mode=post_fader volume_db=0 pan=0\n");
  EXPECT_EQ(lines[13], "    AUXRECV source=x mode=post_fader volume_db=0 pan=0\n");
  // Inside an item AUXRECV is not a receive, so it gets neither names nor an id.
  EXPECT_EQ(lines[15], "      AUXRECV 0\n");
  // The way back looks up the ids among the tracks of the same lines to find the indices again,
  // which works only while the TRACKID lines are still there.
  ASSERT_TRUE(mmtext::convert_values(lines, 0, 82, kToReaper, error)) << error;
  EXPECT_EQ(joined(lines), project);
  // Two tracks of one id: neither is named by it.
  lines = text_lines("<REAPER_PROJECT\n  <TRACK\n    TRACKID " + a + "\n  >\n  <TRACK\n    TRACKID " +
                   a + "\n    AUXRECV 0 0\n  >\n>\n");
  ASSERT_TRUE(mmtext::convert_values(lines, 0, 82, kToModel, error)) << error;
  // With a shared id the way back could not tell which of the two tracks was meant, so the index
  // stays.
  EXPECT_EQ(lines[6], "    AUXRECV source=0 mode=post_fader\n");
  // Before version 19 sources are indices in the model too.
  lines = text_lines("<REAPER_PROJECT\n  <TRACK\n    AUXRECV source=" + a + " mode=post_fader\n  >\n>\n");
  // At 18 the id is passed on as plain text without a lookup, although no track has it. At 82 an
  // id that matches no track is an error.
  ASSERT_TRUE(mmtext::convert_values(lines, 0, 18, kToReaper, error)) << error;
  EXPECT_EQ(lines[2], "    AUXRECV " + a + " 0\n");
}

// Every line of every real project converts to the model and back to the same bytes.
TEST(mmtext_values, real_projects_round_trip) {
  // The project files are optional test data; without their directory the test is skipped and does
  // not fail.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::filesystem::path dir = testing::fixtures_dir() / "rpp";
  std::size_t projects = 0;
  std::size_t changed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Notes in Markdown may lie beside the projects and are not converted.
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = testing::read_file(entry.path());
    Lines lines = text_lines(text);
    std::size_t root = 0;
    // The search accepts the root's opening word anywhere inside the first word of a line, so
    // characters stuck in front of it do not hide it. Lines before the root are allowed, which is
    // why the index is passed on.
    while (root < lines.size() && mmtext::first_word(lines[root]).find("<REAPER_PROJECT") ==
                                      std::string::npos)
      ++root;
    // Without a root the index would equal the number of lines, and the conversion would start
    // past the end.
    ASSERT_LT(root, lines.size());
    std::string error;
    ASSERT_TRUE(mmtext::convert_values(lines, root, 82, kToModel, error)) << error;
    const std::string model = joined(lines);
    // Counts the projects that the conversion really altered, for the check at the end.
    if (model != text) ++changed;
    ASSERT_TRUE(mmtext::convert_values(lines, root, 82, kToReaper, error)) << error;
    // The comparison is done first and its result tested, so a mismatch does not print two whole
    // projects.
    EXPECT_TRUE(joined(lines) == text);
    ++projects;
  }
  // An empty or nearly empty directory would let the loop pass without testing much, so a minimum
  // is required.
  EXPECT_GE(projects, 20u);
  // If a project came out unchanged, its round trip would prove nothing, so the conversion must
  // have altered every one of them.
  EXPECT_EQ(changed, projects);
}

}  // namespace
}  // namespace korrin
