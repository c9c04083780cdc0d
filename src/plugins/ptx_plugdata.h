// Module plugdata (type list): the Pro Tools plug-in types this run knows, read from the carried
// types table (faltrix_aaxtypes.tsv, source "table") and from Pro Tools' own plug-in cache lists
// on this computer (source "live"), and merged so that a plug-in the computer lists keeps only
// its live types.
//
// The readers never fail and never report: a row or block that does not qualify is dropped.
// Reading is indexed by (maker code, product code) so that a list of n types is read in
// n log n; the list itself keeps the order of first appearance.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin {

// One type of a plug-in (one plug-in id code, one channel layout).
struct PlugType {
  std::string plugin_id;             // the plug-in id code
  std::int64_t inputs = 0;
  std::int64_t outputs = 0;
  std::int64_t input_stem = 0;       // Pro Tools' stem format numbers
  std::int64_t output_stem = 0;
  bool has_name = false;
  bool has_effect_id = false;
  bool has_sidechain = false;
  bool has_gestalt41 = false;
  bool has_maker_name = false;
  std::string name;
  std::string effect_id;
  std::string maker_name;
  std::string source;                // "live", "table" or "guess"
  bool type3 = false;                // PlugInType 3: the types lookups and the name index see
  std::int64_t sidechain_stem = 0;
  std::int64_t gestalt41 = 0;
};

// One plug-in of Pro Tools' list: its codes (four characters as a rule, UTF-8 text of Latin-1
// bytes) and its types.
struct PlugProduct {
  std::string maker;
  std::string product;
  std::vector<PlugType> types;
};

using PlugTypeList = std::vector<PlugProduct>;

namespace plugdata {

PlugTypeList read_type_table(std::string_view text);
// The types of every cache text, in the order given; empty texts are skipped.
PlugTypeList read_plugin_cache(const std::vector<std::string>& texts);

// Appends the type to the first product of those codes, or a new product at the end.
void merge_type(PlugTypeList& list, const std::string& maker, const std::string& product,
                const PlugType& type);
// The table's list with each product the cache also holds taking the cache's types whole, then
// the cache's other products in their order.
PlugTypeList merge_lists(const PlugTypeList& table, const PlugTypeList& cache);

// The four-character code a cache label names by its parenthesised number, or its text before
// " (" (all of it when it holds none).
std::string cache_code(std::string_view label);
// Whether the block holds a line "key:" with only white space before it on its line, and then
// the value after it (one blank skipped, white space stripped).
bool key_line_value(std::string_view block, std::string_view key, std::string& value);

// What a reader dropped, for naming a damaged table: rows or blocks read and kept.
struct ReadCounts {
  std::uint64_t kept = 0;
  std::uint64_t skipped = 0;  // candidate rows (not blank, not "#", not the header) dropped
};
PlugTypeList read_type_table(std::string_view text, ReadCounts& counts);
// For the library's notes: a table that holds rows but yields no type is named with the count
// of its rows skipped, so that a damaged table is not taken for an empty one; otherwise "".
std::string damaged_table_note(const ReadCounts& counts);

}  // namespace plugdata
}  // namespace korrin
