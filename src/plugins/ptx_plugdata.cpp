/*
 * Turns two kinds of text, a tab-separated type table and plug-in cache listings, into one list of
 * products with their types. Both readers pass the text through normalise_text, cut it into rows
 * or blocks, fill a PlugType from each, and add it through merge_indexed. That helper's index
 * holds list positions, so it stays right only while products are appended and not erased or
 * reordered. List and index are locals of each call, so calls share no state. merge_lists then
 * lays a cache list over a table list.
 */
#include "plugins/ptx_plugdata.h"

#include "runtime/ptx_compat.h"

namespace korrin::plugdata {
namespace {

bool is_space(char c) {
  // Going through unsigned char keeps bytes from 0x80 up from comparing as negative numbers. The
  // set is wider than the C library's isspace: 0x1C to 0x1F count too, whatever the locale.
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// CR LF and lone CR become LF, then ill-formed UTF-8 becomes U+FFFD.
std::string normalise_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skipping the LF of a pair keeps CR LF from counting as two line ends: "a\r\r\nb" becomes
      // "a\n\nb", one LF for the lone CR and one for the pair.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return compat::utf8_clean(out);
}


using CodeIndex = std::map<std::pair<std::string, std::string>, std::size_t>;

// merge_type through an index of the list's products by codes.
void merge_indexed(PlugTypeList& list, CodeIndex& index, const std::string& maker,
                   const std::string& product, const PlugType& type) {
  // emplace leaves an existing entry alone, so a known code pair keeps its first position. For a
  // new one, list.size() is read before the push and is the place the product is about to take.
  const auto [at, fresh] = index.emplace(std::make_pair(maker, product), list.size());
  if (fresh) {
    list.push_back(PlugProduct{maker, product, {}});
  }
  list[at->second].types.push_back(type);
}

// The table row's type, or false when the row does not qualify.
bool table_row(const std::vector<std::string>& cols, PlugType& t) {
  // The caller has checked for 10, 12 or 13 columns, so indices up to 9 are in range. A false
  // return can leave t partly filled; the caller then drops it.
  std::int64_t v[4];
  for (int i = 0; i < 4; ++i) {
    if (!int_from_text(cols[3 + i], v[i])) return false;
  }
  t.plugin_id = std::string(cols[2]);
  t.inputs = v[0];
  t.outputs = v[1];
  t.input_stem = v[2];
  t.output_stem = v[3];
  t.type3 = cols[7] == "1";
  t.effect_id = std::string(cols[8]);
  t.name = std::string(cols[9]);
  t.has_effect_id = true;
  t.has_name = true;
  t.source = "table";
  // An empty optional column leaves its flag false and the row still qualifies, but one that holds
  // text which is not a number rejects the whole row.
  if (cols.size() >= 12) {
    if (!cols[10].empty()) {
      if (!int_from_text(cols[10], t.sidechain_stem)) return false;
      t.has_sidechain = true;
    }
    if (!cols[11].empty()) {
      if (!int_from_text(cols[11], t.gestalt41)) return false;
      t.has_gestalt41 = true;
    }
  }
  if (cols.size() == 13 && !cols[12].empty()) {
    t.maker_name = std::string(cols[12]);
    t.has_maker_name = true;
  }
  return true;
}

// Whether a header's "plugin: " stands at pos (after any white space that follows an LF), and
// then the position of its block's first character.
bool header_at(std::string_view text, std::size_t i, std::size_t& block) {
  static constexpr std::string_view kPlugin = "plugin: ";
  if (text.substr(i, kPlugin.size()) != kPlugin) return false;
  i += kPlugin.size();
  const std::size_t digits = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == digits || i >= text.size()) return false;
  // The block starts after the last LF of the white space, so blank lines are passed over while
  // the first line keeps its indentation: in "plugin: 12\n\n  name: X" the block starts at the two
  // blanks before "name".
  std::size_t last_lf = std::string_view::npos;
  while (i < text.size() && is_space(text[i])) {
    if (text[i] == '\n') last_lf = i;
    ++i;
  }
  if (last_lf == std::string_view::npos) return false;
  block = last_lf + 1;
  return true;
}

// Gestalt 41 of a block: whether found, and its value.
bool gestalt41(std::string_view block, std::int64_t& value) {
  static constexpr std::string_view kMark = "numGestalts: ";
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = block.find(kMark, from);
    if (at == std::string_view::npos) return false;
    // A mark with no digits, or with no line end after them, is passed over; restarting one
    // character on lets a later mark in the block still be found.
    from = at + 1;
    std::size_t i = at + kMark.size();
    const std::size_t digits = i;
    while (i < block.size() && is_digit(block[i])) ++i;
    if (i == digits) continue;
    std::size_t last_lf = std::string_view::npos;
    std::size_t j = i;
    while (j < block.size() && is_space(block[j])) {
      if (block[j] == '\n') last_lf = j;
      ++j;
    }
    if (last_lf == std::string_view::npos) continue;
    // The count: digits beyond what any block can hold are capped (only lines are counted).
    std::uint64_t n = 0;
    for (std::size_t k = digits; k < i; ++k) {
      n = n * 10 + static_cast<std::uint64_t>(block[k] - '0');
      // Capping also keeps n from overflowing on a long run of digits. In a block of 50 bytes,
      // "99999" stops at its second digit with n = 51, more lines than the block can have.
      if (n > block.size()) {
        n = block.size() + 1;
        break;
      }
    }
    std::size_t line = last_lf + 1;
    for (std::uint64_t examined = 0; examined < n && line < block.size(); ++examined) {
      std::size_t end = block.find('\n', line);
      if (end == std::string_view::npos) end = block.size();
      const std::string stripped = compat::strip_space(block.substr(line, end - line));
      // Without a ": " the position is npos and the whole line is the selector, so a bare "41" is
      // still taken, with empty text handed to int_from_text.
      const std::size_t colon = stripped.find(": ");
      const std::string selector = stripped.substr(0, colon);
      if (selector == "41") {
        const std::string rest = colon == std::string::npos ? std::string() : stripped.substr(colon + 2);
        return int_from_text(rest, value);
      }
      line = end + 1;
    }
    // The first well-formed count decides: when its lines hold no selector 41, later marks in the
    // block are not tried.
    return false;
  }
}

// The type of one cache block, or false when the block does not qualify.
bool cache_block(std::string_view block, std::string& maker, std::string& product, PlugType& t) {
  std::string v;
  // key_line_value reports true for a key with nothing after it, so emptiness needs its own test.
  if (!key_line_value(block, "manufacturerID", v) || v.empty()) return false;
  maker = cache_code(v);
  if (!key_line_value(block, "productID", v) || v.empty()) return false;
  product = cache_code(v);
  if (!key_line_value(block, "plugInID", v)) return false;
  t.plugin_id = cache_code(v);
  // The length is counted in code points, because a Latin-1 byte from 0x80 up takes two bytes in
  // UTF-8. The maker and product codes get no such test.
  if (compat::utf8_decode(t.plugin_id).size() != 4) return false;
  const std::pair<const char*, std::int64_t*> numbers[] = {
      {"NumInputs", &t.inputs},
      {"NumOutputs", &t.outputs},
      {"StemFormats.Input", &t.input_stem},
      {"StemFormats.Output", &t.output_stem}};
  for (const auto& [key, out] : numbers) {
    if (!key_line_value(block, key, v) || !int_from_text(v, *out)) return false;
  }
  t.has_name = key_line_value(block, "name", t.name);
  t.type3 = key_line_value(block, "PlugInType", v) && v == "3";
  t.has_effect_id = key_line_value(block, "EffectID", t.effect_id);
  // A missing or empty side chain is accepted and leaves the flag false; a value that is not a
  // number drops the block.
  if (key_line_value(block, "StemFormats.SideChainIn", v) && !v.empty()) {
    if (!int_from_text(v, t.sidechain_stem)) return false;
    t.has_sidechain = true;
  }
  t.has_maker_name = key_line_value(block, "MfgName", t.maker_name);
  t.has_gestalt41 = gestalt41(block, t.gestalt41);
  if (!t.has_gestalt41) t.gestalt41 = 0;
  t.source = "live";
  return true;
}

}  // namespace

PlugTypeList read_type_table(std::string_view text, ReadCounts& counts) {
  PlugTypeList list;
  CodeIndex index;
  const std::string clean = normalise_text(text);
  for (const std::string& whole : str_split(clean, '\n')) {
    std::string_view line = whole;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> cols = str_split(line, '\t');
    // The heading row is recognised by its first cell wherever it stands, and counts as neither
    // kept nor skipped.
    if (cols.front() == "manufacturer") continue;
    PlugType t;
    // The column count has to be tested first, since table_row indexes the columns without
    // checking.
    if ((cols.size() != 10 && cols.size() != 12 && cols.size() != 13) || !table_row(cols, t)) {
      ++counts.skipped;
      continue;
    }
    ++counts.kept;
    merge_indexed(list, index, std::string(cols[0]), std::string(cols[1]), t);
  }
  return list;
}

std::string damaged_table_note(const ReadCounts& counts) {
  if (counts.kept != 0 || counts.skipped == 0) return std::string();
  return "the carried plug-in types table yields no type: its " +
         compat::str_i64(static_cast<std::int64_t>(counts.skipped)) + " row(s) are not of its form";
}

PlugTypeList read_type_table(std::string_view text) {
  ReadCounts counts;
  return read_type_table(text, counts);
}

PlugTypeList read_plugin_cache(const std::vector<std::string>& texts) {
  // List and index span all the texts, so a product listed in two of them gathers the types of
  // both.
  PlugTypeList list;
  CodeIndex index;
  for (const std::string& raw : texts) {
    if (raw.empty()) continue;
    const std::string clean = normalise_text(raw);
    const std::string_view text = clean;
    // Headers: each recognised after an LF, past any white space; several LFs of one run of
    // white space reach the same header, which counts from the first of them.
    std::vector<std::pair<std::size_t, std::size_t>> headers;  // (the LF, the block start)
    std::size_t run_end = 0;        // the first character past the white space being skipped
    std::size_t last_tried = std::string_view::npos;
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
         lf = text.find('\n', lf + 1)) {
      // One run of white space is scanned once, however many LFs it holds. In "\n\nplugin: 1\n"
      // the LF at 0 sets run_end to 2; the LF at 1 leaves it there and is then skipped through
      // last_tried.
      if (run_end <= lf) {
        run_end = lf + 1;
        while (run_end < text.size() && is_space(text[run_end])) ++run_end;
      }
      std::size_t block = 0;
      if (run_end == last_tried) continue;
      last_tried = run_end;
      if (header_at(text, run_end, block)) headers.emplace_back(lf, block);
    }
    for (std::size_t h = 0; h < headers.size(); ++h) {
      const std::size_t start = headers[h].second;
      const std::size_t end = h + 1 < headers.size() ? headers[h + 1].first : text.size();
      // When a header follows another directly, one LF ends the first header's line and opens the
      // second, so the end lies one before the start. The guard gives an empty block where the
      // subtraction would wrap round.
      const std::string_view block = start < end ? text.substr(start, end - start) : std::string_view();
      std::string maker;
      std::string product;
      PlugType t;
      if (cache_block(block, maker, product, t)) merge_indexed(list, index, maker, product, t);
    }
  }
  return list;
}

void merge_type(PlugTypeList& list, const std::string& maker, const std::string& product,
                const PlugType& type) {
  // This scan is linear in the list, which is why the readers add through an index instead.
  for (PlugProduct& p : list) {
    if (p.maker == maker && p.product == product) {
      p.types.push_back(type);
      return;
    }
  }
  list.push_back(PlugProduct{maker, product, {type}});
}

PlugTypeList merge_lists(const PlugTypeList& table, const PlugTypeList& cache) {
  PlugTypeList result = table;
  CodeIndex index;
  for (std::size_t i = 0; i < result.size(); ++i) {
    index.emplace(std::make_pair(result[i].maker, result[i].product), i);
  }
  for (const PlugProduct& p : cache) {
    const auto [at, fresh] = index.emplace(std::make_pair(p.maker, p.product), result.size());
    if (fresh) {
      result.push_back(p);
    } else {
      // The types are replaced, not appended: three from the table and two from the cache leave
      // two. Should the cache list repeat a code pair, its last entry wins.
      result[at->second].types = p.types;
    }
  }
  return result;
}

std::string cache_code(std::string_view label) {
  std::string_view s = label;
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  // A number in parentheses at the end is read as four bytes, highest first: "Name (1094861636)"
  // is 0x41424344 and gives "ABCD".
  if (!s.empty() && s.back() == ')') {
    std::size_t i = s.size() - 1;
    const std::size_t end = i;
    while (i > 0 && is_digit(s[i - 1])) --i;
    if (i < end && i > 0 && s[i - 1] == '(') {
      std::string_view digits = s.substr(i, end - i);
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      // Ten digits cannot overflow 64 bits, so the 2^32 test below sees the true value.
      // "(4294967296)" fails that test and the label's text is used.
      if (digits.size() <= 10) {
        std::uint64_t n = 0;
        for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n < (std::uint64_t{1} << 32)) {
          std::string bytes;
          for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((n >> shift) & 0xFF);
          return compat::latin1_to_utf8(bytes);
        }
      }
    }
  }
  // With no " (" the cut is npos and substr returns the label whole, trailing white space
  // included.
  const std::size_t cut = label.find(" (");
  return std::string(label.substr(0, cut));
}

bool key_line_value(std::string_view block, std::string_view key, std::string& value) {
  std::string pattern(key);
  pattern += ':';
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = block.find(pattern, from);
    if (at == std::string_view::npos) return false;
    std::size_t i = at;
    bool counts = true;
    // Walking back to the line start rejects a key that only ends a longer word: "name:" inside
    // "Filename: x" has an "e" before it and does not count, while "  name: x" does.
    while (i > 0 && block[i - 1] != '\n') {
      if (!is_space(block[i - 1])) {
        counts = false;
        break;
      }
      --i;
    }
    if (!counts) {
      from = at + 1;
      continue;
    }
    std::size_t v = at + pattern.size();
    if (v < block.size() && block[v] == ' ') ++v;
    // A key at the end of its line, or of the block, gives an empty value and still returns true.
    // On false, value is left untouched.
    std::size_t end = block.find('\n', v);
    if (end == std::string_view::npos) end = block.size();
    value = compat::strip_space(block.substr(v, end - v));
    return true;
  }
}

}  // namespace korrin::plugdata
