// Benchmarks of plug-in identification: reading a types table of 1,000, 5,000 and 20,000 types
// (read, merged with a cache list of a tenth as many, indexed), identifying 100, 1,000 and
// 10,000 plug-in sections against a list of 5,000 types (a third found by name, a third by JUCE
// codes, a third guessed, the guesses repeating through the memo), and decoding the largest
// saved state of exvertus__lighterfluid.rpp as it stands and as copies of its data 10 and 100
// times as long. Figures and the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugdata.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_reaperstate.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;

// Appends n as three base-36 digits, lowest first, so a one-letter prefix gives a four-character
// code: code("P", 37) is "P110". Codes repeat once n reaches 46,656.
std::string code(const char* prefix, std::size_t n) {
  std::string c = prefix;
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int k = 0; k < 3; ++k) {
    c += digits[n % 36];
    n /= 36;
  }
  return c;
}

// n types: two (mono and stereo) per product, ten makers.
std::string table_text(std::size_t n) {
  std::string t = "manufacturer\tproduct\tplugin\n";
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = i / 2;
    const std::string io = i % 2 == 0 ? "1" : "2";
    t += code("M", p % 10) + "\t" + code("P", p) + "\t" + code(i % 2 == 0 ? "m" : "s", p % 7) + "\t" + io + "\t" + io +
         "\t0\t0\t1\tcom.bench\tBench Plug " + std::to_string(p) + "\t0\t1\tMaker " + std::to_string(p % 10) + "\n";
  }
  return t;
}

// Entry i carries the same three codes and name as the mono line of product i in table_text. With
// a tenth as many entries as table lines, each entry meets a product the table already lists, so
// the merge works on overlapping lists.
std::string cache_text(std::size_t n) {
  std::string t = "cache\n";
  for (std::size_t i = 0; i < n; ++i) {
    t += "plugin: " + std::to_string(i) + "\nmanufacturerID: " + code("M", i % 10) + "\nproductID: " + code("P", i) +
         "\nplugInID: " + code("m", i % 7) + "\nNumInputs: 1\nNumOutputs: 1\nStemFormats.Input: 0\n"
         "StemFormats.Output: 0\nname: Bench Plug " + std::to_string(i) + "\nPlugInType: 3\nnumGestalts: 1\n41: 0\n";
  }
  return t;
}

PlugLibrary library(std::size_t types) {
  PlugLibrary lib;
  lib.types = plugdata::merge_lists(plugdata::read_type_table(table_text(types)),
                                    plugdata::read_plugin_cache({cache_text(types / 10)}));
  lib.types_as_loaded = lib.types;
  // The index and the maker names are built from the merged list, so both must follow the merge.
  lib.index = PlugIndex::build(lib.types);
  lib.makers_by_name = makers_of(lib.types);
  return lib;
}

void BM_ReadTypes(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::string table = table_text(n);
  const std::vector<std::string> cache = {cache_text(n / 10)};
  std::size_t products = 0;
  for (auto _ : state) {
    const PlugTypeList merged = plugdata::merge_lists(plugdata::read_type_table(table), plugdata::read_plugin_cache(cache));
    const PlugIndex index = PlugIndex::build(merged);
    products = merged.size();
    benchmark::DoNotOptimize(index);
  }
  state.counters["products"] = static_cast<double>(products);
  // The rate counts the bytes of both texts, as each iteration reads both.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (table.size() + cache[0].size())));
}
BENCHMARK(BM_ReadTypes)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

std::vector<RppSection> sections(std::size_t n) {
  std::vector<RppSection> list;
  for (std::size_t i = 0; i < n; ++i) {
    RppSection s;
    s.name = "VST";
    // 37 shares no factor with 2000, so p visits all 2,000 products before one repeats. Each is
    // listed, because library(5000) holds 2,500 products.
    const std::size_t p = (i * 37) % 2000;
    if (i % 3 == 0) {
      s.args = {"VST: Bench Plug " + std::to_string(p) + " (Maker " + std::to_string(p % 10) + ")", "dll", "0", "", "1<00>"};
    } else if (i % 3 == 1) {
      s.args = {"VST3: Anything", "dll", "0", "", "1{ABCDEF019182FAEB" + compat::hex(code("M", p % 10) + code("P", p)) + "}"};
      // Raises the hex letters to capitals; digits and braces stay as they are. The cast to
      // unsigned char keeps a negative char out of toupper, where it would be undefined.
      for (char& c : s.args[4]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
      // A VST2 id naming an unlisted product of maker 3 ("Q" and three characters): guessed.
      const std::string product = code("Q", i % 100);
      std::uint32_t v = 0;
      // Packs the four characters with the first in the highest byte, which fills the 32 bits
      // exactly: "Q200" becomes 0x51323030, written in decimal as 1362243632. Only 100 such
      // products exist, so 10,000 sections name each about 33 times.
      for (char c : product) v = (v << 8) | static_cast<unsigned char>(c);
      s.args = {"VSTi: New " + product + " (Maker 3)", "dll", "0", "", std::to_string(v) + "<00>"};
    }
    list.push_back(s);
  }
  return list;
}

void BM_Identify(benchmark::State& state) {
  const std::vector<RppSection> list = sections(static_cast<std::size_t>(state.range(0)));
  const PlugLibrary base = library(5000);
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass gets a new copy of the library, made off the clock, so guesses stored in lib by
    // one pass do not shorten the next.
    PlugLibrary lib = base;
    state.ResumeTiming();
    // Reset for each pass, so the counter reports the sections found in one pass and not a sum
    // over the iterations.
    found = 0;
    for (const RppSection& s : list) found += plugid::identify_full(lib, s).is_found ? 1 : 0;
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_Identify)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The largest state of lighterfluid's plug-ins, as lines.
std::vector<std::string> lighterfluid_state() {
  std::ifstream in(std::string(KORRIN_BENCH_FIXTURES) + "/rpp/exvertus__lighterfluid.rpp", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RppFlat flat;
  std::string error;
  std::vector<std::string> best;
  if (!mmmidi::parse(text, flat, error)) return best;
  for (const RppSection& s : flat.sections) {
    // A later section must have more lines than the best so far, so the first one wins a tie.
    if (s.name != "VST" || s.lines.size() <= best.size()) continue;
    best.clear();
    for (const auto& line : s.lines) {
      if (!line.empty()) best.push_back(line.front());
    }
  }
  return best;
}

std::string b64(std::string_view bytes) { return mmtext::base64_encode(bytes); }

void BM_DecodeState(benchmark::State& state) {
  // Static, so the fixture is read and parsed once for all the sizes. A file that is absent or
  // does not parse leaves it empty, and the benchmark is skipped.
  static const std::vector<std::string> real = lighterfluid_state();
  if (real.empty()) {
    state.SkipWithError("no lighterfluid fixture");
    // SkipWithError only marks the run, so the return is needed to leave.
    return;
  }
  const std::size_t times = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> lines = real;
  if (times > 1) {
    const std::string data = reaeq::decode_state(real);
    // The header states the length of all the copies together, to agree with the data lines that
    // follow it.
    const std::uint64_t size = data.size() * times;
    std::string header = compat::pack_u32_le(1) + compat::pack_u32_le(0xfeed5eee) + compat::pack_u32_le(0) +
                         compat::pack_u32_le(0) + compat::pack_u32_le(static_cast<std::uint32_t>(size)) + std::string(8, '\0');
    lines = {b64(header)};
    for (std::size_t t = 0; t < times; ++t) {
      // 96 bytes encode to 128 characters without padding. Each copy starts on a new line, so 200
      // bytes would give lines of 96, 96 and 8 bytes, and a short line can stand between full
      // ones.
      for (std::size_t i = 0; i < data.size(); i += 96) lines.push_back(b64(std::string_view(data).substr(i, 96)));
    }
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string d = reaeq::decode_state(lines);
    bytes = d.size();
    benchmark::DoNotOptimize(d);
  }
  state.counters["lines"] = static_cast<double>(lines.size());
  // Throughput is in decoded bytes, not in base64 characters.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecodeState)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
