// ARA edits per clip: the records through a fake binding and archives the test makes, the
// Melodyne items and the pooled chunk, the helper's info and conversion jobs run by the stand-in
// helper zelbrin, and the notes for every record that is not carried.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_ara.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_runner.h"
#include "convert/ptx_revutil_deflate.h"
#include "platform/process.h"
#include "reverse/convert/rev_run.h"
#include "reverse/convert/zelbrin_support.h"
#include "runtime/ptx_compat.h"
#include "support/file_size_cap.h"
#include "support/support.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The archives the test writes: "BLOB:" + payload; a payload beginning "ARCH" is an archive.
struct FakePool {
  // Counts attempts, including blobs that are refused, so 0 proves that no file's bytes got as far
  // as the decoder.
  int blobs_opened = 0;
  // What the last merge was handed, kept so that a test can check the grouping of modifications
  // and takes under their source.
  std::vector<AraSourceEntry> merged_sources;
  MelodyneArchive merged_document;
};

std::string print(const std::function<void(std::string&)>& write) {
  std::string text;
  write(text);
  return text;
}

// Expects the last line to be ended too: "a\nb\n" gives "a" and "b" with no empty element behind
// them. An empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class Ara : public revtest::RevTest {
 protected:
  void SetUp() override {
    RevTest::SetUp();
    // The converter makes its helper folder under TEMP, so this keeps job files inside a folder
    // that belongs to the test.
    sysutil::set_env("TEMP", temp_.path().string());
    // The reset has to come before session_path is set, since it starts the state anew.
    revconv::reset_state();
    session_ = dir_.path() / "Song.ptx";
    revconv::state().session_path = session_.string();
    // Gives a test that binds nothing a session without ARA records.
    bind({});
  }
  void TearDown() override {
    // Must run while TEMP still names the test's folder.
    revreports::remove_helper_folder();
    // The fakes hold a pointer to this fixture, so the binding must not keep them once the fixture
    // is gone.
    revconv::ara_bound() = revconv::ara_stand_ins();
    sysutil::unset_env("ZELBRIN_LOG");
    sysutil::unset_env("TEMP");
    RevTest::TearDown();
  }
  void bind(std::vector<AraClipRecord> records, std::map<std::string, int32_t> by_clip = {}) {
    AraBinding b;
    // The lambda holds its own copies, so the binding stays good after bind returns. It ignores
    // the session bytes: what a test passes to bind is what the converter reads.
    b.read_ara_clips = [records, by_clip](const uint8_t*, uint64_t, std::vector<AraClipRecord>& r,
                                          std::map<std::string, int32_t>& m) {
      r = records;
      m = by_clip;
    };
    // Opening and reading fail separately, which lets a test pick the stage. "BLOB:not an archive"
    // opens here and is then turned down by read_archive, while bytes without "BLOB:" do not open
    // at all.
    b.open_blob = [this](std::string_view bytes, std::string& payload) {
      ++pool_.blobs_opened;
      if (bytes.substr(0, 5) != "BLOB:") return false;
      payload = std::string(bytes.substr(5));
      return true;
    };
    b.read_archive = [](std::string_view payload) {
      return payload.substr(0, 4) == "ARCH" ? std::optional<MelodyneArchive>(MelodyneArchive{std::string(payload)})
                                            : std::nullopt;
    };
    // Writes the merge as readable text, with "|" before a source and "," before its modifications
    // and then its take GUIDs. A test can compare the order and grouping from that one string.
    // This fake merge does not fail.
    b.merge_archives = [this](const MelodyneArchive& doc, const std::vector<AraSourceEntry>& sources, std::string&) {
      pool_.merged_document = doc;
      pool_.merged_sources = sources;
      std::string merged = "MERGED " + doc.payload;
      for (const auto& s : sources) {
        merged += "|" + s.source.payload;
        for (const auto& m : s.modifications) merged += "," + m.payload;
        for (const auto& g : s.take_guids) merged += "," + g;
      }
      return merged;
    };
    revconv::ara_bound() = b;
  }
  // The plug-in's name is also its folder under "ARA Data". The path is returned for tests that
  // change the file afterwards.
  fs::path ara_file(const std::string& plugin, const std::string& name, const std::string& bytes) {
    const fs::path p = dir_.path() / "ARA Data" / plugin / name;
    fs::create_directories(p.parent_path());
    write_file(p, bytes);
    return p;
  }
  TempDir dir_;
  TempDir temp_;
  // A path and no file: these tests hand over the records through bind, so just the folder around
  // it has to exist.
  fs::path session_;
  FakePool pool_;
};

// The document name is fixed, so records made here share one document.
AraClipRecord melodyne(const std::string& source, const std::string& mod) {
  return {"Melodyne", revconv::kMelodyneId, source, mod, "doc.mdd"};
}

TEST_F(Ara, MelodyneClipsBecomeOnePooledChunk) {
  ara_file("Melodyne", "doc.mdd", "BLOB:ARCH document");
  ara_file("Melodyne", "src_1.mds", "BLOB:ARCH source 1");
  ara_file("Melodyne", "mod_1.mdm", "BLOB:ARCH mod 1");
  ara_file("Melodyne", "mod_2.mdm", "BLOB:ARCH mod 2");
  // The map leads from clip names to positions in the record list, and ara_per_clip answers with
  // these positions.
  bind({melodyne("src_1.mds", "mod_1.mdm"), melodyne("src_1.mds", "mod_2.mdm")},
       {{"Vox_01", 0}, {"Vox_02", 1}});
  RevState& s = revconv::state();
  EXPECT_EQ(revconv::ara_per_clip(s, {"Vox_01", "Other", "Vox_02"}), (std::vector<int32_t>{0, -1, 1}));
  EXPECT_EQ(s.ara.kind, (std::vector<uint8_t>{1, 1}));
  EXPECT_TRUE(s.notes.ara_problems.empty());
  EXPECT_EQ(s.ara.clip_records, (std::map<std::string, int32_t>{{"Vox_01", 0}, {"Vox_02", 1}}));
  // Two records name six files, of which four are different: one document, one source and two
  // modifications.
  EXPECT_EQ(pool_.blobs_opened, 4);  // the shared document and source are read once

  // The arguments after the state are the record, the item's number and its media path. The number
  // decides the take's GUID: item 1 gets guid_text(0x41520001), as the merged text further down
  // shows.
  const revconv::AraItemText first = revconv::ara_item(s, 0, 0, "/s/Audio Files/Vox.wav");
  EXPECT_EQ(first.take_lines,
            "      GUID {89E979B9-2F66-8EFF-ABEF-64C378EE80CD}\n"
            "      ARAMOD {00000000-0000-0000-0000-000000000002}\n");
  // The whole entry is compared because it is written into the project as it stands. Its FXID is a
  // GUID of its own and differs from the take's.
  EXPECT_EQ(first.take_fx,
            "        BYPASS 0 0 0\n"
            "        <VST \"VST3: Melodyne (Celemony)\" Melodyne.vst3 0 \"\" "
            "214222609{5653544D6C70676D656C6F64796E6520} com.celemony.ara.chunk.13\n"
            "          EcfEDO5e7f4CAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAAAAAAAAEAAAD//wAA\n"
            "          AAAAAAAA\n        >\n        FLOATPOS 0 0 0 0\n"
            "        FXID {039A79B9-6AAD-8EFF-0DDA-64C32C1380CD}\n        WAK 0 0\n");
  revconv::ara_item(s, 1, 1, "/s/Audio Files/Vox.wav");
  // Record -1 is what ara_per_clip gives for a clip without ARA edits, and such an item gets no
  // lines.
  EXPECT_TRUE(revconv::ara_item(s, -1, 2, "x.wav").take_lines.empty());

  // The order matters: the pooled chunk comes first, and the closing ARA_POOLED_EDITS line comes
  // from write_ara_jobs, after the chunks.
  const std::string text = print([&](std::string& out) {
    revconv::write_pooled_ara(out, s);
    revconv::write_ara_jobs(out, s);
  });
  const std::vector<std::string> lines = lines_of(text);
  // Two lines stand before the base64 and six after it, so eight is the least that makes the
  // indexing below valid.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "  <ARA com.celemony.ara.chunk.13 4");
  EXPECT_EQ(lines[1], "    <BIN");
  std::string b64;
  // The base64 lines are those indented by six blanks, holding at most 128 characters each. The "
  // >" with its four blanks stops the loop, and i then marks the start of the tail.
  size_t i = 2;
  for (; i < lines.size() && lines[i].rfind("      ", 0) == 0; ++i) {
    EXPECT_LE(lines[i].size(), 6u + 128u);
    b64 += lines[i].substr(6);
  }
  EXPECT_EQ(std::vector<std::string>(lines.begin() + i, lines.end()),
            (std::vector<std::string>{"    >", "  >", "  <ARASRC com.celemony.ara.chunk.13 4",
                                      "    {89E979B9-2F66-8EFF-ABEF-64C378EE80CD} \"Vox.wav\"", "  >",
                                      "  ARA_POOLED_EDITS"}));
  // One source entry with both modifications and both takes, handed to the merge.
  ASSERT_EQ(pool_.merged_sources.size(), 1u);
  // Both records name src_1.mds, so they fall under one source instead of giving two.
  EXPECT_EQ(pool_.merged_sources[0].modifications.size(), 2u);
  EXPECT_EQ(pool_.merged_document.payload, "ARCH document");
  // The blob: the mark, 6, 1, the length and our deflate of the merge.
  const std::string blob = compat::base64_decode(b64);
  // Twenty bytes come before the data: eight for the mark with its NUL, four each for the 6 and
  // the 1, and four for the length.
  ASSERT_GE(blob.size(), 20u);
  EXPECT_EQ(blob.substr(0, 8), std::string("GNBKVAi\0", 8));
  EXPECT_EQ(blob.substr(8, 8), std::string("\x06\0\0\0\x01\0\0\0", 8));
  // The text that the fake merge makes of these archives: the document, then the source with its
  // two modifications and the GUIDs of takes 0 and 1, in the order the items were made.
  const std::string merged = "MERGED ARCH document|ARCH source 1,ARCH mod 1,ARCH mod 2,"
                             "{89E979B9-2F66-8EFF-ABEF-64C378EE80CD}," +
                             revutil::guid_text(0x41520001u);
  const std::string z = blob.substr(20);
  // The length is that of the deflated data, not of the merged text, with the low byte first. Two
  // of its four bytes are enough to compare for data this short.
  EXPECT_EQ(static_cast<uint8_t>(blob[16]) | static_cast<uint8_t>(blob[17]) << 8, static_cast<int>(z.size()));
  // The bytes must be those of the converter's own deflate, and the next check shows that zlib can
  // read them back.
  EXPECT_EQ(z, revutil::deflate(merged.data(), merged.size()));
  EXPECT_EQ(compat::zlib_decompress(z), merged);
  EXPECT_EQ(s.notes.ara_pooled, 1);
}

TEST_F(Ara, RecordsThatAreNotCarriedSayWhy) {
  // The source exists while doc.mdd does not. In the first case a blob count of 0 therefore shows
  // that the missing document ended the work before the source was read.
  ara_file("Melodyne", "src.mds", "BLOB:ARCH s");
  ara_file("Melodyne", "bad.mdd", "BLOB:not an archive");
  ara_file("Other", "doc.d", "d");
  ara_file("Other", "empty.m", "");
  // The note puts the plug-in's name in front of this text, with a control byte shown as "?", so
  // "Oth\ner" becomes "Oth?er".
  const std::string note = ": its ARA record holds a name this converter does not pass on, so its edits are not converted";
  struct Case {
    const char* what;
    AraClipRecord record;
    std::string problem;
    // True for bad.mdd alone, the one file here that is found and opened. The other cases must be
    // settled by names, by missing or empty files, or by the plug-in before any archive is
    // touched.
    bool opens_a_blob;
  } cases[] = {
      {"missing document stops there", melodyne("src.mds", "m.mdm"),
       "doc.mdd: not found beside the session (ARA Data/Melodyne)", false},
      {"empty document name", {"Melodyne", revconv::kMelodyneId, "src.mds", "m", ""},
       "the document file: not found beside the session (ARA Data/Melodyne)", false},
      {"not an archive", {"Melodyne", revconv::kMelodyneId, "src.mds", "m", "bad.mdd"},
       "bad.mdd: not a Melodyne archive this converter reads", true},
      {"RePitch", {"RePitch", revconv::kRePitchId, "s", "m", "d"},
       "RePitch: RePitch's own conversion of the document crashed REAPER in testing, so it is not written", false},
      {"other, file missing", {"Other", "x.id", "s", "gone.m", "doc.d"},
       "Other: gone.m not found beside the session (ARA Data/Other)", false},
      {"other, empty edits", {"Other", "x.id", "s", "empty.m", "doc.d"},
       "Other: its edits are not stored in the session (its ARA data is empty), so there is nothing to carry", false},
      {"no helper", {"Other", "x.id", "s", "doc.d", "doc.d"},
       "Other: the ARA helper (zelbrin) is not installed beside this converter, so its edits could not be converted",
       false},
      {"control byte in the plug-in", {"Oth\ner", "x.id", "s", "m", "d"}, "Oth?er" + note, false},
      {"blank in the archive id", {"Other", "x id", "s", "m", "d"}, "Other" + note, false},
      {"control byte in the archive id", {"Other", "x\x01id", "s", "m", "d"}, "Other" + note, false},
      {"plug-in climbing out", {"..", "x.id", "s", "m", "d"}, ".." + note, false},
      {"file in a sub-folder", {"Melodyne", revconv::kMelodyneId, "../../etc/passwd", "m", "d"}, "Melodyne" + note, false},
      {"file with a control byte", {"Other", "x.id", "s", "m\t", "d"}, "Other" + note, false},
  };
  // A case has one record and must give exactly one note. For plug-ins that go through the helper,
  // a missing source file is no reason to stop: the case without a helper has no file "s" and
  // still gets as far as looking for the helper.
  for (const Case& c : cases) {
    revconv::reset_state();
    RevState& s = revconv::state();
    s.session_path = session_.string();
    // Names a file that does not exist, so a helper installed on the computer cannot change the
    // result.
    s.helper_path = (dir_.path() / "no-helper").string();
    pool_.blobs_opened = 0;
    bind({c.record});
    // No clip names are passed: the records are judged and noted even when no clip asks for them.
    revconv::ara_per_clip(s, {});
    EXPECT_EQ(s.ara.kind, std::vector<uint8_t>{0}) << c.what;
    EXPECT_EQ(s.notes.ara_problems, std::vector<std::string>{c.problem}) << c.what;
    EXPECT_EQ(pool_.blobs_opened, c.opens_a_blob ? 1 : 0) << c.what;
  }
  // ARA files are read only when they are regular files of at most 1 GiB: a larger one (sparse
  // here) is not opened as an archive, a pipe is never opened at all.
  const fs::path big = ara_file("Melodyne", "big.mdd", "");
  // One byte more than the limit, so the check is on its exact edge.
  fs::resize_file(big, (std::uintmax_t{1} << 30) + 1);
#ifndef _WIN32  // Windows has no FIFOs
  // Opening a pipe that has no writer would block, so a converter that tried it would hang this
  // test.
  ASSERT_EQ(::mkfifo((dir_.path() / "ARA Data" / "Melodyne" / "pipe.mdd").c_str(), 0600), 0);
#endif
  // Without FIFOs pipe.mdd does not exist, and the expected "not found" holds on Windows as well.
  for (const char* doc : {"big.mdd", "pipe.mdd"}) {
    revconv::reset_state();
    revconv::state().session_path = session_.string();
    pool_.blobs_opened = 0;
    bind({{"Melodyne", revconv::kMelodyneId, "src.mds", "m", doc}});
    revconv::ara_per_clip(revconv::state(), {});
    EXPECT_EQ(pool_.blobs_opened, 0) << doc;
    // The two files end differently: a file that is too large counts as an unreadable archive, a
    // pipe as no file at all.
    EXPECT_EQ(revconv::state().notes.ara_problems,
              std::vector<std::string>{std::string(doc) + (doc[0] == 'b' ? ": not a Melodyne archive this converter reads"
                                                                         : ": not found beside the session (ARA Data/Melodyne)")});
  }
  // Nothing is decided, and nothing noted, with --no-ara.
  revconv::reset_state();
  revconv::state().no_ara = true;
  bind({melodyne("src.mds", "m")});
  revconv::ara_per_clip(revconv::state(), {});
  // The list still has an entry for the record, so its positions stay in step with the records.
  EXPECT_EQ(revconv::state().ara.kind, std::vector<uint8_t>{0});
  EXPECT_TRUE(revconv::state().notes.ara_problems.empty());
  // Only Melodyne items give a pooled chunk: none here, nothing written.
  EXPECT_EQ(print([](std::string& out) {
              // With no items even the closing ARA_POOLED_EDITS line is left out, so a project
              // without ARA edits gets nothing added.
              revconv::write_pooled_ara(out, revconv::state());
              revconv::write_ara_jobs(out, revconv::state());
            }),
            "");
}

// The id runs from position 3 up to the next '_' or the end. In "src12345_x_y" that is positions 3
// to 7, "12345"; in "mo_d7" the '_' at position 2 lies too early to count, which leaves "d7".
// Names of three characters or fewer have no id.
TEST(RevutilAra, FileId) {
  EXPECT_EQ(revutil::ara_file_id("abc"), "");
  EXPECT_EQ(revutil::ara_file_id(""), "");
  EXPECT_EQ(revutil::ara_file_id("abcd"), "d");
  EXPECT_EQ(revutil::ara_file_id("src12345_x_y"), "12345");
  EXPECT_EQ(revutil::ara_file_id("mod_7_z"), "");  // the first '_' at or after position 3
  EXPECT_EQ(revutil::ara_file_id("mo_d7"), "d7");
}

// Helper jobs through the stand-in helper with a table of the test's own.
class AraJobs : public Ara {
 protected:
  void SetUp() override {
    Ara::SetUp();
    log_ = temp_.path() / "log";
    fs::create_directories(log_);
    sysutil::set_env("ZELBRIN_LOG", log_.string());
  }
  // Records of the plug-ins, each with its document and modification files on disk.
  void records(const std::vector<AraClipRecord>& rs) {
    for (const AraClipRecord& r : rs) {
      ara_file(r.plugin, r.document_file, "doc");
      ara_file(r.plugin, r.modification_file, "mod");
      // The name "gone" is reserved for a source that the record names but that is not on disk.
      if (r.source_file != "gone") ara_file(r.plugin, r.source_file, "src");
    }
    bind(rs);
    RevState& s = revconv::state();
    // Must be set before ara_per_clip, which already runs the helper's info jobs to decide the
    // kinds. A test therefore fills helper_ before it calls records.
    s.helper_path = helper_.string();
    revconv::ara_per_clip(s, {});
  }
  std::string write_all() {
    return print([](std::string& out) {
      revconv::write_pooled_ara(out, revconv::state());
      revconv::write_ara_jobs(out, revconv::state());
    });
  }
  fs::path log_;
  fs::path helper_;
};

// Thirty-two hexadecimal digits, the length the converter accepts; a test below drops one digit to
// have it refused.
constexpr const char* kClass = "0123456789ABCDEF0123456789ABCDEF";

TEST_F(AraJobs, JobsPerArchiveIdInKeyOrder) {
  const fs::path bin = temp_.path() / "bin";
  // The fields of a table line are the archive id, the plug-in's name, its maker, the class id,
  // the VST3 file and the file holding the answer. Beta has no maker, so its label later has no
  // brackets.
  helper_ = revtest::install_helper(bin, std::string("a\tAlpha\tAMaker\t") + kClass + "\tAlpha.vst3\ta.bin\n" +
                                             "b\tBeta\t\t" + kClass + "\tBeta.vst3\tb.bin\n");
  write_file(bin / "a.bin", std::string(300, 'A'));
  write_file(bin / "b.bin", "beta answer");
  // "b" comes first on purpose: conversion jobs must follow the order of the archive ids, not that
  // of the records. Records 1 and 3 share srcA_1_x, so the three "a" records have two sources.
  records({{"PB", "b", "srcB_1", "modB_1", "docB"},
           {"PA", "a", "srcA_1_x", "modA_1_x", "docA"},
           {"PA", "a", "srcA_2_x", "modA_2_x", "docA"},
           {"PA", "a", "srcA_1_x", "modA_3_x", "docA"}});
  RevState& s = revconv::state();
  // Kind 2 marks a record for the helper, where the Melodyne records above get 1 and records that
  // are not carried get 0.
  EXPECT_EQ(s.ara.kind, (std::vector<uint8_t>{2, 2, 2, 2}));
  EXPECT_EQ(revtest::helper_log(log_, "job").size(), 2u);  // one info job per archive id
  for (int r : {0, 1, 2, 3}) revconv::ara_item(s, r, static_cast<uint32_t>(r), "/m/Audio Files/f" + std::to_string(r) + ".wav");
  const std::string text = write_all();

  // Job 1 is archive id "a": three items on two sources.
  const std::vector<std::string> jobs = revtest::helper_log(log_, "job");
  // Two info jobs from ara_per_clip and two conversions from write_all, so the conversions are at
  // 2 and 3.
  ASSERT_EQ(jobs.size(), 4u);
  const std::string folder = revreports::helper_folder();
  const std::string sep = platform::path_separator();
  const std::string f = dir_.path().string() + sep + "ARA Data" + sep + "PA" + sep;
  // Items 1, 2 and 3 belong to archive id "a"; item 0 belongs to "b".
  const std::string g1 = revutil::guid_text(0x41520001u), g2 = revutil::guid_text(0x41520002u),
                    g3 = revutil::guid_text(0x41520003u);
  // The id of "srcA_1_x" is "A", and so is that of "srcA_2_x", so ids cannot tell the sources
  // apart here. The number after a modification's GUID does: 0, 1 and 0 are positions in the
  // source list. Source 0 keeps f1.wav, the media of the first item that used it, so f3.wav does
  // not appear.
  EXPECT_EQ(jobs[2], "plugin\tPA\narchive\ta\ndoc\t" + f + "docA\n" +
                         "source\tA\tf1.wav\t/m/Audio Files/f1.wav\t" + f + "srcA_1_x\n" +
                         "source\tA\tf2.wav\t/m/Audio Files/f2.wav\t" + f + "srcA_2_x\n" +
                         "mod\tA\t" + g1 + "\t0\t" + f + "modA_1_x\n" + "mod\tA\t" + g2 + "\t1\t" + f + "modA_2_x\n" +
                         "mod\tA\t" + g3 + "\t0\t" + f + "modA_3_x\n" + "out\t" + folder + sep + "quorvel-ara-1.bin\n");
  EXPECT_EQ(jobs[3].rfind("plugin\tPB\narchive\tb\n", 0), 0u);
  EXPECT_NE(jobs[3].find("out\t" + folder + sep + "quorvel-ara-2.bin\n"), std::string::npos);
  // The log holds one argument per line. The job's number also names its files, and it counts
  // conversions, so the third run of the helper is job 1.
  EXPECT_EQ(revtest::helper_log(log_, "argv")[2], "--job\n" + folder + sep + "quorvel-ara-1.job\n");

  // The 300-byte answer: 400 base64 characters in lines of 128, 128, 128 and 16.
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[0], "  <ARA a 4");
  EXPECT_EQ(lines[1], "    <BIN");
  // A full line is 6 blanks and 128 characters, which makes 134. The last one is 6 and 16, which
  // makes 22.
  EXPECT_EQ(lines[2].size(), 134u);
  EXPECT_EQ(lines[3].size(), 134u);
  EXPECT_EQ(lines[4].size(), 134u);
  EXPECT_EQ(lines[5].size(), 22u);
  EXPECT_EQ(compat::base64_decode(lines[2].substr(6) + lines[3].substr(6) + lines[4].substr(6) + lines[5].substr(6)),
            std::string(300, 'A'));
  // The list has one entry per source, with the GUID and media of its first take. The third take
  // shares source 0 and adds none.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 11),
            (std::vector<std::string>{"    >", "  >", "  <ARASRC a 4", "    " + g1 + " \"f1.wav\"",
                                      "    " + g2 + " \"f2.wav\""}));
  EXPECT_EQ(lines[11], "  >");
  EXPECT_EQ(lines[12], "  <ARA b 4");
  EXPECT_EQ(lines.back(), "  ARA_POOLED_EDITS");
  // Counted per plug-in by edited items, not by sources: Alpha has three on two sources.
  EXPECT_EQ(s.notes.ara_converted, (RevTextCounts{{"Alpha (AMaker)", 3}, {"Beta", 1}}));
  EXPECT_TRUE(s.notes.ara_problems.empty());
  // Each job's files are gone once it ran.
  for (const auto& e : fs::directory_iterator(folder)) ADD_FAILURE() << e.path();

  // The take's entry names the helper's plug-in.
  const revconv::AraItemText t = revconv::ara_item(s, 1, 9, "/m/x.wav");
  // The name joins the plug-in and its maker as in the counts above, and the class id follows in
  // braces.
  EXPECT_NE(t.take_fx.find("        <VST \"VST3: Alpha (AMaker)\" \"Alpha.vst3\" 0 \"\" 0{" + std::string(kClass) + "} a\n"),
            std::string::npos) << t.take_fx;
}

TEST_F(AraJobs, FailedJobsAndUnusableAnswers) {
  const fs::path bin = temp_.path() / "bin";
  // One digit short, so the converter must treat the plug-in as unusable although the helper lists
  // it.
  const std::string class31 = std::string(kClass).substr(1);
  // Three ways to fail: "a" is usable but its answer file is not written, "s" has a class id of
  // the wrong length, and "q" has a quote in its name, which would break the quoted name in the
  // VST line.
  helper_ = revtest::install_helper(bin, std::string("a\tAlpha\tM\t") + kClass + "\tA.vst3\tmissing.bin\n" +
                                             "s\tShort\tM\t" + class31 + "\tS.vst3\ts.bin\n" +
                                             "q\tQu\"ote\tM\t" + kClass + "\tQ.vst3\tq.bin\n");
  records({{"PA", "a", "gone", "m1", "d"},
           {"PA", "a", "gone", "m2", "d"},
           {"PS", "s", "src", "m", "d"},
           {"PU", "unlisted", "src", "m", "d"},
           {"PQ", "q", "src", "m", "d"}});
  RevState& s = revconv::state();
  EXPECT_EQ(s.ara.kind, (std::vector<uint8_t>{2, 2, 0, 0, 0}));
  // A plug-in the helper does not list gets the same note as one listed with unusable values.
  const std::string none = ": no VST3 build of it that converts Pro Tools' ARA data was found on this computer";
  EXPECT_EQ(s.notes.ara_problems, (std::vector<std::string>{"PS" + none, "PU" + none, "PQ" + none}));
  // Five records have four different archive ids.
  EXPECT_EQ(revtest::helper_log(log_, "job").size(), 4u);  // "a" asked once for two records
  revconv::ara_item(s, 0, 0, "/m/a.wav");
  revconv::ara_item(s, 1, 1, "/m/b.wav");
  // Clears the notes of the info stage, so the comparison below sees those of the conversion
  // alone.
  s.notes.ara_problems.clear();
  // The helper answers 1 (its answer file is missing): no chunk, the problem noted.
  EXPECT_EQ(write_all(), "");
  // Two items share the failed job, and it is noted once.
  EXPECT_EQ(s.notes.ara_problems,
            std::vector<std::string>{"PA: Alpha could not convert Pro Tools' data; the clips have it attached without the edits"});
  // The missing source archive is named "-".
  const std::string job = revtest::helper_log(log_, "job").back();
  // The id "e" is what follows the first three characters of "gone".
  EXPECT_NE(job.find("source\te\ta.wav\t/m/a.wav\t-\n"), std::string::npos) << job;
  for (const auto& e : fs::directory_iterator(revreports::helper_folder())) ADD_FAILURE() << e.path();
}

// A job that never reaches the helper says why instead of blaming the helper: the temporary
// folder does not exist, or the disk does not take the job file (here a file-size cap). Nothing
// is left in the conversion's folder, and the next job runs as before.
TEST_F(AraJobs, AJobThatNeverReachesTheHelperSaysWhy) {
  const fs::path bin = temp_.path() / "bin";
  helper_ = revtest::install_helper(bin, std::string("a\tAlpha\tM\t") + kClass + "\tA.vst3\ta.bin\n");
  // The answer is there, so the conversion would succeed if the helper were reached. The last step
  // of the test depends on that.
  write_file(bin / "a.bin", "answer");
  records({{"PA", "a", "src", "m1", "d"}});
  RevState& s = revconv::state();
  ASSERT_EQ(s.ara.kind, std::vector<uint8_t>{2});
  revconv::ara_item(s, 0, 0, "/m/a.wav");
  const std::string head = "PA: Alpha could not convert Pro Tools' data, since the ARA helper never got it: ";
  const std::string tail = "; the clips have it attached without the edits";

  // The info job has already made the folder. It has to go, or the next job would use it and not
  // notice that TEMP has changed.
  revreports::remove_helper_folder();
  const fs::path missing = temp_.path() / "gone";
  sysutil::set_env("TEMP", missing.string());
  EXPECT_EQ(write_all(), "");
  EXPECT_EQ(s.notes.ara_problems,
            std::vector<std::string>{head + "the temporary folder " + missing.string() + " does not exist" + tail});
  sysutil::set_env("TEMP", temp_.path().string());
#ifndef _WIN32
  s.notes.ara_problems.clear();
  // Declared outside the block so that the cap is lifted before the checks run, while the text is
  // still at hand for them.
  std::string text;
  {
    // Sixteen bytes are fewer than the job text needs, so writing the job file fails partway.
    testing::FileSizeCap cap(16);
    text = write_all();
  }
  EXPECT_EQ(text, "");
  const std::string folder = revreports::helper_folder();
  EXPECT_EQ(s.notes.ara_problems,
            std::vector<std::string>{head + "its job file could not be written in the folder " + folder +
                                     " (the disk is full, or the folder is gone)" + tail});
  // A job file that was cut short must be removed as well.
  for (const auto& e : fs::directory_iterator(folder)) ADD_FAILURE() << e.path();
#endif
  s.notes.ara_problems.clear();
  // The same items are written again without new ara_item calls: a failed job must leave them in
  // the state.
  EXPECT_NE(write_all().find("  <ARA a 4\n"), std::string::npos);
  EXPECT_TRUE(s.notes.ara_problems.empty());
}

TEST_F(AraJobs, TheShippedEmptyTableConvertsNothing) {
  // Takes the helper as it is built, with its own table, in place of one installed with a test's
  // table.
  helper_ = revtest::built_helper();
  records({{"PA", "a", "src", "m", "d"}, {"PB", "b", "src", "m", "d"}});
  // An empty table is no failure of the helper: both plug-ins get the note that no usable VST3
  // build was found.
  EXPECT_EQ(revconv::state().notes.ara_problems,
            (std::vector<std::string>{
                "PA: no VST3 build of it that converts Pro Tools' ARA data was found on this computer",
                "PB: no VST3 build of it that converts Pro Tools' ARA data was found on this computer"}));
}

}  // namespace
}  // namespace korrin
