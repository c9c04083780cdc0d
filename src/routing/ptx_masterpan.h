// Module masterpan: a panned REAPER master, which a Pro Tools master fader cannot hold.
//
// REAPER's master can be balanced (pan mode 3, or no mode given) or dual-panned (mode 6). Such a
// pan is rebuilt in Pro Tools with two mono aux tracks, "Master L" and "Master R", that take the
// two halves of a bus every track sends into and play each side of the mix where REAPER's
// master puts it: each aux gets the pan knob and fader level that reproduce its side gains.
// Every track of the session sends into "Bus 23-24" and loses its main output; the aux tracks
// take "Bus 23" and "Bus 24". The build is made only where it is exact; every other panned
// master is named in a note as not built, with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_runrecord.h"
#include "runtime/ptx_compat.h"

namespace korrin::masterpan {

// What the master's pan asks for: "bal" with the pan, or "dual" with the left and right knob
// positions (-1 hard left .. +1 hard right).
struct Request {
  std::string mode;  // "bal" or "dual"; empty when no build is asked
  double first = 0;
  double second = 0;  // dual only
};

// The request of the model. The mode and the pan come from the root's MASTER_PANMODE and
// MASTER_VOLUME lines; a master panned in another mode is no request (mode stays empty) and
// pan_mode holds the mode read, panned whether the master is panned at all.
struct PanFacts {
  Request request;
  bool panned = false;
  std::int64_t pan_mode = 3;
  bool mode_unread = false;  // a MASTER_PANMODE value that is not a number
};
PanFacts read_request(std::string_view model);

// The request as the step records it: ["bal",0.25,null] or ["dual",-0.5,0.75].
std::string request_text(const Request& request);

// One aux track's values: its side gains, the pan knob and the fader level (tenths of a dB)
// that play them, and whether each is written (a knob or level of 0 is left as it stands).
struct AuxSide {
  std::string name;
  double left = 0;
  double right = 0;
  std::int32_t knob = 0;
  std::int32_t fader = 0;
  bool knob_written = false;
  bool fader_written = false;
};

// "Master L" then "Master R". False with the reason when a fader needs a level outside
// -120.0 .. +12.0 dB (b'Master L' would need a fader of -140.0 dB).
bool plan_sides(const Request& request, std::vector<AuxSide>& sides, std::string& reason);

// The master pan element: a panned master is rebuilt from aux tracks in the session (built set,
// the "autolib.py" "masterpan" step recorded, a "NOTE (master): " line), or gets the note
// "Master NOT WRITTEN (its pan is NOT built from aux tracks: " + the reason + ")" with the
// session left as it was. False with the error text only for an internal error.
bool master_pan(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts,
                bool& built);

}  // namespace korrin::masterpan
