// The run record of cli_main: what one run of the converter collects on its way and hands to
// the report. It belongs to the conversion driver; modules that fill a field take the record
// by reference and keep nothing past the call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korrin {

// A hidden track left out of the project text.
struct LeftOutTrack {
  std::uint32_t number = 0;  // its number in the project, from 1
  std::string name;
};

// A hidden track written all the same, and why.
struct KeptHiddenTrack {
  std::string name;
  std::string reason;
};

struct RunRecord {
  // The notes of the run, in order ("NOTE (...)", " NOT WRITTEN", ...).
  std::vector<std::string> notes;
  // Filled by skip_hidden_tracks; read_project empties them just before the call.
  std::vector<LeftOutTrack> hidden_left_out;
  std::vector<KeptHiddenTrack> hidden_kept;
  // The number of each written track in the new order to its number in the project, and the
  // written tracks' names in the new order; both filled only when a track is left out.
  std::map<std::uint32_t, std::uint32_t> track_renumbering;
  std::vector<std::string> written_track_names;
};

}  // namespace korrin
