// Module revconv (track middle).
#include "convert/ptx_revconv_trackmid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "platform/process.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_receive.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_pan.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool has_points(const ptxread::AutoLane& lane) { return !lane.points.empty(); }
// The Pro Tools name, or the written name for a track without one. The send plan, the surround
// tables and the panner lookups are asked with this key, and some of them fall back on the written
// name.
std::string key_of(const RevTrack& t) { return t.pt_name.empty() ? t.name : t.pt_name; }
// Rounds up to whole channel pairs: 5 gives 6, while 6 stays 6 and 0 stays 0.
int even(int n) { return n + (n & 1); }

// A table's value under the key, else under the name; 0 when neither.
int width_in(const std::map<std::string, int>* table, const std::string& key, const std::string& name) {
  if (table == nullptr) return 0;
  auto it = table->find(key);
  if (it == table->end()) it = table->find(name);
  return it == table->end() ? 0 : it->second;
}

// Null both when no panner step is bound and when the step knows no panner for the key.
const RevPannerFacts* panner_of(const std::string& key) {
  const RevTrackMiddle& m = track_middle();
  return m.panner ? m.panner(key) : nullptr;
}

// Declared ahead because the index below is built with it.
bool has_lanes(const ptxread::TrackMix& m);

// The mixer records by name: the first present one, and the first present one with lanes; built
// again when the list has changed size (one index per conversion in practice).
struct MixIndex {
  const std::vector<ptxread::TrackMix>* list = nullptr;
  size_t size = 0;
  // Positions in `list`, not pointers, so that two hits can be compared by record order.
  std::map<std::string, size_t> first, first_with_lanes;
};

MixIndex mix_records;  // emptied by bind_track_middle before each conversion

// Rebuilds when the list's address or size differs from what was indexed. A rename or a lane added
// in place changes neither and goes unnoticed, so the records must be final before the first
// lookup.
MixIndex& mix_index() {
  MixIndex& index = mix_records;
  const std::vector<ptxread::TrackMix>& mixes = state().reading.track_mix;
  if (index.list != &mixes || index.size != mixes.size()) {
    index = MixIndex{&mixes, mixes.size(), {}, {}};
    for (size_t k = 0; k < mixes.size(); ++k) {
      if (mixes[k].found == 0 || mixes[k].name.empty()) continue;
      // `emplace` leaves an existing entry alone, so among records of the same name the earliest
      // one stays.
      index.first.emplace(mixes[k].name, k);
      if (has_lanes(mixes[k])) index.first_with_lanes.emplace(mixes[k].name, k);
    }
  }
  return index;
}

// The first present mixer record named like either name, in record order (with lanes, when
// asked).
const ptxread::TrackMix* present_mix(const std::string& other, const std::string& name, bool with_lanes = false) {
  const MixIndex& index = mix_index();
  const std::map<std::string, size_t>& table = with_lanes ? index.first_with_lanes : index.first;
  size_t best = SIZE_MAX;
  // Both names are tried and the lower position wins, whichever name it came from: with `other` at
  // 7 and `name` at 3, record 3 is returned. An empty name is skipped.
  for (const std::string* n : {&other, &name}) {
    if (n->empty()) continue;
    auto it = table.find(*n);
    if (it != table.end()) best = std::min(best, it->second);
  }
  // Points into the session's record vector, so it holds only as long as that vector is not
  // changed.
  return best == SIZE_MAX ? nullptr : &(*index.list)[best];
}

// A dual-pan record counts even when its lanes hold no points, so the envelope step still finds
// it.
bool has_lanes(const ptxread::TrackMix& m) {
  return has_points(m.volume_lane) || has_points(m.mute_lane) || has_points(m.pan_lane) || has_points(m.trim_lane) ||
         m.dual_pan != 0;
}

// An instrument track whose plug-in outputs leave ahead of a fader, pan or lane that is set.
bool not_neutral(const ptxread::TrackMix& m) {
  if (std::fabs(m.fader_db) > 1e-9) return true;
  // A stereo strip is neutral with its two pans hard apart at -100 and 100, a mono one with its
  // pan at 0.
  if (m.stereo != 0 ? (m.pan != -100 || m.pan_right != 100) : m.pan != 0) return true;
  return has_points(m.volume_lane) || has_points(m.pan_lane) || has_points(m.pan_right_lane) ||
         has_points(m.trim_lane);
}

const RevKeySources* keys_of(const std::string& key) {
  const auto& table = state().send_plan.key_input_sources;
  auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

RevTrackMiddle& track_middle() {
  static RevTrackMiddle middle;
  return middle;
}

// The static is filled on the first call, so a later change of the variable has no effect. Unset,
// or any value other than "0", means on.
bool plugin_outputs_prefader() {
  static const bool on = [] {
    std::string v;
    return !sysutil::env_value("PTX_POPRE", v) || v != "0";
  }();
  return on;
}

// Starts from 2 and lets each reason raise the count, never lower it. It also sets the per-track
// marks that `write_channel_lines` reads and adds to the counters, so a second call for the same
// track would count it twice.
int middle_channel_count(const RevTrack& track, int index) {
  RevState& s = state();
  RevTrackMiddle& m = track_middle();
  const std::string key = key_of(track);
  const RevKeySources* keys = keys_of(key);
  int count = 2;
  m.index = index;
  // A track whose first key source is itself is not treated as keyed and gets no extra channels.
  m.keyed = keys != nullptr && keys->first >= 0 && keys->first != index;
  // Channels 1/2 carry the track, 3/4 the first key and one more pair each further key: two
  // further sources give 4 + 2 * 2 = 8.
  if (m.keyed) count = 4 + 2 * static_cast<int>(keys->further.size());
  // Holds until another reason to be wide turns up. Most reasons below clear it even when they do
  // not raise the count, because the track's own signal may then use channels above 2.
  m.keys_only = m.keyed;

  const std::map<std::string, int>& wide = s.tracks.surround_widths;
  const int wide_width = width_in(&wide, key, track.name);
  if (wide_width > 0) {
    count = std::max(count, wide_width);
    m.keys_only = false;
  }
  // The key is passed twice, so this table has no fallback on the written name.
  if (const int bus = width_in(m.input_bus_widths, key, key); bus > 0) {
    count = std::max(count, even(bus));
    s.counts.surround_auxes += 1;
    m.keys_only = false;
  }
  if (const RevPannerFacts* panner = panner_of(key)) {
    // The text is made here because the index is at hand for the seed: a fixed base plus the index
    // gives each track its own seed, the same one for the same index.
    if (m.panner_text) m.panner_texts[key] = m.panner_text(key, 0x53555200u + static_cast<std::uint32_t>(index));
    count = std::max(count, even(panner->bus_channels));
    m.keys_only = false;
  }
  // The stem format is only asked when the surround widths have no entry under either name. It
  // must exceed the count so far: a stem of 6 lifts a keyed track from 4 to 6, while a stem of 4
  // changes nothing and leaves `keys_only` set.
  if (wide.count(key) == 0 && wide.count(track.name) == 0) {
    const int stem = even(width_in(m.stem_widths, key, track.name));
    if (stem > count) {
      count = stem;
      s.counts.wide_tracks_kept += 1;
      m.keys_only = false;
    }
  }
  const auto need = s.send_plan.plugin_output_need.find(key);
  if (need != s.send_plan.plugin_output_need.end()) {
    count = std::max(count, static_cast<int>(need->second));
    m.keys_only = false;
  }
  return count;
}

void write_channel_lines(std::string& out, const RevTrack& track, int index, int channels) {
  RevState& s = state();
  RevTrackMiddle& m = track_middle();
  const RevSendPlan& plan = s.send_plan;
  const std::string key = key_of(track);
  // The marks belong to the track counted last. If that was another track, or the channel count
  // came from elsewhere, they are set here; the returned count is dropped and `channels` stays in
  // force.
  if (m.index != index) middle_channel_count(track, index);
  const bool main_send = track_blocks().no_master_send.count(key) == 0;
  // Limits the master send to channels 1/2, so that the key signals on the higher channels are not
  // heard in the mix.
  if (main_send && m.keys_only) {
    out += "    MAINSEND_NCH 2\n";
    s.counts.keyed_tracks_12 += 1;
  }

  // Key inputs: the first on channels 3/4, each further one two channels up.
  if (m.keyed) {
    // `keyed` is set only when this key has an entry, so the pointer is not null here.
    const RevKeySources& keys = *keys_of(key);
    // Mode 1 takes the source ahead of its FX. The destination channel counts from 0, so 2 means
    // channels 3/4.
    revrpp::appendf(out, "    AUXRECV %d 1 1 0 0 0 0 0 2 -1:U 4177951 -1 ''\n", static_cast<int>(keys.first));
    for (size_t n = 0; n < keys.further.size(); ++n) {
      // `n` still advances past the track itself, so its pair stays empty and the later keys keep
      // their channels: the source at n = 1 goes to 2 * 1 + 4 = 6, which is channels 7/8.
      if (keys.further[n] == index) continue;
      revrpp::appendf(out, "    AUXRECV %d 1 1 0 0 0 0 0 %d -1:U 4177951 -1 ''\n", static_cast<int>(keys.further[n]),
                      static_cast<int>(2 * n + 4));
    }
  }

  // Plug-in outputs of instruments that play into this track.
  if (auto feeds = plan.plugin_output_feeds.find(key); feeds != plan.plugin_output_feeds.end()) {
    for (const auto& [source, channel] : feeds->second) {
      // The source indexes the output list below, so the track itself and any index outside the
      // list are passed over.
      if (source == index || source < 0 || static_cast<size_t>(source) >= s.tracks.tracks.size()) continue;
      const RevTrack& from = s.tracks.tracks[static_cast<size_t>(source)];
      // REAPER's send modes: 0 is post-fader, 3 is pre-fader but after the FX. An instrument
      // without a mixer record stays at 0.
      int mode = 0;
      if (plugin_outputs_prefader()) {
        const ptxread::TrackMix* rec = present_mix(from.pt_name, from.name);
        if (rec != nullptr && not_neutral(*rec)) {
          mode = 3;
          s.counts.instrument_outputs_prefader += 1;
          s.notes.instrument_outputs_prefader_text +=
              "\n        " + revutil::line_safe_text(key_of(from)) + " -> " + revutil::line_safe_text(key);
        }
      }
      revrpp::appendf(out, "    AUXRECV %d %d 1 0 0 0 0 %d 0 -1:U 4177951 -1 ''\n", static_cast<int>(source), mode,
                      static_cast<int>(channel));
    }
  }

  // Main outputs routed into this track's bus: a surround source sends all its channels.
  if (auto feeds = plan.bus_feeds.find(key); feeds != plan.bus_feeds.end()) {
    // Runs parallel to the feed list by position; it may be absent or shorter, and -1 then means
    // that no channel was picked.
    const auto picked = plan.bus_feed_channels.find(key);
    for (size_t n = 0; n < feeds->second.size(); ++n) {
      const std::int32_t source = feeds->second[n];
      int field = 0;
      const std::int32_t channel =
          picked != plan.bus_feed_channels.end() && n < picked->second.size() ? picked->second[n] : -1;
      if (channel >= 0) {
        // The channels of the bus this track takes.
        field = channel;
      } else if (source >= 0 && static_cast<size_t>(source) < s.tracks.tracks.size()) {
        const RevTrack& from = s.tracks.tracks[static_cast<size_t>(source)];
        const std::string from_key = key_of(from);
        int width = width_in(&s.tracks.surround_widths, from_key, from.name);
        // A recorded panner's bus width replaces the table's width, even when it is smaller.
        if (const RevPannerFacts* panner = panner_of(from_key)) width = panner->bus_channels;
        const int w = even(width);
        // REAPER keeps the number of source channel pairs from bit 10 up: a width of 5 rounds to 6
        // and gives 1024 * 3 = 3072. A source wider than this track's `channels` stays at 0, the
        // plain stereo pair.
        if (w > 2 && w <= channels) field = 1024 * (w / 2);
      }
      revrpp::appendf(out, "    AUXRECV %d 0 1 0 0 0 0 %d 0 -1:U 4177951 -1 ''\n", static_cast<int>(source), field);
      s.counts.outputs_into_bus_aux += 1;
    }
  }
}

void write_chain_and_envelopes(std::string& out, const RevTrack& track, int index, int channels) {
  RevState& s = state();
  RevTrackBlocks& tb = track_blocks();
  revrpp::WriterState& w = revrpp::writer();
  const std::string key = key_of(track);

  // FX chain; a track delivered frozen gets an empty chain, its real one goes to the freeze text.
  const RevKeySources* keys = keys_of(key);
  const bool keyed = keys != nullptr && keys->first >= 0;
  std::string* frozen = tb.frozen_items ? tb.frozen_items(track, index) : nullptr;
  if (frozen != nullptr) out += "    <FXCHAIN\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n    >\n";
  if (tb.fx_chain) tb.fx_chain(frozen != nullptr ? *frozen : out, key, keyed, channels);

  // The receives of sends.
  write_send_receives(out, key, track.name, index);

  // An alternate playlist without a parent is written muted (its MUTESOLO line says so).
  if (!holds(track.name, "[alt takes]") && holds(track.name, "[alt playlist]")) s.counts.alt_playlists_unmatched += 1;

  // Fixed lanes of a track with alternate playlists.
  if (!track.lanes.empty()) {
    // The main playlist takes the first lane, hence the extra one: two alternates give ITEMLANES 3
    // and three names on the LANENAME line.
    revrpp::appendf(out, "    FIXEDLANES 9 0 0 0 0\n    LANESOLO 1 0 0 0 0 0 0 0\n    ITEMLANES %d\n",
                    static_cast<int>(track.lanes.size()) + 1);
    out += "    LANENAME " + revutil::quote_rpp(track.pt_name);
    for (const RevLane& lane : track.lanes) out += " " + revutil::quote_rpp(lane.name);
    out += "\n";
  }

  // Envelopes.
  int points = 0;
  // Asks for the first record with lanes, so an earlier record of the same name without any does
  // not hide it.
  if (const ptxread::TrackMix* rec = present_mix(track.pt_name, track.name, true)) {
    const RevPannerFacts* panner = panner_of(rec->name);
    const bool odd_pan = s.reading.control_slot_tracks.count(rec->name) != 0;
    // The plain pan lane is not written for a track with a surround panner or listed control
    // slots; it is only counted as dropped.
    const bool pan_left_out = odd_pan || panner != nullptr;
    if (pan_left_out && has_points(rec->pan_lane)) {
      s.counts.surround_pan_auto_dropped += 1;
      if (panner != nullptr && (panner->stereo || panner->control_lanes <= 6)) s.counts.surround_pan_lanes_dropped += 1;
    }
    points += revrpp::write_envelope(out, "VOLENV2", rec->volume_lane, revrpp::kVolume, "    ", false);
    // Back to 1 between the two volume envelopes, so that a scale set for the fader lane does not
    // carry over to the trim lane.
    w.volume_scale = 1;
    points += revrpp::write_envelope(out, "MUTEENV", rec->mute_lane, revrpp::kMute, "    ", false);
    if (!pan_left_out) points += revrpp::write_envelope(out, "PANENV2", rec->pan_lane, revrpp::kPan, "    ", false);
    points += revrpp::write_envelope(out, "VOLENV3", rec->trim_lane, revrpp::kVolume, "    ", false);
    if (revutil::needs_dual_pan(*rec) && panner == nullptr) {
      points += revrpp::write_envelope(out, "DUALPANENVL", rec->pan_left_lane, revrpp::kDualPan, "    ", true);
      points += revrpp::write_envelope(out, "DUALPANENV", rec->pan_right_lane, revrpp::kDualPan, "    ", true);
    }
    if (points > 0) {
      s.counts.auto_points += static_cast<std::uint32_t>(points);
      s.counts.auto_tracks += 1;
    }
  } else if (track.is_midi != 0 && present_mix(track.pt_name, track.name) == nullptr) {
    const auto& mutes = s.reading.midi_mutes;
    auto it = mutes.find(key);
    if (it != mutes.end() && it->second.muted != 0 && it->second.lane_valid != 0 && has_points(it->second.lane)) {
      points = revrpp::write_envelope(out, "MUTEENV", it->second.lane, revrpp::kMute, "    ", false);
      if (points > 0) {
        s.counts.auto_points += static_cast<std::uint32_t>(points);
        s.counts.auto_tracks += 1;
        s.counts.midi_tracks_mute_lanes += 1;
      }
    }
  }
}

void write_send_receives(std::string& out, const std::string& key, const std::string& name, int index) {
  RevState& s = state();
  RevTrackMiddle& m = track_middle();
  const auto& destinations = s.send_plan.send_destinations;
  auto sends = destinations.find(key);
  // The name is tried only when the key has no entry; the two lists are never merged.
  if (sends == destinations.end()) sends = destinations.find(name);
  if (sends != destinations.end()) {
    for (const RevSend& send : sends->second) {
      // A send back into its own track would be a feedback loop.
      if (send.source == index) continue;
      revrpp::ReceiveRec receive;
      receive.mode = send.mode;
      receive.pan = send.written_pan;
      receive.gain = send.written_gain;
      receive.phase_value = send.prefader_polarity;
      receive.level_lane = send.fader_lane;
      receive.pan_points = send.pan_points;
      receive.gain_points = send.gain_points;
      receive.channel = send.channel;
      const int points = revrpp::write_receive(out, send.source, send.level_db, send.post_fader != 0, send.level_lane,
                                               send.mute_lane, send.pan, send.polarity, send.entry, receive);
      // A negative result is taken as 0, since the cast would turn -1 into 4294967295.
      s.counts.send_auto_points += static_cast<std::uint32_t>(std::max(points, 0));
      s.counts.sends_written += 1;
      // `insert` reports a new name only once, so a track fed by three sends counts as one return
      // track.
      if (m.receiving_tracks.insert(name).second) s.counts.return_tracks += 1;
    }
  }
}

void take_return_inputs(RevState& s) {
  // The destinations no written track takes, in name order (the plan's map keeps that order).
  std::set<std::string> written;
  // Both names go in, because `write_send_receives` finds a destination under either.
  for (const RevTrack& t : s.tracks.tracks) {
    written.insert(t.name);
    if (!t.pt_name.empty()) written.insert(t.pt_name);
  }
  RevReturnInputs& in = s.extra.returns;
  in.destinations.clear();
  for (const auto& [name, sends] : s.send_plan.send_destinations)
    if (written.count(name) == 0) in.destinations.push_back(name);
  in.key_source_buses = s.send_plan.key_source_buses;
  // Captures nothing and reads the send plan when it is called, so the plan must still be in place
  // when the return tracks are written.
  in.receives = [](std::string& out, const std::string& destination) {
    write_send_receives(out, destination, destination, -1);
  };
}

// Call it after `reset_track_blocks`, which would empty the three steps again, and before the
// tables and panner steps of the track middle are filled, since it clears them.
void bind_track_middle() {
  track_middle() = RevTrackMiddle{};
  // A new conversion may hold its records at the same address and in the same number, which the
  // check in `mix_index` could not tell apart.
  mix_records = MixIndex{};
  RevTrackBlocks& tb = track_blocks();
  tb.channel_count = middle_channel_count;
  tb.channel_lines = write_channel_lines;
  tb.chain_and_envelopes = write_chain_and_envelopes;
}

}  // namespace korrin::revconv
