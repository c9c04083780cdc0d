// Benchmark of the whole forward conversion on a generated project of 200 tracks and 2000 items
// (ten items a track, each naming one of 50 short WAV files of the folder, a fifth of them at
// 44100 Hz so that the follow-rate analysis reads them all), converted with the elements this
// build has: read_project with the conversion at the chosen rate from the shipped template,
// with the media pass (audio copied, the default) and with --reference. Each iteration writes a
// new session folder, removed before the next; the stages bear the FALTRIX_TIMING lap names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_readproject.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace {

using namespace korrin;
namespace fs = std::filesystem;

constexpr int kTracks = 200;
constexpr int kItemsPerTrack = 10;
constexpr int kFiles = 50;

Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }

Bytes wave(std::uint32_t rate) {
  const Bytes data(4800, '\0');
  return Bytes("RIFF") + le32(static_cast<std::uint32_t>(36 + data.size())) + "WAVE" + "fmt " +
         le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" +
         le32(static_cast<std::uint32_t>(data.size())) + data;
}

std::string project_text() {
  std::string text = "<REAPER_PROJECT 0.1 \"7.27/win64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  char buf[512];
  for (int t = 1; t <= kTracks; ++t) {
    std::snprintf(buf, sizeof buf,
                  "  <TRACK {%08X-0000-4000-8000-000000000000}\n    NAME \"Track %d\"\n"
                  "    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n    NCHAN 2\n",
                  t, t);
    text += buf;
    for (int i = 0; i < kItemsPerTrack; ++i) {
      std::snprintf(buf, sizeof buf,
                    "    <ITEM\n      POSITION %d\n      LENGTH 1\n      NAME \"take %d\"\n"
                    "      <SOURCE WAVE\n        FILE \"Media/f%d.wav\"\n      >\n    >\n",
                    i * 2, i, (t * kItemsPerTrack + i) % kFiles);
      text += buf;
    }
    text += "  >\n";
  }
  return text + ">\n";
}

// The project folder, made once for the whole run.
const fs::path& project_folder() {
  static const fs::path folder = [] {
    const fs::path f = fs::temp_directory_path() / "korrin-bench-driver";
    fs::remove_all(f);
    fs::create_directories(f / "Media");
    for (int i = 0; i < kFiles; ++i)
      sysutil::write_file((f / "Media" / ("f" + std::to_string(i) + ".wav")).string(),
                          wave(i % 5 == 0 ? 44100 : 48000));
    sysutil::write_file((f / "big.rpp").string(), project_text());
    return f;
  }();
  return folder;
}

void convert(benchmark::State& state, bool copy) {
  ConversionSetup setup = standard_setup();
  setup.program_folder = KORRIN_SOURCE_DATA;
  const fs::path& folder = project_folder();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    RunRecord run;
    run.project_path = (folder / "big.rpp").string();
    run.session_folder = (folder / "out" / "S").string();
    run.session_name = "S";
    run.copy = copy;
    std::string error;
    std::int32_t code = 1;
    const bool ok = read_project_with(
        [&setup](RunRecord& r, const std::string& model, const std::vector<ItemFile>& items,
                 std::uint32_t rate, std::string& e, std::int32_t& c) {
          return run_conversion_with(setup, r, model, items, rate, e, c);
        },
        run, error, code);
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.PauseTiming();
    bytes += fs::file_size(run.project_path);
    fs::remove_all(folder / "out");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_convert(benchmark::State& state) { convert(state, true); }
void BM_convert_reference(benchmark::State& state) { convert(state, false); }

BENCHMARK(BM_convert)->Name("read_project+run_conversion/200x2000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_reference)
    ->Name("read_project+run_conversion/200x2000 --reference")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
