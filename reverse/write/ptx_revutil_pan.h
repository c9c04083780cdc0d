// Module revutil (pans and solos): the session's pan law as the whole conversion uses it
// (`PanLawSettings`, settled once by the master writer from the Pan Depth menu index), REAPER's
// own pan law, Pro Tools' balance law for the -2.5 and -4.5 dB depths mapped onto REAPER's, the
// pan position of a Pro Tools knob pair, the solo a track is written with and the dual-pan test.
// The laws themselves (`pan_gains`, `pan_from_gains`) are in ptx_revutil_levels.h.
//
// The functions without a settings argument read the law the project declares
// (`revutil::pan_settings()`, which the master writer sets with the conversion's
// `PanLawSettings`).
#pragma once

#include <cstdint>

#include "decode/ptx_ptxread_mixer.h"

namespace korrin {

struct RevCounts;

// The session's pan law, reset to -3 dB (REAPER's centre gain of -3 dB) before each conversion.
struct PanLawSettings {
  double law_db = -3.0;
  double centre_gain = 0.7071312007;  // the value of the PANLAW line
  int32_t law_kind = 0;               // revutil::pan_gains' law: 3 sine, 2 linear, 0 constant power
  int32_t balance_sine = 0;           // 3: REAPER's own law takes the sine form
  bool balance_inverse = false;       // Pro Tools pans a balance the quadratic way (-2.5, -4.5 dB)
  int32_t known = 0;                  // 1: the menu index was one of the four laws
};

namespace revutil {

// The settings of a Pan Depth menu index: 1 -2.5 dB, 2 -3 dB, 3 -4.5 dB, 4 -6 dB; any other
// index keeps -3 dB with REAPER's own centre gain and is marked unknown.
PanLawSettings pan_law_for_index(int index);

// The settings of the law the project declares.
PanLawSettings declared_pan_law();

// REAPER's side gains of a pan position under the declared law: the sine balance when the law
// is the sine law with a centre gain above 1/sqrt(2), else the constant-power form (its gains
// not held at 0). Returns the right gain.
double reaper_pan_gains(const PanLawSettings& law, double pan, double& left, double& right);
double reaper_pan_gains(double pan, double& left, double& right);

// The REAPER pan and gain factor that play a Pro Tools pan position at Pro Tools' side gains
// under a balance-inverse law; 1 when a mapping was made. Otherwise (another law, the centre, or
// a pan at or past either end) the pan itself and a factor of 1, and 0.
int pt_pan_to_reaper(const PanLawSettings& law, double pan, double& reaper_pan, double& gain);
int pt_pan_to_reaper(double pan, double& reaper_pan, double& gain);

// The pan position of a knob (mono: the first, in percent) or a knob pair (stereo: their mean),
// held to -1..1.
double pan_position(double first, double second, bool stereo);

// The solo a track is written with: Pro Tools silences a soloed track that is muted, REAPER
// plays it, so a soloed and muted track without mute automation is written unsoloed (counted);
// with mute automation it keeps its solo (counted apart). Every kept solo is counted.
int solo_value(int solo, int muted, bool mute_automated, RevCounts& counts);
int solo_value(int solo, int muted, bool mute_automated);  // counts into the conversion's

// A stereo record with dual-pan points: its first dual lane, else its second pan lane, has points.
bool needs_dual_pan(const ptxread::TrackMix& mix);

}  // namespace revutil
}  // namespace korrin
