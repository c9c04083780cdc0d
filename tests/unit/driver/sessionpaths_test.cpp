// The sessionpaths step: the template's folder lists moved to the new session's folder, the
// list reader's limits, the byte edits and every refusal.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_machine.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "session/ptx_ptxtree.h"
#include "driver/ptx_sessionpaths.h"
#include "media/ptx_volpath.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using sessionpaths::ByteEdit;
using sessionpaths::FolderList;
using testing::block;
using testing::failure_of;
using testing::le32;
using testing::pt;
using List = std::vector<Bytes>;
using Paths = std::vector<std::pair<std::int32_t, Bytes>>;

const Bytes kTag = "ABCDEFGHIJKLMNOP";  // 16 letters, as the history's last component
const List kSong = {"d:\\", "T", "A", "Song"};

Bytes list(const List& parts) {
  Bytes out = le32(static_cast<std::uint32_t>(parts.size()));
  for (const Bytes& p : parts) out += pt(p);
  return out;
}
List plus(List parts, const Bytes& last) {
  parts.push_back(last);
  return parts;
}

// A template's three kinds of folder lists, each in a raw run of its own block.
struct Template {
  std::vector<List> history = {plus(kSong, kTag), kSong};
  Bytes history_name = "Song.ptx";  // after each history list
  std::vector<List> tracks = {kSong, kSong};
  std::vector<List> bounces = {plus(kSong, "Bounced Files")};
  Bytes bounce_name = "Song";
  List extra_track_list;  // a further list in the first track's run, when not empty
  List io_settings;       // the I/O settings file of the rate block, when not empty
};
Bytes history_run(const Template& t) {
  Bytes run(8, '\0');
  for (const List& l : t.history) run += list(l) + pt(t.history_name) + Bytes(4, '\0');
  return run;
}
Bytes track_run(const List& l) { return Bytes(4, '\0') + list(l) + Bytes(6, '\0'); }
Bytes bounce_run(const Template& t) {
  Bytes run = "\xff\xff\x03\x03";
  for (const List& l : t.bounces) run += list(l) + pt(t.bounce_name);
  return run + "\x01\x04";
}
Bytes stored(const Template& t) {
  std::vector<Bytes> blocks{block(0x2067, {history_run(t)}, 10)};
  for (std::size_t k = 0; k < t.tracks.size(); ++k) {
    Bytes run = track_run(t.tracks[k]);
    if (k == 0 && !t.extra_track_list.empty()) run += list(t.extra_track_list);
    blocks.push_back(block(0x200b, {run}, 9));
  }
  const Bytes io = t.io_settings.empty() ? Bytes() : list(t.io_settings) + Bytes(4, '\0');
  blocks.push_back(block(0x1028, {Bytes("\x03\x18\x80\xbb\0\0", 6) + io}, 10));
  blocks.push_back(block(0x204b, {bounce_run(t)}, 0x12));
  return testing::SessionFile(blocks).stored();
}

// The raw runs of the session, block by block in file order: (content id, run bytes).
std::vector<std::pair<std::int32_t, Bytes>> runs_of(const Bytes& session) {
  Tree tree;
  ptxtree::load_tree_or_raise(session, tree);
  std::vector<std::pair<std::int32_t, Bytes>> runs;
  for (const Node* top : tree.parts)
    if (top->is_block())
      for (const Node* part : top->parts)
        if (!part->is_block()) runs.emplace_back(top->ctype, part->data);
  return runs;
}

using testing::VolumeMachine;

// Installs the path hooks of a run on a machine that names folders by drive letter, or on the
// given machine; clears them at the end.
struct DriveHooks {
  VolumeMachine windows{VolumeMachine::Form::windows};
  DriveHooks() { install_path_hooks(windows); }
  explicit DriveHooks(const ac::Machine& machine) { install_path_hooks(machine); }
  ~DriveHooks() { clear_path_hooks(); }
};

std::string run_step(const Template& t, std::string_view folder, std::string_view name,
                     Bytes* out) {
  std::vector<std::string> notes;
  const Bytes in = stored(t);
  const Bytes result = sessionpaths::sessionpaths(in, folder, name, notes);
  if (out != nullptr) *out = result;
  return notes.size() == 1 ? notes[0] : "notes: " + compat::str_u64(notes.size());
}

TEST(sessionpaths, moves_every_list_to_the_new_folder) {
  DriveHooks hooks;
  Template t;
  t.history_name = "SONG.PTX";
  const Bytes in = stored(t);
  const Bytes in_copy = in;
  std::vector<std::string> notes;
  const Bytes out = sessionpaths::sessionpaths(in, "E:\\New", "Mix", notes);
  EXPECT_EQ(in, in_copy);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "the session's folders made e:\\New: in 2 audio track(s), 2 save(s) of its history and "
            "its bounce folder (the empty session's were d:\\T\\A\\Song)");

  // Each run holds the new lists and, around them, the bytes it held.
  const List fresh = {"e:\\", "New"};
  const auto runs = runs_of(out);
  const auto old_runs = runs_of(in);
  ASSERT_EQ(runs.size(), old_runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(k);
    Bytes expected = old_runs[k].second;
    switch (runs[k].first) {
      case 0x2067:
        expected = Bytes(8, '\0') + list(plus(fresh, kTag)) + pt("Mix.ptx") + Bytes(4, '\0') +
                   list(fresh) + pt("Mix.ptx") + Bytes(4, '\0');
        break;
      case 0x200b:
        expected = track_run(fresh);
        break;
      case 0x204b:
        expected = "\xff\xff\x03\x03" + list(plus(fresh, "Bounced Files")) + pt("Mix") + "\x01\x04";
        break;
      default:
        break;
    }
    EXPECT_EQ(compat::hex(runs[k].second), compat::hex(expected));
  }
  EXPECT_EQ(sessionpaths::session_folder_paths(out, {}),
            (Paths{{0x200b, "e:\\New"},
                   {0x200b, "e:\\New"},
                   {0x2067, "e:\\New\\" + kTag},
                   {0x2067, "e:\\New"},
                   {0x204b, "e:\\New\\Bounced Files"}}));
}

// The rate block's run of the session: the rate, the I/O settings file and the format.
Bytes rate_run(const Bytes& session) {
  for (const auto& [ctype, run] : runs_of(session))
    if (ctype == 0x1028) return run;
  return {};
}

// The shipped templates: one save of the history, no audio track, the bounce folder, all in the
// folder the templates were made in, named the Mac way; moved to a folder on a drive, the I/O
// settings file of the rate block is named the Windows way too, in a run of the same 118 bytes
// whose Pan Depth stays at +109.
TEST(sessionpaths, shipped_templates) {
  DriveHooks hooks;
  for (const std::uint32_t rate : {44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
    SCOPED_TRACE(rate);
    const std::string name = session_template_name(rate);
    const Bytes in = testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" + name);
    std::vector<std::string> notes;
    const Bytes out = sessionpaths::sessionpaths(in, "E:\\Sessions\\My Song", "My Song", notes);
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "the session's folders made e:\\Sessions\\My Song: in 0 audio track(s), 1 "
                         "save(s) of its history and its bounce folder (the empty session's were "
                         "Macintosh HD\\Users\\Shared\\" +
                         stem + ")"});
    EXPECT_EQ(sessionpaths::session_folder_paths(out, {"Macintosh HD"}),
              (Paths{{0x2067, "e:\\Sessions\\My Song\\SessionTemplates"},
                     {0x204b, "e:\\Sessions\\My Song\\Bounced Files"}}));
    const Bytes before = rate_run(in);
    const Bytes after = rate_run(out);
    ASSERT_EQ(after.size(), 118u);
    EXPECT_EQ(after[109], before[109]);
    EXPECT_EQ(after.find(list(sessionpaths::io_settings_file(true))),
              before.find(list(sessionpaths::io_settings_file(false))));
    EXPECT_EQ(after.find("Macintosh HD"), Bytes::npos);
    // The saved file and the bounce take the session's name.
    for (const auto& [ctype, run] : runs_of(out)) {
      if (ctype == 0x2067) {
        EXPECT_NE(run.find(pt("My Song.ptx")), Bytes::npos);
      }
      if (ctype == 0x204b) {
        EXPECT_NE(run.find(pt("Bounced Files") + pt("My Song")), Bytes::npos);
      }
    }
  }
}

// A template whose lists begin with the volume its save history names rather than a drive: the
// step finds them by that volume and moves them, and names the I/O settings file of the rate
// block the new folder's way; an audio track's list from that volume that is not the template's
// folder is refused.
TEST(sessionpaths, a_template_named_from_a_volume) {
  const List song = {"Macintosh HD", "T", "A", "Song"};
  Template t;
  t.history = {plus(song, kTag), song};
  t.tracks = {song, song};
  t.bounces = {plus(song, "Bounced Files")};
  t.io_settings = sessionpaths::io_settings_file(false);
  VolumeMachine mac(VolumeMachine::Form::mac);
  mac.mounts.insert("/Volumes/Vol");
  struct Case {
    const char* name;
    const ac::Machine* machine;  // the drive machine when none
    const char* folder;
    Bytes made;
    bool windows_io;
  };
  const Case cases[] = {
      {"to a drive", nullptr, "E:\\New", "e:\\New", true},
      {"to the startup disk", &mac, "/Users/New", "Macintosh HD\\Users\\New", false},
      {"to another volume", &mac, "/Volumes/Vol/New", "Vol\\New", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DriveHooks> hooks =
        c.machine == nullptr ? std::make_unique<DriveHooks>()
                             : std::make_unique<DriveHooks>(*c.machine);
    Bytes out;
    EXPECT_EQ(run_step(t, c.folder, "Mix", &out),
              "the session's folders made " + c.made +
                  ": in 2 audio track(s), 2 save(s) of its history and its bounce folder (the "
                  "empty session's were Macintosh HD\\T\\A\\Song)");
    const Bytes first = c.made.substr(0, c.made.find('\\'));
    EXPECT_EQ(sessionpaths::session_folder_paths(out, {first, "Macintosh HD"}),
              (Paths{{0x200b, c.made},
                     {0x200b, c.made},
                     {0x2067, c.made + "\\" + kTag},
                     {0x2067, c.made},
                     {0x204b, c.made + "\\Bounced Files"}}));
    EXPECT_EQ(rate_run(out), Bytes("\x03\x18\x80\xbb\0\0", 6) +
                                 list(sessionpaths::io_settings_file(c.windows_io)) +
                                 Bytes(4, '\0'));
  }
  // A template named from a drive, moved to a Mac folder: its I/O settings file the Mac way.
  Template drive;
  drive.io_settings = sessionpaths::io_settings_file(true);
  {
    DriveHooks hooks(mac);
    Bytes out;
    run_step(drive, "/Users/New", "Mix", &out);
    EXPECT_EQ(rate_run(out), Bytes("\x03\x18\x80\xbb\0\0", 6) +
                                 list(sessionpaths::io_settings_file(false)) + Bytes(4, '\0'));
  }
  // A list beginning with the template's volume that is not the template's folder is refused.
  Template stray = t;
  stray.extra_track_list = {"Macintosh HD", "Elsewhere"};
  DriveHooks hooks;
  EXPECT_EQ(failure_of([&] { run_step(stray, "E:\\New", "Mix", nullptr); }),
            "Refuse: an audio track's folder is b'Macintosh HD\\\\Elsewhere', not the empty "
            "session's");
}

TEST(sessionpaths, folders_of_this_machine) {
  // This machine names its folders the Windows way when asked: its absolute paths have no drive
  // letter, so the session names its folder c:\quorvel.
  ::setenv("FALTRIX_VOLPATH_AS", "windows", 1);
  PosixMachine posix;
  testing::TempDir dir;
  const std::string folder = (dir.path() / "Mix").string();
  Bytes out;
  {
    DriveHooks hooks(posix);
    EXPECT_EQ(
        run_step(Template(), folder, "Mix", &out),
        "the session's folders made c:\\quorvel: in 2 audio track(s), 2 save(s) of its history "
        "and its bounce folder (the empty session's were d:\\T\\A\\Song)");
  }
  EXPECT_EQ(sessionpaths::session_folder_paths(out, {}),
            (Paths{{0x200b, "c:\\quorvel"},
                   {0x200b, "c:\\quorvel"},
                   {0x2067, "c:\\quorvel\\" + kTag},
                   {0x2067, "c:\\quorvel"},
                   {0x204b, "c:\\quorvel\\Bounced Files"}}));

  // By default it names them the Mac way, from its volume down: the lists begin with the
  // volume's name, which is no drive, so the lists read back are counted.
  ::unsetenv("FALTRIX_VOLPATH_AS");
  DriveHooks hooks(posix);
  const std::vector<std::string> parts = drive_path_parts(folder);
  const Bytes expected = compat::join(parts, "\\");
  EXPECT_EQ(run_step(Template(), folder, "Mix", &out),
            "the session's folders made " + expected +
                ": in 2 audio track(s), 2 save(s) of its "
                "history and its bounce folder (the empty session's were d:\\T\\A\\Song)");
  EXPECT_EQ(sessionpaths::session_folder_paths(out, {parts[0]}),
            (Paths{{0x200b, expected},
                   {0x200b, expected},
                   {0x2067, expected + "\\" + kTag},
                   {0x2067, expected},
                   {0x204b, expected + "\\Bounced Files"}}));
}

TEST(sessionpaths, shared_folders_and_names) {
  DriveHooks hooks;
  struct Case {
    const char* name;
    Template t;
    const char* note;  // the whole note, or the refusal
  };
  Template lone;
  lone.history = {plus(kSong, kTag)};
  Template fifteen = lone;
  fifteen.history = {plus(kSong, kTag.substr(1))};
  Template digit = lone;
  digit.history = {plus(kSong, "ABCDEFGHIJKLMNO1")};
  Template none;
  none.history = {};
  Template drive_only;
  drive_only.history = {{"d:\\", "T"}, {"d:\\", "U"}};
  Template no_tracks;
  no_tracks.tracks = {};
  Template other_track;
  other_track.tracks = {kSong, {"d:\\", "T", "B"}};
  Template no_bounce;
  no_bounce.bounces = {};
  Template two_bounces;
  two_bounces.bounces = {plus(kSong, "Bounced Files"), kSong};
  const Case cases[] = {
      {"a lone list without its letters", lone,
       "the session's folders made e:\\New: in 2 audio track(s), 1 save(s) of its history and its "
       "bounce folder (the empty session's were d:\\T\\A\\Song)"},
      {"15 letters", fifteen,
       "Refuse: the empty session's save history holds 1 folder list(s), not two"},
      {"a digit", digit,
       "Refuse: the empty session's save history holds 1 folder list(s), not two"},
      {"no history list", none,
       "Refuse: the empty session's save history holds 0 folder list(s), not two"},
      {"only the drive shared", drive_only,
       "Refuse: the empty session's save history names no folder its lists share"},
      {"no audio track", no_tracks,
       "the session's folders made e:\\New: in 0 audio track(s), 2 save(s) of its history and its "
       "bounce folder (the empty session's were d:\\T\\A\\Song)"},
      {"a track elsewhere", other_track,
       "Refuse: an audio track's folder is b'd:\\\\\\\\T\\\\B', not the empty session's"},
      {"no bounce list", no_bounce, "Refuse: the bounce settings hold 0 folder list(s), not one"},
      {"two bounce lists", two_bounces,
       "Refuse: the bounce settings hold 2 folder list(s), not one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    const std::string failure = failure_of([&] { got = run_step(c.t, "E:\\New", "Mix", nullptr); });
    EXPECT_EQ(failure == "no failure" ? got : failure, c.note);
  }
}

TEST(sessionpaths, history_names_and_bounce_name) {
  DriveHooks hooks;
  // The Part's case: two lists below d:\T\A\Song; a .PTX component counts as a session file.
  Template t;
  t.history = {plus(plus(kSong, "Old.PTX"), kTag), plus(kSong, "x.ptxt")};
  t.history_name = "notes.txt";
  t.bounce_name = "";
  Bytes out;
  run_step(t, "E:\\New", "Mix", &out);
  Paths paths = sessionpaths::session_folder_paths(out, {});
  EXPECT_EQ(paths, (Paths{{0x200b, "e:\\New"},
                          {0x200b, "e:\\New"},
                          {0x2067, "e:\\New\\Mix.ptx\\" + kTag},
                          {0x2067, "e:\\New\\x.ptxt"},
                          {0x204b, "e:\\New\\Bounced Files"}}));
  // A name after a history list that is no session file stays; an empty bounce name stays.
  for (const auto& [ctype, run] : runs_of(out)) {
    if (ctype == 0x2067) {
      EXPECT_NE(run.find(pt("notes.txt")), Bytes::npos);
    }
    if (ctype == 0x204b) {
      EXPECT_NE(run.find(pt("") + "\x01\x04"), Bytes::npos);
    }
  }
}

TEST(sessionpaths, read_back) {
  // A Mac volume name is not a drive: the lists read back are counted, and a list beginning
  // with the volume's name that the step did not write is one too many.
  VolumeMachine mac(VolumeMachine::Form::mac);
  DriveHooks hooks(mac);
  Template t;
  t.extra_track_list = {"Macintosh HD", "Elsewhere"};
  EXPECT_EQ(failure_of([&] { run_step(t, "/Users", "Mix", nullptr); }),
            "Refuse: the session's folders, read back, are 6 list(s), not 5");
  Template plain;
  EXPECT_EQ(run_step(plain, "/Users", "Mix", nullptr),
            "the session's folders made Macintosh HD\\Users: in 2 audio track(s), 2 save(s) of its "
            "history and its bounce folder (the empty session's were d:\\T\\A\\Song)");

  // A folder name too long for the list reader makes the written lists unreadable; what reads
  // back does not begin with the new folder.
  const std::string long_name(2000, 'n');
  mac.mounts.insert("/Volumes/Vol");
  Template with_extras;
  with_extras.history = {plus(kSong, kTag)};
  with_extras.tracks = {{"Vol", "y"}, {"Vol", "z"}};
  EXPECT_EQ(
      failure_of([&] { run_step(with_extras, "/Volumes/Vol/" + long_name, "Mix", nullptr); }),
      "Refuse: the session's folders, read back, are [(8203, b'Vol\\\\z'), (8203, b'Vol\\\\y')]");
}

TEST(sessionpaths, load_failure_passes_through) {
  DriveHooks hooks;
  std::vector<std::string> notes;
  EXPECT_EQ(failure_of([&] { sessionpaths::sessionpaths("short", "E:\\New", "Mix", notes); }),
            "Crash: ptxtree.PtxError: shorter than the 20-byte header (5 bytes)");
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(failure_of([&] {
              sessionpaths::sessionpaths(stored(Template()), "\xc3\xa9:\\x", "Mix", notes);
            }),
            "Crash: UnicodeEncodeError: 'ascii' codec can't encode character");
}

TEST(sessionpaths, parse_folder_list) {
  const Bytes drive = list({"c:\\", "A"});
  struct Case {
    const char* name;
    Bytes run;
    std::vector<Bytes> known;
    std::vector<FolderList> lists;
  };
  const std::vector<Bytes> sixty_four = plus(List(63, "p"), "q");
  const Case cases[] = {
      {"one list after bytes", "xy" + drive + "zz", {}, {{2, {"c:\\", "A"}, 2 + drive.size()}}},
      {"two in a row",
       drive + drive,
       {},
       {{0, {"c:\\", "A"}, drive.size()}, {drive.size(), {"c:\\", "A"}, 2 * drive.size()}}},
      {"upper-case drive", list({"C:\\"}), {}, {{0, {"C:\\"}, 11}}},
      {"empty component", list({"c:\\", ""}), {}, {{0, {"c:\\", ""}, 15}}},
      {"no drive", list({"Vol", "A"}), {}, {}},
      {"a known first component", list({"Vol", "A"}), {"Vol"}, {{0, {"Vol", "A"}, 16}}},
      {"a digit for a letter", list({"1:\\", "A"}), {}, {}},
      {"forward slash", list({"c:/", "A"}), {}, {}},
      {"count 65", le32(65) + pt("c:\\") + list(sixty_four), {}, {}},
      {"a component past 1024", le32(2) + pt("c:\\") + pt(Bytes(1025, 'a')), {}, {}},
      {"a component cut", le32(2) + pt("c:\\") + le32(3) + "ab", {}, {}},
      {"a length cut", le32(2) + pt("c:\\") + "\x01", {}, {}},
      {"too short", "\x01\0\0\0\x03\0\0", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FolderList> got = sessionpaths::parse_folder_list(c.run, c.known);
    ASSERT_EQ(got.size(), c.lists.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].start, c.lists[k].start);
      EXPECT_EQ(got[k].components, c.lists[k].components);
      EXPECT_EQ(got[k].end, c.lists[k].end);
    }
  }
  // 64 components are read whole.
  List full = {"c:\\"};
  for (int k = 1; k < 64; ++k) full.push_back("p");
  ASSERT_EQ(sessionpaths::parse_folder_list(list(full), {}).size(), 1u);
  EXPECT_EQ(sessionpaths::parse_folder_list(list(full), {})[0].components.size(), 64u);
}

TEST(sessionpaths, pack_and_edit) {
  EXPECT_EQ(sessionpaths::pack_string_list({"c:\\", ""}), le32(2) + pt("c:\\") + le32(0));
  EXPECT_EQ(sessionpaths::pack_string_list({}), le32(0));

  struct Case {
    const char* name;
    Bytes run;
    std::vector<ByteEdit> edits;
    Bytes result;
  };
  const Case cases[] = {
      {"none", "abcdef", {}, "abcdef"},
      {"two, given in any order", "abcdef", {{4, 5, "XY"}, {0, 2, ""}}, "cdXYf"},
      {"an insertion and a replacement at one place",
       "abcdef",
       {{2, 3, "R"}, {2, 2, "I"}},
       "abIRdef"},
      {"end at the length", "abcdef", {{3, 6, "-"}}, "abc-"},
      {"past the end", "abc", {{5, 9, "-"}}, "abc-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes run = c.run;
    sessionpaths::apply_byte_edits(run, c.edits);
    EXPECT_EQ(run, c.result);
  }
}

}  // namespace
}  // namespace korrin
