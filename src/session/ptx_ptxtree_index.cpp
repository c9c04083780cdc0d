// Module ptxtree: the offset index held in the last top-level block.
//
// The index names blocks by their file offsets. The parse ties every listed offset to the
// block that starts there (a binding), so that the writer can put each block's new offset in
// its place; offsets that start no block because an enclosing candidate swallowed them are
// found by scanning again with that candidate's header refused. The index model is the same
// list with nodes instead of offsets; steps extend it and install it before writing.
#include <algorithm>
#include <iterator>
#include <utility>

#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
// These texts end up in index_problem or in the caller's reason. compat::format fills their fields
// from its arguments in order, so a text and the calls that use it have to change together.
constexpr const char* kBodyShort = "index: body shorter than its count";
constexpr const char* kEntryPast = "index: entry runs past the block (entry %lu at +%lu)";
constexpr const char* kDepthFit = "index: path depth does not fit (entry %lu, depth %lu at +%lu)";
constexpr const char* kRecordPast = "index: record runs past the block (entry %lu at +%lu)";
constexpr const char* kRecordFit =
    "index: record does not fit (entry %lu, %lu bytes for %lu offsets at +%lu)";
constexpr const char* kGrammarEnds = "index: grammar ends before the block does (at +%lu of %lu)";
constexpr const char* kNoPointer = "no pointer at 0x1b to a last block";
constexpr const char* kNotIndexBlock = "the last block is content 0x%04lx, not 0x0002";
constexpr const char* kNotStarts = "%lu listed offset(s) are not the start of a block, first 0x%lx";
constexpr const char* kNotUsable = "the index is not usable: ";
constexpr const char* kStepSlot = "index model: a step's slot is not tied to a block";
constexpr const char* kRecordSlot = "index model: a record's slot is not tied to a block";
constexpr const char* kStepFields = "index install: a step does not fit its fields";
constexpr const char* kRecordFields = "index install: a record does not fit its fields";
constexpr const char* kNoHolder = "no last top-level block with a part to hold the index";

// A depth of 0 or above 16 is refused, so the steps of one entry take at most 16 * 11 = 176 bytes.
constexpr std::uint64_t kMaxPathDepth = 16;
// A step is a 2-byte content id, a 4-byte block offset and 5 bytes kept verbatim.
constexpr std::uint64_t kStepBytes = 11;
// Five of these bytes stand before the offsets and six after them, so a record of 3 offsets takes
// 12 + 11 = 23 bytes.
constexpr std::uint64_t kRecordExtra = 11;  // kind, byte count, offset count, trailer
// A step with this offset names no block: it gets no binding and appears in the model with a null
// block. Offsets in records have no such exception.
constexpr std::uint32_t kNoBlock = 0xffffffff;
constexpr int kMaxRescanPasses = 16;

// Index fields are read in little-endian order only; read_index turns big-endian trees away before
// it parses.
std::uint16_t le16(const char* p) { return ptxtree_detail::get16(p, false); }
std::uint32_t le32(const char* p) { return ptxtree_detail::get32(p, false); }

// Appends the low width bytes of v, least significant first: 0x1234 at width 2 becomes 34 12.
// Higher bits are dropped silently, so callers check the range of narrow fields beforehand.
void append_le(Bytes& out, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Raw runs that follow the last block are passed over; the answer is null when the list holds no
// block.
Node* last_top_block(const Parts& parts) {
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    if ((*it)->is_block()) return *it;
  return nullptr;
}

// Adds the values to the ascending set in one merge (an index may list millions of offsets);
// true when any of them was not there yet.
bool add_to_set(std::vector<std::uint32_t>& set, std::vector<std::uint32_t> values) {
  // The set is already ascending without repeats, and set_union needs the same order of the
  // values.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<std::uint32_t> merged;
  merged.reserve(set.size() + values.size());
  std::set_union(set.begin(), set.end(), values.begin(), values.end(), std::back_inserter(merged));
  // The union contains the whole old set, so a different size can only come from a new member.
  // Adding {20, 30} to {10, 20} grows it, adding {10} does not.
  const bool grew = merged.size() != set.size();
  set.swap(merged);
  return grew;
}

// The offset of the innermost block that strictly holds each offset (offset < x < end), or
// false when some offset lies inside no block. Blocks of a parse nest or follow each other,
// so one sweep over them in offset order with a stack of the open ones answers every offset.
bool innermost_holders(const Parts& parts, std::vector<std::uint32_t> xs,
                       std::vector<std::uint32_t>& holders) {
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  struct Span {
    std::uint64_t start, end;
  };
  std::vector<Span> blocks;
  ptxtree_detail::for_each_block(parts, [&](const Node& b) {
    // Going through 32 unsigned bits first keeps an offset of 0x80000000 or more from being
    // sign-extended into a huge 64-bit start.
    auto start = static_cast<std::uint64_t>(static_cast<std::uint32_t>(b.offset));
    // The size counts the two content id bytes but not the seven bytes before them: a block at 100
    // with size 20 ends at 127.
    blocks.push_back({start, start + 7 + b.size});
  });
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Span& a, const Span& b) { return a.start < b.start; });
  std::vector<Span> open;
  std::size_t next = 0;
  // With blocks 100..200 and 120..150, offset 130 finds both open and answers 120; at 160 the
  // inner one has been popped and the answer is 100.
  for (std::uint32_t x : xs) {
    // The comparison is strict, so a block that starts at x itself is not opened for x and its
    // parent is answered instead.
    while (next < blocks.size() && blocks[next].start < x) {
      while (!open.empty() && open.back().end <= blocks[next].start) open.pop_back();
      open.push_back(blocks[next++]);
    }
    while (!open.empty() && open.back().end <= x) open.pop_back();
    // One offset outside every block fails the whole call, and holders may by then be partly
    // filled.
    if (open.empty()) return false;
    holders.push_back(static_cast<std::uint32_t>(open.back().start));
  }
  return true;
}

// The list must be ascending by position. Null means either that nothing is bound at exactly this
// position or that the binding there has no block.
Node* bound_at(const std::vector<std::pair<std::uint64_t, Node*>>& bound, std::uint64_t position) {
  auto it = std::lower_bound(bound.begin(), bound.end(), position,
                             [](const auto& b, std::uint64_t p) { return b.first < p; });
  if (it == bound.end() || it->first != position) return nullptr;
  return it->second;
}
}  // namespace

namespace ptxtree {

// The body is an entry count, then for each entry a depth, its steps, a record count and its
// records. Success means that the grammar used up every byte; after a failure out may hold the
// entries read before the fault and is not to be used.
bool parse_index(std::string_view body, std::vector<IndexSlots>& out, std::string& reason) {
  out.clear();
  const std::uint64_t length = body.size();
  const char* b = body.data();
  if (length < 4) {
    reason = kBodyShort;
    return false;
  }
  // The count is not used to reserve memory: one too large for the body fails at a length check
  // once the bytes run out.
  const std::uint32_t entries = le32(b);
  std::uint64_t position = 4;
  if (entries != 0) {
    if (length < 8) {
      reason = compat::format(kEntryPast, 0, 4);
      return false;
    }
    // At the top of each round the four bytes at q are known to lie in the body, by the check
    // above for the first entry and by the one before q = p for later ones.
    std::uint64_t q = 4;
    for (std::uint64_t e = 0; e < entries; ++e) {
      const std::uint32_t depth = le32(b + q);
      const std::uint64_t d = q + 4;
      // The final 4 is the record count after the steps. An entry at +4 with depth 2 has d = 8 and
      // needs a body of at least 8 + 22 + 4 = 34 bytes.
      if (depth == 0 || depth > kMaxPathDepth || length < d + kStepBytes * depth + 4) {
        reason = compat::format(kDepthFit, e, depth, d);
        return false;
      }
      IndexSlots slots;
      slots.steps.reserve(depth);
      for (std::uint64_t i = 0; i < depth; ++i) {
        const std::uint64_t s = d + kStepBytes * i;
        IndexSlots::Step step;
        // Positions count from the start of the body and point at the offset field, past the
        // content id; bindings are matched on exactly this number.
        step.position = s + 2;
        step.ctype = le16(b + s);
        step.offset = static_cast<std::int32_t>(le32(b + s + 2));
        step.text.assign(b + s + 6, 5);
        slots.steps.push_back(std::move(step));
      }
      std::uint64_t p = d + kStepBytes * depth;
      const std::uint32_t records = le32(b + p);
      p += 4;
      if (records != 0) {
        if (length < p + 5) {
          reason = compat::format(kRecordPast, e, p);
          return false;
        }
        for (std::uint64_t r = 0; r < records; ++r) {
          const std::uint16_t count_bytes = le16(b + p + 1);
          const std::uint16_t count = le16(b + p + 3);
          // The byte count has 16 bits and must be four times the offset count, which limits a
          // record to 16383 offsets. Refusing a count of 0 also guarantees that index_model moves
          // forward when it steps from record to record.
          if (count_bytes != 4u * count || count == 0 || length < p + count_bytes + kRecordExtra) {
            reason = compat::format(kRecordFit, e, count_bytes, count, p);
            return false;
          }
          Bytes head(b + p, 5);
          Bytes trailer(b + p + 5 + count_bytes, 6);
          for (std::uint64_t c = 0; c < count; ++c) {
            const std::uint64_t at = p + 5 + 4 * c;
            // A record is flattened into one slot per offset, each with a copy of the head and
            // trailer: three offsets give slots at p+5, p+9 and p+13. index_model regroups them by
            // the count in the head.
            slots.records.push_back({at, le32(b + at), head, trailer});
          }
          p += count_bytes + kRecordExtra;
          if (r + 1 < records && length < p + 5) {
            reason = compat::format(kRecordPast, e, p);
            return false;
          }
        }
      }
      out.push_back(std::move(slots));
      // The last entry has no successor whose depth must be readable, so it leaves before that
      // check with the place where the grammar ended.
      if (e + 1 == entries) {
        position = p;
        break;
      }
      if (length < p + 4) {
        reason = compat::format(kEntryPast, e + 1, p);
        return false;
      }
      q = p;
    }
  }
  // Bytes left over are refused, so an index without entries is exactly four bytes long.
  if (position != length) {
    reason = compat::format(kGrammarEnds, position, length);
    return false;
  }
  return true;
}

// When several blocks share an offset, the one visited last wins. Blocks from new_block and
// clone_block have offset -1 and so all fall on the key 0xffffffff.
std::unordered_map<std::uint32_t, Node*> offset_map(const Parts& list) {
  std::unordered_map<std::uint32_t, Node*> map;
  ptxtree_detail::for_each_block(list, [&](const Node& b) {
    map[static_cast<std::uint32_t>(b.offset)] = const_cast<Node*>(&b);
  });
  return map;
}

// Kind 1, a single block and a trailer of six zero bytes, the trailer length that parse_index
// reads.
IndexRecord one_block_record(Node* block) { return IndexRecord{1, {block}, Bytes(6, '\0')}; }

}  // namespace ptxtree

// The text has to be five bytes long: index_install appends it as given, and parse_index takes
// exactly five bytes per step.
IndexStep make_index_step(std::uint32_t ctype, Node* block, std::string_view text) {
  return IndexStep{ctype, block, Bytes(text)};
}

// Takes only the blocks below this one out of the count, since the block itself stays. It counts
// through the parts and so has to run before they are cleared.
void Tree::uncount(const Node& block) {
  std::uint64_t below = 0;
  ptxtree_detail::for_each_block(block.parts, [&](const Node&) { ++below; });
  block_count -= below;
}

// Ends either with has_index set and every listed offset bound, or with index_problem telling why
// not. When offsets that start no block are the reason, they are left in not_block_offsets for
// rescan.
void Tree::read_index(std::string_view plain) {
  if (!has_pointer) {
    index_problem = kNoPointer;
    return;
  }
  Node* last = last_top_block(parts);
  if (last->ctype != kIndexContentId || big_endian) {
    index_problem = compat::format(kNotIndexBlock, last->ctype);
    return;
  }
  // The header takes nine bytes, two of which the size counts. For offset 1000 and size 50 the
  // body is the 48 bytes from 1009 up to 1057.
  const std::uint64_t start = static_cast<std::uint64_t>(last->offset) + 9;
  std::string_view body = plain.substr(start, last->size - 2);
  std::vector<IndexSlots> slots;
  std::string reason;
  if (!ptxtree::parse_index(body, slots, reason)) {
    index_problem = reason;
    return;
  }
  struct Pair {
    std::uint64_t position;
    std::uint32_t offset;
  };
  std::vector<Pair> pairs;
  for (const IndexSlots& entry : slots) {
    for (const IndexSlots::Step& step : entry.steps)
      if (static_cast<std::uint32_t>(step.offset) != kNoBlock)
        pairs.push_back({step.position, static_cast<std::uint32_t>(step.offset)});
    for (const IndexSlots::Record& record : entry.records)
      pairs.push_back({record.position, record.offset});
  }
  // From here on the index block's body is one run, whatever the scan found in it.
  uncount(*last);
  last->parts.clear();
  last->parts.push_back(new_raw(static_cast<std::int32_t>(start), body));

  // Look the listed offsets up among the blocks the scan made: they stand in ascending
  // offsets, so each wanted offset is found by a search, and a search resumes where the one
  // before it ended (the wanted list is sorted too). The blocks past the index block's offset
  // were inside it and are no longer in the tree.
  std::vector<std::uint32_t> wanted;
  wanted.reserve(pairs.size());
  for (const Pair& p : pairs) wanted.push_back(p.offset);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // Runs parallel to wanted; an entry that stays null is an offset at which no block starts.
  std::vector<Node*> found(wanted.size(), nullptr);
  const auto last_offset = static_cast<std::uint32_t>(last->offset);
  auto from = scanned_.begin();
  // Stopping at the index block's own offset keeps bindings away from the nodes that were just
  // dropped with its parts. The index block itself can still be bound.
  for (std::size_t i = 0; i < wanted.size() && wanted[i] <= last_offset; ++i) {
    from = std::lower_bound(from, scanned_.end(), wanted[i],
                            [](const auto& s, std::uint32_t w) { return s.first < w; });
    if (from == scanned_.end()) break;
    if (from->first == wanted[i]) found[i] = from->second;
  }
  std::vector<IndexBinding> bindings;
  bindings.reserve(pairs.size());
  // This goes over the pairs and not the sorted list, so an offset listed twice gets two bindings,
  // one for each slot to be filled.
  for (const Pair& p : pairs) {
    auto it = std::lower_bound(wanted.begin(), wanted.end(), p.offset);
    Node* block = found[static_cast<std::size_t>(it - wanted.begin())];
    if (block == nullptr) not_block_offsets.push_back(p.offset);
    bindings.push_back({p.position, block});
  }
  // The bindings are dropped here, so index never receives one without a block. The number in the
  // message counts slots, repeats included.
  if (!not_block_offsets.empty()) {
    index_problem = compat::format(kNotStarts, not_block_offsets.size(), not_block_offsets.front());
    return;
  }
  index = std::move(bindings);
  has_index = true;
  index_entries = le32(body.data());
  // The body is copied because it is a view into the caller's bytes; binding positions count from
  // the start of this copy.
  index_body.assign(body.data(), body.size());
}

// Works only on a tree whose listed offsets missed their blocks. If 0x500 lies in a candidate at
// 0x4f0, the next parse refuses 0x4f0; if 0x500 then falls inside one at 0x4f8, the pass after it
// refuses both.
void Tree::rescan(std::string_view plain) {
  if (has_index || not_block_offsets.empty()) return;
  std::vector<std::uint32_t> set;
  std::string reason;
  for (int pass = 1;; ++pass) {
    std::vector<std::uint32_t> holders;
    // An offset inside no block cannot be uncovered by refusing a header, so further passes would
    // not help.
    if (!innermost_holders(parts, not_block_offsets, holders)) break;
    // Without a new holder the next parse would refuse the same headers and end the same way.
    if (!add_to_set(set, std::move(holders))) break;
    skip = set;
    if (!parse_blocks(plain, reason)) break;
    if (has_index) {
      skipped = set;
      return;
    }
    // An empty list without an index means that something else is wrong with the index, which more
    // refusals do not address.
    if (not_block_offsets.empty() || pass == kMaxRescanPasses) break;
  }
  // Give up: the plain parse, with its own index problem.
  skip.clear();
  parse_blocks(plain, reason);
}

bool Tree::set_index(Bytes body, std::vector<IndexBinding> bindings, std::uint32_t entries,
                     std::string& reason) {
  Node* last = last_top_block(parts);
  if (last == nullptr || last->parts.empty()) {
    reason = kNoHolder;
    return false;
  }
  // Read before the parts are replaced, so that the new run takes over the offset of the old first
  // part.
  const std::int32_t at = last->parts.front()->offset;
  // The run has to be made before body is moved into index_body below, or it would be built from a
  // moved-from string.
  Node* run = new_raw(at, body);
  last->parts.assign(1, run);
  index_body = std::move(body);
  index = std::move(bindings);
  has_index = true;
  index_entries = entries;
  return true;
}

// Parses index_body again and exchanges each offset for the node bound at its position; the offset
// values themselves serve only to recognise steps without a block. On failure the model is empty.
bool index_model(const Tree& tree, IndexModel& model, std::string& reason) {
  sysutil::TimedStage timed("index_model");
  model.clear();
  if (!tree.has_index) {
    reason = kNotUsable + tree.index_problem;
    return false;
  }
  std::vector<std::pair<std::uint64_t, Node*>> bound;
  bound.reserve(tree.index.size());
  for (const IndexBinding& b : tree.index) bound.emplace_back(b.position, b.block);
  // bound_at searches by halves, so the order in which the tree keeps its bindings must not
  // matter.
  std::stable_sort(bound.begin(), bound.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<IndexSlots> slots;
  if (!ptxtree::parse_index(tree.index_body, slots, reason)) return false;
  model.reserve(slots.size());
  for (const IndexSlots& entry_slots : slots) {
    IndexEntry entry;
    for (const IndexSlots::Step& s : entry_slots.steps) {
      IndexStep step{s.ctype, nullptr, s.text};
      // This is kNoBlock read as a signed number; such a step keeps its null block and needs no
      // binding.
      if (s.offset != -1) {
        step.block = bound_at(bound, s.position);
        if (step.block == nullptr) {
          reason = kStepSlot;
          model.clear();
          return false;
        }
      }
      entry.steps.push_back(std::move(step));
    }
    const auto& recs = entry_slots.records;
    // Each round consumes one whole record: a record of 3 offsets followed by one of 1 moves i
    // from 0 to 3 to 4.
    for (std::size_t i = 0; i < recs.size();) {
      const Bytes& head = recs[i].head;
      IndexRecord record;
      record.kind = static_cast<std::uint8_t>(head[0]);
      record.trailer = recs[i].trailer;
      const std::size_t count = le16(head.data() + 3);
      for (std::size_t j = 0; j < count && i + j < recs.size(); ++j) {
        Node* block = bound_at(bound, recs[i + j].position);
        if (block == nullptr) {
          reason = kRecordSlot;
          model.clear();
          return false;
        }
        record.blocks.push_back(block);
      }
      entry.records.push_back(std::move(record));
      i += count;
    }
    model.push_back(std::move(entry));
  }
  return true;
}

// Writes the model in the layout parse_index reads. The tree is touched only by set_index at the
// end, so a refusal on the way leaves it as it was.
bool index_install(Tree& tree, const IndexModel& model, std::string& reason) {
  sysutil::TimedStage timed("index_install");
  Bytes body;
  std::vector<IndexBinding> bindings;
  const auto entries = static_cast<std::uint32_t>(model.size());
  append_le(body, entries, 4);
  for (const IndexEntry& entry : model) {
    append_le(body, static_cast<std::uint32_t>(entry.steps.size()), 4);
    for (const IndexStep& step : entry.steps) {
      // The field has two bytes, and append_le would cut a larger id without a sign.
      if (step.ctype > 0xffff) {
        reason = kStepFields;
        return false;
      }
      append_le(body, step.ctype, 2);
      if (step.block != nullptr) {
        // The position is taken before the four bytes are appended, so it is the start of the
        // field. The zero only holds the place, and since it is not -1, index_model still looks up
        // the binding.
        bindings.push_back({body.size(), step.block});
        append_le(body, 0, 4);
      } else {
        append_le(body, kNoBlock, 4);
      }
      body += step.text;
    }
    append_le(body, static_cast<std::uint32_t>(entry.records.size()), 4);
    for (const IndexRecord& record : entry.records) {
      // The byte count is four times the number of blocks and has to fit 16 bits: 16383 blocks
      // give 65532, 16384 would give 65536.
      if (record.kind > 255 || record.blocks.size() >= 16384) {
        reason = kRecordFields;
        return false;
      }
      const auto count = static_cast<std::uint32_t>(record.blocks.size());
      append_le(body, record.kind, 1);
      append_le(body, 4 * count, 2);
      append_le(body, count, 2);
      for (Node* block : record.blocks) {
        bindings.push_back({body.size(), block});
        append_le(body, 0, 4);
      }
      body += record.trailer;
    }
  }
  // One entry with one step and one record of one block makes a body of 4 + 4 + 11 + 4 + 15 = 38
  // bytes.
  return tree.set_index(std::move(body), std::move(bindings), entries, reason);
}

}  // namespace korrin
