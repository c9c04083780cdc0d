// Module midilib_write: the MIDI element of a conversion pass.
#include "midi/ptx_midilib_write.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "clips/ptx_mm2ptx_files.h"
#include "clips/ptx_mmclips.h"
#include "record/ptx_notes.h"
#include "midi/ptx_addmidiclip.h"
#include "midi/ptx_midilib_auto.h"
#include "midi/ptx_midilib_build.h"
#include "midi/ptx_midilib_place.h"
#include "midi/ptx_midilib_window.h"
#include "midi/ptx_mmmidi_memo.h"
#include "mix/ptx_autoreq.h"
#include "record/ptx_runtables.h"
#include "record/ptx_tooljson.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace midilib {

namespace {

// Turns the planner's MIDI plan into session bytes, and turns whatever cannot be written into
// notes. Control enters at write_midi, which gets the plan from the memo, has write_all run
// tracks, lanes, clips and proof on a copy of the session, and records tracks, routes and steps
// only after that copy is accepted. The plan passes through clips_request twice, once for building
// the clips and once for the step texts, so both show the same data. A failure of write_all
// travels as ex::Refuse or ex::Crash to write_midi, where it becomes a note and the expected
// instrument tracks are forgotten.
constexpr const char* kRefuses = "MIDI NOT WRITTEN: the project's MIDI cannot be written (";
constexpr const char* kNotMade =
    "its INSTRUMENT track is not made (the MIDI element says why)";

// The planner's file test as a plain function. The context is the ClipOpts whose address
// plan_request stores, so that object must outlive every use of the request.
bool file_opens(const std::string& file, void* context) {
  return mm2ptx::item_file_opens(file, *static_cast<mm2ptx::ClipOpts*>(context));
}

std::string count(std::uint64_t n) { return compat::str_u64(n); }

std::uint64_t clip_count(const mmmidi::MidiPlan& plan) {
  std::uint64_t n = 0;
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) n += t.clips.size();
  return n;
}

// Sums up the clips that have a color of their own and adds at most two notes for the track, none
// when no clip has one. Five such clips, one gray, two from Pro Tools, one exact and one nearest,
// give a gray note for 1 and a second note for 4 (2 + 1 + 1).
void colour_notes(const mmmidi::MidiTrackPlan& track, std::vector<std::string>& notes) {
  std::uint64_t coloured = 0, gray = 0, from = 0, exact = 0, nearest = 0;
  double farthest = 0.0;
  for (const mmmidi::MidiClipPlan& c : track.clips) {
    if (!c.has_color) continue;
    ++coloured;
    if (c.color_kind == "gray") {
      ++gray;
    } else if (c.color_kind == "from Pro Tools") {
      ++from;
    } else if (c.color_kind == "exact") {
      ++exact;
    } else if (c.color_kind == "nearest") {
      ++nearest;
      // The note tells the largest distance of the nearest matches, and leaves it out when there
      // are none.
      farthest = std::max(farthest, c.color_distance);
    }
  }
  if (coloured == 0) return;
  if (gray != 0)
    notes.push_back(tag_note("NOTE (MIDI): " + track.label + ": " + count(gray) +
                                 " MIDI item(s) of a gray color: Pro Tools has no gray clip "
                                 "color, so they take the track's color",
                             kNoteDifferently));
  notes.push_back("NOTE (MIDI): " + track.label + ": " + count(coloured - gray) +
                  " MIDI item(s) with a color of their own, written as their clips' colors (" +
                  count(from) + " as the Pro Tools color they came from, " + count(exact) +
                  " a Pro Tools color exactly, " + count(nearest) + " as the nearest by eye" +
                  (nearest != 0 ? compat::format(", at most CIEDE2000 %.1f away", farthest) : "") +
                  ")");
}

// The static mix for one new track, or nothing when a MIDI track has neither a mute nor a patch to
// set. An instrument track takes level and pans from the plan; a track without an instrument gets
// only mute and patch.
std::optional<NewTrackMix> track_mix(const mmmidi::MidiTrackPlan& t) {
  NewTrackMix mix;
  mix.has_patch = t.has_patch;
  mix.patch = t.patch;
  if (!t.instrument.empty()) {
    mix.has_vol = t.mix.has_level;
    mix.has_pan = t.mix.has_pan;
    mix.has_panl = t.mix.has_left;
    mix.has_panr = t.mix.has_right;
    mix.vol = t.mix.level;
    mix.pan = t.mix.pan;
    mix.panl = t.mix.left;
    mix.panr = t.mix.right;
    // A mute is requested only when it is on: has_mute and mute take the same value, so an unmuted
    // track asks for no mute at all rather than for mute off.
    mix.has_mute = mix.mute = t.instrument_muted;
    return mix;
  }
  mix.has_mute = mix.mute = t.midi_muted;
  if (!mix.has_mute && !mix.has_patch) return std::nullopt;
  return mix;
}

// Filled by position, so the order here must follow PlannedNote's fields.
PlannedNote planned_note(const mmmidi::MidiNote& n) {
  return {n.start, n.key, n.duration, n.velocity, n.release};
}

// Copies the plan into the builder's form and keeps tracks and clips in plan order. request_tracks
// relies on that order, since it pairs the two by index.
MidiClipsRequest clips_request(const mmmidi::MidiPlan& plan) {
  MidiClipsRequest request;
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) {
    PlannedMidiTrack track;
    track.track_name = t.name;
    for (const mmmidi::MidiClipPlan& c : t.clips) {
      PlannedMidiClip clip;
      clip.name = c.clip_name;
      clip.start = c.start;
      clip.length = c.length;
      clip.offset = c.offset;
      for (const mmmidi::MidiNote& n : c.notes) clip.notes.push_back(planned_note(n));
      for (const mmmidi::MidiNote& n : c.muted_notes) clip.muted_notes.push_back(planned_note(n));
      for (const mmmidi::ControllerStream& s : c.controllers)
        clip.streams.push_back({s.kind, static_cast<std::int32_t>(s.number), s.events});
      for (const mmmidi::SysexEvent& x : c.sysex) clip.sysex.emplace_back(x.tick, x.bytes);
      clip.muted = c.muted ? 1 : 0;
      clip.colour_set = c.has_color ? 1 : 0;
      clip.colour = c.color_index;
      track.clips.push_back(std::move(clip));
    }
    request.tracks.push_back(std::move(track));
  }
  return request;
}

// The plan in the forms of the step list's request texts, the clips as the clips request has them.
std::vector<korrin::MidiTrackPlan> request_tracks(const mmmidi::MidiPlan& plan,
                                                  const MidiClipsRequest& clips) {
  // The clips must come from clips_request on this same plan: clips.tracks[i] is read with the
  // plan's own index and without a range check.
  std::vector<korrin::MidiTrackPlan> out;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    const mmmidi::MidiTrackPlan& t = plan.tracks[i];
    korrin::MidiTrackPlan r;
    r.name = t.name;
    r.instrument = !t.instrument.empty();
    r.midi_muted = t.midi_muted;
    r.instrument_muted = t.instrument_muted;
    r.has_patch = t.has_patch;
    r.patch = t.patch;
    r.has_volume = t.mix.has_level;
    r.has_pan = t.mix.has_pan;
    r.has_left_pan = t.mix.has_left;
    r.has_right_pan = t.mix.has_right;
    r.volume = t.mix.level;
    r.pan = t.mix.pan;
    r.left_pan = t.mix.left;
    r.right_pan = t.mix.right;
    // Clip facts are taken from the request and not from the plan, so the step text shows what the
    // builder is handed.
    for (const PlannedMidiClip& c : clips.tracks[i].clips) {
      korrin::MidiClipPlan rc;
      rc.clip_name = c.name;
      rc.start = c.start;
      rc.length = c.length;
      rc.offset = c.offset;
      rc.notes = c.notes;
      rc.muted_notes = c.muted_notes;
      for (const PlannedStream& stream : c.streams)
        rc.controllers.push_back({stream.kind, stream.number, stream.points});
      for (const auto& [tick, bytes] : c.sysex) rc.sysex.push_back({tick, bytes});
      rc.muted = c.muted != 0;
      rc.has_color = c.colour_set != 0;
      rc.color_index = c.colour;
      r.clips.push_back(std::move(rc));
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Kind and number are compared by value; the point lists must agree in count, order and content.
bool same_stream(const MidiStream& a, const MidiStream& b) {
  return BigInt::compare(a.kind, b.kind) == 0 && BigInt::compare(a.number, b.number) == 0 &&
         a.points == b.points;
}

// Adds the tracks, writes their lanes and clips, and proves the clips: the new bytes, or a
// refusal (the steps' own failures raised again with their step's name).
Bytes write_all(const std::string& model, const Bytes& session, const mmmidi::MidiPlan& plan,
                AutomationRequests requests, StepList& auto_steps) {
  Bytes work = session;
  // The tracks come first, so that the lane and clip steps below receive bytes that already hold
  // them. Each call works on the result of the one before.
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) {
    addtracks::MidiTrackResult discarded;
    try {
      work = addtracks::add_midi_tracks(work, t.name, t.instrument.empty() ? 0 : 2, track_mix(t), discarded);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{"addmidi (" + t.name + "): " + e.message};
    } catch (const ex::Crash& e) {
      // A crash inside a step leaves here as a refusal too, so write_midi reports it with the
      // step's name and with the counts of the tracks and clips left out.
      throw ex::Refuse{"addmidi (" + t.name + "): " + e.message};
    }
  }
  try {
    // The requests were passed by value, so converting them to lane units does not reach the
    // caller. The conversion has to precede autolib::request, which takes the converted values.
    to_lane_units(model, work, requests);
    work = autolib::request(work, requests, auto_steps);
  } catch (const ex::Refuse& e) {
    throw ex::Refuse{"setauto: " + e.message};
  } catch (const ex::Crash& e) {
    throw ex::Refuse{"setauto: " + e.message};
  }
  // Built outside the try blocks: a failure of build_clips reaches write_midi with its own message
  // and no step name, as does a refusal of check_clips.
  const std::vector<MidiClip> built = build_clips(clips_request(plan));
  try {
    std::vector<std::string> lines;
    work = addmidiclip::add_midi_clips(work, built, lines);
  } catch (const ex::Refuse& e) {
    throw ex::Refuse{"addmidiclip: " + e.message};
  } catch (const ex::Crash& e) {
    throw ex::Refuse{"addmidiclip: " + e.message};
  }
  // The proof runs on the final bytes, after the last change, and against the same list that was
  // handed to the clip step.
  check_clips(work, built);
  return work;
}

// The instrument tracks the pass expected of the plan, none of which is in the session: the
// elements after this one (instrument sends, plug-ins, track order) ask only for the tracks
// the session holds. Their instruments are not written either, which the next pass learns, so
// that the sends element plans out the aux tracks their outputs would feed, each named, rather
// than leaving aux tracks whose input nothing feeds.
void forget_instruments(const mmmidi::MidiPlan& plan, mm2ptx::ClipResult& result) {
  std::set<std::string> planned;
  // Every planned name goes in, also those of plain MIDI tracks and layers; a name that is not
  // among the expected instrument tracks matches nothing below.
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) planned.insert(t.name);
  const UnwrittenInstruments& learned = learned_unwritten_instruments();
  UnwrittenInstruments& found = new_unwritten_instruments();
  for (const auto& [number, name] : result.inst_tracks)
    if (planned.count(name) != 0 && learned.count(name) == 0) found.emplace(name, kNotMade);
  // Erased only after the loop above, which still needs these entries to find the names.
  std::erase_if(result.inst_tracks,
                [&](const auto& entry) { return planned.count(entry.second) != 0; });
}

// The model is a REAPER project's: a Pro Tools model's MIDI is not this element's.
bool reaper_model(const std::string& model) {
  // A clip plan that cannot be read gives false as well, and write_midi then returns without a
  // note.
  ClipPlan clip_plan;
  std::string error;
  return mmclips::read_plan(model, clip_plan, error) && !clip_plan.pt_flavor;
}

// The planner's request of the pass: the audio files that open, and the names of the tracks
// the clips element made.
mmmidi::PlanRequest plan_request(const mm2ptx::ClipResult& result, mm2ptx::ClipOpts& opts) {
  mmmidi::PlanRequest request;
  request.opens = file_opens;
  request.context = &opts;
  for (const StepEntry& step : result.steps) {
    if (step.script != "addtracks.py") continue;
    for (const std::string& arg : step.args) {
      // The name is the part before the last colon, so a colon within the name survives: "A:B:2"
      // gives "A:B". An argument without a colon is taken whole.
      const std::size_t colon = arg.rfind(':');
      request.track_names.insert(colon == std::string::npos ? arg : arg.substr(0, colon));
    }
  }
  return request;
}

}  // namespace

// Builds its request just as write_midi does, so for the same model, options and recorded steps
// both put the same question to the memo.
std::map<std::uint32_t, bool> planned_track_numbers(const std::string& model,
                                                    const mm2ptx::ClipResult& result,
                                                    mm2ptx::ClipOpts& opts) {
  std::map<std::uint32_t, bool> numbers;
  if (!reaper_model(model)) return numbers;
  mmmidi::MidiPlan plan;
  std::string error;
  if (!mmmidi::plan_memo(model, plan_request(result, opts), plan, error) || !plan.error.empty() ||
      plan.midi_items == 0)
    return numbers;
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) {
    // The look-up creates the entry as false, so a layer's number is listed even before its main
    // track is seen. Only a track that is no layer sets the value: an instrument track 3 with a
    // layer also numbered 3 gives true in either order.
    bool& instrument = numbers[t.track_number];
    if (t.layer_of.empty()) instrument = !t.instrument.empty();
  }
  return numbers;
}

// Compares position by position, so the clips must be read back in the order they were built.
// Every difference throws the same refusal, which does not say which clip or field differs.
void check_clips(const Bytes& session, const std::vector<MidiClip>& built) {
  const std::vector<PlacedMidiClip> placed = read_placements(session);
  const std::string refusal = "the written session, read back, holds other MIDI clips than the " +
                              count(built.size()) + " asked for";
  if (placed.size() != built.size()) throw ex::Refuse{refusal};
  for (std::size_t i = 0; i < built.size(); ++i) {
    const MidiClip& b = built[i];
    const PlacedMidiClip& p = placed[i];
    // The built events are in chunk time, while the placement is compared by what its window
    // plays, moved to 0. With offset 960 and length 1920, a note at 1000 is expected at 40, and
    // one at 2880 is not expected, because the window's end is exclusive.
    const MidiWindow w = cut_events(b.notes, b.streams, b.sysex, b.offset, b.length);
    // The list sizes are settled first. The loops below index both sides up to the window's sizes
    // and run only while same holds, so they never read past a shorter list.
    bool same = p.playlist_name == b.track_name && p.clip_name == b.clip_name && p.readable &&
                BigInt::compare(p.position, b.start) == 0 &&
                BigInt::compare(p.length, b.length) == 0 && p.notes.size() == w.notes.size() &&
                p.streams.size() == w.streams.size() && p.sysex.size() == w.sysex.size();
    for (std::size_t j = 0; same && j < w.notes.size(); ++j)
      same = midi_key_compare(p.notes[j], w.notes[j]) == 0;
    for (std::size_t j = 0; same && j < w.streams.size(); ++j)
      same = same_stream(p.streams[j], w.streams[j]);
    for (std::size_t j = 0; same && j < w.sysex.size(); ++j)
      same = BigInt::compare(p.sysex[j].time, w.sysex[j].time) == 0 &&
             p.sysex[j].bytes == w.sysex[j].bytes;
    if (!same) throw ex::Refuse{refusal};
  }
}


// The result is the same on every return, so the caller learns the outcome from the notes and from
// result. The returns before the write record nothing in result.
bool write_midi(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                mm2ptx::ClipResult& result, mm2ptx::ClipOpts& opts) {
  if (!reaper_model(model)) return true;
  const mmmidi::PlanRequest request = plan_request(result, opts);
  mmmidi::MidiPlan plan;
  std::string error;
  if (!mmmidi::plan_memo(model, request, plan, error)) {
    notes.push_back("MIDI NOT WRITTEN: " + error);
    return true;
  }
  if (!plan.error.empty()) {
    // kRefuses opens a parenthesis, which each use has to close.
    notes.push_back(kRefuses + plan.error + ")");
    return true;
  }
  if (plan.midi_items == 0) return true;

  // Planned on the session as it was received, before the tracks are added. When that fails the
  // requests stay empty, which costs only the lanes: tracks and clips are still written.
  AutomationRequests requests;
  try {
    requests = instrument_automation(model, session, notes, plan);
  } catch (const ex::Refuse& e) {
    notes.push_back("Automation NOT WRITTEN (instrument tracks): " + e.message);
  } catch (const ex::Crash& e) {
    notes.push_back("Automation NOT WRITTEN (instrument tracks): " + e.message);
  } catch (const mmmidi::Stop& e) {
    notes.push_back("Automation NOT WRITTEN (instrument tracks): " + e.message);
  }
  // The planner's findings are added before the write, so they stay in the list even when the
  // write is refused.
  for (const std::string& text : plan.notes) notes.push_back("NOTE (MIDI): " + text);
  for (const std::string& text : plan.left_out) notes.push_back("MIDI NOT WRITTEN (" + text + ")");
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) colour_notes(t, notes);
  // Comes after the notes, so that a plan with items but no tracks still tells why.
  if (plan.tracks.empty()) return true;

  const std::uint64_t clips = clip_count(plan);
  StepList auto_steps;
  try {
    // The assignment happens only once write_all has returned, so a throw keeps the received
    // bytes.
    session = write_all(model, session, plan, requests, auto_steps);
  } catch (const ex::Refuse& e) {
    notes.push_back(kRefuses + e.message + "): the session is left without its " +
                    count(plan.tracks.size()) + " MIDI track(s) and " + count(clips) + " clip(s)");
    // auto_steps may already hold lane steps here; returning without recording them keeps the step
    // list in line with the unchanged session.
    forget_instruments(plan, result);
    return true;
  } catch (const ex::Crash& e) {
    notes.push_back(kRefuses + e.message + ")");
    forget_instruments(plan, result);
    return true;
  }

  // Reached only with the written and proved bytes in place, so the records made from here on
  // describe tracks the session holds.
  for (const mmmidi::MidiTrackPlan& t : plan.tracks)
    result.midi_tracks.push_back({static_cast<std::int32_t>(t.track_number), t.name});
  for (const mmmidi::MidiTrackPlan& t : plan.tracks)
    result.midi_track_details.push_back({static_cast<std::int32_t>(t.track_number), t.name,
                                         t.label, t.layer_of, !t.instrument.empty()});
  result.midi_routes.insert(result.midi_routes.end(), plan.routes.begin(), plan.routes.end());
  const std::vector<korrin::MidiTrackPlan> shown = request_tracks(plan, clips_request(plan));
  // The steps are recorded in the order write_all carried them out: tracks, lanes, clips. The lane
  // steps are moved out, so auto_steps is not to be read afterwards.
  result.steps.push_back({"midilib.py", {"tracks", compat::tagged_hex(tooljson::track_list(shown))}});
  for (StepEntry& step : auto_steps) result.steps.push_back(std::move(step));
  result.steps.push_back({"midilib.py", {"clips", compat::tagged_hex(tooljson::midi_clips(shown))}});

  std::uint64_t instruments = 0, layers = 0;
  for (const mmmidi::MidiTrackPlan& t : plan.tracks) {
    instruments += t.instrument.empty() ? 0 : 1;
    layers += t.layer_of.empty() ? 0 : 1;
  }
  notes.push_back("MIDI: " + count(plan.tracks.size()) + " track(s) (" + count(instruments) +
                  " instrument, " + count(layers) + " layer), " + count(clips) + " clip(s) of " +
                  compat::str_i64(plan.midi_items) + " MIDI item(s); " +
                  compat::str_i64(plan.items_left_out) + " item(s) left out, named");
  // One line per track. The patch is shown counted from 1, so a planned patch of 0 reads "patch
  // 1".
  for (const mmmidi::MidiTrackPlan& t : plan.tracks)
    notes.push_back(std::string("  ") + (t.instrument.empty() ? "MIDI" : "INSTRUMENT") +
                    " track " + compat::repr_os_str(t.name) +
                    compat::format(" (project track %ld)", static_cast<long>(t.track_number)) +
                    (t.midi_muted || t.instrument_muted ? ", MUTED" : "") +
                    (t.has_patch ? ", patch " + compat::str_i64(std::int64_t{t.patch} + 1) : "") +
                    ": " + count(t.clips.size()) + " clip(s)");
  return true;
}

}  // namespace midilib
}  // namespace korrin
