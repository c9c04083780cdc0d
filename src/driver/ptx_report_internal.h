// Private to the report writer (src/driver/ptx_report*.cpp): the records one report is built from
// and the sections that fill them, each in its own source.
//
//   ptx_report.cpp          the frame: inputs, header and summary lines, closing block, the
//                           final pass, the counts and the details file
//   ptx_report_tracks.cpp   TRACK LIST: item census, each track's column, the tracks line,
//                           the tracks not made
//   ptx_report_plugins.cpp  EVERY PLUG-IN, PLUG-INS and the plug-ins under NOT WRITTEN
//   ptx_report_echo.cpp     the paragraphs of the conversion options given
//   ptx_report_look.cpp     NEEDS A LOOK and AUDIO LOCATED BY NAME
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_notes.h"
#include "driver/ptx_report.h"

namespace korrin {

struct RppNode;
struct RunRecord;

namespace report {

// One plug-in of a track's chain: its label (the section's first argument, else its name) and
// where it sits: "track", "container" or "take".
struct ChainPlugin {
  std::string label;
  std::string place;
};

// What a track's items hold.
struct ItemCensus {
  std::int64_t audio_items = 0;
  std::int64_t midi_note_ons = 0;  // note-ons with a velocity above 0
  bool has_audio = false;
  bool has_midi = false;
  bool has_video = false;  // an item holds a VIDEO source
  std::int32_t widest_channels = 0;  // 0 to 2, from the items' WAV and RF64 headers
};

// A track of the project (number from 1), or the master (number 0).
struct ReportTrack {
  std::int32_t number = 0;
  std::string name;
  std::string label;  // "track 3 'Bass'", as notes name it; "master" for the master
  std::vector<ChainPlugin> plugins;
  ItemCensus census;
  bool named = false;          // its NAME line gives a name
  std::int64_t receives = 0;   // its AUXRECV lines: the tracks it receives from
  bool folder = false;         // it opens a folder (ISBUS 1)
};

// One plug-in instance of a listed track, with what happened to it.
struct PluginLine {
  std::int32_t position = 0;  // from 1, in the track's chain list
  std::string display_name;
  std::string label;
  std::string kind;    // "settings", "predict", "inactive", "dropped" or "unknown"
  std::string reason;  // why an inactive or dropped instance is so
  std::string place;
  bool differs = false;  // written with its settings, but a note says it plays differently
};

// A track whose plug-ins the report lists.
struct ListedRecord {
  const ReportTrack* track = nullptr;
  std::vector<PluginLine> lines;
};

// Everything one report is built from, filled section by section.
struct ReportData {
  const RunRecord* run = nullptr;
  const SessionReadback* session = nullptr;  // the written session read back
  std::string project_folder;
  NoteBins bins;
  std::string joined_notes;  // every note line followed by "\n"
  std::vector<ReportTrack> tracks;
  ReportTrack master;

  // The track list.
  std::vector<std::string> columns;  // one per project track
  std::set<std::int32_t> not_made_set;
  // The labels notes give the tracks in the not-made set: "track 3 'Bass'", and "track 'Bass'"
  // by the session name the clips element gave the track.
  std::set<std::string> not_made_labels;
  std::set<std::int32_t> hidden_set;  // project numbers of the hidden tracks left out
  std::set<std::int32_t> video_set;   // project numbers of the tracks whose video is written
  std::int64_t instrument_tracks = 0;
  std::int64_t midi_tracks = 0;
  std::int64_t aux_tracks = 0;
  std::int64_t audio_tracks = 0;
  std::int64_t clips = 0;
  // Per track number: its audio items that the clips element noted as not written, counted
  // when the session's tracks were read back (the row and the tracks line leave them out).
  std::map<std::int32_t, std::int64_t> clips_not_written;
  // Per track number: the clips the session read back holds for it, on all of its playlists.
  std::map<std::int32_t, std::int64_t> session_clips;
  // Per track number: the inserts the session read back holds for it (placeholders among
  // them); a track is missing when the session's inserts were not read.
  std::map<std::int32_t, std::int64_t> session_inserts;
  std::int64_t midi_notes = 0;
  std::int64_t vca_masters = 0;
  std::int64_t videos = 0;
  bool master_written = false;
  std::int64_t track_total = 0;
  std::vector<NotePlace> not_made;  // one entry for every project track not made
  std::int64_t not_made_empty = 0;  // the entries of tracks that hold nothing
  // The note lines the entries of the tracks not made stand for: each is listed there, in its
  // track's entry, and nowhere else in NEEDS A LOOK.
  std::set<std::string> not_made_lines;
  // The project track number of every label the notes give a track: its own ("track 3
  // 'Bass'"), and its session name with and without its number ("track 3 'Bass.2'", "track
  // 'Bass.2'"), so that every note about a track is filed under that track.
  std::map<std::string, std::int32_t> label_numbers;

  // The plug-in lines.
  std::vector<ListedRecord> listed;
  std::map<std::string, std::int64_t> kind_counts;
  std::int64_t plugin_total = 0;
  std::int64_t plugin_written = 0;
};

// ---------------------------------------------------------------------------------------------
// Track list (ptx_report_tracks.cpp).

// What the items of a TRACK section hold; audio files are read relative to the folder.
ItemCensus report_item_census(const RppNode& track, const std::string& project_folder);

// Works out every track's column, the counters, the master flag, the track total and the
// tracks not made. A session that was read back gives the total and has the last word on the
// kinds of track the columns claim: where it holds no audio track, no project track became
// one, and where it holds no master fader, the master is not written.
void build_track_list(ReportData& data, const SessionReadback& session);

// The project track number a note's track label names ("track 3 'Bass'", "track 'Bass.2'"),
// 0 when it names none.
std::int32_t label_track(const ReportData& data, const std::string& label);

// The note with its place's track label made the track's own label, by its project name
// ("track 'Bass.2', item at line 40" becomes "track 3 'Bass', item at line 40"), so that the
// notes on one track are listed under one label, the track list's; unchanged when its place
// names no project track.
NotePlace filed_under_track(const ReportData& data, const NotePlace& note);

// A note that a track is hidden in one window only ("hidden in the mixer only (..."), which
// NEEDS A LOOK lists among what is not written.
bool hidden_in_one_window(const NotePlace& note);

// A plug-in's own note that it is not written ("plug-in ...: NOT written ..."), which the
// plug-in lines list, not NEEDS A LOOK.
bool plugin_not_written_note(const NotePlace& note);

// The tracks line of the summary.
std::string tracks_line(const ReportData& data);

// The inserts of a project track: the session's, read back, else the plug-ins of its chain.
std::int64_t track_inserts(const ReportData& data, const ReportTrack& t);

// The header row and one row per project track.
void append_track_list(const ReportData& data, std::vector<std::string>& lines);

// ---------------------------------------------------------------------------------------------
// Plug-in lines (ptx_report_plugins.cpp).

bool is_plugin_tag(std::string_view name);
std::vector<ChainPlugin> fx_chain_report(const RppNode& track);
std::string plain_message(std::string_view text);
// The lines the notes give for one label on one track ("the master" for the master), with
// kind and reason set.
std::vector<PluginLine> plugin_report_lines(const NoteBins& bins, std::string_view track_text,
                                            std::string_view label);

// Fills the listed records, the kind counts and the totals.
void build_plugin_lines(ReportData& data);
// EVERY PLUG-IN (when there are instances), PLUG-INS and the installation block.
void append_plugin_sections(const ReportData& data, std::vector<std::string>& lines);
// The number of plug-in lines not written ("dropped", "unknown" or "inactive").
std::int64_t plugins_not_written(const ReportData& data);
// The block of the plug-ins not written, printed under NOT WRITTEN.
void append_plugins_not_written(const ReportData& data, std::vector<std::string>& lines);

// ---------------------------------------------------------------------------------------------
// Option echo (ptx_report_echo.cpp).

// The notes among the place and subject notes whose text holds one of the phrases (an empty
// phrase stands for none).
std::int64_t count_notes_holding(const NoteBins& bins, std::string_view phrase,
                                 std::string_view second = {}, std::string_view third = {});

// The paragraphs of the options given, gathered apart.
std::vector<std::string> option_echo(const ReportData& data);

// ---------------------------------------------------------------------------------------------
// NEEDS A LOOK (ptx_report_look.cpp).

// Appends NEEDS A LOOK and AUDIO LOCATED BY NAME; returns the needs-a-look count.
std::int64_t append_needs_a_look(const ReportData& data, std::vector<std::string>& lines);

}  // namespace report
}  // namespace korrin
