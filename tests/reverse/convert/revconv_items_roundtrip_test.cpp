// Round trips of audio items: small projects converted by faltrix and read back by morvent,
// whose stereo items (on the track's own playlist and on its alternate ones) and play rates come
// back as the project had them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_model.h"
#include "rev_run.h"
#include "support/cli_run.h"
#include "support/media_tools.h"
#include "support/plain_sessions.h"
#include "support/support.h"

namespace korrin {
namespace {

namespace fs = std::filesystem;

class RevItemsRoundTrip : public revtest::RevTest {
 protected:
  // A tone of the given width and length at 48 kHz in the work folder.
  void tone(const std::string& name, int channels, int seconds) {
    ASSERT_TRUE(testing::run_tool({"sox", "-n", "-r", "48000", "-b", "24", "-c", std::to_string(channels),
                                   (work_.path() / name).string(), "synth", std::to_string(seconds), "sine",
                                   "440"}));
  }
  testing::TempDir work_;
};

const char* const kHead = "<REAPER_PROJECT 0.1 \"7.0/linux\" 1700000000\n  SAMPLERATE 48000 0 0\n  TEMPO 120 4 4\n";

// The track blocks of a project text by name, each up to the next track.
std::string track_block(const std::string& text, const std::string& name) {
  const size_t at = text.find("    NAME \"" + name + "\"\n");
  if (at == std::string::npos) return {};
  const size_t end = text.find("\n  <TRACK", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The item blocks of a track block, in order.
std::vector<std::string> items_of(const std::string& block) {
  std::vector<std::string> out;
  for (size_t at = block.find("    <ITEM\n"); at != std::string::npos; at = block.find("    <ITEM\n", at + 1)) {
    const size_t end = block.find("\n    >\n", at);
    out.push_back(block.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return out;
}

// The rest of the item's first line that begins with `key` (after its indent), "(none)" when it
// has none.
std::string line_of(const std::string& item, const std::string& key) {
  const size_t at = item.find("\n      " + key + " ");
  if (at == std::string::npos) return "(none)";
  const size_t from = at + 8 + key.size();
  return item.substr(from, item.find('\n', from) - from);
}

// The channel count a WAV file's "fmt " chunk gives, 0 when it has none.
int wav_channels(const fs::path& path) {
  const std::string bytes = testing::read_file(path);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const auto size = static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 4])) |
                      static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 5])) << 8 |
                      static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 6])) << 16 |
                      static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 7])) << 24;
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 12 <= bytes.size())
      return static_cast<unsigned char>(bytes[at + 10]) | static_cast<unsigned char>(bytes[at + 11]) << 8;
    at += 8 + size + (size & 1);
  }
  return 0;
}

// The path a FILE line names, without its quotes.
std::string file_of(const std::string& item) {
  const size_t at = item.find("FILE \"");
  if (at == std::string::npos) return {};
  return item.substr(at + 6, item.find('"', at + 6) - at - 6);
}

// A stereo item on a stereo track comes back as one item playing its stereo file, centred (the
// session holds it as a left and a right channel clip of that file); a mono item on a mono
// track stays one item; two stereo items of one track each come back once.
TEST_F(RevItemsRoundTrip, AStereoItemComesBackAsOneItemOfItsStereoFile) {
  tone("st.wav", 2, 3);
  tone("m.wav", 1, 3);
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"Stereo\"\n    NCHAN 2\n"
          "    <ITEM\n      POSITION 0\n      LENGTH 1\n      FADEIN 0 0.1 0 0 0 0 0\n"
          "      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n"
          "    <ITEM\n      POSITION 1.5\n      LENGTH 1\n      SOFFS 0.5\n"
          "      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n  >\n";
  text += "  <TRACK\n    NAME \"Mono\"\n"
          "    <ITEM\n      POSITION 0\n      LENGTH 1\n      <SOURCE WAVE\n        FILE \"m.wav\"\n      >\n    >\n  >\n>\n";
  const std::string back = through_both(text, work_.path());
  struct Expected {
    const char* track;
    std::vector<std::string> positions;
    int channels;
  };
  for (const Expected& e : {Expected{"Stereo", {"0.0000000000", "1.5000000000"}, 2},
                            Expected{"Mono", {"0.0000000000"}, 1}}) {
    SCOPED_TRACE(e.track);
    const std::vector<std::string> items = items_of(track_block(back, e.track));
    ASSERT_EQ(items.size(), e.positions.size()) << back;
    for (size_t k = 0; k < items.size(); ++k) {
      EXPECT_EQ(line_of(items[k], "POSITION"), e.positions[k]);
      // Centred: no take pan (a take VOLPAN line, when there is one, holds pan 0).
      const std::string volpan = line_of(items[k], "VOLPAN");
      if (volpan != "(none)") {
        EXPECT_EQ(volpan.substr(volpan.find(' ') + 1, 2), "0 ") << volpan;
      }
      EXPECT_EQ(wav_channels(file_of(items[k])), e.channels) << file_of(items[k]);
    }
  }
  const std::vector<std::string> stereo = items_of(track_block(back, "Stereo"));
  ASSERT_EQ(stereo.size(), 2u);
  EXPECT_EQ(line_of(stereo[1], "SOFFS"), "0.5000000000");
  EXPECT_EQ(line_of(stereo[0], "FADEIN").substr(0, 14), "0 0.1000000000") << stereo[0];
}

// A REAPER project's play rates come back as the project wrote them, though the session holds
// only whole frames of the file under each clip (0.75 over 3.3333 s plays 119998.5 frames,
// which the session keeps as 119998): on a track of time and on one of beats.
TEST_F(RevItemsRoundTrip, PlayRatesComeBackAsTheProjectWroteThem) {
  tone("m.wav", 1, 12);
  struct Case {
    const char* rate;
    const char* length;
    const char* beat;  // the track's timebase line
    const char* written;
  };
  const std::vector<Case> cases = {
      {"0.75", "3.3333", "", "0.750000000"},
      {"1.5", "1.23457", "", "1.500000000"},
      {"0.333333", "10", "", "0.333333000"},
      {"2", "1.23457", "", "2.000000000"},
      {"0.75", "3.3333", "    BEAT 1\n", "0.750000000"},
  };
  std::string text = kHead;
  for (size_t k = 0; k < cases.size(); ++k)
    text += "  <TRACK\n    NAME \"T" + std::to_string(k) + "\"\n" + cases[k].beat +
            "    <ITEM\n      POSITION 0\n      LENGTH " + cases[k].length + "\n      PLAYRATE " + cases[k].rate +
            " 1 0 -1 0 0.0025\n      <SOURCE WAVE\n        FILE \"m.wav\"\n      >\n    >\n  >\n";
  text += ">\n";
  const std::string back = through_both(text, work_.path());
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(std::string(cases[k].rate) + " over " + cases[k].length + " s " + cases[k].beat);
    const std::vector<std::string> items = items_of(track_block(back, "T" + std::to_string(k)));
    ASSERT_EQ(items.size(), 1u) << back;
    const std::string rate = line_of(items[0], "PLAYRATE");
    EXPECT_EQ(rate.substr(0, rate.find(' ')), cases[k].written) << items[0];
  }
}

// A stereo item comes back under the name it had: the session holds it as the channel clips
// NAME.L and NAME.R, and the item and its take are named as Pro Tools shows the stereo clip. The
// project morvent writes converts again into those same channel clips.
TEST_F(RevItemsRoundTrip, AStereoItemComesBackWithItsName) {
  tone("st.wav", 2, 3);
  tone("m.wav", 1, 3);
  std::string text = kHead;
  text += "  <TRACK\n    NAME \"Stereo\"\n    NCHAN 2\n"
          "    <ITEM\n      POSITION 0\n      LENGTH 1\n      NAME Ambient\n"
          "      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n"
          "    <ITEM\n      POSITION 1.5\n      LENGTH 1\n      SOFFS 0.5\n      NAME \"Room tone\"\n"
          "      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n  >\n";
  text += "  <TRACK\n    NAME \"Mono\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n      NAME Voice\n"
          "      <SOURCE WAVE\n        FILE \"m.wav\"\n      >\n    >\n  >\n>\n";
  const std::string back = through_both(text, work_.path());
  struct Expected {
    const char* track;
    std::vector<std::string> names;
  };
  for (const Expected& e : {Expected{"Stereo", {"\"Ambient\"", "\"Room tone\""}}, Expected{"Mono", {"\"Voice\""}}}) {
    SCOPED_TRACE(e.track);
    const std::vector<std::string> items = items_of(track_block(back, e.track));
    ASSERT_EQ(items.size(), e.names.size()) << back;
    for (size_t k = 0; k < items.size(); ++k) EXPECT_EQ(line_of(items[k], "NAME"), e.names[k]) << items[k];
  }
  // faltrix again: the session holds the clips the first session held, by name.
  const auto clip_names = [](const std::string& session) {
    const std::string plain = testing::plain_bytes(session);
    ptxread::SessionLists lists;
    ptxread::walk_session(testing::data_of(plain), plain.size(), {}, lists);
    std::vector<std::string> names;
    for (const ptxread::SessionRegion& r : lists.regions) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  const testing::ConvertedRun again = testing::convert_kept(work_.path() / "back.rpp", work_.path() / "T");
  ASSERT_EQ(again.outcome.code, 0) << again.outcome.out << again.outcome.err;
  EXPECT_EQ(clip_names(again.session), clip_names(testing::read_file(work_.path() / "S" / "S.ptx")));
}

// One item of a track as a lane shows it: the lane it lies on (0 the track's own playlist), its
// file's name and its take pan.
struct LaneItem {
  int lane;
  std::string file;
  std::string pan;
  bool operator==(const LaneItem&) const = default;
};
std::ostream& operator<<(std::ostream& os, const LaneItem& i) {
  return os << "{lane " << i.lane << ", " << i.file << ", pan " << i.pan << "}";
}

// The n-th word (from 0) of a line's rest.
std::string word(const std::string& rest, size_t n) {
  std::istringstream in(rest);
  std::string w;
  for (size_t k = 0; k <= n; ++k) in >> w;
  return w;
}

// The items of a track block as its lanes hold them: the lane from the item's YPOS (its top over
// the lane height), the pan from its take VOLPAN (0 without one).
std::vector<LaneItem> lane_items(const std::string& block) {
  std::vector<LaneItem> out;
  for (const std::string& item : items_of(block)) {
    const std::string ypos = line_of(item, "YPOS");
    const std::string volpan = line_of(item, "VOLPAN");
    out.push_back(
        {ypos == "(none)" ? 0 : static_cast<int>(std::lround(std::stod(word(ypos, 0)) / std::stod(word(ypos, 1)))),
         fs::path(file_of(item)).filename().string(), volpan == "(none)" ? "0" : word(volpan, 1)});
  }
  return out;
}

// An item at 0 s, 1 s long, of the given name, mute and take pan playing a file, with more takes
// (name and file each, at the same pan) after it.
std::string item_text(const std::string& name, const std::string& file, const std::string& pan, bool muted,
                      const std::vector<std::pair<std::string, std::string>>& takes = {}) {
  const auto source = [](const std::string& f) { return "      <SOURCE WAVE\n        FILE \"" + f + "\"\n      >\n"; };
  std::string text = "    <ITEM\n      POSITION 0\n      LENGTH 1\n      MUTE " + std::string(muted ? "1" : "0") +
                     " 0\n      NAME \"" + name + "\"\n      VOLPAN 1 " + pan + " 1 -1\n" + source(file);
  for (const auto& [n, f] : takes)
    text += "      TAKE\n      NAME \"" + n + "\"\n      TAKEVOLPAN " + pan + " 1 -1\n" + source(f);
  return text + "    >\n";
}

// A stereo clip on a stereo track's alternate playlist comes back on that playlist's one lane as
// the track's own clip comes back on its playlist: a pair of two mono files (a muted pair over
// the pair that plays, or the second takes of the two halves) as its two halves panned to their
// sides, each playing its own file, a clip of one stereo file (a take that does not play) as one
// centred item of that file. The project morvent writes converts again into the clips the first
// session held.
TEST_F(RevItemsRoundTrip, AStereoClipOnAnAlternatePlaylistComesBackOnItsLaneAsOnItsTrack) {
  for (const char* mono : {"al.wav", "ar.wav", "bl.wav", "br.wav"}) tone(mono, 1, 3);
  tone("st.wav", 2, 3);
  tone("st2.wav", 2, 3);
  struct Case {
    const char* track;
    std::string items;
    std::vector<LaneItem> back;
  };
  const std::vector<Case> cases = {
      {"Duo",
       item_text("A.L", "al.wav", "-1", false) + item_text("A.R", "ar.wav", "1", false) +
           item_text("B.L", "bl.wav", "-1", true) + item_text("B.R", "br.wav", "1", true),
       {{0, "al.wav", "-1"}, {0, "ar.wav", "1"}, {1, "bl.wav", "-1"}, {1, "br.wav", "1"}}},
      {"Takes",
       item_text("A.L", "al.wav", "-1", false, {{"B.L", "bl.wav"}}) +
           item_text("A.R", "ar.wav", "1", false, {{"B.R", "br.wav"}}),
       {{0, "al.wav", "-1"}, {0, "ar.wav", "1"}, {1, "bl.wav", "-1"}, {1, "br.wav", "1"}}},
      {"Wide", item_text("One", "st.wav", "0", false, {{"Two", "st2.wav"}}), {{0, "st.wav", "0"}, {1, "st2.wav", "0"}}},
  };
  std::string text = kHead;
  for (const Case& c : cases) text += "  <TRACK\n    NAME \"" + std::string(c.track) + "\"\n    NCHAN 2\n" + c.items + "  >\n";
  text += ">\n";
  const std::string back = through_both(text, work_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    const std::string block = track_block(back, c.track);
    const std::string lanes = "\n    LANENAME \"" + std::string(c.track) + "\" \"" + c.track + ".01\"\n";
    EXPECT_NE(block.find(lanes.substr(1)), std::string::npos) << block;
    EXPECT_EQ(lane_items(block), c.back) << block;
  }
  const auto clip_names = [](const std::string& session) {
    const std::string plain = testing::plain_bytes(session);
    ptxread::SessionLists lists;
    ptxread::walk_session(testing::data_of(plain), plain.size(), {}, lists);
    std::vector<std::string> names;
    for (const ptxread::SessionRegion& r : lists.regions) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    return names;
  };
  const testing::ConvertedRun again = testing::convert_kept(work_.path() / "back.rpp", work_.path() / "T");
  ASSERT_EQ(again.outcome.code, 0) << again.outcome.out << again.outcome.err;
  EXPECT_EQ(clip_names(again.session), clip_names(testing::read_file(work_.path() / "S" / "S.ptx")));
}

}  // namespace
}  // namespace korrin
