#include "convert/ptx_revconv_reportfacts.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_fxchain.h"
#include "convert/ptx_revconv_write.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_tempo.h"
#include "platform/native_path.h"

namespace korrin::revconv {

namespace {

// One output track as the report lists it: its clips (its own, its lanes' and its MIDI clips),
// its folded lanes and the notes its MIDI items play.
revreports::WrittenTrack written_track(const RevTrack& t) {
  revreports::WrittenTrack w;
  w.name = t.name;
  w.second_name = t.name.find("[alt") != std::string::npos ? std::string() : t.pt_name;
  w.midi = t.is_midi != 0;
  w.inactive = t.inactive != 0;
  std::size_t clips = t.clips.size() + t.midi_clips.size();
  for (const RevLane& lane : t.lanes) clips += lane.clips.size();
  w.clips = static_cast<std::uint32_t>(clips);
  w.lanes = static_cast<std::uint32_t>(t.lanes.size());
  for (const RevMidiClip& c : t.midi_clips)
    for (const RevMidiEvent& e : c.events) w.notes += e.status == 0x90 && !e.muted;
  return w;
}

// A name as a NAME line holds it, without its quotes (the same for a name given that way).
std::string as_written(std::string_view name) {
  const std::string quoted = revutil::quote_rpp_text(name);
  return quoted.substr(1, quoted.size() - 2);
}

// The first row that holds the track `name` (among the rows that are no video track, with
// `skip_videos`); rows.end() when none does or the name is empty.
std::vector<revreports::WrittenTrack>::iterator row_named(std::vector<revreports::WrittenTrack>& rows,
                                                          const std::string& name, bool skip_videos) {
  if (name.empty()) return rows.end();
  const std::string wanted = as_written(name);
  return std::find_if(rows.begin(), rows.end(), [&](const revreports::WrittenTrack& r) {
    return (!skip_videos || r.kind != "video") && as_written(r.name) == wanted;
  });
}

revreports::WrittenTrack master_fader_row(const std::string& name) {
  revreports::WrittenTrack row;
  row.name = name;
  row.kind = "master fader";
  return row;
}

// A check run makes no patch: its rows are put where the patches would put them, in the
// order the patches are made (the video tracks moved, the master fader's plug-ins split off
// after its fader track, the master fader's own track before the track that follows it).
void place_as_patched(const RevState& s, std::vector<revreports::WrittenTrack>& rows) {
  const RevWriting& w = s.writing;
  std::vector<revreports::WrittenTrack> first;
  for (std::size_t i = 0; i < s.tracks.video_tracks.size(); ++i) {
    const std::string name = as_written(s.tracks.video_tracks[i]);
    const auto at = std::find_if(rows.begin(), rows.end(), [&name](const revreports::WrittenTrack& r) {
      return r.kind == "video" && r.name == name;
    });
    if (at == rows.end()) continue;
    revreports::WrittenTrack row = std::move(*at);
    rows.erase(at);
    if (w.videos_first) {
      first.push_back(std::move(row));
      continue;
    }
    const std::string before = i < w.video_before.size() ? w.video_before[i] : std::string();
    rows.insert(row_named(rows, before, true), std::move(row));
  }
  rows.insert(rows.begin(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
  for (const std::string& fader : s.notes.master_plugin_faders) {
    // The fader track keeps the name; the track it was, with the plug-ins, follows it renamed.
    auto at = row_named(rows, fader + kMasterFaderSuffix, false);
    if (at != rows.end()) ++at;
    rows.insert(at, master_fader_row(fader + kMasterPluginsSuffix));
  }
  if (s.notes.master_as_track != 0)
    rows.insert(row_named(rows, w.master_before, false), master_fader_row(s.notes.master_track_name + kMasterFaderSuffix));
}

// The project's tracks as the report lists them, in the project's order: the output list's
// tracks that the track writer wrote (`listed`, in their order) and every other track the
// project holds (the video tracks, the return and solo tracks, the master fader's tracks), so
// that the list has a row for each track the console and the report count.
std::vector<revreports::WrittenTrack> project_rows(const RevState& s, std::vector<revreports::WrittenTrack> listed) {
  const RevWriting& w = s.writing;
  const std::vector<RevProjectTrack> blocks = w.patched_read ? w.patched_tracks : project_track_blocks(w.text);
  std::set<std::string> videos;
  for (const std::string& name : s.tracks.video_tracks) videos.insert(revutil::quote_rpp_text(name));
  for (const auto& [name, played] : s.extra.video_played) videos.insert(revutil::quote_rpp_text(name));
  // The listed tracks by their NAME lines, each name's in the list's order.
  std::map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t i = listed.size(); i-- > 0;) by_name[revutil::quote_rpp_text(listed[i].name)].push_back(i);
  std::vector<char> taken(listed.size(), 0);
  std::vector<revreports::WrittenTrack> rows;
  rows.reserve(blocks.size() + listed.size());
  for (const RevProjectTrack& b : blocks) {
    const auto it = by_name.find(b.name);
    if (it != by_name.end() && !it->second.empty()) {
      taken[it->second.back()] = 1;
      rows.push_back(std::move(listed[it->second.back()]));
      it->second.pop_back();
      continue;
    }
    revreports::WrittenTrack row;
    // The name as the project holds it, without its quotes.
    row.name = b.name.size() >= 2 ? b.name.substr(1, b.name.size() - 2) : b.name;
    row.clips = b.items;
    if (videos.count(b.name) != 0) row.kind = "video";
    rows.push_back(std::move(row));
  }
  // The listed tracks no block was found for stay in the list, after the others.
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (taken[i] == 0) rows.push_back(std::move(listed[i]));
  if (s.check) place_as_patched(s, rows);
  // The tracks the master fader is written as, whichever wrote them (the track writer, a patch).
  for (revreports::WrittenTrack& row : rows)
    if (row.kind.empty() && (row.name.ends_with(kMasterFaderSuffix) || row.name.ends_with(kMasterPluginsSuffix)))
      row.kind = "master fader";
  return rows;
}

// The folder every FILE line names, from the root when it was given relative to the current
// folder (as the item writer names the files).
std::string media_folder(const std::string& audio_dir) {
  // A network share's path, which the library would take for one on the current drive.
  if (platform::is_whole_path(audio_dir) && !platform::fs_path(audio_dir).is_absolute()) return audio_dir;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(platform::fs_path(audio_dir), ec);
  return ec ? audio_dir : platform::fs_text(absolute.lexically_normal());
}

}  // namespace

void gather_report_facts(RevState& s, revreports::ReportFacts& f) {
  f = revreports::ReportFacts{};
  const RevWriting& w = s.writing;
  f.output_path = w.output_path;
  // What became of every insert the chains met.
  gather_plugin_outcomes(f);

  // The tracks the track block writer wrote, in the output list's order, among the other
  // tracks the project holds.
  std::set<std::string> written;
  for (const RevWrittenTrack& t : w.written) written.insert(t.name);
  std::vector<revreports::WrittenTrack> listed;
  for (const RevTrack& t : s.tracks.tracks) {
    if (!written.count(t.name)) continue;
    listed.push_back(written_track(t));
    for (const RevClip& c : t.clips) f.clip_seconds.push_back(c.length);
    for (const RevLane& lane : t.lanes)
      for (const RevClip& c : lane.clips) f.clip_seconds.push_back(c.length);
  }
  f.tracks = project_rows(s, std::move(listed));
  // The tracks the project holds, as the writing stage counted them; before it, the output list.
  if (w.project_tracks >= 0) {
    s.counts.output_tracks = static_cast<std::uint32_t>(std::min<std::int64_t>(w.project_tracks, UINT32_MAX));
  } else if (s.counts.output_tracks == 0) {
    s.counts.output_tracks = static_cast<std::uint32_t>(s.tracks.tracks.size());
  }

  // The mixer records with a strip, and the strip rows by their names.
  for (const ptxread::TrackMix& m : s.reading.track_mix) f.mix.push_back({m.found != 0, 0});
  for (const ptxread::StripRow& r : s.reading.strip_rows) f.strip_rows.push_back(r.name.empty() ? r.track_name : r.name);

  // The session: its format byte, meter map, audio files and recording format.
  if (s.session) {
    f.version_byte = s.session->version();
    // The meter map the project head read.
    for (const ptxread::MeterEvent& m : s.writing.meters)
      f.meters.push_back({m.position, static_cast<std::uint32_t>(m.numerator), static_cast<std::uint32_t>(m.denominator)});
    // Whether the track rows pair with the strips, so that the current names are bound to them
    // (the tracks stage binds them from the same reading).
    if (s.reading.strip_rows_paired == 1) s.notes.names_bound = 1;
    const double rate = s.session_rate_hz > 0 ? s.session_rate_hz : 48000;
    for (const SessionSource::AudioFile& a : s.session->audio_files())
      f.file_seconds.push_back(static_cast<double>(a.length) / rate);
    // The clip groups the MIDI tracks place, by track: the summary warns of them.
    std::map<std::string, int> groups;
    ptxread::read_midi_placements(s.session->bytes().data(), s.session->length(), groups);
    for (const auto& [name, count] : groups)
      if (count > 0) f.midi_clip_groups[name] = static_cast<std::uint32_t>(count);
  }
  f.bit_depth = w.record_depth;
  f.float_audio = w.record_float;
  if (w.record_format != 0) f.audio_kind = w.record_format;
  f.wav_config_written = w.record_cfg_written;
  f.rate_hz = s.session_rate_hz;

  // The timecode, grid and nudge as the head wrote them.
  const RevTimecode& tc = w.timecode;
  // The rate name when the session records a rate; the drop-frame name REAPER has no ruler for.
  f.timecode_name = tc.rate_code >= 0 ? tc.rate_name : std::string();
  f.drop = tc.drop_frame;
  f.drop_name = tc.nominal_name;
  f.fps = tc.fps;
  f.start_frames = tc.start_frames;
  f.start_seconds = tc.offset_seconds;
  f.timecode_written = tc.written;
  f.nominal_name = tc.nominal_name;
  f.thirty_drop = tc.thirty_drop;
  f.grid_written = w.grid_usable;
  f.grid_qn = w.grid;
  f.nudge_bars = w.nudge_bars;
  f.nudge_beats = w.nudge_beats;
  f.nudge_ticks = w.nudge_ticks;
  f.clip_coding = s.timeline.clip_color_mode;
  f.track_coding = s.groups.track_color_mode;
  f.media_folder = media_folder(s.audio_dir);
}

}  // namespace korrin::revconv
