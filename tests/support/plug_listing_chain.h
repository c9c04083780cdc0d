// The plug-in listing's chain lines: every <FXCHAIN and <MASTERFXLIST of a project read into
// the library, each plug-in's chain facts, and the Dyn3 insert planned for each ReaComp and
// ReaGate (its controls, notes and key, or why it is not written).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

// The text of one Dyn3 insert as the listing shows it, each line opening with the indent.
std::string dyn3_text(const PlannedInsert& insert, const std::string& indent);

// A fixture project read into the model, rendered back as REAPER text and parsed flat, as the
// plug-ins element sees it.
bool flat_of_project(const std::filesystem::path& project, RppFlat& flat, std::string& error);
bool flat_of_project(const std::filesystem::path& project, std::shared_ptr<const RppFlat>& flat,
                     std::string& error);

// Reads every chain of the project into the library (its project set to this one) and lists
// them in file order.
std::string chain_listing(const RppFlat& flat, PlugLibrary& lib);

}  // namespace korrin::testing
