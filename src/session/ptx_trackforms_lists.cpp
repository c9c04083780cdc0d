// Module trackforms: the name list's header and sets, the 0x2107 list, the strip list and the
// strips' 0x2015 blocks, as SessionView and TrackList both check them.
#include "session/ptx_trackforms.h"

namespace korrin {

namespace {
// The header quotes these texts as part of what each function promises its callers, so a changed
// wording has to change in both places.
constexpr const char* kNoHeader = "0x2519: no header";
constexpr const char* kHeaderNoFit = "0x2519: header does not fit";
constexpr const char* kEmptyWithSets = "0x2519: a count of 0 and 0x251a blocks";
constexpr const char* kEmptyNoSecond = "0x2519: no second count of 0 after an empty name list";
constexpr const char* kSecondCount = "0x2519: the count before the second set is not %lu";
constexpr const char* kSets = "0x2519: %lu and %lu 0x251a for %lu tracks";
constexpr const char* k210bFor = "0x2107: %lu 0x210b for %lu tracks";
constexpr const char* k210bNotTrack = "0x210b %s is not track %s's";
constexpr const char* kStripsFor = "0x2624: %lu strips for %lu tracks";
constexpr const char* kStripId = "strip %lu does not hold the id of track %s";
constexpr const char* kFlagBlocks = "strip %lu: %lu 0x2015";

constexpr std::int32_t kNameBlock = 0x251a;
constexpr std::int32_t kList2107 = 0x2107;
constexpr std::int32_t kEntry210b = 0x210b;
constexpr std::int32_t kStripList = 0x2624;
constexpr std::int32_t kFlags = 0x2015;

// Name list: the header length L at 10 (at most 63 units), the count at 14 + 2L.
constexpr std::uint64_t kHeaderLengthAt = 10;
// The text starts right after the four-byte length at 10, and each unit takes two bytes.
constexpr std::uint64_t kHeaderTextAt = 14;
constexpr std::uint32_t kLongestHeader = 63;
// An empty name list: the count, the second count of 0 and at least 2 more bytes.
constexpr std::uint64_t kEmptyListTail = 10;
// 0x2107: a 13-byte run with the count at 9; a 0x210b: 4 bytes, the name, 4 bytes, the id.
constexpr std::size_t kRun2107Length = 13;
// The count fills the last four of the 13 bytes, 9 to 12.
constexpr std::uint64_t kCount2107At = 9;
constexpr std::uint64_t k210bNameAt = 4;
constexpr std::uint64_t k210bIdAfterName = 4;
constexpr std::uint64_t kIdLength = 12;

using compat::refuse;

using sessread::shown;
using sessread::u32_at;
using sessread::is_u32;

// The run of consecutive Block parts with the content id from the index; the index is moved
// past them.
std::vector<Node*> consecutive_blocks(const Node& block, std::size_t& index, std::int32_t ctype) {
  std::vector<Node*> out;
  // Stops at the first run, the first block of another id or the end of the parts, and leaves the
  // index there. read_name_sets relies on this to find the count between its two sets.
  while (index < block.parts.size() && block.parts[index]->is_block() &&
         block.parts[index]->ctype == ctype)
    out.push_back(block.parts[index++]);
  return out;
}

// The runs of the strip and of every block below it, each block's own in part order, blocks in
// walk order, joined (without a list per block: every new track reads every strip).
Bytes strip_bytes(const Node& strip) {
  Bytes out;
  const auto append_runs = [&out](const Node& block) {
    // A strip that is itself a run adds nothing, so the result stays empty.
    if (!block.is_block()) return;
    for (const Node* part : block.parts)
      if (!part->is_block()) out += part->data.view();
  };
  // The strip's own runs are added here because the visit below starts from its parts and looks
  // only at the blocks among them.
  append_runs(strip);
  visit_parts(strip.parts, [&](Node& node, std::size_t) {
    if (!node.is_block()) return false;
    append_runs(node);
    return true;
  });
  return out;
}
}  // namespace

NameListHead read_name_list_head(const Node& name_list) {
  NameListHead head;
  head.run = ptxtree::run_at(name_list, 0, "0x2519");
  const auto& run = head.run->data;
  // With an empty header the count takes bytes 14 to 17, so 18 bytes is the least that makes both
  // reads below possible.
  compat::refuse_unless(run.size() > 17, kNoHeader);
  const std::uint32_t header_length = u32_at(run, kHeaderLengthAt);
  // The limit on the length is tested first, which also keeps the 32-bit sum from wrapping. A
  // header of 5 units puts the count at 24 and needs at least 28 bytes.
  compat::refuse_unless(header_length <= kLongestHeader && run.size() >= 2 * header_length + 18,
                        kHeaderNoFit);
  head.list_offset = kHeaderTextAt + 2 * header_length;
  head.count = u32_at(run, head.list_offset);
  return head;
}

// Meant for a list whose count is 0; head.count itself is not tested here, so the caller must have
// done so.
SplitNameRun split_empty_name_list(Tree& tree, Node& name_list, const NameListHead& head) {
  const auto& run = head.run->data;
  const std::uint64_t after_count = head.list_offset + 4;
  if (!ptxtree::children_with_id(name_list, kNameBlock).empty()) refuse(kEmptyWithSets);
  // The ten bytes are the count, the second count and two more. With list_offset 14 the run needs
  // 24 bytes, cut below into 0 to 18, 18 to 22 and the rest.
  compat::refuse_unless(run.size() >= head.list_offset + kEmptyListTail && u32_at(run, after_count) == 0,
                        kEmptyNoSecond);
  // Both refusals come before the first change, so a refused list keeps its parts.
  SplitNameRun split;
  split.head = tree.new_raw(-1, run.substr(0, after_count));
  split.count = tree.new_raw(-1, run.substr(after_count, 4));
  Node* rest = tree.new_raw(-1, run.substr(after_count + 4));
  Parts& parts = name_list.parts;
  // The three pieces replace part 0 and together hold the same bytes in the same order. head.run
  // is no longer in the list after this, but list_offset still fits split.head, which keeps the
  // leading bytes.
  parts.erase(parts.begin());
  parts.insert(parts.begin(), {split.head, split.count, rest});
  return split;
}

NameSets read_name_sets(const Node& name_list, std::uint32_t n) {
  NameSets sets;
  // Part 0 is the header run. For 3 tracks the first set is parts 1 to 3, the count part 4 and the
  // second set parts 5 to 7; parts after that are not looked at. A list of 0 tracks has its count
  // at part 1, the shape split_empty_name_list makes.
  std::size_t index = 1;
  sets.first = consecutive_blocks(name_list, index, kNameBlock);
  Node* count = ptxtree::run_at(name_list, index, "0x2519 second count");
  if (!is_u32(*count, 4, n)) refuse(compat::format(kSecondCount, n));
  ++index;
  sets.second = consecutive_blocks(name_list, index, kNameBlock);
  if (sets.first.size() != n || sets.second.size() != n)
    refuse(compat::format(kSets, sets.first.size(), sets.second.size(), n));
  sets.count_run = count;
  return sets;
}

List2107 read_2107_list(const Tree& tree, const std::vector<TrackKey>& tracks) {
  List2107 out;
  out.list = tree.find_top_level(kList2107);
  out.run = ptxtree::run_at(*out.list, 0, "0x2107");
  out.entries = ptxtree::children_with_id(*out.list, kEntry210b);
  const std::uint64_t n = tracks.size();
  // Three numbers must agree: the stored count, the 0x210b blocks found and the tracks given. The
  // length test stands first so that the count is read only from a run of the right size.
  const bool counted = out.run->data.size() == kRun2107Length &&
                       u32_at(out.run->data, kCount2107At) == out.entries.size() && out.entries.size() == n;
  if (!counted) refuse(compat::format(k210bFor, out.entries.size(), n));
  // Entries are matched by position, so the tracks must come in the order of the list; the same
  // tracks in another order are refused.
  for (std::size_t k = 0; k < n; ++k) {
    const auto& run = ptxtree::run_at(*out.entries[k], 0, "0x210b")->data;
    const ptxtree::PtString name = ptxtree::read_pt_string(run, k210bNameAt);
    // A name of 5 bytes has its length at 4 and ends at 13, so the id is bytes 17 to 28.
    const bool same = name.text == tracks[k].name &&
                      compat::slice(run, name.end + k210bIdAfterName, name.end + k210bIdAfterName + kIdLength) ==
                          tracks[k].id;
    if (!same) refuse(compat::format(k210bNotTrack, shown(name.text), shown(tracks[k].name)));
  }
  return out;
}

StripList read_strip_list(const Tree& tree, std::uint64_t n) {
  StripList out;
  out.list = tree.find_top_level(kStripList);
  out.run = ptxtree::run_at(*out.list, 0, "0x2624");
  // Child blocks are taken whatever their id, so a block of another kind would count as a strip.
  out.strips = ptxtree::child_blocks(*out.list);
  // The length must be tested before the read, which gets a bare pointer and no size.
  const bool counted = out.run->data.size() == 4 &&
                       compat::read_u32_le(out.run->data.data()) == out.strips.size() && out.strips.size() == n;
  if (!counted) refuse(compat::format(kStripsFor, out.strips.size(), n));
  return out;
}

void check_strip_holds_id(Node& strip, std::uint64_t i, const TrackKey& track) {
  if (strip_bytes(strip).find(track.id) == Bytes::npos) refuse(compat::format(kStripId, i, shown(track.name)));
}

Node& strip_flags_block(Node& strip, std::uint64_t i) {
  std::vector<Node*> flags;
  // The search goes on after the first match because two blocks are refused as well as none, and
  // the message gives the number found.
  for (Node* block : ptxtree::walk(strip))
    if (block->ctype == kFlags) flags.push_back(block);
  if (flags.size() != 1) refuse(compat::format(kFlagBlocks, i, flags.size()));
  return *flags[0];
}

// Several holders are counted, not refused, and the caller judges the number. First bytes 0, 1, 1
// give place 1 and 2 holders; an empty list gives -1 and 0.
std::int32_t first_flag_holder(const std::vector<FlagRuns>& runs, std::uint64_t& holders) {
  holders = 0;
  std::int32_t first = -1;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    // Reads byte 0 without a length test, so the runs must have passed check_strip_flags, which
    // requires more than 21 bytes.
    if (runs[k].flag_run->data[0] == 0) continue;
    if (holders == 0) first = static_cast<std::int32_t>(k);
    ++holders;
  }
  return first;
}

}  // namespace korrin
