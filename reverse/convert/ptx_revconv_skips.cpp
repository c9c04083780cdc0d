// Module revconv: the elements the project does not carry yet, found with the session decoders
// and named on the console.
#include "convert/ptx_revconv_skips.h"

#include <cstdio>
#include <map>
#include <set>

#include "convert/ptx_revconsole.h"
#include "convert/ptx_revconv_state.h"
#include "decode/ptx_ptxread_ara.h"
#include "decode/ptx_ptxread_clipgain.h"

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
  const uint8_t* b = s.session->bytes().data();
  const uint64_t n = s.session->length();

  {
    // Clip Effects other than polarity (which the take's VOLPAN carries).
    std::map<std::string, std::vector<ptxread::ClipEffectParam>> effects;
    ptxread::read_clip_effects(b, n, effects);
    add(out, "Clip Effects", keys_of(effects));
  }
  {
    std::vector<ptxread::AraClipRecord> records;
    std::map<std::string, int32_t> clip_map;
    ptxread::read_ara_clips(b, n, records, clip_map);
    add(out, "ARA edits (Melodyne, RePitch)", keys_of(clip_map));
  }
  {
    // The mixer's automation (the static fader, pan and mute are written with each track).
    NameList names;
    for (const ptxread::TrackMix& m : s.reading.track_mix) {
      bool automated = false;
      for (const ptxread::AutoLane* lane : {&m.volume_lane, &m.mute_lane, &m.pan_lane, &m.pan_right_lane,
                                            &m.trim_lane, &m.pan_left_lane, &m.extra_lane})
        automated = automated || !lane->points.empty();
      for (const auto* lanes : {&m.surround_lanes, &m.surround_lanes_2})
        for (const ptxread::AutoLane& lane : *lanes) automated = automated || !lane.points.empty();
      if (m.found && automated) names.add(m.name);
    }
    add(out, "Mixer automation", names.take());
  }
  {
    const size_t inserts = s.reading.plugin_inserts.size();
    if (inserts) add(out, "Plug-ins", {counted(inserts, "plug-in insert", "plug-in inserts")});
    NameList names;
    for (const ptxread::StripRouting& r : s.reading.strip_routing)
      if (!r.sends.empty()) names.add(r.name);
    add(out, "Sends", names.take());
  }
  // Track colours: every track is written uncoloured until the per-track colours land.
  add(out, "Track colours", keys_of(s.reading.strip_colors));
  return out;
}

void say_not_written(const std::vector<NotWritten>& elements) {
  for (const NotWritten& e : elements) {
    revutil::say("\n  %s NOT WRITTEN: %s\n", e.element.c_str(), kWhy);
    for (const std::string& name : e.names) revutil::say("    %s\n", name.c_str());
  }
}

}  // namespace korrin::revconv
