// Module staticmix: what a track's Pro Tools fader and pan knobs must hold so that it plays as
// REAPER plays it.
//
// REAPER applies the project's pan law to pans and balances; a Pro Tools mono track has one
// pan knob under the session's Pan Depth, and a Pro Tools stereo track two knobs and no pan
// law. Where the two differ by a measured rule, the knobs are placed and the fader makes up
// the level; where no rule is known, the values go as they stand and a note says the level is
// not REAPER's. A level above the fader's top is held there, the rest left for Avid Trims.
// Pure: the environment switch FALTRIX_PARTLAW is read at every call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mix/ptx_mmfader.h"

namespace korrin {

// Words that the mix planners' notes share with the elements that decide on those notes: a
// stereo track's sides that the sends element builds from two mono aux tracks where it can
// (its note is dropped where it does), dual pan sides written only as such a build, and the
// Avid Trims that the plug-ins element writes for a level above the fader's top (its note is
// dropped where the Trims are written).
inline constexpr std::string_view kSidesBuiltWhereItCan =
    "builds the two sides from two mono aux tracks where it can";
inline constexpr std::string_view kDualPanBuild =
    "its two sides are written only as a build on two mono aux tracks";
inline constexpr std::string_view kTrimsOfPluginsElement =
    "plug-ins that the plug-ins element writes where it can";

// The decision for one track. The first eight fields are what the mix step is asked to write.
struct StaticMix {
  bool has_fader = false;
  bool has_pan = false;
  bool has_left_knob = false;
  bool has_right_knob = false;
  std::int32_t level = 0;  // tenths of a dB, -1440 minus infinity
  std::int32_t pan = 0;    // mono pan knob, -100 to 100
  std::int32_t left_knob = 0;
  std::int32_t right_knob = 0;
  std::vector<std::string> notes;      // reported as "NOTE (mix): " lines
  std::vector<std::string> unwritten;  // reported as "Mix NOT WRITTEN (" ... ")" lines
  std::string refusal;                 // set: nothing of the track is written
  double scale = 1.0;                  // the factor the fader moved by to stand in for a pan
  bool needs_balance = false;          // the two sides differ by more than 0.05 dB
  double gain = 1.0;                   // the effective fader gain
  std::int32_t trim_tenths = 0;        // above +12.0 dB, left for Avid Trims
  std::array<std::int32_t, 2> leg_knobs{-100, 100};
  std::array<double, 2> side_gains{1.0, 1.0};
};

// Decides the track's static mix under the law of centre gain law_gain and the project's
// PANLAWFLAGS. Never fails: every outcome is in the result, which starts at its initial values.
StaticMix static_pan_fader(const mmfader::TrackFader& track, double law_gain, std::int32_t flags);

}  // namespace korrin
