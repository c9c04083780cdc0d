// Module mmwide: the planner of wide tracks, the tracks that play one file of 3 to 8 channels.
//
// A project track whose items play such a file becomes one Pro Tools track as wide as the file.
// plan_track decides what needs no session bytes: which items become its clips (one clip at a
// place, one file a track), which are muted, the fades each clip gets as addfades requests, the
// track's name and channel layout, and its output: none (silent until a path is assigned), or
// an internal bus of the file's format that two mono return aux tracks make heard on a stereo
// session. The plan is kept in the pass record for the wide buses element and the wide-track
// writer; the planner's other effects are the notes it appends and the names it reserves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ptx_runrecord.h"

namespace korrin::mmwide {

// What the planner asks of the fade and mix modules. wide_laws() holds the modules' own
// functions; a test may put stand-ins in their place. An empty slot stands for the module's
// own function.
struct WideLaws {
  // nearest_pt_fade: the slope ("ep" or "eg") and TYPE.VALUE of the Pro Tools fade nearest to
  // the REAPER fade of that shape and curvature; may append one note.
  std::function<void(double shape, double curvature, const std::string& label, bool fade_in,
                     std::string& slope, std::string& value, std::vector<std::string>& notes)>
      nearest_fade;
  // pan_law_gains_checked: the pan law's two side gains at the pan, false where it has none
  // (the mode is the project's PANLAWFLAGS, taken as an unsigned number).
  std::function<bool(double pan_law, double pan, std::int32_t mode, double& left, double& right)>
      pan_law_gains;
};

// The neighbours this program is built with.
WideLaws wide_laws();

// Plans the wide track into `plan`, whose track number, track name and label the caller has
// set. False, with nothing changed, when there is no clip; true otherwise. `taken` holds the
// track names the session will hold: every name chosen is looked up there and added. The
// channel count is 3 to 8 (the caller's rule). Reads FALTRIX_BUS70 at every call.
bool plan_track(mm2ptx::WideTrack& plan, const std::vector<mm2ptx::WideClip>& clips,
                const std::string& file, std::uint32_t channels, std::uint64_t file_length,
                const std::string& file_name, const std::string& clip_name, bool takes_place,
                std::set<std::string>& taken, double fader_gain, double pan, bool muted,
                double pan_law, std::int32_t pan_law_mode, std::vector<std::string>& notes,
                const WideLaws& laws);

// What names the clips of the session: shared by the clips element's whole call. The naming
// rule of item clips (clip_names of module stereohalves, which an empty slot stands for)
// decides a name from the item's name, the base name, both sets of names taken, the base's
// counter, the clip's label and the notes; it adds the name to neither set.
struct WideNaming {
  std::map<std::string, std::string>* cache = nullptr;  // clip key text to its name
  std::set<std::string>* taken = nullptr;                // clip names taken
  std::set<std::string>* whole_file = nullptr;           // names of the files' whole-file clips
  std::map<std::string, std::uint32_t>* counters = nullptr;  // per base name, the last number used
  std::vector<std::string>* notes = nullptr;
  std::function<std::string(const std::string& item_name, const std::string& base,
                            const std::set<std::string>& taken,
                            const std::set<std::string>& whole_file, std::uint32_t& counter,
                            const std::string& label, std::vector<std::string>& notes)>
      clip_names;
};

// After plan_track answered true: the file's clip name joins the whole-file clip names, and
// the plan's clips are grouped into its parts by (start in the file, length, gain), each part
// named once: the file's clip name for the whole file without gain, else through the cache or
// the naming rule. Every name given is added to the names taken.
void name_parts(mm2ptx::WideTrack& plan, WideNaming& naming);

// Fader level in tenths of a dB of a linear gain, its text, and a gain's text in dB, as the
// wide-track notes and returns write them.
std::int32_t fader_level(double gain);
std::string level_text(std::int32_t level);
std::string db_text(double gain);

}  // namespace korrin::mmwide
