// The plug-ins element after its plug-in outputs: MIDI outputs, MIDI routes, and the knobs of
// the tracks a plug-in makes stereo.
#include "plugins/ptx_mm2plugs_midiout.h"

#include <map>
#include <utility>

#include "midi/ptx_midiouts.h"
#include "midi/ptx_setmidiout.h"
#include "tracks/ptx_panner.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "record/ptx_steplist.h"
#include "record/ptx_tooljson.h"

namespace korrin::mm2plugs {

namespace {

constexpr const char* kMidiOutStep = "setmidiout.py";
constexpr const char* kMidiRoutesStep = "setmidiroutes.py";
constexpr const char* kKnobStep = "mmplug.py";
// This phrase and the two below are matched against finished note texts, so they have to stay
// letter for letter what the notes say. A changed wording there would leave the notes standing
// after the output has been given.
constexpr std::string_view kVirtualInstrument = ": its virtual instrument ";
constexpr std::string_view kOnInstrumentTrack = "on the INSTRUMENT track ";
constexpr std::string_view kOutputIsOurs = ", and the track's MIDI output to it: the plug-ins element";
constexpr std::uint64_t kBytesPerValue = 14;  // as the mix step: two i32, an i16, the fader's +74

// A text shorter than the prefix is no error: compare clips the range to what is there and the
// result is then not zero.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Takes back, for each instrument track given its output, the first MIDI note that left that
// output to this element. One pass over the notes: each note is looked up by the texts it
// holds, not compared with every pair.
void take_back_instrument_notes(const std::vector<std::pair<std::string, std::string>>& pairs,
                                std::vector<std::string>& notes) {
  // Maps the wanted text to the number of notes still to take. Two pairs with the same track name
  // count 2, so two notes go and a third stays.
  std::map<std::string, std::size_t> wanted;
  for (const auto& [track, instrument] : pairs)
    ++wanted[std::string(kOnInstrumentTrack) + compat::repr_os_str(track) +
             std::string(kOutputIsOurs)];
  std::vector<std::string> kept;
  kept.reserve(notes.size());
  for (std::string& note : notes) {
    bool taken = false;
    if (note.find(kVirtualInstrument) != std::string::npos) {
      // A note can hold the opening phrase more than once, for example inside a track name, so
      // each place is tried as a start until one yields a wanted text.
      for (std::size_t at = note.find(kOnInstrumentTrack); at != std::string::npos && !taken;
           at = note.find(kOnInstrumentTrack, at + 1)) {
        // The closing phrase could also be part of a name, so each later end is tried for the same
        // start before moving on.
        for (std::size_t end = note.find(kOutputIsOurs, at); end != std::string::npos;
             end = note.find(kOutputIsOurs, end + 1)) {
          // The piece runs from the opening phrase through the whole closing phrase, the same span
          // the keys were built from. With at 10, end 40 and a closing phrase of 50 characters it
          // is 80 long.
          const auto w = wanted.find(note.substr(at, end + kOutputIsOurs.size() - at));
          // A text whose count is used up is passed over like an unknown one, which is what limits
          // the removal to one note per pair.
          if (w == wanted.end() || w->second == 0) continue;
          --w->second;
          taken = true;
          break;
        }
      }
    }
    // Notes that are not taken keep their order. The string is moved out, so `notes` is only
    // usable again after the assignment below.
    if (!taken) kept.push_back(std::move(note));
  }
  notes = std::move(kept);
}

// The MIDI element's tracks and receives as the route planner reads them.
std::vector<MidiTrackRow> midi_rows(const mm2ptx::ClipResult& result) {
  std::vector<MidiTrackRow> rows;
  for (const mm2ptx::MidiTrackDetail& d : result.midi_track_details)
    rows.push_back({d.number, d.session_name, d.text, d.project_name, d.instrument});
  return rows;
}

std::vector<MidiReceive> midi_receives(const mm2ptx::ClipResult& result) {
  std::vector<MidiReceive> receives;
  for (const mmmidi::MidiRoute& r : result.midi_routes)
    receives.push_back({r.source, r.destination, r.label, r.midi_field,
                        static_cast<std::uint8_t>(r.via_folder ? 1 : 0)});
  return receives;
}

// Writes the plan as a JSON array of two-element arrays, so two routes give [[a,b],[c,d]]. No
// quotes are added here; they have to come from escape_unicode.
std::string routes_request(const MidiRoutePlan& plan) {
  std::string text = "[";
  for (std::size_t i = 0; i < plan.routes.size(); ++i) {
    if (i != 0) text += ",";
    text += "[" + tooljson::escape_unicode(plan.routes[i].first) + "," +
            tooljson::escape_unicode(plan.routes[i].second) + "]";
  }
  return text + "]";
}

void midi_routes(const InstrumentMap& outputs, Bytes& session, std::vector<std::string>& notes,
                 mm2ptx::ClipResult& result) {
  // Either variable set to 0 turns the routes off. The planner still runs with `off`, because the
  // receive notes are made from its plan.
  const bool off = sysutil::env_equals("FALTRIX_MIDIROUTE", "0") ||
                   sysutil::env_equals("FALTRIX_MIDIOUT", "0");
  MidiRoutePlan plan;
  plan_midi_outs(midi_rows(result), midi_receives(result), outputs, off, plan);
  // With nothing to route the session and the steps stay as they are, but the receives still get
  // their notes.
  if (plan.routes.empty()) {
    midi_receive_notes(notes, plan, true, "");
    return;
  }
  const std::string request = routes_request(plan);
  std::vector<std::string> lines;
  std::string failure;
  bool failed = true;
  // The result goes into its own buffer, so a throw leaves `session` as it was and the failure can
  // end as a note.
  Bytes out;
  try {
    out = setmidiroutes::set_midi_routes(session, plan, lines);
    failed = false;
  } catch (const ex::Refuse& e) {
    failure = e.message;
  } catch (const ex::Crash& e) {
    failure = e.message;
  }
  const std::string count = std::to_string(plan.routes.size());
  // This returns without an error to the caller, and the step is not recorded, so the record lists
  // only edits that reached the session.
  if (failed) {
    notes.push_back("MIDI NOT WRITTEN: the MIDI outputs of " + count +
                    " MIDI layer or receiving track(s) (setmidiout: " + failure +
                    "): their clips play nothing in the session");
    midi_receive_notes(notes, plan, false, failure);
    return;
  }
  session = std::move(out);
  result.steps.push_back({kMidiRoutesStep, {request_arg(request)}});
  notes.push_back("Plug-ins: " + count + " MIDI track(s) given another track's instrument as MIDI "
                  "output");
  for (const std::string& line : lines) notes.push_back("Plug-ins: setmidiout: " + line);
  midi_receive_notes(notes, plan, true, "");
}

// One widened track as the knob edit reads it.
struct Widened {
  std::string name;
  // When set, the fader is left alone and `value` is not written. The track then counts two
  // written values instead of three.
  bool unset = false;
  std::int32_t value = 0;
};

std::string label_of(const std::string& name) { return "track " + compat::repr_os_str(name); }

// A session proven and its track table, with the first track of each name.
struct NamedTracks {
  // `entries` and `strips` share one index, and `first` gives that index for a name. The strips
  // are bare pointers filled from `tree`, so the tree has to live as long as they are used.
  Tree tree;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  std::map<Bytes, std::size_t> first;
};

void load_tracks(const Bytes& stored, NamedTracks& t) {
  ptxtree::load_proven_keyed(stored, t.tree);
  sessread::track_table(t.tree, t.entries, t.strips);
  // emplace does not replace an existing key, so for the names A, B, A the entry for A stays 0.
  for (std::size_t i = 0; i < t.entries.size(); ++i) t.first.emplace(t.entries[i].name, i);
}

// The index comes from the name list, which can be longer than the strip list or pair with an
// empty slot; both cases stop here before the pointer is followed.
Node& strip_at(const std::vector<Node*>& strips, std::size_t index) {
  if (index >= strips.size() || strips[index] == nullptr)
    compat::crash("IndexError: list index out of range");
  return *strips[index];
}

// OUT read back: the same length as IN, no more changed bytes than the values written can take,
// and each widened track's fader (when written) and knobs as written.
void check_knobs(const Bytes& in, const Bytes& out, const std::vector<Widened>& tracks) {
  // The comparison is made on the unscrambled bytes, where a changed value can be counted by the
  // bytes it touches.
  Bytes plain_in, plain_out;
  std::string reason;
  if (!ptxtree::unscramble(in, plain_in, reason) || !ptxtree::unscramble(out, plain_out, reason))
    compat::crash("ptxtree.PtxError: " + reason);
  // The lengths have to match before the loop below, which uses one index for both buffers.
  if (plain_in.size() != plain_out.size()) throw ex::Refuse{"read back: the file's length changed"};
  std::uint64_t changed = 0;
  for (std::size_t i = 0; i < plain_in.size(); ++i)
    if (plain_in[i] != plain_out[i]) ++changed;
  std::uint64_t values = 0;
  for (const Widened& w : tracks) values += w.unset ? 2 : 3;
  // One track with a fader and one without make 3 + 2 = 5 values, so up to 70 bytes may differ.
  // More means the edit touched something else.
  if (changed > kBytesPerValue * values)
    throw ex::Refuse{"read back: " + std::to_string(changed) +
                     " byte(s) differ between IN and OUT, more than the " +
                     std::to_string(kBytesPerValue * values) + " the knobs and faders can take"};

  // OUT is parsed afresh instead of reusing the edited tree, so the check sees what was really
  // saved.
  NamedTracks read;
  load_tracks(out, read);
  for (const Widened& w : tracks) {
    const std::string label = label_of(w.name);
    const auto found = read.first.find(w.name);
    if (found == read.first.end()) throw ex::Refuse{"read back: " + label + " is not in OUT"};
    // Only the lanes that were written are asked for; a track with an unset fader is read for its
    // two pans alone.
    const PannerRuns panner = read_panner(strip_at(read.strips, found->second), label,
                                          w.unset ? kPanLane | kRightPanLane
                                                  : kVolumeLane | kPanLane | kRightPanLane);
    const std::int32_t left = fader_places(panner, 1, label, false);
    const std::int32_t right = fader_places(panner, 2, label, false);
    if (left != -100 || right != 100)
      throw ex::Refuse{"read back: " + label + " holds the knobs " + std::to_string(left) +
                       " and " + std::to_string(right) + ", not -100 and 100"};
    if (!w.unset) {
      const std::int32_t fader = fader_places(panner, 0, label, false);
      if (fader != w.value)
        throw ex::Refuse{"read back: " + label + " holds the fader " + std::to_string(fader) +
                         ", not " + std::to_string(w.value)};
    }
  }
}

}  // namespace

bool midi_outputs(const PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                  std::string& error, mm2ptx::ClipResult& result) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> args;
  const bool off = sysutil::env_equals("FALTRIX_MIDIOUT", "0");
  for (const ChainResult& r : pass.results)
    for (const ChainTarget& t : r.targets) {
      // A result with several matching targets adds one pair for each, all with the same
      // instrument. With `off` no pair is made, so the edit below is skipped.
      if (t.kind != 1 || r.instrument.empty() || off) continue;
      pairs.emplace_back(t.name, r.instrument);
      args.push_back(plain_arg(t.name + "=" + r.instrument));
    }

  InstrumentMap outputs;
  if (!pairs.empty()) {
    std::vector<std::string> lines;
    Bytes out;
    try {
      // On a throw the function returns before the session, notes or steps are touched.
      out = setmidiout::set_midi_out(session, pairs, lines);
    } catch (const ex::Refuse& e) {
      error = "setmidiout: " + e.message;
      return false;
    } catch (const ex::Crash& e) {
      error = "setmidiout: " + e.message;
      return false;
    }
    session = std::move(out);
    result.steps.push_back({kMidiOutStep, args});
    // The notes are taken back only now, because until the edit has succeeded they still tell the
    // truth.
    take_back_instrument_notes(pairs, notes);
    notes.push_back("Plug-ins: " + std::to_string(pairs.size()) +
                    " instrument track(s) given their instrument as MIDI output");
    for (const auto& [track, instrument] : pairs) outputs.emplace(track, instrument);
  }
  // The routes come second: they work on the session that already holds the instrument outputs,
  // and the planner gets those outputs as its map.
  if (!result.midi_track_details.empty()) midi_routes(outputs, session, notes, result);
  return true;
}

bool widened_knobs(const PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result) {
  std::vector<Widened> tracks;
  // The flag takes place 0, so the argument of tracks[k] is args[k + 1]. Both lists have to grow
  // together in the loop below.
  std::vector<std::string> args = {"--knobs"};
  for (const ChainResult& r : pass.results) {
    if (!r.widened) continue;
    // A track with neither flag gets the fader value 0. A given value of -55 becomes the argument
    // "name=-55", an unset one "name=-".
    Widened w{r.written_name, r.knob_unset, r.knob_given ? r.knob_value : 0};
    args.push_back(w.name + "=" + (w.unset ? std::string("-") : std::to_string(w.value)));
    tracks.push_back(std::move(w));
    // The mix notes under this track's label are dropped, since the track no longer stays mono.
    const std::string prefix = "NOTE (mix): " + r.label + ": ";
    std::vector<std::string> kept;
    kept.reserve(notes.size());
    for (std::string& note : notes)
      if (!starts_with(note, prefix)) kept.push_back(std::move(note));
    notes = std::move(kept);
  }
  if (tracks.empty()) return true;

  try {
    NamedTracks edit;
    load_tracks(session, edit);
    for (std::size_t k = 0; k < tracks.size(); ++k) {
      const Widened& w = tracks[k];
      const std::string shown = compat::repr_os_str(w.name);
      const auto found = edit.first.find(w.name);
      if (found == edit.first.end()) compat::crash("ValueError: " + shown + " is not in list");
      const NameListEntry& entry = edit.entries[found->second];
      // The insert was planned for a mono audio track, so a first track of that name with another
      // kind or width stops the whole edit.
      if (entry.kind != kTrackAudio || entry.channels != 1)
        throw ex::Refuse{shown + " is not a mono audio track: its insert was to make it stereo"};
      const std::string label = label_of(w.name);
      Node& strip = strip_at(edit.strips, found->second);
      if (!w.unset)
        setmix::put_value(read_panner(strip, label, kVolumeLane | kPanLane | kRightPanLane), 0,
                          w.value);
      const PannerRuns pans = read_panner(strip, label, kPanLane | kRightPanLane);
      const std::int32_t left = fader_places(pans, 1, label, false);
      const std::int32_t right = fader_places(pans, 2, label, false);
      // With an unset fader the left pan is accepted as found, because comparing it with itself
      // always passes; otherwise it has to be 0. The right pan has to be 0 in both cases.
      const std::int32_t p1 = w.unset ? left : 0;
      if (left != p1 || right != 0)
        throw ex::Refuse{shown + " does not hold a mono strip's pans, 0 and 0"};
      // The left pan found is recorded before it is overwritten: a track with an unset fader and
      // left pan 0 ends as "name=-@0".
      if (w.unset) args[k + 1] += "@" + std::to_string(p1);
      setmix::put_value(pans, 1, -100);
      setmix::put_value(pans, 2, 100);
    }
    Bytes out = ptxtree::save_or_raise(edit.tree);
    // The check compares against the still unedited `session`, so it has to run before the
    // assignment. If it throws, the caller keeps the old bytes.
    check_knobs(session, out, tracks);
    session = std::move(out);
  } catch (const ex::Refuse& e) {
    error = "the plug-ins element's WIDEN: " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = "the plug-ins element's WIDEN: " + e.message;
    return false;
  }
  // plain_arg is applied last, after the "@" parts have been added, so it sees each argument in
  // its final form.
  for (std::string& arg : args) arg = plain_arg(arg);
  result.steps.push_back({kKnobStep, std::move(args)});
  notes.push_back("Plug-ins: " + std::to_string(tracks.size()) +
                  " mono track(s) made stereo by an insert (knobs hard left and right)");
  return true;
}

bool midi_outputs_and_knobs(const PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                            std::string& error, mm2ptx::ClipResult& result) {
  // A failure here skips the knobs. If the knobs fail instead, the MIDI outputs already written
  // stay in `session` and in the steps.
  if (!midi_outputs(pass, session, notes, error, result)) return false;
  return widened_knobs(pass, session, notes, error, result);
}

}  // namespace korrin::mm2plugs
