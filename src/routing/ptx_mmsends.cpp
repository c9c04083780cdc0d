// Module mmsends: the sends planner and its memo. plan_once reads the project scan, the fader
// rows, the mutes and (with a session rate) the envelopes and the tempo plan, forms the send
// sources and the aux candidates, hands each candidate to plan_aux, then settles the send
// slots, the names, the buses and the main outputs; plan answers repeated inputs from the last
// four it planned.
#include "routing/ptx_mmsends.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "tracks/ptx_layertracks.h"
#include "record/ptx_notes.h"
#include "record/ptx_runtables.h"
#include "mix/ptx_mmmix.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmsends {

namespace {

// The memo drops its oldest entry first; a hit does not move an entry back to the end.
constexpr std::size_t kMemoEntries = 4;
// This equals the length of bus_names(): 13 fixed names plus the 51 pairs from 27-28 to 127-128.
// Change one and the other has to follow, since the names are indexed up to this count.
constexpr std::size_t kBusCount = 64;
// The first 13 names in bus_names() are never listed in buses_to_add; only names from index 13 on
// have to be added to the session.
constexpr std::size_t kTemplateBuses = 13;
constexpr std::size_t kSendSlots = 10;

std::string repr(std::string_view s) { return compat::repr_os_str(s); }
std::string num(std::int64_t v) { return compat::str_i64(v); }

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and pass
// the comparison.
bool is_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a destination channel token is one of a track's key channels (the decimal texts the
// plug-ins element lists).
bool is_key_channel(const std::vector<KeyPair>& pairs, const std::string& token) {
  // A pair with an empty channel matches nothing, not even an empty token. The comparison is
  // between texts, so the token has to be spelled exactly as the pair's channel is.
  return std::any_of(pairs.begin(), pairs.end(),
                     [&](const KeyPair& p) { return !p.channel.empty() && p.channel == token; });
}

// The size test comes before tokens 7 and 8 are read. A shorter receive, or one that comes from a
// folder, is never taken as keyed.
bool receive_keyed(const ReceiveLine& r) {
  return !r.from_folder && r.tokens.size() >= 9 && r.tokens[8] != "0" && r.tokens[7] == "0";
}

// A made-up receive of the track's own layer tracks.
ReceiveLine layer_receive(std::int32_t number) {
  // Token 0 holds the source track counted from zero, so track 5 gives "4", as in a receive read
  // from the project. Token 8 is "0", which keeps receive_keyed from taking it for a key, and the
  // index of -1 sets it apart from the receives of the scan.
  ReceiveLine r;
  r.tokens = {num(number - 1), "0", "1", "0", "0", "0", "0", "0", "0", "-1", "0", "-1", "LAYER"};
  r.index = -1;
  return r;
}

// ---------------------------------------------------------------------------------------------
// The memo.

bool same_keyed(const KeyedPlugin& a, const KeyedPlugin& b) {
  return a.number == b.number && a.first == b.first && a.second == b.second;
}

// Everything a run reads beside the model text. The run tables are held whole: a rerun whose
// tables change at equal counts plans anew.
struct MemoKey {
  double rate = 0;
  bool ready = false;
  std::string layer_key;
  TrackWidths session_tracks;
  mm2ptx::InstTracks inst_tracks;
  std::map<std::int32_t, std::vector<std::string>> key_pairs;  // the channels of each pair
  UnwrittenInstruments unwritten_instruments;
  KeyInputs key_inputs;
  std::map<std::int32_t, std::vector<KeyedPlugin>> sends_memo;
  std::map<std::int32_t, std::uint32_t> index_shifts;

  // The cheap comparisons stand first and the maps follow. The sizes of sends_memo are compared
  // before the three-iterator std::equal, which would otherwise read past the end of a shorter
  // map; the inner call passes both ends and so checks the list lengths itself. A new input of the
  // run has to be added here and in key_now, or a stale plan is returned.
  bool matches(const MemoKey& o) const {
    return rate == o.rate && ready == o.ready && layer_key == o.layer_key &&
           session_tracks == o.session_tracks && inst_tracks == o.inst_tracks &&
           key_pairs == o.key_pairs && unwritten_instruments == o.unwritten_instruments &&
           key_inputs == o.key_inputs && index_shifts == o.index_shifts &&
           sends_memo.size() == o.sends_memo.size() &&
           std::equal(sends_memo.begin(), sends_memo.end(), o.sends_memo.begin(),
                      [](const auto& a, const auto& b) {
                        return a.first == b.first &&
                               std::equal(a.second.begin(), a.second.end(), b.second.begin(),
                                          b.second.end(), same_keyed);
                      });
  }
};

struct MemoEntry {
  compat::SharedText model;
  MemoKey key;
  bool result = false;
  std::string error;
  SendsPlan plan;
};

// The deque is created on first use and never deleted, so its entries are not destroyed at exit
// while other statics may already be gone.
std::deque<MemoEntry>& memo() {
  static auto* entries = new std::deque<MemoEntry>();
  return *entries;
}

// The tables are copied, not referenced: a later change to one of them must show up as a
// difference from the stored key.
MemoKey key_now(const TrackWidths& session_tracks,
                const mm2ptx::InstTracks& inst_tracks, double rate) {
  MemoKey key;
  key.rate = rate;
  key.ready = key_pairs_ready();
  key.layer_key = layer_tracks_key();
  key.session_tracks = session_tracks;
  key.inst_tracks = inst_tracks;
  // Only the channel text of each pair goes into the key. A track whose list of pairs is empty
  // leaves no entry at all.
  for (const auto& [track, pairs] : key_pairs())
    for (const KeyPair& p : pairs) key.key_pairs[track].push_back(p.channel);
  key.unwritten_instruments = learned_unwritten_instruments();
  key.key_inputs = learned_key_inputs();
  key.sends_memo = sends_memo_map();
  key.index_shifts = index_shifts();
  return key;
}

// ---------------------------------------------------------------------------------------------
// The run.

// A send source of a session or instrument track.
SourceMix source_mix(const SendsContext& c, const TrackScan& row, const mmfader::TrackFader& fader,
                     const std::string& name, std::uint32_t channels, bool muted) {
  // The mix is worked out for the width the track has in the session, not the width held in the
  // fader row, which is why a copy of the fader gets its channel count replaced before
  // static_pan_fader sees it.
  SourceMix s;
  s.name = name;
  s.channels = channels;
  mmfader::TrackFader f = fader;
  f.channels = static_cast<std::int32_t>(channels);
  s.static_mix = static_pan_fader(f, c.law.gain, static_cast<std::int32_t>(c.law.flags));
  s.own_pan_mode = fader.has_pan_mode;
  s.pan_mode = static_cast<std::uint32_t>(fader.pan_mode);
  s.pan = fader.pan;
  s.left_knob = fader.left_knob;
  s.right_knob = fader.right_knob;
  s.muted = muted;
  const bool dual = fader.has_pan_mode && fader.pan_mode == 6;
  if (channels == 1 && !dual) {
    // With no pan depth text the centre gain of a mono source is the static mix's own scale; with
    // one it is 1.
    s.centre_gain = c.depth.empty() ? s.static_mix.scale : 1.0;
  } else if (channels == 1) {
    // A mono track in dual pan: its fader already holds the level REAPER plays on both sides
    // (it moved by the static mix's scale), and a post-fader send leaves after that fader, so
    // the send takes that factor back out, as from a plain mono track.
    s.centre_gain = s.static_mix.scale;
  } else {
    // For a wider source the centre gain is the geometric mean of the two side gains at the
    // track's pan. Side gains of 0.8 and 0.2 give sqrt(0.16) = 0.4. The pan is clamped first, and
    // a law whose gains cannot be worked out counts as 1.
    double l = 1;
    double r = 1;
    s.centre_gain = pan_law_gains_checked(c.law.gain, std::clamp(fader.pan, -1.0, 1.0),
                                          c.law.flags, l, r)
                        ? std::sqrt(l * r)
                        : 1.0;
  }
  s.balance_as_stereo = s.static_mix.needs_balance;
  // This overrides the line above for one case only: a stereo source in dual pan while a pan depth
  // text is set.
  if (channels == 2 && dual && !c.depth.empty()) s.balance_as_stereo = false;
  s.has_plugins = row.plugin_count != 0;
  s.no_direct_output = row.no_direct_output;
  // Either kind of pan envelope sets the one flag, so a reader of the source cannot tell from it
  // which kind it was.
  s.pan_envelope = row.pan_envelope || row.dual_pan_envelope;
  s.ascii_name = is_ascii(name);
  s.label = row.label;
  s.track_number = static_cast<std::uint32_t>(row.number);
  s.feeds_parent = row.feeds_parent;
  s.volume = fader.volume;
  return s;
}

// The source's lanes at the rate: its volume and mute automation in the session's units.
void source_lanes(const SendsContext& c, const mmfader::TrackFader& fader, const Envelope& env,
                  SourceMix& s) {
  // This runs after source_mix and after the mute has been settled, because level_setup reads the
  // source's static mix and its muted flag. Run earlier, the lanes would be built for the wrong
  // starting level.
  LevelSetup setup;
  mmfader::TrackFader f = fader;
  f.channels = static_cast<std::int32_t>(s.channels);
  const PanLawContext law{c.law, c.depth, c.rate};
  level_setup(setup, f, s.static_mix, law, s.muted, false);
  MixValues mix = mix_values_of(s.static_mix);
  volume_lanes(setup, env, law, mix, s.lanes);
  // The flag is read from the lanes that volume_lanes has just filled, so it cannot be set before
  // that call.
  s.pan_moves_level = s.lanes.handed_pan || s.lanes.build_wanted;
}

// Counting starts at 2: with "Bass Key" taken the result is "Bass Key 2", then "Bass Key 3". The
// name found is not added to the taken set; the caller has to do that before it asks for the next
// one.
void first_name(const std::set<std::string>& taken, const std::string& base, std::string& out) {
  out = base;
  for (std::int64_t k = 2; taken.count(out) != 0; ++k) out = base + " " + num(k);
}

// The reasons a layer sum's pan is not built after its plug-ins, in the order they are tried.
std::string layer_pan_reason(const SendsContext& c, const AuxCandidate& a, const TrackScan& row,
                             bool measured, std::size_t built, std::size_t candidates) {
  // The first reason that applies is returned and the rest are not tried; an empty text means the
  // pan can be built. The order also decides which reason the user reads.
  if (sysutil::env_equals("FALTRIX_LAYERPAN", "0")) return "switched off (FALTRIX_LAYERPAN=0)";
  if (c.rate <= 0) return "planned without the session's rate";
  // A missing main output alone does not rule out a layer sum whose pan moves, but a parent folder
  // does in both cases.
  if (row.feeds_parent != 0 || (a.no_own_output && !a.pan_moves))
    return "it has no main output of its own (it is in a folder's bus, or its master send is off)";
  if (!c.depth.empty() && c.depth != "3.0")
    return "the session is written at another Pan Depth than -3.0";
  if (!measured) return "what REAPER plays under this project's pan law is not a measured rule";
  // Room is kept for one bus for each candidate, one for each pan already accepted and one for
  // this pan. With 60 candidates and 3 accepted the need is 64 and the build goes ahead; with 4
  // accepted it is 65 and it is refused. Candidates are counted whether or not they end up on a
  // bus.
  if (bus_names().size() < built + candidates + 1)
    return "no stereo bus is left for it (" + num(static_cast<std::int64_t>(kBusCount)) +
           " in all)";
  // The build makes two aux tracks with these suffixes, so both names have to be free.
  if (c.names_in_use.count(a.name + " (L)") != 0 || c.names_in_use.count(a.name + " (R)") != 0)
    return "a track is already named " + repr(a.name + " (L)") + " or " + repr(a.name + " (R)");
  if (!is_ascii(a.name)) return "its name is beyond ASCII (an aux track of such a name was not taught)";
  // The lanes are computed here only to measure them. The index test is needed because the
  // envelope list is empty when envelopes or tempo could not be read.
  if (a.pan_moves && a.envelope_index < c.envelopes.size()) {
    BreakpointList left;
    BreakpointList right;
    balance_lanes(c, a.pan, sorted_points(c.envelopes[a.envelope_index].pan), left, right);
    // The longer of the two lanes decides, and a lane of exactly kMaxBreakpoints still passes.
    if (std::max(left.breakpoints.size(), right.breakpoints.size()) > kMaxBreakpoints)
      return "its pan envelope would need more breakpoints than this tool writes";
  }
  return {};
}

// Removes the notes that begin with one of the prefixes (the labels of aux tracks not made).
void drop_notes(SendsPlan& plan, const std::vector<std::string>& prefixes) {
  if (prefixes.empty()) return;
  std::vector<std::string> notes;
  // A note goes only when a prefix stands at its very start. The callers pass a label followed by
  // a colon and a space, so the prefix of track 1 does not also remove the notes of track 12.
  for (std::string& n : plan.notes)
    if (std::none_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return n.rfind(p, 0) == 0; }))
      notes.push_back(std::move(n));
  plan.notes = std::move(notes);
}

// Buses go out in list order, so this has to run again whenever an aux track is dropped. It writes
// both input_bus and buses_to_add from scratch.
void hand_out_buses(SendsPlan& plan) {
  std::size_t next = 0;
  for (AuxEntry& a : plan.aux_tracks) {
    // A track fed by an instrument's plug-in outputs needs no bus and does not use up a name.
    if (a.from_plugin_outputs) continue;
    // Past the last name the input bus stays empty, which keeps the index within the list.
    a.input_bus = next < kBusCount ? bus_names()[next] : std::string();
    ++next;
  }
  plan.buses_to_add.clear();
  // With 15 aux tracks on buses, indexes 13 and 14 are listed: "Bus 27-28" and "Bus 29-30". With
  // 13 or fewer the loop does not run.
  for (std::size_t i = kTemplateBuses; i < std::min(next, kBusCount); ++i)
    plan.buses_to_add.push_back(bus_names()[i]);
}

// The folder is named first: a track in a folder gets the folder text whatever its master send is.
std::string master_reason(std::uint32_t folder) {
  return folder != 0 ? "it is in the folder of track " + num(folder) + ", an aux track in the session"
                     : std::string("its master send is off");
}

// Steps after the aux tracks: send slots, names, buses, written routes and main outputs.
bool settle(SendsContext& c, const std::map<std::int64_t, std::uint32_t>& takers,
            std::size_t planned) {
  SendsPlan& plan = c.plan;
  // Tracks that lost their sources go first, so that the slot counts, the name check and the buses
  // below see only tracks that stay.
  aux_not_made(plan);
  std::map<std::string, std::uint32_t> per_source;
  for (const AuxEntry& a : plan.aux_tracks)
    for (const SendEntry& s : a.sends)
      if (++per_source[s.source_name] > kSendSlots) {
        plan.error = "addsend: " + repr(s.source_name) +
                     " has no empty send slot of the form taught (eleven sends)";
        return false;
      }
  std::set<std::string> seen;
  for (const AuxEntry& a : plan.aux_tracks) {
    // A name has to be free among the session's tracks and among the aux tracks already passed;
    // the failed insert catches the second of two equal aux names.
    if (c.session_tracks.count(a.name) != 0 || !seen.insert(a.name).second) {
      plan.error = "addaux: IN already has a track named " + repr(a.name);
      return false;
    }
  }
  hand_out_buses(plan);

  // Written routes: the sends from each source, and the plug-in output paths of each
  // instrument track.
  const std::map<std::string, std::uint32_t>& written = per_source;
  std::map<std::string, std::uint32_t> paths;
  const UnwrittenInstruments& unwritten_inst = learned_unwritten_instruments();
  // Each aux track fed by plug-in outputs counts as one path of its instrument. An instrument
  // listed as unwritten adds none, and an entry under the empty name rules out the paths of all
  // instruments. With the switch at 0 the paths stay uncounted.
  if (!sysutil::env_equals("FALTRIX_POMAIN", "0"))
    for (const AuxEntry& a : plan.aux_tracks)
      if (a.from_plugin_outputs && unwritten_inst.count(a.instrument_track) == 0 &&
          unwritten_inst.count("") == 0)
        ++paths[a.instrument_track];
  // Lookups go through find because operator[] would insert missing keys, and the maps here are
  // const. A missing key counts as 0.
  auto count_of = [](const auto& m, const auto& k) -> std::uint32_t {
    const auto it = m.find(k);
    return it == m.end() ? 0u : it->second;
  };

  // The rule for the rest of this function: a main output is cleared only if as many sends are
  // written from the track as receives take from it in the project. Otherwise the output stays, so
  // that no part of the mix goes missing without a sound.
  for (std::size_t i = 0; i < planned; ++i) {
    const TrackScan& row = c.rows[i];
    const std::uint32_t took = count_of(takers, static_cast<std::int64_t>(row.number));
    const LayerTrack* layer = find_layer_track(row.name);
    if (layer != nullptr && plan.aux_names.count(row.name) != 0 &&
        std::any_of(plan.aux_tracks.begin(), plan.aux_tracks.end(),
                    [&](const AuxEntry& a) { return a.name == row.name; })) {
      // The members play through their summing aux track, so their own outputs are cleared; left
      // in place, each part would be heard twice. This happens only when the aux track is really
      // in the plan.
      for (const auto& [member, width] : layer->members) plan.outputs_to_clear.push_back(member);
      // The output of the sum itself is settled with the other aux tracks further down.
      continue;
    }
    // Tracks with a direct output keep it, and a track that is not in the session under its own
    // name has nothing to clear here.
    if (!row.no_direct_output || c.session_tracks.count(row.name) == 0) continue;
    const std::uint32_t w = count_of(written, row.name);
    // Zero equals zero as well: a track nobody takes from is cleared too, and the note says that
    // it is silent on both sides.
    if (w == took) {
      plan.outputs_to_clear.push_back(row.name);
      plan.notes.push_back(row.label + ": " + master_reason(row.feeds_parent) +
                           ": written with NO main output" +
                           (took == 0 ? std::string(" (nothing takes from it either: it is silent "
                                                    "in the project and in the session)")
                                      : " (it plays through its " + num(took) + " send(s))"));
    } else {
      // With 3 receives and 2 written sends the text reads "1 of the 3". The counts are unsigned,
      // so the subtraction takes the smaller of the two to avoid wrapping if more sends are
      // written than receives were counted.
      plan.unwritten.push_back(
          "Main output NOT CLEARED (" + row.label + "): " +
          (row.feeds_parent != 0 ? "it is in a folder (its output goes to the folder's track)"
                                 : "master send OFF") +
          ", and " + num(took - std::min(took, w)) + " of the " + num(took) +
          " receive(s) that take from it are not written: the track KEEPS its main output so "
          "that it sounds in the session");
    }
  }
  // Instrument tracks are settled apart because they go by their written name and can also be
  // heard through plug-in output paths. One whose project name is a session track was handled in
  // the loop above.
  for (std::size_t i = 0; i < planned; ++i) {
    const TrackScan& row = c.rows[i];
    const auto mix = c.instrument_mixes.find(static_cast<std::uint32_t>(row.number));
    if (mix == c.instrument_mixes.end() || c.session_tracks.count(row.name) != 0) continue;
    const std::string& inst = mix->second.name;
    const std::uint32_t took = count_of(takers, static_cast<std::int64_t>(row.number));
    if (!row.master_send) {
      const std::uint32_t p = count_of(paths, inst);
      // Sends and plug-in output paths both stand for receives here. With 3 receives, 2 sends and
      // 1 path the sum is 3 and the output is cleared.
      const std::uint32_t w = count_of(written, inst) + p;
      if (w == took) {
        // The cases are tried from the simplest: nothing written, sends only, paths only, then
        // both, where w - p gives back the number of sends.
        std::string suffix;
        if (w == 0) suffix = " (nothing takes from it either: it is silent in the project and in the session)";
        else if (p == 0) suffix = " (it plays through its " + num(w) + " send(s))";
        else if (w == p) suffix = " (it plays through its " + num(p) + " plug-in output path(s))";
        else
          suffix = " (it plays through its " + num(w - p) + " send(s) and " + num(p) +
                   " plug-in output path(s))";
        plan.inst_outputs_to_clear.push_back(inst);
        plan.notes.push_back(row.label +
                             ": its master send is off: the instrument track is written with NO "
                             "main output" + suffix);
      } else {
        plan.unwritten.push_back(
            "Main output NOT CLEARED (track " + num(row.number) + " " + repr(inst) +
            "): master send OFF, and " + num(took - std::min(took, w)) + " of the " + num(took) +
            " receive(s) that take from it are not written: the instrument track KEEPS its main "
            "output so that it sounds in the session (in the project it is heard only through "
            "those receives)");
      }
    }
    if (row.feeds_parent != 0)
      plan.unwritten.push_back(
          "Main output NOT CLEARED (track " + num(row.number) + " " + repr(inst) +
          "): it is in the folder of track " + num(row.feeds_parent) +
          ": faltrix keeps an instrument track's main output there (it clears one only where its "
          "master send is off), so it plays through the folder's send and its own output");
  }
  for (AuxEntry& a : plan.aux_tracks) {
    // A key aux loses its main output without any counting, since the signal it carries was never
    // heard in the project.
    if (a.key_aux) {
      a.output_cleared = true;
      plan.notes.push_back(a.label + ": made for the key of a compressor or gate on track " +
                           num(a.track_number) +
                           ", which in the project takes the receive straight into its key "
                           "channels: written with NO main output (that receive is not heard)");
      continue;
    }
    if (!a.no_own_output) continue;
    const std::uint32_t took = count_of(takers, static_cast<std::int64_t>(a.track_number));
    // Sends are counted under the aux track's own name, so this finds the sends it gives to other
    // aux tracks.
    const std::uint32_t w = count_of(written, a.name);
    if (w == took) {
      a.output_cleared = true;
      plan.notes.push_back(a.label + ": " + master_reason(a.folder_parent) +
                           ": the aux track is written with NO main output" +
                           (took == 0 ? std::string(" (nothing takes from it either)")
                                      : " (it plays through its " + num(took) + " send(s))"));
    } else {
      // The entry keeps both counts beside the flag, so the reason for the kept output can be told
      // from the entry as well as from the note.
      a.output_kept = true;
      a.sends_written_from = w;
      a.receives_from = took;
      plan.unwritten.push_back("Main output NOT CLEARED (aux " + repr(a.name) + "): " +
                               (a.folder_parent != 0 ? "it is in a folder" : "master send OFF") +
                               ", and " + num(took - std::min(took, w)) + " of the " + num(took) +
                               " receive(s) that take from it are not written: the aux track "
                               "KEEPS its main output so that it sounds in the session");
    }
  }
  return true;
}

// Aux tracks fed by the outputs of an instrument that the plug-ins element did not write. The
// notes that told how each would be written go with it.
void drop_unwritten_instruments(SendsPlan& plan) {
  // An empty table means no instrument was left out, and the plan with its buses stays exactly as
  // settle made it.
  const UnwrittenInstruments& table = learned_unwritten_instruments();
  if (table.empty()) return;
  bool dropped = false;
  std::vector<AuxEntry> kept;
  std::vector<std::string> prefixes;
  for (AuxEntry& a : plan.aux_tracks) {
    if (a.from_plugin_outputs) {
      auto it = table.find(a.instrument_track);
      // The instrument's own entry goes first; the entry under the empty name stands for any
      // instrument without one.
      if (it == table.end()) it = table.find("");
      if (it != table.end()) {
        // Output pairs count from zero and are shown as channel numbers: pair 0 reads "1-2" and
        // pair 3 reads "7-8".
        plan.unwritten.push_back(aux_not_made_note(repr(a.name), "a track fed by outputs ") +
                                 num(2 * static_cast<std::int64_t>(a.output_pair) + 1) + "-" +
                                 num(2 * static_cast<std::int64_t>(a.output_pair) + 2) +
                                 " of track " + repr(a.instrument_track) + ": " + it->second);
        // The label is saved while the entry still holds it, since the notes are removed only
        // after the loop.
        prefixes.push_back(a.label + ": ");
        dropped = true;
        continue;
      }
    }
    kept.push_back(std::move(a));
  }
  plan.aux_tracks = std::move(kept);
  if (!dropped) return;
  drop_notes(plan, prefixes);
  // A dropped track may have been the source of sends to others, so these are removed as well,
  // along with any aux track left without a source. Buses are handed out only after that.
  aux_not_made(plan);
  hand_out_buses(plan);
  // hand_out_buses knows only the aux tracks, and its list would leave out the buses of the
  // balance builds. The list is therefore made again from the buses of both.
  plan.buses_to_add.clear();
  std::set<std::string> used;
  for (const AuxEntry& a : plan.aux_tracks) used.insert(a.input_bus);
  for (const BalanceBuild& b : plan.balance_builds) used.insert(b.bus);
  // Going through the indexes keeps the added buses in the order of bus_names(), which the set
  // used, sorted as text, would not give.
  for (std::size_t i = kTemplateBuses; i < kBusCount; ++i)
    if (used.count(bus_names()[i]) != 0) plan.buses_to_add.push_back(bus_names()[i]);
}

}  // namespace

// A cast of a double outside the int64 range is undefined, so values are held at the limits;
// 9.2e18 lies just below 2^63. The negated comparison also catches NaN, which gives the maximum.
// Within the range the fraction is cut off: 2.9 gives 2 and -2.9 gives -2.
std::int64_t whole_number(double v) {
  if (!(v < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
  if (!(v > -9.2e18)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// The order is the order in which buses are handed out, not the order of their numbers: the first
// aux track gets "Bus 9-10" and the twelfth "Bus 1-2". From index 13 on the numbers run upward,
// starting with "Bus 27-28".
const std::vector<std::string>& bus_names() {
  static const auto* names = [] {
    auto* v = new std::vector<std::string>{"Bus 9-10",  "Bus 11-12", "Bus 13-14", "Bus 15-16",
                                           "Bus 17-18", "Bus 19-20", "Bus 21-22", "Bus 23-24",
                                           "Bus 3-4",   "Bus 5-6",   "Bus 7-8",   "Bus 1-2",
                                           "Bus 25-26"};
    for (std::int64_t p = 27; p < 128; p += 2) v->push_back("Bus " + num(p) + "-" + num(p + 1));
    return v;
  }();
  return *names;
}

// plan_once calls this twice, before and after the key aux tracks are added to the candidates,
// since the result is a copy that does not follow later additions.
std::set<std::string> used_track_names(const SendsContext& c) {
  std::set<std::string> names;
  for (const auto& [name, width] : c.session_tracks) names.insert(name);
  for (const AuxCandidate& a : c.candidates) names.insert(a.name);
  for (const auto& [number, mix] : c.instrument_mixes) names.insert(mix.name);
  return names;
}

// Removal can run along a chain. If C is gone and B takes only from C, the first round drops B; if
// A takes only from B, the second round drops A. Each further round needs at least one dropped
// track, so the loop ends.
void aux_not_made(SendsPlan& plan) {
  for (;;) {
    std::set<std::string> names;
    for (const AuxEntry& a : plan.aux_tracks) names.insert(a.name);
    for (AuxEntry& a : plan.aux_tracks) {
      std::vector<SendEntry> kept;
      for (SendEntry& s : a.sends) {
        // Only a send whose source is an aux track can lose it here; sends from session and
        // instrument tracks are left alone.
        if (s.source_is_aux && names.count(s.source_name) == 0) {
          plan.unwritten.push_back("Send NOT WRITTEN (aux " + repr(a.name) + ", receive from " +
                                   repr(s.source_name) +
                                   "): that aux track was not made, so the send is not in the "
                                   "session");
          continue;
        }
        kept.push_back(std::move(s));
      }
      a.sends = std::move(kept);
    }
    bool dropped = false;
    std::vector<AuxEntry> kept;
    std::vector<std::string> prefixes;
    for (AuxEntry& a : plan.aux_tracks) {
      // A track fed by plug-in outputs has a source without any sends, so an empty list does not
      // remove it.
      if (a.sends.empty() && !a.from_plugin_outputs) {
        plan.unwritten.push_back(aux_not_made_note(
            repr(a.name), "every receive it had comes from an aux track that is not made"));
        prefixes.push_back(a.label + ": ");
        dropped = true;
        continue;
      }
      kept.push_back(std::move(a));
    }
    plan.aux_tracks = std::move(kept);
    drop_notes(plan, prefixes);
    if (!dropped) return;
  }
}


bool plan_once(std::string_view model, const TrackWidths& session_tracks,
               const mm2ptx::InstTracks& inst_tracks, SendsPlan& out, std::string& error,
               double rate) {
  sysutil::TimedStage stage("mmsends:plan_once");
  out = SendsPlan();
  std::string text;
  // This is the only point where the run returns false: the model could not be turned into project
  // text. Later failures return true with the message in the plan's error.
  if (!mm2rpp(model, text, error, nullptr)) return false;
  error.clear();
  const auto held_lines = shared_lines(text);
  const std::vector<std::string>& lines = *held_lines;

  SendsContext c;
  SendsPlan& plan = c.plan;
  // Ends the run early with whatever the plan holds so far. A failure of one of the readers is
  // also copied to the caller's error; the return value is true in both cases.
  auto stop = [&](std::string message, bool reader) {
    plan.error = message;
    if (reader) error = std::move(message);
    out = std::move(plan);
    return true;
  };
  scan_tracks(lines, c.rows);
  // No step writes a track's hardware outputs: each track with any is named.
  for (const TrackScan& row : c.rows)
    if (row.hardware_outputs != 0)
      plan.unwritten.push_back("Hardware outputs NOT WRITTEN (" + row.label +
                               "): " + std::to_string(row.hardware_outputs) +
                               " hardware output(s) (HWOUT)");
  // A routing value that is no number costs that value alone, named.
  for (const TrackScan& row : c.rows) {
    for (const std::string& why : row.unread_receives)
      plan.unwritten.push_back("Send NOT WRITTEN (" + row.label + "): " + why +
                               ": that receive is not written");
    if (!row.unread_master_send.empty())
      plan.unwritten.push_back("Master send NOT WRITTEN (" + row.label + "): " +
                               row.unread_master_send +
                               ": the track plays into its parent or the master, as a new track does");
    if (!row.unread_folder.empty())
      plan.unwritten.push_back("Folder NOT WRITTEN (" + row.label + "): " + row.unread_folder +
                               ": the track opens and closes no folder");
  }
  mmfader::FaderFacts facts;
  // The fader rows and the mutes are required, so a failure of either stops the plan. The
  // envelopes further down are optional.
  if (!mmfader::read_tracks_cached(model, facts, error)) return stop(error, true);
  std::vector<mmmix::TrackMute> mutes;
  if (!mmmix::track_mutes_cached(model, mutes, error)) return stop(error, true);
  c.faders = std::move(facts.tracks);
  for (const mmmix::TrackMute& m : mutes) c.mutes.push_back(m.muted);
  c.law = PanLaw{facts.pan_law, static_cast<std::uint32_t>(facts.pan_law_flags)};
  c.depth = pan_depth_text(c.law.gain, c.law.flags);
  c.session_tracks = session_tracks;

  // Without a session rate there are no envelopes and no tempo, and the sources are planned from
  // their static values.
  if (rate > 0) {
    std::set<std::int32_t> sources;
    std::string ignored;
    if (track_envelopes_cached(model, c.envelopes, ignored, sources) &&
        mmtempo::plan_cached(model, c.tempo, ignored) && c.tempo.error.empty()) {
      // The rate is taken over only when envelopes and tempo were both read and the tempo plan has
      // no error of its own. Later code tests c.rate to know whether lanes can be built.
      c.rate = rate;
    } else {
      // Envelopes may have been read before the tempo failed; they are cleared so that they are
      // not used without a rate.
      c.envelopes.clear();
    }
  }

  // Facts, places, folder members.
  std::map<std::int64_t, std::uint32_t> takers;
  for (const TrackScan& row : c.rows) {
    // One fact is added per row and in row order, which the key receives below rely on when they
    // change plan.facts[i].
    plan.facts.push_back({row.name, row.plugin_count, row.audio_items, !row.receives.empty()});
    // Places are held by name, so of two rows with the same name the later one stands.
    plan.places[row.name] = {row.feeds_parent, static_cast<std::uint32_t>(row.number)};
    if (row.folder_parent != 0) plan.folder_members[row.folder_parent].push_back(
        static_cast<std::uint32_t>(row.number));
  }
  // Receives are counted before the key receives are taken out of the rows, so a key receive
  // counts as a taker of its source too.
  for (const TrackScan& row : c.rows)
    for (const ReceiveLine& r : row.receives) {
      double v = 0;
      if (!compat::list_float_at(r.tokens, 0, v)) continue;  // the scan left out such a receive
      const std::int64_t n = whole_number(v);
      // Sources are numbered from zero in the token and tracks from one, so token "4" counts for
      // track 5. The largest value is left as it is because adding 1 would overflow.
      ++takers[n == std::numeric_limits<std::int64_t>::max() ? n : n + 1];
    }

  // Key receives.
  plan.key_pairs_ready = key_pairs_ready();
  // While the key pairs are not ready, no receive is taken out here; the candidates below then
  // name such tracks as not written.
  if (plan.key_pairs_ready && !sysutil::env_equals("FALTRIX_KEY", "0")) {
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      TrackScan& row = c.rows[i];
      const auto pairs = key_pairs().find(row.number);
      if (pairs == key_pairs().end()) continue;
      std::vector<ReceiveLine> keys;
      std::vector<ReceiveLine> rest;
      for (ReceiveLine& r : row.receives) {
        // Key receives are told by the channel tokens alone, and the size test has to come before
        // those are read.
        if (!r.from_folder && r.tokens.size() >= 9 && r.tokens[7] == "0" &&
            is_key_channel(pairs->second, r.tokens[8]))
          keys.push_back(std::move(r));
        else
          rest.push_back(std::move(r));
      }
      // The loop has moved all receives out of the row, so the rest has to be put back even when
      // no key was found. That is why the test for empty keys comes after this line.
      row.receives = std::move(rest);
      if (keys.empty()) continue;
      const auto number = static_cast<std::uint32_t>(row.number);
      // One empty name per key receive, at the same index. It is filled later if an aux track is
      // made for that key.
      plan.key_aux_names[number].assign(keys.size(), std::string());
      plan.key_receives[number] = std::move(keys);
      // The fact was recorded while the keys were still among the receives, so it is corrected
      // here.
      plan.facts[i].receives_remain = !row.receives.empty();
    }
  }

  // Rows, faders and mutes are three separate lists read by the same index; the shortest one
  // bounds the loops that use them together.
  const std::size_t planned = std::min({c.rows.size(), c.faders.size(), c.mutes.size()});

  // Send sources.
  for (std::size_t i = 0; i < planned; ++i) {
    const TrackScan& row = c.rows[i];
    const auto width = c.session_tracks.find(row.name);
    const Envelope* env = i < c.envelopes.size() ? &c.envelopes[i] : nullptr;
    if (width != c.session_tracks.end()) {
      // A session width other than 2 is treated as mono.
      SourceMix s = source_mix(c, row, c.faders[i], row.name, width->second == 2 ? 2 : 1,
                               c.mutes[i]);
      // A track that is not muted can still start muted by its envelope, so the lane's initial
      // value decides. This has to come before source_lanes, which reads the flag.
      if (!s.muted && env != nullptr && env->has_mute && !env->mute.empty()) {
        BreakpointList list;
        mute_breakpoints(sorted_points(env->mute), c.rate, list);
        s.muted = list.initial != 0;
      }
      if (c.rate > 0 && env != nullptr) source_lanes(c, c.faders[i], *env, s);
      c.highest_source = std::max(c.highest_source, s.track_number);
      c.source_mixes[s.track_number] = std::move(s);
    }
    const auto inst = inst_tracks.find(row.number);
    if (inst != inst_tracks.end()) {
      // An instrument track is planned as stereo whatever the fader row says.
      SourceMix s = source_mix(c, row, c.faders[i], inst->second, 2, c.mutes[i]);
      s.instrument = true;
      s.automation_wanted =
          env != nullptr && (env->has_volume || env->has_mute || env->has_pan ||
                             env->has_dual_left || env->has_dual_right);
      // The lanes of an instrument are worked out only if some track receives from it.
      if (c.rate > 0 && env != nullptr && s.automation_wanted &&
          takers.count(row.number) != 0)
        source_lanes(c, c.faders[i], *env, s);
      c.instrument_mixes[s.track_number] = std::move(s);
    }
  }

  // Candidates.
  std::set<std::string> names_seen;
  std::set<std::string> candidate_names;
  const bool ready = plan.key_pairs_ready;
  for (std::size_t i = 0; i < planned; ++i) {
    const TrackScan& row = c.rows[i];
    const mmfader::TrackFader& f = c.faders[i];
    AuxCandidate a;
    a.name = row.name;
    a.label = row.label;
    a.track_number = row.number;
    a.volume = f.volume;
    a.pan = f.pan;
    a.left_knob = f.left_knob;
    a.right_knob = f.right_knob;
    a.own_pan_mode = f.has_pan_mode;
    a.pan_mode = static_cast<std::uint32_t>(f.pan_mode);
    a.muted = c.mutes[i];
    a.plugin_count = row.plugin_count;
    a.envelope_index = i;
    if (find_layer_track(row.name) != nullptr) {
      // The made-up receive of the layer tracks stands first, ahead of the receives the project
      // gives the track.
      a.receives.push_back(layer_receive(row.number));
      a.receives.insert(a.receives.end(), row.receives.begin(), row.receives.end());
      a.layer_sum = true;
      a.no_own_output = row.no_direct_output;
      a.envelope_for_automation = row.volume_envelope || (row.mute_envelope && !a.muted);
      if (row.pan_envelope && i < c.envelopes.size() && !c.envelopes[i].pan.empty()) {
        const std::vector<EnvPoint>& points = c.envelopes[i].pan;
        const double first = points.front().value;
        // A pan counts as moving if a point differs from the first by more than 1e-9, which
        // ignores rounding.
        a.pan_moves = std::any_of(points.begin(), points.end(), [&](const EnvPoint& p) {
          return std::fabs(p.value - first) > 1e-9;
        });
        if (!a.pan_moves) {
          // A flat envelope becomes a fixed pan, the knob less the envelope's value. A knob at
          // 0.25 with an envelope at -0.5 gives 0.75. The clamp keeps the result within hard left
          // and hard right.
          a.pan = std::clamp(f.pan - first, -1.0, 1.0);
          plan.notes.push_back(row.label +
                               ": its pan envelope holds one value throughout: the summing aux "
                               "track's pan is the knob less it, " +
                               signed_text(100 * a.pan, 0) + "%");
        }
      }
      names_seen.insert(row.name);
      plan.aux_names.insert(row.name);
      candidate_names.insert(a.name);
      c.candidates.push_back(std::move(a));
      continue;
    }
    // Without receives no aux track is needed, but the name is remembered so that a later aux
    // track does not get it.
    if (row.receives.empty()) {
      names_seen.insert(row.name);
      continue;
    }
    a.receives = row.receives;
    a.plugins_kept = row.plugin_count;
    if (ready) {
      const auto shift = index_shifts().find(row.number);
      // The smaller of the two is taken off because the count is unsigned: 3 plug-ins with a shift
      // of 1 leave 2, and 1 with a shift of 2 leaves 0.
      if (shift != index_shifts().end())
        a.plugins_kept -= std::min(a.plugins_kept, shift->second);
    }
    a.envelope_for_automation =
        row.volume_envelope || (row.mute_envelope && !a.muted) || row.dual_pan_envelope;
    const bool keyed = !ready && row.plugin_count != 0 &&
                       std::any_of(row.receives.begin(), row.receives.end(), receive_keyed);
    if (keyed) {
      // Two possible names are reported because the key aux would be named after the track or
      // after its number.
      for (const std::string& key : {row.name + " Key", "Track " + num(row.number) + " Key"})
        plan.unwritten.push_back(
            "Aux NOT WRITTEN (aux " + repr(key) + "): the key of " + row.label +
            " (a receive into its channels 3 and up) on an aux track of its own, as faltrix may "
            "make it: the key inputs of plug-ins are the plug-ins element's");
    }
    const std::string count = num(static_cast<std::int64_t>(row.receives.size()));
    // A track with clips stays a track, and its receives move to an aux track beside it. With
    // "Bass Aux" already taken the name becomes "Bass Aux 2".
    if (row.audio_items != 0 || row.midi_items != 0) {
      std::string name = row.name + " Aux";
      for (std::int64_t k = 2; names_seen.count(name) != 0 || candidate_names.count(name) != 0 ||
                               name == row.name;
           ++k)
        name = row.name + " Aux " + num(k);
      a.name = name;
      a.separate_aux = true;
      // The separate aux carries no plug-ins, so both counts copied from the row are set back to
      // 0.
      a.plugins_kept = 0;
      a.plugin_count = 0;
      a.envelope_for_automation = row.volume_envelope || (row.mute_envelope && !a.muted);
      names_seen.insert(row.name);
      if (row.audio_items != 0 || row.midi_items == 0) {
        plan.notes.push_back(row.label + ": it takes " + count +
                             " receive(s) and holds audio item(s) of its own; a Pro Tools aux "
                             "track holds no clips, so its receives are on an aux track " +
                             repr(name) + " of the same fader, pan and mute");
      } else {
        // This branch is reached with MIDI items and no audio items. The name is put into
        // aux_names although no candidate is made.
        plan.unwritten.push_back("Aux NOT WRITTEN (aux " + repr(name) + "): " + row.label +
                                 " takes " + count +
                                 " receive(s) beside its own MIDI item(s): faltrix's MIDI track "
                                 "and its aux are the MIDI element's");
        plan.aux_names.insert(name);
        continue;
      }
    } else if (row.other_items != 0) {
      plan.unwritten.push_back(aux_not_made_note(
          repr(row.name), row.label + " takes receives and holds items of no kind written"));
      plan.aux_names.insert(row.name);
      continue;
    } else {
      // Here the aux track takes the place of the track itself, so it also takes over the missing
      // main output and the folder. A separate aux does not get either.
      a.no_own_output = row.no_direct_output;
      a.folder_parent = row.feeds_parent;
      if (row.pan_envelope)
        plan.unwritten.push_back("Aux pan envelope NOT WRITTEN (aux " + repr(row.name) +
                                 "): as faltrix");
    }
    // This test waits until the name is settled, so that the line names the aux track that would
    // have been made. The continue keeps the candidate out of the plan.
    if (keyed) {
      plan.unwritten.push_back("Aux NOT WRITTEN (aux " + repr(a.name) +
                               "): a receive into channels 3 and up of " + row.label +
                               ", which holds plug-ins: faltrix may take it as a compressor's or "
                               "gate's key input (plug-ins element)");
      plan.aux_names.insert(a.name);
      continue;
    }
    plan.aux_names.insert(a.name);
    candidate_names.insert(a.name);
    c.candidates.push_back(std::move(a));
  }

  // Key aux tracks.
  if (ready && !plan.key_receives.empty()) {
    std::set<std::string> in_use = used_track_names(c);
    // Tracks with MIDI items are added by name because they may be in neither the session tracks
    // nor the candidates at this point.
    for (std::size_t i = 0; i < planned; ++i)
      if (c.rows[i].midi_items != 0) in_use.insert(c.rows[i].name);
    for (auto& [t, keys] : plan.key_receives) {
      for (std::size_t l = 0; l < keys.size(); ++l) {
        double v = 0;
        compat::list_float_at(keys[l].tokens, 0, v);
        const std::int64_t source = whole_number(v) + 1;
        // If the source is itself planned as an aux track, no key aux is made and its entry in
        // key_aux_names stays empty. A separate aux does not count, as it does not stand for the
        // source track.
        if (std::any_of(c.candidates.begin(), c.candidates.end(), [&](const AuxCandidate& a) {
              return a.track_number == source && !a.separate_aux;
            }))
          continue;
        std::string base;
        // The base name is the keyed track's own if it is in the session, then the name of a
        // candidate with its number, and last "Track" with the number. The bounds come first
        // because t counts from one.
        if (t >= 1 && t <= c.rows.size() && !c.rows[t - 1].name.empty() &&
            c.session_tracks.count(c.rows[t - 1].name) != 0) {
          base = c.rows[t - 1].name;
        } else {
          for (const AuxCandidate& a : c.candidates)
            if (a.track_number == static_cast<std::int32_t>(t) && !a.name.empty()) {
              base = a.name;
              break;
            }
          if (base.empty()) base = "Track " + num(t);
        }
        std::string name;
        first_name(in_use, base + " Key", name);
        // The name is reserved at once, so two keys of one track become "Bass Key" and "Bass Key
        // 2".
        in_use.insert(name);
        AuxCandidate k;
        k.name = name;
        k.label = "aux track " + repr(name) + " (the key of track " + num(t) + ")";
        k.track_number = static_cast<std::int32_t>(t);
        k.own_pan_mode = true;
        k.pan_mode = 3;
        ReceiveLine r = keys[l];
        // The key aux takes the signal into its first channels instead of the key channels. Only
        // the copy is changed; the receive in key_receives keeps its channel. Key receives have at
        // least nine tokens, so the index exists.
        r.tokens[8] = "0";
        k.receives.push_back(std::move(r));
        k.key_aux = true;
        k.envelope_index = t >= 1 ? t - 1 : 0;
        plan.key_aux_names[t][l] = name;
        plan.aux_names.insert(name);
        c.candidates.push_back(std::move(k));
      }
    }
  }

  // The bus names, the names in use and whether the pan law is a measured rule.
  c.names_in_use = used_track_names(c);
  // emplace keeps the first candidate of a number. Key aux tracks come last in the list, so they
  // do not replace the aux track that stands for the track itself.
  for (std::size_t i = 0; i < c.candidates.size(); ++i)
    c.candidates_by_number.emplace(c.candidates[i].track_number, i);
  double ml = 0;
  double mr = 0;
  // The law has to have a positive gain and give side gains at the centre. If the lowest flag bit
  // is set the gain also has to be at least 0.59: a gain of 0.5 fails with that bit and passes
  // this last test without it.
  const bool measured = c.law.gain > 0 &&
                        pan_law_gains_checked(c.law.gain, 0, c.law.flags, ml, mr) &&
                        ((c.law.flags & 1u) == 0 || c.law.gain >= 0.59);

  // Layer pans.
  std::size_t built = 0;
  for (const AuxCandidate& a : c.candidates) {
    if (!a.layer_sum) continue;
    const LayerTrack* layer = find_layer_track(a.name);
    if (layer == nullptr) continue;
    const bool all_mono = std::all_of(layer->members.begin(), layer->members.end(),
                                      [](const auto& m) { return m.second == 1; });
    // A build is considered only for balance pan over mono parts, where the pan is off centre or
    // moves. A fixed pan also needs plug-ins on the track, since without them it makes no
    // difference whether the pan comes before or after the chain.
    if (!(a.plugin_count != 0 || a.pan_moves) || !(!a.own_pan_mode || a.pan_mode == 3) ||
        !(std::fabs(a.pan) > 1e-9 || a.pan_moves) || !all_mono)
      continue;
    const TrackScan& row = c.rows[a.envelope_index];
    const std::string reason = layer_pan_reason(c, a, row, measured, built, c.candidates.size());
    if (reason.empty()) {
      c.balance_names.insert(a.name);
      // The count goes into the bus check of the next layer sum, so earlier sums in the list are
      // served first when buses run short.
      ++built;
    } else if (a.pan_moves) {
      // A moving pan that cannot be built is lost and is listed as unwritten. A fixed one still
      // plays through the sends, so it gets only a note.
      plan.unwritten.push_back("Aux pan envelope NOT WRITTEN (aux " + repr(a.name) +
                               "): its pan envelope moves, and what it needs is the pan built "
                               "after the chain from two aux tracks, which cannot be made here: " +
                               reason + "; the aux returns the sum centered");
    } else {
      plan.notes.push_back(tag_note(
          a.label + ": its pan " + signed_text(100 * a.pan, 0) +
              "% is NOT built after its plug-ins: " + reason +
              "; it is in each part's send to the aux, AHEAD of the plug-ins, where a plug-in "
              "that is not linear or makes stereo (a compressor, saturation, a delay, a doubler) "
              "plays it differently from REAPER",
          1));
    }
  }

  // Aux tracks.
  std::size_t on_buses = 0;
  // This needs the balance names chosen just above. Each aux track made is added to the set below,
  // so that plan_aux sees the names of the ones before it.
  c.build_names = balance_names_in_use(c);
  for (const AuxCandidate& a : c.candidates) {
    // The limit is tested before planning, so once 64 aux tracks are on buses the remaining
    // candidates are each named and skipped.
    if (on_buses >= kBusCount) {
      plan.unwritten.push_back(aux_not_made_note(
          repr(a.name),
          "one more track that only receives than the 64 stereo buses faltrix writes into a "
          "session"));
      continue;
    }
    AuxEntry entry;
    if (plan_aux(c, a, entry)) {
      // Tracks fed by plug-in outputs take no bus and do not count toward the limit, just as in
      // hand_out_buses.
      if (!entry.from_plugin_outputs) ++on_buses;
      c.build_names.insert(entry.name);
      plan.aux_tracks.push_back(std::move(entry));
    }
    // A false result from plan_aux only leaves out that one track; an error in the plan ends the
    // run at once, with the tracks planned so far.
    if (!plan.error.empty()) {
      out = std::move(plan);
      return true;
    }
  }

  // The order matters. settle gives the aux tracks their buses, plan_balance follows, and the
  // instruments are dropped after that because the list of added buses is then made from the
  // balance builds too. The key receives come last, on the aux tracks that are left.
  if (settle(c, takers, planned)) {
    plan_balance(c);
    if (plan.error.empty()) {
      drop_unwritten_instruments(plan);
      if (plan.key_pairs_ready) key_receives(c);
    }
  }
  out = std::move(plan);
  return true;
}

bool plan(std::string_view model, const TrackWidths& session_tracks,
          const mm2ptx::InstTracks& inst_tracks, SendsPlan& out, std::string& error,
          double rate) {
  sysutil::TimedStage stage("mmsends:plan");
  // The key is taken before the run, so the entry stands for the tables as they were when planning
  // began.
  MemoKey key = key_now(session_tracks, inst_tracks, rate);
  // The model is compared last, its length first: a hit reads it once.
  for (const MemoEntry& e : memo()) {
    if (!e.key.matches(key) || e.model.size() != model.size() || e.model != model) continue;
    // A hit overwrites both the plan and the error, so text left over from an earlier call does
    // not survive.
    out = e.plan;
    error = e.error;
    return e.result;
  }
  MemoEntry entry;
  entry.model.assign(model);
  entry.key = std::move(key);
  // Failed runs are stored as well: the same inputs give the same error and return value again
  // without another run.
  entry.result = plan_once(model, session_tracks, inst_tracks, entry.plan, entry.error, rate);
  // The oldest entry goes before the new one is added, so the memo never holds more than four
  // plans.
  if (memo().size() >= kMemoEntries) memo().pop_front();
  memo().push_back(std::move(entry));
  out = memo().back().plan;
  error = memo().back().error;
  return memo().back().result;
}

}  // namespace korrin::mmsends
