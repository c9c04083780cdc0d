// Module revreports (runner): the ARA helper program's jobs go through these few operations:
// the conversion's own temporary folder and the names in it, files made there exclusively and
// read back whole, and the run of the helper program beside morvent, started without a shell.
//
// Each conversion makes at most one private folder (mode 0700, a fresh name) inside the system's
// temporary folder (TEMP, else TMPDIR, else /tmp) on its first job, and removes it with
// everything in it when the conversion ends, whichever way it ends.
#pragma once

#include <string>
#include <string_view>

namespace korrin {

namespace revutil {

// The folder in which the conversion's private folder is made: TEMP when set and not empty,
// else TMPDIR under the same test, else the system's own temporary folder ("/tmp" on POSIX).
std::string temp_base();
// The path of a job file: the conversion's private folder and "quorvel-" + name, joined with the
// system's separator. The folder is made on the first call; empty when it cannot be made or the
// name is not one plain file name.
std::string temp_dir(std::string_view name);
// Why the conversion's private folder could not be made (temp_dir answered empty for a plain
// name), in the words of the console's reasons: the temporary folder does not exist, is no
// folder, or takes no new folder.
std::string temp_folder_failure();
// Makes the file with the bytes: a new file only (a name that exists, a link among them, is
// refused), readable and writable by this user only. False when it cannot be made or written
// whole (a partial file is removed).
bool write_new_file(const std::string& path, std::string_view bytes);
// The whole file, read in pieces of 65536 bytes; opened tells whether it opened. Only a regular
// file reached without a link, of at most 1 GiB, is read (else empty, opened false).
std::string read_file(const std::string& path, bool& opened);

}  // namespace revutil

namespace revreports {

// Runs the helper program of the conversion (its path in the state) with "--job" and the job
// path as its only arguments, its output discarded; true when it ran and exited with 0. False
// at once when the path is empty or the file does not open for reading.
bool run_ara_helper(const std::string& job_path);

// The conversion's private folder, empty until its first job.
const std::string& helper_folder();
// Removes the private folder with everything in it (links removed, never followed) and forgets
// it. Called when a conversion ends.
void remove_helper_folder();

}  // namespace revreports
}  // namespace korrin
