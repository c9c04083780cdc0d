#include "convert/ptx_revconv_miditracks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_mixer.h"

namespace korrin {
namespace {

constexpr int64_t kNone = -1;
constexpr double kTicks = ptxread::kTicksPerQuarter;  // session ticks a quarter note

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Seconds and ticks of the session's tempo map, each lookup a binary search. `seconds` gives
// exactly what ptxread::ticks_to_seconds gives (the same sums in the same order).
class TempoClock {
 public:
  TempoClock(const ptxread::TempoMap& map, double tempo) : map_(map), tempo_(tempo) {
    double s = 0;
    sums_.reserve(map_.size());
    for (size_t k = 0; k < map_.size(); ++k) {
      sums_.push_back(s);
      if (k + 1 < map_.size()) s += (map_[k + 1].position - map_[k].position) * 60.0 / (map_[k].tempo * kTicks);
    }
  }

  double seconds(double ticks) const {
    if (map_.empty()) return ticks * 60.0 / (tempo_ * kTicks);
    if (map_.front().position > ticks) return ticks * 60.0 / (map_.front().tempo * kTicks);
    const size_t k = static_cast<size_t>(
        std::lower_bound(map_.begin(), map_.end(), ticks,
                         [](const ptxread::TempoPoint& p, double t) { return p.position < t; }) -
        map_.begin());
    if (k == 0) return 0;
    return sums_[k - 1] + (ticks - map_[k - 1].position) * 60.0 / (map_[k - 1].tempo * kTicks);
  }

  // The tick position of a time in seconds (to find the tempo at a sample-placed clip).
  double ticks(double seconds) const {
    if (map_.empty()) return seconds * tempo_ * kTicks / 60.0;
    if (seconds < 0) return seconds * map_.front().tempo * kTicks / 60.0;
    const size_t k = static_cast<size_t>(std::upper_bound(sums_.begin(), sums_.end(), seconds) - sums_.begin());
    const size_t at = k == 0 ? 0 : k - 1;
    return map_[at].position + (seconds - sums_[at]) * map_[at].tempo * kTicks / 60.0;
  }

  // The tempo of the last point at or before the position (half a tick's leeway); the
  // conversion tempo when none is.
  double tempo_at(double ticks) const {
    const auto it = std::upper_bound(map_.begin(), map_.end(), ticks + 0.5,
                                     [](double t, const ptxread::TempoPoint& p) { return t < p.position; });
    return it == map_.begin() ? tempo_ : std::prev(it)->tempo;
  }

 private:
  const ptxread::TempoMap& map_;
  double tempo_;
  std::vector<double> sums_;  // seconds at each point
};

// The playlist facts of one MIDI playlist name.
struct PlaylistFacts {
  std::set<uint32_t> locked;
  std::unordered_map<uint32_t, int32_t> colour;
  // per placement id its (position, mode, list order), sorted by position then order
  std::unordered_map<uint32_t, std::vector<std::pair<int64_t, std::pair<int32_t, size_t>>>> modes;
};

// The mode of the pair nearest to `start` within 960 ticks (the first in list order on a tie);
// 0 when none is that near.
int32_t mode_near(const PlaylistFacts* facts, uint32_t id, int64_t start) {
  if (!facts) return 0;
  const auto found = facts->modes.find(id);
  if (found == facts->modes.end()) return 0;
  const auto& v = found->second;
  auto key = [](const auto& e) { return e.first; };
  const auto at = std::lower_bound(v.begin(), v.end(), start, [&](const auto& e, int64_t s) { return key(e) < s; });
  const std::pair<int64_t, std::pair<int32_t, size_t>>* best = nullptr;
  uint64_t best_distance = 0;
  auto offer = [&](const std::pair<int64_t, std::pair<int32_t, size_t>>& e) {
    const uint64_t d = e.first >= start ? static_cast<uint64_t>(e.first) - static_cast<uint64_t>(start)
                                        : static_cast<uint64_t>(start) - static_cast<uint64_t>(e.first);
    if (d > 960) return;
    if (!best || d < best_distance || (d == best_distance && e.second.second < best->second.second)) {
      best = &e;
      best_distance = d;
    }
  };
  if (at != v.end()) offer(*at);
  if (at != v.begin()) {
    // the first (in list order) of the run at the nearest position below
    const int64_t below = std::prev(at)->first;
    offer(*std::lower_bound(v.begin(), at, below, [&](const auto& e, int64_t s) { return key(e) < s; }));
  }
  return best ? best->second.first : 0;
}

// The MIDI track entries of one track name: per region index the entry numbers, and a cursor.
struct EntryIndex {
  std::unordered_map<int32_t, std::vector<size_t>> by_region;
  size_t cursor = 0;
};

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Sums and differences of stored positions, held at the ends of the range instead of wrapping.
int64_t add_held(int64_t a, int64_t b) {
  int64_t v;
  if (!__builtin_add_overflow(a, b, &v)) return v;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
int64_t sub_held(int64_t a, int64_t b) {
  int64_t v;
  if (!__builtin_sub_overflow(a, b, &v)) return v;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

// floor(x * scale + 0.5) of a position that is not negative, as REAPER ticks.
uint64_t to_ticks(int64_t x, double scale) {
  const double v = std::floor(static_cast<double>(x) * scale + 0.5);
  if (!(v > 0)) return 0;
  if (v >= 1.8e19) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

struct Cut {
  int64_t head = kNone;
  int64_t tail = kNone;
};

}  // namespace

namespace revconv {

void read_midi_facts(const uint8_t* bytes, uint64_t length, RevMidiFacts& facts,
                     const std::vector<ptxread::MidiChunk>* chunks) {
  if (chunks)
    facts.chunks = *chunks;
  else
    ptxread::read_midi_chunks(bytes, length, facts.chunks);
  facts.playlists.clear();
  ptxread::read_midi_playlists(bytes, length, facts.playlists);
  facts.entries.clear();
  ptxread::read_midi_track_names(bytes, length, facts.entries);
}

void match_names(const std::vector<std::string>& p, std::vector<std::string>& q,
                 const std::vector<std::string>& r, std::vector<uint8_t>& unmatched) {
  unmatched.assign(q.size(), 0);
  if (p.empty()) return;
  std::vector<uint8_t> used(p.size(), 0);
  // Pass 1: exact names take the first unused entry of their text.
  std::unordered_map<std::string, std::vector<size_t>> at;
  for (size_t k = 0; k < p.size(); ++k) at[p[k]].push_back(k);
  std::unordered_map<std::string, size_t> next;
  for (const std::string& name : q) {
    const auto found = at.find(name);
    if (found == at.end()) continue;
    size_t& n = next[name];
    if (n < found->second.size()) used[found->second[n++]] = 1;
  }
  // Pass 2: the others by their clips' name, near the first entry that lowers to it.
  std::unordered_map<std::string, size_t> first_lowered;
  std::vector<std::string> lowered(p.size());
  for (size_t k = 0; k < p.size(); ++k) {
    lowered[k] = lower(p[k]);
    first_lowered.emplace(lowered[k], k);
  }
  for (size_t i = 0; i < q.size(); ++i) {
    if (at.count(q[i])) continue;
    if (i >= r.size() || r[i].empty()) {
      unmatched[i] = 1;
      continue;
    }
    const auto m_found = first_lowered.find(r[i]);
    if (m_found == first_lowered.end()) {
      unmatched[i] = 1;
      continue;
    }
    const size_t m = m_found->second;
    const std::string& lm = lowered[m];
    size_t o = lm.find_first_of("0123456789.");
    if (o == std::string::npos || o <= 1) o = std::min<size_t>(lm.size(), 3);
    bool chosen = false;
    for (size_t k = m; k < p.size() && k <= m + 3; ++k) {
      if (used[k]) continue;
      if (lowered[k].size() >= o && lowered[k].compare(0, o, lm, 0, o) == 0) {
        q[i] = p[k];
        used[k] = 1;
        chosen = true;
      }
      break;  // only the first unused entry of the window is a candidate
    }
    if (!chosen) unmatched[i] = 1;
  }
}

void file_midi_strip_facts(const std::vector<ptxread::StripRow>& rows,
                           const std::vector<ptxread::MidiPatch>& patches,
                           const std::vector<ptxread::MidiRealtime>& realtime, RevMidiStage& stage) {
  auto file = [](auto& table, const ptxread::StripRow& row, const auto& value) {
    if (!row.track_name.empty()) table[row.track_name] = value;
    if (!row.name.empty()) table.emplace(row.name, value);
  };
  for (size_t k = 0; k < rows.size() && k < patches.size(); ++k)
    if (patches[k].midi_volume >= 0) file(stage.strip_values, rows[k], patches[k]);
  for (size_t k = 0; k < rows.size() && k < realtime.size(); ++k) {
    const ptxread::MidiRealtime& rt = realtime[k];
    if (rt.active || rt.flag_89 || rt.delay_on || rt.velocity_on || rt.transpose_on)
      file(stage.realtime, rows[k], rt);
  }
}

void build_midi_tracks(const std::vector<ptxread::SessionTrack>& placements, const RevMidiFacts& facts,
                       std::vector<RevTrack>& tracks, RevMidiStage& stage, RevCounts& counts) {
  const double rate = facts.rate > 0 ? facts.rate : 48000.0;
  const double tempo = facts.tempo > 0 ? facts.tempo : 120.0;
  const TempoClock clock(facts.tempo_map, tempo);

  // Playlist facts, by playlist name.
  std::map<std::string, PlaylistFacts> lists;
  for (const ptxread::MidiPlaylist& pl : facts.playlists) {
    PlaylistFacts& f = lists[pl.name];
    for (size_t k = 0; k < pl.clip.size(); ++k) {
      const uint32_t id = static_cast<uint32_t>(pl.clip[k]);
      if (k < pl.flagged.size() && pl.flagged[k]) f.locked.insert(id);
      if (k < pl.colour.size() && pl.colour[k] != -2) f.colour.emplace(id, pl.colour[k]);
      if (k < pl.position.size())
        f.modes[id].push_back({pl.position[k], {k < pl.marker.size() ? pl.marker[k] : 0, f.modes[id].size()}});
    }
  }
  for (auto& [name, f] : lists)
    for (auto& [id, v] : f.modes) std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return a.first < b.first;
      });
  auto facts_of = [&](const std::string& name) -> const PlaylistFacts* {
    const auto found = lists.find(name);
    return found == lists.end() ? nullptr : &found->second;
  };

  // Overlaps between consecutive placements of one track.
  std::vector<Cut> cuts(placements.size());
  {
    std::map<std::pair<std::string, uint16_t>, std::vector<size_t>> groups;
    for (size_t k = 0; k < placements.size(); ++k) groups[{placements[k].name, placements[k].index}].push_back(k);
    for (auto& [key, g] : groups) {
      std::stable_sort(g.begin(), g.end(), [&](size_t a, size_t b) {
        return placements[a].region.start < placements[b].region.start;
      });
      for (size_t j = 0; j + 1 < g.size(); ++j) {
        const ptxread::SessionRegion& a = placements[g[j]].region;
        const ptxread::SessionRegion& b = placements[g[j + 1]].region;
        const int64_t gap = b.start - a.start;
        if (gap <= 0 || a.length == 0) continue;
        const int64_t overlap = a.length - gap;
        if (overlap <= 960) continue;
        const int32_t mode = mode_near(facts_of(placements[g[j]].name), a.index, a.start);
        if (mode == 1) {
          if (overlap < b.length || b.length == 0) cuts[g[j + 1]].head = overlap;
        } else if ((mode == 2 || mode == 3) && b.flag == 0) {
          cuts[g[j]].tail = gap;
        }
      }
    }
  }

  // The MIDI track entries by name and region.
  std::unordered_map<std::string, EntryIndex> entries;
  for (size_t k = 0; k < facts.entries.size(); ++k)
    entries[facts.entries[k].track].by_region[facts.entries[k].clip].push_back(k);

  // One MIDI track per track index, in the order they first appear.
  std::vector<RevTrack> made;
  std::vector<uint16_t> made_index;
  std::unordered_map<uint16_t, size_t> track_of;
  for (const ptxread::SessionTrack& t : placements) {
    if (track_of.count(t.index)) continue;
    track_of.emplace(t.index, made.size());
    RevTrack track;
    track.name = t.name;
    track.pt_name = t.name;
    track.is_midi = 1;
    made.push_back(std::move(track));
    made_index.push_back(t.index);
  }

  // Every placement is a clip, whatever its events: notes, or controllers and pitch bends
  // alone, or nothing at all.
  for (size_t k = 0; k < placements.size(); ++k) {
    const ptxread::SessionTrack& t = placements[k];
    const ptxread::SessionRegion& region = t.region;
    // The clip with its playlist facts.
    RevMidiClip clip;
    clip.name = region.name;
    clip.muted = region.flag;
    if (const PlaylistFacts* f = facts_of(t.name)) {
      if (f->locked.count(region.index)) clip.locked = 1;
      const auto c = f->colour.find(region.index);
      if (c != f->colour.end()) {
        clip.color = c->second;
        clip.has_color = 1;
      }
    }
    int64_t start = region.start;
    int64_t offset = region.offset;
    int64_t len = region.length;

    // Whether the track's entry places the clip in samples.
    bool samples = false;
    const auto named = entries.find(t.name);
    if (named != entries.end()) {
      EntryIndex& e = named->second;
      const auto hits = e.by_region.find(region.index);
      if (hits != e.by_region.end()) {
        const std::vector<size_t>& v = hits->second;
        const auto after = std::lower_bound(v.begin(), v.end(), e.cursor);
        const size_t hit = after != v.end() ? *after : v.front();
        e.cursor = hit + 1;
        const int64_t stored = facts.entries[hit].position + ptxread::kTickOffset;
        clip.placement_position = stored;
        clip.placement_length = len;
        clip.placement_offset = offset;
        if (stored < ptxread::kTickOffset && static_cast<double>(stored) < 86400.0 * rate) {
          samples = true;
          clip.placement_unit = 0;
        } else {
          clip.placement_unit = 1;
        }
      }
    }
    double scale = 0.001;                    // session ticks to REAPER ticks
    double per_unit = 60.0 / (tempo * kTicks);  // seconds per unit
    if (samples) {
      clip.position = static_cast<double>(clip.placement_position) / rate;
      clip.length = static_cast<double>(len) / rate;
      ++counts.midi_clips_sample_based;
      stage.sample_placed.insert(t.name);
      if (cuts[k].head != kNone || cuts[k].tail != kNone) ++counts.midi_clips_sample_overlap;
      scale = tempo * 960.0 / (rate * 60.0);
      per_unit = 1.0 / rate;
    } else {
      // Tick placement, with the cuts where clips overlap.
      if (cuts[k].tail != kNone && (cuts[k].tail < len || len == 0)) {
        len = cuts[k].tail;
        ++counts.midi_clips_cut;
      }
      if (cuts[k].head > 0 && cuts[k].head < len) {
        start = add_held(start, cuts[k].head);
        offset = sub_held(offset, cuts[k].head);
        len -= cuts[k].head;
        ++counts.midi_clips_late;
      }
      // A clip that begins before the project start is cut there the same way: the item
      // starts at 0 and the part before it stays in the source as its start offset, muted.
      if (start < 0) {
        const int64_t h = sub_held(0, start);
        start = 0;
        offset = sub_held(offset, h);
        if (h < len) len -= h;
        ++counts.midi_clips_before_start;
      }
      clip.position = clock.seconds(static_cast<double>(start));
      clip.length = clock.seconds(static_cast<double>(start) + static_cast<double>(len)) - clip.position;
    }

    // Events.
    const int64_t shift = offset < 0 ? sub_held(0, offset) : 0;
    const int64_t L = len;
    std::vector<RevMidiEvent>& ev = clip.events;
    const int32_t cc = region.midi_chunk;
    const ptxread::MidiChunk* chunk =
        cc >= 0 && static_cast<size_t>(cc) < facts.chunks.size() ? &facts.chunks[static_cast<size_t>(cc)] : nullptr;
    ev.reserve(region.notes.size() * 2 + (chunk ? chunk->controllers.size() + chunk->events.size() : 0));
    for (const ptxread::SessionNote& n : region.notes) {
      const int64_t r = add_held(offset, static_cast<int64_t>(n.position));
      const int64_t end = add_held(r, static_cast<int64_t>(n.length));
      if (r >= end) continue;
      const bool inside = r >= 0 && (L <= 0 || r < L);
      uint8_t muted = 0;
      if (inside) {
        if (n.flag) {
          muted = 1;
          ++counts.midi_notes_muted;
        }
      } else if (facts.keep_inaudible) {
        if (n.flag) {
          muted = 1;
          ++counts.midi_notes_muted;
        }
        counts.midi_events_outside += 2;
      } else {
        muted = 1;
      }
      // A note before the clip's source start is written muted at tick 0.
      if (add_held(r, shift) < 0) muted = 1;
      const uint64_t on = to_ticks(add_held(r, shift), scale);
      uint64_t off = to_ticks(add_held(end, shift), scale);
      if (on >= off) {
        muted = 1;
        off = on + 1;
      }
      ev.push_back(RevMidiEvent{on, 0x90, n.note, n.velocity, 2, muted, {}});
      ev.push_back(RevMidiEvent{off, 0x80, n.note, 0, 0, muted, {}});
      if (L > 0 && end > L && inside) ++counts.notes_past_clip;
    }
    if (chunk) {
      if (chunk->notes != region.notes.size()) {
        ++counts.midi_cc_mismatch;
      } else {
        // Controller times count from the chunk's zero: its first note's stored start, or, in a
        // chunk without notes, tick 0 as stored (the zero the region's offset was taken from).
        const int64_t base = chunk->notes != 0 ? static_cast<int64_t>(chunk->origin) : ptxread::kTickOffset;
        auto place = [&](uint64_t raw, uint8_t& muted) {
          const int64_t q = sub_held(add_held(offset, static_cast<int64_t>(raw)), base);
          const bool in = q >= 0 && (L <= 0 || q < L);
          muted = 0;
          if (!in) {
            if (facts.keep_inaudible)
              ++counts.midi_events_outside;
            else
              muted = 1;
          }
          return std::pair<bool, uint64_t>(in, to_ticks(std::max<int64_t>(0, add_held(q, shift)), scale));
        };
        for (const ptxread::MidiControl& c : chunk->controllers) {
          RevMidiEvent e;
          const auto [in, at] = place(c.position, e.muted);
          e.position = at;
          e.order = 1;
          const uint8_t kind = c.kind & 0xFF;
          if (kind == 2) {
            e.status = 0xB0;
            e.data1 = (c.kind >> 8) & 0x7F;
            e.data2 = c.value & 0x7F;
          } else if (kind == 4) {
            e.status = 0xD0;
            e.data1 = c.value & 0x7F;
          } else {
            const int64_t v = clamp64(static_cast<int64_t>(c.value) + 8192, 0, 16383);
            e.status = 0xE0;
            e.data1 = static_cast<int32_t>(v & 0x7F);
            e.data2 = static_cast<int32_t>(v >> 7);
          }
          if (in) ++counts.midi_cc_events;
          ev.push_back(std::move(e));
        }
        for (const ptxread::MidiStreamEvent& s : chunk->events) {
          RevMidiEvent e;
          // A SysEx time is stored without the origin (tick 0 as stored) the notes' and
          // controllers' times hold.
          const auto [in, at] = place(s.position + static_cast<uint64_t>(ptxread::kTickOffset), e.muted);
          (void)in;
          e.position = at;
          e.status = 0xF0;
          e.order = 1;
          e.bytes = s.data;
          if (e.muted)
            ++counts.sysex_outside;
          else
            ++counts.sysex_inside;
          ev.push_back(std::move(e));
        }
      }
    }
    // By position; at one tick note-offs, then the others, then note-ons.
    std::stable_sort(ev.begin(), ev.end(), [](const RevMidiEvent& a, const RevMidiEvent& b) {
      return a.position != b.position ? a.position < b.position : a.order < b.order;
    });

    // Clip timing. The item is as long as its clip: a note that runs past the clip's end keeps
    // its whole length in the item's events, and REAPER ends it at the item's edge, as it
    // does with any item shortened over its notes (dragging the edge out lets it ring).
    if (offset < 0) clip.start_offset = static_cast<double>(shift) * per_unit;
    const double start_ticks = samples ? clock.ticks(clip.position) : static_cast<double>(start);
    const double start_tempo = clock.tempo_at(start_ticks);
    if (clip.start_offset > 0 && start_tempo > 0) clip.start_offset_at_tempo = tempo * clip.start_offset / start_tempo;
    clip.length_before = clip.length;

    made[track_of[t.index]].midi_clips.push_back(std::move(clip));
  }

  // Index order.
  std::vector<size_t> order(made.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return made_index[a] < made_index[b]; });
  stage.indices.clear();
  for (size_t k : order) stage.indices.push_back(made_index[k]);
  for (size_t k : order)
    if (!made[k].midi_clips.empty()) stage.carrying_midi.insert(made[k].pt_name.empty() ? made[k].name : made[k].pt_name);

  // Names bound to the session's current track names.
  std::vector<std::string> q, r;
  for (size_t k : order) {
    q.push_back(made[k].name);
    r.push_back(made[k].midi_clips.empty() ? std::string() : revutil::name_stem_key(made[k].midi_clips.front().name));
  }
  std::vector<std::string> p = facts.track_names;
  {
    std::unordered_map<std::string, int> taken;
    for (const RevTrack& t : tracks)
      if (!t.pt_name.empty()) taken.emplace(t.pt_name, 1);
    for (std::string& name : p)
      if (taken.count(name)) name.clear();
  }
  match_names(p, q, r, stage.unmatched);

  // MIDI tracks paired with the instrument (or MIDI) strip their clips name.
  std::set<std::string> x, y;
  std::vector<const ptxread::StripRow*> midi_rows;
  for (const ptxread::StripRow& row : facts.rows) {
    if (row.kind != ptxread::kMidiStrip && row.kind != ptxread::kInstrumentStrip) continue;
    midi_rows.push_back(&row);
    x.insert(row.track_name);
    if (!row.name.empty()) x.insert(row.name);
  }
  for (const std::string& name : q)
    if (x.count(name)) y.insert(name);
  if (!x.empty()) {
    // Rows by every key their lowered current name answers: the whole name, and each prefix
    // followed by a character that is not a letter.
    std::unordered_map<std::string, std::vector<size_t>> by_key;
    for (size_t j = 0; j < midi_rows.size(); ++j) {
      const std::string l = lower(midi_rows[j]->track_name);
      by_key[l].push_back(j);
      for (size_t e = 1; e < l.size(); ++e)
        if (!is_letter(l[e])) by_key[l.substr(0, e)].push_back(j);
    }
    // A track bearing one of the session's current track names keeps it: its clips never go
    // under the name of another track's strip (a strip the pairing could not name keeps its own).
    const std::set<std::string> current(p.begin(), p.end());
    for (size_t i = 0; i < q.size(); ++i) {
      const RevTrack& track = made[order[i]];
      if (x.count(q[i]) || r[i].empty() || track.midi_clips.empty()) continue;
      if (!q[i].empty() && current.count(q[i])) continue;
      const auto found = by_key.find(r[i]);
      if (found == by_key.end()) continue;
      std::vector<size_t> rows_of = found->second;
      std::sort(rows_of.begin(), rows_of.end());
      rows_of.erase(std::unique(rows_of.begin(), rows_of.end()), rows_of.end());
      int matches = 0;
      const std::string* previous = nullptr;
      const std::string* chosen = nullptr;
      for (size_t j : rows_of) {
        const std::string& name = midi_rows[j]->track_name;
        if (y.count(name)) continue;
        if (!previous || *previous != name) ++matches;
        previous = &name;
        chosen = &name;
      }
      if (matches != 1) continue;
      revutil::say("  MIDI track \"%s\" (its clips \"%s\") is the instrument track \"%s\"\n",
                   revutil::line_safe_text(q[i]).c_str(),
                   revutil::line_safe_text(track.midi_clips.front().name).c_str(),
                   revutil::line_safe_text(*chosen).c_str());
      q[i] = *chosen;
      stage.unmatched[i] = 0;
      y.insert(*chosen);
      stage.carrying_midi.insert(*chosen);
    }
  }

  // The names, and the tracks added in index order.
  stage.first = tracks.size();
  stage.count = order.size();
  for (size_t i = 0; i < order.size(); ++i) {
    RevTrack& track = made[order[i]];
    track.name = q[i];
    track.pt_name = stage.unmatched[i] ? std::string() : q[i];
    tracks.push_back(std::move(track));
  }
}

void midi_tracks(const uint8_t* bytes, uint64_t length, const ptxread::SessionLists& lists,
                 std::vector<RevTrack>& tracks) {
  RevState& s = state();
  RevMidiFacts facts;
  read_midi_facts(bytes, length, facts, &s.reading.midi_chunks);
  facts.rows = s.reading.strip_rows;
  facts.track_names = s.notes.track_names_table;
  facts.tempo_map = s.tempo_map;
  facts.tempo = s.tempo;
  facts.rate = s.session_rate_hz;
  facts.keep_inaudible = s.keep_inaudible_midi;
  build_midi_tracks(lists.midi_tracks, facts, tracks, s.midi, s.counts);
}

}  // namespace revconv
}  // namespace korrin
