// Module reorder: the permutation of a session's tracks.
//
// P[k] is the old position of the track that goes to new position k, Q its inverse. Every
// check is made before the edit it guards, and the tree is the step's own, so a refusal at any
// point leaves IN as it was. The index entries of the tracks' own blocks keep their slots: the
// name-list record of track n keeps its number and names the block now at n; the strip entries
// keep their slots but are handed out again in the tracks' new order; the entries that hang off
// the last track's number keep that number, whichever track now stands last.
#include "tracks/ptx_reorder.h"

#include <algorithm>
#include <map>
#include <set>

#include "tracks/ptx_newids.h"
#include "session/ptx_sessread.h"

namespace korrin::reorder {

namespace {
constexpr const char* kNamesGiven = "the names given are not IN's %lu tracks, each once";
constexpr const char* kNothing = "the tracks are in that order already; nothing written";
constexpr const char* kKeepOrder = "the %s tracks would change their order among themselves: not taught";
constexpr const char* kStripNumber = "strip %lu does not hold its number";
constexpr const char* kTrackMap = "the 0x2589 do not name the tracks once each";
constexpr const char* kNameList = "the name list is not its entries";
constexpr const char* kSetRun = "the %s set of 0x251a is not one run of blocks";
constexpr const char* kSetShown = "0x251a of %s does not hold the entry's shown number";
constexpr const char* k210bRun = "the 0x210b are not one run of blocks";
constexpr const char* kStripRun = "the strips are not one run of blocks";
constexpr const char* kNameListEntry =
    "index: the 0x2519 entry does not list the block and the second set in order";
constexpr const char* kFirstSetEntry =
    "index: the first-set 0x251a record does not list the first set";
constexpr const char* kStripListEntry =
    "index: the 0x2624 entry does not list the block and its strips in order";
constexpr const char* kTrackEntry = "index: the 0x251a entry of track %lu names another block";
constexpr const char* kStripEntry = "index: the strip entry of track %lu is not its strip's";
// The text stops before its closing brace, which kNotFoundEnd supplies, so the two are formatted
// and joined as one message.
constexpr const char* kNotFound =
    "index: entries not found as taught ({'2519': %lu, '251a-list': %lu, '2624': %lu, "
    "'251a-entry': %lu";
constexpr const char* kNotFoundEnd = ", 'strip-entry': %lu})";
constexpr const char* kStripEntries = "index: %lu strip entries for the strips that have one";
constexpr const char* kLengthChanged = "the file's length changed";
constexpr const char* kReadBack = "read back, the tracks are in another order";
constexpr const char* kReordered = "%lu tracks reordered: %s";
constexpr const char* kByteRange = "ValueError: bytes must be in range(0, 256)";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kModelPrefix = "index_model: ";
constexpr const char* kInstallPrefix = "struct.error: ";
constexpr const char* kSerializePrefix = "serialize: ";
constexpr const char* kCount = "%s: %lu 0x%04lx";
constexpr const char* kNoPlaceRun = "%s: no 4-byte run after 0x2434";

constexpr std::int32_t kFlags = 0x2015;
constexpr std::int32_t kNumberMark = 0x2434;
constexpr std::uint32_t kNameListId = 0x2519;
constexpr std::uint32_t kNameBlock = 0x251a;
constexpr std::uint32_t kStripList = 0x2624;
// Counted back from the end of a name-list entry: in an entry of 20 bytes the shown number is the
// byte at offset 17. Counting from the end works whatever the length of the entry.
constexpr std::size_t kShownFromEnd = 3;
// Added to 6 and the length of the name to find the shown number in a 0x251a block's first run: a
// name of 5 bytes puts it at offsets 29 to 32.
constexpr std::uint64_t kSetShownAfterName = 18;
// The name list stores the shown number in one byte, so 255 is the last value that fits.
constexpr std::uint32_t kLargestShown = 255;

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

// Strips of other types have no index entry of their own to move. Step 15 uses this test twice, to
// recognise strip entries and to count how many there must be, so both uses have to agree.
bool has_strip_entry(std::int32_t ctype) {
  return ctype == kStripAudio || ctype == kStripMaster || ctype == kStripAux ||
         ctype == kStripInstrument;
}

// The blocks stand as one unbroken run of the parent's parts, in order, from the first one's
// part; answers where the run starts.
bool one_run(const Node& parent, const std::vector<Node*>& blocks, std::size_t& start) {
  // blocks[0] is read next, so an empty list has to stop here.
  if (blocks.empty()) compat::crash(kListIndex);
  const auto at = std::find(parent.parts.begin(), parent.parts.end(), blocks[0]);
  if (at == parent.parts.end()) return false;
  start = static_cast<std::size_t>(at - parent.parts.begin());
  // Keeps the loop below inside the parent's parts: with 10 parts and a start of 8, three blocks
  // cannot fit.
  if (start + blocks.size() > parent.parts.size()) return false;
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (parent.parts[start + k] != blocks[k]) return false;
  return true;
}

// Puts old[p[k]] into part start + k: with p = {2, 0, 1} the three parts become old[2], old[0],
// old[1]. The caller must have had start proved by one_run. old is a separate list of pointers, so
// overwriting a part loses no block that is still to be placed.
void permute(Node& parent, std::size_t start, const std::vector<Node*>& old,
             const std::vector<std::size_t>& p) {
  for (std::size_t k = 0; k < p.size(); ++k) parent.parts.mut()[start + k] = old[p[k]];
}

// The u32 of a step text T(a), when it begins with the byte 1.
bool track_number(const Bytes& text, std::uint64_t& n) {
  // Bytes 01 03 00 00 00 give 3. A text of another length or first byte answers false and leaves n
  // as it was.
  if (text.size() != 5 || text[0] != 1) return false;
  n = compat::read_u32_le(text.data() + 1);
  return true;
}

// Record 0 belongs to the containing block and stays first; the record of old track i is at i + 1.
// With p = {2, 0, 1} the records come out as 0, 3, 1, 2. lists_in_order must have passed first, as
// it proves that these records exist.
std::vector<IndexRecord> rearranged(const IndexEntry& entry, const std::vector<std::size_t>& p) {
  std::vector<IndexRecord> out{entry.records[0]};
  for (const std::size_t old : p) out.push_back(entry.records[old + 1]);
  return out;
}

// Compares node pointers, not contents. The list must be in the tracks' old order, because the
// index model still has its records that way when this is called.
bool lists_in_order(const IndexEntry& entry, Node* block, const std::vector<Node*>& list) {
  std::vector<Node*> want{block};
  want.insert(want.end(), list.begin(), list.end());
  return entry.records.size() == want.size() && ptxtree::one_block_records(entry) == want;
}
}  // namespace

// Finds the run that holds a strip's place number: the part directly after the single 0x2434 in
// the single 0x2015 found anywhere in the strip. The answer points into the tree, so writing to
// its data changes the strip. Its 4 bytes are proved here, which lets reorder read a u32 from it
// unchecked.
Node* strip_place(Node& strip, std::string_view context) {
  std::vector<Node*> flags;
  for (Node* block : ptxtree::walk(strip))
    if (block->ctype == kFlags) flags.push_back(block);
  const std::string where(context);
  if (flags.size() != 1) refuse(compat::format(kCount, where, flags.size(), kFlags));
  const std::vector<Node*> marks = ptxtree::children_with_id(*flags[0], kNumberMark);
  if (marks.size() != 1) refuse(compat::format(kCount, where, marks.size(), kNumberMark));
  Node* run = ptxtree::part_at(*flags[0], ptxtree::index_of_part(*flags[0], marks[0]) + 1);
  if (run->is_block() || run->data.size() != 4) refuse(compat::format(kNoPlaceRun, where));
  return run;
}

Bytes reorder(const Bytes& in, const std::vector<Bytes>& names, std::vector<std::string>& log,
              TrackListOptions& options) {
  // 1 and 2: IN proved, its tracks read in any order of kinds.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  // This is set in the caller's own options, so it stays set after the call and also applies when
  // the result is read back in step 17.
  options.any_order = true;
  TrackList list(tree, plain, options);
  const std::size_t c = list.tracks.size();

  // 3: the names are IN's tracks, each once.
  std::vector<Bytes> held;
  for (const ListedTrack& t : list.tracks) held.push_back(t.name);
  std::vector<Bytes> wanted = names;
  std::sort(held.begin(), held.end());
  std::sort(wanted.begin(), wanted.end());
  // Equal sorted lists are not enough: two tracks both named A would match the names A, A. The set
  // then has one member instead of two and the call refuses. Without that, the search by name
  // below would enter both positions twice and p would be no permutation.
  if (wanted != held || std::set<Bytes>(names.begin(), names.end()).size() != c)
    refuse(compat::format(kNamesGiven, c));
  std::vector<std::size_t> p;
  for (const Bytes& name : names)
    for (std::size_t i = 0; i < c; ++i)
      if (list.tracks[i].name == name) p.push_back(i);
  std::vector<std::size_t> q(c);
  // With p = {2, 0, 1}, q becomes {1, 2, 0}: old track 0 goes to new position 1, old track 2 to
  // position 0.
  for (std::size_t k = 0; k < c; ++k) q[p[k]] = k;

  // 4: nothing to do.
  bool identity = true;
  for (std::size_t k = 0; k < c; ++k) identity = identity && p[k] == k;
  // A session without tracks also ends here, since the loop leaves identity true. The steps below
  // can therefore count on at least two tracks.
  if (identity) {
    log.push_back(kNothing);
    return in;
  }

  // 5: audio tracks, and MIDI and instrument tracks together, keep their order.
  const auto keeps_order = [&](const auto& member) {
    // Signed and below any position, so the first member found passes. With audio tracks at old
    // positions 0 and 2, p = {0, 2, 1} keeps their order and p = {2, 1, 0} does not.
    std::int64_t last = -1;
    for (const std::size_t old : p) {
      if (!member(list.tracks[old].kind)) continue;
      if (static_cast<std::int64_t>(old) < last) return false;
      last = static_cast<std::int64_t>(old);
    }
    return true;
  };
  if (!keeps_order([](std::int32_t kind) { return kind == kTrackAudio; }))
    refuse(compat::format(kKeepOrder, "audio"));
  // One test covers both kinds, so a MIDI track may not change places with an instrument track
  // either.
  if (!keeps_order([](std::int32_t kind) { return kind == kTrackMidi || kind == kTrackInstrument; }))
    refuse(compat::format(kKeepOrder, "MIDI and instrument"));

  // 6: each strip holds its number.
  std::vector<Node*> places;
  for (std::size_t k = 0; k < list.strips.size(); ++k) {
    const std::string context = "strip " + compat::str_u64(k + 1);
    Node* place = strip_place(*list.strips[k], context);
    if (compat::read_u32_le(place->data.data()) != k + 1)
      refuse(compat::format(kStripNumber, k + 1));
    // Kept by old position, so step 13 can still reach each strip's number after the strips have
    // moved.
    places.push_back(place);
  }

  // 7: the track map names each track once.
  std::vector<std::uint32_t> mapped;
  for (Node* ref : list.track_refs.refs)
    mapped.push_back(compat::struct_unpack_u16_le(ptxtree::run_at(*ref, 0, "0x2589")->data, 0));
  // The check sorts a copy because step 14 needs mapped in the order of the references.
  std::vector<std::uint32_t> sorted = mapped;
  std::sort(sorted.begin(), sorted.end());
  bool once_each = sorted.size() == c;
  // Once sorted, value k must stand at place k, which rules out duplicates and numbers outside the
  // tracks. This also makes q[mapped[r]] in step 14 a valid lookup.
  for (std::size_t k = 0; once_each && k < c; ++k) once_each = sorted[k] == k;
  if (!once_each) refuse(kTrackMap);

  // 8.
  IndexModel model;
  std::string reason;
  // The model is taken before the first edit to the tree, so its records still name the blocks in
  // old order, and step 15 can check them against the old lists.
  if (!index_model(tree, model, reason)) compat::crash(kModelPrefix + reason);

  // 9: the name list, shown numbers counted again in the new order.
  std::vector<std::uint32_t> old_shown(c);
  std::vector<std::uint32_t> new_shown(c);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < c; ++i) {
    const Bytes& entry = list.tracks[i].entry;
    // The cast to an unsigned byte keeps values from 128 up from turning negative where char is
    // signed.
    old_shown[i] = static_cast<std::uint8_t>(entry[entry.size() - kShownFromEnd]);
    total += entry.size();
  }
  Bytes entries;
  std::uint32_t next = 0;
  for (const std::size_t old : p) {
    Bytes entry = list.tracks[old].entry;
    // A shown number of 0 stays 0 and uses up no number. If the old tracks show 1, 0, 2 and p is
    // {2, 1, 0}, old track 2 now shows 1, old track 1 still 0 and old track 0 shows 2.
    if (old_shown[old] != 0) {
      ++next;
      if (next > kLargestShown) compat::crash(kByteRange);
      entry[entry.size() - kShownFromEnd] = static_cast<char>(next);
      new_shown[old] = next;
    }
    entries += entry;
  }
  Bytes& name_run = list.name_run->data;
  const std::uint64_t after_count = list.list_offset + 4;
  // The size is compared before the subtraction, which would wrap around on a run that is too
  // short. The rest must be exactly the entries, because the next line replaces everything after
  // the 4-byte count.
  if (name_run.size() < after_count || name_run.size() - after_count != total) refuse(kNameList);
  name_run = name_run.substr(0, after_count) + entries;

  // 10 and 11: the two 0x251a sets, and the shown number each of their blocks repeats.
  const std::vector<Node*> old_first = list.first_set;
  const std::vector<Node*> old_second = list.second_set;
  std::size_t first_start = 0;
  if (!one_run(*list.name_list, old_first, first_start)) refuse(compat::format(kSetRun, "first"));
  permute(*list.name_list, first_start, old_first, p);
  std::size_t second_start = 0;
  if (!one_run(*list.name_list, old_second, second_start)) refuse(compat::format(kSetRun, "second"));
  permute(*list.name_list, second_start, old_second, p);
  for (const std::size_t old : p) {
    for (Node* block : {old_first[old], old_second[old]}) {
      Bytes& run = ptxtree::raw_data(*ptxtree::part_at(*block, 0));
      const std::uint64_t at = 6 + std::uint64_t{list.tracks[old].name.size()} + kSetShownAfterName;
      // The blocks are picked by old number, so their move above does not matter here. Each must
      // still hold the old shown number, which proves the offset before four bytes are overwritten
      // by four.
      if (run.size() < at + 4 || compat::read_u32_le(run.data() + at) != old_shown[old])
        refuse(compat::format(kSetShown, compat::repr_bytes(list.tracks[old].name)));
      run.replace(at, 4, compat::pack_u32_le(new_shown[old]));
    }
  }

  // 12 and 13: the track list entries and the strips, each strip with its new place number.
  std::size_t start = 0;
  if (!one_run(*list.list_2107, list.entries_210b, start)) refuse(k210bRun);
  permute(*list.list_2107, start, list.entries_210b, p);
  if (!one_run(*list.strip_list, list.strips, start)) refuse(kStripRun);
  permute(*list.strip_list, start, list.strips, p);
  // places and q both go by old position: with q[0] = 1 the strip of old track 0 now holds 2.
  for (std::size_t i = 0; i < c; ++i) places[i]->data = compat::pack_u32_le(static_cast<std::uint32_t>(q[i] + 1));

  // 14: the track map names the new positions.
  for (std::size_t r = 0; r < list.track_refs.refs.size(); ++r) {
    Bytes& run = list.track_refs.refs[r]->parts[0]->data;
    // The references keep their own order, and only the number in the first two bytes changes; the
    // rest of the run stays.
    run.replace(0, 2, compat::struct_pack_u16_le(q[mapped[r]]));
  }

  // 15: the index entries.
  std::vector<Node*> new_second;
  for (const std::size_t old : p) new_second.push_back(old_second[old]);
  std::vector<Node*> new_first;
  for (const std::size_t old : p) new_first.push_back(old_first[old]);
  // Looking up a missing key gives 0, so a kind of entry that was never met fails the check below
  // and is reported as 0.
  std::map<std::string, std::uint64_t> counts;
  std::vector<std::size_t> strip_slots;
  std::map<std::uint64_t, IndexEntry> strip_entries;  // by the track's new number
  // Number 0 marked by a leading byte 1, unlike z, whose leading byte is 0. track_number therefore
  // accepts t0 but not z.
  const Bytes t0 = compat::pack_byte_u32_le(1, 0);
  const Bytes z(5, '\0');
  for (std::size_t e = 0; e < model.size(); ++e) {
    IndexEntry& entry = model[e];
    const std::vector<IndexStep>& steps = entry.steps;
    if (index_steps_match(steps, {{kNameListId, t0}})) {
      if (!lists_in_order(entry, list.name_list, old_second)) refuse(kNameListEntry);
      entry.records = rearranged(entry, p);
      ++counts["2519"];
    } else if (index_steps_match(steps, {{kNameListId, z}, {kNameBlock, z}})) {
      if (entry.records.size() != 1 || entry.records[0].blocks != old_first) refuse(kFirstSetEntry);
      entry.records[0].blocks = new_first;
      ++counts["251a-list"];
    } else if (index_steps_match(steps, {{kStripList, t0}})) {
      // permute moved the parts of the strip list but not list.strips, which still has the old
      // order that the records are checked against.
      if (!lists_in_order(entry, list.strip_list, list.strips)) refuse(kStripListEntry);
      entry.records = rearranged(entry, p);
      ++counts["2624"];
    } else if (std::uint64_t n = 0; steps.size() == 2 && steps[0].ctype == kNameListId &&
                                    track_number(steps[0].text, n) && steps[1].ctype == kNameBlock) {
      const bool names_old = n >= 1 && n <= c && entry.records.size() == 1 &&
                             entry.records[0].blocks.size() == 1 &&
                             entry.records[0].blocks[0] == old_second[n - 1];
      if (!names_old) refuse(compat::format(kTrackEntry, n));
      // The entry keeps its number n and its slot, and only its block changes: with p = {2, 0, 1}
      // the entry of track 1 now names the second-set block of old track 2.
      entry.records[0].blocks[0] = new_second[n - 1];
      ++counts["251a-entry"];
    } else if (steps.size() >= 3 && steps[0].ctype == kStripList &&
               track_number(steps[0].text, n) && steps[1].block == list.strip_list &&
               has_strip_entry(static_cast<std::int32_t>(steps[1].ctype))) {
      const auto id = static_cast<std::int32_t>(steps[1].ctype);
      // Both the strip's type and the number of steps must fit: three steps for an instrument
      // strip, four for the other types.
      const bool its_strip = n >= 1 && n <= c && list.strips[n - 1]->ctype == id &&
                             steps.size() == (id == kStripInstrument ? 3u : 4u);
      if (!its_strip) refuse(compat::format(kStripEntry, n));
      strip_slots.push_back(e);
      // A copy, keyed by the track's new number. The map sorts by that key, while strip_slots
      // collects the slots in the order of the model.
      strip_entries[q[n - 1] + 1] = entry;
      ++counts["strip-entry"];
    }
  }
  if (counts["2519"] != 1 || counts["251a-list"] != 1 || counts["2624"] != 1 ||
      counts["251a-entry"] != c) {
    refuse(compat::format(kNotFound, counts["2519"], counts["251a-list"], counts["2624"],
                          counts["251a-entry"]) +
           compat::format(kNotFoundEnd, counts["strip-entry"]));
  }
  std::uint64_t with_entry = 0;
  for (const Node* strip : list.strips)
    if (has_strip_entry(strip->ctype)) ++with_entry;
  if (counts["strip-entry"] != with_entry) refuse(compat::format(kStripEntries, counts["strip-entry"]));
  std::size_t slot = 0;
  // The lowest new number gets the earliest slot. If slots 10 and 12 held old tracks 1 and 3 and
  // these two trade places, slot 10 now has the entry of old track 3 with number 1, and slot 12
  // that of old track 1 with number 3.
  for (auto& [number, entry] : strip_entries) {
    entry.steps[0].text = compat::pack_byte_u32_le(1, static_cast<std::uint32_t>(number));
    model[strip_slots[slot++]] = entry;
  }

  // 16: installed and written.
  if (!index_install(tree, model, reason)) compat::crash(kInstallPrefix + reason);
  Bytes out;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) compat::crash(kSerializePrefix + reason);

  // 17: the same length, and the tracks read back in the order asked for.
  if (out.size() != in.size()) refuse(kLengthChanged);
  std::vector<Bytes> back;
  // Reads the tracks from the finished bytes, not from the edited tree, so the order is checked as
  // a reader of the output would find it.
  for (const SessionTrack& t : sessread::session_tracks(out, options)) back.push_back(t.name);
  if (back != names) refuse(kReadBack);

  // 18.
  std::vector<std::string> items;
  for (std::size_t k = 0; k < c; ++k)
    items.push_back(compat::str_u64(k + 1) + " " + compat::repr_str(compat::utf8_clean(names[k])));
  log.push_back(compat::format(kReordered, c, compat::join(items, ", ")));
  return out;
}

}  // namespace korrin::reorder
