// The Pro Tools control of a plug-in parameter: JUCE ids, Pro Tools' own control lists and the
// makers' naming rules.
#include "plugins/ptx_plugcontrols.h"

#include "plugins/ptx_plugstate_elck.h"

#include <algorithm>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

const char* const kPredictedWay = "; Pro Tools' number of the control is predicted";
const char* const kJuceNotFound = "no id of it, by JUCE's hash, is REAPER's identifier of the parameter";

// Takes single bytes: each byte from 0x80 up is no word character, so accented letters split runs
// and words.
bool word_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// A: to Z and U+00C0 to U+00DE but U+00D7 lowered, for comparing control names.
std::string fold_name(const std::string& text) {
  std::vector<std::uint32_t> cps = compat::utf8_decode(text);
  for (std::uint32_t& c : cps) {
    // Adding 32 gives the lower-case letter in both ranges, as U+00C9 to U+00E9. U+00D7 is the
    // multiplication sign, which would otherwise turn into the division sign U+00F7.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 32;
  }
  return compat::utf8_encode(cps);
}

// The runs of a JUCE document: from a word character on over word characters, blanks, "-" and
// ".", at most 64 characters each, as UTF-8 of the Latin-1 bytes.
std::vector<std::string> document_runs(const std::string& doc) {
  std::vector<std::string> runs;
  std::size_t p = 0;
  while (p < doc.size()) {
    if (!word_char(static_cast<unsigned char>(doc[p]))) {
      ++p;
      continue;
    }
    std::size_t end = p;
    // The first character is known to be a word character, so each run has at least one and the
    // outer loop moves on. A longer stretch is cut at 64, and the search for the next run starts
    // right after the cut.
    while (end < doc.size() && end - p < 64) {
      const auto c = static_cast<unsigned char>(doc[end]);
      if (!word_char(c) && c != ' ' && c != '-' && c != '.') break;
      ++end;
    }
    runs.push_back(compat::latin1_to_utf8(doc.substr(p, end - p)));
    p = end;
  }
  return runs;
}

// The texts between id=" and the next double quote, where id=" begins the document or follows
// a character that is not a word character.
std::vector<std::string> document_ids(const std::string& doc) {
  std::vector<std::string> ids;
  std::size_t p = doc.find("id=\"");
  while (p != std::string::npos) {
    // A rejected match moves on by one character only. In uid="7" the match follows a "u" and is
    // passed over; an empty id="" is passed over too.
    std::size_t next = p + 1;
    if (p == 0 || !word_char(static_cast<unsigned char>(doc[p - 1]))) {
      const std::size_t close = doc.find('"', p + 4);
      if (close != std::string::npos && close > p + 4) {
        ids.push_back(compat::latin1_to_utf8(doc.substr(p + 4, close - p - 4)));
        next = close + 1;
      }
    }
    p = doc.find("id=\"", next);
  }
  return ids;
}

ControlFound not_found(std::string way) {
  ControlFound r;
  r.way = std::move(way);
  return r;
}

// Works in two ways. With a number after the token's colon, the id must be a text whose hash is
// that number; without a colon, the id is the name or the index, depending on whether the document
// lists ids. Either way the control's number is the index plus one.
ControlFound juce_control(const PlugLibrary& lib, std::int32_t i, const std::string& name,
                          const std::string& token, const PlannedInsert& insert) {
  ControlFound r;
  r.number = static_cast<std::int64_t>(i) + 1;
  const std::string index = std::to_string(i);
  const std::size_t colon = token.find(':');
  std::int64_t R = 0;
  const bool has_r = colon != std::string::npos && int_from_text(token.substr(colon + 1), R);
  if (has_r) {
    const auto hashes_to = [&](const std::string& t) { return static_cast<std::int64_t>(juce_hash(t)) == R; };
    // The order is the preference: index, then name, then the document's runs, and the first text
    // with the right hash wins. Parameter 0 with identifier 48 gets the id "0", because the hash
    // of "0" is 48.
    std::vector<std::string> candidates = {index, name};
    const std::vector<std::string> runs = document_runs(insert.pred_doc);
    candidates.insert(candidates.end(), runs.begin(), runs.end());
    for (const std::string& c : candidates) {
      if (hashes_to(c)) {
        r.id = c;
        break;
      }
    }
    // Only when no whole run fits are the runs split into words at blanks, "-" and ".", since an
    // id may stand beside other text in one run.
    for (std::size_t k = 0; r.id.empty() && k < runs.size(); ++k) {
      const std::string& run = runs[k];
      std::size_t p = 0;
      while (p < run.size() && r.id.empty()) {
        if (!word_char(static_cast<unsigned char>(run[p]))) {
          ++p;
          continue;
        }
        std::size_t end = p;
        while (end < run.size() && word_char(static_cast<unsigned char>(run[end]))) ++end;
        if (hashes_to(run.substr(p, end - p))) r.id = run.substr(p, end - p);
        p = end;
      }
    }
    // Last resort: an identifier that equals the parameter's index is taken as the index itself,
    // not as a hash.
    if (r.id.empty() && R == i) r.id = index;
    if (r.id.empty()) return not_found(kJuceNotFound);
    r.found = true;
    r.way = "the JUCE id whose hash is REAPER's identifier of the parameter (its index or its own name); Pro Tools' number of the control is predicted";
    return r;
  }
  // A colon followed by something that is not a number ends here too, so the rules below see only
  // tokens without an identifier. Setting FALTRIX_JUCEVST2 to 0 turns those rules off.
  if (colon != std::string::npos || sysutil::env_equals("FALTRIX_JUCEVST2", "0")) return not_found(kJuceNotFound);
  if (name == "Bypass" || name == "Wet" || name == "Delta") {
    return not_found("a parameter named " + name +
                     ", which REAPER adds to every plug-in (a VST2's envelope does not tell the two apart)");
  }
  const std::vector<std::string> ids = document_ids(insert.pred_doc);
  if (!ids.empty()) {
    // Once the document lists ids, the index is no longer tried: a name missing from the list is
    // refused rather than guessed.
    if (std::find(ids.begin(), ids.end(), name) == ids.end()) {
      return not_found("its document lists ids and none of them is the parameter's name (a VST2 envelope holds no identifier)");
    }
    r.id = name;
    r.way = "the parameter's name, which its document lists as one of its ids";
  } else {
    r.id = index;
    r.way = "the parameter's index, as JUCE plug-ins whose document lists no ids number their controls (15 of "
            "17 such plug-ins read; on four VST2s every value at the same index as in Pro Tools' own list); not "
            "proven for this plug-in";
  }
  // Tests the id and not the branch taken, so a name that happens to equal the index is refused as
  // well.
  if (r.id == index && insert.pred_has_controls && !insert.pred_controls.empty()) {
    return not_found("its maker's plug-ins " + compat::join(insert.pred_controls, ", ") +
                     " do not number their controls by index");
  }
  r.found = true;
  r.way += kPredictedWay;
  (void)lib;
  return r;
}

// Pro Tools' number of a control is the parameter number plus this; false when the code text
// has no entry (then 1, and the number counts as predicted).
bool number_offset(const std::string& code, std::int64_t& offset) {
  offset = 1;
  // Must come before the table, where the prefix "oDin" would give this code 2 instead of 1.
  if (code == "oDinsMas") return true;
  // Matched by prefix: parameter 5 becomes control 7 under "FabF" and control 6 under "iZtp".
  static const std::pair<const char*, std::int64_t> kOffsets[] = {
      {"FabF", 2}, {"oDin", 2}, {"AAS ", 2}, {"Artu", 2}, {"UHfX", 2}, {"NiIn", 2},
      {"ikm_", 2}, {"iZtp", 1}, {"VstPXf", 1}, {"sftb", 1}, {"Jptr", 1}};
  for (const auto& [prefix, value] : kOffsets) {
    if (code.starts_with(prefix)) {
      offset = value;
      return true;
    }
  }
  return false;
}

// Accepts the superscripts one, two and three (U+00B9, U+00B2, U+00B3) as digits, and an empty
// text as well.
bool digits_only(const std::string& text) {
  for (const std::uint32_t c : compat::utf8_decode(text)) {
    if (!((c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3)) return false;
  }
  return true;
}

// The last return stands for "NiIn": the one caller has already limited the code to these four
// prefixes.
std::string maker_of(const std::string& code) {
  if (code.starts_with("iZtp")) return "iZotope";
  if (code.starts_with("ksWV")) return "Waves";
  if (code.starts_with("Vxng")) return "Voxengo";
  return "Native Instruments";
}

}  // namespace

std::uint32_t juce_hash(const std::string& text) {
  // Unsigned arithmetic wraps at 32 bits, as the hash requires. "12" gives 49 x 31 + 50 = 1569.
  // The cleared top bit means a negative identifier can never match.
  std::uint32_t h = 0;
  for (const std::uint32_t c : compat::utf8_decode(text)) h = h * 31u + c;
  return h & 0x7fffffffu;
}

// Leaves `name` untouched when the table has no row.
bool PlugLibrary::param_name(const std::string& plugin, std::int32_t number, std::string& name) const {
  const auto it = param_names.find({plugin, number});
  if (it == param_names.end()) return false;
  name = it->second;
  return true;
}

ControlFound find_control(const PlugLibrary& lib, std::int32_t number, const std::string& name,
                          const std::string& token, const PlannedInsert& insert,
                          const std::string& code, bool look_in_state, const std::string& state) {
  std::vector<std::string> names;
  bool listed = look_in_state && plugstate::find_cc_state(state, names);
  // One empty name makes the whole list count as absent, so it neither supplies an id nor vetoes
  // one in `find_control_listed`.
  if (listed && std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); })) listed = false;
  return find_control_listed(lib, number, name, token, insert, code, listed ? &names : nullptr);
}

// Tries the JUCE prediction, then Pro Tools' own control list, then the makers' rules. The first
// source that applies decides alone: a failure there is returned and does not fall through to the
// next.
ControlFound find_control_listed(const PlugLibrary& lib, std::int32_t i, const std::string& name,
                                 const std::string& token, const PlannedInsert& insert,
                                 const std::string& code, const std::vector<std::string>* cc) {
  const std::string table_name = insert.clap ? insert.clap_shown : insert.name;
  // The occurrence of the name among the table's names of the plug-in's earlier parameters.
  std::int64_t k = -1;
  // `k` stays -1 when the table does not know the parameter, which later makes a repeated control
  // name undecidable.
  std::string known;
  if (lib.param_name(table_name, i, known)) {
    k = 0;
    const std::string lowered = compat::lower_ascii(name);
    const auto from = lib.param_names.lower_bound({table_name, 0});
    const auto to = lib.param_names.lower_bound({table_name, i});
    // The range covers parameters 0 to i - 1 of this plug-in. A negative `i` would put `to` before
    // `from`, hence the test for i > 0. With two earlier parameters called "Gain", the third gets
    // k = 2.
    for (auto it = from; it != to && i > 0; ++it) {
      if (compat::lower_ascii(it->second) == lowered) ++k;
    }
  }
  if (insert.pred_doc_given) return juce_control(lib, i, name, token, insert);

  const std::string code8 = compat::slice(code, 0, 8);
  const std::vector<PtControl>* group = nullptr;
  for (const auto& [group_code, controls] : lib.controls) {
    // Only the first group with this code is looked at; if it is empty, `group` stays null and the
    // makers' rules apply.
    if (group_code == code8) {
      if (!controls.empty()) group = &controls;
      break;
    }
  }
  if (group != nullptr) {
    const std::string folded = fold_name(name);
    std::vector<const PtControl*> matches;
    for (const PtControl& c : *group)
      if (fold_name(c.control_name) == folded) matches.push_back(&c);
    if (matches.empty()) return not_found("no control of that name in Pro Tools' own list of this plug-in's controls");
    const PtControl* chosen = nullptr;
    // A single match needs no occurrence count. With several, the k-th in list order is taken,
    // which relies on both tables listing equal names in the same order.
    if (matches.size() == 1) {
      chosen = matches.front();
    } else if (k >= 0 && k < static_cast<std::int64_t>(matches.size())) {
      chosen = matches[static_cast<std::size_t>(k)];
    } else {
      return not_found(std::to_string(matches.size()) +
                       " controls of that name in Pro Tools' own list of this plug-in's controls, and which one is not known");
    }
    ControlFound r;
    r.found = true;
    r.id = chosen->control_id;
    // The list's number is used as it stands, without `number_offset`.
    r.number = chosen->number;
    r.way = "Pro Tools' own list of this plug-in's controls, by its name";
    return r;
  }

  // Widened to 64 bits so that negating the number or adding to it cannot overflow.
  const std::int64_t wide = i;
  ControlFound r;
  if (code.starts_with("FabF") || code.starts_with("oDin") || code.starts_with("AAS ") ||
      code.starts_with("Artu")) {
    r.id = std::to_string(i);
    r.way = "the parameter's number, as this maker's plug-ins name their controls";
  } else if (code.starts_with("UHfX")) {
    // Parameter 26 becomes "1a" and -26 becomes "-1a"; the sign is written separately because %lx
    // takes an unsigned value.
    r.id = wide < 0 ? "-" + compat::format("%lx", static_cast<unsigned long>(-wide))
                    : compat::format("%lx", static_cast<unsigned long>(wide));
    r.way = "the parameter's number in hex, as u-he's plug-ins name their controls";
  } else if (code.starts_with("iZtp") || code.starts_with("ksWV") || code.starts_with("Vxng") ||
             code.starts_with("NiIn")) {
    r.id = name;
    r.way = "the control's name, as " + maker_of(code) + "'s plug-ins name their controls";
  } else if (code.starts_with("VstPXf")) {
    // The character code is the number plus 48: parameter 0 gives "ctl0" and 10 gives "ctl:". A
    // sum below zero wraps to a huge value, so the one test catches both ends.
    const auto point = static_cast<std::uint32_t>(wide + 48);
    if (point > 0x10FFFF) throw ex::Crash{"ValueError: chr() arg not in range(0x110000)"};
    r.id = "ctl" + compat::utf8_encode({point});
    r.way = "Xfer's control code";
  } else if (code == "sftbTTCC") {
    // Counts from one with at least two digits: parameter 0 is "cT01", parameter 99 is "cT100".
    r.id = compat::format("cT%02ld", static_cast<long>(wide + 1));
    r.way = "Softube's control code";
  } else if (name == compat::format("#%03ld", static_cast<long>(wide))) {
    // Holds for any code not matched above: parameter 7 named "#007" keeps that name as its id.
    r.id = name;
    r.way = "the parameter's name, its number";
  } else if (code.starts_with("ikm_") && name == "Param " + std::to_string(wide + 1)) {
    // The name counts from one and the id from zero: parameter 7, named "Param 8", gets "Param7".
    r.id = "Param" + std::to_string(i);
    r.way = "IK's control code";
  } else if (cc != nullptr) {
    // An empty list passes this test too, but is then refused by the membership check below.
    if (std::all_of(cc->begin(), cc->end(), digits_only)) {
      r.id = std::to_string(i);
      r.way = "the parameter's number, as the plug-in's own list in Pro Tools names its controls";
    } else if (std::find(cc->begin(), cc->end(), name) != cc->end()) {
      r.id = name;
      r.way = "the control's name, as the plug-in's own list in Pro Tools names its controls";
    } else if (std::find(cc->begin(), cc->end(), std::to_string(i) + name) != cc->end()) {
      // Number and name are joined without a blank: parameter 3 named "Gain" is looked up as
      // "3Gain".
      r.id = std::to_string(i) + name;
      r.way = "the parameter's number and name, as the plug-in's own list in Pro Tools names its controls";
    } else {
      return not_found("its control's id was not found in the plug-in's own list in Pro Tools");
    }
  } else {
    return not_found("which Pro Tools control a parameter of this plug-in is was not measured");
  }
  // Checks the makers' rules as well: when the state holds a list, an id built by rule must be in
  // it, or the parameter is refused instead of driving a wrong control.
  if (cc != nullptr && std::find(cc->begin(), cc->end(), r.id) == cc->end()) {
    return not_found("its control's id " + compat::repr_str(r.id) + " is not in the plug-in's own list in Pro Tools");
  }
  std::int64_t offset = 1;
  // A code without a known offset still gets number i + 1, and the way then says that it is
  // predicted.
  if (!number_offset(code, offset)) r.way += kPredictedWay;
  r.number = wide + offset;
  r.found = true;
  return r;
}

}  // namespace korrin
