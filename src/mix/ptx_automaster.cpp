/*
 * Turns the master volume envelope of a project into breakpoints and writes them to the master
 * fader's lane in a session. auto_master converts the model to project text, picks the envelope,
 * scales it by the master volume and sets the master's level to the value before the first
 * breakpoint. master_volume_lane requires the session's fader to hold that same value already, so
 * the level has to be written to the session between the two calls. It then fills the empty lane,
 * reads the saved bytes back and replaces the session only if they match.
 */
#include "mix/ptx_automaster.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "mix/ptx_autolane.h"
#include "mix/ptx_autoreq.h"
#include "mix/ptx_panlaw.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_rppflat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_trackbuild.h"

namespace korrin {

namespace {

constexpr const char* kNotWritten = "Automation NOT WRITTEN (master): ";
constexpr const char* kListIndex = "IndexError: list index out of range";

bool has_points(const RppSection& section) {
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty() && line.front() == "PT") return true;
  return false;
}

std::size_t point_lines(const RppSection& section) {
  std::size_t n = 0;
  for (const std::vector<std::string>& line : section.lines)
    if (!line.empty() && line.front() == "PT") ++n;
  return n;
}

bool ends_with(std::string_view text, std::string_view tail) {
  // The size comparison must come first, since the subtraction would wrap around for a text
  // shorter than the tail.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The first value of the keyword's line truncated toward zero; false when the line is missing,
// empty or its value does not read.
bool first_int(const RppSection& section, std::string_view keyword, double& value) {
  std::vector<std::string> args;
  if (!section.line_args(keyword, args) || args.empty()) return false;
  // The value is passed on as parsed, fraction included; auto_master truncates it where it tests
  // it.
  return compat::parse_finite_float(args[0], value);
}

// The last strip: the last block of the one top-level 0x2624 (null when it holds none).
Node* last_strip(const Tree& tree) {
  Node* last = nullptr;
  // The loop keeps overwriting last and passes over raw runs, so it ends with the final block even
  // when a run follows it.
  for (Node* part : tree.find_top_level(0x2624)->parts)
    if (part->is_block()) last = part;
  return last;
}

}  // namespace

namespace mm2auto {

bool auto_master(const std::string& model, const Bytes& session, mmfader::MasterFader& master,
                 BreakpointList& out, std::vector<std::string>& notes) {
  sysutil::TimedStage stage("mm2auto:auto_master");
  std::vector<std::string> kept;
  // Messages about the master's envelopes are dropped because this function reports on them
  // itself. This happens before anything can fail, so they are gone whatever it returns.
  for (std::string& item : master.elsewhere)
    if (!(item.rfind("the master's ", 0) == 0 &&
          item.find(" envelope (the automation element)") != std::string::npos))
      kept.push_back(std::move(item));
  master.elsewhere = std::move(kept);
  out = BreakpointList{};

  std::string rpp;
  std::string error;
  std::shared_ptr<const RppFlat> held;
  std::uint32_t rate = 0;
  // The three steps run in order and stop at the first failure, so error holds the reason of the
  // one that failed.
  if (!mm2rpp(model, rpp, error, nullptr) || !mmmidi::parse_shared(rpp, held, error) ||
      !sessread::session_rate_cached(session, rate, error)) {
    notes.push_back(kNotWritten + error);
    return false;
  }
  // flat and the sections taken from it are references into what held owns, so held must stay
  // alive to the end.
  const RppFlat& flat = *held;
  if (flat.root < 0) return false;
  const RppSection& root = flat.sections[static_cast<std::size_t>(flat.root)];
  bool read = false;
  bool fader_scaling = false;
  std::vector<EnvPoint> points;
  for (const std::int64_t child : root.children) {
    const RppSection& section = flat.sections[static_cast<std::size_t>(child)];
    const bool with_points = has_points(section);
    // An envelope without an ACT line counts as active. The value is truncated, so 0.5 is inactive
    // and -1 active.
    bool active = true;
    if (with_points) {
      std::vector<std::string> act;
      if (section.line_args("ACT", act) && !act.empty()) {
        double v = 0;
        // This applies to any direct child of the root that has points, whatever its name, and
        // ends the whole call.
        if (!compat::parse_finite_float(act[0], v)) {
          notes.push_back(std::string(kNotWritten) + "ACT is not a number");
          return false;
        }
        active = std::trunc(v) != 0;
      }
    }
    // An inactive MASTERVOLENV2 with points does not enter here; it goes on to the test below,
    // where its ENV2 ending gets it a note that it was not written.
    if (section.name == "MASTERVOLENV2" && active && with_points) {
      double v = 0;
      fader_scaling = first_int(section, "VOLTYPE", v) && std::trunc(v) != 0;
      if (!read_points(section, 0, points, error)) {
        notes.push_back(kNotWritten + error);
        return false;
      }
      read = true;
      continue;
    }
    const std::string& name = section.name;
    if (name.rfind("MASTER", 0) == 0 &&
        (ends_with(name, "ENV") || ends_with(name, "ENV2") || ends_with(name, "ENV3")) &&
        with_points)
      notes.push_back("Automation NOT WRITTEN (master: envelope " + name + " with " +
                      compat::str_u64(point_lines(section)) + " point(s))");
  }
  // Returns without a message of its own; notes on other master envelopes may have been added in
  // the loop.
  if (!read) return false;

  double scale = 1;
  std::vector<std::string> volume;
  if (root.line_args("MASTER_VOLUME", volume) && !volume.empty()) {
    if (!compat::parse_finite_float(volume[0], scale)) return false;
    // A zero or negative master volume becomes 0, and a missing one leaves the factor at 1. One
    // that does not parse returns false above with no note.
    if (!(scale > 0)) scale = 0;
  }
  std::int64_t step = 0;
  volume_breakpoints(scale, sorted_points(points), fader_scaling, rate, out, step);
  const std::int32_t v = out.initial;
  // No breakpoints means the level alone is enough: a nonzero value is passed on through master,
  // zero leaves master as it is, and false tells the caller there is no lane to write.
  if (out.breakpoints.empty()) {
    if (v != 0) {
      master.has_level = true;
      master.level = v;
    }
    return false;
  }
  // The level must be the lane's initial value, since master_volume_lane refuses a session whose
  // fader differs from it.
  master.has_level = true;
  master.level = v;
  notes.push_back("NOTE (automation): master: volume envelope of " +
                  compat::str_u64(points.size()) + " point(s)" +
                  (fader_scaling ? " with fader scaling" : "") +
                  ", times the master fader: written as " +
                  compat::str_u64(out.breakpoints.size()) +
                  " volume breakpoint(s) on the master fader track, the fader before them " +
                  level_text(v));
  return true;
}

}  // namespace mm2auto

bool master_volume_lane(Bytes& session, const BreakpointList& lane,
                        std::vector<std::string>& notes, std::string& error,
                        mm2ptx::ClipResult& result) {
  std::vector<std::string> log;
  Bytes out;
  try {
    // An empty list has no lane to write: refuse it before the session is touched.
    if (lane.breakpoints.empty()) compat::crash(kListIndex);
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, session, plain);
    Node* last = last_strip(tree);
    if (last == nullptr || last->ctype != 0x261d)
      throw ex::Refuse{"the session's last track is not a master fader"};
    // Starting at -1 lets the first breakpoint sit at position 0, while each later one must lie
    // strictly after its predecessor: 0, 0 is refused.
    std::int64_t previous = -1;
    for (const Breakpoint& b : lane.breakpoints) {
      if (b.position < 0 || b.position > 4294967295LL || b.value < -1440 || b.value > 120 ||
          b.position <= previous)
        throw ex::Refuse{"a master breakpoint out of range or order"};
      previous = b.position;
    }
    MasterStripParts parts = read_master_strip(*last, "the master");
    std::int32_t initial = 0;
    std::vector<Breakpoint> held;
    // held is read but not tested here; write_lane refuses the lane itself when it has
    // breakpoints.
    read_lane(parts.volume_lane->data, "the master's volume lane", initial, held);
    if (initial != lane.initial)
      throw ex::Refuse{"the master's fader is not the value the automation starts from"};
    parts.volume_lane->data = write_lane(parts.volume_lane->data, lane.initial, lane.breakpoints);
    out = ptxtree::save_or_raise_logged(tree);

    Tree back;
    Bytes back_plain;
    // The saved bytes are loaded into a second tree, so the comparison below tests what was
    // serialized and not the nodes just edited.
    ptxtree::load_or_raise_alt(out, back, back_plain);
    Node* again = last_strip(back);
    if (again == nullptr) compat::crash(kListIndex);
    MasterStripParts read = read_master_strip(*again, "read back");
    std::int32_t back_initial = 0;
    std::vector<Breakpoint> back_points;
    read_lane(read.volume_lane->data, "read back", back_initial, back_points);
    if (back_initial != lane.initial || back_points != lane.breakpoints)
      throw ex::Refuse{"read back, the master holds another lane"};
    log.push_back("the master fader: volume lane, " + compat::str_u64(lane.breakpoints.size()) +
                  breakpoint_span(lane.breakpoints) + ", the fader before them " +
                  level_text(lane.initial));
    ptxtree::hand_off(out, back_plain, back);
  } catch (const ex::Refuse& e) {
    // Both handlers return before session, notes and result are touched, so a failure changes
    // nothing but error.
    error = "setauto: " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = "setauto: " + e.message;
    return false;
  }
  // Reached only after the lane read back equals the one asked for; the notes and the recorded
  // step follow the replacement, so they describe a session that holds the lane.
  session = std::move(out);
  for (const std::string& line : log) notes.push_back("setauto: " + line);
  record_autolib_step(result, "master", autojson::lanes(lane));
  return true;
}

}  // namespace korrin
