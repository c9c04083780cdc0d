/*
 * Turns a planned set of sends, aux tracks, faders and balance builds into edits of session bytes,
 * and records each edit as a replayable step. Data moves as whole byte strings: a stage takes the
 * current bytes, an editor returns new ones, and the next stage starts from those. A send is
 * additionally saved, loaded again and compared before its bytes are accepted. Failures travel as
 * exceptions that gain context on the way up, until the element functions turn them into false
 * plus an error text. Sends from instrument tracks are skipped by the main writer and written by a
 * second element, which must run after those tracks exist.
 */
#include "routing/ptx_sendswrite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>

#include "tracks/ptx_layertracks.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_autoreq.h"
#include "mix/ptx_autoverbs.h"
#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "platform/process.h"
#include "routing/ptx_addbus.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_auxmix.h"
#include "routing/ptx_balsplit.h"
#include "routing/ptx_clearout.h"
#include "routing/ptx_mm2sends.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "record/ptx_tooljson.h"
#include "tracks/ptx_addaux.h"

namespace korrin {
namespace {

// Runs an element's edits: false with the error text set when one refuses or fails.
template <typename F>
bool edits_ran(std::string& error, F&& edits) {
  // Only ex::Refuse and ex::Crash are turned into an error text; another exception type passes
  // through to the caller. The callers keep their results in locals and assign the session last,
  // so a throw halfway leaves the caller's session bytes as they were.
  try {
    edits();
    return true;
  } catch (const ex::Refuse& e) {
    error = e.message;
  } catch (const ex::Crash& e) {
    error = e.message;
  }
  return false;
}

}  // namespace
}  // namespace korrin

namespace korrin::mmsends {

namespace {

constexpr const char* kAuxStep = "mmaux.py";
constexpr const char* kClearoutStep = "clearout.py";
constexpr const char* kAutolibStep = "autolib.py";
// Text given to compat::crash when an expected element is absent. Inside staged it ends up behind
// the context prefix like an ordinary refusal.
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr std::int32_t kLaneBlock = 0x260a;
constexpr std::int32_t kPathBlock = 0x260e;
// Offset, within a lane's run, of the two bytes that tell whether its positions count in ticks or
// samples.
constexpr std::size_t kUnitAt = 8;
// The largest unsigned 32-bit value, 2^32 - 1; a breakpoint position above it is refused.
constexpr std::int64_t kMaxPosition = 4294967295LL;

std::string number(std::int64_t v) { return std::to_string(v); }
std::string flag(bool v) { return v ? "1" : "0"; }

// Each argument goes through plain_arg, while record_request below passes its JSON text through
// request_arg. Callers record after the edit has returned, so a failed edit leaves no step behind.
void record(StepList& steps, const char* script, const std::vector<std::string>& args) {
  StepEntry entry;
  entry.script = script;
  for (const std::string& a : args) entry.args.push_back(plain_arg(a));
  steps.push_back(std::move(entry));
}

void record_request(StepList& steps, std::string_view verb, std::string_view request) {
  steps.push_back(StepEntry{kAutolibStep, {std::string(verb), request_arg(request)}});
}

// Runs one stage; a refusal or an internal error becomes a refusal with the context in front.
template <typename F>
auto staged(const std::string& context, F&& stage) -> decltype(stage()) {
  // Stages nest, and each level adds its prefix, so the message reads from the outermost context
  // inwards: "setauto (the send from A to B): the send in slot 2 of 'A': no send there". An
  // ex::Crash leaves as ex::Refuse, so an outer stage sees one kind of failure.
  try {
    return stage();
  } catch (const ex::Refuse& e) {
    throw ex::Refuse{context + ": " + e.message};
  } catch (const ex::Crash& e) {
    throw ex::Refuse{context + ": " + e.message};
  }
}

std::string lane_json(const BreakpointList& lane) { return autojson::lanes(lane); }

// One lane of a send: its limits, its empty run and its units checked, then written.
void write_send_lane(Bytes& run, const std::string& context, const char* what,
                     const BreakpointList& lane, std::int32_t lowest, std::int32_t highest,
                     bool in_ticks) {
  // Starting at -1 lets the first breakpoint sit at position 0. Positions must then rise strictly,
  // so 0, 480, 480 is refused at the third one.
  std::int64_t previous = -1;
  for (const Breakpoint& b : lane.breakpoints) {
    if (b.position < 0 || b.position > kMaxPosition || b.value < lowest || b.value > highest ||
        b.position <= previous)
      throw ex::Refuse{context + ": a " + what + " breakpoint out of range or order"};
    previous = b.position;
  }
  std::int32_t initial = 0;
  std::vector<Breakpoint> points;
  read_lane(run, context, initial, points);
  // The lane must still be untouched: its starting value has to equal the one the automation
  // begins from, and its length has to be that of a lane with no breakpoints. Existing automation
  // is therefore refused rather than overwritten.
  if (initial != lane.initial || run.size() != kEmptyLaneLength)
    throw ex::Refuse{context + ": its " + what +
                     " is not the value the automation starts from, or it holds breakpoints"};
  // The size test ensures that both unit bytes exist before they are compared. The unit is not
  // converted here: a run in samples refuses breakpoints in ticks and the reverse, because the
  // same number would mean a different moment.
  const bool run_ticks = run.size() > kUnitAt + 1 && run.substr(kUnitAt, 2) == kTickLaneUnit;
  if (run_ticks != in_ticks)
    throw ex::Refuse{context + ": its " + what + " lane counts in " +
                     (run_ticks ? "ticks" : "samples") + ", the breakpoints given are in " +
                     (in_ticks ? "ticks" : "samples")};
  // A lane passed as given must hold at least one breakpoint; an empty one ends the call here,
  // after the other checks. A caller with nothing to write leaves the lane's given flag false
  // instead.
  if (lane.breakpoints.empty()) compat::crash(kListIndex);
  // The run is a reference into the loaded tree, so this assignment is the edit itself; the
  // caller's save picks it up.
  run = write_lane(run, lane.initial, lane.breakpoints);
}

// The send slots of the named track.
std::vector<Node*> send_slots(const Tree& tree, std::string_view name) {
  // The returned pointers are to nodes of the tree's own structure, so the tree has to outlive the
  // vector. The instrument flag is passed on because the panner blocks are looked up according to
  // the kind of track.
  const TrackMatch match = sessread::find_track(tree, name);
  return panner_blocks(*match.strip, match.is_instrument);
}

}  // namespace

// Returns a reference to one static object, so an assignment through it holds for later calls in
// the process as well. In the default editor the pan lanes are handed over by pointer, null when
// the build has no pan automation, and the log is dropped.
SplitBalanceFn& split_balance_hook() {
  static SplitBalanceFn hook = [](const Bytes& in, const BalanceBuild& build, bool aux_unheard,
                                  std::string& left, std::string& right) {
    std::vector<std::string> log;
    const balsplit::PanLanes lanes{build.left_pan, build.right_pan};
    return balsplit::split_balance(in, build, build.bus, build.left_volume, build.right_volume,
                                   log, left, right, build.first_flag, build.left_aux_pan,
                                   build.right_aux_pan,
                                   build.has_pan_automation ? &lanes : nullptr, build.fed_by_aux,
                                   aux_unheard);
  };
  return hook;
}

AddSendFn& add_send_hook() {
  static AddSendFn hook = addsend::add_send;
  return hook;
}

// Builds a JSON array by hand: name, bus, left and right volume lanes, the flag, the pair of aux
// pans, then the pair of pan lanes or null. An eighth element, true, is added only when
// aux_unheard holds; otherwise the array ends after seven, so absence means false.
std::string build_request(const BalanceBuild& build, bool aux_unheard) {
  std::string out = "[" + tooljson::escape_unicode(build.name) + "," +
                    tooljson::escape_unicode(build.bus) + "," + lane_json(build.left_volume) +
                    "," + lane_json(build.right_volume) + "," +
                    (build.first_flag ? "true" : "false") + ",[" + number(build.left_aux_pan) +
                    "," + number(build.right_aux_pan) + "],";
  out += build.has_pan_automation
             ? "[" + lane_json(build.left_pan) + "," + lane_json(build.right_pan) + "]"
             : std::string("null");
  if (aux_unheard) out += ",true";
  return out + "]";
}

// Edits the level and mute lanes of one existing send, then proves the result by loading the saved
// bytes and comparing the lanes. With neither lane given the input comes back unchanged and no
// step is recorded.
Bytes send_lanes(const Bytes& in, const SendEntry& entry, std::int32_t slot, StepList& steps) {
  if (!entry.level_lane_given && !entry.mute_lane_given) return in;
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  const std::string context = "the send in slot " + number(slot) + " of " +
                              compat::repr_str(compat::utf8_clean(entry.source_name));
  const std::vector<Node*> slots = send_slots(tree, entry.source_name);
  // Slots are used as direct indexes into the panner blocks, but index 0 is refused, so with four
  // blocks the valid slots are 1 to 3. The slot must also hold a path block, which shows that a
  // send occupies it.
  if (slot < 1 || static_cast<std::size_t>(slot) >= slots.size() ||
      ptxtree::children_with_id(*slots[slot], kPathBlock).empty())
    throw ex::Refuse{context + ": no send there"};
  const std::vector<Node*> lanes = ptxtree::children_with_id(*slots[slot], kLaneBlock);
  // The first lane block is the level and the second the mute. Each must consist of exactly one
  // part that is plain data, because the write replaces the bytes of parts[0] and would miss
  // anything stored beside it.
  bool one_run_each = lanes.size() >= 2;
  for (std::size_t i = 0; one_run_each && i < 2; ++i)
    one_run_each = lanes[i]->parts.size() == 1 && !lanes[i]->parts[0]->is_block();
  if (!one_run_each) throw ex::Refuse{context + ": its level and mute lanes are not one run each"};
  // The bounds are in tenths of a dB, from -144.0 dB to +12.0 dB, the same ends that level_of_gain
  // clamps to. The mute lane below accepts only 0 and 1.
  if (entry.level_lane_given)
    write_send_lane(lanes[0]->parts[0]->data, context, "level", entry.level_lane, -1440, 120,
                    entry.lanes_in_ticks);
  if (entry.mute_lane_given)
    write_send_lane(lanes[1]->parts[0]->data, context, "mute", entry.mute_lane, 0, 1,
                    entry.lanes_in_ticks);
  const Bytes out = ptxtree::save_or_raise_logged(tree);
  // The check reads the saved bytes through a fresh tree, not the tree that was edited, so an
  // error made while saving shows up too. The block counts are tested again because the new tree
  // may be shaped differently from the old one.
  Tree back;
  Bytes back_plain;
  ptxtree::load_or_raise_alt(out, back, back_plain);
  const std::vector<Node*> back_slots = send_slots(back, entry.source_name);
  if (static_cast<std::size_t>(slot) >= back_slots.size()) compat::crash(kListIndex);
  const std::vector<Node*> back_lanes = ptxtree::children_with_id(*back_slots[slot], kLaneBlock);
  if (back_lanes.size() < 2) compat::crash(kListIndex);
  // A lane matches when its starting value and its full list of breakpoints are equal to the
  // request. Only lanes that were given are compared.
  const auto same = [&](const Node& lane, const BreakpointList& want) {
    if (lane.parts.empty()) compat::crash(kListIndex);
    std::int32_t initial = 0;
    std::vector<Breakpoint> points;
    read_lane(ptxtree::raw_data(*lane.parts[0]), "read back", initial, points);
    return initial == want.initial && points == want.breakpoints;
  };
  if ((entry.level_lane_given && !same(*back_lanes[0], entry.level_lane)) ||
      (entry.mute_lane_given && !same(*back_lanes[1], entry.mute_lane)))
    throw ex::Refuse{context + ", read back, holds another lane"};
  // Reached only once the lanes have compared equal, so a mismatch hands nothing over and records
  // nothing.
  ptxtree::hand_off(out, back_plain, back);
  // The request is an array of five: source name, slot, level lane or null, mute lane or null, and
  // whether positions are in ticks. A level-only send in slot 2 of "Vox" gives
  // ["Vox",2,<lane>,null,false].
  const std::string request =
      "[" + tooljson::escape_unicode(entry.source_name) + "," + number(slot) + "," +
      (entry.level_lane_given ? lane_json(entry.level_lane) : std::string("null")) + "," +
      (entry.mute_lane_given ? lane_json(entry.mute_lane) : std::string("null")) + "," +
      (entry.lanes_in_ticks ? "true" : "false") + "]";
  record_request(steps, "send", request);
  return out;
}

// Applies mute first, then volume, with the knobs riding along in the volume request when there is
// one. The knobs get a pan request of their own only when there is no volume lane, so they are
// never written twice. An aux with no lanes comes back unchanged and without steps.
Bytes aux_wants_json(const Bytes& in, const AuxEntry& aux, StepList& steps) {
  const AuxLanes& a = aux.lanes;
  Bytes out = in;
  TrackLanes knobs;
  knobs.has_left_knob = a.has_left_knob;
  knobs.has_right_knob = a.has_right_knob;
  knobs.left_knob = a.left_knob;
  knobs.right_knob = a.right_knob;
  const bool any_knob = a.has_left_knob || a.has_right_knob;
  std::vector<std::string> log;
  if (a.has_mute) {
    const std::vector<autolib::LaneRequest> wants{autolib::lane_request(aux.name, a.mute)};
    out = autolib::mute(out, wants, log);
    record_request(steps, "mute", autojson::lane_requests(wants));
  }
  // Holds a pointer to the local knobs, used for the step's request text only; it must not outlive
  // this function.
  std::vector<std::pair<std::string, const TrackLanes*>> pans;
  if (any_knob) pans.emplace_back(aux.name, &knobs);
  if (a.has_volume) {
    const std::vector<autolib::LaneRequest> wants{autolib::lane_request(aux.name, a.volume)};
    autolib::PanMap map;
    // The same knob lanes are given in two forms: the map goes to the editor, while pans goes into
    // the recorded request. Both have to be filled under the same condition, or the step would not
    // describe the edit.
    if (any_knob) map[aux.name] = autolib::pan_request_of(knobs);
    out = autolib::volume(out, wants, log, any_knob ? &map : nullptr);
    record_request(steps, "volume", autojson::volume_request(wants, pans));
  } else if (any_knob) {
    out = autolib::pan(out, {{aux.name, autolib::pan_request_of(knobs)}}, log);
    record_request(steps, "pan", autojson::pan_request(pans));
  }
  return out;
}

namespace {

// The send editor's request of a send entry: its knobs as planned, or hard left and right.
addsend::SendRequest request_of(const SendEntry& send, bool planned_knobs) {
  addsend::SendRequest request;
  // A level of 0 is passed as "not given", yet the read back in write_one_send still demands that
  // the slot reads 0. With planned_knobs false the request keeps its default knob values.
  request.level_given = send.level != 0;
  request.level = send.level;
  request.pre_fader = send.pre_fader;
  request.muted = send.muted;
  request.pan = send.pan;
  if (planned_knobs) {
    request.left_knob = send.left_knob;
    request.right_knob = send.right_knob;
  }
  return request;
}

// One send written through its own frame and read back; the slot it filled.
std::int64_t write_one_send(Bytes& out, const SendEntry& send, const AuxEntry& aux,
                            bool set_input, const addsend::SendRequest& request,
                            const std::string& context, const std::string& mismatch) {
  // Loads the bytes, adds the send through the hook, saves, loads again and looks for the send in
  // the fresh tree. The caller's bytes are replaced only at the end, so a throw at an earlier
  // point leaves them as they were.
  return staged(context, [&]() -> std::int64_t {
    Tree tree;
    ptxtree::load_proven_session_for(out, tree, context);
    addsend::AddSendResult result;
    // An empty optional leaves the aux track's input alone. The callers set it with one send per
    // aux track, since several sends share the same input bus.
    const std::optional<std::string> aux_name =
        set_input ? std::optional<std::string>(aux.name) : std::nullopt;
    add_send_hook()(tree, send.source_name, aux.input_bus, aux_name, request, result);
    const Bytes written = ptxtree::save_or_refuse(tree, context);
    Tree back;
    Bytes plain;
    std::string reason;
    if (!ptxtree::load(written, plain, back, reason)) throw ex::Refuse{context + ": " + reason};
    std::vector<addsend::SendSlotReading> slots;
    bool aux_read = false;
    addsend::AuxInputReading input;
    addsend::read_send_slots(back, static_cast<std::uint64_t>(result.track_index),
                             result.aux_input_set, result.aux_index, slots, aux_read, input);
    bool found = false;
    // The slot number alone is not enough: path number, path id, bus name and level must agree in
    // the same slot, so a send that landed on another bus is caught.
    for (const addsend::SendSlotReading& s : slots)
      found = found || (static_cast<std::int64_t>(s.slot) == result.slot &&
                        s.path_number == result.path_number && s.path_id == result.path_id &&
                        s.path_name == aux.input_bus && s.level == send.level);
    if (!found) throw ex::Refuse{mismatch};
    // When the input was to be set, it must carry the bus name and the same path id as the send;
    // otherwise the two would refer to different paths.
    if (set_input && (!aux_read || input.name != aux.input_bus ||
                      input.path_id != result.path_id || input.marker != 2))
      throw ex::Refuse{"the aux track's input, read back, is not the bus"};
    ptxtree::hand_off(written, plain, back);
    out = written;
    return result.slot;
  });
}

void add_lanes(Bytes& out, const SendEntry& send, const AuxEntry& aux, std::int64_t slot,
               StepList& steps) {
  // The slot has to be the one write_one_send returned for this send. A send without lanes passes
  // through unchanged.
  out = staged("setauto (the send from " + send.source_name + " to " + aux.name + ")", [&] {
    return send_lanes(out, send, static_cast<std::int32_t>(slot), steps);
  });
}

}  // namespace

Bytes write(const Bytes& in, const SendsPlan& plan, StepList& steps,
            std::vector<std::string>& notes) {
  sysutil::TimedStage timing("mmsends:write");
  Bytes out = in;
  // Buses come before aux tracks, and both before sends, because a send names its bus and the
  // first send into an aux track also sets that track's input.
  for (const std::string& bus : plan.buses_to_add) {
    out = staged("addbus (" + bus + ")", [&] {
      addbus::BusInfo report;
      return addbus::add_bus(out, bus, "2", report);
    });
    record(steps, kAuxStep, {"bus2", bus});
  }
  for (const AuxEntry& aux : plan.aux_tracks) {
    out = staged("addaux (" + aux.name + ")", [&] {
      addaux::AuxTrackReport report;
      return addaux::add_aux(out, aux.name, 2, report);
    });
    record(steps, kAuxStep, {"aux", aux.name});
  }
  // Remembers for each aux track whether its input is set, across the two passes over the sends.
  // If the first pass wrote a send into aux 0, the later pass for build sends leaves that input
  // alone; if it wrote none, the later pass sets it.
  std::vector<bool> input_set(plan.aux_tracks.size(), false);
  std::uint32_t sends_written = 0;
  std::uint32_t faders_set = 0;
  for (std::size_t i = 0; i < plan.aux_tracks.size(); ++i) {
    const AuxEntry& aux = plan.aux_tracks[i];
    bool input_done = false;
    for (const SendEntry& send : aux.sends) {
      // Two kinds wait: instrument sends belong to write_inst, and sends that depend on a balance
      // build are written below, after the build has made their source tracks.
      if (send.source_is_instrument || send.dropped_unless_built) continue;
      addsend::SendRequest request = request_of(send, true);
      request.stereo = send.wide;
      const std::int64_t slot =
          write_one_send(out, send, aux, !input_done, request,
                         "addsend (" + send.source_name + " to " + aux.name + ")",
                         "the send, read back, is not the one written");
      std::vector<std::string> args{"send",
                                    send.source_name,
                                    aux.input_bus,
                                    input_done ? std::string() : aux.name,
                                    number(send.level),
                                    flag(send.pre_fader),
                                    flag(send.muted),
                                    number(send.pan),
                                    number(send.left_knob),
                                    number(send.right_knob)};
      if (send.wide) args.push_back("wide");
      record(steps, kAuxStep, args);
      ++sends_written;
      add_lanes(out, send, aux, slot, steps);
      input_done = true;
    }
    input_set[i] = input_done;
  }
  for (const AuxEntry& aux : plan.aux_tracks) {
    // The flag skips the whole block for this aux track, the static mix as well as the lanes that
    // aux_wants_json would write.
    if (aux.fader_by_automation) continue;
    const AuxLanes& l = aux.lanes;
    // An aux track whose fader is 0, with no mute, no knobs and no lanes, needs no edit, so it
    // gets no step and is not counted.
    if (aux.fader == 0 && !aux.muted && !aux.knobs_set && !l.has_volume && !l.has_mute &&
        !l.has_left_knob && !l.has_right_knob)
      continue;
    out = staged("the aux's fader (" + aux.name + ")", [&] {
      auxmix::AuxMix mix;
      mix.name = aux.name;
      mix.fader = aux.fader;
      mix.left_knob = aux.left_knob;
      mix.right_knob = aux.right_knob;
      mix.muted = aux.muted;
      mix.knobs_set = aux.knobs_set;
      return auxmix::set_aux_mix(out, mix);
    });
    record(steps, kAuxStep,
           {"auxmix", aux.name, number(aux.fader), flag(aux.muted),
            aux.knobs_set ? number(aux.left_knob) + "," + number(aux.right_knob) : std::string()});
    ++faders_set;
    out = staged("setauto (the aux " + aux.name + ")",
                 [&] { return aux_wants_json(out, aux, steps); });
  }
  // A copy, because the plan is const. The aux tracks whose outputs go are appended so that one
  // call clears them together with the planned tracks.
  std::vector<std::string> to_clear = plan.outputs_to_clear;
  for (const AuxEntry& aux : plan.aux_tracks)
    if (aux.output_cleared) to_clear.push_back(aux.name);
  if (!to_clear.empty()) {
    out = staged("clearout", [&] {
      std::vector<std::string> log;
      return clearout::clear_out(out, to_clear, log);
    });
    record(steps, kClearoutStep, to_clear);
  }
  for (const BalanceBuild& build : plan.balance_builds) {
    // True when the build is fed by an aux track of the same name whose main output was cleared in
    // the stage above. The value goes both to the editor and into the request text, and it must be
    // the same in both.
    bool aux_unheard = false;
    if (build.fed_by_aux)
      for (const AuxEntry& aux : plan.aux_tracks)
        aux_unheard = aux_unheard || (aux.name == build.name && aux.output_cleared);
    const SplitBalanceFn& split = split_balance_hook();
    // An empty hook costs only the builds: each gets a note and the call goes on. The pass below
    // then skips the sends that would have left the build's tracks.
    if (!split) {
      notes.push_back("Balance build NOT WRITTEN (" + compat::repr_os_str(build.name) +
                      "): not converted by this build of faltrix");
      continue;
    }
    std::string left;
    std::string right;
    out = staged("balsplit (" + build.name + ")",
                 [&] { return split(out, build, aux_unheard, left, right); });
    record_request(steps, "balsplit", build_request(build, aux_unheard));
    notes.push_back("Balance build: " + compat::repr_os_str(build.name) + " into " + build.bus +
                    ", " + compat::repr_os_str(left) + " and " + compat::repr_os_str(right));
  }
  for (std::size_t i = 0; i < plan.aux_tracks.size(); ++i) {
    const AuxEntry& aux = plan.aux_tracks[i];
    for (const SendEntry& send : aux.sends) {
      if (!send.dropped_unless_built) continue;
      // Without the build its aux tracks are missing: the send was noted with its build.
      if (!split_balance_hook()) continue;
      // The old value is kept because the flag is raised before the send is written, while the
      // step still needs to know whether this send set the input.
      const bool input_was_done = input_set[i];
      input_set[i] = true;
      // The knobs stay at the request's defaults here, and the step below records them as the
      // fixed values -100 and 100.
      const addsend::SendRequest request = request_of(send, false);
      const std::int64_t slot = write_one_send(
          out, send, aux, !input_was_done, request,
          "addsend (the build's aux track " + send.source_name + " to " + aux.name + ")",
          "the send from the build's aux track " + compat::repr_os_str(send.source_name) +
              ", read back, is not the one written");
      record(steps, kAuxStep,
             {"send", send.source_name, aux.input_bus, input_was_done ? std::string() : aux.name,
              number(send.level), flag(send.pre_fader), flag(send.muted), number(send.pan), "-100",
              "100"});
      ++sends_written;
      add_lanes(out, send, aux, slot, steps);
    }
  }
  if (!to_clear.empty() || !plan.aux_tracks.empty())
    notes.push_back("Sends: " + number(plan.aux_tracks.size()) + " aux track(s), " +
                    number(sends_written) + " send(s), " + number(faders_set) +
                    " aux fader(s) set, " + number(to_clear.size()) +
                    " track(s) with no main output");
  return out;
}

std::vector<std::pair<std::int64_t, std::string>> made_aux_tracks(std::string_view model,
                                                                  const mm2ptx::ClipResult& result,
                                                                  const Bytes& session) {
  // Names come from the recorded steps and track numbers from a newly made plan; only aux tracks
  // found in both are returned. No made names, or a plan that fails, gives an empty list, and the
  // plan's error text is not passed on.
  const std::set<std::string> made = aux_names_from_steps(result);
  if (made.empty()) return {};
  SendsPlan plan;
  std::string error;
  if (!mm2sends::plan_at(model, result, session, plan, error)) return {};
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const AuxEntry& aux : plan.aux_tracks)
    if (made.count(aux.name) != 0) out.emplace_back(aux.track_number, aux.name);
  return out;
}

bool write_inst(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                std::string& error, mm2ptx::ClipResult& result) {
  std::uint32_t rate = 0;
  std::string message;
  // An unreadable rate becomes 0 and is passed to the planner as such, the same way write_sends
  // does it. The two must agree for the plans to match.
  if (!sessread::session_rate_cached(session, rate, message)) rate = 0;
  SendsPlan planned;
  std::string plan_error;
  // The plan the sends element wrote from: the same inputs, so the memo gives it back.
  if (!plan(model, track_widths_from_steps(result), result.inst_tracks, planned, plan_error,
            static_cast<double>(rate)) ||
      !planned.error.empty())
    return true;
  bool any = !planned.inst_outputs_to_clear.empty();
  for (const AuxEntry& aux : planned.aux_tracks)
    for (const SendEntry& send : aux.sends) any = any || send.source_is_instrument;
  if (!any) return true;
  // Session names of the instrument tracks the MIDI element really made. A planned send whose
  // source is not among them gets a note instead of an edit.
  std::set<std::string> made;
  for (const mm2ptx::MidiTrackDetail& track : result.midi_track_details)
    if (track.instrument) made.insert(track.session_name);
  return edits_ran(error, [&] {
    sysutil::TimedStage timing("mmsends:write_inst");
    Bytes out = session;
    StepList steps;
    std::uint64_t written = 0;
    for (const AuxEntry& aux : planned.aux_tracks) {
      bool set_input = !aux.sends.empty();
      // This element sets the input only when every send of the aux track comes from an instrument
      // track. With one audio source in the list, the input is left to write.
      for (const SendEntry& send : aux.sends) set_input = set_input && send.source_is_instrument;
      for (const SendEntry& send : aux.sends) {
        if (!send.source_is_instrument) continue;
        if (made.count(send.source_name) == 0) {
          notes.push_back("Send NOT WRITTEN (aux " + compat::repr_os_str(aux.name) +
                          ", receive from track " + number(send.source_number) + " " +
                          compat::repr_os_str(send.source_name) +
                          "): the MIDI element did not make that instrument track (named there)");
          continue;
        }
        const std::string context =
            "addsend (instrument track " + send.source_name + " to " + aux.name + ")";
        const addsend::SendRequest request = request_of(send, true);
        // Taken before set_input is cleared, because the step recorded afterwards still needs it.
        // A skipped send does not clear set_input: if the first of two sources was not made, the
        // second one sets the input.
        const bool input_now = set_input;
        const std::int64_t slot = write_one_send(
            out, send, aux, input_now, request, context,
            "the send from the instrument track " + compat::repr_os_str(send.source_name) +
                ", read back, is not the one written");
        set_input = false;
        // Switches the new send's lanes to ticks before add_lanes runs. write_send_lane refuses
        // breakpoints whose unit differs from the run's, so with this order reversed, lanes given
        // in ticks would be refused.
        out = staged(context, [&] {
          std::vector<std::string> log;
          return autolib::send_lanes_ticks(out, send.source_name, static_cast<std::int32_t>(slot),
                                           log);
        });
        record(steps, kAuxStep,
               {"instsend", send.source_name, aux.input_bus, input_now ? aux.name : std::string(),
                number(send.level), flag(send.pre_fader), flag(send.muted), number(send.pan),
                number(send.left_knob), number(send.right_knob)});
        ++written;
        add_lanes(out, send, aux, slot, steps);
      }
    }
    std::vector<std::string> to_clear;
    // Outputs of tracks that were not made are left out, since there is no such track to clear.
    for (const std::string& name : planned.inst_outputs_to_clear)
      if (made.count(name) != 0) to_clear.push_back(name);
    if (!to_clear.empty()) {
      out = staged("clearout", [&] {
        std::vector<std::string> log;
        return clearout::clear_out(out, to_clear, log);
      });
      record(steps, kClearoutStep, to_clear);
    }
    if (written != 0 || !to_clear.empty())
      notes.push_back("Sends from instrument tracks: " + number(static_cast<std::int64_t>(written)) +
                      " send(s), in ticks; " + number(to_clear.size()) +
                      " instrument track(s) with no main output");
    // The session and the steps are handed over together as the last action, so an edit that
    // throws earlier changes neither.
    session = out;
    result.steps.insert(result.steps.end(), steps.begin(), steps.end());
  });
}

namespace {

// Converts a linear gain to tenths of a dB: 1.0 gives 0, 0.5 gives 200 * log10(0.5) = -60.2, so
// -60, and 10.0 gives 200, which is capped at 120. A result below -1200 drops to the floor, so
// 1e-7 (-1400) becomes -1440. The first test also keeps zero and negative gains away from the
// logarithm.
std::int32_t level_of_gain(double gain) {
  if (gain <= 1e-9) return -1440;
  const std::int64_t level = compat::round_half_even_int(200.0 * std::log10(gain));
  if (level < -1200) return -1440;
  if (level > 120) return 120;
  return static_cast<std::int32_t>(level);
}

}  // namespace

// Marks the mono sends of widened tracks as wide, which write turns into a stereo request and an
// extra "wide" argument. Only the map's keys are used here. The remark of a send whose level is
// recalculated is also removed from the plan's notes, as it no longer applies.
void wide_send_knobs(SendsPlan& plan, const std::map<std::string, double>& widened) {
  if (widened.empty()) return;
  std::string knob;
  // The rule is on unless the variable is set to exactly "0"; an unset variable leaves it on. It
  // governs only the level and pan change, not the wide mark.
  const bool knob_rule = !sysutil::env_value("FALTRIX_WIDESENDKNOB", knob) || knob != "0";
  std::set<std::string> remembered;
  for (AuxEntry& aux : plan.aux_tracks)
    for (SendEntry& send : aux.sends) {
      // Left alone are sends that are stereo already, and those from aux tracks, instrument tracks
      // or a build's tracks.
      if (widened.count(send.source_name) == 0 || send.stereo || send.source_is_aux ||
          send.source_is_instrument || send.dropped_unless_built)
        continue;
      send.wide = true;
      // A pre-fader send taken by a build gets its level from the send's own gain, with the pan
      // centred. Post-fader sends keep the planned level.
      if (knob_rule && send.taken_by_build && send.pre_fader) {
        send.level = level_of_gain(send.gain);
        send.pan = 0;
        if (!send.remark.empty()) remembered.insert(send.remark);
        send.remark.clear();
      }
    }
  if (remembered.empty()) return;
  std::vector<std::string> kept;
  // Notes are matched by their text, so every note equal to a remembered remark goes. Moving the
  // strings out is fine because the whole list is replaced right after.
  for (std::string& note : plan.notes)
    if (remembered.count(note) == 0) kept.push_back(std::move(note));
  plan.notes = std::move(kept);
}

void widened_build(SendsPlan& plan, const mm2ptx::WidenedBuild& widened) {
  const std::string& name = widened.track_name;
  const std::string& label = widened.first_text;
  const std::string& bus = widened.second_text;
  const std::vector<std::string>& names = bus_names();
  // Holds the first reason found; the later loops test that it is still empty, so one reason is
  // reported. Builds added by earlier calls are in balance_builds too, so two widened tracks
  // cannot take the same bus.
  std::string taken;
  if (std::find(names.begin(), names.end(), bus) == names.end())
    taken = "its bus " + compat::repr_os_str(bus) + " is no stereo bus of this tool";
  for (const AuxEntry& aux : plan.aux_tracks)
    if (taken.empty() && aux.input_bus == bus)
      taken = "its bus " + bus + " is already the input of the aux track " +
              compat::repr_os_str(aux.name);
  for (const BalanceBuild& other : plan.balance_builds)
    if (taken.empty() && other.bus == bus)
      taken = "its bus " + bus + " is already the bus of the build of " +
              compat::repr_os_str(other.name);
  // Returning before the plan's builds, buses or sends are touched leaves them as planned, with
  // one unwritten note added.
  if (!taken.empty()) {
    plan.unwritten.push_back("Mix NOT WRITTEN (" + label +
                             ": its balance after the plug-in that makes it stereo is NOT built "
                             "from aux tracks: " + taken + ")");
    return;
  }

  BalanceBuild b;
  b.name = name;
  b.bus = bus;
  b.label = label;
  b.track_number = static_cast<std::uint32_t>(widened.values[0]);
  b.left_volume.initial = widened.values[1];
  b.right_volume.initial = widened.values[2];
  b.left_aux_pan = -100;
  b.right_aux_pan = 100;
  b.first_flag = true;
  plan.balance_builds.push_back(std::move(b));

  // The buses beyond the empty session's, in bus-name order, now with this build's.
  constexpr std::size_t kTemplateBuses = 13;
  // The list is rebuilt from bus_names() rather than appended to, which keeps its order and
  // prevents duplicates. If names[14] was wanted and this build takes names[13], the result is
  // names[13], names[14]; a build on names[3] adds nothing.
  const std::set<std::string> wanted(plan.buses_to_add.begin(), plan.buses_to_add.end());
  plan.buses_to_add.clear();
  for (std::size_t i = kTemplateBuses; i < names.size(); ++i)
    if (wanted.count(names[i]) != 0 || names[i] == bus) plan.buses_to_add.push_back(names[i]);

  const std::string left = name + " (L)";
  const std::string right = name + " (R)";
  std::set<std::string> remembered;
  for (AuxEntry& aux : plan.aux_tracks) {
    // The list is rebuilt in order, so the two legs stand where the original send stood. The
    // reserved size is a minimum, since each split send adds one entry.
    std::vector<SendEntry> sends;
    sends.reserve(aux.sends.size());
    for (SendEntry& send : aux.sends) {
      // Only sends of this track that are still marked as taken are changed. The mark is cleared
      // below, so a send that stays on the track is not handled again.
      if (send.source_name != name || !send.taken_by_build) {
        sends.push_back(std::move(send));
        continue;
      }
      const std::int32_t level = level_of_gain(send.gain);
      const bool had_remark = !send.remark.empty();
      if (had_remark) remembered.insert(send.remark);
      send.remark.clear();
      send.taken_by_build = false;
      if (send.pre_fader) {
        send.level = level;
        send.pan = 0;
        if (had_remark)
          plan.notes.push_back(label + ": its PRE-fader send to " + compat::repr_os_str(aux.name) +
                               ": from the track itself, a STEREO send at " + level_text(level) +
                               ", its knobs hard left and right (REAPER's pre-fader receive "
                               "takes the two sides ahead of the balance)");
        sends.push_back(std::move(send));
        continue;
      }
      // Two legs replace one post-fader send: "Gtr" becomes "Gtr (L)" at pan -100 and "Gtr (R)" at
      // pan 100, both at the same level. The original entry must not be moved from in this loop,
      // because it is read for both legs and its mute state for the note after them.
      for (int k = 0; k < 2; ++k) {
        SendEntry leg = moved_leg(send, k == 0 ? left : right, level, k == 0 ? -100 : 100);
        leg.wide = false;
        sends.push_back(std::move(leg));
      }
      plan.notes.push_back(
          moved_send_note(label, aux.name, left, -100, right, 100, level, send.muted));
    }
    aux.sends = std::move(sends);
  }
  if (remembered.empty()) return;
  std::vector<std::string> kept;
  for (std::string& note : plan.notes)
    if (remembered.count(note) == 0) kept.push_back(std::move(note));
  plan.notes = std::move(kept);
}

}  // namespace korrin::mmsends

namespace korrin::mm2sends {

namespace {

// Compared with the start of notes that are already in the list, so the wording here has to equal
// the wording of those notes or no layered track is recognised.
constexpr std::string_view kLayerClipNote = "Clip NOT WRITTEN (track ";

// The layer-sum notes of tracks whose chains want aux tracks no step here makes.
void chain_notes(const SendsPlan& plan, const mm2ptx::ClipResult& result,
                 std::vector<std::string>& notes) {
  const TrackWidths widths = track_widths_from_steps(result);
  // The layered names are collected before any note is added, because pushing into the vector
  // while walking it would invalidate the references in use.
  std::set<std::string> layered;
  for (const std::string& note : notes) {
    if (note.rfind(kLayerClipNote, 0) != 0 || note.find("LAYER track") == std::string::npos)
      continue;
    const std::string_view rest = std::string_view(note).substr(kLayerClipNote.size());
    for (const TrackRouteFact& fact : plan.facts) {
      // The quoted name together with the comma and space must match, so a track "Gtr" is not
      // taken for "Gtr 2".
      const std::string head = compat::repr_os_str(fact.name) + ", ";
      if (rest.rfind(head, 0) == 0) layered.insert(fact.name);
    }
  }
  // A track written as a wide track has its plug-ins named by the plug-ins element.
  std::set<std::string> wide;
  for (const mm2ptx::WideTrack& w : result.wide_tracks)
    if (w.takes_place) wide.insert(w.track_name);
  for (const TrackRouteFact& fact : plan.facts) {
    // No note for a track without plug-ins, with receives remaining, found as a layer track
    // itself, or written as a wide track.
    if (fact.plugin_count == 0 || fact.receives_remain || find_layer_track(fact.name) != nullptr ||
        wide.count(fact.name) != 0)
      continue;
    const bool is_layered = layered.count(fact.name) != 0;
    // Two cases lead to the note: the items went to layer tracks, or the track has audio items but
    // no width in the recorded steps. A track with audio items and a recorded width, not layered,
    // gets none.
    if (is_layered || (fact.audio_items != 0 && widths.count(fact.name) == 0)) {
      notes.push_back("Aux NOT WRITTEN (aux " + compat::repr_os_str(fact.name) + "): " +
                      (is_layered ? "its items are on LAYER tracks"
                                  : "its audio items are not written (each is named)") +
                      " and its chain holds plug-ins: the chain would play on an aux track of "
                      "the track's name that the parts \"" +
                      fact.name +
                      ".L1\" ... feed, which is not made: the sum of the parts and the plug-ins "
                      "are not written");
    }
  }
}

}  // namespace

bool write_sends(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                 std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& options) {
  // Stored in the result before planning because write_inst later plans from result.inst_tracks
  // and has to see the same list.
  result.inst_tracks = inst_tracks(model, result, options);
  std::uint32_t rate = 0;
  std::string message;
  if (!sessread::session_rate_cached(session, rate, message)) rate = 0;
  const TrackWidths widths = track_widths_from_steps(result);
  SendsPlan plan;
  std::string plan_error;
  if (!mmsends::plan(model, widths, result.inst_tracks, plan, plan_error,
                     static_cast<double>(rate))) {
    notes.push_back("Sends NOT WRITTEN: " + plan_error);
    return true;
  }
  if (!plan.error.empty()) {
    notes.push_back("Sends NOT WRITTEN: faltrix refuses the project here (" + plan.error + ")");
    return true;
  }
  // The knob pass has to come before the builds: it looks at taken_by_build, which widened_build
  // clears, and widened_build resets the wide mark on the legs it makes.
  mmsends::wide_send_knobs(plan, result.widened);
  for (const auto& [key, build] : result.widened_builds) mmsends::widened_build(plan, build);
  chain_notes(plan, result, notes);
  // The plan's notes are copied after both adjustments, so remarks that were dropped there do not
  // reach the user.
  for (const std::string& note : plan.notes) notes.push_back("NOTE (sends): " + note);
  notes.insert(notes.end(), plan.unwritten.begin(), plan.unwritten.end());
  StepList steps;
  // The writer works on its own copy and a local step list. If it throws, the assignment to
  // session does not happen and the steps are discarded.
  if (!edits_ran(error, [&] { session = mmsends::write(session, plan, steps, notes); }))
    return false;
  result.steps.insert(result.steps.end(), steps.begin(), steps.end());
  return true;
}

}  // namespace korrin::mm2sends
