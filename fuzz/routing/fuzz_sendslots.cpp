// Fuzz target: the send slot and main output readers on session bytes: read_send_slots on every
// track (its own aux input read too), the send editor writing one send from every track into
// the first two-channel path, and clear_out on every track. Refusals (ex::Refuse, ex::Crash)
// are answers; anything else that escapes, or a crash, is a finding.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_clearout.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace {

using korrin::Bytes;
using korrin::Node;
using korrin::Tree;
namespace addsend = korrin::addsend;
namespace ptxtree = korrin::ptxtree;
namespace sessread = korrin::sessread;
using korrin::fuzz::answer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(in, plain, tree, reason)) return 0;
  std::vector<korrin::NameListEntry> entries;
  std::vector<Node*> strips;
  if (!answer([&] { sessread::track_table(tree, entries, strips); })) return 0;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    names.push_back(entries[i].name);
    answer([&] {
      std::vector<addsend::SendSlotReading> slots;
      bool aux_read = false;
      addsend::AuxInputReading aux;
      addsend::read_send_slots(tree, i, true, i, slots, aux_read, aux);
    });
  }
  std::string path;
  answer([&] {
    for (const korrin::IoPathName& p : sessread::io_path_names(tree))
      if (p.channels == 2) {
        path = p.name;
        break;
      }
  });
  for (const std::string& name : names) {
    Tree copy;
    Bytes copy_plain;
    if (!ptxtree::load(in, copy_plain, copy, reason)) break;
    answer([&] {
      addsend::SendRequest request;
      request.level_given = true;
      request.level = 75;
      addsend::AddSendResult result;
      addsend::add_send(copy, name, path, name, request, result);
    });
  }
  for (const std::string& name : names) {
    std::vector<std::string> notes;
    answer([&] { korrin::clearout::clear_out(in, {name}, notes); });
  }
  return 0;
}
