// The MIDI chunk codec: the bytes the writer makes, what the reader gives back, every refusal
// of both, damaged and truncated chunks and chunk lists, and the chunks of real sessions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "midi/ptx_midilib_chunk.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::failure_of;

// Checks a codec for MIDI chunks in both directions: its bytes are compared with ones put together
// by hand, written chunks are parsed again, and good chunks are damaged to see which refusal
// comes. The offset helpers locate the fields of the note, stream and sysex lists, so a damage
// step can change one without rebuilding the chunk. Rich supplies the sample that many round trips
// and damage cases start from. A Refuse text marks a rule of the codec, while a Crash text marks a
// read or index past the end of what was given.
const Bytes kChunkId = compat::unhex("2a0000001122334405000000");
// One byte short of the 12 an id needs, for the refusal of wrong id lengths.
const Bytes kId = kChunkId.substr(0, 11);

Bytes u32(std::uint32_t v) { return compat::pack_u32_le(v); }
// Overwrites four bytes in place, so the chunk keeps its size and offsets worked out earlier still
// hold.
void put_u32_at(Bytes& b, std::size_t at, std::uint32_t v) { b.replace(at, 4, u32(v)); }

// Where the fields of a written chunk lie, for chunks of c notes.
std::size_t note_at(std::size_t i) { return 12 + 11 + 4 + 35 * i; }
// 12 bytes of chunk head and 11 of note-list tag and length come first. The other 12 are the note
// count, the second list's count and its record size; a note takes 35 bytes and a record here 11.
// For one note the first record lies at 70.
std::size_t mirror_at(std::size_t c, std::size_t j) { return 12 + 11 + 12 + 35 * c + 11 * j; }
// The 22 are the fixed bytes of the note list, the last 10 of them being the third list's count,
// two bytes and its record size. The two lists before take 35 + 11 = 46 bytes a note. For two
// notes the second record lies at 45 + 92 + 18 = 155.
std::size_t mute_at(std::size_t c, std::size_t j) { return 12 + 11 + 22 + 46 * c + 18 * j; }
// A note takes 35 + 11 + 18 = 64 bytes over the three lists. The stream count lies here, and the
// first stream four bytes further on.
std::size_t streams_at(std::size_t c) { return 12 + 11 + 22 + 64 * c; }
std::size_t sysex_at(const Bytes& chunk) { return chunk.find("MdES"); }
// The top byte of the 64-bit field at the offset, with the time bit taken off.
void drop_time_bit(Bytes& b, std::size_t field) { b[field + 7] = static_cast<char>(b[field + 7] ^ 0x40); }

ChunkNote note(std::int64_t start, std::int64_t pitch, std::int64_t length,
               std::int64_t velocity = 100, std::int64_t release = 64) {
  return {start, pitch, length, velocity, release};
}

// Two notes, a pitch bend and a control change stream, and two sysex messages.
struct Rich {
  std::vector<ChunkNote> notes{note(0, 60, 960000), note(480000, 64, 240000, 90, 0)};
  // Kind 1 is the pitch bend, with the lowest and the highest value it takes; kind 2 is a control
  // change, here of number 7.
  std::vector<ChunkStream> streams{{1, 0, {{0, -8192}, {960000, 8191}}}, {2, 7, {{10, 127}}}};
  // Out of time order, and read back in this same order: the codec does not sort messages. With 19
  // bytes before the data they take 23 and 20 bytes.
  std::vector<ChunkSysex> sysex{{480000, Bytes("\x7e\x7f\x09\x01", 4)}, {0, Bytes("\x43", 1)}};
  std::vector<std::uint8_t> muted{0, 1};
  // Writes the fields as they are at the call, so a test can clear some first. Notes and muted are
  // cleared together, as one mute entry belongs to one note.
  Bytes bytes() const { return midilib::write_events(notes, kChunkId, streams, sysex, muted); }
};

TEST(midilib_chunk, an_empty_chunk_is_the_taught_91_bytes_and_reads_back_empty) {
  const Bytes chunk = midilib::write_events({}, kChunkId, {}, {});
  ASSERT_EQ(chunk.size(), 91u);
  // The 22 counts the fixed bytes of an empty note list, the 15 is MdTEL with its tag, length and
  // count, and the last 17 bytes are four zeros, the id and 01. With the 12-byte head that makes
  // 12 + 79 = 91.
  const Bytes body = Bytes("MdNLB\x03\x00", 7) + u32(22) + u32(0) + u32(0) + u32(11) + u32(0) +
                     Bytes("\x03\x00\x12\x00\x00\x00", 6) + u32(0) + Bytes("MdES\x01\x00", 6) +
                     u32(15) + Bytes("MdTEL\x01\x00", 7) + u32(4) + u32(0) + Bytes(4, '\0') +
                     kChunkId + "\x01";
  ASSERT_EQ(body.size(), 79u);
  EXPECT_EQ(compat::hex(chunk), compat::hex(Bytes("MdChun\x01\x00", 8) + u32(79) + body));
  const MidiChunk back = midilib::parse_chunk(chunk);
  EXPECT_TRUE(back.notes.empty());
  EXPECT_TRUE(back.streams.empty());
  EXPECT_TRUE(back.sysex.empty());
  EXPECT_TRUE(back.muted.empty());
  // An empty mute list and none are the same.
  EXPECT_EQ(midilib::write_events({note(0, 60, 960000)}, kChunkId, {}, {}, {}),
            midilib::write_events({note(0, 60, 960000)}, kChunkId, {}, {}));
}

TEST(midilib_chunk, times_carry_the_time_bit_and_starts_the_origin) {
  const Bytes one = midilib::write_events({note(0, 60, 960000)}, kChunkId, {}, {});
  // One note adds 35 + 11 + 18 = 64 bytes to the 91 of an empty chunk.
  ASSERT_EQ(one.size(), 155u);
  // Read as little-endian, this is 10^12 with 0x40 in the top byte: a start of 0 is stored as the
  // origin 1000000000000, and the time bit is bit 62.
  EXPECT_EQ(compat::hex(one.substr(note_at(0), 8)), "0010a5d4e8000040");
  // Lengths carry the time bit but not the origin; 0x0ea600 is 960000.
  EXPECT_EQ(compat::hex(one.substr(note_at(0) + 9, 8)), "00a60e0000000040");  // 960000
  EXPECT_EQ(compat::hex(one.substr(note_at(0) + 19, 16)), "00000000000000400000000000000040");
  // The second list repeats part of the note: pitch 0x3c (60), the length, velocity 0x64 (100) and
  // release 0x40 (64).
  EXPECT_EQ(compat::hex(one.substr(mirror_at(1, 0), 11)), "3c00a60e00000000406440");
  EXPECT_EQ(midilib::parse_chunk(one).notes, std::vector<ChunkNote>{note(0, 60, 960000)});

  const Bytes sysex = midilib::write_events({}, kChunkId, {}, {{480000, Bytes("\x01", 1)}});
  // 21 bytes cover the tags and lengths of MdES and MdTEL, and 4 the message count.
  const std::size_t message = sysex_at(sysex) + 21 + 4;
  // The time, 0x075300 or 480000, has the time bit and no origin. The 6 counts what follows it:
  // one zero byte, the 4 bytes of the data length and 1 byte of data.
  EXPECT_EQ(compat::hex(sysex.substr(message, 20)),
            std::string("0053070000000040") + "0100" + "06000000" + "00" + "01000000" + "01");
  const MidiChunk back = midilib::parse_chunk(sysex);
  ASSERT_EQ(back.sysex.size(), 1u);
  EXPECT_EQ(back.sysex[0].time, 480000u);
  EXPECT_EQ(back.sysex[0].data, Bytes("\x01", 1));
}

TEST(midilib_chunk, what_is_written_reads_back) {
  const Rich rich;
  const Bytes chunk = rich.bytes();
  const MidiChunk back = midilib::parse_chunk(chunk);
  EXPECT_EQ(back.notes, rich.notes);
  EXPECT_EQ(back.streams, rich.streams);
  EXPECT_EQ(back.sysex, rich.sysex);
  EXPECT_EQ(back.muted, rich.muted);
  EXPECT_EQ(chunk.substr(chunk.size() - 13), kChunkId + "\x01");
  // The stored length leaves out the 12 bytes of tag and length at the chunk's head.
  EXPECT_EQ(compat::struct_unpack_u32_le(chunk, 8), chunk.size() - 12);

  // The ranges' ends are written; a mute bit other than 0 is written as 1.
  const std::vector<ChunkNote> ends{note(0, 0, 1, 1, 0),
                                    note((std::int64_t{1} << 40) - 1, 127, (std::int64_t{1} << 40) - 1, 127, 127)};
  const std::vector<ChunkStream> streams{{4, 127, {{(std::int64_t{1} << 40) - 1, 0}}},
                                         {2, 0, {{0, 0}, {0, 127}}}};
  const std::vector<ChunkSysex> sysex{{(std::uint64_t{1} << 40) - 1, Bytes(65535, '\x7f')}};
  // The mute entry 7 comes back as 1, and 65535 data bytes make the longest message taken.
  const MidiChunk far = midilib::parse_chunk(midilib::write_events(ends, kChunkId, streams, sysex, {0, 7}));
  EXPECT_EQ(far.notes, ends);
  EXPECT_EQ(far.streams, streams);
  EXPECT_EQ(far.sysex, sysex);
  EXPECT_EQ(far.muted, (std::vector<std::uint8_t>{0, 1}));
}

TEST(midilib_chunk, the_writer_refuses_what_the_form_cannot_hold) {
  const Rich rich;
  // 2^40, one more than the largest start or length a note can have.
  const std::int64_t past = std::int64_t{1} << 40;
  const std::string note_range = "Refuse: a note out of range: ";
  const std::string stream_range = "Refuse: a controller stream out of range (kind ";
  const std::string sysex_range =
      "Refuse: a sysex message out of range (its bytes are below 0x80, with no F0 and no F7)";
  struct Case {
    const char* what;
    std::vector<ChunkNote> notes;
    Bytes id;
    std::vector<ChunkStream> streams;
    std::vector<ChunkSysex> sysex;
    std::vector<std::uint8_t> muted;
    std::string failure;
  };
  // Kinds 1, 2 and 4 can be written, while 0 and 3 are refused here. Bends run from -8192 to 8191,
  // other controller values from 0 to 127. A mute list shorter than the notes fails by indexing
  // and not by a refusal, and a bad first note is reported before that index is reached.
  const std::vector<Case> cases{
      {"velocity 0", {note(0, 60, 960000, 0)}, kChunkId, {}, {}, {}, note_range + "(0, 60, 960000, 0, 64)"},
      {"length 0", {note(0, 60, 0)}, kChunkId, {}, {}, {}, note_range + "(0, 60, 0, 100, 64)"},
      {"start below 0", {note(-1, 60, 1)}, kChunkId, {}, {}, {}, note_range + "(-1, 60, 1, 100, 64)"},
      {"start past 2^40 - 1", {note(past, 60, 1)}, kChunkId, {}, {}, {}, note_range + "(1099511627776, 60, 1, 100, 64)"},
      {"length past 2^40 - 1", {note(0, 60, past)}, kChunkId, {}, {}, {}, note_range + "(0, 60, 1099511627776, 100, 64)"},
      {"pitch 128", {note(0, 128, 1)}, kChunkId, {}, {}, {}, note_range + "(0, 128, 1, 100, 64)"},
      {"velocity 128", {note(0, 1, 1, 128)}, kChunkId, {}, {}, {}, note_range + "(0, 1, 1, 128, 64)"},
      {"release 128", {note(0, 1, 1, 1, 128)}, kChunkId, {}, {}, {}, note_range + "(0, 1, 1, 1, 128)"},
      {"the second note", {note(0, 1, 1), note(5, -1, 1)}, kChunkId, {}, {}, {}, note_range + "(5, -1, 1, 100, 64)"},
      {"a short mute list", rich.notes, kChunkId, {}, {}, {1}, "Crash: IndexError: list index out of range"},
      {"a note before a short mute list", {note(0, 60, 0), note(0, 60, 1)}, kChunkId, {}, {}, {1}, note_range + "(0, 60, 0, 100, 64)"},
      {"an id of 11 bytes", {}, kId, {}, {}, {}, "Refuse: the chunk id is not 12 bytes"},
      {"an id of 13 bytes", {}, kChunkId + "x", {}, {}, {}, "Refuse: the chunk id is not 12 bytes"},
      {"kind 3", {}, kChunkId, {{3, 0, {}}}, {}, {}, stream_range + "3, number 0)"},
      {"kind 0", {}, kChunkId, {{0, 0, {}}}, {}, {}, stream_range + "0, number 0)"},
      {"number 128", {}, kChunkId, {{2, 128, {}}}, {}, {}, stream_range + "2, number 128)"},
      {"a bend of 8192", {}, kChunkId, {{1, 0, {{0, 8192}}}}, {}, {}, stream_range + "1, number 0)"},
      {"a bend of -8193", {}, kChunkId, {{1, 0, {{0, -8193}}}}, {}, {}, stream_range + "1, number 0)"},
      {"a controller of 128", {}, kChunkId, {{2, 7, {{0, 128}}}}, {}, {}, stream_range + "2, number 7)"},
      {"aftertouch of -1", {}, kChunkId, {{4, 0, {{0, -1}}}}, {}, {}, stream_range + "4, number 0)"},
      {"an event before 0", {}, kChunkId, {{2, 7, {{-1, 0}}}}, {}, {}, stream_range + "2, number 7)"},
      {"an event past 2^40 - 1", {}, kChunkId, {{2, 7, {{past, 0}}}}, {}, {}, stream_range + "2, number 7)"},
      {"a sysex byte F7", {}, kChunkId, {}, {{0, Bytes("\x43\xf7", 2)}}, {}, sysex_range},
      {"an empty sysex", {}, kChunkId, {}, {{0, Bytes()}}, {}, sysex_range},
      {"a sysex of 65536 bytes", {}, kChunkId, {}, {{0, Bytes(65536, '\x01')}}, {}, sysex_range},
      {"a sysex past 2^40 - 1", {}, kChunkId, {}, {{std::uint64_t{1} << 40, Bytes("\x01", 1)}}, {}, sysex_range},
      // The notes come before the id, the id before the streams, the streams before the sysex.
      {"a note and an id", {note(0, 60, 0)}, kId, {}, {}, {}, note_range + "(0, 60, 0, 100, 64)"},
      {"an id and a stream", {}, kId, {{3, 0, {}}}, {}, {}, "Refuse: the chunk id is not 12 bytes"},
      {"a stream and a sysex", {}, kChunkId, {{3, 0, {}}}, {{0, Bytes()}}, {}, stream_range + "3, number 0)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure_of([&] { midilib::write_events(c.notes, c.id, c.streams, c.sysex, c.muted); }),
              c.failure)
        << c.what;
}

// A chunk whose fields all lack the time bit: the notes', the mirror records', the events' and
// the sysex messages'.
Bytes untimed(const Rich& rich) {
  // The bit is taken off by XOR, so the same helper puts it back on a field that lacks it. The
  // reader's damage cases use that to plant a timed field in a plain chunk.
  Bytes chunk = rich.bytes();
  for (std::size_t i = 0; i < rich.notes.size(); ++i) {
    drop_time_bit(chunk, note_at(i));
    drop_time_bit(chunk, note_at(i) + 9);
    // The length stands a second time here, after the pitch byte, and the reader holds its flag
    // against the note's. The two fields from byte 19 of a note record keep their bit, and the
    // chunk is still read.
    drop_time_bit(chunk, mirror_at(rich.notes.size(), i) + 1);
  }
  // The length 6 is given because the tag holds a zero byte. With its 01 00 the tag matches MdCD
  // and not the MdCDS that opens a stream.
  for (std::size_t at = chunk.find("MdCD\x01\x00", 0, 6); at != Bytes::npos;
       at = chunk.find("MdCD\x01\x00", at + 1, 6)) {
    // The event count lies after the 6-byte tag and a 4-byte length; events follow at 14, 12 bytes
    // each with the time first.
    const std::uint32_t n = compat::struct_unpack_u32_le(chunk, at + 10);
    for (std::uint32_t e = 0; e < n; ++e) drop_time_bit(chunk, at + 14 + 12 * e);
  }
  std::size_t message = sysex_at(chunk) + 25;
  for (const ChunkSysex& x : rich.sysex) {
    drop_time_bit(chunk, message);
    message += 19 + x.data.size();
  }
  return chunk;
}

TEST(midilib_chunk, a_chunk_without_time_bits_is_read_when_every_field_agrees) {
  const Rich rich;
  const Bytes plain = untimed(rich);
  const MidiChunk back = midilib::parse_chunk(plain);
  // Taking off the bit leaves the origin in the starts, and the reader still subtracts it: the
  // first note comes back at 0.
  EXPECT_EQ(back.notes, rich.notes);
  EXPECT_EQ(back.streams, rich.streams);
  EXPECT_EQ(back.sysex, rich.sysex);

  // Only controller events: their own flag decides, and the sysex must follow it.
  Rich events;
  events.notes.clear();
  events.muted.clear();
  const MidiChunk only = midilib::parse_chunk(untimed(events));
  EXPECT_EQ(only.streams, events.streams);
  EXPECT_EQ(only.sysex, events.sysex);
}

TEST(midilib_chunk, the_reader_refuses_what_it_was_not_taught) {
  const Rich rich;
  const std::size_t c = rich.notes.size();
  const Bytes base = rich.bytes();
  const Bytes plain = untimed(rich);
  Rich events;  // controller events and sysex, no notes
  events.notes.clear();
  events.muted.clear();
  const Bytes noteless = events.bytes();
  Rich messages;  // sysex only
  messages.notes.clear();
  messages.muted.clear();
  messages.streams.clear();
  // Tag, length and count of MdCD take 6 + 4 + 4 bytes. Offsets taken from base fit plain too,
  // since the two differ in bits and not in size.
  const std::size_t first_event = base.find("MdCD\x01\x00", 0, 6) + 14;
  const std::size_t message = sysex_at(base) + 25;

  struct Case {
    const char* what;
    Bytes chunk;
    std::function<void(Bytes&)> damage;
    std::string failure;
  };
  // Two notes need a list length of 22 + 64 * 2 = 150. The count 67108863 needs 4294967254, just
  // below 2^32, so the length check passes and a later read fails instead. The second stream
  // begins 11 + 29 + 24 = 64 bytes after the first. In the over-long sysex both lengths agree,
  // 0xffffffff being 0xfffffffa + 5, so the message looks consistent; with 1 data byte present, 1
  // - 4294967290 gives the -4294967289 in the text, which needs a signed number wider than 32
  // bits.
  const std::vector<Case> cases{
      {"a mute record 02", base, [&](Bytes& b) { b[mute_at(c, 1)] = 2; },
       "Refuse: note 1 of the third list holds another form: 020000000000000000000000000000000000"},
      {"a mute record with a late byte", base, [&](Bytes& b) { b[mute_at(c, 0) + 17] = 1; },
       "Refuse: note 0 of the third list holds another form: 000000000000000000000000000000000001"},
      {"mixed note flags", base, [&](Bytes& b) { drop_time_bit(b, note_at(0)); },
       "Refuse: the notes' time flags are mixed: [(0, 64), (64, 64)]"},
      {"one flag pair of its own", base, [&](Bytes& b) { drop_time_bit(b, note_at(0)); drop_time_bit(b, note_at(1)); },
       "Refuse: the notes' time flags are mixed: [(0, 64)]"},
      {"a mirror record's flag", base, [&](Bytes& b) { drop_time_bit(b, mirror_at(c, 1) + 1); },
       "Refuse: note 1 of the second list: another time flag"},
      {"a mirror record with the bit in a plain chunk", plain, [&](Bytes& b) { drop_time_bit(b, mirror_at(c, 0) + 1); },
       "Refuse: note 0 of the second list: another time flag"},
      {"an event with the bit in a plain chunk", plain, [&](Bytes& b) { drop_time_bit(b, first_event); },
       "Refuse: the controller events' time flags are not the notes'"},
      {"an event without it beside timed notes", base, [&](Bytes& b) { drop_time_bit(b, first_event); },
       "Refuse: the controller events' time flags are not the notes'"},
      {"noteless events of two flags", noteless, [&](Bytes& b) { drop_time_bit(b, noteless.find("MdCD\x01\x00", 0, 6) + 14); },
       "Refuse: the controller events' time flags are mixed"},
      {"a plain sysex beside timed notes", base, [&](Bytes& b) { drop_time_bit(b, message); },
       "Refuse: sysex 0: another time flag"},
      {"a timed sysex in a plain chunk", plain, [&](Bytes& b) { drop_time_bit(b, sysex_at(b) + 25 + 19 + 4); },
       "Refuse: sysex 1: another time flag"},
      {"a plain sysex alone", messages.bytes(), [&](Bytes& b) { drop_time_bit(b, sysex_at(b) + 25); },
       "Refuse: sysex 0: another time flag"},
      {"512 streams", midilib::write_events({}, kChunkId, std::vector<ChunkStream>(512, {2, 1, {}}), {}),
       [](Bytes&) {}, "Refuse: 512 controller streams"},
      {"a stream count of 2^32 - 1", base, [&](Bytes& b) { put_u32_at(b, streams_at(c), 0xffffffff); },
       "Refuse: 4294967295 controller streams"},
      {"no MdNLB", base, [](Bytes& b) { b[12] = 'X'; }, "Refuse: no MdNLB 03 00"},
      {"a chunk of 12 bytes", base.substr(0, 12), [](Bytes&) {}, "Refuse: no MdNLB 03 00"},
      {"a note list one byte longer", base, [](Bytes& b) { put_u32_at(b, 19, 22 + 64 * 2 + 1); },
       "Refuse: the note list's length 151 does not fit 2 notes"},
      {"a note count near 2^32", base, [](Bytes& b) { put_u32_at(b, 23, 0xffffffff); },
       "Refuse: the note list's length 150 does not fit 4294967295 notes"},
      {"a note list length near 2^32 that fits its count", base,
       [](Bytes& b) { put_u32_at(b, 19, 22 + 64 * 67108863u); put_u32_at(b, 23, 67108863); },
       "Crash: struct.error: unpack_from requires a buffer of at least 8 bytes"},
      {"a second count", base, [&](Bytes& b) { put_u32_at(b, mirror_at(c, 0) - 8, 3); },
       "Refuse: the second list is not 2 records of 11 bytes"},
      {"a second record size", base, [&](Bytes& b) { put_u32_at(b, mirror_at(c, 0) - 4, 12); },
       "Refuse: the second list is not 2 records of 11 bytes"},
      {"a third count", base, [&](Bytes& b) { put_u32_at(b, mute_at(c, 0) - 10, 1); },
       "Refuse: the third list is not 2 records of 18 bytes"},
      {"a third record size", base, [&](Bytes& b) { b[mute_at(c, 0) - 4] = 0x11; },
       "Refuse: the third list is not 2 records of 18 bytes"},
      {"a stream tag", base, [&](Bytes& b) { b[streams_at(c) + 4 + 5] = 3; },
       "Refuse: stream 0 does not begin with MdCDS 02 00"},
      {"a second stream tag", base, [&](Bytes& b) { b[streams_at(c) + 4 + 11 + 29 + 24] = 'X'; },
       "Refuse: stream 1 does not begin with MdCDS 02 00"},
      {"an Mdss of 6 bytes", base, [&](Bytes& b) { b[streams_at(c) + 4 + 11 + 6] = 6; },
       "Refuse: stream 0: not Mdss of 5 bytes and MdCD"},
      {"no MdCD", base, [&](Bytes& b) { b[first_event - 14] = 'X'; },
       "Refuse: stream 0: not Mdss of 5 bytes and MdCD"},
      {"a stream's inner length", base, [&](Bytes& b) { put_u32_at(b, first_event - 8, 29); },
       "Refuse: stream 0: its lengths do not fit 2 events"},
      {"a stream's outer length", base, [&](Bytes& b) { put_u32_at(b, streams_at(c) + 4 + 7, 54); },
       "Refuse: stream 0: its lengths do not fit 2 events"},
      {"an event count near 2^32", base, [&](Bytes& b) { put_u32_at(b, first_event - 4, 0xffffffff); },
       "Refuse: stream 0: its lengths do not fit 4294967295 events"},
      {"no MdES", base, [&](Bytes& b) { b[sysex_at(b)] = 'X'; }, "Refuse: the chunk's MdES is not one MdTEL"},
      {"no MdTEL", base, [&](Bytes& b) { b[sysex_at(b) + 10] = 'X'; }, "Refuse: the chunk's MdES is not one MdTEL"},
      {"MdES lengths", base, [&](Bytes& b) { put_u32_at(b, sysex_at(b) + 6, 99); }, "Refuse: the chunk's MdES is not one MdTEL"},
      {"a sysex form", base, [&](Bytes& b) { b[message + 8] = 2; }, "Refuse: sysex 0 is not of the form taught"},
      {"a sysex byte 14", base, [&](Bytes& b) { b[message + 14] = 1; }, "Refuse: sysex 0 is not of the form taught"},
      {"sysex lengths", base, [&](Bytes& b) { put_u32_at(b, message + 10, 10); }, "Refuse: sysex 0 is not of the form taught"},
      {"a sysex count one short", base, [&](Bytes& b) { put_u32_at(b, message - 4, 1); },
       "Refuse: 20 byte(s) after the last sysex"},
      {"a sysex count near 2^32", base, [&](Bytes& b) { put_u32_at(b, message - 4, 0xffffffff); },
       "Refuse: sysex 2 is not of the form taught"},
      {"a sysex longer than its list", base,
       [&](Bytes& b) { put_u32_at(b, message + 19 + 4 + 10, 0xffffffff); put_u32_at(b, message + 19 + 4 + 15, 0xfffffffa); },
       "Refuse: -4294967289 byte(s) after the last sysex"},
      {"a tail of another byte", base, [](Bytes& b) { b.back() = 2; },
       "Refuse: the chunk's tail is 000000002a000000112233440500000002"},
      {"a tail one byte longer", base, [](Bytes& b) { b += '\x01'; },
       "Refuse: the chunk's tail is 000000002a00000011223344050000000101"},
  };
  for (const Case& k : cases) {
    Bytes chunk = k.chunk;
    k.damage(chunk);
    EXPECT_EQ(failure_of([&] { midilib::parse_chunk(chunk); }), k.failure) << k.what;
  }

  // The edges of those refusals are read.
  Bytes muted = base;
  // The first byte of a mute record may be 0 or 1; the cases above show a 2 there, or a 1 in its
  // last byte, refused.
  muted[mute_at(c, 0)] = 1;
  EXPECT_EQ(midilib::parse_chunk(muted).muted, (std::vector<std::uint8_t>{1, 1}));
  // 511 is the highest stream count read. All of these are of kind 2, number 1, so the codec
  // itself lets one control repeat.
  const MidiChunk many =
      midilib::parse_chunk(midilib::write_events({}, kChunkId, std::vector<ChunkStream>(511, {2, 1, {{5, 6}}}), {}));
  EXPECT_EQ(many.streams.size(), 511u);
  EXPECT_EQ(many.streams[510], (ChunkStream{2, 1, {{5, 6}}}));
}

TEST(midilib_chunk, a_truncated_chunk_fails_at_every_length) {
  const Bytes chunk = Rich().bytes();
  for (std::size_t n = 0; n < chunk.size(); ++n) {
    const std::string failure = failure_of([&] { midilib::parse_chunk(chunk.substr(0, n)); });
    EXPECT_TRUE(failure.rfind("Refuse: ", 0) == 0 || failure.rfind("Crash: ", 0) == 0)
        << n << ": " << failure;
  }
  // The MdNLB tag ends at byte 19, so one byte is left of the four of the list length.
  EXPECT_EQ(failure_of([&] { midilib::parse_chunk(chunk.substr(0, 20)); }),
            "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes");
  // The first note starts at 27 and its length at 36, which leaves 4 of the 8 bytes needed.
  EXPECT_EQ(failure_of([&] { midilib::parse_chunk(chunk.substr(0, 40)); }),
            "Crash: struct.error: unpack_from requires a buffer of at least 8 bytes");
  // The byte cut off is the 01 after the id; the text shows the 16 bytes that are left.
  EXPECT_EQ(failure_of([&] { midilib::parse_chunk(chunk.substr(0, chunk.size() - 1)); }),
            "Refuse: the chunk's tail is 000000002a0000001122334405000000");
}

TEST(midilib_chunk, the_chunk_list_is_split_and_refused_as_taught) {
  const Bytes a = midilib::write_events({}, kChunkId, {}, {});
  const Bytes b = Rich().bytes();
  const std::vector<Bytes> two = addmidiclip::read_chunks(u32(2) + a + b);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], a);
  EXPECT_EQ(two[1], b);
  EXPECT_TRUE(addmidiclip::read_chunks(u32(0)).empty());

  struct Case {
    const char* what;
    Bytes run;
    std::string failure;
  };
  Bytes long_length = u32(1) + a;
  // The chunk's length field lies at 4 + 8 = 12 in the run, and 80 is one more than the 79 bytes
  // present.
  put_u32_at(long_length, 12, 80);
  Bytes huge_length = u32(1) + a;
  put_u32_at(huge_length, 12, 0xffffffff);
  // A count too high fails at the first chunk that is missing: with a and b present that is chunk
  // 2, even for a count of 2^32 - 1. Bytes left over are refused as well, so the count and the run
  // must agree exactly.
  const std::vector<Case> cases{
      {"bytes after the last chunk", u32(0) + "abc", "Refuse: 3 byte(s) after the last chunk"},
      {"a byte after two chunks", u32(2) + a + b + "x", "Refuse: 1 byte(s) after the last chunk"},
      {"a chunk without its tag", u32(1) + "MdChun\x02" + a.substr(7), "Refuse: chunk 0 does not begin with MdChun 01 00"},
      {"a count one too many", u32(2) + a, "Refuse: chunk 1 does not begin with MdChun 01 00"},
      {"a count near 2^32", u32(0xffffffff) + a + b, "Refuse: chunk 2 does not begin with MdChun 01 00"},
      {"a chunk past the block", long_length, "Refuse: chunk 0 runs past the block"},
      {"a length near 2^32", huge_length, "Refuse: chunk 0 runs past the block"},
      {"a chunk cut in its length", u32(1) + a.substr(0, 10), "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
      {"no count", Bytes("\0\0\0", 3), "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failure_of([&] { addmidiclip::read_chunks(c.run); }), c.failure) << c.what;
}

// The 0x2000 run of a real session, split into its chunks.
std::vector<Bytes> real_chunks(const char* session) {
  Tree tree;
  Bytes plain;
  std::string reason;
  EXPECT_TRUE(ptxtree::load(testing::read_file(testing::fixture(session)), plain, tree, reason)) << reason;
  // The chunk list is the data of the first part of the 0x2000 run.
  return addmidiclip::read_chunks(tree.find_2000_run()->parts[0]->data);
}

// Both sessions hold note lists of an older form (a 1-byte mute record a note), which the
// reader refuses for every chunk.
TEST(midilib_chunk, real_sessions_hold_chunks_of_an_older_note_list) {
  // The real sessions are optional: without a fixtures folder the test is skipped, not failed.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::vector<Bytes> test = real_chunks("ptx/TestPTX.ptx");
  ASSERT_EQ(test.size(), 3u);
  EXPECT_EQ(test[0].size(), 843u);
  EXPECT_EQ(test[1].size(), 514u);
  EXPECT_EQ(test[2].size(), 279u);
  // 16 notes need 22 + 64 * 16 = 1046 bytes. With a mute record of 1 byte instead of 18 a note
  // takes 47, and 22 + 47 * 16 is the 774 found.
  EXPECT_EQ(failure_of([&] { midilib::parse_chunk(test[0]); }),
            "Refuse: the note list's length 774 does not fit 16 notes");
  for (const Bytes& chunk : test)
    EXPECT_EQ(failure_of([&] { midilib::parse_chunk(chunk); }).rfind("Refuse: the note list's length ", 0), 0u);

  const std::vector<Bytes> fool = real_chunks("ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx");
  EXPECT_EQ(fool.size(), 28u);
  // For these chunks it is enough that the reader refuses, for whatever reason; a Crash text would
  // fail the check.
  for (const Bytes& chunk : fool)
    EXPECT_EQ(failure_of([&] { midilib::parse_chunk(chunk); }).rfind("Refuse: ", 0), 0u);
}

}  // namespace
}  // namespace korrin
