// Missing item files, on test machines of both volume rules: the reasons an item stays out,
// each rule that chooses an offline file's width (a file of the same name, a stereo leg's
// name, the take's channel mode, the track's other files) and the offline probe made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "media/ptx_audioprobe.h"
#include "runtime/ptx_compat.h"
#include "clips/ptx_itemfiles.h"
#include "clips/ptx_mmclips.h"
#include "record/ptx_runrecord.h"
#include "support/audio_builder.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

using testing::VolumeMachine;

// Ten frames of zero bytes: for two channels at 24 bits, 2 * 24 / 8 * 10 = 60 bytes. The frame
// count comes back in the same-name results below as "10 frames". Tag 1 is integer PCM, tag 3 is
// float.
std::string wav(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                std::uint32_t tag = 1) {
  return testing::wav_file(tag, channels, rate, bits, std::string(channels * bits / 8 * 10, '\0'));
}

// File names may be relative: they are looked up from the project folder, so "st.wav" means
// /Users/me/P/st.wav.
PlanItem wave_item(const std::string& file) {
  PlanItem item;
  item.source_kind = "WAVE";
  item.file = file;
  return item;
}

// The three result maps are members so that a test can look at them after a call. check() empties
// them first, while a direct call to check_item_files adds to whatever they hold.
class itemfiles : public ::testing::Test {
 protected:
  // The switch is read from the process environment, so a value set in the shell or left by
  // another test would change the results; it is removed both before and after a test.
  void SetUp() override {
    ::unsetenv("FALTRIX_OFFLINE");
    opts_.project_folder = "/Users/me/P";
    // A borrowed pointer to the fixture's own member. Tests fill media_ later and the options see
    // it; setting the pointer to null turns the copies off.
    opts_.media = &media_;
    mac_.add_dir("/Users/me/P");
  }
  void TearDown() override { ::unsetenv("FALTRIX_OFFLINE"); }

  // The outcome of one missing file: the message, or the width, note and record.
  std::string check(const ac::Machine& machine, const std::string& path,
                    const PlanTrack& track = {}, const PlanItem& item = {}) {
    probes_.clear();
    messages_.clear();
    offline_.clear();
    int answer = check_item_files(machine, path, false, track, item, opts_, 48000, probes_,
                                  messages_, offline_);
    // Answer 1 means the missing file was dealt with, by a message or by an offline probe. Other
    // answers are returned as text so that a test can compare them too.
    if (answer != 1) return "answer " + std::to_string(answer);
    // A message ends the matter. Without one, both the offline record and the probe must exist
    // under this path, since at() throws for a missing key and so fails the test.
    if (messages_.count(path)) return messages_.at(path);
    const OfflineFile& f = offline_.at(path);
    const AudioProbe& p = probes_.at(path);
    std::string out = std::to_string(f.width) + " ch: " + f.note;
    // The bracket appears just when a file of the same name decided the width, and shows that
    // file's own format, not the made-up probe's.
    if (!f.same_name_folder.empty())
      out += " [" + f.same_name_folder + ", " + std::to_string(f.bits) + " bit, " +
             std::to_string(f.frames) + " frames]";
    EXPECT_TRUE(p.offline);
    EXPECT_EQ(p.channels, f.width);
    EXPECT_EQ(p.rate, 48000);
    EXPECT_EQ(p.bits, 24);
    // The real length is unknown, so the probe claims a huge one: 2^40 frames at 48000 Hz are
    // about 265 days, more than items ask for in practice. The 64-bit type is needed because
    // shifting a 32-bit int by 40 is undefined.
    EXPECT_EQ(p.frames, std::uint64_t{1} << 40);
    // Where the samples start after a minimal header. WAV: 12 (RIFF) + 24 (fmt) + 8 (data) = 44.
    // AIFF: 12 (FORM) + 26 (COMM) + 16 (SSND) = 54.
    EXPECT_EQ(p.data_offset, p.is_aiff ? 54 : 44);
    return out;
  }

  VolumeMachine mac_{VolumeMachine::Form::mac};
  MediaCopies media_;
  mm2ptx::ClipOpts opts_;
  std::map<std::string, AudioProbe> probes_;
  std::map<std::string, std::string> messages_;
  std::map<std::string, OfflineFile> offline_;
};

TEST_F(itemfiles, files_on_the_disk_and_the_skip_flag_answer_0) {
  mac_.add_file("/Users/me/P/here.wav", wav(1, 48000, 24));
  EXPECT_EQ(check(mac_, "/Users/me/P/here.wav"), "answer 0");
  EXPECT_EQ(check_item_files(mac_, "/Users/me/P/gone.wav", true, {}, {}, opts_, 48000, probes_,
                             messages_, offline_),
            0);
  // Neither answer 0 leaves a trace: a caller finds no message, probe or offline record for the
  // path.
  EXPECT_TRUE(messages_.empty() && probes_.empty() && offline_.empty());
}

TEST_F(itemfiles, reasons_an_item_stays_out) {
  VolumeMachine win(VolumeMachine::Form::windows);
  win.drives["C:"] = {"Studio", 0x12345678};
  VolumeMachine other(VolumeMachine::Form::mac);
  // Built as a Mac, then given a style that is neither volume rule, so that the refusal for other
  // systems can be reached.
  other.style = 2;
  // The table holds references to the machines, which must therefore be declared before it and
  // outlive the loop. Messages are compared whole, so a change of wording in the code must be made
  // here too.
  const struct {
    const char* name;
    const ac::Machine& machine;
    std::string path;
    std::string expected;
  } cases[] = {
      {"an MP3", mac_, "/Users/me/P/a.mp3",
       "no audio file at /Users/me/P/a.mp3: the item is not in the session: the file's name "
       "does not end in .wav, .aif or .aiff"},
      {"neither volume rule", other, "/Users/me/P/a.wav",
       "no audio file at /Users/me/P/a.wav: the item is not in the session: the file's location "
       "cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows and "
       "macOS"},
      {"not a full Mac path", mac_, "P/a.wav",
       "no audio file at P/a.wav: the item is not in the session: the file's location is not a "
       "full path on a disk of this Mac, which a Pro Tools session needs"},
      {"in a Mac volume's root", mac_, "/a.wav",
       "no audio file at /a.wav: the item is not in the session: the file's location is not in "
       "a folder of a volume, which a Pro Tools session needs"},
      {"in a drive's root", win, "C:\\a.wav",
       "no audio file at C:\\a.wav: the item is not in the session: the file's location is not "
       "in a folder of a lettered drive, which a Pro Tools session needs"},
      {"no drive", win, "\\\\server\\share\\a.wav",
       "no audio file at \\\\server\\share\\a.wav: the item is not in the session: the file's "
       "location is not in a folder of a lettered drive, which a Pro Tools session needs"},
      {"a control character", mac_, "/Users/me/P/a\tb/a.wav",
       "no audio file at /Users/me/P/a\tb/a.wav: the item is not in the session: the file's "
       "location holds a control character, which a Pro Tools session does not take"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check(c.machine, c.path), c.expected);
  }
  // In a folder of the drive, in any letter case of the extension, it is an offline file.
  EXPECT_EQ(check(win, "C:\\Audio\\a.WAV"),
            "1 ch: no other audio file of the track tells; MONO assumed, as REAPER records a mono "
            "input");
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/b.Aiff"),
            "1 ch: no other audio file of the track tells; MONO assumed, as REAPER records a mono "
            "input");
  // The switch: "0" leaves every missing file out, any other value allows offline files.
  ::setenv("FALTRIX_OFFLINE", "0", 1);
  // With offline files switched off the message stops after "not in the session": no reason
  // follows, because the path itself would have been acceptable.
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/a.wav"),
            "no audio file at /Users/me/P/gone/a.wav: the item is not in the session");
  ::setenv("FALTRIX_OFFLINE", "no", 1);
  // The first six characters give the width, enough to show that an offline file was made. Even
  // "no" allows it, as the value is not read as a yes or no.
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/a.wav").substr(0, 6), "1 ch: ");
}

TEST_F(itemfiles, a_file_of_the_same_name_in_the_project_folders) {
  mac_.add_file("/Users/me/P/b/take.wav", wav(2, 48000, 24));  // a subfolder after "a"
  mac_.add_file("/Users/me/P/a/take.wav", wav(2, 44100, 16));  // another rate: passed over
  // This one fits too, but would give mono: the stereo answer below shows that folder b is tried
  // before c.
  mac_.add_file("/Users/me/P/c/take.wav", wav(1, 48000, 16));
  EXPECT_EQ(check(mac_, "/Users/me/Other/take.wav"),
            "2 ch: a file of the same name in /Users/me/P/b, which REAPER does not play from "
            "there, is stereo [/Users/me/P/b, 24 bit, 10 frames]");
  // The project folder itself comes first; a float file is passed over.
  mac_.add_file("/Users/me/P/f.wav", wav(1, 48000, 32, 3));
  mac_.add_file("/Users/me/P/c/f.wav", wav(1, 48000, 16));
  // The float f.wav lies in the project folder, which is searched first, yet the answer names c:
  // an unsuitable file does not end the search.
  EXPECT_EQ(check(mac_, "/Users/me/Other/f.wav"),
            "1 ch: a file of the same name in /Users/me/P/c, which REAPER does not play from "
            "there, is mono [/Users/me/P/c, 16 bit, 10 frames]");
  // The missing path itself is no candidate.
  EXPECT_EQ(check(mac_, "/Users/me/P/gone.wav"),
            "1 ch: no other audio file of the track tells; MONO assumed, as REAPER records a mono "
            "input");
}

TEST_F(itemfiles, a_stereo_leg_and_the_take_channel_mode) {
  mac_.add_file("/Users/me/P/st.wav", wav(2, 48000, 24));
  PlanTrack stereo;
  stereo.items = {wave_item("st.wav")};
  // The track's other file is stereo, so mono here shows that the leg's name outranks the track's
  // files.
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/take.L.wav", stereo),
            "1 ch: its name ends in .L, Pro Tools' name for one side of a stereo recording");
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/take.R.aif", stereo),
            "1 ch: its name ends in .R, Pro Tools' name for one side of a stereo recording");
  // The ending is matched by letter case: ".l" is no leg, and the choice falls through to the
  // track's stereo file.
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/take.l.wav", stereo),
            "2 ch: the other audio files the track plays are all stereo");

  mac_.add_file("/Users/me/P/mono.wav", wav(1, 48000, 24));
  PlanTrack mono;
  mono.items = {wave_item("mono.wav")};
  PlanItem item = wave_item("gone/x.wav");
  item.chanmode = "0";
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/x.wav", mono, item),
            "1 ch: the other audio files the track plays are all mono");
  // Mode 3 needs two channels, so it outranks the track's mono file; mode 0 above said nothing
  // about the width.
  item.chanmode = "3";
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/x.wav", mono, item),
            "2 ch: its take's channel mode (3) reads from two channels");
  // A mode that is not a whole number tells nothing, and the track's files decide again.
  item.chanmode = "0.5";
  EXPECT_EQ(check(mac_, "/Users/me/P/gone/x.wav", mono, item),
            "1 ch: the other audio files the track plays are all mono");
}

TEST_F(itemfiles, the_track_other_files) {
  mac_.add_file("/Users/me/P/m.wav", wav(1, 48000, 24));
  // The rate and bit depth differ from the session's on purpose: for the track rule the channel
  // count alone matters, unlike in the search for a file of the same name.
  mac_.add_file("/Users/me/P/s.wav", wav(2, 44100, 16));
  mac_.add_file("/Users/me/P/six.wav", wav(6, 48000, 24));
  mac_.add_file("/Users/me/P/S/Audio Files/dec.wav", wav(2, 48000, 32, 3));
  // Maps the path the project names to its copy. The MP3 itself is not on the test machine, so its
  // width can come from the copy alone.
  media_.paths_used["/Users/me/P/dec.mp3"] = "/Users/me/P/S/Audio Files/dec.wav";
  const std::string gone = "/Users/me/P/gone/x.wav";
  PlanItem missing = wave_item("gone/x.wav");

  // Takes count, not the item's own source; only WAVE sources with a file; a six-channel file
  // tells nothing.
  PlanItem takes;
  takes.source_kind = "WAVE";
  takes.file = "m.wav";
  // The item's own source is mono m.wav and so is the file named by the MIDI take. Were either
  // counted, the widths would be mixed; the answer is stereo because s.wav is the one file that
  // counts.
  for (const auto& [kind, file] : std::vector<std::pair<std::string, std::string>>{
           {"WAVE", "s.wav"}, {"MIDI", "m.wav"}, {"WAVE", ""}, {"WAVE", "six.wav"}}) {
    PlanTake take;
    take.source_kind = kind;
    take.file = file;
    takes.takes.push_back(take);
  }
  PlanTrack t1;
  t1.items = {missing, takes};
  EXPECT_EQ(check(mac_, gone, t1, missing),
            "2 ch: the other audio files the track plays are all stereo");

  // A file with a copy in "Audio Files" is probed as its copy.
  PlanItem decoded;
  decoded.source_kind = "WAVE";
  decoded.file = "dec.mp3";
  PlanTrack t2;
  t2.items = {decoded, wave_item("m.wav")};
  EXPECT_EQ(check(mac_, gone, t2, missing),
            "1 ch: the track's other audio files are of several widths; MONO assumed, as REAPER "
            "records a mono input");
  // Without the copies dec.mp3 has no file to probe and drops out, leaving m.wav alone: "several
  // widths" becomes "all mono".
  opts_.media = nullptr;
  EXPECT_EQ(check(mac_, gone, t2, missing),
            "1 ch: the other audio files the track plays are all mono");
}

TEST_F(itemfiles, refusals_of_the_offline_place_are_recorded) {
  VolumeMachine win(VolumeMachine::Form::windows);
  // The label is split after \xbc because a hex escape in C++ swallows all hex digits that follow,
  // and the d of "dio" is one.
  win.drives["D:"] = {
      "St\xc3\xbc"
      "dio",
      1};
  // The refusal is passed on as it stands, without the "no audio file at" opening that the other
  // reasons have.
  EXPECT_EQ(check(win, "D:\\Audio\\x.wav"),
            "the volume label 'St\xc3\xbc"
            "dio' is not ASCII: not taught");
  EXPECT_TRUE(probes_.empty() && offline_.empty());
}

}  // namespace
}  // namespace korrin
