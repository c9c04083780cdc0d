// Module revfx (instruments).
#include "write/ptx_revfx_instrument.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_scan.h"
#include "plugins/ptx_plugstate_notes.h"
#include "write/ptx_revfx_aax.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_table.h"

namespace korrin::revfx {

namespace {

// The insert's strip is an instrument track's: the block its strip range starts at is a whole
// block of the session with the instrument strip's content id.
bool on_instrument_strip(const PluginInsert& insert, std::string_view session) {
  if (insert.strip_end <= insert.strip_start) return false;
  const auto* b = reinterpret_cast<const std::uint8_t*>(session.data());
  const std::uint64_t n = session.size();
  const std::uint64_t p = insert.strip_start;
  return ptxread::full_header(b, n, p, n, static_cast<std::uint16_t>(ptxread::kInstrumentStrip)) &&
         ptxread::end_of(b, n, p) == insert.strip_end;
}

// An Avid stock processor: REAPER's own effects stand in for it, and it never plays MIDI.
bool stock_effect(const PluginInsert& insert) {
  return stock_plugin_name(insert) != nullptr || insert.signature.compare(0, 8, "DigiTrim") == 0;
}

}  // namespace

void find_instruments(const std::vector<PluginInsert>& inserts, std::string_view session) {
  MapState& s = state();
  // Each instrument strip's inserts in slot order: the slots the strip assigns, then the inserts
  // without one, each in the order of the session.
  std::map<std::uint64_t, std::vector<const PluginInsert*>> strips;
  for (const PluginInsert& insert : inserts)
    if (on_instrument_strip(insert, session)) strips[insert.strip_start].push_back(&insert);
  for (auto& [start, list] : strips) {
    std::stable_sort(list.begin(), list.end(), [](const PluginInsert* a, const PluginInsert* b) {
      const int sa = a->slot < 0 ? 1000 : a->slot;
      const int sb = b->slot < 0 ? 1000 : b->slot;
      return sa < sb;
    });
    for (const PluginInsert* insert : list) {
      if (stock_effect(*insert)) continue;
      const std::string key = plugin_key(*insert);
      const PluginRow* row = find_plugin_row(key);
      const bool named = row != nullptr && row->ident != nullptr && row->ident[0] != '\0' &&
                         row->display != nullptr && row->display[0] != '\0';
      // A plug-in REAPER names is what its name says: an instrument ends the search (its own
      // name already says so), an effect is passed over.
      if (named && !instrument_display(row->display)) continue;
      if (!named) s.instrument_keys.insert(key);
      break;
    }
  }
}

bool plays_as_instrument(std::string_view key) {
  const std::set<std::string>& keys = state().instrument_keys;
  return keys.find(std::string(key)) != keys.end();
}

bool instrument_display(std::string_view display) {
  // A display text without a kind (no ":") names no instrument, whatever its text.
  return display.find(':') != std::string_view::npos && plugstate::is_instrument_kind(display);
}

std::string made_vst3_display(std::string_view key, std::string_view name) {
  std::string display = plays_as_instrument(key) ? "VST3i: " : "VST3: ";
  display += name;
  return display;
}

}  // namespace korrin::revfx
