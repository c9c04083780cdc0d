// Benchmarks of the clip side of a session as the clip steps read it: the clip index and the
// clip list of a session of N clips, clips looked up by name (once per clip, as a step checks
// every PART against the clips it already holds), and new clips inserted by name. The session
// is made here as a tree of nodes in the taught forms (one mono track, one file, N clips named
// in byte order), so that no parse is timed. With a lookup by binary search the cost of the
// lookups grows as n log n; Google Benchmark's complexity fit shows it. Figures and the
// command: bench/README.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::Bytes;
using korrin::ClipIndex;
using korrin::ClipList;
using korrin::ClipRecord;
using korrin::ClipStore;
using korrin::Node;
using korrin::Tree;
namespace compat = korrin::compat;

Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes pt(const Bytes& text) { return le32(static_cast<std::uint32_t>(text.size())) + text; }

// "clip 000042": names whose byte order is their number's order.
Bytes clip_name(std::uint64_t i) { return compat::format("clip %06lu", i); }

// A session tree of one mono track "Mono", one file and n clips, in the taught forms.
class ClipSession {
 public:
  explicit ClipSession(std::uint64_t n) {
    const Bytes track = "Mono";
    auto run = [&](const Bytes& bytes) { return tree.new_raw(-1, bytes); };
    auto block = [&](std::int32_t ctype, const korrin::Parts& parts) { return tree.new_block(1, ctype, parts); };
    const Bytes eleven("\0\0\0\0\0\0\0\0\0\xfe\xff", 11);
    const Bytes header = le32(1) + Bytes(6, '\0') + le32(1) + Bytes("\x01\0", 2) + le32(1) + Bytes("\0\0", 2) +
                         pt(track) + Bytes(21, '\0');
    auto set = [&] { return block(0x251a, {run(Bytes("\0\0", 2) + pt(track) + Bytes(42, '\0')), run(eleven)}); };
    const Bytes media = Bytes(4, '\0') + le32(1) + Bytes("\x18\0", 2) + le32(1) + Bytes("\x01\0", 2);
    tree.parts = {
        block(0x1028, {run(Bytes("\x03\x18", 2) + le32(48000) + Bytes(8, '\0'))}),
        block(0x2519, {run(header), set(), run(le32(1)), set(), run(media), block(0x2716, {run(le32(0))})}),
        block(0x1015, {run(le32(1)), block(0x1014, {run(pt(track) + Bytes(1, '\0') + le32(1) + Bytes(34, '\0'))})}),
        block(0x1054, {run(le32(1)), block(0x1052, {run(pt(track) + le32(0) + Bytes("\x01\0", 2))})}),
        block(0x0f3d, {run(le32(0))}),
        block(0x1004, {run(le32(0))}),
        block(0x262a, {run(le32(static_cast<std::uint32_t>(n)))}),
        block(0x2067, {run(Bytes(4, '\0') + le32(42) + le32(7) + le32(9))}),
    };
    Node* clips = tree.parts[6];
    for (std::uint64_t i = 0; i < n; ++i) clips->parts.push_back(clip(clip_name(i), i));
  }

  // A clip of a part: its 0x2628 (name, value form, the run's rest) and its 48-byte run.
  Node* clip(const Bytes& name, std::uint64_t i) {
    const Bytes head = pt(name) + korrin::pack_points(0, i, 1000, i, i) + Bytes("\xfe\xff", 2) + Bytes(53, '\0');
    const Bytes rest = le32(0) + Bytes(2, '\0') + Bytes("\0\0\x80\x3f\0\0\x80\x3f", 8) + Bytes(8, '\0') + "\xff" +
                       Bytes(25, '\0');
    return tree.new_block(5, 0x2629, {tree.new_block(2, 0x2628, {tree.new_raw(-1, head)}), tree.new_raw(-1, rest)});
  }

  Tree tree;
};

void index_and_list(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  ClipSession session(n);
  for (auto _ : state) {
    ClipIndex index = korrin::make_clip_index(session.tree, "");
    ClipStore store;
    ClipList list = korrin::read_clip_list(*index.clip_list, store);
    if (list.size() != index.clip_count || !korrin::in_name_order(list)) state.SkipWithError("list");
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(state.range(0));
}

// Every clip looked up by name once, in a shuffled order, plus one name the list lacks each.
void lookups(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  ClipSession session(n);
  ClipIndex index = korrin::make_clip_index(session.tree, "");
  ClipStore store;
  const ClipList list = korrin::read_clip_list(*index.clip_list, store);
  std::vector<Bytes> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(clip_name(i));
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  for (auto _ : state) {
    std::uint64_t found = 0;
    for (const Bytes& name : names) {
      const auto [first, last] = korrin::clips_named(list, name);
      found += static_cast<std::uint64_t>(last - first);
      const auto none = korrin::clips_named(list, name + "x");
      found += static_cast<std::uint64_t>(none.second - none.first);
    }
    if (found != n) state.SkipWithError("lookups");
  }
  state.SetComplexityN(state.range(0));
}

// A step's share of insertions: 100 new clips put into the list and the 0x262a by name.
void insertions(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ClipSession session(n);
    ClipIndex index = korrin::make_clip_index(session.tree, "");
    ClipStore store;
    ClipList list = korrin::read_clip_list(*index.clip_list, store);
    std::vector<ClipRecord*> fresh;
    for (std::uint64_t k = 0; k < 100; ++k) {
      ClipRecord r;
      r.name = clip_name(k * n / 100) + " part";
      r.clip = session.clip(r.name, k);
      store.push_back(r);
      fresh.push_back(&store.back());
    }
    state.ResumeTiming();
    for (ClipRecord* r : fresh) korrin::unique_clip_name(list, index, r);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetComplexityN(state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t n = 1250; n <= 80000; n *= 2) b->Arg(n);
}

BENCHMARK(index_and_list)->Name("make_clip_index+read_clip_list")->Apply(sizes)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(lookups)->Name("clips_named per clip")->Apply(sizes)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(insertions)->Name("unique_clip_name x100")->Apply(sizes)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
