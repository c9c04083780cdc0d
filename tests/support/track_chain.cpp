/*
 * Grows sessions from the shipped template, and checks or edits stored sessions through their
 * block tree. A session goes in and comes out as stored bytes, so the output of one step can be
 * the input of the next. In between, a load fills a Tree and the plain bytes, and edits are made
 * on the tree.
 */
#include "support/track_chain.h"

#include <gtest/gtest.h>

#include <optional>

#include "session/ptx_sessread.h"
#include "support/session_builder.h"
#include "tracks/ptx_addtracks.h"
#include "support/support.h"

namespace korrin::testing {

Bytes shipped_empty() {
  return read_file(std::string(KORRIN_SOURCE_DIR) + "/data/faltrix_empty_48k24.ptx");
}

Bytes gtr_and_midi(const std::vector<std::pair<Bytes, std::int32_t>>& midi) {
  std::vector<addtracks::NewTrackReport> reports;
  // Each step takes the whole session the step before returned, so the tracks are added in the
  // order of midi, after "Gtr".
  Bytes s = addtracks::add_tracks(shipped_empty(), {{"Gtr", 2}}, reports);
  for (const auto& [name, kind] : midi) {
    addtracks::MidiTrackResult result;
    s = addtracks::add_midi_tracks(s, name, kind, std::nullopt, result);
  }
  return s;
}

std::string proof_of(const Bytes& stored) {
  // The steps run in order and the first failure gives the text. The coverage check answers with
  // false, so it is turned into a crash for failure_of to report like the others.
  return failure_of([&] {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven_why(tree, stored, plain);
    std::uint64_t end = 0;
    std::string reason;
    if (!tree.coverage(end, reason)) compat::crash("coverage: " + reason);
    // Building the list is the check itself; nothing reads it afterwards.
    const TrackList list(tree, plain, TrackListOptions{true, true, true});
  });
}

std::vector<std::string> tracks_of(const Bytes& stored) {
  std::vector<std::string> out;
  for (const SessionTrack& t : sessread::session_tracks(stored, {true, true, true}))
    out.push_back(t.name + ":" + t.kind_name);
  return out;
}

Bytes edited(const Bytes& stored, const std::function<void(Tree&)>& edit,
             const std::function<void(IndexModel&)>& edit_index) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  // The tree is edited first, because the index model is then read from the changed tree. The
  // edited model must be installed back before the tree is written, or its changes would be
  // missing from the bytes.
  edit(tree);
  std::string reason;
  if (edit_index) {
    IndexModel model;
    EXPECT_TRUE(index_model(tree, model, reason)) << reason;
    edit_index(model);
    EXPECT_TRUE(index_install(tree, model, reason)) << reason;
  }
  Bytes out;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

std::vector<Node*> all_with_id(const Tree& tree, std::int32_t ctype) {
  std::vector<BlockPath> blocks;
  tree.block_list(blocks);
  std::vector<Node*> out;
  for (const BlockPath& b : blocks)
    if (b.block->ctype == ctype) out.push_back(b.block);
  return out;
}

std::size_t track_index(const Tree& tree, const Bytes& name) {
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  // The index counts places in entries, and the first match wins when a name occurs twice.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == name) return i;
  ADD_FAILURE() << "no track " << name;
  return 0;
}

}  // namespace korrin::testing
