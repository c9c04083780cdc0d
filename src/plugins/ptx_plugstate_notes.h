// Module plugstate_notes: what the report says of each insert. The grade word of a note
// ("faithful", "differently", "silent", or none for a NOT WRITTEN note), the standard reasons an
// insert has no place on a track, the words for inserts written bypassed or inactive, the
// display names and template rows of Avid's own plug-ins, the instrument kinds, the user's list
// of plug-ins to try as taught, and two text functions. `PlugLibrary::grade_note` (declared
// with the library) appends an insert's note lines with their grades.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::plugstate {

// "silent", "" (a NOT WRITTEN note: graded by its own words), "faithful" or "differently".
std::string grade_words(std::string_view note);

// The inserts a Pro Tools track holds, and the reason a plug-in past them is not written.
inline constexpr std::size_t kTrackInserts = 10;
inline constexpr std::string_view kTenInserts = "a Pro Tools track holds ten inserts";

// Why the insert has no place on the track, or the empty text. `tracks` are the session tracks
// the project track is written as; `held` the inserts the track holds so far.
std::string insert_place_note(const PlannedInsert& insert, const std::vector<ChainTarget>& tracks,
                              bool with_instrument, std::uint64_t held, std::string_view subject,
                              bool one_track);

// The words the insert's note gains for its flag words ("bypass", others), in the set's order.
std::string offline_bypass_note(const std::set<std::string>& flag_words);

// Each two-byte sequence folded to one byte (UTF-8 of U+0080 to U+00FF becomes Latin-1).
std::string latin1_text(std::string_view utf8);

// The decimal text with "," between groups of three digits.
std::string group_digits(std::uint32_t number);

// One of Avid's own plug-in kinds: its display name and its template records as positions in
// `templates::stock_inserts` (the slot always, type and file too unless `further`) and
// `templates::further_inserts` (type and file when `further`).
struct AvidKind {
  std::string kind;
  std::string display_name;
  std::size_t slot = 0;
  std::size_t type = 0;
  std::size_t file = 0;
  bool further = false;
};
// The row of "EQ3", "EQ1", "COMP", "GATE" or "Q3" (exact, case-sensitive), or nothing.
std::optional<AvidKind> avid_display_name(std::string_view kind);
// The five rows, in their fixed order.
const std::vector<AvidKind>& avid_kinds();

// Whether the kind of a REAPER plug-in name (the text before its first ":") is an instrument's.
bool is_instrument_kind(std::string_view plugin_name);

// Whether FALTRIX_TAUGHT_TRY, cut at every ",", lists the name exactly. Unset or empty, it lists
// no name.
bool taught_try_listed(std::string_view plugin_name);

}  // namespace korrin::plugstate
