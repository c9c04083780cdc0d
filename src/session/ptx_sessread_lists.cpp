// Module sessread: the session rate (0x1028), the path-name list of the I/O paths (0x1021),
// the members of the <ALL> group (0x202b, 0x202a) and the track reference list (0x258a).
//
// Many elements of one pass ask for the rate of the same session bytes, so the rate reader
// keeps the last IN that succeeded and its rate: one byte comparison answers them instead of
// an unscramble and a parse each.
#include <algorithm>

#include "runtime/ptx_compat.h"
#include "session/ptx_sessread.h"

namespace korrin {

namespace {
constexpr const char* kTopLevel = "expected one top-level 0x%04lx, found %lu";
constexpr const char* kRateNotRaw = "0x1028: part 0 is not a raw run";
constexpr const char* kRateShort = "0x1028 is too short to hold the session's rate";
constexpr const char* kAllNotListing = "0x202a: <ALL> does not list tracks 0..%ld";
constexpr const char* kNoAll = "0x202b: no <ALL> group";
constexpr const char* kRefsFound = "expected one 0x2587 > 0x2551 > 0x258b > 0x258a, found %lu";
constexpr const char* kRefsFor = "0x258a: %lu 0x2589 for %lu tracks";
constexpr const char* kRefsCount = "0x258a: the count is not %lu";
constexpr const char* kRefsNames = "0x258a: the 0x2589 do not name tracks 0..%ld once each";
constexpr const char* kRefsEmpty = "0x258a of a session with no track does not end in 12 zero bytes";

constexpr std::int32_t kRate = 0x1028;
constexpr std::int32_t kIoSetup = 0x1022;
constexpr std::int32_t kIoPath = 0x1021;
constexpr std::int32_t kGroups = 0x202b;
constexpr std::int32_t kGroup = 0x202a;
constexpr std::int32_t kRefsTop = 0x2587;
constexpr std::int32_t kRefsMiddle = 0x2551;
constexpr std::int32_t kRefsParent = 0x258b;
constexpr std::int32_t kRefs = 0x258a;
constexpr std::int32_t kRef = 0x2589;

// The rate is four bytes wide, so the run that holds it needs at least 6 bytes.
constexpr std::uint64_t kRateAt = 2;
constexpr std::string_view kAllName = "<ALL>";
// A group's first run: its name, 7 bytes, the u32 member count, the u16 members.
constexpr std::uint64_t kMemberCountAfterName = 7;
// A path run: kind, a byte, the name, the u32 channel count C, 2C bytes, the u16 parent,
// 5 bytes, the 12-byte id; at least E + 2C + 23 bytes.
constexpr std::uint64_t kPathNameAt = 2;
constexpr std::uint64_t kShortestPath = 34;
// Counted from the name's end E: 4 bytes of channel count, 2C bytes, 2 of the parent and 5 more
// put the id at E + 11 + 2C. Its 12 bytes then give the 23 of kPathFixed.
constexpr std::uint64_t kPathIdAfterChannels = 11;
constexpr std::uint64_t kPathFixed = 23;
constexpr std::uint32_t kMostChannels = 64;
// The length is given because the text holds zero bytes; without it the view would end after the
// '*'.
constexpr std::string_view kStarId("*\0\0\0", 4);
constexpr std::size_t kIdLength = 12;
constexpr std::size_t kEmptyRefsTail = 12;

// The last IN whose rate was read, and that rate.
struct RateCache {
  // False until a first rate was read. Without it an empty IN would equal the empty default and be
  // answered with a rate of 0.
  bool held = false;
  Bytes in;
  std::uint32_t rate = 0;
};

RateCache& rate_cache() {
  static RateCache* cache = new RateCache;  // lives for the whole run, never destroyed
  return *cache;
}
}  // namespace

void all_group_members(const Tree& tree, std::uint32_t n, std::vector<AllGroupCopy>& copies,
                       std::vector<Bytes>& other_groups) {
  copies.clear();
  other_groups.clear();
  const Node* groups = tree.find_top_level(kGroups);
  // Widened to a signed number before the subtraction, so that a session of no tracks is reported
  // as 0..-1 and not as a wrapped count.
  const std::string not_listing =
      compat::format(kAllNotListing, static_cast<std::int64_t>(n) - 1);
  for (Node* group : ptxtree::children_with_id(*groups, kGroup)) {
    Node* run = ptxtree::run_at(*group, 0, "0x202a");
    ptxtree::PtString name = ptxtree::read_pt_string(run->data, 0);
    // Of any other group the name alone is read; its members are neither counted nor checked.
    if (name.text != kAllName) {
      other_groups.push_back(std::move(name.text));
      continue;
    }
    // The name "<ALL>" read from 0 ends at 9 (4 length bytes and 5 of text), so the count lies at
    // 16 and member j at 20 + 2j.
    const std::uint64_t count_at = name.end + kMemberCountAfterName;
    const std::uint32_t count = compat::struct_unpack_u32_le(run->data, count_at);
    // The count is compared with n before the loop, so a damaged count is refused at once and
    // never sets how far the members are read.
    compat::refuse_unless(count == n, not_listing);
    for (std::uint32_t j = 0; j < count; ++j) {
      const std::uint64_t member_at = count_at + 4 + 2 * std::uint64_t{j};
      compat::refuse_unless(compat::struct_unpack_u16_le(run->data, member_at) == j, not_listing);
    }
    // The offset stays right while the bytes before the count keep their length; members appended
    // at the end do not move it.
    copies.push_back({run, count_at});
  }
  compat::refuse_unless(!copies.empty(), kNoAll);
}

namespace sessread {

bool session_rate(const Bytes& in, std::uint32_t& rate, std::string& message) {
  Tree tree;  // of its own, freed on return
  Bytes plain;
  if (!ptxtree::load(in, plain, tree, message)) return false;
  const Node* found = nullptr;
  std::uint64_t count = 0;
  // The scan goes on past the first match so that the message can give the true number found. Only
  // top-level blocks count.
  for (const Node* part : tree.parts) {
    if (!part->is_block() || part->ctype != kRate) continue;
    if (found == nullptr) found = part;
    ++count;
  }
  if (count != 1) {
    message = compat::format(kTopLevel, kRate, count);
    return false;
  }
  if (found->parts.empty() || found->parts[0]->is_block()) {
    message = kRateNotRaw;
    return false;
  }
  const auto& run = found->parts[0]->data;
  if (run.size() < kRateAt + 4) {
    message = kRateShort;
    return false;
  }
  // This read takes a bare pointer and checks no length, so the size test above has to come first.
  rate = compat::read_u32_le(run.data() + kRateAt);
  return true;
}

bool session_rate_cached(const Bytes& in, std::uint32_t& rate, std::string& message) {
  RateCache& cache = rate_cache();
  if (cache.held && cache.in == in) {
    rate = cache.rate;
    return true;
  }
  std::uint32_t read = 0;
  // A failed IN is not remembered: it is loaded again on the next call, and the entry of the last
  // success stays. The caller's rate is untouched too, since the number goes to a local first.
  if (!session_rate(in, read, message)) return false;
  cache.held = true;
  cache.in = in;
  cache.rate = read;
  rate = read;
  return true;
}

bool declares_path(const std::vector<IoPathName>& paths, std::string_view name,
                   std::uint32_t channels) {
  for (const IoPathName& p : paths)
    if (p.name == name && p.channels == channels) return true;
  return false;
}

void TracksAndPaths::read(Tree& tree) {
  // The strips point into the tree given here, so the record has to be read again for another
  // tree. If the track table refuses, paths still holds the result of the read before.
  track_table(tree, entries, strips);
  paths = io_path_names(tree);
}

std::vector<IoPathName> io_path_names(const Tree& tree) {
  std::vector<IoPathName> out;
  std::int32_t ordinal = -1;
  for (const Node* block : tree.blocks_with_id_anywhere(kIoPath)) {
    const Node& path = *block;
    // Raised before any test can pass the block over, so the first 0x1021 is 0 and a skipped one
    // leaves a gap in the ordinals.
    ++ordinal;
    Bytes run;
    // The block's own runs are joined first, so a field may lie in any of them; io_path_ids looks
    // at the first part alone.
    for (const Node* part : ptxtree::runs_of(path)) run += part->data;
    if (run.size() < kShortestPath) continue;
    ptxtree::PtString name;
    try {
      name = ptxtree::read_pt_string(run, kPathNameAt);
    } catch (const ex::Refuse&) {
      continue;  // not a path's name: the block is passed over
    }
    const std::uint32_t channels = compat::struct_unpack_u32_le(run, name.end);
    if (channels < 1 || channels > kMostChannels) continue;
    const std::uint64_t id_at = name.end + kPathIdAfterChannels + 2 * std::uint64_t{channels};
    // The same bound as id_at + 12, so the id's compare and substr below stay inside the run. A
    // 4-byte name ends at 10; with 2 channels the id starts at 25 and the run needs 37 bytes.
    if (run.size() < name.end + 2 * std::uint64_t{channels} + kPathFixed) continue;
    if (run.compare(id_at, kStarId.size(), kStarId) != 0) continue;
    out.push_back({ordinal, std::move(name.text), run.substr(id_at, kIdLength), channels});
  }
  return out;
}

std::map<Bytes, Bytes> io_path_ids(const Tree& tree) {
  std::map<Bytes, Bytes> out;
  for (const Node* setup : tree.parts) {
    if (!setup->is_block() || setup->ctype != kIoSetup) continue;
    for (const Node* path : ptxtree::children_with_id(*setup, kIoPath)) {
      if (path->parts.empty() || path->parts[0]->is_block()) continue;
      const auto& run = path->parts[0]->data;
      if (run.size() < kPathNameAt + 4) continue;
      const std::uint64_t length = compat::read_u32_le(run.data() + kPathNameAt);
      // Summed in 64 bits: a length of 0xffffffff gives 4294967301 and fails the size test, where
      // a 32-bit sum would wrap to 5 and pass.
      const std::uint64_t end = kPathNameAt + 4 + length;
      if (run.size() < end + 4) continue;  // no channel count after the name
      const std::uint32_t channels = compat::read_u32_le(run.data() + end);
      if (channels < 1 || channels > kMostChannels) continue;
      const std::uint64_t id_at = end + kPathIdAfterChannels + 2 * std::uint64_t{channels};
      if (run.size() < id_at + kIdLength) continue;
      out[run.substr(id_at, kIdLength)] = run.substr(kPathNameAt + 4, length);
    }
  }
  return out;
}

TrackRefList read_258a(Tree& tree, std::uint32_t n) {
  static constexpr std::int32_t kChain[] = {kRefsTop, kRefsMiddle, kRefsParent, kRefs};
  const std::vector<Node*> lists = tree.blocks_along(kChain);
  Node* list = lists.empty() ? nullptr : lists.front();
  const std::uint64_t found = lists.size();
  // No such chain and several are refused alike, since a track added to one of two lists would be
  // missing from the other.
  if (found != 1) compat::refuse_unless(false, compat::format(kRefsFound, found));

  TrackRefList refs;
  refs.list_block = list;
  refs.refs = ptxtree::children_with_id(*list, kRef);
  if (refs.refs.size() != n)
    compat::refuse_unless(false, compat::format(kRefsFor, refs.refs.size(), n));

  if (n > 0) {
    // The count is the part right before the first 0x2589. When that block is the list's first
    // part there is no count run, and the list is refused.
    const std::uint64_t first = ptxtree::index_of_part(*list, refs.refs.front());
    Node* count_run = first > 0 ? list->parts[first - 1] : nullptr;
    compat::refuse_unless(count_run != nullptr && !count_run->is_block() &&
                              count_run->data.size() == 4 &&
                              compat::read_u32_le(count_run->data.data()) == n,
                          compat::format(kRefsCount, n));
    refs.count_run = count_run;
    std::vector<std::uint32_t> numbers;
    numbers.reserve(n);
    for (const Node* ref : refs.refs)
      numbers.push_back(compat::struct_unpack_u16_le(ptxtree::run_at(*ref, 0, "0x2589")->data, 0));
    // The blocks may stand in any order. Once sorted, number j has to be j, which finds a gap and
    // a repeat in one pass: 0, 2, 2 fails at j = 1.
    std::sort(numbers.begin(), numbers.end());
    for (std::uint32_t j = 0; j < n; ++j)
      if (numbers[j] != j)
        compat::refuse_unless(false, compat::format(kRefsNames, static_cast<std::int64_t>(n) - 1));
    return refs;
  }

  Node* last = compat::list_back(list->parts);
  compat::refuse_unless(!last->is_block() && last->data == Bytes(kEmptyRefsTail, '\0'), kRefsEmpty);
  // The count run takes the place of the 12-byte run and the 8 bytes follow it, so the list's
  // bytes stay the same. A second call on this tree with no track is refused, because the last run
  // is then 8 bytes long.
  Node* count_run = tree.new_raw(-1, Bytes(4, '\0'));
  list->parts.mut().back() = count_run;
  list->parts.push_back(tree.new_raw(-1, Bytes(8, '\0')));
  refs.count_run = count_run;
  return refs;
}

}  // namespace sessread
}  // namespace korrin
