// Module mm2ptx, the clips element's writing loop: clip runs, their PARTs and clip names, the
// addclips call of each run, one track's stages in order, and the loop over the write order
// with the layer-names pass ahead of it.
#include "clips/ptx_mm2ptx_write.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "clips/ptx_addclips.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_fadecurves.h"
#include "clips/ptx_gainline.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_steprecs.h"
#include "record/ptx_notes.h"
#include "mix/ptx_panlaw.h"
#include "session/ptx_ptxtree.h"
#include "clips/ptx_stereohalves.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {

constexpr const char* kAddclips = "addclips";
constexpr const char* kAddstereo = "addstereo";
// Notes of a drawn gain line, after "NOTE (track NAME, item at line N): ".
constexpr const char* kItemHead = "NOTE (track %s, item at line %s): ";
constexpr double kHighestLineDb = 36.0;  // the top of the clip-gain scale
constexpr const char* kFadeDrawn = "its fade %s of shape %s, curvature %s is a curve Pro Tools ";
constexpr const char* kFadeDrawnTail =
    "holds no fade of: DRAWN into the clip's gain line (%s point(s) in all), within 0.03 dB of "
    "REAPER's curve, and no Pro Tools fade is written there";
constexpr const char* kEnvelopeDrawn =
    "its take volume envelope (%s point(s)%s) is written as a clip gain line of %s point(s), "
    "along Pro Tools' own scale within 0.03 dB of what REAPER plays";
constexpr const char* kVoltype = ", VOLTYPE 1";
// The notes of the layer-names pass that survive it: the names clip_names chose.
constexpr std::string_view kClipsNote = "NOTE (clips): ";
constexpr std::string_view kInSession = " in the session";

const std::vector<std::int32_t> kMonoWidths = {1};

// Where a run's failure happened: the track, and the playlist when it is not the track's own.
std::string failure_place(const std::string& track, std::string_view playlist,
                          const std::string& path) {
  std::string place = track + ", ";
  if (!playlist.empty()) place += "playlist " + std::string(playlist) + ", ";
  return place + path;
}

// The file of the item for a run side: right_file for side 1, else file; resolved and mapped.
std::string side_path(const PlanItem& item, std::int32_t side, const ClipOpts& opts) {
  return resolve_item_path_mapped(side == 1 ? item.right_file : item.file, opts);
}

bool takes_item(const PlanItem& item, bool own) {
  return !own || (item.reason.empty() && !item.other_channel);
}

// What an item asks of its run's PART besides its span: its gain, key and stretch texts, and
// the gain line it drew.
struct ItemPart {
  double gain = 0;
  std::string key;
  std::string stretch;
  std::vector<cg::GainPoint> line;
  std::string line_text;
};

// The gain line of an item of the track's own playlist: its take volume envelope, or the fades
// drawn into it over the clip's gain; with the notes that say so.
void draw_gain_line(WriteCall& call, const PlanTrack& track, const PlanItem& item, ItemPart& part) {
  if (item.two_mono_halves || (!item.take_env && item.line_fades.empty())) return;
  const double rate = static_cast<double>(call.session_rate);
  const double seconds = static_cast<double>(item.length) / rate;
  std::vector<EnvPoint> envelope;
  if (item.take_env) {
    const double shift = static_cast<double>(item.place - item.take_env_origin) / rate;
    envelope = item.take_env_points;
    for (EnvPoint& point : envelope) point.time -= shift;
  }
  FadeMul mul;
  const cg::Mul* multiplier = nullptr;
  std::vector<double> extra;
  if (!item.line_fades.empty()) {
    mul.segments = item.line_fades;
    mul.clip_length = seconds;
    mul.rate = rate;
    multiplier = &mul;
    for (const FadeSegment& segment : item.line_fades)
      extra.push_back(segment.fade_in ? static_cast<double>(segment.length) / rate
                                      : static_cast<double>(item.length - segment.length) / rate);
  }
  const bool voltype = item.take_env && item.take_env_voltype;
  double gain = 1.0;
  if (item.take_env)
    gain = item.take_env_gain;
  else if (item.has_clip_gain)
    gain = std::pow(10.0, item.clip_gain_db / 20.0);
  double peak = 0;
  part.line = cg::take_gain_line(envelope, voltype, gain, seconds, rate, multiplier, extra, &peak);
  for (const cg::GainPoint& point : part.line)
    part.line_text += compat::str_i64(point.sample) + ":" + compat::repr_float(point.db) + ";";

  const std::string head =
      compat::format(kItemHead, compat::repr_os_str(track.name), compat::str_u64(item.line));
  const std::string count = compat::str_u64(part.line.size());
  for (const FadeSegment& segment : item.line_fades)
    call.result.deferred_notes.push_back(head +
                                         compat::format(kFadeDrawn, segment.fade_in ? "in" : "out",
                                                        compat::format_g(segment.shape),
                                                        compat::format_g(segment.curvature)) +
                                         compat::format(kFadeDrawnTail, count));
  if (item.take_env)
    call.result.deferred_notes.push_back(
        head + compat::format(kEnvelopeDrawn, compat::str_u64(item.take_env_points.size()),
                              item.take_env_voltype ? kVoltype : "", count));
  // The line is held at the scale's top where the clip would play louder.
  const double over = compat::round_half_even((peak - kHighestLineDb) * 10) / 10;
  if (over > 0)
    call.result.deferred_notes.push_back(
        head + "its gain reaches " + signed_text(kHighestLineDb + over, 1) +
        " dB, beyond the highest clip gain Pro Tools holds, " + signed_text(kHighestLineDb, 1) +
        " dB: the gain line is held there, " + signed_text(over, 1) + " dB of it NOT written");
}

// The gain, key and stretch texts of an item (and on the track's own playlist its gain line).
ItemPart item_part(WriteCall& call, const PlanTrack& track, const PlanItem& item, bool own,
                   std::string_view playlist) {
  ItemPart part;
  if (own) draw_gain_line(call, track, item, part);
  if (!part.line_text.empty()) {
    part.gain = 0;  // the gain is in the line
    part.key = item.has_ara ? item.ara_first : "\x01" + part.line_text;
  } else {
    part.gain = item.has_clip_gain ? item.clip_gain_db : 0;
    part.key = item.has_ara ? item.ara_first : std::string();
  }
  if (item.source_length != 0) {
    part.stretch = write_part_text("", item.source_start, item.length, item.source_length,
                                   item.warp_nodes, item.semitones);
    const std::vector<std::string>& ticks = call.result.tick_tracks;
    if (std::find(ticks.begin(), ticks.end(), track.name) != ticks.end()) {
      // A stretched clip of a tick-based track is kept apart per lane, and with tempo changes
      // per place, since its warp then depends on where it sits.
      part.stretch += "|T:" + (own ? track.name : std::string(playlist));
      if (call.tempo) part.stretch += "@" + compat::str_i64(item.place);
    }
  }
  return part;
}

// An item placed on a clip that another item over the same span of the same file named: the
// session plays one clip wherever the span plays, under that item's name, so this item's own
// name is not in it. Noted once per item, in whichever pass places it first.
void note_shared_clip(WriteCall& call, const PlanTrack& track, const PlanItem& item,
                      const std::string& clip, std::string_view playlist) {
  ClipNameTables& names = call.clip_names;
  const auto decided = names.named_after.find(clip);
  if (decided == names.named_after.end() || item.name.empty() || decided->second == item.name)
    return;
  const std::string place =
      track.name + "\n" + compat::str_u64(item.line) + "\n" + std::string(playlist);
  if (!names.shared_noted.insert(place).second) return;
  const std::string other = decided->second.empty()
                                ? std::string("an item without a name")
                                : "the item " + compat::repr_os_str(decided->second);
  call.result.deferred_notes.push_back(
      compat::format(kItemHead, compat::repr_os_str(track.name), compat::str_u64(item.line)) +
      "it plays the same span of its file as " + other + ", and the session holds one clip " +
      "for both, named " + compat::repr_os_str(clip) + ": the item's own name " +
      compat::repr_os_str(item.name) + " is not in the session");
}

// The name of a new PART of the run.
std::string part_name(WriteCall& call, std::size_t t, const PlanItem& item, const RunParts& run,
                      const ItemPart& part) {
  ClipNameTables& names = call.clip_names;
  const PlanTrack& track = call.plan.tracks[t];
  const AudioProbe& probe = *run.probe;
  if (!probe.offline && part.gain == 0 && part.key.empty() && part.stretch.empty() &&
      item.source_start == 0 && static_cast<std::uint64_t>(item.length) == probe.frames) {
    names.taken.insert(probe.stem);
    return probe.stem;
  }
  const std::string tail = "|" + compat::str_i64(item.source_start) + "|" +
                           compat::str_i64(item.length) + "|" + compat::repr_float(part.gain) +
                           "|" + part.key + "|" + part.stretch;
  // The name of the key from the cache, or chosen and cached. The base name of two halves must
  // leave both of its channel names free: a half named as another file's whole-file clip (the
  // halves of "X.L.wav" and "X.R.wav" named "X" give "X.L") would be refused by the clip step.
  auto decide = [&](const std::string& key, const std::string& base, bool halves) {
    const auto hit = names.cache.find(key);
    if (hit != names.cache.end()) return hit->second;
    const std::uint64_t index = t < call.placement.size() ? call.placement[t] : t;
    const std::string label =
        item_label(names.labels, static_cast<std::size_t>(index),
                   track.parent.empty() ? track.name : track.parent, item.name, item.position_text);
    std::uint32_t& counter = names.counters[base];
    std::string name = clip_names(item.name, base, names.taken, names.whole_file, counter, label,
                                  call.result.deferred_notes);
    auto held = [&](const std::string& candidate) {
      for (const char* side : {".L", ".R"})
        if (names.whole_file.count(candidate + side) != 0 ||
            names.taken.count(candidate + side) != 0)
          return true;
      return false;
    };
    if (halves && held(name)) {
      std::set<std::string> taken = names.taken;
      while (held(name)) {
        taken.insert(name);
        name = clip_names(item.name, base, taken, names.whole_file, counter, label,
                          call.result.deferred_notes);
      }
    }
    names.cache[key] = name;
    names.named_after.emplace(name, item.name);
    return name;
  };
  if (run.run.side < 0) {
    const std::string name = decide(run.run.path + tail, probe.stem, false);
    names.taken.insert(name);
    return name;
  }
  // One half of a stereo pair joined from two mono files: one base name for both halves.
  const std::string left = resolve_item_path_mapped(item.file, call.opts);
  const std::string right = resolve_item_path_mapped(item.right_file, call.opts);
  std::string stem = sysutil::basename(left);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  const std::string base = decide("S|" + left + "|" + right + tail, stem, true);
  names.taken.insert(base);
  const std::string name = base + (run.run.side == 1 ? ".R" : ".L");
  names.taken.insert(name);
  return name;
}

}  // namespace

std::vector<RunParts> build_runs(WriteCall& call, std::size_t t, const std::vector<PlanItem>& items,
                                 bool own, std::vector<setclips::GainRequest>& gains,
                                 std::string_view playlist) {
  const PlanTrack& track = call.plan.tracks[t];
  // Each item's files resolved once: its file, and the right file of a pair.
  std::vector<std::string> paths(items.size());
  std::vector<std::string> right_paths(items.size());
  std::vector<RunParts> runs;
  std::set<std::pair<std::string, std::int32_t>> listed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PlanItem& item = items[i];
    if (!takes_item(item, own)) continue;
    paths[i] = side_path(item, item.two_mono_halves ? 0 : -1, call.opts);
    if (item.two_mono_halves) right_paths[i] = side_path(item, 1, call.opts);
    const std::vector<std::int32_t> sides =
        item.two_mono_halves ? std::vector<std::int32_t>{0, 1} : std::vector<std::int32_t>{-1};
    for (const std::int32_t side : sides) {
      const std::string& path = side == 1 ? right_paths[i] : paths[i];
      if (listed.emplace(path, side).second)
        runs.push_back(RunParts{{path, side}, nullptr, {}, {}, {}});
    }
  }

  for (RunParts& run : runs) {
    auto at = call.tables.probes.find(run.run.path);
    if (at == call.tables.probes.end()) {
      try {
        at = call.tables.probes
                 .emplace(run.run.path,
                          probe_audio_file(*call.opts.machine, run.run.path, kMonoWidths))
                 .first;
      } catch (const ex::Refuse& e) {
        throw ex::Refuse{std::string(kAddclips) + " (" +
                         failure_place(track.name, playlist, run.run.path) + "): " + e.message};
      }
    }
    run.probe = &at->second;

    // Per PART, what tells it apart from the run's other PARTs.
    struct PartKey {
      std::int64_t start;
      std::int64_t length;
      double gain;
      std::string key;
      std::string stretch;
    };
    std::vector<PartKey> keys;
    const bool half = run.run.side >= 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const PlanItem& item = items[i];
      if (!takes_item(item, own) || item.two_mono_halves != half) continue;
      if ((run.run.side == 1 ? right_paths[i] : paths[i]) != run.run.path) continue;
      const ItemPart part = item_part(call, track, item, own, playlist);
      std::size_t p = 0;
      while (p < keys.size() && !(keys[p].start == item.source_start &&
                                  keys[p].length == item.length && keys[p].gain == part.gain &&
                                  keys[p].key == part.key && keys[p].stretch == part.stretch))
        ++p;
      if (p == keys.size()) {
        const std::string name = part_name(call, t, item, run, part);
        // Clip gain and gain line, once per clip name in the call. An alternate playlist draws
        // no line.
        if (part.gain != 0 || !part.line_text.empty()) {
          if (call.clip_names.gain_names.insert(name).second) {
            setclips::GainRequest gain;
            gain.clip = name;
            gain.gain = part.gain;
            gain.start = BigInt::from_i64(item.source_start);
            gain.has_line = !part.line.empty();
            for (const cg::GainPoint& point : part.line)
              gain.line.push_back({point.sample, point.db});
            gains.push_back(std::move(gain));
          }
        }
        const std::string text =
            write_part_text(name, item.source_start, item.length, item.source_length,
                            item.warp_nodes, item.semitones);
        PartSpec spec;
        spec.name = name;
        spec.start = IntText::from_digits(compat::str_i64(item.source_start));
        spec.length = IntText::from_digits(compat::str_i64(item.length));
        if (item.source_length != 0) {
          const PartSpec parsed = parse_part(text, run.facts);
          spec.start = parsed.start;
          spec.length = parsed.length;
        }
        run.texts.push_back(text);
        run.parts.push_back(std::move(spec));
        keys.push_back({item.source_start, item.length, part.gain, part.key, part.stretch});
      }
      PartSpec& spec = run.parts[p];
      spec.positions.push_back(IntText::from_digits(compat::str_i64(item.place)));
      note_shared_clip(call, track, item, spec.name, playlist);
      // A stereo pair of two mono halves is one clip on every playlist: its right half adds
      // none, so that the count is the one the session's playlists give.
      if (run.run.side <= 0) ++call.result.clips_written;
      if (own && item.has_ara) {
        AraItem ara;
        ara.track = track.name;
        ara.clip = spec.name;
        ara.modification = item.ara_first;
        ara.source = item.ara_second;
        ara.width = run.probe->channels;
        ara.line = item.line;
        ara.maker = item.spectralayers ? 1 : 0;
        call.result.ara_items.push_back(std::move(ara));
      }
    }
  }
  // The runs of two-channel files go first. The stereo writer refuses a clip it finds on a
  // channel's playlist that does not play that channel of its file, as the right half of a
  // pair (channel 0 of a mono file) does not, so it runs before any half is placed; the
  // one-side writer takes the clips already held as they are. Names were chosen above, in the
  // items' order.
  std::stable_partition(runs.begin(), runs.end(), [](const RunParts& run) {
    return run.probe->channels == 2 && run.run.side < 0;
  });
  return runs;
}

void write_run(WriteCall& call, std::size_t t, const RunParts& run, const std::string& playlist) {
  const PlanTrack& track = call.plan.tracks[t];
  const AudioProbe& probe = *run.probe;
  const bool stereo = probe.channels == 2 && run.run.side < 0;
  const char* step = stereo ? kAddstereo : kAddclips;
  if (call.writing) {
    const ac::Machine& machine = *call.opts.machine;
    try {
      if (playlist.empty() && run.run.side < 0) {
        call.session = stereo ? addclips::run_stereo(machine, call.session, probe, track.name,
                                                     run.parts, run.facts)
                              : addclips::run_mono(machine, call.session, probe, track.name,
                                                   run.parts, run.facts);
      } else {
        Tree tree;
        Bytes plain;
        ptxtree::load_proven_for(call.session, tree, plain, step);
        const std::uint64_t before = tree.block_count;
        const std::optional<Bytes> name =
            playlist.empty() ? std::nullopt : std::optional<Bytes>(playlist);
        std::uint64_t added = 0;
        if (stereo) {
          addclips::StereoReport report;
          addclips::add_clips_stereo(machine, tree, plain, call.session, probe, track.name,
                                     run.parts, run.facts, report, name);
          added = report.blocks_added;
        } else {
          addclips::ClipsReport report;
          const std::optional<std::int32_t> side =
              run.run.side < 0 ? std::nullopt : std::optional<std::int32_t>(run.run.side);
          addclips::add_clips_mono(machine, tree, plain, call.session, probe, track.name, run.parts,
                                   run.facts, report, name, side);
          added = report.blocks_added;
        }
        call.session = ptxtree::write_checked(tree, before, added, step);
      }
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{std::string(step) + " (" + failure_place(track.name, playlist, probe.path) +
                       "): " + e.message};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{std::string(step) + " (" + failure_place(track.name, playlist, probe.path) +
                       "): " + e.message};
    }
  }
  std::vector<std::string> args;
  args.reserve(run.parts.size());
  for (std::size_t p = 0; p < run.parts.size(); ++p)
    args.push_back(part_arg(run.texts[p], run.parts[p]));
  call.result.steps.push_back(
      clips_record(stereo, probe, track.name, args, run.run.side, playlist));
  if (playlist.empty()) ++call.result.runs_written;
}

void write_track(WriteCall& call, std::size_t t) {
  std::vector<setclips::GainRequest> gains;
  const std::vector<RunParts> runs = build_runs(call, t, call.plan.tracks[t].items, true, gains);
  {
    sysutil::TimedStage stage("clips:addclips+addstereo");
    for (const RunParts& run : runs) write_run(call, t, run);
  }
  {
    sysutil::TimedStage stage("clips:setclips");
    write_track_attrs(call, t, gains);
  }
  {
    sysutil::TimedStage stage("clips:addfades");
    write_track_fades(call, t);
  }
  sysutil::TimedStage stage("clips:addalts");
  write_alternates(call, t);
}

std::vector<std::uint64_t> placement_indexes(const ClipPlan& plan) {
  std::vector<std::uint64_t> indexes;
  indexes.reserve(plan.tracks.size());
  const bool plain = sysutil::env_is_zero("FALTRIX_LAYERWHERE");
  std::uint64_t mains = 0;
  for (std::size_t k = 0; k < plan.tracks.size(); ++k) {
    if (k >= 1 && plan.tracks[k].parent.empty()) ++mains;
    indexes.push_back(plain ? k : mains);
  }
  return indexes;
}

std::vector<std::size_t> names_order(const ClipPlan& plan,
                                     const std::vector<std::size_t>& write_order) {
  std::vector<std::size_t> order;
  bool needed = false;
  std::size_t g = 0;
  while (g < write_order.size()) {
    std::size_t end = g + 1;
    while (end < write_order.size() && !plan.tracks[write_order[end]].parent.empty()) ++end;
    if (end - g > 1) needed = true;
    for (std::size_t k = g + 1; k < end; ++k) order.push_back(write_order[k]);
    order.push_back(write_order[g]);
    g = end;
  }
  if (!needed) order.clear();
  return order;
}

void write_loop(WriteCall& call, const std::vector<std::size_t>& write_order) {
  if (write_order.empty()) return;
  const std::vector<std::size_t> first = names_order(call.plan, write_order);
  if (!first.empty() && !sysutil::env_is_zero("FALTRIX_LAYERNAMES")) {
    // The layer-names pass: the clip names of each track's layer tracks are decided before the
    // track's own; every other effect of the pass is undone.
    const Bytes session = call.session;
    const ClipResult result = call.result;
    const std::set<std::string> gain_names = call.clip_names.gain_names;
    const std::vector<PlanTrack> tracks = call.plan.tracks;
    call.writing = false;
    call.cglib = false;
    for (const std::size_t t : first) write_track(call, t);
    std::vector<std::string> kept;
    const std::vector<std::string>& notes = call.result.deferred_notes;
    for (std::size_t n = result.deferred_notes.size(); n < notes.size(); ++n)
      if (notes[n].compare(0, kClipsNote.size(), kClipsNote) == 0 &&
          notes[n].find(kInSession) != std::string::npos)
        kept.push_back(notes[n]);
    call.session = session;
    call.result = result;
    call.clip_names.gain_names = gain_names;
    call.plan.tracks = tracks;
    for (std::string& note : kept) call.result.deferred_notes.push_back(std::move(note));
  }
  call.writing = true;
  call.cglib = false;
  for (const std::size_t t : write_order) write_track(call, t);
}

}  // namespace korrin::mm2ptx
