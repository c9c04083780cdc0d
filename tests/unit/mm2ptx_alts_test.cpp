// The writing loop's alternate playlists: the addalts request and record, playlists passed
// over, the playlists' fades (their lane names, the plain-ASCII rule, their records and
// counts), the steps left out in the layer-names pass, and the failures of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ptx_addalts.h"
#include "ptx_addtracks.h"
#include "ptx_compat.h"
#include "ptx_mm2ptx_write.h"
#include "support/failure.h"
#include "support/track_chain.h"

namespace korrin::mm2ptx {
namespace {

// A session of the shipped template with the mono audio tracks named, as the new-tracks stage
// makes them.
Bytes session_with(const std::vector<addtracks::PlannedTrack>& tracks) {
  std::vector<addtracks::NewTrackReport> reports;
  return addtracks::add_tracks(testing::shipped_empty(), tracks, reports);
}

const Bytes& gtr_session() {
  static const Bytes out = session_with({{"Gtr", 1}});
  return out;
}

// The state one call of the writing loop shares.
struct Loop {
  std::string model;
  ClipPlan plan;
  ClipOpts opts;
  ClipResult result;
  ItemTables tables;
  ClipNameTables names;
  WriteCall call{model, plan, opts, result, tables, names, 48000, {}, true, false, false, {}};

  explicit Loop(const std::string& track, bool writing = true) {
    plan.tracks.emplace_back();
    plan.tracks[0].name = track;
    call.writing = writing;
    call.session = gtr_session();
  }
  Playlist& add(const std::string& name, std::vector<std::string> fades = {}) {
    plan.tracks[0].playlists.push_back({name, {}, std::move(fades)});
    plan.tracks[0].has_playlists = true;
    return plan.tracks[0].playlists.back();
  }
};

std::vector<std::string> steps_of(const ClipResult& result) {
  std::vector<std::string> out;
  for (const StepEntry& step : result.steps)
    out.push_back(step.script + " " + compat::join(step.args, " "));
  return out;
}

// The playlists of the track as its strip lists them, own first.
std::vector<std::string> playlists_of(const Bytes& session, const std::string& track) {
  std::vector<std::string> out;
  for (const addalts::TrackPlaylists& t : addalts::track_playlists(session))
    if (t.track == track)
      for (const addalts::PlaylistEntry& p : t.playlists) out.push_back(p.name);
  return out;
}

TEST(mm2ptx_alts, a_track_without_playlists_has_no_step_and_no_record) {
  Loop loop("Gtr");
  write_alternates(loop.call, 0);
  EXPECT_TRUE(loop.result.steps.empty());
  EXPECT_EQ(loop.call.session, gtr_session());
}

TEST(mm2ptx_alts, one_addalts_call_makes_every_playlist_and_empty_ones_are_passed_over) {
  Loop loop("Gtr");
  loop.add("Gtr.take2");
  loop.add("Gtr.lane3");
  write_alternates(loop.call, 0);
  EXPECT_EQ(steps_of(loop.result),
            (std::vector<std::string>{"addalts.py Gtr Gtr.take2 Gtr.lane3"}));
  EXPECT_EQ(playlists_of(loop.call.session, "Gtr"),
            (std::vector<std::string>{"Gtr", "Gtr.take2", "Gtr.lane3"}));
  EXPECT_EQ(testing::proof_of(loop.call.session), "no failure");
  EXPECT_EQ(loop.result.fades_written, 0u);
  EXPECT_TRUE(loop.result.deferred_notes.empty());
}

TEST(mm2ptx_alts, the_layer_names_pass_records_every_step_and_runs_none) {
  Loop loop("Gtr", /*writing=*/false);
  loop.add("Gtr.take2", {"in@0+100:ep,0.0,0.0", "out@4800-200:eg,0.0"});
  loop.add("Gtr.take3");  // nothing: passed over
  loop.add("Gtr.take4", {"x@1000-100+200:ep,0.0,0.0"});
  loop.plan.tracks[0].fade_requests = {"in@0+10:ep,0.0,0.0"};  // the own playlist's: not here
  write_alternates(loop.call, 0);
  EXPECT_EQ(steps_of(loop.result),
            (std::vector<std::string>{
                "addalts.py Gtr Gtr.take2 Gtr.take3 Gtr.take4",
                "addfades.py Gtr.take2 in@0+100:ep,0.0,0.0 out@4800-200:eg,0.0",
                "addfades.py Gtr.take4 x@1000-100+200:ep,0.0,0.0",
            }));
  EXPECT_EQ(loop.result.fades_written, 3u);
  // The own playlist's fade requests are the only ones the pass record lists.
  EXPECT_TRUE(loop.result.fade_requests.empty());
  EXPECT_EQ(loop.call.session, gtr_session());
}

TEST(mm2ptx_alts, a_playlist_name_not_plain_ascii_loses_its_fades_with_one_note) {
  for (const bool writing : {false, true}) {
    Loop loop("Gtr", writing);
    loop.add("Gtr \xc3\xa9t\xc3\xa9",
             {"in@0+100:ep,0.0,0.0", "out@4800-200:eg,0.0", "x@1000-100+200:ep,0.0,0.0"});
    loop.add(std::string("Gtr\x7f"), {"in@0+100:ep,0.0,0.0"});
    write_alternates(loop.call, 0);
    EXPECT_EQ(steps_of(loop.result),
              (std::vector<std::string>{"addalts.py Gtr Gtr \xc3\xa9t\xc3\xa9 Gtr\x7f"}))
        << writing;
    EXPECT_EQ(loop.result.deferred_notes,
              (std::vector<std::string>{
                  "Fade NOT WRITTEN (playlist 'Gtr \xc3\xa9t\xc3\xa9'): the name is not plain "
                  "ASCII, and addfades's own last check cannot find it",
                  "Fade NOT WRITTEN (playlist 'Gtr\\x7f'): the name is not plain ASCII, and "
                  "addfades's own last check cannot find it",
              }))
        << writing;
    EXPECT_EQ(loop.result.fades_written, 0u);
    if (writing) {
      EXPECT_EQ(playlists_of(loop.call.session, "Gtr"),
                (std::vector<std::string>{"Gtr", "Gtr \xc3\xa9t\xc3\xa9", "Gtr\x7f"}));
    }
  }
}

TEST(mm2ptx_alts, a_failing_step_ends_the_element_with_its_name_and_place_and_no_record) {
  {
    // The track is not in the session.
    Loop loop("Bass");
    loop.add("Bass.take2");
    const std::string failure = testing::failure_of([&] { write_alternates(loop.call, 0); });
    EXPECT_EQ(failure.rfind("Refuse: addalts (Bass): ", 0), 0u) << failure;
    EXPECT_TRUE(loop.result.steps.empty());
    EXPECT_EQ(loop.call.session, gtr_session());
  }
  {
    // A fade with no clip to hang on in the playlist's lane.
    Loop loop("Gtr");
    loop.add("Gtr.take2", {"in@0+100:ep,0.0,0.0"});
    const std::string failure = testing::failure_of([&] { write_alternates(loop.call, 0); });
    EXPECT_EQ(failure.rfind("Refuse: addfades (Gtr.take2): ", 0), 0u) << failure;
    EXPECT_EQ(steps_of(loop.result), (std::vector<std::string>{"addalts.py Gtr Gtr.take2"}));
    EXPECT_EQ(loop.result.fades_written, 0u);
  }
}

}  // namespace
}  // namespace korrin::mm2ptx
