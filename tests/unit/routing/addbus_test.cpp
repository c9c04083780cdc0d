// The I/O setup's path records and the internal bus editor's refusals: the stereo bus names, a
// record's checks and its packing, and sessions the editor does not take.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tracks/ptx_panner.h"
#include "routing/ptx_addbus.h"
#include "routing/ptx_addsend.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_addtracks.h"
#include "runtime/ptx_compat.h"
#include "support/failure.h"
#include "support/loaded_session.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using addbus::PathRecord;

// Builds a record that packs cleanly, so that each case varies only the formats, the channels and
// the name.
PathRecord record(std::int32_t format, std::int32_t second, std::vector<std::int32_t> channels,
                  const Bytes& name = "5.1") {
  PathRecord r;
  r.kind = 2;
  r.format = format;
  r.second_format = second;
  r.name = name;
  // The lengths are given outright because these fields hold zero bytes, at which a plain literal
  // would be cut short.
  r.field_a = Bytes("\x01\0\0\0\0", 5);
  r.path_id = Bytes("\x2a\0\0\0\x01\x02\x03\x04\x05\0\0\0", 12);
  r.field_b = Bytes("\0\0\0\xff\xff\0", 6);
  r.field_d = Bytes(18, '\0');
  r.channels = std::move(channels);
  return r;
}

// Gives the refusal's text, or "read" when the bytes are taken. Only ex::Refuse is caught: a Crash
// passes through and fails the test.
std::string refusal_of(std::string_view bytes) {
  try {
    addbus::read_path_record(bytes, "path 3");
  } catch (const ex::Refuse& e) {
    return e.message;
  }
  return "read";
}

TEST(addbus, stereo_bus_names) {
  struct Case {
    const char* name;
    bool parses;
    const char* n;
    const char* m;
  };
  // The digits come back as text, so "03" keeps its zero. One closing line feed is accepted, as
  // with $ in a Python pattern, but a closing space is not. The prefix is matched by case.
  const Case cases[] = {
      {"Bus 3-4", true, "3", "4"},      {"Bus 03-04", true, "03", "04"},
      {"Bus 3-4\n", true, "3", "4"},    {"Bus 3-4 ", false, "", ""},
      {"Bus -4", false, "", ""},        {"Bus 3-", false, "", ""},
      {"Bus 3_4", false, "", ""},       {"bus 3-4", false, "", ""},
  };
  for (const Case& c : cases) {
    // Fresh strings for each case, so a name that does not parse must leave both empty.
    std::string n;
    std::string m;
    EXPECT_EQ(addbus::parse_bus_name(c.name, n, m), c.parses) << c.name;
    EXPECT_EQ(n, c.n) << c.name;
    EXPECT_EQ(m, c.m) << c.name;
  }
}

TEST(addbus, a_record_packs_back_to_its_bytes_and_its_checks_refuse) {
  const Bytes main = addbus::pack_path_record(record(6, 6, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(main.size(), 126u);
  const Bytes lfe = addbus::pack_path_record(record(0, 0, {6}, "5.1.LFE"));
  // The sizes follow from what is repeated. The name is stored three times, so four more letters
  // add 12 bytes. Each channel takes 4 bytes, a 16-bit number stored twice, so five fewer take
  // away 20: 126 + 12 - 20 = 118.
  EXPECT_EQ(lfe.size(), 118u);
  for (const Bytes& bytes : {main, lfe})
    EXPECT_EQ(addbus::pack_path_record(addbus::read_path_record(bytes, "path 0")), bytes);

  // 7.1 with 14 and 7.0 with 13 read; a stereo path whose second byte is 3 does not.
  EXPECT_EQ(refusal_of(addbus::pack_path_record(record(10, 14, {1, 2, 3, 4, 5, 6, 7, 8}))), "read");
  EXPECT_EQ(refusal_of(addbus::pack_path_record(record(9, 13, {1, 2, 3, 4, 5, 6, 7}))), "read");
  EXPECT_EQ(refusal_of(addbus::pack_path_record(record(1, 3, {1, 2}, "Bus 1-2"))),
            "path 3: b'Bus 1-2' does not repeat its format and channels");
  // Packing accepts an empty channel list; it is the reader that refuses the result.
  EXPECT_EQ(refusal_of(addbus::pack_path_record(record(6, 6, {}))),
            "path 3: the record of b'5.1' is too short");
  // One byte too many is enough for a refusal, because the ending has to stand exactly at the end
  // of the bytes.
  EXPECT_EQ(refusal_of(main + "\xff"),
            "path 3: b'5.1' does not end fe ff, 16 zero bytes, a byte and eight ff");
  Bytes renamed = main;
  // The place is counted from the end of this six-channel record: 126 - 45 = 81. Another number of
  // channels or a change to the closing fields would move it, and the case would then damage
  // something else.
  renamed[main.size() - 45] = 'X';  // the third name's last byte
  EXPECT_EQ(refusal_of(renamed), "path 3: the three names of b'5.1' differ (b'5.1', b'5.X')");
  PathRecord wide = record(6, 6, {70000});
  // A channel is packed into 16 bits, so 70000 does not fit. That ends as a Crash in Python's
  // struct wording, not as a Refuse.
  EXPECT_EQ(testing::failure_of([&] { addbus::pack_path_record(wide); }),
            "Crash: struct.error: 'H' format requires 0 <= number <= 65535");
}

TEST(addbus, sessions_and_requests_the_editor_does_not_take) {
  std::vector<addtracks::NewTrackReport> reports;
  const Bytes in = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}}, reports);
  addbus::BusInfo info;
  // A marker value: if it is still there after the refusals that follow, none of them touched the
  // report.
  info.name = "kept";
  // Checks of IN come before the report is cleared.
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, "Bus 1", "5.1", info); }),
            "Refuse: IN already holds a path named b'Bus 1'");
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, "", "7.1", info); }),
            "Refuse: IN already holds a path named b''");
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, Bytes(24, 'x'), "7.0", info); }),
            "Refuse: IN already holds a path named b'" + std::string(24, 'x') + "'");
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, "Bus 41-42", "5.0", info); }),
            "Refuse: the bus format '5.0' is not one taught (\"2\", \"5.1\", \"7.0\" or \"7.1\")");
  // 9 and 11 are not neighbours, so this is no stereo pair although the name looks like one.
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, "Bus 9-11", "2", info); }),
            "Refuse: b'Bus 9-11' is not a stereo bus name of the form Bus N-M");
  EXPECT_EQ(info.name, "kept");
  // A session without its bus table 0x2603, or whose table misses an entry: a refusal after the
  // report was cleared leaves it part-filled. The shipped template's own table is taken.
  auto is_table = [](const Node* p) { return p->is_block() && p->ctype == 0x2603; };
  // The first callback is given the tree and the second only the index, so the pointer carries the
  // tree over. It is used only while edited() is running.
  Tree* held = nullptr;
  const Bytes no_table = testing::edited(
      in, [&](Tree& tree) { held = &tree; },
      [&](IndexModel& model) {
        // The index entry leads to the table's block, so both must go together; otherwise the
        // index would still point to a block that is no longer in the tree.
        std::erase_if(model, [&](const IndexEntry& e) {
          return e.records.size() == 1 && e.records[0].blocks.size() == 1 &&
                 is_table(e.records[0].blocks[0]);
        });
        std::erase_if(held->parts.mut(), is_table);
      });
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(no_table, "5.1", "5.1", info); }),
            "Refuse: 0 top-level 0x2603");
  // The name asked for is already in the report although the call refused, so after a failure its
  // fields say nothing about a bus having been made.
  EXPECT_EQ(info.name, "5.1");
  const Bytes short_table = testing::edited(in, [](Tree& tree) {
    for (Node* p : tree.parts)
      if (p->is_block() && p->ctype == 0x2603) {
        p->parts.pop_back();
        // The first part holds the count, so it is not counted itself. Of 40 parts 39 remain, and
        // the count becomes 38. The table agrees with itself and is refused only because it falls
        // one short of the 39 busses.
        p->parts[0]->data = compat::pack_u32_le(static_cast<std::uint32_t>(p->parts.size() - 1));
      }
  });
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(short_table, "5.1", "5.1", info); }),
            "Refuse: 0x2603 is not a count and one 0x2602 for each of IN's 39 busses");
  // The same request on the unchanged session goes through, which shows that the two refusals
  // above come from the edits.
  EXPECT_EQ(testing::failure_of([&] { addbus::add_bus(in, "5.1", "5.1", info); }), "no failure");
}

// A session with a single audio track at place 0, so that added returns start at place 1.
Bytes one_audio_track() {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}}, reports);
}

TEST(addbus, mono_returns_on_one_channel_paths) {
  const Bytes in = one_audio_track();
  std::vector<std::string> log;
  // No request: IN proved and written back unchanged, no line.
  EXPECT_EQ(addbus::add_mono_bus(in, {}, log), in);
  EXPECT_TRUE(log.empty());

  const Bytes out = addbus::add_mono_bus(
      in, {{"Left", "Bus 1", -100, 0, false}, {"Right", "Bus 2", 100, -30, true}}, log);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  EXPECT_EQ(testing::tracks_of(out), (std::vector<std::string>{"Gtr:audio", "Left:aux", "Right:aux"}));
  EXPECT_EQ(log, (std::vector<std::string>{"aux 'Left': input 'Bus 1', pan -100, fader +0.0 dB",
                                           "aux 'Right': input 'Bus 2', pan 100, fader -3.0 dB, "
                                           "MUTED"}));

  // What the step reads back, read here on its own: each input names its path with its id and
  // the mono marker 1; the pans and the asked fader stand in their places.
  testing::Loaded back(out);
  const Tree& tree = back.tree;
  const std::vector<Node*>& strips = back.strips;
  const std::vector<IoPathName> paths = sessread::io_path_names(tree);
  const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> want = {
      {"Bus 1", -100, 0}, {"Bus 2", 100, -30}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    const auto& [path, pan, fader] = want[k];
    std::vector<addsend::SendSlotReading> slots;
    bool aux_read = false;
    addsend::AuxInputReading input;
    // The audio track Gtr holds place 0, so request k is read at track k + 1.
    addsend::read_send_slots(tree, 0, true, k + 1, slots, aux_read, input);
    ASSERT_TRUE(aux_read);
    EXPECT_EQ(input.name, path);
    EXPECT_EQ(input.marker, 1);
    for (const IoPathName& p : paths)
      if (p.name == path && p.channels == 1) {
        EXPECT_EQ(input.path_id, p.id);
      }
    const PannerRuns panner = read_panner(*strips[k + 1], "aux", kVolumeLane | kPanLane);
    // Lane 1 of the reading is the pan and lane 0 the volume, both in the units of the request.
    EXPECT_EQ(fader_places(panner, 1, "aux", false), pan);
    EXPECT_EQ(fader_places(panner, 0, "aux", false), fader);
  }
}

TEST(addbus, mono_return_refusals) {
  const Bytes in = one_audio_track();
  std::vector<std::string> log;
  // "Bus 1-2" is a stereo pair's name, and a mono return takes only a path with one channel.
  EXPECT_EQ(testing::failure_of([&] {
              addbus::add_mono_bus(in, {{"Left", "Bus 1-2", 0, 0, false}}, log);
            }),
            "Refuse: the I/O setup declares no one-channel path b'Bus 1-2'");
  EXPECT_EQ(testing::failure_of([&] {
              // The clash is between the two requests, not with the session, whose only track is
              // Gtr. The message still speaks of IN, so names within a call must differ as well.
              addbus::add_mono_bus(in, {{"L", "Bus 1", 0, 0, false}, {"L", "Bus 2", 0, 0, false}},
                                   log);
            }),
            "Refuse: IN already has a track named b'L'");
  // The first request of the refused pair was fine on its own, yet it leaves no line: the log
  // gains nothing from a call that fails.
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace korrin
