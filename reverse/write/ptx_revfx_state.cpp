/*
 * Holds the mapping's single shared state, built on first use and reset in place.
 */
#include "write/ptx_revfx_state.h"

#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revfx_measured.h"

namespace korrin::revfx {

MapState& state() {
  static MapState s;
  return s;
}

void reset_state() {
  state() = MapState{};
  reset_measured_tables();
  reset_chain();
}

}  // namespace korrin::revfx
