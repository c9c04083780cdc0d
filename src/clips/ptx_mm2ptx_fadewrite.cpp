// Module mm2ptx, the fades of a track's own playlist: the requests a REAPER model planned, or
// those a Pro Tools model's fade records give once each is proved to hang on its clip, handed
// to the fade step in one call with its step-list entry.
#include "clips/ptx_mm2ptx_fadewrite.h"

#include <cstdint>
#include <string>
#include <vector>

#include "clips/ptx_addfades.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_steprecs.h"
#include "clips/ptx_mm2ptx_write.h"

namespace korrin::mm2ptx {
namespace {

// The fade step's kinds and slopes as the model's fade records hold them.
constexpr std::int32_t kCross = kFadeCross;
constexpr std::int32_t kOut = kFadeOut;
constexpr std::int32_t kIn = kFadeIn;
constexpr std::int32_t kEqualPower = kSlopeEqualPower;
constexpr std::int32_t kNone = kSlopeNone;

constexpr const char* kAddfadesFailed = "addfades (";
constexpr const char* kSlopeNoneNote =
    "NOTE (track %s): %s has slope none in the model on a single fade, which addfades takes on "
    "crossfades only (no Pro Tools save holds one): written as equal gain, which under None "
    "each side plays (MISMATCHES 47 v306)";
constexpr const char* kNotAsciiNote =
    "Fade NOT WRITTEN (track %s, %s): the track's name is not plain ASCII, and addfades's own "
    "last check cannot find such a track (it reads lane names as fadesurvey prints them); its "
    "clips are written";
constexpr const char* kStartRefusal = "its anchor (%s) is not its clip's start (%s)";
constexpr const char* kEndRefusal = "its anchor (%s) is not its clip's end (%s)";
constexpr const char* kNoPartner =
    "it is a crossfade (record %s) whose incoming side, a crossfade FADE_IN of the same record "
    "on this track, is not in the model: the incoming clip's shape is not known";
constexpr const char* kNoOutgoing =
    "it is a crossfade (record %s) whose outgoing side, a crossfade FADE_OUT of the same record "
    "on this track, is not in the model: this clip starts without it";
// A crossfade joins two clips: when one of them is not written (named with its reason), the
// crossfade is left out with it, and the clip that is written plays without a fade there.
constexpr const char* kIntoLeftOut =
    "it is a crossfade (record %s) into the item at line %s, which is not written: left out "
    "with that item, so this clip ends without a fade there";
constexpr const char* kFromLeftOut =
    "it is a crossfade (record %s) from the item at line %s, which is not written: left out "
    "with that item, so this clip starts without a fade there";
constexpr const char* kPreOverTotal =
    "its samples before the anchor (%s) are more than the fade's (%s)";
constexpr const char* kNoKind = "its kind is not a fade in, fade out or crossfade";

// "%u.%ld": a shape group's type and value.
std::string group_text(std::int32_t type, std::int32_t value) {
  return compat::str_u64(static_cast<std::uint32_t>(type)) + "." + compat::str_i64(value);
}

std::string shape_word(const FadeRecord& record) {
  if (record.slope == kEqualPower) return "ep";
  if (record.slope == kNone && record.kind == kCross) return "none";
  return "eg";
}

// The other clip of a crossfade record on the track: the item whose side of the same record
// is the given one (FADE_IN for the incoming clip, FADE_OUT for the outgoing), never the other
// channel of a clip; a written one before one left out, or none.
const PlanItem* crossfade_partner(const PlanTrack& track, std::int32_t record, bool incoming) {
  const PlanItem* left_out = nullptr;
  for (const PlanItem& other : track.items) {
    if (other.other_channel) continue;
    const FadeRecord& side = incoming ? other.fade_in : other.fade_out;
    if (!side.seen || side.kind != kCross || side.record != record) continue;
    if (other.reason.empty()) return &other;
    if (left_out == nullptr) left_out = &other;
  }
  return left_out;
}

// The requests of a Pro Tools model's track: its items' fade records in item order, fade in
// before fade out, each proved on its clip; a refused record keeps its refusal as its reason.
// A crossfade is asked only when both its clips are written. first_shape counts the fade ins
// without a second shape group (the first is written twice).
std::vector<std::string> model_requests(WriteCall& call, std::size_t t,
                                        std::uint32_t& first_shape) {
  PlanTrack& track = call.plan.tracks[t];
  std::vector<std::string> requests;
  for (PlanItem& item : track.items) {
    if (!item.reason.empty() || item.other_channel) continue;
    for (FadeRecord* record : {&item.fade_in, &item.fade_out}) {
      if (!record->seen || !record->reason.empty()) continue;
      const bool cross = record->kind == kCross;
      const std::string number = compat::str_i64(record->record);
      // A crossfade is written once, from the outgoing clip's side.
      if (cross && record == &item.fade_in) {
        const PlanItem* outgoing = crossfade_partner(track, record->record, false);
        if (outgoing == nullptr)
          record->reason = compat::format(kNoOutgoing, number);
        else if (!outgoing->reason.empty())
          record->reason = compat::format(kFromLeftOut, number, compat::str_u64(outgoing->line));
        continue;
      }
      const PlanItem* incoming = cross ? crossfade_partner(track, record->record, true) : nullptr;
      if (incoming != nullptr && !incoming->reason.empty()) {
        record->reason = compat::format(kIntoLeftOut, number, compat::str_u64(incoming->line));
        continue;
      }
      const FadeRecord* partner = incoming != nullptr ? &incoming->fade_in : nullptr;
      std::string refusal;
      const std::string request = check_fade_anchors(*record, item, partner, refusal);
      if (request.empty()) {
        record->reason = refusal;
        continue;
      }
      requests.push_back(request);
      if (record->kind == kIn && !record->has_shape2) ++first_shape;
      if (record->slope == kNone && !cross)
        call.result.deferred_notes.push_back(
            compat::format(kSlopeNoneNote, compat::repr_os_str(track.name), request));
    }
  }
  return requests;
}

}  // namespace

std::string check_fade_anchors(const FadeRecord& record, const PlanItem& item,
                               const FadeRecord* partner, std::string& refusal) {
  const std::string shape = shape_word(record);
  const std::string group = group_text(record.type, record.value);
  const std::string anchor = compat::str_u64(record.anchor);
  const std::string total = compat::str_u64(record.total_samples);
  switch (record.kind) {
    case kIn: {
      if (item.place < 0 || static_cast<std::uint64_t>(item.place) != record.anchor) {
        refusal = compat::format(kStartRefusal, anchor, compat::str_i64(item.place));
        return {};
      }
      const std::string second =
          record.has_shape2 ? group_text(record.type2, record.value2) : group;
      return "in@" + compat::str_i64(item.place) + "+" + total + ":" + shape + "," + second + "," +
             group;
    }
    case kOut: {
      const std::int64_t end = item.place + item.length;
      if (end < 0 || static_cast<std::uint64_t>(end) != record.anchor) {
        refusal = compat::format(kEndRefusal, anchor, compat::str_i64(end));
        return {};
      }
      return "out@" + anchor + "-" + total + ":" + shape + "," + group;
    }
    case kCross: {
      if (partner == nullptr) {
        refusal = compat::format(kNoPartner, compat::str_i64(record.record));
        return {};
      }
      if (record.pre_samples > record.total_samples) {
        refusal = compat::format(kPreOverTotal, compat::str_u64(record.pre_samples), total);
        return {};
      }
      return "x@" + anchor + "-" + compat::str_u64(record.pre_samples) + "+" +
             compat::str_u64(record.total_samples - record.pre_samples) + ":" + shape + "," +
             group + "," + group_text(partner->type, partner->value);
    }
    default:
      refusal = kNoKind;
      return {};
  }
}

void write_track_fades(WriteCall& call, std::size_t t) {
  // Fade ins whose second shape group copies the first are counted once they are handed to
  // the step: a track whose fades are dropped writes none of them.
  std::uint32_t first_shape = 0;
  const std::vector<std::string> requests = call.plan.pt_flavor
                                                ? model_requests(call, t, first_shape)
                                                : call.plan.tracks[t].fade_requests;
  if (requests.empty()) return;
  const PlanTrack& track = call.plan.tracks[t];
  if (!addfades::plain_ascii_name(track.name)) {
    for (const std::string& request : requests)
      call.result.deferred_notes.push_back(
          compat::format(kNotAsciiNote, compat::repr_os_str(track.name), request));
    return;
  }
  if (call.writing) {
    try {
      call.session = addfades::run(call.session, track.name, requests);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{kAddfadesFailed + track.name + "): " + e.message};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{kAddfadesFailed + track.name + "): " + e.message};
    }
  }
  call.result.steps.push_back(addfades_record(track.name, requests));
  call.result.fade_requests.push_back({track.name, requests});
  call.result.fades_written += static_cast<std::uint32_t>(requests.size());
  call.result.fade_ins_first_shape += first_shape;
}

}  // namespace korrin::mm2ptx
