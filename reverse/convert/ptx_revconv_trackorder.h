// Module revconv (track order): the end of the tracks stage. The output list is rebuilt in Pro
// Tools' edit-window order, which the session keeps as its strip rows: each audio row takes its
// track with the legs, lanes and alternate playlists that follow it, each MIDI or instrument row
// its MIDI track, further master faders and VCA masters become tracks of their own, rows without
// clips empty tracks; video rows and the first master fader give none. Click tracks can be left
// out (--no-click); alternate playlists whose parent has no clips are folded into the parent's
// empty track; freeze render lists become renders; tracks no row claims go to the end and are
// counted; Basic folders are added; inactive and voiced-off tracks are marked; and hidden or
// inactive tracks can be left out, keeping those a written track needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv_read.h"
#include "convert/ptx_revconv_tracks.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin {

// What the rebuild reads besides the list itself.
struct RevOrderInputs {
  std::vector<ptxread::StripRow> rows;         // the strip rows in edit-window order
  std::vector<ptxread::TrackRow> track_rows;   // the track list's rows (Basic folders)
  size_t midi_first = 0;                       // where the MIDI tracks lie in the list
  size_t midi_count = 0;
  // Click tracks (--no-click): the plug-in signatures tied to each track name, the strip records
  // with sends, the tracks holding hardware inserts.
  bool no_click = false;
  std::map<std::string, std::vector<std::string>> plugin_signatures;
  std::set<std::string> with_sends;
  std::set<std::string> hardware_insert_tracks;
  // VCA masters that lead a group.
  std::set<std::string> vca_leads;
  // Inactive track names besides the inactive rows', and the tracks whose voice is off.
  std::set<std::string> inactive_names;
  std::set<std::string> voice_off;
  // Leaving out: a track's hidden test, and per Pro Tools name the names it needs.
  bool skip_hidden = false;
  bool skip_inactive = false;
  std::function<bool(const RevTrack&)> hidden;
  std::map<std::string, std::set<std::string>> needs;
  bool links_read = true;  // without the track links, flagged track rows are kept
  // The mixer of a damaged session whose strips did not pair with the track rows: a strip row
  // names no track of its own (its name may be one the track no longer bears), so a row that
  // places no track makes none.
  bool rows_unreliable = false;
  // PTX_DEBUG_FOLD: the track rows and the rebuilt list (before the folders) on standard error.
  bool debug_fold = false;
};

// What the rebuild keeps of itself (for the debug dump and the tests).
struct RevTrackOrder {
  std::vector<ptxread::TrackRow> track_rows;
  std::set<std::string> inactive_names;  // the inactive-name set as used for the marks
};

namespace revconv {

// Rebuilds `stage.tracks` in strip-row order with everything above; counters and named lists
// to `counts` and `notes`, the freeze renders, channel counts and video facts to `stage`; an
// unclaimed track makes the conversion's problem "unmatched-tracks".
void order_tracks(const RevOrderInputs& in, RevTracksStage& stage, RevTrackOrder& order, RevCounts& counts,
                  RevNotes& notes);

// The rows a damaged session's track order walks: one per track row (folders left out), in the
// track list's order, each the strip that names it or, for a track whose strip the file lost, a
// strip of no settings of the kind its row's type tells; then the strips no track row names.
std::vector<ptxread::StripRow> rows_in_track_order(std::vector<ptxread::StripRow> strips,
                                                   const std::vector<ptxread::TrackRow>& track_rows);

// Per track name the tracks it needs: those its sends and main output reach (a path resolves to
// the first strip taking it as its input, else to the track of its name), and those whose sends
// or output reach a channel of a path that keys one of its plug-ins. A strip record's track is
// the mix record whose fader lies inside the record's block, else the record's own name.
std::map<std::string, std::set<std::string>> track_needs(const std::vector<ptxread::StripRouting>& strips,
                                                         const std::vector<ptxread::TrackMix>& mixes,
                                                         const std::vector<ptxread::IoPath>& paths,
                                                         const std::vector<ptxread::PluginInsert>& inserts,
                                                         const std::vector<RevInsertFacts>& facts);

// The same in the running conversion, from the state's reading, strip facts and MIDI stage.
void track_order(const RevOptions& options);

}  // namespace revconv
}  // namespace korrin
