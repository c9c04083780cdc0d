// Module plugstate_mono: mono builds of stereo-only plug-ins (see the header).
#include "plugins/ptx_plugstate_mono.h"

#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "plugins/ptx_plugstate_predict.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace plugstate {
namespace {

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_'; }

// Covers the ASCII white space and the control bytes 1C to 1F; wider Unicode spaces stay in the
// name.
bool is_strip(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || (u >= 0x09 && u <= 0x0d) || (u >= 0x1c && u <= 0x1f);
}

std::string strip_lower(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_strip(s[a])) ++a;
  while (b > a && is_strip(s[b - 1])) --b;
  return compat::lower_ascii(s.substr(a, b - a));
}

}  // namespace

std::string base_name(const std::string& name, bool mono_marks, bool& has_mark) {
  static const std::array<std::string_view, 3> kStereo{"(stereo)", "stereo", "st"};
  static const std::array<std::string_view, 3> kMono{"(mono)", "mono", "m"};
  const auto& marks = mono_marks ? kMono : kStereo;
  // Marks are matched on the lowered copy, but the offsets found there index the name itself, so
  // lowering must not change the length.
  const std::string lowered = compat::lower_ascii(name);
  std::size_t best = std::string::npos;
  for (std::string_view mark : marks) {
    if (lowered.size() < mark.size() || lowered.compare(lowered.size() - mark.size(), mark.size(), mark) != 0) continue;
    const std::size_t k = lowered.size() - mark.size();
    // "Boost" ends in "st" after an "o" and is passed over; "Delay st" has a space there and
    // counts.
    if (mark.size() <= 2 && !(k > 0 && (is_separator(name[k - 1]) || name[k - 1] == '('))) continue;
    // Steps back over the separators as well: in "Delay - Mono" the mark begins at 8 and j ends at
    // 5, leaving "delay".
    std::size_t j = k;
    while (j > 0 && is_separator(name[j - 1])) --j;
    best = std::min(best, j);
  }
  // A name that is nothing but a mark, such as "Mono", counts as marked with an empty base.
  has_mark = best != std::string::npos;
  return strip_lower(has_mark ? std::string_view(name).substr(0, best) : std::string_view(name));
}

// Finds the insert's maker and product codes, collects the base names of that product's types,
// then looks through the maker's other products for a marked 1-in 1-out type with one of those
// bases. The result is filled in only on success.
bool find_mono_build(const PlugLibrary& lib, const PlannedInsert& insert, MonoBuild& found) {
  std::string a, b;
  bool v = false;
  if (insert.predict) {
    a = insert.pred_maker, b = insert.pred_product, v = insert.vst3;
  } else if (insert.taught && insert.teacher_key.size() == 8) {
    const Teacher* t = nullptr;
    for (const Teacher& each : lib.teachers)
      if (each.key == insert.teacher_key) {
        t = &each;
        break;
      }
    if (t == nullptr) return false;
    // A taught insert carries its codes in the eight-character key: four of the maker, then four
    // of the product.
    a = insert.teacher_key.substr(0, 4), b = insert.teacher_key.substr(4, 4);
    v = t->reaper_id.find('{') != std::string::npos;
  } else {
    return false;
  }
  const PlugProduct* stereo = nullptr;
  for (const PlugProduct& p : lib.types)
    if (p.maker == a && p.product == b) {
      stereo = &p;
      break;
    }
  if (stereo == nullptr || stereo->types.empty()) return false;
  std::set<std::string> bases;
  for (const PlugType& t : stereo->types) {
    bool marked = false;
    // Names without a stereo mark are entered too, so a plain "Delay" also pairs with
    // "Delay-Mono".
    bases.insert(base_name(t.name, false, marked));
  }
  std::vector<std::pair<std::string, std::string>> recorded;
  for (const PlugProduct& p : lib.types) {
    if (p.maker != a || p.product == b) continue;
    for (const PlugType& t : p.types) {
      if (t.inputs != 1 || t.outputs != 1) continue;
      bool marked = false;
      const std::string base = base_name(t.name, true, marked);
      // The mono mark is required here; an unmarked 1-in 1-out type of the same name is no
      // evidence of a separate mono product.
      if (!marked || bases.count(base) == 0) continue;
      bool known = false;
      for (const auto& r : recorded) known = known || r.first == p.product;
      // A product is recorded once, under its first matching type name, so several mono types of
      // one product do not make the result ambiguous.
      if (!known) recorded.emplace_back(p.product, t.name);
    }
  }
  // Two matching products leave no ground for choosing between them, so the search fails just as
  // it does with none.
  if (recorded.size() != 1) return false;
  found.maker = a;
  found.product = recorded.front().first;
  found.mono_name = recorded.front().second;
  found.stereo_name = stereo->types.front().name;
  found.vst3 = v;
  return true;
}

StateResult mono_build(PlugLibrary& lib, PlannedInsert& insert, const std::string& label, bool& tried,
                       const StatePredictor& predict) {
  tried = false;
  MonoBuild m;
  if (!find_mono_build(lib, insert, m)) return StateResult::not_written("");
  // The prediction works on a copy because it writes its results into the insert it is given. The
  // library is passed directly, so a refusal undoes nothing there.
  PlannedInsert copy = insert;
  copy.predict = true;
  copy.pred_maker = m.maker;
  copy.pred_product = m.product;
  copy.pred_type_name = "the mono build of " + m.stereo_name + " in Pro Tools' list (" + m.mono_name + ")";
  copy.vst3 = m.vst3;
  // One input and no widening: the mono build is predicted for the mono track itself.
  StateResult r = predict(lib, copy, 1, 0);
  if (!r.written) {
    tried = true;
    return StateResult::not_written("its maker's mono build " + m.mono_name + " not written either: " + r.note);
  }
  // Only the identity and the prediction's results are taken over, and only after success. A new
  // field that the prediction fills must be added here, or it is lost with the copy.
  insert.predict = copy.predict;
  insert.pred_maker = copy.pred_maker;
  insert.pred_product = copy.pred_product;
  insert.pred_type_name = copy.pred_type_name;
  insert.vst3 = copy.vst3;
  insert.pred_made = copy.pred_made;
  insert.pred_form = copy.pred_form;
  insert.pred_source = copy.pred_source;
  insert.pred_note = copy.pred_note;
  // Copied only when present, so that an absent document or control list does not overwrite what
  // the insert holds.
  if (copy.pred_doc_given) {
    insert.pred_doc_given = true;
    insert.pred_doc = copy.pred_doc;
  }
  if (copy.pred_has_controls) {
    insert.pred_has_controls = true;
    insert.pred_controls = copy.pred_controls;
  }
  lib.notes.push_back(label + ": plug-in " + insert.name +
                      " is a STEREO plug-in on a track that is mono here, and Pro Tools holds it in stereo only: "
                      "written as its maker's MONO build, " +
                      m.mono_name +
                      ", with the stereo plug-in's settings (REAPER feeds the stereo plug-in this track's one signal "
                      "on both sides; where the plug-in makes its two sides differ, a stereo chorus, the session "
                      "plays one)");
  return r;
}

StateResult mono_build(PlugLibrary& lib, PlannedInsert& insert, const std::string& label, bool& tried) {
  // With no parameter of that name in this overload, predict is the program's own prediction
  // function.
  return mono_build(lib, insert, label, tried, predict);
}

}  // namespace plugstate
}  // namespace korrin
