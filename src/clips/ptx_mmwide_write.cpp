// Module mmwide: the wide-track writer of the tail step, one track of 3 to 8 channels per plan
// of the clips element, with the plan's clips, gains, mutes and fades, recorded as "mmwide.py".
#include "clips/ptx_mmwide.h"

#include <optional>
#include <string>
#include <vector>

#include "clips/ptx_addfades.h"
#include "clips/ptx_addwide.h"
#include "clips/ptx_mm2ptx.h"
#include "media/ptx_audioprobe.h"
#include "record/ptx_notes.h"
#include "record/ptx_steplist.h"
#include "tracks/ptx_newtrack.h"

namespace korrin::mmwide {

namespace {

// The element's notes, and the step's name that its error texts begin with.
constexpr const char* kPrefix = "Wide track: ";
constexpr const char* kStepPrefix = "addwide: ";
constexpr const char* kTrackNote = "Wide track: %s track %s, the session's last track";
constexpr const char* kNotWritten =
    "the written session, read back, does not hold the wide track %s with its clips on each of "
    "its %lu playlists";
constexpr const char* kMutesNotWritten =
    "the written session, read back, does not hold the wide track %s's %lu muted clip(s) on "
    "each of its %lu playlists";
constexpr const char* kSummary = "Wide tracks: %lu written";
constexpr const char* kNotMade = "Track NOT WRITTEN (%s): %s, so its %s wide track %s";
// The planner's note on the plan: "NOTE (" + label + "): it plays a file of ..., written as ...".
constexpr const char* kPlannedNote = "): it plays a file of ";
constexpr const char* kPlannedWritten = "): written as the Pro Tools ";
constexpr const char* kNotMadeReturns = " and its %lu mono return aux track(s)";
constexpr const char* kNotMadeClips = " are not made and none of its %lu clip(s) is written";
constexpr const char* kNotMadeClip = " is not made and none of its %lu clip(s) is written";
constexpr const char* kNotBuilt = "NotImplementedError: ";
constexpr const char* kAddFades = "addfades";
constexpr const char* kStep = "mmwide.py";
constexpr const char* kTrackVerb = "track";
constexpr const char* kNone = "-";

const std::vector<std::int32_t> kTaughtWidths = {3, 4, 5, 6, 7, 8};

std::vector<std::string> positions_text(const std::vector<std::int64_t>& positions) {
  std::vector<std::string> out;
  for (std::int64_t p : positions) out.push_back(compat::str_i64(p));
  return out;
}

// The output a plan records once its bus is made: the path number, the path (its 12-byte id),
// its name and, for a sub-path of the bus, the whole bus's path as the second id.
struct PlanOutput {
  std::int64_t number = 0;
  Bytes path;
  Bytes name;
  std::optional<Bytes> bus;
};

PlanOutput output_of(const mm2ptx::WideTrack& plan) {
  PlanOutput o{plan.output_number, plan.output_path, plan.output_name, std::nullopt};
  if (plan.output_is_subpath) o.bus = plan.bus_path;
  return o;
}

std::string output_text(const PlanOutput& o) {
  std::string text =
      compat::str_i64(o.number) + ":" + compat::hex(o.path) + ":" + compat::hex(o.name);
  if (o.bus) text += ":" + compat::hex(*o.bus);
  return text;
}

// The plan's output as the wide-track step takes it: the number as the place (a number outside
// 32 bits is handed on as the largest, which the step refuses as past 16), the ids and name.
WideOutput wide_output(const PlanOutput& o) {
  WideOutput out;
  out.path_place = o.number < 0 || o.number > static_cast<std::int64_t>(UINT32_MAX)
                       ? UINT32_MAX
                       : static_cast<std::uint32_t>(o.number);
  out.path_id = o.path;
  out.path_name = o.name;
  out.has_second_id = o.bus.has_value();
  if (o.bus) out.second_id = *o.bus;
  return out;
}

// One plan: the track, its clips, the read-back, its fades and its step record.
void write_plan(const WideSteps& steps, const ac::Machine& machine, const mm2ptx::WideTrack& plan,
                Bytes& session, std::vector<std::string>& notes, mm2ptx::ClipResult& result) {
  const std::uint32_t n = plan.channels;
  const Bytes name = plan.name;
  const std::string shown = compat::repr_os_str(name);
  std::optional<PlanOutput> planned;
  if (plan.has_output) planned = output_of(plan);

  addwide::WideTrackResult track;
  std::optional<WideOutput> output;
  if (planned) output = wide_output(*planned);
  session = addwide::add_wide(session, name, n, output, track);
  notes.push_back(compat::format(kTrackNote, plan.layout, shown));
  for (const std::string& line : track.log) notes.push_back(support_note(kPrefix + line));

  const AudioProbe probe = probe_audio_file(machine, plan.file, kTaughtWidths);

  std::vector<WidePart> parts;
  std::vector<std::string> clips_text;
  std::vector<std::string> gains_text;
  std::uint64_t rows = 0;
  for (const mm2ptx::WidePart& clip : plan.parts) {
    WidePart part;
    part.name = clip.clip_name;
    part.start = BigInt::from_i64(clip.start);
    part.length = BigInt::from_i64(clip.length);
    std::vector<std::int64_t> positions;
    for (const auto& [position, length] : clip.positions) {
      (void)length;
      positions.push_back(position);
      part.positions.push_back(BigInt::from_i64(position));
    }
    part.has_gain = clip.gain != 0;  // a NaN gain counts as a gain
    part.gain = clip.gain;
    parts.push_back(std::move(part));
    rows += positions.size();
    clips_text.push_back(compat::hex(clip.clip_name) + ":" + compat::str_i64(clip.start) + ":" +
                         compat::str_i64(clip.length) + ":" +
                         compat::join(positions_text(positions), ","));
    if (clip.gain != 0)
      gains_text.push_back(compat::hex(clip.clip_name) + ":" + compat::format_fixed(clip.gain, 1));
  }
  std::vector<std::int64_t> muted;
  for (const auto& [position, length] : plan.muted_spans) {
    (void)length;
    muted.push_back(position);
  }
  const std::string muted_text = compat::join(positions_text(muted), ",");

  WideReport report;
  session = wide_clips(machine, session, name, probe, parts, report, muted);
  for (const std::string& line : report.lines) notes.push_back(support_note(kPrefix + line));

  const std::uint64_t muted_list_size = muted.size();
  const std::vector<WideTrackRows> back = track_playlists(session);
  bool found = false;
  for (const WideTrackRows& t : back) {
    if (t.name != name || t.playlists.size() != n) continue;
    bool all = true;
    for (const std::vector<PlacedClip>& p : t.playlists) all = all && p.size() == rows;
    found = found || all;
  }
  if (!found) throw ex::Refuse{compat::format(kNotWritten, shown, n)};
  for (const WideTrackRows& t : back) {
    if (t.name != name) continue;
    for (const std::vector<PlacedClip>& p : t.playlists) {
      std::uint64_t muted = 0;
      for (const PlacedClip& c : p) muted += c.muted != 0 ? 1 : 0;
      if (muted != muted_list_size)
        throw ex::Refuse{compat::format(kMutesNotWritten, shown, muted_list_size, n)};
    }
  }

  if (!plan.fade_requests.empty()) {
    if (!steps.add_fades) compat::crash(std::string(kNotBuilt) + kAddFades);
    session = steps.add_fades(session, name, plan.fade_requests);
  }

  const std::string gains = compat::join(gains_text, ";");
  const std::string fades = compat::join(plan.fade_requests, ";");
  StepEntry step{kStep,
                 {kTrackVerb, plain_arg(name), compat::str_u64(n),
                  planned ? output_text(*planned) : std::string(kNone), plain_arg(plan.file),
                  compat::join(clips_text, ";")}};
  if (!muted_text.empty() || !gains.empty() || !fades.empty()) {
    step.args.push_back(muted_text.empty() ? std::string(kNone) : muted_text);
    step.args.push_back(gains.empty() ? std::string(kNone) : gains);
    step.args.push_back(fades.empty() ? std::string(kNone) : fades);
  }
  result.steps.push_back(std::move(step));
}

}  // namespace

void wide_not_made(const mm2ptx::WideTrack& plan, const std::string& reason, bool with_returns,
                   std::vector<std::string>& notes, mm2ptx::ClipResult& result) {
  const std::string planned = "NOTE (" + plan.label + kPlannedNote;
  // The planner's notes on what of the track's mix and envelopes the wide track does not hold
  // go with it: the track itself is not made.
  const std::string mix = "Mix NOT WRITTEN (" + plan.label + "): ";
  const std::string envelopes = "Automation NOT WRITTEN (" + plan.label;
  std::erase_if(notes, [&](const std::string& n) {
    return (n.rfind(planned, 0) == 0 && compat::contains(n, kPlannedWritten)) ||
           ((n.rfind(mix, 0) == 0 || n.rfind(envelopes, 0) == 0) &&
            compat::contains(n, "wide track"));
  });
  mm2ptx::count_wide_plan(plan, -1, result, notes);
  std::string note = compat::format(kNotMade, plan.label, reason, plan.layout,
                                    compat::repr_os_str(plan.name));
  if (!with_returns || plan.returns.empty())
    note += compat::format(kNotMadeClip, plan.clips.size());
  else
    note += compat::format(kNotMadeReturns, plan.returns.size()) +
            compat::format(kNotMadeClips, plan.clips.size());
  notes.push_back(std::move(note));
}

int write_wide_with(const WideSteps& steps, Bytes& session, std::vector<std::string>& notes,
                    std::string& error, mm2ptx::ClipResult& result) {
  if (result.wide_tracks.empty() || result.opts == nullptr || result.opts->machine == nullptr)
    return 1;
  const ac::Machine& machine = *result.opts->machine;
  try {
    for (std::size_t i = 0; i < result.wide_tracks.size(); ++i) {
      // A plan the session has no room for is dropped, so that the track order plans only
      // the tracks made.
      if (newtrack::room_for_tracks(session) == 0) {
        wide_not_made(result.wide_tracks[i], newtrack::no_room_reason(), false, notes, result);
        result.wide_tracks.erase(result.wide_tracks.begin() + static_cast<std::ptrdiff_t>(i--));
        continue;
      }
      write_plan(steps, machine, result.wide_tracks[i], session, notes, result);
    }
  } catch (const ex::Refuse& e) {
    error = kStepPrefix + e.message;
    return 0;
  } catch (const ex::Crash& e) {
    error = kStepPrefix + e.message;
    return 0;
  }
  notes.push_back(compat::format(kSummary, result.wide_tracks.size()));
  return 1;
}

int write_wide(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result) {
  WideSteps steps;
  steps.add_fades = [](const Bytes& in, const Bytes& track, const std::vector<std::string>& fades) {
    return addfades::run(in, track, fades);
  };
  return write_wide_with(steps, session, notes, error, result);
}

}  // namespace korrin::mmwide
