// The copy stage on real folders: each file once whatever the spelling, a --map target copied
// in its file's place, files the media pass copied and files already in "Audio Files" left
// alone, the first of two names, only files that begin as audio, and the failures. (Its progress lines are shown by the
// command-line cases.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_machine.h"
#include "driver/ptx_copyaudio.h"
#include "record/ptx_runrecord.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// The head of a WAV file: the stage copies only files that begin as WAV or AIFF. The files of
// these tests are that head and a body that tells them apart.
const std::string kWavHead("RIFF\x04\0\0\0WAVE", 12);

// Copies the first file it is asked for and refuses the rest.
class OneCopyHost final : public mmmedia::Host {
 public:
  bool make_dir(std::string_view path, std::string& note) const override {
    return host_.make_dir(path, note);
  }
  bool copy_file(std::string_view from, std::string_view to, std::string& note) const override {
    if (copied_++) return false;
    return host_.copy_file(from, to, note);
  }
  std::unique_ptr<Src> open(std::string_view path) const override { return host_.open(path); }

 private:
  PosixMediaHost host_;
  mutable int copied_ = 0;
};

class copyaudio : public ::testing::Test {
 protected:
  void SetUp() override {
    proj_ = (tmp_.path() / "proj").string();
    run_.project_path = proj_ + "/p.rpp";
    run_.session_folder = (tmp_.path() / "S").string();
    audio_ = run_.session_folder + "/Audio Files";
    copies_.host = &host_;
  }
  // A WAV-headed file holding the body.
  std::string file(const std::string& relative, const std::string& body) {
    return raw_file(relative, kWavHead + body);
  }
  std::string raw_file(const std::string& relative, const std::string& bytes) {
    std::string path = (tmp_.path() / relative).string();
    testing::write_file(path, bytes);
    return path;
  }
  bool copy(const std::vector<std::string>& texts) {
    std::vector<ItemFile> items;
    for (const std::string& t : texts) items.push_back({items.size(), t, true});
    error_.clear();
    return copy_audio(run_, items, copies_, error_);
  }
  // The body of the copy (its whole bytes when it does not begin with the WAV head).
  std::string copied(const std::string& name) const { return body(audio_ + "/" + name); }
  static std::string body(const std::string& path) {
    std::string bytes = testing::read_file(path);
    return bytes.compare(0, kWavHead.size(), kWavHead) == 0 ? bytes.substr(kWavHead.size()) : bytes;
  }

  testing::TempDir tmp_;
  PosixMediaHost host_;
  RunRecord run_;
  MediaCopies copies_;
  std::string proj_, audio_, error_;
};

TEST_F(copyaudio, each_file_once_under_its_full_path) {
  const std::string a = file("proj/a.wav", "aaa");
  const std::string b = file("proj/sub/b.wav", "bbb");
  ASSERT_TRUE(copy({"a.wav", a, "./A.WAV", "sub/b.wav", "missing.wav"})) << error_;
  EXPECT_EQ(copied("a.wav"), "aaa");
  EXPECT_EQ(copied("b.wav"), "bbb");
  EXPECT_EQ(copies_.paths_used,
            (std::map<std::string, std::string>{{a, audio_ + "/a.wav"}, {b, audio_ + "/b.wav"}}));
  EXPECT_EQ(copies_.copies_written, (std::set<std::string>{audio_ + "/a.wav", audio_ + "/b.wav"}));
  EXPECT_EQ(run_.result.changed_copies, 2u);
  EXPECT_EQ(body(a), "aaa");
}

TEST_F(copyaudio, a_mapped_file_is_copied_from_its_target) {
  // A target named through ".." still gives its copy its last name, inside "Audio Files".
  file("elsewhere/found.wav", "found");
  fs::create_directories(tmp_.path() / "elsewhere/sub");
  run_.audio_map["gone/x.wav"] = (tmp_.path() / "elsewhere/sub/../found.wav").string();
  run_.audio_map["gone/y.wav"] = (tmp_.path() / "elsewhere/none.wav").string();
  copies_.paths_used[proj_ + "/gone/x.wav"] = run_.audio_map["gone/x.wav"];  // as the run seeds it
  ASSERT_TRUE(copy({"gone/x.wav", "gone/y.wav"})) << error_;
  EXPECT_EQ(copied("found.wav"), "found");
  EXPECT_EQ(copies_.paths_used,
            (std::map<std::string, std::string>{{proj_ + "/gone/x.wav", audio_ + "/found.wav"}}));
  EXPECT_EQ(run_.result.changed_copies, 1u);
}

TEST_F(copyaudio, files_already_copied_or_present_are_left_alone) {
  const std::string decoded = file("proj/decoded.wav", "source");
  const std::string written = file("proj/written.wav", "source");
  const std::string present = file("proj/present.wav", "new");
  const std::string first = file("proj/x/kick.wav", "first kick");
  const std::string second = file("proj/y/kick.wav", "second kick");
  file("S/Audio Files/present.wav", "already there");
  copies_.paths_used[decoded] = audio_ + "/decoded.wav";
  copies_.copies_written.insert(written);
  ASSERT_TRUE(copy({"decoded.wav", "written.wav", "present.wav", "x/kick.wav", "y/kick.wav"}))
      << error_;
  EXPECT_EQ(copied("present.wav"), "already there");
  EXPECT_EQ(copied("kick.wav"), "first kick");
  EXPECT_EQ(copied("kick_2.wav"), "second kick");  // the second of one name is numbered
  EXPECT_FALSE(fs::exists(audio_ + "/decoded.wav"));
  EXPECT_FALSE(fs::exists(audio_ + "/written.wav"));
  EXPECT_EQ(copies_.paths_used,
            (std::map<std::string, std::string>{{decoded, audio_ + "/decoded.wav"},
                                                {first, audio_ + "/kick.wav"},
                                                {second, audio_ + "/kick_2.wav"}}));
  EXPECT_EQ(run_.result.changed_copies, 2u);
}

// The second and later files of one name take numbered names, as decoded copies do, passing
// over every name a file in "Audio Files" already bears, a decoded copy took or another file
// holds. One stem is one name, whatever the letter case or the extension (it names the file's
// whole-file clip). Each gets a note naming the name it took; the sources stay as they were.
TEST_F(copyaudio, later_files_of_one_name_take_numbered_names_of_their_own) {
  const std::string one = file("proj/a/kick.wav", "one");
  const std::string two = file("proj/b/kick.wav", "two");
  const std::string three = file("proj/c/KICK.wav", "three");
  const std::string four = file("proj/d/kick.aif", "four");
  const std::string held = file("proj/e/kick_5.wav", "held");
  const std::string bare = file("proj/f/kick", "no extension");
  file("S/Audio Files/kick_2.wav", "already there");     // from before the run
  copies_.decoded_names.insert("kick_3.wav");            // a decoded copy's name
  copies_.name_holders["kick_4"] = proj_ + "/song.mp3";  // held by another source
  ASSERT_TRUE(copy({"a/kick.wav", "b/kick.wav", "c/KICK.wav", "d/kick.aif", "e/kick_5.wav",
                    "f/kick"}))
      << error_;
  const std::map<std::string, std::string> expected = {
      {"kick.wav", "one"},   {"kick_2.wav", "already there"}, {"kick_5.wav", "two"},
      {"KICK_6.wav", "three"}, {"kick_7.aif", "four"},        {"kick_5_2.wav", "held"},
      {"kick_8", "no extension"}};
  for (const auto& [name, bytes] : expected) EXPECT_EQ(copied(name), bytes) << name;
  EXPECT_EQ(copies_.paths_used.at(two), audio_ + "/kick_5.wav");
  EXPECT_EQ(copies_.paths_used.at(held), audio_ + "/kick_5_2.wav");
  EXPECT_EQ(copies_.name_holders.at("kick_6"), three);
  EXPECT_EQ(run_.result.changed_copies, 6u);
  auto note = [](const std::string& source, const std::string& name, const std::string& own) {
    return source + ": its copy in the session's Audio Files is named " + name +
           ", as another file of the project is named " + own;
  };
  EXPECT_EQ(copies_.notes, (std::vector<std::string>{
                               note(two, "kick_5.wav", "kick.wav"),
                               note(three, "KICK_6.wav", "KICK.wav"),
                               note(four, "kick_7.aif", "kick.aif"),
                               note(held, "kick_5_2.wav", "kick_5.wav"),
                               note(bare, "kick_8", "kick")}));
  EXPECT_EQ(body(one), "one");
  EXPECT_EQ(body(two), "two");
  EXPECT_EQ(body(held), "held");
}

TEST_F(copyaudio, nothing_to_copy_makes_no_folder) {
  ASSERT_TRUE(copy({}));
  ASSERT_TRUE(copy({"missing.wav"}));
  EXPECT_FALSE(fs::exists(audio_));
  EXPECT_EQ(run_.result.changed_copies, 0u);
}

// What a project names that is no WAV or AIFF is never copied: a text file by any path, a link
// to one, an empty file named .wav, a device, a pipe (never waited on). The clips element gives
// those items their notes; nor is an AIFF-C, which the probe refuses. A file that begins as an
// AIFF is copied.
TEST_F(copyaudio, only_files_that_begin_as_audio_are_copied) {
  raw_file("secret/passwd", "root:x:0:0:root:/root:/bin/bash\n");
  raw_file("proj/empty.wav", "");
  raw_file("proj/short.wav", "RIFF");
  fs::create_symlink(tmp_.path() / "secret/passwd", tmp_.path() / "proj/link.wav");
  ASSERT_EQ(::mkfifo((proj_ + "/pipe.wav").c_str(), 0600), 0);
  const std::string aiff = raw_file("proj/song.aif", std::string("FORM\0\0\0\x04" "AIFF", 12) + "x");
  raw_file("proj/packed.aifc", std::string("FORM\0\0\0\x04" "AIFC", 12) + "x");
  ASSERT_TRUE(copy({"../secret/passwd", (tmp_.path() / "secret/passwd").string(), "empty.wav",
                    "short.wav", "link.wav", "pipe.wav", "/dev/zero", "/dev/urandom", "packed.aifc",
                    "song.aif"}))
      << error_;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(audio_)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"song.aif"});
  EXPECT_EQ(copies_.paths_used, (std::map<std::string, std::string>{{aiff, audio_ + "/song.aif"}}));
  EXPECT_EQ(run_.result.changed_copies, 1u);

  // A --map target that is no audio is not copied either.
  run_.audio_map["gone.wav"] = (tmp_.path() / "secret/passwd").string();
  copies_ = MediaCopies();
  copies_.host = &host_;
  ASSERT_TRUE(copy({"gone.wav"}));
  EXPECT_TRUE(copies_.paths_used.empty());
}

// The copies a written session does not play are removed (shown end to end by the hostile
// runs); a session whose file list cannot be read keeps every copy, as does a run without copies.
TEST_F(copyaudio, copies_stay_when_the_session_cannot_tell) {
  const std::string a = file("proj/a.wav", "aaa");
  ASSERT_TRUE(copy({"a.wav"})) << error_;
  std::vector<std::string> notes;
  drop_unplayed_copies("not a session", copies_, notes);
  EXPECT_EQ(copied("a.wav"), "aaa");
  EXPECT_EQ(copies_.copies_written, std::set<std::string>{audio_ + "/a.wav"});
  EXPECT_EQ(copies_.paths_used.count(a), 1u);
  EXPECT_TRUE(notes.empty());
  MediaCopies none;
  drop_unplayed_copies("not a session", none, notes);
  EXPECT_TRUE(notes.empty());
}

TEST_F(copyaudio, failures_stop_the_stage) {
  const std::string a = file("proj/a.wav", "aaa");
  const std::string b = file("proj/b.wav", "bbb");
  // A file where "Audio Files" would be.
  raw_file("S/Audio Files", "not a folder");
  EXPECT_FALSE(copy({"a.wav"}));
  EXPECT_EQ(error_, "the folder " + audio_ + " could not be made");
  fs::remove(audio_);

  // The second copy fails: the first stays, counted and recorded.
  OneCopyHost one;
  copies_.host = &one;
  EXPECT_FALSE(copy({"a.wav", "b.wav"}));
  EXPECT_EQ(error_, "the audio file " + b + " could not be copied into the session's Audio Files");
  EXPECT_EQ(copied("a.wav"), "aaa");
  EXPECT_FALSE(fs::exists(audio_ + "/b.wav"));
  EXPECT_EQ(run_.result.changed_copies, 1u);
  EXPECT_EQ(copies_.paths_used.count(a), 1u);

  copies_.host = nullptr;
  EXPECT_FALSE(copy({"b.wav"}));
  EXPECT_EQ(error_, "the audio file " + b + " could not be copied into the session's Audio Files");
}

}  // namespace
}  // namespace korrin
