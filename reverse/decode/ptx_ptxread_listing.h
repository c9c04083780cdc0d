// Module ptxread, the listing of what the clip, MIDI, group and video decoders read from the
// plain bytes of a session, one line a record: clip gain entries and their clips, pitch pairs,
// warp maps, Clip Effects, MIDI chunks with their controller and event counts, MIDI playlists
// and track placements, clip groups on MIDI tracks, mix and edit groups, the 0x210C links, video
// files, paths, clips, placements, tracks, rate and quality, and the media files' folders.
// tools/ptxread_dump prints it after the model's dump; the golden listings of the real sessions
// keep it.
#pragma once

#include <cstdint>
#include <string>

namespace korrin::ptxread {

std::string listing_text(const uint8_t* bytes, uint64_t length);

}  // namespace korrin::ptxread
