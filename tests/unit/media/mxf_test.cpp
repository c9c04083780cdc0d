// The MXF reader and the movie probe: DNxHD and MPEG-2 files made by ffmpeg at test time, and
// header metadata written by hand for the forms ffmpeg does not write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"
#include "support/media_tools.h"
#include "support/memory_machine.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::be16;
using testing::be32;
using testing::be64;
using testing::MemorySrc;

// ---------------------------------------------------------------------------------------------
// Hand-made header metadata.

const Bytes kPartitionKey = compat::unhex("060e2b34020501010d01020101020400");
const Bytes kOp1a = compat::unhex("060e2b34040101010d01020101010900");
const Bytes kOpAtom = compat::unhex("060e2b34040101020d01020110030000");
const Bytes kPictureDef = compat::unhex("060e2b34040101010103020201000000");
const Bytes kSoundDef = compat::unhex("060e2b34040101010103020202000000");
const Bytes kDnxCoding = compat::unhex("060e2b34040101010401020271010000");
const Bytes kMpeg2Coding = compat::unhex("060e2b34040101030401020201040300");
const Bytes kEssenceKey = compat::unhex("060e2b34010201010d01030115010500");

// Builds the 16-byte key of a metadata set: 14 fixed bytes, the kind, then a zero. Fixtures here
// differ by the kind alone, such as 0x36 for the material package and 0x3b for a track, so a
// changed prefix would alter every set at once.
Bytes set_key(std::uint8_t kind) {
  return compat::unhex("060e2b34025301010d0101010101") + Bytes(1, static_cast<char>(kind)) + Bytes(1, '\0');
}

// A KLV packet with a 4-byte long-form length, as MXF writers use.
Bytes klv(const Bytes& key, const Bytes& value) {
  // The byte 0x83 announces three length bytes, which is why the top byte of be32 is dropped. A
  // value must therefore stay below 16 MiB: the 4194304-byte fill used further down encodes as 40
  // 00 00 and fits, while a larger one would silently lose its high bits.
  return key + "\x83" + be32(static_cast<std::uint32_t>(value.size())).substr(1) + value;
}
Bytes item(std::uint16_t tag, const Bytes& value) {
  // Inside a set each item has a 2-byte tag and a 2-byte length, so a value can't exceed 65535
  // bytes. An empty value still yields a 4-byte item with length 0, which is not the same as
  // leaving the tag out: the first gives an empty codec, the second is refused.
  return be16(tag) + be16(static_cast<std::uint32_t>(value.size())) + value;
}
// One letter repeated 16 times serves as an InstanceUID. The letters are the links between sets: a
// reference resolves when some set carries the same letter under tag 0x3c0a.
Bytes uid(char c) { return Bytes(16, c); }
// A package id has 32 bytes, 13 fixed and 19 copies of the letter. Lower-case letters keep these
// ids apart from the InstanceUIDs, so a reader that returned the wrong one would be noticed.
Bytes umid(char c) { return compat::unhex("060a2b340101010501010d0013") + Bytes(19, c); }
// A batch opens with the item count and the item size, 8 bytes in all, and the ids follow. The
// size is fixed at 16, so each id passed in must come from uid().
Bytes batch(const std::vector<Bytes>& ids) {
  Bytes out = be32(static_cast<std::uint32_t>(ids.size())) + be32(16);
  for (const Bytes& id : ids) out += id;
  return out;
}
// The casts keep the two's complement bits, so a numerator of -25 is stored as 0xffffffe7 and must
// be read back as signed for the negative-rate refusal to name -25/1.
Bytes rate(std::int32_t n, std::int32_t d) {
  return be32(static_cast<std::uint32_t>(n)) + be32(static_cast<std::uint32_t>(d));
}

// The pattern label has to begin at byte 64 of the value, behind the zeros. The two words after it
// have the shape of an empty batch: count 0, item size 16. With its 88-byte value the whole packet
// takes 108 bytes.
Bytes partition(const Bytes& op_label) { return klv(kPartitionKey, Bytes(64, '\0') + op_label + be32(0) + be32(16)); }
Bytes material(const std::vector<Bytes>& tracks, const Bytes& package = umid('m')) {
  return klv(set_key(0x36), item(0x3c0a, uid('M')) + item(0x4401, package) + item(0x4403, batch(tracks)));
}
// The track holds no length and no kind of its own. Both come from the set whose InstanceUID is
// the `sequence` letter, so a track is complete only together with a matching sequence().
Bytes track(char id, char sequence, const Bytes& edit_rate) {
  return klv(set_key(0x3b), item(0x3c0a, uid(id)) + item(0x4b01, edit_rate) + item(0x4803, uid(sequence)));
}
// The definition label is what makes the track that points here a picture or a sound track. The
// duration is written as 64 bits and counts units of that track's edit rate.
Bytes sequence(char id, const Bytes& definition, std::int64_t duration) {
  return klv(set_key(0x0f), item(0x3c0a, uid(id)) + item(0x0201, definition) +
                                item(0x0202, be64(static_cast<std::uint64_t>(duration))));
}
// Tag 0x4701 links to the descriptor and marks the package as a file source package; without it
// the package is not counted as one. The link goes to 'D' whatever the package's own letter is.
Bytes source(char id, bool with_descriptor, const Bytes& package = umid('f')) {
  return klv(set_key(0x37), item(0x3c0a, uid(id)) + item(0x4401, package) +
                                (with_descriptor ? item(0x4701, uid('D')) : Bytes()));
}
// Width goes under 0x3203 and height under 0x3202, the reverse of their numeric order. Swapping
// the tags would exchange 1920 and 1080 in the facts.
Bytes cdci(char id, const Bytes& coding, std::uint32_t width = 1920, std::uint32_t height = 1080) {
  return klv(set_key(0x28), item(0x3c0a, uid(id)) + item(0x3201, coding) + item(0x3203, be32(width)) +
                                item(0x3202, be32(height)));
}

// The header of a well-formed file: one material package with a picture and a sound track, one
// CDCI descriptor, a file source package and a second source package without descriptor.
struct Header {
  Bytes op = kOp1a;
  // Applies to the picture track alone; file_of() fixes the sound track at 48000/1.
  Bytes edit_rate = rate(25, 1);
  std::int64_t duration = 250;
  // Empty bytes leave the item in place with length 0, which the reader reports as an empty codec.
  Bytes coding = kDnxCoding;
  Bytes extra;  // further packets before the essence
};
// The letters form the chain the reader follows: the material package lists T and A, T leads to
// sequence S and A to Q, and source F leads to descriptor D. Sound has 480000 units against 250
// picture frames, so following the wrong track would show in the result. `extra` comes after these
// sets, which lets a test override or add to them, and before the essence, where the walk ends.
Bytes file_of(const Header& h) {
  return partition(h.op) + klv(compat::unhex("060e2b34020501010d01020101050100"), "primer") +
         material({uid('T'), uid('A')}) + track('T', 'S', h.edit_rate) + sequence('S', kPictureDef, h.duration) +
         track('A', 'Q', rate(48000, 1)) + sequence('Q', kSoundDef, 480000) + source('F', true) +
         source('P', false, umid('p')) + cdci('D', h.coding) + h.extra + klv(kEssenceKey, "frames");
}

// The path matters although the bytes are in memory: its extension decides which reader gets them.
// The same bytes named .mov go to the MP4 reader.
MovieFacts probe(std::string_view path, Bytes bytes) {
  MemorySrc src(std::move(bytes));
  return mxf::probe(path, src);
}

// Turns a probe into one comparable string. A damaged file and an internal error get different
// prefixes, so the tests can tell which of the two kinds left the probe; an exception of another
// type escapes and fails the test.
std::string outcome(std::string_view path, Bytes bytes) {
  try {
    const MovieFacts f = probe(path, std::move(bytes));
    // Empty fields keep their separators: a missing codec gives a leading space, and an MP4, which
    // has no pattern, gives two spaces after the codec.
    return compat::format("%s %s %s %ld", f.codec, f.pattern, compat::repr_float(f.frame_rate), f.frame_count);
  } catch (const av::MovieUnread& u) {
    return "MovieUnread: " + u.message;
  } catch (const ex::Crash& c) {
    return "Crash: " + c.message;
  }
}

// Every expected value can be traced to one set. The file package id is that of F, not of P,
// because F alone carries the descriptor link, and the 250 frames come from sequence S rather than
// from the sound's 480000.
TEST(mxf, well_formed_header) {
  const MovieFacts f = probe("D:\\Film\\cut.mxf", file_of(Header()));
  EXPECT_TRUE(f.is_mxf);
  EXPECT_EQ(f.codec, "VC-3");
  EXPECT_EQ(f.pattern, "OP1a");
  EXPECT_EQ(f.material_package_id, umid('m'));
  EXPECT_EQ(f.file_package_id, umid('f'));
  EXPECT_EQ(f.frame_rate, 25.0);
  EXPECT_EQ(f.frame_count, 250);
  EXPECT_EQ(f.width, 1920u);
  EXPECT_EQ(f.height, 1080u);
}

TEST(mxf, header_forms) {
  Header ntsc;
  ntsc.edit_rate = rate(30000, 1001);
  Header atom;
  atom.op = kOpAtom;
  Header other_op;
  // The bytes 02 03 near the end of this label reappear in the expected name "OP 0203", the form
  // used for a pattern without a name of its own.
  other_op.op = compat::unhex("060e2b34040101010d01020102030000");
  Header mpeg2;
  // No short name is expected for this label: the codec becomes its 32 hex digits, so an unknown
  // coding is still reported rather than refused.
  mpeg2.coding = kMpeg2Coding;
  Header no_coding;
  no_coding.coding = Bytes();
  // A set repeated with the same InstanceUID keeps its place and takes the last contents.
  Header repeated;
  // Being in `extra`, this set is read after the first S, so its 99 frames replace the 250. Had
  // the reader kept the first, the outcome would still say 250.
  repeated.extra = sequence('S', kPictureDef, 99);
  // A Multiple Descriptor around the CDCI descriptor: still one picture descriptor.
  Header multiple;
  // The wrapper's kind 0x44 must not be counted as a picture descriptor, unlike the 0x29 set in
  // the refusals, which makes the count two.
  multiple.extra = klv(set_key(0x44), item(0x3c0a, uid('X')) + item(0x3f01, batch({uid('D')})));
  // Sets that are neither kept nor essence (an index table, a fill item) are skipped.
  Header skipped;
  skipped.extra = klv(compat::unhex("060e2b34025301010d01020101100100"), "index") +
                  klv(compat::unhex("060e2b34010101020301021001000000"), "fill") +
                  klv(set_key(0x2f), item(0x3c0a, uid('Y')));

  // In the .mov row the MP4 reader takes the first four key bytes, 06 0e 2b 34, as a box size,
  // which is 101591860, and the next four as the box type. That explains the numbers in the
  // expected message.
  const struct {
    const char* name;
    std::string path;
    Bytes bytes;
    const char* outcome;
  } cases[] = {
      {"30000/1001", "a.mxf", file_of(ntsc), "VC-3 OP1a 29.97002997002997 250"},
      {"OP-Atom", "a.mxf", file_of(atom), "VC-3 OP-Atom 25.0 250"},
      {"another pattern", "a.mxf", file_of(other_op), "VC-3 OP 0203 25.0 250"},
      {"MPEG-2 coding", "a.mxf", file_of(mpeg2), "060e2b34040101030401020201040300 OP1a 25.0 250"},
      {"no coding label", "a.mxf", file_of(no_coding), " OP1a 25.0 250"},
      {"repeated set", "a.mxf", file_of(repeated), "VC-3 OP1a 25.0 99"},
      {"multiple descriptor", "a.mxf", file_of(multiple), "VC-3 OP1a 25.0 250"},
      {"skipped packets", "a.mxf", file_of(skipped), "VC-3 OP1a 25.0 250"},
      {"capital extension", "D:\\A.MXF", file_of(Header()), "VC-3 OP1a 25.0 250"},
      {"only the extension", ".mxf", file_of(Header()), "VC-3 OP1a 25.0 250"},
      {"an MXF named .mov", "a.mov", file_of(Header()),
       "MovieUnread: a box b'\\x02\\x05\\x01\\x01' of size 101591860 does not fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.path, c.bytes), c.outcome);
  }
}

// The files are put together from parts so that each lacks or doubles one thing. Missing items and
// short buffers surface as MovieUnread, not as Crash, since they are signs of a damaged file.
TEST(mxf, refusals) {
  const Bytes part = partition(kOp1a);
  const Bytes picture = track('T', 'S', rate(25, 1)) + sequence('S', kPictureDef, 250);
  const Bytes rest = source('F', true) + cdci('D', kDnxCoding);
  Header zero_rate;
  zero_rate.edit_rate = rate(0, 1);
  Header negative;
  negative.edit_rate = rate(-25, 1);
  Header no_frames;
  no_frames.duration = 0;
  Header short_rate;
  // Seven bytes instead of eight: the item itself is well formed, so the failure comes when the
  // two 32-bit halves are unpacked.
  short_rate.edit_rate = rate(25, 1).substr(0, 7);
  Header two_descriptors;
  two_descriptors.extra = klv(set_key(0x29), item(0x3c0a, uid('R')));
  Header two_file_sources;
  two_file_sources.extra = source('G', true);
  // A missing item is reported by its tag in decimal: 0x0202 gives 514 here, and the cases below
  // give 12803 for 0x3203, 17409 for 0x4401 and 17411 for 0x4403.
  const Bytes no_duration = part + material({uid('T')}) + track('T', 'S', rate(25, 1)) +
                            klv(set_key(0x0f), item(0x3c0a, uid('S')) + item(0x0201, kPictureDef)) + rest;
  const Bytes no_width = part + material({uid('T')}) + picture + source('F', true) +
                         klv(set_key(0x28), item(0x3c0a, uid('D')) + item(0x3202, be32(10)));
  // P has no descriptor link and would not be chosen as the file source package, yet its missing
  // id is enough to refuse the file.
  const Bytes no_package = part + material({uid('T')}) + picture + rest +
                           klv(set_key(0x37), item(0x3c0a, uid('P')));
  // One byte less than the count and item size that open a batch, so unpacking fails before an id
  // is looked at.
  const Bytes short_batch =
      part + klv(set_key(0x36), item(0x3c0a, uid('M')) + item(0x4401, umid('m')) + item(0x4403, "1234567")) + rest;
  const Bytes no_tracks = part + klv(set_key(0x36), item(0x3c0a, uid('M')) + item(0x4401, umid('m'))) + rest;
  // The sets stand after the first essence element: the walk never sees them.
  const Bytes after_essence = part + klv(kEssenceKey, "frames") + material({uid('T')}) + picture + rest;

  // Two rows show how references resolve. A batch naming T twice counts as two picture tracks, so
  // repeats are not merged. A batch naming Q, which no set here carries, is passed over and ends
  // as "no picture track" rather than as an error of its own.
  const struct {
    const char* name;
    Bytes bytes;
    const char* outcome;
  } cases[] = {
      {"empty", "", "MovieUnread: not an MXF file (no header partition pack at its start)"},
      {"another key first", kEssenceKey + Bytes(40, '\0'),
       "MovieUnread: not an MXF file (no header partition pack at its start)"},
      {"the key alone", kPartitionKey, "MovieUnread: index out of range"},
      {"a length of 9 bytes", kPartitionKey + "\x89" + Bytes(100, '\0'), "MovieUnread: a KLV length of 9 bytes"},
      {"a length of 0 bytes", kPartitionKey + "\x80" + Bytes(100, '\0'), "MovieUnread: a KLV length of 0 bytes"},
      {"no pattern label", klv(kPartitionKey, Bytes(64, '\0') + uid('x')),
       "MovieUnread: the header partition names no operational pattern (78787878787878787878787878787878)"},
      {"a short pattern label", klv(kPartitionKey, Bytes(66, '\0')),
       "MovieUnread: the header partition names no operational pattern (0000)"},
      {"no material package", part + picture + rest, "MovieUnread: 0 material package(s), not one"},
      {"two material packages", part + material({uid('T')}) + klv(set_key(0x36), item(0x3c0a, uid('N'))) + picture + rest,
       "MovieUnread: 2 material package(s), not one"},
      {"no source package", part + material({uid('T')}) + picture + cdci('D', kDnxCoding),
       "MovieUnread: no source package"},
      {"two picture tracks", part + material({uid('T'), uid('T')}) + picture + rest,
       "MovieUnread: more than one picture track"},
      {"no picture track", part + material({uid('Q')}) + picture + rest,
       "MovieUnread: no picture track in the material package"},
      {"two descriptors", file_of(two_descriptors), "MovieUnread: 2 picture descriptor(s), not one"},
      {"no descriptor", part + material({uid('T')}) + picture + source('F', true),
       "MovieUnread: 0 picture descriptor(s), not one"},
      {"rate 0/1", file_of(zero_rate), "MovieUnread: a picture track of rate 0/1 and 250 frames"},
      {"a negative rate", file_of(negative), "MovieUnread: a picture track of rate -25/1 and 250 frames"},
      {"no frames", file_of(no_frames), "MovieUnread: a picture track of rate 25/1 and 0 frames"},
      {"two file source packages", file_of(two_file_sources), "MovieUnread: 2 file source package(s), not one"},
      {"an edit rate of 7 bytes", file_of(short_rate), "MovieUnread: unpack requires a buffer of 8 bytes"},
      {"no duration", no_duration, "MovieUnread: 514"},
      {"no stored width", no_width, "MovieUnread: 12803"},
      {"a source package without id", no_package, "MovieUnread: 17409"},
      {"no tracks", no_tracks, "MovieUnread: 17411"},
      {"a tracks batch of 7 bytes", short_batch, "MovieUnread: unpack_from requires a buffer of at least 8 bytes"},
      {"sets after the essence", after_essence, "MovieUnread: 0 material package(s), not one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome("a.mxf", c.bytes), c.outcome);
  }
}

// A header partition longer than the 4 MiB read: the packet cut by the read ends the walk, and
// the sets after it are not seen.
TEST(mxf, header_past_the_read) {
  // The fill stands behind the sets here and in front of them in `late`. The size is the same, so
  // the position alone decides between a measured file and a refused one.
  Header h;
  h.extra = klv(compat::unhex("060e2b34010101020301021001000000"), Bytes(4194304, '\0'));
  EXPECT_EQ(outcome("a.mxf", file_of(h)), "VC-3 OP1a 25.0 250");
  const Bytes part = partition(kOp1a);
  const Bytes late = part + klv(compat::unhex("060e2b34010101020301021001000000"), Bytes(4194304, '\0')) +
                     material({uid('T')}) + track('T', 'S', rate(25, 1)) + sequence('S', kPictureDef, 250) +
                     source('F', true) + cdci('D', kDnxCoding);
  EXPECT_EQ(outcome("a.mxf", late), "MovieUnread: 0 material package(s), not one");
}

// A hostile tracks batch of four thousand million empty items costs no more than two.
TEST(mxf, huge_item_count) {
  // With an item size of 0, the count times the size is 0 bytes, so the 8-byte batch isn't cut
  // short and length checks can't stop it. The empty ids match no set, hence the ordinary "no
  // picture track".
  const Bytes huge = be32(0xffffffffu) + be32(0);
  const Bytes bytes = partition(kOp1a) +
                      klv(set_key(0x36), item(0x3c0a, uid('M')) + item(0x4401, umid('m')) + item(0x4403, huge)) +
                      source('F', true) + cdci('D', kDnxCoding);
  EXPECT_EQ(outcome("a.mxf", bytes), "MovieUnread: no picture track in the material package");
}

// Below 0x80 the byte is the length itself; otherwise its low seven bits say how many length bytes
// follow. For 82 01 02 at offset 2 the length is 0x0102 = 258 and the value starts at 2 + 1 + 2 =
// 5. In the cut case value_at is still 5, past the 3 bytes present, so a caller must check it
// against the buffer.
TEST(mxf, klv_length) {
  const struct {
    Bytes bytes;
    std::uint64_t offset, length, value_at;
  } cases[] = {
      {"\x05", 0, 5, 1},
      {"\x7f", 0, 127, 1},
      {"xx\x82\x01\x02", 2, 258, 5},
      {"\x88\x01\x02\x03\x04\x05\x06\x07\x08", 0, 0x0102030405060708u, 9},
      {"\x84\x01\x02", 0, 0x0102, 5},  // cut by the end: the bytes present
  };
  for (const auto& c : cases) {
    const mxf::KlvLength k = mxf::klv_length(c.bytes, c.offset);
    EXPECT_EQ(k.length, c.length);
    EXPECT_EQ(k.value_at, c.value_at);
  }
  // An offset at the very end leaves no length byte to read. Called directly, the function raises
  // IndexError; through the probe the same condition arrives as MovieUnread, as for the key alone
  // in the refusals.
  EXPECT_EQ(testing::failure_of([] { mxf::klv_length("\x05", 1); }), "Crash: IndexError: index out of range");
  try {
    mxf::klv_length("\x80", 0);
    // Without this line a call that returned normally would let the test pass.
    ADD_FAILURE();
  } catch (const mxf::Refuse& r) {
    EXPECT_EQ(r.message, "a KLV length of 0 bytes");
  }
}

// Internal errors of other kinds than a damaged file's pass through the probe unchanged.
TEST(mxf, errors_passed_on) {
  // An MP4 whose video track has no stts, and one whose sample delta is 0.
  const auto movie = [](bool stts, std::uint32_t delta) {
    using testing::box;
    using testing::full;
    const std::string entry = box("avc1", std::string(6, '\0') + be16(1) + std::string(16, '\0') + be16(8) + be16(8));
    const std::string stbl = box("stbl", box("stsd", full(0, be32(1) + entry)) +
                                             (stts ? box("stts", full(0, be32(1) + be32(1) + be32(delta))) : ""));
    const std::string mdia = box("mdia", box("mdhd", full(0, std::string(8, '\0') + be32(25) + be32(25))) +
                                             box("hdlr", full(0, be32(0) + "vide" + std::string(12, '\0'))) +
                                             box("minf", stbl));
    // The movie lasts 1000/1000 = 1 second, which at 25 frames a second gives the 25 frames
    // expected below. With its stts box the moov comes to 204 bytes, the size named when it is
    // cut.
    return box("moov", box("mvhd", full(0, std::string(8, '\0') + be32(1000) + be32(1000))) + box("trak", mdia));
  };
  EXPECT_EQ(outcome("a.mp4", movie(false, 1)), "Crash: TypeError: 'NoneType' object is not subscriptable");
  EXPECT_EQ(outcome("a.mp4", movie(true, 0)), "Crash: ZeroDivisionError: float division by zero");
  EXPECT_EQ(outcome("a.mp4", movie(true, 1)), "avc1  25.0 25");
  // A read cut short inside the MP4 reader is a damaged file's error.
  EXPECT_EQ(outcome("a.mp4", movie(true, 1).substr(0, 40) + "abc"),
            "MovieUnread: a box b'moov' of size 204 does not fit");
}

// ---------------------------------------------------------------------------------------------
// Files made by ffmpeg.

TEST(mxf, ffmpeg_files) {
  testing::TempDir dir;
  const std::vector<std::string> dnx = {"-f", "lavfi", "-i", "testsrc=size=256x128:rate=25", "-frames:v", "3",
                                        "-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"};
  struct Case {
    const char* file;
    std::vector<std::string> extra;
    const char* outcome;
  };
  const Case cases[] = {
      {"op1a.mxf", {}, "VC-3 OP1a 25.0 3"},
      {"atom.mxf", {"-f", "mxf_opatom"}, "VC-3 OP-Atom 25.0 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = dnx;
    // Appended after the shared options, so both files hold the same three frames and differ in
    // the container alone.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto path = dir.path() / c.file;
    ASSERT_TRUE(testing::ffmpeg(args, path));
    const Bytes bytes = testing::read_file(path);
    EXPECT_EQ(outcome(c.file, bytes), c.outcome);
    const MovieFacts f = probe(c.file, bytes);
    EXPECT_EQ(f.width, 256u);
    EXPECT_EQ(f.height, 128u);
    // The sizes are asserted, not merely expected, because byte 12 is indexed just below.
    ASSERT_EQ(f.material_package_id.size(), 32u);
    ASSERT_EQ(f.file_package_id.size(), 32u);
    EXPECT_EQ(f.material_package_id[12], '\x13');
    // The hand-made ids differ by construction; here the check is that the reader does not return
    // one package's id for both in a real file.
    EXPECT_NE(f.material_package_id, f.file_package_id);
  }

  // ffmpeg writes MPEG-2 in MXF with an MPEG video descriptor, a kind the reader does not keep:
  // the file has no picture descriptor it knows.
  const auto mpeg2 = dir.path() / "mpeg2.mxf";
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30000/1001", "-frames:v", "3", "-c:v",
                               "mpeg2video"},
                              mpeg2));
  EXPECT_EQ(outcome("mpeg2.mxf", testing::read_file(mpeg2)), "MovieUnread: 0 picture descriptor(s), not one");

  // An MP4 through the movie probe: the MP4 reader's facts, no pattern and no ids.
  const auto mp4 = dir.path() / "clip.mp4";
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "5", "-c:v",
                               "libx264", "-pix_fmt", "yuv420p"},
                              mp4));
  const MovieFacts v = probe("C:\\clip.mp4", testing::read_file(mp4));
  EXPECT_FALSE(v.is_mxf);
  EXPECT_EQ(v.codec, "avc1");
  EXPECT_EQ(v.pattern, "");
  EXPECT_EQ(v.material_package_id, "");
  EXPECT_EQ(v.frame_count, 5);
  EXPECT_EQ(v.width, 64u);
}

// Every cut of a real MXF file is measured or refused as a damaged file, never read past.
TEST(mxf, every_cut_of_a_real_file) {
  testing::TempDir dir;
  const auto path = dir.path() / "cut.mxf";
  ASSERT_TRUE(testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=256x128:rate=25", "-frames:v", "1", "-c:v",
                               "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"},
                              path));
  const Bytes bytes = testing::read_file(path);
  // Each cut copies and parses its prefix again, so the work grows with the square of the limit.
  // At 8192 bytes the copies add up to about 33.5 MB.
  const std::size_t header = std::min<std::size_t>(bytes.size(), 8192);
  for (std::size_t n = 0; n <= header; ++n) {
    const std::string result = outcome("cut.mxf", bytes.substr(0, n));
    // rfind with position 0 matches at the start alone, so npos means the result lacks the Crash
    // prefix. Measured and MovieUnread both pass, because where the header becomes complete
    // depends on what ffmpeg wrote.
    EXPECT_EQ(result.rfind("Crash: ", 0), std::string::npos) << n << " bytes: " << result;
  }
}

}  // namespace
}  // namespace korrin
