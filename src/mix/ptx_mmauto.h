// Module mmauto: one track's automation lanes planned from its REAPER envelopes.
//
// volume_lanes plans a track's mute lane, then its pan, knob or build lanes (pan_width_lanes,
// dual_pan_lanes), then its volume lane, which carries the fader, the volume envelope and the
// level REAPER's pan law adds as the pan moves; a level above the fader's top (+12 dB) goes to
// Avid Trims. The sends planner plans a track that the sends element turns into an aux track
// with the same lanes (aux_build_lanes). Every decision is a note or a NOT WRITTEN text; nothing here edits a session.
// An envelope with a point beyond the last sample a lane holds (4294967295) is refused whole,
// as no grid over it could be sampled or written. Pure: the planners write only into the
// records they are given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_panlaw.h"
#include "mix/ptx_staticmix.h"

namespace korrin {

// The pan law a track is planned under: the project's law, the session's Pan Depth text ("",
// "2.5", "3.0", "4.5" or "6.0") and the session rate.
struct PanLawContext {
  PanLaw law;
  std::string depth;
  double rate = 48000;
};

// One track's level context.
struct LevelSetup {
  mmfader::TrackFader fader;
  std::int32_t channels = 1;
  double base_gain = 1.0;
  double scale = 1.0;  // the dual pan level reference the pan planners divide by
  bool muted = false;
  bool keep_on_fader = false;  // no Avid Trim split (a pre-fader send takes from the track)
};

// The static mix values that go with the lanes (the first eight of StaticMix).
struct MixValues {
  bool has_fader = false;
  bool has_pan = false;
  bool has_left_knob = false;
  bool has_right_knob = false;
  std::int32_t level = 0;
  std::int32_t pan = 0;
  std::int32_t left_knob = 0;
  std::int32_t right_knob = 0;
};

MixValues mix_values_of(const StaticMix& mix);

// One track's planned automation.
struct TrackLanes {
  bool has_volume = false;
  bool has_mute = false;
  bool has_pan = false;
  bool has_left_knob = false;
  bool has_right_knob = false;
  BreakpointList volume;  // tenths of a dB
  BreakpointList mute;    // 1 muted, 0 sounding
  BreakpointList pan;
  BreakpointList left_knob;
  BreakpointList right_knob;
  bool start_muted = false;
  std::uint32_t auto_mode = 1;
  std::vector<std::string> notes;      // NOTE texts
  std::vector<std::string> unwritten;  // NOT WRITTEN texts
  bool handed_pan = false;             // a stereo track's pan envelope, left to the sends element
  std::vector<EnvPoint> handed_pan_points;
  bool has_build = false;  // two mono aux tracks play what one stereo track cannot
  BreakpointList build_left_pan;
  BreakpointList build_right_pan;
  BreakpointList build_left_level;
  BreakpointList build_right_level;
  std::string build_what;
  std::string build_mode;
  std::string build_rule;
  double build_peak_db = 0;
  bool build_wanted = false;
  std::vector<std::string> pending;  // texts about a build only the sends element can make
  std::int32_t trim_tenths = 0;      // above +12 dB, given to Avid Trims
  std::string trim_reason;
  double base_gain = 1.0;  // the scale the volume lane was planned with
};

// The level context of one track before its lanes are planned.
void level_setup(LevelSetup& out, const mmfader::TrackFader& fader, const StaticMix& mix,
                 const PanLawContext& law, bool muted, bool keep_on_fader);

// Pan and width envelopes (dual pan envelopes go on to dual_pan_lanes). level_flag: the
// context's level factor is set for the volume lane.
void pan_width_lanes(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                     MixValues& mix, TrackLanes& lanes, EnvContext& ctx, bool& level_flag);
// Dual pan envelopes (REAPER's pan mode 6).
void dual_pan_lanes(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                    MixValues& mix, TrackLanes& lanes, EnvContext& ctx, bool& level_flag);
// The build of a dual pan track on two mono aux tracks, from the context's points A and B.
void dual_build_lanes(const LevelSetup& setup, const PanLawContext& law,
                      const std::string& counts, EnvContext& ctx, TrackLanes& lanes);

// All automation of one track: mute, pan, volume. Never fails.
void volume_lanes(const LevelSetup& setup, const Envelope& env, const PanLawContext& law,
                  MixValues& mix, TrackLanes& lanes);

// The envelope refused, with its text in unwritten, for a point beyond the last sample a lane
// holds; false when it fits.
bool refused_beyond(const std::vector<EnvPoint>& points, double rate, const std::string& label,
                    const char* name, std::vector<std::string>& unwritten);

}  // namespace korrin
