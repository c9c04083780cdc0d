// Module mmvideo, the planner: the project's video items read in one pass over the project text,
// then planned one by one in project order.
//
// Reading keeps, per item, the lines of each take (the first take holds the item's own lines)
// and whether the take plays a video source; an item whose selected take plays no video is not
// a video item. Planning checks the item's file, measures it once, and turns seconds into
// frames with half-to-even rounding. Every value taken from the project is checked to fit the
// integer it becomes before it is converted, so a hostile project gets a note, never a wrapped
// or undefined frame number.
#include <cmath>
#include <limits>
#include <memory>

#include "platform/machine.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "media/ptx_mmvideo.h"
#include "media/ptx_mp4.h"
#include "media/ptx_mxf.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_videokind.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kNoFile = "Video NOT WRITTEN (%s): a video item with no FILE";
constexpr const char* kNotFound =
    "Video NOT WRITTEN (%s): the item is not in the session: a video file is copied into the "
    "session's Video Files folder, which needs the file";
constexpr const char* kKindRefused = "Video NOT WRITTEN (%s): a video item of %s, %s: not written";
constexpr const char* kNotPlainName =
    "Video NOT WRITTEN (%s): a video item whose file name %s cannot name its copy in the "
    "session's Video Files (a name with ':' or a control character): not written";
constexpr const char* kNotOpened =
    "Video NOT WRITTEN (%s): a video item whose video file %s was not read ([Errno 2] No such "
    "file or directory: %s)";
constexpr const char* kNotRead =
    "Video NOT WRITTEN (%s): a video item whose video file %s was not read (%s)";
constexpr const char* kSecondFile =
    "Video NOT WRITTEN (%s): a second video file, %s (one video file a session was taught; %s is "
    "on the video track)";
constexpr const char* kSection =
    "Video NOT WRITTEN (%s): a video item that plays a section of its video file (a section "
    "source, which may loop or reverse the video, was not taught): not written";
constexpr const char* kRate =
    "Video NOT WRITTEN (%s): a video item played at rate %s (not written)";
constexpr const char* kMuted =
    "Video NOT WRITTEN (%s): a MUTED video item (not written: a muted video clip was not taught)";
constexpr const char* kOutOfRange =
    "Video NOT WRITTEN (%s): a video item whose %s %s is out of the range a session counts in "
    "(not written)";
constexpr const char* kOutside =
    "Video NOT WRITTEN (%s): a video item that plays %s s from %s s of a %s s video (before its "
    "start or past its end: not written)";
constexpr const char* kPastEnd =
    "NOTE (%s): the video item runs %s frame(s) past its video's end: the clip ends with the video";
constexpr const char* kBetweenFrames =
    "NOTE (%s): the video item's offset or length lies between two frames: the clip is the "
    "nearest whole frames (%s from %s)";
constexpr const char* kBeforeStart =
    "Video NOT WRITTEN (%s): a video item before the session's start";
// The first-file note in its pieces: label, base name, width, height, rate, frames, name, name.
constexpr const char* kFirstFile[] = {
    "NOTE: ",
    ": its video file ",
    " (",
    " x ",
    ", ",
    " fps, ",
    " frames) is written on a VIDEO track, the session's last track, named after this track (",
    ", or ",
    (" where an audio or MIDI track has that name), the video file copied into the session's "
     "Video Files")};
constexpr const char* kTimecode =
    "NOTE: %s: the video runs at %s fps and the project's timecode at %s fps: the session keeps "
    "the project's timecode rate, as REAPER does, and places the video in its own frames; Pro "
    "Tools shows the video's rate in red where the two differ";
constexpr const char* kPlacedAt =
    "NOTE (%s): the video placed at frame %s (%s s): the item starts at %s s, between two frames";

constexpr const char* kTrackLabel = "track %lu %s";
constexpr const char* kDefaultName = "Track %lu";

constexpr double kDefaultProjectRate = 30.0;
constexpr double kNoLaneSolo = -1.0;
constexpr double kWholeFrame = 1e-6;  // how far off a whole frame a value may lie unnoted
constexpr double kUnitRate = 1e-9;
constexpr double kRateMatch = 0.005;  // a video rate this close to the timecode's is the same
constexpr std::int32_t kLastSoloLane = 30;

// The project's timecode rates: frames and drop values of TIMEMODE to the rate.
struct TimecodeRow {
  double frames;
  double drop;
  double numerator;
  double denominator;
};
constexpr TimecodeRow kTimecodeRows[] = {
    {24, 0, 24, 1},       {24, 2, 24000, 1001},   {25, 0, 25, 1},       {30, 0, 30, 1},
    {30, 2, 30000, 1001}, {30, 1, 30000, 1001},   {48, 0, 48, 1},       {48, 2, 48000, 1001},
    {50, 0, 50, 1},       {60, 0, 60, 1},         {60, 2, 60000, 1001}, {100, 0, 100, 1},
    {120, 0, 120, 1},     {120, 2, 120000, 1001},
};

// ---------------------------------------------------------------------------------------------
// Numbers.

// The double as a signed 64-bit integer when it is one exactly representable there.
bool fits_i64(double x) {
  return std::isfinite(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

bool number_of(std::string_view text, double& out) { return compat::parse_finite_float(text, out); }

// ---------------------------------------------------------------------------------------------
// Reading.

struct Take {
  std::vector<TokenLine> lines;
  bool has_source = false;
  std::string kind;
  std::string inner_kind;  // the kind of the source a section source wraps
  bool has_file = false;
  std::string file;
};

// A value line of a take: its first value, when the first line of that key has one.
struct Value {
  bool present = false;
  std::string text;
};
Value value_of(const std::vector<TokenLine>& lines, std::string_view key) {
  const TokenLine* line = find_token_line(lines, key);
  if (!line || line->size() < 2) return {};
  return {true, (*line)[1]};
}

// One video item as read.
struct ItemRead {
  std::int32_t track = 0;
  std::string label;
  Value position, length, mute, offset, rate;
  bool has_file = false;
  std::string file;
  bool in_section = false;
  std::int32_t lane = 0;
  bool lane_plays = true;
  std::string lane_refusal;  // the value that does not fit, when the lane cannot be told
};

struct Reader {
  std::vector<ItemRead> items;
  double project_rate = kDefaultProjectRate;

  std::int64_t depth = 0;
  std::uint32_t track = 0;
  std::string track_label;
  bool named = false;
  bool fixed_lanes = false;
  double lane_solo = kNoLaneSolo;
  std::string lane_solo_text;
  bool in_item = false;
  std::int64_t source_mark = 0;
  std::int64_t inner_mark = 0;
  std::vector<Take> takes;
  std::size_t selected = 0;

  std::string label_of(std::string_view name) const {
    return compat::format(kTrackLabel, track, compat::repr_os_str(name));
  }
  std::string default_label() const { return label_of(compat::format(kDefaultName, track)); }

  void open(const TokenLine& tokens) {
    ++depth;
    const std::string& first = tokens[0];
    if (depth == 2 && first == "<TRACK") {
      ++track;
      lane_solo = kNoLaneSolo;
      lane_solo_text.clear();
      track_label = default_label();
      named = false;
      fixed_lanes = false;
    } else if (depth == 3 && first == "<ITEM") {
      takes.assign(1, Take{});
      selected = 0;
      in_item = true;
    } else if (depth == 4 && in_item && first == "<SOURCE") {
      takes.back().has_source = true;
      takes.back().kind = tokens.size() > 1 ? tokens[1] : std::string();
      source_mark = 4;
    } else if (depth == 5 && in_item && source_mark == 4 && first == "<SOURCE" &&
               takes.back().kind == "SECTION") {
      // A section source plays a part of the source inside it: a video there is still the
      // item's video, and must not pass unnoticed.
      takes.back().inner_kind = tokens.size() > 1 ? tokens[1] : std::string();
      inner_mark = 5;
    }
  }

  void close() {
    if (depth == 3 && in_item) {
      close_item();
      in_item = false;
    } else {
      if (source_mark == depth) source_mark = 0;
      if (inner_mark == depth) inner_mark = 0;
    }
    --depth;
  }

  void line(const TokenLine& tokens) {
    const std::string& first = tokens[0];
    if (depth == 1) {
      if (first == "TIMEMODE" && tokens.size() >= 6) timecode(tokens[4], tokens[5]);
    } else if (depth == 2) {
      if (first == "FREEMODE" && tokens.size() >= 2) {
        fixed_lanes = tokens[1] == "2";
      } else if (first == "LANESOLO" && tokens.size() >= 2) {
        if (!number_of(tokens[1], lane_solo)) lane_solo = kNoLaneSolo;
        lane_solo_text = tokens[1];
      } else if (first == "NAME" && !named) {
        track_label =
            tokens.size() >= 2 && !tokens[1].empty() ? label_of(tokens[1]) : default_label();
        named = true;
      }
    } else if (depth == 3 && in_item) {
      if (first == "TAKE") {
        takes.emplace_back();
        for (std::size_t i = 1; i < tokens.size(); ++i)
          if (tokens[i] == "SEL") selected = takes.size() - 1;
      } else {
        takes.back().lines.push_back(tokens);
      }
    } else if (in_item && first == "FILE" && tokens.size() >= 2 &&
               ((depth == 4 && source_mark == 4) || (depth == 5 && inner_mark == 5))) {
      Take& take = takes.back();
      if (!take.has_file) {
        take.has_file = true;
        take.file = tokens[1];
      }
    }
  }

  // TIMEMODE's frames and drop values, truncated, as a row of the table; compared as doubles,
  // so that no value of the project is converted to an integer it may not fit.
  void timecode(const std::string& frames_text, const std::string& drop_text) {
    double frames = 0;
    double drop = 0;
    if (!number_of(frames_text, frames) || !number_of(drop_text, drop)) return;
    frames = std::trunc(frames);
    drop = std::trunc(drop);
    for (const TimecodeRow& row : kTimecodeRows)
      if (row.frames == frames && row.drop == drop) {
        project_rate = row.numerator / row.denominator;
        return;
      }
  }

  void close_item() {
    const Take& chosen = takes[selected];
    const bool video =
        chosen.has_source &&
        (chosen.kind == "VIDEO" || (chosen.kind == "SECTION" && chosen.inner_kind == "VIDEO"));
    if (!video) return;
    const Take& first = takes.front();
    ItemRead item;
    item.track = static_cast<std::int32_t>(track);
    item.position = value_of(first.lines, "POSITION");
    item.length = value_of(first.lines, "LENGTH");
    item.mute = value_of(first.lines, "MUTE");
    item.offset = value_of(chosen.lines, "SOFFS");
    item.rate = value_of(chosen.lines, "PLAYRATE");
    const Value name = value_of(chosen.lines, "NAME");
    item.has_file = chosen.has_file;
    item.file = chosen.file;
    item.in_section = chosen.kind == "SECTION";
    item.label = track_label + ", item " + compat::repr_os_str(name.text) + " at " +
                 (item.position.present ? item.position.text : std::string("0")) + " s";
    if (fixed_lanes) lane_of(first, item);
    items.push_back(std::move(item));
  }

  void lane_of(const Take& first, ItemRead& item) const {
    const TokenLine* ypos = find_token_line(first.lines, "YPOS");
    double top = 0;
    double height = 0;
    if (ypos && ypos->size() >= 3 && number_of((*ypos)[1], top) && number_of((*ypos)[2], height) &&
        height > 0) {
      const double lane = compat::round_half_even(top / height);
      if (!std::isfinite(lane) || lane < std::numeric_limits<std::int32_t>::min() ||
          lane > std::numeric_limits<std::int32_t>::max()) {
        item.lane_refusal = "YPOS " + (*ypos)[1] + " " + (*ypos)[2];
        return;
      }
      item.lane = static_cast<std::int32_t>(lane);
    }
    if (lane_solo >= 0 && item.lane >= 0 && item.lane <= kLastSoloLane) {
      // The solo value is a mask of lanes: any value of 32 bits reads the same in bits 0 to 30.
      const double mask = std::trunc(lane_solo);
      if (mask >= 4294967296.0) {
        item.lane_refusal = "LANESOLO " + lane_solo_text;
        return;
      }
      item.lane_plays = ((static_cast<std::uint32_t>(mask) >> item.lane) & 1u) != 0;
    }
  }

  void read(std::string_view project) {
    const auto held_lines = shared_lines(project);
    const std::vector<std::string>& lines = *held_lines;
    TokenLine tokens;
    for (const std::string& text : lines) {
      line_tokens(text, tokens);
      if (tokens.empty()) continue;
      if (!tokens[0].empty() && tokens[0][0] == '<') {
        open(tokens);
      } else if (tokens[0] == ">") {
        close();
      } else {
        line(tokens);
      }
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Planning.

double value_or_zero(const Value& v) {
  double x = 0;
  return v.present && number_of(v.text, x) ? x : 0.0;
}

std::string first_file_note(const std::string& label, const std::string& base,
                            const MovieFacts& facts, const std::string& track_name) {
  const char* const* p = kFirstFile;
  return p[0] + label + p[1] + base + p[2] + compat::str_u64(facts.width) + p[3] +
         compat::str_u64(facts.height) + p[4] + compat::format_g(facts.frame_rate) + p[5] +
         compat::str_i64(facts.frame_count) + p[6] + compat::repr_os_str(track_name) + p[7] +
         compat::repr_os_str(track_name + " video") + p[8];
}

void plan_item(const ItemRead& read, double project_rate, const ac::Machine& machine,
               const mmmedia::Host& host, const mm2ptx::mmvideo::Resolver& resolver,
               const std::vector<std::string>& track_names, mm2ptx::VideoPlan& plan,
               std::vector<std::string>& notes) {
  const std::string& label = read.label;
  const std::size_t index = plan.items.size();
  plan.items.emplace_back();
  {
    mm2ptx::VideoItem& item = plan.items.back();
    item.track = read.track;
    item.label = label;
    item.has_rate = read.rate.present;
    item.rate_text = read.rate.text;
    item.offset = value_or_zero(read.offset);
  }
  auto refuse = [&](std::string note) { notes.push_back(std::move(note)); };

  if (!read.has_file) return refuse(compat::format(kNoFile, label));
  const std::string path = machine.abs_path(resolver.resolve(read.file));
  plan.items[index].path = path;
  if (!machine.is_file(path)) return refuse(compat::format(kNotFound, label));
  plan.items[index].found = true;
  const std::string base = sysutil::basename(path);
  const std::string kind = video_kind(path, false, "");
  if (!kind.empty()) return refuse(compat::format(kKindRefused, label, base, kind));
  // The file is copied into "Video Files" under this name: one that is not a plain name there
  // would be written elsewhere, or not at all.
  if (!sysutil::plain_file_name(base))
    return refuse(compat::format(kNotPlainName, label, compat::repr_os_str(base)));

  MovieFacts facts;
  {
    std::unique_ptr<Src> source = host.open(path);
    if (!source) return refuse(compat::format(kNotOpened, label, base, compat::repr_str(path)));
    try {
      facts = mxf::probe(path, *source);
    } catch (const av::MovieUnread& e) {
      return refuse(compat::format(kNotRead, label, base, e.message));
    }
    if (!facts.is_mxf) {
      // Only whether the movie has sound and how long it runs: a second reading that fails
      // leaves both unknown and refuses nothing.
      try {
        const VideoFacts movie = mp4::probe(*source);
        plan.items[index].has_sound = movie.has_audio;
        plan.items[index].duration = movie.movie_seconds;
      } catch (const mp4::Refuse&) {
      } catch (const ex::Crash&) {
      }
    }
  }
  plan.items[index].probed = true;

  const std::string pattern = mxf_pattern_ok(path, facts);
  if (!pattern.empty()) return refuse(compat::format(kKindRefused, label, base, pattern));
  if (plan.file_chosen && machine.fold_case(path) != machine.fold_case(plan.path))
    return refuse(compat::format(kSecondFile, label, base, sysutil::basename(plan.path)));
  if (read.in_section) return refuse(compat::format(kSection, label));
  double rate = 1;
  if (read.rate.present && number_of(read.rate.text, rate) && std::fabs(rate - 1) > kUnitRate)
    return refuse(compat::format(kRate, label, read.rate.text));
  double mute = 0;
  if (read.mute.present && number_of(read.mute.text, mute) && std::trunc(mute) != 0)
    return refuse(compat::format(kMuted, label));
  if (!read.lane_refusal.empty()) {
    const std::size_t blank = read.lane_refusal.find(' ');
    return refuse(compat::format(kOutOfRange, label, read.lane_refusal.substr(0, blank),
                                 read.lane_refusal.substr(blank + 1)));
  }

  const double pos = value_or_zero(read.position);
  const double len = value_or_zero(read.length);
  const double off = value_or_zero(read.offset);
  const double fps = facts.frame_rate;
  const std::int64_t frames = facts.frame_count;
  const double start_frames = compat::round_half_even(off * fps);
  const double length_frames = compat::round_half_even(fps * len);
  const double position_frames = compat::round_half_even(fps * pos);
  if (!fits_i64(start_frames))
    return refuse(compat::format(kOutOfRange, label, "SOFFS", read.offset.text));
  if (!fits_i64(length_frames))
    return refuse(compat::format(kOutOfRange, label, "LENGTH", read.length.text));
  const std::int64_t start = static_cast<std::int64_t>(start_frames);
  std::int64_t length = static_cast<std::int64_t>(length_frames);
  if (start < 0 || length < 1 || start >= frames) {
    const double seconds = fps != 0 ? static_cast<double>(frames) / fps : 0.0;
    return refuse(compat::format(kOutside, label, compat::format("%.3f", len),
                                 compat::format("%.3f", off), compat::format("%.3f", seconds)));
  }
  // start lies in [0, frames): frames - start cannot wrap, and comparing with it stands for
  // start + length > frames without computing a sum that might.
  if (length > frames - start) {
    notes.push_back(compat::format(kPastEnd, label, compat::str_i64(length - (frames - start))));
    length = frames - start;
  }
  if (std::fabs(off * fps - start_frames) > kWholeFrame ||
      std::fabs(fps * len - length_frames) > kWholeFrame)
    notes.push_back(
        compat::format(kBetweenFrames, label, compat::str_i64(length), compat::str_i64(start)));
  if (!fits_i64(position_frames))
    return refuse(compat::format(kOutOfRange, label, "POSITION", read.position.text));
  const std::int64_t position = static_cast<std::int64_t>(position_frames);
  if (position < 0) return refuse(compat::format(kBeforeStart, label));

  const std::uint32_t number = static_cast<std::uint32_t>(read.track);
  const std::string track_name =
      number >= 1 && number <= track_names.size() ? track_names[number - 1] : std::string();
  if (!plan.file_chosen) {
    plan.file_chosen = true;
    plan.path = path;
    plan.facts = facts;
    plan.frame_rate = facts.frame_rate;
    notes.push_back(first_file_note(label, base, facts, track_name));
    if (std::fabs(fps - project_rate) > kRateMatch)
      notes.push_back(compat::format(kTimecode, label, compat::format_g(fps),
                                     compat::format("%.3f", project_rate)));
  }
  auto [entry, fresh] = plan.tracks.try_emplace(number);
  if (fresh) entry->second.name = track_name;
  entry->second.placements.push_back({position, start, length, false});
  entry->second.tags.push_back({index, read.lane, read.lane_plays});
  plan.items[index].placed = true;
  if (std::fabs(fps * pos - position_frames) > kWholeFrame)
    notes.push_back(compat::format(kPlacedAt, label, compat::str_i64(position),
                                   compat::format("%.6f", fps != 0 ? position_frames / fps : 0.0),
                                   compat::format("%.6f", pos)));
}

}  // namespace

namespace mmvideo {

void plan_video(std::string_view model_text, const ac::Machine& machine, const mmmedia::Host& host,
                const mm2ptx::mmvideo::Resolver& resolver,
                const std::vector<std::string>& track_names, mm2ptx::VideoPlan& plan,
                std::vector<std::string>& notes) {
  std::string project;
  std::string error;
  if (!mm2rpp(model_text, project, error, nullptr)) return;
  Reader reader;
  reader.read(project);
  for (const ItemRead& item : reader.items)
    plan_item(item, reader.project_rate, machine, host, resolver, track_names, plan, notes);
}

}  // namespace mmvideo
}  // namespace korrin
