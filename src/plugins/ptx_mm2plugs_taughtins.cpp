// The chain writer's taught inserts (see the header).
#include "plugins/ptx_mm2plugs_taughtins.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/ptx_mm2plugs_state.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_pluglanes.h"
#include "plugins/ptx_plugstate_mono.h"
#include "plugins/ptx_plugstate_notes.h"
#include "plugins/ptx_plugstate_place.h"
#include "plugins/ptx_plugstate_widen.h"
#include "plugins/ptx_widensend.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace mm2plugs {
namespace {

// The delays in samples, measured at 48 kHz, of the plug-ins whose delay is beyond what Pro
// Tools makes up.
struct Latency {
  // Compared whole with an insert's teacher key. More than one delay means that the delay depends
  // on the plug-in's settings.
  std::string_view key;
  std::vector<std::int32_t> delays;
};
const std::vector<Latency>& latency_table() {
  static const std::vector<Latency> table = {
      {"iZtpZ7K0", {31931, 132575}},
      {"iZtpZ7P0", {23139}},
      {"iZtpZn7O", {26623}},
  };
  return table;
}

// The most of a plug-in's delay Pro Tools makes up, in samples.
constexpr std::int32_t kCompensated = 16383;
// A double, so that dividing a count of samples by it gives fractions of a second and not a whole
// number.
constexpr double kMeasuredRate = 48000.0;

// Line 6's amps, which may make a mono track stereo.
constexpr std::array<std::string_view, 3> kLine6Amps = {"Lin66HLD", "Lin66HLM", "Lin66HLT"};
// Makers of which no active placeholder is made for an empty state.
constexpr std::array<std::string_view, 4> kNoActiveMakers = {"Digi", "AVID", "Avid", "cele"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The FALTRIX_ switches are on unless the environment variable holds "0"; setting one to "0" skips
// the step it guards.
bool off(const char* name) { return sysutil::env_equals(name, "0"); }

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass for
// ASCII. An empty name passes.
bool plain_ascii(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool holds(const std::set<std::string>& words, const char* word) { return words.count(word) != 0; }

std::string prefix(const ChainWork& work, const PlannedInsert& insert) {
  return work.plan.label + ": plug-in " + insert.name;
}

void line(ChainWork& work, const std::string& text, const std::string& grade) {
  pair_list_add(work.lib, work.plan.label, text, grade);
}

// The insert in hand after its placement and translation: why it is not written (empty when
// it is), the track width it was translated for and its values.
struct Translated {
  // Doubles as the signal between the steps: each later step tries another form only while this is
  // not empty, and write_taught treats the insert as refused if it still holds text at the end.
  std::string reason;
  int in_width = 1;
  bool written = false;
  PlugDict values;
};

// Moves the values out of the result, which must not be read for them afterwards. A form that is
// written clears any earlier reason; one that is not leaves its note as the reason, even an empty
// note, which write_taught then replaces.
void take(Translated& t, StateResult& r) {
  t.written = r.written;
  t.values = std::move(r.values);
  t.reason = r.written ? std::string() : r.note;
}

// The plug-in's one-in two-out form on the mono track: taken, with the writer's mark, when it
// is written and widen_ok lets it make the track stereo; when widen_ok refuses, its reason is
// left in `reason`. False, with the result's stop, when no step writes that widening.
bool try_widening(ChainWork& work, PlannedInsert& insert, const TaughtForms& forms, Translated& t,
                  std::string& reason, const std::string& stop) {
  StateResult wide;
  forms.translate(wide, work.lib, insert, 1, 2);
  // No one-in two-out form exists for this plug-in: nothing in t or reason changes and the caller
  // goes on with what it had.
  if (!wide.written) return true;
  // Answer 2 stops the whole chain, 0 allows the widening, and any other answer leaves t alone
  // with the reason filled in. The question is put only once the wide form is known to be written,
  // so a plug-in without one cannot stop the chain.
  const int answer = plugstate::widen_ok(work.lib, work.plan, reason);
  if (answer == 2) {
    work.result.stop = stop;
    return false;
  }
  if (answer == 0) {
    take(t, wide);
    // Read back by plugin_lines, which carries out the change to the track's name, its sends and
    // the inserts that follow.
    insert.writer_mark = true;
  }
  return true;
}

// Placement and state. False when the chain is refused (the result's stop is set).
bool place_and_translate(ChainWork& work, InsertWork& item, const TaughtForms& forms, Translated& t) {
  PlannedInsert& insert = item.insert;
  // The count of requests already asked is part of the question, so the answer depends on the
  // inserts written before this one.
  t.reason = plugstate::insert_place_note(insert, work.result.targets, work.has_instrument_target,
                                          work.result.requests.size(), "the plug-in", item.is_layer_trim);
  // True means that the chain goes on, not that the insert is written: the reason left in t tells
  // write_taught to refuse this one insert.
  if (!t.reason.empty()) return true;

  // An aux or instrument track is written stereo, and so is whatever follows a widening insert;
  // otherwise the first target's own channel count decides. The test on widened_so_far must come
  // before that count, which can still be 1 partway through a widened chain.
  t.in_width = work.has_aux_target || work.has_instrument_target || work.widened_so_far
                   ? 2
                   : work.result.targets.front().channels;
  StateResult r;
  forms.translate(r, work.lib, insert, t.in_width, 0);
  take(t, r);

  // The mono form has succeeded here, yet the stereo one is preferred for these amps. Only
  // predicted inserts on a real mono track are concerned, and a refused widening keeps the mono
  // form already in t.
  if (t.written && t.in_width == 1 && work.has_track && insert.predict &&
      one_of(kLine6Amps, insert.pred_maker + insert.pred_product) && !off("FALTRIX_WIDEN")) {
    std::string dropped;  // the mono form stays when the widening is refused
    if (!try_widening(work, insert, forms, t, dropped,
                      "plug-in " + insert.name +
                          " plays STEREO on this mono track (a Line 6 amp): faltrix may make the track stereo there "
                          "(its WIDEN rule) in a form the converter does not write here (a pan, an envelope, a "
                          "send, a folder)"))
      return false;
  }

  // The track itself is still counted as mono while this insert was translated for two channels,
  // so its values carry the mark of a chain made stereo partway.
  if (t.written && work.widened_so_far && work.has_track && work.result.targets.front().channels == 1)
    t.values.set("__chain2", PlugValue::of_bool(true));

  // The plain mono form has failed. The one-in two-out form is tried first; if that leaves a
  // reason as well, the plug-in's mono build is tried. Either success goes through take, which
  // clears the reason, so the later step is skipped.
  if (!t.reason.empty() && t.in_width == 1 && work.has_track) {
    if (!off("FALTRIX_WIDEN") &&
        !try_widening(work, insert, forms, t, t.reason,
                      "plug-in " + insert.name +
                          " has one input and two outputs in Pro Tools: faltrix may make this mono track stereo there "
                          "(its WIDEN rule) in a form the converter does not write here (a pan, an envelope, a "
                          "send, a folder)"))
      return false;
    if (!t.reason.empty() && !work.widened_so_far && !off("FALTRIX_MONOSIB")) {
      bool tried = false;
      StateResult mono = forms.mono_build(work.lib, insert, work.plan.label, tried);
      if (mono.written) {
        take(t, mono);
      } else if (tried) {
        // Both causes are kept: the first reason stays in front and the mono build's own note
        // follows after a semicolon. When no mono build was tried, the first reason stands alone.
        t.reason += "; " + mono.note;
      }
    }
  }
  return true;
}

// A state whose Pro Tools name is not plain ASCII is not written: the session's plug-in lists
// hold ASCII names only, and the insert step would refuse the whole request for it. What was
// noted while the state was made is taken back with it.
void refuse_unlisted_name(ChainWork& work, PlannedInsert& insert, Translated& t, const NoteMark& mark) {
  if (!t.written) return;
  // A state without a "__shown" entry passes, as there is no name to judge.
  const PlugValue* shown = t.values.find("__shown");
  if (shown == nullptr || plain_ascii(shown->data)) return;
  t.reason = "its name in Pro Tools, " + compat::repr_os_str(shown->data) +
             ", is not plain ASCII, which a session's plug-in list cannot hold";
  t.written = false;
  t.values = PlugDict();
  // Without this a widening accepted for the dropped state would leave its mark on the insert.
  insert.writer_mark = false;
  // The mark was taken before placement and translation began, so the notes added since then go,
  // while those of earlier inserts stay.
  work.lib.truncate_notes(mark);
}

// The insert not written: a placeholder where the rules allow, and the NOT written line.
void not_written(ChainWork& work, const PlannedInsert& insert, const std::string& reason) {
  // A teacher key begins with the four-character maker code: "iZtpZ7K0" gives "iZtp". A predicted
  // insert has its maker in a field of its own.
  const std::string maker = insert.predict ? insert.pred_maker : insert.teacher_key.substr(0, 4);
  // append_placeholder stands last in the condition because it acts on the chain: it is called for
  // an active placeholder only when the other tests hold. If it makes one, the NOT written line is
  // left out; if not, the line is written and an inactive placeholder is tried.
  if (insert.empty_state && !holds(insert.flag_words, "inactive") && !off("FALTRIX_EMPTYACTIVE") &&
      !one_of(kNoActiveMakers, maker) && append_placeholder(work, insert, true))
    return;
  line(work, "plug-in " + insert.name + ": NOT written: " + reason, "");
  append_placeholder(work, insert, false);
}

std::string source_words(const std::string& source) {
  return source == "live" ? "Pro Tools' own plug-in list on this computer"
                          : "the table of Pro Tools plug-in types quorvel carries";
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched words
  // is not replaced again. The searched text must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// substr stops at the end of the text, so a text shorter than the head compares unequal and
// nothing is read past its end.
bool begins(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The library note on the identity of a predicted plug-in, if it is one.
void identity_note(ChainWork& work, const PlannedInsert& insert) {
  // At most one note comes out. The guessed identity is tested first, then the typed one, and the
  // general wording for a predicted plug-in comes last, since an insert may have pred_made set
  // along with the others. An insert with neither flag gets no note.
  const std::string head = prefix(work, insert);
  if (insert.pred_made && insert.pred_source == "guess") {
    work.lib.notes.push_back(
        head + " is PREDICTED and its Pro Tools identity GUESSED: no Pro Tools save of it was read and no list of "
               "Pro Tools plug-ins holds it. Written as " +
        insert.pred_maker + insert.pred_product + " (" + insert.pred_type_name + "); its settings REAPER's own (" +
        insert.pred_note +
        "). If the Pro Tools that opens the session has no plug-in of these codes, Pro Tools says so as it opens the "
        "session and keeps the insert inactive (the audio passes through it unchanged). Not yet opened in Pro Tools");
    return;
  }
  if (insert.pred_typed) {
    work.lib.notes.push_back(
        head + " is PREDICTED: no Pro Tools save of this rig was read. Its Pro Tools type (" + insert.pred_form +
        ", named " + insert.pred_type_name + ") read from " + source_words(insert.pred_source) +
        "; its settings REAPER's own (Helix's saved rig, version " + insert.pred_note +
        ") in the form Pro Tools holds Helix Native in. One value Pro Tools keeps for Helix and REAPER does not (the "
        "control Helix names \"(unused)\") is set to 0.35, the value most Pro Tools saves of Helix hold. This form "
        "was opened in Pro Tools and measured against REAPER's render (run 611: each rig within 0.07 dB)");
    return;
  }
  if (!insert.pred_made) return;
  const std::string form =
      insert.clap_predicted ? replace_all(insert.pred_note, "VST2 chunk", "CLAP state") : insert.pred_note;
  // The cautious wording is the default; it gives way only when the insert matches one of the
  // forms that were opened and measured, and the first match decides.
  std::string evidence = "Not yet opened in Pro Tools";
  if (insert.pred_note.find("in Line 6's frame") != std::string::npos) {
    evidence = "This form was opened in Pro Tools and measured against REAPER's render (run 613: Line 6's plug-ins "
               "within 0.01 dB)";
  } else if (insert.predict && insert.pred_maker == "Aubn" && insert.pred_product == "@s13" &&
             begins(insert.pred_note, "VST3 component of dplug's form")) {
    evidence = "This form was opened in Pro Tools and measured against REAPER's render (run 616: no box, Pro Tools' "
               "resave holds the state written, the bounce bit-identical to the VST2 form's and 0.05 dB from "
               "REAPER's render)";
  } else if (insert.predict && insert.pred_maker == "bcat" && insert.pred_product == "0127" &&
             begins(insert.pred_type_name, "the mono build of")) {
    evidence = "This form was opened in Pro Tools and measured against REAPER's render (run 617: from the VST3 and "
               "the VST2, no box, active, the bounces null against REAPER's render at -121.9 dB)";
  }
  work.lib.notes.push_back(head + " is PREDICTED: no Pro Tools save of it was read. Its Pro Tools type (" +
                           insert.pred_form + ", named " + insert.pred_type_name + ") read from " +
                           source_words(insert.pred_source) + "; its settings REAPER's own (" + form +
                           ") in the form Pro Tools holds this maker's other plug-ins in. " + evidence);
}

// The line on a plug-in's delay beyond what Pro Tools makes up. The delays were measured at
// 48 kHz; at another session rate the late counts and seconds are said to be at 48 kHz too,
// not passed off as the session's.
void latency_line(ChainWork& work, const PlannedInsert& insert) {
  const Latency* row = nullptr;
  for (const Latency& l : latency_table())
    if (l.key == insert.teacher_key) row = &l;
  // A bypassed insert gets no line, nor does a plug-in without a row in the table.
  if (row == nullptr || holds(insert.flag_words, "bypass")) return;
  std::vector<std::int32_t> delays = row->delays;
  // Sorted in a copy, as the table is constant: the front is then the least delay and the back the
  // greatest, which the check below and the range in the text rely on.
  std::sort(delays.begin(), delays.end());
  if (delays.back() <= kCompensated) return;
  // For a delay of 26623 samples, 26623 - 16383 leaves 10240 samples late, and 10240 / 48000 is
  // told as "0.21" s.
  const auto late = [](std::int32_t d) { return d - kCompensated; };
  const auto seconds = [&](std::int32_t d) { return compat::format_fixed(late(d) / kMeasuredRate, 2); };
  const bool other_rate = work.lib.rate != kMeasuredRate;
  const std::string rate_words =
      "this session runs at " + compat::format_fixed(work.lib.rate, 0) + " Hz, at which the delay was not measured";
  const std::string made_up = "; Pro Tools makes up " + compat::str_i32(kCompensated) +
                              " of a plug-in's delay and REAPER all of it, so in Pro Tools this track plays ";
  std::string text = "plug-in " + insert.name + ": it delays the sound ";
  if (delays.size() == 1) {
    const std::int32_t d = delays.front();
    text += compat::str_i32(d) + " samples (measured at 48 kHz)" + made_up + compat::str_i32(late(d)) + " samples (" +
            seconds(d) + " s)" + (other_rate ? " at 48 kHz" : "") + " LATE against the others" +
            (other_rate ? " (" + rate_words + ")" : "");
  } else {
    std::string list;
    for (std::int32_t d : delays) {
      if (!list.empty()) list += " and ";
      list += plugstate::group_digits(static_cast<std::uint32_t>(d));
    }
    // For the row with two delays, 31931 and 132575 give 15548 to 116192 samples late, told as
    // 0.32 to 2.42 s.
    const std::int32_t lo = delays.front(), hi = delays.back();
    text += "by an amount that depends on its settings (" + list + " samples measured at 48 kHz)" + made_up +
            "LATE against the others (" + compat::str_i32(late(lo)) + " to " + compat::str_i32(late(hi)) +
            " samples, " + seconds(lo) + " to " + seconds(hi) + " s, at the settings measured" +
            (other_rate ? ", at 48 kHz; " + rate_words : "") + ")";
  }
  line(work, text, "differently");
}

// The lines of an ordinary taught plug-in, once its request is asked.
void plugin_lines(ChainWork& work, InsertWork& item, const std::string& shown, const std::string& state,
                  int in_width) {
  PlannedInsert& insert = item.insert;
  const std::string head = prefix(work, insert);
  work.lib.notes.push_back(head + " is written as " + shown + " in Pro Tools" +
                           plugstate::offline_bypass_note(insert.flag_words) +
                           ", its settings REAPER's own saved state of it (" +
                           compat::str_u64(insert.reaper_state.size()) +
                           " bytes) in the form Pro Tools saves that plug-in in (" + compat::str_u64(state.size()) +
                           " bytes)");
  // The grade is taken from the words of the note itself, so rewording a values note can change
  // how the line is graded.
  if (!insert.values_note.empty())
    line(work, "plug-in " + insert.name + ": " + insert.values_note, plugstate::grade_words(insert.values_note));
  if (insert.teacher_key == "ArtuAla2")
    work.lib.notes.push_back(head +
                             ": its performance controls (Master, Part 1 and Part 2 parameters, Macros 1 to 4) are "
                             "set as the preset in the project holds them; a Pro Tools copy of this sound can hold "
                             "other values for them, which REAPER's data does not carry");
  identity_note(work, insert);
  if (insert.width_predicted)
    work.lib.notes.push_back(
        head + " is PREDICTED on this " + (in_width == 2 ? "stereo" : "mono") +
        " track: no Pro Tools save read holds it so (it holds: " + insert.held_widths + "); its Pro Tools type (" +
        insert.predicted_type + ") read from " +
        (insert.type_source == "live"
             ? "Pro Tools' own plug-in list on this computer"
             : "the table of Pro Tools plug-in types quorvel carries (this computer's Pro Tools list does not hold it)") +
        ", its settings in the form Pro Tools holds for the width that is known. Not yet opened in Pro Tools in this "
        "form");
  latency_line(work, insert);

  // A predicted insert's key may carry "PRED:" in front of the code; its five characters are cut
  // from the view only, and teacher_key keeps them.
  std::string_view key = insert.teacher_key;
  if (begins(key, "PRED:")) key.remove_prefix(5);
  // Averaging one fed input with a silent one halves the level, and 20 * log10(0.5) is -6.02 dB.
  // The test must come before the block below, which clears writer_mark: a widened insert is not
  // the mono one this line speaks of.
  if (key == "Lin66SAX" && work.has_track && in_width == 1 && !insert.writer_mark &&
      !holds(insert.flag_words, "bypass") && insert.reaper_header)
    line(work,
         "plug-in " + insert.name +
             ": REAPER feeds it track channel 1 only (its input pin 2 is connected to nothing) and Helix Stadium "
             "Native averages its two inputs, so in the project it plays 6.02 dB below the Pro Tools mono insert "
             "written here (measured), and what follows it in the chain is driven that much harder here. Not "
             "compensated",
         "differently");

  // Carries out a widening that try_widening accepted. The mark is cleared so that it acts once;
  // then the result takes the first target's name and the sends are dealt with.
  if (insert.writer_mark) {
    insert.writer_mark = false;
    work.result.written_name = work.result.targets.front().name;
    widened_track_sends(work.lib, work.plan, work.result);
    // Only inserts still to come need the stereo forms. In a chain of three, place 1 gives 2 < 3
    // and the flag is set; place 2 is the last and leaves it alone. Once set, the flag makes
    // place_and_translate use a width of 2 for the rest.
    if (item.place + 1 < work.plan.inserts.size()) {
      work.lib.notes.push_back(work.plan.label + ": the inserts after plug-in " + insert.name +
                               " are written in their STEREO forms, as Pro Tools holds a chain that a mono-in "
                               "stereo-out plug-in makes stereo partway");
      work.widened_so_far = true;
    }
  }
}

bool is_track_trim(const PlannedInsert& insert) {
  return insert.track_polarity || insert.polarity_plugin || insert.gain_given || !insert.fader_source.empty();
}

// The request of a written insert, its lanes and key, and its lines.
void ask(ChainWork& work, InsertWork& item, Translated& t) {
  PlannedInsert& insert = item.insert;
  // A copy, because t.values is changed below while the state's bytes are still needed for the
  // lanes and for the size told in plugin_lines.
  const std::string state = t.values.at("__state").data;
  std::vector<PlugLane> lanes = param_lanes(work.lib, insert, insert.teacher_key, work.plan.label, true, state,
                                            work.lanes_in_ticks);
  if (!lanes.empty()) t.values.set("__lanes", PlugValue::of_lanes(std::move(lanes)));
  PlugDict values = master_bypass_lane(work.lib, t.values, item.bypass, work.plan.label, insert, false);
  InsertRequest request = plugstate::make_chain_entry("TAUGHT", values, insert.flag_words);
  request.name = insert.name;
  work.result.requests.push_back(std::move(request));
  active_insert_names(work.result, insert);
  work.lib.key_note(work.result, insert);
  const std::string shown = values.at("__shown").data;
  // The first instrument written on an instrument track gives its name; a later one finds the
  // field filled and leaves it.
  if (insert.instrument && work.has_instrument_target && work.result.instrument.empty())
    work.result.instrument = shown;
  // Trims that stand for the track's own gain, polarity or fader get their own wording and leave
  // here, so neither the identity nor the latency notes apply to them.
  if (is_track_trim(insert)) {
    trim_lines(work, item);
    return;
  }
  plugin_lines(work, item, shown, state, t.in_width);
}

}  // namespace

// The forms used in normal running. Since write_taught takes them as a parameter, a caller can
// pass others without touching placement, requests or notes.
TaughtForms program_forms() {
  TaughtForms forms;
  forms.translate = translate_state;
  forms.mono_build = [](PlugLibrary& lib, PlannedInsert& insert, const std::string& label, bool& tried) {
    return plugstate::mono_build(lib, insert, label, tried);
  };
  return forms;
}

void write_taught(ChainWork& work, InsertWork& item) { write_taught(work, item, program_forms()); }

// Takes one insert from placement to request. It ends in one of three ways: a stop set on the
// result, which refuses the chain; a NOT written outcome, which costs this insert alone; or a
// request with its lines.
void write_taught(ChainWork& work, InsertWork& item, const TaughtForms& forms) {
  // Must be taken before translation, as the translation itself may add notes that
  // refuse_unlisted_name has to take back.
  const NoteMark mark = work.lib.note_mark();
  Translated t;
  // The stop is already on the result, so no line, placeholder or request is added here.
  if (!place_and_translate(work, item, forms, t)) return;
  refuse_unlisted_name(work, item.insert, t, mark);
  // A form that gives no state and says nothing costs this insert, not the chain.
  if (!t.written && t.reason.empty()) t.reason = "its settings were not put into the form Pro Tools holds";
  if (!t.reason.empty()) {
    not_written(work, item.insert, t.reason);
    envelopes_not_written(work, item);
    return;
  }
  ask(work, item, t);
}

}  // namespace mm2plugs
}  // namespace korrin
