// Module audiofile: WAV and AIFF read into samples and written back in their own form.
//
// The reader judges a file in a fixed order (container, chunks, format, samples) so that each
// failure has one wording; read_audio_layout makes every one of those checks and leaves the
// samples packed, so a rate conversion can take them a piece at a time. It reads the file
// through ranges (AudioBytes), a chunk header at a time, whether the file is held in memory or
// read from its place. The writer always
// gives the plainest file of the kind, and refuses a file whose size or rate fields would
// wrap rather than write one that no reader could trust.
#include "media/ptx_audiofile.h"

#include <cmath>
#include <cstring>

namespace korrin {

namespace {
constexpr const char* kNeither = " is neither a WAV nor an AIFF";
constexpr const char* kWavFormat = "%s: format %lu, %lu bit, %lu channel(s) is not converted";
constexpr const char* kAiffFormat = "%s: AIFF of %ld bit, %ld channel(s), rate %s is not converted";
constexpr const char* kNoBody = "TypeError: a bytes-like object is required, not 'NoneType'";
constexpr const char* kNoneSubscript = "TypeError: 'NoneType' object is not subscriptable";
constexpr const char* kZeroDivision = "ZeroDivisionError: integer division or modulo by zero";
constexpr const char* kReshape = "ValueError: cannot reshape array";
constexpr const char* kElementSize = "ValueError: buffer size must be a multiple of element size";
constexpr const char* kTooLong =
    "the copy would hold %s bytes of samples, more than %s file can count (4 GB)";
constexpr const char* kRateTooHigh =
    "the copy's rate of %s Hz at %lu bytes a frame does not fit the fields of a WAV file";
constexpr const char* kTooWide = "%s channels at %lu bits do not fit the fields of %s file";

constexpr std::uint64_t kSmallestWithChunks = 20;  // a file header and one chunk header
constexpr std::uint64_t kBodyKept = 64;
constexpr std::uint64_t kFirstChunk = 12;
constexpr std::uint64_t kChunkHeader = 8;
constexpr std::uint64_t kExtensibleBody = 26;  // up to the sub-format GUID's first 2 bytes
constexpr std::uint64_t kSubFormatAt = 24;
constexpr std::uint32_t kExtensible = 0xFFFE;
constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kFloat = 3;
constexpr std::uint64_t kMostChannels = 8;
constexpr std::uint64_t kWavHeader = 44;   // RIFF, fmt and data headers
constexpr std::uint64_t kAiffHeader = 54;  // FORM, COMM and SSND headers
constexpr std::uint64_t kField32 = 0xFFFFFFFFu;
constexpr std::uint64_t kField16 = 0xFFFFu;
constexpr double kScale16 = 32768.0;
constexpr double kScale24 = 8388608.0;
constexpr int kAiffBias = 16446;  // 16383 + 63: the mantissa as an integer

std::uint32_t le16(const char* p) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[0]) |
                                    (static_cast<std::uint8_t>(p[1]) << 8));
}

std::uint64_t bytes_per_sample(std::uint32_t bits) { return bits == 16 ? 2 : 3; }

// The sample count of packed PCM, with reshape_samples' refusals.
std::uint64_t pcm_sample_count(std::uint64_t length, std::uint32_t bits) {
  if (bits == 16) {
    if (length % 2 != 0) compat::crash(kElementSize);
    return length / 2;
  }
  if (length % 3 != 0) compat::crash(kReshape);
  return length / 3;
}

void decode_pcm(const char* p, std::uint64_t count, std::uint32_t bits, bool big_endian,
                double* out) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(p);
  if (bits == 16) {
    for (std::uint64_t i = 0; i < count; ++i, b += 2) {
      std::uint32_t u = big_endian ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0];
      out[i] = static_cast<std::int16_t>(u) * (1.0 / kScale16);
    }
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i, b += 3) {
    std::uint32_t u =
        big_endian ? (b[0] << 16) | (b[1] << 8) | b[2] : (b[2] << 16) | (b[1] << 8) | b[0];
    std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;  // sign of bit 23
    out[i] = v * (1.0 / kScale24);
  }
}

// One sample scaled, rounded half to even (the default rounding of nearbyint) and clamped.
std::int32_t pcm_value(double sample, double scale) {
  if (std::isnan(sample)) return 0;
  double v = std::nearbyint(sample * scale);
  if (v >= scale) return static_cast<std::int32_t>(scale) - 1;
  if (v < -scale) return -static_cast<std::int32_t>(scale);
  return static_cast<std::int32_t>(v);
}

void append_pcm(Bytes& out, const double* samples, std::size_t count, std::uint32_t bits,
                bool big_endian) {
  std::size_t width = bytes_per_sample(bits);
  std::size_t at = out.size();
  out.resize(at + count * width);
  auto* p = reinterpret_cast<std::uint8_t*>(out.data() + at);
  double scale = bits == 16 ? kScale16 : kScale24;
  for (std::size_t i = 0; i < count; ++i, p += width) {
    auto u = static_cast<std::uint32_t>(pcm_value(samples[i], scale));
    if (width == 2) {
      p[big_endian ? 1 : 0] = static_cast<std::uint8_t>(u);
      p[big_endian ? 0 : 1] = static_cast<std::uint8_t>(u >> 8);
    } else {
      p[big_endian ? 2 : 0] = static_cast<std::uint8_t>(u);
      p[1] = static_cast<std::uint8_t>(u >> 8);
      p[big_endian ? 0 : 2] = static_cast<std::uint8_t>(u >> 16);
    }
  }
}

void append_float(Bytes& out, const double* samples, std::size_t count) {
  std::size_t at = out.size();
  out.resize(at + count * 4);
  char* p = out.data() + at;
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    auto f = static_cast<float>(samples[i]);
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<char>((u >> (8 * k)) & 0xff);
  }
}

void put_le(char* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_be(char* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>((v >> (8 * (n - 1 - i))) & 0xff);
}

// The rate as an 80-bit extended number: the whole rate shifted up to bit 63 is the mantissa,
// exactly (a whole number of at most 64 bits needs no rounding).
void put_extended(char* p, std::uint64_t rate) {
  if (rate == 0) {
    std::memset(p, 0, 10);
    return;
  }
  int length = 64;
  while (!(rate >> (length - 1))) --length;
  put_be(p, static_cast<std::uint64_t>(16383 + length - 1), 2);
  put_be(p + 2, rate << (64 - length), 8);
}

// The header of a file of `data` sample bytes, written at the start of `file`, whose room the
// caller made. sr::Bad when a field would wrap.
void put_header(char* file, const AudioFormat& format, std::uint64_t channels, std::uint64_t rate,
                std::uint64_t data, std::uint64_t frames) {
  const char* kind = format.is_wav ? "a WAV" : "an AIFF";
  std::uint64_t pad = data & 1;
  std::uint64_t block = channels * format.bits / 8;
  if (channels > kField16 || block > kField16)
    throw sr::Bad{compat::format(kTooWide, compat::str_u64(channels), format.bits, kind)};
  if (format.is_wav) {
    if (data + 36 + pad > kField32)
      throw sr::Bad{compat::format(kTooLong, compat::str_u64(data), kind)};
    if (rate > kField32 || rate * block > kField32)
      throw sr::Bad{compat::format(kRateTooHigh, compat::str_u64(rate), block)};
    std::memcpy(file, "RIFF", 4);
    put_le(file + 4, data + 36 + pad, 4);
    std::memcpy(file + 8, "WAVEfmt ", 8);
    put_le(file + 16, 16, 4);
    put_le(file + 20, format.tag, 2);
    put_le(file + 22, channels, 2);
    put_le(file + 24, rate, 4);
    put_le(file + 28, rate * block, 4);
    put_le(file + 32, block, 2);
    put_le(file + 34, format.bits, 2);
    std::memcpy(file + 36, "data", 4);
    put_le(file + 40, data, 4);
    return;
  }
  std::uint64_t sound = data + 8;
  if (sound + 38 + pad > kField32)
    throw sr::Bad{compat::format(kTooLong, compat::str_u64(data), kind)};
  std::memcpy(file, "FORM", 4);
  put_be(file + 4, sound + 38 + pad, 4);
  std::memcpy(file + 8, "AIFFCOMM", 8);
  put_be(file + 16, 18, 4);
  put_be(file + 20, channels, 2);
  put_be(file + 22, frames, 4);
  put_be(file + 26, format.bits, 2);
  put_extended(file + 28, rate);
  std::memcpy(file + 38, "SSND", 4);
  put_be(file + 42, sound, 4);
  std::memset(file + 46, 0, 8);  // offset and block size
}

std::uint64_t sample_width(const AudioFormat& format) {
  return format.is_wav && format.tag == kFloat ? 4 : bytes_per_sample(format.bits);
}

std::uint64_t header_size(const AudioFormat& format) {
  return format.is_wav ? kWavHeader : kAiffHeader;
}

// A chunk body's size from the start, cut at the end of the file.
std::uint64_t cut_size(std::uint64_t length, std::uint64_t start, std::uint64_t size) {
  return start >= length ? 0 : std::min<std::uint64_t>(size, length - start);
}

// The first bytes of a chunk body that the readers look at (the fields of "fmt " and "COMM"
// lie in its first 26), so that a body claiming gigabytes is never held.
std::string body_head(AudioBytes& file, std::uint64_t start, std::uint64_t size) {
  return std::string(file.range(start, std::min(size, kBodyKept)));
}

bool id_is(std::string_view header, const char* id) { return header.substr(0, 4) == id; }

AudioLayout read_wav(AudioBytes& file, std::string_view name) {
  const std::uint64_t length = file.size();
  std::string fmt;  // the first bytes of the last "fmt " body
  std::uint64_t fmt_size = 0, data_at = 0, data_size = 0;
  bool has_fmt = false, has_data = false;
  if (length >= kSmallestWithChunks) {
    for (std::uint64_t at = kFirstChunk; at + kChunkHeader <= length;) {
      const std::string header(file.range(at, kChunkHeader));
      std::uint64_t size = compat::read_u32_le(header.data() + 4);
      std::uint64_t body = cut_size(length, at + kChunkHeader, size);
      if (id_is(header, "fmt ")) {
        fmt = body_head(file, at + kChunkHeader, body);
        fmt_size = body;
        has_fmt = true;
      } else if (id_is(header, "data") && !has_data) {
        data_at = at + kChunkHeader;
        data_size = body;
        has_data = true;
      }
      at += kChunkHeader + size + (size & 1);
    }
  }
  if (!has_fmt) compat::crash(kNoBody);
  std::uint32_t tag = static_cast<std::uint32_t>(compat::struct_unpack_le(fmt, 0, 2));
  std::uint64_t channels = compat::struct_unpack_le(fmt, 2, 2);
  std::uint64_t rate = compat::struct_unpack_le(fmt, 4, 4);
  std::uint64_t block = compat::struct_unpack_le(fmt, 12, 2);
  std::uint32_t bits = static_cast<std::uint32_t>(compat::struct_unpack_le(fmt, 14, 2));
  if (tag == kExtensible && fmt_size >= kExtensibleBody) tag = le16(fmt.data() + kSubFormatAt);
  bool taught = ((tag == kPcm && (bits == 16 || bits == 24)) || (tag == kFloat && bits == 32)) &&
                channels >= 1 && channels <= kMostChannels;
  if (!taught) throw sr::Bad{compat::format(kWavFormat, name, tag, bits, channels)};
  if (!has_data) compat::crash(kNoneSubscript);
  if (block == 0) compat::crash(kZeroDivision);
  data_size -= data_size % block;
  AudioLayout out;
  out.format = {true, tag, bits};
  out.rate = rate;
  out.channels = channels;
  out.samples = tag == kFloat ? data_size / 4 : pcm_sample_count(data_size, bits);
  if (out.samples % channels != 0) compat::crash(kReshape);
  out.data_at = data_at;
  return out;
}

AudioLayout read_aiff(AudioBytes& file, std::string_view name) {
  const std::uint64_t length = file.size();
  if (length < kSmallestWithChunks) compat::crash(kNoBody);
  std::string comm;  // the first bytes of the last "COMM" body
  std::uint64_t sound_at = 0, sound_size = 0;
  bool has_comm = false, has_sound = false;
  for (std::uint64_t at = kFirstChunk; at + kChunkHeader <= length;) {
    const std::string header(file.range(at, kChunkHeader));
    std::uint64_t size = compat::read_u32(header.data() + 4, true);
    if (id_is(header, "COMM")) {
      comm = body_head(file, at + kChunkHeader, cut_size(length, at + kChunkHeader, size));
      has_comm = true;
    } else if (id_is(header, "SSND")) {
      std::string_view field = file.range(at + kChunkHeader, 4);
      if (field.size() < 4) compat::struct_require(length, at + kChunkHeader, 4);
      std::uint64_t offset = compat::struct_unpack_be(field, 0, 4);
      std::uint64_t start = at + 16 + offset, end = at + kChunkHeader + size;
      // An offset past the file's end leaves no sound, which starts at the end then.
      sound_at = std::min(start, length);
      sound_size = start < end ? cut_size(length, start, end - start) : 0;
      has_sound = true;
    }
    at += kChunkHeader + size + (size & 1);
  }
  if (!has_comm) compat::crash(kNoBody);
  auto channels = static_cast<std::int16_t>(compat::struct_unpack_be(comm, 0, 2));
  std::uint64_t frames = compat::struct_unpack_be(comm, 2, 4);
  auto bits = static_cast<std::int16_t>(compat::struct_unpack_be(comm, 6, 2));
  int exponent = static_cast<int>(compat::struct_unpack_be(comm, 8, 2) & 0x7FFF);
  std::uint64_t mantissa = compat::struct_unpack_be(comm, 10, 8);
  double rate = std::ldexp(static_cast<double>(mantissa), exponent - kAiffBias);
  // A rate past 32 bits is no rate of audio, and no rate a copy's fields could hold.
  bool whole = std::isfinite(rate) && rate == std::floor(rate) && rate < 4294967296.0;
  if ((bits != 16 && bits != 24) || channels < 1 || channels > 8 || !whole)
    throw sr::Bad{compat::format(kAiffFormat, name, bits, channels, compat::repr_float(rate))};
  if (!has_sound) compat::crash(kNoneSubscript);
  std::uint64_t want = frames * ((static_cast<std::uint64_t>(channels) * bits) / 8);
  sound_size = std::min<std::uint64_t>(want, sound_size);
  AudioLayout out;
  out.format = {false, 0, static_cast<std::uint32_t>(bits)};
  out.rate = static_cast<std::uint64_t>(rate);
  out.channels = static_cast<std::uint64_t>(channels);
  out.samples = pcm_sample_count(sound_size, out.format.bits);
  if (out.samples % out.channels != 0) compat::crash(kReshape);
  out.data_at = sound_at;
  return out;
}

}  // namespace

AudioLayout read_audio_layout(AudioBytes& file, std::string_view name) {
  const std::string head(file.range(0, 12));
  if (head.size() == 12 && id_is(head, "RIFF") && id_is(head.substr(8), "WAVE"))
    return read_wav(file, name);
  if (head.size() == 12 && id_is(head, "FORM") && id_is(head.substr(8), "AIFF"))
    return read_aiff(file, name);
  throw sr::Bad{std::string(name) + kNeither};
}

AudioLayout read_audio_layout(std::string_view bytes, std::string_view name) {
  HeldBytes file(bytes);
  AudioLayout out = read_audio_layout(file, name);
  out.data = bytes.substr(out.data_at, out.samples * packed_width(out.format));
  return out;
}

std::uint64_t packed_width(const AudioFormat& format) { return sample_width(format); }

std::string_view HeldBytes::range(std::uint64_t at, std::uint64_t n) {
  if (at >= bytes_.size()) return {};
  return bytes_.substr(at, std::min<std::uint64_t>(n, bytes_.size() - at));
}

void decode_packed(const AudioFormat& format, const char* p, std::uint64_t count, double* out) {
  if (format.is_wav && format.tag == kFloat) {
    for (std::uint64_t i = 0; i < count; ++i, p += 4) {
      std::uint32_t u = compat::read_u32_le(p);
      float f;
      std::memcpy(&f, &u, 4);
      out[i] = f;
    }
    return;
  }
  decode_pcm(p, count, format.bits, !format.is_wav, out);
}

void decode_samples(const AudioLayout& layout, std::uint64_t first, std::uint64_t count,
                    double* out) {
  decode_packed(layout.format, layout.data.data() + first * packed_width(layout.format), count,
                out);
}

AudioFile read_audio_file(std::string_view bytes, std::string_view name) {
  AudioLayout layout = read_audio_layout(bytes, name);
  AudioFile out;
  out.format = layout.format;
  out.rate = layout.rate;
  out.buffer.channels = layout.channels;
  out.buffer.samples.resize(layout.samples);
  decode_samples(layout, 0, layout.samples, out.buffer.samples.data());
  return out;
}

std::vector<double> reshape_samples(std::string_view bytes, std::uint32_t bits, bool big_endian) {
  std::vector<double> out(pcm_sample_count(bytes.size(), bits));
  decode_pcm(bytes.data(), out.size(), bits, big_endian, out.data());
  return out;
}

Bytes pack_pcm(const AudioBuffer& buffer, std::uint32_t bits, bool big_endian) {
  Bytes out;
  append_pcm(out, buffer.samples.data(), buffer.samples.size(), bits, big_endian);
  return out;
}

AudioWriter::AudioWriter(const AudioFormat& format, std::uint64_t channels, std::uint64_t rate)
    : format_(format), channels_(channels), rate_(rate), bytes_(header_size(format), '\0') {}

void AudioWriter::append(const double* samples, std::size_t count) {
  if (format_.is_wav && format_.tag == kFloat)
    append_float(bytes_, samples, count);
  else
    append_pcm(bytes_, samples, count, format_.bits, !format_.is_wav);
  samples_ += count;
}

void AudioWriter::reserve(std::uint64_t samples) {
  bytes_.reserve(bytes_.size() + samples * sample_width(format_) + 1);
}

void AudioWriter::check_fits(const AudioFormat& format, std::uint64_t channels, std::uint64_t rate,
                             std::uint64_t samples) {
  char header[kAiffHeader];
  std::uint64_t frames = channels == 0 ? 0 : samples / channels;
  put_header(header, format, channels, rate, samples * sample_width(format), frames);
}

Bytes AudioWriter::finish() {
  Bytes header = end_pieces();
  bytes_.replace(0, header.size(), header);
  return std::move(bytes_);
}

Bytes AudioWriter::take() {
  Bytes out;
  out.swap(bytes_);
  taken_ += out.size();
  return out;
}

Bytes AudioWriter::end_pieces() {
  std::uint64_t data = taken_ + bytes_.size() - header_size(format_);
  std::uint64_t frames = channels_ == 0 ? 0 : samples_ / channels_;
  Bytes header(header_size(format_), '\0');
  put_header(header.data(), format_, channels_, rate_, data, frames);
  if (data & 1) bytes_.push_back('\0');
  return header;
}

Bytes write_audio_file(const AudioBuffer& buffer, std::uint64_t rate, const AudioFormat& format) {
  AudioWriter writer(format, buffer.channels, rate);
  writer.append(buffer.samples.data(), buffer.samples.size());
  return writer.finish();
}

Bytes float_wav_header(std::uint64_t samples, std::uint64_t channels, std::uint64_t rate) {
  const AudioFormat format{true, kFloat, 32};
  Bytes header(kWavHeader, '\0');
  put_header(header.data(), format, channels, rate, samples * 4, 0);
  return header;
}

Bytes write_float_wav(const float* samples, std::uint64_t count, std::uint64_t silence_samples,
                      std::uint64_t channels, std::uint64_t rate) {
  std::uint64_t data = (silence_samples + count) * 4;
  // Refused before the room is made, so a copy too long for its fields never asks for memory.
  const Bytes header = float_wav_header(silence_samples + count, channels, rate);
  Bytes out;
  out.reserve(kWavHeader + data + (data & 1));
  out.assign(header);
  out.resize(kWavHeader + silence_samples * 4, '\0');
  // IEEE singles little-endian are the floats' own bytes on a little-endian machine; written
  // byte by byte they are the same on any.
  std::size_t at = out.size();
  out.resize(at + count * 4);
  char* p = out.data() + at;
  for (std::uint64_t i = 0; i < count; ++i, p += 4) {
    std::uint32_t u;
    std::memcpy(&u, &samples[i], 4);
    put_le(p, u, 4);
  }
  return out;
}

}  // namespace korrin
