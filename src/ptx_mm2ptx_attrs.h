// Module mm2ptx, the clips element's writing loop: the texts of the clip-attribute and fade
// stages. attrs_record and fades_record give the step-list entries of the setclips and
// addfades calls of one lane (a track's own playlist or an alternate playlist), whether or
// not the step itself runs; check_fade_anchors turns a Pro Tools model's fade record into a
// fade request once it has proved that the record hangs on its clip.
#pragma once

#include <string>
#include <vector>

#include "ptx_mmclips.h"
#include "ptx_setclips.h"
#include "ptx_steplist.h"

namespace korrin::mm2ptx {

// The recorded names of the two setclips forms and of the fade step.
inline constexpr const char* kSetclipsRecord = "setclips.py";
inline constexpr const char* kCglibRecord = "cglib.py";
inline constexpr const char* kAddfadesRecord = "addfades.py";

// TRACK@PLACE=FLAGS: "mute", "lock" and "color:" + the palette index, in that order and only
// the ones set.
std::string attr_arg(const setclips::AttrRequest& attr);
// NAME=GAIN@START: the clip's constant gain in dB and its start in its file.
std::string gain_arg(const setclips::GainRequest& gain);
// The JSON request of the cglib form: {"args": [...], "gains": [...]}, each gain entry
// [NAME, GAIN, START] with GAIN the constant gain or the line [[OFFSET, DB], ...]. An alternate
// playlist hands no attribute and only gains without a line, and so gets its own form.
std::string attrs_json(const std::vector<setclips::AttrRequest>& attrs,
                       const std::vector<setclips::GainRequest>& gains);
// The step-list entry of one setclips call: the plain form (one argument per attribute, then
// "--gain" and a gain argument per gain) or, with json, the cglib form (its one request
// argument, "@hex:" and the hex of attrs_json).
StepEntry attrs_record(const std::vector<setclips::AttrRequest>& attrs,
                       const std::vector<setclips::GainRequest>& gains, bool json);
// The step-list entry of one addfades call: the lane's name, then every request in order.
StepEntry fades_record(const std::string& lane, const std::vector<std::string>& requests);

// The fade request of a Pro Tools model's fade record on its item: "in@PLACE+TOTAL:SHAPE" when
// a fade in's anchor is the clip's start, "out@ANCHOR-TOTAL:SHAPE" when a fade out's is its
// end, "x@ANCHOR-PRE+POST:SHAPE" for a crossfade (partner: the fade-in record of the incoming
// clip, whose first shape group the request ends with). Else an empty text, and the refusal
// filled with the reason the fade is not written.
std::string check_fade_anchors(const FadeRecord& record, const PlanItem& item,
                               const FadeRecord* partner, std::string& refusal);

}  // namespace korrin::mm2ptx
