/*
 * Checks each track's clips against the placement rows of its matched playlist, then settles which
 * clip is heard where they overlap. Clips and rows meet by a key of region number and low 32
 * position bits. apply_placements drops clips that stand for fades or have no live row, and gives
 * the rest their row numbers; keep_one_per_start reads those numbers to keep a track whole or thin
 * it to one clip per millisecond. cover_clips goes last, since the set of row tracks built there
 * picks its overlap rule.
 */
#include "convert/ptx_revconv_placements.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "write/ptx_revrpp_envelope.h"

namespace korrin::revconv {

namespace {

// Rows and clips both pass through this, so a row at 2^32 + 5 and a clip at 5 get the same
// position in their keys.
uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFFFFFu); }

// A parallel list's value at i, or `none` when the list was cut short before it.
template <typename T>
int64_t at_or(const std::vector<T>& list, size_t i, int64_t none) {
  return i < list.size() ? static_cast<int64_t>(list[i]) : none;
}

// What one placement of a playlist is, its lists read with their bounds.
struct Row {
  uint32_t reference = 0;
  uint64_t position = 0;
  bool group = false;
  bool fade_flag = false;
  bool live = true;  // the live flag, or no live flag at all
  int64_t marker = -1;
  bool locked = false;
  // -2 means the row gives no colour, and apply_placements then leaves the clip's colour alone.
  int32_t colour = -2;
  RevClipKey key() const { return {reference, low32(position)}; }
};

// The index must lie inside p.clip, the one list read without a bound check. Where another list is
// shorter, the row counts as ungrouped, live, unlocked and no fade.
Row row_at(const ptxread::AudioPlaylist& p, size_t i) {
  Row r;
  r.reference = static_cast<uint32_t>(p.clip[i]);
  r.position = static_cast<uint64_t>(at_or(p.position, i, 0));
  r.group = at_or(p.group, i, 0) == 1;
  r.fade_flag = at_or(p.fade, i, 0) != 0;
  r.live = at_or(p.live, i, 1) != 0;
  r.marker = at_or(p.marker, i, -1);
  r.locked = at_or(p.flagged, i, 0) != 0;
  r.colour = static_cast<int32_t>(at_or(p.colour, i, -2));
  return r;
}

// A placement that stands for a fade: the fade flag and a reference inside the fade records.
bool is_fade(const Row& r, const std::vector<ptxread::SessionFade>& fades) {
  return r.fade_flag && r.reference < fades.size();
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// Caps each fade on its own: on a clip cut to 1.5 s, a 2 s fade becomes 1.5 s and a 1 s fade
// stays.
void limit_fades(RevClip& c, double length) {
  c.fade_in_length = std::min(c.fade_in_length, length);
  c.fade_out_length = std::min(c.fade_out_length, length);
}

// The clip ends at `length` seconds: its length and stretch markers cut there.
void cut_tail(RevClip& c, double length) {
  c.length = finite_or_zero(length);
  revrpp::cut_points_at(c.stretch_markers, c.length);
}

// Live placements by key, with the keys whose count is above 0 as a set for the near search.
class LiveCounts {
 public:
  void add(RevClipKey key) {
    // A key enters the set only when its count rises from 0 to 1, and take removes it at 0, so the
    // set holds exactly the keys with placements left.
    if (++count_[key] == 1) positive_.insert(key);
  }
  // Nothing is used up here. The key returned can differ from the one asked for, and it is the
  // returned one that must go to take.
  std::optional<RevClipKey> find(RevClipKey key) const {
    if (positive_.count(key)) return key;
    return find_placement_near(positive_, key);
  }
  void take(RevClipKey key) {
    auto it = count_.find(key);
    if (it != count_.end() && it->second > 0 && --it->second == 0) positive_.erase(key);
  }

 private:
  std::map<RevClipKey, int64_t> count_;
  std::set<RevClipKey> positive_;
};

// Walks the rows with `covered` as the time up to which earlier clips own the track. Take a clip
// at 0 to 10 s and the next row at 6 to 12 s: normally the first is cut to end at 6 and the next
// plays whole; with tail_kept the first runs to 10 and the next loses its first 4 s.
void covered_on_row_track(std::vector<RevClip>& v, double rate, RevCounts& counts) {
  // Row order: a clip placed later in the playlist is drawn over the ones before it.
  std::stable_sort(v.begin(), v.end(), [](const RevClip& a, const RevClip& b) {
    if (a.row_entry != b.row_entry) return a.row_entry < b.row_entry;
    return a.position < b.position;
  });
  const double h = 0.5 / rate;
  // Far below any real position, so the first clip is never seen as covered.
  double covered = -1e18;
  for (size_t i = 0; i < v.size(); ++i) {
    RevClip& c = v[i];
    // Kept so that a clip muted further down adds no cover of its own, while the cover left by
    // earlier rows still applies to the next clip.
    const double before = covered;
    if (covered > c.position + h) {
      // Less than half a sample would remain after a head cut, so the clip is muted whole instead
      // of trimmed.
      if (covered >= c.position + c.length - h) {
        c.muted = 1;
        ++counts.clips_covered;
        covered = std::max(covered, c.position + c.length);
        continue;
      }
      cut_clip_head(c, covered - c.position, rate, true);
      ++counts.clip_heads_later;
    }
    const double end = c.position + c.length;
    covered = end;
    if (i + 1 == v.size()) continue;
    const RevClip& n = v[i + 1];
    // A crossfaded pair is meant to overlap, so cover stops at the next clip's start and its head
    // is not cut.
    if (c.crossfaded) {
      covered = std::min(n.position, end);
    } else if (end > n.position + h && !c.tail_kept) {
      // This also holds when the next row starts before c, where cutting at that start would give
      // a negative length; c is muted and left one sample long.
      if (n.position - c.position < h) {
        c.muted = 1;
        cut_tail(c, 1.0 / rate);
        limit_fades(c, c.length);
        ++counts.clips_covered;
        covered = before;
      } else {
        if (n.muted && !c.muted) ++counts.tails_silenced;
        cut_tail(c, n.position - c.position);
        limit_fades(c, c.length);
        covered = n.position;
      }
    }
  }
  // Row order serves only the loop above, so the clips are sorted again before they are handed
  // back.
  revutil::sort_clips(v);
}

// Needs clips sorted by position, as keep_one_per_start leaves them. It compares each clip with
// its neighbour only: the later one normally cuts the earlier one's tail, unless the placement
// markers put the earlier one on top.
void covered_in_position_order(std::vector<RevClip>& v, double rate, RevCounts& counts) {
  // A clip that ends where the next starts can reach past it by the rounding of their times;
  // less than half a sample is no overlap.
  const double h = 0.5 / rate;
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    RevClip& c = v[i];
    RevClip& n = v[i + 1];
    // A crossfaded clip keeps its overlap, and a muted neighbour does not silence an audible clip
    // whose live row had marker 1.
    if (c.crossfaded || (n.muted && !c.muted && c.marker1_placement)) continue;
    const double d = n.position - c.position;
    // Starts 50 ms apart or less are left alone, as are clips that do not overlap. The negated
    // form also skips a distance that is not a number.
    if (!(d > 0.05 && d < c.length - h)) continue;
    if (n.muted) {
      if (!c.muted) ++counts.tails_silenced;
      cut_tail(c, d);
      continue;
    }
    const double overlap = c.position + c.length - n.position;
    // With c at 0 to 10 s and n at 6 to 12 s the overlap is 4 s, so n loses its first 4 s. If a
    // third clip starts at 9 s, n has only 3 s before it, less than the overlap, and is muted
    // instead.
    if (!n.marker2_placement && c.marker1_placement && overlap > 0.001) {
      // c is drawn over n.
      const double to_next = i + 2 < v.size() ? v[i + 2].position - n.position : n.length;
      if (overlap >= n.length - 0.001 || overlap >= to_next - 0.001) {
        n.muted = 1;
        ++counts.clips_covered;
      } else {
        cut_clip_head(n, overlap, rate, false);
        ++counts.clip_heads_later;
      }
      continue;
    }
    cut_tail(c, d);
  }
}

}  // namespace

RevClipKey clip_key(const RevClip& clip) {
  return {clip.source_index, low32(static_cast<uint64_t>(clip.placement_pos))};
}

// Picks the nearest key of the same region within 64 positions either way: for 1000 with keys at
// 960 and 1030, the distances are 40 and 30, so 1030 wins. Another region's key is never returned.
std::optional<RevClipKey> find_placement_near(const std::set<RevClipKey>& keys, RevClipKey key) {
  if (keys.count(key)) return key;
  const uint32_t pos = key.second;
  // Both ends of the window are clamped because unsigned arithmetic would wrap: position 10
  // searches 0 to 74, not from a huge number.
  const uint32_t from = pos < 64 ? 0 : pos - 64;
  const uint32_t to = pos > std::numeric_limits<uint32_t>::max() - 64 ? std::numeric_limits<uint32_t>::max()
                                                                       : pos + 64;
  std::optional<RevClipKey> best;
  uint32_t best_distance = 0;
  for (auto it = keys.lower_bound({key.first, from}); it != keys.end() && it->first == key.first &&
                                                      it->second <= to;
       ++it) {
    const uint32_t distance = it->second > pos ? it->second - pos : pos - it->second;
    // Keys come in ascending position, so on equal distance the first (smaller) one stays.
    if (!best || distance < best_distance) {
      best = *it;
      best_distance = distance;
    }
  }
  return best;
}

// `matched` runs parallel to the track entry list, and an empty name marks an entry without a
// playlist. The pointer goes into `playlists`, so that vector must not change while it is used.
const ptxread::AudioPlaylist* matched_playlist(const std::vector<RevMatchedPlaylist>& matched,
                                               const std::vector<ptxread::AudioPlaylist>& playlists,
                                               size_t i) {
  if (i >= matched.size() || matched[i].name.empty() || matched[i].index >= playlists.size())
    return nullptr;
  return &playlists[matched[i].index];
}

void filter_group_placements(RevTrackClips& clips, const std::vector<uint16_t>& entry_list,
                             const std::vector<RevMatchedPlaylist>& matched,
                             const std::vector<ptxread::AudioPlaylist>& playlists) {
  for (size_t e = 0; e < entry_list.size(); ++e) {
    const ptxread::AudioPlaylist* p = matched_playlist(matched, playlists, e);
    if (!p) continue;
    std::set<RevClipKey> group_keys, fade_keys, other_keys;
    for (size_t i = 0; i < p->clip.size(); ++i) {
      const Row r = row_at(*p, i);
      if (r.group)
        group_keys.insert(r.key());
      else if (r.fade_flag)
        fade_keys.insert(r.key());
      else
        other_keys.insert(r.key());
    }
    // Fade rows alone drop nothing here; they are left to apply_placements, which weighs them
    // against the fade records.
    if (group_keys.empty()) continue;
    auto track = clips.find(entry_list[e]);
    if (track == clips.end()) continue;
    std::vector<RevClip> kept;
    kept.reserve(track->second.size());
    for (RevClip& c : track->second) {
      const RevClipKey key = clip_key(c);
      // Erasing the key uses it up, so one key drops one clip: a second clip with the same key
      // goes on to the fade test and may stay.
      if (group_keys.erase(key)) continue;
      // A key shared with an ordinary row is kept, because the clip may be that row's.
      if (fade_keys.count(key) && !other_keys.count(key)) {
        fade_keys.erase(key);
        continue;
      }
      kept.push_back(std::move(c));
    }
    track->second = std::move(kept);
  }
}

void apply_placements(RevTrackClips& clips, const std::vector<uint16_t>& entry_list,
                      const std::vector<RevMatchedPlaylist>& matched,
                      const std::vector<ptxread::AudioPlaylist>& playlists,
                      const std::vector<ptxread::SessionFade>& fades, bool keep_fade_clips,
                      RevCounts& counts) {
  for (size_t e = 0; e < entry_list.size(); ++e) {
    const ptxread::AudioPlaylist* p = matched_playlist(matched, playlists, e);
    if (!p || p->clip.empty()) continue;
    auto track = clips.find(entry_list[e]);
    if (track == clips.end()) continue;
    std::vector<RevClip>& v = track->second;

    const size_t rows = p->clip.size();
    std::map<RevClipKey, std::vector<bool>> fade_flags;
    std::set<RevClipKey> fade_keys, other_keys, marker1, marker2, locked;
    std::map<RevClipKey, int32_t> colour;
    LiveCounts live;
    std::map<uint32_t, int64_t> live_by_reference;
    // The clip rows by key, in playlist order: each kept clip takes the first one left.
    std::map<RevClipKey, std::deque<size_t>> clip_rows;
    bool any = false;
    for (size_t i = 0; i < rows; ++i) {
      const Row r = row_at(*p, i);
      // Group rows are ignored, yet i still counts them, so row_entry is the index in the full
      // playlist. A playlist holding nothing but group rows leaves its track untouched.
      if (r.group) continue;
      any = true;
      const bool fade = is_fade(r, fades);
      fade_flags[r.key()].push_back(fade);
      if (fade) {
        fade_keys.insert(r.key());
        continue;
      }
      other_keys.insert(r.key());
      // Here a missing live flag counts as not live, unlike in row_at, so a marker needs an
      // explicit flag while the row itself may still count as live.
      const bool live_flag = at_or(p->live, i, 0) != 0;
      if (live_flag && r.marker == 1) marker1.insert(r.key());
      if (live_flag && r.marker == 2) marker2.insert(r.key());
      if (!r.live) continue;
      live.add(r.key());
      ++live_by_reference[r.reference];
      if (r.locked) locked.insert(r.key());
      // The first colour for a key wins, and later rows with that key are neither used nor
      // counted.
      if (r.colour != -2 && colour.emplace(r.key(), r.colour).second) ++counts.colored_placements;
      if (!r.fade_flag) clip_rows[r.key()].push_back(i);
    }
    if (!any) continue;

    // Mark each clip: a fade reference, or matched to a live placement.
    std::vector<uint8_t> fade_reference(v.size(), 0), matched_live(v.size(), 0);
    std::map<RevClipKey, size_t> flags_taken, references_made;
    // A key's seeds beyond its placements that are no fade are the ones that can stand for a
    // fade: a fade placement's reference is a fade record's number, which can equal a clip's
    // region number by chance, and a seed that has its own live placement is never dropped
    // for that.
    std::map<RevClipKey, size_t> seeds_by_key, others_by_key;
    for (const RevClip& c : v) ++seeds_by_key[clip_key(c)];
    for (const auto& [key, flags] : fade_flags)
      for (bool fade : flags) others_by_key[key] += fade ? 0 : 1;
    for (size_t j = 0; j < v.size(); ++j) {
      const RevClipKey key = clip_key(v[j]);
      if (!keep_fade_clips) {
        auto flags = fade_flags.find(key);
        if (flags != fade_flags.end() && fade_keys.count(key) && other_keys.count(key)) {
          const size_t k = flags_taken[key]++;
          const size_t seeds = seeds_by_key[key], others = others_by_key[key];
          // With one fade row and one clip row on a key, two seeds leave 1 spare, so the seed that
          // meets the fade's flag is dropped and the other stays. A single seed leaves 0 spare and
          // stays, even if the fade row comes first.
          const size_t spare = seeds > others ? seeds - others : 0;
          fade_reference[j] = k < flags->second.size() && flags->second[k] && references_made[key] < spare;
          references_made[key] += fade_reference[j];
        } else if (!other_keys.count(key) && find_placement_near(fade_keys, key)) {
          fade_reference[j] = 1;
        }
      }
      if (fade_reference[j]) continue;
      const std::optional<RevClipKey> found = live.find(key);
      auto by_reference = live_by_reference.find(v[j].source_index);
      // A match needs a free placement both near the key and in the region's total. Both counts
      // drop together, so the next pass sees only the placements nobody claimed.
      if (found && by_reference != live_by_reference.end() && by_reference->second >= 1) {
        live.take(*found);
        --by_reference->second;
        matched_live[j] = 1;
      }
    }

    // Which clips stay: not a fade reference, and matched or given a live placement of their
    // region that no clip matched. When none stays the track keeps its clips as they were.
    std::vector<uint8_t> stays(v.size(), 0);
    size_t staying = 0;
    uint32_t deleted = 0;
    for (size_t j = 0; j < v.size(); ++j) {
      if (fade_reference[j]) {
        ++counts.fade_refs_dropped;
        continue;
      }
      if (!matched_live[j]) {
        // If a region has 3 live rows and 2 were matched by position, one unmatched clip of that
        // region may stay; the next one is counted as deleted.
        auto by_reference = live_by_reference.find(v[j].source_index);
        if (by_reference == live_by_reference.end() || by_reference->second < 1) {
          ++deleted;
          continue;
        }
        --by_reference->second;
      }
      stays[j] = 1;
      ++staying;
    }
    if (staying == 0) continue;
    // Added only after the check above, so a track that keeps its clips as they were reports no
    // deletions.
    counts.deleted_placements += deleted;
    std::vector<RevClip> out;
    out.reserve(staying);
    for (size_t j = 0; j < v.size(); ++j) {
      if (!stays[j]) continue;
      RevClip c = std::move(v[j]);
      const RevClipKey key = clip_key(c);
      c.marker1_placement = marker1.count(key) ? 1 : 0;
      c.marker2_placement = marker2.count(key) ? 1 : 0;
      auto col = colour.find(key);
      if (col != colour.end()) {
        c.has_color = 1;
        c.color_index = col->second;
      }
      c.locked = locked.count(key) ? 1 : 0;
      auto row = clip_rows.find(key);
      if (row != clip_rows.end() && !row->second.empty()) {
        const size_t i = row->second.front();
        // Taking the row off the queue gives clips with the same key successive rows instead of
        // one shared row.
        row->second.pop_front();
        c.row_entry = static_cast<int32_t>(i);
        c.row_marker = static_cast<int32_t>(at_or(p->marker, i, -1));
        bool next_fade_out = false;
        if (i + 1 < rows) {
          // A fade row of kind 2 straight after the clip's row keeps its tail just as marker 1
          // does, and covered_on_row_track then cuts the next clip's head instead.
          const Row next = row_at(*p, i + 1);
          next_fade_out = !next.group && is_fade(next, fades) && fades[next.reference].kind == 2;
        }
        c.tail_kept = c.row_marker == 1 || next_fade_out ? 1 : 0;
      }
      out.push_back(std::move(c));
    }
    v = std::move(out);
  }
}

void keep_one_per_start(const RevTrackClips& clips, RevTrackClips& kept, RevTrackClips& set_aside,
                        std::set<uint16_t>& row_tracks) {
  for (const auto& [track, seeds] : clips) {
    std::vector<RevClip> v = seeds;
    revutil::sort_clips(v);
    std::vector<RevClip>& keep = kept[track];
    keep.clear();
    // One clip without a row number sends the whole track to the per-millisecond choice, since row
    // order cannot be settled for part of it. An empty track passes the test and counts as a row
    // track.
    const bool all_rows =
        std::all_of(v.begin(), v.end(), [](const RevClip& c) { return c.row_entry >= 0; });
    if (all_rows) {
      keep = std::move(v);
      row_tracks.insert(track);
      continue;
    }
    const auto start_ms = [](const RevClip& c) {
      const double ms = finite_or_zero(c.position) * 1000.0;
      // The clamp keeps the cast within 64 bits. The fraction is dropped, so 1.2345 s falls in
      // millisecond 1234.
      return static_cast<int64_t>(std::clamp(ms, -9e15, 9e15));
    };
    for (size_t first = 0; first < v.size();) {
      const int64_t ms = start_ms(v[first]);
      size_t end = first + 1;
      while (end < v.size() && start_ms(v[end]) == ms) ++end;
      // The last group has no follower, so its gap is made large enough for practically any length
      // to fit.
      const double gap = end < v.size() ? static_cast<double>(start_ms(v[end]) - ms) / 1000.0 : 1e12;
      const auto fits = [gap](const RevClip& c) { return c.length <= gap + 0.01; };
      size_t chosen = first;
      for (size_t k = first + 1; k < end; ++k) {
        const bool a = fits(v[k]), b = fits(v[chosen]);
        // A clip that fits before the next start beats one that does not, then the longer wins.
        // With a 3 s gap, lengths 2.5, 3 and 8 give 3; lengths 4 and 8 give 8, as neither fits.
        // Equal lengths keep the earlier clip.
        if ((a && !b) || (a == b && v[k].length > v[chosen].length)) chosen = k;
      }
      for (size_t k = first; k < end; ++k) {
        if (k == chosen)
          keep.push_back(std::move(v[k]));
        else
          set_aside[track].push_back(std::move(v[k]));
      }
      first = end;
    }
    revutil::sort_clips(keep);
  }
}

// Removes the first d seconds while the rest keeps its place in time, so position and source
// offset move forward together. At playrate 2 without stretch markers, cutting 0.5 s advances the
// source by 1 s, or 48000 samples at a rate of 48000.
void cut_clip_head(RevClip& c, double d, double rate, bool row_track) {
  if (!std::isfinite(d) || !std::isfinite(c.position) || !std::isfinite(c.length)) return;
  // The source time at d from the stretch markers when they give one; else the clip's rate.
  double advance = c.playrate * d;
  if (!c.stretch_markers.empty()) {
    const double source = revrpp::points_after(c.stretch_markers, d);
    // -1 means the markers gave no source time, and the advance from the playrate stands.
    if (source != -1) advance = source - c.source_offset;
  }
  advance = finite_or_zero(advance);
  c.source_offset += advance;
  c.position += d;
  c.length -= d;
  const double samples = std::floor(static_cast<double>(c.source_offset_samples) + rate * advance + 0.5);
  c.source_offset_samples =
      samples > 0 ? static_cast<uint32_t>(std::min(samples, 4294967295.0)) : 0;
  // The part of the fade already passed is lost: a 2 s fade cut by 0.5 s leaves 1.5 s, and a cut
  // past its end leaves none.
  c.fade_in_length = d >= c.fade_in_length ? 0 : c.fade_in_length - d;
  // The sync offset counts from the clip's start, so it shrinks by the cut and becomes 0 once the
  // cut reaches it.
  if (c.sync_offset > 0) c.sync_offset = d >= c.sync_offset ? 0 : c.sync_offset - d;
  if (row_track && c.length < c.fade_out_length) c.fade_out_length = c.length;
}

void cover_clips(RevTrackClips& kept, const std::set<uint16_t>& row_tracks, double rate,
                 RevCounts& counts) {
  // Both overlap rules divide by the rate, so a zero, negative or non-finite one is replaced
  // first.
  if (!(rate > 0) || !std::isfinite(rate)) rate = 48000;
  for (auto& [track, v] : kept) {
    if (row_tracks.count(track))
      covered_on_row_track(v, rate, counts);
    else
      covered_in_position_order(v, rate, counts);
  }
}

}  // namespace korrin::revconv
