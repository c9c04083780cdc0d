// Module mm2plugs_chain: the chain planner (`PlugLibrary::plan_chain`, `PlugLibrary::placeholder`,
// `ChainPlan::fader_trim`, declared with the records in ptx_mm2plugs.h) and the side-chain key
// pairs element, which plans every track's chain as the plug-ins element does and tells the
// sends and automation planners each track's key inputs and insert count, writing nothing.
#pragma once

#include <string>
#include <string_view>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::mm2ptx {
struct ClipOpts;
}

namespace korrin::mm2plugs {

// Fills the run's key_pairs, sends_memo_map and index_shifts and sets key_pairs_ready, or
// leaves the tables empty and the flag false when the plug-in library cannot be built or a
// track's chain cannot be planned. Never notes anything.
void set_key_pairs(std::string_view model_text, const std::string& session_bytes,
                   const mm2ptx::ClipOpts& opts);

// "track N 'name'": the label the plug-ins element gives the TRACK section (its NAME's first
// argument, or "Track N").
std::string track_label(const RppSection& track, std::int32_t number);

}  // namespace korrin::mm2plugs
