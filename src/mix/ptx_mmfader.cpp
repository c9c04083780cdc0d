// Module mmfader: the depth-1 pan-law lines of the project and each track's own VOLPAN,
// PANMODE and WIDTH lines (the first line of a keyword counts).
#include "mix/ptx_mmfader.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "mix/ptx_panlaw.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmfader {

namespace {

constexpr const char* kStage = "mmfader:read_tracks";
constexpr const char* kPanLawNaN = "PANLAW is not a number";
constexpr const char* kFlagsNaN = "PANLAWFLAGS is not a number";
constexpr const char* kVolpanNaN = "VOLPAN is not a number: ";
constexpr const char* kKnobsNaN = "VOLPAN knobs are not numbers: ";
constexpr const char* kPanModeNaN = "PANMODE is not a number: ";
constexpr const char* kWidthNaN = "WIDTH is not a number: ";
constexpr const char* kLabel = "track %lu ";

// When the text parses as infinity or NaN, out already holds that value at the refusal, so callers
// put the default back after a false.
bool finite(std::string_view text, double& out) {
  return compat::parse_float(text, out) && std::isfinite(out);
}

// A truncated value held to the 32-bit range (REAPER writes small flags and modes).
std::int32_t truncated(double v) {
  // Clamping comes before the cast because converting a double outside the 32-bit range is
  // undefined: 3.9 gives 3, -0.5 gives 0, 1e12 gives 2147483647. NaN would pass the clamp, so
  // callers hand in finite values only.
  return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// The entry is made at the first call and never deleted, so no destructor runs for it at program
// exit.
compat::OneEntryCache<FaderFacts>& cache() {
  static auto* entry = new compat::OneEntryCache<FaderFacts>();
  return *entry;
}

}  // namespace

// Walks the project text once for the pan law at project level, then pairs each track's name with
// its keyword map. An unreadable project law or flags value fails the whole read, while an
// unreadable track value costs only that value. The facts are built aside and moved to out at the
// end, so a false leaves out as it was.
bool read_tracks(std::string_view model, FaderFacts& out, std::string& error) {
  sysutil::TimedStage stage(kStage);
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  // The handle must outlive the loops below, since lines is only a reference into what it holds.
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;

  FaderFacts facts;
  bool have_law = false, have_flags = false;
  // Counts open sections: the project's own opening line brings it to 1, so depth 1 means directly
  // in the project and a track's lines lie at 2 or deeper.
  std::int64_t depth = 0;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      ++depth;
      continue;
    }
    if (first == ">" && tokens.size() == 1) {
      --depth;
      continue;
    }
    // A keyword without a value is passed over here before it can count as the first, so a later
    // line of the same keyword can still be taken.
    if (depth != 1 || tokens.size() < 2) continue;
    double v = 0;
    if (first == "PANLAW" && !have_law) {
      if (!compat::parse_finite_float(tokens[1], v)) {
        error = kPanLawNaN;
        return false;
      }
      facts.pan_law = v;
      have_law = true;
    } else if (first == "PANLAWFLAGS" && !have_flags) {
      if (!compat::parse_finite_float(tokens[1], v)) {
        error = kFlagsNaN;
        return false;
      }
      facts.pan_law_flags = truncated(v);
      have_flags = true;
    }
  }

  const std::vector<std::string> names = track_names(lines);
  const auto maps = track_line_maps(lines);
  // Names and maps are matched by index, so the shorter list sets the count and neither is read
  // past its end.
  const std::size_t n = std::min(names.size(), maps.size());
  for (std::size_t i = 0; i < n; ++i) {
    TrackFader t;
    t.name = names[i];
    t.label = compat::format(kLabel, i + 1) + compat::repr_os_str(t.name);
    const auto& map = maps[i];
    // A value that is not a number keeps its default, and the first is named.
    const auto unread = [&t](const char* what, const std::string& text) {
      if (t.unread.empty()) t.unread = what + compat::repr_os_str(text);
    };
    // The defaults are texts so that a missing or empty line runs through the same parsing as a
    // written one, giving gain 1 and pan 0.
    std::vector<std::string> volpan = {"1", "0"};
    auto it = map.find("VOLPAN");
    if (it != map.end() && !it->second.empty()) volpan = it->second;
    if (!finite(volpan[0], t.volume)) {
      t.volume = 1.0;
      unread(kVolpanNaN, volpan[0]);
    }
    if (volpan.size() >= 2 && !finite(volpan[1], t.pan)) {
      t.pan = 0.0;
      unread(kVolpanNaN, volpan[1]);
    }
    // The knobs are the fourth and fifth values. The left one may have been read before the right
    // one fails, so both go back to the full spread of -1 and 1 together.
    if (volpan.size() >= 5 && (!finite(volpan[3], t.left_knob) || !finite(volpan[4], t.right_knob))) {
      double probe = 0;
      // Reads the left knob again to find which text to name: the right one only if the left is a
      // finite number.
      unread(kKnobsNaN, finite(volpan[3], probe) ? volpan[4] : volpan[3]);
      t.left_knob = -1.0;
      t.right_knob = 1.0;
    }
    double v = 0;
    it = map.find("PANMODE");
    if (it != map.end() && !it->second.empty()) {
      if (!finite(it->second[0], v)) {
        unread(kPanModeNaN, it->second[0]);
      } else {
        // Set only for a readable mode, which keeps an absent or unreadable one distinct from a
        // written mode 0.
        t.has_pan_mode = true;
        t.pan_mode = truncated(v);
      }
    }
    it = map.find("WIDTH");
    if (it != map.end() && !it->second.empty() && !finite(it->second[0], t.width)) {
      t.width = 1.0;
      unread(kWidthNaN, it->second[0]);
    }
    it = map.find("PANLAW");
    if (it != map.end() && !it->second.empty()) {
      // A value that is no number is kept as written for the note; a negative one is the
      // project's law.
      if (!compat::parse_finite_float(it->second[0], v) || v >= 0) t.own_pan_law = it->second[0];
    }
    facts.tracks.push_back(std::move(t));
  }
  out = std::move(facts);
  return true;
}

bool read_tracks_cached(std::string_view model, FaderFacts& out, std::string& error) {
  return cache().read(model, out, error, [&](FaderFacts& facts, std::string& why) {
    return read_tracks(model, facts, why);
  });
}

namespace {
constexpr const char* kMasterStage = "mmfader:read_master";
constexpr const char* kMasterVolumeNaN = "MASTER_VOLUME is not a number";
constexpr const char* kMasterPan =
    "the master's pan (a Pro Tools master fader has none): the master pan element builds it "
    "from aux tracks where it can";
constexpr const char* kMasterPlugins = "the master's plug-ins (the plug-ins element)";
constexpr const char* kMasterGroups = "the master's group flags (the VCA and groups element)";
constexpr const char* kMasterMuteSolo =
    "master mute or solo: a Pro Tools master fader has neither; the session SOUNDS";
constexpr std::int32_t kTop = 120;
constexpr std::int32_t kBottom = -1200;
constexpr std::int32_t kMinusInfinity = -1440;

// The value read and truncated toward zero, or the fallback.
double value_or(const std::vector<std::string>& values, std::size_t k, double fallback) {
  // The number comes back with its fraction, so a pan of 0.25 stays 0.25 and the caller truncates
  // the mode itself. A missing field and an unreadable one both give the fallback.
  double v = 0;
  if (k < values.size() && compat::parse_finite_float(values[k], v)) return v;
  return fallback;
}
}  // namespace

// Collects the project-level lines and section names first and judges them afterwards, so their
// order in the text does not matter. Since out is reset at the start, a false leaves it at its
// defaults.
bool read_master(std::string_view model, MasterFader& out, std::string& error) {
  sysutil::TimedStage stage(kMasterStage);
  out = MasterFader();
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  std::map<std::string, std::vector<std::string>> master;
  std::vector<std::string> sections;
  std::int64_t depth = 0;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      // Tested before depth rises, so only sections opened directly in the project are listed,
      // without their "<". A repeated name is listed again.
      if (depth == 1) sections.push_back(first.substr(1));
      ++depth;
      continue;
    }
    if (first == ">") {
      --depth;
      continue;
    }
    // The first line of a keyword wins even without values: it is stored as an empty list, hence
    // the empty checks below.
    if (depth == 1 && master.count(first) == 0)
      master[first] = std::vector<std::string>(tokens.begin() + 1, tokens.end());
  }
  const auto volume = master.find("MASTER_VOLUME");
  if (volume != master.end() && !volume->second.empty()) {
    const std::vector<std::string>& values = volume->second;
    double v = 0;
    if (!compat::parse_finite_float(values[0], v)) {
      error = kMasterVolumeNaN;
      return false;
    }
    // A gain of zero or less has no usable logarithm, so it is set to minus infinity directly.
    if (v <= 0) {
      out.has_level = true;
      out.level = kMinusInfinity;
    } else {
      const double d = 20 * std::log10(v);
      // A gain this near unity would round to 0 tenths, so no level is set: 1.005 is about 0.043
      // dB.
      if (std::fabs(d) >= 0.05) {
        out.has_level = true;
        const std::int64_t l = compat::round_half_even_int(10 * d);
        // The limit is tested after rounding. Gain 4 is 12.04 dB, rounds to 120 and passes; gain 5
        // is 13.98 dB, rounds to 140, and is held at 120 with the 1.98 dB excess reported.
        if (l > kTop) {
          out.notes.push_back("master fader " + db_text(v) +
                              ": above the top of a Pro Tools fader, written as +12.0 dB");
          // The level above the fader's top is in no block of the session: no Trim takes it
          // (the master's Trims carry at most the fader's own level).
          out.elsewhere.push_back("the master fader's level above the top of a Pro Tools fader: " +
                                  signed_text(d - 12.0, 2) + " dB of its " + db_text(v) +
                                  ", which the fader holds at +12.0 dB");
          out.level = kTop;
        } else if (l < kBottom) {
          out.level = kMinusInfinity;
        } else {
          out.level = static_cast<std::int32_t>(l);
          // Gain 0.5 is -6.021 dB and becomes -60, off by 0.021 dB, so the rounding is noted.
          if (std::fabs(l / 10.0 - d) > 0.005)
            out.notes.push_back("master fader " + signed_text(d, 3) + " dB written as " +
                                signed_text(l / 10.0, 1) + " dB");
        }
      }
    }
    const auto mode_line = master.find("MASTER_PANMODE");
    const double mode =
        mode_line == master.end() ? 3 : std::trunc(value_or(mode_line->second, 0, 3));
    const double pan = value_or(values, 1, 0);
    const bool five = values.size() >= 5;
    const double left = five ? value_or(values, 3, -1) : -1;
    const double right = five ? value_or(values, 4, 1) : 1;
    bool panned = false;
    // Mode 6 is judged by its knobs, which rest at -1 and 1, and modes 0 and 3 by the pan value.
    // Every other mode counts as panned whatever its values.
    if (mode == 6)
      panned = five && (std::fabs(left + 1) > 1e-9 || std::fabs(right - 1) > 1e-9);
    else if (mode == 0 || mode == 3)
      panned = std::fabs(pan) > 1e-9;
    else
      panned = true;
    if (panned) out.elsewhere.push_back(kMasterPan);
  }
  const auto mute = master.find("MASTERMUTESOLO");
  if (mute != master.end() && !mute->second.empty()) {
    double v = 0;
    if (compat::parse_finite_float(mute->second[0], v) && std::trunc(v) != 0)
      out.notes.push_back(kMasterMuteSolo);
  }
  for (const std::string& name : sections) {
    if (name == "MASTERFXLIST")
      out.elsewhere.push_back(kMasterPlugins);
    else if (name.rfind("MASTER", 0) == 0 && name.find("ENV") != std::string::npos)
      out.elsewhere.push_back("the master's " + name + " envelope (the automation element)");
  }
  // Presence alone counts: the flag values are not read, so a line of zeros is reported too.
  if (master.count("MASTER_GROUP_FLAGS") != 0 || master.count("MASTER_GROUP_FLAGS_HIGH") != 0)
    out.elsewhere.push_back(kMasterGroups);
  return true;
}

}  // namespace korrin::mmfader
