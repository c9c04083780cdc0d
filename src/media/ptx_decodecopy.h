// Module decodecopy: the copies a session needs of the files an item names before the clips
// element plans the item. A WAV or AIFF at the session's rate needs none (the copy stage
// copies it unchanged); at another rate it gets a converted copy under its own name; a WAV of
// 32-bit integer PCM gets a 32-bit float copy; MP3, FLAC, Ogg Vorbis and Opus files are
// decoded with libsndfile into 32-bit float WAVs named after them (an MP3 with the silence
// REAPER plays ahead of it). Every copy goes into "Audio Files" through
// MediaCopies::write_file, and two different files never end up under one name there: a
// converted or float copy whose name another file holds is numbered (kick_2.wav) instead.
//
// Each source file is taken up once a conversion: the answer given the first time (empty, or
// why the item cannot be written) is given again for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "record/ptx_runrecord.h"
#include "media/ptx_audiofile.h"
#include "media/ptx_resample.h"

namespace korrin {

namespace ac {
class Machine;
}

// True for "MP3", "FLAC", "VORBIS" and "OPUS" (compared case-sensitively).
bool is_decoded_kind(std::string_view kind);

// Empty when the item may be written, else why not (kept in copies.refusals). The kind is
// REAPER's source kind ("WAVE", "MP3", ...); the target rate is the session's; session words
// the rate note ("session" or "project"). The file read is the one copies.paths_used gives for
// the source (the --map target), else the source; its name names the copy, which is recorded
// for the source. A missing file answers empty: the clips element's check of the item's files
// names it. Notes for the report go to copies.notes. Internal errors of the reader and the
// resampler (ex::Crash) pass through; the source then stays taken up without an answer.
std::string decode_copy(const ac::Machine& machine, MediaCopies& copies, std::string_view source,
                        std::string_view kind, std::uint32_t target, bool session);

// stem + "_" + n + the extension (the name's text from its last '.', none when it has no '.'
// or begins with its only one): the name the n-th file of one name takes in "Audio Files".
std::string numbered_copy_name(std::string_view name, std::uint64_t n);

// The first numbered name of the name (counted on from the last number a file of that name
// took) whose stem no source holds, that no decoded copy took and that `taken` does not refuse;
// `fold` case-folds a name as the volume compares names. The source holds the stem it takes.
std::string take_numbered_name(MediaCopies& copies, std::string_view source,
                               std::string_view name,
                               const std::function<std::string(std::string_view)>& fold,
                               const std::function<bool(const std::string&)>& taken);

// The note of a file whose copy took a numbered name, because another file of the project
// holds its own name in "Audio Files".
std::string renamed_copy_note(std::string_view source, std::string_view name,
                              std::string_view own_name);

// A copy converted as it is written: the answer (empty when the copy is written), whether the
// conversion ran to its end with the frames planned, and the copy's path.
struct ConvertedCopy {
  std::string answer;
  bool converted = false;
  std::string path;
};

// The file (read through its ranges; label names it in the reader's messages) converted to the
// target rate straight into a copy in "Audio Files", a piece at a time; the copy's name is
// asked for once the conversion's own checks have passed. When the answer is not empty nothing
// is left of the copy: "not converted to <target> Hz (<why>)" for a refusal of the conversion
// or a failed read of the file, "converted to <n> frames where <planned> were planned" when
// planned is given and differs, "its copy not written (<error>)" for a name that is no file
// name. A write of the copy that the system refuses or cuts short ends the run
// (platform::WriteRefused, nothing left of the copy). Internal errors (ex::Crash) pass through.
ConvertedCopy write_converted_copy(MediaCopies& copies, AudioBytes& file, std::string_view label,
                                   std::uint32_t target, const std::uint64_t* planned,
                                   const std::function<std::string()>& name);

// Every byte of the file into the copy of that name in "Audio Files", a piece at a time, with
// the path in out_path: empty, or "its copy not written (<error>)" (a name that is no file name,
// a source that cannot be read), nothing left of the copy; a refused write ends the run
// (platform::WriteRefused).
std::string write_spliced_copy(MediaCopies& copies, AudioBytes& file, const std::string& name,
                               std::string& out_path);

// A copy made from the file: at the target rate its bytes as they are (write_spliced_copy),
// else converted as it is written (write_converted_copy, label naming the file in messages,
// `converted_count` growing by one for a conversion that ran to its end with the frames
// planned). Empty with the copy's path, or the answer.
std::string write_made_copy(MediaCopies& copies, AudioBytes& file, std::string_view label,
                            std::uint64_t rate, std::uint32_t target, const std::uint64_t* planned,
                            const std::function<std::string()>& name, std::string& out_path);

// Writes the file of that name in "Audio Files" a piece at a time, as MediaCopies::write_file
// writes one whole: fill hands the file's bytes to the sink in order (and its header, to go over
// its first bytes). True with out_path set; else false with write_file's error text (a name
// that is no file name, no media host). A failed read inside fill (sr::Unread) passes through,
// and a write the system refuses or cuts short ends the run (platform::WriteRefused), nothing
// left of the file either way.
bool write_copy_in_pieces(MediaCopies& copies, std::string_view name,
                          const std::function<void(ConvertedSink&)>& fill, std::string& out_path,
                          std::string& error);

// Empty, or "two different files named <copy name> (<first> and <this>): both would be one
// file in the session's Audio Files; the first is written". The first source to ask for a
// stem keeps it; a source that writes no copy of its own clashes only with a holder whose file
// in the session is a copy written, and never when the copy stage runs (it gives the file's
// copy a name of its own).
std::string audio_name_clash(const ac::Machine& machine, MediaCopies& copies,
                             std::string_view source, std::string_view copy_name, bool writes_copy);

}  // namespace korrin
