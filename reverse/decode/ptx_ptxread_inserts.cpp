// Module ptxread, plug-in inserts: the insert blocks, their settings, the slot lists, the type
// names and the hardware inserts.
#include "decode/ptx_ptxread_inserts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>
#include <set>
#include <tuple>

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

namespace {

// Reads plug-in inserts and hardware inserts out of a session's flat block list.
// read_plugin_states builds one PluginInsert per insert block, has locate_settings find where its
// settings lie, then adds the enclosing strip and the parameter lanes. The settings themselves
// stay in the session bytes: a record holds an offset and length into them, or a list of decoded
// values. assign_slots is a later pass over the same vector and needs it sorted by block_offset,
// as read_plugin_states leaves its own records. The type-name, hardware and DigiTrim readers each
// work alone from the raw bytes.
constexpr uint16_t kInsert = 0x1038;
constexpr uint16_t kTypeName = 0x1017;
constexpr uint16_t kKeyBlock = 0x260E;
constexpr uint16_t kLaneHolder = 0x260F;
constexpr uint16_t kLaneRun = 0x260B;
constexpr uint16_t kHardware = 0x2612;
constexpr uint16_t kContainer = 0x2614;
constexpr uint16_t kSlotList = 0x2627;

bool printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
bool text_byte(uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || printable(c); }

// `tag` (of `n` bytes) lies at t and ends at or before `end`.
bool tag_at(const uint8_t* b, uint64_t t, uint64_t end, const char* tag, size_t n) {
  // Testing t <= end first keeps end - t from wrapping, and comparing n with that difference
  // avoids an overflow in t + n.
  return t <= end && n <= end - t && std::memcmp(b + t, tag, n) == 0;
}
bool tag_at(const uint8_t* b, uint64_t t, uint64_t end, const char* tag) {
  return tag_at(b, t, end, tag, std::strlen(tag));
}
bool zlib_at(const uint8_t* b, uint64_t t, uint64_t end) {
  // Matches the usual two-byte zlib headers. Two bytes are weak evidence, since the text "x^"
  // passes too, so tagged_form also demands plausible stored lengths before the stream.
  if (t + 2 > end || b[t] != 'x') return false;
  const uint8_t c = b[t + 1];
  return c == 0x9C || c == 0x01 || c == 0xDA || c == 0x5E;
}
// The bound passed to u32_at is at + 4, not the session length, so the caller must already have
// shown that the four bytes lie inside the data.
uint32_t le32(const uint8_t* b, uint64_t at) { return u32_at(b, at + 4, at); }
uint32_t be32(const uint8_t* b, uint64_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
// The bytes are gathered into an integer and copied bit for bit, so the result does not depend on
// the host's byte order or on alignment.
double be_double(const uint8_t* b, uint64_t at) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = (v << 8) | b[at + static_cast<uint64_t>(k)];
  double d = 0;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// The end (one past the closing brace) of the brace span opening at t, before `end`; 0 when
// it does not close or the work allowance runs out. Braces inside double-quoted strings do not
// count; a backslash makes the next byte ordinary.
uint64_t brace_span_end(const uint8_t* b, uint64_t t, uint64_t end, uint64_t& work) {
  // t must be at the opening brace, which raises depth to 1. For {"}"} the quoted brace is passed
  // over and the last one, at t + 4, brings depth back to 0, so the result is t + 5.
  int64_t depth = 0;
  bool quoted = false;
  for (uint64_t k = t; k < end; ++k) {
    // The allowance is the caller's and is shared by successive calls, so many unclosed braces
    // cannot make the scans quadratic. A caller tells an exhausted allowance from an unclosed span
    // by testing work for 0.
    if (work == 0) return 0;
    --work;
    const uint8_t c = b[k];
    if (c == '\\') {
      ++k;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == '{') {
      ++depth;
    } else if (!quoted && c == '}') {
      if (--depth == 0) return k + 1;
    }
  }
  return 0;
}

// The chunk container from block + 17: each entry's start and size (big-endian), accepted only
// when every entry passes and the chain ends at most 8 bytes before the data end.
struct Entry {
  uint64_t at = 0;
  uint32_t size = 0;
};
bool container_entries(const uint8_t* b, uint64_t block, uint64_t data_end, std::vector<Entry>& out) {
  out.clear();
  // Each entry is a 56-byte head plus payload, and its size counts both. Bytes 8 to 15 of each
  // head must equal those of the first, which lie at block + 25.
  uint64_t e = block + 17;
  while (e + 56 <= data_end) {
    const uint32_t size = be32(b, e);
    // A size of at least 56 keeps the walk moving forward and lets callers compute size - 56
    // without wrapping.
    if (size <= 55 || std::memcmp(b + e + 8, b + block + 25, 8) != 0) return false;
    out.push_back({e, size});
    e += size;
  }
  // The last entry may claim more than the data holds, so e <= data_end is tested before the
  // subtraction. With block 0, data end 300 and sizes 100 and 180, e goes 17, 117, 297; 3 bytes
  // are left over and the chain is accepted.
  return !out.empty() && e <= data_end && data_end - e <= 8;
}

// Payload not text: its first byte is not printable, or a non-zero byte follows its first
// byte that is not printable.
bool binary_payload(const uint8_t* b, uint64_t at, uint64_t n) {
  if (n == 0) return false;
  if (!printable(b[at])) return true;
  uint64_t k = at;
  while (k < at + n && printable(b[k])) ++k;
  // The byte that ends the printable run is skipped without being judged. "abc" 00 00 counts as
  // text, "abc" 00 01 as binary.
  for (++k; k < at + n; ++k)
    if (b[k] != 0) return true;
  return false;
}

std::string printable_run(const uint8_t* b, uint64_t length, uint64_t at, size_t max) {
  std::string s;
  while (at < length && s.size() < max && printable(b[at])) s += static_cast<char>(b[at++]);
  return s;
}

// The offset counts from the start of the session bytes, not from the insert block.
void set_payload(PluginInsert& in, int32_t form, uint64_t offset, uint64_t len) {
  in.chunk_form = form;
  in.payload_offset = offset;
  in.payload_length = static_cast<uint32_t>(len);
}

// The tagged forms 1-12 from the block start; true when one was fixed.
bool tagged_form(const uint8_t* b, uint64_t B, uint64_t de, PluginInsert& in, uint64_t& work) {
  static const uint8_t kForm10[] = {0x7B, 0x0A, 0x09, 'i', 'n', 'd', 'e', 'x', ' ', '=', ' '};
  static const uint8_t kForm7[] = {0x8D, 0x98, 0x85, 0x00};
  static const char kArchive[] = "22 serialization::archive";
  static const char kTree[] = "<PresetChunkXMLTree";
  // Also keeps de - 4 in the FFBS search below from falling before the block.
  if (de < B + 4) return false;
  for (uint64_t t = B; t + 4 <= de; ++t) {
    // A cheap filter in front of the string compares. A tag whose first byte is not listed here
    // would never be tried, so a new tag needs its byte added.
    switch (b[t]) {  // the first bytes of the tags below
      case 'F': case 'V': case '/': case 0x7B: case 0x8D: case 'x': case 'h': case '2': case 'H':
      case '<': case 'X':
        break;
      default:
        continue;
    }
    if (tag_at(b, t, de, "FFBS")) {
      uint64_t len = de - t;
      // Searches backwards, so the last FFEx counts, and the payload ends 12 bytes after that
      // tag's start. Without one, or when those 12 bytes are cut off, the payload runs to the data
      // end.
      for (uint64_t u = de - 4; u >= t + 4; --u) {
        if (std::memcmp(b + u, "FFEx", 4) == 0) {
          if (u + 12 <= de) len = u + 12 - t;
          break;
        }
      }
      set_payload(in, 1, t, len);
      return true;
    }
    if (tag_at(b, t, de, "VC2!")) {
      // A header cut by the data end holds what lies before it.
      const uint64_t len = t + 8 > de ? std::min<uint64_t>(9, de - t)
                                      : std::min<uint64_t>(uint64_t{le32(b, t + 4)} + 9, de - t);
      set_payload(in, 2, t, len);
      return true;
    }
    if (tag_at(b, t, de, "/*@Meta")) {
      set_payload(in, 6, t, de - t);
      return true;
    }
    if (tag_at(b, t, de, reinterpret_cast<const char*>(kForm10), sizeof kForm10)) {
      // An unclosed span is no match, and the scan goes on from the next byte with whatever
      // allowance is left.
      const uint64_t close = brace_span_end(b, t, de, work);
      if (close != 0) {
        set_payload(in, 10, t, close - t);
        return true;
      }
      continue;
    }
    // A failed form-7 or form-8 candidate moves on like the others: a stray tag before the
    // real one must not hide the insert's form.
    if (tag_at(b, t, de, reinterpret_cast<const char*>(kForm7), sizeof kForm7)) {
      if (t + 12 <= de) {
        // The stored length leaves out the 12 bytes up to and including itself, so a stored 100
        // means 112 bytes from t.
        const uint64_t len = uint64_t{le32(b, t + 8)} + 12;
        if (t + len <= de) {
          set_payload(in, 7, t, len);
          return true;
        }
      }
      continue;
    }
    if (t >= B + 7 && zlib_at(b, t, de)) {
      // The head words read below reach back to t - 16, which can lie before B because t may be as
      // low as B + 7. This test keeps them inside the session bytes.
      if (t >= 16) {
        const uint32_t q = le32(b, t - 8), u = le32(b, t - 4);
        // q counts the four-byte unpacked length as well as the stream. With q = 1004 the stream
        // is 1000 bytes from t, and those must end inside the data.
        if (q >= 12 && u >= 64 && t + q - 4 <= de) {
          set_payload(in, 8, t, q - 4);
          in.head_word_16 = le32(b, t - 16);
          in.head_word_12 = le32(b, t - 12);
          in.head_word_8 = q;
          in.unpacked_length = u;
          return true;
        }
      }
      continue;
    }
    if (tag_at(b, t, de, "hsin")) {
      if (t >= B + 12) {
        const uint32_t l = le32(b, t - 12);
        // The length at t - 12 counts from its own position, so l = 112 leaves 100 bytes from the
        // tag. The words 0 and 1 between them must match too, which weeds out a chance "hsin".
        if (l > 75 && t + l - 12 <= de && le32(b, t - 8) == 0 && le32(b, t - 4) == 1) {
          set_payload(in, 12, t, l - 12);
          return true;
        }
      }
      continue;
    }
    if (t + 25 <= de && tag_at(b, t, de, kArchive, 25)) {
      if (t >= B + 4) {
        const uint32_t r = le32(b, t - 4);
        // Accepted only when a second archive signature follows the first archive after a
        // four-byte gap. The payload covers just the first archive, r bytes long.
        if (r > 63 && t + r + 29 <= de && std::memcmp(b + t + r + 4, kArchive, 25) == 0) {
          set_payload(in, 11, t, r);
          return true;
        }
      }
      continue;
    }
    if (tag_at(b, t, de, "HXMC")) {
      // Here the tag is left out of the payload, whereas most of the other forms keep theirs.
      set_payload(in, 4, t + 4, de - (t + 4));
      return true;
    }
    if (tag_at(b, t, de, "<?xml")) {
      // Zero padding is cut back until at most one zero byte is left, so five trailing zeros
      // become one.
      uint64_t end = de;
      while (end >= t + 2 && b[end - 1] == 0 && b[end - 2] == 0) --end;
      set_payload(in, 3, t, end - t);
      return true;
    }
    if (tag_at(b, t, de, "XPst")) {
      if (t < B + 20) continue;
      // The big-endian size counts from its own position, 20 bytes before the tag, hence the end
      // at t + n - 20. Requiring n above 23 puts that end at or after t + 4, where the search
      // starts.
      const uint32_t n = be32(b, t - 20);
      if (n <= 23 || t + n - 20 > de) continue;
      const uint64_t e = t + n - 20;
      uint64_t q = t + 4;
      bool found = false;
      for (; q + 19 <= e && work > 0; ++q, --work)
        if (std::memcmp(b + q, kTree, 19) == 0) {
          found = true;
          break;
        }
      if (!found) continue;
      in.subcomp_code = xml_element_text(b, q, e, "PluginSubComp");
      // Without a four-character code the form is given up and no later tag is tried. Returning
      // false sends locate_settings on to value_run and then to the general search.
      if (in.subcomp_code.size() != 4) {
        set_payload(in, 0, 0, 0);
        return false;
      }
      in.plugin_name = xml_element_text(b, q, e, "PluginName");
      const std::string setup = xml_element_text(b, q, e, "ActiveSetup");
      // setA stands unless the setup name begins with SETUP_ and a capital letter, so "SETUP_B"
      // gives "setB".
      in.active_setup = "setA";
      if (setup.size() > 6 && setup.compare(0, 6, "SETUP_") == 0 && setup[6] >= 'A' && setup[6] <= 'Z')
        in.active_setup = std::string("set") + setup[6];
      set_payload(in, 9, q, e - q);
      return true;
    }
  }
  return false;
}

// The value run of form 5.
void value_run(const uint8_t* b, uint64_t B, uint64_t de, PluginInsert& in) {
  // Finds the first "d_" or "l_" from the block start, with room for at least five bytes.
  uint64_t s = B;
  while (s + 5 <= de && !((b[s] == 'd' || b[s] == 'l') && b[s + 1] == '_')) ++s;
  if (s + 5 > de) return;
  std::vector<float> best, list;
  // The distance from a record's start to its value is not stored, so four distances are tried and
  // the one that decodes the most records wins. On a tie the smaller distance stays.
  for (int gap : {4, 8, 12, 16}) {
    read_dl_values(b, s, de, gap, list);
    if (list.size() > best.size()) best = list;
  }
  // A run that starts more than 81 bytes into the block is not taken for the value form, and the
  // insert is left for find_chunk_payload.
  if (best.empty() || s > B + 81) return;
  in.chunk_form = 5;
  in.payload_offset = s;
  in.values = std::move(best);
  uint64_t offset = 0;
  uint32_t len = 0;
  int32_t count = 0;
  // An AAX chunk in the same container is noted in its own fields, while the form stays 5 with the
  // decoded values.
  if (elck_entries(b, B, de, offset, len, count)) {
    in.aax_chunk_offset = offset;
    in.aax_chunk_length = len;
    in.aax_chunk_count = count;
    in.aax_chunk_method = "AAX chunk after elck";
  }
}

// score ranks the candidates inside find_chunk_payload and is not stored in the insert. quality
// becomes 2 when the same bytes were found twice in a row.
struct Candidate {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string method;
  int32_t quality = 1;
  int score = 0;
};

std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

// Matches the literal tag, so an opening tag with attributes is not found. The text comes back
// raw, with entities left as they are, and a missing element looks the same as an empty one.
std::string xml_element_text(const uint8_t* bytes, uint64_t start, uint64_t end, const std::string& name) {
  if (start >= end) return {};
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const uint8_t* first = bytes + start;
  const uint8_t* last = bytes + end;
  const uint8_t* o = std::search(first, last, open.begin(), open.end());
  if (o == last) return {};
  const uint8_t* from = o + open.size();
  const uint8_t* c = std::search(from, last, close.begin(), close.end());
  if (c == last) return {};
  return std::string(from, c);
}

// Decodes back-to-back records: "d_" holds a big-endian double and "l_" a big-endian 32-bit
// integer, each gap bytes after the record's start. With gap 4 a "d_" record takes 12 bytes and
// the next must begin right there.
bool read_dl_values(const uint8_t* b, uint64_t start, uint64_t de, int gap, std::vector<float>& out) {
  out.clear();
  const uint64_t g = static_cast<uint64_t>(gap);
  uint64_t t = start;
  while (t + 2 <= de && b[t + 1] == '_' && (b[t] == 'd' || b[t] == 'l')) {
    const uint64_t v = t + g;
    if (b[t] == 'd') {
      // A record cut by the data end stops the run, but the values before it are kept.
      if (v + 8 > de) break;
      const double d = be_double(b, v);
      // Written as a negation so that NaN fails as well. One implausible number discards the whole
      // list, since it suggests that the distance is wrong; value_run then sees an empty list.
      if (!(d > -1e30 && d < 1e30)) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<float>(d));
      t = v + 8;
    } else {
      if (v + 4 > de) break;
      out.push_back(static_cast<float>(static_cast<int32_t>(be32(b, v))));
      t = v + 4;
    }
  }
  return !out.empty();
}

bool elck_entries(const uint8_t* b, uint64_t B, uint64_t de, uint64_t& offset, uint32_t& length,
                  int32_t& count) {
  offset = 0;
  length = 0;
  count = 0;
  // B + 73 is the end of the first entry's head (17 + 56), and B + 37 is offset 20 of that head.
  if (de < B + 73 || std::memcmp(b + B + 37, "elck", 4) != 0) return false;
  std::vector<Entry> entries;
  if (!container_entries(b, B, de, entries)) return false;
  for (size_t k = 1; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    // The first entry was checked above. Further "elck" entries and payloads under 32 bytes are
    // passed over.
    if (std::memcmp(b + e.at + 20, "elck", 4) == 0 || e.size - 56 < 32) continue;
    if (!binary_payload(b, e.at + 56, e.size - 56)) continue;
    // Only the first match is recorded, but all are counted, so that find_chunk_payload can refuse
    // an ambiguous container.
    if (count++ == 0) {
      offset = e.at + 56;
      length = e.size - 56;
    }
  }
  return offset != 0;
}

bool read_elck_values(const uint8_t* b, uint64_t B, uint64_t de, std::map<std::string, double>& out) {
  out.clear();
  std::vector<Entry> entries;
  if (de < B + 73 || !container_entries(b, B, de, entries)) return false;
  const Entry& e = entries.front();
  // The payload needs at least 12 bytes: four that are skipped and eight for the shortest record
  // the loop accepts.
  if (std::memcmp(b + e.at + 20, "elck", 4) != 0 || e.size - 56 <= 11) return false;
  const uint64_t end = e.at + e.size;
  uint64_t t = e.at + 56 + 4;
  while (t + 8 <= end) {
    if (!((b[t] == 'd' || b[t] == 'l') && b[t + 1] == '_')) break;
    uint64_t z = t + 2;
    while (z < end && b[z] != 0) ++z;
    if (z >= end) break;
    const std::string name(reinterpret_cast<const char*>(b + t + 2), z - t - 2);
    // The value starts at the next multiple of four after the name's closing zero, measured from
    // the record's start. "d_gain" has its zero at 6, so (6 + 1 + 3) / 4 * 4 puts the value at t +
    // 8.
    const uint64_t v = t + (z + 1 - t + 3) / 4 * 4;
    if (b[t] == 'd') {
      if (v + 8 > end) break;
      // A name that occurs twice keeps its last value. Values read before a broken record remain
      // in the map.
      out[name] = be_double(b, v);
      t = v + 8;
    } else {
      if (v + 4 > end) break;
      out[name] = static_cast<double>(static_cast<int32_t>(be32(b, v)));
      t = v + 4;
    }
  }
  return !out.empty();
}

// Gathers candidates from five sources and keeps the one with the best score. The return value
// says whether a search ran out of budget, not whether a payload was found; chunk_form 13 tells
// that.
bool find_chunk_payload(const uint8_t* b, uint64_t B, uint64_t de, PluginInsert& in, uint64_t budget) {
  Candidate best;
  bool cut = false;
  // Replaces the best candidate without comparing, so each caller must check the scores first.
  auto take = [&](uint64_t offset, uint64_t len, const char* method, int32_t quality, int score) {
    best = {offset, len, method, quality, score};
  };
  const uint64_t i0 = B + 33;
  // 1. a text body, then the first brace span of text
  if (i0 + 64 < de) {
    const uint64_t n = de - i0;
    if (n > 255) {
      uint64_t text = 0;
      for (uint64_t k = i0; k < de; ++k) text += text_byte(b[k]) ? 1 : 0;
      // Integer form of "at least 96 percent text": 1000 bytes need 960. The low score of 3 lets
      // most structured finds replace it.
      if (text * 100 >= n * 96) take(i0, n, "text (no tag)", 1, 3);
    }
    uint64_t work = budget;
    // Each open brace may be scanned to the data end, so all spans share one allowance. When it
    // runs out, the tag search in step 5 is skipped too.
    for (uint64_t j = i0; j + 64 < de; ++j) {
      if (b[j] != '{') continue;
      const uint64_t close = brace_span_end(b, j, de, work);
      if (work == 0) {
        cut = true;
        break;
      }
      if (close == 0 || close - j < 64) continue;
      uint64_t text = 0;
      for (uint64_t k = j; k < close; ++k) text += text_byte(b[k]) ? 1 : 0;
      if (text * 100 >= (close - j) * 90) {
        take(j, close - j, "braces balance", 1, 6);
        break;
      }
    }
  }
  // 2. AAX chunk data after a named 32-byte head
  if (de >= B + 105 && std::memcmp(b + B + 37, "elck", 4) != 0 && best.score <= 5) {
    // The 32 bytes from B + 41 must be a printable name followed by zeros up to B + 73, where the
    // payload then begins. A field of nothing but zeros passes as well.
    uint64_t k = B + 41;
    while (k < B + 73 && printable(b[k])) ++k;
    while (k < B + 73 && b[k] == 0) ++k;
    if (k == B + 73) take(B + 73, de - B - 73, "AAX chunk data", 1, 6);
  }
  // 3. the single AAX chunk after an "elck" entry
  {
    uint64_t offset = 0;
    uint32_t len = 0;
    int32_t count = 0;
    // With several binary entries there is no telling which one holds the settings, so only a
    // single one is taken.
    if (elck_entries(b, B, de, offset, len, count) && count == 1 && best.score != 6)
      take(offset, len, "AAX chunk after elck", 1, 6);
  }
  // 4. a stored length that closes the data
  if (B + 65 < de) {
    // Indexed by how far before the payload the length stands, from 4 to 24 bytes; a nearer length
    // is better evidence.
    static const int kDistanceScore[] = {5, 3, 3, 2, 2, 1};
    for (uint64_t i = B + 33; i + 32 < de; ++i)
      for (int di = 0; di < 6; ++di) {
        const uint64_t d = 4 * static_cast<uint64_t>(di + 1);
        if (i < B + d) continue;
        // the allowance a with i + (L - a) at the data end, when there is one
        const uint64_t l = le32(b, i - d), rest = de - i;
        // The stored length may also count up to 24 bytes of fields around it, in steps of four.
        // With 200 bytes left, 208 stored eight bytes before i gives an allowance of 8 and a score
        // of 3.
        if (rest < 64 || l < rest || l - rest > 24 || (l - rest) % 4 != 0) continue;
        if (kDistanceScore[di] > best.score) take(i, rest, "length closes", 1, kDistanceScore[di]);
      }
  }
  // 5. tags, zlib starts and text runs, each with the stored lengths before it
  if (B + 40 < de && !cut) {
    static const char* const kTags[] = {"VC2!", "FFBS", "XPst", "hsin", "FabF", "HXMC",
                                        "CMXH", "<?xml", "<AllData", "#AMS",
                                        "22 serialization::archive", "RIFF"};
    // text run length at each position, counted up to 200
    std::vector<uint8_t> run(de - B + 1, 0);
    // Filled from the data end backwards, so each run length follows from its neighbour's. The
    // extra zero element at de starts the chain, and the cap of 200 keeps the value within a byte.
    for (uint64_t k = de; k-- > B;) run[k - B] = text_byte(b[k]) ? static_cast<uint8_t>(std::min(200, run[k + 1 - B] + 1)) : 0;
    uint64_t spent = 0;
    auto same = [&](uint64_t x, uint64_t y, uint64_t m) {
      for (uint64_t k = 0; k < m; ++k) {
        ++spent;
        if (b[x + k] != b[y + k]) return false;
      }
      return true;
    };
    // Tries the six words before a start as its length and keeps any better candidate. It returns
    // false once the compare budget is used up, which ends the whole step.
    auto length_check = [&](uint64_t at, const char* method) {
      const bool text = std::strcmp(method, "text") == 0;
      for (int n = 6; n >= 1; --n) {
        const uint64_t d = 4 * static_cast<uint64_t>(7 - n);
        if (at < B + d) continue;
        const uint64_t l = le32(b, at - d);
        if (l <= 31 || l > de - B) continue;
        for (uint64_t a = 0; a <= 24; a += 4) {
          // The allowance a covers header fields that the stored length may include. This test
          // keeps l - a at 32 or more and from wrapping.
          if (l < a + 32) continue;
          const uint64_t la = l - a;
          if (at + la > de) continue;
          // Ending exactly at the data end counts 6, ending within 64 bytes of it 3.
          int c = at + la == de ? 6 : (de - (at + la) < 65 ? 3 : 0);
          const uint64_t m = std::min<uint64_t>(la, 4096);
          int32_t quality = 1;
          // The same bytes again right after the candidate, or four bytes later, are strong proof
          // that its length is right. At most 4096 bytes are compared.
          if ((at + 2 * la <= de && same(at, at + la, m)) || (at + 2 * la + 4 <= de && same(at, at + la + 4, m))) {
            c += 6;
            quality = 2;
          } else if (text && c == 0) {
            continue;
          }
          // n is 6 for the word directly before the start and 1 for the farthest. A tag with its
          // length directly before it that closes the data scores 6 + 6 + 8 = 20, plain text in
          // the same place 12.
          const int score = c + n + 8 - (text ? 8 : 0);
          if (score > best.score || (score == best.score && at < best.offset)) take(at, la, method, quality, score);
          if (spent >= budget) return false;
        }
      }
      return true;
    };
    for (uint64_t p = B + 24; p + 17 < de && p + 8 <= de; ++p) {
      // read_plugin_states takes the insert's signature from this offset, so a tag here is not
      // treated as the start of a payload.
      if (p == B + 25) continue;
      const char* tag = nullptr;
      // The eleven characters are the first bytes of kTags plus zlib's 'x'. A tag added to that
      // table needs its first byte here as well.
      if (std::memchr("VFXhHC<#2Rx", b[p], 11) == nullptr && run[p - B] < 120) continue;
      for (const char* t : kTags)
        if (tag_at(b, p, de, t)) {
          tag = t;
          break;
        }
      bool more = true;
      if (tag != nullptr || zlib_at(b, p, de)) {
        // A bare tag at 7 beats everything steps 1 to 4 can give, which is at most 6. A bare zlib
        // start at 5 does not beat a balanced brace span.
        const int base = tag != nullptr ? 7 : 5;
        const char* method = tag != nullptr ? tag : "zlib";
        if (base > best.score || (base == best.score && p < best.offset)) take(p, de - p, method, 1, base);
        more = length_check(p, method);
      } else if (run[p - B] >= 120) {
        more = length_check(p, "text");
      }
      if (!more) {
        cut = true;
        break;
      }
    }
  }
  // 6. a weak or short candidate is no payload
  if (best.score <= 2 || best.length < 32) {
    in.payload_offset = 0;
    in.payload_length = 0;
    in.payload_method.clear();
    return cut;
  }
  in.chunk_form = 13;
  in.payload_offset = best.offset;
  in.payload_length = static_cast<uint32_t>(best.length);
  in.payload_method = best.method;
  in.payload_quality = best.quality;
  return cut;
}

// The order goes from explicit tags to scored guesses, and each step runs only if the one before
// fixed no form. True means only that the last search was cut short, which the caller reports.
bool locate_settings(const uint8_t* b, uint64_t B, uint64_t de, PluginInsert& in) {
  uint64_t work = kSearchBudget;
  if (tagged_form(b, B, de, in, work)) return false;
  value_run(b, B, de, in);
  if (in.chunk_form != 0) return false;
  return find_chunk_payload(b, B, de, in);
}

void read_plugin_states(const uint8_t* b, uint64_t length, std::vector<PluginInsert>& out,
                        std::vector<std::string>* notes) {
  const FlatBlocks flat = flat_block_list(b, length);
  const size_t count = flat.offset.size();
  std::vector<uint64_t> keys, containers;
  for (size_t k = 0; k < count; ++k) {
    // The binary searches below need these offsets ascending, so they depend on the order in which
    // flat_block_list returns blocks.
    if (flat.content_id[k] == kKeyBlock) keys.push_back(flat.offset[k]);
    if (flat.content_id[k] == kContainer) containers.push_back(flat.offset[k]);
  }
  // The strips, by kind, for the sweep that finds each insert's smallest strip.
  struct Span {
    uint64_t start, end;
    uint32_t size;
  };
  std::vector<Span> strips[2];
  for (size_t k = 0; k < count; ++k) {
    const uint16_t id = flat.content_id[k];
    if (id == kAudioStrip || id == kInstrumentStrip)
      strips[id == kAudioStrip ? 0 : 1].push_back({flat.offset[k], flat.offset[k] + 7 + flat.size[k], flat.size[k]});
  }
  // Records already in out belong to the caller. The sort, the strip sweep and the lane search all
  // start from this index.
  const size_t first = out.size();
  // Hostile nesting (insert blocks inside insert blocks, each searched to its end) must not
  // cost more than linear time: the settings searches share a budget of the session's size.
  WorkBudget work(length);
  bool out_of_work = false;
  for (size_t k = 0; k < count; ++k) {
    if (flat.content_id[k] != kInsert) continue;
    const uint64_t p = flat.offset[k];
    if (!fits(length, p, 33)) continue;
    const uint64_t end = p + 7 + flat.size[k];
    PluginInsert in;
    in.block_offset = p;
    in.data_end = end;
    // The stored data length is believed only if everything between its end and the block's end is
    // zero. With p = 1000, a block end of 1200 and 170 stored, the data ends at 1187 if bytes 1187
    // to 1199 are zero, else at 1200.
    const uint64_t de = p + 17 + uint64_t{u32_at(b, length, p + 13)};
    if (end - p >= 26 && de >= p + 33 && de < end) {
      uint64_t z = de;
      while (z < end && b[z] == 0) ++z;
      if (z == end) in.data_end = de;
    }
    in.channels = b[p + 9];
    // Unprintable bytes become dots, so the signature is eight characters long whatever the block
    // holds.
    for (uint64_t q = p + 25; q < p + 33; ++q) in.signature += printable(b[q]) ? static_cast<char>(b[q]) : '.';
    in.label = printable_run(b, length, p + 33, 64);
    const bool searched = work.spend(in.data_end - p);
    // A refused insert is still listed, only without settings or preset name. The note is written
    // for the first refusal alone.
    if (!searched && !out_of_work && notes != nullptr)
      notes->push_back("plug-in insert " + in.signature + " at " + hex(p) +
                       " and those after it: their settings were not searched, the session's "
                       "inserts overlap beyond what a session holds");
    out_of_work = out_of_work || !searched;
    const bool cut = searched && locate_settings(b, p, in.data_end, in);
    if (cut && notes != nullptr)
      notes->push_back("plug-in insert " + in.signature + " at " + hex(p) +
                       ": the search for its settings stopped after " + std::to_string(kSearchBudget) +
                       " compared bytes; the best place found stands");
    // the preset name after "FFPr" or "ikdt"
    if (searched && in.data_end >= p + 16) {
      // From the first tag on, skips to a pair of zero bytes, then over all zeros, and reads the
      // name there. Names under two characters are dropped, and no second tag is tried.
      for (uint64_t t = p; t + 16 <= in.data_end; ++t) {
        if (!tag_at(b, t, in.data_end, "FFPr") && !tag_at(b, t, in.data_end, "ikdt")) continue;
        uint64_t z = t + 4;
        while (z + 1 < in.data_end && !(b[z] == 0 && b[z + 1] == 0)) ++z;
        while (z < in.data_end && b[z] == 0) ++z;
        const std::string name = printable_run(b, in.data_end, z, 60);
        if (name.size() >= 2) in.preset_name = name;
        break;
      }
    }
    // Takes the first key block at or after the insert's data; 0xFFFF there means no key input and
    // becomes -1.
    auto key = std::lower_bound(keys.begin(), keys.end(), in.data_end);
    if (key != keys.end() && fits(length, *key + 9, 2)) {
      const uint16_t v = u16_at(b, length, *key + 9);
      in.key_input = v == 0xFFFF ? -1 : v;
    }
    auto box = std::lower_bound(containers.begin(), containers.end(), in.data_end);
    if (box != containers.end()) {
      in.container_word = static_cast<int32_t>(u32_at(b, length, *box + 9));
      // The bypass flag is the byte just before the container block, while the inactive flag is
      // the byte just after the insert block.
      in.bypassed = *box > 0 && b[*box - 1] == 1 ? 1 : 0;
    }
    in.inactive = end < length && b[end] == 0 ? 1 : 0;
    out.push_back(std::move(in));
  }
  // The strip sweep and the lane owner search below, and later assign_slots, rely on ascending
  // offsets.
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                   [](const PluginInsert& x, const PluginInsert& y) { return x.block_offset < y.block_offset; });

  // The smallest strip holding each insert: a sweep over the inserts by offset, the strips
  // open at each one kept by (size, start) so the first of equal size wins.
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<Span>& list = strips[kind];
    std::set<std::tuple<uint32_t, uint64_t, uint64_t>> open;  // size, start, end
    using Closing = std::tuple<uint64_t, uint32_t, uint64_t>;  // end, size, start
    std::priority_queue<Closing, std::vector<Closing>, std::greater<Closing>> closing;
    size_t next = 0;
    for (size_t k = first; k < out.size(); ++k) {
      PluginInsert& in = out[k];
      const uint64_t p = in.block_offset;
      // With strips 100 to 900 and 200 to 500, an insert at 300 has both open and gets the second,
      // whose size is smaller.
      while (next < list.size() && list[next].start < p) {
        open.insert({list[next].size, list[next].start, list[next].end});
        closing.push({list[next].end, list[next].size, list[next].start});
        ++next;
      }
      while (!closing.empty() && std::get<0>(closing.top()) <= p) {
        const Closing c = closing.top();
        closing.pop();
        open.erase({std::get<1>(c), std::get<2>(c), std::get<0>(c)});
      }
      // Audio strips are swept first, so an instrument strip is used only where no audio strip was
      // found.
      if (in.strip_end == 0 && !open.empty()) {
        in.strip_start = std::get<1>(*open.begin());
        in.strip_end = std::get<2>(*open.begin());
      }
    }
  }

  // Parameter lanes: the first lane run inside each 0x260F, given to the last insert before it.
  std::vector<uint64_t> runs;
  for (size_t k = 0; k < count; ++k)
    if (flat.content_id[k] == kLaneRun) runs.push_back(flat.offset[k]);
  for (size_t k = 0; k < count; ++k) {
    if (flat.content_id[k] != kLaneHolder) continue;
    const uint64_t h = flat.offset[k], hend = h + 7 + flat.size[k];
    auto r = std::upper_bound(runs.begin(), runs.end(), h);
    if (r == runs.end() || *r >= hend) continue;
    const uint64_t run = *r;
    if (!fits(length, run, 39)) continue;
    const uint64_t size = size_of(b, length, run);
    const uint64_t n = u16_at(b, length, run + 25);
    // The block must hold the 39-byte head, n points of eight bytes and two bytes more; otherwise
    // the count is not believed and the lane is dropped.
    if (size + 7 < 8 * n + 41) continue;
    ParamLane lane;
    lane.ticks = u40_at(b, length, run + 27) != 0 ? 1 : 0;
    // Maps a signed 32-bit value so that 0 gives 0.5, 0x40000000 gives 1.0 and 0xC0000000 gives
    // 0.0. The points below use the same scale.
    lane.initial = static_cast<int32_t>(u32_at(b, length, run + 35)) * 0x1p-31 + 0.5;
    for (uint64_t j = 0; j < n; ++j) {
      const uint64_t at = run + 39 + 8 * j;
      lane.points.push_back({static_cast<double>(u32_at(b, length, at)),
                             static_cast<int32_t>(u32_at(b, length, at + 4)) * 0x1p-31 + 0.5});
    }
    // The lane's name and number lie directly after the run block, not inside it. A name with an
    // unprintable byte drops the lane.
    const uint64_t e = run + 7 + size;
    const uint64_t l = u32_at(b, length, e);
    if (!fits(length, e, 4) || l < 1 || l > 128 || !fits(length, e, l + 8)) continue;
    lane.name = printable_run(b, length, e + 4, static_cast<size_t>(l));
    if (lane.name.size() != l) continue;
    lane.number = u32_at(b, length, e + l + 4);
    // The second name is optional; if it is cut off or malformed, the lane is kept without it.
    if (fits(length, e, l + 20)) {
      const uint64_t m = u32_at(b, length, e + l + 16);
      if (m >= 1 && m <= 127) {
        const std::string second = printable_run(b, length, e + l + 20, static_cast<size_t>(m));
        if (second.size() == m) lane.second_name = second;
      }
    }
    auto owner = std::lower_bound(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), h,
                                  [](const PluginInsert& x, uint64_t at) { return x.block_offset < at; });
    // A holder that precedes all inserts of this call has no owner, and std::prev would step
    // outside the new records.
    if (owner == out.begin() + static_cast<std::ptrdiff_t>(first)) continue;
    std::prev(owner)->param_lanes.push_back(std::move(lane));
  }
}

namespace {

// The children of a slot list from its offset 11, while each starts with 'Z' and ends inside
// the list; at most 11.
std::vector<uint64_t> slot_children(const uint8_t* b, uint64_t length, uint64_t list, uint64_t end) {
  std::vector<uint64_t> out;
  uint64_t c = list + 11;
  while (out.size() < 11 && c + 9 <= end && b[c] == kMagic) {
    const uint64_t ce = end_of(b, length, c);
    // A zero size or a child reaching past the list ends the walk; the children found so far are
    // kept.
    if (size_of(b, length, c) == 0 || ce > end) break;
    out.push_back(c);
    c = ce;
  }
  return out;
}

// The path id of a key block (size above 21, body bytes 8..11 0x2A 0 0 0); false when none.
bool key_path(const uint8_t* b, uint64_t length, uint64_t key, uint64_t& id) {
  // The 20 bytes from offset 9 end at offset 29, just after the eight-byte id at offset 21.
  if (size_of(b, length, key) <= 21 || !fits(length, key + 9, 20)) return false;
  if (std::memcmp(b + key + 17, "\x2A\x00\x00\x00", 4) != 0) return false;
  id = u64_at(b, length, key + 21);
  return true;
}

const IoPath* known_path(const std::vector<IoPath>& paths, uint64_t id) {
  for (const IoPath& p : paths)
    if (p.id == id) return &p;
  return nullptr;
}

std::vector<uint64_t> offsets_of(const FlatBlocks& flat, uint16_t id) {
  std::vector<uint64_t> out;
  for (size_t k = 0; k < flat.offset.size(); ++k)
    if (flat.content_id[k] == id) out.push_back(flat.offset[k]);
  return out;
}

// Takes the first enclosing row in the order given, not the smallest, and falls back to the row's
// own name when it has no track name.
std::string row_track(const std::vector<StripRow>& rows, uint64_t start, uint64_t end, const char* none) {
  for (const StripRow& r : rows)
    if (r.start < start && r.end >= end) return r.track_name.empty() ? r.name : r.track_name;
  return none;
}

// These two bytes stand directly before the children, which slot_children reads from offset 11.
bool slot_list_at(const uint8_t* b, uint64_t length, uint64_t p) {
  return fits(length, p, 11) && b[p + 9] == 0x0B && b[p + 10] == 0x00;
}

}  // namespace

void assign_slots(const uint8_t* b, uint64_t length, const std::vector<IoPath>& paths,
                  std::vector<PluginInsert>& inserts) {
  const FlatBlocks flat = flat_block_list(b, length);
  const std::vector<uint64_t> keys = offsets_of(flat, kKeyBlock);
  std::map<uint64_t, const IoPath*> by_id;
  // For a repeated id the first path stays.
  for (const IoPath& p : paths) by_id.emplace(p.id, &p);
  for (size_t k = 0; k < flat.offset.size(); ++k) {
    if (flat.content_id[k] != kSlotList || !slot_list_at(b, length, flat.offset[k])) continue;
    const uint64_t list = flat.offset[k];
    const std::vector<uint64_t> children = slot_children(b, length, list, list + 7 + flat.size[k]);
    // A child's position is its slot number, 0 to 9; an eleventh child gets none.
    for (size_t i = 0; i < children.size() && i < 10; ++i) {
      const uint64_t c = children[i], ce = end_of(b, length, c);
      const uint16_t id = id_of(b, length, c);
      if (id < 0x2616 || id > 0x2618) continue;
      // The ids 0x2616, 0x2617 and 0x2618 become 0, 1 and 2. Only 0x2617 children are searched for
      // a key path.
      const int32_t mono = id - 0x2616;
      bool has = false;
      IoPathId path;
      if (id == 0x2617) {
        // Key blocks of size 21 or less are passed over, and the first larger one decides, even
        // when its path is unknown.
        for (auto key = std::upper_bound(keys.begin(), keys.end(), c); key != keys.end() && *key < ce; ++key) {
          if (size_of(b, length, *key) <= 21) continue;
          uint64_t pid = 0;
          if (key_path(b, length, *key, pid) && by_id.count(pid) != 0) {
            has = true;
            // The low half of the id goes first: 0x0000000200000001 becomes {1, 2}.
            path = {static_cast<uint32_t>(pid), static_cast<uint32_t>(pid >> 32)};
          }
          break;
        }
      }
      auto in = std::upper_bound(inserts.begin(), inserts.end(), c,
                                 [](uint64_t at, const PluginInsert& x) { return at < x.block_offset; });
      // A child may hold several insert blocks, and all of them get the same slot and key path.
      for (; in != inserts.end() && in->block_offset < ce; ++in) {
        in->slot = static_cast<int32_t>(i);
        in->multi_mono = mono;
        if (has) {
          in->key_path_id = path;
          in->has_key_path = 1;
        }
      }
    }
  }
}

void read_plugin_types(const uint8_t* b, uint64_t length, std::map<std::string, std::string>& names) {
  const FlatBlocks flat = flat_block_list(b, length, {kTypeName});
  for (size_t k = 0; k < flat.offset.size(); ++k) {
    const uint64_t p = flat.offset[k];
    const uint32_t size = flat.size[k];
    if (size < 14 || size > 4000 || !fits(length, p, uint64_t{size} + 9)) continue;
    // The name's length field stands at offset 10 or 11. The first layout whose name and eight
    // code bytes all pass is used.
    for (uint64_t layout = 1; layout <= 2; ++layout) {
      const uint64_t l = u32_at(b, length, p + 9 + layout);
      const uint64_t at = p + 13 + layout;
      if (l < 1 || l > 60 || size < layout + l + 12) continue;
      bool good = true;
      for (uint64_t q = at; q < at + l && good; ++q) good = is_name_byte(b[q]);
      for (uint64_t q = at + l; q < at + l + 8 && good; ++q) good = printable(b[q]);
      if (!good) continue;
      // Each four-byte code is stored reversed, so the bytes "DCBAHGFE" give the key "ABCDEFGH".
      // The first name seen for a key is kept.
      const uint8_t* g = b + at + l;
      const std::string key = {static_cast<char>(g[3]), static_cast<char>(g[2]), static_cast<char>(g[1]),
                               static_cast<char>(g[0]), static_cast<char>(g[7]), static_cast<char>(g[6]),
                               static_cast<char>(g[5]), static_cast<char>(g[4])};
      names.emplace(key, std::string(reinterpret_cast<const char*>(b + at), l));
      break;
    }
  }
}

namespace {

// The printable name of a key block: u32 L (1..128) at its offset 45, L bytes at offset 49.
std::string key_block_name(const uint8_t* b, uint64_t length, uint64_t key) {
  const uint64_t size = size_of(b, length, key);
  if (size < 46) return {};
  const uint64_t l = u32_at(b, length, key + 45);
  // The name ends at offset 49 + l and the block at 7 + size, hence size >= l + 42; a 10-byte name
  // needs a size of 52.
  if (l < 1 || l > 128 || size < l + 42 || !fits(length, key + 49, l)) return {};
  const std::string name = printable_run(b, length, key + 49, static_cast<size_t>(l));
  return name.size() == l ? name : std::string();
}

}  // namespace

void read_hardware_insert_names(const uint8_t* b, uint64_t length, const std::vector<StripRow>& rows,
                                std::vector<HardwareInsertName>& out) {
  const FlatBlocks flat = flat_block_list(b, length);
  const std::vector<uint64_t> keys = offsets_of(flat, kKeyBlock);
  for (size_t k = 0; k < flat.offset.size(); ++k) {
    if (flat.content_id[k] != kHardware) continue;
    const uint64_t p = flat.offset[k], end = p + 7 + flat.size[k];
    std::string name;
    auto key = std::lower_bound(keys.begin(), keys.end(), p + 9);
    if (key != keys.end() && *key < end) name = key_block_name(b, length, *key);
    // Every hardware block yields an entry, with placeholders for what is not found.
    // read_hardware_inserts instead goes through the slot lists and leaves such fields empty.
    out.push_back({row_track(rows, p, end, "<unknown track>"), name.empty() ? "<unnamed>" : name});
  }
}

void read_hardware_inserts(const uint8_t* b, uint64_t length, const std::vector<StripRow>& rows,
                           const std::vector<IoPath>& paths, std::vector<HardwareInsert>& out) {
  const FlatBlocks flat = flat_block_list(b, length);
  const std::vector<uint64_t> keys = offsets_of(flat, kKeyBlock);
  for (size_t k = 0; k < flat.offset.size(); ++k) {
    if (flat.content_id[k] != kSlotList || flat.size[k] < 4 || !slot_list_at(b, length, flat.offset[k])) continue;
    const uint64_t list = flat.offset[k];
    const std::vector<uint64_t> children = slot_children(b, length, list, list + 7 + flat.size[k]);
    for (size_t i = 0; i < children.size() && i < 10; ++i) {
      const uint64_t c = children[i], ce = end_of(b, length, c);
      if (id_of(b, length, c) != kHardware) continue;
      HardwareInsert h;
      h.slot = static_cast<int32_t>(i);
      auto key = std::upper_bound(keys.begin(), keys.end(), c);
      if (key != keys.end() && *key < ce) {
        uint64_t pid = 0;
        if (key_path(b, length, *key, pid)) {
          // The id is kept even when no listed path has it; has_path tells the two cases apart.
          h.path_id = pid;
          h.has_path = known_path(paths, pid) != nullptr ? 1 : 0;
        }
        h.name = key_block_name(b, length, *key);
      }
      h.track = row_track(rows, c, ce, "");
      out.push_back(std::move(h));
    }
  }
}

namespace {

// step is both the record size and the jump after a match, so tags inside a record are not seen.
// The callback runs only for a record that fits whole, which lets it read up to step bytes from t.
template <typename Each>
void digitrim_each(const uint8_t* b, uint64_t length, uint64_t start, uint64_t end, uint64_t step, Each each) {
  const uint64_t limit = std::min(length, end);
  for (uint64_t t = start; t + 8 < limit;) {
    if (std::memcmp(b + t, "DigiTrim", 8) != 0) {
      ++t;
      continue;
    }
    if (t + step <= limit) each(t);
    t += step;
  }
}

}  // namespace

void read_digitrim_gains(const uint8_t* b, uint64_t length, uint64_t start, uint64_t end,
                         std::vector<uint32_t>& out) {
  // The gain is the last four of the 52 bytes.
  digitrim_each(b, length, start, end, 52, [&](uint64_t t) { out.push_back(be32(b, t + 48)); });
}

void digitrim_polarity(const uint8_t* b, uint64_t length, uint64_t start, uint64_t end,
                       std::vector<int32_t>& out) {
  // The word at offset 52 needs a 56-byte record, so a last record cut to 52 bytes gives a gain
  // but no polarity entry.
  digitrim_each(b, length, start, end, 56, [&](uint64_t t) {
    out.push_back(std::memcmp(b + t + 52, "\x7F\xFF\xFF\xFF", 4) == 0 ? 1 : 0);
  });
}

bool digitrim_value(const uint8_t* b, uint64_t length, uint64_t start, uint64_t end) {
  const uint64_t limit = std::min(length, end);
  for (uint64_t t = start; t + 8 < limit; ++t) {
    if (std::memcmp(b + t, "DigiTrim", 8) != 0) continue;
    // The first tag alone decides: if its record is cut off the answer is false, and later records
    // are not looked at.
    return t + 56 <= limit && be32(b, t + 52) == 0x7FFFFFFFu;
  }
  return false;
}

}  // namespace korrin::ptxread
