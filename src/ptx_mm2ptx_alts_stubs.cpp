// Temporary stand-ins for the clip runs of the writing loop, weak so that the clip runs' own
// definitions replace them, so that the alternate-playlist stage builds and its tests of what
// does not need clip runs can run. A list of items gives no run and writing a run is refused.
// This file goes when the clip runs are merged in.
#include "ptx_compat.h"
#include "ptx_mm2ptx_write.h"

namespace korrin::mm2ptx {

__attribute__((weak)) std::vector<RunParts> build_runs(WriteCall&, std::size_t,
                                                       const std::vector<PlanItem>&, bool,
                                                       std::vector<setclips::GainRequest>&) {
  return {};
}

__attribute__((weak)) void write_run(WriteCall&, std::size_t, const RunParts&, const std::string&) {
  throw ex::Refuse{"addclips: clip runs are not in this build"};
}

}  // namespace korrin::mm2ptx
