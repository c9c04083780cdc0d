// Module revconv: the MIDI side of the tracks stage: one output track per MIDI track of the
// session, one MIDI clip per placement that holds notes (its place and length in seconds, the
// cuts where clips on one track overlap, its notes, controllers, pitch bends, pressure and SysEx
// in REAPER's 960 ticks a quarter note, muted where Pro Tools does not play them), and the MIDI
// tracks' names bound to the session's current track names and to its instrument tracks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_scan.h"

namespace korrin {

// What the MIDI side reads of a session besides its placements (SessionLists::midi_tracks).
struct RevMidiFacts {
  std::vector<ptxread::MidiChunk> chunks;               // controller records, by chunk number
  std::vector<ptxread::MidiPlaylist> playlists;         // per playlist its placement rows
  std::vector<ptxread::MidiTrackPlacement> entries;     // per MIDI track: (region, position)
  std::vector<std::string> track_names;                 // the session's track-names table
  std::vector<ptxread::StripRow> rows;                  // strip rows, for the instrument pairing
  ptxread::TempoMap tempo_map;
  double tempo = 120;    // the conversion tempo
  double rate = 48000;   // the session rate
  bool keep_inaudible = false;    // --keep-inaudible-midi
};

// What the MIDI side hands forward besides its tracks.
struct RevMidiStage {
  std::vector<uint16_t> indices;  // the MIDI track indices, ascending
  size_t first = 0;               // where the MIDI tracks begin in the list they were added to
  size_t count = 0;               // how many MIDI tracks were added there (in index order)
  std::vector<uint8_t> unmatched;  // per MIDI track: its name matched no current track name
  RevTextSet sample_placed;        // MIDI tracks with clips placed in samples
  RevTextSet carrying_midi;        // tracks that carry MIDI
  RevTextSet given_volume_pan;     // tracks whose items were given their MIDI volume and pan
  // MIDI strip values and real-time properties by track name (filled by the strip facts)
  std::map<std::string, ptxread::MidiPatch> strip_values;
  std::map<std::string, ptxread::MidiRealtime> realtime;
};

namespace revconv {

// Reads the MIDI facts of the session bytes (chunks, playlists, track entries); the strip rows,
// track-names table, tempo, rate and settings are the caller's to fill. `chunks`: the session's
// MIDI chunks when the caller decoded them already (read here otherwise).
void read_midi_facts(const uint8_t* bytes, uint64_t length, RevMidiFacts& facts,
                     const std::vector<ptxread::MidiChunk>* chunks = nullptr);

// Builds the MIDI tracks with their clips from the placements and facts and appends them to
// `tracks` in MIDI track index order; `tracks` holds the output tracks built so far, whose
// Pro Tools names the name binding leaves to them. Console lines go through revutil::say.
void build_midi_tracks(const std::vector<ptxread::SessionTrack>& placements, const RevMidiFacts& facts,
                       std::vector<RevTrack>& tracks, RevMidiStage& stage, RevCounts& counts);

// The same in the running conversion: the session's bytes and lists, the state's strip rows,
// MIDI chunks, tempo, rate, track-names table, settings and counters; the stage is the state's
// `midi`.
void midi_tracks(const uint8_t* bytes, uint64_t length, const ptxread::SessionLists& lists,
                 std::vector<RevTrack>& tracks);

// Binds the MIDI track names `q` to the session's track names `p` (names taken by other tracks
// blanked), with `r` the name stem key of each MIDI track's first clip (empty without clips):
// a name found in `p` stays; another takes the first unused name near the one its clips name.
// `unmatched` gets one flag per entry of `q`.
void match_names(const std::vector<std::string>& p, std::vector<std::string>& q,
                 const std::vector<std::string>& r, std::vector<uint8_t>& unmatched);

// Files the MIDI strip values (rows with a MIDI volume) and real-time properties (rows with any
// property on) of the strip rows under their current name, then their stored name when absent.
void file_midi_strip_facts(const std::vector<ptxread::StripRow>& rows,
                           const std::vector<ptxread::MidiPatch>& patches,
                           const std::vector<ptxread::MidiRealtime>& realtime, RevMidiStage& stage);

}  // namespace revconv
}  // namespace korrin
