// SHA-256, the template check, derived ids and the allocation of a new track's two ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

using testing::failure_of;

// Four bytes, lowest first: 42 becomes 2a 00 00 00, the bytes that open the ids listed for the
// real sessions below.
Bytes u32(std::uint32_t v) { return compat::pack_u32_le(v); }
// An id is 12 bytes: the constant 42, then S, then the counter. Each is little-endian, so ids with
// neighbouring counters differ first at byte 8, not at their end.
Bytes id_of(std::uint32_t s, std::uint32_t c) { return u32(42) + u32(s) + u32(c); }

// Plain session bytes: a 20-byte header, a top-level 0x2067 with the body, then a 0x1001 with
// the other bytes.
Bytes session_with(const Bytes& body_2067, const Bytes& elsewhere = "") {
  // A block is the marker 'Z' (0x5a), a 2-byte 1, a 4-byte size, a 2-byte content type and the
  // body. The size counts the content type as well as the body, hence the + 2: a 16-byte body
  // gives size 18 and a block of 25 bytes.
  auto block = [](std::uint32_t ctype, const Bytes& body) {
    return "Z" + compat::pack_uint_le(1, 2) + u32(body.size() + 2) +
           compat::pack_uint_le(ctype, 2) + body;
  };
  // The literal is split after \x03 because a hex escape takes in as many hex digits as follow it;
  // joined up, the digits of the text would become part of the escape.
  Bytes header =
      "\x03"
      "0010111100101011";
  // The zeros are appended by count, since a literal read as a C string would stop at the first of
  // them. 1 + 16 + 3 makes the 20 bytes.
  header += Bytes(3, '\0');
  return header + block(0x2067, body_2067) + block(0x1001, elsewhere);
}

// The one-shot functions are held to the same table: the hex form has to be lower case, and the
// two binary forms have to give the 32 bytes which that hex stands for.
TEST(ptxtree_sha256, digests) {
  // Padding adds one byte and an 8-byte length. So 55 bytes fill one 64-byte block exactly (55 + 1
  // + 8), 56 spill into a second, and 119 fill two (119 + 9 = 128).
  const struct {
    Bytes message;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Lengths at the edges of the padding: the length field fits the last block or not.
      {Bytes(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {Bytes(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {Bytes(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {Bytes(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {Bytes(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {Bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(ptxtree::sha256_hex(c.message), c.hex);
    EXPECT_EQ(ptxtree::sha256(c.message), compat::bytes_fromhex(c.hex));
    EXPECT_EQ(ptxtree::sha256_digest(c.message), compat::bytes_fromhex(c.hex));
  }
}

// The digests sha256sum gives for the real sessions.
// SHA-1 on the standard's own examples and the edges of the padding.
TEST(ptxtree_sha256, sha1_digests) {
  // SHA-1 pads as SHA-256 does, so 55 and 56 bytes again stand on either side of the step from one
  // block to two. The result is raw bytes, turned into hex here for the comparison.
  const std::pair<Bytes, const char*> cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Bytes(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {Bytes(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {Bytes(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [message, hex] : cases) EXPECT_EQ(compat::hex(ptxtree::sha1(message)), hex) << message.size();
}

// The digest is taken over the file as it lies on disk, before any unscrambling, because that is
// what sha256sum reads.
TEST(ptxtree_sha256, agrees_with_sha256sum_on_the_real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const struct {
    const char* path;
    const char* hex;
  } cases[] = {
      {"ptx/RegionTest.ptx", "cdcd8c1f7fff055ae6bbd518cb4b986f912ca31a6ee4e4f388137323391b9ddf"},
      {"ptx/TestPTX.ptx", "cea0b0bb5024fca1ecbe6e354d4ebac8ab1316da37b6911c319306ebca0d3df4"},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx",
       "a258d7057ca001f8a2f89b3f989eb7821d610619244186c2dc6f394ed5c70a62"},
      {"ptx/modern/ReipTest/Reip Test.ptx",
       "957c0f081c4d96fe58dba2d215627febb2493d0afd09d66d511efb9ce8aa4640"},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx",
       "7bc004048cb4dc3c1a4749e8fd1cae6c17fd8f8ddf76c0b5cb8ba5923f164548"},
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
       "840554b1fdea29457831abadff5e52984b4d9f8c26676e7327cbb1fa00bd9c49"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ptxtree::sha256_hex(testing::read_file(testing::fixture(c.path))), c.hex);
  }
}

// Both ways of compressing (the SHA instructions, where this processor has them, and the
// portable rounds) against sha256sum, on every length from 0 to 1000 bytes (every place of the
// padding and length field, several blocks) and on 100 MiB.
TEST(ptxtree_sha256, both_compressions_agree_with_sha256sum) {
  testing::TempDir dir;
  // A fixed start value makes the messages the same on every run, so a failing length can be tried
  // again.
  std::uint32_t x = 0x12345678;
  auto next_byte = [&x] {
    // The multiplication wraps at 32 bits by intent. The top byte is used because the low bits of
    // such a generator repeat quickly: the lowest one merely alternates.
    x = x * 1664525u + 1013904223u;
    return static_cast<char>(x >> 24);
  };
  // Message n is the first n bytes of this one string, both in the files written here and in the
  // comparisons further down.
  Bytes source;
  for (int i = 0; i < 1000; ++i) source += next_byte();
  std::vector<std::string> argv = {"sha256sum"};
  for (std::size_t n = 0; n <= 1000; ++n) {
    const std::filesystem::path file = dir.path() / ("m" + std::to_string(n));
    testing::write_file(file, source.substr(0, n));
    argv.push_back(file.string());
  }
  // 100u << 20 is 104,857,600 bytes. The generator runs on from where the short messages left it.
  Bytes large(100u << 20, '\0');
  for (char& c : large) c = next_byte();
  testing::write_file(dir.path() / "large", large);
  argv.push_back((dir.path() / "large").string());
  std::string listed;
  if (!testing::program_output(argv, listed)) GTEST_SKIP() << "no sha256sum";
  std::vector<std::string> sums;
  // A line starts with the 64 hex digits; the file name after them is skipped up to the newline.
  // The last line may lack its newline, and then the loop ends at the end of the text.
  for (std::size_t at = 0; at < listed.size();) {
    const std::size_t end = listed.find('\n', at);
    sums.push_back(listed.substr(at, 64));
    at = end == std::string::npos ? listed.size() : end + 1;
  }
  // 1001 lengths (0 to 1000) and the large file. The assertion has to come before the loop, which
  // indexes the list without a check of its own.
  ASSERT_EQ(sums.size(), 1002u);
  for (std::size_t n = 0; n <= 1000; ++n) {
    SCOPED_TRACE(n);
    const Bytes message = source.substr(0, n);
    // The flag chooses between the two ways of compressing; both are held to the outside program's
    // digest rather than merely to each other.
    EXPECT_EQ(compat::hex(ptxtree::sha256_with(message, true)), sums[n]);
    EXPECT_EQ(compat::hex(ptxtree::sha256_with(message, false)), sums[n]);
  }
  EXPECT_EQ(compat::hex(ptxtree::sha256_with(large, true)), sums[1001]);
  EXPECT_EQ(compat::hex(ptxtree::sha256_with(large, false)), sums[1001]);
  // The ordinary entry point is checked on the large input too, whichever way it compresses.
  EXPECT_EQ(ptxtree::sha256_hex(large), sums[1001]);
}

// Inputs given again, and inputs of the same length that differ in their last byte or their
// first, each get their own digest, whatever came before.
TEST(ptxtree_sha256, repeated_and_nearly_equal_inputs) {
  const Bytes a(5000, 'a');
  Bytes last = a;
  last.back() = 'b';
  Bytes first = a;
  first.front() = 'b';
  // The order matters: the same input twice running, then one that differs only at its end, one
  // that differs only at its start, and the first again. A result wrongly reused on the strength
  // of length, or of one end of the input, would show up here. The second round repeats all of it
  // after every input has been seen.
  for (int round = 0; round < 2; ++round) {
    for (const Bytes* m : std::vector<const Bytes*>{&a, &a, &last, &first, &a, &first}) {
      EXPECT_EQ(ptxtree::sha256(*m), ptxtree::sha256_with(*m, false));
      EXPECT_EQ(ptxtree::sha256_hex(*m), compat::hex(ptxtree::sha256_with(*m, true)));
    }
  }
}

// A record's bytes are handed out only if the declared length, the byte count and the digest all
// agree; otherwise the call refuses.
TEST(ptxtree_sha256, template_check) {
  static const std::uint8_t bytes[] = {'a', 'b', 'c'};
  const char* abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const char* upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  const TemplateRecord sound{"PART", 0x2629, 3, abc, bytes, 3};
  EXPECT_EQ(ptxtree::template_bytes(sound, "0x2629"), "abc");

  // Each row breaks one thing. In the first the digest is right but 4 bytes are declared and 3
  // held. In the second both lengths say 2, so only the digest can tell. The third shows that the
  // digest is compared as lower-case text, and the last that a record without a digest is refused
  // too.
  const struct {
    const char* name;
    TemplateRecord record;
  } damaged[] = {
      {"declared length differs, digest matches", {"PART", 0x2629, 4, abc, bytes, 3}},
      {"count differs from the digested bytes", {"PART", 0x2629, 2, abc, bytes, 2}},
      {"digest in upper case", {"PART", 0x2629, 3, upper, bytes, 3}},
      {"no digest (a data record)", {"ENTRY", 0xffffffff, 3, nullptr, bytes, 3}},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    // The message names the part by the caller's label, "send slot", and not by the record's own
    // name.
    EXPECT_EQ(failure_of([&] { ptxtree::template_bytes(c.record, "send slot"); }),
              "Refuse: the template's send slot is damaged");
  }
}

// An id is the start of a digest made from the seed and a counter. A candidate that holds 0x5a or
// occurs in the session is dropped and the next counter tried. At counter 11 byte 8 is 0x5a: an
// 8-byte id stops short of it, and in a GUID it becomes 0x9a (low six bits 0x1a, top bits 10), so
// both are accepted.
TEST(ptxtree_sha256, derived_ids) {
  // From the seed "track": the digests of counters 10 and 42 hold 0x5a in the bytes taken; the
  // digest of counter 11 holds 0x5a at byte 8, which the GUID's variant bits clear.
  const struct {
    const char* name;
    std::uint32_t counter;
    std::size_t n;
    bool guid;
    Bytes session;
    const char* id;
    // One past the counter that gave the id, not one past the start: from 10, counter 10 is
    // dropped, 11 is used and 12 is left for the next call.
    std::uint32_t counter_after;
  } cases[] = {
      {"8 bytes, first try", 0, 8, false, "", "da09edd8d8ffe961", 1},
      {"GUID, first try", 0, 16, true, "", "da09edd8d8ffe941b877975cda094441", 1},
      {"8 bytes holding 0x5a are passed over", 10, 8, false, "", "27d5969ad388e831", 12},
      {"GUID holding 0x5a is passed over", 42, 16, true, "", "a2bd97c3c4454646b23a48db00a00d31",
       44},
      {"GUID bits set before the 0x5a test", 11, 16, true, "", "27d5969ad388e8419a87bd8f65657aa9",
       12},
      {"an id that occurs in the session is passed over", 0, 8, false,
       "xx" + compat::bytes_fromhex("da09edd8d8ffe961") + "yy", "2c46c3e1e4ffbb1e", 2},
      {"more than 32 bytes asked gives the whole digest", 1, 40, false, "",
       "2c46c3e1e4ffbb1ee2f77544a15fcb81cd81b34fd7313df4415f8e3ea56e6eba", 2},
      {"the counter wraps as an unsigned number", 0xffffffff, 8, false, "", "6efd2cbb77d9be2f", 0},
      {"the last counter still gives an id", 0xfffffffe, 8, false,
       compat::bytes_fromhex("f4819d5bbc2a6146"), "6efd2cbb77d9be2f", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call advances the counter it is given, so it works on a copy of the table's value.
    std::uint32_t counter = c.counter;
    const Bytes id = ptxtree::derived_id("track", counter, c.n, c.guid, c.session);
    EXPECT_EQ(compat::hex(id), c.id);
    EXPECT_EQ(counter, c.counter_after);
  }
}

// Once the try at the last counter is thrown away, no candidate is left: the call refuses
// rather than wrapping round to ids it has given before.
TEST(ptxtree_sha256, derived_ids_end_when_no_candidate_is_left) {
  // With all 256 byte values in the session, no 1-byte id can be fresh. Starting at 0xfffffffe
  // leaves just two tries before the refusal.
  Bytes every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const struct {
    const char* name;
    std::uint32_t counter;
    std::size_t n;
    Bytes session;
    const char* failure;
  } cases[] = {
      {"every 1-byte id occurs in the session", 0xfffffffe, 1, every_byte,
       "Refuse: no fresh id is left: every counter up to 0xffffffff gives one that holds 0x5a or "
       "occurs in the session"},
      {"the last 8-byte id occurs in the session", 0xffffffff, 8,
       compat::bytes_fromhex("6efd2cbb77d9be2f"),
       "Refuse: no fresh id is left: every counter up to 0xffffffff gives one that holds 0x5a or "
       "occurs in the session"},
      {"an id of 0 bytes", 0, 0, "",
       "Refuse: no fresh id of 0 bytes: the empty id occurs in every session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t counter = c.counter;
    EXPECT_EQ(failure_of([&] { ptxtree::derived_id("track", counter, c.n, false, c.session); }),
              c.failure);
  }
}

TEST(ptxtree_sha256, derived_guids_keep_their_bits) {
  // A session of nothing but 'Z' cannot contain an id that is free of 'Z', so here candidates are
  // dropped only for holding the marker.
  const Bytes session(4096, 'Z');
  // The counter lives outside the loop, so each call goes on from where the one before stopped.
  std::uint32_t counter = 0;
  for (int i = 0; i < 200; ++i) {
    const Bytes guid = ptxtree::derived_id("seed", counter, 16, true, session);
    ASSERT_EQ(guid.size(), 16u);
    // The version digit 4 sits in the high half of byte 7, as in a GUID whose third field is
    // stored little-endian. The casts matter where char is signed: 0x9a shifted right by 6 would
    // give -2 instead of 2.
    EXPECT_EQ(static_cast<unsigned char>(guid[7]) >> 4, 4);
    EXPECT_EQ(static_cast<unsigned char>(guid[8]) >> 6, 2);
    EXPECT_EQ(guid.find('Z'), Bytes::npos);
  }
}

// Ids and GUIDs derived against a real session: none holds the block marker or occurs in it,
// and none repeats another.
TEST(ptxtree_sha256, derived_ids_on_a_real_session) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const Bytes in =
      testing::read_file(testing::fixture("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx"));
  Bytes plain;
  Tree tree;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
  // A seed taken from the session itself, so that its own ids are near at hand.
  const Bytes seed = plain.substr(0x6f35c, 60);
  std::set<Bytes> made;
  std::uint32_t counter = 0;
  for (int i = 0; i < 500; ++i) {
    // GUIDs and 8-byte ids take turns on one counter, so no two of them come from the same digest.
    const bool guid = i % 2 == 0;
    const Bytes id = ptxtree::derived_id(seed, counter, guid ? 16 : 8, guid, plain);
    EXPECT_EQ(id.find('Z'), Bytes::npos);
    EXPECT_EQ(plain.find(id), Bytes::npos);
    EXPECT_TRUE(made.insert(id).second);
  }
  // Every id uses up at least one counter; any candidate passed over pushes the total above 500.
  EXPECT_GE(counter, 500u);
}

// The new ids count on from the save id with the greatest counter, the greater S deciding a tie. A
// save id is an id in the 0x2067 body with four zero bytes before it. Ids elsewhere raise the
// count only within the same range of 65,536 counters.
TEST(ptxtree_sha256, alloc_ids_rules) {
  const std::uint32_t s = 0x11223344;
  const std::uint32_t m = 0x00120000;  // a multiple of 65,536
  const Bytes zero4(4, '\0');
  // Every even counter from 0xffff0000 to 0xfffffffe, as ids one after the other.
  Bytes even_ids;
  // The loop variable has 64 bits because in 32 bits 0xfffffffe + 2 would wrap to 0 and the loop
  // would not end. Even counters are enough to block every try: two ids in a row always include an
  // even one, and either being taken rejects the pair.
  for (std::uint64_t c = 0xffff0000; c <= 0xfffffffe; c += 2)
    even_ids += id_of(s, static_cast<std::uint32_t>(c));

  // Raising the count ignores S, but the test for a taken id compares all 12 bytes. So an id with
  // S 9 at m + 10 moves the first new one to m + 11, while past a range's end 0x00020000 is
  // blocked only by an id with the same S. A blocked try moves on by one: 0x00020000 taken gives
  // 0x00020001 and 0x00020002.
  const struct {
    const char* name;
    Bytes body;
    Bytes elsewhere;
    std::uint32_t first;  // counter of id 1 (id 2 follows it)
    std::uint32_t s;
    // Null where two ids are expected. Where a refusal is expected, the counter and S of the row
    // are not looked at.
    const char* failure;
  } cases[] = {
      {"one save id", "ab" + zero4 + id_of(s, m + 5), "", m + 6, s, nullptr},
      {"of counters 5 and 7 above one multiple, the second",
       zero4 + id_of(s, m + 7) + zero4 + id_of(s, m + 5), "", m + 8, s, nullptr},
      {"an equal counter: the greater S", zero4 + id_of(s, m + 7) + zero4 + id_of(s + 1, m + 7), "",
       m + 8, s + 1, nullptr},
      {"an id elsewhere 10 above raises the count",
       zero4 + id_of(s, m + 5) + zero4 + id_of(s, m + 7), id_of(9, m + 10), m + 11, s, nullptr},
      {"an id in the next range does not", zero4 + id_of(s, m + 5) + zero4 + id_of(s, m + 7),
       id_of(s, m + 0x10000 + 3), m + 8, s, nullptr},
      {"an id without four zero bytes before it is no save id", "x" + id_of(s, m + 5), "", 0, 0,
       "Refuse: 0x2067: no save id found to count on from"},
      {"a save id cut by the end of the body", zero4 + id_of(s, m).substr(0, 11), "", 0, 0,
       "Refuse: 0x2067: no save id found to count on from"},
      {"an id taken in the next range is passed over", zero4 + id_of(s, 0x0001ffff),
       id_of(s, 0x00020000), 0x00020001, s, nullptr},
      {"an id of another S does not count", zero4 + id_of(s, 0x0001ffff), id_of(s + 1, 0x00020000),
       0x00020000, s, nullptr},
      {"counter 0xfffffffd gives 0xfffffffe and 0xffffffff", zero4 + id_of(s, 0xfffffffd), "",
       0xfffffffe, s, nullptr},
      {"counter 0xfffffffe would wrap", zero4 + id_of(s, 0xfffffffe), "", 0, 0,
       "Refuse: the id counter would wrap"},
      {"an id elsewhere at 0xfffffffe makes the count wrap", zero4 + id_of(s, 0xffff0000),
       id_of(s, 0xfffffffe), 0, 0, "Refuse: the id counter would wrap"},
      {"retries that reach 0xffffffff would wrap", zero4 + id_of(s, 0xfffeffff), even_ids, 0, 0,
       "Refuse: the id counter would wrap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes go to the parse and to the allocation, which searches them for ids already in
    // use.
    const Bytes plain = session_with(c.body, c.elsewhere);
    Tree tree;
    std::string reason;
    ASSERT_TRUE(tree.parse(plain, reason)) << reason;
    Bytes id1, id2;
    const std::string got = failure_of([&] { tree.alloc_ids(plain, id1, id2); });
    if (c.failure) {
      EXPECT_EQ(got, c.failure);
      // After a refusal there are no ids to compare.
      continue;
    }
    EXPECT_EQ(got, "no failure");
    EXPECT_EQ(compat::hex(id1), compat::hex(id_of(c.s, c.first)));
    EXPECT_EQ(compat::hex(id2), compat::hex(id_of(c.s, c.first + 1)));
  }
}

// A bare 20-byte header parses as a tree without blocks, so the missing 0x2067 is noticed by the
// allocation and not by the parse.
TEST(ptxtree_sha256, alloc_ids_needs_one_session_block) {
  Bytes header =
      "\x03"
      "0010111100101011";
  header += Bytes(3, '\0');
  Tree tree;
  std::string reason;
  ASSERT_TRUE(tree.parse(header, reason)) << reason;
  Bytes id1, id2;
  EXPECT_EQ(failure_of([&] { tree.alloc_ids(header, id1, id2); }),
            "Refuse: expected one top-level 0x2067, found 0");
}

// The real sessions: the ids count on from each save id, past the ids the file already holds
// in the save id's range, and occur nowhere in the file.
TEST(ptxtree_sha256, alloc_ids_on_the_real_sessions) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const struct {
    const char* path;
    // Hex in file order, so the counter reads backwards. In the first row b47daa0b is 0x0baa7db4
    // and the new ids are 0x0baaaf67 and 0x0baaaf68: far above the save id, yet still in its
    // range. In the second the new ids follow the save id directly.
    const char* save_id;  // S and c of the save id
    const char* id1;
    const char* id2;
  } cases[] = {
      {"ptx/RegionTest.ptx", "2a00000033dc4cd9b47daa0b", "2a00000033dc4cd967afaa0b",
       "2a00000033dc4cd968afaa0b"},
      {"ptx/TestPTX.ptx", "2a0000007a6ad5d61cc30c36", "2a0000007a6ad5d61dc30c36",
       "2a0000007a6ad5d61ec30c36"},
      {"ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx", "2a000000f00b98dba26b2e4a",
       "2a000000f00b98dbde8e2e4a", "2a000000f00b98dbdf8e2e4a"},
      {"ptx/modern/ReipTest/Reip Test.ptx", "2a0000000caaa1daf3a1f417", "2a0000000caaa1da89d0f417",
       "2a0000000caaa1da8ad0f417"},
      {"ptx/modern/GAM250/GAM 250 Final Project.ptx", "2a0000008b1755de72af0e2b",
       "2a0000008b1755de1cdf0e2b", "2a0000008b1755de1ddf0e2b"},
      // Two S values: the save id of the greatest counter gives S.
      {"ptx/modern/GAM250/Session File Backups/GAM 250 Final Project.bak.042.ptx",
       "2a000000504a55dee2a1816d", "2a000000504a55dee3a1816d", "2a000000504a55dee4a1816d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Bytes in = testing::read_file(testing::fixture(c.path));
    Bytes plain;
    Tree tree;
    std::string reason;
    ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
    const Bytes save_id = compat::bytes_fromhex(c.save_id);
    // This checks the table itself: the listed save id must really stand in the unscrambled
    // session after four zero bytes.
    EXPECT_NE(plain.find(Bytes(4, '\0') + save_id), Bytes::npos);
    Bytes id1, id2;
    tree.alloc_ids(plain, id1, id2);
    EXPECT_EQ(compat::hex(id1), c.id1);
    EXPECT_EQ(compat::hex(id2), c.id2);
    // The search covers the whole session, not just the 0x2067 body, since an id already used
    // anywhere would make the new one ambiguous.
    EXPECT_EQ(plain.find(id1), Bytes::npos);
    EXPECT_EQ(plain.find(id2), Bytes::npos);
  }
}

}  // namespace
}  // namespace korrin
