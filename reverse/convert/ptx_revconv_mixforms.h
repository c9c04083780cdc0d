// Module revconv (mixer forms): whether the mixer decoders read every audio and instrument strip
// of the session. A strip whose fader record or routing record they could not find would be
// written at unity, unmuted and to the main output, which is not what the session plays, so the
// conversion refuses such a session, naming the strip's block and who saved the session.
#pragma once

#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_scan.h"

namespace korrin::revconv {

// The first audio or instrument strip row (with a name) that holds no present mixer record, or
// for which no routing record was read; not found when every such strip was read. Linear after
// sorting.
ptxread::UnreadForm unread_mixer_form(const std::vector<ptxread::StripRow>& rows,
                                      const std::vector<ptxread::TrackMix>& mixes,
                                      const std::vector<ptxread::StripRouting>& routing);

}  // namespace korrin::revconv
