// Module revconv: the writing stage: the output chosen, the project head, the caller's track
// blocks, the closing line, the file written whole, the post-write patches and the middle model.
#include "convert/ptx_revconv_write.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_extratracks.h"
#include "convert/ptx_revconv_media.h"
#include "convert/ptx_revconv_sessionblocks.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revruns.h"
#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_playlists.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_tempo.h"
#include "decode/ptx_ptxread_video.h"
#include "platform/native_path.h"
#include "platform/new_files.h"
#include "platform/process.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revrpp_comments.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_patch.h"
#include "write/ptx_revrpp_state.h"
#include "platform/files.h"

namespace korrin::revconv {

namespace {

constexpr const char* kRenamed = "\n  %s already exists - writing %s instead\n  (--overwrite to replace it)\n";
// Every name the project may take without --overwrite is held.
constexpr const char* kNamesTaken = "the name and every numbered name after it, up to (9999), are taken";
constexpr const char* kCouldNotWriteWhy = "\nCould not write %s\n  Reason: %s.\n";
constexpr const char* kIsTheSession =
    "\nCould not write %s\n  It is the session being converted (%s), which is never\n"
    "  overwritten. Give the project another name with -o.\n";
constexpr const char* kModelFailed = "\nCould not write %s as the middle model: %s\n";
constexpr const char* kNotReadBack = "the REAPER text could not be read back";
constexpr const char* kNotWrittenWhole = "the file could not be written";
constexpr const char* kNothingKept =
    "\n  A file of this run could not be written, so nothing it wrote is kept:\n";
constexpr const char* kRemovedFile = "    removed %s\n";
// The private files of the patch passes, beside the project.
constexpr const char* kPatchSuffixes[] = {".vtmp", ".mtmp", ".xtmp"};
constexpr int kMaxNumberedNames = 9999;
constexpr uint32_t kNoColour = 16576;
constexpr int kMasterPluginIds = 73000;
constexpr double kMasterUnityBand = 0.05;  // dB: a master fader this close to 0 dB stays on the master

// One row of the timecode rate table: the full record's rate code, the rate code, the rate
// multiplier, and the rate's names.
struct RateRow {
  int32_t full;
  int32_t rate;
  int mult;
  const char* name;
  const char* long_name;
  const char* nominal;  // nullptr: none
};

constexpr RateRow kRateRows[] = {
    {9, 9, 1, "23.976", "23.976 fps", nullptr},
    {1, 1, 1, "24", "24 fps", nullptr},
    {2, 2, 1, "25", "25 fps", nullptr},
    {3, 3, 1, "29.97", "29.97 fps", nullptr},
    {5, 5, 1, "29.97 drop", "29.97 fps drop frame", nullptr},
    {7, 7, 1, "30", "30 fps", nullptr},
    {8, 8, 1, "30 drop", "30 fps drop frame", "30"},
    {15, 9, 2, "47.952", "47.952 fps", nullptr},
    {16, 1, 2, "48", "48 fps", nullptr},
    {10, 2, 2, "50", "50 fps", nullptr},
    {11, 3, 2, "59.94", "59.94 fps", nullptr},
    {12, 5, 2, "59.94 drop", "59.94 fps drop frame", "59.94"},
    {13, 7, 2, "60", "60 fps", nullptr},
    {14, 8, 2, "60 drop", "60 fps drop frame", "60"},
    {17, 2, 4, "100", "100 fps", nullptr},
    {18, 3, 4, "119.88", "119.88 fps", nullptr},
    {19, 5, 4, "119.88 drop", "119.88 fps drop frame", "119.88"},
    {20, 7, 4, "120", "120 fps", nullptr},
    {21, 8, 4, "120 drop", "120 fps drop frame", "120"},
};

// The base rate of a rate code: whole frames a second, name, TIMEMODE drop code, exact rate.
struct BaseRate {
  int rate;
  const char* name;
  int drop;
  double exact;
};

BaseRate base_rate(int32_t code) {
  switch (code) {
    case 1: return {24, "24", 0, 24};
    case 2: return {25, "25", 0, 25};
    case 3: return {30, "29.97", 2, 30000.0 / 1001};
    case 5: return {30, "29.97 drop", 1, 30000.0 / 1001};
    case 8: return {30, "30 drop", 0, 30};
    case 9: return {24, "23.976", 2, 24000.0 / 1001};
    default: return {30, "30", 0, 30};
  }
}

// The project text's file while it is written: a private file beside the target, renamed over
// it only when whole; removed on every other way out.
using ProjectFile = platform::ReplacingFile;

const uint8_t* session_bytes(const RevState& s, uint64_t& length) {
  if (!s.session) {
    length = 0;
    return nullptr;
  }
  length = s.session->length();
  return s.session->bytes().data();
}

// The first meter (of the meter map the session's loading read), the pan depth, the grid and the
// nudge.
void take_readings(RevWriting& w, const std::vector<ptxread::MeterEvent>& meter_map, const uint8_t* b,
                   uint64_t n, RevCounts& counts) {
  std::vector<ptxread::MeterEvent>& meters = w.meters;
  meters.clear();
  if (b) meters = meter_map;
  if (!meters.empty()) {
    w.meter_num = meters.front().numerator;
    w.meter_den = meters.front().denominator;
  }
  counts.meter_num = w.meter_num;
  counts.meter_den = w.meter_den;
  w.pan_depth_menu = b ? ptxread::read_pan_depth(b, n) : -1;
  counts.pan_depth_menu = w.pan_depth_menu;
  ptxread::BarBeatTick nudge, grid;
  bool found = false;
  if (b) ptxread::read_bar_beat_texts(b, n, nudge, grid, found);
  if (found && w.meter_den != 0) {
    w.grid = static_cast<double>(grid.bar) * w.meter_num * 4 / w.meter_den +
             static_cast<double>(grid.beat) * 4 / w.meter_den + static_cast<double>(grid.tick) / 960;
    w.grid_usable = w.grid > 0 && w.grid < 1000;
    w.nudge_bars = nudge.bar;
    w.nudge_beats = nudge.beat;
    w.nudge_ticks = nudge.tick;
  }
}

void write_head(RevState& s) {
  RevWriting& w = s.writing;
  std::string& out = w.text;
  uint64_t n = 0;
  const uint8_t* b = session_bytes(s, n);
  out.clear();
  out += "<REAPER_PROJECT 0.1 \"7.0\" 0\n";
  revrpp::write_project_notes(out);
  out += "  RIPPLE 0\n  GROUPOVERRIDE 0 0 0\n  AUTOXFADE 1\n";
  take_readings(w, s.tempo_maps.meters, b, n, s.counts);
  revrpp::appendf(out, "  SAMPLERATE %lld 0 0\n", static_cast<long long>(s.session_rate));
  if (b && ptxread::read_click_state(b, n) == 1) {
    // The inserts the reading stage tied to each track, by the track's name.
    std::map<std::string, std::vector<ptxread::PluginInsert>> inserts;
    const RevReading& r = s.reading;
    for (size_t m = 0; m < r.track_inserts.size() && m < r.track_mix.size(); ++m)
      for (size_t k : r.track_inserts[m].inserts)
        if (k < r.plugin_inserts.size()) inserts[r.track_mix[m].name].push_back(r.plugin_inserts[k]);
    w.click_track = click_track_of(inserts, r.track_mix, s.tracks.tracks);
  }
  revrpp::appendf(out, "  TEMPO %g %d %d\n  PLAYRATE 1 0 0.25 4\n", s.tempo, w.meter_num, w.meter_den);

  int32_t rate_code = -1;
  const int32_t start = b ? ptxread::read_timecode_rate(b, n, rate_code) : 0;
  int32_t full_rate = -1, full_start = 0;
  const bool full_read = b && ptxread::read_timecode(b, n, full_rate, full_start);
  w.timecode = session_timecode(rate_code, start, full_read, full_rate, full_start);
  s.timecode_rate_text = w.timecode.rate_name;
  s.frame_rate = w.timecode.fps;
  write_timecode_lines(out, w.timecode);

  if (w.model_output) write_session_protools_blocks(out);

  int32_t float_flag = 0;
  const int32_t depth = b ? ptxread::read_bit_depth(b, n, float_flag) : 0;
  const int32_t format = b ? ptxread::read_record_format(b, n) : 0;
  write_record_config(out, w, depth, float_flag, format);
  out += "  <APPLYFX_CFG\n  >\n  RENDER_FILE \"\"\n";
}

// The colour value of the master fader's track: its own colour from the track colour table, else
// none.
uint32_t master_colour(const RevState& s, const std::string& name) {
  if (s.no_track_colors) return kNoColour;
  const auto& colours = revrpp::writer().colour_indices;
  const auto it = colours.find(name);
  if (it == colours.end() || it->second <= 0) return kNoColour;
  return revutil::pt_color_to_reaper(it->second);
}

int list_position_of(const std::string& name) {
  const ptxread::TrackView* view = revrpp::track_view_of(name, name);
  return view ? static_cast<int>(view->number) : 0;
}

}  // namespace

std::string default_output_path(std::string_view session_path) {
  const std::size_t dot = session_path.rfind('.');
  const std::size_t sep = session_path.find_last_of("/\\");
  std::string out(session_path);
  if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep)) out.resize(dot);
  return out + ".rpp";
}

bool free_output_name(const std::string& path, std::string& chosen) {
  if (!platform::entry_exists(path)) {
    chosen = path;
    return true;
  }
  const std::size_t dot = path.rfind('.');
  const std::size_t sep = path.find_last_of("/\\");
  const bool has_ext = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  const std::string stem = has_ext ? path.substr(0, dot) : path;
  const std::string ext = has_ext ? path.substr(dot) : std::string();
  for (int k = 1; k <= kMaxNumberedNames; ++k) {
    std::string candidate = stem + " (" + std::to_string(k) + ")" + ext;
    if (!platform::entry_exists(candidate)) {
      chosen = std::move(candidate);
      return true;
    }
  }
  return false;
}

std::string requested_output_path(const RevOptions& options) {
  const std::string by_session = default_output_path(options.input);
  const std::string& o = options.output;
  if (o.empty()) return by_session;
  const bool folder = o.back() == '/' || o.back() == '\\' || sysutil::is_dir(o);
  if (!folder) return o;
  // The project goes into the folder under the session's name, as it goes beside the session
  // without -o: never a file named after the folder.
  std::string in = o;
  while (in.size() > 1 && (in.back() == '/' || in.back() == '\\')) in.pop_back();
  const std::size_t sep = by_session.find_last_of("/\\");
  const std::string name = sep == std::string::npos ? by_session : by_session.substr(sep + 1);
  if (in.back() == '/' || in.back() == '\\') return in + name;  // the root
  return platform::native_join(in, name);
}

bool write_project_file(const std::string& path, std::string_view text, int* error) {
  ProjectFile file;
  const bool written = file.open(path) && file.commit(text);
  if (error) *error = written ? 0 : file.error();
  return written;
}

std::string kept_file_reason(const std::string& path, const std::string& session) {
  if (platform::same_file(path, session)) return "it is the session being converted (" + session + ")";
  const revutil::ConsoleState& console = revutil::console();
  for (const std::vector<std::string>* files : {&console.written_files, &console.earlier_files}) {
    for (const std::string& written : *files) {
      if (platform::same_file(path, written)) return "it is a file this run wrote (" + written + ")";
    }
  }
  for (const std::string& read : console.read_files) {
    if (platform::same_file(path, read)) return "it is a file this run reads (" + read + ")";
  }
  for (const std::string& given : console.given_files) {
    if (platform::same_file(path, given)) return "it is a file this run was given to read (" + given + ")";
  }
  return {};
}

void look_up_session_audio(RevState& s) {
  if (!s.session) return;
  const revreports::MediaLookup lookup = media_lookup(s);
  for (const SessionSource::AudioFile& f : s.session->audio_files())
    if (!f.name.empty()) revreports::audio_folders(lookup, f.name);
}

namespace {
// Gives the finished private file the chosen name, or, when another run took it since it was
// chosen, the next free name from `wanted` on, saying so with the numbered-name line.
bool take_free_name(ProjectFile& file, const std::string& wanted, std::string& chosen, bool& all_taken) {
  all_taken = false;
  for (int tries = 0; tries <= kMaxNumberedNames; ++tries) {
    const int taken = file.take_new_name(chosen);
    if (taken != 0) return taken == 1;
    // Taken since it was chosen (another run into the same output): the next free name.
    std::string next;
    if (!free_output_name(wanted, next)) break;
    revutil::say(kRenamed, wanted.c_str(), next.c_str());
    chosen = std::move(next);
  }
  all_taken = true;
  return false;
}
}  // namespace

namespace {
// The project could not be written (or rewritten): the line and its reason.
void say_not_written(const std::string& path, int error) {
  revutil::say(kCouldNotWriteWhy, path.c_str(), revutil::write_failure_text(error, path).c_str());
}

// A pass that could not write the patched project ends the run: what the run wrote under the
// project's name goes, as a failed first write leaves nothing there.
bool patch_not_written(const std::string& path, int error, int& result) {
  RevState& s = state();
  sysutil::remove_file(path);
  platform::drop_interrupt_cleanup(path);
  std::vector<std::string>& made = s.writing.made;
  made.erase(std::remove(made.begin(), made.end(), path), made.end());
  std::vector<std::string>& written = revutil::console().written_files;
  written.erase(std::remove(written.begin(), written.end(), path), written.end());
  say_not_written(path, error);
  result = 1;
  return false;
}
}  // namespace

void guard_made_file(const std::string& path) {
  if (platform::add_interrupt_cleanup(platform::CleanupKind::File, path)) state().writing.made.push_back(path);
}

void release_made_files() {
  std::vector<std::string>& made = state().writing.made;
  for (const std::string& path : made) platform::drop_interrupt_cleanup(path);
  made.clear();
}

void remove_written_files() {
  std::vector<std::string>& written = revutil::console().written_files;
  bool said = false;
  for (const std::string& path : written) {
    platform::drop_interrupt_cleanup(path);
    if (!platform::is_plain_file(path) || !sysutil::remove_file(path)) continue;
    if (!said) revutil::say("%s", kNothingKept);
    said = true;
    revutil::say(kRemovedFile, path.c_str());
  }
  std::vector<std::string>& made = state().writing.made;
  for (const std::string& path : written) made.erase(std::remove(made.begin(), made.end(), path), made.end());
  written.clear();
  revutil::console().params_list_written.clear();
}

RevTimecode session_timecode(int32_t rate_code, int32_t start_frames, bool full_read, int32_t full_rate,
                             int32_t full_start) {
  RevTimecode tc;
  tc.rate_code = rate_code;
  tc.read_start_frames = start_frames;
  tc.full_read = full_read;
  tc.full_rate_code = full_rate;
  tc.full_start_frames = full_start;
  tc.drop_frame = rate_code == 5 || rate_code == 8;
  tc.thirty_drop = rate_code == 8;
  const BaseRate base = base_rate(rate_code);
  int row = -1;
  for (int i = 0; i < static_cast<int>(std::size(kRateRows)) && row < 0; ++i) {
    const RateRow& r = kRateRows[i];
    if (r.rate != rate_code) continue;
    if (full_read ? (r.full == full_rate && static_cast<int64_t>(full_start) / r.mult == start_frames)
                  : r.mult == 1)
      row = i;
  }
  tc.table_row = row;
  if (row >= 0) {
    tc.long_name = kRateRows[row].long_name;
    tc.nominal_name = kRateRows[row].nominal ? kRateRows[row].nominal : "";
  }
  if (row >= 0 && kRateRows[row].mult > 1) {
    const int mult = kRateRows[row].mult;
    tc.fps = base.rate * mult;
    tc.drop_code = base.drop == 1 ? 2 : base.drop;
    tc.offset_seconds = static_cast<double>(full_start) / (mult * base.exact);
    tc.rate_name = kRateRows[row].name;
    tc.start_frames = full_start;
    tc.written = true;
  } else {
    tc.fps = base.rate;
    tc.drop_code = base.drop;
    tc.rate_name = base.name;
    tc.start_frames = start_frames;
    tc.offset_seconds = static_cast<double>(start_frames) / base.exact;
    // REAPER's own default (30 fps, non-drop, from 0) needs no lines.
    tc.written = !(start_frames == 0 && base.drop == 0 && base.rate == 30);
  }
  return tc;
}

void write_timecode_lines(std::string& out, const RevTimecode& tc) {
  if (!tc.written) return;
  revrpp::appendf(out, "  PROJOFFS %.10f 0 0\n", tc.offset_seconds);
  revrpp::appendf(out, "  TIMEMODE 1 5 -1 %d %d 0 -1 0\n", tc.fps, tc.drop_code);
}

void write_record_config(std::string& out, RevWriting& w, int32_t depth, int32_t float_flag, int32_t format) {
  w.record_depth = depth == 16 || depth == 24 || depth == 32 ? depth : 0;
  w.record_float = depth == 32 && float_flag != 0;
  w.record_format = format == 3 || format == 4 ? format : 0;
  w.record_cfg_written = false;
  if ((depth == 16 || depth == 32) && format != 4) {
    const char cfg[7] = {'e', 'v', 'a', 'w', static_cast<char>(depth), 0, 1};
    revrpp::appendf(out, "  <RECORD_CFG\n    %s\n  >\n", revutil::base64_encode(cfg, sizeof cfg).c_str());
    w.record_cfg_written = true;
  } else {
    out += "  <RECORD_CFG\n  >\n";
  }
}

void write_session_protools_blocks(std::string& out) {
  RevState& s = state();
  uint64_t n = 0;
  const uint8_t* b = session_bytes(s, n);
  RevSessionBlockInputs in;
  in.timecode = &s.writing.timecode;
  in.dark = s.clip_palette == ClipPalette::Dark;
  in.pt_theme = s.pt_theme;
  in.track_color_mode = s.groups.track_color_mode;
  in.clip_color_mode = s.groups.clip_color_mode;
  // The video rows' names, as the tracks stage lists them; taken from the strip rows themselves
  // while that list is empty.
  in.video_tracks = s.tracks.video_tracks.size();
  if (in.video_tracks == 0)
    for (const ptxread::StripRow& row : s.reading.strip_rows)
      if (row.kind == ptxread::kVideoStrip && (!row.track_name.empty() || !row.name.empty())) ++in.video_tracks;
  in.video_quality = b ? ptxread::read_video_quality(b, n) : -1;
  in.video_rate = session_video_rate();
  in.groups = &s.groups.kept;
  in.group_numbers = &s.groups.reaper_numbers;
  // The clip groups as the clips stage read them (tied to their clips by the regions' lengths),
  // and the clip gain envelopes only when there are clip groups to carry them.
  std::map<std::string, std::pair<uint32_t, ptxread::GainEntry>> envelopes;
  if (b && !s.clips.clip_groups.empty()) ptxread::read_clip_gain_envelopes(b, n, envelopes);
  in.clip_groups = &s.clips.clip_groups;
  in.contents = &s.clips.group_contents;
  in.gain_envelopes = &envelopes;
  write_session_blocks(out, in);
}

std::string click_track_of(const std::map<std::string, std::vector<ptxread::PluginInsert>>& inserts,
                           const std::vector<ptxread::TrackMix>& mixes, const std::vector<RevTrack>& tracks) {
  for (const auto& [name, list] : inserts) {
    bool clicks = false;
    for (const ptxread::PluginInsert& p : list)
      if (p.signature.compare(0, 8, "Digiclik") == 0 && !p.bypassed && !p.inactive) clicks = true;
    if (!clicks) continue;
    bool muted = false;
    for (const ptxread::TrackMix& m : mixes) {
      if (m.name != name) continue;
      muted = m.muted != 0;
      break;
    }
    if (muted) continue;
    for (const RevTrack& t : tracks) {
      if (t.pt_name != name) continue;
      if (!t.inactive && !t.voice_off) return name;
      break;
    }
  }
  return std::string();
}

ProjectPatchers project_patchers() {
  ProjectPatchers p;
  p.move_tracks = [](const std::string& project, int n, const std::string& before, int a, int& error) {
    return revrpp::patch_move_tracks(project, n, before, a, &error);
  };
  p.master_fader_plugins = [](const std::string& project, const std::string& track, const std::string& new_name,
                              int a, int& error) {
    return revrpp::patch_master_fader_plugins(project, track, new_name, a, &error);
  };
  p.master_fader_track = [](const std::string& project, const std::string& name, double db, uint32_t colour,
                            const std::string& before, int& error) {
    return revrpp::patch_master_fader_track(project, name, db, colour, before, &error);
  };
  return p;
}

WrittenOrder::WrittenOrder(const RevWrittenTracks& written, const std::vector<std::string>& skip) {
  const std::set<std::string> skipped(skip.begin(), skip.end());
  for (const RevWrittenTrack& t : written)
    if (t.list_position > 0 && skipped.count(t.name) == 0) by_position_.emplace_back(t.list_position, &t.name);
  std::stable_sort(by_position_.begin(), by_position_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::string WrittenOrder::after(int position) const {
  if (position <= 0) return std::string();
  const auto it = std::upper_bound(by_position_.begin(), by_position_.end(), position,
                                   [](int p, const auto& entry) { return p < entry.first; });
  return it == by_position_.end() ? std::string() : *it->second;
}

namespace {

// Whether a line opens a top-level track block.
bool opens_track_block(std::string_view line) {
  static constexpr std::string_view kBlock = "  <TRACK";
  return line.substr(0, kBlock.size()) == kBlock && (line.size() == kBlock.size() || line[kBlock.size()] == ' ');
}

// Calls `each` with every line of the text, in order.
template <typename Each>
void each_line(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    each(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

}  // namespace

int64_t count_track_blocks(std::string_view text) {
  int64_t n = 0;
  each_line(text, [&n](std::string_view line) { n += opens_track_block(line) ? 1 : 0; });
  return n;
}

std::vector<RevProjectTrack> project_track_blocks(std::string_view text) {
  // A top-level track's own lines are at four blanks, and it ends at a "  >" line.
  static constexpr std::string_view kName = "    NAME ";
  static constexpr std::string_view kItem = "    <ITEM";
  std::vector<RevProjectTrack> blocks;
  bool in_track = false, named = false;
  each_line(text, [&](std::string_view line) {
    if (opens_track_block(line)) {
      blocks.emplace_back();
      in_track = true;
      named = false;
      return;
    }
    if (!in_track) return;
    if (line == "  >") {
      in_track = false;
    } else if (!named && line.substr(0, kName.size()) == kName) {
      blocks.back().name = std::string(line.substr(kName.size()));
      named = true;
    } else if (line.substr(0, kItem.size()) == kItem && (line.size() == kItem.size() || line[kItem.size()] == ' ')) {
      ++blocks.back().items;
    }
  });
  return blocks;
}

bool end_project(const RevOptions& options, int& result, const ProjectPatchers& patchers) {
  RevState& s = state();
  const std::string& path = s.writing.output_path;
  // A patch that does not apply leaves the project as it was; one whose patched project could
  // not be written (a full disk) ends the run, since the project would lack what it carries.
  int write_error = 0;
  // The video tracks, written after every other track, move to their place in Pro Tools'
  // order: all of them to the front when their strips come first, else each before the written
  // track that follows it there (a check run's report lists them there too).
  const std::vector<std::string>& videos = s.tracks.video_tracks;
  s.writing.videos_first = !videos.empty() && s.tracks.video_strips_first;
  s.writing.video_before.assign(videos.size(), std::string());
  s.writing.master_before.clear();
  s.writing.patched_tracks.clear();
  s.writing.patched_read = false;
  if (!s.writing.videos_first) {
    const WrittenOrder order(s.writing.written, videos);
    for (std::size_t i = 0; i < videos.size(); ++i) s.writing.video_before[i] = order.after(list_position_of(videos[i]));
  }
  if (!s.check) {
    // A killed run's private files of the patch passes go, whichever passes this run makes.
    for (const char* suffix : kPatchSuffixes) platform::remove_stale_private_files(path, suffix);
    if (s.writing.videos_first) {
      patchers.move_tracks(path, static_cast<int>(videos.size()), std::string(), 0, write_error);
      if (write_error != 0) return patch_not_written(path, write_error, result);
    } else {
      for (std::size_t i = 0; i < videos.size(); ++i) {
        const std::string& before = s.writing.video_before[i];
        if (!before.empty()) patchers.move_tracks(path, 1, before, static_cast<int>(i), write_error);
        if (write_error != 0) return patch_not_written(path, write_error, result);
      }
    }
    const RevTextList& faders = s.notes.master_plugin_faders;
    for (std::size_t i = 0; i < faders.size(); ++i) {
      if (patchers.master_fader_plugins(path, faders[i] + kMasterFaderSuffix, faders[i] + kMasterPluginsSuffix,
                                        kMasterPluginIds + 2 * static_cast<int>(i), write_error))
        s.notes.master_plugins_moved.push_back(faders[i]);
      if (write_error != 0) return patch_not_written(path, write_error, result);
    }
  }

  // The master fader as a track: only with inserts on it (without them the master's own volume
  // carries it), and only when it is automated or away from 0 dB.
  s.notes.master_as_track = 0;
  const std::string& master = s.notes.master_track_name;
  if (s.counts.master_inserts >= 1 && !master.empty() &&
      (s.notes.master_fader_automated != 0 || std::fabs(s.counts.master_fader_db) >= kMasterUnityBand)) {
    s.notes.master_as_track = options.plain_master ? 0 : 1;
    if (!options.plain_master) s.writing.master_before = WrittenOrder(s.writing.written, {}).after(list_position_of(master));
    if (!s.check && !options.plain_master) {
      const int feeds = patchers.master_fader_track(path, master + kMasterFaderSuffix, s.counts.master_fader_db,
                                                    master_colour(s, master), s.writing.master_before, write_error);
      if (write_error != 0) return patch_not_written(path, write_error, result);
      s.counts.master_track_feeds = feeds > 0 ? static_cast<uint32_t>(feeds) : 0;
    }
  }

  // The tracks the project holds: the written blocks, and one more for each master fader
  // track a patch made (a master fader's plug-ins split off, the master fader as a track). A
  // check run makes no patch and counts the ones it would make.
  int64_t tracks = count_track_blocks(s.writing.text);
  if (s.check) {
    tracks += static_cast<int64_t>(s.notes.master_plugin_faders.size()) + (s.notes.master_as_track != 0 ? 1 : 0);
  } else {
    tracks += static_cast<int64_t>(s.notes.master_plugins_moved.size()) + (s.counts.master_track_feeds > 0 ? 1 : 0);
  }
  s.writing.project_tracks = tracks;

  // The project's tracks as the patches left them, for the report's track list: the video
  // tracks in their place and the master fader's tracks among the others. The project is read
  // back once, and only when a patch may have changed it (the middle-model output reads it
  // back anyway, and its tracks are taken from that reading).
  const bool patched = !s.tracks.video_tracks.empty() || !s.notes.master_plugins_moved.empty() ||
                       s.counts.master_track_feeds > 0;
  const bool model_path = revutil::is_model_path(path.data(), path.size());
  if (!s.check && patched && !model_path) {
    std::string text, cause;
    if (sysutil::load_file(path, text, cause)) {
      s.writing.patched_tracks = project_track_blocks(text);
      s.writing.patched_read = true;
    }
  }
  if (s.check || !model_path) return true;
  std::string text, model, error, cause;
  bool ok = false;
  if (!sysutil::load_file(path, text, cause)) {
    // The reader's own words say what stood in the way (the file gone, a folder or a pipe in
    // its place, a read that failed).
    error = std::string(kNotReadBack) + " (" + cause + ")";
  } else if (rpp2mm(text, model, error, true)) {
    if (patched) {
      s.writing.patched_tracks = project_track_blocks(text);
      s.writing.patched_read = true;
    }
    ok = write_project_file(path, model, &write_error);
    error = ok || write_error == 0 ? std::string() : revutil::write_failure_text(write_error, path);
  }
  if (ok) return true;
  // A model file that is not whole is no model file: the REAPER text is not left in its place.
  sysutil::remove_file(path);
  revutil::say(kModelFailed, path.c_str(), error.empty() ? kNotWrittenWhole : error.c_str());
  result = 1;
  return false;
}

bool write_stage(const RevOptions& options, int& result, const std::function<void(std::string&)>& tracks) {
  RevState& s = state();
  progress_step(3, "writing");
  const std::string wanted = requested_output_path(options);
  std::string path = wanted;
  if (!s.check && !options.overwrite) {
    // A link, a device or a pipe under the name is never replaced, nor given a numbered file
    // beside it: the run says what stands there.
    const int in_the_way = platform::replace_error(path);
    if (in_the_way != 0) {
      say_not_written(path, in_the_way);
      result = 1;
      return false;
    }
    std::string chosen;
    if (!free_output_name(path, chosen)) {
      revutil::say(kCouldNotWriteWhy, path.c_str(), kNamesTaken);
      result = 1;
      return false;
    }
    if (chosen != path) revutil::say(kRenamed, path.c_str(), chosen.c_str());
    path = chosen;
  }
  // The session itself is never the output, under whatever name or link it is given.
  if (!s.check && platform::same_file(path, options.input)) {
    revutil::say(kIsTheSession, path.c_str(), options.input.c_str());
    result = 1;
    return false;
  }
  s.writing.output_path = path;
  // A check run writes the text nowhere: the whole project is built, and thrown away. With
  // --overwrite, a link, a device or a pipe under the name is said before anything is built.
  ProjectFile file;
  const int in_the_way = s.check || !options.overwrite ? 0 : platform::replace_error(path);
  if (in_the_way != 0 || (!s.check && !file.open(path))) {
    say_not_written(path, in_the_way != 0 ? in_the_way : file.error());
    result = 1;
    return false;
  }
  s.writing.model_output = revrpp::wants_model_output(path, s.check);
  revrpp::writer().model_output = s.writing.model_output;

  write_head(s);
  if (tracks) tracks(s.writing.text);
  s.writing.text += ">\n";

  if (!s.check) {
    // --overwrite replaces the file that holds the name, unless the run reads it (an audio file
    // the session names, a table or cache it loaded) or wrote it; every audio file the session
    // names is looked up first, as the media stage looks them up.
    if (options.overwrite) {
      look_up_session_audio(s);
      const std::string kept = kept_file_reason(path, options.input);
      if (!kept.empty()) {
        revutil::say(kCouldNotWriteWhy, path.c_str(), kept.c_str());
        result = 1;
        return false;
      }
    }
    // Otherwise the name is taken only while free, and a run that finds it taken meanwhile
    // writes under the next free name.
    bool all_taken = false;
    const bool written = options.overwrite
                             ? file.commit(s.writing.text)
                             : file.finish(s.writing.text) && take_free_name(file, wanted, path, all_taken);
    if (!written) {
      if (all_taken) {
        revutil::say(kCouldNotWriteWhy, path.c_str(), kNamesTaken);
      } else {
        say_not_written(path, file.error());
      }
      result = 1;
      return false;
    }
    s.writing.output_path = path;
    guard_made_file(path);
    revutil::console().written_files.push_back(path);
  }
  return end_project(options, result, project_patchers());
}

}  // namespace korrin::revconv
