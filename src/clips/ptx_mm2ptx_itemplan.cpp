// Module mm2ptx, the first half of the per-track planning: item files, probes and per-item
// checks.
//
// A file is probed once for the whole call, first as mono, then as stereo, then (for a REAPER
// model) as a file of three to eight channels; the first failure's message is the one kept.
// A missing file of a REAPER model becomes an offline file, whose length grows to the furthest
// frame any item plays of it. Items then go one by one through take plug-ins, play rate and
// loop files, take envelopes and the clips they play; the track's list is rebuilt from what
// each item becomes.
#include <algorithm>
#include <cmath>
#include <utility>

#include "media/ptx_aralib_takes.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_loopfiles.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_items.h"
#include "record/ptx_notes.h"
#include "clips/ptx_playrate.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kAudioFailed = "its audio (%s): %s";
constexpr const char* kAudioRate = "its audio is %s Hz";
constexpr const char* kOneWidth =
    "its audio has %lu channel(s) and the track's first item's %lu: a Pro Tools track is one "
    "width (REAPER's is not)";
constexpr const char* kNameHeld =
    "its file's whole-file clip would be named %s, as that of %s is: a session holds a clip "
    "name once";
// Starts with a space because whole_file_name_held appends it straight after kNameHeld.
constexpr const char* kCopyHint =
    " (without --reference its copy in the session's Audio Files takes a name of its own)";
constexpr const char* kLabel = "track %s, item at line %s";
constexpr const char* kTakeFx = "Take FX NOT WRITTEN (%s): take plug-ins";
constexpr const char* kMelodyneOn =
    "Take FX NOT WRITTEN (%s): take plug-ins (Melodyne, NOT written on %s: measured on mono and "
    "stereo items played as they are, with no clip gain; the item is written without its "
    "Melodyne edits)";
constexpr const char* kWideWhat = "a %s-channel item";
constexpr const char* kStretchedMelodyne =
    "a take played at another speed: Pro Tools keeps no Melodyne on a clip Elastic Audio "
    "stretches (it renders the stretch first, measured)";
constexpr const char* kFlipped = "a take with its polarity flipped";
constexpr const char* kConvertedMelodyne =
    "a file converted to the session's rate: Melodyne's analysis belongs to the file's own "
    "samples";
constexpr const char* kGainMelodyne = "an item with a clip gain";
constexpr const char* kMissingMelodyne =
    "an item whose audio file is missing: Melodyne's analysis belongs to the file's own samples";
constexpr const char* kLooped = "a looped item";
constexpr const char* kLoopFileFailed = "its loop file (%s): %s";
constexpr const char* kLoopNotWritten = "its loop not written (%s; faltrix refuses the project here)";
constexpr const char* kEnvelope =
    "Clip gain NOT WRITTEN (%s): its take volume envelope VOLENV (NOT written on %s): its own gain "
    "is written";
constexpr const char* kStretchedEnvelope = "a take played at another speed";
constexpr const char* kMelodyneEnvelope = "an item with Melodyne";
constexpr const char* kCurvedEnvelope = "points of a curved shape";
constexpr const char* kPlaysNothing =
    "it starts past its file's end and does not loop: it plays nothing";
constexpr const char* kTooManyPasses =
    "a looped item of %s passes of its file (%s frames from frame %s): more than %s clips for "
    "one item were not taught";
constexpr const char* kLaneTakes =
    "Take NOT WRITTEN (%s): its %s other take(s) (an item on a lane that does not play: the "
    "active take alone is on that lane's playlist)";
// The third %s follows the lane number directly: it is empty, or a space and the lane's name in
// parentheses.
constexpr const char* kLaneLeftOut =
    "Lane NOT WRITTEN (%s): an item on lane %s%s of a track in fixed lanes, a lane that does not "
    "play (in a project quorvel's reader made, an ALTERNATE PLAYLIST): left out";
constexpr const char* kAsDropAsks = ", as \"Drop alternate takes\" asks";
constexpr const char* kLaneMelodyne =
    "Take FX NOT WRITTEN (%s): Melodyne's edits (an item on a lane that does not play: faltrix "
    "writes Melodyne on the clips of a track's own playlist only)";
// Matched as a part of the plug-in's name, so whatever follows the maker's name, the closing
// parenthesis included, does not matter.
constexpr const char* kSpectraLayers = "SpectraLayers (Steinberg";
constexpr const char* kOfflineTooLong =
    "its audio file %s is missing, and it plays the file to frame %s: the offline file would "
    "be as long, and a session holds no audio file of %s frames or more";
constexpr const char* kHoursAt = " (%s hours at %s Hz)";

// The channel counts one probe accepts. They are tried as separate probes, in this order, so that
// the message kept is the mono probe's.
const std::vector<std::int32_t> kMono = {1};
const std::vector<std::int32_t> kStereo = {2};
const std::vector<std::int32_t> kWide = {3, 4, 5, 6, 7, 8};

// ---------------------------------------------------------------------------------------------
// The call's working state for one track.

struct TrackPlanning {
  // The track's position in the plan, used as the key of wide_items.
  std::size_t index;
  // Refers into plan.tracks, so that vector must not grow or shrink while the track is planned.
  PlanTrack& track;
  const ClipPlan& plan;
  ItemTables& tables;
  const ClipOpts& opts;
  std::uint32_t rate;
  ClipResult& result;
  const ItemServices& services;

  std::vector<std::string>& notes() { return result.deferred_notes; }
  // Dereferenced without a test: opts.machine must be set before any track is planned.
  const ac::Machine& machine() const { return *opts.machine; }
  bool pt() const { return plan.pt_flavor; }

  std::string mapped(const std::string& file) const { return resolve_item_path_mapped(file, opts); }
  // The pointer goes into a std::map, whose entries stay where they are when others are added, so
  // it holds while further files are learnt. Null means the path has no probe.
  const AudioProbe* probe(const std::string& path) const {
    auto it = tables.probes.find(path);
    return it == tables.probes.end() ? nullptr : &it->second;
  }
  bool offline(const std::string& path) const { return tables.offline.count(path) != 0; }
  // Gives 0 for a path without an entry, which includes a file probed at another rate, as
  // file_facts enters only files at the session's rate.
  std::int64_t frames(const std::string& path) const {
    auto it = tables.frames.find(path);
    return it == tables.frames.end() ? 0 : it->second;
  }
  std::int64_t channels(const std::string& path) const {
    auto it = tables.channels.find(path);
    return it == tables.channels.end() ? 0 : it->second;
  }
  // The used end only grows, so the order in which items are planned does not matter: ends of
  // 5000, 9000 and 7000 leave 9000. An end of 0 or less is passed over, since the cast to unsigned
  // would turn a negative one into a huge length. A path that is not offline is ignored.
  void raise_offline(const std::string& path, std::int64_t end) {
    auto it = tables.offline.find(path);
    if (it != tables.offline.end() && end > 0)
      it->second.used_end = std::max<std::uint64_t>(it->second.used_end, static_cast<std::uint64_t>(end));
  }
};

// A probe with the widths, or the message of its failure.
bool try_probe(const ac::Machine& machine, const std::string& path,
               const std::vector<std::int32_t>& widths, AudioProbe& out, std::string& message) {
  // Only Refuse and Crash become a message; any other exception passes through to the caller. On
  // failure, out keeps what it held, because the assignment comes after the probe has returned.
  try {
    out = probe_audio_file(machine, path, widths);
    return true;
  } catch (const ex::Refuse& e) {
    message = e.message;
  } catch (const ex::Crash& e) {
    message = e.message;
  }
  return false;
}

// The file at the path probed (or made offline) unless known already: mono, then stereo, then
// with wide set, three to eight channels; the first try's message is kept.
void learn_file(TrackPlanning& tp, const std::string& path, const PlanItem& item, bool wide) {
  ItemTables& t = tp.tables;
  // Success and failure are both remembered by path, so a second item of the same file, on this
  // track or a later one, costs no second probe and gets the same message.
  if (t.probes.count(path) || t.failures.count(path)) return;
  // A nonzero answer means no probe is tried here; item_files then judges the item by what the
  // tables hold for the path.
  if (check_item_files(tp.machine(), path, tp.pt(), tp.track, item, tp.opts, tp.rate, t.probes,
                       t.failures, t.offline) != 0)
    return;
  AudioProbe probe;
  // The stereo and wide tries write to later, which is dropped, so a file that fails all of them
  // is reported with the mono probe's message.
  std::string message, later;
  if (try_probe(tp.machine(), path, kMono, probe, message) ||
      try_probe(tp.machine(), path, kStereo, probe, later) ||
      (wide && try_probe(tp.machine(), path, kWide, probe, later))) {
    t.probes[path] = std::move(probe);
    return;
  }
  t.failures[path] = message;
}

// Empty when the whole-file clips of the mono or stereo file at the path (stem, or stem.L and
// stem.R) are named as no other file's are, the names then held for it; else the reason of an
// item that plays it. Two files of one name in two folders, both used where they are, would
// otherwise give the clip list one name twice.
std::string whole_file_name_held(TrackPlanning& tp, const std::string& path,
                                 const AudioProbe& probe) {
  ItemTables& tables = tp.tables;
  // A mono file with the stem kick takes the name kick; a stereo one takes kick.L and kick.R, so
  // the two can stand side by side.
  const std::vector<std::string> names =
      probe.channels == 1 ? std::vector<std::string>{probe.stem}
                          : std::vector<std::string>{probe.stem + ".L", probe.stem + ".R"};
  // All names are checked before any is entered, so a stereo file refused for its .R name does not
  // leave its .L name taken. A file that meets its own path in the table passes, which lets many
  // items play one file.
  for (const std::string& name : names) {
    auto held = tables.whole_file_names.find(name);
    if (held != tables.whole_file_names.end() && held->second != path)
      // Without the copy stage (--reference) the files are used where they are: the hint says
      // how each gets a name of its own. With it, every file on the disk already has one.
      return compat::format(kNameHeld, compat::repr_os_str(name),
                            compat::repr_os_str(held->second)) +
             (tp.opts.media && tp.opts.media->copy_stage ? "" : kCopyHint);
  }
  for (const std::string& name : names) tables.whole_file_names.emplace(name, path);
  return {};
}

std::string label_of(const PlanTrack& track, const PlanItem& item) {
  return compat::format(kLabel, compat::repr_os_str(track.name), compat::str_u64(item.line));
}

// 1. Item files.
void item_files(TrackPlanning& tp) {
  // Walks by index because wide_items records positions. They count the track's list as it stands
  // here, before plan_item rebuilds it.
  for (std::size_t i = 0; i < tp.track.items.size(); ++i) {
    PlanItem& item = tp.track.items[i];
    if (!item.reason.empty()) continue;
    const std::string path = tp.mapped(item.file);
    // Three to eight channels are tried for a REAPER model only; in a Pro Tools model such a file
    // ends as a failed probe.
    learn_file(tp, path, item, !tp.pt());
    auto failure = tp.tables.failures.find(path);
    const AudioProbe* probe = tp.probe(path);
    // An item needs a probe to go on, a missing file included. When neither table knows the path,
    // the reason is written with an empty message.
    if (failure != tp.tables.failures.end() || !probe) {
      item.reason = compat::format(kAudioFailed, path,
                                   failure == tp.tables.failures.end() ? "" : failure->second);
      continue;
    }
    // The rate must match exactly: a 44100 Hz file in a 48000 Hz session is refused here. Later
    // steps rely on it, since they count file frames as session samples.
    if (probe->rate != static_cast<std::int64_t>(tp.rate)) {
      item.reason = compat::format(kAudioRate, compat::str_i64(probe->rate));
      continue;
    }
    // Wide files hold no whole-file names, so they can neither take a name nor be refused for one.
    if (probe->channels <= 2) {
      item.reason = whole_file_name_held(tp, path, *probe);
      if (!item.reason.empty()) continue;
    }
    // A stretched item of a REAPER model waits for plan_item, because the part of the file it
    // plays is known only after plan_rate. A Pro Tools model never reaches plan_item, so its items
    // are all counted here. An item of 96000 frames that starts at frame 48000 raises the end to
    // 144000.
    if (tp.offline(path) && (tp.pt() || !item.stretched)) {
      const std::int64_t end = item.length + item.source_start;
      item.reason = offline_end_refusal(path, end, tp.rate);
      if (!item.reason.empty()) continue;
      tp.raise_offline(path, end);
    }
    // The reason doubles as a marker: it makes the later steps here pass the item over, while its
    // index stays in wide_items.
    if (probe->channels > 2) {
      tp.tables.wide_items[tp.index].push_back(i);
      item.reason = kWideItemReason;
    }
  }
}

// 2. One width, for a Pro Tools model's track.
void one_width(TrackPlanning& tp) {
  // -1 means no width is set yet. The first item without a reason sets it, so a refused item at
  // the head of the track has no say: with a refused mono item, then a stereo and a mono one, the
  // width is 2 and the last item is refused.
  std::int32_t first = -1;
  for (PlanItem& item : tp.track.items) {
    if (!item.reason.empty()) continue;
    const AudioProbe* probe = tp.probe(tp.mapped(item.file));
    const std::int32_t count = probe ? probe->channels : 0;
    if (first < 0) {
      first = count;
    } else if (count != first) {
      item.reason = compat::format(kOneWidth, count, first);
    }
  }
}

// 3. The files of the other takes.
void take_files(TrackPlanning& tp) {
  // Runs for every item, those with a reason included, so their other takes' files are learnt too.
  for (PlanItem& item : tp.track.items) {
    for (PlanTake& take : item.other_takes) {
      const std::string path = tp.mapped(take.file);
      // Set when the file was tried on the disk for this take. The length check further down is
      // for takes whose file is in the offline table.
      bool probed = false;
      if (!take.file.empty() && !tp.tables.probes.count(path) && !tp.tables.failures.count(path) &&
          check_item_files(tp.machine(), path, tp.pt(), tp.track, item, tp.opts, tp.rate,
                           tp.tables.probes, tp.tables.failures, tp.tables.offline) == 0) {
        probed = true;
        AudioProbe probe;
        std::string message, later;
        // Takes are tried as mono and stereo only. A wide file has a probe here only when an
        // item's own file was learnt before.
        if (try_probe(tp.machine(), path, kMono, probe, message) ||
            try_probe(tp.machine(), path, kStereo, probe, later))
          tp.tables.probes[path] = std::move(probe);
        else
          tp.tables.failures[path] = message;
      }
      // The name conflict of a take's file goes to names_held under its path, not to the take's
      // reason. Files at another rate or wider than stereo are left out, and a path already
      // entered keeps its first text.
      const AudioProbe* known = take.file.empty() ? nullptr : tp.probe(path);
      if (known && known->rate == static_cast<std::int64_t>(tp.rate) && known->channels <= 2 &&
          !tp.tables.names_held.count(path)) {
        std::string held = whole_file_name_held(tp, path, *known);
        if (!held.empty()) tp.tables.names_held[path] = std::move(held);
      }
      if (probed || !tp.offline(path)) continue;
      double soffs = 0;
      // A missing offset counts as 0. Text that is no finite number, or that does not convert to
      // frames, leaves the take without a reason and the offline file's length as it was. An
      // offset of 1.5 at 48000 Hz is frame 72000; with an item of 96000 frames the file is needed
      // to frame 168000.
      const std::string text = take.soffs_text.empty() ? "0" : take.soffs_text;
      std::int64_t start = 0;
      if (!compat::parse_float(text, soffs) || !std::isfinite(soffs) ||
          !frames_half_even(soffs * static_cast<double>(tp.rate), start))
        continue;
      // A negative offset can end the take before the file's first frame; it then needs nothing of
      // the file.
      if (start + item.length < 1) continue;
      take.reason = offline_end_refusal(path, start + item.length, tp.rate);
      if (take.reason.empty()) tp.raise_offline(path, start + item.length);
    }
  }
}

// 4. The channels and frames of every file at the session's rate.
void file_facts(ItemTables& tables, std::uint32_t rate) {
  // Goes over the probes of earlier tracks as well and writes their entries again. A file at
  // another rate gets no entry, so its lookups give 0. Frames are capped at kFrameLimit before the
  // cast to a signed count.
  for (const auto& [path, probe] : tables.probes) {
    if (probe.rate != static_cast<std::int64_t>(rate)) continue;
    tables.channels[path] = probe.channels;
    tables.frames[path] =
        static_cast<std::int64_t>(std::min<std::uint64_t>(probe.frames, kFrameLimit));
  }
}

// 5.2 The take plug-in chains.
void take_plugins(TrackPlanning& tp, PlanItem& item, const std::string& label) {
  for (const TakeFx& chain : item.take_fx) {
    // One matching plug-in makes the whole chain a SpectraLayers one; otherwise it is judged as
    // Melodyne.
    bool spectralayers = false;
    for (const std::string& plugin : chain.plugins)
      if (compat::contains(plugin, kSpectraLayers)) spectralayers = true;
    AraAnswer answer;
    // With an empty slot the default answer stands, not written and without a reason, so the chain
    // still gets its note.
    if (tp.services.ara_take) answer = tp.services.ara_take(item, chain, spectralayers, tp.result);
    item.has_ara = answer.written;
    if (answer.written) {
      item.spectralayers = spectralayers;
      item.ara_first = answer.first;
      item.ara_second = answer.second;
      continue;
    }
    // The note grows in a fixed order: the label, the reason in parentheses when there is one,
    // then the plug-in names after a colon.
    std::string note = compat::format(kTakeFx, label);
    if (!answer.reason.empty()) note += " (" + answer.reason + ")";
    if (!chain.plugins.empty()) note += ": " + compat::join(chain.plugins, ", ");
    tp.notes().push_back(std::move(note));
  }
}

// 5.3 What keeps Melodyne off the clip, or empty.
std::string melodyne_obstacle(TrackPlanning& tp, const PlanItem& item, const std::string& path) {
  // The first obstacle found is the one the note names, so the order of the tests decides the
  // text. A file that is not on the disk cannot get through: if no test before stops it, a single
  // clip ends with the gain or the missing-file reason, and any other count with the looped one.
  const AudioProbe* probe = tp.probe(path);
  if (probe && probe->channels >= 3) return compat::format(kWideWhat, probe->channels);
  if (!rate_notes(item.stretch_lines).empty()) return kStretchedMelodyne;
  if (!probe && item.polarity_flipped) return kFlipped;
  const bool on_disk = probe && !probe->offline;
  if (on_disk) {
    // The probe's own rate cannot show a copy already converted to the session's rate, so
    // copy_rates is asked as well: 44100 held there for a path in a 48000 Hz session counts as
    // converted.
    bool converted = probe->rate != static_cast<std::int64_t>(tp.rate);
    if (tp.opts.media) {
      auto source_rate = tp.opts.media->copy_rates.find(path);
      if (source_rate != tp.opts.media->copy_rates.end() && source_rate->second != tp.rate)
        converted = true;
    }
    if (converted) return kConvertedMelodyne;
    if (item.polarity_flipped) return kFlipped;
  }
  const std::uint64_t clips = item_clip_count(item, tp.frames(path));
  if (clips == 1 && item.clip_gain_db != 0) return kGainMelodyne;
  if (clips == 1 && !on_disk) return kMissingMelodyne;
  if (clips != 1) return kLooped;
  return {};
}

// 5.5 The loop file of a looped stretched item; false when the item got its reason.
bool loop_file(TrackPlanning& tp, PlanItem& item) {
  // The caller must have checked that opts.media is set; it is dereferenced here without a test.
  MediaCopies& media = *tp.opts.media;
  // Resolved without the mapping, unlike the paths that key the probe tables. This form is also
  // what loop_sources receives.
  const std::string source = resolve_item_path(item.file, tp.opts);
  std::string loop, error;
  try {
    // A false answer and a Crash both refuse the item but with different texts: the first carries
    // the error make_loop_file gave, the second the source's path and the message thrown.
    if (!make_loop_file(tp.machine(), media, source, tp.rate, item.loop_file_start,
                        item.loop_file_frames, media.loop_files, loop, error)) {
      item.reason = compat::format(kLoopNotWritten, error);
      return false;
    }
  } catch (const ex::Crash& e) {
    item.reason = compat::format(kLoopFileFailed, source, e.message);
    return false;
  }
  AudioProbe probe;
  try {
    // A Refuse of the mono probe leads to the stereo one, and a Refuse of that reaches the outer
    // handler. A Crash of the mono probe goes straight to the outer handler, with no stereo try.
    try {
      probe = probe_audio_file(tp.machine(), loop, kMono);
    } catch (const ex::Refuse&) {
      probe = probe_audio_file(tp.machine(), loop, kStereo);
    }
  } catch (const ex::Refuse& e) {
    item.reason = compat::format(kLoopFileFailed, loop, e.message);
    return false;
  } catch (const ex::Crash& e) {
    item.reason = compat::format(kLoopFileFailed, loop, e.message);
    return false;
  }
  // file_facts has already run for this track, so the new file's facts are entered by hand. They
  // are read before the probe is moved into its table.
  tp.tables.channels[loop] = probe.channels;
  tp.tables.frames[loop] =
      static_cast<std::int64_t>(std::min<std::uint64_t>(probe.frames, kFrameLimit));
  tp.tables.probes[loop] = std::move(probe);
  tp.tables.loop_sources.insert(source);
  // From here on the item plays the loop file, and lookups by its file text lead there. The path
  // plan_item took earlier still names the source.
  item.file = loop;
  return true;
}

// 5.6 What keeps the take envelope from the clip's gain line, or empty.
std::string envelope_obstacle(TrackPlanning& tp, const PlanItem& item, const std::string& path) {
  // has_ara is final by now: plan_item clears it when melodyne_obstacle objects, so an item that
  // lost its Melodyne may still keep its envelope. Shapes 0 and 1 pass; a single point above 1
  // refuses the whole envelope.
  if (item.stretched) return kStretchedEnvelope;
  const std::uint64_t clips = item_clip_count(item, tp.frames(path));
  if (clips == 1 && tp.channels(path) > 2) return compat::format(kWideWhat, tp.channels(path));
  if (clips == 1 && item.has_ara) return kMelodyneEnvelope;
  if (clips == 1)
    for (const EnvPoint& point : item.take_env_points)
      if (point.shape > 1) return kCurvedEnvelope;
  if (clips != 1) return kLooped;
  return {};
}

// 5. One item: what it becomes on the track's new list.
void plan_item(TrackPlanning& tp, PlanItem item, std::vector<PlanItem>& out) {
  // Refused items go to the new list unchanged, so they stay on the track with their reason.
  if (!item.reason.empty()) {
    out.push_back(std::move(item));
    return;
  }
  PlanTrack& track = tp.track;
  const std::string label = label_of(track, item);
  // Taken before loop_file can change item.file, so the offline test below still asks about the
  // file the project names.
  const std::string path = tp.mapped(item.file);

  take_plugins(tp, item, label);
  if (item.has_ara) {
    const std::string what = melodyne_obstacle(tp, item, path);
    if (!what.empty()) {
      tp.notes().push_back(compat::format(kMelodyneOn, label, what));
      item.has_ara = false;
    }
  }

  // A lane starts with the track's elastic plug-in as it stands when the lane's first item comes,
  // and from then on keeps its own.
  if (item.lane >= 0 && !track.lane_plugins.count(item.lane))
    track.lane_plugins[item.lane] = track.elastic_plugin;

  if (item.stretched) {
    const AudioProbe* probe = tp.probe(path);
    const bool on_disk = probe && !probe->offline && tp.opts.media;
    bool planned = false;
    // plan_rate works on a track, so a lane item gets a temporary one that carries only the lane's
    // elastic plug-in. The result is copied back to the lane, and the track's own plug-in is not
    // touched by items on lanes.
    if (item.lane >= 0) {
      PlanTrack lane;
      lane.elastic_plugin = track.lane_plugins[item.lane];
      planned = plan_rate(item, lane, tp.frames(path), tp.channels(path), tp.rate, label,
                          tp.notes(), on_disk);
      track.lane_plugins[item.lane] = lane.elastic_plugin;
    } else {
      planned = plan_rate(item, track, tp.frames(path), tp.channels(path), tp.rate, label,
                          tp.notes(), on_disk);
    }
    // The answer can be dropped because a failure leaves a reason on the item, and the test for a
    // reason below then ends its planning.
    if (planned && item.loop_file_frames != 0 && tp.opts.media != nullptr) loop_file(tp, item);
    if (!planned) {
      out.push_back(std::move(item));
      return;
    }
    if (tp.offline(path)) {
      // Counts the file frames played, not the length on the track: with a source start of 1000, a
      // source length of 48000 and an item length of 96000, the file is needed to frame 49000. The
      // item's length serves only when no source length is set.
      const std::int64_t end =
          item.source_start + (item.source_length != 0 ? item.source_length : item.length);
      const std::string refusal = offline_end_refusal(path, end, tp.rate);
      if (!refusal.empty()) {
        item.reason = refusal;
        out.push_back(std::move(item));
        return;
      }
      tp.raise_offline(path, end);
    }
    // An item with a source length is complete as one clip and must not reach the cutting into
    // passes; one with a reason is finished too.
    if (item.source_length != 0 || !item.reason.empty()) {
      out.push_back(std::move(item));
      return;
    }
  }

  item.track_elastic_plugin = track.elastic_plugin;
  if (item.take_env) {
    const std::string what = envelope_obstacle(tp, item, path);
    if (!what.empty()) {
      tp.notes().push_back(compat::format(kEnvelope, label, what));
      item.take_env = false;
    } else {
      // The item's own place and length are kept before item_bounds turns it into clips, so the
      // envelope stays tied to the whole item.
      item.take_env_origin = item.place;
      item.take_env_length = item.length;
    }
  }

  // 5.7 The clips the item plays.
  const std::int64_t F = tp.frames(path);
  // Counted before any clip is built, so an item with an enormous number of passes is refused
  // without filling memory with them.
  const std::uint64_t count = item_clip_count(item, F);
  if (count > kMaxLoopPasses) {
    item.reason = compat::format(kTooManyPasses, compat::str_u64(count), compat::str_i64(F),
                                 compat::str_i64(item.source_start), compat::str_u64(kMaxLoopPasses));
    out.push_back(std::move(item));
    return;
  }
  std::vector<PlanItem> clips = item_bounds(item, F, label, tp.notes(), kTrackStartLimit);
  // Fewer clips than passes means the rest were not written. With 10 passes and 7 clips the note
  // tells of 3, the first of them starting where the last clip ends. An empty list is left to the
  // next test, as it has no last clip.
  if (!clips.empty() && clips.size() < count) {
    const PlanItem& last = clips.back();
    tp.notes().push_back(passes_past_starts_note(label, count - clips.size(), count,
                                                 last.place + last.length, item.fadeout_seen));
  }
  if (clips.empty()) {
    item.reason = kPlaysNothing;
    out.push_back(std::move(item));
    return;
  }
  // Applies only when the item became two or more clips; a single clip keeps its takes as they
  // are.
  const bool drop_takes = sysutil::env_is_zero("FALTRIX_TAKES317") || item.other_takes.empty();
  for (PlanItem& clip : clips) {
    if (clips.size() >= 2) {
      if (drop_takes) {
        clip.other_takes.clear();
        clip.takes.clear();
      } else {
        // Each pass keeps the place and length of the whole item, which its own bounds no longer
        // show. The values come from item, so item must not be moved before this loop ends.
        clip.loop_pass = true;
        clip.loop_item_place = item.place;
        clip.loop_item_length = item.length;
      }
    }
    out.push_back(std::move(clip));
  }
}

// 7. Items on lanes that do not play.
void lane_items(TrackPlanning& tp) {
  PlanTrack& track = tp.track;
  // A track with a parent keeps its lane items in its own list.
  if (!track.parent.empty()) return;
  std::vector<PlanItem> kept;
  for (PlanItem& item : track.items) {
    // A negative lane marks an item that stays on the track's own list. Refused items stay there
    // too, so their reason is not lost with the lane.
    if (item.lane < 0 || !item.reason.empty()) {
      kept.push_back(std::move(item));
      continue;
    }
    const std::string label = label_of(track, item);
    if (!item.other_takes.empty()) {
      tp.notes().push_back(
          compat::format(kLaneTakes, label, compat::str_u64(item.other_takes.size())));
      item.other_takes.clear();
      item.takes.clear();
    }
    // The item is dropped, not kept aside: it gets a note and is counted in dropped_lane_items.
    // Lanes count from 0 in the plan and from 1 in the note, so lane 0 reads as lane 1.
    if (sysutil::env_is_zero("FALTRIX_ALTS")) {
      std::string named;
      const auto lane = static_cast<std::size_t>(item.lane);
      if (lane < track.lane_names.size() && !track.lane_names[lane].empty())
        named = " (" + compat::repr_os_str(track.lane_names[lane]) + ")";
      std::string note = compat::format(kLaneLeftOut, label,
                                        compat::str_i64(static_cast<std::int64_t>(item.lane) + 1),
                                        named);
      if (sysutil::env_equals("FALTRIX_DROPALTS", "1")) note += kAsDropAsks;
      tp.notes().push_back(std::move(note));
      ++track.dropped_lane_items;
      continue;
    }
    if (item.has_ara) {
      tp.notes().push_back(compat::format(kLaneMelodyne, label));
      item.has_ara = false;
    }
    // Read before the item is moved into the lane's list.
    const std::int32_t lane = item.lane;
    track.lane_items[lane].push_back(std::move(item));
  }
  // The old list holds moved-from items by now, so it has to be replaced as a whole.
  track.items = std::move(kept);
}

}  // namespace

std::string offline_end_refusal(const std::string& path, std::int64_t end, std::uint32_t rate) {
  // The limit itself is already too long: an end of 4294967295 passes, 4294967296 does not. The
  // test for a rate of 0 also keeps the division below from dividing by zero.
  if (end < kFileFramesLimit || rate == 0) return {};
  // At 48000 Hz the limit is 4294967296 / 48000 / 3600, shown as 24.9 hours.
  const double hours = static_cast<double>(kFileFramesLimit) / rate / 3600.0;
  return compat::format(kOfflineTooLong, path, compat::str_i64(end),
                        compat::str_i64(kFileFramesLimit)) +
         compat::format(kHoursAt, compat::format_fixed(hours, 1), compat::str_u64(rate));
}

ItemServices item_services() {
  ItemServices services;
  // Captures nothing, so the services can be copied and kept freely; what the judgement needs
  // comes in with each call.
  services.ara_take = [](const PlanItem& item, const TakeFx& chain, bool spectralayers,
                         const ClipResult& result) {
    AraAnswer answer;
    aralib::TakeClip clip;
    // Without opts the clip's source path stays at its default, and the take is still judged.
    if (result.opts != nullptr) clip.source_path = resolve_item_path(item.file, *result.opts);
    clip.aramod = item.aramod;
    clip.take_guid = item.guid;
    aralib::TakeChain take_chain;
    take_chain.effect_names = chain.plugins;
    take_chain.has_bypass = chain.has_bypass;
    take_chain.bypass = chain.bypass;
    // The two judgements take the same clip and chain but read different archives and sources of
    // the result. Both fill the answer's texts and reason in place.
    answer.written =
        spectralayers
            ? aralib::spectralayers_take(clip, take_chain, result.spectralayers_archive,
                                         result.spectralayers_sources, answer.first,
                                         answer.second, answer.reason)
            : aralib::melodyne_take(clip, take_chain, result.melodyne_archive,
                                    result.melodyne_sources, answer.first, answer.second,
                                    answer.reason);
    return answer;
  };
  return services;
}

std::string item_note_label(const PlanTrack& track, const PlanItem& item) {
  return label_of(track, item);
}

void plan_track_items(ClipPlan& plan, std::size_t index, ItemTables& tables,
                      const ClipOpts& opts, std::uint32_t rate, ClipResult& result,
                      const ItemServices& services) {
  // The index is not checked, so it must be below the number of tracks.
  TrackPlanning tp{index, plan.tracks[index], plan, tables, opts, rate, result, services};
  // Must come first: the later steps read the probes and reasons it leaves.
  item_files(tp);
  // A Pro Tools model's track stops here, so its take files, plug-ins, rates, envelopes, loops and
  // lanes are not planned by this function.
  if (plan.pt_flavor) {
    one_width(tp);
    file_facts(tables, rate);
    return;
  }
  // Comes before file_facts, so the files of the other takes get their channels and frames too.
  take_files(tp);
  file_facts(tables, rate);
  // The list is taken off the track because one item may become several clips; the track has an
  // empty list until planned is put in its place.
  std::vector<PlanItem> items = std::move(tp.track.items);
  std::vector<PlanItem> planned;
  planned.reserve(items.size());
  for (PlanItem& item : items) plan_item(tp, std::move(item), planned);
  tp.track.items = std::move(planned);
  // Comes last because it sorts finished clips: each pass of a looped lane item is set aside on
  // its own, and has_ara and the reasons are settled.
  lane_items(tp);
}

}  // namespace korrin::mm2ptx
