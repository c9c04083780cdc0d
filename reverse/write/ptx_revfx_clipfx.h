// Module revfx: a clip's Clip Effects written as the item's take FX. Pro Tools keeps a clip's
// Channel Strip settings as named values from 0 to 1; they are turned into a Channel Strip in its
// own units (dB, Hz, ms, ratios through Pro Tools' measured points), of which only the sections
// the clip changed from their defaults are present, and the Channel Strip's REAPER entries are
// wrapped in a `<TAKEFX` block. Polarity is carried by the take itself, the clip fader not at all
// (its scale is unmeasured); every approximation is counted for the run's summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "write/ptx_revfx_stock.h"

namespace korrin::revfx {

// The strip named "Clip Effects" of a clip's named values (see the module comment). A value that
// is not a number counts as absent, and the values that become units are held to 0..1.
ChannelStrip clip_effects_strip(const NamedValues& list);

// The take FX text of a clip's Clip Effects ("      <TAKEFX", SHOW, LASTSEL, DOCKED, the entries
// at eight blanks, "      >"), its FXIDs numbered from `base`; empty when no entry is made. The
// clip's notes are counted whatever the result; a written block counts the clip and its parts.
// Leaves the entry indent at eight blanks.
std::string write_clip_effects(const NamedValues& list, bool stereo_pair, std::uint32_t base);

// The item writer's step: `write_clip_effects` of the clip's active effects; a clip whose block
// is written joins the names of the clips with Clip Effects.
std::string clip_take_fx(const RevClip& clip, std::uint32_t base, bool stereo_pair);

// The clip names of the session's Clip Effects that the written clips do not carry: a name is
// carried when a clip of that name on one of the tracks gets take FX from its effects, or when
// polarity is all its effects change (the take's own polarity carries it).
std::vector<std::string> clip_effects_not_carried(
    const std::map<std::string, std::vector<ClipEffectParam>>& effects, const std::vector<RevTrack>& tracks);

}  // namespace korrin::revfx
