// The empty-session templates shipped in data/: exactly what their generator makes from the
// public-domain session, and sessions that every reader and proof accepts at their rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_settings.h"
#include "empty_sessions_gen.h"
#include "media/ptx_addara.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "driver/ptx_sessionpaths.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_sessread.h"
#include "session/ptx_tracklist.h"
#include "support/plain_sessions.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

constexpr const char* kSource = "ptx/modern/FoolMe/Fool Me - Public Domain Release.ptx";

std::string shipped(std::uint32_t rate) {
  return testing::read_file(std::string(KORRIN_SOURCE_DIR) + "/data/" +
                            session_template_name(rate));
}

TEST(emptysessions, the_names_of_the_six_templates) {
  const char* const want[] = {"faltrix_empty_44100_24.ptx",  "faltrix_empty_48k24.ptx",
                              "faltrix_empty_88200_24.ptx",  "faltrix_empty_96000_24.ptx",
                              "faltrix_empty_176400_24.ptx", "faltrix_empty_192000_24.ptx"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(session_template_name(kSessionRates[i]), want[i]);
}

TEST(emptysessions, the_shipped_templates_are_what_the_generator_makes) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string source = testing::read_file(testing::fixture(kSource));
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    EXPECT_TRUE(empty_sessions_gen::generate(source, rate) == shipped(rate))
        << "data/" << session_template_name(rate)
        << " differs from what tools/gen_empty_sessions makes; regenerate it";
  }
}

TEST(emptysessions, every_template_reads_as_a_session_of_no_track_at_its_rate) {
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    const Bytes stored = shipped(rate);
    Tree tree;
    Bytes plain;
    ASSERT_EQ(testing::failure_of([&] { ptxtree::load_proven(tree, stored, plain); }),
              "no failure");

    std::uint32_t read_rate = 0;
    std::string message;
    EXPECT_TRUE(sessread::session_rate(stored, read_rate, message)) << message;
    EXPECT_EQ(read_rate, rate);
    EXPECT_TRUE(sessread::session_tracks(stored, TrackListOptions{}).empty());

    SessionView view;
    ASSERT_EQ(testing::failure_of([&] { view.read(tree, plain, false, false); }), "no failure");
    EXPECT_EQ(view.track_count, 0u);
    ASSERT_EQ(view.mono_paths.size(), 2u);
    EXPECT_EQ(view.mono_paths[0].name, "In 1");
    ASSERT_EQ(view.stereo_paths.size(), 1u);
    EXPECT_EQ(view.stereo_paths[0].name, "In 1-2");
    // The session folder the save history names, which the session folder step rewrites: the
    // Mac way, from the startup disk down, as the version record's Mac names its folders.
    const std::string stem =
        session_template_name(rate).substr(0, session_template_name(rate).size() - 4);
    EXPECT_EQ(view.session_folder,
              (std::vector<Bytes>{"Macintosh HD", "Users", "Shared", stem}));

    // The plug-in type list and the settings-file list, both empty, that the insert step adds to.
    std::pair<Node*, Node*> lists{nullptr, nullptr};
    ASSERT_EQ(testing::failure_of([&] { lists = tree.plugin_lists(); }), "no failure");
    EXPECT_EQ(lists.first->ctype, 0x1018);
    EXPECT_EQ(lists.second->ctype, 0x2027);
    EXPECT_EQ(lists.second->btype, 2);

    // New ids count on from the save id.
    Bytes id1, id2;
    EXPECT_EQ(testing::failure_of([&] { tree.alloc_ids(plain, id1, id2); }), "no failure");
    // Thirteen stereo buses, each with its two mono sub-paths.
    std::size_t buses = 0;
    for (const IoPathName& p : sessread::io_path_names(tree))
      buses += p.name.rfind("Bus ", 0) == 0 && p.channels == 2 ? 1 : 0;
    EXPECT_EQ(buses, 2u * 13u);  // both lists of the I/O setup
    EXPECT_EQ(tree.strip_count(), 0u);
    EXPECT_NE(tree.find_2000_run(), nullptr);
  }
}

// The recording format as the reverse converter reads it (and writes REAPER's recording format
// from): every template records at 24-bit PCM, as its name says and as the audio copies are,
// in the form a 24-bit session of the fixtures holds it; the Pan Depth beside it stays -3.0 dB.
TEST(emptysessions, every_template_records_at_24_bit) {
  auto read = [](const std::string& plain, std::int32_t& is_float, std::int32_t& pan_depth) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(plain.data());
    pan_depth = ptxread::read_pan_depth(b, plain.size());
    return ptxread::read_bit_depth(b, plain.size(), is_float);
  };
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    const std::string plain = testing::plain_bytes(shipped(rate));
    ASSERT_FALSE(plain.empty());
    std::int32_t is_float = -1, pan_depth = -1;
    EXPECT_EQ(read(plain, is_float, pan_depth), 24);
    EXPECT_EQ(is_float, 0);
    EXPECT_EQ(pan_depth, 2);
  }
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  // The reader tells the two forms apart: the source records at 32-bit float, a 24-bit
  // session of the fixtures at 24-bit.
  struct Real {
    const char* path;
    std::int32_t bits, is_float;
  };
  for (const Real& r : {Real{kSource, 32, 1}, Real{"ptx/RegionTest.ptx", 24, 0}}) {
    SCOPED_TRACE(r.path);
    std::int32_t is_float = -1, pan_depth = -1;
    EXPECT_EQ(read(testing::plain_bytes(testing::read_file(testing::fixture(r.path))), is_float,
                   pan_depth),
              r.bits);
    EXPECT_EQ(is_float, r.is_float);
  }
}

// The clip-gain list that the clip attribute step appends to, the playlist serial list that the
// alternate playlist step appends to, the fade list that the fade step appends to and the folder
// tree that the routing folder editor fills: each the count 0 alone in a block of type 1, as the
// public-domain session holds them, between the neighbours it holds them between (the gain list
// right after the timecode setup, the fade list right before the clip list, the folder tree right
// before the 0x2107) and listed by itself in the index.
TEST(emptysessions, every_template_holds_the_empty_clip_gain_playlist_serial_and_fade_lists) {
  struct List {
    std::int32_t ctype;
    Bytes bytes;
    std::int32_t before, after;
  };
  const List lists[] = {{0x2637, Bytes("Z\x01\0\x06\0\0\0\x37\x26\0\0\0\0", 13), 0x204d, 0x262c},
                        {0x202d, Bytes("Z\x01\0\x06\0\0\0\x2d\x20\0\0\0\0", 13), 0x2072, 0x202e},
                        {0x2630, Bytes("Z\x01\0\x06\0\0\0\x30\x26\0\0\0\0", 13), 0x2504, 0x262e},
                        {0x210c, Bytes("Z\x01\0\x06\0\0\0\x0c\x21\0\0\0\0", 13), 0x2604, 0x2107}};
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, shipped(rate), plain);
    IndexModel model;
    std::string reason;
    ASSERT_TRUE(index_model(tree, model, reason)) << reason;
    for (const List& l : lists) {
      SCOPED_TRACE(l.ctype);
      const Node* block = tree.find_top_level(l.ctype);
      EXPECT_EQ(ptxtree::serialize_block(*block), l.bytes);
      const auto at = static_cast<std::size_t>(
          std::find(tree.parts.begin(), tree.parts.end(), block) - tree.parts.begin());
      ASSERT_TRUE(at > 0 && at + 1 < tree.parts.size());
      EXPECT_EQ(tree.parts[at - 1]->ctype, l.before);
      EXPECT_EQ(tree.parts[at + 1]->ctype, l.after);
      std::size_t naming = 0;
      for (const IndexEntry& e : model)
        naming += e.steps.size() == 1 && e.steps[0].ctype == static_cast<std::uint32_t>(l.ctype) &&
                  e.steps[0].text == Bytes(5, '\0') && ptxtree::one_block_records(e).size() == 1 &&
                  ptxtree::one_block_records(e)[0] == block;
      EXPECT_EQ(naming, 1u);
    }
  }
}

// The folder lists the session folder step finds and rewrites, each once, in the template's own
// folder; the I/O settings file of the rate block named as the folders are, the Mac way.
TEST(emptysessions, every_template_names_its_folders_the_mac_way) {
  using Paths = std::vector<std::pair<std::int32_t, Bytes>>;
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    const std::string name = session_template_name(rate);
    const std::string folder = "Macintosh HD\\Users\\Shared\\" + name.substr(0, name.size() - 4);
    EXPECT_EQ(sessionpaths::session_folder_paths(shipped(rate), {"Macintosh HD"}),
              (Paths{{0x2067, folder + "\\SessionTemplates"},
                     {0x204b, folder + "\\Bounced Files"}}));
    EXPECT_TRUE(sessionpaths::session_folder_paths(shipped(rate), {}).empty());
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, shipped(rate), plain);
    const std::string_view data = tree.find_top_level(0x1028)->parts[0]->data.view();
    const Bytes run(data.data(), data.size());
    Bytes io_file = testing::le32(6);
    for (const Bytes& part : sessionpaths::io_settings_file(false)) io_file += testing::pt(part);
    EXPECT_EQ(run.find(io_file), 12u);
    EXPECT_EQ(run.find(":\\"), Bytes::npos);
  }
}

TEST(emptysessions, the_blocks_later_steps_rewrite_are_in_their_taught_forms) {
  const Bytes stored = shipped(48000);
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  // Pan Depth: a 118-byte run whose byte 109 is 2 (-3.0 dB).
  const Node* rate = tree.find_top_level(0x1028);
  ASSERT_FALSE(rate->parts[0]->is_block());
  ASSERT_EQ(rate->parts[0]->data.size(), 118u);
  EXPECT_EQ(rate->parts[0]->data[109], 2);
  // Timecode: one run of two halves of 11-byte texts, 30 frames from 0 (rate code 7 in both).
  const Node* timecode = tree.find_top_level(0x204d);
  ASSERT_EQ(timecode->parts.size(), 1u);
  const Bytes& tc = timecode->parts[0]->data;
  ASSERT_EQ(tc.size(), 67u);
  EXPECT_EQ(tc.substr(29, 11), "24:00:00:00");
  EXPECT_EQ(compat::read_u32_le(tc.data()), 7u);
  EXPECT_EQ(compat::read_u32_le(tc.data() + 40), 7u);
  // Color coding: a 0x2011 and a run of at least 3 bytes, codes of the enum.
  const Node* colors = tree.find_top_level(0x20a2);
  ASSERT_EQ(colors->parts.size(), 2u);
  EXPECT_EQ(colors->parts[0]->ctype, 0x2011);
  ASSERT_GE(colors->parts[1]->data.size(), 3u);
  EXPECT_LE(colors->parts[1]->data[0], 7);
  EXPECT_LE(colors->parts[1]->data[2], 7);
  // The file list and the I/O setup in layouts of a later Pro Tools (two path trees, two path
  // lists), under the block type that version gives them.
  EXPECT_EQ(tree.find_top_level(0x1004)->btype, 3);
  EXPECT_EQ(ptxtree::children_with_id(*tree.find_top_level(0x1004), 0x103a).size(), 2u);
  EXPECT_EQ(tree.find_top_level(0x1022)->btype, 3);
  // The selection: the public-domain session's 0x2011, then the 108-byte run holding 5 at +48
  // that the first track added sets to -1.
  const Node* selection = tree.find_top_level(0x201f);
  ASSERT_EQ(selection->parts.size(), 2u);
  EXPECT_EQ(selection->parts[0]->ctype, 0x2011);
  ASSERT_EQ(selection->parts[1]->data.size(), 108u);
  EXPECT_EQ(compat::read_u32_le(selection->parts[1]->data.data() + 48), 5u);
  // The empty memory location list and the marker flag of no marker.
  EXPECT_EQ(tree.find_top_level(0x2030)->parts[0]->data, Bytes(12, '\0'));
  const Node* names = tree.find_top_level(0x2519);
  const std::vector<Node*> marks = ptxtree::children_with_id(*names, 0x251b);
  ASSERT_EQ(marks.size(), 1u);
  ASSERT_EQ(marks[0]->parts.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(marks[0]->parts[i]->parts.size(), 1u);
    const Bytes& run = marks[0]->parts[i]->parts[0]->data;
    ASSERT_EQ(run.size(), 11u);
    EXPECT_EQ(run[0], static_cast<char>(i));
    EXPECT_EQ(run[6], 0);
  }
  // The index: the seven entries that hang off the last track's number (none yet).
  IndexModel model;
  std::string reason;
  ASSERT_TRUE(index_model(tree, model, reason)) << reason;
  std::size_t hanging = 0;
  for (const IndexEntry& e : model)
    hanging += e.steps.size() >= 2 && e.steps[0].ctype == 0x2519 &&
               e.steps[0].text == Bytes("\x01\0\0\0\0", 5);
  EXPECT_EQ(hanging, 7u);
}

// The plug-in type list that the ARA records step and the Elastic Audio step append to, and the
// ARA document holder that the ARA records step fills in, each with its own index entry.
TEST(emptysessions, every_template_holds_the_empty_type_list_and_ara_document) {
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    const Bytes stored = shipped(rate);
    EXPECT_EQ(testing::failure_of([&] { addara::check_session(stored); }), "no failure");
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, stored, plain);
    const Node* types = tree.find_top_level(0x1018);
    EXPECT_EQ(ptxtree::serialize_block(*types), Bytes("Z\x01\0\x06\0\0\0\x18\x10\0\0\0\0", 13));
    const Node* document = tree.find_top_level(0x4820);
    EXPECT_EQ(ptxtree::serialize_block(*document),
              Bytes("Z\x01\0\x1a\0\0\0\x20\x48", 9) + Bytes(24, '\0'));
    IndexModel model;
    std::string reason;
    ASSERT_TRUE(index_model(tree, model, reason)) << reason;
    for (const Node* block : {types, document}) {
      std::size_t naming = 0;
      for (const IndexEntry& e : model)
        naming += e.steps.size() == 1 && e.steps[0].text == Bytes(5, '\0') &&
                  e.records.size() == 1 && ptxtree::one_block_records(e).size() == 1 &&
                  ptxtree::one_block_records(e)[0] == block;
      EXPECT_EQ(naming, 1u) << block->ctype;
    }
  }
}

// Every top-level block of the public-domain session stands in each template in that session's
// order, its ARA documents 0x4702 excepted (the empty holder 0x4820 follows the type list
// instead); those the templates do not write themselves, the version record 0x0003 among them,
// are byte for byte that session's.
TEST(emptysessions, every_template_holds_the_public_domain_sessions_blocks_in_its_order) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  Tree source;
  Bytes source_plain;
  ptxtree::load_proven(source, testing::read_file(testing::fixture(kSource)), source_plain);
  std::vector<std::int32_t> want;
  for (const Node* top : source.parts) {
    if (!top->is_block() || top->ctype < 0 || top->ctype == 0x4702) continue;
    want.push_back(top->ctype);
    if (top->ctype == 0x1018) want.push_back(0x4820);
  }
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, shipped(rate), plain);
    std::vector<std::int32_t> got;
    for (const Node* top : tree.parts)
      if (top->is_block() && top->ctype >= 0) got.push_back(top->ctype);
    EXPECT_EQ(got, want);
    for (std::int32_t id : {0x0003, 0x2016, 0x4400, 0x2716}) {
      SCOPED_TRACE(id);
      EXPECT_TRUE(ptxtree::serialize_block(*tree.find_top_level(id)) ==
                  ptxtree::serialize_block(*source.find_top_level(id)));
    }
    // The name list ends, as the source's does, in its 0x4422 (holding its 0x4421) and 0x4420,
    // before the marker flags 0x251b.
    const Parts& names = tree.find_top_level(0x2519)->parts;
    const Parts& source_names = source.find_top_level(0x2519)->parts;
    ASSERT_GE(names.size(), 4u);
    ASSERT_GE(source_names.size(), 2u);
    EXPECT_EQ(names[names.size() - 4]->ctype, 0x2716);
    EXPECT_TRUE(ptxtree::serialize_block(*names[names.size() - 3]) ==
                ptxtree::serialize_block(*source_names[source_names.size() - 2]));
    EXPECT_TRUE(ptxtree::serialize_block(*names[names.size() - 2]) ==
                ptxtree::serialize_block(*source_names[source_names.size() - 1]));
    EXPECT_EQ(names.back()->ctype, 0x251b);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], 0x0003);
  }
}

// The output settings 0x2033 are the source's, but for the ids they name and the places beside
// them: the source's output path and main output bus, which the template holds nowhere, become
// the template's output path "Out 1-2", every new track's main output, as its I/O setup reads
// it; the source's two places (its main output bus's) become that path's place among the
// session's paths, the place a new track's main output names beside the id. The other places
// stay unused.
TEST(emptysessions, the_output_settings_name_the_templates_output_path) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  Tree source;
  Bytes source_plain;
  ptxtree::load_proven(source, testing::read_file(testing::fixture(kSource)), source_plain);
  const Bytes source_settings = ptxtree::serialize_block(*source.find_top_level(0x2033));
  const Bytes kind("\x2a\0\0\0", 4);
  for (std::uint32_t rate : kSessionRates) {
    SCOPED_TRACE(rate);
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, shipped(rate), plain);
    Bytes output;
    std::int32_t place = -1;
    for (const IoPathName& p : sessread::io_path_names(tree))
      if (p.name == "Out 1-2" && output.empty()) {
        output = p.id;
        place = p.ordinal;
      }
    ASSERT_EQ(output.size(), 12u);
    EXPECT_EQ(place, 3);  // after "In 1-2", "In 1" and "In 2"
    const Bytes settings = ptxtree::serialize_block(*tree.find_top_level(0x2033));
    ASSERT_EQ(settings.size(), source_settings.size());
    // The list of places: a count of 11 at +39 of the block, then as many 16-bit places.
    constexpr std::size_t kPlaces = 39;
    ASSERT_EQ(compat::read_u32_le(settings.data() + kPlaces), 11u);
    std::vector<std::uint32_t> places, source_places;
    for (std::size_t slot = 0; slot < 11; ++slot) {
      places.push_back(compat::struct_unpack_u16_le(settings, kPlaces + 4 + 2 * slot));
      source_places.push_back(compat::struct_unpack_u16_le(source_settings, kPlaces + 4 + 2 * slot));
    }
    std::vector<std::uint32_t> want(11, 0xffff);
    want[0] = want[1] = static_cast<std::uint32_t>(place);
    EXPECT_EQ(places, want);
    want[0] = want[1] = 1;  // the source's main output bus, which its tracks name at place 1
    EXPECT_EQ(source_places, want);
    std::size_t named = 0;
    for (std::size_t at = 0; at < settings.size(); ++at) {
      if (at >= kPlaces + 4 && at < kPlaces + 4 + 2 * 11) continue;
      if (source_settings.compare(at, 4, kind) == 0 && at + 12 <= settings.size()) {
        EXPECT_EQ(compat::hex(settings.substr(at, 12)), compat::hex(output)) << at;
        ++named;
        at += 11;
        continue;
      }
      EXPECT_EQ(settings[at], source_settings[at]) << at;
    }
    EXPECT_EQ(named, 6u);
  }
}

TEST(emptysessions, the_generator_refuses_a_rate_that_is_not_a_session_rate) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string source = testing::read_file(testing::fixture(kSource));
  try {
    empty_sessions_gen::generate(source, 50000);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "50000 is not a session rate");
  }
}

}  // namespace
}  // namespace korrin
