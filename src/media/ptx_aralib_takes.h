// Module aralib, the take decisions: whether a REAPER take's Melodyne or SpectraLayers edits can
// be carried into the session, under which ARA source id and for which source file, and the two
// small helpers the ARA records use for SpectraLayers archives and stereo file entries.
//
// A take carries such edits when the plug-in sits alone in the take's chain as an ARA
// extension and the project's own ARA data names the take's source. The clips element asks
// melodyne_take or spectralayers_take for each take before anything is written; their answer
// is true with the id and path, or false with the reason the take's effects are not written
// (empty when the chain holds no Melodyne at all). Neither throws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin::aralib {

// The clip's facts the decisions read.
struct TakeClip {
  std::string source_path;  // the item's source file, resolved
  std::string aramod;       // the first value of the take's ARAMOD line, empty when none
  std::string take_guid;    // the take's GUID text
};

// The take's effect chain.
struct TakeChain {
  std::vector<std::string> effect_names;  // e.g. "Melodyne (Celemony)", one per effect
  bool has_bypass = false;                // the chain has bypass values
  std::vector<std::string> bypass;        // the bypassed flag, then the offline flag ("0": off)
};

// Melodyne: true with the ARA source id and the source file's path, or false with the reason
// (empty when no effect is Melodyne). The sources map upper-case ids to source file paths.
// FALTRIX_ARAPOOL "0" refuses pooled edits.
bool melodyne_take(const TakeClip& clip, const TakeChain& chain, std::string_view ara_data,
                   const std::map<std::string, std::string>& sources, std::string& id,
                   std::string& path, std::string& reason);

// SpectraLayers: the same contract; the sources are keyed by source file path.
bool spectralayers_take(const TakeClip& clip, const TakeChain& chain, std::string_view ara_data,
                        const std::map<std::string, std::string>& sources, std::string& id,
                        std::string& path, std::string& reason);

// The SpectraLayers archive re-labelled from the source name it carries (old_name) to
// new_name, the payload length following. Throws ex::Refuse when the archive does not have the
// form SpectraLayers writes or does not carry old_name.
Bytes spectralayers_archive(std::string_view archive, std::string_view old_name,
                            std::string_view new_name);

// The (channel suffix, file name) pairs an ARA file entry stands for: ("L", name + ".L") and
// ("R", name + ".R") for a two-channel entry, which the session holds as two mono files; else
// ("", name).
std::vector<std::pair<std::string, std::string>> ara_lr_names(std::string_view name,
                                                              std::uint64_t channels);

}  // namespace korrin::aralib
