// Module autoverbs: the mute, volume and pan verbs and the send lanes in ticks.
#include "mix/ptx_autoverbs.h"

#include <functional>

#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"

namespace korrin::autolib {

namespace {
// Writes mute, volume and pan lanes into a session, and switches a send's empty lanes to ticks.
// Each verb supplies a write pass and a read-back pass to a shared frame, which loads the input,
// runs the write, saves, reloads the saved bytes and runs the check on them. Both passes look
// tracks up by name in their own tree, since nodes of the first tree say nothing about what was
// saved. A refusal at any point throws out of the frame, leaving the caller's input and notes
// untouched.
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kBlockData = "AttributeError: 'Block' object has no attribute 'data'";
constexpr const char* kMuteRange = ": a mute breakpoint out of range";
constexpr const char* kMuteOrder = ": the breakpoints are not in rising order";
constexpr const char* kNoMuteLane = ": no mute lane of one run";
constexpr const char* kVolumeRange = ": a breakpoint out of range";
constexpr const char* kVolumeOrder = ": the breakpoints are not in rising order, each at its own sample";
constexpr const char* kNotTwoPanners = ": not the two panner blocks of an audio strip";
constexpr const char* kNoSend = ": no send there";
constexpr const char* kNotFourLanes = ": not four lanes of one run each";
constexpr const char* kNotEmpty = ": a lane that is not empty";
constexpr const char* kNotTicks = ", read back, is not in ticks";
constexpr const char* kInTicks = ": its four lanes in ticks, as Pro Tools holds a tick-based track's send";

constexpr std::int32_t kLane = 0x260a;
constexpr std::int32_t kSendBlock = 0x260e;
constexpr std::int32_t kMinLevel = -1440;
constexpr std::int32_t kMaxLevel = 120;
constexpr std::int64_t kMaxPosition = 4294967295;
constexpr std::uint64_t kMuteAt[] = {5, 91};
constexpr std::size_t kUnitAt = 8;
constexpr std::size_t kSends = 4;

std::string read_back_label(std::string_view name) {
  return "read back, track " + compat::repr_bytes(name);
}

// A track's strip found in a tree, and the holder read_panner is given: the strip itself, or
// for an instrument strip (whose slots stand in the strip) a block whose only part it is.
struct Found {
  TrackMatch match;
  Node holder;
  Node* strip() const { return match.strip; }
};

// Refills one Found for the next track. The wrapper block is built for every strip, though
// panner_holder picks it only for instruments, and it is reset first so that nothing of the
// previous track stays.
void find(const sessread::TrackFinder& tracks, std::string_view name, Found& out) {
  out.match = tracks.find(name);
  out.holder = Node{};
  out.holder.kind = 1;
  out.holder.parts = {out.match.strip};
}

// The reference may lead into f itself, so f must outlive its use and not be refilled meanwhile.
const Node& panner_holder(const Found& f) { return f.match.is_instrument ? f.holder : *f.strip(); }

PannerRuns track_panner(const Found& f, std::string_view label) {
  return read_panner(panner_holder(f), label, kVolumeLane | kPanLane | kRightPanLane);
}

// Strictly rising: positions 100, 200 pass, while 100, 100 fail. An empty lane or a single
// breakpoint passes, as there is no pair to compare.
bool rising(const std::vector<Breakpoint>& points) {
  for (std::size_t i = 1; i < points.size(); ++i)
    if (points[i].position <= points[i - 1].position) return false;
  return true;
}

// Both bounds are inclusive and hold for the initial value as well as for each breakpoint. For
// mute, with bounds 0 and 1, a value of 2 fails even when its position is fine.
bool within(const LaneRequest& r, std::int32_t low, std::int32_t high) {
  if (r.initial < low || r.initial > high) return false;
  for (const Breakpoint& b : r.breakpoints)
    if (b.position < 0 || b.position > kMaxPosition || b.value < low || b.value > high)
      return false;
  return true;
}

// The shared frame: IN proven once; the write pass over every request; OUT saved and loaded
// back once; the read-back pass; OUT and its tree handed on. Notes join the caller's list only
// when the whole verb completed.
Bytes verb_frame(const Bytes& in, std::vector<std::string>& notes,
                 const std::function<void(Tree&, std::vector<std::string>&)>& write,
                 const std::function<void(Tree&)>& read_back) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  std::vector<std::string> written;
  // The write pass fills a local list, because its notes are worded before anything has been saved
  // or checked.
  write(tree, written);
  const Bytes out = ptxtree::save_or_raise_logged(tree);
  Tree back;
  Bytes back_plain;
  ptxtree::load_or_raise_alt(out, back, back_plain);
  // Must run before the hand-off and the notes: a mismatch throws here, and neither happens.
  read_back(back);
  ptxtree::hand_off(out, back_plain, back);
  notes.insert(notes.end(), written.begin(), written.end());
  return out;
}

// The read back of a lane verb: each request's lane, found through run_of, must hold its
// initial value and breakpoints, else "read back, track b'..' holds another " + what; then
// `also` checks what else the request wrote.
void check_lanes(Tree& back, const std::vector<LaneRequest>& requests,
                 const std::function<const Bytes&(Found&)>& run_of, const std::string& what,
                 const std::function<void(Found&, const LaneRequest&)>& also = {}) {
  const sessread::TrackFinder tracks(back);
  Found f;
  for (const LaneRequest& r : requests) {
    find(tracks, r.name, f);
    std::int32_t initial = 0;
    std::vector<Breakpoint> points;
    read_lane(run_of(f), "read back", initial, points);
    // Compares exact values, so requests that repeat a track must be identical. With two different
    // lanes for one name the later one stands in the output, and the first request is refused.
    if (initial != r.initial || points != r.breakpoints)
      throw ex::Refuse{read_back_label(r.name) + " holds another " + what};
    if (also) also(f, r);
  }
}

// The first panner's lanes of a track read back: the second must be one run.
const Bytes& read_back_mute_run(Found& f) {
  // Reaches the lane from the first panner block, whereas the mute verb reached it through the
  // volume lane's slot. Each index is checked before use, and a missing panner, lane or run ends
  // in a crash message.
  const std::vector<Node*> slots = panner_blocks(*f.strip(), f.match.is_instrument);
  if (slots.empty()) compat::crash(kListIndex);
  const std::vector<Node*> lanes = ptxtree::children_with_id(*slots[0], kLane);
  if (lanes.size() < 2 || lanes[1]->parts.empty()) compat::crash(kListIndex);
  if (lanes[1]->parts[0]->is_block()) compat::crash(kBlockData);
  return lanes[1]->parts[0]->data;
}
}  // namespace

// Labels for the write pass show the name as cleaned text; read_back_label shows its bytes, so the
// two kinds of message differ for the same track.
std::string track_label(std::string_view name) {
  return "track " + compat::repr_str(compat::utf8_clean(name));
}

Bytes mute(const Bytes& in, const std::vector<LaneRequest>& requests,
           std::vector<std::string>& notes) {
  const auto write = [&](Tree& tree, std::vector<std::string>& written) {
    const sessread::TrackFinder tracks(tree);
    Found f;
    for (const LaneRequest& r : requests) {
      const std::string label = track_label(r.name);
      // Range and order are checked before the track is looked up, so a bad lane is refused as
      // such even when the name would not be found.
      if (!within(r, 0, 1)) throw ex::Refuse{label + kMuteRange};
      if (!rising(r.breakpoints)) throw ex::Refuse{label + kMuteOrder};
      find(tracks, r.name, f);
      const PannerRuns panner = track_panner(f, label);
      // The starting state is stored twice in the panner's value run, at bytes 5 and 91, besides
      // being the initial value of the lane. All three must agree, so a lane starting at 1 puts 1
      // in both bytes.
      for (std::uint64_t at : kMuteAt) panner.value_run->data[at] = static_cast<char>(r.initial);
      const VolumeLane volume = volume_lane_block(*f.strip(), f.match.is_instrument, label);
      const std::vector<Node*> lanes = ptxtree::children_with_id(*volume.slot, kLane);
      // The mute lane is the second 0x260a block of the slot. It must hold exactly one raw run,
      // because the run's data is replaced as a whole below.
      if (lanes.size() < 2 || lanes[1]->parts.size() != 1 || lanes[1]->parts[0]->is_block())
        throw ex::Refuse{label + kNoMuteLane};
      Node& run = *lanes[1]->parts[0];
      run.data = write_lane(run.data, r.initial, r.breakpoints);
      written.push_back(label + ": mute lane, " + compat::str_u64(r.breakpoints.size()) +
                        " breakpoint(s); " + (r.initial == 1 ? "MUTED" : "sounding") +
                        " at the start");
    }
  };
  const auto check = [&](Tree& back) {
    check_lanes(back, requests, read_back_mute_run, "mute lane");
  };
  return verb_frame(in, notes, write, check);
}

Bytes volume(const Bytes& in, const std::vector<LaneRequest>& requests,
             std::vector<std::string>& notes, const PanMap* pans) {
  // Null means that this track's pan is left alone, either because no map was given or because the
  // name is not in it. A map entry whose name matches no volume request is never looked at.
  const auto pan_of = [pans](const std::string& name) -> const PanRequest* {
    if (pans == nullptr) return nullptr;
    const auto found = pans->find(name);
    return found == pans->end() ? nullptr : &found->second;
  };
  const auto write = [&](Tree& tree, std::vector<std::string>& written) {
    const sessread::TrackFinder tracks(tree);
    Found f;
    for (const LaneRequest& r : requests) {
      const std::string label = track_label(r.name);
      if (!within(r, kMinLevel, kMaxLevel)) throw ex::Refuse{label + kVolumeRange};
      if (!rising(r.breakpoints)) throw ex::Refuse{label + kVolumeOrder};
      find(tracks, r.name, f);
      const PannerRuns panner = track_panner(f, label);
      // The fader's stored value is set to the lane's initial level, so both start from the same
      // point.
      setmix::put_value(panner, 0, r.initial);
      // Goes before the volume lane, so whatever it adds to the written notes stands ahead of this
      // track's volume line.
      if (const PanRequest* p = pan_of(r.name)) pan_breakpoints(panner, label, *p, written);
      Node& run = *volume_lane_block(*f.strip(), f.match.is_instrument, label).run;
      run.data = write_lane(run.data, r.initial, r.breakpoints);
      written.push_back(label + ": volume lane, " + compat::str_u64(r.breakpoints.size()) +
                        breakpoint_span(r.breakpoints) + ", the fader before them " +
                        level_text(r.initial));
    }
  };
  const auto check = [&](Tree& back) {
    // The return type has to be spelled out. With a deduced type the lambda would return a copy,
    // and the reference check_lanes reads through would dangle.
    const auto run_of = [](Found& f) -> const Bytes& {
      return volume_lane_block(*f.strip(), f.match.is_instrument, "read back").run->data;
    };
    // The pan lanes are compared only after the same track's volume lane has matched.
    check_lanes(back, requests, run_of, "lane", [&](Found& f, const LaneRequest& r) {
      if (const PanRequest* p = pan_of(r.name))
        check_pan_lanes(*f.strip(), f.match.is_instrument, r.name, *p);
    });
  };
  return verb_frame(in, notes, write, check);
}

Bytes pan(const Bytes& in, const PanRequests& requests, std::vector<std::string>& notes) {
  const auto write = [&](Tree& tree, std::vector<std::string>& written) {
    const sessread::TrackFinder tracks(tree);
    Found f;
    for (const auto& [name, request] : requests) {
      const std::string label = track_label(name);
      find(tracks, name, f);
      const PannerRuns panner = track_panner(f, label);
      // The pair of panner blocks is required before any pan breakpoint of this track is written.
      if (pan_lane_blocks(*f.strip(), f.match.is_instrument).size() != 2)
        throw ex::Refuse{label + kNotTwoPanners};
      pan_breakpoints(panner, label, request, written);
    }
  };
  const auto check = [&](Tree& back) {
    const sessread::TrackFinder tracks(back);
    Found f;
    for (const auto& [name, request] : requests) {
      find(tracks, name, f);
      check_pan_lanes(*f.strip(), f.match.is_instrument, name, request);
    }
  };
  return verb_frame(in, notes, write, check);
}

Bytes send_lanes_ticks(const Bytes& in, std::string_view name, std::int32_t slot,
                       std::vector<std::string>& notes) {
  const std::string label = "the send in slot " + std::to_string(slot) + " of " +
                            compat::repr_str(compat::utf8_clean(name));
  // Shared by both passes, so the output is held to the same slot rules as the input. Slots count
  // from 1 because index 0 is the first panner, not a send: with three panner blocks, slots 1 and
  // 2 can be asked for. The test for slot below 1 comes first, so a negative number never reaches
  // the cast or the index.
  const auto send_panner = [&](const Tree& tree) -> Node& {
    const TrackMatch match = sessread::find_track(tree, name);
    const std::vector<Node*> panners = panner_blocks(*match.strip, match.is_instrument);
    if (slot < 1 || static_cast<std::size_t>(slot) >= panners.size() ||
        ptxtree::children_with_id(*panners[slot], kSendBlock).empty())
      throw ex::Refuse{label + kNoSend};
    return *panners[slot];
  };
  const auto write = [&](Tree& tree, std::vector<std::string>& written) {
    const std::vector<Node*> lanes = ptxtree::children_with_id(send_panner(tree), kLane);
    // Short-circuits from the count on, so parts[0] is read only for a lane that has exactly one
    // part.
    bool one_run_each = lanes.size() == kSends;
    for (const Node* lane : lanes)
      one_run_each = one_run_each && lane->parts.size() == 1 && !lane->parts[0]->is_block();
    if (!one_run_each) throw ex::Refuse{label + kNotFourLanes};
    for (Node* lane : lanes) {
      Bytes& run = lane->parts[0]->data;
      std::int32_t initial = 0;
      std::vector<Breakpoint> points;
      read_lane(run, label, initial, points);
      // Only an empty lane is converted: the code changes the unit and base bytes and rescales no
      // breakpoint positions.
      if (run.size() != kEmptyLaneLength || !points.empty()) throw ex::Refuse{label + kNotEmpty};
      // A lane already in ticks is kept as it is, so a repeated call or a partly converted send
      // goes through.
      if (run.substr(kUnitAt, 2) == kTickLaneUnit) continue;
      // Replaces two fields and keeps the rest: bytes 0 to 7 stay, the unit goes in at 8 and 9,
      // bytes 10 to 17 stay, the base starts at 18, and copying resumes at 26. The run keeps its
      // length only while kTickLaneBase is eight bytes long.
      run = run.substr(0, 8) + Bytes(kTickLaneUnit) + run.substr(10, 8) + Bytes(kTickLaneBase) +
            run.substr(26);
      // Parses the rebuilt run again; the values are not used, so the call matters only for what
      // read_lane itself rejects.
      read_lane(run, label, initial, points);
    }
    written.push_back(label + kInTicks);
  };
  const auto check = [&](Tree& back) {
    for (const Node* lane : ptxtree::children_with_id(send_panner(back), kLane)) {
      if (lane->parts.empty()) compat::crash(kListIndex);
      const Bytes& run = ptxtree::raw_data(*lane->parts[0]);
      // The length test comes first because substr throws when its start lies past the end of the
      // run.
      if (run.size() < kUnitAt + 2 || run.substr(kUnitAt, 2) != kTickLaneUnit)
        throw ex::Refuse{label + kNotTicks};
    }
  };
  return verb_frame(in, notes, write, check);
}

}  // namespace korrin::autolib
