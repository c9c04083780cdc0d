// The MIDI clip step on sessions grown from the shipped template: clips written and read back
// (chunks, clip list, placements, holds-clips bytes), the report lines, the refusals that leave
// the session as it was, the read-back's own messages and the chunk ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "midi/ptx_addmidiclip.h"
#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_place.h"
#include "midi/ptx_setmidiout.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_tracklist.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/media_tools.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

using testing::failure_of;
using Lines = std::vector<std::string>;

// Builds MIDI clips in memory, has them written into a session, and judges the result by its
// report lines, by the placements read back and by single bytes of the block tree. The small
// builders feed tracks() and all_three(), the session and the request that the larger tests share.
// The output of one write often becomes the input of the next, which is how name and time order
// are tested across calls. Failures are compared as whole texts, so a changed wording breaks these
// tests too.
BigInt big(std::int64_t v) { return BigInt::from_i64(v); }
MidiNote note(std::int64_t s, std::int64_t p, std::int64_t l, std::int64_t v, std::int64_t r) {
  return {big(s), big(p), big(l), big(v), big(r)};
}

// The default note lasts 480000 ticks, far longer than the 10-tick clips of the refusal cases. A
// note may run past its clip's end, so those cases fail for the thing they change and not for this
// note. Muting and colour stay as MidiClip sets them, which reads back as not muted and colour -2.
MidiClip clip(const Bytes& track, const Bytes& name, std::int64_t start, std::int64_t length,
              std::vector<MidiNote> notes = {note(0, 60, 480000, 100, 64)}) {
  MidiClip c;
  c.track_name = track;
  c.clip_name = name;
  c.start = big(start);
  c.length = big(length);
  c.offset = big(0);
  c.notes = std::move(notes);
  return c;
}

// Returns a new session, so calls can be nested: the inner call runs first and the outer one works
// on its output. Kind 0 makes a MIDI track and kind 7 an instrument track.
Bytes with_midi(const Bytes& in, const Bytes& name, std::int32_t kind) {
  addtracks::MidiTrackResult result;
  return addtracks::add_midi_tracks(in, name, kind, std::nullopt, result);
}

// An audio track "Gtr", a MIDI track "Pad" and an instrument track "Bass".
const Bytes& tracks() {
  // Built on the first call and then shared by reference, so tests edit copies. Gtr must stay at
  // index 0, because the holds-clips check expects 0 there and 1 for the other tracks.
  static const Bytes made = testing::gtr_and_midi({{"Pad", 0}, {"Bass", 7}});
  return made;
}

// Bass's two clips: a later one of two equal notes (one muted), two streams and a sysex
// message, muted and coloured; an earlier one whose window starts inside its chunk.
std::vector<MidiClip> bass_clips() {
  // B1 covers ticks 960000 to 2880000. Its notes are out of time order, and the one at 1920000
  // sits exactly at the window's end, so it counts among the 4 notes of the chunk but not among
  // the 3 read back.
  MidiClip a = clip("Bass", "B1", 960000, 1920000,
                    {note(960000, 40, 10, 1, 0), note(0, 36, 960000, 127, 0),
                     note(0, 36, 960000, 127, 0), note(1920000, 50, 5, 20, 0)});
  a.offset = big(0);
  // Muted notes are matched by value, one entry using up one note, so this entry mutes one of the
  // two equal notes and leaves the other.
  a.muted_notes = {note(0, 36, 960000, 127, 0)};
  a.streams = {{big(2), big(7), {{big(480000), big(90)}, {big(0), big(100)}}},
               {big(1), big(0), {{big(10), big(-8192)}}}};
  // 1919999 is the last tick a sysex message may have in a clip of 1920000; one at the clip's
  // length is refused.
  a.sysex = {{big(1919999), Bytes("\x7e\x01", 2)}};
  a.muted = 1;
  a.colour = 5;
  // Starts one tick after B1 ends (960000 + 1920000 = 2880000). Its window opens at chunk tick
  // 960000, so the note there reads back at 0.
  MidiClip b = clip("Bass", "B2", 2880001, 960000, {note(960000, 48, 480000, 90, 0)});
  b.offset = big(960000);
  return {a, b};
}

// The positions matter: 0 is C1, 1 is B1 and 2 is B2, and later tests pick clips by these numbers.
// B1 must stand before B2, since a track's clips have to be added in rising start order.
std::vector<MidiClip> all_three() {
  std::vector<MidiClip> clips = {clip("Pad", "C1", 0, 960000)};
  for (const MidiClip& c : bass_clips()) clips.push_back(c);
  return clips;
}

TEST(addmidiclip, writes_and_reads_back) {
  Lines lines = {"before"};
  const Bytes out = addmidiclip::add_midi_clips(tracks(), all_three(), lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "before");
  const std::regex c1(
      "clip 'C1' on 'Pad': chunk 0 of 1 note\\(s\\) \\(id ([0-9a-f]{24})\\), clip 0 of the list "
      "\\(GUID [0-9a-f]{32}\\), placed at tick 0 for 960000 ticks");
  // m keeps iterators into lines[1], so that string must stay unchanged until the captured chunk
  // id is compared further down.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, c1)) << lines[1];
  // The counts are those of the whole chunk: all 4 notes, and 2 + 1 events in the two streams. The
  // line does not mention the sysex message.
  const std::regex b1(
      "clip 'B1' on 'Bass': chunk 1 of 4 note\\(s\\) and 2 controller stream\\(s\\) of 3 "
      "event\\(s\\) \\(id [0-9a-f]{24}\\), clip 1 of the list \\(GUID [0-9a-f]{32}\\), placed at "
      "tick 960000 for 1920000 ticks");
  EXPECT_TRUE(std::regex_match(lines[2], b1)) << lines[2];
  EXPECT_NE(lines[3].find("clip 'B2' on 'Bass': chunk 2 of 1 note(s) (id "), std::string::npos);

  // The first chunk id is the session's first new id; the next counts on by one.
  Tree tree;
  Bytes plain;
  // The input session is loaded here, not the output: the output already holds the id that this is
  // meant to predict.
  ptxtree::load_proven(tree, tracks(), plain);
  Bytes id1, id2;
  tree.alloc_ids(plain, id1, id2);
  EXPECT_EQ(m[1].str(), compat::hex(id1));

  EXPECT_EQ(testing::proof_of(out), "no failure");
  const std::vector<PlacedMidiClip> placed = midilib::read_placements(out);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].clip_name, "C1");
  EXPECT_EQ(placed[0].playlist_name, "Pad");
  EXPECT_EQ(placed[0].notes, (std::vector<MidiNote>{note(0, 60, 480000, 100, 64)}));
  EXPECT_EQ(placed[1].clip_name, "B1");
  EXPECT_EQ(placed[1].position, big(960000));
  EXPECT_TRUE(placed[1].muted);
  EXPECT_EQ(placed[1].colour, 5);
  EXPECT_EQ(placed[1].notes.size(), 3u);  // the note at 1920000 lies at the window's end
  // The muted copy also stays in notes: the three there are the two equal ones at 0 and the one at
  // 960000.
  EXPECT_EQ(placed[1].muted_notes, (std::vector<MidiNote>{note(0, 36, 960000, 127, 0)}));
  ASSERT_EQ(placed[1].streams.size(), 2u);
  EXPECT_EQ(placed[1].streams[0].kind, big(1));
  EXPECT_EQ(placed[1].sysex.size(), 1u);
  EXPECT_EQ(placed[2].clip_name, "B2");
  EXPECT_EQ(placed[2].offset, big(960000));
  // Note starts are given from the window's start: chunk tick 960000 less the offset 960000 is 0.
  EXPECT_EQ(placed[2].notes, (std::vector<MidiNote>{note(0, 48, 480000, 90, 0)}));

  // Both MIDI tracks hold clips now, in both 0x251a records; the audio track does not.
  Tree back;
  Bytes back_plain;
  ptxtree::load_proven(back, out, back_plain);
  TrackList list(back, back_plain, TrackListOptions{true, true, true});
  for (std::size_t t = 0; t < list.tracks.size(); ++t)
    for (Node* run : addmidiclip::holds_clips_places(list, t))
      EXPECT_EQ(run->data[6], t == 0 ? 0 : 1) << t;

  // Later clips go on after these: a clip at B2's tick is refused, one a tick later passes.
  Lines more;
  // Starts are compared strictly, also against clips the session held before the call: 2880001
  // equals B2's start and is refused.
  EXPECT_EQ(failure_of([&] {
              addmidiclip::add_midi_clips(out, {clip("Bass", "B3", 2880001, 10)}, more);
            }),
            "Refuse: clip 'B3' on 'Bass': the track's clips must be added in time order");
  // 2880002 lies well inside B2, which runs to 3840001, so overlapping clips on a track are
  // accepted.
  EXPECT_NO_THROW(addmidiclip::add_midi_clips(out, {clip("Bass", "B3", 2880002, 10)}, more));
  EXPECT_EQ(failure_of([&] { addmidiclip::add_midi_clips(out, {clip("Pad", "C1", 5000000, 10)}, more); }),
            "Refuse: clip 'C1' on 'Pad': IN already holds a MIDI clip of that name, or the name's "
            "length");
}

// The session faltrix writes for a project made here, with a MIDI and an instrument track
// added: the clips, then the instrument's own MIDI output and a route sharing it, each read back
// from the session written.
TEST(addmidiclip, on_a_converted_session) {
  namespace fs = std::filesystem;
  testing::TempDir tmp;
  const fs::path root(tmp.path());
  // One second of mono tone at 48 kHz, matching the sample rate and item length of the project
  // below. The file has to lie beside the project, which names it by a relative path.
  ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-c", "1", "-b", "24",
                                 (root / "tone.wav").string(), "synth", "1", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  <TRACK\n    NAME Gtr\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                      "      NAME tone\n      <SOURCE WAVE\n        FILE \"tone.wav\"\n      >\n"
                      "    >\n  >\n>\n");
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const fs::path folder = root / "out" / "S";
  const testing::Outcome o =
      testing::run_converter({(root / "p.rpp").string(), "-o", folder.string()}, setup);
  ASSERT_EQ(o.code, 0) << o.out << o.err;
  const Bytes written = testing::read_file(folder / "S.ptx");
  const Bytes in = with_midi(with_midi(written, "Pad", 0), "Bass", 7);

  Lines lines;
  const Bytes out = addmidiclip::add_midi_clips(in, all_three(), lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("clip 'C1' on 'Pad': chunk 0 of 1 note\\(s\\) \\(id [0-9a-f]{24}\\), "
                           "clip 0 of the list \\(GUID [0-9a-f]{32}\\), placed at tick 0 for "
                           "960000 ticks")))
      << lines[0];
  const std::vector<PlacedMidiClip> placed = midilib::read_placements(out);
  ASSERT_EQ(placed.size(), 3u);
  const std::vector<MidiClip> asked = all_three();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The expected events come from cut_events, which limits a clip's chunk to its window: B1
    // loses the note at 1920000, and B2's note moves from 960000 to 0. Comparing with the asked
    // notes directly would fail for both.
    const MidiWindow w = midilib::cut_events(asked[i].notes, asked[i].streams, asked[i].sysex,
                                             asked[i].offset, asked[i].length);
    EXPECT_EQ(placed[i].clip_name, asked[i].clip_name);
    EXPECT_EQ(placed[i].playlist_name, asked[i].track_name);
    EXPECT_EQ(placed[i].position, asked[i].start);
    EXPECT_TRUE(placed[i].readable);
    EXPECT_EQ(placed[i].notes, w.notes);
    EXPECT_EQ(placed[i].streams, w.streams);
    EXPECT_EQ(placed[i].sysex, w.sysex);
  }

  Lines outputs;
  const Bytes own = setmidiout::set_midi_out(out, {{"Bass", "X"}}, outputs);
  EXPECT_EQ(outputs, (Lines{"'Bass': MIDI output -> 'X MIDI In 1', place 1 in the session's MIDI "
                            "destinations"}));
  MidiRoutePlan plan;
  plan.routes = {{"Pad", "Bass"}};
  const Bytes routed = setmidiroutes::set_midi_routes(own, plan, outputs);
  // outputs still held the line of the step before, so this call replaces the list, where
  // add_midi_clips appends to it.
  EXPECT_EQ(outputs, (Lines{"'Pad': MIDI output -> 'X MIDI In 1' on 'Bass', an entry of its own "
                            "at place 2"}));
  EXPECT_EQ(testing::proof_of(routed), "no failure");
  // Read back from the session written: two entries of the one name, the tracks on 1 and 2.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, routed, plain);
  std::vector<Bytes> names;
  // Entries are 0x2005 blocks below a top-level 0x2004 block. The name lies two bytes into the
  // first run of the entry's 0x2006 child.
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == 0x2004)
      for (Node* entry : ptxtree::children_with_id(*part, 0x2005))
        names.push_back(ptxtree::read_pt_string(
                            ptxtree::first_run(*ptxtree::first_child_with_id(*entry, 0x2006))->data, 2)
                            .text);
  EXPECT_EQ(names, (std::vector<Bytes>{"X MIDI In 1", "X MIDI In 1"}));
  EXPECT_EQ(midilib::read_placements(routed).size(), 3u);
}

TEST(addmidiclip, empty_request_gives_in) {
  Lines lines;
  EXPECT_EQ(addmidiclip::add_midi_clips(tracks(), {}, lines), tracks());
  EXPECT_TRUE(lines.empty());
}

// Finds Pad's playlist by the name at the start of its first part and sets the first byte of its
// last part to 1, which add_midi_clips reads as sample-based. The shared session is not touched,
// since the edit yields a session of its own.
Bytes sample_based_pad() {
  return testing::edited(tracks(), [](Tree& tree) {
    Bytes plain;
    for (Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x1058)
        for (Node* playlist : ptxtree::children_with_id(*part, 0x1057))
          if (ptxtree::read_pt_string(playlist->parts[0]->data, 0).text == "Pad")
            playlist->parts.back()->data[0] = 1;
  });
}

// Runs a table of requests that must fail with the exact text given. Refusals about a clip name
// the clip and its track, a note out of range is reported without them, and a colour too wide for
// its signed 16-bit field comes out as a packing crash.
TEST(addmidiclip, refusals_leave_in) {
  MidiClip late = clip("Pad", "C2", 960000, 10);
  MidiClip muted_twice = clip("Pad", "C1", 0, 960000);
  // The clip has one such note, so the second muted entry finds none left to match.
  muted_twice.muted_notes = {note(0, 60, 480000, 100, 64), note(0, 60, 480000, 100, 64)};
  MidiClip far_offset = clip("Pad", "C1", 0, 10);
  far_offset.offset = big(std::int64_t{1} << 39);
  MidiClip stream_twice = clip("Pad", "C1", 0, 10);
  // Streams are told apart by kind and number. Both of these are (2, 7), and the first one being
  // empty does not excuse it.
  stream_twice.streams = {{big(2), big(7), {}}, {big(2), big(7), {{big(1), big(1)}}}};
  MidiClip sysex_late = clip("Pad", "C1", 0, 10);
  sysex_late.sysex = {{big(10), "x"}};
  MidiClip wide_colour = clip("Pad", "C1", 0, 10);
  wide_colour.colour = 40000;
  const std::int64_t limit = std::int64_t{1} << 39;
  const struct {
    const char* what;
    Bytes in;
    std::vector<MidiClip> clips;
    std::string failure;
  } cases[] = {
      {"a name of 256 bytes", tracks(), {clip("Pad", Bytes(256, 'n'), 0, 10)},
       "Refuse: clip '" + std::string(256, 'n') + "' on 'Pad': IN already holds a MIDI clip of "
       "that name, or the name's length"},
      {"an empty name", tracks(), {clip("Pad", "", 0, 10)},
       "Refuse: clip '' on 'Pad': IN already holds a MIDI clip of that name, or the name's length"},
      {"a name taken in the request", tracks(), {clip("Pad", "C1", 0, 10), clip("Bass", "C1", 0, 10)},
       "Refuse: clip 'C1' on 'Bass': IN already holds a MIDI clip of that name, or the name's "
       "length"},
      {"an audio track's name", tracks(), {clip("Gtr", "C1", 0, 10)},
       "Refuse: clip 'C1' on 'Gtr': 0 MIDI tracks of that name"},
      {"a sample-based playlist", sample_based_pad(), {clip("Pad", "C1", 0, 10)},
       "Refuse: clip 'C1' on 'Pad': the track is sample-based (only tick-based MIDI tracks are "
       "written)"},
      {"start 2^39", tracks(), {clip("Pad", "C1", limit, 10)},
       "Refuse: clip 'C1' on 'Pad': start or length out of range"},
      {"length 0", tracks(), {clip("Pad", "C1", 0, 0)},
       "Refuse: clip 'C1' on 'Pad': start or length out of range"},
      {"offset 2^39", tracks(), {far_offset},
       "Refuse: clip 'C1' on 'Pad': an offset of 549755813888"},
      {"a clip at the tick of the one before", tracks(),
       {clip("Pad", "C1", 960000, 10), late},
       "Refuse: clip 'C2' on 'Pad': the track's clips must be added in time order"},
      {"a note of no length", tracks(), {clip("Pad", "C1", 0, 10, {note(0, 60, 0, 100, 0)})},
       "Refuse: clip 'C1' on 'Pad': a note before the chunk's start, or of no length"},
      {"two streams of one control", tracks(), {stream_twice},
       "Refuse: clip 'C1' on 'Pad': two streams of one control"},
      {"sysex at the clip's end", tracks(), {sysex_late},
       "Refuse: clip 'C1' on 'Pad': a sysex message lies after the clip"},
      {"two muted copies of one note", tracks(), {muted_twice},
       "Refuse: clip 'C1' on 'Pad': a muted note that is not one of its notes"},
      {"pitch 128", tracks(), {clip("Pad", "C1", 0, 10, {note(0, 128, 480000, 100, 64)})},
       "Refuse: a note out of range: (0, 128, 480000, 100, 64)"},
      {"velocity 0", tracks(), {clip("Pad", "C1", 0, 10, {note(0, 60, 960000, 0, 0)})},
       "Refuse: a note out of range: (0, 60, 960000, 0, 0)"},
      {"a colour past 16 bits", tracks(), {wide_colour},
       "Crash: struct.error: 'h' format requires -32768 <= number <= 32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes copy = c.in;
    // In the cases with two clips the first one is acceptable, and yet its line must not appear
    // when the second fails.
    Lines lines = {"kept"};
    const std::string failure = failure_of([&] { addmidiclip::add_midi_clips(c.in, c.clips, lines); });
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(c.in, copy);
    EXPECT_EQ(lines, Lines{"kept"});
  }
  // 960001 after 960000 passes, and start 2^39 - 1 with length 1.
  Lines lines;
  // The two clips on Pad overlap by nine ticks, which is no ground for refusal. The clip on Bass
  // has no notes and ends exactly at 2^39.
  EXPECT_NO_THROW(addmidiclip::add_midi_clips(
      tracks(), {clip("Pad", "C1", 960000, 10), clip("Pad", "C2", 960001, 10),
                 clip("Bass", "B", limit - 1, 1, {})},
      lines));
  EXPECT_EQ(lines.size(), 3u);

  // The third of five clips refused: its context, no line, the session as it was.
  std::vector<MidiClip> five = {clip("Pad", "A", 0, 10), clip("Pad", "B", 20, 10),
                                clip("Pad", "C", 10, 10), clip("Pad", "D", 40, 10),
                                clip("Pad", "E", 50, 10)};
  Lines none;
  // C starts at 10, earlier than B at 20. A and B were acceptable, yet no line about them is left:
  // a request that fails reports nothing.
  EXPECT_EQ(failure_of([&] { addmidiclip::add_midi_clips(tracks(), five, none); }),
            "Refuse: clip 'C' on 'Pad': the track's clips must be added in time order");
  EXPECT_TRUE(none.empty());
}

// The session stays fixed and the request is changed instead, so a message sets what the session
// holds against what was asked.
TEST(addmidiclip, read_back_messages) {
  Lines lines;
  std::vector<MidiClip> asked = all_three();
  const Bytes out = addmidiclip::add_midi_clips(tracks(), asked, lines);
  EXPECT_NO_THROW(addmidiclip::check_read_back(out, asked));
  const auto failure = [&](const std::function<void(MidiClip&)>& change, std::size_t which = 1) {
    std::vector<MidiClip> clips = asked;
    change(clips[which]);
    return failure_of([&] { addmidiclip::check_read_back(out, clips); });
  };
  EXPECT_EQ(failure([](MidiClip& c) { c.colour = 7; }),
            "Refuse: read back, clip b'B1' holds color 5, not 7");
  // C1 was asked for without a colour and reads back as -2, so -2 stands for no colour.
  EXPECT_EQ(failure([](MidiClip& c) { c.colour = 5; }, 0),
            "Refuse: read back, clip b'C1' holds color -2, not 5");
  EXPECT_EQ(failure([](MidiClip& c) { c.muted = 0; }), "Refuse: read back, clip b'B1' is muted");
  EXPECT_EQ(failure([](MidiClip& c) { c.muted = 1; }, 0),
            "Refuse: read back, clip b'C1' is not muted");
  EXPECT_EQ(failure([](MidiClip& c) { c.muted_notes.clear(); }),
            "Refuse: read back, clip b'B1' holds other muted notes");
  EXPECT_EQ(failure([](MidiClip& c) { c.sysex.clear(); }),
            "Refuse: read back, clip b'B1' holds other sysex");
  // Notes and start share one general message, while colour, muting, muted notes and sysex have
  // their own.
  EXPECT_EQ(failure([](MidiClip& c) { c.notes.pop_back(); }, 2),
            "Refuse: read back, clip b'B2' is not what was asked for");
  EXPECT_EQ(failure([](MidiClip& c) { c.start = big(1); }, 0),
            "Refuse: read back, clip b'C1' is not what was asked for");
  EXPECT_EQ(failure([](MidiClip& c) { c.clip_name = "Gone"; }, 0),
            "Refuse: read back, clip b'Gone' is not in the session");
  // The clip placed twice on its playlist.
  const Bytes twice = testing::edited(out, [](Tree& tree) {
    for (Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x1058)
        for (Node* playlist : ptxtree::children_with_id(*part, 0x1057))
          if (ptxtree::read_pt_string(playlist->parts[0]->data, 0).text == "Pad") {
            playlist->parts.insert(playlist->parts.begin() + 2, tree.clone_block(*playlist->parts[1]));
            Bytes& head = playlist->parts[0]->data;
            // The last four bytes of the head count the placements, so they must go from 1 to 2
            // along with the inserted block.
            head = head.substr(0, head.size() - 4) + compat::pack_u32_le(2);
          }
  });
  EXPECT_EQ(failure_of([&] { addmidiclip::check_read_back(twice, asked); }),
            "Refuse: read back, clip b'C1' is placed 2 times");
}

// An id is 12 bytes: four leading bytes, the session's four-byte prefix and a little-endian
// counter. New ids raise the counter and keep the first eight bytes.
TEST(addmidiclip, chunk_ids) {
  const Bytes first = compat::unhex("2a0000001122334405000000");
  const auto ids = [&](std::string_view plain, const Bytes& id, std::size_t n) {
    std::vector<std::string> out;
    for (const Bytes& b : addmidiclip_detail::chunk_ids(plain, id, n)) out.push_back(compat::hex(b));
    return out;
  };
  EXPECT_EQ(ids("", first, 2), (std::vector<std::string>{"2a0000001122334405000000",
                                                         "2a0000001122334406000000"}));
  // An id the session holds is passed over; so is every counter holding 0x5a.
  const Bytes plain = "xx" + compat::unhex("2a0000001122334405000000") + "yy";
  // The held id begins at byte 2 of the session, so the search is not tied to four-byte steps.
  EXPECT_EQ(ids(plain, first, 1), (std::vector<std::string>{"2a0000001122334406000000"}));
  EXPECT_EQ(ids("", compat::unhex("2a0000001122334459000000"), 2),
            (std::vector<std::string>{"2a0000001122334459000000", "2a000000112233445b000000"}));
  EXPECT_EQ(ids("", compat::unhex("2a00000011223344ffff5900"), 1),
            (std::vector<std::string>{"2a00000011223344ffff5900"}));
  // The counter is 0x005a00ff. Every value from there to 0x005affff has 0x5a in its third byte, so
  // the next one free is 0x005b0000, written 00005b00.
  EXPECT_EQ(ids("", compat::unhex("2a00000011223344ff005a00"), 1),
            (std::vector<std::string>{"2a0000001122334400005b00"}));
  EXPECT_EQ(failure_of([&] { ids("", compat::unhex("2a00000011223344ffffffff"), 2); }),
            "Crash: struct.error: 'I' format requires 0 <= number <= 4294967295");
  // Here the byte is in the fixed prefix, so no counter could avoid it and the call refuses.
  EXPECT_EQ(failure_of([&] { ids("", compat::unhex("2a000000115a334405000000"), 1); }),
            "Refuse: the session's id prefix 115a3344 holds the byte 0x5a: no MIDI chunk id can "
            "be made from it");
}

TEST(addmidiclip, holds_clips_byte) {
  Lines lines;
  const Bytes once = addmidiclip::add_midi_clips(tracks(), {clip("Pad", "C1", 0, 10)}, lines);
  // Already 1 stays 1.
  EXPECT_NO_THROW(addmidiclip::add_midi_clips(once, {clip("Pad", "C2", 20, 10)}, lines));
  const Bytes two = testing::edited(tracks(), [](Tree& tree) {
    Bytes plain;
    TrackList list(tree, plain, TrackListOptions{true, true, true});
    std::vector<Node*> runs;
    // Blocks and runs are mixed among a track's parts. The flag is byte 6 of the second run,
    // counting runs alone.
    for (Node* part : list.second_set[1]->parts)
      if (!part->is_block()) runs.push_back(part);
    runs[1]->data[6] = 2;
  });
  // A flag that is neither 0 nor 1 is refused rather than overwritten.
  EXPECT_EQ(failure_of([&] { addmidiclip::add_midi_clips(two, {clip("Pad", "C1", 0, 10)}, lines); }),
            "Refuse: 0x251a of track 2: no 11-byte run with the holds-clips byte");
}

}  // namespace
}  // namespace korrin
