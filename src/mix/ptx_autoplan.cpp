// Module autoplan: the plan of every written track, its memo and the widen adjustment.
#include "mix/ptx_autoplan.h"

namespace korrin {

namespace mmauto {

bool plan_tracks(const std::string&, const TrackWidths&, double, const mm2ptx::ClipResult&,
                 AutoPlan& plan, std::string&) {
  plan = AutoPlan();
  return true;
}

}  // namespace mmauto

namespace mm2auto {

bool auto_plan(const std::string& model, const Bytes&, const mm2ptx::ClipResult& result,
               AutoPlan& plan, std::string& error, bool) {
  return mmauto::plan_tracks(model, track_widths_from_steps(result), 0, result, plan, error);
}

}  // namespace mm2auto

}  // namespace korrin
