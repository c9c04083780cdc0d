// Module fadeitems: the fades of a take lane written as an alternate playlist.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadeitems.h"
#include "clips/ptx_mmclips.h"
#include "clips/ptx_playrate.h"

namespace korrin::mm2ptx {

namespace {

// Copies a lane's items into FadeItem records, lets crossfades and item_fades work on those, and
// carries the results back as cut items, fade requests and prefixed notes. Failures have two
// grades: an overlap that cannot be resolved or a cut that leaves nothing returns false, while a
// fade that cannot be read or planned becomes a note and the result is true. The overload for a
// PlanTrack builds a temporary FadeLane and passes each cut through to the plan's own items by way
// of the replace callback.
constexpr const char* kNotWritten = "Fade NOT WRITTEN (";
constexpr const char* kLeftNothing =
    ": cut for an overlap, nothing of its file is left under its stretch map";
constexpr const char* kEveryFade = "): every fade of the lane: faltrix refuses the project here (";
constexpr const char* kItemsOnLane = "): the fades of the items on this lane (";
constexpr const char* kNotOnAlternate = "): not written on its alternate playlist";
constexpr const char* kLineNotWritten =
    ": a curve Pro Tools holds no fade of, which faltrix draws into the clip's gain line "
    "(FADELINE): a line on an alternate playlist is not written";

// Reads one fade line of the item into the fade; the first failure of the lane is kept.
void read_line(const std::string& label, bool seen, const std::string& line,
               const char* name, std::uint32_t rate, RppFade& fade, std::string& failure) {
  if (!seen) return;
  std::vector<std::string> values;
  key_value_pairs(line, values);
  std::string error;
  if (!item_fade(values, name, rate, fade, error) && failure.empty()) {
    failure = label + ": " + error;
  }
}

}  // namespace

bool lane_fades(FadeLane& lane, std::uint32_t rate, const std::string& lane_label,
                std::vector<std::string>& notes, std::string& error, const ReplaceCut& replace) {
  // Sized once and never resized, because order holds pointers into it.
  std::vector<FadeItem> fade_items(lane.items.size());
  std::string failure;
  for (std::size_t i = 0; i < lane.items.size(); ++i) {
    const LaneItem& item = lane.items[i];
    FadeItem& f = fade_items[i];
    f.index = i;
    f.start = item.place;
    f.length = item.length;
    f.source_offset = item.source_start;
    f.label = "item " + compat::repr_os_str(item.name) + " (line " + compat::str_u64(item.line) +
              ")";
    f.no_line = item.stretched || item.two_mono_halves || item.has_ara;
    read_line(f.label, item.fadein_seen, item.fadein_line, "FADEIN", rate, f.fade_in,
              failure);
    read_line(f.label, item.fadeout_seen, item.fadeout_line, "FADEOUT", rate, f.fade_out,
              failure);
  }
  std::vector<FadeItem*> order;
  for (FadeItem& f : fade_items) order.push_back(&f);
  std::vector<std::string> local_notes;
  // Only the pointers are sorted, so fade_items keeps the order of the lane. If this refuses, the
  // lane is untouched and the local notes are dropped.
  if (!crossfades(order, lane_label, local_notes, error)) return false;
  for (const FadeItem& f : fade_items) {
    LaneItem& item = lane.items[f.index];
    item.place = f.start;
    item.length = f.length;
    item.source_start = f.source_offset;
    // Called for uncut items too, after the three fields are written, since the callback reads
    // them. If it fails, the items handled so far keep their new places.
    if (replace && !replace(item)) {
      error = lane_label + kLeftNothing;
      return false;
    }
  }
  // Tested only after the cuts are written back, so an unreadable fade line does not leave the
  // items overlapping.
  if (!failure.empty()) {
    notes.push_back(kNotWritten + lane_label + kEveryFade + failure + ")");
    return true;
  }
  std::vector<std::string> requests;
  std::vector<std::string> not_written;
  std::string fade_error;
  if (!item_fades(order, requests, local_notes, not_written, fade_error)) {
    notes.push_back(kNotWritten + lane_label + kItemsOnLane + fade_error + kNotOnAlternate);
    // item_fades may have appended requests for earlier items before it refused. Clearing them
    // keeps the lane from getting half a plan; the notes of crossfades still go out, as its cuts
    // stand.
    requests.clear();
    not_written.clear();
  }
  for (const std::string& n : local_notes) notes.push_back("NOTE (" + lane_label + "): " + n);
  for (const std::string& w : not_written) notes.push_back(kNotWritten + lane_label + "): " + w);
  for (const FadeItem& f : fade_items) {
    // item_fades made no request for these fades, so this note is the one trace of them on the
    // lane.
    for (const FadeSegment& seg : f.line_fades) {
      notes.push_back(kNotWritten + lane_label + "): " + f.label + ": its fade " +
                      (seg.fade_in ? "in" : "out") + " of shape " + compat::format_g(seg.shape) +
                      ", curvature " + compat::format_g(seg.curvature) + kLineNotWritten);
    }
  }
  lane.fade_requests = std::move(requests);
  return true;
}

bool lane_fades(PlanTrack& lane, std::uint32_t rate, const std::string& lane_label,
                std::vector<std::string>& notes, std::string& error) {
  FadeLane view;
  // Copied in because one path returns true without making new requests; the move at the end then
  // hands the old ones back instead of emptying the lane.
  view.fade_requests = lane.fade_requests;
  for (const PlanItem& item : lane.items) {
    LaneItem li;
    li.line = item.line;
    li.name = item.name;
    li.place = item.place;
    li.length = item.length;
    li.source_start = item.source_start;
    // A source length of 0 means that no stretch is set.
    li.stretched = item.source_length != 0;
    li.two_mono_halves = item.two_mono_halves;
    li.has_ara = item.has_ara;
    li.fadein_seen = item.fadein_seen;
    li.fadein_line = item.fadein_line;
    li.fadeout_seen = item.fadeout_seen;
    li.fadeout_line = item.fadeout_line;
    view.items.push_back(std::move(li));
  }
  // The cut goes into the plan's item, which is then re-placed under its stretch map.
  const ReplaceCut replace = [&](LaneItem& li) {
    // The position of li in view.items gives the matching plan item. This works only while the
    // callback gets references to the view's own elements and the two lists have the same order
    // and size.
    PlanItem& item = lane.items[static_cast<std::size_t>(&li - view.items.data())];
    item.place = li.place;
    item.length = li.length;
    item.source_start = li.source_start;
    return stretched_source_pos(item);
  };
  if (!lane_fades(view, rate, lane_label, notes, error, replace)) return false;
  // Only the requests are moved back: the items were already updated through the callback, and
  // what stretched_source_pos does to them is not in the view.
  lane.fade_requests = std::move(view.fade_requests);
  return true;
}

}  // namespace korrin::mm2ptx
