// REAPER's ARA data: the <ARA and <ARASRC blocks found in the project, the base64 text decoded,
// the Melodyne archive file's stream, and the raw archive read, renamed and written back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "support/ara_forms.h"
#include "support/session_builder.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

using testing::failure_of;

constexpr std::string_view kMel = "com.celemony.ara.chunk.13";
constexpr std::string_view kSl = "com.Steinberg.SpectraLayers.aradocumentarchive.version2";

class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) { sysutil::set_env(name, value); }
  ~Env() { sysutil::unset_env(name_); }

 private:
  const char* name_;
};

std::string model_of(const std::string& project) {
  std::string model;
  std::string error;
  EXPECT_TRUE(rpp2mm(project, model, error, false)) << error;
  return model;
}

struct Archive {
  Bytes bytes;
  AraProperties properties;
};
Archive read_project(const std::string& project, bool spectralayers) {
  Archive a;
  a.properties["STALE"] = "x";
  a.bytes = "stale";
  item_ara_archive(model_of(project), spectralayers, a.bytes, a.properties);
  return a;
}

const Bytes kMelodyneFile =
    Bytes("GNBKVAi", 7) + Bytes(13, '\0') + "stream!";  // 27 bytes: no padding

TEST(aralib, each_maker_is_found_by_its_own_call_with_its_source_properties) {
  const std::string mel = testing::ara_project(
      kMel, kMelodyneFile, {{"{abc-1}", "/a/b one.wav"}, {"src", "first"}, {"Src", "second"}});
  // A project carrying both: the SpectraLayers blocks inserted before the track.
  std::string both = mel;
  const std::string sl_blocks = "  <ARA " + std::string(kSl) +
                                "\n    <BIN\n      c3BlY3RyYQ==\n    >\n  >\n  <ARASRC " +
                                std::string(kSl) + "\n    /x/voice.wav 1\n  >\n";
  both.insert(both.find("  <TRACK"), sl_blocks);

  const Archive m = read_project(both, false);
  EXPECT_EQ(m.bytes, kMelodyneFile);
  EXPECT_EQ(m.properties, (AraProperties{{"{ABC-1}", "/a/b one.wav"}, {"SRC", "second"}}));
  const Archive s = read_project(both, true);
  EXPECT_EQ(s.bytes, "spectra");
  EXPECT_EQ(s.properties, (AraProperties{{"/X/VOICE.WAV", "1"}}));
  // Only the Melodyne blocks: no SpectraLayers archive.
  const Archive none = read_project(mel, true);
  EXPECT_EQ(none.bytes, "");
  EXPECT_TRUE(none.properties.empty());
}

TEST(aralib, projects_that_hold_no_single_archive_give_nothing) {
  const std::string good = testing::ara_project(kMel, kMelodyneFile, {{"K", "v"}});
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return text;
  };
  const std::string ara_block =
      good.substr(good.find("  <ARA "), good.find("  <ARASRC") - good.find("  <ARA "));
  const std::string src_block =
      good.substr(good.find("  <ARASRC"), good.find("  <TRACK") - good.find("  <ARASRC"));
  struct Case {
    const char* name;
    std::string project;
  };
  const Case cases[] = {
      {"two <ARA blocks", with("  <TRACK", ara_block + "  <TRACK")},
      {"two <ARASRC blocks", with("  <TRACK", src_block + "  <TRACK")},
      {"no <ARASRC block", with(src_block, "")},
      {"two <BIN blocks",
       with("    >\n  >\n  <ARASRC", "    >\n    <BIN\n      AAAA\n    >\n  >\n  <ARASRC")},
      {"the other maker's identifier", with("<ARA com.celemony", "<ARA com.Steinberg")},
      {"nested below a track",
       with(ara_block + src_block + "  <TRACK\n", "  <TRACK\n" + ara_block + src_block)},
      {"stops one character into a group",
       with("    >\n  >\n  <ARASRC", "      Q\n    >\n  >\n  <ARASRC")},
      {"a byte from 0x80 on",
       with("    >\n  >\n  <ARASRC", "      \xc3\xa9\n    >\n  >\n  <ARASRC")},
      {"no GNBKVAi", with("R05CS1ZBaQ", "R05CS1ZBAQ")},
  };
  EXPECT_EQ(read_project(good, false).bytes, kMelodyneFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Archive a = read_project(c.project, false);
    EXPECT_EQ(a.bytes, "");
    EXPECT_TRUE(a.properties.empty());
  }
}

TEST(aralib, base64_over_many_lines_with_stray_characters_and_groups_cut_short) {
  auto project = [](const std::string& bin_lines) {
    return "<REAPER_PROJECT 0.1 \"7.0\" 1\n  <ARA " + std::string(kSl) + "\n    <BIN\n" +
           bin_lines + "    >\n  >\n  <ARASRC " + std::string(kSl) + "\n  >\n>\n";
  };
  struct Case {
    const char* lines;
    Bytes decoded;
  };
  const Case cases[] = {
      {"      c3Bl\n      Y3Ry\n      YQ==\n", "spectra"},
      {"      c3-B_l\n      Y3Ry-YQ\n      ==\n", "spectra"},
      {"      YQ==trailing ignored\n", "a"},
      {"      =YQ=-=\n", "a"},
      {"      c3BlY\n", ""},    // one character into a group
      {"      c3BlY3\n", ""},   // two
      {"      c3BlY3R\n", ""},  // three
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(read_project(project(c.lines), true).bytes, c.decoded);
  }
}

TEST(aralib, the_switches_turn_the_makers_off_only_at_0) {
  std::string both = testing::ara_project(kMel, kMelodyneFile, {});
  const std::string sl = testing::ara_project(kSl, "data", {});
  both.insert(both.find("  <TRACK"),
              sl.substr(sl.find("  <ARA "), sl.find("  <TRACK") - sl.find("  <ARA ")));
  {
    Env off("FALTRIX_ARA", "0");
    EXPECT_EQ(read_project(both, false).bytes, "");
    EXPECT_EQ(read_project(both, true).bytes, "");
  }
  {
    Env other("FALTRIX_ARA", "00");
    Env sl_off("FALTRIX_ARASL", "0");
    EXPECT_EQ(read_project(both, false).bytes, kMelodyneFile);
    EXPECT_EQ(read_project(both, true).bytes, "");
  }
  EXPECT_EQ(read_project(both, true).bytes, "data");
}

TEST(aralib, a_model_that_does_not_render_gives_nothing) {
  Bytes archive = "x";
  AraProperties properties{{"A", "b"}};
  item_ara_archive("<QUORVEL_MM\nMM_VERSION 999\n>\n", false, archive, properties);
  EXPECT_EQ(archive, "");
  EXPECT_TRUE(properties.empty());
}

TEST(aralib, the_stream_of_a_melodyne_archive_file) {
  std::string_view stream;
  const Bytes file = testing::melodyne_file("raw");
  ASSERT_TRUE(melodyne_stream(file, stream));
  EXPECT_EQ(compat::zlib_decompress(stream), "raw");
  // Cut at the end of the file; bytes 7 to 15 not looked at.
  const Bytes cut =
      Bytes("GNBKVAi", 7) + "anything" + Bytes(1, '\0') + compat::pack_u32_le(99) + "abc";
  ASSERT_TRUE(melodyne_stream(cut, stream));
  EXPECT_EQ(stream, "abc");
  EXPECT_FALSE(melodyne_stream(cut.substr(0, 19), stream));
  EXPECT_FALSE(melodyne_stream("GNBKVAI" + cut.substr(7), stream));
}

// ---------------------------------------------------------------------------------------------
// The raw archive.

TEST(aralib, an_archive_without_records_is_all_head_and_writes_back_the_same) {
  testing::AraArchiveForm form;
  form.classes = {"GNString"};
  form.object_classes = {0, 0};
  const Bytes raw = testing::raw_archive(form);
  const AraArchive archive = read_ara_archive(raw);
  EXPECT_EQ(archive.head, raw);
  EXPECT_EQ(archive.classes, (std::vector<Bytes>{"GNString"}));
  EXPECT_TRUE(archive.records.empty());
  std::vector<AraRenameCount> counts = {{"x", "y", 3}};
  EXPECT_EQ(read_ara_objects(raw, {}, {}, counts), raw);
  EXPECT_TRUE(counts.empty());
}

TEST(aralib, records_read_with_their_objects_and_classes) {
  const testing::AraArchiveForm form = testing::melodyne_form({"S1"}, {{0, "M1"}});
  const Bytes raw = testing::raw_archive(form);
  const AraArchive archive = read_ara_archive(raw);
  ASSERT_EQ(archive.records.size(), 4u);
  EXPECT_EQ(archive.classes,
            (std::vector<Bytes>{"GNString", "MUAraAudioSource", "MUAraAudioModification"}));
  EXPECT_EQ(archive.records[1].object, 1u);
  EXPECT_EQ(archive.records[1].class_number, 1u);
  EXPECT_EQ(archive.records[1].part_one, testing::source_part_one(0));
  EXPECT_EQ(archive.records[1].part_two, "source body");
  EXPECT_EQ(archive.records[2].part_two, testing::string_part_two("M1"));
  EXPECT_EQ(archive.records[3].class_number, 2u);
}

TEST(aralib, renames_change_only_the_string_objects_they_name) {
  const testing::AraArchiveForm form =
      testing::melodyne_form({"SRC-A", "SRC-B"}, {{0, "MOD-A"}, {0, "MOD-B"}});
  const Bytes raw = testing::raw_archive(form);

  std::vector<AraRenameCount> counts;
  EXPECT_EQ(read_ara_objects(raw, {{"nothing", "x"}}, {{"none", "y"}}, counts), raw);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].count, 0u);
  EXPECT_EQ(counts[1].count, 0u);

  const Bytes out =
      read_ara_objects(raw, {{"SRC-A", "a-new-and-longer-id"}, {"SRC-A", "second pair never used"}},
                       {{"MOD-B", "m"}, {"MOD-A", ""}}, counts);
  testing::AraArchiveForm expected = form;
  expected.records[0].part_two = testing::string_part_two("a-new-and-longer-id");
  expected.records[4].part_two = testing::string_part_two("");
  expected.records[6].part_two = testing::string_part_two("m");
  EXPECT_EQ(out, testing::raw_archive(expected));
  ASSERT_EQ(counts.size(), 4u);
  const std::string got = counts[0].kind + counts[0].old_id + std::to_string(counts[0].count) +
                          "," + counts[1].kind + counts[1].old_id +
                          std::to_string(counts[1].count) + "," + counts[2].kind +
                          counts[2].old_id + std::to_string(counts[2].count) + "," +
                          counts[3].kind + counts[3].old_id + std::to_string(counts[3].count);
  EXPECT_EQ(got, "srcSRC-A1,srcSRC-A1,modMOD-B1,modMOD-A1");

  // An empty id (n = 0 and a part two of exactly 20 bytes) is matched by an empty old id.
  testing::AraArchiveForm empty = testing::melodyne_form({"x"}, {});
  empty.records[0].part_two = "twelve bytes" + Bytes(8, '\0');
  const Bytes renamed = read_ara_objects(testing::raw_archive(empty), {{"", "new"}}, {}, counts);
  empty.records[0].part_two = testing::string_part_two("new");
  EXPECT_EQ(renamed, testing::raw_archive(empty));
}

TEST(aralib, archives_that_do_not_read_are_refused_with_their_texts) {
  using Form = testing::AraArchiveForm;
  auto changed = [](const std::function<void(Form&)>& change) {
    Form f = testing::melodyne_form({"S"}, {{0, "M"}});
    change(f);
    return testing::raw_archive(f);
  };
  const Bytes good = testing::raw_archive(testing::melodyne_form({"S"}, {{0, "M"}}));
  struct Case {
    const char* name;
    Bytes raw;
    const char* failure;
  };
  const Case cases[] = {
      {"empty", "", "Crash: struct.error: unpack requires a buffer of 4 bytes"},
      {"cut inside the head", good.substr(0, 30),
       "Crash: struct.error: unpack requires a buffer of 4 bytes"},
      {"a skipped string past the end", compat::pack_u32_le(1) + compat::pack_u32_le(1000),
       "Crash: struct.error: unpack requires a buffer of 4 bytes"},
      {"a field entry's byte past the end",
       changed([](Form& f) { f.records.clear(); }).substr(0, 4 + 8 + 4 + 12 + 4 + 4 + 8),
       "Crash: IndexError: index out of range"},
      {"a record object with no class entry", changed([](Form& f) { f.object_classes.pop_back(); }),
       "Crash: IndexError: list index out of range"},
      {"a byte left over", good + "x", "Refuse: REAPER's ARA archive does not parse to its end"},
      {"a byte missing", good.substr(0, good.size() - 1),
       "Refuse: REAPER's ARA archive does not parse to its end"},
      {"a class number outside the table", changed([](Form& f) { f.object_classes[0] = 7; }),
       "Crash: IndexError: list index out of range"},
      {"a source's part one too short", changed([](Form& f) { f.records[1].part_one.resize(61); }),
       "Refuse: a MUAraAudioSource record of 61 bytes, not the form read"},
      {"a modification naming no object",
       changed([](Form& f) { f.records[3].part_one = testing::modification_part_one(9); }),
       "Refuse: a MUAraAudioModification names no object (9)"},
      {"a reference of 2^32", changed([](Form& f) {
         f.records[1].part_one = testing::source_part_one(std::uint64_t{1} << 32);
       }),
       "Refuse: a MUAraAudioSource names no object (4294967296)"},
      {"a modification naming a source",
       changed([](Form& f) { f.records[3].part_one = testing::modification_part_one(1); }),
       "Refuse: a MUAraAudioModification's id is not a string"},
      {"the two string lengths differ", changed([](Form& f) { f.records[0].part_two[16] = 9; }),
       "Refuse: a MUAraAudioSource's id is not a string"},
      {"a string longer than its count", changed([](Form& f) { f.records[2].part_two += "x"; }),
       "Refuse: a MUAraAudioModification's id is not a string"},
      {"a string shorter than 20 bytes",
       changed([](Form& f) { f.records[0].part_two = "twelve bytes"; }),
       "Refuse: a MUAraAudioSource's id is not a string"},
      // A first part longer than its record would take the next records' bytes into this one.
      {"part one past its total", changed([](Form& f) {
         f.records[0].lengths_given = true;
         f.records[0].total = 4;
         f.records[0].one_length = 1;
       }),
       "Refuse: REAPER's ARA archive: a record's first part (1 bytes) runs past its total (4 "
       "bytes)"},
      {"a total below 4", changed([](Form& f) {
         f.records[3].lengths_given = true;
         f.records[3].total = 2;
         f.records[3].one_length = 0;
       }),
       "Refuse: REAPER's ARA archive: a record's first part (0 bytes) runs past its total (2 "
       "bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AraRenameCount> counts;
    EXPECT_EQ(failure_of([&] {
                read_ara_objects(c.raw, {{"S", "T"}}, {{"M", "N"}}, counts);
              }),
              c.failure);
  }
}

TEST(aralib, the_cursor_reads_little_endian_and_stops_at_the_end) {
  const Bytes bytes("\x01\x02\x03\x04\x05", 5);
  AraCursor cursor{bytes, 0};
  EXPECT_EQ(ara_u32(cursor), 0x04030201u);
  EXPECT_EQ(cursor.position, 4u);
  EXPECT_EQ(failure_of([&] { ara_u32(cursor); }),
            "Crash: struct.error: unpack requires a buffer of 4 bytes");
  cursor.position = 100;
  EXPECT_EQ(failure_of([&] { ara_u32(cursor); }),
            "Crash: struct.error: unpack requires a buffer of 4 bytes");
}

}  // namespace
}  // namespace korrin
