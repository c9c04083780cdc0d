// Test support: small WAV and AIFF files built byte by byte, so a test shows the one field
// that matters (a chunk out of order, a size past the end, a format not taught).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::testing {

std::string le(std::uint64_t v, int n);
std::string be(std::uint64_t v, int n);
// A chunk: id, size (the body's length unless given), body, a pad byte after an odd body.
std::string wav_chunk(std::string_view id, std::string_view body, std::int64_t size = -1);
std::string aiff_chunk(std::string_view id, std::string_view body, std::int64_t size = -1);
// A "fmt " body of 16 bytes (block align as given, or channels x bits / 8).
std::string fmt_body(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                     std::uint32_t bits, std::int64_t block = -1);
// The extensible form of 40 bytes whose sub-format begins with the tag.
std::string fmt_extensible(std::uint32_t sub_tag, std::uint32_t channels, std::uint32_t rate,
                           std::uint32_t bits);
// RIFF WAVE around the chunks (the RIFF size as the chunks' length + 4).
std::string riff(std::string_view chunks);
// A plain WAV of the samples, packed as given.
std::string wav_file(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                     std::uint32_t bits, std::string_view data);
// The 18-byte COMM body; the rate as its 80-bit exponent word and mantissa.
std::string comm_body(std::int32_t channels, std::uint32_t frames, std::int32_t bits,
                      std::uint32_t exponent, std::uint64_t mantissa);
std::string comm_body(std::int32_t channels, std::uint32_t frames, std::int32_t bits,
                      std::uint32_t rate);
std::string ssnd_body(std::string_view sound, std::uint32_t offset = 0);
std::string form_aiff(std::string_view chunks);
// Interleaved 16-bit little-endian samples.
std::string pcm16(const std::vector<std::int16_t>& samples, bool big_endian = false);

}  // namespace korrin::testing
