// The markers step on sessions made from the shipped template: the new locations' bytes, their
// numbers after what the session holds, colours, GUIDs, the marker byte, the refusals of input
// and plans it was not taught; and the markers element end to end on real projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "driver/ptx_conversion.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tempo/ptx_addmarkers.h"
#include "tempo/ptx_locations.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// Adds tracks T1 to Tn to the shipped empty session. The reports are required by the call and
// dropped here.
Bytes with_tracks(std::size_t n) {
  std::vector<addtracks::PlannedTrack> tracks;
  for (std::size_t i = 0; i < n; ++i) tracks.push_back({"T" + std::to_string(i + 1), 1});
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), tracks, reports);
}

// An end of 0 stands for no end: the location then ends where it starts and is a marker, while a
// later end makes it a region. A colour of 0 likewise stands for none planned and leaves both
// colour fields at their defaults.
PlannedLocation at(const std::string& name, std::uint64_t start, std::uint64_t end = 0,
                   int colour = 0) {
  PlannedLocation p;
  p.name = name;
  p.start = BigInt::from_u64(start);
  p.end = BigInt::from_u64(end == 0 ? start : end);
  if (colour != 0) {
    p.has_colour = 1;
    p.colour = BigInt::from_i64(colour);
  }
  return p;
}

// Keeps one request text per location, in the same order. The names are copied before the
// locations are moved into the plan, since the vector is not to be relied on after the move.
MarkersPlan plan_of(std::vector<PlannedLocation> locations) {
  MarkersPlan plan;
  for (const PlannedLocation& p : locations) plan.requests.push_back(p.name + "@");
  plan.locations = std::move(locations);
  return plan;
}

// The session's locations as read back, with its list block and first marker byte run.
struct Back {
  // The list and the blocks point to nodes of this tree, so the Back is filled in place through a
  // reference and is not copied or returned.
  Tree tree;
  Node* list = nullptr;
  std::vector<Node*> blocks;
  std::vector<LocationRead> reads;
  Bytes flag;
};

// Expects a fresh Back, because the reads are appended. The session needs its 0x2030 list and,
// under 0x2519, a first 0x251b holding a 0x251c, but the list may hold no location at all.
void read_back(const Bytes& session, Back& b) {
  ptxtree::load_tree_or_raise(session, b.tree);
  b.list = b.tree.find_top_level(0x2030);
  b.blocks = ptxtree::children_with_id(*b.list, 0x2077);
  for (const Node* block : b.blocks) b.reads.push_back(read_marker(*block, "OUT"));
  const Node* group = ptxtree::children_with_id(*b.tree.find_top_level(0x2519), 0x251b)[0];
  b.flag = ptxtree::children_with_id(*group, 0x251c)[0]->parts[0]->data;
}

// The stored session after an edit of its tree.
Bytes edited(const Bytes& stored, const std::function<void(Tree&)>& edit) {
  Bytes plain;
  std::string reason;
  // Only an EXPECT fits here: a fatal assertion returns without a value, which a function
  // returning bytes cannot do.
  EXPECT_TRUE(ptxtree::unscramble(stored, plain, reason)) << reason;
  return testing::stored_after_plain(plain, edit);
}

// The stored session after an edit of the first run of its first location.
Bytes first_run_edited(const Bytes& stored, const std::function<void(Bytes&)>& edit) {
  // The session must hold at least one location, as the first is taken without a check. The run
  // starts with the 2-byte number and the 4 bytes that tell the kind, which is what most edits
  // below overwrite.
  return edited(stored, [&](Tree& t) {
    edit(ptxtree::children_with_id(*t.find_top_level(0x2030), 0x2077)[0]->parts[0]->data);
  });
}

std::string refusal(const Bytes& in, const MarkersPlan& plan) {
  try {
    addmarkers(in, plan);
  } catch (const ex::Refuse& r) {
    return r.message;
  }
  return "(no refusal)";
}

TEST(AddMarkers, OneMarkerOnOneTrack) {
  const Bytes in = with_tracks(1);
  const Bytes out = addmarkers(in, plan_of({at("Verse", 48000)}));
  Back b;
  read_back(out, b);
  // The list is a count run, one block for the location and a closing run of 8 zero bytes.
  ASSERT_EQ(b.list->parts.size(), 3u);
  EXPECT_EQ(b.list->parts[0]->data, testing::le32(1));
  EXPECT_EQ(b.list->parts[2]->data, Bytes(8, '\0'));
  ASSERT_EQ(b.reads.size(), 1u);
  const LocationRead& r = b.reads[0];
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.name, "Verse");
  // Bytes 0 and 1 hold the number; the second of these four bytes is 1 for a marker and 2 for a
  // region, as the next test shows.
  EXPECT_EQ(compat::hex(r.r0.substr(2, 4)), "03010000");
  EXPECT_EQ(r.start, 48000u);
  EXPECT_EQ(r.end, 48000u);
  EXPECT_EQ(r.tracks, 1u);
  EXPECT_EQ(b.flag[6], '\x01');
  // No colour planned: the template's value 5 and the run of colour 3.
  EXPECT_EQ(compat::struct_unpack_u16_le(r.r0, r.r0.size() - 6), 5);
  EXPECT_EQ(ptxtree::children_with_id(*b.blocks[0], 0x4826)[0]->parts[0]->data,
            marker_colors()[3].run);
  // The new GUID is not the template's, and the same IN and plan give the same OUT.
  EXPECT_NE(compat::hex(r.guid), "6a11d606aa86a54cba18cae522b94913");
  EXPECT_EQ(addmarkers(in, plan_of({at("Verse", 48000)})), out);
}

TEST(AddMarkers, RegionsTracksAndColours) {
  // The first location is a region from 48000 to 96000 without a colour; the second is a marker at
  // 1000 with colour 14.
  const Bytes out = addmarkers(
      with_tracks(3), plan_of({at("Song", 48000, 96000), at("White", 1000, 0, 14)}));
  Back b;
  read_back(out, b);
  ASSERT_EQ(b.reads.size(), 2u);
  const LocationRead& region = b.reads[0];
  EXPECT_EQ(compat::hex(region.r0.substr(2, 4)), "03020000");
  EXPECT_EQ(region.start, 48000u);
  EXPECT_EQ(region.end, 96000u);
  EXPECT_EQ(region.tracks, 3u);
  // The per-track part grows with the session: three tracks give three zero bytes in the first run
  // here, and three 0x2506 blocks below.
  EXPECT_EQ(region.r0.substr(region.name_end + 70, 3), Bytes(3, '\0'));
  EXPECT_EQ(ptxtree::children_with_id(*b.blocks[0], 0x2506).size(), 3u);
  const LocationRead& white = b.reads[1];
  EXPECT_EQ(white.number, 2);
  // The colour is stored in two places: as a value in the first run, which is 11 for colour 14 and
  // not the colour number itself, and as the run of the 0x4826 block.
  EXPECT_EQ(compat::struct_unpack_u16_le(white.r0, white.r0.size() - 6), 11);
  EXPECT_EQ(compat::hex(ptxtree::children_with_id(*b.blocks[1], 0x4826)[0]->parts[0]->data),
            "01ffffffffffff");
}

TEST(AddMarkers, NumbersAndGuidsContinueAfterTheSessionsOwn) {
  // A session holding locations numbered 1 and 4.
  const Bytes two = addmarkers(with_tracks(1), plan_of({at("A", 100), at("B", 200)}));
  const Bytes in = edited(two, [](Tree& t) {
    Node* second = ptxtree::children_with_id(*t.find_top_level(0x2030), 0x2077)[1];
    // Overwrites the little-endian number 2 with 4, leaving a gap at 2 and 3.
    second->parts[0]->data.replace(0, 2, compat::pack_uint_le(4, 2));
  });
  const Bytes out = addmarkers(in, plan_of({at("Same", 300), at("Same", 300)}));
  Back b;
  read_back(out, b);
  ASSERT_EQ(b.reads.size(), 4u);
  // The numbers go on from 4. Filling the gap would give 2, and counting the locations would give
  // 3.
  EXPECT_EQ(b.reads[2].number, 5);
  EXPECT_EQ(b.reads[3].number, 6);
  EXPECT_EQ(b.list->parts[0]->data, testing::le32(4));
  // Compares all six pairs. The last two locations share name and start, so their GUIDs cannot
  // come from those two values alone.
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(b.reads[i].guid, b.reads[j].guid);
}

TEST(AddMarkers, Refusals) {
  const Bytes one = with_tracks(1);
  const Bytes marked = addmarkers(one, plan_of({at("A", 100)}));
  struct Case {
    const char* what;
    Bytes in;
    MarkersPlan plan;
    std::string refusal;
  };
  // The end is set after the start so that the location runs backwards, from 200 to 100.
  PlannedLocation backwards = at("Back", 200);
  backwards.end = BigInt::from_u64(100);
  PlannedLocation far = at("Far", 100);
  // 2^62 is 4611686018427387904, the number the refusal has to print in full.
  far.end = BigInt::from_u64(1ULL << 62);
  // Each case changes one thing in a session or plan that is otherwise accepted. Setting the first
  // number to 65535 leaves no next number that fits in 2 bytes. The kind bytes 03 02 call a
  // location a region although its start and end are equal. The replacements that contain zero
  // bytes are given an explicit length, as they would otherwise be cut at the first zero.
  const std::vector<Case> cases = {
      {"no name", one, plan_of({at("", 1)}), "a marker name of 0 bytes"},
      {"a long name", one, plan_of({at(std::string(256, 'n'), 1)}), "a marker name of 256 bytes"},
      {"a start above its end", one, plan_of({backwards}), "a marker at sample 200 to 100"},
      {"an end of 2^62", one, plan_of({far}), "a marker at sample 100 to 4611686018427387904"},
      {"colour 17", one, plan_of({at("C", 1, 0, 17)}), "a marker color is 1 to 16, not 17"},
      {"no track", testing::shipped_empty(), plan_of({at("A", 1)}),
       "IN holds no track: a marker's per-track part was taught on sessions with tracks only"},
      {"the 65536th location",
       first_run_edited(marked, [](Bytes& r0) { r0.replace(0, 2, "\xff\xff"); }),
       plan_of({at("B", 1)}), "more than 65535 markers"},
      {"a marker with a comment",
       first_run_edited(marked, [](Bytes& r0) { r0.insert(r0.size() - 4, "x"); }),
       plan_of({at("B", 1)}), "IN holds a marker with a comment, or of another form: not taught"},
      {"a None location",
       first_run_edited(marked, [](Bytes& r0) { r0.replace(2, 4, Bytes("\x23\0\0\0", 4)); }),
       plan_of({at("B", 1)}), "IN: a marker's first run starts 010023000000"},
      {"a kind that disagrees with the length",
       first_run_edited(marked, [](Bytes& r0) { r0.replace(2, 4, Bytes("\x03\x02\0\0", 4)); }),
       plan_of({at("B", 1)}), "IN holds a memory location whose kind and length disagree"},
      {"a marker byte set without a marker",
       edited(one,
              [](Tree& t) {
                // Sets the marker byte in a session that has no location, so the byte and the list
                // contradict each other.
                Node* g = ptxtree::children_with_id(*t.find_top_level(0x2519), 0x251b)[0];
                ptxtree::children_with_id(*g, 0x251c)[0]->parts[0]->data[6] = '\x01';
              }),
       plan_of({at("B", 1)}), "the first 0x251c holds 1 at +6 in a session of 0 marker(s)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.in, c.plan), c.refusal) << c.what;
}

// The markers element on real projects, read back from the written session.
struct Converted {
  testing::Outcome outcome;
  std::vector<std::string> notes;
  std::vector<StepEntry> steps;
  // Stays empty when the run wrote no session file.
  Bytes session;
};

// Without a text the named fixture is converted; with one, the text is written under the project's
// name and no fixture is needed. The temporary folder goes away on return, so everything a test
// looks at is copied into the result first.
Converted convert(const std::string& project, const std::string& text = {}) {
  testing::TempDir tmp;
  const fs::path copy = fs::path(tmp.path()) / project;
  if (text.empty())
    fs::copy_file(testing::fixture("rpp/" + project), copy);
  else
    testing::write_file(copy, text);
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const fs::path folder = fs::path(tmp.path()) / "S";
  Converted c;
  // The notes and steps reach the test only through this callback, which copies them out of the
  // run's record.
  c.outcome = testing::run_converter({copy.string(), "-o", folder.string()}, setup,
                                     [&c](const RunRecord& r) {
                                       c.notes = r.notes;
                                       c.steps = r.result.steps;
                                     });
  // The file takes its name from the output folder. The check lets a failed conversion come back
  // with its exit code and output instead of ending in a read error.
  if (fs::exists(folder / "S.ptx")) c.session = testing::read_file(folder / "S.ptx");
  return c;
}

bool has_note(const Converted& c, const std::string& note) {
  for (const std::string& n : c.notes)
    if (n == note) return true;
  return false;
}

bool any_note_starts(const Converted& c, const std::string& start) {
  for (const std::string& n : c.notes)
    if (n.rfind(start, 0) == 0) return true;
  return false;
}

// Gives the first step of that script, or null when it did not run. The pointer leads into the
// steps of the result passed in, so that result has to outlive it.
const StepEntry* step(const Converted& c, const std::string& script) {
  for (const StepEntry& s : c.steps)
    if (s.script == script) return &s;
  return nullptr;
}

TEST(AddMarkers, RealProjectsEndToEnd) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here";
  const Converted av = convert("AV-Manip__main.rpp");
  ASSERT_EQ(av.outcome.code, 0) << av.outcome.out;
  Back b;
  read_back(av.session, b);
  ASSERT_EQ(b.reads.size(), 4u);
  // Positions are in samples: the project's second marker stands at 16 s, and 16 times 44100 is
  // 705600.
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"Count-In", 352800}, {"Chorus 1", 705600}, {"End - Half", 4806900}, {"End - Full", 8908200}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.reads[i].number, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(b.reads[i].name, expected[i].first);
    EXPECT_EQ(b.reads[i].start, expected[i].second);
    EXPECT_EQ(b.reads[i].end, expected[i].second);
  }
  EXPECT_EQ(b.flag[6], '\x01');
  const StepEntry* s = step(av, "addmarkers.py");
  ASSERT_NE(s, nullptr);
  // Each argument is the name and the start sample joined by "@", in the order of the locations.
  EXPECT_EQ(s->args, (std::vector<std::string>{"Count-In@352800", "Chorus 1@705600",
                                               "End - Half@4806900", "End - Full@8908200"}));
  EXPECT_TRUE(has_note(av, "Markers: 4 marker(s) and region(s) written"));
  EXPECT_FALSE(any_note_starts(av, "Markers NOT WRITTEN"));

  const Converted one = convert("one-button-device__test.RPP");
  ASSERT_EQ(one.outcome.code, 0) << one.outcome.out;
  Back ob;
  read_back(one.session, ob);
  ASSERT_EQ(ob.reads.size(), 1u);
  EXPECT_EQ(ob.reads[0].name, "Marker 1");
  // 5.5 s at 44100 samples per second is 242550.
  EXPECT_EQ(ob.reads[0].start, 242550u);
  EXPECT_TRUE(has_note(one, "NOTE (markers): marker 1 '' at 5.5 s: no name, named 'Marker 1' "
                            "in the session"));

  // A session without tracks cannot take markers, yet the conversion still succeeds: the reason is
  // noted, no step is recorded and the list reads back empty.
  const Converted us = convert("ultraschall__test.rpp");
  ASSERT_EQ(us.outcome.code, 0) << us.outcome.out;
  EXPECT_TRUE(has_note(us, "Markers NOT WRITTEN: the session holds no track, and a marker's "
                           "per-track part was taught on sessions with tracks only (5 marker(s) "
                           "and region(s))"));
  EXPECT_EQ(step(us, "addmarkers.py"), nullptr);
  Back ub;
  read_back(us.session, ub);
  EXPECT_TRUE(ub.reads.empty());
  for (const Converted* c : {&av, &one, &us})
    EXPECT_FALSE(has_note(*c, "Markers NOT WRITTEN: not converted by this build of faltrix"));
}

// A project whose only track is a MIDI one: the session holds no track when the markers
// element first runs, and the instrument track once the MIDI element has made it. The markers
// are written then, once, with their notes once and no note that they are not written.
TEST(AddMarkers, MarkersOfAProjectOfMidiTracksOnly) {
  // Four MARKER lines make three locations: the two lines with number 3 are the start and the end
  // of one region. The second marker has no name and is given one from its number.
  const std::string text =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
      "  MARKER 1 0.5 Verse 0 0 1 R\n  MARKER 2 1.25 \"\" 0 0 1 R\n"
      "  MARKER 3 2 Bridge 1 0 1 R\n  MARKER 3 3 \"\" 1 0 1 R\n"
      "  <TRACK\n    NAME Keys\n    <ITEM\n      POSITION 0\n      LENGTH 2\n"
      "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 3c 60\n"
      "        E 480 80 3c 00\n      >\n    >\n  >\n>\n";
  const Converted c = convert("midi_only.rpp", text);
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  EXPECT_TRUE(has_note(c, "Markers: 3 marker(s) and region(s) written")) << c.outcome.out;
  EXPECT_FALSE(any_note_starts(c, "Markers NOT WRITTEN")) << c.outcome.out;
  // Counted instead of merely looked for, because the markers element runs twice and its first
  // pass must not leave a second copy of the note.
  std::size_t named_notes = 0;
  for (const std::string& note : c.notes)
    if (note.rfind("NOTE (markers): marker 2 '' at 1.25 s", 0) == 0) ++named_notes;
  EXPECT_EQ(named_notes, 1u) << c.outcome.out;
  std::size_t marker_steps = 0;
  for (const StepEntry& s : c.steps) marker_steps += s.script == "addmarkers.py" ? 1 : 0;
  EXPECT_EQ(marker_steps, 1u);
  // The markers element ran after the MIDI element wrote its track.
  std::size_t midi_at = c.steps.size(), markers_at = 0;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    if (c.steps[i].script == "addmarkers.py") markers_at = i;
    if (c.steps[i].script == "midilib.py" && midi_at == c.steps.size()) midi_at = i;
  }
  EXPECT_LT(midi_at, markers_at);
  Back b;
  read_back(c.session, b);
  ASSERT_EQ(b.reads.size(), 3u);
  // At 48000 samples per second 0.5 s is 24000 and 1.25 s is 60000, and the region from 2 s to 3 s
  // runs from 96000 to 144000.
  const std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> expected = {
      {"Verse", 24000, 24000}, {"Marker 2", 60000, 60000}, {"Bridge", 96000, 144000}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.reads[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(b.reads[i].start, std::get<1>(expected[i]));
    EXPECT_EQ(b.reads[i].end, std::get<2>(expected[i]));
  }
  EXPECT_EQ(b.flag[6], '\x01');
}

TEST(AddMarkers, AMarkerLineThatDoesNotReadCostsOnlyTheMarkers) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here";
  std::string text = testing::read_file(testing::fixture("rpp/AV-Manip__main.rpp"));
  const std::size_t line = text.find("  MARKER 2 16");
  // Stops if the fixture has no such line; the replacement below would otherwise throw on the
  // invalid position.
  ASSERT_NE(line, std::string::npos);
  // The ten characters replaced are the two spaces, the word MARKER, a space and the id 2. The
  // position and the rest of the line stay, so the id is the only thing that does not read.
  text.replace(line, 10, "  MARKER x");
  const Converted c = convert("AV-Manip__main.rpp", text);
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  // One unreadable line drops all the markers, not just its own, and the note quotes the id that
  // failed.
  EXPECT_TRUE(has_note(c, "Markers NOT WRITTEN: the project's markers cannot be written (MARKER id "
                          "is not a number: 'x')"));
  EXPECT_EQ(step(c, "addmarkers.py"), nullptr);
  Back b;
  read_back(c.session, b);
  EXPECT_TRUE(b.reads.empty());
  // With no marker written, the marker byte has to stay 0; the two must agree for the session to
  // take markers later.
  EXPECT_EQ(b.flag[6], '\0');
  // The pass went on past the markers, to its last element (the colour coding).
  EXPECT_TRUE(any_note_starts(c, "Color Coding: "));
}

}  // namespace
}  // namespace korrin
