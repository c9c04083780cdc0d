// Module mm2ptx, track planners: what the layer and FX plans share (private to the module).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "project/ptx_rppflat.h"

namespace korrin::mm2ptx::trackplans {

// The project's tracks as both planners read them: the flat form, the TRACK sections below
// the root in order, and the track names; only the first min(sections, names) are planned.
struct ProjectTracks {
  std::shared_ptr<const RppFlat> flat;  // the parse cache's form, shared
  std::vector<const RppSection*> tracks;
  std::vector<std::string> names;
  std::size_t planned() const {
    return tracks.size() < names.size() ? tracks.size() : names.size();
  }
};

// False when the model does not render to REAPER text or the text does not parse.
bool read_project_tracks(std::string_view model_text, ProjectTracks& out);

// The track-name overrides as they stand now (they enter the planners' cache keys, since the
// names the plans are keyed by depend on them).
std::map<std::uint64_t, std::string> name_overrides();

// The child sections of a section, in order.
std::vector<const RppSection*> child_sections(const RppFlat& flat, const RppSection& section);
// True when one of the section's lines begins with the keyword.
bool has_line(const RppSection& section, std::string_view keyword);
// True when the name ends in ENV, ENV2 or ENV3 (an envelope's section).
bool is_envelope_name(std::string_view name);
// True for the names of the plug-in sections of a chain.
bool is_plugin_section(std::string_view name);

// The integer part (toward zero) of a finite number text; false when the text is not one.
bool int_of(std::string_view text, double& out);

// The folder facts of a track's ISBUS line: a (its first argument as an integer, 0 when absent
// or not a number) and the folder depth after the track, from the depth before it.
struct FolderStep {
  double a = 0;
  std::int64_t depth_after = 0;
};
FolderStep folder_step(const RppSection& track, std::int64_t depth);

}  // namespace korrin::mm2ptx::trackplans
