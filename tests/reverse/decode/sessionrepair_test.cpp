// Reading a session past the place where its file breaks: copies of the real sessions with bytes
// cut out, put in, doubled or overwritten in the file as stored (so that every byte after a loss
// or a gain stands off the XOR key of its place), read back to the session they came from except
// the part the break took, which is named.
#include "decode/ptx_sessionrepair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session/ptx_ptxtree.h"
#include "support/rev_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::fixture;
using testing::fixtures_dir;

std::vector<uint8_t> as_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The loader's reading of stored bytes: the layer taken off each byte where it stands, then the
// repair.
struct Read {
  std::vector<uint8_t> plain;
  SessionDamage damage;
};
Read read_stored(const std::string& stored) {
  Read r;
  r.plain = as_bytes(testing::plain_bytes(stored));
  r.damage = repair_session(r.plain);
  return r;
}

// Every byte of the session as read equals the whole session's, but inside the parts lost.
::testing::AssertionResult same_outside_lost(const Read& r, const std::string& whole) {
  if (r.plain.size() != whole.size())
    return ::testing::AssertionFailure() << "length " << r.plain.size() << " for " << whole.size();
  for (uint64_t o = 0; o < whole.size(); ++o) {
    if (r.plain[o] == static_cast<uint8_t>(whole[o]) || r.damage.touches(o, o + 1)) continue;
    return ::testing::AssertionFailure() << "byte " << o << " differs outside the parts lost";
  }
  return ::testing::AssertionSuccess();
}

// The entries of a top-level list block (a count, then the entries back to back): their offsets
// and lengths.
std::vector<std::pair<uint64_t, uint64_t>> entries_of(const std::string& plain, uint16_t list) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  const uint64_t at = testing::top_level_block(plain, list);
  if (at == std::string::npos) return out;
  const uint64_t end = at + 7 + compat::read_u32_le(plain.data() + at + 3);
  for (uint64_t p = at + 13; p + 9 <= end && plain[p] == 'Z';) {
    const uint64_t length = 7 + compat::read_u32_le(plain.data() + p + 3);
    out.emplace_back(p, length);
    p += length;
  }
  return out;
}

// The same session stored with the key that changes with every byte (XOR type 1).
std::string keyed_by_byte(std::string plain) {
  plain[18] = 1;
  plain[19] = 0x35;
  return testing::stored_session(plain);
}

// Sound sessions, stored with either key, are left byte for byte as they are, with no break.
TEST(SessionRepair, SoundSessionsAreLeftAsTheyAre) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const testing::RealSession& real : testing::real_sessions()) {
    SCOPED_TRACE(real.name);
    const std::string stored = testing::read_file(fixture(real.path));
    const std::string plain = testing::plain_bytes(stored);
    for (const std::string& copy : {stored, keyed_by_byte(plain)}) {
      const Read r = read_stored(copy);
      EXPECT_FALSE(r.damage.found());
      EXPECT_TRUE(r.plain == as_bytes(testing::plain_bytes(copy)));
    }
  }
}

// Bytes cut out of the stored file, or put in, inside a clip of GAM250's clip list, in a copy
// stored with each key: every block after the break is read at its own offset with its own key,
// and the clip the break hit is the only thing lost (an empty entry of the list stands for it,
// so that the clips after it keep their numbers).
TEST(SessionRepair, BytesCutOrPutInAreReadPastWithTheirOwnKey) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string whole = testing::plain_fixture("GAM");
  const auto clips = entries_of(whole, 0x262A);
  ASSERT_GT(clips.size(), 100u);
  const auto [clip, clip_length] = clips[100];
  const uint64_t inside = clip + clip_length / 2;  // past the clip's header, before its end
  struct Case {
    const char* name;
    std::string stored;
    SessionBreak::Kind kind;
    uint64_t bytes;
  };
  const std::string by_page = testing::read_file(fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx"));
  const std::string by_byte = keyed_by_byte(whole);
  std::vector<Case> cases;
  for (const auto& [key, stored] : {std::pair{"key by page", by_page}, std::pair{"key by byte", by_byte}}) {
    std::string cut = stored, put = stored;
    cut.erase(inside, 40);
    put.insert(inside, "1234567");
    cases.push_back({key, cut, SessionBreak::Kind::Missing, 40});
    cases.push_back({key, put, SessionBreak::Kind::Extra, 7});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.kind == SessionBreak::Kind::Missing ? ": cut" : ": put in"));
    std::string own = whole;  // the session with the header of its copy
    own[18] = c.stored[18];
    own[19] = c.stored[19];
    const Read r = read_stored(c.stored);
    ASSERT_EQ(r.damage.breaks.size(), 1u);
    const SessionBreak& b = r.damage.breaks[0];
    EXPECT_EQ(b.kind, c.kind);
    EXPECT_EQ(b.bytes, c.bytes);
    ASSERT_EQ(b.lost.size(), 1u);
    const LostPart& lost = b.lost[0];
    // The clip's body, its header kept.
    EXPECT_TRUE(lost.body_only);
    EXPECT_EQ(lost.entry_id, 0x2629);
    EXPECT_EQ(lost.from, clip + 9);
    EXPECT_EQ(lost.to, clip + clip_length);
    EXPECT_EQ(lost.path, std::vector<uint16_t>{0x262A});
    EXPECT_EQ(b.file_at, clip + 9);
    EXPECT_TRUE(same_outside_lost(r, own));
    EXPECT_EQ(r.damage.file_offset(clip + clip_length + 100),
              clip + clip_length + 100 - (c.kind == SessionBreak::Kind::Missing ? 40 : -7));
  }
}

// A clip lost whole, as a copy that dropped its bytes leaves it, and a clip doubled. The clips
// before and after the break are read, and the clip list keeps its count (empty clips stand for
// the lost ones), so that every clip read keeps its number. With the key that changes with every
// byte the place is found exactly: one empty clip, and a doubled clip passed over leaves the
// session as it was. The key by page holds many neighbouring clips of one length alike in both
// readings, and a copy whose bytes moved after their layer was taken off all of them: every clip
// the readings cannot tell apart is lost with the one the break took, and none read at the
// number of another.
TEST(SessionRepair, AnEntryLostOrDoubledKeepsTheNumbersOfTheOthers) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string by_page = testing::plain_fixture("GAM");
  const auto clips = entries_of(by_page, 0x262A);
  ASSERT_GT(clips.size(), 150u);
  const auto [clip, length] = clips[150];
  struct Case {
    const char* name;
    std::string whole;      // the session's plain bytes
    std::string stored;     // its file
    bool moved_plain;       // the bytes moved after their layer was taken off
    bool exact;
  };
  const std::string by_byte = [&] {
    std::string p = by_page;
    p[18] = 1;
    p[19] = 0x35;
    return p;
  }();
  const Case cases[] = {
      {"key by byte", by_byte, testing::stored_session(by_byte), false, true},
      {"key by page", by_page, testing::stored_session(by_page), false, false},
      {"moved after the layer came off", by_page, by_page, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string lost = c.stored, doubled = c.stored;
    lost.erase(clip, length);
    doubled.insert(clip + length, doubled.substr(clip, length));
    if (c.moved_plain) {
      lost = testing::stored_session(lost);
      doubled = testing::stored_session(doubled);
    }
    const Read gone = read_stored(lost);
    ASSERT_EQ(gone.damage.breaks.size(), 1u);
    EXPECT_EQ(gone.damage.breaks[0].kind, SessionBreak::Kind::Missing);
    EXPECT_EQ(gone.damage.breaks[0].bytes, length);
    // The part lost and, where a clip stands before it, that clip's body, whose last bytes
    // nothing proves.
    const std::vector<LostPart>& parts = gone.damage.breaks[0].lost;
    ASSERT_EQ(parts.size(), c.exact ? 2u : parts.size());
    ASSERT_LE(parts.size(), 2u);
    const LostPart& part = parts[0];
    EXPECT_EQ(part.entry_id, 0x2629);
    EXPECT_LE(part.from, clip);
    EXPECT_GE(part.to, clip + length);
    if (parts.size() == 2) {
      EXPECT_TRUE(parts[1].body_only);
      EXPECT_EQ(parts[1].entry_id, 0x2629);
      EXPECT_EQ(parts[1].to, part.from);
    }
    EXPECT_TRUE(same_outside_lost(gone, c.whole));
    const std::string read(gone.plain.begin(), gone.plain.end());
    EXPECT_EQ(entries_of(read, 0x262A).size(), clips.size());
    if (c.exact) {
      EXPECT_EQ(part.entries, 1u);
      EXPECT_EQ(part.from, clip);
      EXPECT_EQ(part.to, clip + length);
    }

    const Read twice = read_stored(doubled);
    ASSERT_EQ(twice.damage.breaks.size(), 1u);
    EXPECT_EQ(twice.damage.breaks[0].kind, SessionBreak::Kind::Extra);
    EXPECT_EQ(twice.damage.breaks[0].bytes, length);
    EXPECT_TRUE(same_outside_lost(twice, c.whole));
    const std::string read_twice(twice.plain.begin(), twice.plain.end());
    EXPECT_EQ(entries_of(read_twice, 0x262A).size(), clips.size());
    if (c.exact) {
      EXPECT_TRUE(twice.plain == as_bytes(c.whole));
    }
  }
}

// A clip lost whole after a clip made an entry of another kind than the clips on both sides of
// it, whose body is a MIDI chunk list of one chunk record: the bytes nothing proves are that
// record's notes, which are emptied, and every other byte (the record's own length, the entry's
// content id) reads as the session holds it.
TEST(SessionRepair, TheChunkRecordBeforeALostEntryKeepsItsLength) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::string whole = testing::plain_fixture("GAM");
  whole[18] = 1;  // the key that changes with every byte: the break is placed exactly
  whole[19] = 0x35;
  const auto clips = entries_of(whole, 0x262A);
  ASSERT_GT(clips.size(), 150u);
  const auto [other, other_length] = clips[149];
  const auto [clip, length] = clips[150];
  constexpr uint64_t kRecordHeader = 12;  // "MdChun", two bytes, the record's u32 length
  ASSERT_GE(other_length, 9u + 9u + kRecordHeader + 20u);
  constexpr uint16_t kOther = 0x7e01;
  whole[other + 7] = static_cast<char>(kOther & 0xff);
  whole[other + 8] = static_cast<char>(kOther >> 8);
  // The chunk list: a block of content id 0x2000 that fills the body, one record that fills it.
  const uint64_t list = other + 9, record = list + 9;
  const uint64_t end = other + other_length;
  std::string body = "Z";
  body += whole[other + 1];
  body += '\0';
  body += compat::pack_u32_le(static_cast<uint32_t>(end - list - 7));
  body += std::string("\x00\x20", 2);
  body += std::string(reinterpret_cast<const char*>(kChunkRecordMark), sizeof kChunkRecordMark);
  body += std::string(2, '\0');
  body += compat::pack_u32_le(static_cast<uint32_t>(end - record - kRecordHeader));
  body += "MdNLB";
  body.resize(end - list, '\0');
  whole.replace(list, body.size(), body);

  std::string stored = testing::stored_session(whole);
  stored.erase(clip, length);
  const Read r = read_stored(stored);
  ASSERT_EQ(r.damage.breaks.size(), 1u);
  const std::vector<LostPart>& parts = r.damage.breaks[0].lost;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].from, clip);
  EXPECT_EQ(parts[0].to, clip + length);
  EXPECT_EQ(parts[1].from, record + kRecordHeader);
  EXPECT_EQ(parts[1].to, end);
  EXPECT_EQ(parts[1].path, (std::vector<uint16_t>{0x262A, kOther, 0x2000}));
  EXPECT_TRUE(same_outside_lost(r, whole));
  const std::string read(r.plain.begin(), r.plain.end());
  EXPECT_EQ(entries_of(read, 0x262A).size(), clips.size());
}

// A run of zero bytes over part of a playlist list, and a file cut short: nothing moved, so the
// blocks around the run are read where they stand and the playlists it covered are lost; the cut
// file keeps all it holds, and names the block it ends in.
TEST(SessionRepair, AnOverwrittenRunAndACutEnd) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string whole = testing::plain_fixture("GAM");
  std::string stored = testing::read_file(fixture("ptx/modern/GAM250/GAM 250 Final Project.ptx"));
  const auto playlists = entries_of(whole, 0x1054);
  ASSERT_GT(playlists.size(), 20u);
  const uint64_t from = playlists[10].first + 20;
  std::string zeroed = stored;
  zeroed.replace(from, 1000, std::string(1000, '\0'));
  const Read run = read_stored(zeroed);
  ASSERT_EQ(run.damage.breaks.size(), 1u);
  const SessionBreak& b = run.damage.breaks[0];
  EXPECT_EQ(b.kind, SessionBreak::Kind::Unreadable);
  EXPECT_EQ(b.file_at, from);
  EXPECT_EQ(b.bytes, 1000u);
  ASSERT_EQ(b.lost.size(), 1u);
  EXPECT_EQ(b.lost[0].entry_id, 0x1052);
  EXPECT_LE(b.lost[0].from, from);
  EXPECT_GE(b.lost[0].to, from + 1000);
  EXPECT_TRUE(same_outside_lost(run, whole));

  const uint64_t mixer = testing::top_level_block(whole, 0x2624);
  const Read cut = read_stored(stored.substr(0, mixer + 5000));
  ASSERT_EQ(cut.damage.breaks.size(), 1u);
  EXPECT_EQ(cut.damage.breaks[0].kind, SessionBreak::Kind::EndMissing);
  EXPECT_EQ(cut.damage.breaks[0].file_at, mixer);
  ASSERT_EQ(cut.damage.breaks[0].lost.size(), 1u);
  EXPECT_EQ(cut.damage.breaks[0].lost[0].first_id, 0x2624);
  EXPECT_TRUE(cut.plain == as_bytes(whole.substr(0, mixer + 5000)));
}

// A file that lost its first block (the pointer block, which names where the last top-level
// block begins): the offset index at its end tells by how much the rest moved.
TEST(SessionRepair, ALostPointerBlockIsFoundByTheOffsetIndex) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* key : {"RT", "GAM"}) {
    SCOPED_TRACE(key);
    const std::string whole = testing::plain_fixture(key);
    std::string stored = testing::stored_session(whole);
    stored.erase(20, 11);
    const Read r = read_stored(stored);
    ASSERT_EQ(r.damage.breaks.size(), 1u);
    EXPECT_EQ(r.damage.breaks[0].kind, SessionBreak::Kind::Missing);
    EXPECT_EQ(r.damage.breaks[0].bytes, 11u);
    EXPECT_EQ(r.damage.breaks[0].file_at, 20u);
    EXPECT_TRUE(same_outside_lost(r, whole));
  }
}

}  // namespace
}  // namespace korrin
