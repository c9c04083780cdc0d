// One conversion at one rate: run_conversion reads the empty-session template of the rate,
// makes the session folder, loads the plug-in data files and Pro Tools' plug-in cache lists,
// builds the conversion's context, runs the passes (a media pass and the audio copies first
// when audio is copied), renumbers track numbers in the notes, and writes the session file and
// the Melodyne and SpectraLayers files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/ptx_rerun.h"
#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"

namespace korrin {

namespace ac {
class Machine;
}

// The session rates, in the order the rate choice walks them.
inline constexpr std::uint32_t kSessionRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};

// "faltrix_empty_48k24.ptx" for 48000, else "faltrix_empty_%lu_24.ptx" with the rate.
std::string session_template_name(std::uint32_t rate);

// The process-wide machine, made at its first use and kept until the program ends.
ac::Machine& process_machine();

// Copies every item file not yet in the session's "Audio Files" there, adding one to the pass
// record's changed-copies count per file copied; false with the error text set.
using CopyAudio = std::function<bool(RunRecord& run, const std::vector<ItemFile>& items,
                                     MediaCopies& copies, std::string& error)>;

// What a conversion runs with besides its records.
struct ConversionSetup {
  std::string program_folder;  // where the templates and data files are
  PassRun passes;              // one call of the passes (apply_rerun)
  CopyAudio copy_audio;        // none: this build copies no audio
  ac::Machine* machine = nullptr;  // none: the process's own (process_machine)
};

// The setup of a run: the program folder, apply_rerun, and copy_audio.
ConversionSetup standard_setup();

// The conversion at the rate. True when the session file and every Melodyne and SpectraLayers
// file were written (the session file's path is then the run's); false with the error text set,
// and the exit code raised to 70 when the template of the rate cannot be used. A write of the
// run's output that the system refuses or cuts short (a copy, the session file, a Melodyne or
// SpectraLayers file) ends the conversion with platform::WriteRefused, which passes through:
// the run stops there, at whatever rate. The session folder it made stays on failure: its
// removal is the caller's.
bool run_conversion(RunRecord& run, const std::string& model, const std::vector<ItemFile>& items,
                    std::uint32_t rate, std::string& error, std::int32_t& exit_code);
bool run_conversion_with(const ConversionSetup& setup, RunRecord& run, const std::string& model,
                         const std::vector<ItemFile>& items, std::uint32_t rate, std::string& error,
                         std::int32_t& exit_code);

// The plug-in data files beside the program (or where the switches point) and Pro Tools'
// plug-in cache lists, read through the machine. A file that is missing or unreadable only
// leaves its present flag false.
void load_plug_data(const ac::Machine& machine, const std::string& program_folder, PlugData& data);

// Whether the file name is one of Pro Tools' plug-in cache lists.
bool is_cache_list_name(std::string_view name);

// The note line with every "track N " that names prepared track N by its name written again
// with the track's number in the user's project.
std::string renumber_note(const std::string& line, const RunRecord& run);

}  // namespace korrin
