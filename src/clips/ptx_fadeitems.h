// Module fadeitems: the fades of a track's or lane's items, from REAPER's FADEIN and FADEOUT
// lines to the fade requests of the addfades step.
//
// item_fade reads one fade line; crossfades walks the items in time order and turns every
// overlap into a crossfade over the whole overlap (or, for overlaps of one or two samples under
// longer fades, two clips that meet), refusing an item inside another and three items sounding
// at once; item_fades turns each item's fades and the crossfade at its end into "in@", "x@"
// and "out@" requests, drawing into the clip's gain line the fades Pro Tools holds no fade of
// (FALTRIX_FADELINE) and shortening fades that would leave nothing of a clip. lane_fades runs
// all three on a take lane written as an alternate playlist; assign_layers spreads a track's
// items over layers so that items sharing a layer overlap only where a crossfade can be
// written. Places and lengths are samples at the session's rate. Nothing here touches a
// session; the functions change the records they are given and append notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clips/ptx_fadecurves.h"

namespace korrin {
struct PlanTrack;
}

namespace korrin::mm2ptx {

// One REAPER fade of an item.
struct RppFade {
  bool present = false;
  std::int64_t length = 0;  // samples; 0 for a fade without a length of its own
  bool automatic = false;   // stored with no length and a fifth value 1: present, length 0
  double shape = 0;         // after the shape-code mapping
  double curvature = 0;     // as stored
};

// One item of a track or lane as the fade code sees it. The caller builds and owns these.
struct FadeItem {
  std::size_t index = 0;  // the item's place in the caller's list
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t source_offset = 0;  // samples into its file
  RppFade fade_in;
  RppFade fade_out;
  std::int64_t xfade_in_part = 0;  // samples of the crossfade at its start inside it
  bool has_xfade_out = false;      // a crossfade at its end
  std::int64_t xfade_splice = 0;   // where it ends and the next item begins
  std::int64_t xfade_pre = 0;      // samples of that crossfade before the splice
  std::int64_t xfade_post = 0;     // and after it
  std::string xfade_shape;         // the SHAPE text of the "x@" request; empty: not written
  std::string xfade_problem;       // why the crossfade at its end is not written
  std::string label;               // "item " + repr of its name + " (line " + N + ")"
  std::int32_t layer = 0;          // set by assign_layers
  bool no_line = false;            // its fades are never drawn as lines
  std::vector<FadeSegment> line_fades;  // its fades drawn into the clip gain line
};

// The values of a model FADEIN or FADEOUT line: the value of every key=value token after the
// first, a shape name turned into its number, and length and length_set swapped into the order
// item_fade reads. (values is emptied first.)
void key_value_pairs(const std::string& line, std::vector<std::string>& values);

// Reads the values of a FADEIN or FADEOUT line ("FADEIN" or "FADEOUT" as name) at the session's
// rate into fade. False with the error (the caller puts the item's label and ": " before it)
// when a value that is used is not a finite number.
bool item_fade(const std::vector<std::string>& values, const std::string& name,
               std::uint32_t rate, RppFade& fade, std::string& error);

// a before b when a starts earlier (sorting with it is stable).
bool by_start(const FadeItem* a, const FadeItem* b);
// a before b when a starts earlier, or at the same sample and is longer.
bool by_start_longest_first(const FadeItem* a, const FadeItem* b);

// Sorts the items by start and resolves every overlap of neighbours (cutting the items at the
// crossfade's splice), appending notes that begin with the track's label. False with the
// error for an item inside another (also at the same start) or three items at one sample; the
// changes made to earlier pairs stay.
bool crossfades(std::vector<FadeItem*>& items, const std::string& track,
                std::vector<std::string>& notes, std::string& error);

// Sorts the items by start and appends each item's fade requests ("in@", "x@", "out@") in that
// order, its notes and what is not written; fills each item's line_fades. False with the error
// when the crossfades at an item's two ends would meet inside it.
bool item_fades(std::vector<FadeItem*>& items, std::vector<std::string>& requests,
                std::vector<std::string>& notes, std::vector<std::string>& not_written,
                std::string& error);

// Gives every item its layer: the first layer where it overlaps no item, or overlaps one
// earlier item only where a crossfade between them can be written; else a new layer.
void assign_layers(std::vector<FadeItem>& items);

// One item of a take lane, with the fields lane_fades reads and changes (those of the clip
// plan's item record that the fade code needs).
struct LaneItem {
  std::uint32_t line = 0;  // its line in the model
  std::string name;
  std::int64_t place = 0;  // samples at the session's rate
  std::int64_t length = 0;
  std::int64_t source_start = 0;
  bool stretched = false;  // a played length is set
  bool two_mono_halves = false;
  bool has_ara = false;
  bool fadein_seen = false;
  std::string fadein_line;
  bool fadeout_seen = false;
  std::string fadeout_line;
};

// A take lane as lane_fades sees it: its items and its fade requests.
struct FadeLane {
  std::vector<LaneItem> items;
  std::vector<std::string> fade_requests;
};

// Re-places a lane item that an overlap cut under its stretch markers; false when nothing of
// its file is left to play. An empty function re-places nothing.
using ReplaceCut = std::function<bool(LaneItem&)>;

// Plans the fades of one lane: reads its items' fade lines, resolves their overlaps, writes the
// cuts back into the items (re-placing each with replace), and replaces the lane's fade
// requests with the new ones; the notes about them, beginning "NOTE (" or "Fade NOT WRITTEN ("
// + lane_label, are appended. False with the error when the lane is refused (an item inside
// another, three items at one sample, a cut that leaves nothing of a stretched file).
bool lane_fades(FadeLane& lane, std::uint32_t rate, const std::string& lane_label,
                std::vector<std::string>& notes, std::string& error,
                const ReplaceCut& replace = {});

// lane_fades on a lane held as a track record of the clip plan (its items and fade requests):
// the same plan, every cut item re-placed under its stretch markers.
bool lane_fades(PlanTrack& lane, std::uint32_t rate, const std::string& lane_label,
                std::vector<std::string>& notes, std::string& error);

// Plans the fades, crossfades and overlaps of the track's own playlist: muted items that lie
// over others are refused, overlapping items without a crossfade are spread over layers (layer
// k, from 1, into layer_lists[k - 1] when it is given and layer_refusal is empty, else the
// items are refused with layer_refusal or a text of their own), the items of layer 0 are cut
// at their crossfades and the track's fade requests made. When a fade of the track cannot be
// read or planned, none is written and a note says so. Throws nothing of its own.
void track_fades(PlanTrack& track, std::uint32_t rate, std::vector<std::string>& notes,
                 std::vector<std::vector<std::size_t>>* layer_lists,
                 const std::string& layer_refusal);

}  // namespace korrin::mm2ptx
