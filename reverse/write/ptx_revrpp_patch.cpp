/*
 * Edits a finished REAPER project as text: it moves marked tracks, adds a track that takes over
 * the master fader, or splits such a track into a fader track and a plug-in track. The text
 * functions check the structure and build the whole result in `out`; the patch functions read the
 * file, run one of them and replace the file only when it succeeds. AUXRECV lines name their
 * source by track position, so a move or insertion must renumber them in the same pass. Matching
 * relies on exact indentation, two blanks for a track and four for its own lines.
 */
#include "write/ptx_revrpp_patch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "platform/new_files.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revrpp_state.h"
#include "platform/files.h"

namespace korrin::revrpp {

namespace {

// The leading line feed ties the match to the start of a line, and the exact indentation keeps
// deeper blocks out. A position found with it is that of the line feed before the track.
constexpr std::string_view kTrack = "\n  <TRACK ";
constexpr std::string_view kEnd = "\n  >\n";
constexpr std::string_view kReceive = "\n    AUXRECV ";

bool starts(std::string_view line, std::string_view head) {
  return line.size() >= head.size() && line.compare(0, head.size(), head) == 0;
}

// Two integers at the start of the text (blanks before each), as sscanf("%d %d") reads them.
bool two_ints(std::string_view text, long& first, long& second) {
  // sscanf needs a terminated string, which a view does not promise. The outputs are left
  // unchanged unless both numbers are read.
  const std::string copy(text.substr(0, std::min<size_t>(text.size(), 64)));
  int a = 0, b = 0;
  if (std::sscanf(copy.c_str(), "%d %d", &a, &b) != 2) return false;
  first = a;
  second = b;
  return true;
}

// The 1 to 6 digits at `at`: their value and where they end; false when there are none or more.
bool source_index(std::string_view text, size_t at, long& value, size_t& end) {
  end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // The limit of six digits also keeps the value well within the range of a long.
  if (end == at || end - at > 6) return false;
  value = std::strtol(std::string(text.substr(at, end - at)).c_str(), nullptr, 10);
  return true;
}

// Text lines without their line feeds; the text ends with ">" and a line feed.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  // A text ending in a line feed yields no empty last line, so a well-formed project has ">" as
  // its last element.
  while (from < text.size()) {
    const size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(from));
      break;
    }
    lines.emplace_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

bool project_shape(std::string_view text) {
  // The size test has to come first: on a text shorter than two characters the subtraction would
  // wrap around.
  return text.size() > 15 && text.substr(text.size() - 2) == ">\n";
}

// A receive line's source index (from its 13th character) moved on by one when it is at least
// `from`; false when the line holds no index of 1 to 6 digits.
bool bump_receive(std::string& line, long from) {
  long v = 0;
  size_t end = 0;
  // 12 is the length of "    AUXRECV ". With `from` 3, source 2 stays and source 3 becomes 4;
  // whatever follows the digits is kept.
  if (line.size() <= 12 || !source_index(line, 12, v, end)) return false;
  if (v >= from) line = line.substr(0, 12) + std::to_string(v + 1) + line.substr(end);
  return true;
}

// The source must already be the zero-based index in the finished project, since the callers do
// not run bump_receive over these lines.
std::string receive_line(long source) {
  return "    AUXRECV " + std::to_string(source) + " 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''";
}

}  // namespace

// The tracks to move are recognised by the GUIDs made from 70000 + a up to 70000 + a + n - 1.
// `out` is meaningful only when the result is true, because a bad receive line can end the
// function with it half filled.
bool move_tracks_text(std::string_view t, int n, const std::string& before, int a, std::string& out) {
  if (n <= 0 || a < 0) return false;
  const size_t f = t.find(kTrack);
  if (f == std::string_view::npos) return false;
  size_t s = 0, last_end = 0;
  for (int i = 0; i < n; ++i) {
    const std::string marker =
        std::string(kTrack) + revutil::guid_text(static_cast<uint32_t>(70000 + a + i)) + "\n";
    const size_t p = t.find(marker);
    // Each marker must occur exactly once; a second hit would leave open which block is meant.
    if (p == std::string_view::npos || t.find(marker, p + 1) != std::string_view::npos) return false;
    const size_t end = t.find(kEnd, p);
    if (end == std::string_view::npos) return false;
    // Every later marked track must begin where the previous one ended, so that all n form one
    // piece that can be cut out whole.
    if (i == 0) s = p;
    else if (p != last_end) return false;
    last_end = end + kEnd.size() - 1;  // the block ends before the END's last line feed
  }
  // The marked tracks already come first, so there is nothing to move and the caller leaves the
  // file alone.
  if (s == f) return false;
  // The tracks before the marked ones, and the insertion point among them.
  const std::string quoted = revutil::quote_rpp(before);
  std::vector<size_t> starts_before;
  for (size_t at = f; at < s; at = t.find(kTrack, at + 1)) starts_before.push_back(at);
  // c is both the number of tracks ahead of the marked ones and the index of the first marked
  // track.
  const long c = static_cast<long>(starts_before.size());
  // With an empty `before`, the tracks go to the front, at index 0.
  size_t insert_at = f;
  long insert_index = 0;
  if (!before.empty()) {
    bool found = false;
    long depth = 0;
    for (size_t k = 0; k < starts_before.size() && !found; ++k) {
      const size_t from = starts_before[k];
      const size_t to = k + 1 < starts_before.size() ? starts_before[k + 1] : s;
      const std::string_view block = t.substr(from, to - from);
      const size_t name = block.find("\n    NAME ");
      // Only a track outside all folders can be the target, so the moved tracks do not land inside
      // a folder.
      if (depth == 0 && name != std::string_view::npos) {
        const size_t value = name + 10;
        const size_t lf = block.find('\n', value);
        const std::string_view text = block.substr(value, (lf == std::string_view::npos ? block.size() : lf) - value);
        if (text == quoted) {
          insert_at = from;
          insert_index = static_cast<long>(k);
          found = true;
          continue;
        }
      }
      // The folder change on a track's ISBUS line applies to the tracks after it, so it is added
      // only after this track's name has been tested.
      const size_t bus = block.find("\n    ISBUS ");
      long first = 0, second = 0;
      if (bus != std::string_view::npos && two_ints(block.substr(bus + 11), first, second)) depth += second;
    }
    if (!found) return false;
  }
  // The four pieces cover the text once: the part before the target, the marked block, the tracks
  // it jumps over, and the rest. Tracks A B M1 M2 C with target B become A M1 M2 B C.
  std::string moved;
  moved.reserve(t.size());
  moved.append(t.substr(0, insert_at));
  moved.append(t.substr(s, last_end - s));
  moved.append(t.substr(insert_at, s - insert_at));
  moved.append(t.substr(last_end));
  if (moved.size() != t.size()) return false;
  // Receives: the tracks from the insertion point to the marked ones move on by n; the marked
  // ones take the insertion point's indices.
  out.clear();
  out.reserve(moved.size() + 64);
  size_t from = 0;
  for (size_t at = moved.find(kReceive); at != std::string::npos; at = moved.find(kReceive, at + 1)) {
    const size_t digits = at + kReceive.size();
    long v = 0;
    size_t end = 0;
    if (digits >= moved.size() || !source_index(moved, digits, v, end)) return false;
    // Example with insertion index 1, c = 3 and n = 2: sources 1 and 2 become 3 and 4, sources 3
    // and 4 become 1 and 2, and 0 and 5 stay.
    if (v >= insert_index && v < c) v += n;
    else if (v >= c && v < c + n) v = insert_index + (v - c);
    out.append(moved, from, digits - from);
    out += std::to_string(v);
    from = end;
  }
  out.append(moved, from, std::string::npos);
  return true;
}

// Switches off the main send of each top-level track that has it, feeds those tracks into a new
// track by receives, and moves the master's volume or volume envelope there. Returns how many
// tracks were rerouted; 0 means that the text did not fit and `out` was not touched.
int master_fader_track_text(std::string_view text, const std::string& track_name, double level_db,
                            uint32_t colour, const std::string& before, std::string& out) {
  if (!project_shape(text)) return 0;
  std::vector<std::string> lines = split_lines(text);
  const std::string quoted = revutil::quote_rpp(before);
  long index = -1, depth = 0, insert_index = -1;
  long track_line = -1, insert_line = -1, volume_line = -1, env_first = -1, env_last = -1;
  bool in_track = false, top = false, named = false, has_mode = false;
  int mode = 0;
  std::vector<long> rerouted;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string& line = lines[k];
    if (line.size() >= 9 && starts(line, "  <TRACK ")) {
      ++index;
      in_track = true;
      // Taken before this track's own ISBUS line is read, so a folder's parent still counts as top
      // level while its children do not.
      top = depth == 0;
      named = false;
      track_line = static_cast<long>(k);
      continue;
    }
    if (!in_track) {
      // Master settings are read only ahead of the first track; project lines between or after
      // tracks are skipped.
      if (index >= 0) continue;
      if (volume_line < 0 && starts(line, "  MASTER_VOLUME ")) volume_line = static_cast<long>(k);
      if (starts(line, "  MASTERAUTOMODE ")) {
        mode = std::atoi(line.c_str() + 17);
        has_mode = true;
      }
      if (env_first < 0 && line == "  <MASTERVOLENV2") env_first = static_cast<long>(k);
      else if (env_first >= 0 && env_last < 0 && line == "  >") env_last = static_cast<long>(k);
      continue;
    }
    if (line == "  >") {
      in_track = false;
      continue;
    }
    if (!named && starts(line, "    NAME ")) {
      named = true;
      // 9 is the length of "    NAME ". The first top-level match fixes the insertion point, and
      // later tracks of the same name are ignored.
      if (insert_index < 0 && top && !before.empty() && line.compare(9, std::string::npos, quoted) == 0) {
        insert_index = index;
        insert_line = track_line;
      }
    }
    long first = 0, second = 0;
    // Only ISBUS lines whose first number is 1 or 2 change the depth. A depth below zero here, or
    // not zero at the end, means the folders do not balance and the edit is refused.
    if (starts(line, "    ISBUS ") && two_ints(std::string_view(line).substr(10), first, second) &&
        (first == 1 || first == 2)) {
      depth += second;
      if (depth < 0) return 0;
    }
    // Tracks inside a folder keep their main send, because it feeds the folder's parent, which is
    // the one rerouted.
    if (top && line == "    MAINSEND 1 0") {
      line = "    MAINSEND 0 0";
      rerouted.push_back(index);
    }
  }
  const bool has_env = env_first >= 0 && env_last >= 0;
  if (rerouted.empty() || depth != 0 || volume_line < 0 || (env_first >= 0) != (env_last >= 0)) return 0;
  std::string& volume = lines[static_cast<size_t>(volume_line)];
  const size_t blank = volume.find(' ', 16);
  if (blank == std::string::npos) return 0;
  // Only the first value after "  MASTER_VOLUME " becomes unity. The level now sits on the new
  // track and would otherwise be applied twice.
  volume = volume.substr(0, 16) + "1.000000000" + volume.substr(blank);
  // The closing ">" must be the last element, because the loops below leave that element out and
  // the end of the function writes it again.
  if (lines.back() != ">") return 0;

  std::vector<std::string> envelope;
  if (has_env) {
    // The envelope's own lines are nested deeper than the project's; one that is not would
    // become a line of the project's level inside the new track.
    for (long k = env_first + 1; k < env_last; ++k)
      if (!starts(lines[static_cast<size_t>(k)], "    ")) return 0;
    for (long k = env_first; k <= env_last; ++k) {
      // Two more blanks make the master's envelope lines fit one level deeper, inside the track.
      // The first line is replaced, since a track's volume envelope has another name.
      std::string line = "  " + lines[static_cast<size_t>(k)];
      if (k == env_first) line = "    <VOLENV2";
      // The comparison sees the line after the added indentation, hence the six blanks.
      if ((mode == 1 || mode == 2 || mode == 4) && line == "      ARM 0") line = "      ARM 1";
      envelope.push_back(std::move(line));
    }
  }
  std::string track;
  appendf(track, "  <TRACK %s\n", revutil::guid_text(72000).c_str());
  track += "    NAME " + revutil::quote_rpp(track_name) + "\n";
  if (writer().model_output)
    appendf(track, "    <PROTOOLS\n      NOT_A_TRACK holds=master_fader fader_db=%.17g\n    >\n", level_db);
  appendf(track, "    PEAKCOL %lu\n    BEAT -1\n", static_cast<unsigned long>(colour));
  appendf(track, "    AUTOMODE %d\n", has_mode && has_env ? mode : 0);
  // With an envelope the static volume stays at unity and the envelope carries the level.
  // Otherwise the dB value becomes a factor: -6 dB gives 10^(-0.3), about 0.501.
  appendf(track, "    VOLPAN %.9f 0 -1 -1.000000 1.000000\n", has_env ? 1.0 : std::pow(10.0, level_db / 20.0));
  track += "    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n    PANMODE 6\n    NCHAN 2\n    FX 1\n";
  appendf(track, "    TRACKID %s\n", revutil::guid_text(72001).c_str());
  track += "    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 1 0\n";
  // The recorded indices date from before the insertion. With the new track at index 2, source 1
  // stays and source 2 is written as 3.
  for (long source : rerouted)
    track += receive_line(insert_index >= 0 && source >= insert_index ? source + 1 : source) + "\n";
  for (const std::string& line : envelope) track += line + "\n";
  track += "  >\n";
  // Existing receives shift by the same rule. A track added at the end changes no index, so the
  // lines are then left alone.
  if (insert_index >= 0)
    for (size_t k = 0; k + 1 < lines.size(); ++k)
      if (starts(lines[k], "    AUXRECV ") && !bump_receive(lines[k], insert_index)) return 0;

  out.clear();
  out.reserve(text.size() + track.size());
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    const long at = static_cast<long>(k);
    // The master's envelope now lives in the new track, so its old lines are left out.
    if (has_env && at >= env_first && at <= env_last) continue;
    if (at == insert_line) out += track;
    out += lines[k];
    out += '\n';
  }
  // Without a target track, the new one goes last, just inside the project's closing line.
  if (insert_line < 0) out += track;
  out += ">\n";
  return static_cast<int>(rerouted.size());
}

// Puts a new fader track directly before the named track. It takes over the receives, the volume
// and the volume envelope, while the old track keeps its effects and hears only the fader track.
// The new track gets the old index, so the old track moves on by one.
bool master_fader_plugins_text(std::string_view text, const std::string& track_name,
                               const std::string& new_name, int a, std::string& out) {
  if (!project_shape(text) || a < 0) return false;
  std::vector<std::string> lines = split_lines(text);
  const std::string wanted = "    NAME " + revutil::quote_rpp(track_name);
  long index = -1, depth = 0, target = -1, first_line = -1, last_line = -1;
  bool in_track = false, top = false, named = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.size() >= 9 && starts(line, "  <TRACK ")) {
      ++index;
      in_track = true;
      top = depth == 0;
      named = false;
      // Follows each track's opening line until the target is found and then stays on the
      // target's.
      if (target < 0) first_line = static_cast<long>(k);
      continue;
    }
    if (!in_track) continue;
    if (line == "  >") {
      in_track = false;
      if (target == index && last_line < 0) last_line = static_cast<long>(k);
      continue;
    }
    if (!named && starts(line, "    NAME ")) {
      named = true;
      // The name must belong to a top-level track; the first match counts.
      if (target < 0 && top && line == wanted) target = index;
    }
    long first = 0, second = 0;
    if (starts(line, "    ISBUS ") && two_ints(std::string_view(line).substr(10), first, second) &&
        (first == 1 || first == 2)) {
      depth += second;
      if (depth < 0) return false;
    }
  }
  if (target < 0 || last_line < 0 || depth != 0) return false;

  long not_a_track = -1, name = -1, volpan = -1, peakcol = -1, automode = -1, nchan = -1, mainsend = -1;
  long env_first = -1, env_last = -1;
  bool fx = false, in_env = false;
  std::vector<long> receives;
  for (long k = first_line + 1; k < last_line; ++k) {
    const std::string& line = lines[static_cast<size_t>(k)];
    // Nothing inside the envelope is matched, so its lines cannot be taken for the track's own
    // settings.
    if (in_env) {
      if (line == "    >") {
        env_last = k;
        in_env = false;
      }
      continue;
    }
    if (not_a_track < 0 && starts(line, "      NOT_A_TRACK holds=master_fader ")) not_a_track = k;
    if (name < 0 && starts(line, "    NAME ")) name = k;
    if (volpan < 0 && starts(line, "    VOLPAN ")) volpan = k;
    if (starts(line, "    PEAKCOL ")) peakcol = k;
    if (starts(line, "    AUTOMODE ")) automode = k;
    if (starts(line, "    NCHAN ")) nchan = k;
    if (starts(line, "    MAINSEND ")) mainsend = k;
    if (starts(line, "    AUXRECV ")) receives.push_back(k);
    if (line == "    <VOLENV2" && env_first < 0) {
      env_first = k;
      in_env = true;
    }
    if (line == "    <FXCHAIN") fx = true;
  }
  // Without an effect chain there is nothing to separate, and the name, volume and main send lines
  // are all needed for the rebuilding below.
  if (!fx || name < 0 || volpan < 0 || mainsend < 0 || (env_first >= 0 && env_last < 0)) return false;
  const std::string& old_volpan = lines[static_cast<size_t>(volpan)];
  const size_t blank = old_volpan.find(' ', 11);
  if (blank == std::string::npos) return false;

  // Must run before the fader track is built, because the receive lines copied into it have to
  // carry the new indices already. Receives elsewhere that named the target now point to target +
  // 1, the track with the effects.
  for (size_t k = 0; k + 1 < lines.size(); ++k)
    if (starts(lines[k], "    AUXRECV ") && !bump_receive(lines[k], target)) return false;

  // Gives a copy of the found line, or the fallback when the track has none.
  const auto at = [&](long k, const char* fallback) {
    return k >= 0 ? lines[static_cast<size_t>(k)] : std::string(fallback);
  };
  std::string fader;
  fader += "  <TRACK " + revutil::guid_text(static_cast<uint32_t>(a)) + "\n";
  fader += lines[static_cast<size_t>(name)] + "\n";
  if (not_a_track >= 0) fader += "    <PROTOOLS\n" + lines[static_cast<size_t>(not_a_track)] + "\n    >\n";
  fader += at(peakcol, "    PEAKCOL 16576") + "\n    BEAT -1\n";
  fader += at(automode, "    AUTOMODE 0") + "\n";
  fader += old_volpan + "\n";
  fader += "    MUTESOLO 0 0 0\n    IPHASE 0\n    ISBUS 0 0\n    PANMODE 6\n";
  fader += at(nchan, "    NCHAN 2") + "\n    FX 1\n";
  fader += "    TRACKID " + revutil::guid_text(static_cast<uint32_t>(a) + 1) + "\n";
  // The main send is off, so the fader track is heard only through the receive added to the
  // plug-in track.
  fader += "    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 0 0\n";
  for (long k : receives) fader += lines[static_cast<size_t>(k)] + "\n";
  if (env_first >= 0)
    for (long k = env_first; k <= env_last; ++k) fader += lines[static_cast<size_t>(k)] + "\n";
  fader += "  >\n";

  // Rewritten only after the original line was copied into the fader track. A " rank=" part, with
  // all that follows it, is kept.
  if (not_a_track >= 0) {
    std::string& line = lines[static_cast<size_t>(not_a_track)];
    const size_t rank = line.find(" rank=");
    line = "      NOT_A_TRACK holds=master_fader_plugins" + (rank == std::string::npos ? std::string() : line.substr(rank));
  }
  // The volume becomes unity, since the fader track now applies it, and the rest of the line
  // stays. old_volpan refers to this same element; the new text is complete before it is assigned.
  lines[static_cast<size_t>(volpan)] = old_volpan.substr(0, 11) + "1.000000" + old_volpan.substr(blank);
  lines[static_cast<size_t>(name)] = "    NAME " + revutil::quote_rpp(new_name);
  if (lines.back() != ">") return false;

  // The receives and the envelope were copied to the fader track. Left here too, they would bring
  // the signal in a second time and apply the level twice.
  std::vector<char> dropped(lines.size(), 0);
  for (long k : receives) dropped[static_cast<size_t>(k)] = 1;
  if (env_first >= 0)
    for (long k = env_first; k <= env_last; ++k) dropped[static_cast<size_t>(k)] = 1;
  out.clear();
  out.reserve(text.size() + fader.size() + 80);
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    if (static_cast<long>(k) == first_line) out += fader;
    if (dropped[k]) continue;
    out += lines[k];
    out += '\n';
    // The fader track now holds index `target`, so that is the source of the single new receive.
    if (static_cast<long>(k) == mainsend) out += receive_line(target) + "\n";
  }
  out += ">\n";
  return true;
}

bool read_project_file(const std::string& path, std::string& text) {
  text.clear();
  return sysutil::read_file(path, text);
}

bool replace_project_file(const std::string& path, const std::string& text, const char* suffix, int* error) {
  // Written as the project itself was: a private file of the suffix beside it (after a killed
  // run's leftovers of that naming are removed), held by this run and registered with the
  // interrupt cleanup while it is ours, renamed over the project once whole, with the project's
  // permissions. The project is replaced in one step, so that no old copy is ever made.
  platform::ReplacingFile file(suffix);
  // The order matters: a path that is not a regular file is not opened, and the text is committed
  // only after a successful open.
  const bool replaced = platform::is_regular_file(path) && file.open(path) && file.commit(text);
  if (error) *error = replaced ? 0 : file.error();
  return replaced;
}

bool patch_move_tracks(const std::string& project, int n, const std::string& before, int a, int* write_error) {
  // Cleared first, so the value stays 0 when reading or the text step fails; only the replacement
  // can set it. The && chain leaves the project untouched after any failed step.
  if (write_error) *write_error = 0;
  std::string text, out;
  return n > 0 && read_project_file(project, text) && move_tracks_text(text, n, before, a, out) &&
         replace_project_file(project, out, ".vtmp", write_error);
}

int patch_master_fader_track(const std::string& project, const std::string& track_name, double level_db,
                             uint32_t colour, const std::string& before, int* write_error) {
  if (write_error) *write_error = 0;
  std::string text, out;
  if (!read_project_file(project, text)) return 0;
  const int rerouted = master_fader_track_text(text, track_name, level_db, colour, before, out);
  // The number of rerouted tracks is returned only when the file was really replaced, so 0 covers
  // every kind of failure.
  return rerouted > 0 && replace_project_file(project, out, ".mtmp", write_error) ? rerouted : 0;
}

bool patch_master_fader_plugins(const std::string& project, const std::string& track,
                                const std::string& new_name, int a, int* write_error) {
  if (write_error) *write_error = 0;
  std::string text, out;
  return read_project_file(project, text) && master_fader_plugins_text(text, track, new_name, a, out) &&
         replace_project_file(project, out, ".xtmp", write_error);
}

}  // namespace korrin::revrpp
