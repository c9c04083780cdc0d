// Damaged copies of the real sessions and of sessions faltrix writes here, each made as a bad
// disk or a failed copy leaves one: a playlist or a MIDI clip cut out, 16 bytes overwritten with
// zeros where a list's entries begin, two cuts far apart, a cut in the track list, the mixer's
// first bytes cut away, a cut and bytes doubled in the offset index. Each conversion is compared
// with the whole session's, track by track (its clips by name, source and position, its MIDI
// clips by their notes): no track holds what the whole session gives another, the tracks and
// clips the break did not take are all there, and the warning names each break where the file
// stops making sense.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "session/ptx_ptxtree.h"
#include "sweep_sessions.h"

namespace korrin {
namespace {

using sweep::Compared;
using sweep::Converted;
using sweep::SessionFile;
using testing::fixtures_dir;
using testing::TempDir;

using sweep::cut;
using sweep::doubled;
using sweep::zeroed;

// The byte numbers the warning names ("... at byte N, ..."), in order.
std::vector<uint64_t> named_bytes(const std::string& console) {
  const std::string text = revtest::running(console);
  std::vector<uint64_t> out;
  for (size_t at = 0; (at = text.find(" at byte ", at)) != std::string::npos; at += 9)
    out.push_back(std::stoull(text.substr(at + 9)));
  return out;
}

// The level of each track's fader (its VOLPAN line) in a project text, by track name.
std::map<std::string, std::string> faders_of(const std::string& project) {
  std::map<std::string, std::string> out;
  std::string track;
  size_t start = 0;
  while (start < project.size()) {
    size_t end = project.find('\n', start);
    if (end == std::string::npos) end = project.size();
    const std::string line = project.substr(start, end - start);
    start = end + 1;
    if (line.rfind("  <TRACK", 0) == 0) track.clear();
    if (line.rfind("    NAME ", 0) == 0 && track.empty()) track = line.substr(9);
    if (line.rfind("    VOLPAN ", 0) == 0 && !track.empty()) out[track] = line.substr(11);
  }
  return out;
}

class RevDamagePlaces : public sweep::SweepTest {
 protected:
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    std::vector<uint64_t> breaks;  // the bytes the warning names (empty: not checked)
    size_t tracks_lost = 0;        // at most this many of the whole session's tracks gone
    size_t clips_lost = 0;         // and this many of its clips
  };

  // The whole session converted, then each damaged copy of it, compared track by track.
  void check(const SessionFile& session, const std::vector<Case>& cases) {
    ASSERT_FALSE(session.path.empty());
    TempDir dir;
    const Converted whole = convert_session(session.path, dir.path() / "whole.rpp", session.audio_dir);
    ASSERT_EQ(whole.result, 0) << whole.console;
    ASSERT_TRUE(whole.read);
    ASSERT_FALSE(sweep::warns_of_damage(whole.console));
    const std::string stored = testing::read_file(session.path);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::filesystem::path copy = dir.path() / "damaged.ptx";
      testing::write_file(copy, c.damage(stored));
      const Converted r = convert_session(copy, dir.path() / "damaged.rpp", session.audio_dir);
      ASSERT_EQ(r.result, 0) << r.console;
      ASSERT_TRUE(r.read);
      EXPECT_TRUE(sweep::warns_of_damage(r.console)) << r.console;
      const Compared k = sweep::compare(whole.tracks, r.tracks);
      for (const sweep::Moved& m : k.moved)
        ADD_FAILURE() << "'" << m.track << "' holds " << m.clip << " of " << m.owners;
      EXPECT_GE(k.tracks_kept + c.tracks_lost, whole.tracks.size()) << sweep::track_difference(whole.tracks, r.tracks);
      EXPECT_GE(k.clips_kept + c.clips_lost, sweep::clip_count(whole.tracks));
      if (!c.breaks.empty()) {
        EXPECT_EQ(named_bytes(r.console), c.breaks) << r.console;
      }
    }
  }

  SessionFile fixture(const char* name, const TempDir& dir) {
    for (const sweep::FixtureSession& s : sweep::fixture_sessions())
      if (std::string(s.name) == name) return sweep::copy_fixture(s, dir.path());
    ADD_FAILURE() << "no fixture " << name;
    return {};
  }
};

// A playlist cut out of GAM250's track playlists loses that playlist's clips alone, and the break
// is named where its bytes are missing, not where the next page's bytes stop reading; an entry
// doubled or overwritten with zeros moves nothing either.
TEST_F(RevDamagePlaces, APlaylistLostOrOverwrittenMovesNoClip) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  check(fixture("GAM250", dir),
        {
            // With the playlist before it, the row whose last bytes the break may have taken.
            {"a playlist cut", [](const std::string& s) { return cut(s, 97226, 85); }, {97226, 97169}, 2, 81},
            {"a playlist doubled", [](const std::string& s) { return doubled(s, 97226, 85); }, {}, 2, 80},
            {"16 zeros at a playlist row", [](const std::string& s) { return zeroed(s, 90925, 16); }, {}, 2, 80},
            {"a row and the next playlist's head cut", [](const std::string& s) { return cut(s, 97339, 85); }, {},
             3, 80},
            // A cut from a playlist's content id into its rows: the playlist, its id read from
            // bytes after the cut, is still counted among the playlists.
            {"16 bytes cut from a playlist's id on", [](const std::string& s) { return cut(s, 87545, 16); }, {}, 1,
             20},
        });
}

// A MIDI clip cut out of FoolMe's MIDI clip list, or the head of its first clip overwritten, gives
// no track another track's notes: the clips after it keep their numbers.
TEST_F(RevDamagePlaces, AMidiClipLostOrOverwrittenGivesNoTrackAnothersNotes) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  check(fixture("FoolMe", dir),
        {
            {"a MIDI clip cut", [](const std::string& s) { return cut(s, 445598, 87); }, {}, 0, 12},
            {"the first MIDI clip cut", [](const std::string& s) { return cut(s, 445500, 98); }, {}, 0, 12},
            {"16 zeros at the first MIDI clip", [](const std::string& s) { return zeroed(s, 445500, 16); }, {}, 0, 14},
            {"a MIDI clip doubled", [](const std::string& s) { return doubled(s, 446035, 79); }, {}, 0, 1},
            // From the last byte of a clip's header into the next clip's: the clip before the
            // break, its kind read from bytes after it, still counts as a MIDI clip.
            {"a cut from a MIDI clip's header on", [](const std::string& s) { return cut(s, 445606, 85); }, {}, 0, 12},
            // Two breaks in the MIDI notes, read as one: the notes of another chunk the first
            // one left inside a chunk's bytes are no chunk of their own.
            {"85 bytes of MIDI notes cut, 16 doubled further on",
             [](const std::string& s) { return cut(doubled(s, 235062, 16), 92769, 85); }, {}, 0, 14},
        });
}

// TestPTX's first MIDI clip overwritten with zeros or doubled: 'MIDI 1' keeps its own notes.
TEST_F(RevDamagePlaces, TheFirstOfThreeMidiClipsOverwrittenOrDoubled) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  check(fixture("TestPTX", dir), {
                                     {"16 zeros", [](const std::string& s) { return zeroed(s, 33112, 16); }, {}, 0, 3},
                                     {"doubled", [](const std::string& s) { return doubled(s, 33112, 93); }, {}, 0, 0},
                                 });
}

// A cut that takes a playlist's content id with its body, alone and after 16 zeros over an
// earlier playlist: the console names a track playlist lost (not a block of no kind), and no track
// holds another track's clips (the list still counts the playlist, so the tracks after it keep
// their own).
TEST_F(RevDamagePlaces, APlaylistThatLostItsIdIsStillAPlaylist) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const SessionFile gam = fixture("GAM250", dir);
  check(gam, {{"16 bytes cut at a playlist's id", [](const std::string& s) { return cut(s, 99581, 16); }, {99582}, 0, 40},
              {"the same cut after 16 zeros over an earlier playlist",
               [](const std::string& s) { return zeroed(cut(s, 99581, 16), 88849, 16); }, {}, 0, 60}});
  testing::write_file(dir.path() / "id.ptx", cut(testing::read_file(gam.path), 99581, 16));
  const Converted r = convert_session(dir.path() / "id.ptx", dir.path() / "id.rpp");
  EXPECT_NE(revtest::running(r.console).find("Lost there: the contents of one track playlist of the track playlists."), std::string::npos)
      << r.console;
}

// A cut in the track list costs the track rows it hit, not every track; a cut at the mixer's
// first bytes costs its first strip, not the strips, faders and plug-ins of every other track.
TEST_F(RevDamagePlaces, ABreakInABlockCostsTheEntriesItHit) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir gam, foolme_list, dir;
  check(fixture("GAM250", gam), {{"16 bytes cut in the track list", [](const std::string& s) { return cut(s, 2000, 16); },
                                  {}, 1, 20}});
  check(fixture("FoolMe", foolme_list),
        {{"16 bytes cut in the track list", [](const std::string& s) { return cut(s, 3000, 16); }, {}, 1, 1}});

  // FoolMe with 200 bytes cut where its mixer begins: every track but the first strip's keeps its
  // fader, as the whole session has it.
  const SessionFile foolme = fixture("FoolMe", dir);
  const std::string stored = testing::read_file(foolme.path);
  const Converted whole = convert_session(foolme.path, dir.path() / "whole.rpp");
  ASSERT_EQ(whole.result, 0);
  const auto whole_faders = faders_of(testing::read_file(dir.path() / "whole.rpp"));
  testing::write_file(dir.path() / "mixer.ptx", cut(stored, stored.size() * 3 / 4, 200));
  const Converted r = convert_session(dir.path() / "mixer.ptx", dir.path() / "mixer.rpp");
  ASSERT_EQ(r.result, 0) << r.console;
  EXPECT_EQ(sweep::compare(whole.tracks, r.tracks).tracks_kept, whole.tracks.size());
  const auto faders = faders_of(testing::read_file(dir.path() / "mixer.rpp"));
  size_t differ = 0;
  for (const auto& [track, level] : whole_faders) differ += faders.count(track) && faders.at(track) != level ? 1 : 0;
  EXPECT_LE(differ, 1u) << r.console;
  EXPECT_NE(r.console.find("mixer strip"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("whose content is not known"), std::string::npos) << r.console;
}

// Two breaks far apart: each is named where it lies and read past; bytes doubled in the offset
// index itself, after a cut further in, leave the session readable.
TEST_F(RevDamagePlaces, EachOfTwoBreaksIsNamedAndReadPast) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  check(fixture("GAM250", dir),
        {
            {"16 bytes cut at a quarter and three quarters",
             [](const std::string& s) { return cut(cut(s, s.size() * 3 / 4, 16), s.size() / 4, 16); }, {}, 1, 12},
            {"85 bytes cut in the track list, 16 doubled in the offset index",
             [](const std::string& s) {
               const std::string first = cut(s, 3000, 85);
               return doubled(first, first.size() * 99 / 100, 16);
             },
             {}, 3, 40},
        });
}

// Two breaks whose blocks after them cannot be placed again (16 bytes doubled in FoolMe's MIDI
// notes, 85 cut near its end): the block the file's chain stops in is left out and named, and no
// track plays another track's notes.
TEST_F(RevDamagePlaces, ABreakThatCannotBePlacedCostsTheBlockItLiesIn) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  const auto damage = [](const std::string& s) { return doubled(cut(s, 602141, 85), 249282, 16); };
  const SessionFile foolme = fixture("FoolMe", dir);
  check(foolme, {{"16 bytes doubled, 85 cut near the end", damage, {}, 0, 14}});
  testing::write_file(dir.path() / "two.ptx", damage(testing::read_file(foolme.path)));
  const Converted r = convert_session(dir.path() / "two.ptx", dir.path() / "two.rpp");
  EXPECT_NE(revtest::running(r.console).find("Its structure breaks at byte 445487"), std::string::npos) << r.console;
  EXPECT_NE(revtest::running(r.console).find("Lost there: the contents of the MIDI notes."), std::string::npos)
      << r.console;
}

// faltrix's session of 50 tracks of 10 clips, with 16 bytes cut at a quarter and at three
// quarters of the file: both breaks named, nearly every track and clip kept, none moved.
TEST_F(RevDamagePlaces, TwoCutsInASessionFaltrixWrites) {
  TempDir dir;
  sweep::GenShape shape;
  shape.tracks = 50;
  shape.items = 10;
  shape.item_seconds = 1;
  const SessionFile session = sweep::generated_session(shape, dir.path());
  if (session.path.empty()) return;
  const std::string stored = testing::read_file(session.path);
  const uint64_t first = stored.size() / 4, second = stored.size() * 3 / 4;
  TempDir work;
  const Converted whole = convert_session(session.path, work.path() / "whole.rpp", session.audio_dir);
  ASSERT_EQ(whole.result, 0);
  testing::write_file(work.path() / "two.ptx", cut(cut(stored, second, 16), first, 16));
  const Converted r = convert_session(work.path() / "two.ptx", work.path() / "two.rpp", session.audio_dir);
  ASSERT_EQ(r.result, 0) << r.console;
  const Compared k = sweep::compare(whole.tracks, r.tracks);
  EXPECT_TRUE(k.moved.empty());
  EXPECT_GE(k.tracks_kept + 1, whole.tracks.size());
  EXPECT_GE(k.clips_kept + 20, sweep::clip_count(whole.tracks));
  // Two warnings, each near its own cut (where the block it hit begins, at most a block before).
  const std::vector<uint64_t> named = named_bytes(r.console);
  ASSERT_EQ(named.size(), 2u) << r.console;
  EXPECT_LE(named[0], first);
  EXPECT_GT(named[0] + 8192, first);
  EXPECT_LE(named[1], second);
  EXPECT_GT(named[1] + 8192, second);
}

// The offsets of a stored session's blocks along a chain of content ids, in file order.
std::vector<uint64_t> offsets_along(const std::string& stored, const std::vector<int32_t>& chain) {
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(Bytes(stored), plain, tree, reason)) {
    ADD_FAILURE() << reason;
    return {};
  }
  std::vector<uint64_t> out;
  for (const Node* block : tree.blocks_along(chain)) out.push_back(static_cast<uint64_t>(block->offset));
  return out;
}

// faltrix's session of 14 tracks of 3 clips, cut where a playlist's last row places its clip, or
// inside the header of the first playlist: the bytes that row or header then holds come from after
// the cut, and no track holds another track's clip. The repair cannot tell where in those bytes
// the cut began, so the row is left out with the playlist the cut took; the first playlist, its
// content id gone, still counts as the first, so the playlists after it keep their tracks.
TEST_F(RevDamagePlaces, ACutInAPlaylistsLastRowOrFirstHeaderMovesNoClip) {
  TempDir dir;
  sweep::GenShape shape;
  shape.tracks = 14;
  shape.items = 3;
  const SessionFile session = sweep::generated_session(shape, dir.path());
  if (session.path.empty()) return;
  const std::string stored = testing::read_file(session.path);
  const std::vector<uint64_t> playlists = offsets_along(stored, {0x1054, 0x1052});
  const std::vector<uint64_t> cells = offsets_along(stored, {0x1054, 0x1052, 0x1050, 0x104F});
  ASSERT_GE(playlists.size(), 6u);
  std::vector<Case> cases;
  // For playlists 2 to 5: the last placement cell before the next playlist, cut from its body on.
  for (size_t k = 1; k < 5; ++k) {
    const auto next = std::lower_bound(cells.begin(), cells.end(), playlists[k + 1]);
    ASSERT_NE(next, cells.begin());
    const uint64_t body = *std::prev(next) + 9;
    for (const uint64_t n : {uint64_t{16}, uint64_t{85}})
      cases.push_back({"a cut from a last row's clip number on",
                       [body, n](const std::string& s) { return cut(s, body, n); }, {}, 2, 8});
  }
  for (const uint64_t at : {playlists[0] + 5, playlists[0] + 6})
    cases.push_back({"16 bytes cut in the first playlist's header", [at](const std::string& s) { return cut(s, at, 16); },
                     {}, 1, 6});
  check(session, cases);
}

// A sound session faltrix writes of six mono tracks with an item each and a marker (whose marker
// list once looked to the reader like a list cut short) is not called damaged.
TEST_F(RevDamagePlaces, ASoundSessionOfSixTracksAndAMarkerIsNotDamaged) {
  TempDir dir;
  sweep::GenShape shape;
  shape.tracks = 6;
  shape.marker = true;
  const SessionFile session = sweep::generated_session(shape, dir.path());
  if (session.path.empty()) return;
  const Converted r = convert_session(session.path, dir.path() / "six.rpp", session.audio_dir);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(sweep::warns_of_damage(r.console)) << r.console;
  EXPECT_EQ(r.tracks.size(), 6u);
}

}  // namespace
}  // namespace korrin
