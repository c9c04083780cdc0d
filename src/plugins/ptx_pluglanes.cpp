// Parameter, Bypass, wet and Delta envelopes as automation lanes of an insert.
#include "plugins/ptx_pluglanes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "plugins/ptx_plugcontrols.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

using Points = std::vector<std::pair<std::int64_t, double>>;

// Turns an insert's envelopes into Pro Tools automation lanes and reports, with a reason,
// envelopes it cannot write. bypass_wet_lanes takes the Bypass, wet and Delta envelopes out of the
// insert and yields at most one Master Bypass lane, param_lanes handles the envelopes it finds
// left, and master_bypass_lane appends the bypass lane to those already in the values. Both lane
// builders read points with param_envs, sort them stably, turn seconds into samples, thin them to
// one per position and then convert to ticks where asked. Errors in points are caught per
// envelope, so one refused envelope does not cost the others.
constexpr std::size_t kMostPoints = 30000;
// Positions past this are refused rather than cast (a session holds far fewer samples).
constexpr double kFarthest = 4611686018427387904.0;  // 2^62

// Codes for which param_lanes leaves out the remark that the lanes were not bounced for this
// plug-in; the null pointer marks the end of the list.
const char* const kBounced[] = {"bcat83t4", "KlevBafr", "TdrlTd96", "VstPXfTT", "oDinsMas",
                                "iZtpZ7P0", "UHfXtYn6", "Vxng168a", "FuBufy68", "Aubn@s13",
                                "Aubn@s22", "NiInNiMa", nullptr};

// A point's time or a rounded position that no 64-bit position holds.
struct TooFar {};

// The range test in param_lanes lets values stray from 0 to 1 by about 1e-9; this brings them
// back, so 1.0000000005 is written as 1.
double clamp01(double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); }

std::int64_t position_of(double seconds, double rate) {
  // Halves go to the even sample. At a rate of 48000, 1.5 seconds gives 72000.
  const double p = compat::round_half_even(seconds * rate);
  // Written as a negated range so that NaN is refused as well; casting such a value to a 64-bit
  // integer would be undefined.
  if (!(p < kFarthest && p > -kFarthest)) throw TooFar{};
  return p < 0 ? 0 : static_cast<std::int64_t>(p);
}

// The parameter number of a header token: the part before ":", stripped of blanks, TAB, LF,
// VT, FF and CR, an optional sign and decimal digits with single underscores between them.
// 0 read, 1 not a number, 2 a number beyond 32 bits.
int parameter_number(const std::string& token, std::int32_t& out) {
  std::string t = compat::before_colon(token);
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t a = 0, b = t.size();
  while (a < b && space(t[a])) ++a;
  while (b > a && space(t[b - 1])) --b;
  std::size_t i = a;
  bool negative = false;
  if (i < b && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= b) return 1;
  std::int64_t v = 0;
  bool big = false;
  bool digit_before = false;
  for (; i < b; ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      // Accumulation stops past 10^10, so v cannot overflow however long the token is. The loop
      // still goes on, because a stray character further along must give 1 and not 2.
      if (v > 10000000000LL) big = true;
      else v = v * 10 + (c - '0');
      digit_before = true;
    } else if (c == '_' && digit_before && i + 1 < b && t[i + 1] >= '0' && t[i + 1] <= '9') {
      // "1_0" reads as 10, while "1__0", "_1" and "1_" are not numbers.
      digit_before = false;
    } else {
      return 1;
    }
  }
  if (negative) v = -v;
  if (big || v > 2147483647LL || v < -2147483648LL) return 2;
  out = static_cast<std::int32_t>(v);
  return 0;
}

std::string identifier_of(const std::string& token) {
  const std::size_t colon = token.find(':');
  return colon == std::string::npos ? std::string() : token.substr(colon + 1);
}

bool has_identifier(const std::string& token) { return token.find(':') != std::string::npos; }

// Whether the section's ACT line switches the envelope off (its second token's integer part
// is 0); throws mmmidi::Stop "ACT is not a number: ..." for a token that is not a number.
bool switched_off(const RppSection& section) {
  std::vector<std::string> args;
  // An envelope without an ACT line counts as switched on.
  if (!section.line_args("ACT", args) || args.empty()) return false;
  return std::trunc(compat::number_or_stop(args[0], "ACT")) == 0;
}

std::size_t automation_items(const RppSection& section) {
  std::size_t n = 0;
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty() && line.front() == "POOLEDENVINST") ++n;
  return n;
}

// Pro Tools keeps one breakpoint at a position: a breakpoint on the last one's position
// replaces it when the one before is already a position ahead, else moves it a position back.
void keep_one_per_position(Points& kept, const std::pair<std::int64_t, double>& bp) {
  // Needs points in rising order and keeps the stored positions strictly rising. With a point at
  // 50 kept, values a, b and c all at 100 end as a at 99 and c at 100: a moves back when b
  // arrives, and b is dropped when c arrives because 99 is taken. Position 0 has no room before
  // it, so the newer point replaces the older.
  if (!kept.empty() && kept.back().first == bp.first) {
    const std::int64_t s = bp.first;
    if (s == 0 || (kept.size() >= 2 && kept[kept.size() - 2].first >= s - 1))
      kept.pop_back();
    else
      kept.back().first = s - 1;
  }
  kept.push_back(bp);
}

// Quarter notes at a time through the plan, by a binary search over its segment starts when
// they are in order (the plan's own lookup walks every segment).
class QuarterClock {
 public:
  // Keeps a pointer into the library's tempo plan, so the clock must not outlive the library or
  // see its plan replaced.
  explicit QuarterClock(const PlugLibrary& lib) {
    if (!lib.tempo) return;
    const TempoPlan& p = *lib.tempo;
    if (!p.has_segments || p.segment_seconds.empty()) return;
    plan_ = &p;
    // The fast lookup uses one index for three lists, so it is allowed only when they have equal
    // length and the starts are sorted.
    sorted_ = p.segment_quarters.size() == p.segment_seconds.size() &&
              p.segment_bpm.size() == p.segment_seconds.size() &&
              std::is_sorted(p.segment_seconds.begin(), p.segment_seconds.end());
  }
  double at(double seconds) const {
    // With no usable plan the tempo is taken as 120, two quarter notes a second.
    if (plan_ == nullptr) return seconds * 2;
    if (!sorted_) return quarters_at_or_120(*plan_, seconds);
    const std::vector<double>& starts = plan_->segment_seconds;
    // The search finds the first later segment, and the one before it holds the time. The 1e-12
    // lets a time that is a rounding error short of a start count as inside that segment.
    const auto it = std::upper_bound(starts.begin(), starts.end(), seconds + 1e-12);
    const std::size_t i = it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin()) - 1;
    // Segments at 0 s (120 bpm, quarter 0) and 10 s (60 bpm, quarter 20) give 60 * 2 / 60 + 20 =
    // 22 quarters at 12 s. A time ahead of the first start is extended backwards from segment 0.
    return (plan_->segment_bpm[i] * (seconds - starts[i])) / 60 + plan_->segment_quarters[i];
  }

 private:
  const TempoPlan* plan_ = nullptr;
  bool sorted_ = false;
};

std::string param_label(std::int32_t i, const std::string& name) {
  return "the envelope of parameter " + std::to_string(i) + (name.empty() ? "" : " (" + name + ")");
}

// What an envelope holds, as its notes give it after its name: ", 3 point(s)," or, with
// automation items, ", 3 point(s) and 2 automation item(s),". Its PT lines are counted as the
// project holds them, whether or not they read as points.
std::string held(const RppSection& section) {
  std::size_t points = 0;
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty() && line.front() == "PT") ++points;
  const std::size_t items = automation_items(section);
  return ", " + std::to_string(points) + " point(s)" +
         (items != 0 ? " and " + std::to_string(items) + " automation item(s)," : ",");
}

// How the notes name an envelope of the plug-in: REAPER's own Bypass, Wet or Delta control, or
// its parameter, by its number and the name the project gives it (else the one the
// parameter-names table gives the plug-in under the table name); then what it holds.
std::string envelope_named(const PlugLibrary& lib, const RppSection& section,
                           const std::string& table_name) {
  const std::string token = section.args.empty() ? std::string() : section.args[0];
  const std::string id = has_identifier(token) ? identifier_of(token) : std::string();
  if (id == "bypass" || id == "wet" || id == "delta")
    return std::string("its ") + (id == "bypass" ? "Bypass" : id == "wet" ? "Wet" : "Delta") +
           " envelope" + held(section);
  std::string what = "the envelope of parameter " + compat::strip_space(token.substr(0, token.find(':')));
  const std::string shown = section.args.size() >= 5 ? section.args[4] : std::string();
  // The project gives the name as the text before " / "; without that separator, or with only
  // blanks before it, the table is asked by parameter number instead.
  const std::size_t cut = shown.find(" / ");
  std::string name;
  std::int32_t number = 0;
  if (cut != std::string::npos && !compat::strip_space(shown.substr(0, cut)).empty())
    name = compat::strip_space(shown.substr(0, cut));
  else if (parameter_number(token, number) != 0 || !lib.param_name(table_name, number, name))
    name.clear();
  if (!name.empty()) what += " (" + name + ")";
  return what + held(section);
}

// Names each envelope of the sections as not written, and why, as note pairs of the track.
void name_unwritten(PlugLibrary& lib, const std::string& label, const std::string& plugin,
                    const std::string& table_name, const std::vector<std::int64_t>& sections,
                    const std::string& why) {
  for (const std::int64_t index : sections) {
    if (index < 0 || index >= static_cast<std::int64_t>(lib.project->sections.size())) continue;
    const RppSection& section = lib.project->sections[static_cast<std::size_t>(index)];
    pair_list_add(lib, label,
                  "plug-in " + plugin + ": " + envelope_named(lib, section, table_name) +
                      " is NOT written: " + why,
                  "");
  }
}

}  // namespace

namespace plugstate {

// One malformed PT line throws and so refuses the whole envelope; both lane builders turn the
// exception into a note.
std::vector<ParamEnvPoint> param_envs(const RppSection& section) {
  std::vector<ParamEnvPoint> points;
  for (const std::vector<std::string>& line : section.lines) {
    if (line.empty() || line.front() != "PT") continue;
    if (line.size() < 3) throw ex::Crash{"IndexError: list index out of range"};
    ParamEnvPoint p;
    for (int k = 1; k <= 2; ++k) {
      double v = 0;
      if (!compat::parse_finite_float(line[static_cast<std::size_t>(k)], v))
        throw mmmidi::Stop{"envelope point is not a number: " + compat::repr_os_str(line[static_cast<std::size_t>(k)])};
      (k == 1 ? p.time : p.value) = v;
    }
    if (line.size() >= 4) {
      const double shape = std::trunc(compat::number_or_stop(line[3], "envelope point"));
      // Tested before the cast and in a form that also refuses NaN, since converting an out of
      // range double to a 32-bit integer is undefined.
      if (!(shape >= -2147483648.0 && shape <= 2147483647.0))
        throw mmmidi::Stop{"envelope point shape is beyond 32 bits: " + compat::repr_os_str(line[3])};
      p.shape = static_cast<std::int32_t>(shape);
    }
    points.push_back(p);
  }
  return points;
}

}  // namespace plugstate

// Compares times only. Together with a stable sort this keeps points at one time in project order,
// and that order tells which value of a step is the old one.
bool point_time_less(const ParamEnvPoint& a, const ParamEnvPoint& b) { return b.time > a.time; }

NoteMark PlugLibrary::note_mark() const { return {report_pairs.size(), notes.size()}; }

void PlugLibrary::truncate_notes(const NoteMark& mark) {
  // The mark must not lie beyond the present sizes, or resize would pad the lists with empty
  // entries where it should shorten them. Grades are keyed by pair position, so those from the
  // mark onward go too; otherwise they would attach to pairs added later.
  report_pairs.resize(static_cast<std::size_t>(mark.pairs));
  report_grades.erase(report_grades.lower_bound(static_cast<std::size_t>(mark.pairs)), report_grades.end());
  notes.resize(static_cast<std::size_t>(mark.lines));
}

// Takes positions in samples and overwrites them with ticks, 960000 to the quarter note: at 48000
// samples a second and with no tempo plan, position 24000 is 0.5 s, one quarter, 960000 ticks. On
// false the points may be left partly converted, so the caller must discard them, as both callers
// here do by throwing TooFar.
bool lane_ticks(const PlugLibrary& lib, Points& points) {
  const QuarterClock clock(lib);
  std::int64_t previous = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double seconds = static_cast<double>(points[k].first) / lib.rate;
    const double t = compat::round_half_even(clock.at(seconds) * 960000.0);
    if (!(t < kFarthest && t > -kFarthest)) return false;
    std::int64_t v = static_cast<std::int64_t>(t);
    if (k == 0) {
      v = std::max<std::int64_t>(v, 0);
    } else if (v <= previous) {
      // At a very slow tempo two samples can round to the same tick; stepping one past the
      // previous keeps the positions strictly rising.
      v = previous + 1;
    }
    points[k].first = previous = v;
  }
  return true;
}

// Choices that hold for the whole insert come first and may refuse all its envelopes at once.
// After that each envelope is tested, tied to a control and made into a lane on its own. The lanes
// come back in the order of envelope_sections, without the refused ones.
std::vector<PlugLane> param_lanes(PlugLibrary& lib, const PlannedInsert& insert,
                                  const std::string& code_given, const std::string& label,
                                  bool look_in_state, const std::string& state, bool tick_based) {
  std::vector<PlugLane> lanes;
  if (insert.envelope_sections.empty()) return lanes;
  const std::string plugin = "plug-in " + insert.name + ": ";
  const std::string table_name = insert.clap ? insert.clap_shown : insert.name;
  // Every envelope of an insert none of whose envelopes is written is named with its reason.
  const auto none_written = [&](const std::string& why) {
    name_unwritten(lib, label, insert.name, table_name, insert.envelope_sections, why);
    return lanes;
  };
  // For a predicted plug-in the given code is set aside and the predicted maker and product,
  // joined, take its place in every test below.
  std::string code = code_given;
  if (insert.predict) {
    if (sysutil::env_equals("FALTRIX_PREDLANES", "0"))
      return none_written(
          "the plug-in is PREDICTED (no Pro Tools save of it was read) (FALTRIX_PREDLANES=0)");
    code = insert.pred_maker + insert.pred_product;
  }
  bool in_ticks = false;
  // FALTRIX_TICKLANES picks one of three ways for a tick-based track: "0" writes nothing,
  // "samples" keeps sample positions, anything else gives ticks.
  if (tick_based) {
    if (sysutil::env_equals("FALTRIX_TICKLANES", "0"))
      return none_written("the track is tick-based in Pro Tools (FALTRIX_TICKLANES=0)");
    in_ticks = !sysutil::env_equals("FALTRIX_TICKLANES", "samples");
  }
  // With FALTRIX_LANEIDS=0 controls are not looked up: parameter 5 gets the id "5" and control
  // number 7. Only codes with one of the two prefixes below may go that way; the others are
  // refused.
  const bool ids_off = sysutil::env_equals("FALTRIX_LANEIDS", "0");
  const bool by_number = code.starts_with("FabF") || code.starts_with("oDin");
  if (ids_off && !by_number)
    return none_written("which Pro Tools control a parameter of this plug-in is was not measured");
  if (!code.starts_with("FabFFQ3") && code != "oDinvee3" && !compat::in_list(kBounced, code)) {
    pair_list_add(lib, label,
                  plugin +
                      "its parameter envelope(s) are written by the rule measured on FabFilter "
                      "Pro-Q 3 and ValhallaVintageVerb (Pro Tools finds the control by the "
                      "plug-in's own parameter id), with this plug-in's own ids as its maker forms "
                      "them; not bounced for this plug-in",
                  "differently");
  }
  std::set<std::string> ways;
  std::vector<std::string> summary;
  std::int64_t stepped = 0;
  for (const std::int64_t index : insert.envelope_sections) {
    if (index < 0 || index >= static_cast<std::int64_t>(lib.project->sections.size())) continue;
    const RppSection& section = lib.project->sections[static_cast<std::size_t>(index)];
    const std::string token = section.args.empty() ? std::string() : section.args[0];
    std::int32_t i = 0;
    const int read = parameter_number(token, i);
    if (read != 0) {
      name_unwritten(lib, label, insert.name, table_name, {index},
                     read == 1 ? "its parameter is not a number"
                               : "its parameter number is beyond 32 bits");
      continue;
    }
    std::string name;
    bool known = false;
    // A name that is blank after stripping still counts as known here, so the table is not asked;
    // the empty name is then refused further down.
    if (section.args.size() >= 5 && section.args[4].find(" / ") != std::string::npos) {
      name = compat::strip_space(section.args[4].substr(0, section.args[4].find(" / ")));
      known = true;
    } else {
      known = lib.param_name(table_name, i, name);
    }
    if (!known) name.clear();
    // Parameter numbers from clap_word upward are REAPER's: with clap_word 40, parameter 39 is the
    // plug-in's and 40 is not. The word is compared as unsigned, so a negative one means a very
    // high limit.
    if (insert.clap_has_word &&
        static_cast<std::int64_t>(i) >= static_cast<std::int64_t>(static_cast<std::uint32_t>(insert.clap_word))) {
      pair_list_add(lib, label,
                    plugin + param_label(i, known ? name : std::string()) + held(section) +
                        " is NOT written: it is REAPER's own control of the CLAP (Bypass, Wet or "
                        "Delta), not the plug-in's",
                    "");
      continue;
    }
    const std::string which = param_label(i, name);
    // An envelope that is not written is named with what it holds.
    const std::string unwritten = which + held(section) + " is NOT written: ";
    try {
      // Read inside the try, since the points, the ACT line and the positions can all throw; the
      // handlers below note the failure and the loop goes on.
      std::vector<ParamEnvPoint> points = plugstate::param_envs(section);
      std::string reason;
      if (name.empty()) {
        reason = "its control's name is not known (the project does not give it and the parameter list holds no such plug-in)";
      } else if (switched_off(section)) {
        reason = "it is switched off in the project";
      } else if (points.empty()) {
        reason = "it holds no point";
      } else if (std::any_of(points.begin(), points.end(), [](const ParamEnvPoint& p) {
                   return p.value < -1e-9 || p.value > 1.000000001;
                 })) {
        reason = "a value outside 0 to 1";
      } else if (points.size() > kMostPoints) {
        reason = "more than 30,000 points";
      }
      if (!reason.empty()) {
        pair_list_add(lib, label, plugin + unwritten + reason, "");
        continue;
      }
      ControlFound control;
      if (ids_off) {
        control.found = true;
        control.id = std::to_string(i);
        control.number = static_cast<std::int64_t>(i) + 2;
      } else {
        // The way field serves twice: how the control was found or, when it was not, the reason
        // put in the note.
        control = find_control(lib, i, name, token, insert, code, look_in_state, state);
        if (!control.found) {
          pair_list_add(lib, label, plugin + unwritten + control.way, "");
          continue;
        }
      }
      std::stable_sort(points.begin(), points.end(), point_time_less);
      Points raw;
      raw.reserve(points.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        // A first point at the very start goes into the lane's initial value alone. Points (0 s,
        // 0.3) and (2 s, 0.8) at 48000 give initial 0.3 and one breakpoint at 96000. A later first
        // point is both the initial value and a breakpoint.
        if (k == 0 && points[k].time <= 1e-9) continue;
        raw.emplace_back(position_of(points[k].time, lib.rate), clamp01(points[k].value));
      }
      Points kept;
      kept.reserve(raw.size());
      for (const auto& bp : raw) keep_one_per_position(kept, bp);
      // Compared before the tick conversion, which would alter the positions in any case. A
      // difference means that points shared a position and were moved or dropped.
      const bool changed = kept != raw;
      if (in_ticks && !lane_ticks(lib, kept)) throw TooFar{};
      if (!ids_off) ways.insert(control.way);
      if (std::any_of(points.begin(), points.end(), [](const ParamEnvPoint& p) { return p.shape != 0; })) {
        pair_list_add(lib, label,
                      plugin + "the envelope of " + compat::repr_os_str(name) +
                          " holds points of another shape than a straight line: written as straight lines",
                      "differently");
      }
      if (changed) ++stepped;
      PlugLane lane;
      lane.name = name;
      lane.number = control.number;
      lane.id = control.id;
      lane.initial = clamp01(points.front().value);
      lane.points = std::move(kept);
      lane.in_ticks = lane.time_base_given = in_ticks;
      summary.push_back(name + " (" + std::to_string(lane.points.size()) + " point(s)" +
                        (in_ticks ? ", in ticks)" : ")"));
      lanes.push_back(std::move(lane));
      const std::size_t items = automation_items(section);
      if (items != 0) {
        pair_list_add(lib, label,
                      plugin + which + " holds " + std::to_string(items) +
                          " automation item(s), NOT written: only its own points are",
                      "");
      }
    } catch (const TooFar&) {
      pair_list_add(lib, label, plugin + unwritten + "a point lies beyond the positions a session holds", "");
    } catch (const mmmidi::Stop& e) {
      pair_list_add(lib, label, plugin + unwritten + e.message, "");
    } catch (const ex::Crash& e) {
      pair_list_add(lib, label, plugin + unwritten + e.message, "");
    }
  }
  if (!lanes.empty()) {
    std::string line = label + ": " + plugin + std::to_string(lanes.size()) +
                       " parameter envelope(s) written as automation of the plug-in's controls in "
                       "Pro Tools: " +
                       compat::join(summary, ", ");
    // How the controls were found is left out for the two prefixes unless pred_doc_given is set,
    // and whenever the lookup was switched off.
    if (!ids_off && !(by_number && !insert.pred_doc_given) && !ways.empty())
      line += "; each control found by " + compat::join(std::vector<std::string>(ways.begin(), ways.end()), "; ");
    lib.notes.push_back(std::move(line));
  }
  if (stepped != 0) {
    lib.notes.push_back(label + ": " + plugin + std::to_string(stepped) +
                        " of its envelope(s) hold steps (two points at one time): each is written "
                        "as the old value one sample ahead of the new one (Pro Tools keeps one "
                        "breakpoint at a sample)");
  }
  return lanes;
}

namespace {

// The Master Bypass lane of one Bypass envelope, or false with the reason noted.
bool bypass_lane_of(PlugLibrary& lib, const RppSection& section, const std::string& plugin,
                    const std::string& label, bool tick_based, BypassLane& out) {
  const std::string unwritten = "its Bypass envelope" + held(section) + " is NOT written: ";
  try {
    std::vector<ParamEnvPoint> points = plugstate::param_envs(section);
    std::stable_sort(points.begin(), points.end(), point_time_less);
    std::string reason;
    if (points.empty()) {
      reason = "it holds no point";
    } else if (switched_off(section)) {
      reason = "it is switched off in the project";
    }
    if (!reason.empty()) {
      pair_list_add(lib, label, plugin + unwritten + reason, "");
      return false;
    }
    // Half and above is bypassed. Only changes from one side of 0.5 to the other matter; points
    // that stay on one side add nothing.
    const auto bypassed = [](const ParamEnvPoint& p) { return p.value >= 0.5; };
    BypassLane made;
    std::vector<std::pair<std::int64_t, bool>> switches;
    for (std::size_t k = 1; k < points.size(); ++k) {
      const ParamEnvPoint& a = points[k - 1];
      const ParamEnvPoint& b = points[k];
      if (bypassed(a) == bypassed(b)) continue;
      double t = b.time;
      // From shape 1 the value holds until the next point, so the switch falls on that point's
      // time, as it does when both points share a time. Otherwise the crossing is interpolated:
      // from (1 s, 0.2) to (3 s, 1.0) it lies at 1 + 2 * 0.3 / 0.8 = 1.75 s. The two values lie on
      // different sides of 0.5, so the divisor is not zero.
      if (a.shape != 1 && a.time < b.time) {
        t = a.time + (b.time - a.time) * (0.5 - a.value) / (b.value - a.value);
        if (a.shape != 0) ++made.curved;
      }
      switches.emplace_back(position_of(t, lib.rate), bypassed(b));
      ++made.switches;
    }
    const auto value = [](bool b) { return b ? kLaneBypassed : kLanePlaying; };
    bool start = bypassed(points.front());
    bool now = start;
    Points breakpoints;
    for (const auto& [s, state] : switches) {
      // A switch at position 0 has nothing before it, so it changes the starting state and leaves
      // no breakpoint.
      if (s == 0) {
        start = now = state;
        continue;
      }
      // The old value is repeated one sample ahead: a switch to bypass at 48000 gives playing at
      // 47999 and bypassed at 48000. The extra breakpoint is left out when the last one already
      // stands at 47999 or later.
      if (breakpoints.empty() || breakpoints.back().first < s - 1) breakpoints.emplace_back(s - 1, value(now));
      keep_one_per_position(breakpoints, {s, value(state)});
      now = state;
    }
    if (tick_based && !lane_ticks(lib, breakpoints)) throw TooFar{};
    made.present = 1;
    made.lane.name = "Master Bypass";
    made.lane.number = 1;
    made.lane.id = "MasterBypassID";
    made.lane.initial = value(start);
    made.lane.points = std::move(breakpoints);
    made.lane.in_ticks = made.lane.time_base_given = tick_based;
    // Assigned once the lane is complete, so a refused envelope leaves the caller's record as it
    // was.
    out = std::move(made);
    const std::size_t items = automation_items(section);
    if (items != 0) {
      pair_list_add(lib, label,
                    plugin + "its Bypass envelope holds " + std::to_string(items) +
                        " automation item(s), NOT written: only its own points are",
                    "");
    }
    return true;
  } catch (const TooFar&) {
    pair_list_add(lib, label, plugin + unwritten + "a point lies beyond the positions a session holds", "");
  } catch (const mmmidi::Stop& e) {
    pair_list_add(lib, label, plugin + unwritten + e.message, "");
  } catch (const ex::Crash& e) {
    pair_list_add(lib, label, plugin + unwritten + e.message, "");
  }
  return false;
}

}  // namespace

void envelopes_not_written(PlugLibrary& lib, const std::string& label, const std::string& plugin,
                           const std::vector<std::int64_t>& sections, const std::string& why) {
  name_unwritten(lib, label, plugin, plugin, sections, why);
}

// Leaves the plug-in's own envelopes in envelope_sections, where param_lanes reads them, so this
// call belongs before that one. With FALTRIX_BYPENV=0 nothing is taken out and the fresh record is
// returned.
BypassLane bypass_wet_lanes(PlugLibrary& lib, PlannedInsert& insert, const std::string& label,
                            bool tick_based) {
  BypassLane result;
  if (sysutil::env_equals("FALTRIX_BYPENV", "0")) return result;
  const std::string plugin = "plug-in " + insert.name + ": ";
  std::vector<std::int64_t> stayed;
  for (const std::int64_t index : insert.envelope_sections) {
    if (index < 0 || index >= static_cast<std::int64_t>(lib.project->sections.size())) {
      stayed.push_back(index);
      continue;
    }
    const RppSection& section = lib.project->sections[static_cast<std::size_t>(index)];
    const std::string token = section.args.empty() ? std::string() : section.args[0];
    const std::string id = has_identifier(token) ? identifier_of(token) : std::string();
    if (id != "bypass" && id != "wet" && id != "delta") {
      stayed.push_back(index);
      continue;
    }
    // The count follows the removal even when the envelope is then refused, and it does not fall
    // below zero.
    insert.envelope_count = std::max(0, insert.envelope_count - 1);
    if (id == "wet" || id == "delta") {
      pair_list_add(lib, label,
                    plugin + "its " + (id == "wet" ? "Wet" : "Delta") + " envelope" + held(section) +
                        " is NOT written: it is REAPER's own " +
                        (id == "wet" ? "wet/dry mix" : "Delta (what the plug-in adds, heard alone)") +
                        " of the plug-in, which a Pro Tools insert has no control for",
                    "");
      continue;
    }
    BypassLane made;
    if (bypass_lane_of(lib, section, plugin, label, tick_based, made)) {
      // If an insert has several Bypass envelopes, the last one that can be written wins; a later
      // one that is refused leaves the earlier result in place.
      result = std::move(made);
      result.section = index;
    }
  }
  insert.envelope_sections = std::move(stayed);
  return result;
}

PlugDict master_bypass_lane(PlugLibrary& lib, const PlugDict& values, const BypassLane& bypass,
                            const std::string& label, const PlannedInsert& insert, bool quiet) {
  // Works on a copy; without a bypass lane the values come back unchanged.
  PlugDict out = values;
  if (bypass.present == 0) return out;
  // The quiet flag silences the note only; the lane is added either way.
  if (!quiet) {
    std::string line = label + ": plug-in " + insert.name +
                       ": its Bypass envelope (REAPER's own control of the plug-in) written as "
                       "automation of the insert's Master Bypass: " +
                       (bypass.lane.initial == kLaneBypassed ? "bypassed at the start" : "playing at the start") +
                       ", " + std::to_string(bypass.switches) + " switch(es)";
    if (bypass.curved != 0) line += "; points of a curved shape switch where a straight line between them crosses one half";
    lib.notes.push_back(std::move(line));
  }
  std::vector<PlugLane> lanes;
  // Lanes already held are copied out before set replaces the entry, and the bypass lane goes
  // last. An entry of another kind is not read and is replaced.
  const PlugValue* held = out.find("__lanes");
  if (held != nullptr && held->kind == PlugValue::kLanes) lanes = held->lanes;
  lanes.push_back(bypass.lane);
  out.set("__lanes", PlugValue::of_lanes(std::move(lanes)));
  return out;
}

}  // namespace korrin
