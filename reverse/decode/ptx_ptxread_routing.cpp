/*
 * Turns the flat list of blocks into one routing record per named strip, walking the strips in
 * file order. Inside a strip the holder blocks come first: the one at index 0 gives the main
 * output, and later ones with a readable name become sends whose lanes are filled from their
 * control runs. The input is then searched byte by byte in the parts of the strip that no holder
 * covers. One work budget is shared by these nested searches, so when it runs out the remaining
 * work is dropped and the records already appended stay.
 */
#include "decode/ptx_ptxread_routing.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_strips.h"

namespace korrin::ptxread {

namespace {

// 'Z', type high byte 0 and the content id at p: a block start, whatever its size.
bool starts_block(const uint8_t* b, uint64_t n, uint64_t p, uint16_t id) {
  return fits(n, p, kHeaderSize) && b[p] == kMagic && b[p + 2] == 0 && id_at(b, n, p + 7, id);
}

// Does no bounds check of its own, so the caller must already have proved that from + count lies
// inside the bytes. A count of 0 passes.
bool valid_text(const uint8_t* b, uint64_t from, uint64_t count) {
  for (uint64_t k = from; k < from + count; ++k)
    if (!is_name_byte(b[k])) return false;
  return true;
}

// A fader holder's level record: the 0x1029 at holder + 9, size at least 157, inside the bytes,
// body byte 0 of 0 or 1 and a level of -1450..125 tenths of a dB.
bool holder_level(const uint8_t* b, uint64_t n, uint64_t h, int32_t& level, uint8_t& mode) {
  const uint64_t f = h + 9;
  if (!starts_block(b, n, f, 0x1029)) return false;
  const uint32_t size = size_of(b, n, f);
  // The size test comes before the read of b[f + 9]: a block of at least 157 that ends inside the
  // bytes also holds the mode byte and the four level bytes after it.
  if (size < 157 || f + 7 + size > n || b[f + 9] > 1) return false;
  // The level is stored as a signed number in 32 bits, so the cast has to come before the range
  // test. It is written to the caller's variable even when the range test then fails, so it counts
  // only when the result is true.
  level = static_cast<int32_t>(u32_at(b, n, f + 10));
  if (level < -1450 || level > 125) return false;
  mode = b[f + 9] & 1;
  return true;
}

// has_block and name are separate facts: a holder can have the block and still give no readable
// name. The ids mean something only when their ok flag is set, and second_ok is never set without
// first_ok.
struct Route {
  bool has_block = false;
  std::string name;
  IoPathId first, second;
  bool first_ok = false, second_ok = false;
};

// The first 0x260E strictly inside [h, h_end): its path ids (kept when an I/O path has them)
// and its first length-prefixed valid text from its offset 15.
Route holder_route(const uint8_t* b, uint64_t n, uint64_t h, uint64_t h_end,
                   const std::unordered_set<uint64_t>& ids, WorkBudget& budget) {
  Route r;
  const uint64_t limit = std::min(h_end, n);
  // Starting one byte after the holder keeps the holder's own header from being tested.
  uint64_t e = h + 1;
  for (; e + kHeaderSize <= limit && budget.spend(); ++e)
    if (full_header(b, n, e, limit, 0x260E)) break;
  // The loop also ends when the range or the budget runs out, so the header is tested again to
  // tell a find from a stop.
  if (!(e + kHeaderSize <= limit) || !full_header(b, n, e, limit, 0x260E)) return r;
  r.has_block = true;
  const uint64_t e_end = end_of(b, n, e);
  const uint64_t len = e_end - e;
  // Reads 12 bytes at the mark: the number 42 in four bytes, then the low and the high half of the
  // id. The id is filled in before it is looked up, so an unknown id is left behind and has to be
  // cleared below.
  const auto id_after = [&](uint64_t mark, IoPathId& id) {
    if (b[mark] != 0x2A || b[mark + 1] || b[mark + 2] || b[mark + 3]) return false;
    id.low = u32_at(b, n, mark + 4);
    id.high = u32_at(b, n, mark + 8);
    return ids.count(static_cast<uint64_t>(id.high) << 32 | id.low) > 0;
  };
  // The lengths follow from those 12 bytes: a mark at 17 ends at 29, and one at 33 ends at 45.
  if (len >= 29 && id_after(e + 17, r.first)) {
    r.first_ok = true;
    if (len >= 45 && id_after(e + 33, r.second)) r.second_ok = true;
  }
  if (!r.first_ok) r.first = IoPathId{};
  if (!r.second_ok) r.second = IoPathId{};
  // The position of the text is not fixed, so each byte offset is tried as a length prefix and the
  // first one that gives 1 to 80 valid bytes inside the block wins.
  for (uint64_t q = e + 15; q + 4 < e_end && budget.spend(); ++q) {
    const uint32_t count = u32_at(b, n, q);
    if (count < 1 || count > 80 || q + 4 + count > e_end) continue;
    if (!valid_text(b, q + 4, count)) continue;
    r.name.assign(reinterpret_cast<const char*>(b + q + 4), count);
    break;
  }
  return r;
}

// Fills a send's lanes from the control runs of its holder.
void send_lanes(const uint8_t* b, uint64_t n, SendRec& send, int strip_state, WorkBudget& budget) {
  RunGroups g;
  collect_260c_ranges(b, n, send.holder_start, send.holder_end, g, &budget);
  if (!g.grouped) {
    std::vector<uint64_t> runs = g.loose;
    for (const auto& group : g.groups) runs.insert(runs.end(), group.begin(), group.end());
    // Without real grouping a run's role comes from its place in the file: volume, mute, pan,
    // right pan. The loose runs and the group runs were joined list by list, so they must be
    // sorted first. Loose runs at 100 and 400 with groups holding 200 and 300 give 100, 200, 300,
    // 400.
    std::sort(runs.begin(), runs.end());
    if (runs.size() > 0) read_automation_points(b, n, runs[0], send.volume_lane);
    if (runs.size() > 1) read_automation_points(b, n, runs[1], send.mute_lane);
    if (runs.size() > 2) {
      read_automation_points(b, n, runs[2], send.pan_lane);
      send.pan = static_cast<int32_t>(send.pan_lane.initial);
      send.pan_count = 1;
    }
    if (runs.size() > 3) {
      read_automation_points(b, n, runs[3], send.pan_right_lane);
      send.pan_right = static_cast<int32_t>(send.pan_right_lane.initial);
      send.pan_count = 2;
    }
    return;
  }
  const bool stereo = strip_state == 1;
  // Stays true when the first two groups do not both have a second run. When they do, it is true
  // only if those second runs start at exactly -100 and 100.
  bool d = true;
  if (g.groups.size() >= 2 && g.groups[0].size() > 1 && g.groups[1].size() > 1) {
    AutoLane left, right;
    read_automation_points(b, n, g.groups[0][1], left);
    read_automation_points(b, n, g.groups[1][1], right);
    d = left.initial == -100 && right.initial == 100;
  }
  // In the grouped form volume and mute are the first two loose runs, and the pan lanes come from
  // the first run of groups 0 and 1.
  if (g.loose.size() > 0) read_automation_points(b, n, g.loose[0], send.volume_lane);
  if (g.loose.size() > 1) read_automation_points(b, n, g.loose[1], send.mute_lane);
  if (!g.groups.empty() && !g.groups[0].empty()) {
    read_automation_points(b, n, g.groups[0][0], send.pan_lane);
    send.pan = static_cast<int32_t>(send.pan_lane.initial);
    send.pan_count = 1;
  }
  if (d || !stereo) {
    if (g.groups.size() >= 2 && stereo && !g.groups[1].empty()) {
      read_automation_points(b, n, g.groups[1][0], send.pan_right_lane);
      send.pan_right = static_cast<int32_t>(send.pan_right_lane.initial);
      send.pan_count = 2;
    } else if (send.pan_count == 1 && g.loose.size() > 2) {
      // Counts two pans without reading a right lane, so pan_right and its lane keep the values
      // they had. This needs a pan from group 0 and at least three loose runs.
      send.pan_count = 2;
    }
  }
}

}  // namespace

// Works in two steps: one pass notes the group blocks and the runs in file order, then each run is
// looked up among the groups. If the budget ends the pass early, what was found so far is still
// sorted into groups.
void collect_260c_ranges(const uint8_t* b, uint64_t n, uint64_t start, uint64_t end,
                         RunGroups& out, WorkBudget* budget) {
  out = RunGroups{};
  end = std::min(end, n);
  std::vector<uint64_t> starts, reach, runs;
  for (uint64_t p = start; p + 17 <= end; ++p) {
    if (budget && !budget->spend()) break;
    if (b[p] != kMagic || b[p + 2] != 0) continue;
    if (id_at(b, n, p + 7, 0x260C)) {
      const uint32_t size = size_of(b, n, p);
      if (size == 0 || p + 7 + size > n) continue;
      starts.push_back(p);
      // Holds the furthest end seen so far, not this group's own end, which keeps the list
      // ascending for the binary search. Groups at 100..500 and 200..300 give 500 and 500, so runs
      // at 250 and at 400 both go to the outer group.
      reach.push_back(std::max(reach.empty() ? 0 : reach.back(), p + 7 + size));
    } else if (id_at(b, n, p + 7, 0x260A)) {
      runs.push_back(p);
    }
  }
  // Every group block keeps its slot even if no run lands in it, so callers must test a group for
  // empty before taking its first run.
  out.groups.resize(starts.size());
  for (uint64_t s : runs) {
    const long g = first_holding(starts, reach, s);
    if (g < 0) {
      out.loose.push_back(s);
      continue;
    }
    // The first group holding the run: the prefix reach finds the first whose reach passes s;
    // that group itself ends past s (an earlier one would have raised the reach).
    out.groups[static_cast<size_t>(g)].push_back(s);
  }
  for (const auto& group : out.groups)
    if (group.size() > 1) out.grouped = true;
}

// Decided by the byte right after the first block past the strip's header that ends inside the
// strip: above 1 gives 2, and 1 gives 1. On 0 the first 0x260D decides, by whether the first run
// of its second group starts at a value other than 0.
int strip_control_state(const uint8_t* b, uint64_t n, uint64_t start, uint64_t end,
                        WorkBudget* budget) {
  if (n < end || end < start + 19) return 1;
  uint64_t p = start + 9;
  for (;; ++p) {
    if (p + kHeaderSize > end || (budget && !budget->spend())) return 1;
    if (b[p] != kMagic || b[p + 2] != 0) continue;
    const uint32_t size = size_of(b, n, p);
    // Uses >= because the byte at the block's end is read next and must itself lie inside the
    // strip.
    if (size == 0 || p + 7 + size >= end) continue;
    const uint8_t flag = b[p + 7 + size];
    if (flag > 1) return 2;
    if (flag == 1) return 1;
    break;
  }
  uint64_t h = start;
  for (; h + kHeaderSize <= end; ++h) {
    if (budget && !budget->spend()) return 0;
    if (starts_block(b, n, h, 0x260D)) break;
  }
  if (h + kHeaderSize > end) return 0;
  const uint32_t size = size_of(b, n, h);
  if (size == 0 || h + 7 + size > end) return 0;
  RunGroups g;
  collect_260c_ranges(b, n, h, h + 7 + size, g, budget);
  if (g.groups.size() < 2 || g.groups[1].empty()) return 0;
  AutoLane lane;
  read_automation_points(b, n, g.groups[1][0], lane);
  return lane.initial != 0 ? 1 : 0;
}

void read_strip_routing(const uint8_t* b, uint64_t n, const std::vector<IoPath>& paths,
                        std::vector<StripRouting>& out, const std::vector<StripRow>* given) {
  std::unordered_set<uint64_t> ids;
  // Several paths may share one id, so all their kinds are kept and a stored kind may match any of
  // them.
  std::unordered_map<uint64_t, std::vector<uint8_t>> kinds;
  // A mono aux fed from one channel of a bus holds 1 where a bus input holds the path's kind.
  std::unordered_set<uint64_t> mono_buses;
  for (const IoPath& p : paths) {
    ids.insert(p.id);
    kinds[p.id].push_back(p.kind);
    if (p.kind == kPathBus && p.channels.size() == 1) mono_buses.insert(p.id);
  }
  const FlatBlocks flat = flat_block_list(b, n, {0x261B, 0x2621, 0x2619, 0x260D});
  // The strip rows name the strips whose stored name is empty after their track rows.
  std::vector<StripRow> own;
  const std::vector<StripRow>& rows = strip_rows_or_read(b, n, given, own);
  std::unordered_map<uint64_t, const StripRow*> row_at;
  // The map points into the row list, which must not change while the map is in use. When two rows
  // share a start the first is kept.
  for (const StripRow& r : rows) row_at.emplace(r.start, &r);
  WorkBudget budget(n);
  const std::vector<uint64_t>& at = flat.offset;
  for (size_t k = 0; k < at.size() && !budget.spent(); ++k) {
    const uint16_t id = flat.content_id[k];
    if (id != 0x261B && id != 0x2621) continue;
    const uint64_t start = at[k], end = start + 7 + flat.size[k];
    StripRouting r;
    r.strip_start = start;
    r.strip_end = end;
    std::vector<std::pair<uint64_t, uint64_t>> holders;
    bool named = false, name_seen = false;
    // The flat list ascends by offset, so the first block at or past the strip's end finishes the
    // search.
    for (size_t j = k + 1; j < at.size() && at[j] < end && budget.spend(); ++j) {
      if (flat.content_id[j] == 0x2619 && !name_seen) {
        name_seen = true;
        const uint64_t q = at[j] + 9;
        const uint32_t count = u32_at(b, n, q);
        if (count == 0 && fits(n, q, 4)) {
          auto row = row_at.find(start);
          if (row != row_at.end() && !row->second->track_name.empty()) {
            r.name = row->second->track_name;
            named = true;
          }
        } else {
          named = read_track_name(b, n, q, n, flat.size[j], r.name);
        }
      }
      // A holder reaching past its strip belongs to no strip the decoder can read.
      if (flat.content_id[j] == 0x260D && at[j] + 7 + flat.size[j] <= end)
        holders.emplace_back(at[j], at[j] + 7 + flat.size[j]);
    }
    if (!named) continue;
    int state = -1;  // asked once, when a grouped send needs it
    for (size_t h = 0; h < holders.size(); ++h) {
      const auto [hs, he] = holders[h];
      int32_t level = 0;
      uint8_t mode = 0;
      // The index decides the role, not the first holder that reads. If holder 0 fails here the
      // output fields stay as they were, and holder 1 is still treated as a send.
      if (!fits(n, hs + 23, 1) || !fits(n, hs + 28, 1) || !holder_level(b, n, hs, level, mode))
        continue;
      const Route route = holder_route(b, n, hs, he, ids, budget);
      if (h == 0) {
        r.output_name = route.name;
        // Set when the holder has no 0x260E at all; a block without a readable name still counts
        // as an output.
        r.no_output = route.has_block ? 0 : 1;
        r.output_id = route.first;
        r.output_matched = route.first_ok ? 1 : 0;
        continue;
      }
      if (route.name.empty()) continue;
      SendRec send;
      send.name = route.name;
      send.level_db = level / 10.0;
      send.mode_bit = mode;
      send.holder_start = hs;
      send.holder_end = he;
      send.bus_path_id = route.first;
      send.has_bus_path = route.first_ok ? 1 : 0;
      send.parent_path_id = route.second;
      send.has_parent_path = route.second_ok ? 1 : 0;
      if (he - hs == 1697 && fits(n, hs + 96, 1) && b[hs + 96] <= 1) send.follow_main_pan = b[hs + 96];
      if (state < 0) state = strip_control_state(b, n, start, end, &budget);
      send_lanes(b, n, send, state, budget);
      r.sends.push_back(std::move(send));
    }
    // The input: a valid text followed by 0, 42, the path id, 0 and the path's kind, outside
    // every holder.
    size_t next = 0;
    uint64_t skip_to = 0;
    const uint64_t strip_end = std::min(end, n);
    for (uint64_t w = start; w + 4 < strip_end && budget.spend(); ++w) {
      // Holders are in file order, so one index passes over them once. skip_to keeps the furthest
      // end, which also covers a holder nested in another.
      while (next < holders.size() && holders[next].first <= w)
        skip_to = std::max(skip_to, holders[next++].second);
      if (w < skip_to) continue;
      const uint32_t count = u32_at(b, n, w);
      if (count < 1 || count > 80) continue;
      // x is the text's end less 4, which fixes the later offsets. With w = 100 and a count of 6,
      // the text is 104..109, the zero is at 110, the 42 at 114, the id halves at 118 and 122, and
      // the kind at 127.
      const uint64_t x = w + count;
      if (x + 24 > strip_end || u32_at(b, n, x + 8) != 42 || u32_at(b, n, x + 4) != 0) continue;
      if (b[x + 20] || b[x + 22] || b[x + 23]) continue;
      const IoPathId pid{u32_at(b, n, x + 12), u32_at(b, n, x + 16)};
      const uint64_t full_id = static_cast<uint64_t>(pid.high) << 32 | pid.low;
      const auto known = kinds.find(full_id);
      uint8_t kind = b[x + 21];
      if (known == kinds.end()) continue;
      if (std::find(known->second.begin(), known->second.end(), kind) == known->second.end()) {
        if (kind != 1 || mono_buses.count(full_id) == 0) continue;
        kind = kPathBus;
      }
      if (!valid_text(b, w + 4, count)) continue;
      r.input_name.assign(reinterpret_cast<const char*>(b + w + 4), count);
      r.input_id = pid;
      r.input_kind = kind;
      r.input_offset = w;
      // The optional number sits in the nine bytes before the text: four bytes of value, four
      // holding 8, then a zero. Requiring w to be at least start + 18 keeps the read at w - 9
      // behind the strip's nine header bytes.
      if (w >= start + 18 && u32_at(b, n, w - 5) == 8 && b[w - 1] == 0) {
        r.has_input_extra = 1;
        r.input_extra = static_cast<int32_t>(u32_at(b, n, w - 9));
      }
      break;
    }
    out.push_back(std::move(r));
  }
}

}  // namespace korrin::ptxread
