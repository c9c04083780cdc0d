// Track queries over project lines and the file sources of the section tree, on small texts
// and on every real project of the fixtures.
#include "project/ptx_rpptracks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "project/ptx_mmtext.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rppflat.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using korrin::testing::fixtures_dir;
using korrin::testing::read_file;
using Names = std::vector<std::string>;
using NameSet = std::set<std::string>;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  split_lines(text, lines);
  return lines;
}
// The closing line is appended directly, so a non-empty body has to end with its own line end or
// the ">" would join its last line.
std::string project(const std::string& body) { return "<REAPER_PROJECT\n" + body + ">\n"; }
std::string track(const std::string& body) { return "  <TRACK\n" + body + "  >\n"; }
// The name is put between double quotes as it stands, so it must not hold one itself. The body
// follows the NAME line, which makes a NAME inside the body the second one of that track.
std::string named(const std::string& name, const std::string& body = "") {
  return track("    NAME \"" + name + "\"\n" + body);
}

TEST(rpptracks, track_names) {
  struct Case {
    const char* name;
    std::string text;
    Names want;
  };
  // A name already taken gets the lowest free number from 2 up, added to the whole name. In the
  // last case the names run A, A.2, A.3; the track really called A.3 then becomes A.3.2, and the
  // next A finds .2 and .3 taken and becomes A.4. A minus is replaced at the start only, so "--x"
  // gives "_-x", while the equals sign inside "-Lead=1" is replaced too. A tab survives where
  // other control bytes are dropped, and a name left empty falls back to the default.
  const Case cases[] = {
      {"default then the same name", project(track("") + named("Track 1")),
       {"Track 1", "Track 1.2"}},
      {"duplicates", project(named("Bass") + named("Bass") + named("Bass.2")),
       {"Bass", "Bass.2", "Bass.2.2"}},
      {"minus and equals", project(named("-Lead=1") + named("--x")), {"_Lead_1", "_-x"}},
      {"keyword only", project(track("    NAME\n") + track("    NAME \"\"\n")),
       {"Track 1", "Track 2"}},
      {"control bytes only", project(named("\x01\x02")), {"Track 1"}},
      {"controls and 4-byte characters dropped", project(named("A\xF0\x9F\x98\x80\tB\x07")),
       {"A\tB"}},
      {"NAME in an item", project(track("    <ITEM\n      NAME take\n    >\n")), {"Track 1"}},
      {"first NAME wins, even empty",
       project(track("    NAME \"\"\n    NAME late\n") + named("x", "    NAME y\n")),
       {"Track 1", "x"}},
      {"NAME before the first track", project("  NAME stray\n" + track("")), {"Track 1"}},
      {"unquoted name, CR LF", project("  <TRACK\r\n    NAME Keys\r\n  >\r\n"), {"Keys"}},
      {"tracks inside a track are not tracks", project(track("    <TRACK\n    >\n")),
       {"Track 1"}},
      {"many of one name",
       project(named("A") + named("A") + named("A") + named("A.3") + named("A")),
       {"A", "A.2", "A.3", "A.3.2", "A.4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(track_names(lines_of(c.text)), c.want);
  }
}

TEST(rpptracks, track_name_overrides) {
  const std::string text = project(named("Kick") + named("Snare") + named("kick.1"));
  // Keys are track positions from 0. An override replaces the project's name before duplicates are
  // numbered: tracks 0 and 1 both ask for kick.1, so the second becomes kick.1.2, and the third
  // track, whose own name is kick.1, becomes kick.1.3.
  track_name_overrides()[0] = "kick.1";
  track_name_overrides()[1] = "kick.1";
  EXPECT_EQ(track_names(lines_of(text)), (Names{"kick.1", "kick.1.2", "kick.1.3"}));
  // The overrides outlive the call that set them, so without this the track_names calls that
  // follow would still rename tracks 0 and 1.
  track_name_overrides().clear();
  EXPECT_EQ(track_names(lines_of(text)), (Names{"Kick", "Snare", "kick.1"}));
}

// One track for each thing that may stop a track from being plain. A filled effect chain, a MIDI
// source, a receive and a folder start do; take effects, an empty chain, a MIDIPOOL source and a
// closing folder line do not. ISBUS 1.5 counts as a folder start like 1, whereas 0, 2 and nan do
// not.
TEST(rpptracks, plain_tracks) {
  const std::string text = project(
      named("Plain") +
      named("TakeFx", "    <ITEM\n      <TAKEFX\n        <VST x\n        >\n      >\n    >\n") +
      named("Chain", "    <FXCHAIN\n      <JS gain\n      >\n    >\n") +
      named("Video", "    <FXCHAIN\n      <VIDEO_EFFECT v\n      >\n    >\n") +
      named("Midi", "    <ITEM\n      <SOURCE MIDI\n      >\n    >\n") +
      named("MidiPool", "    <ITEM\n      <SOURCE MIDIPOOL\n      >\n    >\n") +
      named("Recv", "    AUXRECV 0 0 1\n") + named("Folder", "    ISBUS 1 1\n") +
      named("Folder1.5", "    ISBUS 1.5 1\n") + named("Closing", "    ISBUS 2 -1\n") +
      named("NoBus", "    ISBUS 0 0\n") + named("NanBus", "    ISBUS nan 0\n") +
      named("EmptyChain", "    <FXCHAIN\n    >\n"));
  EXPECT_EQ(plain_tracks(lines_of(text)),
            (NameSet{"Closing", "EmptyChain", "MidiPool", "NanBus", "NoBus", "Plain", "TakeFx"}));
  // The two sets are not complements: Video is not plain, yet its chain is not reported, and Recv,
  // Midi and Folder are in neither set.
  EXPECT_EQ(track_fx_chains(lines_of(text)), (NameSet{"Chain"}));
}

// The chain has to sit directly in the track, so the one inside an item (Deep) does not count. A
// setting line ahead of the plug-in, as in Clap, does not hide it, and a chain holding nothing but
// a video effect is not reported.
TEST(rpptracks, track_fx_chains) {
  const std::string text = project(
      named("Vst", "    <FXCHAIN\n      <VST \"VST: x\" x.dll\n      >\n    >\n") +
      named("Clap", "    <FXCHAIN\n      SHOW 0\n      <CLAP y\n      >\n    >\n") +
      named("Deep",
            "    <ITEM\n      <FXCHAIN\n        <VST z\n        >\n      >\n    >\n") +
      named("Empty", "    <FXCHAIN\n    >\n") +
      named("Video", "    <FXCHAIN\n      <VIDEO_EFFECT v\n      >\n    >\n"));
  EXPECT_EQ(track_fx_chains(lines_of(text)), (NameSet{"Clap", "Vst"}));
}

TEST(rpptracks, track_line_maps) {
  // The leading VOLPAN 9 stands outside any track and must not reach the first map, and VOLPAN 3
  // belongs to the item.
  const std::string text = project("  VOLPAN 9\n" +
                                   named("A", "    VOLPAN 1 0\n    VOLPAN 2 0\n    <ITEM\n"
                                              "      VOLPAN 3\n    >\n    MUTESOLO 0\n") +
                                   track(""));
  const auto maps = track_line_maps(lines_of(text));
  ASSERT_EQ(maps.size(), 2u);
  using Map = std::map<std::string, std::vector<std::string>>;
  // The first of two lines with one keyword wins, so VOLPAN is 1 0 and not 2 0. MUTESOLO comes
  // after the nested item, which shows that reading resumes at track level once the item closes.
  EXPECT_EQ(maps[0], (Map{{"NAME", {"A"}}, {"VOLPAN", {"1", "0"}}, {"MUTESOLO", {"0"}}}));
  // A track without lines still gets a map, so positions in the result stay equal to track
  // positions.
  EXPECT_TRUE(maps[1].empty());
}

// A failed expectation here does not stop the calling test and the null tree is returned, so
// callers assert on the result before they use it.
std::unique_ptr<RppNode> tree_of(std::string text) {
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  EXPECT_TRUE(root) << error;
  return root;
}

// Every item's WAVE files, as read_project collects them.
std::vector<ItemFile> all_item_files(const RppNode& root) {
  std::vector<ItemFile> files;
  std::uint64_t item = 0;
  for (const auto& t : root.children) {
    if (t->name != "TRACK") continue;
    for (const auto& i : t->children) {
      if (i->name != "ITEM") continue;
      // Set anew for each item, so the mark for a leading file does not carry over from the item
      // before.
      bool first = true;
      // The number rises for each item, also for one that yields no file, and runs on across
      // tracks. It is therefore the item's position in the project and not a position in files.
      i->item_files(item++, first, files);
    }
  }
  return files;
}

TEST(rpptracks, item_files) {
  const std::unique_ptr<RppNode> root = tree_of(project(track(
      "    <ITEM\n"
      "      <SOURCE SECTION\n        LENGTH 2\n        <SOURCE WAVE\n          FILE \"a.wav\"\n"
      "        >\n      >\n"
      "      TAKE\n      <SOURCE WAVE\n        FILE 'b c.wav' 1\n      >\n"
      "      <SOURCE MIDI\n        FILE x.mid\n      >\n"
      "      <SOURCE MP3\n        FILE d.mp3\n      >\n"
      "      <SOURCE WAVE\n        FILE\n      >\n"
      "      <TAKEFX\n        <SOURCE WAVE\n          FILE hidden.wav\n        >\n      >\n"
      "    >\n"
      "    <ITEM\n      <SOURCE WAVE\n        FILE \"C:\\media\\e.wav\"\n      >\n    >\n")));
  ASSERT_TRUE(root);
  const std::vector<ItemFile> files = all_item_files(*root);
  // Of the first item a.wav is found through its enclosing SECTION, and 'b c.wav' is read from
  // single quotes with the 1 after it ignored. The MIDI and MP3 sources, the FILE line without a
  // name and the source inside TAKEFX give nothing.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "a.wav");
  EXPECT_EQ(files[0].item, 0u);
  EXPECT_TRUE(files[0].first);
  EXPECT_EQ(files[1].path, "b c.wav");
  // The second take's file belongs to the same item, so it shares item 0 but is not first.
  EXPECT_FALSE(files[1].first);
  // Backslashes in a path are kept as they are and do not act as escapes.
  EXPECT_EQ(files[2].path, "C:\\media\\e.wav");
  EXPECT_EQ(files[2].item, 1u);
  EXPECT_TRUE(files[2].first);
}

TEST(rpptracks, source_kinds) {
  const std::unique_ptr<RppNode> root = tree_of(project(track(
      "    <ITEM\n"
      "      <SOURCE WAVE\n        FILE a.WAV\n      >\n"
      "      <SOURCE WAVE\n        FILE \"b.wav\"\n      >\n"
      "      <SOURCE WAVE\n        FILE c.bwf\n      >\n"
      "      <SOURCE FLAC\n        FILE take.Final/x\n      >\n"
      "      <SOURCE FLAC\n        FILE take.Final\\x\n      >\n"
      "      <SOURCE VIDEO\n        FILE clip.mp4\n      >\n"
      "      <SOURCE MIDI\n        FILE x.mid\n        <SOURCE OGG\n          FILE n.Ogg\n"
      "        >\n      >\n"
      "      <SOURCE SECTION\n        <SOURCE WAVE\n          FILE \"D:\\a.b\\song.CAF\"\n"
      "        >\n      >\n"
      "      <SOURCE\n        FILE d.aiff\n      >\n"
      "      <SOURCE MP3\n        FILE dot.\n      >\n"
      "      <SOURCE MP3\n        FILE\n      >\n"
      "      <SOURCE WAVE\n        FILE \"\xC3\x89T\xC3\x89.W\xC3\x89V\"\n      >\n"
      "    >\n")));
  ASSERT_TRUE(root);
  // The list starts with an entry to show that kinds are added to what is there, without repeats:
  // d.aiff leaves AIFF in the list once.
  std::vector<std::string> kinds = {"AIFF"};
  root->source_kinds(kinds);
  // The kind comes from the extension and not from the word after SOURCE. A dot in a folder name
  // is no extension, so take.Final/x adds nothing even under FLAC, while D:\a.b\song.CAF gives
  // CAF. The OGG file is found although it is nested in a MIDI source. In the last name the
  // accented capital becomes small and stays so, since the raising step covers plain letters
  // alone.
  EXPECT_EQ(kinds, (Names{"AIFF", "WAV", "OGG", "CAF", "W\xC3\xA9V"}));  // folded, then a-z raised
}

// What every real project gives: its tracks, its items and the WAVE files of its items.
struct ProjectFacts {
  // The bare file name, compared with its exact case against the names in the fixtures' rpp
  // folder.
  const char* file;
  std::size_t tracks;
  // Items standing directly in a track, whether or not they have a source file.
  std::size_t items;
  // Independent of items: one project has 4 items and 10 files because an item can hold several
  // takes, and one has 101 items with none because its sources are not WAVE.
  std::size_t wave_files;
  const char* kinds;  // the audio kinds of its sources, joined by "|"
};
// The kinds are compared as one string, so their order counts: it is the order in which
// source_kinds adds them. A project added to the fixtures needs a row here, and a row needs its
// file.
constexpr ProjectFacts kProjects[] = {
    {"AV-Manip__main.rpp", 11, 2, 1, "WAV"},
    {"EarTraining__notes.rpp", 2, 0, 0, ""},
    {"Inzynierka__test.rpp", 4, 0, 0, ""},
    {"UnityReaperParser__ReaperSession.RPP", 2, 2, 0, "OGG"},
    {"atk-reaper__ATK demo.RPP", 5, 0, 0, ""},
    {"atk-reaper__examineFXSignalValues.RPP", 1, 0, 0, ""},
    {"audiotest__Paranoid.RPP", 5, 4, 4, "WAV"},
    {"exvertus__lighterfluid.rpp", 4, 9, 0, ""},
    {"exvertus__test_track.rpp", 4, 101, 0, "FLAC"},
    {"fiction1__sounds.rpp", 2, 3, 0, "MP3"},
    {"git-test__test.rpp", 1, 1, 0, ""},
    {"glutones__toast-band-session.RPP", 4, 0, 0, ""},
    {"icst-ambisonics__ICST_AmbiPlugins_MultiEncoder.RPP", 20, 0, 0, ""},
    {"intrusion__music.rpp", 17, 40, 0, ""},
    {"lordB8r__Call Routing.rpp", 5, 3, 2, "WAV"},
    {"lordB8r__Untitled.rpp", 12, 2, 1, "WAV"},
    {"metaseq__song.RPP", 2, 2, 0, ""},
    {"noisefarm__test.RPP", 2, 4, 10, "WAV"},
    {"noisefarm__test.RPP-bak", 2, 2, 3, "WAV"},
    {"one-button-device__test.RPP", 3, 1, 1, "WAV"},
    {"reaper-parser__piano-guitar-ambient.rpp", 4, 27, 0, ""},
    {"reaper-project-parser__with-external-files.rpp", 19, 88, 4, "WavPack|WAV"},
    {"ultraschall__US_Notification_Sound.RPP", 1, 2, 0, "FLAC"},
    {"ultraschall__test.rpp", 1, 1, 0, "MP3"},
    {"yarg-reaper-template__YARG.rpp", 24, 23, 0, ""},
};

TEST(rpptracks, every_real_project_reads) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::set<std::string> listed;
  for (const ProjectFacts& p : kProjects) listed.insert(p.file);
  std::size_t walked = 0;
  for (const auto& entry : fs::directory_iterator(fixtures_dir() / "rpp")) {
    const std::string file = entry.path().filename().string();
    if (!entry.is_regular_file() || file == "README.md") continue;
    SCOPED_TRACE(file);
    // An expectation and not an assertion, so a project without a row is reported and the walk
    // goes on to the others.
    EXPECT_TRUE(listed.count(file)) << "a project without facts in the table";
    ++walked;
    const ProjectFacts* facts = nullptr;
    for (const ProjectFacts& p : kProjects)
      if (file == p.file) facts = &p;
    if (facts == nullptr) continue;
    const std::string text = read_file(entry.path());

    // read_rpp gets a copy because text is read again below by the flat parser and the line
    // queries, and the three have to start from the same bytes.
    std::string copy = text;
    std::string error;
    const std::unique_ptr<RppNode> root = read_rpp(copy, error);
    // An assertion leaves the whole test, so the projects after the first unreadable one are not
    // visited.
    ASSERT_TRUE(root) << error;
    EXPECT_TRUE(root->find_line("SAMPLERATE") != nullptr);
    std::size_t tree_tracks = 0;
    std::size_t tree_items = 0;
    for (const auto& t : root->children) {
      if (t->name != "TRACK") continue;
      ++tree_tracks;
      for (const auto& i : t->children) tree_items += i->name == "ITEM";
    }
    EXPECT_EQ(tree_tracks, facts->tracks);
    EXPECT_EQ(tree_items, facts->items);
    EXPECT_EQ(all_item_files(*root).size(), facts->wave_files);
    std::vector<std::string> kinds;
    root->source_kinds(kinds);
    std::string joined;
    for (const std::string& k : kinds) joined += (joined.empty() ? "" : "|") + k;
    EXPECT_EQ(joined, facts->kinds);

    RppFlat flat;
    ASSERT_TRUE(mmmidi::parse(text, flat, error)) << error;
    std::size_t flat_tracks = 0;
    // Children are indices, so each name is looked up in flat.sections. This count, the tree's and
    // the line queries' must all agree with the table.
    for (std::int64_t k : flat.sections[static_cast<std::size_t>(flat.root)].children)
      flat_tracks += flat.sections[static_cast<std::size_t>(k)].name == "TRACK";
    EXPECT_EQ(flat_tracks, facts->tracks);

    const std::vector<std::string> lines = lines_of(text);
    const Names names = track_names(lines);
    EXPECT_EQ(names.size(), facts->tracks);
    EXPECT_EQ(track_line_maps(lines).size(), facts->tracks);
    // A set drops repeats, so equal sizes mean that no two tracks ended up with the same name.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    const std::set<std::string> all(names.begin(), names.end());
    // Both queries must report tracks by the final names of track_names; a raw name that was later
    // numbered or altered would not be found here.
    for (const std::string& n : plain_tracks(lines)) EXPECT_TRUE(all.count(n)) << n;
    for (const std::string& n : track_fx_chains(lines)) EXPECT_TRUE(all.count(n)) << n;
  }
  // Together with the look-up in listed this works both ways: a file without a row fails above,
  // and a row without a file leaves walked short.
  EXPECT_EQ(walked, std::size(kProjects));
}

TEST(rpptracks, names_and_kinds_of_real_tracks) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  auto lines_of_fixture = [](const char* file) {
    return lines_of(read_file(fixtures_dir() / "rpp" / file));
  };
  // Each name has its own count, which other names in between do not disturb: Left.4 comes after
  // Right, and the next Right is Right.2.
  EXPECT_EQ(track_names(lines_of_fixture("reaper-project-parser__with-external-files.rpp")),
            (Names{"Drums", "MT-PowerDrumKit", "Kick+Snare+Toms", "Cymbals", "Track 5", "Left",
                   "Left.2", "Left.3", "Right", "Left.4", "Right.2", "Bass", "Vocals map", "Lead",
                   "Lead.2", "Lead.3", "Backing", "Backing.2", "Backing.3"}));
  EXPECT_EQ(track_names(lines_of_fixture("atk-reaper__ATK demo.RPP")),
            (Names{"Decoding (Harpex)", "B_>A_>B", "Transforms", "Near-field",
                   "Stereo-encoding"}));
  const auto routing = lines_of_fixture("lordB8r__Call Routing.rpp");
  // The five tracks of this project split exactly here: two are plain and the other three have an
  // effect chain.
  EXPECT_EQ(plain_tracks(routing), (NameSet{"Piano", "System Audio"}));
  EXPECT_EQ(track_fx_chains(routing), (NameSet{"Vox", "Zoom (monitor)", "midi"}));
  const auto inz = lines_of_fixture("Inzynierka__test.rpp");
  // The number in a "Track N" name matches the track's position, so the third track is Track 3
  // although a track called left stands between it and Track 1.
  EXPECT_EQ(track_names(inz), (Names{"Track 1", "left", "Track 3", "right"}));
  EXPECT_EQ(plain_tracks(inz), (NameSet{"Track 3"}));
}

}  // namespace
}  // namespace korrin
