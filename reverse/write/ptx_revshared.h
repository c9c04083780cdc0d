// Module revshared: the part of one reverse conversion's state that the project writers and the
// plug-in mapping read and count into: the settings and session facts they read, the key inputs
// of the stock plug-ins, and the conversion's counters and named lists. The driver's state
// (`RevState`) is this record with the driver's own fields beside it; the driver binds its state
// here (`revshared::bind`), so that the writers fill the very record the driver's report prints
// without depending on the driver.
#pragma once

#include <string>

#include "base/ptx_revcounts.h"
#include "write/ptx_revfx_stock.h"

namespace korrin {

struct RevShared {
  // Settings, copied from the options at the start of every conversion.
  int fx_mode = 0;  // bypassed plug-ins: 0 as they are, 1 offline, 2 left out
  bool keep_plugin_midi = false;
  bool kontakt_state = true;

  // The session path as given.
  std::string session_path;
  // The session's sample rate, fixed while it is loaded.
  double session_rate_hz = 48000;

  revfx::StockKeys stock_keys;  // the key inputs and track width the stock plug-ins read

  RevCounts counts;
  RevNotes notes;
};

namespace revshared {

// The record of the running (or last) conversion: the driver's state once it is bound, else a
// record of this module's own (a writer used without the driver).
RevShared& state();
// Makes `shared` the record `state` returns.
void bind(RevShared& shared);

}  // namespace revshared
}  // namespace korrin
