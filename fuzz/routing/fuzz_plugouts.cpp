// Fuzz target: the plug-in output editor's readers on session bytes: the I/O setup's three
// lists, the plug-in's path name in the plain bytes, insert a of every track and its plain run,
// and the editor itself writing outputs 3-4 of every track into the first aux track. Refusals
// (ex::Refuse, ex::Crash) are answers; anything else that escapes, or a crash, is a finding.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "routing/ptx_addplugout.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin {
namespace {

void plug_outputs_of(const Bytes& in) {
  Tree tree;
  Bytes plain;
  std::string why;
  if (!ptxtree::load(in, plain, tree, why)) return;
  fuzz::answer([&] { addplugout::io_setup_paths(tree); });
  addplugout::find_path_name(plain, "Synth");
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  if (!fuzz::answer([&] { sessread::track_table(tree, entries, strips); })) return;
  std::string aux;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (aux.empty() && entries[i].kind == kTrackAux) aux = entries[i].name;
    fuzz::answer([&] {
      Node* insert = addplugout::track_insert_list(*strips[i]);
      addplugout::plain_insert_run(ptxtree::raw_data(*insert->parts.back()),
                                   {{BigInt::from_u64(1), 7}}, {{BigInt::from_u64(1), Bytes(12, 'i')}});
    });
  }
  for (const NameListEntry& e : entries) {
    std::vector<std::string> log;
    fuzz::answer([&] {
      addplugout::add_plug_outputs(in, e.name, {{BigInt::from_u64(1), aux}}, std::nullopt, log);
    });
  }
}

}  // namespace
}  // namespace korrin

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korrin::plug_outputs_of(korrin::Bytes(reinterpret_cast<const char*>(data), size));
  return 0;
}
