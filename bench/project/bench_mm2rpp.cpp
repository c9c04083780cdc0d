// Benchmarks of the model's road back to REAPER on generated texts of 12.5, 25 and 50 MB: the
// passes of the conversion core on a line list holding the model's forms (frozen tracks,
// colours, groups), mm2rpp_core on a REAPER root, and a memo hit of mm2rpp. The time per byte
// should stay the same at every size: each pass is linear in its input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_colors.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_freeze.h"
#include "project/ptx_mmtext_groups.h"
#include "project/ptx_mmtext_values.h"

namespace {

using namespace korrin;

constexpr std::size_t kMiB = 1024 * 1024;

// A track in the model's forms: an unset colour, group widths, a chain of two plug-ins of
// which one was frozen, a level with its item, eleven more items and one render item.
std::string model_track(std::size_t n) {
  char head[160];
  std::snprintf(head, sizeof head,
                "  <TRACK {%08zX-0000-4000-8000-000000000000}\n    NAME \"Track %zu\"\n"
                "    TRACKID {%08zX}\n",
                n, n, n);
  std::string t = head;
  t += "    PEAKCOL none\n    PEAKCOL_UNSET 0\n    GROUP_FLAGS_WIDTH 2\n"
       "    <FXCHAIN\n      SHOW 0\n";
  for (int p = 0; p < 2; ++p) {
    t += "      BYPASS bypass=0 offline=0 _3=0\n      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" 0\n";
    for (int i = 0; i < 12; ++i)
      t += "        bWNlcu5e7f4CAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAAVAAAAAEAAAA=\n";
    t += "      >\n";
  }
  t += "    >\n    FROZEN freezes=1\n    <FREEZE_LEVEL 0 1\n      <FXCHAIN\n        SHOW 0\n"
       "        FROZEN_PLUGINS 1\n      >\n    >\n";
  for (int i = 0; i < 12; ++i) {
    char item[192];
    std::snprintf(item, sizeof item,
                  "    <ITEM\n      POSITION seconds=%d.5\n      <SOURCE WAVE\n"
                  "        FILE \"t%zu_%d.wav\"\n      >\n    >\n",
                  i * 2, n, i);
    t += item;
  }
  return t + "    <FROZEN_RENDER\n      <ITEM\n        FREEZE 1\n      >\n    >\n  >\n";
}

// Lines of about the given size, under a REAPER root, with a <GROUPS block linking every
// track into group 1.
const std::vector<std::string>& model_lines_of(std::size_t bytes) {
  static std::vector<std::pair<std::size_t, std::vector<std::string>>> made;
  for (const auto& m : made)
    if (m.first == bytes) return m.second;
  std::string text = "<REAPER_PROJECT 0.1 \"7.27/win64\" 1700000000\n  MASTERPEAKCOL none\n";
  std::string members = "      volume_lead";
  text.reserve(bytes + 8192);
  for (std::size_t n = 1; text.size() < bytes; ++n) {
    text += model_track(n);
    char id[24];
    std::snprintf(id, sizeof id, " {%08zX}", n);
    members += id;
  }
  text += "  <GROUPS\n    <GROUP 1\n" + members + "\n    >\n  >\n>\n";
  std::vector<std::string> lines;
  split_lines(text, lines);
  made.emplace_back(bytes, std::move(lines));
  return made.back().second;
}

std::size_t size_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * kMiB / 2;  // the argument is in half MiB
}

std::size_t bytes_of(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.size();
  return n;
}

void passes_case(benchmark::State& state) {
  // The core's own passes in their order: freeze pairs, freeze, colours, groups.
  const std::vector<std::string>& model = model_lines_of(size_of(state));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> lines = model;
    state.ResumeTiming();
    std::string error;
    if (!mmtext::drop_no_freeze_blocks(lines, 0, 82, error) ||
        !mmtext::freeze_to_rpp(lines, 0, 82, error) ||
        !mmtext::peak_colors(lines, 0, 82, false, error) || !mmtext::groups_to_rpp(lines, 0, error))
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_of(model)));
}

// The model text of the same size with its lines in REAPER's forms (the passes run back).
const std::string& reaper_text_of(std::size_t bytes) {
  static std::vector<std::pair<std::size_t, std::string>> made;
  for (const auto& m : made)
    if (m.first == bytes) return m.second;
  std::vector<std::string> lines = model_lines_of(bytes);
  std::string error;
  if (!mmtext::drop_no_freeze_blocks(lines, 0, 82, error) ||
      !mmtext::freeze_to_rpp(lines, 0, 82, error) ||
      !mmtext::peak_colors(lines, 0, 82, false, error) ||
      !mmtext::groups_to_rpp(lines, 0, error) ||
      !mmtext::convert_values(lines, 0, 82, false, error))
    std::fprintf(stderr, "the generated model does not convert: %s\n", error.c_str());
  std::string text;
  for (const std::string& l : lines) text += l;
  made.emplace_back(bytes, std::move(text));
  return made.back().second;
}

void core_case(benchmark::State& state) {
  // mm2rpp_core on a REAPER root (version 0): split, every pass, join.
  const std::string& text = reaper_text_of(size_of(state));
  for (auto _ : state) {
    std::string rpp;
    std::string error;
    std::vector<std::string> notes;
    if (!mmtext::mm2rpp_core(text, rpp, error, notes)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(rpp);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void memo_case(benchmark::State& state) {
  // Every planner after the first: the same text again, one comparison and one copy.
  const std::string& text = reaper_text_of(size_of(state));
  std::string rpp;
  std::string error;
  mm2rpp(text, rpp, error, nullptr);
  for (auto _ : state) {
    if (!mm2rpp(text, rpp, error, nullptr)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(rpp);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Arguments in half MiB: 25 (12.5 MB), 50 (25 MB), 100 (50 MB).
BENCHMARK(passes_case)
    ->Name("freeze+colours+groups")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(core_case)
    ->Name("mm2rpp_core")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(memo_case)
    ->Name("mm2rpp (memo hit)")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
