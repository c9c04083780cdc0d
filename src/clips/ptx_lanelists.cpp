// Module lanelists: lanes made alternate playlists of their track.
//
// Each lane is held to what one Pro Tools playlist of the track can hold, in this order: its
// stereo halves joined, its stretched clips of another Elastic Audio plug-in than the track's
// dropped, its items of another width set aside (for a layer track of that width when the
// caller can make one), clips that would lie inside or over two others moved to a lane of
// their own, its fades planned. A lane that survives gets a unique name of at most the bytes
// the playlist step takes, and joins the track's alternate playlists.
#include "clips/ptx_lanelists.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadeitems.h"
#include "clips/ptx_mm2ptx.h"
#include "record/ptx_notes.h"
#include "clips/ptx_stereohalves.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

// Matched against the start of an item's reason in join_lane. It has to go on beginning with the
// text of kRefusesHere, because join_lane cuts that many bytes off a reason that matched this
// longer prefix.
constexpr const char* kLoneHalfStart = "faltrix refuses the project here (it looks like one half";
constexpr const char* kRefusesHere = "faltrix refuses the project here (";
constexpr const char* kNotPaired = "): its items were not paired as a stereo clip (";
constexpr const char* kOtherPlugin =
    "): a stretched clip asking for the other Elastic Audio plug-in than the track's ";
constexpr const char* kOtherPluginTail =
    ": faltrix leaves it off the alternate playlist (a Pro Tools track has one Elastic Audio "
    "plug-in)";
constexpr const char* kOtherWidth = "): a lane that does not play: ";
constexpr const char* kOtherWidthMid = " of its item(s) are of the other width than the track's own (";
constexpr const char* kOtherWidthTail =
    "): NOT in the session (a Pro Tools track's playlists are of the track's width)";
constexpr const char* kOverOthers =
    " clip(s) that would lie inside or over two others on this lane's playlist are on another "
    "alternate playlist (take lane ";
constexpr const char* kLaneRefused = "): this lane's ";
constexpr const char* kLaneRefusedMid = " clip(s) are NOT in the session (";
constexpr const char* kDropped =
    "): the name holds %s character(s) Pro Tools does not keep (beyond the 16-bit range, or a "
    "control character): written as %s";
constexpr const char* kTooLong =
    "): the name is longer than the %s bytes a Pro Tools playlist name holds: written as %s";
constexpr const char* kOnPlaylist = " (on the alternate playlist ";
constexpr const char* kWrittenLayer = "): a lane that does not play, ";
constexpr const char* kWrittenLayerMid =
    " item(s) of the other width than the track's own: written as the ALTERNATE PLAYLIST ";
constexpr const char* kWrittenLayerTail =
    ", as clips at their places (a Pro Tools track's playlists are of the track's width; an "
    "alternate playlist does not sound)";
constexpr const char* kWritten = "): a lane that does not play: written as the ALTERNATE PLAYLIST ";
constexpr const char* kWrittenTail = " item(s) as clips at their places (an alternate playlist does not sound)";
constexpr const char* kNotWrittenMid = " item(s): NOT in the session (";
constexpr const char* kNoItemLeft =
    "its items are of another width than the track's own, or the track holds none";
constexpr const char* kNotPlanned = "its clips were not planned";
// At least two digits: counter 1 gives ".01" and 100 gives ".100". The suffix can grow, so
// playlist_name measures it instead of assuming three bytes.
constexpr const char* kNumbered = ".%02u";

// Limits the item names listed in the other-width note: with 8 items set aside, six names are
// shown, followed by " ...".
constexpr std::size_t kNamesShown = 6;

std::string track_label(const PlanTrack& track) {
  return "track " + compat::repr_os_str(track.name);
}

// number counts from 0 and is shown from 1, so lane 0 reads "lane 1". An unnamed lane gets no
// parenthesis.
std::string fixed_lane_label(const PlanTrack& track, std::int32_t number, const std::string& name) {
  std::string label = track_label(track) + ", lane " + compat::str_u64(static_cast<std::uint64_t>(number) + 1);
  if (!name.empty()) label += " (" + compat::repr_os_str(name) + ")";
  return label;
}

// position is shown as it is, so callers pass a number that already counts from 1.
std::string take_lane_label(const PlanTrack& track, std::uint64_t position) {
  return track_label(track) + ", take lane " + compat::str_u64(position);
}

// The items of the lane joined as stereo halves, unless a lone half is among them.
void join_lane(Lane& lane, const PlanTrack& track,
               const std::map<std::string, std::int32_t>& channels,
               const std::map<std::string, std::int64_t>& frames, const ClipOpts& opts,
               std::vector<std::string>& notes) {
  // join_stereo_halves works on a whole track, so it gets a copy holding this lane's items. Only
  // the items are taken back; whatever else it changes on the copy is discarded.
  PlanTrack copy = track;
  copy.items = lane.items;
  join_stereo_halves(copy, channels, frames, opts);
  for (const PlanItem& item : copy.items) {
    if (item.reason.rfind(kLoneHalfStart, 0) != 0) continue;
    const std::string& r = item.reason;
    // Cuts the prefix and the last character from the reason, leaving the text inside its
    // parentheses; the note then adds closing parentheses of its own.
    const std::size_t from = std::string(kRefusesHere).size();
    notes.push_back("NOTE (" + lane.label + kNotPaired + r.substr(from, r.size() - from - 1) +
                    ")");
    // One lone half cancels the join for the whole lane: lane.items was never touched, so pairs
    // that did match stay separate too. Only the first lone half is reported.
    return;
  }
  lane.items = std::move(copy.items);
}

// An item's width: 2 for two mono halves, else its file's channel count (0 when unknown).
std::int32_t item_width(const PlanItem& item, const std::map<std::string, std::int32_t>& channels,
                        const ClipOpts& opts) {
  // Tested before the lookup, because a clip made of two mono files fills a stereo playlist
  // although its own file may count one channel.
  if (item.two_mono_halves) return 2;
  auto it = channels.find(resolve_item_path_mapped(item.file, opts));
  return it == channels.end() ? 0 : it->second;
}

// The most frequent width of the lanes' items; a tie goes to the first item's width when it is
// among the tied, else to the smallest.
std::int32_t lanes_width(const std::vector<Lane>& lanes,
                         const std::map<std::string, std::int32_t>& channels,
                         const ClipOpts& opts) {
  // Ordered by width, which is what makes the tie loop below return the smallest. Items of unknown
  // width are counted under 0.
  std::map<std::int32_t, std::uint64_t> counts;
  bool have_first = false;
  std::int32_t first = 0;
  for (const Lane& lane : lanes)
    for (const PlanItem& item : lane.items) {
      const std::int32_t w = item_width(item, channels, opts);
      if (!have_first) {
        have_first = true;
        first = w;
      }
      ++counts[w];
    }
  if (counts.empty()) return 0;
  std::uint64_t most = 0;
  for (const auto& [w, n] : counts) most = std::max(most, n);
  // Example: widths 2, 1, 1, 2 tie at two each and the first item is 2, so the answer is 2. Widths
  // 0, 1, 1, 2, 2 tie between 1 and 2, the first item's 0 is not among them, and the answer is 1.
  if (counts[first] == most) return first;
  for (const auto& [w, n] : counts)
    if (n == most) return w;
  return 0;
}

// One past the last frame, so a clip that starts exactly here does not overlap.
std::int64_t end_of(const PlanItem& item) { return item.place + item.length; }

// Splits the lane's items (sorted by place) into those one playlist can hold and those that
// would lie inside or over two others.
void split_over(std::vector<PlanItem>& items, std::vector<PlanItem>& over) {
  // The sort is stable, so of two clips of some length at the same place the one listed first is
  // kept and the later one goes to over.
  std::stable_sort(items.begin(), items.end(),
                   [](const PlanItem& a, const PlanItem& b) { return a.place < b.place; });
  std::vector<PlanItem> kept;
  for (PlanItem& item : items) {
    bool keep = kept.empty();
    if (!keep) {
      const PlanItem& last = kept.back();
      // A clip may start after the last kept one ends, or overlap its tail if it starts later,
      // ends later and does not reach back into the clip before it. With [0,100) and [80,200)
      // kept, [150,300) stays, [90,300) goes because it starts before 100, and [120,180) goes
      // because it lies inside the second. Kept ends never decrease, so looking at the last two is
      // enough.
      keep = item.place >= end_of(last) ||
             (item.place > last.place && end_of(item) > end_of(last) &&
              (kept.size() == 1 || item.place >= end_of(kept[kept.size() - 2])));
    }
    (keep ? kept : over).push_back(std::move(item));
  }
  items = std::move(kept);
}

// The playlist's name: the lane's own name when it can stand, else the track's name numbered.
std::string playlist_name(const Lane& lane, const PlanTrack& track,
                          const std::set<std::string>& taken, std::uint32_t& counter,
                          std::vector<std::string>& notes) {
  // Only numbered lanes can use a name of their own; take lanes and the lanes split off in step 6
  // go straight to the numbered form.
  if (lane.number >= 0 && !lane.name.empty()) {
    std::uint64_t dropped = 0;
    std::string name = compat::drop_unwritable(lane.name, dropped);
    if (dropped > 0)
      notes.push_back(tag_note("NOTE (" + lane.label +
                                   compat::format(kDropped, compat::str_u64(dropped),
                                                  compat::repr_os_str(name)),
                               kNoteDifferently));
    // A longer name would make the playlist step refuse the whole element.
    if (name.size() > kLongestPlaylistName) {
      name = compat::utf8_prefix(name, kLongestPlaylistName);
      notes.push_back(tag_note("NOTE (" + lane.label +
                                   compat::format(kTooLong, compat::str_u64(kLongestPlaylistName),
                                                  compat::repr_os_str(name)),
                               kNoteDifferently));
    }
    // The name is compared after dropping and cutting, since either change can make it empty or
    // equal to a name already in use. In those cases the numbered form is used.
    if (!name.empty() && taken.count(name) == 0 && name != track.name) return name;
  }
  std::string name;
  // The counter is shared by the lanes of one call, so numbering runs on from lane to lane and
  // skips names already taken: for track "Vox" with "Vox.01" taken, the result is "Vox.02". The
  // track name is cut to leave room for the suffix, to 252 bytes for a three-byte one.
  do {
    ++counter;
    const std::string suffix = compat::format(kNumbered, counter);
    name = compat::utf8_prefix(track.name, kLongestPlaylistName - suffix.size()) + suffix;
  } while (taken.count(name) != 0);
  return name;
}

}  // namespace

void lane_playlists(PlanTrack& track, std::uint32_t rate, std::uint32_t width,
                    const std::map<std::string, std::int32_t>& channels,
                    const std::map<std::string, std::int64_t>& frames, const ClipOpts& opts,
                    std::set<std::string>& taken, std::vector<std::string>& notes,
                    const std::map<std::int32_t, std::vector<PlanItem>>& lane_map,
                    const std::vector<std::vector<PlanItem>>& take_playlists,
                    std::vector<Lane>* layer_lanes, const std::vector<Lane>* given_lanes) {
  // 1. The lanes.
  std::vector<Lane> lanes;
  // The first R lanes are those that get closing notes, and counts holds their item counts before
  // anything is joined or removed. Later steps may empty a lane but never erase or reorder one, so
  // an index stays valid for lanes, counts, written and names alike.
  std::size_t R = 0;
  std::vector<std::uint64_t> counts;
  if (given_lanes != nullptr) {
    // The scan stops at the first take lane, so given lanes must have their numbered lanes in
    // front. Step 4 fills layer_lanes in lane order, which keeps them so.
    lanes = *given_lanes;
    while (R < lanes.size() && lanes[R].number >= 0) ++R;
    for (std::size_t i = 0; i < R; ++i) counts.push_back(lanes[i].items.size());
  } else {
    for (const auto& [d, items] : lane_map) {
      Lane lane;
      lane.items = items;
      lane.number = d;
      // A lane number beyond the stored names leaves the name empty, and the playlist is then
      // named after the track.
      if (d >= 0 && static_cast<std::size_t>(d) < track.lane_names.size())
        lane.name = track.lane_names[static_cast<std::size_t>(d)];
      auto plugin = track.lane_plugins.find(d);
      if (plugin != track.lane_plugins.end()) lane.plugin = plugin->second;
      lane.label = fixed_lane_label(track, d, lane.name);
      counts.push_back(lane.items.size());
      lanes.push_back(std::move(lane));
    }
    R = lanes.size();
    for (std::size_t l = 0; l < take_playlists.size(); ++l) {
      // Empty lists are skipped without renumbering: if only the first and third hold items, their
      // labels are take lane 1 and take lane 3.
      if (take_playlists[l].empty()) continue;
      Lane lane;
      lane.items = take_playlists[l];
      lane.number = -1;
      // Lists past the end of take_lane_plugins are the muted items' playlists that alt_takes
      // appends. They come from the track itself, so they use its plug-in.
      lane.plugin = l < track.take_lane_plugins.size() ? track.take_lane_plugins[l]
                                                      : track.elastic_plugin;
      lane.label = take_lane_label(track, l + 1);
      lanes.push_back(std::move(lane));
    }
  }
  // Must come before the width steps: a joined pair counts as width 2, while its separate halves
  // would each be judged by their own file.
  for (Lane& lane : lanes) join_lane(lane, track, channels, frames, opts, notes);

  // 2. One Elastic Audio plug-in per track.
  for (Lane& lane : lanes) {
    // A nonzero source_length marks a clip that needs Elastic Audio; clips without it fit beside
    // either plug-in.
    const bool stretched = std::any_of(lane.items.begin(), lane.items.end(),
                                       [](const PlanItem& i) { return i.source_length != 0; });
    if (!stretched) continue;
    // A track without a plug-in takes that of the first lane with stretched clips. Numbered lanes
    // come before take lanes, so theirs wins, and later lanes are held to it.
    if (track.elastic_plugin.empty()) track.elastic_plugin = lane.plugin;
    if (lane.plugin == track.elastic_plugin) continue;
    std::vector<PlanItem> stay;
    for (PlanItem& item : lane.items) {
      if (item.source_length == 0) {
        stay.push_back(std::move(item));
        continue;
      }
      notes.push_back("Clip NOT WRITTEN (" + lane.label + ", item at line " +
                      compat::str_u64(item.line) + kOtherPlugin + track.elastic_plugin +
                      kOtherPluginTail);
    }
    lane.items = std::move(stay);
  }

  // 3. The width.
  std::int32_t W = static_cast<std::int32_t>(width);
  if (W == 0) {
    // With a MIDI item on the track W stays 0, and the next step then empties the lanes.
    const bool midi = std::any_of(track.items.begin(), track.items.end(), [](const PlanItem& i) {
      return i.source_kind == "MIDI" || i.source_kind == "MIDIPOOL";
    });
    W = midi || lanes.empty() ? 0 : lanes_width(lanes, channels, opts);
  }

  // 4, 5. Items of the other width.
  const bool A = given_lanes == nullptr && layer_lanes != nullptr &&
                 !sysutil::env_is_zero("FALTRIX_ALTLAYER");
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    Lane& lane = lanes[i];
    std::vector<PlanItem> stay, aside;
    for (PlanItem& item : lane.items) {
      // Without a width no item can be matched, so the item goes into neither list and leaves the
      // lane. The same happens below to an item whose width is neither W nor 1 or 2, such as one
      // of unknown width.
      if (W == 0) continue;
      const std::int32_t w = item_width(item, channels, opts);
      if (w == W) stay.push_back(std::move(item));
      else if (w == 1 || w == 2) aside.push_back(std::move(item));
    }
    if (!aside.empty()) {
      if (A) {
        // The copy keeps the lane's number, name, label and plug-in, so that it can come back
        // later through given_lanes.
        Lane copy = lane;
        copy.items = aside;
        layer_lanes->push_back(std::move(copy));
        // The whole lane has moved to layer_lanes, so a zero count keeps step 9 from reporting it
        // as not written.
        if (i < R && stay.empty()) counts[i] = 0;
      } else if (i < R && !stay.empty()) {
        // Reached only when part of a numbered lane stays. If nothing stays, the closing note in
        // step 9 reports the lane, with its full count.
        std::string names;
        for (std::size_t k = 0; k < aside.size() && k < kNamesShown; ++k)
          names += (k == 0 ? "" : ", ") + compat::repr_os_str(aside[k].name);
        if (aside.size() > kNamesShown) names += " ...";
        notes.push_back("Lane NOT WRITTEN (" + lane.label + kOtherWidth +
                        compat::str_u64(aside.size()) + kOtherWidthMid + names + kOtherWidthTail);
      }
    }
    lane.items = std::move(stay);
  }

  // 6. Clips that would lie inside or over two others go to lanes of their own.
  std::int64_t K = 0;
  // Numbers the labels of split-off lanes from past the highest lane number: with lanes 0 and 3, K
  // is 4 and the first extra is labelled take lane 5. Take lanes, being -1, add 0.
  for (const Lane& lane : lanes) K = std::max<std::int64_t>(K, std::int64_t{lane.number} + 1);
  // The size is read again on each round, so appended lanes are split in their turn. Four clips at
  // the same place and length end up on four lanes. This ends because split_over always keeps the
  // first clip, making each remainder smaller.
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    std::vector<PlanItem> over;
    split_over(lanes[i].items, over);
    if (over.empty()) continue;
    ++K;
    // This reference is good only until the push_back below, which may move the lanes in memory.
    const Lane& lane = lanes[i];
    Lane extra;
    extra.number = -1;
    const std::string where =
        lane.number >= 0 ? "lane " + compat::str_u64(static_cast<std::uint64_t>(lane.number) + 1)
                         : lane.label;
    extra.label = take_lane_label(track, static_cast<std::uint64_t>(K)) +
                  " (clips that lie over others on " + where + ")";
    notes.push_back("NOTE (" + lane.label + "): " + compat::str_u64(over.size()) + kOverOthers +
                    compat::str_u64(static_cast<std::uint64_t>(K)) + ")");
    extra.items = std::move(over);
    lanes.push_back(std::move(extra));
  }

  // 7. Fades.
  std::vector<bool> written(lanes.size(), false);
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    Lane& lane = lanes[i];
    if (lane.items.empty()) continue;
    PlanTrack copy = track;
    // Copied, not moved: if the fades are refused, the lane still needs its items for the count in
    // the notes.
    copy.items = lane.items;
    // The lane's requests start empty: the track's own belong to its own playlist.
    copy.fade_requests.clear();
    std::string error;
    if (lane_fades(copy, rate, lane.label, lane.fade_notes, error)) {
      lane.items = std::move(copy.items);
      lane.fade_requests = std::move(copy.fade_requests);
      written[i] = true;
    } else {
      notes.push_back("Lane NOT WRITTEN (" + lane.label + kLaneRefused +
                      compat::str_u64(lane.items.size()) + kLaneRefusedMid + error + ")");
    }
  }

  // 8. Names.
  std::uint32_t counter = 0;
  std::vector<std::string> names(lanes.size());
  bool any = false;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!written[i]) continue;
    Lane& lane = lanes[i];
    names[i] = playlist_name(lane, track, taken, counter, notes);
    // Entered at once, so that the next lane, and later calls given the same set, cannot choose
    // this name.
    taken.insert(names[i]);
    // The items are copied because step 9 still reads them for its count and for the muted clips.
    track.playlists.push_back({names[i], lane.items, lane.fade_requests});
    // Fade notes wait until here because the playlist's name was not known when they were made.
    for (const std::string& n : lane.fade_notes)
      notes.push_back(n + kOnPlaylist + compat::repr_os_str(names[i]) + ")");
    any = true;
  }
  // W cannot be 0 here: a zero width empties the lanes, and an empty lane is not written.
  if (any && width == 0) track.width = static_cast<std::uint32_t>(W);

  // 9. Closing notes of the lanes that do not play.
  for (std::size_t i = 0; i < R; ++i) {
    const Lane& lane = lanes[i];
    const std::string count = compat::str_u64(lane.items.size());
    if (written[i]) {
      if (given_lanes != nullptr)
        notes.push_back(tag_note("NOTE (" + lane.label + kWrittenLayer + count +
                                     kWrittenLayerMid + compat::repr_os_str(names[i]) +
                                     " of the LAYER track " + compat::repr_os_str(track.name) +
                                     kWrittenLayerTail,
                                 kNoteFaithful));
      else
        notes.push_back(tag_note("NOTE (" + lane.label + kWritten +
                                     compat::repr_os_str(names[i]) + " of the track, its " +
                                     count + kWrittenTail,
                                 kNoteFaithful));
      // A muted item of the lane plays there once the playlist is chosen: each is named once
      // (an item cut into several clips has one line).
      std::set<std::uint32_t> muted_lines;
      for (const PlanItem& item : lane.items)
        if (item.muted && muted_lines.insert(item.line).second)
          notes.push_back("NOTE (" + lane.label + ", item at line " + compat::str_u64(item.line) + ")" +
                          kMutedOnAlternateNote);
      continue;
    }
    std::string reason = kNotPlanned;
    std::uint64_t n = lane.items.size();
    if (lane.items.empty()) {
      // Zero means the lane began empty or went to layer_lanes whole; neither needs a note.
      if (counts[i] == 0) continue;
      reason = kNoItemLeft;
      // The items are gone by now, so the starting count is used. It was taken before the join, so
      // two halves count as two items.
      n = counts[i];
    }
    notes.push_back("Lane NOT WRITTEN (" + lane.label + kWrittenLayer + compat::str_u64(n) +
                    kNotWrittenMid + reason + ")");
  }
}

}  // namespace korrin::mm2ptx
