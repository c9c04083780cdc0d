// Module ptxread, the session model: the session's audio regions, MIDI regions, and the audio
// and MIDI track entries that place one region each, read by one walk over the block tree of
// the plain bytes (region lists 0x262A/0x100B, track entries 0x1015, track rows 0x2519, audio
// playlists 0x1054/0x1012, MIDI chunks 0x2000, MIDI region lists 0x2002/0x2634/0x262C, MIDI
// playlists 0x1058). The loader's own lists serve only when the walk gives up (a big-endian
// session, or bytes too short to hold one).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_scan.h"

namespace korrin {
class SessionSource;
}

namespace korrin::ptxread {

struct SessionNote {
  uint64_t position = 0;  // ticks from the chunk's zero
  uint64_t length = 0;    // ticks
  uint8_t note = 0;
  uint8_t velocity = 0;
  uint8_t flag = 0;  // 1 when the chunk's note table marks the note
};

struct SessionRegion {
  uint16_t index = 0;
  std::string name;
  int64_t start = 0;  // samples (audio); ticks once a MIDI region is placed, 10^12 before
  int64_t offset = 0;
  int64_t length = 0;
  uint8_t flag = 0;  // the placement row's flag byte; 0 outside a placement
  std::string file_name;
  uint16_t file_index = 0;
  int64_t file_position = 0;
  int64_t file_length = 0;
  std::vector<SessionNote> notes;
  int32_t midi_chunk = -1;
};

constexpr uint16_t kNoRegion = 0xFFFF;

struct SessionTrack {
  std::string name;
  uint16_t index = 0;
  uint8_t playlist = 0;
  SessionRegion region;  // region.index kNoRegion: the entry places nothing
};

struct SessionLists {
  std::vector<SessionRegion> regions;
  std::vector<SessionRegion> midi_regions;
  std::vector<SessionTrack> tracks;       // one per region placed on an audio track
  std::vector<SessionTrack> midi_tracks;  // one per region placed on a MIDI track
  // The audio region entries whose name runs past the block that holds it (the name's length is
  // damaged): each stays a region of its number, of no name and no length, and is named here.
  std::vector<uint64_t> unreadable_regions;
};

// The audio files the walk names regions' files from: (name, number), in the session's order.
using AudioFileList = std::vector<std::pair<std::string, uint16_t>>;

// The walk: 1 when it walked the session (even finding nothing), 0 when it gave up (64 bytes or
// fewer, or a byte-order flag other than 0). The lists are emptied first. When a form that
// carries placements or notes is not one this walk reads (a playlist row whose tail after its
// last placement is neither 2 nor 3 bytes; MIDI chunks read over each other, or more notes than
// the session's size allows), `unread` names the first such block and what it holds is left out.
// `lost_strips` are the offsets of strips a damaged mixer lost (each keeps its place among the
// strips the walk pairs with the track rows); `track_list_loss` what a damaged file lost inside
// the track list (its rows are then read with the lost ones in their places, named where the
// session's other lists of its tracks prove them).
int walk_session(const uint8_t* bytes, uint64_t length, const AudioFileList& files,
                 SessionLists& lists, UnreadForm* unread = nullptr,
                 const std::vector<uint64_t>* lost_strips = nullptr,
                 const struct ListLoss* track_list_loss = nullptr, bool mixer_damaged = false);

// The session model of a loaded session: the walk over its bytes with its audio files, or its
// loader's own lists when the walk gives up.
void build_model(const SessionSource& source, SessionLists& lists, UnreadForm* unread = nullptr);

}  // namespace korrin::ptxread
