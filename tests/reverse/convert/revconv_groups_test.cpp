// Groups, VCA groups and display colours: which of the session's group records are kept, the
// REAPER group numbers and track masks they give, the VCA leads and members, the colours Pro
// Tools displays under its coding schemes, bad indexes, and two grouped tracks that come back
// through faltrix and morvent sharing one bit of their GROUP_FLAGS.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ptx_revconv_groups.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_stripfacts.h"
#include "rev_midi_run.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using ptxread::GroupRecord;
using ptxread::StripRow;

GroupRecord group(const std::string& name, std::vector<uint32_t> members, uint8_t type = 1, int32_t vca = -1,
                  uint8_t slot = 1) {
  GroupRecord g;
  g.name = name;
  g.members = std::move(members);
  g.type = type;
  g.vca_strip = vca;
  g.slot = slot;
  return g;
}

// Each record as the session stores a live group: twice.
std::vector<GroupRecord> twice(const std::vector<GroupRecord>& groups) {
  std::vector<GroupRecord> out = groups;
  out.insert(out.end(), groups.begin(), groups.end());
  return out;
}

StripRow row(const std::string& name, uint32_t kind = ptxread::kAudioStrip, uint64_t start = 0, uint64_t end = 0) {
  StripRow r;
  r.name = r.track_name = name;
  r.kind = kind;
  r.start = start;
  r.end = end;
  return r;
}

struct GroupRun {
  RevGroups groups;
  RevCounts counts;
  RevNotes notes;
};

GroupRun assign(const std::vector<GroupRecord>& records, const std::vector<std::string>& names,
           const std::vector<StripRow>& rows, const std::map<size_t, uint32_t>& links = {}) {
  GroupRun r;
  revconv::keep_groups(records, names.size(), r.groups, r.counts, r.notes);
  RevGroupInputs in;
  in.names = &names;
  in.rows = &rows;
  in.vca_links = &links;
  revconv::assign_groups(in, r.groups, r.counts, r.notes);
  return r;
}

const std::vector<std::string> kNames{"A", "B", "C", "D"};
const std::vector<StripRow> kRows{row("A"), row("B"), row("C"), row("D")};

// A group met once is only named; a live group (met twice) is kept once, in order of first
// meeting; "<ALL>" only gives the session's strip count.
TEST(RevGroupsKeep, KeptNamedAndCounted) {
  std::vector<GroupRecord> records = twice({group("Drums", {0, 1}), group("<ALL>", {0, 1, 2, 3})});
  records.insert(records.begin() + 1, group("Once", {2}));
  records.push_back(group("Drums", {0, 2}));  // same name, other members: a group of its own, met once
  const GroupRun r = assign(records, kNames, kRows);
  ASSERT_EQ(r.groups.kept.size(), 1u);
  EXPECT_EQ(r.groups.kept[0].name, "Drums");
  EXPECT_EQ(r.notes.group_records_ignored, (RevTextSet{"Drums", "Once"}));
  EXPECT_EQ(r.groups.all_tracks_strips, 4);
  EXPECT_EQ(r.notes.group_members_unread, 0);
  EXPECT_EQ(r.groups.reaper_numbers, std::vector<int32_t>{1});
  EXPECT_EQ(r.groups.masks_attr0, (RevGroupMasks{{"A", 1}, {"B", 1}}));
  EXPECT_FALSE(r.groups.masks_attr0.count("C"));  // the once-met group's member joins nothing
  EXPECT_EQ(r.counts.fader_link_groups, 1u);
}

// "<ALL>" counting more strips than there are names: the members cannot be trusted, no group
// takes a number (1 with groups kept, 2 without).
TEST(RevGroupsKeep, AllTracksCountDisagreeing) {
  const GroupRun kept = assign(twice({group("<ALL>", {0, 1, 2, 3, 4}), group("Drums", {0, 1})}), kNames, kRows);
  EXPECT_EQ(kept.counts.session_strip_count, 5u);
  EXPECT_EQ(kept.notes.group_members_unread, 1);
  EXPECT_EQ(kept.groups.reaper_numbers, std::vector<int32_t>{0});
  EXPECT_TRUE(kept.groups.masks_attr0.empty());
  EXPECT_EQ(kept.counts.fader_link_groups, 0u);
  const GroupRun none = assign(twice({group("<ALL>", {0, 1, 2, 3, 4})}), kNames, kRows);
  EXPECT_EQ(none.notes.group_members_unread, 2);
}

// 32 numbers in kept order, shared by mix and VCA groups: the 33rd that qualifies is counted.
TEST(RevGroupsAssign, ThirtyTwoNumbers) {
  std::vector<std::string> names{"A", "B", "V"};
  std::vector<StripRow> rows{row("A"), row("B"), row("V", ptxread::kVcaStrip)};
  std::vector<GroupRecord> groups;
  groups.push_back(group("vca", {0, 2}, 1, 2));
  for (int k = 0; k < 32; ++k) groups.push_back(group("g" + std::to_string(k), {1}));
  groups.push_back(group("edit", {0}, 0));
  groups.push_back(group("odd", {0}, 5));
  const GroupRun r = assign(twice(groups), names, rows, {{2, 35}});
  EXPECT_EQ(r.counts.vca_groups, 1u);
  EXPECT_EQ(r.counts.fader_link_groups, 31u);
  EXPECT_EQ(r.counts.groups_past_32, 1u);
  EXPECT_EQ(r.groups.reaper_numbers[0], 1);
  EXPECT_EQ(r.groups.reaper_numbers[1], 2);
  EXPECT_EQ(r.groups.reaper_numbers[31], 32);
  EXPECT_EQ(r.groups.reaper_numbers[32], 0);
  EXPECT_EQ(r.groups.vca_member_masks, (RevGroupMasks{{"A", 1}}));  // the VCA itself is no member
  EXPECT_EQ(r.groups.vca_lead_masks, (RevGroupMasks{{"V", 1}}));
  EXPECT_EQ(r.notes.vca_master_levels, (std::map<std::string, double>{{"V", 3.5}}));
  EXPECT_EQ(r.groups.masks_attr0.at("B"), 0xFFFFFFFEu);
  EXPECT_EQ(r.notes.edit_groups, RevTextSet{"edit"});
  EXPECT_EQ(r.notes.odd_group_types, RevTextSet{"odd"});
}

// Attribute bytes: 0, 1, 7 and 8 give the four mask tables, 4 is carried without a table,
// the rest are named; a group without them sets only the first table. A master fader member is
// not linked; a VCA strip that is no VCA row, or past the names, is unresolved.
TEST(RevGroupsAssign, AttributesMastersAndUnresolvedVcas) {
  std::vector<StripRow> rows = kRows;
  rows[3].kind = ptxread::kMasterStrip;
  GroupRecord mute = group("Mute", {0, 1, 3});
  mute.has_attributes = true;
  for (int k : {1, 2, 4, 8, 31}) mute.attributes[k] = 1;
  const GroupRun r = assign(twice({group("Vol", {0, 7, 0xFFFFFFFFu}), mute, group("V1", {0}, 1, 1),
                              group("V2", {0}, 1, 40)}),
                       kNames, rows);
  EXPECT_EQ(r.groups.masks_attr0, (RevGroupMasks{{"A", 1}}));
  EXPECT_EQ(r.groups.masks_attr1, (RevGroupMasks{{"A", 2}, {"B", 2}}));
  EXPECT_TRUE(r.groups.masks_attr7.empty());
  EXPECT_EQ(r.groups.masks_attr8, (RevGroupMasks{{"A", 2}, {"B", 2}}));
  EXPECT_EQ(r.notes.group_attributes, (RevTextMap{{"Mute", "#2 #31"}}));
  EXPECT_EQ(r.notes.groups_with_master, RevTextSet{"Mute"});
  EXPECT_EQ(r.notes.vca_unresolved, (RevTextSet{"V1", "V2"}));
  EXPECT_EQ(r.counts.master_faders, 1u);
}

// The six masks on the track's GROUP_FLAGS line, by its name and then its other name.
TEST(RevGroupsAssign, GroupFlagsLine) {
  RevGroups g;
  g.masks_attr0["A"] = 1;
  g.masks_attr1["A"] = 1;
  g.vca_member_masks["pt A"] = 4;
  std::string out;
  revconv::write_track_group_flags(out, g, "A", "pt A");
  EXPECT_EQ(out, "    GROUP_FLAGS 1 1 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4\n");  // the member mask last
  out.clear();
  revconv::write_track_group_flags(out, g, "Z", "");
  EXPECT_EQ(out, "");
}

GroupRun colours(int mode, const std::vector<GroupRecord>& kept, const std::vector<std::string>& names,
            const std::vector<StripRow>& rows, const std::vector<uint8_t>& bytes = {},
            const std::vector<uint32_t>& display_rows = {}, const std::vector<ptxread::Entry2004>& entries = {}) {
  GroupRun r;
  r.groups.track_color_mode = mode;
  r.groups.kept = kept;
  RevGroupInputs in;
  in.names = &names;
  in.rows = &rows;
  in.bytes = bytes.empty() ? nullptr : bytes.data();
  in.length = bytes.size();
  in.display_rows = &display_rows;
  in.entries = &entries;
  revconv::display_colours(in, r.groups, r.counts);
  return r;
}

// Group colour coding: the group of the highest slot wins, slots wrap past 26 and index the
// 16-entry table.
TEST(RevGroupsColours, BySlot) {
  struct Case {
    uint8_t first, second;
    int32_t colour;
  };
  for (const Case& c : std::vector<Case>{{3, 7, 73}, {7, 3, 73}, {27, 1, 93}, {17, 1, 93}, {2, 2, 87}}) {
    GroupRecord one = group("one", {0}, 1, -1, c.first), two = group("two", {0}, 1, -1, c.second);
    two.members = {0};
    const GroupRun r = colours(3, {one, two}, {"A"}, {row("A")});
    EXPECT_EQ(r.groups.display_colors.at("A"), c.colour) << int(c.first) << " " << int(c.second);
  }
  GroupRecord off = group("off", {0}, 1, -1, 5);
  off.active = false;
  const GroupRun r = colours(3, {group("none", {0, 9}, 1, -1, 0), off}, {"A"}, {row("A")});
  EXPECT_EQ(r.counts.groups_no_slot, 1u);
  EXPECT_TRUE(r.groups.display_colors.empty());
}

// A block of the session bytes: 'Z', type, size, content id, then `body`.
void put_block(std::vector<uint8_t>& b, uint16_t id, const std::vector<uint8_t>& body) {
  const uint32_t size = static_cast<uint32_t>(body.size() + 2);
  b.push_back('Z');
  b.push_back(1);
  b.push_back(0);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(size >> (8 * k)));
  b.push_back(static_cast<uint8_t>(id));
  b.push_back(static_cast<uint8_t>(id >> 8));
  b.insert(b.end(), body.begin(), body.end());
}

// Track-type coding by kind, an audio row inside a 0x261C block taking its own colour.
TEST(RevGroupsColours, ByTrackType) {
  std::vector<uint8_t> bytes;
  put_block(bytes, 0x261C, std::vector<uint8_t>(30, 0));
  std::vector<StripRow> rows{row("In", ptxread::kAudioStrip, 10), row("Out", ptxread::kAudioStrip, 100),
                             row("M", ptxread::kMasterStrip), row("V", ptxread::kVcaStrip),
                             row("Mi", ptxread::kMidiStrip), row("I", ptxread::kInstrumentStrip),
                             row("Vid", ptxread::kVideoStrip)};
  rows[1].track_name = "Out new";
  bytes.resize(200, 0);
  const GroupRun r = colours(4, {}, {}, rows, bytes);
  EXPECT_EQ(r.groups.display_colors,
            (std::map<std::string, int32_t>{{"In", 94}, {"Out", 86}, {"Out new", 86}, {"M", 80}, {"V", 95},
                                            {"Mi", 75}, {"I", 59}, {"Vid", 91}}));
}

// Track-number coding: by display row (the row's own place when it has none, counted); MIDI
// rows by the 0x2004 entry their output block names, with every bad index falling back to no
// colour, counted.
TEST(RevGroupsColours, ByChannelsAndDevices) {
  std::vector<uint8_t> bytes(4, 0);
  std::vector<StripRow> rows;
  const auto midi_row = [&](const std::string& name, uint32_t k, uint32_t size_pad) {
    const uint64_t start = bytes.size();
    std::vector<uint8_t> body(size_pad, 0);
    if (body.size() >= 18) std::memcpy(body.data() + 12, &k, 4);  // byte 21 of the block
    put_block(bytes, 0x2036, body);
    bytes.resize(bytes.size() + 3, 0);
    rows.push_back(row(name, ptxread::kMidiStrip, start, bytes.size()));
  };
  rows.push_back(row("Audio"));
  midi_row("Chan", 1, 20);
  midi_row("Plug", 2, 20);
  midi_row("Past", 9, 20);
  midi_row("Short", 1, 8);
  rows.push_back(row("Vid", ptxread::kVideoStrip));
  rows.push_back(row("Far"));
  std::vector<ptxread::Entry2004> entries(2);
  entries[0].number = 28;
  entries[0].value = 0x0105;
  entries[1].number = 3;
  entries[1].has_id = true;
  const std::vector<uint32_t> display{0, 0, 0, 0, 0, 0, 30};
  const GroupRun one = colours(1, {}, {}, rows, bytes, display, entries);
  EXPECT_EQ(one.groups.display_colors,
            (std::map<std::string, int32_t>{{"Audio", 93}, {"Chan", 87}, {"Plug", 75}, {"Vid", 27}, {"Far", 69}}));
  EXPECT_EQ(one.counts.tracks_no_display_row, 6u);
  EXPECT_EQ(one.counts.tracks_past_26, 1u);
  EXPECT_EQ(one.counts.midi_no_output_tracks, 2u);
  const GroupRun two = colours(2, {}, {}, rows, bytes, display, entries);
  EXPECT_EQ(two.groups.display_colors.at("Chan"), 84);  // port byte 5
  EXPECT_FALSE(two.groups.display_colors.count("Plug"));
  EXPECT_EQ(two.counts.instrument_feed_tracks, 1u);
  EXPECT_EQ(two.counts.midi_no_output_tracks, 2u);
  // Rows past the bytes read nothing outside them.
  std::vector<StripRow> far{row("X", ptxread::kMidiStrip, 1000, 5000)};
  EXPECT_EQ(colours(1, {}, {}, far, bytes, {}, entries).counts.midi_no_output_tracks, 1u);
  EXPECT_TRUE(colours(6, {}, {}, rows, bytes, display, entries).groups.display_colors.empty());
}

// MIDI rows nested inside each other, each spanning the whole session: the search for their
// outputs stays within a fixed multiple of the session's size, and every row is counted.
TEST(RevGroupsColours, NestedRowsCostNoMoreThanTheSessionSize) {
  const std::vector<uint8_t> bytes(1 << 20, 0);
  const std::vector<StripRow> rows(20000, row("M", ptxread::kMidiStrip, 0, bytes.size()));
  const GroupRun r = colours(1, {}, {}, rows, bytes);
  EXPECT_EQ(r.counts.midi_no_output_tracks, 20000u);
  EXPECT_TRUE(r.groups.display_colors.empty());
}

class RevGroupsRun : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }
};

// The real sessions hold only "<ALL>" (twice each): no group is kept, none is named as met once,
// and no track carries a GROUP_FLAGS line.
TEST_F(RevGroupsRun, RealSessionsKeepNoGroup) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path ptx = testing::fixtures_dir() / "ptx";
  for (const fs::path& session : {ptx / "TestPTX.ptx", ptx / "modern/GAM250/GAM 250 Final Project.ptx",
                                  ptx / "modern/FoolMe/Fool Me - Public Domain Release.ptx"}) {
    testing::TempDir dir;
    RevOptions o;
    o.input = session.string();
    o.output = (dir.path() / "out.rpp").string();
    ASSERT_TRUE(revtest::went_on(run(o))) << session;
    const RevState& s = revconv::state();
    EXPECT_TRUE(s.groups.kept.empty()) << session;
    EXPECT_TRUE(s.notes.group_records_ignored.empty()) << session;
    EXPECT_GE(s.groups.all_tracks_strips, 0) << session;
    EXPECT_EQ(testing::read_file(o.output).find("GROUP_FLAGS"), std::string::npos) << session;
  }
}

// faltrix, then morvent: tracks A and B grouped for volume and mute share group 1's bit in the
// volume and mute fields.
TEST_F(RevGroupsRun, GroupedTracksComeBackSharingOneBit) {
  testing::TempDir work;
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (work.path() / "a.wav").string(), "synth", "1", "sine", "440"}));
  const auto track = [](const char* name, const char* flags) {
    return std::string("  <TRACK\n    NAME \"") + name + "\"\n    GROUP_FLAGS " + flags +
           "\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n  >\n";
  };
  // Group 3 in REAPER: volume lead and follow, mute lead and follow.
  std::string text = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";
  text += track("A", "4 4 0 0 4 4") + track("B", "4 4 0 0 4 4") + track("C", "0") + ">\n";
  const std::string back = through_both(text, work.path());
  std::vector<std::string> flags;
  for (size_t at = back.find("GROUP_FLAGS"); at != std::string::npos; at = back.find("GROUP_FLAGS", at + 1))
    flags.push_back(back.substr(at, back.find('\n', at) - at));
  ASSERT_EQ(flags.size(), 2u) << back;
  for (const std::string& line : flags) EXPECT_EQ(line, "GROUP_FLAGS 1 1 0 0 1 1");
  // The middle model carries the group's record with its REAPER number.
  RevOptions o;
  o.input = (work.path() / "S" / "S.ptx").string();
  o.output = (work.path() / "back.quorvel").string();
  ASSERT_TRUE(revtest::went_on(run(o)));
  const std::string model = testing::read_file(o.output);
  EXPECT_NE(model.find("CORE_GROUP group=1"), std::string::npos) << model.substr(0, 4000);
  EXPECT_NE(model.find("MEMBERS 0 1"), std::string::npos);
}

// Colours by channels take each row's display row from the views the strip facts filed; no real
// session is coded so. The colours are those of the views the decoder reads when none were
// filed, and the filed views are the ones used.
TEST_F(RevGroupsRun, ColoursByChannelsTakeTheFiledViews) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // The stages before the groups, as the driver runs them, with the session kept loaded.
  revtest::stages_and_midi("FM");
  RevState& s = revconv::state();
  ASSERT_TRUE(s.session);
  revconv::read_session_groups(s);
  revconv::strip_facts(s.session->bytes().data(), s.session->length());
  ASSERT_EQ(s.strips.views.size(), s.reading.strip_rows.size());
  const auto colours_by_channels = [&s] {
    s.groups.track_color_mode = 1;
    s.groups.display_colors.clear();
    revconv::assign_session_groups(s);
    return s.groups.display_colors;
  };
  const std::map<std::string, std::int32_t> filed = colours_by_channels();
  EXPECT_FALSE(filed.empty());
  const std::vector<ptxread::TrackView> views = s.strips.views;
  s.strips.views.clear();
  EXPECT_EQ(colours_by_channels(), filed) << "the views read again";
  s.strips.views = views;
  for (ptxread::TrackView& v : s.strips.views) v.number += 1;
  EXPECT_NE(colours_by_channels(), filed) << "the filed views, one row on";
}

}  // namespace
}  // namespace korrin
