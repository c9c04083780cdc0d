// Module videokind: the video kinds taught, and a video file's place as the session names it.
#include "media/ptx_videokind.h"

#include "platform/machine.h"
#include "media/ptx_mxf.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_volpath.h"

namespace korrin {

namespace {

// These reasons are returned as text, not thrown. The %s places are filled in order, so new
// wording must keep their number and order.
constexpr const char* kNotKind = "a %s video file (.mp4, .mov, .m4v and .mxf were taught)";
constexpr const char* kNameless = "nameless";
constexpr const char* kH265 = "an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)";
constexpr const char* kNotCodec = "a video whose codec is %s (H.264, ProRes and DNxHD/DNxHR were taught)";
constexpr const char* kMxfCodec =
    "an MXF video of another codec than DNxHD/DNxHR (its coding label %s; DNx in MXF was taught)";
constexpr const char* kVc3Outside = "a VC-3 video outside an MXF";
constexpr const char* kNotInMov = "a %s video in a %s file (taught in a .mov)";
constexpr const char* kPattern =
    "an MXF of operational pattern %s (Pro Tools Studio shows no picture for an OP-Atom one, its own "
    "import too; OP1a was taught)";

// From here on the texts belong to video_file_location and its helpers, which throw them. Those
// ending in a space have the folder or drive appended.
constexpr const char* kTheVideo = "the video file";
constexpr const char* kNotLettered = "the video file is not on a lettered volume (%s): not taught";
constexpr const char* kInRoot = "the video file lies in the root of its volume: not taught";
constexpr const char* kNoListing = "FileNotFoundError: os.listdir failed: ";
constexpr const char* kNameUnread = "cannot read the name %s in %s";
constexpr const char* kControlName = "the name %s holds a control character: not taught";
constexpr const char* kBadName = "the video file's name does not end in .mp4, .mov or .m4v";
constexpr const char* kNoVolumeInfo = "Windows gave no label and serial number for ";
constexpr const char* kLabelNotAscii = "the volume label %s is not ASCII: not taught";

// Lower case, because callers lower the extension before comparing, and four characters each,
// because name_the_file cuts exactly four to get the stem.
constexpr const char* kKinds[] = {".mp4", ".mov", ".m4v", ".mxf"};

struct Codec {
  const char* code;
  const char* name;
  bool mov_only;  // ProRes and QuickTime's DNx codes: taught in a .mov
};
// Codes are matched exactly, case included. VC-3 is not marked mov_only because video_kind ties it
// to .mxf by a rule of its own.
constexpr Codec kCodecs[] = {
    {"avc1", "H.264", false},           {"avc3", "H.264", false},
    {"apcn", "ProRes 422", true},       {"apch", "ProRes 422 HQ", true},
    {"apcs", "ProRes 422 LT", true},    {"apco", "ProRes 422 Proxy", true},
    {"ap4h", "ProRes 4444", true},      {"AVdn", "DNxHD", true},
    {"AVdh", "DNxHR", true},            {"VC-3", "DNxHD/DNxHR", false},
};

// The extension of the file's name: from its last '.' after any leading dots, A to Z lowered;
// empty when there is none.
std::string extension_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // Leading dots do not start an extension: a file named just ".mp4" has none, while "..a.MOV"
  // gives ".mov".
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string_view::npos) return "";
  name = name.substr(first);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return compat::lower_ascii(name.substr(dot));
}

bool taught_kind(std::string_view extension) {
  for (const char* k : kKinds)
    if (extension == k) return true;
  return false;
}

// The pieces of the rest of a Windows path, split at '\\' only, empty pieces dropped.
std::vector<std::string> windows_pieces(std::string_view rest) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  // The bound includes the size itself, so text after the last backslash, or nothing, is handled
  // in one more round; at then moves past the size and the loop ends. "\media\clip.mov" gives
  // "media" and "clip.mov".
  while (at <= rest.size()) {
    std::size_t end = rest.find('\\', at);
    if (end == std::string_view::npos) end = rest.size();
    if (end > at) pieces.emplace_back(rest.substr(at, end - at));
    at = end + 1;
  }
  return pieces;
}

// Each piece as its folder lists it, from the volume root down; every piece must match exactly
// one listed name, compared as the file system compares names.
std::vector<std::string> stored_names(const ac::Machine& machine, const std::string& drive,
                                      const std::vector<std::string>& pieces) {
  // The path grows by the names as listed, not as given, so each listing opens the folder in its
  // stored spelling.
  std::string folder = drive + "\\";
  std::vector<std::string> names;
  for (const std::string& piece : pieces) {
    std::vector<std::string> listed;
    if (!machine.list_dir(folder, listed)) compat::crash(kNoListing + folder);
    const std::string folded = machine.fold_case(piece);
    std::vector<std::string> matches;
    for (const std::string& name : listed)
      if (machine.fold_case(name) == folded) matches.push_back(name);
    // No match means the name is not there; two mean the folder holds names that differ only in
    // case, and neither can be chosen.
    if (matches.size() != 1) throw ex::Refuse{compat::format(kNameUnread, compat::repr_str(piece), folder)};
    // The drive root already ends in a backslash, so one is added only from the second piece on.
    if (folder.back() != '\\') folder += '\\';
    folder += matches.front();
    names.push_back(matches.front());
  }
  // Checked after every piece is found, so a missing name is reported before a control character
  // in an earlier one.
  for (const std::string& name : names)
    for (std::uint32_t c : compat::utf8_decode(name))
      if (c <= 31) throw ex::Refuse{compat::format(kControlName, compat::repr_str(name))};
  return names;
}

// The extension must be one of the four and something must stand before it; the stem is the
// name without it.
void name_the_file(VideoLocation& location) {
  const std::string& name = location.file_name;
  // The length test keeps the offset from wrapping on a name under four characters. "Clip.MOV"
  // gives ".mov" and the stem "Clip"; a bare ".mp4" passes as an extension but is refused next, as
  // its stem would be empty.
  const std::string ext = name.size() > 3 ? compat::lower_ascii(name.substr(name.size() - 4)) : "";
  if (!taught_kind(ext) || name.size() <= 4) throw ex::Refuse{kBadName};
  location.stem = name.substr(0, name.size() - 4);
}

}  // namespace

// The first rule that fails supplies the reason, so the order of the tests decides the message:
// extension, H.265, unknown codec, then whether codec and container fit together.
std::string video_kind(std::string_view path, bool check_codec, std::string_view codec) {
  const std::string ext = extension_of(path);
  if (!taught_kind(ext)) return compat::format(kNotKind, ext.empty() ? std::string(kNameless) : ext);
  if (!check_codec) return "";
  // Tested before the table, which lacks both codes; otherwise H.265 would get the general text on
  // unknown codecs.
  if (codec == "hvc1" || codec == "hev1") return kH265;
  const Codec* known = nullptr;
  for (const Codec& c : kCodecs)
    if (codec == c.code) known = &c;
  if (!known) return compat::format(kNotCodec, compat::repr_str(codec));
  const bool vc3 = codec == "VC-3";
  // From here the codec is known and only the pairing is judged. "avc1" in a .mxf stops here,
  // "VC-3" in a .mov at the next line, and "apch" in a .mp4 at the mov_only test.
  if (ext == ".mxf" && !vc3) return compat::format(kMxfCodec, codec);
  if (ext != ".mxf" && vc3) return kVc3Outside;
  if (known->mov_only && ext != ".mov") return compat::format(kNotInMov, known->name, ext);
  return "";
}

std::string mxf_pattern_ok(std::string_view path, const MovieFacts& facts) {
  std::string reason = video_kind(path, true, facts.codec);
  if (!reason.empty()) return reason;
  // A file that is not an MXF has no operational pattern to judge, so it counts as OP1a and
  // passes.
  const std::string pattern = facts.is_mxf ? facts.pattern : "OP1a";
  if (pattern != "OP1a") return compat::format(kPattern, pattern);
  return "";
}

VideoLocation video_file_location(const ac::Machine& machine, std::string_view path) {
  VideoLocation location;
  // Style 1 takes the parts from volume_names and style 2 goes to refuse_unnameable_path; the code
  // after both branches expects a drive letter path.
  const int style = machine.volpath_style();
  if (style == 2) refuse_unnameable_path(kTheVideo);
  if (style == 1) {
    MacLocation place = volume_names(machine, path, kTheVideo, false);
    location.volume = std::move(place.volume);
    location.mount = std::move(place.mount);
    location.label = std::move(place.label);
    location.serial = std::move(place.serial);
    location.folders = std::move(place.folders);
    location.file_name = std::move(place.file_name);
    // Must follow the assignment of file_name, which it reads to check the extension and set the
    // stem.
    name_the_file(location);
    return location;
  }
  const sysutil::DriveSplit split = sysutil::split_drive(path);
  // Only a letter-and-colon form of two characters goes on; a path with no drive or a longer drive
  // part is refused.
  if (split.drive.size() != 2 || split.drive[1] != ':')
    throw ex::Refuse{compat::format(kNotLettered, split.drive)};
  const std::vector<std::string> pieces = windows_pieces(split.rest);
  // The last piece is the file, so a single piece, as in "d:\clip.mov", means there is no folder
  // above it.
  if (pieces.size() < 2) throw ex::Refuse{kInRoot};
  std::vector<std::string> names = stored_names(machine, split.drive, pieces);
  location.volume = location.mount = compat::lower_ascii(split.drive) + "\\";
  // Copied before pop_back removes it; what remains in names is the folders from the root down.
  location.file_name = names.back();
  names.pop_back();
  location.folders = std::move(names);
  name_the_file(location);
  std::string label;
  std::uint32_t serial = 0;
  if (!machine.volume_info(split.drive, label, serial)) throw ex::Refuse{kNoVolumeInfo + split.drive};
  // An empty label passes, since only characters outside 0x20 to 0x7e are refused.
  for (std::uint32_t c : compat::utf8_decode(label))
    if (c < 0x20 || c > 0x7e) throw ex::Refuse{compat::format(kLabelNotAscii, compat::repr_str(label))};
  location.label = label;
  // The low byte comes first: 0x1234ABCD is stored as CD AB 34 12.
  location.serial = compat::pack_u32_le(serial);
  return location;
}

}  // namespace korrin
