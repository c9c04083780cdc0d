// Module mmmidi (planner helpers): the small operations the MIDI planner and its memo stand on.
//
// The planner turns REAPER MIDI items into planned items in Pro Tools ticks (960,000 to a
// quarter note). It scales positions with an exact tick product (check_tick), converts the
// item's real values with a guard (check_number), orders a track's items (item_order), decides
// the track's patch from the items' program changes (program_changes), and asks whether an item's
// file opens through a wrapper that logs every answer (record_answer), so that a kept plan is
// reused only when the same questions get the same answers. check_tick and check_number stop
// the MIDI element with mmmidi::Stop; program_changes never fails.
//
// The records of the plan stand here too: MidiPlan, its tracks (MidiTrackPlan), their clips
// (MidiClipPlan) with the events in the clip's source frame, and the routes between project
// tracks. MidiPlanItem is the view of a clip that program_changes reads.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ptx_midiroute.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace mmmidi {

// One note of a clip: start tick, key, duration in ticks, velocity and release velocity,
// ordered field by field.
struct MidiNote {
  std::int64_t start = 0;
  std::int64_t key = 0;
  std::int64_t duration = 0;
  std::int64_t velocity = 0;
  std::int64_t release = 0;

  friend auto operator<=>(const MidiNote&, const MidiNote&) = default;
};

// One controller stream: kind (1 pitch bend, 2 control change, 4 channel pressure), the
// controller number (kind 2 only, else 0) and its (tick, value) events, ascending by tick, one
// value a tick.
struct ControllerStream {
  std::int32_t kind = 0;
  std::int64_t number = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> events;
};

// One sysex message: its tick and the bytes between F0 and F7. Ordered by tick, then bytes.
struct SysexEvent {
  std::int64_t tick = 0;
  std::string bytes;

  friend auto operator<=>(const SysexEvent&, const SysexEvent&) = default;
};

// One program change: tick relative to the clip's start, program (first data byte), channel.
struct ProgramEvent {
  std::int64_t tick = 0;
  std::int32_t program = 0;
  std::int32_t channel = 0;
};

// One planned clip (a REAPER MIDI item). Event ticks are in the clip's source frame: tick 0 is
// the start of the converted source, and the clip plays [offset, offset + length).
struct MidiClipPlan {
  std::string name;       // the item's NAME (may be empty)
  std::string label;      // the item as notes name it
  std::string clip_name;  // the unique clip name the track planning gives
  double position = 0;    // POSITION in seconds
  std::int64_t start = 0;   // first tick on the timeline
  std::int64_t length = 0;  // ticks, at least 1
  std::int64_t offset = 0;  // ticks into the source where the clip begins
  std::vector<MidiNote> notes;        // every note of the clip's events, muted ones included
  std::vector<MidiNote> muted_notes;  // the muted ones among them
  std::vector<ControllerStream> controllers;  // in (kind, number) order
  std::vector<SysexEvent> sysex;              // by tick, then bytes
  bool muted = false;
  std::vector<ProgramEvent> programs;  // unmuted program changes, source order
  bool has_color = false;
  std::int32_t color_index = -2;
  std::string color_kind;
  double color_distance = 0;
  std::uint64_t item_index = 0;  // among the track's one-source MIDI items, from 0
};

// An instrument track's static mix: the flags and values of its fader and pans.
struct MidiMix {
  bool has_level = false;
  bool has_pan = false;
  bool has_left = false;
  bool has_right = false;
  std::int32_t level = 0;  // tenths of a dB
  std::int32_t pan = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
};

// One session track of the plan: a MIDI or INSTRUMENT track, or a MIDI LAYER track.
struct MidiTrackPlan {
  std::uint32_t track_number = 0;  // the project track, from 1
  std::string name;                // unique in the plan
  std::string label;               // the project track (and, for a layer, the layer) in notes
  std::string layer_of;            // a layer's main track; empty otherwise
  std::string instrument;          // the instrument plug-in text; empty: a MIDI track
  std::vector<MidiClipPlan> clips;  // time order, named
  bool midi_muted = false;
  bool instrument_muted = false;
  bool has_patch = false;
  std::int32_t patch = 0;  // 0-based program
  MidiMix mix;
  bool has_audio = false;
};

// The planner's result.
struct MidiPlan {
  std::vector<MidiTrackPlan> tracks;  // project order, each main track before its layers
  std::vector<std::string> notes;     // written differently (each filed with its kind)
  std::vector<std::string> left_out;  // not written, each a whole text
  std::string error;                  // why planning stopped; empty otherwise
  std::int32_t midi_items = 0;        // items with one MIDI source handed to the item reader
  std::int32_t items_left_out = 0;
  std::vector<MidiRoute> routes;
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

// a + b and a - b, exactly; mmmidi::Stop "a MIDI tick past what this port holds" when the result
// does not fit in 64 signed bits.
std::int64_t add_ticks(std::int64_t a, std::int64_t b);
std::int64_t sub_ticks(std::int64_t a, std::int64_t b);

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

// The planner's file question: whether the file an item names opens.
using Question = bool (*)(const std::string& file, void* context);
// The questions asked and their answers, in call order.
using AnswerLog = std::vector<std::pair<std::string, bool>>;
// What record_answer is handed as its context: the wrapped question and the log to fill.
struct RecordContext {
  Question question = nullptr;
  void* question_context = nullptr;
  AnswerLog* log = nullptr;
};

// Asks the wrapped question, logs (file, answer) and returns the answer unchanged. It has
// the form of a Question, its context a RecordContext.
bool record_answer(const std::string& file, void* context);

}  // namespace mmmidi
}  // namespace korrin
