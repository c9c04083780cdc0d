// PART texts: the grammar, the facts a stretched PART records, the texts written, and the
// comparisons of a held clip with a PART.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/ptx_cliplist.h"
#include "clips/ptx_parttext.h"
#include "session/ptx_ptxtree.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using testing::failure_of;

// Checks how PART texts are read, written and compared with held clips. parse_part returns the
// plain fields as a PartSpec and adds what a stretch or pitch says to a PartFacts, under the
// PART's name; the comparisons later look clips up there by that name. The two helpers here
// flatten both results into one string, so a table row can state a whole outcome. Any change to
// their separators has to be made in the expected strings too.
std::string spec_text(const PartSpec& p) {
  std::string out = p.name + " " + p.start.digits + "+" + p.length.digits + " @";
  for (const IntText& v : p.positions) out += " " + v.digits;
  return out;
}

// Entries come out in the order played, nodes, pitch. A name with an empty node list still prints
// "nodes x;", which tells an entry without nodes from no entry. A pitch shows its whole part as
// text and then signed hundredths, so -0.5 reads "0 -50" and the sign survives only in the second
// number.
std::string facts_text(const PartFacts& f) {
  std::string out;
  for (const auto& [name, played] : f.played) out += "played " + name + " " + played.digits + ";";
  for (const auto& [name, nodes] : f.nodes) {
    out += "nodes " + name;
    for (const PartNode& n : nodes) out += " " + n.first.digits + "/" + n.second.digits;
    out += ";";
  }
  for (const auto& [name, p] : f.pitch)
    out += "pitch " + name + " " + p.whole_text + " " + compat::str_i64(p.hundredths) + ";";
  return out;
}

TEST(parttext, parse) {
  // The rows pin edge cases as well as forms. The last = ends the name, so a=b=0+10 is named
  // "a=b". Leading zeros go, so 0007 reads 7. One trailing ~ after PLAYED is accepted, while a
  // second one makes an empty node and is refused. A PLAYED of zero is refused like a missing one.
  const struct {
    const char* text;
    const char* spec;   // empty when refused
    const char* facts;  // or the failure
  } cases[] = {
      {"a=b=0+10", "a=b 0+10 @", ""},
      {"x=0+10@", "x 0+10 @", ""},
      {"x=0+10@5,6", "x 0+10 @ 5 6", ""},
      {"x=0007+0010@0050", "x 7+10 @ 50", ""},
      {"x=0+10~20~", "x 0+10 @", "played x 20;nodes x;"},
      {"x=0+10~0020", "x 0+10 @", "played x 20;nodes x;"},
      {"x=0+10~20~5/3~15/8@100", "x 0+10 @ 100", "played x 20;nodes x 5/3 15/8;"},
      {"x=0+10~20^2.5", "x 0+10 @", "played x 20;nodes x;pitch x 2 50;"},
      {"x=0+10~20^-0.5", "x 0+10 @", "played x 20;nodes x;pitch x 0 -50;"},
      {"x=0+10@5,,6", "",
       "Refuse: a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: 'x=0+10@5,,6'"},
      {"x0+10", "", "Refuse: a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: 'x0+10'"},
      {"=0+10", "", "Refuse: a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: '=0+10'"},
      {"x=010", "", "Refuse: a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: 'x=010'"},
      {"x=0^2+10", "", "Refuse: a PART is NAME=START+LENGTH[@POSITION[,POSITION...]]: 'x=0^2+10'"},
      {"x=0+10~20~~", "", "Refuse: a node of a warped PART is PLACE/FILESAMPLE: ''"},
      {"x=0+10~20~5", "", "Refuse: a node of a warped PART is PLACE/FILESAMPLE: '5'"},
      {"x=0+10~20~5/", "", "Refuse: a node of a warped PART is PLACE/FILESAMPLE: '5/'"},
      {"x=0+10~000", "",
       "Refuse: a stretched PART is NAME=START+LENGTH~PLAYED[@POSITION...]: 'x=0+10~000'"},
      {"x=0+10~", "",
       "Refuse: a stretched PART is NAME=START+LENGTH~PLAYED[@POSITION...]: 'x=0+10~'"},
      {"x=0+10^2", "",
       "Refuse: a PART with a pitch is a stretched one (NAME=START+LENGTH~PLAYED^SEMITONES): "
       "'x=0+10^2'"},
      {"x=0+10~20^up", "", "Refuse: a PART's pitch is ^SEMITONES: 'x=0+10~20^up'"},
      {"x=0+10~20^nan", "", "Refuse: a PART's pitch is ^SEMITONES: 'x=0+10~20^nan'"},
      {"x=0+10~20^inf", "", "Crash: OverflowError: cannot convert float infinity to integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew for each row because parse_part adds to the facts it is given; a shared object
    // would carry x's entries from one row into the next.
    PartFacts facts;
    PartSpec spec;
    const std::string failure = failure_of([&] { spec = parse_part(c.text, facts); });
    if (*c.spec == '\0') {
      EXPECT_EQ(failure, c.facts);
      continue;
    }
    EXPECT_EQ(failure, "no failure");
    EXPECT_EQ(spec_text(spec), c.spec);
    EXPECT_EQ(facts_text(facts), c.facts);
  }
  // A START of 20 digits is read, too big for 64 bits.
  PartFacts facts;
  // The value lies above the signed maximum 9223372036854775807, so it can only be kept as digits,
  // with too_big telling callers not to use it as a number.
  const PartSpec big = parse_part("x=12345678901234567890+1", facts);
  EXPECT_TRUE(big.start.too_big);
  EXPECT_EQ(big.start.digits, "12345678901234567890");
  // A refusal after the pitch leaves the pitch entry.
  EXPECT_EQ(failure_of([&] { parse_part("y=0+10^1", facts); }).substr(0, 40),
            "Refuse: a PART with a pitch is a stretch");
  EXPECT_EQ(facts.pitch.count("y"), 1u);
}

TEST(parttext, write) {
  // A fourth argument of 0 means no stretch: the third is then LENGTH, and the nodes and pitch
  // passed are left out.
  EXPECT_EQ(write_part_text("A", 10, 20, 0, {{1, 2}}, 3.0), "A=10+20");
  // With a stretch the roles shift: the fourth argument, 20, becomes LENGTH and the third, 40,
  // becomes PLAYED after the ~. A pitch of 0.0 writes no ^.
  EXPECT_EQ(write_part_text("A", 10, 40, 20, {}, 0.0), "A=10+20~40");
  EXPECT_EQ(write_part_text("A", 10, 40, 20, {{5, 3}, {30, 15}}, -2.5),
            "A=10+20~40~5/3~30/15^-2.5");
  EXPECT_EQ(write_part_text("A", -1, 40, 20, {}, 12.0), "A=-1+20~40^12.0");
  // What is written reads back.
  PartFacts facts;
  const PartSpec p = parse_part(write_part_text("B", 0, 96000, 48000, {{100, 50}}, 1.25), facts);
  EXPECT_EQ(spec_text(p), "B 0+48000 @");
  EXPECT_EQ(facts_text(facts), "played B 96000;nodes B 100/50;pitch B 1 25;");
}

TEST(parttext, comparisons) {
  PartFacts facts;
  parse_part("s=0+10~20~5/3", facts);
  parse_part("big=0+10~20~99999999999999999999/3", facts);
  ClipRecord plain;
  ClipRecord stretched;
  stretched.stretched = true;
  stretched.stretch_span = 20;
  stretched.stretch_nodes = {{5, 3}};
  // The name "p" was not parsed into these facts, and a name without an entry stands for an
  // unstretched PART: the plain clip matches it and the stretched one does not.
  EXPECT_TRUE(stretch_played_matches(plain, facts, "p"));
  EXPECT_FALSE(stretch_played_matches(stretched, facts, "p"));
  EXPECT_TRUE(stretch_played_matches(stretched, facts, "s"));
  EXPECT_FALSE(stretch_played_matches(plain, facts, "s"));
  stretched.stretch_span = 21;
  EXPECT_FALSE(stretch_played_matches(stretched, facts, "s"));
  // The span is still 21 here against a PLAYED of 20, so this also shows that the node comparison
  // does not look at the span.
  EXPECT_TRUE(stretch_nodes_match(stretched, facts, "s"));
  EXPECT_FALSE(stretch_nodes_match(stretched, facts, "p"));
  EXPECT_TRUE(stretch_nodes_match(plain, facts, "p"));
  stretched.stretch_nodes = {{5, 4}};
  EXPECT_FALSE(stretch_nodes_match(stretched, facts, "s"));
  EXPECT_FALSE(part_node_too_big(facts, "s"));
  EXPECT_TRUE(part_node_too_big(facts, "big"));

  // The pitch of a clip: whole semitones at +14 and cents (f32) at +18 of its 48-byte run.
  parse_part("q=0+10~20^-3.25", facts);
  Tree tree;
  Bytes run(48, '\0');
  run.replace(14, 4, compat::pack_u32_le(static_cast<std::uint32_t>(-3)));
  // The explicit length is needed because the literal begins with zero bytes; without it the
  // string would end at once. With the -3 before it, the run says -3 semitones and -25 cents, the
  // -3.25 of "q".
  run.replace(18, 4, Bytes("\x00\x00\xc8\xc1", 4));  // -25.0f
  Node* clip = tree.new_block(1, 0x2629, {tree.new_block(1, 0x2628, {}), tree.new_raw(-1, run)});
  EXPECT_TRUE(pitch_matches(*clip, facts, "q"));
  // "s" has no pitch entry, which counts as a pitch of zero, so a clip at -3.25 differs from it
  // and the zeroed run below agrees.
  EXPECT_FALSE(pitch_matches(*clip, facts, "s"));
  Node* flat =
      tree.new_block(1, 0x2629, {tree.new_block(1, 0x2628, {}), tree.new_raw(-1, Bytes(48, '\0'))});
  EXPECT_TRUE(pitch_matches(*flat, facts, "s"));
  // A clip block with no children at all also counts as unshifted.
  EXPECT_TRUE(pitch_matches(*tree.new_block(1, 0x2629, {}), facts, "none"));
}

}  // namespace
}  // namespace korrin
