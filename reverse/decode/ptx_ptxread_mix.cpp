/*
 * Decodes mixer state from the raw session bytes by scanning for block headers and reading fields
 * at fixed offsets from them. read_track_mix comes first: it picks the fader record of a track and
 * takes nearby records as sends, leaving `found` and `fader_offset` behind. read_mix_lanes then
 * uses those two fields to find the strip around a record, sorts that strip's control runs into
 * lanes and may replace the fader level. The MIDI readers stand apart from that pair and work from
 * strip rows. read_automation_points is the shared decoder for a single run, and a WorkBudget
 * sized by the input length bounds the nested scans.
 */
#include "decode/ptx_ptxread_mix.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_strips.h"

namespace korrin::ptxread {

namespace {

// The result refers into `row`, so it must not outlive it.
const std::string& row_name(const StripRow& row) {
  return row.track_name.empty() ? row.name : row.track_name;
}

// One fader record as the scan lists it.
struct Fader {
  uint64_t k = 0;  // the level field (block start + 10)
  // Index into track_names, and so into the output records.
  size_t owner = 0;
  int32_t level = 0;
  int32_t mute = 0;
  int32_t pan = 0;
  // Read 40 bytes past the level field; 0 when the input ends before it.
  int32_t pan_right = 0;
};

// Every occurrence of a track name with its u32 length in front, by offset, then by name: one
// pass over the bytes, the names looked up by their length and then by their bytes.
std::vector<std::pair<uint64_t, size_t>> name_index(const uint8_t* b, uint64_t n,
                                                    const std::vector<std::string>& names) {
  // The inner keys are views into `names`, which therefore has to stay unchanged while the table
  // lives. A name listed twice keeps both indices under one key.
  std::unordered_map<uint32_t, std::unordered_map<std::string_view, std::vector<size_t>>> by_length;
  for (size_t k = 0; k < names.size(); ++k)
    if (!names[k].empty() && names[k].size() <= 0xffffffffu)
      by_length[static_cast<uint32_t>(names[k].size())][names[k]].push_back(k);
  std::vector<std::pair<uint64_t, size_t>> out;
  for (uint64_t p = 0; p + 4 <= n; ++p) {
    const uint32_t l = u32_at(b, n, p);
    if (l == 0) continue;
    const auto group = by_length.find(l);
    // The length is looked up before the bytes are viewed, so a view is built only when a name of
    // that length exists and the text lies inside the input.
    if (group == by_length.end() || !fits(n, p + 4, l)) continue;
    const auto hit = group->second.find(std::string_view(reinterpret_cast<const char*>(b + p + 4), l));
    if (hit == group->second.end()) continue;
    // Indices were added in ascending order, so a repeated name gives its entries in track order
    // and the result needs no sort.
    for (size_t k : hit->second) out.emplace_back(p, k);
  }
  return out;
}

// Every occurrence of a bus name's bytes (no length in front), by offset: one rolling hash per
// distinct name length, each hit checked against the names of that hash.
class BusNames {
 public:
  // Keeps the pointer and a reference to `names`, so both must outlive the object. The hashing
  // waits for the first call of nearest.
  BusNames(const uint8_t* b, uint64_t n, const std::vector<std::string>& names)
      : b_(b), n_(n), names_(names) {}

  // The name nearest to k within [lo, hi); on equal distance the longer. -1 when none.
  long nearest(uint64_t k, uint64_t lo, uint64_t hi) {
    build();
    // Splits the hits at k: from `it` on they lie at or after k, before it they lie below. The two
    // walks can therefore subtract without wrapping.
    auto it = std::lower_bound(hits_.begin(), hits_.end(), std::make_pair(k, size_t{0}));
    long best = -1;
    uint64_t best_d = 0;
    const auto consider = [&](const std::pair<uint64_t, size_t>& h) {
      const uint64_t d = h.first > k ? h.first - k : k - h.first;
      // The whole name has to lie in the window, not just its first byte.
      if (h.first < lo || h.first + names_[h.second].size() > hi) return;
      // Names that share a prefix hit at the same offset: with "Bus 1" and "Bus 12" both listed,
      // the bytes "Bus 12" match both, and the longer one wins.
      if (best < 0 || d < best_d ||
          (d == best_d && names_[h.second].size() > names_[static_cast<size_t>(best)].size())) {
        best = static_cast<long>(h.second);
        best_d = d;
      }
    };
    for (auto up = it; up != hits_.end() && up->first < hi; ++up) {
      // Offsets move away from k, so nothing further on can be nearer. The test is strict because
      // a hit at equal distance may still win by its length.
      if (best >= 0 && up->first - k > best_d) break;
      consider(*up);
    }
    for (auto down = it; down != hits_.begin();) {
      --down;
      if (down->first < lo || (best >= 0 && k - down->first > best_d)) break;
      consider(*down);
    }
    return best;
  }

 private:
  void build() {
    if (built_) return;
    built_ = true;
    constexpr uint64_t kBase = 1099511628211ull;
    std::unordered_map<size_t, std::unordered_map<uint64_t, std::vector<size_t>>> by_length;
    // Polynomial hash modulo 2^64: the first byte weighs kBase^(l-1), the last byte 1. The rolling
    // step further down depends on exactly this weighting.
    const auto hash = [](const uint8_t* s, size_t l) {
      uint64_t h = 0;
      for (size_t j = 0; j < l; ++j) h = h * kBase + s[j];
      return h;
    };
    for (size_t k = 0; k < names_.size(); ++k)
      if (!names_[k].empty())
        by_length[names_[k].size()][hash(reinterpret_cast<const uint8_t*>(names_[k].data()),
                                         names_[k].size())]
            .push_back(k);
    for (const auto& [l, table] : by_length) {
      // Without this the first hash would read past the end of the input.
      if (l > n_) continue;
      uint64_t top = 1;  // kBase^(l-1)
      for (size_t j = 1; j < l; ++j) top *= kBase;
      uint64_t h = hash(b_, l);
      for (uint64_t p = 0;; ++p) {
        const auto hit = table.find(h);
        // Equal hashes do not prove equal bytes, hence the memcmp before a hit is kept.
        if (hit != table.end())
          for (size_t k : hit->second)
            if (std::memcmp(b_ + p, names_[k].data(), l) == 0) hits_.emplace_back(p, k);
        if (p + l >= n_) break;
        // Slides the window by one byte: drops the leading byte's share, moves the rest up one
        // power and adds the new byte. For l = 3, "abc" becomes "bcd" this way. Unsigned
        // wraparound keeps the subtraction exact.
        h = (h - b_[p] * top) * kBase + b_[p + l];
      }
    }
    // Hits were gathered one name length at a time, so they are not yet in offset order, which the
    // binary search in nearest needs.
    std::sort(hits_.begin(), hits_.end());
  }

  const uint8_t* b_;
  uint64_t n_;
  const std::vector<std::string>& names_;
  bool built_ = false;
  std::vector<std::pair<uint64_t, size_t>> hits_;
};

// True when no 0x260E block starts in [from, limit) with its whole block inside.
bool no_route_in(const uint8_t* b, uint64_t n, uint64_t from, uint64_t limit, WorkBudget& budget) {
  // When the budget runs out the scan stops, and the answer is true just as after a full search.
  for (uint64_t p = from; p + kHeaderSize <= limit && budget.spend(); ++p)
    if (full_header(b, n, p, limit, 0x260E)) return false;
  return true;
}

// The lanes of one strip, worked out once however many records it holds.
struct StripLanes {
  // Set as soon as strip_lanes starts, so a strip that yields no runs is not scanned again.
  bool done = false;
  RunGroups groups;
  std::vector<uint64_t> runs;  // the runs the lanes are read from, in order
  // -1 for a master strip, otherwise the result of strip_control_state. 1 selects two pan groups
  // (stereo), 0 selects one.
  int state = 0;
  // Each 0x260c holds one run (the form this system's own sessions take): the lanes are read by
  // the place of their run, as in the grouped form, and not in offset order.
  bool one_lane_groups = false;
};

// Where a run sits in its strip: outside the groups, in the first group, in the second, or in
// neither of these.
enum class Role { kLoose, kGroup1, kGroup2, kOther };

// Loose runs are tested first, so a run listed both as loose and in a group counts as loose.
Role role_of(const RunGroups& g, uint64_t run) {
  if (std::find(g.loose.begin(), g.loose.end(), run) != g.loose.end()) return Role::kLoose;
  if (!g.groups.empty() && std::find(g.groups[0].begin(), g.groups[0].end(), run) != g.groups[0].end())
    return Role::kGroup1;
  if (g.groups.size() > 1 && std::find(g.groups[1].begin(), g.groups[1].end(), run) != g.groups[1].end())
    return Role::kGroup2;
  return Role::kOther;
}

// Fills `out` for one strip. The runs are first listed by offset; for the grouped form the list is
// then rebuilt in the order volume, mute, pan, right pan, trim, which read_mix_lanes relies on
// when it reads by position.
void strip_lanes(const uint8_t* b, uint64_t n, uint64_t start, uint64_t end, uint16_t kind,
                 StripLanes& out, WorkBudget& budget) {
  out.done = true;
  uint64_t from = start, to = end;
  // The first 0x260D block narrows the search to its own extent; if there is none, the whole strip
  // is searched.
  for (uint64_t p = start; p + kHeaderSize <= end && budget.spend(); ++p) {
    if (!full_header(b, n, p, end, 0x260D)) continue;
    from = p;
    to = end_of(b, n, p);
    break;
  }
  collect_260c_ranges(b, n, from, to, out.groups, &budget);
  const RunGroups& g = out.groups;
  std::vector<uint64_t> all = g.loose;
  for (const auto& group : g.groups) all.insert(all.end(), group.begin(), group.end());
  std::sort(all.begin(), all.end());
  out.runs = all;
  out.state = kind == kMasterStrip ? -1 : strip_control_state(b, n, start, end, &budget);
  // Here `runs` stays in offset order, because read_mix_lanes takes the lanes straight from
  // `groups` when this flag is set.
  if (!g.grouped && kind != kMasterStrip && g.loose.size() > 1 &&
      std::any_of(g.groups.begin(), g.groups.end(), [](const auto& group) { return !group.empty(); })) {
    out.one_lane_groups = true;
    return;
  }
  // With no grouping, or with fewer than two loose runs to serve as volume and mute, the offset
  // order stands.
  if (!g.grouped || g.loose.size() <= 1) return;
  size_t groups_used = 0;
  // A master strip, or a state other than 0 and 1, contributes no pan run.
  if (kind != kMasterStrip) groups_used = out.state == 1 ? 2 : out.state == 0 ? 1 : 0;
  // With three loose runs and two filled groups, state 1 gives five runs: loose 0, loose 1, the
  // first run of each group, then the last loose run. State 0 leaves out the second group and
  // gives four.
  out.runs = {g.loose[0], g.loose[1]};
  for (size_t c = 0; c < groups_used && c < g.groups.size(); ++c)
    if (!g.groups[c].empty()) out.runs.push_back(g.groups[c][0]);
  if (kind != kMasterStrip && g.loose.size() > 2) out.runs.push_back(g.loose.back());
}

// Settles the two pan lanes of a stereo strip, whose resting positions are -100 on the left and
// 100 on the right. Points that stay at rest are dropped; a lane that moves is kept. Needs both
// lanes already read.
void stereo_pans(TrackMix& m) {
  AutoLane& left = m.pan_lane;
  AutoLane& right = m.pan_right_lane;
  // True once a point on either side leaves its resting position. The `initial` values are not
  // part of this test.
  bool off_edge = false;
  for (const AutoPoint& p : right.points) off_edge |= p.value != 100;
  for (const AutoPoint& p : left.points) off_edge |= p.value != -100;
  if (off_edge) {
    // Left points -100 and -30 with one right point at 100 give 3 here. The count must be taken
    // before the left points are cleared.
    m.dual_pan = static_cast<int32_t>(left.points.size() + right.points.size());
    // The left lane is copied before its points go, since `left` refers to pan_lane itself. The
    // right lane stays where it is.
    m.pan_left_lane = left;
    left.points.clear();
  } else if (left.initial == -100 && right.initial == 100) {
    left.points.clear();
    right.points.clear();
  } else if (!left.points.empty()) {
    left.points.clear();
    right.points.clear();
  } else if (right.points.empty()) {
    // Neither side has points but at least one initial value is off its resting position, for
    // example -40 and 100.
    m.dual_pan = 2;
  } else {
    right.points.clear();
  }
}

}  // namespace

// Layout from the block start: point count at 25, 40-bit base at 27, initial value at 35, then six
// bytes per point from 37. `lane` is written only after the size tests pass. Points are appended,
// so callers pass a lane without points.
bool read_automation_points(const uint8_t* b, uint64_t n, uint64_t p, AutoLane& lane) {
  if (!fits(n, p, kHeaderSize)) return false;
  const uint32_t size = size_of(b, n, p);
  const uint64_t count = u16_at(b, n, p + 25);
  // Seven bytes of the block are not counted in `size`. Three points need size + 7 >= 57, so a
  // size of at least 50. The count is widened to 64 bits so the product cannot wrap.
  if (size < 32 || p + 7 + size > n || static_cast<uint64_t>(size) + 7 < 39 + 6 * count) return false;
  lane.base = u40_at(b, n, p + 27);
  // A nonzero base marks the positions as ticks; a zero base marks them as samples.
  lane.ticks = lane.base != 0 ? 1 : 0;
  // Stored as a signed 16-bit value: 0xFF9C is read as -100.
  lane.initial = static_cast<int16_t>(u16_at(b, n, p + 35));
  for (uint64_t j = 0; j < count; ++j) {
    const uint64_t at = p + 37 + 6 * j;
    // Four bytes of unsigned position, then two bytes of signed value.
    lane.points.push_back(AutoPoint{static_cast<double>(u32_at(b, n, at)),
                                    static_cast<double>(static_cast<int16_t>(u16_at(b, n, at + 4)))});
  }
  return true;
}

// Works in two passes. The first lists plausible fader records with an owning track, the second
// cuts the list into runs of neighbours: the head of a run becomes the track's fader, the rest
// become its sends.
void read_track_mix(const uint8_t* b, uint64_t n, const std::vector<std::string>& track_names,
                    const std::vector<std::string>& bus_names, std::vector<TrackMix>& out,
                    const std::vector<StripRow>* given, bool by_strips) {
  out.assign(track_names.size(), TrackMix{});
  for (size_t k = 0; k < track_names.size(); ++k) out[k].name = track_names[k];
  if (track_names.empty()) return;
  const auto index = name_index(b, n, track_names);
  std::vector<StripRow> own;
  const std::vector<StripRow>& rows = strip_rows_or_read(b, n, given, own);
  // True when rows and tracks agree one to one in order, so that a row's index can serve directly
  // as the track's index.
  bool matched = rows.size() == track_names.size();
  for (size_t k = 0; matched && k < rows.size(); ++k) matched = rows[k].track_name == track_names[k];
  // By strips: each strip's record is the one of the name it bears (-1: none).
  std::vector<long> record_of_row;
  if (by_strips) {
    std::unordered_map<std::string, long> at;
    // emplace keeps the first entry, so a repeated track name leads to its first record.
    for (size_t k = 0; k < track_names.size(); ++k) at.emplace(track_names[k], static_cast<long>(k));
    for (const StripRow& r : rows) {
      const std::string& name = r.track_name.empty() ? r.name : r.track_name;
      const auto it = name.empty() ? at.end() : at.find(name);
      record_of_row.push_back(it == at.end() ? -1 : it->second);
    }
    // The indices need not line up here, as owners go through record_of_row. Setting the flag
    // turns off the search for the next free track in the second pass.
    matched = true;
  }
  std::vector<uint64_t> starts, reach;
  for (const StripRow& r : rows) {
    starts.push_back(r.start);
    // Largest end among the rows so far, so the list never falls even when a strip lies inside an
    // earlier one: ends 500, 300, 900 give 500, 500, 900.
    reach.push_back(std::max(reach.empty() ? 0 : reach.back(), r.end));
  }
  // Rows are listed by offset, so the starts ascend.
  WorkBudget budget(n);
  // Marks tracks that already have a listed record; consulted only for lone records.
  std::vector<char> remembered(track_names.size(), 0);
  std::vector<Fader> listed;
  size_t next_name = 0;
  // k is the level field, ten bytes into the block. The bound of 16 bytes covers the fields up to
  // the pan at k + 12.
  for (uint64_t k = 10; k + 16 <= n; ++k) {
    const uint64_t s = k - 10;
    if (b[s] != kMagic || b[s + 2] != 0 || !id_at(b, n, s + 7, 0x1029)) continue;
    const uint32_t size = size_of(b, n, s);
    // Ids can occur by chance in other data, so size, extent and the byte after the id must be
    // plausible as well.
    if (size < 157 || s + 7 + size > n || b[s + 9] > 1) continue;
    const int32_t level = static_cast<int32_t>(u32_at(b, n, k));
    // Tenths of a decibel: -145.0 to 12.5 dB.
    if (level < -1450 || level > 125) continue;
    bool lone = false;
    // A record is lone when a 0x260D block opens nine bytes before it and no 0x260E block follows
    // it inside that block.
    if (s >= 9 && full_header(b, n, s - 9, n, 0x260D)) {
      const uint64_t limit = std::min(end_of(b, n, s - 9), n);
      lone = no_route_in(b, n, s + 7 + size, limit, budget);
    }
    while (next_name < index.size() && index[next_name].first < k) ++next_name;
    long owner = -1;
    if (by_strips) {
      const long row = first_holding(starts, reach, k);
      // No fallback to names in this mode: a record outside the strips, or in a strip without a
      // known name, is dropped.
      if (row < 0 || record_of_row[static_cast<size_t>(row)] < 0) continue;
      owner = record_of_row[static_cast<size_t>(row)];
    } else if (matched) {
      const long row = first_holding(starts, reach, k);
      if (row >= 0) owner = row;
    }
    if (owner < 0) {
      // Falls back to the last track name that starts before the level field. With no name before
      // it, the record has no owner.
      if (next_name == 0) continue;
      owner = static_cast<long>(index[next_name - 1].second);
    }
    const size_t o = static_cast<size_t>(owner);
    // A lone record counts only as the first one of its track; later ones would otherwise be taken
    // for sends.
    if (lone && remembered[o]) continue;
    remembered[o] = 1;
    listed.push_back(Fader{k, o, level, static_cast<int32_t>(u32_at(b, n, k + 4)),
                           static_cast<int32_t>(u32_at(b, n, k + 12)),
                           fits(n, k + 40, 4) ? static_cast<int32_t>(u32_at(b, n, k + 40)) : 0});
  }
  BusNames buses(b, n, bus_names);
  // Neighbours share an owner and lie at most 2700 bytes apart. For one owner, offsets 10000,
  // 12500, 15000 and 18000 form a run of three and a run of one, since the last gap is 3000.
  for (size_t first = 0; first < listed.size();) {
    size_t last = first + 1;
    while (last < listed.size() && listed[last].owner == listed[first].owner &&
           listed[last].k - listed[last - 1].k <= 2700)
      ++last;
    size_t at = listed[first].owner;
    // When owners were guessed from names, a run whose track is already filled moves on to the
    // next track without a fader. With matched rows it is dropped instead.
    if (!matched)
      while (at < out.size() && out[at].found) ++at;
    if (at < out.size() && !out[at].found) {
      TrackMix& m = out[at];
      const Fader& f = listed[first];
      m.found = 1;
      m.fader_offset = f.k;
      m.muted = f.mute == 1 ? 1 : 0;
      m.pan = f.pan;
      m.pan_right = f.pan_right;
      m.fader_db = f.level / 10.0;
      for (size_t j = first + 1; j < last; ++j) {
        const uint64_t k = listed[j].k;
        // Looks for a bus name up to 1500 bytes either side of the level field; the lower bound is
        // clamped so it cannot wrap below 0.
        const long bus = bus_names.empty()
                             ? -1
                             : buses.nearest(k, k > 1500 ? k - 1500 : 0, std::min(n, k + 1500));
        // Without a bus name in reach the record is not kept as a send.
        if (bus < 0) continue;
        SendRec send;
        send.name = bus_names[static_cast<size_t>(bus)];
        send.level_db = listed[j].level / 10.0;
        m.sends.push_back(std::move(send));
      }
    }
    first = last;
  }
}

// Needs the records of read_track_mix with their lanes still empty, since the lanes are appended
// to. Records without a fader are left alone.
void read_mix_lanes(const uint8_t* b, uint64_t n, std::vector<TrackMix>& mixes) {
  if (n < 18) return;
  const FlatBlocks flat = flat_block_list(b, n, {kAudioStrip, kMasterStrip, kMidiStrip, kInstrumentStrip});
  // The smallest strip holding each record's fader: strips taken from the smallest up, each
  // claiming the records inside it that no smaller strip claimed.
  std::vector<size_t> records;
  for (size_t k = 0; k < mixes.size(); ++k)
    if (mixes[k].found && mixes[k].fader_offset != 0) records.push_back(k);
  // Offset order lets the records inside a strip be found by binary search and walked as one
  // stretch.
  std::sort(records.begin(), records.end(), [&](size_t x, size_t y) {
    return mixes[x].fader_offset < mixes[y].fader_offset;
  });
  std::vector<size_t> order(flat.offset.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so strips of equal size keep their listed order and the earlier one claims first.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return flat.size[x] < flat.size[y]; });
  std::vector<long> strip_of(records.size(), -1);
  // The extra last slot always points to itself, so a search that finds no unclaimed record ends
  // at records.size().
  std::vector<size_t> skip(records.size() + 1);  // next unclaimed record at or after i
  std::iota(skip.begin(), skip.end(), size_t{0});
  // Follows the links to the next unclaimed record, then points the visited slots straight at it,
  // which keeps later searches short.
  const auto find = [&](size_t i) {
    size_t root = i;
    while (skip[root] != root) root = skip[root];
    while (skip[i] != root) {
      const size_t up = skip[i];
      skip[i] = root;
      i = up;
    }
    return root;
  };
  for (size_t s : order) {
    const uint64_t start = flat.offset[s], end = start + 7 + flat.size[s];
    size_t i = static_cast<size_t>(
        std::upper_bound(records.begin(), records.end(), start,
                         [&](uint64_t v, size_t r) { return v < mixes[r].fader_offset; }) -
        records.begin());
    // With records at 100, 200 and 300, a strip over 150 to 250 claims the middle one first. A
    // larger strip over 50 to 350 then claims the first, jumps over the second and claims the
    // third.
    for (i = find(i); i < records.size() && mixes[records[i]].fader_offset < end; i = find(i)) {
      strip_of[i] = static_cast<long>(s);
      skip[i] = i + 1;
    }
  }
  WorkBudget budget(n);
  // Keyed by strip, so records sharing a strip reuse one scan.
  std::unordered_map<size_t, StripLanes> lanes;
  for (size_t r = 0; r < records.size(); ++r) {
    if (strip_of[r] < 0) continue;
    const size_t s = static_cast<size_t>(strip_of[r]);
    const uint64_t start = flat.offset[s], end = start + 7 + flat.size[s];
    StripLanes& sl = lanes[s];
    if (!sl.done) strip_lanes(b, n, start, end, flat.content_id[s], sl, budget);
    TrackMix& m = mixes[records[r]];
    const RunGroups& g = sl.groups;
    if (g.grouped) {
      if (g.loose.size() > 2) {
        // Reset first, because reading appends points.
        m.extra_lane = AutoLane{};
        read_automation_points(b, n, g.loose[2], m.extra_lane);
        m.has_extra_lane = 1;
      }
      for (size_t c = 0; c < 2 && c < g.groups.size(); ++c) {
        // Seven lanes make a full surround set; a shorter group is not read as one.
        if (g.groups[c].size() < 7) continue;
        auto& to = c == 0 ? m.surround_lanes : m.surround_lanes_2;
        to.assign(7, AutoLane{});
        for (size_t j = 0; j < 7; ++j) read_automation_points(b, n, g.groups[c][j], to[j]);
      }
    }
    const std::vector<uint64_t>& runs = sl.runs;
    m.control_runs = static_cast<int32_t>(runs.size());
    bool volume_read = false;
    // Four runs are ambiguous by position: the last can be a trim (volume, mute, pan, trim) or a
    // right pan (volume, mute, pan, right pan). When some are grouped, the group they come from
    // decides.
    const bool by_role = runs.size() == 4 && std::any_of(runs.begin(), runs.end(), [&](uint64_t x) {
                           return role_of(g, x) != Role::kLoose;
                         });
    if (sl.one_lane_groups) {
      // Loose runs 1 and 2 are volume and mute, the last loose run (of more than two) the trim;
      // the first 0x260c's run is the (left) pan, the second's the right pan of a stereo strip.
      volume_read = read_automation_points(b, n, g.loose[0], m.volume_lane);
      read_automation_points(b, n, g.loose[1], m.mute_lane);
      int32_t count = 2;
      if (!g.groups[0].empty()) {
        read_automation_points(b, n, g.groups[0][0], m.pan_lane);
        ++count;
      }
      if (sl.state == 1 && g.groups.size() > 1 && !g.groups[1].empty()) {
        read_automation_points(b, n, g.groups[1][0], m.pan_right_lane);
        m.stereo = 1;
        ++count;
      }
      if (g.loose.size() > 2) {
        read_automation_points(b, n, g.loose.back(), m.trim_lane);
        ++count;
      }
      // Replaces the raw run count with the number of lanes assigned above.
      m.control_runs = count;
    } else if (by_role) {
      // Four runs of which some are grouped: loose runs are volume, mute and trim; group 1's
      // first run is the (left) pan, group 2's the right pan of a stereo strip.
      size_t loose = 0;
      bool left = false, right = false;
      for (uint64_t x : runs) {
        const Role role = role_of(g, x);
        if (role == Role::kLoose) {
          // Counts loose runs in their order in `runs`; a fourth would have no lane.
          AutoLane* to = loose == 0 ? &m.volume_lane : loose == 1 ? &m.mute_lane : loose == 2 ? &m.trim_lane : nullptr;
          if (to && read_automation_points(b, n, x, *to) && loose == 0) volume_read = true;
          ++loose;
        } else if (role == Role::kGroup1 && !left) {
          read_automation_points(b, n, x, m.pan_lane);
          left = true;
        } else if (role == Role::kGroup2 && !right) {
          read_automation_points(b, n, x, m.pan_right_lane);
          right = true;
        }
      }
      const bool group2 = g.groups.size() > 1 && !g.groups[1].empty();
      // A filled second group is enough to make the strip stereo, even when the state does not say
      // so.
      m.stereo = (sl.state == 1 || group2) ? 1 : 0;
    } else {
      // Reading by position: the third run is the pan, five runs add right pan and trim, four add
      // only the trim.
      if (runs.size() > 0) volume_read = read_automation_points(b, n, runs[0], m.volume_lane);
      if (runs.size() > 1) read_automation_points(b, n, runs[1], m.mute_lane);
      if (runs.size() > 2) read_automation_points(b, n, runs[2], m.pan_lane);
      if (runs.size() == 5) {
        read_automation_points(b, n, runs[3], m.pan_right_lane);
        read_automation_points(b, n, runs[4], m.trim_lane);
        m.stereo = 1;
      } else if (runs.size() == 4) {
        read_automation_points(b, n, runs[3], m.trim_lane);
      }
    }
    // Has to follow the lane reading, as it judges the points of both pans.
    if (m.stereo) stereo_pans(m);
    // With no volume points, the lane's initial value replaces the level of the fader record: -65
    // becomes -6.5 dB. With points, the record's level stands.
    if (!runs.empty() && volume_read && m.volume_lane.points.empty())
      m.fader_db = m.volume_lane.initial / 10.0;
  }
}

// Entries are added to `table` without emptying it, and strips sharing a name overwrite one
// another in row order.
void read_midi_mute_runs(const uint8_t* b, uint64_t n, std::map<std::string, MidiMute>& table,
                         const std::vector<StripRow>* given) {
  std::vector<StripRow> own;
  const std::vector<StripRow>& rows = strip_rows_or_read(b, n, given, own);
  WorkBudget budget(n);
  for (const StripRow& row : rows) {
    if (row.kind != kMidiStrip) continue;
    const uint64_t limit = std::min(row.end, n);
    MidiMute mm;
    bool muted_read = false, lane_seen = false;
    // One budget serves the scans of all rows, so once it is spent the remaining rows are not
    // searched.
    for (uint64_t p = row.start; p + kHeaderSize <= limit && budget.spend(); ++p) {
      if (!full_header(b, n, p, limit, 0x2611) || size_of(b, n, p) <= 1) continue;
      const uint64_t end = end_of(b, n, p);
      std::vector<uint64_t> runs;
      for (uint64_t q = p + 9; q + kHeaderSize <= end && budget.spend(); ++q) {
        if (!full_header(b, n, q, end)) continue;
        const uint16_t id = id_of(b, n, q);
        const uint32_t size = size_of(b, n, q);
        // The first value of 0 or 1 found in the strip settles the mute state; other values are
        // passed over and the search goes on. A size of 10 just covers the four bytes at q + 13.
        if (id == 0x2036 && !muted_read && size >= 10) {
          const uint32_t v = u32_at(b, n, q + 13);
          if (v <= 1) {
            mm.muted = static_cast<uint8_t>(v);
            muted_read = true;
          }
        }
        if (id == 0x260A && size > 1) runs.push_back(q);
      }
      // Several runs in one block leave open which is the mute lane, so none is taken.
      if (runs.size() != 1) continue;
      AutoLane lane;
      if (!read_automation_points(b, n, runs[0], lane)) continue;
      // A mute lane holds nothing but 0 and 1, its initial value included.
      bool binary = lane.initial == 0 || lane.initial == 1;
      for (const AutoPoint& pt : lane.points) binary &= pt.value == 0 || pt.value == 1;
      if (binary) {
        mm.lane = lane;
        mm.lane_valid = 1;
        // Also set for a rejected lane, so the strip still gets an entry that records the
        // rejection.
        lane_seen = true;
      } else if (!lane.points.empty()) {
        mm.lane_rejected = 1;
        lane_seen = true;
      }
    }
    // A strip that gave neither a state nor a lane gets no entry, which keeps it distinct from one
    // read as unmuted.
    if (!muted_read && !lane_seen) continue;
    const std::string& name = row_name(row);
    if (!name.empty()) table[name] = mm;
  }
}

namespace {

// The first 0x2036 inside the row (the block within the row and the bytes); 0 when none.
uint64_t first_2036(const uint8_t* b, uint64_t n, const StripRow& row, WorkBudget& budget,
                    bool& found) {
  // Callers test this flag and not the returned offset, which is 0 on failure.
  found = false;
  const uint64_t limit = std::min(row.end, n);
  // Starts one byte in, past the strip block's own header.
  for (uint64_t p = row.start + 1; p + kHeaderSize <= limit && budget.spend(); ++p)
    if (full_header(b, n, p, limit, 0x2036)) {
      found = true;
      return p;
    }
  return 0;
}

}  // namespace

void read_program_changes(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                          std::vector<MidiPatch>& out) {
  // Sized to the rows, so out[i] belongs to rows[i]; strips of other kinds keep -1 throughout.
  out.assign(rows.size(), MidiPatch{});
  WorkBudget budget(n);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != kMidiStrip && rows[i].kind != kInstrumentStrip) continue;
    bool found = false;
    const uint64_t p = first_2036(b, n, rows[i], budget, found);
    if (!found) continue;
    const uint32_t size = size_of(b, n, p);
    if (size < 16) continue;
    const uint64_t body = p + 9;
    // MIDI data bytes are below 0x80. Volume and pan are accepted as a pair: if either is out of
    // range, both stay -1.
    if (b[body] < 0x80 && b[body + 8] < 0x80) {
      out[i].midi_volume = b[body];
      out[i].midi_pan = b[body + 8];
    }
    // Judged separately from volume and pan, so a program can be read when they are not.
    if (size >= 18 && fits(n, body + 16, 1) && b[body + 16] < 0x80) out[i].program = b[body + 16];
  }
}

// Pairs strips with settings blocks by order: the first MIDI or instrument row takes the first
// long enough 0x2502 block, the next row the second, and so on.
void read_midi_realtime(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                        std::vector<MidiRealtime>& out) {
  out.assign(rows.size(), MidiRealtime{});
  std::vector<uint64_t> blocks;
  if (n >= 10)
    for (uint64_t p = 0; p + 10 <= n; ++p)
      if (full_header(b, n, p, n, 0x2502) && size_of(b, n, p) > 152) blocks.push_back(p);
  size_t next = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != kMidiStrip && rows[i].kind != kInstrumentStrip) continue;
    // The last block in the list is not handed to a strip: three blocks serve at most two rows.
    if (next + 1 >= blocks.size()) break;
    const uint64_t r = blocks[next++];
    const uint32_t outer = size_of(b, n, r);
    uint64_t s = r;
    // An inner 0x103D block of size c above 59 pushes the later fields back by c - 59: with c =
    // 70, the field at 89 is read at r + 100. The length test makes sure the furthest one, s + 159
    // or r + c + 100, is still inside the outer block.
    if (b[r + 13] == kMagic && b[r + 20] == 0x3D && b[r + 21] == 0x10) {
      const uint32_t c = u32_at(b, n, r + 16);
      if (c > 58 && static_cast<uint64_t>(outer) + 7 >= static_cast<uint64_t>(c) + 101) s = r + (c - 59);
    }
    MidiRealtime& m = out[i];
    // This byte and the one at 54 are read from r, not s, because the shift does not apply to
    // them.
    m.active = b[r + 11] == 1;
    m.raw_54 = b[r + 54];
    m.flag_89 = b[s + 89] == 1;
    m.delay_on = b[s + 133] == 1;
    // Thousandths of a millisecond, cut to whole milliseconds: 250400 gives 250. The sign is held
    // in a byte of its own.
    m.delay = static_cast<int32_t>(u32_at(b, n, s + 136) / 1000);
    if (b[s + 134] != 0) m.delay = -m.delay;
    m.velocity_on = b[s + 148] == 1;
    m.velocity = b[s + 149];
    // A signed byte: 0xF6 is read as -10.
    m.velocity_offset = static_cast<int8_t>(b[s + 151]);
    m.transpose_on = b[s + 156] == 1;
    m.raw_157 = b[s + 157];
    m.octaves = static_cast<int8_t>(b[s + 158]);
    m.semitones = static_cast<int8_t>(b[s + 159]);
  }
}

// Instruments are collected in a first pass, so a MIDI strip can be routed to an instrument listed
// after it.
void read_instrument_routing(const uint8_t* b, uint64_t n, const std::vector<StripRow>& rows,
                             const std::vector<Entry2004>& entries, std::vector<MidiRoute>& out) {
  out.clear();
  WorkBudget budget(n);
  // The instrument id at body offset 59 is read only from a settings block long enough to hold
  // offsets 55 to 66.
  const auto instrument_id = [&](uint64_t p, uint64_t& id) {
    // The id counts only when the field in front of it holds 42.
    if (size_of(b, n, p) <= 68 || u32_at(b, n, p + 9 + 55) != 42) return false;
    id = u64_at(b, n, p + 9 + 59);
    return true;
  };
  std::vector<std::pair<std::string, uint64_t>> instruments;
  for (const StripRow& row : rows) {
    if (row.kind != kInstrumentStrip) continue;
    bool found = false;
    const uint64_t p = first_2036(b, n, row, budget, found);
    uint64_t id = 0;
    if (found && instrument_id(p, id)) instruments.emplace_back(row_name(row), id);
  }
  for (const StripRow& row : rows) {
    if (row.kind != kMidiStrip) continue;
    bool found = false;
    const uint64_t p = first_2036(b, n, row, budget, found);
    if (!found || size_of(b, n, p) < 18) continue;
    // A positive value is a 1-based index into `entries`: 3 means entries[2]. Zero may mean an
    // instrument, and a negative value gives no route.
    const int32_t c = static_cast<int32_t>(u32_at(b, n, p + 9 + 12));
    if (c > 0) {
      // An index past the list, or an entry without an id, leaves the strip without a route; it is
      // not tried as an instrument.
      if (static_cast<size_t>(c) <= entries.size() && entries[static_cast<size_t>(c) - 1].has_id)
        out.push_back(MidiRoute{row_name(row), entries[static_cast<size_t>(c) - 1].name});
      continue;
    }
    uint64_t id = 0;
    if (c != 0 || !instrument_id(p, id) || u32_at(b, n, p + 9 + 34) != 1 || id == 0) continue;
    // This target stands when none of the collected instruments has the id. If several share it,
    // the first in row order is named.
    MidiRoute route{row_name(row), "an instrument on another track"};
    for (const auto& [name, other] : instruments)
      if (other == id) {
        route.target = name;
        break;
      }
    out.push_back(std::move(route));
  }
}

}  // namespace korrin::ptxread
