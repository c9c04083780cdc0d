// The balance build editor: a send into a stereo bus and two mono aux tracks on its halves.
#include "routing/ptx_balsplit.h"

#include <optional>

#include "mix/ptx_autoverbs.h"
#include "mix/ptx_panlaw.h"
#include "tracks/ptx_panner.h"
#include "routing/ptx_addsend.h"
#include "routing/ptx_clearout.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_stripforms.h"

namespace korrin::balsplit {

namespace {

using compat::format;
using compat::repr_bytes;

// Builds the balance in stages that pass bytes from one to the next, because clear_out, add_aux
// and the automation writers each take a whole session and return a new one. The requests are
// checked against the first tree before anything is edited; then come the send, the removal of the
// main output, the two aux tracks, their inputs, faders and pans, and last the automation. Each
// stage relies on the one before: the aux tracks must exist before they can be given an input or a
// lane. The final bytes are loaded once more and their tree handed on.
constexpr std::int32_t kTrackAudio = 0;
constexpr std::int32_t kStripGroup = 0x261b;
constexpr std::int32_t kSlot = 0x260d;
constexpr std::int32_t kPathRun = 0x260e;
constexpr std::string_view kIndexError = "IndexError: list index out of range";
constexpr std::string_view kUnicode = "UnicodeDecodeError: 'utf-8' codec can't decode bytes";

// Bytes that are not valid UTF-8 do not survive decoding and encoding unchanged, and that
// difference is the test.
void clean_utf8_or_crash(const std::string& name) {
  if (compat::utf8_encode(compat::utf8_decode(name)) != name) compat::crash(std::string(kUnicode));
}

void add_notes(std::vector<std::string>& log, const std::vector<std::string>& notes,
               bool cut = false, std::string_view prefix = {}) {
  for (const std::string& n : notes)
    log.push_back(std::string(prefix) + (cut ? compat::first_150_chars(n) : n));
}

}  // namespace

Bytes split_balance(const Bytes& in, const BalanceBuild& build, const std::string& bus,
                    const BreakpointList& left_volume, const BreakpointList& right_volume,
                    std::vector<std::string>& log, std::string& left_name,
                    std::string& right_name, bool first_flag, std::int32_t left_aux_pan,
                    std::int32_t right_aux_pan, const PanLanes* pan_lanes, bool fed_by_aux,
                    bool aux_unheard) {
  const std::string& name = build.name;
  left_name = name + " (L)";
  right_name = name + " (R)";
  const std::size_t dash = bus.find('-');
  if (bus.empty() || bus.rfind("Bus ", 0) != 0 || dash == std::string::npos)
    compat::refuse(format("%s is not a stereo bus of the empty session", repr_bytes(bus)));
  // The bus name gives the names of its halves: in "Bus 23-24" the dash is at 6, so two characters
  // from 4 give "Bus 23" and the rest after the dash gives "Bus 24". The prefix test above ensures
  // that the dash lies at 4 or later.
  const std::string left_path = "Bus " + bus.substr(4, dash - 4);
  const std::string right_path = "Bus " + bus.substr(dash + 1);

  Tree tree;
  ptxtree::load_proven_keyed(in, tree);
  sessread::TracksAndPaths t;
  t.read(tree);
  std::int64_t count = 0;
  std::size_t at = t.entries.size();
  for (std::size_t i = 0; i < t.entries.size(); ++i)
    if (t.entries[i].name == name) {
      if (count++ == 0) at = i;
    }
  if (count != 1) compat::refuse(format("%ld tracks are named %s", count, repr_bytes(name)));
  if (at >= t.strips.size()) compat::crash(std::string(kIndexError));
  const NameListEntry& entry = t.entries[at];
  const Node& strip = *t.strips[at];
  // A mono audio track passes only with first_flag, which also turns on the stereo form of the
  // send below; without that the send of a mono track would not get two knobs.
  const bool stereo_audio = entry.kind == kTrackAudio && strip.ctype == kStripAudio &&
                            (entry.channels == 2 || (first_flag && entry.channels == 1));
  const bool stereo_aux = fed_by_aux && entry.kind == kTrackAux && strip.ctype == kStripAux &&
                          entry.channels == 2;
  if (!stereo_audio && !stereo_aux)
    compat::refuse(format("%s is not a stereo audio track%s%s", repr_bytes(name),
                          first_flag ? " (nor a mono one made stereo by a plug-in)" : "",
                          fed_by_aux ? " (nor a stereo aux track)" : ""));
  for (const NameListEntry& e : t.entries)
    if (e.name == left_name || e.name == right_name)
      compat::refuse(format("a track is already named %s or %s", repr_bytes(left_name),
                            repr_bytes(right_name)));
  // With aux_unheard the track keeps its main output, so it need not have one in the removable
  // form. Otherwise the lack of one is refused here, ahead of any edit, and not later by
  // clear_out.
  if (!aux_unheard) {
    const std::vector<Node*> groups = ptxtree::children_with_id(strip, kStripGroup);
    if (groups.empty()) compat::crash(std::string(kIndexError));
    const std::vector<Node*> slots = ptxtree::children_with_id(*groups[0], kSlot);
    if (slots.empty()) compat::crash(std::string(kIndexError));
    if (ptxtree::children_with_id(*slots[0], kPathRun).empty())
      compat::refuse(format("%s has no main output to take away", repr_bytes(name)));
  }
  const std::pair<const std::string*, std::uint32_t> wanted[] = {
      {&bus, 2}, {&left_path, 1}, {&right_path, 1}};
  for (const auto& [path, channels] : wanted) {
    clean_utf8_or_crash(*path);
    if (!sessread::declares_path(t.paths, *path, channels))
      compat::refuse(format("the I/O setup declares no %ld-channel path %s",
                            static_cast<std::int64_t>(channels), compat::repr_str(*path)));
  }

  addsend::SendRequest send;
  send.stereo = first_flag;
  send.left_knob = -100;
  send.right_knob = 100;
  addsend::AddSendResult sent;
  // No aux name is passed: the aux tracks that the bus feeds are not made yet, and get their
  // inputs after the reload below.
  addsend::add_send(tree, name, bus, std::nullopt, send, sent);
  add_notes(log, sent.notes);
  Bytes out = ptxtree::save_or_keyerror(tree);
  if (!aux_unheard) {
    std::vector<std::string> notes;
    out = clearout::clear_out(out, {name}, notes);
    add_notes(log, notes, true);
  }
  addaux::AuxTrackReport report;
  // The order left, then right matters: the read-back at the end expects them as the last two
  // tracks in this order.
  out = addaux::add_aux(out, left_name, 1, report);
  out = addaux::add_aux(out, right_name, 1, report);

  Tree again;
  ptxtree::load_proven_keyed(out, again);
  // From here t describes the new tree, so entry and strip, taken from the first read, must not be
  // used any more.
  t.read(again);
  struct Side {
    const std::string& aux;
    const std::string& path;
    std::int32_t pan;
    const BreakpointList& volume;
  };
  const Side sides[] = {{left_name, left_path, left_aux_pan, left_volume},
                        {right_name, right_path, right_aux_pan, right_volume}};
  for (const Side& s : sides) {
    const std::size_t k = set_mono_aux_input(t.entries, t.strips, t.paths, s.aux, s.path);
    const PannerRuns panner =
        read_panner(*t.strips[k], "aux " + repr_bytes(s.aux), kVolumeLane | kPanLane | kRightPanLane);
    if (s.volume.initial != 0) setmix::put_value(panner, 0, s.volume.initial);
    setmix::put_value(panner, 1, s.pan);
    clean_utf8_or_crash(s.path);
    log.push_back(format("%s: input %s, pan %s, fader %s", compat::utf8_clean(s.aux),
                         compat::repr_str(s.path), compat::str_i64(s.pan),
                         level_text(s.volume.initial)));
  }
  out = ptxtree::save_or_keyerror(again);
  // The counterpart of the removal above: here the source track stays on the main output and the
  // two new aux tracks are taken off it. Exactly one of the two clear_out calls runs.
  if (aux_unheard) {
    std::vector<std::string> notes;
    out = clearout::clear_out(out, {left_name, right_name}, notes);
    add_notes(log, notes, true);
  }

  std::vector<autolib::LaneRequest> volumes;
  autolib::PanRequests pans;
  for (const Side& s : sides)
    if (!s.volume.breakpoints.empty()) volumes.push_back({s.aux, s.volume.initial, s.volume.breakpoints});
  if (pan_lanes != nullptr) {
    const BreakpointList* lanes[] = {&pan_lanes->first, &pan_lanes->second};
    for (int i = 0; i < 2; ++i)
      if (!lanes[i]->breakpoints.empty()) {
        PanRequest p;
        // Only the left side is filled, since a mono aux has a single pan knob.
        p.left_on = true;
        p.left_initial = lanes[i]->initial;
        p.left = lanes[i]->breakpoints;
        pans.emplace_back(sides[i].aux, std::move(p));
      }
  }
  if (!volumes.empty()) {
    // Pan lanes of an aux that also has a volume lane go along in the volume call; the others are
    // written alone afterwards. With volume and pan on the left aux and only pan on the right, the
    // map holds the left one and the list below gets the right one.
    autolib::PanMap with;
    for (const auto& [aux, p] : pans)
      for (const autolib::LaneRequest& v : volumes)
        if (v.name == aux) with[aux] = p;
    std::vector<std::string> notes;
    out = autolib::volume(out, volumes, notes, with.empty() ? nullptr : &with);
    add_notes(log, notes, false, "setauto: ");
  }
  autolib::PanRequests alone;
  for (const auto& [aux, p] : pans) {
    const std::string& name = aux;  // clang 14 cannot capture a structured binding
    if (std::none_of(volumes.begin(), volumes.end(),
                     [&](const autolib::LaneRequest& v) { return v.name == name; }))
      alone.emplace_back(aux, p);
  }
  if (!alone.empty()) {
    std::vector<std::string> notes;
    out = autolib::pan(out, alone, notes);
    add_notes(log, notes, false, "setauto: ");
  }

  Tree back;
  Bytes plain;
  std::string reason;
  if (!ptxtree::load(out, plain, back, reason)) compat::crash("ptxtree.PtxError: " + reason);
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  sessread::track_table(back, entries, strips);
  // The size test comes first because size() - 2 is unsigned and would wrap round for a shorter
  // list.
  if (entries.size() < 2 || entries[entries.size() - 2].name != left_name ||
      entries.back().name != right_name)
    compat::refuse("read back, the last two tracks are not the two aux tracks");
  ptxtree::hand_off(out, plain, back);
  return out;
}

}  // namespace korrin::balsplit
