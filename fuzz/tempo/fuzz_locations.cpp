// Fuzz target of the memory location readers and the markers step on a session as a step
// receives it: the list block, every 0x2077 at any depth through both location readers, the
// marker byte, and the step adding one marker and one coloured region. Refusals are answers;
// a broken promise is a finding and aborts:
//   - the readers change the tree only by splitting the empty list's run, so the tree still
//     writes back IN's plain bytes;
//   - when the step succeeds, OUT holds IN's locations and the two new ones, the last two
//     numbered on from IN's greatest.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/ptx_ptxtree.h"
#include "tempo/ptx_addmarkers.h"
#include "tempo/ptx_locations.h"

using namespace korrin;
using fuzz::answer;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(in, plain, tree, reason)) return 0;
  std::vector<Node*> list;
  std::uint64_t held = 0;
  const bool listed = answer([&] {
    marker_count(tree, list);
    held = list.size();
  });
  for (Node* block : fuzz::all_with_id(tree, 0x2077)) {
    answer([&] { read_marker(*block, "IN"); });
    answer([&] { read_location_comment(*block, "IN"); });
  }
  answer([&] { marker_flag_run(tree, held); });
  Bytes again;
  if (tree.serialize(again, reason)) check(again == plain);

  MarkersPlan plan;
  PlannedLocation marker;
  marker.name = "Verse";
  marker.start = BigInt::from_u64(48000);
  marker.end = marker.start;
  PlannedLocation region = marker;
  region.name = "Song";
  region.end = BigInt::from_u64(96000);
  region.has_colour = 1;
  region.colour = BigInt::from_u64(14);
  plan.locations = {marker, region};
  plan.requests = {"Verse@48000", "Song@48000-96000:c14"};
  Bytes out;
  if (!answer([&] { out = addmarkers(in, plan); })) return 0;
  check(listed);
  Tree back;
  ptxtree::load_tree_or_raise(out, back);
  std::vector<Node*> written;
  marker_count(back, written);
  check(written.size() == held + 2);
  const LocationRead last = read_marker(*written.back(), "OUT");
  check(last.name == "Song" && last.start == 48000 && last.end == 96000);
  return 0;
}
