// Module revconv (item PROTOOLS blocks).
#include "convert/ptx_revconv_itemblocks.h"

#include <cstddef>

#include "base/ptx_revutil_text.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revconv {

namespace {

// Turns the facts of one clip that a plain REAPER item does not carry into PROTOOLS sub-blocks,
// appended to the caller's string. The text helpers name the numeric fields of a fade record, and
// fade_record_line joins them into a single line that write_item_protools places in its last
// block. Each block has its own guard and closes itself, so a clip with none of these facts adds
// nothing. No state is kept between calls: the output depends on the clip, the warp maps and the
// session rate passed in.
std::string from_table(int32_t index, const char* const* names, int32_t count) {
  // The tables count from 1: index 1 gives names[0]. Zero, a negative or a number past the count
  // comes out in decimal, so index 4 against three names reads "4".
  if (index >= 1 && index <= count) return names[index - 1];
  return std::to_string(index);
}

// The cast to unsigned comes first, so a negative position wraps instead of printing a sign: -1
// becomes 4294967295.
unsigned long long low32(int64_t v) { return static_cast<unsigned long long>(static_cast<uint64_t>(v) & 0xFFFFFFFFULL); }

}  // namespace

std::string fade_kind_text(int32_t kind) {
  static const char* const names[] = {"crossfade", "fade_out", "fade_in"};
  return from_table(kind, names, 3);
}

std::string fade_slope_text(int32_t slope) {
  static const char* const names[] = {"equal_power", "equal_gain", "none"};
  return from_table(slope, names, 3);
}

std::string fade_type_text(int32_t type) {
  static const char* const names[] = {"standard", "s_curve", "preset"};
  // Types count from 0, unlike the other three fields, so from_table would be off by one here: 0
  // is "standard" and 2 is "preset".
  if (type >= 0 && type <= 2) return names[type];
  return std::to_string(type);
}

std::string fade_anchor_text(int32_t anchor_kind) {
  static const char* const names[] = {"anchor_samples", "anchor_ticks", "group_anchor_samples"};
  return from_table(anchor_kind, names, 3);
}

std::string fade_record_line(const char* keyword, const RevFadeRecord& r) {
  std::string line;
  revrpp::appendf(line, "        %s record=%d kind=%s slope=%s", keyword, r.record,
                  fade_kind_text(r.kind).c_str(), fade_slope_text(r.slope).c_str());
  if (r.has_type) {
    revrpp::appendf(line, " type=%s value=%d", fade_type_text(r.type).c_str(), r.value);
    // The second type is nested under the first: a record with has_type2 but not has_type writes
    // neither.
    if (r.has_type2) revrpp::appendf(line, " type2=%s value2=%d", fade_type_text(r.type2).c_str(), r.value2);
  }
  revrpp::appendf(line, " pre_samples=%.0f total_samples=%.0f", r.pre_samples, r.total_samples);
  // The anchor's text serves as the key of the pair, so an unknown kind is dropped here rather
  // than written with a bare number as its key.
  if (r.anchor_kind >= 1 && r.anchor_kind <= 3) {
    revrpp::appendf(line, " %s=%llu", fade_anchor_text(r.anchor_kind).c_str(),
                    static_cast<unsigned long long>(r.anchor));
  }
  line += "\n";
  return line;
}

void write_item_protools(std::string& out, const RevClip& clip, const RevWarpMaps& maps, double rate) {
  if (!clip.effects.empty()) {
    revrpp::appendf(out, "      <PROTOOLS\n        CLIP_EFFECTS params=%lu\n",
                    static_cast<unsigned long>(clip.effects.size()));
    for (const ClipEffectParam& p : clip.effects) {
      revrpp::appendf(out, "        CLIP_EFFECT name=%s value=%.17g\n", revutil::quote_rpp(p.name).c_str(),
                      p.value);
    }
    out += "      >\n";
  }
  if (clip.group_clip >= 0) {
    // Only the value 1 means ticks; any other value is written as samples.
    const bool ticks = clip.group_ticks == 1;
    revrpp::appendf(out, "      <PROTOOLS\n        CLIP_GROUP_PIECE group=%d instance=%d unit=%s", clip.group_clip,
                    clip.group_instance, ticks ? "ticks" : "samples");
    // A tick position keeps just its low 32 bits and the key says so; a sample position is written
    // in full.
    if (ticks) {
      revrpp::appendf(out, " position_low32=%llu", low32(clip.group_position));
    } else {
      revrpp::appendf(out, " position=%llu", static_cast<unsigned long long>(clip.group_position));
    }
    revrpp::appendf(out, " muted=%d\n      >\n", clip.group_muted);
  }
  // This guard covers the elastic map too: a clip with no placement gets no ELASTIC_MAP even if
  // its name has one.
  if (clip.placement_pos != -1 && clip.tick_based >= 0) {
    out += "      <PROTOOLS\n";
    if (clip.loop_pass > 0) {
      // The pass is written one higher than stored, so loop_pass 1 reads 2. Such a clip has no
      // unit, position, sync point or ROW line.
      revrpp::appendf(out, "        PLACEMENT loop_pass=%d\n", clip.loop_pass + 1);
    } else {
      if (clip.tick_based == 1) {
        revrpp::appendf(out, "        PLACEMENT unit=ticks position_low32=%llu", low32(clip.placement_pos));
      } else {
        revrpp::appendf(out, "        PLACEMENT unit=samples position=%llu",
                        static_cast<unsigned long long>(clip.placement_pos));
      }
      // Clip times are in seconds and these lines in samples: a sync offset of 0.5 at a rate of
      // 48000 is written as 24000.
      if (clip.sync_offset > 0) revrpp::appendf(out, " sync_samples=%.0f", rate * clip.sync_offset);
      out += "\n";
      if (clip.row_entry >= 0 && clip.row_length >= 0) {
        revrpp::appendf(out, "        ROW entry=%d", clip.row_entry);
        if (clip.row_marker >= 0) revrpp::appendf(out, " marker=%d", clip.row_marker);
        revrpp::appendf(out, " source_samples=%.0f length_samples=%.0f\n", rate * clip.row_source_offset,
                        rate * clip.row_length);
      }
    }
    // The map is found by clip name, so clips that share a name write the same nodes.
    const auto map = maps.maps.find(clip.name);
    if (map != maps.maps.end() && !map->second.nodes.empty()) {
      revrpp::appendf(out, "        ELASTIC_MAP unit=%s nodes=%lu",
                      maps.in_samples.count(clip.name) > 0 ? "samples" : "ticks",
                      static_cast<unsigned long>(map->second.nodes.size()));
      if (const auto origin = maps.origins.find(clip.name); origin != maps.origins.end()) {
        revrpp::appendf(out, " origin_samples=%.17g", origin->second);
      }
      out += "\n";
      for (const ptxread::WarpNode& n : map->second.nodes) {
        revrpp::appendf(out, "        ELASTIC_NODE warped=%.17g source_samples=%.17g\n", n.warped,
                        n.source_samples);
      }
    }
    out += "      >\n";
  }
  if (clip.gain_entry >= 0) {
    size_t present = 0;
    // Counted in a pass of its own because the total stands ahead of the points: with five points
    // of which three are real, the line says points=3 and three lines follow.
    for (const ClipGainPoint& p : clip.gain_points) present += p.real ? 1 : 0;
    revrpp::appendf(out, "      <PROTOOLS\n        CLIP_GAIN entry=%d points=%lu travel=pt_clipgain\n",
                    clip.gain_entry, static_cast<unsigned long>(present));
    for (const ClipGainPoint& p : clip.gain_points) {
      if (!p.real) continue;
      revrpp::appendf(out, "        CLIP_GAIN_POINT source_samples=%lu db=%.9g\n",
                      static_cast<unsigned long>(p.position), static_cast<double>(p.raw_db));
    }
    out += "      >\n";
  }
  if (clip.has_color) revrpp::appendf(out, "      <PROTOOLS\n        COLOR index=%d\n      >\n", clip.color_index);
  // A record index below 0 means no record is bound. Testing both first avoids writing an empty
  // block.
  if (clip.fade_in_record.record >= 0 || clip.fade_out_record.record >= 0) {
    out += "      <PROTOOLS\n";
    if (clip.fade_in_record.record >= 0) out += fade_record_line("FADE_IN", clip.fade_in_record);
    if (clip.fade_out_record.record >= 0) out += fade_record_line("FADE_OUT", clip.fade_out_record);
    out += "      >\n";
  }
}

}  // namespace korrin::revconv
