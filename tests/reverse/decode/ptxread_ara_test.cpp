// ARA clip records on blocks made here (no real session holds any): the document block with its
// plug-in, source and modification blocks and "ds_" text, and the clips that name a
// modification by its id.
#include "decode/ptx_ptxread_ara.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/block_bytes.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"

namespace korrin::ptxread {
namespace {

using korrin::testing::block;
using korrin::testing::pt;

std::string id_of(char c) { return std::string(16, c); }
std::string plugin_block(const std::string& text) { return block(0x4807, {std::string(12, '\x01'), pt(text)}); }
std::string mod_block(char id, const std::string& text) { return block(0x480a, {id_of(id), pt(text)}); }
std::string source_block(char id, const std::string& text, const std::vector<std::string>& mods) {
  std::vector<std::string> parts{id_of(id), pt(text)};
  parts.insert(parts.end(), mods.begin(), mods.end());
  return block(0x480b, parts);
}
std::string document_block(const std::string& name, const std::vector<std::string>& parts) {
  std::vector<std::string> all{pt(name)};
  all.insert(all.end(), parts.begin(), parts.end());
  return block(0x480c, all);
}
std::string clip_entry(const std::string& name, const std::string& rest) {
  return block(0x2629, {block(0x2628, {pt(name), std::string(4, '\0')}), std::string(16, '\x09'), rest});
}

struct Read {
  std::vector<AraClipRecord> records;
  std::map<std::string, int32_t> clips;
};
Read read(const std::vector<std::string>& blocks) {
  const std::string plain = korrin::testing::plain_of(blocks);
  Read r;
  r.records.resize(3);  // emptied first
  r.clips["stale"] = 7;
  read_ara_clips(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), r.records, r.clips);
  return r;
}

constexpr const char kKind[] = "com.celemony.ara.chunk.13";

TEST(PtxreadAra, RecordsAndClipMap) {
  const Read r = read({
      document_block(kKind, {plugin_block("Melodyne"), pt("ds_doc.mdd"),
                             source_block('S', "src_1.mds", {mod_block('A', "mod_a.mdm"), mod_block('B', "mod_b.mdm")}),
                             source_block('T', "src_2.mds", {mod_block('C', "mod_c.mdm")}),
                             source_block('U', "lonely.mds", {})}),
      clip_entry("Vox_01", id_of('B')),
      clip_entry("Vox_02", "xx" + id_of('C') + id_of('B')),  // holds records 2 and 1: the first record wins
      clip_entry("Other", id_of('Z')),
  });
  ASSERT_EQ(r.records.size(), 3u);  // the source without modifications adds none
  const AraClipRecord& a = r.records[0];
  EXPECT_EQ(a.plugin, "Melodyne");
  EXPECT_EQ(a.kind, kKind);
  EXPECT_EQ(a.source_text, "src_1.mds");
  EXPECT_EQ(a.mod_text, "mod_a.mdm");
  EXPECT_EQ(a.ds_text, "ds_doc.mdd");
  EXPECT_EQ(std::string(a.source_id.begin(), a.source_id.end()), id_of('S'));
  EXPECT_EQ(std::string(a.mod_id.begin(), a.mod_id.end()), id_of('A'));
  EXPECT_EQ(r.records[1].mod_text, "mod_b.mdm");
  EXPECT_EQ(r.records[2].source_text, "src_2.mds");
  EXPECT_EQ(r.records[2].document_file(), "ds_doc.mdd");
  EXPECT_EQ(r.clips, (std::map<std::string, int32_t>{{"Vox_01", 1}, {"Vox_02", 1}}));
}

TEST(PtxreadAra, EdgeCases) {
  // Documents of one name: a "ds_" text fills every record of that name still without one, so
  // the first block (which has none) shares the second's; a third keeps its own. A block without
  // a plug-in block gives an empty plug-in.
  const Read shared = read({
      document_block(kKind, {source_block('S', "s", {mod_block('A', "a")})}),
      document_block(kKind, {pt("ds_second"), source_block('T', "t", {mod_block('B', "b")})}),
      document_block(kKind, {pt("ds_third"), source_block('U', "u", {mod_block('C', "c")})}),
      document_block("other.kind", {plugin_block("Other"), source_block('V', "v", {mod_block('D', "d")})}),
  });
  ASSERT_EQ(shared.records.size(), 4u);
  EXPECT_EQ(shared.records[0].ds_text, "ds_second");
  EXPECT_EQ(shared.records[1].ds_text, "ds_second");
  EXPECT_EQ(shared.records[2].ds_text, "ds_third");
  EXPECT_EQ(shared.records[0].plugin, "");
  EXPECT_EQ(shared.records[3].plugin, "Other");
  EXPECT_EQ(shared.records[3].ds_text, "");
  EXPECT_TRUE(shared.clips.empty());

  // A text of 1025 bytes makes its block unreadable; 1024 is read.
  const Read long_texts = read({document_block(kKind, {source_block('S', std::string(1025, 's'), {mod_block('A', "a")}),
                                                       source_block('T', std::string(1024, 't'), {mod_block('B', "b")})})});
  ASSERT_EQ(long_texts.records.size(), 1u);
  EXPECT_EQ(long_texts.records[0].source_text.size(), 1024u);
  const Read long_name = read({document_block(std::string(1025, 'k'), {source_block('S', "s", {mod_block('A', "a")})})});
  EXPECT_TRUE(long_name.records.empty());

  // Session texts arrive as they are: checking them is the converter's.
  const Read unsafe = read({document_block(kKind, {plugin_block("../x"), pt("ds_/etc/x"),
                                                   source_block('S', "a/b", {mod_block('A', std::string("C:x\0y", 5))})})});
  ASSERT_EQ(unsafe.records.size(), 1u);
  EXPECT_EQ(unsafe.records[0].plugin, "../x");
  EXPECT_EQ(unsafe.records[0].ds_text, "ds_/etc/x");
  EXPECT_EQ(unsafe.records[0].mod_text, std::string("C:x\0y", 5));

  // Short buffers and a cut document read nothing.
  std::vector<AraClipRecord> records(1);
  std::map<std::string, int32_t> clips{{"x", 0}};
  read_ara_clips(nullptr, 0, records, clips);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(clips.empty());
  std::string cut = korrin::testing::plain_of({document_block(kKind, {source_block('S', "s", {mod_block('A', "a")})})}, 0);
  cut.resize(cut.size() - 1);
  read_ara_clips(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), records, clips);
  EXPECT_TRUE(records.empty());
}

TEST(PtxreadAra, RealSessionsHoldNone) {
  for (const auto& session : korrin::testing::real_sessions()) {
    const std::string plain = korrin::testing::plain_fixture(session.key);
    ASSERT_FALSE(plain.empty()) << session.name;
    std::vector<AraClipRecord> records;
    std::map<std::string, int32_t> clips;
    read_ara_clips(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), records, clips);
    EXPECT_TRUE(records.empty()) << session.name;
    EXPECT_TRUE(clips.empty()) << session.name;
  }
}

}  // namespace
}  // namespace korrin::ptxread
