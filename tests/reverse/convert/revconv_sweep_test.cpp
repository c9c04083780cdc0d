// Damaged copies of whole sessions, each converted and held per track against the whole
// session's conversion. The sessions: the real ones of the fixtures (a backup among them), and
// faltrix's sessions, written here, of the example project and of generated projects (6 mono
// tracks of a clip each and a marker; 5 tracks of 3 clips with a marker, a region, a MIDI track
// and a send; 14 tracks, mono and stereo, with MIDI tracks, sends and automation; 50 tracks of
// 10 clips). The copies are of the file as stored, damaged at the start of every entry of the
// session's lists (the track list, the tracks' playlists and the rows inside them, the clip
// lists, the MIDI clip list, the MIDI playlists and their rows, the mixer strips): the entry
// cut out whole, the entry doubled, 16 bytes cut, 16 bytes overwritten with zeros, 85 bytes cut
// and 85 bytes doubled; and at random places past the header (the same ones every run): 16 bytes
// cut, 16 zeroed, 85 cut and 85 doubled.
//
// Of every copy: the run ends with 0 or 1 and never throws; one that ends with 0 has a track and
// writes a project that reads; no track holds a clip (an audio clip by take, file and position,
// a MIDI clip by position and notes) that the whole conversion gives only to other tracks; and a
// copy converted with fewer or more tracks or clips than the whole says that the file is damaged
// or incomplete. Each case prints its figures: copies, runs that ended with 0 and with 1, the
// tracks and clips kept against the whole session's over as many runs, copies that moved a clip.
//
// One case per session and list (a long list in several slices, the k-th of n taking every n-th
// entry from the k-th), so that ctest runs them side by side. Of the 50-track session's long
// lists, 40 entries spread over each are damaged. KORRIN_SWEEP_WIDE=1 runs the sweep wide:
// every entry of every list, and 1200 random places in each session instead of 48 (a number
// above 1: that many); KORRIN_SWEEP_SEED=n draws other places. Run wide, a case takes many
// minutes: run the program itself, not ctest (whose cases time out), e.g.
//   KORRIN_SWEEP_WIDE=1 build/tests/revconv_sweep_test --gtest_filter='*GAM250_Random*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "session/ptx_ptxtree.h"
#include "support/plain_sessions.h"
#include "support/support.h"
#include "sweep_sessions.h"

namespace korrin {
namespace {

using testing::fixtures_dir;
using testing::TempDir;

// The lists the copies are damaged in, by the content ids of the blocks whose entries they are.
enum class List { Tracks, Playlists, Clips, MidiClips, MidiPlaylists, Strips, Random };
struct ListInfo {
  List list;
  const char* name;
  std::vector<uint16_t> parents;
};
const std::vector<ListInfo>& lists() {
  static const std::vector<ListInfo> all = {
      {List::Tracks, "TrackList", {0x2519, 0x1015}},
      {List::Playlists, "Playlists", {0x1054, 0x1052}},
      {List::Clips, "Clips", {0x262a}},
      {List::MidiClips, "MidiClips", {0x2634, 0x2002}},
      {List::MidiPlaylists, "MidiPlaylists", {0x1058, 0x1057}},
      {List::Strips, "Strips", {0x2624}},
      {List::Random, "Random", {}},
  };
  return all;
}

// The sessions swept: a fixture by its name, or one faltrix writes of the example or a generated
// project; `slices`: how many cases share each list of it; `midi`: whether it has MIDI lists;
// `most`: the most entries of one list damaged (spread over the list), 0 for all of them.
struct Swept {
  const char* name;
  bool fixture;
  int slices;
  bool midi;
  size_t most;
};
const std::vector<Swept>& swept() {
  static const std::vector<Swept> all = {
      {"RegionTest", true, 1, false, 0},   {"TestPTX", true, 1, true, 0},     {"ReipTest", true, 1, false, 0},
      {"FoolMe", true, 3, true, 0},        {"GAM250", true, 8, false, 0},     {"GAM250backup", true, 8, false, 0},
      {"Example", false, 1, false, 0},     {"SixMono", false, 1, false, 0},   {"FiveWithBus", false, 1, true, 0},
      {"Fourteen", false, 2, true, 0},     {"Fifty", false, 4, false, 40},
  };
  return all;
}

sweep::SessionFile made_session(const std::string& name, const std::filesystem::path& dir) {
  sweep::GenShape g;
  if (name == "Example") return sweep::example_session(dir);
  if (name == "SixMono") {
    g.tracks = 6;
    g.marker = true;
  } else if (name == "FiveWithBus") {
    g.tracks = 5;
    g.items = 3;
    g.marker = g.region = true;
    g.midi_tracks = 1;
    g.receives = 1;
  } else if (name == "Fourteen") {
    g.tracks = 14;
    g.items = 3;
    g.marker = g.region = g.automation = g.stereo = true;
    g.midi_tracks = 3;
    g.receives = 2;
  } else if (name == "Fifty") {
    g.tracks = 50;
    g.items = 10;
    g.item_seconds = 0.25;  // 500 short files
  }
  return sweep::generated_session(g, dir);
}

struct SweepCase {
  size_t session;  // in swept()
  size_t list;     // in lists()
  int slice;
};
std::vector<SweepCase> cases() {
  std::vector<SweepCase> out;
  for (size_t s = 0; s < swept().size(); ++s)
    for (size_t l = 0; l < lists().size(); ++l) {
      const List list = lists()[l].list;
      if (!swept()[s].midi && (list == List::MidiClips || list == List::MidiPlaylists)) continue;
      for (int k = 0; k < swept()[s].slices; ++k) out.push_back({s, l, k});
    }
  return out;
}

// One damaged copy: how it was made and where.
enum class Kind { EntryCut, EntryDoubled, Cut16, Zeroed16, Cut85, Doubled85 };
const char* kind_name(Kind k) {
  switch (k) {
    case Kind::EntryCut: return "entry cut";
    case Kind::EntryDoubled: return "entry doubled";
    case Kind::Cut16: return "16 bytes cut";
    case Kind::Zeroed16: return "16 bytes zeroed";
    case Kind::Cut85: return "85 bytes cut";
    case Kind::Doubled85: return "85 bytes doubled";
  }
  return "";
}
struct Damage {
  Kind kind;
  uint64_t at;
  uint64_t length;  // the entry's, for an entry cut or doubled
  std::string where;
};
std::string damaged(const std::string& stored, const Damage& d) {
  switch (d.kind) {
    case Kind::EntryCut: return std::string(stored).erase(d.at, d.length);
    case Kind::EntryDoubled: return std::string(stored).insert(d.at + d.length, stored.substr(d.at, d.length));
    case Kind::Cut16: return std::string(stored).erase(d.at, 16);
    case Kind::Zeroed16: return std::string(stored).replace(d.at, 16, std::string(16, '\0'));
    case Kind::Cut85: return std::string(stored).erase(d.at, 85);
    case Kind::Doubled85: return std::string(stored).insert(d.at + 85, stored.substr(d.at, 85));
  }
  return stored;
}

// The entries of the lists whose blocks bear the content ids: each block directly inside one of
// them, by its offset and length (header included), in file order.
struct Entry {
  uint64_t at;
  uint64_t length;
  uint16_t parent;
  uint16_t id;
};
std::vector<Entry> entries_of(const std::string& plain, const std::vector<uint16_t>& parents) {
  Tree tree;
  std::string reason;
  if (!tree.parse(plain, reason)) {
    ADD_FAILURE() << "the whole session does not parse: " << reason;
    return {};
  }
  std::vector<Entry> out;
  std::set<uint64_t> seen;
  visit_parts(tree.parts, [&](const Node& node, size_t) {
    if (!node.is_block()) return false;
    const auto id = static_cast<uint16_t>(node.ctype & 0xffff);
    if (std::find(parents.begin(), parents.end(), id) == parents.end()) return true;
    for (const Node* part : node.parts)
      if (part->is_block() && part->offset >= 0 && seen.insert(static_cast<uint64_t>(part->offset)).second)
        out.push_back({static_cast<uint64_t>(part->offset), 7 + uint64_t{part->size}, id,
                       static_cast<uint16_t>(part->ctype & 0xffff)});
    return true;
  });
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
  return out;
}

// Whether the sweep runs wide; how many random places each session is damaged at, and the seed
// they are drawn with.
bool wide() {
  const char* w = std::getenv("KORRIN_SWEEP_WIDE");
  return w != nullptr && *w != '\0' && std::string(w) != "0";
}
size_t random_places() {
  if (!wide()) return 48;
  const long n = std::atol(std::getenv("KORRIN_SWEEP_WIDE"));
  return n > 1 ? static_cast<size_t>(n) : 1200;
}
uint64_t seed_of(const std::string& session) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : session) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  if (const char* seed = std::getenv("KORRIN_SWEEP_SEED"); seed != nullptr) h ^= std::strtoull(seed, nullptr, 10);
  return h;
}
// splitmix64: the same numbers on every platform.
uint64_t next_random(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The damaged copies of a case: those of every slices-th entry (or place) from the slice's own.
std::vector<Damage> damages(const Swept& session, const std::string& stored, const ListInfo& list, int slice,
                            size_t& entries) {
  const int slices = session.slices;
  std::vector<Damage> out;
  if (list.list == List::Random) {
    entries = random_places();
    uint64_t state = seed_of(session.name);
    for (size_t k = 0; k < entries; ++k) {
      const uint64_t at = 20 + next_random(state) % (stored.size() - 20 - 85);
      if (static_cast<int>(k % static_cast<size_t>(slices)) != slice) continue;
      const std::string where = "random place " + std::to_string(k) + " at byte " + std::to_string(at);
      for (const Kind kind : {Kind::Cut16, Kind::Zeroed16, Kind::Cut85, Kind::Doubled85})
        out.push_back({kind, at, 0, where});
    }
    return out;
  }
  const std::vector<Entry> found = entries_of(testing::plain_bytes(stored), list.parents);
  entries = found.size();
  // A long list of a session that bounds it: as many entries as the bound, spread from its first
  // to its last (all of them when the sweep runs wide).
  std::vector<size_t> taken;
  const size_t most = wide() ? 0 : session.most;
  if (most < 2 || found.size() <= most) {
    for (size_t k = 0; k < found.size(); ++k) taken.push_back(k);
  } else {
    for (size_t j = 0; j < most; ++j) taken.push_back(j * (found.size() - 1) / (most - 1));
  }
  for (size_t n = 0; n < taken.size(); ++n) {
    if (static_cast<int>(n % static_cast<size_t>(slices)) != slice) continue;
    const size_t k = taken[n];
    const Entry& e = found[k];
    char where[128];
    std::snprintf(where, sizeof where, "entry %zu at byte %llu (a 0x%04x of 0x%04x, %llu bytes)", k,
                  static_cast<unsigned long long>(e.at), e.id, e.parent, static_cast<unsigned long long>(e.length));
    for (const Kind kind : {Kind::EntryCut, Kind::EntryDoubled, Kind::Cut16, Kind::Zeroed16, Kind::Cut85,
                            Kind::Doubled85})
      if (e.at + (kind == Kind::Cut85 || kind == Kind::Doubled85 ? 85 : 16) <= stored.size())
        out.push_back({kind, e.at, e.length, where});
  }
  return out;
}

std::string case_name(const SweepCase& c) {
  const Swept& s = swept()[c.session];
  std::string name = std::string(s.name) + "_" + lists()[c.list].name;
  if (s.slices > 1) name += "_" + std::to_string(c.slice + 1) + "of" + std::to_string(s.slices);
  return name;
}
void PrintTo(const SweepCase& c, std::ostream* os) { *os << case_name(c); }

class RevSweep : public sweep::SweepTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(RevSweep, NoDamagedCopyMovesMaterialBetweenTracks) {
  const SweepCase& c = GetParam();
  const Swept& session = swept()[c.session];
  const ListInfo& list = lists()[c.list];
  if (session.fixture && fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  TempDir dir;
  sweep::SessionFile file;
  if (session.fixture) {
    for (const sweep::FixtureSession& f : sweep::fixture_sessions())
      if (session.name == std::string(f.name)) file = sweep::copy_fixture(f, dir.path());
  } else {
    file = made_session(session.name, dir.path());
    if (file.path.empty() && std::string(session.name) == "Example" && !testing::media_tools_run())
      GTEST_SKIP() << "no sox to make the example's media";
  }
  ASSERT_FALSE(file.path.empty());
  const std::string stored = testing::read_file(file.path);

  const sweep::Converted whole = convert_session(file.path, dir.path() / "whole.rpp", file.audio_dir);
  ASSERT_EQ(whole.result, 0) << whole.console;
  ASSERT_TRUE(whole.read);
  ASSERT_FALSE(whole.tracks.empty());
  ASSERT_FALSE(sweep::warns_of_damage(whole.console)) << whole.console;
  const size_t whole_clips = sweep::clip_count(whole.tracks);

  size_t entries = 0;
  const std::vector<Damage> copies = damages(session, stored, list, c.slice, entries);
  ASSERT_GT(entries, 0u) << "no entry of this list in the session";

  // Damaged copies go where the session is, so that its media are found as for the whole.
  const std::filesystem::path copy_path = file.path.parent_path() / "damaged.ptx";
  const std::filesystem::path out_path = dir.path() / "damaged.rpp";
  size_t ended0 = 0, ended1 = 0, tracks_kept = 0, clips_kept = 0, moved = 0, no_track = 0, silent = 0, bad_end = 0;
  std::vector<std::string> faults;
  constexpr size_t kShown = 25;
  const auto fault = [&](const Damage& d, const std::string& what) {
    if (faults.size() < kShown)
      faults.push_back(std::string(session.name) + ", " + kind_name(d.kind) + " at " + d.where + ": " + what);
  };
  for (const Damage& d : copies) {
    testing::write_file(copy_path, damaged(stored, d));
    sweep::Converted r;
    try {
      r = convert_session(copy_path, out_path, file.audio_dir);
    } catch (const std::exception& e) {
      r.result = -1;
      r.console = std::string("threw: ") + e.what();
    } catch (...) {
      r.result = -1;
      r.console = "threw";
    }
    if (r.result == 1) {
      ++ended1;
      continue;
    }
    if (r.result != 0) {
      ++bad_end;
      fault(d, "ended with " + std::to_string(r.result) + ": " + r.console.substr(0, 600));
      continue;
    }
    ++ended0;
    if (!r.read) {
      ++bad_end;
      fault(d, "ended with 0 and wrote no project that reads");
      continue;
    }
    if (r.tracks.empty()) {
      ++no_track;
      fault(d, "ended with 0 and no track");
    }
    const sweep::Compared cmp = sweep::compare(whole.tracks, r.tracks);
    tracks_kept += cmp.tracks_kept;
    clips_kept += cmp.clips_kept;
    if (!cmp.moved.empty()) {
      ++moved;
      std::string what = std::to_string(cmp.moved.size()) + " clip(s) moved" +
                         (sweep::warns_of_damage(r.console) ? "" : ", no damage warning") + ":";
      for (size_t k = 0; k < cmp.moved.size() && k < 3; ++k)
        what += " track '" + cmp.moved[k].track + "' holds the " + cmp.moved[k].clip + " of " + cmp.moved[k].owners + ";";
      fault(d, what);
    }
    if ((r.tracks.size() != whole.tracks.size() || sweep::clip_count(r.tracks) != whole_clips) &&
        !sweep::warns_of_damage(r.console)) {
      ++silent;
      fault(d, "converted " + std::to_string(r.tracks.size()) + " of " + std::to_string(whole.tracks.size()) +
                   " tracks and " + std::to_string(sweep::clip_count(r.tracks)) + " of " + std::to_string(whole_clips) +
                   " clips with no damage warning (tracks " + sweep::track_difference(whole.tracks, r.tracks) + ")");
    }
  }
  const size_t n = copies.size();
  std::printf("sweep %s %s %d/%d: %zu copies, exit 0: %zu, exit 1: %zu, tracks kept %zu of %zu, clips kept %zu of "
              "%zu, misplaced %zu, exit 0 with no track %zu, losses unwarned %zu, other ends %zu\n",
              session.name, list.name, c.slice + 1, session.slices, n, ended0, ended1, tracks_kept,
              whole.tracks.size() * n, clips_kept, whole_clips * n, moved, no_track, silent, bad_end);
  std::fflush(stdout);
  if (!faults.empty()) {
    std::string listed;
    for (const std::string& f : faults) listed += "\n  " + f;
    ADD_FAILURE() << "damaged copies that fail" << (faults.size() == kShown ? " (the first ones)" : "") << ":" << listed;
  }
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(no_track, 0u);
  EXPECT_EQ(silent, 0u);
  EXPECT_EQ(bad_end, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sessions, RevSweep, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return case_name(info.param); });

}  // namespace
}  // namespace korrin
