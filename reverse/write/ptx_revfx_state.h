// Module revfx: the plug-in mapping's records and its process-wide state. The plug-in table's
// row (`PluginRow`) and the record owning a row's texts (`LearnedPlugin`), the parameter-name
// tables (`ParamNames`), REAPER's plug-in cache (`PluginCacheEntry`, with the lookup index the
// matching rules walk), and the tables the build choice fills. One conversion at a time; the
// driver's reset calls `revfx::reset_state` before each conversion and then copies the
// options' --prefer-vst2/--prefer-vst3 choice into `prefer_vst3`.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace korrin::revfx {

// One row of the plug-in table. Rows never own their texts: each text points into the built-in
// name pool or into a `LearnedPlugin` record, and rows are copied by value.
struct PluginRow {
  const char* signature = nullptr;  // 8-character AAX signature or 12-character key; the lookup key
  const char* name = nullptr;       // the name the console and report show
  const char* display = nullptr;    // REAPER's display text ("VST3: ..", "CLAP: ..", "VST: ..", "JS: ..")
  const char* file = nullptr;       // REAPER's file column
  const char* ident = nullptr;      // REAPER's identity text; empty when no REAPER plug-in is known
  std::int32_t pins_in = 0;
  std::int32_t pins_out = 0;
  std::uint32_t tail_word = 0;      // the last word of REAPER's state header
  std::uint32_t chunk_prefix = 0;   // leading settings bytes that make the state; 0 all
  const unsigned char* head_bytes = nullptr;
  std::int32_t head_length = 0;
  const unsigned char* tail_bytes = nullptr;
  std::int32_t tail_length = 0;
  std::uint32_t wrap_flag = 0;      // non-zero: head and tail bytes wrap the settings
  const char* default_preset = nullptr;  // null: none
  std::int32_t state_form = 0;      // 1: the state is built from control values
  std::int32_t param_count = 0;     // control values of that form; 0 stands for 20
  std::int32_t zero_count = 0;      // zero bytes of that form
};

// The texts of a row made outside the built-in table.
struct LearnedPlugin {
  std::string signature;  // 8 characters, or a 12-character key
  std::string name;
  std::string display;
  std::string file;
  std::string ident;
  std::string default_preset;  // may be empty
  bool learned = true;  // false for a VST3 build whose class id the cache does not give
};

// Pins and tail word of one learned-list line, beside its record.
struct LearnedPins {
  std::int32_t pins_in = 2;
  std::int32_t pins_out = 2;
  std::uint32_t tail_word = 0;
};

using ParamIndexNames = std::map<std::int32_t, std::string>;

// The parameter-name tables: plug-in display text to index to name, and per build label.
struct ParamNames {
  std::map<std::string, ParamIndexNames> param_names;
  std::map<std::string, std::map<std::string, ParamIndexNames>> param_names_by_build;
};

// One plug-in of REAPER's caches.
struct PluginCacheEntry {
  std::string file;       // VST: the line's key less a bracketed suffix; CLAP: the section name
  std::string name;       // as REAPER shows it, maker in parentheses included
  std::string bare_name;  // the name before its last " ("
  std::string class_id;   // VST: 32 hex digits of a VST3 class id, or the key's "<..>" text
  std::uint32_t unique_id = 0;  // VST: the unique id; 0 for CLAP
  bool instrument = false;
  bool vst3 = false;  // VST: the file, lower-cased, ends in ".vst3"
  bool clap = false;
  std::string clap_id;  // CLAP: the CLAP id
};

// Lookups over `plugin_cache` for the matching rules: for each rule that compares a value, the
// first entry (in cache order) holding it, so that a key costs a few lookups instead of a walk.
struct CacheIndex {
  bool built = false;
  std::size_t size = 0;  // the cache size it was built for
  // 16 class bytes in the compat layout ("VST" first): bytes 4..7 to the first entry
  std::unordered_map<std::uint32_t, std::int64_t> compat_code;
  // empty class id (CLAP entries included): unique id to the first entry
  std::unordered_map<std::uint32_t, std::int64_t> classless_id;
  // not CLAP, empty class id: unique id to the first entry (the VST2 build)
  std::unordered_map<std::uint32_t, std::int64_t> vst2_id;
  // VST3 flag and a 32-character class id: stem key to the first entry
  std::unordered_map<std::string, std::int64_t> vst3_stem;
  // VST3 flag and 16 class bytes: the last four bytes to the first entry
  std::unordered_map<std::uint32_t, std::int64_t> class_tail;
  // VST3 flag and 16 class bytes: every 4-byte run of them to its entries, ascending
  std::unordered_map<std::uint32_t, std::vector<std::int64_t>> class_runs;
  // simplified bare name to the first entry
  std::unordered_map<std::string, std::int64_t> bare_simple;
  // simplified paren-free name to its entries, ascending
  std::unordered_map<std::string, std::vector<std::int64_t>> free_simple;
  // every entry's simplified paren-free name, in cache order
  std::vector<std::string> free_simple_of;
};

// A plug-in left on its VST3 build under --prefer-vst2.
struct KeptOnVst3 {
  std::string name;
  std::uint32_t count = 0;

  bool operator==(const KeptOnVst3&) const = default;
};

// Every run-wide table of the plug-in mapping. `reset_state` gives each its initial value.
struct MapState {
  // learned list and the build choice: records never move once added (rows point into them)
  std::deque<LearnedPlugin> learned_store;
  std::vector<LearnedPins> learned_pins;  // beside the learned list's records, same order
  std::vector<PluginRow> learned_rows;    // searched third
  std::vector<PluginRow> mapped_rows;     // searched first
  std::deque<LearnedPlugin> runtime_store;  // the texts of `mapped_rows`

  ParamNames params;

  std::vector<PluginCacheEntry> plugin_cache;  // VST entries, then CLAP entries, in file order
  std::int32_t clap_cache_count = 0;
  CacheIndex cache_index;

  // build choice
  std::set<std::string> key_input_set;
  std::set<std::string> vst2_switched_keys;
  std::map<std::string, KeptOnVst3> kept_on_vst3;
  std::set<std::string> marker_only_keys;
  std::uint32_t kontakt_instances = 0;
  std::string kontakt_target_name;
  bool kontakt_predicted = false;

  // the plug-in keys the session plays as instruments (ptx_revfx_instrument.h)
  std::set<std::string> instrument_keys;

  // the option global: on unless --prefer-vst2
  bool prefer_vst3 = true;
};

MapState& state();
// Empties every table above and sets `prefer_vst3` on. The built-in rows and the entry texts'
// indent and key pair are not run-wide and stay.
void reset_state();

// The built-in rows: an array ending at the first row whose signature is null. The program's own
// table (ptx_revfx_builtin.cpp) unless `set_builtin_rows` installed another (tests do).
const PluginRow* builtin_rows();
// Installs a table (null: the program's own).
void set_builtin_rows(const PluginRow* rows);

}  // namespace korrin::revfx
