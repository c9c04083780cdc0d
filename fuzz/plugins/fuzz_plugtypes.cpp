// Fuzz target for the plug-in type list: the input read as the carried types table and as Pro
// Tools' cache lists (cut into several texts at each NUL), merged and indexed. Readers never
// refuse: any exception, crash or sanitizer report is a finding, and so is a list with two
// products of one pair of codes or a live type whose plug-in id code is not four characters.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_plugdata.h"
#include "plugins/ptx_plugid.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

void unique_codes(const PlugTypeList& list) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const PlugProduct& p : list) check(seen.emplace(p.maker, p.product).second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  plugdata::ReadCounts counts;
  const PlugTypeList table = plugdata::read_type_table(bytes, counts);
  unique_codes(table);
  std::vector<std::string> texts(1);
  for (char c : bytes) {
    if (c == '\0') {
      texts.emplace_back();
    } else {
      texts.back() += c;
    }
  }
  const PlugTypeList cache = plugdata::read_plugin_cache(texts);
  unique_codes(cache);
  for (const PlugProduct& p : cache) {
    for (const PlugType& t : p.types) check(compat::utf8_decode(t.plugin_id).size() == 4 && t.source == "live");
  }
  const PlugTypeList merged = plugdata::merge_lists(table, cache);
  unique_codes(merged);
  check(merged.size() >= table.size() && merged.size() >= cache.size());
  const PlugIndex index = PlugIndex::build(merged);
  check(index.all.size() == merged.size());
  return 0;
}
