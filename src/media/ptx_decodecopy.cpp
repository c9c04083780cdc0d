// Module decodecopy: converted, float and decoded copies into "Audio Files", their notes and
// their names.
//
// Sizes are judged before the work: a copy whose size fields would pass 4 GiB is refused with
// the writer's message instead of being written with wrapped fields, and a file at 0 Hz never
// reaches libsoxr. libsndfile opens the file by its UTF-8 path (platform/sndfile_open.h);
// its frames are read a piece at a time, so a damaged frame count asks for no memory the file
// does not fill.
#include "media/ptx_decodecopy.h"

#include "platform/sndfile_open.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/native_path.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_mp3start.h"
#include "media/ptx_resample.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kVorbisShown = "OGG Vorbis";
constexpr const char* kOpusShown = "OGG Opus";
constexpr const char* kNotConverted = "not converted to %s Hz (%s)";
constexpr const char* kFramesDiffer = "converted to %s frames where %s were planned";
constexpr const char* kNotWritten = "its copy not written (%s)";
constexpr const char* kIntegerNote =
    "%s is a 32-bit INTEGER PCM WAV (%s channel(s), %s Hz), which Pro Tools has no format for: "
    "its copy for the session is written as a 32-bit FLOAT WAV (each sample divided by 2^31 and "
    "held as a float: as precise as 24 bit at full scale and finer where the audio is quiet), "
    "the audio unchanged";
constexpr const char* kFloatCopy = " (its float copy)";
constexpr const char* kDecodedCopy = " (its decoded copy)";
constexpr const char* kMissing =
    "the item is not in the session: the file is %s, which Pro Tools does not play; the "
    "converter writes a WAV copy of it, and that copy is made from the file";
constexpr const char* kDecodedNote =
    "%s (%s, %s Hz, %s channel(s)) is DECODED (libsndfile) to a WAV copy for the session, "
    "32-bit float";
constexpr const char* kSilenceAhead =
    "; %s frames of silence ahead of the decoded audio, where REAPER starts an MP3 (measured)";
constexpr const char* kAsReaperPlays = ", as REAPER plays it";
constexpr const char* kClash =
    "two different files named %s (%s and %s): both would be one file in the session's Audio "
    "Files; the first is written";
constexpr const char* kRenamedCopy =
    "%s: its copy in the session's Audio Files is named %s, as another file of the project "
    "is named %s";
constexpr const char* kOpenFailed = "libsndfile does not read it (Error opening %s: %s)";
constexpr const char* kReadFailed = "libsndfile does not read it (%s)";
constexpr const char* kGarbled = "(Garbled error message from libsndfile)";
constexpr const char* kNoFolder = "no folder for the session's Audio Files";
constexpr const char* kCannotCreate = "cannot create ";
constexpr const char* kWriteFailed = "write failed on ";
constexpr const char* kNotPlainName = "the copy's name %s is not one file name";

constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kFloat = 3;
constexpr std::uint32_t kExtensible = 0xFFFE;
constexpr std::uint64_t kMostChannels = 8;
constexpr double kIntScale = 1.0 / 2147483648.0;  // 2^-31
constexpr sf_count_t kReadFrames = sf_count_t{1} << 16;

const std::array<std::vector<std::int32_t>, 3> kProbeWidths = {
    std::vector<std::int32_t>{1}, std::vector<std::int32_t>{2},
    std::vector<std::int32_t>{3, 4, 5, 6, 7, 8}};

// The kind as notes name it.
std::string kind_shown(std::string_view kind) {
  if (kind == "VORBIS") return kVorbisShown;
  if (kind == "OPUS") return kOpusShown;
  return std::string(kind);
}

std::string not_converted(std::uint32_t target, std::string_view why) {
  return compat::format(kNotConverted, compat::str_u32(target), why);
}

std::string planned_frames_differ(std::uint64_t frames, std::uint64_t planned) {
  return compat::format(kFramesDiffer, compat::str_u64(frames), compat::str_u64(planned));
}

// F x target / R + 0.5, truncated (R is never 0 here: convert_rate refuses it first).
std::uint64_t planned_frames(std::uint64_t frames, std::uint32_t target, std::uint64_t rate) {
  return static_cast<std::uint64_t>(
      static_cast<double>(frames) * target / static_cast<double>(rate) + 0.5);
}

// A byte source over the machine's reads, for the MP3 measurement.
class MachineSrc final : public Src {
 public:
  MachineSrc(const ac::Machine& machine, std::string path)
      : machine_(machine), path_(std::move(path)) {}
  std::string read(std::uint64_t offset, std::uint64_t n) override {
    std::string out;
    if (!machine_.read_file(path_, offset, n, out)) out.clear();
    return out;
  }
  std::uint64_t size() override {
    std::uint64_t size = 0;
    return machine_.file_size(path_, size) ? size : 0;
  }

 private:
  const ac::Machine& machine_;
  std::string path_;
};

struct Decoded {
  std::uint64_t channels = 0;
  std::uint64_t rate = 0;
  std::vector<float> samples;
};

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// The file through libsndfile: every frame as 32-bit floats. A copy that, with the silence
// ahead of it, would be too long for a WAV's fields is refused (sr::Bad) before its samples
// are read, or as soon as they pass the limit when the file's frame count understates them.
Decoded decode_file(const std::string& path, std::uint64_t silence) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileCloser> file(
      platform::sound_file_open(path, SFM_READ, &info));
  if (!file) {
    int code = sf_error(nullptr);
    const char* text = code ? sf_error_number(code) : kGarbled;
    throw dc::Bad{compat::format(kOpenFailed, compat::repr_str(path), text)};
  }
  sf_count_t n = info.frames;
  sf_count_t position = 0;
  if (info.seekable) {
    sf_seek(file.get(), 0, SEEK_SET);
    position = sf_seek(file.get(), 0, SEEK_CUR);
    n = std::min(info.frames, info.frames - position);
  }
  Decoded out;
  out.channels = static_cast<std::uint64_t>(std::max(info.channels, 0));
  out.rate = static_cast<std::uint64_t>(std::max(info.samplerate, 0));
  const AudioFormat float_wav{true, 3, 32};
  auto check_fits = [&](std::uint64_t frames) {
    AudioWriter::check_fits(float_wav, out.channels, out.rate, (frames + silence) * out.channels);
  };
  if (n > 0) check_fits(static_cast<std::uint64_t>(n));
  sf_count_t done = 0;
  while (done < n && out.channels > 0) {
    sf_count_t want = std::min(kReadFrames, n - done);
    std::size_t at = out.samples.size();
    out.samples.resize(at + static_cast<std::size_t>(want) * out.channels);
    sf_count_t got =
        std::max<sf_count_t>(sf_readf_float(file.get(), out.samples.data() + at, want), 0);
    out.samples.resize(at + static_cast<std::size_t>(got) * out.channels);
    done += got;
    check_fits(static_cast<std::uint64_t>(done));
    if (got < want) break;
  }
  if (int error = sf_error(file.get()))
    throw dc::Bad{compat::format(kReadFailed, sf_error_number(error))};
  if (info.seekable) sf_seek(file.get(), position + done, SEEK_SET);
  return out;
}

// The answer of a copy that could not be written.
std::string not_written(std::string_view why) { return compat::format(kNotWritten, why); }

// The copy written and recorded; empty, or the answer when it could not be written.
std::string write_copy(MediaCopies& copies, const std::string& source, const std::string& name,
                       const Bytes& bytes, std::uint64_t rate) {
  std::string path, error;
  if (!copies.write_file(name, bytes, path, error)) return not_written(error);
  copies.paths_used[source] = path;
  copies.copies_written.insert(path);
  copies.copy_rates[path] = static_cast<std::uint32_t>(rate);
  return {};
}

// The name the source's copy takes: its own while no other source holds the name's stem,
// else the first numbered name whose stem no source holds, that no decoded copy took and that
// no file in "Audio Files" bears yet. The source holds the stem it takes; a numbered name gets
// its note.
std::string own_copy_name(const ac::Machine& machine, MediaCopies& copies,
                          const std::string& source, const std::string& abs,
                          const std::string& name) {
  if (audio_name_clash(machine, copies, source, name, true).empty()) return name;
  std::string numbered = take_numbered_name(
      copies, source, name, [&](std::string_view text) { return machine.fold_case(text); },
      [&](const std::string& candidate) {
        return machine.is_file(sysutil::path_join(copies.audio_folder, candidate));
      });
  copies.notes.push_back(renamed_copy_note(abs, numbered, name));
  return numbered;
}

// A WAV or AIFF the probe accepts: nothing at the target rate, else a converted copy.
std::string converted_copy(const ac::Machine& machine, MediaCopies& copies,
                           const std::string& source, const std::string& abs,
                           const AudioProbe& probe, std::uint32_t target, bool session) {
  const std::string base = sysutil::basename(source);
  if (probe.rate == static_cast<std::int64_t>(target))
    return audio_name_clash(machine, copies, source, base, false);
  const auto rate = static_cast<std::uint64_t>(probe.rate);
  // A file at 0 Hz is refused by the conversion below; no note claims it was converted.
  if (rate != 0) copies.notes.push_back(rate_note(abs, rate, target, session));
  const std::string name = own_copy_name(machine, copies, source, abs, base);
  Bytes bytes;
  std::string error;
  if (!sysutil::load_file(abs, bytes, error)) return not_converted(target, error);
  ConvertedFile converted;
  try {
    converted = convert_rate(bytes, abs, target);
  } catch (const sr::Bad& e) {
    return not_converted(target, e.message);
  }
  std::uint64_t planned = planned_frames(probe.frames, target, rate);
  if (converted.frames != planned) return planned_frames_differ(converted.frames, planned);
  std::string answer = write_copy(copies, source, name, converted.bytes, rate);
  if (answer.empty()) ++copies.converted_count;
  return answer;
}

// A WAV of 32-bit integer PCM, which the probe refuses: a 32-bit float copy. Any other file
// the probe refused gets an empty answer here (the clips element's own probe reports it).
std::string float_copy(const ac::Machine& machine, MediaCopies& copies, const std::string& source,
                       const std::string& abs, std::uint32_t target, bool session) {
  Bytes bytes;
  if (!sysutil::load_file_quiet(abs, bytes) || bytes.size() < 12 ||
      bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return {};
  const std::uint64_t length = bytes.size();
  const char* b = bytes.data();
  bool has_fmt = false, has_data = false;
  std::uint32_t tag = 0, bits = 0;
  std::uint64_t channels = 0, rate = 0, data_at = 0, data_size = 0;
  for (std::uint64_t at = 12; at + 8 <= length;) {
    std::uint64_t size = compat::read_u32_le(b + at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= length) {
      has_fmt = true;
      tag = compat::struct_unpack_u16_le(bytes, at + 8);
      channels = compat::struct_unpack_u16_le(bytes, at + 10);
      rate = compat::read_u32_le(b + at + 12);
      bits = compat::struct_unpack_u16_le(bytes, at + 22);
      if (tag == kExtensible && size > 25 && at + 34 <= length)
        tag = compat::struct_unpack_u16_le(bytes, at + 32);
    } else if (bytes.compare(at, 4, "data") == 0) {
      has_data = true;
      data_at = at + 8;
      data_size = std::min(size, length - data_at);
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (!has_data || !has_fmt || tag != kPcm || bits != 32 || channels < 1 ||
      channels > kMostChannels || rate == 0 || data_size < 4 * channels)
    return {};
  const std::uint64_t count = data_size / (4 * channels) * channels;
  std::vector<float> samples(count);
  for (std::uint64_t i = 0; i < count; ++i)
    samples[i] =
        static_cast<float>(compat::struct_unpack_i32_le(bytes, data_at + 4 * i) * kIntScale);
  Bytes().swap(bytes);
  Bytes copy;
  try {
    copy = write_float_wav(samples.data(), count, 0, channels, rate);
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  std::vector<float>().swap(samples);
  copies.notes.push_back(
      compat::format(kIntegerNote, abs, compat::str_u64(channels), compat::str_u64(rate)));
  const std::string base = sysutil::basename(source);
  if (rate != target) {
    copies.notes.push_back(rate_note(abs + kFloatCopy, rate, target, session));
    try {
      copy = convert_rate(copy, base, target).bytes;
    } catch (const sr::Bad& e) {
      return not_converted(target, e.message);
    }
    ++copies.converted_count;
  }
  return write_copy(copies, source, own_copy_name(machine, copies, source, abs, base), copy, rate);
}

// An MP3, FLAC, Ogg Vorbis or Opus file: decoded to a 32-bit float WAV named after it.
std::string decoded_copy(const ac::Machine& machine, MediaCopies& copies, const std::string& source,
                         const std::string& abs, std::string_view kind, std::uint32_t target,
                         bool session) {
  // Here only Vorbis is named as a note names it ("OPUS" stays the project's word).
  if (!machine.is_file(abs))
    return compat::format(kMissing,
                          kind == "VORBIS" ? std::string(kVorbisShown) : std::string(kind));
  std::uint64_t silence = 0;
  Decoded decoded;
  try {
    if (kind == "MP3") {
      MachineSrc head(machine, abs);
      silence = mp3_start_frames(head);
    }
    decoded = decode_file(abs, silence);
  } catch (const dc::Bad& e) {
    return e.message;
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  const std::string stem = sysutil::strip_ext(sysutil::basename(source));
  std::string name = stem + ".wav";
  for (std::uint64_t n = 2; copies.decoded_names.count(machine.fold_case(name)); ++n)
    name = numbered_copy_name(stem + ".wav", n);
  copies.decoded_names.insert(machine.fold_case(name));

  const std::uint64_t channels = decoded.channels, rate = decoded.rate;
  Bytes copy;
  try {
    copy = write_float_wav(decoded.samples.data(), decoded.samples.size(), silence * channels,
                           channels, rate);
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  const std::uint64_t frames = channels == 0 ? 0 : decoded.samples.size() / channels + silence;
  std::vector<float>().swap(decoded.samples);
  std::string note = compat::format(kDecodedNote, abs, kind_shown(kind), compat::str_u64(rate),
                                    compat::str_u64(channels));
  if (silence != 0) note += compat::format(kSilenceAhead, compat::str_u64(silence));
  copies.notes.push_back(note + kAsReaperPlays);
  ++copies.decoded_count;
  if (rate != target && rate != 0)
    copies.notes.push_back(rate_note(abs + kDecodedCopy, rate, target, session));
  std::string clash = audio_name_clash(machine, copies, source, name, true);
  if (!clash.empty()) return clash;
  if (rate != target) {
    ConvertedFile converted;
    try {
      converted = convert_rate(copy, name, target);
    } catch (const sr::Bad& e) {
      return not_converted(target, e.message);
    }
    std::uint64_t planned = planned_frames(frames, target, rate);
    if (converted.frames != planned) return planned_frames_differ(converted.frames, planned);
    copy = std::move(converted.bytes);
    ++copies.converted_count;
  }
  return write_copy(copies, source, name, copy, rate);
}
}  // namespace

std::string numbered_copy_name(std::string_view name, std::uint64_t n) {
  const std::string stem = sysutil::strip_ext(name);
  return stem + "_" + compat::str_u64(n) + std::string(name.substr(stem.size()));
}

std::string take_numbered_name(MediaCopies& copies, std::string_view source,
                               std::string_view name,
                               const std::function<std::string(std::string_view)>& fold,
                               const std::function<bool(const std::string&)>& taken) {
  std::uint64_t& n = copies.name_numbers[fold(sysutil::strip_ext(name))];
  for (n = std::max<std::uint64_t>(n, 1) + 1;; ++n) {
    std::string candidate = numbered_copy_name(name, n);
    std::string stem = fold(sysutil::strip_ext(candidate));
    if (copies.name_holders.count(stem) || copies.decoded_names.count(fold(candidate)) ||
        taken(candidate))
      continue;
    copies.name_holders[std::move(stem)] = std::string(source);
    return candidate;
  }
}

std::string renamed_copy_note(std::string_view source, std::string_view name,
                              std::string_view own_name) {
  return compat::format(kRenamedCopy, source, name, own_name);
}

bool is_decoded_kind(std::string_view kind) {
  return kind == "MP3" || kind == "FLAC" || kind == "VORBIS" || kind == "OPUS";
}

std::string audio_name_clash(const ac::Machine& machine, MediaCopies& copies,
                             std::string_view source, std::string_view copy_name,
                             bool writes_copy) {
  const std::string key = machine.fold_case(sysutil::strip_ext(copy_name));
  auto holder = copies.name_holders.find(key);
  if (holder == copies.name_holders.end()) {
    copies.name_holders[key] = std::string(source);
    return {};
  }
  const std::string& h = holder->second;
  if (h == source) return {};
  if (!writes_copy) {
    // The copy stage gives this file a name of its own.
    if (copies.copy_stage) return {};
    auto used = copies.paths_used.find(h);
    const std::string& file = used == copies.paths_used.end() ? h : used->second;
    if (!copies.copies_written.count(file)) return {};
  }
  return compat::format(kClash, copy_name, machine.abs_path(h), machine.abs_path(source));
}

std::string decode_copy(const ac::Machine& machine, MediaCopies& copies, std::string_view source,
                        std::string_view kind, std::uint32_t target, bool session) {
  const std::string path(source);
  auto refused = copies.refusals.find(path);
  if (refused != copies.refusals.end()) return refused->second;
  if (!copies.handled.insert(path).second) return {};
  const std::string abs = machine.abs_path(path);
  std::string answer;
  if (kind == "WAVE") {
    bool accepted = false;
    AudioProbe probe;
    for (const std::vector<std::int32_t>& widths : kProbeWidths) {
      try {
        probe = probe_audio_file(machine, path, widths);
        accepted = true;
        break;
      } catch (const ex::Refuse&) {
      } catch (const ex::Crash&) {
      }
    }
    answer = accepted ? converted_copy(machine, copies, path, abs, probe, target, session)
                      : float_copy(machine, copies, path, abs, target, session);
  } else if (is_decoded_kind(kind)) {
    answer = decoded_copy(machine, copies, path, abs, kind, target, session);
  }
  if (!answer.empty()) copies.refusals[path] = answer;
  return answer;
}

bool MediaCopies::write_file(std::string_view name, std::string_view bytes, std::string& out_path,
                             std::string& error) {
  // The names come from the sources' last path components; one that is not a plain name
  // would place the copy outside "Audio Files".
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    error = compat::format(kNotPlainName, compat::repr_str(name));
    return false;
  }
  if (!folder_made) {
    if (!host) {
      if (error.empty()) error = kNoFolder;
      return false;
    }
    if ((!session_folder.empty() && !host->make_dir(session_folder, error)) ||
        !host->make_dir(audio_folder, error)) {
      if (error.empty()) error = kNoFolder;
      return false;
    }
    folder_made = true;
  }
  out_path = sysutil::path_join(audio_folder, name);
  bool created = false;
  if (!sysutil::write_file(out_path, bytes, created)) {
    error = (created ? kWriteFailed : kCannotCreate) + out_path;
    return false;
  }
  return true;
}

}  // namespace korrin
