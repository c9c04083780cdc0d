// Two audio files of one name in two folders of a project, converted by the built faltrix: at
// the session's rate (the copy stage copies both) and at another rate (both converted). Each
// file is in the session's Audio Files under a name of its own, the second numbered, each has
// its own whole-file clip, each item plays its own file, a note names the second file's name,
// and the project's files are left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "clips/ptx_addclip2.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_cliplist.h"
#include "platform/process.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/held_conversion.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

const std::string kFaltrix = std::string(KORRIN_BINARY_DIR) + "/faltrix";

// What the written session holds: its files (name and folder, in file-number order), its
// whole-file clips, and each track's placements as "track: clip -> file".
struct ReadBack {
  Texts files;
  Texts whole_file_clips;
  Texts placements;
};

ReadBack read_back(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session, plain);
  const ClipIndex index = make_clip_index(tree, plain);
  addclip2::PathTree paths;
  addclip2::read_path_tree(ptxtree::run_at(*index.files->parts[1], 0, "0x103a")->data, paths);
  ReadBack out;
  for (const addclip2::PathEntry* e : paths.entries)
    if (e->kind == addclip2::kPathFile)
      out.files.push_back((e->parent ? e->parent->name + "/" : std::string()) + e->name);
  ClipStore store;
  const ClipList clips = read_clip_list(*index.clip_list, store);
  for (const ClipRecord* c : clips)
    if (c->has_file && c->start.digits == "0" && c->file_number < out.files.size() &&
        out.files[c->file_number].rfind("Audio Files/" + c->name + ".", 0) == 0)
      out.whole_file_clips.push_back(c->name);
  for (const ClipIndexPlaylist& p : index.playlists)
    for (const Node* row : p.block->parts) {
      if (!row->is_block()) continue;
      const Bytes& run = ptxtree::first_104f_run(*row)->data;
      if (compat::byte_at(run, 15) != 3) continue;  // a fade row
      const ClipRecord& c = *clips.at(compat::read_u32_le(run.data() + 2));
      out.placements.push_back(p.name + ": " + c.name + " -> " +
                               (c.has_file && c.file_number < out.files.size()
                                    ? out.files[c.file_number]
                                    : std::string("no file")));
    }
  return out;
}

class SameName : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    if (!testing::program_output({"sox", "--version"}, out)) GTEST_SKIP() << "no sox";
    if (!fs::exists(kFaltrix)) GTEST_SKIP() << "faltrix is not built";
    root_ = fs::canonical(tmp_.path()).string();
  }

  // A mono tone of the project, 16-bit, one second.
  std::string tone(const std::string& name, const std::string& rate, const std::string& hz) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(testing::run_program(
        {"sox", "-n", "-r", rate, "-b", "16", "-c", "1", path, "synth", "1", "sine", hz}));
    inputs_[path] = testing::read_file(path);
    return path;
  }

  // One track per file, each playing it whole from 0; the project at 48 kHz.
  std::string project(const std::vector<std::pair<std::string, std::string>>& tracks) {
    std::string text = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";
    for (const auto& [name, file] : tracks)
      text += "  <TRACK\n    NAME " + name + "\n    <ITEM\n      POSITION 0\n      LENGTH 1\n" +
              "      NAME kick\n      <SOURCE WAVE\n        FILE \"" + file +
              "\"\n      >\n    >\n  >\n";
    const std::string path = root_ + "/p.rpp";
    testing::write_file(path, text + ">\n");
    inputs_[path] = text + ">\n";
    return path;
  }

  // faltrix on the project, its standard output kept; true when it converted.
  bool convert(const std::string& project_path, const std::string& option = "") {
    std::vector<std::string> argv = {kFaltrix, project_path, "-o", root_ + "/out/S"};
    if (!option.empty()) argv.push_back(option);
    return testing::program_output(argv, out_);
  }

  std::string audio(const std::string& name) const {
    return testing::read_file(root_ + "/out/S/Audio Files/" + name);
  }

  // Track One's item plays the first kick.wav, track Two's the second, as kick_2.wav.
  static void expect_own_files(const ReadBack& back) {
    const Texts tails = {" -> Audio Files/kick.wav", " -> Audio Files/kick_2.wav"};
    const Texts heads = {"One: ", "Two: "};
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_TRUE(compat::ends_with(back.placements[i], tails[i]) &&
                  back.placements[i].rfind(heads[i], 0) == 0)
          << back.placements[i];
  }

  void expect_inputs_unchanged() const {
    for (const auto& [path, bytes] : inputs_) EXPECT_EQ(testing::read_file(path), bytes) << path;
  }

  testing::TempDir tmp_;
  std::string root_, out_;
  std::map<std::string, std::string> inputs_;
};

const std::string kNote = ": its copy in the session's Audio Files is named kick_2.wav, as another "
                          "file of the project is named kick.wav";

TEST_F(SameName, two_files_at_the_session_rate_are_copied_under_two_names) {
  const std::string a = tone("a/kick.wav", "48000", "440");
  const std::string b = tone("b/kick.wav", "48000", "220");
  ASSERT_TRUE(convert(project({{"One", "a/kick.wav"}, {"Two", "b/kick.wav"}}))) << out_;
  EXPECT_NE(out_.find("\nNOTE: " + b + kNote + "\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\nClips: 2 track(s), 2 clip(s)"), std::string::npos) << out_;
  // The copies are the files themselves, byte for byte.
  EXPECT_EQ(audio("kick.wav"), inputs_.at(a));
  EXPECT_EQ(audio("kick_2.wav"), inputs_.at(b));

  const ReadBack back = read_back(testing::read_file(root_ + "/out/S/S.ptx"));
  EXPECT_EQ(back.files, (Texts{"Audio Files/kick.wav", "Audio Files/kick_2.wav"}));
  EXPECT_EQ(back.whole_file_clips, (Texts{"kick", "kick_2"}));
  ASSERT_EQ(back.placements.size(), 2u);
  expect_own_files(back);
  expect_inputs_unchanged();
}

TEST_F(SameName, two_files_at_another_rate_are_converted_under_two_names) {
  // Two items on a 48 kHz file keep the session at the project's rate.
  const std::string a = tone("a/kick.wav", "44100", "440");
  const std::string b = tone("b/kick.wav", "44100", "220");
  tone("c/snare.wav", "48000", "330");
  ASSERT_TRUE(convert(project({{"One", "a/kick.wav"},
                               {"Two", "b/kick.wav"},
                               {"Three", "c/snare.wav"},
                               {"Four", "c/snare.wav"}})))
      << out_;
  EXPECT_NE(out_.find("\nNOTE: " + b + kNote + "\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\nClips: 4 track(s), 4 clip(s)"), std::string::npos) << out_;
  // Each copy is its own file converted to 48 kHz.
  EXPECT_EQ(audio("kick.wav"), testing::convert_held(inputs_.at(a), a, 48000).bytes);
  EXPECT_EQ(audio("kick_2.wav"), testing::convert_held(inputs_.at(b), b, 48000).bytes);

  const ReadBack back = read_back(testing::read_file(root_ + "/out/S/S.ptx"));
  EXPECT_EQ(back.files,
            (Texts{"Audio Files/kick.wav", "Audio Files/kick_2.wav", "Audio Files/snare.wav"}));
  EXPECT_EQ(back.whole_file_clips, (Texts{"kick", "kick_2", "snare"}));
  ASSERT_EQ(back.placements.size(), 4u);
  expect_own_files(back);
  expect_inputs_unchanged();
}

// Without a media pass (FALTRIX_COPYPASS "2") the first pass uses the files where they are and
// leaves the second kick.wav's item out; the pass after the copies writes both.
TEST_F(SameName, without_a_media_pass_the_pass_after_the_copies_writes_both) {
  tone("a/kick.wav", "48000", "440");
  const std::string b = tone("b/kick.wav", "48000", "220");
  sysutil::set_env("FALTRIX_COPYPASS", "2");
  const bool converted = convert(project({{"One", "a/kick.wav"}, {"Two", "b/kick.wav"}}));
  sysutil::unset_env("FALTRIX_COPYPASS");
  ASSERT_TRUE(converted) << out_;
  EXPECT_NE(out_.find("\nNOTE: " + b + kNote + "\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("Clip NOT WRITTEN"), std::string::npos) << out_;
  const ReadBack back = read_back(testing::read_file(root_ + "/out/S/S.ptx"));
  EXPECT_EQ(back.whole_file_clips, (Texts{"kick", "kick_2"}));
  ASSERT_EQ(back.placements.size(), 2u);
  expect_own_files(back);
  expect_inputs_unchanged();
}

// A file at the session's rate after a converted file of its name: the copy stage gives it
// the numbered name.
TEST_F(SameName, a_file_at_the_rate_after_a_converted_one_of_its_name_is_copied_numbered) {
  const std::string a = tone("a/kick.wav", "44100", "440");
  const std::string b = tone("b/kick.wav", "48000", "220");
  tone("c/snare.wav", "48000", "330");
  ASSERT_TRUE(convert(
      project({{"One", "a/kick.wav"}, {"Two", "b/kick.wav"}, {"Three", "c/snare.wav"}})))
      << out_;
  EXPECT_NE(out_.find("\nNOTE: " + b + kNote + "\n"), std::string::npos) << out_;
  EXPECT_EQ(audio("kick.wav"), testing::convert_held(inputs_.at(a), a, 48000).bytes);
  EXPECT_EQ(audio("kick_2.wav"), inputs_.at(b));
  const ReadBack back = read_back(testing::read_file(root_ + "/out/S/S.ptx"));
  EXPECT_EQ(back.whole_file_clips, (Texts{"kick", "kick_2", "snare"}));
  ASSERT_EQ(back.placements.size(), 3u);
  expect_own_files(back);
  expect_inputs_unchanged();
}

// With --reference the session uses the files where they are: the second file of one name
// would give the clip list its whole-file clip's name twice, so its item is left out with its
// reason, and the project converts.
TEST_F(SameName, with_reference_the_second_file_of_one_name_costs_its_item) {
  const std::string a = tone("a/kick.wav", "48000", "440");
  tone("b/kick.wav", "48000", "220");
  ASSERT_TRUE(convert(project({{"One", "a/kick.wav"}, {"Two", "b/kick.wav"}}), "--reference"))
      << out_;
  const std::size_t line = out_.find("\nClip NOT WRITTEN (track 'Two', item at line ");
  ASSERT_NE(line, std::string::npos) << out_;
  const std::size_t from = out_.find("): ", line);
  EXPECT_EQ(out_.substr(from, out_.find('\n', from) - from),
            "): its file's whole-file clip would be named 'kick', as that of '" + a +
                "' is: a session holds a clip name once (without --reference its copy in the "
                "session's Audio Files takes a name of its own)")
      << out_;
  const ReadBack back = read_back(testing::read_file(root_ + "/out/S/S.ptx"));
  EXPECT_EQ(back.files, (Texts{"a/kick.wav"}));
  ASSERT_EQ(back.placements.size(), 1u);
  EXPECT_TRUE(back.placements[0].rfind("One: ", 0) == 0 &&
              compat::ends_with(back.placements[0], " -> a/kick.wav"))
      << back.placements[0];
  EXPECT_FALSE(fs::exists(root_ + "/out/S/Audio Files/kick.wav"));
  expect_inputs_unchanged();
}

// With --reference a take on the second file of one name stays off its alternate playlist with
// the reason; the item that plays the first file is written.
TEST_F(SameName, with_reference_a_take_on_the_second_file_of_one_name_stays_off) {
  const std::string a = tone("a/kick.wav", "48000", "440");
  tone("b/kick.wav", "48000", "220");
  const std::string text =
      "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME One\n"
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      NAME kick\n      <SOURCE WAVE\n"
      "        FILE \"a/kick.wav\"\n      >\n      TAKE\n      NAME other\n"
      "      <SOURCE WAVE\n        FILE \"b/kick.wav\"\n      >\n    >\n  >\n>\n";
  testing::write_file(root_ + "/p.rpp", text);
  inputs_[root_ + "/p.rpp"] = text;
  ASSERT_TRUE(convert(root_ + "/p.rpp", "--reference")) << out_;
  EXPECT_NE(out_.find("take 'other' of the item at line "), std::string::npos) << out_;
  EXPECT_NE(out_.find(": its file's whole-file clip would be named 'kick', as that of '" + a +
                      "' is: a session holds a clip name once (without --reference its copy in "
                      "the session's Audio Files takes a name of its own): NOT on an alternate "
                      "playlist\n"),
            std::string::npos)
      << out_;
  const ReadBack back = read_back(testing::read_file(root_ + "/out/S/S.ptx"));
  EXPECT_EQ(back.files, (Texts{"a/kick.wav"}));
  ASSERT_EQ(back.placements.size(), 1u);
  EXPECT_TRUE(compat::ends_with(back.placements[0], " -> a/kick.wav")) << back.placements[0];
  expect_inputs_unchanged();
}

}  // namespace
}  // namespace korrin
