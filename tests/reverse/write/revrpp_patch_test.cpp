// The post-write patchers on project texts in the layout the writers make: video tracks moved
// into Pro Tools' order with their receives renumbered, the master fader made a track, a
// master-fader track split from its plug-ins; names compared as they are quoted on NAME lines;
// and the file replaced through a temporary file made exclusively, a failure changing nothing.
#include "write/ptx_revrpp_patch.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "base/ptx_revutil_text.h"
#include "platform/new_files.h"
#include "support/support.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revrpp {
namespace {

namespace fs = std::filesystem;
using korrin::revutil::guid_text;
using korrin::revutil::quote_rpp;

// The model of one track that project() turns into text. Its defaults describe a plain top-level
// track that feeds the master, so a test spells out just what it is about.
struct Track {
  Track(std::string name_, std::string isbus_ = "0 0", std::vector<int> receives_ = {}, int video_ = -1,
        bool sends_ = true, bool fx_ = false, std::string extra_ = "")
      : name(std::move(name_)), isbus(std::move(isbus_)), receives(std::move(receives_)), video(video_),
        sends(sends_), fx(fx_), extra(std::move(extra_)) {}
  std::string name;
  // The two numbers of the ISBUS line: "0 0" is a plain track, "1 1" opens a folder and "2 -1" is
  // the last track inside one.
  std::string isbus;
  // Zero-based positions of the source tracks in the project, one AUXRECV line each. They are
  // positions rather than identifiers, which is why moving or inserting a track forces the
  // patchers to renumber them.
  std::vector<int> receives;
  int video;  // k: marked 70000 + k
  bool sends;
  bool fx;
  std::string extra;  // more lines of the track
};

// Builds a whole project whose indentation matters: project lines and track blocks sit at two
// spaces, track lines at four. The helpers below and the expected strings rely on those depths.
// The master argument is pasted in verbatim after MASTERAUTOMODE, so a test can pass a well-formed
// or a broken envelope there.
std::string project(const std::vector<Track>& tracks, const std::string& master = "", int mode = 0) {
  std::string t = "<REAPER_PROJECT 0.1 \"7.0/linux\" 0\n  SAMPLERATE 48000 0 0\n  MASTER_VOLUME 0.5 0 -1 -1 1\n";
  t += "  MASTERAUTOMODE " + std::to_string(mode) + "\n" + master;
  for (size_t k = 0; k < tracks.size(); ++k) {
    const Track& tr = tracks[k];
    // Marked tracks take their identifier from 70000 + video and the others from 10 + position, so
    // the third track of a list without a marker gets number 12 and cannot collide with a marker.
    t += "  <TRACK " + guid_text(static_cast<uint32_t>(tr.video >= 0 ? 70000 + tr.video : 10 + k)) + "\n";
    t += "    NAME " + quote_rpp(tr.name) + "\n    PEAKCOL 16576\n    VOLPAN 0.8 0 -1 -1 1\n";
    t += "    ISBUS " + tr.isbus + "\n    NCHAN 2\n";
    t += tr.sends ? "    MAINSEND 1 0\n" : "    MAINSEND 0 0\n";
    for (int r : tr.receives) t += "    AUXRECV " + std::to_string(r) + " 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n";
    if (tr.fx) t += "    <FXCHAIN\n      SHOW 0\n    >\n";
    // The extra text goes in unchecked as the last lines of the track, so it has to bring its own
    // four-space indent and final newline.
    t += tr.extra + "  >\n";
  }
  return t + ">\n";
}

// The track names in order, as quoted on their NAME lines.
std::vector<std::string> names(const std::string& text) {
  std::vector<std::string> out;
  // The search text is 10 characters long (a newline, four spaces, NAME and a space), hence the at
  // + 10. The search resumes at at + 1, and the quotes stay on the result, so expectations go
  // through quoted().
  for (size_t at = text.find("\n    NAME "); at != std::string::npos; at = text.find("\n    NAME ", at + 1))
    out.push_back(text.substr(at + 10, text.find('\n', at + 1) - at - 10));
  return out;
}
std::vector<std::string> quoted(const std::vector<std::string>& plain) {
  std::vector<std::string> out;
  for (const std::string& p : plain) out.push_back(quote_rpp(p));
  return out;
}
std::vector<int> receives_of(const std::string& text, const std::string& track) {
  // The name is matched in quoted form with its line end, so "V1" cannot match a longer name. For
  // a name that is absent, from is npos, every later search fails too and the result is empty.
  const size_t from = text.find("\n    NAME " + quote_rpp(track) + "\n");
  // The track ends at a closing bracket indented by two spaces. Blocks nested in the track close
  // at four or more, so an FX chain or envelope does not cut the range short.
  const size_t to = text.find("\n  >\n", from);
  std::vector<int> out;
  // The prefix is 13 characters long, and stoi stops at the space after the index. When no further
  // receive exists, at becomes npos, which is never less than to, so the same test ends the loop.
  for (size_t at = text.find("\n    AUXRECV ", from); at < to; at = text.find("\n    AUXRECV ", at + 1))
    out.push_back(std::stoi(text.substr(at + 13)));
  return out;
}

TEST(RevrppPatch, VideoTracksMoveBeforeTheirFollower) {
  // Five tracks, then the two video tracks; receives from 1, 3 (moves on by 2) and 7 (after the
  // moved ones); the follower's name holds a double quote, so only its quoted form matches.
  const std::vector<Track> tracks = {{"A"}, {"B"}, {"Say \"Hi\"", "0 0", {1, 3}}, {"D"}, {"E", "0 0", {7}},
                                     {"V1", "0 0", {}, 0, false}, {"V2", "0 0", {}, 1, false}, {"After"}};
  std::string out;
  ASSERT_TRUE(move_tracks_text(project(tracks), 2, "Say \"Hi\"", 0, out));
  // Positions before the move are A 0, B 1, Say 2, D 3, E 4, V1 5, V2 6 and After 7. Afterwards V1
  // is 2, V2 is 3, Say 4, D 5, E 6 and After still 7.
  EXPECT_EQ(names(out), quoted({"A", "B", "V1", "V2", "Say \"Hi\"", "D", "E", "After"}));
  EXPECT_EQ(receives_of(out, "Say \"Hi\""), (std::vector<int>{1, 5}));
  EXPECT_EQ(receives_of(out, "E"), (std::vector<int>{7}));
  // The length holds because each receive index has one digit before and after the move; 3
  // becoming 5 replaces one character.
  EXPECT_EQ(out.size(), project(tracks).size() + 0) << "only digits change here";

  // An empty name: before the first track.
  ASSERT_TRUE(move_tracks_text(project(tracks), 2, "", 0, out));
  EXPECT_EQ(names(out).front(), quote_rpp("V1"));
  // Both sources now lie behind the two moved tracks, so B goes from 1 to 3 and D from 3 to 5.
  // With the earlier target B stayed at 1, since it came before the insertion point.
  EXPECT_EQ(receives_of(out, "Say \"Hi\""), (std::vector<int>{3, 5}));
  // One video track by its own marker number.
  ASSERT_TRUE(move_tracks_text(project(tracks), 1, "D", 1, out));
  // Start marker 1 picks the track numbered 70001, which is V2. V1 carries 70000 and stays behind
  // E.
  EXPECT_EQ(names(out), quoted({"A", "B", "Say \"Hi\"", "V2", "D", "E", "V1", "After"}));
}

TEST(RevrppPatch, VideoMovesThatFail) {
  const std::vector<Track> only = {{"V1", "0 0", {}, 0}};
  const std::vector<Track> split = {{"A"}, {"V1", "0 0", {}, 0}, {"B"}, {"V2", "0 0", {}, 1}};
  const std::vector<Track> plain = {{"A"}, {"V1", "0 0", {}, 0}};
  std::string out;
  EXPECT_FALSE(move_tracks_text(project(only), 1, "", 0, out)) << "nothing lies before them";
  EXPECT_FALSE(move_tracks_text(project(split), 2, "", 0, out)) << "another track between the marked ones";
  EXPECT_FALSE(move_tracks_text(project(plain), 1, "Nobody", 0, out)) << "no track of that name";
  EXPECT_FALSE(move_tracks_text(project(plain), 0, "", 0, out));
  EXPECT_FALSE(move_tracks_text(project(plain), 1, "", 5, out)) << "no such marker";
  std::vector<Track> twice = {{"A"}, {"V1", "0 0", {}, 0}, {"V1", "0 0", {}, 0}};
  EXPECT_FALSE(move_tracks_text(project(twice), 1, "", 0, out)) << "a marker must be unique";
  // The malformed receive belongs to A, which is not the track being moved. Receives of all tracks
  // may need renumbering, so one unreadable index is enough to refuse the whole move.
  std::vector<Track> bad = {{"A", "0 0", {}, -1, true, false, "    AUXRECV x 0\n"}, {"V1", "0 0", {}, 0}};
  EXPECT_FALSE(move_tracks_text(project(bad), 1, "", 0, out)) << "a receive without digits";
  // Inside a folder the name is not taken; the top-level track of that name later is.
  const std::vector<Track> folders = {{"Folder", "1 1"}, {"Dup", "2 -1"}, {"Dup"}, {"V1", "0 0", {}, 0}};
  // The first Dup has ISBUS "2 -1" and closes the folder, so it is still inside it. V1 lands
  // before the second Dup, at top level; placed before the first it would have become part of the
  // folder.
  ASSERT_TRUE(move_tracks_text(project(folders), 1, "Dup", 0, out));
  EXPECT_EQ(names(out), quoted({"Folder", "Dup", "V1", "Dup"}));
}

// A master volume envelope at project depth, two spaces. ARM is 0 here so that the test can see it
// turned to 1 when the envelope moves into the track, where its lines also gain two spaces.
const std::string kEnvelope = "  <MASTERVOLENV2\n    ACT 1 -1\n    ARM 0\n    PT 0 0.5 0\n  >\n";

TEST(RevrppPatch, MasterFaderBecomesATrack) {
  // The writer state is shared with other tests and this suite has no fixture to reset it, so the
  // flag is set explicitly and put back right after the one call that needs it on.
  writer().model_output = false;
  const std::vector<Track> tracks = {{"A", "0 0", {}, -1, true}, {"Folder", "1 1"}, {"In", "2 -1", {0}},
                                     {"Quiet", "0 0", {}, -1, false}, {"Follow \"me\"", "0 0", {2}}};
  std::string out;
  // Mode 2 with an envelope: the envelope moves, armed, and the track plays at unity.
  ASSERT_EQ(master_fader_track_text(project(tracks, kEnvelope, 2), "Master (PT)", -6, 123, "", out), 3)
      << "the three top-level tracks that send to the master";
  EXPECT_EQ(names(out).back(), quote_rpp("Master (PT)")) << "no insertion track: last";
  EXPECT_EQ(out.find("<MASTERVOLENV2"), std::string::npos);
  EXPECT_NE(out.find("    <VOLENV2\n      ACT 1 -1\n      ARM 1\n      PT 0 0.5 0\n    >\n"), std::string::npos);
  EXPECT_NE(out.find("    AUTOMODE 2\n    VOLPAN 1.000000000 0"), std::string::npos);
  // The fixture's master volume of 0.5 is reset to unity, because the level now lives on the new
  // track; left in place it would be applied twice.
  EXPECT_NE(out.find("  MASTER_VOLUME 1.000000000 0 -1 -1 1\n"), std::string::npos);
  EXPECT_NE(out.find("    PEAKCOL 123\n"), std::string::npos);
  // A is 0, Folder 1 and the follower 4. In (2) is left out because it reaches the master through
  // its folder, and Quiet (3) because its MAINSEND is 0.
  EXPECT_EQ(receives_of(out, "Master (PT)"), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(receives_of(out, "In"), (std::vector<int>{0})) << "without an insertion track nothing is renumbered";
  EXPECT_NE(out.find("    NAME \"In\"\n    PEAKCOL 16576\n    VOLPAN 0.8 0 -1 -1 1\n    ISBUS 2 -1\n    NCHAN 2\n    MAINSEND 1 0\n"),
            std::string::npos)
      << "a track inside a folder keeps its send";

  // No envelope, -6 dB, inserted before the follower (its name quoted); receives renumbered.
  writer().model_output = true;
  ASSERT_EQ(master_fader_track_text(project(tracks), "M", -6, 16576, "Follow \"me\"", out), 3);
  writer().model_output = false;
  EXPECT_EQ(names(out), quoted({"A", "Folder", "In", "Quiet", "M", "Follow \"me\""}));
  char volpan[64];
  // Without an envelope the fader level itself goes on the track as a linear gain: -6 dB gives
  // 10^(-0.3), about 0.501187234, printed with nine decimals.
  std::snprintf(volpan, sizeof volpan, "    VOLPAN %.9f 0", std::pow(10.0, -6.0 / 20));
  EXPECT_NE(out.find(volpan), std::string::npos);
  EXPECT_NE(out.find("    AUTOMODE 0\n"), std::string::npos);
  EXPECT_NE(out.find("      NOT_A_TRACK holds=master_fader fader_db=-6\n"), std::string::npos);
  // The new track takes position 4 and pushes the follower to 5, so its receive from the follower
  // reads 5 rather than 4. The follower's own source, In at 2, lies before the insertion and keeps
  // its number.
  EXPECT_EQ(receives_of(out, "M"), (std::vector<int>{0, 1, 5}));
  EXPECT_EQ(receives_of(out, "Follow \"me\""), (std::vector<int>{2}));

  // Nothing sends to the master: nothing changes.
  const std::vector<Track> silent = {{"A", "0 0", {}, -1, false}};
  // The return value is the number of tracks feeding the new one, so 0 covers both a project with
  // nothing to convert and one whose structure is refused.
  EXPECT_EQ(master_fader_track_text(project(silent), "M", -6, 0, "", out), 0);
  EXPECT_EQ(master_fader_track_text(project({{"F", "1 1"}}), "M", -6, 0, "", out), 0) << "folders left open";
  EXPECT_EQ(master_fader_track_text(project(tracks, "  <MASTERVOLENV2\n", 2), "M", -6, 0, "", out), 0)
      << "an envelope without its end";
  EXPECT_EQ(master_fader_track_text(project(tracks, "  <MASTERVOLENV2\n<TRACK x\n  >\n", 2), "M", -6, 0, "", out), 0)
      << "an envelope line not nested deeper would land at the project's level";
}

TEST(RevrppPatch, MasterFaderTrackSplitsFromItsPlugins) {
  const std::string fader_name = "Mix (Pro Tools master fader)";
  // Material that has to end up on the right side of the split: the fader's level and envelope
  // stay with the fader track, while the FX chain is what the second track exists for.
  const std::string extra = "    <PROTOOLS\n      NOT_A_TRACK holds=master_fader fader_db=-3 rank=1\n    >\n"
                            "    AUTOMODE 1\n    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n    >\n";
  std::vector<Track> tracks = {{"A", "0 0", {}, -1, false}, {"B", "0 0", {0}, -1, false},
                               {fader_name, "0 0", {0, 1}, -1, true, true, extra}};
  std::string out;
  ASSERT_TRUE(master_fader_plugins_text(project(tracks), fader_name, "Mix (plug-ins)", 73000, out));
  EXPECT_EQ(names(out), quoted({"A", "B", fader_name, "Mix (plug-ins)"}));
  // The fader track is given a new identifier made from the number passed in, 73000, in place of
  // its earlier 12, and its PROTOOLS block now comes directly after the name.
  EXPECT_NE(out.find("  <TRACK " + guid_text(73000) + "\n    NAME " + quote_rpp(fader_name) + "\n    <PROTOOLS\n"),
            std::string::npos);
  EXPECT_NE(out.find("    TRACKID " + guid_text(73001) + "\n"), std::string::npos);
  EXPECT_EQ(receives_of(out, fader_name), (std::vector<int>{0, 1}));
  // The fader track stays at position 2, so the plug-in track behind it receives from 2, while A
  // and B at 0 and 1 feed the fader track alone.
  EXPECT_EQ(receives_of(out, "Mix (plug-ins)"), (std::vector<int>{2})) << "the plug-in track plays the fader track";
  EXPECT_EQ(receives_of(out, "B"), (std::vector<int>{0}));
  EXPECT_NE(out.find("      NOT_A_TRACK holds=master_fader_plugins rank=1\n"), std::string::npos);
  // The plug-in track plays at unity; repeating the fader's 0.8 there would apply the level a
  // second time.
  EXPECT_NE(out.find("    VOLPAN 1.000000 0 -1 -1 1\n"), std::string::npos);
  EXPECT_NE(out.find("    VOLPAN 0.8 0 -1 -1 1\n    MUTESOLO 0 0 0"), std::string::npos) << "the fader keeps the level";
  const size_t envelope = out.find("    <VOLENV2\n");
  ASSERT_NE(envelope, std::string::npos);
  EXPECT_EQ(out.find("    <VOLENV2\n", envelope + 1), std::string::npos) << "the envelope moved, not copied";
  // Lying before the plug-in track's NAME line, the single envelope must belong to the fader
  // track.
  EXPECT_LT(envelope, out.find("    NAME \"Mix (plug-ins)\""));

  tracks[2].fx = false;
  EXPECT_FALSE(master_fader_plugins_text(project(tracks), fader_name, "X", 73000, out)) << "no FX chain";
  EXPECT_FALSE(master_fader_plugins_text(project(tracks), "Nobody", "X", 73000, out));
}

TEST(RevrppPatch, ProjectFileReplacedSafely) {
  korrin::testing::TempDir dir;
  const fs::path path = dir.path() / "p.rpp";
  const std::vector<Track> tracks = {{"A"}, {"V1", "0 0", {}, 0}};
  const std::string before = project(tracks);
  korrin::testing::write_file(path, before);
  // A file a killed run left at the temporary name (holding the mark a private file is made
  // with) goes with the patch that writes under that name; a link there is neither followed nor
  // removed (on Windows, a second file left there goes as well).
  const std::string mark(korrin::platform::kPrivateFileMark);
  korrin::testing::write_file(dir.path() / "p.rpp.vtmp", mark);
  korrin::testing::write_file(dir.path() / "elsewhere", "keep");
#ifdef _WIN32
  korrin::testing::write_file(dir.path() / "p.rpp.vtmp1", mark);
#else
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "p.rpp.vtmp1");
#endif

  EXPECT_FALSE(patch_move_tracks(path.string(), 1, "Nobody", 0));
  EXPECT_EQ(korrin::testing::read_file(path), before) << "a failed patch changes nothing";
  EXPECT_TRUE(fs::exists(dir.path() / "p.rpp.vtmp")) << "a patch that does not apply writes nothing";
  ASSERT_TRUE(patch_move_tracks(path.string(), 1, "", 0));
  EXPECT_EQ(names(korrin::testing::read_file(path)), quoted({"V1", "A"}));
  EXPECT_EQ(korrin::testing::read_file(dir.path() / "elsewhere"), "keep");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with the list.
  std::sort(left.begin(), left.end());
#ifdef _WIN32
  EXPECT_EQ(left, (std::vector<std::string>{"elsewhere", "p.rpp"}))
#else
  EXPECT_EQ(left, (std::vector<std::string>{"elsewhere", "p.rpp", "p.rpp.vtmp1"}))
#endif
      << "the temporary files of this run and of the killed one are gone; nothing else was made or removed";

  EXPECT_FALSE(patch_move_tracks((dir.path() / "missing.rpp").string(), 1, "", 0));
  EXPECT_FALSE(fs::exists(dir.path() / "missing.rpp"));
  EXPECT_FALSE(replace_project_file(dir.path().string(), "x", ".vtmp")) << "a folder is no project file";

  // The master patchers through their files.
  const std::vector<Track> mixed = {{"A"}, {"B"}};
  korrin::testing::write_file(path, project(mixed));
  // Both tracks send to the master, so the count is 2, and M goes between them because B is named
  // as the track to insert before.
  EXPECT_EQ(patch_master_fader_track(path.string(), "M", -3, 16576, "B"), 2);
  EXPECT_EQ(names(korrin::testing::read_file(path)), quoted({"A", "M", "B"}));
  EXPECT_FALSE(patch_master_fader_plugins(path.string(), "M", "P", 73000)) << "the new track has no FX chain";
  EXPECT_FALSE(fs::exists(dir.path() / "p.rpp.xtmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "p.rpp.mtmp"));
}

#ifndef _WIN32
// A patch whose edited text the disk does not take (here: a file-size limit below the edited
// project) says why through its write error and changes nothing; a patch that does not apply
// gives no write error.
TEST(RevrppPatch, APatchTheDiskDoesNotTakeGivesItsCause) {
  korrin::testing::TempDir dir;
  const fs::path path = dir.path() / "p.rpp";
  // One project to which all three patches apply: A has an FX chain to split off, B can be moved
  // before, and V1 carries marker 0. Any failure then comes from the write, not from the text.
  const std::string before = project({{"A", "0 0", {}, -1, true, true}, {"B"}, {"V1", "0 0", {}, 0}});
  korrin::testing::write_file(path, before);
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore {}, old_action {};
  // Going over the file-size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with EFBIG, the cause the patchers should hand back.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit small = old_limit;
  // Lowering just the soft limit keeps the hard one, so the old value can be restored without
  // privileges. The first two lines of a project already take 57 bytes, so no edited project fits
  // in 64.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Starting at -1 shows that each call really sets its error: EFBIG when the write fails, 0 when
  // the patch does not apply.
  int moved = -1, track = -1, plugins = -1, not_applied = -1;
  // Results are collected first and checked after the limit is restored, because the limit covers
  // the whole process and would also hit test output redirected to a file.
  const bool move_ok = patch_move_tracks(path.string(), 1, "B", 0, &moved);
  const int feeds = patch_master_fader_track(path.string(), "M", -3, 16576, "", &track);
  const bool split = patch_master_fader_plugins(path.string(), "A", "A2", 73000, &plugins);
  const bool nobody = patch_move_tracks(path.string(), 1, "Nobody", 0, &not_applied);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_FALSE(move_ok);
  EXPECT_EQ(moved, EFBIG);
  EXPECT_EQ(feeds, 0);
  EXPECT_EQ(track, EFBIG);
  EXPECT_FALSE(split);
  EXPECT_EQ(plugins, EFBIG);
  EXPECT_FALSE(nobody);
  EXPECT_EQ(not_applied, 0);
  EXPECT_EQ(korrin::testing::read_file(path), before);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // The partly written temporary files must be gone as well, so the project is the single entry
  // left and no sorting is needed.
  EXPECT_EQ(left, std::vector<std::string>{"p.rpp"});
}
#endif

}  // namespace
}  // namespace korrin::revrpp
