// Module revreports (facts): what the console summary, the report and the usage body read of a
// conversion beyond RevState's settings, counters and named lists: the written tracks, the
// plug-in outcomes, the mixer strips, meters, groups and the other session facts that the
// tracks, writing and media stages leave behind.
//
// The driver fills it from the conversion state once the project is written
// (`revconv::gather_report_facts`). The plug-in outcomes, groups, VCAs and the other results of
// stages not built yet stay empty; when such a stage lands with its own record, the field here
// gives way to it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korrin::revreports {

// One written track.
struct WrittenTrack {
  std::string name;
  std::string second_name;  // its Pro Tools name; empty for an alternate playlist
  bool midi = false;        // a MIDI or instrument track
  bool inactive = false;
  std::uint32_t clips = 0;  // its clips and its lanes' clips
  std::uint32_t lanes = 0;  // folded alternate playlists
  std::uint32_t notes = 0;  // events with status 144 in its MIDI clips
  // What the track is, for the rows the report marks: "video" for a video track, "master
  // fader" for a track the master fader (or its plug-ins) is written as; empty for the others.
  std::string kind{};
};

// What became of one Pro Tools insert.
struct PluginOutcome {
  std::string track;
  std::int32_t slot = 0;
  std::string plugin;
  // 0 written with its settings, 1 at its defaults, 2 AAX only, 3 not recognized, 4 and 5 left
  // out, 6 not installed and left out; other values not inserted
  std::int32_t status = 0;
  std::string reason;
  bool not_installed = false;
  std::uint32_t auto_points = 0;
  std::int64_t insert_id = 0;
  bool inactive = false;
  std::string as;     // the REAPER plug-in it was written as; empty when none
  std::string maker;  // empty when not known
};

// One session mixer record.
struct MixStrip {
  bool strip = false;               // the track has a mixer strip
  std::uint32_t dual_pan_points = 0;
};

// One meter event of the session.
struct MeterEvent {
  double ticks = 0;  // 960000 a quarter note
  std::uint32_t num = 4;
  std::uint32_t den = 4;
};

// One mix or VCA group of the session.
struct SessionGroup {
  std::string name;
  std::int32_t vca_strip = -1;        // strip row of its VCA master; -1 none
  std::vector<std::int32_t> members;  // strip rows
};

struct ReportFacts {
  std::string output_path;  // the final project path
  std::vector<WrittenTrack> tracks;
  std::vector<PluginOutcome> outcomes;
  std::map<std::string, std::uint32_t> inserts_by_track;  // track key to inserts written
  std::vector<MixStrip> mix;
  std::vector<MeterEvent> meters;
  std::vector<SessionGroup> groups;
  std::vector<std::string> strip_rows;  // strip row names
  std::map<std::string, std::uint32_t> midi_clip_groups;  // track name to MIDI clip groups
  std::vector<std::string> vst3_code_ids;  // plug-ins written with a code-derived VST3 identity
  std::set<std::string> reaper_plugins;    // names in REAPER's plug-in list
  bool plugin_list_found = true;
  std::set<std::string> wanted_params;
  std::vector<std::string> inverting_uncarried;  // tracks whose Trim inversion is not carried
  std::uint32_t ara_merged_items = 0;            // ARA items of kind 1 (Melodyne)
  std::vector<std::string> ara_record_plugins;   // plug-in name of each ARA clip record
  // session facts
  std::int32_t version_byte = 12;
  std::int32_t bit_depth = 24;  // as the session states it; 0 when not known
  bool float_audio = false;
  double rate_hz = 48000;       // the rate as the session states it
  std::int32_t audio_kind = 3;  // 3 WAV, 4 AIFF
  std::string timecode_name;    // empty when the session has none
  std::string drop_name;        // the drop-frame rate name; empty when not drop-frame
  std::int64_t start_frames = 0;
  std::int32_t fps = 30;
  bool drop = false;
  bool timecode_written = false;
  double start_seconds = 0;
  std::string nominal_name;     // drop-frame name REAPER has no setting for
  bool thirty_drop = false;
  bool wav_config_written = false;
  bool grid_written = false;
  double grid_qn = 0;
  std::int64_t nudge_bars = 0, nudge_beats = 0, nudge_ticks = 0;
  std::int32_t track_coding = -1;
  std::int32_t clip_coding = -1;
  bool dark_theme = false;
  bool since_2020_11 = false;
  bool timebase_records = true;  // the session holds timebase records
  bool timebase_sample = true;   // what every timebase record says (sample-based)
  std::vector<double> clip_seconds;  // lengths of the written clips
  std::vector<double> file_seconds;  // lengths of the session's audio files
  std::string media_folder;
  std::uint32_t video_muted_by_pt = 0;
  std::uint32_t wide_pan_dropped = 0;  // wide tracks whose pan automation was not written
  std::uint32_t vca_masters = 0;       // VCA masters of the session
  std::vector<std::int64_t> multi_mono_ids;  // insert identity of each unlinked multi-mono name
  // What this build reads but does not write (each kind with the tracks, clips or names it
  // concerns), named under NOT WRITTEN.
  std::vector<std::pair<std::string, std::vector<std::string>>> not_converted;
  bool output_made = false;  // this run created the output file (removed again by a check run)
  std::int32_t needs_look = 0;         // set by the report
};

// The facts of the running conversion.
ReportFacts& facts();

}  // namespace korrin::revreports
