// Module addfades: what the placement reads before it writes a fade: the length of every audio
// file, the rows of a lane, and a clip's length on the track and its rate at an edge.
#include <exception>
#include <string>

#include "clips/ptx_addfades.h"

namespace korrin {

namespace {

// Reads lanes strictly and measures clips, so that the placement works only on forms it can write
// back. read_playlist_rows checks a lane's frame before its rows, then ties each row to a clip
// record or a fade record by number. clip_length_on_track and clip_edge_rate both go through
// stretched_with_span, so a clip with an unread stretch map is refused whichever is called first.
// Form errors are refusals, while a missing 0x1001 and a division by zero are reported as crashes.
constexpr const char* kNoFacts = "IndexError: list index out of range";
constexpr const char* kFactsNot31 = "a 0x1001 is not 31 bytes";
constexpr const char* kLaneForm = "the 0x1052 of %s is not name and count, 0x1050s, a run";
constexpr const char* kLaneCount = "the 0x1052 of %s: the count is not the number of 0x1050";
constexpr const char* kLaneEnd = "the 0x1052 of %s does not end 01 00 (a track in ticks?): not taught";
constexpr const char* kRowForm = "a 0x1050 of %s is not one 0x104f and a run";
constexpr const char* kRowRun = "a row of %s is not the 35-byte form: not taught";
constexpr const char* kRowClip = "a row of %s names clip %s of %s";
constexpr const char* kRowFade =
    "a row of %s names fade %s, which the fade list does not hold in a form that was taught";
constexpr const char* kRowOther =
    "track %s holds a row that is neither a plain clip nor a fade (kind %s, then %s): not taught";
// A stretch map whose form the clip list reader was not taught leaves the clip's played length
// unknown; measuring it as -1 samples would place fades on a length that is not the clip's.
constexpr const char* kMapUnread =
    "the clip %s has a stretch map of a form not taught: its length on the track is not known";
constexpr const char* kZeroDivision = "ZeroDivisionError: float division by zero";

constexpr std::int32_t kFileList = 0x1004;
constexpr std::int32_t kFile = 0x1003;
constexpr std::int32_t kFileFacts = 0x1001;
constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kRowBody = 0x104f;

constexpr std::size_t kFactsLength = 31;
// The file length is the 8 bytes from 6 to 13, read as an unsigned little-endian number.
constexpr std::size_t kFileLengthAt = 6;
constexpr std::size_t kRowRunLength = 35;
// Within the 35 bytes of a row, the number is at 2 to 5, the position at 7 to 14 and the kind at
// 15. Bytes 16 to 34 are not looked at.
constexpr std::size_t kRowNumberAt = 2;
constexpr std::size_t kRowPositionAt = 7;
constexpr std::size_t kRowKindAt = 15;

constexpr std::uint32_t kClipRow = 3;
constexpr std::uint32_t kFadeRow = 1;
// The explicit lengths matter: this ending starts with a zero byte and would become an empty
// string without one. Clip and fade endings differ only in that first byte.
const Bytes kClipRowEnd("\x00\x01\x01", 3);
const Bytes kFadeRowEnd("\x01\x01\x01", 3);
const Bytes kLaneTail("\x01\x00", 2);

[[noreturn]] void refuse(std::string message) {
  compat::refuse_unless(false, message);
  std::terminate();  // not reached: refuse_unless(false, ...) always throws
}

// A stretched clip whose map was read and has a played length.
bool stretched_with_span(const ClipRecord& clip) {
  // A negative span marks a map that was not read. This test must come before the next line, which
  // would take such a span for a real length.
  if (clip.stretched && clip.stretch_span < 0)
    refuse(compat::format(kMapUnread, compat::repr_str(clip.name)));
  // A stretched clip with span 0 answers false and is measured by its length in the file at rate
  // 1.0.
  return clip.stretched && clip.stretch_span != 0;
}

BigInt length_in_file(const ClipRecord& clip) {
  return BigInt::from_digits(clip.length.digits, false);
}

}  // namespace

std::vector<BigInt> read_file_list(const Tree& tree) {
  const Node* list = tree.find_top_level(kFileList);
  std::vector<BigInt> out;
  // One entry is added per 0x1003 and none is skipped, because check_request uses a clip's file
  // number as an index into this list.
  for (const Node* file : ptxtree::children_with_id(*list, kFile)) {
    const std::vector<Node*> facts = ptxtree::children_with_id(*file, kFileFacts);
    if (facts.empty()) compat::crash(kNoFacts);
    const auto& run = ptxtree::run_at(*facts.front(), 0, "0x1001")->data;
    compat::refuse_unless(run.size() == kFactsLength, kFactsNot31);
    out.push_back(BigInt::from_bytes_le(std::string_view(run).substr(kFileLengthAt, 8)));
  }
  return out;
}

std::vector<PlaylistRow> read_playlist_rows(const Node& playlist, std::string_view track_name,
                                            const ClipList& clips,
                                            const std::vector<SessionFade>& fades,
                                            const std::vector<bool>& read) {
  std::vector<PlaylistRow> rows;
  const Parts& parts = playlist.parts;
  // A lane of a single part yields no rows, without a look at its name or count. write_fades then
  // refuses it for holding no clip.
  if (parts.size() == 1) return rows;
  const std::string name = compat::repr_bytes(track_name);
  // The size test comes first so that front and back exist. A well-formed lane has two parts more
  // than rows: 5 parts mean 3 rows.
  bool shaped = parts.size() >= 2 && !parts.front()->is_block() && !parts.back()->is_block();
  for (std::size_t i = 1; shaped && i + 1 < parts.size(); ++i)
    shaped = parts[i]->is_block() && parts[i]->ctype == kRow;
  if (!shaped) refuse(compat::format(kLaneForm, name));
  const std::uint64_t count = parts.size() - 2;
  // The bound keeps the cast from cutting the count short. The whole first run is compared, so
  // extra bytes after the count are refused too; rebuild_lane would drop them.
  if (count > 0xffffffffu ||
      parts.front()->data != ptxtree::write_pt_string(track_name) +
                                  compat::pack_u32_le(static_cast<std::uint32_t>(count)))
    refuse(compat::format(kLaneCount, name));
  if (parts.back()->data != kLaneTail) refuse(compat::format(kLaneEnd, name));

  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    Node* row = parts[i];
    const std::vector<Node*> bodies = ptxtree::children_with_id(*row, kRowBody);
    if (bodies.size() != 1 || row->parts.empty() || row->parts.back()->is_block())
      refuse(compat::format(kRowForm, name));
    const auto& run = ptxtree::run_at(*bodies.front(), 0, "0x104f")->data;
    // The length is tested first, which makes the fixed offsets here and below valid.
    if (run.size() != kRowRunLength || static_cast<std::uint8_t>(run[0]) > 1 || run[1] != '\0' ||
        run[6] != '\0')
      refuse(compat::format(kRowRun, name));
    PlaylistRow entry;
    entry.row = row;
    entry.kind = static_cast<std::uint8_t>(run[kRowKindAt]);
    entry.number = compat::read_u32_le(run.data() + kRowNumberAt);
    entry.position = BigInt::from_bytes_le(std::string_view(run).substr(kRowPositionAt, 8));
    const auto& end = row->parts.back()->data;
    // Kind byte and closing run must both match. A row of kind 3 with a fade's ending falls
    // through to the last refusal.
    if (entry.kind == kClipRow && end == kClipRowEnd) {
      if (entry.number >= clips.size())
        refuse(compat::format(kRowClip, name, compat::str_u64(entry.number),
                              compat::str_u64(clips.size())));
      // The row keeps a pointer to the clip record, so the records must outlive the rows.
      entry.clip = clips[entry.number];
    } else if (entry.kind == kFadeRow && end == kFadeRowEnd) {
      // Both vectors are checked for size before the flag is read. The flag stops the empty record
      // that stands in for an unreadable fade from being used as a real one.
      if (entry.number >= fades.size() || entry.number >= read.size() || !read[entry.number])
        refuse(compat::format(kRowFade, name, compat::str_u64(entry.number)));
      entry.fade = fades[entry.number];
      entry.is_fade = true;
    } else {
      refuse(compat::format(kRowOther, name, compat::str_u64(entry.kind), compat::hex(end)));
    }
    rows.push_back(std::move(entry));
  }
  return rows;
}

namespace addfades {

BigInt clip_length_on_track(const ClipRecord& clip) {
  // The span counts track samples and the other length file samples; they agree only when nothing
  // is stretched.
  if (stretched_with_span(clip)) return BigInt::from_i64(clip.stretch_span);
  return length_in_file(clip);
}

double clip_edge_rate(const ClipRecord& clip, bool at_end) {
  if (!stretched_with_span(clip)) return 1.0;
  // The map becomes a line of (track, file) points from (0, 0) through the nodes to (span, file
  // length). With a span of 2000, a file length of 3000 and a node at (500, 1000), the start rate
  // is 1000 / 500 = 2.0 and the end rate 2000 / 1500, about 1.33.
  std::vector<std::pair<BigInt, BigInt>> points;
  points.emplace_back(BigInt(), BigInt());
  for (const auto& [place, sample] : clip.stretch_nodes)
    points.emplace_back(BigInt::from_i64(place), BigInt::from_i64(sample));
  points.emplace_back(BigInt::from_i64(clip.stretch_span), length_in_file(clip));
  // Picks the first or the last segment. Without nodes there are two points, and both choices give
  // the same segment.
  const std::size_t from = at_end ? points.size() - 2 : 0;
  // The difference is taken in whole numbers before the conversion, so large places do not lose
  // their low digits to rounding first.
  const double dx = (points[from + 1].first - points[from].first).to_float();
  // Reached when, for example, a node lies at place 0 or at the span itself. Floating-point
  // division would give infinity or NaN instead of stopping.
  if (dx == 0) compat::crash(kZeroDivision);
  const double dy = (points[from + 1].second - points[from].second).to_float();
  return dy / dx;
}

}  // namespace addfades
}  // namespace korrin
