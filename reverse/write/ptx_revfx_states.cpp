/*
 * Builds plug-in state bytes from an insert's control values or its chunks. control_value_state
 * picks the route: the values through from_step_three, the second chunk through the caller's
 * chunk_state, or the record walk of record_list_state. clap_control_state lets only some inserts
 * into that same choice, while fabfilter_chunk_state and the JUCE builders work on bytes directly.
 * Builders append words to a string, and vst3_body usually frames the result as component and
 * controller. An empty string stands for no state.
 */
#include "write/ptx_revfx_states.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_entry.h"

namespace korrin::revfx {
namespace {

constexpr std::string_view kJuceMarker = "JUCEPrivateData";
// Bytes of a record before its payload. record_list_state reads the record's length at 0, its id
// at 8 and its name at 20.
constexpr std::uint64_t kRecordHeader = 56;
constexpr std::uint64_t kMaxWord = 0xFFFFFFFFu;

std::string_view text_of(const char* p) { return p == nullptr ? std::string_view() : std::string_view(p); }

// The checks before each read keep it inside the bytes.
std::uint32_t u32_le(std::string_view s, std::uint64_t at) { return compat::read_u32_le(s.data() + at); }

std::uint32_t u32_be(std::string_view s, std::uint64_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
         std::uint32_t{b[3]};
}

void append_words(std::string& out, std::initializer_list<std::uint32_t> words) {
  for (std::uint32_t w : words) append_u32(out, w);
}

void append_f32(std::string& out, float v) { append_u32(out, std::bit_cast<std::uint32_t>(v)); }

std::uint32_t u32_of(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

// JUCE's private data block: its marker, the "Bypass" property off, the block's size and the
// marker again.
std::string_view juce_private_block() {
  static const unsigned char kBlock[52] = {
      0x4A, 0x55, 0x43, 0x45, 0x50, 0x72, 0x69, 0x76, 0x61, 0x74, 0x65, 0x44, 0x61,
      0x74, 0x61, 0x00, 0x01, 0x01, 0x42, 0x79, 0x70, 0x61, 0x73, 0x73, 0x00, 0x01,
      0x01, 0x03, 0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x55,
      0x43, 0x45, 0x50, 0x72, 0x69, 0x76, 0x61, 0x74, 0x65, 0x44, 0x61, 0x74, 0x61};
  // The length comes from the array, because the block holds zero bytes and has no terminator.
  return {reinterpret_cast<const char*>(kBlock), sizeof kBlock};
}

bool chunk_inside(std::uint64_t offset, std::uint64_t length, const StateInsert& insert,
                  std::string_view session) {
  const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, session.size());
  // The subtraction runs only once offset <= end is known, so neither it nor a sum can wrap. With
  // end 100, offset 90 and length 20 the test is 20 <= 10, which fails.
  return offset <= end && length <= end - offset && offset >= insert.block_offset;
}

bool has_name(const char* p) { return p != nullptr && *p != '\0'; }

}  // namespace

bool vst3_form(const PluginRow& row) { return text_of(row.ident).find('{') != std::string_view::npos; }

bool clap_form(const PluginRow& row) { return text_of(row.display).starts_with("CLAP"); }

bool wrapped_row(const PluginRow& row) {
  return row.head_bytes != nullptr && row.head_length > 0 && row.wrap_flag != 0;
}

std::string vst3_body(std::string_view component, std::string_view controller) {
  // A length that does not fit its 32-bit word makes no state at all.
  if (component.size() > kMaxWord || controller.size() > kMaxWord) return {};
  std::string out;
  // The four words take 16 bytes, so a 10-byte component with an empty controller gives 26 bytes.
  out.reserve(component.size() + controller.size() + 16);
  append_u32(out, u32_of(component.size()));
  append_u32(out, 1);
  out += component;
  append_u32(out, u32_of(controller.size()));
  append_u32(out, 0);
  out += controller;
  return out;
}

void append_u32_be(std::string& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<char>(value >> 24));
  bytes.push_back(static_cast<char>(value >> 16));
  bytes.push_back(static_cast<char>(value >> 8));
  bytes.push_back(static_cast<char>(value));
}

std::string juce_state_header(std::string_view bytes) {
  std::string component;
  component.reserve(bytes.size() + 52);
  component += bytes;
  component += juce_private_block();
  return vst3_body(component, {});
}

std::string juce_vst2_bank(std::string_view code, std::uint32_t version, std::string_view magic,
                           std::string_view text) {
  const std::uint64_t n = text.size();
  // An empty text must stop here because n - 1 below would wrap. n + 215 is the largest length
  // word written, so this one test covers the smaller ones too.
  if (n == 0 || n + 215 > kMaxWord) return {};
  std::string out;
  out.reserve(n + 231);
  // The lengths nest. 39 is the magic, its length word, 16 zero bytes and the 15-byte marker; 191
  // adds the 152 bytes from "FBCh" through the inner length word; 215 adds the 24 bytes before
  // "FBCh". A 100-byte text writes 315, 291 and 139. Changing any field means changing the lengths
  // around it.
  append_u32(out, u32_of(n + 215));
  append_u32(out, 1);
  out += "VstW";
  append_u32_be(out, 8);
  append_u32_be(out, 1);
  append_u32_be(out, 0);
  out += "CcnK";
  append_u32_be(out, u32_of(n + 191));
  out += "FBCh";
  append_u32_be(out, 2);
  // Cut or zero-padded to exactly four bytes, since the fixed lengths above count on it.
  out += std::string(code.substr(0, 4)) + std::string(4 - std::min<std::size_t>(4, code.size()), '\0');
  append_u32_be(out, version);
  append_u32_be(out, 0);
  out += std::string(128, '\0');
  append_u32_be(out, u32_of(n + 39));
  out += std::string(magic.substr(0, 4)) + std::string(4 - std::min<std::size_t>(4, magic.size()), '\0');
  append_u32(out, u32_of(n - 1));
  out += text;
  out += std::string(16, '\0');
  out += kJuceMarker;
  append_u32(out, 0);
  append_u32(out, 0);
  return out;
}

bool be_name_ok(std::string_view bytes) {
  if (bytes.size() < 8) return false;
  const std::uint32_t n = u32_be(bytes, 4);
  // The bounds on n come before the loop, and the even length lets the loop read whole pairs. With
  // n = 4, the bytes 00 41 00 42 pass as "AB".
  if (n < 2 || n > 128 || n % 2 != 0 || bytes.size() < std::uint64_t{n} + 8) return false;
  for (std::uint32_t i = 0; i < n; i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[8 + i]);
    const auto lo = static_cast<unsigned char>(bytes[9 + i]);
    if (hi != 0 || lo < 0x20 || lo > 0x7E) return false;
  }
  return true;
}

const std::vector<SteppedControl>& stepped_controls() {
  // No stepped control is known yet: every control value is written as read.
  static const std::vector<SteppedControl> kStepped;
  return kStepped;
}

std::string control_list_state(const StateInsert& insert, const PluginRow& row,
                               const std::vector<SteppedControl>& stepped) {
  // A count of zero or less means 20 values. The component is z zero bytes and then n floats, so z
  // = 4 and n = 20 give 84 bytes.
  const std::int32_t n = row.param_count > 0 ? row.param_count : 20;
  const std::int32_t z = std::max(row.zero_count, 0);
  const std::string_view sig = std::string_view(insert.signature).substr(0, 8);
  std::string c(static_cast<std::size_t>(z), '\0');
  c.reserve(c.size() + 4 * static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // Controls past the end of the insert's list are written as 0, which keeps the length fixed by
    // the row.
    float v = static_cast<std::size_t>(i) < insert.values.size() ? insert.values[static_cast<std::size_t>(i)] : 0.0f;
    for (const SteppedControl& s : stepped) {
      if (s.signature == sig && s.index == i && s.steps > 2) {
        // With 5 steps a value of 2 becomes 2 / 4 = 0.5. Requiring more than 2 steps also keeps
        // the divisor from being zero.
        v = static_cast<float>(v / static_cast<float>(s.steps - 1));
        break;
      }
    }
    append_f32(c, v);
  }
  return vst3_body(c, {});
}

std::string record_list_state(const StateInsert& insert, const PluginRow& row,
                              std::string_view session) {
  const std::uint64_t start = insert.block_offset;
  const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, session.size());
  // 73 is the 17 bytes before the first record plus one 56-byte record header, so the id read
  // below lies inside the data.
  if (end < start || end - start < 73) return {};
  struct Record {
    std::string_view name;
    std::uint64_t payload = 0;
    std::uint64_t size = 0;
  };
  // This is the id of the first record, 8 bytes into it; the walk requires the same id in the
  // records that follow.
  const std::string_view id = session.substr(start + 25, 8);
  std::vector<Record> records;
  std::uint64_t at = start + 17;
  std::uint64_t last_end = at;
  while (at <= end && end - at >= kRecordHeader) {
    const std::uint64_t length = u32_be(session, at);
    // A length of at least 56 makes the walk advance, and one no greater than end - at keeps the
    // payload inside the data.
    if (length < kRecordHeader || length > end - at) return {};
    if (session.substr(at + 8, 8) != id) return {};
    records.push_back({session.substr(at + 20, 4), at + kRecordHeader, length - kRecordHeader});
    at += length;
    last_end = at;
  }
  // Up to 8 bytes may remain after the last record; a longer remainder means the walk did not
  // cover the data.
  if (end - last_end > 8 || records.size() < 3 || records[0].name != "elck") return {};
  const std::uint64_t s = records[0].size;
  // The payload is 4 bytes and then 12-byte entries, with at least one entry: a size of 28 gives 2
  // values.
  if (s < 16 || (s - 4) % 12 != 0) return {};
  const std::string_view second = session.substr(records[1].payload, records[1].size);
  const std::string_view third = session.substr(records[2].payload, records[2].size);
  if (second.size() < 16 || third.size() < 16 || second.substr(0, 4) != third.substr(0, 4)) return {};
  if (!be_name_ok(second) || !be_name_ok(third)) return {};
  const std::uint32_t name_length = u32_be(second, 4);
  // Compares the length word and the name together, so records 1 and 2 must carry the same name.
  if (second.substr(4, 4 + name_length) != third.substr(4, 4 + name_length)) return {};

  const std::uint64_t count = (s - 4) / 12;
  // Sixteen zero bytes hold the place of a header whose first word is filled in at the end, when
  // the size is known.
  std::string e(16, '\0');
  append_u32(e, u32_of(count));
  const std::uint64_t values = records[0].payload + 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t v = values + 12 * i;
    if (session.substr(v, 2) != "d_") return {};
    // The value is a big-endian double 4 bytes into the entry, narrowed to a float for the output.
    const std::uint64_t bits = std::uint64_t{u32_be(session, v + 4)} << 32 | u32_be(session, v + 8);
    append_f32(e, static_cast<float>(std::bit_cast<double>(bits)));
  }
  for (std::size_t i = 1; i < records.size(); ++i) {
    // These two kinds are left out; other records follow as a size word and their payload, in
    // their original order.
    if (records[i].name == "mdfy" || records[i].name == "elck") continue;
    append_u32(e, u32_of(records[i].size));
    e += session.substr(records[i].payload, records[i].size);
  }
  if (e.size() - 16 > kMaxWord) return {};
  // The size leaves out the 16-byte header. Two values and two copied records of 20 bytes give 4 +
  // 8 + 24 + 24 = 60.
  const std::uint32_t first = u32_of(e.size() - 16);
  for (int i = 0; i < 4; ++i) e[static_cast<std::size_t>(i)] = static_cast<char>(first >> (8 * i));
  return vst3_form(row) ? vst3_body(e, {}) : e;
}

std::string fabfilter_preset_state(const StateInsert& insert, const PluginRow& row,
                                   const StateFlags& flags) {
  const std::string_view name = text_of(row.default_preset);
  // Worked on as a copy, so the trigger change below does not reach the caller's insert.
  std::vector<float> values = insert.values;
  std::int32_t trigger = -1;
  if (insert.signature == "FabFFC2p") trigger = 42;
  if (insert.signature == "FabFFS2a") trigger = 699;
  // Only a value of exactly 0 at an index the list holds is changed. The change does not depend on
  // flags.count, so a counting and a non-counting call produce the same bytes.
  if (trigger >= 0 && flags.carries_midi && !flags.keep_plugin_midi &&
      static_cast<std::size_t>(trigger) < values.size() &&
      values[static_cast<std::size_t>(trigger)] == 0.0f) {
    values[static_cast<std::size_t>(trigger)] = 1.0f;
    if (flags.count && flags.midi_trigger_count != nullptr) ++*flags.midi_trigger_count;
  }
  if (clap_form(row)) {
    if (insert.signature.size() < 8) return {};
    std::string out = "FFBS";
    append_u32(out, 1);
    append_u32(out, u32_of(values.size()));
    for (float v : values) append_f32(out, v);
    // The last four signature characters identify the product: "FabFFC2p" gives "FC2p".
    out += std::string_view(insert.signature).substr(insert.signature.size() - 4);
    append_words(out, {3, u32_of(name.size())});
    out += name;
    append_words(out, {0xFFFFFFFFu, 1, 0, 0});
    out += "CuSV";
    append_words(out, {1, 0});
    return out;
  }
  std::string b = "FabF";
  append_words(b, {2, u32_of(name.size())});
  b += name;
  append_words(b, {0, u32_of(values.size())});
  for (float v : values) append_f32(b, v);
  std::string out;
  // The VST3 pair is written by hand here. The component is b plus the two words 1, 1 below, hence
  // b.size() + 8; the words 12, 0 then open the controller, whose 12 bytes are "FFed", a zero word
  // and 1.0. Other rows get the same bytes without the two leading words.
  if (vst3_form(row)) append_words(out, {u32_of(b.size() + 8), 1});
  out += b;
  append_words(out, {1, 1, 12, 0});
  out += "FFed";
  append_u32(out, 0);
  append_f32(out, 1.0f);
  return out;
}

namespace {

std::string second_chunk_state(const StateInsert& insert, const ChunkStateFn& chunk_state) {
  // The caller's insert stays unchanged; only the copy presents the second chunk as its settings
  // chunk. An unset chunk_state gives no state.
  StateInsert copy = insert;
  copy.chunk_form = 13;
  copy.payload_offset = insert.aax_chunk_offset;
  copy.payload_length = insert.aax_chunk_length;
  copy.payload_method = insert.aax_chunk_method;
  copy.payload_quality = insert.aax_chunk_mark;
  return chunk_state ? chunk_state(copy) : std::string();
}

// Steps 3 to 5 of the control-value path.
std::string from_step_three(const StateInsert& insert, const PluginRow& row,
                            std::string_view session, const StateFlags& flags,
                            const ChunkStateFn& chunk_state) {
  // Tested first, so a row of this form gets the plain list even when it also names a default
  // preset.
  if (row.state_form == 1) return control_list_state(insert, row, stepped_controls());
  if (!has_name(row.default_preset)) {
    if (insert.aax_chunk_length == 0) return {};
    if (insert.aax_chunk_count > 1) return record_list_state(insert, row, session);
    return second_chunk_state(insert, chunk_state);
  }
  return fabfilter_preset_state(insert, row, flags);
}

}  // namespace

std::string control_value_state(const StateInsert& insert, const PluginRow& row,
                                std::string_view session, const StateFlags& flags,
                                const ChunkStateFn& chunk_state) {
  const bool has_values = !insert.values.empty();
  // For this signature a single chunk that lies inside the insert goes ahead of the control values
  // when the row is VST3. In the other cases the values are used if there are any, and the chunks
  // only without them.
  if (insert.signature == "xlnAxaAK") {
    const auto go_on = [&](const std::string& otherwise) {
      return has_values ? from_step_three(insert, row, session, flags, chunk_state) : otherwise;
    };
    if (insert.aax_chunk_length == 0) return go_on({});
    if (insert.aax_chunk_count == 1) {
      if (vst3_form(row) && chunk_inside(insert.aax_chunk_offset, insert.aax_chunk_length, insert, session)) {
        return juce_state_header(session.substr(insert.aax_chunk_offset, insert.aax_chunk_length));
      }
      return has_values ? from_step_three(insert, row, session, flags, chunk_state)
                        : second_chunk_state(insert, chunk_state);
    }
    if (has_values) return from_step_three(insert, row, session, flags, chunk_state);
    return insert.aax_chunk_count <= 1 ? second_chunk_state(insert, chunk_state)
                                       : record_list_state(insert, row, session);
  }
  // Without values the row's state form and preset play no part; the number of chunks alone
  // decides.
  if (!has_values) {
    if (insert.aax_chunk_length == 0) return {};
    if (insert.aax_chunk_count <= 1) return second_chunk_state(insert, chunk_state);
    return record_list_state(insert, row, session);
  }
  return from_step_three(insert, row, session, flags, chunk_state);
}

std::string clap_control_state(const StateInsert& insert, const PluginRow& row,
                               std::string_view session, const StateFlags& flags,
                               const ChunkStateFn& chunk_state) {
  // A row of state form 1 with control values meets neither case and gets no state. Both cases
  // also steer clear of record_list_state: the first ends in the preset layout, the second needs a
  // chunk count of exactly 1.
  const bool preset_case = has_name(row.default_preset) && row.state_form == 0 &&
                           !insert.values.empty() && insert.signature.starts_with("FabF");
  const bool chunk_case = insert.aax_chunk_length != 0 && insert.aax_chunk_count == 1 &&
                          (insert.values.empty() || (row.state_form != 1 && !has_name(row.default_preset)));
  if (!preset_case && !chunk_case) return {};
  // Refused before the call below, so a wrapped row does not raise the MIDI trigger count either.
  if (wrapped_row(row)) return {};
  return control_value_state(insert, row, session, flags, chunk_state);
}

std::string fabfilter_chunk_state(const StateInsert& insert, std::string_view session) {
  const std::uint64_t n = insert.payload_length;
  // At least 12 bytes are needed, because the count word read below takes bytes 8 to 11.
  if (n <= 11 || !chunk_inside(insert.payload_offset, n, insert, session)) return {};
  const std::string_view p = session.substr(insert.payload_offset, n);
  // The head is 12 bytes and 4 for each counted value, so a count of 24 gives 108. The 64-bit
  // product cannot wrap, which keeps the comparison with n valid for a huge count.
  const std::uint64_t h = 4 * std::uint64_t{u32_le(p, 8)} + 12;
  if (n < h) return {};
  std::string a(p.substr(0, h));
  a += "FFpr";
  append_u32(a, 1);
  append_u32(a, 0);
  std::string_view rest = p.substr(h);
  // The search covers only the bytes after the values, so a value that happens to match is not
  // cut. What follows the last "FFEx" is dropped with it, and a new "FFed" ending closes the
  // controller.
  const std::size_t ex = rest.rfind("FFEx");
  if (ex != std::string_view::npos) rest = rest.substr(0, ex);
  std::string r(rest);
  r += "FFed";
  append_u32(r, 0);
  append_u32(r, 0);
  return vst3_body(a, r);
}

}  // namespace korrin::revfx
