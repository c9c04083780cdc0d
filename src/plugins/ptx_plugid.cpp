/*
 * Works out which Pro Tools plug-in, as a maker code and a product code, a REAPER effect section
 * stands for. identify tries a class id confirmed by its hash, then the teacher library's identity
 * tokens, then name and codes against the PlugIndex. Where matching fails, identify_full may
 * guess: codes_of_identity finds the codes, and guess_types appends types to the library's list.
 * Results travel as PlugMatch, whose note says why; a guess is told apart by a note beginning with
 * "GUESSED". Guesses change the library's type list and its memo but not its index.
 */
#include "plugins/ptx_plugid.h"

#include <algorithm>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_reaperstate.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

// Names come from type3 types alone, while the code look-ups take every product. by_product is
// keyed by the product code without its maker, so a set of more than one entry there means that
// several makers use the code, which identity_codes treats as no answer.
PlugIndex PlugIndex::build(const PlugTypeList& list) {
  PlugIndex index;
  for (const PlugProduct& p : list) {
    const PlugCodes codes{p.maker, p.product};
    for (const PlugType& t : p.types) {
      if (t.type3 && t.has_name && !t.name.empty()) {
        // A name that folds to nothing (only punctuation, or letters outside a-z) is not
        // indexed: every other such name would match it.
        std::string key = plugid::normalise_name(t.name);
        if (!key.empty()) index.by_name[std::move(key)].insert(codes);
      }
    }
    index.by_product[p.product].insert(codes);
    index.all.insert(codes);
  }
  return index;
}

namespace plugid {
namespace {

bool is_space(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The blank (0x20) counts as printable, so a code padded with blanks passes.
bool printable(std::string_view bytes) {
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return true;
}
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The parenthesised parts of a text, left to right: from a "(" to the next ")" when no "("
// comes first; a "(" followed by another "(" restarts at the second.
std::vector<std::string_view> paren_parts(std::string_view s) {
  // For "A (b (c) d) (e)" the parts are "c" and "e". They are views into the text given, which
  // must outlive them.
  std::vector<std::string_view> parts;
  std::size_t open = s.find('(');
  while (open != std::string_view::npos) {
    const std::size_t next = s.find_first_of("()", open + 1);
    if (next == std::string_view::npos) break;
    if (s[next] == '(') {
      open = next;
      continue;
    }
    parts.push_back(s.substr(open + 1, next - open - 1));
    open = s.find('(', next + 1);
  }
  return parts;
}

// The first word of a text (after leading white space, up to the next white space).
std::string first_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !is_space(text[j])) ++j;
  return std::string(text.substr(i, j - i));
}

// The value of decimal digits after their leading zeros, when at most 10 remain and it is
// below 2^32.
bool digits_u32(std::string_view digits, std::uint32_t& out) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // The limit of ten digits keeps the sum within 64 bits before it is compared: 4294967295 is
  // accepted and 4294967296 is not. On false, out keeps its old value.
  if (digits.empty() || digits.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  if (v >= (std::uint64_t{1} << 32)) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The highest byte comes first, so 1094861636, which is 0x41424344, gives "ABCD".
std::string be_bytes(std::uint32_t v) {
  std::string b;
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
  return b;
}

// The first argument token of the identity form: digits, "<" or "{", hex digits (either case),
// ">" or "}" as its last character.
bool identity_form(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_digit(t[i])) ++i;
  // The shortest form is the digits, a bracket, one hex digit and a bracket, hence i + 3. The two
  // brackets need not be of one kind here; split_identity_token asks for a given pair.
  if (i == 0 || t.size() < i + 3 || (t[i] != '<' && t[i] != '{')) return false;
  if (t.back() != '>' && t.back() != '}') return false;
  for (std::size_t k = i + 1; k + 1 < t.size(); ++k) {
    if (!is_hex(t[k])) return false;
  }
  return true;
}

// The pointer leads into the list, so it must not be kept across a push, such as the one
// guess_types makes.
const PlugProduct* find_product(const PlugTypeList& list, std::string_view maker,
                                std::string_view product) {
  for (const PlugProduct& p : list) {
    if (p.maker == maker && p.product == product) return &p;
  }
  return nullptr;
}

std::string codes_text(const std::set<PlugCodes>& set) {
  std::string out;
  for (const PlugCodes& c : set) {
    if (!out.empty()) out += ", ";
    out += c.first + c.second;
  }
  return out;
}

std::set<PlugCodes> candidates(const PlugIndex& index, const std::vector<std::string>& keys) {
  // The result is a union over all the keys, so more than one entry means that the name alone does
  // not settle the plug-in.
  std::set<PlugCodes> c;
  for (const std::string& k : keys) {
    const auto it = index.by_name.find(k);
    if (it != index.by_name.end()) c.insert(it->second.begin(), it->second.end());
  }
  return c;
}

// Gives a sorted copy, which lets callers insert into the set while they walk over what it held
// before.
std::vector<std::string> as_list(const std::set<std::string>& set) {
  return std::vector<std::string>(set.begin(), set.end());
}

// The first n code points of a text.
std::string first_chars(std::string_view text, std::size_t n) {
  // Cutting by code points keeps a two-byte letter from being split in the middle.
  std::vector<std::uint32_t> cps = utf8_codepoints(text);
  if (cps.size() > n) cps.resize(n);
  return compat::utf8_encode(cps);
}

std::uint32_t cp_at(const std::vector<std::uint32_t>& cps, std::size_t k) {
  // guess_types depends on this throw for codes shorter than four characters; identify_full
  // catches it and drops that guess.
  if (k >= cps.size()) throw ex::Crash{"IndexError: string index out of range"};
  return cps[k];
}

// A maker whose VST2 ids may not be used as product codes, with the pair of codes shown as
// evidence in the refusal's note.
struct Measured {
  const char* maker;
  const char* pair;
};
constexpr Measured kMeasured[] = {
    {"Antr", "VMq5 is Arti"}, {"Jptr", "AT81 is ATun"}, {"Wzoo", "rPcV is VacP"},
    {"cele", "Mlpg is MPLG"}, {"iZtp", "ZnBT is ZBT0"}, {"ksWV", "BTFM is LTTF"},
    {"Lin6", "6HDV is 6HLD"}, {"Spec", "StyM is SRMX"}, {"Toon", "Ezmx is EZmx"}};

constexpr const char* kNoCodes =
    "its identity holds no Pro Tools codes (a VST3 identity of no known form, and no VST2 id)";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names.

std::string strip_kind(std::string_view name) {
  static constexpr const char* kKinds[] = {"VST3i", "VST3", "VSTi", "VST", "AUi", "AU", "CLAPi",
                                           "CLAP",  "LV2i", "LV2",  "DXi", "DX",  "JS"};
  for (const char* kind : kKinds) {
    // The ": " is part of what is compared, so "VST" cannot match the start of "VSTi: X" and the
    // order of the kinds does not matter. One prefix at most is removed.
    const std::string prefix = std::string(kind) + ": ";
    if (starts_with(name, prefix)) return std::string(name.substr(prefix.size()));
  }
  return std::string(name);
}

std::string normalise_name(std::string_view text) {
  std::string out;
  for (char c : compat::lower_text(text)) {
    // Keeping "+" holds a plug-in and its "+" edition apart: "Bus-Comp 2+" becomes "buscomp2+" and
    // "Bus-Comp 2" becomes "buscomp2".
    if ((c >= 'a' && c <= 'z') || is_digit(c) || c == '+') out += c;
  }
  return out;
}

std::pair<std::string, std::string> split_maker(std::string_view name) {
  const std::string s = strip_kind(name);
  const std::size_t lf = s.find('\n');
  // The first pair with no "(" inside it wins: "Gain (Maker) (8 ch)" splits into "Gain" and
  // "Maker". The search ends at the first LF; without one, lf is npos and sets no limit.
  for (std::size_t at = s.find(" ("); at != std::string::npos && at < lf; at = s.find(" (", at + 1)) {
    const std::size_t next = s.find_first_of("()", at + 2);
    if (next != std::string::npos && s[next] == ')') {
      return {s.substr(0, at), s.substr(at + 2, next - at - 2)};
    }
  }
  return {s, std::string()};
}

std::set<std::string> name_words(std::string_view text) {
  static constexpr const char* kStop[] = {"mono",   "stereo", "dual",  "vst", "vst3", "plugin",
                                          "the",    "and",    "audio", "x64", "out",  "in", nullptr};
  std::set<std::string> words;
  const std::string lower = compat::lower_text(text);
  std::size_t i = 0;
  while (i < lower.size()) {
    // Anything but a to z ends a word, digits included, so "Comp76 Stereo" gives just "comp", as
    // "stereo" is a stop word.
    if (lower[i] < 'a' || lower[i] > 'z') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < lower.size() && lower[j] >= 'a' && lower[j] <= 'z') ++j;
    const std::string word = lower.substr(i, j - i);
    if (word.size() >= 3 && !compat::in_list(kStop, word)) words.insert(word);
    i = j;
  }
  return words;
}

std::string parse_name(std::string_view name) {
  const std::string s = strip_kind(name);
  const std::vector<std::string_view> parts = paren_parts(s);
  // Going from the last part to the first skips layout notes at the end: for "Synth (Maker) (16
  // out)" the part "16 out" is passed over and "Maker" returned. split_maker differs in taking the
  // first part.
  for (std::size_t i = parts.size(); i-- > 0;) {
    const std::string p = compat::strip_space(parts[i]);
    const std::string q = compat::lower_ascii(p);
    if (q == "mono" || q == "stereo" || q == "dual" || q == "x64" || q == "x86") continue;
    std::size_t k = 0;
    while (k < q.size() && is_digit(q[k])) ++k;
    if (k > 0) {
      // White space after the digits is optional, so "16out" is skipped like "16 out".
      std::size_t w = k;
      while (w < q.size() && is_space(q[w])) ++w;
      const std::string rest = q.substr(w);
      if (rest == "out" || rest == "in" || rest == "ch") continue;
    }
    // p is returned and not q, so the vendor keeps its own upper and lower case for the notes.
    return p;
  }
  return std::string();
}

std::vector<std::uint32_t> utf8_codepoints(std::string_view text) {
  std::vector<std::uint32_t> cps;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = b;
    // The test on i keeps the reads below inside the text. A lead byte whose followers are cut
    // off, or a stray byte, becomes a code point of its own value, so the loop still moves on. C3
    // A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (b >= 0xC0 && b < 0xE0 && i + 1 < n) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n) {
      extra = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF8 && i + 3 < n) {
      extra = 3;
      cp = b & 0x07;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    cps.push_back(cp);
    i += 1 + extra;
  }
  return cps;
}

// ---------------------------------------------------------------------------------------------
// Identity tokens.

bool split_identity_token(std::string_view token, char open, char close, std::string& digits,
                          std::string& hex) {
  // One LF at the end is tolerated, and it is not part of what is compared.
  if (!token.empty() && token.back() == '\n') token.remove_suffix(1);
  std::size_t i = 0;
  while (i < token.size() && is_digit(token[i])) ++i;
  if (i == 0 || i >= token.size() || token[i] != open || token.back() != close) return false;
  if (token.size() < i + 2) return false;
  const std::string_view h = token.substr(i + 1, token.size() - i - 2);
  // "12{}" is refused, but the number of hex digits is otherwise left open: callers that need 16
  // bytes test for 32 digits themselves. digits and hex are written only on success.
  if (h.empty()) return false;
  for (char c : h) {
    if (!is_hex(c)) return false;
  }
  digits = std::string(token.substr(0, i));
  hex = std::string(h);
  return true;
}

bool made_up_identity(std::string_view token, std::string& signature) {
  std::string digits;
  std::string hex;
  if (!split_identity_token(token, '{', '}', digits, hex) || hex.size() != 32) return false;
  const std::string bytes = compat::bytes_fromhex(hex.substr(0, 16));
  // The token is rebuilt from its own first eight bytes: their FNV-1a hash with the low bit set
  // must equal the decimal number in front, and the last 16 hex digits must follow from the same
  // hash. Both have to agree before the identity counts as made up.
  std::uint32_t h = 0x811C9DC5u;
  for (const char ch : bytes) {
    h ^= static_cast<unsigned char>(ch);
    h *= 0x01000193u;
  }
  if (digits != std::to_string(h | 1u)) return false;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The sequence starts from the hash without its low bit forced, unlike the number in front. Each
  // step wraps modulo 2^32 and its top four bits give one hex digit, compared without regard to
  // case.
  std::uint32_t a = h;
  for (std::size_t k = 16; k < 32; ++k) {
    a = a * 1103515245u + 12345u;
    const char c = hex[k];
    const char upper = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != kHex[a >> 28]) return false;
  }
  signature = bytes;
  return true;
}

bool identity_codes(const PlugIndex& index, std::string_view token, std::string& maker,
                    std::string& product, std::string& kind) {
  struct Candidate {
    const char* kind;
    std::string maker;
    std::string product;
  };
  // The readings are tried in the order they are added: maker and product from bytes 8 to 15, then
  // the four bytes after "VST", then the decimal number as four bytes. The first one the index
  // confirms is returned.
  std::vector<Candidate> cands;
  std::string digits;
  std::string hex;
  if (split_identity_token(token, '{', '}', digits, hex) && hex.size() == 32) {
    const std::string b = compat::bytes_fromhex(hex);
    if (printable(b.substr(8, 8))) {
      cands.push_back({"juce", compat::latin1_to_utf8(b.substr(8, 4)),
                       compat::latin1_to_utf8(b.substr(12, 4))});
    }
    if (starts_with(b, "VST")) cands.push_back({"vst", "", compat::latin1_to_utf8(b.substr(3, 4))});
  } else if (split_identity_token(token, '<', '>', digits, hex)) {
    const std::string b = compat::bytes_fromhex(hex);
    // This form may hold fewer than 16 bytes. The "VST" test proves at least three, which is what
    // substr(3, 4) needs; a shorter rest gives a shorter code that has to be in the index all the
    // same.
    if (starts_with(b, "VST")) cands.push_back({"vst", "", compat::latin1_to_utf8(b.substr(3, 4))});
  } else {
    return false;
  }
  std::uint32_t uid = 0;
  if (digits_u32(digits, uid)) cands.push_back({"uid", "", compat::latin1_to_utf8(be_bytes(uid))});
  for (const Candidate& c : cands) {
    if (std::string_view(c.kind) == "juce") {
      // This reading carries both codes, so the exact pair must be known.
      if (index.all.count(PlugCodes{c.maker, c.product}) != 0) {
        maker = c.maker;
        product = c.product;
        kind = c.kind;
        return true;
      }
      continue;
    }
    const auto it = index.by_product.find(c.product);
    // The other readings give no maker. One is taken from the index only when a single maker has
    // this product code; with two, the code decides nothing.
    if (it != index.by_product.end() && it->second.size() == 1) {
      maker = it->second.begin()->first;
      product = it->second.begin()->second;
      kind = c.kind;
      return true;
    }
  }
  return false;
}

namespace {

// The class-id layouts of the plug-in frameworks: a fixed run of bytes (and a second one) at a
// place, and where the maker and product codes sit in the 16 bytes. Read by `framework_codes`
// and written by `framework_class_bytes`, so that both programs share one layout.
struct FrameworkRow {
  const char* name;
  const char* pattern;
  int offset;
  // An empty string means that the layout has no second run to compare.
  const char* second;
  int second_offset;
  int maker_at;    // -1 none
  int product_at;  // -1 none
  // The four bytes of each code stand in reverse order in the identity and are turned round on
  // reading and on writing.
  bool backwards;
  const char* kind;  // "" none
};
// framework_codes takes the first row that fits, so the order of the rows is the order of
// preference. Two hex digits make one byte: the 16 digits of the first row cover bytes 0 to 7,
// leaving 8 to 11 for the maker and 12 to 15 for the product.
constexpr FrameworkRow kFrameworkRows[] = {
    {"JUCE", "ABCDEF019182FAEB", 0, "", 0, 8, 12, false, "juce"},
    {"iPlug", "F2AEE70D00DE4F4E", 0, "", 0, 8, 12, false, ""},
    {"dplug", "0B20BA920CE0B145", 0, "", 0, 8, 12, true, "dplug"},
    {"NUGEN", "0CDBB66985D548A9", 0, "", 0, 8, 12, false, ""},
    {"Arturia", "41564953", 4, "50726F63", 12, 0, 8, false, ""},
    {"u-he", "D39D5B69D6AF42FA12345678", 0, "", 0, -1, 12, false, ""},
    {"VST2 id", "565354", 0, "", 0, -1, 3, false, ""}};

}  // namespace

std::string framework_class_bytes(std::string_view framework, std::string_view maker,
                                  std::string_view product) {
  // Lengths are counted in bytes, so codes are expected as four raw bytes; a code whose UTF-8 text
  // is longer than four bytes gives an empty result.
  if (maker.size() != 4 || product.size() != 4) return {};
  for (const FrameworkRow& row : kFrameworkRows) {
    if (framework != row.name) continue;
    // Only a layout that starts with its fixed run, has no second run and has room for both codes
    // is written; a known framework of another shape gives an empty result, as an unknown one
    // does.
    if (row.maker_at < 0 || row.product_at < 0 || row.offset != 0 || *row.second != '\0') return {};
    std::string b = compat::bytes_fromhex(row.pattern);
    // The pattern alone can be shorter than 16 bytes, and the replacements at maker_at and
    // product_at need those positions to exist.
    b.resize(16, '\0');
    std::string m(maker), p(product);
    if (row.backwards) {
      std::reverse(m.begin(), m.end());
      std::reverse(p.begin(), p.end());
    }
    b.replace(static_cast<std::size_t>(row.maker_at), 4, m);
    b.replace(static_cast<std::size_t>(row.product_at), 4, p);
    return b;
  }
  return {};
}

bool framework_codes(std::string_view token, FrameworkCodes& codes) {
  std::string digits;
  std::string hex;
  if (!split_identity_token(token, '{', '}', digits, hex) || hex.size() != 32) return false;
  const std::string b = compat::bytes_fromhex(hex);
  auto holds = [&](const char* pattern, int offset) {
    const std::string p = compat::bytes_fromhex(pattern);
    return b.compare(static_cast<std::size_t>(offset), p.size(), p) == 0;
  };
  auto code_at = [&](int at, bool backwards, bool& valid) {
    if (at < 0) {
      valid = false;
      return std::string();
    }
    std::string c = compat::slice(b, static_cast<std::size_t>(at), static_cast<std::size_t>(at) + 4);
    if (backwards) std::reverse(c.begin(), c.end());
    valid = printable(c);
    // A code that is absent or unprintable comes back empty with its flag false, yet the row still
    // counts as recognised. Callers therefore have to look at maker_valid and product_valid, not
    // just at the return value.
    return valid ? compat::latin1_to_utf8(c) : std::string();
  };
  for (const FrameworkRow& row : kFrameworkRows) {
    if (!holds(row.pattern, row.offset)) continue;
    if (*row.second != '\0' && !holds(row.second, row.second_offset)) continue;
    // Starting from a fresh value keeps nothing of what the caller's object held before.
    codes = FrameworkCodes{};
    codes.framework = row.name;
    codes.kind = row.kind;
    codes.has_kind = *row.kind != '\0';
    codes.maker = code_at(row.maker_at, row.backwards, codes.maker_valid);
    codes.product = code_at(row.product_at, row.backwards, codes.product_valid);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Matching.

// A display name's keys stop growing at this many: every parenthesised part can double them, so
// a name of many parts would otherwise cost time and memory exponential in its length. Real
// names give a handful.
constexpr std::size_t kMaxNameKeys = 1024;

std::vector<std::string> match_keys(std::string_view name) {
  const std::string s = strip_kind(name);
  std::set<std::string> keys;
  // Three sources feed the keys: the whole name, the text before each " (", and those again with
  // the first word of each parenthesised part in front. "Comp (Maker) (Stereo)" starts with 3
  // keys, has 6 after "Maker" and 12 after "Stereo".
  keys.insert(normalise_name(s));
  for (std::size_t at = s.find(" ("); at != std::string::npos && keys.size() < kMaxNameKeys;
       at = s.find(" (", at + 1)) {
    keys.insert(normalise_name(s.substr(0, at)));
  }
  for (std::string_view part : paren_parts(s)) {
    if (keys.size() >= kMaxNameKeys) break;
    const std::string word = first_word(part);
    if (word.empty()) continue;
    const std::string w = normalise_name(word);
    // The copy keeps keys added in this round from getting the same word in front again.
    for (const std::string& k : as_list(keys)) {
      if (keys.size() >= kMaxNameKeys) break;
      keys.insert(w + k);
    }
  }
  for (const std::string& k : as_list(keys)) {
    for (const char* suffix : {"mono", "stereo"}) {
      // A name that is nothing but "stereo" leaves an empty key here. It finds nothing, because
      // PlugIndex::build does not index empty names.
      if (compat::ends_with(k, suffix)) keys.insert(k.substr(0, k.size() - std::string_view(suffix).size()));
    }
  }
  return as_list(keys);
}

PlugMatch match(const PlugIndex& index, const PlugTypeList& list, std::string_view name,
                std::string_view token) {
  // The name's candidates are gathered first because they are also used to check what the identity
  // says.
  const std::set<PlugCodes> c = candidates(index, match_keys(name));
  std::string m;
  std::string p;
  std::string kind;
  if (identity_codes(index, token, m, p, kind)) {
    // Both codes were found as a pair, so the name is not asked to agree.
    if (kind == "juce") return PlugMatch::found(m, p, "by its JUCE codes");
    const bool named = c.count(PlugCodes{m, p}) != 0;
    // The name belongs to other plug-ins of the list. With two pieces of evidence against each
    // other, neither is followed, and the note names both.
    if (!c.empty() && !named) {
      return PlugMatch::none("its identity's codes name Pro Tools' " + m + p + ", its name " +
                             codes_text(c));
    }
    std::set<std::string> w;
    for (const PlugProduct& prod : list) {
      if (prod.maker != m || prod.product != p) continue;
      for (const PlugType& t : prod.types) {
        const std::set<std::string> words = name_words(t.name);
        w.insert(words.begin(), words.end());
      }
    }
    // From here the name either confirms the codes or has no candidates at all. In the latter case
    // one word in common with the product's type names is enough, for example "comp" in both,
    // since a product code alone may coincide by chance.
    bool shared = false;
    for (const std::string& v : name_words(split_maker(name).first)) {
      if (w.count(v) != 0) shared = true;
    }
    if (!shared && !named) {
      return PlugMatch::none("its identity's product code is Pro Tools' " + m + p +
                             ", whose name shares no word with it");
    }
    return PlugMatch::found(m, p, named ? "by its identity's codes and its name" : "by its identity's codes");
  }
  // Without usable codes the name has to lead to exactly one product; several are refused rather
  // than picked from.
  if (c.size() > 1) {
    return PlugMatch::none(compat::str_i64(static_cast<std::int64_t>(c.size())) +
                           " plug-ins of Pro Tools' list have its name");
  }
  if (c.size() == 1) return PlugMatch::found(c.begin()->first, c.begin()->second, "by its name");
  return PlugMatch::none("no plug-in of Pro Tools' list has its name or its identity's codes");
}

PlugMatch match_by_name(const PlugTypeList& list, std::string_view name, std::string_view token) {
  // The index is built from the list on each call, so the cost grows with the list. Here the name
  // leads and the codes can only confirm or contradict it, whereas match starts from the codes.
  const PlugIndex index = PlugIndex::build(list);
  const auto [plain, maker_part] = split_maker(name);
  std::set<std::string> keys;
  keys.insert(normalise_name(plain));
  for (const char* suffix : {" Mono", " Stereo"}) {
    // The suffix is compared with its blank and capital letter on the name as given, before
    // folding, so "Widemono" keeps its ending.
    if (compat::ends_with(plain, suffix)) {
      keys.insert(normalise_name(plain.substr(0, plain.size() - std::string_view(suffix).size())));
    }
  }
  if (!maker_part.empty()) {
    const std::string word = first_word(maker_part);
    if (!word.empty()) {
      const std::string w = normalise_name(word);
      for (const std::string& k : as_list(keys)) keys.insert(w + k);
    }
  }
  const std::set<PlugCodes> c = candidates(index, as_list(keys));
  std::string m;
  std::string p;
  std::string kind;
  const bool coded = identity_codes(index, token, m, p, kind);
  if (c.size() > 1) {
    return PlugMatch::none(compat::str_i64(static_cast<std::int64_t>(c.size())) +
                           " plug-ins of Pro Tools' list have its name");
  }
  if (c.size() == 1) {
    const PlugCodes& e = *c.begin();
    // Codes that point to another product veto the name; codes that could not be resolved do not.
    if (coded && (e.first != m || e.second != p)) {
      return PlugMatch::none("its name is Pro Tools' " + e.first + e.second + ", its identity's codes " + m + p);
    }
    return PlugMatch::found(e.first, e.second, coded ? "by its name and its identity's codes" : "by its name");
  }
  return PlugMatch::none("no plug-in of Pro Tools' list has its name");
}

std::int64_t commonest_value(const PlugTypeList& list, std::string_view maker, Commonest which,
                             std::int64_t fallback) {
  // A vector, not a map, so that values stay in the order they first appear and ties can be
  // settled by it.
  std::vector<std::pair<std::int64_t, std::int64_t>> counts;  // value, count; first seen first
  for (const PlugProduct& p : list) {
    if (p.maker != maker) continue;
    for (const PlugType& t : p.types) {
      const bool has = which == Commonest::sidechain ? t.has_sidechain : t.has_gestalt41;
      if (!has) continue;
      const std::int64_t v = which == Commonest::sidechain ? t.sidechain_stem : t.gestalt41;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == v; });
      if (it == counts.end()) {
        counts.emplace_back(v, 1);
      } else {
        ++it->second;
      }
    }
  }
  if (counts.empty()) return fallback;
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    // The strict comparison lets the value seen first win a tie: 5, 7, 7, 5 gives 5.
    if (it->second > best->second) best = it;
  }
  return best->first;
}

std::vector<std::pair<std::string, std::uint32_t>> sort_by_count(
    std::vector<std::pair<std::string, std::uint32_t>> list) {
  // The sort has to be stable: entries with equal counts keep their first-seen order, which makes
  // the choice in guess_types and the order of names in vendor_match's note repeatable.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return list;
}

// ---------------------------------------------------------------------------------------------
// Identification front.

namespace {

// The candidate's bytes as they were before Latin-1 became UTF-8, hashed with FNV-1a.
std::uint32_t candidate_hash(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Folds a two-byte sequence back into its one byte: C3 A9 gives ((0xC3 << 6) | 0x29) & 0xFF =
    // 0xE9. The hash must run over these bytes, not over the UTF-8 text.
    if (b >= 0xC0 && i + 1 < text.size()) {
      const auto c = static_cast<unsigned char>(text[i + 1]);
      bytes += static_cast<char>(((b << 6) | (c & 0x3F)) & 0xFF);
      ++i;
    } else {
      bytes += static_cast<char>(b);
    }
  }
  std::uint32_t h = 0x811C9DC5;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x01000193;
  }
  // With the low bit forced, two hashes that differ only in that bit count as the same number.
  if (!bytes.empty()) h |= 1;
  return h;
}

bool vst3_upper_token(std::string_view t, std::string& digits, std::string& hex) {
  std::size_t i = 0;
  while (i < t.size() && is_digit(t[i])) ++i;
  // The length is fixed: the digits, two braces and exactly 32 hex digits, thus i + 34. Unlike
  // split_identity_token, this refuses lower-case digits.
  if (i == 0 || t.size() != i + 34 || t[i] != '{' || t.back() != '}') return false;
  for (std::size_t k = i + 1; k < i + 33; ++k) {
    if (!is_digit(t[k]) && (t[k] < 'A' || t[k] > 'F')) return false;
  }
  digits = std::string(t.substr(0, i));
  hex = std::string(t.substr(i + 1, 32));
  return true;
}

std::string confirmed_class_id(const PlugLibrary& lib, const RppSection& section) {
  if (section.name != "VST") return std::string();
  std::string digits;
  std::string hex;
  bool any = false;
  for (const std::string& a : section.args) {
    if (vst3_upper_token(a, digits, hex)) {
      any = true;
      break;
    }
  }
  // More than ten digits cannot be a 32-bit hash, and the limit keeps the sum below from
  // overflowing.
  if (!any || digits.size() > 10) return std::string();
  // The first 16 hex digits are eight bytes, read as four for the maker and four for the product.
  // They are only a claim until a hash agrees with the number in front of the brace.
  const std::string b = compat::bytes_fromhex(hex.substr(0, 16));
  const std::string maker = compat::latin1_to_utf8(b.substr(0, 4));
  const std::string product = compat::latin1_to_utf8(b.substr(4, 4));
  const std::string c8 = compat::latin1_to_utf8(b);
  std::vector<std::string> cands;
  if (const PlugProduct* p = find_product(lib.types, maker, product)) {
    // Each known type of that product is tried with its plug-in id appended, and the eight
    // characters alone come last. What is returned is the text that hashed right, so its length
    // tells whether a type was confirmed too.
    for (const PlugType& t : p->types) cands.push_back(c8 + t.plugin_id);
  }
  cands.push_back(c8);
  std::uint64_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  for (const std::string& c : cands) {
    if (candidate_hash(c) == n) return c;
  }
  return std::string();
}

}  // namespace

std::string identify(PlugLibrary& lib, const RppSection& section) {
  // The order runs from the strongest evidence to the weakest: a hash that checks out, then a
  // taught identity, then matching by name and codes. The first answer ends the search.
  const std::string confirmed = confirmed_class_id(lib, section);
  if (!confirmed.empty()) return confirmed;
  const std::string key = vst2_codes(lib, section);
  // Teacher keys can be longer than the two codes, so just the first eight characters, maker and
  // product, are passed on.
  if (!key.empty()) return first_chars(key, 8);
  PlugMatch m;
  if (section.name == "VST") {
    m = identify_full(lib, section);
  } else if (section.name == "CLAP") {
    m = match_clap(lib, section);
  } else {
    return std::string();
  }
  // A guess is not reported as an identification, though identify_full may by then have added its
  // types to the library. The test reads the start of the note, so codes_of_identity must keep
  // writing "GUESSED" there.
  if (m.is_found && !starts_with(m.note, "GUESSED")) return m.maker + m.product;
  return std::string();
}

std::string identity_token(const RppSection& section) {
  for (const std::string& a : section.args) {
    if (identity_form(a)) return a;
  }
  return std::string();
}

std::string vst2_codes(const PlugLibrary& lib, const RppSection& section) {
  const std::string t = identity_token(section);
  if (t.empty()) return std::string();
  std::string key;
  // The exact token is looked up first; the looser rules below apply only when it is unknown.
  if (const auto it = lib.teacher_by_id.find(t); it != lib.teacher_by_id.end()) key = it->second;
  if (key.empty() && t == "1178808944<5653544643327066616266696C746572>" &&
      lib.teacher("FabFFC2p") != nullptr && !sysutil::env_equals("FALTRIX_C2VST2", "0")) {
    key = "FabFFC2p";
  }
  if (!key.empty()) return key;
  std::size_t i = 0;
  while (is_digit(t[i])) ++i;
  if (t[i] != '<') return std::string();
  std::string d = t.substr(0, i);
  if (!sysutil::env_equals("FALTRIX_VST2UID", "0")) {
    // With the "<" in the prefix, "123" does not pick up tokens that start with "1234". The map is
    // ordered, so the tokens with this number stand together from lower_bound on.
    const std::string prefix = d + "<";
    std::set<std::string> keys;
    for (auto it = lib.teacher_by_id.lower_bound(prefix);
         it != lib.teacher_by_id.end() && starts_with(it->first, prefix); ++it) {
      keys.insert(it->second);
    }
    // The number stands for a taught plug-in only when all tokens with it lead to one key; two
    // different keys leave it open.
    if (keys.size() == 1) return *keys.begin();
  }
  if (sysutil::env_equals("FALTRIX_XFMT", "0")) return std::string();
  while (d.size() > 1 && d.front() == '0') d.erase(0, 1);
  if (d == "1414808387" && lib.teacher("sftbTTCC") != nullptr) return "sftbTTCC";
  return std::string();
}

PlugMatch match_clap(const PlugLibrary& lib, const RppSection& section) {
  const std::string name = section.args.empty() ? std::string() : section.args[0];
  const std::string id = section.args.size() < 2 ? std::string() : section.args[1];
  if (const auto it = lib.clap_ids.find(id); it != lib.clap_ids.end()) {
    // An entry of the id table counts only if its product is in the type list; otherwise the name
    // still gets its chance below.
    if (find_product(lib.types, it->second.first, it->second.second) != nullptr) {
      return PlugMatch::found(it->second.first, it->second.second,
                              "by its CLAP id " + id + " in the table quorvel carries");
    }
  }
  // An empty token makes identity_codes fail at once, so this compares the name alone.
  const PlugMatch r = match(lib.index, lib.types, name, "");
  if (r.is_found) return PlugMatch::found(r.maker, r.product, "by its name");
  return PlugMatch::none("its CLAP id " + compat::repr_os_str(id) +
                         " is in no table quorvel carries, and " + r.note);
}

// ---------------------------------------------------------------------------------------------
// Full identification and guesses.

PlugMatch identify_full(PlugLibrary& lib, const RppSection& section) {
  const std::string name = section.args.empty() ? std::string() : section.args[0];
  const std::string token = identity_token(section);
  PlugMatch m;
  // A defect of the project's token (odd hex digits) ends this plug-in's identification only.
  try {
    // Switched to "0", the codes no longer lead, and the list used is types_as_loaded, to which
    // the guesses made below are not added.
    m = sysutil::env_equals("FALTRIX_IDCODES", "0") ? match_by_name(lib.types_as_loaded, name, token)
                                                     : match(lib.index, lib.types, name, token);
  } catch (const ex::Crash& e) {
    return PlugMatch::none(e.message);
  }
  if (m.is_found || sysutil::env_equals("FALTRIX_GUESSID", "0")) return m;
  const auto memo_key = std::make_pair(name, token);
  // This look-up must come before codes_of_identity. After a guess the codes are in lib.types, and
  // that function would refuse them as belonging to another plug-in, so a second section with the
  // same name and token would lose its result.
  if (const auto it = lib.identified.find(memo_key); it != lib.identified.end()) return it->second;
  // The state is only a hint at the framework for guess_types. If it cannot be read, an empty one
  // is used and the guess goes on.
  std::string state;
  try {
    state = reaeq::section_state(section);
  } catch (const reaeq::Refuse&) {
    state.clear();
  } catch (const ex::Crash&) {
    state.clear();
  }
  PlugMatch g = codes_of_identity(lib.types, lib.makers_by_name, name, token);
  if (g.is_found) {
    // A defect of the table's codes (one too short for a rule) ends this guess only; the type
    // list is then unchanged and nothing is remembered.
    try {
      g = guess_types(lib.types, g, name, token, state);
    } catch (const ex::Crash& e) {
      return PlugMatch::none(m.note + "; nor guessed: " + e.message);
    }
  }
  // A failed guess keeps the reason of the first match as well, so that the note explains both
  // steps.
  const PlugMatch result = g.is_found ? g : PlugMatch::none(m.note + "; nor guessed: " + g.note);
  // Failures are remembered too. The key holds name and token but not the state, so sections that
  // differ in state alone share the first one's result.
  lib.identified[memo_key] = result;
  return result;
}

PlugMatch codes_of_identity(const PlugTypeList& list, const MakersList& makers,
                            std::string_view name, std::string_view token) {
  std::string signature;
  // This has to be ruled out first, since the bytes of such an identity would otherwise be tested
  // against the layouts and could be read as codes.
  if (made_up_identity(token, signature)) {
    // The codes morvent read from a session stand in its first bytes, but its bytes are no
    // framework's form and no VST2 id: nothing is read from them.
    return PlugMatch::none("its identity is one morvent made up from the Pro Tools codes " +
                           compat::repr_str(compat::latin1_to_utf8(signature)) +
                           " for a plug-in it could not name, not the plug-in's own, so no codes"
                           " are read from it");
  }
  FrameworkCodes f;
  const bool framed = framework_codes(token, f);
  std::string maker;
  std::string product;
  std::string how;
  std::string vnote;
  // A VST3 layout with a readable product code is the better source. The row "VST2 id" goes to the
  // other branch, where the list of measured makers also applies.
  if (framed && f.product_valid && f.framework != "VST2 id") {
    product = f.product;
    how = "the codes in its VST3 identity (" + f.framework + "'s form)";
    if (f.maker_valid) {
      maker = f.maker;
    } else {
      // The layout gives no maker code or an unprintable one, so the maker is looked up by the
      // vendor in the name's parentheses.
      if (!vendor_match(makers, parse_name(name), maker, vnote)) {
        return PlugMatch::none("its VST3 identity holds the product code " + compat::repr_str(product) +
                               ", but " + vnote);
      }
      how += ", the maker by " + vnote;
    }
  } else {
    if (framed) {
      if (f.framework != "VST2 id" || !f.product_valid) return PlugMatch::none(kNoCodes);
      product = f.product;
    } else {
      std::string digits;
      std::string hex;
      std::uint32_t v = 0;
      // The number before "<" is taken as four characters only when all of them are printable;
      // otherwise it is no code.
      if (!split_identity_token(token, '<', '>', digits, hex) || !digits_u32(digits, v) ||
          !printable(be_bytes(v))) {
        return PlugMatch::none(kNoCodes);
      }
      product = be_bytes(v);
    }
    if (!vendor_match(makers, parse_name(name), maker, vnote)) {
      return PlugMatch::none("its VST2 id is " + compat::repr_str(product) + ", but " + vnote);
    }
    // This can be tested only once the vendor has given the maker, as the VST2 id itself names
    // none.
    for (const Measured& row : kMeasured) {
      if (maker == row.maker) {
        return PlugMatch::none("its maker's VST2 ids are not its Pro Tools product codes (measured: " +
                               std::string(row.pair) + ")");
      }
    }
    how = "its VST2 id as the product code, the maker by " + vnote;
  }
  // Codes already in the lists belong to a plug-in that matching did not accept for this name and
  // token, so guessing them would override that refusal.
  if (find_product(list, maker, product) != nullptr) {
    return PlugMatch::none("its guessed codes " + maker + product + " are another plug-in's in the lists");
  }
  return PlugMatch::found(maker, product, "GUESSED by " + how);
}

bool vendor_match(const MakersList& makers, std::string_view vendor, std::string& maker,
                  std::string& note) {
  std::string key;
  for (char c : compat::lower_text(vendor)) {
    // Letters and digits alone are kept, so "+" is dropped here, unlike in normalise_name. The
    // makers' names are compared as they stand and have to be folded the same way to match.
    if ((c >= 'a' && c <= 'z') || is_digit(c)) key += c;
  }
  if (key.empty()) {
    note = "REAPER names no vendor";
    return false;
  }
  std::vector<std::pair<std::string, std::uint32_t>> tally;
  for (const auto& [name, codes] : makers) {
    // One name may begin the other when both have at least four characters: "acmeaudio" finds
    // "acme". Shorter ones such as "abc" must be equal, since a short beginning fits too many
    // names.
    const bool counts = name == key || (name.size() >= 4 && key.size() >= 4 &&
                                        (starts_with(name, key) || starts_with(key, name)));
    if (!counts) continue;
    for (const auto& entry : codes) {
      auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& e) { return e.first == entry.first; });
      if (it == tally.end()) {
        tally.push_back(entry);
      } else {
        // A maker code found under several names collects the counts of all of them.
        it->second += entry.second;
      }
    }
  }
  const std::string shown = compat::repr_str(vendor);
  if (tally.empty()) {
    note = "no maker of the lists is named " + shown;
    return false;
  }
  tally = sort_by_count(tally);
  // Equal counts at the top are refused, counts of 3 and 2 give the first code. maker is written
  // only on success, note in both cases.
  if (tally.size() >= 2 && tally[0].second == tally[1].second) {
    note = "two makers of the lists are named " + shown + " (" + tally[0].first + ", " + tally[1].first + ")";
    return false;
  }
  maker = tally[0].first;
  note = "its vendor " + shown;
  return true;
}

std::string juce_type_code(std::int64_t inputs, std::int64_t outputs, bool instrument) {
  auto letter = [](std::int64_t count) {
    // Letters exist for 0, 1 and 2 channels: a stereo effect is "jccc", a mono one "jcbb", and a
    // stereo instrument "jcac", as its inputs count as 0. Other counts throw.
    if (count < 0 || count > 2) throw ex::Crash{"KeyError: " + compat::str_i64(count)};
    return static_cast<char>('a' + count);
  };
  const char in = letter(instrument ? 0 : inputs);
  const char out = letter(outputs);
  return std::string("jc") + in + out;
}

std::string dplug_type_code(std::string_view product, std::int64_t inputs, std::int64_t outputs) {
  // The product "Abcd" with 2 in and 2 out gives "Ab22". A shorter product code gives a shorter
  // result, which guess_types then turns down.
  return first_chars(product, 2) + compat::str_i64(inputs) + compat::str_i64(outputs);
}

PlugMatch guess_types(PlugTypeList& list, const PlugMatch& guess, std::string_view name,
                      std::string_view token, std::string_view state) {
  // These refer into the caller's match, which must stay unchanged for the whole call.
  // identify_full assigns the result to that same object, but only after the return.
  const std::string& maker = guess.maker;
  const std::string& product = guess.product;
  std::string kind;
  FrameworkCodes f;
  // The identity's layout decides the framework where it names one; the state is searched for
  // JUCE's marks only otherwise. The kind is used below as a last resort, when the maker's own
  // types show no rule.
  if (framework_codes(token, f) && f.has_kind) {
    kind = f.kind;
  } else if ((state.size() > 1 && state.find("JUCEPrivateData", 1) != std::string_view::npos) ||
             state.substr(0, 64).find("VC2!") != std::string_view::npos) {
    kind = "juce";
  }
  const std::string before = compat::before_colon(name);
  // The kinds ending in "i" are instruments, for which JUCE's numbering counts no inputs.
  const bool instrument = before == "VSTi" || before == "VST3i" || before == "CLAPi" || before == "AUi";
  std::string plain = split_maker(name).first;
  if (plain.empty()) plain = product;
  // Types are collected here and reach the list only after both widths are done, so an exception
  // in between leaves the list as it was.
  std::vector<std::pair<PlugType, std::string>> made;  // guessed type, its rule note
  std::vector<std::string> failed;
  for (const std::int64_t width : {1, 2}) {
    const std::int64_t in = width;
    const std::int64_t out = width;
    const std::string io = compat::str_i64(in) + " in " + compat::str_i64(out) + " out";
    std::vector<std::pair<std::string, std::string>> pairs;  // product code, plug-in id code
    for (const PlugProduct& p : list) {
      if (p.maker != maker) continue;
      for (const PlugType& t : p.types) {
        // The evidence is every type3 type of the maker with this width. Types guessed earlier for
        // the maker's other plug-ins are in the list as well and count like the rest.
        if (t.type3 && t.inputs == in && t.outputs == out) pairs.emplace_back(p.product, t.plugin_id);
      }
    }
    const std::string n = compat::str_i64(static_cast<std::int64_t>(pairs.size()));
    std::string code;
    std::string note;
    bool ruled = false;
    if (pairs.empty()) {
      failed.push_back(io + ": no plug-in of its maker in the lists has a " + io + " type");
      continue;
    }
    // JUCE's numbering.
    const std::string jc_fx = juce_type_code(in, out, false);
    const std::string jc_inst = juce_type_code(in, out, true);
    // pairs is not empty here, so all_of cannot hold for want of entries. Either JUCE form counts
    // as evidence, but the code made follows whether this plug-in is an instrument.
    if (std::all_of(pairs.begin(), pairs.end(),
                    [&](const auto& e) { return e.second == jc_fx || e.second == jc_inst; })) {
      code = juce_type_code(in, out, instrument);
      note = "JUCE's, as its maker's " + n + " plug-in(s) of this width";
      ruled = true;
    }
    // Letters by position.
    if (!ruled) {
      const std::vector<std::uint32_t> guessed_cps = utf8_codepoints(product);
      std::string built;
      bool all_constant = true;
      bool fits = true;
      for (std::size_t k = 0; k < 4 && fits; ++k) {
        std::vector<std::uint32_t> ids;
        for (const auto& e : pairs) ids.push_back(cp_at(utf8_codepoints(e.second), k));
        // A position where all ids agree is copied as it is, whatever the product codes hold
        // there. With a single pair every position agrees, so that plug-in's id is taken whole.
        if (std::all_of(ids.begin(), ids.end(), [&](std::uint32_t v) { return v == ids[0]; })) {
          built += compat::utf8_encode({ids[0]});
          continue;
        }
        all_constant = false;
        std::uint32_t diff = 0;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
          // Where the ids vary, the distance from the product's letter must be the same in every
          // pair. Products "AbC1" and "AbD1" with ids "AbCm" and "AbDm" have distance 0 at the
          // third place, so "AbE1" gets "AbEm". The mask makes the distance wrap within one byte.
          const std::uint32_t d = (ids[i] - cp_at(utf8_codepoints(pairs[i].first), k)) & 0xFF;
          if (i == 0) {
            diff = d;
          } else if (d != diff) {
            fits = false;
            break;
          }
        }
        if (!fits) break;
        const std::uint32_t v = (cp_at(guessed_cps, k) + diff) & 0xFF;
        built += compat::latin1_to_utf8(std::string(1, static_cast<char>(v)));
      }
      if (fits) {
        code = built;
        note = "its maker's " + n + " plug-in(s) of this width: " +
               (all_constant ? "one id" : "letters from the product code");
        ruled = true;
      }
    }
    // The commonest code.
    std::vector<std::pair<std::string, std::uint32_t>> distinct;
    for (const auto& e : pairs) {
      auto it = std::find_if(distinct.begin(), distinct.end(), [&](const auto& d) { return d.first == e.second; });
      if (it == distinct.end()) {
        distinct.emplace_back(e.second, 1);
      } else {
        ++it->second;
      }
    }
    if (!ruled) {
      const auto sorted = sort_by_count(distinct);
      const std::uint64_t w = sorted[0].second;
      // Needs at least three types and a true majority: 2 of 3 passes, as 4 > 3, while 2 of 4 does
      // not. Ids starting with "jca" are kept out, because they number one plug-in's own layouts
      // and say nothing about another.
      if (pairs.size() >= 3 && 2 * w > pairs.size() && !starts_with(sorted[0].first, "jca")) {
        code = sorted[0].first;
        note = "the commonest id of its maker's plug-ins of this width (" + compat::str_i64(static_cast<std::int64_t>(w)) +
               " of " + n + ")";
        ruled = true;
      }
    }
    if (!ruled) {
      std::set<std::string> codes;
      for (const auto& d : distinct) codes.insert(d.first);
      const std::string r = "its maker's " + io + " types follow no one rule (" + compat::join_keys(codes) + ")";
      // When all the ids are of this older numbering the width is given up, even if the plug-in is
      // known to be JUCE's.
      if (std::all_of(pairs.begin(), pairs.end(), [](const auto& e) { return starts_with(e.second, "jca"); })) {
        failed.push_back(io + ": " + r + "; they are JUCE's older numbering, an ordinal of each plug-in's own layouts");
        continue;
      }
      // The framework's own numbering comes last because the maker's types did not follow one
      // rule; the note keeps that finding.
      if (kind == "juce") {
        code = juce_type_code(in, out, instrument);
        note = "JUCE's (" + r + ")";
      } else if (kind == "dplug") {
        code = dplug_type_code(product, in, out);
        note = "dplug's (" + r + ")";
      } else {
        failed.push_back(io + ": " + r);
        continue;
      }
    }
    // A code must have exactly four characters, counted as code points. This catches codes built
    // from short products or copied from ids of another length.
    if (utf8_codepoints(code).size() != 4) {
      failed.push_back(io + ": " + note);
      continue;
    }
    PlugType t;
    t.plugin_id = code;
    t.inputs = in;
    t.outputs = out;
    t.input_stem = in == 1 ? 0 : 1;
    t.output_stem = out == 1 ? 0 : 1;
    t.has_name = t.has_effect_id = t.has_sidechain = t.has_gestalt41 = t.has_maker_name = true;
    t.name = plain;
    t.effect_id = "com.quorvel.guess.";
    for (char c : plain) {
      // Only ASCII letters and digits go into the id: "Gain 2" gives "com.quorvel.guess.Gain2".
      if (is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) t.effect_id += c;
    }
    t.maker_name = parse_name(name);
    t.source = "guess";
    t.type3 = true;
    // Neither value can be read from the plug-in, so the maker's most frequent one is used, or the
    // fallback when no type of the maker has it.
    t.sidechain_stem = commonest_value(list, maker, Commonest::sidechain, -100);
    t.gestalt41 = commonest_value(list, maker, Commonest::gestalt41, 0);
    made.emplace_back(t, note);
  }
  auto joined = [](const std::vector<std::string>& texts) { return compat::join(texts, "; "); };
  // The list has not been touched yet, so a refusal leaves no empty product behind.
  if (made.empty()) {
    return PlugMatch::none(guess.note + ", but no rule gives its type code (" + joined(failed) + ")");
  }
  PlugProduct* target = nullptr;
  for (PlugProduct& p : list) {
    if (p.maker == maker && p.product == product) {
      target = &p;
      break;
    }
  }
  if (target == nullptr) {
    list.push_back(PlugProduct{maker, product, {}});
    // The pointer is taken after the push, which may move the products in memory.
    target = &list.back();
  }
  std::string note = guess.note + "; its type ";
  for (std::size_t i = 0; i < made.size(); ++i) {
    target->types.push_back(made[i].first);
    if (i > 0) note += ", ";
    note += made[i].first.plugin_id + " for " + (made[i].first.inputs == 1 ? "mono" : "stereo") + " (" +
            made[i].second + ")";
  }
  // A width that failed is still reported beside the one that succeeded, so the note accounts for
  // both mono and stereo.
  if (!failed.empty()) note += "; none guessed for " + joined(failed);
  return PlugMatch::found(maker, product, note);
}

}  // namespace plugid
}  // namespace korrin
