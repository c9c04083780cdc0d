// Fuzz target: the passes that name plug-ins from a session's insert settings, and the surround
// panner entry. The first 24 bytes make up to three inserts (signature, settings form, offsets
// and lengths into the rest, a key input) and a panner record; the rest is the session. What
// must hold of any input:
//   - no read outside the session or past an insert's data end;
//   - the naming adds at most one row per distinct key, and the CLAP preference at most one;
//   - the panner's points hold no "nan" or "inf", and they are bounded by eight per time per
//     envelope.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv_state.h"
#include "fuzz_support.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_measured.h"
#include "write/ptx_revfx_panner.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_table.h"

namespace {

namespace revfx = korrin::revfx;
using korrin::fuzz::check;
using korrin::fuzz::u16_le;

constexpr const char* kSignatures[8] = {"MakrProd", "AntrAPan", "AdFdAU73", "Ikmmabcd",
                                        "Makrrd2E", "DigiProd", "FabFFQ3p", "Short"};

class Quiet final : public korrin::PtxSink {
 public:
  void write(const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 24) return 0;
  const std::string_view session(reinterpret_cast<const char*>(data + 24), size - 24);
  Quiet quiet;
  std::string console;
  korrin::revutil::console().sink = &quiet;
  korrin::revutil::console().capture = &console;
  revfx::reset_state();

  std::vector<korrin::PluginInsert> inserts;
  for (int k = 0; k < 3; ++k) {
    const std::uint8_t* p = data + 7 * k;
    korrin::PluginInsert in;
    in.signature = kSignatures[p[0] % 8];
    in.chunk_form = p[0] / 8 % 14;
    in.key_input = (p[0] & 0x80) != 0 ? 0 : -1;
    in.block_offset = u16_le(p + 1) % (session.size() + 1);
    in.data_end = in.block_offset + u16_le(p + 3);
    in.payload_offset = in.block_offset + p[5];
    in.payload_length = p[6];
    in.aax_chunk_offset = in.block_offset + p[6];
    in.aax_chunk_length = p[5];
    inserts.push_back(in);
    const bool juce = revfx::is_juce_chunk(in, session, in.payload_offset, in.payload_length);
    check(!juce || in.payload_length != 0);
  }
  std::set<std::string> keys;
  for (const korrin::PluginInsert& in : inserts) keys.insert(revfx::plugin_key(in));

  korrin::RevCounts counts;
  korrin::RevNotes notes;
  revfx::state().plugin_cache = revfx::parse_clap_cache("[FabFilter Pro-Q 3.clap]\nq=0|Pro-Q 3 (FabFilter)\n");
  revfx::cache_changed();
  revfx::read_learned_text("FabFFQ3p | VST3: Pro-Q 3 (FabFilter) | FabFilter Pro-Q 3.vst3 | 1{00} |\n");
  revfx::measured_tables().prefer_clap_option = (data[21] & 1) != 0;
  revfx::prefer_clap(inserts, session, counts, notes);
  check(revfx::state().mapped_rows.size() <= 1);
  check(counts.clap_written + counts.clap_kept_vst <= 1);
  revfx::name_by_measured_ids(inserts, {}, (data[21] & 2) != 0 ? session : std::string_view(), notes);
  check(revfx::measured_tables().measured_named.size() <= keys.size());

  // A panner record from the same bytes: odd widths, values and lanes.
  korrin::revconv::reset_state();
  revfx::SurroundPanRec r;
  r.bus_channels = static_cast<std::int8_t>(data[22]);
  r.stereo = data[23] & 1;
  r.has_lfe = (data[23] & 2) != 0;
  r.front_x = static_cast<std::int8_t>(data[0]) * 1000;
  r.y = static_cast<std::int8_t>(data[1]);
  r.divergence_limit = static_cast<std::int8_t>(data[2]);
  r.lfe_level = static_cast<std::int8_t>(data[3]) * 10.0;
  r.lanes.resize(data[23] / 4 % 9);
  std::size_t times = 0;
  for (std::size_t at = 0; at + 17 <= session.size() && at < 17 * 64; at += 17) {
    double position = 0, value = 0;
    std::memcpy(&position, session.data() + at, 8);
    std::memcpy(&value, session.data() + at + 8, 8);
    if (r.lanes.empty()) break;
    korrin::ptxread::AutoLane& lane = (session[at + 16] & 8) != 0 ? r.lfe_lane : r.lanes[session[at + 16] % r.lanes.size()];
    lane.points.push_back({position, value});
    lane.ticks = (session[at + 16] & 16) != 0;
    ++times;
  }
  const std::string text = revfx::write_surround_panner(r, data[4]);
  for (std::size_t at = text.find("        PT "); at != std::string::npos; at = text.find("        PT ", at + 1)) {
    const std::string_view line = std::string_view(text).substr(at, text.find('\n', at) - at);
    check(line.find("nan") == std::string_view::npos && line.find("inf") == std::string_view::npos);
  }
  check(korrin::revconv::state().counts.surround_pan_points <= 5 * (8 * times + 1));
  korrin::revutil::console().sink = nullptr;
  korrin::revutil::console().capture = nullptr;
  return 0;
}
