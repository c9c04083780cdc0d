// Fuzz target: the MIDI decoders of the reverse converter on plain session bytes: chunks with
// their controller and event streams, playlists, track placements, clip-group counts and the
// track that holds an offset, on a buffer of exactly the input's size. What must hold:
//   - controllers are of kinds 1, 2 or 4 (low byte) and every event's data lies inside the bytes;
//   - playlists hold parallel lists of one length, at least one row, names of 1 to 64 bytes;
//   - placements are named (1 to 200 bytes), a form named as not read starts with 'Z' inside;
//   - counts of clip groups are positive;
//   - the one-walk index names the same track as the walk for one offset, at every offset.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_midi.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  std::vector<ptxread::MidiChunk> chunks;
  ptxread::read_midi_chunks(b, size, chunks);
  size_t event_bytes = 0;
  for (const ptxread::MidiChunk& c : chunks) {
    for (const ptxread::MidiControl& m : c.controllers) {
      const uint8_t low = m.kind & 0xff;
      check(low == 1 || low == 2 || low == 4);
    }
    for (const ptxread::MidiStreamEvent& e : c.events) event_bytes += e.data.size();
  }
  check(event_bytes <= size);
  std::vector<ptxread::MidiPlaylist> lists;
  ptxread::read_midi_playlists(b, size, lists);
  for (const ptxread::MidiPlaylist& l : lists) {
    const size_t rows = l.clip.size();
    check(rows >= 1 && l.colour.size() == rows && l.flagged.size() == rows && l.marker.size() == rows &&
          l.position.size() == rows);
    check(!l.name.empty() && l.name.size() <= 64);
  }
  std::vector<ptxread::MidiTrackPlacement> placed;
  ptxread::UnreadForm unread;
  ptxread::read_midi_track_names(b, size, placed, &unread);
  for (const ptxread::MidiTrackPlacement& p : placed) check(!p.track.empty() && p.track.size() <= 200);
  if (unread.found()) check(unread.offset < size && b[unread.offset] == 'Z');
  std::map<std::string, int> groups;
  ptxread::read_midi_placements(b, size, groups);
  for (const auto& [name, count] : groups) check(count > 0 && name.size() <= 64);
  const ptxread::MidiTrackIndex index(b, size);
  // Every offset on small inputs; a spread of them on large ones (the walk for one offset is
  // linear, so all of them would be quadratic).
  const uint64_t step = size <= 2048 ? 1 : size / 512;
  for (uint64_t at = 0; at <= size; at += step)
    check(index.name_at(at) == ptxread::midi_track_name_at(b, size, at));
  return 0;
}
