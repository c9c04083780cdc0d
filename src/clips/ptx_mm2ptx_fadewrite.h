// Module mm2ptx, the clips element's writing loop: the fade requests of a Pro Tools model.
// check_fade_anchors turns one fade record of the model's Pro Tools flavor into a fade request
// once it has proved that the record hangs on its clip; the fade stage of the loop
// (write_track_fades) hands the requests to the fade step.
#pragma once

#include <string>

#include "clips/ptx_mmclips.h"

namespace korrin::mm2ptx {

// The fade request of a Pro Tools model's fade record on its item: "in@PLACE+TOTAL:SHAPE" when
// a fade in's anchor is the clip's start, "out@ANCHOR-TOTAL:SHAPE" when a fade out's is its
// end, "x@ANCHOR-PRE+POST:SHAPE" for a crossfade (partner: the fade-in record of the incoming
// clip, whose first shape group the request ends with). Else an empty text, and the refusal
// filled with the reason the fade is not written.
std::string check_fade_anchors(const FadeRecord& record, const PlanItem& item,
                               const FadeRecord* partner, std::string& refusal);

}  // namespace korrin::mm2ptx
