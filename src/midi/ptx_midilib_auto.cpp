// Module midilib_auto: the automation of the MIDI element's INSTRUMENT tracks.
#include "midi/ptx_midilib_auto.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "mix/ptx_autolane.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_mmmix.h"
#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "mix/ptx_staticmix.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tempo/ptx_mmtempo.h"
#include "tempo/ptx_tick.h"

namespace korrin {
namespace midilib {

namespace {

// Plans the mute, volume and dual pan lanes of instrument tracks from the project's envelopes,
// then puts their positions in the unit of the lanes that receive them. instrument_automation
// works on the plan before the tracks exist: it reads the project's facts once, walks the planned
// tracks and returns requests in sample positions. to_lane_units needs a session that already
// holds those tracks, because it finds each by name and looks at its lane blocks. It rewrites the
// same request list in place, so it must run once per list; a second run would take ticks for
// samples.
constexpr const char* kFailed = "Automation NOT WRITTEN (instrument tracks): ";
constexpr std::int64_t kTop = 120;  // +12 dB in tenths

constexpr std::int32_t kLaneBlock = 0x260a;
constexpr std::size_t kUnitAt = 8;

// Whether the lane run counts its positions in ticks (its unit bytes are the tick lane's).
bool in_ticks(const Bytes& run) {
  // The length test comes first, so a run too short to hold the two unit bytes counts as a sample
  // lane.
  return run.size() >= kUnitAt + 2 && run.compare(kUnitAt, 2, kTickLaneUnit) == 0;
}

// Track numbers count from 1 and are used as n - 1, so 0 is turned away before it can wrap. With 3
// faders and 3 envelopes the numbers 1 to 3 pass and 4 is skipped. The mute list is not tested
// here, which is why its lookup checks its own length.
bool handled(const mmmidi::MidiTrackPlan& track, std::size_t faders, std::size_t envelopes) {
  return !track.instrument.empty() && track.layer_of.empty() && track.track_number >= 1 &&
         faders >= track.track_number && envelopes >= track.track_number;
}

}  // namespace

AutomationRequests instrument_automation(const std::string& model, const Bytes& session,
                                         std::vector<std::string>& notes, mmmidi::MidiPlan& plan) {
  AutomationRequests requests;
  mmfader::FaderFacts faders;
  std::vector<Envelope> envelopes;
  std::set<std::int32_t> aux_set;
  std::vector<mmmix::TrackMute> mutes;
  std::uint32_t rate = 0;
  TempoPlan tempo;
  std::string error;
  // The chain stops at the first reader that fails, so error still holds that reader's text when
  // the note is built.
  const bool read = mmfader::read_tracks_cached(model, faders, error) &&
                    track_envelopes_cached(model, envelopes, error, aux_set) &&
                    mmmix::track_mutes_cached(model, mutes, error) &&
                    sessread::session_rate_cached(session, rate, error) &&
                    mmtempo::plan_cached(model, tempo, error);
  if (!read || !tempo.has_segments || rate == 0) {
    const bool any = std::any_of(plan.tracks.begin(), plan.tracks.end(),
                                 [](const mmmidi::MidiTrackPlan& t) { return !t.instrument.empty(); });
    if (any) notes.push_back(kFailed + error);
    return requests;
  }
  const PanLaw law{faders.pan_law, static_cast<std::uint32_t>(faders.pan_law_flags)};
  const PanLawContext context{law, pan_depth_text(law.gain, law.flags), static_cast<double>(rate)};

  for (mmmidi::MidiTrackPlan& track : plan.tracks) {
    if (!handled(track, faders.tracks.size(), envelopes.size())) continue;
    const std::size_t n = track.track_number;
    const std::string shown = compat::repr_os_str(track.name);
    const std::string mark = " on the INSTRUMENT track " + shown + " (the automation element;";
    // This runs before the envelopes are looked at, so a track that ends up with no lanes loses
    // its text too. The mark includes the words after the name, so the text of a track "Pad 2"
    // does not match the mark of "Pad".
    plan.left_out.erase(std::remove_if(plan.left_out.begin(), plan.left_out.end(),
                                       [&](const std::string& t) {
                                         return t.find(mark) != std::string::npos;
                                       }),
                        plan.left_out.end());
    const mmfader::TrackFader& record = faders.tracks[n - 1];
    // A copy, because the flags cleared below decide what volume_lanes is asked to plan for this
    // track.
    Envelope env = envelopes[n - 1];
    if (env.has_pan && !track.has_audio)
      notes.push_back("Automation NOT WRITTEN (track " + shown + ": " + record.label +
                      ": pan envelope on a track that becomes an instrument track: not written)");
    env.has_pan = false;
    env.has_width = false;
    if (track.has_audio) {
      env.has_dual_left = false;
      env.has_dual_right = false;
    }
    // Leaving here keeps the plan's mix and mute state of the track as they were; they are
    // replaced only once volume_lanes has run.
    if (!env.has_volume && !env.has_mute && !env.has_dual_left && !env.has_dual_right) continue;

    // The static mix is worked out for a full-width, two-channel fader under the session's track
    // name, whatever the project record says; the record itself stays unchanged and still gives
    // its label to the notes.
    mmfader::TrackFader fader = record;
    fader.channels = 2;
    fader.width = 1.0;
    fader.name = track.name;
    const StaticMix mix = static_pan_fader(fader, faders.pan_law, faders.pan_law_flags);
    const bool keep = aux_set.count(static_cast<std::int32_t>(n)) != 0;
    // The mute list may be shorter than the fader list; a track beyond its end counts as not
    // muted.
    const bool muted = n <= mutes.size() && mutes[n - 1].muted;
    LevelSetup setup;
    level_setup(setup, fader, mix, context, muted, true);
    setup.keep_on_fader = keep;
    // Held at the fader's top (+12 dB) whatever the excess, which is named.
    const double g = setup.base_gain;
    // log10 needs a positive, finite gain, and a track whose level stays on the fader is not
    // capped. A gain of 8 gives 200 * log10(8) = 180.6, so d is 181 tenths; dividing by
    // 10^(61/200) leaves about 3.96, which is +12.0 dB to the tenth, and the note names 18.1 and
    // 6.1 dB.
    if (!keep && g > 0 && std::isfinite(g)) {
      const std::int64_t d = compat::round_half_even_int(200 * std::log10(g));
      if (d > kTop) {
        setup.base_gain = g / std::pow(10.0, static_cast<double>(d - kTop) / 200);
        notes.push_back("NOTE (automation): (instrument track " + shown +
                        ") its static level of +" + compat::format_fixed(d / 10.0, 1) +
                        " dB is held at +12.0 dB, the top of a Pro Tools fader; the " +
                        compat::format_fixed((d - kTop) / 10.0, 1) + " dB above it are not written");
      }
    }
    // Both braced lists, here and after the planner, are filled by position: four flags, then four
    // values. A field moved in either struct would swap settings without an error from the
    // compiler where the types agree.
    MixValues values{track.mix.has_level, track.mix.has_pan, track.mix.has_left,
                     track.mix.has_right, track.mix.level,   track.mix.pan,
                     track.mix.left,      track.mix.right};
    TrackLanes lanes;
    volume_lanes(setup, env, context, values, lanes);
    track.mix = {values.has_fader, values.has_pan, values.has_left_knob, values.has_right_knob,
                 values.level,     values.pan,     values.left_knob,     values.right_knob};
    track.instrument_muted = lanes.start_muted;
    for (const std::string& text : lanes.notes)
      notes.push_back("NOTE (automation): (instrument track " + shown + ") " + text);
    for (const std::string& text : lanes.unwritten) {
      // The planner's dual pan text is recognised by the phrase it contains and replaced by one
      // worded for instrument tracks; other texts pass through behind the track's name.
      if (text.find(kDualPanBuild) != std::string::npos)
        notes.push_back("Automation NOT WRITTEN (track " + shown + ": (instrument track) " +
                        record.label + ": dual pan envelope(s) " + dual_pan_env_text(env) +
                        " with the knobs off rest or the sides wanting levels apart under the "
                        "project's law: they would be built from two mono aux tracks, which the "
                        "converter builds for audio tracks only; not written)");
      else
        notes.push_back("Automation NOT WRITTEN (track " + shown + ": (instrument track) " + text +
                        ")");
    }
    // A plan without a single lane makes no request, though its mix and mute state have been taken
    // over. The move comes last because the notes and unwritten texts are read from lanes above.
    if (lanes.has_volume || lanes.has_mute || lanes.has_pan || lanes.has_left_knob ||
        lanes.has_right_knob)
      requests.emplace_back(track.name, std::move(lanes));
  }
  return requests;
}

void to_lane_units(const std::string& model, const Bytes& session, AutomationRequests& requests) {
  if (requests.empty()) return;
  TempoPlan tempo;
  std::uint32_t rate = 0;
  std::string error;
  // A failure here is only remembered: sample lanes need no tempo map, so the refusal waits until
  // a list with breakpoints meets a tick lane.
  const bool timed = mmtempo::plan_cached(model, tempo, error) && tempo.has_segments &&
                     sessread::session_rate_cached(session, rate, error) && rate != 0;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  const sessread::TrackFinder tracks(tree);
  for (auto& [name, lanes] : requests) {
    const TrackMatch match = tracks.find(name);
    const std::string label = "track " + compat::repr_str(compat::utf8_clean(name));
    const Bytes& volume = volume_lane_block(*match.strip, match.is_instrument, label).run->data;
    const bool volume_ticks = in_ticks(volume);
    // The mute lane is the second lane of the first panner block, the pan (or left knob) lane
    // the first lane of its first pan block and the right knob's of its second; a lane not
    // found counts as the volume lane does, the one every verb asks for.
    bool mute_ticks = volume_ticks;
    const std::vector<Node*> slots = panner_blocks(*match.strip, match.is_instrument);
    if (!slots.empty()) {
      const std::vector<Node*> lane_blocks = ptxtree::children_with_id(*slots[0], kLaneBlock);
      // The block must hold exactly one part, and that part must be raw data, before its bytes are
      // read as a lane; otherwise the mute lane keeps the volume lane's unit.
      if (lane_blocks.size() >= 2 && lane_blocks[1]->parts.size() == 1 &&
          !lane_blocks[1]->parts[0]->is_block())
        mute_ticks = in_ticks(lane_blocks[1]->parts[0]->data);
    }
    const std::vector<Node*> pans = pan_lane_blocks(*match.strip, match.is_instrument);
    // The fallbacks chain: with one pan block the right knob takes the left one's unit, and with
    // none both take the volume lane's.
    const bool left_ticks = pans.empty() ? volume_ticks : in_ticks(pans[0]->parts[0]->data);
    const bool right_ticks = pans.size() < 2 ? left_ticks : in_ticks(pans[1]->parts[0]->data);
    // Pointers to the request's own lists, so the conversion below changes what the caller holds.
    // The pan and left knob lists share one unit because they go to the same lane.
    const std::pair<BreakpointList*, bool> lists[] = {{&lanes.volume, volume_ticks},
                                                      {&lanes.mute, mute_ticks},
                                                      {&lanes.pan, left_ticks},
                                                      {&lanes.left_knob, left_ticks},
                                                      {&lanes.right_knob, right_ticks}};
    for (const auto& [list, ticks] : lists) {
      // Empty lists are passed over before the tempo map is asked for, so a tick lane that
      // receives nothing does not refuse the call.
      if (!ticks || list->breakpoints.empty()) continue;
      // A tick lane without a tempo map to count its ticks by is not written wrong: refused.
      if (!timed)
        throw ex::Refuse{label + ": its lanes count in ticks, and the tempo map is not read (" +
                         error + ")"};
      rising_ticks(tempo, static_cast<double>(rate), list->breakpoints);
    }
  }
}

}  // namespace midilib
}  // namespace korrin
