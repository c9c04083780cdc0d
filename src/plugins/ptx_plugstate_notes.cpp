/*
 * Turns what happened to an insert into report text and a grade. A note's grade is read back from
 * its own wording, so the phrases matched here must stay in step with the code that writes the
 * notes. Where a reason is asked for, an empty text means there is nothing against the insert. The
 * functions share no changing state, but the offline wording and the list of plug-ins to try
 * depend on environment variables.
 */
#include "plugins/ptx_plugstate_notes.h"

#include "runtime/ptx_sysutil.h"

namespace korrin {

void PlugLibrary::grade_note(const std::string& owner, const PlannedInsert& insert,
                             const std::vector<std::string>& notes, const std::string& separator) {
  // The note is graded before the plug-in's name is joined to it, so a name containing "not
  // written" cannot affect the grade and the prefixes tested for "faithful" still stand at the
  // start.
  for (const std::string& note : notes)
    pair_list_add(*this, owner, "plug-in " + insert.name + separator + note,
                  plugstate::grade_words(note));
}

namespace plugstate {

namespace {

constexpr std::string_view kSwitchedOff = " is switched off: nothing to play, not written";

// Bytes from 0x80 up count as part of a word, so an accented letter in UTF-8 touching the phrase
// prevents a match.
bool word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

// Whether "not written" stands in the lowered note as a whole word.
bool holds_not_written(std::string_view note) {
  std::string low(note);
  for (char& c : low)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::string_view kWord = "not written";
  for (std::size_t at = low.find(kWord); at != std::string::npos; at = low.find(kWord, at + 1)) {
    // In "cannot written" the phrase follows an "n", so it is no whole word and the search moves
    // on.
    const bool before_ok = at == 0 || !word_byte(static_cast<unsigned char>(low[at - 1]));
    const std::size_t end = at + kWord.size();
    const bool after_ok = end == low.size() || !word_byte(static_cast<unsigned char>(low[end]));
    if (before_ok && after_ok) return true;
  }
  return false;
}

// "its CLAP's (or VST2's) settings are written as its WORD's (": the plug-in's own other form.
bool written_as_own_form(std::string_view note) {
  for (std::string_view prefix : {std::string_view("its CLAP's settings are written as its "),
                                  std::string_view("its VST2's settings are written as its ")}) {
    if (note.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = note.substr(prefix.size());
    const std::size_t mark = rest.find("'s (");
    if (mark == std::string_view::npos || mark == 0) continue;
    // The word must be a single one: "VST3's (" matches, "VST3 plug-in's (" does not.
    if (rest.substr(0, mark).find(' ') == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string grade_words(std::string_view note) {
  // Must come first: this ending itself contains "not written" and would otherwise get no grade.
  if (note.size() >= kSwitchedOff.size() &&
      note.substr(note.size() - kSwitchedOff.size()) == kSwitchedOff)
    return "silent";
  // Comes before the faithful test, so a note that starts as a conversion but reports something
  // not written stays ungraded.
  if (holds_not_written(note)) return "";
  if (written_as_own_form(note)) return "faithful";
  return "differently";
}

std::string insert_place_note(const PlannedInsert& insert, const std::vector<ChainTarget>& tracks,
                              bool with_instrument, std::uint64_t held, std::string_view subject,
                              bool one_track) {
  // The first reason that applies is the one reported, so a refusal hides any problem with the
  // track.
  if (insert.refused) return insert.refusal;
  if (tracks.empty()) return "the track is not made, or is a MIDI track with no instrument";
  if (tracks.size() == 1 || one_track) {
    if (with_instrument && !insert.after_instrument && !insert.instrument)
      return "it sits ahead of the track's instrument, where no sound reaches it";
    // With nine held the insert still fits; with ten it does not.
    if (held >= kTrackInserts) return std::string(kTenInserts);
    return "";
  }
  const std::string s(subject);
  return "the track is written as " + std::to_string(tracks.size()) + " tracks, and " + s +
         " on each is not " + s + " on their sum";
}

std::string offline_bypass_note(const std::set<std::string>& flag_words) {
  std::string out;
  for (const std::string& word : flag_words) {
    // Each part starts with a comma because the text is appended to a note; no flag words give an
    // empty text.
    out += ", ";
    if (word == "bypass")
      out += "BYPASSED as in the project";
    else if (sysutil::env_equals("FALTRIX_OFFLINEBYPASSED", "1"))
      out += "made INACTIVE (offline in the project, or bypassed there: Bypassed plug-ins are set "
             "to Inactive)";
    else
      out += "made INACTIVE (offline in the project)";
  }
  return out;
}

std::string latin1_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      // C3 A9 gives (195 * 64 + 41) % 256 = 233, which is E9 in Latin-1. A lead byte at the very
      // end has no partner and is copied as it is.
      out += static_cast<char>(((c * 64u) + (next & 0x3Fu)) % 256u);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string group_digits(std::uint32_t number) {
  const std::string digits = std::to_string(number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 commas fall before the digits at 1 and 4, giving 1,234,567. The test on i keeps
    // 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

const std::vector<AvidKind>& avid_kinds() {
  static const std::vector<AvidKind> kinds = {
      {"EQ3", "EQ3 7-Band", 0, 1, 2, false},
      {"EQ1", "EQ3 1-Band", 13, 14, 15, false},
      {"COMP", "Dyn3 Compressor/Limiter", 3, 4, 5, false},
      {"GATE", "Dyn3 Expander/Gate", 6, 7, 8, false},
      {"Q3", "FabFilter Pro-Q 3", 0, 0, 1, true},
  };
  return kinds;
}

std::optional<AvidKind> avid_display_name(std::string_view kind) {
  for (const AvidKind& row : avid_kinds())
    if (row.kind == kind) return row;
  return std::nullopt;
}

bool is_instrument_kind(std::string_view plugin_name) {
  // Without a ":" the whole name is taken as the kind.
  const std::string_view kind = plugin_name.substr(0, plugin_name.find(':'));
  for (std::string_view k : {"VSTi", "VST3i", "CLAPi", "AUi", "LV2i", "DXi"})
    if (kind == k) return true;
  return false;
}

bool taught_try_listed(std::string_view plugin_name) {
  std::string list;
  // Unset, the list names nothing, not even the empty name: a plug-in with no name is never
  // tried as taught by accident.
  if (!sysutil::env_value("FALTRIX_TAUGHT_TRY", list) || list.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view piece =
        std::string_view(list).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Pieces are not trimmed: "A, B" lists "A" and " B". A name containing a comma can never
    // match.
    if (piece == plugin_name) return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

}  // namespace plugstate
}  // namespace korrin
