// One conversion at one rate: the template of the rate, the folder, the passes with and without
// the media pass, the renumbered notes, the plug-in data files and cache lists, and the files
// written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "driver/ptx_conversion.h"
#include "record/ptx_notes.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_runrecord.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

// The session templates are read from the source tree, so the build has to define
// KORRIN_SOURCE_DIR as a string literal.
const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

// Sets a variable for one test and takes it away afterwards.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) { sysutil::set_env(name, value); }
  ~Env() { sysutil::unset_env(name_); }
  // A copy's destructor would unset the variable while the first object still counts on it.
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  // Only the pointer is kept, and the destructor reads it again, so the name must outlive the
  // object; the tests pass string literals.
  const char* name_;
};

// What the passes saw, pass by pass.
struct PassLog {
  std::vector<bool> media;         // the media-pass flag
  std::vector<std::size_t> notes;  // the notes they started from
  bool fail = false;
  // Read only when fail is set: it chooses between a damaged template and an ordinary refusal.
  bool unusable = false;

  // Stands in for the real passes. The flag and the note count are logged before anything is
  // changed, so a count of 0 shows that the pass began with no notes left from an earlier one.
  bool operator()(PassRecords& p) {
    media.push_back(p.opts.media_pass);
    notes.push_back(p.notes.size());
    if (fail) {
      p.template_unusable = unusable;
      p.error = unusable ? "ptxtree.PtxError: damaged" : "sends: refused";
      return false;
    }
    // The session is handed back as the unchanged template, so any difference in the written file
    // comes from the conversion itself.
    p.session = p.template_bytes;
    // The number is the count of passes so far, which lets a test tell from a surviving note which
    // pass wrote it.
    p.notes.push_back("a note of pass " + std::to_string(media.size()) + " on track 2 'Bass'");
    return true;
  }
};

struct Fixture {
  testing::TempDir dir;
  RunRecord run;
  PassLog log;
  int copies = 0;
  std::uint32_t copied_files = 0;
  ConversionSetup setup;
  std::string error;
  // Starts at 1, so an expected 1 also holds when the conversion leaves the code alone, while 70
  // must have been set by it.
  std::int32_t exit_code = 1;

  Fixture() {
    run.project_path = (dir.path() / "song.rpp").string();
    // Nothing here creates "new", so the conversion has to make the parent folder as well as the
    // session folder.
    run.session_folder = (dir.path() / "new" / "Song").string();
    run.session_name = "Song";
    setup.program_folder = kData;
    // Passed by reference so that the calls are recorded in this fixture's log and not in a copy
    // held by the setup. With the lambda below, which captures this, it ties the setup to the
    // fixture's address: the fixture must not be moved.
    setup.passes = std::ref(log);
    setup.copy_audio = [this](RunRecord& r, const std::vector<ItemFile>&, MediaCopies&,
                              std::string&) {
      ++copies;
      // Reports copied_files as changed copies, 0 unless a test sets it; the order of passes under
      // FALTRIX_COPYPASS depends on this count.
      r.result.changed_copies += copied_files;
      return true;
    };
  }
  bool convert(std::uint32_t rate) {
    return run_conversion_with(setup, run, "<REAPER_PROJECT\n>\n", {}, rate, error, exit_code);
  }
};

TEST(conversion, a_session_is_written_from_the_template_of_the_rate) {
  for (std::uint32_t rate : {48000u, 44100u, 192000u}) {
    SCOPED_TRACE(rate);
    Fixture f;
    // Without copying there is a single pass, hence "pass 1" in the notes expected below.
    f.run.copy = false;
    // Notes from reading the project are expected after those of the passes, although they are
    // there before the passes run.
    f.run.read_project_notes = {"NOTE (hidden): read last"};
    ASSERT_TRUE(f.convert(rate)) << f.error;
    EXPECT_EQ(f.run.result.session_rate, rate);
    EXPECT_EQ(f.run.session_file, f.run.session_folder + "/Song.ptx");
    // The template with the session's own number in its ids and its own XOR value, nothing
    // else: with the template's number and value put back it is the template's plain bytes.
    Bytes written, plain;
    std::string reason;
    ASSERT_TRUE(ptxtree::unscramble(testing::read_file(f.run.session_file), written, reason));
    ASSERT_TRUE(ptxtree::unscramble(testing::read_file(kData + "/" + session_template_name(rate)),
                                    plain, reason));
    ASSERT_EQ(written.size(), plain.size());
    EXPECT_NE(written[19], plain[19]);
    // The search starts past the XOR value at byte 19. The pattern is eight bytes long and its
    // length is given because it contains zero bytes; adding 8 steps over it to the four-byte
    // number.
    const std::size_t save_id = plain.find(Bytes("\0\0\0\0\x2a\0\0\0", 8), 20) + 8;
    // The offset found in the template serves for the written file too, because ids are replaced
    // in place and the sizes were just shown to be equal.
    const Bytes number = written.substr(save_id, 4);
    EXPECT_NE(number, plain.substr(save_id, 4));
    std::size_t rewritten = 0;
    for (std::size_t at = written.find(Bytes("\x2a\0\0\0", 4) + number); at != Bytes::npos;
         at = written.find(Bytes("\x2a\0\0\0", 4) + number, at + 1)) {
      // The match begins with the four-byte 2a prefix, so the number itself lies at offset 4.
      written.replace(at + 4, 4, plain.substr(save_id, 4));
      ++rewritten;
    }
    EXPECT_GT(rewritten, 40u);  // the save id and the ids of the I/O paths and buses, at least
    written[19] = plain[19];
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary sessions.
    EXPECT_TRUE(written == plain);
    EXPECT_EQ(f.run.notes, (std::vector<std::string>{"a note of pass 1 on track 2 'Bass'",
                                                     "NOTE (hidden): read last"}));
  }
}

TEST(conversion, a_missing_or_damaged_template) {
  Fixture missing;
  missing.setup.program_folder = (missing.dir.path() / "nothing").string();
  EXPECT_FALSE(missing.convert(48000));
  EXPECT_EQ(missing.error,
            "no session template at " + missing.setup.program_folder + "/faltrix_empty_48k24.ptx");
  EXPECT_EQ(missing.exit_code, 1);
  // The template is looked for before any folder is made, so a missing one leaves nothing behind.
  EXPECT_FALSE(fs::exists(missing.run.session_folder));

  Fixture damaged;
  // Both flags together give the unusable-template case: the pass's error is wrapped in a longer
  // message and the exit code becomes 70. With fail alone, as further down, the error comes
  // through unchanged.
  damaged.log.fail = true;
  damaged.log.unusable = true;
  EXPECT_FALSE(damaged.convert(48000));
  EXPECT_EQ(damaged.error, "the session template could not be read (ptxtree.PtxError: damaged)");
  EXPECT_EQ(damaged.exit_code, 70);
  // The folder it made stays: its removal is the caller's.
  EXPECT_TRUE(fs::is_directory(damaged.run.session_folder));

  Fixture refused;
  refused.log.fail = true;
  EXPECT_FALSE(refused.convert(48000));
  EXPECT_EQ(refused.error, "sends: refused");
  EXPECT_EQ(refused.exit_code, 1);
}

TEST(conversion, the_media_pass_comes_first_when_audio_is_copied) {
  Fixture f;
  ASSERT_TRUE(f.convert(48000)) << f.error;
  // The media pass runs first and the full pass second, with one audio copy for the two. The first
  // pass's note is dropped, so only the note of pass 2 remains.
  EXPECT_EQ(f.log.media, (std::vector<bool>{true, false}));
  EXPECT_EQ(f.log.notes, (std::vector<std::size_t>{0, 0}));  // the full pass starts afresh
  EXPECT_EQ(f.copies, 1);
  EXPECT_EQ(f.run.notes, (std::vector<std::string>{"a note of pass 2 on track 2 'Bass'"}));
}

TEST(conversion, with_copypass_2_the_full_pass_comes_first) {
  Env copypass("FALTRIX_COPYPASS", "2");
  Fixture none;
  ASSERT_TRUE(none.convert(48000));
  // The copy changed nothing, so the one full pass stands and no second is run.
  EXPECT_EQ(none.log.media, (std::vector<bool>{false}));
  EXPECT_EQ(none.copies, 1);

  Fixture some;
  // Two changed copies make the full pass run again, and neither run is a media pass.
  some.copied_files = 2;
  ASSERT_TRUE(some.convert(48000));
  EXPECT_EQ(some.log.media, (std::vector<bool>{false, false}));
  EXPECT_EQ(some.run.result.changed_copies, 2u);  // kept across the reset
}

TEST(conversion, with_reference_no_copy_runs) {
  Fixture f;
  f.run.copy = false;
  ASSERT_TRUE(f.convert(48000));
  EXPECT_EQ(f.log.media, (std::vector<bool>{false}));
  EXPECT_EQ(f.copies, 0);
}

TEST(conversion, without_an_audio_copy_in_this_build_the_notes_say_so) {
  Fixture f;
  // A missing copy function does not fail the conversion; it only adds a last note.
  f.setup.copy_audio = nullptr;
  ASSERT_TRUE(f.convert(48000));
  EXPECT_EQ(f.run.notes.back(), "Audio copies NOT WRITTEN: not converted by this build of faltrix");
}

TEST(conversion, track_numbers_in_notes_are_the_users) {
  RunRecord run;
  // Track 3 becomes 5 and track 1 stays. Names are counted from 1, so track 3 is "Bass", the third
  // entry below.
  run.track_renumbering = {{3, 5}, {1, 1}};
  run.written_track_names = {"Kick", "Snare", "Bass"};
  struct Case {
    const char* line;
    const char* want;
  };
  // A number changes only if the quoted name after it, in either kind of quotes, is the written
  // name of that track and the track has a new number. So 'Keys' on track 3 stays, as does track 2
  // 'Snare', which has no entry. Track 4 is past the three names, and the twenty nines exceed even
  // a 64-bit integer.
  const Case cases[] = {
      {"Track mute NOT WRITTEN (track 3 \"Bass\"): x",
       "Track mute NOT WRITTEN (track 5 \"Bass\"): x"},
      {"NOTE (mix): track 3 'Bass' and track 3 'Bass'",
       "NOTE (mix): track 5 'Bass' and track 5 'Bass'"},
      {"track 3 'Keys': another name", "track 3 'Keys': another name"},
      {"track 2 'Snare' has no new number", "track 2 'Snare' has no new number"},
      {"a track without digits, track x", "a track without digits, track x"},
      {"track 3", "track 3"},
      {"track 4 'Lead' past the names", "track 4 'Lead' past the names"},
      {"track 99999999999999999999 'Bass'", "track 99999999999999999999 'Bass'"},
  };
  for (const Case& c : cases) EXPECT_EQ(renumber_note(c.line, run), c.want);
}

// A note renumbered to the user's track number keeps the kind its element filed it under, so
// the report still lists it where its kind says; a note of no kind gets none.
TEST(conversion, renumbered_notes_keep_their_kinds) {
  Fixture f;
  const std::string renamed =
      "NOTE (track 2 'Vox'): the track is named 'Vox.2' in the session (kept apart)";
  const std::string tail = "its fader is written as a trim (kept apart)";
  const std::string plain = "NOTE (track 2 'Vox'): a note of no kind (kept apart)";
  struct Notes {
    std::string renamed, tail, plain;
    bool operator()(PassRecords& p) {
      p.session = p.template_bytes;
      p.notes.push_back(tag_note(renamed, kNoteDifferently));
      // Only the tail is tagged, while the track number to be changed stands in the untagged front
      // part. The kind must survive that change, and the final text must show no trace of the tag.
      p.notes.push_back("Mix NOT WRITTEN (track 2 'Vox'): " + tag_note(tail, kNoteFaithful));
      p.notes.push_back(plain);
      return true;
    }
  };
  f.setup.passes = Notes{renamed, tail, plain};
  f.run.copy = false;
  f.run.track_renumbering = {{2, 3}};
  // The second entry must be "Vox", or the notes about track 2 would not be renumbered.
  f.run.written_track_names = {"Vox", "Vox"};
  ASSERT_TRUE(f.convert(48000));
  ASSERT_GE(f.run.notes.size(), 3u);
  EXPECT_EQ(f.run.notes[0],
            "NOTE (track 3 'Vox'): the track is named 'Vox.2' in the session (kept apart)");
  EXPECT_EQ(note_kind(f.run.notes[0]), kNoteDifferently);
  EXPECT_EQ(f.run.notes[1], "Mix NOT WRITTEN (track 3 'Vox'): " + tail);
  EXPECT_EQ(note_kind(f.run.notes[1]), kNoteFaithful);
  EXPECT_EQ(note_kind(f.run.notes[2]), kNoteUnfiled);
}

// Case is ignored and the name must match to its very end, so ".bak" is refused. A leading dot is
// refused too, as is the bare "Pro Tools" name with no prefix and underscore before it.
TEST(conversion, the_cache_list_names) {
  EXPECT_TRUE(is_cache_list_name("Avid_DAEPlugInRunner.plugincache.txt"));
  EXPECT_TRUE(is_cache_list_name("x_PRO TOOLS.PLUGINCACHE.TXT"));
  EXPECT_TRUE(is_cache_list_name("y_pluginrunner.plugincache.txt"));
  EXPECT_FALSE(is_cache_list_name(".hidden_Pro Tools.plugincache.txt"));
  EXPECT_FALSE(is_cache_list_name("Pro Tools.plugincache.txt"));
  EXPECT_FALSE(is_cache_list_name("x_Pro Tools.plugincache.txt.bak"));
}

TEST(conversion, the_plug_in_data_files_and_cache_lists) {
  testing::TempDir dir;
  const fs::path program = dir.path() / "bin";
  const fs::path cache = dir.path() / "cache";
  fs::create_directories(program);
  fs::create_directories(cache);
  testing::write_file(program / "faltrix_aaxtypes.tsv", "types");
  testing::write_file(program / "faltrix_ptcontrols.tsv", "controls");
  testing::write_file(dir.path() / "teachers.mtl", "teachers");
  // Written before the "a_" file on purpose: the texts are expected in order of file name, "first"
  // then "second".
  testing::write_file(cache / "b_Pro Tools.plugincache.txt", "second");
  testing::write_file(cache / "a_DAEPlugInRunner.plugincache.txt", "first");
  testing::write_file(cache / ".c_Pro Tools.plugincache.txt", "hidden");
  testing::write_file(cache / "notes.txt", "other");
  // Parameter names two folders up, in data/, are not the program's own: never read.
  fs::create_directories(dir.path() / "x" / "data");
  fs::create_directories(dir.path() / "x" / "y" / "bin");
  testing::write_file(dir.path() / "x" / "data" / "morvent-params.tsv", "params");

  Env teachers("FALTRIX_TEACHERS", (dir.path() / "teachers.mtl").string());
  Env caches("FALTRIX_PTCACHE", cache.string());
  PlugData data;
  load_plug_data(process_machine(), program.string(), data);
  EXPECT_TRUE(data.teachers_present);
  EXPECT_EQ(data.teachers_bytes, "teachers");
  EXPECT_TRUE(data.types_present);
  EXPECT_EQ(data.types_text, "types");
  // No such file was put in the program folder, so its flag must stay false; an absent data file
  // is not an error.
  EXPECT_FALSE(data.clap_present);
  EXPECT_TRUE(data.controls_present);
  EXPECT_FALSE(data.params_present);
  EXPECT_EQ(data.cache_texts, (std::vector<std::string>{"first", "second"}));

  Env off("FALTRIX_PTCONTROLS_OFF", "1");
  PlugData without;
  // Two folders up from this program folder is "x", whose data/ holds the parameter file that must
  // be ignored.
  load_plug_data(process_machine(), (dir.path() / "x" / "y" / "bin").string(), without);
  EXPECT_FALSE(without.controls_present);
  EXPECT_FALSE(without.params_present);
  // The same file name beside the program is read, which shows that the place decides and not the
  // name.
  testing::write_file(dir.path() / "x" / "y" / "bin" / "morvent-params.tsv", "own params");
  PlugData beside;
  load_plug_data(process_machine(), (dir.path() / "x" / "y" / "bin").string(), beside);
  EXPECT_TRUE(beside.params_present);
  EXPECT_EQ(beside.params_text, "own params");
}

// Without FALTRIX_PTCACHE the cache lists are looked up in the system's own folders only: a
// folder named like the Windows one in the current folder is never read on POSIX.
TEST(conversion, cache_lists_are_not_read_by_a_windows_path_in_the_current_folder) {
  testing::TempDir dir;
  // On POSIX a backslash is an ordinary character, so each string is a single folder name in the
  // temporary folder. The second one matches the value given to PUBLIC below.
  for (const char* folder : {"C:\\Users\\Public\\Pro Tools\\AAXPlugInCache",
                             "here\\Pro Tools\\AAXPlugInCache"})
    testing::write_file(dir.path() / folder / "a_Pro Tools.plugincache.txt", "planted");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  sysutil::unset_env("FALTRIX_PTCACHE");
  Env public_folder("PUBLIC", "here");
  PlugData data;
  load_plug_data(process_machine(), (dir.path() / "bin").string(), data);
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder goes away.
  fs::current_path(before);
  EXPECT_EQ(data.cache_texts, std::vector<std::string>{});
  // A relative folder would depend on where the program was started, so each must begin at the
  // root.
  for (const std::string& folder : platform::plugin_cache_folders())
    EXPECT_EQ(folder.front(), '/') << folder;
}

TEST(conversion, ara_files_are_written_into_their_folders_by_plain_names_only) {
  struct Pass {
    std::string name;
    std::string folder;
    bool operator()(PassRecords& p) {
      p.session = p.template_bytes;
      p.result.melodyne_folder = folder;
      p.result.ara_files.push_back({name, "ara bytes", 0});
      return true;
    }
  };
  // Only the first name is plain. The others hold a parent step, nothing at all, a drive or stream
  // colon, a backslash or a control character, and are refused even where the system would accept
  // them in a file name.
  for (const char* name : {"take.mdd", "../escape.mdd", "", "..", "C:escape.mdd", "a\\b",
                           "take.mdd:stream", "line\nbreak", "del\x7f"}) {
    SCOPED_TRACE(name);
    Fixture f;
    f.run.copy = false;
    const std::string folder = (f.dir.path() / "ara").string();
    // The folder exists beforehand, so a failure can only be due to the name.
    fs::create_directories(folder);
    f.setup.passes = Pass{name, folder};
    const bool plain = std::string(name) == "take.mdd";
    // One refused name fails the whole conversion.
    EXPECT_EQ(f.convert(48000), plain);
    if (plain) {
      EXPECT_EQ(testing::read_file(folder + "/take.mdd"), "ara bytes");
    } else {
      EXPECT_EQ(f.error, "the Melodyne file " + folder + "/" + name + " could not be written");
      // From the "ara" folder, "../escape.mdd" would land here.
      EXPECT_FALSE(fs::exists(f.dir.path() / "escape.mdd"));
    }
  }
}

}  // namespace
}  // namespace korrin
