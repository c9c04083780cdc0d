// Module mmfader: what each project track's static fader and pan hold, and the project's pan
// law, read from the middle model's REAPER text.
//
// The clips element asks it for the pan law (whether layer tracks may be summed on an aux
// track); the mix planners complete the track records with the written session's facts. The
// read sits behind a one-entry cache keyed on the model text, as several elements ask for it
// in every pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmfader {

// One project track's fader and pan, in track order.
struct TrackFader {
  std::string name;       // as track_names gives it
  std::string label;      // "track N " + the repr of the name
  std::int32_t channels = 1;
  double volume = 1.0;    // VOLPAN's first value
  double pan = 0.0;       // its second
  double left_knob = -1.0;   // its fourth (the dual pan's left knob)
  double right_knob = 1.0;   // its fifth
  double width = 1.0;     // WIDTH
  bool has_pan_mode = false;
  std::int32_t pan_mode = 0;  // PANMODE, truncated toward zero
  bool layer = false;
  std::int32_t leg = 0;
  // The track's own PANLAW as written, empty when it has none or -1 (the project's): a session
  // has one pan depth for all its tracks, so the faders element names it as not written.
  std::string own_pan_law;
  // Why a value of the track was not read (the first that is not a number: "VOLPAN is not a
  // number: 'nan'"), else empty. Each such value keeps its default above.
  std::string unread;
};

// The read: the tracks and the project's pan law.
struct FaderFacts {
  std::vector<TrackFader> tracks;
  double pan_law = 1.0;            // PANLAW: the gain at the centre; 1.0 when none
  std::int32_t pan_law_flags = 0;  // PANLAWFLAGS, truncated toward zero; 0 when none
};

// False with the error when the model does not render or the project's pan law is not a number
// ("PANLAW is not a number", "PANLAWFLAGS is not a number"); the facts are then not to be used.
// A track's value that is not a number costs that value alone: it keeps its default, named in
// the track's unread text.
bool read_tracks(std::string_view model, FaderFacts& out, std::string& error);
// The same through the cache: a text equal to the last one read successfully gives a copy of
// that result; a failure leaves the cache as it was.
bool read_tracks_cached(std::string_view model, FaderFacts& out, std::string& error);

// What the master element knows of REAPER's master track.
struct MasterFader {
  bool has_level = false;
  std::int32_t level = 0;  // tenths of a dB, -1440 (minus infinity) to +120
  std::vector<std::string> notes;
  // Parts of the master the master fader does not write, which another element may.
  std::vector<std::string> elsewhere;
};

// The master's level from MASTER_VOLUME, its notes, and the parts left to other elements (pan,
// plug-ins, envelopes, group flags). False only when the model does not render (its error) or
// MASTER_VOLUME's first value is not a number ("MASTER_VOLUME is not a number").
bool read_master(std::string_view model, MasterFader& out, std::string& error);

}  // namespace korrin::mmfader
