// Module mm2ptx, the clip attributes of a track's own playlist: one attribute request per clip
// that is muted, locked or carries a colour of its own, the gains the clip stage made, the
// track's colour notes, and one setclips call with its step-list entry.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_steprecs.h"
#include "clips/ptx_mm2ptx_write.h"
#include "record/ptx_notes.h"

namespace korrin::mm2ptx {
namespace {

constexpr const char* kSetclipsFailed = "setclips (";
// An item whose color_index holds this value gets no colour in its request, yet it still counts in
// the track's colour notes.
constexpr std::int32_t kNoOwnColour = -2;

constexpr const char* kGrayNote =
    "NOTE (clips): %s: %s item(s) of a gray color: Pro Tools has no gray clip color, so they "
    "take the track's color";
constexpr const char* kColourNote =
    "NOTE (clips): %s: %s item(s) with a color of their own, written as their clips' colors (";
constexpr const char* kColourCounts =
    "%s as the Pro Tools color they came from, %s a Pro Tools color exactly, %s as the nearest "
    "by eye";
constexpr const char* kDistance = ", at most CIEDE2000 %.1f away";

// How the colour items of one track came by their colours.
struct ColourCounts {
  std::uint64_t items = 0;
  std::uint64_t gray = 0;
  std::uint64_t from_pro_tools = 0;
  std::uint64_t exact = 0;
  std::uint64_t nearest = 0;
  double farthest = 0;  // the largest distance of a nearest match
};

// An item whose color_how is none of the four texts raises only the item count, so the three
// counts in the note can add up to less than its total.
void count_colour(const PlanItem& item, ColourCounts& counts) {
  ++counts.items;
  if (item.color_how == "gray") {
    ++counts.gray;
  } else if (item.color_how == "from Pro Tools") {
    ++counts.from_pro_tools;
  } else if (item.color_how == "exact") {
    ++counts.exact;
  } else if (item.color_how == "nearest") {
    ++counts.nearest;
    counts.farthest = std::max(counts.farthest, item.color_distance);
  }
}

// The clip-name tables' label is used when there is one for this track; otherwise one is built
// from the zero-based index, so t = 0 gives "track 1" and the quoted name.
std::string track_note_label(const WriteCall& call, std::size_t t) {
  if (t < call.clip_names.labels.size()) return call.clip_names.labels[t];
  return "track " + compat::str_u64(t + 1) + " " + compat::repr_os_str(call.plan.tracks[t].name);
}

void colour_notes(WriteCall& call, std::size_t t, const ColourCounts& counts) {
  const std::string label = track_note_label(call, t);
  std::vector<std::string>& notes = call.result.deferred_notes;
  if (counts.gray != 0)
    push_note(notes, kNoteDifferently,
              compat::format(kGrayNote, label, compat::str_u64(counts.gray)));
  // Gray items are taken off because they have their own note: 5 coloured items with 2 gray give 3
  // here.
  std::string note =
      compat::format(kColourNote, label, compat::str_u64(counts.items - counts.gray));
  note += compat::format(kColourCounts, compat::str_u64(counts.from_pro_tools),
                         compat::str_u64(counts.exact), compat::str_u64(counts.nearest));
  if (counts.nearest != 0) note += compat::format(kDistance, counts.farthest);
  // Closes the parenthesis that kColourNote opens, so the counts and the distance must be appended
  // before it.
  notes.push_back(note + ")");
}

}  // namespace

// Expects the gains the clip stage made for this same track. It may switch call.cglib on, which
// the alternate playlists and later tracks then follow.
void write_track_attrs(WriteCall& call, std::size_t t,
                       const std::vector<setclips::GainRequest>& gains) {
  const PlanTrack& track = call.plan.tracks[t];
  std::vector<setclips::AttrRequest> attrs;
  ColourCounts colours;
  std::uint32_t muted = 0;
  bool colour_on_any = false;
  for (const PlanItem& item : track.items) {
    if (!item.reason.empty() || item.other_channel) continue;
    // Counted before the skip below, so an item that needs no request still shows in the notes.
    if (item.has_color) count_colour(item, colours);
    const bool colour_on = item.has_color && item.color_index != kNoOwnColour;
    if (!colour_on && !item.muted && !item.lock) continue;
    setclips::AttrRequest attr;
    attr.track = track.name;
    attr.position = BigInt::from_i64(item.place);
    // Each set flag is raised only when its value is on: an unmuted item leaves mute unset instead
    // of asking for 0.
    attr.mute_set = attr.mute = item.muted ? 1 : 0;
    attr.lock_set = attr.lock = item.lock ? 1 : 0;
    attr.colour_set = colour_on ? 1 : 0;
    attr.colour = colour_on ? item.color_index : 0;
    attrs.push_back(std::move(attr));
    colour_on_any = colour_on_any || colour_on;
    muted += item.muted ? 1 : 0;
  }
  if (colours.items != 0) colour_notes(call, t, colours);

  const bool line = std::any_of(gains.begin(), gains.end(),
                                [](const setclips::GainRequest& g) { return g.has_line; });
  // Never switched back within the pass: if track 1 only mutes, track 2 has a colour and track 3
  // only mutes, the records are setclips, cglib, cglib.
  if (colour_on_any || call.cglib || line) call.cglib = true;
  if (attrs.empty() && gains.empty()) return;

  if (call.writing) {
    std::vector<std::string> log;
    try {
      call.session = setclips::set_clips(call.session, attrs, gains, log);
    } catch (const ex::Refuse& e) {
      // A crash is turned into a refusal as well, so the caller meets one kind of error, with the
      // track named.
      throw ex::Refuse{kSetclipsFailed + track.name + "): " + e.message};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{kSetclipsFailed + track.name + "): " + e.message};
    }
  }
  // Reached only when the call above did not throw, and also in a pass that writes nothing, so the
  // step list is the same for both.
  call.result.steps.push_back(call.cglib ? cglib_record(attrs, gains)
                                         : setclips_record(attrs, gains));
  call.result.muted_clips += muted;
}

}  // namespace korrin::mm2ptx
