// Module mmmix: each project track's static mute and strip settings, read from the middle
// model's REAPER text.
//
// The mutes element writes the mutes into the session; the clips element reads them for the
// wide tracks, whose return aux tracks carry the project track's mute. The read sits behind a
// one-entry cache keyed on the model text, as several elements ask for it in every pass.
//
// The strips element writes the strip settings: solo and solo safe, hidden, the height in the
// track panel, the colour (the nearest of Pro Tools' 69 track colours, or the Pro Tools colour
// the model's own flavour names) and the comment. The planner says in notes what it
// approximates, and lists what it cannot write because no track of that name was written.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin::mmmix {

// One project track's static mute, in track order.
struct TrackMute {
  std::string name;  // as track_names gives it
  bool muted = false;
  // Why the mute was not read ("MUTESOLO is not a number: " + the repr of the value), else
  // empty: the track then counts as not muted.
  std::string unread;
};

// One record per track name. False with the error when the model does not render (its error);
// a track's first MUTESOLO value that is not a number costs that track's mute alone.
bool track_mutes(std::string_view model, std::vector<TrackMute>& out, std::string& error);
// The same through the cache: a text equal to the last one read successfully gives a copy of
// that result; a failure leaves the cache as it was.
bool track_mutes_cached(std::string_view model, std::vector<TrackMute>& out, std::string& error);

// One session track's strip settings. A setting is written only when its mark is set.
struct StripSetting {
  std::string name;  // the session track
  // Marks in the order solo, solo safe, active, hidden, colour, height.
  bool marks[6] = {false, false, false, false, false, false};
  // Values in the order solo, solo safe, active, hidden, no colour.
  bool values[5] = {false, false, false, false, false};
  std::int32_t color = 0;  // 1 to 69
  std::string height;      // "micro", "mini", "small", "large" or "jumbo"
  bool comment_mark = false;
  std::string comment;
};

// The strips plan: the settings, the step's arguments, the notes and the entries not written
// (each text without its prefix).
struct StripPlan {
  std::vector<StripSetting> settings;
  std::vector<std::string> arguments;
  std::vector<std::string> notes;
  std::vector<std::string> not_written;
  // The settings of written tracks left out for a value that is no number: the track's label,
  // ": ", and why ("track 1 'Gtr': SHOWINMIX is not a number: 'nan'").
  std::vector<std::string> unread;
};

// The plan of every project track whose session track (its first layer when the clips element
// made it a layer track) is in written; comments are (project track name, text) pairs, further
// the other session tracks each project track was written as. A value that is no number costs
// its setting alone (StripPlan::unread). False with the renderer's error when the model does
// not render.
bool track_strips(std::string_view model, const std::set<std::string>& written,
                  const std::vector<std::pair<std::string, std::string>>& comments,
                  StripPlan& plan, std::string& error,
                  const std::map<std::string, std::vector<std::string>>& further);

}  // namespace korrin::mmmix
