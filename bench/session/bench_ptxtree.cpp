// Benchmarks of the session file round trip: the proving load and the checked write of one
// editing step (load_proven_why + write_checked), on the real sessions, on large sessions
// made here by repeating the top-level blocks of a real one and on sessions named by
// KORRIN_BENCH_SESSIONS (such as those the converter writes), and the stages that dominate it.
// Each case reports bytes per second of stored session; a cost linear in the size shows as
// the same rate at every size. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bench_fixtures.h"
#include "session/ptx_ptxtree.h"

namespace {

namespace fs = std::filesystem;
using korrin::Bytes;
using korrin::Tree;
namespace ptxtree = korrin::ptxtree;

using korrin::bench::fixtures;
using korrin::bench::read;

// A stored session of about `bytes` bytes: the source's pointer block, its top-level blocks
// repeated, and its index block, whose offsets name the blocks of the first copy.
Bytes repeated(const Bytes& source, std::uint64_t bytes) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven_why(tree, source, plain);
  korrin::Node* index_block = tree.parts.back();
  const std::uint64_t from = static_cast<std::uint64_t>(tree.parts[1]->offset);
  const std::uint64_t to = static_cast<std::uint64_t>(index_block->offset);
  const Bytes middle = plain.substr(from, to - from);
  Bytes copies;
  copies.reserve(bytes);
  while (copies.size() + source.size() < bytes) copies += middle;
  tree.parts.insert(tree.parts.end() - 1, tree.new_raw(-1, copies));
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) std::abort();
  return out;
}

void load_prove_write(benchmark::State& state, const Bytes& in, bool hand_off) {
  ptxtree::free_hand_off();
  for (auto _ : state) {
    if (!hand_off) ptxtree::free_hand_off();
    Tree tree;
    Bytes plain;
    ptxtree::load_proven_why(tree, in, plain);
    Bytes out = ptxtree::write_checked(tree, tree.block_count, 0, "bench");
    benchmark::DoNotOptimize(out.data());
  }
  ptxtree::free_hand_off();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void unscramble(benchmark::State& state, const Bytes& in) {
  Bytes plain;
  std::string reason;
  for (auto _ : state) {
    ptxtree::unscramble(in, plain, reason);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void parse(benchmark::State& state, const Bytes& in) {
  Bytes plain;
  std::string reason;
  ptxtree::unscramble(in, plain, reason);
  for (auto _ : state) {
    Tree tree;
    tree.parse(plain, reason);
    benchmark::DoNotOptimize(tree.block_count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void serialize(benchmark::State& state, const Bytes& in) {
  Bytes plain, out;
  std::string reason;
  ptxtree::unscramble(in, plain, reason);
  Tree tree;
  tree.parse(plain, reason);
  for (auto _ : state) {
    tree.serialize(out, reason);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void coverage(benchmark::State& state, const Bytes& in) {
  Bytes plain;
  std::string reason;
  ptxtree::unscramble(in, plain, reason);
  Tree tree;
  tree.parse(plain, reason);
  for (auto _ : state) {
    std::uint64_t end = 0;
    tree.coverage(end, reason);
    benchmark::DoNotOptimize(end);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fixtures() / "ptx";
  if (!fs::exists(dir)) {
    std::fprintf(stderr, "bench_ptxtree: no sessions in %s (set KORRIN_FIXTURES)\n",
                 dir.string().c_str());
    return 1;
  }
  // Inputs live until the end of main: the registered cases refer to them.
  static std::vector<std::pair<std::string, Bytes>> inputs;
  for (const char* name :
       {"RegionTest.ptx", "TestPTX.ptx", "modern/FoolMe/Fool Me - Public Domain Release.ptx"})
    inputs.emplace_back(fs::path(name).stem().string(), read(dir / name));
  const Bytes source = inputs.back().second;
  std::size_t fifty = 0;
  for (std::uint64_t mb : {12, 25, 50, 100}) {
    inputs.emplace_back("FoolMe x" + std::to_string(mb) + "MB", repeated(source, mb << 20));
    if (mb == 50) fifty = inputs.size() - 1;
  }
  // Sessions the converter wrote (dense in small blocks, unlike FoolMe), named by
  // KORRIN_BENCH_SESSIONS: paths separated by ':'.
  if (const char* env = std::getenv("KORRIN_BENCH_SESSIONS"); env && *env) {
    const std::string list = env;
    for (std::size_t from = 0; from <= list.size();) {
      const std::size_t to = std::min(list.find(':', from), list.size());
      const fs::path path = list.substr(from, to - from);
      if (!path.empty() && !fs::is_regular_file(path)) {
        std::fprintf(stderr, "bench_ptxtree: no session %s\n", path.string().c_str());
        return 1;
      }
      if (!path.empty()) inputs.emplace_back("written " + path.stem().string(), read(path));
      from = to + 1;
    }
  }

  for (const auto& [name, bytes] : inputs) {
    const Bytes* in = &bytes;
    benchmark::RegisterBenchmark(("load_proven_why+write_checked/" + name).c_str(),
                                 [in](benchmark::State& s) { load_prove_write(s, *in, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("handoff (taken)+write_checked/" + name).c_str(),
                                 [in](benchmark::State& s) { load_prove_write(s, *in, true); })
        ->Unit(benchmark::kMillisecond);
  }
  // The stages of a step on the sessions the converter wrote (the parse with the tree freed).
  for (const auto& [name, bytes] : inputs) {
    if (name.rfind("written ", 0) != 0) continue;
    const Bytes* in = &bytes;
    benchmark::RegisterBenchmark(("Tree::parse/" + name).c_str(),
                                 [in](benchmark::State& s) { parse(s, *in); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Tree::serialize/" + name).c_str(),
                                 [in](benchmark::State& s) { serialize(s, *in); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Tree::coverage/" + name).c_str(),
                                 [in](benchmark::State& s) { coverage(s, *in); })
        ->Unit(benchmark::kMillisecond);
  }
  const Bytes* big = &inputs[fifty].second;
  benchmark::RegisterBenchmark("ptxtree::unscramble/50MB", [big](benchmark::State& s) {
    unscramble(s, *big);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Tree::parse/50MB", [big](benchmark::State& s) {
    parse(s, *big);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Tree::serialize/50MB", [big](benchmark::State& s) {
    serialize(s, *big);
  })->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
