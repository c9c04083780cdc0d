// The master pan: its request, the aux tracks' values, and their build through "Bus 23-24".
#include "routing/ptx_masterpan.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "mix/ptx_automaster.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "mix/ptx_setmix.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_clearout.h"
#include "routing/ptx_mm2sends.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "record/ptx_steplist.h"
#include "record/ptx_tooljson.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_stripforms.h"

namespace korrin::masterpan {

namespace {
// Turns the pan of REAPER's master into two mono aux tracks fed by the halves of one bus.
// master_pan runs the steps in order: read_request takes the pan out of the project text,
// reason_not_built looks for something in the session that rules the build out, plan_sides
// computes a knob and fader for each side, and build edits the session. A reason from any of these
// ends in a note with the session unchanged; an internal error makes the call fail. All edits are
// made on copies, so the caller's session is replaced only by a finished result.
constexpr double kTiny = 1e-9;
// Limits for a planned fader in tenths of a dB: -120.0 dB to +12.0 dB. The value for silence,
// -1440, lies outside them and is set without passing this test.
constexpr std::int32_t kLowest = -1200;
constexpr std::int32_t kHighest = 120;
constexpr std::int32_t kMinusInfinity = -1440;
constexpr const char* kNotBuilt = "Master NOT WRITTEN (its pan is NOT built from aux tracks: ";
constexpr const char* kBus = "Bus 23-24";
constexpr std::int32_t kStripGroup = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kPathRun = 0x260e;
constexpr const char* kIndexError = "IndexError: list index out of range";
constexpr const char* kNotTaught = ", and taking an aux or instrument track off the main output was not taught";
constexpr const char* kBuiltText =
    " is BUILT, a Pro Tools master fader having no pan: every track sends into \"Bus 23-24\" and "
    "has no main output, and two mono aux tracks made last, \"Master L\" and \"Master R\", take "
    "the bus's two halves and play each side of the mix where REAPER's master puts it (measured "
    "rule; Pro Tools' bounce within 0.04 dB of REAPER's render)";

bool read_number(const std::vector<std::string>& values, std::size_t k, double& out) {
  return k < values.size() && compat::parse_finite_float(values[k], out);
}

double clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
}  // namespace

// Returns facts with panned false when the text does not parse or holds no usable master line, so
// an unreadable pan counts as none. When panned is true but the request's mode stays empty, the
// pan exists and cannot be built; master_pan tells the two cases apart by that.
PanFacts read_request(std::string_view model) {
  PanFacts facts;
  std::string rpp;
  std::string error;
  std::shared_ptr<const RppFlat> held;
  if (!mm2rpp(model, rpp, error, nullptr) || !mmmidi::parse_shared(rpp, held, error) ||
      held->root < 0)
    return facts;
  const RppFlat& flat = *held;
  const RppSection& root = flat.sections[static_cast<std::size_t>(flat.root)];
  std::vector<std::string> volume;
  if (!root.line_args("MASTER_VOLUME", volume) || volume.empty()) return facts;
  std::vector<std::string> mode_values;
  bool mode_given = false;
  bool mode_read = true;
  if (root.line_args("MASTER_PANMODE", mode_values) && !mode_values.empty()) {
    double m = 0;
    mode_read = compat::parse_finite_float(mode_values[0], m);
    // The mode is cut to a whole number toward zero, so "3.0" and "3.7" both give 3.
    if (mode_read) facts.pan_mode = static_cast<std::int64_t>(std::trunc(m));
    mode_given = true;
  }
  double pan = 0;
  if (volume.size() < 2 || !compat::parse_finite_float(volume[1], pan)) return facts;
  if (!mode_read) {
    // The mode does not read: no build, but a pan is not lost without a word.
    facts.panned = std::fabs(pan) > kTiny;
    facts.mode_unread = true;
    return facts;
  }
  if (facts.pan_mode == 6) {
    double left = 0;
    double right = 0;
    // Dual pan has its own two values, the fourth and fifth of the line; the single pan in the
    // second place is not used for it.
    if (volume.size() < 5 || !read_number(volume, 3, left) || !read_number(volume, 4, right))
      return facts;
    // Left at -1 and right at 1 is the plain stereo image, so this pair asks for nothing.
    if (std::fabs(left + 1) > kTiny || std::fabs(right - 1) > kTiny) {
      facts.panned = true;
      facts.request = {"dual", left, right};
    }
    return facts;
  }
  if (mode_given && facts.pan_mode != 3) {
    // A pan mode the build does not take. Mode 0 (REAPER 3's balance) and -1 (the project's
    // default mode) at pan 0 play the master unpanned; any other mode counts as panned.
    const bool centred_when_zero = facts.pan_mode == 0 || facts.pan_mode == -1;
    facts.panned = !centred_when_zero || std::fabs(pan) > kTiny;
    return facts;
  }
  // Reached for mode 3 and for a project with no mode line, both taken as a balance. A value
  // beyond the ends is held to them: 1.5 is built as 1.
  if (std::fabs(pan) > kTiny) {
    facts.panned = true;
    facts.request = {"bal", std::min(1.0, std::max(-1.0, pan)), 0};
  }
  return facts;
}

// Writes the request as a list of three for the step record. The third item is the right pan of a
// dual request and null for a balance, which has one value.
std::string request_text(const Request& request) {
  return "[" + tooljson::escape_unicode(request.mode) + "," + compat::repr_float(request.first) +
         "," + (request.mode == "dual" ? compat::repr_float(request.second) : "null") + "]";
}

bool plan_sides(const Request& request, std::vector<AuxSide>& sides, std::string& reason) {
  sides.clear();
  if (request.mode == "bal") {
    const double p = request.first;
    sides.push_back({"Master L", p <= 0 ? 1.0 : 1 - p, 0});
    sides.push_back({"Master R", 0, p >= 0 ? 1.0 : 1 + p});
  } else {
    const double l = request.first;
    const double r = request.second;
    sides.push_back({"Master L", clamp01(1 - l), clamp01(1 + l)});
    sides.push_back({"Master R", clamp01(1 - r), clamp01(1 + r)});
  }
  for (AuxSide& side : sides) {
    // A silent side, such as Master L at balance 1, is handled apart because its level has no
    // finite logarithm. Its fader is turned off and its knob is not written.
    if (side.left <= kTiny && side.right <= kTiny) {
      side.fader = kMinusInfinity;
      side.fader_written = true;
      continue;
    }
    const KnobLevel k = pan_from_gains(side.left, side.right);
    // 20 times the logarithm gives dB and the further factor 10 gives tenths: a level of 0.5 is
    // -60.2, rounded to -60, which is -6.0 dB.
    const std::int32_t f =
        static_cast<std::int32_t>(compat::round_half_even_int(200 * std::log10(k.level)));
    if (f < kLowest || f > kHighest) {
      const double db = f / 10.0;
      // The plus sign is added by hand, since only negative numbers bring their own sign.
      reason = compat::repr_bytes(side.name) + " would need a fader of " +
               (std::signbit(db) ? "" : "+") + compat::format_fixed(db, 1) + " dB";
      return false;
    }
    side.knob = k.knob;
    side.fader = f;
    // A zero knob or fader is not written; build then leaves the value that add_aux gave the new
    // track.
    side.knob_written = k.knob != 0;
    side.fader_written = f != 0;
  }
  return true;
}

namespace {

// A plug-in of the master's chain: its effects list holds a plug-in section.
bool master_has_plugins(std::string_view model) {
  std::string rpp;
  std::string error;
  std::shared_ptr<const RppFlat> held;
  if (!mm2rpp(model, rpp, error, nullptr) || !mmmidi::parse_shared(rpp, held, error) ||
      held->root < 0)
    return false;
  const RppFlat& flat = *held;
  static const char* const kKinds[] = {"VST", "JS", "AU", "CLAP", "DX", "LV2", "VIDEO_EFFECT"};
  // Sections refer to their children by index into the flat list, so each step down is a lookup
  // and not a pointer. Only sections directly inside MASTERFXLIST are compared, by exact name.
  for (std::int64_t c : flat.sections[static_cast<std::size_t>(flat.root)].children) {
    const RppSection& list = flat.sections[static_cast<std::size_t>(c)];
    if (list.name != "MASTERFXLIST") continue;
    for (std::int64_t k : list.children) {
      const std::string& name = flat.sections[static_cast<std::size_t>(k)].name;
      if (std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* n) { return name == n; }))
        return true;
    }
  }
  return false;
}

// The first reason the pan is not built, or empty.
std::string reason_not_built(std::string_view model, const Bytes& session,
                             const mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts) {
  // Found first because the answer serves twice: it extends the wording for return and folder
  // tracks, and is a reason of its own when there are none.
  const bool midi = !mm2sends::inst_tracks(model, result, opts).empty();
  SendsPlan plan;
  std::string error;
  if (mm2sends::plan_at(model, result, session, plan, error) && plan.error.empty()) {
    if (!plan.balance_builds.empty())
      return "a stereo track's balance is built from aux tracks in this session, and the two "
             "builds beside each other were not bounced";
    if (!plan.aux_tracks.empty())
      return std::string("the session holds return or folder tracks") +
             (midi ? " and MIDI or instrument tracks" : "") + kNotTaught;
  }
  if (midi) return std::string("the session holds MIDI or instrument tracks") + kNotTaught;
  if (master_has_plugins(model))
    return "the master holds plug-ins (the plug-ins element's): a compressor or gate on the "
           "master sits ahead of the pan in REAPER and after it in such a session, and a master "
           "fader track for its inserts was not bounced beside the build";
  mmfader::MasterFader master;
  if (mmfader::read_master(model, master, error)) {
    BreakpointList lane;
    std::vector<std::string> scratch;
    // auto_master gets the same master that read_master filled, and has_level is looked at only
    // after both calls. The lane and messages are scratch here and are dropped.
    mm2auto::auto_master(std::string(model), session, master, lane, scratch);
    if (master.has_level)
      return "the session also holds a master fader track (the master's level, envelope or "
             "plug-ins), and the two beside each other were not bounced yet";
  }
  return {};
}

// Every track with a main output sends into the bus and loses that output; the two aux tracks
// take the bus's halves. ex::Refuse for what the build does not take.
Bytes build(const Bytes& in, const std::vector<AuxSide>& sides) {
  Tree tree;
  ptxtree::load_proven_keyed(in, tree);
  sessread::TracksAndPaths t;
  t.read(tree);
  if (t.entries.empty() || t.strips.size() != t.entries.size())
    compat::refuse("IN holds a track that is not an audio track");
  // Every track has to be audio both in the name list and by its strip. One other track refuses
  // the whole build, since it would stay on the main output beside the new master pair.
  for (std::size_t i = 0; i < t.entries.size(); ++i)
    if (t.entries[i].kind != kTrackAudio || t.strips[i]->ctype != kStripAudio)
      compat::refuse("IN holds a track that is not an audio track");
  for (const NameListEntry& e : t.entries)
    if (e.name == "Master L" || e.name == "Master R")
      compat::refuse("IN holds a track named Master L or Master R");
  if (!sessread::declares_path(t.paths, kBus, 2))
    compat::refuse("the I/O setup declares no 2-channel path " + compat::repr_str(kBus));

  std::vector<std::string> sending;
  for (std::size_t i = 0; i < t.entries.size(); ++i) {
    const NameListEntry& e = t.entries[i];
    Node& strip = *t.strips[i];
    const std::vector<Node*> groups = ptxtree::children_with_id(strip, kStripGroup);
    if (groups.empty()) compat::crash(kIndexError);
    const std::vector<Node*> slots = ptxtree::children_with_id(*groups[0], kSlot);
    if (slots.empty()) compat::crash(kIndexError);
    // A track with no main output is not heard there, so it gets no send; clear_out would also
    // refuse it.
    if (ptxtree::children_with_id(*slots[0], kPathRun).empty()) continue;
    addsend::SendRequest send;
    if (e.channels == 1) {
      const std::string context = "track " + compat::repr_bytes(e.name);
      const PannerRuns panner =
          read_panner(strip, context, kVolumeLane | kPanLane | kRightPanLane);
      fader_places(panner, 0, context, false);
      // The send of a mono track takes over the track's own pan, so the track keeps its place in
      // the bus. A stereo track instead gets knobs at the two ends, which keep its channels apart.
      send.pan = fader_places(panner, 1, context, false);
      fader_places(panner, 2, context, false);
    } else {
      send.stereo = true;
      send.left_knob = -100;
      send.right_knob = 100;
    }
    addsend::AddSendResult sent;
    // Apart from the pan, the request keeps its defaults: level 0 and not pre-fader. The sends for
    // all tracks go into the one tree, which is saved once after the loop.
    addsend::add_send(tree, e.name, kBus, std::nullopt, send, sent);
    sending.push_back(e.name);
  }
  Bytes out = ptxtree::save_or_keyerror(tree);
  std::vector<std::string> notes;
  // Only tracks that were given a send lose their output, so none is left feeding nothing because
  // of this step.
  out = clearout::clear_out(out, sending, notes);
  addaux::AuxTrackReport report;
  // The sides come as Master L, then Master R. The loop below pairs them with the bus halves by
  // position, and the read-back expects the same order.
  for (const AuxSide& side : sides) out = addaux::add_aux(out, side.name, 1, report);

  Tree again;
  ptxtree::load_proven_keyed(out, again);
  // The table is read anew because add_aux returned new bytes; the earlier entries and strips do
  // not hold the two aux tracks.
  t.read(again);
  const char* const halves[] = {"Bus 23", "Bus 24"};
  for (std::size_t s = 0; s < sides.size() && s < 2; ++s) {
    const AuxSide& side = sides[s];
    const std::size_t k = set_mono_aux_input(t.entries, t.strips, t.paths, side.name, halves[s]);
    const PannerRuns panner = read_panner(*t.strips[k], "aux " + compat::repr_bytes(side.name),
                                          kVolumeLane | kPanLane | kRightPanLane);
    if (side.fader_written) setmix::put_value(panner, 0, side.fader);
    if (side.knob_written) setmix::put_value(panner, 1, side.knob);
  }
  out = ptxtree::save_or_keyerror(again);

  Tree back;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(out, plain, back, reason)) compat::crash("ptxtree.PtxError: " + reason);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(back, entries, strips);
  // The length is tested first because size() - 2 would wrap round on a list of fewer than two.
  if (entries.size() < 2 || entries[entries.size() - 2].name != "Master L" ||
      entries.back().name != "Master R")
    compat::refuse("read back, the last two tracks are not Master L and Master R");
  ptxtree::hand_off(out, plain, back);
  return out;
}

}  // namespace

// Returns false only for an internal error, with error set. No pan, a pan that is not built and a
// finished build all return true; built marks the last, and a note tells of the last two.
bool master_pan(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts,
                bool& built) {
  built = false;
  const PanFacts facts = read_request(model);
  if (!facts.panned) return true;
  std::string reason;
  if (facts.mode_unread) {
    reason = "MASTER_PANMODE is not a number";
  } else if (facts.request.mode.empty()) {
    reason = "REAPER pan mode " + compat::str_i64(facts.pan_mode) +
             " is not built (only the stereo balance, mode 3, and the dual pan, mode 6, are)";
  } else {
    // The session's own reasons are looked for first; plan_sides runs only when there is none, and
    // puts its reason into the same string.
    reason = reason_not_built(model, session, result, opts);
    std::vector<AuxSide> sides;
    if (reason.empty() && plan_sides(facts.request, sides, reason)) {
      try {
        // The assignment happens only when build returns, so an exception leaves the session as it
        // was.
        session = build(session, sides);
      } catch (const ex::Refuse& e) {
        reason = e.message;
      } catch (const ex::Crash& e) {
        error = "masterpan: " + e.message;
        return false;
      }
      if (reason.empty()) {
        built = true;
        // The step is recorded only after the session has been replaced, so a refused build leaves
        // no step behind.
        record_autolib_step(result, "masterpan", request_text(facts.request));
        notes.push_back(std::string("NOTE (master): its ") +
                        (facts.request.mode == "bal" ? "balance" : "dual pan") + kBuiltText);
        return true;
      }
    }
  }
  // Every path with a reason meets here: an unread mode, a mode not taken, a session that rules
  // the build out, a fader beyond the limits or a refusal from build. The call still succeeds, and
  // the note keeps the pan from being dropped silently.
  notes.push_back(kNotBuilt + reason + ")");
  return true;
}

}  // namespace korrin::masterpan
