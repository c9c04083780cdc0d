// Module revfx (chain context): what the FX chain writers read besides an insert: the driver's
// tables of the conversion (each track's inserts in slot order, the MIDI tracks, the keyed
// inserts and their key pairs, the Avid Trims' gains and polarity), the options that decide what
// becomes of an insert, the session bytes, and the steps other modules of the mapping own
// (`ChainSteps`). The driver fills it before the first chain is written; `revfx::reset_state`
// empties it before each conversion.
//
// The counters and named tables the chain writers raise live in RevCounts and RevNotes, under
// these names (the writers' own name first):
//   all-instances table    -> plugins_found          left-out table     -> skipped_no_state
//   not-recognized table   -> not_recognized (the plug-ins nothing names), not_matched (those the
//                             session names but no REAPER build stands for)
//                                                    offline table      -> placed_offline
//   missing_written        -> not_installed          missing_left_out   -> not_installed_left_out
//   aax_only_counts        -> aax_only               aax_only_audio     -> plugins_processing
//   skipped_bypassed       -> left_out_bypassed      bypassed_written   -> plugins_bypassed_carried
//   inactive_written       -> plugins_inactive       offline_written    -> plugins_offline
//   placeholders_written   -> aax_slots_total        unrecognized_slots -> aax_slots_not_recognized
//                                                    (and aax_slots_not_matched)
//   trim_volume_written    -> trims_as_volume        avid_left_as_slots -> standins_left
//   wide_trims_skipped     -> trims_wide             midi_trigger_count -> midi_trigger_off
//   midi_trigger_list      -> midi_trigger_off_names stand_in_dropped_lanes -> standin_lanes_dropped
//   trim_flips_switched_off -> trims_bypassed_in_slot trim_flips_both   -> trim_flips_in_slot
//   trim_flips_one_side    -> trim_flips_one_side    polarity_splits_written -> trim_one_side_upright
//   lanes_by_own_number    -> params_by_number       lanes_by_name      -> params_by_name
//   lanes_on_defaults      -> default_plugin_lanes   lanes_dropped_on_defaults -> default_plugin_lanes_dropped
//   param_points_written   -> param_auto_points      bypass_lanes_dropped, assign_lanes,
//   aax_only_texts, plugin_codes, want_params: their own names
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ptx_revcounts.h"
#include "write/ptx_revfx_insert.h"
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The steps of a chain that other modules of the mapping own. An empty step takes the road the
// chain takes without it.
struct ChainSteps {
  // The plug-in's state for its REAPER build (the row found for its key), from the session
  // bytes; `carries_midi` when the chain's track carries MIDI, `count` in the writing pass.
  // Empty bytes: the settings are not carried. No step: no state, so the plug-in is written
  // offline at its defaults (or left out without placeholders).
  std::function<std::string(const PluginInsert& insert, const PluginRow& row, std::string_view session,
                            bool carries_midi, bool count)>
      convert_state;
  // The entries of REAPER's own effects that stand in for an Avid stock plug-in; `pin_flag` when
  // the last of them carries "PINFLAGS 1". No step: stock plug-ins stay named slots, as with
  // --no-stand-ins.
  std::function<std::string(const PluginInsert& insert, std::string_view session, bool pin_flag)> stock_to_reaper;
  // The track's surround panner entry (ReaSurroundPan), written last in its chain; empty: none.
  // No step: no chain holds a panner.
  std::function<std::string(const std::string& track_key)> panner_entry;
  // The --dump-corpus sample of a plug-in written with a state. No step: nothing is sampled.
  std::function<void(const PluginInsert& insert, const PluginRow* row, std::string_view session,
                     std::string_view state)>
      dump_corpus;
};

// The driver's tables and settings that the chain writers read. Inserts are named by their
// `block_offset`, which is unique in a session.
struct ChainTables {
  std::string_view session;  // the decrypted session bytes the inserts point into
  // track key -> the track's inserts in slot order (the records live in the reading stage)
  std::map<std::string, std::vector<const PluginInsert*>> insert_lists;
  std::set<std::string> midi_tracks;                  // track keys of tracks that carry MIDI
  std::set<std::uint64_t> keyed_inserts;              // inserts that receive a side-chain key
  std::map<std::uint64_t, std::int32_t> insert_key_pair;  // channel pair of the key (0: 3/4)
  std::map<std::uint64_t, double> trim_gains;         // Avid Trim -> gain in dB
  std::map<std::uint64_t, std::int32_t> trim_polarity;  // Avid Trim -> 1 left, 2 right, 3 both
  std::set<std::uint64_t> trims_with_polarity;        // Trims whose flip is recorded per channel
  // track key -> the Trims on it that flip polarity
  std::map<std::string, std::vector<const PluginInsert*>> polarity_trims;
  std::map<std::string, std::string> plugin_type_names;  // signature -> type name the session stores

  // Options.
  int fx_bypass_mode = 0;  // 0 as they are, 1 offline (--offline-bypassed-fx), 2 left out
  bool placeholders_on = true;
  bool aax_slots_on = true;
  bool skip_missing_fx = false;
  bool no_stand_ins = false;
  bool keep_plugin_midi = false;
  bool lists_available = false;  // the insert lists were filled for this conversion
};

// One insert and what became of it, for the report and the usage summary.
struct PluginReportRow {
  std::string track_key;
  std::int32_t slot = 0;  // 1-based position in its list
  std::string name;
  // 0 carried, 1 at its defaults offline, 2 AAX only, 3 not recognized, 4 left out as bypassed
  // or inactive, 5 left out (settings not carried, no placeholders), 6 not installed, left out
  std::int32_t status = 0;
  std::string note;
  bool not_installed = false;
  std::uint32_t automation_points = 0;
  std::string kind = "none";  // "vst3", "vst2", "clap", "reaper" or "none"
  std::string maker;
  bool inactive = false;
  std::uint64_t block_offset = 0;
};

// A plug-in's parameter names indexed for the lane search: name -> (first index, how many
// indexes bear it), and the same for the names cut to the part after their last ": ".
struct ParamNameIndex {
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> by_name;
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> by_cut_name;
};

struct ChainContext {
  ChainTables tables;
  ChainSteps steps;
  std::vector<PluginReportRow> plugin_report_rows;
  std::map<std::string, std::uint32_t> entries_by_track;  // track key -> entries written
  std::map<std::string, ParamNameIndex> param_name_index;  // by REAPER display, built once each
  // Where the counters go; the context's own records when the driver set none (tests).
  RevCounts* counts = nullptr;
  RevNotes* notes = nullptr;
  RevCounts own_counts;
  RevNotes own_notes;
};

ChainContext& chain();
// Empties the tables, steps, rows and own counters, and points the counters at the own records.
void reset_chain();
RevCounts& chain_counts();
RevNotes& chain_notes();

// The run-wide report rows.
std::vector<PluginReportRow>& plugin_report_rows();

// The track's insert list, null when it has none.
const std::vector<const PluginInsert*>* insert_list_of(const std::string& track_key);

}  // namespace korrin::revfx
