// The stored template tables: generated from the public-domain session exactly as checked in,
// each record of the content id, length and order its builder expects, sound by its digest.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <filesystem>

#include "routing/ptx_addbus.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_sessread.h"
#include "tracks/ptx_addaux.h"
#include "tracks/ptx_addmaster.h"
#include "tracks/ptx_addtracks.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_templates.h"
#include "support/failure.h"
#include "support/support.h"
#include "support/track_chain.h"
#include "templates_gen.h"

namespace korrin {
namespace {

// Given relative to the fixtures folder, since it goes through testing::fixture before it is read.
constexpr const char* kSource = "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx";

TEST(templates, the_checked_in_data_is_what_the_generator_makes) {
  // GTEST_SKIP returns from the test, so a checkout with no fixtures is reported as skipped and
  // the reads below are never reached.
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string made = templates_gen::generate(testing::read_file(testing::fixture(kSource)));
  const std::string stored =
      testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/src/session/ptx_templates_data.cpp");
  // Compared as a bool rather than with EXPECT_EQ, so that a mismatch prints the message and not
  // the full text of both files.
  EXPECT_TRUE(made == stored) << "src/session/ptx_templates_data.cpp differs from what tools/gen_templates "
                                 "makes; regenerate it";
}

// The tables' records: name, content id (-1 for a data record) and byte count.
struct Want {
  // Not owned. The wide-track test points it into a vector of strings, which has to outlive the
  // check.
  const char* name;
  // Signed and wider than the stored 32-bit id, so that -1 can mark a data record without
  // colliding with a real content id.
  std::int64_t content_id;
  // For a block record the stored length has to equal it as well.
  std::uint64_t count;
};

// Matches records and expectations by index, so the order of a table is part of what is checked.
// An ASSERT in here leaves only this helper; the calling test goes on to its next table.
void expect_table(std::span<const TemplateRecord> table, const std::vector<Want>& want) {
  // Has to be an ASSERT: the loop runs over want and indexes the table with the same i.
  ASSERT_EQ(table.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const TemplateRecord& r = table[i];
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.name, want[i].name);
    EXPECT_EQ(r.count, want[i].count);
    // A data record is not a block, so it has the id 0xffffffff, a length of 0 and no digest. Only
    // its name and size are checked here; the parse below would have no block to find.
    if (want[i].content_id < 0) {
      EXPECT_EQ(r.content_id, 0xffffffffu);
      EXPECT_EQ(r.length, 0u);
      EXPECT_EQ(r.digest, nullptr);
      continue;
    }
    EXPECT_EQ(r.content_id, static_cast<std::uint32_t>(want[i].content_id));
    EXPECT_EQ(r.length, r.count);
    // Stops before the next line compares a computed digest with a null pointer.
    ASSERT_NE(r.digest, nullptr);
    EXPECT_EQ(ptxtree::sha256_hex(r.view()), r.digest);
    // One block of its content id, with no block marker in any of its runs.
    Tree tree;
    std::string reason;
    // The 20 zero bytes take the place of what parse expects ahead of the first block. They yield
    // no part of their own, which is why exactly one part is asked for next.
    ASSERT_TRUE(tree.parse(Bytes(20, '\0') + Bytes(r.view()), reason)) << reason;
    // More than one part would mean stray bytes or a second block beside the record's own; none
    // would make parts[0] below invalid.
    ASSERT_EQ(tree.parts.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(tree.parts[0]->ctype), r.content_id);
    std::vector<BlockPath> blocks;
    tree.block_list(blocks);
    for (const BlockPath& b : blocks)
      for (const Node* p : b.block->parts)
        if (!p->is_block()) {
          // 'Z' is the block marker. One left inside a data run could be taken for the start of a
          // block, so the runs of nested blocks are searched too.
          EXPECT_EQ(p->data.find('Z'), Bytes::npos);
        }
  }
}

TEST(templates, the_track_tables) {
  // Sizes follow the track's name. "First added" has 11 letters, so the entry is 2 + 4 + 11 + 21 =
  // 38 bytes, each 0x251a is 79 + 11 = 90 and the 0x210b is 49 + 11 = 60. Renaming a template's
  // track moves all of these counts.
  expect_table(templates::mono_audio_track, {{"ENTRY", -1, 38},
                                             {"BLOCKS[0]", 0x251a, 90},
                                             {"BLOCKS[1]", 0x251a, 90},
                                             {"BLOCKS[2]", 0x1052, 30},
                                             {"BLOCKS[3]", 0x1014, 64},
                                             {"BLOCKS[4]", 0x210b, 60},
                                             {"BLOCKS[5]", 0x261c, 6805},
                                             {"BLOCKS[6]", 0x2589, 271}});
  // Two 0x1052 blocks, one for each channel, where the mono table has one. The 0x1014 grows by 6
  // bytes a channel: with "Keys" it is 9 + 4 + 4 + 6 * 2 + 34 = 63.
  expect_table(templates::stereo_audio_track, {{"ENTRY", -1, 31},
                                               {"BLOCKS[0]", 0x251a, 83},
                                               {"BLOCKS[1]", 0x251a, 83},
                                               {"BLOCKS[2]", 0x1052, 23},
                                               {"BLOCKS[3]", 0x1052, 23},
                                               {"BLOCKS[4]", 0x1014, 63},
                                               {"BLOCKS[5]", 0x210b, 53},
                                               {"BLOCKS[6]", 0x261c, 6800},
                                               {"BLOCKS[7]", 0x2589, 271}});
  // An aux table has no 0x1052 or 0x1014 blocks, and its strip is a 0x261e instead of a 0x261c.
  expect_table(templates::stereo_aux_track, {{"STEREO_ENTRY", -1, 31},
                                             {"STEREO_BLOCKS[0]", 0x251a, 83},
                                             {"STEREO_BLOCKS[1]", 0x251a, 83},
                                             {"STEREO_BLOCKS[2]", 0x210b, 53},
                                             {"STEREO_BLOCKS[3]", 0x261e, 6611},
                                             {"STEREO_BLOCKS[4]", 0x2589, 283}});
  // All counts but that of the 0x2589 are 4 above the stereo aux table's, which is the difference
  // in length between "Mono Aux" and "Verb".
  expect_table(templates::mono_aux_track, {{"MONO_ENTRY", -1, 35},
                                           {"MONO_BLOCKS[0]", 0x251a, 87},
                                           {"MONO_BLOCKS[1]", 0x251a, 87},
                                           {"MONO_BLOCKS[2]", 0x210b, 57},
                                           {"MONO_BLOCKS[3]", 0x261e, 6615},
                                           {"MONO_BLOCKS[4]", 0x2589, 283}});
  // "Master 1" is as long as "Mono Aux", so the entry, 0x251a and 0x210b counts are the same 35,
  // 87 and 57; the strip, a 0x261d, is what differs in size.
  expect_table(templates::master_track, {{"STEREO_ENTRY", -1, 35},
                                         {"STEREO_BLOCKS[0]", 0x251a, 87},
                                         {"STEREO_BLOCKS[1]", 0x251a, 87},
                                         {"STEREO_BLOCKS[2]", 0x210b, 57},
                                         {"STEREO_BLOCKS[3]", 0x261d, 1794},
                                         {"STEREO_BLOCKS[4]", 0x2589, 283}});
  expect_table(templates::vca_track, {{"ENTRY", -1, 32},
                                      {"BLOCKS[0]", 0x251a, 84},
                                      {"BLOCKS[1]", 0x251a, 84},
                                      {"BLOCKS[2]", 0x210b, 54},
                                      {"BLOCKS[3]", 0x261f, 705},
                                      {"BLOCKS[4]", 0x2589, 283}});
  // A 0x1057 block stands where the audio tables have their 0x1052 and 0x1014 blocks.
  expect_table(templates::midi_track, {{"ENTRY", -1, 30},
                                       {"BLOCKS[0]", 0x251a, 82},
                                       {"BLOCKS[1]", 0x251a, 82},
                                       {"BLOCKS[2]", 0x1057, 202},
                                       {"BLOCKS[3]", 0x210b, 52},
                                       {"BLOCKS[4]", 0x2620, 720},
                                       {"BLOCKS[5]", 0x2589, 273}});
  // Laid out like the MIDI table but for the strip's id, 0x2621. The 0x1057 is one byte longer,
  // 203 against 202, as "Bass" is one letter longer than "Pad".
  expect_table(templates::instrument_track, {{"STEREO_ENTRY", -1, 31},
                                             {"STEREO_BLOCKS[0]", 0x251a, 83},
                                             {"STEREO_BLOCKS[1]", 0x251a, 83},
                                             {"STEREO_BLOCKS[2]", 0x1057, 203},
                                             {"STEREO_BLOCKS[3]", 0x210b, 53},
                                             {"STEREO_BLOCKS[4]", 0x2621, 6790},
                                             {"STEREO_BLOCKS[5]", 0x2589, 273}});
  // Three more blocks follow the 0x2589, which closes the other track tables. The 15-letter name
  // gives 27 + 15 = 42 for the entry and 79 + 15 = 94 for each 0x251a.
  expect_table(templates::video_pair, {{"ENTRY", -1, 42},
                                       {"BLOCKS[0]", 0x251a, 94},
                                       {"BLOCKS[1]", 0x251a, 94},
                                       {"BLOCKS[2]", 0x210b, 64},
                                       {"BLOCKS[3]", 0x2623, 370},
                                       {"BLOCKS[4]", 0x2589, 200},
                                       {"BLOCKS[5]", 0x1053, 85},
                                       {"BLOCKS[6]", 0x262d, 103},
                                       {"BLOCKS[7]", 0x1005, 235}});
}

// Every name-list entry 0x251a of the track tables ends in the 11-byte run of a later Pro Tools
// than the public-domain session's (whose entries end in one byte under block type 7), and so
// carries that version's block type, 10.
TEST(templates, the_name_list_entries_carry_the_block_type_of_their_layout) {
  for (const std::span<const TemplateRecord> table :
       {templates::mono_audio_track, templates::stereo_audio_track, templates::stereo_aux_track,
        templates::mono_aux_track, templates::master_track, templates::vca_track,
        templates::midi_track, templates::instrument_track, templates::video_pair}) {
    // Counted afresh for each table, so that a table without any 0x251a fails below instead of
    // passing with nothing checked.
    std::size_t entries = 0;
    for (const TemplateRecord& r : table) {
      if (r.content_id != 0x251a) continue;
      SCOPED_TRACE(r.name);
      ++entries;
      Tree tree;
      const Node* block = tree.block_from_bytes(Bytes(r.view()), 0x251a);
      EXPECT_EQ(block->btype, 10);
      // The last part has to be a data run before its size means anything; a nested block there
      // would be another layout.
      ASSERT_FALSE(block->parts.back()->is_block());
      EXPECT_EQ(block->parts.back()->data.size(), 11u);
    }
    EXPECT_EQ(entries, 2u);
  }
}

// Every track strip's 0x102d run holds what the public-domain session's strips hold: not
// soloed, automation mode Read (in which Pro Tools plays the lanes written), no Trim.
TEST(templates, track_strips_read_their_automation) {
  // The VCA, MIDI and video tables are left out; the total at the end counts on these six alone.
  const std::vector<std::span<const TemplateRecord>> tables = {
      templates::mono_audio_track, templates::stereo_audio_track, templates::stereo_aux_track,
      templates::mono_aux_track,   templates::master_track,       templates::instrument_track};
  std::size_t runs = 0;
  for (const auto& table : tables)
    for (const TemplateRecord& r : table) {
      // Data records hold no block, so parsing one would fail the ASSERT below.
      if (r.content_id == 0xffffffffu) continue;
      Tree tree;
      std::string reason;
      ASSERT_TRUE(tree.parse(Bytes(20, '\0') + Bytes(r.view()), reason)) << reason;
      std::vector<BlockPath> blocks;
      tree.block_list(blocks);
      for (const BlockPath& b : blocks) {
        if (b.block->ctype != 0x102d) continue;
        for (const Node* part : b.block->parts)
          if (!part->is_block()) {
            // The whole run of seven bytes is compared, so a change to any one of its settings
            // shows up here.
            EXPECT_EQ(compat::hex(part->data), "00010000000100") << r.name;
            ++runs;
          }
      }
    }
  // Guards against a pass in which no 0x102d was found. It is a sum over the six tables, so adding
  // a table to the list means raising it.
  EXPECT_EQ(runs, 6u);
}

// Works out each size from the name and the channel count instead of listing twelve tables, six
// widths with and without an output.
TEST(templates, the_wide_track_tables) {
  // Indexed by n - 3, so the order has to follow the channel counts from 3 to 8.
  const char* const plain[] = {"A LCR", "A Quad", "A 5.0", "A 5.1", "A 7.0", "A 7.1"};
  const char* const out[] = {"Wide LCR", "Wide Quad", "Wide 5.0", "A 5.1", "W7", "Wide 7.1"};
  for (int with_output = 0; with_output < 2; ++with_output)
    for (std::uint32_t n = 3; n <= 8; ++n) {
      SCOPED_TRACE(n);
      const std::string base = compat::format(with_output ? "OUT_%lu" : "TRACKS_%lu", n);
      const std::string name = (with_output ? out : plain)[n - 3];
      // The only one of the four sizes without the leading 9, because the entry is a data record
      // and not a block. "A LCR" gives 2 + 4 + 5 + 21 = 32.
      const std::uint64_t entry = 2 + 4 + name.size() + 21;
      const std::uint64_t list = 9 + 2 + 4 + name.size() + 42 + 11 + 11;
      // Depends on the name alone: every channel of a track has a 0x1052 of the same size, 9 + 4 +
      // 5 + 4 + 56 + 2 = 80 for "A LCR".
      const std::uint64_t playlist = 9 + 4 + name.size() + 4 + 56 + 2;
      // Six bytes for each channel: "A LCR" gives 9 + 4 + 5 + 6 * 3 + 34 = 70.
      const std::uint64_t channel = 9 + 4 + name.size() + 6 * n + 34;
      std::vector<std::string> names{base + "_NAME", base + "_ENTRY"};
      // Two 0x251a, n of 0x1052 and one each of 0x1014, 0x210b, 0x261c and 0x2589 make n + 6
      // blocks. With the name and entry records, three channels give 11 records.
      for (std::uint32_t i = 0; i < n + 6; ++i) names.push_back(base + compat::format("[%lu]", i));
      // The c_str() pointers are taken only once names is complete; a later push_back could move
      // the strings and leave the pointers dangling.
      std::vector<Want> want{{names[0].c_str(), -1, name.size()},
                             {names[1].c_str(), -1, entry},
                             {names[2].c_str(), 0x251a, list},
                             {names[3].c_str(), 0x251a, list}};
      for (std::uint32_t c = 0; c < n; ++c)
        want.push_back({names[4 + c].c_str(), 0x1052, playlist});
      // The fixed blocks come after the n playlist blocks, so their places shift with the width:
      // for three channels they are records 7 to 10.
      want.push_back({names[4 + n].c_str(), 0x1014, channel});
      want.push_back({names[5 + n].c_str(), 0x210b, 49 + name.size()});
      // One size for all widths and names, unlike the mono and stereo strips, which are 6805 and
      // 6800 bytes.
      want.push_back({names[6 + n].c_str(), 0x261c, 6602});
      want.push_back({names[7 + n].c_str(), 0x2589, 271});
      const std::span<const TemplateRecord> table =
          (with_output ? templates::wide_out_tracks : templates::wide_tracks)[n - 3];
      expect_table(table, want);
      // expect_table checks just the size of a data record, so the text of the name record is
      // compared here.
      EXPECT_EQ(Bytes(table[0].view()), name);
    }
  // The rule's example for three channels.
  EXPECT_EQ(templates::wide_tracks[0][2].count, 84u);
  // Literal figures, so that a slip in the formulas above cannot hide behind itself. Records 4, 7
  // and 8 are the first 0x1052, the 0x1014 and the 0x210b of "A LCR".
  EXPECT_EQ(templates::wide_tracks[0][4].count, 80u);
  EXPECT_EQ(templates::wide_tracks[0][7].count, 70u);
  EXPECT_EQ(templates::wide_tracks[0][8].count, 54u);
}

// None of these tables has a data record, so every record goes through the digest and the parse.
TEST(templates, the_other_tables) {
  expect_table(templates::clip_part, {{"PART", 0x2629, 293}});
  expect_table(templates::clip_file,
               {{"FILE", 0x1003, 319}, {"CLIP", 0x2629, 283}, {"PLACE", 0x1050, 56}});
  // The order matters beyond this test: the routing test below takes send_slots[1] as the empty
  // slot.
  expect_table(templates::send_slots, {{"SEND", 0x260d, 1697}, {"EMPTY", 0x260d, 371}});
  expect_table(templates::marker_note, {{"MARKER", 0x2077, 295}, {"NOTE", 0x2077, 329}});
  // The three ST types share content id and size with EQ3_TYPE, COMP_TYPE and GATE_TYPE, so it is
  // the name that shows two of them swapped.
  expect_table(templates::stock_inserts, {{"EQ3_SLOT", 0x2616, 1073},
                                          {"EQ3_TYPE", 0x1017, 87},
                                          {"EQ3_FILE", 0x2064, 289},
                                          {"COMP_SLOT", 0x2616, 733},
                                          {"COMP_TYPE", 0x1017, 100},
                                          {"COMP_FILE", 0x2064, 289},
                                          {"GATE_SLOT", 0x2616, 745},
                                          {"GATE_TYPE", 0x1017, 93},
                                          {"GATE_FILE", 0x2064, 289},
                                          {"EMPTY", 0x2625, 18},
                                          {"EQ3ST_TYPE", 0x1017, 87},
                                          {"COMPST_TYPE", 0x1017, 100},
                                          {"GATEST_TYPE", 0x1017, 93},
                                          {"EQ1_SLOT", 0x2616, 645},
                                          {"EQ1_TYPE", 0x1017, 87},
                                          {"EQ1_FILE", 0x2064, 291}});
  expect_table(templates::further_inserts, {{"Q3_TYPE", 0x1017, 91},
                                            {"Q3_FILE", 0x2064, 242},
                                            {"Q3ST_TYPE", 0x1017, 91},
                                            {"Q3ST_FILE", 0x2064, 242}});
  expect_table(templates::melodyne, {{"CHAIN[0]", 0x480c, 340},
                                     {"CLIPDESC[0]", 0x4807, 33},
                                     {"TRACKDESC[0]", 0x4807, 33},
                                     {"TYPES[0]", 0x1017, 82},
                                     {"TYPES[1]", 0x1017, 82},
                                     {"STEREODESC[0]", 0x4807, 33},
                                     {"STEREOTYPES[0]", 0x1017, 82}});
  expect_table(templates::spectralayers, {{"CHAIN[0]", 0x480c, 375},
                                          {"CLIPDESC[0]", 0x4807, 38},
                                          {"TRACKDESC[0]", 0x4807, 38},
                                          {"TYPES[0]", 0x1017, 99},
                                          {"TYPES[1]", 0x1017, 99}});
  // The last two are plain hex text and not records; with no digest to compare, their decoded size
  // is what is checked.
  EXPECT_EQ(compat::unhex(templates::output_aux_hex).size(), 168u);
  EXPECT_EQ(compat::unhex(templates::midi_in_entry_hex).size(), 193u);
}

// The entries name their tables' tracks, and no two tracks share an id.
TEST(templates, entries_and_ids) {
  const struct {
    std::span<const TemplateRecord> table;
    // Stored little-endian in the first two bytes of the entry.
    std::uint16_t kind;
    const char* name;
    // Stored in the two bytes straight after the name, with four zero bytes behind it.
    std::uint16_t code;
  } cases[] = {
      {templates::mono_audio_track, 0, "First added", 0},
      {templates::stereo_audio_track, 0, "Keys", 1},
      {templates::stereo_aux_track, 2, "Verb", 1},
      {templates::mono_aux_track, 2, "Mono Aux", 0},
      {templates::master_track, 5, "Master 1", 1},
      {templates::vca_track, 9, "VCA M", 0},
      {templates::midi_track, 1, "Pad", 0},
      {templates::instrument_track, 7, "Bass", 1},
      {templates::video_pair, 8, "count25_noaudio", 12},
  };
  // Lives across all the cases, so an id is compared with those of every table before it.
  std::set<Bytes> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes entry(c.table[0].view());
    const std::string name = c.name;
    // For "Keys" these are the first 10 bytes: two for the kind, four for the length 4 and four
    // for the name.
    EXPECT_EQ(entry.substr(0, 2 + 4 + name.size()),
              compat::pack_uint_le(c.kind, 2) + compat::pack_u32_le(name.size()) + name);
    // Offset of the first byte after the name. For "Keys" it is 10, so the code is at 10, the
    // zeros at 12 and the id at bytes 16 to 27 of the 31.
    const std::size_t e = 6 + name.size();
    EXPECT_EQ(entry.substr(e, 6), compat::pack_uint_le(c.code, 2) + Bytes(4, '\0'));
    const Bytes id = entry.substr(e + 6, 12);
    // The length is given because the literal holds zero bytes; without it the string would end
    // after the '*'.
    EXPECT_EQ(id.substr(0, 4), Bytes("*\0\0\0", 4));
    EXPECT_TRUE(ids.insert(id).second);
    // Every block of the table that names the track holds its id.
    const std::set<std::uint32_t> naming = {0x251a, 0x210b, 0x261c, 0x261d, 0x261e,
                                            0x261f, 0x2620, 0x2621, 0x2623};
    for (const TemplateRecord& r : c.table) {
      // The entry itself, with its id of 0xffffffff, is not in the set and is passed over.
      if (naming.count(r.content_id)) {
        EXPECT_NE(Bytes(r.view()).find(id), Bytes::npos) << r.name;
      }
    }
  }
}

// Every shipped template and one track of each kind the track steps give a strip with output
// slots hold the forms the routing editors read: the two-list I/O setup, the 13 stereo buses
// with their halves from place 6 in bus-table order, eleven output slots with ten empty send
// slots, a main output naming "Out 1-2", one path reference in the 0x4856 and an empty aux
// input.
TEST(templates, the_shipped_sessions_and_new_tracks_hold_the_routing_forms) {
  // The 39 bus names in the order of the bus table: each pair is followed by its two halves, so it
  // starts "Bus 1-2", "Bus 1", "Bus 2", "Bus 3-4".
  std::vector<Bytes> names;
  for (int k = 1; k <= 25; k += 2)
    for (const std::string& name : {compat::format("Bus %ld-%ld", k, k + 1), compat::format("Bus %ld", k),
                                    compat::format("Bus %ld", k + 1)})
      names.push_back(name);
  const std::string data = std::string(KORRIN_SOURCE_DIR) + "/data";
  std::size_t sessions = 0;
  // The iterator gives files in no set order, which does no harm as each session is checked by
  // itself.
  for (const auto& file : std::filesystem::directory_iterator(data)) {
    if (file.path().extension() != ".ptx") continue;
    ++sessions;
    SCOPED_TRACE(file.path().filename().string());
    Tree tree;
    Bytes plain;
    ptxtree::load_or_raise(tree, testing::read_file(file.path()), plain);
    const addbus::IoSetup io = addbus::io_setup_block(tree);
    const std::vector<addbus::PathEntry> paths = addbus::read_paths(tree);
    // Six paths ahead of the buses and 13 * 3 = 39 bus paths.
    ASSERT_EQ(paths.size(), 45u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_TRUE(paths[i].full_read) << i;
      // io.first and paths run in step, so index i is the same path in both. The name's length
      // counts three times and each channel adds 4 bytes: 7 letters and 2 channels give 93 + 21 +
      // 8 = 122.
      EXPECT_EQ(io.first[i]->parts.at(0)->data.size(),
                93 + 3 * paths[i].name.size() + 4 * paths[i].channels.size());
      if (i >= 6) {
        EXPECT_EQ(paths[i].kind, 2);
        EXPECT_EQ(paths[i].name, names[i - 6]);
      } else {
        EXPECT_NE(paths[i].kind, 2);
      }
    }
    const Node* table = nullptr;
    for (const Node* part : tree.parts)
      if (part->is_block() && part->ctype == 0x2603) table = part;
    ASSERT_NE(table, nullptr);
    const std::vector<Node*> entries = ptxtree::children_with_id(*table, 0x2602);
    // One entry for each bus path. Entry j can then be paired with path 6 + j below.
    ASSERT_EQ(entries.size(), 39u);
    for (std::size_t j = 0; j < entries.size(); ++j) {
      const Bytes& head = entries[j]->parts.at(0)->data;
      const addbus::PathEntry& path = paths[6 + j];
      EXPECT_EQ(ptxtree::read_pt_string(head, 2).text, path.name);
      // The id lies behind the name and two bytes for each channel: with 7 letters and 2 channels
      // it starts at 18 + 7 + 4 = 29. Equal ids tie the bus entry to its path.
      EXPECT_EQ(head.substr(18 + path.name.size() + 2 * path.channels.size(), 12), path.path_id);
      EXPECT_EQ(entries[j]->parts.at(2)->data.size(), 28u);
    }
    // failure_of gives "no failure" when the call raises nothing, so the editors' own check has to
    // accept the same paths and entries.
    EXPECT_EQ(testing::failure_of([&] { addbus::check_bus_places(paths, entries); }), "no failure");
  }
  // Keeps an empty data folder from passing, and has to change when a session is added to or taken
  // from it.
  EXPECT_EQ(sessions, 6u);

  // One track of each kind whose strip has output slots.
  std::vector<addtracks::NewTrackReport> reports;
  Bytes session;
  // A branch of its own, made from the session before the aux and master tracks are added; it
  // holds "Gtr", "Keys" and "Inst".
  Bytes with_instrument;
  addaux::AuxTrackReport aux;
  addtracks::MidiTrackResult midi;
  addmaster::MasterTrackReport master;
  // The steps run in order, each on the bytes the one before returned. An ASSERT, since everything
  // below reads the two sessions they make.
  ASSERT_EQ(testing::failure_of([&] {
              session = addtracks::add_tracks(testing::shipped_empty(), {{"Gtr", 1}, {"Keys", 2}}, reports);
              with_instrument = addtracks::add_midi_tracks(session, "Inst", 7, std::nullopt, midi);
              session = addaux::add_aux(session, "Verb", 2, aux);
              session = addaux::add_aux(session, "Mono", 1, aux);
              session = addmaster::add_master(session, "Master 1", 0, master);
            }),
            "no failure");
  const Bytes empty = ptxtree::template_bytes(templates::send_slots[1], "empty slot");
  std::size_t checked = 0;
  for (const Bytes& made : {session, with_instrument}) {
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, made, plain);
    Bytes out_id;
    std::uint32_t out_place = 0;
    for (const IoPathName& path : sessread::io_path_names(tree))
      if (path.name == "Out 1-2" && out_id.empty()) {
        out_id = path.id;
        out_place = static_cast<std::uint32_t>(path.ordinal);
      }
    std::vector<NameListEntry> tracks;
    std::vector<Node*> strips;
    // Fills both lists in the same order, so strips[t] is the strip of tracks[t].
    sessread::track_table(tree, tracks, strips);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      SCOPED_TRACE(tracks[t].name);
      ++checked;
      const Node& strip = *strips[t];
      // An instrument strip, 0x2621, holds its output slots directly; in the other strips they are
      // one level down, in a 0x261b.
      const Node* holder = strip.ctype == 0x2621 ? &strip : ptxtree::first_child_with_id(strip, 0x261b);
      const std::vector<Node*> slots = ptxtree::children_with_id(*holder, 0x260d);
      const bool is_master = tracks[t].name == "Master 1";
      // The main output and ten sends make eleven; a master track has its main output alone.
      ASSERT_EQ(slots.size(), is_master ? 1u : 11u);
      // Starts at 1 because slot 0 is the main output. Each send slot has to equal the stored
      // empty one byte for byte.
      for (std::size_t k = 1; k < slots.size(); ++k)
        EXPECT_EQ(ptxtree::serialize_block(*slots[k]), empty);
      const Parts& main = slots[0]->parts;
      ASSERT_GE(main.size(), 4u);
      EXPECT_EQ(main[0]->ctype, 0x1029);
      // The second byte is zero, so the length is given; the single byte 0x01 two lines down needs
      // none.
      EXPECT_EQ(main[1]->data, Bytes("\x01\0", 2));
      EXPECT_EQ(main[2]->ctype, 0x260e);
      EXPECT_EQ(main[3]->data, "\x01");
      const Node* side = ptxtree::first_child_with_id(*holder, 0x4856);
      ASSERT_EQ(side->parts.size(), 5u);
      EXPECT_EQ(side->parts[0]->data.size(), 32u);
      EXPECT_EQ(side->parts[3]->ctype, 0x485e);
      // The main output and the 0x4856 each hold a path reference of the same layout: place at 0,
      // 12-byte id at 8, name at 36. All three have to agree with the path found in the I/O setup.
      for (const Node* path : {main[2], side->parts[1]}) {
        const Bytes& run = path->parts.at(0)->data;
        EXPECT_EQ(compat::struct_unpack_u16_le(run, 0), out_place);
        EXPECT_EQ(run.substr(8, 12), out_id);
        EXPECT_EQ(ptxtree::read_pt_string(run, 36).text, "Out 1-2");
      }
      if (strip.ctype == 0x261e) {
        // An aux track's input is the run right behind the last output slot, so it is found from
        // that slot's place and not by a fixed index.
        const Bytes& input = holder->parts.at(ptxtree::index_of_part(*holder, slots.back()) + 1)->data;
        EXPECT_EQ(input.substr(53, 22), Bytes(22, '\0'));
      }
    }
  }
  // Five tracks in the first session, "Gtr", "Keys", "Verb", "Mono" and "Master 1", and three in
  // the instrument one.
  EXPECT_EQ(checked, 8u);
}

}  // namespace
}  // namespace korrin
