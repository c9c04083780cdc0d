// Module mm2ptx, the step records of the clips element's writing loop: every clip step the
// loop runs on a track or on one of its alternate playlists is written down in the pass's step
// list as its name and the argument texts of exactly what the loop asked of it. The records are
// made in every pass (also in the layer-names pass, whose records are undone with the rest of
// its state); a step that fails throws before its record is made.
//
// Numbers are decimal; a floating number is the shortest text that reads back to the same
// double (compat::repr_float); exact integers are written in full. Plain arguments that hold a
// tab, a line feed or a carriage return are recorded as "@hexstr:" (plain_arg), JSON requests
// as "@hex:" (request_arg).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/ptx_audioprobe.h"
#include "clips/ptx_cglib.h"
#include "clips/ptx_parttext.h"
#include "clips/ptx_setclips.h"
#include "record/ptx_steplist.h"

namespace korrin::mm2ptx {

// The recorded names of the clip steps.
inline constexpr const char* kAddclipsRecord = "addclips.py";
inline constexpr const char* kAddstereoRecord = "addstereo.py";
inline constexpr const char* kSetclipsRecord = "setclips.py";
inline constexpr const char* kCglibRecord = "cglib.py";
inline constexpr const char* kAddfadesRecord = "addfades.py";
inline constexpr const char* kAddaltsRecord = "addalts.py";

// One PART argument: the PART's text (NAME=START+LENGTH, with its played length, warp nodes
// and pitch when stretched), "@", then its positions' digits joined by ",".
std::string part_arg(std::string_view part_text, const PartSpec& part);

// The clips record of one run: "addstereo.py" when stereo (a two-channel file on a stereo
// track, no side), else "addclips.py"; the file's path as probed, the track's name, the PART
// arguments; "--side" and "0" or "1" when side >= 0; "--offline" and the media key when the
// probe is offline; "--playlist" and its name when playlist is not empty.
StepEntry clips_record(bool stereo, const AudioProbe& probe, std::string_view track,
                       const std::vector<std::string>& part_args, std::int32_t side,
                       std::string_view playlist = {});

// TRACK@PLACE=FLAGS: "mute" when muted, "lock" when locked, "color:" + index when a colour is
// set, in this order, each only when set, joined by ",".
std::string attr_arg(const setclips::AttrRequest& attr);

// NAME=GAIN@START: the clip's name, its gain in dB and its start in its file.
std::string gain_arg(const setclips::GainRequest& gain);

// "setclips.py": one attribute argument per attribute request, then "--gain" and a gain
// argument per gain request.
StepEntry setclips_record(const std::vector<setclips::AttrRequest>& attrs,
                          const std::vector<setclips::GainRequest>& gains);

// The JSON request of the cglib form: {"args": [...], "gains": [...]} with the attribute
// arguments as JSON strings and one [NAME, GAIN, START] entry per gain request, where GAIN is
// the gain line's [[offset, level], ...] when the request has a line and lines is set, else the
// plain gain in dB.
std::string cglib_json(const std::vector<setclips::AttrRequest>& attrs,
                       const std::vector<setclips::GainRequest>& gains, bool lines = true);

// "cglib.py" with the one argument "@hex:" + the hex of cglib_json.
StepEntry cglib_record(const std::vector<setclips::AttrRequest>& attrs,
                       const std::vector<setclips::GainRequest>& gains, bool lines = true);

// "addfades.py": the lane's name (the track's, or the alternate playlist's), then every request
// in order.
StepEntry addfades_record(std::string_view lane, const std::vector<std::string>& requests);

// "addalts.py": the track's name, then its alternate playlists' names in order.
StepEntry addalts_record(std::string_view track, const std::vector<std::string>& playlists);

}  // namespace korrin::mm2ptx
