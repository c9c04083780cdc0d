// Module revconv (sends): who feeds every receiving track, and how. In the writing stage, after
// the strip list, every Pro Tools path that carries audio between tracks (a send's target, a
// main output into a bus, an instrument plug-in's extra output, a plug-in's side-chain key) is
// resolved to the track that takes it: the send records per destination, the plug-in output
// feeds, the bus feeds of main outputs, the key-input sources per strip, and the tracks whose
// REAPER master send is off. The track blocks turn these into AUXRECV lines.
//
// Last, the send conversion rewrites post-fader sends from panned mono tracks: Pro Tools' send
// leaves a mono track before its pan, REAPER's after it, so such a send is re-panned (or follows
// the track's pan lane with envelopes, or is written pre-fader with the fader folded in) so that
// it reaches its bus at Pro Tools' side levels. `PTX_SENDFIX=0` leaves every send as read.
//
// All lookups go through one name index built per plan (tracks by both names, strips, mix
// records), so the plan costs n log n in the number of tracks and sends.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_paths.h"
#include "write/ptx_revrpp_records.h"

namespace korrin {

struct RevState;

// One send as its destination receives it.
struct RevSend {
  std::int32_t source = -1;  // the output track that sends
  double level_db = 0;
  std::uint8_t post_fader = 1;
  const ptxread::AutoLane* level_lane = nullptr;
  const ptxread::AutoLane* mute_lane = nullptr;
  double pan = 0;               // -1 .. 1
  std::int32_t polarity = 0;    // a pre-fader send whose track flips with the phase switch
  const ptxread::SendRec* entry = nullptr;
  // 0 written as read, -1 examined and written as read, 1 re-panned, 2 following the track's pan
  // lane with envelopes, 3 written pre-fader with the fader folded in.
  std::int32_t mode = 0;
  double written_pan = 0;
  double written_gain = 1;
  std::int32_t prefader_polarity = 0;
  const ptxread::AutoLane* fader_lane = nullptr;  // mode 3: the track's volume lane
  revrpp::TimedValues pan_points;                 // mode 2
  revrpp::TimedValues gain_points;                // mode 2
  // -1: the send as it is; 0 or 1: the one side of a stereo send that the receiving mono aux
  // takes from its half of the bus (a stereo track split onto two mono aux tracks).
  std::int32_t channel = -1;
};

// The side-chain keys of one strip.
struct RevKeySources {
  std::vector<std::string> paths;  // key path names in order of first use
  std::int32_t first = -1;         // the first key source's track index
  std::vector<std::int32_t> further;
  std::string first_path;
  std::int32_t first_insert = -1;  // position in the strip's inserts of the first keyed one
};

// The plan of one conversion (reset with the conversion state).
struct RevSendPlan {
  // Destination (track name, or the target path itself when nothing takes it) -> its sends.
  std::map<std::string, std::vector<RevSend>> send_destinations;
  // Destination strip -> (source track index, source channel) per plug-in output that plays
  // into it; source strip -> the channels its plug-in outputs need.
  std::map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> plugin_output_feeds;
  std::map<std::string, std::int32_t> plugin_output_need;
  // Receiving track key -> the tracks whose main output is routed into it.
  std::map<std::string, std::vector<std::int32_t>> bus_feeds;
  // Beside each of those feeds, the source channels the receiving track takes of the bus as
  // REAPER writes them (1024 + the channel for one channel of a wider bus, the first channel
  // of two), or -1 for the whole bus.
  std::map<std::string, std::vector<std::int32_t>> bus_feed_channels;
  std::set<std::string> no_master_send;  // track keys whose master send is off
  std::vector<std::string> no_output_tracks;
  // Extra master faders whose plug-ins stay after their fader.
  std::vector<std::string> faders_plugins_after;
  // Destinations that are no output track -> their index after the output and extra tracks.
  std::map<std::string, std::int32_t> mixer_only_index;
  std::map<std::string, RevKeySources> key_input_sources;  // by strip name
  // Key sources no track takes, for which return tracks are made.
  std::set<std::string> key_source_buses;
  std::set<std::size_t> multi_mono_marked;  // positions in the session's insert list
  // Output tracks with a pre-fader send (the preamble keeps a muted one playing).
  std::set<std::int32_t> prefader_sources;
  // The decoded records the plan reads besides the reading stage's: the path names by key
  // input and the plug-in output routes.
  std::map<std::uint32_t, std::string> path_names;
  std::vector<ptxread::PluginOutputRoute> output_routes;
};

// What the plan reads. Each pointer may be null (nothing of that kind).
struct RevSendInputs {
  const std::vector<RevTrack>* tracks = nullptr;
  const std::vector<ptxread::StripRouting>* strips = nullptr;
  const std::vector<std::string>* strip_names = nullptr;  // parallel to `strips`
  const ptxread::BusPathNames* bus_paths = nullptr;
  const std::vector<ptxread::TrackMix>* mixes = nullptr;
  const std::vector<ptxread::PluginInsert>* inserts = nullptr;  // sorted by block offset
  const std::vector<ptxread::IoPath>* io_paths = nullptr;
  const std::map<std::uint32_t, std::string>* path_names = nullptr;  // key input -> path name
  const std::vector<ptxread::PluginOutputRoute>* output_routes = nullptr;
  const std::vector<std::string>* extra_master_faders = nullptr;
  std::string master_strip;  // the master fader's strip name
  const std::map<std::string, int>* output_sides = nullptr;
  const std::set<std::string>* surround_routes = nullptr;  // names with a surround panner
  const std::set<int>* basic_folder_tracks = nullptr;      // from the folder plan
  const std::map<std::string, std::uint32_t>* vca_members = nullptr;  // by track name
  int extra_tracks = 0;  // tracks added after the output list (return, video, solo)
  bool no_sidechain = false;
};

namespace revconv {

// The inputs of the running conversion (the decoded records, the strip list, the tracks).
RevSendInputs send_inputs(RevState& s, bool no_sidechain);

// Steps up to the key inputs: plug-in output feeds, the send table, the multi-mono note, the bus
// feeds of main outputs, extra master faders, no-output tracks, mixer-only destinations, key
// inputs and shared keys. Counts into `s.counts` and `s.notes`.
void plan_sends(RevSendPlan& plan, const RevSendInputs& in, RevState& s);
// The send conversion (after the folder plan, which gives the Basic-folder set).
void convert_sends(RevSendPlan& plan, const RevSendInputs& in, RevState& s);

// Both, for the running conversion, at their places in the writing stage.
void plan_session_sends(RevState& s, bool no_sidechain);
void convert_session_sends(RevState& s);

// Whether the output track at `index` has a pre-fader send.
bool has_prefader_send(const RevSendPlan& plan, int index);

}  // namespace revconv
}  // namespace korrin
