// Module volpath: a file's place as a Pro Tools session names it: a volume (name or label,
// serial number, the root text the session writes), the folders from the volume's root down
// and the file's name, each spelled as the disk spells it. Windows sessions name lettered
// drives; Mac sessions name the startup disk ("/") and the volumes mounted under "/Volumes/".
// Places the session cannot hold are refused: no lettered drive, a file in a volume's root, a
// name not found or holding a control character, a label that is not printable ASCII.
//
// The style comes from Machine::volpath_style: 0 Windows drives, 1 Mac volumes, 2 neither.
// On POSIX systems the Mac style is the default: "/" is the startup disk and every other mount
// point a volume of its own (see the README).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {

struct AudioProbe;
namespace ac {
class Machine;
}

// Throws ex::Refuse: the subject + " cannot be named in a Pro Tools session on this computer:
// Pro Tools runs on Windows and macOS, and a session names each file by a Windows drive or a
// Mac volume". The audio location and the video element's location check share it.
[[noreturn]] void refuse_unnameable_path(std::string_view subject);

// A Mac-style place.
struct MacLocation {
  std::string volume;  // the volume's name
  std::string mount;   // "/" for the startup disk, else "/Volumes/" + name + "/"
  std::string label;   // the name again
  Bytes serial = Bytes(4, '\0');
  std::vector<std::string> folders;  // below the volume, as the disk spells them
  std::string file_name;             // as the disk spells it
};

// Fills the probe's volume, mount, folders, file_name, stem, label and serial from its path,
// is_aiff and offline fields (an offline probe's missing folders and names are kept as
// written). ex::Refuse for a place or name the session cannot hold; ex::Crash
// "FileNotFoundError: os.listdir failed: " + folder when a folder cannot be listed.
void audio_file_location(const ac::Machine& machine, AudioProbe& probe);

// The Mac-style place of any path; what is the noun that starts some refusals ("the audio").
// With missing_ok, folders and names not on the disk are taken as written.
MacLocation volume_names(const ac::Machine& machine, std::string_view path, std::string_view what,
                         bool missing_ok);

// The volume root of a "/"-rooted path: the nearest mount point above it (or "/"), or, on the
// startup disk, "/Volumes/" + the name of a volume that is not mounted.
std::string mac_volume_of(const ac::Machine& machine, std::string_view path);
// The names of the path below the root (a prefix of it), empty pieces dropped.
std::vector<std::string> path_parts_below(std::string_view path, std::string_view root);

// While one lives, the Mac walks of volume_names with its machine keep the listing of every
// folder they read, and take a name that a kept listing holds exactly as written without
// listing its folder again; a name it does not hold lists the folder anew (and keeps that
// listing). So a run of probes in one folder lists it once, not once per file. For stretches of
// work that may add files but rename and remove none of the folders and files walked (the
// clips element's media and per-track planning). Memos nest, the innermost in use; one thread.
class ListingMemo {
 public:
  explicit ListingMemo(const ac::Machine& machine);
  ~ListingMemo();
  ListingMemo(const ListingMemo&) = delete;
  ListingMemo& operator=(const ListingMemo&) = delete;

  // The memo in use for the machine, or null.
  static ListingMemo* in_use(const ac::Machine& machine);

  // Whether the kept listing of the folder holds the name; false when none is kept.
  bool holds(const std::string& folder, const std::string& name) const;
  void keep(const std::string& folder, const std::vector<std::string>& names);

 private:
  const ac::Machine& machine_;
  ListingMemo* outer_;
  std::unordered_map<std::string, std::unordered_set<std::string>> listings_;
};

// The path hooks, filled once by the conversion run after it has loaded the plug-in data:
// drive_path_parts then makes paths absolute with the machine's abs_path, and names folders by
// Mac volume (mac_path_mapping) when the machine's style is 1. They are never cleared in a run;
// clear_path_hooks is for tests.
void install_path_hooks(const ac::Machine& machine);
void clear_path_hooks();

// A folder's path as its drive root ("d:\", a lower-case letter) and the names below it, or,
// with the Mac hook installed, as mac_path_mapping gives it. ex::Refuse repr + " is not a
// folder on a lettered drive"; ex::Crash "UnicodeEncodeError: 'ascii' codec can't encode
// character" for a drive letter outside ASCII.
std::vector<std::string> drive_path_parts(std::string_view path);
// The Mac volume's name followed by the names of the path below the volume.
std::vector<std::string> mac_path_mapping(const ac::Machine& machine, std::string_view path);

}  // namespace korrin
