// Module revconv: the conversion driver's frame: the console frame and its end-capture guard,
// the reset of the conversion state, the settings copied from the options, the paths, and the
// stages in their order.
#include "convert/ptx_revconv.h"

#include <exception>
#include <string>
#include <utility>

#include "base/ptx_revbuild.h"
#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_ara.h"
#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_colors.h"
#include "convert/ptx_revconv_damage.h"
#include "convert/ptx_revconv_fxchain.h"
#include "convert/ptx_revconv_extratracks.h"
#include "convert/ptx_revconv_folders.h"
#include "convert/ptx_revconv_groups.h"
#include "convert/ptx_revconv_itemblocks.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_legs.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_markers.h"
#include "convert/ptx_revconv_master.h"
#include "convert/ptx_revconv_media.h"
#include "convert/ptx_revconv_midiitems.h"
#include "convert/ptx_revconv_panners.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_miditracks.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_reportfacts.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_routes.h"
#include "convert/ptx_revconv_skips.h"
#include "convert/ptx_revconv_takeenv.h"
#include "convert/ptx_revconv_strips.h"
#include "convert/ptx_revconv_tempo.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_trackprotools.h"
#include "convert/ptx_revconv_trackmid.h"
#include "convert/ptx_revconv_tracks.h"
#include "convert/ptx_revconv_write.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_stripfacts.h"
#include "convert/ptx_revconv_trackorder.h"
#include "convert/ptx_revreports_report.h"
#include "convert/ptx_revreports_runner.h"
#include "convert/ptx_revreports_summary.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "write/ptx_revfx_clipfx.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_stock_fit.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revconv {

namespace {

constexpr const char* kDragHere = "morvent: drag a .ptx file onto this program.\n";
constexpr const char* kStopped = "\n  Not converted: the converter stopped with an error (%s).\n";
constexpr const char* kAudioFolder = "Audio Files";

// Held for the whole conversion: on every way out the caller's capture record receives the
// captured console text, and the capture, the report text and the progress are cleared; the
// loaded session is released and the helper jobs' private folder removed.
class EndCapture {
 public:
  EndCapture(ApiCapture* capture, std::string& captured) : capture_(capture), captured_(captured) {}
  EndCapture(const EndCapture&) = delete;
  EndCapture& operator=(const EndCapture&) = delete;
  ~EndCapture() {
    revutil::ConsoleState& c = revutil::console();
    if (capture_) capture_->console_text = std::move(captured_);
    c.capture = nullptr;
    c.report_text = nullptr;
    c.progress = nullptr;
    state().session.reset();
    revreports::remove_helper_folder();
  }

 private:
  ApiCapture* capture_;
  std::string& captured_;
};

// The track block and item writers read the reading stage's tables and find media files
// through the conversion's lookup.
void bind_writers(RevState& s) {
  RevTrackBlocks& tb = track_blocks();
  tb.mixes = &s.reading.track_mix;
  for (const auto& [name, side] : s.notes.one_side_outputs) tb.output_sides[name] = side;
  RevItemWriting& iw = item_writing();
  iw.elastic_names = s.reading.strip_252c_names;
  iw.take_envelope = [](std::string& out, const RevClip& clip, const RevItemFades& fades) {
    RevState& st = state();
    write_take_envelope(out, clip, fades.in_envelope, fades.out_envelope, st.session_rate_hz, st.counts);
  };
  iw.protools_blocks = [](std::string& out, const RevClip& clip, int) {
    RevState& st = state();
    write_item_protools(out, clip, st.clip_facts.warps, st.session_rate_hz);
  };
  iw.find_media = [](const std::string& name) { return revreports::audio_folders(media_lookup(state()), name); };
  // A track's colour as its PEAKCOL line finds it: the stored one, else the one the session's
  // colour coding gives it.
  iw.colour_line = [](std::string& out, const RevTrack& track, const RevClip& clip, int lane,
                      const RevItemColourStats& stats) {
    write_item_colour_line(out, track, clip, lane, stats, state().groups.display_colors);
  };
  // A clip with a carried ARA record: its take lines before the SOURCE line, then the take-FX
  // entry of the same item (the item joins the ARA items once).
  iw.melodyne_lines = [](const RevClip& clip, std::int64_t item) {
    RevState& st = state();
    if (clip.ara_record < 0) return std::string();
    AraItemText text = ara_item(st, clip.ara_record, static_cast<std::uint32_t>(item), media_path(clip.file_name));
    st.ara.pending_take_fx = std::move(text.take_fx);
    return text.take_lines;
  };
  iw.melodyne_fx_entry = [](const RevClip&, std::int64_t) { return std::exchange(state().ara.pending_take_fx, {}); };
  iw.clip_effects = revfx::clip_take_fx;
  tb.midi_items = [](std::string& out, const RevTrack& track, int) {
    write_midi_items(out, track, state().writing.model_output);
  };
  bind_track_preamble(s);
  tb.protools_block = write_track_protools;
  // The channels, receives, FX chain, lanes and envelopes; mono and stereo as the tracks stage
  // counted them.
  bind_track_middle();
  bind_surround_panners(s);
  revrpp::writer().track_widths = s.tracks.channel_counts;
  bind_fx_chains(s);
  tb.frozen_items = frozen_items;
  tb.freeze_block = freeze_block;
}

void copy_settings(RevState& s, const RevOptions& o) {
  s.fx_mode = o.fx_mode;
  s.placeholders = o.placeholders;
  s.aax_slots = o.aax_slots;
  s.skip_missing_fx = o.skip_missing_fx;
  s.overwrite = o.overwrite;
  s.comments_mode = o.comments;
  s.prefer_vst3 = o.prefer_vst3;
  s.prefer_clap = o.prefer_clap;
  s.usage_shared = o.usage_shared;
  s.tempo_ramps = o.tempo_ramps;
  s.keep_frozen = o.keep_frozen;
  s.keep_inaudible_midi = o.keep_inaudible_midi;
  s.truncate_midi_to_clip = o.truncate_midi_to_clip;
  s.no_track_colors = o.no_track_colors;
  s.no_clip_colors = o.no_clip_colors;
  s.plain_fades = o.plain_fades;
  s.no_stand_ins = o.no_stand_ins;
  s.no_ara = o.no_ara;
  s.keep_plugin_midi = o.keep_plugin_midi;
  s.kontakt_state = o.kontakt_state;
}

// The audio folder: the session's folder and "Audio Files" (joined with the system's separator),
// or the one the options give, without trailing separators (a single byte stays as it is); the
// session folder is the one above it.
void set_folders(RevState& s, const RevOptions& o) {
  std::string audio =
      o.audio_dir_given ? o.audio_dir : platform::native_join(revutil::folder_of(o.input), kAudioFolder);
  while (audio.size() > 1 && (audio.back() == '/' || audio.back() == '\\')) audio.pop_back();
  s.audio_dir = audio;
  s.session_dir = revutil::folder_of(audio);
}

}  // namespace

RevState& state() {
  static RevState s;
  // The writers reach their part of the state through revshared.
  static const bool bound = (revshared::bind(s), true);
  (void)bound;
  return s;
}

void reset_state() {
  // The files an earlier run made are its own to keep, not this run's to remove on an interrupt.
  release_made_files();
  // Every field back to its initial value; the counters and named lists are emptied with it.
  state() = RevState{};
  ptxread::invalid_color_count = 0;
  revutil::line_safe_names().clear();
  // The project writers' tables and time base, and the plug-in mapping's tables.
  revrpp::reset_writer();
  revfx::reset_state();
  revfx::eq_fit_cache().clear();
  // The track block and item writers' tables and steps (the writing stage binds them again).
  reset_track_blocks();
  reset_item_writing();
}

int convert(const RevOptions& options, ApiCapture* capture, drusel::Progress* progress) {
  revutil::ConsoleState& console = revutil::console();
  console.summary_line.clear();
  console.problem_kind.clear();
  console.problem_detail.clear();
  console.written_files.clear();
  console.read_files.clear();
  console.given_files.clear();
  if (!options.vstini.empty()) console.given_files.insert(options.vstini);
  for (const std::string& table : options.params)
    if (!table.empty()) console.given_files.insert(table);
  console.params_list_written.clear();
  console.progress = progress;
  std::string captured;
  if (capture) {
    *capture = ApiCapture{};
    console.capture = &captured;
  }
  EndCapture guard(capture, captured);

  // The built-in plug-in name table is built here, once per process, when its module lands.
  reset_state();
  RevState& s = state();
  s.session_path = options.input;
  copy_settings(s, options);
  revfx::state().prefer_vst3 = options.prefer_vst3;
  // The helper program's file name is a build setting, with the system's program suffix.
  s.helper_path = platform::native_join(revutil::folder_of(options.program_path),
                                        std::string(revutil::helper_program_name()) + platform::program_suffix());
  console.usage_body.clear();

  if (options.input.empty()) {
    revutil::say("%s", kDragHere);
    return 1;
  }
  set_folders(s, options);
  s.check = options.check;

  // What the run made stays once it ends, however it ends.
  struct MadeFilesKept {
    ~MadeFilesKept() { release_made_files(); }
  } made_files_kept;
  try {
    // Stage 0, "reading": loading and validation, then the decoders, listings and dumps, the
    // plug-in knowledge and the clip seeds.
    int result = 1;
    if (!load_session(options, result)) return result;
    if (!read_stage(options, result)) return result;
    s.timeline.clip_color_mode = ptxread::read_clip_color_mode(s.session->bytes().data(), s.session->length());
    // Stage 1, "clips", and stage 2, "tracks".
    clips_stage(options, s.notes.track_names_table);
    tracks_stage(options, RevTrackSources{&s.reading.audio_track_mixes, &s.reading.track_mix,
                                          s.session && s.session->damage().found()});
    // The MIDI tracks with their clips and events, after the audio tracks.
    midi_tracks(s.session->bytes().data(), s.session->length(), s.lists, s.tracks.tracks);
    // The colour coding modes, the click state and the groups kept.
    read_session_groups(s);
    // The strip facts for the writers and the report.
    strip_facts(s.session->bytes().data(), s.session->length());
    // The groups assigned and the display colours, after the strip facts.
    assign_session_groups(s);
    // The output list in Pro Tools' track order.
    track_order(options);
    // A damaged session of which no track could be read is refused, saying where the file breaks:
    // a project of no track would look like the conversion of an empty session. A track list
    // read whole that holds no track is an empty session's, damaged elsewhere.
    if (s.session->damage().found() && s.tracks.tracks.empty() &&
        !holds_no_track(s.session->damage(), s.session->bytes().data(), s.session->length())) {
      revutil::say("\n  Not converted: %s\n", unreadable_damage_text(s.session->damage()).c_str());
      return 1;
    }
    // What the session holds that this build does not write, named once the project is written.
    const std::vector<NotWritten> skipped = elements_not_written();

    // Stage 3, "writing": the interleaved copies of split legs, then the output, the head,
    // every track block, the end of the project.
    bind_writers(s);
    if (!write_leg_copies(requested_output_path(options))) return 1;
    const bool written = write_stage(options, result, [&s, &options](std::string& out) {
      // After the head: the tempo envelope, the markers and the master track with the pan law
      // every track block after it reads.
      write_tempo_envelope(out);
      write_markers(out);
      write_master_track(out, s.reading.track_mix,
                         ptxread::read_master_name(s.session->bytes().data(), s.session->length()));
      // The strip names, the bus paths and the I/O paths section.
      write_strip_list(out, s);
      // The surround routes and input widths, who feeds every receiving track, the folder plan,
      // the stem widths, then the send conversion.
      surround_routes_stage();
      take_surround_routes(s);
      plan_session_sends(s, options.no_sidechain);
      take_prefader_sources(s);
      take_return_inputs(s);
      folder_plan_stage();
      stem_widths_stage();
      convert_session_sends(s);
      const std::vector<RevTrack>& tracks = s.tracks.tracks;
      for (size_t i = 0; i < tracks.size(); ++i) write_track_block(out, tracks[i], static_cast<int>(i));
      // The video tracks, the return tracks and the solo track, then the pooled Melodyne chunk
      // and the helper's chunks.
      write_extra_tracks(out);
      write_pooled_ara(out, s);
      write_ara_jobs(out, s);
    });
    if (!written) {
      remove_leg_copies();
      return result;
    }
    // The console summary, then what the project does not carry.
    revreports::ReportFacts& facts = revreports::facts();
    gather_report_facts(s, facts);
    for (const NotWritten& e : skipped) facts.not_converted.emplace_back(e.element, e.names);
    revreports::print_summary(s, options, facts);
    say_not_written(skipped);
    // Stage 4, "media", and stage 5, "report".
    media_stage(s, options);
    // A report or list the run could not write fails it: nothing it wrote is kept.
    if (!revreports::report_stage(s, options, facts, capture)) {
      remove_written_files();
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    // The driver answers with its result, never with an exception (a heap that cannot give a
    // buffer for a large session is the one way there).
    revutil::say(kStopped, e.what());
    return 1;
  }
}

void progress_step(int index, const char* name) {
  if (drusel::Progress* p = revutil::console().progress) p->step(index, 6, name);
}

}  // namespace korrin::revconv
