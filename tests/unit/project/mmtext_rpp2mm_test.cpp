// The writer of the middle model: every real project back byte for byte through the model,
// the model of a small project in full, the refusals of projects the model could not tell
// apart, the group conversion and the Pro Tools blocks mode.
#include "project/ptx_mmtext_rpp2mm.h"

#include <array>
#include <filesystem>

#include <gtest/gtest.h>

#include "project/ptx_mmtext_core.h"
#include "support/support.h"

namespace korrin {
namespace {

// The model of the project, or "ERROR: " and the message (the model text then untouched).
std::string model_of(std::string_view project, bool protools = false) {
  std::string model = "untouched";
  std::string error;
  if (!rpp2mm(project, model, error, protools)) {
    EXPECT_EQ(model, "untouched");
    return "ERROR: " + error;
  }
  return model;
}

std::string back_of(std::string_view model, std::vector<std::string>* notes = nullptr) {
  std::string rpp;
  std::string error;
  std::vector<std::string> scratch;
  if (!mmtext::mm2rpp_core(model, rpp, error, notes ? *notes : scratch)) return "ERROR: " + error;
  return rpp;
}

// Projects the model refuses, by file name, with the refusal and why it is right; none of the
// real projects is refused.
struct Refused {
  const char* file;
  const char* error;
  const char* why;
};
constexpr std::array<Refused, 0> kRefusedFixtures{};

TEST(mmtext_rpp2mm, real_projects_come_back_byte_for_byte) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  std::size_t converted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixtures_dir() / "rpp")) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string project = testing::read_file(entry.path());
    std::string model;
    std::string error;
    const bool ok = rpp2mm(project, model, error, false);
    const Refused* refused = nullptr;
    for (const Refused& r : kRefusedFixtures)
      if (name == r.file) refused = &r;
    if (refused) {
      EXPECT_FALSE(ok) << refused->why;
      EXPECT_EQ(error, refused->error);
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(model.substr(0, model.find('\n') + 1).find("<QUORVEL_MM"), 0u);
    std::string rpp;
    ASSERT_TRUE(mm2rpp(model, rpp, error, nullptr)) << error;
    EXPECT_TRUE(rpp == project) << "the project does not come back byte for byte";
    // A model is not taken for a project.
    std::string again;
    EXPECT_FALSE(rpp2mm(model, again, error, false));
    EXPECT_EQ(error,
              "the project already holds a middle-model line (<QUORVEL_MM), so it cannot be "
              "told apart");
    EXPECT_EQ(testing::read_file(entry.path()), project);  // the file is only read
    ++converted;
  }
  EXPECT_GE(converted, 25u);
}

TEST(mmtext_rpp2mm, two_tracks) {
  // A root holding a RIPPLE line, a SAMPLERATE line, two master lines, the two MARKER lines of
  // a region from 0 to 8, two tracks (the first with one item of one take and no fixed lanes,
  // the second holding only its NAME line) and an <EXTENSIONS block.
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/x64\" 1700000000\n"
      "  RIPPLE 0\n"
      "  SAMPLERATE 48000 0 0\n"
      "  MASTER_NCH 2 2\n"
      "  MASTER_VOLUME 1 0 -1 -1 1\n"
      "  MARKER 1 0 \"Verse\" 1 0 1 R\n"
      "  MARKER 1 8 \"\" 1\n"
      "  <TRACK {00000001-0000-4000-8000-000000000001}\n"
      "    NAME a\n"
      "    <ITEM\n"
      "      POSITION 0\n"
      "      LENGTH 8\n"
      "      NAME x.wav\n"
      "      <SOURCE WAVE\n"
      "        FILE \"x.wav\"\n"
      "      >\n"
      "    >\n"
      "  >\n"
      "  <TRACK {00000002-0000-4000-8000-000000000002}\n"
      "    NAME b\n"
      "  >\n"
      "  <EXTENSIONS\n"
      "  >\n"
      ">\n";
  const std::string model =
      "<QUORVEL_MM\n"
      "  MM_VERSION 82\n"
      "  <CORE\n"
      "    <FLAVOR REAPER\n"
      "      ROOT 0.1 \"7.0/x64\" 1700000000\n"
      "      ORDER reaper=1 core=1 master=2 region=2 core=2 section=1\n"
      "      RIPPLE 0\n"
      "    >\n"
      "    SAMPLERATE rate_hz=48000 use_rate=0 _3=0\n"
      "    <MASTER\n"
      "      MASTER_NCH channels=2 _2=2\n"
      "      MASTER_VOLUME volume_db=0 pan=0 _3=-1 pan_l=-1 pan_r=1\n"
      "    >\n"
      "    <REGION\n"
      "      REGION 1 0 8 \"Verse\" 1 none 1 R\n"
      "    >\n"
      "    <TRACK {00000001-0000-4000-8000-000000000001}\n"
      "      <FLAVOR REAPER\n"
      "        ORDER core=1 lane=1\n"
      "      >\n"
      "      NAME a\n"
      "      <LANES\n"
      "        <LANE 0\n"
      "          <ITEM\n"
      "            <FLAVOR REAPER\n"
      "              ORDER core=2 take=2\n"
      "            >\n"
      "            POSITION seconds=0\n"
      "            LENGTH seconds=8\n"
      "            <TAKE\n"
      "              <FLAVOR REAPER\n"
      "                NO_TAKE_LINE\n"
      "                ORDER core=2\n"
      "              >\n"
      "              NAME x.wav\n"
      "              <SOURCE WAVE\n"
      "                FILE \"x.wav\"\n"
      "              >\n"
      "            >\n"
      "          >\n"
      "        >\n"
      "      >\n"
      "    >\n"
      "    <TRACK {00000002-0000-4000-8000-000000000002}\n"
      "      NAME b\n"
      "    >\n"
      "  >\n"
      "  <SECTION REAPER\n"
      "    <EXTENSIONS\n"
      "    >\n"
      "  >\n"
      ">\n";
  EXPECT_EQ(model_of(project), model);
  EXPECT_EQ(back_of(model), project);
}

TEST(mmtext_rpp2mm, root_line_and_version_line) {
  // Blank lines before the root and a byte-order mark before its tag stay before the model's
  // root line, and the version line follows the root line; CR LF on the root line ends every
  // added line.
  EXPECT_EQ(model_of("\n\t\r\n<REAPER_PROJECT 0.1\r\n>\r\n"),
            "\n\t\r\n<QUORVEL_MM\r\n  MM_VERSION 82\r\n  <CORE\r\n    <FLAVOR REAPER\r\n"
            "      ROOT 0.1\r\n      ORDER\r\n    >\r\n  >\r\n>\r\n");
  const std::string marked = "\xEF\xBB\xBF<REAPER_PROJECT 0.1\n  RIPPLE 0\n>";
  const std::string model = model_of(marked);
  EXPECT_EQ(model,
            "\xEF\xBB\xBF<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n"
            "      ROOT 0.1\n      ORDER reaper=1\n      RIPPLE 0\n    >\n  >\n>");
  EXPECT_EQ(back_of(model), marked);
}

TEST(mmtext_rpp2mm, lines_after_the_root_come_back) {
  // Lines after the root's closing line stand unchanged after the model's root, their values
  // in the model's forms like any other; a track colour there that ends the file without a
  // line end keeps REAPER's number, and both forms come back byte for byte.
  for (const std::string tail : {"", "\n", "\r\n"}) {
    SCOPED_TRACE(tail.size());
    const std::string project = "<REAPER_PROJECT 0.1\n>\n<TRACK\n    PEAKCOL 1657" + tail;
    const std::string model = model_of(project);
    ASSERT_EQ(model.find("ERROR"), std::string::npos) << model;
    EXPECT_EQ(model.substr(model.rfind(">\n") + 2),
              tail.empty() ? "<TRACK\n    PEAKCOL 1657"
                           : "<TRACK\n    PEAKCOL none" + tail + "    PEAKCOL_UNSET 1657" + tail);
    EXPECT_EQ(back_of(model), project);
  }
}

TEST(mmtext_rpp2mm, refusals) {
  const auto project = [](std::string_view body) {
    return "<REAPER_PROJECT 0.1\n" + std::string(body) + ">\n";
  };
  const std::string guid = "{00000001-0000-4000-8000-000000000001}";
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"a <PROTOOLS block", project("  <TRACK\n    <PROTOOLS\n    >\n  >\n"),
       "the project holds a <PROTOOLS block, the Pro Tools side's own, so it cannot be told "
       "apart"},
      {"a <PROTOOLS_SECTION block, even after the root", project("") + "<PROTOOLS_SECTION\n>\n",
       "the project holds a <PROTOOLS_SECTION block, the Pro Tools side's own, so it cannot be "
       "told apart"},
      {"a model", "<QUORVEL_MM\n  MM_VERSION 82\n>\n",
       "the project already holds a middle-model line (<QUORVEL_MM), so it cannot be told apart"},
      {"the empty text", "", "not a REAPER project (no <REAPER_PROJECT line first)"},
      {"a track first", "<TRACK\n>\n<REAPER_PROJECT\n>\n",
       "not a REAPER project (no <REAPER_PROJECT line first)"},
      {"only the root line", "<REAPER_PROJECT 0.1", "the project ends on its first line"},
      {"a root line ending in CR", "<REAPER_PROJECT 0.1\r", "the project ends on its first line"},
      {"a root never closed", "<REAPER_PROJECT\n  <TRACK\n  >\n",
       "the project's root block is never closed"},
      {"a VST_WRAPPER line", project("  VST_WRAPPER id=1\n"),
       "the project already holds a middle-model line (VST_WRAPPER), so it cannot be told apart"},
      {"a VST3_CONTROLLER line", project("  <TRACK\n    VST3_CONTROLLER bytes=0\n  >\n"),
       "the project already holds a middle-model line (VST3_CONTROLLER), so it cannot be told "
       "apart"},
      {"an MM_VERSION line", project("  MM_VERSION 82\n"),
       "the project already holds a middle-model line (MM_VERSION), so it cannot be told apart"},
      {"a width line", project("  <TRACK\n    GROUP_FLAGS_HIGH_WIDTH 2\n  >\n"),
       "the project already holds a middle-model line (GROUP_FLAGS_HIGH_WIDTH), so it cannot be "
       "told apart"},
      {"a <TAKE block", project("  <TRACK\n    <ITEM\n      <TAKE\n      >\n    >\n  >\n"),
       "the project already holds a middle-model line (<TAKE), so it cannot be told apart"},
      {"a <CORE block", project("  <CORE\n  >\n"),
       "the project already holds a middle-model line (<CORE), so it cannot be told apart"},
      {"a block under the model's name", project("  <TRACK\n    <DUALPANENV_LEFT\n    >\n  >\n"),
       "the project already holds a middle-model line (<DUALPANENV_LEFT), so it cannot be told "
       "apart"},
      {"REGION_ORDER at the root", project("  REGION_ORDER 1\n"),
       "the project already holds a middle-model line (REGION_ORDER), so it cannot be told apart"},
      {"a track inside a track", project("  <TRACK\n    <TRACK\n    >\n  >\n"),
       "a track inside a track, which the middle model uses for folders, so it cannot be told "
       "apart"},
      {"a receive from a GUID", project("  <TRACK\n    AUXRECV " + guid + " 0 1 0\n  >\n"),
       "an AUXRECV source already in the middle model's form "
       "({00000001-0000-4000-8000-000000000001}), so it cannot be told apart"},
      {"a freeze word", project("  <TRACK\n    NO_FREEZE_BLOCKS\n  >\n"),
       "the project already holds a middle-model line (NO_FREEZE_BLOCKS), so it cannot be told "
       "apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model_of(c.text), std::string("ERROR: ") + c.error);
  }
  // Nested in a block, a REGION_ORDER line is only a REAPER line of that block.
  const std::string nested = project("  <TRACK\n    REGION_ORDER 1\n  >\n");
  EXPECT_EQ(back_of(model_of(nested)), nested);
}

TEST(mmtext_rpp2mm, groups) {
  const std::string a = "{0000000A-0000-4000-8000-000000000000}";
  const std::string b = "{0000000B-0000-4000-8000-000000000000}";
  const auto project = [](const std::string& id1, std::string_view flags1, const std::string& id2,
                          std::string_view flags2) {
    return "<REAPER_PROJECT\n  <TRACK\n" + (id1.empty() ? "" : "    TRACKID " + id1 + "\n") +
           std::string(flags1) + "  >\n  <TRACK\n" +
           (id2.empty() ? "" : "    TRACKID " + id2 + "\n") + std::string(flags2) + "  >\n>\n";
  };
  // Two tracks lead the volume of group 1; the second also follows the pan of group 34. The
  // flag lines become width lines in the tracks' flavors and the <GROUPS block the core's
  // last element.
  const std::string both =
      project(a, "    GROUP_FLAGS 1\n", b, "    GROUP_FLAGS 1 0 0 2\n    GROUP_FLAGS_HIGH 0 0 0 2\n");
  const std::string track_head = "    <TRACK\n      <FLAVOR REAPER\n        ORDER core=1 reaper=";
  EXPECT_EQ(model_of(both),
            "<QUORVEL_MM\n  MM_VERSION 82\n  <CORE\n    <FLAVOR REAPER\n      ROOT\n"
            "      ORDER core=3\n    >\n" +
                track_head + "1\n        GROUP_FLAGS_WIDTH 1\n      >\n      TRACKID " + a +
                "\n    >\n" + track_head +
                "2\n        GROUP_FLAGS_WIDTH 4\n        GROUP_FLAGS_HIGH_WIDTH 4\n      >\n"
                "      TRACKID " + b + "\n    >\n"
                "    <GROUPS\n      <GROUP 1\n        volume_lead " + a + " " + b + "\n      >\n"
                "      <GROUP 2\n        pan_follow " + b + "\n      >\n"
                "      <GROUP 34\n        pan_follow " + b + "\n      >\n    >\n  >\n>\n");
  EXPECT_EQ(back_of(model_of(both)), both);

  struct Case {
    const char* name;
    std::string project;
    bool groups_block;
    bool width_lines;
  };
  const Case cases[] = {
      {"a flag line in a track without an id",
       project(a, "    GROUP_FLAGS 1\n", "", "    GROUP_FLAGS 1\n"), false, false},
      {"an id that is not a GUID", project(a, "    GROUP_FLAGS 1\n", "{B}", "    GROUP_FLAGS 1\n"),
       false, false},
      {"one id on two tracks", project(a, "    GROUP_FLAGS 1\n", a, "    GROUP_FLAGS 1\n"), false,
       false},
      {"a second line of one key",
       project(a, "    GROUP_FLAGS 1\n    GROUP_FLAGS 1\n", b, ""), false, false},
      {"a flag that is no 32-bit number", project(a, "    GROUP_FLAGS -1\n", b, ""), false,
       false},
      {"every flag 0", project(a, "    GROUP_FLAGS 0 0\n", b, "    GROUP_FLAGS_HIGH 0\n"), false,
       true},
      {"a track without flags has no id to give", project(a, "    GROUP_FLAGS 4\n", "", ""), true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string model = model_of(c.project);
    EXPECT_EQ(model.find("<GROUPS") != std::string::npos, c.groups_block);
    EXPECT_EQ(model.find("GROUP_FLAGS_WIDTH") != std::string::npos ||
                  model.find("GROUP_FLAGS_HIGH_WIDTH") != std::string::npos,
              c.width_lines);
    EXPECT_EQ(back_of(model), c.project);
  }
}

TEST(mmtext_rpp2mm, protools_blocks) {
  const std::string id = "{00000001-0000-4000-8000-000000000001}";
  const std::string project =
      "<REAPER_PROJECT 0.1\n"
      "  <PROTOOLS\n"
      "    PAN_DEPTH menu_index=2 law_db=-3.0\n"
      "    <GROUP_RECORD\n"
      "      CORE_GROUP group=1\n"
      "    >\n"
      "  >\n"
      "  <TRACK\n"
      "    TRACKID " + id + "\n"
      "    GROUP_FLAGS 1\n"
      "    AUXRECV 0 0 1 0\n"
      "    <PROTOOLS\n"
      "      SEND_SLOT 1\n"
      "    >\n"
      "    <FXCHAIN\n"
      "      BYPASS 0 0 0\n"
      "      <JS a\n"
      "      >\n"
      "      <PROTOOLS\n"
      "        INSERT 1\n"
      "      >\n"
      "    >\n"
      "    PEAKCOL 16777316\n"
      "    <PROTOOLS\n"
      "      COLOR index=-2\n"
      "    >\n"
      "  >\n"
      "  <PROTOOLS_SECTION\n"
      "    DATA 1\n"
      "  >\n"
      ">\n";
  // The core's Pro Tools flavor, a send's and a plug-in's own, a track's colour shown in
  // Pro Tools, the group record under its group, the Pro Tools section.
  const std::string model =
      "<QUORVEL_MM\n"
      "  MM_VERSION 82\n"
      "  <CORE\n"
      "    <FLAVOR REAPER\n"
      "      ROOT 0.1\n"
      "      ORDER core=2\n"
      "    >\n"
      "    <FLAVOR PROTOOLS\n"
      "      PAN_DEPTH menu_index=2 law_db=-3.0\n"
      "    >\n"
      "    <TRACK\n"
      "      <FLAVOR REAPER\n"
      "        ORDER core=1 reaper=1 send=1 core=2 reaper=1\n"
      "        GROUP_FLAGS_WIDTH 1\n"
      "        PEAKCOL_SHOWN #640000\n"
      "      >\n"
      "      <FLAVOR PROTOOLS\n"
      "        COLOR index=-2\n"
      "      >\n"
      "      TRACKID " + id + "\n"
      "      <SEND\n"
      "        <FLAVOR PROTOOLS\n"
      "          SEND_SLOT 1\n"
      "        >\n"
      "        AUXRECV source=" + id + " mode=post_fader volume_db=0 pan=0\n"
      "      >\n"
      "      <FXCHAIN\n"
      "        <PLUGIN\n"
      "          <FLAVOR PROTOOLS\n"
      "            INSERT 1\n"
      "          >\n"
      "          BYPASS bypass=0 offline=0 _3=0\n"
      "          <JS a\n"
      "          >\n"
      "        >\n"
      "      >\n"
      "      PEAKCOL none\n"
      "    >\n"
      "    <GROUPS\n"
      "      <GROUP 1\n"
      "        <FLAVOR PROTOOLS\n"
      "          <GROUP_RECORD\n"
      "            CORE_GROUP group=1\n"
      "          >\n"
      "        >\n"
      "        volume_lead " + id + "\n"
      "      >\n"
      "    >\n"
      "  >\n"
      "  <SECTION PROTOOLS\n"
      "    DATA 1\n"
      "  >\n"
      ">\n";
  EXPECT_EQ(model_of(project, true), model);
  // Read back, the Pro Tools side is left out and noted.
  std::vector<std::string> notes;
  EXPECT_EQ(back_of(model, &notes),
            "<REAPER_PROJECT 0.1\n  <TRACK\n    TRACKID " + id +
                "\n    GROUP_FLAGS 1\n    AUXRECV 0 0 1 0\n    <FXCHAIN\n      BYPASS 0 0 0\n"
                "      <JS a\n      >\n    >\n    PEAKCOL 16777316\n  >\n>\n");
  EXPECT_EQ(notes, (std::vector<std::string>{"<SECTION PROTOOLS", "<FLAVOR PROTOOLS",
                                             "<FLAVOR PROTOOLS", "<FLAVOR PROTOOLS",
                                             "<FLAVOR PROTOOLS", "<FLAVOR PROTOOLS"}));
  // A <PROTOOLS block inside a block carried whole in a REAPER flavor has no element.
  EXPECT_EQ(model_of("<REAPER_PROJECT\n  <RECORD_CFG\n    <PROTOOLS\n    >\n  >\n>\n", true),
            "ERROR: a <PROTOOLS block where the layout gives it no element");
  // Without Pro Tools blocks both modes write the same model.
  const std::string plain = "<REAPER_PROJECT\n  <TRACK\n    NAME x\n  >\n>\n";
  EXPECT_EQ(model_of(plain, true), model_of(plain, false));
}

}  // namespace
}  // namespace korrin
