// Module playrate: the stretch planner.
//
// A rate-only stretch plays `length` x rate frames of the file; a looped one that runs past
// its file is written as one stretched clip of a loop file, because Pro Tools stretches a clip
// as a whole and cannot stretch the passes of a loop one by one. Markers are read as a
// piecewise-linear map from places in the take's playing time to places in the file; the
// points strictly inside the clip become its warp nodes.
#include "clips/ptx_playrate.h"

#include <cmath>
#include <utility>

#include "runtime/ptx_compat.h"
#include "record/ptx_notes.h"
#include "project/ptx_rpp.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kPlayrate = "PLAYRATE";
constexpr const char* kSm = "SM";
constexpr const char* kVarispeed = "Varispeed";
constexpr const char* kElastiquePro = "elastiquePRO";

constexpr const char* kRepeats =
    "NOTE (%s): %s of its stretch markers repeat the one before them (the same place in the item "
    "and in the file): one of each pair is written, which plays the same";
constexpr const char* kIgnored =
    "Clip stretch NOT WRITTEN (%s): played at rate %s, pitch %s%s: written at the file's own "
    "speed and pitch, as \"Ignore play rate and stretch markers\" asks, so it does NOT sound as "
    "in the project";
constexpr const char* kMarkerCount = ", %s stretch markers";
constexpr const char* kUnwarped =
    "Clip stretch NOT WRITTEN (%s): its %s stretch markers (not written: the clip plays its file "
    "unwarped, so it does NOT sound as in the project)";

// The refusals from here on are joined by plan_rate behind the stretch's description and ": ", so
// they start in lower case and without a mark of their own.
constexpr const char* kNotWritten = "not written";
constexpr const char* kVarispeedPitch =
    "not written (a pitch shift with preserve pitch off: Pro Tools' Varispeed has no pitch shift "
    "of its own)";
constexpr const char* kPitchTooFar = "not written (a pitch shift beyond 24 semitones was not taught)";
constexpr const char* kWide =
    "not written (Elastic Audio was read for mono and stereo tracks; the file has %s channels)";
constexpr const char* kRateRange = "not written (outside 25% to 400%)";
constexpr const char* kOtherPlugin =
    "not written (the track's other stretched items %s pitch, this one %s: a Pro Tools track has "
    "one Elastic Audio plug-in)";
constexpr const char* kBadMarkers =
    "not written (its stretch markers hold a slope, or do not rise in place and in the file: not "
    "taught)";
constexpr const char* kDescription = "played at rate %s, pitch %s";

// Texts of more than four values stand in two pieces.
constexpr const char* kWrap =
    "NOTE (%s): a looped item played at rate %s whose offset, frame %s, lies at or past its "
    "file's end (%s frames)";
constexpr const char* kWrapTail =
    ": REAPER plays the file from frame %s (the offset modulo the file's length), and so does "
    "the clip";
constexpr const char* kCut =
    "NOTE (%s): played at rate %s, the item runs %s frames past its file's end and does not loop "
    "(silence in the project)";
constexpr const char* kCutTail = ": the clip ends with the file, %s frames long, not %s";
constexpr const char* kPlaysNothing =
    "played at rate %s, the item starts at frame %s of a file of %s and does not loop: the item "
    "plays nothing, and is not written";
constexpr const char* kLoopFile =
    "NOTE (%s): a looped item played at rate %s, %s frames of a file of %s";
constexpr const char* kLoopFileTail =
    " from frame %s: written as ONE stretched clip of a file that holds the loop (the file's own "
    "samples from that frame, then the whole file again, %s frames), so that Pro Tools stretches "
    "the loop through as REAPER does";
constexpr const char* kLoopRefused =
    "played at rate %s over %s frames, it would take %s frames of its file from frame %s";
constexpr const char* kLoopRefusedTail =
    " and the file has %s (a stretched item that loops or runs past its file was not taught)";
constexpr const char* kUncovered =
    "its stretch markers lie from %.4f to %.4f s and the item plays places 0 to %.4f";
constexpr const char* kUncoveredTail = " (markers that do not cover the item were not taught)";
// This text and the next follow the description directly and so bring their own colon.
constexpr const char* kMarkersPast =
    ": under its stretch markers it would play frames %s to %s of a file of %s (not taught)";
constexpr const char* kMarkersBeyond =
    ": under its stretch markers it would play frames beyond what a session can place (not "
    "taught)";

// Ends open on purpose: the plug-in's name and then the tail are appended without formatting, so a
// percent sign in the tail would be printed as it stands.
constexpr const char* kStretchNote =
    "NOTE (%s): played at rate %s%s: written as a clip stretched to %s of its length on an "
    "Elastic Audio track (plug-in ";
constexpr const char* kStretchNoteTail =
    "). Pro Tools stretches with its own plug-in: the place and length are the project's, the "
    "sound of the stretch is Pro Tools'";
constexpr const char* kPitchNotKept = ", pitch not kept";
constexpr const char* kWarpNote =
    "NOTE (%s): its %s stretch markers: written as a warped clip of %s places on an Elastic "
    "Audio track (plug-in ";
constexpr const char* kWarpNoteTail =
    "). Pro Tools stretches with its own plug-in: the places are the project's, the sound of "
    "the stretch is Pro Tools'";
constexpr const char* kPitchText =
    "pitch shifted %+g semitones: written as the clip's pitch, %+ld semitones %+ld cents";
constexpr const char* kPitchNote =
    "NOTE (%s): %s, on an Elastic Audio track (plug-in %s). Pro Tools shifts with its own "
    "plug-in: the sound of the shift is Pro Tools'";
constexpr const char* kNearestCent = " (to the nearest cent)";

constexpr const char* kRatePlayed = "played at rate ";
constexpr const char* kRatePitch = "pitch shifted %s semitone(s)";
constexpr const char* kRateMarkers = "its stretch markers";

// Differences up to this count as none, for rates against 1, for pitches and slopes against 0 and
// for the places of repeated markers.
constexpr double kEps = 1e-9;

// ---------------------------------------------------------------------------------------------
// Helpers.

bool finite_number(std::string_view text, double& out) {
  // On false the output may hold an infinity or NaN, so callers that go on must set their own
  // default, as plan_rate does with rate 1 and pitch 0.
  return compat::parse_float(text, out) && std::isfinite(out);
}

bool finite_at(const std::vector<std::string>& values, std::size_t i, double& out) {
  return i < values.size() && finite_number(values[i], out);
}

std::string dec(std::int64_t v) { return compat::str_i64(v); }

// Files the note under the report kind and appends it.
void push_filed(std::vector<std::string>& notes, std::int32_t kind, std::string text) {
  notes.push_back(tag_note(std::move(text), kind));
}

// The pieces of a stretch_lines text, each as its tokens; pieces without tokens are skipped.
std::vector<TokenLine> stretch_pieces(std::string_view text) {
  std::vector<TokenLine> pieces;
  // Pieces are parted by '|'. Because empty ones are dropped, the callers may read the first token
  // of a piece unchecked.
  for (const std::string& piece : str_split(text, '|')) {
    TokenLine tokens;
    line_tokens(piece, tokens);
    if (!tokens.empty()) pieces.push_back(std::move(tokens));
  }
  return pieces;
}

// A marker of only two numbers has no slope, which counts as 0.
double slope_of(const std::vector<double>& marker) { return marker.size() > 2 ? marker[2] : 0; }

// Markers whose place and file place repeat the marker before them, both without a slope.
std::vector<std::vector<double>> without_repeats(const std::vector<std::vector<double>>& markers,
                                                 std::size_t& dropped) {
  std::vector<std::vector<double>> kept;
  dropped = 0;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const std::vector<double>& m = markers[i];
    if (i > 0 && m.size() >= 2 && markers[i - 1].size() >= 2) {
      // The comparison is with the marker before it in the input, dropped or not, so three equal
      // markers leave the first and count two as dropped.
      const std::vector<double>& before = markers[i - 1];
      if (std::fabs(m[0] - before[0]) <= kEps && std::fabs(m[1] - before[1]) <= kEps &&
          std::fabs(slope_of(m)) <= kEps && std::fabs(slope_of(before)) <= kEps) {
        ++dropped;
        continue;
      }
    }
    kept.push_back(m);
  }
  return kept;
}

// Markers that can be written as a warp: at least two, each a place and a file place without
// a slope, rising strictly in both.
bool markers_taught(const std::vector<std::vector<double>>& markers) {
  if (markers.size() < 2) return false;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const std::vector<double>& m = markers[i];
    if (m.size() < 2 || std::fabs(slope_of(m)) > kEps) return false;
    // Equal places are refused as well as falling ones: file_place_at divides by the distance
    // between neighbouring places.
    if (i > 0 && (!(m[0] > markers[i - 1][0]) || !(m[1] > markers[i - 1][1]))) return false;
  }
  return true;
}

// Both values are in seconds: the place in the take's playing time, the file place in the audio
// file. plan_rate multiplies by the sample rate to get frames.
struct Point {
  double place = 0;
  double file = 0;
};

// The file place at x on the piecewise-linear map of the points.
double file_place_at(const std::vector<Point>& points, double x) {
  // Needs at least one point. With points (0, 0) and (2, 1), x = 1 gives 0.5. The small allowance
  // at the upper end keeps an x that rounding put just past a point within its segment.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Point& p = points[i];
    const Point& q = points[i + 1];
    if (p.place <= x && x <= q.place + kEps)
      return p.file + (q.file - p.file) * (x - p.place) / (q.place - p.place);
  }
  return points.back().file;
}

// The file frame at clip place x of a warp map; below the first point its file frame, above
// the last one the last point's.
double warp_file_at(const std::vector<std::pair<std::int64_t, std::int64_t>>& map, double x) {
  // Works in frames, not seconds, and needs a map that is not empty. With (0, 100) and (400, 300),
  // x = 200 gives 200, x = -5 gives 100 and x = 500 gives 300.
  if (x <= static_cast<double>(map.front().first)) return static_cast<double>(map.front().second);
  for (std::size_t i = 0; i + 1 < map.size(); ++i) {
    const double p = static_cast<double>(map[i].first);
    const double q = static_cast<double>(map[i + 1].first);
    if (p <= x && x <= q) {
      const double fp = static_cast<double>(map[i].second);
      const double fq = static_cast<double>(map[i + 1].second);
      // Two entries at the same place would divide by zero; the first one's file frame is taken.
      return q == p ? fp : fp + (fq - fp) * (x - p) / (q - p);
    }
  }
  return static_cast<double>(map.back().second);
}

// The Elastic Audio plug-in of a stretch: Varispeed with preserve pitch off, else the one the
// switch names (any value, the empty one too) or elastiquePRO.
std::string plugin_of(const std::vector<std::string>& values) {
  // The values are rate, preserve pitch and pitch. An unreadable second value, or one that
  // truncates to 0 such as 0.5, means preserve pitch off; with only a rate given, it counts as on.
  // The environment switch is asked only when preserve pitch is on, so it cannot replace Varispeed
  // there.
  if (values.size() >= 2) {
    double preserve = 0;
    if (!finite_number(values[1], preserve) || std::trunc(preserve) == 0) return kVarispeed;
  }
  std::string named;
  if (sysutil::env_value("FALTRIX_ELASTIC_PLUG", named)) return named;
  return kElastiquePro;
}

// What the planner keeps of an accepted plan.
struct Accepted {
  // Start and played are frames of the file the clip plays. Each node pairs a frame of the clip
  // with a file frame counted from start, not from the file's beginning.
  std::int64_t start = 0;
  std::int64_t played = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> nodes;
};

// Rate only: the frames the clip plays, a cut at the file's end or a loop file. False when the
// item is refused (its reason set); stop is set when the planner ends with success and plans
// nothing (no loop file may be made).
bool plan_rate_only(PlanItem& item, double rate, const std::string& rate_text, std::int64_t file,
                    std::string_view label, std::vector<std::string>& notes, bool may_loop,
                    Accepted& plan, bool& stop) {
  // Each way out goes through one of the three lambdas below, apart from the last, which refuses
  // an item that plays nothing. Apart from the reason, the item is changed only on the way to an
  // accepted plan, so a refused item keeps its length and source.
  const std::string who(label);
  const std::int64_t F = file;
  // The rate lies in 0.25 to 4 and the length below kFrameLimit: the product fits.
  const std::int64_t played =
      compat::round_half_even_int(static_cast<double>(item.length) * rate);
  // A local copy, since wrapping may move it; the item itself gets its new start from plan_rate
  // once the plan is accepted.
  std::int64_t start = item.source_start;

  auto accept = [&](std::int64_t first, std::int64_t frames) {
    plan.start = first;
    plan.played = frames;
    return true;
  };
  // Reads start when called, so after a wrap the reason names the wrapped frame and not the item's
  // own offset.
  auto refuse_loop = [&] {
    item.reason = compat::format(kLoopRefused, rate_text, dec(item.length), dec(played),
                                 dec(start)) +
                  compat::format(kLoopRefusedTail, dec(F));
    return false;
  };
  auto loop_file_step = [&] {
    if (!may_loop || sysutil::env_is_zero("FALTRIX_LOOPFILE")) {
      // Success without a plan: plan_rate returns true at once, before the track's plug-in or the
      // item's source is set.
      stop = true;
      return true;
    }
    // The loop file begins at the wrapped start and is as long as what the clip plays. An item of
    // 1500 frames at rate 2, starting at frame 200 of a 1000-frame file, asks for a loop file of
    // 3000 frames from frame 200, and the clip then plays frames 0 to 3000 of that file.
    item.loop_file_start = start;
    item.loop_file_frames = played;
    notes.push_back(compat::format(kLoopFile, who, rate_text, dec(item.length), dec(F)) +
                    compat::format(kLoopFileTail, dec(start), dec(played)));
    return accept(0, played);  // the clip plays the loop file from its start
  };

  // A very short item at a low rate can round to nothing: 1 frame at rate 0.25 gives 0, and a clip
  // has to play at least one frame.
  if (played < 1) return refuse_loop();
  // With this switch at 0 there is neither wrapping nor cutting: an item that does not fit its
  // file either becomes a loop file, if it loops and starts inside the file, or is refused.
  if (sysutil::env_is_zero("FALTRIX_STRPAST")) {
    if (start + played <= F) return accept(start, played);
    if (start < F && item.loop && !sysutil::env_is_zero("FALTRIX_STRLOOP")) return loop_file_step();
    return refuse_loop();
  }
  if (item.loop && F > 0) {
    // A start of 2500 in a file of 1000 frames becomes 500. The test for a length above 0 guards
    // the modulo against division by zero. After the wrap the item may fit the file and then needs
    // no loop file.
    if (start >= F) {
      notes.push_back(compat::format(kWrap, who, rate_text, dec(start), dec(F)) +
                      compat::format(kWrapTail, dec(start % F)));
      start %= F;
    }
    if (start + played <= F) return accept(start, played);
    if (sysutil::env_is_zero("FALTRIX_STRLOOP")) return refuse_loop();
    return loop_file_step();
  }
  // Nothing is wrapped here because the length is 0 or less. With length 0 an item that starts at
  // frame 0 is refused.
  if (item.loop) {  // a file of no known length
    if (start + played <= F) return accept(start, played);
    if (start < F) return loop_file_step();
    return refuse_loop();
  }
  if (start + played <= F) return accept(start, played);
  // The item is cut where its file ends. In a file of 1000 frames, an item of 500 frames from
  // frame 400 at rate 2 would play 1000 frames; 600 remain, which last 300 frames on the track, so
  // the note tells of 200 frames past the end and the length becomes 300.
  if (start >= 0 && start < F) {
    const std::int64_t old_length = item.length;
    std::int64_t new_length = 0;
    if (!frames_half_even(static_cast<double>(F - start) / rate, new_length) || new_length < 1)
      return refuse_loop();
    push_filed(notes, kNoteDifferently,
                      compat::format(kCut, who, rate_text, dec(old_length - new_length)) +
                          compat::format(kCutTail, dec(new_length), dec(old_length)));
    // Changed only after the note, which needs the old length. plan_rate ends its warp map at this
    // new length, while length_before_rate keeps the old one.
    item.length = new_length;
    return accept(start, F - start);
  }
  item.reason = compat::format(kPlaysNothing, rate_text, dec(start), dec(F));
  return false;
}

}  // namespace

void read_stretch_markers(PlanItem& item, std::string_view stretch_lines) {
  // Cleared first, so reading the same item again does not add its markers twice.
  item.playrate_tokens.clear();
  item.stretch_markers.clear();
  bool have_playrate = false;
  for (const TokenLine& piece : stretch_pieces(stretch_lines)) {
    if (piece[0] == kPlayrate) {
      // The first PLAYRATE piece wins. The keyword is left off, so token 0 is the rate, 1 preserve
      // pitch and 2 the pitch.
      if (!have_playrate) item.playrate_tokens.assign(piece.begin() + 1, piece.end());
      have_playrate = true;
    } else if (piece[0] == kSm) {
      std::vector<double> marker;
      bool readable = true;
      // Ends the marker being read. A "+" parts the markers of a piece: "SM 0 0 + 2 1" gives (0,
      // 0) and (2, 1). A token that is no finite number drops its whole marker but not the ones
      // beside it, because the flag is set back here.
      auto close = [&] {
        if (!marker.empty() && readable) item.stretch_markers.push_back(marker);
        marker.clear();
        readable = true;
      };
      for (std::size_t i = 1; i < piece.size(); ++i) {
        if (piece[i] == "+") {
          close();
          continue;
        }
        double v = 0;
        if (finite_number(piece[i], v)) marker.push_back(v);
        else readable = false;
      }
      // The last marker has no "+" behind it and would be lost without this call.
      close();
    }
  }
  const bool markers = !item.stretch_markers.empty();
  if (!have_playrate) {
    item.stretched = markers;
    return;
  }
  double rate = 0, pitch = 0;
  // A rate other than 1 settles it alone. Otherwise a readable pitch or any marker makes the item
  // stretched, and without a readable pitch only the markers count.
  if (finite_at(item.playrate_tokens, 0, rate) && std::fabs(rate - 1) > kEps)
    item.stretched = true;
  else if (finite_at(item.playrate_tokens, 2, pitch))
    item.stretched = std::fabs(pitch) > kEps || markers;
  else
    item.stretched = markers;
}

// False means the item is refused and its reason is set. True means either a full plan or that
// there is nothing to plan; in the second case the source, nodes and warp map of the item stay as
// they were. The steps run in a fixed order: repeats, switches, refusals, the frames played, and
// only then the changes to track and item.
bool plan_rate(PlanItem& item, PlanTrack& track, std::int64_t file_frames, std::int64_t channels,
               std::uint32_t rate_hz, std::string_view label, std::vector<std::string>& notes,
               bool may_loop) {
  const std::string who(label);
  item.length_before_rate = item.length;

  // 2. Markers that repeat the one before them play the same: one of each pair is kept.
  std::vector<std::vector<double>> markers = item.stretch_markers;
  // Left in, a repeated marker would fail markers_taught, which wants places that rise strictly,
  // and the whole item would be refused. Only the local copy is thinned out; the item keeps its
  // markers as read.
  if (!sysutil::env_is_zero("FALTRIX_SMDUP")) {
    std::size_t dropped = 0;
    markers = without_repeats(markers, dropped);
    if (dropped != 0)
      notes.push_back(compat::format(kRepeats, who, compat::str_u64(dropped)));
  }

  // 3, 4. Everything ignored on request.
  const std::vector<std::string>& tokens = item.playrate_tokens;
  if (sysutil::env_equals("FALTRIX_NOSTRETCH", "1")) {
    double r = 1, p = 0;
    if (!finite_at(tokens, 0, r)) r = 1;
    if (!finite_at(tokens, 2, p)) p = 0;
    // When there is nothing to ignore, no note is written and the planning goes on as usual.
    if (!markers.empty() || std::fabs(r - 1) > kEps || (tokens.size() >= 3 && std::fabs(p) > kEps)) {
      const std::string marker_text =
          markers.empty() ? std::string()
                          : compat::format(kMarkerCount, compat::str_u64(markers.size()));
      notes.push_back(compat::format(kIgnored, who, tokens.empty() ? "1" : tokens[0],
                                     tokens.size() < 3 ? "0" : tokens[2], marker_text));
      item.stretched = false;
      return true;
    }
  }

  // 5. Markers dropped on request.
  if (!markers.empty() && sysutil::env_is_zero("FALTRIX_WARP")) {
    // Only the markers go: the rate and pitch of the item are still planned below.
    notes.push_back(compat::format(kUnwarped, who, compat::str_u64(markers.size())));
    markers.clear();
  }

  // 6. The values.
  if (tokens.empty() && markers.empty()) return true;
  // Markers without a PLAYRATE line play at rate 1 and pitch 0 with preserve pitch on, so
  // plugin_of does not choose Varispeed for them.
  const std::vector<std::string> values =
      tokens.empty() ? std::vector<std::string>{"1", "1", "0"} : tokens;
  double rate = 1, pitch = 0;
  if (!finite_number(values[0], rate)) rate = 1;
  if (!finite_at(values, 2, pitch)) pitch = 0;
  if (markers.empty() && std::fabs(rate - 1) <= kEps && std::fabs(pitch) <= kEps) return true;

  // 7. The plug-in; 8. refusals.
  const std::string plugin = plugin_of(values);
  // Told by the name, so Varispeed given through the switch is treated in the same way.
  const bool varispeed = plugin == kVarispeed;
  std::string refusal;
  // The first refusal that applies is the one reported.
  if (sysutil::env_is_zero("FALTRIX_ELASTIC")) {
    refusal = kNotWritten;
  } else if (std::fabs(pitch) > kEps && varispeed) {
    refusal = kVarispeedPitch;
  } else if (std::fabs(pitch) > 24.5) {
    // The limit tested is 24.5 and not 24, because up to there the nearest whole semitone is still
    // 24 and the rest goes into the cents.
    refusal = kPitchTooFar;
  } else if (channels >= 3) {
    refusal = compat::format(kWide, dec(channels));
  } else if (rate < 0.25 || rate > 4.0) {
    // plan_rate_only relies on these bounds when it multiplies the length by the rate and when it
    // divides by the rate.
    refusal = kRateRange;
  } else if (!track.elastic_plugin.empty() && track.elastic_plugin != plugin) {
    // The track takes its plug-in from its first accepted item; later items have to need the same
    // one.
    refusal = compat::format(kOtherPlugin, varispeed ? "keep" : "do not keep",
                             varispeed ? "does not" : "does");
  } else if (!markers.empty() && !markers_taught(markers)) {
    refusal = kBadMarkers;
  }

  // 9. The description of the stretch.
  const std::string& rate_text = values[0];
  std::string description =
      compat::format(kDescription, rate_text, values.size() >= 3 ? values[2] : std::string("0"));
  if (!markers.empty())
    description += compat::format(kMarkerCount, compat::str_u64(markers.size()));
  if (!refusal.empty()) {
    item.reason = description + ": " + refusal;
    return false;
  }

  Accepted plan;
  if (markers.empty()) {
    // 10. Rate only.
    bool stop = false;
    if (!plan_rate_only(item, rate, rate_text, file_frames, label, notes, may_loop, plan, stop))
      return false;
    // No loop file may be made: the item stays unplanned, which is not a refusal.
    if (stop) return true;
  } else {
    // 11. Markers, as a map from places in the take's playing time to places in the file.
    const double R = static_cast<double>(rate_hz);
    // The playing time of the item in seconds: 96000 frames at 48000 Hz and rate 2 take up 4
    // seconds of the take.
    const double Lp = static_cast<double>(item.length) / R * rate;
    std::vector<Point> points;
    for (const std::vector<double>& m : markers) points.push_back({m[0], m[1]});
    const double first_place = points.front().place;
    const double last_place = points.back().place;
    // Past its last marker the take runs on at slope 1: with a last marker at (3, 2) and 4 seconds
    // to play, (4, 3) is added. This point lies at the clip's end and so does not become a node.
    if (last_place < Lp - 1e-6)
      points.push_back({Lp, Lp - points.back().place + points.back().file});
    if (first_place > 1e-6) {
      item.reason = description + ": " +
                    compat::format(kUncovered, first_place, last_place, Lp) + kUncoveredTail;
      return false;
    }
    // Start and end are rounded separately and their difference is the length played, so the clip
    // ends exactly on the rounded end frame.
    std::int64_t start = 0, end = 0;
    if (!frames_half_even(file_place_at(points, 0) * R, start) ||
        !frames_half_even(file_place_at(points, Lp) * R, end)) {
      item.reason = description + kMarkersBeyond;
      return false;
    }
    const std::int64_t played = end - start;
    for (const Point& point : points) {
      // Dividing by the rate turns playing time into track time: a marker at 2 seconds, at rate 2
      // and 48000 Hz, lies at clip frame 48000.
      std::int64_t clip = 0, file = 0;
      if (!frames_half_even(point.place / rate * R, clip) || !frames_half_even(point.file * R, file))
        continue;  // past every clip frame and every file frame: never a node
      const std::int64_t offset = file - start;
      // Nodes lie strictly inside both the clip and the part of the file it plays; the two ends
      // are added to the warp map later.
      if (!(0 < clip && clip < item.length && 0 < offset && file < end)) continue;
      // Two close markers can round to the same frame. The later one is skipped, so the nodes keep
      // rising strictly in both values.
      if (!plan.nodes.empty() &&
          !(clip > plan.nodes.back().first && offset > plan.nodes.back().second))
        continue;
      plan.nodes.emplace_back(clip, offset);
    }
    if (end > file_frames || start < 0 || played < 1) {
      std::string text = compat::format(kMarkersPast, dec(start), dec(end), dec(file_frames));
      item.reason = description + text;
      return false;
    }
    plan.start = start;
    plan.played = played;
  }

  // 12. The accepted plan.
  track.elastic_plugin = plugin;
  if (markers.empty()) {
    // An item that is only pitched gets no stretch note. The percentage is the track length
    // against the file length: rate 2 gives 50.0000%. Varispeed is filed as different because the
    // pitch moves with the speed.
    if (std::fabs(rate - 1) > kEps) {
      const std::string percent = compat::format("%.4f%%", 100.0 / rate);
      push_filed(notes, varispeed ? kNoteDifferently : kNoteFaithful,
                        compat::format(kStretchNote, who, rate_text,
                                       varispeed ? kPitchNotKept : "", percent) +
                            plugin + kStretchNoteTail);
    }
  } else {
    // The count of places is the nodes plus the clip's two ends.
    push_filed(notes, kNoteFaithful,
                      compat::format(kWarpNote, who, compat::str_u64(markers.size()),
                                     compat::str_u64(plan.nodes.size() + 2)) +
                          plugin + kWarpNoteTail);
  }
  if (std::fabs(pitch) > kEps) {
    const compat::RoundedInt semis = compat::round_to_int_text(pitch);
    const auto whole = static_cast<std::int64_t>(semis.whole);
    const std::int64_t cents = semis.hundredths;
    const std::string text = compat::format(kPitchText, pitch, whole, cents);
    // The clip's pitch holds whole cents. A shift of 2.345 semitones is 0.005 away from the
    // nearest cent, so its note is filed as different and says so; 2.34 counts as exact.
    const bool exact =
        std::fabs(static_cast<double>(cents) / 100 + static_cast<double>(whole) - pitch) <= 5e-4;
    push_filed(notes, exact ? kNoteFaithful : kNoteDifferently,
                      compat::format(kPitchNote, who, text, plugin) + (exact ? "" : kNearestCent));
  }
  item.source_start = plan.start;
  item.source_length = plan.played;
  item.warp_nodes = plan.nodes;
  item.semitones = pitch;
  item.elastic_plugin = plugin;
  // Kept so that stretched_source_pos can tell how far the item's start has moved since.
  item.planned_place = item.place;
  // The map holds frames of the file itself, while warp_nodes count from the start. With start
  // 100, 200 frames played over 400 and a node (100, 80), it becomes (0, 100), (100, 180), (400,
  // 300).
  item.warp_map.clear();
  item.warp_map.emplace_back(0, plan.start);
  for (const auto& node : plan.nodes) item.warp_map.emplace_back(node.first, plan.start + node.second);
  item.warp_map.emplace_back(item.length, plan.start + plan.played);
  return true;
}

// Works out the source again after the item's place or length has changed. With the map (0, 100),
// (400, 300), a start moved 100 frames later and a length of 200 give file frames 150 to 250, so
// source_start is 150 and source_length 100. The map and the planned place are left alone, so each
// call starts from the original plan and rounding does not add up. On false the item is unchanged.
bool stretched_source_pos(PlanItem& item) {
  // Without a plan there is nothing to move, which counts as success.
  if (item.source_length == 0 || item.warp_map.empty()) return true;
  const std::int64_t d = item.place - item.planned_place;
  const std::int64_t c = item.length;
  const auto& map = item.warp_map;
  std::int64_t a = 0, b = 0;
  if (!frames_half_even(warp_file_at(map, static_cast<double>(d)), a) ||
      !frames_half_even(warp_file_at(map, static_cast<double>(d) + static_cast<double>(c)), b))
    return false;
  std::vector<std::pair<std::int64_t, std::int64_t>> nodes;
  // A map of two entries holds only the clip's ends: the stretch is even and has no nodes.
  if (map.size() > 2) {
    for (std::size_t i = 1; i + 1 < map.size(); ++i) {
      const std::int64_t place = map[i].first;
      const std::int64_t file = map[i].second;
      // Only nodes strictly inside the new bounds stay; they are counted again from the new clip
      // start and the new file start.
      if (!(d < place && place < d + c && a < file && file < b)) continue;
      if (!nodes.empty() && !(place - d > nodes.back().first && file - a > nodes.back().second))
        continue;
      nodes.emplace_back(place - d, file - a);
    }
  }
  // Outside the map the file frame stays at its first or last entry, so a clip moved wholly past
  // the end gets the same frame twice and plays nothing.
  if (a >= b) return false;
  item.source_start = a;
  item.source_length = b - a;
  item.warp_nodes = std::move(nodes);
  return true;
}

std::string rate_notes(std::string_view stretch_lines) {
  std::string result;
  for (const TokenLine& piece : stretch_pieces(stretch_lines)) {
    double v = 0;
    // The pieces still hold their keyword here, so the rate is token 1 and the pitch token 3, one
    // higher than in playrate_tokens.
    if (piece[0] == kPlayrate && piece.size() >= 2 && finite_number(piece[1], v) &&
        std::fabs(v - 1) > kEps) {
      // A rate replaces whatever was found before it, while pitch and markers are taken only if
      // nothing was found yet. "SM 0 0|PLAYRATE 2 1 0" therefore gives "played at rate 2".
      result = kRatePlayed + piece[1];
    } else if (result.empty() && piece[0] == kPlayrate && piece.size() >= 4 &&
               finite_number(piece[3], v) && std::fabs(v) > kEps) {
      result = compat::format(kRatePitch, piece[3]);
    } else if (result.empty() && piece[0] == kSm) {
      result = kRateMarkers;
    }
  }
  return result;
}

}  // namespace korrin
