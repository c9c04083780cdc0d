// The pass record's reset between passes, and a fresh run record.
#include "record/ptx_runrecord.h"

#include <gtest/gtest.h>

namespace korrin {
namespace {

TEST(runrecord, reset_keeps_the_rate_and_the_copies_count) {
  RunRecord run;
  // A fresh record starts with copy on and check off, before anything else touches it.
  EXPECT_TRUE(run.copy);
  EXPECT_FALSE(run.check);
  mm2ptx::ClipResult& r = run.result;
  mm2ptx::ClipOpts opts;
  // Each field checked below first gets a value other than its empty state, so that a field the
  // reset forgets shows up.
  r.tracks_written = 3;
  r.clips_written = 9;
  r.steps.push_back({"addtracks.py", {"Bass:stereo"}});
  r.tick_tracks.push_back("Drums");
  r.midi_tracks.push_back({2, "Keys"});
  r.widened["Pad"] = 1;
  r.widen_probe_ran = true;
  // The record holds a bare pointer to the options, which belong to the caller; the reset must
  // drop it so that no pass reads the options of an earlier one.
  r.opts = &opts;
  r.ara_files.push_back({"a.mdd", "bytes", 0});
  r.deferred_notes.push_back("NOTE (track 1 'a'): later");
  r.session_rate = 48000;
  r.changed_copies = 2;
  mm2ptx::reset_pass_record(r);
  EXPECT_EQ(r.tracks_written, 0u);
  EXPECT_EQ(r.clips_written, 0u);
  EXPECT_TRUE(r.steps.empty());
  EXPECT_TRUE(r.tick_tracks.empty());
  EXPECT_TRUE(r.midi_tracks.empty());
  EXPECT_TRUE(r.widened.empty());
  EXPECT_FALSE(r.widen_probe_ran);
  EXPECT_EQ(r.opts, nullptr);
  EXPECT_TRUE(r.ara_files.empty());
  EXPECT_TRUE(r.deferred_notes.empty());
  EXPECT_EQ(r.session_rate, 48000u);
  EXPECT_EQ(r.changed_copies, 2u);
}

}  // namespace
}  // namespace korrin
