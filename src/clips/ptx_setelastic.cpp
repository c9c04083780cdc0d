// Module setelastic: Elastic Audio switched on in a track's two 0x251a entries and its strip,
// with the plug-in's type added to the session's type list, proved, written and read back
// through the edit frame.
#include "clips/ptx_setelastic.h"

#include <algorithm>

#include "session/ptx_sessread.h"

namespace korrin::setelastic {

namespace {
constexpr const char* kTracksStrips = "IN holds %s tracks and %s strips: not taught";
constexpr const char* kSets = "0x2519 holds %s 0x251a for %s tracks";
constexpr const char* kTypeCount = "0x1018 does not count its 0x1017";
constexpr const char* kTypeBegins = "a 0x1017 does not begin 04";
constexpr const char* kUnknownPlugin = "the Elastic Audio plug-in %s was not read from a save";
constexpr const char* kFormantsOff = "formants off was read for elastiquePRO only";
constexpr const char* kNotOneTrack = "%s is not one mono or stereo audio track of IN";
constexpr const char* kAlready = "%s has an Elastic Audio plug-in already";
constexpr const char* kNameAt2 = "a 0x251a of %s does not hold its name at +2";
constexpr const char* kTooShort = "a 0x251a of %s is too short";
constexpr const char* kByteNotZero = "%s: the Elastic Audio byte of its 0x251a is not 0";
constexpr const char* k200bCount = "%s: %s 0x200b in its strip";
constexpr const char* kNoRun = "%s: no run after the 0x200a of its 0x200b";
constexpr const char* kNotStateAndName =
    "%s: what follows the run of its 0x200b is not a 0x252c and a name";
constexpr const char* kNotOff =
    "%s: the run of its 0x200b does not end 00 00 00 00 and nothing follows";
constexpr const char* kNotHeld = "OUT, read afresh, does not hold %s on %s";
constexpr const char* kKindLine = "0x1018: the plug-in kind %s added (%s kinds)";
constexpr const char* kTrackLine =
    "%s: Elastic Audio on, %s%s (its two 0x251a, and the plug-in's state and name in its strip)";
constexpr const char* kFormantsLine = ", l_c001 0 (formants not kept)";

constexpr std::int32_t kNameList = 0x2519;
constexpr std::int32_t kNameBlock = 0x251a;
constexpr std::int32_t kTypeList = 0x1018;
constexpr std::int32_t kType = 0x1017;
constexpr std::int32_t kStrip200b = 0x200b;
constexpr std::int32_t kStrip200a = 0x200a;
constexpr std::int32_t kState = 0x252c;
constexpr std::int32_t kStateBlockType = 2;
constexpr std::int32_t kTypeBlockType = 9;
constexpr std::uint64_t kNameAt = 2;             // in a 0x251a's first run
// Counted from the end of the name because names vary in length: for a name that ends at offset 10
// the byte is at 32, and the run needs at least 33 bytes.
constexpr std::uint64_t kElasticAfterName = 22;  // the Elastic Audio byte, after the name's end
constexpr std::uint8_t kTypeMark = 4;
constexpr const char* kElastiquePro = "elastiquePRO";
// The six bytes after the control name l_c001 in the elastiquePRO state, the last its formants.
constexpr const char* kFormantsOn = "6c5f63303031000000000001";
// Has the same 24 digits as kFormantsOn except for the last one, so exchanging the two leaves the
// length of the state unchanged.
constexpr const char* kFormantsOffText = "6c5f63303031000000000000";

std::string track_word(std::string_view name) {
  return "track " + compat::repr_str(compat::utf8_clean(name));
}

Bytes hex(std::initializer_list<const char*> pieces) {
  std::string text;
  for (const char* p : pieces) text += p;
  return compat::unhex(text);
}

// A known type: its name and its 0x1017.
struct KnownType {
  Bytes name;
  // Belongs to the tree, not to this record; sorting the records reorders pointers and moves no
  // node.
  Node* block;
};

// Names compared with A to Z taken as a to z, then byte by byte (unsigned).
bool name_before(const KnownType& a, const KnownType& b) {
  return compat::lower_ascii(a.name) < compat::lower_ascii(b.name);
}

// The 0x1018 checked to be its count run and the counted 0x1017, and the types it lists.
std::vector<KnownType> read_types(const Tree& tree, Node*& list) {
  // Handed back through the parameter because the edit rebuilds this block's parts when it adds a
  // type.
  list = tree.find_top_level(kTypeList);
  const Node* count = ptxtree::run_at(*list, 0, "0x1018");
  const std::vector<Node*> types = ptxtree::children_with_id(*list, kType);
  // The block must hold its count run, the counted types and nothing else: 3 types mean a count of
  // 3 and 4 parts. The edit relies on this, since it rebuilds the parts from the count and the
  // types and would lose any other part. The size test comes first so that four bytes are there to
  // be read.
  const bool counted = count->data.size() == 4 &&
                       compat::read_u32_le(count->data.data()) == types.size() &&
                       list->parts.size() == types.size() + 1;
  compat::refuse_unless(counted, kTypeCount);
  std::vector<KnownType> known;
  for (Node* type : types) {
    const auto& run = ptxtree::run_at(*type, 0, "0x1017")->data;
    compat::refuse_unless(compat::byte_at(run, 0) == kTypeMark, kTypeBegins);
    known.push_back({ptxtree::read_pt_string(run, 1).text, type});
  }
  return known;
}

// Matches the exact spelling, upper and lower case included, and answers null for an unknown name.
// The pointer refers to the static table and stays valid.
const ElasticKind* kind_named(std::string_view name) {
  for (const ElasticKind& kind : elastic_kinds())
    if (name == kind.name) return &kind;
  return nullptr;
}

// Sets the Elastic Audio byte of one of the track's 0x251a entries.
void set_elastic_byte(Node& entry, const Bytes& track, const std::string& t) {
  // A reference into the tree, so the last line changes the session. The name test before it
  // proves that the entry picked by position really belongs to this track, and the zero test that
  // the byte was not already in use.
  Bytes& run = ptxtree::run_at(entry, 0, "0x251a")->data;
  const ptxtree::PtString name = ptxtree::read_pt_string(run, kNameAt);
  compat::refuse_unless(name.text == track, compat::format(kNameAt2, t));
  const std::uint64_t p = name.end + kElasticAfterName;
  compat::refuse_unless(p < run.size(), compat::format(kTooShort, t));
  compat::refuse_unless(run[p] == 0, compat::format(kByteNotZero, t));
  run[p] = 1;
}

// What the read-back found of one audio track.
struct Found {
  Bytes track;
  bool elastic = false;
  Bytes plugin;
};

void check_read_back(const Tree& back, const std::vector<ElasticRequest>& requests) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(back, entries, strips);
  std::vector<Found> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Other kinds of track are left out, so a request can be met by an audio track only.
    if (entries[i].kind != kTrackAudio) continue;
    Found f{entries[i].name, false, {}};
    try {
      f.elastic = name_after_200b(*strips[i], track_word(entries[i].name), f.plugin);
    } catch (const ex::Refuse&) {
      // Catching the refusal keeps an unfamiliar strip on some other track from failing the whole
      // step. On a requested track the name "?" does not match the plug-in, so that request is
      // still refused.
      f.elastic = true;  // a strip of a form not taught holds a plug-in of no known name
      f.plugin = "?";
    }
    found.push_back(std::move(f));
  }
  // Beyond the strip: both 0x251a of the track hold the Elastic Audio byte, and the type list
  // the plug-in's type.
  Node* type_list = nullptr;
  const std::vector<KnownType> known = read_types(back, type_list);
  const std::vector<Node*> sets =
      ptxtree::children_with_id(*back.find_top_level(kNameList), kNameBlock);
  auto bytes_set = [&](const Bytes& track) {
    // entries.size() stands for not found. The size test after the loop must come before the
    // lookups, because the second of them reaches as far as entries.size() + i.
    std::size_t i = entries.size();
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (entries[k].name == track) i = k;
    if (i == entries.size() || sets.size() != 2 * entries.size()) return false;
    // The 0x251a blocks form two rounds in track order, so with 5 tracks the track at index 2 has
    // its entries at 2 and 7. Both must carry the byte.
    for (const Node* entry : {sets[i], sets[entries.size() + i]}) {
      const auto& run = ptxtree::run_at(*entry, 0, "0x251a")->data;
      const ptxtree::PtString name = ptxtree::read_pt_string(run, kNameAt);
      const std::uint64_t p = name.end + kElasticAfterName;
      if (name.text != track || p >= run.size() || run[p] != 1) return false;
    }
    return true;
  };
  for (const ElasticRequest& r : requests) {
    // A pointer into `found` is sound here because the list no longer grows.
    const Found* last = nullptr;
    for (const Found& f : found)
      if (f.track == r.track) last = &f;
    const bool listed = std::any_of(known.begin(), known.end(),
                                    [&](const KnownType& k) { return k.name == r.plugin; });
    const bool held = last != nullptr && last->elastic && last->plugin == r.plugin && listed &&
                      bytes_set(r.track);
    compat::refuse_unless(
        held, compat::format(kNotHeld, compat::repr_bytes(r.plugin), compat::repr_bytes(r.track)));
  }
}

// Switches each request on in the proven tree; answers the number of blocks added.
std::uint64_t edit(Tree& tree, const std::vector<ElasticRequest>& requests,
                   std::vector<std::string>& lines) {
  // Tracks, strips and 0x251a entries are matched purely by position, so their counts are proved
  // before anything is written. Requests are then checked and applied one at a time: a refusal on
  // the second leaves the first in the tree, which must then be dropped.
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const std::uint64_t n = entries.size();
  if (strips.size() != n)
    compat::refuse_unless(
        false, compat::format(kTracksStrips, compat::str_u64(n), compat::str_u64(strips.size())));
  const std::vector<Node*> sets =
      ptxtree::children_with_id(*tree.find_top_level(kNameList), kNameBlock);
  if (sets.size() != 2 * n)
    compat::refuse_unless(false,
                          compat::format(kSets, compat::str_u64(sets.size()), compat::str_u64(n)));
  Node* type_list = nullptr;
  // Kept up to date across the requests, so two tracks that ask for the same plug-in add its type
  // once.
  std::vector<KnownType> known = read_types(tree, type_list);

  std::uint64_t added = 0;
  for (const ElasticRequest& r : requests) {
    const ElasticKind* kind = kind_named(r.plugin);
    if (kind == nullptr)
      compat::refuse_unless(false, compat::format(kUnknownPlugin, compat::repr_bytes(r.plugin)));
    // The state without formants is made from the elastiquePRO state alone, so for another plug-in
    // there is none to write.
    compat::refuse_unless(r.formants || r.plugin == kElastiquePro, kFormantsOff);
    std::size_t i = 0;
    std::uint64_t named = 0;
    // Tracks of every kind are counted, so a name shared with a track that is not audio is refused
    // as well. With no match i stays 0, and the test of named == 1 must come first below so that
    // entries[0] is not touched in an empty session.
    for (std::size_t k = 0; k < n; ++k) {
      if (entries[k].name != r.track) continue;
      if (named == 0) i = k;
      ++named;
    }
    const bool one = named == 1 && entries[i].kind == kTrackAudio &&
                     (entries[i].channels == 1 || entries[i].channels == 2);
    compat::refuse_unless(one, compat::format(kNotOneTrack, compat::repr_bytes(r.track)));
    const std::string t = track_word(r.track);
    Bytes held;
    // Besides finding a plug-in already there, this proves that the run ends in four zero bytes
    // and is the last part, which the rewrite below depends on. It also refuses a second request
    // for the same track, since the first has changed the strip by then.
    if (name_after_200b(*strips[i], t, held))
      compat::refuse_unless(false, compat::format(kAlready, t));

    set_elastic_byte(*sets[i], r.track, t);
    set_elastic_byte(*sets[n + i], r.track, t);

    const auto [b200b, k] = strip_200b(*strips[i], t);
    Bytes& run = b200b->parts[k]->data;
    // The four closing zero bytes give way to 02 01, the mark name_after_200b expects when a
    // plug-in follows. A run of 10 bytes becomes 8, and one of just 4 becomes the mark alone.
    run = (run.size() <= 4 ? Bytes() : run.substr(0, run.size() - 4)) + Bytes("\x02\x01", 2);
    // The run has to be the last part before the next two are added, because the state is looked
    // for at k + 1 and the name at k + 2, with nothing after them.
    b200b->parts.resize(k + 1);
    const Bytes state = r.formants ? kind->state : formants_off_state();
    b200b->parts.push_back(tree.new_block(kStateBlockType, kState, {tree.new_raw(-1, state)}));
    b200b->parts.push_back(tree.new_raw(-1, ptxtree::write_pt_string(r.plugin) + Bytes(2, '\0')));
    // Counts the 0x252c alone, as the name is a plain run and not a block. A request therefore
    // adds 1, or 2 when its type is new to the session.
    ++added;

    const bool listed = std::any_of(known.begin(), known.end(),
                                    [&](const KnownType& k2) { return k2.name == r.plugin; });
    if (!listed) {
      known.push_back(
          {r.plugin, tree.new_block(kTypeBlockType, kType, {tree.new_raw(-1, kind->type_entry)})});
      ++added;
      // The whole list is sorted, not just the new type, so types read from the session may change
      // places too. Names that differ only in case compare equal and keep their order.
      std::stable_sort(known.begin(), known.end(), name_before);
      Node* count = type_list->parts[0];
      // Keeps the count run in front, where read_types looks for it, and drops the old order of
      // the types before they are added again. The count must be rewritten along with them: with 4
      // types and a count still at 3 the read-back would refuse the file.
      type_list->parts.assign(1, count);
      for (const KnownType& k2 : known) type_list->parts.push_back(k2.block);
      count->data = compat::struct_pack_u32_le(static_cast<std::int64_t>(known.size()));
      lines.push_back(compat::format(kKindLine, r.plugin, compat::str_u64(known.size())));
    }
    lines.push_back(compat::format(kTrackLine, t, r.plugin, r.formants ? "" : kFormantsLine));
  }
  return added;
}
}  // namespace

const std::vector<ElasticKind>& elastic_kinds() {
  // Built on the first call and kept for the whole run, which is why kind_named may hand out
  // pointers into it. In a new row the type entry must begin with 04 and carry the same name as
  // the row, since the read-back finds the type by the name stored in those bytes.
  static const std::vector<ElasticKind> kinds = {
      {"Polyphonic",
       hex({"69676944506c6546796c6f505800000000000058ffffffff4469676946656c50",
            "506f6c79656c636b436f6d706c65746520436f6e74726f6c7320537461746500",
            "000000000000000001010101645f6330303100003fa47ae147c5a1ca6c5f6330",
            "303200000000000000"}),
       hex({"040a000000506f6c7970686f6e696369676944506c6546796c6f500100010000",
            "000017000000636f6d2e617669642e6161782e66656c612e32736f6c61000000",
            "000100000001000000"})},
      {"Varispeed",
       hex({"69676944566c6546697261563c0000000000003cffffffff4469676946656c56",
            "56617269656c636b436f6d706c65746520436f6e74726f6c7320537461746500",
            "00000000000000000101010100"}),
       hex({"040900000056617269737065656469676944566c654669726156010001000000",
            "001c000000636f6d2e617669642e6161782e66656c612e36726573616d706c65",
            "72000000000100000001000000"})},
      {kElastiquePro,
       hex({"696769445a6c65464f5250655400000000000054ffffffff4469676946656c5a",
            "6550524f656c636b436f6d706c65746520436f6e74726f6c7320537461746500",
            "0000000000000000010101016c5f633030310000000000016c5f633030320000", "0000000000"}),
       hex({"040c000000656c6173746971756550524f696769445a6c65464f525065010001",
            "0000000019000000636f6d2e617669642e6161782e66656c612e387a706c616e",
            "65000000000100000001000000"})},
  };
  return kinds;
}

// The exchange is made on the hex text, so it depends on compat::hex writing lower-case digits
// like those of the two constants.
Bytes formants_off_state() {
  return compat::unhex(
      str_replace(compat::hex(kind_named(kElastiquePro)->state), kFormantsOn, kFormantsOffText));
}

// Answers the block and the index of the run right after its single 0x200a: for the parts run,
// 0x200a, run the index is 2. An index is given instead of the node so that callers can see what
// follows the run and add to it. None or several 0x200a are refused.
std::pair<Node*, std::size_t> strip_200b(const Node& strip, std::string_view context) {
  const std::vector<Node*> blocks = ptxtree::children_with_id(strip, kStrip200b);
  if (blocks.size() != 1)
    compat::refuse_unless(false,
                          compat::format(k200bCount, context, compat::str_u64(blocks.size())));
  Node* b = blocks.front();
  std::size_t at = 0;
  std::uint64_t count = 0;
  for (std::size_t k = 0; k < b->parts.size(); ++k) {
    if (!b->parts[k]->is_block() || b->parts[k]->ctype != kStrip200a) continue;
    at = k;
    ++count;
  }
  const bool run_follows = count == 1 && at + 1 < b->parts.size() && !b->parts[at + 1]->is_block();
  compat::refuse_unless(run_follows, compat::format(kNoRun, context));
  return {b, at + 1};
}

// Has three outcomes: true with the name when a plug-in is there, false with `name` left untouched
// when Elastic Audio is off, and a refusal for any other form.
bool name_after_200b(const Node& strip, std::string_view context, Bytes& name) {
  const auto [b, k] = strip_200b(strip, context);
  const auto& run = b->parts[k]->data;
  if (k + 1 < b->parts.size()) {
    // With the run at index 2 the block must have exactly 5 parts. The count is tested before the
    // two parts after the run are looked at, so neither lookup can pass the end.
    const bool taught = compat::tail(run, 2) == Bytes("\x02\x01", 2) && b->parts.size() == k + 3 &&
                        b->parts[k + 1]->is_block() && b->parts[k + 1]->ctype == kState &&
                        !b->parts[k + 2]->is_block();
    compat::refuse_unless(taught, compat::format(kNotStateAndName, context));
    name = ptxtree::read_pt_string(b->parts[k + 2]->data, 0).text;
    return true;
  }
  compat::refuse_unless(compat::tail(run, 4) == Bytes(4, '\0'), compat::format(kNotOff, context));
  return false;
}

Bytes set_elastic(const Bytes& in, const std::vector<ElasticRequest>& requests,
                  std::vector<std::string>& log_lines) {
  std::vector<std::string> lines;
  ptxtree::StepCalls calls;
  calls.edit = [&](Tree& tree, const Bytes&) { return edit(tree, requests, lines); };
  calls.check = [&](Tree& back, const Bytes&) { check_read_back(back, requests); };
  Bytes out = ptxtree::framed_step(in, ptxtree::StepFrame::kSetElastic, calls);
  // The lines are gathered locally and appended once the step has succeeded, so a refused step
  // adds nothing to the caller's log.
  log_lines.insert(log_lines.end(), lines.begin(), lines.end());
  return out;
}

}  // namespace korrin::setelastic
