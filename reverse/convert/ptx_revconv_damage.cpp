// Module revconv (damage): the console's words for a damaged session.
#include "convert/ptx_revconv_damage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revreports_text.h"
#include "decode/ptx_ptxread_tracks.h"

namespace korrin::revconv {

namespace {

// Turns the breaks and lost parts recorded for a damaged session into the sentences a user reads,
// for the console and for the report. A content id is looked up in one table of words, lost_words
// builds a phrase for a lost part from it, and break_text joins those phrases into the account of
// a break. warn_damage wraps that account and prints it, while damage_paragraphs returns it as
// plain paragraphs. name_losses has to run first if the losses are to carry track names, because
// its map is handed to both of them and replaces the general phrase of each part it knows. The
// remaining functions word the refusals for blocks that could not be read, or scan the session's
// bytes for what survived whole.
constexpr const char* kDamageLine = "damage %s\n";
constexpr const char* kIncomplete =
    "  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n      %llu byte(s) after the last complete "
    "block. The file was very\n      likely truncated in a copy or a sync. Tracks, clips and\n  "
    "    automation may be MISSING from this conversion.\n      Re-copy the .ptx from the "
    "original and convert it again.\n";
constexpr const char* kEndsInside = "The file ends inside %s, in the block that begins at byte %llu: what that "
                                    "block held past the end, and all that followed it, is missing.";
// A file cut short, as the report says it: the console says it in its INCOMPLETE warning.
constexpr const char* kCutShort =
    "The file ends at byte %llu, %llu byte(s) after its last complete block, as a copy or a sync "
    "that stopped early leaves it.";
constexpr const char* kDamagedTitle = "  *** THIS SESSION FILE IS DAMAGED ***\n";
// The arguments here are the position and the percentage. The Missing, Extra and Unreadable texts
// take a byte count before those two, so break_text passes the values in a different order for
// this one.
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
// It holds no line breaks, so it can be wrapped for the console or appended to a longer sentence
// as it stands.
constexpr const char* kBackup =
    "Convert a backup instead if you have one -- the newest .ptx in the session's \"Session File "
    "Backups\" folder, or a copy from another drive.";
// The limit includes the indent, so a line has 66 bytes left for its text.
constexpr size_t kWidth = 72;
constexpr const char* kIndent = "      ";

// Both forms are the same for a list, since a list is named once however many of its blocks are
// meant. The "the " at the front of a name is what is_list tests, so the wording of an entry also
// decides the grammar of the sentences built from it.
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
    {0x1017, "plug-in name", "plug-in names"},
    {0x2028, "the tempo map", "the tempo map"},
    {0x2029, "the meter map", "the meter map"},
    {0x2433, "the key signatures", "the key signatures"},
    {0x2437, "the chord symbols", "the chord symbols"},
    {0x0003, "the version record", "the version record"},
    {0x1028, "the session's rate and audio format", "the session's rate and audio format"},
    {0x204D, "the timecode settings", "the timecode settings"},
    {0x2055, "the click settings", "the click settings"},
    {0x20A2, "the color coding settings", "the color coding settings"},
    {0x1001, "audio file record", "audio file records"},
    {0x103A, "media folder record", "media folder records"},
    {0x2632, "the clip-to-file list", "the clip-to-file list"},
    {0x2637, "the clip gain lines", "the clip gain lines"},
    {0x262F, "fade", "fades"},
    {0x2428, "the clip group contents list", "the clip group contents list"},
    {0x4400, "Clip Effects table", "Clip Effects tables"},
    {0x1021, "I/O path", "I/O paths"},
    {0x2004, "MIDI output", "MIDI outputs"},
    {0x2005, "MIDI input", "MIDI inputs"},
    {0x1053, "video playlist", "video playlists"},
    {0x258E, "group attribute record", "group attribute records"},
};

// What the console calls a block of a kind it has no words for: the break says where it lies.
constexpr const char* kUnknownOne = "session block";
constexpr const char* kUnknownMany = "session blocks";

// The result points into the static table, so it stays valid; nullptr tells callers to use their
// own general words.
const Words* known(uint16_t id) {
  for (const Words& w : kWords)
    if (w.id == id) return &w;
  return nullptr;
}

// A text shorter than four characters, the empty one included, compares unequal and so counts as
// no list.
bool is_list(const std::string& words) { return words.compare(0, 4, "the ") == 0; }

// The words with "a" or "an" before them, unless they name a list ("the ...").
std::string with_article(const std::string& words) {
  if (is_list(words) || words.empty()) return words;
  const char first = words[0];
  const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u' || first == 'I';
  return (vowel ? "an " : "a ") + words;
}

// The attribute lets the compiler check the arguments against the format text. It stands on a
// declaration of its own because this position is not accepted on a function's definition.
std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
// The text whole, however long the names it holds (a strip's name runs to 255 bytes).
std::string format(const char* text, ...) {
  va_list args;
  va_start(args, text);
  va_list again;
  // The measuring call uses up its argument list, so the writing call needs a copy taken
  // beforehand. Each of the two lists needs its own va_end.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, text, args);
  va_end(args);
  // A formatting error gives a negative size, which ends as an empty string instead of a huge
  // length.
  std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  // The size passed counts the closing zero, which lands on the string's own terminator. Without
  // the extra one the last character would be cut off.
  if (size > 0) std::vsnprintf(out.data(), out.size() + 1, text, again);
  va_end(again);
  return out;
}

// The text as lines of at most kWidth columns, each after the indent.
std::string wrapped(const std::string& text) {
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The widths are counted in bytes, so a name with multi-byte characters makes its line break
    // early. With the indent of 6, a line of 60 takes a word of 5 (6 + 60 + 1 + 5 = 72), while a
    // word of 6 starts the next line. A word too long for any line stands alone and unsplit.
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

// A size of zero gives 0 instead of a division by zero, so the texts always have a number to
// print.
double percent(uint64_t at, uint64_t size) {
  return size == 0 ? 0.0 : 100.0 * static_cast<double>(at) / static_cast<double>(size);
}

// The innermost block of the path a user knows, as "of <words>" (empty when there is none).
std::string within(const std::vector<uint16_t>& path) {
  // The path runs from the outermost block to the innermost, so it is walked from the back. Ids
  // without words are passed over: a path of 0x262A followed by an unknown id still gives " of the
  // clip list". The leading space lets callers append the result directly, even when it is empty.
  for (size_t k = path.size(); k-- > 0;) {
    if (known(path[k])) return " of " + with_article(block_words(path[k]));
  }
  return {};
}

}  // namespace

// An id missing from the table still gives usable words, so callers that must tell known blocks
// from unknown ones ask known() themselves.
std::string block_words(uint16_t content_id, bool plural) {
  if (const Words* w = known(content_id)) return plural ? w->many : w->one;
  return plural ? kUnknownMany : kUnknownOne;
}

std::string lost_words(const LostPart& part, const LossNames* names) {
  // An empty or reversed range counts as no loss. break_text compares against this exact word to
  // leave the part out, so the two must change together.
  if (part.to <= part.from) return "nothing";
  if (names)
    if (const auto it = names->find(part.from); it != names->end()) return it->second;
  // The records of the MIDI chunk list each hold one MIDI clip's notes.
  constexpr uint16_t kMidiList = 0x2000;
  // This comes before the general cases because what a user loses here is notes, not blocks.
  // Without a count of entries only the span is told: a part from 100 to 340 gives "240 bytes of
  // the MIDI notes".
  if (part.parent_id == kMidiList) {
    if (part.body_only) return "the notes of one MIDI clip";
    if (part.entries > 0) return "the notes of " + std::to_string(part.entries) + (part.entries == 1 ? " MIDI clip" : " MIDI clips");
    return std::to_string(part.to - part.from) + " bytes of the MIDI notes";
  }
  // The header survived and only what it held is gone, so the block is named as one thing. Entry
  // 0x1052 on a path of 0x1054 gives "the contents of one track playlist of the track playlists",
  // while a list drops the "one".
  if (part.body_only) {
    const std::string words = block_words(part.entry_id);
    if (is_list(words)) return "the contents of " + words;
    return "the contents of one " + words + within(part.path);
  }
  // Two entries of 0x2629 on a path of 0x262A give "2 clips of the clip list". A count without an
  // entry id is not used, and the part is then told by its bytes below.
  if (part.entries > 0 && part.entry_id != 0)
    return std::to_string(part.entries) + " " + block_words(part.entry_id, part.entries != 1) + within(part.path);
  const std::string where = within(part.path);
  const std::string span = std::to_string(part.to - part.from) + " bytes";
  if (part.path.empty()) {
    // Top-level blocks: the first one named when the file still holds its header.
    if (part.first_id == 0) return span + " of top-level session blocks, whose content is not known";
    if (!known(part.first_id)) return span + " of session data";
    // "on" is added when the loss runs past the end of its first block. A part from 1000 to 1500
    // whose first block is 0x262A gives "500 bytes from the clip list on" when that block ends at
    // 1200, and no "on" when it ends at 1500.
    return span + " from " + with_article(block_words(part.first_id)) + (part.first_end < part.to ? " on" : "");
  }
  return span + (where.empty() ? " of session data" : where);
}

namespace {

// The running text of one break that is not the file's end: where it lies, what became of the
// blocks after it, and what was lost there.
std::string break_text(const SessionBreak& b, uint64_t size, const LossNames* names) {
  // The casts match the %llu of the texts on platforms where uint64_t is another type than
  // unsigned long long.
  const auto at = static_cast<unsigned long long>(b.file_at);
  const auto count = static_cast<unsigned long long>(b.bytes);
  std::string text;
  switch (b.kind) {
    case SessionBreak::Kind::Missing: text = format(kMissing, count, at, percent(b.file_at, size)); break;
    case SessionBreak::Kind::Extra: text = format(kExtra, count, at, percent(b.file_at, size)); break;
    case SessionBreak::Kind::Unreadable: text = format(kUnreadable, count, at, percent(b.file_at, size)); break;
    // Unplaced breaks are worded here. EndMissing would land here too, so both callers handle that
    // kind before calling.
    default: text = format(kUnplaced, at, percent(b.file_at, size)); break;
  }
  // An unplaced break with no recorded losses gets no sentence about them: its own text already
  // says that material may be missing, and "Nothing of the session was lost there." would
  // contradict it.
  if (b.kind != SessionBreak::Kind::Unplaced || !b.lost.empty()) {
    std::string lost;
    for (const LostPart& part : b.lost) {
      const std::string words = lost_words(part, names);
      if (words == "nothing") continue;
      lost += (lost.empty() ? "" : ", ") + words;
    }
    // The list can be empty although the break has lost parts, when every one of them came out as
    // "nothing".
    text += " " + (lost.empty() ? std::string(kNothingLost) : format(kLost, lost.c_str()));
  }
  return text;
}

// The sentence naming the block a file cut short ends inside; empty when no block begins there.
std::string ends_inside(const SessionBreak& b, const uint8_t* bytes, uint64_t length) {
  // Nine bytes reach through the content id at offsets 7 and 8. The length is tested first so that
  // the marker byte is not read past the end of the data.
  if (b.file_at + 9 > length || bytes[b.file_at] != 0x5a) return {};
  // The id is stored low byte first: 0x2A followed by 0x26 gives 0x262A.
  const uint16_t id = static_cast<uint16_t>(bytes[b.file_at + 7] | bytes[b.file_at + 8] << 8);
  const std::string named = known(id) ? with_article(block_words(id)) : "a block of the session";
  return format(kEndsInside, named.c_str(), static_cast<unsigned long long>(b.file_at));
}

}  // namespace

void warn_damage(const SessionDamage& damage, const uint8_t* bytes, uint64_t length, bool check,
                 const LossNames* names) {
  // The kind of damage is settled in a pass of its own because the check line is printed before
  // the breaks. One break of kind EndMissing makes the whole session "incomplete", even when
  // others are present.
  bool end_missing = false;
  for (const SessionBreak& b : damage.breaks) end_missing = end_missing || b.kind == SessionBreak::Kind::EndMissing;
  // A sound session's check says nothing of damage: there is none to say.
  if (check && damage.found()) revutil::say(kDamageLine, end_missing ? "incomplete" : "damaged");
  bool titled = false;
  for (const SessionBreak& b : damage.breaks) {
    if (b.kind == SessionBreak::Kind::EndMissing) {
      revutil::say(kIncomplete, static_cast<unsigned long long>(b.bytes));
      // The text goes through "%s" and is not used as the format itself, so a percent sign in it
      // is printed as it is.
      if (const std::string inside = ends_inside(b, bytes, length); !inside.empty())
        revutil::say("%s", wrapped(inside).c_str());
      continue;
    }
    // Several breaks share one title, while each repeats the advice about a backup. The incomplete
    // warning carries its own title and does not count here, so a session with both kinds shows
    // both.
    if (!titled) revutil::say("%s", kDamagedTitle);
    titled = true;
    revutil::say("%s%s", wrapped(break_text(b, damage.file_size, names)).c_str(), wrapped(kBackup).c_str());
  }
}

// The paragraphs follow the order of damage.breaks and come back unwrapped, without titles or the
// backup advice, so the layout is left to the caller.
std::vector<std::string> damage_paragraphs(const SessionDamage& damage, const uint8_t* bytes, uint64_t length,
                                           const LossNames* names) {
  std::vector<std::string> out;
  for (const SessionBreak& b : damage.breaks) {
    if (b.kind != SessionBreak::Kind::EndMissing) {
      out.push_back(break_text(b, damage.file_size, names));
      continue;
    }
    std::string text = format(kCutShort, static_cast<unsigned long long>(damage.file_size),
                              static_cast<unsigned long long>(b.bytes));
    if (const std::string inside = ends_inside(b, bytes, length); !inside.empty()) text += " " + inside;
    out.push_back(text);
  }
  return out;
}

namespace {

// "\"A\"", "\"A\" and \"B\"", "\"A\", \"B\" and \"C\"".
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  // An empty list gives an empty text. Quotes inside a name are not escaped.
  for (size_t k = 0; k < names.size(); ++k) {
    if (k > 0) out += k + 1 == names.size() ? " and " : ", ";
    out += "\"" + names[k] + "\"";
  }
  return out;
}

}  // namespace

// Each entry is keyed by the part's start, the key lost_words looks up. A part that fits no case,
// or for which no track name is found, gets no entry and keeps its general wording.
LossNames name_losses(const SessionDamage& damage, const std::map<uint64_t, std::vector<std::string>>& restored_rows,
                      const std::vector<ptxread::StripRow>& strips, bool rows_by_id) {
  constexpr uint16_t kTrackList = 0x2519;
  constexpr uint16_t kMixer = 0x2624;
  LossNames out;
  for (const SessionBreak& b : damage.breaks)
    for (const LostPart& part : b.lost) {
      if (part.to <= part.from) continue;
      const bool top = part.path.empty();
      if (top && part.body_only && part.entry_id == kMixer) {
        out[part.from] = "the contents of the mixer: the faders, pans, mutes, sends and plug-ins of every track";
      } else if (top && part.body_only && part.entry_id == kTrackList && rows_by_id) {
        out[part.from] = "the contents of the track list (its tracks were read again from the session's list of them "
                         "by id)";
      } else if (part.parent_id == kMixer && !top) {
        // The strips kept empty in the loss's place, each standing for the track its row names.
        // A strip whose body alone was lost keeps its header there, and its track.
        std::vector<std::string> names;
        // When only the body was lost, the part begins after the strip's nine-byte header, so the
        // strip itself starts nine bytes earlier: a body lost from 509 belongs to a strip at 500.
        // Strips are then accepted if they begin from nine bytes before this point up to the
        // part's end. Untied strips are left out, and so is any kind but 0 unless the loss is of a
        // body alone.
        const uint64_t head = part.body_only ? part.from - 9 : part.from;
        for (const ptxread::StripRow& strip : strips)
          if ((strip.kind == 0 || part.body_only) && !strip.untied && strip.start + 9 >= head && strip.start < part.to &&
              !strip.track_name.empty())
            names.push_back(strip.track_name);
        if (names.empty()) continue;
        out[part.from] = std::string(part.body_only ? "the contents of " : "") +
                         (names.size() == 1 ? "the mixer strip of the track " : "the mixer strips of the tracks ") +
                         quoted_list(names) + " (" + (names.size() == 1 ? "its" : "their") +
                         " fader, pan, mute, sends and plug-ins)";
      } else if (part.parent_id == kTrackList && !top) {
        // restored_rows may be keyed by a single row or by the start of a run of rows, so the
        // offset of each entry and the start of the part are both looked up.
        std::vector<uint64_t> keys = part.entry_offsets();
        keys.push_back(part.from);
        // This keeps apart two cases that both leave names empty: no key was found, so nothing is
        // known and the general words stay, or a key was found with no tracks under it, so the
        // loss lies in the second copy of the rows.
        bool held = false;
        std::vector<std::string> names;
        for (uint64_t key : keys)
          if (const auto it = restored_rows.find(key); it != restored_rows.end()) {
            held = true;
            names.insert(names.end(), it->second.begin(), it->second.end());
          }
        if (!held) continue;
        if (names.empty()) {
          // lost_words is called without the map here, since its general phrase is the base that
          // the remark is added to.
          out[part.from] = lost_words(part) + " (in the second copy of its rows, which the first copy holds whole)";
        } else {
          out[part.from] = std::string(names.size() == 1 ? "the track list's row of the track "
                                                         : "the track list's rows of the tracks ") +
                           quoted_list(names) + ", which the list's other copies of its tracks give again";
        }
      }
    }
  return out;
}

std::string untied_strips_text(const std::vector<ptxread::StripRow>& strips, const std::vector<std::string>& plugins) {
  std::vector<std::string> tracks, unnamed;
  size_t nameless = 0;
  for (const ptxread::StripRow& strip : strips) {
    if (!strip.untied) continue;
    // Each untied strip is counted once, under the best name it has: the track name from the
    // order, then its own name, then only a number.
    if (!strip.order_name.empty()) {
      tracks.push_back(strip.order_name);
    } else if (!strip.own_name.empty()) {
      unnamed.push_back(strip.own_name);
    } else {
      ++nameless;
    }
  }
  if (tracks.empty() && unnamed.empty() && nameless == 0) return {};
  std::string who;
  // The groups are joined with ", and of " because the whole follows "the mixer settings ... of".
  // Tracks Kick and Snare with one nameless strip give: the tracks "Kick" and "Snare", and of 1
  // strip of no name.
  if (!tracks.empty()) who = (tracks.size() == 1 ? "the track " : "the tracks ") + quoted_list(tracks);
  if (!unnamed.empty())
    who += (who.empty() ? "" : ", and of ") + std::string(unnamed.size() == 1 ? "the strip named " : "the strips named ") +
           quoted_list(unnamed);
  if (nameless > 0)
    who += (who.empty() ? "" : ", and of ") + std::to_string(nameless) + (nameless == 1 ? " strip of no name" : " strips of no name");
  std::string text = "the mixer settings (fader, pan, mute and sends) of " + who;
  if (!plugins.empty())
    text += ", and the plug-in" + std::string(plugins.size() == 1 ? " " : "s ") + quoted_list(plugins) + " on " +
            (tracks.size() + unnamed.size() + nameless == 1 ? "its strip," : "their strips,");
  return text +
         " are left out: their strips lie beside the break or out of their places, and the damaged file does not prove "
         "which track each belongs to";
}

// The range alone is not enough to decide. After it has been tested, a lost part that names the
// mixer as its first block, its entry or a step of its path also gives false, wherever it lies.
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
    // The length is stored low byte first. The bytes are widened to unsigned before the shift,
    // since moving a high byte up by 24 could overflow a signed int.
    const uint32_t size = static_cast<uint32_t>(bytes[p + 3]) | static_cast<uint32_t>(bytes[p + 4]) << 8 |
                          static_cast<uint32_t>(bytes[p + 5]) << 16 | static_cast<uint32_t>(bytes[p + 6]) << 24;
    // The stored size counts from offset 7, so it includes the two bytes of the id and cannot be
    // under 2. The loop has made sure that p + 9 fits, so length - p - 7 does not wrap. A position
    // that fails is stepped over by one byte, to find the next block after a gap.
    if (bytes[p] != 0x5a || bytes[p + 2] != 0 || size < 2 || size > length - p - 7) {
      ++p;
      continue;
    }
    const uint16_t id = static_cast<uint16_t>(bytes[p + 7] | bytes[p + 8] << 8);
    // One block of entries that no lost part touches is enough, even if others were damaged.
    if (id == kTrackEntries) entries = entries || !damage.touches(p, p + 7 + size);
    // Jumping over the whole block keeps blocks nested inside it from being taken for top-level
    // ones. A block at 20 with a size of 100 is followed by the search at 127.
    p += 7 + size;
  }
  // A session in which no such block turns up gives true as well.
  return !entries;
}

// The release decides how firmly the file is blamed. The offset is printed as it stands, without
// damage.file_offset, because the one caller here uses this text only when no break was found.
std::string unread_block_text(const ptxread::UnreadForm& form, const ptxread::SavedBy& saved_by) {
  const auto at = static_cast<unsigned long long>(form.offset);
  const std::string by = ptxread::saved_by_text(saved_by);
  if (saved_by.year > 0 && revutil::tested_version(saved_by.version))
    return format("the session's %s at byte %llu could not be read. Sessions saved by %s are read, so the "
                  "file is most likely damaged there. %s",
                  form.block.c_str(), at, by.c_str(), kBackup);
  return format("the session's %s at byte %llu could not be read: the file may be damaged there, or the "
                "block is in a form this converter does not read (saved by %s, a release the tests have not "
                "read).",
                form.block.c_str(), at, by.c_str());
}

bool meet_unread_block(const ptxread::UnreadForm& form, const SessionDamage& damage,
                       const ptxread::SavedBy& saved_by, std::vector<std::string>& not_read) {
  if (!damage.found()) {
    revutil::say("\n  Not converted: %s\n", unread_block_text(form, saved_by).c_str());
    return false;
  }
  // The text has no full stop of its own. The console line adds one, and not_read receives the
  // text without it.
  const std::string text = damaged_form_text(form, damage);
  revutil::say("  Not read: %s.\n", text.c_str());
  not_read.push_back(text);
  return true;
}

// The block's name picks the wording: the two strip forms by how they begin, the table's forms by
// an exact match, so "playlist" does not catch "playlist row". A name that fits none of them is
// printed as it came.
std::string damaged_form_text(const ptxread::UnreadForm& form, const SessionDamage& damage) {
  // What the block is and what is left out with it, in the words of the damage warning; a
  // mixer strip by its track's name.
  struct Form {
    const char* block;
    const char* words;
    const char* left;
  };
  static constexpr Form kForms[] = {
      {"playlist row", "a clip placement of a track playlist", "the clip it places is left out"},
      {"playlist", "a track playlist", "the clip placements of it that could not be read are left out"},
      {"track row", "a track row of the track list", "what it holds is left out"},
      {"MIDI chunk", "the notes of a MIDI clip", "they are left out"},
      {"MIDI region", "a MIDI clip", "its notes, and those of the MIDI clips after it, are left out"},
      {"MIDI track", "a MIDI track playlist", "what it holds is left out"},
      {"video playlist", "a video playlist", "what it holds is left out"},
      {"video track", "a video track", "what it holds is left out"},
  };
  constexpr uint16_t kMidiPlacement = 0x1056;
  // The form's offset counts in the session as read, which can differ from the file where parts
  // were lost or passed over, so it is turned back into a position in the user's file.
  const auto at = static_cast<unsigned long long>(damage.file_offset(form.offset));
  if (form.block.compare(0, 13, "mixer strip \"") == 0)
    return format("the %s at byte %llu could not be read in the damaged file, and its level, pan and mute "
                  "may not be the session's",
                  form.block.c_str(), at);
  // The prefix is 18 characters long and ends with the opening quote. Starting at 17 keeps that
  // quote, so routing of strip "Bass" becomes: the routing of the mixer strip "Bass".
  if (form.block.compare(0, 18, "routing of strip \"") == 0)
    return format("the routing of the mixer strip %s at byte %llu could not be read in the damaged file, and "
                  "its inputs, outputs and sends may not be the session's",
                  form.block.c_str() + 17, at);
  for (const Form& f : kForms) {
    if (form.block != f.block) continue;
    // A MIDI placement replaces only the words for the block; what is said to be left out still
    // comes from the matched row.
    const bool midi = form.content_id == kMidiPlacement;
    return format("%s at byte %llu could not be read in the damaged file, and %s",
                  midi ? "a MIDI clip placement of a MIDI track playlist" : f.words, at, f.left);
  }
  return format("the session's %s at byte %llu could not be read in the damaged file, and what it holds is left out",
                form.block.c_str(), at);
}

// Two proofs are accepted: an intact list by id that counts no track, or an intact track list
// without rows while the list by id names nothing either. Doubt gives false, so a lost list is not
// taken for an empty session.
bool holds_no_track(const SessionDamage& damage, const uint8_t* bytes, uint64_t length) {
  constexpr uint16_t kTrackList = 0x2519;
  constexpr uint16_t kIdList = 0x2107;
  constexpr uint64_t kEmptyIdList = 15;  // the size of a list by id of no track: its head alone
  // The first block of an id that no lost part touches: its offset and size (size 0: none).
  const auto whole_block = [&](uint16_t id, uint64_t& at) -> uint64_t {
    // The search moves one byte at a time and so finds blocks at any depth. The first block with a
    // plausible size settles the answer: if a lost part touches it the result is 0, and later
    // blocks of the same id are not tried.
    for (uint64_t p = 0; p + 9 <= length; ++p) {
      if (bytes[p] != 0x5a || bytes[p + 2] != 0 || bytes[p + 7] != (id & 0xff) || bytes[p + 8] != id >> 8) continue;
      const uint64_t size = static_cast<uint64_t>(bytes[p + 3]) | static_cast<uint64_t>(bytes[p + 4]) << 8 |
                            static_cast<uint64_t>(bytes[p + 5]) << 16 | static_cast<uint64_t>(bytes[p + 6]) << 24;
      if (size < 2 || size > length - p - 7) continue;
      // The offset is set even when the block turns out to be touched, so callers may rely on it
      // only with a size other than 0.
      at = p;
      return damage.touches(p, p + 7 + size) ? 0 : size;
    }
    return 0;
  };
  uint64_t at = 0;
  // A list by id of no track, read whole: the head alone, counting none.
  const uint64_t ids = whole_block(kIdList, at);
  // A block of size 15 ends 22 bytes after its start, so offsets 18 to 21 are its last four bytes.
  // The size is tested first, which also ensures that at was set and that these bytes lie inside
  // the data.
  if (ids == kEmptyIdList && bytes[at + 18] == 0 && bytes[at + 19] == 0 && bytes[at + 20] == 0 && bytes[at + 21] == 0)
    return true;
  // A track list read whole that holds no row, and no list by id naming a track.
  const ptxread::ListLoss loss = ptxread::list_loss(damage, kTrackList);
  // The loss record is asked before the rows are read, because a list that lost its rows would
  // otherwise look like an empty one.
  if (!loss.empty() || loss.top_unknown || whole_block(kTrackList, at) == 0) return false;
  std::vector<ptxread::TrackRow> rows;
  ptxread::read_track_rows(bytes, length, rows);
  return rows.empty() && ptxread::read_track_id_list(bytes, length).empty();
}

std::string unreadable_damage_text(const SessionDamage& damage) {
  // Only the first break is told. With no break recorded the position is 0, and the last text
  // below is used.
  const uint64_t at = damage.breaks.empty() ? 0 : damage.breaks.front().file_at;
  if (!damage.breaks.empty() && damage.breaks.front().kind == SessionBreak::Kind::EndMissing &&
      at >= damage.file_size)
    return format("the session file is cut short: it ends at byte %llu, right after its first blocks, and none of "
                  "its tracks could be read. Re-copy the .ptx from the original and convert it again.",
                  static_cast<unsigned long long>(damage.file_size));
  // Here the break lies before the file's end, so a block had begun and was cut: a break at 1500
  // in a file of 2000 bytes reads as ending at byte 2000, inside a block that begins at byte 1500.
  if (!damage.breaks.empty() && damage.breaks.front().kind == SessionBreak::Kind::EndMissing)
    return format("the session file is cut short: it ends at byte %llu, inside a block that begins at byte %llu, "
                  "and none of its tracks could be read. Re-copy the .ptx from the original and convert it again.",
                  static_cast<unsigned long long>(damage.file_size), static_cast<unsigned long long>(at));
  return format("the session file is damaged at byte %llu, %.0f%% of the way in, and none of its tracks "
                "could be read. %s",
                static_cast<unsigned long long>(at), percent(at, damage.file_size), kBackup);
}

}  // namespace korrin::revconv
