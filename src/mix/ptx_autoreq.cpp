// Module autoreq: request texts and the per-track lane writer.
#include "mix/ptx_autoreq.h"

#include "record/ptx_tooljson.h"

namespace korrin {

namespace {
// Turns planned lanes into verb requests, runs the verbs, and records each run as a step holding
// the same request as JSON text. The autojson functions build on one another, from a single lane
// up to the whole volume request, while the autolib helpers build the structures the verbs take.
// Both sides start from the same TrackLanes and must choose the same lanes, or the recorded step
// would describe an edit other than the one made.
constexpr const char* kStep = "autolib.py";

AutoLane auto_lane(const BreakpointList& lane) {
  AutoLane out;
  out.leading = lane.initial;
  out.breakpoints.reserve(lane.breakpoints.size());
  for (const Breakpoint& b : lane.breakpoints) out.breakpoints.emplace_back(b.position, b.value);
  return out;
}

// The comma depends on out being non-empty, so write must never return an empty text for the first
// item. The writers used here each give at least a bracket or a quoted name.
template <typename List, typename Write>
std::string joined(const List& list, Write write) {
  std::string out;
  for (const auto& item : list) {
    if (!out.empty()) out += ",";
    out += write(item);
  }
  return out;
}
}  // namespace

namespace autojson {

std::string lanes(const BreakpointList& lane) { return tooljson::lanes(auto_lane(lane)); }

// Drops the lane text's opening bracket and puts the name in its place: the lane [0,[[5,1]]] of a
// track A becomes ["A",0,[[5,1]]].
std::string lane_entry(std::string_view name, const BreakpointList& lane) {
  return "[" + tooljson::escape(name) + "," + lanes(lane).substr(1);
}

// The one pan lane wins over knob lanes, the same choice pan_request_of makes for the verb. A knob
// lane that is not flagged is left empty in the track handed on.
std::string pan_fields(const TrackLanes& lanes) {
  AutoTrack track;
  track.one_knob = lanes.has_pan;
  track.left_lane = lanes.has_left_knob;
  track.right_lane = lanes.has_right_knob;
  if (lanes.has_pan) {
    track.pan = auto_lane(lanes.pan);
  } else {
    if (lanes.has_left_knob) track.left_pan = auto_lane(lanes.left_knob);
    if (lanes.has_right_knob) track.right_pan = auto_lane(lanes.right_knob);
  }
  return tooljson::pan_fields(track);
}

std::string modes_request(const std::vector<ModeRequest>& requests) {
  return "[" + joined(requests, [](const ModeRequest& r) {
           return "[" + tooljson::escape(r.name) + "," + std::to_string(r.mode) + ",0]";
         }) + "]";
}

std::string lane_requests(const std::vector<autolib::LaneRequest>& requests) {
  return "[" + joined(requests, [](const autolib::LaneRequest& r) {
           return lane_entry(r.name, BreakpointList{r.initial, r.breakpoints});
         }) + "]";
}

std::string pan_request(const std::vector<std::pair<std::string, const TrackLanes*>>& tracks) {
  return "[" + joined(tracks, [](const std::pair<std::string, const TrackLanes*>& t) {
           return "[" + tooljson::escape(t.first) + "," + pan_fields(*t.second) + "]";
         }) + "]";
}

// Here the pan lanes form an object keyed by track name, unlike the list of pairs in pan_request.
// No pans gives null, not an empty object.
std::string volume_request(const std::vector<autolib::LaneRequest>& wants,
                           const std::vector<std::pair<std::string, const TrackLanes*>>& pans) {
  std::string out = "{\"wants\":" + lane_requests(wants) + ",\"pans\":";
  if (pans.empty()) return out + "null}";
  return out + "{" + joined(pans, [](const std::pair<std::string, const TrackLanes*>& t) {
           return tooljson::escape(t.first) + ":" + pan_fields(*t.second);
         }) + "}}";
}

}  // namespace autojson

namespace autolib {

bool has_pan_lanes(const TrackLanes& lanes) {
  return lanes.has_pan || lanes.has_left_knob || lanes.has_right_knob;
}

// With a one pan lane, only the left fields are filled and the knob lanes are ignored. Otherwise
// both knobs are copied, and left_on and right_on tell which of them count.
PanRequest pan_request_of(const TrackLanes& lanes) {
  PanRequest out;
  if (lanes.has_pan) {
    out.left_initial = lanes.pan.initial;
    out.left = lanes.pan.breakpoints;
    return out;
  }
  out.dual = true;
  out.left_on = lanes.has_left_knob;
  out.right_on = lanes.has_right_knob;
  out.left_initial = lanes.left_knob.initial;
  out.left = lanes.left_knob.breakpoints;
  out.right_initial = lanes.right_knob.initial;
  out.right = lanes.right_knob.breakpoints;
  return out;
}

LaneRequest lane_request(std::string_view name, const BreakpointList& lane) {
  return {std::string(name), lane.initial, lane.breakpoints};
}

Bytes request(const Bytes& in, const std::vector<std::pair<std::string, TrackLanes>>& tracks,
              StepList& steps) {
  // Each verb takes the previous verb's output, so the edits of all tracks pile up in out while
  // the caller's input stays as it was.
  Bytes out = in;
  std::vector<std::string> texts;  // the verbs' lane texts, not kept
  for (const auto& [name, lanes] : tracks) {
    const std::vector<std::pair<std::string, const TrackLanes*>> own{{name, &lanes}};
    if (lanes.has_mute) {
      const std::vector<LaneRequest> mutes{lane_request(name, lanes.mute)};
      out = mute(out, mutes, texts);
      // Recorded only once the verb has returned, so a verb that throws leaves no step of its own.
      steps.push_back({kStep, {"mute", request_arg(autojson::lane_requests(mutes))}});
    }
    // A track's one pan lane goes through the pan request as its knob lanes do, so that no
    // planned pan lane is left out.
    if (!lanes.has_volume && has_pan_lanes(lanes)) {
      out = pan(out, {{name, pan_request_of(lanes)}}, texts);
      steps.push_back({kStep, {"pan", request_arg(autojson::pan_request(own))}});
    }
    if (lanes.has_volume) {
      const std::vector<LaneRequest> wants{lane_request(name, lanes.volume)};
      PanMap pans;
      // With a volume lane present, the pan lanes travel in the same verb, so the two are written
      // and read back as one step. The pan branch above is skipped for such a track.
      if (has_pan_lanes(lanes)) pans.emplace(name, pan_request_of(lanes));
      out = volume(out, wants, texts, pans.empty() ? nullptr : &pans);
      steps.push_back(
          {kStep,
           {"volume", request_arg(autojson::volume_request(
                          wants, pans.empty() ? decltype(own){} : own))}});
    }
  }
  return out;
}

}  // namespace autolib
}  // namespace korrin
