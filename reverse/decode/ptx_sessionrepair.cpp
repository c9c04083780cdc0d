// Module sessionrepair: a session read past the place where its file breaks.
//
// Two readings of the file meet at the break. The head reading is the file as it lies, each
// byte taken off with the key of its own position: right up to the break. The tail reading
// takes the byte that stands `shift` bytes before each session offset, with the key of that
// offset (or of the position it stands at, for a copy whose bytes were moved after their layer
// was taken off): right from the break on. The shift is where the offset index, the last
// top-level block, begins (the pointer block names it) less where the file holds it now; a file
// that lost the pointer block itself has the shift by which most of the offsets its index lists
// moved.
//
// The break is then placed level by level. At the top level, and in every block whose entries
// follow each other back to back (a list: regions, playlists, strips, paths, and the MIDI chunk
// records of the opaque MIDI chunk list), the head reading gives the entries from the start
// while each one's end is the next one's start, and the tail reading gives those from which the
// entries run back to back to the list's end. The break lies inside the one entry whose header
// the head reads and whose end the tail confirms (the search goes on inside it), or between the
// last entry the head reads and the first the tail does (the entries there are lost: a list that
// counts its entries gets as many empty ones in their place, so that the entries after them keep
// their numbers). The split that finds the most of the blocks the offset index names where it
// names them wins; then bytes put in between two entries, which cost nothing; then an entry that
// holds the break; then the split that keeps the most entries. A block that is no counted list
// (or whose body is opaque data) keeps its header and loses its body, whole, when the break lies
// in it. A tie between places the readings cannot tell apart loses everything between them, so
// that nothing is read at a wrong offset (nor an entry under the number of another).
//
// A file whose blocks tile it and whose pointer names its last block may still hold a run that
// was overwritten: a listed offset where no block begins any more, a run of zero bytes past the
// first page that is no zero in the session (its key is not zero there), or a list below the
// top level whose entries stop short of the count before them, where entries of their kind go
// on to its end after a gap or the bytes after them hold the entries missing (their headers
// were overwritten). The same search places such a run, with nothing shifted, in each top-level
// block it reaches.
//
// Every search is linear in the size of the level it searches, and each level below is part of
// the one above; the search for a lost pointer block's shift stops after a fixed multiple of the
// file's size.
#include "decode/ptx_sessionrepair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "decode/ptx_sessionsource.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

namespace {

constexpr uint64_t kHead = 20;
constexpr uint8_t kMagic = 0x5a;
constexpr uint64_t kBlockHeader = 9;
constexpr uint64_t kPointerAt = 27;
constexpr uint32_t kPointerSize = 4;
constexpr uint16_t kIndexId = 0x0002;
constexpr uint64_t kMinSession = 64;
// The raw bytes a list holds after its last entry: 0 to 4 in the sessions Pro Tools writes.
constexpr uint64_t kListTail = 16;
// The bytes of its own a block below the top level may hold between two of its entries.
constexpr uint64_t kFieldGap = 32;
constexpr uint64_t kClearPage = 4096;  // the key by page leaves the first page as it is
constexpr uint64_t kZeroRun = 16;      // a run of zero bytes this long is taken as overwritten
constexpr uint64_t kZoneGap = 64;      // overwritten runs closer than this are one
constexpr size_t kMostZones = 64;
constexpr size_t kMostDepth = 16;
constexpr uint64_t kMaxRun = 0xffffffffu;
constexpr size_t kRunsTried = 64;  // runs looked through for one of the list's kind
constexpr uint64_t kListWork = 64;  // block headers looked at per byte of the file, at most

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Opaque bodies: data that holds no blocks, however much of it looks like them.
bool opaque(uint16_t id) { return id == 0x1038 || id == 0x103a || id == 0x2000; }

// A reading of the file in the session's own offsets: offset o is bytes[o - shift].
struct Side {
  const uint8_t* b = nullptr;
  uint64_t n = 0;
  int64_t shift = 0;
  bool has(uint64_t o, uint64_t w) const {
    const int64_t p = static_cast<int64_t>(o) - shift;
    return p >= 0 && static_cast<uint64_t>(p) <= n && w <= n - static_cast<uint64_t>(p);
  }
  const uint8_t* at(uint64_t o) const { return b + (static_cast<int64_t>(o) - shift); }
  // The session offset just past the last byte this reading holds.
  uint64_t limit() const { return static_cast<uint64_t>(static_cast<int64_t>(n) + shift); }
};

struct Head {
  uint64_t at = 0;
  uint64_t end = 0;
  uint16_t id = 0;
  uint8_t type = 0;
};

// A block at o whose whole extent lies before `bound`: 'Z', a type below 256, a size of at least
// 2 (its content id).
bool head(const Side& s, uint64_t o, uint64_t bound, Head& h) {
  if (!s.has(o, kBlockHeader)) return false;
  const uint8_t* p = s.at(o);
  if (p[0] != kMagic || p[2] != 0) return false;
  const uint64_t size = le32(p + 3);
  if (size < 2 || o + 7 + size > bound) return false;
  h = Head{o, o + 7 + size, le16(p + 7), p[1]};
  return true;
}

// Whether an entry of content id `id` is of another kind than the entries on both sides of it,
// of content ids `before` and `after`, which are of one kind.
bool other_kind(uint16_t before, uint16_t id, uint16_t after) { return after == before && id != after; }

// A MIDI chunk record of a MIDI chunk list (the opaque body of 0x2000): "MdChun", two bytes, a
// u32 length, then that many bytes (which begin with the chunk's "MdNLB" note list), whole
// before `bound`. Its id is kChunkId.
constexpr uint64_t kChunkHeader = 12;
// An empty chunk record: its header and an "MdNLB" note list that counts no note.
constexpr uint8_t kEmptyNotes[5] = {'M', 'd', 'N', 'L', 'B'};
constexpr uint64_t kEmptyChunk = kChunkHeader + 20;
constexpr uint16_t kChunkId = 0x2000;
constexpr uint16_t kMidiListId = 0x2000;
bool chunk_head(const Side& s, uint64_t o, uint64_t bound, Head& h) {
  if (!s.has(o, kChunkHeader)) return false;
  const uint8_t* p = s.at(o);
  if (std::memcmp(p, kChunkRecordMark, sizeof kChunkRecordMark) != 0) return false;
  const uint64_t end = o + kChunkHeader + le32(p + 8);
  if (end > bound) return false;
  h = Head{o, end, kChunkId, p[6]};
  return true;
}

// The offsets the offset index at `at` names (steps and records), sorted; empty when its body
// does not parse.
std::vector<uint64_t> listed_offsets(const Side& s, uint64_t at, uint64_t bound) {
  Head h;
  if (!head(s, at, bound, h) || h.id != kIndexId) return {};
  const std::string_view body(reinterpret_cast<const char*>(s.at(at + kBlockHeader)), h.end - at - kBlockHeader);
  std::vector<IndexSlots> slots;
  std::string reason;
  if (!ptxtree::parse_index(body, slots, reason)) return {};
  std::vector<uint64_t> out;
  for (const IndexSlots& e : slots) {
    for (const auto& step : e.steps)
      if (step.offset >= 0) out.push_back(static_cast<uint64_t>(step.offset));
    for (const auto& record : e.records) out.push_back(record.offset);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The largest of the values at positions [from, to) of a list, in constant time from a table of
// maxima over runs of a power of two (built in n log n).
class RangeMax {
 public:
  explicit RangeMax(const std::vector<uint64_t>& values) {
    table_.push_back(values);
    for (size_t width = 1; width * 2 <= values.size(); width *= 2) {
      const std::vector<uint64_t>& prev = table_.back();
      std::vector<uint64_t> next(prev.size() - width);
      for (size_t i = 0; i < next.size(); ++i) next[i] = std::max(prev[i], prev[i + width]);
      table_.push_back(std::move(next));
    }
  }
  uint64_t max(size_t from, size_t to) const {
    if (from >= to) return 0;
    size_t level = 0;
    while ((size_t{2} << level) <= to - from) ++level;
    return std::max(table_[level][from], table_[level][to - (size_t{1} << level)]);
  }

 private:
  std::vector<std::vector<uint64_t>> table_;
};

// What the break is known to be at the level being searched.
struct Model {
  int64_t shift = 0;     // the tail reading's shift
  bool zoned = false;    // nothing shifted: the bytes [z0, z1) no longer hold the session
  uint64_t z0 = 0, z1 = 0;
  bool at_chain = false; // nothing shifted and no zone: the blocks break at z0 of the top level
  bool at_head = false;  // the break is where the blocks begin (the pointer block was lost)

  bool between_ok(uint64_t a, uint64_t b) const {
    if (zoned) return a <= z0 && b >= z1;
    if (at_head && a != kHead) return false;
    if (at_chain) return a <= z0 && b > a;
    return shift >= 0 ? b >= a + static_cast<uint64_t>(shift) : b >= a;
  }
  bool inside_ok(uint64_t c0, uint64_t c1) const {
    if (zoned) return c0 + kBlockHeader <= z0 && z1 <= c1;
    if (at_chain || at_head) return false;
    return shift >= 0 ? c1 >= c0 + kBlockHeader + static_cast<uint64_t>(shift) : c1 >= c0 + kBlockHeader;
  }
};

// The outcome of the search: the part lost, in session offsets, and what it held.
struct Placed {
  bool found = false;
  LostPart part;
  // Empty entries put in its place: their content id, type byte and number.
  uint8_t entry_type = 0;
  uint32_t placeholders = 0;
  // The entries are MIDI chunk records: an empty one is a chunk with an empty note list.
  bool chunks = false;
  // The entry before a part lost between entries whose last bytes nothing proves (see
  // `Search::unproven_before`): kept with an empty body (an empty note list for a chunk record).
  std::optional<LostPart> unproven;
  bool unproven_chunk = false;
  // Blocks (each at its offset) whose content id was lost, given a content id of their
  // neighbours' kind: the block whose body was lost (`part.entry_id`), the entry before the part
  // whose last bytes nothing proves (`unproven->entry_id`), an entry the part lies in.
  std::vector<std::pair<uint64_t, uint16_t>> retype_headers;
};

class Search {
 public:
  Search(const Side& head_side, const Side& tail_side, const Model& model, const std::vector<uint64_t>& listed)
      : h_(head_side), t_(tail_side), m_(model), listed_(listed) {
    h_ok_.reserve(listed.size() + 1);
    t_ok_.reserve(listed.size() + 1);
    h_ok_.push_back(0);
    t_ok_.push_back(0);
    for (uint64_t x : listed) {
      Head hh;
      const bool in_head = head(h_, x, h_.limit(), hh), in_tail = head(t_, x, t_.limit(), hh);
      h_ok_.push_back(h_ok_.back() + (in_head ? 1 : 0));
      t_ok_.push_back(t_ok_.back() + (in_tail ? 1 : 0));
    }
  }

  // The break placed below the level [lo, hi) (the body of the innermost block of `path`, or
  // the top level for an empty path), whose entries may leave `tail` raw bytes before its end.
  // Not found when the level is no counted list and the break cannot be placed in one below it:
  // the caller then loses the entry the level is the body of.
  Placed place(uint64_t lo, uint64_t hi, uint64_t tail, const std::vector<uint16_t>& path, bool chunks = false) {
    Placed out;
    out.chunks = chunks;
    const auto entry = [chunks](const Side& side, uint64_t o, uint64_t bound, Head& h) {
      return chunks ? chunk_head(side, o, bound, h) : head(side, o, bound, h);
    };
    const uint16_t id = path.empty() ? 0 : path.back();
    const size_t depth = path.size();
    if (hi <= lo) return out;
    // The head reading's entries: from the first block at or after lo, back to back.
    std::vector<Head> kids;
    {
      Head k;
      uint64_t o = lo;
      while (o + kBlockHeader <= hi && !entry(h_, o, hi, k)) ++o;
      if (o + kBlockHeader <= hi) {
        kids.push_back(k);
        while (kids.back().end < hi && entry(h_, kids.back().end, hi, k)) kids.push_back(k);
      }
    }
    // A level below the top that is no counted list (the fields of its block before its first
    // entry, lists of its entries one after the other) may hold a few bytes of its own between
    // two entries: a run of the tail reading passes over them.
    const bool gaps = depth > 0 && !chunks &&
                      !(!kids.empty() && kids[0].at == lo + 4 && le32(h_.at(lo)) <= (hi - lo) / kBlockHeader);
    // The tail reading's runs: every offset from which entries run back to back to the end.
    std::vector<std::pair<uint64_t, uint32_t>> runs;  // ascending offsets, entries to the end
    std::vector<uint64_t> starts_t, ends_t;            // every block the tail reading finds, ascending
    // The runs whose entries are all of one kind, each with that kind.
    std::unordered_map<uint64_t, uint16_t> alike;
    {
      std::unordered_map<uint64_t, uint32_t> count;
      Head k;
      for (uint64_t o = hi >= kBlockHeader ? hi - kBlockHeader + 1 : 0; o-- > lo;) {
        if (!entry(t_, o, hi, k)) continue;
        starts_t.push_back(o);
        ends_t.push_back(k.end);
        uint32_t n = 0;
        bool one_kind = false;
        // The run that goes on after this block: right at its end, or below the top level a few
        // bytes of the block's own further on (runs are found from the end back, so the last one
        // found is the nearest).
        auto it = count.find(k.end);
        if (it == count.end() && gaps) {
          // The runs found so far, by decreasing offset: the nearest at or after the block's end.
          const auto past = std::partition_point(runs.begin(), runs.end(),
                                                 [&](const auto& r) { return r.first >= k.end; });
          if (past != runs.begin() && std::prev(past)->first - k.end <= kFieldGap)
            it = count.find(std::prev(past)->first);
        }
        if (it != count.end()) {
          n = it->second < kMaxRun ? it->second + 1 : it->second;
          const auto next = alike.find(it->first);
          one_kind = next != alike.end() && next->second == k.id;
        } else if (hi - k.end <= tail) {
          n = 1;
          one_kind = true;
        }
        if (n == 0) continue;
        count.emplace(o, n);
        runs.emplace_back(o, n);
        if (one_kind) alike.emplace(o, k.id);
      }
      std::reverse(runs.begin(), runs.end());
      std::reverse(starts_t.begin(), starts_t.end());
      std::reverse(ends_t.begin(), ends_t.end());
    }
    // Whether b lies inside a block the tail reading finds from a on: a run from b is then the rest
    // of that block's body, not entries of this level. Only with nothing shifted: past a loss or a
    // gain the tail reading holds, before the break, the blocks of the head moved by the shift.
    const RangeMax reach(ends_t);
    const auto nested = [&](uint64_t a, uint64_t b) {
      if (m_.shift != 0) return false;
      // A block that begins where the part begins is lost with it, and so is all it claims.
      const auto from = std::lower_bound(starts_t.begin(), starts_t.end(), a) - starts_t.begin();
      const auto to = std::lower_bound(starts_t.begin(), starts_t.end(), b) - starts_t.begin();
      return from < to && reach.max(static_cast<size_t>(from), static_cast<size_t>(to)) > b;
    };
    const auto run_at = [&](uint64_t o) -> int64_t {
      const auto it = std::lower_bound(runs.begin(), runs.end(), std::make_pair(o, uint32_t{0}));
      return it != runs.end() && it->first == o ? static_cast<int64_t>(it->second) : int64_t{-1};
    };
    // A list of entries of one kind, as the head reading gives them.
    const bool listed_kind = !kids.empty() && std::all_of(kids.begin(), kids.end(), [&](const Head& k) {
      return k.id == kids[0].id;
    });
    const uint16_t kind = listed_kind ? kids[0].id : 0;

    struct Candidate {
      bool inside = false;
      size_t kid = 0;
      uint64_t a = 0, b = 0;  // inside: the kid's extent; else the part lost
      uint64_t before = 0, after = 0;
      uint64_t misses = 0;  // blocks the offset index names that the split reads elsewhere
      bool past_head = false; // the part begins where the head reading's entries stop (unproven)
      bool displaced = false; // the bytes it passes over are a block of their own, not a repeat
      uint64_t score = 0;     // entries kept
      uint64_t loss = 0;
    };
    std::vector<Candidate> all;
    for (size_t j = 0; j < kids.size(); ++j) {
      const Head& c = kids[j];
      const int64_t after = run_at(c.end);
      // Nothing shifted, a block whose header stands before the overwritten run has its own end.
      const bool confirmed = after >= 0 || hi - c.end <= tail || m_.zoned;
      if (!confirmed || !m_.inside_ok(c.at, c.end)) continue;
      Candidate cand;
      cand.inside = true;
      cand.kid = j;
      cand.a = c.at;
      cand.b = c.end;
      cand.before = j;
      cand.after = after > 0 ? static_cast<uint64_t>(after) : 0;
      cand.misses = misses(lo, c.at, c.end, hi);
      cand.score = j + 1 + cand.after;
      all.push_back(cand);
    }
    // Per kind of entry, how many of the head reading's first entries are pieces of lost ones.
    std::unordered_map<uint16_t, std::vector<uint32_t>> fragments;
    std::vector<std::pair<uint64_t, uint64_t>> starts;  // where a lost part may begin, entries before
    // A first entry lost with a break that shifts the rest leaves the head reading's first block
    // in doubt, and the list's own fields before it: the part then begins at the body. Where the
    // count before the first entry still counts them, those fields stand as the list holds them,
    // and the part begins at the first entry.
    const bool fields_whole = count_before(kids, lo, hi);
    if (!fields_whole) starts.emplace_back(lo, 0);
    for (size_t j = 0; j < kids.size(); ++j)
      if (j > 0 || m_.zoned || fields_whole) starts.emplace_back(kids[j].at, j);
    if (!kids.empty()) starts.emplace_back(kids.back().end, kids.size());
    for (const auto& [a, before] : starts) {
      uint64_t from = a;
      if (m_.zoned) from = std::max(a, m_.z1);
      else if (m_.shift > 0) from = a + static_cast<uint64_t>(m_.shift);
      else if (m_.at_chain) from = a + 1;
      // The part ends where the tail reading's first run of entries of the list's kind begins (a
      // run may begin inside an entry, with the last blocks of its body), or at the level's end.
      std::vector<std::pair<uint64_t, uint64_t>> ends;
      auto it = std::lower_bound(runs.begin(), runs.end(), std::make_pair(from, uint32_t{0}));
      Head k;
      for (size_t tried = 0; it != runs.end() && tried < kRunsTried; ++it, ++tried) {
        // A run of the head reading's kind, or one whose entries are all of one kind (a list whose
        // first entries are of another kind than the rest, as the video strip before the audio
        // strips, and whose head reading holds only those).
        if (listed_kind && !(entry(t_, it->first, hi, k) && k.id == kind) && !(it->second >= 2 && alike.count(it->first)))
          continue;
        if (nested(a, it->first)) continue;
        // Nor a run that begins with a piece of an entry (a row of the playlist the break cut).
        if (depth > 0 && !chunks && !kids.empty() && piece_at(kids[0], it->first, hi)) continue;
        ends.emplace_back(it->first, it->second);
        break;
      }
      ends.emplace_back(hi, 0);
      // A part that begins where the head reading's entries stop takes the last of them as
      // whole, though no entry after it proves its end: below the top level, only where its own
      // entries run back to back to its end (an entry whose last bytes the break took holds bytes
      // of the entries after it there, read as its own).
      if (depth > 0 && before > 0 && !m_.zoned &&
          (before == kids.size() || holds_kind(kids[before - 1], kids[before].id)) &&
          !whole_entry(kids, static_cast<size_t>(before), chunks))
        continue;
      for (const auto& [b, after] : ends) {
        if (b < a || !m_.between_ok(a, b)) continue;
        if (depth > 0 && keeps_piece(kids, before, after > 0 ? b : UINT64_MAX, hi, chunks, fragments)) continue;
        Candidate cand;
        cand.a = a;
        cand.b = b;
        cand.before = before;
        cand.after = after;
        cand.misses = misses(lo, a, b, hi);
        cand.past_head = !kids.empty() && before == kids.size();
        cand.displaced = b == a && displaced_entry(a);
        cand.score = before + after;
        cand.loss = b - a;
        all.push_back(cand);
      }
    }
    if (all.empty()) return out;
    // The offset index decides first: the split that reads the fewest of the blocks it names
    // anywhere but where it names them. Then bytes put in between two entries, which cost nothing (but not after the
    // head reading's last entry, whose end only the next entry's header would prove). Then an entry
    // whose header the head reads and whose end the tail confirms holds the break: the other
    // splits would read blocks of its body (or of the blocks after it) as entries of this level.
    // Only without one does a split lose entries of the level.
    const auto better = [](const Candidate& x, const Candidate& y) {
      if (x.misses != y.misses) return x.misses < y.misses;
      const bool x_free = !x.inside && x.loss == 0 && !x.past_head && !x.displaced;
      const bool y_free = !y.inside && y.loss == 0 && !y.past_head && !y.displaced;
      if (x_free != y_free) return x_free;
      if (x.inside != y.inside) return x.inside;
      if (x.score != y.score) return x.score > y.score;
      return x.loss < y.loss;
    };
    std::sort(all.begin(), all.end(), better);
    const Candidate& best = all.front();
    // The entries a candidate keeps with their own bytes (an entry whose body is lost stands as
    // an empty one, as do the entries a split loses).
    const auto kept = [](const Candidate& c) { return c.inside ? c.score - 1 : c.score; };
    const auto is_free = [](const Candidate& c) { return !c.inside && c.loss == 0 && !c.past_head && !c.displaced; };
    // Places that keep as many entries are alike whatever they lose: where the break took whole
    // entries, the entries it moved read as entries in both readings (where the key of their new
    // place still takes them off), so that which entry it took is not known, nor whether it lay
    // in an entry whose header the head reads: all such places are taken together.
    std::vector<const Candidate*> tie{&best};
    for (size_t k = 1; k < all.size(); ++k) {
      const Candidate& c = all[k];
      if (c.misses != best.misses || is_free(c) != is_free(best)) break;
      if (is_free(best) ? c.loss == 0 && c.inside == best.inside && c.score == best.score : kept(c) == kept(best))
        tie.push_back(&c);
    }
    bool same = true;
    for (const Candidate* c : tie) same = same && c->a == best.a && c->b == best.b;
    // An entry that holds the break and the splits around it that lose that same entry are one
    // place: the break is searched for inside the entry.
    if (!same && best.inside) {
      same = std::all_of(tie.begin(), tie.end(), [&](const Candidate* c) {
        return c->inside ? c->kid == best.kid : c->a <= best.b && c->b >= best.a;
      });
    }
    // Places that lose nothing, between which the two readings hold the same bytes (a block
    // doubled), give the same session whichever is taken.
    if (!same && best.loss == 0 && !best.inside) {
      uint64_t from = best.a, to = best.a;
      bool empty = true;
      for (const Candidate* c : tie) {
        empty = empty && !c->inside && c->loss == 0;
        from = std::min(from, c->a);
        to = std::max(to, c->a);
      }
      bool alike = empty && h_.has(from, to - from) && t_.has(from, to - from);
      for (uint64_t o = from; alike && o < to; ++o) alike = *h_.at(o) == *t_.at(o);
      same = alike;
      // Any of them gives the same session: the first is taken.
      if (same) tie.resize(1);
    }

    if (same && best.inside) {
      const Head& c = kids[best.kid];
      if (!chunks && depth < kMostDepth && (!opaque(c.id) || c.id == kMidiListId)) {
        std::vector<uint16_t> inner_path = path;
        inner_path.push_back(c.id);
        // A MIDI chunk list counts its chunk records, as a list counts its entries.
        Placed inner = c.id == kMidiListId
                           ? place(c.at + kBlockHeader, c.end, kListTail, inner_path, true)
                           : place(c.at + kBlockHeader, c.end, kListTail, inner_path);
        if (inner.found) {
          // The entry the break lies in, of another kind than the entries on both sides of it,
          // which are of one kind, lost its content id to bytes from after the break: it keeps
          // their kind, so that the list still counts it among its own.
          Head next;
          if (best.kid > 0 && head(t_, c.end, hi, next) && other_kind(kids[best.kid - 1].id, c.id, next.id))
            inner.retype_headers.emplace_back(c.at, next.id);
          return inner;
        }
      }
      // No counted list below holds the break: this entry loses its body (its header stays, so
      // that the entries after it keep their numbers), when this level is a counted list, the top
      // level, or a level whose entries after this one the tail reading confirms to its end.
      if (depth > 0 && best.after == 0 &&
          !counted(kids, lo, hi, best.kid + 1 + best.after, c.end, best.kid, best.after, chunks))
        return out;
      out.found = true;
      out.part = LostPart{c.at + (chunks ? kChunkHeader : kBlockHeader), c.end, path, id, c.id, 1, true};
      // An entry of another kind than the entries on both sides of it, which are of one kind,
      // lost its content id with its body (the break began inside its header): it is kept as an
      // entry of their kind, so that the list still counts it among its own.
      // The first entry alike: of another kind than the entries after it, with their type byte.
      Head next;
      if (!chunks && entry(t_, c.end, hi, next) &&
          (best.kid > 0 ? other_kind(kids[best.kid - 1].id, c.id, next.id)
                        : depth > 0 && next.id != c.id && next.type == c.type)) {
        out.part.entry_id = next.id;
        out.retype_headers.emplace_back(c.at, next.id);
      }
      return out;
    }
    // A part lost between entries (or, for places the readings cannot tell apart, everything
    // from the first of them to the last).
    uint64_t a = best.a, b = best.b, before = best.before, after = best.after;
    for (const Candidate* c : tie) {
      if (c->a < a) {
        a = c->a;
        before = c->before;
      }
      if (c->b > b) {
        b = c->b;
        after = c->after;
      }
    }
    // The part lost between entries, of no counted entries, with the block the head reading finds
    // where it begins.
    const auto between = [&]() {
      out.found = true;
      out.part = LostPart{a, b, path, id, 0, 0, false};
      unproven_before(kids, before, a, b, hi, path, chunks, out);
      Head at_a;
      if (entry(h_, a, h_.limit(), at_a)) {
        out.part.first_id = at_a.id;
        out.part.first_end = at_a.end;
      }
      return out;
    };
    if (depth == 0) return between();
    // Below the top level only a counted list loses entries: its count says how many, and as
    // many empty entries of its kind stand in their place.
    // A part that takes every entry up to the tail reading's from the list's own fields on (the
    // places of a run of alike entries that reach back to its first) begins at the first entry
    // where the list's count stands right before it: no entry before it is kept whose number
    // the count would have to prove.
    if (before == 0 && !kids.empty() && a < kids[0].at && kids[0].at == lo + 4 &&
        le32(h_.at(kids[0].at - 4)) >= after && le32(h_.at(kids[0].at - 4)) <= (hi - lo) / kBlockHeader)
      a = kids[0].at;
    if (kids.empty() || kids[0].at > a || !counted(kids, lo, hi, 0, b, before, after, chunks)) {
      // A level that counts no entries of one kind loses the entries between the readings, as
      // the top level does, rather than the whole body of its block: the entries before and after
      // are read by their own lengths. How many it lost is not known, so no empty entry stands
      // in their place; the readers that number its entries take none after the part by number.
      // Only a level that is a list: the part lies between entries of one kind.
      Head first_after;
      if (chunks || kids.empty() || b <= a || before == 0 || after == 0 || before > kids.size() ||
          !entry(t_, b, hi, first_after) || first_after.id != kids[static_cast<size_t>(before - 1)].id)
        return out;
      return between();
    }
    const uint64_t count = le32(h_.at(kids[0].at - 4));
    const uint64_t lost = count - before - after;
    if (lost > 0 && (b - a) / (chunks ? kEmptyChunk : kBlockHeader) < lost) return out;
    // The empty entries are of the kind of the entries around them: where the entries before
    // them are of another kind than those after them, of the kind of the longer of the two runs
    // of one kind that meet them (an empty entry of the wrong kind would be read as an entry of
    // another kind: an empty video strip in place of an audio strip's, a track more).
    Head next;
    const bool has_next = after > 0 && entry(t_, b, hi, next);
    const Head& like = [&]() -> const Head& {
      if (before == 0) return has_next ? next : kids[0];
      const Head& prev = kids[static_cast<size_t>(before - 1)];
      if (!has_next || next.id == prev.id) return prev;
      uint64_t same_before = 0, same_after = 0;
      for (size_t k = static_cast<size_t>(before); k-- > 0 && kids[k].id == prev.id;) ++same_before;
      Head k;
      for (uint64_t o = b; same_after < after && entry(t_, o, hi, k) && k.id == next.id; o = k.end) ++same_after;
      return same_after > same_before ? next : prev;
    }();
    out.found = true;
    out.part = LostPart{a, b, path, id, like.id, static_cast<uint32_t>(std::min<uint64_t>(lost, UINT32_MAX)), false};
    unproven_before(kids, before, a, b, hi, path, chunks, out);
    out.entry_type = like.type;
    out.placeholders = static_cast<uint32_t>(lost);
    return out;
  }

 private:
  const Side& h_;
  const Side& t_;
  Model m_;
  const std::vector<uint64_t>& listed_;
  // Prefix counts of the listed offsets where the head reading, the tail reading, has a block.
  std::vector<uint64_t> h_ok_, t_ok_;
  // The kinds of block an entry of each kind holds inside it, as the first one the tail reading
  // gives shows them.
  std::unordered_map<uint16_t, std::vector<uint16_t>> nested_;

  // The blocks the offset index names that the split would read somewhere else: listed offsets
  // in [lo, a) where the head reading finds no block, and in [b, hi) where the tail reading finds
  // none. The true split misses none that the break left whole; a split that reads entries the
  // break moved, where the key of their new place still takes them off, misses the blocks that
  // stood there. A listed block found proves little in a run of alike entries, where another
  // entry may begin at that offset too, and the blocks in [a, b) of an entry searched below are
  // judged there (the one the break took is missing from both readings).
  uint64_t misses(uint64_t lo, uint64_t a, uint64_t b, uint64_t hi) const {
    const auto index = [&](uint64_t o) {
      return static_cast<size_t>(std::lower_bound(listed_.begin(), listed_.end(), o) - listed_.begin());
    };
    const size_t i0 = index(lo), ia = index(std::max(lo, a)), ib = index(std::min(std::max(b, lo), hi)),
                 i1 = index(hi);
    uint64_t n = 0;
    if (ia > i0) n += (ia - i0) - (h_ok_[ia] - h_ok_[i0]);
    if (i1 > ib) n += (i1 - ib) - (t_ok_[i1] - t_ok_[ib]);
    return n;
  }

  // The kinds of the blocks inside an entry of c's kind, at every depth, as the first one met
  // (read by `side`) shows them, sorted.
  const std::vector<uint16_t>& inner_kinds(const Side& side, const Head& c) {
    auto [it, made] = nested_.try_emplace(c.id);
    if (made) {
      for (uint64_t o = c.at + kBlockHeader; o + kBlockHeader <= c.end; ++o) {
        Head inner;
        if (head(side, o, c.end, inner)) it->second.push_back(inner.id);
      }
      std::sort(it->second.begin(), it->second.end());
    }
    return it->second;
  }

  // Whether the tail reading's block at b is of another kind than `first`, the head reading's
  // first entry of the level, and of a kind such an entry holds inside it.
  bool piece_at(const Head& first, uint64_t b, uint64_t hi) {
    Head k;
    if (!head(t_, b, hi, k) || k.id == first.id) return false;
    const std::vector<uint16_t>& in_head = inner_kinds(h_, first);
    return std::binary_search(in_head.begin(), in_head.end(), k.id);
  }

  // Whether a split keeps a piece of a lost entry as an entry: a block of a kind the list's
  // entries hold inside them (a row or a cell of a playlist where a playlist should stand),
  // among the first `before` entries the head reading gives or where the tail reading's entries
  // begin at b (UINT64_MAX: none after the part). The entries' kind is the tail reading's from b
  // on, unless that is a kind the head reading's first entry holds; else the head reading's
  // first entry's. An entry of another kind that no entry holds (the video strip before the
  // audio strips) is an entry.
  bool keeps_piece(const std::vector<Head>& kids, uint64_t before, uint64_t b, uint64_t hi, bool chunks,
                   std::unordered_map<uint16_t, std::vector<uint32_t>>& prefix) {
    if (chunks || kids.empty()) return false;
    Head kind = kids[0];
    const Side* side = &h_;
    Head first_after;
    if (b != UINT64_MAX && head(t_, b, hi, first_after) && first_after.id != kids[0].id) {
      if (piece_at(kids[0], b, hi)) return true;
      kind = first_after;
      side = &t_;
    }
    if (before == 0) return false;
    const std::vector<uint16_t>& inner = inner_kinds(*side, kind);
    auto [counts, fresh] = prefix.try_emplace(kind.id);
    if (fresh) {
      counts->second.push_back(0);
      for (const Head& kid : kids)
        counts->second.push_back(counts->second.back() +
                                 (kid.id != kind.id && std::binary_search(inner.begin(), inner.end(), kid.id)));
    }
    return counts->second[std::min<size_t>(static_cast<size_t>(before), kids.size())] > 0;
  }

  // Whether an entry of another kind than `c` that the head reading gives after it is a block of
  // a kind `c` holds inside it (a row of a playlist standing where a playlist should): then it
  // is no entry of the list, and proves nothing of the end of `c`.
  bool holds_kind(const Head& c, uint16_t id) const {
    if (id == c.id) return false;
    for (uint64_t o = c.at + kBlockHeader; o + kBlockHeader <= c.end; ++o) {
      Head inner;
      if (head(h_, o, c.end, inner) && inner.id == id) return true;
    }
    return false;
  }

  // The end of the last block the head reading finds in the body of `c` (the children as a
  // reading passes over them: each found one skipped whole), or the body's start when it holds
  // none.
  uint64_t last_child_end(const Head& c) const {
    uint64_t end = c.at + kBlockHeader;
    Head k;
    for (uint64_t o = end; o + kBlockHeader <= c.end;) {
      if (head(h_, o, c.end, k)) {
        end = o = k.end;
      } else {
        ++o;
      }
    }
    return end;
  }

  // Whether the last of the first `count` entries the head reading gives is whole as far as its
  // own blocks tell, where no entry of its kind after it proves its end: where
  // its first blocks run back to back and stop short of its end, no block of their kind stands
  // further in, and it ends after its last block with as many bytes of its own as the entry of
  // its kind before it. An entry whose last bytes the break took holds bytes of the entries
  // after it there, read as its own (a row of the next playlist where its own row ended).
  bool whole_entry(const std::vector<Head>& kids, size_t count, bool chunks) const {
    if (chunks) return true;
    const Head& c = kids[count - 1];
    Head k;
    uint64_t o = c.at + kBlockHeader;
    while (o + kBlockHeader <= c.end && !head(h_, o, c.end, k)) ++o;
    if (o + kBlockHeader > c.end) return true;
    const uint16_t kind = k.id;
    while (k.end < c.end && head(h_, k.end, c.end, k)) {
    }
    if (c.end - k.end > kListTail) {
      Head later;
      for (uint64_t p = k.end + 1; p + kBlockHeader <= c.end; ++p)
        if (head(h_, p, c.end, later) && later.id == kind) return false;
    }
    for (size_t j = count - 1; j-- > 0;)
      if (kids[j].id == c.id) return kids[j].end - last_child_end(kids[j]) == c.end - last_child_end(c);
    return true;
  }

  // The entry before a part lost between entries at a, once bytes were lost or put in: the head
  // reading proves the headers of the blocks it reads there (their kinds and lengths), not the
  // bytes after the last of them. A break that began in those bytes left bytes from after it in
  // their place, read as the body of that block (a playlist row's clip number taken from another
  // row, a chunk's notes from another chunk), and the blocks around still agree. The entry that
  // holds them is kept with an empty body, its loss named: the last entry of the innermost list
  // they lie in (the row of a playlist, not the playlist; the chunk record of a chunk list), else,
  // below the top level, the entry before the part itself.
  void unproven_before(const std::vector<Head>& kids, uint64_t before, uint64_t a, uint64_t b, uint64_t hi,
                       std::vector<uint16_t> path, bool chunks, Placed& out) const {
    if (m_.shift == 0 || m_.zoned || before == 0 || before > kids.size()) return;
    const Head& prev = kids[static_cast<size_t>(before - 1)];
    if (prev.end > a) return;
    // Bytes put in that repeat the bytes right before or right after them (a block doubled)
    // leave the bytes before them as the session holds them.
    if (m_.shift < 0) {
      const uint64_t n = static_cast<uint64_t>(-m_.shift);
      if (a >= n && h_.has(a - n, 2 * n) && t_.has(a - n, 2 * n) &&
          (std::memcmp(h_.at(a - n), t_.at(a - n), n) == 0 || std::memcmp(h_.at(a), t_.at(a), n) == 0))
        return;
    }
    if (chunks) {
      out.unproven = LostPart{prev.at + kChunkHeader, prev.end, path, path.back(), kChunkId, 1, true};
      out.unproven_chunk = true;
      return;
    }
    // The entry before the part keeps its own content id where the bytes nothing proves lie
    // further in: the header given one below is taken back there.
    const size_t retyped = out.retype_headers.size();
    if (!path.empty()) {
      out.unproven = LostPart{prev.at + kBlockHeader, prev.end, path, path.back(), prev.id, 1, true};
      // Its header may hold bytes from after the break too: an entry of another kind than the
      // entries on both sides of it, which are of one kind, is kept as an entry of theirs, so
      // that the list still counts it among its own (an entry of no body, which nothing empties,
      // keeps its header as it reads).
      Head next;
      if (before >= 2 && head(t_, b, hi, next) &&
          other_kind(kids[static_cast<size_t>(before - 2)].id, prev.id, next.id)) {
        out.unproven->entry_id = next.id;
        if (prev.end > prev.at + kBlockHeader) out.retype_headers.emplace_back(prev.at, next.id);
      }
    }
    Head cur = prev;
    for (size_t depth = path.size(); depth < kMostDepth && !opaque(cur.id); ++depth) {
      path.push_back(cur.id);
      Head k;
      uint64_t o = cur.at + kBlockHeader;
      while (o + kBlockHeader <= cur.end && !head(h_, o, cur.end, k)) ++o;
      if (o + kBlockHeader > cur.end) return;
      std::vector<Head> inner{k};
      while (inner.back().end < cur.end && head(h_, inner.back().end, cur.end, k)) inner.push_back(k);
      const Head last = inner.back();
      const auto alike = std::count_if(inner.begin(), inner.end(), [&](const Head& x) { return x.id == last.id; });
      if (last.id == kMidiListId) {
        // A MIDI chunk list: its last chunk record.
        Head c;
        uint64_t q = last.at + kBlockHeader;
        while (q + kChunkHeader <= last.end && !chunk_head(h_, q, last.end, c)) ++q;
        if (q + kChunkHeader > last.end) return;
        while (c.end < last.end && chunk_head(h_, c.end, last.end, k)) c = k;
        path.push_back(last.id);
        out.unproven = LostPart{c.at + kChunkHeader, c.end, path, last.id, kChunkId, 1, true};
        out.unproven_chunk = true;
        out.retype_headers.resize(retyped);
        return;
      }
      if (alike >= 2) {
        out.unproven = LostPart{last.at + kBlockHeader, last.end, path, cur.id, last.id, 1, true};
        out.unproven_chunk = false;
        out.retype_headers.resize(retyped);
      }
      cur = last;
    }
  }

  // Whether the bytes put in at a, which a split that loses nothing passes over, begin with a
  // whole block and are not doubled: the last bytes of the block before, pushed out of it by an
  // entry doubled inside it, rather than bytes put in. A doubled block repeats the bytes before it or
  // after it; bytes put in that are no part of the session read as no block.
  bool displaced_entry(uint64_t a) const {
    if (m_.shift >= 0) return false;
    const uint64_t n = static_cast<uint64_t>(-m_.shift);
    Head k;
    if (!head(h_, a, h_.limit(), k) || k.end > a + n) return false;
    // A doubled block: the tail reading holds its copy at the same place, or the bytes before it
    // are the same.
    if (t_.has(a, n) && std::memcmp(h_.at(a), t_.at(a), n) == 0) return false;
    if (a < n || !h_.has(a - n, 2 * n)) return true;
    return std::memcmp(h_.at(a - n), h_.at(a), n) != 0;
  }

  // Whether the level's body begins with a u32 that can count its entries, right before the head
  // reading's first entry: the list's fields then stand as it holds them, and that entry is its
  // first (an entry whose header the break took leaves the head reading's first block further
  // in, after bytes of its body that are no count).
  bool count_before(const std::vector<Head>& kids, uint64_t lo, uint64_t hi) const {
    if (kids.empty() || kids[0].at != lo + 4) return false;
    const uint64_t count = le32(h_.at(kids[0].at - 4));
    return count >= kids.size() && count <= (hi - lo) / kBlockHeader;
  }

  // Whether the level is a counted list as the split reads it: entries back to back (the head
  // reading's first `before` ones, and the tail reading's `after` ones from b) after a u32 that
  // counts them. An entry read inside (`whole` given) makes the count exact; entries lost between
  // (`whole` 0) leave the count above what was read.
  bool counted(const std::vector<Head>& kids, uint64_t lo, uint64_t hi, uint64_t whole, uint64_t b, uint64_t before,
               uint64_t after, bool chunks) const {
    if (kids.empty() || kids[0].at < lo + 4) return false;
    Head k;
    uint64_t o = b, n = 0;
    while (n < after && (chunks ? chunk_head(t_, o, hi, k) : head(t_, o, hi, k))) {
      o = k.end;
      ++n;
    }
    if (n != after) return false;
    const uint64_t count = le32(h_.at(kids[0].at - 4));
    if (whole > 0) return count == whole;
    return count >= before + after;
  }
};

// An empty note list at `at` in `out`, reaching to `end`: a chunk that counts no note.
void empty_notes(std::vector<uint8_t>& out, uint64_t at, uint64_t end) {
  if (end < at + 20 || end > out.size()) return;
  std::memcpy(out.data() + at, kEmptyNotes, sizeof kEmptyNotes);
  out[at + 5] = 3;
  const uint64_t size = end - at - 11;
  for (int i = 0; i < 4; ++i) out[at + 7 + static_cast<uint64_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
}

// The entry before the lost part whose last bytes nothing proves, emptied.
void empty_unproven(std::vector<uint8_t>& out, const Placed& placed) {
  if (!placed.unproven) return;
  const uint64_t from = std::min<uint64_t>(placed.unproven->from, out.size());
  const uint64_t to = std::min<uint64_t>(placed.unproven->to, out.size());
  if (to <= from) return;
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), uint8_t{0});
  if (placed.unproven_chunk) empty_notes(out, from, to);
}

// The session as read: the head reading before the lost part, zero bytes in it (or its empty
// entries), the tail reading after it; the blocks that lost their content id given their
// neighbours' kind; the entry before it whose last bytes nothing proves emptied, unless
// `with_unproven` is false.
std::vector<uint8_t> assemble(const Side& h, const Side& t, uint64_t length, const Placed& placed,
                              bool with_unproven = true) {
  std::vector<uint8_t> out(length, 0);
  const uint64_t a = std::min(placed.part.from, length), b = std::min(placed.part.to, length);
  for (uint64_t o = 0; o < a; ++o)
    if (h.has(o, 1)) out[o] = *h.at(o);
  for (uint64_t o = b; o < length; ++o)
    if (t.has(o, 1)) out[o] = *t.at(o);
  const auto put32 = [&](uint64_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  if (placed.chunks && placed.part.body_only) empty_notes(out, a, b);
  if (with_unproven) empty_unproven(out, placed);
  for (const auto& [at, id] : placed.retype_headers)
    if (at + kBlockHeader <= out.size()) {
      out[at + 7] = static_cast<uint8_t>(id & 0xff);
      out[at + 8] = static_cast<uint8_t>(id >> 8);
    }
  if (placed.placeholders > 0) {
    const uint64_t n = placed.placeholders, span = b - a, each = span / n;
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t at = a + k * each;
      const uint64_t len = k + 1 == n ? span - k * each : each;
      if (placed.chunks) {
        std::memcpy(out.data() + at, kChunkRecordMark, sizeof kChunkRecordMark);
        out[at + 6] = placed.entry_type;
        put32(at + 8, len - kChunkHeader);
        empty_notes(out, at + kChunkHeader, at + len);
        continue;
      }
      out[at] = kMagic;
      out[at + 1] = placed.entry_type;
      out[at + 2] = 0;
      put32(at + 3, len - 7);
      out[at + 7] = static_cast<uint8_t>(placed.part.entry_id & 0xff);
      out[at + 8] = static_cast<uint8_t>(placed.part.entry_id >> 8);
    }
  }
  return out;
}

// How well a session as read holds together: the blocks the index names that begin where it
// says (each counts), and a top-level chain that tiles it from the header to its end.
uint64_t soundness(const std::vector<uint8_t>& plain, const std::vector<uint64_t>& listed) {
  const Side s{plain.data(), plain.size(), 0};
  uint64_t n = 0;
  Head h;
  for (uint64_t x : listed)
    if (head(s, x, plain.size(), h)) ++n;
  uint64_t o = kHead;
  while (o < plain.size() && head(s, o, plain.size(), h)) o = h.end;
  if (o == plain.size()) n += listed.size() + 1;
  return n;
}

// The byte the file stores at p, of the plain byte there (the layer is its own inverse).
uint8_t stored_at(const std::vector<uint8_t>& plain, const ptxtree::KeyStream& key, uint64_t p) {
  return p < kHead ? plain[p] : static_cast<uint8_t>(plain[p] ^ key.at(p));
}

// Where the file holds the block that the pointer says begins at `pointer`: the offset whose
// header, taken off with the key of the pointer's offset, is the index block ending at the file's
// end; npos when there is none.
uint64_t find_last_block(const std::vector<uint8_t>& plain, const ptxtree::KeyStream& key, uint64_t pointer,
                         int64_t* end_off = nullptr) {
  const uint64_t n = plain.size();
  if (n < kHead + kBlockHeader) return std::string::npos;
  uint8_t h[kBlockHeader];
  // The offset index's header where a break in its own body left its end off the file's end, by
  // that many bytes at most (the nearest such end wins).
  constexpr uint64_t kIndexSlack = 4096;
  uint64_t near = std::string::npos, near_off = kIndexSlack + 1;
  int64_t near_signed = 0;
  for (uint64_t p = n - kBlockHeader + 1; p-- > kHead;) {
    for (uint64_t i = 0; i < kBlockHeader; ++i) {
      const uint64_t at = pointer + i;
      const uint8_t c = stored_at(plain, key, p + i);
      h[i] = at < kHead ? c : static_cast<uint8_t>(c ^ key.at(at));
      if (i == 0 && h[0] != kMagic) break;
    }
    if (h[0] != kMagic || h[2] != 0 || le16(h + 7) != kIndexId) continue;
    const uint64_t end = p + 7 + le32(h + 3);
    if (end == n) return p;
    const uint64_t off = end > n ? end - n : n - end;
    if (end_off && off < near_off) {
      near = p;
      near_off = off;
      near_signed = static_cast<int64_t>(end) - static_cast<int64_t>(n);
    }
  }
  if (end_off && near != std::string::npos) *end_off = near_signed;
  return end_off ? near : std::string::npos;
}

// The file's bytes taken off with the key of their position plus `key_shift`.
std::vector<uint8_t> keyed(const std::vector<uint8_t>& plain, const ptxtree::KeyStream& key, int64_t key_shift) {
  std::vector<uint8_t> out(plain.size());
  for (uint64_t p = 0; p < plain.size(); ++p) {
    const uint8_t c = stored_at(plain, key, p);
    const int64_t at = static_cast<int64_t>(p) + key_shift;
    out[p] = p < kHead || at < static_cast<int64_t>(kHead) ? c : static_cast<uint8_t>(c ^ key.at(static_cast<uint64_t>(at)));
  }
  return out;
}

// The last block of the file as it lies when it is an index block that ends the file; npos
// when there is none.
uint64_t index_at(const Side& file) {
  Head h;
  for (uint64_t p = file.n >= kBlockHeader ? file.n - kBlockHeader + 1 : 0; p-- > kHead;)
    if (head(file, p, file.n, h) && h.id == kIndexId && h.end == file.n) return p;
  return std::string::npos;
}

// The shift by which the blocks the index names moved, for a file without its pointer block: the
// index block that ends the file is read with the key of the offsets it would stand at for each
// shift in turn (the shift of a lost pointer block first), and a shift holds when its index
// parses and most of the offsets it lists stand on a block that far back. False when none does.
bool index_shift(const std::vector<uint8_t>& plain, const ptxtree::KeyStream& key, const Side& file, int64_t& shift) {
  constexpr int64_t kMostShift = 4096;
  constexpr uint64_t kShiftWork = 64;
  const uint64_t at = index_at(file);
  if (at == std::string::npos) return false;
  const uint64_t n = plain.size();
  std::vector<uint8_t> body(n - at);
  // Most of the listed offsets stand on a block d bytes before where the index says.
  const auto moved_by = [&](const std::vector<uint64_t>& listed, int64_t d) {
    uint64_t on = 0;
    Head h;
    for (uint64_t x : listed) {
      const int64_t moved = static_cast<int64_t>(x) - d;
      if (moved >= 0 && head(file, static_cast<uint64_t>(moved), n, h)) ++on;
    }
    return !listed.empty() && 2 * on > listed.size();
  };
  // The index as the file holds it (a copy moved after its layer was taken off), or read with the
  // key of the offsets it would stand at.
  const std::vector<uint64_t> as_lies = listed_offsets(file, at, n);
  // The index read again for each shift costs its length: the search stops after a fixed
  // multiple of the file's size, so that no file costs more than linear time.
  uint64_t budget = kShiftWork * n;
  const auto try_shift = [&](int64_t d) {
    if (static_cast<int64_t>(at) + d < static_cast<int64_t>(kHead)) return false;
    if (budget < as_lies.size() + (n - at)) return false;
    budget -= as_lies.size() + (n - at);
    if (moved_by(as_lies, d)) return true;
    for (uint64_t p = at; p < n; ++p) {
      const uint64_t to = static_cast<uint64_t>(static_cast<int64_t>(p) + d);
      body[p - at] = static_cast<uint8_t>(stored_at(plain, key, p) ^ key.at(to));
    }
    const Side index{body.data(), body.size(), static_cast<int64_t>(at)};
    return moved_by(listed_offsets(index, at, n), d);
  };
  const int64_t lost_pointer = 7 + kPointerSize;
  if (try_shift(lost_pointer)) {
    shift = lost_pointer;
    return true;
  }
  for (int64_t d = 1; d <= kMostShift; ++d)
    for (const int64_t signed_d : {d, -d})
      if (signed_d != lost_pointer && try_shift(signed_d)) {
        shift = signed_d;
        return true;
      }
  return false;
}

// How many offsets of the bytes start a block that lies whole inside them.
uint64_t block_count(const std::vector<uint8_t>& bytes) {
  const Side s{bytes.data(), bytes.size(), 0};
  uint64_t count = 0;
  Head h;
  for (uint64_t p = 0; p + kBlockHeader <= bytes.size(); ++p) {
    const void* z = std::memchr(bytes.data() + p, kMagic, bytes.size() - kBlockHeader - p + 1);
    if (!z) break;
    p = static_cast<uint64_t>(static_cast<const uint8_t*>(z) - bytes.data());
    if (head(s, p, bytes.size(), h)) ++count;
  }
  return count;
}

void record(SessionDamage& out, SessionBreak::Kind kind, uint64_t file_at, uint64_t bytes, const Placed* placed) {
  SessionBreak b;
  b.kind = kind;
  b.file_at = file_at;
  b.bytes = bytes;
  if (placed && placed->found) {
    b.lost.push_back(placed->part);
    if (placed->unproven) b.lost.push_back(*placed->unproven);
    b.resumes_at = placed->part.to;
  }
  out.breaks.push_back(std::move(b));
}

// A break after which the blocks could not be placed again, where the file's top-level chain
// stops at `chain`: the block at `last`, whose length leads there and to no block, most likely
// holds it, and nothing proves which of its bytes are still the session's. Its body is lost and
// kept empty (its header stays), so that none of its entries is read at another's number. A
// chain that runs to the file's end holds no such block (its blocks are whole; only the index
// is not where the pointer names it).
void record_unplaced(SessionDamage& out, std::vector<uint8_t>& bytes, uint64_t last, uint64_t chain) {
  Placed lost;
  if (last > kHead && last + kBlockHeader < chain && chain < bytes.size() &&
      le16(bytes.data() + last + 7) != kIndexId) {
    lost.found = true;
    lost.part = LostPart{last + kBlockHeader, chain, {}, 0, le16(bytes.data() + last + 7), 1, true};
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(last + kBlockHeader),
              bytes.begin() + static_cast<std::ptrdiff_t>(chain), uint8_t{0});
  }
  record(out, SessionBreak::Kind::Unplaced, chain, 0, lost.found ? &lost : nullptr);
}

// Lists below the top level of [lo, hi) whose entries stop short of the count before them, where
// entries of one kind run on to the list's end after a gap: the headers of the entries in the gap
// were overwritten (their bytes no longer read as blocks). Each gap is a zone. The count stands
// before the first entry; where that entry is the one overwritten (the first block read is one
// of its body's), entries of one length tell where it stood: as many entries before the run as
// the count there names more than the run holds. Every block header looked at costs one of
// `work`, which ends the search when it runs out (a file made to cost more than linear time).
void broken_lists(const Side& h, uint64_t lo, uint64_t hi, size_t depth,
                  std::vector<std::pair<uint64_t, uint64_t>>& zones, uint64_t& work) {
  constexpr uint64_t kMostGap = 8;  // entries of one length looked for before a run
  if (depth > kMostDepth || zones.size() >= kMostZones) return;
  Head k;
  const auto at_block = [&](uint64_t o, Head& found) { return work > 0 && (--work, head(h, o, hi, found)); };
  uint64_t o = lo;
  while (o + kBlockHeader <= hi && work > 0 && !at_block(o, k)) ++o;
  if (o + kBlockHeader > hi || work == 0) return;
  std::vector<Head> kids{k};
  while (kids.back().end < hi && at_block(kids.back().end, k)) kids.push_back(k);
  for (const Head& c : kids)
    if (!opaque(c.id)) broken_lists(h, c.at + kBlockHeader, c.end, depth + 1, zones, work);
  const uint64_t stop = kids.back().end;
  if (depth == 0 || hi - stop <= kListTail || work == 0) return;
  const uint16_t kind = kids[0].id;
  const bool one_kind = std::all_of(kids.begin(), kids.end(), [&](const Head& c) { return c.id == kind; });
  const uint64_t count = kids[0].at >= lo + 4 ? le32(h.at(kids[0].at - 4)) : 0;
  const bool counted = one_kind && count > kids.size() && count <= (hi - lo) / kBlockHeader;
  size_t tried = 0;
  for (uint64_t p = stop + 1; p + kBlockHeader <= hi && tried < kRunsTried && work > 0; ++p) {
    Head first;
    if (!at_block(p, first)) continue;
    ++tried;
    // The entries from p on: all of one kind, back to back to the list's end.
    uint64_t e = first.end, run = 1;
    bool one_length = true;
    while (e < hi && at_block(e, k) && k.id == first.id) {
      one_length = one_length && k.end - k.at == first.end - first.at;
      e = k.end;
      ++run;
    }
    if (hi - e > kListTail) {
      // A run of the list's own entries that breaks again (moved by one break and cut by the
      // next) is passed over whole: the entries after it are looked for where it stops.
      if (run >= 2 && first.id == kind) p = e - 1;
      continue;
    }
    if (counted && first.id == kind && kids.size() + run < count) {
      zones.emplace_back(stop, p);
      return;
    }
    if (!one_length) continue;
    const uint64_t length = first.end - first.at;
    // The overwritten entries begin before the first block read (that block lies in the body of
    // the first of them, whose header was overwritten), and every block read among them lies in
    // the body of one: a block that spans where one entry would end and the next begin is no
    // part of entries of that length.
    const auto inside_slots = [&](uint64_t at) {
      for (const Head& c : kids) {
        if (c.at >= p) break;
        if (c.at < at) return false;
        if (c.end > p || (c.at - at) / length != (c.end - 1 - at) / length) return false;
      }
      return true;
    };
    for (uint64_t m = 1; m <= kMostGap && m * length + 4 <= p - lo; ++m) {
      const uint64_t at = p - m * length;
      if (at < kids[0].at && le32(h.at(at - 4)) == run + m && inside_slots(at)) {
        zones.emplace_back(at, p);
        return;
      }
    }
  }
  // No entry after the gap: the last entries were overwritten where what follows the entries
  // read holds as many entries of their one length as the count names more than were read.
  const uint64_t length = kids[0].end - kids[0].at;
  if (!counted || work == 0 || count - kids.size() > kMostGap ||
      !std::all_of(kids.begin(), kids.end(), [&](const Head& c) { return c.end - c.at == length; }))
    return;
  const uint64_t gap = (count - kids.size()) * length;
  if (hi - stop >= gap && hi - stop - gap <= kListTail) zones.emplace_back(stop, stop + gap);
}

// Track names overwritten with zeros in the first page, whose key leaves zeros the session's own
// and so no run of them a sign of damage: a row of the track list whose name holds a zero byte,
// or counts no character, was overwritten there (Pro Tools writes neither). The zone is the run
// of zeros over the name, the row's entry then costing that row alone.
void zeroed_track_names(const Side& h, std::vector<std::pair<uint64_t, uint64_t>>& zones) {
  constexpr uint16_t kTrackListId = 0x2519;
  constexpr uint16_t kTrackRowId = 0x251a;
  constexpr uint64_t kNameAt = kBlockHeader + 2;  // a u16, then the name's u32 length and bytes
  Head top, row;
  uint64_t o = kHead;
  while (o < kClearPage && head(h, o, h.n, top) && top.id != kTrackListId) o = top.end;
  if (o >= kClearPage || !head(h, o, h.n, top) || top.id != kTrackListId) return;
  const uint64_t stop = std::min(top.end, kClearPage);
  for (uint64_t p = top.at + kBlockHeader; p + kBlockHeader <= stop && zones.size() < kMostZones;) {
    if (!head(h, p, top.end, row) || row.id != kTrackRowId) {
      ++p;
      continue;
    }
    p = row.end;
    if (row.at + kNameAt + 4 > row.end || row.end > stop) continue;
    const uint8_t* name = h.at(row.at + kNameAt);
    const uint64_t length = le32(name);
    if (length > row.end - row.at - kNameAt - 4) continue;
    uint64_t zero = row.at + kNameAt;  // the length's own bytes, where it counts no character
    if (length > 0) {
      const uint8_t* first = std::find(name + 4, name + 4 + length, uint8_t{0});
      if (first == name + 4 + length) continue;
      zero = row.at + kNameAt + 4 + static_cast<uint64_t>(first - (name + 4));
    }
    uint64_t from = zero, to = zero;
    while (from > row.at + kNameAt && *h.at(from - 1) == 0) --from;
    while (to < row.end && *h.at(to) == 0) ++to;
    zones.emplace_back(from, to);
  }
}

// Runs overwritten in place in a file whose blocks tile it: listed offsets where no block begins,
// runs of zero bytes past the first page whose key is neither 0 nor 0xff, and the gaps where a list's
// entries stop short of its count and go on after it.
std::vector<std::pair<uint64_t, uint64_t>> overwritten(const std::vector<uint8_t>& plain, const ptxtree::KeyStream& key,
                                                       const Side& h, const std::vector<uint64_t>& listed) {
  std::vector<std::pair<uint64_t, uint64_t>> zones;
  uint64_t work = kListWork * h.n;
  broken_lists(h, kHead, h.n, 0, zones, work);
  // A gap overwritten with zeros is the run of zeros the file stores there: the entry before it
  // may have lost its last bytes with it, and the bytes after the zeros are the session's.
  constexpr uint64_t kFewZeros = 4;
  const auto zero = [&](uint64_t p) { return plain[p] == key.at(p); };
  for (auto& [z0, z1] : zones) {
    uint64_t from = z0, to = z0;
    while (from > kClearPage && zero(from - 1)) --from;
    while (to < z1 && zero(to)) ++to;
    if (to - from < kFewZeros) continue;
    if (to > z0) z1 = to;
    z0 = from;
  }
  zeroed_track_names(h, zones);
  Head k;
  for (uint64_t x : listed)
    if (!head(h, x, h.n, k)) zones.emplace_back(x, std::min<uint64_t>(x + kBlockHeader, h.n));
  const uint64_t n = plain.size();
  for (uint64_t p = kClearPage; p < n;) {
    if (plain[p] != key.at(p)) {
      ++p;
      continue;
    }
    uint64_t e = p;
    // The key is one byte a page: stored zeros are a run of that byte in the session. A page
    // whose key is 0 stores zeros as they are, and one whose key is 0xff stores a run of 0xff
    // bytes (fields of -1, which sessions hold in runs) as zeros: neither tells an overwrite.
    bool keyed_page = false;
    while (e < n && plain[e] == key.at(e)) {
      keyed_page = keyed_page || (key.at(e) != 0 && key.at(e) != 0xff);
      ++e;
    }
    if (e - p >= kZeroRun && keyed_page) zones.emplace_back(p, e);
    p = e;
  }
  std::sort(zones.begin(), zones.end());
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& z : zones) {
    if (!merged.empty() && z.first <= merged.back().second + kZoneGap) {
      merged.back().second = std::max(merged.back().second, z.second);
    } else {
      merged.push_back(z);
    }
  }
  if (merged.size() > kMostZones) merged.resize(kMostZones);
  return merged;
}

// A block of no kind over a top-level part the session lost, in a copy that a search reads: the
// top-level blocks after it then follow it back to back.
void bridge(std::vector<uint8_t>& bytes, const LostPart& part) {
  if (!part.path.empty() || part.body_only || part.to > bytes.size() || part.to < part.from + kBlockHeader) return;
  const uint64_t size = part.to - part.from - 7;
  if (size > kMaxRun) return;
  bytes[part.from] = kMagic;
  bytes[part.from + 1] = 1;
  bytes[part.from + 2] = 0;
  for (int i = 0; i < 4; ++i) bytes[part.from + 3 + static_cast<uint64_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  bytes[part.from + 7] = 0;
  bytes[part.from + 8] = 0;
}

// The shifts by which the blocks the offset index names moved, in the order of their offsets:
// from the first listed block the file as it lies no longer holds (past `from`) on, each listed
// offset is read with the shift of the one before it while a block stands there, else with a
// shift found again near it (a block header within a window, that most of the next few listed
// offsets confirm). A file that broke in more than one place gives more than one shift. Each
// search looks at a fixed window, and there are at most a fixed number of them.
std::vector<std::pair<uint64_t, int64_t>> listed_shifts(const std::vector<uint8_t>& plain, const ptxtree::KeyStream& key,
                                                        const Side& file, const std::vector<uint64_t>& listed,
                                                        uint64_t from) {
  constexpr int64_t kWindow = 65536;
  constexpr size_t kConfirm = 3;
  constexpr size_t kLook = 16;
  constexpr size_t kMostSearches = 16;
  std::vector<std::pair<uint64_t, int64_t>> out;  // (first listed offset of the run, shift)
  const uint64_t n = plain.size();
  // A block header d bytes before the listed offset x, its bytes taken off with the key of x's
  // own place (as the session stored them there), whole before the file's end.
  const auto at_shift = [&](uint64_t x, int64_t d) {
    const int64_t f = static_cast<int64_t>(x) - d;
    if (f < static_cast<int64_t>(kHead) || static_cast<uint64_t>(f) + kBlockHeader > n) return false;
    const uint64_t p = static_cast<uint64_t>(f);
    uint8_t b[kBlockHeader];
    for (uint64_t i = 0; i < kBlockHeader; ++i) {
      const uint8_t c = stored_at(plain, key, p + i);
      b[i] = x + i < kHead ? c : static_cast<uint8_t>(c ^ key.at(x + i));
      if (i == 0 && b[0] != kMagic) return false;
    }
    return b[2] == 0 && le32(b + 3) >= 2 && p + 7 + le32(b + 3) <= n;
  };
  int64_t current = 0;
  size_t searches = 0;
  const auto first = std::lower_bound(listed.begin(), listed.end(), from);
  for (auto it = first; it != listed.end(); ++it) {
    const uint64_t x = *it;
    if (at_shift(x, current)) continue;
    // One listed block the break itself took or garbled: the shift before holds on after it.
    size_t holds = 0;
    for (size_t k = 1; k <= kConfirm && it + static_cast<std::ptrdiff_t>(k) != listed.end(); ++k)
      holds += at_shift(*(it + static_cast<std::ptrdiff_t>(k)), current) ? 1 : 0;
    if (holds >= 2) continue;
    if (searches++ >= kMostSearches) break;
    // The shift that the most of the next listed offsets confirm, among those of the block headers
    // near x: more than half of them, and at least a few (alike blocks confirm other shifts by
    // chance, but not most of the time).
    bool any = false;
    int64_t best = 0;
    size_t best_votes = 0;
    const size_t look = std::min<size_t>(kLook, static_cast<size_t>(listed.end() - it) - 1);
    const int64_t lo = std::max<int64_t>(static_cast<int64_t>(kHead), static_cast<int64_t>(x) - kWindow);
    const int64_t hi = std::min<int64_t>(static_cast<int64_t>(file.n), static_cast<int64_t>(x) + kWindow);
    for (int64_t f = lo; f < hi; ++f) {
      const int64_t d = static_cast<int64_t>(x) - f;
      if (!at_shift(x, d)) continue;
      size_t votes = 0;
      for (size_t k = 1; k <= look; ++k) votes += at_shift(*(it + static_cast<std::ptrdiff_t>(k)), d) ? 1 : 0;
      if (votes >= kConfirm && 2 * votes > look && votes > best_votes) {
        best = d;
        best_votes = votes;
        any = true;
      }
    }
    if (!any) continue;
    current = best;
    if (out.empty() || out.back().second != current) out.emplace_back(x, current);
  }
  return out;
}

// The furthest end a reading's blocks reach, followed back to back from any of the listed
// offsets in [from, to) where a block stands.
uint64_t chain_reach(const Side& side, const std::vector<uint64_t>& listed, uint64_t from, uint64_t to) {
  uint64_t reach = 0;
  Head h;
  for (auto it = std::lower_bound(listed.begin(), listed.end(), from); it != listed.end() && *it < to; ++it) {
    uint64_t o = *it;
    if (o < reach || !head(side, o, side.limit(), h)) continue;
    while (head(side, o, side.limit(), h)) o = h.end;
    reach = std::max(reach, o);
  }
  return reach;
}

// A block whose header a top-level break took, with entries after the break: the offset index
// names the block (an entry of its content id whose first record is the block's offset, the
// others those of its entries, back to back after a count). Its header is written again, with
// that count, to reach past its last entry; the entries the break took stand as empty entries
// of no kind at the places the index gives them, so that the entries after them keep their
// numbers and stay the block's own. The top-level part the break lost gives way to those
// entries (and to what it took before the block, if anything). False where the index does not
// name such a block, or the bytes after the break do not hold its entries back to back.
bool rebuild_header(std::vector<uint8_t>& bytes, uint64_t pointer, SessionBreak& brk) {
  if (brk.lost.empty() || !brk.lost[0].path.empty() || brk.lost[0].body_only) return false;
  const LostPart part = brk.lost[0];
  const Side s{bytes.data(), bytes.size(), 0};
  Head h;
  if (!head(s, pointer, bytes.size(), h) || h.id != kIndexId) return false;
  const std::string_view body(reinterpret_cast<const char*>(s.at(pointer + kBlockHeader)),
                              h.end - pointer - kBlockHeader);
  std::vector<IndexSlots> slots;
  std::string reason;
  if (!ptxtree::parse_index(body, slots, reason)) return false;
  for (const IndexSlots& e : slots) {
    if (e.steps.size() != 1 || e.steps[0].offset >= 0 || e.records.size() < 2) continue;
    std::vector<uint64_t> r;
    for (const auto& rec : e.records) r.push_back(rec.offset);
    std::sort(r.begin(), r.end());
    const uint64_t at = r[0];
    if (at < part.from || at >= part.to || r[1] != at + kBlockHeader + 4) continue;
    const auto kept = std::lower_bound(r.begin(), r.end(), part.to);
    if (kept == r.end() || kept == r.begin() + 1 || head(s, at, bytes.size(), h)) continue;
    // The entries after the break, back to back from the first the index names there to the end
    // of the last one.
    Head k;
    uint64_t o = *kept, end = 0;
    auto next = kept;
    bool whole = true, one_kind = true;
    while (next != r.end()) {
      if (o != *next || !head(s, o, bytes.size(), k) || k.id == e.steps[0].ctype) {
        whole = false;
        break;
      }
      one_kind = one_kind && k.id == le16(bytes.data() + *kept + 7);
      o = end = k.end;
      ++next;
    }
    if (!whole || end <= part.to || end > pointer) continue;
    const uint8_t entry_type = bytes[*kept + 1];
    // The entries lost are named as those of the block's kind after them are; an entry standing
    // for one is of their kind where they are all of one (the readers number the block's entries
    // of that kind), else of none (the entries' kinds tell tracks apart).
    const uint16_t entry_kind = le16(bytes.data() + *kept + 7);
    const uint16_t placeholder_kind = one_kind ? entry_kind : 0;
    const auto put32 = [&](uint64_t p, uint64_t v) {
      for (int i = 0; i < 4; ++i) bytes[p + static_cast<uint64_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(*kept),
              uint8_t{0});
    bytes[at] = kMagic;
    bytes[at + 1] = 1;
    bytes[at + 2] = 0;
    put32(at + 3, end - at - 7);
    bytes[at + 7] = static_cast<uint8_t>(e.steps[0].ctype & 0xff);
    bytes[at + 8] = static_cast<uint8_t>(e.steps[0].ctype >> 8);
    put32(at + kBlockHeader, r.size() - 1);
    const std::vector<uint16_t> path{static_cast<uint16_t>(e.steps[0].ctype)};
    std::vector<LostPart> lost;
    if (part.from < at) lost.push_back(LostPart{part.from, at, {}, 0, 0, 0, false});
    for (auto c = r.begin() + 1; c != kept; ++c) {
      const uint64_t to = *(c + 1);
      if (to < *c + kBlockHeader) return false;
      bytes[*c] = kMagic;
      bytes[*c + 1] = entry_type;
      bytes[*c + 2] = 0;
      put32(*c + 3, to - *c - 7);
      bytes[*c + 7] = static_cast<uint8_t>(placeholder_kind & 0xff);
      bytes[*c + 8] = static_cast<uint8_t>(placeholder_kind >> 8);
      lost.push_back(LostPart{*c + kBlockHeader, to, path, path[0], entry_kind, 1, true});
    }
    // The entry before the part whose last bytes nothing proves stays lost with it.
    lost.insert(lost.end(), brk.lost.begin() + 1, brk.lost.end());
    brk.lost = std::move(lost);
    return true;
  }
  return false;
}

}  // namespace

bool SessionDamage::touches(uint64_t from, uint64_t to) const {
  for (const SessionBreak& b : breaks)
    for (const LostPart& p : b.lost)
      if (p.from < to && from < p.to) return true;
  return false;
}

std::vector<uint64_t> LostPart::entry_offsets() const {
  if (body_only) return {from - kBlockHeader};
  if (entries == 0 || entry_id == 0 || to - from < kBlockHeader * uint64_t{entries}) return {};
  // The empty entries share the part evenly, as they were put there.
  std::vector<uint64_t> out;
  const uint64_t each = (to - from) / entries;
  for (uint64_t k = 0; k < entries; ++k) out.push_back(from + k * each);
  return out;
}

std::vector<uint64_t> SessionDamage::lost_entries(uint16_t parent_id) const {
  std::vector<uint64_t> out;
  for (const SessionBreak& b : breaks)
    for (const LostPart& p : b.lost)
      if (p.parent_id == parent_id && !p.path.empty())
        for (uint64_t o : p.entry_offsets()) out.push_back(o);
  std::sort(out.begin(), out.end());
  return out;
}

uint64_t SessionDamage::file_offset(uint64_t session_offset) const {
  int64_t shift = 0;
  for (const SessionBreak& b : breaks)
    if (b.shift != 0 && session_offset >= b.resumes_at) shift = b.shift;
  const int64_t at = static_cast<int64_t>(session_offset) - shift;
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

SessionDamage repair_session(std::vector<uint8_t>& plain) {
  SessionDamage out;
  out.file_size = plain.size();
  const uint64_t n = plain.size();
  if (n <= kMinSession || plain[17] != 0) return out;
  ptxtree::KeyStream key;
  std::string reason;
  if (!ptxtree::key_stream(std::string_view(reinterpret_cast<const char*>(plain.data()), kHead), key, reason))
    return out;
  const Side file{plain.data(), n, 0};

  // The top-level chain of the file as it lies.
  Head h;
  uint64_t chain = kHead, last = 0;
  while (chain < n && head(file, chain, n, h)) {
    last = chain;
    chain = h.end;
  }
  Head first;
  const bool pointed = head(file, kHead, n, first) && first.end == kHead + 7 + kPointerSize;
  uint64_t pointer = pointed ? le32(plain.data() + kPointerAt) : 0;
  bool at_head = false;
  if (!pointed) {
    // No pointer block (a file that lost its first block): the offset index, when the file still
    // ends with it, tells by how much the blocks it names moved.
    int64_t shift = 0;
    if (!index_shift(plain, key, file, shift)) {
      // A file of blocks without one (no session Pro Tools writes, but one made block by block)
      // has nothing to say unless its blocks break.
      if (chain != n) record(out, SessionBreak::Kind::Unplaced, chain, 0, nullptr);
      return out;
    }
    if (shift == 0) {
      record(out, SessionBreak::Kind::Unplaced, kHead, 0, nullptr);
      return out;
    }
    pointer = static_cast<uint64_t>(static_cast<int64_t>(index_at(file)) + shift);
    at_head = true;
  }

  // Runs overwritten in place (nothing shifted), each placed on the session as read so far.
  const auto in_place = [&](const std::vector<uint64_t>& listed, bool chain_broken) {
    std::vector<uint8_t> work = plain;
    const Side now{work.data(), n, 0};
    const auto repair = [&](const Model& m, SessionBreak::Kind kind, uint64_t at, uint64_t bytes) {
      Search search(now, now, m, listed);
      const Placed placed = search.place(kHead, pointer, 0, {});
      if (!placed.found) return false;
      const std::vector<uint8_t> next = assemble(now, now, n, placed);
      std::copy(next.begin(), next.end(), work.begin());
      record(out, kind, at == UINT64_MAX ? placed.part.from : at,
             bytes == 0 ? placed.part.to - placed.part.from : bytes, &placed);
      return true;
    };
    bool covered = !chain_broken;
    for (const auto& [z0, z1] : overwritten(plain, key, file, listed)) {
      covered = covered || (z0 <= chain && chain < z1 + kBlockHeader);
      // A run across the end of a top-level block is placed in each block it reaches.
      const size_t first = out.breaks.size();
      for (uint64_t from = z0; from < z1;) {
        Head top;
        uint64_t o = kHead, to = z1;
        while (o <= from && o < n && head(now, o, n, top)) {
          if (top.end > from) {
            to = std::min(z1, top.end);
            break;
          }
          o = top.end;
        }
        Model m;
        m.zoned = true;
        m.z0 = from;
        m.z1 = to;
        repair(m, SessionBreak::Kind::Unreadable, z0, z1 - z0);
        from = to;
      }
      // One break for the run, with every part it cost.
      if (out.breaks.size() > first + 1) {
        for (size_t k = first + 1; k < out.breaks.size(); ++k)
          out.breaks[first].lost.insert(out.breaks[first].lost.end(), out.breaks[k].lost.begin(),
                                        out.breaks[k].lost.end());
        out.breaks.resize(first + 1);
      }
    }
    if (!covered) {
      // The chain breaks where no overwritten run explains it (a header or a size changed).
      Model m;
      m.at_chain = true;
      m.z0 = chain;
      if (!repair(m, SessionBreak::Kind::Unreadable, UINT64_MAX, 0)) record_unplaced(out, work, last, chain);
    }
    if (out.found()) plain.swap(work);
  };

  // Runs overwritten in the stretches of the file read past a break (the zeros the file stores
  // there, blocks the index names that are no longer there, lists stopped short of their count),
  // each placed on the session as read past the breaks, away from the parts they lost.
  const auto overwrites_after = [&]() {
    const uint64_t len = plain.size();
    std::vector<uint8_t> work = plain;
    const Side now{work.data(), len, 0};
    std::vector<uint64_t> listed = listed_offsets(now, pointer, len);
    std::erase_if(listed, [&](uint64_t x) { return out.touches(x, x + 1); });
    const size_t breaks = out.breaks.size();
    for (const auto& [z0, z1] : overwritten(plain, key, now, listed)) {
      if (out.touches(z0 > kZoneGap ? z0 - kZoneGap : 0, z1 + kZoneGap)) continue;
      Model m;
      m.zoned = true;
      m.z0 = z0;
      m.z1 = z1;
      Search search(now, now, m, listed);
      const Placed placed = search.place(kHead, pointer, 0, {});
      if (!placed.found) continue;
      const std::vector<uint8_t> next = assemble(now, now, len, placed);
      std::copy(next.begin(), next.end(), work.begin());
      const uint64_t at = out.file_offset(z0);
      record(out, SessionBreak::Kind::Unreadable, at, z1 - z0, &placed);
    }
    if (out.breaks.size() > breaks) plain.swap(work);
  };

  if (chain == n && last == pointer) {
    // A whole chain: runs overwritten in place, if any.
    in_place(listed_offsets(file, pointer, n), false);
    return out;
  }

  int64_t index_off = 0;
  uint64_t found = find_last_block(plain, key, pointer);
  // Bytes put in the offset index itself leave its end before the file's end: the blocks before
  // it moved only by the first break, which its header's place still tells.
  // (An index that runs past the file's end is that of a file cut short, read as such below.)
  if (found == std::string::npos && chain < n) {
    found = find_last_block(plain, key, pointer, &index_off);
    if (index_off > 0) {
      found = std::string::npos;
      index_off = 0;
    }
  }
  if (found == std::string::npos) {
    // No index block ends the file: the file ends early (inside a block), or its end is damaged.
    Head end_block;
    const bool cut = chain < n && chain + kBlockHeader <= n && plain[chain] == kMagic && plain[chain + 2] == 0 &&
                     chain + 7 + le32(plain.data() + chain + 3) > n;
    if (pointer >= n || cut || (head(file, pointer, UINT64_MAX, end_block) && end_block.end > n)) {
      // Everything from the block the file ends in on is lost.
      Placed end;
      end.found = true;
      end.part.from = chain;
      end.part.to = UINT64_MAX;
      if (chain + kBlockHeader <= n && plain[chain] == kMagic) {
        end.part.first_id = le16(plain.data() + chain + 7);
        end.part.first_end = chain + 7 + le32(plain.data() + chain + 3);
      }
      record(out, SessionBreak::Kind::EndMissing, chain, n - furthest_block_end(plain.data(), n), &end);
    } else {
      record_unplaced(out, plain, last, chain);
    }
    return out;
  }

  const int64_t shift = static_cast<int64_t>(pointer) - static_cast<int64_t>(found);
  // A file that lost more than it still holds is read no further than its break.
  if (shift > static_cast<int64_t>(n)) {
    record_unplaced(out, plain, last, chain);
    return out;
  }
  // The session ends where the offset index says it does, however many bytes a break in the
  // index itself lost or put in.
  const uint64_t length = static_cast<uint64_t>(static_cast<int64_t>(n) + shift + index_off);
  // The index read past a break in its own body: its bytes no longer hold what the session
  // stored, and it is named as a break of its own (the blocks it names are read without it).
  const auto index_break = [&]() {
    if (index_off == 0) return;
    if (pointer + kBlockHeader <= plain.size())
      std::fill(plain.begin() + static_cast<std::ptrdiff_t>(pointer + kBlockHeader), plain.end(), uint8_t{0});
    Placed index;
    index.found = true;
    index.part = LostPart{pointer + kBlockHeader, length, {}, 0, kIndexId, 1, true};
    record(out, index_off > 0 ? SessionBreak::Kind::Missing : SessionBreak::Kind::Extra,
           found + kBlockHeader, static_cast<uint64_t>(index_off > 0 ? index_off : -index_off), &index);
  };
  // More than one break: the blocks the index names moved by more than one shift. Each break is
  // placed in turn, from the first on, between the session as read so far and the file read with
  // the shift of the blocks after it, up to where those blocks reach (the block the next break
  // lies in); the last one as a single break is.
  struct Reading {
    std::vector<uint8_t> bytes;
    std::vector<SessionBreak> breaks;
  };
  // The bytes the breaks of a reading cost.
  const auto cost = [](const std::vector<SessionBreak>& breaks) {
    uint64_t lost = 0;
    for (const SessionBreak& b : breaks)
      for (const LostPart& p : b.lost) lost += p.to > p.from ? p.to - p.from : 0;
    return lost;
  };
  // The reading of a file broken in more than one place, or none.
  const auto multi = [&]() -> std::optional<Reading> {
    const std::vector<uint8_t> tail_all = keyed(plain, key, shift);
    const Side t_all{tail_all.data(), n, shift};
    const std::vector<uint64_t> listed = listed_offsets(t_all, pointer, length);
    std::vector<std::pair<uint64_t, int64_t>> shifts = listed_shifts(plain, key, file, listed, kHead);
    // The blocks before the first break stand where the index names them; the last run of shifts
    // is the one the offset index's own place gives.
    while (!shifts.empty() && shifts.front().second == 0) shifts.erase(shifts.begin());
    if (!shifts.empty() && shifts.back().second != shift) shifts.emplace_back(pointer, shift);
    if (at_head) return std::nullopt;
    // A run of shifts whose break cannot be placed after the one before it was found by chance
    // (alike blocks at another distance): it is dropped and the breaks placed again.
    while (shifts.size() >= 2) {
      std::vector<uint8_t> read = plain;
      // The session as read so far, with each top-level part it lost bridged by a block that
      // spans it, so that the next break's search reads the top-level blocks past it.
      std::vector<uint8_t> bridged = plain;
      int64_t before = 0;
      std::vector<SessionBreak> found_breaks;
      size_t failed = shifts.size();
      for (size_t k = 0; k < shifts.size(); ++k) {
        const int64_t d = shifts[k].second;
        const bool last_break = k + 1 == shifts.size();
        const std::vector<uint8_t> tail = keyed(plain, key, d);
        const Side t{tail.data(), n, d};
        const Side h{bridged.data(), bridged.size(), 0};
        const uint64_t hi = last_break ? pointer : chain_reach(t, listed, shifts[k].first, shifts[k + 1].first);
        Model m;
        m.shift = d - before;
        // The blocks the index names past this break's run of shifts stand behind the next break:
        // no split of this one reads them where the index names them.
        // Nor those in the parts the breaks before it lost.
        std::vector<uint64_t> own(listed.begin(), last_break ? listed.end()
                                                             : std::lower_bound(listed.begin(), listed.end(),
                                                                                shifts[k + 1].first));
        std::erase_if(own, [&](uint64_t x) {
          return std::any_of(found_breaks.begin(), found_breaks.end(), [x](const SessionBreak& done) {
            return x >= done.lost[0].from && x < done.lost[0].to;
          });
        });
        Search search(h, t, m, own);
        const Placed placed = hi > kHead && m.shift != 0 ? search.place(kHead, hi, 0, {}) : Placed{};
        // Each break's lost part begins where the one before it ended, or after.
        if (!placed.found || (!found_breaks.empty() && placed.part.from < found_breaks.back().lost[0].to)) {
          failed = k;
          break;
        }
        read = assemble(h, t, last_break ? length : std::max<uint64_t>(read.size(), hi), placed);
        bridged = read;
        for (const SessionBreak& done : found_breaks)
          bridge(bridged, done.lost[0]);
        bridge(bridged, placed.part);
        SessionBreak b;
        b.kind = m.shift > 0 ? SessionBreak::Kind::Missing : SessionBreak::Kind::Extra;
        b.file_at = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(placed.part.from) - before));
        b.bytes = static_cast<uint64_t>(m.shift > 0 ? m.shift : -m.shift);
        b.lost.push_back(placed.part);
        if (placed.unproven) b.lost.push_back(*placed.unproven);
        b.resumes_at = placed.part.to;
        b.shift = d;
        found_breaks.push_back(std::move(b));
        before = d;
      }
      if (failed == shifts.size()) {
        // Two breaks whose lost parts meet are one: what was found between them was read nowhere.
        for (size_t k = 1; k < found_breaks.size();) {
          LostPart& a = found_breaks[k - 1].lost[0];
          const LostPart& b = found_breaks[k].lost[0];
          if (a.to != b.from || a.path != b.path || a.body_only || b.body_only) {
            ++k;
            continue;
          }
          const int64_t to_shift = found_breaks[k].shift;
          const int64_t from_shift = k >= 2 ? found_breaks[k - 2].shift : 0;
          a.to = b.to;
          a.entries += b.entries;
          if (a.entry_id != b.entry_id) a.entry_id = 0;
          found_breaks[k - 1].shift = to_shift;
          found_breaks[k - 1].resumes_at = b.to;
          found_breaks[k - 1].kind = to_shift > from_shift ? SessionBreak::Kind::Missing : SessionBreak::Kind::Extra;
          found_breaks[k - 1].bytes = static_cast<uint64_t>(std::llabs(to_shift - from_shift));
          found_breaks.erase(found_breaks.begin() + static_cast<std::ptrdiff_t>(k));
        }
        read.resize(length, 0);
        for (SessionBreak& b : found_breaks) rebuild_header(read, pointer, b);
        return Reading{std::move(read), std::move(found_breaks)};
      }
      // Of the run whose break failed and the one before it, the one of fewer listed blocks (the
      // last run, the index's own, stays).
      const auto blocks_of = [&](size_t k) {
        const uint64_t to = k + 1 < shifts.size() ? shifts[k + 1].first : UINT64_MAX;
        return std::lower_bound(listed.begin(), listed.end(), to) -
               std::lower_bound(listed.begin(), listed.end(), shifts[k].first);
      };
      size_t drop = failed;
      if (failed > 0 && (failed + 1 == shifts.size() || blocks_of(failed - 1) < blocks_of(failed))) drop = failed - 1;
      shifts.erase(shifts.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    return std::nullopt;
  };
  // A reading of more than one break, taken as the session.
  const auto take = [&](Reading&& r) {
    plain = std::move(r.bytes);
    for (SessionBreak& b : r.breaks) out.breaks.push_back(std::move(b));
    index_break();
    overwrites_after();
  };

  if (shift == 0 && index_off != 0) {
    // Nothing moved but the end of the offset index, which the break lay in.
    plain.resize(length, 0);
    index_break();
    return out;
  }
  if (shift == 0) {
    // The index where the pointer says, and a chain that breaks before it: two breaks whose
    // shifts cancel, or damage in place.
    if (!at_head) {
      if (std::optional<Reading> r = multi()) {
        take(std::move(*r));
        return out;
      }
    }
    in_place(listed_offsets(file, pointer, n), true);
    return out;
  }
  // More than one break where the index says so, and the reading of one break where that costs
  // no more: a break placed in more than one place by alike blocks at another distance costs
  // more than the one it is.
  std::optional<Reading> several = at_head ? std::nullopt : multi();

  // Blocks that tile the file as it lies, with only the pointer and the index behind them. A loss
  // or a gain in the file as stored leaves the bytes after it off their key near each page's end
  // (where the key by page changes; the key by byte garbles them all), so that more blocks read
  // there with the key of their session offsets. When no more do (the blocks were moved after
  // their layer was taken off, or the pages' ends hold no block), every block is read whole where
  // it stands, and the break is named where the index first misses its block.
  if (chain == n && head(file, last, n, h) && h.id == kIndexId &&
      block_count(keyed(plain, key, shift)) <= block_count(plain)) {
    uint64_t at = last;
    Head k;
    for (uint64_t x : listed_offsets(file, last, n))
      if (!head(file, x, n, k)) {
        at = std::min(at, x);
        break;
      }
    record(out, SessionBreak::Kind::Unplaced, at, 0, nullptr);
    return out;
  }

  // Bytes lost or gained: the tail read with the key of its session offsets, or (a copy whose
  // layer was taken off before its bytes moved) of the positions they stand at; the one that
  // holds together best wins, the session offsets' key on a tie.
  std::vector<uint8_t> best;
  Placed best_placed;
  uint64_t best_sound = 0;
  for (const int64_t key_shift : {shift, int64_t{0}}) {
    const std::vector<uint8_t> tail = key_shift == 0 ? plain : keyed(plain, key, key_shift);
    const Side t{tail.data(), n, shift};
    const std::vector<uint64_t> listed = listed_offsets(t, pointer, length);
    Model m;
    m.shift = shift;
    m.at_head = at_head;
    Search search(file, t, m, listed);
    const Placed placed = search.place(kHead, pointer, 0, {});
    if (!placed.found) continue;
    // How well each reading holds together is judged before the entry whose last bytes nothing
    // proves is emptied (its blocks are the session's, wherever its bytes came from).
    std::vector<uint8_t> read = assemble(file, t, length, placed, false);
    const uint64_t sound = soundness(read, listed);
    empty_unproven(read, placed);
    if (best.empty() || sound > best_sound) {
      best = std::move(read);
      best_placed = placed;
      best_sound = sound;
    }
  }
  if (several && (best.empty() || cost(several->breaks) < best_placed.part.to - best_placed.part.from)) {
    take(std::move(*several));
    return out;
  }
  if (best.empty()) {
    record_unplaced(out, plain, last, chain);
    return out;
  }
  plain = std::move(best);
  const auto kind = shift > 0 ? SessionBreak::Kind::Missing : SessionBreak::Kind::Extra;
  record(out, kind, best_placed.part.from, static_cast<uint64_t>(shift > 0 ? shift : -shift), &best_placed);
  out.breaks.back().shift = shift;
  rebuild_header(plain, pointer, out.breaks.back());
  index_break();
  overwrites_after();
  return out;
}

}  // namespace korrin
