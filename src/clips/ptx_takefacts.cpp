// Module takefacts: one walk over the project text's lines with a depth counter, then a merge
// that pairs each plan item with the first unused <ITEM block of its track whose POSITION and
// LENGTH texts are the item's.
//
// REAPER writes an item's first take straight into the <ITEM block and starts every further
// take with a TAKE line; the lines after a TAKE line, and the <SOURCE, <TAKEFX and <VOLENV
// blocks after it, belong to that take.
#include "clips/ptx_takefacts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "record/ptx_colorscheme.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "clips/ptx_playrate.h"
#include "mix/ptx_panlaw.h"
#include "project/ptx_rpp.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kBadVolume =
    "a volume that is not a finite number (item volume %s, take volume %s)";

constexpr const char* kPluginBlocks[] = {"<VST", "<VST3", "<CLAP", "<AU", "<JS", "<DX", nullptr};

constexpr std::int64_t kColorFlag = 0x1000000;
// The clip gains a session holds.
constexpr double kLowestDb = -144.0;
constexpr double kHighestDb = 36.0;
constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63

// ---------------------------------------------------------------------------------------------
// Reading.

bool finite(std::string_view text, double& out) { return compat::parse_finite_float(text, out); }

// The integer part of a project number as a signed 64-bit value; false when the text is not a
// finite number or its integer part does not fit.
bool integer_part(std::string_view text, std::int64_t& out) {
  double v = 0;
  if (!finite(text, v)) return false;
  v = std::trunc(v);
  if (!(v >= -kInt64Bound && v < kInt64Bound)) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

class Reader {
 public:
  void line(const TokenLine& tokens);
  std::vector<TrackFacts> tracks;

 private:
  ItemFacts& item() { return tracks.back().back(); }
  PlanTake& take() { return item().takes.back(); }
  void open_block(const TokenLine& tokens);
  void close_block();
  void item_line(const TokenLine& tokens);
  void inner_line(const TokenLine& tokens);

  std::int64_t depth_ = 0;
  bool in_track_ = false;
  bool in_item_ = false;
  bool have_peakcol_ = false;
  std::string peakcol_;
  bool in_source_ = false;
  bool in_takefx_ = false;
  bool in_volenv_ = false;
  bool env_active_ = false;
  bool env_points_seen_ = false;
};

void Reader::line(const TokenLine& tokens) {
  const std::string& first = tokens.front();
  if (!first.empty() && first[0] == '<') {
    open_block(tokens);
    ++depth_;
  } else if (first == ">") {
    if (depth_ > 0) --depth_;
    close_block();
  } else if (in_item_ && depth_ == 3) {
    item_line(tokens);
  } else if (in_item_ && depth_ == 4) {
    inner_line(tokens);
  } else if (in_track_ && !in_item_ && depth_ == 2 && first == "PEAKCOL" && tokens.size() > 1 &&
             !have_peakcol_) {
    peakcol_ = tokens[1];
    have_peakcol_ = true;
  }
}

void Reader::open_block(const TokenLine& tokens) {
  const std::string& name = tokens.front();
  if (depth_ == 1 && name == "<TRACK") {
    tracks.emplace_back();
    in_track_ = true;
    in_item_ = false;
    have_peakcol_ = false;
    peakcol_.clear();
  } else if (depth_ == 2 && name == "<ITEM" && !tracks.empty()) {
    ItemFacts facts;
    facts.takes.emplace_back();
    facts.track_color_text = peakcol_;
    tracks.back().push_back(std::move(facts));
    in_item_ = true;
    in_source_ = in_takefx_ = in_volenv_ = false;
  } else if (in_item_ && depth_ == 3) {
    if (name == "<TAKEFX") {
      take().take_fx.emplace_back();
      in_takefx_ = true;
    } else if (name == "<SOURCE") {
      ++take().source_count;
      take().source_kind = tokens.size() > 1 ? tokens[1] : std::string();
      in_source_ = true;
    } else if (name == "<VOLENV") {
      take().env_points.clear();
      take().env_voltype = false;
      env_active_ = true;
      env_points_seen_ = false;
      in_volenv_ = true;
    }
  } else if (in_item_ && depth_ == 4 && in_takefx_ && compat::in_list(kPluginBlocks, name)) {
    if (!take().take_fx.empty())
      take().take_fx.back().plugins.push_back(tokens.size() > 1 ? tokens[1] : std::string());
  }
}

void Reader::close_block() {
  if (in_item_ && depth_ == 3) {
    if (in_volenv_) {
      if (env_points_seen_ && env_active_) take().env_on = true;
      else take().env_points.clear();
    }
    in_source_ = in_takefx_ = in_volenv_ = false;
  } else if (in_item_ && depth_ == 2) {
    in_item_ = false;
  } else if (in_track_ && depth_ == 1) {
    in_track_ = false;
    in_item_ = false;
  }
}

void Reader::item_line(const TokenLine& tokens) {
  ItemFacts& facts = item();
  const std::string& key = tokens.front();
  const bool value = tokens.size() > 1;
  if (key == "TAKE") {
    facts.takes.emplace_back();
    if (std::find(tokens.begin() + 1, tokens.end(), "SEL") != tokens.end())
      facts.selected = facts.takes.size() - 1;
  } else if (key == "COLOR" && value) {
    if (facts.color_text.empty()) facts.color_text = tokens[1];
  } else if (key == "POSITION" && value) {
    if (facts.position_text.empty()) facts.position_text = tokens[1];
  } else if (key == "LENGTH" && value) {
    if (facts.length_text.empty()) facts.length_text = tokens[1];
  } else if (key == "NAME" && value) {
    take().name = tokens[1];
  } else if (key == "ARAMOD") {
    if (!take().has_aramod) {
      take().has_aramod = true;
      take().aramod = value ? tokens[1] : std::string();
    }
  } else if (key == "GUID") {
    if (!take().has_guid) {
      take().has_guid = true;
      take().guid = value ? tokens[1] : std::string();
    }
  } else if (key == "SOFFS" && value) {
    take().soffs_text = tokens[1];
  } else if (key == "VOLPAN") {
    if (facts.takes.size() == 1 && facts.volume_text.empty()) {
      if (!value) {
        facts.volume_text = "1";
        take().pan_text = "0";
        take().volume_text = "1";
      } else {
        facts.volume_text = tokens[1];
        take().pan_text = tokens.size() > 2 ? tokens[2] : std::string("0");
        take().volume_text = tokens.size() > 3 ? tokens[3] : std::string("1");
      }
    }
  } else if (key == "TAKEVOLPAN") {
    if (facts.takes.size() > 1 && tokens.size() >= 3) {
      take().pan_text = tokens[1];
      take().volume_text = tokens[2];
    }
  } else if (key == "LOCK" && value) {
    // Bit 0 of the integer part; a number too large for 64 bits is even (its binary form ends
    // in zeros), so it reads as unlocked, as any number that does not parse.
    double v = 0;
    facts.locked = finite(tokens[1], v) && std::fabs(std::fmod(std::trunc(v), 2.0)) == 1.0;
  } else if (key == "PLAYRATE" || key == "SM") {
    take().stretch_lines += compat::join(tokens, " ") + "|";
  }
}

void Reader::inner_line(const TokenLine& tokens) {
  const std::string& key = tokens.front();
  const bool value = tokens.size() > 1;
  if (in_takefx_) {
    if (key == "BYPASS" && !take().take_fx.empty() && !take().take_fx.back().has_bypass) {
      TakeFx& fx = take().take_fx.back();
      fx.has_bypass = true;
      fx.bypass.assign(tokens.begin() + 1, tokens.end());
    }
  } else if (in_source_) {
    if (key == "FILE" && value) take().file = tokens[1];
  } else if (in_volenv_) {
    double v = 0;
    if (key == "VOLTYPE" && value && finite(tokens[1], v)) {
      take().env_voltype = std::trunc(v) != 0;
    } else if (key == "PT") {
      env_points_seen_ = true;
      if (value) {
        EnvPoint point;
        if (finite(tokens[1], v)) point.time = v;
        if (tokens.size() > 2 && finite(tokens[2], v)) point.value = v;
        if (tokens.size() > 3 && finite(tokens[3], v)) {
          // Shapes are small numbers; one out of the 32-bit range is held at its end, which
          // keeps it a curved shape.
          v = std::clamp(std::trunc(v), -2147483648.0, 2147483647.0);
          point.shape = static_cast<std::int32_t>(v);
        }
        take().env_points.push_back(point);
      }
    } else if (key == "ACT" && value && finite(tokens[1], v) && std::trunc(v) == 0) {
      env_active_ = false;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Merging.

// The clip gain of a gain factor in dB, one decimal, within -144.0 to +36.0. A factor of 0 is
// silence, which the lowest clip gain comes nearest to: 0 dB would play the clip at full level.
double clip_gain_of(double g) {
  if (std::fabs(g - 1) <= 1e-9) return 0;
  if (g <= 0) return kLowestDb;
  const double tenths = std::clamp(std::log10(g) * 20 * 10, kLowestDb * 10, kHighestDb * 10);
  return compat::round_half_even(tenths) / 10;
}

// Whether the item keeps a colour of its own, and its colour bytes.
bool own_color(const ItemFacts& facts, std::int64_t& rgb) {
  if (facts.color_text.empty()) return false;
  std::string schemes;
  sysutil::env_get("FALTRIX_CLIPCOLORS", schemes);
  if (color_scheme_code(schemes, true) >= 0) return false;
  if (sysutil::env_is_zero("FALTRIX_CLIPCOLOR")) return false;
  std::int64_t color = 0;
  if (!integer_part(facts.color_text, color) || (color & kColorFlag) == 0) return false;
  std::int64_t track = 0;
  if (integer_part(facts.track_color_text, track) && (track & kColorFlag) != 0 &&
      (track & 0xFFFFFF) == (color & 0xFFFFFF))
    return false;
  rgb = color & 0xFFFFFF;
  return true;
}

void merge(PlanItem& item, ItemFacts& facts, const ClipColorMatcher& match) {
  facts.used = true;
  const std::size_t playing = facts.selected < facts.takes.size() ? facts.selected : 0;
  const PlanTake& take = facts.takes[playing];
  const PlanTake& first = facts.takes.front();

  double item_volume = 1;
  if (facts.volume_text.empty() || !finite(facts.volume_text, item_volume)) item_volume = 1;
  double pan = 0, volume = 1;
  if (!compat::parse_float(take.pan_text, pan)) pan = 0;
  if (!compat::parse_float(take.volume_text, volume)) volume = 1;

  item.take_pan = pan;
  item.item_volume = item_volume;
  item.polarity_flipped = volume < 0;
  item.aramod = (playing != 0 && !first.has_aramod) ? take.aramod : first.aramod;
  item.guid = take.guid;
  item.take_fx = take.take_fx;

  // A volume of inf or nan (REAPER never writes one) would make every gain after it
  // meaningless: the item is refused rather than written at a made-up level.
  const double g = item_volume * std::fabs(volume);
  if (!std::isfinite(g) && item.reason.empty())
    item.reason = compat::format(kBadVolume, facts.volume_text.empty() ? "1" : facts.volume_text,
                                 take.volume_text);
  item.clip_gain_db = std::isfinite(g) ? clip_gain_of(g) : 0;
  item.has_clip_gain = true;

  item.take_env = false;
  if (take.env_on && facts.takes.size() == 1 && !sysutil::env_is_zero("FALTRIX_TAKEENV")) {
    item.take_env = true;
    item.take_env_voltype = take.env_voltype;
    item.take_env_points = take.env_points;
    std::stable_sort(item.take_env_points.begin(), item.take_env_points.end(), by_time);
    item.take_env_gain = g > 0 && std::isfinite(g) ? g : 0;
  }
  // A clip gain the session cannot hold is said; a take envelope draws the gain into the line.
  if (!item.take_env) item.note = clip_gain_note(g);

  item.lock = facts.locked;
  item.has_color = false;
  std::int64_t rgb = 0;
  if (match && own_color(facts, rgb)) {
    const ClipColorMatch color = match(static_cast<std::int32_t>(rgb & 0xFF),
                                       static_cast<std::int32_t>((rgb >> 8) & 0xFF),
                                       static_cast<std::int32_t>((rgb >> 16) & 0xFF));
    item.has_color = true;
    item.color_index = color.index;
    item.color_how = color.how;
    item.color_distance = color.distance;
  }

  item.stretch_lines = take.stretch_lines;
  read_stretch_markers(item, item.stretch_lines);

  if (facts.takes.size() > 1) {
    item.takes = facts.takes;
    item.file = take.file;
    item.soffs_text = take.soffs_text;
    item.name = take.name;
    item.source_kind = take.source_kind;
    item.source_count = take.source_count;
    item.soffs_ok = !take.soffs_text.empty();
    // The offset in seconds goes with its text: the core's number is that of the item's last
    // take, which is not the one that plays.
    double soffs = 0;
    const std::string& s = take.soffs_text;
    item.soffs_s = compat::is_decimal_number(s.data(), s.size()) && finite(s, soffs) ? soffs : 0;
    item.take_count = 1;
    item.other_takes.clear();
    for (std::size_t i = 0; i < facts.takes.size(); ++i)
      if (i != playing) item.other_takes.push_back(facts.takes[i]);
  }
}

}  // namespace

std::vector<TrackFacts> take_facts(std::string_view model) {
  std::string rpp, error;
  if (!mm2rpp(model, rpp, error, nullptr)) return {};
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  Reader reader;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (!tokens.empty()) reader.line(tokens);
  }
  return std::move(reader.tracks);
}

void apply_take_facts(ClipPlan& plan, std::string_view model, const ClipColorMatcher& match) {
  std::vector<TrackFacts> facts = take_facts(model);
  const std::size_t n = std::min(facts.size(), plan.tracks.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (PlanItem& item : plan.tracks[i].items) {
      for (ItemFacts& candidate : facts[i]) {
        if (candidate.used || candidate.position_text != item.position_text ||
            candidate.length_text != item.length_text)
          continue;
        merge(item, candidate, match);
        break;
      }
    }
  }
}

bool by_time(const EnvPoint& a, const EnvPoint& b) { return a.time < b.time; }

double clip_gain_db_of(double g) { return clip_gain_of(g); }

std::string clip_gain_note(double g) {
  if (!std::isfinite(g) || std::fabs(g - 1) <= 1e-9) return {};
  if (g <= 0)
    return "it is silent in the project (a volume of 0): written at a clip gain of " +
           signed_text(kLowestDb, 1) + " dB, the lowest Pro Tools holds";
  const double db = compat::round_half_even(std::log10(g) * 20 * 10) / 10;
  if (db < kLowestDb)
    return "its gain of " + signed_text(db, 1) +
           " dB is below the lowest clip gain Pro Tools holds: written at " +
           signed_text(kLowestDb, 1) + " dB";
  if (db > kHighestDb)
    return "its gain of " + signed_text(db, 1) +
           " dB goes beyond the highest clip gain Pro Tools holds, " + signed_text(kHighestDb, 1) +
           " dB: " + signed_text(db - kHighestDb, 1) + " dB of it NOT written";
  return {};
}

}  // namespace korrin
