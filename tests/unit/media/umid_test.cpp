// A new file's identities: the derived GUIDs, file id and UMID, the ids a file carries, the
// search of a free file number, and the session's byte order of a UMID.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_umid.h"
#include "support/failure.h"
#include "support/memory_machine.h"

namespace korrin {
namespace {

using compat::hex;
using compat::unhex;

using testing::failure_of;

constexpr std::uint32_t kTag = 0x01020305;

// A numbered id as the session holds it: 2a 00 00 00, the tag, the number.
Bytes id_bytes(std::uint32_t tag, std::uint32_t number) {
  return compat::pack_u32_le(42) + compat::pack_u32_le(tag) + compat::pack_u32_le(number);
}

// A session whose greatest save id is (9, kTag) and which uses the numbers 10 and 11.
// The index's session bytes are a view: they stay here for the length of the run.
const Bytes& session_bytes() {
  static const Bytes bytes = "head" + Bytes(4, '\0') + id_bytes(kTag, 9) + id_bytes(kTag, 10) +
                             id_bytes(kTag, 11) + "tail";
  return bytes;
}

ClipIndex session_index() {
  ClipIndex index;
  index.session_bytes = session_bytes();
  index.save_ids = {{7, 0x11223344}, {9, 0x01020304}, {9, kTag}, {2, 0xffffffff}};
  return index;
}

AudioProbe wav_probe() {
  AudioProbe probe;
  probe.path = "/Volumes/Media/Audio/Take.wav";
  probe.frames = 480;
  return probe;
}

TEST(umid, invented_identities) {
  testing::MemoryFs fs;
  testing::MemoryMachine machine(fs);
  const ClipIndex index = session_index();
  const FileIdentity id = wav_umid(machine, index, wav_probe(), "session-in", "", 0);
  // SHA-256 of (SHA-256 of the seed text, the case-folded path, the frames and the counter as
  // 8 bytes each) and the derivation counter 0, 1, 2, 3.
  EXPECT_EQ(hex(id.guid_a), "e378cbd331d7464f98a22c9c9ea12896");
  EXPECT_EQ(hex(id.guid_b), "db3e719772c52c4ab6546466778262ba");
  EXPECT_EQ(hex(id.file_key), "2a000000" "05030201" "0c000000");
  EXPECT_EQ(hex(id.file_id), "0000002a74b3e148b86a8d0b");
  EXPECT_EQ(id.file_id_note, "INVENTED (the WAV has no umid chunk)");
  EXPECT_EQ(hex(id.umid), "060a2b340101010501010f1013000000" "74b3e148b86a8d0b" "eddecc3d4563aa0e");
  EXPECT_EQ(id.umid_note, "INVENTED (no UMID in a bext chunk)");

  // The same inputs give the same ids; the path is compared as the file system folds it.
  AudioProbe other_case = wav_probe();
  other_case.path = "/volumes/media/audio/TAKE.WAV";
  const FileIdentity again = wav_umid(machine, index, other_case, "session-in", "", 0);
  EXPECT_EQ(again.guid_a, id.guid_a);
  EXPECT_EQ(again.umid, id.umid);
  // Another counter, extra text or length makes other ids, the file number aside.
  AudioProbe longer = wav_probe();
  longer.frames = 481;
  for (const FileIdentity& d : {wav_umid(machine, index, wav_probe(), "session-in", "", 1),
                                wav_umid(machine, index, wav_probe(), "session-in", "x", 0),
                                wav_umid(machine, index, longer, "session-in", "", 0)}) {
    EXPECT_NE(d.guid_a, id.guid_a);
    EXPECT_NE(d.file_id, id.file_id);
    EXPECT_EQ(d.file_key, id.file_key);
  }
}

TEST(umid, ids_the_file_carries) {
  testing::MemoryFs fs;
  testing::MemoryMachine machine(fs);
  const ClipIndex index = session_index();
  const Bytes stamp = unhex("0000000011223344556677889900aabb") + Bytes(48, '\0');
  const Bytes smpte = unhex("060a2b340101010501010f1013000000" "00112233445566778899aabbccddeeff");
  const struct {
    const char* name;
    bool umid_read;
    Bytes umid;
    bool bext_read;
    Bytes bext;
    bool aiff;
    const char* file_id;  // hex, or empty when invented
    const char* umid_hex;  // hex, or empty when invented
    const char* umid_note;
  } cases[] = {
      {"Pro Tools stamp", true, stamp, false, "", false, "11223344556677889900aabb", "",
       "INVENTED (no UMID in a bext chunk)"},
      {"a umid chunk of zeros", true, Bytes(64, '\0'), false, "", false, "", "",
       "INVENTED (no UMID in a bext chunk)"},
      {"a umid chunk of 15 bytes", true, stamp.substr(0, 15), false, "", false, "", "",
       "INVENTED (no UMID in a bext chunk)"},
      {"Broadcast Wave of 602 bytes", false, "", true, Bytes(348, ' ') + smpte + Bytes(222, ' '),
       false, "", "060a2b340101010501010f101300000000112233445566778899aabbccddeeff",
       "the WAV's bext chunk"},
      {"bext of 379 bytes", false, "", true, (Bytes(348, ' ') + smpte).substr(0, 379), false, "",
       "", "INVENTED (no UMID in a bext chunk)"},
      {"bext without the SMPTE label", false, "", true, Bytes(602, ' '), false, "", "",
       "INVENTED (no UMID in a bext chunk)"},
      {"AIFF", true, stamp, false, "", true, "11223344556677889900aabb",
       "060a2b340101010101010f00130000000000000000000000060e2b347f7f2a80",
       "the 32 bytes every AIFF record of Pro Tools' own holds there [AIFF]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioProbe probe = wav_probe();
    probe.umid_read = c.umid_read;
    probe.umid = c.umid;
    probe.bext_read = c.bext_read;
    probe.bext = c.bext;
    probe.is_aiff = c.aiff;
    const FileIdentity id = wav_umid(machine, index, probe, "seed", "", 0);
    if (*c.file_id) {
      EXPECT_EQ(hex(id.file_id), c.file_id);
      EXPECT_EQ(id.file_id_note, "the WAV's umid chunk (Pro Tools stamped this file)");
    } else {
      EXPECT_EQ(hex(id.file_id.substr(0, 4)), "0000002a");
      EXPECT_EQ(id.file_id_note, "INVENTED (the WAV has no umid chunk)");
    }
    ASSERT_EQ(id.umid.size(), 32u);
    if (*c.umid_hex) {
      EXPECT_EQ(hex(id.umid), c.umid_hex);
    } else {
      // An invented UMID carries the file id's last eight bytes after its 16-byte head.
      EXPECT_EQ(hex(id.umid.substr(0, 16)), "060a2b340101010501010f1013000000");
      EXPECT_EQ(id.umid.substr(16, 8), id.file_id.substr(4, 8));
    }
    EXPECT_EQ(id.umid_note, c.umid_note);
  }
}

TEST(umid, file_numbers) {
  testing::MemoryFs fs;
  testing::MemoryMachine machine(fs);
  Bytes many;  // the numbers 1 to 65536 in use
  for (std::uint32_t n = 1; n <= 0x10000; ++n) many += id_bytes(kTag, n);
  const struct {
    const char* name;
    std::vector<SaveId> save_ids;
    Bytes session;
    const char* expected;  // the key's number as hex, or the failure
  } cases[] = {
      {"the next number", {{9, kTag}}, "", "0a000000"},
      {"a number holding 0x5a is passed over", {{0x59, kTag}}, "", "5b000000"},
      {"and so is a used one", {{0x59, kTag}}, id_bytes(kTag, 0x5b), "5c000000"},
      {"used under another tag is free", {{0x59, kTag}}, id_bytes(kTag + 1, 0x5b), "5b000000"},
      {"a run of 2^24 numbers holding 0x5a", {{0x59ffffff, kTag}}, "", "0000005b"},
      {"a run of 2^16", {{0x1259ffff, kTag}}, "", "00005b12"},
      {"every number the session holds", {{0, kTag}}, many, "01000100"},
      {"the last number", {{0xfffffffe, kTag}}, "", "ffffffff"},
      {"no number after the last", {{0xffffffff, kTag}}, "",
       "Crash: struct.error: 'I' format requires 0 <= number <= 4294967295"},
      {"the last number used", {{0xfffffffe, kTag}}, id_bytes(kTag, 0xffffffff),
       "Crash: struct.error: 'I' format requires 0 <= number <= 4294967295"},
      // No number can follow such a tag; the search would run to the end of the numbers.
      {"a tag holding 0x5a", {{9, 0x00005a01}}, "",
       "Refuse: the save id's tag 23041 holds the byte 0x5a: no file number can be made from "
       "it"},
      {"no save id", {}, "", "Refuse: 0x2067: no save id found to number the file from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipIndex index;
    index.save_ids = c.save_ids;
    index.session_bytes = c.session;
    std::string out;
    const std::string f = failure_of([&] {
      const FileIdentity id = wav_umid(machine, index, wav_probe(), "seed", "", 0);
      out = hex(id.file_key.substr(8));
      EXPECT_EQ(id.file_key.substr(0, 8), id_bytes(c.save_ids[0].low, 0).substr(0, 8));
    });
    EXPECT_EQ(f == "no failure" ? out : f, c.expected);
  }
}

TEST(umid, derived_ids_avoid_the_marker_and_the_session) {
  testing::MemoryFs fs;
  testing::MemoryMachine machine(fs);
  ClipIndex index = session_index();
  const FileIdentity first = wav_umid(machine, index, wav_probe(), "seed", "", 0);
  // A session already holding those ids makes new ones that are not in it.
  const Bytes holding = session_bytes() + first.guid_a + first.guid_b + first.file_id.substr(4) +
                        first.umid.substr(24);
  index.session_bytes = holding;
  const FileIdentity next = wav_umid(machine, index, wav_probe(), "seed", "", 0);
  for (const Bytes& b : {next.guid_a, next.guid_b, next.file_id.substr(4), next.umid.substr(24)})
    EXPECT_EQ(index.session_bytes.find(b), Bytes::npos) << hex(b);
  for (std::uint64_t counter = 0; counter < 300; ++counter) {
    const FileIdentity id = wav_umid(machine, index, wav_probe(), "seed", "", counter);
    for (const Bytes& b : {id.guid_a, id.guid_b, id.file_key, id.file_id, id.umid})
      EXPECT_EQ(b.find('\x5a'), Bytes::npos) << counter << " " << hex(b);
  }
}

TEST(umid, session_byte_order) {
  const Bytes basic =
      unhex("060a2b340101010501010f1013000000" "0011223344556677" "8899aabbccddeeff");
  EXPECT_EQ(hex(umid_length_ok(basic)),
            "060a2b340101010501010f1013000000" "3322110055447766" "8899aabbccddeeff");
  const struct {
    const char* name;
    Bytes bytes;
    const char* expected;
  } refused[] = {
      {"extended UMID", unhex("060a2b340101010501010f1033000000") + Bytes(48, '\0'),
       "Refuse: a UMID of 64 bytes, length byte b'3'"},
      {"wrong length byte", unhex("060a2b340101010501010f1012000000") + Bytes(16, '\0'),
       "Refuse: a UMID of 32 bytes, length byte b'\\x12'"},
      {"16 bytes", basic.substr(0, 16), "Refuse: a UMID of 16 bytes, length byte b'\\x13'"},
      {"12 bytes", basic.substr(0, 12), "Refuse: a UMID of 12 bytes, length byte b''"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { umid_length_ok(c.bytes); }), c.expected);
  }
}

}  // namespace
}  // namespace korrin
