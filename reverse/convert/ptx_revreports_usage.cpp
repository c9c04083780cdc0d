/*
 * Condenses one conversion into JSON text for a usage report. Plug-in outcomes are folded into
 * counted groups, and the session's counters, the per-track sums and two lists of named conditions
 * are joined around them. The plug-in list has to be built before the warnings, because the flag
 * saying it was cut short becomes one of them. Apart from the two arguments, the console's
 * recorded problem kind also feeds the result.
 */
#include "convert/ptx_revreports_usage.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "base/ptx_revconsole.h"
#include "base/ptx_revreports_text.h"
#include "convert/ptx_revconv_skips.h"
#include "record/ptx_tooljson.h"
#include "write/ptx_revfx_table.h"

namespace korrin::revreports {

namespace {

constexpr std::size_t kMaxPluginObjects = 400;
constexpr char kSep = '\x1f';

// The order of the tests decides overlaps: inactive wins over everything, and not_installed wins
// over the status, so status 0 with not_installed set gives "missing", not "settings". Statuses 2
// and 3, like any value not tested here, end as "unsupported".
const char* result_of(const PluginOutcome& p) {
  if (p.inactive) return "inactive";
  if (p.status == 6 || p.not_installed) return "missing";
  if (p.status == 0) return "settings";
  if (p.status == 1) return "default";
  if (p.status == 4 || p.status == 5) return "left-out";
  return "unsupported";
}

// The text naming the REAPER plug-in is carried as it is, but without control bytes, so that it
// cannot forge the key's byte-31 separators.
std::string without_controls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // The cast matters where char is signed: UTF-8 bytes from 128 up would otherwise compare as
    // negative and be dropped.
    if (static_cast<unsigned char>(ch) >= 32) out += ch;
  }
  return out;
}

}  // namespace

// Outcomes that agree in product, result, replacement and maker share one object, whose count says
// how many there were. The caller's truncated flag is overwritten on each call, and empty input
// gives "[]".
std::string usage_plugins_json(const std::vector<PluginOutcome>& outcomes, bool& truncated) {
  // The map keeps keys in byte order, so the output doesn't depend on the order of the outcomes,
  // and a cut drops the last keys in that order, not the rarest.
  std::map<std::string, std::uint32_t> keys;
  for (const PluginOutcome& p : outcomes) {
    std::string key = revfx::safe_name(p.plugin);
    key += kSep;
    key += result_of(p);
    key += kSep;
    key += p.as.empty() ? std::string("none") : without_controls(p.as);
    key += kSep;
    key += p.maker.empty() ? std::string() : revfx::safe_name(p.maker);
    ++keys[key];
  }
  truncated = false;
  std::string out = "[";
  std::size_t objects = 0;
  for (const auto& [key, count] : keys) {
    // Tested before writing, so exactly 400 distinct keys are not a truncation; the 401st is.
    if (objects == kMaxPluginObjects) {
      truncated = true;
      break;
    }
    // Splits the key at its first three separators. In "EQ", "settings", "ReaEQ" and an empty
    // maker they sit at 2, 11 and 17, so the middle lengths are 8 and 5, and the maker starts at
    // 18, the end of the key, which substr accepts as empty.
    const std::size_t a = key.find(kSep);
    const std::size_t b = key.find(kSep, a + 1);
    const std::size_t c = key.find(kSep, b + 1);
    if (objects > 0) out += ",";
    out += "{\"product\":" + tooljson::escape_unicode(std::string_view(key).substr(0, a));
    out += ",\"result\":" + tooljson::escape_unicode(std::string_view(key).substr(a + 1, b - a - 1));
    out += ",\"as\":" + tooljson::escape_unicode(std::string_view(key).substr(b + 1, c - b - 1));
    out += ",\"count\":" + std::to_string(count);
    const std::string_view maker = std::string_view(key).substr(c + 1);
    if (!maker.empty()) out += ",\"maker\":" + tooljson::escape_unicode(maker);
    out += "}";
    ++objects;
  }
  return out + "]";
}

// Returns bare members without the enclosing braces, so the caller has to supply them.
// plugin_instances counts every outcome, even when the plug-in list is cut.
std::string usage_body(const RevState& s, const ReportFacts& f) {
  const RevCounts& c = s.counts;
  bool truncated = false;
  const std::string plugins = usage_plugins_json(f.outcomes, truncated);

  // alt starts from the unmatched playlists and then gains each track's lanes, so both kinds end
  // up in alt_playlists.
  std::uint32_t midi = 0, inactive = 0, alt = c.alt_playlists_unmatched;
  for (const WrittenTrack& t : f.tracks) {
    midi += t.midi;
    inactive += t.inactive;
    alt += t.lanes;
  }
  bool aax = false, unrecognized = false, not_installed = false;
  for (const PluginOutcome& p : f.outcomes) {
    aax = aax || p.status == 2;
    unrecognized = unrecognized || p.status == 3;
    not_installed = not_installed || p.not_installed;
  }
  // Carries its own trailing comma, so that for any other depth both members vanish and the JSON
  // stays well formed.
  const std::string depth =
      f.bit_depth == 16 || f.bit_depth == 24 || f.bit_depth == 32
          ? revutil::format("\"bit_depth\":%d,\"float_audio\":%s,", f.bit_depth, f.float_audio ? "true" : "false")
          : std::string();
  // Adding a half before the cast rounds to the nearest whole rate: 44055.94 becomes 44056, where
  // a plain cast would give 44055.
  const int rate = static_cast<int>(s.session_rate_hz + 0.5);
  const std::string label = tooljson::escape_unicode(revutil::saved_by_label(s.saved_by.version));
  // The session object holds numbers and one label of at most 40 characters: it stays far
  // below the 1024 bytes it is allowed.
  const std::string session = revutil::format(
      "\"session\":{\"pt_saved_by\":%s,\"sample_rate\":%d,%s\"tracks\":%d,\"midi_tracks\":%d,\"hidden_tracks\":%d,"
      "\"inactive_tracks\":%d,\"master_faders\":%d,\"vcas\":%d,\"clips\":%d,\"midi_notes\":%d,"
      "\"alt_playlists\":%d,\"frozen_tracks\":%d,\"plugin_instances\":%d}",
      label.c_str(), rate, depth.c_str(), static_cast<int>(c.output_tracks), static_cast<int>(midi),
      static_cast<int>(c.hidden_tracks), static_cast<int>(inactive), static_cast<int>(c.master_faders),
      static_cast<int>(f.vca_masters), static_cast<int>(c.clips_written), static_cast<int>(c.midi_notes),
      static_cast<int>(alt), static_cast<int>(c.frozen_kept), static_cast<int>(f.outcomes.size()));

  // The MIDI clips the report names as not converted (the session stores no length for them).
  const bool midi_clips = std::any_of(f.not_converted.begin(), f.not_converted.end(), [](const auto& element) {
    return element.first == revconv::kMidiClipsElement;
  });
  static const char* const kNotConverted[6] = {"aax-only-plugins",  "unrecognized-plugins",
                                               "surround-panner-lanes", "loops-not-written",
                                               "video-not-written", "midi-clips-not-written"};
  // Matched to kNotConverted by position, so a new entry must go in the same place in both arrays.
  const bool not_converted[6] = {aax,
                                 unrecognized,
                                 c.surround_pan_lanes_dropped > 0,
                                 c.loops_not_written > 0,
                                 c.video_files_unrecognized + c.video_files_missing > 0,
                                 midi_clips};
  // A session read past a break in its file (damaged or cut short) is among the warnings.
  static const char* const kWarnings[6] = {"no-plugin-list", "plugins-not-installed", "media-missing",
                                           "needs-a-look",   "plugins-truncated",     "session-damaged"};
  // Also paired by position, with kWarnings. A missing plug-in list is only reported when there
  // were plug-ins to look up, and the session pointer is tested before its damage is read.
  const bool warnings[6] = {!f.plugin_list_found && !f.outcomes.empty(),
                            not_installed,
                            c.missing_audio_files > 0,
                            !revutil::console().problem_kind.empty(),
                            truncated,
                            s.session && s.session->damage().found()};
  return session + ",\"plugins\":" + plugins + ",\"not_converted\":" + revutil::json_name_list(kNotConverted, not_converted) +
         ",\"warnings\":" + revutil::json_name_list(kWarnings, warnings);
}

}  // namespace korrin::revreports
