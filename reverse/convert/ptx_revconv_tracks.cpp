// Module revconv: the tracks stage's first part: the entry names and their flags, the parents
// of alternate playlists, the grouping of the session's channel entries into output tracks
// (stereo pairs merged with the two channel clips of each stereo clip joined, the two channel
// entries of a stereo track's alternate playlist paired alike, multichannel legs folded, the
// rest one track each), and the first folding of alternate playlists into their parent tracks
// as lanes.
#include "convert/ptx_revconv_tracks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_legs.h"
#include "convert/ptx_revconv_media.h"
#include "convert/ptx_revconv_state.h"

namespace korrin::revconv {

namespace {

constexpr size_t kMostLegs = 64;  // the widest run folded into one multichannel track
constexpr double kSameTime = 1e-9;

bool same_gain_line(const std::vector<ClipGainPoint>& a, const std::vector<ClipGainPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].position != b[k].position || a[k].db != b[k].db) return false;
  return true;
}

bool same_effects(const std::vector<ClipEffectParam>& a, const std::vector<ClipEffectParam>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].name != b[k].name || a[k].value != b[k].value) return false;
  return true;
}

// The left and right channel clips of one stereo clip: one file over one span of the timeline
// and of the file, played alike (mute, rate, pitch, warp, gain, fades, polarity, effects).
bool one_stereo_clip(const RevClip& l, const RevClip& r) {
  return !l.file_name.empty() && l.file_name == r.file_name && l.position == r.position &&
         l.length == r.length && l.source_offset == r.source_offset && l.muted == r.muted &&
         l.playrate == r.playrate && l.pitch == r.pitch && l.stretch_markers == r.stretch_markers &&
         l.has_gain == r.has_gain && l.gain_db == r.gain_db && same_gain_line(l.gain_line, r.gain_line) &&
         l.fade_in_length == r.fade_in_length && l.fade_out_length == r.fade_out_length &&
         l.fade_in_shape == r.fade_in_shape && l.fade_out_shape == r.fade_out_shape &&
         l.fade_in_curve == r.fade_in_curve && l.fade_out_curve == r.fade_out_curve &&
         l.fade_in_envelope == r.fade_in_envelope && l.fade_out_envelope == r.fade_out_envelope &&
         l.polarity == r.polarity && l.ara_record == r.ara_record && l.loop_pass == r.loop_pass &&
         same_effects(l.active_effects, r.active_effects);
}

// The place a clip takes of the timeline and of its file, as a key: the two channel clips of
// one stereo clip share it exactly (both legs' positions come from the same stored numbers).
std::string place_key(const RevClip& c) {
  std::string key = c.file_name;
  for (const double v : {c.position, c.length, c.source_offset}) {
    key += '\0';
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  return key;
}

// The stereo clip's name as Pro Tools shows it: the common name of its channel clips, which
// Pro Tools names with ".L" and ".R" after it. Empty when the two are not named so.
std::string stereo_clip_name(const std::string& left, const std::string& right) {
  if (left.size() < 3 || right.size() != left.size()) return {};
  const std::size_t stem = left.size() - 2;
  if (left.compare(stem, 2, ".L") != 0 || right.compare(stem, 2, ".R") != 0 ||
      left.compare(0, stem, right, 0, stem) != 0)
    return {};
  return left.substr(0, stem);
}

// The clips of a stereo pair's two legs: a left clip and a right clip of one stereo clip become
// that one clip, centred, which REAPER plays as one item of the stereo file (each leg alone
// would play the whole file panned hard to its side); every other clip keeps its leg's side.
// Each right clip is taken once, the first of its place that plays alike.
std::vector<RevClip> pair_legs(std::vector<RevClip> left, const std::vector<RevClip>& right) {
  std::unordered_map<std::string, std::vector<size_t>> by_place;
  for (size_t k = 0; k < right.size(); ++k)
    if (!right[k].file_name.empty()) by_place[place_key(right[k])].push_back(k);
  std::vector<bool> taken(right.size(), false);
  for (RevClip& c : left) {
    c.side = -1;
    if (c.file_name.empty()) continue;
    const auto it = by_place.find(place_key(c));
    if (it == by_place.end()) continue;
    for (const size_t k : it->second) {
      if (taken[k] || !one_stereo_clip(c, right[k])) continue;
      taken[k] = true;
      c.side = 0;
      // The item is named as the stereo clip; the clip keeps its left channel's name, under
      // which the clip tables know it.
      c.take_name = stereo_clip_name(c.name, right[k].name);
      break;
    }
  }
  std::vector<RevClip> clips = std::move(left);
  clips.reserve(clips.size() + right.size());
  for (size_t k = 0; k < right.size(); ++k) {
    if (taken[k]) continue;
    clips.push_back(right[k]);
    clips.back().side = 1;
  }
  return clips;
}

// The channel suffixes by which Pro Tools names the clips (and files) of a multichannel track's
// legs: ".A1" ... for a track of numbered channels, and the channel names of its surround
// layouts.
constexpr const char* kLegNames[] = {"L",   "C",   "R",   "Ls",  "Rs",  "LFE", "Lc", "Rc",
                                     "Cs",  "S",   "Lss", "Rss", "Lsr", "Rsr", "Lw", "Rw",
                                     "Lts", "Rts", "Ltf", "Rtf", "Ltr", "Rtr", "Ltm", "Rtm",
                                     "Lrs", "Rrs", "Vhl", "Vhr", "Ts",  "M"};

}  // namespace

std::string leg_stem(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  const std::string_view suffix = std::string_view(name).substr(dot + 1);
  const bool numbered = suffix.size() >= 2 && suffix[0] == 'A' &&
                        suffix.find_first_not_of("0123456789", 1) == std::string_view::npos;
  const bool named = std::any_of(std::begin(kLegNames), std::end(kLegNames),
                                 [suffix](const char* leg) { return suffix == leg; });
  return numbered || named ? name.substr(0, dot) : name;
}

namespace {

struct Grouping {
  RevState& s;
  RevTracksStage& t;

  // The timebase code of the entry at position i, where the clips stage decided one.
  void write_timebase(size_t i, const std::string& name) {
    if (i >= s.reading.entry_list.size()) return;
    const auto decided = s.clips.tick_based.find(s.reading.entry_list[i]);
    if (decided == s.clips.tick_based.end()) return;
    t.timebase_codes[name] = decided->second ? 2 : 0;
    const auto from = s.clips.timebase_from.find(s.reading.entry_list[i]);
    if (from != s.clips.timebase_from.end()) t.timebase_from[name] = from->second;
  }

  void mark_unnamed(size_t i, RevTrack& track) {
    if (!t.entries[i].unnamed) return;
    track.freeze_renders = 1;
    track.frozen_track = t.entries[i].attributed;
  }

  void stereo(size_t i) {
    RevTrack track = t.seeds[i];
    track.pt_name = track.name;
    track.side = 0;
    t.channel_counts[track.name] = 2;
    write_timebase(i, track.name);
    mark_unnamed(i, track);
    track.clips = pair_legs(std::move(track.clips), t.seeds[i + 1].clips);
    // Stable: at one position the left leg's clip comes before the right leg's.
    revutil::sort_clips(track.clips);
    t.tracks.push_back(std::move(track));
    ++s.counts.stereo_merged;
  }

  // The files that the legs' clips at m play, in the legs' order, when they differ (legs kept
  // as a file each); empty when every leg plays the lead's file (the channels of one file).
  std::vector<std::string> leg_files(size_t first, size_t n, size_t m) const {
    const RevClip& lead = t.seeds[first].clips[m];
    bool differ = false;
    for (size_t k = first + 1; k < first + n; ++k) differ = differ || t.seeds[k].clips[m].file_name != lead.file_name;
    if (!differ) return {};
    std::vector<std::string> paths;
    const revreports::MediaLookup lookup = media_lookup(s);
    for (size_t k = first; k < first + n; ++k) paths.push_back(revreports::audio_folders(lookup, t.seeds[k].clips[m].file_name));
    return paths;
  }

  bool folds(size_t first, size_t n) const {
    const std::vector<RevClip>& lead = t.seeds[first].clips;
    if (lead.empty()) return false;
    // Legs of a file each fold when their clips play one span of their files and the files can
    // be one interleaved copy; else each stays a track of its own file.
    for (size_t k = first + 1; k < first + n; ++k) {
      const std::vector<RevClip>& leg = t.seeds[k].clips;
      if (leg.size() != lead.size()) return false;
      for (size_t m = 0; m < lead.size(); ++m)
        if (leg[m].file_name != lead[m].file_name && leg[m].source_offset_samples != lead[m].source_offset_samples)
          return false;
    }
    for (size_t m = 0; m < lead.size(); ++m) {
      const std::vector<std::string> paths = leg_files(first, n, m);
      std::string why;
      if (!paths.empty() && !legs_interleave(paths, why)) return false;
    }
    for (size_t k = first; k < first + n; ++k) {
      if (t.entries[k].alternate) return false;
      const std::vector<RevClip>& leg = t.seeds[k].clips;
      if (leg.size() != lead.size()) return false;
      for (size_t m = 0; m < lead.size(); ++m) {
        // The legs' clips are one clip of the track: named alike but for the leg's suffix.
        if (leg_stem(leg[m].name) != leg_stem(lead[m].name) || std::fabs(leg[m].position - lead[m].position) > kSameTime ||
            std::fabs(leg[m].length - lead[m].length) > kSameTime)
          return false;
      }
    }
    return true;
  }

  void multichannel(size_t first, size_t n) {
    RevTrack track = t.seeds[first];
    track.pt_name = track.name;
    track.side = 0;
    write_timebase(first, track.name);
    mark_unnamed(first, track);
    t.channel_counts[track.name] = static_cast<int>(n);
    // Each clip plays every channel of the track: its item is named as the clip Pro Tools shows,
    // without the first leg's suffix.
    for (size_t m = 0; m < track.clips.size(); ++m) {
      RevClip& c = track.clips[m];
      c.side = 0;
      if (const std::string stem = leg_stem(c.name); stem != c.name) c.take_name = stem;
      c.leg_files = leg_files(first, n, m);
    }
    t.surround_widths[track.name] = static_cast<int>(n);
    t.tracks.push_back(std::move(track));
    ++s.counts.surround_folded;
  }

  // The alternate playlist's record as a lane of its parent track, named after both.
  static void as_lane(RevTrack& track, const RevEntry& entry) {
    track.parent = entry.parent;
    track.playlist_name = entry.name;
    track.name = entry.parent + " [lane: " + entry.name + "]";
  }

  // The two channel entries of one alternate playlist of a stereo track, whose parent is known:
  // one record for the playlist's lane, its clips paired as the track's own playlist's are (the
  // two channel clips of one stereo clip joined, the rest each at its side), so that the lane
  // plays as the track would instead of as two unpanned lanes of one channel each.
  void alternate_pair(size_t first) {
    RevTrack track = t.seeds[first];
    track.pt_name.clear();
    as_lane(track, t.entries[first]);
    track.clips = pair_legs(std::move(track.clips), t.seeds[first + 1].clips);
    revutil::sort_clips(track.clips);
    t.tracks.push_back(std::move(track));
  }

  void single(size_t k, size_t first, size_t n, bool keep_alternates) {
    const RevEntry& entry = t.entries[k];
    if (entry.alternate && (!keep_alternates || entry.left_out)) return;
    RevTrack track = t.seeds[k];
    mark_unnamed(k, track);
    if (!entry.alternate) {
      t.channel_counts[track.name] = static_cast<int>(n);
      write_timebase(k, track.name);
      track.pt_name = track.name;
    } else {
      track.pt_name.clear();
      if (!entry.parent.empty()) {
        as_lane(track, entry);
      } else {
        track.name += " [alt playlist]";
      }
    }
    if (n == 2) {
      const bool left = k == first;
      track.side = left ? -1 : 1;
      track.name += left ? " [L]" : " [R]";
    }
    t.tracks.push_back(std::move(track));
  }
};

// The first folding: every alternate playlist whose parent is a track of the list becomes a
// lane of that track; alternate playlists whose parent is not in the list go after the rest.
void fold_lanes(RevState& s, std::vector<RevTrack>& tracks) {
  std::vector<bool> used(tracks.size(), false);
  std::unordered_map<std::string, std::vector<size_t>> by_parent;
  for (size_t u = 0; u < tracks.size(); ++u)
    if (!tracks[u].parent.empty()) by_parent[tracks[u].parent].push_back(u);
  std::vector<RevTrack> out;
  out.reserve(tracks.size());
  for (size_t k = 0; k < tracks.size(); ++k) {
    if (used[k] || !tracks[k].parent.empty()) continue;
    used[k] = true;
    RevTrack& track = tracks[k];
    if (!track.pt_name.empty()) {
      if (auto it = by_parent.find(track.pt_name); it != by_parent.end()) {
        for (size_t u : it->second) {
          if (used[u]) continue;
          used[u] = true;
          track.lanes.push_back(RevLane{tracks[u].playlist_name, std::move(tracks[u].clips)});
          ++s.counts.fixed_lane_tracks;
        }
        by_parent.erase(it);
      }
    }
    out.push_back(std::move(track));
  }
  for (size_t k = 0; k < tracks.size(); ++k)
    if (!used[k]) out.push_back(std::move(tracks[k]));
  tracks = std::move(out);
}

}  // namespace

void prepare_entry_names(const std::vector<std::string>& track_names) {
  RevState& s = state();
  RevTracksStage& t = s.tracks;
  const std::unordered_set<std::string> real(track_names.begin(), track_names.end());
  t.entries.clear();
  t.seeds.clear();
  std::string running;
  for (size_t i = 0; i < s.reading.entry_list.size(); ++i) {
    const uint16_t index = s.reading.entry_list[i];
    RevEntry entry;
    if (auto named = s.reading.entry_names.find(index); named != s.reading.entry_names.end())
      entry.name = named->second;
    if (i < s.clips.matched.size() && !s.clips.matched[i].name.empty()) entry.name = s.clips.matched[i].name;
    entry.alternate = !real.empty() && real.count(entry.name) == 0;
    entry.unnamed = entry.name == "?";
    if (entry.unnamed) {
      entry.attributed = running;
    } else {
      running = entry.name;
    }
    RevTrack seed;
    seed.name = entry.name;
    if (auto kept = s.clips.kept.find(index); kept != s.clips.kept.end()) seed.clips = kept->second;
    t.entries.push_back(std::move(entry));
    t.seeds.push_back(std::move(seed));
  }
}

void tracks_stage(const RevOptions& options, const RevTrackSources& sources) {
  RevState& s = state();
  RevTracksStage& t = s.tracks;
  t.seeds.resize(t.entries.size());
  // Parents: an alternate playlist's name is an audio-track entry whose strip's mix record
  // names the track it belongs to.
  for (RevEntry& entry : t.entries) {
    if (!entry.alternate || !sources.audio_track_entries || !sources.mixes) continue;
    const auto it = sources.audio_track_entries->find(entry.name);
    if (it == sources.audio_track_entries->end() || it->second >= sources.mixes->size()) continue;
    entry.parent = (*sources.mixes)[it->second].name;
    ++s.counts.alt_playlists_matched;
  }
  // In a damaged session the strip that ties an alternate playlist to its track may be lost:
  // such a playlist is taken for its track's only by the name Pro Tools gives a new playlist
  // (the track's name, a '.' and digits) when that track is one of the session's; any other is
  // left out and counted, never made a track of its own that the session does not hold.
  if (sources.damaged) {
    std::unordered_set<std::string> tracks;
    for (const RevEntry& entry : t.entries)
      if (!entry.alternate) tracks.insert(entry.name);
    for (RevEntry& entry : t.entries) {
      if (!entry.alternate || !entry.parent.empty() || entry.unnamed) continue;
      const size_t dot = entry.name.rfind('.');
      const bool numbered = dot != std::string::npos && dot + 1 < entry.name.size() &&
                            std::all_of(entry.name.begin() + static_cast<std::ptrdiff_t>(dot + 1), entry.name.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
      if (numbered && tracks.count(entry.name.substr(0, dot))) {
        entry.parent = entry.name.substr(0, dot);
        ++s.counts.alt_playlists_matched;
      } else {
        entry.left_out = true;
        ++s.counts.alt_playlists_lost;
      }
    }
  }

  progress_step(2, "tracks");
  t.tracks.clear();
  Grouping g{s, t};
  const size_t total = t.entries.size();
  for (size_t first = 0; first < total;) {
    size_t n = 1;
    while (first + n < total && t.entries[first + n].name == t.entries[first].name) ++n;
    const RevEntry& lead = t.entries[first];
    if (n == 2 && !lead.alternate && !t.entries[first + 1].alternate) {
      g.stereo(first);
    } else if (n == 2 && lead.alternate && options.keep_alt_takes && !lead.unnamed &&
               !lead.parent.empty() && t.entries[first + 1].parent == lead.parent) {
      g.alternate_pair(first);
    } else if (n >= 3 && n <= kMostLegs && g.folds(first, n)) {
      g.multichannel(first, n);
    } else {
      for (size_t k = first; k < first + n; ++k) g.single(k, first, n, options.keep_alt_takes);
    }
    first += n;
  }
  fold_lanes(s, t.tracks);
}

}  // namespace korrin::revconv
