// Module mmmidi (planner helpers): the small operations the MIDI planner and its memo stand on.
//
// The planner turns REAPER MIDI items into planned items in Pro Tools ticks (960,000 to a
// quarter note). It scales positions with an exact tick product (check_tick), converts the
// item's real values with a guard (check_number), orders a track's items (item_order), decides
// the track's patch from the items' program changes (program_changes), and asks its instrument
// question through a wrapper that logs every answer (record_answer), so that a kept plan is
// reused only when the same questions get the same answers. check_tick and check_number stop
// the MIDI element with mmmidi::Stop; program_changes never fails.
//
// MidiPlan and MidiPlanItem hold here only the fields these helpers read and write.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace mmmidi {

// The planner's result: the notes the MIDI element reports and the things it reports as not
// written, each a whole text.
struct MidiPlan {
  std::vector<std::string> notes;
  std::vector<std::string> not_written;
};

// One planned MIDI item.
struct MidiPlanItem {
  std::int64_t start = 0;  // ticks
  std::uint8_t muted = 0;  // non-zero when the item is muted
  // (tick relative to the item's start, program 0 to 127), in the item's order.
  std::vector<std::pair<std::int64_t, std::int32_t>> program_changes;
  std::uint64_t ordinal = 0;  // the order in which the planner read the project's items
};

// floor(value * multiplier / divisor), exactly. mmmidi::Stop "a MIDI tick past what this port
// holds" when the quotient does not fit below 2^63 or the divisor is 0.
std::int64_t check_tick(std::int64_t value, std::uint64_t multiplier, std::uint64_t divisor);

// x truncated toward zero, for -9.2e18 < x < 9.2e18; else (NaN included) mmmidi::Stop with the
// context + ": a number past what this port holds (" + x in "%g" form + ")".
std::int64_t check_number(double x, std::string_view context);

// True when a comes before b: an earlier start, or the same start and a smaller ordinal.
bool item_order(const MidiPlanItem& a, const MidiPlanItem& b);

// The program (0 to 127) to write as the track's patch, or -1 for none. The items are the
// track's in planned (time) order; written holds the ordinals of the items that are written.
// Appends to the plan's notes (the muted items' program changes, filed as silent; the patch,
// filed as faithful) or its things not written (why the program changes are not written).
std::int32_t program_changes(MidiPlan& plan, std::string_view track_name,
                             const std::vector<MidiPlanItem>& items,
                             const std::set<std::uint64_t>& written);

// The planner's instrument question: whether the named track holds an instrument.
using Question = bool (*)(const std::string& track_name, void* context);
// The questions asked and their answers, in call order.
using AnswerLog = std::vector<std::pair<std::string, bool>>;
// What record_answer is handed as its context: the wrapped question and the log to fill.
struct RecordContext {
  Question question = nullptr;
  void* question_context = nullptr;
  AnswerLog* log = nullptr;
};

// Asks the wrapped question, logs (track name, answer) and returns the answer unchanged. It has
// the form of a Question, its context a RecordContext.
bool record_answer(const std::string& track_name, void* context);

}  // namespace mmmidi
}  // namespace korrin
