// Reruns of a pass while its late elements learn: at most three more passes, each from a reset
// pass record and the notes kept from before the first, and nothing learned left afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ptx_rerun.h"
#include "record/ptx_runtables.h"

namespace korrin {
namespace {

struct Records {
  std::string model;
  Bytes template_bytes;
  Bytes session;
  std::vector<std::string> notes{"kept before the passes"};
  std::string error;
  bool template_unusable = false;
  PlugData plug_data;
  mm2ptx::ClipOpts opts;
  mm2ptx::ClipResult result;
  PassRecords pass{model, template_bytes, session, notes, error, template_unusable, opts, result};
  Records() { opts.plug_data = &plug_data; }
};

// A pass that learns `learn` new things (one an unwritten instrument, the next a key input, in
// turn) before it stops learning, and fails at pass `fail_at` (from 1; 0 never).
struct LearningPass {
  int learn = 0;
  int fail_at = 0;
  int passes = 0;
  std::vector<bool> seeded;             // the seed under the empty key, at each pass
  std::vector<std::size_t> learned;     // what the learned tables held at each pass
  std::vector<std::size_t> notes_seen;  // the note count each pass started from
  std::vector<std::uint32_t> clips_seen;
  std::vector<bool> ready_seen;  // the key-pairs-ready flag each pass started with

  bool operator()(PassRecords& p) {
    ++passes;
    ready_seen.push_back(key_pairs_ready());
    seeded.push_back(learned_unwritten_instruments().count("") == 1);
    learned.push_back(learned_unwritten_instruments().size() + learned_key_inputs().size());
    notes_seen.push_back(p.notes.size());
    clips_seen.push_back(p.result.clips_written);
    p.notes.push_back("pass " + std::to_string(passes));
    p.result.clips_written = 10;
    p.session = "bytes of pass " + std::to_string(passes);
    key_pairs_ready() = true;
    key_pairs()[1].emplace_back();
    sends_memo_map()[1].push_back({});
    if (passes == fail_at) {
      p.error = "sends: failed in pass " + std::to_string(passes);
      return false;
    }
    if (passes <= learn) {
      if (passes % 2 == 1)
        new_unwritten_instruments()["Synth " + std::to_string(passes)] =
            "its instrument is not written (named above)";
      else
        new_key_inputs().insert("3\tReaComp\t" + std::to_string(passes));
    }
    return true;
  }
};

void expect_tables_empty() {
  EXPECT_TRUE(learned_unwritten_instruments().empty());
  EXPECT_TRUE(new_unwritten_instruments().empty());
  EXPECT_TRUE(learned_key_inputs().empty());
  EXPECT_TRUE(new_key_inputs().empty());
  EXPECT_TRUE(key_pairs().empty());
  EXPECT_TRUE(sends_memo_map().empty());
  EXPECT_FALSE(key_pairs_ready());
}

TEST(rerun, a_pass_that_learns_nothing_runs_once) {
  Records r;
  LearningPass pass;
  EXPECT_TRUE(apply_rerun_with(std::ref(pass), r.pass));
  EXPECT_EQ(pass.passes, 1);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"kept before the passes", "pass 1"}));
  expect_tables_empty();
}

TEST(rerun, passes_that_keep_learning_stop_after_three_reruns) {
  Records r;
  r.result.session_rate = 96000;
  r.result.changed_copies = 4;
  LearningPass pass;
  pass.learn = 10;
  EXPECT_TRUE(apply_rerun_with(std::ref(pass), r.pass));
  EXPECT_EQ(pass.passes, 4);
  // Each rerun starts from the notes kept before the first pass and a reset pass record that
  // keeps the rate and the copies, and knows what every pass before it learned.
  EXPECT_EQ(pass.notes_seen, (std::vector<std::size_t>{1, 1, 1, 1}));
  EXPECT_EQ(pass.clips_seen, (std::vector<std::uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(pass.learned, (std::vector<std::size_t>{0, 1, 2, 3}));
  // The key pairs a pass read are not known to the next until it reads them again.
  EXPECT_EQ(pass.ready_seen, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(r.notes, (std::vector<std::string>{"kept before the passes", "pass 4"}));
  EXPECT_EQ(r.session, "bytes of pass 4");
  EXPECT_EQ(r.result.session_rate, 96000u);
  EXPECT_EQ(r.result.changed_copies, 4u);
  expect_tables_empty();
}

TEST(rerun, a_failing_rerun_ends_the_call_with_its_error) {
  Records r;
  LearningPass pass;
  pass.learn = 10;
  pass.fail_at = 2;
  EXPECT_FALSE(apply_rerun_with(std::ref(pass), r.pass));
  EXPECT_EQ(pass.passes, 2);
  EXPECT_EQ(r.error, "sends: failed in pass 2");
  EXPECT_EQ(r.notes, (std::vector<std::string>{"kept before the passes", "pass 2"}));
  expect_tables_empty();
}

TEST(rerun, a_run_without_plug_in_data_seeds_every_pass) {
  for (bool with_data : {true, false}) {
    SCOPED_TRACE(with_data);
    Records r;
    if (!with_data) r.opts.plug_data = nullptr;
    LearningPass pass;
    pass.learn = 2;
    EXPECT_TRUE(apply_rerun_with(std::ref(pass), r.pass));
    EXPECT_EQ(pass.passes, 3);
    EXPECT_EQ(pass.seeded, std::vector<bool>(3, !with_data));
    expect_tables_empty();
  }
}

TEST(rerun, what_another_call_learned_does_not_reach_this_one) {
  new_unwritten_instruments()["Stale"] = "left over";
  learned_key_inputs().insert("0\tOld\t1");
  Records r;
  LearningPass pass;
  EXPECT_TRUE(apply_rerun_with(std::ref(pass), r.pass));
  EXPECT_EQ(pass.passes, 1);
  EXPECT_EQ(pass.learned, (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace korrin
