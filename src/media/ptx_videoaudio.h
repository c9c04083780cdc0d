// Module videoaudio: a video's decoded audio, handed in by the application that runs the
// converter (MediaCopies::video_audio), made into the WAV copy in "Audio Files" that the
// clips element places on an audio track.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record/ptx_runrecord.h"

namespace korrin {

namespace ac {
class Machine;
}

// Empty when the copy of the video's audio was written (now or before), else why not (kept in
// copies.refusals and given again for the same video). The copy leaves out the encoder's
// priming that the video's edit list shows, is converted to the target rate when the WAV is at
// another one, and is noted for the report in copies.notes; session words the rate note
// ("session" or "project"). The resampler's internal errors (ex::Crash) pass through.
std::string video_audio_copy(const ac::Machine& machine, MediaCopies& copies, std::string_view video,
                             std::uint32_t target, bool session);

}  // namespace korrin
