// Module plugstate_trim: Avid's Trim plug-in where REAPER applies a gain or a polarity flip
// outside a plug-in (a track's phase invert, a JS polarity or volume plug-in, a fader above the
// top of a Pro Tools fader, the master level).
//
// One Trim covers -12 dB to +6 dB: `trim_step_value` gives the 4 bytes of its gain control for
// one gain (linear in dB between six measured points), `trim_nearest` the Trim nearest a gain
// outside that range (its end), and `trim_steps` splits a gain of -48 dB to +24 dB into Trims in
// a row. `trim_insert` plans a Trim as a taught insert of "DigiTrim", and
// `trim_mm_template` writes the multi-mono form of a two-channel Trim (each channel with its own
// polarity switch, which the teacher's single stereo save cannot express) from a slot block
// kept in the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::plugstate {

// One Trim of a split gain: its gain in dB and the 4 bytes of its gain control.
struct TrimStep {
  double db = 0.0;
  std::string value;
};

// The gain control's 4 bytes (big-endian) for a gain within -12.05 dB and +6.05 dB (the ends
// snap to -12 and +6); false, with the output unchanged, for any other gain or NaN.
bool trim_step_value(double db, std::string& out);
// The one Trim nearest the gain: the gain itself where trim_step_value takes it (its word that
// of the end within 0.05 dB of which it lies), else the end of the range it lies beyond (-12 dB
// or +6 dB). False for a gain that is not finite, with the step unchanged.
bool trim_nearest(double db, TrimStep& out);
// The Trims a gain of -48 dB to +24 dB needs, the tenths of a dB spread evenly with the first
// steps taking the remainder; false with the list empty outside that range. A gain whose tenths
// round to 0 needs no Trim (true, no step): a 0 dB Trim would take one of a track's ten inserts.
bool trim_steps(double db, std::vector<TrimStep>& out);

// A planned Trim: kind "TAUGHT", the descriptor, teacher "DigiTrim", one empty value dictionary.
PlannedInsert trim_insert(const std::string& descriptor);

// The multi-mono Trim: the two channels' polarity switches set from the flags (both by the
// polarity flag; one each by the per-channel flag with the left or right flag) and their gains
// set to the control value under the gain flag. True with the 160-byte state, the 70-byte type
// block and the 642-byte slot block (with a 4-byte gain value); false with the error text when
// the stored slot is not of the expected shape.
bool trim_mm_template(bool polarity, bool per_channel, bool left, bool right, bool gain,
                      std::string_view gain_value, std::string& state, std::string& type,
                      std::string& slot, std::string& error);

// The stored slot and type blocks of the multi-mono Trim.
std::string_view trim_mm_slot();
std::string_view trim_mm_type();

}  // namespace korrin::plugstate
