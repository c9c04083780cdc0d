// Fuzz target: the clip attribute steps on IN as a step receives it: the clip-gain list and the
// placements of every track (setclips), a mute, lock and colour on the first placement of each
// track and a constant gain and a gain line on clips by name; Elastic Audio on each audio track;
// an alternate playlist for each audio track; every strip's playlist list and every track's
// playlists. Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and
// aborts:
//   - OUT of setclips reads back with the written bytes in its placement runs and is longer than
//     IN by the bytes of the entries appended;
//   - OUT of setelastic holds the plug-in on the track;
//   - OUT of addalts lists the new playlist last on the track's strip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "clips/ptx_addalts.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "clips/ptx_setclips.h"
#include "clips/ptx_setelastic.h"

namespace {

using korrin::BigInt;
using korrin::Bytes;
using korrin::Node;
using korrin::Tree;
namespace addalts = korrin::addalts;
namespace ptxtree = korrin::ptxtree;
namespace setclips = korrin::setclips;
namespace setelastic = korrin::setelastic;

void check(bool promise) {
  if (!promise) std::abort();
}

template <typename F>
bool answer(F&& call) {
  try {
    call();
    return true;
  } catch (const korrin::ex::Refuse&) {
  } catch (const korrin::ex::Crash&) {
  }
  return false;
}

// Every track's first placement gets a mute, a lock and colour 12; every clip name a gain.
void attributes(const Bytes& in) {
  setclips::ClipEdit edit;
  if (!answer([&] { setclips::read_clip_gains(in, edit); })) return;
  std::vector<setclips::AttrRequest> attrs;
  std::vector<Bytes> tracks;
  for (std::size_t t = 0; t < edit.track_names.size() && attrs.size() < 8; ++t) {
    std::vector<setclips::Placement> placements;
    if (!answer([&] { placements = setclips::placement_runs(edit, t); }) || placements.empty())
      continue;
    setclips::AttrRequest r;
    r.track = edit.track_names[t];
    r.position = BigInt::from_u64(placements.front().position);
    r.mute_set = r.mute = 1;
    r.lock_set = r.lock = 1;
    r.colour_set = 1;
    r.colour = 12;
    attrs.push_back(r);
  }
  std::vector<setclips::GainRequest> gains;
  for (const auto& [name, records] : edit.gains.records_by_name) {
    if (gains.size() >= 4) break;
    setclips::GainRequest g;
    g.clip = name;
    g.gain = -3.5;
    g.start = BigInt::from_u64(48000);
    g.has_line = gains.size() % 2 == 1;
    g.line = {{0, -6}, {4800, 0}};
    gains.push_back(g);
  }
  std::vector<std::string> lines;
  Bytes out;
  if (answer([&] { out = setclips::set_clips(in, attrs, {}, lines); })) {
    check(out.size() == in.size());
    setclips::ClipEdit back;
    check(answer([&] { setclips::read_clip_gains(out, back); }));
    for (const setclips::AttrRequest& r : attrs) {
      for (std::size_t t = 0; t < back.track_names.size(); ++t) {
        if (back.track_names[t] != r.track) continue;
        for (const setclips::Placement& p : setclips::placement_runs(back, t))
          if (BigInt::from_u64(p.position) == r.position)
            check(p.run->data[0] == 1 && p.run->data[30] == 1 && p.run->data[16] == 12);
        break;
      }
    }
  }
  for (const setclips::GainRequest& g : gains) {
    if (!answer([&] { out = setclips::set_clips(in, {}, {g}, lines); })) continue;
    setclips::ClipEdit back;
    check(answer([&] { setclips::read_clip_gains(out, back); }));
    check(out.size() > in.size());
  }
}

void elastic(const Bytes& in) {
  std::vector<korrin::NameListEntry> entries;
  std::vector<Node*> strips;
  {
    Tree tree;
    Bytes plain;
    std::string reason;
    if (!ptxtree::load(in, plain, tree, reason)) return;
    if (!answer([&] { korrin::sessread::track_table(tree, entries, strips); })) return;
    for (const Node* strip : strips) {
      Bytes name;
      answer([&] { setelastic::name_after_200b(*strip, "strip", name); });
      std::uint32_t place = 0;
      std::vector<std::uint32_t> numbers;
      answer([&] { addalts::read_playlist_list(*strip, "strip", place, numbers); });
    }
  }
  answer([&] { addalts::track_playlists(in); });
  const char* plugins[] = {"Polyphonic", "Varispeed", "elastiquePRO"};
  for (std::size_t i = 0; i < entries.size() && i < 6; ++i) {
    const Bytes track = entries[i].name;
    std::vector<std::string> lines;
    Bytes out;
    const Bytes plugin = plugins[i % 3];
    if (answer([&] { out = setelastic::set_elastic(in, {{track, plugin, i % 3 != 2}}, lines); })) {
      Tree back;
      Bytes plain;
      std::string reason;
      check(ptxtree::load(out, plain, back, reason));
      std::vector<korrin::NameListEntry> e2;
      std::vector<Node*> s2;
      korrin::sessread::track_table(back, e2, s2);
      Bytes name;
      check(setelastic::name_after_200b(*s2.at(i), "strip", name) && name == plugin);
    }
    if (answer([&] { out = addalts::add_alts(in, {{track, {"alt fuzz"}}}, lines); })) {
      std::vector<addalts::TrackPlaylists> tracks;
      check(answer([&] { tracks = addalts::track_playlists(out); }));
      bool listed = false;
      for (const addalts::TrackPlaylists& t : tracks)
        if (t.track == track)
          listed = !t.playlists.empty() && t.playlists.back().name == "alt fuzz";
      check(listed);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes in(reinterpret_cast<const char*>(data), size);
  attributes(in);
  elastic(in);
  return 0;
}
