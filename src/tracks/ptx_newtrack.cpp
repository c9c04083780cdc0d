// Module newtrack: the stages of the frame, from the proof of IN to the write of OUT.
//
// Every stage edits the frame's own tree, so a refusal at any stage leaves IN as it was. The
// checks a stage makes come before its own edits; the edits of earlier stages are simply
// dropped with the tree. Insertions "after" a block put the new block one place after it among
// its parent's parts; new blocks have no offset until the write, and the index names them by
// node, so nothing depends on offsets before stage 17.
#include "tracks/ptx_newtrack.h"

#include <algorithm>
#include <unordered_map>

#include "session/ptx_sessionview.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_tracklist.h"

namespace korrin::newtrack {

namespace {
constexpr const char* kNameTaken = "IN already has a track named ";
constexpr const char* kOutOfRange = "name length or track count out of range";
constexpr const char* kCountersRunOut = "the counters would run out";
constexpr const char* kCountersLine =
    "the ten counters of each existing track, renumbered as a save does: %lu..%lu";
constexpr const char* kTemplateLeft = "the template's own %s is still in the new track";
constexpr const char* kOutputPath = "the template's output path %s is not in IN's I/O setup";
constexpr const char* kNoMainOutput =
    "IN's I/O setup declares no two-channel path %s for the new track's main output";
constexpr const char* kNameListLine =
    "0x2519 name list: count %lu -> %lu, one %lu-byte entry appended; the count before the "
    "second set too";
constexpr const char* kFlagsLine =
    "track %lu's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)";
constexpr const char* kCountsLine = "0x2107 count and 0x2624 count: %lu -> %lu";
constexpr const char* kAllLine =
    "0x202a <ALL> member list, %lu cop(ies): count %lu -> %lu, u16 %lu appended";
constexpr const char* kOtherGroups = "IN has groups other than <ALL> (%s): not taught";
constexpr const char* k201f =
    "0x201f: the 108-byte run does not hold 5 at +48 as an empty session's does";
constexpr const char* k201fLine = "first track: 0x201f +48 u32 5 -> ffffffff";
constexpr const char* k2553 =
    "0x2587 > 0x2551 > 0x258b > 0x2553 ends in neither 00 00 72 00 00 00 nor six zero bytes";
constexpr const char* k2553Line =
    "the last run of 0x2587 > 0x2551 > 0x258b > 0x2553: 000072000000 -> 000000000000 (as in "
    "each save of Pro Tools' that follows a new track)";
constexpr const char* kModelPrefix = "index_model: ";
constexpr const char* kSerializePrefix = "serialize: ";
constexpr const char* kCoveragePrefix = "ptxtree.PtxError: ";
constexpr const char* kNotParsed = "OUT does not parse with the blocks added";
constexpr const char* kFullSession =
    "the session already holds %lu tracks, the most a Pro Tools session holds (each track's "
    "number is one byte of the session's track list)";
constexpr const char* kTooLittleRoom =
    "the session takes %lu more track(s), up to the %lu a Pro Tools session holds (each track's "
    "number is one byte of the session's track list), and this needs %lu";
constexpr const char* kTimedPlace = "Tree::place";

constexpr std::int32_t kPathNamer = 0x260e;
constexpr std::int32_t kSelection = 0x201f;
constexpr std::int32_t kRefsTop = 0x2587;
constexpr std::int32_t kRefsMiddle = 0x2551;
constexpr std::int32_t kRefsParent = 0x258b;
constexpr std::int32_t kRefsLast = 0x2553;

constexpr std::uint64_t kLongestName = 255;
constexpr std::uint64_t kLargestCounter = 2147483647;  // 2^31 - 1
constexpr std::size_t kCounterCount = 10;
constexpr std::size_t kRun2107Kept = 9;
constexpr std::size_t kEndRunKept = 4;
// A strip's 0x260e that names a path: 2a 00 00 00 at 8, the path id at 8 to 19, its name at 36.
constexpr std::string_view kPathIdHead("*\0\0\0", 4);
constexpr std::uint64_t kPathIdAt = 8;
constexpr std::size_t kPathIdLength = 12;
constexpr std::uint64_t kPathNameAt = 36;
// The empty session's selection run: 108 bytes, u32 5 at 48, which the first track sets to -1.
constexpr std::size_t kSelectionLength = 108;
constexpr std::uint64_t kSelectionAt = 48;
constexpr std::uint32_t kNoSelection = 5;
constexpr std::string_view kAllSelected("\xff\xff\xff\xff", 4);
// The last run of the track reference list's 0x2553 before and after a new track.
constexpr std::string_view kLastRunBefore("\0\0\x72\0\0\0", 6);
constexpr std::string_view kLastRunAfter("\0\0\0\0\0\0", 6);

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

// The anchor for a new block: the last of the list, or the given run when the list is empty.
const Node* last_or(const std::vector<Node*>& list, const Node* otherwise) {
  return list.empty() ? otherwise : list.back();
}

Bytes joined_bytes(const NewBlocks& built) {
  Bytes out = built.entry;
  for (const Node* block : built.blocks) out += ptxtree::serialize_block(*block);
  return out;
}
}  // namespace

std::uint32_t room_for_tracks(const Bytes& session) {
  // Parsed afresh, so that the tree the last step handed off stays for the next step.
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::unscramble(session, plain, reason) || !tree.parse(plain, reason))
    return kMostTracks;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  try {
    sessread::track_table(tree, entries, strips);
  } catch (const ex::Refuse&) {
    return kMostTracks;
  } catch (const ex::Crash&) {
    return kMostTracks;
  }
  return entries.size() >= kMostTracks ? 0 : kMostTracks - static_cast<std::uint32_t>(entries.size());
}

std::string no_room_reason(std::uint32_t room, std::uint32_t needed) {
  if (room == 0) return compat::format(kFullSession, std::uint64_t{kMostTracks});
  return compat::format(kTooLittleRoom, std::uint64_t{room}, std::uint64_t{kMostTracks},
                        std::uint64_t{needed});
}

void insert_after(Node& parent, const Node* anchor, Node* block) {
  const std::uint64_t at = ptxtree::index_of_part(parent, anchor) + 1;
  parent.parts.insert(parent.parts.begin() + static_cast<std::ptrdiff_t>(at), block);
}

// ---------------------------------------------------------------------------------------------
// The readers' lists.

Tracks tracks_of(const SessionView& view) {
  Tracks t;
  t.n = view.track_count;
  for (const ViewTrack& track : view.tracks) {
    t.names.push_back(track.name);
    t.entries.push_back(track.entry);
    t.kinds.push_back(track.kind);
  }
  t.name_list = view.name_list;
  t.name_run = view.name_run;
  t.count_at = view.list_offset;
  t.second_count_run = view.second_count_run;
  t.first_set = view.first_set;
  t.second_set = view.second_set;
  t.list_2107 = view.list_2107;
  t.run_2107 = view.run_2107;
  t.entries_210b = view.entries_210b;
  t.strip_list = view.strip_list;
  t.strip_run = view.strip_run;
  t.strips = view.strips;
  t.counters = view.strip_counters;
  t.flag_runs = view.flag_runs;
  t.flag_holder = view.flag_holder;
  t.all_copies = view.all_copies;
  t.other_groups = view.other_groups;
  t.track_refs = view.track_refs;
  return t;
}

Tracks tracks_of(const TrackList& list) {
  Tracks t;
  t.n = list.track_count;
  for (const ListedTrack& track : list.tracks) {
    t.names.push_back(track.name);
    t.entries.push_back(track.entry);
    t.kinds.push_back(track.kind);
  }
  t.name_list = list.name_list;
  t.name_run = list.name_run;
  t.count_at = list.list_offset;
  t.second_count_run = list.second_count_run;
  t.first_set = list.first_set;
  t.second_set = list.second_set;
  t.list_2107 = list.list_2107;
  t.run_2107 = list.run_2107;
  t.entries_210b = list.entries_210b;
  t.strip_list = list.strip_list;
  t.strip_run = list.strip_run;
  t.strips = list.strips;
  t.flag_runs = list.flag_runs;
  t.flag_holder = list.flag_holder;
  t.all_copies = list.all_copies;
  t.other_groups = list.other_groups;
  t.track_refs = list.track_refs;
  return t;
}

// The template strips' main output names the stereo output "Out 1-2" by this id of their own
// (twice: in its 0x260e and in the 0x4856); a new track names IN's, its place and id.
constexpr std::string_view kMainOutputName = "Out 1-2";
constexpr std::string_view kTemplateOutputId("*\0\0\0\x1e\x2d\x3c\x4b\xff\x0f\x01\0", 12);

std::vector<std::pair<Bytes, Bytes>> strip_output_paths(Node& strip) {
  std::vector<std::pair<Bytes, Bytes>> out;
  for (const Node* block : ptxtree::walk(strip)) {
    if (block->ctype != kPathNamer || block->parts.empty() || block->parts[0]->is_block()) continue;
    const auto& run = block->parts[0]->data;
    if (run.size() < kPathIdAt + kPathIdHead.size() ||
        run.compare(kPathIdAt, kPathIdHead.size(), kPathIdHead) != 0)
      continue;
    const Bytes id = compat::slice(run, kPathIdAt, kPathIdAt + kPathIdLength);
    out.emplace_back(ptxtree::read_pt_string(run, kPathNameAt).text, id);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The run.

Bytes Frame::run(const Bytes& in, std::string_view name) {
  in_ = in;
  name_ = Bytes(name);
  load_and_prove();
  check_name();
  check_request();
  new_ids();
  choose();
  number_counters();
  check_template();
  extend_name_list();
  add_own_blocks();
  add_210b();
  clear_previous_flags();
  add_strip();
  extend_all_group();
  add_track_ref();
  mark_first_track();
  clear_2553_run();
  rewrite_index();
  install_index();
  place_and_write();
  return out_;
}

std::uint64_t Frame::blocks_added() const {
  std::uint64_t added = 0;
  for (Node* block : new_.blocks) added += ptxtree::walk(*block).size();
  return added;
}

void Frame::add_log(std::string line) {
  if (!line.empty()) log_.push_back(std::move(line));
}

void Frame::name_block(std::string name, Node* block) {
  if (names_blocks()) named_.push_back({std::move(name), block, 0, 0});
}

// Stage 1. The proof reports each failure with its stage's prefix: the load and coverage as
// "ptxtree.PtxError: ", the model, install and write as "index_model: ", "struct.error: " and
// "serialize: ", an unusable index and a different result as refusals.
void Frame::load_and_prove() {
  ptxtree::load_proven_why(tree_, in_, plain_);
  blocks_in_ = tree_.block_count;
  read_tracks();
}

// Stage 2: names are compared byte for byte, so a name that differs only in case is new.
void Frame::check_name() {
  for (const Bytes& existing : tracks_.names)
    if (existing == name_) refuse(kNameTaken + compat::repr_bytes(name_));
  if (name_.empty() || name_.size() > kLongestName || std::uint64_t{tracks_.n} + 1 > kMostTracks)
    refuse(kOutOfRange);
}

// Stage 3: ids counted on from the session's save id; GUIDs from the digest of IN as stored,
// the kind's word and the name, so that the same IN and request give the same GUIDs.
void Frame::new_ids() {
  tree_.alloc_ids(plain_, track_id_, other_id_);
  const Bytes seed = ptxtree::sha256_digest(in_) + Bytes(seed_word()) + name_;
  guids_ = invent_guids(seed, plain_);
}

// Stage 4: every track's ten counters are renumbered from m + 1 in strip order, as a save of
// Pro Tools does, and the new track takes the ten after them.
void Frame::number_counters() {
  const std::uint64_t n = tracks_.n;
  std::uint64_t m = 0;
  for (const StripCounters& c : tracks_.counters)
    for (std::uint32_t v : c.values) m = std::max<std::uint64_t>(m, v);
  if (m + 10 * n + 20 > kLargestCounter) refuse(kCountersRunOut);
  for (std::size_t j = 0; j < tracks_.counters.size(); ++j) {
    const StripCounters& c = tracks_.counters[j];
    Bytes values;
    for (std::uint64_t k = 0; k < kCounterCount; ++k)
      values += compat::struct_pack_u32_le(static_cast<std::int64_t>(m + 1 + 10 * j + k));
    const auto& run = c.run->data;
    c.run->data = run.substr(0, c.offset) + values + run.substr(c.offset + 4 * kCounterCount);
  }
  counters_.clear();
  for (std::uint64_t k = 1; k <= kCounterCount; ++k)
    counters_.push_back(static_cast<std::uint32_t>(m + 10 * n + k));
  if (n > 0) add_log(compat::format(kCountersLine, m + 1, m + 10 * n));
}

// Stage 5: the kind builds its track; then nothing of the template's identity may be left in
// it, and every output path its strip names must be a path of IN's I/O setup, by id and name.
void Frame::check_template() {
  build();
  point_main_output(tree_, *new_.strip);
  const Bytes bytes = joined_bytes(new_);
  for (const auto& [label, value] : new_.template_ids)
    if (bytes.find(value) != Bytes::npos) refuse(compat::format(kTemplateLeft, label));
  path_ids_ = sessread::io_path_ids(tree_);
  for (const auto& [path_name, id] : strip_output_paths(*new_.strip)) {
    const auto found = path_ids_.find(id);
    if (found == path_ids_.end() || found->second != path_name)
      refuse(compat::format(kOutputPath, compat::repr_bytes(path_name)));
  }
  check_kind_paths();
  std::string reason;
  if (!index_model(tree_, model_, reason)) compat::crash(kModelPrefix + reason);
}

void point_main_output(const Tree& tree, Node& strip) {
  std::vector<Node*> runs;
  for (Node* block : ptxtree::walk(strip)) {
    if (block->ctype != kPathNamer || block->parts.empty() || block->parts[0]->is_block()) continue;
    const auto& run = block->parts[0]->data;
    if (run.size() < kPathNameAt + 4 + kMainOutputName.size() ||
        run.compare(kPathIdAt, kTemplateOutputId.size(), kTemplateOutputId) != 0 ||
        ptxtree::read_pt_string(run, kPathNameAt).text != kMainOutputName)
      continue;
    runs.push_back(block->parts[0]);
  }
  if (runs.empty()) return;
  for (const IoPathName& path : sessread::io_path_names(tree))
    if (path.name == kMainOutputName && path.channels == 2) {
      for (Node* run : runs) {
        run->data.replace(0, 2, compat::struct_pack_u16_le(static_cast<std::uint64_t>(path.ordinal)));
        run->data.replace(kPathIdAt, kPathIdLength, path.id);
      }
      return;
    }
  refuse(compat::format(kNoMainOutput, compat::repr_bytes(kMainOutputName)));
}

// Stage 6.
void Frame::extend_name_list() {
  const std::uint64_t n = tracks_.n;
  Node& run = *tracks_.name_run;
  const Bytes old = run.data;
  run.data = old.substr(0, tracks_.count_at) + compat::struct_pack_u32_le(n + 1) +
             old.substr(tracks_.count_at + 4) + new_.entry;
  insert_after(*tracks_.name_list, last_or(tracks_.first_set, tracks_.name_run), new_.first_set);
  insert_after(*tracks_.name_list, last_or(tracks_.second_set, tracks_.second_count_run),
               new_.second_set);
  tracks_.second_count_run->data = compat::struct_pack_u32_le(n + 1);
  name_block("0x251a, first set", new_.first_set);
  name_block("0x251a, second set", new_.second_set);
  add_log(compat::format(kNameListLine, n, n + 1, new_.entry.size()));
}

// Stage 8.
void Frame::add_210b() {
  const std::uint64_t n = tracks_.n;
  insert_after(*tracks_.list_2107, last_or(tracks_.entries_210b, tracks_.run_2107),
               new_.entry_210b);
  tracks_.run_2107->data =
      tracks_.run_2107->data.substr(0, kRun2107Kept) + compat::struct_pack_u32_le(n + 1);
  name_block("0x210b, position " + compat::str_u64(n + 1), new_.entry_210b);
}

// Stage 9: the new track takes over the two flags of the track that held them.
void Frame::clear_previous_flags() {
  if (tracks_.flag_holder < 0) return;
  const FlagRuns& runs = tracks_.flag_runs[static_cast<std::size_t>(tracks_.flag_holder)];
  runs.flag_run->data[0] = 0;
  runs.end_run->data = runs.end_run->data.substr(0, kEndRunKept) + compat::pack_u32_le(0);
  add_log(flags_line(tracks_.flag_holder));
}

std::string Frame::flags_line(std::int32_t t) const { return compat::format(kFlagsLine, t + 1); }

// Stage 10.
void Frame::add_strip() {
  const std::uint64_t n = tracks_.n;
  insert_after(*tracks_.strip_list, last_or(tracks_.strips, tracks_.strip_run), new_.strip);
  tracks_.strip_run->data = compat::struct_pack_u32_le(n + 1);
  name_block(compat::format("0x%04lx", new_.strip->ctype), new_.strip);
  add_log(counts_line());
}

std::string Frame::counts_line() const {
  return compat::format(kCountsLine, tracks_.n, tracks_.n + 1);
}

// Stage 11: every copy of <ALL> lists the new track; groups of their own were not taught, and
// are refused only now, after the edits, which the dropped tree takes with it.
void Frame::extend_all_group() {
  const std::uint64_t n = tracks_.n;
  for (const AllGroupCopy& copy : tracks_.all_copies) {
    const Bytes old = copy.run->data;
    const std::uint64_t o = copy.count_offset;
    copy.run->data = old.substr(0, o) + compat::struct_pack_u32_le(n + 1) +
                     compat::slice(old, o + 4, o + 4 + 2 * n) + compat::struct_pack_u16_le(n) +
                     compat::slice(old, o + 4 + 2 * n, -1);
  }
  add_log(all_group_line());
  if (!tracks_.other_groups.empty())
    refuse(compat::format(kOtherGroups, compat::repr_bytes_list(tracks_.other_groups)));
}

std::string Frame::all_group_line() const {
  const std::uint64_t n = tracks_.n;
  return compat::format(kAllLine, tracks_.all_copies.size(), n, n + 1, n);
}

// Stage 12.
void Frame::add_track_ref() {
  const std::uint64_t n = tracks_.n;
  TrackRefList& refs = tracks_.track_refs;
  insert_after(*refs.list_block, last_or(refs.refs, refs.count_run), new_.track_ref);
  refs.count_run->data = compat::struct_pack_u32_le(n + 1);
  name_block("0x2589", new_.track_ref);
}

// Stage 13: an empty session selects nothing (5 at +48); the first track leaves -1 there.
void Frame::mark_first_track() {
  if (tracks_.n != 0) return;
  Node* selection = tree_.find_top_level(kSelection);
  std::vector<Node*> runs;
  for (Node* part : ptxtree::runs_of(*selection))
    if (part->data.size() == kSelectionLength) runs.push_back(part);
  if (runs.size() != 1 || compat::read_u32_le(runs[0]->data.data() + kSelectionAt) != kNoSelection)
    refuse(k201f);
  runs[0]->data.replace(kSelectionAt, kAllSelected.size(), kAllSelected);
  add_log(k201fLine);
}

// Stage 14.
void Frame::clear_2553_run() {
  static constexpr std::int32_t kChain[] = {kRefsTop, kRefsMiddle, kRefsParent, kRefsLast};
  const std::vector<Node*> placed = tree_.blocks_along(kChain);
  Node* found = placed.empty() ? nullptr : placed.back();
  const std::uint64_t count = placed.size();
  Node* last = count == 1 && !found->parts.empty() ? found->parts.back() : nullptr;
  if (last == nullptr || last->is_block() ||
      (last->data != kLastRunBefore && last->data != kLastRunAfter))
    refuse(k2553);
  if (last->data == kLastRunAfter) return;
  last->data = Bytes(kLastRunAfter);
  add_log(last_run_line());
}

std::string Frame::last_run_line() const { return k2553Line; }

// Stage 17: the named blocks' offsets are where the write will put them; OUT is read back and
// checked, and its tree handed on to the next step.
void Frame::place_and_write() {
  {
    sysutil::TimedStage timed(kTimedPlace);
    std::unordered_map<const Node*, std::uint32_t> offsets;  // the named blocks' only
    for (const NamedBlock& named : named_) offsets.emplace(named.block, 0);
    std::uint64_t position = kHeaderSize;
    tree_.place_only(tree_.parts, position, offsets);
    for (NamedBlock& named : named_) {
      named.offset = offsets[named.block];
      named.blocks = ptxtree::walk(*named.block).size();
    }
  }
  write_and_read_back();
}

void Frame::write_out() {
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree_, out_, reason))
    compat::crash(kSerializePrefix + reason);
}

void Frame::write_and_read_back() {
  write_out();
  Tree back;
  Bytes plain;
  ptxtree::load_or_raise(back, out_, plain);
  std::uint64_t end = 0;
  std::string reason;
  if (!back.coverage(end, reason)) compat::crash(kCoveragePrefix + reason);
  if (!back.has_index || back.block_count != blocks_in() + blocks_added())
    throw ex::Refuse{kNotParsed};
  ptxtree::hand_off_covered(out_, plain, back);
}

}  // namespace korrin::newtrack
