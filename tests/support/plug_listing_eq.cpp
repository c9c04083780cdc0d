/*
 * Plans the EQ3 insert for one ReaEQ section and prints the plan as text. eq_listing builds a
 * fresh library for each call, reads the project's chains into it, then asks for the plan and its
 * one-band alternative. Both plans go through plan_lines, which prints the dictionaries, then the
 * notes, then the band fits. Because nothing is kept between calls, the result depends on the
 * project, index and rate alone.
 */
#include "support/plug_listing_eq.h"

#include <tuple>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_notes.h"
#include "plugins/ptx_stockplug_eq.h"
#include "runtime/ptx_compat.h"
#include "support/reaeq_state.h"

namespace korrin::testing {
namespace {

// Text is quoted as it stands, without escapes; a kind with no case here, such as lanes, prints as
// "?".
std::string value_text(const PlugValue& v) {
  switch (v.kind) {
    case PlugValue::kInt: return compat::str_i64(v.integer);
    case PlugValue::kFloat: return compat::format_g_prec(v.real, 6);
    case PlugValue::kText: return "'" + v.data + "'";
    default: return "?";
  }
}

std::string plan_lines(const std::string& title, const std::vector<PlugDict>& values,
                       const std::vector<std::string>& notes,
                       const std::vector<std::tuple<std::int64_t, std::string, double, std::uint8_t>>& fits) {
  std::string text = "  " + title + ": " + std::to_string(values.size()) + " dictionaries\n";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Dictionaries are numbered from 1 in the listing though indexed from 0.
    text += "    " + std::to_string(i + 1) + ": " + dict_text(values[i]) + "\n";
  }
  for (const std::string& n : notes) {
    // The grade is derived from the note's own text; an empty grade leaves out the brackets.
    const std::string grade = plugstate::grade_words(n);
    text += "    note: " + n + (grade.empty() ? "" : " [" + grade + "]") + "\n";
  }
  for (const auto& [number, shape, error, fitted] : fits) {
    // The last field of a fit tells whether the fitted curve was taken or the starting values
    // stayed.
    text += "    fit: band " + compat::str_i64(number) + " " + shape + ", error " +
            compat::format_fixed(error, 4) + " dB" + (fitted ? ", fitted" : ", start kept") + "\n";
  }
  return text;
}

}  // namespace

std::string dict_text(const PlugDict& dict) {
  std::string text;
  for (const PlugDict::Entry& e : dict.entries()) {
    // The blank goes before every entry but the first, so two entries print as "a=1 b=2" with no
    // trailing blank.
    if (!text.empty()) text += " ";
    text += e.key + "=" + value_text(e.value);
  }
  return text;
}

std::string eq_listing(const RppFlat& flat, std::size_t index, double rate) {
  // The index is not checked, so it must be a valid position in flat.sections.
  const RppSection& s = flat.sections[index];
  if (s.name != "VST" || s.args.empty() || s.args[0].find("ReaEQ (Cockos)") == std::string::npos) return "";
  PlugLibrary lib;
  lib.project = std::make_shared<const RppFlat>(flat);
  lib.rate = rate;
  // Reads all chains, not just the one holding this section, before the insert is planned.
  for (std::size_t c = 0; c < flat.sections.size(); ++c) {
    const std::string& name = flat.sections[c].name;
    if (name == "FXCHAIN" || name == "MASTERFXLIST") lib.read_chain(static_cast<std::int64_t>(c));
  }
  const PlannedInsert insert = with_both_plans(stockplug::eq3_insert(lib, static_cast<std::int64_t>(index), s.args[0]));
  // A refusal replaces the whole listing, the one-band alternative included.
  if (insert.refused) return "  EQ3: NOT WRITTEN: " + insert.refusal + "\n";
  std::string text;
  if (!insert.flag_words.empty()) {
    text += "  flag words:";
    for (const std::string& w : insert.flag_words) text += " " + w;
    text += "\n";
  }
  text += plan_lines("EQ3 7-Band", insert.value_lists, insert.notes, insert.control_values);
  // The alternative has its own values, notes and fits, which are filled apart from the seven-band
  // ones and printed when eq3 is set.
  if (insert.eq3) text += plan_lines("EQ3 1-Band alternative", insert.eq3_values, insert.eq3_notes, insert.eq3_fits);
  return text;
}

}  // namespace korrin::testing
