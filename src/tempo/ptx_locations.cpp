// Module locations: the memory location readers and writers and the marker byte.
#include "tempo/ptx_locations.h"

#include <algorithm>

namespace korrin {

namespace {

// Checks the session's location list and the blocks in it, and makes the pieces new locations are
// built from. marker_count comes first: it finds the list, fills the caller's vector and leaves a
// separate count run and closing run, which set_location_count relies on. Each block then goes
// through read_marker or read_location_comment. Both begin with location_child_ids, because the
// number of per-track parts fixes where the second run lies and what the stored counts must be.
constexpr std::int32_t kColourId = 0x4826;
constexpr std::int32_t kTailId = 0x4827;
constexpr std::int32_t kFlagListId = 0x2519;
constexpr std::int32_t kFlagGroupId = 0x251b;
constexpr std::int32_t kFlagId = 0x251c;
constexpr std::size_t kFlagRun = 11;
constexpr std::size_t kFlagCount = 5;
constexpr std::size_t kFlagByte = 6;
// An empty list keeps its count and its closing bytes in one run, hence 12 = 4 + 8.
constexpr std::size_t kEmptyListRun = 12;
constexpr std::size_t kListCountRun = 4;
constexpr std::size_t kListEndRun = 8;
constexpr std::size_t kGuid = 16;
constexpr char kBlockMarker = 0x5a;

const Bytes kMarkerKind("\x03\x01\x00\x00", 4);
const Bytes kSelectionKind("\x03\x02\x00\x00", 4);
const Bytes kNoneKind("\x23\x00\x00\x00", 4);
const Bytes kCommentPlace("\x01\x00\x00\x00\x00", 5);

std::string u(std::uint64_t v) { return std::to_string(v); }

std::uint32_t u32_at(std::string_view run, std::uint64_t offset) {
  return compat::struct_unpack_u32_le(run, offset);
}

bool all_zero(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// The first check of both readers: the child blocks have the taught form.
void check_children(const Node& block, std::string_view label, std::uint64_t& k) {
  std::vector<std::uint32_t> ids;
  if (!location_child_ids(block, ids, k))
    compat::refuse(std::string(label) + ": a 0x2077 holds " + ptxtree::ids_text(ids));
}

}  // namespace

// Changes the tree when the list is empty. A second call on that tree, with nothing added in
// between, refuses, because the first run is then 4 bytes long and no longer 12.
Node* marker_count(Tree& tree, std::vector<Node*>& list) {
  Node* block = tree.find_top_level(kLocationListId);
  compat::refuse_unless(!block->parts.empty() && !block->parts.front()->is_block(),
                        "0x2030 has no first run");
  list = ptxtree::children_with_id(*block, kLocationId);
  Node* first = block->parts.front();
  if (list.empty()) {
    compat::refuse_unless(first->data.size() == kEmptyListRun && all_zero(first->data),
                          "0x2030 holds no marker and its run is " + compat::hex(first->data));
    Node* count = tree.new_raw(-1, std::string_view(first->data).substr(0, kListCountRun));
    Node* end = tree.new_raw(-1, std::string_view(first->data).substr(kListCountRun));
    block->parts.mut().front() = count;
    block->parts.insert(block->parts.begin() + 1, end);
    return block;
  }
  // The stored count must equal the number of 0x2077 blocks found, since the steps later write a
  // new count based on that number.
  compat::refuse_unless(
      first->data.size() == kListCountRun && u32_at(first->data, 0) == list.size(),
      "0x2030 counts " + compat::hex(first->data) + " for " + u(list.size()) + " markers");
  const Node* last = block->parts.back();
  compat::refuse_unless(!last->is_block() && last->data.size() == kListEndRun && all_zero(last->data),
                        "0x2030 does not end in 8 zero bytes");
  return block;
}

bool location_child_ids(const Node& block, std::vector<std::uint32_t>& ids, std::uint64_t& k) {
  ids.clear();
  k = 0;
  for (const Node* part : block.parts) {
    if (!part->is_block()) continue;
    ids.push_back(static_cast<std::uint32_t>(part->ctype));
    if (part->ctype == kLocationTrackId) ++k;
  }
  // With two tracks the ids must be 0x2506, 0x2506, 0x4826, 0x4826, 0x4827: five ids for k = 2.
  // Counting alone would accept a 0x2506 among the last three, so the positions are tested as
  // well. On false, ids is still filled for the caller's message.
  if (ids.size() != k + 3) return false;
  for (std::uint64_t i = 0; i < k; ++i)
    if (ids[i] != static_cast<std::uint32_t>(kLocationTrackId)) return false;
  return ids[k] == static_cast<std::uint32_t>(kColourId) &&
         ids[k + 1] == static_cast<std::uint32_t>(kColourId) &&
         ids[k + 2] == static_cast<std::uint32_t>(kTailId);
}

LocationRead read_marker(const Node& block, std::string_view label) {
  const std::string who(label);
  std::uint64_t k = 0;
  check_children(block, label, k);
  // The second run is looked up as part k + 1, which is right only if no raw run stands between
  // the per-track blocks; the loop makes sure of that.
  bool form = block.parts.size() >= k + 2 && !block.parts[0]->is_block() &&
              !block.parts[k + 1]->is_block();
  for (std::uint64_t i = 1; form && i <= k; ++i) form = block.parts[i]->is_block();
  compat::refuse_unless(form, who + ": a 0x2077 is not run, its 0x2506, run");
  const auto& r0 = block.parts[0]->data;
  const auto& r2 = block.parts[k + 1]->data;
  // The start is capped at the run's size because substr throws past the end; a run that is too
  // short gives a short kind, which matches neither form.
  const std::string_view kind = std::string_view(r0).substr(std::min<std::size_t>(2, r0.size()), 4);
  compat::refuse_unless(r0.size() > 9 && (kind == kMarkerKind || kind == kSelectionKind),
                        who + ": a marker's first run starts " + compat::hex(r0.substr(0, 6)));
  const ptxtree::PtString name = ptxtree::read_pt_string(r0, 6);
  const std::uint64_t d = name.end;
  // The track count lies at d + 66 and takes 4 bytes, so 70 bytes past the name are the least that
  // can be read.
  compat::refuse_unless(r0.size() >= d + 70, who + ": a marker's first run is too short");
  const std::uint32_t count = u32_at(r0, d + 66);
  const std::uint32_t last = u32_at(r0, r0.size() - 4);
  // The tracks are stated three times, by the 0x2506 blocks, by the u32 after the fixed bytes and
  // by the last u32 of the run, and all three must agree.
  compat::refuse_unless(count == k && last == k, who + ": a marker holds " + u(k) +
                                                     " 0x2506 and counts " + u(count) + " and " +
                                                     u(last) + " tracks");
  LocationRead out;
  out.number = compat::struct_unpack_u16_le(r0, 0);
  out.name = name.text;
  out.start = compat::struct_unpack_u64_le(r0, d);
  out.end = compat::struct_unpack_u64_le(r0, d + 8);
  // The GUID is the 16 bytes that end 12 before the end of the run. A run of 13 to 27 bytes gives
  // only what lies before those 12.
  if (r2.size() > 12) {
    const std::size_t from = r2.size() >= 28 ? r2.size() - 28 : 0;
    out.guid = r2.substr(from, r2.size() - 12 - from);
  }
  out.r0 = r0;
  out.r2 = r2;
  out.name_end = d;
  out.tracks = k;
  return out;
}

// Reads only None locations; a marker or selection is refused by its kind, so callers must sort
// the blocks first. The comment is stored twice, and the full text is returned only when both
// copies agree.
LocationComment read_location_comment(const Node& block, std::string_view label) {
  const std::string who(label);
  std::uint64_t k = 0;
  check_children(block, label, k);
  const Bytes& r0 = ptxtree::raw_data(*ptxtree::part_at(block, 0));
  const Bytes& r2 = ptxtree::raw_data(*ptxtree::part_at(block, k + 1));
  const std::string_view kind = std::string_view(r0).substr(std::min<std::size_t>(2, r0.size()), 4);
  compat::refuse_unless(kind == kNoneKind,
                        who + ": not a None location (" + compat::hex(kind) + ")");
  const ptxtree::PtString name = ptxtree::read_pt_string(r0, 6);
  const std::uint64_t d = name.end;
  const std::uint32_t count = u32_at(r0, d + 66);
  const std::uint32_t last = u32_at(r0, r0.size() >= 4 ? r0.size() - 4 : r0.size());
  compat::refuse_unless(count == k && last == k, who + ": " + u(k) +
                                                     " 0x2506 against the counts " + u(count) +
                                                     " and " + u(last));
  // n leaves out the 4 bytes of the track count. With d = 20 and k = 2 it is 88: the count is at
  // 86, the per-track bytes at 90 and 91, the five fixed bytes at 92 to 96, and the comment's
  // length at 97.
  const std::uint64_t n = d + 66 + k;
  const bool places = r0.size() >= n + 9 && r0.compare(n + 4, 5, kCommentPlace) == 0 &&
                      r2.size() >= 4 && all_zero(std::string_view(r2).substr(0, 4));
  compat::refuse_unless(places, who + ": the comment's places are not of the form taught");
  std::uint64_t end = 0;
  const Bytes first = read_comment_run(r0, n + 9, label, end);
  const Bytes whole = read_comment_run(r2, 4, label, end);
  // The first copy is the comment's first 255 bytes, or those cut back to the last character
  // boundary so that the copy stays valid UTF-8.
  const std::string_view head = std::string_view(whole).substr(0, kFirstCopyLimit);
  // If byte 255 of a 300-byte comment falls inside a two-byte character, a first copy of 255 bytes
  // and one of 254 are both accepted. A comment of at most 255 bytes must be there in full.
  compat::refuse_unless(first == head || first == first_comment_copy(whole),
                        who + ": the comment's two copies differ");
  // Bytes that do not survive decoding and encoding again are not valid UTF-8. This raises a
  // crash, not a refusal, so callers need to handle both.
  if (compat::utf8_encode(compat::utf8_decode(whole)) != whole)
    compat::crash("UnicodeDecodeError: 'utf-8' codec can't decode the comment");
  return {compat::struct_unpack_u16_le(r0, 0), name.text, whole};
}

Bytes read_comment_run(std::string_view run, std::uint64_t position, std::string_view label,
                       std::uint64_t& end) {
  const std::uint32_t n = u32_at(run, position);
  // The sum is done in 64 bits, so a huge stored length cannot wrap and pass the test. A length of
  // 10 at position 4 needs a run of at least 18 bytes and sets end to 18; a length of 0 gives an
  // empty comment.
  compat::refuse_unless(run.size() >= position + 4 + n,
                        std::string(label) + ": a comment of " + u(n) + " bytes runs past its run");
  end = position + 4 + n;
  return Bytes(run.substr(position + 4, n));
}

// The result depends only on the arguments, so the same seed and set give the same GUID again
// until the caller inserts it.
Bytes invent_marker_guid(std::string_view seed, const GuidSet& in_use,
                         std::string_view template_guid) {
  Bytes input(seed);
  const std::size_t at = input.size();
  input += Bytes(4, '\0');
  // The counter is 64 bits wide so that the loop can end; a 32-bit one would wrap to 0 and never
  // pass the limit.
  for (std::uint64_t c = 0; c <= 0xffffffffULL; ++c) {
    input.replace(at, 4, compat::pack_u32_le(static_cast<std::uint32_t>(c)));
    Bytes g = ptxtree::sha256(input).substr(0, kGuid);
    // Sets the version 4 and variant bits of a standard random UUID: 0xff becomes 0x4f in byte 6
    // and 0xbf in byte 8.
    g[6] = static_cast<char>((static_cast<std::uint8_t>(g[6]) & 0x0f) | 0x40);
    g[8] = static_cast<char>((static_cast<std::uint8_t>(g[8]) & 0x3f) | 0x80);
    if (g.find(kBlockMarker) == Bytes::npos && g != template_guid && !in_use.contains(g))
      return g;
  }
  compat::refuse("no memory location GUID is left to invent");
}

// n must be the number of locations before any are added, because the byte at +6 is compared with
// the state the session was loaded in. The run is returned writable, so the caller can change that
// byte.
Node* marker_flag_run(const Tree& tree, std::uint64_t n) {
  const Node* list = tree.find_top_level(kFlagListId);
  const std::vector<Node*> groups = ptxtree::children_with_id(*list, kFlagGroupId);
  compat::refuse_unless(groups.size() == 1, "expected one 0x251b, found " + u(groups.size()));
  const std::vector<Node*> flags = ptxtree::children_with_id(*groups[0], kFlagId);
  bool form = flags.size() == kFlagCount;
  // The size of every run is checked here, before the first byte and the byte at +6 are read
  // below.
  for (const Node* f : flags)
    form = form && f->parts.size() == 1 && !f->parts[0]->is_block() &&
           f->parts[0]->data.size() == kFlagRun;
  compat::refuse_unless(form, "0x251b does not hold five 0x251c of one 11-byte run");
  for (std::size_t i = 0; i < kFlagCount; ++i)
    compat::refuse_unless(static_cast<std::uint8_t>(flags[i]->parts[0]->data[0]) == i,
                          "the five 0x251c are not numbered 0 to 4");
  Node* first = flags[0]->parts[0];
  const auto held = static_cast<std::uint8_t>(first->data[kFlagByte]);
  compat::refuse_unless(held == (n > 0 ? 1 : 0), "the first 0x251c holds " + u(held) +
                                                     " at +6 in a session of " + u(n) +
                                                     " marker(s)");
  return first;
}

Bytes first_comment_copy(std::string_view comment) {
  return compat::utf8_prefix(comment, kFirstCopyLimit);
}

// Each copy is parsed from the same bytes into a node of its own, so changing one later leaves the
// others alone. With zero tracks the part is just removed.
void spread_track_parts(Tree& tree, Node& location, std::uint64_t tracks) {
  auto it = std::find_if(location.parts.begin(), location.parts.end(), [](const Node* p) {
    return p->is_block() && p->ctype == kLocationTrackId;
  });
  if (it == location.parts.end()) compat::crash("a memory location without its 0x2506");
  const Bytes bytes = ptxtree::serialize_block(**it);
  std::vector<Node*> copies;
  copies.reserve(tracks);
  for (std::uint64_t t = 0; t < tracks; ++t)
    copies.push_back(tree.block_from_bytes(bytes, kLocationTrackId));
  // erase returns the position after the removed part, and inserting there keeps the copies
  // between the first and second runs.
  it = location.parts.erase(it);
  location.parts.insert(it, copies.begin(), copies.end());
}

// Overwrites the whole first run, so marker_count must have split an empty list beforehand;
// otherwise its closing zero bytes would be lost. The number is the caller's and is not compared
// with the blocks in the list.
void set_location_count(Node& list, std::uint64_t count) {
  ptxtree::raw_data(*ptxtree::part_at(list, 0)) = compat::struct_pack_u32_le(
      static_cast<std::int64_t>(count));
}

}  // namespace korrin
