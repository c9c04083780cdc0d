/*
 * Builds plug-in sections as text, each opening with a BYPASS line, for tests to join into chains.
 * A full VST state is laid out as a base64 header line, a base64 data line and a fixed closing
 * line. The header carries the data's byte count, so header_line must be given the size of the
 * same bytes that are encoded after it. dyn_state packs the floats that keyed_dyn_section puts in
 * such a state.
 */
#include "support/plug_sections.h"

#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

namespace {

// REAPER's header line of a VST state: input pins with these masks, two outputs, the size.
std::string header_line(std::size_t size, const std::vector<std::uint64_t>& masks) {
  // The header is 44 bytes plus 8 for each input mask: 60 with two inputs, 76 with four.
  std::string h = "recm";
  h += compat::pack_u32_le(0xfeed5eee);
  h += compat::pack_u32_le(static_cast<std::uint32_t>(masks.size()));
  for (std::uint64_t m : masks) h += compat::pack_u64_le(m);
  h += compat::pack_u32_le(2) + compat::pack_u64_le(1) + compat::pack_u64_le(2);
  h += compat::pack_u32_le(static_cast<std::uint32_t>(size)) + compat::pack_u32_le(1) +
       compat::pack_u32_le(0x100000);
  return mmtext::base64_encode(h);
}

}  // namespace

std::string dyn_state(const std::map<std::size_t, float>& floats) {
  std::string d("\xEF\xBE\xAD\xDE\x0D\xF0\xAD\xDE", 8);
  // Offsets 8 to 88 in steps of four give 21 floats, 84 bytes after the 8 of the magic. A key that
  // is none of these offsets is never looked up.
  for (std::size_t offset = 8; offset < 92; offset += 4) {
    const auto it = floats.find(offset);
    d += compat::pack_u32_le(std::bit_cast<std::uint32_t>(it == floats.end() ? 0.0f : it->second));
  }
  return d;
}

std::string vst_section(const std::string& descriptor, const std::string& identity,
                        const std::string& data, const std::string& bypass) {
  return "      BYPASS " + bypass + "\n      <VST \"" + descriptor + "\" x.dll 0 \"\" " + identity +
         " \"\"\n        " + header_line(data.size(), {1, 2}) + "\n        " +
         mmtext::base64_encode(data) + "\n        AFByb2dyYW0gMQAQAAAA\n      >\n";
}

std::string keyed_dyn_section(bool gate) {
  // The two layouts differ: the detector value 2/1084 stands at offset 36 for the gate and at 40
  // for the compressor.
  const std::string data =
      gate ? dyn_state({{8, 0.1f}, {12, 0.01f}, {16, 0.05f}, {28, 1.0f}, {48, 1.0f},
                        {36, 2.0f / 1084}})
           : dyn_state({{8, 0.25f}, {12, 0.0303f}, {16, 0.01f}, {20, 0.05f}, {32, 1.0f},
                        {52, 1.0f}, {40, 2.0f / 1084}});
  return std::string("      BYPASS 0 0 0\n      <VST \"VST: ") + (gate ? "ReaGate" : "ReaComp") +
         " (Cockos)\" rea.dll 0 \"\" 1919247213<5653547265636D726561636F6D700000> \"\"\n        " +
         header_line(data.size(), {1, 2, 4, 8}) + "\n        " + mmtext::base64_encode(data) +
         "\n        AFByb2dyYW0gMQAQAAAA\n      >\n";
}

std::string js_section(const std::string& name, const std::string& sliders,
                       const std::string& wet) {
  return "      BYPASS 0 0 0\n      <JS " + name + " \"\"\n        " + sliders + "\n      >\n" +
         (wet.empty() ? "" : "      WET " + wet + " 0\n");
}

std::string unknown_vst_section(const std::string& name) {
  return "      BYPASS 0 0 0\n      <VST \"VST: " + name +
         " (Nobody)\" x.dll 0 \"\" 1<ABCD> \"\"\n        AAAA\n      >\n";
}

}  // namespace korrin::testing
