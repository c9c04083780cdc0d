// Module plugchain: the facts of a REAPER plug-in chain that stand around each plug-in's own
// section, read once per chain into the plug-in library's table (`PlugLibrary::fx_entries`,
// keyed by the plug-in section's index in the project's flat form), and what is built on them:
// the bypass switches, the flag words of a planned insert and a written chain's active inserts.
//
// In an <FXCHAIN (the master's <MASTERFXLIST) REAPER writes a BYPASS line just before each
// plug-in (bypassed, offline, a third number), a WET line after it (its dry/wet mix) and a
// <PARMENV section after it per automated parameter. `PlugLibrary::read_chain` (defined here)
// gives each plug-in section those facts; the plug-ins of a <CONTAINER are not read, and
// nothing after a container belongs to the plug-in before it.
//
// With "Bypassed plug-ins are" set to Inactive (FALTRIX_OFFLINEBYPASSED=1), `bypass_words`
// marks each bypassed plug-in to be inserted inactive and counts it in `bypassed_made_inactive`;
// the plug-ins element sets the count to 0 each time it builds its library, so that after the
// last pass it holds that pass's plug-ins only. The report reads it for its paragraph on
// --offline-bypassed-fx. With FALTRIX_SKIPBYPASSED=1 bypassed and offline plug-ins are left
// out instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin {

struct PlugLibrary;
struct PlannedInsert;
struct ChainResult;

// The chain facts of one plug-in section.
struct FxEntry {
  std::vector<std::string> bypass;  // the tokens of the BYPASS line before it; empty: none read
  bool has_wet = false;             // a WET line with a value follows it
  std::string wet;                  // that value, as REAPER wrote it
  std::uint32_t envelope_count = 0;
  std::vector<std::int64_t> envelopes;  // the flat indexes of its <PARMENV sections
  std::string left_out;  // "", "bypassed", "offline" or "bypassed and offline"
};

// The plug-in section tags a chain holds (VST3 plug-ins are "VST" too).
bool is_plugin_tag(const std::string& name);

// The process-wide count, 0 at start. The program runs on one thread.
std::uint32_t& bypassed_made_inactive();

// FALTRIX_SKIPBYPASSED=1: sets `left_out` of each bypassed or offline plug-in of the list.
// Otherwise FALTRIX_OFFLINEBYPASSED=1: each bypassed plug-in reads as not bypassed and offline
// (its tokens become 0, 1 and the old third on) and is counted. Neither: nothing.
void bypass_words(PlugLibrary& lib, const std::vector<std::int64_t>& plugins);

// Adds "bypass" when the entry's first token is not exactly "0", "inactive" when its second is
// not exactly "0".
void insert_flag_words(const FxEntry& entry, PlannedInsert& insert);

// The plug-in's wet/dry mix: 1.0 without a WET line. False with the reason "its settings were
// not read (WET is not a number: '...')" for a WET text that is not a number: that costs the
// insert, never the plug-ins of the whole project.
bool wet_of(const FxEntry& entry, double& wet, std::string& reason);
// The insert refused because its settings were not read: "its settings were not read (" and the
// reader's message.
void refuse_unread(PlannedInsert& insert, const std::string& message);
// Whether a wet/dry mix is full (within 1e-9 of 1), the only mix an insert can carry.
inline bool full_mix(double wet) { return wet >= 1.0 - 1e-9 && wet <= 1.0 + 1e-9; }

// Appends the insert's descriptor to the chain's active insert names unless it is written
// bypassed or inactive, or is a Trim the converter adds by itself (the track's polarity, a fader
// above +12 dB).
void active_insert_names(ChainResult& chain, const PlannedInsert& insert);

}  // namespace korrin
