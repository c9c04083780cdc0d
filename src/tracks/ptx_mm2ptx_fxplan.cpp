// Module mm2ptx, the FX-track plan: the project tracks without items whose chain holds
// plug-ins, which the clips element writes as empty tracks so the plug-ins element has a
// track to put the chain on.
//
// Such a track carries nothing but its chain and its mix, so it is planned only where the
// empty track loses nothing: no folder, no receives, and no envelope but the volume, pan and
// mute ones that the automation element writes on any track.
#include "runtime/ptx_compat.h"
#include "tracks/ptx_mm2ptx_trackplans.h"
#include "tracks/ptx_mm2ptx_trackplans_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {
using trackplans::child_sections;
using trackplans::has_line;

constexpr const char* kLabel = "track %lu ";
constexpr const char* kDefaultName = "Track %lu";
constexpr std::int32_t kEffects = 1;
constexpr std::int32_t kInstrument = 2;

constexpr const char* const kInstrumentKinds[] = {"VSTi", "VST3i", "CLAPi", "AUi",
                                                  "LV2i", "DXi",   nullptr};
constexpr const char* const kAllowedEnvelopes[] = {"VOLENV2",    "PANENV2", "DUALPANENVL",
                                                   "DUALPANENV", "MUTEENV", nullptr};

// The track's record when it is an FX track at the folder depth before it.
bool fx_track(const RppFlat& flat, const RppSection& track, std::int64_t depth, FxTrack& out) {
  const std::vector<const RppSection*> children = child_sections(flat, track);
  if (children.empty() || has_line(track, "AUXRECV")) return false;
  std::int32_t plugins = 0;
  bool instrument = false;
  for (const RppSection* child : children) {
    if (child->name == "ITEM") return false;
    if (child->name == "FXCHAIN") {
      for (const RppSection* fx : child_sections(flat, *child)) {
        if (!trackplans::is_plugin_section(fx->name)) continue;
        ++plugins;
        if (!fx->args.empty() &&
            compat::in_list(kInstrumentKinds, compat::before_colon(fx->args[0])))
          instrument = true;
      }
    } else if (has_line(*child, "PT")) {
      std::vector<std::string> act;
      const bool switched_off = child->line_args("ACT", act) && !act.empty() && act[0] == "0";
      const bool allowed = !switched_off && compat::in_list(kAllowedEnvelopes, child->name);
      if (!allowed && trackplans::is_envelope_name(child->name)) return false;
    }
  }
  if (depth > 0 || plugins == 0) return false;
  out.kind = instrument ? kInstrument : kEffects;
  out.plugins = plugins;
  return true;
}

std::string display_name(const RppSection& track, std::uint64_t number) {
  std::vector<std::string> args;
  if (track.line_args("NAME", args) && !args.empty() && !args[0].empty()) return args[0];
  return compat::format(kDefaultName, number);
}

FxPlan make_fx_plan(std::string_view model_text) {
  FxPlan plan;
  trackplans::ProjectTracks project;
  if (!trackplans::read_project_tracks(model_text, project)) return plan;
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < project.planned(); ++i) {
    const RppSection& track = *project.tracks[i];
    const trackplans::FolderStep folder = trackplans::folder_step(track, depth);
    FxTrack record;
    if (folder.a != 1 && fx_track(*project.flat, track, depth, record)) {
      const std::uint64_t number = i + 1;
      record.label =
          compat::format(kLabel, number) + compat::repr_os_str(display_name(track, number));
      plan[project.names[i]] = record;
    }
    depth = folder.depth_after;
  }
  return plan;
}

struct FxKey {
  bool enabled = true;
  std::map<std::uint64_t, std::string> overrides;
  bool operator==(const FxKey&) const = default;
};
}  // namespace

const FxPlan& plan_fx_tracks(std::string_view model_text, bool enabled) {
  static compat::OneEntryCache<FxPlan, FxKey> cache;
  const FxKey key{enabled, trackplans::name_overrides()};
  return cache.get(model_text, key, [&] { return enabled ? make_fx_plan(model_text) : FxPlan(); });
}

const FxPlan& plan_fx_tracks(std::string_view model_text) {
  return plan_fx_tracks(model_text, !sysutil::env_is_zero("FALTRIX_FXTRACK"));
}

}  // namespace korrin::mm2ptx
