/*
 * Lists the automation lanes and side-chain key choices planned for the plug-ins of a project. For
 * each plug-in with envelopes, lanes are planned twice, without and with a made-up controls group,
 * so both name lookups show. For each ReaComp or ReaGate keyed from outside, the project is
 * written back to text and given to the sends planner, and key_input settles the key from that
 * plan. The sends plan is made once, when first needed, and shared by later plug-ins. Libraries
 * are made fresh per chain or plug-in, so notes printed for one do not carry over to the next.
 */
#include "support/plug_listing_lanes.h"

#include <functional>
#include <map>

#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_plugkeys.h"
#include "plugins/ptx_pluglanes.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {
namespace {

// The code text of a maker no control rule covers.
const std::string kCode = "ZzTsPlug";

// Picks the first quote the text does not hold: a text with a blank gets double quotes, one that
// also holds a double quote gets single quotes, and one with both kinds gets backticks. An empty
// text must be quoted or the token would vanish from the line. A quote inside a word, as in 5",
// needs no quoting since it does not open the token.
std::string quoted(const std::string& t) {
  const bool plain = !t.empty() && t.find_first_of(" \t") == std::string::npos && t[0] != '"' && t[0] != '\'' &&
                     t[0] != '`';
  if (plain) return t;
  if (t.find('"') == std::string::npos) return "\"" + t + "\"";
  if (t.find('\'') == std::string::npos) return "'" + t + "'";
  return "`" + t + "`";
}

std::string tokens_text(const std::vector<std::string>& tokens) {
  std::string s;
  for (const std::string& t : tokens) s += (s.empty() ? "" : " ") + quoted(t);
  return s;
}

// Each chain section's project track number (1-based, in track order) and its track's label.
void chain_tracks(const RppFlat& flat, std::map<std::int64_t, std::pair<std::int32_t, std::string>>& out) {
  // A negative root means there is no root section, and out is left as it came.
  if (flat.root < 0) return;
  std::int32_t number = 0;
  for (const std::int64_t t : flat.sections[static_cast<std::size_t>(flat.root)].children) {
    const RppSection& track = flat.sections[static_cast<std::size_t>(t)];
    if (track.name != "TRACK") continue;
    // Counted before looking for a chain, so tracks without one still take a number: if the first
    // of two tracks has no chain, the second's chain is still on track 2.
    ++number;
    std::vector<std::string> name;
    track.line_args("NAME", name);
    const std::string label = "track " + std::to_string(number) + " " + compat::repr_os_str(name.empty() ? "" : name[0]);
    // Keyed by the chain's section index. A chain that is not directly in a track gets no entry,
    // and the caller treats that as the master.
    for (const std::int64_t c : track.children)
      if (flat.sections[static_cast<std::size_t>(c)].name == "FXCHAIN") out[c] = {number, label};
  }
}

// Prints from the given positions on, so a caller can leave out what a library held earlier.
// Grades are stored by a pair's position in report_pairs, so that index must be kept for the
// lookup.
std::string notes_text(const PlugLibrary& lib, std::size_t pairs_from, std::size_t notes_from, const std::string& indent) {
  std::string s;
  for (std::size_t k = pairs_from; k < lib.report_pairs.size(); ++k) {
    const auto grade = lib.report_grades.find(k);
    s += indent + "pair" + (grade == lib.report_grades.end() ? "" : " (" + grade->second + ")") + ": " +
         lib.report_pairs[k].second + "\n";
  }
  for (std::size_t k = notes_from; k < lib.notes.size(); ++k) s += indent + "note: " + lib.notes[k] + "\n";
  return s;
}

std::string lane_text(const PlugLane& lane) {
  std::string s = compat::repr_os_str(lane.name) + " number " + std::to_string(lane.number) + " id " +
                  compat::repr_os_str(lane.id) + " initial " + compat::repr_float(lane.initial) + ", " +
                  std::to_string(lane.points.size()) + " point(s)" + (lane.in_ticks ? " in ticks" : "");
  // front() and back() need at least one point; with a single point both show the same one.
  if (!lane.points.empty()) {
    s += ", first (" + std::to_string(lane.points.front().first) + ", " + compat::repr_float(lane.points.front().second) +
         "), last (" + std::to_string(lane.points.back().first) + ", " + compat::repr_float(lane.points.back().second) + ")";
  }
  return s;
}

// One plug-in's envelopes made into lanes and the Master Bypass lane, with the notes.
std::string plugin_lanes(const RppFlat& flat, const FxEntry& entry, const std::string& shown, const std::string& label,
                         bool with_group) {
  // A fresh library holds no earlier notes, so printing from position 0 at the end shows just what
  // these calls added.
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  if (with_group) {
    std::vector<PtControl> controls;
    for (const std::int64_t e : entry.envelopes) {
      const RppSection& s = flat.sections[static_cast<std::size_t>(e)];
      // Needs a fifth argument holding " / "; the part before the first " / " becomes the control
      // name, so "Gain / x" gives "Gain". Skipped envelopes take no number: the first accepted
      // control is 100 and "p0", the next 101 and "p1".
      if (s.args.size() < 5 || s.args[4].find(" / ") == std::string::npos) continue;
      const std::int32_t k = static_cast<std::int32_t>(controls.size());
      controls.push_back({100 + k, "p" + std::to_string(k), compat::strip_space(s.args[4].substr(0, s.args[4].find(" / ")))});
    }
    // Filed under kCode, the same text given to param_lanes below; with another code the group
    // would not belong to this plug-in.
    lib.controls.push_back({kCode, controls});
  }
  PlannedInsert insert;
  insert.name = shown;
  insert.envelope_sections = entry.envelopes;
  insert.envelope_count = static_cast<std::int32_t>(entry.envelope_count);
  // The bypass result is taken first and handed to master_bypass_lane at the end, which returns
  // the dictionary with any lane it adds.
  const BypassLane bypass = bypass_wet_lanes(lib, insert, label, false);
  const std::vector<PlugLane> lanes = param_lanes(lib, insert, kCode, label, true, "", false);
  PlugDict values;
  // "__lanes" stays unset when there are no lanes, so the find below must allow for null.
  if (!lanes.empty()) values.set("__lanes", PlugValue::of_lanes(lanes));
  values = master_bypass_lane(lib, values, bypass, label, insert, false);
  std::string s = std::string("    ") + (with_group ? "with a controls group of the envelopes' names" : "without a controls table") + "\n";
  const PlugValue* held = values.find("__lanes");
  if (held != nullptr)
    for (const PlugLane& lane : held->lanes) s += "      lane " + lane_text(lane) + "\n";
  return s + notes_text(lib, 0, 0, "      ");
}

}  // namespace

// Writes the sections back as REAPER text, two blanks per level, so the planner can read the
// project from text again.
std::string rpp_text_of(const RppFlat& flat) {
  std::string text;
  // A std::function, because the lambda calls itself for nested sections and so needs a name it
  // can capture.
  std::function<void(std::int64_t, std::size_t)> write = [&](std::int64_t index, std::size_t depth) {
    const RppSection& s = flat.sections[static_cast<std::size_t>(index)];
    const std::string indent(depth * 2, ' ');
    std::vector<std::string> head = {s.name};
    head.insert(head.end(), s.args.begin(), s.args.end());
    text += indent + "<" + tokens_text(head) + "\n";
    // The order list keeps lines and child sections interleaved as they were. An 'L' index counts
    // in this section's lines, while a 'K' index counts in the whole project's sections. Items out
    // of range are skipped.
    for (const RppOrder& item : s.order) {
      if (item.kind == 'L' && item.index >= 0 && item.index < static_cast<std::int64_t>(s.lines.size())) {
        text += indent + "  " + tokens_text(s.lines[static_cast<std::size_t>(item.index)]) + "\n";
      } else if (item.kind == 'K' && item.index >= 0 && item.index < static_cast<std::int64_t>(flat.sections.size())) {
        write(item.index, depth + 1);
      }
    }
    text += indent + ">\n";
  };
  if (flat.root >= 0) write(flat.root, 0);
  return text;
}

std::string lanes_keys_listing(const RppFlat& flat, PlugLibrary& lib) {
  (void)lib;
  std::map<std::int64_t, std::pair<std::int32_t, std::string>> tracks;
  chain_tracks(flat, tracks);
  std::string text;
  // planned records that the sends plan was tried and plan_made that it worked; keeping them apart
  // stops a failed plan from being tried again for each plug-in.
  bool planned = false;
  bool plan_made = false;
  SendsPlan plan;
  std::vector<TrackScan> rows;
  std::string plan_line;
  for (std::size_t i = 0; i < flat.sections.size(); ++i) {
    const RppSection& chain = flat.sections[i];
    if (chain.name != "FXCHAIN" && chain.name != "MASTERFXLIST") continue;
    const auto at = tracks.find(static_cast<std::int64_t>(i));
    // Track numbers start at 1, so 0 is free to stand for a chain outside the tracks.
    const std::int32_t number = at == tracks.end() ? 0 : at->second.first;
    const std::string label = at == tracks.end() ? "the master" : at->second.second;
    PlugLibrary chains;
    chains.project = std::make_shared<const RppFlat>(flat);
    chains.read_chain(static_cast<std::int64_t>(i));
    for (const std::int64_t c : chain.children) {
      const RppSection& s = flat.sections[static_cast<std::size_t>(c)];
      if (!is_plugin_tag(s.name)) continue;
      const std::string shown = s.args.empty() ? "" : s.args[0];
      // Copied out after read_chain has filled the entries for this chain.
      const FxEntry entry = chains.fx_entries[c];
      if (!entry.envelopes.empty()) {
        text += "lanes [" + std::to_string(c) + "] " + compat::repr_os_str(shown) + " on " + label + "\n";
        for (const std::int64_t e : entry.envelopes) {
          const RppSection& env = flat.sections[static_cast<std::size_t>(e)];
          text += "  envelope [" + std::to_string(e) + "] " + compat::repr_os_str(env.args.empty() ? "" : env.args[0]) + ": ";
          try {
            // A failure to read the points becomes part of the line, so one bad envelope does not
            // end the listing.
            text += std::to_string(plugstate::param_envs(env).size()) + " point(s)\n";
          } catch (const mmmidi::Stop& x) {
            text += x.message + "\n";
          } catch (const ex::Crash& x) {
            text += x.message + "\n";
          }
        }
        text += plugin_lanes(flat, entry, shown, label, false);
        text += plugin_lanes(flat, entry, shown, label, true);
      }
      const bool gate = shown.find("ReaGate") != std::string::npos;
      if (s.name != "VST" || (shown.find("ReaComp") == std::string::npos && !gate)) continue;
      // Separate from chains, so the pairs and notes printed at the end come from this chain's
      // reading and this insert.
      PlugLibrary keys;
      keys.project = std::make_shared<const RppFlat>(flat);
      keys.read_chain(static_cast<std::int64_t>(i));
      PlannedInsert insert = stockplug::dyn3_insert(keys, c, shown, gate);
      // Goes on just for a written insert that wants a key of kind 2. The check for empty value
      // lists also guards the front() call below.
      if (insert.refused || !insert.key_wanted || insert.key_kind != 2 || insert.value_lists.empty()) continue;
      if (!planned) {
        planned = true;
        const std::string rpp = rpp_text_of(flat);
        std::string model, error;
        std::vector<std::string> lines;
        split_lines(rpp, lines);
        SendsPlan first;
        // Planned twice: the first pass has no widths and serves to find the tracks, then the
        // second gets a width of 1 for each name found. Tracks sharing a name share one width
        // entry.
        if (rpp2mm(rpp, model, error, false) && mmsends::plan_once(model, {}, {}, first, error, 48000)) {
          mmsends::scan_tracks(lines, rows);
          TrackWidths all;
          for (const TrackRouteFact& f : first.facts) all[f.name] = 1;
          plan_made = mmsends::plan_once(model, all, {}, plan, error, 48000) && plan.error.empty();
        }
        // Built once with the plan, so each keyed plug-in repeats the same line; without a plan it
        // carries the error texts instead.
        plan_line = plan_made ? "the sends plan: " + std::to_string(plan.key_receives.size()) + " track(s) with key receives, " +
                                    std::to_string(plan.key_inputs.size()) + " key decision(s)"
                              : "no sends plan: " + error + plan.error;
      }
      ChainResult written;
      written.number = number;
      written.label = label;
      keys.grade_note(label, insert, insert.notes, ", ");
      written.requests.push_back({shown, insert.flag_words, insert.kind, insert.value_lists.front()});
      // Runs after the request is stored, and what it adds to key_wants decides whether there is a
      // key to settle.
      keys.key_note(written, insert);
      if (written.key_wants.empty()) continue;
      std::vector<ChainResult> pass = {written};
      SendsKeyPlan key_plan;
      // Without a sends plan key_plan stays empty, so no arrivals are printed, and key_input is
      // given null rather than the empty plan.
      if (plan_made) key_plan = sends_key_plan(plan, rows);
      key_input(keys, pass, plan_made ? &key_plan : nullptr);
      // Read from pass and not from written: pass holds a copy, and that copy is what key_input
      // works on.
      const PlugDict& values = pass[0].requests[0].values;
      text += "key [" + std::to_string(c) + "] " + compat::repr_os_str(shown) + " on " + label + ", key channel " +
              std::to_string(insert.key_channel) + " (" + key_channels_text(insert.key_channel) + ")\n";
      text += "  " + plan_line + "\n";
      const auto arriving = key_plan.arrivals.find(number);
      text += "  arriving on its track:";
      if (arriving != key_plan.arrivals.end())
        for (const std::string& a : arriving->second) text += " " + a;
      text += "\n";
      const PlugValue* ext = values.find("l_sldE");
      const PlugValue* key = values.find("__key");
      // find gives null for a key that is not set, shown as "unset" to tell it from a stored 0.
      text += std::string("  l_sldE ") + (ext == nullptr ? "unset" : std::to_string(ext->integer)) + ", __key " +
              (key == nullptr ? "unset" : compat::repr_os_str(key->data)) + "\n";
      std::size_t provisional = 0;
      // Counted after key_input has run, so it shows how many such pairs the library still holds
      // once the key is settled.
      for (const auto& p : keys.report_pairs)
        if (p.second.find("its detector input (a key or both)") != std::string::npos) ++provisional;
      text += "  provisional note held: " + std::to_string(provisional) + "\n";
      text += notes_text(keys, 0, 0, "  ");
    }
  }
  return text;
}

}  // namespace korrin::testing
