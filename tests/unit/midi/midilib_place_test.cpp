// MIDI placements: the placement run's bytes, and sessions read back whole into the clips
// their placements play: sessions written by hand, the sessions the converter writes today
// (before and after MIDI tracks are added), and Pro Tools' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_clips.h"
#include "midi/ptx_midilib_place.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/midi_forms.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "tracks/ptx_addtracks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;

// The tests pin the bytes of a placement run and then read whole sessions through read_placements,
// which joins playlists, clips and note chunks. A placement names a clip by number, the clip names
// a chunk by index, and the clip's offset and length cut the window of events that comes back.
// Small builders make the chunks, clips and placements, and the text helpers turn the results into
// strings, so one comparison covers both content and order. Later tests do the same with sessions
// from the converter and from Pro Tools. Positions are stored with 10^12 added, which is the
// constant here.
constexpr std::uint64_t kOrigin = 1000000000000ULL;
// Marks a position in ticks. The origin and the small distances added to it stay far below bit 62,
// so adding the bit and or-ing it in give the same number.
constexpr std::uint64_t kBit62 = std::uint64_t{1} << 62;

// The run is the mute byte, a zero, the clip number, a zero, the position in eight bytes, 03, the
// colour in two, and fixed bytes, all numbers low byte first. Tick 480000 is stored as 10^12 +
// 480000, or 0063acd4e8, and bit 62 shows as the 40 in the last position byte. Clip number,
// position and mute byte are written as given, even at their extremes.
TEST(midilib_place, placement_run) {
  const struct {
    std::uint32_t clip;
    std::uint64_t position;
    std::uint8_t muted;
    std::int32_t colour;
    const char* hex;
  } cases[] = {
      {3, kOrigin | kBit62, 0, -2,
       "00000300000000"
       "0010a5d4e8000040"
       "03"
       "feff00000100"},
      {0xffffffffu, kOrigin + 480000 + kBit62, 1, 32767,
       "0100ffffffff00"
       "0063acd4e8000040"
       "03"
       "ff7f00000100"},
      {0, 0, 0, -32768, "00000000000000000000000000000003008000000100"},
      {7, 0xffffffffffffffffULL, 2, 0,
       "02000700000000"
       "ffffffffffffffff"
       "03000000000100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes run = addmidiclip::pack_placement(c.clip, c.position, c.muted, c.colour);
    ASSERT_EQ(run.size(), 35u);
    EXPECT_EQ(compat::hex(run), std::string(c.hex) + "ffffffffffffffff" + "0000000000");
  }
  // The colour arrives as 32 bits but is stored in 16, so the first values outside the signed
  // range must fail and not wrap round.
  for (const std::int32_t colour : {32768, -32769, 0x7fffffff}) {
    EXPECT_EQ(failure_of([&] { addmidiclip::pack_placement(0, 0, 0, colour); }),
              "Crash: struct.error: 'h' format requires -32768 <= number <= 32767");
  }
}

// The two chunks of the window test share this id, yet clips reach different ones, so a chunk has
// to be found by its index in the list and not by its id.
const Bytes kChunkId = compat::unhex("2a0000001122334405000000");

BigInt big(std::int64_t v) { return BigInt::from_i64(v); }

// The record's start is 0 throughout. The chunk number goes in twice, as the seed of the clip's id
// and as the index stored after the record.
Bytes clip(const char* name, std::int64_t offset, std::int64_t length, std::uint32_t chunk) {
  return testing::midi_clip_block(
      addmidiclip::pack_clip_record(name, big(0), big(length), testing::midi_clip_id(chunk),
                                    big(offset)),
      chunk);
}

// The position is the stored form: the caller adds the origin and bit 62 itself, which lets a test
// leave them out.
Bytes place(std::uint32_t clip_number, std::uint64_t position, std::uint8_t muted = 0,
            std::int32_t colour = -2) {
  return testing::midi_placement_block(
      addmidiclip::pack_placement(clip_number, position, muted, colour));
}

// Notes at 0, 960000 (muted) and 1920000 with a later one at 960000 of a lower pitch; a
// control change 7 with points in and out of the window, a control change 1 with none in it,
// a pitch bend; sysex messages at the window's edges and inside it.
Bytes rich_chunk() {
  // Each note is time, pitch, length, velocity and release. They are out of time order on purpose,
  // with two at 960000, so that the order read back shows sorting by time and then by pitch.
  const std::vector<ChunkNote> notes = {{0, 60, 960000, 100, 64},
                                        {960000, 64, 480000, 90, 0},
                                        {1920000, 67, 10, 1, 127},
                                        {960000, 40, 2000000, 127, 0}};
  // A stream is a kind, a number and its points. The streams are out of order, and so are the
  // points of the first one.
  const std::vector<ChunkStream> streams = {{2, 7, {{1500000, 30}, {0, 1}, {960000, 99}}},
                                            {2, 1, {{0, 5}, {1920000, 6}}},
                                            {1, 0, {{960001, -8192}}}};
  // Two messages share the time 1000000, with the longer one first, so their order after reading
  // depends on the bytes.
  const std::vector<ChunkSysex> sysex = {{1920000, Bytes("\x01", 1)},
                                         {1000000, Bytes("\x7e\x01", 2)},
                                         {1000000, Bytes("\x7e", 1)},
                                         {959999, Bytes("\x02", 1)}};
  // The last list holds one mute flag for each note in the order given above, so the 1 belongs to
  // the note of pitch 64. It has to stay with that note when the notes are sorted.
  return midilib::write_events(notes, kChunkId, streams, sysex, {0, 1, 0, 0});
}

// A chunk of one note whose mute record begins 02: the chunk reader refuses it.
Bytes refused_chunk() {
  Bytes c = midilib::write_events({{0, 60, 10, 100, 0}}, kChunkId, {}, {});
  // The index, 91 in all, fits the layout of this one-note chunk; work it out again if the note,
  // id or arguments of the chunk change.
  c[12 + 11 + 22 + 46] = 2;
  return c;
}

std::string text_of(const BigInt& v) { return v.to_decimal(); }
// Writes each note as (start pitch length velocity release), so a mismatch shows the whole list at
// once.
std::string notes_text(const std::vector<MidiNote>& notes) {
  std::string out;
  for (const MidiNote& n : notes)
    out += "(" + text_of(n.start) + " " + text_of(n.pitch) + " " + text_of(n.length) + " " +
           text_of(n.velocity) + " " + text_of(n.release) + ")";
  return out;
}
// Writes each stream as [kind/number time:value ...] and keeps the order of streams and points as
// read.
std::string streams_text(const std::vector<MidiStream>& streams) {
  std::string out;
  for (const MidiStream& s : streams) {
    out += "[" + text_of(s.kind) + "/" + text_of(s.number);
    for (const MidiPoint& p : s.points) out += " " + text_of(p.first) + ":" + text_of(p.second);
    out += "]";
  }
  return out;
}
std::string sysex_text(const std::vector<MidiSysex>& sysex) {
  std::string out;
  for (const MidiSysex& x : sysex) out += "(" + text_of(x.time) + " " + compat::hex(x.bytes) + ")";
  return out;
}

TEST(midilib_place, placements_play_their_clips_windows) {
  // Chunk 0 is the refused one and chunk 1 the rich one, used by three of the four clips. The
  // placements take the clips in the order 0, 2, 1, 3, so results that followed the clip list
  // would be caught.
  const Bytes session = testing::midi_session({
      testing::midi_chunk_list({refused_chunk(), rich_chunk()}),
      testing::midi_clip_list({clip("Win", 960000, 960000, 1), clip("All", 0, 3000000, 1),
                               clip("Old", 0, 960000, 0), clip("Late", -1000000000000, 5, 1)}),
      testing::midi_playlists({
          testing::midi_playlist(
              "Keys", {place(0, kOrigin + 480000 + kBit62, 1, -2), place(2, 12345, 2, 32767)}),
          testing::midi_playlist("Lead", {place(1, (kOrigin - 960000) | kBit62, 0, -32768),
                                          place(3, kOrigin | kBit62)}),
      }),
  });
  const std::vector<PlacedMidiClip> p = midilib::read_placements(session);
  // The results follow the playlists and, inside each, the order of its placements.
  ASSERT_EQ(p.size(), 4u);

  EXPECT_EQ(p[0].clip_name, "Win");
  EXPECT_EQ(p[0].playlist_name, "Keys");
  // Bit 62 is taken off and the origin subtracted: the stored 10^12 + 480000 with the bit set
  // becomes 480000 in ticks.
  EXPECT_EQ(p[0].position, big(480000));
  EXPECT_TRUE(p[0].in_ticks);
  EXPECT_EQ(p[0].length, big(960000));
  EXPECT_EQ(p[0].offset, big(960000));
  EXPECT_TRUE(p[0].readable);
  EXPECT_TRUE(p[0].muted);
  EXPECT_EQ(p[0].colour, -2);
  // The notes at 960000 only: the one at offset + length is not the window's.
  EXPECT_EQ(notes_text(p[0].notes), "(0 40 2000000 127 0)(0 64 480000 90 0)");
  EXPECT_EQ(notes_text(p[0].muted_notes), "(0 64 480000 90 0)");
  // Points in chunk order; the stream without a point in the window is dropped.
  EXPECT_EQ(streams_text(p[0].streams), "[1/0 1:-8192][2/7 540000:30 0:99]");
  // Times count from the window's start, so 1000000 - 960000 gives 40000. The messages at 959999
  // and 1920000 fall just outside, as the window takes in its first tick but not its end.
  EXPECT_EQ(sysex_text(p[0].sysex), "(40000 7e)(40000 7e01)");

  // A chunk the reader refuses: the placement is kept, unreadable and empty.
  EXPECT_EQ(p[1].clip_name, "Old");
  EXPECT_FALSE(p[1].readable);
  EXPECT_TRUE(p[1].notes.empty() && p[1].muted_notes.empty() && p[1].streams.empty() &&
              p[1].sysex.empty());
  EXPECT_FALSE(p[1].in_ticks);
  // Without bit 62 the stored number comes back as it is, with no origin taken away.
  EXPECT_EQ(p[1].position, big(12345));
  EXPECT_FALSE(p[1].muted);  // byte 0 is 2
  EXPECT_EQ(p[1].colour, 32767);

  EXPECT_EQ(p[2].playlist_name, "Lead");
  // The stored value is below the origin, so the position is negative and needs a signed type.
  EXPECT_EQ(p[2].position, big(-960000));
  EXPECT_EQ(p[2].colour, -32768);
  EXPECT_EQ(notes_text(p[2].notes),
            "(0 60 960000 100 64)(960000 40 2000000 127 0)(960000 64 480000 90 0)"
            "(1920000 67 10 1 127)");
  // With all events in the window, streams are ordered by kind and then number, while the points
  // inside each keep their written order, 1500000 before 0.
  EXPECT_EQ(streams_text(p[2].streams),
            "[1/0 960001:-8192][2/1 0:5 1920000:6][2/7 1500000:30 0:1 960000:99]");
  EXPECT_EQ(sysex_text(p[2].sysex), "(959999 02)(1000000 7e)(1000000 7e01)(1920000 01)");

  // A window from -10^12: nothing of the chunk begins there.
  EXPECT_EQ(p[3].offset, big(-1000000000000));
  EXPECT_EQ(p[3].position, big(0));
  // A chunk that was read but has nothing in the window differs from one that was refused: both
  // give empty lists, and only this flag tells them apart.
  EXPECT_TRUE(p[3].readable);
  EXPECT_TRUE(p[3].notes.empty() && p[3].streams.empty() && p[3].sysex.empty());
}

TEST(midilib_place, sessions_read_placements_refuses) {
  const Bytes chunks = testing::midi_chunk_list({rich_chunk()});
  // Clip B points at chunk 3 of a list that holds one, which does no harm until a placement plays
  // it.
  const Bytes clips = testing::midi_clip_list({clip("A", 0, 10, 0), clip("B", 0, 10, 3)});
  const auto lists = [](const std::vector<Bytes>& placements) {
    return testing::midi_playlists({testing::midi_playlist("K", placements)});
  };
  const auto raw = [](const Bytes& run) { return testing::midi_placement_block(run); };
  // A good placement goes first in the cases with a bad number, so the failure has to come from
  // the second one.
  const Bytes ok = place(0, kOrigin | kBit62);
  // Clip numbers count from 0, so 2 is already past a list of two. The 14 bytes cut from ok end
  // one short of the position, which takes bytes 7 to 14; bytes 2 to 5 of that cut also make a
  // clip number far past the list, so the position is read before the number is checked. The
  // colour needs 18 bytes and gets 17. The chunk list is checked even when nothing is placed, and
  // a huge count fails at the first absent chunk.
  const struct {
    const char* name;
    Bytes session;
    const char* failure;
  } cases[] = {
      {"a clip number past the list",
       testing::midi_session({chunks, clips, lists({ok, place(2, 0)})}),
       "Refuse: a placement names clip 2 of 2"},
      {"a chunk index past the chunk list",
       testing::midi_session({chunks, clips, lists({ok, place(1, 0)})}),
       "Crash: IndexError: list index out of range"},
      {"a run too short for the position",
       testing::midi_session({chunks, clips, lists({raw(ok.substr(9, 14))})}),
       "Crash: struct.error: unpack_from requires a buffer of at least 8 bytes"},
      {"a run too short for the colour",
       testing::midi_session(
           {chunks, clips,
            lists({raw(addmidiclip::pack_placement(0, kOrigin | kBit62, 0, 1).substr(0, 17))})}),
       "Crash: struct.error: unpack_from requires a buffer of at least 18 bytes"},
      {"no chunk list", testing::midi_session({clips, lists({ok})}),
       "Refuse: not one 0x2000 block of one run"},
      {"bytes after the last chunk",
       testing::midi_session(
           {testing::block(0x2000, {testing::le32(0) + "abc"}), clips, lists({})}),
       "Refuse: 3 byte(s) after the last chunk"},
      {"a chunk count near 2^32",
       testing::midi_session(
           {testing::block(0x2000, {testing::le32(0xfffffffeu)}), clips, lists({})}),
       "Refuse: chunk 0 does not begin with MdChun 01 00"},
      {"no clip list", testing::midi_session({chunks, lists({})}),
       "Crash: IndexError: list index out of range"},
      {"no playlists", testing::midi_session({chunks, clips}),
       "Crash: IndexError: list index out of range"},
      {"not a session", Bytes("short"), "Crash: ptxtree.PtxError: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string failure = failure_of([&] { midilib::read_placements(c.session); });
    // Only the beginning is compared, because the text after PtxError is left open; the whole
    // failure is printed on a mismatch.
    EXPECT_EQ(failure.substr(0, std::string(c.failure).size()), c.failure) << failure;
  }
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave the test running.
#define REQUIRE_FIXTURES() \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

// The session the converter writes for a copy of the project.
Bytes converted(const testing::TempDir& tmp, const std::string& project) {
  const fs::path copy = fs::path(tmp.path()) / project;
  fs::copy_file(testing::fixture("rpp/" + project), copy);
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  // The session file takes its name from the output folder, hence S.ptx inside S.
  const fs::path folder = fs::path(tmp.path()) / "out" / "S";
  const testing::Outcome o = testing::run_converter({copy.string(), "-o", folder.string()}, setup);
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed run is only recorded
  // here and the caller checks for an empty session.
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  return testing::read_file(folder / "S.ptx");
}

TEST(midilib_place, sessions_the_converter_writes) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  // The converter writes the project's four MIDI tracks and their 40 clips; two tracks added
  // after them come with empty playlists and add no clip.
  const Bytes session = converted(tmp, "intrusion__music.rpp");
  ASSERT_FALSE(session.empty());
  const std::vector<PlacedMidiClip> written = midilib::read_placements(session);
  EXPECT_EQ(written.size(), 40u);
  for (const PlacedMidiClip& p : written) {
    EXPECT_TRUE(p.readable);
    EXPECT_TRUE(p.in_ticks);
  }
  addtracks::MidiTrackResult midi, instrument;
  Bytes s = addtracks::add_midi_tracks(session, "Bass", 0, std::nullopt, midi);
  // The second track is added to the result of the first, so both must be in the final bytes.
  s = addtracks::add_midi_tracks(s, "Synth", 7, std::nullopt, instrument);
  Tree tree;
  ptxtree::load_tree_or_raise(s, tree);
  EXPECT_EQ(midilib::read_clip_list(tree).size(), 40u);
  const std::vector<midilib::MidiPlaylist> lists = midilib::read_playlists(tree);
  ASSERT_EQ(lists.size(), 6u);
  // New playlists come after the four from the project, in the order the tracks were added.
  EXPECT_EQ(lists[4].name, "Bass");
  EXPECT_EQ(lists[5].name, "Synth");
  EXPECT_TRUE(lists[4].placements.empty());
  EXPECT_TRUE(lists[5].placements.empty());
  // Reading the changed session whole shows that the added tracks did not disturb the links from
  // placements to clips and chunks.
  EXPECT_EQ(midilib::read_placements(s).size(), 40u);
}

// Pro Tools' own sessions hold note lists of an older form, which the chunk reader refuses:
// every placement comes back unreadable.
TEST(midilib_place, real_sessions) {
  REQUIRE_FIXTURES();
  const std::vector<PlacedMidiClip> t =
      midilib::read_placements(testing::read_file(testing::fixture("ptx/TestPTX.ptx")));
  ASSERT_EQ(t.size(), 3u);
  const char* clips[] = {"MIDI 1-01", "MIDI 2-01", "MIDI 3-01"};
  const std::int64_t lengths[] = {3840000, 3840000, 11520000};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].clip_name, clips[i]);
    EXPECT_EQ(t[i].playlist_name, "MIDI " + std::to_string(i + 1));
    EXPECT_EQ(t[i].position, big(0));
    EXPECT_TRUE(t[i].in_ticks);
    // Length, offset, position and colour come from the clip record and the placement run, so they
    // are known even when the chunk is refused.
    EXPECT_EQ(t[i].length, big(lengths[i]));
    EXPECT_EQ(t[i].offset, big(0));
    EXPECT_EQ(t[i].colour, -2);
    EXPECT_FALSE(t[i].muted);
    EXPECT_FALSE(t[i].readable);
    EXPECT_TRUE(t[i].notes.empty() && t[i].streams.empty() && t[i].sysex.empty());
  }
  const std::vector<PlacedMidiClip> f = midilib::read_placements(testing::read_file(
      testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx")));
  ASSERT_EQ(f.size(), 14u);
  // Every placement lies just before the origin, so its position stays signed.
  std::vector<std::string> positions;
  for (const PlacedMidiClip& p : f) {
    EXPECT_FALSE(p.readable);
    EXPECT_TRUE(p.in_ticks);
    EXPECT_TRUE(p.notes.empty() && p.streams.empty() && p.sysex.empty());
    positions.push_back(p.position.to_decimal());
  }
  // The whole list is compared, so the one differing position has to be the last.
  std::vector<std::string> expected(13, "-1439990");
  expected.push_back("-1439943");
  EXPECT_EQ(positions, expected);
}

}  // namespace
}  // namespace korrin
