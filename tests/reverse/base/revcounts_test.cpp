// The conversion's counters and named lists: every field with its type and initial value, a
// reset (`= {}`) after a conversion giving those values again, the byte order of the ordered
// maps and sets, the prepared texts, and the "name=value" listing that compares two conversions
// field for field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ptx_revcounts.h"

namespace korrin {
namespace {

// One field as the conversion's field list gives it: its name, its kind (u32 a counter, i32 a
// signed 32-bit integer, f64 a double, u8 a flag, text a text or prepared text, texts a list of
// texts, set an ordered set of texts, map<V> an ordered map from text to V, pairs<V> a list of
// (text, V) pairs) and its initial value as the listing prints it.
struct FieldRow {
  // The member's name. Row i is checked against the i-th field the visitor reports, and the same
  // name must open line i of the listing, so the rows have to stand in the visitor's order.
  const char* name;
  // Compared as a string with what Kind<T>::name() builds from the member's C++ type, so the
  // spelling here must match that one exactly, down to the angle brackets.
  const char* kind;
  // What follows the "=" in the listing of a fresh record. A text prints with its quotes, so an
  // empty one is the two characters "" and is written here as a raw string.
  const char* initial;
};

// Changing the record means changing this table in the same place: expect_fields takes its length
// as the expected number of members. Most rows start at 0, but strip_names_found, pan_depth_menu
// and video_quality start at -1, and the meter at 4/4, so a reset that merely zeroed the record
// would be caught.
const FieldRow kCountsFields[] = {
    {"output_tracks", "u32", "0"},
    {"clips_written", "u32", "0"},
    {"midi_notes", "u32", "0"},
    {"midi_cc_events", "u32", "0"},
    {"sysex_outside", "u32", "0"},
    {"sysex_inside", "u32", "0"},
    {"midi_cc_mismatch", "u32", "0"},
    {"strip_names_found", "i32", "-1"},
    {"sends_written", "u32", "0"},
    {"return_tracks", "u32", "0"},
    {"muted_prefader_unmuted", "u32", "0"},
    {"muted_prefader_kept", "u32", "0"},
    {"instrument_outputs_prefader", "u32", "0"},
    {"midi_tracks_muted", "u32", "0"},
    {"midi_tracks_mute_lanes", "u32", "0"},
    {"midi_lanes_dropped", "u32", "0"},
    {"sends_panned", "u32", "0"},
    {"sends_switched_off", "u32", "0"},
    {"send_pan_lanes_dropped", "u32", "0"},
    {"repanned_sends", "u32", "0"},
    {"pan_follow_sends", "u32", "0"},
    {"pan_follow_points", "u32", "0"},
    {"repan_worst_db", "f64", "0"},
    {"prefader_folded_sends", "u32", "0"},
    {"mono_sends_as_before", "u32", "0"},
    {"outputs_into_bus_aux", "u32", "0"},
    {"bus_aux_by_input", "u32", "0"},
    {"mono_leg_pairs", "u32", "0"},
    {"split_leg_sends", "u32", "0"},
    {"plugins_bypassed_carried", "u32", "0"},
    {"master_inserts", "u32", "0"},
    {"master_track_feeds", "u32", "0"},
    {"master_fader_db", "f64", "0"},
    {"plugins_inactive", "u32", "0"},
    {"plugins_offline", "u32", "0"},
    {"key_inputs_34", "u32", "0"},
    {"key_inputs_56", "u32", "0"},
    {"keyed_tracks_12", "u32", "0"},
    {"midi_trigger_off", "u32", "0"},
    {"key_inputs_unresolved", "u32", "0"},
    {"send_auto_points", "u32", "0"},
    {"auto_points", "u32", "0"},
    {"auto_tracks", "u32", "0"},
    {"midi_notes_muted", "u32", "0"},
    {"midi_events_muted", "u32", "0"},
    {"midi_events_outside", "u32", "0"},
    {"notes_past_clip", "u32", "0"},
    {"midi_clips_cut", "u32", "0"},
    {"midi_clips_late", "u32", "0"},
    {"midi_clips_before_start", "u32", "0"},
    {"param_auto_points", "u32", "0"},
    {"params_by_number", "u32", "0"},
    {"params_by_name", "u32", "0"},
    {"bypass_lanes_dropped", "u32", "0"},
    {"tracks_set_to_read", "u32", "0"},
    {"faders_parked", "u32", "0"},
    {"tempo_changes", "u32", "0"},
    {"tempo_ramps_written", "u32", "0"},
    {"tempo_ramps_left", "u32", "0"},
    {"tempo_ramp_end_error", "f64", "0"},
    {"tempo_ramp_inside_error", "f64", "0"},
    {"clips_pitched", "u32", "0"},
    {"varispeed_clips", "u32", "0"},
    {"varispeed_pitched", "u32", "0"},
    {"varispeed_warped", "u32", "0"},
    {"warp_clips", "u32", "0"},
    {"warp_trims", "u32", "0"},
    {"warp_unsliced", "u32", "0"},
    {"stretched_read", "u32", "0"},
    {"stretched_implied", "u32", "0"},
    {"stretch_tiny", "u32", "0"},
    {"fade_ins", "u32", "0"},
    {"fade_outs", "u32", "0"},
    {"crossfades_written", "u32", "0"},
    {"crossfades_off_middle", "u32", "0"},
    {"clip_gain_clips", "u32", "0"},
    {"group_gain_clips", "u32", "0"},
    {"drawn_group_gain", "u32", "0"},
    {"loops_written", "u32", "0"},
    {"loop_passes", "u32", "0"},
    {"loops_by_length", "u32", "0"},
    {"loops_with_fades", "u32", "0"},
    {"loops_not_written", "u32", "0"},
    {"standins_left", "u32", "0"},
    {"trim_one_side_tracks", "u32", "0"},
    {"clip_colors_dropped", "u32", "0"},
    {"kontakt_instances", "u32", "0"},
    {"track_colors", "u32", "0"},
    {"tracks_without_color", "u32", "0"},
    {"off_palette_tracks", "u32", "0"},
    {"meter_num", "i32", "4"},
    {"meter_den", "i32", "4"},
    {"meter_changes_written", "u32", "0"},
    {"markers_written", "u32", "0"},
    {"regions_written", "u32", "0"},
    {"markers_colored", "u32", "0"},
    {"locations_none", "u32", "0"},
    {"key_signatures", "u32", "0"},
    {"chord_symbols", "u32", "0"},
    {"tracks_display_colored", "u32", "0"},
    {"lane_clips_tinted", "u32", "0"},
    {"clips_tinted", "u32", "0"},
    {"clips_row_unmeasured", "u32", "0"},
    {"clips_left_to_reaper", "u32", "0"},
    {"instrument_feed_tracks", "u32", "0"},
    {"midi_no_output_tracks", "u32", "0"},
    {"tracks_no_display_row", "u32", "0"},
    {"tracks_past_26", "u32", "0"},
    {"groups_no_slot", "u32", "0"},
    {"pan_depth_menu", "i32", "-1"},
    {"pan_fit_tracks", "u32", "0"},
    {"pan_fit_worst_db", "f64", "0"},
    {"pan_unfit_tracks", "u32", "0"},
    {"midi_clips_midi_color", "u32", "0"},
    {"auto_palette_clips", "u32", "0"},
    {"colored_clips", "u32", "0"},
    {"palette_indexes", "u32", "0"},
    {"lower_row_clips", "u32", "0"},
    {"off_grid_clips", "u32", "0"},
    {"colored_placements", "u32", "0"},
    {"dark_measured", "u32", "0"},
    {"dark_derived", "u32", "0"},
    {"clip_gain_envelopes", "u32", "0"},
    {"clip_gain_ramps", "u32", "0"},
    {"clip_gain_ramp_points", "u32", "0"},
    {"clip_gain_warped", "u32", "0"},
    {"clip_gain_count_mismatch", "u32", "0"},
    {"vca_masters_alone", "u32", "0"},
    {"wide_tracks_kept", "u32", "0"},
    {"fader_link_groups", "u32", "0"},
    {"vca_groups", "u32", "0"},
    {"groups_past_32", "u32", "0"},
    {"extra_master_feeds", "u32", "0"},
    {"master_faders", "u32", "0"},
    {"hidden_tracks", "u32", "0"},
    {"track_heights", "u32", "0"},
    {"soloed_tracks", "u32", "0"},
    {"solo_safe_tracks", "u32", "0"},
    {"midi_cc7_cc10_tracks", "u32", "0"},
    {"realtime_tracks", "u32", "0"},
    {"midi_remote_instrument", "u32", "0"},
    {"automation_off_tracks", "u32", "0"},
    {"automation_mode_tracks", "u32", "0"},
    {"patch_tracks", "u32", "0"},
    {"alt_playlists_unmatched", "u32", "0"},
    {"alt_playlists_lost", "u32", "0"},
    {"comment_tracks", "u32", "0"},
    {"even_trim_tracks", "u32", "0"},
    {"trim_instances", "u32", "0"},
    {"trims_as_volume", "u32", "0"},
    {"trims_below_range", "u32", "0"},
    {"trims_wide", "u32", "0"},
    {"trims_unlinked", "u32", "0"},
    {"trim_flips_in_slot", "u32", "0"},
    {"trim_flips_one_side", "u32", "0"},
    {"trim_flips_track_phase", "u32", "0"},
    {"trim_flips_send", "u32", "0"},
    {"user_offsets", "u32", "0"},
    {"surround_folded", "u32", "0"},
    {"solo_muted_tracks", "u32", "0"},
    {"solo_muted_automated", "u32", "0"},
    {"solos_kept", "u32", "0"},
    {"routing_folders", "u32", "0"},
    {"basic_folders", "u32", "0"},
    {"empty_folders", "u32", "0"},
    {"folders_not_written", "u32", "0"},
    {"routing_folders_plain", "u32", "0"},
    {"nested_folders", "u32", "0"},
    {"folders_unplaced", "u32", "0"},
    {"trim_one_side_upright", "u32", "0"},
    {"surround_trims_partial", "u32", "0"},
    {"clip_polarity", "u32", "0"},
    {"clip_effect_clips", "u32", "0"},
    {"standin_plugins", "u32", "0"},
    {"eq3_bands", "u32", "0"},
    {"eq3_extra_bands", "u32", "0"},
    {"eq3_worst_db", "f64", "0"},
    {"eq3_one_pole", "u32", "0"},
    {"timebase_time", "u32", "0"},
    {"timebase_beats_midi", "u32", "0"},
    {"timebase_beats_audio", "u32", "0"},
    {"realtime_applied", "u32", "0"},
    {"realtime_out_of_range", "u32", "0"},
    {"realtime_not_applied", "u32", "0"},
    {"clap_written", "u32", "0"},
    {"clap_kept_vst", "u32", "0"},
    {"surround_auxes", "u32", "0"},
    {"surround_mono_panned", "u32", "0"},
    {"surround_stereo_panned", "u32", "0"},
    {"surround_pan_envelopes", "u32", "0"},
    {"surround_pan_points", "u32", "0"},
    {"surround_pan_lanes_dropped", "u32", "0"},
    {"surround_layout_unplaced", "u32", "0"},
    {"trims_bypassed_flip", "u32", "0"},
    {"trims_bypassed_in_slot", "u32", "0"},
    {"locked_clips", "u32", "0"},
    {"midi_clips_sample_based", "u32", "0"},
    {"midi_clips_sample_overlap", "u32", "0"},
    {"video_tracks", "u32", "0"},
    {"video_items", "u32", "0"},
    {"video_tracks_muted", "u32", "0"},
    {"video_active_unresolved", "u32", "0"},
    {"video_clips_colored", "u32", "0"},
    {"video_clips_tinted", "u32", "0"},
    {"video_frame_rate", "f64", "0"},
    {"video_quality", "i32", "-1"},
    {"video_files_unrecognized", "u32", "0"},
    {"video_files_outside", "u32", "0"},
    {"video_files_missing", "u32", "0"},
    {"session_strip_count", "u32", "0"},
    {"tick_tracks", "u32", "0"},
    {"sample_tracks", "u32", "0"},
    {"timebase_unpaired_uniform", "u32", "0"},
    {"timebase_by_size", "u32", "0"},
    {"sync_point_clips", "u32", "0"},
    {"clip_groups", "u32", "0"},
    {"clip_group_pieces", "u32", "0"},
    {"group_fades", "u32", "0"},
    {"group_fade_ins", "u32", "0"},
    {"group_fade_outs", "u32", "0"},
    {"group_fades_unbound", "u32", "0"},
    {"group_pieces_unread", "u32", "0"},
    {"alt_playlists_matched", "u32", "0"},
    {"stereo_merged", "u32", "0"},
    {"surround_pan_auto_dropped", "u32", "0"},
    {"fixed_lane_tracks", "u32", "0"},
    {"empty_tracks", "u32", "0"},
    {"click_tracks_left_out", "u32", "0"},
    {"unmatched_tracks", "u32", "0"},
    {"freeze_records_left", "u32", "0"},
    {"frozen_kept", "u32", "0"},
    {"inactive_tracks", "u32", "0"},
    {"voice_off_tracks", "u32", "0"},
    {"clip_heads_later", "u32", "0"},
    {"clips_covered", "u32", "0"},
    {"tails_silenced", "u32", "0"},
    {"fade_refs_dropped", "u32", "0"},
    {"fades_off_edge", "u32", "0"},
    {"fade_records_odd", "u32", "0"},
    {"fade_envelopes", "u32", "0"},
    {"fades_nearest", "u32", "0"},
    {"fades_nearest_worst_db", "f64", "0"},
    {"fade_step_presets", "u32", "0"},
    {"fade_shapes_unmeasured", "u32", "0"},
    {"volume_ramps", "u32", "0"},
    {"volume_ramp_points", "u32", "0"},
    {"stretch_across_tempo", "u32", "0"},
    {"scurve_fades_straight", "u32", "0"},
    {"deleted_placements", "u32", "0"},
    {"aax_slots_total", "u32", "0"},
    {"aax_slots_not_recognized", "u32", "0"},
    {"aax_slots_not_matched", "u32", "0"},
    {"offline_from_vst3_entry", "u32", "0"},
    {"left_out_bypassed", "u32", "0"},
    {"alt_playlists_aside", "u32", "0"},
    {"sibling_folder_files", "u32", "0"},
    {"clips_outside_media_folder", "u32", "0"},
    {"missing_audio_files", "u32", "0"},
};

// The punctuation tells the containers apart even when they are empty: "[]" for lists and lists of
// pairs, "{}" for sets and maps. saved_by has a kind of its own and prints as a bracketed triple.
// The table's length also serves the last test below as the number of lines a RevNotes listing
// must have.
const FieldRow kNotesFields[] = {
    {"saved_by", "saved_by", R"(("", "", -1))"},
    {"track_names_table", "texts", "[]"},
    {"muted_prefader_unmuted_text", "text", R"("")"},
    {"muted_prefader_kept_text", "text", R"("")"},
    {"instrument_outputs_prefader_text", "text", R"("")"},
    {"no_output_tracks", "texts", "[]"},
    {"click_track", "text", R"("")"},
    {"send_pan_pairs", "set", "{}"},
    {"repanned_sends_text", "text", R"("")"},
    {"pan_follow_sends_text", "text", R"("")"},
    {"prefader_folded_sends_text", "text", R"("")"},
    {"mono_sends_as_before_text", "text", R"("")"},
    {"master_as_track", "u8", "0"},
    {"master_fader_name", "text", R"("")"},
    {"master_track_name", "text", R"("")"},
    {"master_fader_automated", "u8", "0"},
    {"midi_trigger_off_names", "texts", "[]"},
    {"key_source_mismatch", "map<u32>", "{}"},
    {"assign_lanes", "map<u32>", "{}"},
    {"default_plugin_lanes", "map<u32>", "{}"},
    {"default_plugin_lanes_dropped", "map<u32>", "{}"},
    {"standin_lanes_dropped", "map<u32>", "{}"},
    {"drawn_group_gain_names", "set", "{}"},
    {"loops_not_written_text", "text", R"("")"},
    {"vst3_kept", "map<u32>", "{}"},
    {"kontakt_installed", "text", R"("")"},
    {"kontakt_as_7", "u8", "0"},
    {"marker_colors_unmapped", "texts", "[]"},
    {"panlaw_known", "u8", "0"},
    {"pan_fit_tracks_text", "text", R"("")"},
    {"pan_unfit_tracks_text", "text", R"("")"},
    {"auto_palette_indexes", "set<i32>", "{}"},
    {"group_members_unread", "i32", "0"},
    {"vca_master_levels", "map<f64>", "{}"},
    {"vca_unresolved", "set", "{}"},
    {"group_records_ignored", "set", "{}"},
    {"groups_with_master", "set", "{}"},
    {"extra_master_tracks", "texts", "[]"},
    {"master_plugins_moved", "texts", "[]"},
    {"hidden_tracks_text", "text", R"("")"},
    {"soloed_tracks_text", "text", R"("")"},
    {"solo_safe_tracks_text", "text", R"("")"},
    {"realtime_tracks_text", "text", R"("")"},
    {"midi_remote_instrument_text", "text", R"("")"},
    {"automation_off_tracks_text", "text", R"("")"},
    {"automation_mode_tracks_text", "text", R"("")"},
    {"patch_tracks_text", "text", R"("")"},
    {"comment_tracks_text", "text", R"("")"},
    {"inverting_trims", "map<u32>", "{}"},
    {"solo_track_added", "u8", "0"},
    {"folders_not_written_names", "texts", "[]"},
    {"basic_in_routing", "texts", "[]"},
    {"main_out_in_routing", "texts", "[]"},
    {"stuck_in_routing", "texts", "[]"},
    {"folder_table_read", "u8", "0"},
    {"group_attributes", "map<text>", "{}"},
    {"clip_effect_kinds", "map<u32>", "{}"},
    {"clip_effect_clip_names", "set", "{}"},
    {"clip_effects_approx", "map<u32>", "{}"},
    {"ara_merge_error", "text", R"("")"},
    {"ara_clips_not_carried", "map<i32>", "{}"},
    {"standin_kinds", "map<u32>", "{}"},
    {"standins_approx", "map<u32>", "{}"},
    {"clap_kept_vst_names", "texts", "[]"},
    {"edit_groups", "set", "{}"},
    {"odd_group_types", "set", "{}"},
    {"hardware_inserts", "pairs<text>", "[]"},
    {"group_pieces_unread_tracks", "set", "{}"},
    {"implied_stretches", "pairs<f64>", "[]"},
    {"one_side_outputs", "map<i32>", "{}"},
    {"odd_strips", "texts", "[]"},
    {"split_side_sends", "texts", "[]"},
    {"lost_fades", "texts", "[]"},
    {"damage_not_read", "texts", "[]"},
    {"click_track_names", "texts", "[]"},
    {"hidden_left_out", "texts", "[]"},
    {"inactive_left_out", "texts", "[]"},
    {"kept_needed", "texts", "[]"},
    {"click_mixed_tracks", "texts", "[]"},
    {"frozen_unfrozen", "map<text>", "{}"},
    {"names_bound", "u8", "0"},
    {"plugins_found", "map<u32>", "{}"},
    {"aax_only", "map<u32>", "{}"},
    {"plugin_display_names", "map<text>", "{}"},
    {"plugins_processing", "map<u32>", "{}"},
    {"not_recognized", "map<u32>", "{}"},
    {"not_matched", "map<u32>", "{}"},
    {"plugin_codes", "map<text>", "{}"},
    {"skipped_no_state", "map<u32>", "{}"},
    {"placed_offline", "map<u32>", "{}"},
    {"not_installed", "map<text>", "{}"},
    {"not_installed_left_out", "map<text>", "{}"},
    {"multi_mono_unlinked", "texts", "[]"},
    {"ara_converted", "map<u32>", "{}"},
    {"ara_problems", "texts", "[]"},
    {"ara_pooled", "u8", "0"},
    {"master_plugin_faders", "texts", "[]"},
    {"sibling_folders", "map<u32>", "{}"},
    {"missing_audio_names", "texts", "[]"},
    {"aax_only_texts", "map<text>", "{}"},
    {"want_params", "set", "{}"},
};

// Turns a member's C++ type into the word the tables use. This primary template knows the plain
// types and the fixed containers; the two specialisations below take maps and lists of pairs and
// come back here for the value type.
template <class T>
struct Kind {
  // The types are matched exactly, so a member changed from std::int32_t to std::uint32_t changes
  // its word and fails against its row. A type with no branch here stops the build instead of
  // getting a vague name.
  static std::string name() {
    using std::is_same_v;
    // The chain has to be if constexpr: the closing static_assert depends on T and fires only when
    // its branch is instantiated, which happens just when no earlier branch matched. With a plain
    // if it would fail for each type.
    if constexpr (is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (is_same_v<T, std::int32_t>) return "i32";
    else if constexpr (is_same_v<T, double>) return "f64";
    else if constexpr (is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (is_same_v<T, std::string>) return "text";
    else if constexpr (is_same_v<T, RevSavedBy>) return "saved_by";
    else if constexpr (is_same_v<T, std::vector<std::string>>) return "texts";
    else if constexpr (is_same_v<T, std::set<std::string>>) return "set";
    else if constexpr (is_same_v<T, std::set<std::int32_t>>) return "set<i32>";
    else static_assert(!sizeof(T), "a field of a type the field list does not know");
  }
};

// Matches only maps keyed by std::string with the default ordering. Any other map falls to the
// primary template and fails to compile, which keeps a new key type from slipping in without a
// kind.
template <class V>
struct Kind<std::map<std::string, V>> {
  // Built from the value type's own name: std::map<std::string, double> gives "map<" + "f64" +
  // ">", that is "map<f64>".
  static std::string name() { return "map<" + Kind<V>::name() + ">"; }
};

// More specialised than the primary template, so a vector of (text, V) pairs lands here, while a
// vector of plain texts still goes to the primary one and is called "texts".
template <class V>
struct Kind<std::vector<std::pair<std::string, V>>> {
  static std::string name() { return "pairs<" + Kind<V>::name() + ">"; }
};

// The number of members of an aggregate: the most initialisers it takes.
struct AnyField {
  // The target type is deduced from the member being initialised, so one placeholder can stand for
  // a number, a text or a container alike. No body is needed because the conversion is never
  // evaluated.
  template <class T>
  operator T() const;  // only named in unevaluated braces
};

template <class T, std::size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
  // Since T is a template parameter, an initialiser too many makes the requires expression false
  // instead of breaking the build. Fewer initialisers than members are accepted, which is why the
  // count is found by going up until one is refused.
  return requires { T{(void(I), AnyField{})...}; };
}

// Tries one initialiser more at each step and returns the last number that fitted. For a struct of
// two members, 1 and 2 are accepted and 3 is refused, so the result is 2. Each member costs a
// nested instantiation, so a very large record could meet the compiler's template depth limit.
template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
  // if constexpr is what ends the recursion: the else branch is discarded once N + 1 initialisers
  // are refused. An ordinary if would still instantiate member_count for N + 1, and so on without
  // end.
  if constexpr (!takes<T>(std::make_index_sequence<N + 1>{}))
    return N;
  else
    return member_count<T, N + 1>();
}

// A value other than every field's initial one.
template <class T>
void set_odd(T& v) {
  // Adding 3 moves each starting number in the tables to another value: 0 becomes 3, -1 becomes 2
  // and 4 becomes 7. The cast is there because a std::uint8_t is promoted to int by the addition.
  // The containers further down get one default element, by emplace_back where there is one
  // (lists) and by emplace for sets and maps, so they are no longer empty.
  if constexpr (std::is_arithmetic_v<T>)
    v = static_cast<T>(v + 3);
  else if constexpr (std::is_same_v<T, std::string>)
    v = "odd";
  else if constexpr (std::is_same_v<T, RevSavedBy>)
    v = {"Pro Tools 2023.6", "2023.6", 2023};
  else if constexpr (requires { v.emplace_back(); })
    v.emplace_back();
  else
    v.emplace();
}

// Cuts a record's listing into its lines without their line breaks. Element i belongs to the i-th
// field only as long as no value prints a raw line break, which the last test checks.
template <class Rec>
std::vector<std::string> lines(const Rec& rec) {
  std::vector<std::string> out;
  const std::string text = revcounts::field_lines(rec);
  std::size_t start = 0;
  // For "a=0\nb=1\n" the breaks are at 3 and 7: the loop keeps "a=0", moves start to 4, keeps
  // "b=1" and moves start to 8, the size of the text, where the next search finds nothing.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  // Text after the last break would not be in the result, so this check is what reports it. It is
  // an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(start, text.size()) << "the listing ends with a line break";
  return out;
}

// N is deduced from the table, while Rec appears in no parameter and must be named by the caller.
// Three sources are held against the table: the members the compiler counts, the fields the
// visitor reports and the lines of the listing.
template <class Rec, std::size_t N>
void expect_fields(const FieldRow (&rows)[N]) {
  // Every member is visited and listed: a member the visitor missed would not be compared.
  EXPECT_EQ(member_count<Rec>(), N);

  std::vector<std::pair<std::string, std::string>> visited;
  const Rec initial{};
  revcounts::for_each_field(initial, [&](std::string_view name, const auto& value) {
    // The visitor hands over a const reference, so const and the reference are stripped first;
    // Kind compares exact types and would otherwise refuse to compile for each field.
    visited.emplace_back(name, Kind<std::remove_cvref_t<decltype(value)>>::name());
  });
  // These two size checks are ASSERTs because the loop below indexes both vectors up to N. The
  // member count above is only an EXPECT, so a mismatch there still lets the later checks add
  // their detail.
  ASSERT_EQ(visited.size(), N);
  const std::vector<std::string> listed = lines(initial);
  ASSERT_EQ(listed.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    // Compared by position, not looked up by name, so two fields that trade places fail here even
    // though both are still present.
    EXPECT_EQ(visited[i].first, rows[i].name) << "field " << i;
    EXPECT_EQ(visited[i].second, rows[i].kind) << rows[i].name;
    // The whole line is compared, for example "meter_num=4", so stray spaces or another number
    // format fail as well.
    EXPECT_EQ(listed[i], std::string(rows[i].name) + "=" + rows[i].initial);
  }
}

TEST(RevCountsTest, HoldEveryFieldWithItsTypeAndInitialValue) {
  expect_fields<RevCounts>(kCountsFields);
  expect_fields<RevNotes>(kNotesFields);
}

// One field changed shows in its own line and in the comparison; every field changed and the
// record reset with `= {}` gives the initial values again.
template <class Rec>
void expect_reset() {
  // Kept untouched as the reference. Its lines are what each changed record, and at the end the
  // reset one, is compared with.
  const Rec fresh{};
  const std::vector<std::string> initial = lines(fresh);
  std::size_t count = 0;
  // The count comes from the visitor and not from the tables, so this check stands by itself for
  // any record the visitor and set_odd can handle.
  revcounts::for_each_field(fresh, [&](std::string_view, const auto&) { ++count; });
  // Each round starts from a new record and changes a single field, so a failure points to that
  // field. A round builds a full listing, so the work grows with the square of the number of
  // fields.
  for (std::size_t i = 0; i < count; ++i) {
    Rec one{};
    std::size_t at = 0;
    revcounts::for_each_field(one, [&](std::string_view, auto& value) {
      // The visitor gives no index, so at counts the fields as they pass and only the i-th is
      // changed.
      if (at++ == i) set_odd(value);
    });
    // Fails for a field that the record's == leaves out: the changed record would still compare
    // equal to a fresh one.
    EXPECT_FALSE(one == Rec{}) << initial[i];
    const std::vector<std::string> changed = lines(one);
    ASSERT_EQ(changed.size(), count);
    // For j == i the right side is false, so that line must differ; for the others it is true and
    // the line must be unchanged. With i = 0 only "output_tracks=0" may change, to
    // "output_tracks=3". A visitor that passed one member under two names would change two lines
    // and fail.
    for (std::size_t j = 0; j < count; ++j)
      EXPECT_EQ(changed[j] == initial[j], j != i) << initial[j] << " with " << initial[i];
  }

  Rec all{};
  revcounts::for_each_field(all, [](std::string_view, auto& value) { set_odd(value); });
  const std::vector<std::string> after = lines(all);
  // Shows first that each field has really left its initial value; without this, the reset below
  // could pass for a field that was never changed.
  for (std::size_t j = 0; j < count; ++j) EXPECT_NE(after[j], initial[j]);
  // Assigns a freshly initialised record, so the members' own defaults come back, not just zeros:
  // meter_num goes from 7 to 4 again, and the containers are empty.
  all = {};
  EXPECT_TRUE(all == Rec{});
  // Checked besides the == above because the listing also shows a difference that == might miss,
  // and the other way round.
  EXPECT_EQ(lines(all), initial);
}

TEST(RevCountsTest, ResetAfterAConversionGivesTheInitialValues) {
  expect_reset<RevCounts>();
  expect_reset<RevNotes>();
}

TEST(RevCountsTest, MapsAndSetsOrderTheirKeysByPlainBytes) {
  RevNotes notes;
  // "b" comes twice on purpose: it must be counted 2 in the map and stand once in the set. The
  // other keys test the order: the empty text, a capital, a prefix of another key ("a" and "ab")
  // and letters outside ASCII.
  for (const char* key : {"b", "\xc3\xa9t\xc3\xa9", "B", "ab", "", "a", "b"}) {
    ++notes.not_recognized[key];  // a count starts at 0 when its key is first added
    notes.edit_groups.insert(key);
  }
  // Given out of order to show that this set sorts by number: as texts, 12 would come before 3.
  notes.auto_palette_indexes = {12, -2, 3};
  std::map<std::string, std::string> listed;
  // Files each line under the name before its first "=", so the checks need no positions. A name
  // missing from the listing gives an empty text from operator[] and fails its comparison.
  for (const std::string& line : lines(notes)) listed[line.substr(0, line.find('='))] = line;
  // The order is that of unsigned bytes: "B" (0x42) before "a" (0x61), and the key that starts
  // with 0xc3 last. Bytes taken as signed would put that key ahead of the letters, and a locale's
  // order could mix capitals and small letters. The UTF-8 letters are printed as they are, not
  // escaped.
  EXPECT_EQ(listed["not_recognized"],
            "not_recognized={\"\": 1, \"B\": 1, \"a\": 1, \"ab\": 1, \"b\": 2, "
            "\"\xc3\xa9t\xc3\xa9\": 1}");
  EXPECT_EQ(listed["edit_groups"],
            "edit_groups={\"\", \"B\", \"a\", \"ab\", \"b\", \"\xc3\xa9t\xc3\xa9\"}");
  EXPECT_EQ(listed["auto_palette_indexes"], "auto_palette_indexes={-2, 3, 12}");
}

TEST(RevCountsTest, PreparedTextsTakeEachItemOnItsOwnIndentedLine) {
  // Starts empty because append_item only adds to what is there. Each item brings its own line
  // break and six spaces in front, so the finished text begins with a break and does not end with
  // one, and can follow a heading directly. An empty item still takes a line.
  std::string text;
  revcounts::append_item(text, "Kick In");
  revcounts::append_item(text, "Snare (muted, automated)");
  revcounts::append_item(text, "");
  EXPECT_EQ(text, "\n      Kick In\n      Snare (muted, automated)\n      ");
}

// Values that differ print differently, and every field stays on one line, whatever its texts
// hold: the listing of two conversions is compared line by line.
TEST(RevCountsTest, ListingTellsEveryValueApartOnOneLinePerField) {
  // Each case fills two records with values that a careless listing could print alike. The setters
  // are plain function pointers, which works because the lambdas capture nothing.
  struct Case {
    const char* what;
    void (*a)(RevNotes&);
    void (*b)(RevNotes&);
  };
  // In the first case, the items a and b and the single item a", "b would both read "a", "b"
  // between the brackets if quotes inside a text were not escaped. In the last, 0.1 and the next
  // double above it are the same to 16 significant digits and part only at the 17th, as
  // 0.10000000000000001 and 0.10000000000000002.
  const Case cases[] = {
      {"two items or one holding the separator",
       [](RevNotes& n) { n.track_names_table = {"a", "b"}; },
       [](RevNotes& n) { n.track_names_table = {"a\", \"b"}; }},
      {"a line break or the two characters \\n",
       [](RevNotes& n) { n.click_track = "a\nb"; },
       [](RevNotes& n) { n.click_track = "a\\nb"; }},
      {"a control byte or its escape's text",
       [](RevNotes& n) { n.master_fader_name = "\x01"; },
       [](RevNotes& n) { n.master_fader_name = "\\x01"; }},
      {"a key holding the map's separator",
       [](RevNotes& n) { n.group_attributes = {{"a", "b"}}; },
       [](RevNotes& n) { n.group_attributes = {{"a\": \"b", ""}}; }},
      {"a pair's text holding the pair's separator",
       [](RevNotes& n) { n.hardware_inserts = {{"a", "b"}}; },
       [](RevNotes& n) { n.hardware_inserts = {{"a\", \"b", ""}}; }},
      {"one unit in the last place of a double",
       [](RevNotes& n) { n.implied_stretches = {{"Gtr", 0.1}}; },
       [](RevNotes& n) { n.implied_stretches = {{"Gtr", std::nextafter(0.1, 1.0)}}; }},
  };
  // A listing of RevNotes must have this many lines whatever the texts hold. A line break printed
  // raw, as in the click_track case, would add one.
  const std::size_t fields = std::size(kNotesFields);
  for (const Case& c : cases) {
    RevNotes a, b;
    c.a(a);
    c.b(b);
    EXPECT_EQ(lines(a).size(), fields) << c.what;
    EXPECT_EQ(lines(b).size(), fields) << c.what;
    EXPECT_NE(revcounts::field_lines(a), revcounts::field_lines(b)) << c.what;
  }

  RevNotes n;
  n.click_track = "Click \"II\"\n\\\x1f";
  EXPECT_NE(revcounts::field_lines(n).find("click_track=\"Click \\\"II\\\"\\n\\\\\\x1f\"\n"),
            std::string::npos);
  RevCounts c;
  // 0.1 has no exact binary form, so with 17 significant digits it prints as 0.10000000000000001.
  // That many digits tell any two different doubles apart, while a plain 0 still prints as "0", as
  // the table above expects.
  c.repan_worst_db = 0.1;
  // A negative value other than the initial -1, to show that the signed fields keep their sign in
  // the listing.
  c.strip_names_found = -7;
  const std::string text = revcounts::field_lines(c);
  // The line breaks on both sides make the search match a whole line and not part of a longer name
  // or number. This works because neither field is the first of the record, whose line has no
  // break before it.
  EXPECT_NE(text.find("\nrepan_worst_db=0.10000000000000001\n"), std::string::npos);
  EXPECT_NE(text.find("\nstrip_names_found=-7\n"), std::string::npos);
}

}  // namespace
}  // namespace korrin
