// How the forward conversion grows with the number of items. A generated project of 100 tracks
// whose N items (N / 100 a track, half a second long and a second apart, with short fades) play
// three short WAV files of their track (mono, 48 kHz, 16-bit, half a second, written here), at
// N = 1000, 5000 and 10000; and projects of T = 25, 50, 100 and 200 tracks of 20 items each
// made the same way, for the growth with the tracks (a session holds at most 255 tracks):
//
// - faltrix/N: the faltrix program, started without a shell with FALTRIX_TIMING=1 and the
//   hand-off cache as by default (FALTRIX_HANDOFF and every other FALTRIX_ switch removed from
//   its environment), converting the project into a new session folder (audio copied: the media
//   pass, the copies, the full pass). Its "[time]" laps and "[sum]" stages are read from its
//   standard error and printed after the run, per N, with the growth from the smallest N.
// - clips:<stage>/N: the clips element's planning stages in this process, on the model of the
//   same project: the clip plan read (mmclips::read_plan_uncached), check_items on a copy of that
//   plan, the per-track planning of every track (plan_track_items and the stereo halves, every
//   file probed afresh, the folders' listings kept as the element keeps them) and the tracks'
//   labels (track_label, the REAPER text from mm2rpp's memo); and the per-track planning again
//   on a project whose every item plays a file of its own (N files of 0.1 s in one folder). The
//   track list (each track's layout and registration) is planned within the element's
//   per-track planning, and the new tracks are written after its checks: the program's
//   "[sum]" lines time them.
//
// KORRIN_BENCH_FALTRIX=<path> runs another build of faltrix (its templates beside it) instead.
// Every project is made once per run in $KORRIN_BENCH_DIR (else the system's temporary folder)
// and removed at the end unless KORRIN_BENCH_KEEP=1, so that faltrix can be run on it by hand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/bench_run.h"
#include "platform/posix_machine.h"
#include "media/ptx_audiofile.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "record/ptx_runrecord.h"
#include "clips/ptx_stereohalves.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_volpath.h"
#include "platform/files.h"

extern char** environ;

namespace {

using namespace korrin;
namespace fs = std::filesystem;

constexpr int kTracks = 100;
constexpr int kFilesPerTrack = 3;
constexpr std::uint32_t kRate = 48000;
const std::vector<int> kSizes = {1000, 5000, 10000};
// The track series: this many tracks of kItemsPerTrack items each.
const std::vector<int> kTrackCounts = {25, 50, 100, 200};  // a session holds at most 255 tracks
constexpr int kItemsPerTrack = 20;

// ---------------------------------------------------------------------------------------------
// The generated project.

fs::path bench_root() {
  static const fs::path root = [] {
    std::string dir;
    const fs::path base = sysutil::env_get("KORRIN_BENCH_DIR", dir) ? fs::path(dir)
                                                                     : fs::temp_directory_path();
    const fs::path r = base / ("korrin-bench-scale-" + std::to_string(::getpid()));
    fs::remove_all(r);
    fs::create_directories(r);
    return r;
  }();
  return root;
}

std::string file_name(int track, int file) {
  return "t" + std::to_string(track) + "_" + std::to_string(file) + ".wav";
}

// A quiet tone of the length in tenths of a second, different per file.
Bytes short_wave(int seed, std::uint32_t tenths) {
  AudioBuffer buffer;
  buffer.channels = 1;
  const double step = 2.0 * 3.14159265358979 * (220.0 + seed % 500) / kRate;
  for (std::uint32_t i = 0; i < kRate / 10 * tenths; ++i)
    buffer.samples.push_back(0.1 * std::sin(step * i));
  return write_audio_file(buffer, kRate, AudioFormat{});
}

std::string own_file_name(unsigned item) { return "i" + std::to_string(item) + ".wav"; }

std::string guid(unsigned kind, unsigned n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-4000-8000-000000000000}", n, kind);
  return buf;
}

// The track whose files a track plays: past the 100th, tracks play the files of the track 100
// before them, so that a project holds at most the 300 files of the item series and the track
// series measures the tracks alone.
int file_track(int track) { return (track - 1) % kTracks + 1; }

// The project text: 100 tracks, items spread evenly over them as REAPER writes an audio item.
// Each item plays one of its track's three files, or (own_files) a file of its own, 0.1 s long.
std::string project_text(int items, bool own_files, int tracks) {
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.27/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  TEMPO 120 4 4\n";
  char buf[1024];
  const int per_track = items / tracks;
  unsigned item_id = 0;
  for (int t = 1; t <= tracks; ++t) {
    std::snprintf(buf, sizeof buf,
                  "  <TRACK %s\n    NAME \"Track %d\"\n    PEAKCOL 16576\n"
                  "    VOLPAN 1 0 -1 -1 1\n    MUTESOLO 0 0 0\n    IPHASE 0\n    NCHAN 2\n"
                  "    TRACKID %s\n",
                  guid(1, static_cast<unsigned>(t)).c_str(), t,
                  guid(1, static_cast<unsigned>(t)).c_str());
    text += buf;
    for (int i = 0; i < per_track; ++i) {
      ++item_id;
      std::snprintf(buf, sizeof buf,
                    "    <ITEM\n      POSITION %d\n      SNAPOFFS 0\n      LENGTH %s\n"
                    "      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0.01 0 1 0 0 0\n"
                    "      FADEOUT 1 0.01 0 1 0 0 0\n      MUTE 0 0\n      SEL 0\n"
                    "      IGUID %s\n      IID %u\n      NAME \"take %d-%d\"\n"
                    "      VOLPAN 1 0 1 -1\n      SOFFS 0\n      PLAYRATE 1 1 0 -1 0 0.0025\n"
                    "      CHANMODE 0\n      GUID %s\n      <SOURCE WAVE\n"
                    "        FILE \"Media/%s\"\n      >\n    >\n",
                    i, own_files ? "0.1" : "0.5", guid(2, item_id).c_str(), item_id, t, i,
                    guid(3, item_id).c_str(),
                    (own_files ? own_file_name(item_id)
                               : file_name(file_track(t), i % kFilesPerTrack)).c_str());
      text += buf;
    }
    text += "  >\n";
  }
  return text + ">\n";
}

struct Project {
  fs::path folder;
  fs::path rpp;
  std::string model;  // rpp2mm of the text
};

const Project& project(int items, bool own_files = false, int tracks = kTracks) {
  static std::map<std::tuple<int, bool, int>, Project> made;
  auto it = made.find({items, own_files, tracks});
  if (it != made.end()) return it->second;
  Project p;
  p.folder = bench_root() / ("n" + std::to_string(items) + (own_files ? "-own" : "") +
                             (tracks != kTracks ? "-t" + std::to_string(tracks) : ""));
  fs::create_directories(p.folder / "Media");
  if (own_files) {
    for (int i = 1; i <= items; ++i)
      sysutil::write_file((p.folder / "Media" / own_file_name(static_cast<unsigned>(i))).string(),
                          short_wave(i, 1));
  } else {
    for (int t = 1; t <= std::min(tracks, kTracks); ++t)
      for (int f = 0; f < kFilesPerTrack; ++f)
        sysutil::write_file((p.folder / "Media" / file_name(t, f)).string(),
                            short_wave(t * kFilesPerTrack + f, 5));
  }
  p.rpp = p.folder / "project.rpp";
  const std::string text = project_text(items, own_files, tracks);
  sysutil::write_file(p.rpp.string(), text);
  std::string error;
  if (!rpp2mm(text, p.model, error, false)) {
    std::fprintf(stderr, "rpp2mm failed on the generated project: %s\n", error.c_str());
    std::exit(1);
  }
  return made.emplace(std::make_tuple(items, own_files, tracks), std::move(p)).first->second;
}

// ---------------------------------------------------------------------------------------------
// faltrix/N: the program run on the project, its timing lines kept per N.

struct Lap {
  std::string label;
  double seconds = 0;
};
struct Sum {
  double seconds = 0;
  long calls = 0;
};
struct TimedRun {
  std::vector<Lap> laps;              // in order; a label seen before gets " #2", " #3", ...
  std::map<std::string, Sum> sums;    // by stage
  std::vector<std::string> sum_order;
  double wall = 0;                    // seconds, the whole program
  double cpu = 0;                     // seconds of CPU (user and system), the whole program
  double session_bytes = 0;           // the session file written
};
// Runs by items (100 tracks) and by tracks (kItemsPerTrack items each).
std::map<int, std::vector<TimedRun>> faltrix_runs;
std::map<int, std::vector<TimedRun>> faltrix_track_runs;

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "[time] <label> <seconds> s" and "[sum] <label> <seconds> s in <calls> call(s)".
void read_timing(const std::string& text, TimedRun& run) {
  std::istringstream lines(text);
  std::map<std::string, int> seen;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[time] ", 0) == 0 && line.size() > 9 && line.compare(line.size() - 2, 2, " s") == 0) {
      const std::string body = line.substr(7, line.size() - 9);
      const std::size_t cut = body.find_last_of(' ');
      if (cut == std::string::npos) continue;
      std::string label = trimmed(body.substr(0, cut));
      const int n = ++seen[label];
      if (n > 1) label += " #" + std::to_string(n);
      run.laps.push_back({label, std::stod(body.substr(cut + 1))});
    } else if (line.rfind("[sum] ", 0) == 0) {
      const std::size_t in = line.rfind(" s in ");
      if (in == std::string::npos) continue;
      const std::string body = line.substr(6, in - 6);
      const std::size_t cut = body.find_last_of(' ');
      if (cut == std::string::npos) continue;
      const std::string label = trimmed(body.substr(0, cut));
      if (!run.sums.count(label)) run.sum_order.push_back(label);
      run.sums[label] = {std::stod(body.substr(cut + 1)), std::stol(line.substr(in + 6))};
    }
  }
}

// The program's environment: this one without any FALTRIX_ switch, with FALTRIX_TIMING=1.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "FALTRIX_", 8) != 0) env.emplace_back(*e);
  env.emplace_back("FALTRIX_TIMING=1");
  return env;
}

// Runs faltrix on the project into out/S, standard output to a file and standard error to
// another; the exit status, or -1 when it could not be started.
int run_faltrix(const Project& p, const fs::path& out, const fs::path& log, const fs::path& err,
                TimedRun& run) {
  // KORRIN_BENCH_FALTRIX names another build of the program (a build before a change, for
  // paired figures); by default the one built beside this benchmark.
  std::string program = KORRIN_FALTRIX;
  sysutil::env_get("KORRIN_BENCH_FALTRIX", program);
  return bench::run_program({program, p.rpp.string(), "-o", (out / "S").string()},
                            child_environment(), log, err, &run.cpu);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void faltrix_series(benchmark::State& state, int items, int tracks, std::vector<TimedRun>& runs) {
  const Project& p = project(items, false, tracks);
  const fs::path out = p.folder / "out";
  const fs::path log = p.folder / "faltrix.out";
  const fs::path err = p.folder / "faltrix.err";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    state.ResumeTiming();
    TimedRun run;
    const auto start = std::chrono::steady_clock::now();
    const int code = run_faltrix(p, out, log, err, run);
    const auto stop = std::chrono::steady_clock::now();
    if (code != 0) {
      const std::string why = "faltrix exited with " + std::to_string(code) + ": " +
                              read_text(log).substr(0, 400);
      state.SkipWithError(why.c_str());
      break;
    }
    state.PauseTiming();
    read_timing(read_text(err), run);
    run.wall = std::chrono::duration<double>(stop - start).count();
    std::error_code ec;
    const auto written = fs::file_size(out / "S" / "S.ptx", ec);
    run.session_bytes = ec ? 0 : static_cast<double>(written);
    state.counters["cpu_s"] = run.cpu;
    runs.push_back(std::move(run));
    state.ResumeTiming();
  }
}

void BM_faltrix(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  faltrix_series(state, items, kTracks, faltrix_runs[items]);
}

void BM_faltrix_tracks(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  faltrix_series(state, tracks * kItemsPerTrack, tracks, faltrix_track_runs[tracks]);
}

// ---------------------------------------------------------------------------------------------
// clips:<stage>/N: the planning stages in this process.

// What the per-track planning needs, as the conversion sets it up; the copies' folders are in
// the project's folder and stay empty (no item of the project loops).
struct Planning {
  explicit Planning(const Project& p) {
    opts.machine = &process_machine();
    opts.project_folder = p.folder.string();
    opts.media = &media;
    opts.session_folder = (p.folder / "plan" / "S").string();
    opts.session_name = "S";
    media.host = &host;
    media.session_folder = opts.session_folder;
    media.audio_folder = opts.session_folder + "/Audio Files";
  }
  PosixMediaHost host;
  MediaCopies media;
  mm2ptx::ClipOpts opts;
};

// The plan as check_items finds it, and as the per-track planning does.
ClipPlan read_plan_or_fail(const Project& p) {
  ClipPlan plan;
  std::string error;
  if (!mmclips::read_plan_uncached(p.model, plan, error)) {
    std::fprintf(stderr, "read_plan failed on the generated project: %s\n", error.c_str());
    std::exit(1);
  }
  return plan;
}

void BM_read_plan(benchmark::State& state) {
  const Project& p = project(static_cast<int>(state.range(0)));
  std::size_t planned = 0;
  for (auto _ : state) {
    ClipPlan plan;
    std::string error;
    benchmark::DoNotOptimize(mmclips::read_plan_uncached(p.model, plan, error));
    planned = 0;
    for (const PlanTrack& track : plan.tracks) planned += track.items.size();
  }
  if (planned != static_cast<std::size_t>(state.range(0))) state.SkipWithError("items lost");
}

void BM_check_items(benchmark::State& state) {
  const Project& p = project(static_cast<int>(state.range(0)));
  const ClipPlan read = read_plan_or_fail(p);
  for (auto _ : state) {
    state.PauseTiming();
    ClipPlan plan = read;
    state.ResumeTiming();
    mm2ptx::check_items(plan, kRate);
    state.PauseTiming();
    plan = ClipPlan();
    state.ResumeTiming();
  }
}

void plan_tracks(benchmark::State& state, bool own_files) {
  const Project& p = project(static_cast<int>(state.range(0)), own_files);
  ClipPlan checked = read_plan_or_fail(p);
  mm2ptx::check_items(checked, kRate);
  mm2ptx::reaper_places(checked, kRate);
  Planning planning(p);
  const mm2ptx::ItemServices services = mm2ptx::item_services();
  std::size_t refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto plan = std::make_unique<ClipPlan>(checked);
    auto tables = std::make_unique<mm2ptx::ItemTables>();
    auto result = std::make_unique<mm2ptx::ClipResult>();
    result->opts = &planning.opts;
    state.ResumeTiming();
    // As the clips element plans its tracks: with the folders' listings kept.
    ListingMemo listings(*planning.opts.machine);
    for (std::size_t i = 0; i < plan->tracks.size(); ++i) {
      mm2ptx::plan_track_items(*plan, i, *tables, planning.opts, kRate, *result, services);
      PlanTrack& track = plan->tracks[i];
      if (track.parent.empty())
        join_stereo_halves(track, tables->channels, tables->frames, planning.opts);
    }
    state.PauseTiming();
    refused = 0;
    for (const PlanTrack& track : plan->tracks)
      for (const PlanItem& item : track.items) refused += item.reason.empty() ? 0 : 1;
    plan.reset();
    tables.reset();
    result.reset();
    state.ResumeTiming();
  }
  // Every item of the project is one the element can write: none may be refused.
  if (refused != 0) state.SkipWithError("the per-track planning refused items");
}

void BM_plan_tracks(benchmark::State& state) { plan_tracks(state, false); }
void BM_plan_tracks_own_files(benchmark::State& state) { plan_tracks(state, true); }

void BM_track_list(benchmark::State& state) {
  const Project& p = project(static_cast<int>(state.range(0)));
  // The REAPER text comes from mm2rpp's memo, as in a conversion, where earlier planners have
  // asked for it already.
  std::size_t tracks = mm2ptx::track_label(p.model).size();
  for (auto _ : state) tracks = mm2ptx::track_label(p.model).size();
  if (tracks != static_cast<std::size_t>(kTracks)) state.SkipWithError("not every track listed");
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}

void track_counts(benchmark::internal::Benchmark* b) {
  for (int n : kTrackCounts) b->Arg(n);
}

BENCHMARK(BM_faltrix)->Name("faltrix")->Apply(sizes)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_faltrix_tracks)->Name("faltrix tracks")->Apply(track_counts)->Iterations(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_plan)->Name("clips:read_plan")->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check_items)->Name("clips:check_items")->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plan_tracks)->Name("clips:per-track planning")->Apply(sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plan_tracks_own_files)->Name("clips:per-track planning, file per item")->Apply(sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_track_list)->Name("clips:track labels")->Apply(sizes)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The tables printed after the run.

// Keeps the time per iteration of every run (not the aggregates), by name without its size.
class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(bool colour) : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const std::string name = run.run_name.function_name;
      const int n = std::stoi(run.run_name.args);
      times[name][n].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::map<int, std::vector<double>>> times;
  std::vector<std::string> order;
};

double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 != 0 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double n_log_n_ratio(int n, int base) {
  return n * std::log(static_cast<double>(n)) / (base * std::log(static_cast<double>(base)));
}

// One table: a row per label, a column per size (value in the unit), and the ratio of every
// larger size to the smallest.
class Table {
 public:
  Table(std::string title, std::vector<int> ns, double scale, const char* unit)
      : title_(std::move(title)), ns_(std::move(ns)), scale_(scale), unit_(unit) {}
  void row(const std::string& label, const std::map<int, double>& values) {
    rows_.push_back({label, values});
  }
  void print() const {
    if (ns_.empty() || rows_.empty()) return;
    std::printf("\n%s\n%-40s", title_.c_str(), "");
    for (int n : ns_) std::printf(" %9d", n);
    for (std::size_t i = 1; i < ns_.size(); ++i) std::printf(" %9s", ratio_name(ns_[i]).c_str());
    std::printf("   (%s)\n", unit_);
    for (const auto& [label, values] : rows_) {
      std::printf("%-40s", label.c_str());
      for (int n : ns_) {
        auto v = values.find(n);
        if (v == values.end()) std::printf(" %9s", "-");
        else std::printf(" %9.3f", v->second * scale_);
      }
      auto base = values.find(ns_[0]);
      for (std::size_t i = 1; i < ns_.size(); ++i) {
        auto v = values.find(ns_[i]);
        if (v == values.end() || base == values.end() || base->second <= 0)
          std::printf(" %9s", "-");
        else
          std::printf(" %9.2f", v->second / base->second);
      }
      std::printf("\n");
    }
    std::printf("%-40s", "(n log n)");
    for (std::size_t i = 0; i < ns_.size(); ++i) std::printf(" %9s", "");
    for (std::size_t i = 1; i < ns_.size(); ++i) std::printf(" %9.2f", n_log_n_ratio(ns_[i], ns_[0]));
    std::printf("\n");
  }

 private:
  std::string ratio_name(int n) const {
    return std::to_string(n) + "/" + std::to_string(ns_[0]);
  }
  std::string title_;
  std::vector<int> ns_;
  double scale_;
  const char* unit_;
  std::vector<std::pair<std::string, std::map<int, double>>> rows_;
};

// The tables of one series of runs; the title names the series ("items on 100 tracks").
void print_faltrix_tables(const std::map<int, std::vector<TimedRun>>& series_runs,
                          const std::string& series) {
  if (series_runs.empty()) return;
  std::vector<int> ns;
  for (const auto& entry : series_runs) ns.push_back(entry.first);
  // The labels in the order of the smallest size's first run, then any the others add.
  std::vector<std::string> laps, sums;
  for (const auto& [n, runs] : series_runs)
    for (const TimedRun& run : runs) {
      for (const Lap& lap : run.laps)
        if (std::find(laps.begin(), laps.end(), lap.label) == laps.end()) laps.push_back(lap.label);
      for (const std::string& s : run.sum_order)
        if (std::find(sums.begin(), sums.end(), s) == sums.end()) sums.push_back(s);
    }
  Table lap_table("faltrix, " + series +
                      ": FALTRIX_TIMING laps, median of the runs (\" #2\": the full pass)",
                  ns, 1e3, "ms");
  std::map<int, double> wall, lapped, cpu, bytes;
  for (const std::string& label : laps) {
    std::map<int, double> values;
    for (const auto& [n, runs] : series_runs) {
      std::vector<double> v;
      for (const TimedRun& run : runs)
        for (const Lap& lap : run.laps)
          if (lap.label == label) v.push_back(lap.seconds);
      if (!v.empty()) values[n] = median(v);
    }
    lap_table.row(label, values);
  }
  for (const auto& [n, runs] : series_runs) {
    std::vector<double> w, l, c, b;
    for (const TimedRun& run : runs) {
      w.push_back(run.wall);
      c.push_back(run.cpu);
      b.push_back(run.session_bytes / 1e3);  // printed times 1000: in bytes
      double total = 0;
      for (const Lap& lap : run.laps) total += lap.seconds;
      l.push_back(total);
    }
    wall[n] = median(w);
    lapped[n] = median(l);
    cpu[n] = median(c);
    bytes[n] = median(b);
  }
  lap_table.row("(all laps)", lapped);
  lap_table.row("(program, wall clock)", wall);
  lap_table.row("(program, CPU user+system)", cpu);
  lap_table.row("(session file, bytes)", bytes);
  lap_table.print();

  Table sum_table("faltrix, " + series + ": FALTRIX_TIMING stages ([sum], whole run, both passes)",
                  ns, 1e3, "ms");
  Table call_table("faltrix, " + series + ": calls of the stages", ns, 1, "calls");
  for (const std::string& label : sums) {
    std::map<int, double> values, calls;
    for (const auto& [n, runs] : series_runs) {
      std::vector<double> v, c;
      for (const TimedRun& run : runs) {
        auto it = run.sums.find(label);
        if (it == run.sums.end()) continue;
        v.push_back(it->second.seconds);
        c.push_back(static_cast<double>(it->second.calls));
      }
      if (!v.empty()) {
        values[n] = median(v);
        calls[n] = median(c);
      }
    }
    sum_table.row(label, values);
    call_table.row(label, calls);
  }
  sum_table.print();
  call_table.print();
}

void print_stage_table(const Collector& collector) {
  std::vector<int> ns;
  for (const std::string& name : collector.order) {
    if (name == "faltrix") continue;
    for (const auto& entry : collector.times.at(name))
      if (std::find(ns.begin(), ns.end(), entry.first) == ns.end()) ns.push_back(entry.first);
  }
  std::sort(ns.begin(), ns.end());
  Table table("the clips element's planning stages in process, median time per call", ns, 1e3,
              "ms");
  for (const std::string& name : collector.order) {
    if (name == "faltrix") continue;
    std::map<int, double> values;
    for (const auto& [n, v] : collector.times.at(name)) values[n] = median(v);
    table.row(name, values);
  }
  table.print();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Colours only on a terminal, so that a saved run reads plainly.
  Collector collector(::isatty(1) != 0);
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_faltrix_tables(faltrix_runs, "items on 100 tracks");
  print_faltrix_tables(faltrix_track_runs, "tracks of 20 items");
  print_stage_table(collector);
  std::fflush(stdout);
  if (sysutil::env_equals("KORRIN_BENCH_KEEP", "1"))
    std::printf("\nprojects kept in %s\n", bench_root().string().c_str());
  else
    fs::remove_all(bench_root());
  benchmark::Shutdown();
  return 0;
}
