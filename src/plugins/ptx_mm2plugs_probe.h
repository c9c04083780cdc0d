// Module mm2plugs_probe: the widen probe. The sends and automation elements run before the
// plug-ins element, yet part of their work depends on which mono tracks a plug-in will make
// stereo and on which of those need a balance build. The probe answers that ahead of time: when
// the pass has something that depends on widening (a late Trim in the automation plan, a send
// the sends plan marks for a build, or a panned track with plug-ins), it runs the whole
// plug-ins element in probe mode on copies of the pass's data and keeps, in the pass record,
// only the two widen tables; the element's notes, steps, error and session bytes are dropped.
// The plug-ins element of the same pass later checks that its own findings agree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "plugins/ptx_mm2plugs.h"

namespace korrin::mm2plugs {

// The two tables probe mode fills: written track name to the probe value of each track a
// plug-in makes stereo, and track number to the build of each such track that needs one.
struct ProbeTables {
  std::map<std::string, double> widened;
  std::map<std::int32_t, mm2ptx::WidenedBuild> builds;
};

// Probe mode's last phase: for each result in order whose `widened` is set, its written name
// maps to its probe value (a later result of the same name replaces it); when it also needs a
// build, its number maps to (written name, label, probe text, number, probe numbers).
void fill_probe_tables(const std::vector<ChainResult>& results, ProbeTables& tables);

// The probe of a pass: resets the record's widen tables and probe-ran flag, then, when the pass
// needs it, runs the plug-ins element in probe mode on copies and keeps its tables. Always
// true; it changes nothing of its inputs but those three fields of the record. What the element
// does not catch (a refusal while planning) passes through.
bool widen_probe(const std::string& model, const Bytes& session,
                 const std::vector<std::string>& notes, mm2ptx::ClipResult& result,
                 const mm2ptx::ClipOpts& opts);

}  // namespace korrin::mm2plugs
