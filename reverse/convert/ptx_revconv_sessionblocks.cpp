// Module revconv (session blocks).
#include "convert/ptx_revconv_sessionblocks.h"

#include <algorithm>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_write.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revconv {

namespace {

// Turns the option into the word written after chosen=. Only 1 and 2 name a theme; 0 and every
// other number fall to version_default, so an unexpected option still gives a readable word.
const char* theme_choice(int option) {
  switch (option) {
    case 1: return "classic";
    case 2: return "dark";
    default: return "version_default";
  }
}

// Writes nothing when the rate code is negative. Otherwise the fields share one TIMECODE line,
// built up by the appends below, so no append before the closing one may end the line.
void write_timecode_block(std::string& out, const RevTimecode& t) {
  if (t.rate_code < 0) return;
  revrpp::appendf(out, "  <PROTOOLS\n    TIMECODE rate_enum=%d start_frames=%lu", static_cast<int>(t.rate_code),
                  static_cast<unsigned long>(t.read_start_frames));
  if (t.full_read)
    revrpp::appendf(out, " full_rate_enum=%d full_start_frames=%lu", static_cast<int>(t.full_rate_code),
                    static_cast<unsigned long>(t.full_start_frames));
  // The rate's name is added only when a table row was found; without one the numeric rate_enum
  // stands alone.
  if (t.table_row >= 0) {
    // Fields are separated by spaces, so the name is copied and its spaces become underscores to
    // keep it one word: "a b" is written as rate=a_b.
    std::string name = t.rate_name;
    std::replace(name.begin(), name.end(), ' ', '_');
    out += " rate=" + name;
  }
  out += "\n  >\n";
}

void write_coding_block(std::string& out, std::int32_t tracks, std::int32_t clips) {
  // The block is dropped only when both modes are negative. With just one negative, the other is
  // still written and the lambda below skips the missing one.
  if (tracks < 0 && clips < 0) return;
  out += "  <PROTOOLS\n    COLOR_CODING";
  const auto field = [&out](const char* what, std::int32_t mode) {
    if (mode < 0) return;
    // The name is empty for a mode outside the table, and then the _by part is left out while the
    // number stays. Mode 5 for tracks gives " tracks=5 tracks_by=track_color"; mode 9 gives "
    // tracks=9".
    const char* name = coding_mode_name(mode);
    const std::string by = *name ? std::string(" ") + what + "_by=" : std::string();
    revrpp::appendf(out, " %s=%d%s%s", what, static_cast<int>(mode), by.c_str(), name);
  };
  field("tracks", tracks);
  field("clips", clips);
  out += "\n  >\n";
}

void write_video_block(std::string& out, const RevSessionBlockInputs& in) {
  if (in.video_tracks == 0) return;
  revrpp::appendf(out, "  <PROTOOLS\n    VIDEO tracks=%lu", static_cast<unsigned long>(in.video_tracks));
  // The number is written for any quality that is not negative, but a word follows only for 1 and
  // 3. A value of 2 gives quality_byte=2 alone.
  if (in.video_quality >= 0)
    revrpp::appendf(out, " quality_byte=%d%s", static_cast<int>(in.video_quality),
                    in.video_quality == 1 ? " quality=full" : in.video_quality == 3 ? " quality=draft" : "");
  // The default rate of 0 writes no field. Seventeen significant digits let a double be read back
  // exactly.
  if (in.video_rate > 1) revrpp::appendf(out, " frame_rate=%.17g", in.video_rate);
  out += "\n  >\n";
}

void write_group_blocks(std::string& out, const RevSessionBlockInputs& in) {
  if (in.groups == nullptr || in.groups->empty()) return;
  out += "  <PROTOOLS\n";
  for (size_t i = 0; i < in.groups->size(); ++i) {
    const ptxread::GroupRecord& g = (*in.groups)[i];
    revrpp::appendf(out, "    <GROUP_RECORD %lu\n      NAME %s\n      FIELDS slot=%d type=%d active=%d vca_strip=%d\n",
                    static_cast<unsigned long>(i), revutil::quote_rpp(g.name).c_str(), static_cast<int>(g.slot),
                    static_cast<int>(g.type), g.active ? 1 : 0, static_cast<int>(g.vca_strip));
    // The line is written even for a group without members, which leaves the bare word MEMBERS.
    out += "      MEMBERS";
    for (std::uint32_t m : g.members) revrpp::appendf(out, " %d", static_cast<int>(m));
    out += "\n";
    if (g.has_attributes) {
      out += "      ATTRIBUTE_BYTES ";
      // Two lower-case hex digits per byte with nothing between them, so bytes 0, 10 and 255
      // become 000aff. The zero padding is what keeps the byte boundaries readable.
      for (std::uint8_t byte : g.attributes) revrpp::appendf(out, "%02x", static_cast<unsigned>(byte));
      out += "\n";
    }
    // The list of numbers may be null or shorter than the groups; a group beyond its end counts as
    // 0 and is written as CORE_GROUP none, as is a negative number.
    const std::int32_t number =
        in.group_numbers != nullptr && i < in.group_numbers->size() ? (*in.group_numbers)[i] : 0;
    if (number > 0)
      revrpp::appendf(out, "      CORE_GROUP group=%d\n", static_cast<int>(number));
    else
      out += "      CORE_GROUP none\n";
    out += "    >\n";
  }
  out += "  >\n";
}

void write_clip_group_section(std::string& out, const RevSessionBlockInputs& in) {
  // Without clip groups the whole section is left out, including the contents records written
  // further down.
  if (in.clip_groups == nullptr || in.clip_groups->empty()) return;
  out += "  <PROTOOLS_SECTION\n";
  for (size_t i = 0; i < in.clip_groups->size(); ++i) {
    const ptxread::ClipGroup& g = (*in.clip_groups)[i];
    revrpp::appendf(out, "    <CLIP_GROUP %lu\n      NAME %s\n", static_cast<unsigned long>(i),
                    revutil::quote_rpp(g.name).c_str());
    revrpp::appendf(out,
                    "      GROUP_FIELDS decoded=%d midi=%d channel=%d piece=%d window=%llu length=%llu original=%llu "
                    "contents=%d\n",
                    g.decoded ? 1 : 0, static_cast<int>(g.midi), static_cast<int>(g.channel), static_cast<int>(g.piece),
                    static_cast<unsigned long long>(g.window), static_cast<unsigned long long>(g.length),
                    static_cast<unsigned long long>(g.original), static_cast<int>(g.contents));
    if (in.gain_envelopes != nullptr) {
      // Envelopes are found by group name, not by index, so groups that share a name are written
      // with the same envelope.
      const auto env = in.gain_envelopes->find(g.name);
      if (env != in.gain_envelopes->end()) {
        const std::vector<ptxread::GainPoint>& points = env->second.second.points;
        // Counts only the points marked real, the same test as the loop below, so points= matches
        // the number of CLIP_GAIN_POINT lines. Of three points with one not real, it says 2. The
        // two tests must change together.
        const auto present = std::count_if(points.begin(), points.end(), [](const ptxread::GainPoint& p) { return p.real; });
        revrpp::appendf(out, "      CLIP_GAIN entry=%lu points=%lu travel=pt_clipgain\n",
                        static_cast<unsigned long>(env->second.first), static_cast<unsigned long>(present));
        for (const ptxread::GainPoint& p : points)
          if (p.real)
            revrpp::appendf(out, "      CLIP_GAIN_POINT source_samples=%lu db=%.9g\n",
                            static_cast<unsigned long>(p.position), static_cast<double>(p.raw_db));
      }
    }
    out += "    >\n";
  }
  // The contents follow all the groups and are numbered by their own list, starting again at 0, so
  // this number is not the one after CLIP_GROUP.
  if (in.contents != nullptr) {
    for (size_t j = 0; j < in.contents->size(); ++j) {
      const ptxread::GroupContents& c = (*in.contents)[j];
      revrpp::appendf(out, "    <CLIP_GROUP_CONTENTS %lu timebase=%d\n", static_cast<unsigned long>(j),
                      static_cast<int>(c.timebase));
      for (const ptxread::GroupEntry& e : c.entries)
        revrpp::appendf(out, "      ENTRY index=%lu is_group=%d mute=%d fade=%d live=%d marker=%d position=%llu\n",
                        static_cast<unsigned long>(e.index), static_cast<int>(e.is_group), static_cast<int>(e.mute),
                        static_cast<int>(e.fade), static_cast<int>(e.live), static_cast<int>(e.marker),
                        static_cast<unsigned long long>(e.position));
      out += "    >\n";
    }
  }
  out += "  >\n";
}

}  // namespace

// Returns an empty string, never null, for a mode outside the table, because write_coding_block
// reads the first character without a null test. The upper bound 7 is the last index of the eight
// names and must move with them.
const char* coding_mode_name(std::int32_t mode) {
  static const char* const kNames[] = {"none",  "tracks_and_midi_channels", "tracks_and_midi_devices",
                                       "groups", "track_type",              "track_color",
                                       "marker_locations", "clip_list_color"};
  return mode >= 0 && mode <= 7 ? kNames[mode] : "";
}

// Appends to the text already in `out`. The theme block is written every time, while the other
// writers add nothing when their data is absent.
void write_session_blocks(std::string& out, const RevSessionBlockInputs& in) {
  if (in.timecode != nullptr) write_timecode_block(out, *in.timecode);
  // clips= is the theme the clips are drawn in, and chosen= is the option itself, so a dark result
  // under option 0 reads clips=dark chosen=version_default.
  revrpp::appendf(out, "  <PROTOOLS\n    THEME clips=%s chosen=%s\n  >\n", in.dark ? "dark" : "classic",
                  theme_choice(in.pt_theme));
  write_coding_block(out, in.track_color_mode, in.clip_color_mode);
  write_video_block(out, in);
  write_group_blocks(out, in);
  write_clip_group_section(out, in);
}

}  // namespace korrin::revconv
