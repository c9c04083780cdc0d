// Module mmwide: the planner of wide tracks, the tracks that play one file of 3 to 8 channels.
//
// A project track whose items play such a file becomes one Pro Tools track as wide as the file.
// plan_track decides what needs no session bytes: which items become its clips (one clip at a
// place, one file a track), which are muted, the fades each clip gets as addfades requests, the
// track's name and channel layout, and its output: none (silent until a path is assigned), or
// an internal bus of the file's format that two mono return aux tracks make heard on a stereo
// session. The plan is kept in the pass record for the wide buses element and the wide-track
// writer; the planner's other effects are the notes it appends and the names it reserves.
//
// The writer of the tail step (write_wide) turns each plan into the session's track: it
// appends the empty track (addwide::add_wide), puts the file's clips on it (wide_clips), writes
// the plan's fades and records the step "mmwide.py". wide_clips is the N-channel twin of the
// stereo clip writer: the file gets one whole-file clip per channel and every part one clip per
// channel, named with the channel's suffix (".A1" for channel 0 ... ".A8") and marked with its
// channel, placed at the same positions on the track's N playlists. Gains become one point of
// the clip-gain list 0x2637 per clip, muted positions mute the clip of every channel there. It
// writes OUT itself and reads it back through track_playlists, the reader of every track wider
// than two channels with its rows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"

namespace korrin {

struct AudioProbe;
namespace ac {
class Machine;
}

namespace mmwide {

// What the planner asks of the fade and mix modules. wide_laws() holds the modules' own
// functions; a test may put stand-ins in their place. An empty slot stands for the module's
// own function.
struct WideLaws {
  // nearest_pt_fade: the slope ("ep" or "eg") and TYPE.VALUE of the Pro Tools fade nearest to
  // the REAPER fade of that shape and curvature; may append one note.
  std::function<void(double shape, double curvature, const std::string& label, bool fade_in,
                     std::string& slope, std::string& value, std::vector<std::string>& notes)>
      nearest_fade;
  // pan_law_gains_checked: the pan law's two side gains at the pan, false where it has none
  // (the mode is the project's PANLAWFLAGS, taken as an unsigned number).
  std::function<bool(double pan_law, double pan, std::int32_t mode, double& left, double& right)>
      pan_law_gains;
};

// The neighbours this program is built with.
WideLaws wide_laws();

// Plans the wide track into `plan`, whose track number, track name and label the caller has
// set. False, with nothing changed, when there is no clip; true otherwise. `taken` holds the
// track names the session will hold: every name chosen is looked up there and added. The
// channel count is 3 to 8 (the caller's rule). Reads FALTRIX_BUS70 at every call.
bool plan_track(mm2ptx::WideTrack& plan, const std::vector<mm2ptx::WideClip>& clips,
                const std::string& file, std::uint32_t channels, std::uint64_t file_length,
                const std::string& file_name, const std::string& clip_name, bool takes_place,
                std::set<std::string>& taken, double fader_gain, double pan, bool muted,
                double pan_law, std::int32_t pan_law_mode, std::vector<std::string>& notes,
                const WideLaws& laws);

// What names the clips of the session: shared by the clips element's whole call. The naming
// rule of item clips (clip_names of module stereohalves, which an empty slot stands for)
// decides a name from the item's name, the base name, both sets of names taken, the base's
// counter, the clip's label and the notes; it adds the name to neither set.
struct WideNaming {
  std::map<std::string, std::string>* cache = nullptr;  // clip key text to its name
  std::set<std::string>* taken = nullptr;                // clip names taken
  std::set<std::string>* whole_file = nullptr;           // names of the files' whole-file clips
  std::map<std::string, std::uint32_t>* counters = nullptr;  // per base name, the last number used
  std::vector<std::string>* notes = nullptr;
  std::function<std::string(const std::string& item_name, const std::string& base,
                            const std::set<std::string>& taken,
                            const std::set<std::string>& whole_file, std::uint32_t& counter,
                            const std::string& label, std::vector<std::string>& notes)>
      clip_names;
};

// After plan_track answered true: the file's clip name joins the whole-file clip names, and
// the plan's clips are grouped into its parts by (start in the file, length, gain), each part
// named once: the file's clip name for the whole file without gain, else through the cache or
// the naming rule. Every name given is added to the names taken.
void name_parts(mm2ptx::WideTrack& plan, WideNaming& naming);

// ---------------------------------------------------------------------------------------------
// The clips of a wide track and the wide-track writer.


// One part of the file to place: its clips are named name + the channel suffix.
struct WidePart {
  Bytes name;
  BigInt start;                   // first frame of the part in the file
  BigInt length;                  // frames of the part
  std::vector<BigInt> positions;  // track positions in samples; each a row on every channel
  bool has_gain = false;
  double gain = 0;  // dB
};

// What wide_clips hands back to its caller.
struct WideReport {
  std::vector<std::string> lines;  // the step's log lines, in order
  std::uint32_t file = 0;          // the file's number in the 0x1003 list
  std::uint32_t channels = 0;
  ClipStore records;  // every clip record the step read or made; a record never moves
};

// One row of a channel playlist as read back.
struct PlacedClip {
  Bytes name;
  BigInt start;
  BigInt length;
  std::uint64_t position = 0;  // the row's track position in samples
  std::uint32_t channel = 0;   // the clip's own channel number
  std::uint8_t muted = 0;      // byte 0 of the row's 0x104f run, as stored
};

// One audio track of more than two channels: per channel, its playlist's rows in order.
struct WideTrackRows {
  Bytes name;
  std::vector<std::vector<PlacedClip>> playlists;
};

// ".A" and the decimal of n + 1.
std::string channel_suffix(std::uint32_t n);

// The value form after a clip's name of the kind and the four values; ex::Refuse "a value after
// a clip's name does not fit" when a magnitude takes more than 8 bytes or the second value is
// 0, then ex::Crash "OverflowError: can't convert negative int to unsigned" for a negative one.
Bytes pack_values(std::uint8_t kind, const BigInt& a, const BigInt& b, const BigInt& c,
                  const BigInt& d);

// Places the parts of the probed file (3 to 8 channels) on the empty track of that width and
// answers OUT, read back; fills the report. IN is never changed. ex::Refuse for input not
// taught, ex::Crash for internal failures.
Bytes wide_clips(const ac::Machine& machine, const Bytes& in, const Bytes& track_name,
                 const AudioProbe& probe, const std::vector<WidePart>& parts, WideReport& report,
                 const std::vector<std::int64_t>& muted);

// Every audio track of more than two channels with its channel playlists' rows, in the order
// of the 0x1014 blocks; a later track of a name already read replaces its playlists. Changes
// nothing; ex::Refuse or ex::Crash for forms it cannot read.
std::vector<WideTrackRows> track_playlists(const Bytes& session);

// The steps write_wide calls that other modules provide; an empty one that a plan needs throws
// ex::Crash "NotImplementedError: " and its name.
struct WideSteps {
  // addfades: the session with the fades written on the track's clips and read back.
  std::function<Bytes(const Bytes& session, const Bytes& track,
                      const std::vector<std::string>& requests)>
      add_fades;
};

// A wide-track plan that is not made for the reason: the planner's notes that it is written
// (and what of its mix it does not hold) are taken off the notes, its tracks and clips off the
// clips element's counts and summary line, and "Track NOT WRITTEN (" + its label + "): " + the
// reason, then what of it is not in the session (its returns too, when they are not made
// either), is appended.
void wide_not_made(const mm2ptx::WideTrack& plan, const std::string& reason, bool with_returns,
                   std::vector<std::string>& notes, mm2ptx::ClipResult& result);

// Writes every wide-track plan of the pass record. A plan the session has no room for is
// noted (wide_not_made) and dropped from the record. 1 when every other plan was written (or
// there was nothing to do), 0 after a failure, the error text then "addwide: " + the message; the session
// keeps what the plans before the failure wrote.
int write_wide(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result);
// The same with the given steps.
int write_wide_with(const WideSteps& steps, Bytes& session, std::vector<std::string>& notes,
                    std::string& error, mm2ptx::ClipResult& result);

}  // namespace mmwide
}  // namespace korrin
