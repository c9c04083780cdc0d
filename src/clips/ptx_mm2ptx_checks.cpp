// Module mm2ptx, the plan checks and the model facts that judge items before the tracks are
// planned: tracks and items the element cannot write, items laid out in samples, crossfade
// sides joined, a REAPER model's places taken again from its texts, channel modes, old models'
// fade records and the layer-aux flag.
//
// Every number of the project that becomes a frame count is checked first: a place too large
// for a session, or a text that is no number, is the item's reason, never an integer made from
// a value that does not fit.
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_items.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_panlaw.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kNoName = "the track has no NAME line";
constexpr const char* kLanes =
    "the track holds %lu lanes (playlists): which is the main one is not read";
constexpr const char* kTrackNotWritten = "its track is not written: ";
constexpr const char* kTakes = "%lu takes";
constexpr const char* kNotOneWave = "its source is not one WAVE file (";
constexpr const char* kNoFile = "its source names no FILE";
constexpr const char* kNoPlace = "no POSITION or LENGTH";
constexpr const char* kNotAClip = "a length or source offset that is not a clip's";
constexpr const char* kTooLarge =
    "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)";
constexpr const char* kBeforeStart = "a POSITION before the session's start";
constexpr const char* kPastStarts = "a POSITION past the starts a track holds (2^32 samples)";
constexpr const char* kPassesPast =
    "Loop NOT WRITTEN (%s): the last %s of its %s passes, the first of them at frame %s";
constexpr const char* kWithFadeOut = ", with the item's fade-out";
constexpr const char* kNotNumber = "a POSITION, LENGTH or SOFFS that is not a number";
constexpr const char* kLoneSide = "a crossfade whose other side no item of the track carries";
constexpr const char* kDisagree = "the two sides of a crossfade disagree";
constexpr const char* kItemNotWritten = "a crossfade with an item that is not written";
constexpr const char* kAnchorOutside = "a crossfade anchor outside its two items";
constexpr const char* kPlacement = "its PLACEMENT (%s) is not the start planned from the core (%s)";
constexpr const char* kChannelMode =
    "channel mode %s (one channel of a file, or a downmix, was not taught): left out, as faltrix "
    "leaves it";
constexpr const char* kOldModel = "a model before version 32 carries no fade record";

constexpr std::int32_t kCrossfade = 1;
constexpr std::int32_t kFirstFadeRecordVersion = 32;

// ---------------------------------------------------------------------------------------------
// Helpers.

// floor(seconds x rate + 0.5) as frames; false when it does not fit.
bool half_up_frames(double seconds, std::uint32_t rate, std::int64_t& out) {
  const double v = std::floor(seconds * static_cast<double>(rate) + 0.5);
  if (!(std::fabs(v) < static_cast<double>(kFrameLimit))) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

// The samples of one item from its core's seconds.
void lay_out(PlanItem& item, std::uint32_t rate) {
  std::int64_t place = 0, length = 0, start = 0;
  if (!half_up_frames(item.position_s, rate, place) ||
      !half_up_frames(item.length_s, rate, length) ||
      (item.soffs_ok && !half_up_frames(item.soffs_s, rate, start))) {
    item.reason = kTooLarge;
    return;
  }
  item.place = place;
  item.length = length;
  item.source_start = item.soffs_ok ? start : 0;
  if (item.source_start < 0 || item.length <= 0)
    item.reason = kNotAClip;
  else if (const char* refusal = place_refusal(item.place))
    item.reason = refusal;
}

void judge_item(PlanItem& item, const PlanTrack& track, const ClipPlan& plan,
                std::uint32_t rate) {
  if (!track.reason.empty()) {
    if (item.reason.empty()) item.reason = kTrackNotWritten + track.reason;
    return;
  }
  if (!item.reason.empty()) return;
  if (item.take_count != 1) {
    item.reason = compat::format(kTakes, item.take_count);
  } else if (item.source_count != 1 || !plan.source_kinds.count(item.source_kind)) {
    item.reason = kNotOneWave + item.source_kind + ")";
  } else if (item.file.empty()) {
    item.reason = kNoFile;
  } else if (!item.position_ok || !item.length_ok) {
    item.reason = kNoPlace;
  } else {
    lay_out(item, rate);
  }
}

bool is_crossfade_side(const FadeRecord& record) {
  return record.seen && record.reason.empty() && record.kind == kCrossfade;
}

// place < anchor < place + length, the anchor being unsigned.
bool inside(const PlanItem& item, std::uint64_t anchor) {
  return std::cmp_less(item.place, anchor) && std::cmp_less(anchor, item.place + item.length);
}

// Each fade out that is a crossfade side pairs with the last other item whose fade in is one
// of the same record. The fade ins are looked up by record, so a track of many crossfades is
// not searched once per crossfade; a pairing that gives a fade in its reason takes it out of
// the sides, and such entries are dropped from the back of their record's list as met.
void join_crossfades(PlanTrack& track) {
  std::vector<PlanItem>& items = track.items;
  std::unordered_map<std::int32_t, std::vector<std::size_t>> fade_ins;
  for (std::size_t j = 0; j < items.size(); ++j)
    if (is_crossfade_side(items[j].fade_in)) fade_ins[items[j].fade_in.record].push_back(j);
  for (std::size_t u = 0; u < items.size(); ++u) {
    if (!is_crossfade_side(items[u].fade_out)) continue;
    std::size_t v = items.size();
    const auto same = fade_ins.find(items[u].fade_out.record);
    if (same != fade_ins.end()) {
      std::vector<std::size_t>& sides = same->second;
      while (!sides.empty() && !is_crossfade_side(items[sides.back()].fade_in)) sides.pop_back();
      for (auto j = sides.rbegin(); j != sides.rend(); ++j)
        if (*j != u && is_crossfade_side(items[*j].fade_in)) {
          v = *j;
          break;
        }
    }
    PlanItem& U = items[u];
    if (v == items.size()) {
      U.fade_out.reason = kLoneSide;
      continue;
    }
    PlanItem& V = items[v];
    const FadeRecord& out = U.fade_out;
    const FadeRecord& in = V.fade_in;
    if (in.slope != out.slope || in.pre_samples != out.pre_samples ||
        in.total_samples != out.total_samples || in.anchor != out.anchor) {
      U.fade_out.reason = V.fade_in.reason = kDisagree;
    } else if (!U.reason.empty() || !V.reason.empty()) {
      U.fade_out.reason = V.fade_in.reason = kItemNotWritten;
    } else if (inside(U, out.anchor) && inside(V, out.anchor)) {
      // The anchor lies inside both items, so it fits the signed range of their places.
      const auto anchor = static_cast<std::int64_t>(out.anchor);
      U.length = anchor - U.place;
      V.source_start += anchor - V.place;
      V.length = V.place + V.length - anchor;
      V.place = anchor;
    } else {
      U.fade_out.reason = V.fade_in.reason = kAnchorOutside;
    }
  }
}

// A fade in that is a crossfade side whose record no fade out of the track names.
void lone_crossfade_ends(PlanTrack& track) {
  std::unordered_set<std::int32_t> fade_outs;
  for (const PlanItem& u : track.items)
    if (u.fade_out.seen && u.fade_out.kind == kCrossfade) fade_outs.insert(u.fade_out.record);
  for (PlanItem& v : track.items)
    if (is_crossfade_side(v.fade_in) && fade_outs.count(v.fade_in.record) == 0)
      v.fade_in.reason = kLoneSide;
}

// The seconds of a text, as frames at the rate rounded half to even: 0 when the text is
// empty (an offset not given); false with the reason when it is no number or does not fit.
bool text_frames(const std::string& text, std::uint32_t rate, std::int64_t& out,
                 std::string& reason) {
  if (text.empty()) {
    out = 0;
    return true;
  }
  double seconds = 0;
  if (!compat::parse_finite_float(text, seconds)) {
    reason = kNotNumber;
    return false;
  }
  if (!frames_half_even(seconds * static_cast<double>(rate), out)) {
    reason = kTooLarge;
    return false;
  }
  return true;
}

}  // namespace

const char* place_refusal(std::int64_t place) {
  if (place < 0) return kBeforeStart;
  if (place >= kTrackStartLimit) return kPastStarts;
  return nullptr;
}

std::string passes_past_starts_note(std::string_view label, std::uint64_t dropped,
                                    std::uint64_t all, std::int64_t first_place, bool fade_out) {
  if (dropped == 0) return {};
  return compat::format(kPassesPast, std::string(label), compat::str_u64(dropped),
                        compat::str_u64(all), compat::str_i64(first_place)) +
         (fade_out ? kWithFadeOut : "") + ": " + kPastStarts;
}

void check_items(ClipPlan& plan, std::uint32_t rate) {
  for (PlanTrack& track : plan.tracks) {
    if (!track.has_name)
      track.reason = kNoName;
    else if (track.lane_count > 1 && plan.pt_flavor)
      track.reason = compat::format(kLanes, track.lane_count);
    for (PlanItem& item : track.items) judge_item(item, track, plan, rate);
    join_crossfades(track);
    for (PlanItem& item : track.items) {
      if (!item.reason.empty() || !item.place_ok) continue;
      if (item.place < 0 || static_cast<std::uint64_t>(item.place) != item.pt_place) {
        // After a note the take facts left (a clip gain the session cannot hold).
        const std::string placement = compat::format(kPlacement, compat::str_u64(item.pt_place),
                                                     compat::str_i64(item.place));
        item.note = item.note.empty() ? placement : item.note + "; " + placement;
      }
    }
    lone_crossfade_ends(track);
  }
}

void reaper_places(ClipPlan& plan, std::uint32_t rate) {
  for (PlanTrack& track : plan.tracks) {
    for (PlanItem& item : track.items) {
      if (!item.reason.empty()) continue;
      std::int64_t place = 0, length = 0, start = 0;
      std::string reason;
      if (!text_frames(item.position_text, rate, place, reason) ||
          !text_frames(item.length_text, rate, length, reason) ||
          !text_frames(item.soffs_text, rate, start, reason)) {
        item.reason = reason;
        continue;
      }
      item.place = place;
      item.length = length;
      item.source_start = start;
      if (start < 0 || length < 1)
        item.reason = kNotAClip;
      else if (const char* refusal = place_refusal(place))
        item.reason = refusal;
    }
  }
}

void channel_modes(ClipPlan& plan) {
  for (PlanTrack& track : plan.tracks) {
    for (PlanItem& item : track.items) {
      if (!item.reason.empty() || item.chanmode.empty()) continue;
      double mode = 0;
      if (compat::parse_finite_float(item.chanmode, mode) && std::trunc(mode) != 0)
        item.reason = compat::format(kChannelMode, item.chanmode);
    }
  }
}

void old_model_fades(ClipPlan& plan) {
  if (plan.version >= kFirstFadeRecordVersion) return;
  for (PlanTrack& track : plan.tracks) {
    for (PlanItem& item : track.items) {
      if (item.fade_in.seen && item.fade_in.reason.empty()) item.fade_in.reason = kOldModel;
      if (item.fade_out.seen && item.fade_out.reason.empty()) item.fade_out.reason = kOldModel;
    }
  }
}

bool layer_aux_flag(std::string_view model, bool pt_flavor) {
  if (pt_flavor || sysutil::env_is_zero("FALTRIX_LAYERAUX")) return false;
  mmfader::FaderFacts facts;
  std::string error;
  if (!mmfader::read_tracks_cached(model, facts, error)) return false;
  const double law = facts.pan_law;
  const std::int32_t mode = facts.pan_law_flags;
  const bool near_one = std::fabs(law - 1.0) <= 0.000001;
  bool law_ok = false;
  if (mode == 3)
    law_ok = std::fabs(law - 0.7071312) <= 0.0002 || near_one;
  else if (mode == 0)
    law_ok = std::fabs(law - 0.7075) <= 0.0006 ||
             (near_one && !sysutil::env_is_zero("FALTRIX_RECV_LAW1F0"));
  if (!law_ok) return false;
  const std::string depth = pan_depth_text(law, mode == 3 ? 3u : 0u);
  return depth.empty() || depth == "3.0";
}

}  // namespace korrin::mm2ptx
