// The strip table and the strip writer, on a one-track session built by hand from the mono
// audio-track template's blocks (the track-adding steps come later): every place, the checks
// of one track, and the lines and bytes of each setting written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessionview.h"
#include "session/ptx_setstrip.h"
#include "session/ptx_trackforms.h"
#include "support/session_builder.h"
#include "support/support.h"

namespace korrin {
namespace {

using testing::block;
using testing::failure_of;
using testing::le32;

// The Pro Tools string at the offset of the run replaced by the name.
void rename_at(Node& run, std::uint64_t offset, const Bytes& name) {
  // The string is read first because the stretch to replace runs from offset to old.end, whatever
  // its old length was. A new name of another length shifts the bytes after it in the run, so
  // offsets beyond the name must be taken after this call.
  const ptxtree::PtString old = ptxtree::read_pt_string(run.data, offset);
  run.data.replace(offset, old.end - offset, testing::pt(name));
}

// Replaces the first Block part of the content id among the node's parts.
void replace_part(Node& parent, std::int32_t ctype, Node* with, int skip = 0) {
  // skip-- is reached only when the id has matched, since && stops earlier, so skip counts
  // matching blocks and not parts. With skip 1 the first match is passed over and the second is
  // replaced. The loop takes references from mut(), so the assignment changes the parent's own
  // list.
  for (Node*& part : parent.parts.mut())
    if (part->is_block() && part->ctype == ctype && skip-- == 0) {
      part = with;
      return;
    }
  // A setup that finds nothing to replace stops here, so that a test does not go on with the
  // builder's block still in place.
  throw std::runtime_error("no part to replace");
}

// The defaults give a session the strip table accepts. A test changes one field at a time to reach
// one refusal.
struct SessionOptions {
  Bytes name = "First added";
  // With -1 the selected track can be hidden, and the field then becomes 5. The hiding test sets 3
  // to see the request refused.
  std::int32_t last_selected = -1;  // 0x201f +48
  // The field at +48 is 4 bytes wide, so the run needs at least 48 + 4 = 52 bytes. The default
  // leaves 4 spare and the refusal test uses 51.
  std::size_t selected_run = 56;    // the 0x201f's last run
  // The table wants exactly one such block: 0 and 2 are both refused, with the same message.
  int selected_lists = 1;           // top-level 0x201f blocks
};

// A session of one mono audio track: the test builder's session of one track, whose track
// blocks and name-list entry are then replaced by those of the mono template.
Bytes one_track_session(const SessionOptions& o = {}) {
  testing::SessionForm form;
  form.tracks = {{0, o.name, 1}};
  std::vector<Bytes> blocks = testing::session_blocks(form);
  // The block is added once per selected_lists, so 0 leaves the session without one and 2 gives it
  // a duplicate.
  for (int k = 0; k < o.selected_lists; ++k) {
    Bytes run = Bytes(48, '\0') + le32(static_cast<std::uint32_t>(o.last_selected));
    // The resize both pads and cuts: 52 bytes grow to 56 with zeros, while a selected_run of 51
    // drops the last byte of the number at +48.
    run.resize(o.selected_run, '\0');
    blocks.push_back(block(0x201f, {run}, 2));
  }
  Tree tree;
  testing::parse_session(testing::SessionFile(blocks).plain(), tree);

  AudioTrackTemplate t = tree.audio_track_template(1);
  // An entry is 27 bytes plus its name: 2 bytes before the string, 4 for its length and 21 after
  // it. The template name's length is therefore what remains after taking 27 away.
  const std::uint64_t name_length = t.entry.size() - 27;
  // The replaced stretch is the 4 length bytes and the old name. With "First added", 11 bytes, the
  // new entry is 27 + 11 = 38 bytes long.
  t.entry.replace(2, 4 + name_length, testing::pt(o.name));
  // The name sits at a different offset in the first run of these blocks: 2 in the first two, 0 in
  // the next two and 4 in the fifth. Each copy has to be renamed, or the session would hold two
  // names for one track.
  rename_at(*t.blocks[0]->parts[0], 2, o.name);
  rename_at(*t.blocks[1]->parts[0], 2, o.name);
  rename_at(*t.blocks[2]->parts[0], 0, o.name);
  rename_at(*t.blocks[3]->parts[0], 0, o.name);
  rename_at(*t.blocks[4]->parts[0], 4, o.name);

  Node* names = tree.find_top_level(0x2519);
  Bytes& run = names->parts[0]->data;
  // The entries start after 14 fixed bytes, a list of 2-byte items counted by the u32 at +10, and
  // 4 more bytes. In the default session the run ends up 60 bytes long with a 38-byte entry, so
  // the entries start at 22 = 14 + 2 * 2 + 4.
  const std::uint64_t entries_at = 14 + 2 * compat::read_u32_le(run.data() + 10) + 4;
  // Everything from the first entry on is dropped and the one new entry put there. That is right
  // only because the form above has a single track; the bytes before the entries are kept as the
  // builder wrote them.
  run = run.substr(0, entries_at) + t.entry;
  replace_part(*names, 0x251a, t.blocks[0]);
  // The name list holds two 0x251a blocks for the track. Skip 1 passes over the one just put in
  // and replaces the second.
  replace_part(*names, 0x251a, t.blocks[1], 1);
  replace_part(*tree.find_top_level(0x1054), 0x1052, t.blocks[2]);
  replace_part(*tree.find_top_level(0x1015), 0x1014, t.blocks[3]);
  replace_part(*tree.find_top_level(0x2107), 0x210b, t.blocks[4]);
  replace_part(*tree.find_top_level(0x2624), 0x261c, t.blocks[5]);
  std::vector<Node*> lists;
  // 0x2589 is not a direct part of 0x2587 but of a 0x258a inside it, so the lists are collected
  // first. at(0) throws if there is none, which again fails the setup at once.
  blocks_with_id(*tree.find_top_level(0x2587), 0x258a, lists);
  replace_part(*lists.at(0), 0x2589, t.blocks[6]);

  Bytes out;
  std::string reason;
  // A false return comes with its reason, which is thrown so that the test reports why the tree
  // could not be written instead of comparing empty bytes.
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) throw std::runtime_error(reason);
  return out;
}

// The table's tree written again, as the strips step writes it.
Bytes saved(StripTable& table) {
  // The places point into the runs of table.tree, so a change made through a place is already in
  // the tree and is what gets written here.
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(table.tree, out, reason)) throw std::runtime_error(reason);
  return out;
}

// The bytes are shown in file order, low byte first: a two-byte 97 reads as "6100" and a two-byte
// -2 as "feff".
std::string hex_of(const Place& p) { return compat::hex(p.run->data.substr(p.offset, p.width)); }
std::string hex_of(const std::vector<Place>& places) {
  std::string out;
  for (const Place& p : places) out += (out.empty() ? "" : " ") + hex_of(p);
  return out;
}

// The index chooses the property: 0 solo, 1 solo safe, 2 inactive, 3 hidden, 4 color, 5 height.
// The comment has a flag of its own, comment_asked. The wanted value is set by the caller
// afterwards.
StripRequest asking(int property) {
  StripRequest q;
  q.track = "First added";
  q.asked[property] = true;
  return q;
}

class Setstrip : public ::testing::Test {
 protected:
  // The hand-off is state outside the test object, so it is freed before and after each test;
  // otherwise what one test leaves there could reach the next.
  void SetUp() override { ptxtree::free_hand_off(); }
  void TearDown() override { ptxtree::free_hand_off(); }
};

// This pins down where each setting lives. The other tests compare only the bytes at the places,
// so a place moved to a wrong offset that happens to hold the same byte would show up here first.
TEST_F(Setstrip, the_template_track_reads) {
  const Bytes in = one_track_session();
  {
    // The strict view reads the template's track as Pro Tools 2026 writes one.
    Tree tree;
    Bytes plain;
    ptxtree::load_proven(tree, in, plain);
    SessionView view;
    view.read(tree, plain, false, false);
    EXPECT_EQ(view.tracks.size(), 1u);
    EXPECT_EQ(view.flag_holder, 0);
  }
  StripTable table(in);
  ASSERT_EQ(table.records.size(), 1u);
  EXPECT_EQ(table.names, std::vector<Bytes>{"First added"});
  const StripRecord& r = table.records[0];
  std::string places;
  // Each line gives name, offset, width, run length and bytes. Many places hold just 01, so the
  // bytes alone could not tell two of them apart; the offset together with the run's length does.
  const auto list = [&](const std::vector<Place>& ps) {
    for (const Place& p : ps)
      places += p.name +
                compat::format(": %lu+%lu of %lu = ", p.offset, p.width, p.run->data.size()) +
                hex_of(p) + "\n";
  };
  list(r.solo);
  list(r.solo_safe);
  list(r.active);
  list(r.inactive);
  list(r.shown_number);
  list(r.shown);
  list(r.hidden);
  // selected is a single Place and not a list, so it is wrapped in braces to go through the same
  // printer, as is last_selected below.
  list({r.selected});
  list(r.color);
  list(r.height);
  list(r.height_second);
  list(r.height_double);
  list(r.height_third);
  list({table.last_selected});
  // Reading the numbers: feff is -2, the value for no color; 6100 is 97, the height called medium;
  // 50c3 is 50000. The active flag has two forms of opposite sense, 01 in the five active places
  // and 00 in the inactive one.
  EXPECT_EQ(places,
            "track 1 'First added' solo: 0+1 of 7 = 00\n"
            "track 1 'First added' solo safe: 0+1 of 2 = 00\n"
            "track 1 'First added' active (list entry): 5+1 of 11 = 01\n"
            "track 1 'First added' active (list entry): 5+1 of 11 = 01\n"
            "track 1 'First added' active (0x261b): 3+1 of 4 = 01\n"
            "track 1 'First added' active (0x260d > 0x260e): 3+1 of 66 = 01\n"
            "track 1 'First added' active (0x4856 > 0x260e): 3+1 of 66 = 01\n"
            "track 1 'First added' inactive (0x261b): 257+1 of 282 = 00\n"
            "track 1 'First added' shown number (name list): 57+1 of 60 = 01\n"
            "track 1 'First added' shown number (list entry): 35+1 of 59 = 01\n"
            "track 1 'First added' shown number (list entry): 35+1 of 59 = 01\n"
            "track 1 'First added' shown (list entry): 4+1 of 11 = 01\n"
            "track 1 'First added' shown (list entry): 4+1 of 11 = 01\n"
            "track 1 'First added' shown (0x2015): 1+1 of 22 = 01\n"
            "track 1 'First added' shown (0x2589): 2+1 of 6 = 01\n"
            "track 1 'First added' hidden (0x2589): 0+1 of 8 = 00\n"
            "track 1 'First added' hidden (0x2589): 2+1 of 8 = 00\n"
            "track 1 'First added' selected (0x2015): 4+1 of 8 = 01\n"
            "track 1 'First added' color (list entry): 9+2 of 11 = feff\n"
            "track 1 'First added' color (list entry): 9+2 of 11 = feff\n"
            "track 1 'First added' color (0x2015): 1+2 of 27 = feff\n"
            "track 1 'First added' height (0x2015): 10+2 of 27 = 6100\n"
            "track 1 'First added' height (0x2589): 4+2 of 6 = 6100\n"
            "track 1 'First added' height (0x2589 end): 6+2 of 8 = 6100\n"
            "track 1 'First added' height's second number: 6+2 of 22 = 5c00\n"
            "track 1 'First added' height's double: 13+8 of 22 = 082184104208e13f\n"
            "track 1 'First added' height's double (0x2589): 4+8 of 34 = 082184104208e13f\n"
            "track 1 'First added' height's third number: 18+2 of 27 = 50c3\n"
            "track 1 'First added' height's third number (0x2589): 5+2 of 13 = 50c3\n"
            "0x201f +48: 48+4 of 56 = ffffffff\n");
  const StripState s = setstrip::check_strip(table, 0);
  EXPECT_FALSE(s.solo);
  EXPECT_FALSE(s.safe);
  EXPECT_FALSE(s.inactive);
  EXPECT_FALSE(s.hidden);
  // No color is told by no_color and not by the number: color is 0 then, which is outside the 1 to
  // 69 a request may ask for.
  EXPECT_TRUE(s.no_color);
  EXPECT_EQ(s.color, 0);
  EXPECT_EQ(s.height, "medium");
  EXPECT_EQ(s.comment, "");
}

// Two properties in one request give two lines in property order. One that already has the wanted
// value is still reported, but its places are left alone.
TEST_F(Setstrip, solo_and_safe) {
  StripTable table(one_track_session());
  StripRequest q = asking(0);
  q.solo = true;
  q.asked[1] = true;
  q.safe = false;
  EXPECT_EQ(
      setstrip::write_strips(table, {q}),
      (std::vector<std::string>{"track 1 'First added': solo False -> True",
                                "track 1 'First added': safe already False, nothing written"}));
  EXPECT_EQ(hex_of(table.records[0].solo), "01");
  EXPECT_EQ(table.comment_growth, 0);

  // Asked again of the session written: nothing changes, not a byte.
  const Bytes out = saved(table);
  // The written session is read from its bytes again, so this checks what was saved and not only
  // the tree in memory. Asking twice must give the same bytes as asking once.
  StripTable again(out);
  EXPECT_EQ(
      setstrip::write_strips(again, {q}),
      (std::vector<std::string>{"track 1 'First added': solo already True, nothing written",
                                "track 1 'First added': safe already False, nothing written"}));
  EXPECT_EQ(saved(again), out);
  EXPECT_TRUE(setstrip::check_strip(again, 0).solo);
}

TEST_F(Setstrip, colours) {
  const Bytes in = one_track_session();
  // Stored values have gaps. Colors 1 to 23 are stored as color + 24 (1 is 25 = 0x19, 23 is 47 =
  // 0x2f), 48 is skipped, and 24 is stored as 49 = 0x31. By color 69 the difference is 26, giving
  // 95 = 0x5f.
  const struct {
    bool none;
    std::int32_t color;
    const char* line;
    const char* bytes;
  } cases[] = {
      {false, 23, "track 1 'First added': color None -> 23", "2f00 2f00 2f00"},
      {false, 24, "track 1 'First added': color None -> 24", "3100 3100 3100"},
      {false, 69, "track 1 'First added': color None -> 69", "5f00 5f00 5f00"},
      {false, 1, "track 1 'First added': color None -> 1", "1900 1900 1900"},
      {false, 12, "track 1 'First added': color None -> 12", "2400 2400 2400"},
      {true, 0, "track 1 'First added': color already None, nothing written", "feff feff feff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case starts from a fresh table of the same bytes, so the old color in the line is None
    // each time.
    StripTable table(in);
    StripRequest q = asking(4);
    q.no_color = c.none;
    q.color = c.color;
    EXPECT_EQ(setstrip::write_strips(table, {q}), std::vector<std::string>{c.line});
    EXPECT_EQ(hex_of(table.records[0].color), c.bytes);
    const StripTable back(saved(table));
    const StripState s = setstrip::check_strip(back, 0);
    EXPECT_EQ(s.no_color, c.none);
    EXPECT_EQ(s.color, c.none ? 0 : c.color);
  }
  // Both ends of the range are tried from outside. -2 is the stored value for no color, yet it is
  // not accepted as a requested color: only no_color asks for that.
  for (std::int32_t bad : {0, 70, -2}) {
    StripTable table(in);
    StripRequest q = asking(4);
    q.color = bad;
    EXPECT_EQ(failure_of([&] { setstrip::write_strips(table, {q}); }),
              "Refuse: a color is 1 to 69, not " + compat::str_i64(bad));
  }
}

// One height is spread over several places in different units, and they have to change together,
// since check_strip refuses a track whose places do not belong to one height.
TEST_F(Setstrip, heights) {
  StripTable table(one_track_session());
  StripRequest q = asking(5);
  q.height = "micro";
  EXPECT_EQ(setstrip::write_strips(table, {q}),
            std::vector<std::string>{"track 1 'First added': height medium -> micro"});
  const StripRecord& m = table.records[0];
  // Micro is 16 in the three height places (0x10), 19 as the second number (0x13) and 34375 as the
  // third (0x8647, stored as 47 86). The two doubles hold one value twice.
  EXPECT_EQ(hex_of(m.height), "1000 1000 1000");
  EXPECT_EQ(hex_of(m.height_second), "1300");
  EXPECT_EQ(hex_of(m.height_double), "381c0e87c3e1e03f 381c0e87c3e1e03f");
  EXPECT_EQ(hex_of(m.height_third), "4786 4786");

  // Large on a micro track: every place of the height, its second number, both doubles and
  // both third numbers.
  StripTable micro(saved(table));
  EXPECT_EQ(setstrip::check_strip(micro, 0).height, "micro");
  q.height = "large";
  EXPECT_EQ(setstrip::write_strips(micro, {q}),
            std::vector<std::string>{"track 1 'First added': height micro -> large"});
  const StripRecord& l = micro.records[0];
  EXPECT_EQ(hex_of(l.height), "c000 c000 c000");
  EXPECT_EQ(hex_of(l.height_second), "c000");
  EXPECT_EQ(hex_of(l.height_double), "f1f0f0f0f0f0e03f f1f0f0f0f0f0e03f");
  EXPECT_EQ(hex_of(l.height_third), "50c3 50c3");
  EXPECT_EQ(setstrip::check_strip(StripTable(saved(micro)), 0).height, "large");

  // Height names are matched exactly: "Large" with a capital is an unknown key and not a second
  // spelling of large.
  q.height = "Large";
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(micro, {q}); }), "Crash: KeyError: 'Large'");
}

// Hiding touches more than the hidden flags. The selected track also loses its selected flag,
// 0x201f +48 goes from -1 to 5, and the shown numbers are counted again. The note on the selection
// comes before the property's own line.
TEST_F(Setstrip, hiding_the_selected_track) {
  StripTable table(one_track_session());
  StripRequest q = asking(3);
  q.hidden = true;
  EXPECT_EQ(setstrip::write_strips(table, {q}),
            (std::vector<std::string>{
                "track 1 'First added': it was the selected track: 0x2015's last run +4 1 -> 0 and "
                "0x201f +48 -1 -> 5, as Pro Tools does [HI]",
                "track 1 'First added': hidden False -> True"}));
  const StripRecord& r = table.records[0];
  EXPECT_EQ(hex_of(r.selected), "00");
  EXPECT_EQ(hex_of(table.last_selected), "05000000");
  // The shown and hidden flags say the same thing in opposite senses, so the four shown places go
  // to 0 while the two hidden ones go to 1.
  EXPECT_EQ(hex_of(r.shown), "00 00 00 00");
  EXPECT_EQ(hex_of(r.hidden), "01 01");
  EXPECT_EQ(hex_of(r.shown_number), "00 00 00");  // renumbered: no track is shown

  // The hidden track reads back hidden with its shown numbers 0, and shows again as track 1.
  StripTable hidden(saved(table));
  EXPECT_TRUE(setstrip::check_strip(hidden, 0).hidden);
  q.hidden = false;
  EXPECT_EQ(setstrip::write_strips(hidden, {q}),
            std::vector<std::string>{"track 1 'First added': hidden True -> False"});
  EXPECT_EQ(hex_of(hidden.records[0].shown_number), "01 01 01");
  // Showing the track again does not bring the selection back: the flag cleared when it was hidden
  // stays 0.
  EXPECT_EQ(hex_of(hidden.records[0].selected), "00");

  SessionOptions three;
  three.last_selected = 3;
  // Only a -1 at 0x201f +48 is changed when the selected track is hidden. With any other value,
  // here 3, the request is refused.
  StripTable held(one_track_session(three));
  q.hidden = true;
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(held, {q}); }),
            "Refuse: track 1 'First added' is the selected track and 0x201f +48 holds 3, not -1");
}

// Five places hold the active flag and one holds its opposite. Both forms have to be written,
// since check_strip refuses a track on which they disagree.
TEST_F(Setstrip, inactive) {
  StripTable table(one_track_session());
  StripRequest q = asking(2);
  q.inactive = true;
  EXPECT_EQ(setstrip::write_strips(table, {q}),
            std::vector<std::string>{"track 1 'First added': inactive False -> True"});
  EXPECT_EQ(hex_of(table.records[0].active), "00 00 00 00 00");
  EXPECT_EQ(hex_of(table.records[0].inactive), "01");
  EXPECT_TRUE(setstrip::check_strip(StripTable(saved(table)), 0).inactive);
}

// The comment is the one setting whose length varies. Its u32 length is at +8 of the run and its
// bytes start at +12, so what follows moves with it: with no comment the height's double is at 13,
// with the 5 bytes of "Hello" at 18.
TEST_F(Setstrip, comments) {
  StripTable table(one_track_session());
  StripRequest q;
  q.track = "First added";
  q.comment_asked = true;
  q.comment = "Hello";
  EXPECT_EQ(
      setstrip::write_strips(table, {q}),
      std::vector<std::string>{"track 1 'First added': comment '' (0 bytes) -> 'Hello' (5 bytes): "
                               "0x2015's first run, the u32 at +8 and the bytes after it"});
  EXPECT_EQ(table.comment_growth, 5);
  // The cases below start from this session with a 5-byte comment, so that growing, emptying and
  // keeping the length are each measured against a comment that is already there.
  const Bytes five = saved(table);

  // Growth is new length minus old, in bytes: 12 - 5 = 7 and 0 - 5 = -5. The accented word has
  // four letters but five bytes in UTF-8, so its growth is 0. Unlike the flags, a comment equal to
  // the old one is still reported as written.
  const struct {
    Bytes comment;
    std::int64_t growth;
    const char* line;
  } cases[] = {
      {"Hello, world", 7,
       "track 1 'First added': comment 'Hello' (5 bytes) -> 'Hello, world' (12 bytes): 0x2015's "
       "first "
       "run, the u32 at +8 and the bytes after it"},
      {"", -5,
       "track 1 'First added': comment 'Hello' (5 bytes) -> '' (0 bytes): 0x2015's first run, the "
       "u32 at +8 and the bytes after it"},
      {"Hello", 0,
       "track 1 'First added': comment 'Hello' (5 bytes) -> 'Hello' (5 bytes): 0x2015's first run, "
       "the u32 at +8 and the bytes after it"},
      {"caf\xc3\xa9", -0,
       "track 1 'First added': comment 'Hello' (5 bytes) -> 'caf\xc3\xa9' (5 bytes): 0x2015's "
       "first "
       "run, the u32 at +8 and the bytes after it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    StripTable t(five);
    q.comment = c.comment;
    // The size is taken before the write because the run is changed in place.
    const std::size_t before = t.records[0].comment_run->data.size();
    EXPECT_EQ(setstrip::write_strips(t, {q}), std::vector<std::string>{c.line});
    EXPECT_EQ(t.comment_growth, c.growth);
    EXPECT_EQ(static_cast<std::int64_t>(t.records[0].comment_run->data.size()),
              static_cast<std::int64_t>(before) + c.growth);
    // The output is as long as the growth says; the bytes after the comment moved with it.
    const Bytes out = saved(t);
    EXPECT_EQ(static_cast<std::int64_t>(out.size()),
              static_cast<std::int64_t>(five.size()) + c.growth);
    const StripTable back(out);
    const StripState s = setstrip::check_strip(back, 0);
    EXPECT_EQ(s.comment, c.comment);
    // The height is checked because its double lies behind the comment in the same run. It reads
    // as medium only if the table finds it at the moved offset.
    EXPECT_EQ(s.height, "medium");
  }

  StripTable t(five);
  // 4095 bytes is the longest comment taken and 4096 the first refused. The length is counted in
  // bytes.
  q.comment = Bytes(4095, 'c');
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(t, {q}); }), "no failure");
  q.comment = Bytes(4096, 'c');
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(t, {q}); }), "Refuse: a comment of 4096 bytes");
  // 0x80 cannot stand alone in UTF-8, so a comment holding it fails before it can be written.
  q.comment = "a\x80";
  EXPECT_EQ(
      failure_of([&] { setstrip::write_strips(t, {q}); }),
      "Crash: UnicodeEncodeError: 'utf-8' codec can't encode the comment: surrogates not allowed");
}

// A request that names a track but asks for no property still runs the track's checks and the
// renumbering, without reporting a line.
TEST_F(Setstrip, requests_that_ask_nothing_still_check_and_renumber) {
  StripTable table(one_track_session());
  // 4 in all three places passes the check, since they agree and are not 0 on a shown track. The
  // renumbering then puts the right number, 1, in each.
  for (const Place& p : table.records[0].shown_number) setstrip::pack_place(p, 4);
  StripRequest q;
  q.track = "First added";
  EXPECT_EQ(setstrip::write_strips(table, {q}), std::vector<std::string>{});
  EXPECT_EQ(hex_of(table.records[0].shown_number), "01 01 01");
  EXPECT_EQ(setstrip::write_strips(table, {}), std::vector<std::string>{});
  // 0 on a shown track is refused, although renumbering would have replaced it. The check
  // therefore has to come before the renumbering.
  for (const Place& p : table.records[0].shown_number) setstrip::pack_place(p, 0);
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(table, {q}); }),
            "Refuse: track 1 'First added': shown number 0 on a track that is shown");

  q.track = "Nope";
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(table, {q}); }),
            "Refuse: IN has no track named 'Nope'");
  // 0xff is not valid UTF-8, so the message shows the replacement character U+FFFD, bytes ef bf
  // bd, in its place.
  q.track = "Bad\xff";
  EXPECT_EQ(failure_of([&] { setstrip::write_strips(table, {q}); }),
            "Refuse: IN has no track named 'Bad\xef\xbf\xbd'");
}

// One session changed through the table's places, written and read again.
Bytes changed(const std::function<void(StripTable&)>& change, const SessionOptions& o = {}) {
  // The places are changed directly and not through write_strips, so sessions can be made with
  // flags that contradict each other, which a strip request would not leave behind.
  StripTable table(one_track_session(o));
  change(table);
  return saved(table);
}

TEST_F(Setstrip, check_strip_refusals) {
  // Setting each place to one value gets past the check that they agree, so the check of the value
  // itself is reached. Cases about disagreement change a single place instead.
  const auto set_all = [](const std::vector<Place>& places, std::uint32_t v) {
    for (const Place& p : places) setstrip::pack_place(p, v);
  };
  // Colors 24, 48 and 96 lie just outside the runs of valid values: below 25, in the gap between
  // 47 and 49, and above 95. When places disagree, the message carries the name of the first one,
  // even if another was changed.
  const struct {
    const char* name;
    std::function<void(StripTable&)> change;
    const char* message;
  } cases[] = {
      {"colour 24", [&](StripTable& t) { set_all(t.records[0].color, 24); },
       "Refuse: a color of 24 is not one of the 69"},
      {"colour 48", [&](StripTable& t) { set_all(t.records[0].color, 48); },
       "Refuse: a color of 48 is not one of the 69"},
      {"colour 96", [&](StripTable& t) { set_all(t.records[0].color, 96); },
       "Refuse: a color of 96 is not one of the 69"},
      {"colour -1",
       [&](StripTable& t) { set_all(t.records[0].color, static_cast<std::uint32_t>(-1)); },
       "Refuse: a color of -1 is not one of the 69"},
      {"colour places differ",
       [&](StripTable& t) { setstrip::pack_place(t.records[0].color[2], 37); },
       "Refuse: track 1 'First added': its color places hold [-2, -2, 37]"},
      {"a height of 44", [&](StripTable& t) { set_all(t.records[0].height, 44); },
       "Refuse: track 1 'First added': a height of 44 pixels is not one of the six taught"},
      {"a third number of 34375",
       [&](StripTable& t) {
         // A two-byte place is packed as signed, from -32768 to 32767, so 34375 has to be given as
         // 34375 - 65536 = -31161. The check reads the third number unsigned and reports 34375.
         setstrip::pack_place(t.records[0].height_third[1], static_cast<std::uint32_t>(-31161));
       },
       "Refuse: track 1 'First added': the places of its height hold [97, 97, 97], "
       "['082184104208e13f', '082184104208e13f'], [50000, 34375]"},
      {"the active flag clear in one place",
       [&](StripTable& t) { setstrip::pack_place(t.records[0].active[4], 0); },
       "Refuse: track 1 'First added' active (list entry): its places hold [1, 1, 1, 1, 0]"},
      {"the two forms of the active flag",
       [&](StripTable& t) { setstrip::pack_place(t.records[0].inactive[0], 1); },
       "Refuse: track 1 'First added': the two forms of the active flag disagree"},
      {"shown and hidden", [&](StripTable& t) { setstrip::pack_place(t.records[0].hidden[1], 1); },
       "Refuse: track 1 'First added' hidden (0x2589): its places hold [0, 1]"},
      {"shown and hidden both", [&](StripTable& t) { set_all(t.records[0].hidden, 1); },
       "Refuse: track 1 'First added': the shown and hidden flags disagree"},
      {"a hidden track with shown number 3",
       [&](StripTable& t) {
         // The flags are set so that they agree on hidden, which leaves the shown number as the
         // only thing wrong.
         set_all(t.records[0].shown, 0);
         set_all(t.records[0].hidden, 1);
         set_all(t.records[0].shown_number, 3);
       },
       "Refuse: track 1 'First added': shown number 3 on a track that is hidden"},
      {"a shown track with shown number 0",
       [&](StripTable& t) { set_all(t.records[0].shown_number, 0); },
       "Refuse: track 1 'First added': shown number 0 on a track that is shown"},
      {"a solo flag of 2", [&](StripTable& t) { set_all(t.records[0].solo, 2); },
       "Refuse: track 1 'First added' solo: its places hold [2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is built outside failure_of on purpose: reading these sessions must succeed, and
    // only check_strip may refuse them.
    const StripTable table(changed(c.change));
    EXPECT_EQ(failure_of([&] { setstrip::check_strip(table, 0); }), c.message);
  }
  // A hidden track whose shown numbers are 0 passes.
  const StripTable hidden(changed([&](StripTable& t) {
    set_all(t.records[0].shown, 0);
    set_all(t.records[0].hidden, 1);
    set_all(t.records[0].shown_number, 0);
  }));
  EXPECT_TRUE(setstrip::check_strip(hidden, 0).hidden);
  // Colour values 25, 47, 49 and 95 are colours 1, 23, 24 and 69.
  for (auto [stored, colour] : {std::pair{25, 1}, {47, 23}, {49, 24}, {95, 69}}) {
    const StripTable t(changed([&](StripTable& s) { set_all(s.records[0].color, stored); }));
    EXPECT_EQ(setstrip::check_strip(t, 0).color, colour);
  }
}

TEST_F(Setstrip, table_refusals) {
  SessionOptions short_run;
  short_run.selected_run = 51;
  EXPECT_EQ(failure_of([&] { StripTable t(one_track_session(short_run)); }),
            "Refuse: no single 0x201f with a run of 52 bytes");
  SessionOptions two;
  two.selected_lists = 2;
  EXPECT_EQ(failure_of([&] { StripTable t(one_track_session(two)); }),
            "Refuse: no single 0x201f with a run of 52 bytes");
  SessionOptions none;
  none.selected_lists = 0;
  EXPECT_EQ(failure_of([&] { StripTable t(one_track_session(none)); }),
            "Refuse: no single 0x201f with a run of 52 bytes");

  // A first 0x2015 run of 30 bytes that says it holds a comment of 10: the session view, read
  // first, refuses the flag run before the table's own check of the comment is reached.
  const Bytes comment = changed([](StripTable& t) {
    // The template's run of 22 bytes is 12 up to the comment and 10 after it. The length is set to
    // 10 but only 8 bytes are put in, so a reader that trusts the length takes 2 of the bytes that
    // follow as comment.
    Bytes& run = t.records[0].comment_run->data;
    run.replace(8, 4, le32(10));
    run.insert(12, Bytes(8, 'c'));
  });
  EXPECT_EQ(failure_of([&] { StripTable t(comment); }),
            "Refuse: strip 1: the first flag run is "
            "0101000000005c000a000000636363636363636300082184104208e13f00");

  // A name with an apostrophe shows between double quotes.
  SessionOptions bob;
  bob.name = "Bob's";
  const StripTable t(one_track_session(bob));
  EXPECT_EQ(t.records[0].prefix, "track 1 \"Bob's\"");
  EXPECT_EQ(t.records[0].solo[0].name, "track 1 \"Bob's\" solo");
}

TEST_F(Setstrip, places) {
  Tree tree;
  // Four bytes are enough to try widths 1, 2 and 4 and both sides of the run's end: offset 3 with
  // width 2 is past it, offset 2 with width 2 ends exactly on it.
  Node* run = tree.new_raw(-1, Bytes(4, '\0'));
  Node* blk = tree.new_block(1, 0x10, {});
  // The lambdas run in the loop further down, after the run has been set to fe ff 07 00. That is
  // where the 254, 255 and 7 in the messages come from.
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"no run", [&] { Place(nullptr, 0, 1, "x"); }, "Refuse: x: no such place"},
      {"a block", [&] { Place(blk, 0, 1, "x"); }, "Refuse: x: no such place"},
      {"a negative offset", [&] { Place(run, -1, 1, "x"); }, "Refuse: x: no such place"},
      {"past the run", [&] { Place(run, 3, 2, "x"); }, "Refuse: x: no such place"},
      {"to the end", [&] { Place(run, 2, 2, "x"); }, "no failure"},
      {"256 into a byte", [&] { setstrip::pack_place(Place(run, 0, 1, "x"), 256); },
       "Crash: ValueError: bytes must be in range(0, 256)"},
      {"40000 into two bytes", [&] { setstrip::pack_place(Place(run, 0, 2, "x"), 40000); },
       "Crash: struct.error: 'h' format requires -32768 <= number <= 32767"},
      {"unequal places",
       [&] {
         // The message names the first place of the list and gives each place's value. With false
         // as the second argument only 0 and 1 pass, so equal places holding 7 are refused as
         // well.
         setstrip::places_value({Place(run, 0, 1, "a"), Place(run, 1, 1, "b")}, false);
       },
       "Refuse: a: its places hold [254, 255]"},
      {"a flag of 2", [&] { setstrip::places_value({Place(run, 2, 1, "c")}, false); },
       "Refuse: c: its places hold [7]"},
  };
  setstrip::pack_place(Place(run, 0, 2, "x"), static_cast<std::uint32_t>(-2));
  EXPECT_EQ(compat::hex(run->data), "feff0000");
  setstrip::pack_place(Place(run, 2, 1, "x"), 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(c.call), c.message);
  }
  // Only the wider reads are signed: fe ff is -2 in two bytes, but fe alone reads as 254. That
  // these bytes are still there also shows that the refused writes of 256 and 40000 changed
  // nothing.
  EXPECT_EQ(setstrip::read_signed(Place(run, 0, 2, "x")), -2);
  EXPECT_EQ(setstrip::read_signed(Place(run, 0, 1, "x")), 254);
  EXPECT_EQ(setstrip::read_signed(Place(run, 0, 4, "x")), 0x0007fffe);
  // With true as the second argument the places need only agree, so the 7 refused above is
  // returned here.
  EXPECT_EQ(setstrip::places_value({Place(run, 2, 1, "c")}, true), 7);
}

}  // namespace
}  // namespace korrin
