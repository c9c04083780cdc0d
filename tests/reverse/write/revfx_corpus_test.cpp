// The --dump-corpus samples: their file names and hash, one sample per record and state, the
// index and its header, names that stay plain names inside the folder, files never written
// over, and the one warning for a folder that cannot be written in.
#include "write/ptx_revfx_corpus.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // FIFOs, links and modes are POSIX's
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv_state.h"
#include "platform/process.h"
#include "support/file_size_cap.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using revfx::PluginRow;
using testing::TempDir;

std::string read(const fs::path& p) { return testing::read_file(p); }

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A session of 64 bytes whose insert record is bytes 8 to 40, its settings at 16.
struct Sample {
  std::string session = std::string(8, 's') + std::string(32, 'B') + std::string(24, 't');
  PluginInsert insert;
  PluginRow row;
  Sample() {
    insert.signature = "MakrProd";
    insert.block_offset = 8;
    insert.data_end = 40;
    insert.chunk_form = 13;
    insert.payload_offset = 16;
    insert.payload_length = 20;
    row.name = "Plug";
    row.ident = "{0123}";
  }
  std::string block() const { return session.substr(8, 32); }
};

TEST(RevfxCorpus, FileNameAndHash) {
  // FNV-1a 64 of nothing is its offset basis; over "a" and then "b", the hash of "ab".
  // In the folder, joined with the system's separator.
  const std::string d = "d" + std::string(platform::path_separator());
  EXPECT_EQ(revfx::corpus_file_name("d", "MakrProd", "", "", "block"), d + "MakrProd.cbf29ce484222325.block");
  EXPECT_EQ(revfx::corpus_file_name("d", "MakrProd", "a", "b", "chunk"),
            revfx::corpus_file_name("d", "MakrProd", "ab", "", "chunk"));
  EXPECT_EQ(revfx::corpus_file_name("d", "MakrProd", "a", "", "x"), d + "MakrProd.af63dc4c8601ec8c.x");
  // Signature bytes other than letters, digits, "_" and "-" are written "_".
  EXPECT_EQ(revfx::corpus_file_name("d", "../a/b.c", "", "", "block"), d + "___a_b_c.cbf29ce484222325.block");
  EXPECT_EQ(revfx::corpus_file_name("d", "Ab_-9 \t", "", "", "block"), d + "Ab_-9__.cbf29ce484222325.block");
  // Cut to its room.
  const std::string cut = revfx::corpus_file_name(std::string(1300, 'f'), "MakrProd", "", "", "block");
  EXPECT_EQ(cut, std::string(1199, 'f'));
}

TEST(RevfxCorpus, OneSamplePerRecordAndState) {
  TempDir dir;
  const std::string folder = dir.path().string();
  Sample s;
  const std::string state = "the-state";
  revfx::dump_corpus_sample_to(folder, "/in/Song.ptx", s.insert, &s.row, s.session, state);
  // Met again (the same plug-in with the same settings on another track): nothing more.
  revfx::dump_corpus_sample_to(folder, "/in/Song.ptx", s.insert, &s.row, s.session, state);

  const std::string stem = revfx::corpus_file_name("", "MakrProd", s.block(), state, "").substr(1);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{stem + "block", stem + "chunk", "index.tsv"}));
  EXPECT_EQ(read(dir.path() / (stem + "block")), s.block());
  EXPECT_EQ(read(dir.path() / (stem + "chunk")), state);
  EXPECT_EQ(read(dir.path() / "index.tsv"),
            std::string(revfx::kCorpusIndexHeader) + stem + "\tMakrProd\tPlug\t{0123}\t13\t32\t8\t20\t9\t/in/Song.ptx\n");

  // Another state of the same record is another sample: one more line, no second header.
  revfx::dump_corpus_sample_to(folder, "/in/Song.ptx", s.insert, nullptr, s.session, "other");
  const std::string stem2 = revfx::corpus_file_name("", "MakrProd", s.block(), "other", "").substr(1);
  EXPECT_EQ(read(dir.path() / "index.tsv"),
            std::string(revfx::kCorpusIndexHeader) + stem + "\tMakrProd\tPlug\t{0123}\t13\t32\t8\t20\t9\t/in/Song.ptx\n" +
                stem2 + "\tMakrProd\t\t\t13\t32\t8\t20\t5\t/in/Song.ptx\n");
}

TEST(RevfxCorpus, NoSampleWithoutStateOrSettings) {
  TempDir dir;
  Sample s;
  revfx::dump_corpus_sample_to(dir.path().string(), "p", s.insert, &s.row, s.session, "");
  PluginInsert none = s.insert;
  none.chunk_form = 0;
  none.payload_length = 0;
  revfx::dump_corpus_sample_to(dir.path().string(), "p", none, &s.row, s.session, "state");
  revfx::dump_corpus_sample_to("", "p", s.insert, &s.row, s.session, "state");
  EXPECT_TRUE(names_in(dir.path()).empty());
  // Settings bytes without a form, or a form without bytes, are sampled.
  for (const auto& [form, length] : {std::pair{0, 20u}, std::pair{5, 0u}}) {
    PluginInsert in = s.insert;
    in.chunk_form = form;
    in.payload_length = length;
    revfx::dump_corpus_sample_to(dir.path().string(), "p", in, &s.row, s.session, "state" + std::to_string(form));
  }
  EXPECT_EQ(names_in(dir.path()).size(), 5u);
}

// Names read from the session stay plain names in the folder, and a tab or line end read from
// the session or the command line stays inside its index column.
TEST(RevfxCorpus, NamesAndFieldsFromTheSessionStayInTheirPlace) {
  TempDir dir;
  const fs::path folder = dir.path() / "corpus";
  fs::create_directory(folder);
  Sample s;
  s.insert.signature = "../../x.";
  s.row.name = "Plug\tName\r\n";
  s.row.ident = "{01\t23}";
  revfx::dump_corpus_sample_to(folder.string(), "/in/My\tSong\n.ptx", s.insert, &s.row, s.session, "st");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"corpus"});
  const std::string stem = revfx::corpus_file_name("", s.insert.signature, s.block(), "st", "").substr(1);
  ASSERT_EQ(stem.substr(0, 9), "______x_.");
  EXPECT_EQ(names_in(folder), (std::set<std::string>{stem + "block", stem + "chunk", "index.tsv"}));
  EXPECT_EQ(read(folder / "index.tsv"), std::string(revfx::kCorpusIndexHeader) + stem +
                                            "\t../../x.\tPlug Name  \t{01 23}\t13\t32\t8\t20\t2\t/in/My Song .ptx\n");
}

#ifndef _WIN32  // links at a name are POSIX's (Windows gives them to administrators only)
// A file already at a sample's name is never written over, nor a link there followed.
TEST(RevfxCorpus, FilesAreCreatedExclusively) {
  TempDir dir;
  const std::string folder = dir.path().string();
  Sample s;
  const std::string stem = revfx::corpus_file_name("", "MakrProd", s.block(), "st", "").substr(1);
  const fs::path outside = dir.path() / "outside";
  testing::write_file(outside, "keep");
  fs::create_symlink(outside, dir.path() / (stem + "chunk"));
  revfx::dump_corpus_sample_to(folder, "p", s.insert, &s.row, s.session, "st");
  EXPECT_EQ(read(outside), "keep");
  EXPECT_EQ(read(dir.path() / (stem + "block")), s.block());
  EXPECT_TRUE(fs::is_symlink(dir.path() / (stem + "chunk")));

  // A block file that is a link: taken for a sample dumped before, nothing written.
  TempDir other;
  fs::create_symlink(outside, other.path() / (stem + "block"));
  revfx::dump_corpus_sample_to(other.path().string(), "p", s.insert, &s.row, s.session, "st");
  EXPECT_EQ(read(outside), "keep");
  EXPECT_EQ(names_in(other.path()), std::set<std::string>{stem + "block"});
}
#endif

TEST(RevfxCorpus, UnwritableFolderWarnsOncePerProgram) {
  TempDir dir;
  Sample s;
  revfx::corpus_warning_given() = false;
  const std::string missing = (dir.path() / "missing").string();
  ::testing::internal::CaptureStderr();
  revfx::dump_corpus_sample_to(missing, "p", s.insert, &s.row, s.session, "st");
  revconv::reset_state();  // a second conversion of the same run
  revfx::dump_corpus_sample_to(missing, "p", s.insert, &s.row, s.session, "st2");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "--dump-corpus: cannot write in " + missing + " (the folder " + missing + " does not exist)\n");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});

#ifndef _WIN32  // a folder this deep is past the classic path limit of Windows' C runtime
  // A folder whose sample names would not fit their room: the same warning, no file (a cut name
  // would name a place beside the folder).
  revfx::corpus_warning_given() = false;
  const fs::path deep = dir.path() / std::string(200, 'd') / std::string(200, 'd') / std::string(200, 'd') /
                        std::string(200, 'd') / std::string(200, 'd') / std::string(200, 'd');
  fs::create_directories(deep);
  ::testing::internal::CaptureStderr();
  revfx::dump_corpus_sample_to(deep.string(), "p", s.insert, &s.row, s.session, "st");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot write in"), std::string::npos);
  EXPECT_TRUE(names_in(deep).empty());
  EXPECT_EQ(names_in(deep.parent_path()).size(), 1u);
#endif
  revfx::corpus_warning_given() = false;
}

#ifndef _WIN32  // file-size caps and links are POSIX's
// A sample is named only once both its files are whole: a disk that does not take the chunk
// leaves neither file (nor a private one), so that the next run dumps the pair instead of taking
// a part for a sample dumped before; the warning gives the cause. An index that is a link is
// never written through, and that is said too.
TEST(RevfxCorpus, ASampleIsWholeOrAbsentAndEveryFailureSaysWhy) {
  TempDir dir;
  const std::string folder = dir.path().string();
  Sample s;
  const std::string state(4096, 'S');
  revfx::corpus_warning_given() = false;
  ::testing::internal::CaptureStderr();
  {
    testing::FileSizeCap cap(1000);  // the block's 32 bytes, not the chunk's 4096
    revfx::dump_corpus_sample_to(folder, "p", s.insert, &s.row, s.session, state);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "--dump-corpus: cannot write in " + folder + " (the file is larger than this system allows)\n");
  EXPECT_TRUE(names_in(dir.path()).empty());
  revfx::corpus_warning_given() = false;
  revfx::dump_corpus_sample_to(folder, "p", s.insert, &s.row, s.session, state);
  EXPECT_EQ(names_in(dir.path()).size(), 3u);  // block, chunk, index

  TempDir other;
  const fs::path outside = dir.path() / "outside.tsv";
  testing::write_file(outside, "keep");
  fs::create_symlink(outside, other.path() / "index.tsv");
  revfx::corpus_warning_given() = false;
  ::testing::internal::CaptureStderr();
  revfx::dump_corpus_sample_to(other.path().string(), "p", s.insert, &s.row, s.session, "st");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "--dump-corpus: cannot write in " + other.path().string() +
                                                          " (index.tsv is a link, which is never written through)\n");
  EXPECT_EQ(read(outside), "keep");
  EXPECT_EQ(names_in(other.path()).size(), 3u);  // the sample, and the link
  revfx::corpus_warning_given() = false;
}
#endif

// The chain writer's step reads the folder of --dump-corpus and the session path as given.
TEST(RevfxCorpus, StepReadsTheOptionAndSessionPath) {
  TempDir dir;
  Sample s;
  revconv::reset_state();
  revconv::state().session_path = "Song.ptx";
  revfx::dump_corpus_dir = dir.path().string();
  revfx::dump_corpus_sample(s.insert, &s.row, s.session, "st");
  revfx::dump_corpus_dir.clear();
  revfx::dump_corpus_sample(s.insert, &s.row, s.session, "st-off");
  revconv::reset_state();
  const std::string index = read(dir.path() / "index.tsv");
  EXPECT_EQ(index.substr(index.size() - 10), "\tSong.ptx\n");
  EXPECT_EQ(names_in(dir.path()).size(), 3u);
}

}  // namespace
}  // namespace korrin
