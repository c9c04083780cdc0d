// Fuzz target: the session readers on a loaded session (IN as a step receives it): the track
// table and find_track, the rate, the path names and path ids, the <ALL> members, the track
// reference list, the session view and the track list with their options, the session's track
// list, and the track and strip form readers on every block they take (the string list reader
// on every audio strip's folder run). Refusals (ex::Refuse, ex::Crash, a
// false rate) are answers; a broken promise is a finding and aborts:
//   - the rate readers never throw;
//   - a reader changes the tree only by splitting runs, so the tree still writes back IN's
//     plain bytes whether the reader accepted the session or refused it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_sessread.h"
#include "session/ptx_trackforms.h"
#include "session/ptx_tracklist.h"

namespace {

using korrin::Bytes;
using korrin::Node;
using korrin::Tree;
namespace ptxtree = korrin::ptxtree;
namespace sessread = korrin::sessread;
using korrin::fuzz::all_with_id;
using korrin::fuzz::answer;
using korrin::fuzz::check;

// Loads IN into a fresh tree, runs the reader, and checks that the tree still writes back the
// plain bytes.
void on_fresh_tree(const Bytes& in, const std::function<void(Tree&, const Bytes&)>& read) {
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(in, plain, tree, reason)) return;
  answer([&] { read(tree, plain); });
  Bytes out;
  if (tree.serialize(out, reason)) check(out == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  std::uint32_t rate = 0;
  std::string message;
  sessread::session_rate(in, rate, message);
  sessread::session_rate_cached(in, rate, message);

  std::uint32_t tracks = 0;
  on_fresh_tree(in, [&](Tree& tree, const Bytes&) {
    korrin::TrackTable table;
    sessread::check_tracks_and_strips(tree, table);
    tracks = static_cast<std::uint32_t>(table.entries.size());
    std::vector<Bytes> names{"Nope"};
    for (const korrin::NameListEntry& e : table.entries) names.push_back(e.name);
    for (const Bytes& name : names) {
      answer([&] { sessread::find_track(tree, name); });
      answer([&] { sessread::find_track_for_clearout(tree, name); });
    }
  });
  on_fresh_tree(in, [&](Tree& tree, const Bytes&) {
    std::vector<korrin::AllGroupCopy> copies;
    std::vector<Bytes> others;
    answer([&] { korrin::all_group_members(tree, tracks, copies, others); });
    answer([&] { sessread::io_path_names(tree); });
    sessread::io_path_ids(tree);  // never refuses: an exception escaping is a finding
    sessread::read_258a(tree, tracks);
  });
  on_fresh_tree(in, [](Tree& tree, const Bytes& plain) {
    answer([&] { korrin::read_session_folder(tree, plain); });
    for (Node* run : tree.runs_with_id(0x200b)) answer([&] { korrin::read_string_list(run->data, 4); });
    for (Node* entry : all_with_id(tree, 0x1014))
      if (!entry->parts.empty() && !entry->parts[0]->is_block())
        answer([&] { korrin::read_audio_track_entry(entry->parts[0]->data, "IN"); });
    for (Node* flags : all_with_id(tree, 0x2015)) answer([&] { korrin::check_strip_flags(*flags, "strip"); });
    for (Node* playlist : all_with_id(tree, 0x1057))
      answer([&] { korrin::read_midi_playlist(*playlist, "track"); });
    std::uint64_t i = 0;
    for (std::int32_t ctype : {0x261c, 0x261e, 0x2621})
      for (Node* strip : all_with_id(tree, ctype)) answer([&] { korrin::read_strip_counters(*strip, i++); });
  });
  for (int flags = 0; flags < 4; ++flags)
    on_fresh_tree(in, [&](Tree& tree, const Bytes& plain) {
      korrin::SessionView view;
      view.read(tree, plain, (flags & 1) != 0, (flags & 2) != 0);
    });
  for (const korrin::TrackListOptions options :
       {korrin::TrackListOptions{}, korrin::TrackListOptions{true, true, true}})
    on_fresh_tree(in, [&](Tree& tree, const Bytes& plain) { korrin::TrackList list(tree, plain, options); });
  answer([&] { sessread::session_tracks(in, {true, true, true}); });
  return 0;
}
