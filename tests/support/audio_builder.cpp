// Test support: WAV and AIFF files byte by byte.
#include "support/audio_builder.h"

namespace korrin::testing {

// Takes the lowest n bytes, least significant first, and drops the rest: le(0x1234, 2) gives 34
// 12. n must not exceed 8, the bytes of v.
std::string le(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

std::string be(std::uint64_t v, int n) {
  std::string out;
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

// A negative size stands for the true length; any other, zero included, is written as given
// without changing the body. The pad follows the real length and is not counted: a 3-byte body
// makes 12 bytes with a size of 3.
static std::string chunk(std::string_view id, std::string_view body, std::int64_t size, bool big) {
  std::uint64_t n = size < 0 ? body.size() : static_cast<std::uint64_t>(size);
  std::string out(id);
  out += big ? be(n, 4) : le(n, 4);
  out += body;
  if (body.size() % 2) out.push_back('\0');
  return out;
}

std::string wav_chunk(std::string_view id, std::string_view body, std::int64_t size) {
  return chunk(id, body, size, false);
}
std::string aiff_chunk(std::string_view id, std::string_view body, std::int64_t size) {
  return chunk(id, body, size, true);
}

std::string fmt_body(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                     std::uint32_t bits, std::int64_t block) {
  // Only a negative block is worked out; 0 is written as 0. Stereo 16-bit at 48000 gives an align
  // of 4 and a byte rate of 192000.
  std::uint64_t align = block < 0 ? channels * bits / 8 : static_cast<std::uint64_t>(block);
  return le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) +
         le(bits, 2);
}

std::string fmt_extensible(std::uint32_t sub_tag, std::uint32_t channels, std::uint32_t rate,
                           std::uint32_t bits) {
  // 22 counts what follows it: 2 bytes of valid bits, 4 of channel mask and a 16-byte sub-format.
  // The literal needs its length of 14 because it begins with a zero byte.
  return fmt_body(0xFFFE, channels, rate, bits) + le(22, 2) + le(bits, 2) + le(0, 4) +
         le(sub_tag, 2) +
         std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
}

std::string riff(std::string_view chunks) {
  return "RIFF" + le(chunks.size() + 4, 4) + "WAVE" + std::string(chunks);
}

std::string wav_file(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                     std::uint32_t bits, std::string_view data) {
  return riff(wav_chunk("fmt ", fmt_body(tag, channels, rate, bits)) + wav_chunk("data", data));
}

std::string comm_body(std::int32_t channels, std::uint32_t frames, std::int32_t bits,
                      std::uint32_t exponent, std::uint64_t mantissa) {
  return be(static_cast<std::uint16_t>(channels), 2) + be(frames, 4) +
         be(static_cast<std::uint16_t>(bits), 2) + be(exponent, 2) + be(mantissa, 8);
}

std::string comm_body(std::int32_t channels, std::uint32_t frames, std::int32_t bits,
                      std::uint32_t rate) {
  // Finds the bit length of the rate, so that the shift sets the mantissa's top bit. 48000 has 16
  // bits, which gives the exponent 16398 and the mantissa 48000 << 48. The rate must not be zero,
  // since the loop stops only at a set bit.
  int length = 32;
  while (!(rate >> (length - 1))) --length;
  return comm_body(channels, frames, bits, 16383 + length - 1,
                   static_cast<std::uint64_t>(rate) << (64 - length));
}

// As many zero bytes as the offset says stand between the 8-byte head and the sound, so the field
// holds true.
std::string ssnd_body(std::string_view sound, std::uint32_t offset) {
  return be(offset, 4) + be(0, 4) + std::string(offset, '\0') + std::string(sound);
}

std::string form_aiff(std::string_view chunks) {
  return "FORM" + be(chunks.size() + 4, 4) + "AIFF" + std::string(chunks);
}

std::string pcm16(const std::vector<std::int16_t>& samples, bool big_endian) {
  std::string out;
  for (std::int16_t s : samples)
    out += big_endian ? be(static_cast<std::uint16_t>(s), 2) : le(static_cast<std::uint16_t>(s), 2);
  return out;
}

}  // namespace korrin::testing
