// Fuzz target: the plug-in states built from a session's insert settings. The first 16 bytes
// choose the path, the row's form and the insert's fields (offsets and lengths into the rest,
// the record count, the signature); the rest is the session. What must hold of any input:
//   - no read outside the session or past the insert's block end;
//   - a state is empty or of a size bounded by the block's (plus the fixed frames and the
//     row's control values);
//   - the second chunk is converted at most once, as a chunk of form 13.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "write/ptx_revfx_states.h"

namespace {

namespace revfx = korrin::revfx;
using korrin::fuzz::check;
using korrin::fuzz::u16_le;

constexpr const char* kSignatures[8] = {"FabFFC2p", "xlnAxaAK", "AntrAPan", "AntrVChr",
                                        "JptrATLv", "AntrSlce", "MakrProd", "FabF"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const std::string_view session(reinterpret_cast<const char*>(data + 16), size - 16);
  revfx::StateInsert ins;
  ins.signature = kSignatures[data[1] % 8];
  ins.block_offset = u16_le(data + 2) % (session.size() + 1);
  ins.data_end = u16_le(data + 4);
  ins.payload_offset = u16_le(data + 6);
  ins.payload_length = u16_le(data + 8);
  ins.aax_chunk_offset = u16_le(data + 10);
  ins.aax_chunk_length = u16_le(data + 12);
  ins.aax_chunk_count = static_cast<std::int8_t>(data[14]);
  for (std::uint32_t i = 0; i < data[15] % 8; ++i) ins.values.push_back(static_cast<float>(i) * 0.5f);

  revfx::PluginRow row;
  const std::uint8_t form = data[0];
  row.display = (form & 1) != 0 ? "CLAP: x" : "VST3: x";
  row.ident = (form & 2) != 0 ? "{ABCDEF019182FAEB4D616B7250726F64}" : "x.dll";
  row.default_preset = (form & 4) != 0 ? "Default Setting" : nullptr;
  row.state_form = (form >> 3) & 1;
  row.param_count = (form >> 4) & 3;
  std::int32_t counter = 0;
  const revfx::StateFlags flags{(form & 64) != 0, true, false, &counter};

  const std::uint64_t bound = session.size() + 4096;
  int calls = 0;
  const revfx::ChunkStateFn second = [&](const revfx::StateInsert& copy) {
    ++calls;
    check(copy.chunk_form == 13);
    return std::string();
  };
  std::string out;
  switch ((form >> 7) + 2 * (data[1] / 8 % 3)) {
    case 0:
      out = revfx::control_value_state(ins, row, session, flags, second);
      break;
    case 1:
      out = revfx::clap_control_state(ins, row, session, flags, second);
      break;
    case 2:
      out = revfx::fabfilter_chunk_state(ins, session);
      break;
    case 3:
      out = revfx::record_list_state(ins, row, session);
      break;
    default: {
      out = revfx::juce_xml_state(ins, row, session).value_or(std::string());
      const std::string plain = revfx::antares_plain_chunk(session);
      check(plain.size() <= session.size() + 16 * 25);
      break;
    }
  }
  check(calls <= 1);
  check(counter <= 1);
  check(out.size() <= bound + 4 * 1024);
  return 0;
}
