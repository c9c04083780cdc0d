// Module addfades: placing fades in the lanes of one name. Each request is checked against the
// clip rows of each lane (the clips it hangs on, their lengths on the track, the file material a
// crossfade plays beyond the clips' edges), then written as a record at the end of the fade
// list and a fade row beside its clips; the lane is rebuilt from its rows at the end.
#include <exception>
#include <string>

#include "clips/ptx_addfades.h"

namespace korrin {

namespace {

// Turns checked requests into new records and lane rows, working on one lane at a time.
// write_fades first reads the fade list, clips and file lengths, then per lane reads its rows and
// runs check, pack, read back and insert for each request. The growing FadeList is shared by the
// lanes, so a number given in one lane is never given again in the next. Requests run in the order
// given, and a later one sees the rows an earlier one inserted. Whole-clip coverage is tested
// after the last request of a lane, just before its block is rebuilt.
constexpr const char* kListForm = "0x2630 is not a count and that many 0x262f";
constexpr const char* kLaneCount = "%s lanes (0x1052) are named %s";
constexpr const char* kNoClip = "track %s holds no clip";
constexpr const char* kNoStart = "%s clips of %s start at %s: no fade in there";
constexpr const char* kLongIn = "a fade in of %s on a clip of %s samples";
constexpr const char* kHasIn = "the clip at %s has a fade in or a crossfade at its start already";
constexpr const char* kNoEnd = "%s clips of %s end at %s: no fade out there";
constexpr const char* kLongOut = "a fade out of %s on a clip of %s samples";
constexpr const char* kHasOut =
    "the clip that ends at %s has a fade out or a crossfade at its end already";
constexpr const char* kCrossClips =
    "a crossfade at %s needs one clip that ends there and one that starts there (%s end, %s start)";
constexpr const char* kCrossBetween =
    "between the clip that ends at %s and the one that starts there lies a fade already";
constexpr const char* kCrossLong = "a crossfade of %s before and %s after %s on clips of ";
constexpr const char* kCrossLongEnd = "%s and %s samples";
constexpr const char* kCrossFile = "a clip at %s names a file the file list does not hold";
constexpr const char* kCrossBefore =
    "a crossfade %s before %s needs %s samples of %s's file before the clip's start; it has ";
constexpr const char* kCrossAfter =
    "a crossfade %s after %s needs %s samples of %s's file after the clip's end; it has ";
constexpr const char* kNoReadBack = "the record written for a %s does not read back";
constexpr const char* kCovered =
    "the fades on the clip at %s leave nothing of the clip between them (%s at its start, %s at "
    "its end, %s long): Pro Tools does not keep such a clip";
// A row's position is 8 bytes; a place past them cannot be written (a place of a clip row and
// a clip's length on the track can sum past them).
constexpr const char* kPastRow = "a fade at %s lies past the last sample a row can hold";

constexpr std::int32_t kFadeList = 0x2630;
constexpr std::int32_t kFadeBlock = 0x262f;
constexpr std::int32_t kClipList = 0x262a;
constexpr std::int32_t kLaneList = 0x1054;
constexpr std::int32_t kLane = 0x1052;
constexpr std::int32_t kRecordBlockType = 2;
constexpr std::size_t kMaxLanes = 8;
constexpr std::uint32_t kFadeRowKind = 1;  // a row's kind byte: 1 a fade, whatever its own kind
// The number fills bytes 2 to 5 of the 0x104f run and the kind is byte 15. read_playlist_rows
// reads with offsets of its own, so a change here must be made there too.
constexpr std::size_t kRowNumberAt = 2;
constexpr std::size_t kRowKindAt = 15;
const Bytes kFadeRowEnd("\x01\x01\x01", 3);
// The explicit length keeps the trailing zero byte. read_playlist_rows accepts a lane only with
// this ending, so rebuild_lane loses nothing by writing it anew.
const Bytes kLaneEnd("\x01\x00", 2);

[[noreturn]] void refuse(std::string message) {
  compat::refuse_unless(false, message);
  std::terminate();  // not reached: refuse_unless(false, ...) always throws
}

std::string dec(const BigInt& v) { return v.to_decimal(); }

// Joins the raw runs directly under the block in order and skips nested blocks, so a record split
// over several runs is read as one string.
Bytes joined_runs(const Node& block) {
  Bytes out;
  for (const Node* part : block.parts)
    if (!part->is_block()) out += part->data;
  return out;
}

// A span of 0 counts as not stretched. A negative span would pass here, but file_needed calls
// clip_edge_rate first, which refuses it.
bool stretched(const ClipRecord& clip) { return clip.stretched && clip.stretch_span != 0; }

// The samples of file a crossfade side plays past the clip's edge: the side's length at the
// clip's rate there, rounded half to even, less the one sample a stretched clip holds already.
BigInt file_needed(const ClipRecord& clip, bool at_end, const BigInt& side) {
  // At rate 1.5 a side of 300 samples needs 450, or 449 once the stretched clip's own sample is
  // taken off. A side of 5 at rate 0.5 gives 2.5, which rounds to 2 and leaves 1.
  BigInt need = int_from_float(addfades::clip_edge_rate(clip, at_end) * side.to_float());
  if (stretched(clip)) need = need - BigInt::from_u64(1);
  // The subtraction can reach -1, for a stretched clip with a side of 0 samples. Such a need
  // counts as 0.
  return need.sign != 0 ? BigInt() : need;
}

// What the requests of one lane see and change.
struct Lane {
  Node* block = nullptr;
  std::vector<PlaylistRow> rows;
};

// The fade list and the records read from it, with the next number to give.
struct FadeList {
  Node* block = nullptr;
  Node* count_run = nullptr;
  std::vector<SessionFade> records;
  // Parallel to records: both are indexed by fade number and must grow together.
  std::vector<bool> read;
};

FadeList read_fade_list(const Tree& tree) {
  FadeList list;
  list.block = tree.find_top_level(kFadeList);
  list.count_run = ptxtree::run_at(*list.block, 0, "0x2630");
  const Parts& parts = list.block->parts;
  bool shaped = list.count_run->data.size() == 4;
  // Stops at the first part that is not a 0x262f. The size test before it also guards the count
  // read below, which takes four bytes from the run.
  for (std::size_t i = 1; shaped && i < parts.size(); ++i)
    shaped = parts[i]->is_block() && parts[i]->ctype == kFadeBlock;
  if (!shaped || compat::read_u32_le(list.count_run->data.data()) != parts.size() - 1)
    refuse(kListForm);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    SessionFade fade;
    const bool read = read_fade_record(joined_runs(*parts[i]), fade);
    // A record that cannot be read does not stop the call. An empty one takes its slot so that the
    // index stays equal to the fade number, and the refusal comes only if a row of a chosen lane
    // names it.
    list.records.push_back(read ? fade : SessionFade());
    list.read.push_back(read);
  }
  return list;
}

// The index of the row among the rows.
std::size_t index_of(const std::vector<PlaylistRow>& rows, const PlaylistRow* row) {
  // The pointer must point into this same vector, since the index is a pointer difference.
  return static_cast<std::size_t>(row - rows.data());
}

// Checks one request against the lane; answers the index the new row takes and what the
// fade is called in messages.
std::size_t check_request(const Lane& lane, const FadeSpec& spec, const std::string& name,
                          const std::vector<BigInt>& files, std::string& what) {
  // The start and end pointers below hold only until the caller inserts a row, which can move the
  // vector's storage. That is why the answer is an index.
  const std::vector<PlaylistRow>& rows = lane.rows;
  const PlaylistRow* start = nullptr;
  const PlaylistRow* end = nullptr;
  std::uint64_t starts = 0;
  std::uint64_t ends = 0;
  for (const PlaylistRow& row : rows) {
    // Fade rows have no clip and are passed over, so fades at the same place do not add to the two
    // counts.
    if (row.clip == nullptr) continue;
    if (row.position == spec.place) {
      ++starts;
      start = &row;
    }
    // The end is one past the last sample, so a clip at 1000 that is 500 long ends at 1500, the
    // same place at which an adjoining clip starts.
    if (row.position + addfades::clip_length_on_track(*row.clip) == spec.place) {
      ++ends;
      end = &row;
    }
  }
  const std::string place = dec(spec.place);
  if (spec.kind == kFadeIn) {
    what = "fade in";
    // Exactly one match is demanded: with none there is nothing to shape, and with several the
    // choice would be a guess. It also makes the pointer used next non-null.
    if (starts != 1) refuse(compat::format(kNoStart, compat::str_u64(starts), name, place));
    const BigInt length = addfades::clip_length_on_track(*start->clip);
    if (length < spec.total) refuse(compat::format(kLongIn, dec(spec.total), dec(length)));
    const std::size_t at = index_of(rows, start);
    // A fade out at the same place belongs to the clip before and does not block this one. The new
    // row then goes between that fade out and the clip, giving the order out, in, clip.
    if (at > 0) {
      const PlaylistRow& before = rows[at - 1];
      if (before.is_fade && before.position == spec.place &&
          (before.fade.kind == kFadeCross || before.fade.kind == kFadeIn))
        refuse(compat::format(kHasIn, place));
    }
    return at;
  }
  if (spec.kind == kFadeOut) {
    what = "fade out";
    if (ends != 1) refuse(compat::format(kNoEnd, compat::str_u64(ends), name, place));
    const BigInt length = addfades::clip_length_on_track(*end->clip);
    if (length < spec.total) refuse(compat::format(kLongOut, dec(spec.total), dec(length)));
    const std::size_t at = index_of(rows, end);
    // A fade in at this place belongs to the clip that follows and is allowed. The new row goes
    // directly after the ending clip and thus ahead of that fade in.
    if (at + 1 < rows.size()) {
      const PlaylistRow& after = rows[at + 1];
      if (after.is_fade && after.position == spec.place &&
          (after.fade.kind == kFadeCross || after.fade.kind == kFadeOut))
        refuse(compat::format(kHasOut, place));
    }
    return at + 1;
  }
  what = "crossfade";
  if (ends != 1 || starts != 1)
    refuse(compat::format(kCrossClips, place, compat::str_u64(ends), compat::str_u64(starts)));
  const std::size_t at = index_of(rows, start);
  // The two clip rows must be neighbours. Any row between them is refused, so a second crossfade
  // at the same splice fails on the row the first one inserted.
  if (at != index_of(rows, end) + 1) refuse(compat::format(kCrossBetween, place));
  const ClipRecord& in = *start->clip;
  const ClipRecord& out = *end->clip;
  // The part before the splice is measured on the ending clip and the part after it on the
  // starting clip. With 300 before and 200 after, the ending clip must be at least 300 long on the
  // track and the starting clip at least 200.
  const BigInt post = spec.total - spec.pre;
  const BigInt length_out = addfades::clip_length_on_track(out);
  const BigInt length_in = addfades::clip_length_on_track(in);
  if (length_out < spec.pre || length_in < post)
    refuse(compat::format(kCrossLong, dec(spec.pre), dec(post), place) +
           compat::format(kCrossLongEnd, dec(length_out), dec(length_in)));
  // Both file numbers are tested before the file list is indexed further down, although only the
  // ending clip's file length is looked up.
  if (!in.has_file || !out.has_file || in.file_number >= files.size() ||
      out.file_number >= files.size())
    refuse(compat::format(kCrossFile, place));
  // The material needed is on the opposite sides: the starting clip plays early, from file before
  // its start, and the ending clip plays on past its end.
  const BigInt need_before = file_needed(in, false, spec.pre);
  const BigInt has_before = BigInt::from_digits(in.start.digits, false);
  const BigInt need_after = file_needed(out, true, post);
  const BigInt out_start = BigInt::from_digits(out.start.digits, false);
  const BigInt out_length = BigInt::from_digits(out.length.digits, false);
  const BigInt& file_length = files[out.file_number];
  if (has_before < need_before)
    refuse(compat::format(kCrossBefore, dec(spec.pre), place, dec(need_before),
                          compat::repr_str(in.name)) +
           dec(has_before));
  // Using the file up to its very end is allowed. With a file of 5000, a start of 1000 and a
  // length of 3800, a need of 200 passes and 201 is refused.
  if (file_length < out_start + out_length + need_after)
    refuse(compat::format(kCrossAfter, dec(post), place, dec(need_after),
                          compat::repr_str(out.name)) +
           dec(file_length - out_start - out_length));
  return at;
}

// The record of the request, proved by reading it back.
Bytes proved_record(const FadeSpec& spec, const std::string& what, SessionFade& fade) {
  const Bytes bytes = addfades::pack_fade(spec.kind, spec.slope, spec.pre, spec.total, spec.type1,
                                          spec.value1, spec.type2, spec.value2);
  const bool read = read_fade_record(bytes, fade);
  // The types are compared as 64-bit values so that a negative type in the request cannot equal a
  // large unsigned one from the record. The second shape is left out for a fade out.
  const bool same = read && fade.kind == spec.kind && fade.slope == spec.slope &&
                    fade.pre == spec.pre && fade.total == spec.total &&
                    static_cast<std::int64_t>(fade.type1) == spec.type1 && fade.value1 == spec.value1 &&
                    (spec.kind == kFadeOut ||
                     (static_cast<std::int64_t>(fade.type2) == spec.type2 && fade.value2 == spec.value2));
  if (!same) refuse(compat::format(kNoReadBack, what));
  return bytes;
}

// The fade row: a clip placement made into a fade row of the number at the place.
Node* fade_row(Tree& tree, const BigInt& place, std::uint32_t number) {
  std::uint64_t sample = 0;
  // The sign is tested before the conversion, and the sample is used only after to_u64 has
  // succeeded.
  if (place.sign != 0 || !place.to_u64(sample)) refuse(compat::format(kPastRow, dec(place)));
  Node* row = tree.clip_place_template(sample);
  Bytes& run = ptxtree::first_104f_run(*row)->data;
  // Replaces bytes 2 to 5 with the number and byte 15 with the fade kind, keeping the length and
  // all other bytes, the position among them.
  run = run.substr(0, kRowNumberAt) + compat::pack_u32_le(number) + run.substr(6, kRowKindAt - 6) +
        '\x01' + run.substr(kRowKindAt + 1);
  // The closing run must change along with the kind byte, because read_playlist_rows refuses a row
  // whose kind and ending do not agree.
  row->parts.mut().back() = tree.new_raw(-1, kFadeRowEnd);
  return row;
}

// No clip of the lane may be covered whole by its fades.
void check_clip_lengths(const std::vector<PlaylistRow>& rows) {
  // Each fade passed its own length test alone, so their sum is tested here. On a clip of 1000, a
  // fade in of 600 with a fade out of 400 leaves nothing and is refused; with 399 one sample
  // remains and it passes.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PlaylistRow& row = rows[i];
    if (row.clip == nullptr) continue;
    const BigInt length = addfades::clip_length_on_track(*row.clip);
    BigInt head;
    BigInt tail;
    // Only the part of the neighbouring fade inside this clip counts: total less pre at the start,
    // pre at the end. A neighbour that shapes the other clip adds 0, since a fade out has pre
    // equal to total and a fade in has pre 0.
    if (i > 0 && rows[i - 1].is_fade && rows[i - 1].position == row.position)
      head = rows[i - 1].fade.total - rows[i - 1].fade.pre;
    if (i + 1 < rows.size() && rows[i + 1].is_fade && rows[i + 1].position == row.position + length)
      tail = rows[i + 1].fade.pre;
    if (!(head + tail < length))
      refuse(compat::format(kCovered, dec(row.position), dec(head), dec(tail), dec(length)));
  }
}

// Writes name and count, the row blocks and the closing run. Existing rows are reused as they are,
// and the count follows from the rows, so this must run after the last insert.
void rebuild_lane(Tree& tree, Lane& lane, std::string_view lane_name) {
  Parts parts;
  parts.push_back(tree.new_raw(-1, ptxtree::write_pt_string(lane_name) +
                                       compat::struct_pack_u32_le(static_cast<std::int64_t>(lane.rows.size()))));
  for (const PlaylistRow& row : lane.rows) parts.push_back(row.row);
  parts.push_back(tree.new_raw(-1, kLaneEnd));
  lane.block->parts = std::move(parts);
}

}  // namespace

void write_fades(Tree& tree, std::string_view lane_name, const std::vector<FadeSpec>& requests,
                 FadeWriteResult& result) {
  const std::string name = compat::repr_str(compat::utf8_clean(lane_name));
  FadeList list = read_fade_list(tree);
  const ClipList clips = read_clip_list(*tree.find_top_level(kClipList), result.clips);
  const std::vector<BigInt> files = read_file_list(tree);

  std::vector<Lane> lanes;
  for (Node* block : ptxtree::children_with_id(*tree.find_top_level(kLaneList), kLane)) {
    const auto& run = ptxtree::run_at(*block, 0, "0x1052")->data;
    if (ptxtree::read_pt_string(run, 0).text == lane_name) lanes.push_back({block, {}});
  }
  // Finding no lane and finding more than eight give the same message, with the count telling them
  // apart.
  if (lanes.empty() || lanes.size() > kMaxLanes)
    refuse(compat::format(kLaneCount, compat::str_u64(lanes.size()), name));

  std::uint64_t next = list.records.size();
  for (std::size_t l = 0; l < lanes.size(); ++l) {
    Lane& lane = lanes[l];
    // Reads this lane against the list as already grown by earlier lanes. Records are only
    // appended, so the numbers in its old rows still name the same fades.
    lane.rows = read_playlist_rows(*lane.block, lane_name, clips, list.records, list.read);
    bool any_clip = false;
    for (const PlaylistRow& row : lane.rows) any_clip = any_clip || row.clip != nullptr;
    if (!any_clip) refuse(compat::format(kNoClip, name));
    for (const FadeSpec& spec : requests) {
      std::string what;
      const std::size_t at = check_request(lane, spec, name, files, what);
      SessionFade fade;
      const Bytes bytes = proved_record(spec, what, fade);
      // Every lane gets records of its own. With 5 fades in the list, 2 lanes and 3 requests, the
      // first lane takes numbers 5 to 7, the second 8 to 10, and the count becomes 11.
      const std::uint32_t number = static_cast<std::uint32_t>(next);
      Node* record = tree.new_block(kRecordBlockType, kFadeBlock, {tree.new_raw(-1, bytes)});
      list.block->parts.push_back(record);
      list.records.push_back(fade);
      list.read.push_back(true);
      Node* row_block = fade_row(tree, spec.place, number);
      PlaylistRow row;
      row.row = row_block;
      row.kind = kFadeRowKind;
      row.number = number;
      row.position = spec.place;
      row.is_fade = true;
      row.fade = fade;
      // Inserting here lets the checks of the following requests see this fade, so the same
      // request given twice is refused.
      lane.rows.insert(lane.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
      result.added.push_back(record);
      result.added.push_back(row_block);
      result.written.push_back({l, spec.kind, spec.place, spec.pre, spec.total, spec.slope,
                                spec.type1, spec.value1, spec.type2, spec.value2, number});
      ++next;
    }
    check_clip_lengths(lane.rows);
    rebuild_lane(tree, lane, lane_name);
  }
  // Written once after all lanes, when next equals the number of 0x262f blocks, as read_fade_list
  // demands.
  list.count_run->data = compat::struct_pack_u32_le(static_cast<std::int64_t>(next));
  std::uint64_t added = 0;
  for (Node* block : result.added) added += ptxtree::walk(*block).size();
  result.blocks_added = added;
}

}  // namespace korrin
