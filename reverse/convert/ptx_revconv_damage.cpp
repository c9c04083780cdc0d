// Module revconv (damage): the console's words for a damaged session.
#include "convert/ptx_revconv_damage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"

namespace korrin::revconv {

namespace {

constexpr const char* kDamageLine = "damage %s\n";
constexpr const char* kIncomplete =
    "  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n      %llu byte(s) after the last complete "
    "block. The file was very\n      likely truncated in a copy or a sync. Tracks, clips and\n  "
    "    automation may be MISSING from this conversion.\n      Re-copy the .ptx from the "
    "original and convert it again.\n";
constexpr const char* kEndsInside = "The file ends inside %s, which begins at byte %llu: what that held past the "
                                    "end, and all that followed it, is missing.";
constexpr const char* kDamagedTitle = "  *** THIS SESSION FILE IS DAMAGED ***\n";
constexpr const char* kUnplaced =
    "Its structure breaks at byte %llu, %.0f%% of the way in, as a bad disk or a failed copy leaves "
    "it. Tracks, clips, mixer settings and automation after that point may be MISSING or wrong in "
    "this conversion.";
constexpr const char* kMissing =
    "%llu byte(s) are missing from the file at byte %llu, %.0f%% of the way in, as a bad disk or a "
    "failed copy leaves it. The blocks after the gap were found again and converted.";
constexpr const char* kExtra =
    "%llu byte(s) that are no part of the session stand in the file at byte %llu, %.0f%% of the "
    "way in, as a bad disk or a failed copy leaves them. They were passed over, and the blocks "
    "after them converted.";
constexpr const char* kUnreadable =
    "%llu byte(s) of the file at byte %llu, %.0f%% of the way in, no longer hold what the session "
    "stored, as a bad disk or a failed copy leaves them. The blocks around them were converted.";
constexpr const char* kLost = "Lost there: %s.";
constexpr const char* kNothingLost = "Nothing of the session was lost there.";
constexpr const char* kBackup =
    "Convert a backup instead if you have one -- the newest .ptx in the session's \"Session File "
    "Backups\" folder, or a copy from another drive.";
constexpr size_t kWidth = 72;
constexpr const char* kIndent = "      ";

struct Words {
  uint16_t id;
  const char* one;
  const char* many;
};

// The blocks a user knows by what they hold. A list names itself ("the clip list"), an entry its
// kind ("clip").
constexpr Words kWords[] = {
    {0x0002, "the offset index", "the offset index"},
    {0x1004, "the audio file list", "the audio file list"},
    {0x1003, "audio file", "audio files"},
    {0x1015, "the track entries", "the track entries"},
    {0x1014, "track entry", "track entries"},
    {0x1054, "the track playlists", "the track playlists"},
    {0x1012, "the track playlists", "the track playlists"},
    {0x1052, "track playlist", "track playlists"},
    {0x1011, "track playlist", "track playlists"},
    {0x1050, "clip placement", "clip placements"},
    {0x100F, "clip placement", "clip placements"},
    {0x104F, "clip placement", "clip placements"},
    {0x100E, "clip placement", "clip placements"},
    {0x262A, "the clip list", "the clip list"},
    {0x100B, "the clip list", "the clip list"},
    {0x2629, "clip", "clips"},
    {0x1008, "clip", "clips"},
    {0x2628, "clip", "clips"},
    {0x2519, "the track list", "the track list"},
    {0x251A, "track row", "track rows"},
    {0x2624, "the mixer", "the mixer"},
    {0x261B, "mixer strip", "mixer strips"},
    {0x261C, "mixer strip", "mixer strips"},
    {0x261D, "mixer strip", "mixer strips"},
    {0x261E, "mixer strip", "mixer strips"},
    {0x261F, "mixer strip", "mixer strips"},
    {0x2620, "mixer strip", "mixer strips"},
    {0x2621, "mixer strip", "mixer strips"},
    {0x2623, "mixer strip", "mixer strips"},
    {0x2603, "the I/O setup", "the I/O setup"},
    {0x2602, "I/O path", "I/O paths"},
    {0x2000, "the MIDI notes", "the MIDI notes"},
    {0x2634, "the MIDI clip list", "the MIDI clip list"},
    {0x2002, "the MIDI clip list", "the MIDI clip list"},
    {0x262C, "the MIDI clip list", "the MIDI clip list"},
    {0x2633, "MIDI clip", "MIDI clips"},
    {0x2001, "MIDI clip", "MIDI clips"},
    {0x1058, "the MIDI track playlists", "the MIDI track playlists"},
    {0x1057, "MIDI track playlist", "MIDI track playlists"},
    {0x1056, "MIDI clip placement", "MIDI clip placements"},
    {0x1038, "plug-in's settings", "plug-ins' settings"},
    {0x2028, "the tempo map", "the tempo map"},
};

const Words* known(uint16_t id) {
  for (const Words& w : kWords)
    if (w.id == id) return &w;
  return nullptr;
}

bool is_list(const std::string& words) { return words.compare(0, 4, "the ") == 0; }

std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* text, ...) {
  char buffer[512];
  va_list args;
  va_start(args, text);
  std::vsnprintf(buffer, sizeof buffer, text, args);
  va_end(args);
  return buffer;
}

// The text as lines of at most kWidth columns, each after the indent.
std::string wrapped(const std::string& text) {
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && std::string(kIndent).size() + line.size() + 1 + word.size() > kWidth) {
      out += kIndent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) out += kIndent + line + "\n";
  return out;
}

double percent(uint64_t at, uint64_t size) {
  return size == 0 ? 0.0 : 100.0 * static_cast<double>(at) / static_cast<double>(size);
}

// The innermost block of the path a user knows, as "of <words>" (empty when there is none).
std::string within(const std::vector<uint16_t>& path) {
  for (size_t k = path.size(); k-- > 0;) {
    const std::string words = block_words(path[k]);
    if (known(path[k])) return (is_list(words) ? " of " : " of a ") + words;
  }
  return {};
}

}  // namespace

std::string block_words(uint16_t content_id, bool plural) {
  if (const Words* w = known(content_id)) return plural ? w->many : w->one;
  return format(plural ? "session blocks 0x%04x" : "session block 0x%04x", content_id);
}

std::string lost_words(const LostPart& part) {
  if (part.to <= part.from) return "nothing";
  // The records of the MIDI chunk list each hold one MIDI clip's notes.
  constexpr uint16_t kMidiList = 0x2000;
  if (part.parent_id == kMidiList) {
    if (part.body_only) return "the notes of one MIDI clip";
    if (part.entries > 0) return "the notes of " + std::to_string(part.entries) + (part.entries == 1 ? " MIDI clip" : " MIDI clips");
    return std::to_string(part.to - part.from) + " bytes of the MIDI notes";
  }
  if (part.body_only) {
    const std::string words = block_words(part.entry_id);
    if (is_list(words)) return "the contents of " + words;
    return "the contents of one " + words + within(part.path);
  }
  if (part.entries > 0 && part.entry_id != 0)
    return std::to_string(part.entries) + " " + block_words(part.entry_id, part.entries != 1) + within(part.path);
  const std::string where = within(part.path);
  if (part.path.empty()) {
    // Top-level blocks: the first one named when the file still holds its header.
    const std::string span = std::to_string(part.to - part.from) + " bytes";
    if (part.first_id == 0) return span + " of top-level session blocks, whose content is not known";
    const std::string words = known(part.first_id) ? block_words(part.first_id)
                                                   : "session block 0x" + format("%04x", part.first_id);
    const std::string named = is_list(words) || !known(part.first_id) ? words : "a " + words;
    return span + " from " + named + (part.first_end < part.to ? " on" : "");
  }
  return std::to_string(part.to - part.from) + " bytes" + (where.empty() ? " of a session block" : where);
}

void warn_damage(const SessionDamage& damage, const uint8_t* bytes, uint64_t length, bool check) {
  bool end_missing = false;
  for (const SessionBreak& b : damage.breaks) end_missing = end_missing || b.kind == SessionBreak::Kind::EndMissing;
  // A sound session's check says nothing of damage: there is none to say.
  if (check && damage.found()) revutil::say(kDamageLine, end_missing ? "incomplete" : "damaged");
  bool titled = false;
  const uint64_t size = damage.file_size;
  for (const SessionBreak& b : damage.breaks) {
    const auto at = static_cast<unsigned long long>(b.file_at);
    const auto count = static_cast<unsigned long long>(b.bytes);
    if (b.kind == SessionBreak::Kind::EndMissing) {
      revutil::say(kIncomplete, count);
      if (b.file_at + 9 <= length && bytes[b.file_at] == 0x5a) {
        const uint16_t id = static_cast<uint16_t>(bytes[b.file_at + 7] | bytes[b.file_at + 8] << 8);
        const std::string words = known(id) ? block_words(id) : "a block of the session";
        const std::string named = is_list(words) || !known(id) ? words : "a " + words;
        revutil::say("%s", wrapped(format(kEndsInside, named.c_str(), at)).c_str());
      }
      continue;
    }
    if (!titled) revutil::say("%s", kDamagedTitle);
    titled = true;
    std::string text;
    switch (b.kind) {
      case SessionBreak::Kind::Missing: text = format(kMissing, count, at, percent(b.file_at, size)); break;
      case SessionBreak::Kind::Extra: text = format(kExtra, count, at, percent(b.file_at, size)); break;
      case SessionBreak::Kind::Unreadable: text = format(kUnreadable, count, at, percent(b.file_at, size)); break;
      default: text = format(kUnplaced, at, percent(b.file_at, size)); break;
    }
    if (b.kind != SessionBreak::Kind::Unplaced) {
      std::string lost;
      for (const LostPart& part : b.lost) {
        const std::string words = lost_words(part);
        if (words == "nothing") continue;
        lost += (lost.empty() ? "" : ", ") + words;
      }
      text += " " + (lost.empty() ? std::string(kNothingLost) : format(kLost, lost.c_str()));
    }
    revutil::say("%s%s", wrapped(text).c_str(), wrapped(kBackup).c_str());
  }
}

bool strips_whole(const SessionDamage& damage, uint64_t from, uint64_t to) {
  constexpr uint16_t kMixer = 0x2624;
  if (damage.touches(from, to)) return false;
  for (const SessionBreak& b : damage.breaks)
    for (const LostPart& part : b.lost)
      if (part.first_id == kMixer || part.entry_id == kMixer ||
          std::find(part.path.begin(), part.path.end(), kMixer) != part.path.end())
        return false;
  return true;
}

bool track_entries_lost(const SessionDamage& damage, const uint8_t* bytes, uint64_t length) {
  constexpr uint16_t kTrackEntries = 0x1015;
  bool entries = false;
  // The top-level blocks, taken wherever one begins (a lost part leaves zero bytes between them).
  for (uint64_t p = 20; p + 9 <= length;) {
    const uint32_t size = static_cast<uint32_t>(bytes[p + 3]) | static_cast<uint32_t>(bytes[p + 4]) << 8 |
                          static_cast<uint32_t>(bytes[p + 5]) << 16 | static_cast<uint32_t>(bytes[p + 6]) << 24;
    if (bytes[p] != 0x5a || bytes[p + 2] != 0 || size < 2 || size > length - p - 7) {
      ++p;
      continue;
    }
    const uint16_t id = static_cast<uint16_t>(bytes[p + 7] | bytes[p + 8] << 8);
    if (id == kTrackEntries) entries = entries || !damage.touches(p, p + 7 + size);
    p += 7 + size;
  }
  return !entries;
}

std::string damaged_form_text(const ptxread::UnreadForm& form, const SessionDamage& damage) {
  return format("the session's %s at byte %llu could not be read in the damaged file, and what it holds is left out",
                form.block.c_str(), static_cast<unsigned long long>(damage.file_offset(form.offset)));
}

std::string unreadable_damage_text(const SessionDamage& damage) {
  const uint64_t at = damage.breaks.empty() ? 0 : damage.breaks.front().file_at;
  if (!damage.breaks.empty() && damage.breaks.front().kind == SessionBreak::Kind::EndMissing)
    return format("the session file is cut short: it ends at byte %llu, inside a block that begins at byte %llu, "
                  "and none of its tracks could be read. Re-copy the .ptx from the original and convert it again.",
                  static_cast<unsigned long long>(damage.file_size), static_cast<unsigned long long>(at));
  return format("the session file is damaged at byte %llu, %.0f%% of the way in, and none of its tracks "
                "could be read. Convert a backup instead if you have one -- the newest .ptx in the "
                "session's \"Session File Backups\" folder, or a copy from another drive.",
                static_cast<unsigned long long>(at), percent(at, damage.file_size));
}

}  // namespace korrin::revconv
