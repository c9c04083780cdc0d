// Module addclip2: the audio file path tree 0x103a and the check whether a probed file is one of
// the session's files.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "clips/ptx_addclip2.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addclip2 {

namespace {

constexpr const char* kEntryPast = "0x103a: an entry runs past the run";
constexpr const char* kEntryFit = "0x103a: an entry of kind %lu does not fit";
constexpr const char* kBytesAfter = "0x103a: %lu byte(s) after the entries";
constexpr const char* kParentPast = "0x103a: a parent names entry %lu of %lu";
constexpr const char* kFolderText = "0x103a: a folder entry does not end in four zero bytes";
constexpr const char* kFileParent =
    "0x103a: file entry %lu is not a WAV or an AIFF of a folder entry before it";
constexpr const char* kNotChains = "0x103a: not a front, then chains (entry %lu)";
constexpr const char* kChainFolder = "0x103a: a chain's folder does not name the entry before it";
constexpr const char* kNoPairs = "0x103a: %lu front folders and %lu chains do not pair up";
constexpr const char* kNoParentInList = "KeyError: an entry's parent is not in the list";
constexpr const char* kFileListForm =
    "0x1004 is not count, 0x103a, one 0x1003 per file, a count and a 0x103a";
constexpr const char* kFileEntries = "0x103a holds %lu file entries for %lu files";
constexpr const char* kHeldTwice = "the path tree holds the WAV %lu times";
constexpr const char* kRecordPlace = "the WAV's 0x1003 does not start with the place of its entry in 0x103a";
constexpr const char* kNo1001 = "the WAV's 0x1003 holds no 0x1001";
constexpr const char* kNotThisWav =
    "IN holds a file at the WAV's place that is not this WAV (rate, channels, bits or length differ)";

constexpr std::uint32_t kNoParent = 0xffffffff;
constexpr std::uint64_t kEntryFixed = 9;  // kind, parent, name length
constexpr std::uint64_t kTextLength = 4;
constexpr const char kZeroText[] = "\x00\x00\x00\x00";
constexpr std::string_view kWavText = "EVAW";
constexpr std::string_view kAiffText = "FFIA";

constexpr std::int32_t kPathTree = 0x103a;
constexpr std::int32_t kFileRecord = 0x1003;
constexpr std::int32_t kFileFacts = 0x1001;
// The 31-byte facts of a file: the rate (u32) at 0, channels at 4, bits at 5, frames (u64) at 6.
constexpr std::size_t kFactsLength = 31;
constexpr std::uint64_t kChannelsAt = 4;
constexpr std::uint64_t kBitsAt = 5;
constexpr std::uint64_t kFramesAt = 6;

// The length is given because a view built from the bare literal would stop at its first zero byte
// and be empty.
bool zero_text(const PathEntry& e) { return e.text == std::string_view(kZeroText, kTextLength); }

// The fields of one entry as stored, before the parents are linked.
struct StoredEntry {
  std::uint32_t kind = 0;
  std::uint32_t parent = kNoParent;
  Bytes name;
  Bytes text;
};

// Walks the linked entries: the front up to the first root, then the chains to the end.
void read_order(PathTree& tree) {
  // Front entries are folders and files, and each file must follow the folder it belongs to; a
  // front folder's own parent is left for check_pairs. With the entries folder, file, root,
  // folder, the front is places 0 and 1, and one chain holds places 2 and 3.
  const std::uint64_t n = tree.entries.size();
  std::unordered_set<const PathEntry*> front_folders;
  std::uint64_t i = 0;
  for (; i < n && tree.entries[i]->kind != kPathRoot; ++i) {
    const PathEntry& e = *tree.entries[i];
    if (e.kind == kPathFolder) {
      if (!zero_text(e)) throw ex::Refuse{kFolderText};
      tree.front_folders.push_back(tree.entries[i]);
      // Recording the folder only now makes a file that comes before its folder fail the lookup
      // below, just like a file whose parent is null, another file or a chain's folder.
      front_folders.insert(tree.entries[i]);
    } else if (!front_folders.count(e.parent) || (e.text != kWavText && e.text != kAiffText)) {
      throw ex::Refuse{compat::format(kFileParent, i)};
    }
  }
  tree.front_count = i;
  while (i < n) {
    const PathEntry& root = *tree.entries[i];
    // This also refuses a file entry among the chains: the inner loop ends at the first entry that
    // is not a folder, and that entry must be a new root.
    if (root.kind != kPathRoot || root.parent != nullptr) throw ex::Refuse{compat::format(kNotChains, i)};
    std::vector<PathEntry*> chain{tree.entries[i++]};
    for (; i < n && tree.entries[i]->kind == kPathFolder; ++i) {
      const PathEntry& folder = *tree.entries[i];
      // i - 1 is the root for the first folder and the previous folder after that, so a chain is
      // one straight path without branches, its deepest folder last.
      if (folder.parent != tree.entries[i - 1] || !zero_text(folder)) throw ex::Refuse{kChainFolder};
      chain.push_back(tree.entries[i]);
    }
    tree.chains.push_back(std::move(chain));
  }
}

// The front folders' parents, as a multiset, must be the chains' last entries.
void check_pairs(const PathTree& tree, const std::unordered_map<const PathEntry*, std::uint64_t>& place) {
  const std::string message = compat::format(kNoPairs, tree.front_folders.size(), tree.chains.size());
  if (tree.front_folders.size() != tree.chains.size()) throw ex::Refuse{message};
  // Entries are compared as identities, by their places in the list; a folder without a parent
  // takes a place no chain can end at.
  const std::uint64_t none = tree.entries.size();
  // Sorting lets the pairs stand in any order while each chain's last entry is still named by
  // exactly one front folder. Parents at places 7 and 5 match chains that end at 5 and 7; two
  // folders that share 5 do not. As a chain leads up to a root without a parent, passing this also
  // proves that the links hold no cycle.
  std::vector<std::uint64_t> parents, ends;
  for (const PathEntry* folder : tree.front_folders)
    parents.push_back(folder->parent ? place.at(folder->parent) : none);
  for (const std::vector<PathEntry*>& chain : tree.chains) ends.push_back(place.at(chain.back()));
  std::sort(parents.begin(), parents.end());
  std::sort(ends.begin(), ends.end());
  if (parents != ends) throw ex::Refuse{message};
}

std::unordered_map<const PathEntry*, std::uint64_t> places(const std::vector<PathEntry*>& list) {
  std::unordered_map<const PathEntry*, std::uint64_t> out;
  out.reserve(list.size());
  for (std::uint64_t i = 0; i < list.size(); ++i) out.emplace(list[i], i);
  return out;
}

// Whether the entry's name and the names of its ancestors, root first, are the wanted ones
// (already lowered).
bool names_match(const PathEntry& entry, const std::vector<Bytes>& path, const Bytes& name,
                 std::uint64_t limit) {
  if (compat::lower_ascii(entry.name) != name) return false;
  // Ancestors are gathered nearest first, while path starts at the root, hence the reversed index
  // in the comparison: with three ancestors, path[0] is held against up[2].
  std::vector<const PathEntry*> up;
  // The reader proved the links acyclic; the limit keeps the walk finite whatever the caller
  // linked.
  for (const PathEntry* p = entry.parent; p != nullptr && up.size() <= limit; p = p->parent) up.push_back(p);
  if (up.size() != path.size()) return false;
  for (std::size_t k = 0; k < path.size(); ++k)
    if (compat::lower_ascii(up[up.size() - 1 - k]->name) != path[k]) return false;
  return true;
}

}  // namespace

// The entry lives in the tree's storage and is handed out by address, so the pointers in entries,
// chains and parent links hold only while that storage lives and does not move its elements. The
// new entry is not yet in the entries list; the caller puts it there.
PathEntry* PathTree::push_entry(std::int32_t kind, PathEntry* parent, Bytes name, Bytes text) {
  storage.push_back({kind, parent, std::move(name), std::move(text)});
  return &storage.back();
}

void read_path_tree(std::string_view run, PathTree& tree) {
  tree = PathTree{};
  const std::uint64_t n = compat::struct_unpack_u32_le(run, 0);
  // Each entry takes at least 13 bytes, so the loop ends at the run's end whatever n says.
  std::vector<StoredEntry> stored;
  std::uint64_t pos = 4;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The nine fixed bytes must lie inside the run before they are read. An entry at 4 with a
    // three-byte name has its kind at 4, parent at 5, name length at 9, name at 13 and text at 16,
    // and the next entry starts at 20.
    if (pos + kEntryFixed > run.size()) throw ex::Refuse{kEntryPast};
    StoredEntry e;
    e.kind = static_cast<unsigned char>(run[pos]);
    e.parent = compat::read_u32_le(run.data() + pos + 1);
    ptxtree::PtString name = ptxtree::read_pt_string(run, pos + 5);
    if (name.end + kTextLength > run.size() || e.kind > static_cast<std::uint32_t>(kPathFile))
      throw ex::Refuse{compat::format(kEntryFit, e.kind)};
    e.name = std::move(name.text);
    e.text = Bytes(run.substr(name.end, kTextLength));
    pos = name.end + kTextLength;
    stored.push_back(std::move(e));
  }
  // The count and the bytes must agree exactly: a count that is too small leaves bytes over and is
  // refused here. A count of zero needs a run of just four bytes.
  if (pos != run.size()) throw ex::Refuse{compat::format(kBytesAfter, run.size() - pos)};

  // All entries are made before any is linked, because front folders name chain entries that come
  // later in the list. Names and texts are moved out of stored here, but its parent numbers stay
  // usable for the second pass.
  for (StoredEntry& e : stored)
    tree.entries.push_back(tree.push_entry(static_cast<std::int32_t>(e.kind), nullptr, std::move(e.name),
                                           std::move(e.text)));
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint32_t parent = stored[i].parent;
    if (parent == kNoParent) continue;
    if (parent >= n) throw ex::Refuse{compat::format(kParentPast, parent, n)};
    tree.entries[i]->parent = tree.entries[parent];
  }
  read_order(tree);
  check_pairs(tree, places(tree.entries));
}

// The reverse of read_path_tree for the list as given: parent places are worked out anew from the
// list, so inserting or reordering entries needs no renumbering. The shape of the list is not
// checked here.
Bytes write_path_tree(const std::vector<PathEntry*>& entries) {
  const auto place = places(entries);
  Bytes out = compat::struct_pack_u32_le(static_cast<std::int64_t>(entries.size()));
  for (const PathEntry* e : entries) {
    out += compat::byte_of(static_cast<std::uint32_t>(e->kind));
    if (e->parent == nullptr) {
      out += compat::pack_u32_le(kNoParent);
    } else {
      const auto it = place.find(e->parent);
      if (it == place.end()) compat::crash(kNoParentInList);
      out += compat::struct_pack_u32_le(static_cast<std::int64_t>(it->second));
    }
    out += pack_pt_string(e->name);
    // The text goes out without a length, so it must be exactly four bytes for the entry to be
    // readable again.
    out += e->text;
  }
  return out;
}

std::uint64_t entry_index(const std::vector<PathEntry*>& list, const PathEntry* entry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  if (it == list.end()) compat::crash(kNoParentInList);
  return static_cast<std::uint64_t>(it - list.begin());
}

namespace {
// The path tree of the session's file list and the places of its file entries in it, once the
// 0x1004 is proven to have the form taught; nothing for a session without files.
void read_file_entries(const ClipIndex& index, PathTree& tree, std::vector<std::uint64_t>& files) {
  const std::uint32_t n = index.file_count;
  if (n == 0) return;
  const Parts& parts = index.files->parts;
  const auto is_block = [&](std::size_t i, std::int32_t ctype) {
    return parts[i]->is_block() && parts[i]->ctype == ctype;
  };
  // For two files the six parts are a count run, 0x103a, 0x1003, 0x1003, a count run, 0x103a. The
  // number of parts is tested first, as the later tests index up to n + 3.
  bool form = parts.size() == std::uint64_t{n} + 4 && !parts[0]->is_block() && is_block(1, kPathTree) &&
              !parts[n + 2]->is_block() && is_block(n + 3, kPathTree);
  for (std::uint32_t k = 0; form && k < n; ++k) form = is_block(2 + k, kFileRecord);
  if (!form) throw ex::Refuse{kFileListForm};

  read_path_tree(ptxtree::run_at(*parts[1], 0, "0x103a")->data, tree);
  for (std::uint64_t i = 0; i < tree.entries.size(); ++i)
    if (tree.entries[i]->kind == kPathFile) files.push_back(i);
  if (files.size() != n) throw ex::Refuse{compat::format(kFileEntries, files.size(), n)};
}
}  // namespace

std::set<Bytes> held_file_names(const ClipIndex& index) {
  PathTree tree;
  std::vector<std::uint64_t> files;
  read_file_entries(index, tree, files);
  std::set<Bytes> names;
  for (std::uint64_t place : files) names.insert(compat::lower_ascii(tree.entries[place]->name));
  return names;
}

// Three outcomes: a default result when no entry has the probe's path, true with the file's number
// when path and facts agree, and a refusal when the path is held but something disagrees.
WavEntry check_wav_entry(const ClipIndex& index, const AudioProbe& probe) {
  const std::uint32_t n = index.file_count;
  if (n == 0) return {};
  const Parts& parts = index.files->parts;
  PathTree tree;
  std::vector<std::uint64_t> files;  // the places of the file entries in the list
  read_file_entries(index, tree, files);

  std::vector<Bytes> path{compat::lower_ascii(probe.volume)};
  for (const std::string& folder : probe.folders) path.push_back(compat::lower_ascii(folder));
  const Bytes name = compat::lower_ascii(probe.file_name);
  std::vector<std::uint32_t> matches;  // places among the file entries
  for (std::uint32_t k = 0; k < n; ++k)
    if (names_match(*tree.entries[files[k]], path, name, tree.entries.size())) matches.push_back(k);
  if (matches.size() > 1) throw ex::Refuse{compat::format(kHeldTwice, matches.size())};
  if (matches.empty()) return {};

  const std::uint32_t k = matches.front();
  const Node& record = *parts[2 + k];
  const auto& head = ptxtree::run_at(record, 0, "0x1003")->data;
  // A 0x1003 stores the place of its entry in the full 0x103a list, folders counted, not its
  // number among the files. With a folder at 0 and files at 1 and 2, the second file has k = 1 but
  // must store 2.
  if (compat::struct_unpack_u32_le(head, 0) != files[k]) throw ex::Refuse{kRecordPlace};
  if (record.parts.size() < 2 || !record.parts[1]->is_block() || record.parts[1]->ctype != kFileFacts)
    throw ex::Refuse{kNo1001};
  const auto& facts = ptxtree::run_at(*record.parts[1], 0, "0x1001")->data;
  // The length is tested first so that the reads at fixed offsets stay inside the run. The casts
  // through unsigned char keep a byte of 128 or more from reading as negative.
  if (facts.size() != kFactsLength || compat::read_u32_le(facts.data()) != static_cast<std::uint64_t>(probe.rate) ||
      static_cast<unsigned char>(facts[kChannelsAt]) != static_cast<std::int64_t>(probe.channels) ||
      static_cast<unsigned char>(facts[kBitsAt]) != static_cast<std::int64_t>(probe.bits) ||
      compat::struct_unpack_u64_le(facts, kFramesAt) != probe.frames)
    throw ex::Refuse{kNotThisWav};
  return {true, k};
}

}  // namespace korrin::addclip2
