// Module loopfiles: item bounds and loop files.
//
// A loop file is named after its source with "_loop" and a number, the first number whose name
// no other copy of the run holds, and is written once per source, start and length: every
// later request, in the same pass or a later one, gets the same file back.
#include "clips/ptx_loopfiles.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "platform/machine.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_decodecopy.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_notes.h"
#include "media/ptx_resample.h"
#include "media/ptx_streamcopy.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kVideoPast =
    "NOTE (%s): the video item runs %s frame(s) past the video's own end (it loops in the "
    "project, and REAPER plays the video's audio again from its start there): NOT written past "
    "it, the audio's clip ends with the video's audio, %s frames long, not %s";
constexpr const char* kPasses = "NOTE (%s): a looped item, %s frames of a file of %s from frame %s";
constexpr const char* kPassesTail = ": written as %s clips, one a pass";
constexpr const char* kRunsPast =
    "NOTE (%s): it runs %s frames past its file's end and does not loop: the clip ends with the "
    "file, %s frames long, not %s";
constexpr const char* kStartsPast =
    "NOTE (%s): it starts at frame %s of a file of %s and does not loop: it plays nothing, and is "
    "not written";

constexpr const char* kLoopKey = "|loop|";
constexpr const char* kLoopName = "_loop";
constexpr const char* kNoChannels = "ZeroDivisionError: integer division or modulo by zero";
constexpr const char* kNoFrames = "ValueError: need at least one array to concatenate";
constexpr const char* kNotPlainName = "the loop file's name %s is not one file name";
constexpr const char* kShortRead =
    "RuntimeError: the file's samples ended before the count its header gives";

// The frames of the loop decoded and written at a time.
constexpr std::uint64_t kPieceFrames = 65536;

// A loop file longer than this many samples cannot be a WAV or an AIFF; the writer's check is
// asked with this count, so that the count itself never wraps.
constexpr std::uint64_t kSampleCap = std::uint64_t{1} << 40;

std::string dec(std::int64_t v) { return compat::str_i64(v); }

// x modulo m in 0 .. m - 1, also for a negative x (m above 0).
std::int64_t modulo(std::int64_t x, std::int64_t m) {
  const std::int64_t r = x % m;
  return r < 0 ? r + m : r;
}

std::vector<PlanItem> one_copy(const PlanItem& item, std::int64_t length) {
  std::vector<PlanItem> out{item};
  out.back().length = length;
  return out;
}

std::vector<PlanItem> passes(const PlanItem& item, std::int64_t F, std::string_view label,
                             std::vector<std::string>& notes, std::int64_t start_limit) {
  std::vector<PlanItem> out;
  std::int64_t s = modulo(item.source_start, F);
  std::int64_t p = item.place;
  std::int64_t r = item.length;
  while (r > 0 && (out.empty() || p < start_limit)) {
    PlanItem pass = item;
    pass.place = p;
    pass.source_start = s;
    pass.length = std::min(r, F - s);
    pass.fadein_seen = out.empty() && item.fadein_seen;
    pass.fadeout_seen = false;
    r -= pass.length;
    p += pass.length;
    s = 0;
    out.push_back(std::move(pass));
  }
  // The item's fade-out belongs to its last pass; when that pass is not made, neither is it.
  if (r == 0) out.back().fadeout_seen = item.fadeout_seen;
  const std::string who(label);
  notes.push_back(compat::format(kPasses, who, dec(item.length), dec(F), dec(item.source_start)) +
                  compat::format(kPassesTail, compat::str_u64(out.size())));
  return out;
}

// What an item that does not loop (or whose file has no frames) plays.
std::vector<PlanItem> unlooped(const PlanItem& item, std::int64_t F, std::string_view label,
                               std::vector<std::string>& notes) {
  const std::string who(label);
  const std::int64_t S = item.source_start, L = item.length;
  if (S < F) {
    notes.push_back(
        tag_note(compat::format(kRunsPast, who, dec(S + L - F), dec(F - S), dec(L)), kNoteDifferently));
    return one_copy(item, F - S);
  }
  notes.push_back(tag_note(compat::format(kStartsPast, who, dec(S), dec(F)), kNoteSilent));
  return {};
}

// The stem and the extension of a file name: the extension from its last "." unless there is
// none or it is the first character.
void split_name(const std::string& name, std::string& stem, std::string& ext) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    stem = name;
    ext.clear();
    return;
  }
  stem = name.substr(0, dot);
  ext = name.substr(dot);
}

// The samples a loop is made of: a file at the session's rate read through its ranges, or a
// signal held whole (a file converted to the session's rate).
class LoopSource {
 public:
  virtual ~LoopSource() = default;
  virtual std::uint64_t channels() const = 0;
  virtual std::uint64_t frames() const = 0;
  // Frames [first, first + n) into out, n x channels samples.
  virtual void read(std::uint64_t first, std::uint64_t n, double* out) = 0;
};

class HeldLoopSource final : public LoopSource {
 public:
  explicit HeldLoopSource(const AudioBuffer& buffer) : buffer_(buffer) {}
  std::uint64_t channels() const override { return buffer_.channels; }
  std::uint64_t frames() const override { return buffer_.frames(); }
  void read(std::uint64_t first, std::uint64_t n, double* out) override {
    const double* from = buffer_.samples.data() + first * buffer_.channels;
    std::copy(from, from + n * buffer_.channels, out);
  }

 private:
  const AudioBuffer& buffer_;
};

// A file at another rate, converted as the loop is written: every pass walks the conversion
// from the file's start again (the first from its start to the loop's first frame), and the
// frames it gives are counted by one walk of their own first.
class ConvertedLoopSource final : public LoopSource {
 public:
  ConvertedLoopSource(AudioBytes& file, std::string_view name, std::uint64_t rate)
      : samples_(file, name, rate), frames_(samples_.frames()) {}
  std::uint64_t channels() const override { return samples_.channels(); }
  std::uint64_t frames() const override { return frames_; }
  void read(std::uint64_t first, std::uint64_t n, double* out) override {
    samples_.read(first, n, out);
  }

 private:
  ConvertedSamples samples_;
  std::uint64_t frames_;
};

// A source at another rate is held converted whole when it and its conversion each take at
// most this many samples (32 MiB of 64-bit floats): a short source looped many times is then
// converted once, not once a pass. A longer one is converted as the loop is written.
constexpr double kHeldSamples = 1 << 22;

bool held_whole(const AudioLayout& layout, std::uint64_t rate) {
  const double in = static_cast<double>(layout.samples);
  const double out = layout.rate == 0 ? in : in * static_cast<double>(rate) /
                                                 static_cast<double>(layout.rate);
  return in <= kHeldSamples && out <= kHeldSamples;
}

class RangedLoopSource final : public LoopSource {
 public:
  RangedLoopSource(AudioBytes& file, const AudioLayout& layout)
      : file_(file), layout_(layout), width_(packed_width(layout.format)) {}
  std::uint64_t channels() const override { return layout_.channels; }
  std::uint64_t frames() const override {
    return layout_.channels == 0 ? 0 : layout_.samples / layout_.channels;
  }
  void read(std::uint64_t first, std::uint64_t n, double* out) override {
    const std::uint64_t k = layout_.channels;
    const std::uint64_t bytes = n * k * width_;
    const std::string_view packed = file_.range(layout_.data_at + first * k * width_, bytes);
    // The header's count of samples lies inside the file (a file cut short while it is read
    // ends the loop here); never are bytes that are not there written.
    if (packed.size() != bytes) compat::crash(kShortRead);
    decode_packed(layout_.format, packed.data(), n * k, out);
  }

 private:
  AudioBytes& file_;
  const AudioLayout& layout_;
  std::uint64_t width_;
};

// The loop file's checks, made before anything is written: ex::Crash for a source of no
// channels or no frames or a request of no frames, sr::Bad for a file too long for its fields.
void check_loop(const LoopSource& source, const AudioFormat& format, std::uint64_t rate,
                std::int64_t frames) {
  const std::uint64_t k = source.channels();
  if (k == 0 || source.frames() == 0) compat::crash(kNoChannels);
  if (frames < 1) compat::crash(kNoFrames);
  const auto c = static_cast<std::uint64_t>(frames);
  const std::uint64_t samples = c > kSampleCap / k ? kSampleCap : c * k;
  AudioWriter::check_fits(format, k, rate, samples);
}

// The loop's samples, in the file's own format, handed to the sink a piece at a time: from
// frame x of the source to its end, then from its start, until frames frames are written.
void write_loop(LoopSource& source, const AudioFormat& format, std::uint64_t rate,
                std::int64_t start, std::int64_t frames, ConvertedSink& sink) {
  const std::uint64_t k = source.channels();
  const std::uint64_t V = source.frames();
  AudioWriter writer(format, k, rate);
  std::vector<double> piece(static_cast<std::size_t>(kPieceFrames * k));
  std::uint64_t x = static_cast<std::uint64_t>(modulo(start, static_cast<std::int64_t>(V)));
  std::uint64_t left = static_cast<std::uint64_t>(frames);
  while (left > 0) {
    // A piece may hold several passes of a short source.
    const std::uint64_t want = std::min(left, kPieceFrames);
    for (std::uint64_t filled = 0; filled < want;) {
      const std::uint64_t n = std::min(want - filled, V - x);
      source.read(x, n, piece.data() + filled * k);
      filled += n;
      x = x + n == V ? 0 : x + n;
    }
    writer.append(piece.data(), static_cast<std::size_t>(want * k));
    sink.append(writer.take());
    left -= want;
  }
  const Bytes header = writer.end_pieces();
  sink.append(writer.take());
  sink.write_header(header);
}

}  // namespace

std::vector<PlanItem> item_bounds(const PlanItem& item, std::int64_t file_frames,
                                  std::string_view label, std::vector<std::string>& notes) {
  return item_bounds(item, file_frames, label, notes, std::numeric_limits<std::int64_t>::max());
}

std::vector<PlanItem> item_bounds(const PlanItem& item, std::int64_t file_frames,
                                  std::string_view label, std::vector<std::string>& notes,
                                  std::int64_t start_limit) {
  const std::int64_t F = file_frames, S = item.source_start, L = item.length;
  if (S + L <= F) return {item};
  if (item.video_audio) {
    if (S < F) {
      const std::int64_t E = item.video_end != 0 && item.video_end >= F ? item.video_end : F;
      if (E < S + L && item.loop)
        notes.push_back(tag_note(compat::format(kVideoPast, std::string(label), dec(S + L - E),
                                                dec(F - S), dec(L)),
                                 kNoteDifferently));
      return one_copy(item, F - S);
    }
    if (F >= 1 && item.loop) return passes(item, F, label, notes, start_limit);
    return unlooped(item, F, label, notes);
  }
  if (item.loop && F >= 1) return passes(item, F, label, notes, start_limit);
  return unlooped(item, F, label, notes);
}

std::uint64_t item_clip_count(const PlanItem& item, std::int64_t file_frames) {
  const std::int64_t F = file_frames, S = item.source_start, L = item.length;
  if (S + L <= F) return 1;
  const bool looped = item.loop && F >= 1 && !(item.video_audio && S < F);
  if (!looped) return S < F ? 1 : 0;
  const std::int64_t first = F - modulo(S, F);
  if (L <= first) return 1;
  const std::int64_t rest = L - first;
  return 1 + static_cast<std::uint64_t>(rest / F) + (rest % F != 0 ? 1 : 0);
}

bool make_loop_file(const ac::Machine& machine, MediaCopies& copies, std::string_view path,
                    std::uint32_t rate, std::int64_t start, std::int64_t frames,
                    std::map<std::string, std::string>& table, std::string& out_path,
                    std::string& error) {
  const std::string source(path);
  const std::string prefix = source + kLoopKey;
  const std::string key = prefix + dec(start) + "|" + dec(frames);
  auto known = table.find(key);
  if (known != table.end()) {
    out_path = known->second;
    return true;
  }

  std::uint64_t n = 1;
  for (auto it = table.lower_bound(prefix); it != table.end() && it->first.rfind(prefix, 0) == 0;
       ++it)
    ++n;
  std::string stem, ext;
  split_name(sysutil::basename(source), stem, ext);
  std::string base = stem + kLoopName + compat::str_u64(n);
  while (copies.name_holders.count(machine.fold_case(base)))
    base = stem + kLoopName + compat::str_u64(++n);

  // The name comes from the source's last path component: one that could name a file outside
  // "Audio Files" (a drive or stream ':', a control byte) is refused before anything is read.
  const std::string name = base + ext;
  if (!sysutil::plain_file_name(name)) {
    error = compat::format(kNotPlainName, compat::repr_os_str(name));
    return false;
  }

  // The file itself, else the file the --map table puts in its place. A file at the session's
  // rate is read through its ranges as the loop is written; a short one at another rate is
  // converted whole first, a longer one as the loop is written. Every check is made before the
  // loop file is begun; a read that fails while it is written leaves nothing of it and passes on
  // to the next candidate.
  std::vector<std::string> candidates{source};
  auto mapped = copies.paths_used.find(source);
  if (mapped != copies.paths_used.end() && mapped->second != source)
    candidates.push_back(mapped->second);
  std::string written;
  bool made = false;
  for (const std::string& candidate : candidates) {
    // The loop is written in the format of the file its samples come from, so it takes that
    // file's extension: the --map table's file of a source that is no WAV or AIFF (the decoded
    // copy of an MP3) gives a WAV, which a name ending in ".mp3" would hide from the probe.
    std::string file_name = name;
    if (candidate != source) {
      std::string candidate_stem, candidate_ext;
      split_name(sysutil::basename(candidate), candidate_stem, candidate_ext);
      file_name = base + candidate_ext;
      if (!sysutil::plain_file_name(file_name)) {
        error = compat::format(kNotPlainName, compat::repr_os_str(file_name));
        continue;
      }
    }
    try {
      SourceFile ranged;
      if (!ranged.open(candidate, error)) continue;
      const AudioLayout layout = read_audio_layout(ranged, candidate);
      std::unique_ptr<LoopSource> samples;
      AudioFile converted;
      if (layout.rate == rate) {
        samples = std::make_unique<RangedLoopSource>(ranged, layout);
      } else if (!held_whole(layout, rate)) {
        samples = std::make_unique<ConvertedLoopSource>(ranged, candidate, rate);
      } else {
        Bytes whole;
        if (!sysutil::load_file(candidate, whole, error)) continue;
        converted = read_audio_file(whole, candidate);
        whole.clear();
        whole.shrink_to_fit();
        if (converted.rate != rate) {
          converted.buffer = resample(converted.buffer, static_cast<double>(converted.rate), rate);
          converted.rate = rate;
        }
        samples = std::make_unique<HeldLoopSource>(converted.buffer);
      }
      check_loop(*samples, layout.format, rate, frames);
      made = write_copy_in_pieces(
          copies, file_name,
          [&](ConvertedSink& sink) { write_loop(*samples, layout.format, rate, start, frames, sink); },
          written, error);
      if (!made) return false;
      break;
    } catch (const sr::Bad& e) {
      error = e.message;
    } catch (const sr::Unread& e) {
      error = e.note;
    }
  }
  if (!made) return false;

  copies.name_holders[machine.fold_case(base)] = written;
  copies.copies_written.insert(written);
  table[key] = written;
  out_path = written;
  return true;
}

std::uint32_t forget_unplayed_loop_files(MediaCopies& copies,
                                         const std::set<std::string>& played) {
  std::uint32_t removed = 0;
  for (auto it = copies.loop_files.begin(); it != copies.loop_files.end();) {
    const std::string path = it->second;
    if (played.count(path)) {
      ++it;
      continue;
    }
    // Only a file this run wrote into "Audio Files" is removed; any other is only forgotten.
    if (copies.copies_written.count(path) != 0 && sysutil::dirname(path) == copies.audio_folder)
      sysutil::remove_file(path);
    ++removed;
    copies.copies_written.erase(path);
    for (auto holder = copies.name_holders.begin(); holder != copies.name_holders.end();) {
      if (holder->second == path) holder = copies.name_holders.erase(holder);
      else ++holder;
    }
    it = copies.loop_files.erase(it);
  }
  return removed;
}

}  // namespace korrin
