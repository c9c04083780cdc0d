#include "plugins/ptx_mm2plugs_state.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs_fabpaths.h"
#include "plugins/ptx_mm2plugs_xml.h"
#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_arturia.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "plugins/ptx_plugstate_elck.h"
#include "plugins/ptx_plugstate_fabnew.h"
#include "plugins/ptx_plugstate_fixed.h"
#include "plugins/ptx_plugstate_predict.h"
#include "plugins/ptx_plugstate_reframe.h"
#include "plugins/ptx_plugstate_trim.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace mm2plugs {
namespace {

constexpr std::string_view kTrimKey = "DigiTrim";
constexpr std::string_view kCcTitle = "elckComplete Controls State";
constexpr std::string_view kZeroDbWord{"\x41\x30\x4c\x10", 4};
constexpr std::string_view kFlipOn{"\x7f\xff\xff\xff", 4};
constexpr std::string_view kFlipOff{"\x80\x00\x00\x00", 4};
constexpr std::string_view kIzotopeHead{"\x1c\xf8\x80\x00", 4};
constexpr std::size_t kTrimSize = 84;

constexpr std::array<std::string_view, 10> kAvox = {"AntrArti", "AntrAspr", "AntrHE41", "AntrMicX", "AntrMutr",
                                                     "AntrVChr", "AntrVDbl", "AntrVMax", "AntrVMrp", "AntrWarm"};
constexpr std::array<std::string_view, 2> kFabNew = {"FabFFQ4p", "FabFFC3p"};
constexpr std::array<std::string_view, 2> kFocusrite = {"FCUSrd2E", "FCUSrd3C"};
constexpr std::array<std::string_view, 2> kKlevJuce = {"KlevBafr", "KlevPjss"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A family row's switch is on unless it is set to "0".
bool on(const char* name) { return !sysutil::env_is_zero(name); }

// The bytes at [at, at + n), clamped to the text.
std::string_view part(std::string_view s, std::size_t at, std::size_t n) {
  return at <= s.size() ? s.substr(at, n) : std::string_view();
}

// A save's "in" or "out" when it is an integer field; a save lacking one never matches a width.
std::optional<std::int64_t> width_of(const TeacherSave& save, std::string_view name) {
  const TeacherField* f = save.field(name);
  if (f == nullptr || f->kind != 1) return std::nullopt;
  return f->integer;
}

std::string width_text(const TeacherSave& save, std::string_view name) {
  const std::optional<std::int64_t> w = width_of(save, name);
  return w ? std::to_string(*w) : "?";
}

// The saves by name, bytes compared unsigned and a name before every longer name it begins.
std::vector<const TeacherSave*> saves_in_order(const Teacher& t) {
  std::vector<const TeacherSave*> out;
  out.reserve(t.saves.size());
  for (const TeacherSave& s : t.saves) out.push_back(&s);
  std::stable_sort(out.begin(), out.end(), [](const TeacherSave* a, const TeacherSave* b) { return a->name < b->name; });
  return out;
}

// What the forms of one insert are given.
struct Ctx {
  const PlugLibrary& lib;
  PlannedInsert& insert;
  const TeacherSave& save;
  std::string_view key;
  Bytes teacher_state;
  Bytes teacher_chunk;
  std::string_view reaper;
  std::string codes;
  std::string shown;

  StateResult written(Bytes state) const {
    return StateResult(PlugDict::from_teacher(std::move(state), save.field("type"), save.field("file"), shown));
  }
  FabPathInput fab() const {
    return {key, teacher_state, teacher_chunk, reaper, codes, save.field("type"), save.field("file"), shown};
  }
};

StateResult not_read(const std::string& why) { return StateResult::not_written("its saved state was not read (" + why + ")"); }

// A family's form, proved on the teacher (its chunk must give its state back) and then applied
// to REAPER's state; the family's own refusal is the insert's note.
template <class Failure, class Proof, class Form>
StateResult family(const Ctx& c, Proof proof, Form form) {
  try {
    if (proof(c.teacher_chunk, c.teacher_state) != c.teacher_state) return StateResult::not_rebuilt();
    return c.written(form(c.reaper, c.teacher_state));
  } catch (const Failure& f) {
    return not_read(f.message);
  }
}
template <class Failure, class Form>
StateResult family(const Ctx& c, Form form) {
  return family<Failure>(c, form, form);
}

// A family whose proof is its own match test of the teacher's two states.
template <class Failure, class Match, class Form>
StateResult matched_family(const Ctx& c, Match match, Form form) {
  try {
    if (!match(c.teacher_chunk, c.teacher_state)) return StateResult::not_rebuilt();
    return c.written(form(c.reaper, c.teacher_state));
  } catch (const Failure& f) {
    return not_read(f.message);
  }
}

// Arturia's list: its own refusals, and the runtime's struct and key errors of a list that does
// not hold what the rebuild looks for, cost only this insert.
StateResult arturia(const Ctx& c) {
  try {
    return matched_family<ala::Bad>(c, ala::state_matches, ala::rebuild_list);
  } catch (const ex::Crash& e) {
    if (!e.message.starts_with("struct.error:") && !e.message.starts_with("KeyError:")) throw;
    const std::size_t colon = e.message.find(": ");
    return not_read(colon == std::string::npos ? e.message : e.message.substr(colon + 2));
  }
}

// Avid's Trim from its 84-byte teacher: the gain word at 64-67, the polarity switch at 68-71.
StateResult trim(const Ctx& c) {
  const PlannedInsert& p = c.insert;
  if (part(c.teacher_state, 16, 8) != kTrimKey || c.teacher_state.size() != kTrimSize) {
    return StateResult::not_written("the Trim teacher is not the 84-byte state read from Pro Tools");
  }
  // The stereo Trim has one polarity switch for both channels: a plug-in that flips one side
  // cannot be written with it (it would flip both, or nothing).
  if (p.polarity_plugin && p.flips_left != p.flips_right && !p.track_polarity) {
    return StateResult::not_written(std::string("it flips only the ") + (p.flips_left ? "left" : "right") +
                                    " channel, and Avid Trim's stereo form (FALTRIX_TRIMMM=0) flips both "
                                    "channels or neither");
  }
  Bytes state = c.teacher_state;
  state.replace(64, 4, p.gain_given ? std::string_view(p.gain_word) : kZeroDbWord);
  const bool flip = p.track_polarity || (p.polarity_plugin && p.flips_left && p.flips_right);
  state.replace(68, 4, flip ? kFlipOn : kFlipOff);
  return c.written(std::move(state));
}

// Every plug-in no family takes: REAPER's chunk put into the teacher's chunk list, else
// REAPER's document in the place of the document the teacher's two states share.
StateResult general(const Ctx& c) {
  Bytes unwrapped;
  if (plugstate::unwrap_container(c.lib, c.insert, c.save, unwrapped)) return c.written(std::move(unwrapped));
  const plugstate::Reframed built = plugstate::reframe_state(c.reaper, c.teacher_state, c.teacher_chunk);
  if (!built.ok) {
    return StateResult::not_written(
        "the saved state Pro Tools holds for it shares no document with REAPER's (it is stored another way)");
  }
  const Bytes& b = built.state;
  const std::string_view t = c.teacher_state;
  const bool head = b.size() > 27 && t.size() >= 8 && compat::read_u32_le(b.data()) == 1 &&
                    static_cast<std::int64_t>(compat::read_u32_le(b.data() + 4)) ==
                        static_cast<std::int64_t>(compat::read_u32_le(t.data() + 4)) +
                            static_cast<std::int64_t>(b.size()) - static_cast<std::int64_t>(t.size()) &&
                    part(b, 16, 12) == c.codes;
  if (!head) return StateResult::not_written("the state built for it does not begin as a Pro Tools state of that plug-in does");
  bool ends = plugstate::ends_with_zero_word(b) && plugstate::ends_with_zero_word(t);
  if (ends) {
    const plugstate::Reframed self = plugstate::reframe_state(c.teacher_chunk, t, c.teacher_chunk);
    ends = self.ok && self.state == t;
  }
  if (!ends) {
    return StateResult::not_written(
        "the state built for it does not end as every Pro Tools state read does, or its teacher does not rebuild "
        "itself: not written (a malformed state can hang Pro Tools)");
  }
  return c.written(b);
}

StateResult dispatch(const Ctx& c) {
  const std::string_view k = c.key;
  const std::string_view t = c.teacher_state;
  if (k.starts_with("FabF") && c.reaper.starts_with("FFBS") && part(t, 28, 4) == "FFPs") return ffbs_path(c.fab());
  if (part(t, 28, kCcTitle.size()) == kCcTitle && t.find("juce") == std::string_view::npos &&
      c.teacher_chunk.find("FabF") != std::string::npos && c.reaper.find("FabF") != std::string_view::npos &&
      k.starts_with("FabF")) {
    return container_path(c.fab(), c.insert);
  }
  if (k == kTrimKey) return trim(c);
  if (on("FALTRIX_OTT") && k == "VstPXfTT") return family<pb::ValueError>(c, pb::cc_list_state);
  if (k == "iZtpIZVD" && !(c.reaper.size() > 19 && c.reaper.substr(4, 4) == kIzotopeHead)) {
    return StateResult::not_written(
        "its saved state is not the form read (a head before its compressed document): not written");
  }
  if (on("FALTRIX_ALAB") && k == "ArtuAla2") return arturia(c);
  if (on("FALTRIX_VINYL") && k == "iZtp.VIN") return family<vp::Bad>(c, vp::vinyl_state);
  if (on("FALTRIX_TTCC") && k == "sftbTTCC") return matched_family<tt::Bad>(c, tt::state_matches, tt::rebuild_state);
  if (on("FALTRIX_LL") && k == "AAS LLZ4") return family<pb::ValueError>(c, pb::lounge_lizard_state);
  if (on("FALTRIX_BT") && k == "iZtpZBT0") {
    // Pro Tools' state holds no preset name: the insert's notes say so when REAPER's has one.
    return family<pb::ValueError>(
        c, [](std::string_view r, std::string_view s) { return pb::breaktweaker_state(r, s); },
        [&c](std::string_view r, std::string_view s) { return pb::breaktweaker_state(r, s, &c.insert.notes); });
  }
  if (on("FALTRIX_AVOX") && listed(kAvox, k)) {
    return family<vp::Bad>(c, [k](std::string_view r, std::string_view s) { return xml_state(r, s, k); });
  }
  if (on("FALTRIX_FFNEW") && listed(kFabNew, k)) {
    return family<vp::Bad>(c, [k](std::string_view r, std::string_view s) { return fabf::newer_form(r, s, k); });
  }
  if (on("FALTRIX_FOCUSRITE") && listed(kFocusrite, k)) return family<vp::Bad>(c, vp::juce_frame);
  if (on("FALTRIX_KLEVJUCE") && listed(kKlevJuce, k)) return family<vp::Bad>(c, plugstate::taught_cc_state);
  return general(c);
}

StateResult translate(PlugLibrary& lib, PlannedInsert& insert, int in_width, int widened) {
  if (insert.predict) {
    // Prediction fills the library's caches of learned forms on first need; they are the only
    // part of the library it changes.
    return plugstate::predict(lib, insert, in_width, widened);
  }
  if (insert.polarity_plugin && in_width == 1 && !(insert.flips_left && insert.flips_right)) {
    return StateResult::not_written(std::string("it flips only the ") + (insert.flips_left ? "left" : "right") +
                                    " channel, and the track is mono in Pro Tools (one channel)");
  }
  const std::string& key = insert.teacher_key;
  // The multi-mono Trim was taught playing only: its slot holds two bytes (02 00) where a
  // single insert holds its bypass mark, and its state is not followed by the inactive mark
  // of a single insert. A Trim on a stereo track that is bypassed or inactive is the stereo
  // Trim, which sets both channels alike; one that flips one channel only needs the two
  // channels, and is left out.
  const bool silent =
      insert.flag_words.count("bypass") != 0 || insert.flag_words.count("inactive") != 0;
  if (key == kTrimKey && in_width == 2 && silent && insert.polarity_plugin &&
      insert.flips_left != insert.flips_right && !insert.track_polarity && on("FALTRIX_TRIMMM"))
    return StateResult::not_written(
        "it is bypassed or inactive, and it flips one channel of a stereo track, which takes "
        "Avid's multi-mono Trim: a multi-mono Trim that does not play was not taught");
  if (key == kTrimKey && in_width == 2 && !silent && (insert.track_polarity || insert.gain_given) &&
      on("FALTRIX_TRIMMM")) {
    std::string state;
    std::string type;
    std::string slot;
    std::string error;
    if (!plugstate::trim_mm_template(insert.track_polarity, insert.polarity_plugin, insert.flips_left,
                                     insert.flips_right, insert.gain_given, insert.gain_word, state, type, slot,
                                     error)) {
      return StateResult::not_written(error);
    }
    PlugDict values = PlugDict::for_state(std::move(state), std::move(type), "Trim");
    values.set("__slot", PlugValue::of_bytes(std::move(slot)));
    return StateResult(std::move(values));
  }

  const Teacher* teacher = lib.teacher(key);
  if (teacher == nullptr) {
    if (key == kTrimKey) return StateResult::not_written("no Avid Trim is in the plug-in library this converter was given");
    // A key the library lacks costs only this insert.
    return StateResult::not_written("its teacher " + compat::repr_os_str(key) +
                                    " is not in the plug-in library this converter was given");
  }

  const std::int64_t out_width = widened != 0 ? 2 : in_width;
  const std::vector<const TeacherSave*> saves = saves_in_order(*teacher);
  const TeacherSave* chosen = nullptr;
  for (const TeacherSave* s : saves) {
    if (width_of(*s, "in") == std::optional<std::int64_t>(in_width) &&
        width_of(*s, "out") == std::optional<std::int64_t>(out_width)) {
      chosen = s;
      break;
    }
  }
  std::string codes = chosen != nullptr ? chosen->name.substr(0, 12) : std::string();
  TypedSave typed;
  if (chosen == nullptr) {
    std::string held;
    bool input_held = false;
    for (const TeacherSave* s : saves) {
      if (!held.empty()) held += ", ";
      held += width_text(*s, "in") + " in " + width_text(*s, "out") + " out";
      input_held = input_held || width_of(*s, "in") == std::optional<std::int64_t>(in_width);
    }
    const std::string message = "no Pro Tools save read holds " + teacher->name + " on a " +
                                (in_width == 2 ? "stereo" : "mono") + " track (it holds: " + held + ")";
    if (sysutil::env_is_zero("FALTRIX_PREDWIDTH")) return StateResult::not_written(message);
    if (widened == 0 && input_held) return StateResult::not_written(message);
    std::string reason;
    if (!plugid::type_entry(*teacher, lib.types, static_cast<std::uint64_t>(in_width),
                            static_cast<std::uint64_t>(out_width), typed, reason)) {
      return StateResult::not_written(message + "; not predicted either: " + reason);
    }
    chosen = &typed.save;
    codes = std::string(part(chosen->text("state"), 16, 12));
    insert.width_predicted = true;
    insert.predicted_type = typed.type.plugin_id;
    insert.held_widths = held;
    insert.type_source = typed.type.source.empty() ? "live" : typed.type.source;
  }

  const Ctx c{lib,
              insert,
              *chosen,
              key,
              chosen->text("state"),
              chosen->text("chunk"),
              insert.reaper_state,
              codes,
              plugstate::utf8_repair(chosen->text("name"))};
  return dispatch(c);
}

}  // namespace

void translate_state(StateResult& out, PlugLibrary& lib, PlannedInsert& insert, int in_width,
                     int widened) {
  out = translate(lib, insert, in_width, widened);
}

}  // namespace mm2plugs
}  // namespace korrin
