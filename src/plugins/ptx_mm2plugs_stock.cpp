/*
 * Turns planned inserts of three kinds into requests on the chain result, together with the notes
 * that tell the user how each came out. A writer first settles whether the insert can stand on the
 * track; a refusal gives a NOT written line, a try at a placeholder and the word on its envelopes,
 * but no request. Otherwise the planned values are copied, marked where the chain was widened,
 * passed through master_bypass_lane and appended by ask. The writers share one ChainWork: the
 * requests already in it bear on placement, and widened_so_far changes the values written, so
 * inserts must be handled in chain order.
 */
#include "plugins/ptx_mm2plugs_stock.h"

#include <algorithm>
#include <string>
#include <vector>

#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_pluglanes.h"
#include "plugins/ptx_plugstate_notes.h"
#include "plugins/ptx_plugstate_place.h"
#include "plugins/ptx_stockplug_eq.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace mm2plugs {
namespace {

// Requests are appended, so the order of calls is the order in the chain, and their count is what
// later placement checks and the ten-insert limit in write_eq3 go by.
void ask(ChainWork& work, const std::string& kind, PlugDict values, const PlannedInsert& insert) {
  work.result.requests.push_back(plugstate::make_chain_entry(kind, values, insert.flag_words));
}

// A Dyn3 control as a real: an integer value is taken as its number.
double control(const PlugDict& values, const char* key) {
  const PlugValue& v = values.at(key);
  // Booleans sit in the same integer field and go the same way; other kinds are read from the real
  // field.
  if (v.kind == PlugValue::kInt || v.kind == PlugValue::kBool) return static_cast<double>(v.integer);
  return v.real;
}

// The scale turns the stored unit into the one shown: an attack held as 0.005 seconds, with scale
// 1000 and 2 decimals, is told as "5.00" milliseconds. With scale 1 the number is shown as it is
// held.
std::string fixed(const PlugDict& values, const char* key, double scale, int decimals) {
  return compat::format_fixed(control(values, key) * scale, decimals);
}

// The slope is dropped from the words, so hp, hp6 and hp18 read alike. A row outside the list
// gives an empty text, not an error.
std::string shape_words(const std::string& row) {
  if (row == "bell") return "bell";
  if (row == "lshelf") return "low shelf";
  if (row == "hshelf") return "high shelf";
  if (row == "hp" || row == "hp6" || row == "hp18") return "high pass";
  if (row == "lp" || row == "lp6" || row == "lp18") return "low pass";
  if (row == "notch") return "notch";
  return "";
}

std::string plugin_line(const PlannedInsert& insert, const std::string& text) {
  return "plug-in " + insert.name + ": " + text;
}

// Names each parameter envelope of a stock plug-in written as Avid's own (the form's name):
// no envelope of it becomes automation of the Avid plug-in's controls.
void avid_envelopes_not_written(ChainWork& work, const PlannedInsert& insert, const std::string& form) {
  ::korrin::envelopes_not_written(work.lib, work.result.label, insert.name,
                                  insert.envelope_sections,
                                  "it is written as Avid's " + form +
                                      ", and which of its controls a parameter of REAPER's "
                                      "plug-in becomes in automation was not taught");
}

}  // namespace

// The placement check comes before param_lanes, so no lanes are planned for an insert that is then
// refused; its envelopes go to envelopes_not_written instead. Only the front value list is used.
void write_proq3(ChainWork& work, InsertWork& item) {
  PlugLibrary& lib = work.lib;
  ChainResult& result = work.result;
  const PlannedInsert& insert = item.insert;
  const std::string reason = plugstate::insert_place_note(
      insert, result.targets, work.has_instrument_target, result.requests.size(), "the plug-in", false);
  if (!reason.empty()) {
    pair_list_add(lib, result.label, plugin_line(insert, "NOT written: " + reason), "");
    append_placeholder(work, insert, false);
    envelopes_not_written(work, item);
    return;
  }
  std::vector<PlugLane> lanes =
      param_lanes(lib, insert, "FabFFQ3p", result.label, false, std::string(), work.lanes_in_ticks);
  const PlugDict& first = compat::list_front(insert.value_lists);
  // A copy, because the lanes and the __chain2 mark belong to the request alone; the planned list
  // stays as it was and is read again below for the size of its document.
  PlugDict values = first;
  if (!lanes.empty()) values.set("__lanes", PlugValue::of_lanes(std::move(lanes)));
  // Set when an earlier insert of this chain has made the mono track stereo, so this one is asked
  // for in a chain already two channels wide.
  if (work.widened_so_far) values.set("__chain2", PlugValue::of_bool(true));
  ask(work, "Q3", master_bypass_lane(lib, values, item.bypass, result.label, insert, false), insert);
  active_insert_names(result, insert);
  lib.notes.push_back(result.label + ": plug-in " + insert.name + " is written as FabFilter Pro-Q 3 in Pro Tools" +
                      plugstate::offline_bypass_note(insert.flag_words) + ", with its own saved settings (" +
                      std::to_string(first.at("__doc").data.size()) + " bytes, preset name " +
                      compat::repr_os_str(insert.q3_preset) + "), handed over whole");
  for (const std::string& note : insert.notes)
    lib.notes.push_back(result.label + ": plug-in " + insert.name + ": " + note);
}

// One path serves both kinds, since gate and compressor share the same control keys; d_sldG and
// d_sldD change meaning with the kind. Anything whose kind is not "GATE" is treated as the
// compressor.
void write_dyn3(ChainWork& work, InsertWork& item) {
  PlugLibrary& lib = work.lib;
  ChainResult& result = work.result;
  const PlannedInsert& insert = item.insert;
  const bool gate = insert.kind == "GATE";
  const std::string reason =
      plugstate::insert_place_note(insert, result.targets, work.has_instrument_target,
                                   result.requests.size(), gate ? "a gate" : "a compressor", false);
  if (!reason.empty()) {
    pair_list_add(lib, result.label,
                  plugin_line(insert, std::string("NOT written as ") +
                                          (gate ? "Dyn3 Expander/Gate" : "Dyn3 Compressor/Limiter") + ": " +
                                          reason),
                  "");
    append_placeholder(work, insert, false);
    envelopes_not_written(work, item);
    return;
  }
  const PlugDict& first = compat::list_front(insert.value_lists);
  const std::string flag_text = plugstate::offline_bypass_note(insert.flag_words);
  const std::string head = result.label + ": plug-in " + insert.name;
  // The values are read in the order of Dyn3's table before anything is asked, so that a
  // control missing from them ends the call with that control's name.
  const std::string threshold = fixed(first, "d_sldC", 1, 1);
  // The gate has no ratio to read: its note states a fixed 100:1, so d_sld2 may be absent from a
  // gate's values without ending the call.
  const std::string ratio = gate ? std::string() : fixed(first, "d_sld2", 1, 2);
  const std::string attack = fixed(first, "d_sld1", 1000, 2);
  const std::string release = fixed(first, "d_sld3", 1000, 0);
  const std::string knee_or_range = fixed(first, "d_sldG", 1, 1);
  // For the gate d_sldD is a hold time in seconds, so 0.05 is told as "50" ms; for the compressor
  // it is a gain in dB, so 3 is told as "3.0".
  const std::string gain_or_hold = gate ? fixed(first, "d_sldD", 1000, 0) : fixed(first, "d_sldD", 1, 1);
  std::string note;
  if (gate) {
    note = head + " is written as Avid's Dyn3 Expander/Gate" + flag_text + ": threshold " + threshold +
           " dB, range " + knee_or_range + " dB, 100:1, attack " + attack + " ms, hold " + gain_or_hold +
           " ms, release " + release +
           " ms. Dyn3's attack and release cross the whole range, REAPER's are time constants: the "
           "times are REAPER's turned by the measured relation between them";
  } else {
    note = head + " is written as Avid's Dyn3 Compressor/Limiter" + flag_text + ": threshold " + threshold +
           " dB, ratio " + ratio + ":1, attack " + attack + " ms, release " + release + " ms, knee " +
           knee_or_range + " dB, gain " + gain_or_hold +
           " dB. The two compressors' detectors differ; the values are REAPER's turned by the "
           "measured relation between them (the levels then agree within about 1 dB; the first "
           "milliseconds of an attack differ more)";
  }
  PlugDict values = first;
  if (work.widened_so_far) values.set("__chain2", PlugValue::of_bool(true));
  ask(work, insert.kind, master_bypass_lane(lib, values, item.bypass, result.label, insert, false), insert);
  active_insert_names(result, insert);
  // The note was put together before the request but is added only now, after the request stands,
  // so the library does not say the insert is written when an earlier step throws.
  lib.notes.push_back(std::move(note));
  lib.grade_note(result.label, insert, insert.notes, ", ");
  lib.key_note(result, insert);
  avid_envelopes_not_written(work, insert, gate ? "Dyn3 Expander/Gate" : "Dyn3 Compressor/Limiter");
}

// Runs in a fixed order: refusals known from the plan, then placement, then the fit of the bands,
// then the count against the track's limit, and only then the requests. The insert is taken by
// non-const reference because eq3_fit writes its results, or a refusal, into it.
void write_eq3(ChainWork& work, InsertWork& item) {
  PlugLibrary& lib = work.lib;
  ChainResult& result = work.result;
  PlannedInsert& insert = item.insert;
  const std::vector<ChainTarget>& targets = result.targets;
  const auto line = [&](const std::string& text) {
    pair_list_add(lib, result.label, plugin_line(insert, text), "");
  };
  // The first-order parts written within the EQ go with it: each is named as the EQ is written,
  // or not.
  const auto parts_lines = [&](bool written) {
    for (const std::string& part : insert.parts_within) {
      if (written)
        lib.notes.push_back(result.label + ": plug-in " + part +
                            " (the first-order part of an EQ3 filter, beside its ReaEQ) is written as "
                            "the slope of that filter, within the EQ3 of plug-in " + insert.name);
      else
        pair_list_add(lib, result.label,
                      "plug-in " + part + ": NOT written: it is the first-order part of the filter of "
                      "plug-in " + insert.name + ", which is not written as EQ3 (see its line)",
                      "");
    }
  };
  // An EQ that is not written keeps its place in the chain as a placeholder, where one fits.
  const auto refused = [&](const std::string& text) {
    // The parts are named as not written along with their EQ, since they exist only as the slope
    // of one of its filters and would otherwise go untold.
    line(text);
    parts_lines(false);
    append_placeholder(work, insert, false);
    envelopes_not_written(work, item);
  };
  // A refusal made while the plan was built ends the call before any fitting. The same flag is
  // tested again after eq3_fit, which can refuse on its own grounds.
  if (insert.refused) return refused("NOT written as EQ3 7-Band: " + insert.refusal);
  if (targets.empty())
    return refused(
        "NOT written as EQ3 7-Band: the track is not made, or is a MIDI track with no instrument (no "
        "sound reaches the EQ)");
  if (!work.has_track && !work.has_aux_target && !insert.after_instrument)
    return refused("NOT written as EQ3 7-Band: it sits ahead of the track's instrument, where no sound reaches it");

  // The EQ has a place: its bands are fitted now, as the form the track takes (a mono track
  // that is not widened, with no aux or instrument track for it, takes the 1-Band).
  bool one_band_ok = !work.has_aux_target && !work.has_instrument_target && !work.widened_so_far;
  // One target that is an ordinary track (kind 0) with other than one channel rules the 1-Band out
  // for the whole insert, since the same requests serve every target.
  for (const ChainTarget& t : targets)
    if (t.kind == 0 && t.channels != 1) one_band_ok = false;
  stockplug::eq3_fit(insert, insert.eq3 && one_band_ok);
  if (insert.refused) return refused("NOT written as EQ3 7-Band: " + insert.refusal);
  // Being allowed is not enough: the 1-Band is taken only when the fit also left values for it.
  // Otherwise the 7-Band lists are used.
  const bool one_band = insert.eq3 && one_band_ok && !insert.eq3_values.empty();
  // Not a refusal: an EQ that changes nothing leaves no gap in the sound, so no placeholder is
  // tried, but its notes and envelopes are still told.
  if (!one_band && insert.value_lists.empty()) {
    line("nothing to write (no band of it that is on changes the sound)");
    parts_lines(false);
    lib.grade_note(result.label, insert, insert.notes, ", ");
    envelopes_not_written(work, item);
    return;
  }
  // Counts what is already asked plus what this EQ needs, before any of it is asked, so an EQ is
  // never written in part. With 8 requests standing, two lists make 10 and fit; three make 11 and
  // the whole EQ is refused.
  if (result.requests.size() + (one_band ? insert.eq3_values.size() : insert.value_lists.size()) > 10)
    return refused("NOT written as EQ3 7-Band: a Pro Tools track holds ten inserts");

  // A working copy: for the 1-Band its lists, notes and fits are swapped for the alternative ones,
  // and from here on the shared code reads c without asking which form was chosen. The planned
  // insert keeps its 7-Band values.
  PlannedInsert c = insert;
  std::string form = "7-Band";
  if (one_band) {
    c.value_lists = insert.eq3_values;
    c.notes = insert.eq3_notes;
    c.control_values = insert.eq3_fits;
    form = "1-Band";
    PlugDict values;
    // Every entry but "__plug" goes into the request. No __chain2 mark is needed here, because
    // one_band_ok already requires that the chain has not been widened.
    for (const PlugDict::Entry& e : c.value_lists.front().entries())
      if (e.key != "__plug") values.set(e.key, e.value);
    ask(work, "EQ1", master_bypass_lane(lib, values, item.bypass, result.label, c, false), c);
  } else {
    for (std::size_t k = 0; k < c.value_lists.size(); ++k) {
      PlugDict values = c.value_lists[k];
      if (work.widened_so_far) values.set("__chain2", PlugValue::of_bool(true));
      // Each EQ3 carries the Bypass lane; only the first tells of it.
      ask(work, "EQ3", master_bypass_lane(lib, values, item.bypass, result.label, c, k != 0), c);
    }
  }
  active_insert_names(result, c);
  parts_lines(true);

  // Counts the fits whose fourth element is not zero, which the note tells as bands moved to
  // follow REAPER's curve.
  std::int64_t moved = 0;
  for (const auto& row : c.control_values)
    if (std::get<3>(row) != 0) ++moved;
  // Measured on the states as written, every band of each: a band the plan leaves unset plays
  // what the template holds.
  const double far = form == "1-Band" ? insert.eq3_alt_far : insert.eq3_far;
  std::string tracks;
  const auto add = [&tracks](const std::string& text) {
    if (!tracks.empty()) tracks += ", ";
    tracks += text;
  };
  for (const ChainTarget& t : targets)
    if (t.kind == 0) add((t.channels == 2 ? "stereo " : "mono ") + compat::repr_os_str(t.name));
  // Separate passes by kind, so the text names ordinary tracks first, then instrument tracks, then
  // aux tracks, whatever order the targets are in.
  for (const ChainTarget& t : targets)
    if (t.kind == 1) add("instrument track " + compat::repr_os_str(t.name) + " (stereo)");
  for (const ChainTarget& t : targets)
    if (t.kind == 2) add("aux track " + compat::repr_os_str(t.name) + " (stereo)");
  const std::string split =
      targets.size() > 1 ? " (the track is written as " + std::to_string(targets.size()) +
                               " tracks; the same EQ on each is the EQ on their sum)"
                         : "";
  lib.notes.push_back(
      result.label + ": plug-in " + insert.name + " is written as " + std::to_string(c.value_lists.size()) +
      " Avid EQ3 " + form + " insert(s)" + plugstate::offline_bypass_note(c.flag_words) + ", " +
      std::to_string(c.control_values.size()) + " band(s)" +
      (c.value_lists.size() > 1
           ? " (more than seven bands, or bands one EQ3 has no room for at their frequencies: the rest go on "
             "the next EQ3)"
           : "") +
      ", on " + tracks + split +
      ". EQ3's bands follow the analog curve and REAPER's the digital one: " + std::to_string(moved) +
      " band(s) were moved to follow REAPER's curve; the furthest any band is from it, 20 Hz to 20 kHz: " +
      compat::format_fixed(far, 2) + " dB");
  for (const auto& row : c.control_values) {
    const double distance = std::get<2>(row);
    // Exactly 0.5 dB is still passed over and 0.6 is told as "0.6". Written as a negated
    // comparison, the test also skips a distance that is not a number.
    if (!(distance > 0.5)) continue;
    pair_list_add(lib, result.label,
                  "plug-in " + insert.name + ", band " + std::to_string(std::get<0>(row)) +
                      ": EQ3 plays it up to " + compat::format_fixed(distance, 1) + " dB away from REAPER (a " +
                      shape_words(std::get<1>(row)) +
                      " past what EQ3's band can be set to, or of a shape it only comes near)",
                  "differently");
  }
  lib.grade_note(result.label, c, c.notes, ", ");
  avid_envelopes_not_written(work, insert, "EQ3 " + form);
}

}  // namespace mm2plugs
}  // namespace korrin
