// Module settick: tick-based tracks.
//
// A REAPER track whose timebase is beats becomes a tick-based track in the session, so that its
// clips follow the tempo map in bars and beats. The clips element writes every track in samples
// and lists the tracks to turn; late in the pass this step builds the tick conversion from the
// project's tempo map, records its request and runs the verb `autolib::ticks`, which turns each
// listed track's playlists, clip places, stretch maps, automation lanes and strip flag from
// samples to ticks, and reads the written session back to prove every listed track reads as
// tick-based. A track the session cannot hold in ticks (an automation breakpoint past what a
// lane in ticks holds) stays in samples, untouched, with a note; the others go on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/ptx_stretchmap.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_compat.h"
#include "tempo/ptx_tick.h"

namespace korrin {

namespace autolib {

// One track to turn, as the step hands it to the verb.
struct TickTrack {
  std::string name;
  const tick::Ticks* ticks = nullptr;  // not owned
  bool single_tempo = true;            // the project has one constant tempo
  double ticks_per_sample = 0;         // under the first tempo
};

// A listed track the verb left in samples, and why (a text that follows the track's label).
struct KeptTrack {
  std::string name;
  std::string reason;
};

// OUT: IN with every listed track in ticks, except those `kept` names (nothing of theirs is
// changed). One summary line per track turned goes to `lines`. ex::Refuse for a session or a
// track of a form not taught (IN is never changed), ex::Crash for an internal error.
Bytes ticks(const Bytes& in, const std::vector<TickTrack>& tracks, std::vector<std::string>& lines,
            std::vector<KeptTrack>& kept);

}  // namespace autolib

// One playlist of the session: its name and "samples", "ticks", the hex of its last run when
// that is neither, or an empty text when its last part is a block.
struct PlaylistTimebase {
  Bytes name;
  std::string timebase;
};

// The timebase of every 0x1052 of the top-level 0x1054, in order; the tree read is handed on.
std::vector<PlaylistTimebase> track_timebases(const Bytes& session);
// The same read from a tree.
std::vector<PlaylistTimebase> track_timebases_of(const Tree& tree);

namespace settick {

// The step: true when the pass may go on (also when nothing was written, or the tracks stay in
// samples with a note each), false with the error "settick: " + the message when the verb
// refused (the session bytes then stay as they were).
bool write_tick_tracks(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                       std::string& error, mm2ptx::ClipResult& result);

// The request recorded with the verb: rate, ticks per sample ("null" under a changing tempo),
// the segments of the conversion and the track names.
std::string tick_request(std::uint32_t rate, std::string_view tps, const tick::Tempo& tempo,
                         const std::vector<std::string>& names);

// A stretch map under a tempo that changes, in the tick form: the sample-form run, its origin
// and nodes, the sample places of the rows that play the clip (exactly one is taught), the
// conversion and the clip's label. The map is subdivided until a straight line in ticks between
// consecutive nodes stays within one tick of the true position; the new run is returned.
// ex::Refuse / ex::Crash with the label's texts; nothing is changed on failure.
Bytes stretch_in_ticks(std::string_view run, std::uint64_t origin,
                       const std::vector<StretchNode>& nodes,
                       const std::vector<std::uint64_t>& places, const tick::Ticks& ticks,
                       std::string_view label);

}  // namespace settick
}  // namespace korrin
