// Fuzz target for REAPER's compressor and gate planned as Dyn3 inserts. The first byte chooses:
// bit 0 the gate, bit 1 the rest is the state's own base64 lines (one a line) rather than the
// plug-in's data wrapped in REAPER's header, bit 2 a WET line whose text is the rest up to the
// first newline, bits 3 and 4 the BYPASS line's bypassed and offline words. The insert is either
// refused with its reason and nothing else, or holds one dictionary of finite controls within
// Dyn3's ranges; the project is never changed. Anything else, a crash, an escaping exception or
// a sanitizer report is a finding.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

// REAPER's header of four input pins on channels 1 to 4 and two outputs, for data of this size.
std::string header(std::size_t size) {
  std::string h = "recm";
  h += compat::pack_u32_le(0xfeed5eee) + compat::pack_u32_le(4);
  for (std::uint64_t m : {1, 2, 4, 8}) h += compat::pack_u64_le(m);
  h += compat::pack_u32_le(2) + compat::pack_u64_le(1) + compat::pack_u64_le(2);
  h += compat::pack_u32_le(static_cast<std::uint32_t>(size)) + compat::pack_u32_le(1) + compat::pack_u32_le(0);
  return mmtext::base64_encode(h);
}

void check_range(const PlugDict& d, const char* name, double low, double high) {
  const PlugValue* v = d.find(name);
  check(v != nullptr && v->kind == PlugValue::kFloat && v->real >= low && v->real <= high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool gate = (flags & 1) != 0;
  RppSection chain;
  chain.name = "FXCHAIN";
  chain.lines.push_back({"BYPASS", (flags & 8) != 0 ? "1" : "0", (flags & 16) != 0 ? "1" : "0", "0"});
  chain.order = {{'L', 0}, {'K', 1}};
  chain.children = {1};
  if ((flags & 4) != 0) {
    const std::size_t end = rest.find('\n');
    chain.lines.push_back({"WET", rest.substr(0, end)});
    chain.order.push_back({'L', 1});
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  }
  RppSection vst;
  vst.name = "VST";
  vst.args = {gate ? "VST: ReaGate (Cockos)" : "VST: ReaComp (Cockos)"};
  if ((flags & 2) != 0) {
    std::string line;
    for (char c : rest + '\n') {
      if (c != '\n') {
        line += c;
      } else if (!line.empty()) {
        vst.lines.push_back({line});
        line.clear();
      }
    }
  } else {
    vst.lines = {{header(rest.size())}, {mmtext::base64_encode(rest)}, {"AFByb2dyYW0gMQAQAAAA"}};
  }
  PlugLibrary lib;
  lib.own_project().sections = {chain, vst};
  lib.own_project().root = 0;
  lib.read_chain(0);
  const PlannedInsert insert = stockplug::dyn3_insert(lib, 1, vst.args[0], gate);
  check(insert.kind == (gate ? "GATE" : "COMP"));
  check(lib.project->sections.size() == 2 && lib.project->sections[1].lines == vst.lines &&
        lib.project->sections[0].lines == chain.lines);
  if (insert.refused) {
    check(!insert.refusal.empty() && insert.value_lists.empty() && insert.notes.empty() && !insert.key_wanted);
    return 0;
  }
  check(insert.value_lists.size() == 1 && insert.key_wanted);
  const PlugDict& d = insert.value_lists.front();
  for (const PlugDict::Entry& e : d.entries()) {
    check(e.value.kind == PlugValue::kInt || (e.value.kind == PlugValue::kFloat && std::isfinite(e.value.real)));
  }
  check_range(d, "d_sldC", -60, 0);
  check_range(d, "d_sld1", 0.00001, 0.3);
  check_range(d, "d_sld3", 0.005, 4);
  if (gate) {
    check_range(d, "d_sld2", 100, 100);
    check_range(d, "d_sldG", -80, 0);
    check_range(d, "d_sldD", 0.005, 4);
    check(d.find("l_LkAh") != nullptr);
  } else {
    check_range(d, "d_sld2", 1, 100);
    check_range(d, "d_sldG", 0, 30);
    check_range(d, "d_sldD", 0, 40);
  }
  if (d.contains("d_HiFF")) check_range(d, "d_HiFF", 20, 1e300);
  if (d.contains("d_LoFF")) check_range(d, "d_LoFF", 20, 20000);
  for (const std::string& n : insert.notes) check(n.rfind("its ", 0) == 0);
  return 0;
}
