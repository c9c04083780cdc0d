// Benchmark of a session read back into what its MIDI placements play (midilib::read_placements):
// the unscramble and parse of the session, the chunk list, the clip list and the playlists, one
// chunk read per clip and each clip's window cut from it. The session is written here: n clips,
// each in a chunk of its own holding 16 notes, a controller stream of 16 points and a sysex
// message, its window the middle half of the chunk, one placement per clip over 8 playlists.
// The cost should grow linearly with n; Google Benchmark's complexity fit shows it. Figures and
// the command: bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_clips.h"
#include "midi/ptx_midilib_place.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::BigInt;
using korrin::Bytes;
namespace addmidiclip = korrin::addmidiclip;
namespace compat = korrin::compat;
namespace midilib = korrin::midilib;

constexpr std::uint64_t kOrigin = 1000000000000ULL;
constexpr std::uint64_t kBit62 = std::uint64_t{1} << 62;
constexpr std::int64_t kQuarter = 960000;

Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes block(std::uint16_t ctype, const Bytes& body, std::uint16_t btype = 1) {
  return "Z" + le16(btype) + le32(static_cast<std::uint32_t>(body.size() + 2)) + le16(ctype) + body;
}

// The stored bytes of a session of n MIDI clips (no byte of the blocks' own runs is 0x5a).
Bytes midi_session(std::uint64_t n) {
  const Bytes chunk_id = compat::unhex("2a0000001122334405000000");
  Bytes chunk_run = le32(static_cast<std::uint32_t>(n));
  Bytes clips = le32(static_cast<std::uint32_t>(n));
  std::vector<Bytes> playlists(8);
  std::vector<std::uint32_t> counts(8, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::vector<korrin::ChunkNote> notes;
    korrin::ChunkStream stream{2, 7, {}};
    for (std::int64_t k = 0; k < 16; ++k) {
      notes.push_back({k * kQuarter / 4, 36 + k, kQuarter / 8, 100, 64});
      stream.events.push_back({k * kQuarter / 4, k});
    }
    chunk_run +=
        midilib::write_events(notes, chunk_id, {stream}, {{kQuarter, Bytes("\x7e\x01", 2)}});
    const Bytes id =
        Bytes("\x10\x20\x30\x40", 4) + le32(static_cast<std::uint32_t>(i)) + Bytes(8, '\x01');
    const Bytes record = addmidiclip::pack_clip_record(
        "clip " + std::to_string(i), BigInt::from_i64(0), BigInt::from_i64(2 * kQuarter), id,
        BigInt::from_i64(kQuarter));
    clips += block(0x2633, block(0x2628, record, 5) + le32(static_cast<std::uint32_t>(i)));
    const Bytes run = addmidiclip::pack_placement(static_cast<std::uint32_t>(i),
                                                  (kOrigin + i * 4 * kQuarter) | kBit62, 0, -2);
    playlists[i % 8] += block(0x1056, block(0x104f, run, 10));
    ++counts[i % 8];
  }
  Bytes lists = le32(8);
  for (std::size_t p = 0; p < 8; ++p) {
    const Bytes name = "MIDI " + std::to_string(p + 1);
    lists += block(0x1057, le32(static_cast<std::uint32_t>(name.size())) + name + le32(counts[p]) +
                               playlists[p] + Bytes("\x01\0\0\0\0*\0\0\0\x01\0\0\0\x01\0\0\0", 17));
  }
  const Bytes blocks = block(0x2000, chunk_run) + block(0x2634, clips) + block(0x1058, lists);
  Bytes header(20, '\0');
  header[0] = 0x03;
  header[18] = 5;
  header[19] = 0x3c;
  const std::uint32_t index_at = static_cast<std::uint32_t>(20 + 11 + blocks.size());
  const Bytes plain =
      header + "Z" + le16(0) + le32(4) + le32(index_at) + blocks + block(0x0002, le32(0), 0);
  Bytes stored;
  std::string reason;
  if (!korrin::ptxtree::scramble(plain, stored, reason)) return Bytes();
  return stored;
}

void read_placements(benchmark::State& state) {
  const std::uint64_t n = static_cast<std::uint64_t>(state.range(0));
  const Bytes session = midi_session(n);
  std::size_t placed = 0;
  for (auto _ : state) {
    const std::vector<korrin::PlacedMidiClip> p = midilib::read_placements(session);
    placed = p.size();
    benchmark::DoNotOptimize(p.data());
  }
  if (placed != n) state.SkipWithError("not every placement was read");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * session.size()));
  state.SetComplexityN(static_cast<std::int64_t>(n));
  state.counters["bytes"] = static_cast<double>(session.size());
}

}  // namespace

BENCHMARK(read_placements)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
