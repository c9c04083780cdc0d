#include "plugins/ptx_mm2plugs_master.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "mix/ptx_mmfader.h"
#include "mix/ptx_panlaw.h"
#include "plugins/ptx_mm2plugs_state.h"
#include "plugins/ptx_mm2plugs_taught.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_pluglanes.h"
#include "plugins/ptx_plugstate_notes.h"
#include "plugins/ptx_plugstate_place.h"
#include "plugins/ptx_plugstate_proq.h"
#include "plugins/ptx_plugstate_taught.h"
#include "plugins/ptx_plugstate_trim.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "plugins/ptx_stockplug_eq.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

constexpr const char* kLabel = "master";
// A Pro Tools track's inserts; the Trims that carry the master level take the last places.
constexpr std::size_t kTrackInserts = 10;
constexpr const char* kNoRoom = "a Pro Tools track holds ten inserts";
constexpr const char* kFaderDown = "the master fader is automated or all the way down";
constexpr const char* kAfterFader =
    ", and a Pro Tools master fader's inserts sit after its fader where REAPER's sit ahead of it: "
    "the plug-in would be driven at another level";
constexpr const char* kDrivenAsInProject =
    " on the master fader track, with its own saved settings (its fader stays at 0 dB, so the "
    "insert, which Pro Tools places after the fader, is driven as in the project)";
// Below -119.9 dB the fader is as good as all the way down: no level can be made up for.
constexpr std::int32_t kFaderDownBelow = -1199;

const RppSection& section_at(const PlugLibrary& lib, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= lib.project->sections.size())
    compat::crash("IndexError: list index out of range");
  return lib.project->sections[static_cast<std::size_t>(index)];
}

// The name REAPER shows: the section's first argument, or its tag without one.
std::string shown_name(const RppSection& s) { return s.args.empty() ? s.name : s.args[0]; }

bool holds(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool switched_off(const char* name) { return sysutil::env_equals(name, "0"); }

// The plug-in sections of a MASTERFXLIST, in order.
std::vector<std::int64_t> plugins_in(const PlugLibrary& lib, std::int64_t list) {
  std::vector<std::int64_t> out;
  for (std::int64_t c : section_at(lib, list).children)
    if (is_plugin_tag(section_at(lib, c).name)) out.push_back(c);
  return out;
}

// The teacher key of a VST section when it is written from its teacher: in the taught list or
// in FALTRIX_TAUGHT_TRY. Empty otherwise.
std::string taught_key(const PlugLibrary& lib, const RppSection& s) {
  if (s.name != "VST") return "";
  const std::string key = plugid::vst2_codes(lib, s);
  if (key.empty()) return "";
  return mm2plugs::is_taught_code(key) || plugstate::taught_try_listed(key) ? key : "";
}

bool is_proq3(const RppSection& s) {
  return s.name == "VST" && holds(shown_name(s), "FabFilter Pro-Q 3 (FabFilter)");
}

// The kind's name in the master's lines.
std::string kind_name(const std::string& kind) {
  if (kind.empty()) return "EQ3 7-Band";
  if (kind == "COMP") return "Dyn3 Compressor/Limiter";
  if (kind == "GATE") return "Dyn3 Expander/Gate";
  if (kind == "Q3") return "FabFilter Pro-Q 3";
  return "the same plug-in in Pro Tools";
}

std::string line_head(const std::string& name) { return "plug-in " + name + " on the master: "; }

// The threshold control of a Dyn3 insert's first value list, a float or an integer.
double threshold_of(const PlannedInsert& insert) {
  if (insert.value_lists.empty()) compat::crash("IndexError: list index out of range");
  const PlugValue& v = insert.value_lists.front().at("d_sldC");
  return v.kind == PlugValue::kInt ? static_cast<double>(v.integer) : v.real;
}

void refuse(PlannedInsert& insert, std::string why) {
  insert.refused = true;
  insert.refusal = std::move(why);
}

// The state of one call: the plan, the level in dB, the Trims that carry it (their
// dictionaries, in step order) and the threshold shift the Dyn3 inserts make up for.
struct MasterWork {
  MasterWork(PlugLibrary& library, MasterPlan& master) : lib(library), plan(master) {}
  PlugLibrary& lib;
  MasterPlan& plan;
  bool fx_off = false;
  bool fader_down = false;
  bool pan_changed = false;
  double shift = 0.0;
  std::vector<PlugDict> trims;
  std::vector<plugstate::TrimStep> steps;
};

// The Trims that carry the master level L, or none: each condition in its order, the
// translation of each step last.
void plan_trims(MasterWork& w, double level_db, bool taught_on_master) {
  w.shift = level_db;
  std::vector<plugstate::TrimStep> steps;
  plugstate::TrimStep one;
  one.db = level_db;
  // One Trim, or none: a level past its range stays on the fader (the thresholds shifted), as
  // a master fader holds it, so that the chain comes back from the session as it went.
  if (plugstate::trim_step_value(level_db, one.value)) steps.push_back(one);
  if (w.fader_down || std::fabs(level_db) <= 1e-9 || switched_off("FALTRIX_MASTERTRIM") ||
      steps.empty() || w.pan_changed || w.lib.teacher("DigiTrim") == nullptr || !taught_on_master)
    return;
  std::vector<PlugDict> trims;
  for (const plugstate::TrimStep& step : steps) {
    PlannedInsert trim = plugstate::trim_insert("the master fader");
    trim.gain_given = true;
    trim.gain_db = step.db;
    trim.gain_word = step.value;
    StateResult r;
    mm2plugs::translate_state(r, w.lib, trim, 2, 0);
    if (!r.written) return;
    trims.push_back(std::move(r.values));
  }
  w.trims = std::move(trims);
  w.steps = std::move(steps);
  w.shift = 0.0;
}

// A Dyn3 insert's threshold moved by the shift, or its refusal.
void move_threshold(const MasterWork& w, PlannedInsert& insert) {
  if (w.fader_down) {
    refuse(insert, std::string(kFaderDown) +
                       ", and a Pro Tools master fader's inserts sit after its fader where "
                       "REAPER's sit ahead of it: the " +
                       (insert.kind == "GATE" ? "gate" : "compressor") +
                       " would be driven at another level");
    return;
  }
  if (std::fabs(w.shift) <= 1e-9) return;
  const double t = threshold_of(insert) + w.shift;
  if (t >= -60.0 && t <= 0.0) {
    insert.value_lists.front().set("d_sldC", PlugValue::of_float(t));
    insert.threshold_moved = true;
    insert.threshold_shift = w.shift;
    return;
  }
  refuse(insert, "the master fader is at " + signed_text(w.shift, 1) +
                     " dB and a Pro Tools master fader's inserts sit after its fader: the "
                     "threshold that would make up for it, " +
                     compat::format_fixed(t, 1) + " dB, is outside Dyn3's -60 to 0 dB");
}

// A Pro-Q 3 or taught insert refused for what the master does to it, else (taught) translated.
void settle_taught(MasterWork& w, PlannedInsert& insert) {
  const std::string prefix = insert.name.substr(0, insert.name.find(':'));
  if (prefix == "VSTi" || prefix == "VST3i")
    refuse(insert, "it is an instrument, and nothing reaches an instrument on the master");
  else if (w.fader_down)
    refuse(insert, std::string(kFaderDown) + kAfterFader);
  else if (std::fabs(w.shift) > 1e-9)
    refuse(insert, "the master fader is at " + signed_text(w.shift, 1) + " dB" + kAfterFader);
  else if (w.pan_changed)
    refuse(insert,
           "the master is panned or its width changed, which REAPER applies after the master's "
           "plug-ins; the two together on a Pro Tools master fader were not bounced");
  else if (insert.key_wanted && !insert.key_any)
    refuse(insert, "its side chain key is on, and a master fader's insert has no key written here");
  if (insert.refused || insert.kind != "TAUGHT") return;
  StateResult r;
  mm2plugs::translate_state(r, w.lib, insert, 2, 0);
  if (r.written)
    insert.value_lists.assign(1, std::move(r.values));
  else
    refuse(insert, r.note);
}

// Names the envelopes of a master plug-in that is not written with its settings.
void master_envelopes_not_written(MasterWork& w, const std::string& name,
                                  const std::vector<std::int64_t>& sections) {
  envelopes_not_written(w.lib, kLabel, name, sections, std::string(kEnvelopesUnwritten));
}

// A placeholder for a plug-in the master chain does not write, its envelopes named.
void not_written(MasterWork& w, std::int64_t section, const std::string& name,
                 const std::string& line) {
  pair_list_add(w.lib, kLabel, line, "");
  master_envelopes_not_written(w, name, w.lib.fx_entries[section].envelopes);
  PlannedInsert p;
  p.name = name;
  p.teacher_key = plugid::identify(w.lib, section_at(w.lib, section));
  p.has_key = !p.teacher_key.empty();
  w.lib.master_placeholder(p, w.trims.size(), w.plan);
}

// The insert's own notes as graded lines, its values note, and each of its envelopes, which
// the master chain does not write as automation.
void note_lines(MasterWork& w, const PlannedInsert& insert, bool all) {
  const std::string head = "plug-in " + insert.name;
  for (const std::string& note : insert.notes)
    pair_list_add(w.lib, kLabel, head + ", " + note, plugstate::grade_words(note));
  if (!all) return;
  if (!insert.values_note.empty())
    pair_list_add(w.lib, kLabel, head + ": " + insert.values_note,
                  plugstate::grade_words(insert.values_note));
  envelopes_not_written(w.lib, kLabel, insert.name, insert.envelope_sections,
                        "on the master this tool writes no automation of a plug-in's controls");
}

// The library note of a written insert, by its kind, and the EQ3 bands played far from REAPER.
void written_note(MasterWork& w, const PlannedInsert& insert, const std::string& suffix) {
  const std::string n = insert.name;
  if (insert.kind == "TAUGHT" || insert.kind == "Q3") {
    const std::string shown =
        insert.kind == "Q3" ? std::string("FabFilter Pro-Q 3")
                            : insert.value_lists.front().at("__shown").data;
    w.lib.notes.push_back("master: plug-in " + n + " is written as " + shown + suffix +
                          kDrivenAsInProject);
  } else if (insert.kind == "COMP" || insert.kind == "GATE") {
    std::string note = "master: plug-in " + n + " is written as Avid's " + kind_name(insert.kind) +
                       suffix + " on the master fader track";
    if (insert.threshold_moved)
      note += ". Pro Tools places a master fader's inserts after the fader, REAPER ahead of it: "
              "the threshold is written " +
              signed_text(insert.threshold_shift, 1) +
              " dB from the project's (the master fader's level), at " +
              compat::format_fixed(threshold_of(insert), 1) +
              " dB, so that it reduces as in the project";
    else
      note += " (its fader stays at 0 dB, so the insert, which Pro Tools places after the fader, "
              "is driven as in the project)";
    w.lib.notes.push_back(note);
  } else {
    // Measured on the states as written, every band of each.
    const double worst = insert.eq3_far;
    w.lib.notes.push_back("master: plug-in " + n + " is written as " +
                          std::to_string(insert.value_lists.size()) +
                          " Avid EQ3 7-Band insert(s)" + suffix + ", " +
                          std::to_string(insert.control_values.size()) +
                          " band(s), on the master fader track (stereo). The furthest any band "
                          "is from REAPER's curve, 20 Hz to 20 kHz: " +
                          compat::format_fixed(worst, 2) + " dB");
    for (const auto& row : insert.control_values)
      if (std::get<2>(row) > 0.5)
        pair_list_add(w.lib, kLabel,
                      "plug-in " + n + ", band " + std::to_string(std::get<0>(row)) +
                          ": EQ3 plays it up to " + compat::format_fixed(std::get<2>(row), 1) +
                          " dB away from REAPER",
                      "differently");
  }
}

// A planned insert of the master: refused (its line and, with room, a placeholder), nothing to
// write, or its requests with their notes.
void settle(MasterWork& w, PlannedInsert& insert) {
  const std::string& n = insert.name;
  if (!insert.refused && insert.value_lists.empty()) {
    pair_list_add(w.lib, kLabel,
                  line_head(n) + "nothing to write (no band of it that is on changes the sound)",
                  "");
    note_lines(w, insert, false);
    master_envelopes_not_written(w, n, insert.envelope_sections);
    return;
  }
  if (!insert.refused &&
      w.plan.requests.size() + insert.value_lists.size() > kTrackInserts - w.trims.size())
    refuse(insert, kNoRoom);
  if (insert.refused) {
    pair_list_add(w.lib, kLabel,
                  line_head(n) + "NOT written as " + kind_name(insert.kind) + ": " +
                      insert.refusal,
                  "");
    master_envelopes_not_written(w, n, insert.envelope_sections);
    if (insert.refusal != kNoRoom) w.lib.master_placeholder(insert, w.trims.size(), w.plan);
    return;
  }
  if (w.fx_off && insert.flag_words.count("bypass") == 0) {
    insert.flag_words.insert("bypass");
    w.lib.notes.push_back(
        "master: the project's master plug-ins are switched off as a whole (MASTER_FX 0): "
        "plug-in " +
        n + " is written BYPASSED");
  }
  const std::string word = insert.kind.empty() ? std::string("EQ3") : insert.kind;
  for (const PlugDict& values : insert.value_lists)
    w.plan.requests.push_back(plugstate::make_chain_entry(word, values, insert.flag_words));
  written_note(w, insert, plugstate::offline_bypass_note(insert.flag_words));
  note_lines(w, insert, true);
}

// The Trims' requests after all others, their note, and the fader at 0 dB.
void write_trims(MasterWork& w, double level_db) {
  if (w.trims.empty() || w.plan.requests.empty()) return;
  for (const PlugDict& trim : w.trims)
    w.plan.requests.push_back(plugstate::make_chain_entry("TAUGHT", trim, {}));
  w.lib.notes.push_back(
      "master: the master fader's level, " + signed_text(level_db, 2) +
      " dB, is written as Avid's Trim, the LAST insert of the master fader track, with the fader "
      "at 0 dB: REAPER plays the master's plug-ins ahead of its fader, and Pro Tools places a "
      "master fader's inserts after the fader, so they are driven as in the project");
  w.plan.fader_set = true;
  w.plan.fader_level = 0;
}

// Whether the root holds a master volume envelope with points that is active: no ACT line, an
// ACT line without values, or one whose first value, truncated, is not 0.
bool active_volume_envelope(const PlugLibrary& lib, const RppSection& root) {
  for (std::int64_t c : root.children) {
    const RppSection& env = section_at(lib, c);
    if (env.name != "MASTERVOLENV2") continue;
    std::vector<std::string> args;
    if (!env.line_args("PT", args)) continue;
    if (!env.line_args("ACT", args) || args.empty()) return true;
    if (std::trunc(compat::number_or_stop(args[0], "ACT")) != 0) return true;
  }
  return false;
}

// Every plug-in of a master chain that is not planned as a whole, named with its envelopes, so
// that none leaves the session without a word of its own.
void name_unplanned(PlugLibrary& lib, const std::vector<std::int64_t>& lists,
                    const std::string& why) {
  for (std::int64_t list : lists) {
    lib.read_chain(list);
    for (std::int64_t p : plugins_in(lib, list)) {
      const std::string name = shown_name(section_at(lib, p));
      pair_list_add(lib, kLabel, line_head(name) + "NOT written: " + why, "");
      envelopes_not_written(lib, kLabel, name, lib.fx_entries[p].envelopes,
                            std::string(kEnvelopesUnwritten));
    }
  }
}

}  // namespace

void PlugLibrary::master_placeholder(const PlannedInsert& insert, std::size_t trims,
                                     MasterPlan& plan) {
  if (trims > kTrackInserts || plan.requests.size() >= kTrackInserts - trims) return;
  InsertRequest request;
  if (plugstate::placeholder_insert(*this, insert, kLabel, 2, false, request))
    plan.requests.push_back(std::move(request));
}

namespace mm2plugs {

const char* const kMasterEnvelopeReason =
    "the master has a volume envelope, on which the level its plug-ins take depends, and the "
    "converter does not work that level out for them";

std::string master_not_planned_note(std::uint32_t count, const std::string& why) {
  return "Master plug-ins NOT WRITTEN: the master's " + std::to_string(count) + " plug-in(s): " +
         why;
}

void master_chain(PlugLibrary& lib, const std::vector<std::int64_t>& lists, bool fx_off,
                  bool level_differs, std::int32_t level, bool pan_changed, MasterPlan& plan) {
  plan.fader_set = level_differs;
  plan.fader_level = level;
  std::vector<std::int64_t> plugins;
  for (std::int64_t list : lists) {
    lib.read_chain(list);
    const std::vector<std::int64_t> some = plugins_in(lib, list);
    plugins.insert(plugins.end(), some.begin(), some.end());
  }
  bypass_words(lib, plugins);

  MasterWork w(lib, plan);
  w.fx_off = fx_off;
  w.pan_changed = pan_changed;
  w.fader_down = level_differs && level < kFaderDownBelow;
  const double level_db = level_differs ? level / 10.0 : 0.0;
  const bool taught_on_master = std::any_of(plugins.begin(), plugins.end(), [&](std::int64_t p) {
    const RppSection& s = section_at(lib, p);
    return is_proq3(s) || !taught_key(lib, s).empty();
  });
  plan_trims(w, level_db, taught_on_master);

  const bool no_stand_ins = sysutil::env_equals("FALTRIX_NOSTANDINS", "1");
  const bool master_taught = !switched_off("FALTRIX_MASTERTAUGHT");
  for (std::int64_t p : plugins) {
    const RppSection& s = section_at(lib, p);
    const std::string name = shown_name(s);
    const bool vst = s.name == "VST";
    const bool stock_eq = vst && holds(name, "ReaEQ (Cockos)");
    const bool stock_dyn =
        vst && (holds(name, "ReaComp (Cockos)") || holds(name, "ReaGate (Cockos)"));
    // Only the words bypass_words sets while bypassed plug-ins are left out leave a plug-in
    // out: REAPER writes a BYPASS line before every plug-in of the master.
    const std::string left_out = lib.fx_entries[p].left_out;
    std::optional<PlannedInsert> insert;
    if (!left_out.empty()) {
      pair_list_add(lib, kLabel,
                    line_head(name) + "NOT written: " + left_out +
                        " in the project, and \"Bypassed plug-ins are\" is set to Left out",
                    "");
      master_envelopes_not_written(w, name, lib.fx_entries[p].envelopes);
      continue;
    }
    if (no_stand_ins && (stock_eq || stock_dyn)) {
      not_written(w, p, name,
                  line_head(name) +
                      "NOT written as Avid's own: \"Replace REAPER's stock plug-ins with Avid's\" "
                      "is off");
      continue;
    }
    if (stock_eq) {
      insert = stockplug::eq3_insert(lib, p, name);
      stockplug::eq3_fit(*insert, false);
    } else if (stock_dyn) {
      insert = stockplug::dyn3_insert(lib, p, name, holds(name, "ReaGate"));
    } else if (vst && master_taught && is_proq3(s)) {
      insert = plugstate::proq3_insert(lib, p, name, std::nullopt);
    } else if (const std::string key = master_taught ? taught_key(lib, s) : std::string();
               !key.empty()) {
      insert = plugstate::taught_insert(lib, p, name, key, std::nullopt);
    } else {
      not_written(w, p, name,
                  line_head(name) +
                      "NOT written: on the master this tool writes REAPER's ReaEQ, ReaComp and "
                      "ReaGate and plug-ins it knows Pro Tools' form of only (Pro Tools places a "
                      "master fader's inserts after its fader, REAPER ahead of it)");
      continue;
    }
    if (!insert->refused && (insert->kind == "COMP" || insert->kind == "GATE"))
      move_threshold(w, *insert);
    else if (!insert->refused && (insert->kind == "Q3" || insert->kind == "TAUGHT"))
      settle_taught(w, *insert);
    settle(w, *insert);
  }
  write_trims(w, level_db);
  if (!plan.requests.empty() && !plan.fader_set) {
    plan.fader_set = true;
    plan.fader_level = 0;
  }
}

bool master_plugins(std::string_view model, PlugLibrary& lib, MasterPlan& plan,
                    std::uint32_t& count, std::string* why) {
  plan = MasterPlan();
  count = 0;
  if (why != nullptr) why->clear();
  if (lib.project->root < 0) return false;
  const RppSection& root = section_at(lib, lib.project->root);
  std::vector<std::int64_t> lists;
  for (std::int64_t c : root.children) {
    if (section_at(lib, c).name != "MASTERFXLIST") continue;
    const std::size_t n = plugins_in(lib, c).size();
    if (n == 0) continue;
    lists.push_back(c);
    count += static_cast<std::uint32_t>(n);
  }
  mmfader::MasterFader master;
  std::string error;
  if (!mmfader::read_master(model, master, error)) {
    if (why != nullptr) *why = error;
    name_unplanned(lib, lists, error);
    return false;
  }
  // The fader reader keeps the pan among the parts it leaves to other elements.
  bool pan_changed = false;
  for (const std::vector<std::string>* texts : {&master.notes, &master.elsewhere})
    for (const std::string& note : *texts)
      if (note.rfind("the master's pan", 0) == 0) pan_changed = true;
  if (active_volume_envelope(lib, root)) {
    if (why != nullptr) *why = kMasterEnvelopeReason;
    name_unplanned(lib, lists, kMasterEnvelopeReason);
    return false;
  }
  if (lists.empty()) return false;
  std::vector<std::string> args;
  const bool fx_off = root.line_args("MASTER_FX", args) && !args.empty() &&
                      std::trunc(compat::number_or_stop(args[0], "MASTER_FX")) == 0;
  master_chain(lib, lists, fx_off, master.has_level, master.level, pan_changed, plan);
  return true;
}

}  // namespace mm2plugs
}  // namespace korrin
