// Module mmsends: the keys of compressors and gates. In REAPER such a plug-in hears its key on
// channels 3 and up of its own track, where another track's receive puts it; a Pro Tools Dyn3
// takes its key from the left leg of an internal bus. key_receives finds, for each keyed
// plug-in the plug-ins element lists, the one receive into its key channels and the aux track
// whose bus can carry that key, moves that aux track's sends and fader so that its bus holds
// what the plug-in hears in the project (the track playing as before), and records the outcome
// as a KeyReceiveEntry. Then it clears the main output of aux tracks that nothing but keys takes
// from.
#include <algorithm>
#include <cmath>
#include <limits>

#include "record/ptx_runtables.h"
#include "routing/ptx_mmsends.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmsends {

namespace {

std::string repr(std::string_view s) { return compat::repr_os_str(s); }
std::string num(std::int64_t v) { return compat::str_i64(v); }

// "Bus " and digits, or digits, "-" and digits: the bus has a left leg (the first number).
bool has_left_leg(const std::string& bus) {
  if (bus.compare(0, 4, "Bus ") != 0) return false;
  std::size_t i = 4;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < bus.size() && bus[i] >= '0' && bus[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i == bus.size()) return true;
  if (bus[i] != '-') return false;
  ++i;
  return digits() && i == bus.size();
}

bool in_range(std::int64_t level) { return level >= kLevelLowest && level <= kLevelTop; }

// Why the key cannot be written through this aux track's bus, or the empty text with the key's
// gain relative to what the bus holds as planned.
std::string key_gain(const AuxEntry& aux, bool source_takes_receives, bool through_key_aux,
                     std::int64_t source, std::int64_t mode, double volume, double& gain) {
  if (through_key_aux) {
    if (source_takes_receives)
      return "track " + num(source) +
             " also takes receives (on an aux track of its own in the session), and its key "
             "carries them";
    gain = 1;
    return {};
  }
  if (mode == 1 || (mode == 3 && !aux.has_plugins)) {
    if (aux.balance_folded)
      return "track " + num(source) + " is panned, and its pan is in the sends into its bus";
    gain = volume;
    return {};
  }
  if (aux.has_plugins)
    return "the key is taken after the plug-ins of track " + num(source) + " (" +
           (mode == 0 ? "post-fader" : "pre-fader") + " receive)";
  const AuxLanes& l = aux.lanes;
  if (aux.envelope_for_automation || l.has_volume || l.has_mute || l.has_left_knob ||
      l.has_right_knob)
    return "track " + num(source) +
           "'s fader, pan or mute is automated, and the key is taken after them";
  if (aux.muted) return "track " + num(source) + " is muted, and the key is taken after its mute";
  // The fader as planned: a key that moved the bus before moved the fader the other way.
  std::int64_t fader = aux.fader;
  if (aux.keys_dyn3 && fader != kLevelMinusInf) fader += aux.key_level_shift;
  gain = fader < -1199 ? 0.0 : volume * std::pow(10.0, static_cast<double>(fader) / 200);
  return {};
}

// Moves the aux track's bus by the key level, or says why it cannot.
std::string key_level(SendsPlan& plan, AuxEntry& aux, std::int64_t level) {
  const std::string shown = signed_text(static_cast<double>(level) / 10, 1);
  if (level != 0 && std::any_of(aux.sends.begin(), aux.sends.end(), [](const SendEntry& s) {
        return s.level_lane_given || s.mute_lane_given;
      }))
    return "the key is " + shown + " dB from what the bus holds, and a send into it is automated";
  // Once the bus keys one plug-in, every later key must want the bus as it was moved for that
  // one, the unmoved bus (0) included, and nothing moves again.
  if (aux.keys_dyn3)
    return aux.key_level_shift == level ? std::string()
                                        : "the bus already keys another Dyn3 at another level";
  if (level == 0) return {};
  for (const SendEntry& s : aux.sends)
    if (s.level != kLevelMinusInf && !in_range(s.level + level))
      return "the key is " + shown +
             " dB from what the bus holds, and moving the sends by that leaves a send's range";
  if (aux.fader != kLevelMinusInf && !in_range(aux.fader - level))
    return "the key is " + shown +
           " dB from what the bus holds, and the aux track's fader cannot make up for it";
  for (SendEntry& s : aux.sends)
    if (s.level != kLevelMinusInf) s.level = static_cast<std::int32_t>(s.level + level);
  if (aux.fader != kLevelMinusInf) aux.fader = static_cast<std::int32_t>(aux.fader - level);
  plan.notes.push_back("aux track " + repr(aux.name) + ": its sends moved " + shown +
                       " dB and its fader " + signed_text(static_cast<double>(-level) / 10, 1) +
                       " dB, so its bus holds the key a Dyn3 hears in the project and the track "
                       "plays as before");
  return {};
}

bool ends_in_aux(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, " Aux") == 0;
}

// The aux tracks a key can come from, found once per plan: by name (key aux tracks) and, for
// the others, by the project track they come from.
struct KeyBuses {
  std::map<std::string, std::vector<AuxEntry*>> by_name;
  std::map<std::int64_t, std::vector<AuxEntry*>> by_source;
  std::map<std::int64_t, bool> separate_sources;  // candidates with an aux of their own

  explicit KeyBuses(SendsContext& c) {
    for (AuxEntry& a : c.plan.aux_tracks) {
      by_name[a.name].push_back(&a);
      if (!a.key_aux && !ends_in_aux(a.name)) by_source[a.track_number].push_back(&a);
    }
    for (const AuxCandidate& a : c.candidates)
      if (a.separate_aux) separate_sources[a.track_number] = true;
  }
};

// One keyed plug-in of a track: its entry, or none when no key receive reaches it.
void one_key(SendsContext& c, const KeyBuses& buses, std::int32_t track, const KeyedPlugin& keyed,
             std::int32_t occurrence) {
  SendsPlan& plan = c.plan;
  if (track < 0 || keyed.number < 0) return;
  const auto receives = plan.key_receives.find(static_cast<std::uint32_t>(track));
  if (receives == plan.key_receives.end()) return;
  const std::string channel = num(keyed.number);
  std::vector<std::size_t> arriving;
  for (std::size_t l = 0; l < receives->second.size(); ++l) {
    const std::vector<std::string>& tokens = receives->second[l].tokens;
    if (tokens.size() > 8 && tokens[8] == channel) arriving.push_back(l);
  }
  if (arriving.empty()) return;
  KeyReceiveEntry entry;
  entry.track_number = track;
  entry.occurrence = occurrence;
  entry.plugin_name = keyed.second;
  entry.key_channels =
      num(std::int64_t{keyed.number} + 1) + "/" + num(std::int64_t{keyed.number} + 2);
  if (arriving.size() > 1) {
    entry.reason = num(static_cast<std::int64_t>(arriving.size())) +
                   " receives arrive there, and a Dyn3 key is one path";
    plan.key_inputs.push_back(std::move(entry));
    return;
  }
  const std::size_t l = arriving.front();
  const ReceiveLine& r = receives->second[l];
  double t[7] = {0, 0, 0, 0, 0, 0, 0};
  for (std::size_t k = 0; k < 7; ++k)
    if (!compat::list_float_at(r.tokens, k, t[k])) return;
  const std::int64_t first = whole_number(t[0]);
  if (first == std::numeric_limits<std::int64_t>::max()) return;
  const std::int64_t source = first + 1;
  const std::int64_t mode = whole_number(t[1]);

  // The aux track whose bus would be the key.
  std::string key_aux;
  const auto names = plan.key_aux_names.find(static_cast<std::uint32_t>(track));
  if (names != plan.key_aux_names.end() && l < names->second.size()) key_aux = names->second[l];
  const std::vector<AuxEntry*>* found = nullptr;
  if (!key_aux.empty()) {
    const auto named = buses.by_name.find(key_aux);
    if (named != buses.by_name.end()) found = &named->second;
  } else {
    const auto from = buses.by_source.find(source);
    if (from != buses.by_source.end()) found = &from->second;
  }
  std::string reason;
  AuxEntry* aux = found != nullptr && found->size() == 1 ? found->front() : nullptr;
  if (aux == nullptr) {
    reason = "the key comes from track " + num(source) +
             ", which is not in the session as a track whose bus can be a key (named above)";
  } else if (!has_left_leg(aux->input_bus)) {
    reason = "its bus " + repr(aux->input_bus) + " has no left leg of the form read";
  } else if (whole_number(t[4]) != 0) {
    reason = "the receive is muted";
  } else if (r.has_envelope) {
    reason = "the receive has a level or mute envelope";
  } else if (whole_number(t[5]) != 0 || whole_number(t[6]) != 0) {
    reason = "the receive is mono summed or phase inverted";
  } else if (std::fabs(t[3]) > 1e-9 && key_aux.empty()) {
    reason = "the receive is panned (" + signed_text(t[3] * 100, 0) + "%)";
  } else if (mode != 0 && mode != 1 && mode != 3) {
    reason = "receive mode " + num(mode);
  }
  double gain = 0;
  if (reason.empty()) {
    reason = key_gain(*aux, !key_aux.empty() && buses.separate_sources.count(source) != 0,
                      !key_aux.empty(), source, mode, t[2], gain);
    if (reason.empty() && !(gain > 1e-9)) reason = "the key arrives at -inf";
  }
  if (reason.empty()) {
    const double tenths = 200 * std::log10(gain);
    const std::int64_t level = tenths < 1e6 ? compat::round_half_even_int(tenths)
                                            : std::int64_t{1000000};
    reason = key_level(plan, *aux, level);
    if (reason.empty()) {
      ++aux->key_inputs_fed;
      aux->keys_dyn3 = true;
      aux->key_level_shift = static_cast<std::int32_t>(level);
      entry.mode = static_cast<std::int32_t>(mode);
      entry.source_number = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(source, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
      entry.aux_track = aux->name;
      entry.bus = aux->input_bus;
      entry.written = true;
    }
  }
  entry.reason = reason;
  plan.key_inputs.push_back(std::move(entry));
}

// The key receives of every track counted by the track they take from, leaving out those a key
// aux took.
std::map<std::int64_t, std::uint32_t> key_takers(const SendsPlan& plan) {
  std::map<std::int64_t, std::uint32_t> count;
  for (const auto& [t, list] : plan.key_receives) {
    const auto names = plan.key_aux_names.find(t);
    for (std::size_t l = 0; l < list.size(); ++l) {
      if (names != plan.key_aux_names.end() && l < names->second.size() &&
          !names->second[l].empty())
        continue;
      double v = 0;
      if (!compat::list_float_at(list[l].tokens, 0, v)) continue;
      const std::int64_t first = whole_number(v);
      if (first != std::numeric_limits<std::int64_t>::max()) ++count[first + 1];
    }
  }
  return count;
}

}  // namespace

void key_receives(SendsContext& c) {
  SendsPlan& plan = c.plan;
  const KeyInputs& learned = learned_key_inputs();
  const KeyBuses buses(c);
  for (const auto& [track, plugins] : sends_memo_map()) {
    std::map<std::string, std::int32_t> seen;
    for (const KeyedPlugin& keyed : plugins) {
      const std::int32_t n = ++seen[keyed.second];
      if (learned.count(num(track) + "\t" + keyed.second + "\t" + num(n)) != 0) continue;
      one_key(c, buses, track, keyed, n);
    }
  }

  // Main outputs of aux tracks whose only unwritten takers are keys.
  const bool fed_way = sysutil::env_equals("FALTRIX_KEYRECV", "0");
  const std::map<std::int64_t, std::uint32_t> counted = key_takers(plan);
  for (AuxEntry& a : plan.aux_tracks) {
    if (!a.output_kept) continue;
    const auto took = counted.find(a.track_number);
    const std::uint32_t takers =
        fed_way ? a.key_inputs_fed : took == counted.end() ? 0u : took->second;
    if (takers == 0 || std::uint64_t{takers} + a.sends_written_from != a.receives_from) continue;
    const std::string head = "Main output NOT CLEARED (aux " + repr(a.name) + "): ";
    const auto line =
        std::find_if(plan.unwritten.begin(), plan.unwritten.end(),
                     [&](const std::string& u) { return u.compare(0, head.size(), head) == 0; });
    if (line != plan.unwritten.end()) plan.unwritten.erase(line);
    a.output_cleared = true;
    std::string why;
    if (fed_way || a.key_inputs_fed != 0) {
      why = a.sends_written_from != 0
                ? "it plays through " + num(a.sends_written_from) + " send(s) and keys " +
                      num(a.key_inputs_fed) + " plug-in(s)"
                : "nothing takes from it but the key of " + num(a.key_inputs_fed) + " plug-in(s)";
    } else {
      why = a.sends_written_from != 0
                ? "it plays through " + num(a.sends_written_from) + " send(s); its other " +
                      num(takers) + " receive(s) go to plug-in keys, which REAPER does not play"
                : "nothing takes from it but " + num(takers) +
                      " receive(s) into plug-in keys, which REAPER does not play";
    }
    plan.notes.push_back(a.label + ": its master send is off: the aux track is written with NO "
                         "main output (" + why + ")");
  }
}

}  // namespace korrin::mmsends
