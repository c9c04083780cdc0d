// Module revrpp (post-write patchers): the edits that need the written project as a whole,
// made after the driver has closed it: the video tracks (written after every other track) move
// to their place in Pro Tools' track order; a Pro Tools master fader that is not at 0 dB or is
// automated becomes a track every top-level track plays through; a master-fader track carrying
// plug-ins splits into a fader track and a plug-in track. Each reads the project text whole,
// edits it as text on the layout this program writes (tracks at two blanks, their lines at
// four), and replaces the file by renaming over it a temporary file made exclusively in its
// folder. Track names are compared as `revutil::quote_rpp` writes them on NAME lines. Any
// failure leaves the project as it was and removes the temporary file this call made (and the
// ones of its naming that a killed run left).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korrin::revrpp {

// --- the edits on a project text (false or 0: `out` is not to be used) ---

// Moves the n consecutive tracks marked with the GUID texts of 70000 + a .. 70000 + a + n - 1
// to just before the first top-level track named `before` (before the first track when it is
// empty), renumbering the receives whose sources move.
bool move_tracks_text(std::string_view text, int n, const std::string& before, int a, std::string& out);
// Reroutes every top-level track that sends to the master into a new track `track_name`
// holding the master fader's level (dB) or its volume envelope, inserted before the top-level
// track named `before` (at the end when none is). Returns the number of tracks rerouted.
int master_fader_track_text(std::string_view text, const std::string& track_name, double level_db,
                            uint32_t colour, const std::string& before, std::string& out);
// Splits the top-level track `track` (a master-fader track with an FX chain) into a fader track
// (GUID texts of a and a + 1) that takes its receives, level and envelope, and the plug-in
// track, renamed `new_name`, that receives from it.
bool master_fader_plugins_text(std::string_view text, const std::string& track,
                               const std::string& new_name, int a, std::string& out);

// --- the same on the project file ---
// Each reads the project, edits it and replaces it; false (or 0) when the edit does not apply or
// the edited text could not be written. A write that failed leaves the project as it was and
// sets *write_error (when given) to its cause as an errno value (ENOSPC for a full disk); it is
// 0 otherwise, an edit that does not apply included.

bool patch_move_tracks(const std::string& project, int n, const std::string& before, int a,
                       int* write_error = nullptr);
inline bool patch_add_receive(const std::string& project, int n, const std::string& before, int a,
                              int* write_error = nullptr) {
  return patch_move_tracks(project, n, before, a, write_error);
}
int patch_master_fader_track(const std::string& project, const std::string& track_name, double level_db,
                             uint32_t colour, const std::string& before, int* write_error = nullptr);
bool patch_master_fader_plugins(const std::string& project, const std::string& track,
                                const std::string& new_name, int a, int* write_error = nullptr);

// The whole file; false when it cannot be opened or read.
bool read_project_file(const std::string& path, std::string& text);
// Replaces the regular file with the text through a private file named the project's path with
// `suffix` (".vtmp", ".mtmp", ".xtmp"; a digit added while that name is taken) beside it (see
// platform::ReplacingFile), written whole, closed, and renamed over the project. False, with the
// project untouched, the private file removed and *error (when given) the errno of the failing
// step, when any step fails.
bool replace_project_file(const std::string& path, const std::string& text, const char* suffix,
                          int* error = nullptr);

}  // namespace korrin::revrpp
