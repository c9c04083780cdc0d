// The group list and the setgroups step.
#include "mix/ptx_setgroups.h"

#include <algorithm>
#include <map>
#include <set>

#include "session/ptx_sessread.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {

namespace {
// Reads the doubled group list of a session and writes a new one with the requested groups.
// prove_in loads the tree and makes sure it serializes back to IN; read_groups then gives the
// list, which has to hold <ALL> alone. setgroups works on the nodes of that same tree: it fills in
// the strips of the VCA masters, collects new group blocks for both lists, inserts them and
// serializes. The result is parsed again with the same readers and compared with what was written,
// so the reading and the writing code have to change together.
constexpr std::int32_t kGroupList = 0x202b;
constexpr std::int32_t kGroup = 0x202a;
constexpr std::int32_t kFlags = 0x258e;
constexpr std::int32_t kStrips = 0x2624;
constexpr std::int32_t kVcaKind = 9;
constexpr std::uint32_t kAllNumber = 0xffffffff;
constexpr std::uint32_t kNoVca = 0xffff;
// Counted in bytes, not characters, so a name with multi-byte UTF-8 letters reaches the limit with
// fewer than 31 of them.
constexpr std::size_t kLongestName = 31;
constexpr std::string_view kAllName = "<ALL>";
// The run after the name: 02, the number, two bytes, the member count, the members, fe ff, the
// attribute bits, a zero u32 and the VCA index.
constexpr std::uint64_t kNumberAfterName = 1;
constexpr std::uint64_t kCountAfterName = 7;
constexpr std::uint64_t kMembersAfterName = 11;
// A five-byte name with three members takes 27 + 5 + 6 = 38 bytes: the name ends at 9, the members
// start at 20, fe ff stands at 26 and the VCA index at 36.
constexpr std::uint64_t kFixedRun = 27;  // 4 + L + 23 + 2M

constexpr const char* kTopLevel = " top-level 0x202b";
constexpr const char* kNoCount = "0x202b does not start with a count";
constexpr const char* kShape =
    "0x202b is not a count, %lu groups, the count, %lu groups and two zero bytes";
constexpr const char* kGroupParts = ": not one run and a 62-byte 0x258e";
constexpr const char* kNo02 = ": no 02 after the name";
constexpr const char* kRunEnd = ": the run does not end fe ff, bits, zero, VCA";
constexpr const char* kListsDiffer = "the two group lists differ";
constexpr const char* kNotAll = "the first group is not <ALL>";
constexpr const char* kInIndex = "the offset index of IN is not usable (";
constexpr const char* kNoRoundTrip = "IN does not round-trip through the index model";
constexpr const char* kOtherGroups = "IN holds group(s) besides <ALL>: ";
constexpr const char* kAllTracks = "<ALL> does not hold the session's %lu tracks";
constexpr const char* kCount = "%lu groups: Pro Tools keeps 104";
constexpr const char* kStripCount = "%lu strips for %lu tracks";
constexpr const char* kBadName = ": the name is empty, too long, <ALL> or given twice";
constexpr const char* kBadAttributes = ": attributes ";
constexpr const char* kBadMembers = ": a member is named twice or is no track of IN (";
constexpr const char* kNoVcaMaster = " is no VCA master of IN";
constexpr const char* kVcaMember = ": its VCA master is one of its members";
constexpr const char* kVcaAssigned = ": assigned to a group already";
constexpr const char* kReadBack = "the groups read back are not the ones asked for";
constexpr const char* kOutIndex = "the offset index of OUT does not parse (";
constexpr const char* kPtxError = "ptxtree.PtxError: ";
constexpr const char* kIndexModel = "index_model: ";
constexpr const char* kStruct = "struct.error: ";
constexpr const char* kSerialize = "serialize: ";
constexpr const char* kIndexError = "IndexError: list index out of range";

// Attribute letters, their bits and flag bytes.
struct Attribute {
  char letter;
  std::uint32_t bit;
  // The index of the letter's byte among the 62 of the 0x258e; the writer sets it to 1.
  std::size_t flag;
};
// Each letter is stored in two forms that have to agree, a bit in the run and a flag byte. "vs"
// gives the bits 0x8000 + 0x8 = 0x8008 and a 1 in the flag bytes 0 and 7.
constexpr Attribute kAttributes[] = {
    {'v', 0x8000, 0}, {'m', 0x10000, 1}, {'s', 0x8, 7}, {'a', 0x10, 8}};

std::string problem_or_none(const Tree& tree) {
  return tree.index_problem.empty() ? std::string("None") : tree.index_problem;
}

// The order of members counts, so 1, 2 and 2, 1 differ. The VCA index is compared only when there
// is one.
bool same_group(const SessionGroup& a, const SessionGroup& b) {
  return a.name == b.name && a.number == b.number && a.members == b.members &&
         a.attribute_bits == b.attribute_bits && a.has_vca == b.has_vca &&
         (!a.has_vca || a.vca == b.vca) && a.flags == b.flags;
}

// The strips: the child Blocks of every top-level 0x2624, in order.
std::vector<Node*> strips_of(const Tree& tree) {
  // The pointers lead into the tree, so a change made through them is a change of the tree. The
  // position in this list is used as the track's index.
  std::vector<Node*> strips;
  for (const Node* part : tree.parts)
    if (part->is_block() && part->ctype == kStrips)
      for (Node* child : ptxtree::child_blocks(*part)) strips.push_back(child);
  return strips;
}

// The group number and name a VCA master's strip records (0 and empty when in no group).
struct VcaAssignment {
  std::uint32_t number = 0;
  Bytes name;
};
// Used before the edit to see that a master is free and after it to check what was written. The
// number stands behind two other bytes of the group run, the name at the start of the last run.
VcaAssignment vca_assignment(const VcaStripParts& parts) {
  VcaAssignment out;
  out.number = compat::struct_unpack_u32_le(parts.group_run->data, 2);
  out.name = ptxtree::read_pt_string(parts.last_run->data, 0).text;
  return out;
}

// Serializes the tree before any edit and demands IN back byte for byte. A session that the tree
// or the index model can't reproduce is thus refused here, before a group is added. The tree and
// the model stay with the caller, who needs both for the edit.
void prove_in(const Bytes& in, Tree& tree, IndexModel& model) {
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  std::uint64_t end = 0;
  std::string reason;
  if (!tree.coverage(end, reason)) compat::crash(kPtxError + reason);
  if (!tree.has_pointer || !tree.has_index || tree.big_endian)
    compat::refuse(kInIndex + problem_or_none(tree) + ")");
  if (!index_model(tree, model, reason)) compat::crash(kIndexModel + reason);
  if (!index_install(tree, model, reason)) compat::crash(kStruct + reason);
  Bytes again;
  if (!ptxtree::serialize_and_scramble(tree, again, reason)) compat::crash(kSerialize + reason);
  if (again != in) compat::refuse(kNoRoundTrip);
}

// What one request writes, kept for the read back.
struct Written {
  SessionGroup group;
  bool has_vca = false;
  // Indexes the strips of the written tree and, as the edit adds no strips, those of the tree read
  // back.
  std::size_t vca_track = 0;
};
}  // namespace

// The block pointer in the result leads into the given tree, so the tree has to outlive the list.
SessionGroupList read_groups(const Tree& tree) {
  SessionGroupList list;
  std::uint64_t found = 0;
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == kGroupList) {
      if (list.block == nullptr) list.block = part;
      // Counts on after the first match, so that a second list is refused and not overlooked.
      ++found;
    }
  if (found != 1) compat::refuse(compat::str_u64(found) + kTopLevel);
  const Parts& parts = list.block->parts;
  compat::refuse_unless(parts.size() >= 5 && !parts[0]->is_block() && parts[0]->data.size() == 4,
                        kNoCount);
  const std::uint64_t n = compat::struct_unpack_u32_le(parts[0]->data, 0);
  list.count = static_cast<std::uint32_t>(n);
  // With two groups there are 7 parts: the count at 0, groups at 1 and 2, the count again at 3,
  // groups at 4 and 5, the zero bytes at 6. The size is tested first because the indexes below are
  // in range only when it holds; n is 64 bits wide, so 2 * n + 3 can't overflow.
  bool shaped = parts.size() == 2 * n + 3;
  for (std::uint64_t k = 0; shaped && k < n; ++k)
    shaped = parts[1 + k]->is_block() && parts[1 + k]->ctype == kGroup &&
             parts[n + 2 + k]->is_block() && parts[n + 2 + k]->ctype == kGroup;
  shaped = shaped && !parts[n + 1]->is_block() &&
           parts[n + 1]->data == compat::struct_pack_u32_le(static_cast<std::int64_t>(n)) &&
           !parts.back()->is_block() && parts.back()->data == Bytes(2, '\0');
  compat::refuse_unless(shaped, compat::format(kShape, n, n));
  std::vector<SessionGroup> second;
  for (std::uint64_t k = 0; k < n; ++k)
    list.groups.push_back(
        setgroups::read_group_record(*parts[1 + k], "group " + compat::str_u64(k + 1)));
  for (std::uint64_t k = 0; k < n; ++k)
    second.push_back(setgroups::read_group_record(
        *parts[n + 2 + k], "group " + compat::str_u64(k + 1) + " of the second list"));
  // Both lists have to agree group by group, which is why returning only the first one loses
  // nothing.
  for (std::uint64_t k = 0; k < n; ++k)
    compat::refuse_unless(same_group(list.groups[k], second[k]), kListsDiffer);
  compat::refuse_unless(n > 0 && list.groups[0].name == kAllName &&
                            static_cast<std::uint32_t>(list.groups[0].number) == kAllNumber,
                        kNotAll);
  return list;
}

namespace setgroups {

// Checks the form of one group but not whether its member indices exist; that needs the track
// table, which the caller has.
SessionGroup read_group_record(const Node& group, const std::string& label) {
  const bool shaped = group.is_block() && group.parts.size() == 2 && !group.parts[0]->is_block() &&
                      group.parts[1]->is_block() && group.parts[1]->ctype == kFlags &&
                      group.parts[1]->parts.size() == 1 &&
                      !group.parts[1]->parts[0]->is_block() &&
                      group.parts[1]->parts[0]->data.size() == kFlagBytes;
  compat::refuse_unless(shaped, label + kGroupParts);
  const auto& run = group.parts[0]->data;
  SessionGroup out;
  const ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
  const std::uint64_t base = name.end;
  // This minimum covers the reads of the number and the member count below, which come before the
  // exact size is known.
  compat::refuse_unless(run.size() >= base + kMembersAfterName &&
                            static_cast<unsigned char>(run[base]) == 0x02,
                        label + kNo02);
  out.name = name.text;
  // Kept signed, so the 0xffffffff of <ALL> becomes -1; read_groups casts it back to compare.
  out.number = static_cast<std::int32_t>(compat::struct_unpack_u32_le(run, base + kNumberAfterName));
  const std::uint64_t m = compat::struct_unpack_u32_le(run, base + kCountAfterName);
  const std::uint64_t length = name.text.size();
  const std::uint64_t end = base + kMembersAfterName + 2 * m;
  // The exact size comes first, as it keeps the two reads after it inside the run. It also bounds
  // the member count before reserve uses it, so a wild count is refused without a large
  // allocation.
  const bool ends = run.size() == kFixedRun + length + 2 * m &&
                    run.compare(end, 2, "\xfe\xff", 2) == 0 &&
                    compat::struct_unpack_u32_le(run, end + 6) == 0;
  compat::refuse_unless(ends, label + kRunEnd);
  out.members.reserve(m);
  for (std::uint64_t j = 0; j < m; ++j)
    out.members.push_back(compat::struct_unpack_u16_le(run, base + kMembersAfterName + 2 * j));
  out.attribute_bits = compat::struct_unpack_u32_le(run, end + 2);
  out.vca = compat::struct_unpack_u16_le(run, end + 10);
  out.has_vca = out.vca != kNoVca;
  out.flags = group.parts[1]->parts[0]->data;
  return out;
}

// All edits go to a local tree and the bytes are returned only after the read back. A refusal at a
// later request therefore discards the earlier ones too, and IN stays as it was.
Bytes setgroups(const Bytes& in, const std::vector<GroupRequest>& requests) {
  Tree tree;
  IndexModel model;
  prove_in(in, tree, model);

  SessionGroupList list = read_groups(tree);
  // With <ALL> alone the block has exactly five parts, which the fixed positions used for the
  // insertion rely on.
  if (list.groups.size() != 1) {
    std::vector<Bytes> others;
    for (std::size_t k = 1; k < list.groups.size(); ++k) others.push_back(list.groups[k].name);
    compat::refuse(kOtherGroups + compat::repr_bytes_list(others));
  }
  std::vector<NameListEntry> entries;
  std::vector<Node*> unused;
  sessread::track_table(tree, entries, unused);
  const std::uint64_t t = entries.size();
  const SessionGroup& all = list.groups[0];
  // The members of <ALL> have to be 0, 1, 2 and so on up to t - 1, in that order; this ties the
  // indices in groups to the positions in the track table.
  bool all_tracks = all.members.size() == t;
  for (std::uint64_t k = 0; all_tracks && k < t; ++k) all_tracks = all.members[k] == k;
  compat::refuse_unless(all_tracks, compat::format(kAllTracks, t));
  compat::refuse_unless(!requests.empty() && requests.size() <= kMostGroups,
                        compat::format(kCount, requests.size()));
  const std::vector<Node*> strips = strips_of(tree);
  // A strip is picked by its track's index below, so both lists need the same length.
  compat::refuse_unless(strips.size() == t, compat::format(kStripCount, strips.size(), t));

  // The first index of each track name.
  std::map<Bytes, std::size_t> index_of;
  for (std::size_t k = 0; k < entries.size(); ++k) index_of.emplace(entries[k].name, k);

  Node* block = list.block;
  // The <ALL> group serves as the pattern for new blocks; only its run and its flag bytes are
  // replaced in each copy.
  const Bytes model_bytes = ptxtree::serialize_block(*block->parts[1]);
  std::vector<Node*> first;
  std::vector<Node*> second;
  std::vector<Written> written;
  std::set<std::string> names;
  for (std::size_t r = 0; r < requests.size(); ++r) {
    const GroupRequest& q = requests[r];
    // Numbers follow the order of the requests and start at 1.
    const std::uint32_t n = static_cast<std::uint32_t>(r + 1);
    const std::string label = "group " + compat::repr_str(compat::utf8_clean(q.name));
    compat::refuse_unless(!q.name.empty() && q.name.size() <= kLongestName && q.name != kAllName &&
                              names.insert(q.name).second,
                          label + kBadName);

    std::uint32_t bits = 0;
    Bytes flags(kFlagBytes, '\0');
    std::set<char> letters;
    // A group without attributes is accepted only if it has a VCA master. An unknown or repeated
    // letter is refused.
    bool letters_ok = !q.attributes.empty() || q.has_vca;
    for (char c : q.attributes) {
      const Attribute* found = nullptr;
      for (const Attribute& a : kAttributes)
        if (a.letter == c) found = &a;
      if (found == nullptr || !letters.insert(c).second) {
        letters_ok = false;
        break;
      }
      bits |= found->bit;
      flags[found->flag] = 1;
    }
    compat::refuse_unless(letters_ok, label + kBadAttributes + compat::repr_str(q.attributes));

    std::vector<std::uint32_t> members;
    std::vector<Bytes> unknown;
    std::set<std::string> seen;
    bool twice = false;
    for (const std::string& m : q.members) {
      if (!seen.insert(m).second) twice = true;
      const auto at = index_of.find(m);
      if (at == index_of.end())
        unknown.push_back(m);
      else
        members.push_back(static_cast<std::uint32_t>(at->second));
    }
    // A name given twice is refused without being listed, so the brackets of the message hold
    // unknown names only.
    compat::refuse_unless(!q.members.empty() && !twice && unknown.empty(),
                          label + kBadMembers + compat::repr_bytes_list(unknown) + ")");
    // Members are written in track order, whatever order the request names them in.
    std::sort(members.begin(), members.end());

    Written w;
    std::uint32_t vca = kNoVca;
    if (q.has_vca) {
      const auto at = index_of.find(q.vca);
      compat::refuse_unless(at != index_of.end() && entries[at->second].kind == kVcaKind,
                            label + ": " + compat::repr_bytes(q.vca) + kNoVcaMaster);
      compat::refuse_unless(seen.count(q.vca) == 0, label + kVcaMember);
      const std::string vca_label = "VCA master " + compat::repr_str(q.vca);
      const VcaStripParts parts = read_vca_strip(*strips[at->second], vca_label);
      const VcaAssignment before = vca_assignment(parts);
      // Since the strip is changed right below, this also refuses a second request for the same
      // VCA master: it finds the number of the first.
      compat::refuse_unless(before.number == 0 &&
                                compat::struct_unpack_u32_le(parts.last_run->data, 0) == 0,
                            vca_label + kVcaAssigned);
      parts.last_run->data = ptxtree::write_pt_string(q.name) + Bytes(1, '\0');
      // The first two bytes of the run are kept and the group number follows them, where
      // vca_assignment reads it.
      parts.group_run->data = parts.group_run->data.substr(0, 2) + compat::struct_pack_u32_le(n);
      vca = static_cast<std::uint32_t>(at->second);
      w.has_vca = true;
      w.vca_track = at->second;
    }

    // The fields have to follow the offsets that read_group_record uses.
    Bytes run = ptxtree::write_pt_string(q.name) + Bytes(1, '\x02') + compat::struct_pack_u32_le(n) +
                Bytes("\x01\x01", 2) + compat::struct_pack_u32_le(members.size());
    for (std::uint32_t m : members) run += compat::struct_pack_u16_le(m);
    run += Bytes("\xfe\xff", 2) + compat::struct_pack_u32_le(bits) + compat::struct_pack_u32_le(0) +
           compat::struct_pack_u16_le(vca);
    // Each list gets a block of its own, built from the same run and flags, because read_groups
    // demands equal lists.
    for (std::vector<Node*>* copies : {&first, &second}) {
      Node* group = tree.block_from_bytes(model_bytes, kGroup);
      ptxtree::raw_data(*ptxtree::part_at(*group, 0)) = run;
      ptxtree::raw_data(*ptxtree::part_at(*ptxtree::part_at(*group, 1), 0)) = flags;
      copies->push_back(group);
    }
    w.group = {q.name, static_cast<std::int32_t>(n), members, bits, vca != kNoVca, vca, flags};
    written.push_back(std::move(w));
  }

  // The count includes <ALL>: two requests give 3, and the block grows from 5 to 9 parts.
  const Bytes count = compat::struct_pack_u32_le(requests.size() + 1);
  Parts& parts = block->parts;
  parts[0]->data = count;
  // Has to come before the insertions, which move the second count away from position 2.
  parts[2]->data = count;
  // The new groups go behind the first <ALL>, then behind the second one and before the closing
  // zero bytes.
  parts.insert(parts.begin() + 2, first.begin(), first.end());
  parts.insert(parts.end() - 1, second.begin(), second.end());

  std::string reason;
  // Has to follow the last edit of the tree and precede serializing, the order that reproduced IN
  // in prove_in.
  if (!index_install(tree, model, reason)) compat::crash(kStruct + reason);
  Bytes out;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) compat::crash(kSerialize + reason);

  // Read back every field written: both lists, and the strips of the VCA masters.
  Tree back;
  Bytes plain;
  ptxtree::load_or_raise(back, out, plain);
  const SessionGroupList got = read_groups(back);
  // <ALL> has to come back unchanged, as no request touches it.
  compat::refuse_unless(got.groups.size() == requests.size() + 1 &&
                            same_group(got.groups[0], all),
                        kReadBack);
  std::vector<NameListEntry> back_entries;
  sessread::track_table(back, back_entries, unused);
  const std::vector<Node*> back_strips = strips_of(back);
  compat::refuse_unless(back_strips.size() == t, kReadBack);
  for (std::size_t r = 0; r < requests.size(); ++r) {
    const SessionGroup& g = got.groups[r + 1];
    std::vector<std::string> got_names;
    for (std::uint32_t m : g.members) {
      // The indices come from the parsed output, so they are tested before they are used on the
      // track table.
      if (m >= entries.size()) compat::crash(kIndexError);
      got_names.push_back(entries[m].name);
    }
    std::vector<std::string> asked;
    for (std::uint32_t m : written[r].group.members) asked.push_back(entries[m].name);
    compat::refuse_unless(g.name == requests[r].name && got_names == asked &&
                              same_group(g, written[r].group),
                          kReadBack);
    // The strip holds its own copy of the number and name, which comparing the group lists doesn't
    // cover.
    if (written[r].has_vca) {
      const std::string vca_label = "read back, VCA master " + compat::repr_str(requests[r].vca);
      const VcaAssignment a =
          vca_assignment(read_vca_strip(*back_strips[written[r].vca_track], vca_label));
      compat::refuse_unless(a.number == r + 1 && a.name == requests[r].name, kReadBack);
    }
  }
  std::uint64_t end = 0;
  if (!back.coverage(end, reason)) compat::crash(kPtxError + reason);
  if (!back.has_index) compat::refuse(kOutIndex + problem_or_none(back) + ")");
  return out;
}

}  // namespace setgroups
}  // namespace korrin
