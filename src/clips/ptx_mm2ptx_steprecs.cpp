// Module mm2ptx, the step records of the clips element's writing loop.
#include "clips/ptx_mm2ptx_steprecs.h"

#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_files.h"
#include "record/ptx_tooljson.h"

namespace korrin::mm2ptx {

namespace {

// These four texts are written into the records as they stand, each followed by its value as the
// next argument where it has one, so changing one changes the recorded step.
constexpr const char* kSide = "--side";
constexpr const char* kOffline = "--offline";
constexpr const char* kPlaylist = "--playlist";
constexpr const char* kGain = "--gain";

// A gain entry's gain: the line's points, or the plain gain.
std::string json_gain(const setclips::GainRequest& gain, bool lines) {
  // Both conditions must hold for the list form. A line with points 0 at 0.5 and 480 at -1.5 gives
  // [[0, 0.5], [480, -1.5]], and a line with no points gives [].
  if (!lines || !gain.has_line) return compat::repr_float(gain.gain);
  std::string out = "[";
  for (std::size_t i = 0; i < gain.line.size(); ++i) {
    if (i != 0) out += ", ";
    out += "[" + compat::str_i64(gain.line[i].frame) + ", " +
           compat::repr_float(gain.line[i].gain) + "]";
  }
  return out + "]";
}

}  // namespace

// The positions are joined as the digit texts they already hold, with no number conversion. A part
// text "A=0+10" with positions 5 and 9 gives "A=0+10@5,9"; with no positions the "@" still ends
// the text.
std::string part_arg(std::string_view part_text, const PartSpec& part) {
  std::string out(part_text);
  out += "@";
  for (std::size_t i = 0; i < part.positions.size(); ++i) {
    if (i != 0) out += ",";
    out += part.positions[i].digits;
  }
  return out;
}

StepEntry clips_record(bool stereo, const AudioProbe& probe, std::string_view track,
                       const std::vector<std::string>& part_args, std::int32_t side,
                       std::string_view playlist) {
  StepEntry entry;
  entry.script = stereo ? kAddstereoRecord : kAddclipsRecord;
  entry.args.push_back(plain_arg(probe.path));
  entry.args.push_back(plain_arg(track));
  for (const std::string& part : part_args) entry.args.push_back(plain_arg(part));
  // A negative side means that no side was asked for and leaves the option out. Every other
  // nonzero value is written as "1".
  if (side >= 0) {
    entry.args.emplace_back(kSide);
    entry.args.emplace_back(side != 0 ? "1" : "0");
  }
  if (probe.offline) {
    entry.args.emplace_back(kOffline);
    entry.args.push_back(media_key_text(probe));
  }
  if (!playlist.empty()) {
    entry.args.emplace_back(kPlaylist);
    entry.args.push_back(plain_arg(playlist));
  }
  return entry;
}

// Mute and lock need both their set mark and a nonzero value, so a request that only unmutes
// leaves nothing after the "=". A colour needs its mark alone, so index 0 is still written, as
// "color:0".
std::string attr_arg(const setclips::AttrRequest& attr) {
  std::vector<std::string> flags;
  if (attr.mute_set != 0 && attr.mute != 0) flags.emplace_back("mute");
  if (attr.lock_set != 0 && attr.lock != 0) flags.emplace_back("lock");
  if (attr.colour_set != 0) flags.push_back("color:" + compat::str_i32(attr.colour));
  return attr.track + "@" + attr.position.to_decimal() + "=" + compat::join(flags, ",");
}

std::string gain_arg(const setclips::GainRequest& gain) {
  return gain.clip + "=" + compat::repr_float(gain.gain) + "@" + gain.start.to_decimal();
}

StepEntry setclips_record(const std::vector<setclips::AttrRequest>& attrs,
                          const std::vector<setclips::GainRequest>& gains) {
  StepEntry entry;
  entry.script = kSetclipsRecord;
  // plain_arg gets the whole joined argument, so a tab in a track name turns all of
  // TRACK@PLACE=FLAGS into the hex form, not the name alone.
  for (const setclips::AttrRequest& attr : attrs) entry.args.push_back(plain_arg(attr_arg(attr)));
  for (const setclips::GainRequest& gain : gains) {
    // The option is repeated before each gain: two gains give four arguments, not one option with
    // two values.
    entry.args.emplace_back(kGain);
    entry.args.push_back(plain_arg(gain_arg(gain)));
  }
  return entry;
}

// The text is put together by hand, so the separators ", " and ": " are part of what is recorded.
// No quotes are added around names here, which leaves them to escape_text; starts go in as bare
// decimal numbers. Two empty lists give {"args": [], "gains": []}.
std::string cglib_json(const std::vector<setclips::AttrRequest>& attrs,
                       const std::vector<setclips::GainRequest>& gains, bool lines) {
  std::string out = "{\"args\": [";
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    if (i != 0) out += ", ";
    out += tooljson::escape_text(attr_arg(attrs[i]));
  }
  out += "], \"gains\": [";
  for (std::size_t i = 0; i < gains.size(); ++i) {
    if (i != 0) out += ", ";
    out += "[" + tooljson::escape_text(gains[i].clip) + ", " + json_gain(gains[i], lines) + ", " +
           gains[i].start.to_decimal() + "]";
  }
  return out + "]}";
}

StepEntry cglib_record(const std::vector<setclips::AttrRequest>& attrs,
                       const std::vector<setclips::GainRequest>& gains, bool lines) {
  return {kCglibRecord, {request_arg(cglib_json(attrs, gains, lines))}};
}

// With no requests the record still stands and holds the lane's name alone.
StepEntry addfades_record(std::string_view lane, const std::vector<std::string>& requests) {
  StepEntry entry;
  entry.script = kAddfadesRecord;
  entry.args.push_back(plain_arg(lane));
  for (const std::string& request : requests) entry.args.push_back(plain_arg(request));
  return entry;
}

StepEntry addalts_record(std::string_view track, const std::vector<std::string>& playlists) {
  StepEntry entry;
  entry.script = kAddaltsRecord;
  entry.args.push_back(plain_arg(track));
  for (const std::string& name : playlists) entry.args.push_back(plain_arg(name));
  return entry;
}

}  // namespace korrin::mm2ptx
