// The layer-track and leg-track registries: the lookup, the key text the planners' memos use,
// and what a track registered for creation adds (members, sides, legs, written tracks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tracks/ptx_layertracks.h"
#include "driver/ptx_tailsteps.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace {

class LayerTracks : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_layer_registries();
    sysutil::unset_env("FALTRIX_LAYERLEG");
  }
  void TearDown() override {
    clear_layer_registries();
    sysutil::unset_env("FALTRIX_LAYERLEG");
  }

  static LayerTrack summed(const std::string& name) {
    LayerTrack layer;
    layer.name = name;
    layer.first_layer = name + ".L1";
    layer.label = "track '" + name + "'";
    return layer;
  }

  static RegisteredTrack track(const std::string& name, std::int32_t width,
                               const std::string& parent, std::vector<double> pans) {
    RegisteredTrack t;
    t.name = name;
    t.width = width;
    t.parent = parent;
    t.layer_number = 2;
    t.take_pans = std::move(pans);
    return t;
  }
};

TEST_F(LayerTracks, lookup_and_key_text) {
  // Empty registries: nothing is found and the key is empty.
  EXPECT_EQ(find_layer_track("Vox"), nullptr);
  EXPECT_EQ(layer_tracks_key(), "");

  // Legs only: the key holds their part alone.
  leg_tracks().push_back({"Gtr", "Gtr.L2", 2, 0});
  leg_tracks().push_back({"Gtr", "Gtr.L3", 1, -1});
  EXPECT_EQ(find_layer_track("Gtr"), nullptr);
  EXPECT_EQ(layer_tracks_key(), std::string("\x04Gtr\x01Gtr.L22\x04Gtr\x01Gtr.L31"));
  leg_tracks().clear();

  // One summed track with a mono and a stereo member; its sides do not enter the key.
  LayerTrack vox = summed("Vox");
  vox.members = {{"Vox.L1", 1}, {"Vox.L2", 2}};
  vox.sides["Vox.L1"] = -1;
  layer_tracks().push_back(vox);
  EXPECT_EQ(layer_tracks_key(), std::string("Vox\x01Vox.L1\x02Vox.L11\x02Vox.L22\x03"));

  // Two of one name: the first is found.
  LayerTrack second = summed("Vox");
  second.first_layer = "Vox.L1_";
  layer_tracks().push_back(second);
  ASSERT_NE(find_layer_track("Vox"), nullptr);
  EXPECT_EQ(find_layer_track("Vox")->first_layer, "Vox.L1");
  EXPECT_EQ(find_layer_track("vox"), nullptr);
  EXPECT_EQ(find_layer_track(std::string_view("Vox\0", 4)), nullptr);

  clear_layer_registries();
  EXPECT_TRUE(layer_tracks().empty());
  EXPECT_TRUE(leg_tracks().empty());
}

TEST_F(LayerTracks, sides) {
  layer_tracks().push_back(summed("Vox"));
  struct Case {
    const char* name;
    RegisteredTrack track;
    std::int32_t side;
  };
  const Case cases[] = {
      {"a layer track hard right", track("Gtr.L2", 1, "Gtr", {1.0, 1.0}), 1},
      {"a layer track hard left", track("Gtr.L2", 1, "Gtr", {-1.0}), -1},
      {"one item not quite hard", track("Gtr.L2", 1, "Gtr", {1.0, 0.99}), 0},
      {"two sides", track("Gtr.L2", 1, "Gtr", {1.0, -1.0}), 0},
      {"centred", track("Gtr.L2", 1, "Gtr", {0.0}), 0},
      {"no item to write", track("Gtr.L2", 1, "Gtr", {}), 0},
      {"a stereo layer track", track("Gtr.L2", 2, "Gtr", {1.0}), 0},
      {"a summed track's first layer", track("Vox.L1", 1, "", {-1.0}), -1},
      {"a track of its own", track("Bass", 1, "", {-1.0}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(leg_side(c.track), c.side);
  }
  sysutil::set_env("FALTRIX_LAYERLEG", "0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(leg_side(c.track), 0);
  }
}

TEST_F(LayerTracks, registering_tracks) {
  layer_tracks().push_back(summed("Vox"));
  mm2ptx::ClipResult result;
  register_track(track("Vox.L1", 1, "", {1.0}), result);      // the summed track's first layer
  register_track(track("Vox.L2", 2, "Vox", {1.0}), result);   // a layer of the summed track
  register_track(track("Vox.L3", 1, "Vox", {-1.0}), result);  // a mono one panned hard left
  register_track(track("Gtr.L2", 1, "Gtr", {1.0}), result);   // a layer of a track not summed
  register_track(track("Bass", 2, "", {}), result);           // a track of its own

  const LayerTrack& vox = layer_tracks()[0];
  EXPECT_EQ(vox.members, (std::vector<std::pair<std::string, std::int32_t>>{
                             {"Vox.L1", 1}, {"Vox.L2", 2}, {"Vox.L3", 1}}));
  EXPECT_EQ(vox.sides, (std::map<std::string, std::int32_t>{{"Vox.L1", 1}, {"Vox.L3", -1}}));
  ASSERT_EQ(leg_tracks().size(), 1u);
  EXPECT_EQ(leg_tracks()[0].parent, "Gtr");
  EXPECT_EQ(leg_tracks()[0].name, "Gtr.L2");
  EXPECT_EQ(leg_tracks()[0].width, 1);
  EXPECT_EQ(leg_tracks()[0].side, 1);

  // Every layer track is a written track; a summed track's layers carry no side there.
  ASSERT_EQ(result.written_tracks.size(), 3u);
  const mm2ptx::WrittenTrack& l2 = result.written_tracks[0];
  EXPECT_EQ(l2.parent, "Vox");
  EXPECT_EQ(l2.name, "Vox.L2");
  EXPECT_EQ(l2.width_layer, (std::uint64_t{2} << 32) | 2);
  EXPECT_EQ(l2.side, 0);
  EXPECT_EQ(result.written_tracks[1].name, "Vox.L3");
  EXPECT_EQ(result.written_tracks[1].side, 0);
  EXPECT_EQ(result.written_tracks[2].name, "Gtr.L2");
  EXPECT_EQ(result.written_tracks[2].width_layer, (std::uint64_t{1} << 32) | 2);
  EXPECT_EQ(result.written_tracks[2].side, 1);

  EXPECT_EQ(layer_tracks_key(), std::string("Vox\x01Vox.L1\x02Vox.L11\x02Vox.L22\x02Vox.L31\x03"
                                            "\x04Gtr\x01Gtr.L21"));
}

TEST_F(LayerTracks, the_track_order_places_a_first_layer_with_its_track) {
  layer_tracks().push_back(summed("Vox"));
  const TailServices services = tail_services();
  ASSERT_TRUE(services.layer_tracks);
  const std::vector<LayerTrackNames> names = services.layer_tracks();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].found_by, "Vox");
  EXPECT_EQ(names[0].other, "Vox.L1");
}

}  // namespace
}  // namespace korrin
