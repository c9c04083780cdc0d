// Module setclips: the step that sets clip attributes on clips already placed on audio tracks.
//
// Mute, lock and colour are bytes of a clip placement's 35-byte run (the 0x104f of a row 0x1050
// in each of the track's channel playlists), changed in place; a clip gain appends entries to
// the session's clip-gain list and names them in the clip records (module cglib). The step
// never adds a track, a clip or a placement, so OUT is longer than IN by exactly the bytes of
// the gain entries it appended. The clips element calls it after it has written a track's
// clips and records the step itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clips/ptx_cglib.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"

namespace korrin::setclips {

// One attribute request; each set flag is non-zero when its value is to be written.
struct AttrRequest {
  Bytes track;
  BigInt position;  // the sample on the track at which the clip placement starts
  std::uint8_t mute_set = 0;
  std::uint8_t mute = 0;
  std::uint8_t lock_set = 0;
  std::uint8_t lock = 0;
  std::uint8_t colour_set = 0;
  std::int32_t colour = 0;  // a palette index 1 to 95, or -2
};

// The state of one call: the session read for the step. Its nodes belong to `tree`, which the
// edit owns when it was read by read_clip_gains.
struct ClipEdit {
  Bytes plain;
  Tree* tree = nullptr;
  std::unique_ptr<Tree> own_tree;
  SessionView view;
  std::vector<Bytes> track_names;  // the view's tracks, in its order
  ClipGains gains;                 // the clip records by name and the clip-gain list
};

// One clip placement of a track.
struct Placement {
  std::uint64_t position = 0;  // bytes 7 to 14 of the run
  std::uint32_t clip = 0;      // bytes 2 to 5: the clip's number in the clip list
  Node* run = nullptr;         // the 35-byte run of the placement's 0x104f
  std::uint32_t channel = 0;   // the channel playlist that holds it, from 0
};

// Sets the attributes and gains on IN and answers OUT; the log lines become the call's lines.
// ex::Refuse for a session or request not taught, ex::Crash for internal errors; IN is kept.
Bytes set_clips(const Bytes& in, const std::vector<AttrRequest>& attrs,
                const std::vector<GainRequest>& gains, std::vector<std::string>& log_lines);

// Loads and proves IN and reads it into the edit (which then owns the tree).
void read_clip_gains(const Bytes& in, ClipEdit& edit);
// Reads the proven tree and its plain bytes into the edit: the session view (lenient, audio
// tracks only), the track names, the clip records and the clip-gain list.
void read_clip_edit(Tree& tree, const Bytes& plain, ClipEdit& edit);
// Applies the requests to the edit's tree (mutes and locks, then colours, then gains) and
// answers the log lines.
std::vector<std::string> clip_attrs(ClipEdit& edit, const std::vector<AttrRequest>& attrs,
                                    const std::vector<GainRequest>& gains);
// The clip placements of the view's track t, channel playlist by channel playlist, row by row.
std::vector<Placement> placement_runs(const ClipEdit& edit, std::size_t t);

}  // namespace korrin::setclips
