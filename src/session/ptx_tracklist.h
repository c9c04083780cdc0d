// Module tracklist: the reader of a session whose tracks may be of every kind the converter
// writes (audio, aux, master, MIDI, instrument, and on request VCA and video).
//
// TrackList checks that the name list, its two 0x251a sets, the 0x2107 list, the strips with
// their 0x2015 flag runs, the <ALL> group, the track reference list and the MIDI playlists
// agree with each other, and that the tracks come in the order the converter builds them
// (audio, aux, master, MIDI and instrument, VCA, video) unless any order is allowed. It keeps
// every block a new track must be added to. The first difference is refused (ex::Refuse) with a
// message that names it. Every Block and Raw member is a node of the tree read, which the list
// does not own and must not outlive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_trackforms.h"

namespace korrin {

struct TrackListOptions {
  bool any_order = false;  // tracks may come in any order
  bool video_ok = false;   // video tracks (kind 8) are accepted
  bool vca_ok = false;     // VCA tracks (kind 9) are accepted
};

// One track of the list.
struct ListedTrack {
  Bytes name;
  Bytes id;  // 12 bytes
  std::int32_t kind = 0;
  std::int32_t shown = 0;  // the shown number of its name-list entry
  Bytes entry;             // the whole name-list entry, kind to trailer end
};

// One track as sessread::session_tracks lists it.
struct SessionTrack {
  std::int32_t number = 0;  // 1-based
  std::string kind_name;
  Bytes name;
  std::int32_t shown = 0;
  std::int32_t playlist_flag = -1;  // MIDI and instrument tracks: 1 when the playlist flag is set
};

// The list keeps the blocks of TrackBlocks and, besides them, the MIDI playlists.
class TrackList : public TrackBlocks {
 public:
  // Reads the session; ex::Refuse at the first block that differs from the taught forms, with
  // the name list's run and the track reference list's last run split when there is no track.
  TrackList(Tree& tree, const Bytes& plain, const TrackListOptions& options);
  ~TrackList() = default;
  TrackList(const TrackList&) = delete;
  TrackList& operator=(const TrackList&) = delete;

  bool any_order = false;
  bool video_ok = false;
  bool vca_ok = false;

  std::vector<ListedTrack> tracks;

  Node* midi_list = nullptr;
  Node* midi_run = nullptr;
  std::vector<Node*> midi_playlists;
  std::uint32_t midi_count = 0;

 private:
  // The fields of a session with no track, from the head of its name list.
  void read_empty(const NameListHead& head);
  void read_sets();
  void read_2107();
  void read_strips();
  void read_midi();
};

namespace sessread {

// The tracks of IN with their kind names and, for MIDI and instrument tracks, their playlists'
// flags; ex::Crash "ptxtree.PtxError: " and the reason when IN does not load.
std::vector<SessionTrack> session_tracks(const Bytes& in, const TrackListOptions& options);

}  // namespace sessread
}  // namespace korrin
