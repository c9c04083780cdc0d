// Module addalts: the step that gives audio tracks alternate playlists, and the readers of the
// playlist lists that tracks' strips carry.
//
// A track's playlists are entries 0x1014 under the top-level 0x1015 (the track's own bears its
// name), each with one channel playlist 0x1052 per channel under the top-level 0x1054 and a
// 32-byte serial entry 0x202c under the top-level 0x202d; the track's strip lists the record
// numbers of its playlists, the current one first, in the run just before its 0x200b. A new
// alternate playlist is a copy of the track's own entry under the new name with new channel
// numbers and a new id, empty channel playlists and a serial entry, listed after the track's
// current playlist. The clip writers then fill the new playlists by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addalts {

// One track and the alternate playlists to add to it, in order (never empty).
struct AltsRequest {
  Bytes track;
  std::vector<Bytes> names;
};

// One playlist of a track as the strip lists it: its name, its rows and its clip rows (the
// rows that are no fade's), both channels of a stereo playlist counted.
struct PlaylistEntry {
  Bytes name;
  std::uint32_t rows = 0;
  std::uint32_t clip_rows = 0;
};

// An audio track's playlists in the order of its strip's list.
struct TrackPlaylists {
  Bytes track;
  std::vector<PlaylistEntry> playlists;
};

// Adds the playlists and answers OUT; the log lines are emptied, then filled. ex::Refuse for a
// session or request not taught, ex::Crash for internal errors; IN is kept.
Bytes add_alts(const Bytes& in, const std::vector<AltsRequest>& request,
               std::vector<std::string>& log_lines);

// `count` new 12-byte ids 2a 00 00 00, X, counter, counted on from the session's save id
// (Tree::alloc_ids), each holding no 0x5a byte and occurring nowhere in the plain bytes, in the
// order made. ex::Refuse "the id counter would wrap", and alloc_ids' refusals.
std::vector<Bytes> take_ids(const Tree& tree, const Bytes& plain, std::uint64_t count);

// The strip's playlist list: the run just before its one 0x200b (place, u16 count, u32 record
// numbers, ff ff). Fills place and numbers and answers the run. ex::Refuse with the context.
Node* read_playlist_list(const Node& strip, const std::string& context, std::uint32_t& place,
                         std::vector<std::uint32_t>& numbers);
// Every audio track of the session whose strip list reads, with its playlists; other tracks
// and unreadable strip lists are left out.
std::vector<TrackPlaylists> track_playlists(const Bytes& session);
// The same on a tree already read.
std::vector<TrackPlaylists> track_playlists_of(const Tree& tree);

}  // namespace korrin::addalts
