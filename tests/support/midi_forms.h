// Test support: sessions holding MIDI clips, written by hand: the chunk list (the 0x2000 run),
// the MIDI clip list 0x2634 and the MIDI playlists 0x1058, laid out as whole top-level blocks
// (see session_builder.h; no byte written here is 0x5a).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::testing {

// A 16-byte clip id counted from the number.
Bytes midi_clip_id(std::uint32_t n);
// A 0x2633 of the record (a 0x2628 of type 5 holding it) and the run of the chunk index.
Bytes midi_clip_block(std::string_view record, std::uint32_t chunk_index);
// The 0x2634: the count run, then the clip blocks.
Bytes midi_clip_list(const std::vector<Bytes>& clips);
// A 0x1056 whose 0x104f (type 10) holds the placement run.
Bytes midi_placement_block(std::string_view run);
// A 0x1057: the run of the name and the count of placement blocks among the parts, the parts,
// then the playlist's closing run (sample-based, an id of 12 bytes).
Bytes midi_playlist(std::string_view name, const std::vector<Bytes>& parts);
// The 0x1058 of the playlists.
Bytes midi_playlists(const std::vector<Bytes>& playlists);
// The 0x2000 of the chunk list: the count and the chunks back to back.
Bytes midi_chunk_list(const std::vector<Bytes>& chunks);
// The stored bytes of a session of these top-level blocks (and the offset index).
Bytes midi_session(const std::vector<Bytes>& blocks);

}  // namespace korrin::testing
