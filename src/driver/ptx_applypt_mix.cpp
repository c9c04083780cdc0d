// The mix elements: planners, the tracks written, the requests and their step records.
#include "driver/ptx_applypt_mix.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/ptx_layertracks.h"
#include "mix/ptx_automaster.h"
#include "midi/ptx_midilib_write.h"
#include "automation/ptx_autoplan.h"
#include "routing/ptx_masterpan.h"
#include "mix/ptx_panlaw.h"
#include "mix/ptx_mmfader.h"
#include "mix/ptx_mmmix.h"
#include "mix/ptx_setmix.h"
#include "mix/ptx_setmute.h"
#include "mix/ptx_staticmix.h"
#include "plugins/ptx_mm2plugs_library.h"
#include "plugins/ptx_mm2plugs_master.h"
#include "routing/ptx_mm2sends.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_notes.h"
#include "session/ptx_setstrip.h"
#include "record/ptx_steplist.h"
#include "tempo/ptx_mmmarkers_notes.h"
#include "tracks/ptx_addmaster.h"

namespace korrin {

namespace {

// What the automation plan decides of the static mix: a track's mute state at the session
// start and the mix values that go with its lanes, and the tracks whose balance the sends
// element builds. When the plan cannot be made, the static values stand.
struct AutomationMix {
  bool planned = false;
  std::map<std::string, bool> mutes;
  std::map<std::string, setmix::MixRequest> values;
  std::set<std::string> balanced;
};

AutomationMix automation_mix(const PassRecords& pass) {
  AutomationMix out;
  AutoPlan plan;
  std::string error;
  if (!mm2auto::auto_plan(pass.model, pass.session, pass.result, plan, error, true)) return out;
  out.planned = true;
  for (const auto& [name, lanes] : plan.lanes) out.mutes[name] = lanes.start_muted;
  for (const auto& [name, mix] : plan.mixes)
    out.values[name] = setmix::MixRequest{
        name,
        {mix.has_fader, mix.has_pan, mix.has_left_knob, mix.has_right_knob},
        {mix.level, mix.pan, mix.left_knob, mix.right_knob}};
  out.balanced = plan.built_by_sends;
  return out;
}

// The sends plan as the pass stands; false when it cannot be had or its error voids it.
bool sends_plan(const PassRecords& pass, SendsPlan& plan) {
  sysutil::TimedStage stage("mm2sends:sends_names");
  std::string error;
  return mm2sends::plan_at(pass.model, pass.result, pass.session, plan, error) &&
         plan.error.empty();
}

// The project tracks that take receives and that the sends plan makes into aux tracks (or
// names as not made): their mutes are the sends element's, which writes an aux track's mute
// when it makes the track.
std::set<std::string> receiving_tracks(const PassRecords& pass) {
  SendsPlan plan;
  if (!sends_plan(pass, plan)) return {};
  return plan.aux_names;
}

// The label of every project track that the sends element makes into an aux track of its own
// name, as the strips planner begins its entries ("track N 'name'"). The strips step runs
// before those tracks exist, and the strip writer knows the strips of audio tracks only.
std::vector<std::string> aux_track_labels(const PassRecords& pass) {
  SendsPlan plan;
  if (!sends_plan(pass, plan)) return {};
  std::vector<std::string> labels;
  for (const AuxEntry& aux : plan.aux_tracks)
    if (!aux.separate_aux && !aux.key_aux && aux.track_number > 0) labels.push_back(aux.label);
  return labels;
}

// Why a strip's settings are not in the session when the MIDI element makes the track: it
// makes MIDI and instrument tracks after this step, and the strip writer knows the strips of
// audio tracks only.
constexpr const char* kMidiStrip =
    "a MIDI track, which the MIDI element makes after the strips are written; where a MIDI "
    "track's strip keeps these settings was not taught";
constexpr const char* kInstrumentStrip =
    "an instrument track, which the MIDI element makes after the strips are written; where an "
    "instrument track's strip keeps these settings was not taught";

// The project track number a strips planner's text begins with ("track 3 'Pad': ..."); 0 when
// it begins with none.
std::uint32_t track_number_of(const std::string& text) {
  constexpr std::string_view kTrack = "track ";
  if (text.compare(0, kTrack.size(), kTrack) != 0) return 0;
  std::uint64_t n = 0;
  std::size_t at = kTrack.size();
  for (; at < text.size() && at < kTrack.size() + 9 && text[at] >= '0' && text[at] <= '9'; ++at)
    n = n * 10 + static_cast<std::uint64_t>(text[at] - '0');
  return at < text.size() && text[at] == ' ' ? static_cast<std::uint32_t>(n) : 0;
}

// Whether the strips planner's entry is of one of the labelled tracks.
bool entry_of(const std::string& entry, const std::vector<std::string>& labels) {
  for (const std::string& label : labels)
    if (entry.size() > label.size() + 1 && entry.compare(0, label.size(), label) == 0 &&
        entry.compare(label.size(), 2, ": ") == 0)
      return true;
  return false;
}

template <typename Step>
bool run_step(PassRecords& pass, const char* name, Step step) {
  try {
    step();
  } catch (const ex::Refuse& e) {
    pass.error = std::string(name) + ": " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    pass.error = std::string(name) + ": " + e.message;
    return false;
  }
  return true;
}

// The fader records of the project's tracks, each track written as a layer structure replaced
// by one record for each of its tracks, and each further written track of a project track
// added after it.
std::vector<mmfader::TrackFader> expanded(const std::vector<mmfader::TrackFader>& tracks,
                                          const mm2ptx::ClipResult& result) {
  std::vector<mmfader::TrackFader> out;
  for (const mmfader::TrackFader& record : tracks) {
    const LayerTrack* layer = find_layer_track(record.name);
    if (layer != nullptr) {
      if (layer->members.empty()) {
        out.push_back(record);
        continue;
      }
      bool first = true;
      for (const auto& [member, width] : layer->members) {
        (void)width;
        mmfader::TrackFader copy = record;
        copy.name = member;
        copy.label = record.label + (first ? ", its own items as track " : ", layer track ") +
                     compat::repr_os_str(member);
        copy.volume = 1.0;
        copy.pan = 0.0;
        copy.left_knob = -1.0;
        copy.right_knob = 1.0;
        copy.layer = true;
        const auto side = layer->sides.find(member);
        copy.leg = side == layer->sides.end() ? 0 : side->second;
        if (!(record.has_pan_mode && record.pan_mode == 6)) {
          copy.has_pan_mode = true;
          copy.pan_mode = 3;
        }
        out.push_back(std::move(copy));
        first = false;
      }
      continue;
    }
    out.push_back(record);
    for (const mm2ptx::WrittenTrack& written : result.written_tracks) {
      if (written.parent != record.name) continue;
      mmfader::TrackFader copy = record;
      copy.name = written.name;
      copy.label = record.label + ", layer track " + compat::repr_os_str(written.name);
      copy.leg = written.side;
      out.push_back(std::move(copy));
    }
  }
  return out;
}

}  // namespace

bool write_mutes(PassRecords& pass) {
  std::vector<mmmix::TrackMute> mutes;
  std::string error;
  if (!mmmix::track_mutes_cached(pass.model, mutes, error)) {
    pass.notes.push_back("Track mutes NOT WRITTEN: " + error);
    return true;
  }
  const TrackWidths written = track_widths_from_steps(pass.result);
  const AutomationMix automation = automation_mix(pass);
  for (mmmix::TrackMute& mute : mutes) {
    const auto planned = automation.mutes.find(mute.name);
    if (planned != automation.mutes.end()) mute.muted = planned->second;
  }
  const std::set<std::string> receiving = receiving_tracks(pass);
  // The MIDI element mutes the MIDI and instrument tracks it makes, after this element.
  const std::map<std::uint32_t, bool> midi =
      midilib::planned_track_numbers(pass.model, pass.result, pass.opts);
  std::vector<setmute::MuteRequest> requests;
  std::vector<std::string> args;
  std::uint32_t number = 0;
  for (const mmmix::TrackMute& mute : mutes) {
    ++number;
    // A mute that is not read costs that mute alone: the track is written as not muted. The
    // MIDI element names the mute of a track it writes.
    if (!mute.unread.empty() && midi.count(number) == 0)
      pass.notes.push_back("Track mute NOT WRITTEN (track " + compat::repr_os_str(mute.name) +
                           "): " + mute.unread + ": the track is written as not muted");
    if (!mute.muted) continue;
    if (written.count(mute.name) != 0) {
      requests.push_back({mute.name, true});
      args.push_back(plain_arg(mute.name + "=on"));
      for (const mm2ptx::WrittenTrack& further : pass.result.written_tracks) {
        if (further.parent != mute.name) continue;
        requests.push_back({further.name, true});
        args.push_back(plain_arg(further.name + "=on"));
      }
    } else if (receiving.count(mute.name) == 0 && midi.count(number) == 0) {
      // The track's label, with its number, files the note under the track in the report.
      pass.notes.push_back("Track mute NOT WRITTEN (" + note_track_label(number, mute.name) +
                           "): the project mutes it, and the session has no track of that name");
    }
  }
  if (requests.empty()) return true;
  std::vector<std::string> log;
  if (!run_step(pass, "setmute", [&] { pass.session = setmute::run(pass.session, requests, log); }))
    return false;
  pass.result.steps.push_back({"setmute.py", args});
  pass.notes.push_back("Track mutes: " + std::to_string(requests.size()) + " track(s) muted");
  return true;
}

bool write_faders(PassRecords& pass) {
  const TrackWidths written = track_widths_from_steps(pass.result);
  const AutomationMix automation = automation_mix(pass);
  mmfader::FaderFacts facts;
  std::string error;
  if (!mmfader::read_tracks_cached(pass.model, facts, error)) {
    pass.notes.push_back("Track faders and pans NOT WRITTEN: " + error);
    return true;
  }
  std::vector<setmix::MixRequest> requests;
  std::vector<std::string> args;
  std::set<std::string> receiving;
  bool receiving_read = false;
  // A value that is not read costs that value alone: the rest of the track's mix is written,
  // on every track made for it (its layer or aux track too), and the value is named once.
  for (const mmfader::TrackFader& record : facts.tracks) {
    if (record.unread.empty()) continue;
    bool made = written.count(record.name) != 0 || find_layer_track(record.name) != nullptr;
    for (const mm2ptx::WrittenTrack& track : pass.result.written_tracks)
      made = made || track.parent == record.name;
    if (!made && !receiving_read) {
      receiving = receiving_tracks(pass);
      receiving_read = true;
    }
    if (made || receiving.count(record.name) != 0)
      pass.notes.push_back("Mix NOT WRITTEN (" + record.label + ": " + record.unread +
                           ": that value is written as a new track has it)");
  }
  for (mmfader::TrackFader& record : expanded(facts.tracks, pass.result)) {
    const auto width = written.find(record.name);
    if (!record.own_pan_law.empty()) {
      // The aux tracks the sends element makes play under the project's law as well.
      if (width == written.end() && !receiving_read) {
        receiving = receiving_tracks(pass);
        receiving_read = true;
      }
      if (width != written.end() || receiving.count(record.name) != 0) {
        double gain = 0;
        const std::string law = compat::parse_finite_float(record.own_pan_law, gain)
                                    ? record.own_pan_law + ", " + db_text(gain) + " at the center"
                                    : record.own_pan_law;
        pass.notes.push_back("Mix NOT WRITTEN (" + record.label + ": its own pan law (" + law +
                             "; -1 is the project's): a Pro Tools session has one pan depth for "
                             "all its tracks, so the track is written at the project's pan law (" +
                             db_text(facts.pan_law) + " at the center))");
      }
    }
    if (width == written.end()) continue;
    record.channels = static_cast<std::int32_t>(width->second);
    const StaticMix mix = static_pan_fader(record, facts.pan_law, facts.pan_law_flags);
    setmix::MixRequest request{record.name,
                               {mix.has_fader, mix.has_pan, mix.has_left_knob, mix.has_right_knob},
                               {mix.level, mix.pan, mix.left_knob, mix.right_knob}};
    const auto planned = automation.values.find(record.name);
    if (planned != automation.values.end()) {
      request.set = planned->second.set;
      request.values = planned->second.values;
    }
    for (const std::string& note : mix.notes) pass.notes.push_back("NOTE (mix): " + note);
    const bool balanced = automation.balanced.count(record.name) != 0;
    for (const std::string& text : mix.unwritten) {
      if (balanced && text.find(kSidesBuiltWhereItCan) != std::string::npos) continue;
      pass.notes.push_back("Mix NOT WRITTEN (" + text + ")");
    }
    if (!mix.refusal.empty()) {
      pass.notes.push_back("Track fader and pan NOT WRITTEN: the track's fader and pan cannot be "
                           "written (" + mix.refusal + ")");
      continue;
    }
    if (!(request.set[0] || request.set[1] || request.set[2] || request.set[3])) continue;
    args.push_back(plain_arg(setmix::argument(request)));
    requests.push_back(std::move(request));
  }
  if (requests.empty()) return true;
  std::vector<std::string> log;
  if (!run_step(pass, "setmix", [&] { pass.session = setmix::run(pass.session, requests, log); }))
    return false;
  pass.result.steps.push_back({"setmix.py", args});
  pass.notes.push_back("Track faders and pans: " + std::to_string(requests.size()) +
                       " track(s) set");
  return true;
}

bool write_track_strips(PassRecords& pass) {
  std::set<std::string> written;
  for (const auto& [name, width] : track_widths_from_steps(pass.result)) written.insert(name);
  std::map<std::string, std::vector<std::string>> further;
  for (const mm2ptx::WrittenTrack& track : pass.result.written_tracks)
    further[track.parent].push_back(track.name);
  // The track comments come from the project notes plan; without it nothing is written.
  NotesPlan notes_plan;
  std::string error;
  if (!mmmarkers::plan_notes(pass.model, notes_plan, error)) {
    pass.notes.push_back("Track strips NOT WRITTEN: " + error);
    return true;
  }
  mmmix::StripPlan plan;
  if (!mmmix::track_strips(pass.model, written, notes_plan.track_comments, plan, error,
                           further)) {
    pass.notes.push_back("Track strips NOT WRITTEN: " + error);
    return true;
  }
  // The tracks whose settings are not written: the planner's notes on how a setting of theirs
  // is written (the nearest height or colour, one solo) would name what the session lacks.
  std::set<std::uint32_t> unwritten;
  for (const std::string& entry : plan.not_written) unwritten.insert(track_number_of(entry));
  for (const std::string& note : plan.notes) {
    const std::uint32_t number = track_number_of(note);
    if (number != 0 && unwritten.count(number) != 0 && note.find("written as ") != std::string::npos)
      continue;
    const bool differs = (note.find(": track height ") != std::string::npos &&
                          note.find("written as the nearest, ") != std::string::npos) ||
                         note.find("not one of Pro Tools' 69 track colors, written as the "
                                   "nearest by eye") != std::string::npos;
    pass.notes.push_back("NOTE (strips): " + (differs ? tag_note(note, kNoteDifferently) : note));
  }
  for (const std::string& entry : plan.unread)
    pass.notes.push_back("Track strip NOT WRITTEN (" + entry + "): that setting is not written");
  const std::vector<std::string> aux_labels =
      plan.not_written.empty() ? std::vector<std::string>{} : aux_track_labels(pass);
  // The MIDI and instrument tracks, which have no track yet.
  const std::map<std::uint32_t, bool> midi =
      plan.not_written.empty()
          ? std::map<std::uint32_t, bool>{}
          : midilib::planned_track_numbers(pass.model, pass.result, pass.opts);
  for (const std::string& entry : plan.not_written) {
    const auto made_by_midi = midi.find(track_number_of(entry));
    pass.notes.push_back(
        "Track strip NOT WRITTEN (" + entry +
        (entry_of(entry, aux_labels)
             ? "): an aux track, which the sends element makes; where an aux track's strip keeps "
               "these settings was not taught"
         : made_by_midi != midi.end()
             ? std::string("): ") + (made_by_midi->second ? kInstrumentStrip : kMidiStrip)
             : "): the session has no track of that name"));
  }
  if (plan.settings.empty()) return true;
  std::vector<StripRequest> requests;
  for (const mmmix::StripSetting& s : plan.settings) {
    StripRequest r;
    r.track = s.name;
    for (int k = 0; k < 6; ++k) r.asked[k] = s.marks[k];
    r.solo = s.values[0];
    r.safe = s.values[1];
    r.inactive = s.values[2];
    r.hidden = s.values[3];
    r.no_color = s.values[4];
    r.color = s.color;
    r.height = s.height;
    r.comment_asked = s.comment_mark;
    r.comment = s.comment;
    requests.push_back(std::move(r));
  }
  std::vector<std::string> log;
  if (!run_step(pass, "setstrip",
                [&] { pass.session = setstrip::setstrip(pass.session, requests, log); }))
    return false;
  std::vector<std::string> args;
  for (const std::string& a : plan.arguments) args.push_back(plain_arg(a));
  pass.result.steps.push_back({"setstrip.py", args});
  pass.notes.push_back("Track strips: " + std::to_string(plan.settings.size()) +
                       " strip setting(s) written");
  return true;
}

bool write_master_pan(PassRecords& pass) {
  bool built = false;
  return masterpan::master_pan(pass.model, pass.session, pass.notes, pass.error, pass.result,
                               pass.opts, built);
}

bool write_master_fader(PassRecords& pass) {
  mmfader::MasterFader master;
  std::string error;
  if (!mmfader::read_master(pass.model, master, error)) {
    pass.notes.push_back("Master fader NOT WRITTEN: " + error);
    return true;
  }
  BreakpointList lane;
  const bool automated = mm2auto::auto_master(pass.model, pass.session, master, lane, pass.notes);
  for (const std::string& note : master.notes) pass.notes.push_back("NOTE (master): " + note);
  // The master's plug-ins are planned here only for what they ask of the fader: a level moved
  // onto Trims leaves the fader at 0 dB, and inserts need a master fader track even at 0 dB.
  // The plug-ins element plans them again later and writes them on this block's track.
  bool planned = false;
  bool none = false;  // the master's plug-in list holds no plug-in
  MasterPlan plan;
  {
    sysutil::TimedStage stage("mm2plugs:master_fader_of");
    PlugLibrary lib;
    std::vector<std::string> own_notes;  // the plug-ins element reports the library itself
    if (mm2plugs::build_library(pass.model, pass.session, pass.opts, lib, own_notes)) {
      std::uint32_t count = 0;
      try {
        planned = mm2plugs::master_plugins(pass.model, lib, plan, count);
        none = !planned && count == 0;
      } catch (const mmmidi::Stop&) {
        planned = false;
      } catch (const ex::Crash&) {
        planned = false;
      }
    }
  }
  if (planned && plan.fader_set) {
    master.level = plan.fader_level;
    master.has_level = true;
  }
  // An empty plug-in list (REAPER saves one for every master) has nothing to write.
  if (planned || none)
    master.elsewhere.erase(std::remove(master.elsewhere.begin(), master.elsewhere.end(),
                                       "the master's plug-ins (the plug-ins element)"),
                           master.elsewhere.end());
  // The master pan element reports the pan.
  for (const std::string& item : master.elsewhere) {
    if (item.rfind("the master's ", 0) == 0 && item.find("pan") != std::string::npos &&
        item.find("builds it from aux tracks") != std::string::npos)
      continue;
    pass.notes.push_back("Master NOT WRITTEN (" + item + ")");
  }
  if (!master.has_level) return true;
  const std::set<std::string> aux = aux_names_from_steps(pass.result);
  const TrackWidths written = track_widths_from_steps(pass.result);
  std::string name = "Master 1";
  for (std::uint64_t k = 2; aux.count(name) != 0 || written.count(name) != 0; ++k)
    name = "Master " + compat::str_u64(k);
  addmaster::MasterTrackReport report;
  if (!run_step(pass, "addmaster",
                [&] { pass.session = addmaster::add_master(pass.session, name, master.level, report); }))
    return false;
  const std::string level = master.level == -1440
                                ? std::string("-144.0")
                                : (master.level < 0 ? "" : "+") +
                                      compat::format_fixed(master.level / 10.0, 1);
  pass.result.steps.push_back({"addmaster.py", {name, "--vol", level}});
  pass.notes.push_back("Master fader: " + compat::repr_os_str(name) + " at " +
                       level_text(master.level));
  if (automated && !master_volume_lane(pass.session, lane, pass.notes, pass.error, pass.result))
    return false;
  return true;
}

}  // namespace korrin
