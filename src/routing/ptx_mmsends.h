// Module mmsends: the sends planner. It reads the middle model once (through its REAPER text)
// and decides how the project's receives, folder tracks and master sends become Pro Tools
// routing: which aux tracks the session gets on which of the 64 internal stereo buses, which
// sends feed them (level, pan or knobs, mute, pre- or post-fader, lanes), which tracks lose
// their main output, and a note for every receive it does not write.
//
// scan_tracks reads the project's tracks, receives, folders, items and plug-ins; plan_once
// plans from the scan, the fader and mute readers, the envelopes and the run tables; plan is
// its memo of the last four inputs, the entry every element goes through. plan_aux decides one
// aux track and its sends; aux_build_lanes (mmsends_aux) plans the aux track's lanes into the
// working record; plan_balance (mmsends_balance) plans the balance builds; plugout_sends
// (mmsends_plugout) takes a track fed by a multi-output instrument's extra outputs as an aux
// track on a plug-in output path; key_receives (mmsends_keys) decides the keys of compressors
// and gates. Nothing here edits a session.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "record/ptx_runrecord.h"
#include "mix/ptx_mmauto.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_panlaw.h"
#include "mix/ptx_staticmix.h"
#include "record/ptx_steplist.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {

// One receive of a project track: the AUXRECV tokens after the keyword (quotes removed), or a
// made-up receive standing for a folder child or for the track's own layer tracks.
struct ReceiveLine {
  std::vector<std::string> tokens;
  bool from_folder = false;
  bool has_envelope = false;  // an active receive volume or mute envelope with points follows
  std::int32_t index = 0;     // among the track's AUXRECV lines; -1 for a made-up receive
};

// One plug-in of a track's chain.
struct PluginScan {
  std::string description;
  bool instrument = false;
  bool pin_header = false;
  std::vector<std::uint64_t> output_pins;  // one channel mask per output, with a pin header
};

// One project track as the planner reads it.
struct TrackScan {
  std::string name;
  std::string label;  // "track N " + the repr of the name
  std::int32_t number = 0;
  std::vector<ReceiveLine> receives;
  std::uint32_t hardware_outputs = 0;  // its HWOUT lines
  bool master_send = true;
  bool no_direct_output = false;
  std::uint32_t folder_parent = 0;
  std::uint32_t feeds_parent = 0;
  std::int32_t audio_items = 0;
  std::int32_t midi_items = 0;
  std::int32_t other_items = 0;
  std::uint32_t plugin_count = 0;
  bool volume_envelope = false;
  bool mute_envelope = false;
  bool dual_pan_envelope = false;
  bool pan_envelope = false;
  std::string instrument;  // the first instrument plug-in's description
  std::vector<PluginScan> plugins;
  // The values of the track that are not read, each costing that value alone: a receive whose
  // values are not numbers is left out (why, in line order); a master send or a folder value
  // that is no number counts as on, or as no folder (why, else empty).
  std::vector<std::string> unread_receives;
  std::string unread_master_send;
  std::string unread_folder;
};

// One send into an aux track.
struct SendEntry {
  std::string source_name;
  std::uint32_t source_number = 0;
  std::int32_t level = 0;
  std::int32_t pan = 0;
  std::int32_t left_knob = -100;
  std::int32_t right_knob = 100;
  bool pre_fader = false;
  bool muted = false;
  bool stereo = false;
  bool source_is_aux = false;
  bool source_has_plugins = false;
  bool source_is_instrument = false;
  std::uint32_t mode = 0;
  bool level_lane_given = false;
  bool mute_lane_given = false;
  bool lanes_in_ticks = false;
  BreakpointList level_lane;
  BreakpointList mute_lane;
  bool dropped_unless_built = false;
  bool taken_by_build = false;
  double gain = 0;
  bool wide = false;
  std::string remark;
};

// The automation of an aux track.
struct AuxLanes {
  std::int32_t level = 0;  // the fader, tenths of a dB
  bool start_muted = false;
  bool has_volume = false;
  BreakpointList volume;
  bool has_mute = false;
  BreakpointList mute;
  bool has_left_knob = false;
  bool has_right_knob = false;
  BreakpointList left_knob;
  BreakpointList right_knob;
  bool knobs_static = true;  // cleared when the knob lanes are given
};

// One aux track of the session.
struct AuxEntry {
  std::string name;
  std::string label;
  std::string input_bus;
  std::int32_t track_number = 0;
  std::int32_t fader = 0;
  std::int32_t left_knob = -100;
  std::int32_t right_knob = 100;
  std::uint32_t folder_parent = 0;
  std::vector<SendEntry> sends;
  bool muted = false;
  bool knobs_set = false;
  bool no_own_output = false;
  bool output_cleared = false;
  bool separate_aux = false;
  bool fader_by_automation = false;
  AuxLanes lanes;  // its volume, mute and knob lanes with their given flags
  bool from_plugin_outputs = false;
  std::string instrument_track;
  std::uint32_t output_pair = 0;
  bool key_aux = false;
  bool balance_folded = false;
  bool envelope_for_automation = false;
  bool has_plugins = false;
  bool keys_dyn3 = false;
  bool output_kept = false;
  std::int32_t key_level_shift = 0;
  std::uint32_t key_inputs_fed = 0;
  std::uint32_t sends_written_from = 0;
  std::uint32_t receives_from = 0;
  bool pan_built = false;
  double pan = 0;
  std::vector<EnvPoint> pan_points;
};

// One stereo track (or layer sum) whose balance is built from two mono aux tracks.
struct BalanceBuild {
  std::string name;
  std::string bus;
  std::string label;
  std::int64_t track_number = 0;
  BreakpointList left_volume;
  BreakpointList right_volume;
  std::int32_t left_aux_pan = 0;
  std::int32_t right_aux_pan = 0;
  bool has_pan_automation = false;
  BreakpointList left_pan;
  BreakpointList right_pan;
  bool first_flag = false;
  bool fed_by_aux = false;
  bool no_own_output = false;
};

// What the widen probe reads of one project track.
struct TrackRouteFact {
  std::string name;
  std::uint32_t plugin_count = 0;
  std::int32_t audio_items = 0;
  bool receives_remain = false;
};

// A receive into a compressor's or gate's key as the plug-ins element writes it: written, the
// key input listens to the left leg of the aux track's bus; else the reason says why not.
struct KeyReceiveEntry {
  std::int32_t track_number = 0;  // the track whose plug-in has the key
  std::int32_t occurrence = 0;    // among the keyed plug-ins of that name on the track, from 1
  std::int32_t mode = 0;          // the key receive's mode when written
  std::int32_t source_number = 0;  // the track the key comes from, when written
  std::string plugin_name;
  std::string key_channels;  // "3/4" for a key on channels 3 and 4
  std::string reason;        // empty when written
  std::string aux_track;     // when written: the aux track whose bus holds the key
  std::string bus;           // when written: that aux track's input bus
  bool written = false;
};

// What the sends planner decided. A non-empty error voids the whole plan.
struct SendsPlan {
  std::vector<AuxEntry> aux_tracks;
  std::vector<std::string> buses_to_add;
  std::vector<std::string> outputs_to_clear;
  std::vector<std::string> inst_outputs_to_clear;
  std::set<std::string> aux_names;
  std::vector<TrackRouteFact> facts;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> places;  // feeds, number
  std::map<std::uint32_t, std::vector<std::uint32_t>> folder_members;
  std::vector<std::string> notes;      // reported as "NOTE (sends): " lines
  std::vector<std::string> unwritten;  // reported as they stand
  std::string error;
  std::vector<BalanceBuild> balance_builds;
  std::set<std::string> built;              // tracks and aux tracks whose balance is built
  std::map<std::string, TrackLanes> lanes;  // knob automation in place of a build, by name
  std::map<std::uint32_t, std::vector<ReceiveLine>> key_receives;
  std::map<std::uint32_t, std::vector<std::string>> key_aux_names;
  bool key_pairs_ready = false;
  std::vector<KeyReceiveEntry> key_inputs;
};

// One session track as a send source.
struct SourceMix {
  std::string name;
  std::uint32_t channels = 1;
  bool own_pan_mode = false;
  std::uint32_t pan_mode = 0;
  double pan = 0;
  double left_knob = -1;
  double right_knob = 1;
  double centre_gain = 1;
  bool muted = false;
  bool aux_source = false;
  bool balance_as_stereo = false;
  bool has_plugins = false;
  bool no_direct_output = false;
  bool pan_envelope = false;
  bool ascii_name = true;
  bool instrument = false;
  bool all_layers_mono = false;
  bool pan_built = false;
  bool pan_built_moving = false;
  StaticMix static_mix;
  TrackLanes lanes;
  bool pan_moves_level = false;  // its lanes carry a pan that moves its level
  std::string label;
  std::uint32_t track_number = 0;
  std::uint32_t feeds_parent = 0;
  double volume = 1;
  bool automation_wanted = false;
  std::int32_t layer_side = 0;
};

// A track planned to become an aux track.
struct AuxCandidate {
  std::string name;
  std::string label;
  std::int32_t track_number = 0;
  double volume = 1;
  double pan = 0;
  double left_knob = -1;
  double right_knob = 1;
  bool own_pan_mode = false;
  std::uint32_t pan_mode = 0;
  bool muted = false;
  bool separate_aux = false;
  bool no_own_output = false;
  bool envelope_for_automation = false;
  std::uint32_t folder_parent = 0;
  std::uint32_t plugins_kept = 0;
  std::vector<ReceiveLine> receives;
  bool key_aux = false;
  std::uint32_t plugin_count = 0;
  bool layer_sum = false;
  std::uint64_t envelope_index = 0;
  bool pan_moves = false;
};

// The planner's working record of one run; the aux-track lanes read the law, the Pan Depth, the
// rate and the envelopes, and add their notes to the plan.
struct SendsWork {
  PanLaw law;
  std::string depth;  // the session's Pan Depth text
  double rate = 0;
  std::vector<Envelope> envelopes;  // every project track's, in track order (empty at rate 0)
  SendsPlan plan;
  std::vector<TrackScan> rows;
  std::vector<mmfader::TrackFader> faders;
  std::vector<bool> mutes;
  TrackWidths session_tracks;
  std::map<std::uint32_t, SourceMix> source_mixes;
  std::map<std::uint32_t, SourceMix> instrument_mixes;
  std::vector<AuxCandidate> candidates;
  TempoPlan tempo;
  std::set<std::string> balance_names;
  // Filled by the planner for plan_aux: the names in use for a balance build, the candidates by
  // track number, the highest track number among the source mixes.
  std::set<std::string> names_in_use;
  // The names a balance build may not take, as balance_names_in_use gives them, kept up to date
  // as each aux track is planned (so that no receive gathers them again).
  std::set<std::string> build_names;
  std::multimap<std::int32_t, std::size_t> candidates_by_number;
  std::uint32_t highest_source = 0;
};
using SendsContext = SendsWork;

// One track that becomes an aux track, as its lanes are planned.
struct AuxSource {
  std::string name;
  std::string label;
  std::int32_t number = 0;  // 1-based project track number, 0 for none
  double left_knob = -1.0;
  double right_knob = 1.0;
  bool has_pan_mode = false;
  std::int32_t pan_mode = 0;
  bool muted = false;    // no mute lane
  bool no_dual = false;  // its dual pan envelopes are not planned
};

// The automation of a track that becomes an aux track, planned as one track's lanes are
// (mmauto), into its lanes and the sends plan's note and NOT WRITTEN lists. Called only when
// the session rate is above 0.
void aux_build_lanes(SendsWork& work, const AuxSource& source, AuxLanes& out, double fader_gain,
                     bool skip_volume);

namespace mmsends {

// A number read from a receive's token, truncated toward zero and held within 64 bits.
std::int64_t whole_number(double v);

// The 64 stereo bus names in the order they are handed out: the 13 of the empty session first.
const std::vector<std::string>& bus_names();

// The project's tracks from the lines of its REAPER text; a value that is no number costs that
// value alone (TrackScan's unread texts).
void scan_tracks(const std::vector<std::string>& lines, std::vector<TrackScan>& rows);

// The sends plan of the model over the session's tracks and the instrument tracks of the MIDI
// element, at the session rate (0 for none). False only when the model does not render (its
// message in error); every other failure is the plan's error text, the reader's message also
// in error.
bool plan_once(std::string_view model, const TrackWidths& session_tracks,
               const mm2ptx::InstTracks& inst_tracks, SendsPlan& out, std::string& error,
               double rate);
// The same through the memo of the last four inputs (the run tables and the layer registry
// included in the key).
bool plan(std::string_view model, const TrackWidths& session_tracks,
          const mm2ptx::InstTracks& inst_tracks, SendsPlan& out, std::string& error, double rate);

// One aux candidate into its entry; true when the aux track is made.
bool plan_aux(SendsContext& context, const AuxCandidate& candidate, AuxEntry& entry);
// "Send NOT WRITTEN (aux ..., receive from track N 'name'): reason" into the unwritten notes.
void send_not_written(SendsContext& context, const AuxCandidate& candidate, std::int64_t source,
                      const std::string& reason);
// The send's level and mute lanes from the envelopes of the receive at that index of the aux
// track's project track.
void receive_env_lanes(SendsContext& context, SendEntry& send, std::int32_t index,
                       std::int32_t aux_number, double gain, const std::string& label);
// Whether a stereo source may reach the aux through a balance build.
bool balance_build_ok(const SendsContext& context, const SourceMix& source, double receive_pan,
                      bool folded, const std::set<std::string>& names_in_use);
// The send source of one layer track of the project track at that position.
SourceMix layer_send_source(const SendsContext& context, std::size_t position,
                            const std::string& name, std::int32_t channels, std::int32_t side);
// Drops the aux tracks whose every send came from an aux track that is not made, repeatedly.
void aux_not_made(SendsPlan& plan);
// The session tracks', the candidates' and the instrument tracks' names.
std::set<std::string> used_track_names(const SendsContext& context);

// The balance builds (mmsends_balance): which stereo tracks and layer sums are rebuilt on two
// mono aux tracks fed by a free stereo bus, their records, lanes, notes and moved sends.
void plan_balance(SendsContext& context);
// The two tests a balance build and the sends it would carry share, so that a send is kept for
// a build exactly when the build can be made: whether the track has no main output of its own
// (it plays into a folder's bus, its master send is off, or the plan takes its output away),
// and the names the build's two aux tracks must not take (the session's tracks, the plan's aux
// tracks so far and the instrument tracks).
bool no_own_output(const SendsPlan& plan, const SourceMix& source);
std::set<std::string> balance_names_in_use(const SendsContext& context);

// What one side of a stereo source plays at a time along its pan envelope, as a fader level.
// It owns nothing: the points, the curve and the memo belong to the balance_lanes call.
class BalSide {
 public:
  BalSide(double pan_law, double pan, std::uint32_t flags, std::int32_t side,
          const std::vector<EnvPoint>& points, const Curve& curve,
          std::unordered_map<std::string, std::int32_t>& memo)
      : pan_law_(pan_law), pan_(pan), flags_(flags), side_(side), points_(points), curve_(curve),
        memo_(memo) {}
  virtual std::int32_t side_gain(double x);
  virtual ~BalSide() = default;

 private:
  double pan_law_;
  double pan_;
  std::uint32_t flags_;
  std::int32_t side_;  // 0 left, 1 right
  const std::vector<EnvPoint>& points_;
  const Curve& curve_;
  std::unordered_map<std::string, std::int32_t>& memo_;
};

// The two volume lanes, left then right, of a stereo source at static pan `pan` whose pan
// envelope is `points` (sorted by time), sampled every 48 samples and at each point.
void balance_lanes(const SendsContext& context, double pan, const std::vector<EnvPoint>& points,
                   BreakpointList& left, BreakpointList& right);
// Post-fader sends of the built track move to its two aux tracks; pre-fader ones stay.
void balance_sends(SendsPlan& plan, const SourceMix& facts, const BalanceBuild& build);
// One of the two mono sends a post-fader send becomes on a build: a copy leaving that aux
// track at the level and pan, written after the build (dropped unless built, no longer taken).
SendEntry moved_leg(const SendEntry& send, const std::string& source, std::int32_t level,
                    std::int32_t pan);
// The note of one post-fader send moved onto the two aux tracks of a build (name and pan of
// each), each a mono send at the level.
std::string moved_send_note(const std::string& label, const std::string& aux,
                            const std::string& left, std::int32_t left_pan,
                            const std::string& right, std::int32_t right_pan, std::int32_t level,
                            bool muted);
// The facts of a layer track of the track the facts describe, from the fader row at that index.
SourceMix layer_track_facts(const SendsContext& context, std::size_t row, const SourceMix& facts,
                            const std::string& layer_name, std::int32_t channels,
                            std::int32_t side);

// The plug-in outputs (mmsends_plugout). What plugout_sends decides for a candidate whose one
// receive takes an instrument's outputs 3 and up.
struct PlugoutFeed {
  std::string instrument;  // the instrument track's name
  std::uint32_t pair = 0;  // outputs 2 * pair + 1 and 2 * pair + 2
  double gain = 1;         // the instrument track's volume for a post-fader receive, else 1
  bool muted = false;      // a post-fader receive from a muted instrument track
  std::int32_t source = 0;  // the instrument's project track number
  bool post_fader = false;
};
// True when the candidate's receive is written as a plug-in output path (the feed then filled);
// false, with a "Send NOT WRITTEN" note once the receive is known to be such an output, when it
// cannot be: plan_aux then judges it as an ordinary receive.
bool plugout_sends(SendsContext& context, const AuxCandidate& candidate, PlugoutFeed& feed);
// The plug-in output fields of the entry of a candidate plugout_sends took, with the instrument
// track's fader, mute and lanes carried over to the aux track (gain: the candidate's gain of
// its fader; knob_factor: the level factor of its dual pan knobs, 1 when they are not set).
// True when the candidate's own volume envelope went into the copied volume lane.
bool plugout_entry(SendsContext& context, const AuxCandidate& candidate, const PlugoutFeed& feed,
                   double gain, double knob_factor, AuxEntry& entry);

// The key receives (mmsends_keys): one KeyReceiveEntry per keyed plug-in that a key receive
// reaches, the key aux tracks' sends and faders moved so that their buses hold the keys, and
// the main outputs of aux tracks that only keys take from.
void key_receives(SendsContext& context);

}  // namespace mmsends

}  // namespace korrin
