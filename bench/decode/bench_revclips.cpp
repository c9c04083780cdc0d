// Benchmark of the reverse converter's clip and MIDI decoders and of its post-write patchers.
//   clips/N: a generated session of N clips (100, 1000, 10000), each a 0x2629 holding its clip
//     record (gain entry index after ff ff 04 00 04 00, a warp map on every fourth clip), the
//     48-byte run with its pitch pair and a 0x4403 naming an effect entry, after a gain table
//     of N entries and an effect table of N entries: every clip decoder as the driver calls it.
//   midi/N: N MIDI tracks (10, 100, 1000), each a 0x1057 with one placement, and N chunks (a
//     0x2000 with its header, a controller stream and an event stream): chunks, playlists,
//     track placements, clip-group counts, and the track of every placement found through one
//     index (binary search).
//   patch/N: a project text of N tracks and one video track: the video move, the master fader
//     made a track and the plug-in split, on the text (no file).
// The counter peak_rss_mb is the process's peak resident memory after the case.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "decode/ptx_ptxread_clipgain.h"
#include "decode/ptx_ptxread_midi.h"
#include "write/ptx_revrpp_patch.h"

namespace {

using namespace korrin::ptxread;

// Synthetic input is built as byte strings from small little-endian writers, which the block
// helper wraps into nested records. Each benchmark function builds its input once before the timed
// loop and hands the decoders a borrowed pointer and length, or the patchers the text itself.
// Every iteration starts with empty result containers and checks the results against numbers the
// generators fix, so a change to a generator's layout or counts must be matched in those checks.
// Throughput and peak memory are recorded after the loop.
std::string le16(uint32_t v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string le40(uint64_t v) { return le32(static_cast<uint32_t>(v)) + std::string(1, static_cast<char>(v >> 32)); }
std::string f32(float v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value: -6.0f becomes 0xC0C00000 and is
  // written as 00 00 c0 c0.
  std::memcpy(&bits, &v, 4);
  return le32(bits);
}
std::string pt(const std::string& s) { return le32(static_cast<uint32_t>(s.size())) + s; }
std::string zeros(size_t n) { return std::string(n, '\0'); }
// The header takes 9 bytes: 'Z', a 16-bit 1, a 32-bit length, then the id at offset 7. The length
// counts the id as well as the body, so an 8-byte body gives length 10 and 17 bytes in all. The
// MIDI benchmark relies on the id being 7 bytes after the 'Z'.
std::string block(uint16_t id, const std::string& body) {
  return "Z" + le16(1) + le32(static_cast<uint32_t>(body.size() + 2)) + le16(id) + body;
}
std::string name_of(const char* base, int k) { return base + std::to_string(k); }

constexpr uint64_t kZero = 1000000000000ull;

std::string clip_session(int clips) {
  std::string table = le32(static_cast<uint32_t>(clips));
  std::string effects = le32(static_cast<uint32_t>(clips));
  std::string px = std::string("px\x01\x00", 4) + le32(16) + le32(4) + "Gain" + zeros(8);
  std::string records;
  for (int k = 0; k < clips; ++k) {
    table += std::string(1, '\0') + block(0x2638, le32(1) + zeros(8) + le32(0) + f32(-6.0f));
    // Effect entries are numbered from 1, and the clip record below repeats the same k + 1; the
    // gain table is indexed from 0.
    effects += le32(static_cast<uint32_t>(k + 1)) + le32(1) + zeros(4) + le32(static_cast<uint32_t>(px.size())) + px;
    std::string body = pt(name_of("clip ", k)) + std::string("\x00\x00\x30\x00\x00\x10\x20\x30", 8) +
                       std::string("\xfe\xff\x00\x00\x00\x00", 6);
    if (k % 4 == 0) {
      std::string map = zeros(26) + le16(2) + zeros(6) + zeros(8) + le40(kZero) + zeros(3) + le32(48000) +
                        le40(kZero + 960000) + zeros(3);
      body += block(0x2636, map);
    }
    // The gain index is zero-based and starts 27 bytes after the marker's first byte: 6 marker
    // bytes and 21 zeros.
    body += std::string("\xff\xff\x04\x00\x04\x00", 6) + zeros(21) + le32(static_cast<uint32_t>(k)) + zeros(2) +
            std::string(16, '\x11');
    std::string run = zeros(48);
    // Overwrites bytes 14 to 17 with as many new ones, so the run stays 48 bytes long and the
    // fields after it do not shift.
    run.replace(14, 4, le32(2));
    records += block(0x2629, block(0x2628, body) + run + le32(static_cast<uint32_t>(k + 1)) + le32(1) +
                                 block(0x4403, zeros(8)));
  }
  return zeros(20) + block(0x2637, table) + block(0x4400, effects + zeros(24)) + records + zeros(64);
}

std::string midi_session(int tracks) {
  std::string out = zeros(20);
  for (int k = 0; k < tracks; ++k) {
    std::string placed(28, '\0');
    // Both fields are written in place inside the fixed 28 bytes: the track number at 2 to 5 and
    // the position at 7 to 11. Track 3, for example, is placed 2880000 past kZero.
    placed.replace(2, 4, le32(static_cast<uint32_t>(k)));
    placed.replace(7, 5, le40(kZero + 960000ull * static_cast<uint64_t>(k)));
    out += block(0x1057, pt(name_of("MIDI ", k)) + le32(1) + block(0x1056, block(0x104f, placed) + std::string(8, '\x01')) +
                             std::string(4, '\x01'));
  }
  // The stored length covers the 4-byte count and the eight 12-byte entries appended after this
  // string: 12 * 8 + 4 = 100. Changing the number of entries means changing this length, the
  // count, the loop below and the check in midi together.
  const std::string cds = "MdCDS" + zeros(6) + "Mdss" + zeros(2) + le32(16) + le16(0x0102) + zeros(14) + "MdCD" +
                          zeros(2) + le32(12 * 8 + 4) + le32(8);
  std::string entries;
  for (int e = 0; e < 8; ++e) entries += le40(kZero + static_cast<uint64_t>(e)) + zeros(3) + le32(static_cast<uint32_t>(e));
  // The le32(3) is the length of the three bytes that end the event, and the enclosing length
  // below is taken from event.size(), so it follows any change here.
  const std::string event = le40(kZero) + zeros(3) + "\x01" + zeros(1) + le32(8) + zeros(1) + le32(3) + "\x90\x3c\x40";
  const std::string es = "MdES" + zeros(6) + "MdTEL" + zeros(2) + le32(static_cast<uint32_t>(4 + event.size())) + le32(1) + event;
  for (int k = 0; k < tracks; ++k)
    out += block(0x2000, "MdNLB" + zeros(6) + le32(4) + le40(kZero) + zeros(3) + cds + entries + es);
  return out + zeros(64);
}

std::string project_text(int tracks) {
  std::string t = "<REAPER_PROJECT 0.1 \"7.0/linux\" 0\n  MASTER_VOLUME 0.5 0 -1 -1 1\n  MASTERAUTOMODE 0\n";
  const auto track = [&](uint32_t guid, const std::string& name, const std::string& more) {
    t += "  <TRACK " + korrin::revutil::guid_text(guid) + "\n    NAME " + korrin::revutil::quote_rpp(name) +
         "\n    PEAKCOL 16576\n    VOLPAN 0.8 0 -1 -1 1\n    ISBUS 0 0\n    NCHAN 2\n" + more + "  >\n";
  };
  // The receives form a ring: each track names the next and the last wraps to 0, so with 100
  // tracks, track 99 names track 0. Only the track at tracks / 2 has an FX chain, the one patch
  // picks by name.
  for (int k = 0; k < tracks; ++k)
    track(static_cast<uint32_t>(10 + k), name_of("Track ", k),
          "    MAINSEND 1 0\n    AUXRECV " + std::to_string((k + 1) % tracks) + " 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n" +
              (k == tracks / 2 ? "    <FXCHAIN\n      SHOW 0\n    >\n" : ""));
  track(70000, "Video", "    MAINSEND 0 0\n");
  return t + ">\n";
}

// The pointer borrows the string's storage, so the string must outlive it and stay unmodified.
const uint8_t* data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

void peak(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, hence the division. It is a high-water mark for the whole
  // process and never falls, so a case also carries the peak of the cases run before it.
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void clips(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string s = clip_session(count);
  const uint8_t* b = data(s);
  const uint64_t n = s.size();
  for (auto _ : state) {
    // Declared inside the loop so that results do not pile up between iterations; filling and
    // freeing these containers is therefore part of the measured time.
    std::map<std::string, std::vector<WarpNode>> nodes;
    std::map<std::string, double> origins, first, pitch;
    std::set<std::string> in_samples;
    read_clip_warp_maps(b, n, nodes, origins, in_samples);
    read_clip_gain_names(b, n, first);
    std::map<std::string, GainEntry> lines;
    int mismatch = 0;
    read_clip_gain_list(b, n, lines, &mismatch);
    std::map<std::string, std::pair<uint32_t, GainEntry>> envelopes;
    read_clip_gain_envelopes(b, n, envelopes);
    std::map<std::string, std::vector<ClipEffectParam>> effects;
    read_clip_effects(b, n, effects);
    read_clip_gains(b, n, pitch);
    // Warp maps sit on clips 0, 4, 8 and so on, so their number is count / 4 rounded up: 100 clips
    // give 103 / 4 = 25.
    if (envelopes.size() != static_cast<size_t>(count) || pitch.size() != static_cast<size_t>(count) ||
        effects.size() != static_cast<size_t>(count) || nodes.size() != static_cast<size_t>((count + 3) / 4))
      state.SkipWithError("generated session read wrongly");
    benchmark::DoNotOptimize(first.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  peak(state);
}

void midi(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string s = midi_session(count);
  const uint8_t* b = data(s);
  const uint64_t n = s.size();
  std::vector<uint64_t> offsets;
  // Finds the id 0x104f in its stored byte order and keeps a match only if a block's 'Z' stands 7
  // bytes earlier, which drops chance matches in other data. The offsets point at the id, not at
  // the 'Z'. This scan runs before the timed loop.
  for (size_t at = s.find(std::string("\x4f\x10", 2)); at != std::string::npos; at = s.find(std::string("\x4f\x10", 2), at + 1))
    if (at >= 7 && s[at - 7] == 'Z') offsets.push_back(at);
  for (auto _ : state) {
    std::vector<MidiChunk> chunks;
    read_midi_chunks(b, n, chunks);
    std::vector<MidiPlaylist> lists;
    read_midi_playlists(b, n, lists);
    std::vector<MidiTrackPlacement> placed;
    read_midi_track_names(b, n, placed);
    std::map<std::string, int> groups;
    read_midi_placements(b, n, groups);
    // Built anew in each iteration, so the time includes making the index as well as the lookups.
    const MidiTrackIndex index(b, n);
    size_t named = 0;
    for (uint64_t at : offsets) named += !index.name_at(at).empty();
    // The size comparison comes first, so chunks.back() is reached only when chunks holds count
    // entries and is not empty.
    if (chunks.size() != static_cast<size_t>(count) || placed.size() != static_cast<size_t>(count) ||
        named != static_cast<size_t>(count) || chunks.back().controllers.size() != 8 || chunks.back().events.size() != 1)
      state.SkipWithError("generated session read wrongly");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  peak(state);
}

void patch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = project_text(count);
  const std::string middle = name_of("Track ", count / 2);
  for (auto _ : state) {
    std::string moved, mastered, split;
    // The move and the master fader step both start from the original text; only the plug-in split
    // takes the previous result, so it must follow the master fader step. The && chain stops at
    // the first failure.
    const bool ok = korrin::revrpp::move_tracks_text(text, 1, middle, 0, moved) &&
                    korrin::revrpp::master_fader_track_text(text, "Master", -3, 16576, middle, mastered) == count &&
                    korrin::revrpp::master_fader_plugins_text(mastered, middle, "Plug-ins", 73000, split);
    if (!ok) state.SkipWithError("generated project patched wrongly");
    benchmark::DoNotOptimize(split.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  peak(state);
}

}  // namespace

// Sizes are registered in ascending order, which lets the peak memory counter grow with the case
// inside a series. The later series still start from the peak this one leaves.
BENCHMARK(clips)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(midi)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(patch)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
