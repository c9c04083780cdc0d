// The plug-in listing's placeholder lines (see the header).
#include "support/plug_listing_place.h"

#include "plugins/ptx_plugid.h"
#include "plugins/ptx_plugstate_place.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

std::string placeholder_listing(const RppSection& section, PlugLibrary& lib) {
  PlannedInsert insert;
  insert.name = section.args.empty() ? "" : section.args[0];
  const PlugMatch m = plugid::identify_full(lib, section);
  // Without a match the predicted codes keep their defaults, and the placeholder is asked for with
  // the name alone.
  if (m.is_found) {
    insert.predict = true;
    insert.pred_maker = m.maker;
    insert.pred_product = m.product;
  }
  // The library may already hold notes; this count marks where those of the placeholder begin, so
  // that the loop below prints just these.
  const std::size_t notes = lib.notes.size();
  InsertRequest entry;
  if (!plugstate::placeholder_insert(lib, insert, "Track", 2, false, entry)) return "  placeholder: none\n";
  std::string flags;
  for (const std::string& f : entry.flag_words) flags += (flags.empty() ? "" : ",") + f;
  const PlugValue* state = entry.values.find("__state");
  const PlugValue* shown = entry.values.find("__shown");
  // Bytes 16 to 27 of the state are shown, and only when it holds at least 28; a missing value
  // prints as an empty string.
  std::string text = "  placeholder: " + entry.kind + " [" + flags + "] " +
                     compat::repr_os_str(shown != nullptr ? shown->data : "") + " " +
                     compat::repr_os_str(state != nullptr && state->data.size() >= 28 ? state->data.substr(16, 12) : "") +
                     "\n";
  for (std::size_t i = notes; i < lib.notes.size(); ++i) text += "    note: " + lib.notes[i] + "\n";
  // The printed notes are taken off again, so that a listed placeholder leaves none behind in the
  // library.
  lib.notes.resize(notes);
  return text;
}

}  // namespace korrin::testing
