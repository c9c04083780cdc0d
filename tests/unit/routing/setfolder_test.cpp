// Routing folders: the editor on made sessions (the entry, both row flags, the strip flag, the
// nesting and the places of members, every refusal), the member search on a made plan, and
// REAPER folders converted by the program and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "routing/ptx_setfolder.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/project_models.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addtracks.h"
#include "tracks/ptx_reorder.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using setfolder::RoutingFolder;

// A session of the tracks in the order given; a name in auxes is a stereo aux track, any other a
// mono audio track.
Bytes session_of(const Names& order, const Names& auxes) {
  std::vector<addtracks::PlannedTrack> audio;
  for (const std::string& name : order)
    if (std::find(auxes.begin(), auxes.end(), name) == auxes.end()) audio.push_back({name, 1});
  std::vector<addtracks::NewTrackReport> reports;
  Bytes s = addtracks::add_tracks(testing::shipped_empty(), audio, reports);
  for (const std::string& name : auxes) {
    addaux::AuxTrackReport report;
    s = addaux::add_aux(s, name, 2, report);
  }
  std::vector<std::string> log;
  TrackListOptions options;
  return reorder::reorder(s, std::vector<Bytes>(order.begin(), order.end()), log, options);
}

std::string refusal(const Bytes& in, const std::vector<RoutingFolder>& folders) {
  std::vector<std::string> notes;
  try {
    setfolder::set_folders(in, folders, notes);
  } catch (const ex::Refuse& e) {
    return e.message;
  } catch (const ex::Crash& e) {
    return "crash: " + e.message;
  }
  return "written";
}

// The session with one run of the tree changed by the edit, written again.
Bytes planted(const Bytes& in, const std::function<void(Tree&)>& edit) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  edit(tree);
  Bytes out;
  std::string reason;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

// The strip flag byte of the named track: byte 17 of the second run of its name block.
Bytes& strip_flag_run(const Tree& tree, const std::string& name) {
  const Node* head = ptxtree::first_child_with_id(*sessread::find_track(tree, name).strip, 0x261b);
  const Node* named = ptxtree::first_child_with_id(*head, 0x102d);
  return ptxtree::runs_of(*ptxtree::first_child_with_id(*named, 0x2619)).at(1)->data;
}

int strip_flag(const Bytes& session, const std::string& name) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  return static_cast<unsigned char>(strip_flag_run(tree, name).at(17));
}

// The ids of the named tracks as the read-back gives them.
Names ids_of(const setfolder::FolderReading& back, const Names& names) {
  Names out;
  for (const std::string& n : names)
    for (const setfolder::TrackRowReading& r : back.rows)
      if (r.name == n) out.push_back(r.id);
  return out;
}

TEST(setfolder, one_folder_holding_one_track) {
  const Bytes in = session_of({"Band", "A"}, {"Band"});
  std::vector<std::string> notes;
  const Bytes out = setfolder::set_folders(in, {{"Band", {"A"}}}, notes);
  EXPECT_EQ(notes, (Names{"folder 'Band': a routing folder of 1 member(s): 'A'"}));
  EXPECT_EQ(testing::proof_of(out), "no failure");
  // The folder tree: the count 1 and one entry of 38 bytes.
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, out, plain);
  const Bytes& run = setfolder::folder_tree_run(tree)->data;
  ASSERT_EQ(run.size(), 42u);
  const setfolder::FolderReading back = setfolder::map_track_rows(out);
  const Names ids = ids_of(back, {"Band", "A"});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(compat::hex(run), "01000000" "00" "00000000" "2a000000" + ids[0] + "01000000" "00" +
                                  "00000000" "2a000000" + ids[1]);
  EXPECT_EQ(back.folders.at(ids[0]), (Names{ids[1]}));
  // The flag in both copies of the folder's row, none in the member's; the strip flag.
  const std::vector<setfolder::TrackRow> rows = setfolder::read_track_rows(tree);
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].row->parts[2]->data[0], i % 2 == 0 ? '\x01' : '\0') << i;
  EXPECT_EQ(strip_flag(out, "Band"), 1);
  EXPECT_EQ(strip_flag(in, "Band"), 0);
  // Written once, the folder tree is no longer the empty one the editor starts from.
  EXPECT_EQ(refusal(out, {{"Band", {"A"}}}),
            "IN already holds folders (the folder tree is not empty)");
  // A folder tree that does not read: an entry too many, one with more members than it
  // holds, bytes after the last entry, an id without its mark.
  const auto read_refusal = [&out](const std::function<void(Bytes&)>& edit) {
    const Bytes bytes = planted(out, [&](Tree& t) { edit(setfolder::folder_tree_run(t)->data); });
    try {
      setfolder::map_track_rows(bytes);
    } catch (const ex::Refuse& e) {
      return e.message;
    }
    return std::string("read");
  };
  EXPECT_EQ(read_refusal([](Bytes& r) { r[0] = '\x02'; }), "a folder entry of another form");
  EXPECT_EQ(read_refusal([](Bytes& r) { r.replace(21, 4, "\xff\xff\xff\xff"); }),
            "the folder tree is not read to its end");
  EXPECT_EQ(read_refusal([](Bytes& r) { r += '\0'; }), "the folder tree is not read to its end");
  EXPECT_EQ(read_refusal([](Bytes& r) { r[9] = '\x2b'; }), "a folder entry of another form");
  // An empty request gives IN back.
  EXPECT_TRUE(setfolder::set_folders(in, {}, notes) == in);
  EXPECT_TRUE(notes.empty());
}

TEST(setfolder, nested_folders_and_the_places_of_members) {
  const std::vector<RoutingFolder> request = {{"A", {"B", "C"}}, {"B", {"D", "E"}}};
  const Bytes in = session_of({"A", "B", "D", "E", "C"}, {"A", "B"});
  std::vector<std::string> notes;
  const Bytes out = setfolder::set_folders(in, request, notes);
  EXPECT_EQ(notes.size(), 2u);
  const setfolder::FolderReading back = setfolder::map_track_rows(out);
  const Names ids = ids_of(back, {"A", "B", "C", "D", "E"});
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(back.folders.at(ids[0]), (Names{ids[1], ids[2]}));
  EXPECT_EQ(back.folders.at(ids[1]), (Names{ids[3], ids[4]}));
  EXPECT_EQ(strip_flag(out, "A"), 1);
  EXPECT_EQ(strip_flag(out, "B"), 1);
  // Written in session order whatever the request order: the tree's first entry is A's.
  const Bytes reversed = setfolder::set_folders(in, {request[1], request[0]}, notes);
  EXPECT_TRUE(reversed == out);
  EXPECT_EQ(notes[0], "folder 'A': a routing folder of 2 member(s): 'B', 'C'");
  // C is expected at A + 4, past B's two members.
  EXPECT_EQ(refusal(session_of({"A", "B", "C", "D", "E"}, {"A", "B"}), request),
            "folder 'A': its member 'C' is not where the folder's rows put it (there stands 'E')");
}

TEST(setfolder, refusals) {
  const Bytes in = session_of({"F", "A", "B", "G"}, {"F", "G"});
  struct Case {
    const char* what;
    std::vector<RoutingFolder> folders;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no member", {{"F", {}}}, "folder 'F': no member"},
      {"no such track", {{"X", {"A"}}}, "folder 'X': 0 tracks of that name"},
      {"an audio track", {{"A", {"B"}}}, "folder 'A': its row is of type 00, not an aux track's"},
      {"past the last track", {{"G", {"A"}}},
       "folder 'G': its member 'A' is not where the folder's rows put it (there stands None)"},
      {"not next", {{"F", {"B"}}},
       "folder 'F': its member 'B' is not where the folder's rows put it (there stands 'A')"},
      {"holding each other", {{"F", {"G"}}, {"G", {"F"}}}, "folders that hold each other"},
      {"named twice", {{"F", {"A"}}, {"F", {"A"}}}, "folder 'F': named as a folder twice"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(in, c.folders), c.message) << c.what;
  // Two folders side by side.
  EXPECT_EQ(refusal(session_of({"F", "A", "G", "B"}, {"F", "G"}), {{"F", {"A"}}, {"G", {"B"}}}),
            "written");
  // Folder trees other than the empty one, and two of them.
  const auto tree_run = [](Tree& t) { return setfolder::folder_tree_run(t); };
  EXPECT_EQ(refusal(planted(in, [&](Tree& t) { tree_run(t)->data = Bytes(5, '\0'); }),
                    {{"F", {"A"}}}),
            "IN already holds folders (the folder tree is not empty)");
  EXPECT_EQ(refusal(planted(in,
                            [&](Tree& t) {
                              Node* run = tree_run(t);
                              Node* copy = t.new_block(1, 0x210c, {t.new_raw(-1, run->data)});
                              t.find_top_level(0x2107)->parts.push_back(copy);
                            }),
                    {{"F", {"A"}}}),
            "not one 0x210c of one run");
  // A row whose flag is set already, and a strip already a folder's.
  EXPECT_EQ(refusal(planted(in,
                            [](Tree& t) {
                              setfolder::read_track_rows(t)[4].row->parts[2]->data[0] = '\x01';
                            }),
                    {{"F", {"A"}}}),
            "folder 'F': its row is a folder's already");
  EXPECT_EQ(refusal(planted(in,
                            [](Tree& t) { strip_flag_run(t, "F")[17] = '\x01'; }),
                    {{"F", {"A"}}}),
            "folder 'F': its strip's 0x2619 is not the two runs read, the second of 18 bytes "
            "ending 00");
  // A row of another form: its last run one byte longer.
  Bytes longer;
  const Bytes grown = planted(in, [&longer](Tree& t) {
    Bytes& last = setfolder::read_track_rows(t)[1].row->parts[2]->data;
    last += '\0';
    longer = last;
  });
  EXPECT_EQ(refusal(grown, {{"F", {"A"}}}),
            "a track row whose last run is not the 11 bytes read (" + compat::hex(longer) + ")");
  // The session a refusal leaves is the one given.
  EXPECT_EQ(testing::proof_of(in), "no failure");
}

// The member search on a plan made by hand: folder 1 with children 2, 3 and 4, folder 5 (a
// child of 1) with children 6 and 7.
struct Search {
  SendsPlan plan;
  Names order;
  setfolder::MemberSearch search;
  Search(Names o, const std::map<std::string, setfolder::MemberRow>& rows) : order(std::move(o)) {
    plan.folder_members = {{1, {2, 3, 4, 5}}, {5, {6, 7}}};
    search.order = &order;
    search.plan = &plan;
    search.members = rows;
    for (std::size_t i = 0; i < order.size(); ++i) search.position.try_emplace(order[i], i);
  }
  Names members_of(const std::string& folder, std::uint32_t number, std::uint64_t& covered) {
    Names out;
    covered = setfolder::folder_descendants(search, folder, number, out);
    return out;
  }
};

TEST(setfolder, the_member_search_takes_the_run_after_the_folder) {
  const std::map<std::string, setfolder::MemberRow> rows = {
      {"T2", {2, 1, true, false}}, {"T3", {3, 1, true, false}}, {"T4", {4, 1, true, false}},
      {"Other", {9, 8, true, false}}, {"Kept", {3, 1, false, false}},
      {"N5", {5, 1, true, true}},    {"T6", {6, 5, true, false}}, {"T7", {7, 5, true, false}}};
  struct Case {
    const char* what;
    Names order;
    Names members;
    std::uint64_t covered;
  };
  const std::vector<Case> cases = {
      {"a track of another folder ends the run", {"F", "T2", "T3", "Other", "T4"}, {"T2", "T3"}, 2},
      {"a child that keeps its main output ends it", {"F", "T2", "Kept", "T4"}, {"T2"}, 1},
      {"a first track that is no child: none", {"F", "Other", "T2"}, {}, 0},
      {"a nested folder's members are passed over",
       {"F", "T2", "N5", "T6", "T7", "T3"}, {"T2", "N5", "T3"}, 5},
      {"the run at the end of the order", {"F", "T2"}, {"T2"}, 1},
  };
  for (const Case& c : cases) {
    Search s(c.order, rows);
    std::uint64_t covered = 0;
    EXPECT_EQ(s.members_of("F", 1, covered), c.members) << c.what;
    EXPECT_EQ(covered, c.covered) << c.what;
  }
  // The nested folder, searched by itself, holds its own members.
  Search nested({"F", "T2", "N5", "T6", "T7", "T3"}, rows);
  std::uint64_t covered = 0;
  EXPECT_EQ(nested.members_of("N5", 5, covered), (Names{"T6", "T7"}));
}

// The element on a made pass: the model of folder "Band" holding A and B, the steps that made
// the two audio tracks and the aux track, and the session in the project's order.
struct Pass {
  std::string model = testing::model_of_tracks(
      testing::track_text("Band", "    ISBUS 1 1\n") + testing::track_text("A", "") +
      testing::track_text("B", "    ISBUS 2 -1\n") + testing::track_text("Solo", ""));
  Names order;
  Bytes session;
  mm2ptx::ClipResult result;
  std::vector<std::string> notes;
  std::string error;
  explicit Pass(Names o = {"Band", "A", "B", "Solo"}) : order(std::move(o)) {
    session = session_of(order, {"Band"});
    result.steps = {{"addtracks.py", {"A:mono", "B:mono", "Solo:mono"}},
                    {"mmaux.py", {"aux", "Band"}}};
  }
  bool run() { return setfolder::write_folders(model, session, notes, error, result, order); }
};

TEST(setfolder, the_element_writes_only_what_the_editor_wrote) {
  Pass written;
  ASSERT_TRUE(written.run()) << written.error;
  EXPECT_EQ(written.notes, (Names{"NOTE (folders): track 1 'Band': the folder is a ROUTING FOLDER "
                                  "in the session and holds 'A', 'B'",
                                  "Routing folders: 1 folder(s) written"}));
  ASSERT_EQ(written.result.steps.size(), 3u);
  EXPECT_EQ(written.result.steps[2].script, "setfolder.py");
  EXPECT_EQ(written.result.steps[2].args, (Names{"Band=A,B"}));
  EXPECT_EQ(setfolder::map_track_rows(written.session).rows[0].folder_flag, 1u);

  // A pass that made no aux track writes nothing, though the plan has a folder.
  Pass no_aux;
  no_aux.result.steps.pop_back();
  const Bytes before = no_aux.session;
  EXPECT_TRUE(no_aux.run());
  EXPECT_TRUE(no_aux.notes.empty());
  EXPECT_TRUE(no_aux.session == before);
  EXPECT_EQ(no_aux.result.steps.size(), 1u);

  // A child that does not stand in the folder's run is noted, after the folder's own note.
  Pass apart({"Band", "A", "Solo", "B"});
  const std::string outside =
      "Folder member NOT WRITTEN (track 1 'Band'): the folder's child track(s) 3 are NOT inside "
      "the folder in the session (only audio tracks that feed the folder and stand right after it "
      "are put inside)";
  ASSERT_TRUE(apart.run()) << apart.error;
  EXPECT_EQ(apart.notes, (Names{"NOTE (folders): track 1 'Band': the folder is a ROUTING FOLDER "
                                "in the session and holds 'A'",
                                outside, "Routing folders: 1 folder(s) written"}));
  EXPECT_EQ(apart.result.steps.back().args, (Names{"Band=A"}));

  // An editor that refuses ends the pass: no step, the session as it was, the child left
  // outside noted, and no note that says the folder is in the session.
  Pass refused({"Band", "A", "Solo", "B"});
  refused.session = planted(refused.session,
                            [](Tree& t) { setfolder::folder_tree_run(t)->data = Bytes(5, '\0'); });
  const Bytes planted_bytes = refused.session;
  EXPECT_FALSE(refused.run());
  EXPECT_EQ(refused.error, "setfolder: IN already holds folders (the folder tree is not empty)");
  EXPECT_EQ(refused.notes, (Names{outside}));
  EXPECT_TRUE(refused.session == planted_bytes);
  EXPECT_EQ(refused.result.steps.size(), 2u);
}

// REAPER folders converted by the program.
using Converted = testing::ConvertedRun;

std::string track(const std::string& name, const std::string& lines, bool item) {
  std::string out = "  <TRACK\n    NAME \"" + name + "\"\n" + lines;
  if (item)
    out += "    <ITEM\n      POSITION 0\n      LENGTH 0.5\n      <SOURCE WAVE\n"
           "        FILE \"tone.wav\"\n      >\n    >\n";
  return out + "  >\n";
}

Converted convert(const std::string& tracks) {
  testing::TempDir tmp;
  const fs::path root = fs::canonical(tmp.path());
  EXPECT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                 (root / "tone.wav").string(), "synth", "0.5", "sine", "440"}));
  testing::write_file(root / "p.rpp",
                      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                          tracks + ">\n");
  return testing::convert_kept(root / "p.rpp", root / "out" / "S");
}

bool has(const Converted& c, const std::string& note) {
  return std::find(c.notes.begin(), c.notes.end(), note) != c.notes.end();
}

std::vector<Names> steps_named(const Converted& c, const std::string& script) {
  std::vector<Names> out;
  for (const StepEntry& s : c.steps)
    if (s.script == script) out.push_back(s.args);
  return out;
}

TEST(setfolder, a_reaper_folder_end_to_end) {
  const Converted c = convert(track("Band", "    ISBUS 1 1\n", false) + track("A", "", true) +
                              track("B", "    ISBUS 2 -1\n", true));
  ASSERT_EQ(c.outcome.code, 0) << c.outcome.out << c.outcome.err;
  const std::string all = compat::join(c.notes, "\n");
  EXPECT_TRUE(has(c, "Routing folders: 1 folder(s) written")) << all;
  EXPECT_TRUE(has(c, "NOTE (folders): track 1 'Band': the folder is a ROUTING FOLDER in the "
                     "session and holds 'A', 'B'"))
      << all;
  EXPECT_TRUE(has(c, "NOTE (sends): track 2 'A': it is in the folder of track 1, an aux track "
                     "in the session: written with NO main output (it plays through its 1 "
                     "send(s))"))
      << all;
  EXPECT_EQ(all.find("Routing folders NOT WRITTEN"), std::string::npos) << all;
  EXPECT_EQ(steps_named(c, "setfolder.py"), (std::vector<Names>{{"Band=A,B"}}));
  EXPECT_EQ(steps_named(c, "mmaux.py").front(), (Names{"aux", "Band"}));
  EXPECT_EQ(steps_named(c, "clearout.py"), (std::vector<Names>{{"A", "B"}}));
  // Read back: the session proves, Band's row is a folder's in both copies, the tree maps Band
  // to A and B, and Band's strip carries the flag.
  ASSERT_EQ(testing::proof_of(c.session), "no failure");
  const setfolder::FolderReading back = setfolder::map_track_rows(c.session);
  ASSERT_EQ(back.rows.size(), 3u);
  EXPECT_EQ(back.rows[0].name, "Band");
  EXPECT_EQ(back.rows[0].folder_flag, 1u);
  EXPECT_EQ(back.rows[1].folder_flag, 0u);
  EXPECT_EQ(back.folders.at(back.rows[0].id), (Names{back.rows[1].id, back.rows[2].id}));
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, c.session, plain);
  EXPECT_EQ(setfolder::read_track_rows(tree)[3].row->parts[2]->data[0], '\x01');
  EXPECT_EQ(strip_flag(c.session, "Band"), 1);
}

TEST(setfolder, folders_the_program_writes_otherwise) {
  // A folder inside a folder: the inner one is a member of the outer and holds its own.
  const Converted nested = convert(
      track("Outer", "    ISBUS 1 1\n", false) + track("Inner", "    ISBUS 1 1\n", false) +
      track("D", "", true) + track("E", "    ISBUS 2 -1\n", true) +
      track("C", "    ISBUS 2 -1\n", true));
  ASSERT_EQ(nested.outcome.code, 0) << nested.outcome.out << nested.outcome.err;
  EXPECT_EQ(steps_named(nested, "setfolder.py"),
            (std::vector<Names>{{"Outer=Inner,C", "Inner=D,E"}}))
      << compat::join(nested.notes, "\n");
  EXPECT_TRUE(has(nested, "Routing folders: 2 folder(s) written"));
  // A member name holding ",": the request as JSON.
  const Converted json = convert(track("Band", "    ISBUS 1 1\n", false) +
                                 track("A,B", "    ISBUS 2 -1\n", true));
  ASSERT_EQ(json.outcome.code, 0) << json.outcome.out << json.outcome.err;
  EXPECT_TRUE(steps_named(json, "setfolder.py").empty());
  const std::vector<Names> aux = steps_named(json, "mmaux.py");
  ASSERT_FALSE(aux.empty());
  EXPECT_EQ(aux.back(), (Names{"folders", request_arg("[[\"Band\", [\"A,B\"]]]")}));
  // A child whose master send is off stands first: no folder, both children noted.
  const Converted outside = convert(track("Band", "    ISBUS 1 1\n", false) +
                                    track("X", "    MAINSEND 0\n", true) +
                                    track("A", "    ISBUS 2 -1\n", true));
  ASSERT_EQ(outside.outcome.code, 0) << outside.outcome.out << outside.outcome.err;
  EXPECT_TRUE(steps_named(outside, "setfolder.py").empty());
  EXPECT_TRUE(has(outside, "Folder member NOT WRITTEN (track 1 'Band'): the folder's child "
                           "track(s) 2, 3 are NOT inside the folder in the session (only audio "
                           "tracks that feed the folder and stand right after it are put inside)"))
      << compat::join(outside.notes, "\n");
  for (const std::string& n : outside.notes) EXPECT_EQ(n.find("ROUTING FOLDER"), std::string::npos);
}

}  // namespace
}  // namespace korrin
