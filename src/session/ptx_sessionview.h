// Module sessionview: the strict reader of a session of audio tracks, optionally followed by
// aux tracks, that the track-adding, mute, mix and strip steps edit.
//
// SessionView::read checks that every place where Pro Tools repeats a track's identity (the
// name list and its two 0x251a sets, the channel entries and playlists, the 0x2107 list, the
// strips with their counters and flag runs, the <ALL> group, the track reference list) agrees
// with the name list exactly as Pro Tools 2026 writes a session of mono and stereo tracks, and
// keeps every block the step will change. The first difference is refused (ex::Refuse) with a
// message that names it, and the step then writes nothing. Every Block and Raw member is a
// node of the tree read, which the view does not own and must not outlive.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_trackforms.h"

namespace korrin {

// One track of the view.
struct ViewTrack {
  Bytes name;
  Bytes format;  // 6 bytes: the channel code and the four bytes after it
  Bytes id;      // 12 bytes
  std::uint32_t channels = 0;
  Bytes entry;  // the whole name-list entry, kind to trailer end
  std::int32_t kind = 0;
  std::int32_t first_channel = 0;  // among the audio channels; 0 for an aux track
  Bytes channel_id;                // from its 0x1014; empty for an aux track
};

// One channel of a 0x1014 that belongs to no track.
struct AltPlaylist {
  Bytes name;
  std::uint32_t index = 0;
};

// The view keeps the blocks of TrackBlocks and, besides them, the channel entries, the playlists,
// the strip counters, the I/O setup's paths and the session folder.
class SessionView : public TrackBlocks {
 public:
  SessionView() = default;
  ~SessionView() = default;
  SessionView(const SessionView&) = delete;
  SessionView& operator=(const SessionView&) = delete;

  // Reads the session into the view: the name list, the channel entries, the playlists, the
  // 0x2107 list, the strips, the groups, the track reference list, the I/O setup and the session
  // folder, in that order. The first refusal ends the read with what the readers before it
  // filled. With no track, the name list's run and the track reference list's last run are
  // split so that the adding steps can insert between the pieces.
  void read(Tree& tree, const Bytes& plain, bool lenient, bool aux_ok);

  void read_names();
  void read_channels();
  void read_playlists();
  void read_2107();
  void read_strips();
  // The mono and stereo paths of the I/O setup 0x1022, up to the first repeated path id.
  void read_io_setup();

  bool lenient = false;  // shown numbers and the agreement of each strip's two flags not required
  bool aux_ok = false;   // aux tracks accepted after the audio tracks

  std::vector<ViewTrack> tracks;

  Node* channel_list = nullptr;
  Node* channel_run = nullptr;
  std::vector<Node*> channel_entries;
  std::vector<AltPlaylist> alt_playlists;
  std::uint32_t channel_total = 0;

  Node* playlist_list = nullptr;
  Node* playlist_run = nullptr;
  std::vector<Node*> playlists;

  std::vector<StripCounters> strip_counters;

  std::vector<IoPath> mono_paths;
  std::vector<IoPath> stereo_paths;
  std::vector<Bytes> session_folder;
};

}  // namespace korrin
