// Module setauto: the plan's texts, the four verbs' requests and their steps, the summary.
#include "automation/ptx_setauto.h"

#include <set>
#include <utility>

#include "automation/ptx_autoplan.h"
#include "mix/ptx_autoreq.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin {

namespace {
// Turns the automation plan of a pass into edits of the session. run copies the plan's texts into
// the notes, sorts each planned track's lanes into request lists, then passes the session through
// the verbs, each of which edits the bytes the one before it returned. All requests are gathered
// before the first verb runs, and a verb with no requests is skipped and leaves no step in the
// record. The verbs' own texts and the summary line reach the notes only when no verb refused or
// crashed.
constexpr const char* kNotWritten = "Automation NOT WRITTEN (";
constexpr const char* kNote = "NOTE (automation): ";
constexpr const char* kStep = "setauto: ";

using NamedLanes = std::vector<std::pair<std::string, const TrackLanes*>>;

// The names of the session's tracks that are not audio tracks. A session that does not load
// gives none (the verbs then say why). The tree goes back to the hand-off it came from.
std::set<std::string> other_tracks(const Bytes& session) {
  std::set<std::string> names;
  Tree tree;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(session, plain, tree, reason)) return names;
  try {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(tree, entries, strips);
    // strips[i] is the strip of entries[i]. Either a non-audio kind or a non-audio strip is enough
    // to put the name in the set.
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].kind != kTrackAudio || strips[i]->ctype != kStripAudio)
        names.insert(entries[i].name);
  } catch (const ex::Refuse&) {
    // Names gathered before the throw are dropped. With an empty set, run treats every track as
    // audio and leaves the mode requests to the verb.
    return {};
  } catch (const ex::Crash&) {
    return {};
  }
  ptxtree::hand_off(session, plain, tree);
  return names;
}

// The requests of the four verbs gathered from the plan, in the plan's track order.
struct Requests {
  std::vector<ModeRequest> modes;
  std::vector<autolib::LaneRequest> mutes;
  autolib::PanRequests pans;
  // These pointers lead into plan.lanes, so the plan must stay alive and unchanged until the
  // request text has been made.
  NamedLanes pan_lanes;  // the tracks of pans, for the request text
  std::vector<autolib::LaneRequest> volumes;
  autolib::PanMap volume_pans;
  NamedLanes volume_pan_lanes;
};
}  // namespace

namespace setauto {

bool run(const std::string& model, Bytes& session, std::vector<std::string>& notes,
         std::string& error, mm2ptx::ClipResult& result) {
  AutoPlan plan;
  std::string plan_error;
  // A failed plan is reported as a note and still counts as a completed element, with the session
  // unchanged.
  if (!mm2auto::auto_plan(model, session, result, plan, plan_error, true)) {
    notes.push_back("Automation NOT WRITTEN: " + plan_error);
    return true;
  }
  // kNotWritten opens a parenthesis, so its users must close it; the mode text below ends with its
  // own.
  for (const std::string& t : plan.unwritten) notes.push_back(kNotWritten + t + ")");
  for (const std::string& t : plan.notes) notes.push_back(kNote + t);

  const std::set<std::string> others = other_tracks(session);
  Requests r;
  for (const std::string& name : plan.tracks) {
    const auto found = plan.lanes.find(name);
    if (found == plan.lanes.end()) continue;
    const TrackLanes& lanes = found->second;
    for (const std::string& t : lanes.notes) notes.push_back(kNote + t);
    for (const std::string& t : lanes.unwritten) notes.push_back(kNotWritten + t + ")");
    // A track in mode 1 gets neither a mode request nor a text.
    if (lanes.auto_mode != 1) {
      const auto mode = static_cast<std::int32_t>(lanes.auto_mode);
      // Only an audio strip keeps its mode where the verb was taught to find it.
      if (others.count(name) == 0)
        r.modes.push_back({name, mode, 0});
      else
        notes.push_back(kNotWritten + autolib::track_label(name) + ": automation mode " +
                        mode_name(mode, 0) + ": written on audio tracks only)");
    }
    if (lanes.has_mute) r.mutes.push_back(autolib::lane_request(name, lanes.mute));
    if (autolib::has_pan_lanes(lanes)) {
      // Pan lanes of a track that also has a volume lane go with the volume verb, the others with
      // the pan verb, so no track's pan is requested twice.
      if (lanes.has_volume) {
        r.volume_pans.emplace(name, autolib::pan_request_of(lanes));
        r.volume_pan_lanes.emplace_back(name, &lanes);
      } else {
        r.pans.emplace_back(name, autolib::pan_request_of(lanes));
        r.pan_lanes.emplace_back(name, &lanes);
      }
    }
    if (lanes.has_volume) r.volumes.push_back(autolib::lane_request(name, lanes.volume));
  }

  std::vector<std::string> texts;
  try {
    if (!r.modes.empty()) {
      // The session is assigned only once the verb has returned, so a throw leaves it holding the
      // output of the last verb that completed.
      session = autolib::modes(session, r.modes, texts);
      record_autolib_step(result, "modes", autojson::modes_request(r.modes));
    }
    if (!r.mutes.empty()) {
      session = autolib::mute(session, r.mutes, texts);
      record_autolib_step(result, "mute", autojson::lane_requests(r.mutes));
    }
    if (!r.pans.empty()) {
      session = autolib::pan(session, r.pans, texts);
      record_autolib_step(result, "pan", autojson::pan_request(r.pan_lanes));
    }
    if (!r.volumes.empty()) {
      // The pan map is passed only when some track has both kinds of lanes.
      session = autolib::volume(session, r.volumes, texts,
                                r.volume_pans.empty() ? nullptr : &r.volume_pans);
      record_autolib_step(result, "volume",
                          autojson::volume_request(r.volumes, r.volume_pan_lanes));
    }
  } catch (const ex::Refuse& e) {
    // The texts of verbs that did complete are not added to the notes on this path.
    error = kStep + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = kStep + e.message;
    return false;
  }
  for (const std::string& t : texts) notes.push_back(kStep + t);
  if (r.modes.empty() && r.mutes.empty() && r.pans.empty() && r.volumes.empty()) return true;
  // Pan tracks are summed over both routes: one track with pan only and two with pan and volume
  // are reported as 3 tracks of pan lanes.
  notes.push_back("Automation: " + std::to_string(r.modes.size()) + " mode(s), " +
                  std::to_string(r.mutes.size()) + " mute lane(s), " +
                  std::to_string(r.pans.size() + r.volume_pans.size()) +
                  " track(s) of pan lanes, " + std::to_string(r.volumes.size()) +
                  " volume lane(s) written");
  return true;
}

}  // namespace setauto
}  // namespace korrin
