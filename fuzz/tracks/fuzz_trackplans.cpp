// Fuzz target of the track planners: the layer-track and FX-track plans of the bytes read as a
// model (or a REAPER project, which the model reader takes too) and of the model rpp2mm writes
// for them, under every switch. Besides crashes and hangs it checks that a text with no planned
// track gives an empty plan under every switch, and that an asked-again plan is the kept one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tracks/ptx_mm2ptx_trackplans.h"
#include "project/ptx_mmtext_rpp2mm.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void plan_all(std::string_view text) {
  const mm2ptx::LayerPlan plain = mm2ptx::plan_layer_tracks(text, {});
  require(&mm2ptx::plan_layer_tracks(text, {}) == &mm2ptx::plan_layer_tracks(text, {}));
  for (int bits = 1; bits < 32; ++bits) {
    const mm2ptx::LayerSwitches sw{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0,
                                   (bits & 8) != 0, (bits & 16) != 0};
    const mm2ptx::LayerPlan& plan = mm2ptx::plan_layer_tracks(text, sw);
    // Every planned track gets an entry under the default switches (a reason, or the sum
    // mark), so an empty plan means no track was planned, whatever the switches.
    if (plain.empty()) require(plan.empty());
  }
  const mm2ptx::FxPlan fx = mm2ptx::plan_fx_tracks(text, true);
  require(mm2ptx::plan_fx_tracks(text, false).empty());
  require(mm2ptx::plan_fx_tracks(text, true) == fx);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plan_all(text);
  std::string model;
  std::string error;
  if (rpp2mm(text, model, error, false)) plan_all(model);
  return 0;
}
