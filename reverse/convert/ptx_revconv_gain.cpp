// Module revconv (clip gain, Clip Effects and pitch).
#include "convert/ptx_revconv_gain.h"

#include <cmath>

#include "write/ptx_revfx_stock.h"

namespace korrin::revconv {

namespace {

// Built on the first call and shared from then on. If a name occurs twice in the table, `emplace`
// keeps the first default.
const std::map<std::string, double>& defaults_by_name() {
  static const std::map<std::string, double> by_name = [] {
    std::map<std::string, double> m;
    // The Channel Strip's parameters with their defaults: the Clip Effects settings' own list.
    for (const revfx::StripParam& p : revfx::kStripParams) m.emplace(p.name, p.normalised_default);
    return m;
  }();
  return by_name;
}

constexpr double kEffectTolerance = 0.0001;

}  // namespace

// Starts from empty gains, so nothing of an earlier read remains. Only the drawn lines report a
// point count mismatch.
void read_clip_gain(const uint8_t* bytes, uint64_t length, RevClipGains& gains, RevCounts& counts) {
  gains = RevClipGains{};
  ptxread::read_clip_gain_names(bytes, length, gains.values);
  int mismatch = 0;
  ptxread::read_clip_gain_list(bytes, length, gains.lines, &mismatch);
  if (mismatch > 0) counts.clip_gain_count_mismatch += static_cast<uint32_t>(mismatch);
  ptxread::read_clip_gain_envelopes(bytes, length, gains.envelopes);
}

// A clip's own gain is set first, then its group's is added: -3 with a group at +2 gives -1. Run
// it once per set of clips, because a clip that has only group gain would have it added again.
void apply_clip_gain(std::map<uint16_t, std::vector<RevClip>>& kept, const RevClipGains& gains,
                     RevCounts& counts, RevNotes& notes) {
  for (auto& [track, clips] : kept) {
    for (RevClip& clip : clips) {
      if (const auto env = gains.envelopes.find(clip.name); env != gains.envelopes.end()) {
        clip.gain_entry = static_cast<int32_t>(env->second.first);
        clip.gain_points = env->second.second.points;
      }
      if (const auto value = gains.values.find(clip.name); value != gains.values.end()) {
        clip.has_gain = 1;
        clip.gain_db = value->second;
        // The drawn line is taken only along with a fixed level of the same name; the envelope
        // above needs no such level.
        if (const auto line = gains.lines.find(clip.name); line != gains.lines.end()) {
          clip.gain_line = line->second.points;
        }
        ++counts.clip_gain_clips;
      }
      if (clip.group_name.empty()) continue;
      if (const auto group = gains.values.find(clip.group_name);
          group != gains.values.end() && group->second != 0) {
        // A clip without its own gain starts from 0 and is counted here, so `clip_gain_clips`
        // counts a clip once even when both gains apply.
        if (!clip.has_gain) {
          clip.has_gain = 1;
          clip.gain_db = 0;
          ++counts.clip_gain_clips;
        }
        clip.gain_db += group->second;
        ++counts.group_gain_clips;
      }
      // A line drawn on the group is not applied to its pieces; it is counted per clip and its
      // name noted once.
      if (gains.lines.count(clip.group_name) > 0) {
        ++counts.drawn_group_gain;
        notes.drawn_group_gain_names.insert(clip.group_name);
      }
    }
  }
}

void apply_clip_effects(std::map<uint16_t, std::vector<RevClip>>& kept,
                        const std::map<std::string, std::vector<ClipEffectParam>>& effects,
                        RevCounts& counts) {
  if (effects.empty()) return;
  const std::map<std::string, double>& defaults = defaults_by_name();
  for (auto& [track, clips] : kept) {
    for (RevClip& clip : clips) {
      const auto list = effects.find(clip.name);
      if (list == effects.end()) continue;
      bool active = false;
      for (const ClipEffectParam& p : list->second) {
        const auto d = defaults.find(p.name);
        if (d == defaults.end()) {
          // This parameter is handled without a table default and is measured against 0. Other
          // names missing from the table are ignored.
          if (p.name == "Process Order" && std::fabs(p.value) >= kEffectTolerance) active = true;
          continue;
        }
        if (std::fabs(p.value - d->second) <= kEffectTolerance) continue;
        clip.effects = list->second;
        // Polarity is kept apart: the `continue` leaves `active` untouched, so a clip that differs
        // only here gets `effects` but no `active_effects`.
        if (p.name == "Phase Switch In/Out") {
          if (p.value >= 0.5) {
            clip.polarity = 1;
            ++counts.clip_polarity;
          }
          continue;
        }
        active = true;
      }
      if (active) clip.active_effects = list->second;
    }
  }
}

// Clips whose name is not in the map keep the pitch they have. A stored shift of 0 still counts as
// pitched.
void apply_pitch(std::map<uint16_t, std::vector<RevClip>>& kept,
                 const std::map<std::string, double>& pitch, RevCounts& counts) {
  if (pitch.empty()) return;
  for (auto& [track, clips] : kept) {
    for (RevClip& clip : clips) {
      const auto p = pitch.find(clip.name);
      if (p == pitch.end()) continue;
      clip.pitch = p->second;
      ++counts.clips_pitched;
    }
  }
}

}  // namespace korrin::revconv
