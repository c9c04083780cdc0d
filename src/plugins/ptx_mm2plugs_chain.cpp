/*
 * Plans a track's plug-in chain as a list of inserts and works out the side-chain key tables from
 * such plans. PlugLibrary::plan_chain walks the track's FX sections in order and turns a plug-in
 * into a converted insert, a predicted one, or a report line with a placeholder, all gathered in
 * the ChainPlan it is given. The shared state is the library's fx_entries, report_pairs and notes,
 * and the report line must be added before the placeholder that points back to it.
 * ChainPlan::fader_trim adds gain Trims to a plan later, at the end of the chain. set_key_pairs
 * runs the same planner over a library of its own and keeps just key inputs and insert counts.
 */
#include "plugins/ptx_mm2plugs_chain.h"

#include <algorithm>
#include <cmath>

#include "record/ptx_runrecord.h"
#include "record/ptx_runtables.h"
#include "mix/ptx_panlaw.h"
#include "plugins/ptx_mm2plugs_library.h"
#include "plugins/ptx_mm2plugs_taught.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_pluglanes.h"
#include "plugins/ptx_plugstate_fabclap.h"
#include "plugins/ptx_plugstate_notes.h"
#include "plugins/ptx_plugstate_proq.h"
#include "plugins/ptx_plugstate_taught.h"
#include "plugins/ptx_plugstate_trim.h"
#include "plugins/ptx_stockplug_dyn.h"
#include "plugins/ptx_stockplug_eq.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

// REAPER's JS volume plug-in plays its slider's dB times this (measured), its ceiling alike.
constexpr double kJsVolumeScale = 1.0034333188799374;

// The returned reference points into the project's section list, so it holds only while that list
// is not resized. A bad index ends in a Crash exception, which set_key_pairs catches and answers
// by emptying its tables.
const RppSection& section_at(const PlugLibrary& lib, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= lib.project->sections.size())
    compat::crash("IndexError: list index out of range");
  return lib.project->sections[static_cast<std::size_t>(index)];
}

// A section with no arguments goes by its tag name, so report lines still have something to print.
std::string plugin_name(const RppSection& s) { return s.args.empty() ? s.name : s.args[0]; }

// "VSTi: Foo (Bar)" gives "VSTi". A name without a colon comes back whole, because find then
// returns npos and substr takes the full text.
std::string kind_prefix(const std::string& name) { return name.substr(0, name.find(':')); }

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The plug-in children of a section, in order.
std::vector<std::int64_t> plugins_of(const PlugLibrary& lib, const RppSection& s) {
  std::vector<std::int64_t> out;
  // Direct children only: plug-ins inside a CONTAINER are not gathered here, and plan_chain
  // reports them separately.
  for (std::int64_t c : s.children)
    if (is_plugin_tag(section_at(lib, c).name)) out.push_back(c);
  return out;
}

std::string joined_names(const PlugLibrary& lib, const std::vector<std::int64_t>& plugins) {
  std::string out;
  for (std::int64_t p : plugins) {
    if (!out.empty()) out += ", ";
    out += plugin_name(section_at(lib, p));
  }
  return out;
}

std::string count_text(std::size_t n) { return std::to_string(n); }

// has_inserts goes true for a refused insert or a placeholder as well. decide_chains reads that
// flag to tell whether the track has a chain to decide at all.
void append(ChainPlan& plan, PlannedInsert insert, bool after_instrument) {
  insert.after_instrument = after_instrument;
  plan.inserts.push_back(std::move(insert));
  plan.has_inserts = true;
}

// A WET value other than full, or not a number, leaves a Trim nothing to write: the reason, or
// empty when the mix is full.
std::string wet_refusal(const FxEntry& e) {
  double wet = 1.0;
  std::string why;
  // When the mix cannot be read, wet_of's own reason is passed on, so an unreadable value and a
  // partial mix give different texts.
  if (!wet_of(e, wet, why)) return why;
  if (!full_mix(wet))
    return "its wet/dry mix in REAPER is " + e.wet + ", which Avid Trim has no control for";
  return "";
}

// A slider token read as a float: finite and within 1e15 in size.
bool slider_value(const std::string& token, double& out) {
  // The size limit keeps a parsed value well inside the 64-bit integer range that polarity_trim
  // rounds it into; infinities and NaN fail the isfinite test before that.
  return compat::parse_float(token, out) && std::isfinite(out) && std::fabs(out) <= 1e15;
}

// The insert left out, with why.
void refuse_insert(PlannedInsert& p, std::string why) {
  p.refused = true;
  p.refusal = std::move(why);
}

// A JS Trim's flag words and envelope count from its chain facts; false, with the insert
// refused, when its wet/dry mix is not full.
bool js_trim_facts(const FxEntry& e, PlannedInsert& p) {
  // The flag words and the envelope count are stored before the mix is judged, so an insert
  // refused for its mix still carries them.
  insert_flag_words(e, p);
  p.envelope_count = static_cast<std::int32_t>(e.envelope_count);
  std::string wet = wet_refusal(e);
  if (wet.empty()) return true;
  refuse_insert(p, std::move(wet));
  return false;
}

// Turns the JS polarity plug-in into a Trim at 0 dB that flips the left side, the right side or
// both. Each early return hands back an insert marked refused with its reason, so the caller
// appends the result without checking it.
PlannedInsert polarity_trim(const RppSection& s, const std::string& name, const FxEntry& e) {
  PlannedInsert p;
  p.kind = "TAUGHT";
  p.name = "JS: " + name;
  p.teacher_key = "DigiTrim";
  p.has_key = true;
  p.value_lists.emplace_back();
  const auto refuse = [&p](std::string why) { refuse_insert(p, std::move(why)); };
  if (!js_trim_facts(e, p)) return p;
  // The slider is the first token of the section's first line. Both emptiness tests are needed
  // before indexing, and a missing token becomes "", which the check below refuses.
  const std::string token = !s.lines.empty() && !s.lines[0].empty() ? s.lines[0][0] : "";
  double value = 0;
  if (token.empty() || !slider_value(token, value)) {
    refuse("its slider was not read (" + token + ")");
    return p;
  }
  // Halves round to the even neighbour, so 0.5 becomes mode 0 and is refused, while 1.5 and 2.5
  // both become mode 2.
  const std::int64_t mode = compat::round_half_even_int(value);
  if (mode == 0) {
    refuse("its mode is 0 (normal: it changes nothing)");
  } else if (mode < 0 || mode > 3) {
    refuse("its mode " + std::to_string(mode) + " is not one of 0 to 3");
  } else {
    p.polarity_plugin = true;
    p.gain_given = true;
    // Mode 1 flips the left side, mode 2 the right, and mode 3 sets both flags.
    p.flips_left = mode == 1 || mode == 3;
    p.flips_right = mode == 2 || mode == 3;
    p.gain_db = 0;
    plugstate::trim_step_value(0, p.gain_word);
  }
  return p;
}

// The JS volume plug-in as one Trim: at its gain where one Trim holds it, else at the end of
// Trim's range nearest it, with a note naming how far that is from the project's gain (one
// plug-in is one insert whatever its gain, as it comes back from a session).
PlannedInsert volume_trim(const RppSection& s, const std::string& name, const FxEntry& e) {
  PlannedInsert p = plugstate::trim_insert("JS: " + name);
  p.envelope_sections = e.envelopes;
  const auto refuse = [&p](std::string why) { refuse_insert(p, std::move(why)); };
  if (!js_trim_facts(e, p)) return p;
  const std::vector<std::string> none;
  // A local empty list stands in when the section has no lines, so that tokens can be a reference
  // in both cases without dangling.
  const std::vector<std::string>& tokens = s.lines.empty() ? none : s.lines[0];
  if (tokens.empty()) {
    refuse("its sliders were not read ()");
    return p;
  }
  double gain = 0;
  double ceiling = 0;
  // A missing second slider, or one written "-", leaves ceiling at 0. That is under the 150 tested
  // at the end, so the ceiling note is then given for 0 dB.
  const bool has_ceiling = tokens.size() >= 2 && tokens[1] != "-";
  if (!slider_value(tokens[0], gain) || (has_ceiling && !slider_value(tokens[1], ceiling))) {
    refuse("its sliders were not read (" + tokens[0] + (tokens.size() >= 2 ? " " + tokens[1] : "") +
           ")");
    return p;
  }
  // The range test, the written step and the notes use this scaled gain and not the slider's
  // number: a slider at -6 gives g = -6.0206, shown as -6.02 dB.
  const double g = gain * kJsVolumeScale;
  plugstate::TrimStep step;
  if (!plugstate::trim_nearest(g, step)) {
    refuse("its gain, " + signed_text(g, 2) +
           " dB, is outside -12 to +6 dB, the range of Avid Trim's setting that was measured");
    return p;
  }
  p.gain_given = true;
  // gain_db is what the Trim will hold and gain_wanted what the project plays. They differ when
  // the gain falls between two steps or past an end of the range.
  p.gain_db = step.db;
  p.gain_wanted = g;
  p.gain_word = step.value;
  // At most one of the two ends can match. A slider at -13 gives g = -13.04, so the note says it
  // is written as -12.00 dB, 1.04 dB from the project's. The 1e-9 slack keeps a gain that sits on
  // the end itself from being noted through floating-point error.
  for (double end : {-12.0, 6.0}) {
    if ((end < 0 && g < end - 1e-9) || (end > 0 && g > end + 1e-9))
      p.notes.push_back("its gain, " + signed_text(g, 2) + " dB, is written as " +
                        signed_text(end, 2) + " dB, the end of Avid Trim's range (" +
                        compat::format_fixed(std::fabs(g - end), 2) + " dB from the project's)");
  }
  // A ceiling of 150 or more gets no note. A lower one is scaled like the gain before it is shown,
  // and it does not stop the Trim from being written.
  if (ceiling < 150)
    p.notes.push_back("its ceiling (it clips samples above " +
                      signed_text(ceiling * kJsVolumeScale, 2) +
                      " dBFS) is not written: Avid Trim has none");
  return p;
}

// Whether a maker's list is mirrored from REAPER's document (a prediction of its own).
bool list_mirror(const std::string& maker) {
  // Off unless the environment variable is set to 1, and even then it holds for this one maker
  // code. plan_chain passes the first four characters of the plug-in's key.
  return sysutil::env_equals("FALTRIX_LISTMIRROR", "1") && maker == "TOGU";
}

// A plug-in the chain cannot write from its CLAP form: its NOT written line and placeholder.
void clap_not_written(PlugLibrary& lib, ChainPlan& plan, std::int64_t section,
                      const std::string& name, bool after, const std::string& why) {
  // The line has to go in before the placeholder call: placeholder looks at the last report pair
  // to find the reason it belongs to.
  pair_list_add(lib, plan.label, "plug-in " + name + ": NOT written: " + why, "");
  lib.placeholder(plan, section, name, after);
}

// The CLAP facts an insert written from a CLAP state carries: its shown VST3 name and its
// parameter count (bytes 8 to 11 of the state). False with the reason when the name holds no
// ":" or the state is under 12 bytes; one such plug-in costs itself, never its chain.
bool clap_facts(const std::string& name, const Bytes& state, PlannedInsert& insert,
                std::string& why) {
  // The text after the first colon is kept with its leading space, so "CLAP: Foo (Bar)" becomes
  // "VST3: Foo (Bar)".
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) {
    why = "its name holds no \":\" (REAPER names a CLAP plug-in \"CLAP: name (maker)\"), so its "
          "VST3 name cannot be made";
    return false;
  }
  // This guards the four-byte read at offset 8 below, which needs bytes 8 to 11 to be there.
  if (state.size() < 12) {
    why = "its CLAP state holds " + std::to_string(state.size()) +
          " byte(s), under the 12 of its header";
    return false;
  }
  insert.clap_shown = "VST3:" + name.substr(colon + 1);
  insert.clap_has_word = true;
  insert.clap_word = static_cast<std::int32_t>(compat::struct_unpack_u32_le(state, 8));
  return true;
}

// A FabFilter CLAP plug-in written from its VST form. False when the form does not handle it.
bool fab_clap(PlugLibrary& lib, ChainPlan& plan, std::int64_t section, const RppSection& s,
              const std::string& name, bool after) {
  const FabFilterClapResult r = plugid::fabfilter_clap(lib, s);
  // Neither converted nor refused means the plug-in is not this function's business: false lets
  // plan_chain go on to predicted_clap. Every later path returns true, since by then an insert or
  // a NOT written line has been added.
  if (!r.converted && !r.refused) return false;
  if (r.refused) {
    clap_not_written(lib, plan, section, name, after, r.note);
    return true;
  }
  Bytes state;
  // A state that does not read is caught here and costs this one plug-in its settings. Left to
  // escape, the Crash would end the planning of the whole track.
  try {
    state = plugstate::clap_state(lib.project->sections, s);
  } catch (const ex::Crash& e) {
    clap_not_written(lib, plan, section, name, after, "its CLAP state does not read (" + e.message + ")");
    return true;
  }
  // The settings come from r.state, the converted form. The CLAP state read above serves only
  // clap_facts, which takes the header word from it.
  PlannedInsert insert = r.identity == "FabFFQ3p"
                             ? plugstate::proq3_insert(lib, section, name, r.state)
                             : plugstate::taught_insert(lib, section, name, r.identity, r.state);
  std::string why;
  // Checked before anything is appended, so a plug-in whose facts fail leaves a placeholder in the
  // plan and not a half-filled insert beside it.
  if (!clap_facts(name, state, insert, why)) {
    clap_not_written(lib, plan, section, name, after, why);
    return true;
  }
  insert.notes.push_back(std::string("its CLAP's settings are written as its ") +
                         (r.form == "doc" ? "VST2" : "VST3") +
                         "'s (the same values in both, measured)");
  // These two are set after the insert is built, so they override whatever the builder put there.
  insert.instrument = false;
  insert.clap = true;
  append(plan, std::move(insert), after);
  return true;
}

// A CLAP plug-in identified by its CLAP id and predicted. False when it is not identified.
bool predicted_clap(PlugLibrary& lib, ChainPlan& plan, std::int64_t section,
                    const RppSection& s, const std::string& name, bool after) {
  const PlugMatch m = plugid::match_clap(lib, s);
  // False leaves the plan untouched, and plan_chain then falls through to its last branch, which
  // reports the plug-in and adds a placeholder.
  if (!m.is_found) return false;
  Bytes state;
  try {
    state = plugstate::clap_state(lib.project->sections, s);
  } catch (const ex::Crash& e) {
    clap_not_written(lib, plan, section, name, after, "its CLAP state does not read (" + e.message + ")");
    return true;
  }
  // The key is "PRED:" followed by maker and product run together; the same two are also stored
  // apart below. The VST branch of plan_chain builds its predicted inserts in the same way.
  PlannedInsert insert =
      plugstate::taught_insert(lib, section, name, "PRED:" + m.maker + m.product, state);
  insert.predict = true;
  insert.pred_maker = m.maker;
  insert.pred_product = m.product;
  insert.pred_type_name = m.note;
  insert.vst3 = false;
  insert.clap_predicted = true;
  insert.instrument = kind_prefix(name) == "CLAPi";
  append(plan, std::move(insert), after);
  return true;
}

}  // namespace

void PlugLibrary::placeholder(ChainPlan& plan, std::int64_t section, const std::string& name,
                              bool after_instrument) {
  // Every caller has just added the line that says why the plug-in is not written with its
  // settings; the chain writer words it anew when the plug-in finds no room on the track.
  std::int64_t reason_line = -1;
  const std::string own = "plug-in " + name + ": ";
  // The last pair counts as the reason only if both its label and its "plug-in NAME: " opening
  // match. Otherwise reason_line stays -1 and the placeholder carries no link.
  if (!report_pairs.empty() && report_pairs.back().first == plan.label &&
      report_pairs.back().second.starts_with(own))
    reason_line = static_cast<std::int64_t>(report_pairs.size()) - 1;
  // A plug-in that is not written with its settings automates none of its controls.
  envelopes_not_written(*this, plan.label, name, fx_entries[section].envelopes,
                        std::string(kEnvelopesUnwritten));
  // The test comes after the envelopes are reported, so switching placeholders off still leaves
  // those lines in the report.
  if (sysutil::env_equals("FALTRIX_PLACEHOLDER", "0")) return;
  PlannedInsert p;
  p.kind = "PLACE";
  p.name = name;
  p.instrument = plugstate::is_instrument_kind(name);
  p.envelope_count = static_cast<std::int32_t>(fx_entries[section].envelope_count);
  p.value_lists.emplace_back();
  // An identity that is not found comes back empty, and has_key is then false. The placeholder is
  // added all the same.
  p.teacher_key = plugid::identify(*this, section_at(*this, section));
  p.has_key = !p.teacher_key.empty();
  // An index into report_pairs, so it stays right only while pairs are added at the end and none
  // before it is removed.
  p.reason_line = reason_line;
  append(plan, std::move(p), after_instrument);
}

// The name is built in one place because decide_chains and fader_trims also put it in their note
// edits, where it has to match the name of the insert planned here.
std::string ChainPlan::fader_trim_name(const std::string& source) {
  return "Avid Trim (" + source + " above the top of a Pro Tools fader)";
}

// Plans one Trim for a level given in tenths of a dB, so 35 asks for 3.5 dB. On success out holds
// the single step used, even if no insert is added. On false out is empty and the plan is
// unchanged: the level is zero or less, forbid is set, the switch is off, or no step is found.
bool ChainPlan::fader_trim(std::int32_t level, const std::string& source, bool forbid,
                           std::vector<std::pair<double, std::string>>& out) {
  out.clear();
  if (sysutil::env_equals("FALTRIX_FADERTRIM", "0") || level <= 0 || forbid) return false;
  plugstate::TrimStep step;
  if (!plugstate::trim_nearest(level / 10.0, step)) return false;
  out.emplace_back(step.db, step.value);
  // One Trim per source. A second call with the same source still returns true with its own step
  // in out, but the insert keeps the gain of the first call.
  for (const PlannedInsert& i : inserts)
    if (i.fader_source == source) return true;
  {
    PlannedInsert p;
    p.kind = "TAUGHT";
    p.name = fader_trim_name(source);
    p.teacher_key = "DigiTrim";
    p.has_key = true;
    p.value_lists.emplace_back();
    p.fader_source = source;
    p.gain_given = true;
    p.gain_db = step.db;
    p.gain_word = step.value;
    // Marked as after the instrument, because a fader's gain acts on the instrument's output.
    append(*this, std::move(p), true);
  }
  return true;
}

// Builds the plan for one TRACK section: its polarity first, then its FX sections in project
// order. plan.label must be set beforehand, since report lines and placeholders are filed under
// it. Plug-ins with no written form become report lines and do not stop the walk.
void PlugLibrary::plan_chain(std::int64_t track, ChainPlan& plan) {
  const RppSection& t = section_at(*this, track);
  const auto report = [&](const std::string& text) { pair_list_add(*this, plan.label, text, ""); };
  std::vector<std::string> args;
  double phase = 0;
  // A polarity that is no number costs the polarity alone, named.
  if (t.line_args("IPHASE", args) && !args.empty() && !compat::parse_finite_float(args[0], phase))
    report("phase invert: IPHASE is not a number: " + compat::repr_os_str(args[0]));
  else if (!args.empty() && std::trunc(phase) != 0) {
    if (sysutil::env_equals("FALTRIX_TRIMPOL", "0")) {
      report("phase invert");
    } else {
      // The track's polarity goes to the front of the list, before any plug-in is planned. It is
      // not among the inserts numbered at the end of the loop, so it keeps its default place.
      PlannedInsert p =
          plugstate::trim_insert("Avid Trim (the track's polarity: REAPER's phase invert)");
      p.value_lists.clear();
      p.after_instrument = true;
      p.track_polarity = true;
      plan.inserts.insert(plan.inserts.begin(), std::move(p));
      plan.has_inserts = true;
    }
  }
  // Only a literal "0" counts as switched off. A missing FX line leaves the chain on.
  const bool fx_off = t.line_args("FX", args) && !args.empty() && args[0] == "0";
  std::int32_t place = 0;  // the plug-ins of the track's chains, counted in order
  for (std::int64_t c : t.children) {
    const RppSection& child = section_at(*this, c);
    // Frozen plug-ins are named and then skipped. They get no insert and do not advance place.
    if (child.name == "FREEZE") {
      std::vector<std::int64_t> frozen;
      for (std::int64_t f : child.children)
        if (section_at(*this, f).name == "FXCHAIN") {
          const std::vector<std::int64_t> some = plugins_of(*this, section_at(*this, f));
          frozen.insert(frozen.end(), some.begin(), some.end());
        }
      if (!frozen.empty())
        report("FROZEN in the project: its freeze record's " + count_text(frozen.size()) +
               " plug-in(s) (" + joined_names(*this, frozen) +
               "): NOT written: this tool does not read a frozen track's freeze record (REAPER "
               "plays the freeze's render); the plug-ins and their settings are not in the "
               "session");
      continue;
    }
    if (child.name == "FXCHAIN_REC") {
      const std::vector<std::int64_t> input = plugins_of(*this, child);
      if (!input.empty())
        report("its INPUT FX chain's " + count_text(input.size()) + " plug-in(s) (" +
               joined_names(*this, input) +
               "): NOT written: REAPER runs an input FX chain on the way into a recording, not "
               "on playback, and a Pro Tools track has no such chain; the plug-ins and their "
               "settings are not in the session");
      continue;
    }
    if (child.name != "FXCHAIN") continue;

    const std::vector<std::int64_t> plugins = plugins_of(*this, child);
    for (std::int64_t k : child.children) {
      const RppSection& box = section_at(*this, k);
      if (box.name != "CONTAINER") continue;
      const std::vector<std::int64_t> inside = plugins_of(*this, box);
      const std::string name = box.args.size() >= 2   ? box.args[1]
                               : box.args.size() == 1 ? box.args[0]
                                                      : std::string("CONTAINER");
      report("an FX container (" + name + ") holding " + count_text(inside.size()) +
             " plug-in(s)" + (inside.empty() ? "" : " (" + joined_names(*this, inside) + ")") +
             ": NOT written: a container, its routing and the plug-ins in it are not read");
      // The refusal holds for the whole track: reason_of returns it before any other reason.
      // Planning still goes on, so the plug-ins outside the container get their own report lines.
      plan.refusal = "CONTAINER";
    }
    plan.plugin_count += static_cast<std::int32_t>(plugins.size());
    for (std::int64_t p : plugins) {
      // Scans the whole chain before planning starts, and keeps the first instrument across all of
      // the track's chains, whether or not it can be written.
      const std::string name = plugin_name(section_at(*this, p));
      if (plan.first_instrument.empty() && plugstate::is_instrument_kind(name))
        plan.first_instrument = name;
    }
    read_chain(c);
    bypass_words(*this, plugins);
    // The forced bypass is set after read_chain and bypass_words have run for this chain, so it is
    // the value the planning below reads. An entry with no bypass words gets one, and an entry
    // that has them loses only its first.
    if (fx_off && !plugins.empty() && !sysutil::env_equals("FALTRIX_FXOFF", "0")) {
      for (std::int64_t p : plugins) {
        FxEntry& e = fx_entries[p];
        if (e.bypass.empty())
          e.bypass.push_back("1");
        else
          e.bypass[0] = "1";
      }
      notes.push_back(plan.label +
                      ": its plug-in chain is switched OFF in the project (REAPER plays the track "
                      "without it): each of its " +
                      count_text(plugins.size()) + " plug-in(s) is written BYPASSED");
    }

    // Starts false again for each FXCHAIN and turns true once an instrument has been passed. at
    // counts within this chain, while place runs on across all of the track's chains.
    bool after = false;
    std::size_t at = 0;
    std::size_t within = 0;  // plug-ins that follow, planned within the one before them
    for (std::int64_t p : plugins) {
      // Both counters advance before the skip, so plug-ins folded into the one before still use up
      // a place: an EQ at place 1 that takes in two parts leaves the next plug-in at place 4.
      ++place;
      ++at;
      if (within > 0) {
        --within;
        continue;
      }
      const std::size_t planned_before = plan.inserts.size();
      const RppSection& s = section_at(*this, p);
      const std::string name = plugin_name(s);
      const std::string& kind = s.name;
      // A copy, because the calls below receive the library itself and a reference could see its
      // entries change midway.
      const FxEntry entry = fx_entries[p];
      const bool vst = kind == "VST";
      const bool stock_eq = vst && contains(name, "ReaEQ (Cockos)");
      const bool stock_dyn =
          vst && (contains(name, "ReaComp (Cockos)") || contains(name, "ReaGate (Cockos)"));
      // Stays empty for anything that is not a VST. For a VST an empty key means no code was
      // found, which opens the way to prediction in the last branch.
      const std::string key = vst ? plugid::vst2_codes(*this, s) : std::string();
      const bool predict_off = sysutil::env_equals("FALTRIX_PREDSTATE", "0");
      if (!entry.left_out.empty()) {
        report("plug-in " + name + ": NOT written: " + entry.left_out +
               " in the project, and \"Bypassed plug-ins are\" is set to Left out");
        envelopes_not_written(*this, plan.label, name, entry.envelopes, std::string(kEnvelopesUnwritten));
      } else if (sysutil::env_equals("FALTRIX_NOSTANDINS", "1") &&
                 (stock_eq || stock_dyn ||
                  (kind == "JS" && (name == "IX/StereoPhaseInvert" || name == "utility/volume")))) {
        report("plug-in " + name +
               ": NOT written as Avid's own: \"Replace REAPER's stock plug-ins with Avid's\" is "
               "off");
        placeholder(plan, p, name, after);
      } else if (stock_eq) {
        // The first-order parts morvent writes beside an EQ3 filter's ReaEQ, alike in bypass,
        // with no envelope or mix of their own, are that one EQ3's.
        std::vector<stockplug::ReaEqBand> parts;
        std::vector<std::string> part_names;
        // at was already advanced, so it is the index of the plug-in after this EQ. The scan stops
        // at the first one that does not qualify, since only an unbroken run directly behind the
        // EQ may be folded in.
        for (std::size_t k = at; k < plugins.size(); ++k) {
          const FxEntry& next = fx_entries[plugins[k]];
          stockplug::ReaEqBand part;
          if (!stockplug::first_order_part(section_at(*this, plugins[k]), part) ||
              !next.left_out.empty() || next.bypass != entry.bypass || next.envelope_count != 0 ||
              next.has_wet)
            break;
          parts.push_back(part);
          part_names.push_back("JS: " + plugin_name(section_at(*this, plugins[k])));
        }
        PlannedInsert eq = stockplug::eq3_insert(*this, p, name, parts);
        // If the EQ is refused with its parts, it is tried again alone. Clearing parts makes
        // within 0, so the plug-ins that followed are then planned on their own and none is lost.
        if (eq.refused && !parts.empty()) {
          eq = stockplug::eq3_insert(*this, p, name);
          parts.clear();
        }
        if (!parts.empty()) eq.parts_within = part_names;
        within = parts.size();
        append(plan, std::move(eq), after);
      } else if (stock_dyn) {
        append(plan, stockplug::dyn3_insert(*this, p, name, contains(name, "ReaGate")), after);
      } else if (vst && contains(name, "FabFilter Pro-Q 3 (FabFilter)")) {
        append(plan, plugstate::proq3_insert(*this, p, name, std::nullopt), after);
      } else if (vst && !key.empty() &&
                 (mm2plugs::is_taught_code(key) || plugstate::taught_try_listed(key))) {
        PlannedInsert insert = plugstate::taught_insert(*this, p, name, key, std::nullopt);
        const std::string prefix = kind_prefix(name);
        insert.instrument = prefix == "VSTi" || prefix == "VST3i";
        append(plan, std::move(insert), after);
      } else if (kind == "JS" && name == "IX/StereoPhaseInvert" &&
                 !sysutil::env_equals("FALTRIX_JSPOL", "0")) {
        // When the switch for this conversion is off, the plug-in matches no later special case
        // and ends in the last branch with a report line and a placeholder.
        append(plan, polarity_trim(s, name, entry), after);
      } else if (kind == "JS" && name == "utility/volume" &&
                 !sysutil::env_equals("FALTRIX_JSVOL", "0")) {
        append(plan, volume_trim(s, name, entry), after);
      } else if (kind == "CLAP" && !sysutil::env_equals("FALTRIX_CLAP", "0") &&
                 fab_clap(*this, plan, p, s, name, after)) {
        // planned by fab_clap: the insert, or its NOT written line and placeholder
      } else if (kind == "CLAP" && !sysutil::env_equals("FALTRIX_CLAP", "0") && !predict_off &&
                 predicted_clap(*this, plan, p, s, name, after)) {
        // planned by predicted_clap
      } else {
        bool predicted = false;
        if (vst) {
          // Prediction is tried for a VST with no code, for one particular key, and for the maker
          // that list_mirror accepts. Any other code goes straight to the report.
          bool test = false;
          if (key.empty())
            test = !predict_off;
          else if (!sysutil::env_equals("FALTRIX_HELIXPRED", "0") && key == "Lin6Helx")
            test = !predict_off;
          else
            test = list_mirror(key.substr(0, 4)) && !predict_off;
          if (test) {
            const PlugMatch m = plugid::identify_full(*this, s);
            if (m.is_found) {
              PlannedInsert insert = plugstate::taught_insert(
                  *this, p, name, "PRED:" + m.maker + m.product, std::nullopt);
              insert.predict = true;
              insert.pred_maker = m.maker;
              insert.pred_product = m.product;
              insert.pred_type_name = m.note;
              const std::string prefix = kind_prefix(name);
              insert.vst3 = prefix == "VST3" || prefix == "VST3i";
              insert.instrument = prefix == "VSTi" || prefix == "VST3i";
              append(plan, std::move(insert), after);
              predicted = true;
            }
          }
        }
        if (!predicted) {
          std::string reason;
          if (vst && key.empty() && !predict_off)
            reason = " (nor predicted: " + plugid::identify_full(*this, s).note + ")";
          else if (kind == "CLAP" && !predict_off)
            reason = " (nor predicted: " + plugid::match_clap(*this, s).note + ")";
          // The reason must be the last pair when placeholder runs, as it looks there for its
          // link.
          report("plug-in " + name +
                 ": NOT written: this tool does not know Pro Tools' form of it" + reason);
          placeholder(plan, p, name, after);
        }
      }
      // Set after the plug-in itself is planned, so an instrument's own insert is not marked as
      // coming after it. It is set even when the instrument was left out or not written.
      if (plugstate::is_instrument_kind(name)) after = true;
      // Every insert planned for this plug-in carries its place in the chain.
      for (std::size_t i = planned_before; i < plan.inserts.size(); ++i)
        plan.inserts[i].place = place;
    }
  }
}

}  // namespace korrin

// ---------------------------------------------------------------------------------------------
// The side-chain key pairs element.

namespace korrin::mm2plugs {

// Track 3 with no NAME line gives the text track 3 'Track 3'. A NAME that is present but empty is
// kept as an empty quoted name, not replaced.
std::string track_label(const RppSection& track, std::int32_t number) {
  std::vector<std::string> args;
  const std::string name = track.line_args("NAME", args) && !args.empty()
                               ? args[0]
                               : "Track " + std::to_string(number);
  return "track " + std::to_string(number) + " " + compat::repr_os_str(name);
}

void set_key_pairs(std::string_view model_text, const std::string& session_bytes,
                   const mm2ptx::ClipOpts& opts) {
  sysutil::TimedStage stage("mm2plugs:set_key_pairs");
  // A pass whose chains cannot all be planned leaves all three tables empty: the sends planner
  // reads sends_memo_map and index_shifts whatever the flag says, and half-filled tables would
  // shift only the tracks planned before the failure.
  const auto clear_tables = [] {
    key_pairs_ready() = false;
    key_pairs().clear();
    sends_memo_map().clear();
    index_shifts().clear();
  };
  // Run before the library is built, so the early returns below leave empty tables and a false
  // flag, not what an earlier run put there.
  clear_tables();
  try {
    // A private library: the report lines and notes that planning adds go into it and are dropped
    // when this function ends.
    PlugLibrary lib;
    std::vector<std::string> dropped;
    if (!build_library(model_text, session_bytes, opts, lib, dropped)) return;
    if (lib.project->root < 0) return;
    std::int32_t number = 0;
    for (std::int64_t c : lib.project->sections[static_cast<std::size_t>(lib.project->root)].children) {
      if (lib.project->sections[static_cast<std::size_t>(c)].name != "TRACK") continue;
      // TRACK sections directly under the root are numbered from 1 in project order. The three
      // tables use this number as their key.
      ++number;
      ChainPlan plan;
      plan.number = number;
      plan.label = track_label(lib.project->sections[static_cast<std::size_t>(c)], number);
      lib.plan_chain(c, plan);
      for (const PlannedInsert& insert : plan.inserts) {
        // Refused inserts do not count, but placeholders do. A track whose inserts are all refused
        // gets no entry.
        if (!insert.refused) ++index_shifts()[number];
        const bool keyed_kind =
            insert.kind == "COMP" || insert.kind == "GATE" || insert.kind == "TAUGHT";
        if (!keyed_kind) continue;
        if (insert.key_channel >= 1) {
          std::vector<KeyPair>& pairs = key_pairs()[number];
          // Channels are kept and sorted as text, so 10 comes before 3. lower_bound needs that
          // order to find a duplicate, and two plug-ins keyed from channel 3 leave one entry.
          const std::string channel = std::to_string(insert.key_channel);
          // A set of texts: each channel once, in byte order.
          const auto at = std::lower_bound(
              pairs.begin(), pairs.end(), channel,
              [](const KeyPair& p, const std::string& c) { return p.channel < c; });
          if (at == pairs.end() || at->channel != channel) pairs.insert(at, KeyPair{channel});
        }
        // Unlike the pairs above, these are not made unique: two keyed plug-ins on one channel
        // give two rows, in chain order.
        if (insert.key_wanted && insert.key_kind == 2)
          sends_memo_map()[number].push_back(KeyedPlugin{insert.key_channel, insert.kind, insert.name});
      }
    }
    // Set last, once every track has been planned, so a true flag means the tables are complete.
    key_pairs_ready() = true;
  } catch (const mmmidi::Stop&) {
    clear_tables();
  } catch (const ex::Crash&) {
    clear_tables();
  } catch (const ex::Refuse&) {
    clear_tables();
  } catch (const fabf::Refuse&) {
    clear_tables();
  }
}

}  // namespace korrin::mm2plugs
