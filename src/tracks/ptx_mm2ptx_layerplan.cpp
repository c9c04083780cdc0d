// Module mm2ptx, the layer plan: whether the clips element may write layer tracks for each
// project track, and the marks that tell it how to sum them.
//
// A layer track is a copy of its track, so everything else the track carries (folders,
// plug-ins, polarity, routing, envelopes, groups, MIDI) would have to be copied with it; the
// reasons name the first of these that an element cannot copy yet. The sum marks are apart
// from the reasons: a track whose layers are summed on an aux track keeps its chain and its
// routing on the aux, so plug-ins, sends and most envelopes do not stop the sum.
#include <cmath>
#include <set>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_mm2ptx_trackplans.h"
#include "tracks/ptx_mm2ptx_trackplans_internal.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mm2ptx {

namespace {
using trackplans::child_sections;
using trackplans::has_line;
using trackplans::int_of;

constexpr const char* kNotWritten = "layer tracks are not written where ";
constexpr const char* kCopy = " (faltrix's layer track is a copy of its track; ";

// The reasons in the order they are tried: what the track has, then why the copy lacks it.
struct Reason {
  const char* what;
  const char* why;
};
constexpr Reason kFolder = {"it is in a folder, or opens or closes one",
                            "the folders do not take one yet)"};
constexpr Reason kPlugins = {
    "its chain holds plug-ins",
    "the plug-ins element does not write one yet: faltrix puts the chain on each, or sums the "
    "layers on an aux track)"};
constexpr Reason kPolarity = {"its polarity is flipped",
                              "the plug-ins element's Trim for it does not go on one yet)"};
constexpr Reason kReceives = {"it takes receives", "the sends element does not write one yet)"};
constexpr Reason kSends = {
    "it sends to another track",
    "the sends element does not write one yet: faltrix sends from each layer track as from the "
    "track)"};
constexpr Reason kHardware = {"it has hardware outputs",
                              "the sends element does not write one yet)"};
constexpr Reason kMasterSend = {"its master send is off",
                                "the sends element does not write one yet)"};
constexpr Reason kEnvelopes = {"it has envelopes",
                               "the automation element does not write one yet)"};
constexpr Reason kGroup = {"it is in a group", "the groups element does not write one yet)"};
constexpr Reason kMidi = {"it holds MIDI items", "the MIDI step does not write one yet)"};

constexpr const char* kStereoPart =
    "\001layer tracks are not written where a part is stereo and its pan is off "
    "center or its pan mode is stereo pan or dual pan (faltrix's layer track is a copy of its "
    "track, and builds a stereo one's pan from two mono aux tracks: FALTRIX_LAYERBAL=0)";

constexpr const char* kBeatsKey = "\001beats ";
constexpr const char* kSumKey = "\002sum ";
constexpr const char* kNewKey = "\003new ";
constexpr const char* kRecvKey = "\003recv ";
constexpr const char* kStpanKey = "\003stpan ";
constexpr const char* kMovpanKey = "\003movpan ";
constexpr const char* kMark = "1";

constexpr double kCentre = 1e-9;      // a pan or width within this of its rest is at rest
constexpr double kPointScale = 1e9;   // envelope values are compared at this resolution
constexpr double kStereoPanMode = 5;  // REAPER's stereo pan
constexpr double kDualPanMode = 6;    // REAPER's dual pan
constexpr double kBalanceMode = 3;    // REAPER's default balance, also when PANMODE is absent
constexpr std::size_t kReceiveTokens = 10;
constexpr std::size_t kReceiveModeToken = 8;

// The facts of one track section that the reasons and the sum conditions read.
struct TrackFacts {
  trackplans::FolderStep folder;
  bool receives = false;
  bool hardware = false;
  bool plugins = false;
  bool midi = false;
  bool envelopes = false;
  bool grouped = false;
  bool master_send_off = false;
  bool polarity = false;
  bool beats = false;
  bool pan_mode_read = false;
  double pan_mode = kBalanceMode;
  double pan = 0;
  double width = -1;   // VOLPAN's fourth argument
  double pan_law = 1;  // VOLPAN's fifth argument
};

bool first_arg_is(const RppSection& track, std::string_view keyword, std::string_view value) {
  std::vector<std::string> args;
  return track.line_args(keyword, args) && !args.empty() && args[0] == value;
}

// The VOLPAN argument at the index as a number; the default when absent or not a number.
double volpan_arg(const std::vector<std::string>& args, std::size_t index, double fallback) {
  double value = 0;
  return index < args.size() && compat::parse_finite_float(args[index], value) ? value : fallback;
}

TrackFacts read_facts(const RppFlat& flat, const RppSection& track, std::int64_t depth) {
  TrackFacts f;
  f.folder = trackplans::folder_step(track, depth);
  f.receives = has_line(track, "AUXRECV");
  f.hardware = has_line(track, "HWOUT");
  for (const RppSection* child : child_sections(flat, track)) {
    if (child->name == "FXCHAIN") {
      for (const RppSection* fx : child_sections(flat, *child))
        if (trackplans::is_plugin_section(fx->name)) f.plugins = true;
    } else if (child->name == "ITEM") {
      for (const RppSection* source : child_sections(flat, *child))
        if (source->name == "SOURCE" && !source->args.empty() &&
            (source->args[0] == "MIDI" || source->args[0] == "MIDIPOOL"))
          f.midi = true;
    }
    if (trackplans::is_envelope_name(child->name) && has_line(*child, "PT")) f.envelopes = true;
  }
  std::vector<std::string> args;
  if (track.line_args("GROUP_FLAGS", args))
    for (const std::string& arg : args)
      if (arg != "0") f.grouped = true;
  f.master_send_off = first_arg_is(track, "MAINSEND", "0");
  if (track.line_args("IPHASE", args) && !args.empty() && args[0] != "0") f.polarity = true;
  f.beats = first_arg_is(track, "BEAT", "1") || first_arg_is(track, "BEAT", "2");
  if (track.line_args("PANMODE", args) && !args.empty() && int_of(args[0], f.pan_mode))
    f.pan_mode_read = true;
  else
    f.pan_mode = kBalanceMode;
  if (track.line_args("VOLPAN", args)) {
    f.pan = volpan_arg(args, 1, 0);
    f.width = volpan_arg(args, 3, -1);
    f.pan_law = volpan_arg(args, 4, 1);
  }
  return f;
}

// The 0-based indexes of the tracks some track receives from: the first argument of every
// AUXRECV line of every track. Values that are not finite numbers name no track.
std::set<double> send_sources(const std::vector<const RppSection*>& tracks) {
  std::set<double> sources;
  for (const RppSection* track : tracks) {
    for (const std::vector<std::string>& line : track->lines) {
      if (line.size() < 2 || line.front() != "AUXRECV") continue;
      double value = 0;
      if (compat::parse_float(line[1], value) && std::isfinite(value)) {
        value = std::trunc(value);
        sources.insert(value == 0 ? 0.0 : value);
      }
    }
  }
  return sources;
}

const Reason* first_reason(const TrackFacts& f, std::int64_t depth, bool sends) {
  if (f.folder.a != 0 || depth > 0) return &kFolder;
  if (f.plugins) return &kPlugins;
  if (f.polarity) return &kPolarity;
  if (f.receives) return &kReceives;
  if (sends) return &kSends;
  if (f.hardware) return &kHardware;
  if (f.master_send_off) return &kMasterSend;
  if (f.envelopes) return &kEnvelopes;
  if (f.grouped) return &kGroup;
  if (f.midi) return &kMidi;
  return nullptr;
}

bool has_high_byte(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The pan test of the track's envelopes: false when one stops the sum. A moving pan envelope
// that passes sets the flag.
bool pan_test(const RppFlat& flat, const RppSection& track, const TrackFacts& f,
              std::string_view name, const LayerSwitches& sw, bool& moving) {
  moving = false;
  for (const RppSection* env : child_sections(flat, track)) {
    if (!has_line(*env, "PT")) continue;
    std::vector<std::string> act;
    double active = 0;
    if (env->line_args("ACT", act) && !act.empty() && compat::parse_float(act[0], active) &&
        std::isfinite(active) && std::trunc(active) == 0)
      continue;
    if (env->name == "DUALPANENV" || env->name == "DUALPANENVL") return false;
    if (env->name == "WIDTHENV2") {
      if (f.pan_mode_read && f.pan_mode == kStereoPanMode) return false;
    } else if (env->name == "PANENV2") {
      if (f.pan_mode_read && f.pan_mode != kBalanceMode) return false;
      std::set<double> values;
      for (const std::vector<std::string>& line : env->lines) {
        double value = 0;
        if (line.size() >= 3 && line.front() == "PT" && compat::parse_finite_float(line[2], value))
          values.insert(compat::round_half_even(value * kPointScale));
      }
      if (values.size() == 1 && !sw.flatpan_off) continue;
      if (values.empty() || has_high_byte(name) || sw.movpan_off || sw.flatpan_off) return false;
      moving = true;
    }
  }
  return true;
}

// Every AUXRECV line of the track is long enough and its mode token is not -1.
bool receive_test(const RppSection& track) {
  for (const std::vector<std::string>& line : track.lines) {
    if (line.empty() || line.front() != "AUXRECV") continue;
    if (line.size() < kReceiveTokens || line[kReceiveModeToken] == "-1") return false;
  }
  return true;
}

LayerPlan make_layer_plan(std::string_view model_text, const LayerSwitches& sw) {
  LayerPlan plan;
  trackplans::ProjectTracks project;
  if (!trackplans::read_project_tracks(model_text, project)) return plan;
  const std::set<double> sources = send_sources(project.tracks);
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < project.planned(); ++i) {
    const RppSection& track = *project.tracks[i];
    const std::string& name = project.names[i];
    const TrackFacts f = read_facts(*project.flat, track, depth);
    const bool sends = sources.count(static_cast<double>(i)) != 0;
    const Reason* reason = first_reason(f, depth, sends);
    if (f.beats) plan[kBeatsKey + name] = kMark;

    bool moving = false;
    const bool pan_ok = pan_test(*project.flat, track, f, name, sw, moving);
    const bool receives_ok = !f.receives || (!sw.recv_off && !sw.all_off && receive_test(track));
    const bool sum = (!sw.all_off || f.plugins) && depth <= 0 && f.folder.a == 0 && !f.polarity &&
                     receives_ok && !f.hardware && pan_ok && !f.grouped && !f.midi;
    const bool off_centre = std::fabs(f.pan) > kCentre;
    if (sum) {
      plan[kSumKey + name] = kMark;
      if (!f.plugins) plan[kNewKey + name] = kMark;
      if (f.receives) plan[kRecvKey + name] = kMark;
      if (f.pan_mode == kStereoPanMode || (f.pan_mode == kBalanceMode && off_centre))
        plan[kStpanKey + name] = kMark;
      if (moving) plan[kMovpanKey + name] = kMark;
    }

    if (reason != nullptr) {
      plan[name] = std::string(kNotWritten) + reason->what + kCopy + reason->why;
    } else if (sw.bal_off && (off_centre || std::fabs(f.width + 1) > kCentre ||
                              std::fabs(f.pan_law - 1) > kCentre || f.pan_mode == kStereoPanMode ||
                              f.pan_mode == kDualPanMode)) {
      plan[name] = kStereoPart;
    }
    depth = f.folder.depth_after;
  }
  return plan;
}

struct LayerKey {
  LayerSwitches switches;
  std::map<std::uint64_t, std::string> overrides;
  bool operator==(const LayerKey&) const = default;
};
}  // namespace

LayerSwitches layer_switches() {
  LayerSwitches sw;
  sw.all_off = sysutil::env_is_zero("FALTRIX_LAYERALL");
  sw.recv_off = sysutil::env_is_zero("FALTRIX_LAYERRECV");
  sw.flatpan_off = sysutil::env_is_zero("FALTRIX_LAYERFLATPAN");
  sw.movpan_off = sysutil::env_is_zero("FALTRIX_LAYERMOVPAN");
  sw.bal_off = sysutil::env_is_zero("FALTRIX_LAYERBAL");
  return sw;
}

const LayerPlan& plan_layer_tracks(std::string_view model_text, const LayerSwitches& switches) {
  static compat::OneEntryCache<LayerPlan, LayerKey> cache;
  const LayerKey key{switches, trackplans::name_overrides()};
  return cache.get(model_text, key, [&] { return make_layer_plan(model_text, switches); });
}

const LayerPlan& plan_layer_tracks(std::string_view model_text) {
  return plan_layer_tracks(model_text, layer_switches());
}

}  // namespace korrin::mm2ptx
