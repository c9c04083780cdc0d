// Module videokind: whether a project's video file can go into a session, and the names under
// which the session's file record will name it.
//
// video_kind judges a file by its extension and, when asked, by its codec; mxf_pattern_ok
// judges a measured movie completely (kind, codec and an MXF's operational pattern). Both give
// the reason a file is not taught, or the empty text. video_file_location names the file's
// volume, folders and name as the disk spells them, with the volume's label and serial
// number, and refuses a place the session cannot name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

struct MovieFacts;
namespace ac {
class Machine;
}

// Where the session says the video file lies.
struct VideoLocation {
  std::string volume;     // "d:\" (a lower-case drive letter), or the Mac volume's name
  std::string file_name;  // as the folder lists it
  std::string stem;       // file_name without its four-character extension
  std::string label;      // the volume label, or the Mac volume's name
  Bytes serial;           // the volume serial number, 4 bytes little-endian (zeros on a Mac)
  std::string mount;      // the same as volume, or "/" or "/Volumes/" + name + "/"
  std::vector<std::string> folders;  // from the volume's top down to the file's folder
};

// The reason the file is not taught, by its extension alone or (check_codec) with its codec
// too; the empty text when it is taught.
std::string video_kind(std::string_view path, bool check_codec, std::string_view codec);
// The reason a measured movie is not taught (kind, codec, operational pattern), or empty.
std::string mxf_pattern_ok(std::string_view path, const MovieFacts& facts);

// The file's place as the session names it. ex::Refuse for a place the session cannot name
// (no lettered drive, the root of a volume, a name not found or found twice, a control
// character, an extension not taught, no volume information, a label outside printable
// ASCII); ex::Crash "FileNotFoundError: os.listdir failed: " + folder when a folder cannot be
// listed.
VideoLocation video_file_location(const ac::Machine& machine, std::string_view path);

}  // namespace korrin
