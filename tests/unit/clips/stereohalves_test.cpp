// Stereo halves and clip names: halves of split stereo files and of one two-channel file
// joined into one stereo item, lone halves refused, and clip names cleaned, kept or numbered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clips/ptx_parttext.h"
#include "clips/ptx_playrate.h"
#include "record/ptx_runrecord.h"
#include "clips/ptx_stereohalves.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

// Place, length and source start are fixed here, so two halves differ only in name, file and pan
// until a test changes something else.
PlanItem half(const std::string& name, const std::string& file, double pan) {
  PlanItem item;
  item.name = name;
  item.file = file;
  item.take_pan = pan;
  item.place = 1000;
  item.length = 500;
  item.source_start = 10;
  return item;
}

class Halves : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maps below are keyed by full path while the items name bare files such as "l.wav"; this
    // folder is what makes "l.wav" and "/p/l.wav" the same file.
    opts.project_folder = "/p";
    channels = {{"/p/l.wav", 1}, {"/p/r.wav", 1}, {"/p/s.wav", 2}, {"/p/short.wav", 1}};
    // short.wav has one channel like l.wav and r.wav but 10 frames instead of 4800, which gives
    // the unequal-length case its mismatch.
    frames = {{"/p/l.wav", 4800}, {"/p/r.wav", 4800}, {"/p/s.wav", 4800}, {"/p/short.wav", 10}};
  }
  // join_stereo_halves edits the track in place, so the items come back from the track; taking the
  // vector by value leaves the caller's items as they were.
  std::vector<PlanItem> join(std::vector<PlanItem> items) {
    PlanTrack track;
    track.items = std::move(items);
    join_stereo_halves(track, channels, frames, opts);
    return track.items;
  }
  mm2ptx::ClipOpts opts;
  std::map<std::string, std::int32_t> channels;
  std::map<std::string, std::int64_t> frames;
};

TEST_F(Halves, two_mono_files_join_into_one_stereo_item) {
  PlanItem left = half("Gtr.L", "l.wav", -1);
  left.has_ara = true;
  // The right half comes before the left to show that a pair is found in either order. "x" plays
  // l.wav too, but with pan 0 and no half's name it must stay out of the pair, which leaves two
  // items.
  const std::vector<PlanItem> out = join({half("x", "l.wav", 0), half("Gtr.R", "r.wav", 1), left});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "x");
  const PlanItem& joined = out[1];  // where its first half stood
  EXPECT_EQ(joined.name, "Gtr");
  EXPECT_TRUE(joined.two_mono_halves);
  EXPECT_EQ(joined.file, "l.wav");
  EXPECT_EQ(joined.right_file, "r.wav");
  EXPECT_EQ(joined.take_pan, 0);
  // The left half's ARA mark moves to halves_have_ara, and the joined item's own has_ara ends up
  // false.
  EXPECT_TRUE(joined.halves_have_ara);
  EXPECT_FALSE(joined.has_ara);

  ::setenv("FALTRIX_SPLIT", "0", 1);
  // With the switch at "0" the same kind of pair stays apart. EXPECT rather than ASSERT lets a
  // failure still reach the unsetenv, so the setting does not leak into later tests in this
  // process.
  EXPECT_EQ(join({half("Gtr.L", "l.wav", -1), half("Gtr.R", "r.wav", 1)}).size(), 2u);
  ::unsetenv("FALTRIX_SPLIT");
}

TEST_F(Halves, halves_that_differ_stay_two_items) {
  struct Case {
    const char* name;
    void (*change)(PlanItem&);
  };
  // Small differences count as well: a place of 1001 against 1000, or a pan of 0.99 against 1, is
  // enough to keep the halves apart.
  const Case cases[] = {
      {"mute", [](PlanItem& r) { r.muted = true; }},
      {"lock", [](PlanItem& r) { r.lock = true; }},
      {"clip gain",
       [](PlanItem& r) {
         r.has_clip_gain = true;
         r.clip_gain_db = -3;
       }},
      {"place", [](PlanItem& r) { r.place += 1; }},
      {"stretch", [](PlanItem& r) { r.stretch_lines = "PLAYRATE 2 1 0|"; }},
      {"pan", [](PlanItem& r) { r.take_pan = 0.99; }},
      {"length of file", [](PlanItem& r) { r.file = "short.wav"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The right half is built anew for each case, so one case's change never carries into the
    // next.
    PlanItem right = half("Gtr.R", "r.wav", 1);
    c.change(right);
    EXPECT_EQ(join({half("Gtr.L", "l.wav", -1), right}).size(), 2u);
  }
}

TEST_F(Halves, halves_of_one_two_channel_file) {
  PlanItem left = half("Pad.L", "s.wav", -1);
  // Only the left half gets this value, so finding -2 on the joined item shows whose data was
  // kept.
  left.clip_gain_db = -2;
  std::vector<PlanItem> out = join({left, half("Pad.R", "s.wav", 1)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "Pad");
  EXPECT_EQ(out[0].clip_gain_db, -2);  // the first one's data
  EXPECT_FALSE(out[0].two_mono_halves);

  // A half whose other half is missing, or panned the wrong way, is refused.
  out = join({half("Pad.L", "s.wav", 1)});
  // The lone half stays in the list and carries the refusal in its reason. The message prints the
  // pan it was given, +1 for a name ending in .L.
  EXPECT_EQ(out[0].reason,
            "faltrix refuses the project here (it looks like one half of a stereo pair (a "
            "two-channel file, a name ending in .L, take pan +1) and the other half is not at its "
            "place: one channel of a stereo file alone was not taught)");
}

TEST_F(Halves, a_partner_already_used_is_not_taken_again) {
  // The third item would match A.R just as the first does, but A.R is already used, so it keeps
  // its full name and stands alone.
  const std::vector<PlanItem> out = join({half("A.L", "l.wav", -1), half("A.R", "r.wav", 1),
                                          half("A.L", "l.wav", -1)});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "A");
  EXPECT_EQ(out[1].name, "A.L");
  EXPECT_FALSE(out[1].two_mono_halves);
}

TEST(clipnames, names_kept_cleaned_or_numbered) {
  struct Case {
    std::string name;
    std::string expected;
    std::uint32_t counter;  // 0: the name is kept
    std::string note;
  };
  const std::string prefix = "NOTE (clips): track 1 'a', item 'x' at 0: ";
  const std::vector<Case> cases = {
      {"Vox", "Vox", 0, ""},
      {"Vox\ttake", "Vox\ttake", 0, ""},                 // a tab stays
      {"Vox\x01\n", "Vox", 0, ""},                        // other control characters go
      {"Vox \xF0\x9F\x8E\xA4", "Vox ", 0, ""},            // a four-byte character goes
      {"Caf\xC3\xA9", "Caf\xC3\xA9", 0, ""},              // a two-byte one stays
      {"L", "L", 0, ""},
      {"", "base-01", 1, "an item with no name, named 'base-01' in the session"},
      {"-take", "base-01", 1,
       "named 'base-01' in the session (the name '-take' is taken, or cannot be handed on)"},
      {"a=b", "base-01", 1,
       "named 'base-01' in the session (the name 'a=b' is taken, or cannot be handed on)"},
      {"a@5", "base-01", 1,
       "named 'base-01' in the session (the name 'a@5' is taken, or cannot be handed on)"},
      {"Gtr.R", "base-01", 1,
       "named 'base-01' in the session (the name 'Gtr.R' is taken, or cannot be handed on)"},
      {"taken", "base-02", 2,
       "named 'base-02' in the session (the name 'taken' is taken, or cannot be handed on)"},
  };
  // "base-01" is taken so that the last case has to skip it and land on "base-02".
  const std::set<std::string> taken = {"taken", "base-01"};
  const std::set<std::string> whole = {"whole"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t counter = 0;
    std::vector<std::string> notes;
    std::set<std::string> t = taken;
    // Cases that expect number 1 need "base-01" free. The "taken" case expects 2 and keeps it in
    // the set.
    if (c.counter == 1) t.erase("base-01");
    EXPECT_EQ(clip_names(c.name, "base", t, whole, counter, "track 1 'a', item 'x' at 0", notes),
              c.expected);
    EXPECT_EQ(counter, c.counter);
    // Cleaning alone leaves no note: "Vox\x01\n" becomes "Vox" silently, and only a numbered name
    // is reported.
    if (c.note.empty())
      EXPECT_TRUE(notes.empty());
    else
      EXPECT_EQ(notes, std::vector<std::string>{prefix + c.note});
  }
}

TEST(clipnames, the_hundredth_name_has_three_digits) {
  std::set<std::string> taken;
  // Fills b-01 to b-99, padded to two digits as the numbered names are, so 100 is the first free
  // number.
  for (int i = 1; i < 100; ++i) taken.insert("b-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  std::uint32_t counter = 0;
  std::vector<std::string> notes;
  EXPECT_EQ(clip_names("", "b", taken, {}, counter, "l", notes), "b-100");
  EXPECT_EQ(counter, 100u);
  // The whole-file clip names count as taken too.
  EXPECT_EQ(clip_names("whole", "w", {}, {"whole"}, counter, "l", notes), "w-01");
}

// File names that hold the PART text's own characters: the clip named after the file keeps
// its START, LENGTH and positions through the PART text and back, plain and stretched.
TEST(clipnames, names_of_the_part_texts_own_characters_survive_the_part_text) {
  for (const std::string file : {"a=0+1@5.wav", "x+y.wav", "=.wav", "@@.wav", "b=2~3^4.wav"}) {
    SCOPED_TRACE(file);
    std::uint32_t counter = 0;
    std::vector<std::string> notes;
    const std::string base = sysutil::strip_ext(sysutil::basename(file));
    // An empty name forces the numbered form, which takes the base as it is. A given name such as
    // 'a=b' would be replaced instead, so the special characters have to come in through the base.
    const std::string name = clip_names("", base, {}, {}, counter, "l", notes);
    EXPECT_EQ(name, base + "-01");

    PartFacts facts;
    // The suffix adds two positions, 960 and 0, after the last "@". A name like "a=0+1@5-01" holds
    // the same marks earlier, and the parser must not split there.
    const PartSpec plain = parse_part(write_part_text(name, 1234, 48000, 0, {}, 0) + "@960,0", facts);
    EXPECT_EQ(plain.name, name);
    EXPECT_EQ(plain.start.digits, "1234");
    EXPECT_EQ(plain.length.digits, "48000");
    ASSERT_EQ(plain.positions.size(), 2u);
    EXPECT_EQ(plain.positions[0].digits, "960");

    PlanItem item;
    item.length = 48000;
    item.source_start = 100;
    read_stretch_markers(item, "PLAYRATE 2 1 0.5|SM 0 0 + 1 1 + 2 2.5|");
    PlanTrack track;
    // The stretched text below needs source_length and the warp nodes, which this test never sets
    // itself; they come from reading the markers and planning the rate, so both calls must run
    // first.
    ASSERT_TRUE(plan_rate(item, track, 1000000, 2, 48000, "l", notes, true)) << item.reason;
    const PartSpec stretched = parse_part(
        write_part_text(name, item.source_start, item.length, item.source_length, item.warp_nodes,
                        item.semitones) + "@7",
        facts);
    EXPECT_EQ(stretched.name, name);
    EXPECT_EQ(stretched.start.value, item.source_start);
    // For a stretched clip the LENGTH in the text is the source length, while the played length of
    // 48000 comes back through facts.played under the clip's name.
    EXPECT_EQ(stretched.length.value, item.source_length);
    EXPECT_EQ(facts.played.at(name).value, item.length);
    EXPECT_EQ(facts.nodes.at(name).size(), item.warp_nodes.size());
  }
}

}  // namespace
}  // namespace korrin
