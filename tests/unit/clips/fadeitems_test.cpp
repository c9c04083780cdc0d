// Fade lines read from the model, crossfades over overlaps, fade requests, lane fades and
// item layers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clips/ptx_fadeitems.h"
#include "clips/ptx_mmclips.h"

namespace korrin::mm2ptx {
namespace {

// Clears FALTRIX_FADELINE for a test and after it.
class FadeLineSwitch {
 public:
  // Without a value the variable is removed, which leaves fade lines on for the tests that expect
  // them. With one, such as "0" to turn them off, the last argument of setenv makes it replace
  // whatever the environment already held.
  explicit FadeLineSwitch(const char* value = nullptr) {
    if (value) {
      setenv("FALTRIX_FADELINE", value, 1);
    } else {
      unsetenv("FALTRIX_FADELINE");
    }
  }
  // The destructor removes the variable and does not restore an earlier value, so a switch nested
  // in another leaves it unset when the inner scope ends. That suits an outer switch built without
  // a value, as in the assign_layers test, but not one that had set a value.
  ~FadeLineSwitch() { unsetenv("FALTRIX_FADELINE"); }
};

// Sets present whatever the length, so fade(0, ...) is still a fade that is there. The automatic
// flag keeps its default, and a test that needs it sets it afterwards.
RppFade fade(std::int64_t length, double shape = 0, double curvature = 0) {
  RppFade f;
  f.present = true;
  f.length = length;
  f.shape = shape;
  f.curvature = curvature;
  return f;
}

// The label has the same form that the expected notes and errors quote, so changing it here breaks
// those strings. The item has no fades and no crossfade until a test fills them in.
FadeItem item(const char* name, int line, std::int64_t start, std::int64_t length) {
  FadeItem f;
  f.start = start;
  f.length = length;
  f.label = std::string("item '") + name + "' (line " + std::to_string(line) + ")";
  return f;
}

// The pointers lead into the vector passed in, so it must outlive them and not grow while they are
// used. Cuts made through them show up in the items, while sorting the pointers leaves the order
// of the items alone.
std::vector<FadeItem*> ptrs(std::vector<FadeItem>& items) {
  std::vector<FadeItem*> p;
  for (FadeItem& i : items) p.push_back(&i);
  return p;
}

// ---------------------------------------------------------------------------------------------
// key_value_pairs and item_fade.

TEST(fadeitems, key_value_pairs) {
  // The old entry shows that the output is replaced and not appended to.
  std::vector<std::string> v = {"stale"};
  // The values come out in field order, not in the order of the line: length_set goes before
  // length. As item_fade prefers a usable third field to the second, the plain length of 0.01 is
  // the one that counts here. With no length_set, length moves up to the second place.
  key_value_pairs("FADEIN shape=slight_convex length=0.01 length_set=0.02 x=1", v);
  EXPECT_EQ(v, (std::vector<std::string>{"1", "0.02", "0.01", "1"}));
  key_value_pairs("FADEIN shape=7 length=0.5", v);
  EXPECT_EQ(v, (std::vector<std::string>{"7", "0.5"}));
  // Bare values pass through as they are, and a key with nothing after its equals sign still holds
  // its place as an empty string, so later fields do not shift.
  key_value_pairs("FADEOUT 5 0.01 plain=", v);
  EXPECT_EQ(v, (std::vector<std::string>{"5", "0.01", ""}));
  key_value_pairs("FADEOUT sharp_s_curve", v);  // a name without the key is kept
  EXPECT_EQ(v, (std::vector<std::string>{"sharp_s_curve"}));
  key_value_pairs("FADEIN", v);
  EXPECT_TRUE(v.empty());
}

TEST(fadeitems, item_fade_reads_a_line) {
  struct Case {
    std::vector<std::string> values;
    bool present, automatic;
    std::int64_t length;
    double shape, curvature;
  };
  // Fields go by position: shape, length, a second length that wins when it is long enough, then
  // the automatic flag in fifth place and the curvature in sixth. Lengths are seconds times 48000,
  // so 0.01 gives 480 samples and 0.02 gives 960. A fade that rounds to no samples is absent
  // unless the integer part of the flag is exactly 1.
  const Case cases[] = {
      {{}, false, false, 0, 0, 0},
      {{"1.1", "0.01"}, true, false, 480, 7, 0},                      // shape code 1.1 is 7
      {{"1.1", "0.01", "0.02"}, true, false, 960, 7, 0},              // the third is the length
      {{"5.1", "0.01", "0", "0", "0", "-0.25"}, true, false, 480, 6, -0.25},
      {{"0.1", "0.01", "1e-10"}, true, false, 480, 0, 0},             // third too short: second
      {{"3", "0", "0", "0", "1", "0.5"}, true, true, 0, 3, 0.5},      // automatic
      {{"3", "0", "0", "0", "1.9"}, true, true, 0, 3, 0},             // integer part 1
      {{"3", "0", "0", "0", "2"}, false, false, 0, 0, 0},
      {{"3", "0", "0", "0"}, false, false, 0, 0, 0},
      {{"3", "0.00001"}, false, false, 0, 0, 0},                      // 0.48 samples: none
      {{"2"}, false, false, 0, 0, 0},
      {{"2", "1e300"}, true, false, std::int64_t{1} << 60, 2, 0},     // held, no overflow
  };
  for (const Case& c : cases) {
    RppFade f;
    f.present = true;  // cleared first
    // A leftover length would show through in the rows that expect no fade, where item_fade
    // succeeds but must leave every field at its default.
    f.length = 7;
    std::string error;
    SCOPED_TRACE(::testing::PrintToString(c.values));
    ASSERT_TRUE(item_fade(c.values, "FADEIN", 48000, f, error));
    EXPECT_EQ(f.present, c.present);
    EXPECT_EQ(f.automatic, c.automatic);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f.shape, c.shape);
    EXPECT_EQ(f.curvature, c.curvature);
  }
}

TEST(fadeitems, item_fade_refusals) {
  struct Case {
    std::vector<std::string> values;
    const char* name;
    const char* error;
  };
  // The message tells which field failed: the third, the shape and the curvature are named, while
  // the second and the fifth go by the line's name alone. The nan and inf rows matter because the
  // C number parsers accept both words, and neither can be turned into a sample count or a usable
  // bend.
  const Case cases[] = {
      {{"1", "0.1", "x"}, "FADEIN", "FADEIN third field is not a number: 'x'"},
      {{"1", "abc"}, "FADEOUT", "FADEOUT is not a number: 'abc'"},
      {{"1", "0", "0", "0", "one"}, "FADEOUT", "FADEOUT is not a number: 'one'"},
      {{"abc", "0.1"}, "FADEOUT", "FADEOUT shape is not a number: 'abc'"},
      {{"1", "0.1", "0", "0", "0", "nan"}, "FADEIN", "FADEIN curvature is not a number: 'nan'"},
      {{"1", "inf"}, "FADEIN", "FADEIN is not a number: 'inf'"},
  };
  for (const Case& c : cases) {
    RppFade f;
    std::string error;
    EXPECT_FALSE(item_fade(c.values, c.name, 48000, f, error));
    EXPECT_EQ(error, c.error);
  }
}

// ---------------------------------------------------------------------------------------------
// crossfades.

TEST(fadeitems, crossfade_over_an_overlap_without_fades) {
  // An odd overlap shows where the spare sample goes: half of 301 rounds down to 150 before the
  // splice, which leaves 151 after it.
  for (std::int64_t overlap : {300, 301}) {
    // The later item comes first on purpose. crossfades puts the pointers in time order, so p[0]
    // is A and p[1] is B below although the vector still holds B first.
    std::vector<FadeItem> items = {item("B", 2, 1000 - overlap, 2000), item("A", 1, 0, 1000)};
    // A start other than zero shows that the cut is added to the offset: 50 plus the 150 samples
    // taken off the front gives 200.
    items[0].source_offset = 50;
    auto p = ptrs(items);
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(crossfades(p, "track 1 'T'", notes, error));
    const FadeItem& a = *p[0];
    const FadeItem& b = *p[1];
    // For an overlap of 300, B starts at 700 and the splice falls at 850. A is cut back to end
    // there, and B now starts there with 1850 of its 2000 samples. The two clips then only touch,
    // and the crossfade reaches 150 samples to either side.
    const std::int64_t splice = 1000 - overlap + 150;
    EXPECT_TRUE(a.has_xfade_out);
    EXPECT_EQ(a.xfade_shape, "ep");
    EXPECT_EQ(a.xfade_splice, splice);
    EXPECT_EQ(a.xfade_pre, 150);
    EXPECT_EQ(a.xfade_post, overlap - 150);
    EXPECT_EQ(a.length, splice);
    EXPECT_EQ(b.start, splice);
    EXPECT_EQ(b.length, 2000 - 150);
    EXPECT_EQ(b.source_offset, 200);
    EXPECT_EQ(b.xfade_in_part, overlap - 150);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "track 1 'T': item 'A' (line 1) and item 'B' (line 2) overlap by " +
                            std::to_string(overlap) +
                            " samples and neither has a fade there: written as an equal power "
                            "crossfade over the overlap (the project plays both at full level "
                            "there)");
  }
}

TEST(fadeitems, short_overlaps_meet_under_longer_fades) {
  struct Case {
    std::int64_t overlap;
    RppFade out, in;
    bool meet;
  };
  // The items meet only when a fade on either side is longer than the overlap plus 2 samples. For
  // an overlap of 1, a fade of 4 passes and one of 3 does not; for an overlap of 2, the same
  // border lies between 5 and 4.
  const Case cases[] = {
      {1, fade(4), {}, true},
      {1, fade(3), {}, false},  // exactly the limit: a crossfade of one sample
      {2, {}, fade(5), true},
      {2, {}, fade(4), false},
      {2, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("overlap " + std::to_string(c.overlap));
    std::vector<FadeItem> items = {item("A", 1, 0, 1000), item("B", 2, 1000 - c.overlap, 1000)};
    items[0].fade_out = c.out;
    items[1].fade_in = c.in;
    auto p = ptrs(items);
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(crossfades(p, "track 1 'T'", notes, error));
    if (c.meet) {
      EXPECT_FALSE(items[0].has_xfade_out);
      // Only the earlier item gives way: it loses the overlapping samples at its end, while the
      // later one keeps its start and so its place in the project.
      EXPECT_EQ(items[0].length, 1000 - c.overlap);
      EXPECT_EQ(items[1].start, 1000 - c.overlap);
      EXPECT_TRUE(items[0].fade_out.present == c.out.present);  // each keeps its own fades
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0],
                "track 1 'T': 1 pair(s) of items overlap by 1 or 2 samples (items meant to meet, "
                "apart by rounding) under fades longer than that: written as clips that MEET, "
                "each with its own fades, as REAPER plays them");
    } else {
      EXPECT_TRUE(items[0].has_xfade_out);
      // An overlap of 1 splits into 0 before the splice and 1 after it, so the part before may be
      // empty.
      EXPECT_EQ(items[0].xfade_pre, c.overlap / 2);
      EXPECT_EQ(items[0].xfade_post, c.overlap - c.overlap / 2);
      // The crossfade takes the place of both fades at the splice, so they are cleared. Left in
      // place, they would still look like separate fades to the step that turns items into
      // requests.
      EXPECT_FALSE(items[0].fade_out.present);
      EXPECT_FALSE(items[1].fade_in.present);
    }
  }
}

TEST(fadeitems, crossfade_sides_from_the_fades) {
  // A fade-out of shape 0 at curvature -1 (power 4 as a fade-out) alone gives both sides.
  std::vector<FadeItem> items = {item("A", 1, 0, 2000), item("B", 2, 1000, 2000)};
  // The fade is as long as the overlap, 2000 - 1000 samples, so no length note is due. The side
  // without a fade takes the counterpart of the other, hence two numbers of the same size and
  // opposite sign in the shape.
  items[0].fade_out = fade(1000, 0, -1);
  auto p = ptrs(items);
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(crossfades(p, "T", notes, error));
  EXPECT_EQ(items[0].xfade_shape, "eg,0.-4096,0.4096");
  EXPECT_TRUE(notes.empty());

  // Sides of the two slopes: the crossfade takes the outgoing one's; lengths off the overlap
  // by more than 2 samples are noted.
  items = {item("A", 1, 0, 2000), item("B", 2, 997, 2000)};
  // The overlap is 2000 - 997 = 1003, so both fades are 3 samples off and each gets its own note.
  // Shape 7 belongs to the equal power slope and shape 0 to equal gain, which is what sets off the
  // note about the two slopes.
  items[0].fade_out = fade(1000, 7, 0);
  items[1].fade_in = fade(1000, 0, 0);
  // The pointers are taken afresh because assigning to the vector may move its elements, and
  // because the earlier call may have reordered them.
  p = ptrs(items);
  notes.clear();
  ASSERT_TRUE(crossfades(p, "T", notes, error));
  EXPECT_EQ(items[0].xfade_shape, "ep,0.0,0.0");
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "item 'A' (line 1): the crossfade into item 'B' (line 2): its two sides "
                       "are of Pro Tools' two slopes (equal power and equal gain) and a Pro Tools "
                       "crossfade has ONE: written with the first's; the incoming side is A "
                       "DIFFERENT CURVE",
                       "item 'A' (line 1): its fade out is 1000 samples and the overlap 1003: "
                       "written as a crossfade over the overlap",
                       "item 'B' (line 2): its fade in is 1000 samples and the overlap 1003: "
                       "written as a crossfade over the overlap"}));

  // Over an overlap of 1002 no length note.
  items = {item("A", 1, 0, 2000), item("B", 2, 998, 2000)};
  // The fade is 2 samples shorter than the overlap, the largest difference that passes without a
  // note.
  items[0].fade_out = fade(1000, 0, 0);
  p = ptrs(items);
  notes.clear();
  ASSERT_TRUE(crossfades(p, "T", notes, error));
  EXPECT_EQ(items[0].xfade_shape, "eg,0.0,0.0");
  EXPECT_TRUE(notes.empty());
}

TEST(fadeitems, crossfade_refusals) {
  struct Case {
    std::vector<FadeItem> items;
    const char* error;
  };
  // An item counts as inside when it ends at or before the end of the earlier one, so 500 + 500
  // against 1000 is refused and not read as an overlap. In the last row A lasts until 1000 and B
  // until 1500, so C makes a third sounding item from its very first sample, 900, which is the one
  // the message names.
  const Case cases[] = {
      {{item("A", 1, 0, 1000), item("B", 2, 0, 500)},
       "item 'B' (line 2) lies wholly inside item 'A' (line 1): not a crossfade, and not taught"},
      {{item("A", 1, 0, 1000), item("B", 2, 0, 1000)},  // equal starts, equal lengths
       "item 'B' (line 2) lies wholly inside item 'A' (line 1): not a crossfade, and not taught"},
      {{item("A", 1, 0, 1000), item("B", 2, 500, 500)},  // ends where the other ends
       "item 'B' (line 2) lies wholly inside item 'A' (line 1): not a crossfade, and not taught"},
      {{item("A", 1, 0, 1000), item("B", 2, 500, 1000), item("C", 3, 900, 1000)},
       "three items sound at sample 900: not a crossfade, and not taught"},
  };
  for (const Case& c : cases) {
    // The table is const and crossfades changes the items it is given, so each case works on a
    // copy.
    std::vector<FadeItem> items = c.items;
    auto p = ptrs(items);
    std::vector<std::string> notes;
    std::string error;
    EXPECT_FALSE(crossfades(p, "T", notes, error));
    EXPECT_EQ(error, c.error);
  }
}

// ---------------------------------------------------------------------------------------------
// item_fades.

struct Requests {
  // Gathers what item_fades hands back. Requests are the fades to write, while not_written holds
  // those that had to be dropped without failing the call; error has a meaning only when ok is
  // false.
  std::vector<std::string> requests, notes, not_written;
  std::string error;
  bool ok = false;
};
Requests run_item_fades(std::vector<FadeItem>& items) {
  Requests r;
  // The pointers end with this call, but changes made through them stay in the caller's items,
  // which is how tests read line_fades afterwards.
  auto p = ptrs(items);
  r.ok = item_fades(p, r.requests, r.notes, r.not_written, r.error);
  return r;
}

TEST(fadeitems, item_fades_requests) {
  FadeLineSwitch lines;
  std::vector<FadeItem> items = {item("B", 2, 48000, 48000)};
  // A fade-in request counts forward from the item's start and a fade-out request back from its
  // end, here 48000 + 48000 = 96000. The fade-in's shape carries two numbers and the fade-out's
  // one.
  items[0].fade_in = fade(480, 0, 0);
  items[0].fade_out = fade(960, 7, 0);
  Requests r = run_item_fades(items);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.requests,
            (std::vector<std::string>{"in@48000+480:eg,0.0,0.0", "out@96000-960:ep,0.0"}));
  EXPECT_TRUE(r.notes.empty());

  // In order: the fade-in, the crossfade at the item's end, the fade-out; a crossfade that
  // cannot be written is listed as such.
  items = {item("A", 1, 0, 1000), item("B", 2, 1000, 1000)};
  // The crossfade fields are filled in by hand, in the state that crossfades would leave them, so
  // that item_fades is tested on its own.
  items[0].fade_in = fade(100, 0, 0);
  items[0].has_xfade_out = true;
  items[0].xfade_splice = 1000;
  items[0].xfade_pre = 20;
  items[0].xfade_post = 20;
  items[0].xfade_shape = "eg,0.0,0.0";
  // The part of a crossfade that reaches into the next item makes no request there. The outgoing
  // item asks for the whole crossfade, so it appears only once.
  items[1].xfade_in_part = 20;
  items[1].has_xfade_out = true;
  items[1].xfade_splice = 2000;
  // A problem text turns the crossfade into an entry of not_written; the call still succeeds and
  // the other requests stay.
  items[1].xfade_problem = "a lane name that is not plain ASCII";
  r = run_item_fades(items);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.requests,
            (std::vector<std::string>{"in@0+100:eg,0.0,0.0", "x@1000-20+20:eg,0.0,0.0"}));
  EXPECT_EQ(r.not_written,
            (std::vector<std::string>{
                "item 'B' (line 2): its crossfade at 2000: a lane name that is not plain ASCII"}));
}

TEST(fadeitems, item_fades_shortens_fades_that_leave_nothing) {
  FadeLineSwitch lines;
  std::vector<FadeItem> items = {item("A", 1, 0, 1000)};
  // The fades add up to 1200 on an item of 1000. At least one sample must stay uncovered, so they
  // share 999: 499 for the fade-in and 500 for the fade-out.
  items[0].fade_in = fade(600);
  items[0].fade_out = fade(600);
  Requests r = run_item_fades(items);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.requests, (std::vector<std::string>{"in@0+499:eg,0.0,0.0", "out@1000-500:eg,0.0"}));
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "item 'A' (line 1): its fades (in 600, out 600 samples) leave nothing of "
                         "an item of 1000 samples: written as 499 and 500 (Pro Tools keeps no "
                         "clip that its fades cover whole)"}));

  items = {item("A", 1, 0, 1000)};
  // 500 + 499 is exactly the 999 samples allowed, so neither fade is touched and no note is made.
  items[0].fade_in = fade(500);
  items[0].fade_out = fade(499);
  r = run_item_fades(items);
  EXPECT_EQ(r.requests, (std::vector<std::string>{"in@0+500:eg,0.0,0.0", "out@1000-499:eg,0.0"}));
  EXPECT_TRUE(r.notes.empty());

  // Beside a crossfade of post 10 at its start the room is 989; the note names the item's
  // 1000 samples.
  items = {item("A", 1, 0, 1000)};
  // The crossfade's 10 samples and the one that must stay free come off the 1000, which leaves the
  // fade-out 989.
  items[0].xfade_in_part = 10;
  items[0].fade_out = fade(2000);
  r = run_item_fades(items);
  EXPECT_EQ(r.requests, (std::vector<std::string>{"out@1000-989:eg,0.0"}));
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "item 'A' (line 1): its fades (in 0, out 2000 samples) leave nothing of "
                         "an item of 1000 samples beside its crossfade: written as 0 and 989 (Pro "
                         "Tools keeps no clip that its fades cover whole)"}));
}

TEST(fadeitems, item_fades_refuses_crossfades_meeting_inside) {
  std::vector<FadeItem> items = {item("A", 1, 0, 1000)};
  // 600 + 400 fills the item's 1000 samples exactly, and that already counts as meeting. Unlike
  // plain fades, crossfades are not shortened to fit: the whole call fails.
  items[0].xfade_in_part = 600;
  items[0].has_xfade_out = true;
  items[0].xfade_pre = 400;
  items[0].xfade_shape = "ep";
  Requests r = run_item_fades(items);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "item 'A' (line 1): the crossfades at its two ends would meet inside it (600 and 400 "
            "samples on 1000): not taught");
}

TEST(fadeitems, item_fades_draws_lines) {
  auto one = [](RppFade in) {
    std::vector<FadeItem> items = {item("A", 1, 0, 48000)};
    items[0].fade_in = in;
    return items;
  };
  {
    FadeLineSwitch lines;
    // This curve becomes a line, so it makes neither a request nor a note. The length, shape and
    // curvature go to line_fades unchanged, not as a nearest match.
    std::vector<FadeItem> items = one(fade(4800, 6, -0.3));
    Requests r = run_item_fades(items);
    EXPECT_TRUE(r.requests.empty());
    EXPECT_TRUE(r.notes.empty());
    ASSERT_EQ(items[0].line_fades.size(), 1u);
    EXPECT_TRUE(items[0].line_fades[0].fade_in);
    EXPECT_EQ(items[0].line_fades[0].length, 4800);
    EXPECT_EQ(items[0].line_fades[0].shape, 6);
    EXPECT_EQ(items[0].line_fades[0].curvature, -0.3);
    // Never a line: on an item marked no_line, or for an automatic fade.
    items = one(fade(4800, 6, -0.3));
    // With a line ruled out, the fade falls back to a request with a near shape, the same one that
    // the switch value "0" gives below.
    items[0].no_line = true;
    r = run_item_fades(items);
    EXPECT_TRUE(items[0].line_fades.empty());
    EXPECT_EQ(r.requests, (std::vector<std::string>{"in@0+4800:eg,0.0,1.1152"}));
    // An automatic fade has no length of its own here, so it yields no request either.
    items = one(fade(0, 6, -0.3));
    items[0].fade_in.automatic = true;
    r = run_item_fades(items);
    EXPECT_TRUE(items[0].line_fades.empty());
    EXPECT_TRUE(r.requests.empty());
  }
  {
    FadeLineSwitch lines("0");
    std::vector<FadeItem> items = one(fade(4800, 6, -0.3));
    Requests r = run_item_fades(items);
    EXPECT_TRUE(items[0].line_fades.empty());
    EXPECT_EQ(r.requests, (std::vector<std::string>{"in@0+4800:eg,0.0,1.1152"}));
    ASSERT_EQ(r.notes.size(), 1u);
    // Only the start of the note is compared, enough to tell the item, the side and the curve; the
    // rest of its wording is not pinned here.
    EXPECT_EQ(r.notes[0].substr(0, 70),
              "item 'A' (line 1): fade in: REAPER shape 6 with curvature -0.3 (not me");
  }
}

// ---------------------------------------------------------------------------------------------
// lane_fades.

LaneItem lane_item(const char* name, std::uint32_t line, std::int64_t place, std::int64_t length) {
  // Builds a lane record, which holds name and line apart; lane_fades makes the label quoted in
  // its messages from the two. Fades are absent until a test sets a seen flag together with its
  // raw line.
  LaneItem i;
  i.name = name;
  i.line = line;
  i.place = place;
  i.length = length;
  return i;
}

TEST(fadeitems, lane_fades_of_an_overlap) {
  FadeLineSwitch lines;
  FadeLane lane;
  lane.items = {lane_item("A", 10, 0, 48000), lane_item("B", 20, 47520, 48000)};
  // When the lane's fades can be worked out, its requests are replaced, so this entry must be gone
  // afterwards.
  lane.fade_requests = {"stale"};
  std::vector<LaneItem*> replaced;
  std::vector<std::string> notes;
  std::string error;
  // The callback runs for each item whose edges were cut, and its result says whether anything of
  // the item is left. The overlap of 480 puts the splice at 47520 + 240 = 47760, which shortens A
  // and moves B's start, so both items are passed to it.
  ASSERT_TRUE(lane_fades(lane, 48000, "track 'T', take lane 1", notes, error, [&](LaneItem& i) {
    replaced.push_back(&i);
    return true;
  }));
  EXPECT_EQ(lane.fade_requests, (std::vector<std::string>{"x@47760-240+240:ep"}));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "NOTE (track 'T', take lane 1): track 'T', take lane 1: item 'A' (line 10) "
                       "and item 'B' (line 20) overlap by 480 samples and neither has a fade "
                       "there: written as an equal power crossfade over the overlap (the project "
                       "plays both at full level there)"}));
  EXPECT_EQ(lane.items[0].length, 47760);
  EXPECT_EQ(lane.items[1].place, 47760);
  EXPECT_EQ(lane.items[1].source_start, 240);
  EXPECT_EQ(replaced.size(), 2u);

  // A cut that leaves nothing under the stretch map refuses the lane.
  lane.items = {lane_item("A", 10, 0, 48000), lane_item("B", 20, 47520, 48000)};
  EXPECT_FALSE(lane_fades(lane, 48000, "track 'T', take lane 1", notes, error,
                          [](LaneItem& i) { return i.name != "B"; }));
  EXPECT_EQ(error,
            "track 'T', take lane 1: cut for an overlap, nothing of its file is left under its "
            "stretch map");

  // An item inside another refuses it too.
  lane.items = {lane_item("A", 10, 0, 48000), lane_item("B", 20, 100, 200)};
  // The callback may be left out. This refusal carries the message of crossfades as it is, without
  // the lane's name that the stretch refusal puts in front.
  EXPECT_FALSE(lane_fades(lane, 48000, "L", notes, error));
  EXPECT_EQ(error,
            "item 'B' (line 20) lies wholly inside item 'A' (line 10): not a crossfade, and not "
            "taught");
}

TEST(fadeitems, lane_fades_with_an_unreadable_fade) {
  FadeLineSwitch lines;
  FadeLane lane;
  lane.items = {lane_item("A", 10, 0, 48000), lane_item("B", 20, 48000, 48000)};
  // A's line can be read, yet its fade is lost as well: one unreadable line drops the fades of the
  // whole lane.
  lane.items[0].fadein_seen = true;
  lane.items[0].fadein_line = "FADEIN 0 0.01 0 0 0 0";
  lane.items[1].fadeout_seen = true;
  lane.items[1].fadeout_line = "FADEOUT shape=abc length=0.01";
  lane.fade_requests = {"kept"};
  std::vector<std::string> notes;
  std::string error;
  // An unreadable fade does not refuse the lane: the call succeeds, the requests stay as they were
  // and a note gives the reason.
  ASSERT_TRUE(lane_fades(lane, 48000, "L", notes, error));
  EXPECT_EQ(lane.fade_requests, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Fade NOT WRITTEN (L): every fade of the lane: faltrix refuses the project "
                       "here (item 'B' (line 20): FADEOUT shape is not a number: 'abc')"}));
}

TEST(fadeitems, lane_fades_never_draw_lines) {
  FadeLane lane;
  lane.items = {lane_item("A", 10, 0, 48000)};
  lane.items[0].fadein_seen = true;
  // The named shape is read as 5 and 0.01 seconds as 480 samples. An item on an ordinary track
  // could have this curve drawn as a line, but a lane cannot, so the fade is reported and neither
  // drawn nor requested.
  lane.items[0].fadein_line = "FADEIN shape=slight_s_curve length=0.01";
  std::vector<std::string> notes;
  std::string error;
  {
    FadeLineSwitch lines;
    ASSERT_TRUE(lane_fades(lane, 48000, "L", notes, error));
    EXPECT_TRUE(lane.fade_requests.empty());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Fade NOT WRITTEN (L): item 'A' (line 10): its fade in of shape 5, "
                         "curvature 0: a curve Pro Tools holds no fade of, which faltrix draws "
                         "into the clip's gain line (FADELINE): a line on an alternate playlist "
                         "is not written"}));
  }
  {
    FadeLineSwitch lines("0");
    // The first call cut nothing and the raw fade line is still in the item, so the same lane can
    // be run again; only the old note has to go.
    notes.clear();
    ASSERT_TRUE(lane_fades(lane, 48000, "L", notes, error));
    EXPECT_EQ(lane.fade_requests, (std::vector<std::string>{"in@0+480:eg,0.0,1.904"}));
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "NOTE (L): item 'A' (line 10): fade in: REAPER shape 5 (its S, 3u^2 - "
                         "2u^3) is not a curve Pro Tools holds: written as Pro Tools' S of the "
                         "nearest bend (within 0.007 of full level; a different curve toward the "
                         "silent end)"}));
  }
}

TEST(fadeitems, lane_fades_when_crossfades_meet_inside_an_item) {
  FadeLineSwitch lines;
  FadeLane lane;
  // A and B overlap by 400 and splice at 800; B and C overlap by 600 and splice at 1300. That
  // leaves B 500 samples, and the halves reaching into it, 200 and 300, use them all. A ends at
  // 1000 just as C starts, so this is not the case of three items sounding at once.
  lane.items = {lane_item("A", 1, 0, 1000), lane_item("B", 2, 600, 1000),
                lane_item("C", 3, 1000, 1000)};
  lane.fade_requests = {"stale"};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(lane_fades(lane, 48000, "L", notes, error));
  // Here the requests are emptied, unlike after an unreadable fade line, where they are kept. The
  // call succeeds all the same, with the refusal first among the notes and the two overlap notes
  // after it.
  EXPECT_TRUE(lane.fade_requests.empty());
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0],
            "Fade NOT WRITTEN (L): the fades of the items on this lane (item 'B' (line 2): the "
            "crossfades at its two ends would meet inside it (200 and 300 samples on 500): not "
            "taught): not written on its alternate playlist");
  EXPECT_EQ(notes[1].substr(0, 43), "NOTE (L): L: item 'A' (line 1) and item 'B'");
}

// ---------------------------------------------------------------------------------------------
// assign_layers.

TEST(fadeitems, assign_layers) {
  FadeLineSwitch lines;
  struct Case {
    const char* name;
    RppFade a_out, b_in;
    std::int64_t b_start;
    std::int32_t b_layer;
  };
  // A ends at 1000, so a start of 900 makes an overlap of 100. B may share A's layer only if the
  // two can become one crossfade: a fade of 105 is near enough and one of 200 is not. An overlap
  // of 2 passes under a fade of 5000 because such items simply meet, while a fade drawn as a line
  // cannot be part of a crossfade.
  const Case cases[] = {
      {"fades match the overlap", fade(100), fade(100), 900, 0},
      {"b's fade-in 100 off", fade(100), fade(200), 900, 1},
      {"no fades", {}, {}, 900, 1},
      {"overlap 2, one fade of any length", fade(5000), {}, 998, 0},
      {"one fade, within 5 samples", {}, fade(105), 900, 0},
      {"a fade drawn as a line", fade(100, 6, -0.3), fade(100), 900, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // B stands first in the vector although it starts later, so the layers must follow the start
    // times and not the order given.
    std::vector<FadeItem> items = {item("B", 2, c.b_start, 1100), item("A", 1, 0, 1000)};
    items[1].fade_out = c.a_out;
    items[0].fade_in = c.b_in;
    assign_layers(items);
    EXPECT_EQ(items[1].layer, 0);
    EXPECT_EQ(items[0].layer, c.b_layer);
  }
  {
    // Without fade lines the same fades share a layer.
    FadeLineSwitch off("0");
    std::vector<FadeItem> items = {item("A", 1, 0, 1000), item("B", 2, 900, 1100)};
    items[0].fade_out = fade(100, 6, -0.3);
    items[1].fade_in = fade(100);
    assign_layers(items);
    EXPECT_EQ(items[1].layer, 0);
  }
  // Equal starts: the longer is placed first, the shorter goes to the next layer; a third item
  // after both goes back to layer 0.
  std::vector<FadeItem> items = {item("S", 1, 0, 500), item("L", 2, 0, 1000),
                                 item("C", 3, 2000, 100)};
  assign_layers(items);
  EXPECT_EQ(items[1].layer, 0);
  EXPECT_EQ(items[0].layer, 1);
  EXPECT_EQ(items[2].layer, 0);
}

// track_fades and lane_fades on plan records.

PlanItem plan_item(const char* name, std::uint32_t line, std::int64_t place, std::int64_t length) {
  PlanItem i;
  i.name = name;
  i.line = line;
  i.place = place;
  i.length = length;
  return i;
}

TEST(fadeitems, track_fades_spread_overlaps_over_layers) {
  FadeLineSwitch lines;
  PlanTrack track;
  track.name = "T";
  track.items = {plan_item("A", 1, 0, 5000), plan_item("B", 2, 4000, 5000)};
  std::vector<std::string> notes;
  // The old list must vanish: the layers are replaced, not added to.
  std::vector<std::vector<std::size_t>> layers = {{7}};
  // track_fades changes the items it works on, so each part of this test starts from a copy of the
  // untouched track.
  PlanTrack with_lists = track;
  track_fades(with_lists, 48000, notes, &layers, "");
  // Layer 0 is not listed, so the first list belongs to the second layer and holds B's index. B is
  // given no reason because it will be written there.
  EXPECT_EQ(layers, (std::vector<std::vector<std::size_t>>{{1}}));
  EXPECT_TRUE(with_lists.items[1].reason.empty());

  struct Case {
    const char* name;
    bool lists;
    const char* refusal;
    const char* reason;
  };
  // Both rows keep B out of the layers, one by passing no list to fill and one by a refusal text,
  // which then ends the reason. The number in it counts from 1, so the first extra layer is LAYER
  // track 2.
  const Case cases[] = {
      {"no layer tracks", false, "",
       "faltrix puts it on LAYER track 2 of its track (it overlaps an item that it does not "
       "crossfade with): layer tracks are not written for it"},
      {"a refusal", true, "why not",
       "faltrix puts it on LAYER track 2 of its track (it overlaps an item that it does not "
       "crossfade with): why not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanTrack t = track;
    layers.clear();
    track_fades(t, 48000, notes, c.lists ? &layers : nullptr, c.refusal);
    EXPECT_EQ(t.items[1].reason, c.reason);
    EXPECT_TRUE(layers.empty());
  }

  // An item of the other width lands after every layer of the track's width, even alone.
  PlanTrack wide = track;
  wide.items.push_back(plan_item("M", 3, 20000, 100));
  // M overlaps nothing and would fit on layer 0 by time alone. Its width keeps it apart, so it
  // gets a list of its own behind the one that holds B.
  wide.items[2].other_width = true;
  layers.clear();
  track_fades(wide, 48000, notes, &layers, "");
  EXPECT_EQ(layers, (std::vector<std::vector<std::size_t>>{{1}, {2}}));

  // A muted item over another is refused and goes to no layer.
  PlanTrack muted = track;
  muted.items[1].muted = true;
  // Set so that the last check can show the flag being cleared once the item is refused; otherwise
  // B could still be sent to a layer of the other width.
  muted.items[1].other_width = true;
  layers.clear();
  track_fades(muted, 48000, notes, &layers, "");
  EXPECT_TRUE(layers.empty());
  EXPECT_EQ(muted.items[1].reason,
            "a MUTED item that lies over another item: faltrix keeps it on an ALTERNATE PLAYLIST "
            "of the track, which is not made for a muted item here: not written");
  EXPECT_FALSE(muted.items[1].other_width);
}

TEST(fadeitems, track_fades_of_a_crossfade) {
  FadeLineSwitch lines;
  PlanTrack track;
  track.name = "T";
  track.items = {plan_item("A", 10, 0, 48000), plan_item("B", 20, 47520, 48000)};
  // A fade-out and a fade-in over the overlap make one crossfade, so B stays on layer 0.
  track.items[0].fadeout_seen = true;
  // 0.01 seconds is 480 samples, exactly the overlap of 48000 - 47520, so the two fades fit it and
  // no length note is made.
  track.items[0].fadeout_line = "FADEOUT 1 0.01 0 0 0 0";
  track.items[1].fadein_seen = true;
  track.items[1].fadein_line = "FADEIN 1 0.01 0 0 0 0";
  std::vector<std::string> notes;
  std::vector<std::vector<std::size_t>> layers;
  track_fades(track, 48000, notes, &layers, "");
  EXPECT_TRUE(layers.empty());
  EXPECT_EQ(track.fade_requests,
            (std::vector<std::string>{"x@47760-240+240:eg,0.1365,0.-1365"}));
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(track.items[0].length, 47760);
  EXPECT_EQ(track.items[1].place, 47760);
  EXPECT_EQ(track.items[1].source_start, 240);
}

TEST(fadeitems, track_fades_refused) {
  FadeLineSwitch lines;
  // An unreadable fade line keeps every fade of the track out; the cuts still apply.
  PlanTrack track;
  track.name = "T";
  track.items = {plan_item("A", 10, 0, 48000), plan_item("B", 20, 47520, 48000)};
  // A's fade could be read and would fit the overlap, so only B's unreadable line can be what
  // keeps it out.
  track.items[0].fadeout_seen = true;
  track.items[0].fadeout_line = "FADEOUT 0 0.01 0 0 0 0";
  track.items[1].fadeout_seen = true;
  track.items[1].fadeout_line = "FADEOUT shape=abc length=0.01";
  track.fade_requests = {"kept"};
  std::vector<std::string> notes;
  track_fades(track, 48000, notes, nullptr, "");
  EXPECT_EQ(track.fade_requests, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Fade NOT WRITTEN (track 'T'): every fade of the track: faltrix refuses "
                       "the project here (item 'B' (line 20): FADEOUT shape is not a number: "
                       "'abc')"}));
  // The cut comes from the overlap and not from the fades: B still moves to 47520 + 240, so the
  // clips do not overlap even though no crossfade is written.
  EXPECT_EQ(track.items[1].place, 47760);

}

TEST(fadeitems, lane_fades_on_a_plan_lane_replace_stretched_cuts) {
  FadeLineSwitch lines;
  PlanTrack lane;
  lane.name = "T";
  lane.items = {plan_item("A", 10, 0, 48000), plan_item("B", 20, 47520, 48000)};
  // B plays 96000 file frames from 1000 over its 48000 (twice the speed).
  PlanItem& b = lane.items[1];
  b.source_start = 1000;
  b.source_length = 96000;
  b.planned_place = 47520;
  // Each pair joins a position inside the item to a file frame, so 48000 samples cover frames 1000
  // to 97000.
  b.warp_map = {{0, 1000}, {48000, 97000}};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(lane_fades(lane, 48000, "L", notes, error));
  EXPECT_EQ(lane.items[1].place, 47760);
  // The cut takes 240 samples off B's front, which at twice the speed are 480 file frames. The
  // source therefore starts at 1000 + 480 and is 96000 - 480 frames long; counting the cut in
  // samples would give 1240 and shift what is heard.
  EXPECT_EQ(lane.items[1].source_start, 1480);
  EXPECT_EQ(lane.items[1].source_length, 95520);
}

}  // namespace
}  // namespace korrin::mm2ptx
