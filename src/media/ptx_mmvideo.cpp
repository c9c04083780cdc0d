// Module mmvideo: flattening a video track's overlapping items.
//
// The track is cut at the start and end of every played item; in each span between two cuts
// the played item on top at the span's start wins it. Spans a played item wins one after
// another, showing consecutive frames of the file, merge back into one clip, so an item cut
// nowhere stays one clip. Positions are whole frames; sums saturate at the 64-bit limits, so
// no placement, however far out, makes the arithmetic wrap.
#include "media/ptx_mmvideo.h"

#include <algorithm>
#include <limits>

#include "runtime/ptx_compat.h"
#include "record/ptx_notes.h"

namespace korrin {

namespace {

// Turns one track's placements and tags into working records, sweeps the cuts from left to right,
// and fills two results side by side: the flattened track and, on each record, the pieces it won
// and the records that hid it. The notes are worded only after the sweep, because they need every
// piece and every cover. The track's plan is left alone until the end, so a false return changes
// nothing. Two small helpers for ordering placements and finding token lines close the file and
// take no part in the sweep.
constexpr const char* kEnding =
    ", as REAPER shows it (a Pro Tools video track holds no overlapping clips; the movie itself "
    "is whole)";
constexpr const char* kUnplayed = "Video (%s): on lane %ld, which REAPER does not play: not on the video track";
constexpr const char* kCovered = "Video (%s): covered all its length by %s: not on the video track";
constexpr const char* kTrimmed = "Video (%s): trimmed to %s, where %s covers it";
constexpr const char* kPieces = "Video (%s): written as %lu clips, %s, where %s covers it";
constexpr const char* kAnotherItem = "another video item";
// Used only to word seconds in the notes; the clips stay in frames whatever the rate.
constexpr double kDefaultRate = 30;
constexpr std::size_t kNamedCovers = 3;

// A sum overflows only when both operands have the same sign, so the sign of b tells which limit
// was passed.
std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A stretch of the track that one item won, in track frames with the end excluded; the file's
// frames are kept only in the placements.
struct Piece {
  std::int64_t position = 0;
  std::int64_t length = 0;
};

// Filled by position in video_clips, so the order of the fields must match the initializer there.
struct Record {
  std::int32_t lane = 0;
  bool played = false;
  std::uint64_t item = 0;
  std::int64_t position = 0;
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::vector<Piece> pieces;
  // Indices into the records, not item numbers, in the order the winners were first met.
  std::vector<std::size_t> covered_by;

  std::int64_t end() const { return add(position, length); }
  // The end is excluded: items that only touch do not cover each other, and an item of length zero
  // covers nothing.
  bool covers(std::int64_t at) const { return position <= at && at < end(); }
};

bool overlap(const Record& i, const Record& k) { return i.position < k.end() && k.position < i.end(); }

// Whether a wins over b at a cut: the higher lane, then the later position, then the later end,
// then the smaller item.
bool beats(const Record& a, const Record& b) {
  if (a.lane != b.lane) return a.lane > b.lane;
  if (a.position != b.position) return a.position > b.position;
  if (a.end() != b.end()) return a.end() > b.end();
  return a.item < b.item;
}

std::string label_of(const mm2ptx::VideoPlan& plan, std::uint64_t item) {
  return item < plan.items.size() ? plan.items[item].label : std::string();
}

// With five covers the text reads "A and B and C and 2 more".
std::string covered_by_text(const mm2ptx::VideoPlan& plan, const std::vector<Record>& records,
                            const Record& r) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < r.covered_by.size() && i < kNamedCovers; ++i) {
    const std::uint64_t item = records[r.covered_by[i]].item;
    names.push_back(item < plan.items.size() ? plan.items[item].label : kAnotherItem);
  }
  std::string text = compat::join(names, " and ");
  if (r.covered_by.size() > kNamedCovers)
    text += " and " + compat::str_u64(r.covered_by.size() - kNamedCovers) + " more";
  return text;
}

std::string ranges_text(const Record& r, double rate) {
  std::vector<std::string> ranges;
  for (const Piece& p : r.pieces)
    ranges.push_back(compat::format("%.3f-%.3f s", static_cast<double>(p.position) / rate,
                                    static_cast<double>(add(p.position, p.length)) / rate));
  return compat::join(ranges, ", ");
}

// The note of one record, or empty when it is written whole.
std::string note_of(const mm2ptx::VideoPlan& plan, const std::vector<Record>& records, const Record& r,
                    double rate) {
  const std::string label = label_of(plan, r.item);
  // Must come before the piece tests: an unplayed item never gets a piece and would otherwise be
  // reported as covered.
  if (!r.played) return compat::format(kUnplayed, label, r.lane);
  if (r.pieces.size() == 1 && r.pieces[0].position == r.position && r.pieces[0].length == r.length) return "";
  const std::string by = covered_by_text(plan, records, r);
  if (r.pieces.empty()) return compat::format(kCovered, label, by);
  if (r.pieces.size() == 1) return compat::format(kTrimmed, label, ranges_text(r, rate), by);
  return compat::format(kPieces, label, r.pieces.size(), ranges_text(r, rate), by);
}

}  // namespace

namespace mmvideo {

bool video_clips(const mm2ptx::VideoPlan& plan, const VideoTrackPlan& in, VideoTrackPlan& out,
                 std::vector<std::string>& notes) {
  // Placement k and tag k describe the same clip, so lists of different lengths cannot be paired.
  if (in.placements.size() != in.tags.size() || in.placements.empty()) return false;
  std::vector<Record> records;
  for (std::size_t k = 0; k < in.placements.size(); ++k) {
    const VideoPlacement& p = in.placements[k];
    const VideoItemTag& t = in.tags[k];
    records.push_back({t.lane, t.played, t.item, p.position, p.start, p.length, {}, {}});
  }
  bool any = false;
  // Unplayed items count here too: a played item overlapping an unplayed one is enough to flatten
  // the track.
  for (std::size_t i = 0; i < records.size() && !any; ++i)
    for (std::size_t k = i + 1; k < records.size() && !any; ++k) any = overlap(records[i], records[k]);
  if (!any) return false;

  // Built apart from out, so in may be the same object as out.
  VideoTrackPlan flat;
  flat.name = in.name;
  std::vector<std::int64_t> cuts;
  for (const Record& r : records)
    if (r.played) {
      cuts.push_back(r.position);
      cuts.push_back(r.end());
    }
  std::sort(cuts.begin(), cuts.end());
  // Equal cuts would give spans of length zero, and so empty clips.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  // Every played start and end is a cut, so the items covering a cover the whole span. Example: A
  // at 0-100 on lane 0 and B at 40-60 on lane 1 give the cuts 0, 40, 60, 100; A wins 0-40 and
  // 60-100, B wins 40-60. With nothing played there are no cuts, and the flattened track has no
  // clips.
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const std::int64_t a = cuts[c];
    const std::int64_t b = cuts[c + 1];
    std::size_t winner = records.size();
    for (std::size_t k = 0; k < records.size(); ++k)
      if (records[k].played && records[k].covers(a) && (winner == records.size() || beats(records[k], records[winner])))
        winner = k;
    if (winner == records.size()) continue;  // a gap: nothing plays here
    Record& w = records[winner];
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (k == winner || !records[k].covers(a)) continue;
      std::vector<std::size_t>& list = records[k].covered_by;
      // A winner may take several spans over the same item; the search keeps it from being named
      // twice.
      if (std::find(list.begin(), list.end(), winner) == list.end()) list.push_back(winner);
    }
    const std::int64_t length = sub(b, a);
    // The file start moves on by as many frames as the cut lies into the item: position 100, start
    // 20, cut at 130 gives start 50.
    const VideoPlacement piece{a, add(w.start, sub(a, w.position)), length, false};
    if (!flat.placements.empty()) {
      VideoPlacement& last = flat.placements.back();
      // The last test ties the clip to this same item: without it, two items lying end to end and
      // showing consecutive frames would merge, and the second would get no piece and be noted as
      // covered.
      if (add(last.position, last.length) == a && add(last.start, last.length) == piece.start &&
          !w.pieces.empty() && add(w.pieces.back().position, w.pieces.back().length) == a) {
        last.length = add(last.length, length);
        // The record's piece grows with the clip; an item whose spans all merge then equals its
        // original and gets no note.
        w.pieces.back().length = add(w.pieces.back().length, length);
        flat.tags.back().lane = w.lane;
        continue;
      }
    }
    flat.placements.push_back(piece);
    flat.tags.push_back({w.item, w.lane, true});
    w.pieces.push_back({a, length});
  }

  // A rate of zero or below would spoil the division into seconds.
  const double rate = plan.frame_rate > 0 ? plan.frame_rate : kDefaultRate;
  for (const Record& r : records) {
    const std::string note = note_of(plan, records, r, rate);
    if (!note.empty()) notes.push_back(tag_note(note + kEnding, kNoteDifferently));
  }
  out = std::move(flat);
  return true;
}

}  // namespace mmvideo

// Strict: equal placements give false both ways, as std::sort requires of a comparison.
bool video_placement_order(const VideoPlacement& a, const VideoPlacement& b) {
  if (a.position != b.position) return a.position < b.position;
  if (a.start != b.start) return a.start < b.start;
  return a.length < b.length;
}

// The result points into lines, so it is good only while that vector lives unchanged.
const TokenLine* find_token_line(const std::vector<TokenLine>& lines, std::string_view name) {
  for (const TokenLine& line : lines)
    if (!line.empty() && line.front() == name) return &line;
  return nullptr;
}

}  // namespace korrin
