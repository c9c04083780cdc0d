/*
 * Turns the settings an insert keeps in the session into the state bytes its REAPER build takes,
 * with an empty string meaning that they are not carried. The outer `convert_state` collects the
 * run's options and hands them to the inner one, which picks a road by plug-in key, signature,
 * kind of table row and chunk form, in an order that matters. The roads built here check their
 * offsets against the block's end before they read, then frame the chunk. Control-value inserts
 * can hold a second chunk, which goes back through the inner `convert_state` as form 13.
 */
#include "write/ptx_revfx_convert.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_states.h"
#include "write/ptx_revfx_table.h"
#include "write/ptx_revshared.h"

namespace korrin::revfx {
namespace {

// The largest length a 32-bit field can hold. `u32_of` silently drops the upper bits, so lengths
// are compared with this before they are written.
constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;
constexpr std::string_view kAaxAfterElck = "AAX chunk after elck";
// Waves' bypass element that ends the component of a preset chunk.
constexpr std::string_view kWavesBypass = "<Bypass Version=\"1\" Bypass=\"0\" />\n";

// A table row may hold a null pointer, and building a string view from null is undefined.
std::string_view text_of(const char* p) { return p == nullptr ? std::string_view() : std::string_view(p); }

// The checks before each read keep it inside the bytes.
std::uint32_t u32_le(std::string_view s, std::uint64_t at) { return compat::read_u32_le(s.data() + at); }

std::uint64_t u64_le(std::string_view s, std::uint64_t at) {
  return std::uint64_t{u32_le(s, at)} | std::uint64_t{u32_le(s, at + 4)} << 32;
}

std::uint32_t u32_of(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

bool has_at(std::string_view s, std::uint64_t at, std::string_view literal) {
  // The position is tested first, because the unsigned subtraction after it would wrap for a
  // position past the end.
  return at <= s.size() && s.size() - at >= literal.size() && s.compare(at, literal.size(), literal) == 0;
}

// The insert's block end, never past the session.
std::uint64_t block_end(const PluginInsert& insert, std::string_view session) {
  return std::min<std::uint64_t>(insert.data_end, session.size());
}

// The settings chunk when it lies inside the block; with `nonempty`, a chunk of no bytes is none.
std::optional<std::string_view> chunk_of(const PluginInsert& insert, std::string_view session, bool nonempty) {
  const std::uint64_t end = block_end(insert, session);
  const std::uint64_t o = insert.payload_offset;
  const std::uint64_t n = insert.payload_length;
  if (nonempty && n == 0) return std::nullopt;
  // The offset is tested before the subtraction, which would otherwise wrap. With the end at 100
  // and an offset of 90, a length of 10 passes and 11 is refused.
  if (o > end || n > end - o) return std::nullopt;
  return session.substr(o, n);
}

// A state whose length fits REAPER's state header; empty otherwise.
std::string fitting(std::string state) {
  if (state.size() > kMaxWord) return {};
  return state;
}

// Copies field by field, so a further insert field that the state steps come to need has to be
// added here as well. The head words and the Waves codes stay behind; the forms that use them read
// the insert itself.
StateInsert state_insert(const PluginInsert& in) {
  StateInsert s;
  s.signature = in.signature;
  s.block_offset = in.block_offset;
  s.data_end = in.data_end;
  s.chunk_form = in.chunk_form;
  s.payload_offset = in.payload_offset;
  s.payload_length = in.payload_length;
  s.payload_method = in.payload_method;
  s.payload_quality = in.payload_quality;
  s.values = in.values;
  s.aax_chunk_offset = in.aax_chunk_offset;
  s.aax_chunk_length = in.aax_chunk_length;
  s.aax_chunk_method = in.aax_chunk_method;
  s.aax_chunk_mark = in.aax_chunk_mark;
  s.aax_chunk_count = in.aax_chunk_count;
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// --- the plain path ---

// An XML program that is not yet in a bank: the program, then 99 empty ones, in a bank ended by a
// zero byte. Anything after the last "</Program>" goes.
std::string bank_of_program(std::string x) {
  if (x.size() <= 44 || !x.starts_with("<?xml") || x.find("<Bank>") != std::string::npos) return x;
  const std::size_t a = x.find("<Program ");
  // The first opening tag and the last closing tag are taken, so several programs in a row stay
  // together. With either one missing the text is returned unchanged.
  const std::size_t b = x.rfind("</Program>");
  if (a == std::string::npos || b == std::string::npos || b <= a) return x;
  std::string out = x.substr(0, a);
  out += "<Bank>";
  // The 10 is the length of "</Program>": with the opening at 40 and the last closing tag at 500,
  // 470 bytes are copied.
  out.append(x, a, b + 10 - a);
  for (int i = 0; i < 99; ++i) out += "<Program />";
  out += "</Bank>";
  out += '\0';
  return out;
}

std::string plain_path(const PluginInsert& insert, const PluginRow& row, std::string_view session) {
  const auto chunk = chunk_of(insert, session, false);
  if (!chunk) return {};
  std::string_view taken = *chunk;
  if (row.chunk_prefix != 0) {
    // A chunk shorter than the row's prefix is refused, not padded or passed on short.
    if (taken.size() < row.chunk_prefix) return {};
    taken = taken.substr(0, row.chunk_prefix);
  }
  std::string x = insert.chunk_form == 2 && insert.signature == "AntrAPan" ? antares_plain_chunk(taken)
                                                                          : std::string(taken);
  return fitting(bank_of_program(std::move(x)));
}

// --- the forms that depend on the chunk alone ---

std::string meta_text_state(std::string_view chunk, bool vst3) {
  std::string p = "#pgm=From Pro Tools\n";
  p += chunk;
  if (!vst3) return fitting(std::move(p));
  if (p.size() > kMaxWord) return {};
  std::string c;
  c.reserve(p.size() + 4);
  append_u32(c, u32_of(p.size()));
  c += p;
  // Both arguments of the body get the same length-prefixed text; other forms leave the second one
  // empty.
  return vst3_body(c, c);
}

// The chunk's length, the chunk and the program name "Default" with its length.
std::string default_program_state(std::string_view chunk) {
  if (chunk.size() > kMaxWord) return {};
  std::string out;
  out.reserve(chunk.size() + 15);
  append_u32(out, u32_of(chunk.size()));
  out += chunk;
  // 7 is the length of "Default". With the two length words the frame adds 15 bytes, so a chunk of
  // 100 bytes gives 115.
  append_u32(out, 7);
  out += "Default";
  return fitting(std::move(out));
}

std::string zlib_state(const PluginInsert& insert, std::string_view chunk, bool vst3) {
  std::string hx;
  hx.reserve(chunk.size() + 16);
  // The three head words go in from the highest offset to the lowest, then the unpacked length, 16
  // bytes in all ahead of the packed data. Outside VST3 the length that `default_program_state`
  // writes covers them too: 100 packed bytes are recorded as 116.
  for (std::uint32_t w : {insert.head_word_16, insert.head_word_12, insert.head_word_8, insert.unpacked_length}) {
    append_u32(hx, w);
  }
  hx += chunk;
  if (vst3) return vst3_body(hx, hx);
  return default_program_state(hx);
}

std::string waves_state(const PluginInsert& insert, std::string_view chunk) {
  // The code fills a fixed four-byte field, so any other length would shift all that follows.
  if (insert.subcomp_code.size() != 4) return {};
  const std::uint64_t n = chunk.size();
  if (n + 28 > kMaxWord) return {};
  std::string c;
  c.reserve(n + 28 + kWavesBypass.size());
  // The 28 is seven fields of four bytes, this length word included, so a chunk of 1000 bytes
  // records 1028. The bypass element added at the end is not part of that count.
  append_u32_be(c, u32_of(n + 28));
  append_u32_be(c, 3);
  append_u32_be(c, 1);
  c += insert.subcomp_code;
  // An active setup that is not exactly four bytes is replaced by "setA", which keeps the layout
  // fixed.
  c += insert.active_setup.size() == 4 ? std::string_view(insert.active_setup) : std::string_view("setA");
  append_u32_be(c, u32_of(n));
  c += "XPst";
  c += chunk;
  c += kWavesBypass;
  return vst3_body(c, {});
}

std::string kontakt_state(const PluginRow& row, std::string_view chunk, bool vst3, bool allowed) {
  // Needs both the run's option and a row that has an ident; otherwise the settings are not
  // carried.
  if (!allowed || text_of(row.ident).empty()) return {};
  if (chunk.size() + 12 > kMaxWord) return {};
  std::string k;
  k.reserve(chunk.size() + 12);
  // The length counts the three header words themselves: 500 bytes of chunk record 512.
  append_u32(k, u32_of(chunk.size() + 12));
  append_u32(k, 0);
  append_u32(k, 1);
  k += chunk;
  return vst3 ? vst3_body(k, {}) : fitting(std::move(k));
}

// JUCE's VST3 class id of the signature: "ABCDEF019182FAEB" and the signature's bytes in hex, and
// JUCE's "juce" entry 36 bytes before the chunk.
bool juce_chunk(const PluginInsert& insert, const PluginRow& row, std::string_view session) {
  const std::string_view ident = text_of(row.ident);
  const std::size_t brace = ident.find('{');
  // At least 32 characters have to follow the brace, which the two comparisons of 16 below read.
  // The second half can only match a signature of eight bytes, since each byte gives two hex
  // digits.
  if (insert.signature.size() != 8 || brace == std::string_view::npos || ident.size() - brace <= 32) return false;
  if (upper(ident.substr(brace + 1, 16)) != "ABCDEF019182FAEB") return false;
  if (upper(ident.substr(brace + 17, 16)) != upper(compat::hex(insert.signature))) return false;
  const std::uint64_t o = insert.payload_offset;
  // The first test keeps the subtraction from wrapping, and the second keeps the looked-up entry
  // inside this insert's block instead of a neighbour's.
  if (o < 36 || o - 36 < insert.block_offset) return false;
  return has_at(session.substr(0, block_end(insert, session)), o - 36, "juce");
}

std::string fallback_state(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                           std::string_view chunk) {
  // The tests run from the narrowest case to the widest, and the first match decides. A row that
  // is not VST3 takes the chunk as it is.
  if (!vst3_form(row)) return fitting(std::string(chunk));
  if (juce_chunk(insert, row, session)) return juce_state_header(chunk);
  // Stands after the JUCE test, so a chunk found by this method is still carried when the JUCE
  // layout is recognized.
  if (insert.payload_method == kAaxAfterElck) return {};
  const std::uint64_t o = insert.payload_offset;
  const std::uint64_t n = chunk.size();
  // Twelve bytes ahead of the chunk belong to the state when they begin with this mark and their
  // last word repeats the chunk's length. For an offset of 512 and a length of 100, the 112 bytes
  // from 500 are taken.
  if (o >= insert.block_offset && o - insert.block_offset >= 12 && u32_le(session, o - 12) == 0x0610D6DBu &&
      u32_le(session, o - 4) == n) {
    const std::string_view y = session.substr(o - 12, n + 12);
    return vst3_body(y, y);
  }
  if (text_of(row.ident).find("{F2AEE70D00DE4F4E") != std::string_view::npos) {
    std::string y;
    y.reserve(n + 8);
    append_u32(y, u32_of(n));
    y += chunk;
    append_u32(y, 0);
    return vst3_body(y, y);
  }
  // Here `payload_quality` serves as the number of copies to write; zero or less means no state.
  const std::int64_t copies = insert.payload_quality;
  if (copies <= 0) return {};
  const std::uint64_t c = static_cast<std::uint64_t>(copies);
  // Each copy costs eight bytes besides the chunk, and a single copy gets two closing zero words.
  // With 100 bytes, one copy makes 116 and two make 216. The sum is checked before any memory is
  // reserved.
  const std::uint64_t total = c * (n + 8) + (c == 1 ? 8 : 0);
  if (total > kMaxWord) return {};
  std::string out;
  out.reserve(total);
  for (std::uint64_t i = 0; i < c; ++i) {
    append_u32(out, u32_of(n));
    // Only the first copy is marked with 1.
    append_u32(out, i == 0 ? 1 : 0);
    out += chunk;
  }
  if (c == 1) {
    append_u32(out, 0);
    append_u32(out, 0);
  }
  return out;
}

// body(tag + u32 LE length of the data + the data, empty); the data starts at byte 16.
std::string tagged_component(std::string_view tag, std::string_view data) {
  if (data.size() > kMaxWord - 8) return {};
  std::string c;
  c.reserve(data.size() + 8);
  c += tag;
  append_u32(c, u32_of(data.size()));
  c += data;
  return vst3_body(c, {});
}

// --- the wrapped-chunk path: a "RHCP" container whose "DPCP" data the row's frame wraps ---

std::string wrapped_state(const PluginInsert& insert, const PluginRow& row, std::string_view session) {
  if (insert.chunk_form != 4) return {};
  const std::uint64_t e = block_end(insert, session);
  const std::uint64_t o = insert.payload_offset;
  // 36 bytes are the 32 ahead of the mark plus the mark itself. The block's end is tested
  // separately because `has_at` only knows the session's end.
  if (o > e || e - o < 36 || !has_at(session, o + 32, "RHCP")) return {};
  const std::uint64_t d = find_cp_chunk(session, o + 32, e, "DPCP");
  if (d == 0) return {};
  // With "DPCP" at exactly this place, the data from 208 to the block's end goes between the row's
  // own head and tail. At any other place the whole container is kept and tagged instead.
  if (d == o + 116) {
    const std::uint64_t k = o + 208;
    if (k >= e) return {};
    const std::uint64_t n = e - k;
    // The length is written over the head's first four bytes, and over bytes 12 to 15 when the
    // head reaches that far. For 1000 data bytes both hold 1184.
    if (row.head_length < 4 || n + 184 > kMaxWord) return {};
    std::string out(reinterpret_cast<const char*>(row.head_bytes), static_cast<std::size_t>(row.head_length));
    put_u32_le(out, 0, u32_of(n + 184));
    if (row.head_length >= 16) put_u32_le(out, 12, u32_of(n + 184));
    out += session.substr(k, n);
    if (row.tail_bytes != nullptr && row.tail_length > 0) {
      out.append(reinterpret_cast<const char*>(row.tail_bytes), static_cast<std::size_t>(row.tail_length));
    }
    return fitting(std::move(out));
  }
  const std::uint64_t from = o + 32;
  std::string out = tagged_component("CMXH", session.substr(from, e - from));
  if (out.empty()) return {};
  const std::uint64_t g = find_cp_chunk(session, from, e, "VGCP");
  if (g != 0) {
    const std::uint64_t s = u32_le(session, g + 8);
    // Clears the fourth byte from the end of the "VGCP" data; the size tests keep it inside that
    // data and the block. The 16 skips the body's header, tag and length: with the chunk 50 bytes
    // into the container and a size of 20, byte 98 is cleared.
    if (s > 3 && s <= e - g - 16) out[16 + (g + 12 + s - from)] = '\0';
  }
  return fitting(std::move(out));
}

// --- the "6SMC" path of Line 6's Helix Native ---

bool tag_ok(std::string_view tag) {
  return std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::string helix_state(const PluginInsert& insert, std::string_view session) {
  const std::uint64_t s = insert.block_offset;
  const std::uint64_t e = block_end(insert, session);
  if (s >= e) return {};
  const std::size_t found = session.substr(0, e).find("6SMC", s);
  if (found == std::string_view::npos) return {};
  const std::uint64_t p = found;
  // 60 is the 36 bytes up to the first record plus one record header of 24, so the first pass of
  // the walk can read a whole header.
  if (e - p < 60 || !has_at(session, p + 36, "DHSH")) return {};
  const std::uint64_t q = p + 36;
  std::uint64_t at = q;
  std::uint64_t lgsh = 0;  // the first "LGSH" payload with bytes; 0 none
  bool apsh = false;
  // Each pass starts with at least 24 bytes left in the block, which keeps the length test below
  // from wrapping. A length past the block refuses the whole state, while a tag with other
  // characters only ends the walk. A record with 100 data bytes moves `at` on by 124.
  for (int walked = 0; walked < 32; ++walked) {
    const std::string_view tag = session.substr(at, 4);
    if (!tag_ok(tag)) break;
    const std::uint64_t z = u64_le(session, at + 8);
    if (z > e - 24 - at) return {};
    if (tag == "LGSH" && z != 0 && lgsh == 0) lgsh = at + 24;
    if (tag == "APSH") apsh = true;
    at += 24 + z;
    if (e - at < 24) break;
  }
  // Both records are required; without either one no state is made.
  if (lgsh == 0 || !apsh) return {};
  std::string out = tagged_component("CMS6", session.substr(q, at - q));
  if (out.empty()) return {};
  // Clears the first byte of the remembered "LGSH" data. Records without data were passed over, so
  // this byte is certain to lie in the copied range.
  out[16 + (lgsh - q)] = '\0';
  return out;
}

// Forms 6 to 13 on a row that is neither CLAP nor wrapped.
std::string by_form(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                    const ConvertContext& context) {
  const bool vst3 = vst3_form(row);
  const int form = insert.chunk_form;
  // Forms 9 to 13 and 8 need a chunk with bytes; 6 and 7 take it as recorded.
  const auto chunk = chunk_of(insert, session, form >= 8);
  if (!chunk) return {};
  switch (form) {
    case 6:
      return meta_text_state(*chunk, vst3);
    case 7:
      return default_program_state(*chunk);
    case 8:
      return zlib_state(insert, *chunk, vst3);
    case 9:
      return waves_state(insert, *chunk);
    case 10:
      return vst3 ? vst3_body(*chunk, {}) : fitting(std::string(*chunk));
    case 11:
      // Framed as a VST3 body without looking at the row's format, unlike form 10.
      return vst3_body(*chunk, *chunk);
    case 12:
      return kontakt_state(row, *chunk, vst3, context.kontakt_state);
    case 13:
      return fallback_state(insert, row, session, *chunk);
    default:
      return {};
  }
}

}  // namespace

// Steps from chunk to chunk and gives up after 16, or at the first one without "CP" in its third
// and fourth bytes. 0 means not found, so callers have to start past position 0.
std::uint64_t find_cp_chunk(std::string_view bytes, std::uint64_t start, std::uint64_t end, std::string_view tag) {
  end = std::min<std::uint64_t>(end, bytes.size());
  for (int looked = 0; looked < 16; ++looked) {
    if (start > end || end - start < 16 || bytes[start + 2] != 'C' || bytes[start + 3] != 'P') return 0;
    if (bytes.compare(start, 4, tag) == 0) return start;
    // The size at byte 8 does not include the 16-byte header: a size of 40 moves on by 56. The sum
    // is 64 bits wide, so a huge size fails the next range test instead of wrapping.
    start += 16 + std::uint64_t{u32_le(bytes, start + 8)};
  }
  return 0;
}

// Overwrites four bytes in place, lowest byte first, and never lengthens the string; where they do
// not fit, nothing is changed.
bool put_u32_le(std::string& bytes, std::uint64_t position, std::uint32_t value) {
  if (position > bytes.size() || bytes.size() - position < 4) return false;
  for (int i = 0; i < 4; ++i) bytes[position + static_cast<std::uint64_t>(i)] = static_cast<char>(value >> (8 * i));
  return true;
}

std::string convert_state(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                          bool carries_midi, bool count, const ConvertContext& context) {
  const int form = insert.chunk_form;
  // For a key in this set only forms 1 and 10 go on; any other form gives no state, whatever the
  // row is.
  if (context.vst2_switched_keys != nullptr && !context.vst2_switched_keys->empty() &&
      context.vst2_switched_keys->count(plugin_key(insert)) != 0 && form != 1 && form != 10) {
    return {};
  }
  // Decided by the signature alone, ahead of the row's kind and the chunk form, because this road
  // searches the block itself.
  if (insert.signature == "Lin66SAX") return helix_state(insert, session);

  const StateFlags flags{carries_midi, count, context.keep_plugin_midi, context.midi_trigger_count};
  // The second chunk of a control-value insert, converted as a fallback chunk of its own.
  const ChunkStateFn second_chunk = [&](const StateInsert& copy) {
    // Works on a copy, so the caller's insert keeps its own form and offsets. Form 13 never leads
    // back to the control-value step, so the call goes only one level deep.
    PluginInsert again = insert;
    again.chunk_form = 13;
    again.payload_offset = copy.payload_offset;
    again.payload_length = copy.payload_length;
    again.payload_method = copy.payload_method;
    again.payload_quality = copy.payload_quality;
    return convert_state(again, row, session, carries_midi, count, context);
  };
  if (clap_form(row)) {
    if (form == 5) return fitting(clap_control_state(state_insert(insert), row, session, flags, second_chunk));
    // For a CLAP row only these three forms continue to the common roads below.
    if (form != 1 && form != 2 && form != 13) return {};
  }
  if (form == 2) {
    // The plain path is taken only when this step gives no answer at all; an answer that is an
    // empty string is final.
    if (auto xml = juce_xml_state(state_insert(insert), row, session)) return fitting(std::move(*xml));
    return plain_path(insert, row, session);
  }
  // Comes before the switch, so a wrapped row never reaches the roads by form; `wrapped_state`
  // refuses all but form 4.
  if (wrapped_row(row)) return wrapped_state(insert, row, session);
  switch (form) {
    case 1:
      if (vst3_form(row)) return fabfilter_chunk_state(state_insert(insert), session);
      return plain_path(insert, row, session);
    case 5:
      return fitting(control_value_state(state_insert(insert), row, session, flags, second_chunk));
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return by_form(insert, row, session, context);
    default:
      return plain_path(insert, row, session);
  }
}

std::string convert_state(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                          bool carries_midi, bool count) {
  RevShared& s = revshared::state();
  // Raised in a local first and added to the run's counter after the call. Negative totals are
  // held at zero, as the cast to unsigned would turn them into huge counts.
  std::int32_t raised = 0;
  ConvertContext context;
  context.keep_plugin_midi = s.keep_plugin_midi;
  context.kontakt_state = s.kontakt_state;
  context.vst2_switched_keys = &state().vst2_switched_keys;
  context.midi_trigger_count = &raised;
  std::string out = convert_state(insert, row, session, carries_midi, count, context);
  s.counts.midi_trigger_off += static_cast<std::uint32_t>(std::max(raised, 0));
  return out;
}

}  // namespace korrin::revfx
