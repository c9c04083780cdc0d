// Module videoaudio: a video's decoded audio, handed in by the application that runs the
// converter, made into the copy the session places on an audio track.
//
// The converter decodes no video's sound itself. The application decodes it with the system's
// decoder into a 32-bit float WAV; the copy leaves out the encoder's priming at its start, as
// Pro Tools' own video import does, so that the sound lines up with the picture. The priming
// comes from the edit list of the video's sound track; a video that cannot be read for it is
// copied whole.
#include "media/ptx_videoaudio.h"

#include <algorithm>
#include <memory>

#include "platform/machine.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_decodecopy.h"
#include "media/ptx_mp4.h"
#include "media/ptx_resample.h"
#include "media/ptx_streamcopy.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_videoaudio_internal.h"
#include "platform/files.h"

namespace korrin {

namespace {

constexpr const char* kNoSound = "no sound of the video handed in";
constexpr const char* kNotRead = "the video's audio handed in is not read (%s)";
constexpr const char* kNotFloat = "the video's audio handed in is not a 32-bit float WAV";
constexpr const char* kTooLarge = "the video's audio decodes to more than a WAV file holds (4 GB)";
constexpr const char* kItsCopy = " (its decoded copy)";

// The copy of one video taken up for the first time, made from the handed-in WAV as it is
// written (and converted as it is made when the rate differs), never held whole.
std::string make_copy(const ac::Machine& machine, MediaCopies& copies, const std::string& video, std::uint32_t target,
                      bool session) {
  const std::string abs = machine.abs_path(video);
  const auto handed = copies.video_audio.find(machine.fold_case(abs));
  if (handed == copies.video_audio.end()) return kNoSound;
  const VideoAudio& audio = handed->second;
  SourceFile wav;
  std::string error;
  if (!wav.open(audio.wav_path, error)) return compat::format(kNotRead, error);
  videoaudio::FloatWav form;
  try {
    form = videoaudio::read_float_wav(wav);
  } catch (const sr::Unread& e) {
    return compat::format(kNotRead, e.note);
  }
  if (!form.taken) return kNotFloat;

  const std::int64_t priming = videoaudio::encoder_priming(copies.host, abs, audio.codec, form.rate);
  Bytes header;
  if (!videoaudio::copy_header(form, priming, header)) return kTooLarge;
  const std::uint64_t frame_bytes = std::uint64_t{4} * form.channels;
  const std::uint64_t skip = std::min<std::uint64_t>(form.frames, static_cast<std::uint64_t>(priming));
  SplicedFile copy(std::move(header), wav, form.data_start + skip * frame_bytes, (form.frames - skip) * frame_bytes,
                   SplicedFile::Samples::AsTheyAre);
  const std::string name = videoaudio::copy_name(machine, video, copies.decoded_names);
  const std::int64_t silence = audio.lead_frames > priming ? audio.lead_frames - priming : 0;
  copies.notes.push_back(videoaudio::copy_note(abs, audio.codec, form.rate, form.channels, priming, silence,
                                               audio.gap_count));
  ++copies.decoded_count;
  if (form.rate != target) copies.notes.push_back(rate_note(abs + kItsCopy, form.rate, target, session));
  const std::string clash = audio_name_clash(machine, copies, video, name, true);
  if (!clash.empty()) return clash;

  const auto planned = static_cast<std::uint64_t>(static_cast<double>(form.frames - skip) * target /
                                                  static_cast<double>(form.rate) + 0.5);
  std::string path;
  const std::string answer =
      write_made_copy(copies, copy, name, form.rate, target, &planned, [&] { return name; }, path);
  if (!answer.empty()) return answer;
  copies.paths_used[video] = path;
  copies.copies_written.insert(path);
  copies.copy_rates[path] = form.rate;
  return "";
}

}  // namespace

std::string video_audio_copy(const ac::Machine& machine, MediaCopies& copies, std::string_view video,
                             std::uint32_t target, bool session) {
  const std::string path(video);
  const auto refused = copies.refusals.find(path);
  if (refused != copies.refusals.end()) return refused->second;
  if (!copies.handled.insert(path).second) return "";
  const std::string answer = make_copy(machine, copies, path, target, session);
  if (!answer.empty()) copies.refusals[path] = answer;
  return answer;
}

namespace videoaudio {

namespace {

constexpr const char* kNote =
    "the audio of the video %s (%s, %lu Hz, %lu channel(s)) is DECODED by Windows Media Foundation, the decoder "
    "Windows carries, to a WAV copy for the session, 32-bit float";
constexpr const char* kNotePriming =
    ": the encoder's first %ld frames (its priming, which REAPER plays as a delay) are left out, as Pro Tools' own "
    "import of a video leaves them out, so the audio lines up with the picture %s ms earlier than in REAPER";
constexpr const char* kNoteSilence = "; %ld frames of silence ahead, where the audio's time stamps start";
constexpr const char* kNoteGaps =
    "; its time stamps hold %lu gap(s), written as silence (REAPER plays such a video that way from a place past "
    "its first 65535 frames, and without the gaps from its start)";

constexpr std::uint16_t kFloatTag = 3;
constexpr std::uint16_t kFloatBits = 32;
constexpr std::uint64_t kSampleBytes = 4;
// The most data a RIFF size field counts beside the 36 bytes of header.
constexpr std::uint64_t kLargestData = 4294967259u;
// An AAC encoder's usual priming, for an edit list that starts at the media's first sample.
constexpr std::int64_t kDefaultPriming = 2112;
constexpr double kLongestPriming = 4611686018427387904.0;  // 2^62

std::uint64_t le(std::string_view b, std::uint64_t at, unsigned width) { return compat::struct_unpack_le(b, at, width); }
std::uint64_t be(std::string_view b, std::uint64_t at, unsigned width) { return compat::struct_unpack_be(b, at, width); }

// The priming in seconds from the first edit whose media time is not -1; false when the
// track has none or its time scale is 0.
bool edit_seconds(Src& src, double& seconds) {
  mp4::Box moov;
  if (!mp4::boxes(src, 0, src.size(), "moov", moov)) return false;
  for (const mp4::Box& trak : mp4::box_at(src, moov.body_start, moov.end, "")) {
    if (trak.type != "trak") continue;
    mp4::Box mdia, hdlr;
    if (!mp4::boxes(src, trak.body_start, trak.end, "mdia", mdia)) continue;
    if (!mp4::boxes(src, mdia.body_start, mdia.end, "hdlr", hdlr)) continue;
    if (src.read(hdlr.body_start + 8, 4) != "soun") continue;
    mp4::Box mdhd, edts, elst;
    if (!mp4::boxes(src, mdia.body_start, mdia.end, "mdhd", mdhd)) return false;
    const bool long_header = sysutil::read_exact(src, mdhd.body_start, 1)[0] == 1;
    const std::uint64_t scale = be(sysutil::read_exact(src, mdhd.body_start + (long_header ? 20 : 12), 4), 0, 4);
    if (!mp4::boxes(src, trak.body_start, trak.end, "edts", edts)) return false;
    if (!mp4::boxes(src, edts.body_start, edts.end, "elst", elst)) return false;
    if (scale == 0) return false;
    const bool long_entries = sysutil::read_exact(src, elst.body_start, 1)[0] == 1;
    const std::uint64_t count = be(sysutil::read_exact(src, elst.body_start + 4, 4), 0, 4);
    const std::uint64_t size = long_entries ? 20 : 12;
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint64_t at = elst.body_start + 8 + k * size;
      // Every entry is read from the file: a count past its end ends in a short read.
      const std::int64_t media_time =
          long_entries ? static_cast<std::int64_t>(be(sysutil::read_exact(src, at + 8, 8), 0, 8))
                       : static_cast<std::int32_t>(be(sysutil::read_exact(src, at + 4, 4), 0, 4));
      if (media_time == -1) continue;
      seconds = static_cast<double>(media_time) / static_cast<double>(scale);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace

FloatWav read_float_wav(std::string_view bytes) {
  HeldBytes file(bytes);
  return read_float_wav(file);
}

FloatWav read_float_wav(AudioBytes& file) {
  FloatWav f;
  const std::uint64_t n = file.size();
  const std::string head(file.range(0, 12));
  if (n <= 11 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE" || n <= 19) return f;
  bool fmt = false, data = false;
  std::uint32_t tag = 0, bits = 0;
  std::uint64_t data_size = 0;
  for (std::uint64_t at = 12; at + 8 <= n;) {
    // The chunk's header and the fields of a "fmt " body, cut at the end of the file.
    const std::string chunk(file.range(at, 24));
    const std::string_view id = std::string_view(chunk).substr(0, 4);
    const std::uint64_t size = le(chunk, 4, 4);
    if (id == "fmt " && at + 24 <= n) {
      fmt = true;
      tag = static_cast<std::uint32_t>(le(chunk, 8, 2));
      f.channels = static_cast<std::uint32_t>(le(chunk, 10, 2));
      f.rate = static_cast<std::uint32_t>(le(chunk, 12, 4));
      bits = static_cast<std::uint32_t>(le(chunk, 22, 2));
    }
    if (id == "data") {
      data = true;
      f.data_start = at + 8;
      data_size = size;
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data || tag != kFloatTag || bits != kFloatBits || f.channels == 0 || f.rate == 0) return f;
  const std::uint64_t present = std::min(data_size, n - std::min(n, f.data_start));
  f.frames = present / (kSampleBytes * f.channels);
  f.taken = true;
  return f;
}

std::int64_t encoder_priming(const mmmedia::Host* host, std::string_view video_path, std::string_view codec,
                             std::uint32_t rate) {
  if (codec != "AAC" || host == nullptr) return 0;
  const std::unique_ptr<Src> src = host->open(video_path);
  if (!src) return 0;
  double seconds = 0;
  try {
    if (!edit_seconds(*src, seconds)) return 0;
  } catch (const mp4::Refuse&) {
    return 0;
  } catch (const ex::Crash&) {
    return 0;
  }
  if (seconds <= 0) return kDefaultPriming;
  // A media time past any real file's length stands for more frames than any copy holds.
  const double frames = static_cast<double>(rate) * seconds;
  return frames < kLongestPriming ? compat::round_half_even_int(frames) : static_cast<std::int64_t>(kLongestPriming);
}

bool copy_header(const FloatWav& form, std::int64_t priming, Bytes& out) {
  const std::uint64_t frame_bytes = kSampleBytes * form.channels;
  const std::uint64_t skip = static_cast<std::uint64_t>(priming);
  const std::uint64_t kept = skip > form.frames ? 0 : form.frames - skip;
  const std::uint64_t length = kept * frame_bytes;
  if (length > kLargestData) return false;
  out = "RIFF" + compat::pack_u32_le(static_cast<std::uint32_t>(length + 36)) + "WAVE" + "fmt " +
        compat::pack_u32_le(16) + compat::pack_uint_le(kFloatTag, 2) + compat::pack_uint_le(form.channels, 2) +
        compat::pack_u32_le(form.rate) + compat::pack_u32_le(static_cast<std::uint32_t>(form.rate * frame_bytes)) +
        compat::pack_uint_le(frame_bytes, 2) + compat::pack_uint_le(kFloatBits, 2) + "data" +
        compat::pack_u32_le(static_cast<std::uint32_t>(length));
  return true;
}

bool copy_bytes(std::string_view wav, const FloatWav& form, std::int64_t priming, Bytes& out) {
  if (!copy_header(form, priming, out)) return false;
  const std::uint64_t frame_bytes = kSampleBytes * form.channels;
  const std::uint64_t skip = static_cast<std::uint64_t>(priming);
  const std::uint64_t kept = skip > form.frames ? 0 : form.frames - skip;
  if (kept > 0) out += wav.substr(form.data_start + skip * frame_bytes, kept * frame_bytes);
  return true;
}

std::string copy_name(const ac::Machine& machine, std::string_view video_path, std::set<std::string>& taken) {
  const std::string stem = sysutil::strip_ext(sysutil::basename(video_path));
  std::string name = stem + ".1.wav";
  for (std::uint64_t n = 2; taken.count(machine.fold_case(name)); ++n) name = stem + ".1_" + compat::str_u64(n) + ".wav";
  taken.insert(machine.fold_case(name));
  return name;
}

std::string copy_note(std::string_view video, std::string_view codec, std::uint32_t rate, std::uint32_t channels,
                      std::int64_t priming, std::int64_t silence, std::uint32_t gaps) {
  std::string note = compat::format(kNote, video, codec, rate, channels);
  if (priming != 0)
    note += compat::format(kNotePriming, priming,
                           compat::format_fixed(static_cast<double>(priming) * 1000 / static_cast<double>(rate), 1));
  if (silence != 0) note += compat::format(kNoteSilence, silence);
  if (gaps != 0) note += compat::format(kNoteGaps, gaps);
  return note;
}

}  // namespace videoaudio
}  // namespace korrin
