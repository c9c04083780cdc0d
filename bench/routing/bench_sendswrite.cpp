// Benchmark of the sends writer on made sessions of n sends (n = 16, 64, 256): n / 8 mono source
// tracks, each sending post-fader to each of eight aux tracks under the -3.01 dB pan law (a
// session holds at most 255 tracks, a track ten sends), planned once, then mmsends::write on
// the session the clips element would leave (the shipped empty session with the source tracks). Each send is its own round of load,
// proof, edit, save and read back of the whole session; the hand-off lets every load after the
// first take the tree the step before read back. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"
#include "routing/ptx_sendswrite.h"
#include "tracks/ptx_addtracks.h"

namespace {

using namespace korrin;

struct Made {
  Bytes session;
  SendsPlan plan;
};

Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

const Made& made_of(int n) {
  static std::map<int, Made> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Made m;
  std::string text =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  PANLAW 0.7071312\n  PANLAWFLAGS 3\n";
  TrackWidths widths;
  std::vector<addtracks::PlannedTrack> tracks;
  const int sources = n / 8;
  for (int i = 1; i <= sources; ++i) {
    const std::string name = "S" + std::to_string(i);
    text += "  <TRACK\n    NAME " + name +
            "\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n"
            "        FILE a.wav\n      >\n    >\n  >\n";
    widths[name] = 1;
    tracks.push_back({name, 1});
  }
  for (int a = 1; a <= 8; ++a) {
    text += "  <TRACK\n    NAME A" + std::to_string(a) + "\n";
    for (int i = 0; i < sources; ++i)
      text += "    AUXRECV " + std::to_string(i) + " 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n";
    text += "  >\n";
  }
  text += ">\n";
  std::string model;
  std::string error;
  rpp2mm(text, model, error, false);
  mmsends::plan(model, widths, {}, m.plan, error, 48000);
  std::vector<addtracks::NewTrackReport> reports;
  try {
    m.session = addtracks::add_tracks(
        read_all(std::string(KORRIN_SOURCE_DATA) + "/faltrix_empty_48k24.ptx"), tracks, reports);
  } catch (const ex::Refuse& e) {
    m.plan.error = "the made session: " + e.message;
  }
  return made.emplace(n, std::move(m)).first->second;
}

void BM_sends_write(benchmark::State& state) {
  const Made& m = made_of(static_cast<int>(state.range(0)));
  std::size_t sends = 0;
  for (const AuxEntry& a : m.plan.aux_tracks) sends += a.sends.size();
  if (!m.plan.error.empty()) {
    state.SkipWithError(m.plan.error.c_str());
    return;
  }
  if (sends != static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError("the made plan does not hold n sends");
    return;
  }
  for (auto _ : state) {
    StepList steps;
    std::vector<std::string> notes;
    try {
      benchmark::DoNotOptimize(mmsends::write(m.session, m.plan, steps, notes));
    } catch (const ex::Refuse& e) {
      static std::string held;  // the library keeps the pointer, not the text
      held = e.message;
      state.SkipWithError(held.c_str());
      break;
    }
  }
  state.counters["session_bytes"] = static_cast<double>(m.session.size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_sends_write)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
