// Module volpath: the walk that spells every folder and name as the disk does, the Windows and
// Mac volume rules, and the path hooks of the conversion run.
#include "media/ptx_volpath.h"

#include "platform/machine.h"
#include "media/ptx_audioprobe.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {
// Turns a path into the pieces a session stores: a volume, the folders below it and a file name,
// spelled as the directory listings spell them. audio_file_location picks the Windows or Mac route
// by the machine's style and fills the probe. Both routes split the path, refuse a file in the
// volume's root, and let walk_names replace each piece with its listed spelling. ListingMemo
// spares the Mac walk repeated listings of one folder. drive_path_parts does a lighter job for
// folder paths, without listing anything, and depends on the hooks that install_path_hooks sets
// beforehand.
constexpr const char* kUnnameable =
    " cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows and "
    "macOS, and a session names each file by a Windows drive or a Mac volume";
// Texts with %s are filled by compat::format. The others are joined to a name with +, so their
// leading or trailing space is part of the message.
constexpr const char* kNotLettered = "the audio is not on a lettered volume (%s): not taught";
constexpr const char* kInRoot = " lies in the root of its volume: not taught";
constexpr const char* kNoListing = "FileNotFoundError: os.listdir failed: ";
constexpr const char* kNameUnread = "cannot read the name %s in %s";
constexpr const char* kControlName = "the name %s holds a control character: not taught";
constexpr const char* kControlVolume = "the volume name %s holds a control character: not taught";
constexpr const char* kBadExtension = "the audio's name does not end in ";
constexpr const char* kNoVolumeInfo = "Windows gave no label and serial number for ";
constexpr const char* kLabelNotAscii = "the volume label %s is not ASCII: not taught";
constexpr const char* kNoPlace = "%s has no place on a disk (%s)";
constexpr const char* kNotOnDrive = " is not a folder on a lettered drive";
constexpr const char* kAsciiLetter = "UnicodeEncodeError: 'ascii' codec can't encode character";

constexpr const char* kTheAudio = "the audio";
constexpr std::string_view kVolumes = "/Volumes/";
// Has no trailing slash, because mac_path_mapping tests both for this exact path and for a slash
// right after it.
constexpr std::string_view kDataVolume = "/System/Volumes/Data";

// The machine whose abs_path drive_path_parts uses (abs_path_hook), and the machine of the Mac
// naming of folders when that style is chosen (drive_parts_hook). Set once by the run.
const ac::Machine* abs_path_hook = nullptr;
const ac::Machine* drive_parts_hook = nullptr;

// Decodes first, so the test sees code points and not the single bytes of a multi-byte character.
// Code points 0 to 31 count; 127 does not.
bool has_control(std::string_view name) {
  for (std::uint32_t c : compat::utf8_decode(name))
    if (c < 32) return true;
  return false;
}

// Each character of separators splits by itself, so "\\/" cuts at a backslash or a slash. Doubled,
// leading and trailing separators leave no empty piece: "/a//b/" split at "/" gives "a" and "b".
std::vector<std::string> split_dropping_empty(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(separators, at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) out.emplace_back(text.substr(at, end - at));
    // When the last piece ends at the text's end, this moves past size() and so ends the loop.
    at = end + 1;
  }
  return out;
}

// Finds each piece in its folder, from the start folder down, and gives the names as the disk
// spells them. Windows compares every entry case-folded; the Mac walk first takes the entry
// that is the piece itself, so two entries differing only in case are told apart there. With
// missing_ok a piece that is not there is kept, and below a folder that is not there every
// piece is.
std::vector<std::string> walk_names(const ac::Machine& machine, std::string folder,
                                    const std::vector<std::string>& pieces, bool missing_ok,
                                    bool windows) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    // Tested before the listing, so that with missing_ok a folder that is not there ends the walk
    // with the remaining pieces as written, instead of reaching the crash for a failed listing.
    if (missing_ok && !machine.is_dir(folder)) {
      names.insert(names.end(), pieces.begin() + static_cast<std::ptrdiff_t>(i), pieces.end());
      break;
    }
    // A kept listing that holds the piece answers as a new one would: the piece itself.
    ListingMemo* memo = windows ? nullptr : ListingMemo::in_use(machine);
    std::vector<std::string> entries;
    // On a memo hit entries stays empty. That works because exact is then true and the match is
    // taken from the piece itself.
    bool exact = memo != nullptr && memo->holds(folder, piece);
    if (!exact) {
      if (!machine.list_dir(folder, entries)) compat::crash(kNoListing + folder);
      if (memo != nullptr) memo->keep(folder, entries);
      for (const std::string& e : entries) exact = exact || e == piece;
    }
    std::vector<std::string> matches;
    if (!windows && exact) {
      matches.push_back(piece);
    } else {
      // The piece and the entries are folded by the same function, so "KICK.wav" finds "Kick.wav"
      // and the entry's spelling is what gets kept.
      const std::string folded = machine.fold_case(piece);
      for (const std::string& e : entries)
        if (machine.fold_case(e) == folded) matches.push_back(e);
    }
    if (matches.empty() && missing_ok) matches.push_back(piece);
    // Two entries that fold alike leave no way to choose between them, so more than one match is
    // refused just as none is.
    if (matches.size() != 1)
      throw ex::Refuse{compat::format(kNameUnread, compat::repr_str(piece), folder)};
    const std::string& match = matches.front();
    if (windows) {
      // The start folder "D:\" already ends in a backslash; deeper folders do not and get one
      // here.
      if (folder.empty() || folder.back() != '\\') folder += '\\';
      folder += match;
    } else {
      folder = sysutil::path_join(folder, match);
    }
    names.push_back(match);
  }
  // Runs over the finished list, so pieces kept as written under missing_ok are checked as well.
  for (const std::string& name : names)
    if (has_control(name)) throw ex::Refuse{compat::format(kControlName, compat::repr_str(name))};
  return names;
}

// The name must carry the extension of its container and something before it.
void check_name(AudioProbe& probe) {
  // Lower case serves the comparison alone. The stem is cut from the name as spelled, so
  // "Kick.WAV" passes as a wave file and gives the stem "Kick".
  const std::string lowered = compat::lower_ascii(probe.file_name);
  const bool fits = probe.is_aiff
                        ? compat::ends_with(lowered, ".aif") || compat::ends_with(lowered, ".aiff")
                        : compat::ends_with(lowered, ".wav");
  if (!fits || probe.file_name.size() <= 4)
    throw ex::Refuse{kBadExtension + std::string(probe.is_aiff ? ".aif or .aiff" : ".wav")};
  probe.stem = probe.file_name.substr(0, probe.file_name.rfind('.'));
}

// The Windows volume's label and serial number.
void windows_volume(const ac::Machine& machine, const std::string& drive, AudioProbe& probe) {
  std::string label;
  std::uint32_t serial = 0;
  if (!machine.volume_info(drive, label, serial)) {
    if (!probe.offline) throw ex::Refuse{kNoVolumeInfo + drive};
    // An offline file on a drive that is not there: the session names the drive itself.
    std::string upper = drive;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    probe.label = upper;
    probe.serial = Bytes(4, '\0');
    return;
  }
  // Accepts the printable range from space (32) to tilde (126); one character outside it refuses
  // the whole label.
  for (std::uint32_t c : compat::utf8_decode(label))
    if (c < 32 || c > 126)
      throw ex::Refuse{compat::format(kLabelNotAscii, compat::repr_str(label))};
  probe.label = label;
  probe.serial = compat::pack_u32_le(serial);
}
}  // namespace

namespace {
// Top of a stack linked through outer_; null when no memo lives.
ListingMemo* memo_in_use = nullptr;
}  // namespace

ListingMemo::ListingMemo(const ac::Machine& machine) : machine_(machine), outer_(memo_in_use) {
  memo_in_use = this;
}

// Puts back the memo that was in use at construction, so nested memos must end in the reverse
// order of their creation.
ListingMemo::~ListingMemo() { memo_in_use = outer_; }

// Machines are compared by address, and the innermost memo alone is asked: if it belongs to
// another machine the answer is null, even when an outer memo would fit.
ListingMemo* ListingMemo::in_use(const ac::Machine& machine) {
  return memo_in_use != nullptr && &memo_in_use->machine_ == &machine ? memo_in_use : nullptr;
}

// The match is exact, case included. A name in other case counts as not held, which sends
// walk_names back to the disk.
bool ListingMemo::holds(const std::string& folder, const std::string& name) const {
  const auto kept = listings_.find(folder);
  return kept != listings_.end() && kept->second.count(name) != 0;
}

// Replaces an earlier listing of the folder instead of merging with it, so names that are gone do
// not linger.
void ListingMemo::keep(const std::string& folder, const std::vector<std::string>& names) {
  listings_[folder] = std::unordered_set<std::string>(names.begin(), names.end());
}

void refuse_unnameable_path(std::string_view subject) {
  throw ex::Refuse{std::string(subject) + kUnnameable};
}

void audio_file_location(const ac::Machine& machine, AudioProbe& probe) {
  const int style = machine.volpath_style();
  if (style == 2) refuse_unnameable_path(kTheAudio);
  if (style == 1) {
    MacLocation place = volume_names(machine, probe.path, kTheAudio, probe.offline);
    probe.volume = place.volume;
    probe.mount = place.mount;
    probe.folders = place.folders;
    probe.file_name = place.file_name;
    probe.label = place.label;
    probe.serial = place.serial;
    check_name(probe);
    return;
  }

  const sysutil::DriveSplit split = sysutil::split_drive(probe.path);
  // A network path gives its server and share as the drive and is refused here.
  if (split.drive.size() != 2 || split.drive[1] != ':')
    throw ex::Refuse{compat::format(kNotLettered, split.drive)};
  const std::vector<std::string> pieces = split_dropping_empty(split.rest, "\\");
  // One piece would be a file with no folder: "D:\Kick.wav" is refused, while "D:\Audio\Kick.wav"
  // gives the folder "Audio" and the file "Kick.wav".
  if (pieces.size() < 2) throw ex::Refuse{kTheAudio + std::string(kInRoot)};
  std::vector<std::string> names =
      walk_names(machine, split.drive + "\\", pieces, probe.offline, true);
  // The session text gets the lower-case form "d:\", while the walk above and the volume query
  // below use the drive as the path wrote it.
  probe.volume = probe.mount = compat::lower_ascii(split.drive) + "\\";
  probe.file_name = names.back();
  names.pop_back();
  probe.folders = std::move(names);
  check_name(probe);
  windows_volume(machine, split.drive, probe);
}

MacLocation volume_names(const ac::Machine& machine, std::string_view path, std::string_view what,
                         bool missing_ok) {
  const std::string r = sysutil::real_path(machine, path);
  if (r.empty() || r[0] != '/')
    throw ex::Refuse{compat::format(kNoPlace, what, compat::repr_str(path))};
  // The root has to come from the same resolved path that is cut below it, since path_parts_below
  // removes the root by length.
  const std::string root = mac_volume_of(machine, r);
  const std::vector<std::string> pieces = path_parts_below(r, root);
  if (pieces.size() < 2) throw ex::Refuse{std::string(what) + kInRoot};
  const std::string name = machine.mac_volume(root);
  if (has_control(name)) throw ex::Refuse{compat::format(kControlVolume, compat::repr_str(name))};

  MacLocation place;
  place.volume = place.label = name;
  // The mount is built from the volume's name and not from root, so a volume mounted elsewhere is
  // also written under "/Volumes/".
  place.mount = root == "/" ? "/" : std::string(kVolumes) + name + "/";
  std::vector<std::string> names = walk_names(machine, root, pieces, missing_ok, false);
  place.file_name = names.back();
  names.pop_back();
  place.folders = std::move(names);
  return place;
}

// Drops the last name until a mount point is left: with "/Volumes/USB" mounted,
// "/Volumes/USB/a/b.wav" loses "b.wav" and then "a". A path without a slash runs empty and counts
// as "/".
std::string mac_volume_of(const ac::Machine& machine, std::string_view path) {
  std::string root(path);
  while (!root.empty() && root != "/" && !machine.is_mount(root)) {
    const std::size_t at = root.rfind('/');
    root = at == std::string::npos ? std::string()
           : at == 0               ? std::string("/")
                                   : root.substr(0, at);
  }
  if (root.empty()) root = "/";
  if (root != "/") return root;
  // On the startup disk, a path into a volume that is not mounted still names that volume.
  const std::vector<std::string> parts = split_dropping_empty(path, "/");
  // A folder that exists under "/Volumes" but is no mount point is an ordinary folder of the
  // startup disk, so it falls through to "/".
  if (parts.size() >= 2 && parts[0] == "Volumes" &&
      !machine.exists(std::string(kVolumes) + parts[1]))
    return std::string(kVolumes) + parts[1];
  return "/";
}

// Cuts by length without comparing, so the caller must pass a real prefix. Removing "/Volumes/USB"
// from "/Volumes/USB/a" leaves "/a", whose slash the split drops. A root longer than the path
// gives an empty list.
std::vector<std::string> path_parts_below(std::string_view path, std::string_view root) {
  std::string_view rest;
  if (root == "/")
    rest = path;
  else if (root.size() <= path.size())
    rest = path.substr(root.size());
  return split_dropping_empty(rest, "/");
}

// Keeps pointers to the machine, which must outlive the hooks or be followed by clear_path_hooks.
void install_path_hooks(const ac::Machine& machine) {
  abs_path_hook = &machine;
  drive_parts_hook = machine.volpath_style() == 1 ? &machine : nullptr;
}

void clear_path_hooks() {
  abs_path_hook = nullptr;
  drive_parts_hook = nullptr;
}

std::vector<std::string> drive_path_parts(std::string_view path) {
  if (drive_parts_hook) return mac_path_mapping(*drive_parts_hook, path);
  std::string p;
  if (abs_path_hook)
    p = abs_path_hook->abs_path(path);
  else
    p = !path.empty() && path[0] == '/' ? std::string(path) : "/" + std::string(path);
  const std::vector<std::uint32_t> points = compat::utf8_decode(p);
  // At least three code points are needed because the split below skips the letter, the colon and
  // the character after it.
  if (points.size() < 3 || points[1] != ':') throw ex::Refuse{compat::repr_str(path) + kNotOnDrive};
  std::uint32_t letter = points[0];
  if (letter >= 'A' && letter <= 'Z') letter += 0x20;
  // The letter is written as one char, which would mangle a code point of 128 or more.
  if (letter >= 128) compat::crash(kAsciiLetter);
  // "D:\Audio\Loops" becomes "d:\", "Audio", "Loops".
  std::vector<std::string> out = {std::string(1, static_cast<char>(letter)) + ":\\"};
  const std::string rest =
      compat::utf8_encode(std::vector<std::uint32_t>(points.begin() + 3, points.end()));
  for (std::string& piece : split_dropping_empty(rest, "\\/")) out.push_back(std::move(piece));
  return out;
}

std::vector<std::string> mac_path_mapping(const ac::Machine& machine, std::string_view path) {
  std::string p = machine.abs_path(path);
  // macOS mounts its data volume at this path, so mac_volume_of could stop there instead of at the
  // startup disk. "/System/Volumes/Data/Users" becomes "/Users"; the slash test leaves a longer
  // name such as "/System/Volumes/Database" alone.
  if (p == kDataVolume)
    p = "/";
  else if (p.size() > kDataVolume.size() && p.compare(0, kDataVolume.size(), kDataVolume) == 0 &&
           p[kDataVolume.size()] == '/')
    p = p.substr(kDataVolume.size());
  const std::string root = mac_volume_of(machine, p);
  std::vector<std::string> out = {machine.mac_volume(root)};
  for (std::string& piece : path_parts_below(p, root)) out.push_back(std::move(piece));
  return out;
}

}  // namespace korrin
