// One pass of a conversion: the fixed element order and the loop that runs it.
#include "driver/ptx_applypt.h"
#include "record/ptx_notes.h"

#include <exception>

#include "driver/ptx_applypt_mix.h"
#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "driver/ptx_mmsession.h"
#include "media/ptx_mmvideo.h"
#include "platform/write_failure.h"
#include "midi/ptx_midilib_write.h"
#include "plugins/ptx_mm2plugs_chain.h"
#include "plugins/ptx_mm2plugs_element.h"
#include "plugins/ptx_mm2plugs_probe.h"
#include "automation/ptx_setauto.h"
#include "routing/ptx_mmwide_buses.h"
#include "session/ptx_ptxtree.h"
#include "runtime/ptx_sysutil.h"
#include "driver/ptx_tailsteps.h"
#include "project/ptx_flavor.h"
#include "tempo/ptx_addmarkers.h"
#include "tempo/ptx_addnotes.h"
#include "routing/ptx_mm2sends.h"
#include "routing/ptx_sendswrite.h"
#include "tempo/ptx_settc.h"
#include "tempo/ptx_settempo.h"
#include "tempo/ptx_settick.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kUnknownKind = "an exception of an unknown kind";

// ---------------------------------------------------------------------------------------------
// Elements built here.

constexpr std::string_view kTimecodeElement = "Timecode and Pan Depth";
constexpr std::string_view kClipsElement = "Clips";

// The first element of every pass loads and proves the template of the rate before anything
// writes to it, so that a damaged template stops the conversion as unusable (not as a failed
// pass) and every later element starts from proven bytes; then it writes the model's Pan Depth
// and timecode into it and records the two steps.
bool prove_template(PassRecords& pass) {
  try {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, pass.template_bytes, plain);
  } catch (const ex::Crash& e) {
    pass.template_unusable = true;
    pass.error = e.message;
    return false;
  } catch (const ex::Refuse& e) {
    pass.template_unusable = true;
    pass.error = e.message;
    return false;
  }
  bool unreadable = false;
  if (!settc_setdepth(pass.model, pass.template_bytes, pass.session, pass.notes, pass.error,
                      unreadable)) {
    pass.template_unusable = unreadable;
    return false;
  }
  // The depth the session holds from here on, which the automation plan plans under.
  {
    std::string depth;
    std::string ignored;
    bool unreadable = false;
    if (read_pan_depth(pass.session, depth, ignored, unreadable)) pass.result.pan_depth = depth;
  }
  ProToolsFlavor flavor;
  std::string error;
  if (read_protools_flavor(pass.model, flavor, error)) {
    if (!flavor.pan_law.empty()) pass.result.steps.push_back({"setdepth.py", {flavor.pan_law}});
    if (!flavor.tc_rate.empty())
      pass.result.steps.push_back({"settc.py", {flavor.tc_rate, flavor.tc_start}});
  }
  return true;
}

bool run_clips(PassRecords& pass) {
  pass.session = mm2ptx::write_clips(pass.model, pass.session, pass.opts, pass.notes, pass.result);
  return true;
}

// The instrument tracks the MIDI element writes, which the sends planner reads from the record.
bool run_inst_tracks(PassRecords& pass) {
  pass.result.inst_tracks = mm2sends::inst_tracks(pass.model, pass.result, pass.opts);
  return true;
}

bool run_write_sends(PassRecords& pass) {
  return mm2sends::write_sends(pass.model, pass.session, pass.notes, pass.error, pass.result,
                               pass.opts);
}

bool run_write_inst(PassRecords& pass) {
  return mmsends::write_inst(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_write_plugins(PassRecords& pass) {
  return mm2plugs::write_plugins(pass.model, pass.session, pass.notes, pass.error, pass.result,
                                 pass.opts);
}

// Tells the sends and automation elements ahead of time which tracks a plug-in makes stereo;
// writes nothing.
bool run_widen_probe(PassRecords& pass) {
  return mm2plugs::widen_probe(pass.model, pass.session, pass.notes, pass.result, pass.opts);
}

bool run_write_buses(PassRecords& pass) {
  return mmwide::write_buses(pass.session, pass.notes, pass.error, pass.result);
}

bool run_tail_steps(PassRecords& pass) {
  return tail_steps(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_settick(PassRecords& pass) {
  return settick::write_tick_tracks(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_write_video(PassRecords& pass) {
  return mmvideo::write_video(pass.session, pass.notes, pass.error, pass.result);
}

bool run_write_ara(PassRecords& pass) {
  return aralib::write_ara(pass.session, pass.notes, pass.error, pass.result);
}

// Automation and tempo: every track's automation first, then the tempo and meter maps.
bool run_automation_and_tempo(PassRecords& pass) {
  if (!setauto::run(pass.model, pass.session, pass.notes, pass.error, pass.result)) return false;
  return settempo(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_markers(PassRecords& pass) {
  return write_markers(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_held_markers(PassRecords& pass) {
  return write_held_markers(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_addnotes(PassRecords& pass) {
  return addnotes(pass.model, pass.session, pass.notes, pass.error, pass.result);
}

bool run_write_midi(PassRecords& pass) {
  return midilib::write_midi(pass.model, pass.session, pass.notes, pass.result, pass.opts);
}

// Plans every track's chain for the sends and automation planners; writes nothing.
bool run_set_key_pairs(PassRecords& pass) {
  mm2plugs::set_key_pairs(pass.model, pass.session, pass.opts);
  return true;
}

bool run_mmsession(PassRecords& pass) {
  return mmsession(pass.session, pass.notes, pass.error, pass.result);
}

// ---------------------------------------------------------------------------------------------
// The order. Laps are taken after an element only when it did not end the pass, except after
// the elements of steps that report every outcome through their own notes (lap_always). The
// markers element takes its own lap, and only when it wrote markers.

constexpr Element kOrder[] = {
    {.name = kTimecodeElement, .run = prove_template, .lap = "apply_pt"},
    {.name = kClipsElement, .run = run_clips, .lap = "clips", .ends_media_pass = true},
    {.name = "Instrument tracks", .run = run_inst_tracks, .silent = true},
    {.name = "Side-chain key pairs", .run = run_set_key_pairs, .silent = true},
    {.name = "Track mutes", .run = write_mutes, .lap = "mutes"},
    {.name = "Track faders and pans", .run = write_faders, .lap = "mix"},
    {.name = "Track strips", .run = write_track_strips, .lap = "strips"},
    {.name = "Plug-in widening", .run = run_widen_probe, .lap = "widen_probe", .lap_always = true,
     .silent = true},
    {.name = "Sends", .run = run_write_sends, .lap = "sends", .lap_always = true},
    {.name = "Wide buses", .run = run_write_buses},
    {.name = "Master pan", .run = write_master_pan, .lap = "widebus+masterpan", .lap_always = true},
    {.name = "Master fader", .run = write_master_fader, .lap = "master"},
    {.name = "Markers", .run = run_markers},
    {.name = "Project notes", .run = run_addnotes, .lap = "notes", .lap_always = true},
    {.name = "Automation and tempo", .run = run_automation_and_tempo, .lap = "tempo",
     .lap_always = true},
    {.name = "MIDI", .run = run_write_midi, .lap = "midi", .lap_always = true},
    {.name = "Markers held for a track", .run = run_held_markers},
    {.name = "Instrument sends", .run = run_write_inst, .lap = "inst_sends", .lap_always = true},
    {.name = "Plug-ins", .run = run_write_plugins, .lap = "plugins", .lap_always = true},
    {.name = "Wide tracks, VCA masters, track order, routing folders and groups",
     .run = run_tail_steps,
     .lap = "groups",
     .lap_always = true},
    {.name = "Tick-based tracks", .run = run_settick, .lap = "ticks", .lap_always = true},
    {.name = "Video", .run = run_write_video, .lap = "video", .lap_always = true},
    {.name = "Melodyne and SpectraLayers data", .run = run_write_ara, .lap = "ara",
     .lap_always = true},
    {.name = "Color coding and session folder paths",
     .run = run_mmsession,
     .lap = "session",
     .lap_always = true},
};

// Runs one element. Whatever it throws ends the pass with the exception's own message, so that
// a refusal or an internal error of any element is the pass's error, never a crash of the
// program; a write the system refused (platform::WriteRefused) passes on and ends the run.
bool run_element(const Element& element, PassRecords& pass) {
  try {
    return element.run(pass);
  } catch (const platform::WriteRefused&) {
    throw;
  } catch (const ex::Refuse& e) {
    pass.error = e.message;
  } catch (const ex::Crash& e) {
    pass.error = e.message;
  } catch (const mmmidi::Stop& e) {
    pass.error = e.message;
  } catch (const fabf::Refuse& e) {
    pass.error = e.message;
  } catch (const std::exception& e) {
    pass.error = e.what();
  } catch (...) {
    pass.error = std::string(kUnknownKind);
  }
  return false;
}

}  // namespace

std::span<const Element> element_order() { return kOrder; }

bool apply_pt_with(std::span<const Element> order, PassRecords& pass) {
  sysutil::lap("(before apply)");
  for (const Element& element : order) {
    bool ok = true;
    if (element.run != nullptr) {
      ok = run_element(element, pass);
    } else if (!element.silent) {
      pass.notes.push_back(skipped_element_note(element.name));
    }
    // The media pass ends once the clips element has planned the media, before its lap.
    if (ok && element.ends_media_pass && pass.opts.media_pass) return true;
    if (element.lap != nullptr && (ok || element.lap_always)) sysutil::lap(element.lap);
    if (!ok) return false;
  }
  return true;
}

bool apply_pt(const std::string& model, const Bytes& template_bytes, Bytes& session,
              std::vector<std::string>& notes, std::string& error, bool& template_unusable,
              mm2ptx::ClipOpts& opts, mm2ptx::ClipResult& result) {
  PassRecords pass{model, template_bytes, session, notes, error, template_unusable, opts, result};
  return apply_pt_with(element_order(), pass);
}

}  // namespace korrin
