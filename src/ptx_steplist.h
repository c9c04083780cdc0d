// The step list: every editing step a conversion pass ran, in order, with the argument texts
// it was given. It lives in the pass record (mm2ptx::ClipResult); steps and elements append to
// it once a step has done its work, and later elements and the report read it. Nothing in the
// system replays it.
#pragma once

#include <string>
#include <vector>

namespace korrin {

struct StepEntry {
  std::string script;              // the step's name as recorded, such as "addtracks.py"
  std::vector<std::string> args;   // its argument texts, in order
};

using StepList = std::vector<StepEntry>;

}  // namespace korrin
