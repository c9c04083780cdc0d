// Module revfx: the matching rules that find, for a Pro Tools plug-in's key (maker code and
// product code) and name, the entry of REAPER's plug-in cache that is the same plug-in. Makers
// derive the VST2 unique id and the VST3 class id from their AAX codes in a few layouts; the
// rules try those layouts, then the names, in a fixed order, and the first entry (in cache
// order) that passes a rule wins. Every rule but the partial name goes through the cache's
// lookup index, so a key costs a few lookups whatever the size of the cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The index of the entry of `plugin_cache` that matches, or -1; `rule` names the rule that
// found it (set only on a match). Keys shorter than 8 characters match nothing.
std::int64_t match_cache_entry(std::string_view key, const char* name, std::string& rule);
// The VST2 entry of a row that names a VST3 build (its ident holds "{"), or -1.
std::int64_t find_vst2_build(std::string_view key, const PluginRow& row);
// The entry's file after its last "/" or "\", cut before its last ".", simplified.
std::string file_stem_key(const PluginCacheEntry& entry);

// The index over `plugin_cache`, built when the cache changed since it was last built.
const CacheIndex& cache_index();
// Four bytes as one number, the first most significant.
std::uint32_t code_number(std::string_view four);

}  // namespace korrin::revfx
