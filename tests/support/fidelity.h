// Test support: the fidelity bench. The facts a REAPER project and a Pro Tools session both
// carry, read side by side and compared fact by fact.
//
// The project's facts are read through the middle model (rpp2mm, then mm2rpp and the section
// tree, as every planner sees the project); the session's through the session readers (the
// track name list, the playlist lists of the strips, the channel playlists with their clip and
// fade rows, the clip list, the clip-gain list and the MIDI placements with their notes). Two
// projects compare the same way, so that a round trip through the reverse converter can be held
// against the project it started from.
//
// A difference is allowed only by a row of the one table of known differences
// (tests/inputs/fidelity/known_differences.tsv): the fact, the condition on the project's
// element, the expected difference and the note of the run that names it. A test asks for
// "equal except what the table allows"; every allowed difference must have its note among the
// run's lines (its notes and its report), and every other difference fails with the table of
// differences printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::testing::fidelity {

// One audio item (project) or clip placement (session) with its fades, gain and attributes.
struct ItemFacts {
  std::string name;
  std::int64_t position = 0;  // samples
  std::int64_t length = 0;
  std::int64_t offset = 0;  // the first sample of its file it plays
  std::int64_t fade_in = 0;   // samples; 0 for none
  std::int64_t fade_out = 0;
  std::string fade_in_shape;  // the Pro Tools curve it is (see fidelity.cpp); empty for none
  std::string fade_out_shape;
  double gain_db = 0;
  bool muted = false;
  std::string colour = "none";  // "#rrggbb" or "none"
  // What the known differences' conditions test (project items): source (its kind: WAVE,
  // FLAC, MIDI, empty ...), file (found, missing), shape_in and shape_out (none, exact, s-curve,
  // other), colour (none, palette, gray, other), muted and gain_zero (yes, no), take ("other"
  // for a take that does not play).
  std::map<std::string, std::string> attrs;
};

// One playlist of a track: the track's own, or an alternate playlist (the other takes and
// lanes of a project track, in order).
struct PlaylistFacts {
  std::string name;
  std::vector<ItemFacts> items;  // by position
};

// A point of an envelope: its time in seconds and its value as the envelope stores it.
struct EnvelopePoint {
  double time = 0;
  double value = 0;
  int shape = 0;
};

// One envelope of a track, a send or a plug-in: its block (VOLENV2, PANENV2, AUXVOLENV,
// PARMENV ...), the parameter it drives (plug-in envelopes) and its points.
struct EnvelopeFacts {
  std::string block;
  std::string parameter;
  bool active = true;
  std::vector<EnvelopePoint> points;
};

// One receive of a track: the track it comes from, its level and pan, its mode (0 after the
// fader, 1 before the effects, 3 before the fader) and mute, and its envelopes.
struct SendFacts {
  std::string source;
  double level_db = 0;
  double pan = 0;
  int mode = 0;
  bool muted = false;
  std::vector<EnvelopeFacts> envelopes;
};

// One plug-in of a chain: its name, bypass and offline, and for the stock ones the values
// compared within their tolerance (ReaEQ: per band type, frequency, gain and width; ReaComp
// and ReaGate and JS plug-ins: their parameter slots as REAPER saves them).
struct PluginFacts {
  std::string name;
  std::string title;  // as the plug-in's section names it (a JS effect: its path)
  bool bypassed = false;
  bool offline = false;
  std::vector<std::pair<std::string, double>> values;
  std::vector<EnvelopeFacts> envelopes;
  // What the conditions test (as plugin.KEY): eq_bands, the band types that are on, in order
  // of frequency ("8,8,1").
  std::map<std::string, std::string> attrs;
};

struct TrackFacts {
  std::string name;
  std::string kind;  // "audio", "midi", "instrument" (a session's instrument strip) or "aux"
  int width = 0;     // channels; 0 when not known (a project whose files are absent)
  std::vector<ItemFacts> items;            // of its own playlist, by position
  std::vector<PlaylistFacts> alternates;   // alternate playlists in order
  // Facts of elements the session side does not read yet; compared between two projects.
  bool has_mix = false;
  // This side reads every track's mix, so that a track without one has none (a session read by
  // morvent: a MIDI track has no fader); a mix one such side has and the other lacks differs.
  bool reads_mix = false;
  double fader_db = 0;
  double pan = 0;
  bool muted = false;
  std::vector<std::string> plugins;  // names, in chain order
  std::vector<std::string> sends;    // "from <track name> at <dB>"
  std::vector<std::string> envelopes;  // "<block>: <points>"
  // The same facts read for comparing within the tolerances, between two projects.
  bool has_details = false;
  int folder_depth = 0;  // the depth of folders the track stands in
  std::string colour = "none";
  int pan_mode = -1;     // PANMODE; -1 the project's default
  double pan_law = -1;   // PANLAW; -1 the project's default
  double pan_left = -1;  // VOLPAN's dual-pan knobs
  double pan_right = 1;
  double stereo_width = 1;  // WIDTH
  bool solo_safe = false;
  bool main_send = true;                      // MAINSEND: it plays into its parent or the master
  std::vector<std::string> hardware_outputs;  // HWOUT lines, their channel and level
  std::vector<SendFacts> receives;
  std::vector<PluginFacts> chain;
  std::vector<EnvelopeFacts> track_envelopes;
  std::vector<std::string> midi_events;  // controllers, pitch bend, sysex: "at TICK: ..."
  // MIDI (projects only, today): the items and, for each in place order, its source's notes as
  // "start:length:pitch:velocity" in ticks of 960000 a quarter note.
  bool has_midi = false;
  std::int64_t midi_items = 0;
  std::vector<std::string> midi_notes;
  // What the conditions test (project tracks, as track.KEY): kind; name and session_name (the
  // name the session gives it) and duplicate; receives, items, plugins, lanes, lane_items,
  // folder, video_items and midi_items (yes, no).
  std::map<std::string, std::string> attrs;
};

struct Facts {
  std::string side;  // "project" or "session"
  std::uint32_t rate = 0;
  std::vector<TrackFacts> tracks;
  bool has_timeline = false;  // markers and tempo read (projects only, today)
  std::vector<std::string> markers;
  std::vector<std::string> tempo;
  // Read for comparing between two projects: markers and regions as "NAME@POSITION" with
  // their end and colour, the tempo map's points, the project notes and the master's mix.
  struct Marker {
    std::string name;
    bool region = false;
    double position = 0;
    double end = 0;
    std::string colour = "none";
  };
  struct TempoPoint {
    double time = 0;
    double bpm = 0;
    int shape = 1;
    int meter = 0;  // numerator + 65536 * denominator; 0 when the point sets none
  };
  bool has_details = false;
  std::vector<Marker> marker_list;
  std::vector<TempoPoint> tempo_points;
  std::string notes;
  TrackFacts master;
  // A session's fade records (kind, length in samples, slope and curves), in order; compared
  // between two sessions.
  std::vector<std::string> fades;
};

// The facts of a project text, positions in samples at the rate (0: the project's own);
// media named relative to the folder are probed for their widths. False with the error when
// the model cannot be made of the text.
bool project_facts(const std::string& text, const std::filesystem::path& folder,
                   std::uint32_t rate, Facts& facts, std::string& error);
// The facts of a middle-model text (the reverse converter's ".quorvel"), read as the project the
// model gives; side "round trip".
bool model_facts(const std::string& model, const std::filesystem::path& folder, std::uint32_t rate,
                 Facts& facts, std::string& error);
// The facts of a stored session. False with the error when it does not read.
bool session_facts(const Bytes& session, Facts& facts, std::string& error);

// One difference: where (the track and item), the fact, both values, and the allowing row of
// the known differences (-1 when none allows it).
struct Difference {
  std::string where;
  std::string track;  // the project track's name ("" for the whole project)
  std::string item;   // the item's name ("" for a track's fact)
  std::string fact;
  std::string left;
  std::string right;
  // Of the left side's element (item, then track.*); a plug-in's differences add plugin,
  // plugin_title and plugin.* (a differing value also plugin_value, its name: "wet dB"), a
  // marker's marker_kind (marker, region) and marker_colour (none, own).
  std::map<std::string, std::string> attrs;
  int row = -1;
  std::string note;    // the note the allowing row asks for, with the names put in
  bool named = false;  // a line of the run holds the note (or the row names a fault)
};

// The tolerance of a fact, as the bench states it (0 for exact facts).
double tolerance(const std::string& fact);

// Every difference of the two sides, in track and item order. Tracks pair by name, items by
// position; the session's aux tracks that no track of the left side names (the returns of wide
// buses) are its own and are passed over.
std::vector<Difference> compare(const Facts& left, const Facts& right);
// The same, counting every fact compared into `compared`.
std::vector<Difference> compare(const Facts& left, const Facts& right, std::size_t& compared);

// A row whose note begins so names a fault of the converter that no note of a run names yet: its
// difference is allowed without a note, and the bench's own test lists every such row.
inline constexpr std::string_view kFault = "FAULT: ";

// Whether the line holds the note: its pieces between "*" in order (a "*" stands for any text,
// such as the blanks of the report's track list).
bool holds_note(std::string_view line, std::string_view note);

// One row of the known differences.
struct KnownDifference {
  std::string fact;
  // "always", or conditions "key=value" and "key!=value" on the difference's attrs joined by
  // " & ".
  std::string condition;
  std::string expected;   // "absent", "present" or "any"
  std::string note;       // the note text, {track} and {item} standing for the names
};

// The shared fixture projects (".rpp", ".RPP" and REAPER's backups ".RPP-bak"), by name; empty
// without the fixtures.
std::vector<std::string> fixture_projects();
// The fixture project copied into the folder with its media folder ("<prefix>__media" of its
// "<prefix>__" name); its path there.
std::filesystem::path fixture_copy(const std::string& file, const std::filesystem::path& folder);

// The table, read from tests/inputs/fidelity/known_differences.tsv.
const std::vector<KnownDifference>& known_differences();

// Marks each difference with the row of the table that allows it: the first row whose fact,
// condition and expected difference hold and whose note a line of the run holds (its notes and
// its report's lines); else the first row whose note is missing, with named false.
void judge(std::vector<Difference>& differences, const std::vector<std::string>& lines);

// The differences as a table, one line each: where, fact, left, right, and the row with its
// note, or why it fails.
std::string table_of(const std::vector<Difference>& differences, const std::string& left_side,
                     const std::string& right_side);

// The differences no row allows with a note of the run, as the table's lines; empty when the
// comparison passes.
std::string failures(const std::vector<Difference>& differences, const std::string& left_side,
                     const std::string& right_side);

}  // namespace korrin::testing::fidelity
