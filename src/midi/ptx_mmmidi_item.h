// Module mmmidi_item: one REAPER MIDI item read into a planned clip (mmmidi::read_item).
//
// The item's section (its active take folded in) and its one SOURCE section become a
// MidiClipPlan: the window in Pro Tools ticks (960,000 to a quarter note), the source's events
// scaled exactly from the source's own ticks through the play rate, notes paired from their
// note-ons and note-offs, controller streams, program changes and sysex messages, the events
// of every pass of a looped item laid out in one clip, and the clip colour. What the clip holds
// differently from what REAPER plays becomes a note of the plan. An event that cannot be
// written (a delta or a byte that is not read, a byte outside MIDI's range, a tick a clip's
// events do not hold, a sysex message too long for a clip) is left out alone and counted in the
// item's note. An item that cannot be written, a value of it or of its source that is no number
// among them, raises mmmidi::Omit; mmmidi::Stop is left for tick arithmetic that overflows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "midi/ptx_mmmidi.h"
#include "project/ptx_rppflat.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {
namespace mmmidi {

// The project track's own colour (PEAKCOL), when it has one.
struct TrackColour {
  bool has = false;
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

// A looped item whose passes times its source's events pass this is left out: the events of
// every pass are written one by one.
inline constexpr std::uint64_t kLoopEventBudget = 1000000;

// Appends the item's clip to clips, or raises mmmidi::Omit or mmmidi::Stop and appends nothing
// (notes made before stay in the plan). sections are the project's flat sections, by index.
void read_item(const std::vector<RppSection>& sections, MidiPlan& plan, const TempoPlan& tempo,
               std::vector<MidiClipPlan>& clips, const TrackColour& track_colour,
               const RppSection& item, const RppSection& source, std::string_view label,
               std::string_view name, std::uint64_t item_index);

}  // namespace mmmidi
}  // namespace korrin
