// The audio files a project names, end to end through the program entry: a compressed file
// (FLAC, MP3) that is missing is named missing in the notes and the report, beside a missing
// WAV written offline; a file of any kind that --map sends elsewhere is read from there, its
// copy named after it, which the written session read back and morvent's project of it play;
// and the notes name each item by the line that opens it in the project file, whatever the
// model and the rewrites of hidden tracks did to the lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "clips/ptx_addclip2.h"
#include "driver/ptx_conversion.h"
#include "session/ptx_clipindex.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/fidelity.h"
#include "support/plug_sections.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

const std::string kMorvent = std::string(KORRIN_BINARY_DIR) + "/morvent";
const std::string kHead = "<REAPER_PROJECT 0.1 \"7.0\" 1700000000\n  SAMPLERATE 48000 0 0\n";

// An item of a second from the place, playing the file of that kind.
std::string item(const std::string& position, const std::string& kind, const std::string& file) {
  return "    <ITEM\n      POSITION " + position + "\n      LENGTH 1\n      <SOURCE " + kind +
         "\n        FILE \"" + file + "\"\n      >\n    >\n";
}

std::string track(const std::string& name, const std::string& items) {
  return "  <TRACK\n    NAME " + name + "\n" + items + "  >\n";
}

class FaltrixMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::media_tools_run()) GTEST_SKIP() << "no sox here";
    root_ = fs::canonical(tmp_.path()).string();
    setup_ = standard_setup();
    setup_.program_folder = std::string(KORRIN_SOURCE_DIR) + "/data";
  }

  // The project written as p.rpp, converted into out/S with the options.
  testing::Outcome convert(const std::string& text, std::vector<std::string> options = {}) {
    fs::remove_all(root_ + "/out");
    testing::write_file(root_ + "/p.rpp", text);
    std::vector<std::string> args = {root_ + "/p.rpp", "-o", root_ + "/out/S"};
    args.insert(args.end(), options.begin(), options.end());
    return testing::run_converter(args, setup_);
  }
  std::string report() const { return testing::read_file(root_ + "/out/S/S-quorvel-report.txt"); }
  std::string details() const {
    return testing::read_file(root_ + "/out/S/S-quorvel-details.txt");
  }
  Bytes session() const { return testing::read_file(root_ + "/out/S/S.ptx"); }
  // Every clip of the session read back as "track position length", in the session's order.
  ::testing::AssertionResult clips_read_back(std::vector<std::string>& clips) const {
    testing::fidelity::Facts facts;
    std::string error;
    if (!testing::fidelity::session_facts(session(), facts, error))
      return ::testing::AssertionFailure() << error;
    for (const auto& t : facts.tracks)
      for (const auto& i : t.items)
        clips.push_back(t.name + " " + std::to_string(i.position) + " " + std::to_string(i.length));
    return ::testing::AssertionSuccess();
  }

  // A tone made by sox at the path below the test's folder.
  std::string tone(const std::string& name, const char* rate, const char* channels) {
    const std::string path = root_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(testing::run_program({"sox", "-n", "-r", rate, "-b", "16", "-c", channels, path,
                                      "synth", "1", "sine", "440", "vol", "0.5"}));
    return path;
  }

  testing::TempDir tmp_;
  std::string root_;
  ConversionSetup setup_;
};

// The report's paragraph that begins with the text, up to the next paragraph of NEEDS A LOOK
// (a line of two blanks and a capital) or the end of the section.
std::string paragraph(const std::string& report, const std::string& start) {
  const std::size_t at = report.find(start);
  if (at == std::string::npos) return "";
  std::size_t end = at;
  for (;;) {
    end = report.find('\n', end + 1);
    if (end == std::string::npos || end + 3 >= report.size() || report[end + 1] != ' ' ||
        report[end + 2] != ' ' || (report[end + 3] != ' ' && report[end + 3] < 'a'))
      break;
  }
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Whitespace runs as one blank, so that wrapped report text reads as one line.
std::string flat(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

TEST_F(FaltrixMedia, a_missing_flac_or_mp3_is_missing_audio_and_its_items_are_left_out) {
  const std::string compressed = track("Compressed", item("0", "FLAC", "audio/gone.flac") +
                                                         item("2", "MP3", "audio/gone.mp3"));
  const std::string wav_track = track("Wave", item("0", "WAVE", "audio/gone.wav"));
  const struct {
    const char* what;
    std::string project;
    std::string offline;    // the paragraph of the files written offline; empty: none
    std::string left_out;   // the paragraph of the files left out
  } cases[] = {
      {"compressed files alone", kHead + compressed + ">\n", "",
       "MISSING AUDIO - 2 audio files the project plays are not at the location the project "
       "gives. The items that play those files are NOT in the session, not even offline (each "
       "is listed below with the reason); put the files where the project says and convert "
       "again in " + root_ + "/audio/ gone.flac gone.mp3"},
      {"beside a missing WAV", kHead + compressed + wav_track + ">\n",
       "MISSING AUDIO - 1 audio file the project plays is not at the location the project "
       "gives. The clips of that file are in the session, offline. Pro Tools lists the file in "
       "its Missing Files box when the session opens; relink the file there in " + root_ +
           "/audio/ gone.wav",
       "2 more audio files the project plays are not at the location the project gives "
       "either. The items that play those files are NOT in the session, not even offline (each "
       "is listed below with the reason); put the files where the project says and convert "
       "again in " + root_ + "/audio/ gone.flac gone.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Outcome o = convert(c.project);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out.find("which Pro Tools does not play"), std::string::npos) << o.out;
    for (const char* name : {"gone.flac", "gone.mp3"}) {
      const std::string path = root_ + "/audio/" + name;
      EXPECT_NE(o.out.find("NOTE (missing): " + path + " is not where the project says: what "
                           "plays it is NOT in the session, not even offline (no audio file at " +
                           path + ": the item is not in the session: the file's name does not "
                           "end in .wav, .aif or .aiff)"),
                std::string::npos)
          << o.out;
      EXPECT_NE(o.out.find("): its audio (" + path + "): no audio file at " + path + ": "),
                std::string::npos)
          << o.out;
    }
    const std::string r = report();
    if (!c.offline.empty()) {
      EXPECT_EQ(flat(paragraph(r, "MISSING AUDIO - 1")), c.offline) << r;
    }
    const std::string start = c.offline.empty() ? "MISSING AUDIO - 2" : "2 more audio files";
    EXPECT_EQ(flat(paragraph(r, start)), c.left_out) << r;

    // The session holds the WAV's clip offline and nothing of the compressed files.
    testing::fidelity::Facts facts;
    std::string error;
    ASSERT_TRUE(testing::fidelity::session_facts(session(), facts, error)) << error;
    std::vector<std::string> tracks;
    for (const auto& t : facts.tracks) tracks.push_back(t.name + ":" + std::to_string(t.items.size()));
    EXPECT_EQ(tracks, c.offline.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Wave:1"});
  }
}

// The files the app found elsewhere, named to faltrix with --map FROM=TO as the project writes
// FROM: a FLAC and an MP3 decoded, a WAV at another rate converted, a WAV at the session's rate
// copied; each copy takes the found file's name and its item's clip plays it.
TEST_F(FaltrixMedia, mapped_files_of_every_kind_play_from_where_the_map_says) {
  const std::string flac = tone("found/x.flac", "48000", "2");
  const std::string mp3 = root_ + "/found/z.mp3";
  ASSERT_TRUE(testing::run_program({"lame", "--quiet", tone("src/t.wav", "48000", "2"), mp3}));
  const std::string low = tone("found/low.wav", "44100", "1");
  const std::string at48 = tone("found/at48.wav", "48000", "1");
  const std::string text =
      kHead + track("Compressed", item("0", "FLAC", "audio\\a.flac") +
                                      item("2", "MP3", "audio/b.mp3")) +
      track("Waves", item("0", "WAVE", "audio/c.wav") + item("2", "WAVE", "audio/d.wav")) + ">\n";
  const testing::Outcome o =
      convert(text, {"--map", "audio\\a.flac=" + flac, "--map", "audio/b.mp3=" + mp3, "--map",
                     "audio/c.wav=" + low, "--map", "audio/d.wav=" + at48});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out.find("NOT WRITTEN"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Media: 4 copy(ies) written into " + root_ +
                       "/out/S/Audio Files (2 decoded, 1 converted to 48000 Hz)"),
            std::string::npos)
      << o.out;

  // The session read back: every item is a clip of its copy, a second long at 48000 Hz.
  std::vector<std::string> clips;
  ASSERT_TRUE(clips_read_back(clips));
  EXPECT_EQ(clips, (std::vector<std::string>{"Compressed 0 48000", "Compressed 96000 48000",
                                             "Waves 0 48000", "Waves 96000 48000"}));
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, session(), plain);
  EXPECT_EQ(addclip2::held_file_names(make_clip_index(tree, plain)),
            (std::set<Bytes>{"x.wav", "z.wav", "low.wav", "at48.wav"}));
  for (const char* name : {"x.wav", "z.wav", "low.wav", "at48.wav"}) {
    std::string rate;
    ASSERT_TRUE(testing::program_output(
        {"soxi", "-r", root_ + "/out/S/Audio Files/" + name}, rate));
    EXPECT_EQ(rate, "48000\n") << name;
  }

  // morvent's project of the session plays the same files at the same places (a stereo clip
  // as its two halves' items).
  const std::string back = root_ + "/back.rpp";
  ASSERT_TRUE(testing::run_program({kMorvent, root_ + "/out/S/S.ptx", "-o", back}));
  const std::string project = testing::read_file(back);
  for (const char* name : {"x.wav", "z.wav", "low.wav", "at48.wav"})
    EXPECT_NE(project.find(std::string(name) + "\""), std::string::npos) << name << "\n" << project;
  testing::fidelity::Facts again;
  std::string error;
  ASSERT_TRUE(testing::fidelity::project_facts(project, root_, 48000, again, error)) << error;
  std::set<std::string> items;
  for (const auto& t : again.tracks)
    for (const auto& i : t.items)
      items.insert(t.name + " " + std::to_string(i.position) + " " + std::to_string(i.length));
  EXPECT_EQ(items, std::set<std::string>(clips.begin(), clips.end()));
}

// Two clips joined by a crossfade, one of whose audio files is missing. From morvent's middle
// model of the session, the clip of the missing file is left out and named, the crossfade goes
// with it (named on the clip that is written, which plays without a fade there), and the rest
// of the session is written; read back by our readers and by morvent, the session holds the
// one clip and no fade. From the REAPER project, both clips are written, the missing file's
// offline, with their crossfade.
TEST_F(FaltrixMedia, a_crossfade_of_a_clip_left_out_is_left_out_with_it) {
  fs::create_directories(root_ + "/media");
  for (const char* name : {"a.wav", "b.wav"})
    ASSERT_TRUE(testing::run_program({"sox", "-n", "-r", "48000", "-b", "24", "-c", "1",
                                      root_ + "/media/" + name, "synth", "4", "sine", "440"}));
  const std::string text =
      kHead +
      track("T",
            "    <ITEM\n      POSITION 0\n      LENGTH 2\n      FADEOUT 1 0.5 0 1 0 0 0\n"
            "      NAME a\n      <SOURCE WAVE\n        FILE \"media/a.wav\"\n      >\n    >\n"
            "    <ITEM\n      POSITION 1.5\n      LENGTH 2\n      FADEIN 1 0.5 0 1 0 0 0\n"
            "      SOFFS 1\n      NAME b\n      <SOURCE WAVE\n        FILE \"media/b.wav\"\n"
            "      >\n    >\n") +
      ">\n";
  ASSERT_EQ(convert(text).code, 0);
  const std::string model = root_ + "/S.quorvel";
  ASSERT_TRUE(testing::run_program({kMorvent, root_ + "/out/S/S.ptx", "-o", model}));
  // The items' lines in the model, in the order of the clips (a, then b).
  std::vector<std::size_t> lines;
  {
    const std::string m = testing::read_file(model);
    std::size_t line = 1;
    for (std::size_t at = 0; at < m.size(); ++at) {
      if (m.compare(at, 5, "<ITEM") == 0) lines.push_back(line);
      if (m[at] == '\n') ++line;
    }
  }
  ASSERT_EQ(lines.size(), 2u);
  const std::string audio = root_ + "/out/S/Audio Files/";
  const struct {
    const char* missing;
    std::size_t gone;     // the item left out, and the one written
    std::size_t kept;
    const char* side;     // the kept clip's side of the crossfade, and the words for the other
    const char* words;
    const char* starts;
  } cases[] = {
      {"b.wav", 1, 0, "FADE_OUT", "into", "ends"},
      {"a.wav", 0, 1, "FADE_IN", "from", "starts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    for (const char* name : {"a.wav", "b.wav"})
      fs::copy_file(root_ + "/media/" + name, audio + name, fs::copy_options::overwrite_existing);
    fs::remove(audio + c.missing);
    const std::string out = root_ + "/model-" + c.missing;
    const testing::Outcome o = testing::run_converter({model, "-o", out + "/Q"}, setup_);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(o.out.find("Not converted"), std::string::npos) << o.out;
    const std::string gone = "item at line " + std::to_string(lines[c.gone]);
    const std::string kept = "item at line " + std::to_string(lines[c.kept]);
    EXPECT_NE(o.out.find("Clip NOT WRITTEN (track 'T', " + gone + "): its audio (" + audio +
                         c.missing + "): no audio file at " + audio + c.missing),
              std::string::npos)
        << o.out;
    const std::string fade = "Fade NOT WRITTEN (track 'T', " + kept + ", " + c.side + " record=0 ";
    const std::size_t at = o.out.find(fade);
    ASSERT_NE(at, std::string::npos) << o.out;
    EXPECT_NE(o.out.find(std::string("): it is a crossfade (record 0) ") + c.words + " the " +
                             gone + ", which is not written: left out with that item, so this "
                             "clip " + c.starts + " without a fade there\n",
                         at),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("Clips: 1 track(s), 1 clip(s) from 1 track-and-file run(s), 0 of them "
                         "muted; 0 fade(s) and crossfade(s) written"),
              std::string::npos)
        << o.out;
    const std::string report = testing::read_file(out + "/Q/Q-quorvel-report.txt");
    EXPECT_NE(flat(report).find(std::string(c.words) + " the " + gone + ", which is not written"),
              std::string::npos)
        << report;

    // Read back by our readers: the one clip, without a fade.
    testing::fidelity::Facts facts;
    std::string error;
    ASSERT_TRUE(testing::fidelity::session_facts(testing::read_file(out + "/Q/Q.ptx"), facts,
                                                 error))
        << error;
    ASSERT_EQ(facts.tracks.size(), 1u);
    ASSERT_EQ(facts.tracks[0].items.size(), 1u);
    EXPECT_EQ(facts.tracks[0].items[0].fade_in, 0);
    EXPECT_EQ(facts.tracks[0].items[0].fade_out, 0);
    // And by morvent: one item on the track, no fade.
    const std::string back = out + "/back.rpp";
    ASSERT_TRUE(testing::run_program({kMorvent, out + "/Q/Q.ptx", "-o", back}));
    testing::fidelity::Facts again;
    ASSERT_TRUE(testing::fidelity::project_facts(testing::read_file(back), out, 48000, again,
                                                 error))
        << error;
    ASSERT_EQ(again.tracks.size(), 1u);
    ASSERT_EQ(again.tracks[0].items.size(), 1u);
    EXPECT_EQ(again.tracks[0].items[0].fade_in, 0);
    EXPECT_EQ(again.tracks[0].items[0].fade_out, 0);

    // From the REAPER project with the same file missing: both clips and their crossfade.
    fs::remove_all(root_ + "/media-copy");
    fs::copy(root_ + "/media", root_ + "/media-copy");
    fs::remove(root_ + "/media/" + std::string(c.missing));
    const testing::Outcome r = convert(text);
    fs::remove_all(root_ + "/media");
    fs::rename(root_ + "/media-copy", root_ + "/media");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Clips: 1 track(s), 2 clip(s) from 2 track-and-file run(s), 0 of them "
                         "muted; 1 fade(s) and crossfade(s) written"),
              std::string::npos)
        << r.out;
    testing::fidelity::Facts offline;
    ASSERT_TRUE(testing::fidelity::session_facts(session(), offline, error)) << error;
    ASSERT_EQ(offline.tracks.size(), 1u);
    ASSERT_EQ(offline.tracks[0].items.size(), 2u);
    // The crossfade over the half second the items overlap: each clip fades for the whole of it.
    EXPECT_EQ(offline.tracks[0].items[0].fade_out, 24000);
    EXPECT_EQ(offline.tracks[0].items[1].fade_in, 24000);
  }
}

// A FROM given as the full path that the project's text names, as the app may give it: the
// item plays the found file, and that file is copied into "Audio Files" like any other, so
// that the session holds the file it plays.
TEST_F(FaltrixMedia, a_map_from_the_full_path_copies_the_found_file_into_the_session) {
  const std::string found = tone("found/moved.wav", "48000", "1");
  const std::string text = kHead + track("Wave", item("0", "WAVE", "audio/gone.wav")) + ">\n";
  const testing::Outcome o = convert(text, {"--map", root_ + "/audio/gone.wav=" + found});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("Media: 1 copy(ies) written into " + root_ + "/out/S/Audio Files (0 decoded, "
                       "0 converted to 48000 Hz)"),
            std::string::npos)
      << o.out;
  EXPECT_TRUE(fs::is_regular_file(root_ + "/out/S/Audio Files/moved.wav"));
  // morvent's project of the session plays the copy in the session's own folder.
  const std::string back = root_ + "/back.rpp";
  ASSERT_TRUE(testing::run_program({kMorvent, root_ + "/out/S/S.ptx", "-o", back}));
  const std::string project = testing::read_file(back);
  EXPECT_NE(project.find("FILE \"" + root_ + "/out/S/Audio Files/moved.wav\""), std::string::npos)
      << project;
}

// A frozen track is written unfrozen by default: its clip plays the original item's file, which
// is copied into Audio Files like any other, the freeze's render is not kept, and the plug-in
// inside the freeze is named as not written; with --keep-frozen the clip plays the render.
TEST_F(FaltrixMedia, a_frozen_track_is_written_unfrozen_with_its_original_files_copied) {
  const auto frozen_item = [](const std::string& indent, const std::string& file,
                              const std::string& extra) {
    return indent + "<ITEM\n" + indent + "  POSITION 0\n" + indent + "  LENGTH 1\n" + extra +
           indent + "  <SOURCE WAVE\n" + indent + "    FILE \"" + file + "\"\n" + indent +
           "  >\n" + indent + ">\n";
  };
  const std::string text =
      kHead + "  <TRACK\n    NAME Gtr\n    <FXCHAIN\n      SHOW 0\n    >\n    <FREEZE 1\n"
              "      <FXCHAIN\n        SHOW 0\n" + testing::unknown_vst_section("Amp") + "      >\n" +
      frozen_item("      ", tone("orig.wav", "48000", "1"), "") + "    >\n" +
      frozen_item("    ", tone("render.wav", "48000", "1"), "      FREEZE 1 2\n") + "  >\n>\n";
  const struct {
    std::vector<std::string> options;
    const char* plays;
  } runs[] = {{{}, "orig.wav"}, {{"--keep-frozen"}, "render.wav"}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.plays);
    const testing::Outcome o = convert(text, r.options);
    ASSERT_EQ(o.code, 0) << o.out;
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, session(), plain);
    EXPECT_EQ(addclip2::held_file_names(make_clip_index(tree, plain)), (std::set<Bytes>{r.plays}));
    std::set<std::string> copied;
    for (const auto& entry : fs::directory_iterator(root_ + "/out/S/Audio Files"))
      copied.insert(entry.path().filename().string());
    EXPECT_EQ(copied, (std::set<std::string>{r.plays})) << o.out;
    EXPECT_EQ(o.out.find("FROZEN in the project: its freeze record's 1 plug-in(s) (VST: Amp "
                         "(Nobody)): NOT written") != std::string::npos,
              r.options.empty())
        << o.out;
  }
}

// The notes name an item by the project file's line of its <ITEM (the line a user looks up),
// not by the model's: with line ends of CR LF, and after hidden tracks before it were left
// out of the text the model is made from.
TEST_F(FaltrixMedia, notes_name_an_item_by_its_line_in_the_project_file) {
  const std::string hidden = "  <TRACK\n    NAME Hidden\n    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0\n" +
                             item("0", "WAVE", "h.wav") + "  >\n";
  // Lines: 1 and 2 the head; the hidden track 3 to 13 (its item at 6); then track T at 14,
  // its items at 16 and 23.
  const std::string text =
      kHead + hidden + track("T", item("0", "FLAC", "a.flac") + item("2", "FLAC", "b.flac")) +
      ">\n";
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const struct {
    const char* what;
    std::string project;
    std::vector<std::string> options;
  } cases[] = {
      {"line feeds", text, {}},
      {"CR LF", crlf, {}},
      {"hidden track left out", text, {"--skip-hidden-tracks"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Outcome o = convert(c.project, c.options);
    ASSERT_EQ(o.code, 0) << o.out;
    for (const char* line : {"16", "23"})
      EXPECT_NE(o.out.find(std::string("Clip NOT WRITTEN (track 'T', item at line ") + line +
                           "): its audio ("),
                std::string::npos)
          << line << "\n" << o.out;
    EXPECT_NE(details().find("Clip NOT WRITTEN (track 'T', item at line 23)"), std::string::npos);
  }
}

// An item that plays a missing file to frame 2^32 or past it (27 hours and more at 48000 Hz)
// asks for an offline file longer than a session holds: that item alone is left out, named in
// the report with the frame it plays to, and the rest of the project is written. Another item
// of the same missing file is still written offline, and so are the clips on the disk, which
// the session read back and morvent's project of it hold. The same for a take that plays the
// file that far (its take lane leaves it out) and for a stretched item that plays that much of
// it.
TEST_F(FaltrixMedia, a_missing_file_played_past_what_a_session_holds_costs_that_item_alone) {
  const std::string here = tone("here.wav", "48000", "1");
  const std::string gone = root_ + "/gone.wav";
  const std::string long_item = "    <ITEM\n      POSITION 0\n      LENGTH 90000\n      <SOURCE "
                                "WAVE\n        FILE \"gone.wav\"\n      >\n    >\n";
  const std::string stretched_item =
      "    <ITEM\n      POSITION 0\n      LENGTH 50000\n      PLAYRATE 2 1 0 -1 0 0.0025\n"
      "      <SOURCE WAVE\n        FILE \"gone.wav\"\n      >\n    >\n";
  const std::string take_item =
      "    <ITEM\n      POSITION 0\n      LENGTH 1\n      NAME here\n      <SOURCE WAVE\n"
      "        FILE \"here.wav\"\n      >\n      TAKE\n      NAME gone\n      SOFFS 89478\n"
      "      <SOURCE WAVE\n        FILE \"gone.wav\"\n      >\n    >\n";
  const std::string shorter = item("3", "WAVE", "gone.wav");  // played to frame 192000
  const std::string limit = "a session holds no audio file of 4294967296 frames or more (24.9 "
                            "hours at 48000 Hz)";
  const struct {
    const char* what;
    std::string tracks;
    std::string note;  // what the report says of the item or take left out
    std::vector<std::string> clips;  // the session's clips: track, position, length
    bool offline;                    // one of them plays the missing file, offline
  } cases[] = {
      {"an item as long", track("Long", long_item + shorter),
       "track 1 'Long', item at line 5: its audio file " + gone + " is missing, and it plays "
       "the file to frame 4320000000: the offline file would be as long, and " + limit,
       {"Long 144000 48000", "Short 48000 48000"},
       true},
      {"a stretched item playing as much", track("Long", stretched_item + shorter),
       "track 1 'Long', item at line 5: its audio file " + gone + " is missing, and it plays "
       "the file to frame 4800000000: the offline file would be as long, and " + limit,
       {"Long 144000 48000", "Short 48000 48000"},
       true},
      {"a take playing that far", track("Takes", take_item),
       "track 1 'Takes': take 'gone' of the item at line 5: its audio file " + gone +
           " is missing, and it plays the file to frame 4294992000: the offline file would be "
           "as long, and " + limit + ": NOT on an alternate playlist",
       {"Short 48000 48000", "Takes 0 48000"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        kHead + c.tracks + track("Short", item("1", "WAVE", "here.wav")) + ">\n";
    const testing::Outcome o = convert(text);
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_NE(flat(report()).find(c.note), std::string::npos) << report();

    std::vector<std::string> clips;
    ASSERT_TRUE(clips_read_back(clips));
    std::sort(clips.begin(), clips.end());
    EXPECT_EQ(clips, c.clips);

    // morvent's project of the session plays the same clips, the offline one naming the
    // missing file.
    const std::string back = root_ + "/out/back.rpp";
    ASSERT_TRUE(testing::run_program({kMorvent, root_ + "/out/S/S.ptx", "-o", back}));
    const std::string project = testing::read_file(back);
    testing::fidelity::Facts again;
    std::string error;
    ASSERT_TRUE(testing::fidelity::project_facts(project, root_, 48000, again, error)) << error;
    std::vector<std::string> items;
    for (const auto& t : again.tracks)
      for (const auto& i : t.items)
        items.push_back(t.name + " " + std::to_string(i.position) + " " + std::to_string(i.length));
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, c.clips) << project;
    EXPECT_NE(project.find("here.wav\""), std::string::npos) << project;
    EXPECT_EQ(project.find("gone.wav\"") != std::string::npos, c.offline) << project;
  }
}

}  // namespace
}  // namespace korrin
