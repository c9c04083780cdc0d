// Fuzz target: the step "addclips" on a mono track, as the clips element calls it, with a new
// file and again with the file the first call added. The inputs are plain session bytes,
// scrambled here into IN (the XOR layer would otherwise turn nearly every mutation into noise
// the parse refuses). The step reads the clip index (rate, track list, track entries,
// playlists, counts, save ids), the path tree, the volume and file lists, the clip list with
// its value forms and stretch maps, the rows of every playlist and the offset index.
// Refusals (ex::Refuse, ex::Crash) are answers; a broken promise is a finding and aborts:
//   - OUT, when the step gives one, loads, covers its bytes and reads in the clip index;
//   - OUT holds the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "clips/ptx_addclip2.h"
#include "clips/ptx_addclips.h"
#include "media/ptx_audioprobe.h"
#include "session/ptx_clipindex.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::Bytes;

void check(bool promise) {
  if (!promise) std::abort();
}

// A mono 24-bit WAV of 48000 Hz and 48000 frames at D:\Audio Files\take.wav.
korrin::AudioProbe take() {
  korrin::AudioProbe p;
  p.path = "D:\\Audio Files\\take.wav";
  p.rate = 48000;
  p.channels = 1;
  p.bits = 24;
  p.frames = 48000;
  p.data_offset = 44;
  p.volume = "d:\\";
  p.mount = "d:\\";
  p.folders = {"Audio Files"};
  p.file_name = "take.wav";
  p.stem = "take";
  p.label = "Media";
  p.serial = Bytes("\x11\x22\x33\x44", 4);
  return p;
}

// Runs the step on IN; OUT, or nothing when the step refused.
void try_step(const Bytes& in, const std::vector<std::string>& texts, Bytes& out) {
  static const korrin::PosixMachine machine;
  const korrin::AudioProbe probe = take();
  korrin::PartFacts facts;
  std::vector<korrin::PartSpec> parts;
  for (const std::string& t : texts) parts.push_back(korrin::parse_part(t, facts));
  out.clear();
  try {
    out = korrin::addclips::run_mono(machine, in, probe, "Audio 1", parts, facts);
  } catch (const korrin::ex::Refuse&) {
    return;
  } catch (const korrin::ex::Crash&) {
    return;
  }
  korrin::Tree tree;
  Bytes plain;
  try {
    korrin::ptxtree::load_proven(tree, out, plain);
    std::uint64_t end = 0;
    std::string reason;
    check(tree.coverage(end, reason));
    const korrin::ClipIndex index = korrin::make_clip_index(tree, plain);
    check(korrin::addclip2::check_wav_entry(index, probe).held);
  } catch (const korrin::ex::Refuse&) {
    check(false);
  } catch (const korrin::ex::Crash&) {
    check(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes plain(reinterpret_cast<const char*>(data), size);
  Bytes in;
  std::string reason;
  if (!korrin::ptxtree::scramble(plain, in, reason)) return 0;
  Bytes out;
  try_step(in, {"Verse=1000+12000@48000", "Chorus=20000+8000~16000~100/50@0,96000"}, out);
  if (!out.empty()) {
    Bytes again;
    try_step(out, {"Bridge=0+100@200000", "take=0+48000@300000"}, again);
  }
  return 0;
}
