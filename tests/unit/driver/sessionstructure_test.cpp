// The structure of the sessions faltrix writes against the sessions Pro Tools saved: the empty-
// session templates of every rate and the sessions of a few projects (mono and stereo audio, an
// aux with sends, MIDI, plug-ins on the master and on tracks), held against the real sessions of
// the fixtures and the public-domain session the templates are cut from. As in every real
// session, each bus and path id a block names is one the session holds, and every path is of
// the platform the version record names.
//
// Every difference that remains is a row of the tables below, with the reason it stands: a test
// fails on a difference no row lists and on a row no session shows any more, so the tables are
// always the whole, current account of how our sessions differ from Pro Tools' own.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "runtime/ptx_compat.h"
#include "support/cli_run.h"
#include "support/project_gen.h"
#include "support/session_builder.h"
#include "support/session_structure.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
namespace st = testing::structure;

constexpr const char* kPublicDomain = "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx";
// The sessions saved by Pro Tools 2019.6 to 2021.6 whose common top-level blocks every session
// holds.
const char* const kRealSessions[] = {
    kPublicDomain,
    "ptx/modern/GAM250/GAM 250 Final Project.ptx",
    "ptx/modern/ReipTest/Reip Test.ptx",
};
// Every session Pro Tools saved that the fixtures hold, older versions and a backup among them.
const char* const kAllRealSessions[] = {
    kPublicDomain,
    "ptx/modern/GAM250/GAM 250 Final Project.ptx",
    "ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
    "ptx/modern/ReipTest/Reip Test.ptx",
    "ptx/RegionTest.ptx",
    "ptx/TestPTX.ptx",
};

// ---------------------------------------------------------------------------------------------
// The known differences.

// Where a difference stands: in every template (and so in every session made from one), or
// only in sessions whose elements write it.
enum class Where { templates, elements };

struct KnownId {
  std::uint32_t id;
  Where where;
  const char* why;
};

struct KnownPair {
  std::uint32_t id;
  std::uint32_t btype;
  Where where;
  const char* why;
};

struct KnownKind {
  const char* kind;  // a record kind's name, or "0x...." for a top-level block emptied
  Where where;
  const char* why;
};

// Top-level blocks every real session holds and ours lack: none. The templates carry every
// top-level block of the public-domain session that they do not write themselves as Pro Tools
// wrote it, the version record included.
const std::vector<KnownId> kMissing = {};

// Top-level blocks of ours that not every real session holds.
const std::vector<KnownId> kAdded = {
    {0x4820, Where::templates,
     "the empty ARA document holder the ARA step fills; the 2020.9 session keeps its documents "
     "under 0x4702 and 2019.6 under neither"},
};

// (content id, block type) pairs of ours that the public-domain session does not use.
const std::vector<KnownPair> kPairs = {
    // In every template.
    {0x1004, 3, Where::templates,
     "the file list's two path trees, a later layout, under the later version's type"},
    {0x1022, 3, Where::templates,
     "the I/O setup's two path lists, a later layout, under the later version's type"},
    {0x251b, 1, Where::templates, "the name list's marker flags the marker step reads"},
    {0x251c, 1, Where::templates, "the name list's marker flags the marker step reads"},
    {0x2602, 10, Where::templates,
     "the bus entries in the form the bus editor reads and appends (2021.6's type)"},
    {0x4820, 1, Where::templates, "the empty ARA document holder the ARA step fills"},
    // Written by the elements: the stored templates in the forms the steps were taught (cut
    // from sessions of a later Pro Tools).
    {0x251a, 10, Where::elements,
     "the name list entries' 11-byte last run, a later layout, under the later version's type"},
    {0x1017, 9, Where::elements, "the stored plug-in type entries"},
    {0x2613, 10, Where::elements, "the stored insert members"},
    {0x1029, 14, Where::elements, "the stored output and send slots"},
    {0x260d, 6, Where::elements, "the stored output and send slots"},
    {0x260e, 9, Where::elements, "the stored send slots and insert members"},
    {0x4856, 3, Where::elements, "the stored output and send slots"},
    {0x485a, 1, Where::elements, "the stored output and send slots"},
    {0x485a, 2, Where::elements, "the stored output and send slots"},
    {0x485e, 1, Where::elements, "the stored output and send slots"},
    {0x200d, 9, Where::elements, "the stored send slots"},
    {0x200c, 9, Where::elements, "the stored master strip"},
    {0x261d, 3, Where::elements, "the stored master strip"},
    {0x261e, 3, Where::elements, "the stored aux strips"},
    {0x2620, 3, Where::elements, "the stored MIDI strip"},
    {0x2621, 3, Where::elements, "the stored instrument strip"},
    {0x2105, 1, Where::elements, "the stored audio strips' flag runs"},
    {0x2010, 1, Where::elements, "the stored MIDI and instrument strips"},
    {0x2036, 1, Where::elements, "the stored MIDI and instrument strips"},
    {0x206f, 1, Where::elements, "the stored MIDI and instrument strips"},
    {0x2628, 5, Where::elements, "the MIDI clips' clip records"},
    {0x2077, 18, Where::elements, "the stored markers"},
    {0x2506, 3, Where::elements, "the stored markers"},
    {0x4826, 1, Where::elements, "the stored markers"},
    {0x4827, 1, Where::elements, "the stored markers"},
};

// Record kinds whose shapes in ours are not among the public-domain session's shapes of that
// kind (or that it holds no record of), and top-level blocks whose shape, without their records,
// is not the public-domain session's.
const std::vector<KnownKind> kShapes = {
    // In every template.
    {"0x1004", Where::templates, "the audio file list with a second path tree, as taught"},
    {"0x1022", Where::templates,
     "the I/O setup lists its paths twice and ends in four zero bytes, as taught"},
    {"0x2519", Where::templates,
     "the name list ends in the marker flags 0x251b the marker step reads, after the 0x2716, "
     "0x4422 and 0x4420 every real session ends it in"},
    {"track references", Where::templates,
     "the list 0x258a ends in the 8 bytes a new track's 0x2589 goes before, and the 0x2553 "
     "below 0x258b in the six bytes a save after the first new track clears: the form the "
     "track steps read and clear"},
    {"bus", Where::templates,
     "the bus entries in the bus editor's form: type 10, 28-byte tail, one internal bus per bus "
     "path of the I/O setup and none feeding an output, so no first entry holds the 0x2600 of a "
     "main output bus (a track's main output is the output path itself)"},
    // Written by the elements.
    {"name list entry", Where::elements,
     "the entries' 11-byte last run, a later layout, under the later version's type 10"},
    {"audio strip", Where::elements,
     "the strip form the track and send steps read: eleven send slots, later types"},
    {"aux strip", Where::elements,
     "the strip form the track and send steps read: eleven send slots, later types"},
    {"instrument strip", Where::elements, "the stored instrument strip, later types"},
    {"master strip", Where::elements,
     "the master strip form the master step reads: 0x200c holds an audio strip's 0x2015"},
    {"MIDI strip", Where::elements, "the public-domain session holds no MIDI track"},
    {"MIDI playlist", Where::elements, "the stored MIDI track's playlist"},
    {"audio playlist", Where::elements, "a channel playlist without its clips' list"},
    {"clip", Where::elements, "the stored clip parts"},
    {"clip gain", Where::elements, "the MIDI clips' gain entries"},
    {"plug-in type", Where::elements, "the stored plug-in type entries"},
    {"marker", Where::elements, "the public-domain session holds no marker"},
};

// Blocks naming a bus or path id that the session defines nowhere: none.
const std::vector<KnownId> kUndefinedIds = {};

// Top-level blocks holding a path of another platform than the one the version record names.
const std::vector<KnownId> kOtherPlatform = {
    {0x2027, Where::elements,
     "the settings files of the inserts: the insert step roots each file's path at the default "
     "folders c:\\ and quorvel in every session, wherever the session's folder is"},
};

// The most send slots 0x260d that one strip of ours holds: the eleven of the strip form the
// track and send steps read (the public-domain session's strips hold one, two at most).
constexpr std::size_t kMostSendSlots = 11;

// ---------------------------------------------------------------------------------------------
// The sessions.

struct Real {
  std::set<std::uint32_t> common;  // top-level ids of every real session
  st::Structure source;            // the public-domain session's
};

const Real& real() {
  static const Real r = [] {
    Real out;
    bool first = true;
    for (const char* path : kRealSessions) {
      const st::Structure s = st::read_structure(testing::read_file(testing::fixture(path)));
      if (first) out.common = s.top_ids;
      else {
        std::set<std::uint32_t> both;
        for (std::uint32_t id : s.top_ids)
          if (out.common.count(id) != 0) both.insert(id);
        out.common = both;
      }
      first = false;
      if (std::string(path) == kPublicDomain) out.source = s;
    }
    return out;
  }();
  return r;
}

std::string shipped(std::uint32_t rate) {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(rate));
}

// A project of the shared fixtures, or one made from a description.
struct Project {
  const char* name;
  const char* fixture;      // a file of the fixtures' rpp folder; empty for a made project
  const char* description;  // the made project's
};

const Project kProjects[] = {
    {"mono_and_stereo", "", "track Gtr mono\nitem 0.5 1\ntrack Keys stereo\nitem 0 0.75\n"},
    {"aux_with_sends", "",
     "track Kick\nitem 0 1\ntrack Snare stereo\nitem 0 1\n"
     "track Verb stereo volume=-10\nreceive 1 volume=-6\nreceive 2 volume=-3\n"},
    {"midi", "", "track Keys\nmidi 0.5 2 notes=0:480:60:100,480:960:64:90\n"},
    {"fixture_aux_instrument_sends", "exvertus__test_track.rpp", ""},
    {"fixture_master_plugins", "lordB8r__Call Routing.rpp", ""},
    {"fixture_track_plugins", "glutones__toast-band-session.RPP", ""},
};

// The session the project converts to (a test failure and an empty text when it does not).
Bytes converted(const Project& p) {
  testing::TempDir tmp;
  const fs::path work = fs::canonical(tmp.path());
  fs::path project;
  if (*p.fixture != '\0') {
    const fs::path folder = testing::fixtures_dir() / "rpp";
    const std::string file = p.fixture;
    const std::size_t cut = file.find("__");
    const fs::path media = folder / (file.substr(0, cut) + "__media");
    if (fs::is_directory(media)) fs::copy(media, work, fs::copy_options::recursive);
    fs::copy_file(folder / file, work / file);
    project = work / file;
  } else {
    project = testing::make_project(testing::describe(p.description), work);
  }
  const testing::ConvertedRun run = testing::convert_kept(project, work / "S");
  EXPECT_EQ(run.outcome.code, 0) << p.name << ": " << run.outcome.out << run.outcome.err;
  return run.session;
}

struct Ours {
  std::string name;
  bool is_template;
  st::Structure s;
};

const std::vector<Ours>& ours() {
  static const std::vector<Ours> all = [] {
    std::vector<Ours> out;
    for (std::uint32_t rate : kSessionRates)
      out.push_back({session_template_name(rate), true, st::read_structure(shipped(rate))});
    for (const Project& p : kProjects)
      out.push_back({p.name, false, st::read_structure(converted(p))});
    return out;
  }();
  return all;
}

// ---------------------------------------------------------------------------------------------
// Holding the sessions against the tables: a template must show exactly the rows of the
// templates, a session those and only rows of the elements, and every row must be seen.

bool is_template(const std::string& name) { return name.rfind("faltrix_empty_", 0) == 0; }

// The differences each session shows, by session name, held against the rows: what no row
// lists, what a template shows of the elements' rows, a templates' row a template does not show,
// and a row no session shows.
template <typename Row, typename Key>
std::string against(const std::vector<Row>& rows, const std::map<std::string, std::set<Key>>& seen,
                    Key (*key)(const Row&), std::string (*text)(const Key&)) {
  std::string out;
  std::set<Key> listed, in_templates, shown;
  for (const Row& r : rows) {
    listed.insert(key(r));
    if (r.where == Where::templates) in_templates.insert(key(r));
  }
  for (const auto& [name, got] : seen) {
    shown.insert(got.begin(), got.end());
    for (const Key& k : got)
      if (listed.count(k) == 0) out += name + ": " + text(k) + " is listed nowhere\n";
    if (!is_template(name)) continue;
    for (const Key& k : got)
      if (in_templates.count(k) == 0 && listed.count(k) != 0)
        out += name + ": " + text(k) + " is listed for elements only\n";
    for (const Key& k : in_templates)
      if (got.count(k) == 0) out += name + ": " + text(k) + " is listed but not seen\n";
  }
  for (const Key& k : listed)
    if (shown.count(k) == 0) out += text(k) + " is listed but no session shows it\n";
  return out;
}

std::uint32_t id_key(const KnownId& r) { return r.id; }
std::string id_key_text(const std::uint32_t& id) { return st::id_text(id); }
st::IdType pair_key(const KnownPair& r) { return {r.id, r.btype}; }
std::string pair_key_text(const st::IdType& p) { return st::pair_text(p); }
std::string kind_key(const KnownKind& r) { return r.kind; }
std::string kind_key_text(const std::string& k) { return k; }

// The blocks of the session that name a bus or path id it does not define, with those ids.
std::set<std::uint32_t> naming_undefined(const st::Structure& s, std::string& detail,
                                         const std::string& name) {
  std::set<std::uint32_t> out;
  for (const auto& [id, ids] : s.undefined_ids) {
    out.insert(id);
    for (const std::string& one : ids) detail += name + " " + st::id_text(id) + ": " + one + "\n";
  }
  return out;
}

// The top-level blocks of the session holding a path of another platform than the one its
// version record names (every block holding a path, when the record names none).
std::set<std::uint32_t> of_other_platform(const st::Structure& s) {
  std::set<std::uint32_t> out;
  for (const auto& [id, platforms] : s.path_platforms)
    for (const std::string& p : platforms)
      if (p != s.platform) out.insert(id);
  return out;
}

TEST(sessionstructure, the_real_sessions_read_and_share_the_version_record) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  EXPECT_EQ(real().common.count(0x0003), 1u);
  EXPECT_FALSE(real().source.version_record.empty());
  EXPECT_GT(real().common.size(), 100u);
}

// The tables hide nothing they are to find: a template with one top-level block less and one
// (id, type) pair more shows that block and that pair, and a template that gains a block a row
// says it lacks shows that row as stale.
TEST(sessionstructure, a_difference_no_row_lists_is_found) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  st::Structure t = ours().front().s;
  t.top_ids.erase(0x0003);
  t.top_ids.erase(0x4820);
  t.pairs.insert({0x1028, 3});
  const std::string name = ours().front().name;
  std::map<std::string, std::set<std::uint32_t>> missing{
      {name, st::minus(real().common, t.top_ids)}};
  EXPECT_EQ(against(kMissing, missing, id_key, id_key_text),
            name + ": 0x0003 is listed nowhere\n");
  std::map<std::string, std::set<st::IdType>> unknown{
      {name, st::minus(t.pairs, real().source.pairs)}};
  const std::string pairs = against(kPairs, unknown, pair_key, pair_key_text);
  EXPECT_NE(pairs.find(name + ": 0x1028 t3 is listed nowhere\n"), std::string::npos) << pairs;
  // A templates' row that the template no longer shows is found too.
  std::map<std::string, std::set<std::uint32_t>> added{{name, st::minus(t.top_ids, real().common)}};
  EXPECT_EQ(against(kAdded, added, id_key, id_key_text),
            name + ": 0x4820 is listed but not seen\n0x4820 is listed but no session shows it\n");
}

// The shapes of the public-domain session that the templates are to take: its name list's end
// and its version record, read as the shapes are read.
TEST(sessionstructure, the_public_domain_sessions_shapes_read_as_measured) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  EXPECT_EQ(real().source.emptied.at(0x2519),
            "2519/7(r 2716/1(r) 4422/1(r 4421/1(r)) 4420/1(r))");
  EXPECT_EQ(real().source.emptied.at(0x201f), "201f/5(2011/2(r) r)");
  EXPECT_NE(real().source.version_record.find("Pro Tools Session File"), std::string::npos);
  EXPECT_LE(real().source.most_send_slots, 2u);
}

TEST(sessionstructure, top_level_blocks_are_those_of_every_real_session_but_the_listed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::map<std::string, std::set<std::uint32_t>> missing, added;
  for (const Ours& o : ours()) {
    missing[o.name] = st::minus(real().common, o.s.top_ids);
    added[o.name] = st::minus(o.s.top_ids, real().common);
  }
  ASSERT_EQ(missing.size(), std::size(kSessionRates) + std::size(kProjects));
  EXPECT_EQ(against(kMissing, missing, id_key, id_key_text), "") << "missing";
  EXPECT_EQ(against(kAdded, added, id_key, id_key_text), "") << "added";
}

TEST(sessionstructure, the_version_record_is_the_public_domain_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const Ours& o : ours()) {
    SCOPED_TRACE(o.name);
    EXPECT_FALSE(o.s.version_record.empty());
    EXPECT_TRUE(o.s.version_record == real().source.version_record);
  }
}

TEST(sessionstructure, every_id_and_type_pair_is_the_public_domain_sessions_but_the_listed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::map<std::string, std::set<st::IdType>> unknown;
  for (const Ours& o : ours()) unknown[o.name] = st::minus(o.s.pairs, real().source.pairs);
  EXPECT_EQ(against(kPairs, unknown, pair_key, pair_key_text), "");
}

TEST(sessionstructure, records_and_emptied_blocks_have_its_shapes_but_the_listed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::map<std::string, std::set<std::string>> differing;
  std::string detail;
  for (const Ours& o : ours()) {
    std::set<std::string>& d = differing[o.name];
    for (const auto& [kind, shapes] : o.s.shapes) {
      const auto real_shapes = real().source.shapes.find(kind);
      for (const std::string& shape : shapes)
        if (real_shapes == real().source.shapes.end() || real_shapes->second.count(shape) == 0) {
          if (d.insert(kind).second) detail += o.name + " " + kind + ": " + shape + "\n";
        }
    }
    for (const auto& [id, shape] : o.s.emptied) {
      const auto r = real().source.emptied.find(id);
      if (r != real().source.emptied.end() && r->second != shape &&
          d.insert(st::id_text(id)).second)
        detail += o.name + " " + st::id_text(id) + ": " + shape + " against " + r->second + "\n";
    }
  }
  EXPECT_EQ(against(kShapes, differing, kind_key, kind_key_text), "") << detail;
}

// What the check holds ours to holds for every session Pro Tools saved: each names only bus
// and path ids it defines.
TEST(sessionstructure, the_real_sessions_name_the_buses_and_paths_they_hold) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* path : kAllRealSessions) {
    SCOPED_TRACE(path);
    const st::Structure s = st::read_structure(testing::read_file(testing::fixture(path)));
    std::string detail;
    EXPECT_TRUE(naming_undefined(s, detail, path).empty()) << detail;
  }
}

// Every session Pro Tools saved holds in its output settings' list of places the place its
// tracks' main outputs name beside the output bus the settings name.
TEST(sessionstructure, the_real_sessions_output_places_are_those_their_tracks_name) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* path : kRealSessions) {
    SCOPED_TRACE(path);
    const st::Structure s = st::read_structure(testing::read_file(testing::fixture(path)));
    EXPECT_EQ(s.output_places.size(), 1u);
    EXPECT_EQ(s.output_places, s.output_named_places);
  }
}

// And so does the platform check: the version record of every session Pro Tools saved names
// the Mac, and every path it holds (its folders, its volumes, its files' folders) is a Mac path.
TEST(sessionstructure, the_real_sessions_hold_paths_of_the_platform_their_record_names) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* path : kAllRealSessions) {
    SCOPED_TRACE(path);
    const st::Structure s = st::read_structure(testing::read_file(testing::fixture(path)));
    EXPECT_EQ(s.platform, "Mac");
    EXPECT_TRUE(of_other_platform(s).empty());
    EXPECT_EQ(s.path_platforms.at(0x2067), std::set<std::string>{"Mac"});
  }
}

// The check finds what it is to find: output settings that name a path the I/O setup holds and
// one it does not, and a bus whose parent the bus table does not hold.
TEST(sessionstructure, an_undefined_id_is_found) {
  using testing::block;
  using testing::le16;
  using testing::le32;
  using testing::pt;
  const Bytes held = Bytes("\x2a\0\0\0\x11\x22\x33\x44\x01\0\0\0", 12);
  const Bytes unheld = Bytes("\x2a\0\0\0\x11\x22\x33\x44\x02\0\0\0", 12);
  const Bytes bus = Bytes("\x2a\0\0\0\x11\x22\x33\x44\x03\0\0\0", 12);
  const Bytes no_bus = Bytes("\x2a\0\0\0\x11\x22\x33\x44\x04\0\0\0", 12);
  const Bytes sub_bus = Bytes("\x02\0", 2) + pt("Bus 1") + le32(1) + le16(1) + le16(1) +
                        Bytes("\x01\0", 2) + Bytes(4, '\0') + bus + Bytes(4, '\0') + no_bus;
  const Bytes output = Bytes("\x01\x01", 2) + pt("Out 1-2") + le32(2) + le16(1) + le16(2) +
                       le16(0xffff) + Bytes("\x01\0\0\0\0", 5) + held + Bytes(6, '\0');
  const Bytes session =
      testing::SessionFile(
          {block(0x1022, {le32(1), block(0x1021, {output}, 0x0b)}, 3),
           block(0x2603, {le32(1), block(0x2602, {sub_bus}, 10)}),
           block(0x2033, {Bytes(4, '\0') + held + Bytes(4, '\0') + unheld}, 22)})
          .stored();
  const st::Structure s = st::read_structure(session);
  std::string detail;
  EXPECT_EQ(naming_undefined(s, detail, "made"), (std::set<std::uint32_t>{0x2033, 0x2602}));
  EXPECT_EQ(detail, "made 0x2033: " + compat::hex(unheld) + "\nmade 0x2602: " +
                        compat::hex(no_bus) + "\n");
}

// The platform check finds what it is to find: in a session of a Mac's version record, a save
// history on a drive among Mac folders on the startup disk and on a volume the volume list
// names.
TEST(sessionstructure, a_path_of_another_platform_is_found) {
  using testing::block;
  using testing::le16;
  using testing::le32;
  using testing::pt;
  const Bytes volume = pt("Field Recorder") + "\x01\x02\x03\x04" + pt("/Volumes/Field Recorder");
  const Bytes session =
      testing::SessionFile(
          {block(0x2067, {Bytes(4, '\0') + le32(2) + pt("c:\\") + pt("Songs") + pt("S.ptx")}, 10),
           block(0x0f3d, {le32(1), block(0x0f3c, {volume})}),
           block(0x1028, {le32(2) + pt("Field Recorder") + pt("Takes")}, 10),
           block(0x204b, {le32(2) + pt("Macintosh HD") + pt("Songs") + pt("S")}, 0x14),
           block(0x0003, {pt("Pro Tools Session File") + le16(6) + pt("MacOS")}, 4)})
          .stored();
  const st::Structure s = st::read_structure(session);
  EXPECT_EQ(s.platform, "Mac");
  EXPECT_EQ(s.path_platforms, (std::map<std::uint32_t, std::set<std::string>>{
                                  {0x0f3d, {"Mac"}},
                                  {0x1028, {"Mac"}},
                                  {0x2067, {"Windows"}},
                                  {0x204b, {"Mac"}}}));
  EXPECT_EQ(of_other_platform(s), std::set<std::uint32_t>{0x2067});
  std::map<std::string, std::set<std::uint32_t>> seen{{"made", of_other_platform(s)}};
  EXPECT_EQ(against(kOtherPlatform, seen, id_key, id_key_text),
            "made: 0x2067 is listed nowhere\n0x2027 is listed but no session shows it\n");
}

TEST(sessionstructure, every_bus_and_path_id_a_block_names_is_defined_but_the_listed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::map<std::string, std::set<std::uint32_t>> naming;
  std::string detail;
  for (const Ours& o : ours()) naming[o.name] = naming_undefined(o.s, detail, o.name);
  EXPECT_EQ(against(kUndefinedIds, naming, id_key, id_key_text), "") << detail;
}

// So do ours: a converted session's output settings hold the place its tracks' main outputs
// name beside "Out 1-2"; a template, or a session whose one track is a MIDI track (which has no
// audio output), holds that path's place with no track naming it (the template test holds it
// to the path's place among the session's paths).
TEST(sessionstructure, the_output_places_are_those_the_tracks_name) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::set<std::string> unnamed;
  for (const Ours& o : ours()) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(o.s.output_places, std::set<std::uint32_t>{3});
    if (o.s.output_named_places.empty() && !o.is_template) unnamed.insert(o.name);
    if (!o.s.output_named_places.empty()) {
      EXPECT_EQ(o.s.output_named_places, o.s.output_places);
    }
    if (o.is_template) {
      EXPECT_TRUE(o.s.output_named_places.empty());
    }
  }
  EXPECT_EQ(unnamed, std::set<std::string>{"midi"});
}

// The check finds what it is to find: a list of places that holds another place than the one
// a track's main output names beside the id the settings name.
TEST(sessionstructure, an_output_place_of_another_path_is_found) {
  using testing::block;
  using testing::le16;
  using testing::le32;
  const Bytes id = Bytes("\x2a\0\0\0\x11\x22\x33\x44\x01\0\0\0", 12);
  const auto places = [](std::uint32_t place) {
    Bytes list = le32(11) + le16(place) + le16(place);
    for (int i = 2; i < 11; ++i) list += le16(0xffff);
    return list;
  };
  const Bytes first = Bytes(4, '\xff') + le32(11) + Bytes(22, '\xff');
  const Bytes reference = le16(3) + Bytes("\x01\x01\0\0\0\0", 6) + id + Bytes(16, '\0');
  for (const std::uint32_t held : {3u, 1u}) {
    SCOPED_TRACE(held);
    const Bytes session =
        testing::SessionFile({block(0x2033, {first + places(held) + Bytes(8, '\0') + id}, 22),
                              block(0x260e, {reference}, 9)})
            .stored();
    const st::Structure s = st::read_structure(session);
    EXPECT_EQ(s.output_places, std::set<std::uint32_t>{held});
    EXPECT_EQ(s.output_named_places, std::set<std::uint32_t>{3});
  }
}

TEST(sessionstructure, every_path_is_of_the_platform_the_version_record_names_but_the_listed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::map<std::string, std::set<std::uint32_t>> other;
  std::string detail;
  for (const Ours& o : ours()) {
    EXPECT_EQ(o.s.platform, "Mac") << o.name;
    other[o.name] = of_other_platform(o.s);
    for (const auto& [id, platforms] : o.s.path_platforms)
      for (const std::string& p : platforms)
        detail += o.name + " " + st::id_text(id) + ": " + p + "\n";
  }
  EXPECT_EQ(against(kOtherPlatform, other, id_key, id_key_text), "") << detail;
}

TEST(sessionstructure, a_strip_holds_no_more_send_slots_than_listed) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::size_t most = 0;
  for (const Ours& o : ours()) most = std::max(most, o.s.most_send_slots);
  EXPECT_EQ(most, kMostSendSlots) << "the public-domain session's strips hold at most "
                                  << real().source.most_send_slots;
}

}  // namespace
}  // namespace korrin
