// The mix elements end to end: real projects (copied into a temporary folder) converted by the
// program entry, the written session read back with the panner and mute readers, and the
// notes and step records the elements leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "mix/ptx_autolane.h"
#include "mix/ptx_autoreq.h"
#include "tracks/ptx_panner.h"
#include "mix/ptx_setmute.h"
#include "plugins/ptx_addinsert.h"
#include "session/ptx_setstrip.h"
#include "record/ptx_steplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/env_switch.h"
#include "support/plug_sections.h"
#include "support/teacher_writer.h"
#include "support/support.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

struct Converted {
  testing::Outcome outcome;
  std::vector<StepEntry> steps;
  Bytes session;
};

// Converts the project with the program's own setup.
Converted convert_path(const testing::TempDir& tmp, const fs::path& copy) {
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  Converted out;
  const fs::path folder = fs::path(tmp.path()) / "out";
  out.outcome = testing::run_converter({copy.string(), "-o", folder.string()}, setup,
                                       [&out](const RunRecord& r) { out.steps = r.result.steps; });
  const fs::path session = folder / (folder.filename().string() + ".ptx");
  if (fs::exists(session)) out.session = testing::read_file(session);
  return out;
}

// Each track's mute, fader and pans as the session holds them, by name.
struct Strip {
  int mute = 0;
  std::int32_t fader = 0;
  std::int32_t pan = 0;
  std::int32_t right = 0;
  std::string places;  // +1 +74 +87 and the volume lane
};

std::map<std::string, Strip> strips_of(const Bytes& session) {
  InPlaceEdit edit;
  load_in_place(session, edit);
  std::map<std::string, Strip> out;
  for (std::size_t t = 0; t < edit.view.tracks.size(); ++t) {
    if (edit.view.tracks[t].kind == 2) continue;  // the aux tracks the sends element made
    const Node& strip = *edit.view.strips[t];
    // A track the sends element left with no main output has no output path to read a mix of.
    const std::vector<Node*> outputs = panner_blocks(*edit.view.strips[t], false);
    if (outputs.empty() || ptxtree::children_with_id(*outputs[0], 0x260e).empty()) continue;
    const bool stereo = edit.view.tracks[t].channels == 2;
    const PannerRuns p = read_panner(strip, "t", kVolumeLane | kPanLane | kRightPanLane);
    Strip s;
    s.mute = read_strip_mute(*strip.parts[0], "t").state;
    s.fader = fader_places(p, 0, "t", stereo);
    s.pan = fader_places(p, 1, "t", stereo);
    s.right = fader_places(p, 2, "t", stereo);
    const auto at = [&](std::uint64_t o) {
      return std::to_string(compat::struct_unpack_i32_le(p.value_run->data, o));
    };
    s.places = at(1) + " " + at(74) + " " + at(87) + " " +
               std::to_string(static_cast<std::int16_t>(
                   compat::struct_unpack_u16_le(p.volume_lane->data, 26)));
    out[std::string(edit.view.tracks[t].name)] = s;
  }
  return out;
}

// Converts a copy of the fixture project.
Converted convert(const testing::TempDir& tmp, const std::string& project) {
  const fs::path copy = fs::path(tmp.path()) / project;
  fs::copy_file(testing::fixture("rpp/" + project), copy);
  return convert_path(tmp, copy);
}

// Converts a copy of the fixture project whose master stands at 0 dB, so that the session holds
// no master fader, which the strip readers of these tests do not read.
Converted convert_unity_master(const testing::TempDir& tmp, const std::string& project) {
  std::string text = testing::read_file(testing::fixture("rpp/" + project));
  const std::size_t at = text.find("MASTER_VOLUME ");
  if (at != std::string::npos) {
    const std::size_t end = text.find('\n', at);
    text.replace(at, end - at, "MASTER_VOLUME 1 0 -1 -1 1");
  }
  const fs::path copy = fs::path(tmp.path()) / project;
  testing::write_file(copy, text);
  return convert_path(tmp, copy);
}

const StepEntry* step_named(const std::vector<StepEntry>& steps, const std::string& name) {
  for (const StepEntry& s : steps)
    if (s.script == name) return &s;
  return nullptr;
}

std::size_t lines_with(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

#define REQUIRE_FIXTURES()                                              \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here"

TEST(mix_elements, pans_and_levels_under_the_pan_law) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const Converted c = convert(tmp, "audiotest__Paranoid.RPP");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const std::map<std::string, Strip> s = strips_of(c.session);
  ASSERT_EQ(s.size(), 4u);
  std::vector<std::int32_t> levels, pans;
  for (const auto& [name, strip] : s) {
    levels.push_back(strip.fader);
    pans.push_back(strip.pan);
  }
  EXPECT_EQ(levels, (std::vector<std::int32_t>{28, 28, 32, 36}));  // Neto L, Neto R, Track 2, 3
  EXPECT_EQ(pans, (std::vector<std::int32_t>{-30, 30, -30, 30}));
  EXPECT_EQ(lines_with(c.outcome.out, "than Pro Tools does: the fader holds it"), 4u);
  EXPECT_EQ(lines_with(c.outcome.out, "Track faders and pans NOT WRITTEN"), 0u);
  EXPECT_NE(c.outcome.out.find("Track faders and pans: 4 track(s) set"), std::string::npos);
  ASSERT_NE(step_named(c.steps, "setmix.py"), nullptr);
}

TEST(mix_elements, a_level_above_the_fader_top) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const Converted c = convert_unity_master(tmp, "lordB8r__Call Routing.rpp");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const std::map<std::string, Strip> s = strips_of(c.session);
  ASSERT_EQ(s.count("Vox"), 1u);
  EXPECT_EQ(s.at("Vox").places, "60 60 120 120");
  EXPECT_EQ(lines_with(c.outcome.out, "NOTE (mix): track 1 'Vox': PAN LAW: REAPER plays this mono "
                                      "track at its pan 3.01 dB louder"),
            1u);
  EXPECT_EQ(lines_with(c.outcome.out, "Mix NOT WRITTEN (track 1 'Vox': fader"), 1u);
  // The level over the fader's top is for an Avid Trim, which the plug-in library given here
  // lacks: the Trim is not written (a placeholder stands in its place), and the mix note keeps
  // saying the level is not written instead of naming Trims the session lacks.
  EXPECT_EQ(lines_with(c.outcome.out, "NOTE (mix): track 1 'Vox': fader"), 0u);
  EXPECT_EQ(lines_with(c.outcome.out,
                       "Plug-in NOT WRITTEN (track 1 'Vox'): plug-in Avid Trim (the fader's gain above "
                       "the top of a Pro Tools fader): NOT written: no Avid Trim is in the plug-in "
                       "library this converter was given"),
            1u);
}

TEST(mix_elements, mutes) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const Converted c = convert(tmp, "one-button-device__test.RPP");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const std::map<std::string, Strip> s = strips_of(c.session);
  ASSERT_EQ(s.count("Track 1"), 1u);
  ASSERT_EQ(s.count("Track 3"), 1u);
  EXPECT_EQ(s.at("Track 1").mute, 1);
  EXPECT_EQ(s.at("Track 3").mute, 1);
  for (const auto& [name, strip] : s) {
    if (name == "Track 1" || name == "Track 3") continue;
    EXPECT_EQ(strip.mute, 0) << name;
  }
  const StepEntry* mute = step_named(c.steps, "setmute.py");
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->args, (std::vector<std::string>{"Track 1=on", "Track 3=on"}));
  EXPECT_NE(c.outcome.out.find("Track mutes: 2 track(s) muted"), std::string::npos);
  EXPECT_EQ(lines_with(c.outcome.out, "Track mutes NOT WRITTEN"), 0u);
}

TEST(mix_elements, mutes_of_tracks_not_written) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  // The muted empty track 'Scratch' has no track in the session: its mute is noted.
  const Converted c = convert(tmp, "exvertus__test_track.rpp");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  EXPECT_EQ(lines_with(c.outcome.out, "): the project mutes it, and the session has no track of "
                                      "that name"),
            lines_with(c.outcome.out, "Track mute NOT WRITTEN (track "));
  EXPECT_EQ(lines_with(c.outcome.out, "Track mute NOT WRITTEN (track 4 'Scratch')"), 1u);
}

// The two muted tracks of a real project are instrument tracks, which the MIDI element writes
// muted after this element: no note says their mutes are not written.
TEST(mix_elements, mutes_of_midi_tracks_are_the_midi_elements) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const Converted c = convert(tmp, "metaseq__song.RPP");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  EXPECT_EQ(step_named(c.steps, "setmute.py"), nullptr);
  EXPECT_EQ(lines_with(c.outcome.out, "Track mute NOT WRITTEN"), 0u) << c.outcome.out;
  EXPECT_EQ(lines_with(c.outcome.out, "  INSTRUMENT track 'Track 1' (project track 1), MUTED"), 1u);
  EXPECT_EQ(lines_with(c.outcome.out, "  INSTRUMENT track 'Track 2' (project track 2), MUTED"), 1u);
}

// The strips element on a real project: colours and heights read back from the written
// session, with the notes of what is approximated and of the track that is not written.
TEST(mix_elements, track_strips_read_back) {
  REQUIRE_FIXTURES();
  testing::TempDir tmp;
  const Converted c = convert_unity_master(tmp, "glutones__toast-band-session.RPP");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  StripTable table(c.session);
  std::map<std::string, StripState> states;
  for (std::size_t t = 0; t < table.records.size(); ++t)
    states[std::string(table.names[t])] = setstrip::check_strip(table, t);
  ASSERT_EQ(states.count("Mac"), 1u);
  ASSERT_EQ(states.count("W11"), 1u);
  ASSERT_EQ(states.count("Bastien"), 1u);
  // PEAKCOL 0x100ffff (red ff, green ff, blue 00) and 0x100ff80 (red 80, green ff, blue 00).
  EXPECT_EQ(states["Mac"].color, 12);
  EXPECT_EQ(states["W11"].color, 12);
  EXPECT_EQ(states["Bastien"].color, 14);
  EXPECT_EQ(states["Bastien"].height, "large");
  const std::string& out = c.outcome.out;
  EXPECT_EQ(lines_with(out, "NOTE (strips): track 2 'Mac': track color #ffff00: not one of Pro "
                            "Tools' 69 track colors, written as the nearest by eye, number 12 "
                            "(#c0c514, CIEDE2000 7.8)\n"),
            1u);
  EXPECT_EQ(lines_with(out, "NOTE (strips): track 4 'Bastien': track height 204 pixels: Pro Tools "
                            "has 16, 23, 43, 97, 192 and 300; written as the nearest, 192 "
                            "(Large)\n"),
            1u);
  // Keith takes receives that the sends element does not write: no aux track is made.
  EXPECT_EQ(lines_with(out, "Track strip NOT WRITTEN (track 1 'Keith': its height (large) and color (swatch 14)): "
                            "the session has no track of that name\n"),
            1u);
  EXPECT_EQ(lines_with(out, "Track strips: 3 strip setting(s) written\n"), 1u);
  EXPECT_EQ(lines_with(out, "Track strips NOT WRITTEN: not converted"), 0u);
  const StepEntry* step = step_named(c.steps, "setstrip.py");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->args,
            (std::vector<std::string>{"Mac=color:12", "W11=color:12", "Bastien=height:large,color:14"}));
}

// The session's master fader strip: the last strip, which must be a master fader.
struct HeldMaster {
  Tree tree;
  Bytes plain;
  MasterStripParts parts;
};
void read_master(const Bytes& session, HeldMaster& held) {
  ptxtree::load_or_raise(held.tree, session, held.plain);
  Node* last = ptxtree::child_blocks(*held.tree.find_top_level(0x2624)).back();
  ASSERT_EQ(last->ctype, 0x261d);
  held.parts = read_master_strip(*last, "the master");
}

// The master fader element on real projects: the master's level read back from the master
// fader's strip, the step and the notes.
TEST(mix_elements, master_fader_read_back) {
  REQUIRE_FIXTURES();
  struct Case {
    const char* project;
    const char* vol;
    std::int32_t level;
    const char* note;
  };
  const Case cases[] = {
      {"lordB8r__Untitled.rpp", "+12.0", 120, "Master fader: 'Master 1' at +12.0 dB\n"},
      {"lordB8r__Call Routing.rpp", "+7.5", 75,
       "NOTE (master): master fader +7.536 dB written as +7.5 dB\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.project);
    testing::TempDir tmp;
    const Converted c = convert(tmp, k.project);
    ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
    const StepEntry* step = step_named(c.steps, "addmaster.py");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->args, (std::vector<std::string>{"Master 1", "--vol", k.vol}));
    EXPECT_EQ(lines_with(c.outcome.out, k.note), 1u) << c.outcome.out;
    EXPECT_EQ(lines_with(c.outcome.out, "Master fader NOT WRITTEN: not converted"), 0u);
    EXPECT_EQ(lines_with(c.outcome.out, "Master pan NOT WRITTEN: not converted"), 0u);
    HeldMaster held;
    ASSERT_NO_FATAL_FAILURE(read_master(c.session, held));
    const MasterStripParts& parts = held.parts;
    EXPECT_EQ(compat::struct_unpack_i32_le(parts.output_run->data, 87), k.level);
    EXPECT_EQ(static_cast<std::int16_t>(compat::struct_unpack_u16_le(parts.volume_lane->data, 26)),
              k.level);
  }
}

// A project made here: one mono track whose one item plays a short tone, with the track's own
// lines given.
Converted convert_made(const testing::TempDir& tmp, const std::string& track_lines,
                       const std::string& project_lines = "") {
  const std::string samples(4800 * 2, '\x10');
  testing::write_file(fs::path(tmp.path()) / "tone.wav", testing::wav_file(1, 1, 48000, 16, samples));
  const fs::path project = fs::path(tmp.path()) / "made.rpp";
  testing::write_file(project,
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                          project_lines + "  <TRACK\n    NAME \"X\"\n" + track_lines +
                      "    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n"
                      "        FILE \"tone.wav\"\n      >\n    >\n  >\n>\n");
  return convert_path(tmp, project);
}

// A master above the top of a Pro Tools fader: the fader holds +12.0 dB, as read back, and the
// rest of the level, which no block of the session holds, is named as not written with its
// amount, on the console and in the report's list of what is not written.
TEST(mix_elements, a_master_above_the_fader_top_names_the_level_it_loses) {
  struct Case {
    const char* volume;
    const char* lost;  // empty: nothing is lost
  };
  const Case cases[] = {
      {"5.62341325190349", "+3.00 dB of its +15.00 dB"},
      {"3.98107170553497", ""},
      {"4.0738", "+0.20 dB of its +12.20 dB"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.volume);
    testing::TempDir tmp;
    const Converted c = convert_made(tmp, "", std::string("  MASTER_VOLUME ") + k.volume + " 0 -1 -1 1\n");
    ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
    HeldMaster held;
    ASSERT_NO_FATAL_FAILURE(read_master(c.session, held));
    EXPECT_EQ(compat::struct_unpack_i32_le(held.parts.output_run->data, 87), 120);
    const std::string line = std::string("Master NOT WRITTEN (the master fader's level above the top of a Pro "
                                         "Tools fader: ") + k.lost + ", which the fader holds at +12.0 dB)";
    // The report wraps its lines: its words, one blank between each.
    std::string report;
    for (const char ch : testing::read_file(fs::path(tmp.path()) / "out" / "out-quorvel-report.txt")) {
      const bool blank = ch == ' ' || ch == '\n';
      if (!blank || (!report.empty() && report.back() != ' ')) report += blank ? ' ' : ch;
    }
    if (k.lost[0] == '\0') {
      EXPECT_EQ(lines_with(c.outcome.out, "Master NOT WRITTEN (the master fader's level"), 0u) << c.outcome.out;
      EXPECT_EQ(report.find("the master fader's level above"), std::string::npos) << report;
    } else {
      EXPECT_EQ(lines_with(c.outcome.out, line), 1u) << c.outcome.out;
      EXPECT_NE(report.find("Master: the master fader's level above the top of a Pro Tools fader: " +
                            std::string(k.lost) + ", which the fader holds at +12.0 dB"),
                std::string::npos)
          << report;
    }
  }
}

// Values that are no numbers or out of range cost the mix of the track, with a note; the pass
// goes on and writes the track. A refused track's mix is noted by its refusal alone: no note
// says that a pan or fader of it is written.
TEST(mix_elements, bad_values_are_noted_and_the_pass_goes_on) {
  struct Case {
    const char* lines;
    const char* note;
    const char* step;  // the step that must not run
    const char* absent = "the PAN is written";  // no line may hold it
    const char* project = "";
  };
  const Case cases[] = {
      // The pan is not read: the fader is written, the pan is left centred.
      {"    VOLPAN 0.5 inf\n",
       "Mix NOT WRITTEN (track 1 'X': VOLPAN is not a number: 'inf': that value is written as a "
       "new track has it)",
       "", "the PAN is written"},
      {"    MUTESOLO nan 0 0\n",
       "Track mute NOT WRITTEN (track 'X'): MUTESOLO is not a number: 'nan': the track is written "
       "as not muted",
       "setmute.py"},
      {"    PEAKCOL x\n",
       "Track strip NOT WRITTEN (track 1 'X': PEAKCOL is not a number: 'x'): that setting is not "
       "written",
       "setstrip.py"},
      {"    VOLPAN 1 1.5\n",
       "Track fader and pan NOT WRITTEN: the track's fader and pan cannot be written (track 1 'X': "
       "a pan of 1.5)",
       "setmix.py", "NOTE (mix): track 1 'X'"},
      // Under a linear law the pan would be placed at 100 and the fader moved: neither is.
      {"    VOLPAN 0.5 1.5\n",
       "Track fader and pan NOT WRITTEN: the track's fader and pan cannot be written (track 1 'X': "
       "a pan of 1.5)",
       "setmix.py", "track 1 'X': PAN LAW", "  PANLAW 0.5\n  PANLAWFLAGS 2\n"},
      {"    VOLPAN 0.5 -2\n",
       "Track fader and pan NOT WRITTEN: the track's fader and pan cannot be written (track 1 'X': "
       "a pan of -2)",
       "setmix.py", "track 1 'X': fader", "  PANLAW 0.5\n  PANLAWFLAGS 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    testing::TempDir tmp;
    const Converted out = convert_made(tmp, c.lines, c.project);
    ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
    EXPECT_EQ(lines_with(out.outcome.out, c.note), 1u) << out.outcome.out;
    EXPECT_EQ(lines_with(out.outcome.out, c.absent), 0u) << out.outcome.out;
    EXPECT_EQ(step_named(out.steps, c.step), nullptr);
    EXPECT_EQ(strips_of(out.session).count("X"), 1u);
  }
}

// A track with no items that receives a send becomes an aux track in the sends element, after
// the mutes and strips elements ran: its mute is written with the aux (and read back from its
// strip) and not noted as lost; its strip settings, which the strip writer cannot put on an aux
// track, get one note that says so, while a receiving track the sends plan does not make keeps
// the note that no track of its name was written.
TEST(mix_elements, a_muted_bus_track) {
  struct Case {
    const char* bus_lines;
    bool made;  // the sends element makes the aux track
  };
  const Case cases[] = {
      {"    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", true},
      // An item of no kind written beside the receive: the sends plan names the aux as not made.
      {"    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n    <ITEM\n      POSITION 0\n"
       "      LENGTH 0.1\n    >\n",
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bus_lines);
    testing::TempDir tmp;
    const std::string samples(4800 * 2, '\x10');
    testing::write_file(fs::path(tmp.path()) / "tone.wav",
                        testing::wav_file(1, 1, 48000, 16, samples));
    const fs::path project = fs::path(tmp.path()) / "bus.rpp";
    testing::write_file(project,
                        "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                        "  <TRACK\n    NAME \"Src\"\n    <ITEM\n      POSITION 0\n"
                        "      LENGTH 0.1\n      <SOURCE WAVE\n        FILE \"tone.wav\"\n      >\n"
                        "    >\n  >\n"
                        "  <TRACK\n    NAME \"Bus\"\n    MUTESOLO 1 0 1\n    TRACKHEIGHT 192 0\n" +
                            std::string(k.bus_lines) + "  >\n>\n");
    const Converted c = convert_path(tmp, project);
    ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
    const std::string& out = c.outcome.out;
    EXPECT_EQ(lines_with(out, "Track mute NOT WRITTEN"), 0u) << out;
    EXPECT_EQ(step_named(c.steps, "setmute.py"), nullptr);
    const std::string entry = "Track strip NOT WRITTEN (track 2 'Bus': its solo safe and height (large)): ";
    EXPECT_EQ(lines_with(out, "Track strip NOT WRITTEN ("), 1u) << out;
    EXPECT_EQ(lines_with(out, entry + (k.made ? "an aux track, which the sends element makes; "
                                                "where an aux track's strip keeps these settings "
                                                "was not taught\n"
                                              : "the session has no track of that name\n")),
              1u)
        << out;
    InPlaceEdit edit;
    load_in_place(c.session, edit);
    bool found = false;
    for (std::size_t t = 0; t < edit.view.tracks.size(); ++t) {
      if (edit.view.tracks[t].name != "Bus") continue;
      found = true;
      EXPECT_EQ(edit.view.tracks[t].kind, 2);
      EXPECT_EQ(read_strip_mute(*edit.view.strips[t]->parts[0], "Bus").state, 1);
    }
    EXPECT_EQ(found, k.made);
  }
}

// A master level that is not a number costs the master fader, with its note; the pass goes on.
TEST(mix_elements, a_master_volume_that_is_no_number) {
  testing::TempDir tmp;
  const Converted out = convert_made(tmp, "", "  MASTER_VOLUME x 0 -1 -1 1\n");
  ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
  EXPECT_EQ(lines_with(out.outcome.out,
                       "Master fader NOT WRITTEN: MASTER_VOLUME is not a number\n"),
            1u)
      << out.outcome.out;
  EXPECT_EQ(step_named(out.steps, "addmaster.py"), nullptr);
  EXPECT_EQ(strips_of(out.session).count("X"), 1u);
}

// The faders and mutes elements write what the automation plan decides where it plans the
// track: the fader at the volume lane's first level, the mute button as a mute envelope holds
// the track at the start. A plan that cannot be made leaves the static values.
TEST(mix_elements, the_automation_plan_sets_faders_and_mutes) {
  struct Case {
    const char* lines;
    std::vector<std::string> setmix;
    std::vector<std::string> setmute;  // empty: the step does not run
  };
  const Case cases[] = {
      // The mono track's pan law adds +3.0 dB; the envelope starts 6 dB down.
      {"    <VOLENV2\n      ACT 1 -1\n      PT 0 0.5 0\n      PT 0.05 1 0\n    >\n",
       {"X=vol:-3.0"},
       {}},
      {"    <MUTEENV\n      ACT 1 -1\n      PT 0 0 1\n    >\n", {"X=vol:+3.0"}, {"X=on"}},
      // An envelope point that is not a number: no plan, the static fader.
      {"    <VOLENV2\n      ACT 1 -1\n      PT nan 1\n    >\n", {"X=vol:+3.0"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    testing::TempDir tmp;
    const Converted out = convert_made(tmp, c.lines);
    ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
    const StepEntry* mix = step_named(out.steps, "setmix.py");
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->args, c.setmix);
    const StepEntry* mute = step_named(out.steps, "setmute.py");
    if (c.setmute.empty()) {
      EXPECT_EQ(mute, nullptr);
    } else {
      ASSERT_NE(mute, nullptr);
      EXPECT_EQ(mute->args, c.setmute);
      EXPECT_EQ(strips_of(out.session).at("X").mute, 1);
    }
  }
}

// A project made here: one track of a sox tone, with the project's own lines before it.
Converted convert_with_sox(const testing::TempDir& tmp, const std::string& project_lines,
                           const std::string& name) {
  const fs::path wav = tmp.path() / "tone.wav";
  EXPECT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                    wav.string(), "synth", "1", "sine", "55"}));
  const fs::path project = tmp.path() / "made.rpp";
  testing::write_file(project, "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                                   project_lines + "  <TRACK\n    NAME " + name +
                                   "\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                                   "      <SOURCE WAVE\n        FILE \"" + wav.string() +
                                   "\"\n      >\n    >\n  >\n>\n");
  return convert_path(tmp, project);
}

// The master's volume envelope becomes the master fader's volume lane: read back from the
// session, recorded as the "master" step with that lane, and noted.
TEST(mix_elements, the_master_volume_envelope_is_written) {
  testing::TempDir tmp;
  const Converted c = convert_with_sox(tmp,
                                       "  MASTER_VOLUME 1 0 -1 -1 1\n"
                                       "  <MASTERVOLENV2\n    ACT 1 -1\n    VIS 1 1 1\n"
                                       "    PT 0 1 0\n    PT 0.5 0.5 0\n    PT 1 1 0\n  >\n",
                                       "A");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const std::string& out = c.outcome.out;
  EXPECT_EQ(lines_with(out, "NOTE (automation): master: volume envelope of 3 point(s), times the "
                            "master fader: written as "),
            1u)
      << out;
  EXPECT_EQ(lines_with(out, "Master NOT WRITTEN (the master's MASTERVOLENV2"), 0u) << out;
  EXPECT_EQ(lines_with(out, "setauto: the master fader: volume lane, "), 1u) << out;

  HeldMaster held;
  ASSERT_NO_FATAL_FAILURE(read_master(c.session, held));
  BreakpointList lane;
  read_lane(held.parts.volume_lane->data, "read back", lane.initial, lane.breakpoints);
  EXPECT_EQ(lane.initial, 0);
  ASSERT_GE(lane.breakpoints.size(), 2u);
  // The envelope dips to half the gain (-6.0 dB) at half a second and comes back.
  std::int32_t lowest = 0;
  for (const Breakpoint& b : lane.breakpoints) lowest = std::min(lowest, b.value);
  EXPECT_EQ(lowest, -60);
  EXPECT_EQ(lane.breakpoints.back().value, 0);

  const StepEntry* step = step_named(c.steps, "autolib.py");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->args,
            (std::vector<std::string>{"master", request_arg(autojson::lanes(lane))}));
}

// The track lines of the project notes become track comments: Bass's comment is written by the
// strips step and read back from the session.
TEST(mix_elements, a_track_comment_from_the_project_notes) {
  testing::TempDir tmp;
  const Converted c =
      convert_with_sox(tmp,
                       "  <NOTES 0 2\n    |Recorded at Studio B\n    |Bass: tuned low\n  >\n",
                       "Bass");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const StepEntry* step = step_named(c.steps, "setstrip.py");
  ASSERT_NE(step, nullptr) << c.outcome.out;
  EXPECT_EQ(step->args, (std::vector<std::string>{"--comment", "Bass=tuned low"}));
  EXPECT_EQ(lines_with(c.outcome.out, "Track strips: 1 strip setting(s) written\n"), 1u);
  StripTable table(c.session);
  ASSERT_EQ(table.records.size(), 1u);
  EXPECT_EQ(std::string(table.names[0]), "Bass");
  EXPECT_EQ(setstrip::check_strip(table, 0).comment, "tuned low");
}


// REAPER's stock compressor on the master, its Dyn3 threshold at this many dB (REAPER's own is
// 0.337 dB higher), with settings that give no note.
std::string master_compressor(double threshold) {
  const float linear = static_cast<float>(std::pow(10.0, (threshold + 0.337) / 20.0));
  const std::string data = testing::dyn_state(
      {{8, linear}, {12, 0.0303f}, {16, 0.01f}, {20, 0.05f}, {32, 1.0f}, {52, 1.0f}});
  return "  <MASTERFXLIST\n    SHOW 0\n" +
         testing::vst_section("VST: ReaComp (Cockos)",
                              "1919247213<5653547265636D726561636F6D700000>", data) +
         "  >\n";
}

// A Dyn3 insert's threshold ("d_sldC") as the session holds it; NaN when it holds none.
double threshold_of(const addinsert::InsertReading& insert) {
  for (const addinsert::InsertReading::Control& k : insert.controls)
    if (k.name == "d_sldC") return k.integer ? static_cast<double>(k.int_value) : k.real;
  return std::nan("");
}

// The master's plug-ins go on the master fader track that the master fader block made, which
// keeps the master's level: read back from the session, the Dyn3 threshold is moved by the
// level, the master FX switched off writes the insert bypassed, and a master at 0 dB gets a
// master fader track for its insert.
TEST(mix_elements, the_master_plugins_on_the_master_fader_track) {
  struct Case {
    std::string gain;     // MASTER_VOLUME's gain
    std::string lines;    // more lines of the project
    const char* vol;      // the addmaster step's level
    std::int32_t level;   // the master fader's level read back, tenths of a dB
    double threshold;     // the written d_sldC
    bool bypassed;
    const char* note;
  };
  const std::string moved =
      "NOTE (plug-ins): master: plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 "
      "Compressor/Limiter";
  const Case cases[] = {
      {compat::repr_float(std::pow(10.0, -6 / 20.0)), "", "-6.0", -60, -26, false,
       " on the master fader track. Pro Tools places a master fader's inserts after the fader, "
       "REAPER ahead of it: the threshold is written -6.0 dB from the project's (the master "
       "fader's level), at -26.0 dB, so that it reduces as in the project\n"},
      {compat::repr_float(std::pow(10.0, -6 / 20.0)), "  MASTER_FX 0 0\n", "-6.0", -60, -26,
       true, ", BYPASSED as in the project on the master fader track. Pro Tools places"},
      {"1", "", "+0.0", 0, -20, false,
       " on the master fader track (its fader stays at 0 dB, so the insert, which Pro Tools "
       "places after the fader, is driven as in the project)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vol + c.lines);
    testing::TempDir tmp;
    const Converted out = convert_made(
        tmp, "", "  MASTER_VOLUME " + c.gain + " 0 -1 -1 1\n" + c.lines + master_compressor(-20));
    ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
    const std::string& text = out.outcome.out;
    const StepEntry* step = step_named(out.steps, "addmaster.py");
    ASSERT_NE(step, nullptr) << text;
    EXPECT_EQ(step->args, (std::vector<std::string>{"Master 1", "--vol", c.vol}));
    EXPECT_EQ(lines_with(text, moved + c.note), 1u) << text;
    EXPECT_EQ(lines_with(text, "is written BYPASSED"), c.bypassed ? 1u : 0u) << text;
    EXPECT_EQ(lines_with(text, "Plug-ins: 1 insert(s) written"), 1u) << text;
    // The plan took the master's plug-ins: the fader block does not report them as not written.
    EXPECT_EQ(lines_with(text, "Master NOT WRITTEN (the master's plug-ins"), 0u) << text;
    EXPECT_EQ(lines_with(text, "Master plug-ins NOT WRITTEN"), 0u) << text;

    const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(out.session);
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_EQ(read[0].track_name, "Master 1");
    EXPECT_EQ(read[0].type_name, "Dyn3 Compressor/Limiter");
    EXPECT_EQ(read[0].bypassed, c.bypassed);
    EXPECT_FALSE(read[0].inactive);
    EXPECT_NEAR(threshold_of(read[0]), c.threshold, 1e-3);
    HeldMaster held;
    ASSERT_NO_FATAL_FAILURE(read_master(out.session, held));
    EXPECT_EQ(compat::struct_unpack_i32_le(held.parts.output_run->data, 87), c.level);
  }

  // A threshold the level would move past Dyn3's range: the compressor is named not written, and
  // an inactive placeholder holds its place on the master fader track.
  testing::TempDir tmp;
  const Converted low = convert_made(
      tmp, "",
      "  MASTER_VOLUME " + compat::repr_float(std::pow(10.0, -6 / 20.0)) + " 0 -1 -1 1\n" +
          master_compressor(-58));
  ASSERT_EQ(low.outcome.code, 0) << low.outcome.out;
  EXPECT_EQ(lines_with(low.outcome.out,
                       "Plug-in NOT WRITTEN (master): plug-in VST: ReaComp (Cockos) on the master: "
                       "NOT written as Dyn3 Compressor/Limiter: the master fader is at -6.0 dB and "
                       "a Pro Tools master fader's inserts sit after its fader: the threshold that "
                       "would make up for it, -64.0 dB, is outside Dyn3's -60 to 0 dB\n"),
            1u)
      << low.outcome.out;
  const std::vector<addinsert::InsertReading> held = addinsert::read_insert_types(low.session);
  ASSERT_EQ(held.size(), 1u) << low.outcome.out;
  EXPECT_EQ(held[0].track_name, "Master 1");
  EXPECT_TRUE(held[0].inactive);
}

// A master level that Trims carry (a taught plug-in on the master, the Trim's teacher known):
// the Trim is the master fader track's last insert, the fader is written at 0 dB, and the
// compressor's threshold stays the project's.
TEST(mix_elements, a_master_level_carried_by_a_trim) {
  testing::TempDir tmp;
  const fs::path teachers = fs::path(tmp.path()) / "teachers.mtl";
  testing::write_file(teachers, testing::teacher_file({Teacher{"DigiTrim", "", "Trim", {}},
                                                       Teacher{"AcmeEcho", "1<ABCDEF01>", "Echo", {}}}));
  testing::EnvSwitch library("FALTRIX_TEACHERS", teachers.string().c_str());
  testing::EnvSwitch tried("FALTRIX_TAUGHT_TRY", "AcmeEcho");
  std::string chain = master_compressor(-20);
  chain.insert(chain.find("      BYPASS"),
               testing::vst_section("VST: Echo (Acme)", "1<ABCDEF01>", std::string(16, '\x05')));
  const Converted out = convert_made(
      tmp, "", "  MASTER_VOLUME " + compat::repr_float(std::pow(10.0, 3 / 20.0)) + " 0 -1 -1 1\n" + chain);
  ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
  const std::string& text = out.outcome.out;
  const StepEntry* step = step_named(out.steps, "addmaster.py");
  ASSERT_NE(step, nullptr) << text;
  EXPECT_EQ(step->args, (std::vector<std::string>{"Master 1", "--vol", "+0.0"}));
  EXPECT_EQ(lines_with(text, "NOTE (plug-ins): master: the master fader's level, +3.00 dB, is "
                             "written as Avid's Trim, the LAST insert of the master fader track, "
                             "with the fader at 0 dB"),
            1u)
      << text;
  const std::vector<addinsert::InsertReading> read = addinsert::read_insert_types(out.session);
  ASSERT_EQ(read.size(), 3u) << text;
  for (const addinsert::InsertReading& r : read) EXPECT_EQ(r.track_name, "Master 1");
  EXPECT_EQ(read[0].type_name, "Echo");
  EXPECT_TRUE(read[0].inactive);
  EXPECT_EQ(read[1].type_name, "Dyn3 Compressor/Limiter");
  EXPECT_NEAR(threshold_of(read[1]), -20, 1e-3);
  EXPECT_EQ(read[2].type_name, "Trim");
  EXPECT_FALSE(read[2].inactive);
  HeldMaster held;
  ASSERT_NO_FATAL_FAILURE(read_master(out.session, held));
  EXPECT_EQ(compat::struct_unpack_i32_le(held.parts.output_run->data, 87), 0);

  // A track's receive whose source is no number costs that receive alone: the plug-ins element
  // writes the master's inserts with the Trim that holds its level, as before.
  testing::TempDir other;
  const Converted odd = convert_made(
      other, "    AUXRECV x 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n",
      "  MASTER_VOLUME " + compat::repr_float(std::pow(10.0, 3 / 20.0)) + " 0 -1 -1 1\n" + chain);
  ASSERT_EQ(odd.outcome.code, 0) << odd.outcome.out;
  EXPECT_EQ(lines_with(odd.outcome.out, "Send NOT WRITTEN (track 1 'X'): AUXRECV is not a number: "
                                        "'x': that receive is not written"),
            1u)
      << odd.outcome.out;
  EXPECT_EQ(lines_with(odd.outcome.out, "Plug-ins NOT WRITTEN: "), 0u) << odd.outcome.out;
  EXPECT_EQ(lines_with(odd.outcome.out, "was to be carried by Avid Trim inserts"), 0u);
  const std::vector<addinsert::InsertReading> kept = addinsert::read_insert_types(odd.session);
  ASSERT_EQ(kept.size(), 3u) << odd.outcome.out;
  EXPECT_EQ(kept[2].type_name, "Trim");
}

// A master whose volume is automated, or whose fader cannot be read, keeps its plug-ins out,
// with the note that says why; the plug-ins stay reported as another element's.
TEST(mix_elements, master_plugins_not_planned) {
  struct Case {
    std::string lines;
    const char* why;
    const char* vol;  // the addmaster step's level, or none
  };
  const Case cases[] = {
      {"  MASTER_VOLUME 0.5 0 -1 -1 1\n  <MASTERVOLENV2\n    VIS 1 1 1\n    PT 0 1 0\n"
       "    PT 0.05 0.5 0\n  >\n",
       "the master has a volume envelope, on which the level its plug-ins take depends, and the "
       "converter does not work that level out for them\n",
       "-6.0"},
      {"  MASTER_VOLUME x 0 -1 -1 1\n", "MASTER_VOLUME is not a number\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    testing::TempDir tmp;
    const Converted out = convert_made(tmp, "", c.lines + master_compressor(-20));
    ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
    const std::string& text = out.outcome.out;
    EXPECT_EQ(lines_with(text, std::string("Master plug-ins NOT WRITTEN: the master's 1 plug-in(s): ") +
                                   c.why),
              1u)
        << text;
    EXPECT_EQ(lines_with(text, "Master plug-ins NOT WRITTEN"), 1u) << text;
    EXPECT_TRUE(addinsert::read_insert_types(out.session).empty());
    EXPECT_EQ(step_named(out.steps, "mmplug.py"), nullptr);
    const StepEntry* step = step_named(out.steps, "addmaster.py");
    if (c.vol == nullptr) {
      EXPECT_EQ(step, nullptr);
      continue;
    }
    EXPECT_EQ(lines_with(text, "Master NOT WRITTEN (the master's plug-ins (the plug-ins element))"),
              1u)
        << text;
    ASSERT_NE(step, nullptr) << text;
    EXPECT_EQ(step->args, (std::vector<std::string>{"Master 1", "--vol", c.vol}));
  }
}

}  // namespace
}  // namespace korrin
