// Module revconv (audio items).
#include "convert/ptx_revconv_items.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_takeenv.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "write/ptx_revrpp_state.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

// Writes the item blocks of a track, calling out to hooks for the parts that other writers own.
// write_audio_items gathers the clips in playlist order and counts their colours, then write_item
// appends each block line by line. The hooks sit in one shared RevItemWriting, which has to be
// filled before the items are written and reset between conversions. The fade decision is made
// once per item and used both for the fade lines and for the take envelope. Counters and the
// running item number live in the session state.
constexpr std::size_t kMarkersPerLine = 28;
// The block is left open on purpose: take_fx_text adds the entry and then the closing line.
constexpr const char* kTakeFxHead = "      <TAKEFX\n        SHOW 0\n        LASTSEL 0\n        DOCKED 0\n";

// A marked fade is drawn by the take envelope while it still has the length it was marked for
// and fits in the item; otherwise REAPER's nearest shape plays it.
bool fade_as_envelope(std::uint8_t marked, double length, double marked_length, double item_length) {
  // A fade marked at 0.5 s and later cut to 0.3 s fails the length test, and one of 0.5 s in an
  // item of 0.4 s fails the fit test. The 1e-9 absorbs rounding in the computed times.
  return marked != 0 && length > 0 && std::fabs(length - marked_length) <= 1e-9 &&
         length <= item_length + 1e-9;
}

void count_fade(bool as_envelope, std::uint8_t marked, RevCounts& counts) {
  // A fade that was never marked is counted in neither total, since REAPER's own shape already
  // plays it.
  if (as_envelope) {
    counts.fade_envelopes += 1;
  } else if (marked != 0) {
    counts.fades_nearest += 1;
  }
}

const std::string* elastic_name(const RevItemWriting& iw, const RevTrack& track) {
  // The Pro Tools name is tried before the written track name; null means that neither has an
  // entry.
  auto it = iw.elastic_names.find(track.pt_name);
  if (it == iw.elastic_names.end()) it = iw.elastic_names.find(track.name);
  return it == iw.elastic_names.end() ? nullptr : &it->second;
}

void write_stretch_markers(std::string& out, const RevClip& clip) {
  out += "      SM";
  for (std::size_t i = 0; i < clip.stretch_markers.size(); ++i) {
    const auto& [item_time, source_time] = clip.stretch_markers[i];
    const bool line_start = i % kMarkersPerLine == 0;
    // A line holds 28 markers, and only the ones after its first are joined by " + ". Marker 29 (i
    // = 28) therefore starts a new SM line without the plus.
    if (line_start && i != 0) out += "\n      SM";
    revrpp::appendf(out, line_start ? " %.10f %.10f" : " + %.10f %.10f", item_time, source_time);
  }
  out += "\n";
}

// The Melodyne entry goes first in the take FX: after the head of the Clip Effects text, or in
// a take-FX block of its own.
std::string take_fx_text(std::string effects, const std::string& melodyne) {
  if (melodyne.empty()) return effects;
  if (effects.empty()) return std::string(kTakeFxHead) + melodyne + "      >\n";
  // The entry has to follow the block's settings, so it is inserted after the end of the DOCKED
  // line. Without such a line it goes after the first line, and in text with no line break at all
  // it is added at the end.
  std::size_t at = effects.find("        DOCKED ");
  at = at == std::string::npos ? effects.find('\n') : effects.find('\n', at);
  if (at == std::string::npos) return effects + melodyne;
  effects.insert(at + 1, melodyne);
  return effects;
}

void write_item(std::string& out, const RevTrack& track, const RevClip& clip, int lane,
                const RevItemColourStats& stats, bool varispeed_track, bool dump_colours) {
  RevState& s = state();
  RevCounts& counts = s.counts;
  const RevItemWriting& iw = item_writing();

  double snap = 0;
  if (clip.sync_offset > 0) {
    counts.sync_point_clips += 1;
    // A sync point at or past the clip's end is counted but not written: an offset of 2.5 in a
    // clip of length 2 leaves SNAPOFFS at 0.
    if (clip.sync_offset < clip.length) snap = clip.sync_offset;
  }
  revrpp::appendf(out, "    <ITEM\n      POSITION %.10f\n      SNAPOFFS %.10g\n      LENGTH %.10f\n",
                  clip.position, snap, clip.length);

  RevItemFades fades;
  fades.in_envelope = fade_as_envelope(clip.fade_in_envelope, clip.fade_in_length,
                                       clip.fade_in_envelope_length, clip.length);
  fades.out_envelope = fade_as_envelope(clip.fade_out_envelope, clip.fade_out_length,
                                        clip.fade_out_envelope_length, clip.length);
  count_fade(fades.in_envelope, clip.fade_in_envelope, counts);
  count_fade(fades.out_envelope, clip.fade_out_envelope, counts);
  // A fade the envelope draws is zeroed here in shape, length and curve; written in both places it
  // would be applied twice.
  const double in_shape = fades.in_envelope ? 0 : clip.fade_in_shape;
  const double in_length = fades.in_envelope ? 0 : clip.fade_in_length;
  const double in_curve = fades.in_envelope ? 0 : clip.fade_in_curve;
  const double out_shape = fades.out_envelope ? 0 : clip.fade_out_shape;
  const double out_length = fades.out_envelope ? 0 : clip.fade_out_length;
  const double out_curve = fades.out_envelope ? 0 : clip.fade_out_curve;
  revrpp::appendf(out,
                  "      LOOP 0\n      ALLTAKES 0\n      FADEIN %g %.10f 0 %g 0 %g 0\n"
                  "      FADEOUT %g %.10f 0 %g 0 %g 0\n",
                  in_shape, in_length, in_shape, in_curve, out_shape, out_length, out_shape,
                  out_curve);

  if (s.writing.model_output && iw.protools_blocks) iw.protools_blocks(out, clip, lane);
  revrpp::appendf(out, "      MUTE %d 0\n", clip.muted != 0 ? 1 : 0);
  if (clip.locked != 0) {
    out += "      LOCK 1\n";
    counts.locked_clips += 1;
  }
  revrpp::appendf(out, "      SOFFS %.10f\n", clip.source_offset);
  if (dump_colours) {
    std::fprintf(stderr, "CLIPCOL %d | %s | %s\n", static_cast<int>(clip.color_index),
                 track.name.c_str(), clip.name.c_str());
  }
  if (iw.colour_line) iw.colour_line(out, track, clip, lane, stats);
  if (!track.lanes.empty()) {
    // The main playlist takes the first row, hence the extra one. With three lanes there are four
    // rows, and lane 2 gets YPOS 0.5 with a height of 0.25.
    const double rows = static_cast<double>(track.lanes.size()) + 1;
    revrpp::appendf(out, "      YPOS %.6f %.6f 2\n", lane / rows, 1 / rows);
  }

  // Warp markers carry the timing themselves: the take plays at rate 1 between them.
  const bool warped = clip.stretch_markers.size() > 2;
  // Warping, a rate other than 1 or a pitch shift each count as a change; an unaltered clip on a
  // Varispeed track is written like any other.
  const bool changed = warped || std::fabs(clip.playrate - 1) > 1e-9 || clip.pitch != 0;
  const bool varispeed = varispeed_track && changed;
  if (varispeed) {
    counts.varispeed_clips += 1;
    if (clip.pitch != 0) counts.varispeed_pitched += 1;
    if (warped) counts.varispeed_warped += 1;
  }
  // On a changed Varispeed clip the preserve-pitch flag is 0 and the pitch is written as 0, so the
  // pitch follows the speed as it does on tape.
  revrpp::appendf(out, "      PLAYRATE %.9f %d %.6f -1 0 0.0025\n      CHANMODE 0\n      NAME %s\n",
                  warped ? 1.0 : clip.playrate, varispeed ? 0 : 1, varispeed ? 0.0 : clip.pitch,
                  revutil::quote_rpp(clip.take_name.empty() ? clip.name : clip.take_name).c_str());
  if (warped) write_stretch_markers(out, clip);

  double volume_db = 0;
  const bool has_volume = take_volume_db(clip, s.session_rate_hz, volume_db);
  // The line is left out when level, pan and polarity are all neutral. A volume of -6 dB gives a
  // gain of about 0.501, and flipped polarity is the -1 in the third field.
  if (has_volume || clip.side != 0 || clip.polarity != 0) {
    const double gain = has_volume ? std::pow(10.0, volume_db / 20) : 1.0;
    revrpp::appendf(out, "      VOLPAN %.9f %g %d -1\n", gain, clip.side, clip.polarity != 0 ? -1 : 1);
  }
  if (iw.take_envelope) iw.take_envelope(out, clip, fades);

  // A clip of split legs plays their interleaved copy beside the project.
  const std::string path = clip.interleaved.empty() ? media_path(clip.file_name) : clip.interleaved;
  const std::string folder = platform::native_join(s.audio_dir, "");
  // This test only feeds the counter; a file outside the folder is still written with its own
  // path.
  if (path.compare(0, folder.size(), folder) != 0) counts.clips_outside_media_folder += 1;
  // Read once, before the counter moves on, so that the Melodyne lines and the Melodyne FX entry
  // of this item get the same number.
  const std::int64_t item = s.writing.item_counter;
  if (iw.melodyne_lines) out += iw.melodyne_lines(clip, item);
  revrpp::appendf(out, "      <SOURCE WAVE\n        FILE %s\n      >\n",
                  revutil::quote_rpp(written_media_path(path)).c_str());

  std::string effects;
  if (!clip.active_effects.empty() && iw.clip_effects) {
    // Seeds of neighbouring items lie 16 apart, which leaves each item 16 values of its own: item
    // 3 gets 0x43460030.
    const auto seed = static_cast<std::uint32_t>(0x43460000u + 16u * static_cast<std::uint32_t>(item));
    effects = iw.clip_effects(clip, seed, clip.side != 0);
  }
  const std::string melodyne = iw.melodyne_fx_entry ? iw.melodyne_fx_entry(clip, item) : std::string();
  out += take_fx_text(std::move(effects), melodyne);
  out += "    >\n";
  s.writing.item_counter += 1;
  counts.clips_written += 1;
}

}  // namespace

RevItemWriting& item_writing() {
  // One instance serves every caller, and the reference is writable, so a hook set through it
  // stays until reset_item_writing.
  static RevItemWriting writing;
  return writing;
}

void reset_item_writing() { item_writing() = RevItemWriting{}; }

std::string written_media_path(const std::string& path) {
  // REAPER reads a relative FILE against the project's own folder, which need not be the
  // folder this run started in (an output given with -o elsewhere).
  if (path.empty() || platform::is_whole_path(path)) return path;
  std::error_code error;
  // The error overload does not throw; if the current folder cannot be found, the path goes out as
  // it came. Normalising works on the text alone, turning "a/../b.wav" into "b.wav".
  const std::filesystem::path whole = std::filesystem::absolute(platform::fs_path(path), error);
  return error ? path : platform::fs_text(whole.lexically_normal());
}

std::string media_path(const std::string& file_name) {
  const RevItemWriting& iw = item_writing();
  // A hook, when set, replaces the folder lookup entirely, even if it returns an empty path.
  if (iw.find_media) return iw.find_media(file_name);
  return platform::native_join(state().audio_dir, file_name);
}

void write_audio_items(std::string& out, const RevTrack& track) {
  // Holds pointers into the track's own vectors, so no clip may be added or removed until the loop
  // below has finished. Lane 0 is the main playlist and lane n + 1 is track.lanes[n].
  std::vector<std::pair<const RevClip*, int>> items;
  for (const RevClip& clip : track.clips) items.emplace_back(&clip, 0);
  for (std::size_t n = 0; n < track.lanes.size(); ++n) {
    for (const RevClip& clip : track.lanes[n].clips) items.emplace_back(&clip, static_cast<int>(n) + 1);
  }
  RevItemColourStats stats;
  // The totals must be complete before the first item is written, because the colour line of each
  // item sees the counts of the whole track. Clips with colour index -2 stay out of them.
  for (const auto& [clip, lane] : items) {
    if (clip->color_index == -2) continue;
    stats.by_file[{clip->file_name, clip->color_index}] += 1;
    if (lane > 0) stats.by_lane[{lane, clip->color_index}] += 1;
  }
  const std::string* elastic = elastic_name(item_writing(), track);
  // The plug-in name must match exactly, and a MIDI track never counts as Varispeed.
  const bool varispeed_track = track.is_midi == 0 && elastic != nullptr && *elastic == "Varispeed";
  std::string dump;
  const bool dump_colours = sysutil::env_value("PTX_DUMP_CLIPCOL", dump);
  for (const auto& [clip, lane] : items) {
    write_item(out, track, *clip, lane, stats, varispeed_track, dump_colours);
  }
}

}  // namespace korrin::revconv
