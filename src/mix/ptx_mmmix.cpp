// Module mmmix: the first MUTESOLO line inside each depth-1 <TRACK of the project text, and
// each track's strip settings.
#include "mix/ptx_mmmix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tracks/ptx_layertracks.h"
#include "record/ptx_colorscheme.h"
#include "tracks/ptx_ptcolors.h"

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmmix {

namespace {

// Renders the model to REAPER text and walks its lines to find which tracks are muted and how
// their mixer strips are set. The mute pass counts block depth to tell a track's own MUTESOLO from
// one nested deeper, and can be served from the one-entry cache. The strip pass first collects Pro
// Tools colours from the model's unrendered lines, then reads the rendered tracks by index and
// turns their values into paired settings and arguments, notes, and lists of what was left out.
// Tracks are counted by position, while colours, comments and written tracks are matched by name.
constexpr const char* kStage = "mmmix:track_mutes";
constexpr const char* kMuteNaN = "MUTESOLO is not a number: ";

// The entry is allocated once and never freed, so it is still usable while other static objects
// are being destroyed at exit.
compat::OneEntryCache<std::vector<TrackMute>>& cache() {
  static auto* entry = new compat::OneEntryCache<std::vector<TrackMute>>();
  return *entry;
}

}  // namespace

bool track_mutes(std::string_view model, std::vector<TrackMute>& out, std::string& error) {
  sysutil::TimedStage stage(kStage);
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  // lines below is a reference into what held_lines holds, so held_lines has to live as long as
  // the loop that reads it.
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  const std::vector<std::string> names = track_names(lines);
  // The names set the number of records. The walk below finds tracks by counting blocks, so its
  // count has to run in step with this list.
  std::vector<bool> seen(names.size(), false);
  std::vector<bool> muted(names.size(), false);
  std::vector<std::string> unread(names.size());

  std::int64_t depth = 0;
  std::int64_t track = -1;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      // The depth is tested before it is raised: the project block itself brings it to 1, so a
      // track opening directly inside the project is seen at depth 1 and its own lines at depth 2.
      // A <TRACK at another depth does not move the index.
      if (depth == 1 && first == "<TRACK") ++track;
      ++depth;
      continue;
    }
    // Only a lone ">" closes a block; a line that starts with ">" and goes on is treated as
    // content and leaves the depth alone.
    if (first == ">" && tokens.size() == 1) {
      --depth;
      continue;
    }
    if (depth != 2 || first != "MUTESOLO" || track < 0) continue;
    const auto index = static_cast<std::size_t>(track);
    if (index >= names.size() || seen[index]) continue;
    // Marked before the value is looked at, so a first MUTESOLO that is bare or unreadable still
    // uses up the track's turn and a later one cannot replace it.
    seen[index] = true;
    if (tokens.size() < 2) continue;
    double v = 0;
    if (!compat::parse_finite_float(tokens[1], v)) {
      unread[index] = kMuteNaN + compat::repr_os_str(tokens[1]);
      continue;
    }
    // Truncation comes before the test, so "0.5" counts as not muted while "1" and "-1" count as
    // muted.
    muted[index] = std::trunc(v) != 0;
  }
  // The records are built aside and moved into out at the end, so a failed render leaves the
  // caller's vector untouched.
  std::vector<TrackMute> mutes;
  mutes.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    mutes.push_back({names[i], muted[i], std::move(unread[i])});
  out = std::move(mutes);
  return true;
}

bool track_mutes_cached(std::string_view model, std::vector<TrackMute>& out, std::string& error) {
  return cache().read(model, out, error, [&](std::vector<TrackMute>& mutes, std::string& why) {
    return track_mutes(model, mutes, why);
  });
}

namespace {

constexpr const char* kStripStage = "mmmix:track_strips";
constexpr const char* kFlavorOpen = "<FLAVOR";
constexpr const char* kFlavorProTools = "<FLAVOR PROTOOLS";
constexpr const char* kIndexPrefix = "index=";
// Bit 24 of PEAKCOL: without it the value's colour bytes are ignored.
constexpr std::int64_t kOwnColour = 0x1000000;
// A flavour index with this value is passed over without a setting or a note, unlike other indexes
// that fit no swatch.
constexpr std::int64_t kSkippedColour = -2;

struct Height {
  std::int64_t pixels;
  const char* name;
};
// Ordered from low to high, which decides ties in the nearest-height search: the earlier, smaller
// row wins.
constexpr Height kHeights[] = {{16, "micro"}, {23, "mini"},   {43, "small"},
                               {97, "medium"}, {192, "large"}, {300, "jumbo"}};
// The medium row. A track that lands on it gets no height setting, so this has to stay equal to
// one of the heights in the table.
constexpr std::int64_t kKeptHeight = 97;

// The Pro Tools colour values the model's flavour gives its tracks, by track name, and whether
// the model's core holds Pro Tools flavour at all.
void flavour_colours(std::string_view model, std::map<std::string, std::int64_t>& colours,
                     bool& protools) {
  const auto held_lines = shared_lines(model);
  const std::vector<std::string>& lines = *held_lines;
  std::vector<std::string> stack;
  std::string name;
  bool has_colour = false;
  std::int64_t colour = 0;
  TokenLine tokens;
  for (const std::string& line : lines) {
    line_tokens(line, tokens);
    if (tokens.empty()) continue;
    const std::string& first = tokens.front();
    if (!first.empty() && first[0] == '<') {
      // A flavour block goes on the stack together with its first argument, so one string
      // comparison tells Pro Tools flavour from other kinds. Other blocks are kept by their
      // opening token alone.
      stack.push_back(first == kFlavorOpen && tokens.size() > 1 ? first + " " + tokens[1] : first);
      if (stack.size() == 3 && stack[1] == "<CORE") {
        // Flavour directly inside the core is enough to set this, even if no track carries a
        // colour; the caller then stops using PEAKCOL for the whole project.
        if (stack[2] == kFlavorProTools) protools = true;
        if (stack[2] == "<TRACK") {
          name.clear();
          has_colour = false;
        }
      }
      continue;
    }
    if (first == ">") {
      // The colour is stored when the track closes, so NAME and the flavour block may come in
      // either order. This must happen before the pop, while the track is still on the stack. When
      // two tracks share a name, the later colour replaces the earlier.
      if (stack.size() == 3 && stack[2] == "<TRACK" && has_colour) colours[name] = colour;
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (first == "NAME" && tokens.size() > 1 && stack.size() == 3 && stack[2] == "<TRACK") {
      name = tokens[1];
    } else if (first == "COLOR" && tokens.size() > 1 && stack.size() == 4 &&
               stack[2] == "<TRACK" && stack[3] == kFlavorProTools &&
               tokens[1].rfind(kIndexPrefix, 0) == 0) {
      double v = 0;
      // The 6 is the length of "index=", so the two must change together. An index that does not
      // parse leaves any colour already found for the track in place.
      if (compat::parse_finite_float(std::string_view(tokens[1]).substr(6), v)) {
        colour = static_cast<std::int64_t>(std::trunc(v));
        has_colour = true;
      }
    }
  }
}

// The value truncated toward zero and held to the 64-bit range; false when it is no number.
bool number(const std::string& text, std::int64_t& out) {
  double v = 0;
  if (!compat::parse_finite_float(text, v)) return false;
  // The limits sit just inside the 64-bit range, because converting a larger double to an integer
  // is undefined. On failure out is not touched, and callers rely on that by starting from 0.
  out = static_cast<std::int64_t>(std::clamp(std::trunc(v), -9.2e18, 9.2e18));
  return true;
}

std::string hex_colour(std::int64_t r, std::int64_t g, std::int64_t b) {
  return compat::format("#%02lx%02lx%02lx", r, g, b);
}

}  // namespace

namespace {

// The strip settings of the step's argument ("solo:on,height:small,color:47") as a user reads
// them: "its solo, height (small) and color (swatch 47)".
std::string settings_in_words(const std::string& settings) {
  std::vector<std::string> words;
  std::size_t at = 0;
  // The test is <= so that the last item, which has no comma after it, takes the same path; its
  // end is the string's size, and the step past it ends the loop. Empty items add no word.
  while (at <= settings.size()) {
    std::size_t end = settings.find(',', at);
    if (end == std::string::npos) end = settings.size();
    const std::string item = settings.substr(at, end - at);
    const std::size_t colon = item.find(':');
    const std::string key = item.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
    if (key == "solo") words.emplace_back("solo");
    else if (key == "safe") words.emplace_back("solo safe");
    else if (key == "hidden") words.emplace_back("hidden state");
    else if (key == "height") words.push_back("height (" + value + ")");
    else if (key == "color") words.push_back("color (swatch " + value + ")");
    else if (!item.empty()) words.push_back(item);
    at = end + 1;
  }
  std::string out = "its ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word is joined with "and", the earlier ones with commas: "hidden:on,height:micro"
    // becomes "its hidden state and height (micro)".
    if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
    out += words[i];
  }
  return out;
}

}  // namespace

bool track_strips(std::string_view model, const std::set<std::string>& written,
                  const std::vector<std::pair<std::string, std::string>>& comments,
                  StripPlan& plan, std::string& error,
                  const std::map<std::string, std::vector<std::string>>& further) {
  sysutil::TimedStage stage(kStripStage);
  plan = StripPlan();
  std::map<std::string, std::int64_t> colours;
  bool protools = false;
  // This reads the model text itself, since it looks for the core and flavour blocks there; the
  // strip values further down come from the rendered text.
  flavour_colours(model, colours, protools);
  std::string rpp;
  if (!mm2rpp(model, rpp, error, nullptr)) return false;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  const std::vector<std::string> names = track_names(lines);
  const auto maps = track_line_maps(lines);
  std::string scheme;
  sysutil::env_get("FALTRIX_TRACKCOLORS", scheme);
  // PEAKCOL colours are used only when the environment's scheme yields a negative code; a scheme
  // with a code of 0 or more turns them off. Colours from Pro Tools flavour do not depend on this.
  const bool own_colours = color_scheme_code(scheme, false) < 0;

  std::vector<StripSetting> comment_settings;
  std::vector<std::string> comment_arguments;
  for (std::size_t i = 0; i < names.size() && i < maps.size(); ++i) {
    const std::string& n = names[i];
    const std::string label = "track " + compat::str_u64(i + 1) + " " + compat::repr_os_str(n);
    const auto& map = maps[i];
    const auto values = [&](const char* key) -> const std::vector<std::string>* {
      const auto at = map.find(key);
      return at == map.end() ? nullptr : &at->second;
    };
    // A value that is no number costs its setting alone, named for a written track.
    std::vector<std::string> unread;
    const auto fail = [&](const char* what, const std::string& value) {
      unread.push_back(label + what + compat::repr_os_str(value));
    };
    const LayerTrack* layer = find_layer_track(n);
    // A layer track exists in the session under its first layer's name, so settings and the
    // written test use target, while labels, colours and comments keep the project name n.
    const std::string target = layer != nullptr ? layer->first_layer : n;
    StripSetting setting;
    setting.name = target;
    std::string text;

    // Stands in for an absent MUTESOLO line and reads as no solo. With only two values it also
    // skips the solo defeat test.
    static const std::vector<std::string> kNoSolo = {"0", "0"};
    const std::vector<std::string>* mutesolo = values("MUTESOLO");
    if (mutesolo == nullptr || mutesolo->empty()) mutesolo = &kNoSolo;
    if (mutesolo->size() >= 2) {
      // Starts at 0 so that an unreadable value, which number leaves alone, falls through as not
      // soloed after being reported. The other values below work the same way.
      std::int64_t solo = 0;
      if (!number((*mutesolo)[1], solo)) fail(": solo is not a number: ", (*mutesolo)[1]);
      if (solo != 0) {
        setting.marks[0] = setting.values[0] = true;
        text += ",solo:on";
        if (solo != 2)
          plan.notes.push_back(label + compat::format(": REAPER solo mode %ld (not solo in place): "
                                                      "written as Pro Tools' one solo",
                                                      solo));
      }
    }
    if (mutesolo->size() >= 3) {
      std::int64_t defeat = 0;
      if (!number((*mutesolo)[2], defeat)) fail(": solo defeat is not a number: ", (*mutesolo)[2]);
      if (defeat != 0) {
        setting.marks[1] = setting.values[1] = true;
        text += ",safe:on";
      }
    }
    const std::vector<std::string>* show = values("SHOWINMIX");
    // The first value is the mixer and the fourth the track panel, so a shorter line gives no
    // hidden setting.
    if (show != nullptr && show->size() >= 4) {
      std::int64_t mixer = 0;
      std::int64_t panel = 0;
      if (!number((*show)[0], mixer) || !number((*show)[3], panel)) {
        // The first value is parsed again to name the culprit: if it reads well, the fourth one
        // must have failed.
        fail(": SHOWINMIX is not a number: ", number((*show)[0], mixer) ? (*show)[3] : (*show)[0]);
      } else if (mixer == 0 && panel == 0) {
        setting.marks[3] = setting.values[3] = true;
        text += ",hidden:on";
      } else if (mixer == 0 || panel == 0) {
        plan.notes.push_back(label + ": hidden in " +
                             (mixer != 0 ? "the track panel" : "the mixer") +
                             " only (a Pro Tools track is hidden in both windows or shown in "
                             "both: written shown)");
      }
    }
    const std::vector<std::string>* height = values("TRACKHEIGHT");
    if (height != nullptr && !height->empty()) {
      std::int64_t p = 0;
      if (!number((*height)[0], p)) fail(": TRACKHEIGHT is not a number: ", (*height)[0]);
      if (p > 0) {
        const Height* best = &kHeights[0];
        // The strict comparison keeps the earlier row on a tie: 70 pixels is 27 from both 43 and
        // 97 and becomes small.
        for (const Height& h : kHeights)
          if (std::llabs(p - h.pixels) < std::llabs(p - best->pixels)) best = &h;
        // Medium needs no setting, but the note below is still made when the pixels differ: 100
        // gives a note naming Medium and no height argument.
        if (best->pixels != kKeptHeight) {
          setting.marks[5] = true;
          setting.height = best->name;
          text += std::string(",height:") + best->name;
        }
        if (p != best->pixels) {
          std::string shown = best->name;
          shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
          plan.notes.push_back(label + compat::format(": track height %ld pixels: Pro Tools has 16, "
                                                      "23, 43, 97, 192 and 300; written as the "
                                                      "nearest, %ld (",
                                                      p, best->pixels) +
                               shown + ")");
        }
      }
    }
    if (protools) {
      const auto at = colours.find(n);
      if (at != colours.end() && at->second != kSkippedColour) {
        const std::int64_t value = at->second;
        // The index splits into rows of 24, of which places 1 to 23 in rows 1 to 3 are swatches.
        // Index 50 gives row 2, place 2 and so swatch 23 * 1 + 2 = 25; index 95 gives 69, the
        // last; index 48 has place 0 and only earns a note.
        const std::int64_t q = static_cast<std::int64_t>(std::floor(value / 24.0));
        const std::int64_t r = value - 24 * q;
        if (q >= 1 && q <= 3 && r >= 1 && r <= 23) {
          setting.marks[4] = true;
          setting.color = static_cast<std::int32_t>(23 * (q - 1) + r);
          text += ",color:" + compat::str_i64(setting.color);
        } else {
          plan.notes.push_back(label + ": its Pro Tools color index " + compat::str_i64(value) +
                               " is not one of the 69 swatches setstrip writes (the row Pro Tools "
                               "assigns itself): NOT WRITTEN");
        }
      }
    } else {
      const std::vector<std::string>* peak = values("PEAKCOL");
      if (peak != nullptr && !peak->empty()) {
        std::int64_t c = 0;
        if (!number((*peak)[0], c)) fail(": PEAKCOL is not a number: ", (*peak)[0]);
        if ((c & kOwnColour) != 0 && own_colours) {
          // Red is in the lowest byte, then green, then blue: 0x10080ff gives 255, 128 and 0,
          // shown as "#ff8000".
          const std::int64_t red = c & 0xff;
          const std::int64_t green = (c >> 8) & 0xff;
          const std::int64_t blue = (c >> 16) & 0xff;
          const std::string shown = hex_colour(red, green, blue);
          const ptcolors::SwatchMatch match = ptcolors::nearest_swatch(
              {static_cast<std::int32_t>(red), static_cast<std::int32_t>(green),
               static_cast<std::int32_t>(blue)});
          if (match.coloured) {
            setting.marks[4] = true;
            setting.color = match.index;
            text += ",color:" + compat::str_i64(match.index);
            if (std::string_view(match.kind) != "exact") {
              const auto& swatches = ptcolors::track_swatches();
              // Swatch numbers start at 1 and the table is flat with three components a swatch, so
              // number 47 begins at 138.
              const std::size_t at = 3 * static_cast<std::size_t>(match.index - 1);
              plan.notes.push_back(
                  label + ": track color " + shown +
                  ": not one of Pro Tools' 69 track colors, written as the nearest by eye, "
                  "number " +
                  compat::str_i64(match.index) + " (" +
                  hex_colour(swatches[at], swatches[at + 1], swatches[at + 2]) + ", CIEDE2000 " +
                  compat::format_fixed(match.distance, 1) + ")");
            }
          } else {
            plan.notes.push_back(label + ": its color " + shown +
                                 " is a gray, which Pro Tools' palette lacks: the track is left "
                                 "uncolored, which Pro Tools draws gray");
          }
        }
      }
    }
    const bool is_written = written.count(target) != 0;
    // Unreadable values are gathered in a local list first, because whether they are reported
    // depends on the track having been written.
    if (is_written) plan.unread.insert(plan.unread.end(), unread.begin(), unread.end());
    if (!text.empty()) {
      if (is_written) {
        plan.settings.push_back(setting);
        // Pieces of text each start with a comma, so the first character is dropped here.
        plan.arguments.push_back(target + "=" + text.substr(1));
        // The further session tracks are looked up by the project name, not the layer name, and
        // get the same settings under their own names.
        const auto more = further.find(n);
        if (more != further.end())
          for (const std::string& other : more->second) {
            StripSetting copy = setting;
            copy.name = other;
            plan.settings.push_back(copy);
            plan.arguments.push_back(other + "=" + text.substr(1));
          }
      } else {
        plan.not_written.push_back(label + ": " + settings_in_words(text.substr(1)));
      }
    }
    for (const auto& [track, comment] : comments) {
      if (track != n) continue;
      if (is_written) {
        // A comment travels in its own record with no strip marks set, so it is passed on even
        // when the track has no other setting.
        StripSetting only;
        only.name = target;
        only.comment_mark = true;
        only.comment = comment;
        comment_settings.push_back(only);
        comment_arguments.push_back("--comment");
        comment_arguments.push_back(target + "=" + comment);
      } else {
        plan.not_written.push_back(label + ": its comment");
      }
    }
  }
  // Comment records and their "--comment" pairs are held back until now, so in both lists they
  // follow the strip settings of all tracks.
  for (StripSetting& s : comment_settings) plan.settings.push_back(std::move(s));
  for (std::string& a : comment_arguments) plan.arguments.push_back(std::move(a));
  return true;
}

}  // namespace korrin::mmmix
