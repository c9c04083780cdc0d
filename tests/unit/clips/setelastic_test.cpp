// Elastic Audio: the plug-ins' states and type entries, the two 0x251a bytes and the strip read
// back from OUT, the type list kept in order, and the refusals of requests and of forms not taught.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "clips/ptx_setelastic.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using setelastic::ElasticRequest;
using testing::failure_of;
using testing::le16;
using testing::le32;
using testing::SessionForm;

// Kick (mono), Vox (stereo), Wide (three channels) and an aux track, with five plug-in types.
SessionForm elastic_session() {
  SessionForm form;
  form.strip_200b = true;
  form.tracks = {{0, "Kick", 1, 0}, {0, "Vox", 2, 0}, {0, "Wide", 3, 0}, {2, "Aux", 2, 0}};
  // The names are in order without regard to case. elastiquePRO belongs between D-Verb and EQ3
  // 7-Band, where a comparison of raw bytes would put it after Trim, lower case letters coming
  // after upper case ones.
  form.plugin_types =
      std::vector<Bytes>{"Channel Strip", "D-Verb", "EQ3 7-Band", "Mod Delay III", "Trim"};
  return form;
}

// OUT read afresh: its tracks, strips, 0x251a sets and plug-in types.
struct ReadBack {
  // strips points into tree, so a node taken from a ReadBack is good only while that ReadBack
  // lives. entries and strips run in parallel: the index that track() finds in one is used in the
  // other.
  Tree tree;
  Bytes plain;
  std::vector<NameListEntry> entries;
  std::vector<Node*> strips;
  explicit ReadBack(const Bytes& out) {
    std::string reason;
    // It throws because the fatal gtest assertions return from the function and cannot be used in
    // a constructor.
    if (!ptxtree::load(out, plain, tree, reason)) throw std::runtime_error(reason);
    sessread::track_table(tree, entries, strips);
  }
  std::size_t track(const Bytes& name) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == name) return i;
    throw std::runtime_error("no track");
  }
  // The Elastic Audio byte of the track's 0x251a in each set.
  std::vector<int> bytes(const Bytes& name) const {
    // 0x2519 lists one 0x251a per track and then all the tracks again, so with 4 tracks Vox, at
    // index 1, has entries 1 and 5. In each the name sits at +2 behind a four-byte length, and the
    // byte is 22 past the name's end: for Vox 2 + 4 + 3 + 22 = 31.
    const std::size_t i = track(name);
    const std::vector<Node*> sets = ptxtree::children_with_id(*tree.find_top_level(0x2519), 0x251a);
    std::vector<int> out;
    for (const Node* entry : {sets[i], sets[entries.size() + i]})
      out.push_back(entry->parts[0]->data[2 + 4 + name.size() + 22]);
    return out;
  }
  Node* strip_200b(const Bytes& name) const {
    return ptxtree::children_with_id(*strips[track(name)], 0x200b)[0];
  }
  // Names are given in the order of the list, which the ordering tests rely on. The count in the
  // leading run is checked on each call against the number of parts that follow it.
  std::vector<Bytes> types() const {
    std::vector<Bytes> names;
    const Node* list = tree.find_top_level(0x1018);
    EXPECT_EQ(compat::read_u32_le(list->parts[0]->data.data()), list->parts.size() - 1);
    for (const Node* type : ptxtree::children_with_id(*list, 0x1017))
      names.push_back(ptxtree::read_pt_string(type->parts[0]->data, 1).text);
    return names;
  }
  Bytes type_entry(const Bytes& name) const {
    for (const Node* type : ptxtree::children_with_id(*tree.find_top_level(0x1018), 0x1017))
      if (ptxtree::read_pt_string(type->parts[0]->data, 1).text == name)
        return type->parts[0]->data;
    return {};
  }
};

// The result refers into the list that elastic_kinds() gives, so that list must outlive the call.
const setelastic::ElasticKind& kind(const char* name) {
  for (const auto& k : setelastic::elastic_kinds())
    if (Bytes(k.name) == name) return k;
  throw std::runtime_error("no kind");
}

TEST(setelastic, the_vox_example_formants_off) {
  const Bytes in = testing::session_stored(elastic_session());
  // The first line stays in the expected lines: set_elastic appends to the vector.
  std::vector<std::string> lines{"kept"};
  // The last field of a request tells whether formants are kept, so false is what turns them off.
  const Bytes out = setelastic::set_elastic(in, {{"Vox", "elastiquePRO", false}}, lines);
  // The line for the added kind comes ahead of the track's own, and its 6 is the five types of the
  // form plus the new one.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "kept",
                       "0x1018: the plug-in kind elastiquePRO added (6 kinds)",
                       "track 'Vox': Elastic Audio on, elastiquePRO, l_c001 0 (formants not kept) "
                       "(its two 0x251a, "
                       "and the plug-in's state and name in its strip)",
                   }));
  // What OUT holds, read afresh.
  const ReadBack back(out);
  const Node* b = back.strip_200b("Vox");
  // The four parts are the 0x200a, the run, the 0x252c with the state and the run with the name.
  // The checks are fatal since the table below reaches these parts by index.
  ASSERT_EQ(b->parts.size(), 4u);
  ASSERT_TRUE(b->parts[2]->is_block());
  const Bytes& stored = kind("elastiquePRO").state;
  // Formants off differs from the stored state in one byte: the last of the six after l_c001.
  Bytes off = stored;
  // l_c001 takes six characters and its value follows, so the sixth value byte is 6 + 5 = 11 past
  // the start of the name.
  off[stored.find("l_c001") + 11] = '\0';
  const Node* added_type = nullptr;
  for (const Node* t : ptxtree::children_with_id(*back.tree.find_top_level(0x1018), 0x1017))
    if (ptxtree::read_pt_string(t->parts[0]->data, 1).text == "elastiquePRO") added_type = t;
  ASSERT_NE(added_type, nullptr);
  struct Fact {
    const char* what;
    Bytes got;
    Bytes expected;
  };
  auto bytes = [](const std::vector<int>& v) {
    Bytes out;
    for (const int k : v) out += static_cast<char>(k);
    return out;
  };
  // The four zero bytes that must end the 0x200b run before the edit give way to 02 01, and what
  // stands before them is kept. The run thus gets two bytes shorter, and the 0x252c and the name
  // run follow it. The count in 0x1018 has to rise from 5 to 6 together with the new entry.
  const Fact facts[] = {
      {"Vox's byte in both 0x251a sets", bytes(back.bytes("Vox")), Bytes("\x01\x01", 2)},
      {"Kick's bytes untouched", bytes(back.bytes("Kick")), Bytes(2, '\0')},
      {"the 0x200b run ends 02 01", b->parts[1]->data,
       compat::unhex("0500000001020304") + Bytes("\x02\x01", 2)},
      {"a 0x252c of block type 2", le16(b->parts[2]->ctype) + le16(b->parts[2]->btype),
       le16(0x252c) + le16(2)},
      {"the state, formants off", b->parts[2]->parts[0]->data, off},
      {"the plug-in's name and two zero bytes", b->parts[3]->data,
       testing::pt("elastiquePRO") + Bytes(2, '\0')},
      {"the type list's count", back.tree.find_top_level(0x1018)->parts[0]->data, le32(6)},
      {"the new 0x1017's block type", le16(added_type->btype), le16(9)},
      {"the new 0x1017's run", added_type->parts[0]->data, kind("elastiquePRO").type_entry},
  };
  for (const Fact& f : facts) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(f.got, f.expected);
  }
  // Were the stored byte 0 already, the state check above would pass even if formants off wrote
  // nothing.
  EXPECT_NE(off, stored);
  EXPECT_EQ(back.types(), (std::vector<Bytes>{"Channel Strip", "D-Verb", "elastiquePRO",
                                              "EQ3 7-Band", "Mod Delay III", "Trim"}));
  Bytes name;
  EXPECT_TRUE(setelastic::name_after_200b(*back.strips[back.track("Vox")], "track 'Vox'", name));
  EXPECT_EQ(name, "elastiquePRO");
}

TEST(setelastic, the_three_plugins_as_saved) {
  struct Case {
    const char* plugin;
    std::size_t state_length;
    std::size_t type_length;
    const char* identifier;
  };
  // The type length follows from the layout checked below. For Varispeed it is 1 + (4 + 9) + 12 +
  // 7 + (4 + 28) + 12 = 77, each string having four bytes of length before it.
  const Case cases[] = {
      {"Polyphonic", 105, 73, "com.avid.aax.fela.2sola"},
      {"Varispeed", 77, 77, "com.avid.aax.fela.6resampler"},
      {"elastiquePRO", 101, 77, "com.avid.aax.fela.8zplane"},
  };
  const Bytes in = testing::session_stored(elastic_session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    const setelastic::ElasticKind& k = kind(c.plugin);
    EXPECT_EQ(k.state.size(), c.state_length);
    EXPECT_EQ(k.type_entry.size(), c.type_length);
    // The type entry: 04, the name, the state's first twelve bytes, seven bytes, the identifier
    // and twelve bytes.
    const Bytes name(c.plugin);
    // The type entry repeats the first twelve bytes of the state, so a change to those bytes has
    // to be made in both.
    EXPECT_EQ(k.type_entry, Bytes(1, '\x04') + testing::pt(name) + k.state.substr(0, 12) +
                                compat::unhex("01000100000000") + testing::pt(c.identifier) +
                                compat::unhex("000000000100000001000000"));
    std::vector<std::string> lines;
    const Bytes out = setelastic::set_elastic(in, {{"Kick", c.plugin, true}}, lines);
    const ReadBack back(out);
    EXPECT_EQ(back.strip_200b("Kick")->parts[2]->parts[0]->data, k.state);
    EXPECT_EQ(back.type_entry(name), k.type_entry);
    EXPECT_EQ(back.bytes("Kick"), (std::vector<int>{1, 1}));
    EXPECT_EQ(lines.back(), "track 'Kick': Elastic Audio on, " + name +
                                " (its two 0x251a, and the plug-in's state and name in its strip)");
  }
}

TEST(setelastic, the_type_list_in_order) {
  struct Case {
    const char* name;
    std::vector<Bytes> types;
    std::vector<ElasticRequest> requests;
    std::vector<Bytes> after;
    std::size_t kind_lines;
  };
  // A name that differs only in case does not count as listed, but the two rank as equal in the
  // sort and the existing one stays ahead of the new one. Adding a type sorts the whole list and
  // does not just insert the entry: Trim, Air, b becomes Air, b, Polyphonic, Trim.
  const Case cases[] = {
      {"two tracks, one type",
       {"Trim"},
       {{"Kick", "Varispeed", true}, {"Vox", "Varispeed", true}},
       {"Trim", "Varispeed"},
       1},
      {"listed already", {"Polyphonic"}, {{"Kick", "Polyphonic", true}}, {"Polyphonic"}, 0},
      // Another case of the name is another type, sorted next to it, the existing one first.
      {"a name in other case",
       {"ELASTIQUEPRO", "Trim"},
       {{"Kick", "elastiquePRO", true}},
       {"ELASTIQUEPRO", "elastiquePRO", "Trim"},
       1},
      {"an unsorted list is sorted whole",
       {"Trim", "Air", "b"},
       {{"Kick", "Polyphonic", true}},
       {"Air", "b", "Polyphonic", "Trim"},
       1},
      {"an empty list", {}, {{"Kick", "Polyphonic", true}}, {"Polyphonic"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionForm form = elastic_session();
    form.plugin_types = c.types;
    std::vector<std::string> lines;
    const Bytes out = setelastic::set_elastic(testing::session_stored(form), c.requests, lines);
    EXPECT_EQ(ReadBack(out).types(), c.after);
    // One line per request plus one per added type: two tracks sharing Varispeed give 2 + 1 = 3.
    EXPECT_EQ(lines.size(), c.requests.size() + c.kind_lines);
  }
}

TEST(setelastic, a_200b_run_of_four_bytes) {
  const Bytes in = testing::stored_after(elastic_session(), [](Tree& t) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(t, entries, strips);
    // This is the shortest run the edit can take, as it needs four zero bytes at the end. Nothing
    // stands before them, so 02 01 is all that is left.
    ptxtree::children_with_id(*strips[0], 0x200b)[0]->parts[1]->data = Bytes(4, '\0');
  });
  std::vector<std::string> lines;
  const ReadBack back(setelastic::set_elastic(in, {{"Kick", "Varispeed", true}}, lines));
  EXPECT_EQ(back.strip_200b("Kick")->parts[1]->data, Bytes("\x02\x01", 2));
}

TEST(setelastic, requests_refused) {
  struct Case {
    const char* name;
    std::vector<ElasticRequest> requests;
    const char* failure;
  };
  // Nobody with formants off gets the formants refusal and not the track one, so formants are
  // checked before the track is looked up. In the last case the second request is refused just as
  // if an earlier call had put the first plug-in on Vox.
  const Case cases[] = {
      {"an unknown plug-in",
       {{"Kick", "X-Form", true}},
       "Refuse: the Elastic Audio plug-in b'X-Form' was not read from a save"},
      {"formants off elsewhere, before the track",
       {{"Nobody", "Polyphonic", false}},
       "Refuse: formants off was read for elastiquePRO only"},
      {"formants off with Varispeed",
       {{"Kick", "Varispeed", false}},
       "Refuse: formants off was read for elastiquePRO only"},
      {"no such track",
       {{"Nobody", "Varispeed", true}},
       "Refuse: b'Nobody' is not one mono or stereo audio track of IN"},
      {"an aux track",
       {{"Aux", "Varispeed", true}},
       "Refuse: b'Aux' is not one mono or stereo audio track of IN"},
      {"three channels",
       {{"Wide", "Varispeed", true}},
       "Refuse: b'Wide' is not one mono or stereo audio track of IN"},
      {"twice in one call",
       {{"Vox", "Varispeed", true}, {"Vox", "Polyphonic", true}},
       "Refuse: track 'Vox' has an Elastic Audio plug-in already"},
  };
  const Bytes in = testing::session_stored(elastic_session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    EXPECT_EQ(failure_of([&] { setelastic::set_elastic(in, c.requests, lines); }), c.failure);
    // No line remains from a refused call, not even in the last case, where the first request
    // alone would pass.
    EXPECT_TRUE(lines.empty());
  }
  SessionForm twice = elastic_session();
  // Two tracks named Kick leave the request without one clear target, so it is refused in the same
  // words as a missing track.
  twice.tracks.push_back({0, "Kick", 1, 0});
  std::vector<std::string> lines;
  EXPECT_EQ(failure_of([&] {
              setelastic::set_elastic(testing::session_stored(twice), {{"Kick", "Varispeed", true}},
                                      lines);
            }),
            "Refuse: b'Kick' is not one mono or stereo audio track of IN");
}

TEST(setelastic, names_in_lines_and_refusals) {
  // Lines and track words show names as text, ill-formed UTF-8 as U+FFFD; B() shows the bytes.
  SessionForm form = elastic_session();
  form.tracks.push_back({0, "Gr\xfcn", 1, 0});
  const Bytes in = testing::session_stored(form);
  std::vector<std::string> lines;
  const Bytes out = setelastic::set_elastic(in, {{"Gr\xfcn", "Varispeed", true}}, lines);
  EXPECT_EQ(lines.back(),
            "track 'Gr\xef\xbf\xbdn': Elastic Audio on, Varispeed (its two 0x251a, and the "
            "plug-in's state and name in its strip)");
  EXPECT_EQ(failure_of([&] {
              setelastic::set_elastic(out, {{"Gr\xfcn", "Varispeed", true}}, lines);
            }),
            "Refuse: track 'Gr\xef\xbf\xbdn' has an Elastic Audio plug-in already");
  EXPECT_EQ(failure_of([&] {
              // Names are matched whole and by their raw bytes, so one that stops after 0xfc does
              // not find the longer name. This refusal shows the byte escaped, not replaced.
              setelastic::set_elastic(in, {{"Gr\xfc", "Varispeed", true}}, lines);
            }),
            "Refuse: b'Gr\\xfc' is not one mono or stereo audio track of IN");
}

TEST(setelastic, forms_not_taught) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> edit;
    const char* failure;
  };
  auto strip = [](Tree& t, std::size_t i) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(t, entries, strips);
    return strips[i];
  };
  auto b200b = [&](Tree& t) { return ptxtree::children_with_id(*strip(t, 0), 0x200b)[0]; };
  auto set_run = [](Tree& t, std::size_t k) {  // the 0x251a of Kick in set k
    // With 4 tracks the first set is k 0 to 3 and the second 4 to 7, so Kick is at 0 and 4.
    return &ptxtree::children_with_id(*t.find_top_level(0x2519), 0x251a)[k]->parts[0]->data;
  };
  auto types = [](Tree& t) { return t.find_top_level(0x1018); };
  // Each case breaks one thing that the edit of Kick relies on: its strip, its two 0x251a or the
  // type list. Index 6 of a 0x251a is the first letter of the name. Cut to 2 + 4 + 4 + 22 = 32
  // bytes, the run ends at index 31, one short of the byte to be set.
  const Case cases[] = {
      {"two 0x200b", [&](Tree& t) { strip(t, 0)->parts.push_back(t.clone_block(*b200b(t))); },
       "Refuse: track 'Kick': 2 0x200b in its strip"},
      {"no 0x200b",
       [&](Tree& t) {
         Node* s = strip(t, 0);
         s->parts.erase(s->parts.begin() + 2);
       },
       "Refuse: track 'Kick': 0 0x200b in its strip"},
      {"a block after the 0x200a",
       [&](Tree& t) { b200b(t)->parts.mut()[1] = t.new_block(1, 0x2038, {}); },
       "Refuse: track 'Kick': no run after the 0x200a of its 0x200b"},
      {"nothing after the 0x200a", [&](Tree& t) { b200b(t)->parts.pop_back(); },
       "Refuse: track 'Kick': no run after the 0x200a of its 0x200b"},
      {"a block alone after the run",
       [&](Tree& t) { b200b(t)->parts.push_back(t.new_block(1, 0x252c, {})); },
       "Refuse: track 'Kick': what follows the run of its 0x200b is not a 0x252c and a name"},
      {"a run not ending 00 00 00 00", [&](Tree& t) { b200b(t)->parts[1]->data.back() = 1; },
       "Refuse: track 'Kick': the run of its 0x200b does not end 00 00 00 00 and nothing follows"},
      {"a plug-in already",
       [&](Tree& t) {
         Node* b = b200b(t);
         // This is the shape the edit itself leaves behind: 02 01, a state block, the name and two
         // zero bytes. The refusal does not depend on what the state holds.
         b->parts[1]->data = Bytes("\x02\x01", 2);
         b->parts.push_back(t.new_block(2, 0x252c, {t.new_raw(-1, "s")}));
         b->parts.push_back(t.new_raw(-1, testing::pt("Varispeed") + Bytes(2, '\0')));
       },
       "Refuse: track 'Kick' has an Elastic Audio plug-in already"},
      {"another name in the second set", [&](Tree& t) { (*set_run(t, 4))[6] = 'X'; },
       "Refuse: a 0x251a of track 'Kick' does not hold its name at +2"},
      {"the byte set already", [&](Tree& t) { (*set_run(t, 0))[2 + 4 + 4 + 22] = 1; },
       "Refuse: track 'Kick': the Elastic Audio byte of its 0x251a is not 0"},
      {"a 0x251a ending at the byte", [&](Tree& t) { set_run(t, 0)->resize(2 + 4 + 4 + 22); },
       "Refuse: a 0x251a of track 'Kick' is too short"},
      {"a set short",
       [&](Tree& t) {
         // Eight entries become seven. There must be two per track, or the second entry of a track
         // could not be found by its index.
         t.find_top_level(0x2519)->parts.erase(t.find_top_level(0x2519)->parts.begin() + 1);
       },
       "Refuse: 0x2519 holds 7 0x251a for 4 tracks"},
      {"a wrong type count", [&](Tree& t) { types(t)->parts[0]->data = testing::le32(4); },
       "Refuse: 0x1018 does not count its 0x1017"},
      {"a run among the types", [&](Tree& t) { types(t)->parts.push_back(t.new_raw(-1, "x")); },
       "Refuse: 0x1018 does not count its 0x1017"},
      {"a type not beginning 04", [&](Tree& t) { types(t)->parts[1]->parts[0]->data[0] = 3; },
       "Refuse: a 0x1017 does not begin 04"},
      // An empty run is no part once written: the 0x1017 holds nothing.
      {"an empty 0x1017", [&](Tree& t) { types(t)->parts[1]->parts[0]->data.clear(); },
       "Refuse: 0x1017: part 0 is not a raw run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes in = testing::stored_after(elastic_session(), c.edit);
    std::vector<std::string> lines;
    EXPECT_EQ(failure_of([&] {
                setelastic::set_elastic(in, {{"Kick", "Varispeed", true}}, lines);
              }),
              c.failure);
  }
}

TEST(setelastic, strips_not_asked_for_are_not_looked_at) {
  // Vox's strip has a block after its 0x200b run: the edit never reads it, and the read-back
  // takes it for a plug-in named "?" without failing.
  const Bytes in = testing::stored_after(elastic_session(), [](Tree& t) {
    std::vector<NameListEntry> entries;
    std::vector<Node*> strips;
    sessread::track_table(t, entries, strips);
    // strips[1] is Vox. A lone block after the run of Kick's 0x200b, the track asked for, is
    // refused in the cases above.
    ptxtree::children_with_id(*strips[1], 0x200b)[0]->parts.push_back(t.new_block(1, 0x2038, {}));
  });
  std::vector<std::string> lines;
  const Bytes out = setelastic::set_elastic(in, {{"Kick", "Polyphonic", true}}, lines);
  EXPECT_EQ(ReadBack(out).bytes("Kick"), (std::vector<int>{1, 1}));
}

TEST(setelastic, proof_of_in) {
  std::vector<std::string> lines;
  // 30 bytes are enough for the 20-byte header, so this fails at a later check, the xor type.
  EXPECT_EQ(failure_of([&] { setelastic::set_elastic(Bytes(30, '\0'), {}, lines); }),
            "Crash: ptxtree.PtxError: unknown xor type 0x00");
  SessionForm form = elastic_session();
  // Without a value there is no 0x1018 at all. That differs from an empty list, which is accepted,
  // and it is refused even though no request is made.
  form.plugin_types.reset();
  EXPECT_EQ(failure_of([&] { setelastic::set_elastic(testing::session_stored(form), {}, lines); }),
            "Refuse: expected one top-level 0x1018, found 0");
}

}  // namespace
}  // namespace korrin
