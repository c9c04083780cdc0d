// Session settings records: the real sessions' timecode, bit depth, Pan Depth and saving
// version (in the older and newer record forms), and the records' edge cases.
#include "decode/ptx_ptxread_settings.h"

#include <string>

#include <gtest/gtest.h>

#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using namespace korrin::testing;


// Each session's timecode goes through both readers, the short one (`read_timecode_rate`) and the
// full one (`read_timecode`), and both are held to the same table row. Without fixtures the test
// is skipped, not failed, so a green run may not have covered the real sessions.
TEST(PtxreadSettings, RealSessionsSettings) {
  if (fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* key;
    int32_t rate, start;  // the TIMECODE line's rate and start frames
    bool full;            // from the full record; TestPTX's 42-byte record has none
    int32_t bits, is_float, pan_depth;
    const char* saved_text;
    const char* version;
    // The version's leading number: 12 for 12.8.3, 2019 for 2019.6.0. It is a calendar year only
    // where the version starts with one.
    int32_t year;
  } cases[] = {
      {"RT", 7, 0, true, 24, 0, 2, "Pro Tools", "2019.6.0", 2019},
      {"TP", 9, 0, false, 24, 0, 2, "Pro Tools HD", "12.8.3", 12},
      {"FM", 2, 0, true, 32, 1, 2, "Pro Tools", "2020.9.1", 2020},
      // GAM250's 0x1028 is the short form: its item at body offset 16.
      {"GAM", 3, 107702, true, 16, 0, 2, "Pro Tools Ultimate", "2021.6.0", 2021},
      {"RP", 1, 0, true, 32, 1, 2, "Pro Tools", "2019.6.0", 2019},
  };
  for (const Case& c : cases) {
    const std::string plain = plain_fixture(c.key);
    const uint8_t* b = data_of(plain);
    const uint64_t n = plain.size();
    // The start values match no expected rate or float flag, so a reader that leaves its output
    // unwritten fails the checks below.
    int32_t rate = 0, full_rate = 0, full_start = 0, is_float = -1;
    const int32_t start = read_timecode_rate(b, n, rate);
    EXPECT_EQ(read_timecode(b, n, full_rate, full_start), c.full) << c.key;
    // Where there is no full record (TP), the full reader's outputs say nothing about the session,
    // so the short reader's values stand in for them.
    EXPECT_EQ(c.full ? full_rate : rate, c.rate) << c.key;
    EXPECT_EQ(c.full ? full_start : start, c.start) << c.key;
    EXPECT_EQ(rate, c.rate) << c.key;
    EXPECT_EQ(read_bit_depth(b, n, is_float), c.bits) << c.key;
    EXPECT_EQ(is_float, c.is_float) << c.key;
    EXPECT_EQ(read_pan_depth(b, n), c.pan_depth) << c.key;
    SavedBy saved;
    read_saved_by(b, n, saved);
    EXPECT_EQ(saved.text, c.saved_text) << c.key;
    EXPECT_EQ(saved.version, c.version) << c.key;
    EXPECT_EQ(saved.year, c.year) << c.key;
    EXPECT_EQ(read_click_state(b, n), 1) << c.key;
  }
}

TEST(PtxreadSettings, ClickAndTimecodeRecords) {
  // The size counts the two type bytes, so the body is size - 2: a record of size 31 has 29 body
  // bytes. The state is at body offset 20.
  const auto click = [](uint32_t size, uint8_t state) {
    std::string body = zeros(20) + std::string(1, static_cast<char>(state));
    body.resize(size - 2, '\0');
    return block(0x2055, {body});
  };
  // The size-30 record is not accepted, and the good record behind it must not be tried.
  std::string bytes = plain_session({click(30, 1), click(31, 1)});
  EXPECT_EQ(read_click_state(data_of(bytes), bytes.size()), -1) << "the first record decides";
  bytes = plain_session({click(31, 0)});
  EXPECT_EQ(read_click_state(data_of(bytes), bytes.size()), 0);
  // A state of 7 is neither 0 nor 1 and gives the same -1 as an unusable record.
  bytes = plain_session({click(31, 7)});
  EXPECT_EQ(read_click_state(data_of(bytes), bytes.size()), -1);

  // The short pair is at body offsets 0 and 9. The full pair moves with c: with c = 11 the full
  // rate is at 29 + 11 = 40 and the full start at 44.
  const auto timecode = [](uint8_t rate, int32_t start, uint32_t c, int32_t full_rate, int32_t full_start) {
    return block(0x204D, {std::string(1, static_cast<char>(rate)), zeros(8), le32(static_cast<uint32_t>(start)),
                          zeros(12), le32(c), zeros(c), le32(static_cast<uint32_t>(full_rate)),
                          le32(static_cast<uint32_t>(full_start)), zeros(4)});
  };
  // The short and full values differ on purpose, so a reader that takes the wrong pair is caught.
  bytes = plain_session({timecode(3, 1200, 11, 4, 999)});
  int32_t rate = 0, full_rate = 0, full_start = 0;
  EXPECT_EQ(read_timecode_rate(data_of(bytes), bytes.size(), rate), 1200);
  EXPECT_EQ(rate, 3);
  EXPECT_TRUE(read_timecode(data_of(bytes), bytes.size(), full_rate, full_start));
  EXPECT_EQ(full_rate, 4);
  EXPECT_EQ(full_start, 999);
  bytes = plain_session({timecode(3, 1200, 65, 4, 999), timecode(5, 0, 11, 6, 1)});
  // Both outputs still hold 4 and 999 from the call above, so the checks below show that a failed
  // read resets them.
  EXPECT_FALSE(read_timecode(data_of(bytes), bytes.size(), full_rate, full_start)) << "c of 65 ends the scan";
  EXPECT_EQ(full_rate, -1);
  EXPECT_EQ(full_start, 0);
  // Only nine bytes are offered, too few for any record: the start falls back to 0 and the rate to
  // -1.
  EXPECT_EQ(read_timecode_rate(data_of(bytes), 9, rate), 0);
  EXPECT_EQ(rate, -1);
}

TEST(PtxreadSettings, BitDepthRecords) {
  // The long form: n items from body offset 20 + skip; the n-th holds float at +7, bits at +9.
  const auto chained = [](uint32_t count, uint8_t is_float, uint8_t bits) {
    // With count 2 and skip 0, the seven-byte filler item is at body offset 20 and the last item
    // at 27, which puts the float flag at 34 and the bits at 36.
    std::string body = std::string("\x03\x18", 2) + zeros(10) + le32(count) + le32(0);
    for (uint32_t k = 1; k < count; ++k) body += le32(3) + "abc";
    body += le32(8) + zeros(3) + std::string(1, static_cast<char>(is_float)) + zeros(1) +
            std::string(1, static_cast<char>(bits)) + zeros(10);
    return block(0x1028, {body});
  };
  std::string bytes = plain_session({chained(2, 1, 32)});
  int32_t is_float = -1;
  EXPECT_EQ(read_bit_depth(data_of(bytes), bytes.size(), is_float), 32);
  EXPECT_EQ(is_float, 1);
  // No chain, size 115: the bits at P+121 and the float flag at P+119.
  std::string body = zeros(113);
  body[12] = 100;  // n outside 1..64
  // The body starts nine bytes after P, so P+119 is body[110] and P+121 is body[112], the last
  // byte of this 113-byte body.
  body[119 - 9] = 1;
  body[121 - 9] = 24;
  bytes = plain_session({block(0x1028, {body})});
  EXPECT_EQ(read_bit_depth(data_of(bytes), bytes.size(), is_float), 24);
  EXPECT_EQ(is_float, 1);
  // None: -1 and float 0.
  bytes = plain_session({});
  // is_float is still 1 from the read above, so the 0 checked next has to be written by the
  // failing call.
  EXPECT_EQ(read_bit_depth(data_of(bytes), bytes.size(), is_float), -1);
  EXPECT_EQ(is_float, 0);
  EXPECT_EQ(read_pan_depth(data_of(bytes), bytes.size()), -1);
  // A missing record format is 0, not -1 as for the bit depth and the pan depth.
  EXPECT_EQ(read_record_format(data_of(bytes), bytes.size()), 0);
}

TEST(PtxreadSettings, SavedByTexts) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* text;
    const char* version;
    int32_t year;
  } cases[] = {
      {"a version text after the name", zeros(30) + pt("Pro Tools X") + zeros(3) + pt("2023.6.0"),
       "Pro Tools X", "2023.6.0", 2023},
      {"letters after the name clear it", zeros(30) + pt("Pro Tools X") + pt("Release"), "", "", -1},
      {"nine bytes are not taken in the head", zeros(30) + pt("Pro Tools") + pt("2023.6.0"), "", "", -1},
      {"the version block takes nine bytes",
       zeros(1100) + block(0x0003, {std::string("\x00\x01", 2), pt("Pro Tools"), le32(3), le32(19),
                                    le32(6), le32(0), pt("2019.6.0"), pt("Release")}),
       "Pro Tools", "2019.6.0", 2019},
  };
  for (const Case& c : cases) {
    // The padding shifts each case by 20 bytes: a name behind zeros(30) starts at offset 50, and
    // the version block at 1120.
    const std::string bytes = zeros(20) + c.bytes + zeros(8);
    SavedBy saved;
    // A stale text makes the cases that expect an empty one prove that the reader clears it.
    saved.text = "stale";
    read_saved_by(data_of(bytes), bytes.size(), saved);
    EXPECT_EQ(saved.text, c.text) << c.what;
    EXPECT_EQ(saved.version, c.version) << c.what;
    EXPECT_EQ(saved.year, c.year) << c.what;
  }
  EXPECT_EQ(saved_by_text(SavedBy{"Pro Tools HD", "12.8.3", 12}), "Pro Tools HD 12.8.3");
  EXPECT_EQ(saved_by_text(SavedBy{}), "an unnamed version");
}

TEST(PtxreadSettings, ColourModesAndEntries) {
  // Inner block at the body start: the mode 2 (clips) or 0 (tracks) bytes after its end.
  const std::string inner = block(0x1001, {zeros(2)});  // size 4: end at P + 16 + 4
  // The inner block takes 11 bytes, seven before its size is counted and four after, so the track
  // mode is at body offset 11 and the clip mode at 13.
  std::string body = inner + std::string("\x07\x00\x09", 3) + zeros(30);
  std::string bytes = plain_session({block(0x20A2, {body})});
  EXPECT_EQ(read_track_color_mode(data_of(bytes), bytes.size()), 7);
  EXPECT_EQ(read_clip_color_mode(data_of(bytes), bytes.size()), 9);
  // With no inner block at the body start, the modes come from body offsets 27 and 29, still two
  // bytes apart.
  body = zeros(40);
  body[27] = 4;
  body[29] = 5;
  bytes = plain_session({block(0x20A2, {body})});
  EXPECT_EQ(read_track_color_mode(data_of(bytes), bytes.size()), 4);
  EXPECT_EQ(read_clip_color_mode(data_of(bytes), bytes.size()), 5);

  // The byte after the name is 2 and reads as number 3; an entry without a name block has number
  // 0.
  const std::string named = block(0x2005, {block(0x2006, {zeros(2), pt("Out 1-2"), std::string("\x02", 1)}),
                                           block(0x2097, {zeros(13), std::string(16, '\x11'), zeros(2)}),
                                           block(0x2401, {le32(77)})});
  const std::string bare = block(0x2005, {block(0x2401, {le32(5)})});
  // The 0x1001 block between the two entries is passed over: it adds no entry and does not end the
  // list.
  bytes = plain_session({block(0x2004, {zeros(4), named, block(0x1001, {"ab"}), bare})});
  // Starts with one element, so a reader that appended without clearing would give three.
  std::vector<Entry2004> entries(1);
  read_2004_entries(data_of(bytes), bytes.size(), entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Out 1-2");
  EXPECT_EQ(entries[0].number, 3);
  EXPECT_TRUE(entries[0].has_id);
  // The last of the 16 id bytes, which a short copy would miss.
  EXPECT_EQ(entries[0].id[15], 0x11);
  EXPECT_EQ(entries[0].value, 77);
  EXPECT_EQ(entries[1].name, "") << "an entry without a name block still counts";
  EXPECT_EQ(entries[1].number, 0);
  EXPECT_EQ(entries[1].value, 5);
}

}  // namespace
}  // namespace korrin::ptxread
