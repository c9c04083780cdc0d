// The MIDI chunk writer, its reader and the split of the chunk list (see the header).
#include "midi/ptx_midilib_chunk.h"

#include <array>
#include <string>

namespace korrin {
namespace {

using namespace std::string_view_literals;

// Turns notes, controller streams and sysex messages into the bytes of one MIDI chunk, reads such
// a chunk back, and cuts a run of chunks into single ones. write_events appends the sections in a
// fixed order and fills in lengths once they are known. parse_chunk walks the same order, handing
// on the offset behind each section and the time flag that the sections must share. Writer and
// reader use the same tags and record sizes, so a change of layout has to be made on both sides.
// Input of another form is refused.
constexpr std::uint64_t kTimeBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kOrigin = 1000000000000ULL;  // 10^12, added to starts and event times
// With the origin added, the largest time stays near 2.1 * 10^12, far below bit 56. The time bit
// can therefore be put in with a plain OR, and the top byte of a written field is exactly 64,
// which the reader uses as the time flag.
constexpr std::int64_t kMaxTime = (std::int64_t{1} << 40) - 1;

constexpr std::string_view kChunkTag = "MdChun\x01\x00"sv;
constexpr std::string_view kNoteListTag = "MdNLB\x03\x00"sv;
// The u32 behind the first two bytes is 18, the size of one record of the third note list: the
// mute byte and 17 zeros.
constexpr std::string_view kMuteHead = "\x03\x00\x12\x00\x00\x00"sv;
constexpr std::string_view kStreamTag = "MdCDS\x02\x00"sv;
constexpr std::string_view kStreamHead = "Mdss\x01\x00\x05\x00\x00\x00"sv;  // with its u32 5
constexpr std::string_view kStreamData = "MdCD\x01\x00"sv;
constexpr std::string_view kSysexTag = "MdES\x01\x00"sv;
constexpr std::string_view kSysexList = "MdTEL\x01\x00"sv;
constexpr std::string_view kSysexForm = "\x01\x00"sv;

// ---------------------------------------------------------------------------------------------
// Writing.

void put_u8(Bytes& out, std::int64_t v) { out.push_back(static_cast<char>(v & 0xff)); }

void put_u32(Bytes& out, std::uint64_t v) {
  // A count or length past 32 bits is the packer's own error.
  if (v > 0xffffffffULL) out += compat::struct_pack_u32_le(-1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put_u64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The u32 at a place already written, overwritten with its value.
void patch_u32(Bytes& out, std::size_t at, std::uint64_t v) {
  Bytes four;
  put_u32(four, v);
  // Four bytes replace four, so offsets noted earlier stay right.
  out.replace(at, 4, four);
}

// Both ends of each range are allowed. A length or velocity of 0 is refused, while start, pitch
// and release may be 0.
bool note_in_range(const ChunkNote& n) {
  return n.start >= 0 && n.start <= kMaxTime && n.length >= 1 && n.length <= kMaxTime &&
         n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127 &&
         n.release >= 0 && n.release <= 127;
}

std::string note_text(const ChunkNote& n) {
  return "(" + compat::str_i64(n.start) + ", " + compat::str_i64(n.pitch) + ", " +
         compat::str_i64(n.length) + ", " + compat::str_i64(n.velocity) + ", " +
         compat::str_i64(n.release) + ")";
}

// Kind 1 takes signed 14-bit values, -8192 to 8191; kinds 2 and 4 take 0 to 127, and any other
// kind is refused. A stream without events passes if its kind and number do.
bool stream_in_range(const ChunkStream& s) {
  std::int64_t low = 0, high = 127;
  if (s.kind == 1) {
    low = -8192;
    high = 8191;
  } else if (s.kind != 2 && s.kind != 4) {
    return false;
  }
  if (s.number >= 128) return false;
  for (const ChunkEvent& e : s.events)
    if (e.time < 0 || e.time > kMaxTime || e.value < low || e.value > high) return false;
  return true;
}

bool sysex_in_range(const ChunkSysex& x) {
  if (x.time > static_cast<std::uint64_t>(kMaxTime) || x.data.empty() || x.data.size() > 65535)
    return false;
  for (char b : x.data)
    if (static_cast<std::uint8_t>(b) >= 0x80) return false;
  return true;
}

// Writes the same notes three times over, as records of 35, 11 and 18 bytes, so each note takes 64
// bytes. The three counts and the heads of the second and third lists add 4 + 8 + 10 = 22. Two
// notes give 150 bytes, the length write_events has already stored in front.
void write_note_list(Bytes& out, const std::vector<ChunkNote>& notes,
                     const std::vector<std::uint8_t>& muted) {
  const std::uint64_t count = notes.size();
  put_u32(out, count);
  for (const ChunkNote& n : notes) {
    if (!note_in_range(n)) compat::refuse("a note out of range: " + note_text(n));
    put_u64(out, (static_cast<std::uint64_t>(n.start) + kOrigin) | kTimeBit);
    put_u8(out, n.pitch);
    put_u64(out, static_cast<std::uint64_t>(n.length) | kTimeBit);
    put_u8(out, n.velocity);
    put_u8(out, n.release);
    // These two fields carry the time bit alone and complete the 35 bytes: 8 + 1 + 8 + 1 + 1 + 8 +
    // 8.
    put_u64(out, kTimeBit);
    put_u64(out, kTimeBit);
  }
  put_u32(out, count);
  put_u32(out, 11);
  for (const ChunkNote& n : notes) {
    put_u8(out, n.pitch);
    put_u64(out, static_cast<std::uint64_t>(n.length) | kTimeBit);
    put_u8(out, n.velocity);
    put_u8(out, n.release);
  }
  put_u32(out, count);
  out += kMuteHead;
  // An empty list means that no note is muted. Otherwise muted[i] belongs to notes[i]: a shorter
  // list fails here before it is indexed, and entries beyond the last note are ignored.
  if (!muted.empty() && muted.size() < notes.size())
    compat::crash("IndexError: list index out of range");
  for (std::size_t i = 0; i < notes.size(); ++i) {
    out.push_back(!muted.empty() && muted[i] != 0 ? '\x01' : '\x00');
    out.append(17, '\0');
  }
}

void write_streams(Bytes& out, const std::vector<ChunkStream>& streams) {
  put_u32(out, streams.size());
  for (const ChunkStream& s : streams) {
    if (!stream_in_range(s))
      compat::refuse("a controller stream out of range (kind " + compat::str_u64(s.kind) +
                     ", number " + compat::str_u64(s.number) + ")");
    const std::uint64_t n = s.events.size();
    out += kStreamTag;
    // The 29 fixed bytes are the 10 of the head, 5 for kind, number and three zeros, 6 of the data
    // tag and two u32 fields. Three events give 65 here and 40 in the inner length, which counts
    // only the event count and the events.
    put_u32(out, 29 + 12 * n);
    out += kStreamHead;
    put_u8(out, static_cast<std::int64_t>(s.kind));
    put_u8(out, static_cast<std::int64_t>(s.number));
    out.append(3, '\0');
    out += kStreamData;
    put_u32(out, 4 + 12 * n);
    put_u32(out, n);
    for (const ChunkEvent& e : s.events) {
      put_u64(out, (static_cast<std::uint64_t>(e.time) + kOrigin) | kTimeBit);
      // Negative values are stored as 32-bit two's complement, so -8192 becomes 0xffffe000; the
      // reader casts back to a signed 32-bit value.
      put_u32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(e.value)));
    }
  }
}

// Both length fields are written as 0 and patched at the end, when the messages' total size is
// known.
void write_sysex(Bytes& out, const std::vector<ChunkSysex>& sysex) {
  out += kSysexTag;
  const std::size_t outer = out.size();
  put_u32(out, 0);
  out += kSysexList;
  const std::size_t inner = out.size();
  put_u32(out, 0);
  const std::size_t start = out.size();
  put_u32(out, sysex.size());
  for (const ChunkSysex& x : sysex) {
    if (!sysex_in_range(x))
      compat::refuse(
          "a sysex message out of range (its bytes are below 0x80, with no F0 and no F7)");
    // Unlike note and event times, a sysex time is stored without the origin, and read_sysex
    // accordingly removes only the time bit.
    put_u64(out, x.time | kTimeBit);
    out += kSysexForm;
    // The extra 5 bytes are the zero byte and the second length field. A 3-byte message stores 8
    // here and 3 there, and its whole record takes 22 bytes.
    put_u32(out, x.data.size() + 5);
    out.push_back('\0');
    put_u32(out, x.data.size());
    out += x.data;
  }
  const std::uint64_t size = out.size() - start;
  // The outer length also covers the 7-byte list tag and the inner length field, hence 11 more.
  // One 3-byte message gives an inner size of 26 and an outer one of 37.
  patch_u32(out, outer, size + 11);
  patch_u32(out, inner, size);
}

// ---------------------------------------------------------------------------------------------
// Reading.

std::uint32_t u32_at(std::string_view b, std::uint64_t offset) {
  return compat::struct_unpack_u32_le(b, offset);
}
std::uint64_t u64_at(std::string_view b, std::uint64_t offset) {
  return compat::struct_unpack_u64_le(b, offset);
}
std::uint8_t byte_at(std::string_view b, std::uint64_t offset) {
  return compat::byte_at(b, offset);
}
// The bytes [start, stop) clamped to the run: nothing past the run is ever read.
std::string_view span(std::string_view b, std::uint64_t start, std::uint64_t stop) {
  if (stop > b.size()) stop = b.size();
  // A range that begins past the end gives an empty view instead of an exception from substr, so a
  // comparison with a tag fails and the input is refused.
  if (start >= stop) return {};
  return b.substr(start, stop - start);
}
std::uint8_t top_byte(std::uint64_t field) { return static_cast<std::uint8_t>(field >> 56); }
// A stored start or event time as ticks: without the time bit, less the origin.
std::int64_t from_origin(std::uint64_t field) {
  // The unsigned subtraction wraps, so a field below the origin comes out negative: a stored 0
  // reads as -10^12. No range is checked here.
  return static_cast<std::int64_t>((field & ~kTimeBit) - kOrigin);
}

// "[(0, 64), (64, 64)]": the distinct pairs in ascending order.
std::string pairs_text(const std::vector<bool>& seen) {
  std::string out = "[";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (!seen[i]) continue;
    if (out.size() > 1) out += ", ";
    out += "(" + compat::str_u64(i >> 8) + ", " + compat::str_u64(i & 0xff) + ")";
  }
  return out + "]";
}

// The note list (its u32 count first); fills notes and mute bits, gives the time flag.
std::uint8_t read_note_list(std::string_view list, std::uint64_t declared, MidiChunk& out) {
  // The view may be shorter than declared, because the caller clamps it to the body; the size
  // itself is tested with the third list.
  const std::uint64_t c = u32_at(list, 0);
  compat::refuse_unless(declared == 64 * c + 22,
                        "the note list's length " + compat::str_u64(declared) + " does not fit " +
                            compat::str_u64(c) + " notes");
  // The count is trusted for sizing only once the bytes it needs are there.
  if (list.size() == declared) {
    out.notes.reserve(c);
    out.muted.reserve(c);
  }
  std::vector<bool> seen(65536, false);
  std::uint64_t kinds = 0;
  for (std::uint64_t i = 0; i < c; ++i) {
    const std::uint64_t o = 4 + 35 * i;
    const std::uint64_t start = u64_at(list, o);
    ChunkNote n;
    n.pitch = byte_at(list, o + 8);
    const std::uint64_t length = u64_at(list, o + 9);
    n.velocity = byte_at(list, o + 17);
    n.release = byte_at(list, o + 18);
    n.start = from_origin(start);
    n.length = static_cast<std::int64_t>(length & ~kTimeBit);
    // The top bytes of start and length form one index, so 0x4040 stands for a note with the time
    // bit on both and 0x0000 for one with it on neither.
    const std::size_t pair = (std::size_t{top_byte(start)} << 8) | top_byte(length);
    if (!seen[pair]) {
      seen[pair] = true;
      ++kinds;
    }
    out.notes.push_back(n);
  }
  const bool timed = seen[0x4040];
  const bool plain = seen[0x0000];
  // All notes must share one pair, and it must be one of those two; a start with the bit beside a
  // length without it is refused.
  compat::refuse_unless(kinds == 0 || (kinds == 1 && (timed || plain)),
                        "the notes' time flags are mixed: " + pairs_text(seen));
  // An empty list gives 64, a default that parse_chunk replaces when the controller events show a
  // flag of their own.
  const std::uint8_t flag = (c > 0 && plain) ? 0 : 64;

  const std::uint64_t second = 4 + 35 * c;
  compat::refuse_unless(u32_at(list, second) == c && u32_at(list, second + 4) == 11,
                        "the second list is not " + compat::str_u64(c) +
                            " records of 11 bytes");
  // The returned notes take their values from the first list; here just the flag of each length is
  // compared. The + 1 steps over the pitch byte.
  for (std::uint64_t j = 0; j < c; ++j)
    compat::refuse_unless(top_byte(u64_at(list, second + 8 + 11 * j + 1)) == flag,
                          "note " + compat::str_u64(j) + " of the second list: another time flag");

  const std::uint64_t third = 12 + 46 * c;
  // The size test must precede the loop below: 12 + 46c + 10 + 18c equals the declared 64c + 22,
  // so each 18-byte record is then complete and record[0] exists.
  compat::refuse_unless(u32_at(list, third) == c &&
                            span(list, third + 4, third + 10) == kMuteHead &&
                            list.size() == declared,
                        "the third list is not " + compat::str_u64(c) + " records of 18 bytes");
  for (std::uint64_t j = 0; j < c; ++j) {
    const std::string_view record = list.substr(third + 10 + 18 * j, 18);
    const bool taught = static_cast<std::uint8_t>(record[0]) <= 1 &&
                        record.find_first_not_of('\0', 1) == std::string_view::npos;
    compat::refuse_unless(taught, "note " + compat::str_u64(j) +
                                      " of the third list holds another form: " +
                                      compat::hex(record));
    out.muted.push_back(static_cast<std::uint8_t>(record[0]));
  }
  return flag;
}

// The controller section from pos; gives the offset behind the last stream and the top bytes
// of the event times seen (a 256-entry set).
std::uint64_t read_streams(std::string_view body, std::uint64_t pos, MidiChunk& out,
                           std::array<bool, 256>& tops) {
  const std::uint64_t count = u32_at(body, pos);
  compat::refuse_unless(count < 512, compat::str_u64(count) + " controller streams");
  pos += 4;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::string which = "stream " + compat::str_u64(k);
    compat::refuse_unless(span(body, pos, pos + 7) == kStreamTag,
                          which + " does not begin with MdCDS 02 00");
    const std::uint64_t length = u32_at(body, pos + 7);
    const std::string_view content = span(body, pos + 11, pos + 11 + length);
    // This check also proves that the content reaches byte 21, which makes the direct reads of
    // bytes 10 and 11 below valid.
    compat::refuse_unless(span(content, 0, 10) == kStreamHead &&
                              span(content, 15, 21) == kStreamData,
                          which + ": not Mdss of 5 bytes and MdCD");
    ChunkStream s;
    s.kind = static_cast<std::uint8_t>(content[10]);
    s.number = static_cast<std::uint8_t>(content[11]);
    const std::uint64_t n = u32_at(content, 25);
    // A length that runs past the body leaves a clamped content of another size and fails here.
    // The test comes before the reserve, so n cannot ask for more events than there are bytes for.
    compat::refuse_unless(u32_at(content, 21) == 12 * n + 4 && content.size() == 12 * n + 29,
                          which + ": its lengths do not fit " + compat::str_u64(n) + " events");
    s.events.reserve(n);
    for (std::uint64_t e = 0; e < n; ++e) {
      const std::uint64_t time = u64_at(content, 29 + 12 * e);
      const auto value = static_cast<std::int32_t>(u32_at(content, 37 + 12 * e));
      // The flags are gathered, not judged: parse_chunk compares them with the notes' flag, or
      // takes the flag from them when the chunk has no notes.
      tops[top_byte(time)] = true;
      s.events.push_back({from_origin(time), value});
    }
    out.streams.push_back(std::move(s));
    pos += 11 + length;
  }
  return pos;
}

// The sysex section and the tail after it, from pos to the body's end.
void read_sysex(std::string_view body, std::uint64_t pos, std::uint8_t flag, MidiChunk& out) {
  const std::string_view section = span(body, pos, body.size());
  // The outer tag and length fill bytes 0 to 9, the list's tag 10 to 16 and its length 17 to 20,
  // so the messages' count begins at 21. The sum is made in 64 bits so that a large inner length
  // cannot wrap into a match.
  compat::refuse_unless(span(section, 0, 6) == kSysexTag &&
                            span(section, 10, 17) == kSysexList &&
                            u32_at(section, 6) == std::uint64_t{u32_at(section, 17)} + 11,
                        "the chunk's MdES is not one MdTEL");
  const std::uint64_t size = u32_at(section, 17);
  const std::string_view list = span(section, 21, 21 + size);
  const std::uint64_t count = u32_at(list, 0);
  std::uint64_t o = 4;
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::string which = "sysex " + compat::str_u64(j);
    compat::refuse_unless(span(list, o + 8, o + 10) == kSysexForm && byte_at(list, o + 14) == 0 &&
                              u32_at(list, o + 10) == std::uint64_t{u32_at(list, o + 15)} + 5,
                          which + " is not of the form taught");
    const std::uint64_t time = u64_at(list, o);
    compat::refuse_unless(top_byte(time) == flag, which + ": another time flag");
    const std::uint64_t m = u32_at(list, o + 15);
    out.sysex.push_back({time & ~kTimeBit, Bytes(span(list, o + 19, o + 19 + m))});
    o += 19 + m;
  }
  // A message cut short by the list's end leaves a negative count.
  const std::int64_t left = static_cast<std::int64_t>(list.size()) - static_cast<std::int64_t>(o);
  compat::refuse_unless(left == 0, compat::str_i64(left) + " byte(s) after the last sysex");
  const std::string_view tail = span(section, 21 + size, section.size());
  // The 17 bytes are four zeros, the 12-byte chunk id and a final 1. The id is not compared or
  // handed back.
  compat::refuse_unless(tail.size() == 17 && tail.substr(0, 4) == "\0\0\0\0"sv && tail[16] == 1,
                        "the chunk's tail is " + compat::hex(tail));
}

}  // namespace

namespace midilib {

// Builds the chunk in a buffer of its own, so a refusal halfway leaves the caller with no partial
// chunk. The order of the sections is the one parse_chunk expects.
Bytes write_events(const std::vector<ChunkNote>& notes, std::string_view chunk_id,
                   const std::vector<ChunkStream>& streams, const std::vector<ChunkSysex>& sysex,
                   const std::vector<std::uint8_t>& muted) {
  Bytes out;
  out.reserve(12 + 11 + 22 + 64 * notes.size() + 64);
  out += kChunkTag;
  put_u32(out, 0);  // the body's length, once known
  out += kNoteListTag;
  put_u32(out, 22 + 64 * std::uint64_t{notes.size()});
  write_note_list(out, notes, muted);
  // The reader tells the tail by its 17 bytes, so an id of another size would make a chunk that
  // parse_chunk refuses.
  compat::refuse_unless(chunk_id.size() == 12, "the chunk id is not 12 bytes");
  write_streams(out, streams);
  write_sysex(out, sysex);
  out.append(4, '\0');
  out += chunk_id;
  out.push_back('\x01');
  // The length sits behind the 8-byte tag and leaves out the 12 bytes of tag and length. A chunk
  // with no notes, streams or sysex is 91 bytes long and stores 79: 33 for the note list, 4 for
  // the stream count, 25 for sysex and 17 for the tail.
  patch_u32(out, 8, out.size() - 12);
  return out;
}

MidiChunk parse_chunk(std::string_view chunk) {
  // The first 12 bytes are skipped unread; their tag and length are checked by read_chunks when it
  // cuts the chunk out of its run.
  const std::string_view body = span(chunk, 12, chunk.size());
  compat::refuse_unless(span(body, 0, 7) == kNoteListTag, "no MdNLB 03 00");
  const std::uint64_t declared = u32_at(body, 7);
  MidiChunk out;
  std::uint8_t flag = read_note_list(span(body, 11, 11 + declared), declared, out);

  std::array<bool, 256> tops{};
  const std::uint64_t after = read_streams(body, 11 + declared, out, tops);
  std::uint64_t kinds = 0;
  std::uint8_t only = 0;
  for (std::size_t t = 0; t < tops.size(); ++t)
    if (tops[t]) {
      ++kinds;
      only = static_cast<std::uint8_t>(t);
    }
  // With notes present, events must carry the notes' flag: notes at 64 beside events at 0 are
  // refused. Without notes the events' single flag takes over, and the sysex times must then match
  // it.
  if (!out.notes.empty()) {
    compat::refuse_unless(kinds == 0 || (kinds == 1 && only == flag),
                          "the controller events' time flags are not the notes'");
  } else if (kinds > 0) {
    compat::refuse_unless(kinds == 1, "the controller events' time flags are mixed");
    flag = only;
  }
  read_sysex(body, after, flag, out);
  return out;
}

}  // namespace midilib

namespace addmidiclip {

// Expects a u32 count and then the chunks back to back. Each is copied with its 12-byte head, the
// form parse_chunk takes.
std::vector<Bytes> read_chunks(std::string_view run) {
  const std::uint64_t count = compat::struct_unpack_u32_le(run, 0);
  std::vector<Bytes> out;
  std::uint64_t pos = 4;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string which = "chunk " + compat::str_u64(i);
    compat::refuse_unless(span(run, pos, pos + 8) == kChunkTag,
                          which + " does not begin with MdChun 01 00");
    // The end is computed in 64 bits, so a huge stored length cannot wrap round, and it is tested
    // before the cut is made.
    const std::uint64_t end = pos + 12 + compat::struct_unpack_u32_le(run, pos + 8);
    compat::refuse_unless(end <= run.size(), which + " runs past the block");
    out.emplace_back(run.substr(pos, end - pos));
    pos = end;
  }
  // The chunks must fill the run exactly; a count of 0 is accepted only for a run of 4 bytes.
  compat::refuse_unless(pos == run.size(),
                        compat::str_u64(run.size() - pos) + " byte(s) after the last chunk");
  return out;
}

}  // namespace addmidiclip

}  // namespace korrin
