// Module mm2plugs_master: the master's plug-ins as inserts on the master fader track.
//
// REAPER plays the master's plug-ins ahead of the master fader; Pro Tools places a master fader
// track's inserts after its fader. The master chain therefore writes only what stays equal
// under that change: ReaEQ as EQ3 7-Band (linear, indifferent to the level), ReaComp and
// ReaGate as Dyn3 with the threshold moved by the master fader's level, and taught plug-ins and
// Pro-Q 3 when the fader is at 0 dB or its level can be carried by Avid Trims placed last on the
// track (the fader then set to 0 dB). Every other master plug-in is left out with a line, and
// an inactive placeholder keeps its place while the track has room.
//
// The builders of each insert kind are the chain planner's (the same functions, with the
// library's chain facts); the plug-in lines go to the library's report pairs under the label
// "master", the notes on what is written to its notes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_mm2plugs.h"

namespace korrin {

// What the master chain asks of the master fader track: its insert requests in track order
// (the Trims that carry the master level last), and whether the master fader's level is to be
// written as fader_level (tenths of a dB, -1440 for minus infinity).
struct MasterPlan {
  std::vector<InsertRequest> requests;
  bool fader_set = false;
  std::int32_t fader_level = 0;
};

namespace mm2plugs {

// Counts the master's plug-ins into `count` (those of every MASTERFXLIST of the root), reads the
// master fader from the model the library was built from and plans the master chain into
// `plan` (which is left empty when it is not planned). False, without a plan, for a master fader that cannot be read, a master volume
// envelope with points that is active, or no master plug-in; then `why`, when given, gets the
// reason for the user (the fader reader's own text, the envelope text, or empty for no
// plug-in). An ACT or MASTER_FX value that is not a number throws mmmidi::Stop.
bool master_plugins(std::string_view model, PlugLibrary& lib, MasterPlan& plan,
                    std::uint32_t& count, std::string* why = nullptr);

// Plans the plug-ins of the MASTERFXLIST sections at these flat indexes (the chain facts read
// into the library), with the master FX switched off as a whole, the master fader's level
// (tenths of a dB; `level_differs` false reads as 0 dB) and whether the master's pan or width is
// changed. Fills the plan and adds the plug-in lines and notes to the library.
void master_chain(PlugLibrary& lib, const std::vector<std::int64_t>& lists, bool fx_off,
                  bool level_differs, std::int32_t level, bool pan_changed, MasterPlan& plan);

// The reason master_plugins gives for a master volume envelope with points.
extern const char* const kMasterEnvelopeReason;

// The note the plug-ins element gives a master whose `count` plug-ins are not planned, for the
// reason master_plugins gave: "Master plug-ins NOT WRITTEN: the master's N plug-in(s): " + why.
std::string master_not_planned_note(std::uint32_t count, const std::string& why);

}  // namespace mm2plugs
}  // namespace korrin
