// The plug-ins element after the chain decisions: keys, send lines, the insert request and its
// step, the library notes and graded lines, the plug-in outputs.
#include "plugins/ptx_mm2plugs_request.h"

#include <algorithm>
#include <map>
#include <set>

#include "record/ptx_notes.h"
#include "record/ptx_runtables.h"
#include "plugins/ptx_plugkeys.h"
#include "routing/ptx_addplugout.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_tooljson.h"

namespace korrin::mm2plugs {

namespace {

// Name under which write_request records the insert step, with the request text as its one
// argument.
constexpr const char* kInsertStep = "mmplug.py";
// insert_wants finds the master track by comparing this with the script of each recorded step, so
// the spelling has to match what was recorded.
constexpr const char* kMasterStep = "addmaster.py";

// The last result and the first plan of each track number.
struct ByNumber {
  // Both maps point into the pass, so a ByNumber must not be used after pass.results or pass.plans
  // has changed.
  std::map<std::int64_t, const ChainResult*> results;
  std::map<std::int64_t, const ChainPlan*> plans;

  explicit ByNumber(const PlugsPass& pass) {
    // Assignment lets a later result replace an earlier one of the same number, while emplace on
    // the next line leaves the first plan in place.
    for (const ChainResult& r : pass.results) results[r.number] = &r;
    for (const ChainPlan& p : pass.plans) plans.emplace(p.number, &p);
  }
  // Null when the number has no result; a send can come from such a track, so callers test before
  // use.
  const ChainResult* last_result(std::int64_t number) const {
    const auto r = results.find(number);
    return r == results.end() ? nullptr : r->second;
  }
  // A number without a plan still gets a readable name, for example "track 7".
  std::string line_name(std::int64_t number) const {
    const auto p = plans.find(number);
    return p == plans.end() ? "track " + std::to_string(number) : p->second->label;
  }
};

// The report kind of a graded line: a plug-in written in a changed form is listed under WRITTEN
// DIFFERENTLY; one written faithfully, or silent as in REAPER, needs no look.
std::int32_t grade_kind(const PlugLibrary& library, std::size_t index) {
  const auto grade = library.report_grades.find(index);
  // No grade means the plug-in was not written. Grades are looked up by the line's position in
  // report_pairs, so the two must stay aligned.
  if (grade == library.report_grades.end()) return kNoteUnfiled;
  if (grade->second == "differently") return kNoteDifferently;
  if (grade->second == "faithful") return kNoteFaithful;
  return kNoteSilent;
}

// Tests the same grades in the same order as grade_kind; a new grade has to be added to both, or
// it falls through to SILENT here and to kNoteSilent there.
std::string grade_text(const PlugLibrary& library, std::size_t index) {
  const auto grade = library.report_grades.find(index);
  if (grade == library.report_grades.end()) return "Plug-in NOT WRITTEN";
  if (grade->second == "differently") return "Plug-in WRITTEN DIFFERENTLY";
  if (grade->second == "faithful") return "Plug-in FAITHFUL";
  return "Plug-in SILENT";
}

// compare clamps to the text's length, so a text shorter than the prefix is simply unequal. An
// empty prefix matches every text.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void keys_and_send_lines(PlugsPass& pass) {
  PlugLibrary& lib = pass.library;
  // A null pointer tells key_input that this pass has no key plan. The decisions' used marks are
  // read only after this call.
  key_input(lib, pass.results, pass.key_plan ? &*pass.key_plan : nullptr);

  // A key the sends planner made whose chain is written but which no insert of it took: the
  // next pass plans without it.
  if (pass.key_plan) {
    std::set<std::int32_t> written_chains;
    for (const ChainResult& r : pass.results)
      if (r.stop.empty()) written_chains.insert(r.number);
    for (const KeyDecision& d : pass.key_plan->decisions) {
      // Only a key that was written and then left unused is of interest; the check below also
      // requires a result without a stop for its track.
      if (!d.entry.written || d.used) continue;
      if (written_chains.count(d.entry.track_number) != 0)
        new_key_inputs().insert(std::to_string(d.entry.track_number) + "\t" +
                                d.entry.plugin_name + "\t" + std::to_string(d.entry.occurrence));
    }
  }

  // The keys above are settled even when the sends failed; the lines below need the sends plan.
  if (!pass.sends_ok) return;
  const ByNumber by_number(pass);
  for (const AuxEntry& aux : pass.sends_plan.aux_tracks)
    for (const SendEntry& send : aux.sends) {
      const ChainResult* r = by_number.last_result(send.source_number);
      // A track may have no result at all, hence the null test. The line is added per send, so a
      // track feeding two auxes gets two.
      if (send.pre_fader && r != nullptr && r->polarity_trim)
        pair_list_add(lib, by_number.line_name(send.source_number),
                      "its PRE-fader send to " + compat::repr_os_str(aux.name) +
                          ": in REAPER it goes out UPRIGHT (the track's phase invert acts at the "
                          "fader, after the pre-fader tap: measured); in Pro Tools the Trim that "
                          "writes the polarity is an insert, ahead of every send, so this send "
                          "goes out FLIPPED",
                      "differently");
    }
  // This switch silences only the pre-FX lines; the polarity lines above have already been added.
  if (sysutil::env_equals("FALTRIX_PREFXNOTE", "0")) return;
  for (const AuxEntry& aux : pass.sends_plan.aux_tracks)
    for (const SendEntry& send : aux.sends) {
      const ChainResult* r = by_number.last_result(send.source_number);
      // With no written plug-in on the track, nothing changes what the send carries, so no line is
      // due. This test also makes names[0] below valid.
      if (send.mode != 1 || r == nullptr || r->written_plugins.empty()) continue;
      const std::vector<std::string>& names = r->written_plugins;
      // One name gives "A", two give "A and B", three give "A and 2 more".
      const std::string list =
          names.size() == 1   ? names[0]
          : names.size() == 2 ? names[0] + " and " + names[1]
                              : names[0] + " and " + std::to_string(names.size() - 1) + " more";
      pair_list_add(lib, by_number.line_name(send.source_number),
                    "its pre-FX send to " + compat::repr_os_str(aux.name) +
                        ": in REAPER it carries the track ahead of its plug-ins; a Pro Tools send "
                        "leaves after the inserts, so this one carries what plug-in " + list +
                        " " + (names.size() == 1 ? "does" : "do") +
                        " to it (written as a PRE-fader send)",
                    "differently");
    }
}

bool widen_consistent(const PlugsPass& pass, std::string& error) {
  const mm2ptx::ClipResult& record = *pass.record;
  // Both sides are reduced to sets of strings. A widened track "Gtr" that needs a build with probe
  // text "X" adds "Gtr" and "Gtr @ X", so a missing build is caught as well as a missing track.
  if (record.widen_probe_ran) {
    std::set<std::string> planned, announced;
    for (const ChainResult& r : pass.results) {
      if (!r.widened) continue;
      planned.insert(r.written_name);
      if (r.needs_build) planned.insert(r.written_name + " @ " + r.probe_text);
    }
    // Only the name is compared; a differing gain does not fail the check.
    for (const auto& [name, gain] : record.widened) announced.insert(name);
    for (const auto& [index, build] : record.widened_builds)
      announced.insert(build.track_name + " @ " + build.second_text);
    // Sets ignore order and repeats, so two tracks with the same name count once. A difference in
    // either direction fails.
    if (planned != announced) {
      error = "plug-ins: the tracks a plug-in makes stereo are not the ones planned ahead of the "
              "sends and automation elements";
      return false;
    }
    return true;
  }
  // Without the probe, a widened track is still accepted if it needs no build and has no unset
  // knob.
  for (const ChainResult& r : pass.results)
    if (r.widened && (r.needs_build || r.knob_unset)) {
      error = "plug-ins: a track a plug-in makes stereo needs a build or lanes the elements before "
              "this one were not told of (widen_probe did not run)";
      return false;
    }
  return true;
}

std::vector<addinsert::InsertWant> insert_wants(const PlugsPass& pass,
                                                std::vector<std::string>& notes) {
  std::vector<std::pair<std::string, const ChainResult*>> targets;
  // The kind is the outer loop so that all targets of kind 0 come before those of kind 1. If A has
  // both kinds and B only kind 0, the order is A's 0, B's 0, A's 1.
  for (const std::int32_t kind : {0, 1})
    for (const ChainResult& r : pass.results) {
      if (r.requests.empty()) continue;
      for (const ChainTarget& t : r.targets)
        if (t.kind == kind) targets.emplace_back(t.name, &r);
    }
  // Auxes follow the order of made_auxes, and both the track number and the aux name must match. A
  // kind 2 target absent from that list gets no insert.
  for (const auto& [number, aux] : pass.made_auxes)
    for (const ChainResult& r : pass.results) {
      if (r.number != number || r.requests.empty() || r.targets.empty()) continue;
      for (const ChainTarget& t : r.targets)
        if (t.kind == 2 && t.name == aux) targets.emplace_back(aux, &r);
    }
  std::vector<addinsert::InsertWant> wants;
  const auto want = [&](const std::string& track, const InsertRequest& q) {
    wants.push_back({track, q.kind, q.values,
                     std::vector<std::string>(q.flag_words.begin(), q.flag_words.end())});
  };
  // Each target receives the whole chain: three requests on two targets make six wants.
  for (const auto& [name, result] : targets)
    for (const InsertRequest& q : result->requests) want(name, q);

  if (pass.master_ok && !pass.master_requests.empty()) {
    std::string master;
    // There is no break, so the last matching step with an argument names the master.
    for (const StepEntry& step : pass.record->steps)
      if (step.script == kMasterStep && !step.args.empty()) master = step.args.front();
    // A missing master costs only its own plug-ins; the wants gathered so far are still returned.
    if (master.empty()) {
      notes.push_back(
          "Master plug-ins NOT WRITTEN: the session has no master fader track");
    } else {
      for (const InsertRequest& q : pass.master_requests) want(master, q);
    }
  }
  return wants;
}

std::string request_text(std::string_view session_dir,
                         const std::vector<addinsert::InsertWant>& wants) {
  // The quotes around strings come from tooljson::escape, not from here. With no wants the text
  // ends in "wants":[]}.
  std::string json = "{\"session_dir\":" + tooljson::escape(session_dir) + ",\"wants\":[";
  for (std::size_t w = 0; w < wants.size(); ++w) {
    const addinsert::InsertWant& want = wants[w];
    // The comma goes before every item but the first, here and in both inner loops, so empty lists
    // stay valid JSON.
    if (w != 0) json += ",";
    json += "[" + tooljson::escape(want.track_name) + "," + tooljson::escape(want.kind) + ",[";
    const std::vector<PlugDict::Entry>& entries = want.values.entries();
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (e != 0) json += ",";
      json += "[" + tooljson::escape(entries[e].key) + "," + tooljson::typed_value(entries[e].value) + "]";
    }
    json += "],[";
    for (std::size_t f = 0; f < want.flags.size(); ++f) {
      if (f != 0) json += ",";
      json += tooljson::escape(want.flags[f]);
    }
    json += "]]";
  }
  return json + "]}";
}

void plugin_notes(const PlugLibrary& library, std::vector<std::string>& notes,
                  const std::string& not_written) {
  if (not_written.empty())
    for (const std::string& text : library.notes) notes.push_back("NOTE (plug-ins): " + text);
  for (std::size_t i = 0; i < library.report_pairs.size(); ++i) {
    // The index i is the key into report_grades, so this loop must visit every pair in its
    // original position.
    const auto& [name, text] = library.report_pairs[i];
    // When a reason is given, it is appended only to graded lines, which would otherwise have been
    // written. An ungraded line keeps just its own text.
    if (not_written.empty())
      notes.push_back(grade_text(library, i) + " (" + name + "): " +
                      tag_note(text, grade_kind(library, i)));
    else if (library.report_grades.count(i) == 0)
      notes.push_back("Plug-in NOT WRITTEN (" + name + "): " + text);
    else
      notes.push_back("Plug-in NOT WRITTEN (" + name + "): " + text + " (" + not_written + ")");
  }
}

void apply_note_edits(const PlugsPass& pass, std::vector<std::string>& notes) {
  if (pass.note_edits.empty()) return;
  const ByNumber by_number(pass);
  // Edits run in order on the same list, so a later edit can match the replacement of an earlier
  // one.
  for (const NoteEdit& edit : pass.note_edits) {
    const ChainResult* r = by_number.last_result(edit.number);
    if (r == nullptr || !r->stop.empty() || r->requests.empty()) continue;
    // The note that names the Trims holds only when every one of them is asked active: one
    // left out (no Trim teacher, no room) keeps the note that the level is not written.
    if (!edit.trim.empty()) {
      // Only the "inactive" flag disqualifies a request; a bypassed one still counts.
      const auto asked = std::count_if(r->requests.begin(), r->requests.end(), [&](const InsertRequest& q) {
        return q.name == edit.trim && q.flag_words.count("inactive") == 0;
      });
      // With trim_count 2 and one of the two Trims inactive, asked is 1 and the edit is skipped.
      if (static_cast<std::size_t>(asked) < edit.trim_count) continue;
    }
    // Rebuilding the list keeps every note's position. Each hit is replaced, so two hits give the
    // replacement twice, and an empty replacement deletes them.
    std::vector<std::string> kept;
    kept.reserve(notes.size());
    for (std::string& note : notes) {
      const bool hit = starts_with(note, edit.prefix) &&
                       (edit.contains.empty() || note.find(edit.contains) != std::string::npos);
      if (!hit) kept.push_back(std::move(note));
      else if (!edit.replacement.empty()) kept.push_back(edit.replacement);
    }
    notes = std::move(kept);
  }
}

bool write_request(PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts,
                   bool& written) {
  // Cleared first, so every early return below reports that nothing was completed, including those
  // that return true.
  written = false;
  if (!widen_consistent(pass, error)) return false;
  // This may already add the note about a missing master, whatever happens afterwards.
  const std::vector<addinsert::InsertWant> wants = insert_wants(pass, notes);
  const std::string request = request_text(opts.session_folder, wants);

  addplugout::InstrumentMap instruments;
  for (const ChainResult& r : pass.results)
    for (const ChainTarget& t : r.targets)
      if (t.kind == 1) instruments.emplace(t.name, r.instrument);

  const bool plan_usable = pass.sends_ok && pass.sends_plan.error.empty();
  if (plan_usable && !second_plugout(pass.sends_plan.aux_tracks, instruments)) {
    // The pass runs again without the refused instruments' outputs; nothing is written now.
    plugin_notes(pass.library, notes,
                 "no insert is written in this pass: a multi-output instrument's outputs cannot "
                 "be written, and the conversion runs again without them");
    return true;
  }
  // Nothing was asked, so no step is recorded and the note edits and plug-in outputs are skipped.
  if (wants.empty()) {
    plugin_notes(pass.library, notes);
    return true;
  }
  Bytes out;
  std::string failure;
  // Cleared only once write_inserts has returned, so each handler needs only to keep its message.
  // Exceptions of other types leave this function.
  bool failed = true;
  try {
    std::vector<std::string> lines;
    // The result is held in out and replaces the session only after the call has succeeded.
    out = addinsert::write_inserts(session, wants, opts.session_folder, "", lines);
    failed = false;
  } catch (const ex::Refuse& e) {
    failure = e.message;
  } catch (const ex::Crash& e) {
    failure = e.message;
  } catch (const fabf::Refuse& e) {
    failure = e.message;
  }
  if (failed) {
    error = "addinsert: " + failure;
    plugin_notes(pass.library, notes, "the insert step failed: " + error);
    return false;
  }
  session = std::move(out);
  result.steps.push_back({kInsertStep, {request_arg(request)}});
  // Results numbered zero or below are not listed, and results sharing a label keep the last one's
  // places.
  for (const ChainResult& r : pass.results)
    if (r.number > 0) result.plugins_written[r.label] = r.written_places;
  // The edits run before the plug-in lines are added, so a prefix cannot match and alter those
  // lines.
  apply_note_edits(pass, notes);
  plugin_notes(pass.library, notes);
  // The count covers every target of every chain plus the master's inserts, not distinct plug-ins.
  notes.push_back("Plug-ins: " + std::to_string(wants.size()) + " insert(s) written");
  // The outputs are added to the session that now holds the inserts. A failure here returns false
  // with written still unset, although the session, the steps and the notes have already changed.
  if (plan_usable &&
      !addplugout::plug_outputs(session, notes, error, result, pass.sends_plan.aux_tracks,
                                instruments))
    return false;
  written = true;
  return true;
}

}  // namespace korrin::mm2plugs
