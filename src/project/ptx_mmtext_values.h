// Module mmtext, value forms of the middle model: the model keeps REAPER's lines but writes
// some values in forms of its own (a colour as "#rrggbb", tempo-point flags and enumerated
// values as names, a meter as num/den, a send's MIDI field as text, gains in dB, every field
// of a known line under its name). The value pass convert_values walks a line list and
// converts each line between REAPER's form and the model's, in either direction.
//
// Every conversion changes only the words it converts and keeps every other byte of the line.
// A conversion towards the model refuses a value that already has the model's form (the two
// could not be told apart afterwards); one towards REAPER refuses a value still in REAPER's
// form, or in a form newer than the file's version. Refusals are a false result with one
// message; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmtext {

// The first words of the blocks open at a line, innermost last; the root counts as
// "<REAPER_PROJECT". The names are REAPER's in both directions.
using BlockPath = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// The value pass.

// Converts every line from the root line on, keeping the block path and, per open block, the
// last VOLTYPE word met directly in it (which decides whether a volume envelope's points are
// gains). Towards the model the version is the one written (82); towards REAPER the file's.
// It also guards the model's own words: a project line whose first word only the model has
// (its block names, MM_VERSION, the group width lines, REGION_ORDER at the root) or a track
// inside a track is refused towards the model, and such a line left over is refused towards
// REAPER. Stops at the first refusal with its message; the lines may then be partly converted.
bool convert_values(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                    bool to_model, std::string& error);

// A receive's source (the AUXRECV line's second word) between REAPER's track index and the
// model's form, the source track's TRACKID, given the ids of the root's tracks in order (an
// empty id for a track without a usable one). Towards the model a source that already is a
// GUID is refused; towards REAPER a GUID that names no track is.
bool auxrecv_source(std::string& line, const std::vector<std::string>& ids, bool to_model,
                    std::string& error);

// ---------------------------------------------------------------------------------------------
// Values found by their place on a line.

// Colours, marker colours, tempo-point flags, pan signs, meters and a receive's MIDI field,
// by the table of positional rules; the line's first word is the key.
bool convert_positional_values(std::string& line, std::string_view key, const BlockPath& path,
                               std::int32_t version, bool to_model, std::string& error);
// Enumerated values (pan modes, time bases, fade and envelope shapes, ...) between REAPER's
// numbers and the model's names.
bool convert_enum_values(std::string& line, std::string_view key, const BlockPath& path,
                         std::int32_t version, bool to_model, std::string& error);
// A colour number (bit 24 set) and "#rrggbb", the pairs in plain byte order or in "B" order.
bool convert_color(std::string& value, bool to_model, bool b_order, std::string& error);
// The colour (word 5) of a root MARKER line that has "R" or "B" as word 7; "0" is "none" in
// the model from version 69.
bool convert_marker_color(std::string& line, std::int32_t version, bool to_model,
                          std::string& error);
// A tempo point's flag count below 32 and its flag names joined by "+" ("none" for 0).
bool convert_tempo_flags(std::string& value, bool to_model, std::string& error);
// True with the flags when the value is "none" or flag names joined by "+" (flags -1 when the
// names are not in rising order); false when it is not flag names.
bool parse_tempo_flags(std::string_view value, std::int32_t& flags);

// A meter count (numerator in the low 16 bits) and "num/den"; key names the line in messages.
bool convert_meter(std::string& value, bool to_model, std::string_view key, std::string& error);
// The number with its sign flipped; zero and anything not a number come back unchanged.
std::string negate_number(std::string_view text);
// The model's text of a receive's 32-bit MIDI field ("src:all,dst:same" for 0).
std::string midi_field_text(std::uint32_t value);

// ---------------------------------------------------------------------------------------------
// Gains in dB.

// A number text: "-inf", or [-]digits[.digits][e[+|-]digits], at most 32 bytes.
bool is_number_text(std::string_view text);
// How REAPER formatted a linear gain: "g14" ("%.14g" gives the text back), "f6" to "f10"
// ("%.*f" with that many decimals gives it back), or the empty text when neither (negative
// and non-number texts included). The value is the text's strtod value when tagged.
std::string linear_format(std::string_view text, double& value);
// The dB text with the fewest decimals that converts back to exactly the linear text, with
// "~" and the format tag unless it is "g14"; false when the text has no dB form.
bool linear_to_db_text(std::string_view linear, std::string& db);
// The linear text of a dB text; false when it cannot be read or lies outside -6000..6000 dB.
bool db_text_to_linear(std::string_view db, std::string& linear);

// ---------------------------------------------------------------------------------------------
// Named fields.

// The names of a line's fields, field 1 first; an empty name is an unnamed field.
using NameList = std::span<const std::string_view>;

// The key of field i (from 1): the name and "=", or "_<i>=" for an unnamed or unlisted field.
std::string field_name(NameList names, std::size_t field);
// Every word after the key in named form ("volume_db=0 pan=0 _3=-1"), gains in dB. The
// amplitude flag is false inside an envelope whose VOLTYPE is not "0" (its points are not
// amplitudes, so they stay linear).
bool convert_named_fields(std::string& line, std::string_view key, const BlockPath& path,
                          std::int32_t version, bool to_model, std::string& error,
                          bool amplitude);
// An item fade's lengths in named form: in the model "length" is the length REAPER plays and
// "length_set" keeps the set length when an automatic length overrides it.
bool convert_fade_lengths(std::string& line, bool to_model, std::string_view key,
                          std::string& error);
// An item's negative take volume (REAPER's inverted polarity) as a positive volume followed
// by its polarity word.
bool convert_take_volume(std::string& line, bool to_model, std::string_view key,
                         std::int32_t version, std::string& error);

}  // namespace korrin::mmtext
