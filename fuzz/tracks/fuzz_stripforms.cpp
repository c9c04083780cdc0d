// Fuzz target: the strip readers on every strip of a loaded session (IN as a step receives it):
// the audio strip's parts (with the name and id its name block carries), the mute bytes of
// every 0x261b, the master and VCA strips, and the input of every mono aux set to every mono
// path. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and aborts:
//   - the readers change nothing: the tree still writes back IN's plain bytes;
//   - setting an aux's input either fails and changes nothing, or makes the session longer by
//     exactly the path name's length.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackbuild.h"

namespace {

using korrin::Bytes;
using korrin::Node;
using korrin::Tree;
namespace ptxtree = korrin::ptxtree;
namespace sessread = korrin::sessread;
using korrin::fuzz::all_with_id;
using korrin::fuzz::answer;
using korrin::fuzz::check;

// The name and the first '*' id that a strip's name block carries, as far as they read.
void identity_of(Node& strip, Bytes& name, Bytes& id) {
  for (Node* block : ptxtree::walk(strip)) {
    if (block->ctype != 0x2619 || block->parts.empty() || block->parts[0]->is_block()) continue;
    const Bytes& run = block->parts[0]->data;
    answer([&] { name = ptxtree::read_pt_string(run, 0).text; });
    const std::size_t at = run.find(Bytes("*\0\0\0", 4));
    if (at != Bytes::npos) id = run.substr(at, 12);
    return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(in, plain, tree, reason)) return 0;
  for (Node* strip : all_with_id(tree, 0x261c)) {
    Bytes name;
    Bytes id;
    identity_of(*strip, name, id);
    answer([&] { korrin::read_audio_strip(*strip, name, id, "strip"); });
  }
  for (Node* head : all_with_id(tree, 0x261b))
    answer([&] { korrin::read_strip_mute(*head, "strip"); });
  for (Node* strip : all_with_id(tree, 0x261d))
    answer([&] { korrin::read_master_strip(*strip, "the master"); });
  for (Node* strip : all_with_id(tree, 0x261f))
    answer([&] { korrin::read_vca_strip(*strip, "VCA master"); });
  Bytes out;
  if (tree.serialize(out, reason)) check(out == plain);

  std::vector<korrin::NameListEntry> entries;
  std::vector<Node*> strips;
  std::vector<korrin::IoPathName> paths;
  if (!answer([&] {
        sessread::track_table(tree, entries, strips);
        paths = sessread::io_path_names(tree);
      }))
    return 0;
  for (const korrin::NameListEntry& entry : entries) {
    if (entry.kind != korrin::kTrackAux) continue;
    for (const korrin::IoPathName& path : paths) {
      Tree fresh;
      Bytes fresh_plain;
      if (!ptxtree::load(in, fresh_plain, fresh, reason)) return 0;
      std::vector<korrin::NameListEntry> e;
      std::vector<Node*> s;
      sessread::track_table(fresh, e, s);
      const std::vector<korrin::IoPathName> p = sessread::io_path_names(fresh);
      const bool set = answer([&] { korrin::set_mono_aux_input(e, s, p, entry.name, path.name); });
      Bytes written;
      if (!fresh.serialize(written, reason)) continue;
      check(written.size() == fresh_plain.size() + (set ? path.name.size() : 0));
      if (!set) check(written == fresh_plain);
    }
  }
  return 0;
}
