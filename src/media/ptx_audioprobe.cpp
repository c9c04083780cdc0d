// Module audioprobe: the chunk walk of WAV and AIFF headers, the checks of what the session
// writer was taught, and the offline facts text.
#include "media/ptx_audioprobe.h"

#include <cmath>

#include "platform/machine.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_volpath.h"
#include "platform/files.h"

namespace korrin {

namespace {
constexpr const char* kNoFile = "no audio file at ";
constexpr const char* kNotRegular =
    "a device or a pipe, not a file: it is not read (a device may never end, a pipe may wait for "
    "ever)";
constexpr const char* kNoSize = "OSError: os.path.getsize failed: ";
constexpr const char* kNoTimes = "OSError: os.stat failed: ";
constexpr const char* kCutSsnd = "struct.error: unpack requires a buffer of 8 bytes";
constexpr const char* kContainer =
    "the audio is not a RIFF WAVE file nor an AIFF (RF64, AIFF-C and other containers were not "
    "taught)";
constexpr const char* kManyChunks = "the audio holds more than %lu chunks: not taught";
constexpr const char* kWavNoChunks = "the WAV has no fmt or no data chunk";
constexpr const char* kWavTag = "the WAV's format tag is %s: not PCM and not float";
constexpr const char* kWavBits =
    "the WAV is format tag %s, %s bit: only 16- and 24-bit PCM and 32-bit float were taught";
constexpr const char* kWavWidth = "the WAV is %s channel(s), %s bit: only %s was taught here";
constexpr const char* kWavData = "the WAV's data is not a whole number of samples";
constexpr const char* kAiffNoChunks = "the AIFF has no COMM or no SSND chunk";
constexpr const char* kAiffNoRate = "the AIFF's sample rate does not read";
constexpr const char* kAiffRate = "the AIFF's sample rate is ";
constexpr const char* kAiffBits = "the AIFF is %s bit: only 16 and 24 were taught";
constexpr const char* kAiffWidth = "the AIFF is %s channel(s): only %s was taught here";
constexpr const char* kAiffData = "the AIFF says %s frames and holds %s bytes of samples";
constexpr const char* kSpecForm = "--offline wants CHANNELS,RATE,BITS,FRAMES, not ";
constexpr const char* kSpecLarge = "--offline: a field this port does not hold (past 2**58): ";
constexpr const char* kSpecOnDisk = "--offline names a file that IS on the disk: ";
constexpr const char* kSpecWidth = "an offline file of %s channel(s): only %s was taught here";
constexpr const char* kSpecFacts = "an offline file of %s bit, %s Hz, %s samples";

constexpr std::uint64_t kHeaderSize = 12;
constexpr std::uint64_t kChunkHeader = 8;
constexpr std::uint64_t kBlockMax = 64;  // the fmt, COMM and umid bodies read
constexpr std::uint64_t kBextMax = 1024;
// No audio file holds more than a few dozen chunks; a file of thousands of empty ones is made
// to be walked for ever, one open and read each.
constexpr std::uint64_t kMaxChunks = 4096;
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 65534;
// AIFF rates: the biased exponents that keep m / 2^(16446 - e) below 2^63.
constexpr std::uint32_t kExponentLow = 16384;
constexpr std::uint32_t kExponentHigh = 16445;
constexpr std::uint64_t kSpecMax = std::uint64_t{1} << 58;
constexpr std::int64_t kWavDataOffset = 44;   // RIFF, fmt and data headers of the plainest WAV
constexpr std::int64_t kAiffDataOffset = 54;  // FORM, COMM and SSND headers of the plainest AIFF

std::string num(std::int64_t v) { return compat::str_i64(v); }

bool accepts(const std::vector<std::int32_t>& widths, std::int64_t channels) {
  for (std::int32_t w : widths)
    if (w == channels) return true;
  return false;
}

std::uint16_t u16_le(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint64_t be(std::string_view b, std::size_t at, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::int16_t i16_be(std::string_view b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(be(b, at, 2)));
}

// What the chunk walk found.
struct Chunks {
  bool format_seen = false;  // fmt (WAV) or COMM (AIFF)
  Bytes format;
  std::int64_t data_length = 0;
};

std::string read_at(const ac::Machine& machine, const std::string& path, std::uint64_t offset,
                    std::uint64_t count) {
  std::string out;
  sysutil::read_range_or_raise(machine, path, offset, count, out);
  return out;
}

// Lists every chunk after the 12-byte header and keeps the ones the probe reads. Each read is
// its own open, so that only the headers and the few small bodies are ever read.
Chunks walk_chunks(const ac::Machine& machine, AudioProbe& probe, std::uint64_t file_size) {
  Chunks found;
  const bool aiff = probe.is_aiff;
  for (std::uint64_t pos = kHeaderSize; file_size >= pos + kChunkHeader;) {
    const std::string head = read_at(machine, probe.path, pos, kChunkHeader);
    const std::string id = head.substr(0, 4);
    if (probe.chunk_ids.size() == kMaxChunks)
      throw ex::Refuse{compat::format(kManyChunks, kMaxChunks)};
    probe.chunk_ids.push_back(compat::latin1_to_utf8(id));
    if (head.size() < kChunkHeader) break;  // the file shrank while it was read
    const std::uint64_t size = aiff ? be(head, 4, 4) : compat::read_u32_le(head.data() + 4);
    const std::uint64_t body = pos + kChunkHeader;
    if (!aiff && id == "fmt ") {
      found.format = read_at(machine, probe.path, body, std::min(size, kBlockMax));
      found.format_seen = true;
    } else if (!aiff && id == "data" && !probe.has_data) {
      probe.data_offset = static_cast<std::int64_t>(body);
      probe.has_data = true;
      found.data_length = static_cast<std::int64_t>(std::min(size, file_size - body));
    } else if (aiff && id == "COMM") {
      found.format = read_at(machine, probe.path, body, std::min(size, kBlockMax));
      found.format_seen = true;
    } else if (aiff && id == "SSND" && !probe.has_data) {
      const std::string fields = read_at(machine, probe.path, body, 8);
      if (fields.size() < 8) compat::crash(kCutSsnd);
      const std::uint64_t offset = be(fields, 0, 4);
      probe.data_offset = static_cast<std::int64_t>(pos + offset + 16);
      probe.has_data = true;
      found.data_length =
          std::min(static_cast<std::int64_t>(size) - 8 - static_cast<std::int64_t>(offset),
                   static_cast<std::int64_t>(file_size) - probe.data_offset);
    } else if (id == "umid") {
      probe.umid = read_at(machine, probe.path, body, std::min(size, kBlockMax));
      probe.umid_read = true;
    } else if (!aiff && id == "bext") {
      probe.bext = read_at(machine, probe.path, body, std::min(size, kBextMax));
      probe.bext_read = true;
    }
    pos = body + size + (size & 1);
  }
  return found;
}

void read_wav_fields(AudioProbe& probe, const Chunks& found) {
  const Bytes& fmt = found.format;
  if (!found.format_seen || fmt.size() < 16 || !probe.has_data) throw ex::Refuse{kWavNoChunks};
  std::uint16_t tag = u16_le(fmt, 0);
  const std::uint16_t channels = u16_le(fmt, 2);
  const std::uint32_t rate = compat::read_u32_le(fmt.data() + 4);
  const std::uint16_t align = u16_le(fmt, 12);
  const std::uint16_t bits = u16_le(fmt, 14);
  if (tag == kTagExtensible && fmt.size() >= 26) tag = u16_le(fmt, 24);  // the sub-format GUID
  if (tag != kTagPcm && tag != kTagFloat) throw ex::Refuse{compat::format(kWavTag, num(tag))};
  const bool bits_taught = tag == kTagPcm ? bits == 16 || bits == 24 : bits == 32;
  if (!bits_taught) throw ex::Refuse{compat::format(kWavBits, num(tag), num(bits))};
  if (!accepts(probe.widths, channels) || channels * (bits / 8) != align)
    throw ex::Refuse{
        compat::format(kWavWidth, num(channels), num(bits), widths_word(probe.widths))};
  // A block align of 0 (a width list holding 0) holds no sample either.
  if (align == 0 || found.data_length == 0 || found.data_length % align != 0)
    throw ex::Refuse{kWavData};
  probe.is_float = tag == kTagFloat;
  probe.channels = channels;
  probe.rate = rate;
  probe.bits = bits;
  probe.frames = static_cast<std::uint64_t>(found.data_length) / align;
}

void read_aiff_fields(AudioProbe& probe, const Chunks& found) {
  const Bytes& comm = found.format;
  if (!found.format_seen || comm.size() < 18 || !probe.has_data) throw ex::Refuse{kAiffNoChunks};
  const std::int16_t channels = i16_be(comm, 0);
  const std::uint64_t frames = be(comm, 2, 4);
  const std::int16_t bits = i16_be(comm, 6);
  const std::uint32_t exponent = static_cast<std::uint32_t>(be(comm, 8, 2)) & 0x7fff;
  const std::uint64_t mantissa = be(comm, 10, 8);
  if (mantissa == 0 || exponent < kExponentLow || exponent > kExponentHigh)
    throw ex::Refuse{kAiffNoRate};
  const double rate = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 16446);
  // A mantissa within 2^10 of 2^64 rounds up to 2^64 as a double, so the largest exponent can
  // still give 2^63, which no signed 64-bit rate holds.
  if (rate >= 9223372036854775808.0) throw ex::Refuse{kAiffNoRate};
  if (rate != std::floor(rate)) throw ex::Refuse{kAiffRate + compat::repr_float(rate)};
  if (bits != 16 && bits != 24) throw ex::Refuse{compat::format(kAiffBits, num(bits))};
  if (!accepts(probe.widths, channels))
    throw ex::Refuse{compat::format(kAiffWidth, num(channels), widths_word(probe.widths))};
  const std::int64_t needed =
      static_cast<std::int64_t>(channels) * (bits / 8) * static_cast<std::int64_t>(frames);
  if (frames == 0 || needed > found.data_length)
    throw ex::Refuse{
        compat::format(kAiffData, num(static_cast<std::int64_t>(frames)), num(found.data_length))};
  probe.channels = channels;
  probe.rate = static_cast<std::int64_t>(rate);
  probe.bits = bits;
  probe.frames = frames;
}

// One field of the offline facts text: blanks around, a sign, digits with single underscores between
// them. False for anything else; too_large when the magnitude passes 2^58.
bool spec_field(std::string_view text, std::int64_t& value, bool& too_large) {
  const std::string_view blanks = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  bool digit_before = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      if (!digit_before || i + 1 == text.size() || text[i + 1] < '0' || text[i + 1] > '9')
        return false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digit_before = true;
    // Past 2^58 the exact value no longer matters: only that it is too large.
    if (magnitude <= kSpecMax) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!digit_before) return false;
  too_large = too_large || magnitude > kSpecMax;
  const std::int64_t m = static_cast<std::int64_t>(std::min(magnitude, kSpecMax + 1));
  value = negative ? -m : m;
  return true;
}
}  // namespace

std::string widths_word(const std::vector<std::int32_t>& widths) {
  return widths.size() == 1 && widths[0] == 1 ? "mono" : "stereo";
}

AudioProbe probe_audio_file(const ac::Machine& machine, std::string_view path,
                            const std::vector<std::int32_t>& widths) {
  AudioProbe probe;
  probe.widths = widths;
  probe.path = machine.abs_path(path);
  if (!machine.is_file(probe.path)) throw ex::Refuse{kNoFile + probe.path};
  // A device or a pipe the project names is refused before a byte of it is asked for.
  const sysutil::FileKind kind = sysutil::readable_file(probe.path);
  if (kind == sysutil::FileKind::Device || kind == sysutil::FileKind::Pipe ||
      kind == sysutil::FileKind::Other)
    throw ex::Refuse{kNotRegular};
  std::uint64_t file_size = 0;
  if (!machine.file_size(probe.path, file_size)) compat::crash(kNoSize + probe.path);

  // The size fields of the RIFF and FORM headers are not used: the walk goes by the file's.
  const std::string head = read_at(machine, probe.path, 0, kHeaderSize);
  const bool full = head.size() == kHeaderSize;
  if (full && head.compare(0, 4, "FORM") == 0 && head.compare(8, 4, "AIFF") == 0) {
    probe.is_aiff = true;
  } else if (!full || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) {
    throw ex::Refuse{kContainer};
  }

  const Chunks found = walk_chunks(machine, probe, file_size);
  if (probe.is_aiff)
    read_aiff_fields(probe, found);
  else
    read_wav_fields(probe, found);

  if (!machine.file_times(probe.path, probe.write_time, probe.creation_time))
    compat::crash(kNoTimes + probe.path);
  audio_file_location(machine, probe);
  return probe;
}

AudioProbe parse_offline_spec(const ac::Machine& machine, std::string_view path,
                              std::string_view spec, const std::vector<std::int32_t>& widths) {
  AudioProbe probe;
  probe.widths = widths;
  const std::vector<std::string> pieces = str_split(spec, ',');
  std::int64_t values[4] = {0, 0, 0, 0};
  bool too_large = false;
  bool formed = pieces.size() == 4;
  for (std::size_t i = 0; formed && i < 4; ++i)
    formed = spec_field(pieces[i], values[i], too_large);
  if (!formed) throw ex::Refuse{kSpecForm + compat::repr_str(spec)};
  if (too_large) throw ex::Refuse{kSpecLarge + compat::repr_str(spec)};

  probe.path = machine.abs_path(path);
  if (machine.is_file(probe.path)) throw ex::Refuse{kSpecOnDisk + probe.path};
  probe.offline = true;
  probe.is_aiff = sysutil::path_ends_with(machine, probe.path, ".aif") ||
                  sysutil::path_ends_with(machine, probe.path, ".aiff");
  probe.is_float = false;
  const auto [channels, rate, bits, frames] = values;
  if (!accepts(widths, channels))
    throw ex::Refuse{compat::format(kSpecWidth, num(channels), widths_word(widths))};
  if (frames <= 0 || rate <= 0 || (bits != 16 && bits != 24))
    throw ex::Refuse{compat::format(kSpecFacts, num(bits), num(rate), num(frames))};
  probe.channels = static_cast<std::int32_t>(channels);  // one of the accepted widths
  probe.rate = rate;
  probe.bits = static_cast<std::int32_t>(bits);
  probe.frames = static_cast<std::uint64_t>(frames);
  probe.has_data = true;
  probe.data_offset = probe.is_aiff ? kAiffDataOffset : kWavDataOffset;
  probe.write_time = probe.creation_time = 0;
  audio_file_location(machine, probe);
  return probe;
}

}  // namespace korrin
