// Fuzz target: the clip side of a session as the clip steps read it (IN as a step receives it):
// the clip index, the clip list with its lookups and insertion by name, every stretch map, every
// path tree 0x103a, and the file check with a probe made from each file entry; then a stretch
// map and a pitch written into each clip. Refusals (ex::Refuse, ex::Crash) are answers; a broken
// promise is a finding and aborts:
//   - the readers change nothing: the tree still writes back IN's plain bytes;
//   - an index that reads counts the 0x262a's blocks, and a path tree that reads writes back the
//     same run;
//   - the file check names a file below the index's file count; a probe made from a file entry
//     and its record is found, or refused;
//   - a clip list in name order finds each of its clips by name, and an inserted record stands
//     at its place in the list and in the 0x262a;
//   - a stretch map that was written reads back as written.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "clips/ptx_addclip2.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_stretchmap.h"

namespace {

using korrin::Bytes;
using korrin::ClipIndex;
using korrin::ClipList;
using korrin::ClipStore;
using korrin::Node;
using korrin::Tree;
namespace addclip2 = korrin::addclip2;
namespace compat = korrin::compat;
namespace ptxtree = korrin::ptxtree;
using korrin::fuzz::all_with_id;
using korrin::fuzz::answer;
using korrin::fuzz::check;

// The probe of a file entry: its ancestors as the volume and folders, its record's facts.
korrin::AudioProbe probe_of(const addclip2::PathEntry& file, const Node* record) {
  korrin::AudioProbe probe;
  std::vector<std::string> up;
  // The path tree read is acyclic: every walk upward ends at a root.
  for (const addclip2::PathEntry* p = file.parent; p != nullptr; p = p->parent) up.push_back(p->name);
  if (!up.empty()) {
    probe.volume = up.back();
    probe.folders.assign(up.rbegin() + 1, up.rend());
  }
  probe.file_name = file.name;
  if (record != nullptr && record->parts.size() > 1 && record->parts[1]->is_block() &&
      !record->parts[1]->parts.empty() && !record->parts[1]->parts[0]->is_block()) {
    const Bytes& facts = record->parts[1]->parts[0]->data;
    if (facts.size() == 31) {
      probe.rate = compat::read_u32_le(facts.data());
      probe.channels = static_cast<unsigned char>(facts[4]);
      probe.bits = static_cast<unsigned char>(facts[5]);
      probe.frames = compat::struct_unpack_u64_le(facts, 6);
    }
  }
  return probe;
}

// Reads the index, the list and the file check; nothing here may change the tree.
void read_all(Tree& tree, const Bytes& plain) {
  ClipIndex index;
  const bool indexed = answer([&] { index = korrin::make_clip_index(tree, plain); });
  if (indexed) {
    check(index.clip_count == ptxtree::child_blocks(*index.clip_list).size());
    check(index.tracks.size() == 0 || index.tracks[0].runs.size() == 2);
    for (const korrin::ClipIndexTrack& t : index.tracks) korrin::clip_channel_text(index, t.name);
  }

  answer([&] {
    ClipStore store;
    const ClipList list = korrin::read_clip_list(*tree.find_top_level(0x262a), store);
    if (!korrin::in_name_order(list)) return;
    for (const korrin::ClipRecord* r : list) {
      const auto [first, last] = korrin::clips_named(list, r->name);
      check(first != last && std::find(first, last, r) != last);
    }
  });

  for (Node* map : all_with_id(tree, 0x2636)) {
    korrin::StretchMap read;
    if (korrin::read_stretch_map(*map, read)) check(read.nodes.size() >= 2);
  }

  for (Node* paths : all_with_id(tree, 0x103a)) {
    if (paths->parts.empty() || paths->parts[0]->is_block()) continue;
    const Bytes& run = paths->parts[0]->data;
    addclip2::PathTree parsed;
    if (!answer([&] { addclip2::read_path_tree(run, parsed); })) continue;
    check(addclip2::write_path_tree(parsed.entries) == run);
    if (!indexed || index.file_count == 0 || index.files->parts.size() < 2 || paths != index.files->parts[1])
      continue;
    std::uint32_t k = 0;
    for (const addclip2::PathEntry* e : parsed.entries) {
      if (e->kind != addclip2::kPathFile) continue;
      const Node* record = 2 + k < index.files->parts.size() ? index.files->parts[2 + k] : nullptr;
      addclip2::WavEntry found;
      if (answer([&] { found = addclip2::check_wav_entry(index, probe_of(*e, record)); }))
        check(found.held && found.file_number == k);
      ++k;
    }
  }
  if (indexed) {
    korrin::AudioProbe none;
    none.volume = "nowhere";
    none.folders = {"x"};
    none.file_name = "none.wav";
    answer([&] { addclip2::check_wav_entry(index, none); });
  }
}

// Inserts a clip named after the first one into the list, then writes a map and a pitch into
// every clip.
void edit_all(Tree& tree, const Bytes& plain) {
  ClipIndex index;
  ClipStore store;
  ClipList list;
  answer([&] {
    index = korrin::make_clip_index(tree, plain);
    list = korrin::read_clip_list(*index.clip_list, store);
  });
  if (index.clip_list != nullptr && !list.empty() && korrin::in_name_order(list) &&
      list.size() + 1 == index.clip_list->parts.size()) {
    korrin::ClipRecord r = *list.front();
    r.name += "+";
    r.clip = tree.clone_block(*r.clip);
    store.push_back(r);
    korrin::ClipRecord* fresh = &store.back();
    if (answer([&] { korrin::unique_clip_name_bytes(list, index, fresh); })) {
      const auto at = std::find(list.begin(), list.end(), fresh);
      check(at != list.end() && index.clip_list->parts[static_cast<std::size_t>(at - list.begin()) + 1] == fresh->clip);
      check(korrin::in_name_order(list));
    }
  }
  for (Node* clip : all_with_id(tree, 0x2629)) {
    if (answer([&] {
          korrin::write_stretch_map(tree, *clip, 1000, 48000, 96000, {{30000, 20000}, {60000, 35000}});
        })) {
      korrin::StretchMap map;
      check(korrin::read_stretch_map(*clip->parts[0]->parts[1], map));
      check(map.origin == 1000 && map.nodes.size() == 4 && map.nodes[3].place == 97000 &&
            map.nodes[3].file_position == 48000);
    }
    answer([&] { korrin::check_pitch(*clip, 3, "3", -20); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  {
    Tree tree;
    Bytes plain;
    std::string reason;
    if (!ptxtree::load(in, plain, tree, reason)) return 0;
    read_all(tree, plain);
    Bytes out;
    if (tree.serialize(out, reason)) check(out == plain);
  }
  Tree tree;
  Bytes plain;
  std::string reason;
  if (ptxtree::load(in, plain, tree, reason)) edit_all(tree, plain);
  return 0;
}
