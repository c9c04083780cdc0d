// The MIDI output editors on sessions grown from the shipped template: the destinations each
// writes and their names, the routes sharing an instrument's entry, the refusals of both, and
// the read-back of what they wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "midi/ptx_setmidiout.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "support/failure.h"
#include "support/track_chain.h"

namespace korrin {
namespace {

using testing::failure_of;
using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// An audio track "Gtr", a MIDI track "Pad" and the instrument tracks "Bass" and "Keys".
const Bytes& tracks() {
  // Built on the first call and shared by the tests, which edit copies of these bytes. Bass sits
  // at index 2 of the track table, after Gtr and Pad, and read_back_differences depends on that
  // place.
  static const Bytes made = testing::gtr_and_midi({{"Pad", 0}, {"Bass", 7}, {"Keys", 7}});
  return made;
}

// Looks only at the top level and returns the first 0x2004 block, or null when there is none. The
// helpers dereference the result unchecked, so they need a session that still holds its list.
Node* destinations(const Tree& tree) {
  for (Node* part : tree.parts)
    if (part->is_block() && part->ctype == 0x2004) return part;
  return nullptr;
}

struct Entry {
  Bytes name;
  std::uint32_t number = 0;
  Bytes id;
};

// The destinations as written: name, number and id of each entry.
std::vector<Entry> entries_of(const Bytes& stored) {
  // Loads through the proof, so a session that no longer proves fails here before any entry is
  // compared.
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  std::vector<Entry> out;
  // Entries come out in list order: e[0] is the entry at place 1 in the editors' report lines.
  for (Node* e : ptxtree::children_with_id(*destinations(tree), 0x2005)) {
    Node* name_block = ptxtree::first_child_with_id(*e, 0x2006);
    Entry entry;
    // The name is read from offset 2 of the block's first run. It is copied into the Entry, as is
    // the id, so the result outlives the local tree.
    entry.name = ptxtree::read_pt_string(ptxtree::first_run(*name_block)->data, 2).text;
    const Node* id = ptxtree::first_child_with_id(
        *ptxtree::first_child_with_id(*ptxtree::first_child_with_id(*name_block, 0x2086), 0x208c),
        0x2097);
    // Both fields come from the 0x2097 run: a little-endian 16-bit number at offset 1 and the 16
    // id bytes at offsets 13 to 28.
    entry.number = compat::struct_unpack_u16_le(ptxtree::first_run(*id)->data, 1);
    entry.id = ptxtree::first_run(*id)->data.substr(13, 16);
    out.push_back(entry);
  }
  return out;
}

// The track's output run and its instrument id (empty for a strip that is no instrument's).
struct Output {
  std::uint32_t number = 0;
  std::uint32_t mark = 0;
  Bytes instrument;
};
// Finds the strip by track name and reads its output run, the first run of 0x2036 inside 0x2611. A
// test can thus compare the number in the strip with the number in the list entry.
Output output_of(const Bytes& stored, const std::string& name) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, stored, plain);
  std::vector<NameListEntry> names;
  std::vector<Node*> strips;
  sessread::track_table(tree, names, strips);
  // names and strips are parallel: the same index is the same track. With duplicate names the
  // first one wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].name != name) continue;
    const Node* run = ptxtree::first_run(*ptxtree::first_child_with_id(
        *ptxtree::first_child_with_id(*strips[i], 0x2611), 0x2036));
    // Number and mark are single bytes at offsets 12 and 30, so the run needs at least 31 bytes.
    // The casts keep a byte of 0x80 or more from turning into a huge unsigned value where char is
    // signed.
    Output o{static_cast<std::uint8_t>(run->data[12]), static_cast<std::uint8_t>(run->data[30]),
             ""};
    // Nested blocks split this strip's own bytes into several runs. Offset 135 counts over those
    // runs joined, so indexing into one run alone could miss the id.
    if (strips[i]->ctype == 0x2621) {
      Bytes joined;
      for (const Node* p : strips[i]->parts)
        if (!p->is_block()) joined += p->data;
      o.instrument = joined.substr(135, 16);
    }
    return o;
  }
  // A name that is not in the table gives number 0, the same as a track without an output.
  return {};
}

// The session with further destination entries named as given (numbers counting on).
Bytes with_entries(const Bytes& stored, const std::vector<std::string>& names) {
  // Gives the tests a list that is already in use. The entries carry a filler id and no strip
  // refers to them, so they affect only the names and numbers the editor picks next.
  return testing::edited(stored, [&](Tree& tree) {
    Node* list = destinations(tree);
    // The list's first part begins with the 32-bit entry count. New entries go after the existing
    // parts, so parts[0] stays the count.
    std::uint32_t count = compat::struct_unpack_u32_le(list->parts[0]->data, 0);
    // The count is raised before use: on an empty list the first name gets number 1, and on a list
    // of three it gets 4.
    for (const std::string& name : names)
      list->parts.push_back(tree.midi_in_entry_template(name, ++count, Bytes(16, '\x11')));
    // Written after the loop so that the stored count agrees with the entries now present.
    list->parts[0]->data = compat::pack_u32_le(count);
  });
}

// The starting point for the other tests: no entries, and number 0 in each strip, which stands for
// no destination. The numbers 1 and up seen later therefore come from the editors.
TEST(setmidiout, template_holds_an_empty_destination_list) {
  EXPECT_EQ(testing::proof_of(tracks()), "no failure");
  EXPECT_TRUE(entries_of(testing::shipped_empty()).empty());
  for (const char* name : {"Pad", "Bass", "Keys"}) EXPECT_EQ(output_of(tracks(), name).number, 0u);
}

// Two instruments given the same text must still get separate entries, told apart by the suffix in
// the name, by number and by instrument id.
TEST(setmidiout, one_instrument_text_twice) {
  Lines lines = {"old"};
  // lines starts with "old" to show that the call replaces the caller's list instead of adding to
  // it.
  const Bytes out = setmidiout::set_midi_out(tracks(), {{"Bass", "X"}, {"Keys", "X"}}, lines);
  EXPECT_EQ(lines, (Lines{"'Bass': MIDI output -> 'X MIDI In 1', place 1 in the session's MIDI "
                          "destinations",
                          "'Keys': MIDI output -> 'X MIDI In 2', place 2 in the session's MIDI "
                          "destinations"}));
  EXPECT_EQ(testing::proof_of(out), "no failure");
  const std::vector<Entry> e = entries_of(out);
  ASSERT_EQ(e.size(), 2u);
  const Output bass = output_of(out, "Bass");
  const Output keys = output_of(out, "Keys");
  EXPECT_EQ(e[0].name, "X MIDI In 1");
  EXPECT_EQ(e[0].number, 1u);
  // The id is what ties an entry to its instrument: it must equal the id in that track's own
  // strip, not just be unique.
  EXPECT_EQ(e[0].id, bass.instrument);
  EXPECT_EQ(e[1].name, "X MIDI In 2");
  EXPECT_EQ(e[1].number, 2u);
  EXPECT_EQ(e[1].id, keys.instrument);
  EXPECT_NE(bass.instrument, keys.instrument);
  EXPECT_EQ(bass.number, 1u);
  EXPECT_EQ(bass.mark, 0x40u);
  EXPECT_EQ(keys.number, 2u);
  EXPECT_EQ(output_of(out, "Pad").number, 0u);

  // Names already in the list: the next number passes both the count and every number taken.
  Lines more;
  // Three entries exist, so the new ones take places 4 and 5. For "X" two entries count, which
  // would give 3, but "X MIDI In 3" is taken, so the suffix becomes 4. For "Y" the bare name
  // counts as one, so the suffix is 2.
  const Bytes named = setmidiout::set_midi_out(
      with_entries(tracks(), {"X MIDI In 3", "X", "Y"}), {{"Bass", "X"}, {"Keys", "Y"}}, more);
  EXPECT_EQ(more, (Lines{"'Bass': MIDI output -> 'X MIDI In 4', place 4 in the session's MIDI "
                         "destinations",
                         "'Keys': MIDI output -> 'Y MIDI In 2', place 5 in the session's MIDI "
                         "destinations"}));
  EXPECT_EQ(entries_of(named)[3].name, "X MIDI In 4");
}

// A route names the receiving track first and then the instrument it plays. Bass needs an output
// before it can be shared, so set_midi_out runs first.
TEST(setmidiout, routes_share_an_instrument) {
  Lines lines;
  const Bytes own = setmidiout::set_midi_out(tracks(), {{"Bass", "X"}}, lines);
  MidiRoutePlan plan;
  plan.routes = {{"Pad", "Bass"}, {"Keys", "Bass"}};
  // Reuses lines, which still holds the report from set_midi_out. The comparison below passes only
  // if that report is gone.
  const Bytes out = setmidiroutes::set_midi_routes(own, plan, lines);
  EXPECT_EQ(lines, (Lines{"'Pad': MIDI output -> 'X MIDI In 1' on 'Bass', an entry of its own at "
                          "place 2",
                          "'Keys': MIDI output -> 'X MIDI In 1' on 'Bass', an entry of its own at "
                          "place 3"}));
  const std::vector<Entry> e = entries_of(out);
  ASSERT_EQ(e.size(), 3u);
  // Sharing does not mean one entry with three users: each receiver has an entry with the same
  // name and id but its own number, 1 for Bass, 2 for Pad and 3 for Keys.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e[i].name, "X MIDI In 1");
    EXPECT_EQ(e[i].number, i + 1);
    EXPECT_EQ(e[i].id, output_of(out, "Bass").instrument);
  }
  EXPECT_EQ(output_of(out, "Pad").number, 2u);
  EXPECT_EQ(output_of(out, "Keys").number, 3u);
  EXPECT_EQ(testing::proof_of(out), "no failure");
  // No route: the session as it was, through the proof.
  EXPECT_EQ(setmidiroutes::set_midi_routes(own, MidiRoutePlan{}, lines), own);
  // An empty plan also clears the two lines left by the call before.
  EXPECT_TRUE(lines.empty());
}

// Lets a test damage one track's output run in place. Every track of that name is passed to f, and
// an unknown name changes nothing, so the name must match the fixture.
Bytes set_run(const Bytes& stored, const std::string& track, const std::function<void(Bytes&)>& f) {
  return testing::edited(stored, [&](Tree& tree) {
    std::vector<NameListEntry> names;
    std::vector<Node*> strips;
    sessread::track_table(tree, names, strips);
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].name == track)
        f(ptxtree::first_run(*ptxtree::first_child_with_id(
                                 *ptxtree::first_child_with_id(*strips[i], 0x2611), 0x2036))
              ->data);
  });
}

TEST(setmidiout, refusals) {
  Lines lines;
  const Bytes own = setmidiout::set_midi_out(tracks(), {{"Bass", "X"}}, lines);
  std::vector<std::string> many;
  // The list starts empty, so these 254 entries leave number 255 for Bass. Keys would then need
  // 256, which does not fit the strip's one-byte number.
  for (int i = 0; i < 254; ++i) many.push_back("M" + std::to_string(i));
  const Bytes no_list = testing::edited(
      tracks(),
      [](Tree& tree) {
        // Taking the block out of the tree is half of the edit; the second callback drops the
        // index entry whose path is just 0x2004, so the index does not keep an entry for a block
        // that is gone.
        tree.parts.erase(std::find(tree.parts.begin(), tree.parts.end(), destinations(tree)));
      },
      [](IndexModel& model) {
        model.erase(std::find_if(model.begin(), model.end(), [](const IndexEntry& e) {
          return e.steps.size() == 1 && e.steps[0].ctype == 0x2004;
        }));
      });
  const Bytes two_lists = testing::edited(tracks(), [](Tree& tree) {
    // The copy is made first and then placed ahead of the original, giving two top-level lists.
    Node* copy = tree.clone_block(*destinations(tree));
    tree.parts.insert(std::find(tree.parts.begin(), tree.parts.end(), destinations(tree)), copy);
  });
  // Offset 30 is the last byte the editor needs, so 30 bytes is the longest run that is still too
  // short.
  const Bytes short_run = set_run(tracks(), "Keys", [](Bytes& run) { run.resize(30); });
  // Number 9 points past a list of one entry. A nonzero number is therefore not enough for Bass to
  // count as having an output to share.
  const Bytes far_number = set_run(own, "Bass", [](Bytes& run) { run[12] = 9; });
  MidiRoutePlan plan;
  const struct {
    const char* what;
    Bytes in;
    Pairs pairs;                         // set_midi_out, unless routes are given
    // Decides which editor runs: an empty list means set_midi_out with pairs, anything else
    // set_midi_routes.
    std::vector<std::pair<std::string, std::string>> routes;
    const char* failure;
  } cases[] = {
      {"one track twice", tracks(), {{"Bass", "X"}, {"Bass", "Y"}}, {},
       "Refuse: b'Bass' has a MIDI output already"},
      {"a MIDI track", tracks(), {{"Pad", "X"}}, {}, "Refuse: b'Pad' is not an instrument track"},
      {"no such track", tracks(), {{"Nope", "X"}}, {}, "Refuse: 0 tracks are named b'Nope'"},
      {"destination 256", with_entries(tracks(), many), {{"Bass", "X"}, {"Keys", "X"}}, {},
       "Crash: ValueError: byte must be in range(0, 256)"},
      {"no list", no_list, {{"Bass", "X"}}, {}, "Refuse: 0 top-level 0x2004"},
      {"two lists", two_lists, {{"Bass", "X"}}, {}, "Refuse: 2 top-level 0x2004"},
      {"a 30-byte run", short_run, {{"Keys", "X"}}, {},
       "Refuse: b'Keys': its MIDI output run is 30 bytes, not the form read (more than 30)"},
      {"an audio receiver", own, {}, {{"Gtr", "Bass"}},
       "Refuse: b'Gtr' is not a MIDI or instrument track"},
      {"no output to share", own, {}, {{"Pad", "Keys"}},
       "Refuse: b'Keys' has no MIDI output to share"},
      {"past the count", far_number, {}, {{"Pad", "Bass"}},
       "Refuse: b'Bass' has no MIDI output to share"},
      {"a receiver with an output", own, {}, {{"Bass", "Bass"}},
       "Refuse: b'Bass' has a MIDI output already"},
      {"routes without the list", no_list, {}, {{"Pad", "Bass"}}, "Refuse: 0 top-level 0x2004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the call so the input can be compared afterwards, also when the failure comes
    // at a later pair, as with destination 256.
    const Bytes copy = c.in;
    Lines got = {"kept"};
    if (c.routes.empty()) {
      EXPECT_EQ(failure_of([&] { setmidiout::set_midi_out(c.in, c.pairs, got); }), c.failure);
    } else {
      plan.routes = c.routes;
      EXPECT_EQ(failure_of([&] { setmidiroutes::set_midi_routes(c.in, plan, got); }), c.failure);
    }
    EXPECT_EQ(c.in, copy);
  }
}

// The read-back finds what differs from what was written: the count, an entry, a strip.
TEST(setmidiout, read_back_differences) {
  Lines lines;
  const Bytes out = setmidiout::set_midi_out(tracks(), {{"Bass", "X"}}, lines);
  Tree tree;
  Bytes plain;
  // Loads the session from before the write, because the record below needs Bass's strip in its
  // old form.
  ptxtree::load_proven(tree, tracks(), plain);
  std::vector<NameListEntry> names;
  std::vector<Node*> strips;
  sessread::track_table(tree, names, strips);
  // Stops the test if the track order changes, since index 2 is used for both the strip and the
  // record below.
  ASSERT_EQ(names[2].name, "Bass");
  setmidiout_detail::Written w;
  w.count = 1;
  w.entries = {{"X MIDI In 1", output_of(out, "Bass").instrument, 1}};
  // Track index, name, strip bytes before the write, and the destination number expected now.
  w.outputs = {{2, "Bass", ptxtree::serialize_block(*strips[2]), 1}};
  w.tracks = strips.size();
  // The unchanged record must pass first; otherwise the failures below could not be put down to
  // the one field each of them changes.
  EXPECT_NO_THROW(setmidiout_detail::check_written(out, w));
  // Works on a fresh copy of w each time, so changes do not add up from one expectation to the
  // next.
  const auto failure = [&](const std::function<void(setmidiout_detail::Written&)>& change) {
    setmidiout_detail::Written changed = w;
    change(changed);
    return failure_of([&] { setmidiout_detail::check_written(out, changed); });
  };
  EXPECT_EQ(failure([](auto& c) { c.count = 2; }),
            "Refuse: read back, the MIDI destinations do not hold 2 entries");
  EXPECT_EQ(failure([](auto& c) { c.entries[0].name = "X MIDI In 2"; }),
            "Refuse: read back, MIDI destination 1 is not 'X MIDI In 2' with its id");
  EXPECT_EQ(failure([](auto& c) { c.entries[0].id[0] ^= 1; }),
            "Refuse: read back, MIDI destination 1 is not 'X MIDI In 1' with its id");
  // Only one destination exists, so number 3 has nothing to be compared with and gets a message of
  // its own, unlike a wrong name or id.
  EXPECT_EQ(failure([](auto& c) { c.entries[0].number = 3; }),
            "Refuse: read back, MIDI destination 3 is not in the session");
  const std::string strip = "Refuse: read back, the MIDI output of b'Bass' is not destination ";
  // The number still matches here. One flipped bit elsewhere in the old strip is enough, which
  // shows that the whole strip is compared and not only its output.
  EXPECT_EQ(failure([](auto& c) { c.outputs[0].strip_before[40] ^= 1; }),
            strip + "1 with the rest of its strip as it was");
  EXPECT_EQ(failure([](auto& c) { c.outputs[0].number = 2; }),
            strip + "2 with the rest of its strip as it was");
  // Index 1 is Pad, whose strip has no output and is not the one recorded for Bass.
  EXPECT_EQ(failure([](auto& c) { c.outputs[0].track = 1; }),
            strip + "1 with the rest of its strip as it was");
  // An entry of IN that changed.
  const Bytes two = setmidiout::set_midi_out(out, {{"Keys", "Y"}}, lines);
  // The count of 2 is right and no new entries or outputs are listed, so only the comparison with
  // the earlier entries can fail.
  setmidiout_detail::Written second;
  second.count = 2;
  second.entries_before = {"not the entry"};
  second.tracks = strips.size();
  EXPECT_EQ(failure_of([&] { setmidiout_detail::check_written(two, second); }),
            "Refuse: read back, MIDI destination 1 is not the one IN held");
}

}  // namespace
}  // namespace korrin
