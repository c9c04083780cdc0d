// Module revoptions: the options record of the reverse converter, filled from the command line by
// the program entry (revmain) and copied into the conversion settings by the driver at the start
// of every conversion.
#pragma once

#include <string>
#include <vector>

namespace korrin {

// Everything the user may choose for one conversion. Defaults as a fresh command line leaves them.
struct RevOptions {
  std::string input;                      // the session file path
  std::string output;                     // -o; empty: derived from the session path
  std::string audio_dir = "Audio Files";  // --audio-dir, else the session's folder + "/Audio Files"
  bool audio_dir_given = false;
  std::string program_path;               // the program's own path (its first argument)
  std::string vstini;
  std::vector<std::string> params;        // each --params, in order
  std::string want_params;
  double tempo = 0;                       // 0 or less: read from the session
  bool keep_alt_takes = true;
  bool list = false;
  bool no_stretch = false;
  bool check = false;
  bool keep_fade_clips = false;
  bool no_fades = false;
  bool no_click = false;
  bool report = false;
  bool dump_cache = false;
  bool dump_cc = false;
  bool no_sidechain = false;
  bool skip_bypassed_fx = false;
  bool placeholders = true;
  bool overwrite = false;
  bool prefer_vst3 = true;
  bool keep_plugin_midi = false;
  bool aax_slots = true;
  bool skip_missing_fx = false;
  bool predict = false;                   // accepted; nothing reads it
  bool kontakt_state = true;
  bool prefer_clap = false;
  bool tempo_ramps = false;
  bool keep_frozen = false;
  bool keep_inaudible_midi = false;
  bool truncate_midi_to_clip = false;
  bool no_track_colors = false;
  bool no_clip_colors = false;
  bool plain_fades = false;
  bool plain_master = false;
  bool no_stand_ins = false;
  bool no_ara = false;
  bool skip_hidden_tracks = false;
  bool skip_inactive_tracks = false;
  std::string usage_json;
  bool usage_shared = false;
  int fx_mode = 0;      // 0 bypassed plug-ins as they are, 1 offline, 2 left out
  int comments = 1;     // track comments: 0 item, 1 project notes, 2 nowhere
  int pt_theme = 0;     // clip palette: 0 follow the session, 1 Classic, 2 Dark
  bool media_list = false;
  std::vector<std::string> media_notes;   // each --media-note, in order
};

namespace revmain {

// Copies every field of `from` into `to`, lists included.
void copy_options(RevOptions& to, const RevOptions& from);
// Returns a record to its defaults, releasing its texts and lists.
void destroy_options(RevOptions& options);

}  // namespace revmain
}  // namespace korrin
