// Module revconv: the state of one reverse conversion. Every setting, fact, table and counter
// that the driver's stages hand forward lives in the one RevState, which `revconv::reset_state`
// returns to its initial values before each conversion, so that nothing carries over from one
// conversion to the next. The part the writers read and count into is its RevShared
// (write/ptx_revshared.h), bound for them when the state is first used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/ptx_revconv_ara.h"
#include "convert/ptx_revconv_clips.h"
#include "convert/ptx_revconv_extratracks.h"
#include "convert/ptx_revconv_fades.h"
#include "convert/ptx_revconv_folders.h"
#include "convert/ptx_revconv_groups.h"
#include "convert/ptx_revconv_load.h"
#include "convert/ptx_revconv_miditracks.h"
#include "convert/ptx_revconv_placements.h"
#include "convert/ptx_revconv_preamble.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_sends.h"
#include "convert/ptx_revconv_routes.h"
#include "convert/ptx_revconv_stripfacts.h"
#include "convert/ptx_revconv_strips.h"
#include "convert/ptx_revconv_timeline.h"
#include "convert/ptx_revconv_trackorder.h"
#include "convert/ptx_revconv_trackprotools.h"
#include "convert/ptx_revconv_tracks.h"
#include "convert/ptx_revconv_write.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_sessionsource.h"
#include "write/ptx_revshared.h"

namespace korrin {

// The colours clips are drawn in: Pro Tools' classic palette or the darker one of its later
// versions.
enum class ClipPalette { Classic, Dark };

struct RevState : RevShared {
  // Every field takes its initial value (the one `reset_state` gives back).
  RevState() = default;

  // Settings, copied from the options at the start of every conversion.
  bool placeholders = true;
  bool aax_slots = true;
  bool skip_missing_fx = false;
  bool overwrite = false;
  int comments_mode = 1;
  bool prefer_vst3 = true;
  bool prefer_clap = false;
  bool usage_shared = false;
  bool tempo_ramps = false;
  bool keep_frozen = false;
  bool keep_inaudible_midi = false;
  bool truncate_midi_to_clip = false;
  bool no_track_colors = false;
  bool no_clip_colors = false;
  bool plain_fades = false;
  bool no_stand_ins = false;
  bool no_ara = false;
  bool check = false;

  // Paths: the ARA helper program, the audio folder and the folder above it (the session path
  // as given is in RevShared).
  std::string helper_path;
  std::string audio_dir;
  std::string session_dir;

  // The session's time base and facts, fixed while it is loaded.
  int64_t session_rate = 48000;
  double tempo = 120;           // the tempo of the tempo map's conversions
  double position_tempo = 120;  // the tempo of plain position conversions
  std::vector<revdecoders::TempoEvent> tempo_map;  // empty, or two events and more
  RevTempoMaps tempo_maps;  // the tempo map as decoded (one event kept) and the meter map
  revdecoders::SavedByText saved_by;
  bool dark_era = false;
  int pt_theme = 0;
  ClipPalette clip_palette = ClipPalette::Classic;
  std::string timecode_rate_text = "30";
  int frame_rate = 30;
  int bit_depth = 24;
  double pan_law_db = -3.0;
  double pan_law_gain = 0.7071312007;

  // The loaded session (its plain bytes are what every decoder reads); released when the
  // conversion ends.
  std::unique_ptr<SessionSource> session;
  // The session's media file entries.
  revdecoders::MediaFiles media_files;
  // The session's model: its regions and the track entries that carry them, built right after
  // loading, before every other decoder.
  ptxread::SessionLists lists;

  // The paths found for the session's audio files, by name, for this conversion.
  std::map<std::string, std::string> audio_paths;

  // The session's ARA records, what becomes of each, and the written ARA items.
  RevAra ara;

  // What each stage hands forward.
  RevReading reading;
  RevClipsStage clips;
  RevClipFacts clip_facts;  // the clips stage's fade records and warp maps
  RevLayout layout;  // the clip layout steps' conversion-wide state
  RevTracksStage tracks;
  RevMidiStage midi;  // the MIDI tracks and what their items need
  RevStripFacts strips;  // the strip facts for the writers, the report and the track order
  RevGroups groups;      // the mix and VCA groups, their track masks and the display colours
  RevTrackOrder order;   // what the track order kept of its rebuild
  RevStrips strip_list;  // the strip names and the bus path map of the writing stage
  RevSendPlan send_plan;  // who feeds every receiving track, and how
  RevRoutes routes;      // the surround routes and bus widths
  RevFolderPlan folders;  // the folder plan
  RevExtraTracks extra;   // frozen tracks delivered frozen, and the return tracks' inputs
  RevWriting writing;
  RevPreambleState preamble;  // the track preamble's inputs and mixer record index
  RevTrackProtools track_protools;  // the tables of the tracks' PROTOOLS blocks
  RevTimeline timeline;
};

namespace revconv {

// The state of the running (or last) conversion.
RevState& state();
// Returns every field of the state to its initial value.
void reset_state();

}  // namespace revconv
}  // namespace korrin
