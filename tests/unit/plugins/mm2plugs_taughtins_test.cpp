// The chain writer's taught inserts: the place test, the width the state is translated for,
// the one-in two-out form on a mono track and the refusals of the whole chain it can bring,
// the mono build, placeholders, the request and the lines the user reads (library note,
// identity, latency), the instrument of the result, and a Pro Tools name that is not ASCII.
// The state forms are handed in as fakes, so that each case says which state it is given.
#include "plugins/ptx_mm2plugs_taughtins.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "support/env_switch.h"
#include "support/plug_types.h"

namespace korrin {
namespace {

using mm2plugs::ChainWork;
using mm2plugs::InsertWork;
using mm2plugs::TaughtForms;
using testing::EnvSwitch;

// Chain puts this label on both the plan and the result, so expected notes can be compared whole
// and lines() can check the owner of the report lines it returns.
const std::string kLabel = "track 1 'Gtr'";

// The default state is 40 bytes long, and that length is the "(40 bytes)" in the note of a written
// plug-in. A test that changes it changes that text too.
StateResult written_as(const std::string& shown, const std::string& state = std::string(40, 's')) {
  return StateResult(PlugDict::for_state(state, "type", shown));
}

// The state forms, each answer given by the test: the translation by (input width, widened),
// not written "no save of that width" where none is given; the mono build not tried unless given.
struct Forms {
  // The key is the width going in and the widened argument. {2, 0} is a plain stereo form, {1, 2}
  // the one-in two-out form of a mono track, and {1, 0} the plain mono form.
  std::map<std::pair<int, int>, StateResult> states;
  // Holds the questions in the order they came, those that found no state included, so a test can
  // tell "never asked" from "asked and refused".
  std::vector<std::pair<int, int>> asked;
  std::optional<StateResult> mono;
  bool mono_tried = false;
  int mono_calls = 0;

  // Both functions capture this object by pointer, so it must outlive the TaughtForms it hands
  // out. They read the fields when called, so a state changed between two writes is seen by the
  // second.
  TaughtForms forms() {
    TaughtForms f;
    f.translate = [this](StateResult& out, const PlugLibrary&, PlannedInsert&, int in_width, int widened) {
      asked.emplace_back(in_width, widened);
      const auto it = states.find({in_width, widened});
      out = it != states.end() ? it->second : StateResult::not_written("no save of that width");
    };
    f.mono_build = [this](PlugLibrary&, PlannedInsert&, const std::string&, bool& tried) {
      ++mono_calls;
      // The tried flag is set apart from the answer, so a test can hand back a refusal that says
      // the mono build was never really attempted.
      tried = mono_tried;
      return mono ? *mono : StateResult::not_written("");
    };
    return f;
  }
};

// One track's chain: the library, the plan and the result, with the target facts of the frame.
struct Chain {
  PlugLibrary lib;
  ChainPlan plan;
  ChainResult result;
  // Must stay declared after the three members it is built from. What write_taught does through it
  // is read back from lib and result, so a copied Chain would still work on the members of the one
  // it was copied from.
  ChainWork work{lib, plan, result};

  // The number of inserts matters to a widening: place 0 of 1 is the last insert, while place 0 of
  // 2 has one after it that must take its stereo form.
  explicit Chain(std::vector<ChainTarget> targets, std::size_t inserts = 1) {
    plan.label = result.label = kLabel;
    plan.inserts.resize(inserts);
    result.targets = std::move(targets);
    // The flags are derived from the targets, as a caller would do it: kind 0 is a track, 1 an
    // instrument track and 2 an aux. An empty list leaves them unset, which is the "no track" case
    // of the place test.
    for (const ChainTarget& t : result.targets) {
      work.has_track = work.has_track || t.kind == 0;
      work.has_instrument_target = work.has_instrument_target || t.kind == 1;
      work.has_aux_target = work.has_aux_target || t.kind == 2;
    }
  }

  // The place is the insert's index in the plan. The bypass lane passed here is empty, so a test
  // that needs one builds its own InsertWork.
  void write(PlannedInsert& insert, Forms& forms, std::size_t place = 0) {
    InsertWork item{insert, place, false, BypassLane{}};
    mm2plugs::write_taught(work, item, forms.forms());
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& [owner, text] : lib.report_pairs) {
      // A line filed under another owner fails here, in whichever test reads the lines, so the
      // tests compare only the texts.
      EXPECT_EQ(owner, kLabel);
      out.push_back(text);
    }
    return out;
  }
  std::vector<std::string> notes_holding(const std::string& words) const {
    std::vector<std::string> out;
    for (const std::string& n : lib.notes)
      if (n.find(words) != std::string::npos) out.push_back(n);
    return out;
  }
};

// The order is name, channels, kind and a last flag. The 0 is the kind that Chain counts as a
// track.
ChainTarget track(int channels, const std::string& name = "Gtr") { return {name, channels, 0, false}; }

// An insert with its own teacher, ready to be written. The 25 bytes of state are the "(25 bytes)"
// in the note of a written plug-in, and the default name gives a placeholder the shown name "Echo
// Box".
PlannedInsert taught(const std::string& key, const std::string& name = "VST3: Echo Box (Acme)") {
  PlannedInsert p;
  p.kind = "TAUGHT";
  p.name = name;
  p.teacher_key = key;
  p.taught = true;
  p.has_key = true;
  p.reaper_state = std::string(25, 'r');
  return p;
}

// A mono audio track that widen_ok lets a plug-in make stereo (0); tests change it for 1 and 2.
void widenable(ChainPlan& plan) {
  // Clearing this one field after the call turns the answer of widen_ok from 0 to 2, which is how
  // the stop texts are reached.
  plan.mono_audio = true;
  plan.has_fader = true;
  plan.volpan = {1.0, 0.0, -1.0, 1.0};
}

// A bypassed plug-in is still written in full, with its flag words and state in the request and
// BYPASSED in the note. It is left out only of the list of written plug-ins.
TEST(TaughtInserts, WrittenPluginIsAskedWithItsNote) {
  Chain c({track(2)});
  Forms f;
  f.states[{2, 0}] = written_as("Echo Box");
  PlannedInsert p = taught("AcmeEcho");
  p.flag_words = {"bypass"};
  p.values_note = "REAPER's state holds 15 values where the plug-in has 12 controls: the last 3 are not written";
  c.write(p, f);

  // On a stereo track one question is enough: once the plain form is found, no widened form is
  // asked for.
  EXPECT_EQ(f.asked, (std::vector<std::pair<int, int>>{{2, 0}}));
  ASSERT_EQ(c.result.requests.size(), 1u);
  const InsertRequest& r = c.result.requests[0];
  EXPECT_EQ(r.kind, "TAUGHT");
  EXPECT_EQ(r.flag_words, (std::set<std::string>{"bypass"}));
  EXPECT_EQ(r.values.at("__shown").data, "Echo Box");
  EXPECT_EQ(r.values.at("__state").data, std::string(40, 's'));
  EXPECT_TRUE(c.result.written_plugins.empty());  // bypassed
  EXPECT_EQ(c.lib.notes, (std::vector<std::string>{
                             kLabel + ": plug-in VST3: Echo Box (Acme) is written as Echo Box in Pro Tools, BYPASSED as "
                                      "in the project, its settings REAPER's own saved state of it (25 bytes) in the "
                                      "form Pro Tools saves that plug-in in (40 bytes)"}));
  // The note about surplus values reaches the user as a report line behind the plug-in's name,
  // apart from the library note, and does not stop the plug-in from being written.
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"plug-in VST3: Echo Box (Acme): " + p.values_note}));
}

// The channel count alone does not decide the width. One channel gives 1 on a plain mono track,
// but 2 on an aux or instrument target, and 2 on a mono track that an earlier insert has already
// made stereo.
TEST(TaughtInserts, WidthTheStateIsTranslatedFor) {
  const struct {
    const char* what;
    std::vector<ChainTarget> targets;
    bool widened_so_far;
    int in_width;
  } cases[] = {
      {"a mono track", {track(1)}, false, 1},
      {"a stereo track", {track(2)}, false, 2},
      {"a mono aux target", {{"Gtr aux", 1, 2, false}}, false, 2},
      {"a mono track after a widening", {track(1)}, true, 2},
      {"an instrument track target", {{"Gtr inst", 1, 1, true}}, false, 2},
  };
  for (const auto& k : cases) {
    Chain c(k.targets);
    c.work.widened_so_far = k.widened_so_far;
    Forms f;
    f.states[{k.in_width, 0}] = written_as("Echo Box");
    PlannedInsert p = taught("AcmeEcho");
    // Needed for the instrument track case: a plug-in that is neither the instrument nor after it
    // is refused there before translation, and nothing would be asked.
    p.instrument = true;
    c.write(p, f);
    ASSERT_FALSE(f.asked.empty()) << k.what;
    // This is the check that proves the width. The count of requests below would also be 1 for a
    // placeholder, which a question at the wrong width would leave behind.
    EXPECT_EQ(f.asked.front(), std::make_pair(k.in_width, 0)) << k.what;
    EXPECT_EQ(c.result.requests.size(), 1u) << k.what;
  }
}

// These refusals concern the place and not the plug-in, so they differ from a failed translation
// in two ways: the state forms are not consulted, and no inactive placeholder is left.
TEST(TaughtInserts, PlaceTestRefusals) {
  const struct {
    const char* what;
    std::vector<ChainTarget> targets;
    std::size_t held;
    bool after_instrument;
    std::string reason;
  } cases[] = {
      {"ten inserts", {track(1)}, 10, false, "a Pro Tools track holds ten inserts"},
      {"written as 2 tracks",
       {track(1, "Gtr L"), track(1, "Gtr R")},
       0,
       false,
       "the track is written as 2 tracks, and the plug-in on each is not the plug-in on their sum"},
      {"ahead of the instrument",
       {{"Gtr inst", 2, 1, true}},
       0,
       false,
       "it sits ahead of the track's instrument, where no sound reaches it"},
      {"no track", {}, 0, false, "the track is not made, or is a MIDI track with no instrument"},
  };
  for (const auto& k : cases) {
    Chain c(k.targets);
    // The limit of ten counts the requests already in the result, so empty ones are enough to fill
    // the track. With 10 held, the next insert is the eleventh.
    for (std::size_t i = 0; i < k.held; ++i) c.result.requests.emplace_back();
    Forms f;
    // Both widths have a state ready, so a refusal here can come only from the place test and not
    // from a missing save.
    f.states[{1, 0}] = f.states[{2, 0}] = written_as("Echo Box");
    PlannedInsert p = taught("AcmeEcho");
    c.write(p, f);
    EXPECT_TRUE(f.asked.empty()) << k.what;  // never translated
    EXPECT_EQ(c.result.requests.size(), k.held) << k.what;  // and no placeholder can stand there either
    EXPECT_EQ(c.lines(), (std::vector<std::string>{"plug-in VST3: Echo Box (Acme): NOT written: " + k.reason}))
        << k.what;
    EXPECT_TRUE(c.lib.notes.empty()) << k.what;
  }
}

TEST(TaughtInserts, NotWrittenGetsAPlaceholder) {
  Chain c({track(1)});
  // With no states given, the translation answers "no save of that width", and that reason must
  // reach the report line word for word.
  Forms f;
  PlannedInsert p = taught("AcmeEcho");
  c.write(p, f);
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"plug-in VST3: Echo Box (Acme): NOT written: no save of that width"}));
  ASSERT_EQ(c.result.requests.size(), 1u);
  EXPECT_EQ(c.result.requests[0].flag_words, (std::set<std::string>{"inactive"}));
  // The placeholder has no Pro Tools name to use, so it takes the project's: "VST3: Echo Box
  // (Acme)" loses its format prefix and its maker and becomes "Echo Box".
  EXPECT_EQ(c.result.requests[0].values.at("__shown").data, "Echo Box");
  EXPECT_EQ(c.notes_holding("INACTIVE placeholder").size(), 1u);
  EXPECT_TRUE(c.result.written_plugins.empty());
}

// An insert with no saved settings can still be made active when the library knows its Pro Tools
// type. A flag of inactive, the switch set to 0 or the maker Avid each turn that off, and the
// insert falls back to a placeholder.
TEST(TaughtInserts, EmptyStateIsActiveInItsOwnIdentityUnlessAvid) {
  const struct {
    const char* key;
    const char* flag;
    const char* empty_active;
    bool active;
  } cases[] = {
      {"AcmeEcho", nullptr, nullptr, true},
      {"AcmeEcho", "inactive", nullptr, false},
      {"AcmeEcho", nullptr, "0", false},
      {"AvidEcho", nullptr, nullptr, false},
  };
  for (const auto& k : cases) {
    const std::string what = std::string(k.key) + (k.flag ? " inactive" : "") + (k.empty_active ? " EMPTYACTIVE=0" : "");
    std::optional<EnvSwitch> env;
    // Set ahead of the write and kept to the end of the loop turn. Cases with a null value leave
    // the environment as it is.
    if (k.empty_active) env.emplace("FALTRIX_EMPTYACTIVE", k.empty_active);
    Chain c({track(1)});
    // The key is split into maker and product: "AcmeEcho" finds the type of Acme and Echo,
    // "AvidEcho" that of Avid and Echo. Both makers have the type, so the Avid case is refused for
    // its maker and not for want of a type.
    for (const char* maker : {"Acme", "Avid"})
      c.lib.types.push_back({maker, "Echo", {testing::native_type("Ech1", 1, 1, "Echo Mono", "com.acme.echo")}});
    // No case is given a state, so the active one rests on the library's type alone.
    Forms f;
    PlannedInsert p = taught(k.key);
    p.empty_state = true;
    p.reaper_state.clear();
    if (k.flag) p.flag_words = {k.flag};
    c.write(p, f);
    ASSERT_EQ(c.result.requests.size(), 1u) << what;
    // Even the inactive request carries the type's name, "Echo Mono", and not the "Echo Box" of
    // the project's name. A known type comes before the name taken from the descriptor.
    EXPECT_EQ(c.result.requests[0].values.at("__shown").data, "Echo Mono") << what;
    if (k.active) {
      EXPECT_TRUE(c.lines().empty()) << what;
      EXPECT_TRUE(c.result.requests[0].flag_words.empty()) << what;
    } else {
      EXPECT_EQ(c.lines(), (std::vector<std::string>{"plug-in VST3: Echo Box (Acme): NOT written: no save of that width"}))
          << what;
      EXPECT_EQ(c.result.requests[0].flag_words, (std::set<std::string>{"inactive"})) << what;
    }
  }
}

TEST(TaughtInserts, ShownNameNotAsciiIsNotWritten) {
  // The two bytes c3 ae are one UTF-8 letter. The escape ends by itself at the t, which is not a
  // hexadecimal digit.
  const std::string shown = "Echo Bo\xc3\xaet";
  const struct {
    const char* what;
    // In the second case the literal is split after \x89, because the c that follows is a
    // hexadecimal digit and would be read as part of the escape.
    std::string descriptor;
    std::size_t requests;  // the placeholder, named in ASCII whatever the project's name
    const char* placeholder;
  } cases[] = {
      {"an ASCII project name", "VST3: Echo Box (Acme)", 1, "Echo Box"},
      {"a project name not ASCII", "VST3: \xc3\x89" "cho Box (Acme)", 1, "cho Box"},
  };
  for (const auto& k : cases) {
    Chain c({track(1)});
    Forms f;
    f.states[{1, 0}] = written_as(shown);
    PlannedInsert p = taught("AcmeEcho", k.descriptor);
    // The refused plug-in must add no "is written as" note, and what other inserts noted earlier
    // must stay. This entry shows that only the new note is missing and the list is not cut back
    // too far.
    c.lib.notes.push_back("a note before");
    c.write(p, f);
    // The name is quoted through repr_os_str, so the expected text follows the same escaping as
    // the program's and is not spelled out by hand.
    EXPECT_EQ(c.lines(), (std::vector<std::string>{"plug-in " + k.descriptor + ": NOT written: its name in Pro Tools, " +
                                                   compat::repr_os_str(shown) +
                                                   ", is not plain ASCII, which a session's plug-in list cannot hold"}))
        << k.what;
    ASSERT_EQ(c.result.requests.size(), k.requests) << k.what;
    for (const InsertRequest& r : c.result.requests) {
      EXPECT_EQ(r.flag_words, (std::set<std::string>{"inactive"})) << k.what;
      // The placeholder's name must itself be ASCII, or it would meet the same refusal. The
      // accented first letter of the project's name is dropped and "cho Box" is left.
      EXPECT_EQ(r.values.at("__shown").data, k.placeholder) << k.what;
    }
    EXPECT_TRUE(c.result.written_plugins.empty()) << k.what;
    EXPECT_TRUE(c.notes_holding("is written as").empty()) << k.what;
    EXPECT_EQ(c.lib.notes.front(), "a note before") << k.what;
    EXPECT_EQ(c.lib.notes.size(), 1 + k.requests) << k.what;  // the placeholder's own note
  }
}

// The one-in two-out form exists and the track may be widened, yet the name rules the plug-in out.
// The name has to be settled before the widening is recorded, or the track would turn stereo for a
// plug-in that is not there.
TEST(TaughtInserts, ShownNameNotAsciiOfAWideningFormLeavesTheTrackMono) {
  Chain c({track(1)}, 2);
  widenable(c.plan);
  Forms f;
  f.states[{1, 2}] = written_as("Wid\xc3\xa9ner");
  PlannedInsert p = taught("AcmeWide");
  c.write(p, f);
  EXPECT_FALSE(p.writer_mark);
  EXPECT_FALSE(c.result.widened);
  // Were this left set, the next insert would be translated for two channels on a track that is
  // still mono.
  EXPECT_FALSE(c.work.widened_so_far);
  EXPECT_TRUE(c.result.written_name.empty());
  // The plan has two inserts and this is the first, so a widening that went through would have
  // left this note.
  EXPECT_TRUE(c.notes_holding("STEREO forms").empty());
}

// The two refusals of the whole chain: the plug-in makes the mono track stereo where widen_ok
// says no step writes that form.
TEST(TaughtInserts, StopTextsOfAWideningNotWritten) {
  const struct {
    const char* what;
    bool line6;
    std::string stop;
  } cases[] = {
      {"refused mono, one-in two-out form", false,
       "plug-in VST3: Amp (Acme) has one input and two outputs in Pro Tools: faltrix may make this "
       "mono track stereo there (its WIDEN rule) in a form the converter does not write here (a "
       "pan, an envelope, a send, a folder)"},
      {"a Line 6 amp", true,
       "plug-in VST3: Amp (Acme) plays STEREO on this mono track (a Line 6 amp): faltrix may make "
       "the track stereo there (its WIDEN rule) in a form the converter does not write here (a "
       "pan, an envelope, a send, a folder)"},
  };
  for (const auto& k : cases) {
    // Each plug-in runs twice, with the widening rule on and off. With it on the whole chain is
    // stopped. With it off the question of widening does not arise and the chain goes on.
    for (const bool widen_off : {false, true}) {
      std::optional<EnvSwitch> env;
      if (widen_off) env.emplace("FALTRIX_WIDEN", "0");
      Chain c({track(1)});
      widenable(c.plan);
      c.plan.mono_audio = false;  // widen_ok answers 2
      Forms f;
      // Only the widened form is given at first, so the ordinary plug-in is refused as mono and
      // the one-in two-out form is what remains.
      f.states[{1, 2}] = written_as("Amp");
      PlannedInsert p = taught(k.line6 ? "PRED:Lin66HLD" : "AcmeAmpp", "VST3: Amp (Acme)");
      if (k.line6) {
        // The key after "PRED:" is the maker and the product joined: "Lin6" and "6HLD" give
        // "Lin66HLD".
        p.predict = true;
        p.pred_maker = "Lin6";
        p.pred_product = "6HLD";
        f.states[{1, 0}] = written_as("Amp");
      }
      c.write(p, f);
      if (widen_off) {
        EXPECT_TRUE(c.result.stop.empty()) << k.what;
        EXPECT_EQ(c.result.requests.size(), 1u) << k.what;  // the mono form, or a placeholder
        EXPECT_EQ(f.asked, (std::vector<std::pair<int, int>>{{1, 0}})) << k.what;
      } else {
        EXPECT_EQ(c.result.stop, k.stop) << k.what;
        // A stop refuses the chain as a whole, so this insert must leave neither a request nor a
        // report line of its own behind.
        EXPECT_TRUE(c.result.requests.empty()) << k.what;
        EXPECT_TRUE(c.lines().empty()) << k.what;
      }
    }
  }
}

// The same widening is written once with an insert after it and once as the last of the chain. The
// track becomes stereo both times, but only the first case has later inserts that must change
// their form.
TEST(TaughtInserts, OneInTwoOutFormMakesTheTrackStereo) {
  for (const bool last : {false, true}) {
    Chain c({track(1)}, 2);
    widenable(c.plan);
    Forms f;
    f.states[{1, 2}] = written_as("Widener");
    f.states[{2, 0}] = written_as("Echo Box");
    PlannedInsert wide = taught("AcmeWide", "VST3: Widener (Acme)");
    PlannedInsert after = taught("AcmeEcho");
    // Of two inserts, place 1 is the last and place 0 has one behind it.
    c.write(wide, f, last ? 1 : 0);
    EXPECT_FALSE(wide.writer_mark);
    EXPECT_TRUE(c.result.widened);
    // The name recorded is that of the target, "Gtr", and not the label of the chain.
    EXPECT_EQ(c.result.written_name, "Gtr");
    ASSERT_EQ(c.result.requests.size(), 1u);
    // The plug-in that widens takes a mono input, so it does not carry the mark itself. Only the
    // insert after it, which is fed two channels, does.
    EXPECT_FALSE(c.result.requests[0].values.contains("__chain2"));
    EXPECT_EQ(c.notes_holding("STEREO forms"),
              last ? std::vector<std::string>{}
                   : std::vector<std::string>{kLabel + ": the inserts after plug-in VST3: Widener (Acme) are written "
                                                       "in their STEREO forms, as Pro Tools holds a chain that a "
                                                       "mono-in stereo-out plug-in makes stereo partway"});
    // Nothing follows the last insert, so the flag that later inserts read stays clear although
    // the result counts as widened.
    EXPECT_EQ(c.work.widened_so_far, !last);
    if (last) continue;
    // Drops the questions asked for the first plug-in, so the next check sees those of the second
    // alone. It must ask for {2, 0} although the target is still listed with one channel.
    f.asked.clear();
    c.write(after, f, 1);
    EXPECT_EQ(f.asked, (std::vector<std::pair<int, int>>{{2, 0}}));
    ASSERT_EQ(c.result.requests.size(), 2u);
    EXPECT_TRUE(c.result.requests[1].values.at("__chain2").truthy());
    EXPECT_EQ(c.result.written_plugins, (std::vector<std::string>{"VST3: Widener (Acme)", "VST3: Echo Box (Acme)"}));
  }
}

// When the strip's pan rules out widening, a mono build by the same maker is the next choice. If
// that fails too, the line gives the pan as the reason and mentions the mono build only if it was
// really tried.
TEST(TaughtInserts, WideningRefusedLeavesWidenOkReasonOrTheMonoBuild) {
  const std::string panned =
      "it makes a mono track stereo, and the track is panned or in another pan mode: the two knobs of such a strip "
      "were read hard left and right only";
  const struct {
    const char* what;
    bool mono_written;
    bool mono_tried;
    const char* monosib;
    std::string line;  // empty: written as the mono build
    int mono_calls;
  } cases[] = {
      {"widen_ok's reason", false, false, nullptr, "plug-in VST3: Amp (Acme): NOT written: " + panned, 1},
      {"the mono build refused", false, true, nullptr,
       "plug-in VST3: Amp (Acme): NOT written: " + panned + "; its maker's mono build not written either", 1},
      {"the mono build written", true, true, nullptr, "", 1},
      {"MONOSIB off", true, true, "0", "plug-in VST3: Amp (Acme): NOT written: " + panned, 0},
  };
  for (const auto& k : cases) {
    std::optional<EnvSwitch> env;
    if (k.monosib) env.emplace("FALTRIX_MONOSIB", k.monosib);
    Chain c({track(1)});
    widenable(c.plan);
    c.plan.fader_flag = 1;
    c.plan.pan_mode = 5;  // widen_ok answers 1
    // Only the widened form is offered, so the plug-in fails as mono, is found as one-in two-out,
    // and is then held back by the strip's pan.
    Forms f;
    f.states[{1, 2}] = written_as("Amp");
    // The refusal text is handed in for the first case too, where tried is false. Its absence from
    // that case's line shows that the flag, and not the text, decides whether it is added.
    f.mono = k.mono_written ? written_as("Amp Mono")
                            : StateResult::not_written("its maker's mono build not written either");
    f.mono_tried = k.mono_tried;
    PlannedInsert p = taught("AcmeAmpp", "VST3: Amp (Acme)");
    c.write(p, f);
    // With the switch at 0 the build is not asked for at all: a mono build that would have been
    // written stays unused and the count is 0.
    EXPECT_EQ(f.mono_calls, k.mono_calls) << k.what;
    EXPECT_FALSE(c.result.widened) << k.what;
    EXPECT_FALSE(p.writer_mark) << k.what;
    ASSERT_EQ(c.result.requests.size(), 1u) << k.what;
    if (k.line.empty()) {
      EXPECT_TRUE(c.lines().empty()) << k.what;
      EXPECT_EQ(c.result.requests[0].values.at("__shown").data, "Amp Mono") << k.what;
    } else {
      EXPECT_EQ(c.lines(), std::vector<std::string>{k.line}) << k.what;
      EXPECT_EQ(c.result.requests[0].flag_words, (std::set<std::string>{"inactive"})) << k.what;
    }
  }
}

// The result names an instrument only if the plug-in is one and the chain has an instrument track
// target. In the other cases the plug-in is still written, as the request count shows.
TEST(TaughtInserts, InstrumentOfTheResult) {
  const struct {
    const char* what;
    std::vector<ChainTarget> targets;
    bool instrument;
    std::string wanted;
  } cases[] = {
      {"the instrument on its instrument track", {{"Synth inst", 2, 1, true}}, true, "Serum"},
      {"no instrument track target", {track(2)}, true, ""},
      {"a plug-in after the instrument", {{"Synth inst", 2, 1, true}}, false, ""},
  };
  for (const auto& k : cases) {
    Chain c(k.targets);
    Forms f;
    f.states[{2, 0}] = written_as("Serum");
    PlannedInsert p = taught("XfsXXfsS", "VSTi: Serum (Xfer Records)");
    p.instrument = k.instrument;
    // Without this the third case would be refused as sitting ahead of the instrument, and the
    // empty name would prove nothing.
    p.after_instrument = !k.instrument;
    c.write(p, f);
    EXPECT_EQ(c.result.instrument, k.wanted) << k.what;
    ASSERT_EQ(c.result.requests.size(), 1u) << k.what;
  }
  // The first instrument stays the result's.
  Chain c({{"Synth inst", 2, 1, true}}, 2);
  Forms f;
  f.states[{2, 0}] = written_as("Serum");
  PlannedInsert first = taught("XfsXXfsS", "VSTi: Serum (Xfer Records)");
  first.instrument = true;
  c.write(first, f);
  // Changes the answer for the same width, so the second plug-in would bring another name if the
  // first were overwritten.
  f.states[{2, 0}] = written_as("Vital");
  PlannedInsert second = taught("VitlVitl", "VSTi: Vital (Vital Audio)");
  second.instrument = true;
  c.write(second, f, 1);
  EXPECT_EQ(c.result.instrument, "Serum");
}

// The lateness is the measured delay less the 16383 samples Pro Tools makes up: 23139 - 16383 =
// 6756 samples, and 6756 / 48000 is 0.14 s. For the delay that varies, 31931 and 132575 give 15548
// and 116192 samples, or 0.32 and 2.42 s.
TEST(TaughtInserts, LatencyLines) {
  const std::string mid =
      "; Pro Tools makes up 16383 of a plug-in's delay and REAPER all of it, so in Pro Tools this track plays ";
  const std::string several =
      "plug-in VST3: Echo Box (Acme): it delays the sound by an amount that depends on its settings (31,931 and "
      "132,575 samples measured at 48 kHz)" +
      mid + "LATE against the others (15548 to 116192 samples, 0.32 to 2.42 s, at the settings measured";
  const std::string one = "plug-in VST3: Echo Box (Acme): it delays the sound 23139 samples (measured at 48 kHz)" + mid +
                          "6756 samples (0.14 s)";
  // At another session rate the sample counts are not converted. The line keeps the figures for 48
  // kHz and says that this rate was not measured.
  const std::string at44 = "this session runs at 44100 Hz, at which the delay was not measured";
  const struct {
    const char* key;
    // A bypassed plug-in gets no latency line at any rate tried here, while one flagged inactive
    // still gets its line.
    const char* flag;
    double rate;
    std::string line;  // empty: none
  } cases[] = {
      {"iZtpZ7K0", nullptr, 48000, several + ")"},
      {"iZtpZ7K0", "bypass", 48000, ""},
      {"iZtpZ7K0", "inactive", 48000, several + ")"},
      {"iZtpZ7K0", nullptr, 44100, several + ", at 48 kHz; " + at44 + ")"},
      {"iZtpZ7P0", nullptr, 48000, one + " LATE against the others"},
      {"iZtpZ7P0", nullptr, 44100, one + " at 48 kHz LATE against the others (" + at44 + ")"},
      {"iZtpZ7P0", "bypass", 96000, ""},
      {"iZtpZn7O", nullptr, 48000,
       "plug-in VST3: Echo Box (Acme): it delays the sound 26623 samples (measured at 48 kHz)" + mid +
           "10240 samples (0.21 s) LATE against the others"},
      {"AcmeEcho", nullptr, 48000, ""},
  };
  for (const auto& k : cases) {
    const std::string what = std::string(k.key) + " " + (k.flag ? k.flag : "-") + " " + std::to_string(k.rate);
    Chain c({track(2)});
    // The session's rate is read from the library, so it has to be set before the write.
    c.lib.rate = k.rate;
    Forms f;
    f.states[{2, 0}] = written_as("Echo Box");
    PlannedInsert p = taught(k.key);
    if (k.flag) p.flag_words = {k.flag};
    c.write(p, f);
    EXPECT_EQ(c.lines(), k.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.line}) << what;
    if (!k.line.empty()) {
      // Grades are kept by the index of the report line. The latency line is the only one here, so
      // its grade is found under 0.
      ASSERT_EQ(c.lib.report_grades.count(0), 1u) << what;
      EXPECT_EQ(c.lib.report_grades.at(0), "differently") << what;
    }
  }
}

// The library notes that say what a predicted plug-in rests on (each case's notes holding
// "PREDICTED" or "performance controls").
TEST(TaughtInserts, IdentityNotes) {
  // Fills in a whole prediction read from the live list. The cases then change only the fields
  // they are about, so a difference between two notes can be traced to those fields.
  const auto predicted = [](PlannedInsert& p) {
    p.teacher_key = "PRED:AcmeEcho";
    p.predict = true;
    p.pred_made = true;
    p.pred_maker = "Acme";
    p.pred_product = "Echo";
    p.pred_type_name = "Echo Box";
    // The form joins the maker, the product and the code of the type: Acme, Echo and EcB2.
    p.pred_form = "AcmeEchoEcB2";
    p.pred_source = "live";
  };
  const std::string head = kLabel + ": plug-in VST3: Echo Box (Acme)";
  const std::string type_read =
      " is PREDICTED: no Pro Tools save of it was read. Its Pro Tools type (AcmeEchoEcB2, named Echo Box) read from ";
  const struct {
    const char* what;
    int width;
    // Runs on an insert already built by taught(), so a case that changes nothing shows the
    // plug-in with its own teacher, which gets none of these notes.
    std::function<void(PlannedInsert&)> change;
    std::vector<std::string> notes;
  } cases[] = {
      {"a guessed identity: the GUESSED note only", 2,
       [&](PlannedInsert& p) {
         predicted(p);
         p.pred_source = "guess";
         p.pred_note = "its VST2 chunk";
       },
       {head + " is PREDICTED and its Pro Tools identity GUESSED: no Pro Tools save of it was read and no list of Pro "
               "Tools plug-ins holds it. Written as AcmeEcho (Echo Box); its settings REAPER's own (its VST2 chunk). If "
               "the Pro Tools that opens the session has no plug-in of these codes, Pro Tools says so as it opens the "
               "session and keeps the insert inactive (the audio passes through it unchanged). Not yet opened in Pro "
               "Tools"}},
      {"a CLAP prediction in Line 6's frame", 2,
       [&](PlannedInsert& p) {
         predicted(p);
         // The prediction's note speaks of a VST2 chunk, but the expected text says "CLAP state"
         // in both places: for a CLAP prediction the wording is exchanged as the note is made.
         p.clap_predicted = true;
         p.pred_note = "a VST2 chunk in Line 6's frame, as its VST2 chunk holds it";
       },
       {head + type_read +
        "Pro Tools' own plug-in list on this computer; its settings REAPER's own (a CLAP state in Line 6's frame, as "
        "its CLAP state holds it) in the form Pro Tools holds this maker's other plug-ins in. This form was opened in "
        "Pro Tools and measured against REAPER's render (run 613: Line 6's plug-ins within 0.01 dB)"}},
      {"a type from the carried table, not yet opened", 2,
       [&](PlannedInsert& p) {
         predicted(p);
         p.pred_source = "table";
         p.pred_note = "its VST2 chunk";
       },
       {head + type_read +
        "the table of Pro Tools plug-in types quorvel carries; its settings REAPER's own (its VST2 chunk) in the form "
        "Pro Tools holds this maker's other plug-ins in. Not yet opened in Pro Tools"}},
      {"a width predicted for this mono track", 1,
       [](PlannedInsert& p) {
         // Here the plug-in has its own teacher and only the form for this width is predicted, so
         // predict stays unset and the note names the widths that were held.
         p.width_predicted = true;
         p.held_widths = "2 in 2 out";
         p.predicted_type = "Echo Box Mono";
         p.type_source = "table";
       },
       {head + " is PREDICTED on this mono track: no Pro Tools save read holds it so (it holds: 2 in 2 out); its Pro "
               "Tools type (Echo Box Mono) read from the table of Pro Tools plug-in types quorvel carries (this "
               "computer's Pro Tools list does not hold it), its settings in the form Pro Tools holds for the width "
               "that is known. Not yet opened in Pro Tools in this form"}},
      {"Arturia's Analog Lab", 2, [](PlannedInsert& p) { p.teacher_key = "ArtuAla2"; },
       {head + ": its performance controls (Master, Part 1 and Part 2 parameters, Macros 1 to 4) are set as the "
               "preset in the project holds them; a Pro Tools copy of this sound can hold other values for them, "
               "which REAPER's data does not carry"}},
      {"a taught plug-in of its own teacher", 2, [](PlannedInsert&) {}, {}},
  };
  for (const auto& k : cases) {
    Chain c({track(k.width)});
    Forms f;
    f.states[{k.width, 0}] = written_as("Echo Box");
    PlannedInsert p = taught("AcmeEcho");
    k.change(p);
    c.write(p, f);
    // Notes about performance controls are gathered after the predicted ones, so the list follows
    // this search and not the order in which the library received them.
    std::vector<std::string> notes = c.notes_holding("PREDICTED");
    for (const std::string& n : c.notes_holding("performance controls")) notes.push_back(n);
    EXPECT_EQ(notes, k.notes) << k.what;
    // The identity note comes in addition to the ordinary note of a written plug-in and must
    // neither replace nor repeat it.
    EXPECT_EQ(c.notes_holding("is written as Echo Box in Pro Tools").size(), 1u) << k.what;
  }
}

// The 6.02 dB follows from the averaging: with one input silent the mean of the two is half the
// signal, and 20 log10(0.5) is -6.02. The line is due only where the plug-in is active, the track
// mono and pin 2 unconnected.
TEST(TaughtInserts, HelixStadiumFedOneChannel) {
  const struct {
    const char* what;
    const char* key;
    int width;
    bool header;
    const char* flag;
    bool line;
  } cases[] = {
      {"predicted, on a mono track", "PRED:Lin66SAX", 1, true, nullptr, true},
      {"taught, on a mono track", "Lin66SAX", 1, true, nullptr, true},
      {"on a stereo track", "Lin66SAX", 2, true, nullptr, false},
      {"its pin 2 connected", "Lin66SAX", 1, false, nullptr, false},
      {"bypassed", "Lin66SAX", 1, true, "bypass", false},
  };
  for (const auto& k : cases) {
    Chain c({track(k.width)});
    Forms f;
    f.states[{k.width, 0}] = written_as("Helix Stadium Native");
    PlannedInsert p = taught(k.key, "VST3: Helix Stadium Native (Line 6)");
    // Set, this is the case where input pin 2 is connected to nothing. The case named for a
    // connected pin clears it and expects no line.
    p.reaper_header = k.header;
    if (k.flag) p.flag_words = {k.flag};
    c.write(p, f);
    EXPECT_EQ(c.lines(),
              k.line ? std::vector<std::string>{"plug-in VST3: Helix Stadium Native (Line 6): REAPER feeds it track "
                                                "channel 1 only (its input pin 2 is connected to nothing) and Helix "
                                                "Stadium Native averages its two inputs, so in the project it plays "
                                                "6.02 dB below the Pro Tools mono insert written here (measured), and "
                                                "what follows it in the chain is driven that much harder here. Not "
                                                "compensated"}
                     : std::vector<std::string>{})
        << k.what;
    if (k.line) {
      EXPECT_EQ(c.lib.report_grades.at(0), "differently") << k.what;
    }
  }
}

// The request carries the Master Bypass lane of the plug-in's Bypass envelope, and a plug-in
// whose detector hears a key asks for it, with no line of its own to replace.
TEST(TaughtInserts, BypassLaneAndKeyOfTheRequest) {
  Chain c({track(2)});
  c.result.number = 3;
  // Two requests stand ahead, so the new one lands at index 2. That index must go into the key
  // request as well, since the key is matched to its insert by it.
  c.result.requests.resize(2);
  Forms f;
  f.states[{2, 0}] = written_as("Echo Box");
  PlannedInsert p = taught("AcmeEcho");
  p.key_wanted = true;
  p.key_kind = 2;
  p.key_channel = 3;
  BypassLane bypass;
  bypass.present = 1;
  bypass.lane.name = "Master Bypass";
  bypass.switches = 2;
  // Built by hand because Chain::write passes an empty bypass lane.
  InsertWork item{p, 2, false, bypass};
  mm2plugs::write_taught(c.work, item, f.forms());
  ASSERT_EQ(c.result.requests.size(), 3u);
  const PlugValue& lanes = c.result.requests[2].values.at("__lanes");
  ASSERT_EQ(lanes.lanes.size(), 1u);
  EXPECT_EQ(lanes.lanes[0].name, "Master Bypass");
  EXPECT_EQ(c.notes_holding("its Bypass envelope").size(), 1u);
  ASSERT_EQ(c.result.key_wants.size(), 1u);
  const KeyWant& k = c.result.key_wants[0];
  // The number comes from the result, set to 3 above. It happens to equal the key channel checked
  // below, so a mix-up of the two would not show here.
  EXPECT_EQ(k.number, 3);
  EXPECT_EQ(k.plugin, p.name);
  EXPECT_EQ(k.kind, "TAUGHT");
  EXPECT_EQ(k.key_channel, 3);
  EXPECT_EQ(k.line_index, -1);
  EXPECT_EQ(k.request_index, 2);
  EXPECT_EQ(k.teacher_key, "AcmeEcho");
}

// Trim is given its setting as a gain, so the sentence that calls the settings REAPER's own saved
// state, which an ordinary taught plug-in gets, must not appear among its notes.
TEST(TaughtInserts, TrimGetsTheFrameLinesOnly) {
  Chain c({track(2)});
  Forms f;
  f.states[{2, 0}] = written_as("Trim", std::string(84, 't'));
  PlannedInsert p = taught("DigiTrim", "JS: Volume Adjustment");
  p.gain_given = true;
  p.gain_db = -3.25;
  p.gain_word = "wxyz";
  c.write(p, f);
  ASSERT_EQ(c.result.requests.size(), 1u);
  EXPECT_EQ(c.result.requests[0].values.at("__shown").data, "Trim");
  EXPECT_TRUE(c.notes_holding("in the form Pro Tools saves that plug-in in").empty());
}

// A result that counts as written but has no state is a broken promise of the state form and not a
// refusal. It must leave the call as an exception and not turn into a placeholder.
TEST(TaughtInserts, WrittenResultWithoutItsStateEndsTheCall) {
  Chain c({track(2)});
  Forms f;
  PlugDict shown_only;
  shown_only.set("__shown", PlugValue::of_text("Echo Box"));
  f.states[{2, 0}] = StateResult(shown_only);
  PlannedInsert p = taught("AcmeEcho");
  try {
    c.write(p, f);
    // FAIL returns from the test and throws nothing by default, so the handler below does not take
    // it for the expected exception.
    FAIL() << "no throw";
  } catch (const ex::Crash& e) {
    EXPECT_EQ(e.message, "KeyError: '__state'");
  }
}

// Through the program's own forms: the place test comes before any translation.
TEST(TaughtInserts, ProgramFormsAfterTheTenthInsert) {
  // The overload without a forms argument is used here, so no fake stands between the test and the
  // program's own translation.
  Chain c({track(1)});
  c.result.requests.resize(10);
  PlannedInsert p = taught("AcmeEcho");
  InsertWork item{p, 0, false, BypassLane{}};
  mm2plugs::write_taught(c.work, item);
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"plug-in VST3: Echo Box (Acme): NOT written: a Pro Tools track holds "
                                                 "ten inserts"}));
  // Still ten: the refused insert gets no placeholder, since that would itself be an eleventh
  // insert.
  EXPECT_EQ(c.result.requests.size(), 10u);
}

}  // namespace
}  // namespace korrin
