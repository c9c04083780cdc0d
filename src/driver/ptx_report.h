// The conversion report and the details file that the user reads after a run.
//
// The report ("<session>-quorvel-report.txt") is a plain-language account of what the session
// holds and what needs the user's attention: header, project, audio and start lines, summary,
// option echo, TRACK LIST, EVERY PLUG-IN, PLUG-INS, NEEDS A LOOK, AUDIO LOCATED BY NAME and
// PRIVACY. The details file ("<session>-quorvel-details.txt") is the run's note list with a
// verdict on each line, for support. Both are built from the run's record, the project file
// read again and the written session read back; report lines are reworded by the wording
// tables beside the program, and their "(s)" resolved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

struct RunRecord;

// What the report counted, for the closing lines of the command line.
struct ReportCounts {
  std::int32_t plugins = 0;     // plug-in instances listed
  std::int32_t written = 0;     // instances written with their settings
  std::int32_t needs_look = 0;  // notes under NOT WRITTEN and WRITTEN DIFFERENTLY, missing files
  std::int32_t tracks = 0;      // tracks of the session
};

// The written session read back, as far as the report needs it. Unread (or when a reader
// refused it), the report computes the track total from what the elements recorded and takes
// their word for which kinds of track the session holds.
struct SessionReadback {
  // One track of the session, in the order of its name list.
  struct Track {
    std::string name;
    std::string kind;           // as in kinds below
    std::int32_t channels = 0;  // the width its name-list entry gives; 0 when not read
    // An audio track's clips on all of its playlists, its alternate playlists included (a
    // stereo clip counted once); -1 when its playlists were not read.
    std::int64_t clips = -1;
  };
  bool read = false;
  std::int32_t tracks = 0;       // the session's tracks (any order, VCA masters, video tracks)
  std::int32_t video_clips = 0;  // video clips beyond the video tracks; none is read
  // The number of the session's tracks of each kind ("audio", "aux", "master", "MIDI",
  // "instrument", "VCA"); a kind the session does not hold is not listed.
  std::map<std::string, std::int32_t> kinds;
  std::vector<Track> list;  // every track read, in order
  // The tempo the session plays at its start, from its tempo map; 0 when the map was not read.
  double tempo = 0;
  // The session's timecode rate (its key: "25", "2997drop") and start in frames at that rate,
  // from its timecode setup; the key empty when the setup was not read.
  std::string timecode_key{};
  std::int64_t timecode_start = 0;
  // The inserts on each track, by the track's name in the session; empty when they were not
  // read.
  std::map<std::string, std::int32_t> inserts{};
  bool inserts_read = false;
  // The audio files the session's clips play that lie in its "Audio Files" folder, and whether
  // that was read.
  std::int64_t audio_files = 0;
  bool audio_files_read = false;
  // The tracks themselves were read (a readback of the counts alone lists none of them): the
  // report then judges each project track by the session's own tracks.
  bool listed() const { return read && list.size() == static_cast<std::size_t>(tracks); }
};

// Where the report writer finds what it reads besides the run.
struct ReportInputs {
  std::string program_folder;  // the wording tables
  SessionReadback session;
};

// Writes the report and, unless details_path is empty, the details file of the run, and fills
// the counts (before the report file is written). True when the report and the details file
// asked for were written. A write the system refuses or cuts short throws
// platform::WriteRefused, "the conversion report " or "the details file " + path + " could not
// be written (" + why + ")". An exception of an operation it calls goes on to the caller.
bool write_report_with(RunRecord& run, const ReportInputs& inputs, const std::string& report_path,
                       const std::string& details_path, ReportCounts& counts);

// write_report_with the program folder and the run's session read back (read_session_back):
// the report writer the command line hands runs to.
bool write_report(RunRecord& run, const std::string& report_path, const std::string& details_path,
                  ReportCounts& counts);

// The run's written session read back with the session's track reader: the session file, or
// in check mode (whose temporary folder is gone by the time of the report) the bytes the
// conversion wrote. Not read when there is neither, or when the reader refuses the session or
// throws (a session holding a video track is refused): the report then computes its counts.
SessionReadback read_session_back(const RunRecord& run);

// The order of the audio kinds on the report's audio line: "WAV" first, the others by bytes.
bool wav_first_less(std::string_view a, std::string_view b);

}  // namespace korrin
