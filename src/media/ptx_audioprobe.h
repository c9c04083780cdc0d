// Module audioprobe: what an audio file is, learned from its headers before the session names
// it: container, sample format, channels, rate, bits, length in frames, where the samples
// begin, the identification chunks Pro Tools reads (umid, bext), the file's times and its
// place on a volume (filled by module volpath).
//
// Two makers: probe_audio_file reads the chunk headers of a RIFF WAVE or FORM AIFF file on the
// disk (16- and 24-bit PCM or 32-bit float WAV, 16- and 24-bit PCM AIFF, the widths the caller
// accepts); parse_offline_spec describes a file that is not on the disk from the text
// "CHANNELS,RATE,BITS,FRAMES". Sample data is never read. Every file access goes through the
// machine; neither maker keeps anything between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

namespace ac {
class Machine;
}

// A plain value, copied into the callers' tables (path to record).
struct AudioProbe {
  std::vector<std::int32_t> widths = {1};  // the channel counts the caller accepts
  std::string path;                        // absolute (Machine::abs_path)
  bool has_data = false;                   // a data or SSND chunk was found
  std::int64_t data_offset = 0;            // file offset of the first sample byte
  bool umid_read = false;                  // a umid chunk was read
  bool bext_read = false;                  // WAV only
  Bytes umid;                              // the first 64 bytes (at most) of the umid body
  Bytes bext;                              // the first 1024 bytes (at most) of the bext body
  std::vector<std::string> chunk_ids;      // every chunk after the file header, Latin-1 as UTF-8
  bool is_aiff = false;                    // FORM AIFF, else RIFF WAVE
  bool is_float = false;                   // WAV format 3
  bool offline = false;                    // made by parse_offline_spec
  std::int32_t channels = 0;               // one of the accepted widths
  std::int64_t rate = 0;                   // Hz, a whole number
  std::int32_t bits = 0;                   // 16 or 24 (PCM), 32 (float)
  std::uint64_t frames = 0;                // length in sample frames
  std::uint64_t write_time = 0;            // Windows file times; 0 for an offline file
  std::uint64_t creation_time = 0;         // the same form
  // The place, filled by audio_file_location (module volpath).
  std::string volume;                // "c:\" or the Mac volume's name
  std::string mount;                 // the volume's root as the session writes it
  std::vector<std::string> folders;  // from the volume's root down, as the disk spells them
  std::string file_name;             // as the disk spells it
  std::string stem;                  // file_name without its extension
  std::string label;                 // the volume's label or name
  Bytes serial;                      // 4 bytes little-endian
};

// The word messages use for the accepted widths: "mono" for exactly [1], else "stereo".
std::string widths_word(const std::vector<std::int32_t>& widths);

// The probe of a file on the disk. ex::Refuse for input the session writer was not taught
// (and the location's refusals, unchanged); ex::Crash "OSError: os.path.getsize failed: ",
// "PermissionError: the file cannot be opened: " or "OSError: os.stat failed: " + path when
// the system fails, "struct.error: unpack requires a buffer of 8 bytes" for a cut SSND chunk.
AudioProbe probe_audio_file(const ac::Machine& machine, std::string_view path,
                            const std::vector<std::int32_t>& widths);

// The probe of an offline file from "CHANNELS,RATE,BITS,FRAMES" (blanks around a field and
// single underscores between digits allowed; each magnitude at most 2^58). ex::Refuse for a
// malformed or untaught facts text, a file that is on the disk, and the location's refusals.
AudioProbe parse_offline_spec(const ac::Machine& machine, std::string_view path,
                              std::string_view spec, const std::vector<std::int32_t>& widths);

}  // namespace korrin
