// The conversion report and details files: the report's frame (its inputs, the header, project,
// audio and start lines, the summary, the closing block and the final pass over the lines), the
// four counts, and the details file. The sections in the middle are in ptx_report_*.cpp.
#include "driver/ptx_report.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "driver/ptx_cli.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_report_internal.h"
#include "driver/ptx_readproject.h"
#include "driver/ptx_reportfold.h"
#include "project/ptx_rpp.h"
#include "record/ptx_notes.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "runtime/ptx_version.h"
#include "session/ptx_tracklist.h"
#include "clips/ptx_addalts.h"
#include "clips/ptx_addclip2.h"
#include "plugins/ptx_addinsert.h"
#include "session/ptx_clipindex.h"
#include "tempo/ptx_settc.h"
#include "tracks/ptx_trackbuild.h"
#include "project/ptx_timecode.h"
#include "tempo/ptx_settempo_blocks.h"
#include "driver/ptx_wording.h"
#include "platform/files.h"
#include "platform/write_failure.h"

namespace korrin {

namespace {

// How the report reads the written session's tracks: in any order, VCA masters, no video
// track (a session holding one is refused, and the report computes its counts).
// Every track the session holds, its video tracks and VCA masters among them.
constexpr TrackListOptions kReadBackTracks = {.any_order = true, .video_ok = true, .vca_ok = true};
constexpr std::int32_t kTempoBlock = 0x2028;
constexpr std::string_view kAudioFiles = "Audio Files";
constexpr std::string_view kWordingPrefix = "faltrix_wording";
constexpr std::string_view kWordingSuffix = ".tsv";
// How a refused write names the files.
constexpr std::string_view kTheReport = "the conversion report ";
constexpr std::string_view kTheDetails = "the details file ";

constexpr std::string_view kReportHeader[] = {
    "quorvel conversion report",
    "=========================",
    "",
};
constexpr std::string_view kMadeWith = "made with   quorvel ";
constexpr std::string_view kConversionLine =
    "conversion  REAPER project (.rpp) to Pro Tools session (.ptx)";
constexpr std::string_view kModelConversionLine =
    "conversion  middle model (.quorvel) to Pro Tools session (.ptx)";
constexpr std::string_view kModelProject = "middle model version ";
constexpr std::string_view kConverterBuild = "converter   build ";
constexpr std::string_view kSourceLine = "source   ";
constexpr std::string_view kOutputLine = "output   ";
constexpr std::string_view kDetailsLine = "details  ";
constexpr std::string_view kNotWrittenCheck = "(not written: this was a check)";
constexpr std::string_view kVersionNotStated = "(version not stated)";
constexpr std::string_view kTrackListHeading = "TRACK LIST (REAPER track order)";
constexpr std::string_view kNotMadeSummary = " no track in the session (see TRACKS NOT MADE below)";
constexpr std::string_view kMasterWritten =
    "REAPER's master track is written as the master fader \"Master 1\"";
constexpr std::string_view kCopyOff[] = {
    "Copy media was off: the session refers to the project's own audio files in",
    "their present locations. Pro Tools writes data of its own into each of these",
    "files the first time the session is opened, so their size and date change",
};
constexpr std::string_view kPrivacyBlock[] = {
    "PRIVACY",
    "  This conversion sent nothing from this computer: the converter",
    "  that wrote this report has no network code, and there was no",
    "  upload, telemetry or usage reporting.",
    "",
    "  This report is your property. It names your tracks, your",
    "  plug-ins and the paths to your files. No one receives it",
    "  unless you send it. Review its contents before providing it",
    "  to any third party.",
};

constexpr std::string_view kDetailsHeader[] = {
    "quorvel conversion details",
    "==========================",
    "",
    "The converter's step-by-step account of this conversion, for support.",
    "",
};
constexpr std::string_view kDetailsReport = "report     ";
constexpr std::string_view kDetailsRate = "rate       ";
constexpr std::string_view kDetailsAudio = "audio      ";
constexpr std::string_view kDetailsCopied = " file(s) copied into the session's Audio Files";
constexpr std::string_view kDetailsReferenced = "named where it lies (--reference)";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The value of the second token of the root's line, when it reads as a number.
bool root_number(const RppNode& root, std::string_view keyword, double& value) {
  const TokenLine* line = root.find_line(keyword);
  return line != nullptr && line->size() >= 2 && compat::parse_float_whole((*line)[1], value);
}

// The project's sample rate as an integer: the SAMPLERATE value truncated, 44100 when there is
// none or it lies beyond any integer (a damaged line must not make the conversion undefined).
std::int64_t project_rate(const RppNode& root) {
  double value = 0;
  if (!root_number(root, "SAMPLERATE", value) || !(value > -9.0e18 && value < 9.0e18)) return 44100;
  return static_cast<std::int64_t>(value);
}

// The version of a middle model, from its "MM_VERSION n" line; "(version not stated)" without.
std::string model_version(std::string_view model) {
  constexpr std::string_view kKey = "MM_VERSION ";
  for (std::size_t at = 0; at < model.size();) {
    std::size_t end = model.find('\n', at);
    if (end == std::string_view::npos) end = model.size();
    std::string_view line = model.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.substr(first, kKey.size()) == kKey) {
      std::string_view number = line.substr(first + kKey.size());
      while (!number.empty() && (number.back() == '\r' || number.back() == ' '))
        number.remove_suffix(1);
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos)
        return std::string(number);
      break;
    }
    at = end + 1;
  }
  return std::string(kVersionNotStated);
}

// The REAPER version of the root line ("7.27/win64" gives "7.27").
std::string reaper_version(const RppNode& root) {
  if (root.args.size() < 2) return std::string(kVersionNotStated);
  const std::string& arg = root.args[1];
  if (arg.size() < 3 || arg[0] < '0' || arg[0] > '9' || arg.find('.') == std::string::npos)
    return std::string(kVersionNotStated);
  return arg.substr(0, arg.find('/'));
}

bool has_tempo_map(const RppNode& root) {
  bool map = false;
  for (const auto& child : root.children) {
    if (child->name != "TEMPOENVEX") continue;
    std::size_t points = 0;
    for (const TokenLine& line : child->lines)
      if (!line.empty() && line.front() == "PT") ++points;
    map = points > 1;
  }
  return map;
}

// The timecode the settings element noted: "... Timecode ... (rate KEY, start N ..."; the
// last such note wins.
void noted_timecode(const std::vector<std::string>& notes, std::string& key, std::int64_t& start) {
  key = "30";
  start = 0;
  for (const std::string& line : notes) {
    const std::size_t timecode = line.find("Timecode");
    if (timecode == std::string::npos) continue;
    const std::size_t rate = line.find("(rate ", timecode);
    if (rate == std::string::npos) continue;
    const std::size_t start_at = line.find(", start ", rate);
    if (start_at == std::string::npos) continue;
    key = line.substr(rate + 6, start_at - rate - 6);
    const std::size_t number = start_at + 8;
    const std::string frames = line.substr(number, line.find(' ', number) - number);
    std::int64_t value = 0;
    start = compat::parse_int_radix(frames, 10, value) ? value : 0;
  }
}

// The kinds joined with ", ", the last two with " and ".
std::string join_kinds(const std::vector<std::string>& kinds) {
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) out += i + 1 == kinds.size() ? " and " : ", ";
    out += kinds[i];
  }
  return out;
}

// Appends the rules of every wording table in the folder, in the byte order of the names.
void load_wording_tables(const std::string& folder) {
  std::vector<std::string> names;
  if (!sysutil::list_dir(folder, names)) return;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!starts_with(sysutil::fold_case_path(name), kWordingPrefix) || name.size() < 4 ||
        sysutil::fold_case_path(name.substr(name.size() - 4)) != kWordingSuffix)
      continue;
    std::string text;
    if (sysutil::read_file(sysutil::path_join(folder, name), text)) load_wording(text);
  }
}

// The track records of the project, in the root's child order, and the master's.
void build_tracks(const RppNode& root, report::ReportData& data) {
  std::int32_t number = 0;
  for (const auto& child : root.children) {
    if (child->name != "TRACK") continue;
    report::ReportTrack track;
    track.number = ++number;
    const TokenLine* name = child->find_line("NAME");
    track.name = name != nullptr && name->size() >= 2 && !(*name)[1].empty()
                     ? (*name)[1]
                     : "Track " + compat::str_i32(track.number);
    // As the notes name the track, its name escaped as the console shows names, so that a
    // byte that is no UTF-8 reaches the report as the rest of it shows one.
    track.label = note_track_label(track.number, track.name);
    track.named = name != nullptr && name->size() >= 2 && !(*name)[1].empty();
    for (const TokenLine& line : child->lines) {
      if (line.empty()) continue;
      if (line[0] == "AUXRECV") ++track.receives;
      if (line[0] == "ISBUS" && line.size() >= 2 && line[1] == "1") track.folder = true;
    }
    track.plugins = report::fx_chain_report(*child);
    track.census = report::report_item_census(*child, data.project_folder);
    data.tracks.push_back(std::move(track));
  }
  data.master.number = 0;
  data.master.name = "the master";
  data.master.label = "master";
  for (const auto& child : root.children) {
    if (child->name != "MASTERFXLIST") continue;
    for (const auto& fx : child->children)
      if (report::is_plugin_tag(fx->name))
        data.master.plugins.push_back({fx->args.empty() ? fx->name : fx->args.front(), "track"});
    break;
  }
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

bool write_details(const RunRecord& run, const SessionReadback& session, const std::string& version,
                   const std::string& report_path, const std::string& details_path) {
  std::vector<std::string> lines(std::begin(kDetailsHeader), std::end(kDetailsHeader));
  lines.push_back(std::string(kMadeWith) + version);
  lines.push_back(std::string(kConverterBuild) + compat::str_i32(kFaltrixBuild));
  lines.push_back(std::string(kDetailsReport) + report_path);
  lines.push_back(std::string(kDetailsRate) + compat::str_u32(run.result.session_rate) + " Hz");
  // The session's own audio files, those its clips play in its "Audio Files" (decoded and
  // resampled copies among them); the copy stage's count when the folder was not read.
  if (run.copy)
    lines.push_back(std::string(kDetailsAudio) +
                    (session.audio_files_read ? compat::str_i64(session.audio_files)
                                              : compat::str_u32(run.result.changed_copies)) +
                    std::string(kDetailsCopied));
  else
    lines.push_back(std::string(kDetailsAudio) + std::string(kDetailsReferenced));
  lines.emplace_back();
  for (const std::string& note : run.notes) {
    const std::int32_t kind = note_kind(note);
    if (kind == kNoteUnfiled) {
      lines.push_back(note);
      continue;
    }
    const std::string_view mark = note_kind_mark(kind);
    lines.push_back(note + "   [" + std::string(mark.empty() ? "lost" : mark) + "]");
  }
  rewrap_long_lines(lines);
  platform::write_whole_file(kTheDetails, details_path, joined(lines));
  return true;
}

}  // namespace

bool wav_first_less(std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (a == "WAV") return true;
  if (b == "WAV") return false;
  return a < b;
}

namespace {

// The width of a track from the channel code its name-list entry holds (read as the code plus
// one): a mono or stereo track's code is its width less one, a wide track's the format code of
// its layout (5.0 is 5, 5.1 is 6, 7.0 is 13, 7.1 is 14).
std::int32_t track_width(std::int32_t code_plus_one) {
  for (std::uint32_t n = 3; n <= 8; ++n)
    if (std::int32_t{wide_format_code(n)} + 1 == code_plus_one) return static_cast<std::int32_t>(n);
  return code_plus_one;
}

}  // namespace

SessionReadback read_session_back(const RunRecord& run) {
  SessionReadback back;
  Bytes file;
  const Bytes* bytes = &file;
  if (run.check) {
    // The temporary folder went with the session file: the bytes written stand for it.
    bytes = &run.session_bytes;
  } else if (run.session_file.empty() || !sysutil::read_file(run.session_file, file)) {
    return back;
  }
  if (bytes->empty()) return back;
  std::vector<SessionTrack> tracks;
  try {
    tracks = sessread::session_tracks(*bytes, kReadBackTracks);
  } catch (const ex::Refuse&) {
    return back;
  } catch (const ex::Crash&) {
    return back;
  }
  // The widths, from the name list as the lenient track table reads it (the same entries, in
  // the same order); a session it cannot read leaves them 0.
  std::vector<NameListEntry> entries;
  try {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, *bytes, plain);
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
  } catch (const ex::Refuse&) {
    entries.clear();
  } catch (const ex::Crash&) {
    entries.clear();
  }
  // The clips on each audio track's playlists, its alternate ones included: every clip row of
  // a playlist is a clip on one channel, so a stereo track's rows are twice its clips.
  std::map<Bytes, std::int64_t> rows_of;
  try {
    for (const addalts::TrackPlaylists& track : addalts::track_playlists(*bytes)) {
      std::int64_t& rows = rows_of[track.track];
      for (const addalts::PlaylistEntry& playlist : track.playlists) rows += playlist.clip_rows;
    }
  } catch (const ex::Refuse&) {
    rows_of.clear();
  } catch (const ex::Crash&) {
    rows_of.clear();
  }
  // The tempo at the session's start, as its tempo map holds it (both copies are the same).
  try {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, *bytes, plain);
    std::vector<BlockTextMatch> found;
    find_blocks_with_text(tree, tree.parts, kTempoBlock, "Tempo", found);
    if (!found.empty()) {
      const std::vector<TempoEvent> events = read_tempo_block(found.front().bytes);
      if (!events.empty() && events.front().tick.is_zero()) back.tempo = events.front().bpm;
    }
  } catch (const ex::Refuse&) {
    back.tempo = 0;
  } catch (const ex::Crash&) {
    back.tempo = 0;
  }
  // The timecode the session was written with.
  try {
    std::string key;
    std::uint32_t start = 0;
    std::string error;
    bool unreadable = false;
    if (read_timecode_block(*bytes, key, start, error, unreadable)) {
      back.timecode_key = key;
      back.timecode_start = start;
    }
  } catch (const ex::Refuse&) {
    back.timecode_key.clear();
  } catch (const ex::Crash&) {
    back.timecode_key.clear();
  }
  // The inserts each track holds, placeholders among them.
  try {
    for (const addinsert::TrackInsert& insert : addinsert::read_track_inserts(*bytes, ""))
      back.inserts[insert.track_name] += 1;
    back.inserts_read = true;
  } catch (const ex::Refuse&) {
    back.inserts.clear();
  } catch (const ex::Crash&) {
    back.inserts.clear();
  }
  // The session's audio files in its own "Audio Files" folder: the files there that its
  // clips play (a check's folder is gone, and counts none).
  if (!run.check && !run.session_folder.empty()) {
    try {
      Tree tree;
      Bytes plain;
      ptxtree::load_proven(tree, *bytes, plain);
      const std::set<Bytes> held = addclip2::held_file_names(make_clip_index(tree, plain));
      std::vector<std::string> names;
      if (sysutil::list_dir(sysutil::path_join(run.session_folder, kAudioFiles), names)) {
        for (const std::string& name : names)
          if (held.count(compat::lower_ascii(name)) != 0) back.audio_files += 1;
        back.audio_files_read = true;
      }
    } catch (const ex::Refuse&) {
      back.audio_files_read = false;
    } catch (const ex::Crash&) {
      back.audio_files_read = false;
    }
  }
  back.read = true;
  back.tracks = static_cast<std::int32_t>(tracks.size());
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const SessionTrack& track = tracks[i];
    back.kinds[track.kind_name] += 1;
    const bool same = entries.size() == tracks.size() && entries[i].name == track.name;
    SessionReadback::Track read{track.name, track.kind_name,
                                same ? track_width(entries[i].channels) : 0};
    const auto rows = rows_of.find(track.name);
    if (rows != rows_of.end() && read.channels > 0) read.clips = rows->second / read.channels;
    back.list.push_back(std::move(read));
  }
  // The video tracks are among the tracks read, each counted once.
  back.video_clips = 0;
  // to fold: the session's own audio clips, once the reader of its whole clip index is in.
  // Until then the clips of the tracks line are the items of the tracks the columns make audio
  // tracks, and a session without audio tracks is known to hold none of them.
  return back;
}

bool write_report(RunRecord& run, const std::string& report_path, const std::string& details_path,
                  ReportCounts& counts) {
  ReportInputs inputs;
  inputs.program_folder = program_folder();
  inputs.session = read_session_back(run);
  return write_report_with(run, inputs, report_path, details_path, counts);
}

bool write_report_with(RunRecord& run, const ReportInputs& inputs, const std::string& report_path,
                       const std::string& details_path, ReportCounts& counts) {
  report::ReportData data;
  data.run = &run;
  data.session = &inputs.session;

  // The project read again; an empty section stands in when it no longer reads.
  std::string project_text;
  std::unique_ptr<RppNode> root;
  data.project_folder = sysutil::dirname(run.project_path);
  // A middle model (morvent's .quorvel of a session) is read as the REAPER project it stands
  // for; the header says which of the two the input was.
  bool from_model = false;
  std::string model_text;
  if (sysutil::read_file(run.project_path, project_text)) {
    std::string unused;
    std::vector<std::string> noted;  // the conversion's own reading noted them
    project_text = cut_long_names(std::move(project_text), noted);
    from_model = is_model_text(project_text);
    if (from_model) model_text = project_text;
    if (reaper_text_of(project_text, unused)) root = read_rpp(project_text, unused);
  }
  if (!root) root = std::make_unique<RppNode>();

  classify_note(run.notes, data.bins);
  for (const std::string& note : run.notes) {
    data.joined_notes += note;
    data.joined_notes += '\n';
  }
  load_wording_tables(inputs.program_folder);
  build_tracks(*root, data);
  report::build_track_list(data, inputs.session);
  report::build_plugin_lines(data);
  const std::vector<std::string> echo = report::option_echo(data);

  // The release as --version names it, morvent's report too.
  const std::string version = kQuorvelVersion;
  std::vector<std::string> lines(std::begin(kReportHeader), std::end(kReportHeader));
  lines.push_back(std::string(kMadeWith) + version);
  lines.emplace_back(from_model ? kModelConversionLine : kConversionLine);
  lines.push_back(std::string(kConverterBuild) + compat::str_i32(kFaltrixBuild));
  lines.emplace_back();
  lines.push_back(std::string(kSourceLine) + run.project_path);
  lines.push_back(std::string(kOutputLine) +
                  (run.check ? std::string(kNotWrittenCheck) : run.session_file));
  if (!details_path.empty()) lines.push_back(std::string(kDetailsLine) + details_path);

  const std::int64_t rate = project_rate(*root);
  // The timecode the session holds, read back; a note's when the session was not read.
  std::string timecode_key;
  std::int64_t start_frames = 0;
  noted_timecode(run.notes, timecode_key, start_frames);
  if (!inputs.session.timecode_key.empty()) {
    timecode_key = inputs.session.timecode_key;
    start_frames = inputs.session.timecode_start;
  }
  const TimecodeRate* timecode = find_timecode_rate(timecode_key);
  // The tempo the session plays at its start, as its tempo map was read back (a tempo
  // envelope's first point, not the TEMPO line, is what REAPER plays and what is written);
  // the project's TEMPO line when the session's map was not read.
  double tempo = inputs.session.tempo;
  if (!(tempo > 0) && !root_number(*root, "TEMPO", tempo)) tempo = 120;
  std::string project = "project  " +
                        (from_model ? std::string(kModelProject) + model_version(model_text)
                                    : "REAPER " + reaper_version(*root)) +
                        ", " + compat::str_i64(rate) + " Hz";
  if (timecode != nullptr) project += ", " + std::string(timecode->display);
  project += ", " + compat::format_g(tempo) + " BPM";
  if (has_tempo_map(*root)) project += " (tempo map)";
  lines.push_back(std::move(project));

  std::vector<std::string> kinds;
  for (const auto& child : root->children)
    if (child->name == "TRACK") child->source_kinds(kinds);
  std::sort(kinds.begin(), kinds.end(),
            [](const std::string& a, const std::string& b) { return wav_first_less(a, b); });
  if (!kinds.empty()) lines.push_back("audio    " + join_kinds(kinds) + " files");
  if (timecode != nullptr)
    lines.push_back("start    " + timecode_start_text(*timecode, start_frames));
  lines.emplace_back();

  lines.push_back(report::tracks_line(data));
  if (!data.not_made.empty())
    lines.push_back(count_noun(static_cast<std::int64_t>(data.not_made.size()), "REAPER track") +
                    (data.not_made.size() == 1 ? " has" : " have") + std::string(kNotMadeSummary));
  if (data.master_written) lines.emplace_back(kMasterWritten);
  if (static_cast<std::int64_t>(run.result.session_rate) != rate)
    lines.push_back("The session is at " + compat::str_u32(run.result.session_rate) +
                    " Hz, the sample rate of the project's audio files; the project is at " +
                    compat::str_i64(rate) + " Hz");
  if (!run.copy && !run.check)
    for (std::string_view line : kCopyOff) lines.emplace_back(line);
  lines.insert(lines.end(), echo.begin(), echo.end());

  lines.emplace_back();
  lines.emplace_back(kTrackListHeading);
  report::append_track_list(data, lines);
  report::append_plugin_sections(data, lines);
  const std::int64_t needs_look = report::append_needs_a_look(data, lines);
  lines.emplace_back();
  for (std::string_view line : kPrivacyBlock) lines.emplace_back(line);

  // The final pass: the converter's own name for itself, and every "(s)" resolved; the lines
  // that name files stay as they are.
  for (std::string& line : lines) {
    if (starts_with(line, kSourceLine) || starts_with(line, kOutputLine) ||
        starts_with(line, kDetailsLine))
      continue;
    line = resolve_plurals(converter_named(line));
  }
  rewrap_long_lines(lines);

  counts.plugins = static_cast<std::int32_t>(data.plugin_total);
  counts.written = static_cast<std::int32_t>(data.plugin_written);
  counts.needs_look = static_cast<std::int32_t>(needs_look);
  counts.tracks = static_cast<std::int32_t>(data.track_total);
  platform::write_whole_file(kTheReport, report_path, joined(lines));
  if (details_path.empty()) return true;
  return write_details(run, inputs.session, version, report_path, details_path);
}

}  // namespace korrin
