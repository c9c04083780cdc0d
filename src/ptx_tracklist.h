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
#include <map>
#include <string>
#include <vector>

#include "ptx_compat.h"
#include "ptx_ptxtree.h"
#include "ptx_sessread.h"
#include "ptx_trackforms.h"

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

class TrackList {
 public:
  // Reads the session; ex::Refuse at the first block that differs from the taught forms, with
  // the name list's run and the track reference list's last run split when there is no track.
  TrackList(Tree& tree, const Bytes& plain, const TrackListOptions& options);
  ~TrackList() = default;
  TrackList(const TrackList&) = delete;
  TrackList& operator=(const TrackList&) = delete;

  Tree* tree = nullptr;
  Bytes plain_bytes;
  bool any_order = false;
  bool video_ok = false;
  bool vca_ok = false;

  Node* name_list = nullptr;
  std::uint64_t list_offset = 0;
  std::vector<ListedTrack> tracks;
  std::uint32_t track_count = 0;
  Node* name_run = nullptr;
  Node* second_count_run = nullptr;
  std::vector<Node*> first_set;
  std::vector<Node*> second_set;

  Node* list_2107 = nullptr;
  Node* run_2107 = nullptr;
  std::vector<Node*> entries_210b;

  Node* strip_list = nullptr;
  Node* strip_run = nullptr;
  std::vector<Node*> strips;
  std::vector<FlagRuns> flag_runs;
  std::int32_t flag_holder = -1;

  std::vector<AllGroupCopy> all_copies;
  std::vector<Bytes> other_groups;
  TrackRefList track_refs;

  Node* midi_list = nullptr;
  Node* midi_run = nullptr;
  std::vector<Node*> midi_playlists;
  std::uint32_t midi_count = 0;
  std::map<Bytes, Bytes> path_names;  // 12-byte path id to name; filled by the adding steps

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
