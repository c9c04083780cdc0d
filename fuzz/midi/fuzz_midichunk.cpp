// Fuzz target of the MIDI chunk reader: the input as a session's 0x2000 run, each chunk it
// splits into read, and the input after its first four bytes read as one chunk (so a run of one
// chunk reaches the reader both ways). Any bytes must give records or the codec's refusals and
// struct texts. Besides crashes and hangs it checks what a read chunk must hold: one mute bit a
// note, each 0 or 1; a chunk the writer takes back reads as the same records; and its window
// over the whole chunk holds every event, sorted.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_window.h"

using namespace korrin;

namespace {
using korrin::fuzz::answer;
using korrin::fuzz::check;

void check_window(const MidiChunk& chunk) {
  std::vector<MidiNote> notes;
  for (const ChunkNote& n : chunk.notes)
    notes.push_back({BigInt::from_i64(n.start), BigInt::from_i64(n.pitch),
                     BigInt::from_i64(n.length), BigInt::from_i64(n.velocity),
                     BigInt::from_i64(n.release)});
  std::vector<MidiStream> streams;
  std::size_t points = 0;
  for (const ChunkStream& s : chunk.streams) {
    MidiStream m{BigInt::from_u64(s.kind), BigInt::from_u64(s.number), {}};
    for (const ChunkEvent& e : s.events)
      m.points.emplace_back(BigInt::from_i64(e.time), BigInt::from_i64(e.value));
    points += m.points.size();
    streams.push_back(std::move(m));
  }
  std::vector<MidiSysex> sysex;
  for (const ChunkSysex& x : chunk.sysex) sysex.push_back({BigInt::from_u64(x.time), x.data});

  // Every time a chunk holds lies in [-2^63, 2^64): a window from -2^63 of 2^65 holds them all.
  const BigInt start = BigInt::from_i64(INT64_MIN);
  const BigInt length = BigInt::add(BigInt::from_u64(UINT64_MAX), BigInt::from_u64(UINT64_MAX));
  const MidiWindow w = midilib::cut_events(notes, streams, sysex, start, BigInt::add(length, BigInt::from_u64(2)));
  check(w.notes.size() == notes.size());
  check(w.sysex.size() == sysex.size());
  std::size_t kept = 0;
  for (const MidiStream& s : w.streams) {
    check(!s.points.empty());
    kept += s.points.size();
  }
  check(kept == points);
  for (std::size_t i = 1; i < w.notes.size(); ++i)
    check(midi_key_compare(w.notes[i - 1], w.notes[i]) <= 0);
  check(std::is_sorted(w.streams.begin(), w.streams.end(), midi_stream_compare));
  check(std::is_sorted(w.sysex.begin(), w.sysex.end(), midi_sysex_compare));
}

void read_one(std::string_view bytes) {
  MidiChunk chunk;
  if (!answer([&] { chunk = midilib::parse_chunk(bytes); })) return;
  check(chunk.muted.size() == chunk.notes.size());
  for (std::uint8_t bit : chunk.muted) check(bit <= 1);
  check_window(chunk);

  // The id is the 12 bytes before the closing 01; the reader checked the tail's length.
  const std::string_view id = bytes.substr(bytes.size() - 13, 12);
  Bytes again;
  if (!answer([&] {
        again = midilib::write_events(chunk.notes, id, chunk.streams, chunk.sysex, chunk.muted);
      }))
    return;
  const MidiChunk back = midilib::parse_chunk(again);
  check(back.notes == chunk.notes && back.streams == chunk.streams && back.sysex == chunk.sysex &&
        back.muted == chunk.muted);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<Bytes> chunks;
  if (answer([&] { chunks = addmidiclip::read_chunks(input); })) {
    std::size_t total = 4;
    for (const Bytes& chunk : chunks) {
      check(chunk.size() >= 12 && chunk.compare(0, 6, "MdChun") == 0);
      total += chunk.size();
      read_one(chunk);
    }
    check(total == size);
  }
  if (size >= 4) read_one(input.substr(4));
  return 0;
}
