// Module revconv: the writing stage: the output file chosen, the project head, every track
// block, the end of the project, the post-write patches and the middle-model output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ptx_revconv_records.h"
#include "convert/ptx_revoptions.h"

namespace korrin {

// The session timecode as written.
struct RevTimecode {
  int fps = 30;
  std::string rate_name = "30";
  std::string long_name;     // empty: none
  std::string nominal_name;  // empty: none
  int64_t start_frames = 0;
  bool drop_frame = false;
  double offset_seconds = 0;
  int table_row = -1;
  bool written = false;
  bool thirty_drop = false;
};

// One written track: its name and its position in the Pro Tools track list.
struct RevWrittenTrack {
  std::string name;
  int list_position = 0;
};
using RevWrittenTracks = std::vector<RevWrittenTrack>;

struct RevWriting {
  std::string output_path;
  bool model_output = false;
  std::string text;  // the project text, written to the output when whole
  int meter_num = 4, meter_den = 4;
  int pan_depth_menu = -1;
  double grid = 0;
  bool grid_usable = false;
  int nudge_bars = 0, nudge_beats = 0, nudge_ticks = 0;
  std::string click_track;
  RevTimecode timecode;
  int record_depth = 0;
  bool record_float = false;
  int record_format = 0;
  bool record_cfg_written = false;
  int64_t item_counter = 0;
  RevWrittenTracks written;
};

namespace revconv {

// The writing stage; false when the conversion ends here with `result`.
bool write_stage(const RevOptions& options, int& result);

}  // namespace revconv
}  // namespace korrin
