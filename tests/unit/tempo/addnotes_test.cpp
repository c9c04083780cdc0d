// The notes element: the planned comments written as None memory locations into sessions of
// one and several tracks, beside the locations a session holds, the first copy of a comment cut
// at a character boundary, the proof of the written session, the refusals and notes, and a
// project with notes converted end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/project_models.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tempo/ptx_addnotes.h"
#include "tempo/ptx_locations.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

Bytes with_tracks(int count) {
  std::vector<addtracks::PlannedTrack> tracks;
  for (int i = 0; i < count; ++i) tracks.push_back({"T" + std::to_string(i + 1), 1});
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), tracks, reports);
}

NotesPlan plan_of(std::vector<std::pair<std::string, std::string>> locations) {
  NotesPlan plan;
  plan.locations = std::move(locations);
  plan.text = "the text";
  plan.summary = "the summary";
  return plan;
}

// The message of the refusal the call throws; "no failure" when it returns.
std::string refusal(const std::function<void()>& f) {
  const std::string failure = testing::failure_of(f);
  return failure.rfind("Refuse: ", 0) == 0 ? failure.substr(8) : failure;
}

// The session's memory locations as the readers see them.
struct Held {
  Tree tree;
  Node* list = nullptr;
  std::vector<Node*> locations;
};

void read_list(const Bytes& session, Held& held) {
  ptxtree::load_tree_or_raise(session, held.tree);
  held.list = marker_count(held.tree, held.locations);
}

const Bytes& run_of(const Node& location, std::size_t part) { return location.parts[part]->data; }

// The first copy of the comment in a None location's first run.
Bytes first_copy(const Node& location, std::uint64_t tracks) {
  const Bytes& r0 = run_of(location, 0);
  std::uint64_t end = 0;
  return read_comment_run(r0, ptxtree::read_pt_string(r0, 6).end + 66 + tracks + 9, "test", end);
}

Bytes guid_of(const Node& location, std::uint64_t tracks) {
  const Bytes& r2 = run_of(location, tracks + 1);
  return r2.substr(r2.size() - 28, 16);
}

TEST(addnotes, one_location_on_a_session_of_one_track) {
  const Bytes in = with_tracks(1);
  const Bytes out = addnotes_write(in, plan_of({{"Project notes", "a\nb\nc"}}));
  Held held;
  read_list(out, held);
  // [u32 1][the location][8 zero bytes].
  ASSERT_EQ(held.list->parts.size(), 3u);
  EXPECT_EQ(run_of(*held.list, 0), testing::le32(1));
  EXPECT_EQ(run_of(*held.list, 2), Bytes(8, '\0'));
  ASSERT_EQ(held.locations.size(), 1u);
  const Node& location = *held.locations[0];
  const LocationComment read = read_location_comment(location, "OUT");
  EXPECT_EQ(read.number, 1);
  EXPECT_EQ(read.name, "Project notes");
  EXPECT_EQ(read.comment, "a\nb\nc");
  EXPECT_EQ(first_copy(location, 1), "a\nb\nc");
  EXPECT_EQ(run_of(location, 0).substr(2, 4), Bytes("\x23\0\0\0", 4));
  // The stored location's GUID is never reused; the marker byte is left as it was (0).
  Tree scratch;
  const Node* stored = scratch.template_block(templates::marker_note[1], "0x2077");
  EXPECT_NE(guid_of(location, 1), guid_of(*stored, 1));
  EXPECT_EQ(guid_of(location, 1).find('\x5a'), Bytes::npos);
  EXPECT_EQ(marker_flag_run(held.tree, 0)->data[6], 0);
  // The same IN and plan give the same OUT.
  EXPECT_EQ(addnotes_write(in, plan_of({{"Project notes", "a\nb\nc"}})), out);
}

TEST(addnotes, a_session_of_three_tracks_and_long_comments) {
  const std::string long_comment(600, 'x');
  // 254 ASCII bytes, then a 2-byte character across byte 255: the first copy stops before it.
  const std::string straddling = std::string(254, 'y') + "\xc3\xa9" + std::string(100, 'z');
  const Bytes out = addnotes_write(
      with_tracks(3), plan_of({{"Project notes 1 of 2", long_comment}, {"Project notes 2 of 2", straddling}}));
  Held held;
  read_list(out, held);
  ASSERT_EQ(held.locations.size(), 2u);
  EXPECT_EQ(run_of(*held.list, 0), testing::le32(2));
  for (std::size_t i = 0; i < 2; ++i) {
    const Node& location = *held.locations[i];
    std::vector<std::uint32_t> ids;
    std::uint64_t k = 0;
    ASSERT_TRUE(location_child_ids(location, ids, k));
    EXPECT_EQ(k, 3u);
    const Bytes& r0 = run_of(location, 0);
    const std::uint64_t d = ptxtree::read_pt_string(r0, 6).end;
    EXPECT_EQ(compat::struct_unpack_u32_le(r0, d + 66), 3u);
    EXPECT_EQ(r0.substr(d + 70, 3), Bytes(3, '\0'));
    EXPECT_EQ(compat::struct_unpack_u32_le(r0, r0.size() - 4), 3u);
    EXPECT_EQ(read_location_comment(location, "OUT").number, static_cast<std::int32_t>(i + 1));
  }
  EXPECT_EQ(read_location_comment(*held.locations[0], "OUT").comment, long_comment);
  EXPECT_EQ(first_copy(*held.locations[0], 3), long_comment.substr(0, 255));
  EXPECT_EQ(read_location_comment(*held.locations[1], "OUT").comment, straddling);
  EXPECT_EQ(first_copy(*held.locations[1], 3), straddling.substr(0, 254));
  EXPECT_NE(guid_of(*held.locations[0], 3), guid_of(*held.locations[1], 3));
}

TEST(addnotes, new_locations_follow_those_the_session_holds) {
  const Bytes first = addnotes_write(with_tracks(1), plan_of({{"Project notes", "one"}}));
  // The held location renumbered 7: the new ones are 8 and 9, after it in the list.
  Tree tree;
  ptxtree::load_tree_or_raise(first, tree);
  std::vector<Node*> list;
  marker_count(tree, list);
  list[0]->parts[0]->data.replace(0, 2, testing::le16(7));
  const Bytes in = ptxtree::save_or_keyerror(tree);
  const Bytes out = addnotes_write(in, plan_of({{"A", "two"}, {"B", "three"}}));
  Held held;
  read_list(out, held);
  ASSERT_EQ(held.locations.size(), 3u);
  EXPECT_EQ(read_location_comment(*held.locations[0], "OUT").comment, "one");
  EXPECT_EQ(read_location_comment(*held.locations[0], "OUT").number, 7);
  EXPECT_EQ(read_location_comment(*held.locations[1], "OUT").number, 8);
  EXPECT_EQ(read_location_comment(*held.locations[2], "OUT").number, 9);
  EXPECT_EQ(read_location_comment(*held.locations[2], "OUT").name, "B");
  EXPECT_NE(guid_of(*held.locations[1], 1), guid_of(*held.locations[0], 1));

  // A held location numbered 65535 leaves no number for a new one.
  list[0]->parts[0]->data.replace(0, 2, testing::le16(65535));
  const Bytes full = ptxtree::save_or_keyerror(tree);
  EXPECT_EQ(refusal([&] { addnotes_write(full, plan_of({{"A", "x"}})); }),
            "more than 65535 memory locations");
  // A held location of a kind not taught is refused by the marker reader.
  list[0]->parts[0]->data.replace(2, 4, Bytes("\x07\0\0\0", 4));
  const Bytes odd = ptxtree::save_or_keyerror(tree);
  EXPECT_EQ(refusal([&] { addnotes_write(odd, plan_of({{"A", "x"}})); }),
            "IN: a marker's first run starts ffff07000000");
}

TEST(addnotes, the_plan_and_the_session_refused) {
  const Bytes in = with_tracks(1);
  struct Case {
    std::string name;
    std::string comment;
    std::string refusal;
  };
  for (const Case& c : std::vector<Case>{
           {"", "x", "a location named 0 bytes holding a comment of 1 bytes"},
           {std::string(256, 'n'), "x", "a location named 256 bytes holding a comment of 1 bytes"},
           {"N", std::string(1000, 'c'), "a location named 1 bytes holding a comment of 1000 bytes"},
       })
    EXPECT_EQ(refusal([&] { addnotes_write(in, plan_of({{c.name, c.comment}})); }), c.refusal);
  EXPECT_EQ(refusal([&] { addnotes_write(in, plan_of({{std::string(255, 'n'), std::string(999, 'c')}})); }),
            "no failure");
  EXPECT_EQ(refusal([&] { addnotes_write(testing::shipped_empty(), plan_of({{"A", "x"}})); }),
            "IN holds no track: a memory location's per-track part was taught on sessions with "
            "tracks only");
}

// The proof refuses an OUT that is not the edit of IN by the plan.
TEST(addnotes, the_written_session_is_proved_against_the_plan) {
  const Bytes in = addnotes_write(with_tracks(1), plan_of({{"Project notes", "held"}}));
  const std::string comment = std::string(254, 'y') + "\xc3\xa9";
  const NotesPlan plan = plan_of({{"Project notes", comment}});
  const Bytes out = addnotes_write(in, plan);
  EXPECT_EQ(refusal([&] { check_notes_written(in, out, plan); }), "no failure");
  EXPECT_EQ(refusal([&] { check_notes_written(in, in, plan); }),
            "OUT holds 1 memory location(s) and 1 track(s), not 2 and 1");
  EXPECT_NE(refusal([&] { check_notes_written(in, out, plan_of({{"Project notes", "other"}})); })
                .find("OUT's memory location 2 in the list is not the one written: number 2"),
            std::string::npos);

  // One change to OUT at a time: each is refused.
  const std::vector<std::function<void(Node& held, Node& added)>> changes = {
      // The new location takes the GUID of the None location IN holds.
      [](Node& held, Node& added) {
        Bytes& r2 = added.parts[2]->data;
        r2.replace(r2.size() - 28, 16, guid_of(held, 1));
      },
      // Its first copy is the comment's first 255 bytes, cut inside the last character.
      [&comment](Node&, Node& added) {
        Bytes& r0 = added.parts[0]->data;
        const std::uint64_t at = ptxtree::read_pt_string(r0, 6).end + 76;
        r0 = r0.substr(0, at) + ptxtree::write_pt_string(comment.substr(0, 255)) +
             r0.substr(at + 4 + 254);
      },
      // The location IN held is changed.
      [](Node& held, Node&) { held.parts[0]->data.replace(0, 2, testing::le16(3)); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Held held;
    read_list(out, held);
    changes[i](*held.locations[0], *held.locations[1]);
    const Bytes changed = ptxtree::save_or_keyerror(held.tree);
    EXPECT_NE(refusal([&] { check_notes_written(in, changed, plan); }), "no failure") << i;
  }
}

// A project model of the lines (REAPER text) at 48 kHz.
std::string model_of(const std::string& body) {
  std::string model, error;
  EXPECT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" + body +
                         ">\n",
                     model, error, false))
      << error;
  return model;
}

TEST(addnotes, the_element_notes_and_records) {
  const std::string notes = "  <NOTES 0 2\n    |first\n    |second\n  >\n";
  mm2ptx::ClipResult result;
  std::vector<std::string> list;
  std::string error;

  // No notes: nothing written, noted or recorded.
  Bytes session = with_tracks(1);
  const Bytes in = session;
  EXPECT_TRUE(addnotes(model_of(""), session, list, error, result));
  EXPECT_EQ(session, in);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(result.steps.empty());

  // A model that cannot be read.
  EXPECT_TRUE(addnotes("not a model", session, list, error, result));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].rfind("Notes NOT WRITTEN: ", 0), 0u) << list[0];
  list.clear();

  // No track: the note, and the session as it was.
  Bytes empty = testing::shipped_empty();
  const Bytes empty_in = empty;
  EXPECT_TRUE(addnotes(model_of(notes), empty, list, error, result));
  EXPECT_EQ(empty, empty_in);
  EXPECT_EQ(list, (std::vector<std::string>{
                      "Notes NOT WRITTEN: the session holds no track, and a memory location was "
                      "taught on sessions with tracks only (1 part(s))"}));
  list.clear();

  EXPECT_TRUE(addnotes(model_of(notes), session, list, error, result)) << error;
  EXPECT_NE(session, in);
  ASSERT_EQ(result.steps.size(), 1u);
  EXPECT_EQ(result.steps[0].script, "addnotes.py");
  EXPECT_EQ(result.steps[0].args, (std::vector<std::string>{"@hex:" + compat::hex("first\nsecond")}));
  EXPECT_EQ(list, (std::vector<std::string>{
                      "NOTE: project: its notes (2 line(s), 12 byte(s)) are written as the "
                      "comment of the memory location 'Project notes', which has no time (Pro "
                      "Tools' Window > Memory Locations)"}));

  // A session whose location list is damaged ends the pass; the session keeps its bytes.
  Tree tree;
  ptxtree::load_tree_or_raise(in, tree);
  tree.find_top_level(0x2030)->parts[0]->data[0] = 1;
  Bytes damaged = ptxtree::save_or_keyerror(tree);
  const Bytes damaged_in = damaged;
  EXPECT_FALSE(addnotes(model_of(notes), damaged, list, error, result));
  EXPECT_EQ(error, "addnotes: 0x2030 holds no marker and its run is 010000000000000000000000");
  EXPECT_EQ(damaged, damaged_in);
}

// A project of one track Bass (its WAV made with sox) with the notes and the further lines,
// converted by the program, and the memory locations of the written session.
struct Converted {
  testing::TempDir tmp;
  fs::path project;
  testing::Outcome outcome;
  std::vector<StepEntry> steps;
  Held held;
};

void convert(const std::string& more, Converted& c) {
  const fs::path wav = c.tmp.path() / "bass.wav";
  ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                    wav.string(), "synth", "1", "sine", "55"}));
  c.project = c.tmp.path() / "notes.rpp";
  testing::write_file(c.project,
                      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  <NOTES 0 2\n    |Recorded at Studio B\n    |Bass: tuned low\n"
                      "    |Mix: second pass\n    |  keep the room mics\n  >\n" + more +
                          "  <TRACK\n    NAME Bass\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                          "      <SOURCE WAVE\n        FILE \"" + wav.string() +
                          "\"\n      >\n    >\n  >\n>\n");
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const fs::path folder = c.tmp.path() / "out" / "S";
  c.outcome = testing::run_converter({c.project.string(), "-o", folder.string()}, setup,
                                     [&c](const RunRecord& r) { c.steps = r.result.steps; });
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  read_list(testing::read_file(folder / "S.ptx"), c.held);
}

const std::string kText = "Recorded at Studio B\nMix: second pass\n  keep the room mics";

TEST(addnotes, a_project_with_notes_end_to_end) {
  Converted c;
  ASSERT_NO_FATAL_FAILURE(convert("", c));
  ASSERT_EQ(c.held.locations.size(), 1u);
  const LocationComment read = read_location_comment(*c.held.locations[0], "OUT");
  EXPECT_EQ(read.name, "Project notes");
  EXPECT_EQ(read.comment, kText);

  const StepEntry* step = nullptr;
  for (const StepEntry& s : c.steps)
    if (s.script == "addnotes.py") step = &s;
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->args, (std::vector<std::string>{"@hex:" + compat::hex(kText)}));
  const std::string& out = c.outcome.out;
  EXPECT_NE(out.find("NOTE: project: its notes (3 line(s), 58 byte(s)) are written as the "
                     "comment of the memory location 'Project notes'"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Project notes NOT WRITTEN"), std::string::npos);

  // The track line is Bass's comment in the plan.
  std::string model, error;
  std::uint32_t rate = 0;
  ASSERT_TRUE(testing::read_project_model(c.project, model, rate, error)) << error;
  NotesPlan plan;
  ASSERT_TRUE(mmmarkers::plan_notes(model, plan, error)) << error;
  EXPECT_EQ(plan.track_comments,
            (std::vector<std::pair<std::string, std::string>>{{"Bass", "tuned low"}}));
}

// The markers element writes first: the notes location follows the marker in the list, with
// the next number.
TEST(addnotes, notes_after_markers_end_to_end) {
  Converted c;
  ASSERT_NO_FATAL_FAILURE(convert("  MARKER 1 0.5 Verse 0\n", c));
  ASSERT_EQ(c.held.locations.size(), 2u);
  const LocationRead marker = read_marker(*c.held.locations[0], "OUT");
  EXPECT_EQ(marker.number, 1);
  EXPECT_EQ(marker.name, "Verse");
  EXPECT_EQ(marker.start, 24000u);
  const LocationComment notes = read_location_comment(*c.held.locations[1], "OUT");
  EXPECT_EQ(notes.number, 2);
  EXPECT_EQ(notes.comment, kText);
  EXPECT_NE(guid_of(*c.held.locations[1], 1), marker.guid);
}

}  // namespace
}  // namespace korrin
