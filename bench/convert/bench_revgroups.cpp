// Benchmark of the groups step on generated sessions of 8, 64 and 512 live groups (each stored
// twice, as Pro Tools stores them, beside an "<ALL>" group and one group met once): 8 tracks per
// group, members shared between neighbouring groups, every eighth group a VCA group led by a VCA
// row of its own, attribute bytes on every other group. One run keeps the groups, assigns their
// numbers and masks, and colours the tracks by group slot. The rate is groups per second, so a
// cost of n log n shows as a rate that falls only slowly with n; "peak/group" is the heap's
// peak during one run per group. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/bench_heap.h"  // the heap in use and its peak
#include "convert/ptx_revconv_groups.h"

namespace {

using namespace korrin;

constexpr int kTracksPerGroup = 8;

struct Session {
  std::vector<ptxread::GroupRecord> records;
  std::vector<std::string> names;
  std::vector<ptxread::StripRow> rows;
  std::map<size_t, uint32_t> links;
};

Session make(int groups) {
  Session s;
  const int tracks = groups * kTracksPerGroup / 2;  // each track in two groups
  for (int t = 0; t < tracks; ++t) {
    s.names.push_back("Track " + std::to_string(t));
    ptxread::StripRow row;
    row.name = row.track_name = s.names.back();
    row.kind = ptxread::kAudioStrip;
    s.rows.push_back(row);
  }
  std::vector<ptxread::GroupRecord> live;
  for (int g = 0; g < groups; ++g) {
    ptxread::GroupRecord r;
    r.name = "Group " + std::to_string(g);
    r.type = 1 + g % 2;
    r.slot = static_cast<uint8_t>(1 + g % 40);
    for (int k = 0; k < kTracksPerGroup; ++k)
      r.members.push_back(static_cast<uint32_t>((g * kTracksPerGroup / 2 + k) % tracks));
    if (g % 8 == 7) {
      s.names.push_back("VCA " + std::to_string(g));
      ptxread::StripRow row;
      row.name = row.track_name = s.names.back();
      row.kind = ptxread::kVcaStrip;
      s.rows.push_back(row);
      r.vca_strip = static_cast<int32_t>(s.rows.size() - 1);
      s.links[s.rows.size() - 1] = 60;
    }
    if (g % 2 == 0) {
      r.has_attributes = true;
      for (int a : {0, 1, 3, 7, 8}) r.attributes[a] = 1;
    }
    live.push_back(r);
  }
  s.records = live;
  ptxread::GroupRecord all;
  all.name = "<ALL>";
  for (size_t t = 0; t < s.names.size(); ++t) all.members.push_back(static_cast<uint32_t>(t));
  s.records.push_back(all);
  ptxread::GroupRecord once;
  once.name = "Once";
  once.members = {0};
  s.records.push_back(once);
  s.records.insert(s.records.end(), live.begin(), live.end());
  s.records.push_back(all);
  return s;
}

void run(const Session& s) {
  RevGroups groups;
  RevCounts counts;
  RevNotes notes;
  revconv::keep_groups(s.records, s.names.size(), groups, counts, notes);
  RevGroupInputs in;
  in.names = &s.names;
  in.rows = &s.rows;
  in.vca_links = &s.links;
  revconv::assign_groups(in, groups, counts, notes);
  groups.track_color_mode = 3;
  revconv::display_colours(in, groups, counts);
  benchmark::DoNotOptimize(groups.masks_attr0.size());
}

void BM_Groups(benchmark::State& state) {
  const int groups = static_cast<int>(state.range(0));
  const Session s = make(groups);
  for (auto _ : state) run(s);
  const size_t before = g_in_use.load();
  g_peak = before;
  run(s);
  state.counters["peak/group"] = static_cast<double>(g_peak.load() - before) / groups;
  state.SetItemsProcessed(static_cast<int64_t>(groups) * state.iterations());
}

}  // namespace

BENCHMARK(BM_Groups)->Arg(8)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
