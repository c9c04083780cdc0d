// The type list: the carried table's rows, Pro Tools' cache blocks, their labels and key lines,
// and the merge that keeps a plug-in's live types only.
#include "plugins/ptx_plugdata.h"

#include <gtest/gtest.h>

namespace korrin {
namespace {

// Feeds small tables and cache texts, built in memory, to the readers in plugdata and checks the
// PlugTypeList or the counts that come back. The helpers row, table_row and block all describe
// product Echo of maker Acme, so types read from several rows or blocks gather under one product.
// The last test joins a table list and a cache list made by hand, without any text. The tests
// share no state.
std::string row(std::vector<std::string> cols) {
  std::string s;
  for (std::size_t i = 0; i < cols.size(); ++i) s += (i ? "\t" : "") + cols[i];
  return s;
}

// A table row of n columns (10, 12 or 13) with the outputs column given.
std::string table_row(std::size_t n, const std::string& outputs = "2") {
  // Index 4 carries the outputs and index 7 the flag behind type3. Longer rows get empty strings
  // at 10 and 11, the optional side-chain and gestalt columns, and "Acme" at 12, so 13 columns
  // make a full row and 14 are one too many.
  std::vector<std::string> c = {"Acme", "Echo", "EchS", "2", outputs, "1", "1", "1", "com.acme.echo", "Echo 3"};
  while (c.size() < n) c.push_back(c.size() == 12 ? "Acme" : "");
  return row(c);
}

TEST(plugdata, table_rows_by_columns_and_integers) {
  // The cases pin down the integer form: "2_0" is 20 and blanks around a number are dropped, while
  // a doubled or leading underscore or a decimal point loses the row. Replacing the first five
  // characters, "Acme" and its tab, by "manufacturer" turns a good row into a header.
  struct Case {
    std::string text;
    std::size_t types;
    std::int64_t outputs;
  } cases[] = {
      {table_row(10), 1, 2},
      {table_row(11), 0, 0},
      {table_row(12), 1, 2},
      {table_row(13), 1, 2},
      {table_row(14), 0, 0},
      {"manufacturer\t" + table_row(10).substr(5), 0, 0},
      {"#" + table_row(10), 0, 0},
      {table_row(10, "2_0"), 1, 20},
      {table_row(10, " 2 "), 1, 2},
      {table_row(10, "2__0"), 0, 0},
      {table_row(10, "_20"), 0, 0},
      {table_row(10, "2.0"), 0, 0},
  };
  for (const Case& c : cases) {
    const PlugTypeList list = plugdata::read_type_table(c.text + "\n");
    std::size_t n = 0;
    for (const PlugProduct& p : list) n += p.types.size();
    EXPECT_EQ(n, c.types) << c.text;
    if (n == 1) {
      EXPECT_EQ(list[0].types[0].outputs, c.outputs) << c.text;
      EXPECT_EQ(list[0].types[0].source, "table");
      EXPECT_TRUE(list[0].types[0].type3);
    }
  }
}

TEST(plugdata, table_optional_columns_and_line_ends) {
  std::vector<std::string> c = {"Acme", "Echo", "EchS", "2", "2", "1", "1", "0", "id", "Echo", "", "1"};
  PlugTypeList list = plugdata::read_type_table(row(c));
  ASSERT_EQ(list.size(), 1u);
  const PlugType& t = list[0].types[0];
  EXPECT_FALSE(t.has_sidechain);
  EXPECT_TRUE(t.has_gestalt41);
  EXPECT_EQ(t.gestalt41, 1);
  EXPECT_FALSE(t.type3);  // column 7 is not "1"
  // An optional column may be empty, but text that is no integer there costs the whole row, not
  // just the side chain.
  c[10] = "x";
  EXPECT_TRUE(plugdata::read_type_table(row(c)).empty());

  // CR line ends read as LF ones; one product gathers its types in order.
  const std::string a = table_row(10);
  std::string b = a;
  b.replace(b.find("EchS"), 4, "EchM");
  const PlugTypeList cr = plugdata::read_type_table(a + "\r" + b + "\r\n");
  ASSERT_EQ(cr.size(), 1u);
  ASSERT_EQ(cr[0].types.size(), 2u);
  EXPECT_EQ(cr[0].types[1].plugin_id, "EchM");
}

TEST(plugdata, damaged_table_is_counted) {
  plugdata::ReadCounts header_only;
  // This header has two columns, far from a row's ten, yet it counts as neither kept nor skipped.
  plugdata::read_type_table("manufacturer\tproduct\n", header_only);
  EXPECT_EQ(header_only.kept + header_only.skipped, 0u);
  plugdata::ReadCounts damaged;
  EXPECT_TRUE(plugdata::read_type_table(table_row(11) + "\n" + table_row(10, "x") + "\n", damaged).empty());
  EXPECT_EQ(damaged.skipped, 2u);
  EXPECT_EQ(damaged.kept, 0u);
  EXPECT_EQ(plugdata::damaged_table_note(damaged),
            "the carried plug-in types table yields no type: its 2 row(s) are not of its form");
  EXPECT_EQ(plugdata::damaged_table_note(header_only), "");
  plugdata::ReadCounts some;
  plugdata::read_type_table(table_row(11) + "\n" + table_row(10) + "\n", some);
  EXPECT_EQ(plugdata::damaged_table_note(some), "");
}

TEST(plugdata, cache_labels) {
  // The number in parentheses becomes four bytes, highest first: 65 is 0x41, so three zero bytes
  // and "A". The explicit lengths keep those zero bytes from ending the expected strings.
  EXPECT_EQ(plugdata::cache_code("x (65)"), std::string("\0\0\0A", 4));
  EXPECT_EQ(plugdata::cache_code("x (65) "), std::string("\0\0\0A", 4));
  EXPECT_EQ(plugdata::cache_code("(0)"), std::string(4, '\0'));
  // 4294967296 is 2^32, one more than four bytes hold, so the label falls back to the text before
  // the parenthesis.
  EXPECT_EQ(plugdata::cache_code("Acme (4294967296)"), "Acme");
  EXPECT_EQ(plugdata::cache_code("x (00000000001)"), std::string("\0\0\0\1", 4));
  EXPECT_EQ(plugdata::cache_code("x (1094861636)"), "ABCD");
  // The byte 0xFF is kept as the character U+00FF in UTF-8, C3 BF, so this code of four characters
  // is five bytes long.
  EXPECT_EQ(plugdata::cache_code("x (255)"), std::string("\0\0\0\xC3\xBF", 5));
  EXPECT_EQ(plugdata::cache_code("Acme"), "Acme");
  EXPECT_EQ(plugdata::cache_code("Ac (me"), "Ac");
}

TEST(plugdata, key_lines) {
  std::string v;
  EXPECT_TRUE(plugdata::key_line_value("a\n   name:  Echo 3 \nb", "name", v));
  EXPECT_EQ(v, "Echo 3");
  EXPECT_FALSE(plugdata::key_line_value("xname: Echo", "name", v));
  EXPECT_TRUE(plugdata::key_line_value("xname: No\nname:Yes", "name", v));
  EXPECT_EQ(v, "Yes");
  EXPECT_FALSE(plugdata::key_line_value("Name: Echo", "name", v));
}

std::string block(const std::string& extra, const std::string& plugin_id = "EchS") {
  return "manufacturerID: Acme\nproductID: Echo\nplugInID: " + plugin_id +
         "\nNumInputs: 2\nNumOutputs: 2\nStemFormats.Input: 1\nStemFormats.Output: 1\n"
         "name: Echo 3\nPlugInType: 3\nEffectID: com.acme.echo\nMfgName: Acme\n" + extra;
}

TEST(plugdata, cache_blocks) {
  const std::string text = "Pro Tools cache\nplugin: 1\n" + block("StemFormats.SideChainIn: 0\n") +
                           "\n  \nplugin: 2\n" + block("", "EchM");
  const PlugTypeList list = plugdata::read_plugin_cache({text, ""});
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].types.size(), 2u);
  const PlugType& t = list[0].types[0];
  EXPECT_EQ(t.plugin_id, "EchS");
  EXPECT_EQ(t.name, "Echo 3");
  EXPECT_EQ(t.maker_name, "Acme");
  EXPECT_EQ(t.source, "live");
  // The side-chain value is 0 here: has_sidechain tells that a value was given, not that it is
  // non-zero.
  EXPECT_TRUE(t.type3 && t.has_sidechain && t.has_effect_id);
  EXPECT_FALSE(list[0].types[1].has_sidechain);

  // A header on the text's first line, a block without plugInID, a three-character code, a
  // side-chain value that is a word: no type.
  EXPECT_TRUE(plugdata::read_plugin_cache({"plugin: 1\n" + block("")}).empty());
  std::string no_id = block("");
  no_id.replace(no_id.find("plugInID"), 1, "x");
  EXPECT_TRUE(plugdata::read_plugin_cache({"x\nplugin: 1\n" + no_id}).empty());
  EXPECT_TRUE(plugdata::read_plugin_cache({"x\nplugin: 1\n" + block("", "Ech (3)x")}).empty());
  EXPECT_TRUE(plugdata::read_plugin_cache({"x\nplugin: 1\n" + block("", "Ech")}).empty());
  EXPECT_TRUE(plugdata::read_plugin_cache({"x\nplugin: 1\n" + block("StemFormats.SideChainIn: no\n")}).empty());
  // An empty value counts as no side chain and the type stays, whereas the word "no" above lost
  // the type.
  const PlugTypeList empty_sc = plugdata::read_plugin_cache({"x\nplugin: 1\n" + block("StemFormats.SideChainIn:\n")});
  ASSERT_EQ(empty_sc.size(), 1u);
  EXPECT_FALSE(empty_sc[0].types[0].has_sidechain);
  // Labels with numbers: the codes are the numbers' bytes.
  std::string numbered = block("");
  numbered.replace(numbered.find("Acme"), 4, "Acme Audio (1094861636)");
  const PlugTypeList codes = plugdata::read_plugin_cache({"x\nplugin: 7\n" + numbered});
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].maker, "ABCD");
}

TEST(plugdata, cache_gestalts) {
  struct Case {
    std::string lines;
    bool has;
    std::int64_t value;
  } cases[] = {
      {"numGestalts: 2\n40: 1\n41: 0\n", true, 0},
      {"numGestalts: 2\n40: 1\n42: 5\n41: 3\n", false, 0},
      {"numGestalts: 3\n  40: 1\n42: 5\n41: 3\n", true, 3},
      {"numGestalts: 0\n41: 3\n", false, 0},
      {"numGestalts: x\nnumGestalts: 1\n41: 9\n", true, 9},
      {"numGestalts: 1\n41\n", false, 0},
      {"numGestalts: 99999999999999999999999\n41: 4\n", true, 4},
  };
  for (const Case& c : cases) {
    const PlugTypeList list = plugdata::read_plugin_cache({"x\nplugin: 1\n" + block(c.lines)});
    ASSERT_EQ(list.size(), 1u) << c.lines;
    EXPECT_EQ(list[0].types[0].has_gestalt41, c.has) << c.lines;
    EXPECT_EQ(list[0].types[0].gestalt41, c.value) << c.lines;
  }
}

TEST(plugdata, merge_keeps_live_types) {
  PlugType table_type;
  table_type.plugin_id = "TabA";
  table_type.source = "table";
  PlugType live;
  live.plugin_id = "LivA";
  live.source = "live";
  PlugTypeList table;
  plugdata::merge_type(table, "Acme", "Echo", table_type);
  plugdata::merge_type(table, "Acme", "Echo", table_type);
  plugdata::merge_type(table, "Acme", "Only", table_type);
  PlugTypeList cache;
  plugdata::merge_type(cache, "Zed_", "Live", live);
  plugdata::merge_type(cache, "Acme", "Echo", live);
  // The table's products come first, then those that the cache alone has, so Zed_ ends last
  // although it went into the cache list first. Echo has a live type and loses its table types;
  // Only has none and keeps its own.
  const PlugTypeList merged = plugdata::merge_lists(table, cache);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].product, "Echo");
  ASSERT_EQ(merged[0].types.size(), 1u);
  EXPECT_EQ(merged[0].types[0].source, "live");
  EXPECT_EQ(merged[1].product, "Only");
  EXPECT_EQ(merged[1].types[0].source, "table");
  EXPECT_EQ(merged[2].maker, "Zed_");
}

}  // namespace
}  // namespace korrin
