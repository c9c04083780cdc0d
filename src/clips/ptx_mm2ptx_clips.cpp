// Module mm2ptx, the clips element: its stages in their fixed order, its early returns and its
// closing notes.
//
#include "clips/ptx_mm2ptx_clips.h"

#include <set>
#include <utility>

#include "platform/machine.h"
#include "runtime/ptx_compat.h"
#include "tracks/ptx_layertracks.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_files.h"
#include "clips/ptx_mm2ptx_items.h"
#include "media/ptx_aralib.h"
#include "clips/ptx_fixedlanes.h"
#include "clips/ptx_loopfiles.h"
#include "clips/ptx_mm2ptx_tracklist.h"
#include "tracks/ptx_mm2ptx_trackplans.h"
#include "tracks/ptx_newtrack.h"
#include "clips/ptx_mm2ptx_wide.h"
#include "clips/ptx_mm2ptx_write.h"
#include "tempo/ptx_mmtempo.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "media/ptx_mmvideo.h"
#include "record/ptx_notes.h"
#include "tracks/ptx_ptcolors.h"
#include "project/ptx_rpp.h"
#include "session/ptx_sessread.h"
#include "clips/ptx_stereohalves.h"
#include "runtime/ptx_sysutil.h"
#include "clips/ptx_takefacts.h"
#include "media/ptx_volpath.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kNoMachine = "the clips element was given no machine to read files with";
constexpr std::string_view kClipsLeft = "Clips LEFT: the model is %s Hz and the session %s Hz";
constexpr std::string_view kPluginsLeft =
    "Plug-ins NOT WRITTEN: the clips were left (the session's rate is not the project's), so no "
    "track was made for the plug-ins on the project's tracks; run again on a session at the "
    "project's rate";
constexpr std::string_view kFxChain = "<FXCHAIN";
// The summary line, in two pieces of at most four numbers each.
constexpr std::string_view kSummaryClips =
    "Clips: %s track(s), %s clip(s) from %s track-and-file run(s), ";
constexpr std::string_view kSummaryFades = "%s of them muted; %s fade(s) and crossfade(s) written";
constexpr std::string_view kOtherChannel =
    "NOTE: %s item(s) the other channel of a stereo clip, written with it (one stereo PART; its "
    "fades and mute written once for both lanes)";
constexpr std::string_view kFirstShape =
    "NOTE: %s fade in(s): each record's second shape group is written equal to its first, which "
    "is the one that plays; a model before version 81 does not carry the second";
constexpr std::string_view kTrackLabel = "track %s ";
constexpr std::string_view kTrackFallback = "Track %s";

// The source kinds the copies decode into WAV files, usable only when audio is copied.
constexpr const char* kDecodedKinds[] = {"MP3", "FLAC", "VORBIS", "OPUS"};

// ---------------------------------------------------------------------------------------------
// The working state of one call.

struct ClipCall {
  ClipCall(const std::string& model_text, const Bytes& session_bytes, const ClipOpts& clip_opts,
           std::vector<std::string>& note_list, ClipResult& pass)
      : model(model_text),
        session(session_bytes),
        opts(clip_opts),
        notes(note_list),
        result(pass),
        resolver(clip_opts) {}

  const std::string& model;
  const Bytes& session;
  const ClipOpts& opts;
  std::vector<std::string>& notes;
  ClipResult& result;
  ClipEntry entry;
  CR resolver;                      // handed to the video planner
  // Of a REAPER model's text: the tracks that get a session track even when none of their
  // items is written, the tracks of plug-ins only, and the layer plan.
  std::set<std::string> without_audio;
  FxPlan fx_plan;
  LayerPlan layer_plan;
  // Whether a track's layer tracks may be summed on an aux track (the project's pan law).
  bool layer_aux = false;
  ItemTables tables;                // what the planning learns of the items' files
  ClipNameTables clip_names;        // how the clips are named, shared by the writing stages
  ItemServices services = item_services();
  LaneServices lanes = lane_services();
  TrackList track_list;             // the tracks to make and the write order
};

bool reaper_model(const ClipCall& call) { return !call.entry.plan.pt_flavor; }

// ---------------------------------------------------------------------------------------------
// The planning stages.

// The palette colour of a clip's own colour.
ClipColorMatch palette_colour(std::int32_t red, std::int32_t green, std::int32_t blue) {
  const ptcolors::PaletteMatch match = ptcolors::match_color(red, green, blue);
  return {match.index, match.mode, match.distance};
}

// Project facts of a REAPER model: the session names of the plan's tracks; the take facts
// merged into the items (with the clips' palette colours), the fixed item lanes, and the
// Melodyne and SpectraLayers archives of the items' take plug-ins.
void project_facts(ClipCall& call) {
  sysutil::TimedStage stage("clips:project facts");
  std::vector<PlanTrack>& tracks = call.entry.plan.tracks;
  std::vector<TrackPlan> names;
  names.reserve(tracks.size());
  for (const PlanTrack& track : tracks)
    names.push_back({static_cast<std::uint8_t>(track.has_name ? 1 : 0), track.name});
  session_track_names(names, call.result.deferred_notes);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].name = names[i].name;
    tracks[i].has_name = names[i].has_name != 0;
  }
  apply_take_facts(call.entry.plan, call.model, palette_colour);
  fixed_lanes(call.entry.plan, call.model);
  item_ara_archive(call.model, false, call.result.melodyne_archive,
                   call.result.melodyne_sources);
  item_ara_archive(call.model, true, call.result.spectralayers_archive,
                   call.result.spectralayers_sources);
}

// A REAPER model's text facts: the FX-track plan, whose tracks are made without audio, and
// the layer plan. The project reader's own list of tracks made without audio, and the group
// facts that take tracks out of it, are not part of this build: only the FX tracks are in it.
void text_facts(ClipCall& call) {
  sysutil::TimedStage stage("clips:text facts");
  call.fx_plan = plan_fx_tracks(call.model);
  for (const auto& entry : call.fx_plan) call.without_audio.insert(entry.first);
  call.layer_plan = plan_layer_tracks(call.model);
}

// Model facts: a REAPER model's text facts, the layer-track registries emptied, the layer-aux
// flag, the plan checks that refuse what the element cannot write and lay the items out in
// samples, a REAPER model's places taken again from its texts, channel modes and the fade
// records of old models.
void model_facts(ClipCall& call) {
  ClipPlan& plan = call.entry.plan;
  const std::uint32_t rate = call.entry.session_rate;
  if (reaper_model(call)) text_facts(call);
  clear_layer_registries();
  call.layer_aux = layer_aux_flag(call.model, plan.pt_flavor);
  {
    sysutil::TimedStage stage("clips:check_items");
    check_items(plan, rate);
  }
  if (reaper_model(call)) {
    sysutil::TimedStage stage("clips:places+modes");
    reaper_places(plan, rate);
    channel_modes(plan);
  }
  old_model_fades(plan);
}

// The video planner's items as the media stage reads them.
std::vector<VideoEntry> video_entries(const VideoPlan& plan) {
  std::vector<VideoEntry> entries;
  entries.reserve(plan.items.size());
  for (const VideoItem& item : plan.items) {
    VideoEntry entry;
    entry.track = item.track > 0 ? static_cast<std::uint32_t>(item.track) : 0;
    entry.label = item.label;
    entry.path = item.path;
    entry.in_session = item.placed;
    entry.facts_read = item.probed;
    entry.has_sound = item.has_sound;
    entry.has_rate = item.has_rate;
    entry.rate_text = item.rate_text;
    entry.start = item.offset;
    entry.video_end = item.duration;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Media (with audio copied only): the video planner, for a REAPER model with a media host,
// and the audio of video items, the decoded and converted copies, the copies' notes and the
// "Media: " line.
void plan_media(ClipCall& call) {
  sysutil::TimedStage stage("clips:media");
  std::vector<VideoEntry> entries;
  if (reaper_model(call) && call.opts.media->host != nullptr) {
    std::vector<std::string> names;
    names.reserve(call.entry.plan.tracks.size());
    for (const PlanTrack& track : call.entry.plan.tracks) names.push_back(track.name);
    VideoPlan& plan = call.result.video_plan;
    korrin::mmvideo::plan_video(call.model, *call.opts.machine, *call.opts.media->host, call.resolver,
                        names, plan, plan.notes);
    entries = video_entries(plan);
  }
  mm2ptx::plan_media(call.entry.plan, call.model, call.opts, call.entry.session_rate,
                     call.entry.resample, entries, call.notes, call.result);
}

// Per track, in a pass over the plan that meets the layer tracks right after their track: the
// item files resolved, probed and tested, takes, stretch and loops, stereo halves joined; the
// track's width, layer tracks and lanes; and its registration for creation.
void plan_tracks(ClipCall& call) {
  sysutil::TimedStage stage("clips:per-track planning");
  ClipPlan& plan = call.entry.plan;
  call.track_list.room = newtrack::room_for_tracks(call.session);
  LayoutFacts facts;
  facts.rate = call.entry.session_rate;
  facts.reaper = reaper_model(call);
  facts.layer_aux = call.layer_aux;
  facts.layer_plan = &call.layer_plan;
  facts.tables = &call.tables;
  facts.opts = &call.opts;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    // A layer track's items are copies of its parent's, planned already: their files, takes,
    // stretch and loops are not planned a second time.
    if (plan.tracks[i].parent.empty())
      plan_track_items(plan, i, call.tables, call.opts, call.entry.session_rate, call.result,
                       call.services);
    PlanTrack& track = plan.tracks[i];
    if (reaper_model(call) && track.parent.empty())
      join_stereo_halves(track, call.tables.channels, call.tables.frames, call.opts);
    TrackLayout layout =
        plan_track_layout(plan, i, facts, call.lanes, call.result.deferred_notes);
    register_plan_track(plan, i, std::move(layout), call.fx_plan, call.without_audio,
                        call.track_list, call.result);
  }
}

// Loop files that no item plays any more (its item refused after the file was made, or
// planned otherwise in this pass) are removed and forgotten, so that none is left orphaned in
// "Audio Files". The plain copies of sources that only loop files play are not removed yet.
void delete_unplayed_loops(ClipCall& call) {
  if (call.opts.media == nullptr || call.opts.media->loop_files.empty()) return;
  std::set<std::string> played;
  auto add = [&](const PlanItem& item) {
    for (const std::string* file : {&item.file, &item.right_file}) {
      if (file->empty()) continue;
      played.insert(*file);
      played.insert(resolve_item_path_mapped(*file, call.opts));
    }
  };
  for (const PlanTrack& track : call.entry.plan.tracks) {
    for (const PlanItem& item : track.items)
      if (item.reason.empty()) add(item);
    for (const auto& lane : track.lane_items)
      for (const PlanItem& item : lane.second) add(item);
  }
  forget_unplayed_loop_files(*call.opts.media, played);
}

// ---------------------------------------------------------------------------------------------
// The writing stages.

// Whether the model's tempo plan holds tempo changes: a stretched clip on a tick-based track
// then plays differently at every place.
bool tempo_changes(const std::string& model) {
  TempoPlan plan;
  std::string error;
  return mmtempo::plan_cached(model, plan, error) && plan.writes_tempo &&
         plan.tempo_events.size() > 1;
}

// The checks before writing and the second rate check (which may leave the clips, answering
// true); the offline files, the new tracks and Elastic Audio; the tempo facts and the wide
// clips, planned for the wide buses element and the wide-track writer; the placement indexes;
// and the writing loop of clips, attributes, fades and alternate playlists over the write
// order, which leaves the session bytes of its last step in out.
bool write_tracks(ClipCall& call, Bytes& out) {
  sysutil::TimedStage stage("clips:writing");
  CheckFacts facts;
  facts.session_rate = call.entry.session_rate;
  facts.resample = call.entry.resample;
  facts.layer_plan = &call.layer_plan;
  facts.tables = &call.tables;
  facts.opts = &call.opts;
  facts.model = call.model;
  {
    sysutil::TimedStage checks("clips:checks");
    if (checks_before_writing(call.entry.plan, call.track_list, facts, call.notes, call.result))
      return true;
  }
  {
    sysutil::TimedStage made("clips:new tracks");
    out = new_tracks(call.session, call.entry.plan, call.track_list, call.tables, call.opts,
                     call.entry.session_rate, call.result);
  }
  clip_name_setup(call.model, call.tables, call.entry.session_rate, call.clip_names);
  const bool tempo = tempo_changes(call.model);
  wide_clips(call.model, call.entry.plan, call.tables, call.opts, call.entry.session_rate,
             call.clip_names, call.result);
  WriteCall loop{.model = call.model,
                 .plan = call.entry.plan,
                 .opts = call.opts,
                 .result = call.result,
                 .tables = call.tables,
                 .clip_names = call.clip_names,
                 .session_rate = call.entry.session_rate,
                 .session = std::move(out),
                 .writing = true,
                 .cglib = false,
                 .tempo = tempo,
                 .placement = placement_indexes(call.entry.plan)};
  write_loop(loop, call.track_list.order);
  out = std::move(loop.session);
  return false;
}

// The closing notes, in their order, all on the note list.
void closing_notes(ClipCall& call) {
  ClipResult& r = call.result;
  // The wide tracks are written in the tail step, as the clips element planned them: each is
  // a track of one file, its clips the plan's.
  for (const WideTrack& plan : r.wide_tracks) count_wide_plan(plan, 1, r, call.notes);
  call.notes.push_back(clips_summary(r));
  std::uint64_t other_channel = 0;
  for (const PlanTrack& track : call.entry.plan.tracks)
    for (const PlanItem& item : track.items)
      if (item.other_channel) ++other_channel;
  if (other_channel != 0)
    call.notes.push_back(compat::format(kOtherChannel, compat::str_u64(other_channel)));
  for (std::string& note : r.deferred_notes) call.notes.push_back(std::move(note));
  r.deferred_notes.clear();
  if (r.fade_ins_first_shape != 0)
    call.notes.push_back(compat::format(kFirstShape, compat::str_u64(r.fade_ins_first_shape)));
  // Per track and item: the item's notes, its fades not written and the "Clip NOT WRITTEN ("
  // line of every item with a reason.
  std::set<std::int32_t> video_tracks;
  for (const VideoItem& item : r.video_plan.items) video_tracks.insert(item.track);
  item_closing_notes(call.entry.plan, video_tracks, call.notes);
}

}  // namespace

void push_note(std::vector<std::string>& notes, std::int32_t kind, std::string text) {
  notes.push_back(tag_note(std::move(text), kind));
}

std::vector<std::string> track_label(std::string_view model) {
  sysutil::TimedStage stage("clips:track labels");
  std::vector<std::string> labels;
  std::string rpp;
  std::string error;
  if (!mm2rpp(model, rpp, error, nullptr)) return labels;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  std::vector<std::string> names;
  std::vector<bool> named;
  TokenLine tokens;
  std::int64_t depth = 0;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      if (depth == 1 && first == "<TRACK") {
        names.emplace_back();
        named.push_back(false);
      }
      ++depth;
    } else if (first == ">") {
      --depth;
    } else if (depth == 2 && first == "NAME" && !names.empty() && !named.back()) {
      names.back() = tokens.size() > 1 ? tokens[1] : std::string();
      named.back() = true;
    }
  }
  labels.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string number = compat::str_u64(i + 1);
    // REAPER writes an unnamed track's NAME empty and shows it as "Track N".
    const std::string name = names[i].empty() ? compat::format(kTrackFallback, number) : names[i];
    labels.push_back(compat::format(kTrackLabel, number) + compat::repr_os_str(name));
  }
  return labels;
}

ClipEntry enter_clips(const std::string& model, const Bytes& session, const ClipOpts& opts,
                      std::vector<std::string>& notes, ClipResult& result) {
  // 1. The machine's gate.
  if (opts.machine == nullptr) compat::crash(std::string(kNoMachine));
  std::string refusal;
  if (!opts.machine->may_proceed(refusal, session, result)) throw ex::Refuse{refusal};
  result.opts = &opts;

  // 2. The session's rate.
  ClipEntry entry;
  std::string message;
  if (!sessread::session_rate_cached(session, entry.session_rate, message))
    throw ex::Refuse{message};

  // 3. The clip plan. Its items are named in the notes by their lines in the project file.
  if (!mmclips::read_plan(model, entry.plan, message)) throw ex::Refuse{message};
  if (opts.item_lines != nullptr)
    for (PlanTrack& track : entry.plan.tracks)
      for (PlanItem& item : track.items) {
        const auto line = opts.item_lines->find(item.line);
        if (line != opts.item_lines->end()) item.line = line->second;
      }

  // 4. The usable source kinds: the copies decode the compressed kinds into WAV files.
  if (opts.media != nullptr)
    for (const char* kind : kDecodedKinds) entry.plan.source_kinds.insert(kind);

  // 5. The first rate check. A Pro Tools model places its clips in samples at its own rate,
  // which a session at another rate cannot hold: the clips are left.
  const bool other_rate = entry.plan.has_rate && entry.plan.rate_hz != entry.session_rate;
  if (other_rate && entry.plan.pt_flavor) {
    notes.push_back(compat::format(kClipsLeft, compat::str_u64(entry.plan.rate_hz),
                                   compat::str_u64(entry.session_rate)));
    if (model.find(kFxChain) != std::string::npos) notes.emplace_back(kPluginsLeft);
    entry.left = true;
    return entry;
  }
  entry.resample = other_rate;
  return entry;
}

Bytes write_clips(const std::string& model, const Bytes& session, const ClipOpts& opts,
                  std::vector<std::string>& notes, ClipResult& result) {
  ClipCall call(model, session, opts, notes, result);
  call.entry = enter_clips(model, session, opts, notes, result);
  if (call.entry.left) return session;

  if (reaper_model(call)) project_facts(call);
  model_facts(call);
  {
    // Every probe of the media and of the per-track planning walks the folders above its file;
    // the memo lists each of them once, not once per file. Nothing here removes a file.
    ListingMemo listings(*opts.machine);
    if (opts.media != nullptr) plan_media(call);
    plan_tracks(call);
  }
  delete_unplayed_loops(call);
  {
    CheckFacts facts;
    facts.tables = &call.tables;
    facts.opts = &call.opts;
    remove_unplayed_copies(call.entry.plan, facts);
  }

  // The media pass plans (and so has the copies made) and writes nothing; its notes stay
  // where they were put.
  if (opts.media_pass) return session;
  result.machine = opts.machine;
  result.session_folder = opts.session_folder;

  Bytes out;
  if (write_tracks(call, out)) return session;  // the clips were left at the second rate check
  closing_notes(call);
  return out;
}

std::string clips_summary(const ClipResult& r) {
  return compat::format(kSummaryClips, compat::str_u64(r.tracks_written),
                        compat::str_u64(r.clips_written), compat::str_u64(r.runs_written)) +
         compat::format(kSummaryFades, compat::str_u64(r.muted_clips),
                        compat::str_u64(r.fades_written));
}

void count_wide_plan(const WideTrack& plan, int sign, ClipResult& r,
                     std::vector<std::string>& notes) {
  const std::string before = clips_summary(r);
  const auto add = [sign](std::uint32_t& count, std::size_t n) {
    const auto k = static_cast<std::uint32_t>(n);
    count = sign > 0 ? count + k : (count >= k ? count - k : 0);
  };
  add(r.tracks_written, 1);
  add(r.clips_written, plan.clips.size());
  add(r.runs_written, 1);
  add(r.muted_clips, plan.muted_spans.size());
  add(r.fades_written, plan.fade_requests.size());
  if (sign > 0) return;
  for (std::string& note : notes)
    if (note == before) note = clips_summary(r);
}

}  // namespace korrin::mm2ptx
