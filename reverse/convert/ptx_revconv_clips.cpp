// Module revconv: the clips stage's first steps (playlists matched to the entries, the timebase
// of every track, the clips on the timeline), the layout steps in their order (placements, clip
// groups, one clip per start, loops, covered clips, Loop Length) and its closing steps (row
// lengths, entry names).
#include "convert/ptx_revconv_clips.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_ara.h"
#include "convert/ptx_revconv_clipgroups.h"
#include "convert/ptx_revconv_fades.h"
#include "convert/ptx_revconv_gain.h"
#include "convert/ptx_revconv_loops.h"
#include "convert/ptx_revconv_placements.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_tracks.h"
#include "convert/ptx_revconv_warp.h"
#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_playlists.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {

namespace revutil {

bool clip_before(const RevClip& a, const RevClip& b) { return a.position < b.position; }

void sort_clips(std::vector<RevClip>& clips) {
  if (std::is_sorted(clips.begin(), clips.end(), clip_before)) return;
  std::vector<size_t> order(clips.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clip_before(clips[a], clips[b]); });
  std::vector<RevClip> sorted;
  sorted.reserve(clips.size());
  for (size_t k : order) sorted.push_back(std::move(clips[k]));
  clips = std::move(sorted);
}

}  // namespace revutil

namespace revconv {

namespace {

constexpr int64_t kTickOrigin = 1000000000000LL;     // the offset of stored tick positions
constexpr int64_t kTickOriginLow = 3567587328LL;     // its low 32 bits
constexpr int64_t kWrap = 4294967296LL;              // 2^32
constexpr int64_t kNearOrigin = -128;                // ticks below the origin read as the origin
constexpr double kTickJudge = 1e9;                   // a stored position above it reads as ticks

// A fade placement whose reference is no region: the playlist row stands for a fade only.
bool fade_only(const ptxread::AudioPlaylist& p, size_t j, const std::unordered_set<uint32_t>& regions) {
  if (j >= p.fade.size() || p.fade[j] == 0) return false;
  if (j < p.group.size() && p.group[j] == 1) return false;
  return regions.count(static_cast<uint32_t>(p.clip[j])) == 0;
}

size_t fade_only_count(const ptxread::AudioPlaylist& p, const std::unordered_set<uint32_t>& regions) {
  size_t n = 0;
  for (size_t j = 0; j < p.clip.size(); ++j) n += fade_only(p, j, regions) ? 1 : 0;
  return n;
}

// Every fade placement that is not a group placement, whatever it refers to: the session model
// leaves all fade rows out of the track entries, so a track's playlist holds one block per seed
// and one per such row. (A fade row's reference is a clip-list number, which can equal a region
// number by chance; counting only those that are not would miss the match.)
size_t fade_row_count(const ptxread::AudioPlaylist& p) {
  size_t n = 0;
  for (size_t j = 0; j < p.clip.size() && j < p.fade.size(); ++j)
    n += p.fade[j] != 0 && !(j < p.group.size() && p.group[j] == 1) ? 1 : 0;
  return n;
}

bool has_group(const ptxread::AudioPlaylist& p) {
  return std::find(p.group.begin(), p.group.end(), 1) != p.group.end();
}

// The whole stored positions of a playlist's placements, by clip key (region index and the low
// 32 bits of the position), in playlist order: a seed from the session model carries only the
// low 32 bits of a tick position, which wraps past 2^32 ticks.
class FullPositions {
 public:
  explicit FullPositions(const ptxread::AudioPlaylist* p) {
    if (!p) return;
    const size_t n = std::min(p->clip.size(), p->position.size());
    for (size_t j = 0; j < n; ++j) by_key_[key(static_cast<uint32_t>(p->clip[j]), p->position[j])].push_back(p->position[j]);
  }
  // The next whole position of the clip's key not yet taken; false when none is left.
  bool take(const RevClip& c, int64_t& full) {
    auto it = by_key_.find(key(c.source_index, static_cast<uint64_t>(c.placement_pos)));
    if (it == by_key_.end()) return false;
    size_t& next = taken_[it->first];
    if (next >= it->second.size()) return false;
    full = static_cast<int64_t>(it->second[next++]);
    return true;
  }

 private:
  static uint64_t key(uint32_t reference, uint64_t position) {
    return static_cast<uint64_t>(reference & 0xFFFFu) << 32 | (position & 0xFFFFFFFFu);
  }
  std::unordered_map<uint64_t, std::vector<uint64_t>> by_key_;
  std::unordered_map<uint64_t, size_t> taken_;
};

}  // namespace

int64_t stored_ticks(int64_t stored, bool full) {
  if (full) {
    // Nothing wraps: a value below the origin is before the session's start.
    const int64_t ticks = stored - kTickOrigin;
    return ticks < 0 ? 0 : ticks;
  }
  int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(stored) & 0xFFFFFFFFu) - kTickOriginLow;
  if (ticks < 0) ticks = ticks >= kNearOrigin ? 0 : ticks + kWrap;
  return ticks;
}

void match_playlists(const uint8_t* bytes, uint64_t length) {
  RevState& s = state();
  RevClipsStage& c = s.clips;
  c.playlist_names.clear();
  c.playlist_blocks.clear();
  c.playlists.clear();
  c.matched.clear();
  if (bytes && length > 0) {
    ptxread::read_playlist_names(bytes, length, c.playlist_names, &c.playlist_blocks);
    ptxread::read_audio_playlists(bytes, length, c.playlists);
  }
  match_entries();
}

void match_entries() {
  RevState& s = state();
  RevClipsStage& c = s.clips;
  c.matched.clear();
  c.playlist_blocks.resize(c.playlist_names.size(), 0);
  const bool aligned = c.playlist_names.size() == c.playlists.size();
  std::unordered_set<uint32_t> regions;
  for (const ptxread::SessionRegion& r : s.lists.regions) regions.insert(r.index);

  // Each rule asks for the first playlist from the search start on with some property: the
  // playlists of each name, of each block count, and of each name that place a group or a
  // fade only, in file order, so that each question is one search.
  const size_t heads = c.playlist_names.size();
  std::unordered_map<std::string, std::vector<size_t>> by_name, groups_by_name, fades_by_name;
  std::unordered_map<uint32_t, std::vector<size_t>> by_blocks, unnamed_by_blocks;
  std::vector<size_t> fades(heads, 0), fade_rows(heads, 0);
  for (size_t m = 0; m < heads; ++m) {
    const std::string& name = c.playlist_names[m].name;
    by_name[name].push_back(m);
    by_blocks[c.playlist_blocks[m]].push_back(m);
    if (name.empty()) unnamed_by_blocks[c.playlist_blocks[m]].push_back(m);
    if (!aligned) continue;
    fades[m] = fade_only_count(c.playlists[m], regions);
    fade_rows[m] = fade_row_count(c.playlists[m]);
    if (has_group(c.playlists[m])) groups_by_name[name].push_back(m);
    if (fades[m] > 0) fades_by_name[name].push_back(m);
  }
  const auto first_from = [heads](const auto& table, const auto& key, size_t start) {
    const auto it = table.find(key);
    if (it == table.end()) return heads;
    const auto at = std::lower_bound(it->second.begin(), it->second.end(), start);
    return at == it->second.end() ? heads : *at;
  };

  const bool damaged = s.session && s.session->damage().found();
  size_t start = 0;
  for (uint16_t index : s.reading.entry_list) {
    const auto named = s.reading.entry_names.find(index);
    const std::string name = named != s.reading.entry_names.end() ? named->second : std::string();
    const auto seeds_at = s.reading.track_clips.find(index);
    const auto lost_at = s.reading.lost_seeds.find(index);
    // The rows of the track's playlist: its clips, and those a damaged file lost.
    const size_t seeds = (seeds_at != s.reading.track_clips.end() ? seeds_at->second.size() : 0) +
                         (lost_at != s.reading.lost_seeds.end() ? lost_at->second : 0);
    size_t found = heads;
    if (aligned) {
      // Name and fades: only the first playlist of the track's name is looked at.
      const size_t m = first_from(by_name, name, start);
      if (m < heads && fade_rows[m] >= 1 && c.playlist_blocks[m] == seeds + fade_rows[m]) found = m;
    }
    // In a damaged session a playlist may have lost rows or gained doubled ones, or be lost
    // whole, and the playlists whose track entries were lost stand unnamed: a count of rows
    // then points at another track's playlist, and every track after it would take the name of
    // the one after its own. There the track's own name tells its playlist, and a count only
    // finds one of no name; a track whose playlist is not found keeps its own name.
    if (found == heads && damaged && !name.empty()) found = first_from(by_name, name, start);
    if (found == heads && seeds <= UINT32_MAX)
      found = first_from(damaged ? unnamed_by_blocks : by_blocks, static_cast<uint32_t>(seeds), start);
    if (aligned && found == heads) found = first_from(groups_by_name, name, start);
    if (aligned && found == heads) found = first_from(fades_by_name, name, start);
    RevMatchedPlaylist matched;
    matched.index = found;
    if (found < heads) {
      matched.name = c.playlist_names[found].name;
      matched.ticks = c.playlist_names[found].ticks;
      start = found + 1;
    }
    c.matched.push_back(std::move(matched));
  }
}

void decide_timebases() {
  RevState& s = state();
  RevClipsStage& c = s.clips;
  c.tick_based.clear();
  c.timebase_from.clear();
  const auto ticks = [](const ptxread::PlaylistHead& h) { return h.ticks; };
  const bool any = !c.playlist_names.empty();
  const bool all_samples = any && std::none_of(c.playlist_names.begin(), c.playlist_names.end(), ticks);
  const bool all_ticks = any && std::all_of(c.playlist_names.begin(), c.playlist_names.end(), ticks);
  for (size_t i = 0; i < s.reading.entry_list.size(); ++i) {
    const uint16_t index = s.reading.entry_list[i];
    if (i < c.matched.size() && !c.matched[i].name.empty()) {
      c.tick_based[index] = c.matched[i].ticks;
      c.timebase_from[index] = TimebaseFrom::Playlist;
    } else if (all_samples || all_ticks) {
      c.tick_based[index] = all_ticks;
      c.timebase_from[index] = TimebaseFrom::EveryRecord;
    } else {
      // Judged by the size of the stored positions: tick positions carry the offset 10^12.
      size_t large = 0, n = 0;
      if (auto it = s.reading.track_clips.find(index); it != s.reading.track_clips.end()) {
        n = it->second.size();
        for (const RevClip& clip : it->second) large += static_cast<double>(clip.placement_pos) > kTickJudge ? 1 : 0;
      }
      c.tick_based[index] = 2 * large >= n;
      c.timebase_from[index] = TimebaseFrom::PositionSize;
    }
  }
}

void place_on_timeline() {
  RevState& s = state();
  RevClipsStage& c = s.clips;
  const revutil::PositionClock clock(revutil::time_base());
  const double rate = s.session_rate_hz > 0 ? s.session_rate_hz : 48000.0;
  // The matched playlist of each track index, for the whole tick positions.
  std::unordered_map<uint16_t, const ptxread::AudioPlaylist*> playlist_of;
  for (size_t i = 0; i < s.reading.entry_list.size() && i < c.matched.size(); ++i)
    if (c.matched[i].index < c.playlists.size() && c.playlist_names.size() == c.playlists.size())
      playlist_of[s.reading.entry_list[i]] = &c.playlists[c.matched[i].index];
  for (auto& [index, clips] : s.reading.track_clips) {
    const auto decided = c.tick_based.find(index);
    const bool ticks = decided != c.tick_based.end() && decided->second;
    const auto at = playlist_of.find(index);
    FullPositions full(ticks && at != playlist_of.end() ? at->second : nullptr);
    for (RevClip& clip : clips) {
      clip.tick_based = ticks ? 1 : 0;
      if (ticks) {
        int64_t stored = clip.placement_pos;
        bool whole = stored > static_cast<int64_t>(0xFFFFFFFFu);
        int64_t from_row = 0;
        if (!whole && full.take(clip, from_row)) {
          stored = from_row;
          whole = true;
        }
        clip.position = clock.seconds(static_cast<double>(stored_ticks(stored, whole)), true);
      } else {
        clip.position = static_cast<double>(clip.placement_pos) / rate;
      }
      if (clip.sync_offset > 0) clip.position = std::max(0.0, clip.position - clip.sync_offset);
    }
    revutil::sort_clips(clips);
  }
}

void keep_row_lengths() {
  for (auto& [index, clips] : state().clips.kept) {
    for (RevClip& clip : clips) {
      clip.row_source_offset = clip.source_offset;
      clip.row_length = clip.length;
    }
  }
}

namespace {

// Each kept clip takes the ARA record filed under its name (-1 for none); every record's kind is
// decided with it.
void attach_ara_records(RevState& s, std::map<uint16_t, std::vector<RevClip>>& kept) {
  std::vector<std::string> names;
  for (const auto& [track, clips] : kept)
    for (const RevClip& clip : clips) names.push_back(clip.name);
  const std::vector<int32_t> records = ara_per_clip(s, names);
  size_t at = 0;
  for (auto& [track, clips] : kept)
    for (RevClip& clip : clips) clip.ara_record = records[at++];
}

}  // namespace

void clips_stage(const RevOptions& options, const std::vector<std::string>& track_names) {
  RevState& s = state();
  progress_step(1, "clips");
  const uint8_t* bytes = s.session ? s.session->bytes().data() : nullptr;
  const uint64_t length = s.session ? s.session->length() : 0;
  match_playlists(bytes, length);
  decide_timebases();
  place_on_timeline();

  RevReading& r = s.reading;
  RevClipsStage& c = s.clips;
  // The group contents (tied to their clips by the regions' lengths; the clip list's sync
  // offsets are the reading stage's), then the seeds that only stand for a group placement
  // dropped.
  std::vector<ptxread::ClipGroup>& groups = c.clip_groups;
  std::vector<ptxread::GroupContents>& contents = c.group_contents;
  if (bytes) {
    ptxread::ClipLengths lengths;
    for (const ptxread::SessionRegion& region : s.lists.regions) lengths.emplace(region.index, region.length);
    ptxread::read_clip_groups(bytes, length, groups, contents, &lengths);
  }
  filter_group_placements(r.track_clips, r.entry_list, c.matched, c.playlists);
  // The fade records, unless fades are left out.
  std::vector<ptxread::SessionFade>& fades = s.clip_facts.fades;
  if (bytes) read_fade_records(bytes, length, options.no_fades, fades);
  apply_placements(r.track_clips, r.entry_list, c.matched, c.playlists, fades, options.keep_fade_clips,
                   s.counts);
  RevGroupSources sources;
  sources.clip_list = &groups;
  sources.contents = &contents;
  sources.regions = &s.lists.regions;
  sources.sync_offsets = r.clip_list_aligned ? &r.clip_sync : nullptr;
  sources.fades = options.no_fades ? nullptr : &fades;
  RevGroupFadeShapes shapes = group_fade_shapes(s.counts, s.plain_fades);
  lay_out_clip_groups(r.track_clips, r.entry_list, r.entry_names, c.matched, c.playlists, c.tick_based,
                      sources, revutil::time_base(), shapes, s.layout, s.counts, s.notes);
  keep_one_per_start(r.track_clips, c.kept, c.set_aside, c.row_tracks);
  // Warp maps and warped lengths, fades on the clip edges, clip gain, Clip Effects.
  const revutil::TimeBase& base = revutil::time_base();
  if (bytes) read_warp_maps(bytes, length, s.clip_facts.warps);
  set_warped_lengths(c.kept, s.clip_facts.warps, base);
  bind_fades(c.kept, r.entry_list, c.matched, c.playlists, c.tick_based, fades, s.clip_facts.warps, base,
             s.plain_fades, s.counts, &s.notes.lost_fades);
  RevClipGains gains;
  std::map<std::string, std::vector<ClipEffectParam>>& effects = c.effects;
  std::map<std::string, double> pitch;
  if (bytes) {
    read_clip_gain(bytes, length, gains, s.counts);
    ptxread::read_clip_effects(bytes, length, effects);
    ptxread::read_clip_pitch(bytes, length, pitch);
  }
  apply_clip_gain(c.kept, gains, s.counts, s.notes);
  apply_clip_effects(c.kept, effects, s.counts);
  attach_ara_records(s, c.kept);
  // Stretch from the warp maps, pitch shifts.
  stretch_from_warp_maps(c.kept, s.clip_facts.warps, base, s.counts);
  apply_pitch(c.kept, pitch, s.counts);
  keep_row_lengths();
  // Stretch implied by the clips' spacing.
  if (!options.no_stretch) stretch_from_spacing(c.kept, s.clip_facts.warps, r.entry_names, s.counts, s.notes);

  // Looped clips as their passes, covered clips cut or muted, and Loop Length.
  std::vector<ptxread::ClipLoop> loops;
  if (bytes) ptxread::read_clip_loops(bytes, length, loops);
  const MidiTrackAt midi_track_at = [bytes, length](uint64_t offset) {
    return ptxread::midi_track_name_at(bytes, length, offset);
  };
  loop_clips(c.kept, r.entry_names, loops, c.tick_based, revutil::time_base(), midi_track_at, s.layout,
             s.counts, s.notes);
  cover_clips(c.kept, c.row_tracks, s.session_rate_hz, s.counts);
  apply_loop_lengths(c.kept, r.entry_names, s.layout, s.counts, s.notes);
  prepare_entry_names(track_names);
}

}  // namespace revconv
}  // namespace korrin
