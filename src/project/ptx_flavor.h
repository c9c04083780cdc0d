// Module flavor: the reader of the middle model's Pro Tools flavor, the settings that only the
// session has, of which the forward converter reads two: the Pan Depth (PAN_DEPTH) and the
// session timecode (TIMECODE). When the model carries no usable TIMECODE line, the timecode is
// derived from the project's own TIMEMODE and PROJOFFS lines. The timecode and pan depth step
// writes the record into the session and turns its texts into notes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

// The model's pan depth and timecode as read; texts are empty unless set.
struct ProToolsFlavor {
  std::uint32_t version = 0;       // the model's MM_VERSION
  std::string pan_law;             // "2.5", "3.0", "4.5" or "6.0"; empty when none was read
  std::string pan_line;            // the flavor's one PAN_DEPTH line, trimmed
  std::string pan_problem;         // why no Pan Depth was read
  std::string stray_pan_note;      // PAN_DEPTH lines found outside the flavor
  std::string after_root_note;     // lines after the root block's end
  std::string tc_rate;             // one of the nineteen rate keys; empty when none was read
  std::string tc_start;            // the start in frames of that rate, decimal
  std::string tc_derived_note;     // how the timecode was derived from the project
  std::string tc_problem;          // why no timecode was read from the flavor
  std::vector<std::string> notes;  // "NOT WRITTEN (project): ..." and "DIFF (project): ..."
  std::string stray_tc_note;       // TIMECODE lines found outside the flavor
};

// True when the model's root, version and blocks are readable, the flavor's own problems
// being in the record; false with the error text otherwise. Never throws for bad input.
bool read_protools_flavor(std::string_view model_text, ProToolsFlavor& flavor, std::string& error);

// The derivation step of read_protools_flavor on a REAPER project text: the timecode from
// the root's first TIMEMODE and PROJOFFS lines, into tc_rate, tc_start, tc_derived_note and
// notes. Nothing is set when the lines do not give a timecode other than the session's own
// default (30 frames a second from 0).
void read_timecode(std::string_view rpp_text, ProToolsFlavor& flavor);

}  // namespace korrin
