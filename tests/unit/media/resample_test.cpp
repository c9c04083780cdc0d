// Rate conversion with libsoxr: the chunks and room, mono and wider layouts, an empty signal,
// the accuracy of a converted tone, whole files kept in their own format (and the same bytes
// from the piecewise conversion as from the whole-buffer one), the converted samples read in
// pieces, the refusals and the note.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_resample.h"
#include "support/audio_builder.h"
#include "support/held_conversion.h"

namespace korrin {
namespace {

AudioBuffer tone(std::uint64_t channels, std::uint64_t frames, double rate, double hz) {
  AudioBuffer b{{}, channels};
  for (std::uint64_t f = 0; f < frames; ++f)
    for (std::uint64_t c = 0; c < channels; ++c)
      b.samples.push_back(0.5 * std::sin(2 * M_PI * hz * f / rate + c));
  return b;
}

TEST(resample, chunks_and_room) {
  struct Sizes {
    double in, out;
    std::size_t chunk;
  };
  for (Sizes s : {Sizes{44100, 48000, 44100}, Sizes{8000, 192000, 2000}, Sizes{4000, 192000, 1000},
                  Sizes{192000, 44100, 208979}}) {
    SCOPED_TRACE(s.in);
    EXPECT_EQ(resample_chunk_frames(s.in, s.out), s.chunk);
  }
  EXPECT_EQ(resample_room_frames(44100, 44100, 48000), 48001u);
  EXPECT_EQ(resample_room_frames(0, 44100, 48000), 1u);
}

TEST(resample, a_tone_keeps_its_pitch_and_place) {
  // Two seconds of 1 kHz at 44.1 kHz: 96000 frames at 48 kHz, each within 1e-6 of the tone
  // away from the ends (the filter's start and end), in every layout.
  for (std::uint64_t channels : {1u, 2u, 5u}) {
    SCOPED_TRACE(channels);
    AudioBuffer out = resample(tone(channels, 88200, 44100, 1000), 44100, 48000);
    ASSERT_EQ(out.channels, channels);
    ASSERT_EQ(out.samples.size(), 96000u * channels);
    AudioBuffer ideal = tone(channels, 96000, 48000, 1000);
    double worst = 0;
    for (std::size_t i = 4800 * channels; i < 91200 * channels; ++i)
      worst = std::max(worst, std::fabs(out.samples[i] - ideal.samples[i]));
    EXPECT_LT(worst, 1e-6);
  }
}

TEST(resample, mono_and_interleaved_give_the_same_channel) {
  AudioBuffer mono = tone(1, 30000, 96000, 440);
  AudioBuffer stereo{{}, 2};
  for (double s : mono.samples) {
    stereo.samples.push_back(s);
    stereo.samples.push_back(-s);
  }
  AudioBuffer a = resample(mono, 96000, 44100);
  AudioBuffer b = resample(stereo, 96000, 44100);
  ASSERT_EQ(b.samples.size(), 2 * a.samples.size());
  for (std::size_t f = 0; f < a.samples.size(); ++f) {
    EXPECT_EQ(b.samples[2 * f], a.samples[f]);
    EXPECT_EQ(b.samples[2 * f + 1], -a.samples[f]);
  }
}

TEST(resample, an_empty_signal_and_failures) {
  AudioBuffer empty = resample(AudioBuffer{{}, 2}, 44100, 48000);
  EXPECT_EQ(empty.channels, 2u);
  EXPECT_TRUE(empty.samples.empty());
  try {
    resample(tone(1, 10, 44100, 100), 0, 48000);
    ADD_FAILURE() << "converted";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "RuntimeError: I/O ratio out-of-range");
  }
}

std::string refusal_of(const std::string& bytes, const char* name, std::uint64_t target) {
  try {
    testing::convert_held(bytes, name, target);
  } catch (const sr::Bad& e) {
    return e.message;
  }
  return "converted";
}

TEST(resample, files_keep_their_format) {
  struct Form {
    AudioFormat format;
    std::uint64_t channels, frames, rate, target;
  };
  // Lengths across several feeding chunks and several rounds of the piecewise drain.
  const Form forms[] = {
      {{true, 1, 16}, 2, 100000, 44100, 48000}, {{false, 0, 24}, 1, 70001, 48000, 44100},
      {{true, 3, 32}, 3, 20000, 22050, 96000},  {{true, 1, 24}, 1, 1, 96000, 48000},
      {{true, 1, 16}, 2, 0, 44100, 48000},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.frames);
    AudioBuffer signal = tone(f.channels, f.frames, static_cast<double>(f.rate), 997);
    Bytes source = write_audio_file(signal, f.rate, f.format);
    testing::HeldConversion c = testing::convert_held(source, "s.wav", f.target);
    AudioFile back = read_audio_file(c.bytes, "c.wav");
    EXPECT_EQ(back.format.is_wav, f.format.is_wav);
    EXPECT_EQ(back.format.tag, f.format.tag);
    EXPECT_EQ(back.format.bits, f.format.bits);
    EXPECT_EQ(back.rate, f.target);
    EXPECT_EQ(c.source_rate, f.rate);
    EXPECT_EQ(c.frames, back.buffer.frames());
    EXPECT_EQ(c.frames,
              static_cast<std::uint64_t>(static_cast<double>(f.frames) * f.target / f.rate + 0.5));
    AudioFile whole = read_audio_file(source, "s.wav");
    EXPECT_EQ(c.bytes, write_audio_file(resample(whole.buffer, static_cast<double>(f.rate),
                                                 static_cast<double>(f.target)),
                                        f.target, f.format));
  }
  EXPECT_EQ(refusal_of("RIFF", "n.wav", 48000), "n.wav is neither a WAV nor an AIFF");
  // A file at 0 Hz never reaches libsoxr.
  EXPECT_EQ(refusal_of(testing::wav_file(1, 1, 0, 16, testing::pcm16({1, 2})), "z.wav", 48000),
            "z.wav: a rate of 0 Hz is not converted");
}

// The converted samples read a piece at a time are the whole signal's conversion, in pieces of
// any size, from any frame, again from an earlier frame (a walk from the start), and counted
// as it counts them; a read past them and a file at 0 Hz are refused.
TEST(resample, converted_samples_in_pieces_are_the_whole_conversion) {
  struct Form {
    std::uint64_t channels, frames, rate, target;
  };
  const Form forms[] = {{1, 100000, 44100, 48000}, {2, 70001, 96000, 48000},
                        {3, 20000, 22050, 96000},  {2, 1, 96000, 48000}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.frames);
    const Bytes source = write_audio_file(
        tone(f.channels, f.frames, static_cast<double>(f.rate), 997), f.rate, {true, 1, 24});
    const AudioBuffer whole = resample(read_audio_file(source, "s.wav").buffer,
                                       static_cast<double>(f.rate), static_cast<double>(f.target));
    const std::uint64_t k = f.channels, total = whole.frames();
    HeldBytes held(source);
    ConvertedSamples samples(held, "s.wav", f.target);
    ASSERT_EQ(samples.channels(), k);
    ASSERT_EQ(samples.frames(), total);
    std::vector<double> got;
    const std::uint64_t sizes[] = {1, 4097, 65536, 100003};
    for (std::uint64_t at = 0, i = 0; at < total; ++i) {
      const std::uint64_t n = std::min(sizes[i % 4], total - at);
      got.resize((at + n) * k);
      samples.read(at, n, got.data() + at * k);
      at += n;
    }
    EXPECT_TRUE(got == whole.samples);
    // From the middle, then from near the start again.
    for (const std::uint64_t first : {total / 2, std::uint64_t{0}, total - 1}) {
      std::vector<double> part(k);
      samples.read(first, 1, part.data());
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.samples.begin() + first * k))
          << first;
    }
    std::vector<double> past(2 * k);
    try {
      samples.read(total - 1, 2, past.data());
      ADD_FAILURE() << "read past the end";
    } catch (const ex::Crash& e) {
      EXPECT_EQ(e.message, "RuntimeError: a read past the frames the conversion gives");
    }
  }
  const Bytes zero_rate = testing::wav_file(1, 1, 0, 16, testing::pcm16({1, 2}));
  HeldBytes zero(zero_rate);
  try {
    ConvertedSamples samples(zero, "z.wav", 48000);
    ADD_FAILURE() << "made";
  } catch (const sr::Bad& e) {
    EXPECT_EQ(e.message, "z.wav: a rate of 0 Hz is not converted");
  }
}

TEST(resample, the_note) {
  EXPECT_EQ(rate_note("/m/a.wav", 44100, 48000, true),
            "/m/a.wav is at 44100 Hz and the session at 48000 Hz: its copy for the session is "
            "CONVERTED to 48000 Hz (libsoxr, very high quality), as Pro Tools' own import "
            "converts a file; with --reference it is the one file written into the session's "
            "Audio Files");
  EXPECT_EQ(rate_note("b.mp3 (its decoded copy)", 96000, 44100, false),
            "b.mp3 (its decoded copy) is at 96000 Hz and the project at 44100 Hz: its copy for "
            "the session is CONVERTED to 44100 Hz (libsoxr, very high quality), as Pro Tools' "
            "own import converts a file; with --reference it is the one file written into the "
            "session's Audio Files");
}

}  // namespace
}  // namespace korrin
