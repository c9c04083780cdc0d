// Module mm2ptx: the checks between the clips element's planning and its writing, and its first
// session edits: the offline files, the new tracks and Elastic Audio.
#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "platform/machine.h"
#include "tracks/ptx_addtracks.h"
#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "tracks/ptx_layertracks.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_tracklist.h"
#include "clips/ptx_playrate.h"
#include "clips/ptx_setelastic.h"
#include "record/ptx_steplist.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_tooljson.h"
#include "platform/files.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kTakeFxHalves =
    "Take FX NOT WRITTEN (track %s, item at line %s): take plug-ins (Melodyne, NOT written on the "
    "two halves of a stereo pair, each its own Melodyne item: a stereo clip carries one; the clip "
    "is written without its Melodyne edits)";
constexpr std::string_view kStretchNotWritten =
    "Clip stretch NOT WRITTEN (track %s%s, item at line %s): %s: faltrix writes it as a stretched "
    "clip on an Elastic Audio track (not made for this stretch): written at rate 1, the item's "
    "length of its file from its start";
// Fills the second %s of kStretchNotWritten; for an item on the track's main list that place is
// left empty.
constexpr std::string_view kAltPlaylist = ", alternate playlist %s";
// The literal is split because a hex escape takes in every hex digit that follows: written as one
// string, the "be" of "beats" would become part of the escape.
constexpr std::string_view kBeatsKey = "\x01" "beats ";
constexpr std::string_view kTicksOff =
    "Timebase NOT WRITTEN (track %s): its timebase is beats in the project (a tick-based track in "
    "Pro Tools): written SAMPLE-based (FALTRIX_TICKS=0), so its clips stay where they are when "
    "the tempo is changed in Pro Tools";
constexpr std::string_view kTicksPlaylists =
    "Timebase NOT WRITTEN (track %s): its timebase is beats in the project (a tick-based track in "
    "Pro Tools): written SAMPLE-based (it holds take lanes or lanes that do not play, written as "
    "alternate playlists: alternate playlists in ticks were not read), so its clips stay where "
    "they are when the tempo is changed in Pro Tools";
constexpr std::string_view kTicks =
    "NOTE (track %s): its timebase is beats in the project: written as a TICK-based track%s, its "
    "clips placed in bars and beats through the project's tempo map";
constexpr std::string_view kTicksLayers = " (its layer tracks, summed on an aux, too)";
constexpr std::string_view kOddRate =
    "NOTE: THE SESSION IS AT %s Hz: the project's own %s Hz is a rate this program keeps no "
    "empty session for (it keeps 44100, 48000, 88200, 96000, 176400, 192000 Hz). Every file is "
    "converted to %s Hz (libsoxr); every place and length is the project's, to the second";
constexpr std::string_view kAudioRate1 =
    "NOTE: THE SESSION IS AT %s Hz, the rate of the project's audio, and not at the project's "
    "own %s Hz: ";
constexpr std::string_view kAudioRate2 =
    "%s item(s) play files at %s Hz and %s at %s Hz (faltrix's rule); every place and length is "
    "the project's, to the second";
constexpr std::string_view kClipsLeft =
    "Clips LEFT: the model is %s Hz and the session %s Hz (%s item(s) play files at the "
    "session's rate, %s at the project's)";
constexpr std::string_view kPluginsLeft =
    "Plug-ins NOT WRITTEN: the clips were left (the session's rate is not the project's), so no "
    "track was made for the plug-ins on the project's tracks; run again on a session at the "
    "project's rate";
constexpr std::string_view kFxChain = "<FXCHAIN";

constexpr std::string_view kOfflineFailed = "offline (%s): %s";
constexpr std::string_view kOfflineNote1 =
    "NOTE (offline): %s is not where the project says: its clips are written OFFLINE, naming the "
    "file there. Assumed until Pro Tools finds the file: %s (%s); %s Hz, the session's rate; ";
constexpr std::string_view kOfflineNote2 =
    "%s bit%s; %s frames long, %s. Pro Tools takes the file back at that place when its width "
    "and bit depth are these; a file of another width or bit depth stays offline there "
    "(measured in Pro Tools 2026.4, runs 700 and 701; whether its Relink window takes such a "
    "file was not measured)";
constexpr std::string_view kAsThatFile = " as that file";
constexpr std::string_view kFurthest =
    "the furthest any item plays it (an item that loops plays the file again from its start "
    "where the file ends in REAPER, which the session does not hold where the file is shorter)";
constexpr std::string_view kAsThatFileTail = "as that file (the items play %s)";
constexpr std::string_view kMissingNote =
    "NOTE (missing): %s is not where the project says: what plays it is NOT in the session, "
    "not even offline (%s)";
constexpr std::string_view kAddtracksFailed = "addtracks: ";
constexpr std::string_view kSetelasticFailed = "setelastic: ";
constexpr std::string_view kElasticVerb = "elastic";

// The same rates are spelled out in kOddRate's text, so the two have to change together.
constexpr std::uint32_t kKeptRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

std::string q(std::string_view text) { return compat::repr_os_str(text); }
std::string dec(std::uint64_t n) { return compat::str_u64(n); }

// An empty reason is the plan's mark for an item that goes into the session.
bool written(const PlanItem& item) { return item.reason.empty(); }

// ---------------------------------------------------------------------------------------------
// Stage 5: timebase.

void timebase(const ClipPlan& plan, const TrackList& list, const CheckFacts& facts,
              ClipResult& result) {
  // tick_names collects the names of tracks already made tick-based, so that their layer tracks
  // can follow. A layer finds its parent here only if list.order puts the parent first.
  std::set<std::string> tick_names;
  const bool sum_ticks = !sysutil::env_is_zero("FALTRIX_SUMTICKS");
  const bool ticks = !sysutil::env_is_zero("FALTRIX_TICKS");
  for (std::size_t index : list.order) {
    const PlanTrack& track = plan.tracks[index];
    const bool has_written = std::any_of(track.items.begin(), track.items.end(), written);
    if (!track.parent.empty()) {
      // A layer takes over its parent's timebase and gets no note of its own; the parent's note
      // mentions the layers through kTicksLayers.
      if (has_written && tick_names.count(track.parent) != 0)
        result.tick_tracks.push_back(track.name);
      continue;
    }
    if (!has_written) continue;
    std::string reported = track.name;
    if (sum_ticks) {
      bool found = false;
      // A track that is the first layer of a sum is reported under the sum's name: the first layer
      // of "Drums" appears in the notes as "Drums". A later layer keeps its own name, and the
      // search ends either way.
      for (const LayerTrack& layer : layer_tracks()) {
        for (const auto& member : layer.members)
          if (member.first == track.name) {
            if (layer.first_layer == track.name) reported = layer.name;
            found = true;
            break;
          }
        if (found) break;
      }
    }
    // The layer plan is keyed by the project's names: a track summed on an aux bears its
    // first layer's name, and its beats key is under the aux's (the project track's) name.
    if (facts.layer_plan == nullptr ||
        (facts.layer_plan->count(std::string(kBeatsKey) + track.name) == 0 &&
         facts.layer_plan->count(std::string(kBeatsKey) + reported) == 0))
      continue;
    // The first two cases only add a note. The name then does not enter tick_names, so the track's
    // layers stay sample-based with it.
    if (!ticks) {
      result.deferred_notes.push_back(compat::format(kTicksOff, q(reported)));
    } else if (track.has_playlists || !track.playlists.empty()) {
      result.deferred_notes.push_back(compat::format(kTicksPlaylists, q(reported)));
    } else {
      // tick_tracks takes the track's own name, while tick_names takes the reported one, because
      // that is what a layer's parent name is compared with.
      result.tick_tracks.push_back(track.name);
      tick_names.insert(reported);
      result.deferred_notes.push_back(
          compat::format(kTicks, q(reported), reported != track.name ? kTicksLayers : ""));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Stage 6: the rate decision. True when the clips are left.

bool rate_decision(const ClipPlan& plan, const CheckFacts& facts, std::vector<std::string>& notes,
                   ClipResult& result) {
  // Without resampling there is no rate to choose, so the clips are not left and no note is made.
  if (!facts.resample) return false;
  const std::uint32_t m = plan.rate_hz;
  const std::uint32_t s = facts.session_rate;
  const MediaCopies* media = facts.opts->media;
  // A project rate outside the kept list, such as 32000 Hz, skips the count when copies are made:
  // the clips are written and the note tells of the conversion. Without copies the count below
  // still decides.
  if (media != nullptr && std::find(std::begin(kKeptRates), std::end(kKeptRates), m) ==
                              std::end(kKeptRates)) {
    result.deferred_notes.push_back(compat::format(kOddRate, dec(s), dec(m), dec(s)));
    return false;
  }
  // The items vote: n_s counts those at the session's rate, n_m those at the project's, and others
  // keeps one count per further rate. Items count whether or not they will be written, but those
  // without a file or a probe do not, nor do alternate playlists.
  std::uint64_t n_s = 0, n_m = 0;
  std::map<std::int64_t, std::uint64_t> others;
  auto count = [&](const PlanItem& item) {
    if (item.file.empty()) return;
    const std::string path = resolve_item_path_mapped(item.file, *facts.opts);
    auto probe = facts.tables->probes.find(path);
    if (probe == facts.tables->probes.end()) return;
    std::int64_t rate = probe->second.rate;
    if (media != nullptr) {
      // A converted copy votes with the rate of its source and not with the rate it was probed at:
      // a 44100 Hz file converted to 48000 Hz counts as 44100.
      auto source = media->copy_rates.find(path);
      if (source != media->copy_rates.end()) rate = source->second;
    }
    // The session's rate is tested first, so if both rates are the same these items all fall to
    // n_s and n_m stays 0.
    if (rate == static_cast<std::int64_t>(s))
      ++n_s;
    else if (rate == static_cast<std::int64_t>(m))
      ++n_m;
    else
      ++others[rate];
  };
  for (const PlanTrack& track : plan.tracks)
    for (const PlanItem& item : track.items) count(item);
  // The session's rate needs a strict majority over the project's: 5 against 3 writes the clips, 4
  // against 4 leaves them. With no countable item it is 0 against 0, and they are left as well.
  bool write = n_m < n_s;
  // A further rate may tie with the session's only if it is higher. With five items at a session
  // rate of 48000, five at 96000 still allow writing, while five at 44100 or six at either do not.
  for (const auto& [rate, n] : others)
    if (!(n < n_s || (n == n_s && rate > static_cast<std::int64_t>(s)))) write = false;
  if (write) {
    result.deferred_notes.push_back(
        compat::format(kAudioRate1, dec(s), dec(m)) +
                                          compat::format(kAudioRate2, dec(n_s), dec(s), dec(n_m), dec(m)));
    return false;
  }
  // The plug-in note goes with this one only if the model holds an FX chain; otherwise there is
  // nothing on the tracks to report.
  notes.push_back(compat::format(kClipsLeft, dec(m), dec(s), dec(n_s), dec(n_m)));
  if (facts.model.find(kFxChain) != std::string_view::npos) notes.emplace_back(kPluginsLeft);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Offline files.

void offline_files(ItemTables& tables, const ClipOpts& opts, std::uint32_t rate,
                   ClipResult& result) {
  for (const auto& [path, file] : tables.offline) {
    // The length given to the file is the larger of what is known of it and the furthest frame
    // used. With 480000 frames used, a known length of 960000 is taken, while 0 or 300000 gives
    // 480000. A file of which nothing is used is skipped.
    const std::uint64_t extent = file.used_end;
    std::uint64_t frames = extent;
    if (file.frames >= extent) {
      if (file.frames == 0 || extent == 0) continue;
      frames = file.frames;
    }
    // A width other than 2 is written as mono. A 24-bit stereo file of 480000 frames at 48000 Hz
    // gives the spec "2,48000,24,480000".
    const std::uint32_t channels = file.width == 2 ? 2u : 1u;
    // CHANNELS,RATE,BITS,FRAMES
    const std::string spec = dec(channels) + "," + dec(rate) + "," + compat::str_i32(file.bits) +
                             "," + dec(frames);
    try {
      // The parsed spec is stored among the probes under the file's own path, so a later lookup
      // there finds it like a file that was read from the disk.
      tables.probes[path] = parse_offline_spec(*opts.machine, path, spec,
                                               {static_cast<std::int32_t>(channels)});
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{compat::format(kOfflineFailed, path, e.message)};
    }
    // The words "as that file" appear when the bit depth is not 24 or the length is the file's own
    // and not just the furthest use.
    const bool mark = file.bits != 24 || frames != extent;
    const std::string tail =
        frames == extent ? std::string(kFurthest) : compat::format(kAsThatFileTail, dec(extent));
    result.deferred_notes.push_back(
        compat::format(kOfflineNote1, path, channels == 1 ? "mono" : "stereo", file.note,
                       dec(rate)) +
        compat::format(kOfflineNote2, compat::str_i32(file.bits), mark ? kAsThatFile : "",
                       dec(frames), tail));
  }
}

// The files that are not on the disk and could not be made offline files either (a FLAC or an
// MP3, a file in a drive's root, ...): one note each, so that the report lists them as missing
// with the files written offline.
void missing_files(const ItemTables& tables, const ClipOpts& opts, ClipResult& result) {
  // A failure is passed over when the file was handled as offline, whose note already names it, or
  // when it exists on the disk and is therefore not missing.
  for (const auto& [path, message] : tables.failures)
    if (!tables.offline.count(path) && !opts.machine->is_file(path))
      result.deferred_notes.push_back(compat::format(kMissingNote, path, message));
}

// ---------------------------------------------------------------------------------------------
// Elastic Audio.

Bytes elastic_audio(const Bytes& session, const ClipPlan& plan, const TrackList& list,
                    ClipResult& result) {
  // Requests and their JSON text are built side by side: the requests drive the edit, the text
  // records the step. Both have to list the same tracks in the same order.
  std::vector<setelastic::ElasticRequest> requests;
  std::string json;
  for (std::size_t index : list.order) {
    const PlanTrack& track = plan.tracks[index];
    bool need = false, formants_off = false;
    auto look = [&](const PlanItem& item) {
      // A source_length of 0 marks an item that needs no Elastic Audio; one non-zero item is
      // enough to ask for it on the whole track.
      if (item.source_length == 0) return;
      need = true;
      // The formant setting is held per track, so a single stretched item with a pitch shift turns
      // it off for the others on that track too.
      if (!formants_off && item.semitones != 0) formants_off = true;
    };
    for (const PlanItem& item : track.items)
      if (written(item)) look(item);
    // Alternate playlists share the track's plug-in, so their items count as well, here without
    // the test for a reason.
    for (const Playlist& playlist : track.playlists)
      for (const PlanItem& item : playlist.items) look(item);
    if (track.elastic_plugin.empty() || !need) continue;
    // The third value is true when formants stay on. A track "Vox" with no pitch shift adds
    // ["Vox", plug-in, true] to the JSON, where its plug-in's name stands second.
    requests.push_back({track.name, track.elastic_plugin, !formants_off});
    if (requests.size() > 1) json += ", ";
    json += '[';
    json += tooljson::escape_text(track.name);
    json += ", ";
    json += tooljson::escape_text(track.elastic_plugin);
    json += formants_off ? ", false]" : ", true]";
  }
  // With no request the session goes back unchanged and no step is recorded.
  if (requests.empty()) return session;
  Bytes out;
  std::vector<std::string> log;
  try {
    out = setelastic::set_elastic(session, requests, log);
  } catch (const ex::Refuse& e) {
    // A refusal and a crash both leave here as a refusal with the step's prefix, so the caller has
    // one kind of failure to handle and can tell which step it came from.
    throw ex::Refuse{std::string(kSetelasticFailed) + e.message};
  } catch (const ex::Crash& e) {
    throw ex::Refuse{std::string(kSetelasticFailed) + e.message};
  }
  // Recorded only after the edit succeeded, so a failed run leaves no entry for it. The outer
  // brackets turn the joined entries into one JSON array.
  record_autolib_step(result, kElasticVerb, "[" + json + "]");
  return out;
}

}  // namespace

// Looks only at the copies made for loop_sources, and deletes one when no item to be written plays
// it. It changes the disk and the tables of the copies together, so it has to run while the plan's
// reasons are final.
void remove_unplayed_copies(const ClipPlan& plan, const CheckFacts& facts) {
  MediaCopies* media = facts.opts->media;
  if (media == nullptr || facts.tables->loop_sources.empty() || media->audio_folder.empty())
    return;
  // Collects the files still needed from main items, alternate playlists and lanes. Only main
  // items are filtered by their reason, so a file used on a playlist or lane is kept whatever that
  // item's reason says.
  std::set<std::string> played;
  auto add = [&](const PlanItem& item) {
    // An item may play a second file for its right side, and that one must survive too.
    for (const std::string* file : {&item.file, &item.right_file})
      if (!file->empty()) played.insert(resolve_item_path_mapped(*file, *facts.opts));
  };
  for (const PlanTrack& track : plan.tracks) {
    for (const PlanItem& item : track.items)
      if (written(item)) add(item);
    for (const Playlist& playlist : track.playlists)
      for (const PlanItem& item : playlist.items) add(item);
    for (const auto& lane : track.lane_items)
      for (const PlanItem& item : lane.second) add(item);
  }
  for (const std::string& source : facts.tables->loop_sources) {
    auto copy = media->paths_used.find(source);
    if (copy == media->paths_used.end()) continue;
    // The path is held as a string of its own because the table entry it comes from is erased at
    // the end of the loop body.
    const std::string path = copy->second;
    // Only a copy this run wrote, and only in "Audio Files": a --map target or the user's own
    // file is never removed.
    if (media->copies_written.count(path) == 0) continue;
    if (sysutil::dirname(path) != media->audio_folder) continue;
    // An item may name either the source or the copy, so both paths have to be absent from the
    // played set.
    if (played.count(source) != 0 || played.count(path) != 0) continue;
    // A copy converted from another rate stays: the writing pass plans the item through it (a
    // file at the session's rate), and without it the item would find only its source, at the
    // other rate, and go unwritten. The run's last look at the copies removes it, with its note,
    // when no written clip plays it.
    auto converted = media->copy_rates.find(path);
    // In a 48000 Hz session a copy made from a 44100 Hz source is kept here, while one whose
    // source was already at 48000 Hz can go.
    if (converted != media->copy_rates.end() && converted->second != facts.session_rate) continue;
    sysutil::remove_file(path);
    // The three tables drop the copy along with the file, so that no later lookup is sent to a
    // path that is gone. The entry behind the iterator goes last.
    media->copies_written.erase(path);
    media->copy_rates.erase(path);
    media->paths_used.erase(copy);
  }
}

// Adds notes and leaves the session untouched. The result is that of rate_decision: true means
// that the clips are left and must not be written. The notes come grouped by subject, which is why
// the tracks are walked more than once.
bool checks_before_writing(const ClipPlan& plan, const TrackList& list, const CheckFacts& facts,
                           std::vector<std::string>& notes, ClipResult& result) {
  for (std::size_t index : list.order) {
    const PlanTrack& track = plan.tracks[index];
    for (const PlanItem& item : track.items)
      if (written(item) && item.halves_have_ara)
        result.deferred_notes.push_back(
            compat::format(kTakeFxHalves, q(track.name), dec(item.line)));
  }
  for (std::size_t index : list.order) {
    const PlanTrack& track = plan.tracks[index];
    auto look = [&](const PlanItem& item, const std::string& where) {
      // Only an item that carries stretch lines but has no source_length is reported: a non-zero
      // source_length means that the stretch is written through Elastic Audio. The other channel
      // of a pair is skipped, so the pair is not reported twice.
      if (!written(item) || item.other_channel || item.stretch_lines.empty() ||
          item.source_length != 0)
        return;
      // Stretch lines that yield no text need no note.
      const std::string text = rate_notes(item.stretch_lines);
      if (!text.empty())
        result.deferred_notes.push_back(
            compat::format(kStretchNotWritten, q(track.name), where, dec(item.line), text));
    };
    for (const PlanItem& item : track.items) look(item, "");
    for (const Playlist& playlist : track.playlists)
      for (const PlanItem& item : playlist.items)
        look(item, compat::format(kAltPlaylist, q(playlist.name)));
  }
  timebase(plan, list, facts, result);
  return rate_decision(plan, facts, notes, result);
}

// Offline files come first so that their probes are in the tables for what follows. Tracks are
// added before Elastic Audio is set, because its requests name tracks that have to exist in the
// session by then.
Bytes new_tracks(const Bytes& session, const ClipPlan& plan, const TrackList& list,
                 ItemTables& tables, const ClipOpts& opts, std::uint32_t session_rate,
                 ClipResult& result) {
  offline_files(tables, opts, session_rate, result);
  missing_files(tables, opts, result);
  Bytes out = session;
  // An empty list skips the edit and its step record, and Elastic Audio is then applied to the
  // session as it came in.
  if (!list.tracks.empty()) {
    std::vector<addtracks::PlannedTrack> request;
    request.reserve(list.tracks.size());
    for (const NewTrack& track : list.tracks) request.push_back({track.name, track.width});
    std::vector<addtracks::NewTrackReport> reports;
    try {
      out = addtracks::add_tracks(out, request, reports);
    } catch (const ex::Refuse& e) {
      throw ex::Refuse{std::string(kAddtracksFailed) + e.message};
    } catch (const ex::Crash& e) {
      throw ex::Refuse{std::string(kAddtracksFailed) + e.message};
    }
    // The step and the track count are stored only after add_tracks returned, so a refusal reports
    // no tracks as written.
    result.steps.push_back(addtracks::step_entry(request));
    result.tracks_written = static_cast<std::uint32_t>(list.tracks.size());
  }
  return elastic_audio(out, plan, list, result);
}

}  // namespace korrin::mm2ptx
