// Mono builds of stereo-only plug-ins: base names under the marks, the one matching product of
// the maker, and the insert moved to it only when the prediction writes its state.
#include "plugins/ptx_plugstate_mono.h"

#include <gtest/gtest.h>

namespace korrin {
namespace {

// Both has_name and type3 are set because the tests look types up by name; the channel counts are
// what make a type a mono or a stereo candidate.
PlugType named(const std::string& name, int in, int out) {
  PlugType t;
  t.name = name;
  t.has_name = true;
  t.inputs = in;
  t.outputs = out;
  t.type3 = true;
  return t;
}

// The descriptor stays "Delay" whatever the product, so a match has to come from the names in the
// type list and not from the insert's own name.
PlannedInsert predicted(const std::string& maker, const std::string& product) {
  PlannedInsert p;
  p.name = "VST3: Delay (Acme)";
  p.predict = true;
  p.pred_maker = maker;
  p.pred_product = product;
  p.vst3 = true;
  return p;
}

// base_name is asked for one kind of mark at a time, mono or stereo. "Saturn 2 Mono" and "Saturn
// 2" both come to "saturn 2", so a stereo product without a mark can still be paired. In
// "Delay__-stereo" the separators before the mark go with it.
TEST(PlugstateMono, BaseNames) {
  const struct {
    std::string name;
    bool mono;
    std::string base;
    bool marked;
  } cases[] = {
      {"Delay Stereo", false, "delay", true},   {"Delay-Mono", true, "delay", true},
      {"Chorus (MONO)", true, "chorus", true},  {"Mono Chorus", true, "mono chorus", false},
      {"Boost M", true, "boost", true},         {"Boost St", false, "boost", true},
      {"Saturn 2", false, "saturn 2", false},   {"Saturn 2 Mono", true, "saturn 2", true},
      {"Delay__-stereo", false, "delay", true},
      // The short marks only after a separator or "(": these names carry no mark.
      {"Boost", false, "boost", false},         {"Boom", true, "boom", false},
      {"m", true, "m", false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite of the expected value shows that base_name sets the flag in both
    // cases, also when there is no mark.
    bool marked = !c.marked;
    EXPECT_EQ(plugstate::base_name(c.name, c.mono, marked), c.base) << c.name;
    EXPECT_EQ(marked, c.marked) << c.name;
  }
}

TEST(PlugstateMono, FindsTheOneMonoProduct) {
  PlugLibrary lib;
  lib.types = {{"Acme", "DlSt", {named("Delay Stereo", 2, 2)}},
               {"Acme", "DlMo", {named("Delay-Mono", 1, 1)}},
               {"Acme", "DlWi", {named("Delay Mono", 1, 2)}},  // 1 in 2 out: not a candidate
               {"Acme", "Bost", {named("Boost", 2, 2)}},
               {"Acme", "Boom", {named("Boom", 1, 1)}},
               {"Othr", "DlMo", {named("Delay Mono", 1, 1)}}};
  plugstate::MonoBuild m;
  // "Delay Stereo" comes to "delay". Of the products with that base name, DlWi has two outputs and
  // the last one belongs to another maker, which leaves DlMo.
  ASSERT_TRUE(plugstate::find_mono_build(lib, predicted("Acme", "DlSt"), m));
  EXPECT_EQ(m.product, "DlMo");
  EXPECT_EQ(m.mono_name, "Delay-Mono");
  EXPECT_EQ(m.stereo_name, "Delay Stereo");
  EXPECT_TRUE(m.vst3);
  // "Boost" and "Boom" share no base name.
  EXPECT_FALSE(plugstate::find_mono_build(lib, predicted("Acme", "Bost"), m));
  // Two matching products: none.
  lib.types.push_back({"Acme", "Dl2M", {named("Delay (mono)", 1, 1)}});
  // "Delay (mono)" also comes to "delay" with 1 in and 1 out. With two matches there is no telling
  // which is meant, so neither is taken.
  EXPECT_FALSE(plugstate::find_mono_build(lib, predicted("Acme", "DlSt"), m));
  EXPECT_FALSE(plugstate::find_mono_build(lib, predicted("Acme", "None"), m));

  // A taught insert needs an identity code of exactly 8 characters and its teacher.
  lib.types.pop_back();
  // Dl2M has been taken out again, so from here a failure is due to the teacher or its key and not
  // to a second match.
  PlannedInsert taught;
  taught.taught = true;
  taught.teacher_key = "AcmeDlSt";
  // The key alone, Acme and DlSt in 8 characters, is not enough: the library has no teacher of
  // that key yet.
  EXPECT_FALSE(plugstate::find_mono_build(lib, taught, m));
  lib.teachers.push_back({"AcmeDlSt", "VST3: Delay {ABCD}", "Delay", {}});
  ASSERT_TRUE(plugstate::find_mono_build(lib, taught, m));
  EXPECT_TRUE(m.vst3);
  // This 12-character key has the type code as well, and is refused although its first 8
  // characters are those that just matched.
  taught.teacher_key = "AcmeDlStDly2";
  EXPECT_FALSE(plugstate::find_mono_build(lib, taught, m));
}

TEST(PlugstateMono, WrittenOnlyWhenThePredictionWritesIt) {
  PlugLibrary lib;
  lib.types = {{"Acme", "DlSt", {named("Delay Stereo", 2, 2)}}, {"Acme", "DlMo", {named("Delay-Mono", 1, 1)}}};
  PlannedInsert seen;
  const plugstate::StatePredictor writes = [&](PlugLibrary&, PlannedInsert& p, std::int32_t in, std::int32_t widen) {
    EXPECT_EQ(in, 1);
    EXPECT_EQ(widen, 0);
    // The copy is taken before the results are filled in, so seen holds the insert as mono_build
    // handed it over, with the text that describes the mono type.
    seen = p;
    p.pred_made = true;
    p.pred_form = "Delay-Mono";
    p.pred_doc_given = true;
    p.pred_doc = "doc";
    PlugDict d;
    d.set("__shown", PlugValue::of_text("Delay-Mono"));
    return StateResult(d);
  };
  PlannedInsert p = predicted("Acme", "DlSt");
  // tried starts as true so that the false expected below must have been set by the call. It
  // stands for a mono build that was found but not written, and so is false after a success.
  bool tried = true;
  const StateResult r = plugstate::mono_build(lib, p, "Voc", tried, writes);
  EXPECT_TRUE(r.written);
  EXPECT_FALSE(tried);
  EXPECT_EQ(seen.pred_type_name, "the mono build of Delay Stereo in Pro Tools' list (Delay-Mono)");
  // On success the insert takes over the mono product together with the predictor's results.
  EXPECT_EQ(p.pred_product, "DlMo");
  EXPECT_TRUE(p.pred_made);
  EXPECT_EQ(p.pred_doc, "doc");
  ASSERT_EQ(lib.notes.size(), 1u);
  EXPECT_EQ(lib.notes[0],
            "Voc: plug-in VST3: Delay (Acme) is a STEREO plug-in on a track that is mono here, and Pro Tools holds it "
            "in stereo only: written as its maker's MONO build, Delay-Mono, with the stereo plug-in's settings (REAPER "
            "feeds the stereo plug-in this track's one signal on both sides; where the plug-in makes its two sides "
            "differ, a stereo chorus, the session plays one)");

  const plugstate::StatePredictor refuses = [](PlugLibrary&, PlannedInsert& q, std::int32_t, std::int32_t) {
    // The predictor marks the insert before it refuses. That pred_made is false afterwards shows
    // that a failed attempt leaves no trace in the caller's insert.
    q.pred_made = true;
    return StateResult::not_written("no frame of its maker is known");
  };
  PlannedInsert q = predicted("Acme", "DlSt");
  const StateResult no = plugstate::mono_build(lib, q, "Voc", tried, refuses);
  EXPECT_FALSE(no.written);
  EXPECT_TRUE(tried);
  EXPECT_EQ(no.note, "its maker's mono build Delay-Mono not written either: no frame of its maker is known");
  EXPECT_EQ(q.pred_product, "DlSt");
  EXPECT_FALSE(q.pred_made);
  // The count is still 1, from the success above: a refusal is told in the result's note and adds
  // nothing to the library's notes.
  EXPECT_EQ(lib.notes.size(), 1u);

  // DlMo is the mono product itself, and the maker's other product is 2 in 2 out, so there is
  // nothing to move to. The empty note and tried as false set this apart from a refused attempt.
  PlannedInsert none = predicted("Acme", "DlMo");
  const StateResult untried = plugstate::mono_build(lib, none, "Voc", tried, refuses);
  EXPECT_FALSE(untried.written);
  EXPECT_TRUE(untried.note.empty());
  EXPECT_FALSE(tried);
}

}  // namespace
}  // namespace korrin
