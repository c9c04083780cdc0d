// Module itemfiles: missing item files made offline files of the right width, or left out.
//
// A missing file the session could not name (no WAV or AIFF name, a place no Pro Tools
// computer has, a control character) stays out with its reason. Otherwise the width comes
// from the first rule that tells: a file of the same name in the project folder or one of its
// subfolders at the session's rate, a stereo leg's name, the take's channel mode, the widths
// of the track's other files, and mono when nothing tells (REAPER records a mono input). The
// offline file is always described as 24 bits and 2^40 frames, as long as any item can play.
#include "clips/ptx_itemfiles.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/machine.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_volpath.h"
#include "platform/files.h"

namespace korrin {

namespace {
constexpr const char* kNoFile = "no audio file at ";
constexpr const char* kNotInSession = "the item is not in the session";
constexpr const char* kNotInSessionBecause = "the item is not in the session: ";
constexpr const char* kNotWavName = "the file's name does not end in .wav, .aif or .aiff";
constexpr const char* kUnnameable =
    "the file's location cannot be named in a Pro Tools session on this computer: Pro Tools "
    "runs on Windows and macOS";
constexpr const char* kNotMacPath =
    "the file's location is not a full path on a disk of this Mac, which a Pro Tools session "
    "needs";
constexpr const char* kNotInMacFolder =
    "the file's location is not in a folder of a volume, which a Pro Tools session needs";
constexpr const char* kNotInDriveFolder =
    "the file's location is not in a folder of a lettered drive, which a Pro Tools session "
    "needs";
constexpr const char* kControl =
    "the file's location holds a control character, which a Pro Tools session does not take";
constexpr const char* kSameName =
    "a file of the same name in %s, which REAPER does not play from there, is %s";
constexpr const char* kLeg =
    "its name ends in %s, Pro Tools' name for one side of a stereo recording";
constexpr const char* kChannelMode = "its take's channel mode (%s) reads from two channels";
constexpr const char* kOthersAll = "the other audio files the track plays are all %s";
constexpr const char* kNoneTells = "no other audio file of the track tells";
constexpr const char* kSeveral = "the track's other audio files are of several widths";
constexpr const char* kMonoAssumed = "; MONO assumed, as REAPER records a mono input";
constexpr const char* kMono = "mono";
constexpr const char* kStereo = "stereo";
constexpr const char* kSpec = "%u,%lu,24,";
constexpr const char* kOfflineFrames = "1099511627776";  // 2^40

constexpr int kMacStyle = 1;
constexpr int kOtherStyle = 2;

std::string width_word(std::int32_t channels) { return channels == 1 ? kMono : kStereo; }

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The reason a missing file cannot be an offline file, or empty when it can.
std::string offline_refusal(const ac::Machine& machine, std::string_view path) {
  if (sysutil::env_is_zero("FALTRIX_OFFLINE")) return kNotInSession;
  std::string because = kNotInSessionBecause;
  if (!sysutil::path_ends_with(machine, path, ".wav") &&
      !sysutil::path_ends_with(machine, path, ".aif") &&
      !sysutil::path_ends_with(machine, path, ".aiff"))
    return because + kNotWavName;
  const int style = machine.volpath_style();
  if (style == kOtherStyle) return because + kUnnameable;
  if (style == kMacStyle) {
    if (path.empty() || path[0] != '/') return because + kNotMacPath;
    std::string real = sysutil::real_path(machine, path);
    if (path_parts_below(real, mac_volume_of(machine, real)).size() < 2)
      return because + kNotInMacFolder;
  } else {
    std::size_t pieces = 0;
    if (path.size() >= 2) {
      std::string_view rest = path.substr(2);
      std::size_t start = 0;
      for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_sep(rest[i])) {
          if (i > start) ++pieces;
          start = i + 1;
        }
      }
    }
    if (path.size() < 2 || path[1] != ':' || pieces < 2) return because + kNotInDriveFolder;
  }
  for (char c : path)
    if (static_cast<unsigned char>(c) < 32) return because + kControl;
  return {};
}

// The probe accepting mono, else stereo; none when both refuse.
bool probe_one_or_two(const ac::Machine& machine, const std::string& path, AudioProbe& out) {
  for (std::int32_t width : {1, 2}) {
    try {
      out = probe_audio_file(machine, path, {width});
      return true;
    } catch (const ex::Refuse&) {
    } catch (const ex::Crash&) {
    }
  }
  return false;
}

std::string folded_backslashed(const ac::Machine& machine, std::string_view path) {
  std::string out = machine.fold_case(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Rule 1: a file of the same name in the project folder or one of its subfolders, at the
// session's rate, mono or stereo, 16 or 24 bits.
bool same_name_file(const ac::Machine& machine, std::string_view path,
                    const std::string& project_folder, std::uint32_t session_rate,
                    OfflineFile& out) {
  if (project_folder.empty()) return false;
  std::vector<std::string> subfolders;
  std::vector<std::string> names;
  if (machine.list_dir(project_folder, names)) {
    for (const std::string& name : names) {
      std::string full = sysutil::path_join(project_folder, name);
      if (machine.is_dir(full)) subfolders.push_back(full);
    }
  }
  std::sort(subfolders.begin(), subfolders.end());
  subfolders.insert(subfolders.begin(), project_folder);
  const std::string base = sysutil::basename(path);
  const std::string missing = folded_backslashed(machine, path);
  for (const std::string& folder : subfolders) {
    std::string candidate = sysutil::path_join(folder, base);
    if (folded_backslashed(machine, candidate) == missing || !machine.is_file(candidate)) continue;
    AudioProbe probe;
    if (!probe_one_or_two(machine, candidate, probe)) continue;
    if (probe.rate != static_cast<std::int64_t>(session_rate) ||
        (probe.channels != 1 && probe.channels != 2) || (probe.bits != 16 && probe.bits != 24))
      continue;
    out.width = probe.channels;
    out.bits = probe.bits;
    out.frames = probe.frames;
    out.same_name_folder = folder;
    out.note = compat::format(kSameName, folder, width_word(probe.channels));
    return true;
  }
  return false;
}

// Rule 2: "name.L.wav" or "name.R.wav", one side of a stereo recording.
bool stereo_leg(std::string_view path, OfflineFile& out) {
  std::string stem = sysutil::strip_ext(sysutil::basename(path));
  if (stem.size() <= 1) return false;
  std::string_view tail = std::string_view(stem).substr(stem.size() - 2);
  if (tail != ".L" && tail != ".R") return false;
  out.width = 1;
  out.note = compat::format(kLeg, tail);
  return true;
}

// Rule 3: a channel mode that reads from two channels.
bool two_channel_mode(const PlanItem& item, OfflineFile& out) {
  double mode = 0;
  if (item.chanmode.empty() || !compat::parse_finite_float(item.chanmode, mode) ||
      std::trunc(mode) == 0)
    return false;
  out.width = 2;
  out.note = compat::format(kChannelMode, item.chanmode);
  return true;
}

// Rule 4: the widths of the track's other audio files; mono when they do not tell.
void track_widths(const ac::Machine& machine, const PlanTrack& track, const mm2ptx::ClipOpts& opts,
                  OfflineFile& out) {
  std::vector<std::string> files;
  for (const PlanItem& it : track.items) {
    if (it.takes.empty()) {
      if (it.source_kind == "WAVE" && !it.file.empty()) files.push_back(it.file);
      continue;
    }
    for (const PlanTake& take : it.takes)
      if (take.source_kind == "WAVE" && !take.file.empty()) files.push_back(take.file);
  }
  std::set<std::int32_t> widths;
  for (const std::string& file : files) {
    std::string path = mm2ptx::resolve_item_path(file, opts);
    if (opts.media) {
      auto copy = opts.media->paths_used.find(path);
      if (copy != opts.media->paths_used.end()) path = copy->second;
    }
    AudioProbe probe;
    if (machine.is_file(path) && probe_one_or_two(machine, path, probe))
      widths.insert(probe.channels);
  }
  if (widths.size() == 1) {
    out.width = *widths.begin();
    out.note = compat::format(kOthersAll, width_word(out.width));
    return;
  }
  out.width = 1;
  out.note = std::string(widths.empty() ? kNoneTells : kSeveral) + kMonoAssumed;
}
}  // namespace

int check_item_files(const ac::Machine& machine, std::string_view path, bool skip,
                     const PlanTrack& track, const PlanItem& item, const mm2ptx::ClipOpts& opts,
                     std::uint32_t session_rate, std::map<std::string, AudioProbe>& probes,
                     std::map<std::string, std::string>& messages,
                     std::map<std::string, OfflineFile>& offline) {
  if (skip || machine.is_file(path)) return 0;
  const std::string key(path);
  std::string reason = offline_refusal(machine, path);
  if (!reason.empty()) {
    messages[key] = kNoFile + key + ": " + reason;
    return 1;
  }
  OfflineFile file;
  if (!same_name_file(machine, path, opts.project_folder, session_rate, file) &&
      !stereo_leg(path, file) && !two_channel_mode(item, file))
    track_widths(machine, track, opts, file);
  const std::string spec =
      compat::format(kSpec, file.width, session_rate) + std::string(kOfflineFrames);
  try {
    AudioProbe probe = parse_offline_spec(machine, path, spec, {file.width});
    probes[key] = std::move(probe);
    offline[key] = std::move(file);
  } catch (const ex::Refuse& e) {
    messages[key] = e.message;
  } catch (const ex::Crash& e) {
    messages[key] = e.message;
  }
  return 1;
}

}  // namespace korrin
