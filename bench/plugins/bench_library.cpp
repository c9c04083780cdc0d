// Benchmark of the plug-in library and the chain planner: `mm2plugs::build_library` with
// teacher files of 1, 10 and 100 MB (one teacher per 100 KB save of synthetic state, so the
// reader's work grows with the bytes and the teachers alike), and `PlugLibrary::plan_chain` of
// one track holding 100, 1,000 and 10,000 plug-ins (REAPER's JS polarity plug-in and a VST
// nothing identifies, alternately: a Trim and a placeholder with its report line). Both should
// grow linearly. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "record/ptx_runrecord.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_library.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace {

using namespace korrin;

std::string text(const std::string& s) { return compat::pack_u32_le(s.size()) + s; }

// A teacher library of about `megabytes` MB: teachers of one save each, holding a 100 KB state.
std::string teacher_file(std::size_t megabytes) {
  const std::size_t teachers = megabytes * 10;
  const std::string state(100 * 1000, '\x5a');
  std::string out("QRVTEACH1\n");
  out += compat::pack_u32_le(static_cast<std::uint32_t>(teachers));
  for (std::size_t t = 0; t < teachers; ++t) {
    const std::string key = "Mk" + std::to_string(1000000 + t).substr(1);
    out += text(key) + text("1<" + key + ">") + text("Plug " + key);
    out += compat::pack_u32_le(1) + text(key + "TYPE stereo") + compat::pack_u32_le(3);
    out += text("in") + '\x01' + compat::pack_u64_le(2);
    out += text("out") + '\x01' + compat::pack_u64_le(2);
    out += text("state") + '\x03' + text(state);
  }
  return out;
}

std::string project(std::size_t plugins) {
  std::string chain;
  for (std::size_t i = 0; i < plugins; ++i) {
    chain += "      BYPASS 0 0 0\n";
    chain += i % 2 == 0 ? "      <JS IX/StereoPhaseInvert \"\"\n        1\n      >\n"
                        : "      <VST \"VST: Echo " + std::to_string(i) +
                              " (Nobody)\" x.dll 0 \"\" 1<ABCD> \"\"\n        AAAA\n      >\n";
  }
  return "<REAPER_PROJECT 0.1 \"7.0\" 0\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME T\n"
         "    <FXCHAIN\n" + chain + "    >\n  >\n>\n";
}

Bytes read_all(const std::string& path) {
  Bytes out;
  if (!sysutil::read_file(path, out)) throw std::runtime_error("cannot read " + path);
  return out;
}

void BM_build_library(benchmark::State& state) {
  const std::size_t mb = static_cast<std::size_t>(state.range(0));
  PlugData data;
  data.teachers_present = true;
  data.teachers_path = "bench";
  data.teachers_bytes = teacher_file(mb);
  mm2ptx::ClipOpts opts;
  opts.plug_data = &data;
  std::string model, error;
  if (!rpp2mm(project(2), model, error, false)) throw std::runtime_error(error);
  const Bytes session = read_all(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx");
  for (auto _ : state) {
    PlugLibrary lib;
    std::vector<std::string> notes;
    if (!mm2plugs::build_library(model, session, opts, lib, notes)) throw std::runtime_error(notes.at(0));
    benchmark::DoNotOptimize(lib.teachers.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.teachers_bytes.size()));
}
BENCHMARK(BM_build_library)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_plan_chain(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  RppFlat flat;
  std::string error;
  if (!mmmidi::parse(project(n), flat, error)) throw std::runtime_error(error);
  std::int64_t track = -1;
  for (std::int64_t c : flat.sections[static_cast<std::size_t>(flat.root)].children)
    if (flat.sections[static_cast<std::size_t>(c)].name == "TRACK") track = c;
  for (auto _ : state) {
    PlugLibrary lib;
    lib.project = std::make_shared<const RppFlat>(flat);
    ChainPlan plan;
    plan.label = "track 1 'T'";
    lib.plan_chain(track, plan);
    benchmark::DoNotOptimize(plan.inserts.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_plan_chain)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
