// Module revfx (instruments): which plug-ins the session plays as instruments, so that a plug-in
// whose REAPER name the mapping makes up itself (a placeholder slot, a VST3 identity built from
// the codes Pro Tools stores) is written in REAPER's instrument form ("VST3i: ..."), which REAPER
// and faltrix read as an instrument. A plug-in that REAPER's cache or the learned list names
// keeps that name, whose prefix already says what it is.
//
// The session marks no plug-in type as an instrument; what it does say is which tracks are
// instrument tracks (their strip block, 0x2621). An instrument track's instrument is the first
// of its inserts, in slot order, that is not known to be an effect: Avid's stock processors (EQ3,
// Dyn3, Channel Strip, Trim) and plug-ins whose REAPER name is an effect's are passed over, and a
// plug-in whose REAPER name is an instrument's is the instrument already. A plug-in so found is
// an instrument wherever else it sits (an aux that a MIDI track plays, say).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "write/ptx_revfx_insert.h"

namespace korrin::revfx {

// Finds the instruments of the session's instrument tracks and keeps their plug-in keys in
// `instrument_keys` of the mapping state. Run once per conversion after the build choice (whose
// rows tell effects from instruments) and before the naming by measured ids. `session` is the
// decrypted bytes the inserts' strip ranges point into; an insert whose strip does not lie in
// them is not on an instrument track.
void find_instruments(const std::vector<PluginInsert>& inserts, std::string_view session);

// Whether the plug-in key is one that the session plays as an instrument.
bool plays_as_instrument(std::string_view key);

// Whether REAPER's display text names an instrument: its kind before the first ":" is one of
// "VSTi", "VST3i", "CLAPi", "AUi", "LV2i" or "DXi".
bool instrument_display(std::string_view display);

// The display text of a VST3 plug-in the mapping names itself: "VST3i: " and the name for a key
// the session plays as an instrument, else "VST3: " and the name.
std::string made_vst3_display(std::string_view key, std::string_view name);

}  // namespace korrin::revfx
