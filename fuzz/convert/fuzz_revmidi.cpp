// Fuzz target: the MIDI side of the reverse converter on plain session bytes: the session walk's
// MIDI placements and the MIDI decoders feed the MIDI tracks with their clips, whose items are
// then written, on a buffer of exactly the input's size. What must hold:
//   - one MIDI track per placed track index, each clip from a placement with notes;
//   - a clip's events come in order of position, and every note has its note-off;
//   - the written items read back as one closed project by the project reader, one item per
//     clip with a length.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/ptx_revconv_midiitems.h"
#include "convert/ptx_revconv_miditracks.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_strips.h"
#include "fuzz_support.h"
#include "project/ptx_rpp.h"

namespace {

namespace ptxread = korrin::ptxread;
namespace revconv = korrin::revconv;
using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  ptxread::SessionLists lists;
  ptxread::walk_session(b, size, {}, lists);
  korrin::RevMidiFacts facts;
  revconv::read_midi_facts(b, size, facts);
  ptxread::read_strip_rows(b, size, facts.rows);
  facts.track_names = {"MIDI 1", "Bass", "Keys"};
  std::vector<korrin::RevTrack> tracks;
  korrin::RevMidiStage stage;
  korrin::RevCounts counts;
  revconv::build_midi_tracks(lists.midi_tracks, facts, tracks, stage, counts);

  std::set<uint16_t> indices;
  size_t with_notes = 0;
  for (const ptxread::SessionTrack& t : lists.midi_tracks) {
    indices.insert(t.index);
    if (!t.region.notes.empty()) ++with_notes;
  }
  check(tracks.size() == indices.size());
  size_t clips = 0, items = 0;
  std::string text = "<REAPER_PROJECT 0.1\n  <TRACK\n";
  for (const korrin::RevTrack& t : tracks) {
    for (const korrin::RevMidiClip& c : t.midi_clips) {
      ++clips;
      if (c.length > 0) ++items;
      size_t on = 0, off = 0;
      for (size_t k = 0; k < c.events.size(); ++k) {
        if (k > 0) check(c.events[k - 1].position <= c.events[k].position);
        on += c.events[k].status == 0x90;
        off += c.events[k].status == 0x80;
      }
      check(on == off);
    }
    revconv::write_midi_items(text, t, true, stage, counts);
  }
  check(clips == with_notes);
  text += "  >\n>\n";
  std::string error;
  const std::unique_ptr<korrin::RppNode> root = korrin::read_rpp(text, error);
  check(root != nullptr && root->children.size() == 1 && root->children[0]->children.size() == items);
  return 0;
}
