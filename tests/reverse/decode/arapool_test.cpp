// Melodyne archive files: the container and its inflation, the archive reader with its lookups,
// and the merge of one document with sources and modifications, read back by this reader and by
// faltrix's.
#include "decode/ptx_arapool.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"
#include "support/melodyne_archive.h"

namespace korrin::arapool {
namespace {

using testing::list_payload;
using testing::put32;
using testing::ref;
using testing::refs;
using testing::string_payload;
using testing::TestArchive;

std::string blob_of(const std::string& stream) { return melodyne_blob_header(stream.size()) + stream; }

// Bits written least significant first, as deflate packs them; Huffman codes go in from their
// first bit.
struct Bits {
  std::string bytes;
  int used = 8;
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (1 << used));
      ++used;
    }
  }
  void code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1, 1);
  }
};

std::string zlib_head() { return std::string("\x78\x9C", 2); }

TEST(AraPoolBlob, ContainerAndInflation) {
  const std::string archive = "the archive bytes, the archive bytes, the archive bytes";
  const std::string stream = compat::zlib_compress(archive);
  std::string out = "untouched";
  EXPECT_TRUE(open_blob(blob_of(stream), out));
  EXPECT_EQ(out, archive);
  EXPECT_TRUE(open_blob(blob_of(stream) + "trailing", out));  // bytes after the stream are ignored

  struct Case {
    const char* what;
    std::string file;
  };
  std::string wrong_magic = blob_of(stream);
  wrong_magic[7] = 'x';
  std::string long_length = blob_of(stream);
  long_length[16] = static_cast<char>(long_length[16] + 1);
  const std::vector<Case> refused = {
      {"21 bytes", blob_of(zlib_head()).substr(0, 21)},
      {"22 bytes, n = 2, only a zlib header", blob_of(zlib_head())},
      {"eighth magic byte not zero", wrong_magic},
      {"stated length past the file", long_length},
      {"not deflate", blob_of(std::string("\x79\x9C", 2) + stream.substr(2))},
      {"header check fails", blob_of(std::string("\x78\x9D", 2) + stream.substr(2))},
      {"cut stream", blob_of(stream.substr(0, stream.size() / 2))},
  };
  for (const Case& c : refused) {
    out = "untouched";
    EXPECT_FALSE(open_blob(c.file, out)) << c.what;
    EXPECT_EQ(out, "untouched") << c.what;
  }
  // faltrix's reader of the same header keeps the cut stream of a length past the file.
  std::string_view cut;
  EXPECT_TRUE(melodyne_stream(long_length, cut));
  EXPECT_EQ(cut, stream);
}

TEST(AraPoolBlob, InflaterCases) {
  const std::string data(5000, 'q');
  const std::string stream = compat::zlib_compress(data);
  std::string out;
  // The checksum is neither read nor verified.
  std::string wrong = stream;
  wrong.back() = static_cast<char>(wrong.back() ^ 0x55);
  EXPECT_TRUE(inflate(wrong, out));
  EXPECT_EQ(out, data);
  EXPECT_TRUE(inflate(stream.substr(0, stream.size() - 4), out));
  EXPECT_EQ(out, data);

  // One literal, then length 258 at distance 1: the copy overlaps its own output.
  Bits fixed;
  fixed.put(1, 1);
  fixed.put(1, 2);
  fixed.code(0x30 + 'a', 8);
  fixed.code(0xC0 + (285 - 280), 8);
  fixed.code(0, 5);
  fixed.code(0, 7);
  ASSERT_TRUE(inflate(zlib_head() + fixed.bytes, out));
  EXPECT_EQ(out, std::string(259, 'a'));

  // A distance before the start of the output fails.
  Bits far;
  far.put(1, 1);
  far.put(1, 2);
  far.code(0x30 + 'a', 8);
  far.code(0xC0 + (285 - 280), 8);
  far.code(1, 5);  // distance 2
  far.code(0, 7);
  EXPECT_FALSE(inflate(zlib_head() + far.bytes, out));

  // Stored blocks: LEN must be the complement of NLEN.
  std::string stored = zlib_head() + std::string("\x01\x03\x00\xFC\xFF", 5) + "abc";
  ASSERT_TRUE(inflate(stored, out));
  EXPECT_EQ(out, "abc");
  stored[5] = 0;
  EXPECT_FALSE(inflate(stored, out));

  // A dynamic block whose literal/length code has no length for 256 (literals 0 and 1 only).
  Bits dynamic;
  dynamic.put(1, 1);
  dynamic.put(2, 2);
  dynamic.put(0, 5);   // HLIT: 257 codes
  dynamic.put(0, 5);   // HDIST: 1 code
  dynamic.put(14, 4);  // HCLEN: 18 code-length code lengths
  // Order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 18 and 0 get 2 bits, 1 gets 1 bit.
  const int lengths[18] = {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (int l : lengths) dynamic.put(static_cast<uint32_t>(l), 3);
  // Canonical codes: 1 -> 0, 0 -> 10, 18 -> 11.
  dynamic.code(0, 1);
  dynamic.code(0, 1);  // literals 0 and 1: length 1
  dynamic.code(3, 2);
  dynamic.put(127, 7);  // 138 zeros
  dynamic.code(3, 2);
  dynamic.put(106, 7);  // 117 zeros: up to 256
  dynamic.code(2, 2);   // the one distance code: length 0
  dynamic.put(0, 16);
  EXPECT_FALSE(inflate(zlib_head() + dynamic.bytes, out));

  // Block type 3 fails; a stream of under 2 bytes fails.
  Bits reserved;
  reserved.put(1, 1);
  reserved.put(3, 2);
  EXPECT_FALSE(inflate(zlib_head() + reserved.bytes, out));
  EXPECT_FALSE(inflate(std::string("\x78", 1), out));
}

TEST(AraPoolBlob, OutputCap) {
  const std::string stream = compat::zlib_compress(std::string(1025, 'z'));
  std::string out = "untouched";
  EXPECT_FALSE(compat::zlib_inflate_unchecked(stream, out, 1024));
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(compat::zlib_inflate_unchecked(stream, out, 1025));
  EXPECT_EQ(out.size(), 1025u);
}

TEST(AraPoolReader, LayoutAndLimits) {
  TestArchive t = testing::melodyne_source("src-pid");
  const std::string bytes = t.bytes();
  MelodyneArchive a;
  ASSERT_TRUE(read_archive(bytes, a));
  EXPECT_EQ(a.objects.size(), 11u);
  EXPECT_EQ(a.classes[3].name, "MUAudioSource");
  EXPECT_EQ(a.classes[3].members[1].name, "customAudioSource");
  EXPECT_EQ(a.object_index.at(10), 10u);

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string bad_key = bytes;
  {
    // The first member entry of "Root" names key K.
    TestArchive k;
    k.keys = {"a"};
    k.classes = {{"C", 0, {{"a", 1, 'i', 4}}}};
    std::string good = k.bytes();
    MelodyneArchive ka;
    EXPECT_TRUE(read_archive(good, ka));
    bad_key = good;
    bad_key[4 + 4 + 1 + 4 + 4 + 1 + 4 + 4] = 1;  // the member's key index: 1 = K
  }
  TestArchive short_t;
  short_t.cls("C");
  short_t.add(0, 0, "ab", "cd");
  std::string t_short = short_t.bytes();
  // t = u + 3: the record's total word one less than it must be.
  const std::size_t t_at = t_short.size() - 4 - 8;
  t_short[t_at] = static_cast<char>(2 + 3);
  std::string absent_class = short_t.bytes();
  absent_class[4 + 4 + 5 + 8 + 4] = '\xFF';
  absent_class[4 + 4 + 5 + 8 + 5] = '\xFF';
  absent_class[4 + 4 + 5 + 8 + 6] = '\xFF';
  absent_class[4 + 4 + 5 + 8 + 7] = '\xFF';
  TestArchive id_n;
  id_n.cls("C");
  id_n.add(0, 0, "", "");
  std::string id_eq_n = id_n.bytes();
  id_eq_n[id_eq_n.size() - 8 - 4] = 1;  // the record's id: 1 = N
  const std::vector<Case> refused = {
      {"one byte more", bytes + "x"},
      {"one byte short", bytes.substr(0, bytes.size() - 1)},
      {"member key index K", bad_key},
      {"t = u + 3", t_short},
      {"class table value none", absent_class},
      {"object id N", id_eq_n},
      {"huge key count", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"empty", ""},
  };
  for (const Case& c : refused) {
    MelodyneArchive r;
    EXPECT_FALSE(read_archive(c.bytes, r)) << c.what;
  }
  // t = u + 4: an empty payload; R = 0 ends at the id list.
  TestArchive empty_payload;
  empty_payload.cls("C");
  empty_payload.add(0, 0, "ab", "");
  MelodyneArchive e;
  ASSERT_TRUE(read_archive(empty_payload.bytes(), e));
  EXPECT_TRUE(e.objects[0].payload.empty());
  TestArchive none;
  none.cls("C");
  none.ids = 3;
  MelodyneArchive n;
  ASSERT_TRUE(read_archive(none.bytes(), n));
  EXPECT_TRUE(n.objects.empty());
}

TEST(AraPoolReader, Lookups) {
  MelodyneArchive a;
  ASSERT_TRUE(read_archive(testing::melodyne_source("src-pid").bytes(), a));
  EXPECT_EQ(ref_by_name(a, 2, "customAudioSource"), 4u);
  EXPECT_EQ(ref_by_name(a, 9, "level"), kNone);  // an 'i' member
  EXPECT_EQ(ref_by_name(a, 2, "nothing"), kNone);
  EXPECT_EQ(ref_by_name(a, 77, "customAudioSource"), kNone);
  EXPECT_EQ(list_values(a, 8), (std::vector<uint32_t>{9, 10}));
  EXPECT_EQ(child_ids(a, 0), (std::vector<uint32_t>{1}));  // the null reference is not a child
  EXPECT_EQ(reachable_ids(a, 0), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(reachable_ids(a, 99), (std::vector<uint32_t>{99}));
  std::string text;
  ASSERT_TRUE(read_string_value(a.objects[3].payload, text));
  EXPECT_EQ(text, "src-pid");

  // Lists: a gap before the value, n = 0, ids past the payload.
  std::size_t at = 0;
  uint32_t count = 0;
  ASSERT_TRUE(locate_list(list_payload({4, 5}, "GAP"), at, count));
  EXPECT_EQ(at, 20u + 3u);
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(locate_list(list_payload({}), at, count));
  EXPECT_EQ(count, 0u);
  std::string past = list_payload({4, 5});
  past.resize(past.size() - 1);
  EXPECT_FALSE(locate_list(past, at, count));
  // Strings: 21 bytes with X = Y = 1 is the empty text; X = Y = 0 is refused.
  EXPECT_TRUE(read_string_value(string_payload(""), text));
  EXPECT_EQ(text, "");
  std::string zero = string_payload("");
  zero[12] = zero[16] = 0;
  EXPECT_FALSE(read_string_value(zero, text));

  // A cycle lists each id once; a long chain needs no call stack.
  TestArchive cycle;
  const uint32_t node = cycle.cls("Node", {{"next"}});
  cycle.add(0, node, ref(1));
  cycle.add(1, node, ref(2));
  cycle.add(2, node, ref(0));
  MelodyneArchive c;
  ASSERT_TRUE(read_archive(cycle.bytes(), c));
  EXPECT_EQ(reachable_ids(c, 1), (std::vector<uint32_t>{1, 2, 0}));
  TestArchive chain;
  chain.cls("Node", {{"next"}});
  constexpr uint32_t kChain = 1000000;
  for (uint32_t i = 0; i < kChain; ++i) chain.add(i, 0, ref(i + 1));
  MelodyneArchive ch;
  ASSERT_TRUE(read_archive(chain.bytes(), ch));
  EXPECT_EQ(reachable_ids(ch, 0).size(), kChain + 1);
}

// The merged archive through both readers: this one, and faltrix's with one record per object.
MelodyneArchive read_back(const std::string& merged) {
  MelodyneArchive m;
  EXPECT_TRUE(read_archive(merged, m));
  const AraArchive f = read_ara_archive(merged);
  EXPECT_EQ(f.records.size(), m.objects.size());
  return m;
}

std::string string_of(const MelodyneArchive& a, uint32_t id) {
  std::string text;
  auto it = a.object_index.find(id);
  if (it != a.object_index.end()) read_string_value(a.objects[it->second].payload, text);
  return text;
}

MelodyneArchive decoded(TestArchive t) {
  MelodyneArchive a;
  EXPECT_TRUE(read_archive(t.bytes(), a));
  return a;
}

TEST(AraPoolMerge, OneSourceTwoModifications) {
  const MelodyneArchive doc = decoded(testing::melodyne_document());
  const MelodyneArchive src = decoded(testing::melodyne_source("old-src"));
  const MelodyneArchive mod1 = decoded(testing::melodyne_modification("old-mod-1"));
  const MelodyneArchive mod2 = decoded(testing::melodyne_modification("old-mod-2"));
  std::string error = "kept";
  const std::string merged =
      merge_archives(doc, {{&src, {&mod1, &mod2}, "{NEW-SRC}", {"{NEW-MOD-1}", "{NEW-MOD-2}"}}}, error);
  ASSERT_FALSE(merged.empty()) << error;
  EXPECT_EQ(error, "kept");
  const MelodyneArchive m = read_back(merged);

  const std::vector<uint32_t> sources = list_values(m, ref_by_name(m, 0, "audioSources"));
  const std::vector<uint32_t> mods = list_values(m, ref_by_name(m, 0, "audioModifications"));
  ASSERT_EQ(sources.size(), 1u);
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(string_of(m, ref_by_name(m, sources[0], "persistentID")), "{NEW-SRC}");
  EXPECT_EQ(string_of(m, ref_by_name(m, mods[0], "persistentID")), "{NEW-MOD-1}");
  EXPECT_EQ(string_of(m, ref_by_name(m, mods[1], "persistentID")), "{NEW-MOD-2}");

  // Both edits refer to the one pooled copy of the source's second component.
  const uint32_t element = list_values(
      m, ref_by_name(m, ref_by_name(m, ref_by_name(m, sources[0], "customAudioSource"),
                                    "effectiveAudioSourceDescription"),
                     "audioSourceElements"))[0];
  const uint32_t component = list_values(m, ref_by_name(m, element, "audioSourceComponents"))[1];
  for (uint32_t mod : mods) {
    const uint32_t edit = list_values(m, ref_by_name(m, mod, "components"))[0];
    EXPECT_EQ(ref_by_name(m, edit, "audioSourceComponent"), component);
  }
  // Every class once, every id with its class or none.
  EXPECT_EQ(m.classes.size(), 10u);
  // The document's 3, the source's 9 and each modification's 4 (their roots and root lists stay
  // out, and id 50 of each has no object).
  EXPECT_EQ(m.objects.size(), 3u + 9u + 2u * 4u);
}

TEST(AraPoolMerge, NoSourceAndListRewriting) {
  TestArchive d = testing::melodyne_document();
  // The lists held ids before, and one has bytes after its ids.
  d.objects[1].payload = list_payload({7, 8}) + "TAIL";
  d.objects[2].payload = list_payload({9}, "GAPBYTES");
  std::string error;
  const std::string merged = merge_archives(decoded(d), {}, error);
  ASSERT_FALSE(merged.empty()) << error;
  const MelodyneArchive m = read_back(merged);
  ASSERT_EQ(m.objects.size(), 3u);
  std::size_t at = 0;
  uint32_t n = 7;
  ASSERT_TRUE(locate_list(m.objects[1].payload, at, n));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m.objects[1].payload.size(), at + 4);  // the tail went with the old ids
  ASSERT_TRUE(locate_list(m.objects[2].payload, at, n));
  EXPECT_EQ(n, 0u);
  EXPECT_NE(m.objects[2].payload.find("GAPBYTES"), std::string::npos);
}

TEST(AraPoolMerge, EachFailureMessage) {
  const MelodyneArchive doc = decoded(testing::melodyne_document());
  const MelodyneArchive src = decoded(testing::melodyne_source("s"));
  const MelodyneArchive mod = decoded(testing::melodyne_modification("m"));

  TestArchive conflict_t = testing::melodyne_source("s");
  conflict_t.classes[7].members[0].size = 8;
  const MelodyneArchive conflict = decoded(conflict_t);
  TestArchive two_t = testing::melodyne_source("s");
  two_t.objects[1].payload = list_payload({2, 2});
  const MelodyneArchive two = decoded(two_t);
  TestArchive no_mod_t = testing::melodyne_modification("m");
  no_mod_t.objects[1].payload = list_payload({});
  const MelodyneArchive no_mod = decoded(no_mod_t);
  const MelodyneArchive bad_element = decoded(testing::melodyne_modification("m", 1, 0));
  const MelodyneArchive bad_component = decoded(testing::melodyne_modification("m", 0, 2));
  TestArchive outside_t = testing::melodyne_source("s");
  // The element's reference to its component list holds the id without its second word: the
  // lookup by name reads it, the walk from the source object does not follow it.
  outside_t.objects[7].fields = testing::i32(8);
  const MelodyneArchive outside_src = decoded(outside_t);
  TestArchive inline_t = testing::melodyne_document();
  std::string inline_payload;
  put32(inline_payload, 2);
  put32(inline_payload, 99);  // key 99 of a handful
  inline_payload += std::string(9, '\0');
  inline_payload += list_payload({}).substr(4);
  inline_t.objects[1].payload = inline_payload;
  const MelodyneArchive bad_inline = decoded(inline_t);
  TestArchive no_lists_t = testing::melodyne_document();
  no_lists_t.objects[0].fields = refs({1, 0xFFFFFFFFu});
  const MelodyneArchive no_lists = decoded(no_lists_t);

  struct Case {
    const MelodyneArchive* document;
    std::vector<PooledSource> sources;
    const char* message;
  };
  const std::vector<Case> cases = {
      {&doc, {{&conflict, {}, "", {}}}, "schema conflict: MUSourceComponent"},
      {&doc, {{&two, {}, "", {}}}, "a source archive without exactly one source"},
      {&doc, {{&src, {&no_mod}, "", {""}}}, "a modification archive without exactly one modification"},
      {&doc, {{&src, {&bad_element}, "", {""}}}, "an edit links to a missing source element"},
      {&doc, {{&src, {&bad_component}, "", {""}}}, "an edit links to a missing source component"},
      {&doc, {{&outside_src, {&mod}, "", {""}}}, "an edit links outside its source"},
      {&bad_inline, {}, "a bad inline key"},
      {&no_lists, {}, "the document archive has no source/modification lists"},
  };
  for (const Case& c : cases) {
    std::string error = "old text";
    EXPECT_TRUE(merge_archives(*c.document, c.sources, error).empty()) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(AraPoolMerge, ClassMembersFromALaterArchive) {
  // The document defines the component class without members; the source's definition wins.
  TestArchive d;
  d.cls("MUSourceComponent");
  d.cls("Root", {{"audioSources"}, {"audioModifications"}});
  d.cls("GNList");
  d.add(0, 1, refs({1, 2}));
  d.add(1, 2, "", list_payload({}));
  d.add(2, 2, "", list_payload({}));
  const MelodyneArchive src = decoded(testing::melodyne_source("s"));
  const MelodyneArchive mod = decoded(testing::melodyne_modification("m"));
  std::string error;
  const std::string merged = merge_archives(decoded(d), {{&src, {&mod}, "S", {"M"}}}, error);
  ASSERT_FALSE(merged.empty()) << error;
  const MelodyneArchive m = read_back(merged);
  EXPECT_EQ(m.classes[0].name, "MUSourceComponent");
  ASSERT_EQ(m.classes[0].members.size(), 1u);
  EXPECT_EQ(m.classes[0].members[0].name, "level");
}

}  // namespace
}  // namespace korrin::arapool
