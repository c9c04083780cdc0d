// Module autoplan: the plan of every written track, the sends plan's knob lanes, the VCA fold,
// the memo of the last four inputs, and the widen adjustment.
#include "automation/ptx_autoplan.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "tracks/ptx_layertracks.h"
#include "record/ptx_runtables.h"
#include "mix/ptx_groupfacts.h"
#include "mix/ptx_groupplan.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_mmmix.h"
#include "mix/ptx_panlaw.h"
#include "mix/ptx_staticmix.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpptracks.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_sessread.h"

namespace korrin {

namespace {

// Plans the fader, mute, pan and knob automation of the written tracks from the model's envelopes.
// Each track with a known width gets its static mix first and then its lanes; the sends plan then
// replaces knob lanes, and last the VCA fold multiplies a lead's fader and envelope into its
// followers' volume. Results, failures included, are kept in a small memo keyed by the inputs and
// by the registries read beside them. The adapter at the end supplies the session rate and widths,
// and may shift the volume lanes of widened tracks in the caller's copy. Levels are whole tenths
// of a dB, with a separate value for minus infinity.
constexpr const char* kPlanStage = "mmauto:plan_tracks";
constexpr const char* kAdapterStage = "mm2auto:auto_plan";
// The gain of +12 dB with the margin within which a level still reads as the fader's top.
constexpr double kFaderTopGain = 3.993014920651577;
constexpr std::size_t kMemoEntries = 4;

// ---------------------------------------------------------------------------------------------
// The memo.

bool same_written(const mm2ptx::WrittenTrack& a, const mm2ptx::WrittenTrack& b) {
  // Whatever else of a written track the plan comes to depend on must be compared here too, or the
  // memo answers with a plan made for other input.
  return a.parent == b.parent && a.name == b.name && a.width_layer == b.width_layer &&
         a.side == b.side;
}

bool same_keyed(const KeyedPlugin& a, const KeyedPlugin& b) {
  return a.number == b.number && a.first == b.first && a.second == b.second;
}

// Everything the plan and the sends plan it asks read beside the model text: the written
// tracks, the layer registries, the session rate and the run tables the plug-ins element fills.
struct MemoKey {
  compat::SharedText model;
  TrackWidths widths;
  double rate = 0;
  bool key_pairs_ready = false;
  std::string layer_key;
  mm2ptx::InstTracks inst_tracks;
  std::vector<mm2ptx::WrittenTrack> written_tracks;
  std::vector<std::string> tick_tracks;
  std::string pan_depth;
  std::map<std::int32_t, std::vector<std::string>> key_pairs;  // track index to its pairs' channels
  UnwrittenInstruments unwritten_instruments;
  KeyInputs key_inputs;
  std::map<std::int32_t, std::vector<KeyedPlugin>> sends_memo;

  // The model text is compared last, so that a difference in a smaller field settles the answer
  // before the long text is read.
  bool operator==(const MemoKey& o) const {
    return rate == o.rate && key_pairs_ready == o.key_pairs_ready && layer_key == o.layer_key &&
           widths == o.widths && inst_tracks == o.inst_tracks &&
           std::equal(written_tracks.begin(), written_tracks.end(), o.written_tracks.begin(),
                      o.written_tracks.end(), same_written) &&
           tick_tracks == o.tick_tracks && pan_depth == o.pan_depth && key_pairs == o.key_pairs &&
           unwritten_instruments == o.unwritten_instruments && key_inputs == o.key_inputs &&
           sends_memo.size() == o.sends_memo.size() &&
           std::equal(sends_memo.begin(), sends_memo.end(), o.sends_memo.begin(),
                      [](const auto& a, const auto& b) {
                        return a.first == b.first &&
                               std::equal(a.second.begin(), a.second.end(), b.second.begin(),
                                          b.second.end(), same_keyed);
                      }) &&
           model == o.model;
  }
};

MemoKey key_of(const std::string& model, const TrackWidths& widths, double rate,
               const mm2ptx::ClipResult& written) {
  MemoKey key;
  key.model = model;
  key.widths = widths;
  key.rate = rate;
  key.key_pairs_ready = key_pairs_ready();
  key.layer_key = layer_tracks_key();
  key.inst_tracks = written.inst_tracks;
  key.written_tracks = written.written_tracks;
  key.tick_tracks = written.tick_tracks;
  key.pan_depth = written.pan_depth;
  // Just the channel of each pair enters the key. A track whose list of pairs is empty gets no
  // entry, so it compares equal to a track that is absent.
  for (const auto& [index, pairs] : key_pairs())
    for (const KeyPair& p : pairs) key.key_pairs[index].push_back(p.channel);
  key.unwritten_instruments = learned_unwritten_instruments();
  key.key_inputs = learned_key_inputs();
  key.sends_memo = sends_memo_map();
  return key;
}

struct MemoEntry {
  MemoKey key;
  bool result = false;
  std::string error;
  AutoPlan plan;
};

std::deque<MemoEntry>& memo() {
  // Allocated once and not destroyed, so the entries stay valid for code that runs while other
  // statics are being torn down.
  static auto* entries = new std::deque<MemoEntry>();
  return *entries;
}

bool& answered_from_memo() {
  static bool answered = false;
  return answered;
}

// ---------------------------------------------------------------------------------------------
// The plan.

// A planned track as the VCA fold needs it.
struct Planned {
  std::string name;
  LevelSetup setup;
};

// A knob lane counts as pan automation here, so a track that has just one of its two knobs
// automated still counts as automated.
bool any_lane(const TrackLanes& lanes) {
  return lanes.has_volume || lanes.has_mute || lanes.has_pan || lanes.has_left_knob ||
         lanes.has_right_knob;
}

// The sends plan takes over the knob lanes of the tracks it holds lane records for; a build
// that only the sends element makes is NOT WRITTEN when the sends plan does not make it.
void apply_sends(const std::string& model, const TrackWidths& widths, double rate,
                 const mm2ptx::ClipResult& written, AutoPlan& plan) {
  SendsPlan sends;
  std::string ignored;
  const bool usable =
      mmsends::plan(model, widths, written.inst_tracks, sends, ignored, rate) && sends.error.empty();
  // A sends plan that fails does not fail the whole plan: its error text is dropped, each track's
  // pending remarks become unwritten ones, and the knob lanes stay as the volume pass left them.
  if (!usable) {
    for (auto& [name, lanes] : plan.lanes)
      lanes.unwritten.insert(lanes.unwritten.end(), lanes.pending.begin(), lanes.pending.end());
    return;
  }
  plan.built_by_sends = sends.built;
  for (auto& [name, lanes] : plan.lanes) {
    // This test comes before the lookup of a lane record because a track can miss the built set
    // and have no record either; its pending remarks must still be reported.
    if (sends.built.count(name) == 0)
      lanes.unwritten.insert(lanes.unwritten.end(), lanes.pending.begin(), lanes.pending.end());
    const auto record = sends.lanes.find(name);
    if (record == sends.lanes.end()) continue;
    const TrackLanes& r = record->second;
    // The flags are copied along with the lanes, so a record without a knob lane also clears one
    // that was planned earlier. Notes, in contrast, are added to those already there.
    lanes.has_left_knob = r.has_left_knob;
    lanes.has_right_knob = r.has_right_knob;
    lanes.left_knob = r.left_knob;
    lanes.right_knob = r.right_knob;
    lanes.notes.insert(lanes.notes.end(), r.notes.begin(), r.notes.end());
    MixValues& mix = plan.mixes[name];
    // Hard left and hard right are the resting places of a stereo pair, so such a pair needs no
    // knob values. The pair is treated as one: with -100 and 60 both values are written, although
    // the left knob is at rest.
    if (r.left_knob.initial == -100 && r.right_knob.initial == 100) {
      mix.has_left_knob = false;
      mix.has_right_knob = false;
    } else {
      mix.left_knob = r.left_knob.initial;
      mix.right_knob = r.right_knob.initial;
      mix.has_left_knob = true;
      mix.has_right_knob = true;
    }
  }
}

// The followers of a VCA lead with a volume envelope take the lead's fader and envelope into
// their own volume automation.
void fold_one(const mmgroups::VcaAutofold& fold, const mmgroups::GroupFacts& facts,
              const std::vector<Envelope>& envelopes,
              const std::map<std::uint64_t, Planned>& planned,
              const std::set<std::string>& with_plugins, double rate, AutoPlan& plan) {
  const std::uint64_t lead_number = fold.lead;
  // Track numbers count from 1 while both lists count from 0. A lead number outside either list
  // ends the fold without a note, as does a lead without a volume envelope.
  if (lead_number < 1 || lead_number > facts.tracks.size() || lead_number > envelopes.size())
    return;
  const Envelope& lead_env = envelopes[lead_number - 1];
  if (!lead_env.has_volume) return;
  const mmgroups::TrackGroupFacts& lead = facts.tracks[lead_number - 1];
  std::string reason;
  if (fold.followers.empty()) {
    reason = "it has no follower";
  } else if (lead.muted) {
    plan.notes.push_back(lead.label +
                         ": the VCA lead is MUTED: REAPER then plays its followers at their own "
                         "faders, without the lead's fader or its volume envelope (measured); "
                         "written so, and the lead's track is NOT made");
    return;
  } else {
    std::vector<std::uint64_t> absent;
    std::vector<std::uint64_t> leading;
    const Planned* conflict = nullptr;
    // All followers are checked before one is changed, so a refusal leaves no group half folded.
    // When several grounds apply, the note names one kind: absent tracks first, then existing
    // automation, then leads of other groups.
    for (const std::uint64_t f : fold.followers) {
      const auto it = planned.find(f);
      if (it == planned.end()) {
        absent.push_back(f);
      } else if (conflict == nullptr && any_lane(plan.lanes[it->second.name])) {
        conflict = &it->second;
      }
      if (f >= 1 && f <= facts.tracks.size()) {
        const std::vector<std::uint64_t>& bits = facts.tracks[f - 1].group_bits;
        // The list of bits may be shorter than the lead's slot, so its size is tested before the
        // slot is read.
        if (bits.size() > mmgroups::kVcaLead && bits[mmgroups::kVcaLead] != 0) leading.push_back(f);
      }
    }
    if (!absent.empty()) {
      reason = "its lead, " + lead.label +
               ", has a volume envelope, which is written into its followers' own automation, and "
               "track(s) " +
               compat::join_u64(absent) + " are not audio tracks of the session";
    } else if (conflict != nullptr) {
      reason = "its lead, " + lead.label + ", has a volume envelope, and " +
               conflict->setup.fader.label +
               " already has volume, mute or pan automation of its own";
    } else if (!leading.empty()) {
      reason = "its lead, " + lead.label + ", has a volume envelope, and track(s) " +
               compat::join_u64(leading) + " lead groups of their own";
    }
  }
  if (!reason.empty()) {
    // Groups are numbered from 0 in the facts and from 1 in the text shown to the user.
    plan.notes.push_back(
        compat::format("project: REAPER track group %d, a VCA group: NOT written (",
                       static_cast<std::int64_t>(fold.group) + 1) +
        reason + "): its followers play WITHOUT the lead's fader in the session");
    return;
  }

  const std::vector<EnvPoint> points = sorted_points(lead_env.volume);
  const int curved = count_curved_points(points);
  if (curved > 0)
    plan.notes.push_back(lead.label + ": volume envelope: " + compat::str_i64(curved) +
                         " point(s) of a curved shape (2 to 5), written as straight ramps");
  const Curve curve = make_curve(points, true);
  const bool scaling = lead_env.volume_fader_scaling;
  // Sorted in a copy, since the fold is const; the notes and the closing list then name the
  // followers in track order.
  std::vector<std::uint64_t> followers = fold.followers;
  std::sort(followers.begin(), followers.end());
  std::string all;
  for (const std::uint64_t f : followers) {
    // This lookup cannot throw: a follower missing from planned has already led to a refusal
    // above.
    const Planned& follower = planned.at(f);
    const std::string& name = follower.name;
    const std::string& label = follower.setup.fader.label;
    TrackLanes& lanes = plan.lanes[name];
    if (!all.empty()) all += ", ";
    all += label;

    // The follower's own gain times the lead's fader. The lead's envelope is multiplied on top of
    // it, both in the peak below and when the breakpoints are made.
    double a = follower.setup.base_gain * lead.volume;
    double peak = 0;
    // The peak is taken at the envelope's points. Without points it stays 0, and nothing has to be
    // lowered or held.
    for (const EnvPoint& p : points) peak = std::max(peak, curve.value_at(p.time, scaling) * a);
    if (peak > kFaderTopGain) {
      const std::string reaches = label +
                                  ": with its VCA lead's fader and volume envelope it reaches " +
                                  db_text(peak) + ", above the top of a Pro Tools fader";
      bool trims = false;
      double e = 0;
      double v = 0;
      double m = 0;
      if (std::isfinite(peak)) {
        // The excess over +12 dB in tenths of a dB, rounded up so that the lowered lane fits under
        // the top. A peak of 5.0 is 139.8 tenths, rounded to 140, so e is 20, v is 2.0 dB and m is
        // 1. The small amount taken off before rounding keeps an exact tenth from being pushed to
        // the next one by floating-point error.
        e = std::ceil(200 * std::log10(peak) - 0.000001) - 120;
        v = e / 10;
        // One Trim for each 6 dB begun: 6.0 dB needs one and 6.1 dB needs two.
        m = std::ceil(v / 6 - 0.000000001);
        // A track that must keep its level on the fader, or a peak more than 24 dB above the top,
        // gets no Trim. An infinite peak skips this block with trims still false, so it takes the
        // same path and is held at the top.
        trims = e > 0 && !follower.setup.keep_on_fader && v >= -48 && v <= 24 && m != 0;
      }
      // The continue leaves this follower's volume lane, mix and folded mark as they were, while
      // the other followers are still folded.
      if (trims && with_plugins.count(name) != 0) {
        lanes.unwritten.push_back(
            reaches +
            ", and it holds plug-ins: the rest would go into Avid Trims after its inserts, "
            "where they may not fit; its fader and volume automation are NOT written for the "
            "lead");
        continue;
      }
      if (trims) {
        const std::string count = compat::str_i64(static_cast<std::int64_t>(m));
        lanes.notes.push_back(reaches + ": the automation is written " +
                              compat::format_fixed(v, 1) + " dB lower throughout and that " +
                              signed_text(v, 1) + " dB is in " + count +
                              " Avid Trim(s) LAST in the track's chain");
        // The Trims themselves are not made here. The entry records that the lane is lower than it
        // should sound until they are in the chain.
        lanes.unwritten.push_back(label + ": the " + count + " Avid Trim(s) of " +
                                  signed_text(v, 1) +
                                  " dB LAST in the track's chain for its VCA lead's volume "
                                  "envelope's level: " + std::string(kTrimsOfPluginsElement) +
                                  "; the automation is written that much lower");
        // Takes off exactly what the Trims give back. In the example, 5.0 is divided by
        // 10^(20/200), about 1.259, which leaves about 3.97, just under the +12 dB gain of 3.98.
        a /= std::pow(10.0, e / 200);
      } else {
        lanes.notes.push_back(reaches + ": written held at +12.0 dB" +
                              (follower.setup.keep_on_fader
                                   ? " (a pre-fader send takes from the track, so the rest is not "
                                     "written as a Trim, which would raise that send)"
                                   : ""));
      }
    }
    BreakpointList list;
    // Passed by reference: a value other than 48 after the call means the ramps were sampled more
    // coarsely, which the note below then reports.
    std::int64_t step = 48;
    volume_breakpoints(a, points, scaling, rate, list, step);
    MixValues& mix = plan.mixes[name];
    // The fader has to stand at the level the lane starts from. A level of 0 is 0.0 dB, the
    // fader's resting place, so it needs no fader value.
    mix.level = list.initial;
    mix.has_fader = list.initial != 0;
    const std::size_t count = list.breakpoints.size();
    // An envelope that yields no breakpoints is fully expressed by the fader, so no lane is
    // switched on; the track still counts as folded.
    if (count != 0) {
      lanes.has_volume = true;
      lanes.volume = list;
    }
    plan.folded.insert(name);
    lanes.notes.push_back(label + ": its VCA lead " + lead.label + " (REAPER track group " +
                          compat::str_u64(static_cast<std::uint64_t>(fold.group) + 1) +
                          ") has a volume envelope of " + compat::str_u64(points.size()) +
                          " point(s): the lead's fader (" + db_text(lead.volume) +
                          ") and envelope are written into this track's own volume automation, " +
                          compat::str_u64(count) + " breakpoint(s)" +
                          (step == 48 ? std::string()
                                      : " (taken every " + compat::str_i64(step) +
                                            " samples to keep the count writable)") +
                          ", the fader before them " + level_text(list.initial));
  }
  plan.notes.push_back(lead.label +
                       ": a VCA lead with a volume envelope (Pro Tools' VCA master automation is "
                       "not taught): no VCA master is made; its fader and envelope are in its "
                       "followers' volume automation (" +
                       all + ")");
}

// Failing to read the group facts skips the fold without failing the plan. The facts come from the
// model, while the lanes that are changed are those already in the plan, so this has to run after
// the tracks have been planned.
void vca_fold(const std::string& model, const std::vector<Envelope>& envelopes,
              const std::map<std::uint64_t, Planned>& planned, double rate, AutoPlan& plan) {
  mmgroups::GroupFacts facts;
  std::string error;
  if (!mmgroups::track_group_facts_cached(model, facts, error)) return;
  mmgroups::MadeTracks none;
  mmgroups::GroupPlan groups;
  mmgroups::plan_groups(facts, none, groups);
  // Leaving here spares sessions without such a lead the conversion to project text below, which
  // serves only to find the tracks that hold plug-ins.
  if (groups.autofolds.empty()) return;
  std::set<std::string> with_plugins;
  std::string rpp;
  // If the conversion fails the set stays empty, and no follower is held back on account of its
  // plug-ins.
  if (mm2rpp(model, rpp, error, nullptr)) {
    // The handle is kept in a variable of its own because lines refers to what it holds, which
    // must stay alive until the chains have been read.
    const auto held_lines = shared_lines(rpp);
    const std::vector<std::string>& lines = *held_lines;
    with_plugins = track_fx_chains(lines);
  }
  for (const mmgroups::VcaAutofold& fold : groups.autofolds)
    fold_one(fold, facts, envelopes, planned, with_plugins, rate, plan);
}

// The Pan Depth the lanes are planned under: the one the project's law matches, when the
// session holds it (or when what the session holds was not read). A session at another depth
// plays the track as one of no matching depth does, so that its pans and levels are placed as
// the static mix places them, and a flat envelope gives the static pan and fader.
std::string plan_depth(const PanLaw& law, const std::string& held) {
  const std::string matched = pan_depth_text(law.gain, law.flags);
  return held.empty() || held == matched ? matched : std::string();
}

bool compute(const std::string& model, const TrackWidths& widths, double rate,
             const mm2ptx::ClipResult& written, AutoPlan& plan, std::string& error) {
  plan = AutoPlan();
  mmfader::FaderFacts faders;
  std::vector<Envelope> envelopes;
  std::set<std::int32_t> sources;
  std::vector<mmmix::TrackMute> mutes;
  if (!mmfader::read_tracks_cached(model, faders, error)) return false;
  if (!track_envelopes_cached(model, envelopes, error, sources)) return false;
  if (!mmmix::track_mutes_cached(model, mutes, error)) return false;
  const PanLaw law{faders.pan_law, static_cast<std::uint32_t>(faders.pan_law_flags)};
  const PanLawContext context{law, plan_depth(law, written.pan_depth), rate};

  std::map<std::uint64_t, Planned> planned;
  // Faders and envelopes are matched by position, so planning stops at the end of the shorter
  // list.
  const std::size_t count = std::min(faders.tracks.size(), envelopes.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t number = static_cast<std::int32_t>(i + 1);
    // A copy, because the channel count is replaced below by the width the track is written with,
    // and the static mix must be worked out for that width.
    mmfader::TrackFader fader = faders.tracks[i];
    const auto width = widths.find(fader.name);
    // A track whose name has no width gets no plan. Like one whose static mix is refused, it also
    // stays out of planned, so a VCA fold that has it as a follower treats it as absent.
    if (width == widths.end()) continue;
    fader.channels = static_cast<std::int32_t>(width->second);
    const StaticMix mix = static_pan_fader(fader, faders.pan_law, faders.pan_law_flags);
    if (!mix.refusal.empty()) continue;
    LevelSetup setup;
    // A track beyond the end of the mute list counts as not muted. The envelope sources are looked
    // up by track number, which counts from 1, and the mutes by position, which counts from 0.
    level_setup(setup, fader, mix, context, i < mutes.size() && mutes[i].muted,
                sources.count(number) != 0);
    // The static values go in first, and volume_lanes receives them by reference together with the
    // lanes.
    MixValues values = mix_values_of(mix);
    TrackLanes lanes;
    volume_lanes(setup, envelopes[i], context, values, lanes);
    for (const std::string& text : envelopes[i].unwritten)
      plan.unwritten.push_back(fader.label + ": " + text);
    plan.tracks.push_back(fader.name);
    plan.lanes[fader.name] = std::move(lanes);
    plan.mixes[fader.name] = values;
    // Keyed by the number counted from 1, because VCA leads and followers are given by that
    // number. The setup is moved away here, so this must stay its last use in the loop.
    planned[i + 1] = Planned{fader.name, std::move(setup)};
  }
  // The sends plan goes first because it can add or remove knob lanes, and the fold refuses
  // followers that have any. In the other order a follower could be folded before its knob
  // automation was known.
  apply_sends(model, widths, rate, written, plan);
  vca_fold(model, envelopes, planned, rate, plan);
  return true;
}

// The label notes name a track by: its fader record's, else "track " and the repr of the name.
std::string label_of(const std::string& model, const std::string& name) {
  mmfader::FaderFacts faders;
  std::string error;
  if (mmfader::read_tracks_cached(model, faders, error))
    for (const mmfader::TrackFader& f : faders.tracks)
      if (f.name == name) return f.label;
  return "track " + compat::repr_os_str(name);
}

// A level of a volume lane moved by d tenths: minus infinity stays; past the fader's top it is
// held there, and below the lowest level it is minus infinity, as every level is written.
std::int32_t shifted(std::int32_t value, std::int64_t d, std::int64_t& most_over, std::size_t& over,
                     std::size_t& under) {
  // Minus infinity is a marker and not a number of tenths, so it must be caught before anything is
  // added to it.
  if (value == kLevelMinusInf) return value;
  // Added in 64 bits, so that a large shift cannot overflow before the range is tested. A level of
  // 100 moved by 35 comes to 135, which is held at the top of 120 and counts as 15 over.
  const std::int64_t x = static_cast<std::int64_t>(value) + d;
  if (x > kLevelTop) {
    most_over = std::max(most_over, x - kLevelTop);
    ++over;
    return kLevelTop;
  }
  if (x < kLevelLowest) {
    ++under;
    return kLevelMinusInf;
  }
  return static_cast<std::int32_t>(x);
}

// The volume lanes of the widened tracks, moved by the level between the widen probe's gain and
// the gain each lane was planned with.
void widen_adjust(const std::string& model, const mm2ptx::ClipResult& result, AutoPlan& plan) {
  for (const auto& [name, w] : result.widened) {
    const auto it = plan.lanes.find(name);
    // Tracks without a volume lane are passed over, and their static fader is not changed here
    // either.
    if (it == plan.lanes.end() || !it->second.has_volume) continue;
    TrackLanes& lanes = it->second;
    const double b = lanes.base_gain;
    // Written as negated tests so that a NaN gain is turned away together with zero and negative
    // ones, before the logarithm.
    if (!(w > 0) || !(b > 0)) continue;
    // The shift in tenths of a dB: a gain twice the planned one gives 60.2, rounded to 60, or 6.0
    // dB. The limit on the next line keeps the value well inside the range of the integer it is
    // rounded to.
    const double ratio = 200 * std::log10(w / b);
    if (!std::isfinite(ratio) || std::fabs(ratio) > 1e6) continue;
    const std::int64_t d = compat::round_half_even_int(ratio);
    std::int64_t most_over = 0;
    std::size_t over = 0;
    std::size_t under = 0;
    // The starting level and the breakpoints move by the same amount, so the lane keeps its shape
    // except where a level meets a limit.
    lanes.volume.initial = shifted(lanes.volume.initial, d, most_over, over, under);
    for (Breakpoint& p : lanes.volume.breakpoints)
      p.value = shifted(p.value, d, most_over, over, under);
    MixValues& mix = plan.mixes[name];
    // The fader must follow the lane's new starting level, or the two would disagree before the
    // first breakpoint.
    mix.level = lanes.volume.initial;
    mix.has_fader = mix.level != 0;
    // A shift that stays within the limits changes no relation between levels, so it goes without
    // a note.
    if (over == 0 && under == 0) continue;
    std::string note = label_of(model, name) +
                       ": its plug-ins' widening moves its volume automation by " +
                       signed_text(static_cast<double>(d) / 10, 1) + " dB:";
    if (over != 0)
      note += " " + compat::str_u64(over) +
              " level(s) would pass the top of a Pro Tools fader (by up to " +
              signed_text(static_cast<double>(most_over) / 10, 1) +
              " dB) and are written held at +12.0 dB";
    if (over != 0 && under != 0) note += ";";
    if (under != 0)
      note +=
          " " + compat::str_u64(under) + " level(s) fall below -120.0 dB and are written at -inf";
    lanes.notes.push_back(std::move(note));
  }
}

}  // namespace

namespace mmauto {

bool plan_tracks(const std::string& model, const TrackWidths& widths, double rate,
                 const mm2ptx::ClipResult& written, AutoPlan& plan, std::string& error) {
  sysutil::TimedStage stage(kPlanStage);
  // Taken before the plan is computed, so that it describes the registries as the plan finds them.
  MemoKey key = key_of(model, widths, rate, written);
  for (const MemoEntry& entry : memo()) {
    if (!(entry.key == key)) continue;
    answered_from_memo() = true;
    // A copy, so that what a caller later does to its plan does not reach the memo.
    plan = entry.plan;
    // The caller's error text is replaced only when there is one to report; otherwise it keeps
    // what it held before the call.
    if (!entry.error.empty()) error = entry.error;
    return entry.result;
  }
  answered_from_memo() = false;
  MemoEntry entry;
  entry.result = compute(model, widths, rate, written, entry.plan, entry.error);
  if (!entry.result) entry.plan = AutoPlan();
  entry.key = std::move(key);
  // The entry that was stored first goes, even if it was matched a moment ago, since a hit does
  // not move an entry. Making room before the push keeps the count at four or fewer.
  if (memo().size() >= kMemoEntries) memo().pop_front();
  memo().push_back(std::move(entry));
  // Read back from the memo because entry has been moved from by now.
  const MemoEntry& kept = memo().back();
  plan = kept.plan;
  if (!kept.error.empty()) error = kept.error;
  return kept.result;
}

bool last_plan_from_memo() { return answered_from_memo(); }

}  // namespace mmauto

namespace mm2auto {

bool auto_plan(const std::string& model, const Bytes& session, const mm2ptx::ClipResult& result,
               AutoPlan& plan, std::string& error, bool adjust) {
  sysutil::TimedStage stage(kAdapterStage);
  std::uint32_t rate = 0;
  // The rate is needed first because the lanes are planned in samples; without it plan is left as
  // the caller passed it.
  if (!sessread::session_rate_cached(session, rate, error)) return false;
  const TrackWidths widths = track_widths_from_steps(result);
  if (!mmauto::plan_tracks(model, widths, static_cast<double>(rate), result, plan, error))
    return false;
  // This has to stay outside the memo: the widened gains are not part of its key, and calls with
  // and without the adjustment share one entry.
  if (adjust) widen_adjust(model, result, plan);
  return true;
}

}  // namespace mm2auto

}  // namespace korrin
