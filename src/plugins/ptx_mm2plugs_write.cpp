/*
 * Turns one track's planned inserts into insert requests and lines for the user. The main loop
 * works on a sorted copy of the plan: each insert gets its bypass lane, passes the room check,
 * goes to the writer of its kind and has its place recorded. All steps share one ChainWork, and
 * through it the library's notes and report lines and the growing result. The target facts have to
 * be taken before the first insert, because the layer rule, the room rule and the lanes read them.
 * The stop is looked at after each writer, and a set one hands the chain to refuse_chain.
 */
#include "plugins/ptx_mm2plugs_write.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "mix/ptx_panlaw.h"
#include "plugins/ptx_mm2plugs_stock.h"
#include "plugins/ptx_mm2plugs_taughtins.h"
#include "plugins/ptx_plugstate_notes.h"
#include "plugins/ptx_plugstate_place.h"
#include "plugins/ptx_pluglanes.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace mm2plugs {
namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// pass as below 0x80. Empty text counts as plain.
bool plain_ascii(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Polarity is tested first, so an insert that has both a fader source and the track's polarity
// ranks 2 and still goes last.
int rank_of(const PlannedInsert& p) {
  if (p.track_polarity) return 2;
  if (!p.fader_source.empty()) return 1;
  return 0;
}

// A placeholder keeps the plug-in's place in the chain; it adds no line of its own.
void write_placeholder(ChainWork& work, const InsertWork& item) {
  InsertRequest request;
  // When the placeholder rules answer false nothing is appended; note_place then sees no new
  // request and records no place for the plug-in.
  if (plugstate::placeholder_for(work.lib, item.insert, work.result.label, work.result.targets,
                                 work.has_instrument_target, work.has_aux_target,
                                 work.widened_so_far, work.result.requests.size(), false, request))
    work.result.requests.push_back(std::move(request));
}

// Whether the Trim just asked (the last request) is written as a multi-mono pair: its "__slot"
// entry is set.
bool written_multi_mono(const ChainResult& result) {
  // back() of an empty vector is undefined, so a chain with no request yet is answered before it
  // is read.
  if (result.requests.empty()) return false;
  const PlugValue* slot = result.requests.back().values.find("__slot");
  return slot != nullptr && slot->truthy();
}

// REAPER's volume plug-in as one Trim: the note of how it is written (at the project's gain, or
// at the end of Trim's range nearest it), and the planner's notes as graded lines.
void volume_trim_lines(ChainWork& work, const PlannedInsert& p, const std::string& slot_words,
                       const std::string& flag_text) {
  const std::string& label = work.result.label;
  // The gain the Trim plays: within 0.05 dB past an end it is written at that end.
  const double played = std::clamp(p.gain_db, -12.0, 6.0);
  // The wanted gain is compared with the played one, with a tolerance of half a 0.01 dB step. With
  // 6.03 dB wanted and planned, 6.0 is played, the difference is 0.03 and the line names the
  // played gain; with -3.004 wanted and -3.0 played it says "at that gain".
  const bool held = std::fabs(p.gain_wanted - played) >= 0.005;
  work.lib.notes.push_back(label + ": plug-in " + p.name + " (REAPER's Volume Adjustment, " +
                           signed_text(p.gain_wanted, 2) + " dB) is written as Avid's Trim" + slot_words +
                           (held ? " at " + signed_text(played, 2) + " dB" : std::string(" at that gain")) +
                           ", in its place in the chain" + flag_text);
  work.lib.grade_note(label, p, p.notes, ": ");
}

}  // namespace

bool append_placeholder(ChainWork& work, const PlannedInsert& insert, bool empty_state) {
  // The mark has to come before placeholder_for, which may add a note: the name check below cuts
  // back to it.
  const NoteMark mark = work.lib.note_mark();
  InsertRequest request;
  // A refusal by the placeholder rules returns without cutting back, so a note added there stays
  // with the user.
  if (!plugstate::placeholder_for(work.lib, insert, work.plan.label, work.result.targets, work.has_instrument_target,
                                  work.has_aux_target, work.widened_so_far, work.result.requests.size(), empty_state,
                                  request))
    return false;
  const PlugValue* shown = request.values.find("__shown");
  // A request with no "__shown" entry has no name to check here and is asked as it is.
  if (shown != nullptr && !plain_ascii(shown->data)) {
    work.lib.truncate_notes(mark);
    return false;
  }
  work.result.requests.push_back(std::move(request));
  return true;
}

void envelopes_not_written(ChainWork& work, const InsertWork& item) {
  // The leading ::korrin:: picks the outer namespace's function, which takes the library and a
  // list of sections, not this one of the same name.
  const PlannedInsert& insert = item.insert;
  ::korrin::envelopes_not_written(work.lib, work.result.label, insert.name, insert.envelope_sections,
                        std::string(kEnvelopesUnwritten));
  if (item.bypass.present != 0)
    ::korrin::envelopes_not_written(work.lib, work.result.label, insert.name, {item.bypass.section},
                                    std::string(kEnvelopesUnwritten));
}

bool insert_rank_less(const PlannedInsert& a, const PlannedInsert& b) { return rank_of(a) < rank_of(b); }

std::vector<PlannedInsert> sorted_inserts(const ChainPlan& plan) {
  // The writers work on this copy while the plan stays as it was. refuse_chain sorts the plan
  // again and so names the envelopes from lists that no step of the chain has changed.
  std::vector<PlannedInsert> sorted = plan.inserts;
  std::stable_sort(sorted.begin(), sorted.end(), insert_rank_less);
  return sorted;
}

// Reads the result's own targets, so they must be copied in first. With no target at all, each
// fact set here ends up false; widened_so_far is left alone.
void take_target_facts(ChainWork& work) {
  const std::vector<ChainTarget>& targets = work.result.targets;
  work.has_track = work.has_instrument_target = work.has_aux_target = false;
  bool same_width = true;
  for (const ChainTarget& t : targets) {
    if (t.kind == 0) work.has_track = true;
    if (t.kind == 1) work.has_instrument_target = true;
    if (t.kind == 2) work.has_aux_target = true;
    if (t.channels != targets.front().channels) same_width = false;
  }
  // Two targets of kind 0 with 2 channels each give true. One target alone, a pair of 2 and 1
  // channels, or a pair with an instrument or aux target in it gives false.
  work.layer_trims = targets.size() > 1 && !work.has_instrument_target && !work.has_aux_target &&
                     same_width && !sysutil::env_equals("FALTRIX_LAYERTRIM", "0");
  work.lanes_in_ticks = work.has_instrument_target || (!targets.empty() && targets.front().is_instrument);
}

bool is_layer_trim(const ChainWork& work, const PlannedInsert& insert) {
  const bool track_trim = !insert.fader_source.empty() || insert.gain_given || insert.track_polarity ||
                          insert.polarity_plugin;
  // The marks alone are not enough: an insert of another kind, such as PLACE, does not count as a
  // layer Trim even when it carries them.
  return track_trim && work.layer_trims && insert.kind == "TAUGHT";
}

bool no_room(const ChainWork& work, const InsertWork& item) {
  const std::vector<ChainTarget>& targets = work.result.targets;
  const PlannedInsert& insert = item.insert;
  // False means only that lack of room is not the reason here. An insert for several targets goes
  // on to its writer, unless it is a layer Trim, whose tracks fill up alike.
  if (targets.empty() || (targets.size() != 1 && !item.is_layer_trim)) return false;
  if (work.has_instrument_target && !insert.after_instrument && !insert.instrument) return false;
  // Counts the requests of the chain so far, placeholders among them. With nine asked the tenth
  // insert still fits; with ten asked the next one does not.
  return work.result.requests.size() >= plugstate::kTrackInserts;
}

void leave_out_for_room(ChainWork& work, const InsertWork& item) {
  const PlannedInsert& insert = item.insert;
  const std::string text = "plug-in " + insert.name + ": NOT written: " + std::string(plugstate::kTenInserts);
  std::vector<std::pair<std::string, std::string>>& pairs = work.lib.report_pairs;
  // The planner's line number is used only if it lies within the list and the line there carries
  // this track's label; otherwise a line of its own is added below.
  if (insert.kind == "PLACE" && insert.reason_line >= 0 &&
      static_cast<std::size_t>(insert.reason_line) < pairs.size() &&
      pairs[static_cast<std::size_t>(insert.reason_line)].first == work.result.label) {
    // The planner named the placeholder's envelopes with its line.
    const std::size_t at = static_cast<std::size_t>(insert.reason_line);
    // The old text is saved before it is overwritten, since refuse_chain has no other source for
    // it.
    work.reworded.emplace_back(at, pairs[at].second);
    pairs[at].second = text;
    work.lib.report_grades.erase(at);
    return;
  }
  pair_list_add(work.lib, work.result.label, text, "");
  envelopes_not_written(work, item);
}

void write_insert(ChainWork& work, InsertWork& item) {
  const std::string& kind = item.insert.kind;
  if (kind == "PLACE") {
    write_placeholder(work, item);
  } else if (kind == "TAUGHT") {
    write_taught(work, item);
  } else if (kind == "Q3") {
    write_proq3(work, item);
  } else if (kind == "GATE" || kind == "COMP") {
    write_dyn3(work, item);
  } else {
    // Takes all remaining kinds, the empty one included, which track_chain looks for when it asks
    // whether an insert changes nothing.
    write_eq3(work, item);
  }
}

namespace {

// How the requests just asked for the insert's plug-in stand for it: with its settings when
// any of them is not a stand-in. A plug-in whose settings were asked once keeps that mark.
void note_place(ChainResult& result, const PlannedInsert& insert, std::size_t asked) {
  if (insert.place <= 0 || result.requests.size() <= asked) return;
  mm2ptx::PluginWritten how = mm2ptx::PluginWritten::kInactive;
  for (std::size_t i = asked; i < result.requests.size(); ++i) {
    const InsertRequest& r = result.requests[i];
    if (!r.stands_in) how = mm2ptx::PluginWritten::kSettings;
    else if (r.empty_state && how == mm2ptx::PluginWritten::kInactive)
      how = mm2ptx::PluginWritten::kOther;
  }
  // A plug-in's inner parts are numbered right after it: place 4 with two parts marks 4, 5 and 6
  // alike.
  for (std::int32_t k = 0; k <= static_cast<std::int32_t>(insert.parts_within.size()); ++k) {
    // emplace leaves a mark that is already there, so a later insert of the same plug-in can
    // change it only to kSettings.
    const auto [at, fresh] = result.written_places.emplace(insert.place + k, how);
    if (!fresh && how == mm2ptx::PluginWritten::kSettings) at->second = how;
  }
}

}  // namespace

void refuse_chain(ChainWork& work) {
  // The cut comes first, because the refusal line and the envelope lines added below would
  // otherwise be cut away too.
  work.lib.truncate_notes(work.start);
  for (const auto& [at, text] : work.reworded)
    if (at < work.lib.report_pairs.size()) work.lib.report_pairs[at].second = text;
  work.reworded.clear();
  // The stop itself is kept: the refusal line quotes it, and the caller still finds it in the
  // result.
  work.result.requests.clear();
  work.result.written_places.clear();
  work.result.key_wants.clear();
  pair_list_add(work.lib, work.result.label, "its plug-ins NOT WRITTEN: " + work.result.stop, "");
  // No plug-in of the chain is written, and so none of their envelopes.
  for (const PlannedInsert& insert : sorted_inserts(work.plan))
    ::korrin::envelopes_not_written(work.lib, work.result.label, insert.name, insert.envelope_sections,
                                    "the track's plug-ins are not written, so none of their controls "
                                    "is automated");
}

void track_chain(PlugLibrary& lib, const ChainPlan& plan, const std::vector<ChainTarget>& targets,
                 ChainResult& result) {
  result.number = plan.number;
  result.label = plan.label;
  result.targets = targets;
  ChainWork work{lib, plan, result};
  // Has to be taken before bypass_wet_lanes or a writer can add a line, or a refusal would leave
  // that line standing.
  work.start = lib.note_mark();
  std::vector<PlannedInsert> sorted = sorted_inserts(plan);
  take_target_facts(work);
  // The plug-ins left out for want of room.
  std::set<std::int32_t> left_out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    InsertWork item{sorted[i], i, false, BypassLane{}};
    item.is_layer_trim = is_layer_trim(work, item.insert);
    const std::int32_t place = item.insert.place;
    // Further inserts of a plug-in already left out are passed over without a second line. Inserts
    // with no place number are not tracked this way.
    if (place > 0 && left_out.count(place) != 0) continue;
    // Comes before the room check because leave_out_for_room names the Bypass envelope from this
    // lane.
    item.bypass = bypass_wet_lanes(lib, item.insert, result.label, work.lanes_in_ticks);
    // A plug-in past the room the track has (its first insert: a plug-in written in part
    // keeps the lines of its own writer) costs itself; an EQ that changes nothing keeps its
    // own line.
    const bool changes_nothing = item.insert.kind.empty() && !item.insert.refused &&
                                 !item.insert.eq3_source && item.insert.value_lists.empty();
    // A plug-in split over two inserts that meets a track with nine takes the tenth with its
    // first; its place is then marked, so the second goes to its writer instead of being left out
    // here.
    if (place > 0 && !changes_nothing &&
        result.written_places.count(place) == 0 && no_room(work, item)) {
      leave_out_for_room(work, item);
      left_out.insert(place);
      continue;
    }
    // The count before the writer runs is what lets note_place tell this insert's requests from
    // earlier ones.
    const std::size_t asked = result.requests.size();
    write_insert(work, item);
    note_place(result, item.insert, asked);
    if (!result.stop.empty()) {
      refuse_chain(work);
      return;
    }
  }
}

void trim_lines(ChainWork& work, const InsertWork& item) {
  const PlannedInsert& p = item.insert;
  const std::string& label = work.result.label;
  const bool multi_mono = written_multi_mono(work.result);
  const std::string flag_text = plugstate::offline_bypass_note(p.flag_words);
  if (p.track_polarity) {
    work.result.polarity_trim = true;
    work.lib.notes.push_back(label +
                             ": its POLARITY is inverted in the project (REAPER's phase invert): "
                             "written as Avid's Trim" +
                             (multi_mono ? " (multi-mono, both sides)" : "") +
                             ", LAST in the track's chain (REAPER flips after its plug-ins), with "
                             "its polarity on and its gain at 0 dB");
    return;
  }
  // Stands after the polarity branch, so a Trim with both marks still gets its polarity line.
  if (!p.fader_source.empty()) return;
  if (p.polarity_plugin) {
    const std::string which = p.flips_left && p.flips_right ? std::string("both channels")
                              : p.flips_left                ? std::string("the left channel")
                                                            : std::string("the right channel");
    work.lib.notes.push_back(label + ": plug-in " + p.name + " (REAPER's Channel Polarity Control, " +
                             which + ") is written as Avid's Trim" + (multi_mono ? " (multi-mono)" : "") +
                             " with its polarity on and its gain at 0 dB, in its place in the chain" +
                             flag_text);
    ::korrin::envelopes_not_written(work.lib, label, p.name, p.envelope_sections,
                                    "it is written as Avid's Trim with its polarity set once, so "
                                    "the mode moving in time is not");
    return;
  }
  // With none of these marks set the Trim ends without a line, which is how the extra Trims of a
  // split gain stay silent.
  if (p.gain_given)
    volume_trim_lines(work, p, multi_mono ? " (multi-mono, both sides)" : "", flag_text);
}

}  // namespace mm2plugs
}  // namespace korrin
