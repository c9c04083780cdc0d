// Benchmark of the state translation (`mm2plugs::translate_state`) through the general path: a
// teacher whose Pro Tools state and REAPER chunk share one document, and REAPER's state of a
// document 1,000 bytes longer, at 10 KB, 100 KB and 1 MB. Each call chooses the save, tries
// the chunk list, reframes REAPER's state, checks the frame and proves the reframing on the
// teacher. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <string>

#include "plugins/ptx_mm2plugs_state.h"
#include "support/state_samples.h"

namespace {

using namespace korrin;

TeacherField field(const std::string& name, std::int32_t kind, std::int64_t integer, std::string value) {
  return TeacherField{name, kind, integer, std::move(value)};
}

void BM_TranslateGeneral(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1000;
  const std::string doc = testing::sample_document(bytes, 1);
  PlugLibrary lib;
  Teacher t;
  t.key = "AcmeDlay";
  t.name = "Delay";
  TeacherSave save;
  save.name = "AcmeDlayDl22 stereo";
  save.fields = {field("in", 1, 2, ""), field("out", 1, 2, ""),
                 field("state", 3, 0, testing::framed_document("AcmeDlayDl22", doc)),
                 field("chunk", 3, 0, testing::reaper_document(doc)), field("type", 3, 0, "type"),
                 field("name", 2, 0, "Delay")};
  t.saves = {save};
  lib.teachers = {t};
  PlannedInsert insert;
  insert.kind = "TAUGHT";
  insert.name = "VST: Delay (Acme)";
  insert.teacher_key = "AcmeDlay";
  insert.reaper_state = testing::reaper_document(testing::sample_document(bytes + 1000, 2));
  for (auto _ : state) {
    StateResult out;
    mm2plugs::translate_state(out, lib, insert, 2, 0);
    if (!out.written) state.SkipWithError(out.note.c_str());
    benchmark::DoNotOptimize(out.values.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * insert.reaper_state.size()));
}
BENCHMARK(BM_TranslateGeneral)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
