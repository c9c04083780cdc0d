// Module videoaudio, private: the stages of a video's audio copy, for the module's sources and
// their tests. Not for other modules.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"

namespace korrin {

namespace mmmedia {
class Host;
}
namespace ac {
class Machine;
}

namespace videoaudio {

// The form of a handed-in WAV: taken when it is a plain 32-bit float WAV (format tag 3).
struct FloatWav {
  bool taken = false;
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;
  std::uint64_t data_start = 0;
  std::uint64_t frames = 0;  // the data chunk, cut at the end of the file, in whole frames
};
FloatWav read_float_wav(std::string_view bytes);
// The same, the file read through its ranges (a chunk header and a format body at a time).
FloatWav read_float_wav(AudioBytes& file);

// The encoder's priming in frames of the rate: from the edit list of the video's sound track
// when the codec is "AAC" and there is a media host, else 0; 0 whenever the video cannot be
// read for it.
std::int64_t encoder_priming(const mmmedia::Host* host, std::string_view video_path, std::string_view codec,
                             std::uint32_t rate);

// The copy's bytes: a float WAV of the frames after the priming, the sample bytes as they are;
// false when they would not fit a WAV's size fields.
bool copy_bytes(std::string_view wav, const FloatWav& form, std::int64_t priming, Bytes& out);
// The copy's 44 header bytes alone (its samples follow as they are in the handed-in WAV);
// false as copy_bytes.
bool copy_header(const FloatWav& form, std::int64_t priming, Bytes& out);

// The copy's name: the video's stem + ".1.wav", or stem + ".1_" + n + ".wav" for the first n
// from 2 whose case-folded form is not taken yet; the folded name chosen joins the set.
std::string copy_name(const ac::Machine& machine, std::string_view video_path, std::set<std::string>& taken);

// The note on the copy.
std::string copy_note(std::string_view video, std::string_view codec, std::uint32_t rate, std::uint32_t channels,
                      std::int64_t priming, std::int64_t silence, std::uint32_t gaps);

}  // namespace videoaudio
}  // namespace korrin
