/*
 * Turns a fixture project into flat sections and prints what the plug-in library makes of its
 * chains. flat_of_project goes from project to model to REAPER text to sections, and chain_listing
 * walks those sections. For each chain it has the library read the chain first, then prints the
 * facts stored for each plug-in. The library is the caller's and keeps what was read.
 */
#include "support/plug_listing_chain.h"

#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "support/project_models.h"

namespace korrin::testing {
namespace {

std::string entry_text(const FxEntry& e) {
  std::string text = "bypass";
  if (e.bypass.empty()) text += " none";
  for (const std::string& t : e.bypass) text += " " + compat::repr_os_str(t);
  text += e.has_wet ? ", wet " + compat::repr_os_str(e.wet) : ", no wet";
  text += ", " + std::to_string(e.envelope_count) + " envelopes";
  // The indices are bracketed after the count: sections 12 and 15 print as " [12, 15]", and an
  // empty list prints no brackets.
  for (std::size_t i = 0; i < e.envelopes.size(); ++i) text += (i == 0 ? " [" : ", ") + std::to_string(e.envelopes[i]);
  if (!e.envelopes.empty()) text += "]";
  if (!e.left_out.empty()) text += ", left out " + e.left_out;
  return text;
}

}  // namespace

bool flat_of_project(const std::filesystem::path& project, RppFlat& flat, std::string& error) {
  std::string model;
  std::uint32_t rate = 0;
  if (!read_project_model(project, model, rate, error)) return false;
  std::string rpp;
  // Parsing runs only if rendering worked, so error keeps the message of the step that failed.
  return mm2rpp(model, rpp, error, nullptr) && mmmidi::parse(rpp, flat, error);
}

bool flat_of_project(const std::filesystem::path& project, std::shared_ptr<const RppFlat>& flat,
                     std::string& error) {
  auto fresh = std::make_shared<RppFlat>();
  const bool read = flat_of_project(project, *fresh, error);
  // The pointer is replaced even when reading fails, so callers must test the result and not the
  // pointer.
  flat = std::move(fresh);
  return read;
}

std::string dyn3_text(const PlannedInsert& insert, const std::string& indent) {
  std::string text = indent + insert.kind;
  // A refused insert ends here with its reason; its controls, notes and key are not printed.
  if (insert.refused) return text + " NOT WRITTEN: " + insert.refusal + "\n";
  for (const std::string& w : insert.flag_words) text += " " + w;
  text += "\n";
  for (const PlugDict& d : insert.value_lists) {
    for (const PlugDict::Entry& e : d.entries()) {
      // Values that are not kInt are printed from their real field.
      text += indent + "  " + e.key + " " +
              (e.value.kind == PlugValue::kInt ? std::to_string(e.value.integer) : compat::repr_float(e.value.real)) +
              "\n";
    }
  }
  for (const std::string& n : insert.notes) text += indent + "  note: " + n + "\n";
  if (insert.envelope_count != 0) text += indent + "  envelopes " + std::to_string(insert.envelope_count) + "\n";
  if (insert.key_wanted) {
    text += indent + "  key: detector index " + std::to_string(insert.key_kind) + ", key channel " +
            std::to_string(insert.key_channel) + "\n";
  }
  return text;
}

std::string chain_listing(const RppFlat& flat, PlugLibrary& lib) {
  // The library gets its own copy of the project, set before read_chain is called, so its section
  // indices match those of flat.
  lib.project = std::make_shared<const RppFlat>(flat);
  std::string text;
  for (std::size_t i = 0; i < flat.sections.size(); ++i) {
    const RppSection& chain = flat.sections[i];
    if (chain.name != "FXCHAIN" && chain.name != "MASTERFXLIST") continue;
    lib.read_chain(static_cast<std::int64_t>(i));
    text += "chain [" + std::to_string(i) + "] " + chain.name + "\n";
    // Walks the chain's direct children; plug-ins nested deeper are not listed here.
    for (const std::int64_t c : chain.children) {
      const RppSection& s = flat.sections[static_cast<std::size_t>(c)];
      if (!is_plugin_tag(s.name)) continue;
      const std::string shown = s.args.empty() ? "" : s.args[0];
      text += "  [" + std::to_string(c) + "] " + s.name + " " + compat::repr_os_str(shown) + ": " +
              entry_text(lib.fx_entries[c]) + "\n";
      const bool comp = shown.find("ReaComp") != std::string::npos;
      const bool gate = shown.find("ReaGate") != std::string::npos;
      // The match is on the shown name, and gate alone picks the kind: a name holding both words
      // is planned as a gate.
      if (s.name == "VST" && (comp || gate)) text += dyn3_text(stockplug::dyn3_insert(lib, c, shown, gate), "    ");
    }
  }
  return text;
}

}  // namespace korrin::testing
