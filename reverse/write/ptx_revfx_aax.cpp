// Module revfx (AAX inserts and polarity entries).
#include "write/ptx_revfx_aax.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "decode/ptx_ptxread_inserts.h"
#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revfx {

using revrpp::appendf;

namespace {

constexpr std::uint32_t kPolaritySeed = 0x504F4C00;
constexpr std::uint64_t kHeadLength = 17;  // block header, channel count and data length
constexpr std::uint64_t kChunkHead = 56;   // length, version, codes, plug-in id, name, id
constexpr std::uint64_t kRawMost = 72;     // records up to this size are always written whole

// Each byte is widened to 32 unsigned bits before its shift, since a top byte of 0x80 or more
// would reach the sign bit of a promoted int. A record mixes both orders: its block size is
// little-endian (le32), its chunk fields are big-endian.
std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

void hex_into(std::string& out, std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  for (const char ch : bytes) {
    // Where char is signed, a byte such as 0xF0 would be negative here and index outside the
    // digits.
    const auto b = static_cast<unsigned char>(ch);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
}

void base64_block(std::string& out, std::string_view bytes) {
  for (const std::string& line : base64_lines(bytes)) out += "        " + line + "\n";
}

// The double quote is left out although it prints: the text is written between double quotes and
// would end early.
bool printable(unsigned char b) { return b >= 0x20 && b <= 0x7E && b != '"'; }

// An empty view counts as all zero, so a text that fills its field to the last byte, leaving no
// padding, still passes.
bool all_zero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// Gives 64 fields: the first parameter's value, then 63 dashes for parameters that are not set.
std::string parameter_line(int first) {
  std::string line = std::to_string(first);
  for (int i = 0; i < 63; ++i) line += " -";
  return line;
}

std::string polarity_display(int flips) {
  const char* text = flips == 1   ? "Trim polarity, left channel"
                     : flips == 2 ? "Trim polarity, right channel"
                                  : "Trim polarity";
  return append_paren(text, "Channel Polarity Control");
}

void polarity_entry(std::string& out, int bypass, const std::string& display, const std::string& params,
                    std::uint32_t fxid, const char* holds) {
  appendf(out,
          "      BYPASS %d 0 0\n      <JS IX/StereoPhaseInvert \"%s\"\n        %s\n      >\n"
          "      FLOATPOS 0 0 0 0\n      FXID %s\n      WAK 0 0\n",
          bypass, display.c_str(), params.c_str(), revutil::guid_text(fxid).c_str());
  if (revrpp::writer().model_output) appendf(out, "      <PROTOOLS\n        NOT_AN_INSERT holds=%s\n      >\n", holds);
}

// Compares addresses, not contents, so both sides must point at the same PluginInsert objects. A
// null list holds nothing.
bool contains(const std::vector<const PluginInsert*>* list, const PluginInsert* insert) {
  return list != nullptr && std::find(list->begin(), list->end(), insert) != list->end();
}

}  // namespace

// Tries the readable forms first and falls back to hex, so no byte is dropped except zero padding
// and the length byte. An empty field gives an empty pair of quotes.
std::string printable_text(std::string_view bytes, bool id_mode) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t first_bad = 0;
  while (first_bad < bytes.size() && printable(at(first_bad))) ++first_bad;
  if (first_bad == bytes.size()) return "\"" + std::string(bytes) + "\"";
  if (id_mode) {
    if (at(first_bad) == 0 && all_zero(bytes.substr(first_bad)))
      return "\"" + std::string(bytes.substr(0, first_bad)) + "\"";
    // Reads the first byte as a text length. The bytes 03 61 62 63 00 give n = 3, three printable
    // bytes and a zero rest, so the result is p"abc". A length of 0, or one reaching past the
    // field, goes to hex.
    const std::size_t n = at(0);
    if (n > 0 && n < bytes.size()) {
      bool ok = true;
      for (std::size_t i = 1; i <= n && ok; ++i) ok = printable(at(i));
      if (ok && all_zero(bytes.substr(n + 1))) return "p\"" + std::string(bytes.substr(1, n)) + "\"";
    }
  }
  std::string out = "0x";
  hex_into(out, bytes);
  return out;
}

void write_aax_insert(std::string& out, const PluginInsert* insert, std::string_view session,
                      std::string_view as_word) {
  if (!revrpp::writer().model_output || insert == nullptr || session.empty()) return;
  const std::uint64_t start = insert->block_offset;
  // The fixed reads below end at offset 36 (eight code bytes from 25, four id bytes from 33),
  // hence 37. Testing start against the size first keeps the unsigned subtraction from wrapping.
  if (start > session.size() || session.size() - start < 37) return;
  const auto* rec = reinterpret_cast<const unsigned char*>(session.data() + start);

  out += "      <PROTOOLS\n        AAX_INSERT codes=";
  hex_into(out, session.substr(start + 25, 8));
  appendf(out, " label=%s channels=%d bypass=%d inactive=%d", revutil::quote_rpp(insert->label).c_str(),
          insert->channels, insert->bypassed != 0 ? 1 : 0, insert->inactive != 0 ? 1 : 0);
  if (insert->key_input >= 0) appendf(out, " key_input=%d", insert->key_input);
  // Slots 0 to 9 become the letters A to J; any other value leaves the field out.
  if (insert->slot >= 0 && insert->slot <= 9) appendf(out, " slot=%c", static_cast<char>('A' + insert->slot));
  if (insert->multi_mono == 1) out += " multi_mono=linked";
  if (insert->multi_mono == 2) out += " multi_mono=unlinked";
  if (insert->has_key_path != 0) appendf(out, " key_path_id=%08x%08x", insert->key_path_id.high, insert->key_path_id.low);
  out += " as=" + std::string(as_word) + "\n";

  const std::uint64_t size = le32(rec + 3);
  // The stored size does not count the 7 bytes up to its own end: a size of 100 means a record of
  // 107 bytes. The sum is made in 64 bits, so even the largest size cannot wrap.
  const std::uint64_t length = size + 7;
  // A record whose stored size runs past the session bytes has no bytes to carry.
  if (size != 0 && length <= session.size() - start) {
    const std::string_view record = session.substr(start, length);
    bool chunked = false;
    // Head and first chunk head take 17 + 56 = 73 bytes, so a record longer than 72 lets the first
    // pass read a whole chunk head without a bounds test of its own.
    if (length > kRawMost) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
      const std::uint32_t plugin = be32(rec + 33);
      std::uint64_t f = kHeadLength;
      do {
        const std::uint64_t b = be32(rec + f);
        // A chunk shorter than its own head is refused, which also keeps a zero length from
        // looping forever. On a break f stays at the refused chunk, so the tail test below covers
        // everything from there on.
        if (b < kChunkHead || f + b > length) break;
        // Every chunk must repeat the codes and plug-in id of the first. For the chunk at 17 these
        // are bytes 25 and 33 themselves, so the test first matters at the second chunk.
        if (record.compare(f + 8, 8, record.substr(25, 8)) != 0 || be32(rec + f + 16) != plugin) break;
        chunks.emplace_back(f, b);
        f += b;
      } while (f + kChunkHead <= length);
      // With length 200 and one chunk of 150 bytes, f ends at 167 and 33 bytes remain. If they are
      // zero, the record is written in chunks with zeros=33; one other byte among them sends the
      // whole record out as a single blob instead.
      chunked = !chunks.empty() && (f == length || all_zero(record.substr(f)));
      if (chunked) {
        out += "        AAX_RECORD bytes=" + std::to_string(length) + " head=";
        hex_into(out, record.substr(0, kHeadLength));
        appendf(out, " plugin=%08lx zeros=%lu chunks=%lu\n", static_cast<unsigned long>(plugin),
                static_cast<unsigned long>(length - f), static_cast<unsigned long>(chunks.size()));
        for (const auto& [at, b] : chunks) {
          appendf(out, "        AAX_CHUNK id=%s version=%lu name=%s bytes=%lu\n",
                  printable_text(record.substr(at + 24, 32), true).c_str(),
                  static_cast<unsigned long>(be32(rec + at + 4)),
                  printable_text(record.substr(at + 20, 4), false).c_str(),
                  static_cast<unsigned long>(b - kChunkHead));
          base64_block(out, record.substr(at + kChunkHead, b - kChunkHead));
        }
      }
    }
    if (!chunked) {
      out += "        AAX_RECORD bytes=" + std::to_string(length) + "\n";
      base64_block(out, record);
    }
  }
  out += "      >\n";
}

void write_trim_polarity(std::string& out, const PluginInsert& insert) {
  const ChainTables& t = chain().tables;
  const auto it = t.trim_polarity.find(insert.block_offset);
  if (it == t.trim_polarity.end() || it->second < 1 || it->second > 3) return;
  const int flips = it->second;
  const int bypass = insert.bypassed != 0 ? 1 : (insert.inactive != 0 ? 1 : 0);
  // The id is derived from the insert's place in the session, so converting the same session again
  // yields the same FXID.
  polarity_entry(out, bypass, polarity_display(flips), parameter_line(flips),
                 static_cast<std::uint32_t>(insert.block_offset) ^ kPolaritySeed, "trim_polarity");
  RevCounts& c = chain_counts();
  // Bypass is tested before the flip, so a bypassed or inactive trim is counted here whichever
  // channels it flips.
  if (insert.bypassed != 0 || insert.inactive != 0) {
    ++c.trims_bypassed_in_slot;
  } else if (flips == 3) {
    ++c.trim_flips_in_slot;
  } else {
    ++c.trim_flips_one_side;
  }
}

void write_polarity_split(std::string& out, const std::string& track_key) {
  const auto& splits = revrpp::writer().polarity_split;
  const auto it = splits.find(track_key);
  if (it == splits.end()) return;
  if (chain().tables.no_stand_ins) {
    // The one-sided flip stays unwritten: the track is named as left upright.
    ++chain_counts().trim_one_side_tracks;
    return;
  }
  const bool left = it->second == 1;
  const std::uint32_t first = track_key.empty() ? 0u : static_cast<unsigned char>(track_key[0]);
  // For the key "A1" this is 0x410000 ^ 2 ^ 0x504F4C00 = 0x500E4C02. An empty key uses 0 for its
  // first byte.
  const std::uint32_t fxid = (first << 16) ^ static_cast<std::uint32_t>(track_key.size()) ^ kPolaritySeed;
  polarity_entry(out, 0, polarity_display(left ? 1 : 2), parameter_line(left ? 1 : 2), fxid, "polarity_split");
  ++chain_counts().trim_one_side_upright;
}

void count_trim_polarity(const std::string& track_key, const std::string& track_name, int& total, int& left,
                         int& right) {
  // Cleared before the early returns, so the caller reads zeros whenever nothing qualifies.
  total = left = right = 0;
  const ChainTables& t = chain().tables;
  if (!t.lists_available || t.no_stand_ins) return;
  const auto trims = t.polarity_trims.find(track_key);
  if (trims == t.polarity_trims.end()) return;
  const auto& widths = revrpp::writer().track_widths;
  const auto width = widths.find(track_name);
  // Tracks wider than two channels have no left and right to split and report zeros; a track
  // without a known width is still counted.
  if (width != widths.end() && width->second > 2) return;
  const std::vector<const PluginInsert*>* list = insert_list_of(track_name);
  for (const PluginInsert* trim : trims->second) {
    if (trim == nullptr || t.trim_gains.count(trim->block_offset) == 0) continue;
    if (t.fx_bypass_mode == 2 && (trim->bypassed != 0 || trim->inactive != 0)) continue;
    // The polarity list is found by track key but the chain by track name, so only trims that are
    // really in this chain count.
    if (!contains(list, trim)) continue;
    if (t.trims_with_polarity.count(trim->block_offset) != 0) {
      const auto flips = t.trim_polarity.find(trim->block_offset);
      if (flips == t.trim_polarity.end()) continue;
      // A trim coded 3 adds one to left and one to right, never to total; total takes only trims
      // outside trims_with_polarity.
      left += (flips->second & 1) != 0 ? 1 : 0;
      right += (flips->second & 2) != 0 ? 1 : 0;
    } else {
      ++total;
    }
  }
}

const char* stock_plugin_name(const PluginInsert& insert) {
  if (insert.signature.size() < 8) return nullptr;
  const std::string_view sig = std::string_view(insert.signature).substr(0, 8);
  if (sig == "Digi47e3") return "EQ3 7-Band";
  if (sig == "Digi1be3") return "EQ3 1-Band";
  if (sig == "Digidn3c") return "Dyn3 Compressor/Limiter";
  if (sig == "Digidn3e") return "Dyn3 Expander/Gate";
  if (sig == "AVIDChSt") return "Channel Strip";
  return nullptr;
}

// The four signatures in the table need settings form 5 and exactly the listed number of values.
// The remaining stock plug-in is judged by reading its named values from the session bytes, so it
// is refused when these are empty.
bool stock_convertible(const PluginInsert& insert, std::string_view session) {
  if (insert.signature.size() < 8) return false;
  const std::string_view sig = std::string_view(insert.signature).substr(0, 8);
  static const std::map<std::string_view, std::size_t> counts = {
      {"Digi47e3", 38}, {"Digi1be3", 8}, {"Digidn3c", 14}, {"Digidn3e", 15}};
  const auto it = counts.find(sig);
  if (it != counts.end()) return insert.chunk_form == 5 && insert.values.size() == it->second;
  if (sig != "AVIDChSt" || session.empty()) return false;
  // The end is cut to the session's size, so a data_end past the bytes cannot lead the reader
  // outside them.
  const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, session.size());
  if (insert.block_offset >= end) return false;
  std::map<std::string, double> values;
  if (!ptxread::read_elck_values(reinterpret_cast<const std::uint8_t*>(session.data()), insert.block_offset, end,
                                 values))
    return false;
  for (const char* name : {"Cmp Ratio", "EQ Low Gain", "Filter 2 Type", "Sc Source"})
    if (values.count(name) == 0) return false;
  return true;
}

}  // namespace korrin::revfx
