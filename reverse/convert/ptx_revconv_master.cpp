// Module revconv: the master track and the session's pan law.
#include "convert/ptx_revconv_master.h"

#include <cmath>

#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_fxchain.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_levels.h"

namespace korrin {

using revrpp::appendf;

namespace revconv {

// The gain line is written for every menu index, the flags line for 1 and 4 alone.
void write_pan_law(std::string& out, const PanLawSettings& law, int menu_index) {
  appendf(out, "  PANLAW %.10f\n", law.centre_gain);
  if (menu_index == 1) out += "  PANLAWFLAGS 3\n";
  if (menu_index == 4) out += "  PANLAWFLAGS 2\n";
}

void write_master_track(std::string& out, const MasterInputs& in, RevTimeline& timeline, RevCounts& counts,
                        RevNotes& notes) {
  // The master's records: every present record under the master strip's name; the last decides.
  std::vector<const ptxread::TrackMix*> records;
  if (in.mixes != nullptr && !in.master_name.empty()) {
    for (const ptxread::TrackMix& mix : *in.mixes)
      if (mix.found != 0 && mix.name == in.master_name) records.push_back(&mix);
  }
  int mute = 0;
  double factor = 1.0;
  bool volume_automated = false;
  bool automated = false;
  for (const ptxread::TrackMix* mix : records) {
    mute = mix->muted != 0 ? 1 : 0;
    // Decibels to linear gain: 0 dB gives 1.0 and -6 dB about 0.501.
    factor = std::pow(10.0, mix->fader_db / 20.0);
    volume_automated = !mix->volume_lane.points.empty();
    // Mute points alone switch the automation mode on but leave the fader at its stored level, as
    // only volume points set volume_automated.
    automated = volume_automated || !mix->mute_lane.points.empty();
    timeline.master = MasterFaderState{mix->name, mix->fader_db, volume_automated};
  }
  if (!records.empty()) {
    notes.master_fader_name = timeline.master.name;
    notes.master_track_name = timeline.master.name;
    notes.master_fader_automated = timeline.master.volume_automated ? 1 : 0;
    counts.master_fader_db = timeline.master.fader_db;
  }

  appendf(out, "  MASTERMUTESOLO %d\n  MASTER_NCH 2 2\n", mute);
  // Must come before the lines below, which write the pan law from the timeline.
  timeline.pan_law = revutil::pan_law_for_index(in.pan_depth_menu);
  notes.panlaw_known = static_cast<uint8_t>(timeline.pan_law.known);
  write_pan_law(out, timeline.pan_law, in.pan_depth_menu);
  if (in.model_output && timeline.pan_law.known != 0) {
    appendf(out, "  <PROTOOLS\n    PAN_DEPTH menu_index=%d law_db=%.1f\n  >\n", in.pan_depth_menu,
            timeline.pan_law.law_db);
  }
  if (in.grid_usable) appendf(out, "  GRID 3199 8 %.14g 8 1 0 0 0\n", in.grid);
  if (volume_automated) {
    // The level travels in the volume envelope.
    factor = 1.0;
    // Writing 1.0 keeps the stored level from being applied on top of the envelope. The timeline
    // and the counts still hold the fader's real level in decibels.
    ++counts.faders_parked;
  }
  appendf(out, "  MASTER_VOLUME %.9f %.6f -1 -1.000000 1.000000\n  MASTER_PANMODE 3\n", factor, 0.0);
  if (automated) out += "  MASTERAUTOMODE 1\n";
  for (const ptxread::TrackMix* mix : records) {
    // The writer's result is added to the automation point count, so the file and the count are
    // kept in step by the same call.
    counts.auto_points += static_cast<uint32_t>(
        revrpp::write_envelope(out, "MASTERVOLENV2", mix->volume_lane, revrpp::kVolume, "  ", false));
    counts.auto_points += static_cast<uint32_t>(
        revrpp::write_envelope(out, "MASTERMUTEENV", mix->mute_lane, revrpp::kMute, "  ", false));
  }
  counts.master_inserts += static_cast<uint32_t>(write_master_fx_chain(out, in.master_name));
}

void write_master_track(std::string& out, const std::vector<ptxread::TrackMix>& mixes, const std::string& master_name) {
  RevState& s = state();
  MasterInputs in;
  in.master_name = master_name;
  in.mixes = &mixes;
  in.pan_depth_menu = s.writing.pan_depth_menu;
  in.grid_usable = s.writing.grid_usable;
  in.grid = s.writing.grid;
  in.model_output = s.writing.model_output;
  write_master_track(out, in, s.timeline, s.counts, s.notes);
  // The conversion's pan law, for the send conversion and the REAPER writer's mixer math.
  const PanLawSettings& law = s.timeline.pan_law;
  // Has to follow the call above, which fills the timeline's pan law. The law is then published
  // twice, in the conversion state and in the settings shared through revutil.
  s.pan_law_db = law.law_db;
  s.pan_law_gain = law.centre_gain;
  revutil::pan_settings() = revutil::PanSettings{law.law_db, law.centre_gain, law.law_kind};
}

void write_master_fader_blocks(std::string& out, const std::string& master_name,
                               const std::vector<std::string>& extra_master_faders,
                               const std::vector<MasterStrip>& strips) {
  std::vector<const std::string*> names;
  // The main master comes first and so gets rank 1. When its name is empty, the first extra fader
  // takes that rank.
  if (!master_name.empty()) names.push_back(&master_name);
  for (const std::string& name : extra_master_faders) names.push_back(&name);
  unsigned long rank = 0;
  for (const std::string* name : names) {
    appendf(out, "  <PROTOOLS\n    MASTER_FADER rank=%lu name=%s", ++rank, revutil::quote_rpp(*name).c_str());
    for (const MasterStrip& strip : strips) {
      // Only the first strip with a matching name is used, because of the break below. A name with
      // no strip still gets its block, holding just the rank and the name.
      if (strip.name != *name) continue;
      if (!strip.output_name.empty()) out += " path=" + revutil::quote_rpp(strip.output_name);
      if (strip.has_output_id) {
        // The 64-bit id is printed as two 32-bit halves of 8 digits, always 16 in all: 0x10000002A
        // gives 000000010000002a.
        appendf(out, " path_id=%08x%08x", static_cast<unsigned>(strip.output_id >> 32),
                static_cast<unsigned>(strip.output_id & 0xFFFFFFFFu));
      }
      break;
    }
    out += "\n  >\n";
  }
}

}  // namespace revconv
}  // namespace korrin
