// Module tooljson: the compact JSON forms of the request texts.
//
// Every writer builds its text by appending to one string; no writer fails. Integers are the
// signed decimal text, floating values compat::repr_float between double quotes, byte strings
// compat::quoted_hex. The forms are fixed byte for byte because the step list records them.
#include "record/ptx_tooljson.h"

#include "runtime/ptx_compat.h"

namespace korrin::tooljson {

namespace {
// Turns planned tracks, clips, lanes and plug-in values into text by nesting small writers:
// list_of puts the brackets and separators round whatever an item writer returns, and the public
// functions combine it with the record writers above them. No state is kept between calls, so they
// can run in any order. Track and clip names go through escape, while plug-in lane names and ids
// go out as hex. The kind numbers here select the branch in typed_value.
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kInt = 1;
constexpr std::uint32_t kFloat = 2;
constexpr std::uint32_t kBytes = 3;
constexpr std::uint32_t kText = 4;
constexpr std::uint32_t kBool = 5;
constexpr std::int32_t kNoColor = -2;

std::string quoted_float(double x) { return "\"" + compat::repr_float(x) + "\""; }

// "[" + each item written by the writer, joined by the separator + "]".
template <typename List, typename Write>
std::string list_of(const List& list, Write write, std::string_view separator = ",") {
  // The separator goes before each item except the first, so an empty list gives "[]" and the
  // numbers 3 and 4 give "[3,4]".
  std::string out = "[";
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += separator;
    out += write(item);
    first = false;
  }
  return out + "]";
}

std::string int_pair(const std::pair<std::int64_t, std::int64_t>& p) {
  return "[" + compat::str_i64(p.first) + "," + compat::str_i64(p.second) + "]";
}

std::string plug_lane(const PlugLane& lane) {
  std::string out = "[" + compat::quoted_hex(lane.name) + "," + compat::str_i64(lane.number) + "," +
                    compat::quoted_hex(lane.id) + "," + quoted_float(lane.initial) + ",";
  out += list_of(lane.points, [](const std::pair<std::int64_t, double>& p) {
    return "[" + compat::str_i64(p.first) + "," + quoted_float(p.second) + "]";
  });
  // A sixth element appears only when the time base was given; otherwise the array ends after the
  // points, which keeps "not given" distinct from 0.
  if (lane.time_base_given) out += lane.in_ticks ? ",1" : ",0";
  return out + "]";
}

std::string int_record(const IntRecord5& r) {
  return list_of(r, [](std::int64_t v) { return compat::str_i64(v); });
}

// The mix object of one track: its members in their fixed order, each only when its condition
// holds; a MIDI track's volume and pans are never written.
std::string track_mix(const MidiTrackPlan& t) {
  // Each member is appended with a leading comma, so none needs to know whether another came
  // before it.
  std::string members;
  if (t.instrument) {
    if (t.has_volume) members += ",\"vol\":" + compat::str_i64(t.volume);
    if (t.has_pan) members += ",\"pan\":" + compat::str_i64(t.pan);
    if (t.has_left_pan) members += ",\"panl\":" + compat::str_i64(t.left_pan);
    if (t.has_right_pan) members += ",\"panr\":" + compat::str_i64(t.right_pan);
  }
  // The mute flag is picked by track kind, and an unmuted track gets no member at all rather than
  // "mute":false.
  if (t.instrument ? t.instrument_muted : t.midi_muted) members += ",\"mute\":true";
  if (t.has_patch) members += ",\"patch\":" + compat::str_i64(t.patch);
  // This test must precede the substr(1) below, which would throw on an empty string.
  if (members.empty()) return t.instrument ? "{}" : "null";
  // Drops the first comma: an instrument track with volume -60 that is muted gives
  // {"vol":-60,"mute":true}.
  return "{" + members.substr(1) + "}";
}

std::string midi_clip(const MidiTrackPlan& track, const MidiClipPlan& clip) {
  // The clip is a positional array of eleven elements. Empty lists are still written as [], so
  // later elements keep their places.
  std::string out = "[" + escape(track.name) + "," + escape(clip.clip_name) + "," +
                    compat::str_i64(clip.start) + "," + compat::str_i64(clip.length) + ",";
  out += int_lists(clip.notes) + ",";
  out += list_of(clip.controllers, [](const ControllerStream& s) {
    return "[" + compat::str_i64(s.kind) + "," + compat::str_i64(s.number) + "," +
           list_of(s.events, int_pair) + "]";
  });
  out += ",";
  out += list_of(clip.sysex, [](const SysexEvent& e) {
    return "[" + compat::str_i64(e.tick) + "," + compat::quoted_hex(e.bytes) + "]";
  });
  out += "," + compat::str_i64(clip.offset) + "," + (clip.muted ? "true" : "false") + ",";
  out += int_lists(clip.muted_notes) + ",";
  // color_index counts only when has_color is set; otherwise kNoColor fills the slot, whatever the
  // field holds.
  out += compat::str_i64(clip.has_color ? clip.color_index : kNoColor);
  return out + "]";
}
}  // namespace

std::string escape(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the < 0x20 test,
    // so the comparison uses the unsigned value.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20) {
      out += compat::format("\\u%04lx", byte);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string escape_text(std::string_view text) { return escape(text); }
std::string escape_unicode(std::string_view text) { return escape(text); }

std::string typed_value(const PlugValue& value) {
  switch (value.kind) {
    case kNone:
      return "[\"none\"]";
    case kInt:
      return "[\"int\"," + compat::str_i64(value.integer) + "]";
    case kFloat:
      return "[\"float\"," + quoted_float(value.real) + "]";
    case kBytes:
      return "[\"bytes\"," + compat::quoted_hex(value.data) + "]";
    case kText:
      return "[\"str\"," + escape(value.data) + "]";
    case kBool:
      return value.integer != 0 ? "[\"bool\",1]" : "[\"bool\",0]";
    // Any kind number other than the six constants is written as lanes.
    default:
      return "[\"lanes\"," + list_of(value.lanes, plug_lane) + "]";
  }
}

std::string lanes(const AutoLane& lane) {
  return "[" + compat::str_i64(lane.leading) + "," + list_of(lane.breakpoints, int_pair) + "]";
}

std::string pan_fields(const AutoTrack& track) {
  // With one knob the result is the bare lane array, and the left and right flags are not looked
  // at.
  if (track.one_knob) return lanes(track.pan);
  std::string out = "{";
  if (track.left_lane) out += "\"pan\":" + lanes(track.left_pan);
  if (track.right_lane) {
    // The comma depends on the left lane having been written: the right lane alone gives
    // {"panr":...}, and neither gives {}.
    if (track.left_lane) out += ",";
    out += "\"panr\":" + lanes(track.right_pan);
  }
  return out + "}";
}

std::string int_lists(const std::vector<IntRecord5>& records) {
  return list_of(records, int_record);
}

std::string track_list(const std::vector<MidiTrackPlan>& tracks) {
  // Tracks without clips are listed here too, whereas midi_clips shows no trace of them.
  return list_of(tracks, [](const MidiTrackPlan& t) {
    return std::string("{\"kind\":") + (t.instrument ? "\"inst\"" : "\"midi\"") +
           ",\"name\":" + escape(t.name) + ",\"mix\":" + track_mix(t) + "}";
  });
}

std::string midi_clips(const std::vector<MidiTrackPlan>& tracks) {
  std::string out = "[";
  // The flag outlives the inner loop because the clips of all tracks form one flat list; a track
  // without clips therefore leaves no stray comma.
  bool first = true;
  for (const MidiTrackPlan& track : tracks)
    for (const MidiClipPlan& clip : track.clips) {
      if (!first) out += ",";
      out += midi_clip(track, clip);
      first = false;
    }
  return out + "]";
}

std::string video_items(const std::vector<VideoPlacement>& placements) {
  return list_of(
      placements,
      [](const VideoPlacement& p) {
        // A placement at 0 showing 48 frames from frame 10 gives "(0, 10, 48)"; the whole flag is
        // not written.
        return "(" + compat::str_i64(p.position) + ", " + compat::str_i64(p.start) + ", " +
               compat::str_i64(p.length) + ")";
      },
      ", ");
}

}  // namespace korrin::tooljson
