// Module runtables: the tables, each made on first use (no object is built before main).
#include "record/ptx_runtables.h"

namespace korrin {

// Each function returns a reference to its own function-local static, so all callers read and
// change the same object in place. The learned and new tables are separate objects of the same
// type, and filling, folding and emptying them is left to the callers.
UnwrittenInstruments& learned_unwritten_instruments() {
  static UnwrittenInstruments table;
  return table;
}

UnwrittenInstruments& new_unwritten_instruments() {
  static UnwrittenInstruments table;
  return table;
}

KeyInputs& learned_key_inputs() {
  static KeyInputs table;
  return table;
}

KeyInputs& new_key_inputs() {
  static KeyInputs table;
  return table;
}

std::map<std::int32_t, std::vector<KeyPair>>& key_pairs() {
  static std::map<std::int32_t, std::vector<KeyPair>> table;
  return table;
}

// Starts false. The flag is separate from the map because an empty key_pairs() alone could not
// tell "not filled yet" from "no track has a pair".
bool& key_pairs_ready() {
  static bool ready = false;
  return ready;
}

std::map<std::int32_t, std::vector<KeyedPlugin>>& sends_memo_map() {
  static std::map<std::int32_t, std::vector<KeyedPlugin>> table;
  return table;
}

std::map<std::int32_t, std::uint32_t>& index_shifts() {
  static std::map<std::int32_t, std::uint32_t> table;
  return table;
}

}  // namespace korrin
