// The insert step: lane values and lanes, the stored insert records read with the step's own
// readers, inserts written into real sessions and into one the converter wrote (each proven and
// read back), the refusals with IN unchanged, and the mends of the read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_addinsert_internal.h"
#include "plugins/ptx_plugstate_readback.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_templates.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/made_project.h"
#include "support/support.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using addinsert::InsertWant;


// Takes the pairs by value so that a test can write them inline as a braced list. They are set in
// the order written, which lets a test mix control names such as d_sldC with the double-underscore
// entries such as __key or __lanes in one dictionary.
PlugDict dict(std::vector<std::pair<std::string, PlugValue>> entries) {
  PlugDict d;
  for (auto& [k, v] : entries) d.set(k, v);
  return d;
}

// The initial value and the points' values are on the 0 to 1 scale that lane_value converts, not
// the stored integers. Each point is a time and then a value, and nothing is checked here, so a
// test can also hand over a lane the step must refuse.
PlugLane lane_of(const char* name, std::int64_t number, const char* id, double initial,
                 std::vector<std::pair<std::int64_t, double>> points) {
  PlugLane lane;
  lane.name = name;
  lane.number = number;
  lane.id = id;
  lane.initial = initial;
  lane.points = std::move(points);
  return lane;
}

// The path is relative to the fixtures folder. Callers first test fixtures_dir().empty() and skip,
// so this is reached with a folder to read from.
Bytes fixture_bytes(const char* relative) { return testing::read_file(testing::fixture(relative)); }

// The expected numbers follow (x - 0.5) * 2^31, rounded and then held to the top of the range: 0
// gives -2^30, 0.5 gives 0, and 1 would give 2^30 but is held to 2^30 - 1.
TEST(addinsert, lane_values) {
  EXPECT_EQ(addinsert::lane_value(0.5), 0);
  EXPECT_EQ(addinsert::lane_value(0), -1073741824);
  EXPECT_EQ(addinsert::lane_value(1), 1073741823);
  // Ties go to the even neighbour. 2^-32 above the middle scales to 0.5 and gives 0, while three
  // times that scales to 1.5 and gives 2. Rounding halves away from zero would give 1 for the
  // first.
  EXPECT_EQ(addinsert::lane_value(0.5 + std::ldexp(1.0, -32)), 0);
  EXPECT_EQ(addinsert::lane_value(0.5 + 3 * std::ldexp(1.0, -32)), 2);
  EXPECT_EQ(addinsert::lane_value(2.0), 1073741823);
  // A finite value past the range, such as 2.0 above, is held to the maximum, but NaN and infinity
  // have no integer to be held to and must fail with these exact messages.
  EXPECT_EQ(testing::failure_of([] { addinsert::lane_value(std::nan("")); }),
            "Crash: ValueError: cannot convert float NaN to integer");
  EXPECT_EQ(testing::failure_of(
                [] { addinsert::lane_value(std::numeric_limits<double>::infinity()); }),
            "Crash: OverflowError: cannot convert float infinity to integer");
}

TEST(addinsert, lanes_both_ways) {
  Tree tree;
  // No breakpoints: the 32-byte run.
  Node* lane = addinsert::build_lanes(tree, "Gain", 3, "gainID", 0.5, {}, false);
  // The run is reached through the lane block's second part, and it is a reference into the tree,
  // not a copy.
  const Bytes& run = lane->parts[1]->parts[0]->data;
  // With n = 0 breakpoints the length at byte 4 is 0x16 = 22, from 8n + 22, the number at byte 10
  // is n + 1 = 1, and the breakpoint count at byte 16 is 0. The 22 bytes follow the first ten,
  // which makes 32 in all.
  EXPECT_EQ(compat::hex(run), "01460100" "16000000" "0000" "01000000" "0400" "0000"
                              "0000000000000000" "00000000" "0000");
  addinsert::LaneReading r = addinsert::read_lanes(*lane);
  EXPECT_EQ(r.name, "Gain");
  EXPECT_EQ(r.number, 3u);
  EXPECT_EQ(r.param_id, "gainID");
  EXPECT_TRUE(r.points.empty());
  EXPECT_EQ(compat::hex(r.fixed), "0001010000000000");

  // In ticks, equal times accepted.
  lane = addinsert::build_lanes(tree, "Mix", 65535, "mixID", 1.0, {{0, 0.0}, {10, 0.5}, {10, 1.0}},
                                true);
  // The last argument of build_lanes was true for this lane, so the time base and time value read
  // back below are those of a lane counted in ticks.
  r = addinsert::read_lanes(*lane);
  EXPECT_EQ(compat::hex(r.time_base), "0100");
  EXPECT_EQ(compat::hex(r.time_value), "0010a5d4e8000000");
  EXPECT_EQ(r.initial, 1073741823);
  // The values 0.0, 0.5 and 1.0 come back in their stored form, as lane_value gives them. The two
  // points at time 10 both stay, in the order they were given, so a jump at one instant survives
  // the round trip.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> points{
      {0, -1073741824}, {10, 0}, {10, 1073741823}};
  EXPECT_EQ(r.points, points);

  // A count that says 2 while the run holds 3.
  lane->parts[1]->parts[0]->data[16] = 2;
  // The run was built for three breakpoints, so it holds the length 8 * 3 + 22 = 46 and the number
  // 4. A count of 2 calls for 38 and 3, and the reader must refuse the mismatch instead of
  // dropping the last point.
  EXPECT_EQ(testing::failure_of([&] { addinsert::read_lanes(*lane); }),
            "Refuse: a 0x260b whose lengths are not 8n + 22 and n + 1 for its 2 breakpoints");

  struct Bad {
    std::string name;
    std::int64_t number;
    std::string id;
    std::vector<std::pair<std::int64_t, double>> points;
    const char* message;
  };
  // Two messages cover the six bad lanes: this one for the name, number or parameter id, the next
  // for the times. A time that does not fit is reported as an order fault as well, so the wording
  // alone does not tell the two apart.
  const char* kKind = "Refuse: a lane's name, id or parameter id is not of a kind read";
  const char* kOrder = "Refuse: a lane's breakpoints are not in order of time";
  // The edges: a name of 129 characters, an empty parameter id, lane number 0 (65535 was accepted
  // above), a time of 4294967296, one more than 32 unsigned bits hold, a negative time, and a time
  // that goes back from 5 to 4. Equal times are not among them.
  for (const Bad& b : std::vector<Bad>{{std::string(129, 'n'), 1, "p", {}, kKind},
                                       {"n", 1, "", {}, kKind},
                                       {"n", 0, "p", {}, kKind},
                                       {"n", 1, "p", {{4294967296LL, 0.5}}, kOrder},
                                       {"n", 1, "p", {{-1, 0.5}}, kOrder},
                                       {"n", 1, "p", {{5, 0.5}, {4, 0.5}}, kOrder}})
    EXPECT_EQ(testing::failure_of([&] {
                addinsert::build_lanes(tree, b.name, b.number, b.id, 0.5, b.points, false);
              }),
              b.message)
        << b.name.size() << " " << b.number;
}

TEST(addinsert, control_names_of_short_and_odd_states) {
  // Controls start at byte 68 and take 12 bytes each, so the shortest state that holds one is 80
  // bytes. At 79 the answer is an empty list, not a failure.
  EXPECT_TRUE(addinsert::control_names(Bytes(79, '\0')).empty());
  Bytes state = Bytes(68, '\0') + Bytes("l_Gain\0\0", 8) + Bytes(4, '\0') + Bytes(8, '\0') +
                Bytes(8, '\0') + Bytes(4, '\0');
  // The state is 68 + 8 + 4 + 8 + 8 + 4 = 100 bytes, which leaves 32 after the first 68: two
  // entries of 12 and a rest of 8 that is too short for a third.
  const std::vector<addinsert::ChunkControl> c = addinsert::control_names(state);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].name, "l_Gain");
  // The offset points at the value and not at the name: the first entry starts at 68 and its name
  // takes eight bytes, hence 76. The second starts at 80, hence 88, and it is listed although its
  // name is empty.
  EXPECT_EQ(c[0].offset, 76u);
  EXPECT_EQ(c[1].name, "");
  EXPECT_EQ(c[1].offset, 88u);
}

// Every stored insert record in the step's forms, read with the step's readers.
TEST(addinsert, stored_records_read_with_the_step_readers) {
  std::size_t records = 0;
  for (const auto* table : {&templates::stock_inserts, &templates::further_inserts})
    for (const TemplateRecord& r : *table) {
      // Counted before the content id is looked at, so a record whose id matches none of the
      // branches below is still parsed as a block and still counts towards the total.
      ++records;
      SCOPED_TRACE(r.name);
      const Bytes bytes = ptxtree::template_bytes(r, r.name);
      Tree tree;
      Node* block = tree.block_from_bytes(bytes, static_cast<std::int32_t>(r.content_id));
      // The content id picks the checks: 0x2616 is a whole insert member, 0x1017 a plug-in type
      // entry, 0x2064 a settings file entry.
      if (r.content_id == 0x2616) {
        Node* holder = ptxtree::children_with_id(*block, 0x2615).at(0);
        Node* body = ptxtree::children_with_id(*holder, 0x2613).at(0);
        EXPECT_EQ(ptxtree::raw_data(*ptxtree::insert_type_index(*holder)).size(), 2u);
        const Bytes& state = ptxtree::children_with_id(*body, 0x1038).at(0)->parts.at(0)->data;
        const addinsert::detail::ElckState st = addinsert::detail::read_elck_state(state);
        // Two readers go over the same state, read_elck_state and control_names, and must find the
        // same number of controls. A change to the entry layout in one of them shows up here.
        EXPECT_FALSE(st.controls.empty());
        EXPECT_EQ(addinsert::control_names(state).size(), st.controls.size());
        // An ASSERT, because the lines below index parts 2 to 4 directly. With fewer parts they
        // would read past the end.
        ASSERT_EQ(body->parts.size(), 5u);
        EXPECT_EQ(compat::hex(body->parts[2]->data), "0100ffff");
        const Bytes& key = body->parts[3]->parts.at(0)->data;
        EXPECT_EQ(key.size(), 59u);
        EXPECT_EQ(compat::hex(key.substr(0, 8)), "ffff010100000000");
        EXPECT_EQ(body->parts[4]->data.size(), 326u);
        EXPECT_EQ(body->parts[4]->data[0], 1);
        EXPECT_EQ(body->parts[4]->data[65], 0);
        EXPECT_EQ(compat::hex(block->parts.at(1)->data), "00");
        EXPECT_EQ(compat::hex(block->parts.at(2)->parts.at(0)->data), "00000000");
      } else if (r.content_id == 0x1017) {
        const plugstate::TypeBlockInfo info = plugstate::read_type_block(*block);
        EXPECT_EQ(info.first, 3);
        EXPECT_EQ(info.codes.size(), 12u);
      } else if (r.content_id == 0x2064) {
        // The file's name must occur exactly twice in the record's bytes. Were there a third
        // place, a step that renames the file in two would leave an old name behind. The search
        // goes on from one byte after each hit.
        const std::string file = plugstate::read_block_text(*block);
        std::size_t count = 0;
        for (std::size_t at = bytes.find(file); at != Bytes::npos; at = bytes.find(file, at + 1))
          ++count;
        EXPECT_EQ(count, 2u) << file;
        // settings_file rewrites the entry's folders in place in the tree. Reading the name again
        // afterwards shows that the file name itself is left as it was.
        addinsert::settings_file(*block, "/nowhere/S", false, "");
        EXPECT_EQ(plugstate::read_block_text(*block), file);
      }
    }
  // Pins the size of the two tables together, so the loop above cannot pass by running over empty
  // or shortened ones. A record added to either table needs this number changed.
  EXPECT_EQ(records, 20u);
  // The EQ3 7-Band state is the one Pro Tools wrote in the public-domain session.
  if (testing::fixtures_dir().empty()) return;
  // The offset 49 steps over five block headers of nine bytes (three opening bytes, four of
  // length, two of content id, as type_block below builds them) and two runs of two bytes. What
  // follows is the state's first 16 bytes and then the 12 code bytes.
  const Bytes eq3 = ptxtree::template_bytes(templates::stock_inserts[0], "EQ3");
  EXPECT_EQ(compat::hex(eq3.substr(9 + 9 + 9 + 2 + 9 + 2 + 9, 28)),
            compat::hex(Bytes("\x01\0\0\0\x58\x02\0\0\0\0\x02\x58\xff\xff\xff\xff", 16) +
                        "Digi47e37emr"));
}

TEST(addinsert, settings_file_paths) {
  Tree tree;
  Node* entry = tree.block_from_bytes(
      ptxtree::template_bytes(addinsert::detail::insert_record("EQ3_FILE"), "f"), 0x2064);
  // A session folder off any drive: both lists take the default folders.
  addinsert::settings_file(*entry, "/tmp/S", false, "");
  // Taken after the call, so it sees the rewritten run. The reference points into the tree.
  const Bytes& place = entry->parts[0]->parts[0]->data;
  EXPECT_NE(place.find(ptxtree::write_pt_string("quorvel") + ptxtree::write_pt_string("AAX")),
            Bytes::npos);
  // Six bytes are enough for the drive: write_pt_string puts four bytes in front of the text, and
  // "C:" adds two.
  EXPECT_EQ(place.substr(0, 6), ptxtree::write_pt_string("C:"));
  // A 0x102a run that ends 00 00 00 01 is refused.
  Bytes& where = entry->parts[2]->parts[0]->data;
  where.back() = 1;
  // The byte was changed through a reference into the tree, so the same entry that was accepted a
  // moment ago is now refused. The tail is checked before the step trusts its position in the run.
  EXPECT_EQ(testing::failure_of([&] { addinsert::settings_file(*entry, "/tmp/S", false, ""); }),
            "Refuse: a settings file's 0x102a run does not end as taught");
}

// TestPTX: the empty members, then EQ3 on monoTone and COMP on stereoTone with their notes.
TEST(addinsert, test_ptx_lines) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  const Bytes in = fixture_bytes("ptx/TestPTX.ptx");
  {
    Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, in, plain);
    // Each member of the 0x2627 blocks must equal this record byte for byte. That is what makes
    // "the empty member replaced" in the notes below true, since the step can tell a free place by
    // comparing with it.
    const Bytes empty = ptxtree::template_bytes(addinsert::detail::insert_record("EMPTY"), "e");
    std::size_t members = 0;
    for (Node* b : ptxtree::walk(*tree.find_top_level(0x2624)))
      if (b->ctype == 0x2627)
        for (Node* m : ptxtree::child_blocks(*b)) {
          EXPECT_EQ(ptxtree::serialize_block(*m), empty);
          ++members;
        }
    EXPECT_EQ(members, 22u);
  }
  std::vector<std::string> lines;
  // The first insert into a session with no plug-in types gives three notes: the member replaced,
  // the type added and the settings file added.
  const Bytes one = addinsert::write_inserts(in, {{"monoTone", "EQ3", {}, {}}}, "/tmp/S", "", lines);
  const std::vector<std::string> first{
      "insert a of 'monoTone': the empty member replaced by Pro Tools' own EQ3 7-Band insert, "
      "type 0, settings file 0 (defaults)",
      "plug-in types: 'EQ3 7-Band' added at place 0 of 1",
      "settings files: 'Digi47e37emrFact.tfx' added at place 0"};
  EXPECT_EQ(lines, first);
  lines.clear();
  // Works on the output of the first call, so both lists already hold EQ3. Types are sorted and
  // "Dyn3" comes before "EQ3", so the new type takes place 0, EQ3 moves from 0 to 1 and the insert
  // that named it is renumbered. Settings files are appended, so the new one takes place 1. The
  // insert therefore names type 0 but file 1.
  const Bytes two = addinsert::write_inserts(
      one, {{"stereoTone", "COMP", dict({{"d_sldC", PlugValue::of_float(-20.0)}}), {}}}, "/tmp/S", "",
      lines);
  const std::vector<std::string> second{
      "insert a of 'stereoTone': the empty member replaced by Pro Tools' own stereo Dyn3 "
      "Compressor/Limiter insert, type 0, settings file 1; d_sldC=-20",
      "plug-in types: 'Dyn3 Compressor/Limiter' added at place 0 of 2; 1 insert(s) that named a "
      "later type moved up one",
      "settings files: 'Digidn3cCSRTFact.tfx' added at place 1"};
  EXPECT_EQ(lines, second);
  // The first insert still reads as EQ3 7-Band although its type moved from place 0 to 1. Without
  // the renumbering it would now read as the compressor.
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(two);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].type_name, "EQ3 7-Band");
  EXPECT_EQ(read[1].type_name, "Dyn3 Compressor/Limiter");
  EXPECT_EQ(read[1].type_codes, "Digidn3cCSRT");
  // A second EQ3 elsewhere names the type and file already there.
  lines.clear();
  // COMP goes on stereoTone a second time. Its type and its settings file are both listed already,
  // so the one note is the insert's own.
  addinsert::write_inserts(two, {{"stereoTone", "COMP", {}, {}}}, "/tmp/S", "", lines);
  EXPECT_EQ(lines.size(), 1u);
}

TEST(addinsert, fool_me_inserts) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  const Bytes in = fixture_bytes("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  // An empty filter returns all inserts that can be read. A filter that is not empty is matched
  // against the plug-in's type name.
  const std::vector<addinsert::TrackInsert> all = addinsert::read_track_inserts(in, "");
  EXPECT_EQ(all.size(), 17u);
  std::map<std::string, int> by_type;
  for (const auto& i : all) ++by_type[i.type_name];
  EXPECT_EQ(by_type.size(), 5u);
  int thirteen = 0;
  // The comparison adds 1 for a type with thirteen inserts. With 17 inserts, five types and
  // exactly one of them at 13, the other four types have one insert each.
  for (const auto& [name, count] : by_type) thirteen += count == 13;
  EXPECT_EQ(thirteen, 1);
  EXPECT_EQ(addinsert::read_track_inserts(in, "EQ3").size(), 0u);
  // Its two EQ3 7-Band inserts sit in 0x2617 members, which the step was not taught.
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, in, plain);
  // Counts the EQ3 inserts by walking the blocks directly, without the step's reader. It shows
  // that the zero found above comes from the kind of member they sit in, not from the session
  // having none. The plug-in's codes are the 12 bytes from byte 16 of the state.
  std::size_t eq3 = 0;
  for (Node* b : ptxtree::walk(*tree.find_top_level(0x2624)))
    if (b->ctype == 0x2617)
      for (Node* inner : ptxtree::walk(*b))
        if (inner->ctype == 0x1038 && inner->parts.size() == 1 &&
            inner->parts[0]->data.compare(16, 12, "Digi47e37emr") == 0)
          ++eq3;
  EXPECT_EQ(eq3, 2u);
}

// The refusals: each leaves no bytes, and IN unchanged.
TEST(addinsert, refusals) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  const Bytes in = fixture_bytes("ptx/TestPTX.ptx");
  const Bytes copy = in;
  std::vector<InsertWant> ten;
  // Ten is the number of inserts one track takes. The same list is used twice: with one more it is
  // the first refusal, and as it stands it must succeed at the end.
  for (int i = 0; i < 10; ++i) ten.push_back({"monoTone", "EQ3", {}, {}});
  std::vector<InsertWant> eleven = ten;
  eleven.push_back({"monoTone", "EQ3", {}, {}});
  struct Case {
    std::vector<InsertWant> wants;
    const char* message;
  };
  // A wrong request gives a message that starts with "Refuse:", while a control value of the wrong
  // kind, such as bytes for d_sldC, gives "Crash: TypeError". The messages are compared whole,
  // with the lists of plug-ins and controls inside them, so adding a plug-in or a control changes
  // the expected text here.
  const std::vector<Case> cases{
      {eleven, "Refuse: 'monoTone' has no free insert after its last one"},
      {{{"stereoTone", "EQ1", {}, {}}},
       "Refuse: 'stereoTone' is a stereo track, and the stereo EQ3 1-Band was not cut"},
      {{{"monoTone", "EQ3", dict({{"__key", PlugValue::of_bytes("x")}}), {}}},
       "Refuse: a key input is written on Dyn3 or a taught plug-in only, not EQ3 7-Band"},
      {{{"monoTone", "EQ9", {}, {}}}, "Refuse: no plug-in 'EQ9' (one of COMP, EQ1, EQ3, GATE, Q3)"},
      {{{"monoTone", "EQ3", {}, {"mute"}}},
       "Refuse: an insert's flags are bypass and inactive, not ['mute']"},
      {{{"nothing", "EQ3", {}, {}}}, "Refuse: 0 tracks are named 'nothing'"},
      {{{"monoTone", "COMP", dict({{"d_none", PlugValue::of_float(1)}}), {}}},
       "Refuse: Dyn3 Compressor/Limiter holds no control named 'd_none' (it holds d_sldG d_sld2 "
       "d_sld1 d_sld3 d_sldD d_sldC l_Phse d_HiFF l_HiRG l_HiFE d_LoFF l_LoRG l_LoFE l_sldE)"},
      {{{"monoTone", "COMP", dict({{"l_Phse", PlugValue::of_float(0.5)}}), {}}},
       "Refuse: Dyn3 Compressor/Limiter's control 'l_Phse' takes a whole number, not 0.5"},
      {{{"monoTone", "COMP", dict({{"d_sldC", PlugValue::of_bytes("x")}}), {}}},
       "Crash: TypeError: a control's value is not a number"},
      {{{"monoTone", "TAUGHT", dict({{"__shown", PlugValue::of_text("Caf\xc3\xa9")},
                                     {"__state", PlugValue::of_bytes("s")}}),
         {}}},
       "Refuse: the plug-in 'Caf\xc3\xa9' of insert 1 asked for 'monoTone' has a name that is not "
       "ASCII, which a session cannot list"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(testing::failure_of([&] { addinsert::write_inserts(in, c.wants, "/tmp/S", "", lines); }),
              c.message);
    // A refused single insert leaves no notes. With eleven, notes for the inserts taken before the
    // failing one may already be there, so a caller must not read notes as a sign of success.
    EXPECT_TRUE(lines.empty() || c.wants.size() > 1);
  }
  // Ten fit.
  std::vector<std::string> lines;
  EXPECT_EQ(addinsert::read_insert_types(addinsert::write_inserts(in, ten, "/tmp/S", "", lines)).size(),
            10u);
  EXPECT_EQ(in, copy);
}

// The I/O path of that width, for keys.
const IoPathName* path_of(const std::vector<IoPathName>& paths, std::uint32_t channels) {
  // The first path of that width wins, and the result points into the caller's vector, so the
  // vector must outlive it. A width with no path gives null, which callers check with ASSERT_NE.
  for (const IoPathName& p : paths)
    if (p.channels == channels) return &p;
  return nullptr;
}

// End to end: the session faltrix writes for a project made here, with an aux and a master
// added by their steps, takes EQ3, a keyed COMP, a bypassed and inactive GATE with a lane and Q3.
TEST(addinsert, end_to_end_on_a_converted_session) {
  const testing::TempDir tmp;
  const fs::path dir = tmp.path();
  const fs::path folder = dir / "out" / "S";
  // The three steps feed each other: the converted session gains the aux, that result gains the
  // master, and the inserts go into the last one. The insert step is thereby tried on tracks that
  // other steps wrote.
  const Bytes written = testing::converted_gtr_keys(dir, folder);
  ASSERT_FALSE(written.empty());
  addaux::AuxTrackReport aux;
  const Bytes with_aux = addaux::add_aux(written, "Verb", 2, aux);
  addmaster::MasterTrackReport master;
  const Bytes in = addmaster::add_master(with_aux, "Master 1", 0, master);

  Tree paths_tree;
  Bytes plain;
  ptxtree::load_or_raise(paths_tree, in, plain);
  // Kept for the whole test, since mono and, further down, wide point into this vector.
  const std::vector<IoPathName> paths = sessread::io_path_names(paths_tree);
  const IoPathName* mono = path_of(paths, 1);
  ASSERT_NE(mono, nullptr);

  const PlugLane lane = lane_of("Threshold", 2, "d_sldC", 0.25, {{0, 0.5}, {48000, 0.75}});
  const Bytes doc = "FFBS" + Bytes(40, '\x01');
  // One call with four tracks and four different plug-ins. The key is asked for by the path's name
  // alone; the step has to find that path's number and id itself, which check_member confirms
  // below. The GATE's flags are given with "inactive" first.
  const std::vector<InsertWant> wants{
      {"Gtr", "EQ3", {}, {}},
      {"Keys", "COMP",
       dict({{"d_sldC", PlugValue::of_float(-20)}, {"__key", PlugValue::of_bytes(mono->name)}}),
       {}},
      {"Verb", "GATE", dict({{"__lanes", PlugValue::of_lanes({lane})}}), {"inactive", "bypass"}},
      {"Master 1", "Q3", dict({{"__doc", PlugValue::of_bytes(doc)}}), {}},
  };
  std::vector<std::string> lines;
  const Bytes out = addinsert::write_inserts(in, wants, folder.string(), "", lines);
  {
    Tree tree;
    Bytes p;
    // load_proven is stricter than the load_or_raise used elsewhere in this test, so the written
    // bytes go through it before anything is read from them. "no failure" is what failure_of
    // returns when nothing was thrown.
    EXPECT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, out, p); }), "no failure");
  }
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(out);
  ASSERT_EQ(read.size(), 4u);
  std::map<std::string, const addinsert::InsertReading*> by_track;
  // Keyed by track name so that the checks do not depend on the order the inserts are read in. The
  // pointers refer to elements of read, which is not changed afterwards.
  for (const auto& r : read) by_track[r.track_name] = &r;
  EXPECT_EQ(by_track.at("Gtr")->type_name, "EQ3 7-Band");
  EXPECT_EQ(by_track.at("Keys")->type_codes, "Digidn3cCSRT");
  EXPECT_TRUE(by_track.at("Verb")->bypassed);
  EXPECT_TRUE(by_track.at("Verb")->inactive);
  // The Pro-Q 3 state is not read control by control, so state_read is false, yet its type name is
  // still found.
  EXPECT_FALSE(by_track.at("Master 1")->state_read);
  EXPECT_EQ(by_track.at("Master 1")->type_name, "FabFilter Pro-Q 3");
  Tree tree;
  ptxtree::load_or_raise(tree, out, plain);
  std::int32_t number = 0;
  Bytes id, name;
  // check_member has three outcomes: true, with number, id and name filled in, for an insert with
  // a key; false for an insert without one (Gtr, member 0); and a refusal when the member holds no
  // insert (Gtr, member 1).
  ASSERT_TRUE(addinsert::check_member(tree, "Keys", 0, number, id, name));
  EXPECT_EQ(number, mono->ordinal);
  EXPECT_EQ(id, mono->id);
  EXPECT_EQ(name, mono->name);
  EXPECT_FALSE(addinsert::check_member(tree, "Gtr", 0, number, id, name));
  EXPECT_EQ(testing::failure_of([&] { addinsert::check_member(tree, "Gtr", 1, number, id, name); }),
            "Refuse: member 1 of b'Gtr' is not an insert");
  // The filter "Dyn3" matches both the compressor on Keys and the gate on Verb, so part of the
  // type name is enough.
  EXPECT_EQ(addinsert::read_track_inserts(out, "Dyn3").size(), 2u);
  // The settings files name the session's folder from the volume down, as the run named it.
  std::size_t from_volume = 0;
  for (Node* entry : ptxtree::children_with_id(*tree.plugin_lists().second, 0x2064))
    from_volume += entry->parts[2]->parts[0]->data.find("Macintosh HD") != Bytes::npos;
  // Four plug-ins of different types bring four settings files, and the folder run of each must
  // name the volume.
  EXPECT_EQ(from_volume, 4u);

  // A key from a stereo path is refused.
  const IoPathName* wide = path_of(paths, 2);
  ASSERT_NE(wide, nullptr);
  {
    // The path exists in this session but has two channels, so the refusal is about its width. The
    // expected name goes through the same cleaning and quoting as the message.
    EXPECT_EQ(testing::failure_of([&] {
                addinsert::write_inserts(
                    in, {{"Keys", "COMP", dict({{"__key", PlugValue::of_bytes(wide->name)}}), {}}},
                    folder.string(), "", lines);
              }),
              "Refuse: the I/O setup declares no MONO path named " +
                  compat::repr_str(compat::utf8_clean(wide->name)));
  }
}

// The diagnostic switch: with "first" or "tail" an insert asked inactive reads back active.
TEST(addinsert, try_inactive_modes) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  const Bytes in = fixture_bytes("ptx/TestPTX.ptx");
  // The mode is matched with its case: "First" is not a mode, so that insert stays inactive as
  // asked. setenv changes the environment of the whole process, so the unset after the loop keeps
  // the mode out of later tests.
  for (const char* mode : {"first", "tail", "First"}) {
    ::setenv("ADDINSERT_TRY_INACTIVE", mode, 1);
    std::vector<std::string> lines;
    const Bytes out =
        addinsert::write_inserts(in, {{"monoTone", "EQ3", {}, {"inactive"}}}, "/tmp/S", "", lines);
    EXPECT_EQ(addinsert::read_insert_types(out).at(0).inactive, std::string(mode) == "First") << mode;
    // An insert that does not ask to be inactive must still be written while the switch is set.
    const Bytes plain_ok =
        addinsert::write_inserts(in, {{"monoTone", "EQ3", {}, {}}}, "/tmp/S", "", lines);
    EXPECT_FALSE(plain_ok.empty());
  }
  ::unsetenv("ADDINSERT_TRY_INACTIVE");
}

// A type list out of order takes no new type, yet still lends the types it holds.
TEST(addinsert, types_out_of_order) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  std::vector<std::string> lines;
  const Bytes two = addinsert::write_inserts(
      fixture_bytes("ptx/TestPTX.ptx"),
      {{"monoTone", "EQ3", {}, {}}, {"monoTone", "COMP", {}, {}}}, "/tmp/S", "", lines);
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, two, plain);
  Node* types = tree.plugin_lists().first;
  // One leading part and the two types. The swap below needs exactly this shape, otherwise it
  // would exchange something other than the two type entries.
  ASSERT_EQ(types->parts.size(), 3u);
  // The step wrote the Dyn3 type before the EQ3 one. Exchanging them gives a list out of order,
  // and saving it makes a session to offer to the step again.
  std::swap(types->parts.mut()[1], types->parts.mut()[2]);
  const Bytes swapped = ptxtree::save_or_raise(tree);
  // GATE is not in the list yet, so it would need a place in an order that does not hold, and the
  // step refuses instead of guessing one.
  EXPECT_EQ(testing::failure_of([&] {
              addinsert::write_inserts(swapped, {{"stereoTone", "GATE", {}, {}}}, "/tmp/S", "", lines);
            }),
            "Refuse: the session's list of plug-in types is not in order of name and codes: where a "
            "new type goes in such a list was not taught");
  lines.clear();
  // COMP is listed already, so no place has to be found and the order does not matter. The single
  // note shows that neither list grew.
  addinsert::write_inserts(swapped, {{"monoTone", "COMP", {}, {}}}, "/tmp/S", "", lines);
  EXPECT_EQ(lines.size(), 1u);
}

// A taught multi-mono insert handed over whole, with a lane: the lane is read back from the
// 0x2618 member, and a taught plug-in with no settings file names file 65535.
TEST(addinsert, taught_multi_mono_with_a_lane) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  // A multi-mono member: the EQ3 7-Band member under the content id 0x2618, with the mono type.
  Bytes slot = ptxtree::template_bytes(addinsert::detail::insert_record("EQ3_SLOT"), "slot");
  // Byte 7 is the low byte of the content id, after three opening bytes and four of length. The id
  // is stored low byte first, so 0x16 becomes 0x18 and 0x2616 becomes 0x2618.
  slot[7] = 0x18;
  const Bytes type = ptxtree::template_bytes(addinsert::detail::insert_record("EQ3_TYPE"), "type");
  const Bytes state = Bytes(1, '\x01') + Bytes(40, 's');
  const PlugLane lane = lane_of("Gain", 1, "gain", 0.5, {{0, 0.5}, {100, 1.0}});
  const std::string shown = "EQ3 7-Band";
  const PlugDict values = dict({{"__state", PlugValue::of_bytes(state)},
                                {"__type", PlugValue::of_bytes(type)},
                                {"__file", PlugValue::none()},
                                {"__shown", PlugValue::of_text(shown)},
                                {"__slot", PlugValue::of_bytes(slot)},
                                {"__lanes", PlugValue::of_lanes({lane})}});
  std::vector<std::string> lines;
  Bytes out;
  // ASSERT stops the test here with the failure's text, since all that follows reads out or lines.
  ASSERT_EQ(testing::failure_of([&] {
              out = addinsert::write_inserts(fixture_bytes("ptx/TestPTX.ptx"),
                                             {{"stereoTone", "TAUGHT", values, {"bypass"}}},
                                             "/tmp/S", "", lines);
            }),
            "no failure");
  ASSERT_FALSE(lines.empty());
  // Nothing in the request says multi-mono; the step has to take it from the content id of the
  // member handed over.
  EXPECT_NE(lines[0].find("multi-mono"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(", BYPASSED, type 0, settings file 65535; Pro Tools' own state of "),
            std::string::npos)
      << lines[0];
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(out);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0].bypassed);

  // A member whose lanes come first holds its bypass mark last: written and read there.
  Tree member_tree;
  Node* member = member_tree.block_from_bytes(slot, 0x2618);
  // Moves the first two parts behind the rest, so the 0x2614 block that was third comes first. The
  // assertion below confirms it, because the bypass check means something only for a member in
  // that order.
  std::rotate(member->parts.mut().begin(), member->parts.mut().begin() + 2, member->parts.mut().end());
  ASSERT_EQ(member->parts[0]->ctype, 0x2614);
  PlugDict first = values;
  // Reuses the other values but replaces the member with the rearranged one. The lane is taken
  // out, so this second write tries the place of the bypass mark by itself.
  first.set("__slot", PlugValue::of_bytes(ptxtree::serialize_block(*member)));
  first.pop("__lanes");
  const Bytes out2 = addinsert::write_inserts(fixture_bytes("ptx/TestPTX.ptx"),
                                              {{"stereoTone", "TAUGHT", first, {"bypass"}}},
                                              "/tmp/S", "", lines);
  EXPECT_TRUE(addinsert::read_insert_types(out2).at(0).bypassed);
}

// Both flags name BYPASSED first; a mono track asked as on two channels takes the stereo EQ3.
TEST(addinsert, flags_and_two_channel_chains) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  const Bytes in = fixture_bytes("ptx/TestPTX.ptx");
  std::vector<std::string> lines;
  // The flags come in as inactive, bypass, bypass. The note has BYPASSED once and before INACTIVE,
  // so neither the order nor a repeat in the request shows in it.
  const Bytes out = addinsert::write_inserts(
      in,
      {{"monoTone", "EQ3", dict({{"__chain2", PlugValue::of_bool(true)}}), {"inactive", "bypass", "bypass"}}},
      "/tmp/S", "", lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "insert a of 'monoTone': the empty member replaced by Pro Tools' own stereo EQ3 7-Band "
            "insert, BYPASSED, made INACTIVE, type 0, settings file 0 (defaults)");
  // The file is named after the stereo codes, Digi47e37esr, where the mono plug-in has
  // Digi47e37emr.
  EXPECT_EQ(lines[2], "settings files: 'Digi47e37esrFact.tfx' added at place 0");
  EXPECT_EQ(addinsert::read_insert_types(out).at(0).type_codes, "Digi47e37esr");
  // With __chain2 set the mono track is treated as stereo throughout, so the refusal calls it a
  // stereo track too.
  EXPECT_EQ(testing::failure_of([&] {
              addinsert::write_inserts(
                  in, {{"monoTone", "EQ1", dict({{"__chain2", PlugValue::of_bool(true)}}), {}}},
                  "/tmp/S", "", lines);
            }),
            "Refuse: 'monoTone' is a stereo track, and the stereo EQ3 1-Band was not cut");
}

// An empty lane list and a key of kind none ask for nothing: the insert reads back as asked.
TEST(addinsert, empty_lanes_and_no_key) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  std::vector<std::string> lines;
  // Both entries are present but ask for nothing, so no lane and no key may appear in the note.
  // The control is given as a whole number, which a d_ control takes as well as a fraction.
  const Bytes out = addinsert::write_inserts(
      fixture_bytes("ptx/TestPTX.ptx"),
      {{"monoTone", "COMP",
        dict({{"__lanes", PlugValue::of_lanes({})}, {"__key", PlugValue::none()},
              {"d_sldC", PlugValue::of_int(-10)}}),
        {}}},
      "/tmp/S", "", lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "insert a of 'monoTone': the empty member replaced by Pro Tools' own Dyn3 "
            "Compressor/Limiter insert, type 0, settings file 0; d_sldC=-10");
  EXPECT_EQ(addinsert::read_insert_types(out).size(), 1u);
}

// A taught type entry: 03, the name, the 12 code bytes, one channel in and six carried bytes.
Bytes type_block(const std::string& name, const std::string& codes) {
  // The codes must be exactly 12 bytes, as that field has no length of its own. For "Beta" the run
  // is 1 + (4 + 4) + 12 + 1 + 6 = 28 bytes.
  const Bytes run = Bytes(1, '\x03') + ptxtree::write_pt_string(name) + codes + Bytes(1, '\x01') +
                    Bytes(6, '\0');
  // The length counts the two bytes of the content id as well as the run, hence the + 2: a run of
  // 28 gives 30, and the whole block is 3 + 4 + 2 + 28 = 37 bytes. Without it a reader would stop
  // two bytes short.
  return Bytes("\x5a\x06\x00", 3) + compat::pack_u32_le(static_cast<std::uint32_t>(run.size() + 2)) +
         Bytes("\x17\x10", 2) + run;
}

// A taught plug-in with the least it needs: 30 bytes of state, its type entry and its shown name.
// With __file none it names settings file 65535 and adds nothing to that list. The name goes in
// twice, in the type block and as __shown.
InsertWant taught_want(const std::string& name, const std::string& codes) {
  return {"monoTone", "TAUGHT",
          dict({{"__state", PlugValue::of_bytes(Bytes(30, 's'))},
                {"__type", PlugValue::of_bytes(type_block(name, codes))},
                {"__file", PlugValue::none()},
                {"__shown", PlugValue::of_text(name)}}),
          {}};
}

// Types enter the list in order of name (A-Z lowered), codes and first byte; the inserts that
// name a type behind the new one are renumbered.
TEST(addinsert, types_enter_their_sorted_place) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP();
  std::vector<std::string> lines;
  // The names are already in order once lowered, so the three types take places 0, 1 and 2, as do
  // the three inserts of monoTone.
  const Bytes three = addinsert::write_inserts(
      fixture_bytes("ptx/TestPTX.ptx"),
      {taught_want("Alpha", "AAAAAAAAAAAA"), taught_want("beta", "BBBBBBBBBBBB"),
       taught_want("Gamma", "CCCCCCCCCCCC")},
      "/tmp/S", "", lines);
  lines.clear();
  const Bytes four = addinsert::write_inserts(three, {taught_want("Beta", "DDDDDDDDDDDD")},
                                              "/tmp/S", "", lines);
  // Two notes, the insert's and the type's. There is none for a settings file because the request
  // has no file.
  ASSERT_EQ(lines.size(), 2u);
  // Lowered, "Beta" equals "beta", so the codes decide: D comes after B, which puts it at place 2.
  // Gamma moves from 2 to 3 and its one insert is renumbered; Alpha and beta stay.
  EXPECT_EQ(lines[1],
            "plug-in types: 'Beta' added at place 2 of 4; 1 insert(s) that named a later type "
            "moved up one");
  EXPECT_NE(lines[0].find(", type 2, settings file 65535; Pro Tools' own state of 30 bytes"),
            std::string::npos)
      << lines[0];
  std::vector<std::string> names;
  for (const addinsert::TrackInsert& t : addinsert::read_track_inserts(four, ""))
    names.push_back(t.type_name);
  // The inserts read back in their order on the track, not in the order of the type list, so Beta
  // is last. Gamma in third place shows that its insert follows the type to its new number.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Gamma", "Beta"}));
}

}  // namespace
}  // namespace korrin
