// Module revreports (usage body): the anonymous account of a conversion that the usage summary
// file carries: session counts, the plug-ins by product and outcome, and the names of what was
// not converted and of the warnings. It holds no track, clip or file names and no paths.
#pragma once

#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_facts.h"

namespace korrin::revreports {

// The plug-in array: one object per product, result, REAPER plug-in and maker, with its count,
// in byte order of those four; at most 400 objects (`truncated` says whether more were left).
std::string usage_plugins_json(const std::vector<PluginOutcome>& outcomes, bool& truncated);

// The body: the session object, then the plug-in, not-converted and warnings arrays, as JSON
// members without the enclosing braces.
std::string usage_body(const RevState& s, const ReportFacts& f);

}  // namespace korrin::revreports
