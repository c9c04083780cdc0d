// Module revconv (track preamble).
#include "convert/ptx_revconv_preamble.h"

#include <cmath>
#include <cstdio>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_colors.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_pan.h"

namespace korrin::revconv {

namespace {

bool has_points(const ptxread::AutoLane& lane) { return !lane.points.empty(); }

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The name index of the track blocks' mixer records, built again when the records change.
const std::vector<ptxread::TrackMix>* indexed_mixes(RevPreambleState& p) {
  const std::vector<ptxread::TrackMix>* mixes = track_blocks().mixes;
  // The index stores positions, not pointers, and is reused while the list's address and size stay
  // the same. Renaming a record or changing its `found` in place triggers no rebuild, so the
  // records must be final before the first lookup.
  if (mixes == p.indexed && (mixes == nullptr || mixes->size() == p.indexed_size)) return mixes;
  p.indexed = mixes;
  p.indexed_size = mixes != nullptr ? mixes->size() : 0;
  p.first_record.clear();
  p.first_present_record.clear();
  if (mixes == nullptr) return nullptr;
  for (std::size_t k = 0; k < mixes->size(); ++k) {
    const ptxread::TrackMix& m = (*mixes)[k];
    // `emplace` leaves an existing key alone, so the earliest record of a name wins. With two
    // records named "A", the first with `found` 0 and the second with 1, `first_record` gives
    // position 0 and `first_present_record` position 1.
    p.first_record.emplace(m.name, k);
    if (m.found != 0) p.first_present_record.emplace(m.name, k);
  }
  return mixes;
}

const ptxread::TrackMix* record_at(const std::vector<ptxread::TrackMix>* mixes, const std::map<std::string, std::size_t>& index,
                                   const std::string& name) {
  // Records with an empty name are indexed like the others, so this test is what keeps a track
  // without a name from matching one.
  if (mixes == nullptr || name.empty()) return nullptr;
  const auto it = index.find(name);
  return it == index.end() ? nullptr : &(*mixes)[it->second];
}

// The first present record, in record order, named `a` or `b`.
const ptxread::TrackMix* first_present_of(const std::vector<ptxread::TrackMix>* mixes, const RevPreambleState& p,
                                          const std::string& a, const std::string& b) {
  const ptxread::TrackMix* x = record_at(mixes, p.first_present_record, a);
  const ptxread::TrackMix* y = record_at(mixes, p.first_present_record, b);
  if (x == nullptr) return y;
  if (y == nullptr) return x;
  // Both pointers lead into the same vector, so the lower address is the earlier record.
  return x < y ? x : y;
}

void report_progress(int index) {
  drusel::Progress* progress = revutil::console().progress;
  if (progress == nullptr) return;
  char text[96];
  std::snprintf(text, sizeof text, "%.24s %lu/%lu", "writing", static_cast<unsigned long>(index),
                static_cast<unsigned long>(state().tracks.tracks.size()));
  progress->step(3, 6, text);
}

// Needs `p.fader_gain` set beforehand, as the volume starts from it. `user_mute` keeps the
// session's own mute whatever is decided here, while `mute` may differ from it.
void mute_values(const RevTrack& track, const ptxread::TrackMix* record, std::uint8_t session_mute,
                 RevTrackPreamble& p) {
  RevState& s = state();
  p.user_mute = session_mute;
  p.strip_mute = 0;
  p.volume = p.fader_gain;
  const bool silent = track.inactive != 0 || track.voice_off != 0;
  // An inactive or voice-off track is muted whatever its session mute says, and is never
  // considered for the pre-fader case below.
  if (session_mute == 0 || silent) {
    p.mute = silent || session_mute != 0 ? 1 : 0;
    return;
  }
  const std::string& key = track.pt_name.empty() ? track.name : track.pt_name;
  if (s.preamble.prefader_send_keys.count(key) == 0) {
    p.mute = 1;
    return;
  }
  // A volume or mute lane rules out the lowered fader: `automation_flags` runs later and sets the
  // volume to 1 where it finds a volume lane, which would undo a 0 written here.
  const bool automated = record != nullptr && record->found != 0 &&
                         (has_points(record->volume_lane) || has_points(record->mute_lane));
  if (!automated) {
    // The send plays on with the fader down, the track itself is silent.
    p.mute = 0;
    // Only `volume` drops to 0; `fader_gain` still holds the level of the session's fader.
    p.volume = 0;
    p.strip_mute = 1;
    s.counts.muted_prefader_unmuted += 1;
    revcounts::append_item(s.notes.muted_prefader_unmuted_text, track.name);
  } else {
    p.mute = 1;
    s.counts.muted_prefader_kept += 1;
    revcounts::append_item(s.notes.muted_prefader_kept_text, track.name);
  }
}

void automation_flags(const ptxread::TrackMix* record, RevTrackPreamble& p) {
  RevState& s = state();
  if (record == nullptr) return;
  const bool v = has_points(record->volume_lane), pa = has_points(record->pan_lane);
  const bool m = has_points(record->mute_lane), t = has_points(record->trim_lane);
  const bool surround = track_blocks().surround_routes.count(record->name) != 0;
  p.stereo_no_surround = record->stereo != 0 && !surround ? 1 : 0;
  p.mono_no_surround = record->stereo == 0 && !surround ? 1 : 0;
  // A stereo track without a surround route goes on even with no lane at all, whereas a mono or
  // surround-routed one needs at least one of the four. A mono track with just a trim lane
  // therefore gets the AUTOMODE default but keeps its volume and pan.
  if (p.stereo_no_surround == 0 && !v && !pa && !m && !t) return;
  p.automode_default = 1;
  s.counts.tracks_set_to_read += 1;
  p.volume_automated = v ? 1 : 0;
  if (v) {
    // Replaces whatever `mute_values` left in `volume`; the strip's level remains available in
    // `fader_gain`.
    p.volume = 1;
    s.counts.faders_parked += 1;
  }
  p.pan_automated = pa ? 1 : 0;
  if (pa) p.pan = 0;
}

void colour_value(const RevTrack& track, RevTrackPreamble& p) {
  RevState& s = state();
  if (s.no_track_colors) return;
  const TrackColorIndex c = track_color_index(s.reading.strip_colors, s.groups.display_colors, track.name, track.pt_name);
  // Source 0 means that no colour was found: `p.colour` keeps its default and only the counter
  // tells of it.
  if (c.source == 0) {
    s.counts.tracks_without_color += 1;
    return;
  }
  p.colour = revutil::pt_color_to_reaper(c.index);
  if (c.source == 1) {
    s.counts.track_colors += 1;
  } else {
    s.counts.tracks_display_colored += 1;
  }
}

// The track's item timebase, counted as the summary tells it: by the timebase written (a
// tick-based or a sample-based track), and, for an audio track, by where the clips stage took
// it from when the track had no playlist of its own.
void timebase_value(const RevTrack& track, RevTrackPreamble& p) {
  RevState& s = state();
  const std::string& key = track.pt_name.empty() ? track.name : track.pt_name;
  if (track.is_midi != 0) {
    // MIDI tracks never reach the `timebase_codes` lookup below; membership in `sample_placed`
    // alone decides between 0 and 1.
    if (s.midi.sample_placed.count(key) != 0) {
      p.timebase = 0;
      s.counts.timebase_time += 1;
      s.counts.sample_tracks += 1;
    } else {
      p.timebase = 1;
      s.counts.timebase_beats_midi += 1;
      s.counts.tick_tracks += 1;
    }
    return;
  }
  const auto& codes = s.tracks.timebase_codes;
  auto it = codes.find(key);
  // The codes may be filed under either name. When neither is known, the timebase keeps its
  // default and no counter moves.
  if (it == codes.end()) it = codes.find(track.name);
  if (it == codes.end()) return;
  p.timebase = it->second;
  if (it->second == 0) s.counts.timebase_time += 1;
  if (it->second == 1) s.counts.timebase_beats_midi += 1;
  if (it->second == 2) s.counts.timebase_beats_audio += 1;
  if (it->second == 0) s.counts.sample_tracks += 1;
  // Each code counts twice, once by the timebase written and once by kind: code 2 raises both
  // `timebase_beats_audio` and `tick_tracks`.
  if (it->second == 1 || it->second == 2) s.counts.tick_tracks += 1;
  // Looked up by the key that matched above, so the origin belongs to the code actually used, even
  // when that was found under the fallback name.
  const auto from = s.tracks.timebase_from.find(it->first);
  if (from == s.tracks.timebase_from.end()) return;
  if (from->second == TimebaseFrom::EveryRecord) s.counts.timebase_unpaired_uniform += 1;
  if (from->second == TimebaseFrom::PositionSize) s.counts.timebase_by_size += 1;
}

}  // namespace

RevTrackPreamble track_preamble(const RevTrack& track, int index) {
  RevState& s = state();
  RevPreambleState& ps = s.preamble;
  report_progress(index);
  const std::vector<ptxread::TrackMix>* mixes = indexed_mixes(ps);

  RevTrackPreamble p;
  p.pan = track.side;
  p.fader_gain = 1;
  std::uint8_t session_mute = 0;

  // The track's mixer record by its Pro Tools name; a MIDI track without one takes its MIDI
  // strip's mute.
  const ptxread::TrackMix* record = record_at(mixes, ps.first_record, track.pt_name);
  if (record != nullptr && record->found != 0) {
    // Decibels to linear gain: 0 dB gives 1, -20 dB gives 0.1 and +20 dB gives 10.
    p.fader_gain = std::pow(10.0, record->fader_db / 20);
    session_mute = record->muted != 0 ? 1 : 0;
    // A track named as one side of a split pair keeps the pan from `track.side`; the strip's pan
    // would replace its place on the left or right.
    if (!holds(track.name, " [L]") && !holds(track.name, " [R]")) {
      p.pan = revutil::pan_position(record->pan, record->pan_right, record->stereo != 0);
    }
    // Comes after the pan assignment so that a surround-routed track ends centred, split names
    // included.
    if (track_blocks().surround_routes.count(track.pt_name) != 0) p.pan = 0;
  } else if (track.is_midi != 0) {
    // Reached also when a record exists under the name but was not read from a strip, not just
    // when there is none.
    const auto& strips = s.reading.midi_mutes;
    const auto it = strips.find(track.pt_name.empty() ? track.name : track.pt_name);
    if (it != strips.end()) {
      session_mute = it->second.muted != 0 ? 1 : 0;
      if (session_mute != 0) s.counts.midi_tracks_muted += 1;
      if (it->second.lane_rejected != 0) s.counts.midi_lanes_dropped += 1;
    }
  }

  // The order of these steps matters because three of them write `volume`: the mute first, then
  // the volume lane, then the VCA level, and the last one to apply wins.
  mute_values(track, record, session_mute, p);
  // This lookup accepts either name and only present records, so it can return a different record
  // from the one used for fader and mute above.
  automation_flags(present_mix_record(track.pt_name, track.name), p);

  // A VCA master plays at its own fader's level.
  const auto vca = s.notes.vca_master_levels.find(track.name);
  // Looked up by `track.name` alone. It overrides even the 0 of a lowered fader, while
  // `fader_gain` stays as it was.
  if (vca != s.notes.vca_master_levels.end()) p.volume = std::pow(10.0, vca->second / 20);

  colour_value(track, p);
  timebase_value(track, p);
  return p;
}

const ptxread::TrackMix* present_mix_record(const std::string& a, const std::string& b) {
  RevPreambleState& ps = state().preamble;
  return first_present_of(indexed_mixes(ps), ps, a, b);
}

void bind_track_preamble(RevState& s) {
  track_blocks().preamble = track_preamble;
  revrpp::WriterState& w = revrpp::writer();
  // `emplace` keeps an index that the writer already holds for a name, so entries from an earlier
  // call are not replaced.
  for (const auto& [name, index] : s.reading.strip_colors) w.colour_indices.emplace(name, index);
  for (const std::string& name : s.reading.strip_colors_other) w.other_colours.insert(name);
}

void take_prefader_sources(RevState& s) {
  const std::vector<RevTrack>& tracks = s.tracks.tracks;
  for (const std::int32_t i : s.send_plan.prefader_sources) {
    // Indexes outside the track list are skipped. The sign is tested first because a negative
    // value cast to `size_t` would become a huge one.
    if (i < 0 || static_cast<std::size_t>(i) >= tracks.size()) continue;
    const RevTrack& t = tracks[static_cast<std::size_t>(i)];
    // The key must be formed exactly as in `mute_values`, or the lookup there misses and the track
    // is simply muted. Keys are only added, and several sources with the same key merge into one.
    s.preamble.prefader_send_keys.insert(t.pt_name.empty() ? t.name : t.pt_name);
  }
}

}  // namespace korrin::revconv
