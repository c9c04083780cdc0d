// Module revcounts: the counters and named lists of one reverse conversion, which the console
// summary, the report and the usage body print. Each stage sets the fields it names; the driver's
// reset empties them all before a conversion (`counts = {}`, `notes = {}`: every field starts at
// its default member initialiser).
//
// Field conventions:
// - a counter is an unsigned 32-bit number from 0 that stages add to; a few are set once with a
//   whole number (`master_track_feeds`, `tempo_changes`, `video_active_unresolved`,
//   `missing_audio_files`), and the summary itself reduces `midi_events_muted`;
// - a list keeps the order its items were added in, repeats included;
// - ordered sets and maps are ordered by plain byte comparison of their keys (std::string's own
//   order: unsigned bytes, a prefix before the longer text); a count in a map starts at 0 when
//   its key is first added;
// - a prepared text (the `..._text` fields) is built with `revcounts::append_item`, one line
//   break, six blanks and the item per counted item, and is printed where its summary heading
//   has a %s;
// - a flag is a byte, 0 or 1; a text is empty until set.
//
// `revcounts::for_each_field` visits every field by name and `revcounts::field_lines` prints
// every field as a "name=value" line, so that two conversions can be compared field for field.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_settings.h"

namespace korrin {

// Texts in the order they were added.
using RevTextList = std::vector<std::string>;
// Texts held once each, in byte order.
using RevTextSet = std::set<std::string>;
// Text to count, in byte order of the texts.
using RevTextCounts = std::map<std::string, std::uint32_t>;
// Text to text, in byte order of the keys.
using RevTextMap = std::map<std::string, std::string>;

// Who saved the session, as the session decoders read it from its first bytes.
// The saved-by record as the session decoder reads it.
using RevSavedBy = ptxread::SavedBy;

// The numbers of one conversion, in the order the console summary prints them.
struct RevCounts {
  // the tracks the project holds as written (every track block: the output track list's, the
  // video, return and solo tracks, the master fader tracks of the post-write patches); every
  // line that counts tracks counts these
  std::uint32_t output_tracks = 0;
  std::uint32_t clips_written = 0;  // audio and MIDI items written
  std::uint32_t midi_notes = 0;  // MIDI notes written
  // MIDI controller events (pitch bend, CC, aftertouch) inside a clip window
  std::uint32_t midi_cc_events = 0;
  std::uint32_t sysex_outside = 0;  // SysEx events outside their clip (written live)
  std::uint32_t sysex_inside = 0;  // SysEx events inside their clip
  // MIDI regions whose controller data did not match their note chunk (left out)
  std::uint32_t midi_cc_mismatch = 0;
  // how many track names the name scan found when the track list was taken from the strip rows; -1
  // when the list came from the name scan (and until the reading stage has decided)
  std::int32_t strip_names_found = -1;
  std::uint32_t sends_written = 0;  // sends written as receives
  std::uint32_t return_tracks = 0;  // tracks that receive sends
  // muted tracks with a pre-fader send written unmuted with the fader down
  std::uint32_t muted_prefader_unmuted = 0;
  // muted tracks with a pre-fader send kept muted because of volume or mute automation
  std::uint32_t muted_prefader_kept = 0;
  // plug-in output paths of instrument tracks written as pre-fader receives
  std::uint32_t instrument_outputs_prefader = 0;
  std::uint32_t midi_tracks_muted = 0;  // MIDI tracks muted in Pro Tools, written muted
  std::uint32_t midi_tracks_mute_lanes = 0;  // MIDI tracks written with their mute automation
  std::uint32_t midi_lanes_dropped = 0;  // MIDI track automation lanes other than mute, not carried
  std::uint32_t sends_panned = 0;  // sends panned off centre, carried
  std::uint32_t sends_switched_off = 0;  // sends switched off in Pro Tools, written muted
  std::uint32_t send_pan_lanes_dropped = 0;  // send pan automation lanes not carried
  std::uint32_t repanned_sends = 0;  // post-fader sends from panned mono tracks re-panned
  // post-fader sends that follow their track's pan automation with send envelopes
  std::uint32_t pan_follow_sends = 0;
  std::uint32_t pan_follow_points = 0;  // points of those send envelopes
  // largest difference in dB of the re-panned sends from Pro Tools' sides
  double repan_worst_db = 0.0;
  // sends written pre-fader with the track's fader folded in
  std::uint32_t prefader_folded_sends = 0;
  std::uint32_t mono_sends_as_before = 0;  // post-fader sends from mono tracks written as before
  std::uint32_t outputs_into_bus_aux = 0;  // track outputs routed into the aux that takes their bus
  std::uint32_t bus_aux_by_input = 0;  // of those, routed by the aux's input
  std::uint32_t mono_leg_pairs = 0;  // of those, a mono leg matched to its stereo pair
  // sends to a stereo bus whose legs are taken by different aux tracks
  std::uint32_t split_leg_sends = 0;
  std::uint32_t plugins_bypassed_carried = 0;  // plug-ins carried across bypassed
  std::uint32_t master_inserts = 0;  // inserts on the master fader carried
  // tracks that play through the master fader track (result of revrpp::patch_master_fader_track)
  std::uint32_t master_track_feeds = 0;
  double master_fader_db = 0.0;  // the master fader's level in dB
  std::uint32_t plugins_inactive = 0;  // plug-ins inactive in Pro Tools, written offline
  std::uint32_t plugins_offline = 0;  // plug-ins written offline
  std::uint32_t key_inputs_34 = 0;  // side-chain key inputs wired to channels 3/4
  std::uint32_t key_inputs_56 = 0;  // further key inputs wired to channels 5/6 and up
  std::uint32_t keyed_tracks_12 = 0;  // keyed tracks that pass only channels 1/2 to their parent
  // plug-ins on MIDI tracks whose MIDI triggering was switched off
  std::uint32_t midi_trigger_off = 0;
  std::uint32_t key_inputs_unresolved = 0;  // side-chain key inputs that could not be resolved
  std::uint32_t send_auto_points = 0;  // send automation points written
  std::uint32_t auto_points = 0;  // automation points written (volume, mute, pan)
  std::uint32_t auto_tracks = 0;  // tracks with automation
  std::uint32_t midi_notes_muted = 0;  // MIDI notes muted in Pro Tools, written muted
  // MIDI events written muted (before the summary subtracts 2 per muted note)
  std::uint32_t midi_events_muted = 0;
  std::uint32_t midi_events_outside = 0;  // MIDI events outside a clip boundary
  std::uint32_t notes_past_clip = 0;  // notes that run past a clip edge
  std::uint32_t midi_clips_cut = 0;  // MIDI clips cut where a later clip takes over
  std::uint32_t midi_clips_late = 0;  // MIDI clips that start later
  // MIDI clips that begin before the project start, cut there (the part before kept, muted)
  std::uint32_t midi_clips_before_start = 0;
  std::uint32_t param_auto_points = 0;  // plug-in parameter automation points
  // automated controls placed by the plug-in's own parameter number
  std::uint32_t params_by_number = 0;
  std::uint32_t params_by_name = 0;  // automated controls placed by matching names
  std::uint32_t bypass_lanes_dropped = 0;  // plug-in bypass automation lanes not carried
  std::uint32_t tracks_set_to_read = 0;  // automated tracks set to Read
  std::uint32_t faders_parked = 0;  // faders parked at unity
  // the number of points of the tempo map when it has more than one, else 0
  std::uint32_t tempo_changes = 0;
  // drawn tempo ramps written as REAPER ramps (--tempo-ramps)
  std::uint32_t tempo_ramps_written = 0;
  std::uint32_t tempo_ramps_left = 0;  // ramps left as steps
  // seconds: largest end-of-ramp difference from Pro Tools' beat count
  double tempo_ramp_end_error = 0.0;
  double tempo_ramp_inside_error = 0.0;  // seconds: largest difference inside a ramp
  std::uint32_t clips_pitched = 0;  // clips pitch-shifted
  // stretched clips on Varispeed tracks written without preserve pitch
  std::uint32_t varispeed_clips = 0;
  // of those, clips that also hold a pitch shift (not written)
  std::uint32_t varispeed_pitched = 0;
  std::uint32_t varispeed_warped = 0;  // of those, clips with warp markers
  std::uint32_t warp_clips = 0;  // clips carrying elastic warp markers
  std::uint32_t warp_trims = 0;  // of those, trims of a take warped from the slice
  std::uint32_t warp_unsliced = 0;  // clips with a warp map that could not be sliced
  std::uint32_t stretched_read = 0;  // clips stretched by the session's own stretch data
  std::uint32_t stretched_implied = 0;  // clips stretched by an implied ratio
  std::uint32_t stretch_tiny = 0;  // stretched by less than 0.1%
  std::uint32_t fade_ins = 0;  // fade-ins
  std::uint32_t fade_outs = 0;  // fade-outs
  std::uint32_t crossfades_written = 0;  // crossfades
  // of those, written as two overlapping items from a splice off the middle of the crossfade
  std::uint32_t crossfades_off_middle = 0;
  std::uint32_t clip_gain_clips = 0;  // clips given clip gain
  std::uint32_t group_gain_clips = 0;  // clips inside a clip group given the group's own clip gain
  // clips in a clip group whose gain is a drawn line (not carried)
  std::uint32_t drawn_group_gain = 0;
  std::uint32_t loops_written = 0;  // looped clips written as passes
  std::uint32_t loop_passes = 0;  // passes written for looped clips
  std::uint32_t loops_by_length = 0;  // looped clips set by Loop Length end
  std::uint32_t loops_with_fades = 0;  // looped clips with fades kept on every pass
  std::uint32_t loops_not_written = 0;  // looped clips not written as loops
  std::uint32_t standins_left = 0;  // Avid plug-ins left in their slot under --no-stand-ins
  // tracks where a Trim flips one side only (left upright under --no-stand-ins)
  std::uint32_t trim_one_side_tracks = 0;
  // clips that would carry a colour (under --no-clip-colors)
  std::uint32_t clip_colors_dropped = 0;
  std::uint32_t kontakt_instances = 0;  // Kontakt instances written for the installed Kontakt
  std::uint32_t track_colors = 0;  // tracks that carried a colour
  std::uint32_t tracks_without_color = 0;  // tracks with no colour set
  // track records whose colour value is not on the track palette
  std::uint32_t off_palette_tracks = 0;
  std::int32_t meter_num = 4;  // first meter numerator (4 when none)
  std::int32_t meter_den = 4;  // first meter denominator (4 when none)
  std::uint32_t meter_changes_written = 0;  // meter changes written as time signature changes
  std::uint32_t markers_written = 0;  // memory locations written as markers
  std::uint32_t regions_written = 0;  // selection memory locations written as regions
  std::uint32_t markers_colored = 0;  // markers that carried a colour
  std::uint32_t locations_none = 0;  // memory locations with time property none, not written
  std::uint32_t key_signatures = 0;  // key signatures written as markers
  std::uint32_t chord_symbols = 0;  // chord symbols written as markers
  std::uint32_t tracks_display_colored = 0;  // tracks given the colour Pro Tools displays
  std::uint32_t lane_clips_tinted = 0;  // alternate-lane clips given the colour of their recording
  std::uint32_t clips_tinted = 0;  // clips given the tint Pro Tools displays
  std::uint32_t clips_row_unmeasured = 0;  // clips in a row whose tint is not measured
  std::uint32_t clips_left_to_reaper = 0;  // clips left for REAPER to draw
  // tracks feeding a plug-in instrument left in default colour
  std::uint32_t instrument_feed_tracks = 0;
  std::uint32_t midi_no_output_tracks = 0;  // MIDI/instrument tracks with no MIDI output
  std::uint32_t tracks_no_display_row = 0;  // tracks without a stored display row
  std::uint32_t tracks_past_26 = 0;  // tracks past position 26
  std::uint32_t groups_no_slot = 0;  // groups without a readable slot number
  std::int32_t pan_depth_menu = -1;  // the session's Pan Depth menu index, -1 when none
  std::uint32_t pan_fit_tracks = 0;  // tracks panned part of the way whose pan and fader were moved
  double pan_fit_worst_db = 0.0;  // largest level difference of a stereo track's two knobs
  std::uint32_t pan_unfit_tracks = 0;  // tracks not moved that play up to 1.4 or 1.1 dB away
  std::uint32_t midi_clips_midi_color = 0;  // MIDI clips drawn in Pro Tools' MIDI clip colour
  // clips with an auto-assigned palette colour whose shade is not measured
  std::uint32_t auto_palette_clips = 0;
  std::uint32_t colored_clips = 0;  // clips that carried a colour
  std::uint32_t palette_indexes = 0;  // distinct palette indexes among them
  std::uint32_t lower_row_clips = 0;  // clips with a hand-picked lower-row palette colour
  std::uint32_t off_grid_clips = 0;  // clips with a palette index off the known grid
  std::uint32_t colored_placements = 0;  // coloured placements in the session
  std::uint32_t dark_measured = 0;  // clip colours taken from the measured Dark theme table
  std::uint32_t dark_derived = 0;  // clip colours derived for the Dark theme
  std::uint32_t clip_gain_envelopes = 0;  // clips whose clip gain is an envelope
  std::uint32_t clip_gain_ramps = 0;  // clip gain ramps that follow the fader
  std::uint32_t clip_gain_ramp_points = 0;  // points added along those ramps
  std::uint32_t clip_gain_warped = 0;  // clip gain lines moved with warp markers
  // clip gain entries whose point count disagrees with their length
  std::uint32_t clip_gain_count_mismatch = 0;
  std::uint32_t vca_masters_alone = 0;  // VCA masters that lead no group, written as empty tracks
  // tracks wider than stereo with no surround clip that keep their channel count
  std::uint32_t wide_tracks_kept = 0;
  std::uint32_t fader_link_groups = 0;  // groups written as REAPER fader-link groups
  std::uint32_t vca_groups = 0;  // VCA groups written as REAPER VCA links
  std::uint32_t groups_past_32 = 0;  // groups past the first 32, not written
  std::uint32_t extra_master_feeds = 0;  // tracks that play through those master fader tracks
  std::uint32_t master_faders = 0;  // master faders in the session
  std::uint32_t hidden_tracks = 0;  // tracks hidden in Pro Tools
  std::uint32_t track_heights = 0;  // tracks that carry their Pro Tools height
  std::uint32_t soloed_tracks = 0;  // tracks soloed in the session
  std::uint32_t solo_safe_tracks = 0;  // solo-safe tracks
  // MIDI/instrument tracks whose fader and pan are written as CC 7 and CC 10
  std::uint32_t midi_cc7_cc10_tracks = 0;
  std::uint32_t realtime_tracks = 0;  // MIDI/instrument tracks with real-time properties
  std::uint32_t midi_remote_instrument = 0;  // MIDI tracks that play an instrument on another track
  std::uint32_t automation_off_tracks = 0;  // tracks with automation mode Off
  // tracks whose automation mode is not Read (Off included)
  std::uint32_t automation_mode_tracks = 0;
  std::uint32_t patch_tracks = 0;  // tracks with a patch sent as a program change
  // alternate playlists not matched to a parent, written as muted tracks
  std::uint32_t alt_playlists_unmatched = 0;
  // alternate playlists of a damaged session left out: what tied them to their track was lost
  std::uint32_t alt_playlists_lost = 0;
  std::uint32_t comment_tracks = 0;  // tracks with a comment
  // tracks with an even number (2 or more) of inverting Trims (computed by the summary)
  std::uint32_t even_trim_tracks = 0;
  std::uint32_t trim_instances = 0;  // Avid Trim instances
  std::uint32_t trims_as_volume = 0;  // Trims written as REAPER's Volume Adjustment
  std::uint32_t trims_below_range = 0;  // Trim gains below -12 dB
  std::uint32_t trims_wide = 0;  // Trims on tracks wider than stereo keeping the Pro Tools slot
  std::uint32_t trims_unlinked = 0;  // unlinked Trims with a different gain per channel
  // Trim polarity flips of both channels written in the Trim's slot (the summary prints their sum
  // with the one-sided ones)
  std::uint32_t trim_flips_in_slot = 0;
  std::uint32_t trim_flips_one_side = 0;  // of those, flips of one channel only
  std::uint32_t trim_flips_track_phase = 0;  // tracks flipped by the track phase switch instead
  std::uint32_t trim_flips_send = 0;  // pre-fader sends that flip with the send's polarity switch
  std::uint32_t user_offsets = 0;  // track offsets carried from the Delay Compensation user offset
  std::uint32_t surround_folded = 0;  // surround tracks folded from their legs
  std::uint32_t solo_muted_tracks = 0;  // tracks soloed and muted, written muted with solo off
  // soloed, muted tracks with mute automation that keep their solo
  std::uint32_t solo_muted_automated = 0;
  std::uint32_t solos_kept = 0;  // tracks written soloed
  std::uint32_t routing_folders = 0;  // Routing folders written as folders
  std::uint32_t basic_folders = 0;  // Basic folders written as folders
  std::uint32_t empty_folders = 0;  // empty folders written as plain tracks
  // folders not written as folders (members not next to them)
  std::uint32_t folders_not_written = 0;
  std::uint32_t routing_folders_plain = 0;  // Routing folders written as plain tracks
  std::uint32_t nested_folders = 0;  // folders nested in another folder
  std::uint32_t folders_unplaced = 0;  // nested folders that could not be placed
  // tracks with Trim polarity on one channel only, left upright (flipped by a JS plug-in)
  std::uint32_t trim_one_side_upright = 0;
  std::uint32_t surround_trims_partial = 0;  // surround Trims that flip some channels only
  std::uint32_t clip_polarity = 0;  // clips with Clip Effects polarity on
  std::uint32_t clip_effect_clips = 0;  // clips with Clip Effects written as take FX
  std::uint32_t standin_plugins = 0;  // Avid plug-ins written as REAPER's own equivalents
  std::uint32_t eq3_bands = 0;  // EQ3 bands fitted onto ReaEQ
  std::uint32_t eq3_extra_bands = 0;  // extra ReaEQ bands for the top octave
  double eq3_worst_db = 0.0;  // worst difference of the fitted EQ3 curve in dB
  std::uint32_t eq3_one_pole = 0;  // EQ3 filters at 6 or 18 dB/oct helped by a 1-pole filter
  std::uint32_t timebase_time = 0;  // tracks written with item timebase Time
  std::uint32_t timebase_beats_midi = 0;  // tracks written with timebase Beats (tick-based MIDI)
  // tracks written with timebase Beats-position (tick-based audio)
  std::uint32_t timebase_beats_audio = 0;
  std::uint32_t realtime_applied = 0;  // tracks whose MIDI real-time properties were applied
  std::uint32_t realtime_out_of_range = 0;  // notes transposed past the MIDI range, written muted
  std::uint32_t realtime_not_applied = 0;  // tracks with real-time quantize or duration not applied
  std::uint32_t clap_written = 0;  // plug-ins written as their CLAP build
  std::uint32_t clap_kept_vst = 0;  // plug-ins kept on their VST build under --prefer-clap
  std::uint32_t surround_auxes = 0;  // auxes written as wide as their surround bus
  // mono tracks panned into a surround bus (ReaSurroundPan)
  std::uint32_t surround_mono_panned = 0;
  std::uint32_t surround_stereo_panned = 0;  // stereo tracks panned into a surround bus
  std::uint32_t surround_pan_envelopes = 0;  // surround panner envelopes written
  std::uint32_t surround_pan_points = 0;  // their points
  std::uint32_t surround_pan_lanes_dropped = 0;  // surround panner lanes not written
  // tracks feeding a surround bus whose layout cannot be placed
  std::uint32_t surround_layout_unplaced = 0;
  std::uint32_t trims_bypassed_flip = 0;  // Trims with polarity on that were bypassed or inactive
  // of those, flips written in the Trim's slot switched off
  std::uint32_t trims_bypassed_in_slot = 0;
  std::uint32_t locked_clips = 0;  // clips locked in Pro Tools, written locked
  std::uint32_t midi_clips_sample_based = 0;  // MIDI clips on sample-based tracks
  std::uint32_t midi_clips_sample_overlap = 0;  // of those, clips that overlap another
  std::uint32_t video_tracks = 0;  // video rows of the session, one per video strip row
  std::uint32_t video_items = 0;  // video items written
  std::uint32_t video_tracks_muted = 0;  // video tracks muted (not the one Pro Tools plays)
  // video tracks when none could be told to be the active one
  std::uint32_t video_active_unresolved = 0;
  std::uint32_t video_clips_colored = 0;  // video clips that carried a colour
  std::uint32_t video_clips_tinted = 0;  // video clips given the coding's colour
  double video_frame_rate = 0.0;  // video frame rate read from the session
  std::int32_t video_quality = -1;  // video track quality code (3 draft)
  std::uint32_t video_files_unrecognized = 0;  // video tracks whose file is not recognized as video
  std::uint32_t video_files_outside = 0;  // video files found outside the session folder
  std::uint32_t video_files_missing = 0;  // video files not found
  std::uint32_t session_strip_count = 0;  // the strip count the session states
  std::uint32_t tick_tracks = 0;  // written tracks with a tick-based item timebase (Beats)
  std::uint32_t sample_tracks = 0;  // written tracks with a sample-based item timebase (Time)
  // written audio tracks not paired with a timebase record, read as every record says
  std::uint32_t timebase_unpaired_uniform = 0;
  // written audio tracks judged by the size of their positions
  std::uint32_t timebase_by_size = 0;
  std::uint32_t sync_point_clips = 0;  // clips placed by their sync point
  std::uint32_t clip_groups = 0;  // clip groups laid out flat
  std::uint32_t clip_group_pieces = 0;  // clips those groups play
  std::uint32_t group_fades = 0;  // fades inside clip groups
  std::uint32_t group_fade_ins = 0;  // of those, fade-ins carried
  std::uint32_t group_fade_outs = 0;  // of those, fade-outs carried
  std::uint32_t group_fades_unbound = 0;  // fades that could not be bound to an edge
  std::uint32_t group_pieces_unread = 0;  // clip group pieces that could not be read
  std::uint32_t alt_playlists_matched = 0;  // alternate playlists matched to their parent track
  std::uint32_t stereo_merged = 0;  // stereo tracks merged from split mono
  // surround strips whose pan automation is not written
  std::uint32_t surround_pan_auto_dropped = 0;
  std::uint32_t fixed_lane_tracks = 0;  // tracks written as fixed lanes
  std::uint32_t empty_tracks = 0;  // tracks with no clips, written empty
  std::uint32_t click_tracks_left_out = 0;  // Click tracks left out (--no-click)
  std::uint32_t unmatched_tracks = 0;  // tracks that matched no strip row, appended at the end
  std::uint32_t freeze_records_left = 0;  // internal freeze records left out
  std::uint32_t frozen_kept = 0;  // frozen tracks delivered frozen (--keep-frozen)
  std::uint32_t inactive_tracks = 0;  // inactive tracks written muted
  std::uint32_t voice_off_tracks = 0;  // tracks with voice off written muted
  std::uint32_t clip_heads_later = 0;  // clip heads that start later under a covering clip
  std::uint32_t clips_covered = 0;  // clips muted, covered end to end
  std::uint32_t tails_silenced = 0;  // clip tails silenced under a muted covering clip
  std::uint32_t fade_refs_dropped = 0;  // fade references dropped as clips
  std::uint32_t fades_off_edge = 0;  // fades on no kept clip edge
  std::uint32_t fade_records_odd = 0;  // fade records not understood
  std::uint32_t fade_envelopes = 0;  // fades written as volume envelopes on the item
  std::uint32_t fades_nearest = 0;  // fades written as the nearest REAPER shape
  double fades_nearest_worst_db = 0.0;  // worst difference in dB of those fades
  std::uint32_t fade_step_presets = 0;  // of those, step presets
  std::uint32_t fade_shapes_unmeasured = 0;  // fades with a shape setting not measured
  std::uint32_t volume_ramps = 0;  // volume automation ramps that follow the fader
  std::uint32_t volume_ramp_points = 0;  // points added along them
  std::uint32_t stretch_across_tempo = 0;  // stretched clips that cross a tempo change
  std::uint32_t scurve_fades_straight = 0;  // S-curve fades at the neutral setting written straight
  std::uint32_t deleted_placements = 0;  // deleted clip placements left out
  std::uint32_t aax_slots_total = 0;  // empty AAX-only slots left in place
  std::uint32_t aax_slots_not_recognized = 0;  // slots left in place for plug-ins not recognized
  std::uint32_t aax_slots_not_matched = 0;  // slots left in place for named plug-ins no REAPER build matched
  std::uint32_t offline_from_vst3_entry = 0;  // of those, named from a .vst3 entry
  // plug-ins left out as bypassed or inactive (--skip-bypassed-fx)
  std::uint32_t left_out_bypassed = 0;
  // alternate playlists of the session set aside (or kept as lanes), counted by the summary from
  // the playlist marks
  std::uint32_t alt_playlists_aside = 0;
  // session audio files found in a sibling folder of the session rather than the media folder
  std::uint32_t sibling_folder_files = 0;
  // written clips whose FILE path is not in the audio folder
  std::uint32_t clips_outside_media_folder = 0;
  // session audio files not found on disk (set by the media stage)
  std::uint32_t missing_audio_files = 0;

  bool operator==(const RevCounts&) const = default;
};

// The named lists, maps, prepared texts, texts and flags of one conversion.
struct RevNotes {
  // the product text, version text and major version (or year) that saved the session, as
  // ptxread::read_saved_by reads them; major -1 when unknown
  RevSavedBy saved_by;
  // the session's track-names table: the names of its real tracks in strip order
  RevTextList track_names_table;
  std::string muted_prefader_unmuted_text;  // the names counted by `muted_prefader_unmuted`
  std::string muted_prefader_kept_text;  // the names counted by `muted_prefader_kept`
  // the names counted by `instrument_outputs_prefader`
  std::string instrument_outputs_prefader_text;
  RevTextList no_output_tracks;  // names of tracks with no output in Pro Tools (master send off)
  std::string click_track;  // name of the track that plays Pro Tools' click (Click II)
  // names of stereo tracks with a send whose two pan knobs are off their defaults
  RevTextSet send_pan_pairs;
  std::string repanned_sends_text;  // the names counted by `repanned_sends`
  std::string pan_follow_sends_text;  // the names counted by `pan_follow_sends`
  std::string prefader_folded_sends_text;  // the names counted by `prefader_folded_sends`
  std::string mono_sends_as_before_text;  // the names counted by `mono_sends_as_before`
  std::uint8_t master_as_track = 0;  // the master fader is written as a track of its own
  std::string master_fader_name;  // name of the Pro Tools master fader carried
  // name of the master fader whose plug-ins follow its fader (the track made for it)
  std::string master_track_name;
  std::uint8_t master_fader_automated = 0;  // the master fader has automation
  RevTextList midi_trigger_off_names;  // the names counted by `midi_trigger_off`
  // plug-in name to count: side-chained plug-ins that key off another source than the wired key
  RevTextCounts key_source_mismatch;
  RevTextCounts assign_lanes;  // plug-in name to number of lanes written switched off titled ASSIGN
  // plug-in name to lanes written on plug-ins that arrive at their defaults
  RevTextCounts default_plugin_lanes;
  // plug-in name to lanes not carried on plug-ins at their defaults
  RevTextCounts default_plugin_lanes_dropped;
  RevTextCounts standin_lanes_dropped;  // plug-in name to lanes not carried on Avid stand-ins
  RevTextSet drawn_group_gain_names;  // the names counted by `drawn_group_gain`
  std::string loops_not_written_text;  // the names counted by `loops_not_written`
  RevTextCounts vst3_kept;  // --prefer-vst2: plug-ins kept on their VST3 build: name and count
  std::string kontakt_installed;  // the installed Kontakt's cache name
  std::uint8_t kontakt_as_7 = 0;  // the Kontakt 6 states were written the way Kontakt 7 takes them
  RevTextList marker_colors_unmapped;  // names of markers whose colour cannot be mapped
  std::uint8_t panlaw_known = 0;  // the PANLAW writer knew the Pan Depth index
  std::string pan_fit_tracks_text;  // the names counted by `pan_fit_tracks`
  std::string pan_unfit_tracks_text;  // the names counted by `pan_unfit_tracks`
  std::set<std::int32_t> auto_palette_indexes;  // palette indexes of the `auto_palette_clips`
  // 0, or 1 when the strip count that the session states differs from the strips found and at least
  // one group is kept; 2 when it differs and no group is kept; groups are then listed by name only
  std::int32_t group_members_unread = 0;
  std::map<std::string, double> vca_master_levels;  // VCA master name to its fader level in dB
  RevTextSet vca_unresolved;  // names of VCA groups whose master could not be resolved
  // names of group records that appeared only once and were ignored
  RevTextSet group_records_ignored;
  RevTextSet groups_with_master;  // names of groups that include the master fader
  RevTextList extra_master_tracks;  // names of further master faders written as tracks
  // master faders whose plug-ins were moved after their fader (revrpp::patch_master_fader_plugins
  // succeeded)
  RevTextList master_plugins_moved;
  std::string hidden_tracks_text;  // the names counted by `hidden_tracks`
  std::string soloed_tracks_text;  // the names counted by `soloed_tracks`
  std::string solo_safe_tracks_text;  // the names counted by `solo_safe_tracks`
  std::string realtime_tracks_text;  // the names counted by `realtime_tracks`
  std::string midi_remote_instrument_text;  // the names counted by `midi_remote_instrument`
  std::string automation_off_tracks_text;  // the names counted by `automation_off_tracks`
  std::string automation_mode_tracks_text;  // the names counted by `automation_mode_tracks`
  std::string patch_tracks_text;  // the names counted by `patch_tracks`
  std::string comment_tracks_text;  // the names counted by `comment_tracks`
  RevTextCounts inverting_trims;  // track name to number of inverting Trims
  std::uint8_t solo_track_added = 0;  // the solo track was added
  RevTextList folders_not_written_names;  // the names counted by `folders_not_written`
  RevTextList basic_in_routing;  // Basic folders that sat inside a Routing folder
  RevTextList main_out_in_routing;  // tracks inside a Routing folder that play to the main output
  // tracks or Basic folders that could not be moved out of a Routing folder
  RevTextList stuck_in_routing;
  std::uint8_t folder_table_read = 0;  // the session's folder table was read
  RevTextMap group_attributes;  // group name to the text of attribute numbers not carried
  RevTextCounts clip_effect_kinds;  // effect name to clip count
  RevTextSet clip_effect_clip_names;  // names of the clips with Clip Effects
  RevTextCounts clip_effects_approx;  // approximated or left-out effect to clip count
  std::string ara_merge_error;  // why the Melodyne merge failed; empty when it did not fail
  // clip name to ARA clip record index: clips whose ARA edits are not carried
  std::map<std::string, std::int32_t> ara_clips_not_carried;
  RevTextCounts standin_kinds;  // stand-in name to count
  RevTextCounts standins_approx;  // stand-in approximated or left out: name to count
  RevTextList clap_kept_vst_names;  // the names counted by `clap_kept_vst`
  RevTextSet edit_groups;  // names of Edit groups (not linked)
  RevTextSet odd_group_types;  // names of groups with a type not seen before
  // hardware I/O inserts: track name and insert text
  std::vector<std::pair<std::string, std::string>> hardware_inserts;
  RevTextSet group_pieces_unread_tracks;  // the names counted by `group_pieces_unread`
  // implied stretch ratios: track name and ratio
  std::vector<std::pair<std::string, double>> implied_stretches;
  // track name to side (below 0 left) of tracks output to one channel of a stereo output
  std::map<std::string, std::int32_t> one_side_outputs;
  RevTextList odd_strips;  // names of mixer strips neither mono nor stereo (read as mono)
  // stereo sends whose two sides two mono aux tracks take: "track: left aux and right aux"
  RevTextList split_side_sends;
  // fade placements whose record is not understood: "track: \"clip\" at 1.000 s"
  RevTextList lost_fades;
  // the blocks of a damaged session that the decoders could not read, as the console names them
  RevTextList damage_not_read;
  RevTextList click_track_names;  // the names counted by `click_tracks_left_out`
  RevTextList hidden_left_out;  // hidden tracks left out (--skip-hidden-tracks)
  RevTextList inactive_left_out;  // inactive tracks left out (--skip-inactive-tracks)
  RevTextList kept_needed;  // hidden or inactive tracks kept because a written track needs them
  RevTextList click_mixed_tracks;  // tracks holding a Click II and something else, kept whole
  RevTextMap frozen_unfrozen;  // frozen track name to the reason it was converted unfrozen
  // current track names could be bound (else the names the session first gave the tracks were kept)
  std::uint8_t names_bound = 0;
  RevTextCounts plugins_found;  // plug-in name to instances found
  RevTextCounts aax_only;  // AAX-only plug-in to instances
  RevTextMap plugin_display_names;  // plug-in key to display name
  RevTextCounts plugins_processing;  // plug-ins that processed audio: name to instances
  RevTextCounts not_recognized;  // plug-ins written under no name (their codes): key to count
  RevTextCounts not_matched;  // named plug-ins no REAPER build matched: name to count
  RevTextMap plugin_codes;  // plug-in name to the Pro Tools codes it stands for ("A, B")
  RevTextCounts skipped_no_state;  // plug-ins skipped (no transferable state): name to count
  RevTextCounts placed_offline;  // plug-ins placed offline: name to count
  RevTextMap not_installed;  // plug-ins written but not installed: name to what it needs
  RevTextMap not_installed_left_out;  // plug-ins not installed and left out: name to what it needs
  RevTextList multi_mono_unlinked;  // names of unlinked multi-mono instances
  RevTextCounts ara_converted;  // helper display name to clips whose ARA edits the helper converted
  RevTextList ara_problems;  // texts of failed ARA conversions, in order
  // an ARA chunk was written; the project's ARA section ends with ARA_POOLED_EDITS
  std::uint8_t ara_pooled = 0;
  // master faders whose plug-ins must run after their fader (read by the project end)
  RevTextList master_plugin_faders;
  RevTextCounts sibling_folders;  // sibling folder name to number of files found there
  // names of the session audio files not found on disk, in list order
  RevTextList missing_audio_names;
  RevTextMap aax_only_texts;  // AAX-only plug-in name to what the product is
  RevTextSet want_params;  // REAPER displays whose parameter names a lane needed (--want-params)

  bool operator==(const RevNotes&) const = default;
};

namespace revcounts {

// Appends one counted item to a prepared text: a line break, six blanks and the item's text as
// the project holds it (revutil::line_safe_text).
void append_item(std::string& prepared, std::string_view item);

// One "name=value\n" line per field in declaration order. Numbers in decimal (doubles with 17
// significant digits), texts in double quotes with '"', '\\' and control bytes escaped, lists as
// [a, b], sets as {a, b}, maps as {key: value, ...}, pairs and the saved-by record as (a, b).
std::string field_lines(const RevCounts& counts);
std::string field_lines(const RevNotes& notes);

// Calls f(name, field) for every field of `r` in declaration order; `r` is a RevCounts or a
// RevNotes, const or not.
template <class Rec, class F>
  requires std::is_same_v<std::remove_const_t<Rec>, RevCounts>
void for_each_field(Rec& r, F&& f) {
  f("output_tracks", r.output_tracks);
  f("clips_written", r.clips_written);
  f("midi_notes", r.midi_notes);
  f("midi_cc_events", r.midi_cc_events);
  f("sysex_outside", r.sysex_outside);
  f("sysex_inside", r.sysex_inside);
  f("midi_cc_mismatch", r.midi_cc_mismatch);
  f("strip_names_found", r.strip_names_found);
  f("sends_written", r.sends_written);
  f("return_tracks", r.return_tracks);
  f("muted_prefader_unmuted", r.muted_prefader_unmuted);
  f("muted_prefader_kept", r.muted_prefader_kept);
  f("instrument_outputs_prefader", r.instrument_outputs_prefader);
  f("midi_tracks_muted", r.midi_tracks_muted);
  f("midi_tracks_mute_lanes", r.midi_tracks_mute_lanes);
  f("midi_lanes_dropped", r.midi_lanes_dropped);
  f("sends_panned", r.sends_panned);
  f("sends_switched_off", r.sends_switched_off);
  f("send_pan_lanes_dropped", r.send_pan_lanes_dropped);
  f("repanned_sends", r.repanned_sends);
  f("pan_follow_sends", r.pan_follow_sends);
  f("pan_follow_points", r.pan_follow_points);
  f("repan_worst_db", r.repan_worst_db);
  f("prefader_folded_sends", r.prefader_folded_sends);
  f("mono_sends_as_before", r.mono_sends_as_before);
  f("outputs_into_bus_aux", r.outputs_into_bus_aux);
  f("bus_aux_by_input", r.bus_aux_by_input);
  f("mono_leg_pairs", r.mono_leg_pairs);
  f("split_leg_sends", r.split_leg_sends);
  f("plugins_bypassed_carried", r.plugins_bypassed_carried);
  f("master_inserts", r.master_inserts);
  f("master_track_feeds", r.master_track_feeds);
  f("master_fader_db", r.master_fader_db);
  f("plugins_inactive", r.plugins_inactive);
  f("plugins_offline", r.plugins_offline);
  f("key_inputs_34", r.key_inputs_34);
  f("key_inputs_56", r.key_inputs_56);
  f("keyed_tracks_12", r.keyed_tracks_12);
  f("midi_trigger_off", r.midi_trigger_off);
  f("key_inputs_unresolved", r.key_inputs_unresolved);
  f("send_auto_points", r.send_auto_points);
  f("auto_points", r.auto_points);
  f("auto_tracks", r.auto_tracks);
  f("midi_notes_muted", r.midi_notes_muted);
  f("midi_events_muted", r.midi_events_muted);
  f("midi_events_outside", r.midi_events_outside);
  f("notes_past_clip", r.notes_past_clip);
  f("midi_clips_cut", r.midi_clips_cut);
  f("midi_clips_late", r.midi_clips_late);
  f("midi_clips_before_start", r.midi_clips_before_start);
  f("param_auto_points", r.param_auto_points);
  f("params_by_number", r.params_by_number);
  f("params_by_name", r.params_by_name);
  f("bypass_lanes_dropped", r.bypass_lanes_dropped);
  f("tracks_set_to_read", r.tracks_set_to_read);
  f("faders_parked", r.faders_parked);
  f("tempo_changes", r.tempo_changes);
  f("tempo_ramps_written", r.tempo_ramps_written);
  f("tempo_ramps_left", r.tempo_ramps_left);
  f("tempo_ramp_end_error", r.tempo_ramp_end_error);
  f("tempo_ramp_inside_error", r.tempo_ramp_inside_error);
  f("clips_pitched", r.clips_pitched);
  f("varispeed_clips", r.varispeed_clips);
  f("varispeed_pitched", r.varispeed_pitched);
  f("varispeed_warped", r.varispeed_warped);
  f("warp_clips", r.warp_clips);
  f("warp_trims", r.warp_trims);
  f("warp_unsliced", r.warp_unsliced);
  f("stretched_read", r.stretched_read);
  f("stretched_implied", r.stretched_implied);
  f("stretch_tiny", r.stretch_tiny);
  f("fade_ins", r.fade_ins);
  f("fade_outs", r.fade_outs);
  f("crossfades_written", r.crossfades_written);
  f("crossfades_off_middle", r.crossfades_off_middle);
  f("clip_gain_clips", r.clip_gain_clips);
  f("group_gain_clips", r.group_gain_clips);
  f("drawn_group_gain", r.drawn_group_gain);
  f("loops_written", r.loops_written);
  f("loop_passes", r.loop_passes);
  f("loops_by_length", r.loops_by_length);
  f("loops_with_fades", r.loops_with_fades);
  f("loops_not_written", r.loops_not_written);
  f("standins_left", r.standins_left);
  f("trim_one_side_tracks", r.trim_one_side_tracks);
  f("clip_colors_dropped", r.clip_colors_dropped);
  f("kontakt_instances", r.kontakt_instances);
  f("track_colors", r.track_colors);
  f("tracks_without_color", r.tracks_without_color);
  f("off_palette_tracks", r.off_palette_tracks);
  f("meter_num", r.meter_num);
  f("meter_den", r.meter_den);
  f("meter_changes_written", r.meter_changes_written);
  f("markers_written", r.markers_written);
  f("regions_written", r.regions_written);
  f("markers_colored", r.markers_colored);
  f("locations_none", r.locations_none);
  f("key_signatures", r.key_signatures);
  f("chord_symbols", r.chord_symbols);
  f("tracks_display_colored", r.tracks_display_colored);
  f("lane_clips_tinted", r.lane_clips_tinted);
  f("clips_tinted", r.clips_tinted);
  f("clips_row_unmeasured", r.clips_row_unmeasured);
  f("clips_left_to_reaper", r.clips_left_to_reaper);
  f("instrument_feed_tracks", r.instrument_feed_tracks);
  f("midi_no_output_tracks", r.midi_no_output_tracks);
  f("tracks_no_display_row", r.tracks_no_display_row);
  f("tracks_past_26", r.tracks_past_26);
  f("groups_no_slot", r.groups_no_slot);
  f("pan_depth_menu", r.pan_depth_menu);
  f("pan_fit_tracks", r.pan_fit_tracks);
  f("pan_fit_worst_db", r.pan_fit_worst_db);
  f("pan_unfit_tracks", r.pan_unfit_tracks);
  f("midi_clips_midi_color", r.midi_clips_midi_color);
  f("auto_palette_clips", r.auto_palette_clips);
  f("colored_clips", r.colored_clips);
  f("palette_indexes", r.palette_indexes);
  f("lower_row_clips", r.lower_row_clips);
  f("off_grid_clips", r.off_grid_clips);
  f("colored_placements", r.colored_placements);
  f("dark_measured", r.dark_measured);
  f("dark_derived", r.dark_derived);
  f("clip_gain_envelopes", r.clip_gain_envelopes);
  f("clip_gain_ramps", r.clip_gain_ramps);
  f("clip_gain_ramp_points", r.clip_gain_ramp_points);
  f("clip_gain_warped", r.clip_gain_warped);
  f("clip_gain_count_mismatch", r.clip_gain_count_mismatch);
  f("vca_masters_alone", r.vca_masters_alone);
  f("wide_tracks_kept", r.wide_tracks_kept);
  f("fader_link_groups", r.fader_link_groups);
  f("vca_groups", r.vca_groups);
  f("groups_past_32", r.groups_past_32);
  f("extra_master_feeds", r.extra_master_feeds);
  f("master_faders", r.master_faders);
  f("hidden_tracks", r.hidden_tracks);
  f("track_heights", r.track_heights);
  f("soloed_tracks", r.soloed_tracks);
  f("solo_safe_tracks", r.solo_safe_tracks);
  f("midi_cc7_cc10_tracks", r.midi_cc7_cc10_tracks);
  f("realtime_tracks", r.realtime_tracks);
  f("midi_remote_instrument", r.midi_remote_instrument);
  f("automation_off_tracks", r.automation_off_tracks);
  f("automation_mode_tracks", r.automation_mode_tracks);
  f("patch_tracks", r.patch_tracks);
  f("alt_playlists_unmatched", r.alt_playlists_unmatched);
  f("alt_playlists_lost", r.alt_playlists_lost);
  f("comment_tracks", r.comment_tracks);
  f("even_trim_tracks", r.even_trim_tracks);
  f("trim_instances", r.trim_instances);
  f("trims_as_volume", r.trims_as_volume);
  f("trims_below_range", r.trims_below_range);
  f("trims_wide", r.trims_wide);
  f("trims_unlinked", r.trims_unlinked);
  f("trim_flips_in_slot", r.trim_flips_in_slot);
  f("trim_flips_one_side", r.trim_flips_one_side);
  f("trim_flips_track_phase", r.trim_flips_track_phase);
  f("trim_flips_send", r.trim_flips_send);
  f("user_offsets", r.user_offsets);
  f("surround_folded", r.surround_folded);
  f("solo_muted_tracks", r.solo_muted_tracks);
  f("solo_muted_automated", r.solo_muted_automated);
  f("solos_kept", r.solos_kept);
  f("routing_folders", r.routing_folders);
  f("basic_folders", r.basic_folders);
  f("empty_folders", r.empty_folders);
  f("folders_not_written", r.folders_not_written);
  f("routing_folders_plain", r.routing_folders_plain);
  f("nested_folders", r.nested_folders);
  f("folders_unplaced", r.folders_unplaced);
  f("trim_one_side_upright", r.trim_one_side_upright);
  f("surround_trims_partial", r.surround_trims_partial);
  f("clip_polarity", r.clip_polarity);
  f("clip_effect_clips", r.clip_effect_clips);
  f("standin_plugins", r.standin_plugins);
  f("eq3_bands", r.eq3_bands);
  f("eq3_extra_bands", r.eq3_extra_bands);
  f("eq3_worst_db", r.eq3_worst_db);
  f("eq3_one_pole", r.eq3_one_pole);
  f("timebase_time", r.timebase_time);
  f("timebase_beats_midi", r.timebase_beats_midi);
  f("timebase_beats_audio", r.timebase_beats_audio);
  f("realtime_applied", r.realtime_applied);
  f("realtime_out_of_range", r.realtime_out_of_range);
  f("realtime_not_applied", r.realtime_not_applied);
  f("clap_written", r.clap_written);
  f("clap_kept_vst", r.clap_kept_vst);
  f("surround_auxes", r.surround_auxes);
  f("surround_mono_panned", r.surround_mono_panned);
  f("surround_stereo_panned", r.surround_stereo_panned);
  f("surround_pan_envelopes", r.surround_pan_envelopes);
  f("surround_pan_points", r.surround_pan_points);
  f("surround_pan_lanes_dropped", r.surround_pan_lanes_dropped);
  f("surround_layout_unplaced", r.surround_layout_unplaced);
  f("trims_bypassed_flip", r.trims_bypassed_flip);
  f("trims_bypassed_in_slot", r.trims_bypassed_in_slot);
  f("locked_clips", r.locked_clips);
  f("midi_clips_sample_based", r.midi_clips_sample_based);
  f("midi_clips_sample_overlap", r.midi_clips_sample_overlap);
  f("video_tracks", r.video_tracks);
  f("video_items", r.video_items);
  f("video_tracks_muted", r.video_tracks_muted);
  f("video_active_unresolved", r.video_active_unresolved);
  f("video_clips_colored", r.video_clips_colored);
  f("video_clips_tinted", r.video_clips_tinted);
  f("video_frame_rate", r.video_frame_rate);
  f("video_quality", r.video_quality);
  f("video_files_unrecognized", r.video_files_unrecognized);
  f("video_files_outside", r.video_files_outside);
  f("video_files_missing", r.video_files_missing);
  f("session_strip_count", r.session_strip_count);
  f("tick_tracks", r.tick_tracks);
  f("sample_tracks", r.sample_tracks);
  f("timebase_unpaired_uniform", r.timebase_unpaired_uniform);
  f("timebase_by_size", r.timebase_by_size);
  f("sync_point_clips", r.sync_point_clips);
  f("clip_groups", r.clip_groups);
  f("clip_group_pieces", r.clip_group_pieces);
  f("group_fades", r.group_fades);
  f("group_fade_ins", r.group_fade_ins);
  f("group_fade_outs", r.group_fade_outs);
  f("group_fades_unbound", r.group_fades_unbound);
  f("group_pieces_unread", r.group_pieces_unread);
  f("alt_playlists_matched", r.alt_playlists_matched);
  f("stereo_merged", r.stereo_merged);
  f("surround_pan_auto_dropped", r.surround_pan_auto_dropped);
  f("fixed_lane_tracks", r.fixed_lane_tracks);
  f("empty_tracks", r.empty_tracks);
  f("click_tracks_left_out", r.click_tracks_left_out);
  f("unmatched_tracks", r.unmatched_tracks);
  f("freeze_records_left", r.freeze_records_left);
  f("frozen_kept", r.frozen_kept);
  f("inactive_tracks", r.inactive_tracks);
  f("voice_off_tracks", r.voice_off_tracks);
  f("clip_heads_later", r.clip_heads_later);
  f("clips_covered", r.clips_covered);
  f("tails_silenced", r.tails_silenced);
  f("fade_refs_dropped", r.fade_refs_dropped);
  f("fades_off_edge", r.fades_off_edge);
  f("fade_records_odd", r.fade_records_odd);
  f("fade_envelopes", r.fade_envelopes);
  f("fades_nearest", r.fades_nearest);
  f("fades_nearest_worst_db", r.fades_nearest_worst_db);
  f("fade_step_presets", r.fade_step_presets);
  f("fade_shapes_unmeasured", r.fade_shapes_unmeasured);
  f("volume_ramps", r.volume_ramps);
  f("volume_ramp_points", r.volume_ramp_points);
  f("stretch_across_tempo", r.stretch_across_tempo);
  f("scurve_fades_straight", r.scurve_fades_straight);
  f("deleted_placements", r.deleted_placements);
  f("aax_slots_total", r.aax_slots_total);
  f("aax_slots_not_recognized", r.aax_slots_not_recognized);
  f("aax_slots_not_matched", r.aax_slots_not_matched);
  f("offline_from_vst3_entry", r.offline_from_vst3_entry);
  f("left_out_bypassed", r.left_out_bypassed);
  f("alt_playlists_aside", r.alt_playlists_aside);
  f("sibling_folder_files", r.sibling_folder_files);
  f("clips_outside_media_folder", r.clips_outside_media_folder);
  f("missing_audio_files", r.missing_audio_files);
}

template <class Rec, class F>
  requires std::is_same_v<std::remove_const_t<Rec>, RevNotes>
void for_each_field(Rec& r, F&& f) {
  f("saved_by", r.saved_by);
  f("track_names_table", r.track_names_table);
  f("muted_prefader_unmuted_text", r.muted_prefader_unmuted_text);
  f("muted_prefader_kept_text", r.muted_prefader_kept_text);
  f("instrument_outputs_prefader_text", r.instrument_outputs_prefader_text);
  f("no_output_tracks", r.no_output_tracks);
  f("click_track", r.click_track);
  f("send_pan_pairs", r.send_pan_pairs);
  f("repanned_sends_text", r.repanned_sends_text);
  f("pan_follow_sends_text", r.pan_follow_sends_text);
  f("prefader_folded_sends_text", r.prefader_folded_sends_text);
  f("mono_sends_as_before_text", r.mono_sends_as_before_text);
  f("master_as_track", r.master_as_track);
  f("master_fader_name", r.master_fader_name);
  f("master_track_name", r.master_track_name);
  f("master_fader_automated", r.master_fader_automated);
  f("midi_trigger_off_names", r.midi_trigger_off_names);
  f("key_source_mismatch", r.key_source_mismatch);
  f("assign_lanes", r.assign_lanes);
  f("default_plugin_lanes", r.default_plugin_lanes);
  f("default_plugin_lanes_dropped", r.default_plugin_lanes_dropped);
  f("standin_lanes_dropped", r.standin_lanes_dropped);
  f("drawn_group_gain_names", r.drawn_group_gain_names);
  f("loops_not_written_text", r.loops_not_written_text);
  f("vst3_kept", r.vst3_kept);
  f("kontakt_installed", r.kontakt_installed);
  f("kontakt_as_7", r.kontakt_as_7);
  f("marker_colors_unmapped", r.marker_colors_unmapped);
  f("panlaw_known", r.panlaw_known);
  f("pan_fit_tracks_text", r.pan_fit_tracks_text);
  f("pan_unfit_tracks_text", r.pan_unfit_tracks_text);
  f("auto_palette_indexes", r.auto_palette_indexes);
  f("group_members_unread", r.group_members_unread);
  f("vca_master_levels", r.vca_master_levels);
  f("vca_unresolved", r.vca_unresolved);
  f("group_records_ignored", r.group_records_ignored);
  f("groups_with_master", r.groups_with_master);
  f("extra_master_tracks", r.extra_master_tracks);
  f("master_plugins_moved", r.master_plugins_moved);
  f("hidden_tracks_text", r.hidden_tracks_text);
  f("soloed_tracks_text", r.soloed_tracks_text);
  f("solo_safe_tracks_text", r.solo_safe_tracks_text);
  f("realtime_tracks_text", r.realtime_tracks_text);
  f("midi_remote_instrument_text", r.midi_remote_instrument_text);
  f("automation_off_tracks_text", r.automation_off_tracks_text);
  f("automation_mode_tracks_text", r.automation_mode_tracks_text);
  f("patch_tracks_text", r.patch_tracks_text);
  f("comment_tracks_text", r.comment_tracks_text);
  f("inverting_trims", r.inverting_trims);
  f("solo_track_added", r.solo_track_added);
  f("folders_not_written_names", r.folders_not_written_names);
  f("basic_in_routing", r.basic_in_routing);
  f("main_out_in_routing", r.main_out_in_routing);
  f("stuck_in_routing", r.stuck_in_routing);
  f("folder_table_read", r.folder_table_read);
  f("group_attributes", r.group_attributes);
  f("clip_effect_kinds", r.clip_effect_kinds);
  f("clip_effect_clip_names", r.clip_effect_clip_names);
  f("clip_effects_approx", r.clip_effects_approx);
  f("ara_merge_error", r.ara_merge_error);
  f("ara_clips_not_carried", r.ara_clips_not_carried);
  f("standin_kinds", r.standin_kinds);
  f("standins_approx", r.standins_approx);
  f("clap_kept_vst_names", r.clap_kept_vst_names);
  f("edit_groups", r.edit_groups);
  f("odd_group_types", r.odd_group_types);
  f("hardware_inserts", r.hardware_inserts);
  f("group_pieces_unread_tracks", r.group_pieces_unread_tracks);
  f("implied_stretches", r.implied_stretches);
  f("one_side_outputs", r.one_side_outputs);
  f("odd_strips", r.odd_strips);
  f("split_side_sends", r.split_side_sends);
  f("lost_fades", r.lost_fades);
  f("damage_not_read", r.damage_not_read);
  f("click_track_names", r.click_track_names);
  f("hidden_left_out", r.hidden_left_out);
  f("inactive_left_out", r.inactive_left_out);
  f("kept_needed", r.kept_needed);
  f("click_mixed_tracks", r.click_mixed_tracks);
  f("frozen_unfrozen", r.frozen_unfrozen);
  f("names_bound", r.names_bound);
  f("plugins_found", r.plugins_found);
  f("aax_only", r.aax_only);
  f("plugin_display_names", r.plugin_display_names);
  f("plugins_processing", r.plugins_processing);
  f("not_recognized", r.not_recognized);
  f("not_matched", r.not_matched);
  f("plugin_codes", r.plugin_codes);
  f("skipped_no_state", r.skipped_no_state);
  f("placed_offline", r.placed_offline);
  f("not_installed", r.not_installed);
  f("not_installed_left_out", r.not_installed_left_out);
  f("multi_mono_unlinked", r.multi_mono_unlinked);
  f("ara_converted", r.ara_converted);
  f("ara_problems", r.ara_problems);
  f("ara_pooled", r.ara_pooled);
  f("master_plugin_faders", r.master_plugin_faders);
  f("sibling_folders", r.sibling_folders);
  f("missing_audio_names", r.missing_audio_names);
  f("aax_only_texts", r.aax_only_texts);
  f("want_params", r.want_params);
}

}  // namespace revcounts

}  // namespace korrin
