// The side-chain key inputs of written inserts, settled against the sends planner's decisions.
#include "plugins/ptx_plugkeys.h"

#include <algorithm>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

// Decides for each insert that asked for a side-chain key whether it gets a key input, and words
// the report to match. sends_key_plan first condenses the sends planner's plan into arriving
// channels per track and a list of unused decisions. key_input then walks the requests, looks
// whether anything arrives on the wanted channel and, if so, uses up one matching decision.
// Results go into the insert's values and flags and into the library's shared note lists. Since
// remove_note shifts positions in those lists, it also corrects the note indexes that the requests
// hold.
std::string mode_text(std::int32_t mode) {
  if (mode == 0) return "post-fader";
  if (mode == 1) return "pre-FX";
  return "pre-fader";
}

// Takes the note pair at n out; later pairs, their grades and every request's note index move
// up one place.
void remove_note(PlugLibrary& lib, std::vector<ChainResult>& chains, std::int64_t n) {
  // An index outside the list, such as -1, removes nothing.
  if (n < 0 || n >= static_cast<std::int64_t>(lib.report_pairs.size())) return;
  const auto at = static_cast<std::size_t>(n);
  lib.report_pairs.erase(lib.report_pairs.begin() + static_cast<std::ptrdiff_t>(at));
  // Grades are keyed by pair position, so the map is rebuilt: with n = 2, grades at 1, 2 and 5 end
  // up at 1 and 4, the one at 2 going with its pair.
  std::map<std::size_t, std::string> grades;
  for (auto& [position, grade] : lib.report_grades) {
    if (position < at) grades.emplace(position, std::move(grade));
    else if (position > at) grades.emplace(position - 1, std::move(grade));
  }
  lib.report_grades = std::move(grades);
  for (ChainResult& chain : chains)
    for (KeyWant& r : chain.key_wants)
      if (r.line_index > n) --r.line_index;
}

}  // namespace

std::string key_channels_text(std::int32_t channel) {
  if (channel < 0) return "?";
  // Widened first, so that the addition cannot overflow at the largest 32-bit channel.
  const std::int64_t c = channel;
  return std::to_string(c + 1) + "/" + std::to_string(c + 2);
}

std::string key_input_name(const std::string& bus) {
  // With no dash the whole rest is the name, so "Bus 7" stays "Bus 7".
  const std::size_t dash = bus.size() > 4 ? bus.find('-', 4) : std::string::npos;
  return "Bus " + compat::slice(bus, 4, dash == std::string::npos ? bus.size() : dash);
}

SendsKeyPlan sends_key_plan(const SendsPlan& plan, const std::vector<TrackScan>& rows) {
  SendsKeyPlan out;
  for (const TrackScan& row : rows) {
    std::vector<std::string>& arriving = out.arrivals[row.number];
    // Token 8 is kept as text, the form key_input compares with; a receive line too short to have
    // it is passed over.
    for (const ReceiveLine& r : row.receives)
      if (!r.from_folder && r.tokens.size() >= 9) arriving.push_back(r.tokens[8]);
  }
  // Key receives from the plan count as arriving too, unless the channel is already listed for the
  // track.
  for (const auto& [track, receives] : plan.key_receives) {
    std::vector<std::string>& arriving = out.arrivals[static_cast<std::int32_t>(track)];
    for (const ReceiveLine& r : receives)
      if (r.tokens.size() >= 9 && std::find(arriving.begin(), arriving.end(), r.tokens[8]) == arriving.end())
        arriving.push_back(r.tokens[8]);
  }
  for (const KeyReceiveEntry& e : plan.key_inputs) out.decisions.push_back(KeyDecision{e, false});
  return out;
}

void key_input(PlugLibrary& lib, std::vector<ChainResult>& chains, SendsKeyPlan* plan) {
  for (std::size_t c = 0; c < chains.size(); ++c) {
    for (std::size_t q = 0; q < chains[c].key_wants.size(); ++q) {
      ChainResult& chain = chains[c];
      // Copied at this moment and not ahead of the loops, because remove_note, run for an earlier
      // request, may have moved line_index. The copy also stays fixed while a removal below edits
      // the originals.
      const KeyWant request = chain.key_wants[q];
      // A request_index outside the list gives null; the notes are still made, but no value or
      // flag is set.
      InsertRequest* entry = request.request_index >= 0 && request.request_index < static_cast<std::int64_t>(chain.requests.size())
                              ? &chain.requests[static_cast<std::size_t>(request.request_index)]
                              : nullptr;
      const std::string plugin = "plug-in " + request.plugin;
      const std::string channels = key_channels_text(request.key_channel);
      const bool taught = request.kind == "TAUGHT";
      const std::string fallback = taught ? "in Pro Tools the plug-in has no key input" : "Dyn3 listens to the track itself";
      bool arrives = false;
      if (plan != nullptr && request.key_channel >= 0) {
        const auto it = plan->arrivals.find(request.number);
        // Only the first channel of the pair is looked for: channel 2 is matched as the text "2"
        // and reported as 3/4.
        const std::string wanted = std::to_string(request.key_channel);
        arrives = it != plan->arrivals.end() && std::find(it->second.begin(), it->second.end(), wanted) != it->second.end();
      }
      // A key_any request with nothing arriving is dropped without a new note; a note it already
      // had stays.
      if (!arrives && request.key_any) continue;
      if (!request.key_any && request.key_channel < 0) {
        pair_list_add(lib, request.label,
                      plugin + ": its key (what arrives on channels " + channels +
                          ") NOT written: its key pins read other channels than a pair, or its pin map is not the form read; " +
                          fallback,
                      "");
        continue;
      }
      if (!arrives && taught) {
        // Bypassing applies to the one teacher key compared here, and FALTRIX_KEYBYP=0 turns it
        // off; the other note is then used and the insert's flags stay as they are.
        const bool bypass = request.teacher_key == "FabFFC2p" && !sysutil::env_equals("FALTRIX_KEYBYP", "0");
        if (bypass) {
          if (entry != nullptr) entry->flag_words.insert("bypass");
          pair_list_add(lib, request.label,
                        plugin + ": its external side chain is on and nothing arrives on its key channels " + channels +
                            " in the project, so in REAPER it never acts; Pro Tools' Pro-C 2 with no key compresses "
                            "on its own signal (measured, runs 221 to 223: about 9 dB more gain reduction on a steady "
                            "tone), so it is written BYPASSED, with its settings and side chain switch whole: the track "
                            "sounds as REAPER's, and enabling the insert makes it compress on its own signal. (Pro "
                            "Tools side measured on Pro-C 2; not bounced for this project)",
                        "differently");
        } else {
          pair_list_add(lib, request.label,
                        plugin + ": its external side chain is on and nothing arrives on its key channels " + channels +
                            " in the project, so in REAPER it never acts; Pro Tools' Pro-C 2 with no key compresses "
                            "on its own signal (measured: about 9 dB more gain reduction on a steady tone). No key "
                            "input is written",
                        "differently");
        }
        continue;
      }
      if (!arrives) {
        // The Dyn3 case: External Key is switched on with no "__key" value. The provisional note
        // would no longer be true, so it is removed before the new one is added.
        if (entry != nullptr) entry->values.set("l_sldE", PlugValue::of_int(1));
        remove_note(lib, chains, request.line_index);
        pair_list_add(lib, request.label,
                      plugin + " listens to its key channels " + channels +
                          " and nothing arrives there in the project: written with External Key on and no key input, "
                          "so Dyn3 too hears silence and never acts",
                      "faithful");
        continue;
      }
      const KeyReceiveEntry* decision = nullptr;
      // Reached only when arrives is true, which needs a plan, so plan is not null here. A
      // decision serves one request: two inserts of the same plug-in on a track take the first and
      // the second matching decision in order, and a decision is used up even if it was not
      // written.
      for (KeyDecision& d : plan->decisions) {
        if (!d.used && d.entry.track_number == request.number && d.entry.plugin_name == request.plugin) {
          d.used = true;
          decision = &d.entry;
          break;
        }
      }
      std::string reason;
      if (decision == nullptr) {
        reason = "the sends element made no decision for it";
      } else if (!decision->written) {
        // A decision the sends element did not write never claims a written key, even when it
        // gives no reason.
        reason = decision->reason.empty() ? "the sends element did not write its key path" : decision->reason;
      }
      if (!reason.empty()) {
        // The provisional Dyn3 note is not removed on this path, since it still agrees with the
        // fallback text.
        pair_list_add(lib, request.label,
                      plugin + ": its key (what arrives on channels " + channels + ") NOT written: " + reason + "; " +
                          fallback,
                      "");
        continue;
      }
      const std::string input = key_input_name(decision->bus);
      if (entry != nullptr) {
        // A taught plug-in gets only "__key"; External Key is set for Dyn3 alone.
        if (!taught) entry->values.set("l_sldE", PlugValue::of_int(1));
        entry->values.set("__key", PlugValue::of_bytes(input));
      }
      remove_note(lib, chains, request.line_index);
      lib.notes.push_back(request.label + ": " + plugin + ": its key, the " + mode_text(decision->mode) +
                          " receive from track " + std::to_string(decision->source_number) + " on channels " + channels +
                          ", is written as the " + (taught ? "plug-in's" : "Dyn3's") + " key input " +
                          compat::repr_os_str(input) + " (the left leg of " + compat::repr_os_str(decision->bus) +
                          ", the bus of aux track " + compat::repr_os_str(decision->aux_track) + ")" +
                          (taught ? "" : ", External Key on"));
    }
  }
}

}  // namespace korrin
