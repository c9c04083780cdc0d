// Module mm2plugs_decide: the plug-ins element's per-track phase. Every project track's chain is
// planned and given the track facts its writer reads (fader, envelopes, sends, folder, main
// output, late trim, widening), then decided: which session tracks carry it (the track itself,
// the instrument track made for it, the aux tracks made for it), the Avid Trims for a fader or
// an envelope above the top of a Pro Tools fader, and either the chain writer's result or one
// "NOT WRITTEN by mm2ptx" line saying why none of the chain is written.
//
// The notes the decisions change (a mix note on a fader above +12 dB, an automation note on
// the Trims its lanes leave to this element) are recorded as NoteEdits, applied only once the
// inserts are in the session, so that no note speaks of Trims the session lacks.
#pragma once

#include <functional>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_element.h"

namespace korrin::mm2plugs {

// The chain writer the decisions hand each written chain to (track_chain in a conversion).
using ChainWriter = std::function<void(PlugLibrary&, const ChainPlan&,
                                       const std::vector<ChainTarget>&, ChainResult&)>;

// Fills pass.plans, one per track in order. mmmidi::Stop for a value that is not a number.
void plan_tracks(PlugsPass& pass);

// Fills pass.results and pass.note_edits from pass.plans, adding the library's lines of the
// chains it refuses. mmmidi::Stop for a value that is not a number.
void decide_chains(PlugsPass& pass, const ChainWriter& writer);

// The highest level of a volume envelope's points (time-sorted, as the curve plays them) times
// the fader gain, 0 without points: what the envelope's Trims are reckoned from.
double envelope_peak(std::vector<EnvPoint> points, bool fader_scaling, double gain);

}  // namespace korrin::mm2plugs
