// Module mm2ptx, the writing loop's last stage of a track: its alternate playlists. The addalts
// step makes every playlist of the track at once; then each playlist gets its clips (the clip
// runs of its lane, written onto the playlist by name), its clip gains (setclips, gains only:
// mute, lock and colour belong to the track's own playlist) and its fades (addfades, on the
// playlist's own lane). Every step is recorded in the step list, also in the layer-names pass,
// which runs no step.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clips/ptx_addalts.h"
#include "clips/ptx_addfades.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_steprecs.h"
#include "clips/ptx_mm2ptx_write.h"
#include "clips/ptx_setclips.h"
#include "record/ptx_steplist.h"

namespace korrin::mm2ptx {

namespace {

constexpr std::string_view kAltsFailed = "addalts (%s): %s";
constexpr std::string_view kGainsFailed = "setclips (%s, playlist %s): %s";
constexpr std::string_view kFadesFailed = "addfades (%s): %s";
constexpr std::string_view kFadesNotAscii =
    "Fade NOT WRITTEN (playlist %s): the name is not plain ASCII, and addfades's own last check "
    "cannot find it";

// The clip-gain record of an alternate playlist: "setclips" with its "--gain" pairs, or, once
// the pass has needed the JSON form, "cglib" with the JSON request of no attribute and the
// plain gains (the playlist's clips carry no gain line).
StepEntry playlist_gains_record(const std::vector<setclips::GainRequest>& gains, bool cglib) {
  if (cglib) return cglib_record({}, gains, /*lines=*/false);
  return setclips_record({}, gains);
}

// ---------------------------------------------------------------------------------------------
// The stages of one playlist.

// Clips: every item of the playlist is taken (the lane stage chose them), its runs are built
// and each is written onto the playlist by name. Gives the clip gains the runs need.
std::vector<setclips::GainRequest> playlist_clips(WriteCall& call, std::size_t t,
                                                  const Playlist& playlist) {
  std::vector<setclips::GainRequest> gains;
  if (playlist.items.empty()) return gains;
  const std::vector<RunParts> runs =
      build_runs(call, t, playlist.items, /*own=*/false, gains, playlist.name);
  for (const RunParts& run : runs) write_run(call, t, run, playlist.name);
  return gains;
}

// Clip gains of the playlist's clips: setclips with gains only. The playlist never chooses
// the JSON form itself; it takes it when a track of the pass needed it.
void playlist_gains(WriteCall& call, std::size_t t, const Playlist& playlist,
                    const std::vector<setclips::GainRequest>& gains) {
  if (gains.empty()) return;
  if (call.writing) {
    const std::string& track = call.plan.tracks[t].name;
    std::vector<std::string> log;
    try {
      call.session = setclips::set_clips(call.session, {}, gains, log);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{compat::format(kGainsFailed, track, playlist.name, e.message)};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{compat::format(kGainsFailed, track, playlist.name, e.message)};
    }
  }
  call.result.steps.push_back(playlist_gains_record(gains, call.cglib));
}

// Fades of the playlist's lane. The fade step finds its lanes again by name in OUT read
// afresh, which only a plain ASCII name survives: the fades of any other name are left out
// with one note.
void playlist_fades(WriteCall& call, const Playlist& playlist) {
  if (playlist.fade_requests.empty()) return;
  if (!addfades::plain_ascii_name(playlist.name)) {
    call.result.deferred_notes.push_back(
        compat::format(kFadesNotAscii, compat::repr_os_str(playlist.name)));
    return;
  }
  if (call.writing) {
    try {
      call.session = addfades::run(call.session, playlist.name, playlist.fade_requests);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{compat::format(kFadesFailed, playlist.name, e.message)};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{compat::format(kFadesFailed, playlist.name, e.message)};
    }
  }
  call.result.steps.push_back(addfades_record(playlist.name, playlist.fade_requests));
  call.result.fades_written += static_cast<std::uint32_t>(playlist.fade_requests.size());
}

}  // namespace

void write_alternates(WriteCall& call, std::size_t t) {
  const PlanTrack& track = call.plan.tracks[t];
  if (track.playlists.empty()) return;

  std::vector<std::string> names;
  for (const Playlist& playlist : track.playlists) names.push_back(playlist.name);
  if (call.writing) {
    const addalts::AltsRequest request{track.name, names};
    std::vector<std::string> log;
    try {
      call.session = addalts::add_alts(call.session, {request}, log);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{compat::format(kAltsFailed, track.name, e.message)};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{compat::format(kAltsFailed, track.name, e.message)};
    }
  }
  call.result.steps.push_back(addalts_record(track.name, names));

  for (const Playlist& playlist : track.playlists) {
    if (playlist.items.empty() && playlist.fade_requests.empty()) continue;
    const std::vector<setclips::GainRequest> gains = playlist_clips(call, t, playlist);
    playlist_gains(call, t, playlist, gains);
    playlist_fades(call, playlist);
  }
}

}  // namespace korrin::mm2ptx
