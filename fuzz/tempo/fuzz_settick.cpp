// Fuzz target: the verb that makes tracks tick-based, and the playlist timebase reader. The
// inputs are plain session bytes, scrambled here into IN. Every audio track of the name list
// is turned, under one tempo and again under a tempo that changes (its stretched clips then
// subdivided). The verb reads the name list and the strips, the clip list and its stretch maps,
// every playlist with its rows, the automation lanes and the strip flags. Refusals (ex::Refuse,
// ex::Crash) are answers; a broken promise is a finding and aborts:
//   - OUT, when the verb gives one, loads and covers its bytes;
//   - in OUT every track turned ends its playlists 02 00 and every track kept 01 00;
//   - under one tempo OUT is as long as IN.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "session/ptx_sessread.h"
#include "tempo/ptx_settick.h"

namespace {

using korrin::Bytes;
using korrin::fuzz::answer;
using korrin::fuzz::check;
namespace ptxtree = korrin::ptxtree;

std::vector<std::string> audio_names(const Bytes& in) {
  std::vector<std::string> names;
  answer([&] {
    korrin::Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, in, plain);
    std::vector<korrin::NameListEntry> entries;
    std::vector<korrin::Node*> strips;
    korrin::sessread::track_table(tree, entries, strips);
    for (const korrin::NameListEntry& e : entries)
      if (e.kind == korrin::kTrackAudio && names.size() < 4) names.push_back(e.name);
  });
  return names;
}

void turn(const Bytes& in, const std::vector<std::string>& names, const korrin::tick::Ticks& ticks,
          bool single) {
  std::vector<korrin::autolib::TickTrack> tracks;
  for (const std::string& n : names) tracks.push_back({n, &ticks, single, 40.0});
  std::vector<std::string> lines;
  std::vector<korrin::autolib::KeptTrack> kept;
  Bytes out;
  if (!answer([&] { out = korrin::autolib::ticks(in, tracks, lines, kept); })) return;
  if (single) check(out.size() == in.size());
  std::vector<korrin::PlaylistTimebase> bases;
  check(answer([&] {
    korrin::Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, out, plain);
    std::uint64_t end = 0;
    std::string reason;
    check(tree.coverage(end, reason));
    bases = korrin::track_timebases_of(tree);
  }));
  for (const std::string& n : names) {
    bool is_kept = false;
    for (const korrin::autolib::KeptTrack& k : kept) is_kept = is_kept || k.name == n;
    for (const korrin::PlaylistTimebase& b : bases)
      if (b.name == n) check(b.timebase == (is_kept ? "samples" : "ticks"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes plain(reinterpret_cast<const char*>(data), size);
  Bytes in;
  std::string reason;
  if (!ptxtree::scramble(plain, in, reason)) return 0;
  answer([&] { korrin::track_timebases(in); });
  const std::vector<std::string> names = audio_names(in);
  if (names.empty()) return 0;
  static const korrin::tick::Tempo one(std::vector<korrin::tick::TempoSegment>{{0, 0, 120}}, 48000);
  static const korrin::tick::Tempo two(
      std::vector<korrin::tick::TempoSegment>{{0, 0, 120}, {0.5, 1, 60}, {3, 3.5, 200}}, 48000);
  turn(in, names, one, true);
  turn(in, names, two, false);
  return 0;
}
