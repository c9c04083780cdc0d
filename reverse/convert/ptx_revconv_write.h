// Module revconv: the writing stage: the output file chosen, the project head, every track
// block, the end of the project, the post-write patches and the middle-model output.
//
// The project text is built whole in `RevWriting::text` and written to a private file beside the
// output, which takes the output's name only once every byte of it is on disk; a check run
// writes it nowhere. The patchers and the middle-model conversion then rework the closed file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revoptions.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_tempo.h"

namespace korrin {

struct RevState;

// The session timecode as written.
struct RevTimecode {
  int fps = 30;
  std::string rate_name = "30";
  std::string long_name;     // empty: none
  std::string nominal_name;  // empty: none
  int64_t start_frames = 0;
  bool drop_frame = false;
  double offset_seconds = 0;
  int table_row = -1;
  bool written = false;
  bool thirty_drop = false;
  // As the session records it: the rate code (-1 none) and start frames, and the full record
  // when it was read (its rate code and start frames).
  int32_t rate_code = -1;
  int64_t read_start_frames = 0;
  bool full_read = false;
  int32_t full_rate_code = -1;
  int64_t full_start_frames = 0;
  int drop_code = 0;  // TIMEMODE's drop-frame field
};

// One written track: its name and its position in the Pro Tools track list.
struct RevWrittenTrack {
  std::string name;
  int list_position = 0;
};
using RevWrittenTracks = std::vector<RevWrittenTrack>;

// One top-level track block of a project text: its NAME line's value as written (quotes
// included; empty without one) and the items it holds.
struct RevProjectTrack {
  std::string name;
  std::uint32_t items = 0;
};

struct RevWriting {
  std::string output_path;
  bool model_output = false;
  std::string text;  // the project text, written to the output when whole
  // The top-level tracks of the REAPER text as the post-write patches left it on disk, when
  // they may have changed it (the report lists them); `patched_read` says they were read.
  std::vector<RevProjectTrack> patched_tracks;
  bool patched_read = false;
  // Where the patches put the video tracks: all before the first track, or each before the
  // written track named here (left at the end when it is empty); and the track the master
  // fader's own track goes before (at the end when empty). A check run's report lists them so.
  bool videos_first = false;
  std::vector<std::string> video_before;
  std::string master_before;
  std::vector<ptxread::MeterEvent> meters;  // the session's meter map, read with the head
  int meter_num = 4, meter_den = 4;
  int pan_depth_menu = -1;
  double grid = 0;
  bool grid_usable = false;
  int nudge_bars = 0, nudge_beats = 0, nudge_ticks = 0;
  std::string click_track;
  RevTimecode timecode;
  int record_depth = 0;
  bool record_float = false;
  int record_format = 0;
  bool record_cfg_written = false;
  int64_t item_counter = 0;
  RevWrittenTracks written;
  // The tracks the project holds once the post-write patches are made (under --check, the ones
  // it would hold); -1 until then.
  int64_t project_tracks = -1;
  // The files this run made (the project, then the report), which an interrupt removes until
  // the run ends.
  std::vector<std::string> made;
};

namespace revconv {

// The writing stage; false when the conversion ends here with `result`. `tracks` appends the
// project's track blocks (and everything else between the head and the closing line) to the
// text; without it the project holds the head alone.
bool write_stage(const RevOptions& options, int& result,
                 const std::function<void(std::string&)>& tracks = {});

// --- the output file ---

// The session path with its extension (from a last '.' after the last separator) replaced by
// ".rpp"; a path without one gets ".rpp" appended.
std::string default_output_path(std::string_view session_path);
// The top-level track blocks ("  <TRACK" lines) of a project text.
int64_t count_track_blocks(std::string_view text);
// The same blocks, in the text's order, with their names and items; one pass over the text.
std::vector<RevProjectTrack> project_track_blocks(std::string_view text);
// The names of the master fader's tracks the post-write patches make.
constexpr const char* kMasterFaderSuffix = " (Pro Tools master fader)";
constexpr const char* kMasterPluginsSuffix = " (Pro Tools master fader plug-ins)";
// The output the options ask for: -o's path; without -o the default output path; with -o naming
// a folder (one that exists, or any path ending in a separator) the file the default output
// path names, in that folder.
std::string requested_output_path(const RevOptions& options);
// The first name no entry holds (links and unreadable files count as taken): the path itself,
// else stem + " (n)" + extension for n = 1 .. 9999. False when all are taken.
bool free_output_name(const std::string& path, std::string& chosen);
// Writes the text as the whole file at `path`: into a private file beside it (created anew, for
// the owner only, every write checked) that is given a new file's usual permissions (an
// existing file's own) and renamed over the path once whole. False, with the private file
// removed, the path untouched and *error (when given) the cause as an errno value, when any
// step fails or the path names a link, a folder, a device or a pipe.
bool write_project_file(const std::string& path, std::string_view text, int* error = nullptr);
// Why a file the run writes (the project under --overwrite, its report, the --want-params list,
// the usage summary) may not take the path: "it is the session being converted (S)" when the
// path names the session, "it is a file this run wrote (F)" when it names one of the files the
// conversion or an earlier pass of the run wrote, "it is a file this run reads (F)" when it names
// one the conversion read (an audio or video file the session names, a parameter table, a plug-in
// cache, the learned list, a Melodyne archive: revutil::ConsoleState), under whatever name, hard
// link or symbolic link; empty when it names none of them. Such a file is never replaced.
std::string kept_file_reason(const std::string& path, const std::string& session);
// Looks up every audio file the session names (as the media stage does, through the run's
// cache), so that the files found are among those the run reads.
void look_up_session_audio(RevState& s);
// The file made by this run: removed by an interrupt (SIGINT, SIGTERM) until the run ends.
void guard_made_file(const std::string& path);
// The run is done: what it made stays.
void release_made_files();
// A file of the run could not be written (its report, the --want-params list, the usage
// summary): the run fails, and leaves nothing it wrote behind. Removes every file the
// conversion wrote that is still a file of its own under its name (the project, the report),
// saying so, and empties the list of them.
void remove_written_files();

// --- the project head ---

// The timecode as written, from the rate code and start frames of the session's timecode record
// and, when read, its full record.
RevTimecode session_timecode(int32_t rate_code, int32_t start_frames, bool full_read, int32_t full_rate,
                             int32_t full_start);
// "  PROJOFFS ...\n  TIMEMODE ...\n" when the timecode is written; nothing otherwise.
void write_timecode_lines(std::string& out, const RevTimecode& timecode);
// The record settings kept from the session's bit depth, float flag and file format, and the
// RECORD_CFG block they give (a WAV configuration for 16 and 32 bits, else an empty block).
void write_record_config(std::string& out, RevWriting& writing, int32_t depth, int32_t float_flag,
                         int32_t format);
// The session-level <PROTOOLS blocks of a middle-model head, between the timecode lines and the
// record configuration: the timecode, theme, colour coding, video, group records and clip
// groups.
void write_session_protools_blocks(std::string& out);
// The track that plays Pro Tools' click: in name order, the first track with an active, not
// bypassed click plug-in whose mixer record is not muted and whose output track is neither
// inactive nor voiced off; empty when none.
std::string click_track_of(const std::map<std::string, std::vector<ptxread::PluginInsert>>& inserts,
                           const std::vector<ptxread::TrackMix>& mixes, const std::vector<RevTrack>& tracks);

// --- the end of the project ---

// The post-write patchers the end of the project calls (revrpp's by default; tests record).
// Each sets `write_error` to the cause (an errno value) when it could not write the patched
// project, and leaves it 0 otherwise.
struct ProjectPatchers {
  std::function<bool(const std::string& project, int count, const std::string& before, int first, int& write_error)>
      move_tracks;
  std::function<bool(const std::string& project, const std::string& track, const std::string& new_name, int a,
                     int& write_error)>
      master_fader_plugins;
  std::function<int(const std::string& project, const std::string& track_name, double level_db, uint32_t colour,
                    const std::string& before, int& write_error)>
      master_fader_track;
};
ProjectPatchers project_patchers();

// The written tracks by their Pro Tools list positions (names in `skip` and tracks without a
// position left out), for placing further tracks among them.
class WrittenOrder {
 public:
  WrittenOrder(const RevWrittenTracks& written, const std::vector<std::string>& skip);
  // The written track that follows list position `position` (the smallest larger position, the
  // first written of equal ones); empty when none does or the position is unknown (0 or less).
  std::string after(int position) const;

 private:
  std::vector<std::pair<int, const std::string*>> by_position_;
};

// After the closed project is on disk: the video tracks moved to their place, the master
// faders' plug-ins and the master fader as a track, then the middle model in place of the
// REAPER text for a model output. False when the conversion ends here (result 1): a patched
// project or the middle model that could not be written leaves nothing under the project's
// name, and the console says why.
bool end_project(const RevOptions& options, int& result, const ProjectPatchers& patchers);

}  // namespace revconv
}  // namespace korrin
