// Module revconv: the conversion driver of the reverse converter: one whole conversion from the
// options to a REAPER project (or a middle-model file), its console summary, report and usage
// body. It reports through the console and its result; it never throws to its caller.
#pragma once

#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"

namespace korrin::revconv {

// 0 converted (or the listing asked for is done), 1 not converted. `capture` and `progress` may
// be null.
int convert(const RevOptions& options, ApiCapture* capture, drusel::Progress* progress);

// Stage index (0 "reading" .. 5 "report") to the progress object, with the total 6; nothing
// without one.
void progress_step(int index, const char* name);

}  // namespace korrin::revconv
