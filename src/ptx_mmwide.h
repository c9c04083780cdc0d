// Module mmwide: tracks of 3 to 8 channels with the clips of one audio file of that width.
//
// The clips element plans one wide track per audio file of 3 to 8 channels and leaves the
// plans in the pass record; the driver's tail step calls write_wide first, which for each plan
// appends the empty track (addwide::add_wide), puts the file's clips on it (wide_clips) and
// writes the plan's fades, and records the step "mmwide.py".
//
// wide_clips is the N-channel twin of the stereo clip writer: the file gets one whole-file clip
// per channel and every part one clip per channel, named with the channel's suffix (".A1" for
// channel 0 ... ".A8") and marked with its channel, placed at the same positions on the track's
// N playlists. Gains become one point of the clip-gain list 0x2637 per clip, muted positions
// mute the clip of every channel there. It writes OUT itself and reads it back through
// track_playlists, the reader of every track wider than two channels with its rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ptx_cliplist.h"
#include "ptx_compat.h"
#include "ptx_runrecord.h"

namespace korrin {

struct AudioProbe;
namespace ac {
class Machine;
}

namespace mmwide {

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

// Writes every wide-track plan of the pass record. 1 when every plan was written (or there was
// nothing to do), 0 after a failure, the error text then "addwide: " + the message; the session
// keeps what the plans before the failure wrote.
int write_wide(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result);
// The same with the given steps.
int write_wide_with(const WideSteps& steps, Bytes& session, std::vector<std::string>& notes,
                    std::string& error, mm2ptx::ClipResult& result);

}  // namespace mmwide
}  // namespace korrin
