// Module copyaudio: the project's audio files copied byte for byte into "Audio Files".
//
// The stage reads no more of an audio file than its first 12 bytes, to copy only what begins
// as a WAV or AIFF file: the media host copies it, a piece at a time,
// so the memory used does not grow with the file. Paths are joined with the separator of the
// session folder's own form ('/' on POSIX), and a copy's name is the source's last path
// component, so no copy lands outside "Audio Files".
#include "driver/ptx_copyaudio.h"

#include <map>
#include <set>

#include "clips/ptx_addclip2.h"
#include "session/ptx_clipindex.h"
#include "media/ptx_decodecopy.h"
#include "platform/machine.h"
#include "platform/write_failure.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "platform/files.h"

namespace korrin {

namespace {
constexpr const char* kAudioFiles = "Audio Files";
constexpr const char* kFolder = "the folder ";
constexpr const char* kNotMade = " could not be made";
constexpr const char* kAudioFile = "the audio file ";
constexpr const char* kNotCopied = " could not be copied into the session's Audio Files";
constexpr const char* kProgressLabel = "audio";
constexpr const char* kNotKept1 = "NOTE: the copy ";
constexpr const char* kNotKept2 = " is not kept: no written clip plays it";
constexpr std::int32_t kProgressStage = 1;

// The bytes a WAV or AIFF file begins with: its container's header, which is all the stage
// reads of a file before copying it.
constexpr std::size_t kHeaderBytes = 12;

// Whether the file is a regular file that begins as a WAV (RIFF WAVE) or an AIFF (FORM AIFF):
// only those can be audio the session places as it is (an AIFF-C is refused by the probe). Anything else a project may
// name (a text file, an empty file, a device) is not copied; the clips element gives its item
// the note. Its header is read from the file opened without waiting, so a pipe or a device is
// never waited on.
bool begins_as_audio(const std::string& path) {
  std::string head;
  if (!sysutil::read_head(path, kHeaderBytes, head) || head.size() < kHeaderBytes) return false;
  const std::string_view h(head);
  return (h.substr(0, 4) == "RIFF" && h.substr(8, 4) == "WAVE") ||
         (h.substr(0, 4) == "FORM" && h.substr(8, 4) == "AIFF");
}

struct Source {
  std::string path;  // what is copied
  std::string key;   // the item file's full path, under which the copy is recorded
};
}  // namespace

bool copy_audio(RunRecord& run, const std::vector<ItemFile>& items, MediaCopies& copies,
                std::string& error) {
  const std::string base = sysutil::dirname(run.project_path);
  std::set<std::string> taken;
  std::vector<Source> sources;
  // The run reads a file from its TO when FROM names it by the project's text or by the path
  // that text resolves to (as the app may give it): the copy is made from the same TO.
  std::map<std::string, std::string> resolved_map;
  for (const auto& [from, to] : run.audio_map)
    resolved_map.emplace(sysutil::resolve_path(from, base), to);
  for (const ItemFile& item : items) {
    std::string full = sysutil::resolve_path(item.path, base);
    std::string folded = sysutil::fold_case_path(full);
    if (taken.count(folded)) continue;
    const std::string* mapped = nullptr;
    if (const auto exact = run.audio_map.find(item.path); exact != run.audio_map.end())
      mapped = &exact->second;
    else if (const auto resolved = resolved_map.find(full); resolved != resolved_map.end())
      mapped = &resolved->second;
    // A mapped file the media pass already converted into a copy of its own is not copied
    // over that copy.
    const auto used = copies.paths_used.find(full);
    const bool copied = used != copies.paths_used.end() && copies.copies_written.count(used->second);
    if (mapped != nullptr && !copied && begins_as_audio(*mapped)) {
      sources.push_back({*mapped, full});
    } else if (!copies.paths_used.count(full) && !copies.copies_written.count(full) &&
               begins_as_audio(full)) {
      sources.push_back({full, full});
    } else {
      continue;  // a missing file is the clips element's business
    }
    taken.insert(std::move(folded));
  }
  // The progress counts every file the session gets in "Audio Files": the decoded and
  // resampled copies the media pass made before this stage, then each file copied here.
  const auto converted = static_cast<std::int32_t>(copies.copies_written.size());
  const auto n = static_cast<std::int32_t>(sources.size());
  auto report_progress = [&](std::int32_t done) {
    if (sysutil::progress_on()) sysutil::progress(kProgressStage, kProgressLabel, converted + done,
                                                  converted + n);
  };
  if (converted > 0) report_progress(0);
  if (sources.empty()) return true;

  const std::string folder = sysutil::path_join(run.session_folder, kAudioFiles);
  if (!sysutil::make_dirs(folder) && !sysutil::is_dir(folder)) {
    error = kFolder + folder + kNotMade;
    return false;
  }
  // The case-folded stems of the names this stage gave: a stem names a whole-file clip in the
  // session, so two names of one stem (kick.wav, kick.aif) are one name there.
  std::set<std::string> used;
  auto stem_of = [](std::string_view name) {
    return sysutil::fold_case_path(sysutil::strip_ext(name));
  };
  for (std::int32_t j = 0; j < n; ++j) {
    const Source& source = sources[static_cast<std::size_t>(j)];
    const std::string name = sysutil::basename(source.path);
    std::string copy = sysutil::path_join(folder, name);
    const auto holder = copies.name_holders.find(stem_of(name));
    std::string numbered;
    if ((holder == copies.name_holders.end() || holder->second == source.key) &&
        used.insert(stem_of(name)).second) {
      if (sysutil::is_file(copy)) {  // never over a file already there
        report_progress(j + 1);
        continue;
      }
    } else {
      // Another file of this name came first: this one takes a numbered name of its own,
      // which no copy of this stage and no file in the folder bears.
      numbered = take_numbered_name(
          copies, source.key, name, sysutil::fold_case_path, [&](const std::string& candidate) {
            return used.count(stem_of(candidate)) ||
                   sysutil::is_file(sysutil::path_join(folder, candidate));
          });
      copy = sysutil::path_join(folder, numbered);
      used.insert(stem_of(numbered));
    }
    std::string note;
    int write_error = 0;
    if (!copies.host || !copies.host->copy_file_checked(source.path, copy, note, write_error)) {
      // Why: the system's refusal of the copy's writing (a full disk, a file past the size
      // limit), else the host's own words (the source could not be read).
      const std::string why =
          write_error != 0 ? platform::write_failure_text(write_error, copy) : note;
      error = kAudioFile + source.path + kNotCopied + (why.empty() ? "" : " (" + why + ")");
      return false;
    }
    copies.paths_used[source.key] = copy;
    copies.copies_written.insert(copy);
    ++run.result.changed_copies;
    if (!numbered.empty()) copies.notes.push_back(renamed_copy_note(source.path, numbered, name));
    report_progress(j + 1);
  }
  return true;
}

void drop_unplayed_copies(const Bytes& session, MediaCopies& copies,
                          std::vector<std::string>& notes) {
  if (copies.copies_written.empty()) return;
  std::set<Bytes> held;
  try {
    Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, session, plain);
    ClipIndex index = make_clip_index(tree, plain);
    held = addclip2::held_file_names(index);
  } catch (const ex::Refuse&) {
    return;
  } catch (const ex::Crash&) {
    return;
  }
  const std::set<std::string> written = copies.copies_written;
  for (const std::string& copy : written) {
    if (sysutil::dirname(copy) != copies.audio_folder) continue;
    if (held.count(compat::lower_ascii(sysutil::basename(copy))) != 0) continue;
    if (!sysutil::remove_file(copy)) continue;
    copies.copies_written.erase(copy);
    for (auto it = copies.paths_used.begin(); it != copies.paths_used.end();)
      it = it->second == copy ? copies.paths_used.erase(it) : std::next(it);
    notes.push_back(kNotKept1 + copy + kNotKept2);
  }
}

}  // namespace korrin
