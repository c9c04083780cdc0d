/*
 * Renders FX as REAPER project text: a VST entry is an ident line, a base64 binary header, the
 * base64 state cut into lines, and a closing program line. The header carries the state's byte
 * length, so each builder finishes the state first. `fx_block_text` works from a plug-in row and
 * also handles CLAP, while the ReaEQ, ReaGate and ReaComp builders assemble their own header and
 * state and pass them to `fx_entry_text`. JS entries are plain text and share only the bypass and
 * tail lines with those. The key input pair and the entry indent come from the shared
 * `entry_globals()`, read at each call, so they must be set before an entry is built.
 */
#include "write/ptx_revfx_entry.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/ptx_revutil_text.h"
#include "project/ptx_mmtext.h"
#include "write/ptx_revfx_standin.h"

namespace korrin::revfx {

namespace {

constexpr std::uint32_t kMagic = 0xFEED5EEE;
constexpr std::uint32_t kMagicDynamics = 0xFEED5EEF;
// 128 base64 characters are exactly 96 bytes, so every full line decodes by itself and padding can
// only appear on the last one. A length that is not a multiple of 4 would break that.
constexpr std::size_t kLineChars = 128;
// These three ids must stay equal to the decimal number that opens the ident text passed for the
// same plug-in further down, since an entry states the id in both places.
constexpr std::uint32_t kReaEqId = 1919247729;
constexpr std::uint32_t kReaGateId = 1919248244;
constexpr std::uint32_t kReaCompId = 1919247213;
constexpr std::uint32_t kStockLastWord = 0x100000;

// The number formed by the ident's leading decimal digits (0 when none), held at 2^32 - 1.
std::uint32_t leading_id(std::string_view ident) {
  // The wider type leaves room for one more digit past the 32-bit limit. Clamping inside the loop
  // keeps the product small however long the digit run is: "4294967296" gives 4294967295, and
  // "1919247729<5653" stops at "<" with 1919247729.
  std::uint64_t v = 0;
  for (char c : ident) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  return static_cast<std::uint32_t>(v);
}

void append_f64(std::string& bytes, double v) { revutil::append_f64_le(bytes, v); }

void append_text(std::string& out, std::string_view a) { out.append(a.data(), a.size()); }

// The pieces are only viewed, so temporaries are fine inside the call expression but a stored list
// of them would dangle.
void append_all(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view p : pieces) append_text(out, p);
}

std::string bypass_line(const std::string& i, bool bypassed) {
  return i + (bypassed ? "BYPASS 1 0 0\n" : "BYPASS 0 0 0\n");
}

// The lines after an entry's closing ">": its preset name when it has one, FLOATPOS, FXID, WAK.
void append_entry_tail(std::string& out, const std::string& i, std::string_view preset_name,
                       std::uint32_t fxid) {
  if (!preset_name.empty()) {
    out += i + "PRESETNAME \"";
    append_text(out, preset_name);
    out += "\"\n";
  }
  out += i + "FLOATPOS 0 0 0 0\n";
  out += i + "FXID " + revutil::guid_text(fxid) + "\n";
  out += i + "WAK 0 0\n";
}

}  // namespace

// One instance for the whole process, handed out by mutable reference without locking. A value set
// for one track or chain stays in force for later entries until it is changed.
EntryGlobals& entry_globals() {
  static EntryGlobals g;
  return g;
}

// Shifting fixes the byte order as least significant first, whatever the host's order.
void append_u32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One pin's routing as a 64-bit mask, low word first, with a single bit for the zero-based
// channel: channel 33 writes 0 and then 2. The range tests also keep each shift below 32, and a
// channel of 64 or more leaves the pin connected to nothing.
void append_pin_mask(std::string& bytes, std::uint32_t channel) {
  append_u32(bytes, channel < 32 ? (1u << channel) : 0u);
  append_u32(bytes, channel >= 32 && channel < 64 ? (1u << (channel - 32)) : 0u);
}

// Empty text yields no lines at all, so an empty state adds nothing between the header and the
// program line.
std::vector<std::string> cut_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size(); at += kLineChars) {
    lines.emplace_back(text.substr(at, kLineChars));
  }
  return lines;
}

std::vector<std::string> base64_lines(std::string_view bytes) {
  return cut_lines(mmtext::base64_encode(bytes));
}

std::string fx_block_text(const PluginRow& row, std::string_view state, std::string_view program,
                          std::int32_t track_width) {
  const std::string indent = "      ";
  const std::string_view display = row.display != nullptr ? row.display : "";
  const std::string_view ident = row.ident != nullptr ? row.ident : "";
  std::string out;
  // The CLAP form has no pin header and no program line, so `program`, `track_width` and the row's
  // pin counts have no effect here. An empty state drops the whole STATE block.
  if (display.substr(0, 4) == "CLAP") {
    out += indent + "<CLAP \"";
    append_text(out, display);
    out += "\" ";
    append_text(out, ident);
    out += " \"\"\n";
    out += indent + "  CFG 4 0 0 \"\"\n";
    if (!state.empty()) {
      out += indent + "  <STATE\n";
      for (const std::string& line : base64_lines(state)) out += indent + "    " + line + "\n";
      out += indent + "  >\n";
    }
    out += indent + ">\n";
    return out;
  }
  const std::int32_t key_pair = entry_globals().key_pair;
  // A negative pin count is taken as 0, because the cast alone would turn it into a huge loop
  // bound.
  const std::uint32_t n = row.pins_in > 0 ? static_cast<std::uint32_t>(row.pins_in) : 0;
  const std::uint32_t m = row.pins_out > 0 ? static_cast<std::uint32_t>(row.pins_out) : 0;
  // On a mono track this signature gets its second input pin tied to no channel, by an all-zero
  // mask. The pin is still written, because the header must hold one mask for each of its `n`
  // inputs.
  const bool helix_mono = track_width == 1 && n > 1 && row.signature != nullptr &&
                          std::strcmp(row.signature, "Lin6Helx") == 0;
  std::string header;
  append_u32(header, leading_id(ident));
  append_u32(header, kMagic);
  append_u32(header, n);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (helix_mono && p == 1) {
      // The third and fourth inputs move to the key pair's channels: with `key_pair` 1 they read
      // zero-based channels 4 and 5 instead of 2 and 3. Plug-ins with fewer than four inputs keep
      // the straight mapping.
      append_u32(header, 0);
      append_u32(header, 0);
    } else if (key_pair > 0 && n >= 4 && (p == 2 || p == 3)) {
      append_pin_mask(header, p + 2 * static_cast<std::uint32_t>(key_pair));
    } else {
      append_pin_mask(header, p);
    }
  }
  append_u32(header, m);
  for (std::uint32_t p = 0; p < m; ++p) append_pin_mask(header, p);
  // The length is that of the raw state, before base64.
  append_u32(header, static_cast<std::uint32_t>(state.size()));
  append_u32(header, 1);
  append_u32(header, row.tail_word);
  // A zero byte, the program name, its terminating zero and a zero word; an empty name therefore
  // gives six zero bytes.
  std::string program_line(1, '\0');
  append_text(program_line, program);
  program_line += '\0';
  append_u32(program_line, 0);
  out += indent + "<VST " + revutil::quote_rpp(display) + " " +
         revutil::quote_rpp(row.file != nullptr ? row.file : "") + " 0 \"\" ";
  append_text(out, ident);
  out += " \"\"\n";
  out += indent + "  " + mmtext::base64_encode(header) + "\n";
  for (const std::string& line : base64_lines(state)) out += indent + "  " + line + "\n";
  out += indent + "  " + mmtext::base64_encode(program_line) + "\n" + indent + ">\n";
  return out;
}

void fx_block_text(std::FILE* out, const PluginRow& row, std::string_view state,
                   std::string_view program, std::int32_t track_width) {
  const std::string text = fx_block_text(row, state, program, track_width);
  std::fwrite(text.data(), 1, text.size(), out);
}

std::string fx_entry_text(std::string_view display, std::string_view file, std::string_view ident,
                          std::string_view header, std::string_view state, bool bypassed,
                          std::uint32_t fxid, std::string_view custom_name,
                          std::string_view preset_name) {
  const std::string& i = entry_globals().entry_indent;
  std::string out = bypass_line(i, bypassed);
  append_all(out, {i, "<VST \"", display, "\" ", file, " 0 \"", custom_name, "\" ", ident, " \"\"\n"});
  out += i + "  " + mmtext::base64_encode(header) + "\n";
  for (const std::string& line : base64_lines(state)) out += i + "  " + line + "\n";
  out += i + "  AAAQAAAA\n" + i + ">\n";
  append_entry_tail(out, i, preset_name, fxid);
  return out;
}

std::string js_entry_text(std::string_view path, std::string_view params, std::int32_t count,
                          bool bypassed, std::uint32_t fxid, std::string_view display_name,
                          std::string_view preset_name) {
  // `count` must equal the number of values already in `params`, which is not parsed. The rest of
  // the 64 slots are filled with "-": a count of 2 adds 62 of them.
  const std::int32_t held = count < 0 ? 0 : count > 63 ? 63 : count;
  std::string text(params);
  for (std::int32_t k = held; k < 64; ++k) text += " -";
  const std::string& i = entry_globals().entry_indent;
  std::string out = bypass_line(i, bypassed);
  append_all(out, {i, "<JS ", path, " \"", display_name, "\"\n"});
  out += i + "  " + text + "\n";
  out += i + ">\n";
  append_entry_tail(out, i, preset_name, fxid);
  return out;
}

std::string volume_js_entry(double gain_db, bool bypassed, std::uint32_t fxid,
                            std::string_view display_name, std::string_view preset_name) {
  // The gain is rescaled to the slider's units, so a gain of `kVolumeSliderDb` is written as
  // 6.000000. The second value is fixed, which makes the count passed below 2.
  char params[48];
  std::snprintf(params, sizeof params, "%.6f 150", gain_db * 6 / kVolumeSliderDb);
  return js_entry_text("utility/volume", params, 2, bypassed, fxid, display_name, preset_name);
}

std::string reaeq_entry(const std::vector<ReaEqBand>& bands, bool bypassed, std::uint32_t fxid,
                        std::string_view custom_name, std::string_view preset_name,
                        double output_gain_db) {
  std::string state;
  append_u32(state, 33);
  append_u32(state, static_cast<std::uint32_t>(bands.size()));
  for (const ReaEqBand& b : bands) {
    append_u32(state, static_cast<std::uint32_t>(b.type));
    append_u32(state, b.enabled != 0 ? 1 : 0);
    append_f64(state, b.frequency);
    // Gains are stored as linear amplitude, not decibels: 0 dB becomes 1.0 and 6 dB about 1.995.
    // Each band takes 33 bytes: two words, three doubles and one byte.
    append_f64(state, std::pow(10.0, b.gain_db / 20.0));
    append_f64(state, b.width);
    state += '\x01';
  }
  append_u32(state, 1);
  append_u32(state, 1);
  append_f64(state, std::pow(10.0, output_gain_db / 20.0));
  state.append(12, '\0');
  // The explicit length is needed because the literal holds zero bytes, and a plain C string would
  // end at the first. With this tail a state is 40 bytes plus 33 for each band, so two bands give
  // 106.
  state += std::string("\x02\x00\x01\x00", 4);
  std::string header;
  append_u32(header, kReaEqId);
  append_u32(header, kMagic);
  append_u32(header, 2);
  append_pin_mask(header, 0);
  append_pin_mask(header, 1);
  append_u32(header, 2);
  append_pin_mask(header, 0);
  append_pin_mask(header, 1);
  append_u32(header, static_cast<std::uint32_t>(state.size()));
  append_u32(header, 1);
  append_u32(header, kStockLastWord);
  return fx_entry_text("VST: ReaEQ (Cockos)", "reaeq.dll",
                       "1919247729<56535472656571726561657100000000>", header, state, bypassed,
                       fxid, custom_name, preset_name);
}

std::string reagate_reacomp_entry(bool gate, const std::array<float, 21>& values, bool bypassed,
                                  std::uint32_t fxid, std::string_view custom_name,
                                  std::string_view preset_name) {
  std::string state;
  append_u32(state, 0xDEADBEEF);
  append_u32(state, 0xDEADF00D);
  for (float v : values) {
    // Copying the bits keeps the exact float pattern without an aliasing cast. The 21 values and
    // the two marker words make a 92-byte state.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    append_u32(state, bits);
  }
  const auto k = static_cast<std::uint32_t>(entry_globals().key_pair);
  std::string header;
  append_u32(header, gate ? kReaGateId : kReaCompId);
  append_u32(header, kMagicDynamics);
  append_u32(header, 4);
  append_pin_mask(header, 0);
  append_pin_mask(header, 1);
  // Inputs three and four are the detector's key pair: channels 2 and 3 when `key_pair` is 0, 4
  // and 5 when it is 1. Unlike in `fx_block_text`, this shift applies without a test, as the
  // header always declares four inputs.
  append_pin_mask(header, 2 + 2 * k);
  append_pin_mask(header, 3 + 2 * k);
  append_u32(header, 2);
  append_pin_mask(header, 0);
  append_pin_mask(header, 1);
  append_u32(header, static_cast<std::uint32_t>(state.size()));
  append_u32(header, 0);
  append_u32(header, kStockLastWord);
  if (gate) {
    return fx_entry_text("VST: ReaGate (Cockos)", "reagate.dll",
                         "1919248244<56535472656774726561676174650000>", header, state, bypassed,
                         fxid, custom_name, preset_name);
  }
  return fx_entry_text("VST: ReaComp (Cockos)", "reacomp.dll",
                       "1919247213<5653547265636D726561636F6D700000>", header, state, bypassed,
                       fxid, custom_name, preset_name);
}

std::string append_paren(std::string_view text, std::string_view word) {
  std::string out(text);
  out += " (";
  append_text(out, word);
  out += ")";
  return out;
}

// Converts Q to a bandwidth in octaves for a digital filter; the constant is 2 / ln 2, and sin(w)
// / w narrows the result as the frequency nears the sample rate. `frequency`, `q` and `rate` must
// be above zero, as each ends up in a divisor.
double q_to_bandwidth(double frequency, double q, double rate) {
  const double pi = 3.14159265358979323846;
  double w = 2 * pi * frequency / rate;
  // Frequencies above a quarter of the rate are treated as that quarter, so the narrowing factor
  // never falls below about 0.64. With Q 1 the result runs from about 1.39 octaves at low
  // frequencies to 0.88 at the cap, which is 12 kHz at a rate of 48 kHz.
  if (w > pi / 2) w = pi / 2;
  return 2.8853900817779268 * std::asinh(1 / (2 * q)) * std::sin(w) / w;
}

}  // namespace korrin::revfx
