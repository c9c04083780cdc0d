// Module automodes: the mode run and the "modes" verb.
#include "mix/ptx_automodes.h"

#include <map>
#include <set>
#include <utility>

#include "mix/ptx_autoverbs.h"
#include "session/ptx_sessread.h"

namespace korrin {

namespace {
// Sets the automation mode and Trim byte of a list of tracks by editing two bytes in place in a
// loaded session tree, then checks the result from its own saved bytes. One strip reader serves
// both passes: the write pass changes the run it returns, and the read-back pass uses it on the
// reloaded output to collect what the strips now hold. The caller's log grows only after every
// request has matched.
constexpr const char* kInstrument = "AttributeError: '_Inst' object has no attribute 'blocks'";
constexpr const char* kNoModeRun = ": no 7-byte run with a mode in it";
constexpr const char* kNotAsked = "read back, the modes are not the ones asked for";
constexpr const char* kWhere = " (byte +1 and +2 of the 0x102d run)";
constexpr const char* kNames[] = {"Off", "Read", "Touch", "Latch", "Write", "Touch/Latch"};
constexpr std::uint32_t kModes = 6;
constexpr std::int32_t kStripHead = 0x261b;
constexpr std::int32_t kModeBlock = 0x102d;
constexpr std::size_t kModeRunLength = 7;
constexpr std::size_t kModeAt = 1;
constexpr std::size_t kTrimAt = 2;

// Read as signed, so a byte of 0x80 or more comes out negative and fails the range test in
// read_automation_mode; the trim byte is read unsigned and needs only an upper bound.
std::int32_t mode_of(const Node& run) { return static_cast<std::int8_t>(run.data[kModeAt]); }
std::int32_t trim_of(const Node& run) { return static_cast<std::uint8_t>(run.data[kTrimAt]); }
}  // namespace

std::string mode_name(std::int32_t mode, std::int32_t trim) {
  const std::string name =
      mode >= 0 && static_cast<std::uint32_t>(mode) < kModes ? kNames[mode] : "?";
  return trim == 1 ? name + " with Trim" : name;
}

namespace setauto {

// Goes down one level at a time and insists on exactly one match at each, so the run is
// unambiguous. The pointer leads into the strip's own tree, which is how modes() edits it.
Node* read_automation_mode(const Node& strip, bool instrument, std::string_view label) {
  if (instrument) compat::crash(kInstrument);
  const std::vector<Node*> heads = ptxtree::children_with_id(strip, kStripHead);
  if (heads.size() != 1)
    throw ex::Refuse{std::string(label) + ": " + compat::str_u64(heads.size()) + " 0x261b"};
  const std::vector<Node*> blocks = ptxtree::children_with_id(*heads[0], kModeBlock);
  if (blocks.size() != 1)
    throw ex::Refuse{std::string(label) + ": " + compat::str_u64(blocks.size()) + " 0x102d"};
  Node* run = nullptr;
  std::size_t runs = 0;
  for (Node* part : blocks[0]->parts)
    if (!part->is_block()) {
      run = part;
      ++runs;
    }
  // The order of the tests matters: run is null when no raw part was found, and the length must be
  // known before bytes 1 and 2 are read.
  if (runs != 1 || run->data.size() != kModeRunLength || mode_of(*run) < 0 ||
      mode_of(*run) >= static_cast<std::int32_t>(kModes) || trim_of(*run) > 1)
    throw ex::Refuse{std::string(label) + kNoModeRun};
  return run;
}

}  // namespace setauto

namespace autolib {

Bytes modes(const Bytes& in, const std::vector<ModeRequest>& requests,
            std::vector<std::string>& log) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  std::vector<std::string> lines;
  {
    const sessread::TrackFinder tracks(tree);
    for (const ModeRequest& r : requests) {
      // The unsigned cast folds the negative case into one test: -1 becomes 4294967295, which is
      // not below 6.
      if (static_cast<std::uint32_t>(r.mode) >= kModes || static_cast<std::uint32_t>(r.trim) > 1)
        throw ex::Refuse{"a mode of " + std::to_string(r.mode) + ", trim " +
                         std::to_string(r.trim)};
      const std::string label = track_label(r.name);
      const TrackMatch match = tracks.find(r.name);
      Node& run = *setauto::read_automation_mode(*match.strip, match.is_instrument, label);
      // Worded before the bytes change, because it needs the old mode. For a track asked for
      // twice, the second line shows the first request's mode as the old one.
      lines.push_back(label + ": automation mode " + mode_name(mode_of(run), trim_of(run)) +
                      " -> " + mode_name(r.mode, r.trim) + kWhere);
      run.data[kModeAt] = static_cast<char>(r.mode);
      run.data[kTrimAt] = static_cast<char>(r.trim);
    }
  }
  const Bytes out = ptxtree::save_or_raise_logged(tree);
  Tree back;
  Bytes back_plain;
  ptxtree::load_or_raise_alt(out, back, back_plain);
  // Every audio strip is read back, and the aux strips asked for: every kind the write pass
  // changed. The last track of a name holds what the comparison sees.
  std::set<Bytes> asked;
  for (const ModeRequest& r : requests) asked.insert(Bytes(r.name));
  std::map<Bytes, std::pair<std::int32_t, std::int32_t>> held;
  {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(back, entries, strips);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool aux = strips[i]->ctype == kStripAux && asked.count(entries[i].name) != 0;
      if (strips[i]->ctype != kStripAudio && !aux) continue;
      const Node& run = *setauto::read_automation_mode(
          *strips[i], false, "track " + compat::repr_bytes(entries[i].name));
      held[entries[i].name] = {mode_of(run), trim_of(run)};
    }
  }
  ptxtree::hand_off(out, back_plain, back);
  // Two requests for one name must agree: the later write stands, so asking for Read and then
  // Touch fails here.
  for (const ModeRequest& r : requests) {
    const auto found = held.find(Bytes(r.name));
    if (found == held.end() || found->second != std::make_pair(r.mode, r.trim))
      throw ex::Refuse{kNotAsked};
  }
  log.insert(log.end(), lines.begin(), lines.end());
  return out;
}

}  // namespace autolib
}  // namespace korrin
