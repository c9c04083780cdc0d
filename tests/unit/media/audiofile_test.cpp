// WAV and AIFF read into samples and written back: the refusals and internal errors in their
// order, the chunk walks (first "data", last "SSND", sizes past the end, odd chunks), the
// extensible form, the packing and its rounding, and the fields that must never wrap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"
#include "support/audio_builder.h"

namespace korrin {
namespace {

using testing::aiff_chunk;
using testing::be;
using testing::comm_body;
using testing::fmt_body;
using testing::fmt_extensible;
using testing::form_aiff;
using testing::le;
using testing::pcm16;
using testing::riff;
using testing::ssnd_body;
using testing::wav_chunk;
using testing::wav_file;

// The prefix keeps the two kinds of failure apart: sr::Bad is a refusal worded for the user,
// ex::Crash an internal error. "read" means that the bytes were accepted, and another exception
// type would pass through and fail the test.
std::string refusal_of(const std::string& bytes, const char* name) {
  try {
    read_audio_file(bytes, name);
  } catch (const sr::Bad& e) {
    return "Bad: " + e.message;
  } catch (const ex::Crash& e) {
    return "Crash: " + e.message;
  }
  return "read";
}

struct Case {
  const char* name;
  std::string bytes;
  const char* expected;
};

// Several inputs have more than one fault, so the table also fixes which check comes first. An
// 8-bit WAV with block align 0 and no data chunk must be refused for its format, and an 8-bit AIFF
// without SSND likewise.
TEST(audiofile, refusals_and_internal_errors) {
  const std::string fmt16 = wav_chunk("fmt ", fmt_body(1, 1, 48000, 16));
  const std::string data2 = wav_chunk("data", pcm16({1, 2}));
  // The arguments are channels, frames, bits and rate. When a fifth is given, it is the mantissa
  // and the fourth becomes the exponent word: 16398 is 16383 + 15, so 0xAC44 in the top 16 bits
  // reads as 44100, and the bit below them adds 0.5.
  const std::string comm = aiff_chunk("COMM", comm_body(1, 2, 16, 48000));
  // In the reshape and buffer cases the block align is chosen so that cutting to whole blocks
  // removes nothing. With align 3 the bytes "abc" stay three, which is no multiple of 2; with
  // align 4 "abcd" stays four, no multiple of 3; with align 2 three samples stay, which two
  // channels cannot share. An exponent word of 16383 + 40 gives 2^40 Hz, past 32 bits. In the
  // 19-byte files, 7 bytes after the 12-byte head are too few for a chunk header.
  const Case cases[] = {
      {"empty", "", "Bad: a.wav is neither a WAV nor an AIFF"},
      {"11 bytes of RIFF", "RIFF\x04\x00\x00\x00WAV", "Bad: a.wav is neither a WAV nor an AIFF"},
      {"RIFX", "RIFX" + le(4, 4) + "WAVE", "Bad: a.wav is neither a WAV nor an AIFF"},
      {"AIFF-C", "FORM" + be(4, 4) + "AIFC" + comm, "Bad: a.wav is neither a WAV nor an AIFF"},
      {"8-bit", riff(wav_chunk("fmt ", fmt_body(1, 1, 48000, 8)) + data2),
       "Bad: a.wav: format 1, 8 bit, 1 channel(s) is not converted"},
      {"32-bit integer", riff(wav_chunk("fmt ", fmt_body(1, 2, 48000, 32)) + data2),
       "Bad: a.wav: format 1, 32 bit, 2 channel(s) is not converted"},
      {"64-bit float", riff(wav_chunk("fmt ", fmt_body(3, 1, 48000, 64)) + data2),
       "Bad: a.wav: format 3, 64 bit, 1 channel(s) is not converted"},
      {"9 channels", riff(wav_chunk("fmt ", fmt_body(1, 9, 48000, 16)) + data2),
       "Bad: a.wav: format 1, 16 bit, 9 channel(s) is not converted"},
      {"short extensible",
       riff(wav_chunk("fmt ", fmt_body(0xFFFE, 2, 48000, 24) + le(0, 2)) + data2),
       "Bad: a.wav: format 65534, 24 bit, 2 channel(s) is not converted"},
      {"the format is judged before the data", riff(wav_chunk("fmt ", fmt_body(1, 1, 48000, 8, 0))),
       "Bad: a.wav: format 1, 8 bit, 1 channel(s) is not converted"},
      {"AIFF rate with a fraction",
       form_aiff(aiff_chunk("COMM", comm_body(1, 1, 16, 16398, 0xAC44ull << 48 | 1ull << 47)) +
                 aiff_chunk("SSND", ssnd_body(pcm16({1}, true)))),
       "Bad: a.wav: AIFF of 16 bit, 1 channel(s), rate 44100.5 is not converted"},
      {"AIFF of 8 bit", form_aiff(aiff_chunk("COMM", comm_body(2, 1, 8, 44100))),
       "Bad: a.wav: AIFF of 8 bit, 2 channel(s), rate 44100.0 is not converted"},
      {"AIFF of no channel", form_aiff(aiff_chunk("COMM", comm_body(0, 1, 16, 44100))),
       "Bad: a.wav: AIFF of 16 bit, 0 channel(s), rate 44100.0 is not converted"},
      {"AIFF rate past 32 bits",
       form_aiff(aiff_chunk("COMM", comm_body(1, 1, 16, 16383 + 40, 1ull << 63))),
       "Bad: a.wav: AIFF of 16 bit, 1 channel(s), rate 1099511627776.0 is not converted"},
      {"AIFF rate of the highest exponent",
       form_aiff(aiff_chunk("COMM", comm_body(1, 1, 16, 0x7FFF, 1ull << 63))),
       "Bad: a.wav: AIFF of 16 bit, 1 channel(s), rate inf is not converted"},
      {"WAV of 19 bytes", "RIFF" + le(11, 4) + "WAVE" + std::string(7, 'x'),
       "Crash: TypeError: a bytes-like object is required, not 'NoneType'"},
      {"no fmt", riff(data2), "Crash: TypeError: a bytes-like object is required, not 'NoneType'"},
      {"fmt of 13 bytes", riff(wav_chunk("fmt ", fmt_body(1, 1, 48000, 16).substr(0, 13)) + data2),
       "Crash: struct.error: unpack_from requires a buffer of at least 14 bytes"},
      {"no data", riff(fmt16), "Crash: TypeError: 'NoneType' object is not subscriptable"},
      {"block align 0", riff(wav_chunk("fmt ", fmt_body(1, 1, 48000, 16, 0)) + data2),
       "Crash: ZeroDivisionError: integer division or modulo by zero"},
      {"odd 16-bit bytes",
       riff(wav_chunk("fmt ", fmt_body(1, 1, 48000, 16, 3)) + wav_chunk("data", "abc")),
       "Crash: ValueError: buffer size must be a multiple of element size"},
      {"24-bit bytes not a multiple of 3",
       riff(wav_chunk("fmt ", fmt_body(1, 1, 48000, 24, 4)) + wav_chunk("data", "abcd")),
       "Crash: ValueError: cannot reshape array"},
      {"samples not a multiple of the channels",
       riff(wav_chunk("fmt ", fmt_body(1, 2, 48000, 16, 2)) + wav_chunk("data", pcm16({1, 2, 3}))),
       "Crash: ValueError: cannot reshape array"},
      {"AIFF of 19 bytes", "FORM" + be(11, 4) + "AIFF" + std::string(7, 'x'),
       "Crash: TypeError: a bytes-like object is required, not 'NoneType'"},
      {"AIFF without COMM", form_aiff(aiff_chunk("SSND", ssnd_body(pcm16({1}, true)))),
       "Crash: TypeError: a bytes-like object is required, not 'NoneType'"},
      {"AIFF COMM of 10 bytes",
       form_aiff(aiff_chunk("COMM", comm_body(1, 1, 16, 44100).substr(0, 10))),
       "Crash: struct.error: unpack_from requires a buffer of at least 18 bytes"},
      {"AIFF without SSND", form_aiff(comm),
       "Crash: TypeError: 'NoneType' object is not subscriptable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal_of(c.bytes, "a.wav"), c.expected);
  }
}

TEST(audiofile, chunk_walks) {
  // A WAV reads its first "data" chunk, whatever comes before "fmt "; an odd LIST is padded.
  std::string wav =
      riff(wav_chunk("LIST", "abc") + wav_chunk("data", pcm16({100, -100})) +
           wav_chunk("fmt ", fmt_body(1, 2, 44100, 16)) + wav_chunk("data", pcm16({7, 7, 7, 7})));
  AudioFile a = read_audio_file(wav, "a.wav");
  EXPECT_EQ(a.buffer.channels, 2u);
  EXPECT_EQ(a.rate, 44100u);
  // The samples are those of the first data chunk, divided by 32768. Taking the second chunk would
  // give four values of 7 / 32768.
  EXPECT_EQ(a.buffer.samples, (std::vector<double>{100 / 32768.0, -100 / 32768.0}));
  EXPECT_TRUE(a.format.is_wav);
  EXPECT_EQ(a.format.tag, 1u);
  EXPECT_EQ(a.format.bits, 16u);

  // A data size past the end of the file: read to the end, cut to whole blocks.
  std::string cut = riff(wav_chunk("fmt ", fmt_body(1, 2, 48000, 16))) + "data" + le(1000, 4) +
                    pcm16({1, 2, 3, 4, 5});
  // Five 16-bit samples are 10 bytes. A stereo block takes 4, so 8 bytes remain, which is 4
  // samples, and the fifth is dropped.
  EXPECT_EQ(read_audio_file(cut, "cut.wav").buffer.samples.size(), 4u);

  // An AIFF reads its last SSND, from its offset, and no more than COMM's frames.
  std::string aiff = form_aiff(aiff_chunk("SSND", ssnd_body(pcm16({9, 9}, true))) +
                               aiff_chunk("COMM", comm_body(1, 2, 16, 48000)) +
                               aiff_chunk("SSND", ssnd_body(pcm16({256, -2, 5}, true), 3)));
  AudioFile b = read_audio_file(aiff, "b.aif");
  EXPECT_FALSE(b.format.is_wav);
  EXPECT_EQ(b.format.tag, 0u);
  EXPECT_EQ(b.rate, 48000u);
  // The last SSND starts its samples 3 bytes in and holds three of them. COMM says one channel and
  // 2 frames, so the 5 is left out, and the 9s of the first SSND do not appear.
  EXPECT_EQ(b.buffer.samples, (std::vector<double>{256 / 32768.0, -2 / 32768.0}));

  // An SSND whose offset points past the file's end holds no sound, as samples or as a layout.
  std::string far = form_aiff(aiff_chunk("COMM", comm_body(1, 2, 16, 48000)) + "SSND" + be(8, 4) +
                              be(0x7fff0000, 4) + be(0, 4));
  EXPECT_TRUE(read_audio_file(far, "far.aif").buffer.samples.empty());
  // The layout reader has to agree with the sample reader: an offset of 0x7fff0000 in a file of a
  // few dozen bytes must yield an empty range and not a start beyond the buffer.
  EXPECT_EQ(read_audio_layout(far, "far.aif").samples, 0u);
  EXPECT_TRUE(read_audio_layout(far, "far.aif").data.empty());

  // 32-bit float samples come back as they were stored.
  std::string floats = le(0x3f000000, 4) + le(0xbf800000, 4);
  // The two words are the IEEE patterns of 0.5 and -1.0. Both are exact in float and double, so
  // the check can ask for equality.
  AudioFile c = read_audio_file(wav_file(3, 1, 96000, 32, floats), "c.wav");
  EXPECT_EQ(c.buffer.samples, (std::vector<double>{0.5, -1.0}));
  EXPECT_EQ(c.format.tag, 3u);
  EXPECT_EQ(write_audio_file(c.buffer, c.rate, c.format), wav_file(3, 1, 96000, 32, floats));
}

TEST(audiofile, extensible_pcm_is_written_back_plain) {
  // The second value has its top bit set, so it tests the sign extension from 24 bits: 0xfedcba
  // less 0x1000000 is -74566. Without that step the sample would come out near +2.
  std::string data = le(0x123456, 3) + le(0xfedcba, 3);
  std::string ext =
      riff(wav_chunk("fmt ", fmt_extensible(1, 2, 48000, 24)) + wav_chunk("data", data));
  AudioFile a = read_audio_file(ext, "x.wav");
  // The tag is the one in the extensible sub-format, not 0xFFFE. The writer works from this tag,
  // which is why the file written below has a plain fmt chunk.
  EXPECT_EQ(a.format.tag, 1u);
  EXPECT_EQ(a.format.bits, 24u);
  EXPECT_EQ(a.buffer.samples[0], 0x123456 / 8388608.0);
  EXPECT_EQ(a.buffer.samples[1], (0xfedcba - 0x1000000) / 8388608.0);
  EXPECT_EQ(write_audio_file(a.buffer, a.rate, a.format), wav_file(1, 2, 48000, 24, data));
}

TEST(audiofile, pcm_packing_rounds_and_clamps) {
  struct Pack {
    double sample;
    std::uint32_t bits;
    std::int32_t value;
  };
  // A sample is multiplied by 32768 or 8388608, rounded with halves going to the even neighbour,
  // and then clamped. So 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2, while 1.0 would give 32768 and
  // is held at 32767. NaN has no order to clamp by and must become 0.
  const Pack cases[] = {
      {1.5, 16, 32767},          {1.0, 16, 32767},     {-1.0, 16, -32768},
      {-1.5, 16, -32768},        {0.5 / 32768, 16, 0}, {1.5 / 32768, 16, 2},
      {-0.5 / 32768, 16, 0},     {NAN, 16, 0},         {INFINITY, 16, 32767},
      {-INFINITY, 24, -8388608}, {1.0, 24, 8388607},   {2.5 / 8388608, 24, 2},
      {-1.0, 24, -8388608},
  };
  for (const Pack& c : cases) {
    SCOPED_TRACE(c.sample);
    AudioBuffer one{{c.sample}, 1};
    Bytes le_bytes = pack_pcm(one, c.bits, false);
    Bytes be_bytes = pack_pcm(one, c.bits, true);
    int width = c.bits == 16 ? 2 : 3;
    // The mask keeps the low 16 or 24 bits, which is the two's complement form at that width:
    // -32768 becomes 0x8000 and -8388608 becomes 0x800000. The shift stays below 32 because the
    // width is 2 or 3.
    auto u = static_cast<std::uint32_t>(c.value) & ((1u << (8 * width)) - 1);
    EXPECT_EQ(le_bytes, le(u, width));
    EXPECT_EQ(be_bytes, be(u, width));
  }
}

TEST(audiofile, files_as_written) {
  // One 24-bit mono frame: 3 data bytes and a pad byte counted in the RIFF size only.
  AudioBuffer one{{0.25}, 1};
  Bytes wav = write_audio_file(one, 44100, {true, 1, 24});
  // The RIFF size of 40 is 4 for "WAVE", 24 for the fmt chunk, 8 for the data header, 3 for the
  // sample and 1 for the pad, while the data size stays 3. The byte rate is 44100 * 3 = 132300,
  // and 0.25 * 8388608 is 0x200000.
  EXPECT_EQ(wav, "RIFF" + le(40, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
                     le(132300, 4) + le(3, 2) + le(24, 2) + "data" + le(3, 4) + le(0x200000, 3) +
                     std::string(1, '\0'));

  // The same as an AIFF: 48000 Hz as 40 0E BB 80 and zeros, the sound body odd and padded.
  Bytes aiff = write_audio_file(one, 48000, {false, 0, 24});
  // The rate field starts at 28: 12 bytes of FORM head, 8 of COMM header, then 2 for channels, 4
  // for frames and 2 for bits. 0x400E is 16383 + 15, and 0xBB80 is 48000.
  EXPECT_EQ(compat::hex(aiff.substr(28, 10)), "400ebb80000000000000");
  // The FORM size of 50 is 4 + 26 for COMM + 8 for the SSND header + 11 + 1 pad. The 11 counts the
  // offset and block size words, 8 bytes, and the 3 bytes of the sample.
  EXPECT_EQ(aiff, "FORM" + be(50, 4) + "AIFFCOMM" + be(18, 4) + be(1, 2) + be(1, 4) + be(24, 2) +
                      aiff.substr(28, 10) + "SSND" + be(11, 4) + be(0, 8) + be(0x200000, 3) +
                      std::string(1, '\0'));
  EXPECT_EQ(read_audio_file(aiff, "one.aif").buffer.samples, one.samples);

  // A rate of 0 is ten zero bytes; an empty buffer makes a file of headers only.
  Bytes none = write_audio_file(AudioBuffer{{}, 0}, 0, {false, 0, 16});
  EXPECT_EQ(none.substr(28, 10), std::string(10, '\0'));
  // 12 bytes of head, 26 of COMM and 16 of SSND with its two words. A buffer of zero channels must
  // get this far without a division by the channel count.
  EXPECT_EQ(none.size(), 54u);
}

TEST(audiofile, round_trips_are_exact) {
  std::vector<std::int16_t> s16;
  // The ramp begins at -32768, the value with no positive counterpart, and climbs in steps of 331
  // across zero, so both signs go through the scaling and back.
  for (int i = 0; i < 200; ++i) s16.push_back(static_cast<std::int16_t>(i * 331 - 32768));
  Bytes wav = wav_file(1, 2, 48000, 16, pcm16(s16));
  AudioFile a = read_audio_file(wav, "a.wav");
  EXPECT_EQ(write_audio_file(a.buffer, a.rate, a.format), wav);

  std::string s24;
  // 300 samples are the 100 frames of three channels that COMM states below. The values run past
  // 0x7fffff, so negative samples are covered.
  for (std::uint32_t i = 0; i < 300; ++i) s24 += be((i * 55931u) & 0xffffff, 3);
  Bytes aiff = form_aiff(aiff_chunk("COMM", comm_body(3, 100, 24, 96000)) +
                         aiff_chunk("SSND", ssnd_body(s24)));
  AudioFile b = read_audio_file(aiff, "b.aif");
  EXPECT_EQ(write_audio_file(b.buffer, b.rate, b.format), aiff);
}

TEST(audiofile, pieces_and_float_copies_equal_the_whole_writer) {
  AudioBuffer buffer{{}, 2};
  // The factor 1.2 pushes the peaks past full scale, so the writers must agree on clamped samples
  // too and not just on ordinary ones.
  for (int i = 0; i < 1001; ++i) buffer.samples.push_back(std::sin(i * 0.01) * 1.2);
  for (AudioFormat f : {AudioFormat{true, 1, 16}, AudioFormat{true, 1, 24},
                        AudioFormat{true, 3, 32}, AudioFormat{false, 0, 24}}) {
    SCOPED_TRACE(f.bits);
    AudioWriter w(f, 2, 44100);
    w.append(buffer.samples.data(), 500);
    // The pieces are counted in samples and are unequal. At 24 bits the 1001 samples make 3003
    // bytes, an odd count, so the pad and the sizes in the header can only be settled in finish().
    w.append(buffer.samples.data() + 500, 501);
    EXPECT_EQ(w.finish(), write_audio_file(buffer, 44100, f));
  }
  std::vector<float> floats;
  // The six zeros stand for the silence that write_float_wav puts in front by itself. Its count is
  // in samples, so six are three frames of stereo.
  AudioBuffer silent{std::vector<double>(6, 0.0), 2};
  for (int i = 0; i < 9; ++i) {
    // The value is narrowed to float before it goes into the double buffer. Widening a float is
    // exact, so both writers start from the same numbers and the bytes can be compared.
    floats.push_back(static_cast<float>(i) / 7.0f);
    silent.samples.push_back(floats.back());
  }
  EXPECT_EQ(write_float_wav(floats.data(), floats.size(), 6, 2, 22050),
            write_audio_file(silent, 22050, {true, 3, 32}));
}

TEST(audiofile, fields_that_would_wrap_are_refused) {
  struct Wrap {
    const char* name;
    std::uint64_t silence;
    std::uint64_t channels;
    std::uint64_t rate;
    const char* expected;
  };
  // 1073741815 samples of 4 bytes are 4294967260 bytes, which still fits 32 bits. With the 36
  // further bytes that a RIFF size counts for a plain header, the sum is 2^32, one too many. In
  // the third case the rate fits its own field, but 2^31 * 8 does not fit the byte rate. 70000 is
  // more than the 65535 a 16-bit channel field holds.
  const Wrap cases[] = {
      {"data past what the RIFF size counts", 1073741815, 1, 48000,
       "the copy would hold 4294967260 bytes of samples, more than a WAV file can count (4 GB)"},
      {"a rate past 32 bits", 0, 1, 4294967296ull,
       "the copy's rate of 4294967296 Hz at 4 bytes a frame does not fit the fields of a WAV file"},
      {"a byte rate past 32 bits", 0, 2, 1ull << 31,
       "the copy's rate of 2147483648 Hz at 8 bytes a frame does not fit the fields of a WAV file"},
      {"channels past 16 bits", 0, 70000, 48000,
       "70000 channels at 32 bits do not fit the fields of a WAV file"},
  };
  for (const Wrap& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // No float samples are passed, so the sizes come from the silence count alone and a null
      // pointer is enough.
      write_float_wav(nullptr, 0, c.silence, c.channels, c.rate);
      ADD_FAILURE() << "written";
    } catch (const sr::Bad& e) {
      EXPECT_EQ(e.message, c.expected);
    }
  }
  // AIFF stores the rate as an 80-bit extended number, so 2^40 Hz can be written, although
  // read_audio_file refuses that same rate in the table above.
  try {
    write_audio_file(AudioBuffer{{}, 1}, 1ull << 40, {false, 0, 16});  // AIFF holds any rate
  } catch (const sr::Bad& e) {
    ADD_FAILURE() << e.message;
  }
}

}  // namespace
}  // namespace korrin
