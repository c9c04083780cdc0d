// Module mmmix: each project track's static mute, read from the middle model's REAPER text.
//
// The mutes element writes them into the session; the clips element reads them for the wide
// tracks, whose return aux tracks carry the project track's mute. The read sits behind a
// one-entry cache keyed on the model text, as several elements ask for it in every pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmmix {

// One project track's static mute, in track order.
struct TrackMute {
  std::string name;  // as track_names gives it
  bool muted = false;
};

// One record per track name. False with the error when the model does not render (its error)
// or a track's first MUTESOLO value is not a number ("track " + the repr of its name +
// ": MUTESOLO is not a number: " + the repr of the value).
bool track_mutes(std::string_view model, std::vector<TrackMute>& out, std::string& error);
// The same through the cache: a text equal to the last one read successfully gives a copy of
// that result; a failure leaves the cache as it was.
bool track_mutes_cached(std::string_view model, std::vector<TrackMute>& out, std::string& error);

}  // namespace korrin::mmmix
