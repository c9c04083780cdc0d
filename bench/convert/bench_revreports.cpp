// Benchmarks of the reverse converter's console summary, conversion report and usage body on
// conversions made here, as large as real sessions get and past them: 10, 100 and 500 tracks
// (every per-track list of the summary filled: no-output, hidden, soloed, odd strips, one-sided
// outputs, send pan pairs, comments, MIDI clip groups), 1,000 to 100,000 clips over 100 tracks,
// and 10,000 plug-in outcomes over 1,000 products. Each case reports the bytes of text it makes
// per second, so a cost linear in the text shows as the same rate at every size, and the heap's
// peak during one run as a multiple of that text ("peak/text"). Figures and the command:
// bench/README.md.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "base/ptx_revconsole.h"
#include "base/ptx_revcounts.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_report.h"
#include "convert/ptx_revreports_summary.h"
#include "convert/ptx_revreports_usage.h"
#include "common/bench_heap.h"  // the heap in use and its peak

namespace {

using namespace korrin;

// Counts what the summary says and keeps nothing.
class CountingSink : public PtxSink {
 public:
  void write(const char* text) override { bytes += std::char_traits<char>::length(text); }
  size_t bytes = 0;
};

std::string name(const char* stem, int i) { return std::string(stem) + " " + std::to_string(i); }

// A conversion of `tracks` tracks holding `clips` clips between them and `plugins` outcomes.
void make(int tracks, int clips, int plugins) {
  revconv::reset_state();
  RevState& s = revconv::state();
  revreports::ReportFacts& f = revreports::facts();
  f = revreports::ReportFacts{};
  s.saved_by = {"Pro Tools", "2020.9.1", 2020};
  s.notes.names_bound = 1;
  s.notes.folder_table_read = 1;
  RevCounts& c = s.counts;
  RevNotes& n = s.notes;
  c.output_tracks = tracks;
  c.clips_written = clips;
  c.hidden_tracks = c.soloed_tracks = c.comment_tracks = tracks;
  f.output_path = "/tmp/out.rpp";
  f.media_folder = "/tmp/Audio Files";
  for (int i = 0; i < tracks; ++i) {
    const std::string t = name("Track", i);
    revreports::WrittenTrack w;
    w.name = w.second_name = t;
    w.clips = static_cast<std::uint32_t>(clips / tracks);
    f.tracks.push_back(w);
    f.mix.push_back({true, 4});
    f.strip_rows.push_back(t);
    n.track_names_table.push_back(t);
    n.no_output_tracks.push_back(t);
    n.odd_strips.push_back(t);
    n.send_pan_pairs.insert(t);
    n.one_side_outputs[t] = i % 2 ? 1 : -1;
    n.inverting_trims[t] = 2;
    f.midi_clip_groups[t] = 1;
    revcounts::append_item(n.hidden_tracks_text, t);
    revcounts::append_item(n.soloed_tracks_text, t);
    revcounts::append_item(n.comment_tracks_text, t);
  }
  for (int i = 0; i < clips; ++i) f.clip_seconds.push_back(i % 1000 == 0 ? 700.0 : 4.0);
  for (int i = 0; i < clips / 10; ++i) n.missing_audio_names.push_back(name("Audio", i) + ".wav");
  c.missing_audio_files = static_cast<std::uint32_t>(n.missing_audio_names.size());
  for (int i = 0; i < plugins; ++i) {
    revreports::PluginOutcome p;
    p.track = name("Track", i / 10);
    p.slot = i % 10;
    p.plugin = name("Plug", i % 1000);
    p.status = i % 7;
    p.reason = p.status ? "its state could not be read from the session's chunk" : "";
    p.as = "VST3: " + p.plugin;
    f.outcomes.push_back(p);
    ++n.plugins_found[p.plugin];
    if (p.status == 2) ++n.aax_only[p.plugin];
    if (p.status == 3) ++n.not_recognized[p.plugin];
  }
}

double peak_ratio(size_t text, size_t before) {
  return static_cast<double>(g_peak.load() - before) / static_cast<double>(text ? text : 1);
}

// The whole console summary.
void run_summary(benchmark::State& state, int tracks, int clips, int plugins) {
  make(tracks, clips, plugins);
  CountingSink sink;
  revutil::console().sink = &sink;
  RevOptions options;
  size_t bytes = 0;
  for (auto _ : state) {
    sink.bytes = 0;
    revreports::print_summary(revconv::state(), options, revreports::facts());
    bytes = sink.bytes;
  }
  const size_t before = g_in_use.load();
  g_peak = before;
  revreports::print_summary(revconv::state(), options, revreports::facts());
  state.counters["peak/text"] = peak_ratio(bytes, before);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  revutil::console().sink = nullptr;
}

// The report stage: the report built and reflowed for a caller, the closing notes and the usage
// body.
void run_report(benchmark::State& state, int tracks, int clips, int plugins) {
  make(tracks, clips, plugins);
  CountingSink sink;
  revutil::console().sink = &sink;
  RevOptions options;
  options.usage_json = "u.json";
  size_t bytes = 0;
  for (auto _ : state) {
    ApiCapture capture;
    revreports::report_stage(revconv::state(), options, revreports::facts(), &capture);
    bytes = capture.report_text.size() + revutil::console().usage_body.size();
  }
  const size_t before = g_in_use.load();
  g_peak = before;
  {
    ApiCapture capture;
    revreports::report_stage(revconv::state(), options, revreports::facts(), &capture);
  }
  state.counters["peak/text"] = peak_ratio(bytes, before);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  revutil::console().sink = nullptr;
}

void BM_SummaryTracks(benchmark::State& s) { run_summary(s, static_cast<int>(s.range(0)), 1000, 0); }
void BM_ReportTracks(benchmark::State& s) { run_report(s, static_cast<int>(s.range(0)), 1000, 0); }
void BM_ReportClips(benchmark::State& s) { run_report(s, 100, static_cast<int>(s.range(0)), 0); }
void BM_SummaryPlugins(benchmark::State& s) { run_summary(s, 1000, 1000, static_cast<int>(s.range(0))); }
void BM_ReportPlugins(benchmark::State& s) { run_report(s, 1000, 1000, static_cast<int>(s.range(0))); }

}  // namespace

BENCHMARK(BM_SummaryTracks)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportTracks)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportClips)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryPlugins)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPlugins)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
