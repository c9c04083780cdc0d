// Module fadeitems: the fades, crossfades and overlaps of a track's own playlist.
//
// A Pro Tools playlist holds two overlapping clips only where a crossfade joins them. Items that
// overlap without one are spread over layers: layer 0 stays on the track, each further layer is
// a LAYER track of it, or the items are refused when no layer track can be made. Items of the
// other width than the track's go to layers after all others. On layer 0 the crossfades are
// resolved and the track's fade requests made; when one fade of the track cannot be read or
// planned, none of them is written, so that the track never carries half its fades.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadeitems.h"
#include "clips/ptx_mmclips.h"
#include "clips/ptx_playrate.h"

namespace korrin::mm2ptx {

namespace {

constexpr const char* kMutedOver =
    "a MUTED item that lies over another item: faltrix keeps it on an ALTERNATE PLAYLIST of the "
    "track, which is not made for a muted item here: not written";
constexpr const char* kOnLayer = "faltrix puts it on LAYER track %lu of its track (";
constexpr const char* kOtherWidth = "its audio is of the other width than the track's";
constexpr const char* kNoCrossfade = "it overlaps an item that it does not crossfade with";
constexpr const char* kNoLayers = "layer tracks are not written for it";
constexpr const char* kLeftNothing =
    "cut for an overlap, nothing of its file is left under its stretch map (faltrix refuses the "
    "project here)";
constexpr const char* kEveryFade = "): every fade of the track: faltrix refuses the project here (";

bool overlap(const FadeItem& a, const FadeItem& b) {
  return a.start < b.start + b.length && b.start < a.start + a.length;
}

// Reads one fade line of the item into the fade; the first failure of the track is kept.
void read_line(const std::string& label, bool seen, const std::string& line, const char* name,
               std::uint32_t rate, RppFade& fade, std::string& failure) {
  if (!seen) return;
  std::vector<std::string> values;
  key_value_pairs(line, values);
  std::string error;
  if (!item_fade(values, name, rate, fade, error) && failure.empty())
    failure = label + ": " + error;
}

}  // namespace

void track_fades(PlanTrack& track, std::uint32_t rate, std::vector<std::string>& notes,
                 std::vector<std::vector<std::size_t>>* layer_lists,
                 const std::string& layer_refusal) {
  std::vector<PlanItem>& items = track.items;

  // 1. The items that are written, or go to a layer track of their width.
  std::vector<FadeItem> all;
  std::string failure;
  for (std::size_t j = 0; j < items.size(); ++j) {
    const PlanItem& item = items[j];
    if (!item.reason.empty() && !item.other_width) continue;
    FadeItem f;
    f.index = j;
    f.start = item.place;
    f.length = item.length;
    f.source_offset = item.source_start;
    f.label = "item " + compat::repr_os_str(item.name) + " (line " + compat::str_u64(item.line) +
              ")";
    f.no_line = item.source_length != 0 || item.two_mono_halves || item.has_ara;
    read_line(f.label, item.fadein_seen, item.fadein_line, "FADEIN", rate, f.fade_in, failure);
    read_line(f.label, item.fadeout_seen, item.fadeout_line, "FADEOUT", rate, f.fade_out,
              failure);
    all.push_back(std::move(f));
  }

  // 2. The track's label.
  const std::string label = "track " + compat::repr_os_str(track.name);

  // 3. Muted items over others (measured against every item of step 1).
  std::vector<FadeItem> same, wide;
  for (std::size_t a = 0; a < all.size(); ++a) {
    PlanItem& item = items[all[a].index];
    bool over = false;
    if (item.muted)
      for (std::size_t b = 0; b < all.size() && !over; ++b) over = b != a && overlap(all[a], all[b]);
    if (over) {
      item.reason = kMutedOver;
      // A refused item is written nowhere, a layer track of its width included.
      item.other_width = false;
      continue;
    }
    // 4. Items of the other width apart from the others.
    (item.other_width ? wide : same).push_back(all[a]);
  }

  // 4. Layers: the other width after every layer of the track's width.
  assign_layers(same);
  assign_layers(wide);
  std::int32_t highest = 0;
  for (const FadeItem& f : same) highest = std::max(highest, f.layer);
  for (FadeItem& f : wide) f.layer += highest + 1;
  std::vector<FadeItem> list = std::move(same);
  for (FadeItem& f : wide) list.push_back(std::move(f));

  // 5, 6. Layer 0 stays; every other layer goes to a layer track, or its items are refused.
  if (layer_lists != nullptr) layer_lists->clear();
  std::vector<FadeItem> layer0;
  for (const FadeItem& f : list) {
    if (f.layer == 0) {
      layer0.push_back(f);
      continue;
    }
    const auto L = static_cast<std::size_t>(f.layer);
    if (layer_lists != nullptr && layer_refusal.empty()) {
      if (layer_lists->size() < L) layer_lists->resize(L);
      (*layer_lists)[L - 1].push_back(f.index);
      continue;
    }
    PlanItem& item = items[f.index];
    item.reason = compat::format(kOnLayer, L + 1) + (item.other_width ? kOtherWidth : kNoCrossfade) +
                  "): " + (layer_refusal.empty() ? std::string(kNoLayers) : layer_refusal);
    item.other_width = false;
  }
  if (layer_lists != nullptr)
    for (std::vector<std::size_t>& l : *layer_lists) std::sort(l.begin(), l.end());

  // 7. Crossfades and fade requests of layer 0. Whether layer 0 holds a fade is taken before the
  // crossfades, which use up the fades they are made of.
  const bool has_fades = std::any_of(layer0.begin(), layer0.end(), [](const FadeItem& f) {
    return f.fade_in.present || f.fade_out.present;
  });
  std::vector<FadeItem*> order;
  for (FadeItem& f : layer0) order.push_back(&f);
  std::vector<std::string> requests, fade_notes, not_written;
  std::string error;
  if (crossfades(order, label, fade_notes, error)) {
    for (const FadeItem& f : layer0) {
      PlanItem& item = items[f.index];
      item.place = f.start;
      item.length = f.length;
      item.source_start = f.source_offset;
      if (!stretched_source_pos(item)) item.reason = kLeftNothing;
    }
    if (failure.empty() && !item_fades(order, requests, fade_notes, not_written, error))
      failure = error;
  } else if (failure.empty()) {
    failure = label + ": " + error;
  }

  // 8. One fade that cannot be written keeps every fade of the track out.
  if (!failure.empty()) {
    if (has_fades || !requests.empty()) notes.push_back("Fade NOT WRITTEN (" + label + kEveryFade + failure + ")");
    return;
  }

  // 9. The track's fades.
  for (const std::string& n : fade_notes) notes.push_back("NOTE (" + label + "): " + n);
  for (const std::string& w : not_written)
    notes.push_back("Fade NOT WRITTEN (" + label + "): " + w);
  track.fade_requests = std::move(requests);
  for (const FadeItem& f : layer0) items[f.index].line_fades = f.line_fades;
}

}  // namespace korrin::mm2ptx
