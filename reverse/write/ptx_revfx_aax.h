// Module revfx (AAX inserts and polarity entries): what the FX chain writer puts around the entries
// of Avid's own plug-ins and, for middle-model output, after every entry.
//
// - The `<PROTOOLS` sub-block of an insert (after its WAK line): its codes, label, channels,
//   bypass and slot state, key input and multi-mono link, and its whole AAX record, cut into
//   its chunks (head, plug-in id, trailing zero bytes, one AAX_CHUNK with its body per chunk)
//   when every chunk walks cleanly, else as one base64 blob. Nothing is lost either way.
// - REAPER's JS "IX/StereoPhaseInvert" in an Avid Trim's slot when the Trim flips polarity, and
//   first in a track's chain when its Trims flip one side only.
// - The count of a track's Trims that the chain turns into REAPER's volume JS, by the channels
//   they flip (the track's polarity decision subtracts them).
// - Whether an insert is one of Avid's stock plug-ins that REAPER's own effects can stand in for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "write/ptx_revfx_insert.h"

namespace korrin::revfx {

// The insert's sub-block with the as-word ("plugin", "placeholder", "stand_in",
// "trim_stand_in"); nothing without middle-model output, an insert or session bytes, or when the
// insert's record head does not lie in the bytes.
void write_aax_insert(std::string& out, const PluginInsert* insert, std::string_view session,
                      std::string_view as_word);
// A field of raw bytes: the printable bytes in double quotes; in id mode also a zero-padded text
// or p"text" for a length-prefixed one; else "0x" and lower-case hex.
std::string printable_text(std::string_view bytes, bool id_mode);

// The Trim's polarity entry (nothing when it flips nothing).
void write_trim_polarity(std::string& out, const PluginInsert& insert);
// The track's polarity-split entry (nothing without a one-sided polarity, or with
// --no-stand-ins, which then counts the track as left upright).
void write_polarity_split(std::string& out, const std::string& track_key);
// The Trims of the track key's polarity list that the chain of `track_name` writes as volume
// JS: flipping the whole signal (`total`) and, per channel, the left and the right.
void count_trim_polarity(const std::string& track_key, const std::string& track_name, int& total, int& left,
                         int& right);

// "EQ3 7-Band", "EQ3 1-Band", "Dyn3 Compressor/Limiter", "Dyn3 Expander/Gate", "Channel Strip";
// null for any other signature.
const char* stock_plugin_name(const PluginInsert& insert);
// Whether REAPER's effects can stand in for the stock plug-in with the settings it holds.
bool stock_convertible(const PluginInsert& insert, std::string_view session);

}  // namespace korrin::revfx
