// Module revfx (chain context).
#include "write/ptx_revfx_chainctx.h"

namespace korrin::revfx {

ChainContext& chain() {
  static ChainContext c;
  return c;
}

void reset_chain() {
  ChainContext& c = chain();
  // Assigning a fresh context also sets the `counts` and `notes` pointers back to null, so the
  // driver has to point them at its own records again after each reset.
  c = ChainContext{};
}

RevCounts& chain_counts() {
  ChainContext& c = chain();
  return c.counts != nullptr ? *c.counts : c.own_counts;
}

RevNotes& chain_notes() {
  ChainContext& c = chain();
  return c.notes != nullptr ? *c.notes : c.own_notes;
}

std::vector<PluginReportRow>& plugin_report_rows() { return chain().plugin_report_rows; }

const std::vector<const PluginInsert*>* insert_list_of(const std::string& track_key) {
  const auto& lists = chain().tables.insert_lists;
  const auto it = lists.find(track_key);
  // A track filed with an empty list gives a pointer to that empty list, not null.
  return it == lists.end() ? nullptr : &it->second;
}

}  // namespace korrin::revfx
