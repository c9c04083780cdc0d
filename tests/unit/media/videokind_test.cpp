// The video kinds taught: extension, codec and operational pattern.
#include <string>

#include <gtest/gtest.h>

#include "runtime/ptx_compat.h"
#include "media/ptx_mxf.h"
#include "media/ptx_videokind.h"
#include "support/session_builder.h"
#include "support/volume_machine.h"

namespace korrin {
namespace {

// Checks which video files are accepted and how their place on a disk is named. video_kind judges
// the extension and, when asked, the codec, and gives an empty string for a file it accepts,
// otherwise the reason; mxf_pattern_ok judges the same from a MovieFacts and adds the operational
// pattern of an MXF. Locations are asked of a test machine whose drives, mounts and files are
// filled in first, and located() puts the answer or the failure on one line.
TEST(videokind, video_kind) {
  // The rows fix the order of the judgements: the extension comes first, so clip.wmv is refused in
  // spite of a good codec; then the codec by itself; then whether codec and container go together.
  // That is why an unknown label in an .mxf gets the general codec message, while avc1, fine
  // elsewhere, gets the MXF one.
  const struct {
    // The extension is taken from the last name of the path, after a slash or a backslash, and in
    // any letter case. Leading dots do not begin an extension, so ".mp4" is nameless but
    // "..clip.mp4" is an .mp4, and the dot in "films.mp4/clip" belongs to a folder.
    const char* path;
    // When false the codec is left unjudged: clip.mp4 with hvc1 passes, and the same pair with
    // true is refused as H.265.
    bool check;
    const char* codec;
    const char* reason;
  } cases[] = {
      {"D:\\Film\\clip.MP4", true, "avc1", ""},
      {"clip.mov", true, "avc3", ""},
      {"/films/a.m4v", true, "avc1", ""},
      {"clip.mov", true, "apch", ""},
      {"clip.mov", true, "AVdh", ""},
      {"clip.mxf", true, "VC-3", ""},
      {"clip.avi", false, "", "a .avi video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"clip", false, "", "a nameless video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"C:\\films\\.mp4", false, "", "a nameless video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"...", false, "", "a nameless video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"films.mp4/clip", false, "", "a nameless video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"..clip.mp4", false, "", ""},
      {"clip.wmv", true, "avc1", "a .wmv video file (.mp4, .mov, .m4v and .mxf were taught)"},
      {"clip.mp4", false, "hvc1", ""},
      {"clip.mp4", true, "hvc1", "an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)"},
      {"clip.mov", true, "hev1", "an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)"},
      {"clip.mp4", true, "mp4v", "a video whose codec is 'mp4v' (H.264, ProRes and DNxHD/DNxHR were taught)"},
      {"clip.mxf", true, "060e2b34040101030401020201040300",
       "a video whose codec is '060e2b34040101030401020201040300' (H.264, ProRes and DNxHD/DNxHR were taught)"},
      {"clip.mxf", true, "avc1",
       "an MXF video of another codec than DNxHD/DNxHR (its coding label avc1; DNx in MXF was taught)"},
      {"clip.mov", true, "VC-3", "a VC-3 video outside an MXF"},
      {"clip.MP4", true, "apch", "a ProRes 422 HQ video in a .mp4 file (taught in a .mov)"},
      {"clip.m4v", true, "ap4h", "a ProRes 4444 video in a .m4v file (taught in a .mov)"},
      {"clip.mp4", true, "AVdn", "a DNxHD video in a .mp4 file (taught in a .mov)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(video_kind(c.path, c.check, c.codec), c.reason);
  }
}

TEST(videokind, mxf_pattern_ok) {
  MovieFacts atom;
  atom.is_mxf = true;
  atom.codec = "VC-3";
  atom.pattern = "OP-Atom";
  EXPECT_EQ(mxf_pattern_ok("clip.mxf", atom),
            "an MXF of operational pattern OP-Atom (Pro Tools Studio shows no picture for an OP-Atom one, its "
            "own import too; OP1a was taught)");
  // A copy that differs in the pattern alone, so the pattern decides between refusal and
  // acceptance.
  MovieFacts op1a = atom;
  op1a.pattern = "OP1a";
  EXPECT_EQ(mxf_pattern_ok("clip.mxf", op1a), "");
  MovieFacts other = atom;
  // Patterns other than OP1a are refused too, each named in the message; the words about OP-Atom
  // stay the same.
  other.pattern = "OP 0203";
  EXPECT_EQ(mxf_pattern_ok("clip.mxf", other),
            "an MXF of operational pattern OP 0203 (Pro Tools Studio shows no picture for an OP-Atom one, its "
            "own import too; OP1a was taught)");
  // An MP4 has no pattern to refuse; its codec is still judged.
  MovieFacts mp4;
  mp4.codec = "avc1";
  EXPECT_EQ(mxf_pattern_ok("clip.mp4", mp4), "");
  mp4.codec = "hvc1";
  EXPECT_EQ(mxf_pattern_ok("clip.mp4", mp4), "an H.265 video (Pro Tools Studio does not import H.265; Ultimate does)");
  // The codec is still hvc1 at this point, yet the reason given is the extension, which is judged
  // first.
  EXPECT_EQ(mxf_pattern_ok("clip.avi", mp4), "a .avi video file (.mp4, .mov, .m4v and .mxf were taught)");
}

// The place in one line: volume | mount | folders | file name | stem | label | serial.
std::string located(const ac::Machine& machine, const std::string& path) {
  std::string out;
  // The line is put together inside the call, so when the lookup throws, out stays empty and the
  // failure text is returned instead.
  const std::string f = testing::failure_of([&] {
    const VideoLocation l = video_file_location(machine, path);
    out = l.volume + " | " + l.mount + " | " + compat::join(l.folders, "/") + " | " + l.file_name + " | " +
          l.stem + " | " + l.label + " | " + compat::hex(l.serial);
  });
  return f == "no failure" ? out : f;
}

TEST(videokind, windows_location) {
  testing::VolumeMachine m(testing::VolumeMachine::Form::windows);
  // The serial number is shown as its four bytes, low byte first: 0x0a0b0c0d becomes 0d0c0b0a.
  m.drives["D:"] = {"FILMS", 0x0a0b0c0d};
  m.drives["E:"] = {"Fil\xc3\xa9", 1};
  m.add_file("D:\\films\\clip.mov", "x");
  m.add_file("D:\\films\\cuts\\reel 1\\a.mxf", "x");
  // Two names that differ in letter case alone: Windows names are compared without case, so asking
  // for either is ambiguous and is refused, even though one matches exactly.
  m.add_file("D:\\Twins\\clip.mp4", "x");
  m.add_file("D:\\Twins\\CLIP.mp4", "x");
  m.add_file("D:\\clip.mp4", "x");
  m.add_file("D:\\Odd\\cl\x02ip.mp4", "x");
  m.add_file("D:\\Odd\\.mp4", "x");
  m.add_file("D:\\Odd\\clip.avi", "x");
  m.add_file("D:\\Odd\\clip.mp4", "x");
  m.add_file("E:\\films\\clip.mp4", "x");
  // F: has a file but no entry in drives, so what fails is the question for its label and serial
  // number.
  m.add_file("F:\\films\\clip.mp4", "x");
  // Names come back as the disk spells them and the drive in lower case, whatever the caller
  // wrote, and a doubled backslash counts as one. Forward slashes do not divide folders here:
  // D:/films/clip.mov is refused as lying in the root. A missing folder is reported with its
  // parent, as 'Gone' in D:\.
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"D:\\Films\\Clip.MOV", "d:\\ | d:\\ | films | clip.mov | clip | FILMS | 0d0c0b0a"},
      {"d:\\FILMS\\\\cuts\\Reel 1\\A.MXF", "d:\\ | d:\\ | films/cuts/reel 1 | a.mxf | a | FILMS | 0d0c0b0a"},
      {"D:\\clip.mp4", "Refuse: the video file lies in the root of its volume: not taught"},
      {"D:/films/clip.mov", "Refuse: the video file lies in the root of its volume: not taught"},
      {"\\\\server\\share\\films\\clip.mp4",
       "Refuse: the video file is not on a lettered volume (\\\\server\\share): not taught"},
      {"films\\clip.mp4", "Refuse: the video file is not on a lettered volume (): not taught"},
      {"D:\\Twins\\clip.mp4", "Refuse: cannot read the name 'clip.mp4' in D:\\Twins"},
      {"D:\\Gone\\clip.mp4", "Refuse: cannot read the name 'Gone' in D:\\"},
      {"D:\\Odd\\cl\x02ip.mp4", "Refuse: the name 'cl\\x02ip.mp4' holds a control character: not taught"},
      {"D:\\Odd\\.mp4", "Refuse: the video file's name does not end in .mp4, .mov or .m4v"},
      {"D:\\Odd\\clip.avi", "Refuse: the video file's name does not end in .mp4, .mov or .m4v"},
      {"E:\\films\\clip.mp4", "Refuse: the volume label 'Fil\xc3\xa9' is not ASCII: not taught"},
      {"F:\\films\\clip.mp4", "Refuse: Windows gave no label and serial number for F:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(located(m, c.path), c.expected);
  }
  // A style that is neither the Windows nor the Mac one. The file and its drive are still there,
  // so the refusal comes from the kind of computer alone.
  m.style = 2;
  EXPECT_EQ(located(m, "D:\\films\\clip.mov"),
            "Refuse: the video file cannot be named in a Pro Tools session on this computer: Pro Tools runs on "
            "Windows and macOS, and a session names each file by a Windows drive or a Mac volume");
}

TEST(videokind, mac_location) {
  testing::VolumeMachine m(testing::VolumeMachine::Form::mac);
  m.mounts.insert("/Volumes/Media");
  m.add_file("/Volumes/Media/Reels/cut.mov", "x");
  m.add_file("/Users/u/Movies/Clip.M4V", "x");
  m.add_file("/Users/u/Movies/notes.txt", "x");
  // The path is asked for in other letter case and found as the disk spells it. A Mac volume has
  // no serial number, so four zero bytes stand there, and its name serves as the label too.
  EXPECT_EQ(located(m, "/Volumes/Media/reels/CUT.mov"),
            "Media | /Volumes/Media/ | Reels | cut.mov | cut | Media | 00000000");
  // A path outside /Volumes belongs to the startup disk, which is named Macintosh HD and mounted
  // at "/".
  EXPECT_EQ(located(m, "/Users/u/Movies/Clip.M4V"),
            "Macintosh HD | / | Users/u/Movies | Clip.M4V | Clip | Macintosh HD | 00000000");
  EXPECT_EQ(located(m, "/Users/u/Movies/notes.txt"),
            "Refuse: the video file's name does not end in .mp4, .mov or .m4v");
  // This file was not added to the machine: the root is refused before the name is looked for.
  EXPECT_EQ(located(m, "/Volumes/Media/cut.mov"), "Refuse: the video file lies in the root of its volume: not taught");
  // A volume that is not mounted is still taken from the path, and listing it fails; the outcome
  // is a crash, where a missing folder on a Windows drive is a refusal.
  EXPECT_EQ(located(m, "/Volumes/Gone/a/cut.mov"), "Crash: FileNotFoundError: os.listdir failed: /Volumes/Gone");
}

}  // namespace
}  // namespace korrin
