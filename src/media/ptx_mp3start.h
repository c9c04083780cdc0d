// Module mp3start: where REAPER starts an MP3. REAPER plays an MP3 from later than its first
// decoded sample; a decoded copy gets that many frames of silence ahead so that it plays as
// REAPER plays the file. The start is measured from the first frame header after the ID3v2
// tag and, when that frame carries a Xing or Info tag, the encoder delay of a LAME-style tag.
#pragma once

#include <cstdint>
#include <string>

namespace korrin {

class Src;

namespace dc {
// A source the decoded-copy maker could not decode or measure: the item's answer.
struct Bad {
  std::string message;
};
}  // namespace dc

// The frames of silence ahead: 2 x frame + 529 + the encoder delay with a Xing or Info tag,
// else one frame (1152 samples in MPEG-1, 576 otherwise). The search reads the first MiB after
// the ID3v2 tag, however long the tag. Throws dc::Bad "an MP3 that is not layer III (REAPER's
// start of it was not measured)" for an empty file, no frame header, or a first frame that is
// not Layer III of a known version and rate.
std::uint64_t mp3_start_frames(Src& source);

}  // namespace korrin
