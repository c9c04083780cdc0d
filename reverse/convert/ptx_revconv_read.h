// Module revconv: the reading stage after loading: the session decoders run in their fixed
// order, the listings (--list) and dumps (--dump-cc), the plug-in knowledge and the strip
// associations, and the seed clips of every track.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revoptions.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin {

struct RevState;

// What the reading stage found for one mix record's track (one per `TrackMix` record).
struct RevTrackInserts {
  std::vector<size_t> inserts;  // positions in `RevReading::plugin_inserts`, in insert order
  int32_t inverting_trims = 0;  // Trims inverting the whole signal on their one value
  int32_t first_channel_flips = 0;
  int32_t second_channel_flips = 0;
  std::vector<size_t> polarity_trims;  // positions of the Trims with polarity on
};

// What the reading stage found for one plug-in insert (one per `PluginInsert` record).
struct RevInsertFacts {
  int32_t track = -1;      // its track's mix record; -1 when no strip holds it
  std::string track_name;  // that record's name; empty without one
  bool trim = false;       // an Avid Trim
  bool has_gain = false;
  double gain_db = 0;      // the Trim's gain (its first channel's)
  int32_t side = 0;        // Trim polarity: 1 first channel, 2 second, 3 both; 0 none
};

// What the reading stage keeps for the later stages. The track names table itself is
// `RevNotes::track_names_table` and the track-list count `RevCounts::strip_names_found`; the
// output sides are `RevNotes::one_side_outputs`, the multi-mono texts
// `RevNotes::multi_mono_unlinked` and the inverting Trims per track name
// `RevNotes::inverting_trims`.
struct RevReading {
  // The names of every audio track entry, then of every MIDI track entry (duplicates kept).
  std::vector<std::string> session_track_names;
  // The strip rows, decoded once right after loading for every stage and decoder that reads
  // them, and whether the track rows paired with them (their current names bound): 1 or 0.
  std::vector<ptxread::StripRow> strip_rows;
  int strip_rows_paired = 0;
  // The track rows and the MIDI chunks, decoded once as the session loads.
  std::vector<ptxread::TrackRow> track_rows;
  std::vector<ptxread::MidiChunk> midi_chunks;
  std::vector<std::string> bus_names;  // less those that name a track
  std::vector<ptxread::TrackMix> track_mix;
  std::map<std::string, ptxread::MidiMute> midi_mutes;  // MIDI and instrument strips by name

  // Inserts: the strips' routing records, the plug-in inserts (slot, multi-mono link and key path
  // set by `assign_insert_slots`), the I/O paths and the plug-in type names by signature.
  std::vector<ptxread::StripRouting> strip_routing;
  std::vector<ptxread::PluginInsert> plugin_inserts;
  std::vector<ptxread::IoPath> io_paths;  // decoded once here for every later user
  std::map<std::string, std::string> plugin_types;

  // The inserts tied to their tracks.
  std::vector<RevTrackInserts> track_inserts;  // parallel to `track_mix`
  std::vector<RevInsertFacts> insert_facts;    // parallel to `plugin_inserts`
  std::set<size_t> one_sided_trims;            // Trims flipping one of the first two channels
  std::vector<uint64_t> multi_mono_offsets;    // beside `RevNotes::multi_mono_unlinked`
  // Tracks whose output layout has an unusual number of controls: the texts and their names.
  std::vector<std::string> control_slots;
  std::set<std::string> control_slot_tracks;

  // The strip name tables for the tracks stage.
  // Audio track entry name -> mix record of the strip it belongs to: by the entry's key inside
  // the strip, else by the strip's list of its playlists (the one form faltrix writes).
  std::map<std::string, size_t> audio_track_mixes;
  std::map<std::string, std::string> strip_252c_names;
  std::map<std::string, int32_t> strip_colors;       // first 0x2104 runs: name -> value
  std::set<std::string> strip_colors_other;          // names of the second 0x2104 runs

  // Seed clips (one per placed audio region with a length and a file), per track index.
  std::map<uint16_t, std::string> entry_names;  // track index -> name of its first entry
  std::vector<uint16_t> entry_list;             // distinct track indices, ascending
  std::map<uint16_t, std::vector<RevClip>> track_clips;
  std::map<uint16_t, int64_t> ordinals;
  // Per track index, the placements of a damaged session whose clip was lost with the break: no
  // clip, but a row of the track's playlist all the same.
  std::map<uint16_t, size_t> lost_seeds;
  // One sync offset per clip list entry, in file order, and whether the list pairs with the
  // regions (only then are the offsets used, by the seeds and the clip groups).
  std::vector<uint64_t> clip_sync;
  bool clip_list_aligned = false;
  // What the parts a damaged file lost held, by name where the tracks they cost are known.
  std::map<uint64_t, std::string> lost_names;
};

namespace revconv {

// Runs the reading stage's decoders, listings, plug-in knowledge and seeds. True when the
// conversion goes on; false when it ends here (after --list: result 0).
bool read_stage(const RevOptions& options, int& result);

// The slot walk: every insert inside a child of a strip's slot list gets its slot number, its
// multi-mono link and, for a linked multi-mono slot keyed from a known I/O path, its key path.
void assign_insert_slots(const uint8_t* bytes, uint64_t length,
                         const std::vector<ptxread::IoPath>& paths,
                         std::vector<ptxread::PluginInsert>& inserts);

// Ties every plug-in insert to the first mix record (in record order) whose strip lies inside
// the insert's strip range: the track's inserts, the Trims' gain, polarity and side with their
// counters, and the multi-mono texts of inserts of more than one channel.
void associate_inserts(const uint8_t* bytes, uint64_t length, RevState& s);
// The tracks whose main output is one channel of a stereo path: -1 its first, +1 its second.
void find_output_sides(RevState& s);
// The tracks without an output side whose control count is not 2, 4 or 5.
void find_control_slots(RevState& s);

// The Avid Trim's gain in dB for its 32-bit control value; `below` is set when the value lies
// below the table's lowest point (the gain is then extended from the first segment).
double trim_gain_db(int32_t value, bool& below);
// The polarity side of a Trim's polarity values: 3 both of the first two (or a single value)
// inverted, 2 only the second, 1 only the first, 0 none.
int32_t trim_side(const std::vector<int32_t>& polarity);

// The row names of the strip rows (the current name, else the stored one) when they should
// replace the track names table: at least one row, every name set and different from all
// earlier ones, and the list not the same as the table. Empty when the table stays.
std::vector<std::string> strip_row_names(const std::vector<ptxread::StripRow>& rows,
                                         const std::vector<std::string>& table);

// The track names of a damaged session's strips, where each strip was tied to its track as the
// file proves it: the names of the tied strips in strip order, then the names of the track rows
// that no strip names (tracks whose strips were lost or left untied, which are tracks all the
// same). Empty when the table stays.
std::vector<std::string> tied_strip_names(const std::vector<ptxread::StripRow>& rows,
                                          const std::vector<ptxread::TrackRow>& track_rows,
                                          const std::vector<std::string>& table);

// Whether the clip list lines up with the region list: as many values as regions, and every
// region at its own position with the clip list's name there.
bool clip_list_aligned(const std::vector<ptxread::SessionRegion>& regions,
                       const std::vector<uint64_t>& sync, const std::vector<std::string>& names);

// The seeds of the track entries into `reading` (entry names, entry list sorted ascending,
// track clips, ordinals), with sync offsets from `sync` when `reading.clip_list_aligned`.
void make_seeds(const std::vector<ptxread::SessionTrack>& entries, const std::vector<uint64_t>& sync,
                double rate, RevReading& reading);

}  // namespace revconv
}  // namespace korrin
