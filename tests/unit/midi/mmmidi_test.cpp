// The MIDI planner's helpers: the exact tick product and the number guard with their stops, the
// order of a track's items, the program-change rule in each of its outcomes, and the logged
// instrument question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "record/ptx_notes.h"
#include "midi/ptx_mmmidi.h"

namespace korrin {
namespace {

using mmmidi::MidiPlan;
using mmmidi::MidiPlanItem;
using Texts = std::vector<std::string>;

// The message of the mmmidi::Stop the call throws, or "no stop".
std::string stop_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const mmmidi::Stop& e) {
    // Only a Stop turns into text here; an exception of another type passes through and fails the
    // test. A call that returns gives "no stop", which no expected message equals, so a missing
    // stop shows up as a plain text mismatch.
    return e.message;
  }
  return "no stop";
}

// One text serves both reasons to stop: a divisor of zero and a quotient that does not fit.
constexpr const char* kTickPast = "a MIDI tick past what this port holds";

// The rounding goes toward minus infinity, not toward zero: -7 * 1 / 2 is -3.5 and gives -4, while
// 7 * 1 / 2 gives 3. An exact quotient is not moved: -2 * 1 / 2 stays -1.
TEST(mmmidi, check_tick_is_exact_and_floors) {
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t value;
    std::uint64_t multiplier, divisor;
    std::int64_t ticks;
  } cases[] = {
      {-1, 1, 2, -1},
      {1, 1, 2, 0},
      {-2, 1, 2, -1},
      {5, 0, 7, 0},
      {-5, 0, 7, 0},
      {0, 3, 1, 0},
      // A second at 48000 Hz and 120 bpm is two quarter notes; the product needs 128 bits.
      {48000, 1920000, 48000, 1920000},
      {kMax, 960000, 960000, kMax},
      {kMax, 3, 3, kMax},
      // Down to the most negative value, reached by the floor: (2^64 - 1) / 2 leaves 1.
      {kMin + 1, 1, 1, kMin + 1},
      {-6148914691236517205, 3, 2, kMin},
      {-7, 1, 2, -4},
      {7, 1, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " * " + std::to_string(c.multiplier) + " / " +
                 std::to_string(c.divisor));
    EXPECT_EQ(mmmidi::check_tick(c.value, c.multiplier, c.divisor), c.ticks);
  }
}

// The limit holds for the quotient's magnitude before the floor is applied, so 2^63 is refused
// with either sign: 2^62 * 4 / 2 is 2^64 / 2 = 2^63, one more than the largest int64. A divisor of
// zero stops even when the value and the multiplier are zero too.
TEST(mmmidi, check_tick_stops_past_63_bits) {
  const struct {
    std::int64_t value;
    std::uint64_t multiplier, divisor;
  } cases[] = {
      {std::int64_t{1} << 62, 4, 2},  // the quotient is 2^63
      {-(std::int64_t{1} << 62), 4, 2},
      {1, 1, 0},
      {0, 0, 0},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max(), 1},
      {std::numeric_limits<std::int64_t>::max(), 2, 1},
      {std::numeric_limits<std::int64_t>::min(), 1, 1},  // a magnitude of 2^63
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(stop_of([&] { mmmidi::check_tick(c.value, c.multiplier, c.divisor); }), kTickPast);
  }
  // A quotient of 2^63 is refused for a negative value too, though -2^63 would fit.
  EXPECT_EQ(stop_of([] { mmmidi::check_tick(std::numeric_limits<std::int64_t>::min(), 2, 2); }),
            kTickPast);
}

// Unlike check_tick, this conversion drops the fraction toward zero, so -2.99 gives -2 and not -3.
// The bound of 9.2e18 is itself refused, with either sign; it lies a little under 2^63 (about
// 9.223e18), so an accepted double always fits an int64.
TEST(mmmidi, check_number_truncates_inside_9_2e18) {
  EXPECT_EQ(mmmidi::check_number(9.19e18, "LOOP"), 9190000000000000000);
  EXPECT_EQ(mmmidi::check_number(-9.19e18, "LOOP"), -9190000000000000000);
  EXPECT_EQ(mmmidi::check_number(-0.9, "LOOP"), 0);
  EXPECT_EQ(mmmidi::check_number(2.99, "LOOP"), 2);
  EXPECT_EQ(mmmidi::check_number(-2.99, "LOOP"), -2);
  // The second argument is the prefix of the message, so the caller's wording says which value was
  // refused. NaN needs its own case because each ordered comparison with it is false: a test for
  // "too large" or "too small" alone would let it through.
  const struct {
    double x;
    const char* text;
  } refused[] = {
      {9.2e18, "item 1 COLOR: a number past what this port holds (9.2e+18)"},
      {-9.2e18, "item 1 COLOR: a number past what this port holds (-9.2e+18)"},
      {std::nan(""), "item 1 COLOR: a number past what this port holds (nan)"},
      {std::numeric_limits<double>::infinity(),
       "item 1 COLOR: a number past what this port holds (inf)"},
      {9.3e18, "item 1 COLOR: a number past what this port holds (9.3e+18)"},
  };
  for (const auto& r : refused)
    EXPECT_EQ(stop_of([&] { mmmidi::check_number(r.x, "item 1 COLOR"); }), r.text);
}

TEST(mmmidi, item_order_is_start_then_reading_order) {
  std::vector<MidiPlanItem> items(5);
  // Three items share the start 960 and stand in the order 4, 2, 3. A stable sort by start alone
  // would keep them so; the expected 2, 3, 4 shows that the ordinal breaks the tie.
  const std::int64_t starts[] = {960, -5, 960, 0, 960};
  const std::uint64_t ordinals[] = {4, 9, 2, 7, 3};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].start = starts[i];
    items[i].ordinal = ordinals[i];
  }
  std::stable_sort(items.begin(), items.end(), mmmidi::item_order);
  std::vector<std::uint64_t> order;
  for (const MidiPlanItem& item : items) order.push_back(item.ordinal);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{9, 7, 2, 3, 4}));
  MidiPlanItem a, b;
  a.ordinal = b.ordinal = 1;
  // Equal items must compare false, since std::stable_sort needs a strict ordering.
  EXPECT_FALSE(mmmidi::item_order(a, b));
  // The ordinal compares unsigned.
  a.ordinal = 1;
  // Read as a signed number, 2^63 would be negative and sort ahead of 1.
  b.ordinal = std::uint64_t{1} << 63;
  EXPECT_TRUE(mmmidi::item_order(a, b));
}

// Each pair is a tick counted from the item's start and a program counted from 0. Starts grow with
// the ordinal, so ordinal 0 is the track's earliest item. The cases pass 1 and 2 as muted, and
// both count as muted.
MidiPlanItem item(std::uint64_t ordinal, std::vector<std::pair<std::int64_t, std::int32_t>> pcs,
                  std::uint8_t muted = 0) {
  MidiPlanItem i;
  i.start = static_cast<std::int64_t>(ordinal) * 960000;
  i.ordinal = ordinal;
  i.muted = muted;
  i.program_changes = std::move(pcs);
  return i;
}

// A patch comes back only when the unmuted items agree on one program, none holds more than one
// change, each change is at tick 0, the earliest of them has one and no item with one is left out.
// Otherwise the result is -1. Muted items are set aside first: a muted earliest item does not
// block the patch.
TEST(mmmidi, program_changes_outcomes) {
  // Messages count programs from 1, so the patch value 5 reads as program 6.
  const std::string kPatch6 =
      "Keys: its MIDI items hold a program change to program 6 at their first tick: written as "
      "the track's patch, which Pro Tools sends when play starts";
  const std::string kMuted1 =
      "Keys: 1 program change(s) in muted MIDI item(s): not written (REAPER does not play them)";
  // The count is of all the unmuted changes, not just those at fault: with changes at ticks 0 and
  // 10 it says 2, while the reason says 1 of them.
  const auto unwritten = [](const std::string& count, const std::string& reason) {
    return "Keys: MIDI items: " + count + " program change(s) (not written: " + reason + ")";
  };
  // These are ordinals of the items that get written; one that matches no item does no harm.
  const std::set<std::uint64_t> all = {0, 1, 2, 3};
  const struct {
    const char* name;
    std::vector<MidiPlanItem> items;
    std::set<std::uint64_t> written;
    std::int32_t patch;
    Texts notes;
    Texts not_written;
  } cases[] = {
      {"one program at tick 0 of two items",
       {item(0, {{0, 5}}), item(1, {{0, 5}})},
       all,
       5,
       {kPatch6},
       {}},
      {"two programs",
       {item(0, {{0, 5}}), item(1, {{0, 6}})},
       all,
       -1,
       {},
       {unwritten("2", "they are of 2 programs (6, 7) and a Pro Tools track holds one")}},
      {"three programs, shown from 1 in ascending order",
       {item(0, {{0, 127}}), item(1, {{0, 0}}), item(2, {{0, 9}})},
       all,
       -1,
       {},
       {unwritten("3", "they are of 3 programs (1, 10, 128) and a Pro Tools track holds one")}},
      {"10 ticks into an item",
       {item(0, {{0, 5}}), item(1, {{10, 5}})},
       all,
       -1,
       {},
       {unwritten("2", "1 of them lie(s) after the first tick of an item")}},
      {"ahead of the start",
       {item(0, {{-1, 5}}), item(1, {{-2, 5}})},
       all,
       -1,
       {},
       {unwritten("2", "2 of them lie(s) ahead of an item's start, where REAPER does not play")}},
      {"the earliest item holds none",
       {item(0, {}), item(1, {{0, 5}})},
       all,
       -1,
       {},
       {unwritten("1",
                  "the track's earliest item holds none, and Pro Tools sends a track's patch "
                  "when play starts")}},
      {"an item holds two",
       {item(0, {{0, 5}, {0, 5}})},
       all,
       -1,
       {},
       {unwritten("2", "an item holds more than one")}},
      {"an item left out",
       {item(0, {{0, 5}}), item(1, {{0, 5}})},
       {0},
       -1,
       {},
       {unwritten("2", "an item that holds one is left out")}},
      {"muted items only give the muted note",
       {item(0, {{0, 3}}, 1), item(1, {{0, 5}})},
       all,
       5,
       {kMuted1, kPatch6},
       {}},
      {"a muted item's changes, whatever their ticks",
       {item(0, {{0, 3}, {10, 4}}, 2), item(1, {{0, 5}})},
       all,
       5,
       {"Keys: 2 program change(s) in muted MIDI item(s): not written (REAPER does not play "
        "them)",
        kPatch6},
       {}},
      {"all items muted", {item(0, {{0, 3}}, 1), item(1, {}, 1)}, all, -1, {kMuted1}, {}},
      {"no program change", {item(0, {}), item(1, {})}, all, -1, {}, {}},
      {"no item", {}, all, -1, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks below compare the whole lists, so each case needs a fresh plan, and an extra text
    // fails as surely as a missing one.
    MidiPlan plan;
    EXPECT_EQ(mmmidi::program_changes(plan, "Keys", c.items, c.written), c.patch);
    EXPECT_EQ(plan.notes, c.notes);
    EXPECT_EQ(plan.left_out, c.not_written);
  }
  // The kind is worked out from the text alone, so rewording a note can change its kind.
  EXPECT_EQ(note_kind(kPatch6), kNoteFaithful);
  EXPECT_EQ(note_kind(kMuted1), kNoteSilent);
}

bool holds_instrument(const std::string& name, void* context) {
  ++*static_cast<int*>(context);
  return name == "Synth";
}

// The wrapper has the type of a Question, so it can stand wherever one is asked. It passes on the
// answer and logs it; the second "Synth" is asked and logged again, not answered from the log.
TEST(mmmidi, record_answer_logs_every_question) {
  int asked = 0;
  mmmidi::AnswerLog log;
  // The context holds the real question, that question's own context and the log. It points at
  // locals, which must outlive the calls.
  mmmidi::RecordContext context{holds_instrument, &asked, &log};
  const mmmidi::Question wrapped = mmmidi::record_answer;
  EXPECT_TRUE(wrapped("Synth", &context));
  EXPECT_FALSE(wrapped("Bass", &context));
  EXPECT_TRUE(wrapped("Synth", &context));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(log, (mmmidi::AnswerLog{{"Synth", true}, {"Bass", false}, {"Synth", true}}));
}

}  // namespace
}  // namespace korrin
