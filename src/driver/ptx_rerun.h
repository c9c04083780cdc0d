// Reruns: apply_rerun runs a conversion pass and, while the pass's late elements (plug-ins,
// sends) learned something the earlier elements must know, folds it into the learned tables
// (ptx_runtables.h) and runs the pass again from the template, at most three more times.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/ptx_applypt.h"

namespace korrin {

// One pass, as apply_rerun runs it.
using PassRun = std::function<bool(PassRecords& pass)>;

// One to four passes of apply_pt; the result of the last. The learned tables are emptied at the
// start and at the end. Before every rerun the note list is cut back to what it held before the
// first pass, the pass record is reset and the session bytes and error text are emptied.
bool apply_rerun(const std::string& model, const Bytes& template_bytes, Bytes& session,
                 std::vector<std::string>& notes, std::string& error, bool& template_unusable,
                 mm2ptx::ClipOpts& opts, mm2ptx::ClipResult& result);

// The same with another pass (for tests of the reruns).
bool apply_rerun_with(const PassRun& run_pass, PassRecords& pass);

}  // namespace korrin
