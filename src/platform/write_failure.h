// The one way a run fails when the system refuses or cuts short a write of its output: the words
// that say why (the console's reasons), and the failure that ends the run, naming the file and
// the reason. Both programs word their write failures here; faltrix's copies, session, report
// and details files end its run through WriteRefused, which only the run's top level catches.
#pragma once

#include <string>
#include <string_view>

namespace korrin::platform {

// Why a file could not be written, from the cause as an errno value: "the disk is full"
// (ENOSPC), "the disk is full (the space this user may take on it is used up)" (EDQUOT), "the
// file is larger than this system allows" (EFBIG), "the disk reported an input/output error"
// (EIO), "the folder F does not exist" (ENOENT, F the file's folder), "no permission to write in
// the folder F" (EACCES, EPERM), "another file stands at its name" (EEXIST), and so on; the
// system's own text for a cause without words of its own, and "the file could not be written
// whole" for none (0).
std::string write_failure_text(int error, std::string_view path);

// A write of the run's output that the system refused or cut short (a full disk, a file past the
// size limit, a quota, a failed device, a short write, a failed close or sync): the run ends with
// it, exit code 1, and leaves nothing behind. The message names the file and says why.
struct WriteRefused {
  std::string message;
};

// Throws WriteRefused: what + path + " could not be written (" + the reason + ")", what being
// the file's kind as the run names it ("the session ", "the copy ", ...).
[[noreturn]] void refuse_write(std::string_view what, std::string_view path, int error);

// Writes the bytes as the whole file (sysutil::write_file), or throws WriteRefused as
// refuse_write words it.
void write_whole_file(std::string_view what, std::string_view path, std::string_view bytes);

}  // namespace korrin::platform
