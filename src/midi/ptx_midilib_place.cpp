// Module midilib: the placement run, and a session read back into what its placements play.
#include "midi/ptx_midilib_place.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "midi/ptx_midilib_chunk.h"
#include "midi/ptx_midilib_clips.h"
#include "session/ptx_ptxtree.h"

namespace korrin {

namespace {

__extension__ typedef __int128 I128;

constexpr std::uint64_t kOrigin = 1000000000000ULL;  // 10^12
constexpr std::uint64_t kTimeBit = std::uint64_t{1} << 62;
// Beyond every chunk time (they fit 64 bits): the window bound of a value too big for 64 bits.
constexpr I128 kFar = static_cast<I128>(1) << 100;

// The window [start, end) of a clip on its chunk's times, in 128 bits. A value 1 or a length
// that does not fit 64 bits lies past every time a chunk can hold, so it is held as kFar.
struct Window {
  I128 start = 0;
  I128 end = 0;
  bool holds(I128 t) const { return start <= t && t < end; }
  // t - start of a time in the window: below 2^64, as chunk times lie below 2^64 and the
  // window's start is at least -10^12.
  BigInt rebased(I128 t) const { return BigInt::from_u64(static_cast<std::uint64_t>(t - start)); }
};

Window window_of(const midilib::MidiClipRecord& clip) {
  Window w;
  std::uint64_t v = 0;
  w.start = clip.value1.to_u64(v) ? static_cast<I128>(v) - static_cast<I128>(kOrigin) : kFar;
  const I128 length = clip.value2.to_u64(v) ? static_cast<I128>(v) : kFar;
  w.end = w.start + length;
  return w;
}

// The chunks of the session, each parsed once on first use.
class Chunks {
 public:
  explicit Chunks(std::vector<Bytes> bytes)
      : bytes_(std::move(bytes)), state_(bytes_.size(), kUnread), parsed_(bytes_.size()) {}
  // The chunk at the index, or null when its reading was refused; IndexError past the list.
  const MidiChunk* at(std::uint32_t index) {
    if (index >= bytes_.size()) compat::crash("IndexError: list index out of range");
    if (state_[index] == kUnread) {
      try {
        parsed_[index] = midilib::parse_chunk(bytes_[index]);
        state_[index] = kRead;
      } catch (const ex::Refuse&) {
        state_[index] = kRefused;
      }
    }
    return state_[index] == kRead ? &parsed_[index] : nullptr;
  }

 private:
  enum State : std::uint8_t { kUnread, kRead, kRefused };
  std::vector<Bytes> bytes_;
  std::vector<State> state_;
  std::vector<MidiChunk> parsed_;
};

// What the chunk plays in the window, into the placement.
void cut(const MidiChunk& chunk, const Window& w, PlacedMidiClip& out) {
  for (std::size_t i = 0; i < chunk.notes.size(); ++i) {
    const ChunkNote& n = chunk.notes[i];
    if (!w.holds(n.start)) continue;
    out.notes.push_back({w.rebased(n.start), BigInt::from_i64(n.pitch), BigInt::from_i64(n.length),
                         BigInt::from_i64(n.velocity), BigInt::from_i64(n.release)});
    if (i < chunk.muted.size() && chunk.muted[i] != 0) out.muted_notes.push_back(out.notes.back());
  }
  const auto by_key = [](const MidiNote& a, const MidiNote& b) {
    return midi_key_compare(a, b) < 0;
  };
  std::sort(out.notes.begin(), out.notes.end(), by_key);
  std::sort(out.muted_notes.begin(), out.muted_notes.end(), by_key);

  for (const ChunkStream& s : chunk.streams) {
    MidiStream stream{BigInt::from_u64(s.kind), BigInt::from_u64(s.number), {}};
    for (const ChunkEvent& e : s.events)
      if (w.holds(e.time)) stream.points.emplace_back(w.rebased(e.time), BigInt::from_i64(e.value));
    if (!stream.points.empty()) out.streams.push_back(std::move(stream));
  }
  std::sort(out.streams.begin(), out.streams.end(), midi_stream_compare);

  for (const ChunkSysex& x : chunk.sysex)
    if (w.holds(x.time)) out.sysex.push_back({w.rebased(x.time), x.data});
  std::sort(out.sysex.begin(), out.sysex.end(), midi_sysex_compare);
}

}  // namespace

namespace addmidiclip {

Bytes pack_placement(std::uint32_t clip_number, std::uint64_t position, std::uint8_t muted,
                     std::int32_t colour) {
  if (colour < -32768 || colour > 32767)
    compat::crash("struct.error: 'h' format requires -32768 <= number <= 32767");
  Bytes out;
  out += static_cast<char>(muted);
  out += '\0';
  out += compat::pack_u32_le(clip_number);
  out += '\0';
  out += compat::pack_u64_le(position);
  out += static_cast<char>(0x03);
  out += compat::int_to_bytes_le(static_cast<std::uint16_t>(colour), 2);
  out += compat::unhex("00000100");
  out.append(8, static_cast<char>(0xff));
  out.append(5, '\0');
  return out;
}

}  // namespace addmidiclip

namespace midilib {

std::vector<PlacedMidiClip> read_placements(const Bytes& session) {
  Tree tree;
  ptxtree::load_tree_or_raise(session, tree);
  Chunks chunks(addmidiclip::read_chunks(ptxtree::raw_data(*tree.find_2000_run()->parts[0])));
  const std::vector<MidiClipRecord> clips = read_clip_list(tree);
  const std::vector<MidiPlaylist> playlists = read_playlists(tree);
  std::vector<PlacedMidiClip> out;
  for (const MidiPlaylist& playlist : playlists) {
    for (const Bytes& run : playlist.placements) {
      const std::uint32_t c = compat::struct_unpack_u32_le(run, 2);
      const std::uint64_t field = compat::struct_unpack_u64_le(run, 7);
      compat::refuse_unless(c < clips.size(), "a placement names clip " + compat::str_u64(c) +
                                                  " of " + compat::str_u64(clips.size()));
      const MidiClipRecord& clip = clips[c];
      PlacedMidiClip p;
      const MidiChunk* chunk = chunks.at(clip.chunk_index);
      p.readable = chunk != nullptr;
      if (chunk != nullptr) cut(*chunk, window_of(clip), p);
      p.clip_name = clip.name;
      p.playlist_name = playlist.name;
      p.in_ticks = (field & kTimeBit) != 0;
      p.position = BigInt::from_u64(field & ~kTimeBit);
      if (p.in_ticks) p.position = p.position - BigInt::from_u64(kOrigin);
      p.length = clip.value2;
      p.offset = clip.value1 - BigInt::from_u64(kOrigin);
      if (run.size() < 18)
        compat::crash("struct.error: unpack_from requires a buffer of at least 18 bytes");
      p.muted = static_cast<std::uint8_t>(run[0]) == 1;
      p.colour = static_cast<std::int16_t>(compat::struct_unpack_u16_le(run, 16));
      out.push_back(std::move(p));
    }
  }
  return out;
}

}  // namespace midilib
}  // namespace korrin
