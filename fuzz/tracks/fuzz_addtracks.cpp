// Fuzz target: the new-track frame on IN as the clips element hands it over, through the audio
// step with a mono and a stereo track, one of them named as IN's first track. The inputs are
// plain session bytes, scrambled here into IN: the XOR layer would otherwise turn nearly every
// mutation of a stored session's later blocks into noise the parse refuses. Besides the
// session readers (their own target), the frame reads the I/O setup's path ids, the selection
// run of 0x201f, the last run of the track reference list's 0x2553, IN's index entries and,
// for the note, IN's last track as a template. Refusals (ex::Refuse, ex::Crash) are answers;
// a broken promise is a finding and aborts:
//   - OUT, when the step gives one, loads, covers its bytes and writes back through its index;
//   - OUT reads in the strict session view with one track more than IN, the new one last.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tracks/ptx_addtracks.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_sessread.h"
#include "session/ptx_tracklist.h"

namespace {

using korrin::Bytes;
namespace addtracks = korrin::addtracks;

void check(bool promise) {
  if (!promise) std::abort();
}

void try_track(const Bytes& in, const addtracks::PlannedTrack& track) {
  addtracks::NewTrackReport report;
  Bytes out;
  try {
    out = addtracks::add_track(in, track, track.width, 1, report);
  } catch (const korrin::ex::Refuse&) {
    return;
  } catch (const korrin::ex::Crash&) {
    return;
  }
  korrin::Tree tree;
  Bytes plain;
  korrin::SessionView view;
  try {
    korrin::ptxtree::load_proven(tree, out, plain);
    view.read(tree, plain, false, false);
  } catch (const korrin::ex::Refuse&) {
    check(false);
  } catch (const korrin::ex::Crash&) {
    check(false);
  }
  check(view.track_count == static_cast<std::uint32_t>(report.n) + 1);
  check(view.tracks.back().name == track.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes plain(reinterpret_cast<const char*>(data), size);
  Bytes in;
  std::string reason;
  if (!korrin::ptxtree::scramble(plain, in, reason)) return 0;
  Bytes first = "Fuzz";
  try {
    const std::vector<korrin::SessionTrack> tracks = korrin::sessread::session_tracks(in, {});
    if (!tracks.empty()) first = tracks.front().name;
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  try_track(in, {"Fuzz", 1});
  try_track(in, {"Fuzz 2", 2});
  try_track(in, {first, 1});
  return 0;
}
