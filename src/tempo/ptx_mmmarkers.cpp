// Module mmmarkers: the markers plan of a middle model.
#include "tempo/ptx_mmmarkers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "runtime/ptx_sysutil.h"
#include "tempo/ptx_markercolors.h"

namespace korrin {

namespace {

// Turns a project's MARKER lines into memory locations at sample positions, with a request string
// for each and notes on what changed. plan() makes the REAPER text, gathers the MARKER lines
// directly under the root and hands them to read_markers(), which reads them, pairs the region
// lines, sorts the records and converts them one by one. An unreadable line sets the refusal
// before any location exists, while a location that cannot be written costs only itself and a
// note. The lists of locations, requests and planned records grow together, so one index means the
// same location in each.
constexpr std::int32_t kRegionFlag = 1;
// A project colour counts only with this bit set. The three bytes below it are red, green and blue
// from the lowest up, so 0x10010ff is red 255, green 16, blue 0.
constexpr std::int32_t kHasColour = 0x1000000;
constexpr std::size_t kLongestName = 255;
// In samples: a time this close to its whole sample gets no note about the difference.
constexpr double kSampleSlack = 0.001;
// The first sample a session's locations cannot hold (the marker step refuses it and beyond).
constexpr double kSampleLimit = 4611686018427387904.0;  // 2^62
constexpr std::size_t kMarkerColours = 16;

// A finite value truncated toward zero and wrapped to 32 bits, as a 32-bit integer holds it.
std::int32_t int32_of(double v) {
  // Taking the remainder first keeps the value small enough for the 64-bit cast. 4294967297.0
  // becomes 1, and -1.0 becomes 0xffffffff, which is -1 again.
  const double wrapped = std::fmod(std::trunc(v), 4294967296.0);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped) & 0xffffffffLL));
}

bool finite_value(const std::string& token, double& out) {
  return compat::parse_float(token, out) && std::isfinite(out);
}

std::string kind_word(std::int32_t kind) { return kind == 1 ? "region" : "marker"; }
std::string default_name(std::int32_t kind, std::int32_t id) {
  return (kind == 1 ? "Region" : "Marker") + compat::format(" %ld", id);
}

// The 0xRRGGBB text of a colour, with a leading '#'.
std::string hex_colour(const ptcolors::Rgb& c) {
  return compat::format("#%02lx%02lx%02lx", c.r, c.g, c.b);
}

// Reads one MARKER line's tokens into a marker or a region line; false with the refusal set.
bool read_line(const std::vector<std::string>& t, std::vector<MarkerRecord>& records,
               std::map<std::int32_t, std::vector<MarkerRecord>>& region_lines,
               std::string& refusal) {
  // The caller has made sure that t holds at least two tokens, so t[0] and t[1] need no size check
  // here.
  double id = 0;
  if (!finite_value(t[0], id)) {
    refusal = "MARKER id is not a number: " + compat::repr_os_str(t[0]);
    return false;
  }
  double position = 0;
  if (!finite_value(t[1], position)) {
    refusal = "MARKER position is not a number: " + compat::repr_os_str(t[1]);
    return false;
  }
  double flags = 0;
  // Flags and colour are optional: a line without them keeps the zeros and reads as a marker with
  // no colour.
  if (t.size() > 3 && !compat::parse_finite_float(t[3], flags)) {
    refusal = "MARKER flags is not a number: " + compat::repr_os_str(t[3]);
    return false;
  }
  double colour = 0;
  if (t.size() > 4 && !compat::parse_finite_float(t[4], colour)) {
    refusal = "MARKER color is not a number: " + compat::repr_os_str(t[4]);
    return false;
  }
  // Start and end both take the position; for a region line merge_regions() widens the span later.
  MarkerRecord r{0, int32_of(id), position, position, t.size() > 2 ? t[2] : Bytes(),
                 int32_of(colour)};
  if (int32_of(flags) & kRegionFlag) {
    r.kind = 1;
    // The two lines of a region may stand apart in the project, so they are collected by id and
    // paired only after all lines are read.
    region_lines[r.id].push_back(std::move(r));
  } else {
    records.push_back(std::move(r));
  }
  return true;
}

// The regions of the region lines, an id at a time; a region id that is not one start and one
// end gets its note and no record.
void merge_regions(const std::map<std::int32_t, std::vector<MarkerRecord>>& region_lines,
                   std::vector<MarkerRecord>& records, std::vector<std::string>& notes) {
  for (const auto& [id, lines] : region_lines) {
    // The region starts as an empty span at its first line and grows to cover the others. The
    // first name that is not empty and the first colour that is not zero win, so lines at 8 s
    // without a name and at 2 s named "Verse" give "Verse" from 2 s to 8 s.
    MarkerRecord region{1, id, lines.front().start, lines.front().start, {}, 0};
    for (const MarkerRecord& line : lines) {
      if (region.name.empty()) region.name = line.name;
      if (region.colour == 0) region.colour = line.colour;
      region.start = std::min(region.start, line.start);
      region.end = std::max(region.end, line.start);
    }
    // Two lines at the same time fail the second test and get the note, as do one line alone or
    // three.
    if (lines.size() == 2 && region.start < region.end) {
      records.push_back(std::move(region));
      continue;
    }
    notes.push_back(compat::format("region %ld ", id) + compat::repr_os_str(region.name) + ": " +
                    std::to_string(lines.size()) + " line(s) from " +
                    compat::format_g(region.start) + " s to " + compat::format_g(region.end) +
                    " s (not a start and an end): NOT WRITTEN");
  }
}

// The marker colour number nearest the project colour, and its note when it is not the colour
// itself. Throws ptcolors::DomainError from the colour math.
std::size_t nearest_marker_colour(std::int32_t value, const std::string& label,
                                  std::vector<std::string>& notes) {
  const ptcolors::Rgb colour{value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff};
  std::size_t best = 1;
  double best_distance = 0;
  for (std::size_t n = 1; n <= kMarkerColours; ++n) {
    const double d = ptcolors::ciede2000(colour, marker_color_rgb(n));
    // The strict comparison leaves a tie with the lowest colour number; n == 1 seeds the distance.
    if (n == 1 || d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  const ptcolors::Rgb chosen = marker_color_rgb(best);
  if (chosen != colour)
    notes.push_back(label + ": color " + hex_colour(colour) +
                    " is not one of Pro Tools' 16 marker colors, written as the nearest by eye, "
                    "number " +
                    std::to_string(best) + " (" + hex_colour(chosen) + ", CIEDE2000 " +
                    compat::format_fixed(best_distance, 1) + ")");
  return best;
}

}  // namespace

bool marker_before(const MarkerRecord& a, const MarkerRecord& b) {
  // Kind leads, so markers come before regions whatever their ids. Every field takes part, so
  // records that tie are equal in each field and the unstable std::sort cannot make the order
  // depend on the input.
  return std::tie(a.kind, a.id, a.start, a.end, a.name, a.colour) <
         std::tie(b.kind, b.id, b.start, b.end, b.name, b.colour);
}

void read_markers(const std::vector<std::vector<std::string>>& lines, std::uint32_t rate,
                  MarkersPlan& out) {
  out = MarkersPlan();
  std::vector<MarkerRecord> records;
  std::map<std::int32_t, std::vector<MarkerRecord>> region_lines;
  for (const std::vector<std::string>& tokens : lines) {
    if (tokens.size() < 2) continue;
    // Nothing has been planned yet, so a refused plan has no locations and no requests.
    if (!read_line(tokens, records, region_lines, out.refusal)) return;
  }
  merge_regions(region_lines, records, out.notes);
  std::sort(records.begin(), records.end(), marker_before);

  // These point into records, which must not be changed or sorted again from here on.
  std::vector<const MarkerRecord*> planned;
  for (const MarkerRecord& r : records) {
    const std::string label = kind_word(r.kind) + compat::format(" %ld ", r.id) +
                              compat::repr_os_str(r.name) + " at " + compat::format_g(r.start) +
                              " s";
    // Only the start is tested, so a region that begins before zero is left out even when it ends
    // after it.
    if (r.start < 0) {
      out.notes.push_back(label + ": before the session's start: NOT WRITTEN");
      continue;
    }
    // The label keeps the project's own name for the notes, while this copy is what gets changed
    // and written.
    Bytes name = r.name;
    if (name.empty()) {
      name = default_name(r.kind, r.id);
      out.notes.push_back(label + ": no name, named " + compat::repr_os_str(name) +
                          " in the session");
    }
    std::uint64_t dropped = 0;
    Bytes cleaned = compat::drop_unwritable(name, dropped);
    if (dropped > 0) {
      out.notes.push_back(label + ": the name holds " + std::to_string(dropped) +
                          " character(s) Pro Tools does not keep (beyond the 16-bit range, or a "
                          "control character): written as " +
                          compat::repr_os_str(cleaned));
      if (cleaned.empty()) cleaned = default_name(r.kind, r.id);
    }
    name = cleaned;
    // A name longer than a location holds costs its end, not the plan: it is cut at the last
    // character boundary within 255 bytes.
    if (name.size() > kLongestName) {
      const Bytes cut = compat::utf8_prefix(name, kLongestName);
      out.notes.push_back(label + ": a marker name of more than 255 letters (" +
                          std::to_string(name.size()) + " bytes): written as its first " +
                          std::to_string(cut.size()) + " bytes, " + compat::repr_os_str(cut));
      name = cut;
    }
    const double at = r.start * rate;
    // The product can overflow to infinity. The comparisons below are negated so that such a value
    // is refused before it is turned into an integer.
    const double end_at = r.end * rate;
    // A time so late that no sample of a session reaches it costs that location only.
    if (!(at < kSampleLimit) || !(end_at < kSampleLimit)) {
      out.notes.push_back(label + ": later than the last sample a session holds: NOT WRITTEN");
      continue;
    }
    const BigInt start = int_from_float(at);
    if (std::fabs(at - start.to_float()) > kSampleSlack)
      out.notes.push_back(label + ": " + compat::format_fixed(at, 4) + " samples, written as " +
                          start.to_decimal());
    // A marker ends where it starts, and has_end is set for it too.
    BigInt end = start;
    if (r.kind == 1) {
      end = int_from_float(end_at);
      // Compared after conversion to samples, since two different times can land on one sample: at
      // 48000 Hz a region from 0 to 0.00001 s spans 0.48 samples.
      if (!(start < end)) {
        out.notes.push_back(label + ": shorter than a sample: NOT WRITTEN");
        continue;
      }
    }
    PlannedLocation location{name, start, end, 1, 0, BigInt()};
    // A region named Verse from 2 s to 8 s at 48000 Hz with colour 3 gives
    // "Verse@96000-384000:c3".
    std::string request = name + "@" + start.to_decimal();
    if (r.kind == 1) request += "-" + end.to_decimal();
    if (r.colour & kHasColour) {
      const std::size_t number = nearest_marker_colour(r.colour, label, out.notes);
      location.has_colour = 1;
      location.colour = BigInt::from_u64(number);
      request += ":c" + std::to_string(number);
    }
    out.locations.push_back(std::move(location));
    out.requests.push_back(std::move(request));
    planned.push_back(&r);
  }
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const MarkerRecord& r = *planned[i];
    // A marker whose id is already its place in the session needs no note. With markers 1, 2 and 5
    // the third becomes location 3 and is noted; a region is noted in any case.
    if (r.kind == 0 && r.id == static_cast<std::int64_t>(i + 1)) continue;
    out.notes.push_back(kind_word(r.kind) + compat::format(" %ld ", r.id) +
                        compat::repr_os_str(out.locations[i].name) + " is memory location " +
                        std::to_string(i + 1) +
                        " in the session (markers in the order of their ids, then regions in "
                        "the order of theirs)");
  }
}

namespace mmmarkers {

// A refused project still returns true, so callers have to look at out.refusal as well as at the
// result.
bool plan(std::string_view model, std::uint32_t rate, MarkersPlan& out, std::string& error) {
  sysutil::TimedStage stage("mmmarkers:plan");
  out = MarkersPlan();
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  // lines refers to what this handle holds, so the handle has to stay in scope as long as lines is
  // used.
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  std::vector<std::vector<std::string>> marker_lines;
  std::int64_t depth = 0;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    // The root's own opening line brings depth to 1, so a MARKER line inside any nested block is
    // passed over.
    if (!first.empty() && first[0] == '<') {
      ++depth;
    } else if (first == ">") {
      --depth;
    } else if (depth == 1 && first == "MARKER") {
      marker_lines.emplace_back(tokens.begin() + 1, tokens.end());
    }
  }
  read_markers(marker_lines, rate, out);
  return true;
}

}  // namespace mmmarkers
}  // namespace korrin
