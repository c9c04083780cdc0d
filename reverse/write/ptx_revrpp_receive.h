// Module revrpp (receives): one REAPER receive of a track from a Pro Tools send: the AUXRECV
// line, for middle-model output a `<PROTOOLS` sub-block with the send's routing facts, and the
// receive's volume, pan and mute envelopes.
#pragma once

#include <cstdio>
#include <string>

#include "write/ptx_revrpp_records.h"

namespace korrin::revrpp {

// Writes receive n (the AUXRECV source field and the number in the envelope names) with the
// send level in dB; lanes and the send may be null. Returns the points written through
// write_envelope (mode 2's point envelopes and mode 3's level lane are not counted).
int write_receive(std::string& out, int n, double level_db, bool post_fader,
                  const ptxread::AutoLane* volume_lane, const ptxread::AutoLane* mute_lane,
                  double pan, int phase, const ptxread::SendRec* send, const ReceiveRec& receive);
int write_receive(std::FILE* file, int n, double level_db, bool post_fader,
                  const ptxread::AutoLane* volume_lane, const ptxread::AutoLane* mute_lane,
                  double pan, int phase, const ptxread::SendRec* send, const ReceiveRec& receive);

}  // namespace korrin::revrpp
