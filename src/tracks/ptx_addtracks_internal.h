// Module addtracks, private: add_track with the template handed in instead of taken from the
// stored table of the width, so that the module's tests can hand a damaged or altered copy.
// Not for other modules.
#pragma once

#include <cstdint>
#include <functional>

#include "tracks/ptx_addtracks.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_trackforms.h"

namespace korrin::addtracks_detail {

// The template of a track of that many channels, made in the run's tree.
using TemplateSource = std::function<AudioTrackTemplate(Tree&, std::uint32_t)>;

Bytes add_track_from(const Bytes& in, const addtracks::PlannedTrack& track, std::int32_t width,
                     std::int32_t call, const TemplateSource& source,
                     addtracks::NewTrackReport& report);

}  // namespace korrin::addtracks_detail
