// Module addara: the ARA records step and its id source.
//
// The step plans first (sources, modifications, the clip of each name once, new ids, renames),
// then builds the files from REAPER's archive, and only then edits the tree: the document
// chain, the type list, the clips, the tracks. Every form it rewrites is checked to be the one
// measured before a byte of it changes; a refusal leaves IN as it was (the tree is the step's
// own and is never handed on).
#include "media/ptx_addara.h"

#include <map>
#include <set>

#include "media/ptx_aralib.h"
#include "media/ptx_aralib_records.h"
#include "media/ptx_aralib_takes.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kNoMelodyneItem = "no Melodyne item";
constexpr const char* kNoSpectraLayersItem = "no SpectraLayers item";
constexpr const char* kTwoModifications = "clip %s carries two modifications";
constexpr const char* kOneName = "two modifications of one name";
constexpr const char* kNotGnbkvai = "REAPER's ARA archive does not begin GNBKVAi";
// Ends in a space because add_ara joins the list of unnamed ids straight onto it.
constexpr const char* kDoesNotName = "REAPER's ARA archive does not name ";
constexpr const char* kSpectraLayersMeasured =
    "SpectraLayers: measured on one mono item of one source only";
constexpr const char* kTop4820 = "%s top 0x4820 in the session";
constexpr const char* kNotEmpty4820 =
    "the session's 0x4820 is not the empty one (24 bytes, count 0)";
constexpr const char* kChainNotMeasured = "the template's 0x480c is not the one measured";
constexpr const char* kChainHolds = "the template's 0x480b holds %s 0x480a";
constexpr const char* kNoDsName = "the template's 0x480c does not end in a ds_ name";
constexpr const char* kTop1018 = "%s top 0x1018 in the session";
constexpr const char* kTypeCount = "the type list's count is not its entries";
constexpr const char* kClipsNamed = "%s clip(s) named %s";
constexpr const char* kNotPlain = "clip %s: its last run is not the plain 104-byte form";
constexpr const char* kNoTrack = "no track %s";
constexpr const char* kMonoAndStereo = "track %s: Melodyne items of a mono and of a stereo file";
constexpr const char* kStrip200b = "track %s: %s 0x200b";
constexpr const char* kNoZeroByte = "track %s: its 0x200b does not end in a 0 byte";
constexpr const char* kRuns2104 = "track %s: %s 0x2104 run(s) of 28 bytes";
constexpr const char* kKeyError = "KeyError: ";

constexpr const char* kArchiveNote =
    "ARA Data\\%s: REAPER's archive (%s bytes; %s persistent id(s) renamed) under %s name(s)";
constexpr const char* kDocumentNote = "0x4820: %s source(s), %s modification(s), the ds_ file";
constexpr const char* kTypesNote = "plug-in types: Melodyne's 2 appended (%s -> %s)";
constexpr const char* kStereoTypeNote = "plug-in types: Melodyne's stereo one appended (%s -> %s)";
constexpr const char* kClipNote = "clip %s: Melodyne's modification %s";
constexpr const char* kTrackNote = "track %s: Melodyne on the track (its ARA setting)";

// ---------------------------------------------------------------------------------------------
// Forms.

constexpr std::int32_t kDocument = 0x4820;
constexpr std::int32_t kChain = 0x480c;
constexpr std::int32_t kSourceRecord = 0x480b;
constexpr std::int32_t kModificationRecord = 0x480a;
constexpr std::int32_t kTypeList = 0x1018;
constexpr std::int32_t kClip = 0x2629;
constexpr std::int32_t kClipName = 0x2628;
constexpr std::int32_t kTrackSetting = 0x200b;
constexpr std::int32_t kTrackRuns = 0x2104;

constexpr std::size_t kEmptyDocument = 24;  // 20 bytes kept, then the u32 document count
constexpr std::size_t kDocumentCountAt = 20;
constexpr std::size_t kChainCountRun = 12;  // 8 bytes kept, then the u32 number of sources
constexpr std::size_t kChainCountAt = 8;
constexpr std::size_t kPlainClipRun = 104;
// The mark is six characters long, so it has to start at offset 14 or earlier to be found within
// these 20 bytes.
constexpr std::size_t kPlainMarkWithin = 20;  // "MdChun" lies in the run's first bytes
constexpr std::size_t kRightTailFrom = 96;    // the right half keeps the run's last 8 bytes
constexpr std::size_t kTrackRun = 28;

// Entries of the maker's template table.
constexpr std::size_t kChainEntry = 0;
// These numbers are the first argument of melodyne_template; the maker is chosen by its second
// argument, so both makers share one numbering.
constexpr std::size_t kClipDescEntry = 1;
constexpr std::size_t kTrackDescEntry = 2;
constexpr std::size_t kTypesEntry = 3;
constexpr std::size_t kTypesEntry2 = 4;
constexpr std::size_t kStereoDescEntry = 5;
constexpr std::size_t kStereoTypesEntry = 6;

constexpr std::string_view kPooled = "POOL:";

std::string repr(std::string_view text) { return compat::repr_str(text); }
std::string num(std::uint64_t n) { return compat::str_u64(n); }

// ---------------------------------------------------------------------------------------------
// The plan.

struct Plan {
  // Distinct sources in the order the items first name them. FileNames::sources runs parallel to
  // this list, so its order must not change once names are made.
  std::vector<std::string> sources;
  struct Modification {
    std::string source;
    std::string name;      // as the item names it
    std::string stripped;  // without a leading "POOL:"
  };
  // Distinct pairs of source and modification in first-seen order; FileNames::modifications is
  // parallel to it by index.
  std::vector<Modification> modifications;
  // The first item of each clip. These point into the caller's items vector, which must stay alive
  // and unchanged as long as the plan is used.
  std::vector<const mm2ptx::AraItem*> kept;
  std::map<std::string, std::string> source_ids;        // source to its new id
  std::map<std::string, std::string> modification_ids;  // pair key to its new id
  // Old id to new id, as the archive rewrite takes them. Modifications are listed here by their
  // stripped name, whereas modification_ids is keyed by the name with its prefix.
  std::vector<AraRename> source_renames;
  std::vector<AraRename> modification_renames;
};

// Takes off one leading prefix: "POOL:Take" gives "Take", "POOL:POOL:x" gives "POOL:x", and a name
// without the prefix comes back unchanged.
std::string stripped(std::string_view modification) {
  if (modification.substr(0, kPooled.size()) == kPooled) modification.remove_prefix(kPooled.size());
  return std::string(modification);
}

// Reads the items once to collect sources, pairs and clips, then draws the ids: first one per
// source, then one per modification. Each draw advances the caller's counter, so changing this
// order would change the ids that the same input yields.
Plan make_plan(const std::vector<mm2ptx::AraItem>& items, mm2ptx::AraIds& ids) {
  Plan plan;
  std::set<std::string> sources_seen;
  std::set<std::string> pairs_seen;
  std::map<std::string, const mm2ptx::AraItem*> kept_by_clip;
  for (const mm2ptx::AraItem& item : items) {
    if (sources_seen.insert(item.source).second) plan.sources.push_back(item.source);
    // The key joins source and modification, so the same name under two sources makes two entries
    // here; the size check at the end then refuses them.
    if (pairs_seen.insert(aralib::ara_pair_key(item.source, item.modification)).second)
      plan.modifications.push_back({item.source, item.modification, stripped(item.modification)});
    // A clip used by several items is planned once. Repeats with the same modification name are
    // dropped, and a different name is refused because a clip run has room for one modification
    // id. Names are compared unstripped, so "POOL:A" and "A" on one clip count as two.
    const auto [at, fresh] = kept_by_clip.emplace(item.clip, &item);
    if (fresh) {
      plan.kept.push_back(&item);
    } else if (at->second->modification != item.modification) {
      throw ex::Refuse{compat::format(kTwoModifications, repr(item.clip))};
    }
  }
  for (const std::string& source : plan.sources) {
    const std::string id = ids.new_id();
    plan.source_ids[source] = id;
    plan.source_renames.push_back({source, id});
  }
  std::set<std::string> names;
  for (const Plan::Modification& m : plan.modifications) {
    const std::string id = ids.new_id();
    plan.modification_ids[aralib::ara_pair_key(m.source, m.name)] = id;
    // The archive is searched by stripped name, so two pairs that strip to one name cannot be told
    // apart there. The second adds no rename, which leaves this list shorter than the
    // modifications.
    if (names.insert(m.stripped).second) plan.modification_renames.push_back({m.stripped, id});
  }
  // For example, "POOL:A" and "A" of one source give two modifications but one rename, and are
  // refused here, before the tree is edited.
  if (plan.modification_renames.size() != plan.modifications.size()) throw ex::Refuse{kOneName};
  return plan;
}

// ---------------------------------------------------------------------------------------------
// The tree edits.

Node* top_level_one(const Tree& tree, std::int32_t ctype, const char* message) {
  // Looks at the tree's own parts without descending, so a block of this type nested in another is
  // not counted. The message needs one %s, which receives the number found, zero included.
  std::vector<Node*> found;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == ctype) found.push_back(part);
  if (found.size() != 1) throw ex::Refuse{compat::format(message, num(found.size()))};
  return found.front();
}

// A copy of the block without its parts.
Node* empty_clone(Tree& tree, const Node& block) {
  // Used to stamp out several records from one template form: the copy keeps the block's type and
  // gets a fresh content, while the form keeps its own parts for the next copy.
  Node* copy = tree.clone_block(block);
  copy->parts.clear();
  return copy;
}

struct FileNames {
  std::vector<std::string> sources;        // "as_" names in source order
  std::vector<std::string> modifications;  // "am_" names in modification order
  std::string document;                    // the "ds_" name
};

// The one top-level 0x4820, in its empty form: one 24-byte run whose last u32 (the count) is 0.
Node* empty_document(const Tree& tree) {
  Node* document = top_level_one(tree, kDocument, kTop4820);
  // The tests run from left to right, and the size test has to come before the read: the u32 at
  // offset 20 exists because the run is known to be 24 bytes.
  const bool empty = document->parts.size() == 1 && !document->parts[0]->is_block() &&
                     document->parts[0]->data.size() == kEmptyDocument &&
                     compat::read_u32_le(document->parts[0]->data.data() + kDocumentCountAt) == 0;
  if (!empty) throw ex::Refuse{kNotEmpty4820};
  return document;
}

void write_document(Tree& tree, const Plan& plan, const FileNames& names, bool spectralayers,
                    std::vector<std::string>& notes) {
  // Fetched first, so that a session whose document is already filled is refused before the
  // template is touched.
  Node* document = empty_document(tree);

  Node* chain = tree.melodyne_template(kChainEntry, spectralayers);
  const std::vector<Node*> records = ptxtree::children_with_id(*chain, kSourceRecord);
  // The part count is tested before parts[2] is used, and the run's size before its count is
  // rewritten further down.
  if (records.size() != 1 || chain->parts.size() <= 4 || chain->parts[2]->is_block() ||
      chain->parts[2]->data.size() != kChainCountRun)
    throw ex::Refuse{kChainNotMeasured};
  const Node& source_form = *records.front();
  // Held as a node pointer rather than an index, so it still names the same run after the chain's
  // parts have been erased and inserted.
  Node* count_run = chain->parts[2];
  const std::vector<Node*> mod_forms = ptxtree::children_with_id(source_form, kModificationRecord);
  if (mod_forms.size() != 1) throw ex::Refuse{compat::format(kChainHolds, num(mod_forms.size()))};

  std::vector<Node*> made;
  for (std::size_t s = 0; s < plan.sources.size(); ++s) {
    const std::string& source = plan.sources[s];
    std::vector<Node*> mods;
    // Scans the whole modification list for each source so that m stays the index into
    // names.modifications. With pairs (S1,A), (S2,B), (S1,C), source S1 gets records 0 and 2, and
    // S2 gets record 1.
    for (std::size_t m = 0; m < plan.modifications.size(); ++m) {
      const Plan::Modification& mod = plan.modifications[m];
      if (mod.source != source) continue;
      Node* record = empty_clone(tree, *mod_forms.front());
      const std::string& id = plan.modification_ids.at(aralib::ara_pair_key(mod.source, mod.name));
      // A modification record is one raw run: the new persistent id as bytes, then the name of its
      // file.
      record->parts.push_back(
          tree.new_raw(-1, aralib::ara_guid_bytes(id) + pack_pt_string(names.modifications[m])));
      mods.push_back(record);
    }
    Node* record = empty_clone(tree, source_form);
    // A source record's run holds the id, the file name and the number of modification records.
    // That number must equal the blocks appended right after it, which is why the modifications
    // are built first.
    record->parts.push_back(tree.new_raw(
        -1, aralib::ara_guid_bytes(plan.source_ids.at(source)) + pack_pt_string(names.sources[s]) +
                compat::struct_pack_u32_le(static_cast<std::int64_t>(mods.size()))));
    record->parts.insert(record->parts.end(), mods.begin(), mods.end());
    made.push_back(record);
  }
  // The new records take the place of the template's single one, so the parts before and after
  // keep their order. With three sources the chain grows by two parts.
  const std::uint64_t at = ptxtree::index_of_part(*chain, records.front());
  chain->parts.erase(chain->parts.begin() + static_cast<std::ptrdiff_t>(at));
  chain->parts.insert(chain->parts.begin() + static_cast<std::ptrdiff_t>(at), made.begin(),
                      made.end());
  // Bytes 0 to 7 stay as the template has them; bytes 8 to 11 become the source count, so the run
  // keeps its 12 bytes.
  count_run->data = count_run->data.substr(0, kChainCountAt) +
                    compat::struct_pack_u32_le(static_cast<std::int64_t>(plan.sources.size()));
  // The chain closes with the document's file name. Its text starts at byte 4 of the run, so at
  // least 4 + 3 = 7 bytes are needed to test the "ds_" prefix.
  Node* last = chain->parts.back();
  if (last->is_block() || last->data.size() < 7 || last->data.substr(4, 3) != "ds_")
    throw ex::Refuse{kNoDsName};
  last->data = pack_pt_string(names.document);
  // The first 20 bytes stay and the count turns from 0 to 1, matching the one chain appended next.
  // A document written this way no longer passes empty_document.
  Bytes& holder = document->parts[0]->data;
  holder = holder.substr(0, kDocumentCountAt) + compat::pack_u32_le(1);
  document->parts.push_back(chain);
  notes.push_back(
      compat::format(kDocumentNote, num(plan.sources.size()), num(plan.modifications.size())));
}

// The type list's count must be its block parts; the count becomes the new number of them.
std::uint64_t count_types(Node& list) {
  Bytes& run = ptxtree::raw_data(*ptxtree::part_at(list, 0));
  const std::uint64_t count = compat::struct_unpack_u32_le(run, 0);
  // Checked before types are appended, because recount_types overwrites the number and a mismatch
  // in the session would then go unnoticed.
  if (count != ptxtree::child_blocks(list).size()) throw ex::Refuse{kTypeCount};
  return count;
}
void recount_types(Node& list) {
  // Has to run after the new blocks are appended, since it counts what the list holds at that
  // moment. The first four bytes are replaced and the rest of the run is kept.
  Bytes& run = ptxtree::raw_data(*ptxtree::part_at(list, 0));
  run = compat::struct_pack_u32_le(static_cast<std::int64_t>(ptxtree::child_blocks(list).size())) +
        run.substr(4);
}

// The one top-level 0x1018, whose count is its entries.
Node* counted_types(const Tree& tree, std::uint64_t& count) {
  // Finds the list first and checks it second; the count goes back to the caller, who needs it for
  // the note.
  Node* list = top_level_one(tree, kTypeList, kTop1018);
  count = count_types(*list);
  return list;
}

void write_types(Tree& tree, const std::vector<mm2ptx::AraItem>& items, bool spectralayers,
                 std::vector<std::string>& notes) {
  std::uint64_t before = 0;
  Node* list = counted_types(tree, before);
  // Two entries are appended whatever the items are, and a third follows if there is a stereo
  // item. A list of 10 types becomes 12, or 13 with stereo, and the second note then reads 12 ->
  // 13.
  list->parts.push_back(tree.melodyne_template(kTypesEntry, spectralayers));
  list->parts.push_back(tree.melodyne_template(kTypesEntry2, spectralayers));
  recount_types(*list);
  const std::uint64_t after = ptxtree::child_blocks(*list).size();
  notes.push_back(compat::format(kTypesNote, num(before), num(after)));
  bool stereo = false;
  // One item of width 2 is enough, and the entry is added once however many stereo items there
  // are.
  for (const mm2ptx::AraItem& item : items) stereo = stereo || item.width == 2;
  if (!stereo) return;
  list->parts.push_back(tree.melodyne_template(kStereoTypesEntry, spectralayers));
  recount_types(*list);
  notes.push_back(compat::format(kStereoTypeNote, num(after), num(after + 1)));
}

void write_clips(Tree& tree, const Plan& plan, bool spectralayers,
                 std::vector<std::string>& notes) {
  // Goes through the kept items, not the full list. Rewriting a clip changes its last part, so a
  // second visit to the same clip would fail the plain test below.
  for (const mm2ptx::AraItem* item : plan.kept) {
    const std::string& id =
        plan.modification_ids.at(aralib::ara_pair_key(item->source, item->modification));
    // One item can stand for several session clips, depending on its width. The suffix tells them
    // apart: it is empty for a clip without halves, and "R" selects the shorter tail.
    for (const auto& [suffix, name] :
         aralib::ara_lr_names(item->clip, static_cast<std::uint64_t>(item->width))) {
      const std::vector<Node*> holders = aralib::clips_named(tree, name);
      if (holders.size() != 1)
        throw ex::Refuse{compat::format(kClipsNamed, num(holders.size()), repr(name))};
      Node* holder = holders.front();
      // Asks for part 0 when the holder has no parts, since size() - 1 would wrap round to a huge
      // index.
      Node* last = ptxtree::part_at(*holder, holder->parts.empty() ? 0 : holder->parts.size() - 1);
      // The size is tested before the first byte is read. A first byte of 0 is part of the plain
      // form; the rewrite sets it to 1.
      const bool plain = !last->is_block() && last->data.size() == kPlainClipRun &&
                         last->data[0] == '\0' &&
                         last->data.substr(0, kPlainMarkWithin).find("MdChun") != Bytes::npos;
      if (!plain) throw ex::Refuse{compat::format(kNotPlain, repr(name))};
      // The right half gets two zero bytes and the run's last 8, 10 bytes in total. Other clips
      // keep everything after the first byte, 103 bytes.
      const Bytes tail =
          suffix == "R" ? Bytes(2, '\0') + last->data.substr(kRightTailFrom) : last->data.substr(1);
      // The new run is a 1 byte, the modification's id, another 1 byte and the tail. The tail is
      // computed beforehand because it reads the data replaced here.
      last->data = Bytes(1, '\x01') + aralib::ara_guid_bytes(id) + Bytes(1, '\x01') + tail;
      // The descriptor block follows the run it belongs to; clips with a suffix take the stereo
      // one.
      holder->parts.push_back(tree.melodyne_template(
          suffix.empty() ? kClipDescEntry : kStereoDescEntry, spectralayers));
      notes.push_back(compat::format(kClipNote, repr(name), id));
    }
  }
}

void write_tracks(Tree& tree, const std::vector<mm2ptx::AraItem>& items, bool spectralayers,
                  std::vector<std::string>& notes) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  std::map<std::string, Node*> strip_of;
  // Entries and strips are matched by index, and the loop stops at the shorter list. Names are
  // cleaned as UTF-8 before they serve as keys, because the items' track names are looked up among
  // them.
  for (std::size_t i = 0; i < entries.size() && i < strips.size(); ++i)
    strip_of[compat::utf8_clean(entries[i].name)] = strips[i];
  std::map<std::string, std::set<std::int32_t>> widths;  // visited in byte order
  // Uses all items rather than the plan's kept ones: a clip placed on two tracks is kept once, yet
  // both tracks need the setting.
  for (const mm2ptx::AraItem& item : items) widths[item.track].insert(item.width);

  for (const auto& [name, track_widths] : widths) {
    const auto found = strip_of.find(name);
    if (found == strip_of.end()) throw ex::Refuse{compat::format(kNoTrack, repr(name))};
    // A track receives one descriptor, either mono or stereo, so a set holding two widths has no
    // form to write.
    if (track_widths.size() != 1) throw ex::Refuse{compat::format(kMonoAndStereo, repr(name))};
    const bool stereo = *track_widths.begin() == 2;
    std::vector<Node*> settings;
    std::vector<Node*> run_holders;
    // Gathers the blocks at whatever depth they lie in the strip, and does so before the edits, so
    // that adding a part to the setting cannot disturb the walk.
    for (Node* b : ptxtree::walk(*found->second)) {
      if (b->ctype == kTrackSetting) settings.push_back(b);
      if (b->ctype == kTrackRuns) run_holders.push_back(b);
    }
    if (settings.size() != 1)
      throw ex::Refuse{compat::format(kStrip200b, repr(name), num(settings.size()))};
    Node* setting = settings.front();
    Node* last = ptxtree::part_at(*setting, setting->parts.empty() ? 0 : setting->parts.size() - 1);
    // The emptiness test must come before back(), which is undefined on an empty string.
    if (last->is_block() || last->data.empty() || last->data.back() != '\0')
      throw ex::Refuse{compat::format(kNoZeroByte, repr(name))};
    // The run's final byte goes from 0 to 1, and the descriptor block is appended directly behind
    // that run.
    last->data.back() = '\x01';
    setting->parts.push_back(
        tree.melodyne_template(stereo ? kStereoDescEntry : kTrackDescEntry, spectralayers));
    std::uint64_t zeroed = 0;
    for (Node* holder : run_holders)
      for (Node* part : holder->parts)
        if (!part->is_block() && part->data.size() == kTrackRun) {
          // Overwrites the run with 28 zero bytes, keeping its length. Runs of other sizes in the
          // same blocks are left alone.
          part->data.assign(kTrackRun, '\0');
          ++zeroed;
        }
    // The count is known once the runs have been cleared, so this refusal comes after edits. That
    // is harmless to the caller because the exception also discards the tree.
    if (zeroed != 1) throw ex::Refuse{compat::format(kRuns2104, repr(name), num(zeroed))};
    notes.push_back(compat::format(kTrackNote, repr(name)));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The ids.

namespace mm2ptx {

namespace {
constexpr std::uint64_t kFnvPrime = 0x100000001b3;

// FNV-1a, XOR first and multiply second, but started from the caller's h instead of the standard
// offset basis. The product wraps modulo 2^64, as the algorithm intends.
std::uint64_t fnv1a(std::uint64_t h, std::string_view text) {
  // Read as unsigned char so that bytes from 0x80 up are not sign-extended into the high bits of
  // the hash.
  for (unsigned char c : text) {
    h ^= c;
    h *= kFnvPrime;
  }
  return h;
}
}  // namespace

// The seed stays fixed and the count makes ids differ. It is raised before use, so from a count of
// 0 the first id hashes "a1" and "b1". Resetting the count under the same seed would repeat ids.
std::string AraIds::new_id() {
  ++count;
  const std::string n = compat::str_u32(count);
  // Two 8-byte little-endian hashes form the 16 bytes of the UUID.
  Bytes b = compat::pack_u64_le(fnv1a(seed, "a" + n)) + compat::pack_u64_le(fnv1a(seed, "b" + n));
  // The high half of byte 6 becomes the version digit 4: 0xab turns into 0x4b.
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
  // The top two bits of byte 8 become binary 10, the UUID variant: 0xff turns into 0xbf, and 0x12
  // into 0x92.
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
  std::string hex = compat::hex(b);
  // Inserts from the back so that the smaller offsets still point at the right digit; the 32
  // digits become 36 characters.
  for (std::size_t at : {20u, 16u, 12u, 8u}) hex.insert(at, 1, '-');
  ids.push_back(hex);
  return hex;
}

}  // namespace mm2ptx

// ---------------------------------------------------------------------------------------------
// The step.

namespace addara {

Bytes add_ara(const Bytes& in, std::string_view archive, const std::vector<mm2ptx::AraItem>& items,
              mm2ptx::AraIds& ids, std::vector<AraFileEntry>& files,
              std::vector<std::string>& notes, bool spectralayers) {
  if (items.empty()) throw ex::Refuse{spectralayers ? kNoSpectraLayersItem : kNoMelodyneItem};
  Tree tree;
  ptxtree::load_reindexed(in, tree);
  // Draws the first ids. File names draw more later, so a run takes 2 * (sources + modifications)
  // + 1 ids: one source with two modifications uses seven.
  const Plan plan = make_plan(items, ids);

  // The bytes of the files, and the ids the archive's renames found.
  Bytes melodyne_file;
  std::uint64_t renamed = 0;
  if (!spectralayers) {
    std::string_view stream;
    // The stream is a view into the caller's archive, so no copy is made before decompression.
    if (!melodyne_stream(archive, stream)) throw ex::Refuse{kNotGnbkvai};
    const Bytes raw = compat::zlib_decompress(stream);
    std::vector<AraRenameCount> counts;
    const Bytes rewritten =
        read_ara_objects(raw, plan.source_renames, plan.modification_renames, counts);
    std::string missing;
    // Runs through the whole list before refusing, so that one message names all ids the archive
    // lacks. A rename found zero times would leave the session pointing at an id absent from the
    // archive.
    for (const AraRenameCount& c : counts) {
      renamed += c.count;
      if (c.count != 0) continue;
      if (!missing.empty()) missing += ", ";
      missing += repr(c.kind) + " " + compat::utf8_clean(c.old_id);
    }
    if (!missing.empty()) throw ex::Refuse{std::string(kDoesNotName) + missing};
    melodyne_file = aralib::melodyne_blob(rewritten);
  } else {
    // Checked after planning, so repeated items of one clip have already been folded into one kept
    // item.
    if (plan.modifications.size() != 1 || plan.sources.size() != 1 || plan.kept.size() != 1 ||
        plan.kept.front()->width != 1)
      throw ex::Refuse{kSpectraLayersMeasured};
    // Here the rename is made by spectralayers_archive further down, which is passed one old and
    // one new id; the note's figure is therefore set by hand.
    renamed = 1;
  }

  // A file name is the prefix, the persistent id and a fresh id; the document has no persistent id
  // and gets just the fresh one. The same names go into the files and the tree's records, so they
  // are made once and passed to both.
  FileNames names;
  for (const std::string& source : plan.sources)
    names.sources.push_back("as_" + plan.source_ids.at(source) + "_" + ids.new_id());
  for (const Plan::Modification& m : plan.modifications)
    names.modifications.push_back("am_" +
                                  plan.modification_ids.at(aralib::ara_pair_key(m.source, m.name)) +
                                  "_" + ids.new_id());
  names.document = "ds_" + ids.new_id();

  files.clear();
  if (!spectralayers) {
    // Melodyne's files all carry the same bytes: one source with two modifications gives four
    // identical files, the document's included.
    for (const std::string& name : names.sources) files.emplace_back(name, melodyne_file);
    for (const std::string& name : names.modifications) files.emplace_back(name, melodyne_file);
    files.emplace_back(names.document, melodyne_file);
  } else {
    const Plan::Modification& m = plan.modifications.front();
    // For SpectraLayers the archive goes into the modification's file, and the source and document
    // files hold just the header.
    files.emplace_back(names.sources.front(), aralib::spectralayers_header());
    files.emplace_back(
        names.modifications.front(),
        aralib::spectralayers_archive(
            archive, m.stripped, plan.modification_ids.at(aralib::ara_pair_key(m.source, m.name))));
    files.emplace_back(names.document, aralib::spectralayers_header());
  }
  // The byte figure is the size of one written file for Melodyne, but of the archive as received
  // for SpectraLayers. The last figure counts the files, the extra 1 being the document's.
  notes.push_back(compat::format(kArchiveNote, spectralayers ? "SpectraLayers" : "Melodyne",
                                 num(spectralayers ? archive.size() : melodyne_file.size()),
                                 num(renamed),
                                 num(plan.sources.size() + plan.modifications.size() + 1)));

  // Each writer checks its own part of the tree and then edits it, so a refusal in a later one
  // follows edits by earlier ones. The bytes are returned after all four succeed; the call order
  // also sets the order of the notes.
  write_document(tree, plan, names, spectralayers, notes);
  write_types(tree, items, spectralayers, notes);
  write_clips(tree, plan, spectralayers, notes);
  write_tracks(tree, items, spectralayers, notes);

  Bytes out;
  std::string reason;
  // A tree that cannot be serialized at this point is treated as an internal error, so it crashes
  // instead of refusing.
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) compat::crash(kKeyError + reason);
  return out;
}

void check_session(const Bytes& in) {
  Tree tree;
  ptxtree::load_reindexed(in, tree);
  // Called for its exceptions; the node it returns is not needed, and the tree is dropped
  // unchanged at the end.
  empty_document(tree);
  std::uint64_t count = 0;
  counted_types(tree, count);
}

}  // namespace addara
}  // namespace korrin
