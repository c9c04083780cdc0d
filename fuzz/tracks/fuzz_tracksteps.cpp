// Fuzz target: the track-adding steps of every other kind (aux, master, MIDI, instrument, wide,
// VCA) and the track order step, each on IN as the step before would hand it over. The inputs
// are plain session bytes, scrambled here into IN (the XOR layer would otherwise turn nearly
// every mutation into noise the parse refuses). Refusals (ex::Refuse, ex::Crash) are answers;
// a broken promise is a finding and aborts:
//   - OUT, when a track step gives one, loads with its proof, and when IN's tracks read (in any
//     order with every kind allowed), OUT's are IN's and one more, the new one last under its
//     name. The steps read IN through their own views, which leave out blocks the track reader
//     checks (the playlists of IN's tracks, which no step here reads), so an IN the track
//     reader refuses can still take a new track;
//   - reorder's OUT has IN's length and reads back in the order asked for, or is IN itself;
//   - the room the elements ask for before adding a track throws nothing, is at most 255, and
//     is not 0 for an IN that a track step takes.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_addvca.h"
#include "clips/ptx_addwide.h"
#include "tracks/ptx_newtrack.h"
#include "session/ptx_ptxtree.h"
#include "tracks/ptx_reorder.h"
#include "session/ptx_tracklist.h"

namespace {

using korrin::Bytes;
namespace k = korrin;

void check(bool promise) {
  if (!promise) std::abort();
}

// The track names of a session, or none when it is not read.
std::optional<std::vector<Bytes>> names_of(const Bytes& stored) {
  try {
    std::vector<Bytes> out;
    for (const k::SessionTrack& t : k::sessread::session_tracks(stored, {true, true, true}))
      out.push_back(t.name);
    return out;
  } catch (const k::ex::Refuse&) {
  } catch (const k::ex::Crash&) {
  }
  return std::nullopt;
}

std::uint32_t g_room = 0;  // the room of the IN of the current input

void try_step(const Bytes& in, const std::optional<std::vector<Bytes>>& before, const Bytes& name,
              const std::function<Bytes()>& step) {
  Bytes out;
  try {
    out = step();
  } catch (const k::ex::Refuse&) {
    return;
  } catch (const k::ex::Crash&) {
    return;
  }
  try {
    k::Tree tree;
    Bytes plain;
    k::ptxtree::load_proven(tree, out, plain);
  } catch (const k::ex::Refuse&) {
    check(false);
  } catch (const k::ex::Crash&) {
    check(false);
  }
  check(g_room > 0);
  if (!before.has_value()) return;
  const std::optional<std::vector<Bytes>> after = names_of(out);
  check(after.has_value());
  std::vector<Bytes> want = *before;
  want.push_back(name);
  check(*after == want);
  (void)in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes plain(reinterpret_cast<const char*>(data), size);
  Bytes in;
  std::string reason;
  if (!k::ptxtree::scramble(plain, in, reason)) return 0;
  const std::optional<std::vector<Bytes>> before = names_of(in);
  g_room = k::newtrack::room_for_tracks(in);
  check(g_room <= k::newtrack::kMostTracks);

  try_step(in, before, "Fuzz Aux", [&] {
    k::addaux::AuxTrackReport r;
    return k::addaux::add_aux(in, "Fuzz Aux", 1, r);
  });
  try_step(in, before, "Fuzz Master", [&] {
    k::addmaster::MasterTrackReport r;
    return k::addmaster::add_master(in, "Fuzz Master", -35, r);
  });
  try_step(in, before, "Fuzz MIDI", [&] {
    k::NewTrackMix mix;
    mix.has_mute = mix.mute = mix.has_patch = true;
    mix.patch = 3;
    k::addtracks::MidiTrackResult r;
    return k::addtracks::add_midi_tracks(in, "Fuzz MIDI", 0, mix, r);
  });
  try_step(in, before, "Fuzz Inst", [&] {
    k::NewTrackMix mix;
    mix.has_vol = mix.has_panl = mix.has_panr = true;
    mix.vol = -60;
    mix.panl = -20;
    mix.panr = 30;
    k::addtracks::MidiTrackResult r;
    return k::addtracks::add_midi_tracks(in, "Fuzz Inst", 2, mix, r);
  });
  try_step(in, before, "Fuzz Wide", [&] {
    k::addwide::WideTrackResult r;
    return k::addwide::add_wide(in, "Fuzz Wide", 6, std::nullopt, r);
  });
  try_step(in, before, "Fuzz VCA", [&] {
    k::addvca::VcaTrackResult r;
    return k::addvca::add_vca(in, "Fuzz VCA", -35, r);
  });

  // The order step, on IN's tracks turned round.
  if (before && !before->empty()) {
    const std::vector<Bytes> order(before->rbegin(), before->rend());
    std::vector<std::string> log;
    k::TrackListOptions options;
    options.vca_ok = true;
    options.video_ok = true;
    Bytes out;
    try {
      out = k::reorder::reorder(in, order, log, options);
    } catch (const k::ex::Refuse&) {
      return 0;
    } catch (const k::ex::Crash&) {
      return 0;
    }
    check(out.size() == in.size());
    check(out == in || names_of(out) == std::optional<std::vector<Bytes>>(order));
  }
  return 0;
}
