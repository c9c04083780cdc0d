// Module audiofile: the in-memory reader and writer of uncompressed WAV and AIFF files, the
// form every audio copy passes through before it goes into the session's "Audio Files"
// (rate conversions, float copies of 32-bit integer WAVs, decoded copies).
//
// The reader knows RIFF WAVE with 16- or 24-bit PCM or 32-bit float samples (also in the
// extensible form) and FORM AIFF with 16- or 24-bit PCM, 1 to 8 channels. The writer gives the
// plainest file of the same kind: RIFF with one "fmt " and one "data" chunk, or FORM AIFF with
// one "COMM" and one "SSND" chunk. Files travel whole as byte strings; the layout functions
// let a caller walk the samples of a file in pieces without a whole buffer of 64-bit floats,
// and, through AudioBytes and the writer's pieces, without the file held at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace sr {
// A file the reader or writer was not taught: the callers turn the message into a note and
// leave the copy out.
struct Bad {
  std::string message;
};
}  // namespace sr

// Decoded audio: every sample interleaved frame by frame, full scale -1.0 to +1.0.
struct AudioBuffer {
  std::vector<double> samples;
  std::uint64_t channels = 0;
  std::uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// How a file stores its samples; it travels from the reader to the writer so that a converted
// file keeps the form of its source.
struct AudioFormat {
  bool is_wav = true;       // RIFF WAVE, else AIFF
  std::uint32_t tag = 1;    // WAV: 1 PCM, 3 IEEE float (the extensible form resolved); AIFF: 0
  std::uint32_t bits = 16;  // 16 or 24 for PCM, 32 for float
};

struct AudioFile {
  AudioBuffer buffer;
  AudioFormat format;
  std::uint64_t rate = 0;  // Hz
};

// A checked file whose samples are not decoded yet: the bytes the samples lie in, cut to what
// the reader takes, with the count of samples they hold (a whole number of frames).
struct AudioLayout {
  AudioFormat format;
  std::uint64_t rate = 0;
  std::uint64_t channels = 0;
  std::string_view data;  // points into the file's bytes (empty when read through ranges)
  std::uint64_t samples = 0;
  std::uint64_t data_at = 0;  // where the samples begin in the file
};

// A file as the reader takes it: its length and ranges of its bytes.
class AudioBytes {
 public:
  virtual ~AudioBytes() = default;
  virtual std::uint64_t size() = 0;
  // Bytes [at, at + n), cut at the end of the file; valid until the next call.
  virtual std::string_view range(std::uint64_t at, std::uint64_t n) = 0;
};

// A file held in memory, read through ranges.
class HeldBytes final : public AudioBytes {
 public:
  explicit HeldBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() override { return bytes_.size(); }
  std::string_view range(std::uint64_t at, std::uint64_t n) override;

 private:
  std::string_view bytes_;
};

// The file's samples, format and rate; name is only used in messages. Throws sr::Bad "<name> is
// neither a WAV nor an AIFF", "<name>: format <tag>, <bits> bit, <channels> channel(s) is not
// converted" or "<name>: AIFF of <bits> bit, <channels> channel(s), rate <rate> is not
// converted"; ex::Crash with a runtime-style text for a damaged or inconsistent file.
AudioFile read_audio_file(std::string_view bytes, std::string_view name);
// Every check of read_audio_file, in its order, without decoding a sample.
AudioLayout read_audio_layout(std::string_view bytes, std::string_view name);
// The same checks on a file read through its ranges (a chunk header at a time, a few bytes of
// the format chunk); the layout's data is left empty, data_at tells where the samples are.
AudioLayout read_audio_layout(AudioBytes& file, std::string_view name);
// Samples [first, first + count) of the layout as 64-bit floats (the caller keeps them inside).
void decode_samples(const AudioLayout& layout, std::uint64_t first, std::uint64_t count,
                    double* out);
// The bytes a packed sample of the format takes (2, 3 or 4), and count packed samples of the
// format at p as 64-bit floats, as decode_samples gives them.
std::uint64_t packed_width(const AudioFormat& format);
void decode_packed(const AudioFormat& format, const char* p, std::uint64_t count, double* out);

// The bytes of a complete file. Throws sr::Bad when a size or rate field of the file would
// pass its 32 bits: such a file is never written with wrapped fields.
Bytes write_audio_file(const AudioBuffer& buffer, std::uint64_t rate, const AudioFormat& format);

// A file written in pieces: the header's room first, then the samples, then the header itself
// once the length is known. The bytes equal those of write_audio_file for the same samples.
class AudioWriter {
 public:
  AudioWriter(const AudioFormat& format, std::uint64_t channels, std::uint64_t rate);
  void append(const double* samples, std::size_t count);
  // The whole file; throws sr::Bad as write_audio_file does. The writer is spent afterwards.
  Bytes finish();
  // A file handed out in pieces: take() gives the bytes made since its last call (the header's
  // room first) and holds them no longer; end_pieces(), once, makes the file's last bytes (the
  // pad byte of odd data, for the next take) and gives the header to be written over the room.
  // The pieces with the header in place are the bytes finish would give; sr::Bad as finish.
  Bytes take();
  Bytes end_pieces();
  std::uint64_t samples_written() const { return samples_; }
  // Room for this many samples more, made at once.
  void reserve(std::uint64_t samples);
  // Throws the sr::Bad that finish would throw for a file of this many samples.
  static void check_fits(const AudioFormat& format, std::uint64_t channels, std::uint64_t rate,
                         std::uint64_t samples);

 private:
  AudioFormat format_;
  std::uint64_t channels_;
  std::uint64_t rate_;
  std::uint64_t samples_ = 0;
  std::uint64_t taken_ = 0;  // bytes handed out by take
  Bytes bytes_;
};

// A 32-bit float WAV made straight from float samples, with silence ahead: the bytes
// write_audio_file gives for the same samples as 64-bit floats, without that buffer.
Bytes write_float_wav(const float* samples, std::uint64_t count, std::uint64_t silence_samples,
                      std::uint64_t channels, std::uint64_t rate);
// The 44 bytes that begin such a WAV of this many samples; sr::Bad as write_audio_file.
Bytes float_wav_header(std::uint64_t samples, std::uint64_t channels, std::uint64_t rate);

// Packed PCM bytes of 16 bits (every other width: 24) as 64-bit floats at the scale 2^-15 or
// 2^-23. ex::Crash "ValueError: buffer size must be a multiple of element size" (16 bits, odd
// length) or "ValueError: cannot reshape array" (24 bits, not a multiple of 3).
std::vector<double> reshape_samples(std::string_view bytes, std::uint32_t bits, bool big_endian);
// The buffer's samples as packed PCM: scaled by 32768 (16 bits) or 8388608, rounded half to
// even, clamped to the range of the width, NaN as 0.
Bytes pack_pcm(const AudioBuffer& buffer, std::uint32_t bits, bool big_endian);

}  // namespace korrin
