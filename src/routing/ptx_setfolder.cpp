// The routing folder editor.
#include "routing/ptx_setfolder.h"

#include <algorithm>
#include <set>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin::setfolder {

namespace {

using compat::format;

// Turns a request of folders into a new session: the bytes are loaded into a tree, its track rows,
// strips and folder tree are checked against one known form, the folder marks are set, and the
// tree is serialized and read back. read_track_rows and folder_tree_run serve both the editing and
// the reading back, so the output is held to the same form as the input. check_nesting has to fill
// its cache before members are placed, because a member's expected place depends on how many
// tracks the folders before it cover. A mismatch throws, and since the edits go to a local tree, a
// refusal halfway through leaves nothing behind.
constexpr std::int32_t kTrackList = 0x2519;
constexpr std::int32_t kTrackRow = 0x251a;
constexpr std::int32_t kRowMiddle = 0x4420;
constexpr std::int32_t kFolderTree = 0x210c;
constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kStripName = 0x102d;
constexpr std::int32_t kNameBlock = 0x2619;

constexpr std::uint32_t kAuxKind = 2;
constexpr std::uint32_t kMostDepth = 32;
constexpr std::size_t kRowFixed = 48;     // a row's first run: the name's length + 48 bytes
constexpr std::size_t kIdAt = 12;         // + the name's length: 2a 00 00 00, the id
constexpr std::size_t kIdCopyAt = 34;     // + the name's length: the id again
// Follows from the mark's place: 12 + length + 4 bytes of mark, less the name's end at 6 + length,
// gives 10. For a name of 5 bytes the name ends at 11 and the id starts at 21.
constexpr std::size_t kIdOffset = 10;     // from the name's end: the id's 8 bytes
constexpr std::size_t kIdBytes = 8;
constexpr std::size_t kLastRunSize = 11;  // the row's last run; byte 0 the folder flag
constexpr std::size_t kFlagRunSize = 18;  // the strip's folder flag run; byte 17 the flag
constexpr std::size_t kFlagAt = 17;
constexpr std::size_t kEntryHead = 21;    // a folder entry before its member references
constexpr std::size_t kMemberSize = 17;   // one member reference
// Five zero bytes and the 4-byte mark stand before the id; the id ends at 17, and the member count
// fills 17 to 20, which makes the head 21 bytes. A member reference has the same 9 bytes before
// its id, hence 21 + 9 = 30 for the first one.
constexpr std::size_t kEntryIdAt = 9;     // within an entry: the folder's 8 id bytes
constexpr std::size_t kMemberIdAt = 30;   // within an entry: the first member's 8 id bytes

// The length is given because the literal holds zero bytes; built from the bare literal, the
// string would end after its first byte.
const Bytes kIdMark("\x2a\0\0\0", 4);
// A folder count of zero and no entries. Entries are written from scratch and not merged, so any
// other content is refused.
const Bytes kEmptyTree(4, '\0');

constexpr const char* kNotOneList = "%lu 0x2519 blocks";
constexpr const char* kRowParts = "a track row that is not a run, a 0x4420 and a run";
constexpr const char* kRowShort = "a track row of %lu bytes";
constexpr const char* kRowForm =
    "a track row of another form than the one read (%lu bytes, name of %lu)";
constexpr const char* kRowLast = "a track row whose last run is not the 11 bytes read (%s)";
constexpr const char* kRowIds = "a track row whose two ids differ";
constexpr const char* kNotTwice = "the track rows are not one list stored twice";
constexpr const char* kNotOneTree = "not one 0x210c of one run";
constexpr const char* kNotEmpty = "IN already holds folders (the folder tree is not empty)";
constexpr const char* kHoldEachOther = "folders that hold each other";
constexpr const char* kNoMember = "%s: no member";
constexpr const char* kTracksNamed = "%s: %lu tracks of that name";
constexpr const char* kNotAux = "%s: its row is of type %02lx, not an aux track's";
constexpr const char* kMisplaced =
    "%s: its member %s is not where the folder's rows put it (there stands %s)";
constexpr const char* kFolderTwice = "%s: named as a folder twice";
constexpr const char* kMemberTwice = "%s: a track named as a member of two folders";
constexpr const char* kRowFolder = "%s: its row is a folder's already";
constexpr const char* kStripsNamed = "%s: %lu strips of that name";
constexpr const char* kNoFlagBlock = "%s: no 0x2619 in its strip's 0x261b > 0x102d";
constexpr const char* kFlagForm =
    "%s: its strip's 0x2619 is not the two runs read, the second of 18 bytes ending 00";
constexpr const char* kNote = "%s: a routing folder of %lu member(s): %s";
constexpr const char* kEntryForm = "a folder entry of another form";
constexpr const char* kTreeEnd = "the folder tree is not read to its end";
constexpr const char* kNotAsWritten = "read back, folder %s is not as written";
constexpr std::string_view kPtxError = "ptxtree.PtxError: ";
constexpr std::string_view kIndexError = "IndexError: list index out of range";

// Every block of the content id in the tree, top-level blocks and all blocks below them.
std::vector<Node*> all_blocks(const Tree& tree, std::int32_t ctype) {
  std::vector<Node*> found;
  for (Node* part : tree.parts) {
    if (!part->is_block()) continue;
    for (Node* block : ptxtree::walk(*part))
      if (block->ctype == ctype) found.push_back(block);
  }
  return found;
}

// Hands out a writable reference into the tree even though the row is const, so an assignment
// through it edits the session. Indexing part 2 relies on read_track_rows having proved that the
// row has exactly three parts.
Bytes& last_run_of(const TrackRow& row) { return row.row->parts[2]->data; }
const Bytes& first_run_of(const TrackRow& row) { return row.row->parts[0]->data; }

// Takes the first of the row's two id copies. For a checked row the 8 bytes are there, since they
// end at the name's length + 24 and the run is the name's length + 48 long; the empty string is
// only the answer for a shorter run.
std::string id_of(const TrackRow& row) {
  const Bytes& run = first_run_of(row);
  const std::size_t at = static_cast<std::size_t>(row.name_end + kIdOffset);
  return at < run.size() ? run.substr(at, kIdBytes) : std::string();
}

std::string label_of(const std::string& folder) {
  return "folder " + compat::repr_str(compat::utf8_clean(folder));
}

std::string repr_list(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& n : names) shown.push_back(compat::repr_os_str(n));
  return compat::join(shown, ", ");
}

// The run of the strip's folder flag: the second run of the last 0x2619 inside any 0x102d of
// any 0x261b of the strip.
Node* strip_flag_run(const Node& strip, const std::string& label) {
  // Overwritten by each later 0x102d that holds a 0x2619, so the last one found wins; still null
  // after the loops means that the strip has no place for the flag.
  Node* block = nullptr;
  for (const Node* head : ptxtree::children_with_id(strip, kStripHead))
    for (const Node* name : ptxtree::children_with_id(*head, kStripName)) {
      std::vector<Node*> inside;
      blocks_with_id(*name, kNameBlock, inside);
      if (!inside.empty()) block = inside.back();
    }
  if (block == nullptr) compat::refuse(format(kNoFlagBlock, label));
  const std::vector<Node*> runs = ptxtree::runs_of(*block);
  // The count is tested before runs[1] is touched, and the size before byte 17. A flag that is
  // already set is refused too, so the caller can only turn 0 into 1.
  if (runs.size() != 2 || runs[1]->data.size() != kFlagRunSize || runs[1]->data[kFlagAt] != '\0')
    compat::refuse(format(kFlagForm, label));
  return runs[1];
}

// One folder entry: 0, four zero bytes, the folder's id, the member count, and per member 0,
// four zero bytes and its id.
Bytes folder_entry(const std::string& folder_id, const std::vector<std::string>& member_ids) {
  // The size is 21 + 17 per member, so a folder of two members takes 55 bytes. map_track_rows
  // steps through the tree by the same sizes, so a change of layout here has to be made there as
  // well.
  Bytes entry = Bytes(5, '\0') + kIdMark + folder_id +
                compat::pack_u32_le(static_cast<std::uint32_t>(member_ids.size()));
  for (const std::string& id : member_ids) entry += Bytes(5, '\0') + kIdMark + id;
  return entry;
}

}  // namespace

// Collects the rows in stored order and returns them only when each one passes the form checks and
// the second half repeats the first. Callers rely on this: row i and row i + half are the two
// copies of one track. The returned rows point into the tree, so they must not outlive it.
std::vector<TrackRow> read_track_rows(const Tree& tree) {
  const std::vector<Node*> lists = all_blocks(tree, kTrackList);
  if (lists.size() != 1) compat::refuse(format(kNotOneList, lists.size()));
  std::vector<TrackRow> rows;
  for (Node* part : lists.front()->parts) {
    if (!part->is_block() || part->ctype != kTrackRow) continue;
    const Parts& p = part->parts;
    if (!(p.size() == 3 && !p[0]->is_block() && p[1]->is_block() && p[1]->ctype == kRowMiddle &&
          !p[2]->is_block()))
      compat::refuse(kRowParts);
    const auto& run = p[0]->data;
    // The kind takes 2 bytes and the name's length 4, so a shorter run cannot even say how long it
    // should be.
    if (run.size() < 6) compat::refuse(format(kRowShort, run.size()));
    const std::uint32_t kind = compat::struct_unpack_u16_le(run, 0);
    // Held in 64 bits so that adding the fixed part to a huge stored length cannot wrap round and
    // match the run's size by accident.
    const std::uint64_t n = compat::struct_unpack_u32_le(run, 2);
    // The size test has to come first: it guarantees that both marks lie inside the run before
    // they are compared. A name of 3 bytes needs a run of 51, with the marks at 15 and 37.
    if (run.size() != n + kRowFixed || run.compare(kIdAt + n, 4, kIdMark) != 0 ||
        run.compare(kIdCopyAt + n, 4, kIdMark) != 0)
      compat::refuse(format(kRowForm, run.size(), n));
    const auto& last = p[2]->data;
    if (last.size() != kLastRunSize || (last[0] != '\0' && last[0] != '\x01'))
      compat::refuse(format(kRowLast, compat::hex(last)));
    // The ids follow their marks directly. They must agree because only the first copy is used
    // later to name the track in the folder tree.
    if (run.compare(kIdCopyAt + 4 + n, kIdBytes, run, kIdAt + 4 + n, kIdBytes) != 0)
      compat::refuse(kRowIds);
    rows.push_back({part, kind, run.substr(6, n), 6 + n});
  }
  const std::size_t half = rows.size() / 2;
  // An empty or odd list cannot be two copies. With 10 rows, rows 0 to 4 are compared with rows 5
  // to 9 by kind and name, up to the first difference.
  bool twice = !rows.empty() && rows.size() % 2 == 0;
  for (std::size_t i = 0; twice && i < half; ++i)
    twice = rows[i].kind == rows[i + half].kind && rows[i].name == rows[i + half].name;
  if (!twice) compat::refuse(kNotTwice);
  return rows;
}

// The returned run belongs to the tree: set_folders replaces its data to write the folders, while
// map_track_rows only reads it. The block count is tested before the single block is opened, so a
// tree with no such block is refused and not dereferenced.
Node* folder_tree_run(const Tree& tree) {
  const std::vector<Node*> trees = all_blocks(tree, kFolderTree);
  if (trees.size() != 1 || trees.front()->parts.size() != 1 || trees.front()->parts[0]->is_block())
    compat::refuse(kNotOneTree);
  return trees.front()->parts[0];
}

// Walks the folder tree run with a moving offset: a 4-byte count, then entries whose length
// depends on their own member count. Reading ends well only if the last entry stops exactly at the
// run's end.
FolderReading map_track_rows(const Bytes& bytes) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, bytes, plain);
  const std::vector<TrackRow> rows = read_track_rows(tree);
  FolderReading out;
  for (std::size_t i = 0; i < rows.size() / 2; ++i)
    out.rows.push_back({rows[i].kind, rows[i].name,
                        static_cast<std::uint8_t>(last_run_of(rows[i])[0]),
                        compat::hex(id_of(rows[i]))});
  const auto& run = folder_tree_run(tree)->data;
  const std::uint32_t count = compat::struct_unpack_u32_le(run, 0);
  std::size_t at = 4;
  for (std::uint32_t e = 0; e < count; ++e) {
    if (run.size() < at + kEntryIdAt || run.compare(at + 5, 4, kIdMark) != 0)
      compat::refuse(kEntryForm);
    const std::string id = compat::hex(run.substr(at + kEntryIdAt, kIdBytes));
    // The member count is the last 4 bytes of the entry's head, at + 17. It is widened to 64 bits
    // so that the multiplication by 17 below cannot overflow.
    const std::uint64_t m = compat::struct_unpack_u32_le(run, at + kEntryHead - 4);
    // An entry that claims more members than the run holds cannot end where the run does.
    if (run.size() < at + kEntryHead + kMemberSize * m) compat::refuse(kTreeEnd);
    // Two entries with the same id share one slot in the map; clearing it makes the later entry
    // replace the earlier one and not add to it.
    std::vector<std::string>& members = out.folders[id];
    members.clear();
    for (std::uint64_t k = 0; k < m; ++k)
      members.push_back(compat::hex(run.substr(at + kMemberIdAt + kMemberSize * k, kIdBytes)));
    at += kEntryHead + kMemberSize * m;
  }
  // Bytes left over after the counted entries mean that the count or an entry's length was
  // misread.
  if (at != run.size()) compat::refuse(kTreeEnd);
  return out;
}

std::uint64_t check_nesting(const std::string& name, std::uint32_t depth, const FolderMap& folders,
                            NestingCache& cache) {
  // Stops folders that contain each other: with A in B and B in A neither count is ever finished
  // or cached, so the recursion runs until this limit. It therefore has to be tested before
  // descending.
  if (depth >= kMostDepth) compat::refuse(kHoldEachOther);
  if (const auto held = cache.find(name); held != cache.end()) return held->second;
  std::uint64_t count = 0;
  // Each member counts as one track plus whatever it holds itself. If A holds B and x, and B holds
  // y and z, B counts 2 and A counts (1 + 2) + 1 = 4. A name that is no folder counts 0.
  if (const auto folder = folders.find(name); folder != folders.end())
    for (const std::string& member : folder->second)
      count += 1 + (folders.count(member) != 0
                        ? check_nesting(member, depth + 1, folders, cache)
                        : 0);
  cache[name] = count;
  return count;
}

// Checks the whole request against the track order, sets the marks folder by folder, and builds
// the folder tree's new content beside the tree until the last record has passed. The output is
// then parsed again and compared with the request before it is returned.
Bytes set_folders(const Bytes& in, const std::vector<RoutingFolder>& folders,
                  std::vector<std::string>& notes) {
  sysutil::TimedStage stage("setfolder:set_folders");
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  std::vector<TrackRow> rows = read_track_rows(tree);
  // Places from here on index the first copy; the same track in the second copy is at place +
  // tracks.
  const std::size_t tracks = rows.size() / 2;
  std::vector<std::string> names;
  names.reserve(tracks);
  std::map<std::string, std::vector<std::size_t>> places;  // a name to its places, in order
  for (std::size_t i = 0; i < tracks; ++i) {
    names.push_back(rows[i].name);
    places[rows[i].name].push_back(i);
  }
  Node* tree_run = folder_tree_run(tree);
  if (tree_run->data != kEmptyTree) compat::refuse(kNotEmpty);

  notes.clear();
  // For a name requested twice the last member list stands here, but both records stay in the
  // request and the second one to reach the marks is refused there.
  FolderMap by_name;
  std::vector<std::string> distinct;
  for (const RoutingFolder& f : folders) {
    if (by_name.count(f.name) == 0) distinct.push_back(f.name);
    by_name[f.name] = f.members;
  }
  NestingCache cache;
  for (const std::string& name : distinct) check_nesting(name, 0, by_name, cache);

  // The records in session order of their folder tracks, equal places in request order.
  std::vector<std::pair<std::size_t, const RoutingFolder*>> ordered;
  for (const RoutingFolder& f : folders) {
    const auto found = places.find(f.name);
    // A folder with no track of its name gets place 0 just to be sortable; the count test in the
    // main loop refuses it before the place is used.
    ordered.emplace_back(found == places.end() ? 0 : found->second.front(), &f);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<bool> is_folder(tracks, false);
  std::vector<bool> is_member(tracks, false);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  // Strips are found by name and not by track place, so a folder's name must be unique among the
  // strips as well as among the tracks.
  std::map<Bytes, std::vector<std::size_t>> strip_places;
  for (std::size_t i = 0; i < entries.size(); ++i) strip_places[entries[i].name].push_back(i);

  Bytes written = compat::pack_u32_le(static_cast<std::uint32_t>(ordered.size()));
  for (const auto& [unused, record] : ordered) {
    const RoutingFolder& f = *record;
    const std::string label = label_of(f.name);
    if (f.members.empty()) compat::refuse(format(kNoMember, label));
    const auto named = places.find(f.name);
    const std::size_t count = named == places.end() ? 0 : named->second.size();
    if (count != 1) compat::refuse(format(kTracksNamed, label, count));
    const std::size_t at = named->second.front();
    if (rows[at].kind != kAuxKind) compat::refuse(format(kNotAux, label, rows[at].kind));

    std::vector<std::size_t> member_at;
    // The place where the next member must stand. For a folder at 4 holding B and x, where B holds
    // two tracks, B is expected at 5 and x at 5 + 1 + 2 = 8; places 6 and 7 are checked when B's
    // own record comes up.
    std::uint64_t expected = at + 1;
    for (const std::string& member : f.members) {
      if (expected >= tracks || names[expected] != member)
        compat::refuse(format(kMisplaced, label, compat::repr_os_str(member),
                              expected >= tracks ? std::string("None")
                                                 : compat::repr_os_str(names[expected])));
      member_at.push_back(static_cast<std::size_t>(expected));
      const auto nested = cache.find(member);
      expected += 1 + (by_name.count(member) != 0 && nested != cache.end() ? nested->second : 0);
    }

    if (is_folder[at]) compat::refuse(format(kFolderTwice, label));
    // Tested for the whole record before anything is marked. Places within one record only rise,
    // so a hit here comes from another folder's record.
    for (std::size_t m : member_at)
      if (is_member[m]) compat::refuse(format(kMemberTwice, label));
    for (std::size_t m : member_at) is_member[m] = true;
    is_folder[at] = true;

    // Both copies of the row get the flag; with 5 tracks, a folder at place 1 is rows 1 and 6. If
    // only one were set, the two lists would disagree.
    for (const std::size_t row : {at, at + tracks}) {
      Bytes& last = last_run_of(rows[row]);
      if (last[0] != '\0') compat::refuse(format(kRowFolder, label));
      last[0] = '\x01';
    }

    const auto strip_found = strip_places.find(Bytes(f.name));
    const std::size_t strip_count =
        strip_found == strip_places.end() ? 0 : strip_found->second.size();
    if (strip_count != 1) compat::refuse(format(kStripsNamed, label, strip_count));
    const std::size_t strip_at = strip_found->second.front();
    // The index comes from the list of names but is used on the list of strips, so it is bounded
    // by the latter. A miss counts as an internal error and not as a bad request.
    if (strip_at >= strips.size()) compat::crash(std::string(kIndexError));
    Node* flag = strip_flag_run(*strips[strip_at], label);
    flag->data[kFlagAt] = '\x01';

    std::vector<std::string> member_ids;
    for (std::size_t m : member_at) member_ids.push_back(id_of(rows[m]));
    written += folder_entry(id_of(rows[at]), member_ids);
    notes.push_back(format(kNote, label, f.members.size(), repr_list(f.members)));
  }
  // Replaces the zero count with the new count and its entries in one go.
  tree_run->data = written;

  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason))
    compat::crash(std::string(kPtxError) + reason);

  const FolderReading back = map_track_rows(out);
  std::map<std::string, const TrackRowReading*> read_by_name;
  // Only the first row of a name is kept, so the comparison below looks up folder and members by
  // that row's id.
  for (const TrackRowReading& r : back.rows) read_by_name.try_emplace(r.name, &r);
  for (const auto& [unused, record] : ordered) {
    const RoutingFolder& f = *record;
    bool same = false;
    if (const auto folder = read_by_name.find(f.name);
        folder != read_by_name.end() && folder->second->folder_flag == 1) {
      const auto entry = back.folders.find(folder->second->id);
      same = entry != back.folders.end() && entry->second.size() == f.members.size();
      // Compares by position, so the right members in another order also fail. The sizes were
      // found equal first, which keeps index k inside the entry.
      for (std::size_t k = 0; same && k < f.members.size(); ++k) {
        const auto member = read_by_name.find(f.members[k]);
        same = member != read_by_name.end() && member->second->id == entry->second[k];
      }
    }
    if (!same) compat::refuse(format(kNotAsWritten, compat::repr_bytes(f.name)));
  }
  return out;
}

}  // namespace korrin::setfolder
