// The Tempo and Meter runs read and written in their taught form, the search for their blocks,
// the tempo step on the shipped template, and real projects end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/ptx_conversion.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/cli_run.h"
#include "support/failure.h"
#include "support/support.h"
#include "tempo/ptx_settempo.h"
#include "tempo/ptx_settempo_blocks.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;
using testing::failure_of;

// This folder gives both the template the tests start from and the program folder of the full
// conversions.
const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

Bytes shipped() { return testing::read_file(kData + "/faltrix_empty_48k24.ptx"); }

TempoEvent tempo_at(std::uint64_t tick, double bpm) { return {BigInt::from_u64(tick), bpm}; }

// The click defaults to 3, the code the template holds for its 4/4.
MeterEvent meter_at(std::uint64_t tick, std::uint64_t bar, std::uint64_t num, std::uint64_t den,
                    std::int32_t click = 3) {
  return {BigInt::from_u64(tick), BigInt::from_u64(bar), BigInt::from_u64(num),
          BigInt::from_u64(den), click};
}

// The two copies of each map in a session, as their bytes.
struct Maps {
  std::vector<Bytes> tempo;
  std::vector<Bytes> meter;
};

// Collects the runs in the order the search finds them. The bytes are copied out, so the result
// outlives the tree that is local to this function.
Maps maps_of(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  std::vector<BlockTextMatch> t, m;
  find_blocks_with_text(tree, tree.parts, 0x2028, "Tempo", t);
  find_blocks_with_text(tree, tree.parts, 0x2029, "Meter", m);
  Maps out;
  for (const BlockTextMatch& b : t) out.tempo.push_back(b.bytes);
  for (const BlockTextMatch& b : m) out.meter.push_back(b.bytes);
  return out;
}

TEST(settempo_blocks, the_template_holds_both_maps_at_their_default) {
  const Maps maps = maps_of(shipped());
  ASSERT_EQ(maps.tempo.size(), 2u);
  ASSERT_EQ(maps.meter.size(), 2u);
  EXPECT_EQ(maps.tempo[0], maps.tempo[1]);
  EXPECT_EQ(maps.meter[0], maps.meter[1]);
  // 93 bytes are a head of 15 (the word and its two bytes, 7, then length and count, 4 each), one
  // entry of 61 and a tail of 17.
  EXPECT_EQ(maps.tempo[0].size(), 93u);
  const std::vector<TempoEvent> t = read_tempo_block(maps.tempo[0]);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0].tick.is_zero());
  EXPECT_EQ(t[0].bpm, 120.0);
  // The tail's last 8 bytes are the template's rate as a double.
  double rate = 0;
  // The double is taken as a 64-bit integer first and its bits are copied over; a cast would
  // convert the number instead. Offset 85 is 93 - 8.
  const std::uint64_t bits = compat::struct_unpack_u64_le(maps.tempo[0], 85);
  std::memcpy(&rate, &bits, sizeof rate);
  EXPECT_EQ(rate, 48000.0);
  const std::vector<MeterEvent> m = read_meter_block(maps.meter[0]);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].bar, BigInt::from_u64(1));
  EXPECT_EQ(m[0].numerator, BigInt::from_u64(4));
  EXPECT_EQ(m[0].denominator, BigInt::from_u64(4));
  EXPECT_EQ(m[0].click, 3);
}

TEST(settempo_blocks, tempo_runs) {
  const Bytes one = maps_of(shipped()).tempo[0];
  const Bytes three = tempo_block_bytes(
      one, {tempo_at(0, 120), tempo_at(1920000, 90), tempo_at(3000000000ULL, 60.5)});
  // Three entries: 15 + 3 x 61 + 17 = 215. The tail therefore moves from byte 76 to byte 198.
  ASSERT_EQ(three.size(), 215u);
  // The two bytes at offset 24 are 00 01 in the first entry and zero in the two after it.
  EXPECT_EQ(three.substr(15 + 24, 2), Bytes("\x00\x01", 2));
  EXPECT_EQ(three.substr(15 + 61 + 24, 2), Bytes(2, '\0'));
  EXPECT_EQ(three.substr(15 + 122 + 24, 2), Bytes(2, '\0'));
  EXPECT_EQ(three.substr(198), one.substr(76));  // the tail kept
  // Ticks are stored with 1000000000000 added, so tick 0 appears as that number in little-endian
  // order.
  EXPECT_EQ(three.substr(15 + 34, 8), Bytes("\x00\x10\xa5\xd4\xe8\x00\x00\x00", 8));  // tick 0
  const std::vector<TempoEvent> back = read_tempo_block(three);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].tick, BigInt::from_u64(3000000000ULL));  // beyond 2^31, exact
  EXPECT_EQ(back[2].bpm, 60.5);

  struct Bad {
    Bytes run;
    const char* message;
  };
  // The explicit length 7 keeps the zero byte that would otherwise end the literal. With no entry
  // the run is 7 + 4 + 4 + 17 = 32 bytes, the size the message gives.
  Bytes empty = Bytes("Tempo\x02\x00", 7) + compat::pack_u32_le(4) + compat::pack_u32_le(0) +
                Bytes(17, '\0');
  Bytes early = one;
  // One less than the stored form of tick 0, so the entry lies a tick before the origin.
  early.replace(15 + 34, 8, compat::pack_u64_le(1000000000000ULL - 1));
  Bytes flags = one;
  flags[15 + 43] = 0;
  const Bad bad[] = {
      {Bytes("Tempi\x02\x00", 7) + Bytes(30, '\0'), "Refuse: a Tempo block does not begin as taught"},
      {empty, "Refuse: a Tempo block of 32 bytes says length 4, count 0"},
      {early, "Refuse: tempo entry 0: tick or resolution not as taught"},
      {flags, "Refuse: tempo entry 0: its flags are not as taught (000100000000000000000000000000000000"
              "0000)"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    const std::string got = failure_of([&] { read_tempo_block(b.run); });
    // The flags message ends in a dump of the bytes found, so just its first 47 characters are
    // compared, which stop short of the dump.
    if (std::string(b.message).find("flags") != std::string::npos)
      EXPECT_EQ(got.substr(0, 47), std::string(b.message).substr(0, 47));
    else
      EXPECT_EQ(got, b.message);
  }
  // Adding the origin to this tick leaves -1, which an unsigned 64-bit field cannot hold. This
  // surfaces as a crash text, not as one of the refusals above.
  EXPECT_EQ(failure_of([&] { tempo_block_bytes(one, {{BigInt::from_i64(-1000000000001LL), 120}}); }),
            "Crash: struct.error: 'Q' format requires 0 <= number <= 18446744073709551615");
}

TEST(settempo_blocks, meter_runs) {
  const Bytes none = meter_block_bytes({});
  // A meter run without events is the head of 15 bytes and an origin of 8.
  EXPECT_EQ(none.size(), 23u);
  EXPECT_TRUE(read_meter_block(none).empty());
  // Tick 2880000 is three quarters of 960000 ticks, one bar of 6/8, so the second event starts bar
  // 2. A meter of 7/3 goes through here, as the block functions do not judge which meters are
  // writable.
  const Bytes two = meter_block_bytes({meter_at(0, 1, 6, 8, 4), meter_at(2880000, 2, 7, 3, 9)});
  ASSERT_EQ(two.size(), 52u * 2 + 23);
  const std::vector<MeterEvent> back = read_meter_block(two);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].click, 4);
  EXPECT_EQ(back[1].click, 9);  // any click code reads back
  EXPECT_EQ(back[1].bar, BigInt::from_u64(2));
  Bytes wrong_bar = two;
  // An event takes 52 bytes in two places: 36 in a first list and 16 in a second list behind it.
  // The second list starts at 15 + 2 x 36, and 16 further on is the bar of the second event,
  // changed here from 2 to 5.
  wrong_bar.replace(15 + 72 + 16, 4, compat::pack_u32_le(5));
  EXPECT_EQ(failure_of([&] { read_meter_block(wrong_bar); }).substr(0, 59),
            "Refuse: the second entry of meter 1 is not (bar, 1, 0, 0): ");
  Bytes no_origin = none;
  // With no event, byte 15 is the first byte of the origin, which has to be zero.
  no_origin[15] = 1;
  EXPECT_EQ(failure_of([&] { read_meter_block(no_origin); }),
            "Refuse: the Meter block does not end in the origin");
}

TEST(settempo_blocks, the_search_goes_inside_a_block_of_another_word) {
  Tree tree;
  // The outer block has the right type but the wrong word, so it is no match itself, yet its
  // children are still searched. "Tempo!" shows that the text only has to begin with the word.
  Node* other = tree.new_block(1, 0x2028, {tree.new_raw(-1, "Other"),
                                           tree.new_block(1, 0x2028, {tree.new_raw(-1, "Tempo!")})});
  Parts list{other};
  std::vector<BlockTextMatch> found;
  find_blocks_with_text(tree, list, 0x2028, "Tempo", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].one_run);
  EXPECT_EQ(found[0].bytes, "Tempo!");
}

// Builds the model through the real project reader, so a case gives a TEMPO line as a project
// holds it, with its own line end.
std::string model_of(const std::string& tempo_line) {
  std::string model, error;
  EXPECT_TRUE(rpp2mm("<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n" +
                         tempo_line + ">\n",
                     model, error, false))
      << error;
  return model;
}

TEST(settempo, the_step_on_the_template) {
  struct Case {
    const char* tempo;
    bool tempo_changed;
    bool meter_changed;
    const char* note;
  };
  // 120 in 4/4 is what the template already holds, so nothing is written or said. A TEMPO that is
  // not a number still counts as success: the session stays as it is and a note gives the reason.
  const Case cases[] = {
      {"  TEMPO 120 4 4\n", false, false, ""},
      {"  TEMPO 90 4 4\n", true, false, "Tempo: 1 tempo event(s), 0 meter event(s) written"},
      {"  TEMPO 120 6 8\n", false, true, "Tempo: 0 tempo event(s), 1 meter event(s) written"},
      {"  TEMPO x 4 4\n", false, false,
       "Tempo and meter NOT WRITTEN: the project's tempo and meter map cannot be written (TEMPO is "
       "not a number)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    const Bytes in = shipped();
    const Maps before = maps_of(in);
    // The step changes the session in place, so the input is kept apart for the comparisons.
    Bytes session = in;
    std::vector<std::string> notes;
    std::string error;
    mm2ptx::ClipResult result;
    ASSERT_TRUE(settempo(model_of(c.tempo), session, notes, error, result)) << error;
    const Maps after = maps_of(session);
    EXPECT_EQ(after.tempo != before.tempo, c.tempo_changed);
    EXPECT_EQ(after.meter != before.meter, c.meter_changed);
    if (std::string(c.note).empty()) {
      EXPECT_EQ(session, in);
      EXPECT_TRUE(result.steps.empty());
      EXPECT_TRUE(notes.empty());
      // Leaving here matters: the notes are empty in this case, and back() on an empty vector is
      // undefined.
      continue;
    }
    EXPECT_EQ(notes.back(), c.note);
    if (c.meter_changed) {
      // 6/8 is written with click 4, where the template's 4/4 has 3. The second copy is read, so a
      // write to the first alone would fail.
      EXPECT_EQ(read_meter_block(after.meter[1])[0].click, 4);
    }
    if (c.tempo_changed || c.meter_changed) {
      ASSERT_EQ(result.steps.size(), 1u);
      EXPECT_EQ(result.steps[0].script, "settempo.py");
    } else {
      EXPECT_TRUE(result.steps.empty());
      EXPECT_EQ(session, in);
    }
  }
  // A session of three Tempo blocks is refused, IN kept.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, shipped(), plain);
  std::vector<BlockTextMatch> t;
  find_blocks_with_text(tree, tree.parts, 0x2028, "Tempo", t);
  // The extra block goes in ahead of the last part, which keeps its place at the end.
  tree.parts.insert(tree.parts.end() - 1,
                    tree.new_block(3, 0x2028, {tree.new_raw(-1, t[1].bytes)}));
  Bytes three;
  std::string reason;
  ASSERT_TRUE(ptxtree::serialize_and_scramble(tree, three, reason)) << reason;
  Bytes session = three;
  std::vector<std::string> notes;
  std::string error;
  mm2ptx::ClipResult result;
  EXPECT_FALSE(settempo(model_of("  TEMPO 90 4 4\n"), session, notes, error, result));
  EXPECT_EQ(error, "settempo: IN holds 3 Tempo blocks");
  // A refused session must come back byte for byte, since the step was handed the caller's own
  // copy to change.
  EXPECT_EQ(session, three);
}

// Real projects converted by the program entry (copies in a temporary folder).
struct Converted {
  testing::Outcome outcome;
  std::vector<StepEntry> steps;
  Bytes session;
};

// Converts a copy of the project into the folder "out", whose name the session file takes. The
// recorded steps are copied in the callback, while the run's record is at hand.
Converted convert(const testing::TempDir& tmp, const std::string& project) {
  const fs::path copy = fs::path(tmp.path()) / project;
  fs::copy_file(testing::fixture("rpp/" + project), copy);
  ConversionSetup setup = standard_setup();
  setup.program_folder = kData;
  Converted out;
  const fs::path folder = fs::path(tmp.path()) / "out";
  out.outcome = testing::run_converter({copy.string(), "-o", folder.string()}, setup,
                                       [&out](const RunRecord& r) { out.steps = r.result.steps; });
  const fs::path session = folder / "out.ptx";
  // A failed run may leave no session. It then stays empty here, and the caller's check of the
  // exit code reports the failure with the program's output.
  if (fs::exists(session)) out.session = testing::read_file(session);
  return out;
}

TEST(settempo, real_projects) {
  if (testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures here";
  struct Case {
    const char* project;
    const char* tempo_arg;  // "" for no tempo step
    double bpm;
  };
  // The argument is a position and a tempo, so "0.0=190.0" sets 190 from the start. The project at
  // 120 matches the template and needs no step.
  const Case cases[] = {
      {"EarTraining__notes.rpp", "0.0=190.0", 190},
      {"exvertus__lighterfluid.rpp", "0.0=79.0", 79},
      {"noisefarm__test.RPP", "", 120},
  };
  const Maps template_maps = maps_of(shipped());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    testing::TempDir tmp;
    const Converted out = convert(tmp, c.project);
    ASSERT_EQ(out.outcome.code, 0) << out.outcome.out;
    const Maps maps = maps_of(out.session);
    // Both copies of the map must carry the new tempo, so they are counted and compared before the
    // first is read.
    ASSERT_EQ(maps.tempo.size(), 2u);
    EXPECT_EQ(maps.tempo[0], maps.tempo[1]);
    const std::vector<TempoEvent> t = read_tempo_block(maps.tempo[0]);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].tick.is_zero());
    EXPECT_EQ(t[0].bpm, c.bpm);
    EXPECT_EQ(maps.meter, template_maps.meter);
    const StepEntry* step = nullptr;
    for (const StepEntry& s : out.steps)
      if (s.script == "settempo.py") step = &s;
    if (std::string(c.tempo_arg).empty()) {
      EXPECT_EQ(step, nullptr);
      continue;
    }
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->args, (std::vector<std::string>{"--tempo", c.tempo_arg}));
    EXPECT_NE(out.outcome.out.find("Tempo: 1 tempo event(s), 0 meter event(s) written"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace korrin
