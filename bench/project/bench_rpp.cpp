// Benchmarks of the REAPER project readers on generated projects of 12.5, 25 and 50 MB: tracks
// with an FX chain holding a plug-in state, and items with WAVE sources, repeated to the size.
// The time per byte should stay the same at every size: each reader is linear in its input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "project/ptx_hidden.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rppflat.h"
#include "project/ptx_rpptracks.h"
#include "record/ptx_runrecord.h"

namespace {

using namespace korrin;

constexpr std::size_t kMiB = 1024 * 1024;

std::string track_text(std::size_t n) {
  char head[256];
  std::snprintf(head, sizeof head,
                "  <TRACK {%08zX-0000-4000-8000-000000000000}\n    NAME \"Track %zu\"\n", n, n);
  std::string t = head;
  t += "    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n    ISBUS 0 0\n"
       "    SHOWINMIX 1 0.6667 0.5 1 0.5 0 0 0\n    NCHAN 2\n";
  if (n % 2 == 0) {  // each even track receives from the odd track before it
    char recv[128];
    std::snprintf(recv, sizeof recv, "    AUXRECV %zu 0 1 0 0 0 0 0 0 -1 0 -1 ''\n", n - 2);
    t += recv;
  }
  t += "    <FXCHAIN\n      SHOW 0\n      <VST \"VST: ReaComp (Cockos)\" reacomp.dll 0 \"\" "
       "1919247213<5653547263636F726561636F6D700000> \"\"\n";
  for (int i = 0; i < 24; ++i)
    t += "        bWNlcu5e7f4CAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAAVAAAAAEAAAA=\n";
  t += "      >\n      FXID {00000000-0000-0000-0000-000000000000}\n    >\n";
  for (int i = 0; i < 12; ++i) {
    char item[512];
    std::snprintf(item, sizeof item,
                  "    <ITEM\n      POSITION %d.5\n      LENGTH 2\n      NAME \"take %d\"\n"
                  "      VOLPAN 1 0 1 -1\n      <SOURCE WAVE\n        FILE \"Audio/t%zu_%d.wav\"\n"
                  "      >\n    >\n",
                  i * 2, i, n, i);
    t += item;
  }
  return t + "  >\n";
}

// A project of about the given size, the same content at every size.
const std::string& project_of(std::size_t bytes) {
  static std::vector<std::pair<std::size_t, std::string>> made;
  for (const auto& m : made)
    if (m.first == bytes) return m.second;
  std::string text = "<REAPER_PROJECT 0.1 \"7.27/win64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  text.reserve(bytes + 8192);
  for (std::size_t n = 1; text.size() < bytes; ++n) text += track_text(n);
  text += ">\n";
  made.emplace_back(bytes, std::move(text));
  return made.back().second;
}

std::size_t size_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * kMiB / 2;  // the argument is in half MiB
}

void read_rpp_case(benchmark::State& state) {
  const std::string& text = project_of(size_of(state));
  for (auto _ : state) {
    std::string copy = text;
    std::string error;
    std::unique_ptr<RppNode> root = read_rpp(copy, error);
    if (!root) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void mmmidi_parse_case(benchmark::State& state) {
  const std::string& text = project_of(size_of(state));
  for (auto _ : state) {
    RppFlat flat;
    std::string error;
    if (!mmmidi::parse(text, flat, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(flat);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void track_names_case(benchmark::State& state) {
  const std::string& text = project_of(size_of(state));
  std::vector<std::string> lines;
  split_lines(text, lines);
  for (auto _ : state) benchmark::DoNotOptimize(track_names(lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void split_lines_case(benchmark::State& state) {
  // A new text every round (its last byte flips), so the memo cuts it afresh each time.
  std::string text = project_of(size_of(state));
  for (auto _ : state) {
    text[text.size() - 2] = text[text.size() - 2] == ' ' ? '\t' : ' ';
    std::vector<std::string> lines;
    split_lines(text, lines);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void skip_hidden_case(benchmark::State& state) {
  // One odd track in the middle is hidden; it only sends, so it goes, the receive from it is
  // dropped and every later receive is renumbered: the whole rewrite runs.
  std::string text = project_of(size_of(state));
  std::size_t at = text.find("    NAME \"Track ", text.size() / 2);
  while (text[text.find('"', at + 16) - 1] % 2 == 0) at = text.find("    NAME \"Track ", at + 1);
  at = text.find("SHOWINMIX 1", at);
  text.replace(at, 11, "SHOWINMIX 0");
  const std::size_t fifth = text.find(" 1 0.5 0 0 0", at);
  text.replace(fifth, 2, " 0");
  for (auto _ : state) {
    RunRecord run;
    benchmark::DoNotOptimize(skip_hidden_tracks(text, run));
    if (run.hidden_left_out.size() != 1) state.SkipWithError("the hidden track was not left out");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

// Arguments in half MiB: 25 (12.5 MB), 50 (25 MB), 100 (50 MB).
BENCHMARK(read_rpp_case)
    ->Name("read_rpp")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(mmmidi_parse_case)
    ->Name("mmmidi::parse")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(split_lines_case)
    ->Name("split_lines")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(track_names_case)
    ->Name("track_names")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(skip_hidden_case)
    ->Name("skip_hidden_tracks")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
