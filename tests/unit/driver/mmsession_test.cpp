// The session's Color Coding preferences: the codes written for each scheme, the bytes changed,
// the notes and step, every refusal, and the session folder paths run last.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_mmsession.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_runrecord.h"
#include "media/ptx_volpath.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::block;
using testing::le32;
using testing::pt;

// Builds small sessions from nested blocks, hands their stored bytes to mmsession, and checks what
// it leaves in the session, the notes, the error and the steps. coding_block makes the one block
// under test, session_with sets it among others, and plain_of undoes the scrambling so that single
// bytes can be compared. Pass holds the arguments of one call. The schemes come from environment
// variables, which the whole process shares, so a test sets up Switches before it calls mmsession.
const char* kReaperNote =
    "NOTE: the session: its Default Track Color Coding is None and its Default Clip Color Coding "
    "Track Color (Preferences > Display > Color Coding), so a track with no color of its own is "
    "gray and a clip with none takes its track's color, as REAPER draws them";

// The colour-coding block as Pro Tools writes it: a 0x2011 and an 11-byte run whose bytes 0 and
// 2 are the track and clip codes.
Bytes coding_block(std::uint8_t track, std::uint8_t clip,
                   Bytes run_tail = "\x01\x01\x17\0\x01\x08\0\x04") {
  // The length 8 is given because the bytes hold zeros, at the first of which a plain literal
  // would end.
  const Bytes head = block(0x2011, {Bytes("\x53\x03\0\0\xbf\0\0\0", 8)}, 2);
  // Each code goes in as a counted single character: a code of 0 (None) written as a literal would
  // be an empty string, and the clip code would then no longer stand at byte 2.
  return block(0x20a2,
               {head, Bytes(1, static_cast<char>(track)) + "\x05" +
                          Bytes(1, static_cast<char>(clip)) + run_tail},
               8);
}

// The count goes first as a 32-bit little-endian number, then each part as pt encodes it. An empty
// list is a count of 0 and nothing else.
Bytes list(const std::vector<Bytes>& parts) {
  Bytes out = le32(static_cast<std::uint32_t>(parts.size()));
  for (const Bytes& p : parts) out += pt(p);
  return out;
}

// A session with the colour-coding block among others, and the folder lists of a template.
Bytes session_with(const std::vector<Bytes>& coding_blocks, bool with_folders = true) {
  // Both folder lists start from these four parts, which the note in session_paths_last joins to
  // d:\T\A\Song. The history's list adds a 16-character entry, the bounce list the folder "Bounced
  // Files".
  const std::vector<Bytes> song = {"d:\\", "T", "A", "Song"};
  std::vector<Bytes> tagged = song;
  tagged.push_back("ABCDEFGHIJKLMNOP");
  std::vector<Bytes> bounce = song;
  bounce.push_back("Bounced Files");
  std::vector<Bytes> blocks;
  // Without the folder blocks the colour coding still succeeds but sessionpaths refuses, which the
  // end of session_paths_last needs.
  if (with_folders)
    blocks.push_back(block(0x2067, {Bytes(8, '\0') + list(tagged) + pt("Song.ptx")}, 10));
  blocks.push_back(block(0x1028, {Bytes("\x03\x18\x80\xbb\0\0", 6)}, 10));
  // None, one or two blocks may be given, since mmsession accepts exactly one and its refusal
  // names the count.
  for (const Bytes& b : coding_blocks) blocks.push_back(b);
  if (with_folders) blocks.push_back(block(0x204b, {list(bounce) + pt("Song")}, 0x12));
  // Another block with a 0x2011 and a three-byte run after it, the shape mmsession looks for
  // inside 0x20a2. Code that searched for 0x2011 alone, without its parent, could take this run
  // for the coding run.
  blocks.push_back(
      block(0x2505, {block(0x2011, {Bytes(4, '\x01')}, 2), Bytes("\x04\x04\x04", 3)}, 3));
  return testing::SessionFile(blocks).stored();
}

Bytes plain_of(const Bytes& stored) {
  Bytes plain;
  std::string reason;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns Bytes.
  EXPECT_TRUE(ptxtree::unscramble(stored, plain, reason)) << reason;
  return plain;
}

// Sets or clears the two switches for a test and clears them when it ends.
struct Switches {
  // Null unsets a variable and "" sets it to nothing, two states that schemes_asked_for tries
  // apart. Both are written every time, so a value from the shell that runs the tests cannot
  // change a result.
  Switches(const char* tracks, const char* clips) {
    set("FALTRIX_TRACKCOLORS", tracks);
    set("FALTRIX_CLIPCOLORS", clips);
  }
  // Being a destructor, this also runs when an ASSERT leaves the test early. It clears the path
  // hooks too, so those of session_paths_last do not reach the next test.
  ~Switches() {
    unsetenv("FALTRIX_TRACKCOLORS");
    unsetenv("FALTRIX_CLIPCOLORS");
    clear_path_hooks();
  }
  static void set(const char* name, const char* value) {
    if (value == nullptr)
      unsetenv(name);
    else
      setenv(name, value, 1);
  }
};

// The arguments of one mmsession call. The note already in the list shows that new notes are added
// after it, and that a refusal adds none.
struct Pass {
  mm2ptx::ClipOpts opts;
  mm2ptx::ClipResult result;
  std::vector<std::string> notes{"earlier note"};
  std::string error;
  Pass() {
    opts.session_name = "Mix";
    // Points into this same object, so a Pass must not be copied or moved: the copy's result would
    // still point at the first one's opts.
    result.opts = &opts;
  }
};

TEST(mmsession, changes_only_the_two_codes) {
  Switches switches(nullptr, nullptr);
  Pass pass;
  // Codes 4 and 6 are Track Type and Marker Locations. With both switches unset they must become 0
  // (None) and 5 (Track Color).
  const Bytes in = session_with({coding_block(4, 6)});
  Bytes session = in;
  ASSERT_TRUE(mmsession(session, pass.notes, pass.error, pass.result)) << pass.error;
  EXPECT_EQ(pass.error, "");
  EXPECT_EQ(pass.notes,
            (std::vector<std::string>{
                "earlier note",
                "Color Coding: Default Track Color Coding Track Type and Default Clip Color "
                "Coding Marker Locations -> None and Track Color",
                kReaperNote}));
  ASSERT_EQ(pass.result.steps.size(), 1u);
  EXPECT_EQ(pass.result.steps[0].script, "mmsession.py");
  EXPECT_EQ(pass.result.steps[0].args, (std::vector<std::string>{"", "Mix"}));

  // Unscrambled, the output differs from the input in bytes 0 and 2 of the coding run only.
  const Bytes before = plain_of(in);
  const Bytes after = plain_of(session);
  // Stops the test on a difference in length, since the loop below indexes both strings up to the
  // size of the first.
  ASSERT_EQ(before.size(), after.size());
  std::vector<std::size_t> changed;
  for (std::size_t k = 0; k < before.size(); ++k)
    if (before[k] != after[k]) changed.push_back(k);
  // The start of the coding run as built above: 4, 5, 6 and three bytes of its tail. A search for
  // the code 4 alone would stop at any earlier byte of that value.
  const Bytes run_start = Bytes(1, '\x04') + "\x05\x06\x01\x01\x17";
  const std::size_t at = before.find(run_start);
  ASSERT_NE(at, Bytes::npos);
  EXPECT_EQ(changed, (std::vector<std::size_t>{at, at + 2}));
  EXPECT_EQ(after[at], 0);
  EXPECT_EQ(after[at + 2], 5);
}

// The shipped templates, with no session folder in the context: only the two codes change.
TEST(mmsession, shipped_templates) {
  Switches switches(nullptr, nullptr);
  for (const std::uint32_t rate : {44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
    SCOPED_TRACE(rate);
    const Bytes in =
        testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + session_template_name(rate));
    Pass pass;
    // Emptied so that the colour coding's own two notes are at 0 and 1.
    pass.notes.clear();
    Bytes session = in;
    ASSERT_TRUE(mmsession(session, pass.notes, pass.error, pass.result)) << pass.error;
    ASSERT_EQ(pass.notes.size(), 2u);
    EXPECT_EQ(
        pass.notes[0],
        "Color Coding: Default Track Color Coding Track Type and Default Clip Color Coding Tracks "
        "and MIDI Channels -> None and Track Color");
    const Bytes before = plain_of(in);
    const Bytes after = plain_of(session);
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < before.size(); ++k)
      if (before[k] != after[k]) changed.push_back(k);
    // Must hold before changed[0] and changed[1] are read.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1], changed[0] + 2);
    // The byte between the codes is 0 here and 5 in coding_block. It stays as it was in both, so
    // mmsession must not write a fixed value there.
    EXPECT_EQ(before.substr(changed[0], 3), Bytes("\x04\x00\x01", 3));
    EXPECT_EQ(after.substr(changed[0], 3), Bytes("\x00\x00\x05", 3));
  }
}

TEST(mmsession, schemes_asked_for) {
  struct Case {
    const char* tracks;  // FALTRIX_TRACKCOLORS, null when unset
    const char* clips;
    std::uint8_t t, c;
    const char* coding;  // the names after " -> "
    const char* note;    // null: the note of REAPER's drawing
  };
  // The first five rows ask for REAPER's look in different ways and give 0 and 5 with kReaperNote.
  // "none" writes the same two codes, so only its note shows that the project's track colours are
  // left out by request.
  const Case cases[] = {
      {nullptr, nullptr, 0, 5, "None and Track Color", nullptr},
      {"", "", 0, 5, "None and Track Color", nullptr},
      {"reaper", "reaper", 0, 5, "None and Track Color", nullptr},
      {"track-color", nullptr, 0, 5, "None and Track Color", nullptr},
      {nullptr, "track-type", 0, 5, "None and Track Color", nullptr},
      {"none", nullptr, 0, 5, "None and Track Color",
       "NOTE: the session: its Default Track Color Coding is None and its Default Clip Color "
       "Coding "
       "Track Color (Preferences > Display > Color Coding); the tracks' colors of the project are "
       "not written: Pro Tools colors them by its scheme (as asked)"},
      {nullptr, "clip-list", 0, 7, "None and Clip List Color",
       "NOTE: the session: its Default Track Color Coding is None and its Default Clip Color "
       "Coding "
       "Clip List Color (Preferences > Display > Color Coding); the items' colors of the project "
       "are not written: Pro Tools colors them by its scheme (as asked)"},
      {"groups", "marker-locations", 3, 6, "Groups and Marker Locations",
       "NOTE: the session: its Default Track Color Coding is Groups and its Default Clip Color "
       "Coding Marker Locations (Preferences > Display > Color Coding); the tracks' colors and the "
       "items' colors of the project are not written: Pro Tools colors them by its scheme (as "
       "asked)"},
      {"track-type", "midi-devices", 4, 2, "Track Type and Tracks and MIDI Devices",
       "NOTE: the session: its Default Track Color Coding is Track Type and its Default Clip Color "
       "Coding Tracks and MIDI Devices (Preferences > Display > Color Coding); the tracks' colors "
       "and the items' colors of the project are not written: Pro Tools colors them by its scheme "
       "(as asked)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tracks ? c.tracks : "unset") + " / " +
                 (c.clips ? c.clips : "unset"));
    // Made anew for each row, so that a variable set by one row is cleared before the next.
    Switches switches(c.tracks, c.clips);
    Pass pass;
    pass.notes.clear();
    // No row asks for track code 1, so the track byte has to change in each of them. The clip code
    // 7 stays only in the "clip-list" row.
    Bytes session = session_with({coding_block(1, 7)});
    ASSERT_TRUE(mmsession(session, pass.notes, pass.error, pass.result)) << pass.error;
    ASSERT_EQ(pass.notes.size(), 2u);
    EXPECT_EQ(pass.notes[0],
              std::string("Color Coding: Default Track Color Coding Tracks and MIDI "
                          "Channels and Default Clip Color Coding Clip List Color -> ") +
                  c.coding);
    EXPECT_EQ(pass.notes[1], c.note ? c.note : kReaperNote);
    Tree tree;
    // Loading the result again shows that it still reads as a session, and color_coding_block then
    // finds the codes by structure and not by a byte search.
    ptxtree::load_tree_or_raise(session, tree);
    std::string message;
    const Node* run = color_coding_block(tree, message);
    ASSERT_NE(run, nullptr) << message;
    EXPECT_EQ(run->data[0], c.t);
    EXPECT_EQ(run->data[2], c.c);
  }
}

TEST(mmsession, refusals_leave_the_session) {
  Switches switches(nullptr, nullptr);
  // A 0x2012 stands where the 0x2011 belongs, so the three-byte run after it, though long enough,
  // must not be taken for the codes.
  const Bytes no_head = block(
      0x20a2, {Bytes("\x01\x02", 2), block(0x2012, {Bytes(2, '\0')}, 2), Bytes("\0\x05\0", 3)}, 8);
  // The 0x2011 and its run are right here, but a further block follows: the run has to be the last
  // thing in the coding block.
  const Bytes run_after = block(0x20a2,
                                {block(0x2011, {Bytes(2, '\0')}, 2), Bytes("\0\x05\0", 3),
                                 block(0x2012, {Bytes(2, '\0')}, 2)},
                                8);
  struct Case {
    const char* name;
    Bytes session;
    const char* error;
  };
  // The rows sit at the limits: 2 bytes is one too few to hold the clip code at byte 2, and 8 is
  // the first value past the enum. 0xff must be reported as 255, so the codes are read as
  // unsigned.
  const Case cases[] = {
      {"two blocks", session_with({coding_block(0, 5), coding_block(0, 5)}),
       "colorscheme: the session holds 2 color coding blocks (0x20a2), not one"},
      {"no block", session_with({}),
       "colorscheme: the session holds 0 color coding blocks (0x20a2), not one"},
      {"a run of 2 bytes",
       session_with({block(0x20a2, {block(0x2011, {Bytes(2, '\0')}, 2), Bytes(2, '\0')}, 8)}),
       "colorscheme: the color coding block is not 0x2011 and a run after it"},
      {"another block", session_with({no_head}),
       "colorscheme: the color coding block is not 0x2011 and a run after it"},
      {"a block after the run", session_with({run_after}),
       "colorscheme: the color coding block is not 0x2011 and a run after it"},
      {"a code above 7", session_with({coding_block(8, 5)}),
       "colorscheme: the color coding bytes read 8 and 5, not values of the enum"},
      {"a clip code above 7", session_with({coding_block(0, 0xff)}),
       "colorscheme: the color coding bytes read 0 and 255, not values of the enum"},
      {"not a session", "short", "colorscheme: shorter than the 20-byte header (5 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass pass;
    // mmsession works in place, so it gets a copy and the row's own bytes remain for the
    // comparison.
    Bytes session = c.session;
    EXPECT_FALSE(mmsession(session, pass.notes, pass.error, pass.result));
    EXPECT_EQ(pass.error, c.error);
    EXPECT_EQ(session, c.session);
    EXPECT_EQ(pass.notes, std::vector<std::string>{"earlier note"});
    EXPECT_TRUE(pass.result.steps.empty());
  }
  // Leading raw runs before the 0x2011 are allowed.
  Pass pass;
  // The run is three bytes, the shortest that still has a byte 2, and its codes 3 and 3 are within
  // the enum.
  Bytes session = session_with({block(
      0x20a2, {Bytes("\x01\x02", 2), block(0x2011, {Bytes(2, '\0')}, 2), Bytes("\x03\x05\x03", 3)},
      8)});
  EXPECT_TRUE(mmsession(session, pass.notes, pass.error, pass.result)) << pass.error;
}

TEST(mmsession, nothing_before_the_clips_element) {
  Switches switches(nullptr, nullptr);
  Pass pass;
  // Without options mmsession has nothing to do and reports success. The text below is 18 bytes,
  // under the 20-byte header, so reading it as a session would have failed.
  pass.result.opts = nullptr;
  Bytes session = "not even a session";
  EXPECT_TRUE(mmsession(session, pass.notes, pass.error, pass.result));
  EXPECT_EQ(session, "not even a session");
  EXPECT_EQ(pass.notes.size(), 1u);
  EXPECT_TRUE(pass.result.steps.empty());
}

TEST(mmsession, session_paths_last) {
  Switches switches(nullptr, nullptr);
  // Stands in for a Windows machine, so that the drive path E:\Out\Mix can be resolved wherever
  // the test runs.
  testing::VolumeMachine windows(testing::VolumeMachine::Form::windows);
  install_path_hooks(windows);
  Pass pass;
  // A folder that is not empty is what brings in the session paths. The other tests leave it empty
  // and get only the two colour notes.
  pass.opts.session_folder = "E:\\Out\\Mix";
  pass.notes.clear();
  Bytes session = session_with({coding_block(0, 5)});
  ASSERT_TRUE(mmsession(session, pass.notes, pass.error, pass.result)) << pass.error;
  ASSERT_EQ(pass.notes.size(), 3u);
  // The note gives the drive in lower case, while the step below keeps the folder as it was passed
  // in.
  EXPECT_EQ(
      pass.notes[2],
      "Session folders: the session's folders made e:\\Out\\Mix: in 0 audio track(s), 1 save(s) of "
      "its history and its bounce folder (the empty session's were d:\\T\\A\\Song)");
  ASSERT_EQ(pass.result.steps.size(), 1u);
  EXPECT_EQ(pass.result.steps[0].args, (std::vector<std::string>{"E:\\Out\\Mix", "Mix"}));

  // A refusal of sessionpaths fails the element after the colour coding, without the step.
  Pass failing;
  failing.opts.session_folder = "E:\\Out\\Mix";
  failing.notes.clear();
  // Codes 3 and 3 differ from the 0 and 5 to be written, so the colour coding leaves a visible
  // change before sessionpaths refuses.
  const Bytes in = session_with({coding_block(3, 3)}, false);
  session = in;
  EXPECT_FALSE(mmsession(session, failing.notes, failing.error, failing.result));
  EXPECT_EQ(failing.error,
            "sessionpaths: the empty session's save history holds 0 folder list(s), not two");
  // A false return does not mean an untouched session: by now the codes are changed and their two
  // notes added. Only the step is held back, as it is recorded once both parts have succeeded.
  EXPECT_NE(session, in);
  EXPECT_EQ(failing.notes.size(), 2u);
  EXPECT_TRUE(failing.result.steps.empty());
}

}  // namespace
}  // namespace korrin
