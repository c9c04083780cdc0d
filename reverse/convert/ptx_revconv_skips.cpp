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
#include "decode/ptx_ptxread_fades.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_mix.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_playlists.h"
#include "decode/ptx_ptxread_routing.h"
#include "decode/ptx_ptxread_tracks.h"
#include "decode/ptx_ptxread_video.h"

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
    std::vector<ptxread::SessionFade> fades;
    ptxread::read_fades(b, n, fades);
    size_t usable = 0;
    for (const ptxread::SessionFade& f : fades) usable += f.kind != 0;
    if (usable) add(out, "Fades and crossfades", {counted(usable, "fade", "fades")});
  }
  {
    std::map<std::string, std::pair<uint32_t, ptxread::GainEntry>> gains;
    ptxread::read_clip_gain_envelopes(b, n, gains);
    add(out, "Clip gain", keys_of(gains));
    std::map<std::string, std::vector<ptxread::ClipEffectParam>> effects;
    ptxread::read_clip_effects(b, n, effects);
    add(out, "Clip Effects", keys_of(effects));
    std::map<std::string, std::vector<ptxread::WarpNode>> nodes;
    std::map<std::string, double> origins;
    std::set<std::string> in_samples;
    ptxread::read_clip_warp_maps(b, n, nodes, origins, in_samples);
    add(out, "Warped and stretched clips", keys_of(nodes));
  }
  {
    std::vector<ptxread::ClipGroup> groups;
    std::vector<ptxread::GroupContents> contents;
    ptxread::read_clip_groups(b, n, groups, contents);
    NameList names;
    for (const ptxread::ClipGroup& g : groups)
      if (!g.piece) names.add(g.name);
    add(out, "Clip groups", names.take());
    std::vector<ptxread::ClipLoop> loops;
    ptxread::read_clip_loops(b, n, loops);
    if (!loops.empty()) add(out, "Looped clips", {counted(loops.size(), "looped clip", "looped clips")});
  }
  {
    std::vector<ptxread::AraClipRecord> records;
    std::map<std::string, int32_t> clip_map;
    ptxread::read_ara_clips(b, n, records, clip_map);
    add(out, "ARA edits (Melodyne, RePitch)", keys_of(clip_map));
  }
  {
    // The mixer's automation (the static fader, pan and mute are written with each track).
    std::vector<std::string> known;
    for (const ptxread::SessionTrack& t : s.lists.tracks) known.push_back(t.name);
    for (const ptxread::SessionTrack& t : s.lists.midi_tracks) known.push_back(t.name);
    std::vector<std::string> track_names, buses;
    ptxread::read_track_names(b, n, known, track_names);
    ptxread::collect_bus_names(b, n, buses);
    std::vector<ptxread::TrackMix> mixes;
    ptxread::read_track_mix(b, n, track_names, buses, mixes);
    NameList names;
    for (const ptxread::TrackMix& m : mixes) {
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
    std::vector<ptxread::PluginInsert> inserts;
    ptxread::read_plugin_states(b, n, inserts);
    if (!inserts.empty()) add(out, "Plug-ins", {counted(inserts.size(), "plug-in insert", "plug-in inserts")});
    std::vector<ptxread::IoPath> paths;
    ptxread::read_io_paths(b, n, paths);
    std::vector<ptxread::StripRouting> strips;
    ptxread::read_strip_routing(b, n, paths, strips);
    NameList names;
    for (const ptxread::StripRouting& r : strips)
      if (!r.sends.empty()) names.add(r.name);
    add(out, "Sends", names.take());
  }
  {
    std::vector<ptxread::GroupRecord> groups;
    ptxread::read_groups(b, n, groups);
    NameList names;
    for (const ptxread::GroupRecord& g : groups)
      if (g.name != "<ALL>") names.add(g.name);
    add(out, "Track groups and VCAs", names.take());
  }
  // Track colours: every track is written uncoloured until the per-track colours land.
  add(out, "Track colours", keys_of(s.reading.strip_colors));
  {
    std::map<std::string, int32_t> video;
    ptxread::read_video_track_names(b, n, video);
    add(out, "Video tracks", keys_of(video));
  }
  return out;
}

void say_not_written(const std::vector<NotWritten>& elements) {
  for (const NotWritten& e : elements) {
    revutil::say("\n  %s NOT WRITTEN: %s\n", e.element.c_str(), kWhy);
    for (const std::string& name : e.names) revutil::say("    %s\n", name.c_str());
  }
}

}  // namespace korrin::revconv
