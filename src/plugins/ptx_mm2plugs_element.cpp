// The plug-ins element: its set-up and the order of its phases.
#include "plugins/ptx_mm2plugs_element.h"

#include <algorithm>
#include <optional>

#include "automation/ptx_autoplan.h"
#include "mix/ptx_panlaw.h"
#include "plugins/ptx_mm2plugs_decide.h"
#include "plugins/ptx_mm2plugs_library.h"
#include "plugins/ptx_mm2plugs_master.h"
#include "plugins/ptx_mm2plugs_midiout.h"
#include "plugins/ptx_mm2plugs_request.h"
#include "plugins/ptx_mm2plugs_write.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rpptracks.h"
#include "record/ptx_notes.h"
#include "routing/ptx_addplugout.h"
#include "routing/ptx_mm2sends.h"
#include "routing/ptx_sendswrite.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2plugs {

namespace {

constexpr std::string_view kLayerNote = "Clip NOT WRITTEN (track ";

// The master's plug-ins, planned for the master fader track that the pass's master fader block
// made; a master whose plug-ins are not planned gets one note with the reason. Returns the
// master's level (tenths of a dB) when the plan carries it on Trims, the fader at 0 dB.
std::optional<std::int32_t> master_phase(PlugsPass& pass, const std::string& model,
                                         std::vector<std::string>& notes) {
  MasterPlan plan;
  std::uint32_t count = 0;
  std::string why;
  pass.master_ok = master_plugins(model, pass.library, plan, count, &why);
  pass.master_plugin_count = count;
  pass.master_requests = std::move(plan.requests);
  if (count != 0 && !pass.master_ok) notes.push_back(master_not_planned_note(count, why));
  if (!pass.master_ok || pass.master_requests.empty() || !plan.fader_set || plan.fader_level != 0)
    return std::nullopt;
  mmfader::MasterFader master;
  std::string dropped;
  if (!mmfader::read_master(model, master, dropped) || !master.has_level || master.level == 0)
    return std::nullopt;
  return master.level;
}

// The master fader block left the fader at 0 dB for Trims that carry the master's level; when
// the element ends before writing them, the level is in the session nowhere, and says so.
void master_level_lost(const std::optional<std::int32_t>& trimmed, std::vector<std::string>& notes) {
  if (!trimmed) return;
  notes.push_back("Master fader NOT WRITTEN: the master's level, " + level_text(*trimmed) +
                  ", was to be carried by Avid Trim inserts on the master fader track, which the "
                  "plug-ins element does not write: the master fader is at 0 dB");
}

// The widen bus fields of the library and the names the session will hold.
void widen_fields(PlugsPass& pass) {
  PlugLibrary& lib = pass.library;
  const std::vector<std::string>& buses = mmsends::bus_names();
  lib.widen_buses_total = static_cast<std::uint32_t>(buses.size());
  std::size_t used = 0;
  if (pass.sends_ok)
    used = static_cast<std::size_t>(std::count_if(
        pass.sends_plan.aux_tracks.begin(), pass.sends_plan.aux_tracks.end(),
        [](const AuxEntry& a) { return !a.from_plugin_outputs; }));
  lib.widen_buses.clear();
  for (std::size_t b = used; b < buses.size(); ++b)
    if (buses[b].compare(0, 4, "Bus ") == 0) lib.widen_buses.push_back(buses[b]);
  lib.widen_buses_used = pass.sends_ok ? pass.sends_plan.buses_to_add.size() : lib.widen_buses.size();
  lib.widen_buses_off = !pass.record->inst_tracks.empty() || !pass.layer_tracks.empty();
  if (pass.sends_ok) {
    for (const std::string& n : pass.sends_plan.unwritten)
      if (n.compare(0, 16, "Aux NOT WRITTEN ") == 0 && !names_aux_not_made(n))
        lib.widen_buses_off = true;
    // A track whose plug-ins go on a track this session does not hold takes buses the widened
    // tracks cannot count on. (A track of more than ten plug-ins takes none: the ten it holds
    // are inserts, and the rest are named, not moved.)
    for (const TrackRouteFact& fact : pass.sends_plan.facts) {
      if (fact.receives_remain) continue;
      if (fact.plugin_count >= 1 && fact.audio_items != 0 && pass.widths.count(fact.name) == 0)
        lib.widen_buses_off = true;
    }
  }
  pass.widen_names.clear();
  for (const auto& [name, width] : pass.widths) pass.widen_names.insert(name);
  if (pass.sends_ok)
    for (const AuxEntry& a : pass.sends_plan.aux_tracks) pass.widen_names.insert(a.name);
  for (const auto& [number, name] : pass.record->inst_tracks) pass.widen_names.insert(name);
}

// An element that ends before its inserts writes no instrument, so no instrument's outputs can
// become plug-in output paths: second_plugout learns that with an empty instrument map, and the
// rerun plans those aux tracks out, each with its note, rather than leaving aux tracks whose
// input nothing feeds.
void no_instrument_written(const std::string& model, const Bytes& session,
                           const mm2ptx::ClipResult& result, const SendsPlan* known) {
  SendsPlan plan;
  std::string dropped;
  if (known == nullptr) {
    if (!mm2sends::plan_at(model, result, session, plan, dropped)) return;
    known = &plan;
  }
  if (known->error.empty()) second_plugout(known->aux_tracks, {});
}

}  // namespace

std::vector<std::int64_t> project_tracks(const RppFlat& project) {
  std::vector<std::int64_t> tracks;
  if (project.root < 0 || static_cast<std::size_t>(project.root) >= project.sections.size())
    return tracks;
  for (const std::int64_t c : project.sections[static_cast<std::size_t>(project.root)].children)
    if (project.sections[static_cast<std::size_t>(c)].name == "TRACK") tracks.push_back(c);
  return tracks;
}

void read_receives(const RppFlat& project, const std::vector<std::int64_t>& tracks,
                   PlugsPass& pass) {
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::int32_t t = static_cast<std::int32_t>(i + 1);
    for (const std::vector<std::string>& line :
         project.sections[static_cast<std::size_t>(tracks[i])].lines) {
      // A receive whose source is no number is left out (the sends element names it).
      double source = 0;
      if (line.size() < 3 || line[0] != "AUXRECV" || !compat::parse_finite_float(line[1], source))
        continue;
      const std::int32_t s = static_cast<std::int32_t>(std::clamp(source, -2.0e9, 2.0e9)) + 1;
      pass.receives_from[s].emplace_back(t, line[2]);
      if (line[2] != "0") pass.early_sources.insert(s);
    }
  }
}

std::vector<bool> folder_flags(const RppFlat& project, const std::vector<std::int64_t>& tracks) {
  std::vector<bool> flags(tracks.size(), false);
  double depth = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    std::vector<std::string> args;
    double a = 0, b = 0;
    if (project.sections[static_cast<std::size_t>(tracks[i])].line_args("ISBUS", args) &&
        args.size() >= 2 && compat::parse_finite_float(args[0], a) &&
        compat::parse_finite_float(args[1], b)) {
      if (a == 1 && b > 0) depth += 1;
      else if (a == 2 && b < 0) depth = std::max(0.0, depth + b);
    }
    if (i + 1 < flags.size()) flags[i + 1] = depth >= 1;
  }
  return flags;
}

std::set<std::string> layer_track_names(const std::vector<std::string>& notes,
                                        const std::vector<std::string>& written_names) {
  std::set<std::string> names;
  for (const std::string& note : notes) {
    if (note.compare(0, kLayerNote.size(), kLayerNote) != 0 ||
        note.find("LAYER track") == std::string::npos)
      continue;
    for (const std::string& name : written_names) {
      const std::string after = compat::repr_os_str(name) + ", ";
      if (note.compare(kLayerNote.size(), after.size(), after) == 0) names.insert(name);
    }
  }
  return names;
}

bool write_plugins(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts,
                   ProbeTables* probe) {
  sysutil::TimedStage stage("mm2plugs:write_plugins");
  PlugsPass pass;
  pass.record = &result;
  if (!build_library(model, session, opts, pass.library, notes)) {
    if (probe == nullptr) no_instrument_written(model, session, result, nullptr);
    return true;
  }

  const auto held_lines = shared_lines(pass.library.project_text);
  const std::vector<std::string>& lines = *held_lines;
  pass.written_names = track_names(lines);
  pass.widths = track_widths_from_steps(result);
  pass.made_auxes = mmsends::made_aux_tracks(model, result, session);
  std::string dropped;
  pass.sends_ok = mm2sends::plan_at(model, result, session, pass.sends_plan, dropped);
  if (pass.sends_ok && pass.sends_plan.error.empty() && pass.sends_plan.key_pairs_ready) {
    std::vector<TrackScan> rows;
    mmsends::scan_tracks(lines, rows);
    pass.key_plan = sends_key_plan(pass.sends_plan, rows);
  }
  pass.layer_tracks = layer_track_names(notes, pass.written_names);
  dropped.clear();
  pass.faders_ok = mmfader::read_tracks_cached(model, pass.faders, dropped);
  if (!pass.faders_ok) pass.faders = mmfader::FaderFacts{};
  dropped.clear();
  pass.auto_ok = mm2auto::auto_plan(model, session, result, pass.auto_plan, dropped, false);

  // From the master chain to the keys, a value of the project that cannot be read ends the
  // element with one note and nothing written; the pass goes on.
  std::optional<std::int32_t> trimmed;
  try {
    trimmed = master_phase(pass, model, notes);
    pass.tracks = project_tracks(*pass.library.project);
    read_receives(*pass.library.project, pass.tracks, pass);
    pass.in_folder = folder_flags(*pass.library.project, pass.tracks);
    widen_fields(pass);
    plan_tracks(pass);
    decide_chains(pass, track_chain);
    keys_and_send_lines(pass);
  } catch (const mmmidi::Stop& e) {
    notes.push_back("Plug-ins NOT WRITTEN: faltrix refuses the project here (" + e.message + ")");
    if (probe == nullptr) master_level_lost(trimmed, notes);
    if (pass.sends_ok && probe == nullptr) no_instrument_written(model, session, result, &pass.sends_plan);
    return true;
  } catch (const ex::Crash& e) {
    notes.push_back("Plug-ins NOT WRITTEN: faltrix stops on the project here (" + e.message + ")");
    if (probe == nullptr) master_level_lost(trimmed, notes);
    if (pass.sends_ok && probe == nullptr) no_instrument_written(model, session, result, &pass.sends_plan);
    return true;
  }

  if (probe != nullptr) {
    fill_probe_tables(pass.results, *probe);
    return true;
  }
  bool written = false;
  if (!write_request(pass, session, notes, error, result, opts, written)) return false;
  if (!written) return true;
  return midi_outputs_and_knobs(pass, session, notes, error, result);
}

}  // namespace korrin::mm2plugs
