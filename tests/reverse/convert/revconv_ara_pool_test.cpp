// ARA edits pooled with the session's own decoders: a copy of TestPTX (through the XOR layer)
// with an ARA document block and two clip entries naming its modifications, each clip's three
// archive files in "ARA Data/Melodyne/" from the test's writer, and the pooled chunk read back by
// this converter's archive reader and by faltrix's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_ara.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_arapool.h"
#include "decode/ptx_sessionsource.h"
#include "media/ptx_aralib.h"
#include "reverse/convert/rev_run.h"
#include "runtime/ptx_compat.h"
#include "support/melodyne_archive.h"
#include "support/rev_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::block;
using testing::pt;

// Sixteen equal bytes make an id that is easy to tell apart. A clip entry finds its modification
// because both were built with the same letter.
std::string id_of(char c) { return std::string(16, c); }

// Both 0x480a modifications are nested in the one 0x480b source, which is how two clips come to
// share src_1.mds. The file names here must match the files the tests write, and the plug-in name
// in the 0x4807 block must match the folder that ara_file fills.
std::string ara_document_block() {
  auto mod = [](char id, const std::string& text) { return block(0x480a, {id_of(id), pt(text)}); };
  return block(0x480c, {pt(revconv::kMelodyneId), block(0x4807, {std::string(12, '\0'), pt("Melodyne")}),
                        pt("ds_doc.mdd"),
                        block(0x480b, {id_of('S'), pt("src_1.mds"), mod('A', "mod_1.mdm"), mod('B', "mod_2.mdm")})});
}
// The modification's id stands in the outer 0x2629 block, after the inner 0x2628 that holds the
// clip's name. So clip_entry("Vox_01", 'A') ties that name to mod_1.mdm.
std::string clip_entry(const std::string& name, char mod) {
  return block(0x2629, {block(0x2628, {pt(name), std::string(4, '\0')}), std::string(8, '\0'), id_of(mod)});
}

std::string archive_file(testing::TestArchive a) { return testing::melodyne_blob_of(a.bytes()); }

std::string print(const std::function<void(std::string&)>& write) {
  std::string text;
  write(text);
  return text;
}

class AraPool : public revtest::RevTest {
 protected:
  // The state and the ARA binding are reached through free functions and outlive a fixture, so a
  // test clears the one and sets the other before it loads anything.
  void SetUp() override {
    RevTest::SetUp();
    revconv::reset_state();
    revconv::ara_bound() = revconv::ara_decoders();
  }
  void TearDown() override {
    revconv::ara_bound() = revconv::ara_decoders();
    RevTest::TearDown();
  }
  // Loads TestPTX with the blocks appended and points the state at a session in the folder.
  void load(const std::vector<std::string>& extra) {
    // The blocks go behind the fixture's plain bytes and stored_session is applied to the whole,
    // so the added blocks are decoded along with the rest.
    std::string plain = testing::plain_fixture("TP");
    // A failed ASSERT leaves load but not the test that called it.
    ASSERT_FALSE(plain.empty());
    for (const std::string& b : extra) plain += b;
    RevState& s = revconv::state();
    s.session = std::make_unique<SessionSource>();
    ASSERT_EQ(s.session->load_bytes(testing::stored_session(plain), 0), SessionSource::kLoaded);
    // load does not write Song.ptx. The path counts for its folder, since "ARA Data" is looked for
    // beside the session.
    s.session_path = (dir_.path() / "Song.ptx").string();
  }
  void ara_file(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_.path() / "ARA Data" / "Melodyne" / name;
    fs::create_directories(p.parent_path());
    testing::write_file(p, bytes);
  }
  testing::TempDir dir_;
};

TEST_F(AraPool, TwoClipsOneSourceBecomeOnePooledArchive) {
  load({ara_document_block(), clip_entry("Vox_01", 'A'), clip_entry("Vox_02", 'B')});
  ara_file("ds_doc.mdd", archive_file(testing::melodyne_document()));
  ara_file("src_1.mds", archive_file(testing::melodyne_source("old-source")));
  ara_file("mod_1.mdm", archive_file(testing::melodyne_modification("old-mod-1")));
  ara_file("mod_2.mdm", archive_file(testing::melodyne_modification("old-mod-2")));
  RevState& s = revconv::state();
  // The answer runs parallel to the names asked for: the index of the clip's record, or -1 for a
  // clip without one.
  EXPECT_EQ(revconv::ara_per_clip(s, {"Vox_01", "Vox_02", "Other"}), (std::vector<int32_t>{0, 1, -1}));
  EXPECT_EQ(s.ara.kind, (std::vector<uint8_t>{1, 1}));
  EXPECT_TRUE(s.notes.ara_problems.empty());
  // The lines open with six blanks and "GUID ", 11 characters, and a GUID in braces is 38 long: 32
  // digits, 4 hyphens and 2 braces. Both items must be made before write_pooled_ara, which takes
  // the GUIDs and the media name from them.
  const std::string take_1 = revconv::ara_item(s, 0, 0, "/s/Audio Files/Vox.wav").take_lines.substr(11, 38);
  const std::string take_2 = revconv::ara_item(s, 1, 1, "/s/Audio Files/Vox.wav").take_lines.substr(11, 38);

  const std::string text = print([&](std::string& out) { revconv::write_pooled_ara(out, s); });
  EXPECT_TRUE(s.notes.ara_merge_error.empty()) << s.notes.ara_merge_error;
  const std::string head = "  <ARA com.celemony.ara.chunk.13 4\n    <BIN\n";
  ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
  // Joins the base64 lines without their six-blank indent. The closing "    >" has four blanks, so
  // it ends the loop and leaves at on the first line after the data.
  std::string b64;
  std::size_t at = head.size();
  while (text.compare(at, 6, "      ") == 0) {
    const std::size_t end = text.find('\n', at);
    b64 += text.substr(at + 6, end - at - 6);
    at = end + 1;
  }
  // Two takes on one source give one ARASRC entry, and it carries the GUID of the take that came
  // first.
  EXPECT_EQ(text.substr(at), "    >\n  >\n  <ARASRC com.celemony.ara.chunk.13 4\n    " + take_1 + " \"Vox.wav\"\n  >\n");

  // The chunk is an archive file: both readers take what it inflates to.
  std::string inflated;
  ASSERT_TRUE(arapool::open_blob(compat::base64_decode(b64), inflated));
  arapool::MelodyneArchive m;
  ASSERT_TRUE(arapool::read_archive(inflated, m));
  EXPECT_EQ(read_ara_archive(inflated).records.size(), m.objects.size());
  // Object 0 is the root here: its two references lead to the lists of sources and of
  // modifications.
  const std::vector<uint32_t> sources = arapool::list_values(m, arapool::ref_by_name(m, 0, "audioSources"));
  const std::vector<uint32_t> mods = arapool::list_values(m, arapool::ref_by_name(m, 0, "audioModifications"));
  ASSERT_EQ(sources.size(), 1u);
  ASSERT_EQ(mods.size(), 2u);
  // Follows the object's persistentID reference to the string object it names. A reference that
  // leads nowhere gives an empty string, which then fails the comparison with a GUID.
  auto pid = [&](uint32_t object) {
    std::string t;
    const auto it = m.object_index.find(arapool::ref_by_name(m, object, "persistentID"));
    if (it != m.object_index.end()) arapool::read_string_value(m.objects[it->second].payload, t);
    return t;
  };
  // The merge replaces the ids the archives came with ("old-source", "old-mod-1", "old-mod-2"). A
  // modification gets its own take's GUID and the source gets the first take's, so the source and
  // the first modification end up with the same one.
  EXPECT_EQ(pid(sources[0]), take_1);
  EXPECT_EQ(pid(mods[0]), take_1);
  EXPECT_EQ(pid(mods[1]), take_2);
}

TEST_F(AraPool, UnusableArchivesAndUnsafeNamesAreNamed) {
  // A source archive holding two sources (as faltrix's whole-archive files do) is refused by the
  // merge; a file that is no archive is named; names that leave the folder open nothing.
  auto doc = [](const std::string& plugin, const std::string& ds, const std::string& source, const std::string& mod) {
    return block(0x480c, {pt(revconv::kMelodyneId), block(0x4807, {std::string(12, '\0'), pt(plugin)}), pt(ds),
                          block(0x480b, {id_of('S'), pt(source), block(0x480a, {id_of('A'), pt(mod)})})});
  };
  // An empty problem means that no ARA problem may be noted. The word "names" is a marker for the
  // note about names that are not passed on; other texts are compared whole.
  struct Case {
    const char* what;
    std::string block;
    std::string source_file;
    std::string merge_error;
    std::string problem;
  };
  testing::TestArchive two = testing::melodyne_source("s");
  // The list names object 2 twice. Two entries are enough for the merge to refuse the source, even
  // though they point to the same object.
  two.objects[1].payload = testing::list_payload({2, 2});
  // In the name cases one field is bad and the others are usable, so the note can come from that
  // field alone. The NUL case gives the length 8 because a plain literal would end at the NUL and
  // leave the harmless name "ds_doc".
  const std::vector<Case> cases = {
      {"two sources", doc("Melodyne", "ds_doc.mdd", "src.mds", "mod.mdm"), archive_file(two),
       "a source archive without exactly one source", ""},
      {"not an archive", doc("Melodyne", "ds_doc.mdd", "src.mds", "mod.mdm"), "GNBKVAi", "",
       "src.mds: not a Melodyne archive this converter reads"},
      {"parent folder", doc("Melodyne", "ds_doc.mdd", "../src.mds", "mod.mdm"), "", "", "names"},
      {"sub-folder", doc("Melodyne", "ds_doc.mdd", "a/b", "mod.mdm"), "", "", "names"},
      {"drive", doc("Melodyne", "ds_doc.mdd", "src.mds", "C:x"), "", "", "names"},
      {"absolute", doc("/etc/x", "ds_doc.mdd", "src.mds", "mod.mdm"), "", "", "names"},
      {"NUL", doc("Melodyne", std::string("ds_doc\0x", 8), "src.mds", "mod.mdm"), "", "", "names"},
  };
  for (const Case& c : cases) {
    // Notes and items pile up in the state, so without this a case would also see the problems of
    // the cases before it.
    revconv::reset_state();
    load({c.block, clip_entry("Vox_01", 'A')});
    fs::remove_all(dir_.path() / "ARA Data");
    ara_file("ds_doc.mdd", archive_file(testing::melodyne_document()));
    ara_file("mod.mdm", archive_file(testing::melodyne_modification("m")));
    ara_file("src.mds", c.source_file);
    RevState& s = revconv::state();
    revconv::ara_per_clip(s, {"Vox_01"});
    revconv::ara_item(s, 0, 0, "/s/Audio Files/Vox.wav");
    const std::string text = print([&](std::string& out) { revconv::write_pooled_ara(out, s); });
    EXPECT_EQ(s.notes.ara_merge_error, c.merge_error) << c.what;
    // A refused merge is told in ara_merge_error and leaves ara_problems empty. The archives were
    // readable one by one, so the record itself was accepted.
    if (c.problem.empty()) {
      EXPECT_TRUE(s.notes.ara_problems.empty()) << c.what;
    } else {
      ASSERT_EQ(s.notes.ara_problems.size(), 1u) << c.what;
      // The note starts with the plug-in's name, which differs between the cases, so a part of it
      // is looked for.
      if (c.problem == "names")
        EXPECT_NE(s.notes.ara_problems[0].find("holds a name this converter does not pass on"), std::string::npos)
            << c.what;
      else
        EXPECT_EQ(s.notes.ara_problems[0], c.problem) << c.what;
      EXPECT_TRUE(text.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// Through the whole driver: the clip with Melodyne edits is written with its take's ARA lines
// and the Melodyne take FX, and the pooled chunk follows the last track.
TEST_F(AraPool, TheDriverWritesMelodyneItemsAndThePooledChunk) {
  std::string plain = testing::plain_fixture("TP");
  ASSERT_FALSE(plain.empty());
  plain += ara_document_block();
  // "monoTone" has to be a clip that the fixture's session places on a track, or no item of that
  // name is written. Modification 'B' is in the document but has no clip here.
  plain += clip_entry("monoTone", 'A');
  const fs::path session = dir_.path() / "Song.ptx";
  testing::write_file(session, testing::stored_session(plain));
  ara_file("ds_doc.mdd", archive_file(testing::melodyne_document()));
  ara_file("src_1.mds", archive_file(testing::melodyne_source("old-source")));
  ara_file("mod_1.mdm", archive_file(testing::melodyne_modification("old-mod-1")));
  ara_file("mod_2.mdm", archive_file(testing::melodyne_modification("old-mod-2")));
  revdecoders::bound() = revdecoders::built();
  RevOptions options;
  options.input = session.string();
  options.output = (dir_.path() / "out.rpp").string();
  const revtest::RunResult r = run(options);
  ASSERT_EQ(r.result, 0) << r.console;
  EXPECT_EQ(r.console.find("ARA edits"), std::string::npos) << r.console;
  const std::string text = testing::read_file(options.output);
  // The later searches start at this item, so lines of an earlier item cannot satisfy them.
  const size_t item = text.find("      NAME \"monoTone\"\n");
  ASSERT_NE(item, std::string::npos) << text;
  const size_t aramod = text.find("      ARAMOD ", item);
  const size_t source = text.find("      <SOURCE WAVE\n", item);
  ASSERT_NE(aramod, std::string::npos);
  EXPECT_LT(aramod, source);
  // This also covers a missing SOURCE line: a search that starts at npos finds nothing.
  EXPECT_NE(text.find("<TAKEFX", source), std::string::npos);
  // The chunk follows the last track.
  const size_t chunk = text.find("  <ARA com.celemony.ara.chunk.13 4\n");
  ASSERT_NE(chunk, std::string::npos);
  EXPECT_GT(chunk, text.rfind("  <TRACK"));
  EXPECT_NE(text.find("  ARA_POOLED_EDITS\n", chunk), std::string::npos);
  // One clip entry gives one ARA item, although the document lists two modifications.
  EXPECT_EQ(revconv::state().ara.items.size(), 1u);
}

}  // namespace
}  // namespace korrin
