/*
 * Finds the session's audio files and reports on them to the user. A lookup built from the
 * conversion state ties folders, path cache, counters and notes together, and both the media list
 * and the media stage work through it. The stage looks up the files first and prints afterwards,
 * because its messages are built from the counters and name lists kept in that state.
 */
#include "convert/ptx_revconv_media.h"

#include <cstdio>
#include <set>
#include <string>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

// Longer lists are cut to this many names, followed by a line with the number left out.
constexpr std::size_t kNamesShown = 6;
constexpr std::size_t kNameBytes = 64;

}  // namespace

// The result points at the state's own cache, counters and notes, so the state must outlive it,
// and what a search records through it lands in the state itself.
revreports::MediaLookup media_lookup(RevState& s) {
  revreports::MediaLookup m;
  m.audio_dir = s.audio_dir;
  m.session_dir = s.session_dir;
  m.recorded = &s.media_files;
  m.cache = &s.audio_paths;
  m.counts = &s.counts;
  m.notes = &s.notes;
  return m;
}

// With no session loaded, an empty list stands in, so the null session is not dereferenced.
void print_media_list(RevState& s) {
  static const std::vector<SessionSource::AudioFile> none;
  revreports::media_list(s.session ? s.session->audio_files() : none, media_lookup(s), stdout);
}

void media_stage(RevState& s, const RevOptions& options) {
  progress_step(4, "media");
  const revreports::MediaLookup lookup = media_lookup(s);
  if (s.session) {
    for (const SessionSource::AudioFile& f : s.session->audio_files()) {
      // An entry without a name gives nothing to search for, so it is neither looked up nor
      // reported missing.
      if (f.name.empty()) continue;
      // Named as its FILE line names it: a byte no line can hold (a byte 0 among them, which would
      // end the name early) is a blank.
      if (!revreports::audio_file_found(lookup, f.name))
        s.notes.missing_audio_names.push_back(revutil::line_safe_text(f.name));
    }
  }
  if (s.counts.sibling_folder_files != 0) {
    revutil::say("  %d audio file(s) the session lists are in its own sibling folder(s)\n"
                 "      rather than the media folder:",
                 static_cast<int>(s.counts.sibling_folder_files));
    for (const auto& [folder, count] : s.notes.sibling_folders)
      revutil::say(" %s (%d)", folder.c_str(), static_cast<int>(count));
    if (s.counts.clips_outside_media_folder != 0) {
      revutil::say("\n      %d clip(s) use them; their FILE lines point there.\n",
                   static_cast<int>(s.counts.clips_outside_media_folder));
    } else {
      revutil::say("%s", "\n      No clip uses them (freeze renders are not needed: the frozen\n"
                         "      track converts from its source with the plug-in live).\n");
    }
  }
  // Taken from the list itself, so the count and the names printed below agree.
  s.counts.missing_audio_files = static_cast<uint32_t>(s.notes.missing_audio_names.size());
  if (s.counts.missing_audio_files != 0) {
    revutil::say("  WARNING: %d referenced audio file(s) are not in \"Audio Files\" or beside it:\n",
                 static_cast<int>(s.counts.missing_audio_files));
    const auto& names = s.notes.missing_audio_names;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i)
      revutil::say("      %s\n", revutil::line_safe_text(names[i].substr(0, kNameBytes)).c_str());
    // With eight missing files, six are named and this line reports 2 more.
    if (names.size() > kNamesShown)
      revutil::say("      ... and %d more\n", static_cast<int>(names.size() - kNamesShown));
    revutil::say("%s", "      REAPER will search for these on load and may look frozen while\n"
                       "      it does. Answering \"ignore missing files\" opens the rest fine.\n");
  }
  const std::set<std::string>& changed = revutil::line_safe_names();
  if (!changed.empty()) {
    revutil::say("  WARNING: %d name(s) from the session held a byte that no REAPER line\n"
                 "      can hold (a byte 0, a tab or a line break); each is written with\n"
                 "      a blank in its place:\n",
                 static_cast<int>(changed.size()));
    std::size_t shown = 0;
    for (const std::string& name : changed) {
      // The counter is compared before it is raised, so six names print and the seventh ends the
      // loop.
      if (shown++ == kNamesShown) break;
      revutil::say("      %s\n", revutil::line_safe_text(name.substr(0, kNameBytes)).c_str());
    }
    if (changed.size() > kNamesShown)
      revutil::say("      ... and %d more\n", static_cast<int>(changed.size() - kNamesShown));
  }
  if (!options.media_notes.empty()) {
    revutil::say("%s", "  Audio located by name before this conversion:\n");
    for (const std::string& note : options.media_notes) revutil::say("      %s\n", note.c_str());
  }
}

}  // namespace korrin::revconv
