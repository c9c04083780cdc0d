// The forward converter's program entry and command line: arguments, switches, the rules of
// the session folder, check mode, and the closing lines of a run.
#include "driver/ptx_cli.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/native_path.h"
#include "platform/new_files.h"
#include "platform/process.h"
#include "platform/write_failure.h"
#include "record/ptx_colorscheme.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_readproject.h"
#include "driver/ptx_report.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "runtime/ptx_version.h"
#include "platform/files.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kArgs = "Could not read the arguments: ";
constexpr std::string_view kUsage =
    "faltrix <project.rpp> -o <folder> [--reference] [--check] [--progress] [options]";
constexpr std::string_view kNeedsValue = " needs a value";
// "-o needs a file name, not --x, which reads as an option (a folder of that name is written
// ./--x)".
constexpr std::string_view kOutputNeedsName1 = "-o needs a file name, not ";
constexpr std::string_view kOutputNeedsName2 =
    ", which reads as an option (a folder of that name is written ./";
constexpr std::string_view kOutputNeedsName3 = ")";
constexpr std::string_view kBadMap =
    "--map takes FROM=TO, the path the project gives for an audio file and the path of the file "
    "to read for it, not ";
constexpr std::string_view kTakesOneOf = " takes one of ";
constexpr std::string_view kTrackSchemes =
    "reaper, none, midi-channels, midi-devices, groups, track-type";
constexpr std::string_view kClipSchemes =
    "reaper, none, midi-channels, midi-devices, groups, track-color, marker-locations, clip-list";
constexpr std::string_view kTwoAnswers = " are two answers to one question; give one";
constexpr std::string_view kNotAnOption =
    " is not an option of this converter (faltrix --help lists them)";
constexpr std::string_view kVersionAlone =
    "--version takes no other argument: run  faltrix --version  alone";
constexpr std::string_view kTwoProjects = " are two projects; give one";
// "a folder named S is already in P. ... Move or rename that folder, ...", with what stands
// at S in place of "folder" when it is no folder.
constexpr std::string_view kFolderExists1 = "a ";
constexpr std::string_view kFolderExists2 = " named ";
constexpr std::string_view kFolderExists3 = " is already in ";
constexpr std::string_view kFolderExists4 =
    ". A session folder has to be new. Move or rename that ";
constexpr std::string_view kFolderExists5 = ", or choose another place.";
// "a file named .S.faltrix-lock is already in P, at the name of ... Move or rename that file,
// ...", with what stands there in place of "file".
constexpr std::string_view kClaimInTheWay1 = " is already in ";
constexpr std::string_view kClaimInTheWay2 =
    ", at the name of the claim file that the converter keeps beside the session folder ";
constexpr std::string_view kClaimInTheWay3 = " while it makes it. Move or rename that ";
constexpr std::string_view kBackslash1 = "the folder ";
constexpr std::string_view kBackslash2 =
    " has a backslash in its path. The converter reads a backslash as a folder separator, as "
    "Windows does, so it cannot make that folder on this system. Choose a path without one.";
constexpr std::string_view kControl =
    " has a control character in its path, which the console, the report and the session's "
    "folder paths cannot show as it is. Choose a path without one.";
// "a folder named S is already in P, the unfinished folder of a run that was killed, and it
// holds what that run did not write: N1, N2. Nothing in it was removed. ..."
constexpr std::string_view kUnfinished1 =
    ", the unfinished folder of a run that was killed, and it holds what that run did not "
    "write: ";
constexpr std::string_view kUnfinished2 =
    ". Nothing in it was removed. Move those out of it (or remove the folder), or choose another "
    "place.";
// "The folder F was left unfinished by a run that was killed; this run removed what that run
// had written in it:", then one line for each.
constexpr std::string_view kRemovedKilled1 = "The folder ";
constexpr std::string_view kRemovedKilled2 =
    " was left unfinished by a run that was killed; this run removed what that run had written "
    "in it:";
constexpr std::string_view kRemovedEntry = "  ";
constexpr std::string_view kReportFailed =
    "the conversion report could not be written, so the session folder was removed";
constexpr std::string_view kFolderRemoved = ", so the session folder was removed";
constexpr std::string_view kCheckReportFailed = "the report could not be written into ";
constexpr std::string_view kNoCheckFolder = "the check could not make its temporary folder in ";
constexpr std::string_view kCouldNotRemove = "COULD NOT remove ";
constexpr std::string_view kFolderNotMade1 = "the folder ";
constexpr std::string_view kFolderNotMade2 = " could not be made";
constexpr std::string_view kWrote = "Wrote: ";
constexpr std::string_view kChecked = "Checked: ";
constexpr std::string_view kReportSuffix = "-quorvel-report.txt";
constexpr std::string_view kDetailsSuffix = "-quorvel-details.txt";
constexpr std::string_view kStoppedWithError = "the converter stopped with an error (";
constexpr std::string_view kUnknownKind = "an exception of an unknown kind";
// The line of a check whose report could not take its own name: "The folder F already holds
// N-quorvel-report.txt, which the check left as it was: its report is P".
constexpr std::string_view kReportBeside1 = "The folder ";
constexpr std::string_view kReportBeside2 = " already holds ";
constexpr std::string_view kReportBeside3 = ", which the check left as it was: its report is ";
// The most numbered names a check's report tries before it gives up.
constexpr std::int64_t kMaxNumberedReports = 999;
// Prefix of the check's private temporary folder inside the temporary-folder base.
constexpr const char* kCheckFolderPrefix = "faltrix-check-";

// The help text, written whole: each line ended by a line feed, one empty line at the end.
constexpr std::string_view kHelp =
R"HELP(quorvel REAPER to Pro Tools converter (faltrix)

  faltrix <project.rpp> -o <folder> [--reference] [--check] [--progress] [options]

  -o FOLDER              the session folder to make. It must not exist yet.
  --check                answer "will this project convert?" and write no
                         session: the report goes into FOLDER.
  --reference            do not copy the audio: the session refers to the
                         project's own files where they are.
  --progress             for the app: "progress" lines on stderr while
                         converting, then one "summary" line.
  --report               accepted for the app; the report is always written.
  --version              print the converter's version and build; it stands
                         alone (with other arguments it is refused).
  -h, --help             print this text.
  --map FROM=TO          for the app: an audio file the project names by the
                         path FROM is read from the path TO (repeatable).
  --media-note TEXT      for the app: a sentence for the report about an
                         audio file the app located by name (repeatable).

  The options below change the conversion. Each is off by default, and the
  report names each one that is on.

  --drop-alt-takes       write only what plays: takes that do not play,
                         lanes that do not play and muted items lying over
                         other items are left out (by default they go on
                         alternate playlists). The report names each.
  --no-stretch           ignore play rate, pitch and stretch markers: each
                         item plays its audio file at the file's own speed
                         and pitch. The report names each item.
  --offline-bypassed-fx  write a plug-in bypassed in REAPER as an inactive
                         insert. By default it is inserted bypassed.
  --skip-bypassed-fx     leave out every plug-in that is bypassed or offline
                         in REAPER. The report names each.
  --no-video-audio       leave out the audio of the project's videos. faltrix
                         decodes no video's audio, and its command line
                         takes no decoded copy of it, so that audio is not
                         written either way: by default the report names it
                         as not written, with this option as left out.
  --keep-frozen          write a track frozen in REAPER as its freeze render,
                         without the plug-ins inside the freeze. By default
                         a frozen track is written unfrozen: its original
                         items, without the plug-ins inside the freeze,
                         which this converter does not read; the report
                         names each.
  --plain-fades          write every fade as a Pro Tools fade, the nearest
                         shape where Pro Tools has none of REAPER's curve.
                         By default such a fade is drawn into the clip's
                         gain line, exact to REAPER, except on a stretched
                         clip, a stereo clip of two mono files and a
                         Melodyne clip, which take the nearest shape.
  --plain-master         keep the master fader's level on the Pro Tools
                         master fader, never as Avid's Trim after the
                         master's plug-ins. The shipped plug-in library
                         holds no Trim, so the level stays on the master
                         fader with or without this option. Pro Tools runs
                         master plug-ins after its fader and REAPER before:
                         the threshold of REAPER's compressor or gate on
                         the master is moved to make up for the level, and
                         a plug-in whose settings depend on it and cannot
                         be made up for is inserted inactive.
  --no-stand-ins         do not replace REAPER's stock plug-ins with Avid's.
                         Each is inserted inactive under its REAPER name.
  --no-placeholders      leave out a plug-in whose settings cannot be written
                         for Pro Tools. By default each is inserted inactive
                         under its REAPER name, in its place in the chain.
  --track-colors SCHEME  reaper (the default: the project's own colors),
                         none, midi-channels, midi-devices, groups or
                         track-type: Pro Tools' own Color Coding for tracks,
                         and the project's track colors are not written.
  --clip-colors SCHEME   reaper (the default), none, midi-channels,
                         midi-devices, groups, track-color, marker-locations
                         or clip-list: the same for clips.
  --no-track-colors      the same as --track-colors none.
  --no-clip-colors       the same as --clip-colors track-color: clips take
                         their track's color.
  --skip-hidden-tracks   leave out tracks hidden in REAPER (in both the track
                         panel and the mixer), with their items and plug-ins,
                         even ones that play. A hidden track a written track
                         needs (one it sends to, its key input, MIDI for its
                         instrument, its folder, its VCA lead) is kept,
                         hidden. The report names every track left out or
                         kept.

)HELP";

// ---------------------------------------------------------------------------------------------
// Tables.

// Conversion options and the environment switch each sets; every row whose option matches is
// applied, so --drop-alt-takes sets two.
struct OptionRow {
  std::string_view option;
  const char* name;
  const char* value;
};
constexpr OptionRow kOptionTable[] = {
    {"--plain-master", "FALTRIX_MASTERTRIM", "0"},
    {"--no-placeholders", "FALTRIX_PLACEHOLDER", "0"},
    {"--offline-bypassed-fx", "FALTRIX_OFFLINEBYPASSED", "1"},
    {"--skip-bypassed-fx", "FALTRIX_SKIPBYPASSED", "1"},
    {"--no-stand-ins", "FALTRIX_NOSTANDINS", "1"},
    {"--no-video-audio", "FALTRIX_NOVIDEOAUDIO", "1"},
    {"--no-stretch", "FALTRIX_NOSTRETCH", "1"},
    {"--plain-fades", "FALTRIX_FADELINE", "0"},
    {"--drop-alt-takes", "FALTRIX_ALTS", "0"},
    {"--drop-alt-takes", "FALTRIX_DROPALTS", "1"},
    {"--keep-frozen", "FALTRIX_KEEPFROZEN", "1"},
    {"--skip-hidden-tracks", "FALTRIX_SKIPHIDDEN", "1"},
    {"--no-track-colors", "FALTRIX_TRACKCOLORS", "none"},
    {"--no-clip-colors", "FALTRIX_CLIPCOLORS", "track-color"},
};

// An option of the table that answers the same question as a colour option.
struct ConflictPair {
  std::string_view option;
  std::string_view color_option;
};
constexpr ConflictPair kConflicts[] = {
    {"--no-track-colors", "--track-colors"},
    {"--no-clip-colors", "--clip-colors"},
};

constexpr std::string_view kTrackColors = "--track-colors";
constexpr std::string_view kClipColors = "--clip-colors";

// ---------------------------------------------------------------------------------------------
// Process-wide state of the run.

std::string& program_folder_text() {
  static std::string folder = ".";
  return folder;
}

// ---------------------------------------------------------------------------------------------
// Paths and folders of the session folder rules.
//
// The project path and the program folder are sysutil's: they only ever reach its file calls.
// The user's -o path and the folders made for it stay with the driver's own helpers below, in
// which a backslash on POSIX is a name character, so that the rules read the folder the user
// named (sysutil's path texts take '\' for a separator, as a Windows project's paths need).
// File-system paths are joined with the platform's separator.
namespace fs = std::filesystem;

char separator() { return platform::path_separator()[0]; }

std::string join(const std::string& folder, std::string_view name) {
  return folder + platform::path_separator() + std::string(name);
}

// Stays: sysutil::abs_path turns '\' into '/', which would rename the user's folder.
std::string abs_path(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path.empty() ? fs::path(".") : platform::fs_path(path), ec);
  if (ec) return path;
  std::string text = platform::fs_text(full.lexically_normal());
  while (text.size() > 1 && text.back() == separator()) text.pop_back();
  return text;
}

// Stays: sysutil::dirname also cuts at '\'.
std::string dirname(const std::string& path) {
  std::size_t at = path.rfind(separator());
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

// The folder holding the path; the root for a path directly under it.
std::string parent_folder(const std::string& path) {
  std::string parent = dirname(path);
  if (parent.empty() && !path.empty() && path[0] == separator() && path.size() > 1)
    return std::string(1, separator());
  return parent;
}

// Stays: sysutil::last_component also cuts at '\'.
std::string last_component(std::string path) {
  while (path.size() > 1 && path.back() == separator()) path.pop_back();
  std::size_t at = path.rfind(separator());
  return at == std::string::npos ? path : path.substr(at + 1);
}

// True when the path names anything: a file, a folder, or a link (even a broken one).
// Stays: sysutil::exists follows links (a broken link names nothing) and reads '\' as '/'.
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(platform::fs_path(path), ec));
}

// Stays: sysutil::is_dir follows a link to a folder, which remove_tree must not empty.
bool is_dir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(platform::fs_path(path), ec));
}

// The folder a link in the folder's place names, else the path itself.
std::string real_folder(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(platform::fs_path(path), ec))) return path;
  fs::path real = fs::canonical(platform::fs_path(path), ec);
  return ec ? path : platform::fs_text(real);
}

// Removes a folder with everything in it; links inside are removed, never followed. A path
// that is not a folder is left alone.
// Stays: sysutil::remove_tree reads '\' as '/', and would remove another folder than this.
bool remove_tree(const std::string& path) {
  if (!is_dir(path)) return false;
  std::error_code ec;
  fs::remove_all(platform::fs_path(path), ec);
  return !exists(path);
}

// Where '\' is no separator of the system it is a name character of the user's folder, but the
// conversion's and the report's file calls, which read the paths of Windows projects, take it
// for one: they would write elsewhere than the folder the rules checked, and a failed run
// would leave those folders behind. Such a folder is refused before anything is made.
bool backslash_in_name(const std::string& folder) {
  return separator() != '\\' && folder.find('\\') != std::string::npos;
}

int refuse_backslash(const std::string& folder) {
  return sysutil::not_converted(std::string(kBackslash1) + folder + std::string(kBackslash2), 1);
}

// A control character (a byte below 0x20, or 0x7f) in the folder's path would reach the
// console, the report and the paths the session stores as it is; such a folder is refused
// before anything is made, its path shown escaped.
bool control_in_name(const std::string& folder) {
  return std::any_of(folder.begin(), folder.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

int refuse_control(const std::string& folder) {
  return sysutil::not_converted(
      std::string(kBackslash1) + compat::repr_os_str(folder) + std::string(kControl), 1);
}

// The folders along the path that do not exist yet, from the path itself upward, stopping at
// the first that exists (or at the root): the folders a run will have made when it makes path.
std::vector<std::string> missing_folders(std::string folder) {
  std::vector<std::string> missing;
  while (!folder.empty() && !exists(folder)) {
    std::string up = parent_folder(folder);
    if (up.empty() || up == folder) break;
    missing.push_back(folder);
    folder = up;
  }
  return missing;
}

// Removes the empty folders of the list in order, stopping at the first that cannot go.
void remove_made_folders(const std::vector<std::string>& folders, std::size_t from) {
  for (std::size_t i = from; i < folders.size(); ++i)
    if (!platform::remove_empty_dir(folders[i])) break;
}

// "S-quorvel-report (k).txt": the name a check's report takes beside a file of its own name.
std::string numbered_report_name(const std::string& session_name, std::int64_t k) {
  std::string name = session_name + std::string(kReportSuffix);
  const std::size_t dot = name.rfind('.');
  return name.substr(0, dot) + " (" + std::to_string(k) + ")" + name.substr(dot);
}

// ---------------------------------------------------------------------------------------------
// Output.

void write_help() {
  std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
  std::fflush(stdout);
}

// The notes as the user reads them: a step's own record of the blocks it changed is for
// support, and stands in the details file alone.
void print_notes(const RunRecord& run) {
  for (const std::string& line : run.notes)
    if (!is_support_note(line)) sysutil::print_line(line);
}

int argument_error(std::string_view message) {
  sysutil::print_line(std::string(kArgs) + std::string(message));
  return 2;
}

// ---------------------------------------------------------------------------------------------
// The modes.

// Runs the undo action when the scope is left by an exception: a run that stops with an
// error must not leave a half-written session or its temporary folder behind. The normal ways
// out dismiss it and clean up themselves, in the order their closing lines need.
class UndoOnThrow {
 public:
  explicit UndoOnThrow(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~UndoOnThrow() {
    if (undo_) undo_();
  }
  UndoOnThrow(const UndoOnThrow&) = delete;
  UndoOnThrow& operator=(const UndoOnThrow&) = delete;
  void dismiss() { undo_ = nullptr; }

 private:
  std::function<void()> undo_;
};

// What stands at the path, as the refusal of an existing session folder names it: a folder,
// or (a link not followed) a link, a file, a pipe, a device or a socket. A folder too when
// nothing is there any more (another run is making it) or the system cannot tell.
std::string_view what_stands_at(const std::string& path) {
  std::error_code ec;
  switch (fs::symlink_status(platform::fs_path(path), ec).type()) {
    case fs::file_type::symlink:
      return "link";
    case fs::file_type::regular:
      return "file";
    case fs::file_type::fifo:
      return "pipe";
    case fs::file_type::block:
    case fs::file_type::character:
      return "device";
    case fs::file_type::socket:
      return "socket";
    default:
      return "folder";
  }
}

int refuse_existing(const RunRecord& run) {
  std::string parent = parent_folder(run.session_folder);
  std::string holder = last_component(parent);
  if (holder.empty()) holder = parent;
  const std::string what(what_stands_at(run.session_folder));
  return sysutil::not_converted(std::string(kFolderExists1) + what + std::string(kFolderExists2) +
                                    run.session_name + std::string(kFolderExists3) + holder +
                                    std::string(kFolderExists4) + what +
                                    std::string(kFolderExists5),
                                1);
}

// The session folder's name is free, but something this program did not make stands at the
// name of its claim file (a link, a pipe, a folder, a file under another name too, another
// user's file): it stays as it is, and the run is refused with its name.
int refuse_claim_file(const RunRecord& run) {
  std::string parent = parent_folder(run.session_folder);
  std::string holder = last_component(parent);
  if (holder.empty()) holder = parent;
  const std::string lock = platform::claim_file_path(run.session_folder);
  std::string what(what_stands_at(lock));
  // What cannot be told is called a folder above; at this name it is a file.
  if (what == "folder" && !is_dir(lock)) what = "file";
  return sysutil::not_converted(std::string(kFolderExists1) + what + std::string(kFolderExists2) +
                                    last_component(lock) + std::string(kClaimInTheWay1) + holder +
                                    std::string(kClaimInTheWay2) + run.session_name +
                                    std::string(kClaimInTheWay3) + what +
                                    std::string(kFolderExists5),
                                1);
}

// The session folder is the unfinished folder of a run that was killed, and holds what that run
// did not write (a file or a folder the user put there, or one of the run's changed since): it
// stays as it is, and the run is refused with the names.
int refuse_unfinished(const RunRecord& run, const std::vector<std::string>& not_written) {
  std::string parent = parent_folder(run.session_folder);
  std::string holder = last_component(parent);
  if (holder.empty()) holder = parent;
  std::string names;
  for (const std::string& name : not_written) names += (names.empty() ? "" : ", ") + name;
  return sysutil::not_converted(std::string(kFolderExists1) + "folder" +
                                    std::string(kFolderExists2) + run.session_name +
                                    std::string(kFolderExists3) + holder +
                                    std::string(kUnfinished1) + names + std::string(kUnfinished2),
                                1);
}

// Says what the claim removed of a killed run's unfinished folder before it made the folder anew.
void say_removed(const RunRecord& run, const std::vector<std::string>& removed) {
  if (removed.empty()) return;
  sysutil::print_line(std::string(kRemovedKilled1) + run.session_folder +
                      std::string(kRemovedKilled2));
  for (const std::string& name : removed) sysutil::print_line(std::string(kRemovedEntry) + name);
}

// Makes the missing folders of the list (given from the deepest upward), outermost first; the
// answer holds those this run made itself, deepest first, for the undo. A folder that appears
// meanwhile (made by another run) is used but not listed: it is not this run's to remove.
std::vector<std::string> make_missing_folders(const std::vector<std::string>& missing) {
  std::vector<std::string> made;
  for (std::size_t i = missing.size(); i-- > 0;)
    if (platform::make_dir(missing[i])) made.insert(made.begin(), missing[i]);
  return made;
}

// Normal mode: the session folder must be new, and is claimed by this run at the moment that is
// checked; a failed or interrupted run removes the session folder and the parent folders it
// made, and nothing that existed before it or that another run made.
int run_normal(RunRecord& run, const Conversion& conversion) {
  run.session_name = last_component(run.session_folder);
  if (exists(run.session_folder) && !platform::stale_claim(run.session_folder))
    return refuse_existing(run);
  if (backslash_in_name(run.session_folder)) return refuse_backslash(run.session_folder);
  if (control_in_name(run.session_folder)) return refuse_control(run.session_folder);

  platform::install_interrupt_cleanup();
  platform::FolderClaim claim;
  std::vector<std::string> undo;
  {
    // The claim and what an interrupt removes are made whole, or not at all.
    platform::SignalsHeld held;
    undo = make_missing_folders(missing_folders(parent_folder(run.session_folder)));
    const platform::ClaimResult claimed = platform::claim_folder(run.session_folder, claim);
    if (claimed != platform::ClaimResult::Made) {
      remove_made_folders(undo, 0);
      if (claimed == platform::ClaimResult::Taken) return refuse_existing(run);
      if (claimed == platform::ClaimResult::Unfinished)
        return refuse_unfinished(run, claim.not_written);
      if (claimed == platform::ClaimResult::InTheWay) return refuse_claim_file(run);
      return sysutil::not_converted(std::string(kFolderNotMade1) + run.session_folder +
                                        std::string(kFolderNotMade2),
                                    1);
    }
    platform::add_interrupt_cleanup(platform::CleanupKind::Tree, run.session_folder);
    platform::add_interrupt_cleanup(platform::CleanupKind::File, claim.lock_path);
    for (const std::string& folder : undo)
      platform::add_interrupt_cleanup(platform::CleanupKind::EmptyDir, folder);
  }
  auto remove_what_was_made = [&run, &undo, &claim] {
    platform::SignalsHeld held;
    if (is_dir(run.session_folder) && !remove_tree(run.session_folder))
      sysutil::print_line(std::string(kCouldNotRemove) + run.session_folder);
    platform::release_claim(claim);
    remove_made_folders(undo, 0);
    platform::clear_interrupt_cleanup();
  };
  UndoOnThrow on_throw(remove_what_was_made);
  say_removed(run, claim.removed);

  std::string error;
  std::int32_t exit_code = 1;
  bool ok = false;
  // A write the system refuses or cuts short ends the run with its message.
  try {
    ok = conversion.read_project(run, error, exit_code);
  } catch (const platform::WriteRefused& e) {
    error = e.message;
    exit_code = 1;
  }
  sysutil::lap("write session file");
  ReportCounts counts;
  if (ok) {
    std::string details = join(run.session_folder, run.session_name + std::string(kDetailsSuffix));
    std::string report = join(run.session_folder, run.session_name + std::string(kReportSuffix));
    try {
      if (!conversion.write_report(run, report, details, counts)) {
        ok = false;
        error = std::string(kReportFailed);
        exit_code = 1;
      }
    } catch (const platform::WriteRefused& e) {
      ok = false;
      error = e.message + std::string(kFolderRemoved);
      exit_code = 1;
    }
  }
  on_throw.dismiss();
  if (ok) {
    // The session is whole: from here an interrupt leaves it, and the claim goes.
    platform::SignalsHeld held;
    platform::clear_interrupt_cleanup();
    platform::release_claim(claim);
  }
  sysutil::lap("write report");
  sysutil::timing_summary();
  print_notes(run);
  if (ok) {
    sysutil::print_line(std::string(kWrote) + run.session_file);
    if (sysutil::progress_on()) {
      std::fputs(compat::format("summary tracks=%ld clips=%lu notes=0 fx=%ld written=%ld ",
                                counts.tracks, run.result.clips_written, counts.plugins,
                                counts.written)
                     .c_str(),
                 stderr);
      std::fputs(compat::format("needs_look=%ld\n", counts.needs_look).c_str(), stderr);
      std::fflush(stderr);
    }
    return 0;
  }
  remove_what_was_made();
  return sysutil::not_converted(error, exit_code);
}

// The base of the check's temporary folder: the first temporary-folder variable set, else the
// system's temporary folder (never the current folder, which may be the user's project).
std::string temp_base() {
  std::string base;
  for (const char* name : {"TEMP", "TMP", "TMPDIR"})
    if (sysutil::env_get(name, base)) return base;
  return platform::system_temp_folder();
}

// The work folders of check runs that were killed outright (their claim held by no living
// run), left in the temporary folder with everything the run had copied: removed, each with
// its lock file. The folders of living runs, and any folder not claimed, stay.
void remove_killed_checks() {
  const std::string base = temp_base();
  std::vector<std::string> names;
  if (!sysutil::list_dir(base, names)) return;
  for (const std::string& name : names)
    if (name.rfind(kCheckFolderPrefix, 0) == 0) platform::remove_stale_claimed(join(base, name));
}

// Check mode: the whole conversion runs in a private temporary folder made for this run alone
// (in one step, so no one can have planted it) and claimed by it as a session folder is, which
// is removed afterwards with everything in it; only the report is written, into the output
// folder, which may exist.
int run_check(RunRecord& run, const Conversion& conversion) {
  const std::string output = run.session_folder;
  run.session_name = last_component(output);
  if (backslash_in_name(output)) return refuse_backslash(output);
  if (control_in_name(output)) return refuse_control(output);
  const std::string base = temp_base();
  std::string made;
  platform::FolderClaim claim;
  platform::install_interrupt_cleanup();
  {
    platform::SignalsHeld held;
    if (!platform::make_private_dir(base, kCheckFolderPrefix, made))
      return sysutil::not_converted(std::string(kNoCheckFolder) + base, 1);
    platform::add_interrupt_cleanup(platform::CleanupKind::Tree, made);
    if (platform::claim_made_folder(made, claim))
      platform::add_interrupt_cleanup(platform::CleanupKind::File, claim.lock_path);
  }
  const std::string work = abs_path(made);
  run.session_folder = join(work, run.session_name);
  auto remove_work = [&work, &claim] {
    platform::SignalsHeld held;
    if (!remove_tree(work)) sysutil::print_line(std::string(kCouldNotRemove) + work);
    platform::release_claim(claim);
    platform::clear_interrupt_cleanup();
  };

  std::string error;
  std::int32_t exit_code = 1;
  bool ok = false;
  {
    UndoOnThrow on_throw(remove_work);
    try {
      ok = conversion.read_project(run, error, exit_code);
    } catch (const platform::WriteRefused& e) {
      error = e.message;
      exit_code = 1;
    }
    on_throw.dismiss();
  }
  remove_work();
  if (!ok) {
    print_notes(run);
    return sysutil::not_converted(error, exit_code);
  }

  // The report's folder: the folders made for it are taken back, with what the report writer
  // left in them, when the report cannot be written.
  std::vector<std::string> undo;
  bool output_made = false;
  {
    platform::SignalsHeld held;
    undo = make_missing_folders(missing_folders(output));
    output_made = !undo.empty() && undo.front() == output;
    if (output_made) platform::add_interrupt_cleanup(platform::CleanupKind::Tree, output);
    for (std::size_t i = output_made ? 1 : 0; i < undo.size(); ++i)
      platform::add_interrupt_cleanup(platform::CleanupKind::EmptyDir, undo[i]);
  }
  auto remove_report_folders = [&] {
    platform::SignalsHeld held;
    if (output_made) remove_tree(output);
    remove_made_folders(undo, output_made ? 1 : 0);
    platform::clear_interrupt_cleanup();
  };
  UndoOnThrow on_throw(remove_report_folders);
  ReportCounts counts;
  // An output folder given as a link to a folder is the user's choice: the report goes into
  // the folder it names. A link at the report's own name is never written through.
  const std::string report_folder = real_folder(output);
  // A check replaces nothing: in a folder that already holds a file of the report's name (an
  // earlier session's report, or an earlier check's) the report takes the first free numbered
  // name, claimed as a new file before it is written.
  const std::string standard = run.session_name + std::string(kReportSuffix);
  std::string report;
  bool claimed = false;
  if (is_dir(report_folder)) {
    for (std::int64_t k = 0; k <= kMaxNumberedReports && !claimed; ++k) {
      report = join(report_folder, k == 0 ? standard : numbered_report_name(run.session_name, k));
      const int made = platform::write_new_file(report, std::string_view(), false);
      if (made < 0) break;
      claimed = made == 1;
    }
  }
  if (claimed) {
    // An interrupt before the report is whole takes the claimed name back.
    platform::SignalsHeld held;
    platform::add_interrupt_cleanup(platform::CleanupKind::File, report);
  }
  bool written = false;
  std::string refused;
  try {
    written = claimed && conversion.write_report(run, report, std::string(), counts);
  } catch (const platform::WriteRefused& e) {
    refused = e.message;
  }
  on_throw.dismiss();
  if (!written) {
    if (claimed) sysutil::remove_file(report);
    remove_report_folders();
    return sysutil::not_converted(
        refused.empty() ? std::string(kCheckReportFailed) + output : refused, 1);
  }
  {
    platform::SignalsHeld held;
    platform::clear_interrupt_cleanup();
  }
  if (last_component(report) != standard)
    sysutil::print_line(std::string(kReportBeside1) + output + std::string(kReportBeside2) +
                        standard + std::string(kReportBeside3) + report);
  sysutil::print_line(std::string(kChecked) + run.project_path);
  return 0;
}

}  // namespace

const std::string& program_folder() { return program_folder_text(); }

Conversion standard_conversion() { return Conversion{read_project, write_report}; }

int cli_main(int argc, char** argv) { return cli_main(argc, argv, standard_conversion()); }

int cli_main(int argc, char** argv, const Conversion& conversion) {
  {
    std::string folder =
        sysutil::dirname(sysutil::abs_path(platform::program_path(argc > 0 ? argv[0] : nullptr)));
    program_folder_text() = folder.empty() ? "." : folder;
  }
  std::vector<std::string> args = platform::program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());

  // The help is an answer of its own, wherever it stands: beside an argument that cannot be
  // read, the value of an option or a request for the version, it is printed and nothing else
  // is read.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      write_help();
      return 0;
    }
  }

  RunRecord run;
  std::string project;
  std::string output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takes_value = arg == "-o" || arg == "--map" || arg == "--media-note" ||
                             arg == kTrackColors || arg == kClipColors;
    if (takes_value && i + 1 >= args.size()) return argument_error(arg + std::string(kNeedsValue));
    if (arg == "-o") {
      // A name that begins with '-' is an option the user meant, or a slip that would make a
      // folder named like one: refused, unless written as a path (./-name).
      const std::string& value = args[++i];
      if (!value.empty() && value[0] == '-')
        return argument_error(std::string(kOutputNeedsName1) + value +
                              std::string(kOutputNeedsName2) + value +
                              std::string(kOutputNeedsName3));
      output = value;
      continue;
    }
    if (arg == "--map") {
      const std::string& value = args[++i];
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0 || value.back() == '=')
        return argument_error(std::string(kBadMap) + value);
      run.audio_map[value.substr(0, eq)] = value.substr(eq + 1);
      continue;
    }
    if (arg == "--media-note") {
      run.media_notes.push_back(args[++i]);
      continue;
    }
    if (arg == kTrackColors || arg == kClipColors) {
      const std::string& scheme = args[++i];
      const bool clips = arg == kClipColors;
      if (color_scheme_code(scheme, clips) == -2)
        return argument_error(arg + std::string(kTakesOneOf) +
                              std::string(clips ? kClipSchemes : kTrackSchemes) + ", not " +
                              scheme);
      auto [it, fresh] = run.color_schemes.try_emplace(arg, scheme);
      if (!fresh && it->second != scheme)
        return argument_error(arg + " " + it->second + " and " + arg + " " + scheme +
                              std::string(kTwoAnswers));
      continue;
    }
    // The version stands alone: beside a project or options the line also asks for a
    // conversion, which printing the version with exit 0 would silently drop.
    if (arg == "--version") {
      for (std::size_t j = 0; j < args.size(); ++j)
        if (j != i && !args[j].empty()) return argument_error(kVersionAlone);
      sysutil::print_line(std::string("faltrix ") + kQuorvelVersion + " (build " +
                          std::to_string(kFaltrixBuild) + ")");
      return 0;
    }
    bool matched = false;
    for (const OptionRow& row : kOptionTable) {
      if (row.option != arg) continue;
      if (!matched) {
        bool listed = false;
        for (const std::string& on : run.options_on) listed = listed || on == arg;
        if (!listed) run.options_on.push_back(arg);
      }
      matched = true;
      sysutil::set_env(row.name, row.value);
    }
    if (matched) continue;
    if (arg == "--check") {
      run.check = true;
    } else if (arg == "--reference") {
      run.copy = false;
    } else if (arg == "--progress") {
      sysutil::set_progress_on(true);
    } else if (arg == "--report") {
      // Accepted for the companion application; the report is always written.
    } else if (!arg.empty() && arg[0] == '-') {
      return argument_error(arg + std::string(kNotAnOption));
    } else if (!project.empty()) {
      return argument_error(project + " and " + arg + std::string(kTwoProjects));
    } else {
      project = arg;
    }
  }

  if (project.empty() || output.empty()) return argument_error(kUsage);
  auto is_on = [&run](std::string_view option) {
    for (const std::string& on : run.options_on)
      if (on == option) return true;
    return false;
  };
  if (is_on("--offline-bypassed-fx") && is_on("--skip-bypassed-fx"))
    return argument_error(std::string("--offline-bypassed-fx and --skip-bypassed-fx") +
                          std::string(kTwoAnswers));
  for (const ConflictPair& pair : kConflicts) {
    if (is_on(pair.option) && run.color_schemes.count(std::string(pair.color_option)) > 0)
      return argument_error(std::string(pair.option) + " and " + std::string(pair.color_option) +
                            std::string(kTwoAnswers));
  }
  for (const auto& [option, scheme] : run.color_schemes)
    sysutil::set_env(option == kClipColors ? "FALTRIX_CLIPCOLORS" : "FALTRIX_TRACKCOLORS",
                      scheme);

  run.project_path = sysutil::abs_path(project);
  std::string folder = abs_path(output);
  while (folder.size() > 3 && folder.back() == separator()) folder.pop_back();
  run.session_folder = folder;
  remove_killed_checks();
  return run.check ? run_check(run, conversion) : run_normal(run, conversion);
}

int program_main(int argc, char** argv, const Conversion& conversion) {
  try {
    return cli_main(argc, argv, conversion);
  } catch (const std::exception& e) {
    std::printf("\nERROR: %s\n", e.what());
    std::fflush(stdout);
    return sysutil::not_converted(std::string(kStoppedWithError) + e.what() + ")", 70);
  } catch (...) {
    std::printf("\nERROR: %s\n", std::string(kUnknownKind).c_str());
    std::fflush(stdout);
    return sysutil::not_converted(std::string(kStoppedWithError) + std::string(kUnknownKind) + ")",
                                  70);
  }
}

}  // namespace korrin
