// Fuzz target: the reverse converter's plug-in insert decoders on plain session bytes (the XOR
// layer removed): the inserts with their settings and lanes, the slot lists, the type names,
// the hardware inserts and the Avid Trim readers, on a buffer of exactly the input's size so
// that a read past it is a finding. What must hold of any input:
//   - every insert lies inside the bytes, the list sorted by offset, its data end inside its
//     block and its payload inside its data;
//   - slots are -1 or 0..9, multi-mono -1, 0, 1 or 2; every text no longer than its bound;
//   - the general search stays within its budget, so that no input costs more than linear time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_strips.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

void inserts(const uint8_t* b, uint64_t n) {
  std::vector<ptxread::PluginInsert> ins;
  std::vector<std::string> notes;
  ptxread::read_plugin_states(b, n, ins, &notes);
  std::vector<ptxread::IoPath> paths(1);
  paths[0].id = 0x0000000100000002ull;
  ptxread::assign_slots(b, n, paths, ins);
  uint64_t previous = 0;
  for (const ptxread::PluginInsert& in : ins) {
    check(in.block_offset + 33 <= n && b[in.block_offset] == 'Z');
    check(in.block_offset >= previous);
    previous = in.block_offset;
    check(in.data_end > in.block_offset && in.data_end <= n);
    check(in.signature.size() == 8 && in.label.size() <= 64 && in.preset_name.size() <= 60);
    check(in.chunk_form >= 0 && in.chunk_form <= 13);
    if (in.payload_offset != 0) check(in.payload_offset >= in.block_offset && in.payload_offset + in.payload_length <= in.data_end);
    if (in.aax_chunk_offset != 0) check(in.aax_chunk_offset + in.aax_chunk_length <= in.data_end);
    check(in.slot >= -1 && in.slot <= 9 && in.multi_mono >= -1 && in.multi_mono <= 2);
    check(in.key_input >= -1 && in.key_input < 0xFFFF);
    for (const ptxread::ParamLane& lane : in.param_lanes)
      check(!lane.name.empty() && lane.name.size() <= 128 && lane.second_name.size() <= 127);
    std::map<std::string, double> named;
    ptxread::read_elck_values(b, in.block_offset, in.data_end, named);
    std::vector<uint32_t> gains;
    std::vector<int32_t> polarity;
    ptxread::read_digitrim_gains(b, n, in.block_offset, in.data_end, gains);
    ptxread::digitrim_polarity(b, n, in.block_offset, in.data_end, polarity);
    ptxread::digitrim_value(b, n, in.block_offset, in.data_end);
  }
  std::map<std::string, std::string> types;
  ptxread::read_plugin_types(b, n, types);
  for (const auto& [key, name] : types) check(key.size() == 8 && !name.empty() && name.size() <= 60);

  std::vector<ptxread::StripRow> rows;
  ptxread::read_strip_rows(b, n, rows, nullptr);
  std::vector<ptxread::HardwareInsertName> names;
  ptxread::read_hardware_insert_names(b, n, rows, names);
  for (const ptxread::HardwareInsertName& h : names) check(!h.name.empty() && h.name.size() <= 128);
  std::vector<ptxread::HardwareInsert> hardware;
  ptxread::read_hardware_inserts(b, n, rows, paths, hardware);
  for (const ptxread::HardwareInsert& h : hardware) check(h.slot >= 0 && h.slot <= 9 && h.name.size() <= 128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  inserts(exact.data(), size);
  return 0;
}
