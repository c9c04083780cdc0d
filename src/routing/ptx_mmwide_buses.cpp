// The wide buses element.
#include "routing/ptx_mmwide_buses.h"

#include <cstdint>
#include <map>

#include "clips/ptx_mmwide.h"
#include "routing/ptx_addbus.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_notes.h"
#include "record/ptx_steplist.h"
#include "tracks/ptx_newtrack.h"

namespace korrin::mmwide {

namespace {

constexpr std::string_view kErrorPrefix = "addbus: ";
constexpr std::string_view kNotePrefix = "addbus: ";
constexpr std::string_view kStep = "mmwide.py";
constexpr std::string_view kStepVerb = "bus";
constexpr const char* kNoSubPath = "KeyError: %s";

// "7.1" for 8 channels, "7.0" for 7, "5.1" otherwise.
std::string bus_format(std::uint32_t channels) {
  if (channels == 8) return "7.1";
  if (channels == 7) return "7.0";
  return "5.1";
}

// The sub-path of the report under the suffix; a suffix the bus lacks is an internal error.
const addbus::BusPath& sub_path(const addbus::BusInfo& info, const std::string& suffix) {
  const auto it = info.paths.find(suffix);
  if (it == info.paths.end()) compat::crash(compat::format(kNoSubPath, compat::repr_str(suffix)));
  return it->second;
}

// One plan's bus, output and returns; the session is replaced after each editor.
void write_one(Bytes& session, std::vector<std::string>& notes, mm2ptx::WideTrack& plan,
               std::map<std::string, std::uint32_t>& counts, StepList& steps) {
  const std::string format = bus_format(plan.channels);
  const std::uint32_t k = counts[format]++;
  const std::string bus_name =
      k == 0 ? format : format + " (" + compat::str_u64(std::uint64_t{k} + 1) + ")";
  addbus::BusInfo info;
  session = addbus::add_bus(session, bus_name, format, info);

  plan.has_output = true;
  plan.output_number = static_cast<std::int64_t>(info.place);
  plan.output_path = info.bus_id;
  plan.output_name = info.name;
  if (!plan.bus_subpath.empty()) {
    const addbus::BusPath& sub = sub_path(info, plan.bus_subpath);
    plan.output_number = static_cast<std::int64_t>(sub.place);
    plan.output_path = sub.path_id;
    plan.output_name = sub.name;
    plan.output_is_subpath = true;
    plan.bus_path = info.bus_id;
  }

  std::vector<addbus::MonoAuxSpec> specs;
  for (const mm2ptx::WideReturn& ret : plan.returns)
    specs.push_back({ret.name, sub_path(info, ret.channel).name, ret.pan, ret.level,
                     plan.returns_muted});
  std::vector<std::string> mono_log;
  session = addbus::add_mono_bus(session, specs, mono_log);
  // The returns are the wide track's further tracks: the track order places them right after it.
  for (const addbus::MonoAuxSpec& spec : specs) plan.further_tracks.push_back(spec.name);

  // The editors' records of the blocks they changed are for support: the details file holds
  // them, and the console says what was made in the wide track's own note.
  for (const std::string& line : info.log)
    notes.push_back(support_note(std::string(kNotePrefix) + line));
  for (const std::string& line : mono_log)
    notes.push_back(support_note(std::string(kNotePrefix) + line));

  StepEntry step{std::string(kStep),
                 {std::string(kStepVerb), compat::str_u64(plan.channels), plain_arg(bus_name),
                  plan.returns_muted ? "1" : "0"}};
  for (const mm2ptx::WideReturn& ret : plan.returns) {
    step.args.push_back(plain_arg(ret.name));
    step.args.push_back(ret.channel);
    step.args.push_back(compat::str_i64(ret.pan));
    step.args.push_back(compat::str_i64(ret.level));
  }
  steps.push_back(std::move(step));
}

}  // namespace

bool write_buses(Bytes& session, std::vector<std::string>& notes, std::string& error,
                 mm2ptx::ClipResult& result) {
  std::map<std::string, std::uint32_t> counts;
  for (std::size_t i = 0; i < result.wide_tracks.size(); ++i) {
    mm2ptx::WideTrack& plan = result.wide_tracks[i];
    if (plan.returns.empty()) continue;
    // The wide track and its returns are made together or not at all: a track that played
    // into a bus without its returns would not sound.
    const auto needed = static_cast<std::uint32_t>(plan.returns.size() + 1);
    const std::uint32_t room = newtrack::room_for_tracks(session);
    if (room < needed) {
      wide_not_made(plan, newtrack::no_room_reason(room, needed), true, notes, result);
      result.wide_tracks.erase(result.wide_tracks.begin() + static_cast<std::ptrdiff_t>(i--));
      continue;
    }
    try {
      write_one(session, notes, plan, counts, result.steps);
    } catch (const ex::Refuse& e) {
      error = std::string(kErrorPrefix) + e.message;
      return false;
    } catch (const ex::Crash& e) {
      error = std::string(kErrorPrefix) + e.message;
      return false;
    }
  }
  return true;
}

}  // namespace korrin::mmwide
