/*
 * Lists the FabFilter document inside a VST section's state. The section's lines are decoded to
 * bytes, the bytes are checked for the FFBS mark, and the reader then gets them with a code made
 * from the plug-in's id. Sections that fall out before the reader give an empty string, while the
 * reader's own refusal is printed.
 */
#include "support/plug_listing_chunk.h"

#include <vector>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_reaperstate.h"
#include "runtime/ptx_compat.h"

namespace korrin::testing {

std::string chunk_listing(const RppSection& s) {
  if (s.name != "VST") return "";
  std::vector<std::string> lines;
  for (const auto& line : s.lines) {
    // Only the first token of each line is passed on, and empty lines are skipped because front()
    // needs an element.
    if (!line.empty()) lines.push_back(line.front());
  }
  std::string state;
  try {
    state = reaeq::decode_state(lines);
  } catch (const reaeq::Refuse&) {
    return "";
  }
  if (!state.starts_with("FFBS")) return "";
  // The VST2 id: the decimal number before "<" of the identity token, as four bytes.
  const std::string token = plugid::identity_token(s);
  std::uint64_t id = 0;
  const std::size_t open = token.find('<');
  std::string code;
  // A missing '<', a bad number or an id above 32 bits leaves code empty; the reader is still
  // called with it. The limit keeps the pack below from losing high bits.
  if (open != std::string::npos && compat::parse_digits_u64(token.data(), open, id) && id <= 0xFFFFFFFFu) {
    code = compat::struct_pack_u32_be(id);
  }
  std::string text = "  ffbs " + compat::repr_bytes(code);
  // The word sits at bytes 8 to 11, hence the test for 12 bytes.
  if (state.size() >= 12) text += ", count word " + compat::str_u32(compat::struct_unpack_u32_le(state, 8));
  text += ": ";
  try {
    const fabf::FfbsDoc d = fabf::read_ffbs(state, code);
    text += compat::str_u64(d.count) + " values, " + compat::str_u64(d.entries.size()) + " CuSV entries" +
            (d.has_ffex ? ", FFEx" : "");
  } catch (const fabf::Refuse& r) {
    text += "refused: " + r.message;
  }
  return text + "\n";
}

}  // namespace korrin::testing
