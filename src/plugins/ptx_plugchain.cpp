// The chain facts of each plug-in, the bypass switches, flag words and active insert names.
#include "plugins/ptx_plugchain.h"

#include "runtime/ptx_compat.h"

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

bool is_plugin_tag(const std::string& name) {
  return name == "VST" || name == "JS" || name == "AU" || name == "CLAP" || name == "DX" ||
         name == "LV2" || name == "VIDEO_EFFECT";
}

std::uint32_t& bypassed_made_inactive() {
  static std::uint32_t count = 0;
  return count;
}

// Walks the section's lines and child sections in their written order, since position alone ties
// the facts to a plug-in: BYPASS waits for the next plug-in section, WET and PARMENV go to the
// latest one. A chain index outside the project reads nothing.
void PlugLibrary::read_chain(std::int64_t chain) {
  const std::int64_t count = static_cast<std::int64_t>(project->sections.size());
  if (chain < 0 || chain >= count) return;
  const RppSection& section = project->sections[static_cast<std::size_t>(chain)];
  FxEntry* current = nullptr;
  std::vector<std::string> pending;
  bool pending_set = false;
  for (const RppOrder& item : section.order) {
    if (item.kind == 'L') {
      if (item.index < 0 || item.index >= static_cast<std::int64_t>(section.lines.size())) continue;
      const std::vector<std::string>& line = section.lines[static_cast<std::size_t>(item.index)];
      if (line.empty()) continue;
      if (line.front() == "BYPASS") {
        // The word BYPASS itself is dropped, so token 0 is the bypassed switch and token 1 the
        // offline switch, as `bypass_words` and `insert_flag_words` index them.
        pending.assign(line.begin() + 1, line.end());
        pending_set = true;
      } else if (line.front() == "WET" && current != nullptr && line.size() >= 2) {
        current->has_wet = true;
        current->wet = line[1];
      }
      continue;
    }
    // For kind 'K' the index counts the project's flat sections, not this section's lines, hence
    // the other bound.
    if (item.kind != 'K' || item.index < 0 || item.index >= count) continue;
    const std::string& name = project->sections[static_cast<std::size_t>(item.index)].name;
    if (is_plugin_tag(name)) {
      FxEntry& entry = fx_entries[item.index];
      // Starting from a blank entry keeps a second read of the same chain from adding its
      // envelopes twice.
      entry = FxEntry{};
      if (pending_set) entry.bypass = pending;
      current = &entry;
      pending.clear();
      pending_set = false;
    } else if (name == "CONTAINER") {
      // A BYPASS line before a container is the container's own. Without this reset the next
      // plug-in would take it, and a later WET would overwrite the value of the plug-in before the
      // container.
      pending.clear();
      pending_set = false;
      current = nullptr;
    } else if (name == "PARMENV" && current != nullptr) {
      ++current->envelope_count;
      current->envelopes.push_back(item.index);
    }
  }
}

void bypass_words(PlugLibrary& lib, const std::vector<std::int64_t>& plugins) {
  const bool skip = sysutil::env_equals("FALTRIX_SKIPBYPASSED", "1");
  const bool offline = sysutil::env_equals("FALTRIX_OFFLINEBYPASSED", "1");
  if (!skip && !offline) return;
  for (const std::int64_t index : plugins) {
    FxEntry& entry = lib.fx_entries[index];
    const bool is_bypassed = !entry.bypass.empty() && entry.bypass[0] != "0";
    const bool is_offline = entry.bypass.size() >= 2 && entry.bypass[1] != "0";
    if (skip) {
      if (is_bypassed && is_offline) {
        entry.left_out = "bypassed and offline";
      } else if (is_bypassed) {
        entry.left_out = "bypassed";
      } else if (is_offline) {
        entry.left_out = "offline";
      }
    } else if (is_bypassed) {
      // Tokens 1 0 7 become 0 1 7, so `insert_flag_words` then yields "inactive" without "bypass";
      // it must therefore run after this. A second call would not count the plug-in again, as its
      // first token is now "0".
      std::vector<std::string> tokens = {"0", "1"};
      if (entry.bypass.size() > 2) tokens.insert(tokens.end(), entry.bypass.begin() + 2, entry.bypass.end());
      entry.bypass = std::move(tokens);
      ++bypassed_made_inactive();
    }
  }
}

void insert_flag_words(const FxEntry& entry, PlannedInsert& insert) {
  if (!entry.bypass.empty() && entry.bypass[0] != "0") insert.flag_words.insert("bypass");
  if (entry.bypass.size() >= 2 && entry.bypass[1] != "0") insert.flag_words.insert("inactive");
}

void refuse_unread(PlannedInsert& insert, const std::string& message) {
  insert.refused = true;
  insert.refusal = "its settings were not read (" + message + ")";
}

bool wet_of(const FxEntry& entry, double& wet, std::string& reason) {
  wet = 1.0;
  if (!entry.has_wet) return true;
  // The Stop is caught here and turned into a reason, with `wet` still at 1.0, so callers must
  // test the result rather than the mix.
  try {
    wet = compat::number_or_stop(entry.wet, "WET");
  } catch (const mmmidi::Stop& s) {
    reason = "its settings were not read (" + s.message + ")";
    return false;
  }
  return true;
}

void active_insert_names(ChainResult& chain, const PlannedInsert& insert) {
  // Reads the flag words, so these must be filled before the call.
  if (insert.track_polarity || !insert.fader_source.empty()) return;
  if (insert.flag_words.count("inactive") != 0 || insert.flag_words.count("bypass") != 0) return;
  chain.written_plugins.push_back(insert.name);
}

}  // namespace korrin
