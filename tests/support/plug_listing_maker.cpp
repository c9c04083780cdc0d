/*
 * Walks the project's flat sections, keeps the VST ones whose descriptor holds the Pro-Q 3 text,
 * and turns each plan into one listing line, with note lines under it or the refusal in its place.
 */
#include "support/plug_listing_maker.h"

#include "plugins/ptx_plugstate_proq.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

std::string maker_listing(const RppFlat& flat, const PlugLibrary& lib) {
  std::string text;
  for (std::size_t i = 0; i < flat.sections.size(); ++i) {
    const RppSection& s = flat.sections[i];
    const std::string shown = s.args.empty() ? "" : s.args[0];
    if (s.name != "VST" || shown.find("FabFilter Pro-Q 3 (FabFilter)") == std::string::npos) continue;
    const PlannedInsert p = plugstate::proq3_insert(lib, static_cast<std::int64_t>(i), shown, std::nullopt);
    text += "maker form [" + std::to_string(i) + "] " + p.kind;
    // A refused plan ends here, before its value lists are read.
    if (p.refused) {
      text += " NOT WRITTEN: " + p.refusal + "\n";
      continue;
    }
    for (const std::string& w : p.flag_words) text += " " + w;
    text += ", __doc " + std::to_string(p.value_lists.at(0).at("__doc").data.size()) + " bytes, preset " +
            compat::repr_str(p.q3_preset) + "\n";
    for (const std::string& n : p.notes) text += "  note: " + n + "\n";
  }
  return text;
}

}  // namespace korrin::testing
