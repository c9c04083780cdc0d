// Module revconv: the elements the project does not carry yet, found with the session decoders
// and named on the console.
#include "convert/ptx_revconv_skips.h"

#include <cstdio>
#include <map>
#include <set>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_fxchain.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revfx_clipfx.h"

namespace korrin::revconv {

namespace {

constexpr const char* kWhy = "not converted by this build of morvent";

std::string counted(size_t n, const char* one, const char* many) {
  char text[96];
  std::snprintf(text, sizeof text, "%zu %s", n, n == 1 ? one : many);
  return text;
}

// Names in first-seen order, each once.
class NameList {
 public:
  void add(const std::string& name) {
    if (seen_.insert(name).second) names_.push_back(name);
  }
  std::vector<std::string> take() { return std::move(names_); }
  bool empty() const { return names_.empty(); }

 private:
  std::set<std::string> seen_;
  std::vector<std::string> names_;
};

void add(std::vector<NotWritten>& out, const char* element, std::vector<std::string> names) {
  if (!names.empty()) out.push_back({element, std::move(names)});
}

template <typename Map>
std::vector<std::string> keys_of(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.push_back(entry.first);
  return names;
}

}  // namespace

std::vector<NotWritten> elements_not_written() {
  std::vector<NotWritten> out;
  const RevState& s = state();
  if (!s.session) return out;

  {
    // Clip Effects that no written clip carries (a clip's take FX, and its VOLPAN polarity), of
    // those the clips stage read.
    add(out, "Clip Effects", revfx::clip_effects_not_carried(s.clips.effects, s.tracks.tracks));
  }
  {
    // The mixer's automation the track envelopes do not carry (volume, mute, pan, trim and the
    // dual pans are written with each track).
    NameList names;
    for (const ptxread::TrackMix& m : s.reading.track_mix) {
      bool automated = !m.extra_lane.points.empty();
      for (const auto* lanes : {&m.surround_lanes, &m.surround_lanes_2})
        for (const ptxread::AutoLane& lane : *lanes) automated = automated || !lane.points.empty();
      if (m.found && automated) names.add(m.name);
    }
    add(out, "Mixer automation", names.take());
  }
  {
    // A MIDI clip for which the session stores no length (neither its clip record nor the notes
    // of its chunk give one) makes no item: REAPER has no item of no length.
    std::vector<std::string> names;
    for (const RevTrack& track : s.tracks.tracks)
      for (const RevMidiClip& clip : track.midi_clips)
        if (!(clip.length > 0))
          names.push_back(track.name + ": \"" + clip.name + "\" (the session stores no length for it)");
    add(out, kMidiClipsElement, std::move(names));
  }
  {
    // Every track's and the master's inserts go into their chains; those on no track do not.
    const size_t inserts = inserts_on_no_track(s);
    if (inserts) add(out, "Plug-ins", {counted(inserts, "plug-in insert on no track", "plug-in inserts on no track")});
  }
  return out;
}

void say_not_written(const std::vector<NotWritten>& elements) {
  for (const NotWritten& e : elements) {
    revutil::say("\n  %s NOT WRITTEN: %s\n", e.element.c_str(), kWhy);
    for (const std::string& name : e.names) revutil::say("    %s\n", revutil::line_safe_text(name).c_str());
  }
}

}  // namespace korrin::revconv
