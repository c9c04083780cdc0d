// Module decodecopy: converted, float and decoded copies into "Audio Files", their notes and
// their names.
//
// Sizes are judged before the work: a copy whose size fields would pass 4 GiB is refused with
// the writer's message instead of being written with wrapped fields, and a file at 0 Hz never
// reaches libsoxr. libsndfile opens the file by its UTF-8 path (platform/sndfile_open.h);
// its frames are read a piece at a time, so a damaged frame count asks for no memory the file
// does not fill. No copy is held whole: converted, float and decoded copies are made from
// their source as they are written into "Audio Files" (module streamcopy), a decoded file
// being decoded once to count it and once more as its copy is written.
#include "media/ptx_decodecopy.h"

#include "platform/sndfile_open.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/native_path.h"
#include "platform/write_failure.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_mp3start.h"
#include "media/ptx_resample.h"
#include "media/ptx_streamcopy.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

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
constexpr const char* kTheCopy = "the copy ";
constexpr const char* kNotPlainName = "the copy's name %s is not one file name";

constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kFloat = 3;
constexpr std::uint32_t kExtensible = 0xFFFE;
constexpr std::uint64_t kMostChannels = 8;
constexpr sf_count_t kReadFrames = sf_count_t{1} << 16;
constexpr const char* kBackwards = "RuntimeError: a decoded copy is read in order";
constexpr const char* kDecodedShort =
    "libsndfile does not read it (it gave fewer frames the second time it was decoded)";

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

// F x target / R + 0.5, truncated (R is never 0 here: the conversion refuses it first).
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

// Where a conversion whose copy has no place goes: nowhere.
class Discarded final : public ConvertedSink {
 public:
  void append(std::string_view) override {}
  void write_header(std::string_view) override {}
};

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// A file read through libsndfile from its start, a block of frames at a time, as 32-bit floats.
// The frames to read are the file's own count from where it starts; a copy that, with the
// silence ahead of it, would be too long for a WAV's fields is refused (sr::Bad) before a
// sample is read, or as soon as they pass the limit when the file's count understates them.
class SoundReader {
 public:
  SoundReader(const std::string& path, std::uint64_t silence) : silence_(silence) {
    SF_INFO info{};
    file_.reset(platform::sound_file_open(path, SFM_READ, &info));
    if (!file_) {
      int code = sf_error(nullptr);
      const char* text = code ? sf_error_number(code) : kGarbled;
      throw dc::Bad{compat::format(kOpenFailed, compat::repr_str(path), text)};
    }
    n_ = info.frames;
    seekable_ = info.seekable;
    if (seekable_) {
      sf_seek(file_.get(), 0, SEEK_SET);
      position_ = sf_seek(file_.get(), 0, SEEK_CUR);
      n_ = std::min(info.frames, info.frames - position_);
    }
    channels = static_cast<std::uint64_t>(std::max(info.channels, 0));
    rate = static_cast<std::uint64_t>(std::max(info.samplerate, 0));
    if (n_ > 0) check_fits(static_cast<std::uint64_t>(n_));
  }

  // The next block (up to kReadFrames frames) into out, which holds a block; the frames read,
  // 0 once the file has given all it holds.
  std::uint64_t next(float* out) {
    if (ended_ || done_ >= n_ || channels == 0) return 0;
    sf_count_t want = std::min(kReadFrames, n_ - done_);
    sf_count_t got = std::max<sf_count_t>(sf_readf_float(file_.get(), out, want), 0);
    done_ += got;
    check_fits(static_cast<std::uint64_t>(done_));
    ended_ = got < want;
    return static_cast<std::uint64_t>(got);
  }

  // After the last block: libsndfile's error (dc::Bad), then the file left where it ends.
  void finish() {
    if (int error = sf_error(file_.get()))
      throw dc::Bad{compat::format(kReadFailed, sf_error_number(error))};
    if (seekable_) sf_seek(file_.get(), position_ + done_, SEEK_SET);
  }

  std::uint64_t channels = 0;
  std::uint64_t rate = 0;

 private:
  void check_fits(std::uint64_t frames) const {
    const AudioFormat float_wav{true, 3, 32};
    AudioWriter::check_fits(float_wav, channels, rate, (frames + silence_) * channels);
  }

  std::unique_ptr<SNDFILE, SndfileCloser> file_;
  std::uint64_t silence_;
  sf_count_t n_ = 0, done_ = 0, position_ = 0;
  bool seekable_ = false, ended_ = false;
};

// What decoding the file gives, counted without keeping a sample: the first of the two passes
// a decoded copy takes, which finds every refusal before anything is written.
struct Decoded {
  std::uint64_t channels = 0;
  std::uint64_t rate = 0;
  std::uint64_t frames = 0;  // decoded, without the silence
};

Decoded count_decoded(const std::string& path, std::uint64_t silence) {
  SoundReader reader(path, silence);
  std::vector<float> block(static_cast<std::size_t>(kReadFrames * reader.channels));
  Decoded out{reader.channels, reader.rate, 0};
  while (std::uint64_t got = reader.next(block.data())) out.frames += got;
  reader.finish();
  return out;
}

// The decoded copy as a file read through ranges: a float WAV's header, the silence ahead and
// the frames decoded again from the file (the second pass), made as they are read. The samples
// are read in order, as the rate conversion and the copy read them; the file gives exactly the
// frames the first pass counted.
class DecodedFile final : public AudioBytes {
 public:
  DecodedFile(const std::string& path, Bytes header, std::uint64_t silence, const Decoded& decoded)
      : reader_(path, silence), header_(std::move(header)),
        silence_bytes_(silence * decoded.channels * 4),
        decoded_bytes_(decoded.frames * decoded.channels * 4),
        block_(static_cast<std::size_t>(kReadFrames * decoded.channels)) {}

  std::uint64_t size() override { return header_.size() + silence_bytes_ + decoded_bytes_; }

  std::string_view range(std::uint64_t at, std::uint64_t n) override {
    const std::uint64_t size = this->size();
    if (at >= size) return {};
    n = std::min(n, size - at);
    out_.clear();
    for (std::uint64_t end = at + n; at < end;) {
      if (at < header_.size()) {
        const std::uint64_t k = std::min<std::uint64_t>(end, header_.size()) - at;
        out_.append(header_, at, k);
        at += k;
      } else if (at < header_.size() + silence_bytes_) {
        const std::uint64_t k = std::min(end, header_.size() + silence_bytes_) - at;
        out_.append(k, '\0');
        at += k;
      } else {
        const std::uint64_t k = end - at;
        append_decoded(at - header_.size() - silence_bytes_, k);
        at += k;
      }
    }
    return out_;
  }

 private:
  // Decoded bytes [from, from + k) onto out_, decoding on as far as they reach.
  void append_decoded(std::uint64_t from, std::uint64_t k) {
    if (from < pending_at_) compat::crash(kBackwards);
    while (pending_at_ + pending_.size() < from) {  // bytes passed over are decoded all the same
      pending_at_ += pending_.size();
      pending_.clear();
      decode_block();
    }
    pending_.erase(0, from - pending_at_);
    pending_at_ = from;
    while (pending_.size() < k) decode_block();
    out_.append(pending_, 0, k);
  }

  // The next block's floats as little-endian bytes after the pending ones.
  void decode_block() {
    const std::uint64_t got = reader_.next(block_.data());
    if (got == 0) throw sr::Unread{kDecodedShort};
    const std::size_t at = pending_.size();
    pending_.resize(at + got * reader_.channels * 4);
    char* p = pending_.data() + at;
    for (std::uint64_t i = 0; i < got * reader_.channels; ++i, p += 4) {
      std::uint32_t u;
      std::memcpy(&u, &block_[i], 4);
      for (int b = 0; b < 4; ++b) p[b] = static_cast<char>((u >> (8 * b)) & 0xff);
    }
  }

  SoundReader reader_;
  Bytes header_;
  std::uint64_t silence_bytes_, decoded_bytes_;
  std::vector<float> block_;
  std::string pending_;  // decoded bytes from pending_at_ on, not handed out yet
  std::uint64_t pending_at_ = 0;
  std::string out_;
};

// The answer of a copy that could not be written.
std::string not_written(std::string_view why) { return compat::format(kNotWritten, why); }

// A copy written: the source's file in the session is the copy, made from a file at the rate.
void record_copy(MediaCopies& copies, const std::string& source, const std::string& path,
                 std::uint64_t rate) {
  copies.paths_used[source] = path;
  copies.copies_written.insert(path);
  copies.copy_rates[path] = static_cast<std::uint32_t>(rate);
}

// The path of a copy in "Audio Files", the folders made before the first copy; false with the
// error when the name is no plain name or there is no media host. Folders the system does not
// make end the run (platform::WriteRefused, with the host's note).
bool copy_path(MediaCopies& copies, std::string_view name, std::string& out_path,
               std::string& error) {
  // The names come from the sources' last path components; one that is not a plain name
  // would place the copy outside "Audio Files".
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    error = compat::format(kNotPlainName, compat::repr_str(name));
    return false;
  }
  if (!copies.folder_made) {
    if (!copies.host) {
      if (error.empty()) error = kNoFolder;
      return false;
    }
    std::string note;
    if ((!copies.session_folder.empty() && !copies.host->make_dir(copies.session_folder, note)) ||
        !copies.host->make_dir(copies.audio_folder, note))
      throw platform::WriteRefused{note.empty() ? std::string(kNoFolder) : note};
    copies.folder_made = true;
  }
  out_path = sysutil::path_join(copies.audio_folder, name);
  return true;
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

// A WAV or AIFF the probe accepts: nothing at the target rate, else a converted copy, read
// from the file and written into the copy a piece at a time. The source is the project's file
// (the copy is recorded for it), the file the one read (the source, or the file --map names
// for it), whose name the copy takes; abs is the file's absolute path, as the notes name it.
std::string converted_copy(const ac::Machine& machine, MediaCopies& copies,
                           const std::string& source, const std::string& file_path,
                           const std::string& abs, const AudioProbe& probe,
                           std::uint32_t target, bool session) {
  const std::string base = sysutil::basename(file_path);
  if (probe.rate == static_cast<std::int64_t>(target))
    return audio_name_clash(machine, copies, source, base, false);
  const auto rate = static_cast<std::uint64_t>(probe.rate);
  // A file at 0 Hz is refused by the conversion below; no note claims it was converted.
  if (rate != 0) copies.notes.push_back(rate_note(abs, rate, target, session));
  const std::string name = own_copy_name(machine, copies, source, abs, base);
  SourceFile file;
  std::string error;
  if (!file.open(abs, error)) return not_converted(target, error);
  const std::uint64_t planned = planned_frames(probe.frames, target, rate);
  const ConvertedCopy copy =
      write_converted_copy(copies, file, abs, target, &planned, [&] { return name; });
  if (!copy.answer.empty()) return copy.answer;
  record_copy(copies, source, copy.path, rate);
  ++copies.converted_count;
  return {};
}

// A WAV of 32-bit integer PCM, which the probe refuses: a 32-bit float copy, made from the file
// as it is written (and converted as it is made when the rate differs), never held whole. Any
// other file the probe refused gets an empty answer here (the clips element's own probe reports
// it), as does one that cannot be read while its chunks are walked.
std::string float_copy(const ac::Machine& machine, MediaCopies& copies, const std::string& source,
                       const std::string& file_path, const std::string& abs,
                       std::uint32_t target, bool session) {
  SourceFile file;
  std::string unread;
  if (!file.open(abs, unread)) return {};
  const std::uint64_t length = file.size();
  bool has_fmt = false, has_data = false;
  std::uint32_t tag = 0, bits = 0;
  std::uint64_t channels = 0, rate = 0, data_at = 0, data_size = 0;
  try {
    const std::string head(file.range(0, 12));
    if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0)
      return {};
    for (std::uint64_t at = 12; at + 8 <= length;) {
      // The chunk's header and the fields of a "fmt " body, cut at the end of the file.
      const std::string chunk(file.range(at, 34));
      std::uint64_t size = compat::read_u32_le(chunk.data() + 4);
      if (chunk.compare(0, 4, "fmt ") == 0 && at + 24 <= length) {
        has_fmt = true;
        tag = compat::struct_unpack_u16_le(chunk, 8);
        channels = compat::struct_unpack_u16_le(chunk, 10);
        rate = compat::read_u32_le(chunk.data() + 12);
        bits = compat::struct_unpack_u16_le(chunk, 22);
        if (tag == kExtensible && size > 25 && at + 34 <= length)
          tag = compat::struct_unpack_u16_le(chunk, 32);
      } else if (chunk.compare(0, 4, "data") == 0) {
        has_data = true;
        data_at = at + 8;
        data_size = std::min(size, length - data_at);
        break;
      }
      at += 8 + size + (size & 1);
    }
  } catch (const sr::Unread&) {
    return {};
  }
  if (!has_data || !has_fmt || tag != kPcm || bits != 32 || channels < 1 ||
      channels > kMostChannels || rate == 0 || data_size < 4 * channels)
    return {};
  const std::uint64_t count = data_size / (4 * channels) * channels;
  Bytes header;
  try {
    header = float_wav_header(count, channels, rate);
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  SplicedFile copy(std::move(header), file, data_at, count * 4,
                   SplicedFile::Samples::IntegerToFloat);
  copies.notes.push_back(
      compat::format(kIntegerNote, abs, compat::str_u64(channels), compat::str_u64(rate)));
  const std::string base = sysutil::basename(file_path);
  if (rate != target) copies.notes.push_back(rate_note(abs + kFloatCopy, rate, target, session));
  std::string path;
  std::string answer = write_made_copy(
      copies, copy, base, rate, target, nullptr,
      [&] { return own_copy_name(machine, copies, source, abs, base); }, path);
  if (!answer.empty()) return answer;
  record_copy(copies, source, path, rate);
  return {};
}

// An MP3, FLAC, Ogg Vorbis or Opus file: decoded to a 32-bit float WAV named after it. The
// file is decoded twice, never held: once to count its frames and find every refusal, once as
// the copy is written (and converted as it is made when the rate differs).
std::string decoded_copy(const ac::Machine& machine, MediaCopies& copies, const std::string& source,
                         const std::string& file_path, const std::string& abs,
                         std::string_view kind, std::uint32_t target, bool session) {
  // A missing file has nothing to copy: the clips element's check of the item's files names it
  // missing, as it names a missing WAV.
  if (!machine.is_file(abs)) return {};
  std::uint64_t silence = 0;
  Decoded decoded;
  try {
    if (kind == "MP3") {
      MachineSrc head(machine, abs);
      silence = mp3_start_frames(head);
    }
    decoded = count_decoded(abs, silence);
  } catch (const dc::Bad& e) {
    return e.message;
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  const std::string stem = sysutil::strip_ext(sysutil::basename(file_path));
  std::string name = stem + ".wav";
  for (std::uint64_t n = 2; copies.decoded_names.count(machine.fold_case(name)); ++n)
    name = numbered_copy_name(stem + ".wav", n);
  copies.decoded_names.insert(machine.fold_case(name));

  const std::uint64_t channels = decoded.channels, rate = decoded.rate;
  Bytes header;
  try {
    header = float_wav_header((decoded.frames + silence) * channels, channels, rate);
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  const std::uint64_t frames = channels == 0 ? 0 : decoded.frames + silence;
  std::string note = compat::format(kDecodedNote, abs, kind_shown(kind), compat::str_u64(rate),
                                    compat::str_u64(channels));
  if (silence != 0) note += compat::format(kSilenceAhead, compat::str_u64(silence));
  copies.notes.push_back(note + kAsReaperPlays);
  ++copies.decoded_count;
  if (rate != target && rate != 0)
    copies.notes.push_back(rate_note(abs + kDecodedCopy, rate, target, session));
  std::string clash = audio_name_clash(machine, copies, source, name, true);
  if (!clash.empty()) return clash;
  std::string path;
  try {
    DecodedFile copy(abs, std::move(header), silence, decoded);
    const std::uint64_t planned = rate == 0 ? 0 : planned_frames(frames, target, rate);
    std::string answer = write_made_copy(copies, copy, name, rate, target, &planned,
                                         [&] { return name; }, path);
    if (!answer.empty()) return answer;
  } catch (const dc::Bad& e) {
    return e.message;
  } catch (const sr::Bad& e) {
    return not_written(e.message);
  }
  record_copy(copies, source, path, rate);
  return {};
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
  // The file read is the one the conversion's path table gives for the source (the --map
  // target), else the source itself; the answer and the copy are the source's.
  const auto mapped = copies.paths_used.find(path);
  const std::string file = mapped == copies.paths_used.end() ? path : mapped->second;
  const std::string abs = machine.abs_path(file);
  std::string answer;
  if (kind == "WAVE") {
    bool accepted = false;
    AudioProbe probe;
    for (const std::vector<std::int32_t>& widths : kProbeWidths) {
      try {
        probe = probe_audio_file(machine, file, widths);
        accepted = true;
        break;
      } catch (const ex::Refuse&) {
      } catch (const ex::Crash&) {
      }
    }
    answer = accepted ? converted_copy(machine, copies, path, file, abs, probe, target, session)
                      : float_copy(machine, copies, path, file, abs, target, session);
  } else if (is_decoded_kind(kind)) {
    answer = decoded_copy(machine, copies, path, file, abs, kind, target, session);
  }
  if (!answer.empty()) copies.refusals[path] = answer;
  return answer;
}

ConvertedCopy write_converted_copy(MediaCopies& copies, AudioBytes& file, std::string_view label,
                                   std::uint32_t target, const std::uint64_t* planned,
                                   const std::function<std::string()>& name) {
  ConvertedCopy out;
  std::string error;
  try {
    RateConversion conversion(file, label, target);
    // The copy is made before the work and filled as it goes. One whose name is no file name
    // still lets the conversion run to its end, into nothing, so that a count of frames other
    // than the planned one is the answer, as it is for a copy that could be written.
    const bool placed = copy_path(copies, name(), out.path, error);
    CopyFile copy;
    Discarded nothing;
    if (placed) copy.open(out.path);
    const std::uint64_t frames =
        conversion.run(placed ? static_cast<ConvertedSink&>(copy) : nothing);
    if (planned && frames != *planned) {
      out.answer = planned_frames_differ(frames, *planned);
      return out;
    }
    out.converted = true;
    if (!placed)
      out.answer = not_written(error);
    else
      copy.commit();
  } catch (const sr::Bad& e) {
    out.answer = not_converted(target, e.message);
  } catch (const sr::Unread& e) {
    out.answer = out.converted ? not_written(e.note) : not_converted(target, e.note);
  }
  return out;
}

std::string write_spliced_copy(MediaCopies& copies, AudioBytes& file, const std::string& name,
                               std::string& out_path) {
  std::string error;
  try {
    if (!write_copy_in_pieces(
            copies, name, [&file](ConvertedSink& copy) { copy_all(file, copy); }, out_path, error))
      return not_written(error);
  } catch (const sr::Unread& e) {
    return not_written(e.note);
  }
  return {};
}

std::string write_made_copy(MediaCopies& copies, AudioBytes& file, std::string_view label,
                            std::uint64_t rate, std::uint32_t target, const std::uint64_t* planned,
                            const std::function<std::string()>& name, std::string& out_path) {
  if (rate == target) return write_spliced_copy(copies, file, name(), out_path);
  ConvertedCopy converted = write_converted_copy(copies, file, label, target, planned, name);
  if (converted.converted) ++copies.converted_count;
  out_path = std::move(converted.path);
  return converted.answer;
}

bool write_copy_in_pieces(MediaCopies& copies, std::string_view name,
                          const std::function<void(ConvertedSink&)>& fill, std::string& out_path,
                          std::string& error) {
  if (!copy_path(copies, name, out_path, error)) return false;
  CopyFile copy;
  copy.open(out_path);
  fill(copy);
  copy.commit();
  return true;
}

bool MediaCopies::write_file(std::string_view name, std::string_view bytes, std::string& out_path,
                             std::string& error) {
  if (!copy_path(*this, name, out_path, error)) return false;
  platform::write_whole_file(kTheCopy, out_path, bytes);
  return true;
}

}  // namespace korrin
