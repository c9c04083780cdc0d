// MIDI placements: the placement run's bytes, and sessions read back whole into the clips
// their placements play: sessions written by hand, the sessions the converter writes today
// (before and after MIDI tracks are added), and Pro Tools' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "midi/ptx_midiclips.h"
#include "midi/ptx_midiplace.h"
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

// Checks the bytes of a MIDI placement and what whole sessions read back as. pack_placement is
// compared byte for byte over edge values of clip, position, mute and colour. The session test
// runs the converter on a fixture project, parses the session it writes, adds two MIDI tracks and
// parses it again; it is skipped where there are no fixtures.
constexpr std::uint64_t kOrigin = 1000000000000ULL;
// Adding this to kOrigin cannot carry, as kOrigin is below 2^40. It shows as the 40 that ends the
// position's eight little-endian bytes.
constexpr std::uint64_t kBit62 = std::uint64_t{1} << 62;

TEST(midiplace, placement_run) {
  // hex holds the first 22 bytes: mute, a zero, the clip in four little-endian bytes, a zero, the
  // position in eight, 03, the colour in two signed bytes, then 00000100. Clip 7 with mute 2 thus
  // begins 02 00 07000000 00. The fixed tail of 8 and 5 bytes makes 35.
  const struct {
    std::uint32_t clip;
    std::uint64_t position;
    std::uint8_t muted;
    std::int32_t colour;
    const char* hex;
  } cases[] = {
      {3, kOrigin | kBit62, 0, -2, "00000300000000" "0010a5d4e8000040" "03" "feff00000100"},
      {0xffffffffu, kOrigin + 480000 + kBit62, 1, 32767,
       "0100ffffffff00" "0063acd4e8000040" "03" "ff7f00000100"},
      {0, 0, 0, -32768, "00000000000000000000000000000003008000000100"},
      {7, 0xffffffffffffffffULL, 2, 0, "02000700000000" "ffffffffffffffff" "03000000000100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes run = addmidiclip::pack_placement(c.clip, c.position, c.muted, c.colour);
    ASSERT_EQ(run.size(), 35u);
    EXPECT_EQ(compat::hex(run), std::string(c.hex) + "ffffffffffffffff" + "0000000000");
  }
  // One past either end of a signed 16-bit value, and the 32-bit maximum: such a colour must fail,
  // not wrap.
  for (const std::int32_t colour : {32768, -32769, 0x7fffffff}) {
    EXPECT_EQ(failure_of([&] { addmidiclip::pack_placement(0, 0, 0, colour); }),
              "Crash: struct.error: 'h' format requires -32768 <= number <= 32767");
  }
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would not
// leave the test.
#define REQUIRE_FIXTURES() \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

// The session the converter writes for a copy of the project.
Bytes converted(const testing::TempDir& tmp, const std::string& project) {
  const fs::path copy = fs::path(tmp.path()) / project;
  fs::copy_file(testing::fixture("rpp/" + project), copy);
  ConversionSetup setup = standard_setup();
  setup.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  const fs::path folder = fs::path(tmp.path()) / "out" / "S";
  const testing::Outcome o = testing::run_converter({copy.string(), "-o", folder.string()}, setup);
  // ASSERT_EQ cannot be used in a function that returns a value, so a failed run goes on to the
  // read; the caller checks for an empty session before parsing.
  EXPECT_EQ(o.code, 0) << o.out << o.err;
  return testing::read_file(folder / "S.ptx");
}

TEST(midiplace, sessions_the_converter_writes) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const Bytes session = converted(tmp, "intrusion__music.rpp");
  ASSERT_FALSE(session.empty());
  {
    Tree tree;
    ptxtree::load_tree_or_raise(session, tree);
    EXPECT_TRUE(midilib::read_clip_list(tree).empty());
    EXPECT_TRUE(midilib::read_playlists(tree).empty());
  }
  addtracks::MidiTrackResult midi, instrument;
  Bytes s = addtracks::add_midi_tracks(session, "Bass", 0, std::nullopt, midi);
  // Works on the bytes the first call returned, so the result holds both tracks, in the order they
  // were added.
  s = addtracks::add_midi_tracks(s, "Synth", 7, std::nullopt, instrument);
  Tree tree;
  ptxtree::load_tree_or_raise(s, tree);
  // Adding tracks brings a playlist for each but no clips.
  EXPECT_TRUE(midilib::read_clip_list(tree).empty());
  const std::vector<midilib::MidiPlaylist> lists = midilib::read_playlists(tree);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].name, "Bass");
  EXPECT_EQ(lists[1].name, "Synth");
  EXPECT_TRUE(lists[0].placements.empty());
  EXPECT_TRUE(lists[1].placements.empty());
}

}  // namespace
}  // namespace korrin
