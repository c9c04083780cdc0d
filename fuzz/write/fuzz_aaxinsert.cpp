// Fuzz target: an insert's AAX sub-block and its parameter envelopes from session bytes. The
// first byte places the insert's record in the rest; the bytes after the record's head also give
// the points of one automation lane (position and value doubles, any bit pattern). What must
// hold of any input:
//   - the sub-block is empty (no record head in the bytes) or opens with "<PROTOOLS" and closes
//     with ">", and a record written whole decodes to bytes of the input;
//   - no envelope line holds "nan" or "inf", and every value written lies in 0..1.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_aax.h"
#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revfx_paramenv.h"
#include "write/ptx_revrpp_state.h"

namespace {

using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view session(reinterpret_cast<const char*>(data + 1), size - 1);
  korrin::revrpp::reset_writer();
  korrin::revrpp::writer().model_output = true;
  korrin::revfx::reset_chain();
  korrin::PluginInsert insert;
  insert.signature = "FuzzProd";
  insert.block_offset = data[0] % (session.size() + 1);
  insert.label = std::string(session.substr(0, 40));
  insert.slot = data[0] % 12 - 1;
  insert.multi_mono = data[0] % 3;
  std::string out;
  korrin::revfx::write_aax_insert(out, &insert, session, "plugin");
  if (!out.empty()) {
    // the sub-block opens its record
    check(out.rfind("      <PROTOOLS\n        AAX_INSERT codes=", 0) == 0);
    // the sub-block closes
    check(out.size() >= 9 && out.compare(out.size() - 9, 9, "\n      >\n") == 0);
    // the record's own line (the label, quoted on the first line, may hold the same words)
    std::size_t raw = out.find("\n        AAX_RECORD bytes=");
    if (raw != std::string::npos) ++raw;
    const std::size_t line_end = raw == std::string::npos ? raw : out.find('\n', raw);
    if (raw != std::string::npos && out.substr(raw, line_end - raw).find(" head=") == std::string::npos) {
      std::string b64;
      for (std::size_t at = out.find('\n', raw) + 1; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line == "      >") break;
        b64 += line.substr(8);
        at = end + 1;
      }
      const std::string record = korrin::compat::base64_decode(b64);
      // a whole record is the input's bytes
      check(session.substr(insert.block_offset, record.size()) == record);
    }
  }
  // One lane of the bytes' doubles, on a plug-in of a known offset.
  korrin::ptxread::ParamLane lane;
  lane.name = "Fuzz";
  lane.number = data[0];
  std::memcpy(&lane.initial, session.size() >= 8 ? session.data() : "\0\0\0\0\0\0\0\0", 8);
  for (std::size_t at = 8; at + 16 <= session.size() && lane.points.size() < 512; at += 16) {
    double position = 0, value = 0;
    std::memcpy(&position, session.data() + at, 8);
    std::memcpy(&value, session.data() + at + 8, 8);
    lane.points.emplace_back(position, value);
  }
  insert.signature = "FabFFuzz";
  insert.param_lanes = {lane};
  std::string lanes;
  korrin::revfx::write_param_envelopes(lanes, insert, nullptr, false);
  // no point is not a number
  check(lanes.find("nan") == std::string::npos && lanes.find("inf") == std::string::npos);
  for (std::size_t at = lanes.find("  PT "); at != std::string::npos; at = lanes.find("  PT ", at + 1)) {
    double time = 0, value = -1;
    // a point reads back
    check(std::sscanf(lanes.c_str() + at, "  PT %lf %lf", &time, &value) == 2);
    // a point lies at 0 or later, its value in 0..1
    check(time >= 0 && value >= 0 && value <= 1);
  }
  korrin::revrpp::reset_writer();
  return 0;
}
