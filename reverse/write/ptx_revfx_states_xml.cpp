// The JUCE "VC2!" XML states and the Antares parameter lists (see ptx_revfx_states.h).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>

#include "plugins/ptx_mm2plugs_xml.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_states.h"

namespace korrin::revfx {
namespace {

// Converts plug-in states held as a four-byte magic, a length and XML text. juce_xml_state checks
// the payload against the session's bounds, changes the parameter ids by signature, then wraps the
// text in a VST2 bank or a JUCE state header. The ids change in one of two ways: a fixed set of
// renames in place, or a parameter list rebuilt from a table. antares_plain_chunk applies only the
// renames and keeps the chunk's own framing. Parsed pieces are views into the caller's bytes,
// which must stay alive through the call.
constexpr std::string_view kParamOpen = "<PARAM id=\"";

std::string_view text_of(const char* p) { return p == nullptr ? std::string_view() : std::string_view(p); }

// Does no bounds check: the caller must know that four bytes exist from `at` on.
std::uint32_t u32_le(std::string_view s, std::uint64_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters because toupper is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The 32 characters after the ident's "{" when its text from the "{" is longer than 32.
std::optional<std::string_view> class_digits(const PluginRow& row) {
  const std::string_view ident = text_of(row.ident);
  const std::size_t brace = ident.find('{');
  // Counted from the brace itself, so 33 characters is the least that leaves 32 digits after it.
  if (brace == std::string_view::npos || ident.size() - brace <= 32) return std::nullopt;
  return ident.substr(brace + 1, 32);
}

// False also when the ident has no class digits, which sends juce_xml_state to the VST2 bank.
bool juce_flag(const PluginRow& row) {
  const auto digits = class_digits(row);
  if (!digits) return false;
  const std::string u = upper(*digits);
  return u.starts_with("ABCDEF019182FAEB") || u == "565354564D723241564F58205448524F" ||
         u == "565354415438314175746F2D54756E65";
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "AntrAPan"'s ids: Pro Tools' id, then the id its VST build reads.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kPanRenames = {{
    {"bypa", "MasterBypass"},   {"vrpu", "InputType_ID"},    {"sld1", "RetuneSpeed_ID"},
    {"kypu", "Key_ID"},         {"scpu", "Scale_ID"},        {"butc", "CKey_ID"},
    {"butC", "CSharpKey_ID"},   {"butd", "DKey_ID"},         {"butD", "DSharpKey_ID"},
    {"bute", "EKey_ID"},        {"butf", "FKey_ID"},         {"butF", "FSharpKey_ID"},
    {"butg", "GKey_ID"},        {"butG", "GSharpKey_ID"},    {"buta", "AKey_ID"},
    {"butA", "ASharpKey_ID"},   {"butb", "BKey_ID"},         {"papu", "Pattern_ID"},
    {"busy", "HostSynch_ID"},   {"dil1", "GestureTempo_ID"}, {"butr", "Trigger_ID"},
    {"sld2", "PatternSpeed_ID"}, {"sld3", "Tracking_ID"},    {"dil7", "TempoSynchLen_ID"},
    {"HumK", "Humanize_ID"},
}};

// "VC2!", u32 LE length of the text less one, the text.
std::string vc2_block(std::string_view magic, std::string_view text) {
  std::string out(magic);
  // A text of 100 bytes stores 99. The text must not be empty, or the subtraction wraps to
  // 0xFFFFFFFF.
  append_u32(out, static_cast<std::uint32_t>(text.size() - 1));
  out += text;
  return out;
}

}  // namespace

std::string rename_param_ids(std::string_view text) {
  std::string out(text);
  // A renamed element is not renamed again: each pair looks only at elements no pair has
  // changed. The written ids are all longer than four characters and never a Pro Tools id, so
  // an element changed by one pair cannot match a later pair.
  for (const auto& [from, to] : kPanRenames) {
    // The closing quote keeps a short id from matching the start of a longer one; case counts,
    // since "butc" and "butC" are different keys.
    const std::string old_tag = std::string(kParamOpen) + std::string(from) + "\"";
    const std::size_t at = out.find(old_tag);
    if (at == std::string::npos) continue;
    out.replace(at, old_tag.size(), std::string(kParamOpen) + std::string(to) + "\"");
  }
  return out;
}

// Output follows the table's row order, not the text's. Ids in the text that no row names are
// dropped, and rows without a value in the text get their default. A text without rows or without
// the expected elements comes back unchanged.
std::string rewrite_param_list(std::string_view s, std::string_view signature) {
  std::vector<const mm2plugs::XmlIdRow*> rows;
  for (const mm2plugs::XmlIdRow& row : mm2plugs::xml_id_table()) {
    if (row.key == signature) rows.push_back(&row);
  }
  if (rows.empty()) return std::string(s);
  const std::size_t a = s.find("<Parameters><");
  const std::size_t b = s.find("</Parameters>");
  if (a == std::string_view::npos || b == std::string_view::npos || b < a) return std::string(s);
  // 12 is the length of "<Parameters>", so a + 12 is the "<" of the element nested inside it.
  const std::size_t tag_end = s.find('>', a + 12);
  if (tag_end == std::string_view::npos || tag_end > b) return std::string(s);
  const std::string_view start_tag = s.substr(a + 12, tag_end + 1 - (a + 12));
  // Always found, because start_tag ends with ">".
  const std::size_t name_end = start_tag.find_first_of(" >", 1);
  const std::string_view element = start_tag.substr(1, name_end - 1);

  std::map<std::string_view, std::string_view> values;
  std::size_t from = a;
  while (true) {
    const std::size_t p = s.find(kParamOpen, from);
    if (p == std::string_view::npos || p >= b) break;
    const std::size_t id_at = p + kParamOpen.size();
    const std::size_t id_end = s.find('"', id_at);
    if (id_end == std::string_view::npos) break;
    const std::size_t marker = s.find("value=\"", id_end);
    if (marker == std::string_view::npos) break;
    const std::size_t value_at = marker + 7;
    const std::size_t value_end = s.find('"', value_at);
    if (value_end == std::string_view::npos || value_end > b) break;
    // A repeated id keeps its last value. Values stay raw text, so XML escapes pass through
    // untouched.
    values[s.substr(id_at, id_end - id_at)] = s.substr(value_at, value_end - value_at);
    from = value_end + 1;
  }

  std::string t = "<Parameters>";
  t += start_tag;
  for (const mm2plugs::XmlIdRow* row : rows) {
    std::string_view value = row->default_value;
    if (!row->pro_tools_id.empty()) {
      const auto it = values.find(row->pro_tools_id);
      if (it != values.end()) value = it->second;
    }
    t += kParamOpen;
    t += row->reaper_id;
    t += "\" value=\"";
    t += value;
    t += "\"/>";
  }
  t += "</";
  t += element;
  t += ">";
  std::string out(s.substr(0, a));
  out += t;
  // Starts at "</Parameters>" itself, which is why t closes only the inner element.
  out += s.substr(b);
  return out;
}

std::string product_code_of(const StateInsert& insert, const PluginRow& row) {
  const std::string& sig = insert.signature;
  if (sig == "JptrATLv") return "ATxL";
  if (sig.size() == 8 && text_of(row.ident).empty()) return sig.substr(4);
  if (const auto digits = class_digits(row)) {
    std::string bytes;
    for (std::size_t i = 0; i < 32; i += 2) {
      const int hi = hex_digit((*digits)[i]);
      const int lo = hex_digit((*digits)[i + 1]);
      // Stopping at a non-hex digit leaves fewer than 16 bytes, so the size check below rejects
      // the result.
      if (hi < 0 || lo < 0) break;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    if (bytes.size() == 16 && bytes.starts_with("VST")) return bytes.substr(4, 4);
  }
  if (sig.size() > 7) return sig.substr(sig.size() - 4);
  return "????";
}

std::uint32_t chunk_version(std::string_view text) {
  const std::string_view window = text.substr(0, std::min<std::size_t>(text.size(), 512));
  // Without this return, window.size() - 16 would wrap for a short text and the loop would run
  // past the window.
  if (window.size() <= 15) return 0;
  constexpr std::string_view kKey = "ChunkVersion=\"";
  for (std::size_t i = 0; i <= window.size() - 16; ++i) {
    if (window.compare(i, kKey.size(), kKey) != 0) continue;
    // sscanf needs a terminated text: the digits after the quote, at most 40 bytes of them.
    const std::string after(text.substr(i + kKey.size(), 40));
    unsigned major = 0, minor = 0, patch = 0;
    if (std::sscanf(after.c_str(), "%u.%u.%u", &major, &minor, &patch) < 1) return 0;
    // "9.1.2" gives 0x090102. Parts that are absent stay 0, and minor and patch keep only their
    // low eight bits.
    return major << 16 | ((minor << 8) & 0xFFFFu) | (patch & 0xFFu);
  }
  return 0;
}

std::string antares_plain_chunk(std::string_view chunk) {
  const std::uint64_t n = chunk.size();
  if (n <= 7) return std::string(chunk);
  // Summed in 64 bits, so a stored 0xFFFFFFFF becomes 4294967296 instead of wrapping to 0.
  const std::uint64_t m = std::uint64_t{u32_le(chunk, 4)} + 1;
  if (m == 0 || m + 8 > n) return std::string(chunk);
  const std::string renamed = rename_param_ids(chunk.substr(8, m));
  if (renamed.size() - 1 > 0xFFFFFFFFu) return {};
  // The length is written afresh because renaming grows the text: "bypa" to "MasterBypass" adds
  // eight bytes.
  std::string out = vc2_block(chunk.substr(0, 4), renamed);
  // Bytes after the counted text are carried over as they were.
  out += chunk.substr(8 + m);
  return out;
}

// Returns nullopt when the row is neither VST3 nor wrapped, and an empty string when it is wrapped
// or the payload does not fit.
std::optional<std::string> juce_xml_state(const StateInsert& insert, const PluginRow& row,
                                          std::string_view session) {
  if (!vst3_form(row)) {
    if (wrapped_row(row)) return std::string();
    return std::nullopt;
  }
  const std::uint64_t o = insert.payload_offset;
  const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, session.size());
  // Testing o > end first keeps the unsigned end - o from wrapping.
  if (o > end || end - o < 8) return std::string();
  const std::uint64_t m = std::uint64_t{u32_le(session, o + 4)} + 1;
  // With 108 bytes left after o, the text may be at most 100 long, a stored length of 99.
  if (m > end - o - 8) return std::string();
  const std::string_view magic = session.substr(o, 4);
  const std::string_view text = session.substr(o + 8, m);
  if (insert.signature == "AntrAPan") {
    const std::string x = rename_param_ids(text);
    return juce_vst2_bank(product_code_of(insert, row), chunk_version(x), magic, x);
  }
  const std::string x = rewrite_param_list(text, insert.signature);
  // "JptrATLv" takes the bank whatever its class digits say.
  if (insert.signature == "JptrATLv" || !juce_flag(row)) {
    return juce_vst2_bank(product_code_of(insert, row), chunk_version(x), magic, x);
  }
  std::string y = vc2_block(magic, x);
  // These eight zero bytes follow the block and are not counted in its length field.
  if (insert.signature == "AntrSlce") y += std::string(8, '\0');
  return juce_state_header(y);
}

}  // namespace korrin::revfx
