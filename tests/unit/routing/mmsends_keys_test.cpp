// The key receives of the sends planner: which keyed plug-in gets its key from which aux
// track's bus, the key level that moves that bus, every reason a key is not written, and the
// main outputs of aux tracks that only keys take from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/ptx_runtables.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "routing/ptx_mmsends.h"
#include "support/sends_plan_text.h"

namespace korrin {
namespace {

using testing::dump;
using testing::has;

// The run tables of one test, emptied again at its end.
class KeyTables {
 public:
  KeyTables() { clear(); }
  ~KeyTables() { clear(); }
  KeyTables(const KeyTables&) = delete;
  KeyTables& operator=(const KeyTables&) = delete;
  void key(std::int32_t track, std::int32_t channel, const std::string& name) {
    key_pairs()[track].push_back({std::to_string(channel)});
    sends_memo_map()[track].push_back({channel, "COMP", name});
    key_pairs_ready() = true;
  }

 private:
  static void clear() {
    key_pairs().clear();
    sends_memo_map().clear();
    learned_key_inputs().clear();
    key_pairs_ready() = false;
  }
};

ReceiveLine recv(const std::string& tokens) {
  ReceiveLine r;
  std::string t;
  for (char ch : tokens + " ") {
    if (ch != ' ') {
      t += ch;
    } else if (!t.empty()) {
      r.tokens.push_back(t);
      t.clear();
    }
  }
  return r;
}

AuxEntry verb(std::int32_t fader, std::int32_t send_level = 0) {
  AuxEntry a;
  a.name = "Verb";
  a.label = "track 1 'Verb'";
  a.track_number = 1;
  a.input_bus = "Bus 9-10";
  a.fader = fader;
  SendEntry s;
  s.source_name = "Gtr";
  s.level = send_level;
  a.sends.push_back(s);
  return a;
}

// Track 2's key receives from track 1 and the aux tracks; key_receives run on them.
SendsPlan keyed(const std::vector<ReceiveLine>& receives, const std::vector<AuxEntry>& auxes,
                const std::vector<std::string>& key_auxes = {}) {
  SendsContext c;
  c.plan.key_pairs_ready = true;
  c.plan.key_receives[2] = receives;
  c.plan.key_aux_names[2] = key_auxes.empty() ? std::vector<std::string>(receives.size()) : key_auxes;
  c.plan.aux_tracks = auxes;
  mmsends::key_receives(c);
  return c.plan;
}

const char* kPost = "0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''";

TEST(mmsends_keys, one_written_key_and_its_entry) {
  KeyTables t;
  t.key(2, 2, "Dyn3 Compressor/Limiter");
  const SendsPlan p = keyed({recv(kPost)}, {verb(0)});
  ASSERT_EQ(p.key_inputs.size(), 1u);
  const KeyReceiveEntry& e = p.key_inputs[0];
  EXPECT_TRUE(e.written);
  EXPECT_EQ(e.reason, "");
  EXPECT_EQ(e.track_number, 2);
  EXPECT_EQ(e.occurrence, 1);
  EXPECT_EQ(e.mode, 0);
  EXPECT_EQ(e.source_number, 1);
  EXPECT_EQ(e.plugin_name, "Dyn3 Compressor/Limiter");
  EXPECT_EQ(e.key_channels, "3/4");
  EXPECT_EQ(e.aux_track, "Verb");
  EXPECT_EQ(e.bus, "Bus 9-10");
  EXPECT_TRUE(p.aux_tracks[0].keys_dyn3);
  EXPECT_EQ(p.aux_tracks[0].key_inputs_fed, 1u);
  EXPECT_TRUE(p.notes.empty()) << dump(p);  // at 0 dB nothing moves

  // A key the plug-ins element has taken care of is skipped; a table that names no channel of
  // the receives gives no entry.
  learned_key_inputs().insert("2\tDyn3 Compressor/Limiter\t1");
  EXPECT_TRUE(keyed({recv(kPost)}, {verb(0)}).key_inputs.empty());
  learned_key_inputs().clear();
  EXPECT_TRUE(keyed({recv("0 0 1 0 0 0 0 0 4 -1:U 0 -1 ''")}, {verb(0)}).key_inputs.empty());
}

TEST(mmsends_keys, two_compressors_of_one_name_find_their_own_receives) {
  KeyTables t;
  t.key(2, 2, "Comp");
  t.key(2, 4, "Comp");
  const SendsPlan p =
      keyed({recv(kPost), recv("0 0 1 0 0 0 0 0 4 -1:U 0 -1 ''")}, {verb(0)});
  ASSERT_EQ(p.key_inputs.size(), 2u);
  EXPECT_EQ(p.key_inputs[0].occurrence, 1);
  EXPECT_EQ(p.key_inputs[0].key_channels, "3/4");
  EXPECT_EQ(p.key_inputs[1].occurrence, 2);
  EXPECT_EQ(p.key_inputs[1].key_channels, "5/6");
  EXPECT_TRUE(p.key_inputs[0].written && p.key_inputs[1].written);
}

// Every reason a key is not written, one case each.
TEST(mmsends_keys, reasons_table) {
  KeyTables t;
  t.key(2, 2, "Comp");
  AuxEntry plugins = verb(0);
  plugins.has_plugins = true;
  AuxEntry folded = verb(0);
  folded.balance_folded = true;
  AuxEntry automated = verb(0);
  automated.envelope_for_automation = true;
  AuxEntry muted = verb(0);
  muted.muted = true;
  AuxEntry off_bus = verb(0);
  off_bus.input_bus = "Aux 1";
  AuxEntry loud = verb(60);
  AuxEntry lane = verb(-60);
  lane.sends[0].level_lane_given = true;
  AuxEntry edge = verb(-60, -1195);  // moved by -6.0 dB it would leave the send's range
  struct Case {
    std::vector<ReceiveLine> receives;
    AuxEntry aux;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{recv(kPost), recv(kPost)}, verb(0), "2 receives arrive there, and a Dyn3 key is one path"},
      {{recv("4 0 1 0 0 0 0 0 2 -1:U 0 -1 ''")}, verb(0),
       "the key comes from track 5, which is not in the session as a track whose bus can be a "
       "key (named above)"},
      {{recv(kPost)}, off_bus, "its bus 'Aux 1' has no left leg of the form read"},
      {{recv("0 0 1 0 1 0 0 0 2 -1:U 0 -1 ''")}, verb(0), "the receive is muted"},
      {{recv("0 0 1 0 0 1 0 0 2 -1:U 0 -1 ''")}, verb(0),
       "the receive is mono summed or phase inverted"},
      {{recv("0 0 1 0.25 0 0 0 0 2 -1:U 0 -1 ''")}, verb(0), "the receive is panned (+25%)"},
      {{recv("0 2 1 0 0 0 0 0 2 -1:U 0 -1 ''")}, verb(0), "receive mode 2"},
      {{recv("0 1 1 0 0 0 0 0 2 -1:U 0 -1 ''")}, folded,
       "track 1 is panned, and its pan is in the sends into its bus"},
      {{recv(kPost)}, plugins, "the key is taken after the plug-ins of track 1 (post-fader receive)"},
      {{recv("0 3 1 0 0 0 0 0 2 -1:U 0 -1 ''")}, plugins,
       "the key is taken after the plug-ins of track 1 (pre-fader receive)"},
      {{recv(kPost)}, automated,
       "track 1's fader, pan or mute is automated, and the key is taken after them"},
      {{recv(kPost)}, muted, "track 1 is muted, and the key is taken after its mute"},
      {{recv("0 3 0 0 0 0 0 0 2 -1:U 0 -1 ''")}, verb(0), "the key arrives at -inf"},
      {{recv(kPost)}, verb(-1440), "the key arrives at -inf"},
      {{recv(kPost)}, lane, "the key is -6.0 dB from what the bus holds, and a send into it is automated"},
      // A fader of +6.0 dB against a key 13 dB lower: the key is at -7.0 dB, and 60 + 70 is
      // past the top of the fader.
      {{recv("0 0 0.223872 0 0 0 0 0 2 -1:U 0 -1 ''")}, loud,
       "the key is -7.0 dB from what the bus holds, and the aux track's fader cannot make up for "
       "it"},
      {{recv("0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''")}, edge,
       "the key is -6.0 dB from what the bus holds, and moving the sends by that leaves a send's "
       "range"},
  };
  for (const Case& c : cases) {
    const SendsPlan p = keyed(c.receives, {c.aux});
    ASSERT_EQ(p.key_inputs.size(), 1u) << c.reason;
    EXPECT_FALSE(p.key_inputs[0].written) << c.reason;
    EXPECT_EQ(p.key_inputs[0].reason, c.reason);
    EXPECT_FALSE(p.aux_tracks[0].keys_dyn3) << c.reason;
  }
  // A receive whose tokens are not numbers gets no entry at all.
  EXPECT_TRUE(keyed({recv("0 x 1 0 0 0 0 0 2 -1:U 0 -1 ''")}, {verb(0)}).key_inputs.empty());
  EXPECT_EQ(keyed({recv("0 0 1 0 0 0 0 0 2")}, {verb(0)}).key_inputs.size(), 1u);
}

// L is computed against the bus as planned, and once the bus keys one plug-in every later key
// is held to its shift, 0 included.
TEST(mmsends_keys, key_levels) {
  KeyTables t;
  t.key(2, 2, "Comp");
  t.key(2, 4, "Comp");
  t.key(2, 6, "Comp");
  const SendsPlan p = keyed({recv(kPost), recv("0 0 1 0 0 0 0 0 4 -1:U 0 -1 ''"),
                             recv("0 3 1 0 0 0 0 0 6 -1:U 0 -1 ''")},
                            {verb(-60)});
  ASSERT_EQ(p.key_inputs.size(), 3u);
  const AuxEntry& a = p.aux_tracks[0];
  EXPECT_TRUE(p.key_inputs[0].written);
  EXPECT_TRUE(p.key_inputs[1].written) << p.key_inputs[1].reason;
  EXPECT_FALSE(p.key_inputs[2].written);
  EXPECT_EQ(p.key_inputs[2].reason, "the bus already keys another Dyn3 at another level");
  EXPECT_EQ(a.fader, 0);
  EXPECT_EQ(a.sends[0].level, -60);  // moved once
  EXPECT_EQ(a.key_level_shift, -60);
  EXPECT_EQ(a.key_inputs_fed, 2u);
  EXPECT_EQ(p.notes, (std::vector<std::string>{
                         "aux track 'Verb': its sends moved -6.0 dB and its fader +6.0 dB, so its "
                         "bus holds the key a Dyn3 hears in the project and the track plays as "
                         "before"}));

  // A first key at 0 dB keys the bus unmoved; a later one at -6.0 dB is refused.
  KeyTables u;
  u.key(2, 2, "Comp");
  u.key(2, 4, "Comp");
  const SendsPlan q =
      keyed({recv("0 3 1 0 0 0 0 0 2 -1:U 0 -1 ''"), recv("0 0 1 0 0 0 0 0 4 -1:U 0 -1 ''")},
            {verb(-60)});
  ASSERT_EQ(q.key_inputs.size(), 2u);
  EXPECT_TRUE(q.key_inputs[0].written);
  EXPECT_EQ(q.key_inputs[1].reason, "the bus already keys another Dyn3 at another level");
  EXPECT_EQ(q.aux_tracks[0].fader, -60);
}

TEST(mmsends_keys, through_a_key_aux_track) {
  KeyTables t;
  t.key(2, 2, "Comp");
  AuxEntry key;
  key.name = "Bass Key";
  key.track_number = 2;
  key.key_aux = true;
  key.input_bus = "Bus 11-12";
  // A panned receive into a key aux is not refused for its pan, and the key is the bus itself.
  const SendsPlan p = keyed({recv("0 0 0.5 0.3 0 0 0 0 2 -1:U 0 -1 ''")}, {verb(0), key},
                            {"Bass Key"});
  ASSERT_EQ(p.key_inputs.size(), 1u);
  EXPECT_TRUE(p.key_inputs[0].written) << p.key_inputs[0].reason;
  EXPECT_EQ(p.key_inputs[0].aux_track, "Bass Key");
  EXPECT_EQ(p.key_inputs[0].bus, "Bus 11-12");
  // A missing key aux track names the source.
  const SendsPlan gone = keyed({recv(kPost)}, {verb(0)}, {"Bass Key"});
  EXPECT_EQ(gone.key_inputs[0].reason,
            "the key comes from track 1, which is not in the session as a track whose bus can be "
            "a key (named above)");
}

TEST(mmsends_keys, main_outputs_of_aux_tracks_only_keys_take_from) {
  KeyTables t;
  t.key(2, 2, "Comp");
  AuxEntry a = verb(0);
  a.output_kept = true;
  a.receives_from = 1;
  SendsContext c;
  c.plan.key_pairs_ready = true;
  c.plan.key_receives[2] = {recv(kPost)};
  c.plan.key_aux_names[2] = {""};
  c.plan.aux_tracks = {a};
  c.plan.unwritten = {"Main output NOT CLEARED (aux 'Verb'): master send OFF, and 1 of the 1 "
                      "receive(s) that take from it are not written: the aux track KEEPS its "
                      "main output so that it sounds in the session"};
  mmsends::key_receives(c);
  EXPECT_TRUE(c.plan.aux_tracks[0].output_cleared);
  EXPECT_TRUE(c.plan.unwritten.empty()) << dump(c.plan);
  EXPECT_TRUE(has(c.plan.notes, "track 1 'Verb': its master send is off: the aux track is written "
                                "with NO main output (nothing takes from it but the key of 1 "
                                "plug-in(s))"))
      << dump(c.plan);

  // Its key not written (another taker): the count of key receives, and the output stays kept
  // when a receive that is not a key is unwritten.
  c.plan = SendsPlan();
  c.plan.key_pairs_ready = true;
  c.plan.key_receives[2] = {recv("0 0 1 0 1 0 0 0 2 -1:U 0 -1 ''")};
  c.plan.key_aux_names[2] = {""};
  a.receives_from = 2;
  a.sends_written_from = 1;
  c.plan.aux_tracks = {a};
  mmsends::key_receives(c);
  EXPECT_TRUE(c.plan.aux_tracks[0].output_cleared);
  EXPECT_TRUE(has(c.plan.notes, "track 1 'Verb': its master send is off: the aux track is written "
                                "with NO main output (it plays through 1 send(s); its other 1 "
                                "receive(s) go to plug-in keys, which REAPER does not play)"))
      << dump(c.plan);
  a.receives_from = 3;
  c.plan.aux_tracks = {a};
  c.plan.notes.clear();
  mmsends::key_receives(c);
  EXPECT_FALSE(c.plan.aux_tracks[0].output_cleared);
}

// The planner sets the key receive apart, makes the key aux track and hands it to the keys.
TEST(mmsends_keys, a_project_keyed_through_its_key_aux_track) {
  KeyTables t;
  t.key(2, 2, "Dyn3 Compressor/Limiter");
  const std::string project =
      "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  PANLAW 1\n"
      "  PANLAWFLAGS 3\n"
      "  <TRACK\n    NAME \"Kick\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE "
      "WAVE\n        FILE \"k.wav\"\n      >\n    >\n  >\n"
      "  <TRACK\n    NAME \"Bass\"\n    AUXRECV 0 0 1 0 0 0 0 0 2 -1:U 0 -1 ''\n    <FXCHAIN\n"
      "      <VST \"VST: ReaComp (Cockos)\" c.dll 0\n      >\n    >\n    <ITEM\n      POSITION "
      "0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"b.wav\"\n      >\n    >\n  >\n>\n";
  std::string model, error;
  ASSERT_TRUE(rpp2mm(project, model, error, false)) << error;
  SendsPlan p;
  ASSERT_TRUE(mmsends::plan_once(model, {{"Kick", 1}, {"Bass", 1}}, {}, p, error, 48000)) << error;
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.key_inputs.size(), 1u) << dump(p);
  const KeyReceiveEntry& e = p.key_inputs[0];
  EXPECT_TRUE(e.written) << e.reason;
  EXPECT_EQ(e.aux_track, "Bass Key");
  EXPECT_EQ(e.bus, "Bus 9-10");
  EXPECT_EQ(e.key_channels, "3/4");
  for (const std::string& u : p.unwritten) EXPECT_EQ(u.find("the key of track 2"), std::string::npos) << u;
  bool aux = false;
  for (const AuxEntry& a : p.aux_tracks)
    if (a.name == "Bass Key") {
      aux = true;
      EXPECT_TRUE(a.output_cleared);
      ASSERT_EQ(a.sends.size(), 1u);
      EXPECT_EQ(a.sends[0].source_name, "Kick");
    }
  EXPECT_TRUE(aux) << dump(p);
}

}  // namespace
}  // namespace korrin
