// The fade step: fade records read from and packed for real sessions, the request grammar, the
// lane and file readers and the clip measures, and the step on real sessions holding clips
// (their playlist rows brought into the taught three-byte form), with its refusals; and the step
// on a session made from each shipped template.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clips/ptx_addclips.h"
#include "clips/ptx_addfades.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"
#include "support/support.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::failure_of;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper alone and the test body would go on. It has to come before the
// first line that opens a fixture, which includes making a MonoSession.
#define SKIP_WITHOUT_FIXTURES() \
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures"

constexpr const char* kReip = "ptx/modern/ReipTest/Reip Test.ptx";
constexpr const char* kGam = "ptx/modern/GAM250/GAM 250 Final Project.ptx";

// A fixture's bytes, read from a copy in the temporary folder; the original is checked to be
// unchanged.
Bytes fixture_copy(const testing::TempDir& dir, const char* name) {
  // The copy has the same name at each call, so a loop that reads several fixtures through one
  // folder writes over the last copy. Without overwrite_existing the second call would throw,
  // because copy_file refuses a target that exists.
  const std::filesystem::path copy = dir.path() / "copy.ptx";
  std::filesystem::copy_file(testing::fixture(name), copy,
                             std::filesystem::copy_options::overwrite_existing);
  const Bytes bytes = testing::read_file(copy);
  EXPECT_EQ(bytes, testing::read_file(testing::fixture(name)));
  return bytes;
}

// ASSERT_TRUE needs a function that returns void, so the tree comes back through the argument. A
// failed assertion leaves just this helper: the caller runs on with whatever the tree then holds.
// The plain bytes end with this call, so callers must need nothing but the tree afterwards.
void load(const Bytes& in, Tree& tree) {
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
}

// Joins the raw runs that lie directly under the block, in their order, and passes over child
// blocks without going into them. A record split over several runs therefore comes out as one
// string.
Bytes joined(const Node& block) {
  Bytes out;
  for (const Node* part : block.parts)
    if (!part->is_block()) out += part->data;
  return out;
}

// The place of a record in the result is the number by which a lane's row names it. Counting
// starts at part 1 because part 0 is the list's count run; the count itself is not compared here,
// so tests that care about it check its bytes. The tree must hold a 0x2630, as the pointer is used
// unchecked.
std::vector<Bytes> fade_records(const Tree& tree) {
  std::vector<Bytes> out;
  const Node* list = tree.find_top_level(0x2630);
  for (std::size_t i = 1; i < list->parts.size(); ++i) out.push_back(joined(*list->parts[i]));
  return out;
}

// A shape is written as type, dot, value, and the dot is no decimal point: "0.-8908" is type 0
// with the value -8908. The first shape stands before the second, whatever their order in the
// record's bytes.
std::string text_of(const SessionFade& f) {
  return compat::format("kind %s slope %s pre %s ", compat::str_u64(f.kind), compat::str_u64(f.slope),
                        f.pre.to_decimal()) +
         compat::format("total %s shapes %s.%s", f.total.to_decimal(), compat::str_u64(f.type1),
                        compat::str_i64(f.value1)) +
         compat::format(" %s.%s", compat::str_u64(f.type2), compat::str_i64(f.value2));
}

// The real session's rows end in the older two-byte form (00 01, 01 01); the step was taught the
// three-byte form a clip writer writes (00 01 01, 01 01 01). The session with every row's end
// brought into that form, written afresh.
Bytes taught_rows(const Bytes& in) {
  Tree tree;
  Bytes plain;
  std::string reason;
  // EXPECT and not ASSERT, since a function that returns a value cannot use the ASSERT macros.
  // After a failed load the code still runs on, so the first failure in the log is the one to
  // read.
  EXPECT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
  // The test on the size leaves rows that end in three bytes as they are, so a second pass changes
  // nothing. A row ending 00 01 becomes 00 01 01 and one ending 01 01 becomes 01 01 01; the first
  // byte, which tells a clip's row from a fade's, is not touched.
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052))
    for (Node* row : ptxtree::children_with_id(*lane, 0x1050))
      if (!row->parts.back()->is_block() && row->parts.back()->data.size() == 2)
        row->parts.back()->data += '\x01';
  Bytes out;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

// A row copied out as plain values, so that it can outlive the tree and the clip store it was read
// from. The kind here is the row's: 1 is a fade and 3 a clip, and the number counts in the fade
// list or the clip list accordingly. Do not mix it up with the kind inside a fade record, where 1
// is a crossfade, 2 a fade out and 3 a fade in.
struct LaneRow {
  std::uint32_t kind;
  std::uint32_t number;
  std::string position;
};

// The rows of every lane of the name in OUT, as read by the step's own reader.
std::vector<std::vector<LaneRow>> lane_rows(const Bytes& out, std::string_view name) {
  Tree tree;
  Bytes plain;
  std::string reason;
  EXPECT_TRUE(ptxtree::load(out, plain, tree, reason)) << reason;
  // The clip list holds pointers to records in this store, so the store has to live as long as the
  // list and the rows read with it.
  ClipStore store;
  const ClipList clips = read_clip_list(*tree.find_top_level(0x262a), store);
  // Two lists kept in step: the fade at a place and whether its record could be read. A record
  // that was not read still takes its place in both, because rows name fades by number and leaving
  // one out would shift the numbers after it.
  std::vector<SessionFade> fades;
  std::vector<bool> read;
  for (const Bytes& record : fade_records(tree)) {
    SessionFade f;
    read.push_back(read_fade_record(record, f));
    fades.push_back(f);
  }
  // One entry for each lane of the name, in the order of the 0x1054: a stereo track gives two, an
  // unknown name gives an empty list. The reader refuses rows outside the taught form, so the
  // session has to be in that form before it comes here.
  std::vector<std::vector<LaneRow>> out_rows;
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052)) {
    if (ptxtree::read_pt_string(lane->parts[0]->data, 0).text != name) continue;
    std::vector<LaneRow> rows;
    for (const PlaylistRow& r : read_playlist_rows(*lane, name, clips, fades, read))
      rows.push_back({r.kind, r.number, r.position.to_decimal()});
    out_rows.push_back(rows);
  }
  return out_rows;
}

BigInt big(std::uint64_t v) { return BigInt::from_u64(v); }

// ---------------------------------------------------------------------------------------------
// Fade records of real sessions.

TEST(addfades, real_fade_records_read_and_pack_back) {
  SKIP_WITHOUT_FIXTURES();
  struct Case {
    const char* file;
    std::vector<std::string> fades;
  };
  // The fades stand in list order, so their places are their numbers. The GAM session holds seven,
  // 0 to 6, which is why fades added to it in the later tests start at number 7. In its crossfade
  // of pre 8192 and total 22528, 8192 samples lie before the splice and 14336 after it.
  const Case cases[] = {
      {"ptx/RegionTest.ptx",
       {"kind 2 slope 2 pre 290000 total 290000 shapes 0.0 0.0",
        "kind 2 slope 2 pre 290000 total 290000 shapes 0.0 0.0",
        "kind 2 slope 2 pre 450000 total 450000 shapes 0.0 0.0",
        "kind 3 slope 2 pre 0 total 490000 shapes 0.0 0.0",
        "kind 3 slope 2 pre 0 total 230000 shapes 0.0 0.0",
        "kind 3 slope 2 pre 0 total 230000 shapes 0.0 0.0"}},
      {kGam,
       {"kind 2 slope 2 pre 51712 total 51712 shapes 0.-8908 0.0",
        "kind 1 slope 1 pre 8192 total 22528 shapes 0.0 0.0",
        "kind 3 slope 2 pre 0 total 20992 shapes 1.10349 1.10349",
        "kind 1 slope 1 pre 1985 total 3904 shapes 0.0 0.0",
        "kind 2 slope 1 pre 3648 total 3648 shapes 0.0 0.0",
        "kind 2 slope 1 pre 3648 total 3648 shapes 0.0 0.0",
        "kind 1 slope 1 pre 1985 total 3904 shapes 0.0 0.0"}},
      {"ptx/TestPTX.ptx", {}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tree tree;
    load(fixture_copy(dir, c.file), tree);
    const std::vector<Bytes> records = fade_records(tree);
    // ASSERT, because the loop below indexes the expected fades by the record's place and would
    // run past their end if the sizes differed.
    ASSERT_EQ(records.size(), c.fades.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      SessionFade f;
      ASSERT_TRUE(read_fade_record(records[i], f)) << i;
      EXPECT_EQ(text_of(f), c.fades[i]);
      // Packing what was read must give the record's own bytes again. This catches a byte that the
      // reader ignores and the packer writes differently, which the comparison of the fields above
      // cannot show. Hex makes a difference readable in the log.
      EXPECT_EQ(compat::hex(addfades::pack_fade(f.kind, f.slope, f.pre, f.total,
                                                static_cast<std::int32_t>(f.type1), f.value1,
                                                static_cast<std::int32_t>(f.type2), f.value2)),
                compat::hex(records[i]))
          << i;
    }
  }
}

TEST(addfades, real_file_lists) {
  SKIP_WITHOUT_FIXTURES();
  testing::TempDir dir;
  struct Case {
    const char* file;
    std::vector<std::string> lengths;
  };
  // Four equal lengths can show a wrong count or a wrong value but not a swapped order, so these
  // cases do not prove the order of the files.
  const Case cases[] = {
      {"ptx/TestPTX.ptx", {"480000", "480000", "480000", "480000"}},
      {"ptx/RegionTest.ptx", {"5910132"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Tree tree;
    load(fixture_copy(dir, c.file), tree);
    std::vector<std::string> lengths;
    for (const BigInt& v : read_file_list(tree)) lengths.push_back(v.to_decimal());
    EXPECT_EQ(lengths, c.lengths);
  }
}

// ---------------------------------------------------------------------------------------------
// Packing and reading records.

TEST(addfades, pack_fade_bytes) {
  // The expected hex is cut into the record's parts. The head is 8 bytes: five zeros, a byte of
  // widths and two zeros. The low half of the widths byte gives the bytes of pre and the high half
  // those of total. Then come pre and total, low byte first, the kind, the slope, and a tail whose
  // layout depends on the kind.
  struct Case {
    const char* name;
    std::uint32_t kind, slope;
    std::uint64_t pre, total;
    std::int32_t t1, v1, t2, v2;
    const char* hex;
  };
  // For the fade in of 480 the widths byte is 20: pre is 0 and takes no bytes, total takes two, e0
  // 01. A fade in stores its second shape before its first, so -4096 (00 f0) comes ahead of the
  // zeros. A crossfade stores the first shape, four zeros, then the second. The totals 255 and 256
  // stand on either side of the step from one byte to two.
  const Case cases[] = {
      {"fade in of 480", 3, 2, 0, 480, 0, 0, 0, -4096,
       "00000000002000" "00e001" "0302" "00000000" "0000f0" "000000"},
      {"fade out of 960", 2, 1, 960, 960, 2, -100, 9, 9,
       "00000000002200" "00c003c003" "0201" "00000000000000000000" "029cff"},
      {"crossfade 100 before 300 after", 1, 3, 100, 400, 1, 0, 3, 5,
       "00000000002100" "00649001" "0103" "00000000000000000000" "010000" "00000000" "030500"},
      {"total 255 in one byte", 3, 1, 0, 255, 0, 0, 0, 0,
       "0000000000100000ff" "0301" "00000000" "000000" "000000"},
      {"total 256 in two", 3, 1, 0, 256, 0, 0, 0, 0,
       "000000000020000000" "01" "0301" "00000000" "000000" "000000"},
      {"total 2^32 - 1 in four", 3, 1, 0, 4294967295u, 0, 0, 0, 0,
       "0000000000400000ffffffff" "0301" "00000000" "000000" "000000"},
      {"shape values -1 and 32767", 2, 1, 1, 1, 255, -1, 0, 0,
       "0000000000110000" "0101" "0201" "00000000000000000000" "ffffff"},
      {"fade in second shape 32767", 3, 1, 0, 1, 0, 0, 7, 32767,
       "0000000000100000" "01" "0301" "00000000" "07ff7f" "000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = addfades::pack_fade(c.kind, c.slope, big(c.pre), big(c.total), c.t1, c.v1,
                                            c.t2, c.v2);
    EXPECT_EQ(compat::hex(bytes), c.hex);
    SessionFade f;
    ASSERT_TRUE(read_fade_record(bytes, f));
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.slope, c.slope);
    EXPECT_EQ(f.pre, big(c.pre));
    EXPECT_EQ(f.total, big(c.total));
    EXPECT_EQ(static_cast<std::int32_t>(f.type1), c.t1);
    EXPECT_EQ(f.value1, c.v1);
    // A fade out has room for one shape, so the second is dropped in packing and reads back as
    // 0.0. The fade out of 960 is given 9.9 as its second shape to show this.
    EXPECT_EQ(static_cast<std::int32_t>(f.type2), c.kind == 2 ? 0 : c.t2);
    EXPECT_EQ(f.value2, c.kind == 2 ? 0 : c.v2);
  }
  // The lengths the layout gives: 22 for the worked fade in, 27 for the fade out of 960, 33 for
  // the crossfade.
  EXPECT_EQ(addfades::pack_fade(3, 2, big(0), big(480), 0, 0, 0, -4096).size(), 22u);
  // Head 8, pre and total 2 each, kind and slope 2, ten zeros and one shape of 3 bytes make 27.
  EXPECT_EQ(addfades::pack_fade(2, 1, big(960), big(960), 0, 0, 0, 0).size(), 27u);
  // Head 8, pre 1 and total 2, kind and slope 2, ten zeros, a shape of 3, four zeros and a shape
  // of 3 make 33.
  EXPECT_EQ(addfades::pack_fade(1, 1, big(100), big(400), 0, 0, 0, 0).size(), 33u);
}

TEST(addfades, pack_fade_refusals) {
  struct Case {
    // BigInt lets a case hold values below 0 and past 32 bits. A length can be written when total
    // is 1 to 4294967295 and pre is 0 to total; pre equal to total is allowed, as a fade out has
    // it. The message names total first and pre second.
    BigInt pre, total;
    const char* message;
  };
  const Case cases[] = {
      {big(0), big(4294967296u),
       "Refuse: a fade of 4294967296 samples (0 before its place) cannot be written"},
      {big(0), big(0), "Refuse: a fade of 0 samples (0 before its place) cannot be written"},
      {BigInt::from_i64(-1), big(10),
       "Refuse: a fade of 10 samples (-1 before its place) cannot be written"},
      {big(11), big(10), "Refuse: a fade of 10 samples (11 before its place) cannot be written"},
      {big(0), BigInt::from_i64(-3),
       "Refuse: a fade of -3 samples (0 before its place) cannot be written"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure_of([&] { addfades::pack_fade(3, 1, c.pre, c.total, 0, 0, 0, 0); }), c.message);
}

TEST(addfades, read_fade_record_forms) {
  const Bytes good_cross = compat::bytes_fromhex(
      "00000000002100" "00649001" "0103" "00000000000000000000" "010000" "00000000" "030500");
  struct Case {
    const char* name;
    Bytes bytes;
    bool read;
  };
  // The tail starts with the kind, at byte 11: 8 bytes of head, 1 of pre and 2 of total. Its
  // offset 16 is byte 27, inside the four zeros between the two shapes. Another value there has to
  // make the reader give up on the record, since packing it back would lose the byte.
  Bytes cross_16 = good_cross;
  cross_16[8 + 3 + 16] = 1;  // tail offset 16
  Bytes head_nonzero = good_cross;
  head_nonzero[2] = 1;
  Bytes gap_nonzero = good_cross;
  gap_nonzero[7] = 1;
  // The reader answers false for a form it does not know and raises nothing. A widths byte of ff
  // promises 15 + 15 bytes where 5 follow. The kind fixes the length of the tail, counted from the
  // kind byte: 22 for a crossfade, 15 for a fade out, 12 for a fade in. A fade out with a
  // crossfade's tail is therefore turned down.
  const Case cases[] = {
      {"9 bytes", Bytes(9, '\0'), false},
      {"widths promise more than it holds",
       compat::bytes_fromhex("0000000000ff0000" "0102030405"), false},
      {"kind 2 with a 22-byte tail",
       compat::bytes_fromhex("0000000000100000" "01" "0201" "00000000000000000000" "000000" "00000000" "000000"),
       false},
      {"kind 1 with a nonzero byte at tail offset 16", cross_16, false},
      {"nonzero byte in the five-byte head", head_nonzero, false},
      {"nonzero byte 7", gap_nonzero, false},
      {"kind 4", compat::bytes_fromhex("0000000000100000" "01" "0401" "00000000" "000000" "000000"),
       false},
      {"kind 3 with a nonzero byte in its gap",
       compat::bytes_fromhex("0000000000100000" "01" "0301" "00000100" "000000" "000000"), false},
      {"the good crossfade", good_cross, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFade f;
    EXPECT_EQ(read_fade_record(c.bytes, f), c.read);
  }
  // A nibble of 9 is a 9-byte integer, read exactly.
  SessionFade f;
  // Pre is nine bytes of ff, 2^72 - 1, and total is 2^64 + 1, so neither fits a 64-bit integer and
  // both must stay BigInt. Pre is also larger than total here, and the record still reads: the
  // reader checks the form, while pack_fade checks the ranges.
  ASSERT_TRUE(read_fade_record(
      compat::bytes_fromhex("0000000000990000" "ffffffffffffffffff" "010000000000000001" "0201"
                            "00000000000000000000" "000000"),
      f));
  EXPECT_EQ(f.pre.to_decimal(), "4722366482869645213695");
  EXPECT_EQ(f.total.to_decimal(), "18446744073709551617");
  EXPECT_EQ(f.kind, 2u);
}

// ---------------------------------------------------------------------------------------------
// Requests.

std::string spec_text(const FadeSpec& s) {
  // The types of a request are signed and those of a read record unsigned, hence the other
  // conversion than in text_of. The place belongs to the request alone: in a session it is kept in
  // the lane's row and not in the fade record.
  return compat::format("kind %s place %s pre %s ", compat::str_u64(s.kind), s.place.to_decimal(),
                        s.pre.to_decimal()) +
         compat::format("total %s slope %s shapes %s.", s.total.to_decimal(), compat::str_u64(s.slope),
                        compat::str_i64(s.type1)) +
         compat::format("%s %s.%s", compat::str_i64(s.value1), compat::str_i64(s.type2),
                        compat::str_i64(s.value2));
}

TEST(addfades, parse_fade_spec_accepts) {
  struct Case {
    const char* request;
    const char* spec;
  };
  // The slopes are ep 1, eg 2 and none 3, and a fade in or out without a SHAPE gets slope 1. For
  // x@96000-240+240 pre is 240 and total 240 + 240 = 480. A single TYPE.VALUE serves both shapes,
  // and s stands for 1.0. Signs, blanks and an underscore between digits pass in numbers. So does
  // a length of -3: the parser reads the grammar and leaves the range to pack_fade.
  const Case cases[] = {
      {"in@0+480", "kind 3 place 0 pre 0 total 480 slope 1 shapes 0.0 0.0"},
      {"out@48000-480:eg,2.-100", "kind 2 place 48000 pre 480 total 480 slope 2 shapes 2.-100 2.-100"},
      {"x@96000-240+240:none,s,3.5", "kind 1 place 96000 pre 240 total 480 slope 3 shapes 1.0 3.5"},
      {"in@1_000+480", "kind 3 place 1000 pre 0 total 480 slope 1 shapes 0.0 0.0"},
      {"in@ 1000 +480", "kind 3 place 1000 pre 0 total 480 slope 1 shapes 0.0 0.0"},
      {"x@0-1+1:none", "kind 1 place 0 pre 1 total 2 slope 3 shapes 0.0 0.0"},
      {"in@0+480:ep,007.-32768", "kind 3 place 0 pre 0 total 480 slope 1 shapes 7.-32768 7.-32768"},
      {"in@-5+10", "kind 3 place -5 pre 0 total 10 slope 1 shapes 0.0 0.0"},
      {"in@5+-3", "kind 3 place 5 pre 0 total -3 slope 1 shapes 0.0 0.0"},
      {"out@+100-20", "kind 2 place 100 pre 20 total 20 slope 1 shapes 0.0 0.0"},
      {"in@0+480:ep,255.32767,0.0", "kind 3 place 0 pre 0 total 480 slope 1 shapes 255.32767 0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(spec_text(parse_fade_spec(c.request)), c.spec);
  }
}

TEST(addfades, parse_fade_spec_refusals) {
  struct Case {
    const char* request;
    const char* message;
  };
  // A type is 0 to 255 and a value -32768 to 32767, the ranges of the one byte and the two signed
  // bytes a record gives them. A colon with nothing after it is an empty SHAPE and is refused,
  // unlike a request without a colon. The words ep, eg and none are matched in lower case.
  const Case cases[] = {
      {"in@0+480:none",
       "Refuse: slope none is a crossfade's only (no fade in or fade out Pro Tools wrote holds it): "
       "'in@0+480:none'"},
      {"in@0+480:", "Refuse: a SHAPE is ep, eg or none, then up to two TYPE.VALUE: ''"},
      {"in@0+480:ep,1.2,3.4,5.6",
       "Refuse: a SHAPE is ep, eg or none, then up to two TYPE.VALUE: 'ep,1.2,3.4,5.6'"},
      {"in@0+480:EP", "Refuse: a SHAPE is ep, eg or none, then up to two TYPE.VALUE: 'EP'"},
      {"in@0+480:ep,256.0", "Refuse: a shape field is TYPE.VALUE (or s): '256.0'"},
      {"in@0+480:ep,1.32768", "Refuse: a shape field is TYPE.VALUE (or s): '1.32768'"},
      {"in@0+480:ep,1.5x", "Refuse: a shape field is TYPE.VALUE (or s): '1.5x'"},
      {"in@0+480:ep,1.--5", "Refuse: a shape field is TYPE.VALUE (or s): '1.--5'"},
      {"in@0+480:ep,,", "Refuse: a shape field is TYPE.VALUE (or s): ''"},
      {"in@0+480:ep,.5", "Refuse: a shape field is TYPE.VALUE (or s): '.5'"},
      {"in@0+480:ep,1.-32769", "Refuse: a shape field is TYPE.VALUE (or s): '1.-32769'"},
      {"fade@0+1",
       "Refuse: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'fade@0+1'"},
      {"in0+1", "Refuse: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'in0+1'"},
      {"out@100-20-5",
       "Refuse: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'out@100-20-5'"},
      {"x@100-5", "Refuse: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'x@100-5'"},
      {"in@a+5:eg",
       "Refuse: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'in@a+5:eg'"},
      // SHAPE is read first: a request that breaks both reports its SHAPE.
      {"fade@x:bad", "Refuse: a SHAPE is ep, eg or none, then up to two TYPE.VALUE: 'bad'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(failure_of([&] { parse_fade_spec(c.request); }), c.message);
  }
}

// ---------------------------------------------------------------------------------------------
// Lanes, rows and clip measures, on hand-made nodes.

struct Rows {
  Tree tree;
  // The list below keeps the address of each record while the store still grows, so ClipStore has
  // to be a container whose elements stay where they are when one is added at the end.
  ClipStore store;
  ClipList clips;
  // Fade 0 can be used, fade 1 is in the list but marked as not read, and fade 2 is past the end.
  // The refusals need both of the latter: each must be turned down, and with the same message.
  std::vector<SessionFade> fades{SessionFade{}, SessionFade{}};
  std::vector<bool> read{true, false};
  Rows() {
    for (int i = 0; i < 2; ++i) {
      store.emplace_back();
      clips.push_back(&store.back());
    }
    // Sets fade 0 apart from a default record, so that the reading test can tell that the row was
    // given this very fade.
    fades[0].kind = 3;
  }
  // A row run of 35 bytes: flag, 0, number, 0, position, kind, 19 more.
  Node* row(std::uint32_t kind, std::uint32_t number, std::uint64_t position, const Bytes& end,
            std::size_t length = 35, char flag = 0) {
    // The number is at offset 2, the position at 7 and the kind at 15, which makes 16 bytes; the
    // resize below fills up with zeros to 35, or to 34 or 36 for the refusals. Code that patches
    // or reads a run directly, as gam_session does with the position, relies on these offsets.
    Bytes run = Bytes(1, flag) + Bytes(1, '\0') + compat::pack_u32_le(number) + Bytes(1, '\0') +
                compat::pack_u64_le(position) + Bytes(1, static_cast<char>(kind));
    run.resize(length, '\0');
    Node* body = tree.new_block(10, 0x104f, {tree.new_raw(-1, run)});
    return tree.new_block(2, 0x1050, {body, tree.new_raw(-1, end)});
  }
  Node* lane(const Bytes& name, std::uint32_t count, const Parts& rows,
             const Bytes& end = Bytes("\x01\x00", 2)) {
    // The count is an argument of its own and is not taken from the rows, so that a lane can be
    // made whose count is wrong.
    Parts parts{tree.new_raw(-1, ptxtree::write_pt_string(name) + compat::pack_u32_le(count))};
    parts.insert(parts.end(), rows.begin(), rows.end());
    parts.push_back(tree.new_raw(-1, end));
    return tree.new_block(3, 0x1052, parts);
  }
  // The reader is asked for "Gtr" whatever the lane is called, so a lane made under another name
  // has to be refused.
  std::string failure(const Node* lane) {
    return failure_of([&] { read_playlist_rows(*lane, "Gtr", clips, fades, read); });
  }
};

// The length is given because the literal starts with a zero byte: without it the string would end
// there and be empty.
const Bytes kClipEnd("\x00\x01\x01", 3);
const Bytes kFadeEnd("\x01\x01\x01", 3);

TEST(addfades, read_playlist_rows_reads) {
  Rows r;
  Node* empty = r.tree.new_block(3, 0x1052, {r.tree.new_raw(-1, ptxtree::write_pt_string("Gtr") +
                                                                      compat::pack_u32_le(0) + "\x01"
                                                                                               "\x00")});
  EXPECT_TRUE(read_playlist_rows(*empty, "Gtr", r.clips, r.fades, r.read).empty());
  // Both rows stand at position 100, the fade before the clip, and the reader must keep that
  // order. Number 0 counts in the fade list and number 1 in the clip list.
  const Node* lane = r.lane("Gtr", 2, {r.row(1, 0, 100, kFadeEnd), r.row(3, 1, 100, kClipEnd)});
  const std::vector<PlaylistRow> rows = read_playlist_rows(*lane, "Gtr", r.clips, r.fades, r.read);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].is_fade);
  EXPECT_EQ(rows[0].fade.kind, 3u);
  EXPECT_EQ(rows[0].position, big(100));
  // A row carries either a fade or a clip. For a fade's row the clip pointer is null, so is_fade
  // has to be looked at before the clip is used.
  EXPECT_EQ(rows[0].clip, nullptr);
  EXPECT_FALSE(rows[1].is_fade);
  // Compares addresses: the row points at the record in the clip list and holds no copy of it.
  EXPECT_EQ(rows[1].clip, r.clips[1]);
  EXPECT_EQ(rows[1].kind, 3u);
}

TEST(addfades, read_playlist_rows_refusals) {
  Rows r;
  struct Case {
    const char* name;
    Node* lane;
    const char* message;
  };
  // The kind and the end must agree: 3 goes with 00 01 01 and 1 with 01 01 01, and each crossed
  // pair is refused. Number 2 is the first past the end of both lists. The lane with a foreign
  // block also has "x" for its name run, and the message still speaks of the parts, so the order
  // of the parts is checked before the name is read.
  const Case cases[] = {
      {"count 2, three rows",
       r.lane("Gtr", 2, {r.row(3, 0, 0, kClipEnd), r.row(3, 0, 10, kClipEnd), r.row(3, 0, 20, kClipEnd)}),
       "Refuse: the 0x1052 of b'Gtr': the count is not the number of 0x1050"},
      {"another name", r.lane("Bass", 1, {r.row(3, 0, 0, kClipEnd)}),
       "Refuse: the 0x1052 of b'Gtr': the count is not the number of 0x1050"},
      {"ends 02 00", r.lane("Gtr", 1, {r.row(3, 0, 0, kClipEnd)}, Bytes("\x02\x00", 2)),
       "Refuse: the 0x1052 of b'Gtr' does not end 01 00 (a track in ticks?): not taught"},
      {"a block that is no row",
       r.tree.new_block(3, 0x1052, {r.tree.new_raw(-1, "x"), r.tree.new_block(1, 0x1051, {}),
                                    r.tree.new_raw(-1, "y")}),
       "Refuse: the 0x1052 of b'Gtr' is not name and count, 0x1050s, a run"},
      {"34 bytes", r.lane("Gtr", 1, {r.row(3, 0, 0, kClipEnd, 34)}),
       "Refuse: a row of b'Gtr' is not the 35-byte form: not taught"},
      {"36 bytes", r.lane("Gtr", 1, {r.row(3, 0, 0, kClipEnd, 36)}),
       "Refuse: a row of b'Gtr' is not the 35-byte form: not taught"},
      {"byte 0 is 2", r.lane("Gtr", 1, {r.row(3, 0, 0, kClipEnd, 35, 2)}),
       "Refuse: a row of b'Gtr' is not the 35-byte form: not taught"},
      {"kind 3 ending 01 01 01", r.lane("Gtr", 1, {r.row(3, 0, 0, kFadeEnd)}),
       "Refuse: track b'Gtr' holds a row that is neither a plain clip nor a fade (kind 3, then "
       "010101): not taught"},
      {"kind 1 ending 00 01 01", r.lane("Gtr", 1, {r.row(1, 0, 0, kClipEnd)}),
       "Refuse: track b'Gtr' holds a row that is neither a plain clip nor a fade (kind 1, then "
       "000101): not taught"},
      {"kind 2", r.lane("Gtr", 1, {r.row(2, 0, 0, kClipEnd)}),
       "Refuse: track b'Gtr' holds a row that is neither a plain clip nor a fade (kind 2, then "
       "000101): not taught"},
      {"clip 2 of 2", r.lane("Gtr", 1, {r.row(3, 2, 0, kClipEnd)}),
       "Refuse: a row of b'Gtr' names clip 2 of 2"},
      {"fade 2 of a list of 2", r.lane("Gtr", 1, {r.row(1, 2, 0, kFadeEnd)}),
       "Refuse: a row of b'Gtr' names fade 2, which the fade list does not hold in a form that was "
       "taught"},
      {"a fade not read", r.lane("Gtr", 1, {r.row(1, 1, 0, kFadeEnd)}),
       "Refuse: a row of b'Gtr' names fade 1, which the fade list does not hold in a form that was "
       "taught"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.failure(c.lane), c.message);
  }
}

// The span is the clip's length on the track: 0 makes a clip without a stretch, and -1 stands for
// a map that could not be read. A node is a pair of the place on the track and the place in the
// clip's material, both counted from the clip's start.
ClipRecord clip_of(std::uint64_t length, std::int64_t span = 0,
                   std::vector<std::pair<std::int64_t, std::int64_t>> nodes = {}) {
  ClipRecord clip;
  clip.name = "Gtr-01";
  clip.length = IntText::from_digits(compat::str_u64(length));
  clip.stretched = span != 0;
  clip.stretch_span = span;
  clip.stretch_nodes = std::move(nodes);
  return clip;
}

TEST(addfades, clip_measures) {
  const ClipRecord plain = clip_of(2000);
  EXPECT_EQ(addfades::clip_length_on_track(plain), big(2000));
  EXPECT_EQ(addfades::clip_edge_rate(plain, false), 1.0);
  EXPECT_EQ(addfades::clip_edge_rate(plain, true), 1.0);

  // With no inner node the whole clip is one segment, so both edges have the rate 2000 / 4000 =
  // 0.5 samples of the file for each sample on the track.
  const ClipRecord no_inner = clip_of(2000, 4000);
  EXPECT_EQ(addfades::clip_length_on_track(no_inner), big(4000));
  EXPECT_EQ(addfades::clip_edge_rate(no_inner, false), 0.5);
  EXPECT_EQ(addfades::clip_edge_rate(no_inner, true), 0.5);

  // The node cuts the clip in two, and each edge takes the rate of its own segment: 500 / 1000 =
  // 0.5 at the start and (2000 - 500) / (3000 - 1000) = 0.75 at the end.
  const ClipRecord one_inner = clip_of(2000, 3000, {{1000, 500}});
  EXPECT_EQ(addfades::clip_edge_rate(one_inner, false), 0.5);
  EXPECT_EQ(addfades::clip_edge_rate(one_inner, true), 0.75);

  // A node at place 0 on the track makes the first segment 0 samples wide, so its rate would be
  // 500 / 0. The expected text starts with "Crash", which sets this outcome apart from the
  // refusals.
  const ClipRecord flat = clip_of(2000, 3000, {{0, 500}});
  EXPECT_EQ(failure_of([&] { addfades::clip_edge_rate(flat, false); }),
            "Crash: ZeroDivisionError: float division by zero");

  // A stretch map the clip list could not read leaves the played length unknown: a refusal
  // with its reason, never a clip of -1 samples.
  ClipRecord unread = clip_of(2000, -1);
  const char* unknown =
      "Refuse: the clip 'Gtr-01' has a stretch map of a form not taught: its length on the track "
      "is not known";
  EXPECT_EQ(failure_of([&] { addfades::clip_length_on_track(unread); }), unknown);
  EXPECT_EQ(failure_of([&] { addfades::clip_edge_rate(unread, true); }), unknown);
}

// ---------------------------------------------------------------------------------------------
// The step on real sessions.

// The Earthworks track of the ReipTest session: a mono track whose one lane holds one clip at 0.
constexpr const char* kMono = "Earthworks";

// The constructor reads a fixture, so a test must call SKIP_WITHOUT_FIXTURES before it makes one.
// The rows are in the taught form already, and the fade list is empty, so the first fade added
// gets number 0.
struct MonoSession {
  testing::TempDir dir;
  Bytes in;
  std::string clip_length;  // of the lane's one clip, in samples
  MonoSession() {
    in = taught_rows(fixture_copy(dir, kReip));
    Tree tree;
    load(in, tree);
    ClipStore store;
    const ClipList clips = read_clip_list(*tree.find_top_level(0x262a), store);
    // 12 is the number of the lane's one clip in the clip list; the first test of the step checks
    // that the clip's row names it. If the fixture is changed, both places have to follow.
    clip_length = clips.at(12)->length.digits;
  }
  std::uint64_t length() const { return std::stoull(clip_length); }
};

TEST(addfades, mono_track_with_one_clip) {
  SKIP_WITHOUT_FIXTURES();
  MonoSession s;
  ASSERT_EQ(lane_rows(s.in, kMono).size(), 1u);
  // The clip starts at 0, so its length is also the place where it ends, and the tests use it for
  // both.
  const std::uint64_t end = s.length();
  const std::vector<std::string> requests = {
      "in@0+480:eg,0.0,0.-4096", compat::format("out@%s-960:ep,1.904", compat::str_u64(end))};
  const Bytes out = addfades::run(s.in, kMono, requests);

  Tree tree;
  load(out, tree);
  const std::vector<Bytes> records = fade_records(tree);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(compat::hex(records[0]), "0000000000200000e0010302000000000000f0000000");
  // 904 is 0x0388 and is stored as 88 03 after its type 01. The request gives one shape, and the
  // record of a fade out holds one.
  EXPECT_EQ(compat::hex(records[1]), "0000000000220000c003c003020100000000000000000000018803");
  EXPECT_EQ(compat::hex(tree.find_top_level(0x2630)->parts[0]->data), "02000000");

  const std::vector<std::vector<LaneRow>> lanes = lane_rows(out, kMono);
  ASSERT_EQ(lanes.size(), 1u);
  ASSERT_EQ(lanes[0].size(), 3u);
  EXPECT_EQ(lanes[0][0].kind, 1u);
  EXPECT_EQ(lanes[0][0].number, 0u);
  // A fade in's row goes before the row of its clip, at the same position.
  EXPECT_EQ(lanes[0][0].position, "0");
  EXPECT_EQ(lanes[0][1].kind, 3u);
  EXPECT_EQ(lanes[0][1].number, 12u);
  EXPECT_EQ(lanes[0][2].kind, 1u);
  EXPECT_EQ(lanes[0][2].number, 1u);
  // The row of a fade out stands after its clip and at the clip's end, not at the place 960
  // samples earlier where the fade starts. How far it reaches back is known from pre in the record
  // alone.
  EXPECT_EQ(lanes[0][2].position, compat::str_u64(end));

  // Three blocks a fade: the record, the row and its 0x104f; nothing else moved.
  Tree before;
  load(s.in, before);
  EXPECT_EQ(tree.block_count, before.block_count + 6);
}

TEST(addfades, mono_track_fades_that_cover_the_clip) {
  SKIP_WITHOUT_FIXTURES();
  MonoSession s;
  const std::uint64_t l = s.length();
  const std::string end = compat::str_u64(l);
  const std::string half = compat::str_u64(l / 2);
  // Taken as the difference and not as a second half, so that the two add up to the whole length
  // when it is odd: 5 gives 2 and 3. The fades then leave exactly 0 samples of the clip.
  const std::string rest = compat::str_u64(l - l / 2);
  EXPECT_EQ(failure_of([&] {
              addfades::run(s.in, kMono, {"in@0+" + half, "out@" + end + "-" + rest});
            }),
            "Refuse: the fades on the clip at 0 leave nothing of the clip between them (" + half +
                " at its start, " + rest + " at its end, " + end +
                " long): Pro Tools does not keep such a clip");
  // One sample less, so that one sample of the clip lies between the fades. This is the smallest
  // remainder, and it passes.
  const std::string less = compat::str_u64(l - l / 2 - 1);
  EXPECT_EQ(failure_of([&] {
              addfades::run(s.in, kMono, {"in@0+" + half, "out@" + end + "-" + less});
            }),
            "no failure");
}

TEST(addfades, step_refusals) {
  SKIP_WITHOUT_FIXTURES();
  MonoSession s;
  const std::string end = compat::str_u64(s.length());
  const std::string longer = compat::str_u64(s.length() + 1);
  struct Case {
    const char* name;
    std::string lane;
    std::vector<std::string> requests;
    std::string message;
  };
  // The pairs of equal fades show that a request sees what those before it have added: the clip
  // has no fade in IN, and the second request is refused. For the fade outs the lengths differ, so
  // it is the occupied end that counts and not an equal request. At 0 one clip starts and none
  // ends, hence the counts in the crossfade's message.
  const std::vector<Case> cases = {
      {"no lane of the name", "Nope", {"in@0+10"},
       "Refuse: 0 lanes (0x1052) are named 'Nope'"},
      {"no clip starts there", kMono, {"in@5+10"},
       "Refuse: 0 clips of 'Earthworks' start at 5: no fade in there"},
      {"no clip ends there", kMono, {"out@5-1"},
       "Refuse: 0 clips of 'Earthworks' end at 5: no fade out there"},
      {"fade in longer than the clip", kMono, {"in@0+" + longer},
       "Refuse: a fade in of " + longer + " on a clip of " + end + " samples"},
      {"fade out longer than the clip", kMono, {"out@" + end + "-" + longer},
       "Refuse: a fade out of " + longer + " on a clip of " + end + " samples"},
      {"fade in of no length", kMono, {"in@0+0"},
       "Refuse: a fade of 0 samples (0 before its place) cannot be written"},
      {"the same fade in twice", kMono, {"in@0+10", "in@0+10"},
       "Refuse: the clip at 0 has a fade in or a crossfade at its start already"},
      {"the same fade out twice", kMono, {"out@" + end + "-10", "out@" + end + "-20"},
       "Refuse: the clip that ends at " + end + " has a fade out or a crossfade at its end already"},
      {"a crossfade with one clip", kMono, {"x@0-0+10"},
       "Refuse: a crossfade at 0 needs one clip that ends there and one that starts there (0 end, "
       "1 start)"},
      {"a malformed request among good ones", kMono, {"in@0+10", "in@0+10:zz"},
       "Refuse: a SHAPE is ep, eg or none, then up to two TYPE.VALUE: 'zz'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { addfades::run(s.in, c.lane, c.requests); }), c.message);
  }
  // Requests are read before IN: bytes that are no session are not looked at.
  EXPECT_EQ(failure_of([&] { addfades::run("no session", kMono, {"x@1"}); }),
            "Refuse: a FADE is in@START+LENGTH, out@END-LENGTH or x@SPLICE-PRE+POST: 'x@1'");
  // With no request to refuse, the step gets as far as reading the bytes. Just the first 18
  // characters are compared, the prefix "Refuse: addfades: ", so the reason that follows may
  // change without breaking this test.
  EXPECT_EQ(failure_of([&] { addfades::run("no session", kMono, {}); }).substr(0, 18),
            "Refuse: addfades: ");
}

// The session with the edit made to its tree, written afresh.
Bytes edited(const Bytes& in, const std::function<void(Tree&)>& edit) {
  Tree tree;
  Bytes plain;
  std::string reason;
  EXPECT_TRUE(ptxtree::load(in, plain, tree, reason)) << reason;
  // The edit must set the count runs itself. Writing the tree does not bring a count into line
  // with its list, and the case with a count of 1 over no record depends on that.
  edit(tree);
  Bytes out;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

TEST(addfades, lane_counts_and_fade_list_forms) {
  SKIP_WITHOUT_FIXTURES();
  MonoSession s;
  // Copies of the mono lane: eight lanes of the name pass, nine are refused.
  auto lanes = [&](int copies) {
    // The copies are added to the list that is being searched, so the loop depends on the lanes
    // having been gathered before it starts; otherwise it would meet its own copies and copy them
    // again.
    return edited(s.in, [&](Tree& tree) {
      Node* list = tree.find_top_level(0x1054);
      for (Node* lane : ptxtree::children_with_id(*list, 0x1052))
        if (ptxtree::read_pt_string(lane->parts[0]->data, 0).text == kMono)
          for (int i = 0; i < copies; ++i) list->parts.push_back(tree.clone_block(*lane));
      // The count is the number of parts less the count run itself. Without this the step would be
      // given a list whose count is wrong, and not the number of lanes that the test is about.
      list->parts[0]->data = compat::pack_u32_le(static_cast<std::uint32_t>(list->parts.size() - 1));
    });
  };
  EXPECT_EQ(lane_rows(addfades::run(lanes(7), kMono, {"in@0+10"}), kMono).size(), 8u);
  EXPECT_EQ(failure_of([&] { addfades::run(lanes(8), kMono, {"in@0+10"}); }),
            "Refuse: 9 lanes (0x1052) are named 'Earthworks'");

  struct Case {
    const char* name;
    std::function<void(Node& list, Tree& tree)> edit;
  };
  const Case cases[] = {
      {"a count of 1 over no record", [](Node& list, Tree&) { list.parts[0]->data = compat::pack_u32_le(1); }},
      {"a count run of 5 bytes", [](Node& list, Tree&) { list.parts[0]->data += '\0'; }},
      {"a block that is no record",
       [](Node& list, Tree& tree) {
         // The count is set to match below, so the block's id is the one thing wrong with this
         // list.
         list.parts.push_back(tree.new_block(2, 0x2631, {tree.new_raw(-1, "x")}));
         list.parts[0]->data = compat::pack_u32_le(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = edited(s.in, [&](Tree& tree) { c.edit(*tree.find_top_level(0x2630), tree); });
    EXPECT_EQ(failure_of([&] { addfades::run(in, kMono, {"in@0+10"}); }),
              "Refuse: 0x2630 is not a count and that many 0x262f");
  }
  // A record of a form not taught stays in the list untouched, and new fades count on after it.
  const Bytes odd = edited(s.in, [](Tree& tree) {
    Node& list = *tree.find_top_level(0x2630);
    list.parts.push_back(tree.new_block(2, 0x262f, {tree.new_raw(-1, "not a fade record")}));
    list.parts[0]->data = compat::pack_u32_le(1);
  });
  // Reading the lanes back works although record 0 is unreadable, because no row names it. The
  // reader judges a fade when a row asks for it and not for being in the list.
  const std::vector<std::vector<LaneRow>> rows = lane_rows(addfades::run(odd, kMono, {"in@0+10"}), kMono);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].number, 1u);
}

TEST(addfades, empty_request_list_writes_the_same_blocks) {
  SKIP_WITHOUT_FIXTURES();
  MonoSession s;
  const Bytes out = addfades::run(s.in, kMono, {});
  // The comparison byte by byte is fair because s.in was itself written by serialize_and_scramble.
  // It says nothing about whether the fixture, as it came, would be written back with the same
  // bytes.
  EXPECT_EQ(out, s.in);
}

TEST(addfades, real_rows_of_the_older_form_are_refused) {
  SKIP_WITHOUT_FIXTURES();
  testing::TempDir dir;
  EXPECT_EQ(failure_of([&] { addfades::run(fixture_copy(dir, "ptx/RegionTest.ptx"), "Track_Name", {"in@0+10"}); }),
            "Refuse: track b'Track_Name' holds a row that is neither a plain clip nor a fade (kind 1, "
            "then 0101): not taught");
  EXPECT_EQ(failure_of([&] { addfades::run(fixture_copy(dir, kReip), kMono, {"in@0+10"}); }),
            "Refuse: track b'Earthworks' holds a row that is neither a plain clip nor a fade (kind 3, "
            "then 0001): not taught");
}

// A lane whose name holds a byte outside 0x20 to 0x7e is found on its bytes and written, but OUT
// read afresh shows the name with '.' for that byte: the step refuses its own result.
TEST(addfades, lane_name_that_is_not_plain_ascii) {
  SKIP_WITHOUT_FIXTURES();
  MonoSession s;
  Tree tree;
  Bytes plain;
  std::string reason;
  ASSERT_TRUE(ptxtree::load(s.in, plain, tree, reason));
  // A hex escape takes in every hex digit that follows it. This literal comes out right because
  // "r" is none; with a letter from a to f there it would have to be split in two.
  const Bytes name = "Earthw\xc3\xb6rks";
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052)) {
    Bytes& run = lane->parts[0]->data;
    const ptxtree::PtString old = ptxtree::read_pt_string(run, 0);
    // The new name is one byte longer than the old, so the run is put together again from the new
    // string and what follows the old one. Cutting at old.end keeps the lane's count.
    if (old.text == kMono) run = ptxtree::write_pt_string(name) + run.substr(old.end);
  }
  Bytes in;
  ASSERT_TRUE(ptxtree::serialize_and_scramble(tree, in, reason));
  EXPECT_FALSE(addfades::plain_ascii_name(name));
  // The blank, 0x20, and the tilde, 0x7e, are the two ends of the range that counts as plain, and
  // both belong to it.
  EXPECT_TRUE(addfades::plain_ascii_name("Earthworks ~"));
  EXPECT_EQ(failure_of([&] { addfades::run(in, name, {"in@0+10"}); }),
            "Refuse: addfades: OUT, read afresh: fade 0 is not where it was written");
}


// ---------------------------------------------------------------------------------------------
// The step on the GAM250 session, whose lanes hold abutting clips, crossfades and stereo pairs.

// The session with its rows in the taught form, and, for each lane of the name given, its last
// clip row placed a second time at the position: a second clip that abuts the first.
Bytes gam_session(const testing::TempDir& dir, std::string_view repeat_in = "",
                  std::uint64_t at = 0) {
  const Bytes taught = taught_rows(fixture_copy(dir, kGam));
  if (repeat_in.empty()) return taught;
  Tree tree;
  Bytes plain;
  std::string reason;
  EXPECT_TRUE(ptxtree::load(taught, plain, tree, reason)) << reason;
  for (Node* lane : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052)) {
    Bytes& head = lane->parts[0]->data;
    const ptxtree::PtString name = ptxtree::read_pt_string(head, 0);
    if (name.text != repeat_in) continue;
    // The last part of a lane is its end run, so the last row is the one before it.
    Node* copy = tree.clone_block(*lane->parts[lane->parts.size() - 2]);
    // The position is the 8 bytes at offset 7 of the run. The number and the kind stay, so the
    // copy plays the same clip at another place.
    ptxtree::first_104f_run(*copy)->data.replace(7, 8, compat::pack_u64_le(at));
    lane->parts.insert(lane->parts.end() - 1, copy);
    // Taken after the insertion: the parts less the name run and the end run. A lane of one row
    // has 3 parts, then 4, and its count becomes 2. The name's bytes are kept as they were.
    head = head.substr(0, name.end) + compat::pack_u32_le(static_cast<std::uint32_t>(lane->parts.size() - 2));
  }
  Bytes out;
  EXPECT_TRUE(ptxtree::serialize_and_scramble(tree, out, reason)) << reason;
  return out;
}

// Writes "kind:number@position " for each row, with a blank after the last one too. A lane with
// fewer rows than asked for gives a shorter text, so the comparison fails without reading past the
// end.
std::string rows_text(const std::vector<LaneRow>& rows, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count && i < rows.size(); ++i)
    out += compat::format("%s:%s@%s ", compat::str_u64(rows[i].kind), compat::str_u64(rows[i].number),
                          rows[i].position);
  return out;
}

TEST(addfades, crossfade_between_abutting_clips) {
  SKIP_WITHOUT_FIXTURES();
  testing::TempDir dir;
  const Bytes in = gam_session(dir);
  const Bytes out = addfades::run(in, "Engine Smoking", {"x@1892864-100+200:eg,0.5,1.-3"});
  Tree tree;
  load(out, tree);
  const std::vector<Bytes> records = fade_records(tree);
  ASSERT_EQ(records.size(), 8u);
  // Pre is 100, 0x64 in one byte, and total 100 + 200 = 300, 0x012c in two, hence the widths byte
  // 21. Next come kind 1 and slope 2 for eg, then the shapes 0.5 as 00 05 00 and 1.-3 as 01 fd ff.
  EXPECT_EQ(compat::hex(records[7]), std::string("0000000000210000") + "64" + "2c01" + "0102" +
                                         "00000000000000000000" + "000500" + "00000000" + "01fdff");
  // A crossfade's row stands at the splice itself, 1892864, and not at the 100 samples before it
  // where the fade begins.
  const std::vector<std::vector<LaneRow>> lanes = lane_rows(out, "Engine Smoking");
  ASSERT_EQ(lanes.size(), 1u);
  // The new fade row stands between the clip that ends at the splice and the one that starts.
  EXPECT_EQ(rows_text(lanes[0], 0, 6),
            "3:233@1806848 1:1@1849856 3:233@1849856 1:7@1892864 3:233@1892864 1:1@1935872 ");
}

TEST(addfades, two_lanes_of_a_stereo_track) {
  SKIP_WITHOUT_FIXTURES();
  testing::TempDir dir;
  const Bytes in = gam_session(dir);
  const Bytes out =
      addfades::run(in, "EngineTurningOff", {"in@382976+100", "out@485201-200:eg,0.-4096"});
  // Each lane gets records of its own, even though the fades are equal. They are numbered lane by
  // lane: 7 and 8 for the first, 9 and 10 for the second, not request by request.
  const std::vector<std::vector<LaneRow>> lanes = lane_rows(out, "EngineTurningOff");
  ASSERT_EQ(lanes.size(), 2u);
  EXPECT_EQ(rows_text(lanes[0], 0, 3), "1:7@382976 3:30@382976 1:8@485201 ");
  EXPECT_EQ(rows_text(lanes[1], 0, 3), "1:9@382976 3:31@382976 1:10@485201 ");
  Tree tree;
  load(out, tree);
  // The seven fades of the session and two requests on two lanes: 7 + 4 = 11, which is 0b.
  EXPECT_EQ(compat::hex(tree.find_top_level(0x2630)->parts[0]->data), "0b000000");
  // Fade 7's row: the clip placement's run with the fade's number and kind 1, ending 01 01 01.
  const Node* lane = nullptr;
  for (Node* l : ptxtree::children_with_id(*tree.find_top_level(0x1054), 0x1052))
    if (lane == nullptr && ptxtree::read_pt_string(l->parts[0]->data, 0).text == "EngineTurningOff")
      lane = l;
  ASSERT_NE(lane, nullptr);
  const Node* row = lane->parts[1];
  // In the first 16 bytes the number 7 is at offset 2, the position 00 d8 05 at offset 7 is
  // 0x5d800 = 382976, and the last byte is the row's kind.
  EXPECT_EQ(compat::hex(ptxtree::first_104f_run(*row)->data.substr(0, 16)),
            "00000700000000" "00d8050000000000" "01");
  EXPECT_EQ(ptxtree::first_104f_run(*row)->data.size(), 35u);
  EXPECT_EQ(compat::hex(row->parts.back()->data), "010101");
  Tree before;
  load(in, before);
  // Two fades on two lanes make four, and each adds three blocks: its record, its row and the
  // row's 0x104f.
  EXPECT_EQ(tree.block_count, before.block_count + 12);
}

TEST(addfades, fade_out_and_fade_in_meeting_at_one_sample) {
  SKIP_WITHOUT_FIXTURES();
  testing::TempDir dir;
  const Bytes in = gam_session(dir, "EngineTurningOff", 485201);
  // Four rows share one region here, and their order carries the meaning: the first clip, its fade
  // out, the next clip's fade in, then that clip. The fade out and the fade in both stand at
  // 485201, so sorting by position alone would not settle which comes first.
  const Bytes out = addfades::run(in, "EngineTurningOff", {"out@485201-10", "in@485201+10"});
  const std::vector<std::vector<LaneRow>> lanes = lane_rows(out, "EngineTurningOff");
  ASSERT_EQ(lanes.size(), 2u);
  EXPECT_EQ(rows_text(lanes[0], 0, 4), "3:30@382976 1:7@485201 1:8@485201 3:30@485201 ");
  EXPECT_EQ(rows_text(lanes[1], 0, 4), "3:31@382976 1:9@485201 1:10@485201 3:31@485201 ");
  // The crossfade asked for has a total of 0, which pack_fade would refuse as well. The message
  // speaks of the fade already there, so the splice is checked before the record is packed.
  EXPECT_EQ(failure_of([&] {
              addfades::run(in, "EngineTurningOff",
                            {"out@485201-10", "in@485201+10", "x@485201-0+0"});
            }),
            "Refuse: between the clip that ends at 485201 and the one that starts there lies a "
            "fade already");
}

TEST(addfades, crossfade_refusals_on_real_lanes) {
  SKIP_WITHOUT_FIXTURES();
  testing::TempDir dir;
  const Bytes in = gam_session(dir);
  // EngineTurningOff plays its whole file from sample 0: a second copy of its clip after it
  // gives a splice with no file material on either side.
  const Bytes abutting = gam_session(dir, "EngineTurningOff", 485201);
  struct Case {
    const char* name;
    const Bytes* in;
    std::string lane;
    std::string request;
    std::string message;
  };
  // The clips at 1892864 are 43008 samples long, so 43009 is one too many. The splice in the
  // abutting session lacks material on both sides: the request with 10 before and 10 after is
  // refused for the side before, so that one is looked at first, and a pre of 0 is needed to reach
  // the check on the side after.
  const std::vector<Case> cases = {
      {"a crossfade where one already lies", &in, "Engine Smoking", "x@1849856-10+10",
       "Refuse: between the clip that ends at 1849856 and the one that starts there lies a fade "
       "already"},
      {"a fade out where a crossfade ends the clip", &in, "Engine Smoking", "out@1849856-10",
       "Refuse: the clip that ends at 1849856 has a fade out or a crossfade at its end already"},
      {"a fade in where a crossfade starts the clip", &in, "Engine Smoking", "in@1849856+10",
       "Refuse: the clip at 1849856 has a fade in or a crossfade at its start already"},
      {"a crossfade longer than the clips", &in, "Engine Smoking", "x@1892864-43009+10",
       "Refuse: a crossfade of 43009 before and 10 after 1892864 on clips of 43008 and 43008 "
       "samples"},
      {"no file before the incoming clip", &abutting, "EngineTurningOff", "x@485201-10+10",
       "Refuse: a crossfade 10 before 485201 needs 10 samples of "
       "'345559__inspectorj__car-engine-off-a.L''s file before the clip's start; it has 0"},
      {"no file after the outgoing clip", &abutting, "EngineTurningOff", "x@485201-0+10",
       "Refuse: a crossfade 10 after 485201 needs 10 samples of "
       "'345559__inspectorj__car-engine-off-a.L''s file after the clip's end; it has 0"},
      {"a lane with rows of a form not taught", &in, "BoatMoving", "in@0+10",
       "Refuse: track b'BoatMoving' holds a row that is neither a plain clip nor a fade (kind 3, "
       "then 010101): not taught"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { addfades::run(*c.in, c.lane, {c.request}); }), c.message);
  }
}

// ---------------------------------------------------------------------------------------------
// The step on sessions made from the shipped templates, which hold an empty fade list.

// Each template with one mono track and one clip of a sox WAV at its rate, made as the clips
// element makes them, takes a fade in and a fade out; both read back from the template's own
// fade list and stand beside the clip in the lane.
TEST(addfades, a_session_made_from_each_template_takes_fades) {
  constexpr const char* kWavPath = "D:\\Sessions\\Song\\Audio Files\\take.wav";
  const testing::TempDir dir;
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    const std::string wav = (dir.path() / compat::format("take%lu.wav", rate)).string();
    // Half a second is enough as long as it holds the 4100 samples that the part below reaches
    // into the file.
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", compat::str_u64(rate), "-b", "24", "-c",
                                      "1", wav, "synth", "0.5", "sine", "440"}));
    testing::VolumeMachine machine{testing::VolumeMachine::Form::windows};
    machine.drives["D:"] = {"Media", 0x44332211};
    // The session names the file by a path on the made-up machine's drive D:, while sox wrote it
    // to a real folder. The bytes are handed over here, and the probe and the clip writer then ask
    // the machine for them.
    machine.add_file(kWavPath, testing::read_file(wav), 1000, 900);
    const AudioProbe probe = probe_audio_file(machine, kWavPath, {1});

    const Bytes empty = testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                                           session_template_name(rate));
    std::vector<addtracks::NewTrackReport> reports;
    const Bytes track = addtracks::add_tracks(empty, {{"Audio 1", 1}}, reports);
    PartFacts facts;
    // The part lasts 4000 samples from 2000 on, so it ends at 6000. The requests below use these
    // two places for the fade in and the fade out, and 480 + 960 leaves most of the clip between
    // them.
    const Bytes clip = addclips::run_mono(machine, track, probe, "Audio 1",
                                          {parse_part("Take=100+4000@2000", facts)}, facts);
    Tree before;
    load(clip, before);
    // The template's fade list has to be there and empty, since the numbers 0 and 1 expected in
    // the rows below count from its start.
    ASSERT_EQ(compat::hex(before.find_top_level(0x2630)->parts[0]->data), "00000000");

    const Bytes out = addfades::run(clip, "Audio 1", {"in@2000+480", "out@6000-960"});
    Tree tree;
    load(out, tree);
    EXPECT_EQ(compat::hex(tree.find_top_level(0x2630)->parts[0]->data), "02000000");
    const std::vector<Bytes> records = fade_records(tree);
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::string> fades;
    for (const Bytes& record : records) {
      SessionFade f;
      EXPECT_TRUE(read_fade_record(record, f));
      fades.push_back(text_of(f));
    }
    EXPECT_EQ(fades, (std::vector<std::string>{"kind 3 slope 1 pre 0 total 480 shapes 0.0 0.0",
                                               "kind 2 slope 1 pre 960 total 960 shapes 0.0 0.0"}));
    const std::vector<std::vector<LaneRow>> lanes = lane_rows(out, "Audio 1");
    ASSERT_EQ(lanes.size(), 1u);
    std::vector<std::string> rows;
    for (const LaneRow& r : lanes[0])
      rows.push_back(compat::format("%lu %lu @%s", r.kind, r.number, r.position));
    // The middle row is the clip's, with kind 3 and its number 0 in the clip list. The first row's
    // 0 is a number in the fade list, so the two do not clash.
    EXPECT_EQ(rows, (std::vector<std::string>{"1 0 @2000", "3 0 @2000", "1 1 @6000"}));
  }
}

}  // namespace
}  // namespace korrin
