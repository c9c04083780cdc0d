// The take decisions for Melodyne and SpectraLayers, the re-labelling of a SpectraLayers
// archive, and the ARA record helpers' bytes.
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/ptx_aralib_records.h"
#include "media/ptx_aralib_takes.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/failure.h"

namespace korrin {
namespace {

using aralib::TakeChain;
using aralib::TakeClip;

// The ARAMOD id sits second in a TakeClip and decides the route: this one selects pooled edits and
// answers with "POOL:" plus the source's path, while kOwn selects the item's own edits and answers
// with the GUID in the third field. Another id, or none, is refused.
constexpr const char* kPooled = "{00000000-0000-0000-0000-000000000001}";
constexpr const char* kOwn = "{00000000-0000-0000-0000-000000000002}";

// The answer of one decision as one text: "true <id> | <path>" or "false <reason>".
using Decide = bool (*)(const TakeClip&, const TakeChain&, std::string_view,
                        const std::map<std::string, std::string>&, std::string&, std::string&,
                        std::string&);
// The reason starts as "left over" so that a decision which leaves it untouched shows up: a true
// answer has to clear it, and a false one with nothing to report has to come back as "false " with
// an empty tail.
std::string answer(Decide decide, const TakeClip& clip, const TakeChain& chain,
                   std::string_view data, const std::map<std::string, std::string>& sources) {
  std::string id;
  std::string path;
  std::string reason = "left over";
  if (decide(clip, chain, data, sources, id, path, reason)) {
    EXPECT_EQ(reason, "");
    return "true " + id + " | " + path;
  }
  return "false " + reason;
}

using testing::failure_of;

TEST(aralib_takes, melodyne) {
  // Keyed by GUID with the path as the value. The answer takes its path, and for pooled edits its
  // id too, from the value's spelling: a clip at c:/audio/VOX.WAV comes back as C:/Audio/Vox.wav.
  const std::map<std::string, std::string> sources = {
      {"{0A1B2C3D-0000-0000-0000-00000000000A}", "C:/Audio/Vox.wav"},
      {"{11111111-2222-3333-4444-555555555555}", "D:/Other/Take 2.WAV"},
      {"{22222222-2222-3333-4444-555555555555}", "guitar.wav"},
  };
  // The false flag says the bypass values that follow are not in use. The decision must then
  // ignore them, as the case with the flag false and the values {"1", "1"} checks.
  const TakeChain melodyne{{"VST3: Melodyne (Celemony)"}, false, {}};
  // This is no real archive, yet the decision accepts it: what gets refused is empty data, so the
  // cases need no valid bytes here.
  const std::string data = "archive";
  struct Case {
    const char* name;
    TakeClip clip;
    TakeChain chain;
    std::string data;
    const char* answer;
  };
  // A chain without the plug-in gives an empty reason, as there is nothing to tell the user, while
  // the plug-in next to another one is a named refusal. With the flag set, a "1" in the first or
  // the second value refuses the take, and both positions share one message.
  const Case cases[] = {
      {"no effect", {"C:/Audio/Vox.wav", kPooled, ""}, {}, data, "false "},
      {"no Melodyne",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST: ReaEQ (Cockos)"}, false, {}},
       data,
       "false "},
      {"another take plug-in",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST3: Melodyne (Celemony)", "VST: ReaEQ (Cockos)"}, false, {}},
       data,
       "false Melodyne with other take plug-ins: not written"},
      {"offline",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST3: Melodyne (Celemony)"}, true, {"0", "1"}},
       data,
       "false Melodyne bypassed or offline: not written"},
      {"bypassed",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST3: Melodyne (Celemony)"}, true, {"1"}},
       data,
       "false Melodyne bypassed or offline: not written"},
      {"bypass values not in use",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST3: Melodyne (Celemony)"}, false, {"1", "1"}},
       data,
       "true POOL:C:/Audio/Vox.wav | C:/Audio/Vox.wav"},
      {"no data",
       {"C:/Audio/Vox.wav", kPooled, ""},
       melodyne,
       "",
       "false Melodyne: the project's own Melodyne data (<ARA com.celemony.ara.chunk.13>) was "
       "not read: not written"},
      {"pooled, same path",
       {"C:/Audio/Vox.wav", kPooled, ""},
       melodyne,
       data,
       "true POOL:C:/Audio/Vox.wav | C:/Audio/Vox.wav"},
      {"pooled, other letter case",
       {"c:/audio/VOX.WAV", kPooled, ""},
       melodyne,
       data,
       "true POOL:C:/Audio/Vox.wav | C:/Audio/Vox.wav"},
      {"pooled, other folder",
       {"E:\\Moved\\take 2.wav", kPooled, ""},
       melodyne,
       data,
       "true POOL:D:/Other/Take 2.WAV | D:/Other/Take 2.WAV"},
      {"pooled, no source",
       {"C:/Audio/Bass.wav", kPooled, ""},
       melodyne,
       data,
       "false Melodyne (pooled edits): the project names no source for this take: not written"},
      {"own edits, lower-case GUID",
       {"C:/x/y.wav", kOwn, "{0a1b2c3d-0000-0000-0000-00000000000a}"},
       melodyne,
       data,
       "true {0a1b2c3d-0000-0000-0000-00000000000a} | C:/Audio/Vox.wav"},
      {"own edits, by the file name",
       {"C:/Music/guitar.wav", kOwn, "{99999999-0000-0000-0000-000000000000}"},
       melodyne,
       data,
       "true {99999999-0000-0000-0000-000000000000} | guitar.wav"},
      {"own edits, file name of another case",
       {"C:/Music/Guitar.wav", kOwn, "{99}"},
       melodyne,
       data,
       "false Melodyne: the project names no source for this take: not written"},
      {"own edits, no source",
       {"", kOwn, "{99}"},
       melodyne,
       data,
       "false Melodyne: the project names no source for this take: not written"},
      {"no ARAMOD",
       {"C:/Audio/Vox.wav", "", ""},
       melodyne,
       data,
       "false Melodyne with no ARAMOD line of the item's own edits: not written"},
      {"another ARAMOD",
       {"C:/Audio/Vox.wav", "{00000000-0000-0000-0000-000000000003}", ""},
       melodyne,
       data,
       "false Melodyne with no ARAMOD line of the item's own edits: not written"},
  };
  // The table expects pooled edits to be on, which is the behaviour with the variable unset. A
  // value inherited from the shell would turn the pooled cases into refusals.
  unsetenv("FALTRIX_ARAPOOL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(aralib::melodyne_take, c.clip, c.chain, c.data, sources), c.answer);
  }

  // Pooled edits can be switched off; the item's own edits cannot.
  setenv("FALTRIX_ARAPOOL", "0", 1);
  // The same clip gave a true answer in the table, so the variable alone makes the difference
  // here, and the refusal has a text of its own.
  EXPECT_EQ(
      answer(aralib::melodyne_take, {"C:/Audio/Vox.wav", kPooled, ""}, melodyne, data, sources),
      "false Melodyne with its edits pooled for every item of the file (REAPER's pooled "
      "edits): not written");
  // The clip's path is empty, so only the GUID can lead to guitar.wav. With the variable still
  // "0", this shows that the switch does not reach the item's own edits.
  EXPECT_EQ(answer(aralib::melodyne_take, {"", kOwn, "{22222222-2222-3333-4444-555555555555}"},
                   melodyne, data, sources),
            "true {22222222-2222-3333-4444-555555555555} | guitar.wav");
  // The switch is compared as text and not as a number: "00" leaves pooled edits on, where "0"
  // turns them off.
  setenv("FALTRIX_ARAPOOL", "00", 1);
  EXPECT_EQ(
      answer(aralib::melodyne_take, {"C:/Audio/Vox.wav", kPooled, ""}, melodyne, data, sources),
      "true POOL:C:/Audio/Vox.wav | C:/Audio/Vox.wav");
  // The environment belongs to the whole process, so a value left behind would reach the tests
  // that run after this one.
  unsetenv("FALTRIX_ARAPOOL");
}

// A SpectraLayers archive for the source name, with the bytes that follow the name.
Bytes archive(std::string_view name, std::string_view rest) {
  // Field offsets used by the tests below: the header fills bytes 0 to 55, eight zero bytes
  // follow, the payload length is at 64, the name length at 72 and the name at 80.
  Bytes out = aralib::spectralayers_header();
  out += Bytes(8, '\0');
  // The payload length counts the name's length field too, hence the 8. For "a.wav" and six more
  // bytes it is 8 + 5 + 6 = 19, which equals the archive's 91 bytes less 0x48.
  out += compat::pack_u64_be(8 + name.size() + rest.size());
  out += compat::pack_u64_be(name.size());
  out += name;
  out += rest;
  return out;
}

// Unlike the other decision, this one has no route for the item's own edits, so kOwn is refused
// even though the path matches a source. A chain with no effect also gets a spoken refusal here
// and not an empty reason.
TEST(aralib_takes, spectralayers) {
  // The path is the key in this map, not the value as in the test above. The "x" and "y" do not
  // appear in the answers, which carry the key's spelling.
  const std::map<std::string, std::string> sources = {{"C:/Audio/Vox.wav", "x"},
                                                      {"C:/Audio/Bass.wav", "y"}};
  const TakeChain spectra{{"VST3: SpectraLayers (Steinberg Media Technologies)"}, false, {}};
  const Bytes data = archive("Vox.wav", "payload");
  struct Case {
    const char* name;
    TakeClip clip;
    TakeChain chain;
    std::string data;
    const char* answer;
  };
  // The lookup needs the whole path apart from letter case: c:/audio/vox.WAV matches, but
  // C:/Other/Vox.wav does not, although its file name is the same. The first 79 bytes of the
  // archive stop one short of the name at 80 and count as holding no edits. In the offline case a
  // value of "2" refuses as well as a "1" would.
  const Case cases[] = {
      {"no effect",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {},
       data,
       "false SpectraLayers with other take plug-ins: not written"},
      {"two effects",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST3: SpectraLayers (Steinberg Media Technologies)", "JS: gain"}, false, {}},
       data,
       "false SpectraLayers with other take plug-ins: not written"},
      {"offline",
       {"C:/Audio/Vox.wav", kPooled, ""},
       {{"VST3: SpectraLayers (Steinberg Media Technologies)"}, true, {"0", "2"}},
       data,
       "false SpectraLayers bypassed or offline: not written"},
      {"no data",
       {"C:/Audio/Vox.wav", kPooled, ""},
       spectra,
       "",
       "false SpectraLayers: the project's own SpectraLayers data (<ARA "
       "com.Steinberg.SpectraLayers...>) was not read: not written"},
      {"the empty header",
       {"C:/Audio/Vox.wav", kPooled, ""},
       spectra,
       data.substr(0, 79),
       "false SpectraLayers with no edits (its archive is the empty header, ARAX_ctl): not "
       "written"},
      {"pooled",
       {"c:/audio/vox.WAV", kPooled, ""},
       spectra,
       data,
       "true POOL:C:/Audio/Vox.wav | C:/Audio/Vox.wav"},
      {"pooled, no source",
       {"C:/Other/Vox.wav", kPooled, ""},
       spectra,
       data,
       "false SpectraLayers: the project names no source for this take: not written"},
      {"own edits",
       {"C:/Audio/Vox.wav", kOwn, "{1}"},
       spectra,
       data,
       "false SpectraLayers with no pooled ARAMOD line: not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(aralib::spectralayers_take, c.clip, c.chain, c.data, sources), c.answer);
  }
}

// Replacing the name means rewriting two length fields as well, so the function checks the old
// archive field by field first. The order of those checks decides which message a damaged archive
// gets.
TEST(aralib_takes, spectralayers_archive) {
  const Bytes five = archive("a.wav", "\x01\x02rest");
  const Bytes eleven = aralib::spectralayers_archive(five, "a.wav", "Audio 1.wav");
  // The new name is 11 bytes long and the old one 5, so the archive grows by 6. The bytes after
  // the name must come through unchanged.
  EXPECT_EQ(eleven.size(), five.size() + 6);
  EXPECT_EQ(eleven, archive("Audio 1.wav", "\x01\x02rest"));
  // The two rewritten lengths side by side: 8 + 11 + 6 = 25 is 0x19 for the payload, and the
  // name's own 11 is 0x0b.
  EXPECT_EQ(compat::hex(eleven.substr(64, 16)), "0000000000000019000000000000000b");
  // Going back to the old name must restore the first archive byte for byte, so nothing outside
  // the name and its two lengths may change on the way.
  EXPECT_EQ(aralib::spectralayers_archive(eleven, "Audio 1.wav", "a.wav"), five);

  Bytes nonzero = five;
  // Byte 60 lies in the zero field between header and payload length. A value there is reported
  // with the payload length's message.
  nonzero[60] = 1;
  Bytes long_payload = five;
  // Byte 71 is the lowest byte of the big-endian payload length, so 19 becomes 20 while 19 bytes
  // still follow offset 0x48.
  long_payload[71] = static_cast<char>(long_payload[71] + 1);
  Bytes no_name = archive("", "rest");
  Bytes huge_name = five;
  huge_name[78] = 0x10;  // 4096 + 5
  // With nothing after the name the archive is 85 bytes and the name ends exactly at its end.
  // Raising the name length from 5 to 6 leaves the payload length right, so the refusal has to
  // come from the name. The case passes a six-character old name to agree with the false length.
  Bytes beyond = archive("a.wav", "");
  beyond[79] = 6;
  Bytes bad_header = five;
  bad_header[7] = 2;
  struct Case {
    const char* name;
    Bytes archive;
    const char* old_name;
    const char* message;
  };
  // The cuts sit on the edges of the checks: 55 bytes is one less than the header, and 79 bytes
  // leaves 15 of the 16 that the two lengths take up from offset 64. An empty name is refused even
  // when the old name is empty too. The last case shows the quoting of the name: an apostrophe
  // inside switches to double quotes, and a newline is written as \n.
  const Case cases[] = {
      {"short", five.substr(0, 55), "a.wav",
       "Refuse: SpectraLayers' archive does not begin with the 56-byte header measured"},
      {"another header", bad_header, "a.wav",
       "Refuse: SpectraLayers' archive does not begin with the 56-byte header measured"},
      {"the empty header", five.substr(0, 79), "a.wav",
       "Refuse: struct.error: unpack requires a buffer of 16 bytes"},
      {"bytes 56 to 63", nonzero, "a.wav",
       "Refuse: SpectraLayers' archive: its payload length is not its length - 0x48"},
      {"payload length", long_payload, "a.wav",
       "Refuse: SpectraLayers' archive: its payload length is not its length - 0x48"},
      {"cut archive", five.substr(0, five.size() - 1), "a.wav",
       "Refuse: SpectraLayers' archive: its payload length is not its length - 0x48"},
      {"no name", no_name, "",
       "Refuse: SpectraLayers' archive does not begin with the source's name ''"},
      {"name over 4095", huge_name, "a.wav",
       "Refuse: SpectraLayers' archive does not begin with the source's name 'a.wav'"},
      {"name past the end", beyond, "a.wav?",
       "Refuse: SpectraLayers' archive does not begin with the source's name 'a.wav?'"},
      {"another name", five, "b.wav",
       "Refuse: SpectraLayers' archive does not begin with the source's name 'b.wav'"},
      {"a longer old name", five, "a.wav2",
       "Refuse: SpectraLayers' archive does not begin with the source's name 'a.wav2'"},
      {"name shown as repr", five, "n\xc3\xa9'\n",
       "Refuse: SpectraLayers' archive does not begin with the source's name \"n\xc3\xa9'\\n\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { aralib::spectralayers_archive(c.archive, c.old_name, "new.wav"); }),
              c.message);
  }
}

// Two channels are what splits a name into a left and a right one. One channel and six both keep
// the name whole under an empty label.
TEST(aralib_takes, lr_names) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(aralib::ara_lr_names("x", 2), (Pairs{{"L", "x.L"}, {"R", "x.R"}}));
  EXPECT_EQ(aralib::ara_lr_names("x", 1), (Pairs{{"", "x"}}));
  EXPECT_EQ(aralib::ara_lr_names("x", 6), (Pairs{{"", "x"}}));
}

TEST(aralib_records, bytes) {
  EXPECT_EQ(aralib::ara_pair_key("", ""), Bytes(1, '\0'));
  // The explicit length of 5 is needed because the literal holds a zero byte, where a plain C
  // string would end. That byte separates the halves, so "ab" with "cd" cannot be confused with
  // "abc" and "d".
  EXPECT_EQ(aralib::ara_pair_key("ab", "cd"), Bytes("ab\0cd", 5));

  const char* guid = "0123abcd-45EF-6789-aBcD-0123456789ef";
  // The bytes come out in the order the digits are written, with no swapping of the first three
  // groups, and the letter case of the digits does not matter.
  EXPECT_EQ(compat::hex(aralib::ara_guid_bytes(guid)), "0123abcd45ef6789abcd0123456789ef");
  EXPECT_EQ(aralib::ara_guid_bytes("0123ABCD-45EF-6789-ABCD-0123456789EF"),
            aralib::ara_guid_bytes(guid));
  EXPECT_EQ(aralib::ara_guid_bytes(""), "");
  EXPECT_EQ(aralib::ara_guid_bytes("a"), "");
  EXPECT_EQ(aralib::ara_guid_bytes("-"), "");
  // Hyphens are dropped and digits taken in pairs, so the single "c" at the end is left out. By
  // the same rule "a" and "-" give no bytes.
  EXPECT_EQ(compat::hex(aralib::ara_guid_bytes("ab-c")), "ab");

  // The fourth field is the length of the zlib stream behind it. Even empty input makes a stream
  // of eight bytes, so it reads 08000000 and not zero.
  EXPECT_EQ(compat::hex(aralib::melodyne_blob("")),
            "474e424b56416900"  // "GNBKVAi" and a zero byte
            "06000000"
            "01000000"
            "08000000"
            "78da030000000001");
  const Bytes blob = aralib::melodyne_blob("Melodyne's archive data");
  // The length sits at offset 16 and the stream starts at 20, so the two must add up to the blob's
  // size. The text is checked by unpacking it, which leaves the compressed bytes themselves free.
  EXPECT_EQ(compat::struct_unpack_u32_le(blob, 16), blob.size() - 20);
  EXPECT_EQ(compat::zlib_decompress(blob.substr(20)), "Melodyne's archive data");

  // Seven big-endian 64-bit words make the 56 bytes that spectralayers_archive compares before it
  // reads anything else.
  EXPECT_EQ(compat::hex(aralib::spectralayers_header()),
            "0000000000000001"
            "0000000000000040"
            "0000000000000008"
            "0000000000000001"
            "0000000000000001"
            "0000000000000008"
            "0000000000000002");
}

// A small tree made by hand: raws and blocks owned by one tree.
struct Hand {
  Tree tree;
  Node* raw(std::string_view bytes) { return tree.new_raw(-1, bytes); }
  Node* block(std::int32_t ctype, const Parts& parts = {}) {
    return tree.new_block(1, ctype, parts);
  }
  // A clip record whose first 0x2628 holds the run.
  Node* clip(std::string_view run) {
    // The raw before the first 0x2628 and the raw after the run are there to be passed over: the
    // search has to find the first 0x2628 among the parts and read the first part inside it.
    return block(0x2629,
                 {raw("xx"), block(0x2628, {raw(run), raw("tail")}), block(0x2628, {raw(run)})});
  }
};

// A run as clips_named reads it: a 32-bit little-endian length and then the name's bytes.
Bytes named(std::string_view name) {
  return compat::pack_u32_le(static_cast<std::uint32_t>(name.size())) + Bytes(name);
}

TEST(aralib_records, clips_named) {
  Hand h;
  Node* first = h.clip(named("Vox"));
  Node* deep = h.clip(named("Vox"));
  Node* other = h.clip(named("Voxel"));
  Node* cut = h.clip(compat::pack_u32_le(8) + "Voxel");  // longer than its run
  Node* short_run = h.clip("Vox");                       // three bytes name nothing
  // Two records without a readable name: here the first part inside the 0x2628 is a block and not
  // bytes, and the next one has no 0x2628. Both must be skipped without a failure.
  Node* by_block = h.block(0x2629, {h.block(0x2628, {h.block(0x10)})});
  Node* no_name = h.block(0x2629, {h.raw("Vox")});
  // One clip lies two blocks deep and a loose raw stands at the top level, so the walk has to go
  // down into blocks and step over raws.
  h.tree.parts = {h.raw("header"), h.block(0x1000, {first, h.block(0x1001, {deep})}),
                  other,           cut,
                  short_run,       by_block,
                  no_name};
  // The matches come back in tree order, and the name must be equal as a whole: "Voxel" begins
  // with "Vox" but is not listed.
  EXPECT_EQ(aralib::clips_named(h.tree, "Vox"), (std::vector<Node*>{first, deep}));
  // The cut record states 8 bytes and holds 5, and it is read as the five that are there.
  EXPECT_EQ(aralib::clips_named(h.tree, "Voxel"), (std::vector<Node*>{other, cut}));
  // Eight characters agree with the cut record's stated length, but not with its bytes. Zeros in
  // place of the three absent bytes do not match in the next check either.
  EXPECT_TRUE(aralib::clips_named(h.tree, "Voxel123").empty());
  EXPECT_TRUE(aralib::clips_named(h.tree, std::string_view("Voxel\0\0\0", 8)).empty());
  EXPECT_TRUE(aralib::clips_named(h.tree, "").empty());

  // An empty first 0x2628 is an internal error.
  h.tree.parts.push_back(
      h.block(0x2629, {h.block(0x2628), h.block(0x2628, {h.raw(named("Vox"))})}));
  // The second 0x2628 of the added record does carry the name, but it is not used as a fallback.
  // The matches found earlier in the tree do not prevent the failure.
  EXPECT_EQ(failure_of([&] { aralib::clips_named(h.tree, "Vox"); }),
            "Crash: IndexError: list index out of range");
}

}  // namespace
}  // namespace korrin
