// Test support: rate conversions of files held in memory. The whole-file conversion (the file
// read, resampled as one signal, written back) is what every copy converted a piece at a time
// must equal byte for byte; the held one runs RateConversion on bytes in memory into bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/ptx_compat.h"

namespace korrin::testing {

struct HeldConversion {
  Bytes bytes;                    // the converted file
  std::uint64_t frames = 0;       // the frames it holds
  std::uint64_t source_rate = 0;  // the source's rate
};

// RateConversion of the bytes; its refusals (sr::Bad) and errors (ex::Crash) pass through.
HeldConversion convert_held(std::string_view bytes, std::string_view name, std::uint64_t target);

// read_audio_file, resample at the target rate and write_audio_file in the source's format.
Bytes whole_conversion(std::string_view source, std::uint64_t target);

}  // namespace korrin::testing
