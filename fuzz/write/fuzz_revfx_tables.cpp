// Fuzz target: the plug-in mapping's three file readers, chosen by the input's first byte (0
// the learned list, 1 the parameter-name tables, 2 REAPER's VST cache, 3 its CLAP cache); the
// rest is the file. What must hold of any file:
//   - learned list: one record, pin entry and row per line taken, each row's signature the
//     first 8 characters of its record's and found again by `find_plugin_row`;
//   - parameter names: every index within 0..999999, both tables holding the same plug-ins, and
//     after the merge every name of a plug-in of several builds named so by each build;
//   - caches: every entry with a name, every VST entry with a unique id, every CLAP entry
//     flagged CLAP; identity and display texts made for each, each identity installed, the
//     restored file name as long as the file, and the matching rules answering -1 or an entry
//     of the cache with a rule name for keys made from the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_match.h"
#include "write/ptx_revfx_params.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_table.h"

namespace {

using korrin::fuzz::check;
namespace revfx = korrin::revfx;

void learned(std::string_view file) {
  const int n = revfx::read_learned_text(file);
  const revfx::MapState& s = revfx::state();
  check(n >= 0 && static_cast<std::size_t>(n) == s.learned_store.size());
  check(s.learned_pins.size() == s.learned_store.size() &&
        s.learned_rows.size() == s.learned_store.size());
  for (std::size_t i = 0; i < s.learned_rows.size(); ++i) {
    const revfx::PluginRow& r = s.learned_rows[i];
    check(std::string_view(r.signature) == s.learned_store[i].signature && r.signature[8] == '\0');
    check(r.ident != nullptr && r.ident[0] != '\0');
    check(revfx::find_plugin_row(r.signature) != nullptr);
  }
}

void params(std::string_view file) {
  check(revfx::read_param_text(file) >= 0);
  revfx::merge_param_names();
  const revfx::ParamNames& p = revfx::state().params;
  check(p.param_names.size() == p.param_names_by_build.size());
  for (const auto& [plugin, names] : p.param_names) {
    const auto builds = p.param_names_by_build.find(plugin);
    check(builds != p.param_names_by_build.end());
    for (const auto& [index, name] : names) {
      check(index >= 0 && index <= 999999);
      if (builds->second.size() < 2) continue;
      for (const auto& [label, by_index] : builds->second) {
        const auto it = by_index.find(index);
        check(it != by_index.end() && it->second == name);
      }
    }
  }
}

void cache(std::string_view file, bool clap) {
  revfx::MapState& s = revfx::state();
  s.plugin_cache = clap ? revfx::parse_clap_cache(file) : revfx::parse_vst_cache(file);
  revfx::cache_changed();
  for (const revfx::PluginCacheEntry& e : s.plugin_cache) {
    check(e.clap == clap && !e.name.empty());
    if (!clap) check(e.unique_id != 0);
    std::string ident, display;
    revfx::cache_entry_ident(e, ident, display);
    check(!display.empty());
    check(revfx::ident_installed(ident));
    check(revfx::restore_file_name(e, e.bare_name).size() == e.file.size());
  }
  for (bool prefer : {true, false}) {
    s.prefer_vst3 = prefer;
    for (std::size_t at = 0; at + 8 <= file.size() && at < 64; at += 8) {
      std::string rule;
      const std::string key(file.substr(at, 8));
      const std::int64_t i = revfx::match_cache_entry(key, key.c_str(), rule);
      check(i == -1 || (i >= 0 && static_cast<std::size_t>(i) < s.plugin_cache.size() && !rule.empty()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  revfx::reset_state();
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      learned(file);
      break;
    case 1:
      params(file);
      break;
    default:
      cache(file, data[0] % 4 == 3);
      break;
  }
  revfx::reset_state();
  return 0;
}
