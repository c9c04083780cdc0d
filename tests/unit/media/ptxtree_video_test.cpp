// The video file's blocks made from the video template: clip records in their two forms, the
// placement list in position order, the file record, the ids derived for them and the picture
// rate they store.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using compat::hex;

// The refusal tests build their expected messages from this text, which comes right after "Refuse:
// ", so it has to be the same string that is handed to video_clip_blocks.
const char* const kPrefix = "template (KORRIN_VIDPAIR_b.ptx)";

// The tree sits next to the raw node pointers taken from it, so both live for the length of one
// test. video_clip_blocks fills placements, clips and file; nothing here frees them.
struct Made {
  Tree tree;
  TrackTemplate set;
  Node* placements = nullptr;
  std::vector<Node*> clips;
  Node* file = nullptr;
};

// A placement pairs a start in frames with an index into the clips, so {500, 1} puts the second
// clip at frame 500.
VideoTrackRequest request_of(std::vector<VideoClip> clips,
                             std::vector<std::pair<std::int64_t, std::uint32_t>> placements) {
  VideoTrackRequest r;
  r.name = "Picture";
  // The length is given because the literal holds NUL bytes; without it the string would end after
  // the asterisk. The id comes to 12 bytes.
  r.track_id = Bytes("*\0\0\0", 4) + "abcdefgh";
  // The seed does not depend on the arguments, so tests can call request_of({}, {}).seed to
  // recompute the digests that the ids come from.
  r.seed = Bytes(32, '\x11') + "Picture" + "cut.mov";
  r.count_after = 1;
  r.new_clips = std::move(clips);
  r.placements = std::move(placements);
  return r;
}

// 1920 x 1080 differs from the template's 1280 x 720, so a picture size left over from the
// template would show up in the file record.
MovieFacts facts_of(std::int64_t frames, double rate = 25.0) {
  MovieFacts f;
  f.codec = "apch";
  f.frame_rate = rate;
  f.frame_count = frames;
  f.width = 1920;
  f.height = 1080;
  return f;
}

// The template has to be fetched before the call that works on its blocks. Because this fetches a
// new one each time, a test that alters the template first must call video_clip_blocks itself.
void make(Made& m, const VideoTrackRequest& r, const MovieFacts& f, std::int64_t modified_ns = 0,
          std::string_view session = "") {
  m.set = m.tree.video_pair_template();
  m.tree.video_clip_blocks(m.set.blocks, r, f, modified_ns, r.placements.size(), kPrefix, session, m.placements,
                           m.clips, m.file);
}

// The clip record of a made 0x262d.
const Bytes& record_of(const Node* clip) { return ptxtree::run_at(*clip->parts[0], 0, "0x2628")->data; }

// A record is a 4-byte length and the name, a head with its values, a 39-byte tail and a 16-byte
// id. The head's third byte carries the length's byte count in its high half: 250 gives 10 and fa,
// while 70000 gives 30 and 70 11 01, low byte first.
TEST(ptxtree_video, clip_records) {
  const struct {
    const char* name;
    // The video's own frame count decides the form: a clip from 0 to that count is whole, so 100
    // frames of 250 make a cut. A cut's start of 0 takes no value bytes, but a start of 300
    // appears as 2c01 once before the length 32 and twice after it. A length of 0 still takes one
    // byte.
    std::int64_t frames;
    VideoClip clip;
    const char* record;  // head and values, and the cut form's eight 0xff bytes
  } cases[] = {
      {"whole file of 250 frames", 250, {"cut", 0, 250}, "0002100000fa"},
      {"whole file of 70000 frames", 70000, {"cut", 0, 70000}, "0002300000701101"},
      {"frames 0 to 99", 250, {"cut-01", 0, 100}, "010210000864ffffffffffffffff"},
      {"300 frames on, 50 long", 1000, {"cut-02", 300, 50}, "01221022082c01322c012c01ffffffffffffffff"},
      {"a whole-file clip of an empty video", 0, {"cut", 0, 0}, "000210000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Made m;
    make(m, request_of({c.clip}, {{0, 0}}), facts_of(c.frames));
    ASSERT_EQ(m.clips.size(), 1u);
    EXPECT_EQ(m.clips[0]->ctype, 0x262d);
    const Bytes& r = record_of(m.clips[0]);
    EXPECT_EQ(r.substr(0, 4 + c.clip.name.size()), pack_pt_string(c.clip.name));
    // Taking off the 4 + name bytes in front and the 39 + 16 behind leaves the head and values.
    // For "cut" at 250 frames that is 6 bytes of a 68-byte record.
    EXPECT_EQ(hex(r.substr(4 + c.clip.name.size(), r.size() - 4 - c.clip.name.size() - 39 - 16)), c.record);
    // The tail is the template's, then the clip id of the Part's digest.
    EXPECT_EQ(hex(r.substr(r.size() - 55, 39)),
              "feff00000000ffff040004000000000000000000000000000000000000000000000000ffffffff");
    const Bytes digest = ptxtree::sha256_digest("video clip" + request_of({}, {}).seed + c.clip.name +
                                                compat::pack_u32_le(static_cast<std::uint32_t>(c.clip.start)) +
                                                compat::pack_u32_le(static_cast<std::uint32_t>(c.clip.length)));
    // A digest holding the marker byte 'Z' (0x5a) cannot be used as the id unchanged, so the
    // direct comparison is skipped there; derived_ids covers that case.
    if (digest.substr(0, 16).find('Z') == Bytes::npos) {
      EXPECT_EQ(r.substr(r.size() - 16), digest.substr(0, 16));
    }
    // The entry's second part stays five zero bytes.
    EXPECT_EQ(m.clips[0]->parts[1]->data, Bytes(5, '\0'));
  }
}

TEST(ptxtree_video, placement_list) {
  Made m;
  // The input is out of order on purpose. Two placements share frame 500 and are expected by clip
  // index, 0 before 1, although they are given the other way round. The last start is the largest
  // that five bytes hold.
  make(m, request_of({{"cut", 0, 250}, {"cut-01", 10, 30}}, {{500, 1}, {0, 0}, {500, 0}, {0xffffffffffLL, 1}}),
       facts_of(250));
  ASSERT_EQ(m.placements->ctype, 0x1053);
  ASSERT_EQ(m.placements->parts.size(), 5u);
  EXPECT_EQ(m.placements->parts[0]->data, pack_pt_string("Picture") + compat::pack_u32_le(4));
  std::vector<std::string> runs;
  // Part 0 holds the track name and the count, so the placements begin at part 1.
  for (std::size_t k = 1; k < m.placements->parts.size(); ++k) {
    const Node* place = m.placements->parts[k];
    EXPECT_EQ(place->ctype, 0x1051);
    runs.push_back(hex(ptxtree::first_104f_run(*place)->data));
  }
  const std::string rest = "00001003feff00000000ffffffffffffffff0000000000";
  // The clip index is four bytes at offset 2 and the start five bytes at offset 7, both low byte
  // first: 01000000 is clip 1 and f401000000 is frame 500.
  EXPECT_EQ(runs, (std::vector<std::string>{"000000000000000000000000" + rest,
                                            "00000000000000f401000000" + rest,
                                            "00000100000000f401000000" + rest,
                                            "00000100000000ffffffffff" + rest}));
}

// The 52-byte run holds the rate as a double at 0, the frame count at 8, height and width at 24,
// the last write at 28 and the file id from 36 to the end.
TEST(ptxtree_video, file_record) {
  Made m;
  make(m, request_of({{"cut", 0, 3000}}, {{0, 0}}), facts_of(3000, 30000.0 / 1001.0), 0);
  ASSERT_EQ(m.file->ctype, 0x1005);
  const Bytes& facts = m.file->parts[2]->data;
  ASSERT_EQ(facts.size(), 52u);
  double rate = 0;
  std::memcpy(&rate, facts.data(), 8);
  // The comparison is exact: the stored double must be 30 / 1.001 itself, not just a value near
  // it.
  EXPECT_EQ(rate, 30 / 1.001);
  // b80b is 3000 frames. The height comes before the width, each in two bytes: 3804 is 1080 and
  // 8007 is 1920.
  EXPECT_EQ(hex(facts.substr(8, 20)), "b80b0000000000000000000000000000" "38048007");
  EXPECT_EQ(hex(facts.substr(28, 8)), "00803ed5deb19d01");  // a last write at 1970-01-01
  EXPECT_EQ(facts.substr(36).find('Z'), Bytes::npos);
  // An .mp4's 0x1002 is the template's, unchanged.
  Tree fresh;
  // A second tree supplies a template that the call above has not worked on, so the comparison is
  // not between a block and itself.
  const TrackTemplate original = fresh.video_pair_template();
  EXPECT_EQ(ptxtree::serialize_block(*m.file->parts[1]), ptxtree::serialize_block(*original.blocks[7]->parts[1]));

  // The last write in 100-ns units, rounded towards minus infinity.
  const struct {
    std::int64_t ns;
    std::int64_t filetime;
  } times[] = {{1700000000123456789, 133444736001234567}, {-1, 116444735999999999}, {-100, 116444735999999999}};
  // -1 ns and -100 ns both land one unit before 1970. Plain integer division would cut -1 to 0 and
  // give 1970 itself, one unit too late.
  for (const auto& t : times) {
    Made n;
    make(n, request_of({{"cut", 0, 250}}, {{0, 0}}), facts_of(250), t.ns);
    EXPECT_EQ(n.file->parts[2]->data.substr(28, 8), compat::pack_u64_le(static_cast<std::uint64_t>(t.filetime)));
  }
}

TEST(ptxtree_video, mxf_file_record) {
  // Byte 12 is the UMID's length byte: 0x13 is 19 more bytes, 32 in total. The two ids differ in
  // their last byte alone, which shows which one was written where.
  const Bytes material = compat::unhex("060a2b340101010501010d0013" "c8e5cb" "5294713431c8e5cb005294713431c800");
  const Bytes file = compat::unhex("060a2b340101010501010d0013" "c8e5cb" "5294713431c8e5cb005294713431c801");
  MovieFacts f = facts_of(250);
  f.is_mxf = true;
  f.codec = "VC-3";
  f.pattern = "OP1a";
  f.material_package_id = material;
  f.file_package_id = file;
  Made m;
  make(m, request_of({{"cut", 0, 250}}, {{0, 0}}), f);
  const Node* media = m.file->parts[1];
  ASSERT_EQ(media->ctype, 0x1002);
  const Bytes& first = media->parts[0]->data;
  const Bytes& second = media->parts[2]->data;
  // The number's first fields are byte-swapped as 4, 2 and 2 bytes: 52947134 31c8 e5cb becomes
  // 34719452 c831 cbe5. These eight bytes are equal in both ids, so this run cannot tell which id
  // they came from; the second run can, with material before file.
  EXPECT_EQ(hex(first), "00000000000000000000000000000000" "03" "0000000000000000" "2a" "34719452c831cbe5" "000000000000");
  // The UMIDs with their instance and material numbers' first fields in the session's order.
  EXPECT_EQ(hex(second), "00000000000000000000000000000000"
                         "060a2b340101010501010d0013c8e5cb" "34719452c831cbe5005294713431c800"
                         "060a2b340101010501010d0013c8e5cb" "34719452c831cbe5005294713431c801");

  // Sixteen bytes reach past the length byte, so the message shows it as \x13. Twelve bytes end
  // just before it, so the message shows an empty b''.
  MovieFacts short_id = f;
  short_id.file_package_id = file.substr(0, 16);
  MovieFacts cut_id = f;
  cut_id.material_package_id = material.substr(0, 12);
  EXPECT_EQ(testing::failure_of([&] {
              Made n;
              make(n, request_of({{"cut", 0, 250}}, {{0, 0}}), cut_id);
            }),
            "Refuse: a UMID of 12 bytes, length byte b''");
  EXPECT_EQ(testing::failure_of([&] {
              Made n;
              make(n, request_of({{"cut", 0, 250}}, {{0, 0}}), short_id);
            }),
            "Refuse: a UMID of 16 bytes, length byte b'\\x13'");
  MovieFacts extended = f;
  // The size is still 32 here, so the length byte is what causes the refusal. 0x33 prints as the
  // character 3.
  extended.material_package_id[12] = 0x33;
  EXPECT_EQ(testing::failure_of([&] {
              Made n;
              make(n, request_of({{"cut", 0, 250}}, {{0, 0}}), extended);
            }),
            "Refuse: a UMID of 32 bytes, length byte b'3'");
  EXPECT_EQ(testing::failure_of([&] {
              Made n;
              // These two cases call video_clip_blocks directly, because make would replace the
              // altered template with a new one.
              n.set = n.tree.video_pair_template();
              n.set.blocks[7]->parts[1]->parts[0]->data[16] = 1;
              const VideoTrackRequest r = request_of({{"cut", 0, 250}}, {{0, 0}});
              n.tree.video_clip_blocks(n.set.blocks, r, f, 0, 1, kPrefix, "", n.placements, n.clips, n.file);
            }),
            std::string("Refuse: ") + kPrefix + ": 0x1002 is not the .mp4's form the template holds");
  EXPECT_EQ(testing::failure_of([&] {
              Made n;
              n.set = n.tree.video_pair_template();
              n.set.blocks[7]->parts[1]->parts[2]->data.pop_back();
              const VideoTrackRequest r = request_of({{"cut", 0, 250}}, {{0, 0}});
              n.tree.video_clip_blocks(n.set.blocks, r, f, 0, 1, kPrefix, "", n.placements, n.clips, n.file);
            }),
            std::string("Refuse: ") + kPrefix + ": 0x1002's runs are not 40 and 80 bytes");
}

// Clip and file ids never hold the block marker byte, never occur in the session and differ
// from each other, even where the digest alone would give such an id.
TEST(ptxtree_video, derived_ids) {
  // Clip names whose digest holds the byte 0x5a.
  std::vector<VideoClip> clips;
  // About one 16-byte digest in sixteen holds a given byte value, so three names turn up long
  // before the limit. The limit keeps the loop finite, and the assertion below reports a search
  // that falls short.
  for (int n = 1; clips.size() < 3 && n < 1000; ++n) {
    const VideoClip clip{compat::format("cut-%02d", n), n, 10};
    const Bytes digest = ptxtree::sha256_digest("video clip" + request_of({}, {}).seed + clip.name +
                                                compat::pack_u32_le(n) + compat::pack_u32_le(10));
    if (digest.substr(0, 16).find('Z') != Bytes::npos) clips.push_back(clip);
  }
  ASSERT_EQ(clips.size(), 3u);
  // A session already holding the file id the digest would give.
  const Bytes file_digest = ptxtree::sha256_digest("video file" + request_of({}, {}).seed).substr(0, 16);
  // The digest's own answer is placed inside the session bytes, which forces the file id to be
  // something else.
  const Bytes session = "before" + file_digest + "after";
  Made m;
  make(m, request_of(clips, {{0, 0}}), facts_of(250), 0, session);
  std::vector<Bytes> ids;
  for (const Node* c : m.clips) ids.push_back(record_of(c).substr(record_of(c).size() - 16));
  // The file id goes in last, which is why ids.back() below is the one compared with the digest.
  ids.push_back(m.file->parts[2]->data.substr(36));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i].size(), 16u);
    EXPECT_EQ(ids[i].find('Z'), Bytes::npos);
    EXPECT_EQ(session.find(ids[i]), Bytes::npos);
    for (std::size_t k = i + 1; k < ids.size(); ++k) EXPECT_NE(ids[i], ids[k]);
  }
  EXPECT_NE(ids.back(), file_digest);
}

TEST(ptxtree_video, refusals) {
  const std::string p = kPrefix;
  EXPECT_EQ(testing::failure_of([] {
              Made m;
              // The shift is done in 64 bits because an int cannot be shifted by 40. 2 to the 40th
              // is one more than a five-byte start can hold.
              make(m, request_of({{"cut", 0, 250}}, {{std::int64_t{1} << 40, 0}}), facts_of(250));
            }),
            "Refuse: " + p + ": a start of 1099511627776 frames");
  EXPECT_EQ(testing::failure_of([] {
              Made m;
              make(m, request_of({{"cut", 0, 250}}, {{-1, 0}}), facts_of(250));
            }),
            "Refuse: " + p + ": a start of -1 frames");
  EXPECT_EQ(testing::failure_of([] {
              Made m;
              make(m, request_of({{"cut", -1, 250}}, {{0, 0}}), facts_of(250));
            }),
            "Crash: struct.error: 'I' format requires 0 <= number <= 4294967295");
  EXPECT_EQ(testing::failure_of([] {
              Made m;
              MovieFacts f = facts_of(250);
              f.width = 70000;
              make(m, request_of({{"cut", 0, 250}}, {{0, 0}}), f);
            }),
            "Crash: struct.error: 'H' format requires 0 <= number <= 65535");

  // The template's file blocks changed one way at a time.
  const struct {
    const char* name;
    std::size_t block;
    // Byte offsets follow from the template's 15-character names: 4 + 15 = 19 is the first byte
    // after the name. In the clip record that is the form byte, 21 the length's byte count and 24
    // the length, where fb makes 251. In the placement list, 19 is the count.
    std::function<void(Tree&, Node&)> change;
    std::string outcome;
  } cases[] = {
      {"two clip records", 6, [](Tree& t, Node& b) { b.parts.push_back(t.clone_block(*b.parts[0])); },
       "Refuse: " + p + ": 2 0x2628 in the clip"},
      {"another clip name", 6, [](Tree&, Node& b) { b.parts[0]->parts[0]->data[8] = 'X'; },
       "Refuse: " + p + ": the clip is not a whole video file's"},
      {"a cut clip", 6, [](Tree&, Node& b) { b.parts[0]->parts[0]->data[19] = 1; },
       "Refuse: " + p + ": the clip is not a whole video file's"},
      {"a length of five bytes", 6, [](Tree&, Node& b) { b.parts[0]->parts[0]->data[21] = 0x50; },
       "Refuse: " + p + ": the clip's length is not a count of bytes"},
      {"a length of 251", 6, [](Tree&, Node& b) { b.parts[0]->parts[0]->data[24] = '\xfb'; },
       "Refuse: " + p + ": the template's clip is not its 250 frames"},
      {"a short record", 6, [](Tree&, Node& b) { b.parts[0]->parts[0]->data.resize(40); },
       "Refuse: " + p + ": the clip's record is too short"},
      {"a list of two placements", 5, [](Tree&, Node& b) { b.parts[0]->data[19] = 2; },
       "Refuse: " + p + ": 0x1053 is not one track's list of one placement"},
      {"no placement", 5, [](Tree&, Node& b) { b.parts.pop_back(); }, "Refuse: " + p + ": 0 0x1051"},
      {"a placement of clip 1", 5, [](Tree&, Node& b) { b.parts[1]->parts[0]->parts[0]->data[2] = 1; },
       "Refuse: " + p + ": the placement is not clip 0 at 0"},
      {"a file record of entry 2", 7, [](Tree&, Node& b) { b.parts[0]->data[0] = 2; },
       "Refuse: " + p + ": the file record does not name entry 1 of the path tree"},
      {"no 0x1002", 7, [](Tree&, Node& b) { b.parts.erase(b.parts.begin() + 1); }, "Refuse: " + p + ": 0 0x1002"},
      {"a 51-byte run", 7, [](Tree&, Node& b) { b.parts[2]->data.pop_back(); },
       "Refuse: " + p + ": the file record's runs are not 4 and 52 bytes"},
      {"251 frames", 7, [](Tree&, Node& b) { b.parts[2]->data[8] = '\xfb'; },
       "Refuse: " + p + ": the template's file record is not its 25 fps, 250 frames, 1280 x 720 video"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::failure_of([&] {
                Made m;
                m.set = m.tree.video_pair_template();
                // The change is made to a newly fetched template in each case, so no case sees
                // another's damage and the outcome belongs to one change.
                c.change(m.tree, *m.set.blocks[c.block]);
                const VideoTrackRequest r = request_of({{"cut", 0, 250}}, {{0, 0}});
                m.tree.video_clip_blocks(m.set.blocks, r, facts_of(250), 0, 1, kPrefix, "", m.placements, m.clips,
                                         m.file);
              }),
              c.outcome);
  }
}

TEST(ptxtree_video, snap_picture_rate) {
  const struct {
    // Rates within rounding distance of 24, 30 or 60 over 1.001 become that exact quotient. 29.97
    // is about 0.00003 away from 30 / 1.001 and stays as it is, and 25.0000001 is not pulled to
    // 25.
    double rate, stored;
  } cases[] = {
      {30000.0 / 1001.0, 30 / 1.001}, {29.97002997, 30 / 1.001}, {59.94005994, 60 / 1.001},
      {24000.0 / 1001.0, 24 / 1.001}, {25.0, 25.0},              {25.0000001, 25.0000001},
      {29.97, 29.97},                 {23.976, 23.976},          {0.0, 0.0},
      {2997.0 / 100.0, 29.97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(compat::repr_float(c.rate));
    EXPECT_EQ(snap_picture_rate(c.rate), c.stored);
  }
  // NaN compares unequal to itself, so it needs isnan and cannot be a row in the table.
  EXPECT_TRUE(std::isnan(snap_picture_rate(std::nan(""))));
  // A rate far beyond any integer type's range has to come back unchanged, so a
  // nearest-whole-number step must cope with its size.
  EXPECT_EQ(snap_picture_rate(1e300), 1e300);
}

}  // namespace
}  // namespace korrin
