// The template builders: every stored record passes its own builder, a record damaged in one
// byte is refused with that builder's text, and the builders refuse and patch as taught.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_ptxtree_templates_internal.h"
#include "session/ptx_templates.h"
#include "session/ptx_trackforms.h"
#include "support/failure.h"

namespace korrin {
namespace {

using testing::failure_of;

// Runs the builders that turn stored template records into session blocks and compares what they
// give, byte for byte, with the records or with runs assembled here by hand. Expected runs are put
// together from length-prefixed strings and little-endian numbers, and built nodes are either
// serialized again or read through their parts. Failures are compared as text: failure_of gives
// "Refuse: ...", "Crash: ..." or "no failure", so the wording and the kind of failure are both
// part of what is checked. Damage is tested through the internal builders that take a table as an
// argument, since the public ones choose their own stored table.
Bytes pt(std::string_view text) { return compat::pack_u32_le(text.size()) + Bytes(text); }
// The size field counts the two content id bytes as well as the body, but not the seven bytes
// before them. A body of "ab" therefore gives a size of 4 and 11 bytes in all.
Bytes block(std::uint16_t ctype, const Bytes& body) {
  return "Z" + compat::pack_uint_le(1, 2) + compat::pack_u32_le(body.size() + 2) +
         compat::pack_uint_le(ctype, 2) + body;
}

// The blocks are new nodes of the tree, not linked into it, and copies of the records.
void expect_blocks(const Tree& tree, const std::vector<Node*>& blocks,
                   std::span<const TemplateRecord> table) {
  // Builders only make nodes; a block found among the tree's top-level parts would mean that one
  // had linked its result in itself.
  EXPECT_TRUE(tree.parts.empty());
  std::size_t b = 0;
  for (const TemplateRecord& r : table) {
    // A content id of 0xffffffff marks a record that is no block, such as a track's entry. It
    // takes no place in the builder's block list, so b moves on only for real blocks.
    if (r.content_id == 0xffffffff) continue;
    // Stops this helper before blocks[b] is read past the end when a builder returns too few
    // blocks.
    ASSERT_LT(b, blocks.size());
    EXPECT_EQ(blocks[b]->offset, -1);
    EXPECT_EQ(ptxtree::serialize_block(*blocks[b]), Bytes(r.view())) << r.name;
    ++b;
  }
  // The loop notices missing blocks only; this comparison notices surplus ones.
  EXPECT_EQ(b, blocks.size());
}

TEST(ptxtree_templates, track_builders_take_their_own_records) {
  Tree tree;
  const AudioTrackTemplate mono = tree.audio_track_template(1);
  EXPECT_EQ(mono.label, "template (KORRIN_JAM0b.ptx -> KORRIN_JAM1.ptx)");
  EXPECT_EQ(mono.channels, 1u);
  EXPECT_EQ(mono.entry, Bytes(templates::mono_audio_track[0].view()));
  // The id is not made up by the builder but cut out of the entry: 12 bytes from offset 23.
  EXPECT_EQ(mono.id, mono.entry.substr(2 + 4 + 11 + 6, 12));
  expect_blocks(tree, mono.blocks, templates::mono_audio_track);
  const AudioTrackTemplate stereo = tree.audio_track_template(2);
  EXPECT_EQ(stereo.label, "template (KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx)");
  expect_blocks(tree, stereo.blocks, templates::stereo_audio_track);

  // Three channels get the same mono record as one. The audio builder differs: for 3 it takes the
  // stereo table and refuses, as builder_refusals shows.
  const struct {
    std::uint32_t channels;
    const char* label;
    std::span<const TemplateRecord> table;
  } aux[] = {{1, "KORRIN_AUX_A2.ptx", templates::mono_aux_track},
             {2, "KORRIN_AUX_A1.ptx", templates::stereo_aux_track},
             {3, "KORRIN_AUX_A2.ptx", templates::mono_aux_track}};
  for (const auto& c : aux) {
    SCOPED_TRACE(c.channels);
    const TrackTemplate t = tree.aux_track_template(c.channels);
    EXPECT_EQ(t.label, c.label);
    EXPECT_EQ(t.entry, Bytes(c.table[0].view()));
    expect_blocks(tree, t.blocks, c.table);
  }

  // The 1 is the index of the first block record, because record 0 is the entry and is passed
  // separately. The later 1 is the channel count, 0x2620 the strip's content id the blocks must
  // hold, and the last text the noun used in a refusal.
  const TrackTemplate midi =
      tree.midi_track_template(templates::midi_track, 1, templates::midi_track[0],
                               "KORRIN_MIDI2_M2.ptx", 1, 0x2620, "a MIDI track");
  EXPECT_EQ(midi.label, "KORRIN_MIDI2_M2.ptx");
  EXPECT_EQ(midi.channels, 1u);
  expect_blocks(tree, midi.blocks, templates::midi_track);
  // The instrument table goes through the same builder as MIDI; the table, the strip id 0x2621,
  // the channel count of 2 and the texts are what set it apart.
  const TrackTemplate inst =
      tree.midi_track_template(templates::instrument_track, 1, templates::instrument_track[0],
                               "KORRIN_INST_I4.ptx", 2, 0x2621, "an instrument track");
  EXPECT_EQ(inst.channels, 2u);
  expect_blocks(tree, inst.blocks, templates::instrument_track);

  const TrackTemplate video = tree.video_pair_template();
  EXPECT_EQ(video.label, "KORRIN_VIDPAIR_b.ptx");
  expect_blocks(tree, video.blocks, templates::video_pair);

  // Indexed by output flag, then by channel count minus 3, so 6 channels with an output is
  // labels[1][3]. The track names follow no single pattern ('A 5.1' and 'W7' stand in the second
  // row), which is why they are written out and not composed.
  const char* const labels[2][6] = {
      {"KORRIN_WIDE_audio.ptx, track 'A LCR'", "KORRIN_WIDE_audio.ptx, track 'A Quad'",
       "KORRIN_WIDE_audio.ptx, track 'A 5.0'", "KORRIN_WIDE_audio.ptx, track 'A 5.1'",
       "KORRIN_WIDE_audio.ptx, track 'A 7.0'", "KORRIN_WIDE_audio.ptx, track 'A 7.1'"},
      {"KORRIN_WIDE51_film.ptx, track 'Wide LCR'", "KORRIN_WIDE51_film.ptx, track 'Wide Quad'",
       "KORRIN_WIDE51_film.ptx, track 'Wide 5.0'", "KORRIN_WIDE51_film.ptx, track 'A 5.1'",
       "KORRIN_WIDE51_film.ptx, track 'W7'", "KORRIN_WIDE51_film.ptx, track 'Wide 7.1'"}};
  for (int out = 0; out < 2; ++out)
    for (std::uint32_t n = 3; n <= 8; ++n) {
      SCOPED_TRACE(n);
      const TrackTemplate t = tree.wide_track_template(n, out == 1);
      EXPECT_EQ(t.label, labels[out][n - 3]);
      const std::span<const TemplateRecord> table =
          (out ? templates::wide_out_tracks : templates::wide_tracks)[n - 3];
      // In the wide tables the entry is record 1, where the audio and aux tables have it at record
      // 0.
      EXPECT_EQ(t.entry, Bytes(table[1].view()));
      expect_blocks(tree, t.blocks, table);
    }
}

// These records need no patching, so both ways of reading them, as bytes and as a parsed block,
// must give the stored bytes back.
TEST(ptxtree_templates, records_used_as_they_are) {
  Tree tree;
  for (std::span<const TemplateRecord> table :
       {templates::clip_file, templates::send_slots, templates::marker_note,
        templates::stock_inserts, templates::further_inserts})
    for (const TemplateRecord& r : table) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(ptxtree::template_bytes(r, r.name), Bytes(r.view()));
      EXPECT_EQ(ptxtree::serialize_block(*tree.template_block(r, r.name)), Bytes(r.view()));
    }
  // The flag picks the table and i the record within it, so the same index can mean different
  // blocks for the two values of the flag.
  for (int spectral = 0; spectral < 2; ++spectral) {
    const std::span<const TemplateRecord> table =
        spectral ? templates::spectralayers : templates::melodyne;
    for (std::size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(ptxtree::serialize_block(*tree.melodyne_template(i, spectral == 1)),
                Bytes(table[i].view()));
  }
  // Both indexes lie past the end of their table. The answer is a crash text and not a refusal,
  // since a bad index is the caller's mistake and not damaged data.
  EXPECT_EQ(failure_of([&] { tree.melodyne_template(7, false); }),
            "Crash: IndexError: list index out of range");
  EXPECT_EQ(failure_of([&] { tree.melodyne_template(5, true); }),
            "Crash: IndexError: list index out of range");
}

// A copy of a table whose record i differs from the stored one in one byte.
struct Damaged {
  std::vector<TemplateRecord> records;
  std::vector<std::uint8_t> bytes;
  // Only the bytes change: the record keeps its stored digest and count, so the digest no longer
  // matches. The middle byte is flipped by XOR with 1, which is sure to alter it; in an 11-byte
  // record that is byte 5. The record must not be empty.
  Damaged(std::span<const TemplateRecord> table, std::size_t i)
      : records(table.begin(), table.end()),
        bytes(table[i].bytes, table[i].bytes + table[i].count) {
    bytes[bytes.size() / 2] ^= 0x01;
    // The record now points into this object's own buffer, so the object must outlive any use of
    // the span that table() returns.
    records[i].bytes = bytes.data();
  }
  std::span<const TemplateRecord> table() const { return records; }
};

TEST(ptxtree_templates, a_damaged_record_is_refused_by_its_builder) {
  // Each table, the builder that reads it, and the damage text it gives for a record.
  using Build = std::function<void(Tree&, std::span<const TemplateRecord>, std::size_t)>;
  // Makes the expected text from the record's content id, at least four hex digits wide: 0x1050
  // gives "0x1050", and an entry record gives "0xffffffff".
  const auto by_id = [](const char* form) {
    return [form](const TemplateRecord& r) { return compat::format(form, r.content_id); };
  };
  // For a builder that names its block with a fixed text, whichever record it was given.
  const auto by_name = [](const char* name) {
    return [name](const TemplateRecord&) {
      return std::string("the template's ") + name + " is damaged";
    };
  };
  const auto own_name = [](const TemplateRecord& r) {
    return std::string("the template's ") + r.name + " is damaged";
  };
  // The build function gets the whole table and the index under test. Builders that read the whole
  // table ignore the index; those that read one record need it to reach the damaged one. The text
  // leaves out the "Refuse: " prefix, which the loop adds.
  struct Case {
    const char* what;
    std::span<const TemplateRecord> table;
    Build build;
    std::function<std::string(const TemplateRecord&)> text;
  };
  std::vector<Case> cases = {
      {"mono audio", templates::mono_audio_track,
       [](Tree& t, auto table, std::size_t) { ptxtree_detail::audio_track(t, table, "x", 1); },
       by_id("the template's 0x%04lx is damaged")},
      {"stereo audio", templates::stereo_audio_track,
       [](Tree& t, auto table, std::size_t) { ptxtree_detail::audio_track(t, table, "x", 2); },
       by_id("the template's 0x%04lx is damaged")},
      {"stereo aux", templates::stereo_aux_track,
       [](Tree& t, auto table, std::size_t) { ptxtree_detail::aux_track(t, table, true); },
       by_id("the template's 0x%04lx is damaged")},
      {"mono aux", templates::mono_aux_track,
       [](Tree& t, auto table, std::size_t) { ptxtree_detail::aux_track(t, table, false); },
       by_id("the template's 0x%04lx is damaged")},
      {"MIDI", templates::midi_track,
       [](Tree& t, auto table, std::size_t) {
         t.midi_track_template(table, 1, table[0], "KORRIN_MIDI2_M2.ptx", 1, 0x2620,
                               "a MIDI track");
       },
       by_id("the template's 0x%04lx is damaged")},
      {"instrument", templates::instrument_track,
       [](Tree& t, auto table, std::size_t) {
         t.midi_track_template(table, 1, table[0], "KORRIN_INST_I4.ptx", 2, 0x2621,
                               "an instrument track");
       },
       by_id("the template's 0x%04lx is damaged")},
      {"video", templates::video_pair,
       [](Tree& t, auto table, std::size_t) { ptxtree_detail::video_pair(t, table); },
       by_id("the template's 0x%04lx is damaged")},
      {"clip part", templates::clip_part,
       [](Tree& t, auto table, std::size_t) {
         // The arguments must themselves be acceptable, or the undamaged run would fail too: the
         // length is 1 because 0 is refused, and the GUID must differ from the template's own.
         ptxtree_detail::clip_part(t, table[0], "Verse", 0, 1, 0, Bytes(16, 'g'), Bytes(12, 'i'),
                                   0);
       },
       by_name("0x2629")},
      {"placement", templates::clip_file,
       [](Tree& t, auto table, std::size_t i) {
         // Record 2 has a builder of its own, which patches a position into it; the other records
         // of this table are taken as they stand.
         if (i == 2)
           ptxtree_detail::clip_place(t, table[2], 0);
         else
           t.template_block(table[i], table[i].name);
       },
       [](const TemplateRecord& r) {
         // The placement builder reports the content id 0x1050 where the record is named PLACE, so
         // that one name is translated.
         return std::string("the template's ") +
                (std::string(r.name) == "PLACE" ? "0x1050" : r.name) + " is damaged";
       }},
      {"send slots", templates::send_slots,
       [](Tree& t, auto table, std::size_t i) {
         // Record 0 is the send slot, which is patched with a path, an id and a name; the rest are
         // used unpatched.
         if (i == 0)
           ptxtree_detail::send_slot(t, table[0], 1, Bytes(12, 'i'), "Bus");
         else
           t.template_block(table[i], table[i].name);
       },
       [](const TemplateRecord& r) {
         return std::string("the template's ") +
                (std::string(r.name) == "SEND" ? "send slot" : r.name) + " is damaged";
       }},
      {"Melodyne", templates::melodyne,
       [](Tree& t, auto table, std::size_t i) { ptxtree_detail::melodyne(t, table, i); },
       by_id("the Melodyne template's 0x%04lx is damaged")},
      {"SpectraLayers", templates::spectralayers,
       [](Tree& t, auto table, std::size_t i) { ptxtree_detail::melodyne(t, table, i); },
       by_id("the Melodyne template's 0x%04lx is damaged")},
  };
  // These tables have no patching builder, so template_block stands for their use and the text
  // carries the record's own name.
  for (std::span<const TemplateRecord> table :
       {templates::marker_note, templates::stock_inserts, templates::further_inserts})
    cases.push_back(
        {"used as they are", table,
         [](Tree& t, auto tab, std::size_t i) { t.template_block(tab[i], tab[i].name); },
         own_name});
  for (int out = 0; out < 2; ++out)
    for (std::uint32_t n = 3; n <= 8; ++n)
      cases.push_back({"wide", (out ? templates::wide_out_tracks : templates::wide_tracks)[n - 3],
                       [n, out](Tree& t, auto table, std::size_t) {
                         // n and out are captured by value, since the case runs after both loops
                         // have ended.
                         ptxtree_detail::wide_track(t, table, n, out == 1);
                       },
                       by_id("the template's 0x%04lx is damaged")});

  std::size_t damaged = 0;
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.table.size(); ++i) {
      const TemplateRecord& r = c.table[i];
      // Without a digest there is nothing to compare the bytes with, so a flipped byte need not be
      // noticed.
      if (r.digest == nullptr) continue;
      SCOPED_TRACE(std::string(c.what) + " " + r.name);
      // The control run: the same call on the stored table must succeed, so that the refusal below
      // can only come from the flipped byte.
      Tree sound;
      EXPECT_EQ(failure_of([&] { c.build(sound, c.table, i); }), "no failure");
      const Damaged copy(c.table, i);
      Tree tree;
      EXPECT_EQ(failure_of([&] { c.build(tree, copy.table(), i); }), "Refuse: " + c.text(r));
      ++damaged;
    }
  }
  // Keeps the loops from passing by testing too little, for instance when a table turns out empty.
  // Adding or removing a record with a digest changes this number.
  EXPECT_EQ(damaged, 223u);  // every record with a digest
}

TEST(ptxtree_templates, builder_refusals) {
  Tree tree;
  // The explicit length of 4 keeps the zero bytes; without it the text would end after the
  // asterisk and the id would be 9 bytes and not 12.
  const Bytes id12 = Bytes("*\0\0\0", 4) + Bytes(8, '\x07');
  const Bytes guid(16, '\x11');
  // Each message includes its kind. Unsuitable arguments or blocks are mostly refusals, while
  // numbers that overflow a field, missing keys and bad indexes come out as crash texts.
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"wide, 2 channels", [&] { tree.wide_track_template(2, false); },
       "Refuse: no template for a track of 2 channels"},
      {"wide, 9 channels", [&] { tree.wide_track_template(9, false); },
       "Refuse: no template for a track of 9 channels"},
      {"wide, 2 channels with an output", [&] { tree.wide_track_template(2, true); },
       "Refuse: no template for a track of 2 channels with an output"},
      {"wide, 9 channels with an output", [&] { tree.wide_track_template(9, true); },
       "Refuse: no template for a track of 9 channels with an output"},
      {"audio, 3 channels: the stereo table", [&] { tree.audio_track_template(3); },
       "Refuse: template (KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx): not the 9 blocks of a "
       "3-channel "
       "track"},
      {"audio, 0 channels", [&] { tree.audio_track_template(0); },
       "Refuse: template (KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx): not the 6 blocks of a "
       "0-channel "
       "track"},
      {"MIDI blocks with an instrument strip",
       [&] {
         // The table itself is sound, but it holds no block with the instrument strip's id 0x2621,
         // so the check of the block set refuses it and uses the noun passed in.
         tree.midi_track_template(templates::midi_track, 1, templates::midi_track[0], "L", 1,
                                  0x2621, "an instrument track");
       },
       "Refuse: the template is not the six blocks of an instrument track"},
      {"MIDI blocks from the entry on",
       [&] {
         // Starting at 0 takes the entry for a block; its content id 0xffffffff then shows up in
         // the text.
         tree.midi_track_template(templates::midi_track, 0, templates::midi_track[0], "L", 1,
                                  0x2620, "a MIDI track");
       },
       "Refuse: the template's 0xffffffff is damaged"},
      {"MIDI blocks past the table",
       [&] {
         // Starting at 2 leaves one record too few for the six blocks, so the read runs off the
         // table.
         tree.midi_track_template(templates::midi_track, 2, templates::midi_track[0], "L", 1,
                                  0x2620, "a MIDI track");
       },
       "Crash: IndexError: list index out of range"},
      {"a 15-byte track id",
       [&] { tree.output_aux_template(BigInt::from_u64(1), id12, Bytes(15, 't'), "P"); },
       "Refuse: a track id is 16 bytes"},
      {"output 0 has no channel -1",
       [&] { tree.output_aux_template(BigInt::from_u64(0), id12, Bytes(16, 't'), "P"); },
       "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
      {"an output number without an id",
       [&] {
         // Number 1 is found in the id map and 4 is not; the lookup fails and names the missing
         // number.
         tree.output_aux_templates({BigInt::from_u64(1), BigInt::from_u64(4)},
                                   {{BigInt::from_u64(1), id12}}, Bytes(16, 't'), "P");
       },
       "Crash: KeyError: 4"},
      {"a send path above 65535", [&] { tree.send_slot_template(65536, id12, "Bus"); },
       "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
      {"a MIDI port above 65535", [&] { tree.midi_in_entry_template("Port", 65536, guid); },
       "Crash: struct.error: 'H' format requires 0 <= number <= 65535"},
      {"a clip of length 0", [&] { tree.clip_part_template("Verse", 5, 0, 1, guid, id12, 0); },
       "Refuse: a value after a clip's name does not fit"},
      {"a new part that keeps the template's GUID",
       [&] {
         // Offset 88 is where the template's GUID stands: two block headers of 9 bytes, then 70
         // bytes of the inner run. Those are 10 for the prefixed name "Part A", 21 for the values
         // and 39 that follow them.
         tree.clip_part_template("Verse", 5, 6, 1,
                                 Bytes(templates::clip_part[0].view().substr(9 + 9 + 70, 16)), id12,
                                 0);
       },
       "Refuse: the template's own name or GUID is left in a new part"},
      {"two blocks",
       [&] { tree.block_from_bytes(block(0x1050, "ab") + block(0x1050, "cd"), 0x1050); },
       "Refuse: the template's 0x1050 does not parse as one block"},
      {"a block of another content id", [&] { tree.block_from_bytes(block(0x1051, "ab"), 0x1050); },
       "Refuse: the template's 0x1050 does not parse as one block"},
      {"a block and a run", [&] { tree.block_from_bytes(block(0x1050, "ab") + "x", 0x1050); },
       "Refuse: the template's 0x1050 does not parse as one block"},
      {"no bytes", [&] { tree.block_from_bytes("", 0x1050); },
       "Refuse: the template's 0x1050 does not parse as one block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(c.call), c.message);
  }
  // Stored bytes nested past the parse's limit are an internal error.
  Bytes nested = "x";
  // Every round wraps the bytes in one more 9-byte header, so 300 rounds pass the limit of 256
  // levels.
  for (int i = 0; i < 300; ++i) nested = block(0x1050, nested);
  // Only the first 48 characters are compared, which leaves out the end of the message.
  EXPECT_EQ(failure_of([&] { tree.block_from_bytes(nested, 0x1050); }).substr(0, 48),
            "Crash: PtxError: blocks nest deeper than 256 lev");
}

TEST(ptxtree_templates, clip_builders_patch) {
  Tree tree;
  // Sample 0 gives the template unchanged; another position fills bytes 7 to 14 of the 0x104f.
  EXPECT_EQ(ptxtree::serialize_block(*tree.clip_place_template(0)),
            Bytes(templates::clip_file[2].view()));
  // Eight different byte values, so a wrong byte order or a shifted field cannot go unnoticed; in
  // the file's order they read 08 down to 01.
  Node* place = tree.clip_place_template(0x0102030405060708);
  EXPECT_EQ(compat::hex(place->parts[0]->parts[0]->data),
            "00000000000000"
            "0807060504030201"
            "03"
            "feff"  // no colour of its own
            "0000000000000000000000000000000000");

  const Bytes guid = compat::bytes_fromhex("00112233445566778899aabbccddeeff");
  const Bytes clip_id = Bytes("*\0\0\0", 4) + compat::pack_u32_le(7) + compat::pack_u32_le(9);
  const Bytes stored(templates::clip_part[0].view());
  // 48000 is the start, 96000 the length and 3 the number that must turn up in two later runs of
  // the part.
  Node* part = tree.clip_part_template("Verse", 48000, 96000, 3, guid, clip_id, 0);
  const Bytes head = part->parts[0]->parts[0]->data;
  const Bytes values = pack_points(0, 48000, 96000, 48000, 48000);
  // The 39 bytes after the values are carried over from the template unchanged. In the stored
  // record they start at 49: 18 bytes of headers, 10 of name and 21 of values. The new name is
  // shorter, so in the new run they start elsewhere.
  EXPECT_EQ(head, pt("Verse") + values + stored.substr(9 + 9 + 10 + 21, 39) + guid);
  // The gain field, 22 bytes before the run's end: no clip gain.
  EXPECT_EQ(head.substr(head.size() - 22, 4), Bytes(4, '\xff'));
  const Bytes run = part->parts[1]->data;
  EXPECT_EQ(run.size(), 48u);
  EXPECT_EQ(run.substr(0, 4), compat::pack_u32_le(3));
  // The same GUID as at the end of the head run; both copies have to be patched. It starts at 23,
  // after the 4-byte number and 19 fixed bytes.
  EXPECT_EQ(run.substr(23, 16), guid);
  EXPECT_EQ(compat::hex(run.substr(4, 19)), "00000000803f0000803f0000000000000000ff");
  const Bytes last = part->parts[3]->data;
  EXPECT_EQ(last.size(), 104u);
  // The clip id fills bytes 83 to 94, so the single byte at 95 and the number at 96 follow it
  // without a gap.
  EXPECT_EQ(last.substr(83, 12), clip_id);
  EXPECT_EQ(last[95], 1);
  EXPECT_EQ(last.substr(96, 4), compat::pack_u32_le(3));
  // The new name may be the template's own.
  EXPECT_EQ(failure_of([&] { tree.clip_part_template("Part A", 12345, 30011, 0, guid, clip_id, 0); }),
            "no failure");
}

TEST(ptxtree_templates, path_builders_patch) {
  Tree tree;
  const Bytes id12 = Bytes("*\0\0\0", 4) + compat::pack_u32_le(0x11) + compat::pack_u32_le(0x22);
  const Bytes track_id = compat::bytes_fromhex("0102030405060708090a0b0c0d0e0f10");

  Node* slot = tree.send_slot_template(3, id12, "Bus 3-4");
  // The path data sits in the slot's second child block, not in the slot's own run.
  const Bytes path = ptxtree::child_blocks(*slot)[1]->parts[0]->data;
  // The path number 3 takes the first two bytes, low byte first, which is why 65536 is refused.
  // The length of 8 keeps the zero bytes in the expected text.
  EXPECT_EQ(path.substr(0, 8), Bytes("\x03\x00\x01\x01\0\0\0\0", 8));
  EXPECT_EQ(path.substr(8, 12), id12);
  EXPECT_EQ(path.substr(20, 16), Bytes(16, '\0'));
  EXPECT_EQ(path.substr(36, 11), pt("Bus 3-4"));
  // 66 bytes: 36 before the name, 11 for the prefixed "Bus 3-4" and 19 after it. Only the name's
  // length can change the total.
  EXPECT_EQ(path.size(), 36u + 11 + 19);

  // Output n covers channels 2n - 1 and 2n: 3 gives 5 and 6. 32767 gives 65533 and 65534 and is
  // the largest that fits, as 32768 would need 65536. Output 0 would start at -1, which
  // builder_refusals checks.
  const struct {
    std::uint64_t number;
    const char* name;
    std::uint16_t first;
  } outputs[] = {{1, "Aux 1", 1}, {3, "Aux 3", 5}, {32767, "Aux 32767", 65533}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.name);
    Node* aux =
        tree.output_aux_template(BigInt::from_u64(o.number), id12, track_id, "Synth BreakTweaker");
    ASSERT_EQ(aux->parts.size(), 3u);
    const Bytes name = pt(o.name);
    const Bytes channels = compat::pack_uint_le(o.first, 2) + compat::pack_uint_le(o.first + 1, 2);
    // The name stands twice in this run and once more in the last part, and the channel pair once
    // in each. A patch that misses a copy, or moves the bytes after a longer name wrongly, fails
    // here.
    EXPECT_EQ(aux->parts[0]->data, Bytes("\x06\x01", 2) + name + compat::pack_u32_le(2) + channels +
                                       "\xff\xff" + Bytes("\x01\0\0\0\0", 5) + id12 +
                                       Bytes("\0\0\0\xff\xff\0", 6) + name +
                                       Bytes("\x01\0\x01", 3));
    EXPECT_EQ(aux->parts[1]->parts[0]->data, track_id + pt("Synth BreakTweaker"));
    EXPECT_EQ(aux->parts[2]->data, Bytes("\x01\0\0\0\0\x01\0\0\0\0\x01\0\0\0\0", 15) + name +
                                       "\x01" + compat::pack_u32_le(2) + channels + "\xfe\xff" +
                                       Bytes(17, '\0') + Bytes(8, '\xff'));
  }
  // Output 1 with the template's own values gives the stored bytes back.
  const Bytes stored = compat::unhex(templates::output_aux_hex);
  // A tree of its own holds the parsed template, so its nodes stay apart from those of the builder
  // under test.
  Tree scratch;
  Node* own = scratch.block_from_bytes(stored, 0x1021);
  // The id starts at 26: 2 bytes, 9 for the prefixed "Aux 1", 4 for the channel count, 4 for the
  // two channels, 2 and 5. The expected run above has the same layout.
  const Bytes own_id = own->parts[0]->data.substr(2 + 9 + 4 + 4 + 2 + 5, 12);
  const Bytes own_track = own->parts[1]->parts[0]->data.substr(0, 16);
  // Putting the template's own values back must change nothing, which shows that the builder
  // alters no byte outside the fields it patches.
  EXPECT_EQ(ptxtree::serialize_block(*tree.output_aux_template(BigInt::from_u64(1), own_id,
                                                               own_track, "e BreakTweaker")),
            stored);

  // The numbers are asked for as 2, 1 while the map is sorted by key; the result must follow the
  // order of the request.
  const std::vector<Node*> two = tree.output_aux_templates(
      {BigInt::from_u64(2), BigInt::from_u64(1)},
      {{BigInt::from_u64(1), id12}, {BigInt::from_u64(2), id12}}, track_id, "P");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->parts[0]->data.substr(2, 9), pt("Aux 2"));
  EXPECT_EQ(two[1]->parts[0]->data.substr(2, 9), pt("Aux 1"));

  Node* in = tree.midi_in_entry_template("Port 5", 5, track_id);
  // The entry is four levels deep, 0x2006, 0x2086, 0x208c and 0x2097, and each lookup searches
  // only the direct children of the block before it.
  Node* port = ptxtree::first_child_with_id(*in, 0x2006);
  Node* input = ptxtree::first_child_with_id(*port, 0x2086);
  Node* source = ptxtree::first_child_with_id(*input, 0x208c);
  Node* number = ptxtree::first_child_with_id(*source, 0x2097);
  // The port's name is stored in three of the nested blocks, with different bytes around it, so
  // each copy is checked separately.
  EXPECT_EQ(port->parts[0]->data, "\xff\xff" + pt("Port 5") + Bytes(1, '\0'));
  EXPECT_EQ(input->parts[0]->data, Bytes(1, '\0') + pt("Port 5") + Bytes(4, '\0'));
  EXPECT_EQ(source->parts[0]->data, Bytes(2, '\0') + pt("Port 5") + "\x01");
  // The port number 5 is two bytes wide, so the first of the 11 zero bytes is its high byte; the
  // 16-byte id ends the run.
  EXPECT_EQ(number->parts[0]->data, "\x01\x05" + Bytes(11, '\0') + track_id);
}

}  // namespace
}  // namespace korrin
