// The wide-track planner: which items become clips (overlaps, muted items, a second file), the
// fades of short items and their requests, the names it takes, the layouts of 3 to 8 channels,
// the bus or no output, the pans and the notes; the fader helpers it writes the returns with.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "clips/ptx_mmwide.h"
#include "record/ptx_notes.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using mm2ptx::WideClip;
using mm2ptx::WideTrack;

// Stand-ins for the fade and mix modules: a fade in of shape 1 is the inverse power curve, any
// other the straight line; the pan law's centre is -3 dB on both sides.
mmwide::WideLaws laws() {
  // Both slots are filled here, so the tests that go through plan() depend on the planner's
  // arithmetic and wording and not on the real fade tables. The program's own neighbours get a
  // separate test further down.
  mmwide::WideLaws l;
  l.nearest_fade = [](double shape, double, const std::string& label, bool fade_in,
                      std::string& slope, std::string& value, std::vector<std::string>& notes) {
    // The slope tells the two ends apart in a request, "ep" for a fade in and "eg" for a fade out,
    // so a planner that mixed them up would show in the expected strings.
    slope = fade_in ? "ep" : "eg";
    value = shape == 1 ? (fade_in ? "0.-1365" : "0.1365") : "0.0";
    // Shape 7 stands for a fade with a note of its own. The label comes back inside it, which lets
    // a test see that the planner passes "a: fade in" and keeps the note.
    if (shape == 7) notes.push_back("NEAREST (" + label + ")");
  };
  l.pan_law_gains = [](double law, double pan, std::int32_t, double& left, double& right) {
    // A refusal, for a law above 2 or a pan off centre. A track panned by 0.25 still gets its
    // returns in the tests below, so the planner has to ask for the centre and not for the track's
    // pan.
    if (law > 2 || pan != 0) return false;
    // The square root of 0.5 is 0.7071, and 20 * log10(0.7071) is -3.01 dB. That is where the
    // level of -30, in tenths of a dB, comes from at a fader of 1.
    left = right = std::sqrt(0.5);
    return true;
  };
  return l;
}

// The label doubles as the item's name, so the naming test can trace both back to one string. The
// default file is the one plan() hands to the planner as the track's own; any other path makes the
// clip an item of a second file.
WideClip clip(const std::string& label, std::int64_t position, std::int64_t length,
              bool muted = false, const std::string& file = "/p/six.wav") {
  WideClip c;
  c.name = label;
  c.file = file;
  c.label = label;
  c.position = position;
  c.length = length;
  c.muted = muted;
  return c;
}

// A negative length means no fade at that end, while 0 means a fade that is present but has no
// length. The two differ: the case with an in of 0 below sets the flag, yet expects no request for
// it.
WideClip faded(WideClip c, std::int64_t in, std::int64_t out, double shape = 0) {
  c.has_fade_in = in >= 0;
  c.has_fade_out = out >= 0;
  c.fade_in = {true, in, false, shape, 0};
  c.fade_out = {true, out, false, shape, 0};
  return c;
}

// Everything a call leaves behind: the returned answer, the filled plan, the notes in the order
// they were added, and the names in use after the planner has added its own.
struct Planned {
  bool answer = false;
  WideTrack plan;
  std::vector<std::string> notes;
  std::set<std::string> taken;
};

// The defaults describe the plain case: six channels, the wide track standing in for the project's
// track, fader at unity, centred, unmuted. With them the route's note is the last one and no note
// on the mix follows, which item_notes() relies on.
struct Args {
  std::uint32_t channels = 6;
  bool takes_place = true;
  std::string track_name = "Drums";
  std::set<std::string> taken = {"Drums"};
  // A linear gain, not dB: 1.0 is +0.00 dB, 0.5 is -6.02 dB and 0 is -inf dB in the notes.
  double fader = 1.0;
  double pan = 0;
  bool muted = false;
  double pan_law = 1.0;
};

// The set of names is copied from the arguments before the planner adds to it, so one Args can be
// used for several plans without the names of one leaking into the next.
Planned plan(const std::vector<WideClip>& clips, const Args& a = {}) {
  Planned p;
  p.plan.position = 3;
  p.plan.track_name = a.track_name;
  p.plan.label = "track 3 'Drums'";
  p.taken = a.taken;
  p.answer = mmwide::plan_track(p.plan, clips, "/p/six.wav", a.channels, 96000, "six.wav", "six",
                                a.takes_place, p.taken, a.fader, a.pan, a.muted, a.pan_law, 0,
                                p.notes, laws());
  return p;
}

// Writes the clips as one line in plan order, such as "a@0+1000 m2@1500+1000m ", with an m for
// muted. Each entry ends in a space, and so do the expected strings.
std::string spans(const std::vector<WideClip>& clips) {
  std::string out;
  for (const WideClip& c : clips)
    out += c.label + "@" + std::to_string(c.position) + "+" + std::to_string(c.length) +
           (c.muted ? "m " : " ");
  return out;
}

// The notes without the last, the route's.
std::vector<std::string> item_notes(const Planned& p) {
  // Needs at least one note, since it steps back from the end of the list. A plan that kept a clip
  // has the route's note there; the result of plan({}) must not be passed in. With a pan, mute or
  // fader that cannot be written, a note on the mix would be last instead.
  return std::vector<std::string>(p.notes.begin(), p.notes.end() - 1);
}

// With nothing to place, the planner answers false and leaves its outputs as they were. No name is
// reserved, so a caller can go on without undoing anything.
TEST(mmwide, no_clip_changes_nothing) {
  Planned p = plan({});
  EXPECT_FALSE(p.answer);
  EXPECT_TRUE(p.notes.empty());
  EXPECT_EQ(p.taken, (std::set<std::string>{"Drums"}));
  EXPECT_EQ(p.plan.name, "");
  EXPECT_EQ(p.plan.file, "");
}

// Clips are kept in order of position, and at one position the shorter comes first. A clip stays
// if it starts at or after the end of the one before it: with a at 0+1000, a start of 500 is left
// out and a start of 1000 is kept.
TEST(mmwide, overlaps_and_muted_items) {
  struct Case {
    const char* name;
    std::vector<WideClip> clips;
    const char* kept;
    std::vector<std::string> notes;
    // Pairs of position and length, not of start and end: the muted item at 1500 with 1000 samples
    // is {1500, 1000}, though it ends at 2500.
    std::vector<std::pair<std::int64_t, std::int64_t>> muted_spans;
  };
  const std::vector<Case> cases = {
      {"the second overlaps the first",
       {clip("a", 0, 1000), clip("b", 500, 1000)},
       "a@0+1000 ",
       {"NOTE (b): it lies over the item before it on a wide track: left out (REAPER plays both "
        "together; a Pro Tools track plays one clip at a place)"},
       {}},
      {"the second starts where the first ends", {clip("a", 0, 1000), clip("b", 1000, 1000)},
       "a@0+1000 b@1000+1000 ", {}, {}},
      {"two at one place: the shorter first",
       {clip("long", 0, 2000), clip("short", 0, 1000)},
       "short@0+1000 ",
       {"NOTE (long): it lies over the item before it on a wide track: left out (REAPER plays both "
        "together; a Pro Tools track plays one clip at a place)"},
       {}},
      {"a muted item over a taken one, a muted item in a gap",
       {clip("a", 0, 1000), clip("m1", 500, 100, true), clip("b", 3000, 1000),
        clip("m2", 1500, 1000, true)},
       "a@0+1000 m2@1500+1000m b@3000+1000 ",
       {"NOTE (m1): a MUTED item of a 6-channel file that lies over another item on a wide "
        "track: left out (it is silent in the project; a Pro Tools track holds one clip at a "
        "place)",
        "NOTE (m2): a MUTED item of a 6-channel file: written as a MUTED clip on each of the "
        "track's 6 channels"},
       {{1500, 1000}}},
      {"an item of another file",
       {clip("a", 0, 1000), clip("other", 2000, 10, false, "/q/eight.wav")},
       "a@0+1000 ",
       {"NOTE (other): a second file of more than two channels on one track (eight.wav after "
        "six.wav): left out, one wide track holds the clips of one file here"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planned p = plan(c.clips);
    // Leaving items out does not turn the answer to false, because every case here still keeps a
    // clip.
    EXPECT_TRUE(p.answer);
    EXPECT_EQ(spans(p.plan.clips), c.kept);
    EXPECT_EQ(item_notes(p), c.notes);
    EXPECT_EQ(p.plan.muted_spans, c.muted_spans);
  }
  // The muted clip's note is filed as written in another form that keeps the effect.
  EXPECT_EQ(note_kind("NOTE (m2): a MUTED item of a 6-channel file: written as a MUTED clip on "
                      "each of the track's 6 channels"),
            kNoteFaithful);
}

// Two fades may cover at most the item's length less one sample. Beyond that both shrink in
// proportion: for 80 and 40 on 100 samples the room is 99, so 80 * 99 / 120 = 66 and 40 * 99 / 120
// = 33. Fades of 50 and 49 fill the 99 exactly and stay as they are.
TEST(mmwide, fades_and_requests) {
  struct Case {
    const char* name;
    std::vector<WideClip> clips;
    // A fade in is written from its start, "in@0+66" being 66 samples from 0; a fade out is
    // written back from the clip's end, "out@100-33" being the 33 samples before 100. Order
    // matters in the comparison: by place, and at one place the fade in first, as at 96000, where
    // a's end meets b's start.
    std::vector<std::string> requests;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {"fades that leave nothing of a short item",
       {faded(clip("a", 0, 100), 80, 40)},
       {"in@0+66:ep,0.0,0.0", "out@100-33:eg,0.0"},
       {"NOTE (a): its fades (in 80, out 40 samples) leave nothing of an item of 100 samples: "
        "written as 66 and 33 (Pro Tools keeps no clip that its fades cover whole)"}},
      {"no fade in, a fade out longer than the item",
       {faded(clip("a", 0, 150), 0, 200)},
       {"out@150-149:eg,0.0"},
       {"NOTE (a): its fades (in 0, out 200 samples) leave nothing of an item of 150 samples: "
        "written as 0 and 149 (Pro Tools keeps no clip that its fades cover whole)"}},
      {"a fade in at 48000", {faded(clip("a", 48000, 4800), 480, -1)}, {"in@48000+480:ep,0.0,0.0"}, {}},
      {"a fade out meets the next item's fade in: the fade in first",
       {faded(clip("a", 48000, 48000), -1, 960, 1), faded(clip("b", 96000, 4800), 480, -1, 1)},
       {"in@96000+480:ep,0.0,0.-1365", "out@96000-960:eg,0.1365"},
       {}},
      {"the nearest fade's own note", {faded(clip("a", 0, 1000), 10, -1, 7)},
       {"in@0+10:ep,0.0,0.0"}, {"NEAREST (a: fade in)"}},
      {"fades of exactly the room are kept", {faded(clip("a", 0, 100), 50, 49)},
       {"in@0+50:ep,0.0,0.0", "out@100-49:eg,0.0"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Planned p = plan(c.clips);
    EXPECT_EQ(p.plan.fade_requests, c.requests);
    EXPECT_EQ(item_notes(p), c.notes);
  }
  // Shortened fades change what is heard, so their note is of another kind than the muted clip's.
  // The kind is found from the note's text, and rewording the note can change how it is filed.
  EXPECT_EQ(note_kind("NOTE (a): its fades (in 80, out 40 samples) leave nothing of an item of "
                      "100 samples: written as 66 and 33 (Pro Tools keeps no clip that its fades "
                      "cover whole)"),
            kNoteDifferently);
}

// A track that stands beside the original takes its name plus ".wide", then counts up from 2 until
// a name is free. The returns build on the name that was found, and all three names are added to
// the set.
TEST(mmwide, names_taken) {
  Args a;
  a.takes_place = false;
  a.taken = {"Drums", "Drums.wide", "Drums.wide2"};
  Planned p = plan({clip("a", 0, 10)}, a);
  EXPECT_EQ(p.plan.name, "Drums.wide3");
  ASSERT_EQ(p.plan.returns.size(), 2u);
  EXPECT_EQ(p.plan.returns[0].name, "Drums.wide3 (1)");
  EXPECT_EQ(p.plan.returns[1].name, "Drums.wide3 (2)");
  EXPECT_EQ(p.taken, (std::set<std::string>{"Drums", "Drums.wide", "Drums.wide2", "Drums.wide3",
                                            "Drums.wide3 (1)", "Drums.wide3 (2)"}));
  // This goes into the arguments' set, which the first plan did not change, so "Drums.wide3" is
  // still free. Only the first return collides and becomes "(1.2)"; the second keeps its plain
  // number.
  a.taken.insert("Drums.wide3 (1)");
  p = plan({clip("a", 0, 10)}, a);
  EXPECT_EQ(p.plan.returns[0].name, "Drums.wide3 (1.2)");
  EXPECT_EQ(p.plan.returns[1].name, "Drums.wide3 (2)");
  // The name "Drums" is in the set because the project's track has it. A wide track that takes
  // that track's place inherits the name and must not be numbered against it.
  a.takes_place = true;
  p = plan({clip("a", 0, 10)}, a);
  EXPECT_EQ(p.plan.name, "Drums");
  EXPECT_TRUE(p.plan.takes_place);
}

// One row per channel count. An empty subpath means the output is the whole bus; the narrower
// layouts go to a named path inside a 5.1 bus. The last field is the bus channel that the second
// return listens to.
struct RouteCase {
  std::uint32_t channels;
  const char* layout;
  const char* subpath;
  const char* second;
};

// The returns follow the bus's first two channels, whatever those are called: the second is ".R"
// in Quad but ".C" in the other layouts. It is still panned hard right, because it carries the
// file's channel 2, which REAPER plays on the right of a stereo master.
TEST(mmwide, layouts_and_returns) {
  const RouteCase cases[] = {
      {3, "LCR", ".LCR", ".C"}, {4, "Quad", ".Quad", ".R"}, {5, "5.0", ".5.0", ".C"},
      {6, "5.1", "", ".C"},     {7, "7.0", "", ".C"},       {8, "7.1", "", ".C"},
  };
  ::unsetenv("FALTRIX_BUS70");
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.channels);
    Args a;
    a.channels = c.channels;
    const Planned p = plan({clip("a", 0, 10)}, a);
    EXPECT_EQ(p.plan.layout, c.layout);
    EXPECT_EQ(p.plan.channels, c.channels);
    EXPECT_EQ(p.plan.bus_subpath, c.subpath);
    ASSERT_EQ(p.plan.returns.size(), 2u);
    EXPECT_EQ(p.plan.returns[0].channel, ".L");
    EXPECT_EQ(p.plan.returns[0].pan, -100);
    // Tenths of a dB: the centre's -3.01 dB with a fader of 1 rounds to -30.
    EXPECT_EQ(p.plan.returns[0].level, -30);
    EXPECT_EQ(p.plan.returns[1].channel, c.second);
    EXPECT_EQ(p.plan.returns[1].pan, 100);
    EXPECT_EQ(p.plan.returns[1].level, -30);
    EXPECT_FALSE(p.plan.returns_muted);
  }
}

// Fader and centre gain add up in the returns: -6.02 dB for 0.5 and -3.01 dB for the centre give
// -9.03 dB, hence a level of -90 and "-9.0 dB" in the text. The mute is carried over to the
// returns as well, while the pan has no place there and gets a note of its own.
TEST(mmwide, bus_note_of_four_channels) {
  Args a;
  a.channels = 4;
  a.takes_place = false;
  a.pan = 0.25;
  a.muted = true;
  a.fader = 0.5;
  const Planned p = plan({clip("a", 0, 10), clip("b", 20, 10)}, a);
  EXPECT_TRUE(p.plan.returns_muted);
  EXPECT_EQ(p.plan.returns[0].level, -90);
  // How the track is written is a changed form; its pan, which the returns do not play, is the
  // one element of its mix not written.
  ASSERT_GE(p.notes.size(), 2u);
  // Second from the end, since the note on the pan comes after the route's.
  const std::string& written = p.notes[p.notes.size() - 2];
  EXPECT_EQ(written,
            "NOTE (track 3 'Drums'): it plays a file of 4 channels (six.wav): written as the Pro "
            "Tools Quad track 'Drums.wide' with 2 clip(s), one a channel. Its output is the Quad "
            "path of a 5.1 BUS written into the session, and it is HEARD through two mono aux "
            "tracks, 'Drums.wide (1)' and 'Drums.wide (2)', that play the bus's first two channels "
            "hard left and right at -9.0 dB: what REAPER plays of this track through a stereo "
            "master (its channels 1 and 2, at the track's fader, -6.02 dB, and the pan law's "
            "center). The other 2 channels are on the bus and are not heard until the bus is sent "
            "to a surround output. The layout is a choice: 4 channels are taken as Quad. The "
            "track's own fader is in the two returns; the track's other items, with its plug-ins "
            "and sends, are on the track 'Drums'. The track is MUTED in the project: its two "
            "returns are written MUTED");
  EXPECT_EQ(note_kind(written), kNoteDifferently);
  EXPECT_EQ(p.notes.back(),
            "Mix NOT WRITTEN (track 3 'Drums'): its pan (+25%): the two returns of a wide track "
            "play it centered");
  // The same arguments turned back to the plain case with eight channels. As the track now takes
  // the original's place, the sentences about its other items and about the mute have to disappear
  // from the note.
  a.channels = 8;
  a.takes_place = true;
  a.pan = 0;
  a.muted = false;
  a.fader = 1;
  // Centred, nothing of the mix is lost: the note on how it is written is the last.
  EXPECT_EQ(plan({clip("a", 0, 10)}, a).notes.back(),
            "NOTE (track 3 'Drums'): it plays a file of 8 channels (six.wav): written as the Pro "
            "Tools 7.1 track 'Drums' with 1 clip(s), one a channel. Its output is a 7.1 BUS "
            "written into the session, and it is HEARD through two mono aux tracks, 'Drums (1)' "
            "and 'Drums (2)', that play the bus's first two channels hard left and right at -3.0 "
            "dB: what REAPER plays of this track through a stereo master (its channels 1 and 2, at "
            "the track's fader, +0.00 dB, and the pan law's center). The other 6 channels are on "
            "the bus and are not heard until the bus is sent to a surround output. The layout is a "
            "choice: 8 channels are taken as 7.1. The track's own fader is in the two returns");
}

// Several ways to end without returns: the 7.0 bus switched off, a fader of 0, and a pan law that
// yields no gains. The track is still planned and named in these cases, and the note says that it
// is silent.
TEST(mmwide, no_output) {
  const std::string silent7 =
      "NOTE (track 3 'Drums'): it plays a file of 7 channels (six.wav): written as the Pro Tools "
      "7.0 track 'Drums' with 1 clip(s), one a channel, and NO OUTPUT. A session whose outputs "
      "are stereo has no path that wide, so the track is SILENT in Pro Tools until a 7.0 path is "
      "assigned to it (in the project its channels 1 and 2 play through the master). The layout "
      "is a choice: 7 channels are taken as 7.0";
  Args a;
  a.channels = 7;
  ::setenv("FALTRIX_BUS70", "0", 1);
  // The switch is read at each call: this plan has no bus, and the one made after the variable is
  // unset has it again. The variable belongs to the whole process, so it is cleared at once,
  // before an expectation or a later test can run with it.
  Planned p = plan({clip("a", 0, 10)}, a);
  ::unsetenv("FALTRIX_BUS70");
  EXPECT_TRUE(p.plan.returns.empty());
  EXPECT_EQ(p.plan.bus_subpath, "");
  // At 0 dB, centred and unmuted, the track loses nothing of its mix: no note says so.
  EXPECT_EQ(p.notes.back(), silent7);
  // Only the start is compared, up to the point where the text departs from the silent form; the
  // full wording is covered by the tests for four and eight channels.
  const std::string bus70 =
      "NOTE (track 3 'Drums'): it plays a file of 7 channels (six.wav): written as the Pro "
            "Tools 7.0 track 'Drums' with 1 clip(s), one a channel. Its output is a 7.0 BUS written "
            "into the session, and it is HEARD";
  EXPECT_EQ(plan({clip("a", 0, 10)}, a).notes.back().substr(0, bus70.size()), bus70);

  // Six channels do have a bus, and the four-channel test keeps its returns with a pan and a mute,
  // so it is the fader of 0 that removes the output here.
  a.channels = 6;
  a.fader = 0;
  a.pan = -0.5;
  a.muted = true;
  a.takes_place = false;
  p = plan({clip("a", 0, 10)}, a);
  EXPECT_TRUE(p.plan.returns.empty());
  // Without returns there is nothing to carry the mute, so the flag stays false and the mute is
  // listed in the mix note with the fader and the pan.
  EXPECT_FALSE(p.plan.returns_muted);
  ASSERT_GE(p.notes.size(), 2u);
  EXPECT_EQ(p.notes[p.notes.size() - 2],
            "NOTE (track 3 'Drums'): it plays a file of 6 channels (six.wav): written as the Pro "
            "Tools 5.1 track 'Drums.wide' with 1 clip(s), one a channel, and NO OUTPUT. A session "
            "whose outputs are stereo has no path that wide, so the track is SILENT in Pro Tools "
            "until a 5.1 path is assigned to it (in the project its channels 1 and 2 play through "
            "the master). The layout is a choice: 6 channels are taken as 5.1; the track's other "
            "items, with its plug-ins and sends, are on the track 'Drums'");
  EXPECT_EQ(p.notes.back(),
            "Mix NOT WRITTEN (track 3 'Drums'): its fader (-inf dB), its pan (-50%), its mute (the "
            "track is MUTED in the project): a wide track without output holds none of its mix");

  // A pan law the mix module has no gains for, or none at all: no output.
  a.fader = 1;
  a.pan_law = 3;
  EXPECT_TRUE(plan({clip("a", 0, 10)}, a).plan.returns.empty());
  a.pan_law = 0;
  EXPECT_TRUE(plan({clip("a", 0, 10)}, a).plan.returns.empty());
}

// The wide track's fades reach addfades as the fades of a lane of its name; a name that is not
// plain ASCII would not be found again there and would end the whole pass. Its fades are left
// out with one note each instead, and its clips stay planned.
TEST(mmwide, fades_of_a_name_that_is_not_plain_ascii) {
  Args a;
  // The two escaped bytes are one UTF-8 letter. The second escape ends before the m because m is
  // not a hex digit; a letter from a to f in that place would be read as part of it.
  a.track_name = "Dr\xc3\xbcms";
  a.taken = {a.track_name};
  const Planned p = plan({faded(clip("a", 0, 1000), 10, 20)}, a);
  EXPECT_TRUE(p.plan.fade_requests.empty());
  EXPECT_EQ(p.plan.clips.size(), 1u);
  // Each note quotes the request that was dropped, so the fade can still be found and set by hand:
  // in 10 at the start of the clip, out 20 back from 1000. They come ahead of the route's note.
  EXPECT_EQ(item_notes(p),
            (std::vector<std::string>{
                "Fade NOT WRITTEN (track 'Dr\xc3\xbcms', in@0+10:ep,0.0,0.0): the track's name is not "
                "plain ASCII, and addfades's own last check cannot find such a track (it reads lane "
                "names as fadesurvey prints them); its clips are written",
                "Fade NOT WRITTEN (track 'Dr\xc3\xbcms', out@1000-20:eg,0.0): the track's name is not "
                "plain ASCII, and addfades's own last check cannot find such a track (it reads lane "
                "names as fadesurvey prints them); its clips are written"}));
}

// The planner built with the fade and mix modules themselves (and with empty slots, which
// stand for them): REAPER's fade of shape 7 is Pro Tools' equal-power standard fade, and a -3 dB
// sine law puts each return at -3.0 dB.
TEST(mmwide, the_programs_own_neighbours) {
  for (const mmwide::WideLaws& laws : {mmwide::wide_laws(), mmwide::WideLaws()}) {
    WideTrack plan;
    plan.track_name = "Drums";
    plan.label = "track 3 'Drums'";
    std::set<std::string> taken;
    std::vector<std::string> notes;
    // The law is a linear gain too: 0.7071 is -3.01 dB. With the fader at 1, both returns come to
    // -30.
    ASSERT_TRUE(mmwide::plan_track(plan, {faded(clip("a", 48000, 96000), 480, -1, 7)}, "/p/six.wav",
                                   6, 1, "six.wav", "six", true, taken, 1, 0, false,
                                   0.7071067811865476, 0, notes, laws));
    EXPECT_EQ(plan.fade_requests, std::vector<std::string>{"in@48000+480:ep,0.0,0.0"});
    ASSERT_EQ(plan.returns.size(), 2u);
    EXPECT_EQ(plan.returns[0].level, -30);
    EXPECT_EQ(plan.returns[1].level, -30);
  }
}

// Clips with the same start, length and gain share one part, which lists every place it is used.
// The untouched whole file keeps the file's clip name; a part found in the cache takes its name
// from there; the rest ask the naming slot once per part.
TEST(mmwide, parts_of_the_plan) {
  WideTrack plan;
  plan.clip_name = "six";
  plan.file_length = 96000;
  auto at = [](const std::string& label, std::int64_t position, std::int64_t start, std::int64_t length,
               double gain) {
    WideClip c = clip(label, position, length);
    c.source_start = start;
    c.gain = gain;
    return c;
  };
  plan.clips = {at("whole", 0, 0, 96000, 0), at("a", 100000, 10, 500, 0),
                at("b", 200000, 10, 500, 0), at("loud", 300000, 10, 500, -6),
                at("whole gained", 400000, 0, 96000, 1.5)};
  // The key is the clip name, start, length and gain, with the gain printed as a float. This entry
  // matches the clip "whole gained", so that part must get its name without a call to the slot.
  std::map<std::string, std::string> cache = {{"W|six|0|96000|1.5", "six-cached"}};
  std::set<std::string> taken;
  std::set<std::string> whole_file;
  std::map<std::string, std::uint32_t> counters;
  std::vector<std::string> notes;
  std::vector<std::string> asked;
  // Holds pointers to the locals above, so they must outlive it. The cache, the names and the
  // counters carry over from the first call of name_parts() to the second.
  mmwide::WideNaming naming{&cache, &taken, &whole_file, &counters, &notes, nullptr};
  naming.clip_names = [&](const std::string& item, const std::string& base,
                          const std::set<std::string>&, const std::set<std::string>& whole,
                          std::uint32_t& counter, const std::string& label,
                          std::vector<std::string>&) {
    // The whole file's name has to be registered before a part is named, or a part could be given
    // the name that belongs to the whole file.
    EXPECT_EQ(whole.count("six"), 1u);
    asked.push_back(item + "/" + label);
    // The counter is a reference, raised before use: the first name asked for is "six-01", and the
    // count is at 2 when this call of name_parts() is done.
    return base + "-0" + std::to_string(++counter);
  };
  mmwide::name_parts(plan, naming);
  std::vector<std::string> parts;
  for (const mm2ptx::WidePart& p : plan.parts) {
    std::string text = p.clip_name + " " + std::to_string(p.start) + "+" + std::to_string(p.length) +
                       " gain " + compat::repr_float(p.gain) + " at";
    for (const auto& [position, length] : p.positions)
      text += " " + std::to_string(position) + "/" + std::to_string(length);
    parts.push_back(text);
  }
  // Parts stand in the order of their first clip. The clips a and b differ only in position and
  // become one part with two places; "loud" has the same samples but another gain, and so needs
  // its own.
  EXPECT_EQ(parts, (std::vector<std::string>{
                       "six 0+96000 gain 0.0 at 0/96000",
                       "six-01 10+500 gain 0.0 at 100000/500 200000/500",
                       "six-02 10+500 gain -6.0 at 300000/500",
                       "six-cached 0+96000 gain 1.5 at 400000/96000",
                   }));
  // Two calls for five clips: the whole file, the repeat at 200000 and the cached part do not ask.
  // A shared part is asked for under its first clip.
  EXPECT_EQ(asked, (std::vector<std::string>{"a/a", "loud/loud"}));
  // New names go back into the cache, so a later part with the same key gets the same name.
  EXPECT_EQ(cache.at("W|six|10|500|0.0"), "six-01");
  EXPECT_EQ(cache.at("W|six|10|500|-6.0"), "six-02");
  EXPECT_EQ(taken, (std::set<std::string>{"six", "six-01", "six-02", "six-cached"}));
  // The gained copy covers the whole file as well, but its name is not entered here: this set is
  // for the file as it is, without gain.
  EXPECT_EQ(whole_file, (std::set<std::string>{"six"}));

  // An empty slot is the items' own naming rule: a part named like nothing taken gets the
  // item's name, one whose name is taken the next numbered name with its note.
  WideTrack more;
  more.clip_name = "six";
  more.file_length = 96000;
  // Starts of 20 and 30 are not in the cache, so both parts really go through the naming rule.
  more.clips = {at("whole", 0, 0, 96000, 0), at("a", 500000, 20, 10, 0), at("b", 600000, 30, 10, 0)};
  more.clips[1].name = "verse";
  // This name was given to a part by the first call and is still in the shared set, which forces
  // the numbered fallback.
  more.clips[2].name = "six-01";
  naming.clip_names = nullptr;
  notes.clear();
  mmwide::name_parts(more, naming);
  ASSERT_EQ(more.parts.size(), 3u);
  EXPECT_EQ(more.parts[0].clip_name, "six");
  EXPECT_EQ(more.parts[1].clip_name, "verse");
  // The counter stood at 2 after the first call, so the next number is 3. A counter started afresh
  // would run into "six-01" and "six-02" again.
  EXPECT_EQ(more.parts[2].clip_name, "six-03");
  EXPECT_EQ(counters.at("six"), 3u);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "NOTE (clips): b: named 'six-03' in the session (the name 'six-01' is taken, "
                       "or cannot be handed on)"}));
}

}  // namespace
}  // namespace korrin
