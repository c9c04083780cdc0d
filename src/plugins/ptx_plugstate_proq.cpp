/*
 * Handles Pro-Q 3 settings on both sides: one function cuts the settings document out of a Pro
 * Tools state, the other plans a Pro Tools insert from what REAPER saved. The planning reads the
 * document, then the flag words, then the wet/dry mix, and a failure at the document or the mix
 * returns the insert early with its reason. Neither function calls the other, and the library is
 * only read.
 */
#include "plugins/ptx_plugstate_proq.h"

#include <cmath>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_reaperstate.h"

namespace korrin {
namespace fabf {

std::pair<Bytes, Bytes> proq3_doc(std::string_view state) {
  // At 69 bytes the document has at least one byte: 64 bytes precede it and the zero word follows.
  refuse_unless(state.size() >= 69 && state.substr(16, 8) == "FabFFQ3p" && state.substr(28, 4) == "FFPs",
                "not Pro-Q 3's Pro Tools state");
  // Both length words leave out the first 8 bytes and the closing zero word, so a single entry
  // must fill the state. A state of 100 bytes must say 88, and its document is the 32 bytes from
  // offset 64.
  const std::uint64_t own = state.size() - 12;
  refuse_unless(compat::read_u32(state.data(), false) == 1 && compat::read_u32(state.data() + 4, false) == own &&
                    compat::read_u32(state.data() + 8, true) == own,
                "the state's lengths are not its own");
  refuse_unless(state.substr(state.size() - 4) == std::string_view("\0\0\0\0", 4),
                "the state does not end in four zero bytes");
  return {Bytes(state.substr(64, state.size() - 68)), Bytes(state.substr(24, 4))};
}

}  // namespace fabf

namespace plugstate {

PlannedInsert proq3_insert(const PlugLibrary& lib, std::int64_t chain_index, const std::string& descriptor,
                           const std::optional<Bytes>& given) {
  // Static, so that facts can refer to it when the chain has no entry.
  static const FxEntry kNone;
  const auto found = lib.fx_entries.find(chain_index);
  const FxEntry& facts = found == lib.fx_entries.end() ? kNone : found->second;
  PlannedInsert p;
  p.kind = "Q3";
  p.name = descriptor;
  // Its envelopes are known from the start: an insert refused below names them as not written.
  p.envelope_count = static_cast<std::int32_t>(facts.envelope_count);
  p.envelope_sections = facts.envelopes;
  fabf::FfbsDoc doc;
  try {
    Bytes state;
    if (given) {
      state = *given;
    } else {
      // The sign is tested before the cast, which would turn a negative index into a huge one.
      if (chain_index < 0 || static_cast<std::uint64_t>(chain_index) >= lib.project->sections.size()) {
        compat::crash("IndexError: list index out of range");
      }
      state = reaeq::section_state(lib.project->sections[static_cast<std::size_t>(chain_index)]);
    }
    doc = fabf::read_ffbs(state, "FQ3p");
  } catch (const reaeq::Refuse& r) {
    refuse_unread(p, r.message);
    return p;
  } catch (const fabf::Refuse& r) {
    refuse_unread(p, r.message);
    return p;
  }
  insert_flag_words(facts, p);
  double wet = 1.0;
  std::string why;
  // An empty why at the refusal means the mix was read but is not full.
  if (!wet_of(facts, wet, why) || !full_mix(wet)) {
    p.refused = true;
    p.refusal = !why.empty() ? why
                             : "its wet/dry mix in REAPER is " + facts.wet +
                                   ", which Pro Tools has no control for";
    return p;
  }
  p.envelope_count = static_cast<std::int32_t>(facts.envelope_count);
  p.envelope_sections = facts.envelopes;
  if (!doc.has_ffex) {
    p.notes.push_back(
        "its saved settings come from an older Pro-Q 3 and lack the last section a Pro Tools session holds; an "
        "empty one is written");
  }
  PlugDict values;
  // The document is written anew from its parsed form, not copied from the saved bytes.
  values.set("__doc", PlugValue::of_bytes(fabf::write_ffbs(doc, "FQ3p")));
  p.value_lists.push_back(std::move(values));
  p.q3 = true;
  p.q3_preset = utf8_repair(doc.preset_name);
  return p;
}

}  // namespace plugstate
}  // namespace korrin
