// The group list and the setgroups step: what each request writes into both lists and into
// the VCA masters' strips, the refusals, and REAPER groups converted end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "mix/ptx_setgroups.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_addvca.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A session of the audio tracks and then the VCA masters.
Bytes session_with(const Names& audio, const Names& vcas = {}) {
  // The 1 given with each name is the channel count, so these are mono tracks.
  std::vector<addtracks::PlannedTrack> tracks;
  for (const std::string& name : audio) tracks.push_back({name, 1});
  std::vector<addtracks::NewTrackReport> reports;
  // With no audio names add_tracks is not called, and the VCA masters go straight into the shipped
  // empty session.
  Bytes s = audio.empty() ? testing::shipped_empty()
                          : addtracks::add_tracks(testing::shipped_empty(), tracks, reports);
  // Each master is added to the session the previous call returned, so masters come after the
  // audio tracks in the order given. Three audio tracks and {"V1", "V2"} put V1 at index 3 and V2
  // at index 4, the indices the tests below count on.
  for (const std::string& name : vcas) {
    addvca::VcaTrackResult result;
    s = addvca::add_vca(s, name, 0, result);
  }
  return s;
}

// The caller supplies the tree and keeps it alive, because tests go on to read the list's block
// and the VCA strips through that same tree.
SessionGroupList groups_of(const Bytes& stored, Tree& tree) {
  Bytes plain;
  ptxtree::load_or_raise(tree, stored, plain);
  return read_groups(tree);
}

// Turns the outcome into one text, so accepted and refused requests can share a table. Only
// ex::Refuse is caught; another kind of exception leaves this function and fails the test instead
// of passing for a refusal.
std::string refusal(const Bytes& in, const std::vector<GroupRequest>& requests) {
  try {
    setgroups::setgroups(in, requests);
  } catch (const ex::Refuse& e) {
    return e.message;
  }
  return "written";
}

// An empty vca means that no master is asked for. The braces evaluate their values from left to
// right, so !vca.empty() is read before vca is moved from; swapping the two would lose the flag.
GroupRequest request(std::string name, Names members, std::string attributes,
                     std::string vca = {}) {
  return {std::move(name), std::move(members), std::move(attributes), !vca.empty(),
          std::move(vca)};
}

// The group number and name a VCA master's strip records.
std::pair<std::uint32_t, Bytes> vca_strip_group(Tree& tree, std::size_t track) {
  // The track index is used directly as the position among the child blocks of 0x2624, and at()
  // throws if the session has fewer strips.
  std::vector<Node*> strips = ptxtree::child_blocks(*tree.find_top_level(0x2624));
  const VcaStripParts parts = read_vca_strip(*strips.at(track), "test");
  // The group number is a little-endian 32-bit value starting at byte 2 of the group run, and the
  // name is the string at the very start of the last run.
  return {compat::struct_unpack_u32_le(parts.group_run->data, 2),
          ptxtree::read_pt_string(parts.last_run->data, 0).text};
}

TEST(setgroups, the_empty_session_holds_all_in_both_lists) {
  Tree tree;
  const SessionGroupList list = groups_of(testing::shipped_empty(), tree);
  // The stored count includes <ALL>, so a session without groups of its own counts 1, and every
  // expected count below is one more than the number of groups requested.
  ASSERT_EQ(list.count, 1u);
  ASSERT_EQ(list.groups.size(), 1u);
  EXPECT_EQ(list.groups[0].name, "<ALL>");
  EXPECT_EQ(list.groups[0].number, -1);
  EXPECT_TRUE(list.groups[0].members.empty());
  EXPECT_EQ(list.groups[0].flags.size(), 62u);
  EXPECT_FALSE(list.groups[0].has_vca);
  // Tracks added later are listed in both copies.
  Tree two;
  const SessionGroupList grown = groups_of(session_with({"A", "B"}), two);
  EXPECT_EQ(grown.groups[0].members, (std::vector<std::uint32_t>{0, 1}));
}

TEST(setgroups, attributes_members_and_vca_masters_written) {
  // Track indices are A 0, B 1, C 2, V1 3 and V2 4; the members and VCA values checked below are
  // these indices.
  const Bytes in = session_with({"A", "B", "C"}, {"V1", "V2"});
  // The three requests cover a group without a master, one with both attributes and a master, and
  // one with a master alone. They take the numbers 1, 2 and 3 in request order, after <ALL>. The
  // masters are named in reverse of their track order, so a mix-up between group order and track
  // order would show.
  const Bytes out = setgroups::setgroups(
      in, {request("VM", {"C", "A"}, "vm"), request("SA", {"B", "C"}, "sa", "V2"),
           request("Only VCA", {"A"}, "", "V1")});
  Tree tree;
  const SessionGroupList list = groups_of(out, tree);
  ASSERT_EQ(list.count, 4u);
  ASSERT_EQ(list.groups.size(), 4u);
  const SessionGroup& vm = list.groups[1];
  EXPECT_EQ(vm.name, "VM");
  EXPECT_EQ(vm.number, 1);
  EXPECT_EQ(vm.members, (std::vector<std::uint32_t>{0, 2}));  // in track order
  // Each attribute letter is stored twice, as a bit in this word and as a flag byte. The letters v
  // and m give 0x8000 and 0x10000, together 0x18000, and set flag bytes 0 and 1.
  EXPECT_EQ(vm.attribute_bits, 0x18000u);
  std::string flags(62, '\0');
  flags[0] = flags[1] = 1;
  EXPECT_EQ(vm.flags, flags);
  EXPECT_FALSE(vm.has_vca);
  const SessionGroup& sa = list.groups[2];
  // The letters s and a together set bits 3 and 4, which make 0x18, and flag bytes 7 and 8. The
  // flag positions therefore do not follow from the bit positions.
  EXPECT_EQ(sa.attribute_bits, 0x18u);
  flags = std::string(62, '\0');
  flags[7] = flags[8] = 1;
  EXPECT_EQ(sa.flags, flags);
  ASSERT_TRUE(sa.has_vca);
  EXPECT_EQ(sa.vca, 4u);
  // An empty attribute text is accepted here because the group has a VCA master; without one it is
  // refused, as the refusals test checks.
  EXPECT_EQ(list.groups[3].attribute_bits, 0u);
  EXPECT_EQ(list.groups[3].vca, 3u);
  // Each VCA master's strip carries its group's number and name.
  EXPECT_EQ(vca_strip_group(tree, 4), (std::pair<std::uint32_t, Bytes>{2, "SA"}));
  EXPECT_EQ(vca_strip_group(tree, 3), (std::pair<std::uint32_t, Bytes>{3, "Only VCA"}));
  // The block: both counts, then <ALL> and the three groups in each list.
  const Node& block = *list.block;
  // One count, four groups, the count again, four groups and the closing zero bytes make 1 + 4 + 1
  // + 4 + 1 = 11 parts. Part 5 is thus the second count, parts 6 to 9 are the second list, and
  // part 8 is its third record, SA.
  ASSERT_EQ(block.parts.size(), 11u);
  EXPECT_EQ(block.parts[5]->data, compat::struct_pack_u32_le(4));
  EXPECT_EQ(setgroups::read_group_record(*block.parts[8], "x").name, "SA");
  EXPECT_EQ(testing::proof_of(out), "no failure");
}

TEST(setgroups, refusals) {
  const Bytes in = session_with({"A", "B"}, {"V"});
  std::vector<GroupRequest> most;
  // All the groups share the member A, so a track may belong to many groups at once and the number
  // of groups is the one limit being tested.
  for (int k = 0; k < 105; ++k) most.push_back(request("G" + std::to_string(k), {"A"}, "v"));
  // Dropping the last request gives exactly 104, the largest number accepted. <ALL> does not use
  // up one of these places.
  const std::vector<GroupRequest> written_104(most.begin(), most.end() - 1);
  EXPECT_EQ(refusal(in, written_104), "written");
  struct Case {
    std::string what;
    std::vector<GroupRequest> requests;
    std::string message;
  };
  // The name cases sit on both sides of the limit, 31 bytes written and 32 refused. The bracketed
  // list in the member refusals holds just the names that are no track, so it shows X for the
  // unknown track but stays empty when A is merely repeated.
  const std::vector<Case> cases = {
      {"105 groups", most, "105 groups: Pro Tools keeps 104"},
      {"none", {}, "0 groups: Pro Tools keeps 104"},
      {"31 bytes", {request(std::string(31, 'n'), {"A"}, "v")}, "written"},
      {"32 bytes",
       {request(std::string(32, 'n'), {"A"}, "v")},
       "group '" + std::string(32, 'n') + "': the name is empty, too long, <ALL> or given twice"},
      {"<ALL>", {request("<ALL>", {"A"}, "v")},
       "group '<ALL>': the name is empty, too long, <ALL> or given twice"},
      {"twice", {request("G", {"A"}, "v"), request("G", {"B"}, "m")},
       "group 'G': the name is empty, too long, <ALL> or given twice"},
      {"no letters, no VCA", {request("G", {"A"}, "")}, "group 'G': attributes ''"},
      {"a letter twice", {request("G", {"A"}, "vv")}, "group 'G': attributes 'vv'"},
      {"an unknown letter", {request("G", {"A"}, "p")}, "group 'G': attributes 'p'"},
      {"no such track", {request("G", {"A", "X"}, "v")},
       "group 'G': a member is named twice or is no track of IN ([b'X'])"},
      {"a member twice", {request("G", {"A", "A"}, "v")},
       "group 'G': a member is named twice or is no track of IN ([])"},
      {"an audio track as VCA", {request("G", {"A"}, "v", "B")},
       "group 'G': b'B' is no VCA master of IN"},
      {"the VCA a member", {request("G", {"A", "V"}, "v", "V")},
       "group 'G': its VCA master is one of its members"},
      {"one VCA for two", {request("G", {"A"}, "v", "V"), request("H", {"B"}, "", "V")},
       "VCA master 'V': assigned to a group already"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(in, c.requests), c.message) << c.what;

  // A session that already holds groups of its own.
  const Bytes grouped = setgroups::setgroups(in, {request("G", {"A"}, "v")});
  EXPECT_EQ(refusal(grouped, {request("H", {"B"}, "v")}),
            "IN holds group(s) besides <ALL>: [b'G']");
}

TEST(setgroups, a_damaged_group_list_is_refused) {
  // With <ALL> and G the block has seven parts: the count, two groups at 1 and 2, the count at 3,
  // two groups at 4 and 5, and the zero bytes. G is therefore part 2 in the first list and part 5
  // in the second.
  const Bytes in = setgroups::setgroups(session_with({"A", "B"}), {request("G", {"A", "B"}, "v")});
  struct Case {
    std::string what;
    std::function<void(Tree&)> edit;
    std::string message;
  };
  // Returns a reference into the tree, so the edits change the stored run itself. Without the
  // explicit Bytes& return type the lambda would return a copy and the damage would be lost.
  const auto group_run = [](Tree& t, std::size_t part) -> Bytes& {
    return t.find_top_level(0x202b)->parts[part]->parts[0]->data;
  };
  // Messages number the groups from 1 with <ALL> first, so G is group 2. Its name takes bytes 0 to
  // 4 of the run, a four-byte length and one letter, which puts the 02 at byte 5. Edits to G in
  // the first list alone report the broken record and not a difference between the lists, so the
  // records are checked before the lists are compared.
  const std::vector<Case> cases = {
      {"the lists differ", [&](Tree& t) { group_run(t, 5)[24] = 'X'; },
       "the two group lists differ"},
      {"no 02", [&](Tree& t) { group_run(t, 2)[5] = 0x03; }, "group 2: no 02 after the name"},
      {"a short run", [&](Tree& t) { group_run(t, 2).pop_back(); },
       "group 2: the run does not end fe ff, bits, zero, VCA"},
      {"61 flag bytes", [&](Tree& t) { t.find_top_level(0x202b)->parts[2]->parts[1]->parts[0]->data.pop_back(); },
       "group 2: not one run and a 62-byte 0x258e"},
      {"a second count", [&](Tree& t) { t.find_top_level(0x202b)->parts[3]->data[0] = 3; },
       "0x202b is not a count, 2 groups, the count, 2 groups and two zero bytes"},
  };
  for (const Case& c : cases) {
    const Bytes damaged = testing::edited(in, c.edit);
    Tree tree;
    Bytes plain;
    // Loading stands outside the try block, since the damaged session must still load; the refusal
    // has to come from read_groups.
    ptxtree::load_or_raise(tree, damaged, plain);
    try {
      read_groups(tree);
      ADD_FAILURE() << c.what << ": read";
    } catch (const ex::Refuse& e) {
      EXPECT_EQ(e.message, c.message) << c.what;
    }
  }
}

// REAPER groups converted by the program, read back from the written session.
struct Converted {
  testing::Outcome outcome;
  std::vector<std::string> notes;
  std::vector<StepEntry> steps;
  // Stays empty when the run leaves no S.ptx, so tests check outcome.code before they read it.
  Bytes session;
};

Converted convert(const std::string& text) {
  testing::TempDir tmp;
  const fs::path copy = fs::path(tmp.path()) / "groups.rpp";
  testing::write_file(copy, text);
  // The tone lies next to the project because the item names it without a folder. It has 4800 mono
  // samples of two bytes at 48000 Hz, which is 0.1 s, the LENGTH that track() gives the item.
  testing::write_file(fs::path(tmp.path()) / "tone.wav",
                      testing::wav_file(1, 1, 48000, 16, std::string(4800 * 2, '\x10')));
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const fs::path folder = fs::path(tmp.path()) / "S";
  Converted c;
  // The notes and steps come through the callback, which fills c by reference while the converter
  // runs.
  c.outcome = testing::run_converter({copy.string(), "-o", folder.string()}, setup,
                                     [&c](const RunRecord& r) {
                                       c.notes = r.notes;
                                       c.steps = r.result.steps;
                                     });
  if (fs::exists(folder / "S.ptx")) c.session = testing::read_file(folder / "S.ptx");
  return c;
}

// A track with its GROUP_FLAGS values (22 link kinds), its VOLPAN gain, and an item playing a
// short tone unless it is an empty VCA lead.
std::string track(const std::string& name, const std::vector<std::int64_t>& flags,
                  const std::string& volume = "1", bool item = true) {
  std::string out = "  <TRACK\n    NAME " + name + "\n    VOLPAN " + volume + " 0 -1 -1 1\n";
  // An empty list leaves the GROUP_FLAGS line out altogether, which is not the same project text
  // as a line of 22 zeros.
  if (!flags.empty()) {
    out += "    GROUP_FLAGS";
    for (std::int64_t f : flags) out += " " + std::to_string(f);
    out += "\n";
  }
  if (item)
    out += "    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n"
           "        FILE \"tone.wav\"\n      >\n    >\n";
  return out + "  >\n";
}

std::vector<std::int64_t> kinds(const std::vector<std::pair<std::size_t, std::int64_t>>& set) {
  std::vector<std::int64_t> out(22, 0);
  // Each pair is a link kind and a mask of groups, with group n at bit n - 1. The masks are
  // combined with OR, so one kind can be given for several groups. The kind is used as an
  // unchecked index and must be below 22.
  for (const auto& [kind, bits] : set) out[kind] |= bits;
  return out;
}

std::string project(const std::string& tracks) {
  return "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
}

// Compares whole notes, so a note that merely contains the text does not count.
bool has(const Converted& c, const std::string& note) {
  return std::find(c.notes.begin(), c.notes.end(), note) != c.notes.end();
}

TEST(setgroups, reaper_groups_and_a_vca_master_end_to_end) {
  constexpr std::int64_t kGroup7 = 1 << 6;
  constexpr std::int64_t kGroup5 = 1 << 4;
  // A and B link volume and mute both ways in group 7, C only mute; A and B follow D, an empty
  // VCA lead at -6 dB, in group 5.
  const auto ab = kinds({{0, kGroup7}, {1, kGroup7}, {4, kGroup7}, {5, kGroup7}, {21, kGroup5}});
  const Converted c = convert(project(track("A", ab) + track("B", ab) +
                                      track("C", kinds({{4, kGroup7}, {5, kGroup7}})) +
                                      track("D", kinds({{20, kGroup5}}), "0.5", false)));
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  // Two REAPER groups become three here. In group 7 volume links A and B while mute links A, B and
  // C, and one written group has a single member list for all its attributes, so the mute link
  // goes into a second group, "Group 7.2". Group 5 is the third.
  EXPECT_TRUE(has(c, "Groups: 3 group(s) written"));
  for (const std::string& n : c.notes) EXPECT_EQ(n.find("Groups NOT WRITTEN"), std::string::npos) << n;
  Tree tree;
  const SessionGroupList list = groups_of(c.session, tree);
  ASSERT_EQ(list.groups.size(), 4u) << compat::join(c.notes, "\n");
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  const auto names = [&](const SessionGroup& g) {
    Names out;
    for (std::uint32_t m : g.members) out.push_back(entries.at(m).name);
    return out;
  };
  // Groups are looked up by name, so the test does not depend on the order in which they are
  // written. The pointers refer to elements of list.groups, which stays unchanged until the test
  // ends.
  std::map<std::string, const SessionGroup*> by_name;
  for (const SessionGroup& g : list.groups) by_name[g.name] = &g;
  // These checks must come before the lookups below: operator[] on a missing name would insert a
  // null pointer, which would then be dereferenced.
  ASSERT_EQ(by_name.count("Group 5"), 1u);
  ASSERT_EQ(by_name.count("Group 7"), 1u);
  ASSERT_EQ(by_name.count("Group 7.2"), 1u);
  const SessionGroup& g5 = *by_name["Group 5"];
  EXPECT_EQ(names(g5), (Names{"A", "B"}));
  ASSERT_TRUE(g5.has_vca);
  EXPECT_EQ(entries.at(g5.vca).name, "D");
  EXPECT_EQ(entries.at(g5.vca).kind, 9);
  const SessionGroup& g7 = *by_name["Group 7"];
  EXPECT_EQ(names(g7), (Names{"A", "B"}));
  EXPECT_EQ(g7.attribute_bits, 0x8000u);
  EXPECT_EQ(g7.flags[0], 1);
  const SessionGroup& g72 = *by_name["Group 7.2"];
  EXPECT_EQ(names(g72), (Names{"A", "B", "C"}));
  EXPECT_EQ(g72.attribute_bits, 0x10000u);
  EXPECT_EQ(g72.flags[1], 1);
  EXPECT_FALSE(g7.has_vca || g72.has_vca);
  // D's strip holds its group's number and name.
  const VcaStripParts d = read_vca_strip(*strips.at(g5.vca), "D");
  // The strip's number is read as unsigned, while a group's number is signed because <ALL> has -1,
  // hence the cast.
  EXPECT_EQ(compat::struct_unpack_u32_le(d.group_run->data, 2),
            static_cast<std::uint32_t>(g5.number));
  EXPECT_EQ(ptxtree::read_pt_string(d.last_run->data, 0).text, "Group 5");
  // D's gain of 0.5 is 20 * log10(0.5) = -6.02 dB, shown as -6.0. The track number in the note
  // counts from 1, so D, at index 3, is track 4.
  EXPECT_TRUE(has(c, "VCA master: 'D' at -6.0 dB (track 4 'D')"));
  bool recorded = false;
  for (const StepEntry& s : c.steps) recorded = recorded || s.script == "setgroups.py";
  EXPECT_TRUE(recorded);
}

TEST(setgroups, group_32_from_the_sign_bit_alone) {
  // -2147483648 is the signed 32-bit value with bit 31 alone set, and bit n - 1 stands for group
  // n, so this is group 32. A reader that took negative masks as empty, or tested for values above
  // zero, would lose the group.
  const auto linked = kinds({{0, -2147483648LL}, {1, -2147483648LL}});
  const Converted c = convert(project(track("A", linked) + track("B", linked)));
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  Tree tree;
  const SessionGroupList list = groups_of(c.session, tree);
  // <ALL> and the one converted group. Volume is linked in both directions between the same two
  // tracks, so nothing is split off into a second group.
  ASSERT_EQ(list.groups.size(), 2u) << compat::join(c.notes, "\n");
  EXPECT_EQ(list.groups[1].name, "Group 32");
  EXPECT_EQ(list.groups[1].members, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(has(c, "Groups: 1 group(s) written"));
}

}  // namespace
}  // namespace korrin
