// The path resolver the video planner is handed: it turns a video item's file text into the
// path the conversion reads. The clips element hands in its own (mm2ptx::CR), so that video
// files resolve exactly as the audio files of items do.
#pragma once

#include <string>
#include <string_view>

namespace korrin::mm2ptx::mmvideo {

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The path of the file text.
  virtual std::string resolve(std::string_view file) const = 0;
};

}  // namespace korrin::mm2ptx::mmvideo
