// Fuzz target: the MIDI clip side of a session read back: the MIDI clip list, the MIDI
// playlists and every placement with what it plays, and each 0x2628's record read on its own
// and packed again from what was read. The inputs are plain
// session bytes, scrambled here into a stored session. Refusals (ex::Refuse, ex::Crash) are
// answers; a broken promise is a finding and aborts:
//   - the readers change nothing: the tree still writes back the plain bytes;
//   - read_placements gives one record per placement run of the playlists, in their order, with
//     the playlist's name, the clip's name and length;
//   - an unreadable placement plays nothing; a readable one plays only events in its window,
//     rebased: note starts and times from 0 to below the length, each list in its order, no
//     stream without a point, no more muted notes than notes;
//   - a clip record packed from a record read back reads back the same values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "midi/ptx_midilib_clips.h"
#include "midi/ptx_midilib_place.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::BigInt;
using korrin::Bytes;
using korrin::Node;
using korrin::PlacedMidiClip;
using korrin::Tree;
namespace addmidiclip = korrin::addmidiclip;
namespace midilib = korrin::midilib;
namespace ptxtree = korrin::ptxtree;
using korrin::fuzz::all_with_id;
using korrin::fuzz::answer;
using korrin::fuzz::check;

bool in_window(const BigInt& t, const BigInt& length) {
  return BigInt::compare(t, BigInt()) >= 0 && BigInt::compare(t, length) < 0;
}

void check_placed(const PlacedMidiClip& p) {
  if (!p.readable) {
    check(p.notes.empty() && p.muted_notes.empty() && p.streams.empty() && p.sysex.empty());
    return;
  }
  check(p.muted_notes.size() <= p.notes.size());
  for (std::size_t i = 0; i < p.notes.size(); ++i) {
    check(in_window(p.notes[i].start, p.length));
    if (i > 0) check(korrin::midi_key_compare(p.notes[i - 1], p.notes[i]) <= 0);
  }
  for (std::size_t i = 0; i < p.streams.size(); ++i) {
    check(!p.streams[i].points.empty());
    for (const auto& point : p.streams[i].points) check(in_window(point.first, p.length));
    if (i > 0) check(!korrin::midi_stream_compare(p.streams[i], p.streams[i - 1]));
  }
  for (std::size_t i = 0; i < p.sysex.size(); ++i) {
    check(in_window(p.sysex[i].time, p.length));
    if (i > 0) check(!korrin::midi_sysex_compare(p.sysex[i], p.sysex[i - 1]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes plain(reinterpret_cast<const char*>(data), size);
  Tree tree;
  std::string reason;
  if (!tree.parse(plain, reason)) return 0;

  std::vector<midilib::MidiClipRecord> clips;
  const bool have_clips = answer([&] { clips = midilib::read_clip_list(tree); });
  std::vector<midilib::MidiPlaylist> playlists;
  const bool have_lists = answer([&] { playlists = midilib::read_playlists(tree); });
  for (Node* clip : all_with_id(tree, 0x2628)) {
    if (clip->parts.empty() || clip->parts[0]->is_block()) continue;
    answer([&] {
      const midilib::MidiClipRecord r = addmidiclip::read_clip_fields(clip->parts[0]->data);
      // Values that fit the form pack again and read back the same.
      const BigInt offset = r.value1 - BigInt::from_u64(1000000000000ULL);
      const Bytes again =
          addmidiclip::pack_clip_record(r.name, BigInt(), r.value2, Bytes(16, '\x01'), offset);
      const midilib::MidiClipRecord back = addmidiclip::read_clip_fields(again);
      check(back.name == r.name && back.value1 == r.value1 && back.value2 == r.value2);
    });
  }
  Bytes written;
  if (tree.serialize(written, reason)) check(written == plain);

  Bytes in;
  if (!ptxtree::scramble(plain, in, reason)) return 0;
  std::vector<PlacedMidiClip> placed;
  if (!answer([&] { placed = midilib::read_placements(in); })) return 0;
  check(have_clips && have_lists);
  std::size_t at = 0;
  for (const midilib::MidiPlaylist& list : playlists) {
    for (const Bytes& run : list.placements) {
      check(at < placed.size());
      const PlacedMidiClip& p = placed[at++];
      check(p.playlist_name == list.name);
      const midilib::MidiClipRecord& clip = clips[korrin::compat::struct_unpack_u32_le(run, 2)];
      check(p.clip_name == clip.name && p.length == clip.value2);
      check(p.colour >= -32768 && p.colour <= 32767);
      check_placed(p);
    }
  }
  check(at == placed.size());
  return 0;
}
