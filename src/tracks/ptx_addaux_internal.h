// Module addaux, private: the frame of the aux track and of its near twin the master fader
// track (module addmaster), which differ only in their template, their seed word, their strip's
// index entry, the fader and two log lines. Not for other modules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addaux_detail {

// What one run is asked for.
struct FamilyRequest {
  bool master = false;
  std::int32_t channels = 2;  // aux only
  std::int32_t fader = 0;     // master only, tenths of a dB
  // The master's table (STEREO_ENTRY and the five block records), read by the run itself.
  std::span<const TemplateRecord> master_table;
};

// What the run made.
struct FamilyResult {
  Bytes out;
  std::uint32_t index = 0;
  Bytes track_id;
  std::vector<Bytes> guids;
  std::vector<std::string> log;
  std::string template_name;
  std::uint64_t blocks_in = 0;
  std::uint64_t blocks_added = 0;
};

FamilyResult add_family_track(const Bytes& in, const Bytes& name, const FamilyRequest& request);

}  // namespace korrin::addaux_detail
