/*
 * Finds the cache entry for a plug-in key by trying a fixed chain of lookups and stopping at the
 * first hit. One pass over the plug-in cache files each entry's position under its ids, class
 * bytes, file stem and names, and that index stays in the mapping state for later calls. Results
 * are positions in the cache, with -1 for no match, so they mean something only while the cache
 * keeps its order. The search for a VST2 build runs the same chain and then turns away hits of
 * another format.
 */
#include "write/ptx_revfx_match.h"

#include <algorithm>
#include <vector>

#include "base/ptx_revreports_text.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_standin.h"

namespace korrin::revfx {

namespace {

constexpr const char* kRuleIzotope = "iZotope code rule";
constexpr const char* kRuleIzotopeVst2 = "iZotope code rule (VST2)";
constexpr const char* kRuleCompatPrefer = "VST3 compat id (--prefer-vst3)";
constexpr const char* kRuleStemPrefer = "VST3 by filename stem (--prefer-vst3)";
constexpr const char* kRuleVst2 = "VST2 id";
constexpr const char* kRuleCompat = "VST3 compat id";
constexpr const char* kRuleTail = "VST3 class id ends in the AAX code";
constexpr const char* kRuleBoth = "VST3 class id holds both AAX codes";
constexpr const char* kRuleName = "name";
constexpr const char* kRulePartial = "name (partial)";

template <typename Map, typename Key>
std::int64_t first_of(const Map& map, const Key& key) {
  const auto it = map.find(key);
  return it == map.end() ? -1 : it->second;
}

template <typename Map, typename Key>
void keep_first(Map& map, const Key& key, std::int64_t i) {
  map.emplace(key, i);  // an earlier entry keeps the key
}

bool holds_run(std::string_view bytes16, std::string_view four) {
  return bytes16.find(four) != std::string_view::npos;
}

// Starts from an empty index and walks the cache in order, so that with keep_first the lowest
// position wins each key.
void build_index(CacheIndex& x, const std::vector<PluginCacheEntry>& cache) {
  x = CacheIndex{};
  x.free_simple_of.reserve(cache.size());
  for (std::size_t n = 0; n < cache.size(); ++n) {
    const auto i = static_cast<std::int64_t>(n);
    const PluginCacheEntry& e = cache[n];
    if (e.class_id.size() == 32) {
      const std::string b = hex_to_bytes(e.class_id);
      // The 32 hex digits become 16 bytes. When these start with "VST", the code is read from
      // bytes 3 to 6, so an id beginning "VSTabcd" is filed under "abcd", whether or not the entry
      // is marked as VST3.
      if (b.compare(0, 3, "VST") == 0) keep_first(x.compat_code, code_number(b.substr(3, 4)), i);
      if (e.vst3) {
        keep_first(x.class_tail, code_number(b.substr(12, 4)), i);
        keep_first(x.vst3_stem, file_stem_key(e), i);
        // Files the entry under each four-byte window of its class bytes, 13 for 16 bytes.
        // Positions arrive in ascending order, so a look at the last element is enough to keep a
        // window that repeats within one id from listing the entry twice.
        for (std::size_t at = 0; at + 4 <= b.size(); ++at) {
          std::vector<std::int64_t>& list = x.class_runs[code_number(b.substr(at, 4))];
          if (list.empty() || list.back() != i) list.push_back(i);
        }
      }
    }
    // A CLAP entry without a class id is filed in classless_id but kept out of vst2_id, so the
    // VST2 id rule cannot return it.
    if (e.class_id.empty()) {
      keep_first(x.classless_id, e.unique_id, i);
      if (!e.clap) keep_first(x.vst2_id, e.unique_id, i);
    }
    keep_first(x.bare_simple, standin::lowercase(e.bare_name), i);
    std::string free = standin::lowercase(revutil::strip_paren_suffixes(e.name));
    x.free_simple[free].push_back(i);
    // Pushed once for every entry, so a position in this list is also a position in the cache,
    // which the partial name search relies on. The move has to follow the line above, which still
    // reads the text.
    x.free_simple_of.push_back(std::move(free));
  }
  x.built = true;
  x.size = cache.size();
}

// Rule 8: the first entry whose class bytes hold both codes. Walks the shorter of the two run
// lists and tests each entry for the other code.
std::int64_t holds_both(const CacheIndex& x, std::string_view maker, std::string_view product) {
  const auto a = x.class_runs.find(code_number(maker));
  const auto b = x.class_runs.find(code_number(product));
  if (a == x.class_runs.end() || b == x.class_runs.end()) return -1;
  const bool a_shorter = a->second.size() <= b->second.size();
  const std::vector<std::int64_t>& walk = a_shorter ? a->second : b->second;
  const std::string_view other = a_shorter ? product : maker;
  const std::vector<PluginCacheEntry>& cache = state().plugin_cache;
  // The list is ascending, so the first hit is the lowest position. Being in the list already
  // proves one code, which leaves only the other to be tested.
  for (std::int64_t i : walk) {
    if (holds_run(hex_to_bytes(cache[static_cast<std::size_t>(i)].class_id), other)) return i;
  }
  return -1;
}

}  // namespace

// Missing bytes count as zero at the low end and bytes past the fourth are ignored: "ab" gives
// 0x61620000.
std::uint32_t code_number(std::string_view four) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v = (v << 8) | (i < four.size() ? static_cast<unsigned char>(four[i]) : 0u);
  }
  return v;
}

const CacheIndex& cache_index() {
  MapState& s = state();
  if (!s.cache_index.built || s.cache_index.size != s.plugin_cache.size()) {
    build_index(s.cache_index, s.plugin_cache);
  }
  return s.cache_index;
}

// Only the last dot cuts: "C:\fx\Foo.1.vst3" is reduced to "Foo.1" before it is lowercased.
std::string file_stem_key(const PluginCacheEntry& entry) {
  std::string_view f = entry.file;
  const std::size_t slash = f.find_last_of("/\\");
  if (slash != std::string_view::npos) f = f.substr(slash + 1);
  const std::size_t dot = f.rfind('.');
  if (dot != std::string_view::npos) f = f.substr(0, dot);
  return standin::lowercase(f);
}

std::int64_t match_cache_entry(std::string_view key, const char* name, std::string& rule) {
  if (key.size() < 8) return -1;
  const MapState& s = state();
  const CacheIndex& x = cache_index();
  const std::string_view maker = key.substr(0, 4);
  const std::string_view product = key.substr(4, 4);
  const std::uint32_t product_number = code_number(product);
  // Writes the rule only for a real position, so a step that fails leaves the caller's text as it
  // was.
  auto found = [&](std::int64_t i, const char* r) {
    if (i >= 0) rule = r;
    return i;
  };
  std::int64_t i = -1;
  if (key.substr(0, 4) == "iZtp" && key[4] == 'Z' && key[7] == '0') {
    // The key "iZtpZ120" gives its characters 1 and 2, so the code looked up is "Zn12".
    const std::string code = std::string("Zn") + key[5] + key[6];
    if ((i = found(first_of(x.compat_code, code_number(code)), kRuleIzotope)) >= 0) return i;
    if ((i = found(first_of(x.classless_id, code_number(code)), kRuleIzotopeVst2)) >= 0) return i;
  }
  if (s.prefer_vst3) {
    if ((i = found(first_of(x.compat_code, product_number), kRuleCompatPrefer)) >= 0) return i;
    // Uses the VST2 entry as a bridge to a VST3 entry with the same file stem. An empty stem is
    // skipped, since it would pair entries that share nothing but a missing file name.
    const std::int64_t vst2 = first_of(x.vst2_id, product_number);
    if (vst2 >= 0) {
      const std::string stem = file_stem_key(s.plugin_cache[static_cast<std::size_t>(vst2)]);
      if (!stem.empty() && (i = found(first_of(x.vst3_stem, stem), kRuleStemPrefer)) >= 0) return i;
    }
  }
  if ((i = found(first_of(x.vst2_id, product_number), kRuleVst2)) >= 0) return i;
  if ((i = found(first_of(x.compat_code, product_number), kRuleCompat)) >= 0) return i;
  if ((i = found(first_of(x.class_tail, product_number), kRuleTail)) >= 0) return i;
  if ((i = found(holds_both(x, maker, product), kRuleBoth)) >= 0) return i;
  if (name == nullptr || name[0] == '\0') return -1;
  const std::string n = standin::lowercase(name);
  {
    const std::int64_t bare = first_of(x.bare_simple, n);
    const auto free = x.free_simple.find(n);
    const std::int64_t paren_free = free == x.free_simple.end() ? -1 : free->second.front();
    // Both name tables count as one rule, so the lower position wins: 7 and 3 give 3, while -1 and
    // 3 give 3 because -1 means absent.
    const std::int64_t first = bare < 0 ? paren_free : paren_free < 0 ? bare : std::min(bare, paren_free);
    if ((i = found(first, kRuleName)) >= 0) return i;
  }
  for (std::size_t k = 0; k < x.free_simple_of.size(); ++k) {
    // Either text may contain the other. Entry names of three characters or fewer are left out, as
    // they would turn up inside many unrelated names.
    const std::string& m = x.free_simple_of[k];
    if (m.size() > 3 && (n.find(m) != std::string::npos || m.find(n) != std::string::npos)) {
      return found(static_cast<std::int64_t>(k), kRulePartial);
    }
  }
  return -1;
}

// The checks on the row and the key come before the match rules run. A hit must then still be a
// plain VST2 entry, because the rules can also return a VST3 or CLAP one; when it is rejected, no
// further entry is tried.
std::int64_t find_vst2_build(std::string_view key, const PluginRow& row) {
  if (row.ident == nullptr || std::string_view(row.ident).find('{') == std::string_view::npos) {
    return -1;
  }
  if (row.head_bytes != nullptr || row.head_length > 0 || row.tail_bytes != nullptr ||
      row.tail_length > 0) {
    return -1;
  }
  if (key.size() == 12) return -1;
  std::string rule;
  const std::int64_t i = match_cache_entry(key, row.name, rule);
  if (i < 0) return -1;
  const PluginCacheEntry& e = state().plugin_cache[static_cast<std::size_t>(i)];
  // A CLAP entry (found by name) is no VST2 build either.
  if (e.vst3 || e.clap || !e.class_id.empty() || e.name.find("(x86)") != std::string::npos) {
    return -1;
  }
  return i;
}

}  // namespace korrin::revfx
