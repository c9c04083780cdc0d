// Module mm2ptx, track planners: the reading both plans share.
#include "tracks/ptx_mm2ptx_trackplans.h"

#include <cmath>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_mm2ptx_trackplans_internal.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpptracks.h"

namespace korrin::mm2ptx::trackplans {

namespace {
constexpr std::string_view kTrack = "TRACK";
constexpr const char* const kPluginSections[] = {"VST", "JS",  "AU",           "CLAP",
                                                 "DX",  "LV2", "VIDEO_EFFECT", nullptr};
}  // namespace

bool read_project_tracks(std::string_view model_text, ProjectTracks& out) {
  // Starting from an empty result means a failed read leaves no tracks from an earlier call.
  out = ProjectTracks();
  std::string rpp;
  std::string error;
  if (!mm2rpp(model_text, rpp, error, nullptr)) return false;
  if (!mmmidi::parse_shared(rpp, out.flat, error)) {
    out = ProjectTracks();
    return false;
  }
  const RppSection& root = out.flat->sections[static_cast<std::size_t>(out.flat->root)];
  // Only direct children of the root count as tracks. The pointers aim into the sections of
  // out.flat, so they are usable only as long as it is held.
  for (const RppSection* child : child_sections(*out.flat, root))
    if (child->name == kTrack) out.tracks.push_back(child);
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  // Planners pair names[i] with tracks[i], so both lists must follow the same track order.
  out.names = track_names(lines);
  return true;
}

std::map<std::uint64_t, std::string> name_overrides() { return track_name_overrides(); }

std::vector<const RppSection*> child_sections(const RppFlat& flat, const RppSection& section) {
  std::vector<const RppSection*> out;
  out.reserve(section.children.size());
  for (std::int64_t index : section.children)
    out.push_back(&flat.sections[static_cast<std::size_t>(index)]);
  return out;
}

// Looks at the section's own lines only, not those of nested sections, and the first token must
// match exactly.
bool has_line(const RppSection& section, std::string_view keyword) {
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty() && line.front() == keyword) return true;
  return false;
}

// Goes by suffix alone: "VOLENV2" matches, but "DUALPANENVL" does not.
bool is_envelope_name(std::string_view name) {
  return compat::ends_with(name, "ENV") || compat::ends_with(name, "ENV2") ||
         compat::ends_with(name, "ENV3");
}

bool is_plugin_section(std::string_view name) { return compat::in_list(kPluginSections, name); }

// Truncates toward zero, so "1.9" gives 1 and "-1.9" gives -1. On failure out keeps its old value.
bool int_of(std::string_view text, double& out) {
  double value = 0;
  if (!compat::parse_finite_float(text, value)) return false;
  // Kept as a double: a project may write any magnitude, and only comparisons follow.
  out = std::trunc(value);
  if (out == 0) out = 0;  // no negative zero
  return true;
}

// The depth passed in is the one before this track; callers hand depth_after to the next track.
FolderStep folder_step(const RppSection& track, std::int64_t depth) {
  FolderStep step;
  step.depth_after = depth;
  std::vector<std::string> args;
  if (!track.line_args("ISBUS", args) || args.empty()) return step;
  if (!int_of(args[0], step.a)) step.a = 0;
  double b = 0;
  // A missing or unreadable second argument leaves the depth alone but still returns step.a, so
  // the track counts as a folder track.
  if (args.size() < 2 || !int_of(args[1], b)) return step;
  // A folder start adds one level however large b is.
  if (step.a == 1 && b > 0) {
    step.depth_after = depth + 1;
  } else if (step.a == 2 && b < 0) {
    // depth + b lies below depth; at least 0, so it converts exactly.
    const double after = static_cast<double>(depth) + b;
    // Closing more levels than are open stops at 0: depth 1 with b = -3 gives 0, so the next
    // folder start counts from 0 again.
    step.depth_after = after <= 0 ? 0 : static_cast<std::int64_t>(after);
  }
  return step;
}

}  // namespace korrin::mm2ptx::trackplans
