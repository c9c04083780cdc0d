// Reading the project: the rate choice, the rate of an item's file from its first bytes, the
// follow-rate analysis, the frozen-track rewrite, a middle model read as the project, and the
// refusals before any conversion runs.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_readproject.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "record/ptx_runrecord.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be32(std::uint32_t v) {
  Bytes b = le32(v);
  return Bytes(b.rbegin(), b.rend());
}

// A WAVE file's first bytes: a chunk before "fmt " (odd-sized, so padded), then "fmt ".
Bytes wave(std::uint32_t rate, const char* kind = "RIFF") {
  return Bytes(kind, 4) + le32(100) + "WAVE" + "junk" + le32(3) + "abc" + Bytes(1, '\0') + "fmt " +
         le32(16) + le16(1) + le16(2) + le32(rate) + le32(rate * 4) + le16(4) + le16(16);
}

// An AIFF's first bytes: COMM with the rate as an 80-bit extended float.
Bytes aiff(std::uint32_t rate, std::size_t filler = 0) {
  int e = 0;
  while ((std::uint64_t{1} << (e + 1)) <= rate) ++e;
  const std::uint64_t mantissa = std::uint64_t{rate} << (63 - e);
  Bytes ext = le16(0);
  ext[0] = static_cast<char>(((e + 16383) >> 8) & 0x7f);
  ext[1] = static_cast<char>((e + 16383) & 0xff);
  ext +=
      be32(static_cast<std::uint32_t>(mantissa >> 32)) + be32(static_cast<std::uint32_t>(mantissa));
  Bytes out = Bytes("FORM", 4) + be32(100) + "AIFF";
  if (filler > 0) out += "SSND" + be32(static_cast<std::uint32_t>(filler)) + Bytes(filler, '\0');
  return out + "COMM" + be32(18) + Bytes("\0\x02", 2) + be32(0) + Bytes("\0\x10", 2) + ext;
}

TEST(readproject, the_rate_choice_for_rates_that_are_not_session_rates) {
  struct Case {
    std::uint32_t project;
    std::uint32_t session;
  };
  const Case cases[] = {{50000, 48000},   {0, 44100},      {22050, 48000},       {32000, 48000},
                        {72000, 48000},   {72001, 96000},  {144000, 96000},      {352800, 176400},
                        {384000, 192000}, {132300, 88200}, {4294967295u, 192000}};
  for (const Case& c : cases) EXPECT_EQ(nearest_session_rate(c.project), c.session) << c.project;
}

TEST(readproject, the_rate_of_a_file_from_its_first_bytes) {
  struct Case {
    const char* name;
    Bytes head;
    std::uint32_t rate;
  };
  const Bytes cut = wave(96000).substr(0, 39);  // "fmt " whose rate is not within the bytes
  const Case cases[] = {
      {"WAVE", wave(44100), 44100},
      {"RF64", wave(88200, "RF64"), 88200},
      {"AIFF", aiff(48000), 48000},
      {"AIFF at 44100", aiff(44100), 44100},
      {"fmt cut short", cut, 0},
      {"no fmt", Bytes("RIFF", 4) + le32(4) + "WAVE" + "data" + le32(0), 0},
      {"a chunk size past the end", Bytes("RIFF", 4) + le32(4) + "WAVE" + "data" + le32(0xffffffff),
       0},
      {"not audio", Bytes("OggS") + Bytes(20, '\0'), 0},
      {"eleven bytes", Bytes("RIFF\0\0\0\0WAV", 11), 0},
      {"an exponent out of range",
       Bytes("FORM", 4) + be32(30) + "AIFF" + "COMM" + be32(18) + Bytes(6, '\0') +
           Bytes("\x7f\xff", 2) + Bytes(8, '\x80'),
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(rate_from_head(c.head), c.rate) << c.name;
}

struct Files {
  testing::TempDir dir;
  std::vector<ItemFile> items;
  std::uint64_t next_item = 0;
  // One item whose first source is the file, which is written unless its bytes are empty.
  void item(const std::string& name, const Bytes& bytes) {
    if (!bytes.empty() && !fs::exists(dir.path() / name))
      testing::write_file(dir.path() / name, bytes);
    items.push_back({next_item++, name, true});
  }
  std::uint32_t follow(std::uint32_t rate) { return follow_rate(items, dir.path().string(), rate); }
};

TEST(readproject, the_follow_rate_analysis) {
  Files more;  // five references at 48000 against four at the project's 44100
  for (int i = 0; i < 5; ++i) more.item("a48.wav", wave(48000));
  for (int i = 0; i < 4; ++i) more.item("b44.wav", wave(44100));
  EXPECT_EQ(more.follow(44100), 48000u);

  Files equal;
  for (int i = 0; i < 4; ++i) equal.item("a48.wav", wave(48000));
  for (int i = 0; i < 4; ++i) equal.item("b44.wav", wave(44100));
  EXPECT_EQ(equal.follow(44100), 0u);

  Files unreadable;  // files that cannot be read count with the project's rate
  unreadable.item("a48.wav", wave(48000));
  unreadable.item("missing.wav", "");
  unreadable.item("missing2.wav", "");
  EXPECT_EQ(unreadable.follow(44100), 0u);

  Files far;  // an AIFF whose COMM lies beyond the first 64 KiB
  far.item("far.aif", aiff(48000, 70000));
  EXPECT_EQ(far.follow(44100), 0u);
  Files near;
  near.item("near.aif", aiff(48000, 1000));
  EXPECT_EQ(near.follow(44100), 48000u);

  Files tie;  // two other rates as many times each: the lower wins, and it is not a session rate
  tie.item("a.wav", wave(22050));
  tie.item("b.wav", wave(96000));
  EXPECT_EQ(tie.follow(44100), 0u);
  Files tie2;
  tie2.item("a.wav", wave(96000));
  tie2.item("b.wav", wave(88200));
  EXPECT_EQ(tie2.follow(44100), 88200u);

  Files later;  // only the first source of each item counts
  later.item("a48.wav", wave(48000));
  later.items.push_back({0, "a48.wav", false});
  later.item("b44.wav", wave(44100));
  EXPECT_EQ(later.follow(44100), 0u);
}

TEST(readproject, frozen_tracks_kept_as_rendered) {
  const std::string project =
      "<REAPER_PROJECT 0.1\n"
      "  <TRACK\n"
      "    NAME \"Gtr's\"\n"
      "    <FREEZE 1\n"
      "      <FXCHAIN\n"
      "        <VST \"VST: Comp\" comp.dll\n"
      "        >\n"
      "        <JS gain\n"
      "        >\n"
      "      >\n"
      "      <FXCHAIN_REC\n"
      "        <VST \"VST: Not counted\"\n"
      "        >\n"
      "      >\n"
      "    >\n"
      "    <ITEM\n"
      "      POSITION 0\n"
      "      FREEZE 1 2\n"
      "    >\n"
      "    <ITEM\n"
      "      POSITION 4\n"
      "    >\n"
      "  >\n"
      "  <TRACK\n"
      "    NAME Plain\n"
      "    <ITEM\n"
      "      FREEZE 1\n"
      "    >\n"
      "  >\n"
      ">\n";
  RunRecord run;
  const std::string text = keep_frozen_as_rendered(project, run);
  EXPECT_EQ(text,
            "<REAPER_PROJECT 0.1\n"
            "  <TRACK\n"
            "    NAME \"Gtr's\"\n"
            "    <ITEM\n"
            "      POSITION 0\n"
            "    >\n"
            "    <ITEM\n"
            "      POSITION 4\n"
            "    >\n"
            "  >\n"
            "  <TRACK\n"
            "    NAME Plain\n"
            "    <ITEM\n"
            "      FREEZE 1\n"
            "    >\n"
            "  >\n"
            ">\n");
  EXPECT_EQ(run.frozen_count, 1);
  ASSERT_EQ(run.read_project_notes.size(), 1u);
  EXPECT_EQ(
      run.read_project_notes[0],
      "NOTE (frozen): track 1 \"Gtr's\": FROZEN in the project: written as REAPER plays it, the "
      "freeze's render (1 item(s)), as \"Keep frozen tracks as rendered\" asks; the 2 plug-in(s) "
      "inside the freeze are not in the session (their sound is in the render)");

  RunRecord none;
  const std::string plain = "<REAPER_PROJECT\n  <TRACK\n  >\n>\n";
  EXPECT_EQ(keep_frozen_as_rendered(plain, none), plain);
  EXPECT_EQ(none.frozen_count, 0);
  EXPECT_TRUE(none.read_project_notes.empty());
}

TEST(readproject, names_longer_than_the_longest_kept_are_cut) {
  const std::string a(kLongestName, 'a');
  struct Case {
    const char* what;
    std::string text;
    std::string want;  // empty: the text unchanged, no note
    std::size_t bytes = 0;
    std::size_t kept = kLongestName;
    int line = 3;
  };
  const std::string head = "<REAPER_PROJECT\n  <TRACK\n";
  const std::string tail = "  >\n>\n";
  const Case cases[] = {
      {"a short name", head + "    NAME Gtr\n" + tail, ""},
      {"a name of the longest length", head + "    NAME \"" + a + "\"\n" + tail, ""},
      {"one byte more", head + "    NAME \"" + a + "b\"\n" + tail,
       head + "    NAME \"" + a + "\"\n" + tail, kLongestName + 1},
      {"a name holding double quotes", head + "    NAME '\"" + a + "'\n" + tail,
       head + "    NAME '\"" + a.substr(1) + "'\n" + tail, kLongestName + 1},
      {"a character across the cut", head + "    NAME \"" + a.substr(1) + "\xc3\xa4\"\n" + tail,
       head + "    NAME \"" + a.substr(1) + "\"\n" + tail, kLongestName + 1, kLongestName - 1},
      {"a line ended by CR LF", head + "    NAME \"" + a + "bb\"\r\n" + tail,
       head + "    NAME \"" + a + "\"\r\n" + tail, kLongestName + 2},
      {"an item's name without a line feed after it", "<ITEM\n  NAME " + a + "cc",
       "<ITEM\n  NAME \"" + a + "\"", kLongestName + 2, kLongestName, 2},
      // Other long lines are not names.
      {"a long line of another kind", head + "    NOTNAME \"" + a + "b\"\n" + tail, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> notes;
    const std::string out = cut_long_names(c.text, notes);
    if (c.want.empty()) {
      EXPECT_EQ(out, c.text);
      EXPECT_TRUE(notes.empty());
      continue;
    }
    EXPECT_EQ(out, c.want);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "NOTE (line " + std::to_string(c.line) + " of the project): a NAME of " +
                            std::to_string(c.bytes) + " bytes, read as its first " +
                            std::to_string(c.kept) +
                            " (cut after a whole character; Pro Tools keeps 255 bytes of a name)");
  }
}

// A marker's name longer than the longest kept is cut in place: the rest of its line (flags,
// colour, the region's second line) stays as it stands.
TEST(readproject, marker_names_longer_than_the_longest_kept_are_cut) {
  const std::string a(kLongestName, 'a');
  const std::string n(2000, 'n');
  struct Case {
    const char* what;
    std::string line;
    std::string want;  // empty: the line unchanged, no note
    std::size_t bytes = 0;
  };
  const Case cases[] = {
      {"a short name", "  MARKER 1 2.5 \"Verse\" 0 0 1 R {x} 0", ""},
      {"a long line of a short name", "  MARKER 1 2.5 \"Verse\" 0 " + n, ""},
      {"a name of the longest length", "  MARKER 1 2.5 \"" + a + "\" 0", ""},
      {"a quoted name and flags after it", "  MARKER 1 2.5 \"" + a + "bc\" 1 0 1 R",
       "  MARKER 1 2.5 \"" + a + "\" 1 0 1 R", kLongestName + 2},
      {"a word name", "  MARKER 3 0 " + a + "b 0", "  MARKER 3 0 \"" + a + "\" 0",
       kLongestName + 1},
      {"a name holding double quotes", "  MARKER 1 0 '\"" + a + "' 0",
       "  MARKER 1 0 '\"" + a.substr(1) + "' 0", kLongestName + 1},
      {"a quote left open to the line's end", "  MARKER 1 0 \"" + a + "b",
       "  MARKER 1 0 \"" + a + "\"", kLongestName + 1},
      {"a line ended by CR LF", "  MARKER 2 1 \"" + a + "b\" 0\r", "  MARKER 2 1 \"" + a + "\" 0\r",
       kLongestName + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "<REAPER_PROJECT\n" + c.line + "\n  MARKER 1 9 \"\" 1\n>\n";
    std::vector<std::string> notes;
    const std::string out = cut_long_names(text, notes);
    if (c.want.empty()) {
      EXPECT_EQ(out, text);
      EXPECT_TRUE(notes.empty());
      continue;
    }
    EXPECT_EQ(out, "<REAPER_PROJECT\n" + c.want + "\n  MARKER 1 9 \"\" 1\n>\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "NOTE (line 2 of the project): a MARKER name of " +
                            std::to_string(c.bytes) + " bytes, read as its first " +
                            std::to_string(kLongestName) +
                            " (cut after a whole character)");
  }
}

// read_project with a conversion that records the rates it was asked for.
struct Project {
  testing::TempDir dir;
  RunRecord run;
  std::vector<std::uint32_t> rates;
  std::string model;           // the model the last conversion was handed
  std::vector<ItemFile> items;  // and the item files
  std::vector<std::string> notes_at_rate;  // a note the conversion leaves at each call
  std::string error;
  std::int32_t exit_code = 0;

  explicit Project(const std::string& text) {
    run.project_path = (dir.path() / "p.rpp").string();
    run.session_folder = (dir.path() / "out" / "S").string();
    testing::write_file(run.project_path, text);
  }
  bool read() {
    return read_project_with(
        [this](RunRecord& r, const std::string& m, const std::vector<ItemFile>& files,
               std::uint32_t rate, std::string&, std::int32_t&) {
          rates.push_back(rate);
          model = m;
          items = files;
          fs::create_directories(r.session_folder);
          if (rates.size() <= notes_at_rate.size())
            r.notes.push_back(notes_at_rate[rates.size() - 1]);
          r.result.clips_written = 7;
          return true;
        },
        run, error, exit_code);
  }
};

TEST(readproject, the_samplerate_line) {
  struct Case {
    const char* line;
    const char* error;       // empty: converted
    std::uint32_t rate = 0;  // the rate converted at
  };
  const Case cases[] = {
      {"SAMPLERATE 48000 0 0", "", 48000},
      {"SAMPLERATE 50000 0 0", "", 48000},
      {"SAMPLERATE 0 0 0", "", 44100},
      {"SAMPLERATE 96000.7", "", 96000},
      {"SAMPLERATE", "the project has no SAMPLERATE line"},
      {"SAMPLERATE fast", "the project has no SAMPLERATE line"},
      {"", "the project has no SAMPLERATE line"},
      {"SAMPLERATE inf", "the project's SAMPLERATE line holds no usable rate"},
      {"SAMPLERATE nan", "the project's SAMPLERATE line holds no usable rate"},
      {"SAMPLERATE -48000", "the project's SAMPLERATE line holds no usable rate"},
      {"SAMPLERATE 9223372036854775808", "the project's SAMPLERATE line holds no usable rate"},
      {"SAMPLERATE 1e300", "the project's SAMPLERATE line holds no usable rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Project p("<REAPER_PROJECT 0.1\n  " + std::string(c.line) + "\n>\n");
    const bool ok = p.read();
    EXPECT_EQ(p.exit_code, 1);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(p.rates, std::vector<std::uint32_t>{c.rate});
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(p.error, c.error);
      EXPECT_TRUE(p.rates.empty());
    }
  }
}

std::string project_with_items(std::uint32_t rate, const std::vector<std::string>& files) {
  std::string text =
      "<REAPER_PROJECT 0.1\n  SAMPLERATE " + std::to_string(rate) + " 0 0\n  <TRACK\n";
  for (const std::string& f : files)
    text += "    <ITEM\n      <SOURCE WAVE\n        FILE \"" + f + "\"\n      >\n    >\n";
  return text + "  >\n>\n";
}

TEST(readproject, a_session_at_the_rate_of_most_files_is_kept_unless_clips_were_left_for_it) {
  const std::vector<std::string> files = {"a.wav", "a.wav", "a.wav", "b.wav", "b.wav"};
  Project kept(project_with_items(44100, files));
  testing::write_file(kept.dir.path() / "a.wav", wave(48000));
  testing::write_file(kept.dir.path() / "b.wav", wave(44100));
  EXPECT_TRUE(kept.read());
  EXPECT_EQ(kept.rates, std::vector<std::uint32_t>{48000});

  Project redone(project_with_items(44100, files));
  testing::write_file(redone.dir.path() / "a.wav", wave(48000));
  testing::write_file(redone.dir.path() / "b.wav", wave(44100));
  redone.notes_at_rate = {"Clips LEFT: the model is at 44100 Hz", "second"};
  EXPECT_TRUE(redone.read());
  EXPECT_EQ(redone.rates, (std::vector<std::uint32_t>{48000, 44100}));
  // Nothing of the first conversion is left: its notes, its pass record, its folder.
  EXPECT_EQ(redone.run.notes, std::vector<std::string>{"second"});
  EXPECT_TRUE(fs::is_directory(redone.run.session_folder));  // made again by the second
}

// A project as morvent writes it before it lays it out as a middle model: a session-level
// <PROTOOLS block, two tracks (the second hidden in both the track panel and the mixer), an item.
constexpr const char* kProToolsProject =
    "<REAPER_PROJECT 0.1 \"7.0\" 0\n"
    "  SAMPLERATE 96000 0 0\n"
    "  <PROTOOLS\n"
    "    PAN_DEPTH menu_index=4 law_db=-6.0\n"
    "  >\n"
    "  <TRACK\n"
    "    NAME shown\n"
    "    <ITEM\n"
    "      POSITION 0\n"
    "      LENGTH 1\n"
    "      <SOURCE WAVE\n"
    "        FILE \"take.wav\"\n"
    "      >\n"
    "    >\n"
    "  >\n"
    "  <TRACK\n"
    "    NAME hidden\n"
    "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n"
    "  >\n"
    ">\n";

// morvent's ".quorvel" is taken as the project: it is the run's model as it stands (a name too
// long cut in it, as in a project), and its rate and item files are the project's it stands
// for. Leaving out hidden tracks or keeping frozen ones would rewrite the REAPER text, which
// holds none of the model's Pro Tools flavor: both are refused; so is a model that does not
// read back, with the reader's message.
TEST(readproject, a_middle_model_is_read_as_the_project_it_stands_for) {
  std::string model, error;
  ASSERT_TRUE(rpp2mm(kProToolsProject, model, error, true)) << error;
  ASSERT_NE(model.find("<FLAVOR PROTOOLS"), std::string::npos);
  EXPECT_TRUE(is_model_text(model));
  EXPECT_TRUE(is_model_text("\xEF\xBB\xBF\n\n" + model));
  EXPECT_FALSE(is_model_text(kProToolsProject));
  EXPECT_FALSE(is_model_text("text\n" + model));

  Project as_is(model);
  ASSERT_TRUE(as_is.read()) << as_is.error;
  EXPECT_EQ(as_is.model, model);
  EXPECT_EQ(as_is.rates, std::vector<std::uint32_t>{96000});
  ASSERT_EQ(as_is.items.size(), 1u);
  EXPECT_EQ(as_is.items[0].path, "take.wav");
  EXPECT_TRUE(as_is.run.read_project_notes.empty());

  std::string long_name = model;
  long_name.replace(long_name.find("NAME shown"), 10, "NAME " + std::string(3000, 'n'));
  Project cut(long_name);
  ASSERT_TRUE(cut.read()) << cut.error;
  EXPECT_NE(cut.model.find("NAME \"" + std::string(kLongestName, 'n') + "\"\n"), std::string::npos);
  EXPECT_NE(cut.model.find("<FLAVOR PROTOOLS"), std::string::npos);
  EXPECT_EQ(cut.run.read_project_notes.size(), 1u);

  for (const char* option : {"FALTRIX_SKIPHIDDEN", "FALTRIX_KEEPFROZEN"}) {
    SCOPED_TRACE(option);
    sysutil::set_env(option, "1");
    Project rewritten(model);
    const bool read = rewritten.read();
    sysutil::unset_env(option);
    EXPECT_FALSE(read);
    EXPECT_EQ(rewritten.error,
              std::string(option == std::string("FALTRIX_SKIPHIDDEN") ? "--skip-hidden-tracks"
                                                                     : "--keep-frozen") +
                  " rewrites a REAPER project, and this project is a middle model (.quorvel), "
                  "whose Pro Tools facts its REAPER text does not hold: convert the session's "
                  ".rpp from morvent with it, or leave it out");
    EXPECT_TRUE(rewritten.rates.empty());
  }

  std::string newer = model;
  newer.replace(newer.find("MM_VERSION 82"), 13, "MM_VERSION 90");
  Project refused(newer);
  EXPECT_FALSE(refused.read());
  EXPECT_EQ(refused.error, "middle model version 90 is newer than this program (82)");
  EXPECT_TRUE(refused.rates.empty());
  std::string kept = newer;
  EXPECT_FALSE(reaper_text_of(kept, error));
  EXPECT_EQ(kept, newer);
  std::string project = kProToolsProject;
  EXPECT_TRUE(reaper_text_of(project, error));
  EXPECT_EQ(project, kProToolsProject);
}

TEST(readproject, refusals_before_any_conversion) {
  Project unreadable("");
  fs::remove(unreadable.run.project_path);
  EXPECT_FALSE(unreadable.read());
  EXPECT_EQ(unreadable.error, "the project " + unreadable.run.project_path +
                                  " could not be read: there is no such file");

  Project not_reaper("just text\n");
  EXPECT_FALSE(not_reaper.read());
  EXPECT_EQ(not_reaper.error, "not a REAPER project (no <REAPER_PROJECT line first)");

  Project protools("<REAPER_PROJECT\n  <PROTOOLS\n  >\n>\n");
  EXPECT_FALSE(protools.read());
  EXPECT_EQ(
      protools.error,
      "the project holds a <PROTOOLS block, the Pro Tools side's own, so it cannot be told apart");

  sysutil::set_env("FALTRIX_VOLPATH_AS", "other");
  Project other(project_with_items(48000, {"a.wav"}));
  EXPECT_FALSE(other.read());
  sysutil::unset_env("FALTRIX_VOLPATH_AS");
  EXPECT_EQ(other.error,
            "the audio cannot be named in a Pro Tools session on this computer: Pro Tools runs on "
            "Windows and macOS, and a session names each file by a Windows drive or a Mac volume");
  EXPECT_TRUE(other.rates.empty());
}

// Whether read_project, run as a user who is not root, refuses the project with the error.
// Root opens any file whatever its mode, so a run as root gives its process to the user
// "nobody" (65534) first; the check runs in a child process, which alone changes its user.
bool refused_as_a_user(Project& project, const std::string& error) {
  const pid_t child = ::fork();
  if (child == 0) {
    bool as_user = ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 &&
                                        ::setuid(65534) == 0);
    ::_exit(as_user && !project.read() && project.error == error && project.rates.empty() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A project that cannot be read is refused with the cause: what stands at its path, or that
// the user may not read it. Nothing is converted.
TEST(readproject, an_unreadable_project_is_refused_with_its_cause) {
  struct Case {
    const char* what;
    std::function<std::string(const fs::path& folder)> make;  // gives the project's path
    const char* cause;
  };
  const Case cases[] = {
      {"no file", [](const fs::path& f) { return (f / "gone.rpp").string(); },
       "there is no such file"},
      {"no folder on the way", [](const fs::path& f) { return (f / "gone/p.rpp").string(); },
       "there is no such file"},
      {"a file on the way",
       [](const fs::path& f) {
         testing::write_file(f / "file", "");
         return (f / "file/p.rpp").string();
       },
       "there is no such file"},
      {"a folder",
       [](const fs::path& f) {
         fs::create_directories(f / "folder.rpp");
         return (f / "folder.rpp").string();
       },
       "it is a folder"},
      {"a link to a folder",
       [](const fs::path& f) {
         fs::create_directory_symlink(f, f / "link.rpp");
         return (f / "link.rpp").string();
       },
       "it is a folder"},
      {"a pipe",
       [](const fs::path& f) {
         EXPECT_EQ(::mkfifo((f / "pipe.rpp").c_str(), 0600), 0);
         return (f / "pipe.rpp").string();
       },
       "it is not a regular file (a device, a pipe or a socket)"},
      {"a device", [](const fs::path&) { return std::string("/dev/null"); },
       "it is not a regular file (a device, a pipe or a socket)"},
      {"a socket",
       [](const fs::path& f) {
         // Bound at a short relative name: a socket's path has room for some hundred bytes.
         const fs::path here = fs::current_path();
         fs::current_path(f);
         sockaddr_un at{};
         at.sun_family = AF_UNIX;
         std::snprintf(at.sun_path, sizeof at.sun_path, "s.rpp");
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
         ::close(fd);
         fs::current_path(here);
         return (f / "s.rpp").string();
       },
       "it is not a regular file (a device, a pipe or a socket)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Project project("<REAPER_PROJECT\n>\n");
    project.run.project_path = c.make(project.dir.path());
    EXPECT_FALSE(project.read());
    EXPECT_EQ(project.error,
              "the project " + project.run.project_path + " could not be read: " + c.cause);
    EXPECT_TRUE(project.rates.empty());
  }

  // A file its user may not read.
  Project locked(project_with_items(48000, {}));
  fs::permissions(locked.run.project_path, fs::perms::none);
  EXPECT_TRUE(refused_as_a_user(locked, "the project " + locked.run.project_path +
                                            " could not be read: no permission to read it"));
}

}  // namespace
}  // namespace korrin
