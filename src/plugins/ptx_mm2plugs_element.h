// Module mm2plugs_element: the plug-ins element of a conversion pass (`write_plugins`). It
// builds the pass's plug-in library, reads the plans the chains depend on (sends, faders,
// automation), the project's receives and folders, then runs its phases in a fixed order: the
// master chain, every track's plan and decision (mm2plugs_decide), the keys and send lines, the
// insert request with its one insert step, the library notes and the graded lines
// (mm2plugs_request), the plug-in outputs, and the MIDI outputs and the knobs of widened tracks.
//
// PlugsPass is the state of one call, filled by the set-up and read by the later phases; none
// of it outlives the call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "record/ptx_runrecord.h"
#include "automation/ptx_autoplan.h"
#include "mix/ptx_mmfader.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_mm2plugs_probe.h"
#include "plugins/ptx_plugkeys.h"
#include "routing/ptx_mmsends.h"
#include "record/ptx_steplist.h"

namespace korrin::mm2plugs {

// A note of the pass to rewrite (replacement set) or remove (replacement empty) once the chain
// of the track numbered `number` is written: each note that begins with `prefix` and, when
// `contains` is not empty, holds it.
struct NoteEdit {
  std::int32_t number = 0;
  std::string prefix;
  std::string contains;
  std::string replacement;
  // The Trims the edit stands for: it is made only when the chain asks this many active
  // inserts of that name.
  std::string trim;
  std::size_t trim_count = 0;
};

struct PlugsPass {
  PlugLibrary library;
  const mm2ptx::ClipResult* record = nullptr;
  std::vector<std::string> written_names;  // the project's written track names, in order
  TrackWidths widths;
  std::vector<std::pair<std::int64_t, std::string>> made_auxes;  // (track number, aux name)
  SendsPlan sends_plan;
  bool sends_ok = false;
  std::optional<SendsKeyPlan> key_plan;
  std::set<std::string> layer_tracks;
  mmfader::FaderFacts faders;
  bool faders_ok = false;
  AutoPlan auto_plan;
  bool auto_ok = false;
  // The master chain: its insert requests, whether it was planned, and its plug-in count.
  std::vector<InsertRequest> master_requests;
  bool master_ok = false;
  std::int64_t master_plugin_count = 0;
  std::vector<std::int64_t> tracks;  // flat indices of the project's TRACK sections
  std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::string>>> receives_from;
  std::set<std::int32_t> early_sources;
  std::vector<bool> in_folder;
  std::set<std::string> widen_names;
  std::vector<ChainPlan> plans;
  std::vector<ChainResult> results;
  std::vector<NoteEdit> note_edits;
};

// The plug-ins element. True: the pass goes on (also when nothing was written); false: the
// pass ends with the error text set. With probe tables (the widen probe's run on copies) the
// element fills them after the keys and send lines and returns, writing nothing.
bool write_plugins(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result, const mm2ptx::ClipOpts& opts,
                   ProbeTables* probe = nullptr);

// The TRACK sections among the root's children, in order (flat indices).
std::vector<std::int64_t> project_tracks(const RppFlat& project);
// Each track's AUXRECV lines by the track they take from (REAPER counts sources from 0), and
// the sources of the receives whose mode is not "0". mmmidi::Stop for a source that is not a
// number.
void read_receives(const RppFlat& project, const std::vector<std::int64_t>& tracks,
                   PlugsPass& pass);
// Whether each track sits inside a REAPER folder, by the ISBUS lines of the tracks before it.
std::vector<bool> folder_flags(const RppFlat& project, const std::vector<std::int64_t>& tracks);
// The written track names whose clips a clips note puts on LAYER tracks.
std::set<std::string> layer_track_names(const std::vector<std::string>& notes,
                                        const std::vector<std::string>& written_names);

}  // namespace korrin::mm2plugs
