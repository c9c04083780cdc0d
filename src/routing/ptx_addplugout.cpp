// Module addplugout: the plug-in output editor. One call per instrument: its paths in both
// lists of the I/O setup, its insert a naming them, and the input of each aux track it feeds.
#include "routing/ptx_addplugout.h"

#include <algorithm>
#include <set>

#include "routing/ptx_addbus.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_addaux.h"

namespace korrin::addplugout {

namespace {

using compat::format;

constexpr std::int32_t kIoSetup = 0x1022;
constexpr std::int32_t kPath = 0x1021;
constexpr std::int32_t kTrackList = 0x2107;
constexpr std::int32_t kTrackListEntry = 0x210b;
constexpr std::int32_t kInsertList = 0x2627;
constexpr std::int32_t kInsertSlot = 0x2616;
constexpr std::int32_t kInsertPart = 0x2615;
constexpr std::int32_t kInsert = 0x2613;
constexpr std::int32_t kHead = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kPluginOutputKind = 6;
// The highest pair accepted; pairs count from 1, and pair 32 is logged as outputs 65-66.
constexpr std::uint64_t kLastPair = 32;
constexpr std::size_t kPlainRunLength = 326;
constexpr std::size_t kInputAt = 53;
// 53 plus the 22 bytes of a field with an empty name; the run must be longer than this.
constexpr std::size_t kInputRunLonger = 75;
// Used when the caller gives no plug-in name, an empty one, or one that contains "BreakTweaker".
constexpr const char* kTaughtPathName = "e BreakTweaker";

constexpr const char* kTopLevel = "%ld top-level 0x1022";
constexpr std::string_view kNoCount = "0x1022 does not begin with a count";
constexpr std::string_view kNoCountAfter = "0x1022: no count after the first list";
constexpr std::string_view kNoCountBefore = "0x1022: no count before the second list";
constexpr std::string_view kLayout =
    "0x1022 is not n paths, m plug-in outputs, the n + m again and four zero bytes";
constexpr const char* kPairRange = "an output pair out of range: %s";
constexpr const char* kNameClash =
    "IN's I/O setup holds a path named %s already: a plug-in output of that name would make two";
constexpr std::string_view kNoIds = "ValueError: max() arg is an empty sequence";
constexpr std::string_view kShort4 = "struct.error: unpack_from requires a buffer of at least 4 bytes";
constexpr std::string_view kCounter = "struct.error: 'I' format requires 0 <= number <= 4294967295";
constexpr std::string_view kByteIndex = "IndexError: index out of range";
constexpr std::string_view kNoData = "AttributeError: 'Block' object has no attribute 'data'";
constexpr std::string_view kIndexError = "IndexError: list index out of range";
constexpr std::string_view kIdInIn = "a new path id is in IN already";
constexpr const char* kTracksNamed = "%ld tracks are named %s";
constexpr const char* kEntriesNamed = "%ld track-list entries are named %s";
constexpr std::string_view kOutputsList =
    "0x1022: the outputs' list is not a count, the outputs and the count of all";
constexpr std::string_view kBetweenLists = "0x1022: the run between the lists is not u32 0, u32 n";
constexpr std::string_view kFirstCount = "0x1022: the first count is not n";
constexpr std::string_view kNoInsertList = "the track holds no insert list";
constexpr std::string_view kNoInsert = "the track holds no insert";
constexpr std::string_view kInsertRun = "the insert block does not end in a run";
constexpr std::string_view kNotPlain =
    "the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 and at 67)";
constexpr std::string_view kReadBack = "read back, the new paths are not where written";
constexpr const char* kNotInList = "ValueError: %s is not in list";
constexpr const char* kNotStereoAux = "%s is not a stereo aux track";
constexpr std::string_view kNoRun = "the aux strip's 0x261b has no run after its last 0x260d";
constexpr std::string_view kNotCounters =
    "the aux strip's run after the last 0x260d is not counters and an input";
constexpr const char* kInputField = "the input field of %s is not a name, four bytes, an id and two";
constexpr std::string_view kPtxError = "ptxtree.PtxError: ";
constexpr std::string_view kStruct = "struct.error: ";

std::int64_t i64(std::uint64_t v) { return static_cast<std::int64_t>(v); }
std::string text_repr(std::string_view s) { return compat::repr_str(compat::utf8_clean(s)); }
// Four little-endian bytes, the form of every count that the I/O setup lists carry here.
Bytes u32(std::uint64_t v) { return compat::struct_pack_u32_le(static_cast<std::int64_t>(v)); }

bool is_run(const Node* n) { return n != nullptr && !n->is_block(); }
bool run_equals(const Node* n, const Bytes& bytes) { return is_run(n) && n->data == bytes; }

std::string pair_list(const std::vector<BigInt>& pairs) {
  std::vector<std::string> texts;
  for (const BigInt& p : pairs) texts.push_back(p.to_decimal());
  return "[" + compat::join(texts, ", ") + "]";
}

// The one place where a pair becomes a path name, so pair 3 is "Aux 3" in the clash check, the aux
// input and the log alike.
std::string aux_name_of(const BigInt& pair) { return "Aux " + pair.to_decimal(); }

// What the editor reads of one existing path: its kind, its name and its path id (up to 12
// bytes, empty when the record ends before it).
struct PathFacts {
  std::int32_t kind = 0;
  Bytes name;
  Bytes id;
};

// Walks the record by its variable parts: the kind in byte 0, the name from byte 2, a 32-bit
// channel count, two bytes per channel, then seven bytes before the id. With a name ending at 20
// and two channels, the id starts at 20 + 4 + 11 = 35. An id cut short by the record's end is
// returned short, and add_plug_outputs deals with that.
PathFacts path_facts(const Node& block) {
  if (block.parts.empty()) compat::crash(std::string(kIndexError));
  const Node* first = block.parts[0];
  if (first->is_block()) compat::crash(std::string(kNoData));
  const auto& run = first->data;
  if (run.size() < 2) compat::crash(std::string(kByteIndex));
  PathFacts f;
  f.kind = static_cast<std::uint8_t>(run[0]);
  const ptxtree::PtString name = ptxtree::read_pt_string(run, 2);
  f.name = name.text;
  if (run.size() < name.end + 4) compat::crash(std::string(kShort4));
  const std::uint64_t channels = compat::struct_unpack_u32_le(run, name.end);
  const std::uint64_t at = name.end + 2 * channels + 11;
  if (at < run.size()) f.id = run.substr(at, 12);
  return f;
}

// The tracks of that name in the name list, and the first one's strip and entry.
struct NamedTrack {
  std::int64_t count = 0;
  Node* strip = nullptr;
  NameListEntry entry;
};

// Counting goes on past the first match, so a caller that needs a unique name can refuse
// duplicates, while set_aux_input simply takes the first.
NamedTrack named_track(const Tree& tree, const Bytes& name) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  NamedTrack t;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) {
      if (t.count == 0) {
        t.strip = strips[i];
        t.entry = entries[i];
      }
      ++t.count;
    }
  return t;
}

// The aux track's input set to the pair's path, in OUT; the log line made.
Bytes set_aux_input(const Bytes& out, const PlugOutput& output, const Bytes& id,
                    std::vector<std::string>& log) {
  // Takes a whole session and returns a whole session, parsing it afresh on each call, so several
  // outputs can be handled in turn without sharing any nodes.
  Bytes current = out;
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, current, plain);
  bool made = false;
  if (named_track(tree, output.aux).count == 0) {
    addaux::AuxTrackReport report;
    current = addaux::add_aux(current, output.aux, 2, report);
    // add_aux returned new bytes, so the old tree no longer describes the session and has to be
    // parsed again before the track is looked up.
    tree.clear();
    ptxtree::load_or_raise(tree, current, plain);
    made = true;
  }
  const NamedTrack aux = named_track(tree, output.aux);
  const std::string shown = compat::repr_bytes(output.aux);
  if (aux.count == 0) compat::crash(format(kNotInList, shown));
  // An existing track of that name may be of another type or width, so the name alone is not
  // enough; the same test also covers a track just made.
  if (aux.entry.kind != kTrackAux || aux.strip->ctype != kStripAux || aux.entry.channels != 2)
    compat::refuse(format(kNotStereoAux, shown));
  Node* head = ptxtree::first_child_with_id(*aux.strip, kHead);
  const std::vector<Node*> slots = ptxtree::children_with_id(*head, kSlot);
  if (slots.empty()) compat::crash(std::string(kIndexError));
  const std::uint64_t after = ptxtree::index_of_part(*head, slots.back()) + 1;
  if (after >= head->parts.size() || head->parts[after]->is_block()) compat::refuse(kNoRun);
  Bytes& run = head->parts[after]->data;
  if (run.size() <= kInputRunLonger || run.compare(0, 2, "\x01\x01") != 0 ||
      compat::struct_unpack_u16_le(run, 2) != 10)
    compat::refuse(kNotCounters);
  // The present name is read and not assumed empty, so an aux that already has an input can be
  // given a new one. Every later offset counts from where that name ends.
  const ptxtree::PtString input = ptxtree::read_pt_string(run, kInputAt);
  const std::uint64_t e = input.end;
  // The id must be twelve zeros, for no input, or begin with 2a 00 00 00 as the ids made below do.
  // Anything else means the field is not laid out as expected, and replacing it could damage the
  // run.
  const bool empty_id = run.size() >= e + 16 && run.compare(e + 4, 12, Bytes(12, '\0')) == 0;
  const bool path_id = run.size() >= e + 8 && run.compare(e + 4, 4, Bytes("\x2a\0\0\0", 4)) == 0;
  if (!(empty_id || path_id) || run.size() < e + 18) compat::refuse(format(kInputField, shown));
  const std::string path_name = aux_name_of(output.pair);
  // Puts in the new name, id and closing 00 06, and keeps the four bytes after the old name and
  // everything from e + 18 on. Those 18 bytes are 4 + 12 + 2.
  run = run.substr(0, kInputAt) + pack_pt_string(path_name) + run.substr(e, 4) + id +
        Bytes("\0\x06", 2) + run.substr(e + 18);
  const Bytes next = ptxtree::save_or_raise(tree);
  // Pair p stands for outputs 2p + 1 and 2p + 2, so pair 1 is shown as 3-4.
  log.push_back("aux " + text_repr(output.aux) + " (stereo" +
                (made ? std::string(", made, the session's last track") : std::string()) +
                "): input " + compat::repr_bytes(input.text) + " -> '" + path_name +
                "', the instrument's outputs " + (output.pair + output.pair + BigInt::from_u64(1)).to_decimal() +
                "-" + (output.pair + output.pair + BigInt::from_u64(2)).to_decimal());
  return next;
}

}  // namespace

// Reads the block by its own counts and accepts two layouts. With n = 3 and no outputs the parts
// are a count, 3 paths, one 8-byte run, 3 paths and the zeros, 9 in all. With 2 outputs they are a
// count, 3 paths, a count, 2 outputs, a count, 5 paths and the zeros, 14 in all. The nodes
// returned still belong to the tree.
IoPathLists io_setup_paths(const Tree& tree) {
  std::vector<Node*> found;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == kIoSetup) found.push_back(part);
  if (found.size() != 1) compat::refuse(format(kTopLevel, i64(found.size())));
  IoPathLists lists;
  lists.block = found.front();
  const Parts& p = lists.block->parts;
  if (p.empty() || !is_run(p[0]) || p[0]->data.size() != 4) compat::refuse(kNoCount);
  const std::uint64_t n = compat::struct_unpack_u32_le(p[0]->data, 0);
  // The loop also stops at the end of the parts, so a count larger than the block cannot read past
  // it; the next line then reports it.
  for (std::uint64_t i = 1; i <= n && i < p.size(); ++i) lists.paths.push_back(p[i]);
  if (n + 1 >= p.size()) compat::crash(std::string(kIndexError));
  const Node* between = p[n + 1];
  if (!is_run(between) || between->data.size() < 4) compat::refuse(kNoCountAfter);
  const std::uint64_t m = compat::struct_unpack_u32_le(between->data, 0);
  std::uint64_t all_count = 0;
  std::uint64_t all_from = 0;
  // Without outputs, the outputs' count of 0 and the second list's count share one run of 8 bytes.
  // With outputs between them they are two runs of 4.
  if (between->data.size() == 8) {
    all_count = compat::struct_unpack_u32_le(between->data, 4);
    all_from = n + 2;
    if (m != 0) compat::refuse(kLayout);
  } else {
    for (std::uint64_t i = n + 2; i <= n + m + 1 && i < p.size(); ++i) lists.outputs.push_back(p[i]);
    const std::uint64_t at = n + m + 2;
    if (at >= p.size() || !is_run(p[at]) || p[at]->data.size() != 4) compat::refuse(kNoCountBefore);
    all_count = compat::struct_unpack_u32_le(p[at]->data, 0);
    all_from = n + m + 3;
  }
  for (std::uint64_t i = all_from; i < all_from + all_count && i < p.size(); ++i)
    lists.all.push_back(p[i]);
  const auto paths_only = [](const std::vector<Node*>& list) {
    return std::all_of(list.begin(), list.end(),
                       [](const Node* b) { return b->is_block() && b->ctype == kPath; });
  };
  const std::uint64_t last = all_from + all_count;
  // The loops above may have stopped early, so the list sizes are compared with their counts here.
  // The test on p.size() must come before p[last] is read, as it proves that index exists.
  const bool layout = n + m == all_count && lists.paths.size() == n &&
                      lists.outputs.size() == (between->data.size() == 8 ? 0 : m) &&
                      lists.all.size() == all_count && paths_only(lists.paths) &&
                      paths_only(lists.outputs) && paths_only(lists.all) && last + 1 == p.size() &&
                      run_equals(p[last], Bytes(4, '\0'));
  if (!layout) compat::refuse(kLayout);
  return lists;
}

Bytes io_track_list_entries(const Tree& tree, const Bytes& name) {
  const Node* list = tree.find_top_level(kTrackList);
  std::vector<Bytes> matches;
  // An entry's raw runs are joined first, because child blocks may split them, and the offsets
  // below count in the joined bytes.
  for (const Node* entry : ptxtree::children_with_id(*list, kTrackListEntry)) {
    Bytes joined;
    for (const Node* part : entry->parts)
      if (!part->is_block()) joined += part->data;
    // The name's length prefix takes bytes 4 to 7, so an entry of 7 bytes or fewer cannot hold
    // one.
    if (joined.size() <= 7) continue;
    const ptxtree::PtString s = ptxtree::read_pt_string(joined, 4);
    // The 16 bytes after the name are what the caller uses as the track id. Matches are collected,
    // not returned at once, so that a doubled name is refused.
    if (s.text == name) matches.push_back(joined.substr(s.end, 16));
  }
  if (matches.size() != 1)
    compat::refuse(format(kEntriesNamed, i64(matches.size()), compat::repr_bytes(name)));
  return matches.front();
}

std::optional<std::string> find_path_name(const Bytes& plain, const std::string& plugin_name) {
  // Searches the unscrambled session bytes, not the tree. The length in front of the name keeps a
  // longer plug-in name that merely begins the same from matching.
  const Bytes marker = Bytes("\x17\x10\x03", 3) + compat::pack_u32_le(static_cast<std::uint32_t>(plugin_name.size())) + plugin_name;
  for (std::size_t at = plain.find(marker); at != Bytes::npos; at = plain.find(marker, at + 1)) {
    const std::size_t end = at + marker.size();
    // The text's length stands 19 bytes after the plug-in name and the text 23 bytes after it. For
    // a name ending at 100, the length is at 119 and the text starts at 123.
    if (end + 23 > plain.size()) continue;
    const std::uint32_t c = compat::struct_unpack_u32_le(plain, end + 19);
    // The marker may occur by chance, so a hit counts only with a length of 1 to 255, text inside
    // the buffer and printable ASCII throughout. Otherwise the search moves on by one byte.
    if (c < 1 || c > 255 || end + 23 + c > plain.size()) continue;
    const Bytes text = plain.substr(end + 23, c);
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7e; }))
      return text;
  }
  return std::nullopt;
}

// Returns the 0x2613 block inside the first slot of the first 0x2627 found, not the list itself.
// Its last part is sure to be a raw run, which the caller rewrites.
Node* track_insert_list(Node& strip) {
  Node* list = nullptr;
  for (Node* b : ptxtree::walk(strip))
    if (b->ctype == kInsertList) {
      list = b;
      break;
    }
  if (list == nullptr) compat::refuse(kNoInsertList);
  const std::vector<Node*> slots = ptxtree::children_with_id(*list, kInsertSlot);
  if (slots.empty()) compat::refuse(kNoInsert);
  Node* part = ptxtree::first_child_with_id(*slots.front(), kInsertPart);
  Node* insert = ptxtree::first_child_with_id(*part, kInsert);
  if (insert->parts.empty()) compat::crash(std::string(kIndexError));
  if (insert->parts.back()->is_block()) compat::refuse(kInsertRun);
  return insert;
}

// Fills two tables that the plain run holds empty, with their counts at 11 and 71. Each table has
// one entry for every pair from 1 to the highest, so it adds 4 + 16 = 20 bytes per step. For pairs
// 1 and 3 there are three entries, and 326 bytes become 386.
Bytes plain_insert_run(const Bytes& run, const std::map<BigInt, std::uint32_t>& places,
                       const std::map<BigInt, Bytes>& ids) {
  const bool plain = run.size() == kPlainRunLength && compat::struct_unpack_u32_le(run, 7) == 15 &&
                     run.compare(11, 2, Bytes(2, '\0')) == 0 &&
                     compat::struct_unpack_u32_le(run, 67) == 15 &&
                     run.compare(71, 2, Bytes(2, '\0')) == 0;
  compat::refuse_unless(plain, kNotPlain);
  if (places.empty()) compat::crash(std::string(kNoIds));
  std::uint64_t top = 0;
  // The map is sorted by pair, so its last key is the highest. The caller has already limited it
  // to 32, which keeps the 16-bit count in range.
  places.rbegin()->first.to_u64(top);
  Bytes slots;
  Bytes paths;
  for (std::uint64_t p = 1; p <= top; ++p) {
    const BigInt pair = BigInt::from_u64(p);
    const auto place = places.find(pair);
    const auto id = ids.find(pair);
    // Unused pairs still take up an entry, or later ones would sit at the wrong index: ff ff ff ff
    // in the place table and 16 zero bytes in the path table.
    slots += place != places.end() ? compat::pack_u32_le(place->second) : Bytes(4, '\xff');
    paths += id != ids.end() ? Bytes(4, '\0') + id->second : Bytes(16, '\0');
  }
  const Bytes count = compat::struct_pack_u16_le(top);
  // Cuts the old run around its two counts: bytes 0 to 10, the 58 bytes from 13 to 70, and the
  // rest from 73. The two-byte counts between them are replaced, each followed by its table.
  return run.substr(0, 11) + count + slots + run.substr(13, 58) + count + paths + run.substr(73);
}

Bytes add_plug_outputs(const Bytes& in, const Bytes& instrument,
                       const std::vector<PlugOutput>& outputs,
                       const std::optional<std::string>& plugin_name,
                       std::vector<std::string>& log) {
  // 1. IN proved.
  Tree tree;
  Bytes plain;
  IndexModel model;
  // The model filled here is needed again in step 12, when it is installed in the edited tree.
  addbus::prove_in(in, tree, plain, model);

  // 2. The paths of IN.
  const IoPathLists io = io_setup_paths(tree);
  const std::uint64_t n = io.paths.size();
  const std::uint64_t m = io.outputs.size();
  std::vector<PathFacts> existing;
  // Reading the first list's paths and outputs is enough, since io_setup_paths has required the
  // second list to hold n + m paths as well.
  for (const Node* b : io.paths) existing.push_back(path_facts(*b));
  for (const Node* b : io.outputs) existing.push_back(path_facts(*b));

  // 3. The pairs.
  std::set<BigInt> distinct;
  // Two outputs that name the same pair share one path. The set also sorts the pairs, and that
  // order fixes their ids, places and position in both lists.
  for (const PlugOutput& o : outputs) distinct.insert(o.pair);
  const std::vector<BigInt> pairs(distinct.begin(), distinct.end());
  const std::uint64_t k = pairs.size();
  const bool in_range = !pairs.empty() && std::all_of(pairs.begin(), pairs.end(), [](const BigInt& p) {
    std::uint64_t v = 0;
    return p.sign == 0 && p.to_u64(v) && v >= 1 && v <= kLastPair;
  });
  if (!in_range) compat::refuse(format(kPairRange, pair_list(pairs)));

  // 4. No path of another kind bears a new path's name.
  std::set<Bytes> wanted;
  for (const BigInt& p : pairs) wanted.insert(aux_name_of(p));
  std::set<Bytes> clashes;
  // Paths of kind 6 are let through, so another instrument's "Aux 1" is no clash; only a path of
  // another kind with that name is refused.
  for (const PathFacts& f : existing)
    if (f.kind != kPluginOutputKind && wanted.count(f.name) != 0) clashes.insert(f.name);
  if (!clashes.empty()) {
    std::vector<std::string> shown;
    for (const Bytes& c : clashes) shown.push_back(text_repr(c));
    compat::refuse(format(kNameClash, compat::join(shown, ", ")));
  }

  // 5. New path ids, counted on from the highest counter.
  const PathFacts* top = nullptr;
  std::uint32_t counter = 0;
  for (const PathFacts& f : existing) {
    // A path with no id is passed over, but an id of 1 to 11 bytes crashes, as its counter could
    // not be read whole.
    if (f.id.empty()) continue;
    if (f.id.size() < 12) compat::crash(std::string(kShort4));
    const std::uint32_t c = compat::struct_unpack_u32_le(f.id, 8);
    // On equal counters the first path stays. The choice matters because the new ids also copy
    // bytes 4 to 7 of that path's id.
    if (top == nullptr || c > counter) {
      top = &f;
      counter = c;
    }
  }
  if (top == nullptr) compat::crash(std::string(kNoIds));
  std::map<BigInt, Bytes> ids;
  std::map<BigInt, std::uint32_t> places;
  for (std::uint64_t i = 0; i < k; ++i) {
    // Added in 64 bits, so a counter at the 32-bit limit is caught and does not wrap round to a
    // low id. From a highest counter of 40, two pairs get 41 and 42.
    const std::uint64_t c = std::uint64_t{counter} + 1 + i;
    if (c > 0xffffffffu) compat::crash(std::string(kCounter));
    const Bytes id = Bytes("\x2a\0\0\0", 4) + top->id.substr(4, 4) + u32(c);
    // The whole session is searched, not just the I/O setup, so an id that something else already
    // uses is found too.
    if (plain.find(id) != Bytes::npos) compat::refuse(kIdInIn);
    ids[pairs[i]] = id;
    // 6. Places after every path of IN.
    places[pairs[i]] = static_cast<std::uint32_t>(n + m + i);
  }

  // 7. The instrument track and its track id.
  const NamedTrack inst = named_track(tree, instrument);
  if (inst.count != 1)
    compat::refuse(format(kTracksNamed, inst.count, compat::repr_bytes(instrument)));
  const Bytes track_id = io_track_list_entries(tree, instrument);

  // 8. The plug-in path name.
  std::string path_name = kTaughtPathName;
  if (plugin_name && !plugin_name->empty() && plugin_name->find("BreakTweaker") == std::string::npos)
    path_name = find_path_name(plain, *plugin_name).value_or(*plugin_name);

  // 9. The paths, in both lists.
  const std::vector<BigInt> ordered(pairs.begin(), pairs.end());
  // Each list needs blocks of its own, so the same templates are built twice from the same ids.
  std::vector<Node*> first_set = tree.output_aux_templates(ordered, ids, track_id, path_name);
  std::vector<Node*> second_set = tree.output_aux_templates(ordered, ids, track_id, path_name);
  Parts& parts = io.block->parts;
  // Outputs are already present, so both lists exist in full and only need extending. Both counts
  // are checked first.
  if (m != 0) {
    const bool counts = run_equals(parts[n + 1], u32(m)) && run_equals(parts[n + m + 2], u32(n + m));
    if (!counts) compat::refuse(kOutputsList);
    // Works from the back so that the earlier indexes stay good. The end of the second list goes
    // in first, then its count at n + m + 2 is changed, and only then are blocks put in front of
    // that count. The count at n + 1 lies before them all and does not move.
    parts.insert(parts.end() - 1, first_set.begin(), first_set.end());
    parts[n + m + 2]->data = u32(n + m + k);
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(n + m + 2), second_set.begin(),
                 second_set.end());
    parts[n + 1]->data = u32(m + k);
  } else {
    // For the first outputs, the shared 8-byte run has to be split. It gives way to the count k,
    // the new paths and the count n + k, which is the layout io_setup_paths reads when outputs
    // exist.
    if (!run_equals(parts[n + 1], u32(0) + u32(n))) compat::refuse(kBetweenLists);
    parts.insert(parts.end() - 1, first_set.begin(), first_set.end());
    Parts middle;
    middle.push_back(tree.new_raw(-1, u32(k)));
    middle.insert(middle.end(), second_set.begin(), second_set.end());
    middle.push_back(tree.new_raw(-1, u32(n + k)));
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(n + 1));
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(n + 1), middle.begin(), middle.end());
  }
  // The first count covers the ordinary paths only, so it must still be n after the insertion. The
  // closing zeros must still come last, as the new paths were put just before them.
  if (!run_equals(parts.front(), u32(n)) || !run_equals(parts.back(), Bytes(4, '\0')))
    compat::refuse(kFirstCount);

  // 10. The log line of the paths.
  std::vector<std::string> named;
  for (const BigInt& p : pairs)
    named.push_back("'" + aux_name_of(p) + "' (outputs " +
                    (p + p + BigInt::from_u64(1)).to_decimal() + "-" +
                    (p + p + BigInt::from_u64(2)).to_decimal() + ")");
  std::string line = "0x1022: " + compat::str_i64(i64(n + m)) + " -> " +
                     compat::str_i64(i64(n + m + k)) + " paths in each list: " +
                     compat::join(named, ", ") + ", the instrument's outputs, at places " +
                     compat::str_i64(i64(n + m)) + " to " + compat::str_i64(i64(n + m + k - 1));
  if (m != 0) line += " (after " + compat::str_i64(i64(m)) + " output(s) of another instrument)";
  log.push_back(line);

  // 11. Insert a of the instrument names the paths.
  const NamedTrack again = named_track(tree, instrument);
  if (again.count != 1)
    compat::refuse(format(kTracksNamed, again.count, compat::repr_bytes(instrument)));
  Node* insert = track_insert_list(*again.strip);
  Bytes& run = insert->parts.back()->data;
  // Refuses any run that is not the plain form, so an insert whose output tables are already
  // filled is left alone. The new run is complete before it replaces the old one.
  run = plain_insert_run(run, places, ids);
  log.push_back("insert a of " + text_repr(instrument) + ": its run after the 0x260e 326 -> " +
                compat::str_i64(i64(run.size())) + " bytes, slots " + pair_list(pairs));

  // 12. OUT.
  std::string reason;
  // Has to come after the edits and before the save, as the blocks added above have changed the
  // tree since the model was taken.
  if (!index_install(tree, model, reason)) compat::crash(std::string(kStruct) + reason);
  Bytes out = ptxtree::save_or_raise(tree);

  // 13. The new paths read back where they were written.
  {
    Tree back;
    Bytes back_plain;
    ptxtree::load_or_raise(back, out, back_plain);
    const IoPathLists got = io_setup_paths(back);
    // The sizes are compared first because the loops below index by n, m and k.
    bool right = got.paths.size() == n && got.outputs.size() == m + k && got.all.size() == n + m + k;
    if (right) {
      // Built anew from the same inputs in the tree read back, then compared by serialised bytes,
      // since nodes of different trees cannot be compared directly.
      const std::vector<Node*> expected = back.output_aux_templates(ordered, ids, track_id, path_name);
      for (std::uint64_t i = 0; right && i < k; ++i)
        right = ptxtree::serialize_block(*got.outputs[m + i]) == ptxtree::serialize_block(*expected[i]);
      // The end of the second list must repeat the whole outputs list, the older instrument's m
      // paths included, so a block put in at the wrong place shows up here.
      for (std::uint64_t i = 0; right && i < m + k; ++i)
        right = ptxtree::serialize_block(*got.all[n + i]) == ptxtree::serialize_block(*got.outputs[i]);
    }
    if (!right) compat::refuse(kReadBack);
  }

  // 14. The aux tracks' inputs, one output after the other.
  for (const PlugOutput& o : outputs) out = set_aux_input(out, o, ids.at(o.pair), log);
  return out;
}

}  // namespace korrin::addplugout
