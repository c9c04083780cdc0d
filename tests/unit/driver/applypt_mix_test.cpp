// The mix elements end to end: real projects (copied into a temporary folder) converted by the
// program entry, the written session read back with the panner and mute readers, and the
// notes and step records the elements leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "mix/ptx_panner.h"
#include "mix/ptx_setmute.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/audio_builder.h"
#include "support/cli_run.h"
#include "support/support.h"
#include "tracks/ptx_stripforms.h"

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
  const Converted c = convert(tmp, "lordB8r__Call Routing.rpp");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  const std::map<std::string, Strip> s = strips_of(c.session);
  ASSERT_EQ(s.count("Vox"), 1u);
  EXPECT_EQ(s.at("Vox").places, "60 60 120 120");
  EXPECT_EQ(lines_with(c.outcome.out, "NOTE (mix): track 1 'Vox': PAN LAW: REAPER plays this mono "
                                      "track at its pan 3.01 dB louder"),
            1u);
  EXPECT_EQ(lines_with(c.outcome.out, "Mix NOT WRITTEN (track 1 'Vox': fader"), 1u);
  EXPECT_EQ(lines_with(c.outcome.out, "above the top of a Pro Tools fader"), 1u);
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
  const Converted c = convert(tmp, "metaseq__song.RPP");
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out;
  EXPECT_EQ(step_named(c.steps, "setmute.py"), nullptr);
  EXPECT_EQ(lines_with(c.outcome.out, "): the project mutes it, and this step wrote no track of "
                                      "that name"),
            lines_with(c.outcome.out, "Track mute NOT WRITTEN (track "));
  EXPECT_GE(lines_with(c.outcome.out, "Track mute NOT WRITTEN (track "), 1u);
}

// A project made here: one mono track whose one item plays a short tone, with the track's own
// lines given.
Converted convert_made(const testing::TempDir& tmp, const std::string& track_lines) {
  const std::string samples(4800 * 2, '\x10');
  testing::write_file(fs::path(tmp.path()) / "tone.wav", testing::wav_file(1, 1, 48000, 16, samples));
  const fs::path project = fs::path(tmp.path()) / "made.rpp";
  testing::write_file(project,
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  <TRACK\n    NAME \"X\"\n" + track_lines +
                      "    <ITEM\n      POSITION 0\n      LENGTH 0.1\n      <SOURCE WAVE\n"
                      "        FILE \"tone.wav\"\n      >\n    >\n  >\n>\n");
  return convert_path(tmp, project);
}

// Values that are no numbers or out of range cost the mix of the track, with a note; the pass
// goes on and writes the track.
TEST(mix_elements, bad_values_are_noted_and_the_pass_goes_on) {
  struct Case {
    const char* lines;
    const char* note;
    const char* step;  // the step that must not run
  };
  const Case cases[] = {
      {"    VOLPAN 0.5 inf\n",
       "Track faders and pans NOT WRITTEN: track 1 'X': VOLPAN is not a number", "setmix.py"},
      {"    MUTESOLO nan 0 0\n",
       "Track mutes NOT WRITTEN: track 'X': MUTESOLO is not a number: 'nan'", "setmute.py"},
      {"    VOLPAN 1 1.5\n",
       "Track fader and pan NOT WRITTEN: faltrix.py refuses the project here (track 1 'X': a pan "
       "of 1.5)",
       "setmix.py"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    testing::TempDir tmp;
    const Converted out = convert_made(tmp, c.lines);
    ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
    EXPECT_EQ(lines_with(out.outcome.out, c.note), 1u) << out.outcome.out;
    EXPECT_EQ(step_named(out.steps, c.step), nullptr);
    EXPECT_EQ(strips_of(out.session).count("X"), 1u);
  }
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

}  // namespace
}  // namespace korrin
