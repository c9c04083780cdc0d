// Module revfx: the texts of REAPER FX chain entries as the reverse converter writes them, and
// the REAPER VST state header (plug-in id, magic, input and output pin masks, state length, flag
// and last word, little-endian) that starts a VST entry's base64. Data lines are base64 in lines
// of at most 128 characters; a VST entry ends with its program line (a zero byte, the program
// name, a zero byte and a 32-bit word).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// One band of a ReaEQ entry (filled by the stock plug-in conversion).
struct ReaEqBand {
  std::int32_t type = 0;  // 0 low shelf, 1 high shelf, 3 low-pass, 4 high-pass, 6 notch, 7 band-pass, 8 band
  std::uint8_t enabled = 1;
  double frequency = 0;  // Hz
  double gain_db = 0;
  double width = 0;  // shelf Q for types 0 and 1, else a bandwidth in octaves
};

// The indent of the texts of `fx_entry_text` and `js_entry_text` (eight blanks at program start;
// the stock conversions change it around their entries), and the channel pair of the current
// insert's key input (0: channels 3 and 4; k: channels 3 + 2k and 4 + 2k).
struct EntryGlobals {
  std::string entry_indent = "        ";
  std::int32_t key_pair = 0;
};
EntryGlobals& entry_globals();

// REAPER's factor from the volume effect's slider to dB, kept as its entry writes it.
inline constexpr double kVolumeSliderDb = 6.020599913279624;

// Appends the value's four bytes, least significant first.
void append_u32(std::string& bytes, std::uint32_t value);
// Appends a 64-bit mask of bit c only as two words (low, high); (0, 0) from 64 on.
void append_pin_mask(std::string& bytes, std::uint32_t channel);
// The text cut into lines of at most 128 characters; none for no text.
std::vector<std::string> cut_lines(std::string_view text);
// The base64 of the bytes in lines of at most 128 characters; none for no bytes.
std::vector<std::string> base64_lines(std::string_view bytes);

// Lines 2 to the closing ">" of a VST or CLAP entry for a table row (six-blank indent).
std::string fx_block_text(const PluginRow& row, std::string_view state, std::string_view program,
                          std::int32_t track_width);
// The same written to the open project file.
void fx_block_text(std::FILE* out, const PluginRow& row, std::string_view state,
                   std::string_view program, std::int32_t track_width);

// A whole VST entry made from a header and a state.
std::string fx_entry_text(std::string_view display, std::string_view file, std::string_view ident,
                          std::string_view header, std::string_view state, bool bypassed,
                          std::uint32_t fxid, std::string_view custom_name,
                          std::string_view preset_name);
// A whole JS entry; the parameter text holds `count` parameters (0 to 63), dashes fill to 64.
std::string js_entry_text(std::string_view path, std::string_view params, std::int32_t count,
                          bool bypassed, std::uint32_t fxid, std::string_view display_name,
                          std::string_view preset_name);
// A JS "utility/volume" entry of a gain in dB.
std::string volume_js_entry(double gain_db, bool bypassed, std::uint32_t fxid,
                            std::string_view display_name, std::string_view preset_name);
// A ReaEQ entry of the bands and an output gain in dB.
std::string reaeq_entry(const std::vector<ReaEqBand>& bands, bool bypassed, std::uint32_t fxid,
                        std::string_view custom_name, std::string_view preset_name,
                        double output_gain_db);
// A ReaGate (gate set) or ReaComp entry of 21 parameter values, side-chain pins on the key pair.
std::string reagate_reacomp_entry(bool gate, const std::array<float, 21>& values, bool bypassed,
                                  std::uint32_t fxid, std::string_view custom_name,
                                  std::string_view preset_name);

// text + " (" + word + ")".
std::string append_paren(std::string_view text, std::string_view word);
// The bandwidth in octaves of a digital band of the frequency and Q at the rate.
double q_to_bandwidth(double frequency, double q, double rate);

}  // namespace korrin::revfx
