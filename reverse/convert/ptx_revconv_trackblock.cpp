// Module revconv (track blocks).
#include "convert/ptx_revconv_trackblock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_groups.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_comments.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin::revconv {

namespace {

bool has_points(const ptxread::AutoLane& lane) { return !lane.points.empty(); }

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Raises the count and adds the name to the listing together, so the two stay in step; nothing
// here changes the mix values.
void list_unmoved(const std::string& name) {
  RevState& s = state();
  s.counts.pan_unfit_tracks += 1;
  s.notes.pan_unfit_tracks_text += "\n        " + revutil::line_safe_text(name) + " (pan automation)";
}

// The mixer values of the VOLPAN line.
struct MixLine {
  double volume = 1;
  double pan = 0;
  // Knobs at -1 and 1 are a stereo track's full width; they stay so when no mix record or output
  // side sets them.
  double left = -1;
  double right = 1;
};

// Moves the pan (or a stereo track's two knobs) and the fader of a track panned part of the way
// so that it plays at Pro Tools' levels under REAPER's pan law, and lists what moved.
void fit_pan_law(const RevTrack& track, int index, int side, bool dual_written,
                 const RevTrackPreamble& pre, MixLine& mix) {
  RevState& s = state();
  const RevTrackBlocks& tb = track_blocks();
  const std::string& key = track.pt_name.empty() ? track.name : track.pt_name;
  std::string note;
  double factor = 1, residual = 0;
  // A track whose preamble does not mark it as mono without surround also lands here. With no side
  // and no stereo flag, neither inner branch then runs and its values stay as they are.
  const bool stereo_case = pre.stereo_no_surround != 0 || side != 0 ||
                           tb.dual_pan_indexes.count(index) != 0 || pre.mono_no_surround == 0;
  if (stereo_case) {
    if (dual_written && pre.stereo_no_surround != 0) {
      // The knobs' movement lies in the lanes, which one static value cannot correct, so the track
      // is listed instead of moved.
      if (side == 0) list_unmoved(track.name);
    } else if (side == 0 && pre.stereo_no_surround != 0) {
      double left = 0, right = 0, left_gain = 1, right_gain = 1;
      revutil::pt_pan_to_reaper(mix.left, left, left_gain);
      revutil::pt_pan_to_reaper(mix.right, right, right_gain);
      if (left != mix.left || right != mix.right) {
        // One fader serves both channels, so it takes the geometric mean of the two gains and each
        // channel is off by half their difference in dB. Gains of 1 and 0.81 give a factor of 0.9
        // and a residual of about 0.915 dB.
        factor = std::sqrt(left_gain * right_gain);
        if (left_gain > 0 && right_gain > 0) residual = std::fabs(20 * std::log10(left_gain / right_gain)) / 2;
        // The note needs the old knob values, so it is built before they are overwritten.
        note = "pan knobs " + revutil::pan_text(mix.left) + " / " + revutil::pan_text(mix.right) + " written " +
               revutil::pan_text(left) + " / " + revutil::pan_text(right);
        mix.left = left;
        mix.right = right;
      }
    }
  } else if (revrpp::track_width_of(key) == 1) {
    if (pre.pan_automated != 0) {
      list_unmoved(track.name);
    } else {
      double pan = 0, gain = 1;
      revutil::pt_pan_to_reaper(mix.pan, pan, gain);
      if (pan != mix.pan) {
        factor = gain;
        note = "pan " + revutil::pan_text(mix.pan) + " written " + revutil::pan_text(pan);
        mix.pan = pan;
      }
    }
  }
  // An empty note means no value moved: the fader, the volume scale and the counts then stay
  // untouched.
  if (note.empty()) return;
  const double db = factor > 0 ? 20 * std::log10(factor) : 0;
  if (pre.volume_automated != 0) {
    // With automated volume the correction goes to the writer's shared scale and not into the
    // fader, so the VOLPAN volume stays unchanged.
    revrpp::writer().volume_scale = factor;
    revrpp::appendf(note, ", volume automation %+.3f dB", db);
  } else if (mix.volume > 0) {
    revrpp::appendf(note, ", fader %+.3f dB", db);
    mix.volume *= factor;
  }
  // A residual up to half of the last printed digit is left out of the text, but it still enters
  // the worst value below.
  if (residual > 0.0005) revrpp::appendf(note, " (within %.3f dB)", residual);
  s.counts.pan_fit_worst_db = std::max(s.counts.pan_fit_worst_db, residual);
  s.counts.pan_fit_tracks += 1;
  s.notes.pan_fit_tracks_text += "\n        " + revutil::line_safe_text(track.name) + ": " + note;
}

}  // namespace

RevTrackBlocks& track_blocks() {
  static RevTrackBlocks blocks;
  return blocks;
}

// Assigns into the same static object, so references taken earlier stay valid and see the fresh
// values. Callbacks have to be set after this call, not before.
void reset_track_blocks() { track_blocks() = RevTrackBlocks{}; }

// Changes more than the four values: a moved pan also raises the counts and adds a note, and with
// automated volume it sets the writer's volume scale.
void fit_pan_law_values(const RevTrack& track, const RevTrackPreamble& preamble, double& volume, double& pan,
                        double& left, double& right) {
  if (!revutil::pan_law_needs_fit(revutil::pan_settings())) return;
  MixLine mix{volume, pan, left, right};
  fit_pan_law(track, -1, 0, false, preamble, mix);
  volume = mix.volume;
  pan = mix.pan;
  left = mix.left;
  right = mix.right;
}

void write_track_block(std::string& out, const RevTrack& track, int index) {
  const RevTrackBlocks& tb = track_blocks();
  const RevTrackPreamble pre = tb.preamble ? tb.preamble(track, index) : track_preamble(track, index);
  write_track_block(out, track, index, pre);
}

void write_track_block(std::string& out, const RevTrack& track, int index,
                       const RevTrackPreamble& pre) {
  RevState& s = state();
  RevTrackBlocks& tb = track_blocks();
  revrpp::WriterState& w = revrpp::writer();
  const std::string& name = track.name;
  const std::string& other = track.pt_name;
  const std::string key = other.empty() ? name : other;
  const bool alternate = holds(name, "[alt");
  // The scale outlives a track in the writer's state, and the fit sets it only for a track it
  // moves, so each block starts from 1.
  w.volume_scale = 1;

  // Header.
  const int automode = revrpp::automode_of(name, other, pre.automode_default);
  revrpp::appendf(out, "  <TRACK %s\n    NAME %s\n    PEAKCOL %lu\n    BEAT %d\n    AUTOMODE %d\n",
                  revutil::guid_text(static_cast<std::uint32_t>(index) + 1).c_str(),
                  revutil::quote_rpp(name).c_str(), static_cast<unsigned long>(pre.colour),
                  static_cast<int>(pre.timebase), automode);
  const ptxread::TrackView* view = revrpp::track_view_of(name, other);
  s.writing.written.push_back({name, view != nullptr ? static_cast<int>(view->number) : 0});
  // Modes 1, 2 and 4 are REAPER's read, touch and latch. The flag is set before the callbacks that
  // follow in this block.
  w.envelope_arm = automode == 1 || automode == 2 || automode == 4;
  if (s.writing.model_output && tb.protools_block) tb.protools_block(out, track, index, pre);

  // Output side, by the other name, then the name.
  int side = 0;
  auto side_it = tb.output_sides.find(other);
  if (side_it == tb.output_sides.end()) side_it = tb.output_sides.find(name);
  // Only the sign of the stored side counts: -1, 0 or 1.
  if (side_it != tb.output_sides.end()) side = side_it->second < 0 ? -1 : side_it->second > 0 ? 1 : 0;

  // Width knobs: a stereo record's static knobs, opened fully when its dual-pan lanes carry them.
  MixLine mix;
  mix.volume = pre.volume;
  mix.pan = pre.pan;
  bool dual_written = false;
  const ptxread::TrackMix* rec = present_mix_record(other, name);
  if (rec != nullptr) {
    if (rec->stereo != 0) {
      // The lanes' initial values are in percent: -100 gives a knob at -1, and 35 gives 0.35.
      mix.left = rec->pan_lane.initial / 100;
      mix.right = rec->pan_right_lane.initial / 100;
    }
    if (revutil::needs_dual_pan(*rec)) {
      const bool surround = tb.surround_routes.count(rec->name) != 0;
      // Holds for the first block under this key when its view has automation mode 0. Its knobs
      // then keep the static values; a later block with the same key can open them.
      const bool off_first = view != nullptr && view->automation_mode == 0 && tb.written_keys.count(key) == 0;
      if (!surround && !off_first) {
        mix.left = -1;
        mix.right = 1;
        dual_written = true;
      }
    }
  }
  if (!other.empty() && side != 0) {
    // Both knobs on one side fold the two channels onto it: side -1 writes -1 / -1, with the pan
    // centred.
    mix.left = side;
    mix.right = side;
    mix.pan = 0;
  }
  // Runs after the knobs have their final static values, since the fit reads and replaces them.
  if (revutil::pan_law_needs_fit(revutil::pan_settings()) && !alternate) {
    fit_pan_law(track, index, side, dual_written, pre, mix);
  }
  if (pre.pan_automated != 0) mix.pan = 0;

  // Mixer lines.
  const bool mute_automated = rec != nullptr && has_points(rec->mute_lane);
  // Takes the track's own mute, not the mute forced on alternate takes and playlists below.
  const int solo = revutil::solo_value(revrpp::solo_of(name, other), pre.mute, mute_automated, s.counts);
  const int solo_safe = revrpp::solo_safe_of(name, other);
  const int phase = revrpp::polarity_counted(name, other);
  const auto isbus = tb.folder_isbus.find(index);
  // Alternate takes and playlists are written muted in their one MUTESOLO line.
  const int mute = holds(name, "[alt takes]") || holds(name, "[alt playlist]") ? 1 : pre.mute;
  // The third VOLPAN value, -1, leaves the track on the project's pan law. A track without a
  // folder entry gets ISBUS 0 0.
  revrpp::appendf(out, "    VOLPAN %.6f %g -1 %.6f %.6f\n    MUTESOLO %d %d %d\n    IPHASE %d\n    ISBUS %s\n",
                  mix.volume, mix.pan, mix.left, mix.right, mute, solo, solo_safe,
                  phase, isbus != tb.folder_isbus.end() ? isbus->second.c_str() : "0 0");
  if (!alternate) revrpp::write_playoffs(out, name, other);
  revrpp::write_showinmix(out, name, other);
  write_track_group_flags(out, s.groups, name, other);
  // PANMODE 6 is REAPER's dual pan, which gives the left and right knobs their effect; 3 is its
  // stereo balance, which uses the single pan. In other cases no line is written.
  if (side != 0 || pre.stereo_no_surround != 0 || tb.dual_pan_indexes.count(index) != 0) {
    out += "    PANMODE 6\n";
  } else if (pre.mono_no_surround != 0 && revrpp::track_width_of(key) == 1) {
    out += "    PANMODE 3\n";
  }
  // FREEMODE 2 turns on REAPER's fixed item lanes, for a track that has lanes.
  revrpp::appendf(out, "    FREEMODE %d\n    TRACKHEIGHT %d 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n",
                  track.lanes.empty() ? 0 : 2, revrpp::track_height_of(name, other));
  const int channels = tb.channel_count ? tb.channel_count(track, index) : 2;
  revrpp::appendf(out, "    NCHAN %d\n    FX 1\n    TRACKID %s\n    MAINSEND %d 0\n", channels,
                  revutil::guid_text(static_cast<std::uint32_t>(index) + 9001).c_str(),
                  tb.no_master_send.count(key) != 0 ? 0 : 1);

  // The middle of the block, the items, the freeze renders and the comment item.
  if (tb.channel_lines) tb.channel_lines(out, track, index, channels);
  if (tb.chain_and_envelopes) tb.chain_and_envelopes(out, track, index, channels);
  // The scale has to last until the envelopes are written; from here on it is back at 1 for the
  // writers that follow.
  w.volume_scale = 1;
  std::string* frozen = tb.frozen_items ? tb.frozen_items(track, index) : nullptr;
  // Audio and MIDI items share one target: the frozen text when the callback returns one, else the
  // block itself. The freeze block is called after both, when that text is filled.
  std::string& items = frozen != nullptr ? *frozen : out;
  write_audio_items(items, track);
  if (tb.midi_items) tb.midi_items(items, track, index);
  if (tb.freeze_block) tb.freeze_block(out, track, index);
  revrpp::write_comment_item(out, name, other, static_cast<std::uint32_t>(index) + 1);
  out += "  >\n";
  // Entered last, so the first-block test above sees only blocks written before this one.
  tb.written_keys.insert(key);
}

}  // namespace korrin::revconv
