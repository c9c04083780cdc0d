// Module addwide: the editing step that appends one audio track of 3 to 8 channels.
//
// add_wide runs the new-track frame (module newtrack) for a wide track (LCR, Quad, 5.0, 5.1,
// 7.0 or 7.1) with no main output or feeding one output path the caller names. IN may hold
// audio, aux, master, MIDI and instrument tracks in any order (the wide-track writer runs in
// the tail step, after all of them), but no VCA or video track. What is a wide track's own: the
// session folder list taken from IN, counters that count on without renumbering IN's tracks,
// the wide template of the channel count, the channel entry and one playlist per channel, a
// shorter log, the strip entry after the last entry of the strips, and OUT read back. When IN's
// tracks hold alternate playlists, the new channel entry and playlists go after the tracks' own
// and before the alternates, which are renumbered. It records no step and writes no note; its
// caller prefixes each log line with "addwide: ".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin::addwide {

// What add_wide made, filled only once OUT has been read back.
struct WideTrackResult {
  std::uint32_t index = 0;  // IN's track count
  Bytes name;
  std::int32_t channels = 0;
  std::string layout;  // "LCR" ... "7.1"
  std::vector<std::string> log;
  std::string template_label;
  std::uint64_t blocks_in = 0;
  std::uint64_t blocks_added = 0;
};

// Appends the wide track of that many channels; ex::Refuse "a track of " + N + " channels: 3
// to 8 were taught" before IN is read for any other count. ex::Refuse for input not taught,
// ex::Crash for an internal error; the result is then left as it was.
Bytes add_wide(const Bytes& in, const Bytes& name, std::uint32_t channels,
               const std::optional<WideOutput>& output, WideTrackResult& result);

}  // namespace korrin::addwide
