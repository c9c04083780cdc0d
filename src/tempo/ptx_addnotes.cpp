// Module addnotes: the notes element and its memory-location edit.
#include "tempo/ptx_addnotes.h"

#include <algorithm>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "tempo/ptx_locations.h"

namespace korrin {

namespace {

// Turns a plan of names and comments into None locations at the end of the session's location
// list. addnotes decides whether there is anything to write and passes the session to
// addnotes_write, which reads the held locations, builds one block per planned entry from the
// stored NOTE location and saves the tree. The saved bytes go to check_notes_written, which loads
// both sessions afresh and uses nothing from the edit's tree. Held links the steps: its greatest
// number sets where numbering goes on, and its GUID set grows with each new location.
constexpr std::int32_t kTrackListId = 0x2624;
constexpr std::size_t kGuidSize = 16;
constexpr std::uint64_t kMostNumber = 65535;
constexpr std::size_t kMostNameBytes = 255;

const Bytes kNoneKind("\x23\x00\x00\x00", 4);
const Bytes kCommentPlace("\x01\x00\x00\x00\x00", 5);

std::string u(std::uint64_t v) { return std::to_string(v); }

// The GUID of a location's second run: its 16 bytes before the last 12 (as much as it holds).
Bytes guid_of_run(const Bytes& r2) {
  // A run of 40 bytes gives bytes 12 to 27. A run of 13 to 27 bytes gives fewer than 16 bytes and
  // a shorter one gives none, so a caller that needs a whole GUID must check the size.
  if (r2.size() <= 12) return Bytes();
  const std::size_t from = r2.size() >= 28 ? r2.size() - 28 : 0;
  return r2.substr(from, r2.size() - 12 - from);
}

// Bytes 2 to 5 of the first run choose the reader. A location without a leading run answers false
// and so reaches read_marker, which refuses it. The size test must come before substr, which
// throws when its start lies past the end.
bool is_none_location(const Node& location) {
  if (location.parts.empty() || location.parts[0]->is_block()) return false;
  const auto& r0 = location.parts[0]->data;
  return r0.size() > 2 && std::string_view(r0).substr(2, 4) == kNoneKind;
}

// The second run of a location that read_location_comment accepted: the part after its k
// per-track parts.
const Bytes& second_run(const Node& location) {
  // Part 0 is the first run and parts 1 to k are the per-track blocks, so with two tracks the
  // second run is part 3.
  std::vector<std::uint32_t> ids;
  std::uint64_t k = 0;
  location_child_ids(location, ids, k);
  return ptxtree::raw_data(*ptxtree::part_at(location, k + 1));
}

// What the session's locations hold that the new ones must keep clear of.
struct Held {
  GuidSet guids;
  // Starting at 0 gives the first location of an empty list number 1.
  std::int32_t greatest = 0;
};

// Every location of the list read with the reader of its kind. The GUIDs of the None
// locations are taken too, so that a new location never repeats one of them.
Held read_locations(const std::vector<Node*>& list, std::string_view label) {
  Held held;
  for (const Node* location : list) {
    std::int32_t number = 0;
    if (is_none_location(*location)) {
      number = read_location_comment(*location, label).number;
      held.guids.insert(guid_of_run(second_run(*location)));
    } else {
      const LocationRead read = read_marker(*location, label);
      number = read.number;
      held.guids.insert(read.guid);
    }
    // Gaps are not filled: held numbers 1, 2 and 7 leave 7 here, and the new locations go on from
    // 8.
    held.greatest = std::max(held.greatest, number);
  }
  return held;
}

// The stored NOTE location, checked; the pieces a new location is made of.
struct NoteTemplate {
  Node* block = nullptr;
  Bytes r0;
  Bytes r2;
  std::uint64_t name_end = 0;    // d
  std::uint64_t first_end = 0;   // e1, just past the first copy of its comment in R0
  std::uint64_t second_end = 0;  // e2, just past the whole comment in R2
  Bytes guid;
};

NoteTemplate note_template(Tree& tree) {
  NoteTemplate t;
  t.block = tree.template_block(templates::marker_note[1], "0x2077");
  std::vector<std::uint32_t> ids;
  for (const Node* part : t.block->parts)
    if (part->is_block()) ids.push_back(static_cast<std::uint32_t>(part->ctype));
  // Exactly one 0x2506 is required, because the part index 2 and the offset 76 used below hold
  // only for a single per-track part.
  if (ids != std::vector<std::uint32_t>{0x2506, 0x4826, 0x4826, 0x4827})
    compat::refuse("the template's 0x2077 holds " + ptxtree::ids_text(ids));
  // Called for its checks alone. Once it returns, the kind, both track counts and both comment
  // copies are known to agree, so the offsets below can be relied on.
  read_location_comment(*t.block, "the template");
  t.r0 = ptxtree::raw_data(*ptxtree::part_at(*t.block, 0));
  t.r2 = ptxtree::raw_data(*ptxtree::part_at(*t.block, 2));
  t.name_end = ptxtree::read_pt_string(t.r0, 6).end;
  // The 76 bytes after the name are 66 fixed bytes, the 4-byte track count, 1 per-track byte and
  // the 5 bytes of kCommentPlace.
  read_comment_run(t.r0, t.name_end + 76, "the template", t.first_end);
  read_comment_run(t.r2, 4, "the template", t.second_end);
  t.guid = guid_of_run(t.r2);
  return t;
}

// One new location: number j, the name and comment, T tracks, the GUID.
Node* new_location(Tree& tree, std::uint64_t j, const std::string& name,
                   const std::string& comment, std::uint64_t tracks, const Bytes& seed_prefix,
                   GuidSet& guids) {
  NoteTemplate t = note_template(tree);
  // The set already holds the GUIDs of the locations built earlier in this edit, so two entries
  // with the same name and comment, and thus the same seed, still get different GUIDs.
  const Bytes guid = invent_marker_guid(seed_prefix + name + comment, guids, t.guid);
  guids.insert(guid);
  const std::uint64_t d = t.name_end;
  // The first run is rebuilt in order, since the name, the comment and the per-track bytes all
  // vary in length. What does not depend on them is copied from the template by offsets measured
  // in the template's own run.
  Bytes r0 = compat::struct_pack_u16_le(j);
  r0 += t.r0.substr(2, 4);
  r0 += ptxtree::write_pt_string(name);
  r0 += t.r0.substr(d, 66);
  r0 += compat::struct_pack_u32_le(static_cast<std::int64_t>(tracks));
  r0 += Bytes(tracks, '\0');
  r0 += kCommentPlace;
  r0 += ptxtree::write_pt_string(first_comment_copy(comment));
  // Copies what follows the template's comment but stops 4 bytes short of the end, because those
  // last bytes are the second track count, written anew on the next line.
  r0 += t.r0.substr(t.first_end, t.r0.size() - 4 - t.first_end);
  r0 += compat::struct_pack_u32_le(static_cast<std::int64_t>(tracks));
  Bytes r2 = Bytes(4, '\0') + ptxtree::write_pt_string(comment) + t.r2.substr(t.second_end);
  // The GUID's place is counted from the end of the run, so it does not move with the length of
  // the comment.
  r2.replace(r2.size() - 28, kGuidSize, guid);
  ptxtree::raw_data(*ptxtree::part_at(*t.block, 0)) = r0;
  ptxtree::raw_data(*ptxtree::part_at(*t.block, 2)) = r2;
  // Must come after both runs are stored: with three tracks the second run moves from part 2 to
  // part 4, and index 2 would then be a per-track block.
  spread_track_parts(tree, *t.block, tracks);
  // Searches the whole serialized block, not just the GUID's place, so a copy left in any other
  // part is caught too.
  if (ptxtree::serialize_block(*t.block).find(t.guid) != Bytes::npos)
    compat::refuse("the template's own GUID is still in the new location");
  return t.block;
}

// Both stored counts, the per-track bytes and the 0x2506 parts of a new location must all match
// this number.
std::uint64_t track_count(const Tree& tree) {
  return ptxtree::child_blocks(*tree.find_top_level(kTrackListId)).size();
}

}  // namespace

void check_notes_written(const Bytes& in, const Bytes& out, const NotesPlan& plan) {
  Tree before;
  ptxtree::load_tree_or_raise(in, before);
  std::vector<Node*> held_list;
  marker_count(before, held_list);
  const Held held = read_locations(held_list, "IN");
  const std::uint64_t tracks = track_count(before);
  Tree back;
  ptxtree::load_tree_or_raise(out, back);
  std::vector<Node*> list;
  marker_count(back, list);
  const std::size_t n = held_list.size();
  const std::size_t v = plan.locations.size();
  if (list.size() != n + v || track_count(back) != tracks)
    compat::refuse("OUT holds " + u(list.size()) + " memory location(s) and " +
                   u(track_count(back)) + " track(s), not " + u(n + v) + " and " + u(tracks));
  // Held locations are compared as serialized bytes, so a change anywhere inside one is found,
  // even in fields the readers do not look at.
  for (std::size_t i = 0; i < n; ++i)
    if (ptxtree::serialize_block(*list[i]) != ptxtree::serialize_block(*held_list[i]))
      compat::refuse("OUT's memory location " + u(i + 1) + " in the list is not IN's");
  Tree scratch;
  const Bytes template_guid = note_template(scratch).guid;
  // Starts from IN's GUIDs and takes in each new one as it is checked; a failed insert therefore
  // means a repeat of either kind.
  GuidSet guids = held.guids;
  for (std::size_t i = 0; i < v; ++i) {
    const Node& location = *list[n + i];
    const LocationComment read = read_location_comment(location, "OUT");
    const auto& [name, comment] = plan.locations[i];
    // The same formula as in addnotes_write: with a greatest number of 7, the entries at index 0,
    // 1 and 2 must read back as 8, 9 and 10.
    const std::uint64_t j = static_cast<std::uint64_t>(held.greatest) + 1 + i;
    std::vector<std::uint32_t> ids;
    std::uint64_t k = 0;
    location_child_ids(location, ids, k);
    const Bytes& r0 = ptxtree::raw_data(*ptxtree::part_at(location, 0));
    const std::uint64_t d = ptxtree::read_pt_string(r0, 6).end;
    std::uint64_t end = 0;
    const Bytes first = read_comment_run(r0, d + 66 + k + 9, "OUT", end);
    const Bytes guid = guid_of_run(second_run(location));
    const bool same = static_cast<std::uint64_t>(read.number) == j && read.name == name &&
                      read.comment == comment && first == first_comment_copy(comment) &&
                      k == tracks && guid.size() == kGuidSize && guid != template_guid &&
                      guid.find('\x5a') == Bytes::npos && guids.insert(guid).second;
    if (!same)
      compat::refuse("OUT's memory location " + u(n + i + 1) +
                     " in the list is not the one written: number " +
                     u(static_cast<std::uint64_t>(read.number)) + ", named " +
                     compat::repr_os_str(read.name) +
                     ", against the plan's, or a GUID already in use");
  }
}

Bytes addnotes_write(const Bytes& in, const NotesPlan& plan) {
  Tree tree;
  ptxtree::load_proven_keyed_why(in, tree);
  std::vector<Node*> list;
  Node* list_block = marker_count(tree, list);
  Held held = read_locations(list, "IN");
  // Taken after marker_count, which may have split an empty list's single run and so changed the
  // number of parts.
  const std::size_t parts = list_block->parts.size();
  const std::uint64_t tracks = track_count(tree);
  if (tracks == 0)
    compat::refuse(
        "IN holds no track: a memory location's per-track part was taught on sessions with "
        "tracks only");
  // Hashing the input makes the GUIDs repeatable: the same session and plan give the same output
  // bytes.
  const Bytes seed_prefix = "note" + ptxtree::sha256(in);
  std::vector<Node*> added;
  added.reserve(plan.locations.size());
  for (std::size_t i = 0; i < plan.locations.size(); ++i) {
    const auto& [name, comment] = plan.locations[i];
    const std::uint64_t j = static_cast<std::uint64_t>(held.greatest) + 1 + i;
    if (name.empty() || name.size() > kMostNameBytes || comment.size() > kMostCommentBytes)
      compat::refuse("a location named " + u(name.size()) + " bytes holding a comment of " +
                     u(comment.size()) + " bytes");
    // The number is stored as a u16, so 65535 is the last one that fits.
    if (j > kMostNumber) compat::refuse("more than 65535 memory locations");
    added.push_back(new_location(tree, j, name, comment, tracks, seed_prefix, held.guids));
  }
  // All at once before the closing run, after the locations IN holds.
  list_block->parts.insert(list_block->parts.begin() + static_cast<std::ptrdiff_t>(parts - 1),
                           added.begin(), added.end());
  // The list vector still has its size from before the insert, so three held and two planned
  // locations give 5.
  set_location_count(*list_block, list.size() + plan.locations.size());
  const Bytes out = ptxtree::save_or_keyerror(tree);
  check_notes_written(in, out, plan);
  return out;
}

bool addnotes(const std::string& model, Bytes& session, std::vector<std::string>& notes,
              std::string& error, mm2ptx::ClipResult& result) {
  NotesPlan plan;
  std::string plan_error;
  if (!mmmarkers::plan_notes(model, plan, plan_error)) {
    notes.push_back("Notes NOT WRITTEN: " + plan_error);
    return true;
  }
  if (plan.locations.empty()) return true;
  try {
    Tree tree;
    ptxtree::load_tree_or_raise(session, tree);
    // Tested here as well as in addnotes_write, where the same state is a refusal; here it becomes
    // a note and the pass goes on.
    if (ptxtree::child_blocks(*tree.find_top_level(kTrackListId)).empty()) {
      notes.push_back(
          "Notes NOT WRITTEN: the session holds no track, and a memory location was taught on "
          "sessions with tracks only (" +
          u(plan.locations.size()) + " part(s))");
      return true;
    }
    // The assignment happens only once the edit has returned, so an exception leaves the caller's
    // bytes as they were.
    session = addnotes_write(session, plan);
  } catch (const ex::Refuse& e) {
    error = "addnotes: " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = "addnotes: " + e.message;
    return false;
  }
  result.steps.push_back({"addnotes.py", {compat::tagged_hex(plan.text)}});
  notes.push_back("NOTE: " + plan.summary);
  return true;
}

}  // namespace korrin
