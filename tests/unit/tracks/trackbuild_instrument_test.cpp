// The instrument-track builder on the stored KORRIN_INST_I4 template: the fields it writes, the
// mix (fader, knobs, mute) with its ranges, and the template forms it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_panner.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "tracks/ptx_trackbuild.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;
using testing::le32;

// Builds instrument tracks from the stored template and compares the bytes that come out, or the
// exact refusal. A case loads the template into a Built, may damage it, and hands it to the
// builder with a set of facts; the builder edits the loaded blocks in place and returns the new
// name-list entry. The fader, knobs and mute are then read back through the panner reader. This
// context stands in front of the refusals about the template and the mix, but not of the one about
// a leftover track id.
constexpr const char* kContext = "template (KORRIN_INST_I4.ptx)";

// The blocks point into the tree, so both stay together here. One Built serves one build, since
// the blocks are edited in place.
struct Built {
  Tree tree;
  Bytes entry;
  std::vector<Node*> blocks;
  Bytes made;  // the new entry, once built
};

// The shown number, number, position and place all differ, so a value written to the wrong field
// shows up. The GUIDs differ only in their last four bytes, which reveals a wrong order. has_mix
// is set while no single value of the mix is flagged, so by itself it changes nothing.
MidiTrackFacts facts() {
  MidiTrackFacts f;
  f.name = "Keys";
  f.track_id = Bytes("*\0\0\0", 4) + le32(0x01020304) + le32(77);
  f.playlist_id = Bytes("*\0\0\0", 4) + le32(0x01020304) + le32(78);
  f.shown_number = 4;
  f.number = 6;
  f.position = 5;
  f.midi_place = 2;
  for (std::uint32_t k = 0; k < 10; ++k) f.counters.push_back(301 + k);
  for (std::uint32_t k = 0; k < 10; ++k) f.guids.push_back(Bytes(12, '\x11') + le32(k));
  f.has_mix = true;
  return f;
}

// Appends to the blocks, so a Built that was loaded before must have them cleared first. The order
// of the records fixes the indices used below: 2 is the playlist, 4 the strip, 5 the block with
// the position.
void load(Built& b) {
  for (const TemplateRecord& r : templates::instrument_track) {
    // This id marks a record that is a name-list entry and not a block. Only the first one is
    // kept.
    if (r.content_id == 0xffffffff) {
      if (b.entry.empty()) b.entry = Bytes(r.view());
      continue;
    }
    b.blocks.push_back(b.tree.template_block(r, r.name));
  }
}

std::string build(Built& b, const MidiTrackFacts& f,
                  const std::function<void(Built&)>& change = nullptr) {
  load(b);
  // Applied after loading and outside failure_of, so only the builder's own failures end up in the
  // returned text.
  if (change) change(b);
  return failure_of([&] { b.made = build_instrument_track(b.entry, b.blocks, 2, 1, f, kContext); });
}

Node* strip(const Built& b) { return b.blocks.at(4); }
const Bytes& part(const Built& b, std::size_t k) { return strip(b)->parts.at(k)->data; }

// The fader, pans and mute as the panner reads them: +1 +74 +87, +13 +99, +41 +127, the three
// lanes, then the three mute bytes.
std::string mix_of(const Built& b) {
  // The panner reader takes the strip as a child, so a bare block is wrapped around it for the
  // call.
  Node holder;
  holder.kind = 1;
  holder.parts = {strip(b)};
  const PannerRuns p = read_panner(holder, "read", 7);
  const Bytes& run = p.value_run->data;
  const auto n = [](std::int64_t v) { return compat::str_i64(v); };
  const auto at = [&](std::uint64_t o) { return n(compat::struct_unpack_i32_le(run, o)); };
  const auto lane = [&](const Node* l) {
    // Lane values are signed 16-bit, so the cast is needed: without it a pan of -100 would read as
    // 65436.
    return n(static_cast<std::int16_t>(compat::struct_unpack_u16_le(l->data, 26)));
  };
  return at(1) + " " + at(74) + " " + at(87) + " | " + at(13) + " " + at(99) + " | " + at(41) +
         " " + at(127) + " | " + lane(p.volume_lane) + " " + lane(p.pan_lane) + " " +
         lane(p.right_pan_lane) + " | mute " + n(static_cast<std::uint8_t>(run[5])) +
         n(static_cast<std::uint8_t>(run[91]));
}

TEST(trackbuild_instrument, the_template_becomes_the_new_track) {
  Built b;
  const MidiTrackFacts f = facts();
  ASSERT_EQ(build(b, f), "no failure");
  // The entry: kind 7, the new name, width 1, four zeros, the new id, the shown number, 0 0.
  EXPECT_EQ(compat::hex(b.made),
            "0700" "040000004b657973" "0100" "00000000" + compat::hex(f.track_id) + "04" "0000");
  const Bytes& counters = part(b, 24);
  // Ten counters from +4 end at 44. The place among the 0x1057 follows twice, at 52 and 58, and
  // once more at 199 of the GUID run.
  for (std::uint32_t k = 0; k < 10; ++k)
    EXPECT_EQ(compat::struct_unpack_u32_le(counters, 4 + 4 * k), 301 + k);
  EXPECT_EQ(compat::struct_unpack_u32_le(counters, 52), 2u);
  EXPECT_EQ(compat::struct_unpack_u32_le(counters, 58), 2u);
  const Bytes& guids = part(b, 29);
  EXPECT_EQ(guids.substr(38, 16), f.guids[0]);
  // Ten GUIDs of 16 bytes from 38 end at 198. The width byte comes right there, as channels less
  // one, and the place after it.
  EXPECT_EQ(guids.substr(38 + 144, 16), f.guids[9]);
  EXPECT_EQ(compat::struct_unpack_u32_le(guids, 199), 2u);
  EXPECT_EQ(guids[198], 1);
  EXPECT_EQ(compat::struct_unpack_u16_le(b.blocks[5]->parts[0]->data, 0), 5u);
  // Without a mix flag nothing of the mix is touched.
  EXPECT_EQ(mix_of(b), "0 0 0 | -100 -100 | 100 100 | 0 -100 100 | mute 00");
}

// Faders are in tenths of a dB: -1440 stands for minus infinity, otherwise -1200 to 120 is
// accepted. Above zero the value is split, so 120 is stored as 60 at +1 and 60 at +74, with the
// full 120 at +87 and in the lane. A negative value goes whole into +1 and leaves +74 at 0.
TEST(trackbuild_instrument, the_mix) {
  struct Case {
    const char* what;
    std::function<void(NewTrackMix&)> set;
    std::string result;  // the mix, or the failure
  };
  const std::vector<Case> cases = {
      {"minus infinity", [](NewTrackMix& m) { m.has_vol = true, m.vol = -1440; },
       "-1440 0 -1440 | -100 -100 | 100 100 | -1440 -100 100 | mute 00"},
      {"+12 dB", [](NewTrackMix& m) { m.has_vol = true, m.vol = 120; },
       "60 60 120 | -100 -100 | 100 100 | 120 -100 100 | mute 00"},
      {"-120 dB", [](NewTrackMix& m) { m.has_vol = true, m.vol = -1200; },
       "-1200 0 -1200 | -100 -100 | 100 100 | -1200 -100 100 | mute 00"},
      {"below -120 dB", [](NewTrackMix& m) { m.has_vol = true, m.vol = -1201; },
       "Refuse: template (KORRIN_INST_I4.ptx): a fader of -1201 tenths"},
      {"below minus infinity", [](NewTrackMix& m) { m.has_vol = true, m.vol = -1441; },
       "Refuse: template (KORRIN_INST_I4.ptx): a fader of -1441 tenths"},
      {"above +12 dB", [](NewTrackMix& m) { m.has_vol = true, m.vol = 121; },
       "Refuse: template (KORRIN_INST_I4.ptx): a fader of 121 tenths"},
      {"knobs at the ends",
       [](NewTrackMix& m) { m.has_panl = m.has_panr = true, m.panl = -100, m.panr = 100; },
       "0 0 0 | -100 -100 | 100 100 | 0 -100 100 | mute 00"},
      {"a knob past the end", [](NewTrackMix& m) { m.has_panr = true, m.panr = 101; },
       "Refuse: template (KORRIN_INST_I4.ptx): a pan of 101"},
      {"a left knob past the end", [](NewTrackMix& m) { m.has_panl = true, m.panl = -101; },
       "Refuse: template (KORRIN_INST_I4.ptx): a pan of -101"},
      {"a mono pan is not written", [](NewTrackMix& m) { m.has_pan = true, m.pan = 50; },
       "0 0 0 | -100 -100 | 100 100 | 0 -100 100 | mute 00"},
      {"a program is the caller's", [](NewTrackMix& m) { m.has_patch = true, m.patch = 5; },
       "0 0 0 | -100 -100 | 100 100 | 0 -100 100 | mute 00"},
      {"muted", [](NewTrackMix& m) { m.has_mute = m.mute = true; },
       "0 0 0 | -100 -100 | 100 100 | 0 -100 100 | mute 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b;
    MidiTrackFacts f = facts();
    c.set(f.mix);
    const std::string failure = build(b, f);
    EXPECT_EQ(failure == "no failure" ? mix_of(b) : failure, c.result);
  }
  // A mix is read through the panner even when it writes nothing: a lane with breakpoints is
  // refused then, and passed over without a mix.
  const auto with_breakpoints = [](Built& b) {
    // The volume lane is the first 0x260a of the slot at part 3, and a 2 at its byte 16 is what
    // the panner takes for breakpoints.
    Node* slot = b.blocks[4]->parts[3];
    ptxtree::children_with_id(*slot, 0x260a)[0]->parts[0]->data[16] = 2;
  };
  Built patched;
  MidiTrackFacts patch = facts();
  patch.mix.has_patch = true;
  EXPECT_EQ(build(patched, patch, with_breakpoints),
            "Refuse: template (KORRIN_INST_I4.ptx): the volume lane holds breakpoints (automation "
            "was not taught)");
  Built plain;
  EXPECT_EQ(build(plain, facts(), with_breakpoints), "no failure");
}

// The entry is indexed from its end because the name varies in length: width 2, zeros 4, id 12,
// shown number 1 and 2 more bytes make 21, so size - 21 is the width.
TEST(trackbuild_instrument, forms_refused) {
  struct Case {
    const char* what;
    std::function<void(Built&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a MIDI entry", [](Built& b) { b.entry[0] = 1; },
       "Refuse: template (KORRIN_INST_I4.ptx): the name-list entry is not an instrument track's"},
      {"a mono entry", [](Built& b) { b.entry[b.entry.size() - 21] = 0; },
       "Refuse: template (KORRIN_INST_I4.ptx): not the entry of a 2-channel instrument track "
       "made by Pro Tools 2026"},
      {"the 235-byte run at place 2",
       [](Built& b) { b.blocks[4]->parts[29]->data[199] = 2; },
       "Refuse: template (KORRIN_INST_I4.ptx): the 235-byte run does not hold ten GUIDs, the "
       "width and the place"},
      {"both runs at place 2",
       [](Built& b) {
         // With all three copies moved to 2 the runs agree with each other, which gets past the
         // check of the case before and reaches the comparison with the template's place.
         b.blocks[4]->parts[29]->data[199] = 2;
         b.blocks[4]->parts[24]->data[52] = 2;
         b.blocks[4]->parts[24]->data[58] = 2;
       },
       "Refuse: template (KORRIN_INST_I4.ptx): the strip's place among the 0x1057 is not the "
       "template's 1"},
      {"ten slot pairs",
       [](Built& b) {
         // Puts one more slot and its run behind the pair at 5 and 6. Every later part moves up by
         // two, so the fixed part indices no longer fit.
         Parts& p = b.blocks[4]->parts;
         p.insert(p.begin() + 7, {b.tree.clone_block(*p[5]), b.tree.new_raw(-1, "\0\0")});
       },
       "Refuse: template (KORRIN_INST_I4.ptx): the strip is not an instrument strip of the form "
       "taught"},
      {"a width run", [](Built& b) { b.blocks[4]->parts[1]->data[3] = 2; },
       "Refuse: template (KORRIN_INST_I4.ptx): the width run is 01ffff02"},
      {"a mono width",
       [](Built& b) {
         // Both width bytes are changed together; the strip is then consistent in itself and
         // refused for being mono.
         b.blocks[4]->parts[1]->data[0] = 0;
         b.blocks[4]->parts[29]->data[198] = 0;
       },
       "Refuse: template (KORRIN_INST_I4.ptx): the width run is not a 2-channel track's"},
      {"a playlist with clips",
       [](Built& b) {
         Bytes& run = b.blocks[2]->parts[0]->data;
         run[run.size() - 4] = 1;
       },
       "Refuse: template (KORRIN_INST_I4.ptx): the template's playlist holds clips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b;
    EXPECT_EQ(build(b, facts(), c.change), c.message);
  }
  // A name that holds the template's track id leaves it in the new track.
  Built b;
  // Loaded once just to learn the template's track id, then cleared so that build can load it
  // afresh.
  load(b);
  MidiTrackFacts f = facts();
  // End of the name: 2 bytes of kind, 4 of length, then the text. The id starts 6 bytes further
  // on, after the width and the four zeros.
  const std::uint64_t e = 6 + compat::read_u32_le(b.entry.data() + 2);
  // The old id comes in through the name, so the final search finds it although the id field was
  // replaced: it looks at the bytes, whichever field they belong to.
  f.name = "K" + b.entry.substr(e + 6, 12);
  b.blocks.clear();
  b.entry.clear();
  EXPECT_EQ(build(b, f), "Refuse: the template's own track id is still in the new track");
}

}  // namespace
}  // namespace korrin
