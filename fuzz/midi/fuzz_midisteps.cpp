// Fuzz target: the MIDI clip step and the two MIDI output editors on IN. The inputs are plain
// session bytes, scrambled here into IN (the XOR layer would otherwise turn nearly every
// mutation into noise the parse refuses). Each step reads the session's track list, strips,
// chunk list, clip list, MIDI playlists and MIDI destinations. Refusals (ex::Refuse, ex::Crash)
// are answers; a broken promise is a finding and aborts:
//   - OUT, when a step gives one, loads and writes back to itself through its index model;
//   - the clip step's OUT places the clip asked once, on its track, at its tick.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "midi/ptx_addmidiclip.h"
#include "midi/ptx_midilib_place.h"
#include "midi/ptx_setmidiout.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"

namespace {

using korrin::BigInt;
using korrin::Bytes;

void check(bool promise) {
  if (!promise) std::abort();
}

void check_out(const Bytes& out) {
  korrin::Tree tree;
  Bytes plain;
  try {
    korrin::ptxtree::load_proven(tree, out, plain);
  } catch (const korrin::ex::Refuse&) {
    check(false);
  } catch (const korrin::ex::Crash&) {
    check(false);
  }
}

template <typename Step>
bool attempt(const Step& step, Bytes& out) {
  try {
    out = step();
  } catch (const korrin::ex::Refuse&) {
    return false;
  } catch (const korrin::ex::Crash&) {
    return false;
  }
  check_out(out);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes plain(reinterpret_cast<const char*>(data), size);
  Bytes in;
  std::string reason;
  if (!korrin::ptxtree::scramble(plain, in, reason)) return 0;
  Bytes midi = "Pad";
  Bytes instrument = "Bass";
  try {
    for (const korrin::SessionTrack& t : korrin::sessread::session_tracks(in, {true, true, true})) {
      if (t.kind_name == "MIDI") midi = t.name;
      if (t.kind_name == "instrument") instrument = t.name;
    }
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  korrin::MidiClip clip;
  clip.track_name = midi;
  clip.clip_name = "fuzz clip";
  clip.start = BigInt::from_i64(1920000);
  clip.length = BigInt::from_i64(960000);
  clip.offset = BigInt::from_i64(0);
  clip.notes = {{BigInt::from_i64(0), BigInt::from_i64(60), BigInt::from_i64(480000),
                 BigInt::from_i64(100), BigInt::from_i64(64)}};
  clip.muted_notes = clip.notes;
  std::vector<std::string> lines;
  Bytes out;
  if (attempt([&] { return korrin::addmidiclip::add_midi_clips(in, {clip}, lines); }, out)) {
    std::size_t found = 0;
    for (const korrin::PlacedMidiClip& p : korrin::midilib::read_placements(out))
      if (p.clip_name == clip.clip_name) {
        ++found;
        check(p.playlist_name == midi && p.position == clip.start);
      }
    check(found == 1);
  }
  Bytes own;
  if (attempt([&] { return korrin::setmidiout::set_midi_out(in, {{instrument, "Fuzz"}}, lines); },
              own)) {
    korrin::MidiRoutePlan plan;
    plan.routes = {{midi, instrument}};
    Bytes routed;
    attempt([&] { return korrin::setmidiroutes::set_midi_routes(own, plan, lines); }, routed);
  }
  return 0;
}
