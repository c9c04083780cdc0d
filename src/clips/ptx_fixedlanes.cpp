// Module fixedlanes: one walk over the project text's lines with a depth counter, then per
// track two pairings of plan items with <ITEM blocks by their POSITION and LENGTH texts: one
// for the channel modes and one for the lanes.
#include "clips/ptx_fixedlanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"

namespace korrin {

namespace {

constexpr std::int32_t kHighestMaskLane = 62;  // lanes above it never play
constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63

// The position and length stay as the raw texts of the project, since apply_track pairs on exact
// string equality: "1.50" would not pair with "1.5". chanmodes starts with one empty entry for the
// take that comes before any TAKE line. matched serves the lane pairing only; the channel mode
// pairing keeps its own marks.
struct LaneItemFacts {
  std::string position_text;
  std::string length_text;
  bool have_ypos = false;
  std::vector<std::string> ypos;
  std::vector<std::string> chanmodes = {std::string()};
  std::uint64_t selected = 0;
  bool matched = false;
};

// The have_ flags tell a line that was seen without values from one that never came.
struct LaneTrackFacts {
  bool have_freemode = false, have_lanesolo = false, have_itemlanes = false,
       have_lanenames = false;
  std::vector<std::string> freemode, lanesolo, itemlanes, lanenames;
  std::vector<LaneItemFacts> items;
};

// Depth is the number of open blocks: 1 directly inside the project block, 2 inside a track, 3
// inside an item.
std::vector<LaneTrackFacts> read_lane_facts(const std::vector<std::string>& lines) {
  std::vector<LaneTrackFacts> tracks;
  std::int64_t depth = 0;
  bool in_track = false, in_item = false;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      if (depth == 1 && first == "<TRACK") {
        tracks.emplace_back();
        in_track = true;
        in_item = false;
      } else if (in_track && depth == 2 && first == "<ITEM") {
        tracks.back().items.emplace_back();
        in_item = true;
      }
      // Raised after the tests above, which therefore see the depth of the enclosing block. Blocks
      // of every kind count, so lines of a block nested in an item stand at depth 4 and are passed
      // over.
      ++depth;
      continue;
    }
    if (first == ">") {
      // A stray ">" at depth 0 must not take the counter below zero, or every later block would be
      // missed.
      if (depth > 0) --depth;
      // Tested after the decrement: the item's own ">" goes from 3 to 2, while the end of a block
      // nested in it goes from 4 to 3 and leaves the item open.
      if (in_item && depth == 2) in_item = false;
      else if (in_track && depth == 1) in_track = in_item = false;
      continue;
    }
    const std::vector<std::string> values(tokens.begin() + 1, tokens.end());
    if (in_track && !in_item && depth == 2) {
      LaneTrackFacts& t = tracks.back();
      auto keep = [&](bool& have, std::vector<std::string>& out) {
        // The first line of a kind wins, even one without values.
        if (!have) out = values;
        have = true;
      };
      if (first == "FREEMODE") keep(t.have_freemode, t.freemode);
      else if (first == "LANESOLO") keep(t.have_lanesolo, t.lanesolo);
      else if (first == "ITEMLANES") keep(t.have_itemlanes, t.itemlanes);
      else if (first == "LANENAME") keep(t.have_lanenames, t.lanenames);
    } else if (in_item && depth == 3) {
      LaneItemFacts& item = tracks.back().items.back();
      if (first == "POSITION" && !values.empty()) {
        if (item.position_text.empty()) item.position_text = values[0];
      } else if (first == "LENGTH" && !values.empty()) {
        if (item.length_text.empty()) item.length_text = values[0];
      } else if (first == "YPOS") {
        if (!item.have_ypos) item.ypos = values;
        item.have_ypos = true;
      } else if (first == "TAKE") {
        // Each TAKE line opens the next slot, so a later CHANMODE lands on that take. With a plain
        // TAKE and then a TAKE holding SEL, chanmodes has 3 entries and selected is 2; without any
        // SEL it stays 0, the first take.
        item.chanmodes.emplace_back();
        if (std::find(values.begin(), values.end(), "SEL") != values.end())
          item.selected = item.chanmodes.size() - 1;
      } else if (first == "CHANMODE" && !values.empty()) {
        if (item.chanmodes.back().empty()) item.chanmodes.back() = values[0];
      }
    }
  }
  return tracks;
}

bool finite_first(const std::vector<std::string>& values, double& out) {
  return !values.empty() && compat::parse_float(values[0], out) && std::isfinite(out);
}

// The track's lane count and solo mask when it is in fixed lanes. A LANESOLO whose integer
// part does not fit 64 bits is no mask REAPER writes: the track is then read as not in lanes.
bool lane_setup(const LaneTrackFacts& t, double& lanes, std::int64_t& mask) {
  double freemode = 0, solo = 0;
  if (!finite_first(t.freemode, freemode) || std::trunc(freemode) != 2) return false;
  if (t.lanesolo.empty() || t.itemlanes.empty()) return false;
  if (!finite_first(t.itemlanes, lanes)) return false;
  lanes = std::trunc(lanes);
  if (!(lanes > 0)) return false;
  if (!finite_first(t.lanesolo, solo)) return false;
  solo = std::trunc(solo);
  // Checked before the cast, which is undefined for a double out of range. The upper bound is
  // strict because 2^63 itself does not fit, while -2^63 does.
  if (!(solo >= -kInt64Bound && solo < kInt64Bound)) return false;
  mask = static_cast<std::int64_t>(solo);
  return true;
}

// Both pairings are greedy in plan order: items with equal position and length take the equal
// blocks in file order, each block once. The channel modes come first because the lane part
// returns early for a track that is not in fixed lanes.
void apply_track(PlanTrack& track, LaneTrackFacts& facts) {
  // 1. Channel modes, paired independently of the lanes.
  std::vector<bool> paired(facts.items.size(), false);
  for (PlanItem& item : track.items) {
    for (std::size_t j = 0; j < facts.items.size(); ++j) {
      const LaneItemFacts& f = facts.items[j];
      if (paired[j] || f.position_text != item.position_text || f.length_text != item.length_text)
        continue;
      paired[j] = true;
      if (f.selected < f.chanmodes.size()) item.chanmode = f.chanmodes[f.selected];
      break;
    }
  }

  // 2. Fixed lanes.
  double lanes = 0;
  std::int64_t mask = 0;
  if (!lane_setup(facts, lanes, mask)) return;
  track.lane_names = facts.lanenames;

  std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
  for (std::size_t k = 0; k < track.items.size(); ++k) {
    PlanItem& item = track.items[k];
    // An item that pairs with no block sorts after all that do, in plan order: with 3 blocks, item
    // 1 gets key 4, above the block keys 0 to 2.
    std::uint64_t key = facts.items.size() + k;
    for (std::size_t j = 0; j < facts.items.size(); ++j) {
      LaneItemFacts& f = facts.items[j];
      if (f.matched || f.position_text != item.position_text || f.length_text != item.length_text)
        continue;
      f.matched = true;
      key = j;
      double ypos = 0;
      if (item.source_kind != "MIDI" && item.source_kind != "MIDIPOOL" &&
          finite_first(f.ypos, ypos)) {
        // With 4 lanes, a YPOS of 0.25 gives lane 1. A mask of 5 has bits 0 and 2 set, so lane 1
        // does not play and the item is marked; at 0.5 it is lane 2, which plays, and item.lane is
        // left as it was.
        const double d = compat::round_half_even(lanes * ypos);
        // The test against the highest lane comes first, so the shift never exceeds 62.
        if (d >= 0 && (d > kHighestMaskLane || ((mask >> static_cast<int>(d)) & 1) == 0)) {
          // A lane past the 32-bit range is no lane REAPER shows; it is held at the range's
          // end, which plays no more than it.
          const double top = std::numeric_limits<std::int32_t>::max();
          item.lane = static_cast<std::int32_t>(std::min(d, top));
        }
      }
      break;
    }
    keys.emplace_back(key, k);
  }
  std::stable_sort(keys.begin(), keys.end(), by_lane_key);
  std::vector<PlanItem> ordered;
  ordered.reserve(track.items.size());
  // Each item index stands in keys exactly once, so no item is lost or moved from twice.
  for (const auto& key : keys) ordered.push_back(std::move(track.items[key.second]));
  track.items = std::move(ordered);
}

}  // namespace

void fixed_lanes(ClipPlan& plan, std::string_view model) {
  std::string rpp, error;
  // Returns before the plan is touched.
  if (!mm2rpp(model, rpp, error, nullptr)) return;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  std::vector<LaneTrackFacts> tracks = read_lane_facts(lines);
  // Tracks pair by order alone, the first <TRACK block with the plan's first track; extra ones on
  // either side are left alone.
  const std::size_t n = std::min(tracks.size(), plan.tracks.size());
  for (std::size_t i = 0; i < n; ++i) apply_track(plan.tracks[i], tracks[i]);
}

// The item index is not compared. Keys from apply_track never tie, as a block is matched once and
// the unpaired keys differ by k.
bool by_lane_key(const std::pair<std::uint64_t, std::uint64_t>& a,
                 const std::pair<std::uint64_t, std::uint64_t>& b) {
  return a.first < b.first;
}

}  // namespace korrin
