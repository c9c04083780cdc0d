// Module ptxtree: node queries and block edits.
//
// The queries by which every step finds the blocks it reads and changes, and the makers of new
// blocks. Steps rely on a failing query to refuse a session they were not taught, so each query
// fails exactly at its edge with its fixed text and never repairs anything; only the makers
// change the tree, and only by adding nodes.
#include <algorithm>
#include <utility>

#include "session/ptx_ptxtree.h"

namespace korrin {

namespace {
// The texts in the form of Python exceptions go to compat::crash, the others to
// compat::refuse_unless, so the choice between the two is part of how a query fails.
constexpr const char* kNoData = "AttributeError: 'Block' object has no attribute 'data'";
constexpr const char* kNoParts = "AttributeError: 'Raw' object has no attribute 'parts'";
constexpr const char* kNoBlocks = "AttributeError: 'Raw' object has no attribute 'blocks'";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kNotInList = "ValueError: list.index(x): x not in list";
constexpr const char* kNotRawRun = "%s: part %lu is not a raw run";
constexpr const char* kTypeIndex = "an insert's type index is not where it was taught";
constexpr const char* kTopLevel = "expected one top-level 0x%04lx, found %lu";
constexpr const char* kNot2000 = "not one 0x2000 block of one run";
constexpr const char* kTypesCount = "the list of plug-in types does not count its members";
constexpr const char* kFilesCount = "the list of settings files does not count its members";
constexpr const char* kClipGuid =
    "a whole-file clip's run after its 0x2628 does not hold its GUID at +23";
constexpr const char* kClipLastRun = "a whole-file clip's last run is not 104 bytes";
constexpr const char* kLengthPast = "a string length runs past its run";
constexpr const char* kStringPast = "a string runs past its run";
constexpr const char* kFormatI = "struct.error: 'I' format requires 0 <= number <= 4294967295";

constexpr std::int32_t kId104f = 0x104f;
constexpr std::int32_t kId2000 = 0x2000;
constexpr std::int32_t kId2624 = 0x2624;
constexpr std::int32_t kId2626 = 0x2626;
constexpr std::int32_t kId2628 = 0x2628;
constexpr std::int32_t kPluginTypes = 0x1018;
constexpr std::int32_t kPluginType = 0x1017;
constexpr std::int32_t kSettingsFiles = 0x2027;
constexpr std::int32_t kSettingsFile = 0x2064;

// A whole-file clip: its GUID ends the 0x2628's first run and stands again at +23 of the
// 48-byte run after the 0x2628; its clip id stands at +83 of its 104-byte last run.
constexpr std::size_t kGuidLength = 16;
constexpr std::size_t kGuidRunLength = 48;
// The GUID covers bytes 23 to 38 of the 48-byte run.
constexpr std::size_t kGuidAt = 23;
constexpr std::size_t kLastRunLength = 104;
// The clip id covers bytes 83 to 94 of the 104-byte run.
constexpr std::size_t kClipIdAt = 83;
constexpr std::size_t kClipIdLength = 12;

// The first four bytes of a member list's count run, and whether the list holds exactly that
// many members of the content id and no other block.
bool counts_members(const Node& list, std::int32_t member) {
  // A list without parts does not answer false but fails in part_at; a list that opens with a
  // block answers false.
  const Node* run = ptxtree::part_at(list, 0);
  if (run->is_block()) return false;
  const std::uint32_t count = compat::struct_unpack_u32_le(run->data, 0);
  std::uint64_t members = 0;
  std::uint64_t blocks = 0;
  for (const Node* part : list.parts) {
    if (!part->is_block()) continue;
    ++blocks;
    if (part->ctype == member) ++members;
  }
  // The second comparison catches foreign blocks: a count of 2 with two members and one other
  // block gives members 2 and blocks 3, hence false.
  return count == members && members == blocks;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Tree members.

std::vector<Node*> Tree::runs_with_id(std::int32_t ctype) const {
  // Searches all depths with its own stack. The block pushed last is taken first, so later
  // siblings and everything below them come out before earlier ones; only the runs of one block
  // keep their order. Callers must not take the result for file order.
  std::vector<Node*> out;
  std::vector<Node*> stack;
  for (Node* part : parts)
    if (part->is_block()) stack.push_back(part);
  while (!stack.empty()) {
    Node* block = stack.back();
    stack.pop_back();
    for (Node* part : block->parts)
      if (part->is_block()) stack.push_back(part);
    if (block->ctype == ctype)
      for (Node* part : block->parts)
        if (!part->is_block()) out.push_back(part);
  }
  return out;
}

// Only a single match is accepted. The loop goes on after the first one so that the message can
// tell how many there were.
Node* Tree::find_top_level(std::int32_t ctype) const {
  Node* found = nullptr;
  std::uint64_t count = 0;
  for (Node* part : parts) {
    if (!part->is_block() || part->ctype != ctype) continue;
    if (found == nullptr) found = part;
    ++count;
  }
  if (count != 1) compat::refuse_unless(false, compat::format(kTopLevel, ctype, count));
  return found;
}

// The answer is the block, not the run in it.
Node* Tree::find_2000_run() const {
  Node* found = nullptr;
  std::uint64_t count = 0;
  for (Node* part : parts) {
    if (!part->is_block() || part->ctype != kId2000) continue;
    if (found == nullptr) found = part;
    ++count;
  }
  // The count is tested first because found is null when there was no match.
  compat::refuse_unless(count == 1 && found->parts.size() == 1 && !found->parts[0]->is_block(),
                        kNot2000);
  return found;
}

std::uint64_t Tree::strip_count() const {
  return ptxtree::child_blocks(*find_top_level(kId2624)).size();
}

// Answers the types list first and the files list second. Whoever adds a member to either has to
// raise its count run too, or the next call refuses the tree.
std::pair<Node*, Node*> Tree::plugin_lists() const {
  Node* types = find_top_level(kPluginTypes);
  Node* files = find_top_level(kSettingsFiles);
  compat::refuse_unless(counts_members(*types, kPluginType), kTypesCount);
  compat::refuse_unless(counts_members(*files, kSettingsFile), kFilesCount);
  return {types, files};
}

// The parts are taken over as pointers, not copied, and the new block is not yet linked into any
// list; that is left to the caller. Offset -1 marks a node that was not read from a file.
Node* Tree::new_block(std::int32_t btype, std::int32_t ctype, const Parts& list) {
  Node* block = new_node();
  block->kind = 1;
  block->offset = -1;
  block->btype = btype;
  block->ctype = ctype;
  // The parts must be in place before the size is taken, as it comes from packing the block. One
  // 10-byte run gives 9 + 10 = 19 bytes and so a size of 12.
  block->parts = list;
  // The size is that of the standalone form, whose packing checks refuse a field past 16 bits.
  block->size = static_cast<std::uint32_t>(ptxtree::serialize_block(*block).size() - 7);
  return block;
}

// Copies the whole subtree into new nodes, one call per nesting level, so edits to the copy leave
// the source alone. A Raw source gives a Raw.
Node* Tree::clone_block(const Node& source) {
  if (!source.is_block()) return new_raw(-1, source.data);
  Node* copy = new_node();
  copy->kind = 1;
  copy->offset = -1;
  copy->btype = source.btype;
  // The size is copied and not computed, so it stays right only while later edits keep the length
  // of the contents.
  copy->size = source.size;
  copy->ctype = source.ctype;
  copy->parts.reserve(source.parts.size());
  for (const Node* part : source.parts) copy->parts.push_back(clone_block(*part));
  return copy;
}

// The guid has to be 16 bytes and the clip_id 12, so that every run keeps its length and the
// copied sizes still hold. All checks and edits work on the copy, so a refusal leaves the source
// unchanged.
Node* Tree::clone_whole_file_clip(const Node& source, std::string_view guid,
                                  std::string_view clip_id) {
  Node* copy = clone_block(source);
  Node* head = ptxtree::run_at(*ptxtree::part_at(*copy, 0), 0, "0x2628");
  // A 40-byte run keeps its first 24 bytes and gives up bytes 24 to 39 as the old GUID. A run of
  // 16 bytes or fewer is taken whole.
  const std::size_t keep = head->data.size() > kGuidLength ? head->data.size() - kGuidLength : 0;
  const Bytes old_guid = head->data.substr(keep);
  head->data.resize(keep);
  head->data.append(guid);

  Node* guid_run = ptxtree::part_at(*copy, 1);
  // Finding the old GUID here again shows that the run has the expected layout before it is
  // overwritten. The length test comes first, since comparing from a position past the end would
  // throw; an old GUID shorter than 16 bytes never matches.
  compat::refuse_unless(!guid_run->is_block() && guid_run->data.size() == kGuidRunLength &&
                            guid_run->data.compare(kGuidAt, kGuidLength, old_guid) == 0,
                        kClipGuid);
  guid_run->data.replace(kGuidAt, kGuidLength, guid);

  // The index is fixed at 3, so a clip with fewer than four parts fails in part_at.
  Node* last = ptxtree::part_at(*copy, 3);
  compat::refuse_unless(!last->is_block() && last->data.size() == kLastRunLength, kClipLastRun);
  last->data.replace(kClipIdAt, kClipIdLength, clip_id);
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Free queries.

namespace ptxtree {

Bytes& raw_data(Node& node) {
  if (node.is_block()) compat::crash(kNoData);
  return node.data;
}

const RunBytes& raw_data(const Node& node) {
  if (node.is_block()) compat::crash(kNoData);
  return node.data;
}

// A Raw fails here with the same text as an index past the end; part_of is the variant that tells
// the two apart.
Node* part_at(const Node& node, std::uint64_t index) {
  if (!node.is_block() || index >= node.parts.size()) compat::crash(kListIndex);
  return node.parts[index];
}

Node* part_of(const Node& node, std::uint64_t index) {
  if (!node.is_block()) compat::crash(kNoParts);
  return part_at(node, index);
}

// Nodes are compared by address, so a clone with equal contents is not found.
std::uint64_t index_of_part(const Node& node, const Node* part) {
  if (node.is_block()) {
    auto it = std::find(node.parts.begin(), node.parts.end(), part);
    if (it != node.parts.end()) return static_cast<std::uint64_t>(it - node.parts.begin());
  }
  compat::crash(kNotInList);
}

// The two failures differ: an empty block is an index error, a block in first place an error about
// missing data.
Node* first_run(const Node& node) {
  Node* run = part_at(node, 0);
  if (run->is_block()) compat::crash(kNoData);
  return run;
}

// A Raw node, an index past the end and a block at the index all get the same refusal; context
// only names the place in its text.
Node* run_at(const Node& node, std::uint64_t index, std::string_view context) {
  if (node.is_block() && index < node.parts.size() && !node.parts[index]->is_block())
    return node.parts[index];
  compat::refuse_unless(false, compat::format(kNotRawRun, context, index));
  return nullptr;  // not reached
}

// A Raw answers an empty list here instead of failing.
std::vector<Node*> runs_of(const Node& node) {
  std::vector<Node*> out;
  if (!node.is_block()) return out;
  for (Node* part : node.parts)
    if (!part->is_block()) out.push_back(part);
  return out;
}

// Looks at direct children only and answers an empty list for a Raw; blocks_with_id below gives
// the same list but fails on a Raw.
std::vector<Node*> children_with_id(const Node& node, std::int32_t ctype) {
  std::vector<Node*> out;
  if (!node.is_block()) return out;
  for (Node* part : node.parts)
    if (part->is_block() && part->ctype == ctype) out.push_back(part);
  return out;
}

// The count goes up for each match, but only the match that finds it at 0 becomes the answer. Null
// goes together with a count of 0.
Node* first_child_counted(const Node& node, std::int32_t ctype, std::size_t& count) {
  count = 0;
  Node* first = nullptr;
  if (!node.is_block()) return first;
  for (Node* part : node.parts)
    if (part->is_block() && part->ctype == ctype && count++ == 0) first = part;
  return first;
}

std::size_t count_children_with_id(const Node& node, std::int32_t ctype) {
  std::size_t n = 0;
  first_child_counted(node, ctype, n);
  return n;
}

std::vector<Node*> blocks_with_id(const Node& node, std::int32_t ctype) {
  if (!node.is_block()) compat::crash(kNoBlocks);
  return children_with_id(node, ctype);
}

// A Raw and a block without a match fail alike, so the answer needs no null test.
Node* first_child_with_id(const Node& node, std::int32_t ctype) {
  if (node.is_block())
    for (Node* part : node.parts)
      if (part->is_block() && part->ctype == ctype) return part;
  compat::crash(kListIndex);
}

Node* first_104f_run(const Node& node) {
  return run_at(*first_child_with_id(node, kId104f), 0, "0x104f");
}

// Looks at the part right after the first 0x2626 child and accepts it only as a run of exactly two
// bytes. The marker being the last part is a refusal too.
Node* insert_type_index(const Node& node) {
  const Node* marker = first_child_with_id(node, kId2626);
  const std::uint64_t at = index_of_part(node, marker) + 1;
  compat::refuse_unless(at < node.parts.size() && !node.parts[at]->is_block() &&
                            node.parts[at]->data.size() == 2,
                        kTypeIndex);
  return node.parts[at];
}

// Compares addresses, leaving out the first part. With parts a, b, c, d the list b, c passes as a
// beginning when whole is false and fails when it is true.
bool parts_after_first_equal(const Node& node, const std::vector<Node*>& list, bool whole) {
  const std::size_t count = node.is_block() ? node.parts.size() : 0;
  if (count < 2) return list.empty();
  const std::size_t after = count - 1;
  // Without whole the list may be shorter than the parts but not longer, which also keeps
  // std::equal from reading past their end.
  if (whole ? after != list.size() : after < list.size()) return false;
  return std::equal(list.begin(), list.end(), node.parts.begin() + 1);
}

// Records that name no block or several are left out; the others keep their order.
std::vector<Node*> one_block_records(const std::vector<IndexRecord>& records) {
  std::vector<Node*> out;
  for (const IndexRecord& record : records)
    if (record.blocks.size() == 1) out.push_back(record.blocks[0]);
  return out;
}

std::vector<Node*> one_block_records(const IndexEntry& entry) {
  return one_block_records(entry.records);
}

// Appends to out without clearing it, with the starting block first.
void walk_into(Node& block, std::vector<Node*>& out) {
  out.push_back(&block);
  visit_parts(block.parts, [&](Node& node, std::size_t) {
    if (!node.is_block()) return false;
    out.push_back(&node);
    return true;
  });
}

std::vector<Node*> walk(Node& block) {
  std::vector<Node*> out;
  walk_into(block, out);
  return out;
}

PtString read_pt_string(std::string_view run, std::uint64_t offset) {
  const std::uint64_t length = run.size();
  // The offset is tested before the subtraction, which would otherwise wrap round to a huge
  // number.
  compat::refuse_unless(offset <= length && length - offset >= 4, kLengthPast);
  const std::uint32_t count = compat::read_u32_le(run.data() + offset);
  // Subtracting from the length instead of adding to the offset keeps a huge count from
  // overflowing. In a 10-byte run at offset 2, a count of up to 4 passes.
  compat::refuse_unless(count <= length - offset - 4, kStringPast);
  // The second value is the offset just past the string, from which the next field can be read.
  return {Bytes(run.substr(offset + 4, count)), offset + 4 + count};
}

// The length is cut to 32 bits here; pack_pt_string tests the range first and fails on a longer
// text.
Bytes write_pt_string(std::string_view text) {
  return compat::pack_u32_le(static_cast<std::uint32_t>(text.size())).append(text);
}

}  // namespace ptxtree

// Adds to out without clearing it, and does not test the starting node itself.
void blocks_with_id(const Node& node, std::int32_t ctype, std::vector<Node*>& out) {
  visit_parts(node.parts, [&](Node& part, std::size_t) {
    if (!part.is_block()) return false;
    if (part.ctype == ctype) out.push_back(&part);
    return true;
  });
}

Bytes pack_pt_string(std::string_view text) {
  if (text.size() > 4294967295ULL) compat::crash(kFormatI);
  return ptxtree::write_pt_string(text);
}

}  // namespace korrin
