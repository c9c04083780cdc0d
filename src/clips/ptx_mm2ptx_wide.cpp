// Module mm2ptx, the wide clips: items of wide tracks into WideClips, the plan of each wide
// track and the names of its clips.
#include "clips/ptx_mm2ptx_wide.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <utility>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadeitems.h"
#include "clips/ptx_loopfiles.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_mmmix.h"
#include "record/ptx_notes.h"
#include "clips/ptx_playrate.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

constexpr const char* kMutedLeftOut =
    "NOTE (%s): a MUTED item of a %s-channel file: left out (it is silent in the project; a "
    "muted clip on a wide track was not taught)";
constexpr const char* kNotWritten =
    "NOTE (%s): %s of an item of a %s-channel file: not written (the clip plays the file as it is)";
constexpr const char* kAutomatic = "automatic crossfade (%s)";
constexpr const char* kUnread = "%s (%s)";
constexpr const char* kPass = "%s, pass %s of %s";
constexpr const char* kTrackLabel = "track %s ";
constexpr const char* kMidi = "MIDI";
// The automation element writes envelopes on the tracks the session holds when it runs, and a
// wide track is made after it: what the project track's envelopes hold is named here.
constexpr const char* kEnvelopes = "Automation NOT WRITTEN (%s): its %s %s: ";
constexpr const char* kEnvelopesOwn = "a wide track is written without automation";
constexpr const char* kEnvelopesOther =
    "the wide track %s is written without automation (they are written on the track %s, which "
    "holds the track's other items)";
constexpr const char* kEnvelopeUnwritten = "Automation NOT WRITTEN (%s: %s)";

// The fade of one side, read from the item's line; what of it is not written goes to the list.
// A line whose values are not numbers leaves the fade out, named with the reader's error (the
// item is still written).
RppFade side_fade(bool seen, const std::string& line, const char* name, const char* what,
                  std::uint32_t rate, std::vector<std::string>& not_written) {
  RppFade fade;
  if (!seen) return fade;
  std::vector<std::string> values;
  key_value_pairs(line, values);
  std::string error;
  if (!item_fade(values, name, rate, fade, error)) {
    not_written.push_back(compat::format(kUnread, what, error));
    return RppFade();
  }
  if (!fade.present) return fade;
  if (fade.automatic)
    not_written.push_back(compat::format(kAutomatic, what));
  else if (sysutil::env_is_zero("FALTRIX_WIDEFADE"))
    not_written.emplace_back(what);
  return fade;
}

WideFade wide_fade(const RppFade& fade) {
  return {fade.present, fade.length, fade.automatic, fade.shape, fade.curvature};
}

// What the first item of a track fixes of its wide track.
struct TrackFile {
  bool set = false;
  std::string path;
  std::uint32_t channels = 0;
  std::uint64_t frames = 0;
  std::string file_name;
  std::string clip_name;
};

// One wide item: its clips, one a pass, appended to the list.
void item_clips(const PlanItem& item, const std::string& track_label, std::uint32_t rate,
                const ClipOpts& opts, const ItemTables& tables, TrackFile& file,
                std::vector<WideClip>& clips, std::vector<std::string>& notes) {
  const std::string path = resolve_item_path_mapped(item.file, opts);
  auto probe_at = tables.probes.find(path);
  if (probe_at == tables.probes.end()) return;  // every wide item was probed; nothing to write
  const AudioProbe& probe = probe_at->second;
  const std::string channels = compat::str_i64(probe.channels);
  const std::string label = track_label + ", item " + compat::repr_os_str(item.name) + " at " +
                            item.position_text + " s";
  if (item.muted && sysutil::env_is_zero("FALTRIX_WIDECLIPMUTE")) {
    notes.push_back(compat::format(kMutedLeftOut, label, channels));
    return;
  }

  std::vector<std::string> not_written;
  const RppFade fade_in =
      side_fade(item.fadein_seen, item.fadein_line, "FADEIN", "fade in", rate, not_written);
  const RppFade fade_out =
      side_fade(item.fadeout_seen, item.fadeout_line, "FADEOUT", "fade out", rate, not_written);
  double gain = 0;
  if (item.has_clip_gain && item.clip_gain_db != 0) {
    if (sysutil::env_is_zero("FALTRIX_WIDEGAIN"))
      not_written.emplace_back("item volume");
    else
      gain = item.clip_gain_db;
  }
  // The item's own note (a clip gain the session cannot hold): the closing notes pass over the
  // items of a wide track.
  if (!item.note.empty() && !sysutil::env_is_zero("FALTRIX_WIDEGAIN"))
    notes.push_back("NOTE (" + label + "): " + item.note);
  if (std::fabs(item.take_pan) > 1e-9) not_written.emplace_back("take pan");
  // A play rate, pitch or stretch markers are not planned for a wide item: the clip plays its
  // file at rate 1, which the user is told rather than left to find out.
  const std::string rate_text = rate_notes(item.stretch_lines);
  if (!rate_text.empty()) not_written.push_back(rate_text);
  if (!not_written.empty())
    notes.push_back(compat::format(kNotWritten, label, compat::join(not_written, ", "), channels));

  const std::int64_t frames =
      static_cast<std::int64_t>(std::min<std::uint64_t>(probe.frames, kFrameLimit));
  // item_bounds takes an item of at least one frame; the item checks refuse every other one.
  if (item.length < 1) return;
  const std::vector<PlanItem> passes = item_bounds(item, frames, label, notes, kTrackStartLimit);
  const std::uint64_t all = item_clip_count(item, frames);
  if (!passes.empty() && passes.size() < all) {
    const PlanItem& last = passes.back();
    notes.push_back(passes_past_starts_note(label, all - passes.size(), all,
                                            last.place + last.length, fade_out.present));
  }
  const bool fades = !sysutil::env_is_zero("FALTRIX_WIDEFADE");
  const std::string count = compat::str_u64(passes.size());
  for (std::size_t k = 0; k < passes.size(); ++k) {
    const PlanItem& pass = passes[k];
    WideClip clip;
    clip.name = item.name;
    clip.file = path;
    clip.label = passes.size() == 1 ? label : compat::format(kPass, label, compat::str_u64(k + 1), count);
    clip.position = pass.place;
    clip.length = pass.length;
    clip.source_start = pass.source_start;
    clip.muted = item.muted;
    clip.gain = gain;
    if (fades && k == 0 && fade_in.present && !fade_in.automatic) {
      clip.has_fade_in = true;
      clip.fade_in = wide_fade(fade_in);
    }
    if (fades && k + 1 == all && fade_out.present && !fade_out.automatic) {
      clip.has_fade_out = true;
      clip.fade_out = wide_fade(fade_out);
    }
    clips.push_back(std::move(clip));
  }
  if (!file.set) {
    file.set = true;
    file.path = path;
    file.channels = static_cast<std::uint32_t>(probe.channels);
    file.frames = probe.frames;
    file.file_name = probe.file_name;
    file.clip_name = probe.stem;
  }
}

// The names of the envelope lanes that the track's envelopes hold ("volume", "pan", ...), in
// the order the automation element writes them.
std::vector<std::string> envelope_names(const Envelope& e) {
  std::vector<std::string> names;
  if (e.has_volume) names.emplace_back("volume");
  if (e.has_pan || e.has_dual_left || e.has_dual_right) names.emplace_back("pan");
  if (e.has_width) names.emplace_back("width");
  if (e.has_mute) names.emplace_back("mute");
  return names;
}

// The notes on the envelopes of the project track that a wide track stands for.
void envelope_notes(const Envelope& e, const WideTrack& wide, std::vector<std::string>& notes) {
  const std::vector<std::string> names = envelope_names(e);
  if (!names.empty()) {
    std::string lanes = names.back();
    if (names.size() > 1)
      lanes = compat::join(std::vector<std::string>(names.begin(), names.end() - 1), ", ") +
              " and " + lanes;
    std::string text = compat::format(kEnvelopes, wide.label, lanes,
                                      names.size() == 1 ? "envelope" : "envelopes");
    text += wide.takes_place ? std::string(kEnvelopesOwn)
                             : compat::format(kEnvelopesOther, compat::repr_os_str(wide.name),
                                              compat::repr_os_str(wide.track_name));
    notes.push_back(std::move(text));
  }
  // What the automation element would name on the track, which it does not meet.
  if (wide.takes_place)
    for (const std::string& text : e.unwritten)
      notes.push_back(compat::format(kEnvelopeUnwritten, wide.label, text));
}

// The wide track takes the project track's place unless the track holds something else that
// is written: an item to be written (the other channel of a stereo clip is written with an item
// that is itself to be written, so it needs no test of its own), or a MIDI item.
bool takes_place(const PlanTrack& track) {
  return std::none_of(track.items.begin(), track.items.end(), [](const PlanItem& item) {
    return item.reason.empty() || (item.source_count == 1 && item.source_kind == kMidi);
  });
}

}  // namespace

void clip_name_setup(const std::string& model, const ItemTables& tables, std::uint32_t rate,
                     ClipNameTables& names) {
  names = ClipNameTables();
  for (const auto& [path, probe] : tables.probes)
    if (probe.rate == static_cast<std::int64_t>(rate)) names.whole_file.insert(probe.stem);
  names.labels = track_label(model);
}

void wide_clips(const std::string& model, const ClipPlan& plan, const ItemTables& tables,
                const ClipOpts& opts, std::uint32_t rate, ClipNameTables& names,
                ClipResult& result, const mmwide::WideLaws& laws) {
  if (tables.wide_items.empty()) return;
  std::vector<std::string>& notes = result.deferred_notes;
  // The mix readers' failures leave the defaults (unity, centre, unmuted, no pan law): the
  // mix elements report the same failures in their own notes.
  mmfader::FaderFacts faders;
  std::string error;
  if (!mmfader::read_tracks_cached(model, faders, error)) faders = mmfader::FaderFacts();
  std::vector<mmmix::TrackMute> mutes;
  if (!mmmix::track_mutes_cached(model, mutes, error)) mutes.clear();
  std::vector<Envelope> envelopes;
  std::set<std::int32_t> sources;
  if (!track_envelopes_cached(model, envelopes, error, sources)) envelopes.clear();

  std::set<std::string> taken_tracks;
  for (const PlanTrack& track : plan.tracks) taken_tracks.insert(track.name);

  for (const auto& entry : tables.wide_items) {
    const std::size_t i = entry.first;
    if (i >= plan.tracks.size()) continue;
    const PlanTrack& track = plan.tracks[i];
    // The label list, faders and mutes are per project track, while layer tracks inserted
    // into the plan before this track shift its plan index: the project track is the one of
    // this number among the tracks that are no layer tracks.
    const auto p = static_cast<std::size_t>(
        std::count_if(plan.tracks.begin(), plan.tracks.begin() + static_cast<std::ptrdiff_t>(i),
                      [](const PlanTrack& t) { return t.parent.empty(); }));
    const std::string label =
        p < names.labels.size()
            ? names.labels[p]
            : compat::format(kTrackLabel, compat::str_u64(p + 1)) + compat::repr_os_str(track.name);

    // The wide items are found by their reason: the stages after the map was made rebuild the
    // track's item list (loop passes, lanes, stereo halves), so its indexes no longer hold.
    std::vector<WideClip> clips;
    TrackFile file;
    for (const PlanItem& item : track.items)
      if (item.reason == kWideItemReason)
        item_clips(item, label, rate, opts, tables, file, clips, notes);

    WideTrack wide;
    wide.position = static_cast<std::uint32_t>(p + 1);
    wide.track_name = track.name;
    wide.label = label;
    const double fader = p < faders.tracks.size() ? faders.tracks[p].volume : 1.0;
    const double pan = p < faders.tracks.size() ? faders.tracks[p].pan : 0.0;
    const bool muted = p < mutes.size() && mutes[p].muted;
    if (!mmwide::plan_track(wide, clips, file.path, file.channels, file.frames, file.file_name,
                            file.clip_name, takes_place(track), taken_tracks, fader, pan, muted,
                            faders.pan_law, faders.pan_law_flags, notes, laws))
      continue;
    if (p < envelopes.size()) envelope_notes(envelopes[p], wide, notes);
    mmwide::WideNaming naming;
    naming.cache = &names.cache;
    naming.taken = &names.taken;
    naming.whole_file = &names.whole_file;
    naming.counters = &names.counters;
    naming.notes = &notes;
    mmwide::name_parts(wide, naming);
    result.wide_tracks.push_back(std::move(wide));
  }
}

}  // namespace korrin::mm2ptx
