// Fuzz target for the video planner: a REAPER project text and the one movie file it may name.
// The input is a u32 (little-endian) length n, n bytes of the movie (found at "/m/clip.mp4" and
// at "/m/clip.mxf"), then the project text. The project goes through the model as the converter
// reads it and is planned; refusals are notes and the readers' internal errors (ex::Crash) are
// answers. A crash, a sanitizer report (a position, offset, length or lane converted out of its
// integer's range among them), a hang or any other exception is a finding, and so is a plan that
// breaks its promises:
//   - every placed clip starts inside the file and ends by its last frame, at a position >= 0;
//   - each track's clips and tags come in step, and each tag names an item of the plan;
//   - a plan with tracks has chosen its file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "media/ptx_mmvideo.h"
#include "runtime/ptx_sysutil.h"

namespace {

using namespace korrin;

void check(bool promise) {
  if (!promise) std::abort();
}

class BytesSrc final : public Src {
 public:
  explicit BytesSrc(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string read(std::uint64_t offset, std::uint64_t n) override {
    if (offset >= bytes_.size()) return std::string();
    return bytes_.substr(offset, n);
  }
  std::uint64_t size() override { return bytes_.size(); }

 private:
  std::string bytes_;
};

bool is_movie(std::string_view path) { return path == "/m/clip.mp4" || path == "/m/clip.mxf"; }

// A computer holding the movie under its two names, and nothing else.
class OneFileMachine final : public ac::Machine {
 public:
  explicit OneFileMachine(std::string movie) : movie_(std::move(movie)) {}
  bool may_proceed(std::string&, const std::string&, const mm2ptx::ClipResult&) const override {
    return true;
  }
  std::string abs_path(std::string_view path) const override {
    return !path.empty() && path[0] == '/' ? std::string(path) : "/m/" + std::string(path);
  }
  bool is_file(std::string_view path) const override { return is_movie(path); }
  bool is_dir(std::string_view path) const override { return path == "/m" || path == "/"; }
  bool file_size(std::string_view path, std::uint64_t& size) const override {
    if (!is_movie(path)) return false;
    size = movie_.size();
    return true;
  }
  bool list_dir(std::string_view, std::vector<std::string>&) const override { return false; }
  std::string fold_case(std::string_view path) const override {
    return sysutil::fold_case_path(path);
  }
  bool file_times(std::string_view, std::uint64_t&, std::uint64_t&) const override {
    return false;
  }
  bool volume_info(std::string_view, std::string&, std::uint32_t&) const override { return false; }
  bool make_dirs(std::string_view) const override { return false; }
  std::string real_path(std::string_view path) const override { return std::string(path); }
  bool is_mount(std::string_view path) const override { return path == "/"; }
  bool exists(std::string_view path) const override { return is_file(path) || is_dir(path); }
  const std::string& movie() const { return movie_; }

 private:
  std::string movie_;
};

class OneFileHost final : public mmmedia::Host {
 public:
  explicit OneFileHost(const OneFileMachine& m) : m_(m) {}
  bool make_dir(std::string_view, std::string&) const override { return false; }
  bool copy_file(std::string_view, std::string_view, std::string&) const override {
    return false;
  }
  std::unique_ptr<Src> open(std::string_view path) const override {
    if (!is_movie(path)) return nullptr;
    return std::make_unique<BytesSrc>(m_.movie());
  }

 private:
  const OneFileMachine& m_;
};

class AsWritten final : public mm2ptx::mmvideo::Resolver {
 public:
  std::string resolve(std::string_view file) const override { return std::string(file); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint64_t n = compat::read_u32_le(input.data());
  if (n > size - 4) return 0;
  const OneFileMachine machine(std::string(input.substr(4, n)));
  const OneFileHost host(machine);
  std::string model;
  std::string error;
  if (!rpp2mm(input.substr(4 + n), model, error, false)) return 0;

  mm2ptx::VideoPlan plan;
  std::vector<std::string> notes;
  try {
    mmvideo::plan_video(model, machine, host, AsWritten(), {"A", "B"}, plan, notes);
  } catch (const ex::Crash&) {
    return 0;
  }
  check(plan.tracks.empty() || plan.file_chosen);
  for (const auto& [number, track] : plan.tracks) {
    check(track.placements.size() == track.tags.size());
    for (std::size_t k = 0; k < track.placements.size(); ++k) {
      const VideoPlacement& p = track.placements[k];
      check(p.position >= 0 && p.start >= 0 && p.length >= 1);
      check(p.start < plan.facts.frame_count && p.length <= plan.facts.frame_count - p.start);
      check(track.tags[k].item < plan.items.size() && plan.items[track.tags[k].item].placed);
    }
  }
  return 0;
}
