// Module addtracks: the editing step that appends mono and stereo audio tracks to a session.
//
// add_tracks appends, in order, every audio track the clips element planned, one call of
// add_track per track, each taking the previous OUT as IN. add_track runs the new-track frame
// (module newtrack) with what is an audio track's own: the mono or stereo template table, the
// choice of the input path, the channel entry 0x1014 and the playlists 0x1052, and the report.
// Neither records a step or writes a note: the caller records step_entry once the whole list
// is added, and turns a refusal into its own error. IN is never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_newtrack.h"
#include "record/ptx_steplist.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {

class SessionView;

namespace addtracks {

// One track the clips element planned: its name as the track will be called and its width
// (1 mono, 2 stereo).
struct PlannedTrack {
  Bytes name;
  std::int32_t width = 1;
};

// The input path a new track listens to: its name, its 12-byte path id and its place among
// the I/O setup's 0x1021 entries.
struct InputPath {
  Bytes name;
  Bytes id;
  std::uint32_t place = 0;
};

// What add_track made, filled only when OUT exists.
struct NewTrackReport {
  std::int32_t call = 0;  // the 1-based place in add_tracks' list
  std::int32_t n = 0;     // IN's track count
  Bytes name;
  std::int32_t width = 0;
  Bytes track_id;          // 12 bytes, in the name-list entry
  Bytes channel_entry_id;  // 12 bytes, the 0x1014's own id
  std::vector<Bytes> guids;
  InputPath input;
  std::vector<std::uint32_t> counters;
  std::vector<std::string> log;
  std::string note;   // what the comparison of the template with IN's last track found
  std::string label;  // "template (" + table name + ")"
  std::vector<newtrack::NamedBlock> blocks;  // with their offsets in OUT
  std::uint64_t blocks_added = 0;
  std::uint64_t blocks_in = 0;
  std::vector<Bytes> folder;        // the session folder list the strip received
  std::uint32_t first_channel = 0;  // IN's channel count, the new track's first channel
};

// What add_midi_tracks made, filled only when OUT exists.
struct MidiTrackResult {
  std::uint32_t index = 0;       // IN's track count
  std::uint32_t midi_index = 0;  // IN's count of MIDI and instrument tracks
  Bytes name;
  Bytes track_id;     // 12 bytes
  Bytes playlist_id;  // 12 bytes
  std::vector<std::string> log;
  std::string template_name;  // "KORRIN_MIDI2_M2.ptx" or "KORRIN_INST_I4.ptx"
  std::vector<Bytes> guids;   // empty for a MIDI track
  std::int32_t kind = 0;      // the argument as passed
  std::uint64_t blocks_in = 0;
  std::uint64_t blocks_added = 0;
};

// Appends one MIDI track (kind 0) or one stereo instrument track (any other kind) after IN's
// tracks, which must come in the order taught and hold no VCA or video track. A MIDI track
// takes the mix's mute and program; an instrument track its fader, knobs, mute and program.
// ex::Refuse for input not taught, ex::Crash for an internal error; the result is then left as
// it was.
Bytes add_midi_tracks(const Bytes& in, const Bytes& name, std::int32_t kind,
                      const std::optional<NewTrackMix>& mix, MidiTrackResult& result);

// Appends one audio track of the width and returns OUT; the report is filled. ex::Refuse for
// input not taught, ex::Crash for an internal error; the report is then left as it was.
Bytes add_track(const Bytes& in, const PlannedTrack& track, std::int32_t width, std::int32_t call,
                NewTrackReport& report);
// Appends every track in order (the call number i + 1 for the i-th), emptying the report list
// first and appending one report per track added. The first failure passes through.
Bytes add_tracks(const Bytes& in, const std::vector<PlannedTrack>& tracks,
                 std::vector<NewTrackReport>& reports);
// The input path of a new track of the width: among the I/O setup's input paths of exactly
// that width, in order, the j-th of their ascending run (j the number of IN's tracks of the
// width), or the first when the run is shorter. ex::Refuse "the I/O setup has no " + width +
// "-channel input path" and "the input path's place is over 255".
InputPath input_path(const SessionView& view, std::int32_t width);
// The step entry the caller records once the tracks are added: "addtracks.py", one argument a
// track, its name followed by ":stereo" for width 2, else ":mono".
StepEntry step_entry(const std::vector<PlannedTrack>& tracks);

}  // namespace addtracks
}  // namespace korrin
