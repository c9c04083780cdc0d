// Module runtables: the process-wide tables through which the elements of a conversion pass
// tell each other, and the next pass, what they learned late.
//
// Elements run in one fixed order, but the plug-ins element learns only at the end of a pass
// which instrument tracks will not get their instrument and which compressor or gate key
// inputs it writes, while the sends and automation planners, earlier in the pass, needed both.
// apply_rerun folds what a pass learned into the learned tables and runs the pass again; it
// empties every table here at its start and at its end, so nothing learned in one conversion
// reaches another (index_shifts alone is refilled by the plug-ins element at every pass). Each
// table is made empty at first use and lives until the program ends; the program runs one
// thread, and the tables are filled and read only inside one apply_rerun call.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korrin {

// Instrument track name to the reason its instrument is not written; the empty key stands for
// every track.
using UnwrittenInstruments = std::map<std::string, std::string>;

// A key input: the track index in decimal, a tab, the plug-in's name, a tab, and the occurrence
// of that name among the track's plug-ins (from 1).
using KeyInputs = std::set<std::string>;

// One side-chain key pair of a track: the decimal text of the key input channel of one of its
// compressors, gates or taught plug-ins (the key arrives at that channel, counted from 0, and
// the next); a receive whose destination channel token equals it goes into the key.
struct KeyPair {
  std::string channel;
};

// One keyed plug-in entry of a track, as the plug-ins element records it for the sends planner.
struct KeyedPlugin {
  std::int32_t number = 0;
  std::string first;
  std::string second;
};

// What the passes learned so far in this apply_rerun call, and what the last pass learned
// beyond it.
UnwrittenInstruments& learned_unwritten_instruments();
UnwrittenInstruments& new_unwritten_instruments();
KeyInputs& learned_key_inputs();
KeyInputs& new_key_inputs();

// Filled once per pass by the plug-ins element's key-pair reader (emptied at its start); the
// planners use key_pairs and sends_memo_map only while key_pairs_ready() is true.
std::map<std::int32_t, std::vector<KeyPair>>& key_pairs();
bool& key_pairs_ready();
std::map<std::int32_t, std::vector<KeyedPlugin>>& sends_memo_map();
// Track index to the number of plug-ins the sends planner takes off that track's index.
std::map<std::int32_t, std::uint32_t>& index_shifts();

}  // namespace korrin
