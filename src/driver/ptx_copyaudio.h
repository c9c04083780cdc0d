// Module copyaudio: the stage that copies the project's audio files, unchanged, into the
// session's "Audio Files". It runs after the media pass, in which the clips element has
// written the decoded and rate-converted copies; the full pass after it finds every file's
// copy through MediaCopies.
#pragma once

#include <string>
#include <vector>

#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"

namespace korrin {

// Copies every item file that is on the disk as a regular file beginning as a WAV or AIFF
// (RIFF WAVE or FORM AIFF) and has no copy yet (a --map target in its file's place), never over
// a file already in "Audio Files"; a file whose name (its stem, in any letter case) another file
// took first takes a numbered name of its own (kick_2.wav, as decoded copies are numbered), with
// a note in MediaCopies. Each copy is recorded in MediaCopies under the file's project-relative
// full path and raises the run's count of copies made. With --progress it prints
// "progress 1/3 audio d/t" after each file it copies, and first when the media pass made
// copies: t counts the copies the media pass made (decoded and resampled) and the files this
// stage copies, d those done so far. False, with the error text set, when the folder cannot
// be made or a copy fails (the copies made stay): "the audio file " + source + " could not be
// copied into the session's Audio Files (" + why + ")", why the system's refusal of the copy's
// writing ("the disk is full", "the file is larger than this system allows", ...) or the media
// host's note; true otherwise, with nothing to copy too.
bool copy_audio(RunRecord& run, const std::vector<ItemFile>& items, MediaCopies& copies,
                std::string& error);

// Removes from "Audio Files" every copy of this conversion that the written session (stored
// bytes) does not hold in its file list, so that no clip plays it, with the note "NOTE: the copy
// " + path + " is not kept: no written clip plays it" for each. A session whose file list cannot
// be read keeps every copy.
void drop_unplayed_copies(const Bytes& session, MediaCopies& copies,
                          std::vector<std::string>& notes);

}  // namespace korrin
