// Fuzz target: the plug-in states built from a session's insert settings. The first 16 bytes
// choose the path, the row's form and the insert's fields (offsets and lengths into the rest,
// the record count, the signature); the rest is the session. What must hold of any input:
//   - no read outside the session or past the insert's block end;
//   - a state is empty or of a size bounded by the block's (plus the fixed frames and the
//     row's control values);
//   - the second chunk is converted at most once, as a chunk of form 13.
// With the second byte at 0xC0 or above, the whole entry runs instead (`convert_state`, every
// settings form, VST3, VST2, CLAP and wrapped rows), and a sample's file name is made from the
// signature and the bytes: the state is empty or bounded as above, and the name stays a plain
// name in its folder.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "write/ptx_revfx_convert.h"
#include "write/ptx_revfx_corpus.h"
#include "write/ptx_revfx_states.h"

namespace {

namespace revfx = korrin::revfx;
using korrin::fuzz::check;
using korrin::fuzz::u16_le;

constexpr const char* kSignatures[8] = {"FabFFC2p", "xlnAxaAK", "AntrAPan", "AntrVChr",
                                        "JptrATLv", "AntrSlce", "MakrProd", "FabF"};

// The insert's offsets and lengths into the session and its record count, from bytes 2 to 14.
template <typename Insert>
void fill_fields(Insert& ins, const uint8_t* data, std::size_t session_size) {
  ins.block_offset = u16_le(data + 2) % (session_size + 1);
  ins.data_end = u16_le(data + 4);
  ins.payload_offset = u16_le(data + 6);
  ins.payload_length = u16_le(data + 8);
  ins.aax_chunk_offset = u16_le(data + 10);
  ins.aax_chunk_length = u16_le(data + 12);
  ins.aax_chunk_count = static_cast<std::int8_t>(data[14]);
}

constexpr const char* kEntrySignatures[8] = {"Lin66SAX", "FabFFC2p", "xlnAxaAK", "AntrAPan",
                                             "AntrWarm", "JucePlug", "MakrProd", "NiInNiO5"};

// The entry: the insert's fields as above, its settings form from the last byte.
void run_entry(const uint8_t* data, std::string_view session) {
  korrin::PluginInsert ins;
  ins.signature = kEntrySignatures[data[1] % 8];
  fill_fields(ins, data, session.size());
  ins.payload_quality = static_cast<std::int8_t>(data[14]);
  ins.aax_chunk_mark = ins.payload_quality;
  ins.chunk_form = data[15] / 8 % 14;
  ins.payload_method = (data[15] & 4) != 0 ? "AAX chunk after elck" : "";
  ins.subcomp_code = (data[1] & 8) != 0 ? "SUBC" : "SUB";
  ins.active_setup = (data[1] & 16) != 0 ? "setB" : "set";
  for (std::uint32_t i = 0; i < data[15] % 4; ++i) ins.values.push_back(static_cast<float>(i) * 0.5f);

  static const unsigned char kHead[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const unsigned char kTail[4] = {'t', 'a', 'i', 'l'};
  revfx::PluginRow row;
  const std::uint8_t form = data[0];
  row.display = (form & 1) != 0 ? "CLAP: x" : "VST3: x";
  row.ident = (form & 2) != 0 ? "{ABCDEF019182FAEB4A756365506C7567}" : ((form & 4) != 0 ? "{F2AEE70D00DE4F4E}" : "x.dll");
  row.default_preset = (form & 8) != 0 ? "Default Setting" : nullptr;
  row.state_form = (form >> 4) & 1;
  row.chunk_prefix = (form & 32) != 0 ? 24 : 0;
  if ((form & 128) != 0) {
    row.head_bytes = kHead;
    row.head_length = (data[1] & 32) != 0 ? 16 : 3;
    row.tail_bytes = kTail;
    row.tail_length = 4;
    row.wrap_flag = 1;
  }
  const std::set<std::string> moved = {ins.signature};
  std::int32_t counter = 0;
  revfx::ConvertContext context;
  context.kontakt_state = (data[2] & 2) == 0;
  context.vst2_switched_keys = (data[2] & 1) != 0 ? &moved : nullptr;
  context.midi_trigger_count = &counter;
  const std::string out = revfx::convert_state(ins, row, session, (form & 64) != 0, true, context);
  // At most 127 copies of a chunk from the session, in a frame of a few kilobytes.
  check(out.size() <= 128 * (session.size() + 64) + 4096);
  check(counter <= 1);

  const std::string name = revfx::corpus_file_name("dir", std::string_view(session).substr(0, 12),
                                                   session, out, "block");
  check(name.size() < revfx::kCorpusNameRoom);
  check(name.rfind('/') == 3);
  check(name.find("..") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  if (data[1] >= 0xC0) {
    run_entry(data, std::string_view(reinterpret_cast<const char*>(data + 16), size - 16));
    return 0;
  }
  const std::string_view session(reinterpret_cast<const char*>(data + 16), size - 16);
  revfx::StateInsert ins;
  ins.signature = kSignatures[data[1] % 8];
  fill_fields(ins, data, session.size());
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
