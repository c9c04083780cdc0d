// The records that carry one forward conversion from the command line to the report.
//
// RunRecord is the run: what the command line asked for, the paths, the note list and the
// record of the last pass; cli_main owns it on its stack. mm2ptx::ClipOpts is the context every
// element of a pass receives, mm2ptx::ClipResult the pass record that elements fill for the
// elements after them, PlugData the plug-in data files of one conversion and MediaCopies the
// context of its audio copies; run_conversion owns those three for one conversion at one rate.
// Elements take every record by reference and keep no pointer into it after they return.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ptx_midiroute.h"
#include "record/ptx_moviefacts.h"
#include "record/ptx_steplist.h"
#include "record/ptx_tooljson.h"

namespace korrin {

using Bytes = std::string;

namespace ac {
class Machine;
}
namespace mmmedia {
class Host;
}

// The plug-in data files and Pro Tools' plug-in cache lists, loaded once per conversion. A
// field whose present flag is false holds whatever the failed read left: read it as empty.
struct PlugData {
  bool teachers_present = false;
  std::string teachers_path;          // the path tried for the teachers library
  Bytes teachers_bytes;
  bool types_present = false;         // the AAX type table
  std::string types_text;
  std::vector<std::string> cache_texts;  // every plug-in cache list read, in reading order
  bool clap_present = false;          // the CLAP id table
  std::string clap_text;
  bool params_present = false;        // the parameter-names table
  std::string params_text;
  bool controls_present = false;      // the controls table (false when switched off)
  std::string controls_text;
};

// The decoded audio of a video, handed in by the application that runs the converter: a 32-bit
// float WAV of the video's sound, the name of its codec ("AAC"), the frames of silence at its
// start ahead of the audio's first time stamp, and the gaps in the time stamps written as
// silence.
struct VideoAudio {
  std::string wav_path;
  std::string codec;
  std::int64_t lead_frames = 0;
  std::uint32_t gap_count = 0;
};

// The context of the audio copies of one conversion at one rate. Built empty by
// run_conversion; the media code fills its tables while the conversion runs (write_file is in
// module decodecopy).
struct MediaCopies {
  mmmedia::Host* host = nullptr;      // makes the folders; null when the run has none
  // Case-folded absolute path of a video to the decoded audio handed in for it. No channel fills
  // it yet: the application that runs the converter is to hand the audio in.
  std::map<std::string, VideoAudio> video_audio;
  std::string session_folder;
  std::string audio_folder;           // the session folder's "Audio Files"
  bool folder_made = false;           // the session and audio folders have been made
  // The copy stage copies every file the session plays at its rate, and gives a file whose
  // name another file holds a numbered name of its own (no --reference).
  bool copy_stage = false;
  // Source path to the path the session reads for it: seeded from the --map table, then every
  // copy written into the audio folder under its source's path.
  std::map<std::string, std::string> paths_used;
  std::map<std::string, std::string> refusals;       // source to the text its copy was refused with
  std::map<std::string, std::uint32_t> copy_rates;   // copy to the rate of its source
  std::map<std::string, std::string> name_holders;   // case-folded stem of a copy name to its source
  std::set<std::string> copies_written;              // paths written into the audio folder
  std::set<std::string> decoded_names;               // case-folded names of decoded copies made
  // Case-folded stem of a name held in the audio folder to the last number a later file of
  // that name took (its copy named stem + "_" + the number).
  std::map<std::string, std::uint64_t> name_numbers;
  std::set<std::string> handled;                     // sources the media code has taken up
  // Loop files written into the audio folder: the key source path + "|loop|" + start + "|" +
  // frames to the file's path. It lives for the whole conversion, so that every pass plays the
  // loop file the first pass wrote instead of writing another.
  std::map<std::string, std::string> loop_files;
  std::vector<std::string> notes;                    // for the report, each as "NOTE: " + text
  std::uint32_t decoded_count = 0;
  std::uint32_t converted_count = 0;  // copies converted to the session rate

  // Writes the bytes as the file of that name in "Audio Files", making the session and audio
  // folders before the first copy; true with out_path set, else false with the error text set
  // ("no folder for the session's Audio Files" without a media host). A name that is not one
  // plain file name is refused: a copy is never written outside "Audio Files". A folder or a
  // write the system refuses ends the run (platform::WriteRefused "the copy " + path + " could
  // not be written (" + why + ")", or the folder's note).
  bool write_file(std::string_view name, std::string_view bytes, std::string& out_path,
                  std::string& error);
};

// Where a planned clip came from.
struct VideoItemTag {
  std::uint64_t item = 0;  // index of the video item in the plan's item list
  std::int32_t lane = 0;   // a higher lane covers a lower one
  bool played = true;      // REAPER plays the item's lane
};

// One planned video track: its placements and their tags, in step (tag k is placement k's).
struct VideoTrackPlan {
  std::string name;
  std::vector<VideoPlacement> placements;
  std::vector<VideoItemTag> tags;
};

namespace mm2ptx {

// One conversion's context, handed to every element of every pass of that conversion.
struct ClipOpts {
  ac::Machine* machine = nullptr;     // the process-wide machine
  std::string media_folder;           // empty in every run; else items resolve into it by base name
  std::string project_folder;         // the project file's folder
  MediaCopies* media = nullptr;       // the conversion's copy context
  PlugData* plug_data = nullptr;      // null: this run was given no plug-in data
  std::string session_folder;
  std::string session_name;
  bool media_pass = false;            // true while the media pass runs: apply_pt stops after clips
  // The model's line of each item to its line in the project file (null: the model's own
  // lines are shown); the clips element names items by the project's lines.
  const std::map<std::uint32_t, std::uint32_t>* item_lines = nullptr;
};

// A MIDI or instrument track the MIDI element wrote, with its place in the project's order.
struct MidiTrack {
  std::int64_t position = 0;
  std::string name;
};

// One track of the MIDI plan.
struct MidiTrackDetail {
  std::int32_t number = 0;
  std::string session_name;
  std::string text;
  std::string project_name;
  bool instrument = false;
};

// Session track index to the name of an instrument track.
using InstTracks = std::map<std::int32_t, std::string>;

// An extra track (a layer or leg track) the clips element wrote for a project track.
struct WrittenTrack {
  std::string parent;                 // the project track it carries
  std::string name;                   // the track written
  std::uint64_t width_layer = 0;      // width in the high 32 bits, layer number in the low 32
  std::int32_t side = 0;              // -1 or +1: a mono leg panned hard to that side; else 0
};

// A placed item whose take carries Melodyne or SpectraLayers edits, as the clips element
// planned it for the ARA element.
struct AraItem {
  std::string track;          // the session track that holds the item
  std::string clip;           // the item's clip in the session
  // The modification: "POOL:" and a name for edits pooled for every item of a file; else the
  // persistent id of an audio modification in REAPER's Melodyne archive, or, for SpectraLayers,
  // the name REAPER's archive begins with.
  std::string modification;
  std::string source;         // the persistent id of the audio source in REAPER's archive
  std::int32_t width = 1;     // 1 mono, 2 stereo (the clip stands as clip.L and clip.R)
  std::uint32_t line = 0;     // the item's line number, as the clips element's notes give it
  std::uint8_t maker = 0;     // 0 Melodyne, 1 SpectraLayers
};

// A Melodyne or SpectraLayers file to write after the session file.
struct AraFile {
  std::string name;
  Bytes bytes;
  std::uint8_t kind = 0;              // 1 SpectraLayers, else Melodyne
};

// A widened track that needs a build or lanes; the plug-ins element fixes the meaning of the
// texts and values it records.
struct WidenedBuild {
  std::string track_name;
  std::string first_text;
  std::string second_text;
  std::int32_t values[3] = {0, 0, 0};
};

// One video item the video planner met, in project order.
struct VideoItem {
  std::int32_t track = 0;             // the project track's number, from 1
  std::string label;                  // the text the planner's notes name the item by
  std::string path;                   // the resolved absolute path; empty without a FILE
  bool found = false;                 // the path names a file that is not a folder
  bool probed = false;                // the file's facts were read
  bool has_sound = false;             // an MP4 or QuickTime file holds a sound track
  bool placed = false;                // the item is on the plan's tracks
  bool has_rate = false;              // the item has a PLAYRATE line with a value
  double duration = 0;                // seconds, from the MP4 or QuickTime reading; else 0
  double offset = 0;                  // the SOFFS value; 0 when absent or not a number
  std::string rate_text;              // the PLAYRATE value as written
};

// The video plan of the pass (mmvideo::VideoPlan): the session's one video file and the clips
// of each project track's VIDEO track, in whole frames of that file.
struct VideoPlan {
  bool file_chosen = false;
  std::string path;                   // absolute path of the session's one video file
  MovieFacts facts;                   // that file's facts as the movie probe read them
  double frame_rate = 0;              // facts.frame_rate once the file is chosen, else 0
  std::map<std::uint32_t, VideoTrackPlan> tracks;  // by project track number, ascending
  std::vector<VideoItem> items;
  std::vector<std::string> notes;     // the planner's notes, in the order made
};

// One REAPER fade of a wide item: what the clips element reads of the item's FADEIN or FADEOUT
// line (the fields the wide-track planner uses of the fade module's item fade).
struct WideFade {
  bool present = false;
  std::int64_t length = 0;            // samples
  bool automatic = false;             // an automatic crossfade: no length of its own
  double shape = 0;                   // REAPER shape
  double curvature = 0;               // as stored
};

// One item of a wide track as the clips element hands it to the wide-track planner.
struct WideClip {
  std::string name;                   // the item's name (carried)
  std::string file;                   // the file the item plays
  std::string label;                  // how notes name the item
  std::int64_t position = 0;          // samples on the track
  std::int64_t length = 0;            // samples
  std::int64_t source_start = 0;      // samples into the file (carried)
  bool muted = false;
  double gain = 0;                    // dB (carried)
  bool has_fade_in = false;
  bool has_fade_out = false;
  WideFade fade_in;
  WideFade fade_out;
};

// One mono return aux track that makes a wide track's bus heard on a stereo session.
struct WideReturn {
  std::string name;
  std::string channel;                // the bus's mono sub-path: ".L", then ".C" or ".R"
  std::int32_t pan = 0;               // -100 hard left, 100 hard right
  std::int32_t level = 0;             // fader level in tenths of a dB
};

// One distinct clip of a wide track and every place it is played.
struct WidePart {
  std::string clip_name;
  std::int64_t start = 0;             // in the file
  std::int64_t length = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> positions;  // (position, length)
  double gain = 0;
};

// A planned track of 3 to 8 channels: what the wide-track planner decided, and what the wide
// buses element fills once it made the track's bus.
struct WideTrack {
  std::uint32_t position = 0;         // the project track's number, from 1 (its place in order)
  std::string name;                   // the wide track's name
  std::vector<std::string> further_tracks;
  std::string track_name;             // the project track's name
  std::string label;                  // how notes name the track
  std::string file;                   // the file every clip plays
  std::string file_name;              // the file as notes name it
  std::string clip_name;              // the name of the file's clips (carried)
  std::string layout;                 // "LCR", "Quad", "5.0", "5.1", "7.0" or "7.1"
  std::uint32_t channels = 0;         // 3 to 8
  std::uint64_t file_length = 0;      // samples (carried)
  bool takes_place = false;           // the project track holds nothing else that is written
  std::vector<WideClip> clips;        // in order of position, then length
  std::vector<WidePart> parts;        // the clips grouped by start, length and gain
  std::vector<std::pair<std::int64_t, std::int64_t>> muted_spans;  // (position, length)
  std::vector<std::string> fade_requests;  // addfades requests for the track's clips
  std::vector<WideReturn> returns;    // two on a bus, none without output
  bool returns_muted = false;
  std::string bus_subpath;            // ".LCR", ".Quad", ".5.0", or empty for the whole bus
  bool has_output = false;            // the bus was made
  std::int64_t output_number = 0;     // the path number of the bus or of its sub-path
  Bytes output_path;
  std::string output_name;
  bool output_is_subpath = false;
  Bytes bus_path;                     // the whole bus's path bytes, for a sub-path output
};

// The requests the clips element handed to addfades for one track's own playlist.
struct FadeRequests {
  std::string track_name;
  std::vector<std::string> requests;
};

// How the plug-ins element asked a plug-in of a track's chain: with its settings, as an
// inactive stand-in without them, or as an insert of neither kind (active with no settings).
enum class PluginWritten : std::uint8_t { kSettings, kInactive, kOther };

// The pass record: what the elements of one pass wrote, for the elements after them, the
// session writer and the report. Every list and map starts empty and every counter at 0.
struct ClipResult {
  std::uint32_t tracks_written = 0;
  std::uint32_t clips_written = 0;
  std::uint32_t runs_written = 0;         // track-and-file runs
  std::uint32_t fades_written = 0;        // fades and crossfades
  std::uint32_t fade_ins_first_shape = 0; // fade-ins whose second shape group copies the first
  std::uint32_t muted_clips = 0;
  StepList steps;                         // every step the pass ran, in order
  std::vector<std::string> session_track_names;
  std::vector<MidiTrack> midi_tracks;
  std::vector<MidiTrackDetail> midi_track_details;
  std::vector<mmmidi::MidiRoute> midi_routes;  // the MIDI planner's routes, once written
  // The sends input: fields from here to the SpectraLayers items travel as one block.
  InstTracks inst_tracks;
  std::vector<WrittenTrack> written_tracks;
  std::vector<std::string> tick_tracks;   // tracks to be made tick-based
  // Each maker's archive as REAPER's project holds it and its source properties (upper-cased
  // key to value), as item_ara_archive read them.
  Bytes melodyne_archive;
  std::map<std::string, std::string> melodyne_sources;
  Bytes spectralayers_archive;
  std::map<std::string, std::string> spectralayers_sources;
  std::vector<AraItem> ara_items;
  std::string melodyne_folder;            // under the session's "ARA Data", once made
  std::string spectralayers_folder;
  ac::Machine* machine = nullptr;         // for the ARA element
  std::string session_folder;             // the ARA element's base folder
  std::vector<AraFile> ara_files;
  std::map<std::string, double> widened;  // session track name to the widen probe's gain
  bool widen_probe_ran = false;
  std::map<std::int32_t, WidenedBuild> widened_builds;
  const ClipOpts* opts = nullptr;         // the pass's context once the clips element ran
  VideoPlan video_plan;                   // its notes are the planner's note list
  std::vector<WideTrack> wide_tracks;
  // The markers element found the session without a track: it runs again after the MIDI
  // element, which may make the project's only tracks.
  bool markers_held = false;
  // Each track's plug-ins as the plug-ins element wrote them, by the track's label ("track 2
  // 'Gtr'") and the plug-in's place among the plug-ins of its chain (from 1); a place not listed
  // was not written. Filled once the element's inserts are in the session; the report matches
  // its lines to same-named plug-ins by it.
  std::map<std::string, std::map<std::int32_t, PluginWritten>> plugins_written;
  // The clips element's own notes, moved to the note list after its summary line, and the
  // fade requests of its own playlists.
  std::vector<std::string> deferred_notes;
  std::vector<FadeRequests> fade_requests;
  // The Pan Depth text the session holds once the first element ran ("2.5", "3.0", "4.5" or
  // "6.0"); empty when it was not read.
  std::string pan_depth;
  // Kept across a reset: the rate of the conversion, and the audio files copy_audio copied
  // into "Audio Files" during this conversion.
  std::uint32_t session_rate = 0;
  std::uint32_t changed_copies = 0;
};

// Empties the pass record for the next pass: every field as a fresh record has it, except the
// session rate and the changed-copies count, which stay.
inline void reset_pass_record(ClipResult& result) {
  const std::uint32_t rate = result.session_rate;
  const std::uint32_t copies = result.changed_copies;
  result = ClipResult();
  result.session_rate = rate;
  result.changed_copies = copies;
}

}  // namespace mm2ptx

// A hidden track that --skip-hidden-tracks left out of the project text.
struct LeftOutTrack {
  std::uint32_t number = 0;           // its number in the user's project, from 1
  std::string name;
};

// A hidden track written all the same, because a written track needs it.
struct KeptHiddenTrack {
  std::string name;
  std::string reason;
};

// One run of the converter, from the first argument to the exit.
struct RunRecord {
  std::string project_path;           // absolute
  std::string session_folder;         // absolute, no trailing separator (check mode: temporary)
  std::string session_name;           // last component of the session (or output) folder
  std::string session_file;           // the session file once written, else empty
  // The bytes written as the session file, for the report to read back: a check removes the
  // file with its temporary folder before the report is written.
  Bytes session_bytes;
  bool check = false;                 // --check
  bool copy = true;                   // audio is copied into "Audio Files" (no --reference)
  std::vector<std::string> notes;     // the user-facing lines of the run, in order
  mm2ptx::ClipResult result;          // the record of the last pass
  std::map<std::string, std::string> audio_map;  // --map: file text as written to the path read
  std::vector<std::string> media_notes;          // --media-note sentences, in order
  std::vector<std::string> options_on;           // conversion options given, each once
  std::map<std::string, std::string> color_schemes;  // --track-colors / --clip-colors to scheme
  // Filled while the project text is prepared (hidden tracks left out, frozen tracks kept as
  // rendered); read_project empties them first. The notes reach the note list when a
  // conversion starts.
  std::vector<std::string> read_project_notes;   // "NOTE (hidden): " and "NOTE (frozen): " lines
  std::int32_t frozen_count = 0;                 // tracks written as their freeze render
  std::vector<LeftOutTrack> hidden_left_out;
  std::vector<KeptHiddenTrack> hidden_kept;
  // Filled only when a track is left out: the number of each written track in the prepared
  // project (from 1) to its number in the user's project, and the written tracks' names in the
  // prepared order (entry n-1 names track n).
  std::map<std::uint32_t, std::uint32_t> track_renumbering;
  std::vector<std::string> written_track_names;
  // The model's line (from 1) of each item's <ITEM line to that line's number in the project
  // file, for the notes that name an item by its line; read_project fills it.
  std::map<std::uint32_t, std::uint32_t> item_lines;
};

}  // namespace korrin
