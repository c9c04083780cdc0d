// For the sweeps over whole and damaged sessions: the sessions (the real ones of the fixtures and
// those faltrix writes here of the example project and of generated projects), a conversion of a
// session file in-process with its console text, and the material each track of the written
// project holds: its audio clips by take name, source file and position, and its MIDI clips by
// position and note events. Two conversions compared that way show what landed on which track.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revdecoders.h"
#include "project/ptx_rpp.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/project_gen.h"
#include "support/support.h"

namespace korrin::sweep {

// One clip of a track: `key` is what makes it that clip (an audio clip's take name, source file
// name and position to 1e-4 s; a MIDI clip's position and its note-on and note-off events with
// their ticks from the clip's start), `label` names it in a message.
struct Clip {
  std::string key;
  std::string label;
};

struct TrackMaterial {
  std::string name;
  std::vector<Clip> clips;
};

// The first line of the section whose first token is the keyword, as its tokens after it.
inline std::vector<std::string> line_of(const RppNode& node, const char* keyword) {
  const TokenLine* line = node.find_line(keyword);
  if (line == nullptr) return {};
  return std::vector<std::string>(line->begin() + 1, line->end());
}

// The clip an item section holds.
inline Clip clip_of(const RppNode& item) {
  const std::vector<std::string> position = line_of(item, "POSITION");
  const std::vector<std::string> name = line_of(item, "NAME");
  char at[48];
  std::snprintf(at, sizeof at, "%.4f", position.empty() ? -1.0 : std::atof(position[0].c_str()));
  std::string file, events;
  size_t notes = 0;
  // Every source below the item, depth first: the first file named, and the note events of the
  // MIDI sources, each source's ticks counted from its own start.
  std::vector<const RppNode*> stack{&item};
  while (!stack.empty()) {
    const RppNode* node = stack.back();
    stack.pop_back();
    if (node->name == "SOURCE") {
      if (const std::vector<std::string> f = line_of(*node, "FILE"); file.empty() && !f.empty())
        file = std::filesystem::path(f[0]).filename().string();
      long long tick = 0;
      for (const TokenLine& line : node->lines) {
        if (line.size() < 4 || (line[0] != "E" && line[0] != "e")) continue;
        tick += std::atoll(line[1].c_str());
        if (line[2].empty() || (line[2][0] != '8' && line[2][0] != '9')) continue;
        events += std::to_string(tick) + ":" + line[2] + ":" + line[3] + ":" + (line.size() > 4 ? line[4] : "") + " ";
        ++notes;
      }
      events += "|";
    }
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(child->get());
  }
  if (notes > 0)
    return {std::string("midi ") + at + " " + events,
            std::string("MIDI clip at ") + at + " s (" + std::to_string(notes) + " note events)"};
  const std::string take = name.empty() ? "" : name[0];
  return {"audio " + take + "\n" + file + "\n" + at, "clip '" + take + "' of " + file + " at " + at + " s"};
}

// The tracks of a project text, in order, with their clips; false when it does not read as a
// project.
inline bool material_of(std::string text, std::vector<TrackMaterial>& tracks) {
  tracks.clear();
  std::string error;
  const std::unique_ptr<RppNode> root = read_rpp(text, error);
  if (root == nullptr) return false;
  for (const std::unique_ptr<RppNode>& node : root->children) {
    if (node->name != "TRACK") continue;
    TrackMaterial track;
    if (const std::vector<std::string> name = line_of(*node, "NAME"); !name.empty()) track.name = name[0];
    for (const std::unique_ptr<RppNode>& item : node->children)
      if (item->name == "ITEM") track.clips.push_back(clip_of(*item));
    tracks.push_back(std::move(track));
  }
  return true;
}

inline size_t clip_count(const std::vector<TrackMaterial>& tracks) {
  size_t n = 0;
  for (const TrackMaterial& t : tracks) n += t.clips.size();
  return n;
}

// A clip of a damaged conversion on a track the whole conversion does not give it to.
struct Moved {
  std::string track;  // where it landed
  std::string clip;   // its label
  std::string owners; // the tracks the whole conversion gives it, joined
};

// What a conversion of a damaged copy kept of the whole conversion, and what it moved: a clip is
// moved when the track that holds it is not one the whole conversion gives it to, and that track
// is one of the whole session's tracks or one of the clip's own tracks is in the copy too (a
// track whose name the damage changed, holding the clips of a track otherwise absent, is that
// track under another name).
struct Compared {
  size_t tracks_kept = 0;  // tracks of the copy that bear a name of the whole (no more often)
  size_t clips_kept = 0;   // clips of the copy on a track the whole gives them to
  std::vector<Moved> moved;
};

inline Compared compare(const std::vector<TrackMaterial>& whole, const std::vector<TrackMaterial>& copy) {
  std::map<std::string, std::set<std::string>> owners;
  std::map<std::string, size_t> whole_names;
  for (const TrackMaterial& t : whole) {
    ++whole_names[t.name];
    for (const Clip& c : t.clips) owners[c.key].insert(t.name);
  }
  std::set<std::string> copy_names;
  for (const TrackMaterial& t : copy) copy_names.insert(t.name);
  Compared out;
  std::map<std::string, size_t> seen;
  for (const TrackMaterial& t : copy) {
    if (const auto it = whole_names.find(t.name); it != whole_names.end() && seen[t.name]++ < it->second)
      ++out.tracks_kept;
    for (const Clip& c : t.clips) {
      const auto it = owners.find(c.key);
      if (it == owners.end()) continue;
      if (it->second.count(t.name)) {
        ++out.clips_kept;
        continue;
      }
      bool owner_here = false;
      std::string names;
      for (const std::string& o : it->second) {
        owner_here = owner_here || copy_names.count(o) > 0;
        names += (names.empty() ? "'" : ", '") + o + "'";
      }
      if (whole_names.count(t.name) || owner_here) out.moved.push_back({t.name, c.label, names});
    }
  }
  return out;
}

// The tracks one conversion has and the other has not (by name, as often as each has it), for a
// message: "without 'A', 'B'; with 'C'".
inline std::string track_difference(const std::vector<TrackMaterial>& whole, const std::vector<TrackMaterial>& copy) {
  std::map<std::string, int> count;
  for (const TrackMaterial& t : whole) ++count[t.name];
  for (const TrackMaterial& t : copy) --count[t.name];
  std::string without, with;
  for (const auto& [name, n] : count)
    for (int k = 0; k < (n < 0 ? -n : n); ++k) (n > 0 ? without : with) += " '" + name + "'";
  return "without" + (without.empty() ? std::string(" none") : without) + "; with" +
         (with.empty() ? std::string(" none") : with);
}

inline bool warns_of_damage(const std::string& console) {
  return console.find("THIS SESSION FILE IS DAMAGED") != std::string::npos ||
         console.find("LOOKS INCOMPLETE") != std::string::npos;
}

// A conversion of a session file: its result, console text and, when it wrote a project that
// reads, the project's tracks.
struct Converted {
  int result = -1;
  std::string console;
  bool read = false;
  std::vector<TrackMaterial> tracks;
};

// The real decoders bound, and conversions run as the command line runs them (no capture
// record, so no report), their console text taken from the recording sink.
class SweepTest : public revtest::RevTest {
 protected:
  void SetUp() override {
    revtest::RevTest::SetUp();
    revdecoders::bound() = revdecoders::built();
  }

  // The session at `in` converted into `out` (gone before the run, so that a run that writes
  // nothing leaves nothing of an earlier one); its media looked for in `audio_dir` when given.
  Converted convert_session(const std::filesystem::path& in, const std::filesystem::path& out,
                            const std::filesystem::path& audio_dir = {}) {
    RevOptions options;
    options.input = in.string();
    options.output = out.string();
    options.overwrite = true;
    if (!audio_dir.empty()) {
      options.audio_dir = audio_dir.string();
      options.audio_dir_given = true;
    }
    std::filesystem::remove(out);
    sink_.text_.clear();
    Converted c;
    c.result = revconv::convert(options, nullptr, nullptr);
    c.console = sink_.text_;
    if (c.result == 0 && std::filesystem::exists(out)) c.read = material_of(testing::read_file(out), c.tracks);
    return c;
  }
};

// A session to convert: its file and the folder its media are in (empty: none given).
struct SessionFile {
  std::filesystem::path path;
  std::filesystem::path audio_dir;
};

// The real sessions of the fixtures, by the names the sweeps give them (relative paths).
struct FixtureSession {
  const char* name;
  const char* path;
};
inline const std::vector<FixtureSession>& fixture_sessions() {
  static const std::vector<FixtureSession> sessions = {
      {"RegionTest", "ptx/RegionTest.ptx"},
      {"TestPTX", "ptx/TestPTX.ptx"},
      {"ReipTest", "ptx/modern/ReipTest/Reip Test.ptx"},
      {"FoolMe", "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"},
      {"GAM250", "ptx/modern/GAM250/GAM 250 Final Project.ptx"},
      {"GAM250backup", "ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx"},
  };
  return sessions;
}

// The fixture session copied into `dir` (the fixtures stay read-only), its media the fixture's
// own "Audio Files" folder beside it where there is one.
inline SessionFile copy_fixture(const FixtureSession& s, const std::filesystem::path& dir) {
  const std::filesystem::path from = testing::fixture(s.path);
  SessionFile out;
  out.path = dir / from.filename();
  std::filesystem::copy_file(from, out.path);
  std::filesystem::permissions(out.path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // A backup's media are those of its session, a folder up.
  for (const std::filesystem::path& folder : {from.parent_path(), from.parent_path().parent_path()})
    if (std::filesystem::is_directory(folder / "Audio Files")) {
      out.audio_dir = folder / "Audio Files";
      break;
    }
  return out;
}

// A stored session damaged as a bad disk or a failed copy leaves one: n bytes at `at` cut out,
// doubled (their copy right after them), or overwritten with zeros.
inline std::string cut(std::string bytes, uint64_t at, uint64_t n) { return bytes.erase(at, n); }
inline std::string doubled(std::string bytes, uint64_t at, uint64_t n) {
  return bytes.insert(at + n, bytes.substr(at, n));
}
inline std::string zeroed(std::string bytes, uint64_t at, uint64_t n) {
  return bytes.replace(at, n, std::string(n, '\0'));
}

// What a generated project holds, as the sweeps vary it: `tracks` tracks of `items` clips each
// (clip i of track t at 2.5 i + 0.1 t seconds), the odd ones stereo when asked; a marker, a
// region; the last `midi_tracks` tracks MIDI tracks of two notes a clip, their pitches the
// track's and the clip's own; the `receives` tracks before those (or before the last track)
// taking a send of one of the first tracks; a volume envelope on every third track.
struct GenShape {
  size_t tracks = 1;
  size_t items = 1;
  double item_seconds = 2;
  bool marker = false;
  bool region = false;
  size_t midi_tracks = 0;
  size_t receives = 0;
  bool automation = false;
  bool stereo = false;
};

inline testing::ProjectSpec generated(const GenShape& g) {
  testing::ProjectSpec spec;
  if (g.marker) spec.markers.push_back({4.5, -1, "Verse"});
  if (g.region) spec.markers.push_back({8, 12, "Chorus"});
  for (size_t t = 0; t < g.tracks; ++t) {
    testing::GenTrack track;
    track.name = "Track " + std::to_string(t + 1);
    track.channels = g.stereo && t % 2 == 1 ? 2 : 1;
    const bool midi = t + g.midi_tracks >= g.tracks;
    for (size_t i = 0; i < g.items; ++i) {
      testing::GenItem item;
      item.position = static_cast<double>(i) * 2.5 + static_cast<double>(t) * 0.1;
      item.length = g.item_seconds;
      if (midi) {
        item.midi = true;
        item.notes = {{0, 480, 40 + static_cast<int>(i % 20), 96, 1},
                      {960, 480, 50 + static_cast<int>(t % 20), 112, 1}};
      }
      track.items.push_back(item);
    }
    if (g.automation && t % 3 == 0) track.envelopes.push_back({"VOLENV2", {{0, 1}, {2, 0.5}, {4, 1}}});
    // The receives go on the audio tracks just before the MIDI tracks (or before the last
    // track), the k-th of them from the k-th track.
    const size_t end = g.tracks - std::max<size_t>(g.midi_tracks, 1);
    if (g.tracks >= 3 && t < end && t + g.receives >= end && 2 * g.receives <= end) {
      testing::GenReceive r;
      r.from = t + g.receives - end;
      track.receives.push_back(r);
    }
    spec.tracks.push_back(track);
  }
  return spec;
}

// faltrix's session of the project at `project`, written into dir/"S"; a test failure and an
// empty path when faltrix does not convert it.
inline SessionFile faltrix_session(const std::filesystem::path& project, const std::filesystem::path& dir) {
  const testing::ConvertedRun run = testing::convert_kept(project, dir / "S");
  EXPECT_EQ(run.outcome.code, 0) << run.outcome.out << run.outcome.err;
  if (run.outcome.code != 0 || run.session.empty()) return {};
  return {dir / "S" / "S.ptx", dir / "S" / "Audio Files"};
}

inline SessionFile generated_session(const GenShape& g, const std::filesystem::path& dir) {
  return faltrix_session(testing::make_project(generated(g), dir / "project"), dir);
}

// The example project with its media made as scripts/setup makes them, and faltrix's session
// of it; empty when sox is missing.
inline SessionFile example_session(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  if (!testing::media_tools_run()) return {};
  fs::copy(fs::path(KORRIN_SOURCE_DIR) / "examples" / "demo", dir / "demo", fs::copy_options::recursive);
  const std::string media = (dir / "demo" / "Media").string() + "/";
  fs::create_directories(media);
  const std::vector<std::vector<std::string>> tones = {
      {"-r", "48000", "-b", "24", "-c", "1", media + "tone-a.wav", "synth", "2", "sine", "440", "vol", "0.5"},
      {"-r", "48000", "-b", "24", "-c", "2", media + "tone-b.wav", "synth", "2", "sine", "660", "vol", "0.5"},
      {"-r", "44100", "-b", "16", "-c", "1", media + "noise.wav", "synth", "1", "pinknoise", "vol", "0.3"}};
  for (const std::vector<std::string>& tone : tones) {
    if (fs::is_regular_file(tone[6])) continue;
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), tone.begin(), tone.end());
    EXPECT_TRUE(testing::run_program(argv));
  }
  return faltrix_session(dir / "demo" / "demo.rpp", dir);
}

}  // namespace korrin::sweep
