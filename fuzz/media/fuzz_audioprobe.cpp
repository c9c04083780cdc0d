// Fuzz target: the audio file probe on the input as a file's bytes, read through a machine
// whose file is a memory source, named as a WAV and as an AIFF on a Mac volume and probed with
// the widths the clips element tries (mono, stereo, 3 to 8); the identities of every probe
// that succeeds; and the offline facts text on the input. Refusals (ex::Refuse, ex::Crash)
// are answers; a broken promise is a finding and aborts:
//   - a probe that succeeds describes samples that lie inside the file, of an accepted width
//     and a taught bit depth;
//   - its chunk list stays within the bound of the walk;
//   - the identities have their sizes and hold no 0x5a where they were derived.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_umid.h"

namespace {

using korrin::Bytes;
using korrin::fuzz::answer;
using korrin::fuzz::BytesSrc;
using korrin::fuzz::check;

// One Mac volume, /Volumes/Fuzz, holding the folder Audio with the input under two names.
constexpr const char* kVolume = "/Volumes/Fuzz";
constexpr const char* kFolder = "/Volumes/Fuzz/Audio";
constexpr const char* kWav = "/Volumes/Fuzz/Audio/take.wav";
constexpr const char* kAiff = "/Volumes/Fuzz/Audio/take.aif";

class SrcMachine final : public korrin::ac::Machine {
 public:
  explicit SrcMachine(korrin::Src& src) : src_(&src) {}
  bool may_proceed(std::string&, const std::string&,
                   const korrin::mm2ptx::ClipResult&) const override {
    return true;
  }
  std::string abs_path(std::string_view path) const override { return std::string(path); }
  bool is_file(std::string_view path) const override { return path == kWav || path == kAiff; }
  bool is_dir(std::string_view path) const override {
    return path == "/" || path == "/Volumes" || path == kVolume || path == kFolder;
  }
  bool file_size(std::string_view path, std::uint64_t& size) const override {
    if (!is_file(path)) return false;
    size = src_->size();
    return true;
  }
  bool list_dir(std::string_view path, std::vector<std::string>& names) const override {
    if (path == kVolume)
      names = {"Audio"};
    else if (path == kFolder)
      names = {"take.aif", "take.wav"};
    else
      return false;
    return true;
  }
  std::string fold_case(std::string_view path) const override { return std::string(path); }
  bool file_times(std::string_view path, std::uint64_t& write_time,
                  std::uint64_t& creation_time) const override {
    write_time = creation_time = 132000000000000000;
    return is_file(path);
  }
  bool volume_info(std::string_view, std::string&, std::uint32_t&) const override { return false; }
  bool make_dirs(std::string_view) const override { return false; }
  bool read_file(std::string_view path, std::uint64_t offset, std::uint64_t count,
                 std::string& out) const override {
    if (!is_file(path)) return false;
    out = src_->read(offset, count);
    return true;
  }
  int volpath_style() const override { return 1; }
  std::string real_path(std::string_view path) const override { return std::string(path); }
  bool is_mount(std::string_view path) const override { return path == kVolume; }
  bool exists(std::string_view path) const override { return is_file(path) || is_dir(path); }

 private:
  korrin::Src* src_;
};

void check_identity(const korrin::ac::Machine& machine, const korrin::AudioProbe& probe) {
  korrin::ClipIndex index;
  index.save_ids = {{7, 0x01020304}};
  static const Bytes session("\x2a\0\0\0\x04\x03\x02\x01\x08\0\0\0", 12);
  index.session_bytes = session;
  const korrin::FileIdentity id = korrin::wav_umid(machine, index, probe, "fuzz", "", 0);
  check(id.guid_a.size() == 16 && id.guid_b.size() == 16 && id.file_key.size() == 12);
  check(id.file_id.size() == 12 && id.umid.size() == 32);
  check(id.guid_a.find('\x5a') == Bytes::npos && id.guid_b.find('\x5a') == Bytes::npos);
  check(id.file_key.substr(8) == korrin::compat::pack_u32_le(9));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  BytesSrc src{std::string(in)};
  SrcMachine machine(src);
  const std::vector<std::vector<std::int32_t>> tries = {{1}, {2}, {3, 4, 5, 6, 7, 8}};
  for (const char* path : {kWav, kAiff})
    for (const std::vector<std::int32_t>& widths : tries)
      answer([&] {
        const korrin::AudioProbe p = korrin::probe_audio_file(machine, path, widths);
        check(p.has_data && p.frames > 0 && p.data_offset >= 0);
        check(p.chunk_ids.size() <= 4096);
        bool accepted = false;
        for (std::int32_t w : widths) accepted = accepted || w == p.channels;
        check(accepted);
        check(p.bits == 16 || p.bits == 24 || (p.bits == 32 && p.is_float));
        // Every frame the probe counts is in the file.
        const std::uint64_t frame = static_cast<std::uint64_t>(p.channels) * (p.bits / 8);
        check(p.frames <= (size - static_cast<std::uint64_t>(p.data_offset)) / frame);
        check(p.file_name == (p.is_aiff ? "take.aif" : "take.wav"));
        check_identity(machine, p);
      });
  // The offline facts text comes from the step list; the path names no file on the disk.
  for (const std::vector<std::int32_t>& widths : tries)
    answer([&] {
      const korrin::AudioProbe p =
          korrin::parse_offline_spec(machine, "/Volumes/Fuzz/Audio/gone.wav", in, widths);
      check(p.offline && p.frames > 0 && p.frames <= (std::uint64_t{1} << 58) && p.rate > 0);
      check(p.bits == 16 || p.bits == 24);
    });
  return 0;
}
