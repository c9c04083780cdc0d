// The session's Pan Depth and timecode: the readers of both settings, the first element's
// writes on the shipped template (each proven), and a real project end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/support.h"
#include "tempo/ptx_settc.h"
#include "project/ptx_timecode.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// The path is built from the source folder given at compile time, so the tests do not depend on
// the working directory.
const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

Bytes shipped() { return testing::read_file(kData + "/faltrix_empty_48k24.ptx"); }

// A model whose Pro Tools flavor holds the lines.
std::string model(const std::string& flavor_lines) {
  // The caller's lines go in unchanged, so they must bring their own indentation and line ends. An
  // empty string leaves a Pro Tools flavor that sets nothing.
  return "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n      ROOT 0.1\n"
         "      ORDER core=1\n    >\n    <FLAVOR PROTOOLS\n" +
         flavor_lines + "    >\n    SAMPLERATE 48000 0 0\n  >\n>\n";
}

struct Written {
  bool ok = false;
  Bytes out;
  std::vector<std::string> notes;
  std::string error;
};

// Runs the step on a session, the template unless another is given, and checks here that the input
// was readable. Whether the step succeeded is left in ok for the caller to assert.
Written settc(const std::string& flavor_lines, const Bytes& in = shipped()) {
  Written w;
  bool unreadable = false;
  w.ok = settc_setdepth(model(flavor_lines), in, w.out, w.notes, w.error, unreadable);
  EXPECT_FALSE(unreadable);
  return w;
}

// Reads the timecode back from the written bytes: it takes the first top-level block of type
// 0x204d and parses the data of its first part.
TimecodeSetup setup_of(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  for (const Node* part : tree.parts)
    if (part->is_block() && part->ctype == 0x204d) {
      TimecodeSetup s;
      std::string error;
      // EXPECT is used because the fatal ASSERT macros of GoogleTest return without a value and so
      // do not compile in a function that returns one.
      EXPECT_TRUE(read_timecode_setup(part->parts[0]->data, s, error)) << error;
      return s;
    }
  ADD_FAILURE() << "no 0x204d";
  return {};
}

TEST(settc, the_template_holds_30_frames_from_0_and_a_3_db_pan_depth) {
  std::string key, depth, error;
  // Starting from 99 keeps a reader that leaves the value untouched from passing for one that read
  // 0.
  std::uint32_t start = 99;
  bool unreadable = false;
  ASSERT_TRUE(read_timecode_block(shipped(), key, start, error, unreadable)) << error;
  EXPECT_EQ(key, "30");
  EXPECT_EQ(start, 0u);
  ASSERT_TRUE(read_pan_depth(shipped(), depth, error, unreadable)) << error;
  // The reader gives the depth without its sign; the notes print the same setting as -3.0 dB.
  EXPECT_EQ(depth, "3.0");
}

TEST(settc, nothing_to_write_leaves_the_template) {
  const Written w = settc("");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.out, shipped());
  ASSERT_EQ(w.notes.size(), 2u);
  EXPECT_EQ(w.notes[0],
            "Pan Depth LEFT AS THE SESSION HOLDS IT (-3.0 dB): the project gives no Pan Depth (a "
            "REAPER project has none; a middle model of a Pro Tools session carries the "
            "session's own)");
  EXPECT_EQ(w.notes[1],
            "Timecode LEFT AS THE SESSION HOLDS IT (30 fps from 00:00:00:00): the project gives "
            "no timecode of its own");
}

TEST(settc, pan_depth) {
  Written w = settc("      PAN_DEPTH menu_index=4 law_db=-6.0\n");
  ASSERT_TRUE(w.ok) << w.error;
  // The depth is a menu index held in place, here 2 replaced by 4, so the session keeps its
  // length.
  EXPECT_EQ(w.out.size(), shipped().size());
  EXPECT_NE(std::find(w.notes.begin(), w.notes.end(), "Pan Depth written: -3.0 dB -> -6.0 dB"),
            w.notes.end());
  EXPECT_NE(std::find(w.notes.begin(), w.notes.end(),
                      "0x1028 +109: 2 -> 4 (Pan Depth -3.0 dB -> -6.0 dB); 1 byte of the "
                      "unscrambled file differs"),
            w.notes.end());
  std::string depth, error;
  bool unreadable = false;
  ASSERT_TRUE(read_pan_depth(w.out, depth, error, unreadable));
  EXPECT_EQ(depth, "6.0");
  // The template's own depth: nothing changes, and the note counts no byte.
  w = settc("      PAN_DEPTH menu_index=2 law_db=-3.0\n");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_NE(std::find(w.notes.begin(), w.notes.end(),
                      "0x1028 +109: 2 -> 2 (Pan Depth -3.0 dB -> -3.0 dB); 0 byte of the "
                      "unscrambled file differs"),
            w.notes.end());
}

TEST(settc, timecodes) {
  struct Case {
    const char* line;
    std::uint32_t base_code, base_start, full_code, full_start;
    const char* first_text;
    const char* second_text;
    const char* words;  // the written timecode as the note says it
  };
  // The frame counts are an hour at their rate: 86400 = 3600 x 24 and 172800 = 3600 x 48. Drop
  // frame skips 2 numbers in 54 of the 60 minutes, so 3600 x 30 - 108 = 107892 reads 01:00:00;00.
  // The first line gives no full_ values, and its base pair is expected in both places.
  const Case cases[] = {
      {"TIMECODE rate_enum=5 start_frames=107892 rate=29.97_drop", 5, 107892, 5, 107892,
       "24:00:00;00", "24:00:00;00", "29.97 fps drop frame from 01:00:00;00"},
      {"TIMECODE rate_enum=1 start_frames=86400 full_rate_enum=16 full_start_frames=172800", 1,
       86400, 16, 172800, "24:00:00:00", "24:00:00:00", "48 fps from 01:00:00:00"},
      {"TIMECODE rate_enum=5 start_frames=2 full_rate_enum=19 full_start_frames=8", 5, 2, 19, 8,
       "24:00:00;00", "24:00:00;000", "119.88 fps drop frame from 00:00:00;008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Written w = settc("      " + std::string(c.line) + "\n");
    ASSERT_TRUE(w.ok) << w.error;
    const TimecodeSetup s = setup_of(w.out);
    EXPECT_EQ(s.base_rate, c.base_code);
    EXPECT_EQ(s.base_start, c.base_start);
    EXPECT_EQ(s.full_rate, c.full_code);
    EXPECT_EQ(s.full_start, c.full_start);
    EXPECT_EQ(s.first_text, c.first_text);
    EXPECT_EQ(s.second_text, c.second_text);
    // The second text is the one part that can change length. It has 11 characters in the
    // template; "24:00:00;000" has 12, for its three frame digits, so that session grows by one
    // byte.
    EXPECT_EQ(w.out.size() - shipped().size(), s.second_text.size() - 11);
    // The user's words, then the block's record for support, which the console leaves out.
    ASSERT_GE(w.notes.size(), 2u);
    // The user's note names the full rate and start: the second case reads 48 fps although its
    // base start is 86400.
    EXPECT_EQ(w.notes[w.notes.size() - 2],
              "Timecode written: 30 fps from 00:00:00:00 -> " + std::string(c.words));
    // Searching backwards from position 0 can match nowhere but at the start, which makes this a
    // test of the prefix.
    EXPECT_EQ(w.notes.back().rfind("0x204d: rate 30, start 0 frame(s) -> rate ", 0), 0u)
        << w.notes.back();
    EXPECT_TRUE(is_support_note(w.notes.back()));
    EXPECT_FALSE(is_support_note(w.notes[w.notes.size() - 2]));
  }
}

TEST(settc, readers_refuse_what_they_were_not_taught) {
  TimecodeSetup s;
  std::string error;
  EXPECT_FALSE(read_timecode_setup(Bytes(20, '\0'), s, error));
  EXPECT_EQ(error, "0x204d: a run of 20 bytes");
  Bytes old_form(40, '\0');
  // The length 11 at byte 25 puts the end of the first string at 25 + 4 + 11 = 40, exactly the end
  // of the run, so nothing is left for a second half.
  old_form.replace(25, 4, compat::pack_u32_le(11));
  EXPECT_FALSE(read_timecode_setup(old_form, s, error));
  EXPECT_EQ(error, "0x204d: no second half (a file of an older Pro Tools)");
  Bytes longer(60, '\0');
  // The first string again ends at byte 40, and this time a second half follows. Its string ends
  // at byte 56, which leaves 4 of the 60 bytes over.
  longer.replace(25, 4, compat::pack_u32_le(11));
  EXPECT_FALSE(read_timecode_setup(longer, s, error));
  EXPECT_EQ(error, "0x204d: 4 byte(s) after its second string");
}

TEST(settc, a_real_project_end_to_end) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here";
  testing::TempDir tmp;
  const std::string project = "yarg-reaper-template__YARG.rpp";
  const fs::path copy = fs::path(tmp.path()) / project;
  // The converter gets a copy in the temporary folder, so the fixture itself is not its input.
  fs::copy_file(testing::fixture("rpp/" + project), copy);
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  std::vector<StepEntry> steps;
  const fs::path folder = fs::path(tmp.path()) / "S";
  const testing::Outcome o =
      testing::run_converter({copy.string(), "-o", folder.string()}, setup,
                             [&steps](const RunRecord& r) { steps = r.result.steps; });
  ASSERT_EQ(o.code, 0) << o.out;
  const Bytes session = testing::read_file(folder / "S.ptx");
  std::string key, error;
  std::uint32_t start = 99;
  bool unreadable = false;
  ASSERT_TRUE(read_timecode_block(session, key, start, error, unreadable)) << error;
  EXPECT_EQ(key, "23976");
  EXPECT_EQ(start, 0u);
  // The pointer goes into steps, so steps must not change while it is in use. It stays null when
  // no such step ran, which the assertion below catches before it is followed.
  const StepEntry* settc_step = nullptr;
  for (const StepEntry& s : steps)
    if (s.script == "settc.py") settc_step = &s;
  ASSERT_NE(settc_step, nullptr);
  EXPECT_EQ(settc_step->args, (std::vector<std::string>{"23976", "0"}));
  EXPECT_NE(o.out.find("Pan Depth LEFT AS THE SESSION HOLDS IT (-3.0 dB)"), std::string::npos);
  EXPECT_EQ(o.out.find("Timecode and Pan Depth NOT WRITTEN"), std::string::npos);
}

}  // namespace
}  // namespace korrin
