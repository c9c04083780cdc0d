// Module mmmidi (planner helpers): exact tick scaling, the number guard, item order, the
// program-change rule and the logged file question.
#include "midi/ptx_mmmidi.h"

#include <cstddef>
#include <string>
#include <vector>

#include "record/ptx_notes.h"

namespace korrin {
namespace mmmidi {

namespace {

// Supplies the exact arithmetic, the item order and the patch decision that MIDI planning rests
// on. The tick and number helpers throw Stop instead of wrapping, so a caller gets an exact value
// or none. program_changes gathers counts over the unmuted items first and then tests the reasons
// against a patch in a fixed order, reporting the first that holds. Nothing here keeps state
// between calls: results go to the plan, or to the log in the context handed in.
__extension__ typedef unsigned __int128 U128;

constexpr const char* kTickPast = "a MIDI tick past what this port holds";
constexpr const char* kNumberPast = ": a number past what this port holds (";
// Just under 2^63 (about 9.223e18), so a double inside the bound can be cast to a signed 64-bit
// integer.
constexpr double kNumberBound = 9.2e18;

}  // namespace

std::int64_t check_tick(std::int64_t value, std::uint64_t multiplier, std::uint64_t divisor) {
  if (divisor == 0) throw Stop{kTickPast};
  // The magnitude of the most negative value is 2^63, which an unsigned 64-bit number holds.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  // Two 64-bit factors need up to 128 bits, so the product is formed in full before the division.
  const U128 product = static_cast<U128>(magnitude) * multiplier;
  const U128 quotient = product / divisor;
  // A remainder decides the floor of a negative value: -7 * 1 / 2 has quotient 3 and remainder 1,
  // which gives -4, not -3.
  const bool remainder = product % divisor != 0;
  if (quotient >= (static_cast<U128>(1) << 63)) throw Stop{kTickPast};
  const std::int64_t q = static_cast<std::int64_t>(quotient);
  if (value >= 0) return q;
  // Rounded toward minus infinity; -q - 1 is at least -2^63, as q is below 2^63.
  return remainder ? -q - 1 : -q;
}

std::int64_t add_ticks(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw Stop{kTickPast};
  return out;
}

std::int64_t sub_ticks(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) throw Stop{kTickPast};
  return out;
}

std::int64_t check_number(double x, std::string_view context) {
  // Negating the range test also refuses NaN, for which both comparisons are false.
  if (!(x > -kNumberBound && x < kNumberBound))
    throw Stop{std::string(context) + kNumberPast + compat::format_g(x) + ")"};
  return static_cast<std::int64_t>(x);
}

bool item_order(const MidiPlanItem& a, const MidiPlanItem& b) {
  if (a.start != b.start) return a.start < b.start;
  return a.ordinal < b.ordinal;
}

std::int32_t program_changes(MidiPlan& plan, std::string_view track_name,
                             const std::vector<MidiPlanItem>& items,
                             const std::set<std::uint64_t>& written) {
  const std::string name(track_name);
  if (!items.empty()) {
    std::uint64_t muted_changes = 0;
    for (const MidiPlanItem& item : items)
      if (item.muted != 0) muted_changes += item.program_changes.size();
    if (muted_changes != 0)
      plan.notes.push_back(tag_note(name + ": " + compat::str_u64(muted_changes) +
                                        " program change(s) in muted MIDI item(s): not written "
                                        "(REAPER does not play them)",
                                    kNoteSilent));
  }
  // Pointers into items, kept in time order, so that front() is the earliest item that plays.
  std::vector<const MidiPlanItem*> playing;
  for (const MidiPlanItem& item : items)
    if (item.muted == 0) playing.push_back(&item);

  std::uint64_t gathered = 0;
  std::set<std::int32_t> programs;
  std::uint64_t after_start = 0;
  std::uint64_t ahead_of_start = 0;
  bool left_out = false;
  bool several = false;
  for (const MidiPlanItem* item : playing) {
    if (item->program_changes.empty()) continue;
    gathered += item->program_changes.size();
    if (item->program_changes.size() > 1) several = true;
    if (written.count(item->ordinal) == 0) left_out = true;
    for (const auto& [tick, program] : item->program_changes) {
      programs.insert(program);
      // Ticks are relative to the item's start: a patch goes out when play starts, so a change at
      // any tick but 0 speaks against one.
      if (tick > 0) ++after_start;
      if (tick < 0) ++ahead_of_start;
    }
  }
  if (gathered == 0) return -1;

  // The first reason that applies is the one reported, so the order of these tests decides the
  // user's line.
  std::string reason;
  if (programs.size() >= 2) {
    std::vector<std::string> shown;
    // Programs are stored from 0 and shown from 1: programs 0 and 5 read "1, 6".
    for (std::int32_t p : programs) shown.push_back(compat::str_i64(std::int64_t{p} + 1));
    reason = "they are of " + compat::str_u64(programs.size()) + " programs (" +
             compat::join(shown, ", ") + ") and a Pro Tools track holds one";
  } else if (after_start > 0) {
    reason = compat::str_u64(after_start) + " of them lie(s) after the first tick of an item";
  } else if (ahead_of_start > 0) {
    reason = compat::str_u64(ahead_of_start) +
             " of them lie(s) ahead of an item's start, where REAPER does not play";
  } else if (playing.front()->program_changes.empty()) {
    reason =
        "the track's earliest item holds none, and Pro Tools sends a track's patch when "
        "play starts";
  } else if (several) {
    reason = "an item holds more than one";
  } else if (left_out) {
    reason = "an item that holds one is left out";
  }
  if (!reason.empty()) {
    plan.left_out.push_back(name + ": MIDI items: " + compat::str_u64(gathered) +
                               " program change(s) (not written: " + reason + ")");
    return -1;
  }
  // Here the set holds exactly one program, and each change gathered stands at tick 0 of its item.
  const std::int32_t program = *programs.begin();
  plan.notes.push_back(tag_note(name + ": its MIDI items hold a program change to program " +
                                    compat::str_i64(std::int64_t{program} + 1) +
                                    " at their first tick: written as the track's patch, which "
                                    "Pro Tools sends when play starts",
                                kNoteFaithful));
  return program;
}

bool record_answer(const std::string& file, void* context) {
  RecordContext& record = *static_cast<RecordContext*>(context);
  const bool answer = record.question(file, record.question_context);
  // Logged in call order and with repeats kept, as a later comparison of questions and answers
  // needs the whole sequence.
  record.log->emplace_back(file, answer);
  return answer;
}

}  // namespace mmmidi
}  // namespace korrin
