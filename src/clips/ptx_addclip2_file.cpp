// Module addclip2: adding an audio file to a session: the checks on the file, the session-wide
// format lists of 0x2519, the volume list 0x0f3d with its index record, and the file's path
// entries and file record in 0x1004. The whole-file clip is in ptx_addclip2_clip.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include "clips/ptx_addclip2.h"
#include "clips/ptx_addclip2_internal.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "tracks/ptx_newids.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "media/ptx_umid.h"

namespace korrin::addclip2 {

namespace {

using addclip2_detail::TemplateValues;

constexpr const char* kRates = "the WAV is %lu Hz and the session %lu Hz";
constexpr const char* kLengthBytes = "the WAV's length takes %lu byte(s): 1 to 4 were seen";
constexpr const char* kHeaderNote = "0x2519 header: the u16 list before the track count %s -> %s";
constexpr const char* kMediaNote = "0x2519 media run: bit depths %s -> %s, channel counts %s -> %s";
// The volume list.
constexpr const char* kVolumeShort = "0x0f3c is too short";
constexpr const char* kVolumeAfterRoot = "0x0f3c: bytes after the root";
constexpr const char* kRootTwice = "the session lists one root twice among its volumes: not taught";
constexpr const char* kRootOtherSerial =
    "the session lists %s as another volume (serial differs): not taught";
constexpr const char* kVolumeOrder =
    "the session's volumes are not in the order of their roots: not taught";
constexpr const char* kVolumeShape = "0x0f3d is not a count and its volumes";
constexpr const char* kVolumeNote = "0x0f3d count %lu -> %lu; the new volume %s at place %lu";
constexpr const char* kVolumeIndex =
    "the index has no single entry for 0x0f3d holding the block and then each of its volumes";
constexpr const char* kVolumeIndexNote =
    "index: the entry for 0x0f3d gains a record for the new 0x0f3c";
constexpr const char* kTypeError = "TypeError: ";
constexpr const char* kStructError = "struct.error: ";
// The path entries and the file record.
constexpr const char* kFileListForm =
    "0x1004 is not count, 0x103a, one 0x1003 per file, a zero count and an empty 0x103a";
constexpr const char* kTreeChildren = "the first 0x103a holds child blocks";
constexpr const char* kFileEntries = "0x103a holds %lu file entries for %lu files";
constexpr const char* kRecordPlace =
    "a 0x1003 does not start with the place of its entry in 0x103a";
constexpr const char* kFolderTimes = "the tree holds the WAV's folder %lu times";
constexpr const char* kNameTaken = "the session already holds a file of that name in that folder";
constexpr const char* kNoFolder = "IndexError: list index out of range";
constexpr const char* kOldEntryMoves = "an old file's entry would move: not taught";
constexpr const char* kWayKnownFolder =
    "the file's entry at the end of the front, naming the folder entry the tree already holds [JA]";
constexpr const char* kWayFromNothing =
    "a tree built from nothing: its folder, the file, the volume, the folders from the root down "
    "[I]";
constexpr const char* kWayNewFolder =
    "a folder entry and the file at the end of the front, the folder's chain before the last chain "
    "[JI]";
constexpr const char* kRecordShape =
    "the template's 0x1003 is not count, 0x1001, 0x1033, 0x2106, run";
constexpr const char* kFactsForm = "the template's 0x1001 is not the 31-byte form";
constexpr const char* kSourceShape = "the template's 0x2106 is not run, 0x4301, run";
constexpr const char* kSourceFirst = "the template's 0x2106 first run is not the 138-byte form";
constexpr const char* kSourceLast = "the template's 0x2106 last run does not hold a UMID at +18";
constexpr const char* kFloatByte = "the template's 0x2106 holds %lu at +100";
constexpr const char* kFloatNote =
    "the new file's 0x2106: +100 of its first run set to 1 (a 32-bit float file) [BITS]";
constexpr const char* kFileNote = "0x1004 count %lu -> %lu; 0x103a %lu -> %lu entries: ";
constexpr const char* kRecordNote =
    "the new 0x1003 is number %lu of the 0x1003 list and starts with %lu, its entry's place in "
    "0x103a";

constexpr std::int32_t kVolumes = 0x0f3d;
constexpr std::int32_t kVolume = 0x0f3c;
constexpr std::int32_t kPathTreeId = 0x103a;
constexpr std::int32_t kFileFactsId = 0x1001;
constexpr std::uint32_t kWavCode = 3;
// The same two codes serve twice: in the session-wide list of 0x2519 and at +14 of the new file's
// 0x1001.
constexpr std::uint32_t kAiffCode = 4;
constexpr std::uint32_t kMaxLengthBytes = 4;
// The header of 0x2519: bytes 0 to 9 kept, the u32 count of format codes at 10, the codes.
constexpr std::size_t kCodesCountAt = 10;
// The media run's first four bytes stay as they are; the two lists behind them are written anew.
constexpr std::size_t kMediaKept = 4;
// Four zero bytes stand for a zero count, for the run of an empty 0x103a, and for the text of a
// folder entry.
const Bytes kZero4(4, '\0');
const Bytes kVolumesStep("\x01\0\0\0\0", 5);  // the index step of the whole volume list
// Required of every volume record already in the index and given to the new one, so that the old
// and new records keep one form.
const Bytes kTrailer(6, '\0');
// The 0x1001 run: rate, channels, bits, frames, format code at 14, a zero byte at 18, the file
// id from 19.
constexpr std::size_t kFactsLength = 31;
constexpr std::size_t kFactsCodeAt = 14;
constexpr std::size_t kFactsZeroAt = 18;
// The fields fill the run without a gap: 4 + 1 + 1 + 8 puts the code at 14, four more bytes reach
// the zero byte at 18, and the 12 id bytes from 19 end at 31.
constexpr std::size_t kFileIdAt = 19;
constexpr std::size_t kIdLength = 12;
// The first run of 0x2106.
constexpr std::size_t kSourceFirstLength = 138;
// These offsets follow one another: an 8-byte time at 29, two bytes at 37, a u32 at 39, kept bytes
// from 43, an 8-byte time at 92, kept bytes from 100, and the GUID from 122 to the end at 138. A
// field of another width would shift all that follows it.
constexpr std::size_t kWriteTimeAt = 29;
constexpr std::size_t kWavBytesAt = 37;
constexpr std::size_t kSampleOffsetAt = 39;
constexpr std::size_t kKeptFrom = 43;
constexpr std::size_t kZeroU32At = 49;
constexpr std::size_t kCreationAt = 92;
constexpr std::size_t kFloatAt = 100;
constexpr std::size_t kKeptAfterFloat = 101;
constexpr std::size_t kFileGuidAt = 122;
constexpr std::size_t kGuidLength = 16;
constexpr std::uint32_t kTemplateSampleOffset = 44;
// The last run of 0x2106: the UMID at 18.
constexpr std::size_t kSourceLastLength = 65;
constexpr std::size_t kUmidAt = 18;
constexpr std::size_t kUmidLength = 32;
const Bytes kSmpteStart("\x06\x0a\x2b\x34", 4);

std::string u32_list(const std::vector<std::uint32_t>& list) { return compat::repr_u32_list(list); }

// The values only, two bytes each and the low byte first, so 3 and 4 become 03 00 04 00. No count
// is written; the callers put it in front.
Bytes u16_list(const std::vector<std::uint32_t>& list) {
  Bytes out;
  for (std::uint32_t v : list) out += compat::struct_pack_u16_le(v);
  return out;
}

// The fewest bytes that hold the frame count, and at least one: 0 and 255 take 1, 256 takes 2,
// 65536 takes 3. A count past 32 bits gives 5 or more, which add_file refuses.
std::uint32_t length_byte_count(std::uint64_t frames) {
  std::uint32_t n = 1;
  while (frames > 0xff) {
    frames >>= 8;
    ++n;
  }
  return n;
}

// Stage 5: the file's format code among the header's codes.
void add_format_code(const ClipIndex& index, std::uint32_t code, AddedFile& result) {
  // A code already listed leaves the header untouched and makes no note.
  if (std::find(index.format_codes.begin(), index.format_codes.end(), code) !=
      index.format_codes.end())
    return;
  std::vector<std::uint32_t> codes = index.format_codes;
  codes.push_back(code);
  std::sort(codes.begin(), codes.end());
  // name_count_at is an offset into the run as it was before this edit. The index is not brought
  // up to date when the list grows, so the offset fits only this one cut.
  Bytes& run = index.track_header->data;
  run = run.substr(0, kCodesCountAt) +
        compat::struct_pack_u32_le(static_cast<std::int64_t>(codes.size())) + u16_list(codes) +
        run.substr(index.name_count_at);
  result.notes.push_back(
      compat::format(kHeaderNote, u32_list(index.format_codes), u32_list(codes)));
}

// Stage 6: the file's bit depth and channel count among the media run's lists.
void add_sample_format(const ClipIndex& index, const AudioProbe& probe, AddedFile& result) {
  const auto bits = sorted_with(index.bit_depths, static_cast<std::uint32_t>(probe.bits));
  const auto channels =
      sorted_with(index.channel_counts, static_cast<std::uint32_t>(probe.channels));
  // sorted_with also sorts and drops repeats, so a list that was not ascending counts as changed
  // even if it held the value: 24, 16 with 16 added becomes 16, 24 and the run is rewritten.
  if (bits == index.bit_depths && channels == index.channel_counts) return;
  Bytes& run = index.media_run->data;
  // Behind the kept bytes the run is built from the two lists alone, each with a u32 count, so it
  // ends with the last channel count.
  run = run.substr(0, kMediaKept) +
        compat::struct_pack_u32_le(static_cast<std::int64_t>(bits.size())) + u16_list(bits) +
        compat::struct_pack_u32_le(static_cast<std::int64_t>(channels.size())) + u16_list(channels);
  result.notes.push_back(compat::format(kMediaNote, u32_list(index.bit_depths), u32_list(bits),
                                        u32_list(index.channel_counts), u32_list(channels)));
}

// What add_volume compares of one 0x0f3c: the four serial bytes as stored, and the root without
// its length prefix.
struct Volume {
  Bytes serial;
  Bytes root;  // lowered
};

// Whether every record of the index entry lists just the blocks, record 0 the list itself.
bool volume_records_match(const IndexEntry& entry, const Node* list,
                          const std::vector<Node*>& volumes) {
  // One record for the list and one for each volume. Record i + 1 has to be volume i, because
  // add_volume inserts the new record by the place the block took in the list.
  if (entry.records.size() != volumes.size() + 1) return false;
  if (entry.records[0].blocks.size() != 1 || entry.records[0].blocks[0] != list) return false;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const IndexRecord& r = entry.records[i + 1];
    if (r.blocks.size() != 1 || r.blocks[0] != volumes[i] || r.kind != 1 || r.trailer != kTrailer)
      return false;
  }
  return true;
}

// Stage 7: the file's volume in the volume list, when it is new, with its index record.
void add_volume(Tree& tree, const ClipIndex& index, const AudioProbe& probe, AddedFile& result) {
  // In list order and taken before the new block goes in; the count, the shape and the index check
  // below all rely on this being the old list.
  const std::vector<Node*> blocks = ptxtree::children_with_id(*index.volumes, kVolume);
  std::vector<Volume> volumes;
  for (const Node* block : blocks) {
    const auto& run = ptxtree::run_at(*block, 0, "0x0f3c")->data;
    const ptxtree::PtString label = ptxtree::read_pt_string(run, 0);
    // The run is a label string, four serial bytes and a root string. The serial must fit before
    // the root is read behind it, and the root must end the run.
    if (label.end + 4 > run.size()) throw ex::Refuse{kVolumeShort};
    const ptxtree::PtString root = ptxtree::read_pt_string(run, label.end + 4);
    if (root.end != run.size()) throw ex::Refuse{kVolumeAfterRoot};
    volumes.push_back({run.substr(label.end, 4), compat::lower_ascii(root.text)});
  }
  // The root is the probe's mount, or its volume when the mount is empty. It is compared lowered
  // but stored as given.
  const Bytes key = probe.mount.empty() ? Bytes(probe.volume) : Bytes(probe.mount);
  const Bytes lowered = compat::lower_ascii(key);
  // A volume is known only when both serial and root agree. This return comes before the checks on
  // repeats, order and shape, so those apply only to a session that gains a volume.
  for (const Volume& v : volumes)
    if (v.serial == probe.serial && v.root == lowered) return;

  std::vector<Bytes> roots;
  for (const Volume& v : volumes) roots.push_back(v.root);
  std::vector<Bytes> sorted = roots;
  // Sorting a copy brings repeats together, which adjacent_find needs: c, d, c becomes c, c, d.
  // The list's own order stays in roots for the order check further down.
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    throw ex::Refuse{kRootTwice};
  // A volume with this root and the same serial has already returned above, so a match here means
  // that the serial differs.
  if (std::find(roots.begin(), roots.end(), lowered) != roots.end())
    throw ex::Refuse{compat::format(kRootOtherSerial, compat::repr_bytes(key))};
  Node* raw = tree.new_raw(
      -1, ptxtree::write_pt_string(probe.label) + probe.serial + ptxtree::write_pt_string(key));
  Node* block = tree.new_block(1, kVolume, {raw});
  // Counts the roots before the new one: with c and e listed, d gets place 1. The place has a
  // meaning only in an ascending list, which is checked next, before the list is edited.
  std::uint64_t place = 0;
  while (place < roots.size() && roots[place] < lowered) ++place;
  if (!std::is_sorted(roots.begin(), roots.end())) throw ex::Refuse{kVolumeOrder};
  // The count run and then one 0x0f3c per volume, so two volumes must read "-,0f3c,0f3c,". This
  // makes part i + 1 volume i.
  std::string shape = "-,";
  for (std::size_t i = 0; i < blocks.size(); ++i) shape += "0f3c,";
  if (ptxtree::shape_text(*index.volumes) != shape) throw ex::Refuse{kVolumeShape};

  index.volumes_count_run->data =
      compat::struct_pack_u32_le(static_cast<std::int64_t>(blocks.size() + 1));
  Parts& parts = index.volumes->parts;
  // Part 0 is the count run, so place 0 is part 1.
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(place + 1), block);
  result.added.push_back({"0x0f3c volume", block});
  result.notes.push_back(compat::format(kVolumeNote, blocks.size(), blocks.size() + 1,
                                        compat::repr_str(compat::utf8_clean(key)), place));

  // The index knows nothing yet of the new block, so its records are checked against the old
  // blocks. The model is changed in memory and then put back into the tree by index_install.
  IndexModel model;
  std::string reason;
  if (!index_model(tree, model, reason)) compat::crash(kTypeError + reason);
  const IndexExpectation path{{kVolumes, kVolumesStep}};
  IndexEntry* found = nullptr;
  std::size_t matches = 0;
  for (IndexEntry& e : model)
    if (index_steps_match(e.steps, path)) {
      found = &e;
      ++matches;
    }
  // The count is tested first: found is null when nothing matched, and with several matches it is
  // just the last one.
  if (matches != 1 || !volume_records_match(*found, index.volumes, blocks))
    throw ex::Refuse{kVolumeIndex};
  IndexRecord record{1, {block}, kTrailer};
  // Record 0 is the list itself, hence the + 1; the records stay in the order of the volumes.
  found->records.insert(found->records.begin() + static_cast<std::ptrdiff_t>(place + 1), record);
  if (!index_install(tree, model, reason)) compat::crash(kStructError + reason);
  result.notes.push_back(kVolumeIndexNote);
}

// The names of a front folder from its root down, lowered; the walk is bounded by the list.
std::vector<Bytes> folder_path(const PathEntry& folder, std::size_t limit) {
  // The parents are walked upward and the names then turned round, so a folder "Audio" in "Takes"
  // on "C:" gives c:, takes, audio. Parents that form a loop end the walk after limit + 1 names.
  std::vector<Bytes> up;
  for (const PathEntry* p = &folder; p != nullptr && up.size() <= limit; p = p->parent)
    up.push_back(compat::lower_ascii(p->name));
  std::reverse(up.begin(), up.end());
  return up;
}

// The positions of the file entries, ascending. Element i belongs to the i-th 0x1003, whose first
// run holds this same number.
std::vector<std::uint64_t> file_places(const std::vector<PathEntry*>& entries) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < entries.size(); ++i)
    if (entries[i]->kind == kPathFile) out.push_back(i);
  return out;
}

// Where the file's entry went, for the notes the file record's stage makes.
struct PathPlace {
  std::uint64_t entry = 0;  // the new file entry's index
  // Both counts are of path entries of every kind, not of files.
  std::uint64_t old_count = 0;
  std::uint64_t new_count = 0;
  // One of the kWay texts, which add_record appends to its note.
  const char* way = nullptr;
};

// Stage 8, first half: the file's entry, and its folder and chain when the folder is new.
PathPlace add_path(const ClipIndex& index, const AudioProbe& probe) {
  const std::uint32_t n = index.file_count;
  Parts& parts = index.files->parts;
  // For two files the shape is "-,103a,1003,1003,-,103a,". Part 0 is then the count, part 1 the
  // path tree, parts 2 to n + 1 the records, and parts n + 2 and n + 3 the zero count and the
  // empty tree.
  std::string shape = "-,103a,";
  for (std::uint32_t k = 0; k < n; ++k) shape += "1003,";
  shape += "-,103a,";
  // The shape is compared first, since only a matching shape proves that parts n + 2 and n + 3
  // exist.
  const bool form = ptxtree::shape_text(*index.files) == shape && parts[n + 2]->data == kZero4 &&
                    ptxtree::run_at(*parts[n + 3], 0, "0x103a")->data == kZero4;
  if (!form) throw ex::Refuse{kFileListForm};
  if (parts[1]->parts.size() != 1) throw ex::Refuse{kTreeChildren};
  Node* tree_run = ptxtree::run_at(*parts[1], 0, "0x103a");
  // The tree owns its entries and dies with this call, so the caller gets positions in the
  // PathPlace and no pointers.
  PathTree tree;
  read_path_tree(tree_run->data, tree);
  const std::vector<std::uint64_t> old_files = file_places(tree.entries);
  if (old_files.size() != n) throw ex::Refuse{compat::format(kFileEntries, old_files.size(), n)};
  // Each old record must already name its own entry's place. The new record is written by the same
  // rule, and the old ones are not rewritten.
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& head = ptxtree::run_at(*parts[2 + i], 0, "0x1003")->data;
    if (head.size() != 4 || compat::read_u32_le(head.data()) != old_files[i])
      throw ex::Refuse{kRecordPlace};
  }

  // The path starts with the volume, not the mount, because folder_path ends its upward walk at
  // the root entry's name. Both sides are lowered.
  std::vector<Bytes> wanted{compat::lower_ascii(probe.volume)};
  for (const std::string& f : probe.folders) wanted.push_back(compat::lower_ascii(f));
  const Bytes lowered_name = compat::lower_ascii(probe.file_name);
  // This only makes the entry; its parent and its place in the list depend on whether the folder
  // is found below.
  PathEntry* file =
      tree.push_entry(kPathFile, nullptr, probe.file_name, Bytes(probe.is_aiff ? "FFIA" : "EVAW"));
  std::vector<PathEntry*> candidates;
  for (PathEntry* folder : tree.front_folders)
    if (folder_path(*folder, tree.entries.size()) == wanted) candidates.push_back(folder);

  // A copy takes the new entries. tree.entries keeps the old order, which the check for moved
  // entries and the old count still need.
  std::vector<PathEntry*> entries = tree.entries;
  const auto at_front_end = entries.begin() + static_cast<std::ptrdiff_t>(tree.front_count);
  const char* way = nullptr;
  if (!candidates.empty()) {
    if (candidates.size() != 1) throw ex::Refuse{compat::format(kFolderTimes, candidates.size())};
    // The name is taken only if a file has the very same parent entry; an equal name in another
    // folder is accepted.
    for (const PathEntry* e : tree.entries)
      if (e->kind == kPathFile && e->parent == candidates[0] &&
          compat::lower_ascii(e->name) == lowered_name)
        throw ex::Refuse{kNameTaken};
    file->parent = candidates[0];
    entries.insert(at_front_end, file);
    way = kWayKnownFolder;
  } else {
    // A new folder entry takes its name from the last of the probe's folders, so there has to be
    // one.
    if (probe.folders.empty()) compat::crash(kNoFolder);
    PathEntry* folder = tree.push_entry(kPathFolder, nullptr, probe.folders.back(), kZero4);
    file->parent = folder;
    // The chain holds the root and every folder but the last, which is the front entry itself. For
    // C: with Takes, Day1, Audio the chain is C:, Takes, Day1, and Audio in the front names Day1.
    // With a single folder the chain is the root alone.
    std::vector<PathEntry*> chain{tree.push_entry(kPathRoot, nullptr, probe.volume, probe.serial)};
    for (std::size_t k = 0; k + 1 < probe.folders.size(); ++k)
      chain.push_back(tree.push_entry(kPathFolder, chain.back(), probe.folders[k], kZero4));
    folder->parent = chain.back();
    if (entries.empty()) {
      entries = {folder, file};
      entries.insert(entries.end(), chain.begin(), chain.end());
      way = kWayFromNothing;
    } else {
      // The new chain goes in front of the last one, or at the end of the list when there are no
      // chains.
      auto last_chain = entries.end();
      if (!tree.chains.empty())
        last_chain = std::find(entries.begin(), entries.end(), tree.chains.back().front());
      const std::ptrdiff_t front = static_cast<std::ptrdiff_t>(tree.front_count);
      // The chain goes in first: an insertion makes iterators such as last_chain invalid, while
      // front, a plain number, still holds because the chain enters at or behind it. With a front
      // of 3 and chains A and B the result is the 3, folder, file, A, new chain, B.
      entries.insert(last_chain, chain.begin(), chain.end());
      entries.insert(entries.begin() + front, {folder, file});
      way = kWayNewFolder;
    }
  }
  const std::vector<std::uint64_t> new_files = file_places(entries);
  // The old records hold their entries' places as numbers and are left alone, so no old file entry
  // may shift. New front entries go behind the old ones for this reason. The check comes before
  // 0x1004 is first edited.
  for (std::uint32_t i = 0; i < n; ++i)
    if (entry_index(entries, tree.entries[old_files[i]]) != old_files[i])
      throw ex::Refuse{kOldEntryMoves};

  tree_run->data = write_path_tree(entries);
  index.files_count_run->data = compat::struct_pack_u32_le(std::int64_t{n} + 1);
  // tree.entries was never changed, so its size is still the count before.
  return {entry_index(entries, file), tree.entries.size(), entries.size(), way};
}

// Stage 8, second half: the file record, cloned from the template and placed after the old ones.
void add_record(Tree& tree, const ClipIndex& index, const AudioProbe& probe,
                const FileIdentity& ids, const PathPlace& path, TemplateValues& values,
                AddedFile& result) {
  const std::uint64_t entry = path.entry;
  const std::uint32_t n = index.file_count;
  // WAV and AIFF files both start from this one template, so the checks below expect the WAV code,
  // and the fields that differ for AIFF are overwritten.
  Node* record = tree.template_block(templates::clip_file[0], "0x1003");
  if (ptxtree::shape_text(*record) != "-,1001,1033,2106,-,") throw ex::Refuse{kRecordShape};
  // This is the entry's place in the path tree, not the file number; the two differ as soon as a
  // folder entry stands before the file.
  record->parts[0]->data = compat::struct_pack_u32_le(static_cast<std::int64_t>(entry));

  Node* facts = ptxtree::run_at(*record->parts[1], 0, "template 0x1001");
  const auto& f = facts->data;
  if (f.size() != kFactsLength || compat::read_u32_le(f.data() + kFactsCodeAt) != kWavCode ||
      f[kFactsZeroAt] != 0)
    throw ex::Refuse{kFactsForm};
  // The template's own id is taken before the run is overwritten; check_template_values later
  // searches the added blocks for it.
  values.file_id = f.substr(kFileIdAt, kIdLength);
  const Bytes channels = compat::byte_of(static_cast<std::uint32_t>(probe.channels));
  const Bytes bits = compat::byte_of(static_cast<std::uint32_t>(probe.bits));
  facts->data =
      compat::struct_pack_u32_le(probe.rate) + channels + bits + compat::pack_u64_le(probe.frames) +
      compat::pack_u32_le(probe.is_aiff ? kAiffCode : kWavCode) + Bytes(1, '\0') + ids.file_id;

  Node* source = record->parts[3];
  if (ptxtree::shape_text(*source) != "-,4301,-,") throw ex::Refuse{kSourceShape};
  Bytes& first = source->parts[0]->data;
  // The template must be of the known form at the places about to be replaced: 01 00 at +37 and a
  // sample offset of 44. The size is tested first, so the reads stay inside the run.
  if (first.size() != kSourceFirstLength || first.compare(kWavBytesAt, 2, "\x01\0", 2) != 0 ||
      compat::read_u32_le(first.data() + kSampleOffsetAt) != kTemplateSampleOffset ||
      compat::read_u32_le(first.data() + kZeroU32At) != 0)
    throw ex::Refuse{kSourceFirst};
  // As with the file id, the old GUID has to be saved before the new one covers it.
  values.file_guid = first.substr(kFileGuidAt, kGuidLength);
  const std::uint8_t float_byte = static_cast<std::uint8_t>(first[kFloatAt]);
  // Each replaced piece has the width of the old one: 29 + 8 + 2 + 4 + 49 + 8 + 22 + 16 = 138. So
  // +100 is still the float byte afterwards. An AIFF file gets two zero bytes at +37 where a WAV
  // keeps the template's.
  first = first.substr(0, kWriteTimeAt) + compat::pack_u64_le(probe.write_time) +
          (probe.is_aiff ? Bytes(2, '\0') : first.substr(kWavBytesAt, 2)) +
          compat::struct_pack_u32_le(probe.data_offset) +
          first.substr(kKeptFrom, kCreationAt - kKeptFrom) +
          compat::pack_u64_le(probe.creation_time) +
          first.substr(kFloatAt, kFileGuidAt - kFloatAt) + ids.guid_a;
  Bytes& last = source->parts[2]->data;
  // The UMID is recognised by the first four bytes of a SMPTE universal label. It fills +18 to
  // +49, and the 15 bytes behind it are kept.
  if (last.size() != kSourceLastLength || last.compare(kUmidAt, 4, kSmpteStart) != 0)
    throw ex::Refuse{kSourceLast};
  last = last.substr(0, kUmidAt) + ids.umid + last.substr(kUmidAt + kUmidLength);
  if (probe.is_float) {
    // Only a float file needs the byte to be 0 in the template; for other files the template's
    // value stays.
    if (float_byte != 0) throw ex::Refuse{compat::format(kFloatByte, float_byte)};
    first[kFloatAt] = 1;
    result.notes.push_back(kFloatNote);
  }

  Parts& parts = index.files->parts;
  // The old records are parts 2 to n + 1, so the new one becomes part n + 2, just before the zero
  // count; with two files that is part 4. add_path changed only the data of runs, so these
  // positions still hold.
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(n) + 2, record);
  result.added.push_back({"0x1003 audio file", record});
  result.notes.push_back(
      compat::format(kFileNote, n, std::uint64_t{n} + 1, path.old_count, path.new_count) +
      path.way);
  result.notes.push_back(compat::format(kRecordNote, n, entry));
}

}  // namespace

std::vector<std::uint32_t> sorted_with(const std::vector<std::uint32_t>& list,
                                       std::uint32_t value) {
  std::vector<std::uint32_t> out = list;
  // Adding 16 to a list of 24 gives 16, 24; adding 24 again changes nothing. The sort must come
  // before std::unique, which drops only neighbouring repeats.
  out.push_back(value);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

ClipIndex add_file(const ac::Machine& machine, Tree& tree, std::string_view plain,
                   std::string_view in_digest, const AudioProbe& probe, AddedFile& result) {
  // The result is gathered here and handed over at the end, so a refusal or crash on the way
  // leaves the caller's AddedFile as it was.
  AddedFile out;
  // Every stage works from this one index, and its counts stay those from before the call. That is
  // why file_count can serve as the new file's number, counted from 0.
  ClipIndex index = make_clip_index(tree, plain);
  if (static_cast<std::uint64_t>(probe.rate) != index.rate)
    throw ex::Refuse{compat::format(kRates, static_cast<std::uint64_t>(probe.rate), index.rate)};
  const std::uint32_t length_bytes = length_byte_count(probe.frames);
  if (length_bytes > kMaxLengthBytes) throw ex::Refuse{compat::format(kLengthBytes, length_bytes)};
  // The rate, the length and the identities are settled before the first edit, so a failure up to
  // here leaves the tree without any of the edits below.
  const FileIdentity ids = wav_umid_seeded(machine, index, probe, in_digest, "", 0);

  add_format_code(index, probe.is_aiff ? kAiffCode : kWavCode, out);
  add_sample_format(index, probe, out);
  add_volume(tree, index, probe, out);
  // Filled by add_record and add_whole_file_clip with the identities found in their templates,
  // then read by check_template_values, which therefore has to run after both.
  TemplateValues values;
  // The path comes before the record, which stores the place its entry got.
  const PathPlace path = add_path(index, probe);
  add_record(tree, index, probe, ids, path, values, out);
  // guid_b and file_key become the clip's GUID and id, while guid_a and file_id went into the file
  // record.
  addclip2_detail::WholeFile whole{probe.stem,       probe.frames, length_bytes,
                                   index.file_count, ids.guid_b,   ids.file_key};
  addclip2_detail::add_whole_file_clip(tree, index, whole, values, out);
  addclip2_detail::check_template_values(values, ids.file_id, probe.stem, out);

  out.file_guid = ids.guid_a;
  out.clip_guid = ids.guid_b;
  out.clip_id = ids.file_key;
  out.file_id = ids.file_id;
  out.file_id_source = ids.file_id_note;
  out.umid = ids.umid;
  out.umid_source = ids.umid_note;
  out.clip_name = probe.stem;
  out.length_bytes = length_bytes;
  // walk lists a block with those nested in it, so the sum can exceed the size of the added list.
  for (const AddedBlock& a : out.added) out.blocks_added += ptxtree::walk(*a.block).size();
  out.file_number = index.file_count;
  out.clip_count_before = index.clip_count;
  result = std::move(out);
  return index;
}

}  // namespace korrin::addclip2
