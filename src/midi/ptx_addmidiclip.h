// Module addmidiclip: the step that writes MIDI clips onto the tick-based MIDI and instrument
// tracks of a session.
//
// For every clip asked, in order, the step adds one MIDI chunk (the clip's notes, controller
// streams and sysex messages, sorted, with the muted bits of its muted notes) to the chunk list
// of the 0x2000 run, one clip (its record with a new GUID, and the chunk's place) to the MIDI
// clip list 0x2634, and one placement after the last one of the track's playlist, whose clips
// must come in time order; it marks the track as holding clips (byte 6 of the 11-byte run of
// both its 0x251a records). IN is proven to write back to itself through the index model first,
// and OUT is read back at the end: every clip must be placed once on its track with its times,
// window of events, muted state and colour as asked. Every check refuses the whole call
// (ex::Refuse, ex::Crash) and the caller keeps IN; the report lines reach the caller only with
// OUT. The step records no step and hands no tree on.
//
// A new chunk id is 2A 00 00 00, the 4-byte prefix of the session's first new id, and a counter
// counting on from it, skipping values that hold the block marker 0x5a or give an id the session
// holds; a clip's GUID comes from SHA-256 of IN, the track and the clip name. Both are tested
// against one index of IN made per call, not by searching the session for each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "midi/ptx_midilib_window.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_tracklist.h"

namespace korrin {

// One clip asked of the step.
struct MidiClip {
  Bytes track_name;  // the MIDI or instrument track that receives it
  Bytes clip_name;   // 1 to 255 bytes, new among the session's MIDI clips
  BigInt start;      // the session tick it is placed at, 0 to 2^39 - 1
  BigInt length;     // ticks, 1 to 2^39 - 1
  std::vector<MidiNote> notes;      // every note of the chunk, in chunk time
  std::vector<MidiStream> streams;  // every controller stream of the chunk
  std::vector<MidiSysex> sysex;     // every sysex message of the chunk
  BigInt offset;                    // the chunk time the clip begins at, 0 to 2^39 - 1
  std::uint8_t muted = 0;
  std::vector<MidiNote> muted_notes;  // those notes that are muted, each as often as it is
  std::int32_t colour = -2;           // the placement's colour
};

namespace addmidiclip {

// Writes the clips in order and returns OUT; appends one line per clip to lines, only when OUT
// is returned. An empty request gives IN back unchanged.
Bytes add_midi_clips(const Bytes& in, const std::vector<MidiClip>& clips,
                     std::vector<std::string>& lines);

// The two runs of the track's holds-clips byte: in each of its two 0x251a records, the second
// of its Raw parts, which must be 11 bytes with byte 6 at most 1. ex::Refuse "0x251a of track "
// + (track + 1) + ": no 11-byte run with the holds-clips byte" otherwise.
std::vector<Node*> holds_clips_places(const TrackList& list, std::size_t track);

// The read-back of OUT against the clips asked, as add_midi_clips makes it before it returns
// OUT: each clip placed once on its track with its times, window of events, muted state and
// colour. ex::Refuse "read back, clip " + the name's b'...' form + what differs.
void check_read_back(const Bytes& out, const std::vector<MidiClip>& clips);

}  // namespace addmidiclip

namespace addmidiclip_detail {
// The next count chunk ids a call on the plain bytes would make from that first new id.
std::vector<Bytes> chunk_ids(std::string_view plain, const Bytes& first_id, std::size_t count);
}  // namespace addmidiclip_detail
}  // namespace korrin
