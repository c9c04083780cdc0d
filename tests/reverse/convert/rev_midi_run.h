// For the MIDI tests: a real session taken through the driver's reading, clips and tracks
// stages as the driver runs them (the driver itself releases the session when it ends), then
// its MIDI tracks added to the output list.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_miditracks.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_tracks.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin::revtest {

// The number of audio tracks before the MIDI tracks in `state().tracks.tracks`; the session
// at the path stays loaded for the caller.
inline size_t stages_and_midi_at(const std::string& path) {
  RevOptions options;
  options.input = path;
  options.check = true;
  revconv::reset_state();
  RevState& s = revconv::state();
  s.session_path = options.input;
  int result = -1;
  EXPECT_TRUE(revconv::load_session(options, result) && revconv::read_stage(options, result)) << path;
  if (!s.session) return 0;
  revconv::clips_stage(options, s.notes.track_names_table);
  revconv::tracks_stage(options, RevTrackSources{&s.reading.audio_track_mixes, &s.reading.track_mix});
  const size_t audio = s.tracks.tracks.size();
  revconv::midi_tracks(s.session->bytes().data(), s.session->length(), s.lists, s.tracks.tracks);
  return audio;
}

// The same for a real session by its key.
inline size_t stages_and_midi(const std::string& key) {
  for (const testing::RealSession& s : testing::real_sessions())
    if (key == s.key) return stages_and_midi_at((testing::fixtures_dir() / s.path).string());
  ADD_FAILURE() << key;
  return 0;
}

}  // namespace korrin::revtest
