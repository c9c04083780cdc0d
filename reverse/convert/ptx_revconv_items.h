// Module revconv (audio items): one REAPER `<ITEM` block per audio clip of a track, first the
// clips of its main playlist, then those of each alternate-playlist lane in lane order: the
// item's place, sync point, fades, mute and lock, source offset, lane position, play rate and
// pitch, take name, stretch markers, take volume, pan and polarity, its audio file and its take
// FX. A fade whose shape REAPER's fades cannot make is left to the take's volume envelope.
//
// The item counter of the writing stage numbers the items of the whole conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "base/ptx_revconv_records.h"

namespace korrin {

// Per track: how often each colour index occurs among its clips of one audio file, and among
// the clips of one alternate lane.
struct RevItemColourStats {
  std::map<std::pair<std::string, int>, int> by_file;  // (file name, colour index)
  std::map<std::pair<int, int>, int> by_lane;          // (lane above 0, colour index)
};

// Which fades of an item its take volume envelope draws (their item fades are written empty).
struct RevItemFades {
  bool in_envelope = false;
  bool out_envelope = false;
};

// What the item writer reads besides the clip, and the parts of an item other writers own. A
// part left empty writes nothing; without `find_media` a file is taken from the audio folder.
// The driver empties it with `reset_item_writing` before each conversion.
struct RevItemWriting {
  // Elastic Audio plug-in name by track name.
  std::map<std::string, std::string> elastic_names;
  // The path of a clip's audio file from its file name.
  std::function<std::string(const std::string& file_name)> find_media;
  // The item's `<PROTOOLS` blocks (middle-model output only).
  std::function<void(std::string& out, const RevClip& clip, int lane)> protools_blocks;
  // The item's COLOR line.
  std::function<void(std::string& out, const RevTrack& track, const RevClip& clip, int lane,
                     const RevItemColourStats& stats)>
      colour_line;
  // The take's `<VOLENV` from the clip gain and the fades it draws.
  std::function<void(std::string& out, const RevClip& clip, const RevItemFades& fades)>
      take_envelope;
  // The Melodyne take's GUID and ARAMOD lines, and its take-FX entry.
  std::function<std::string(const RevClip& clip, std::int64_t item)> melodyne_lines;
  std::function<std::string(const RevClip& clip, std::int64_t item)> melodyne_fx_entry;
  // The `<TAKEFX` text of the clip's Clip Effects, from a GUID seed; `panned` when the take pan
  // is not 0.
  std::function<std::string(const RevClip& clip, std::uint32_t seed, bool panned)> clip_effects;
};

namespace revconv {

RevItemWriting& item_writing();
void reset_item_writing();

// The path written for an audio file: `find_media` of it, else the audio folder + "/" + name.
std::string media_path(const std::string& file_name);
// The path as the FILE line holds it: a relative path made whole against the current folder.
std::string written_media_path(const std::string& path);

// Appends one `<ITEM` block per audio clip of the track, main playlist first, then its lanes.
void write_audio_items(std::string& out, const RevTrack& track);

}  // namespace revconv
}  // namespace korrin
