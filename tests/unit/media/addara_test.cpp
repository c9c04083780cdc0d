// The ARA records step: ids, the plan of sources and modifications, the files of "ARA Data",
// the document chain, the type list, the clips and the tracks, and every refusal.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "media/ptx_addara.h"
#include "media/ptx_aralib.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "support/ara_forms.h"
#include "support/session_builder.h"

namespace korrin {
namespace {

using mm2ptx::AraItem;
using testing::failure_of;

// ---------------------------------------------------------------------------------------------
// Reading the written session.

struct Written {
  Tree tree;
  // Parses the written bytes again, so the checks below see what a reader of the file would get
  // and not the writer's own tree.
  explicit Written(const Bytes& out) {
    Bytes plain;
    ptxtree::load_or_raise(tree, out, plain);
  }
  Node* top(std::int32_t ctype) const { return tree.find_top_level(ctype); }
  // Finds blocks at any depth, where top() looks only at the top level. They come in the order of
  // the session, which the checks that index settings by track count on.
  std::vector<Node*> all(std::int32_t ctype) const {
    std::vector<Node*> out;
    for (Node* part : tree.parts)
      if (part->is_block())
        for (Node* b : ptxtree::walk(*part))
          if (b->ctype == ctype) out.push_back(b);
    return out;
  }
  // The clip of that name (its first 0x2628 names it).
  Node* clip(std::string_view name) const {
    // Each clip block must have a 0x2628 child whose first part is a run beginning with the name,
    // since front() and parts[0] are taken unchecked. A name that no clip has gives null.
    for (Node* c : all(0x2629)) {
      const Bytes& run = ptxtree::children_with_id(*c, 0x2628).front()->parts[0]->data;
      if (ptxtree::read_pt_string(run, 0).text == name) return c;
    }
    return nullptr;
  }
};

// Content ids of a block's parts ("-" for a run), as ptxtree::shape_text gives them.
std::string shape(const Node* block) { return ptxtree::shape_text(*block); }

// The session holds an id as 16 raw bytes, so the 36 characters of the text are brought to the 32
// hex digits that compat::hex gives for those bytes.
std::string uuid_hex(std::string_view id) {
  std::string out;
  for (char c : id)
    if (c != '-') out += c;
  return out;
}

// The first four arguments are all strings, so a mixed-up order still compiles: track, clip,
// modification, source. The last field is left 0, while the SpectraLayers tests spell out the
// whole item and set it to 1.
AraItem item(std::string track, std::string clip, std::string modification, std::string source,
             std::int32_t width = 1, std::uint32_t line = 10) {
  return AraItem{std::move(track),
                 std::move(clip),
                 std::move(modification),
                 std::move(source),
                 width,
                 line,
                 0};
}

struct Result {
  Bytes out;
  std::vector<AraFileEntry> files;
  std::vector<std::string> notes;
  mm2ptx::AraIds ids;
};

// Runs the step where it is expected to succeed. The fixed seed makes the ids the same each time,
// which lets the tests compare ids and file names exactly.
Result run(const Bytes& in, std::string_view archive, const std::vector<AraItem>& items,
           bool spectralayers = false) {
  Result r;
  r.ids.seed = 0xcbf29ce484222325;
  // If the step throws, the assignment never happens and r.out stays empty. The failure is
  // recorded with EXPECT because ASSERT can't be used in a function that returns a value.
  const std::string failure = failure_of(
      [&] { r.out = addara::add_ara(in, archive, items, r.ids, r.files, r.notes, spectralayers); });
  EXPECT_EQ(failure, "no failure");
  return r;
}

TEST(addara, ids_are_version_4_uuids_from_the_seed_and_the_count) {
  mm2ptx::AraIds ids;
  ids.seed = 0xcbf29ce484222325;
  EXPECT_EQ(ids.new_id(), "274545b5-0713-4c08-bc7e-4db50703a608");
  const std::string second = ids.new_id();
  EXPECT_EQ(ids.count, 2u);
  EXPECT_EQ(ids.ids, (std::vector<std::string>{"274545b5-0713-4c08-bc7e-4db50703a608", second}));
  EXPECT_NE(second, ids.ids.front());
  // Eight digits, a dash, four digits and a dash come first, so index 14 is the first digit of the
  // third group.
  EXPECT_EQ(second[14], '4');  // the version nibble
  mm2ptx::AraIds other;
  // With the same count but another seed the first id differs, so ids depend on both.
  other.seed = 1;
  EXPECT_NE(other.new_id(), ids.ids.front());
}

// A Melodyne write of a mono and a stereo track: two sources, one of them with two
// modifications, and a second item of one clip.
TEST(addara, a_melodyne_write_of_mono_and_stereo_items) {
  const testing::SessionForm form = testing::ara_tracks({{"Vox", 1}, {"Keys", 2}, {"Bass", 1}});
  const Bytes in = testing::ara_session(form);
  // Each modification gives the index of its source: MOD-V and MOD-B belong to SRC-V, MOD-K to
  // SRC-K. No item uses the source "unused", so its record must come through with its name as it
  // was.
  const testing::AraArchiveForm archive_form = testing::melodyne_form(
      {"SRC-V", "SRC-K", "unused"}, {{0, "MOD-V"}, {1, "MOD-K"}, {0, "MOD-B"}});
  const Bytes archive = testing::melodyne_file(testing::raw_archive(archive_form));
  // The third item repeats the clip and the modification of the first from another line. It must
  // add nothing: no id, no file and no second note for Vox-01. The stereo item stands for two
  // clips, Keys-01.L and Keys-01.R.
  const std::vector<AraItem> items = {
      item("Vox", "Vox-01", "MOD-V", "SRC-V"),
      item("Keys", "Keys-01", "MOD-K", "SRC-K", 2),
      item("Vox", "Vox-01", "MOD-V", "SRC-V", 1, 30),
      item("Bass", "Bass-01", "MOD-B", "SRC-V"),
  };
  Result r = run(in, archive, items);

  // Ids: sources, modifications, then the as_, am_ and ds_ names.
  ASSERT_EQ(r.ids.ids.size(), 11u);
  const std::vector<std::string>& id = r.ids.ids;
  EXPECT_EQ(id[0], "274545b5-0713-4c08-bc7e-4db50703a608");
  // The expected file is the same archive with only the names replaced. The sources sit at records
  // 0, 2 and 4 and the modifications at 6, 8 and 10; record 4 is the unused source and is left
  // alone.
  testing::AraArchiveForm renamed = archive_form;
  renamed.records[0].part_two = testing::string_part_two(id[0]);   // SRC-V
  renamed.records[2].part_two = testing::string_part_two(id[1]);   // SRC-K
  renamed.records[6].part_two = testing::string_part_two(id[2]);   // MOD-V
  renamed.records[8].part_two = testing::string_part_two(id[3]);   // MOD-K
  renamed.records[10].part_two = testing::string_part_two(id[4]);  // MOD-B
  const Bytes file = testing::melodyne_file(testing::raw_archive(renamed));
  std::vector<std::string> names;
  for (const AraFileEntry& f : r.files) {
    names.push_back(f.first);
    // All six files hold the same bytes, the whole renamed archive, and differ only in name.
    EXPECT_EQ(f.second, file) << f.first;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"as_" + id[0] + "_" + id[5], "as_" + id[1] + "_" + id[6],
                                      "am_" + id[2] + "_" + id[7], "am_" + id[3] + "_" + id[8],
                                      "am_" + id[4] + "_" + id[9], "ds_" + id[10]}));

  // Clips are listed in the order of the items, a stereo one as two halves, but tracks by name:
  // Bass, Keys, Vox. The type count goes from 1 to 3 for the two plain types and to 4 for the
  // stereo one, which is added because Keys is stereo.
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "ARA Data\\Melodyne: REAPER's archive (" + std::to_string(file.size()) +
                             " bytes; 5 persistent id(s) renamed) under 6 name(s)",
                         "0x4820: 2 source(s), 3 modification(s), the ds_ file",
                         "plug-in types: Melodyne's 2 appended (1 -> 3)",
                         "plug-in types: Melodyne's stereo one appended (3 -> 4)",
                         "clip 'Vox-01': Melodyne's modification " + id[2],
                         "clip 'Keys-01.L': Melodyne's modification " + id[3],
                         "clip 'Keys-01.R': Melodyne's modification " + id[3],
                         "clip 'Bass-01': Melodyne's modification " + id[4],
                         "track 'Bass': Melodyne on the track (its ARA setting)",
                         "track 'Keys': Melodyne on the track (its ARA setting)",
                         "track 'Vox': Melodyne on the track (its ARA setting)",
                     }));

  const Written w(r.out);
  // The document: count 1 and the chain with one 0x480b per source.
  const Node* document = w.top(0x4820);
  EXPECT_EQ(shape(document), "-,480c,");
  // The holder's run stays 24 bytes long: the first 20 are kept as they were and the last 4 become
  // the count of documents.
  EXPECT_EQ(document->parts[0]->data, Bytes(20, '\x07') + compat::pack_u32_le(1));
  const Node* chain = document->parts[1];
  EXPECT_EQ(shape(chain), "-,4807,-,480b,480b,-,");
  // Sixteen hex digits are 8 bytes, so this skips to the count of sources, 2, in little-endian
  // order.
  EXPECT_EQ(compat::hex(chain->parts[2]->data).substr(16), "02000000");
  EXPECT_EQ(chain->parts.back()->data, pack_pt_string("ds_" + id[10]));
  const Node* vox = chain->parts[3];
  EXPECT_EQ(shape(vox), "-,480a,480a,");
  // A source's run is its id, its as_ file name and the count of its modifications, which must
  // equal the 0x480a blocks after it: two here, for MOD-V and MOD-B.
  EXPECT_EQ(compat::hex(vox->parts[0]->data),
            uuid_hex(id[0]) + compat::hex(pack_pt_string(names[0])) + "02000000");
  // In names the as_ files are 0 and 1, the am_ files 2 to 4 and the ds_ file 5, so a modification
  // has the same index in names as in id.
  EXPECT_EQ(compat::hex(vox->parts[1]->parts[0]->data),
            uuid_hex(id[2]) + compat::hex(pack_pt_string(names[2])));
  EXPECT_EQ(compat::hex(vox->parts[2]->parts[0]->data),
            uuid_hex(id[4]) + compat::hex(pack_pt_string(names[4])));
  const Node* keys = chain->parts[4];
  EXPECT_EQ(shape(keys), "-,480a,");
  EXPECT_EQ(compat::hex(keys->parts[1]->parts[0]->data),
            uuid_hex(id[3]) + compat::hex(pack_pt_string(names[3])));

  // The type list: the two types and the stereo one.
  const Node* types = w.top(0x1018);
  EXPECT_EQ(shape(types), "-,1017,1017,1017,1017,");
  // Only the 4 count bytes change; what follows them in the run is kept.
  EXPECT_EQ(types->parts[0]->data, compat::pack_u32_le(4) + "rest");

  // The clips: the modification's id in the run, the right half keeping the last 8 bytes.
  const Node* mono = w.clip("Vox-01");
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(shape(mono), "2628,-,4403,-,4807,");
  const Bytes& mono_run = mono->parts[3]->data;
  // The run a clip must have before the write is 104 bytes long. The write adds 17: the 16 bytes
  // of the id and one more marker byte.
  EXPECT_EQ(mono_run.size(), 121u);
  // Marker, id and marker take 1 + 16 + 1 = 18 bytes, and the text checked next starts right after
  // them.
  EXPECT_EQ(compat::hex(mono_run.substr(0, 18)), "01" + uuid_hex(id[2]) + "01");
  EXPECT_EQ(mono_run.substr(18, 10), "ab MdChunk");
  const Node* right = w.clip("Keys-01.R");
  const Bytes& right_run = right->parts[3]->data;
  // The right half's run is much shorter than the left's: 18 bytes of markers and id, 2 zero bytes
  // and the 8 kept ones make 28, against 121.
  EXPECT_EQ(compat::hex(right_run), "01" + uuid_hex(id[3]) + "01" + "0000" + "6061626364656667");
  EXPECT_EQ(w.clip("Keys-01.L")->parts[3]->data.size(), 121u);
  // The description blocks: entry 1 on a whole clip, entry 5 on each half.
  Tree t;
  // Blocks are compared in serialized form, so nested parts count as well. The false asks for
  // Melodyne's set of templates; the SpectraLayers test passes true for its own.
  auto entry = [&](std::size_t n) {
    return ptxtree::serialize_block(*t.melodyne_template(n, false));
  };
  EXPECT_EQ(ptxtree::serialize_block(*w.clip("Bass-01")->parts[4]), entry(1));
  EXPECT_EQ(ptxtree::serialize_block(*w.clip("Vox-01")->parts[4]), entry(1));
  EXPECT_EQ(ptxtree::serialize_block(*right->parts[4]), entry(5));
  EXPECT_EQ(ptxtree::serialize_block(*w.clip("Keys-01.L")->parts[4]), entry(5));
  // Part 0 is the run with the count, so part 4 is the fourth type, the stereo one added last.
  EXPECT_EQ(ptxtree::serialize_block(*types->parts[4]), entry(6));

  // The tracks: the setting's last byte 1 and its block, the 28-byte run zeroed.
  for (const Node* setting : w.all(0x200b)) {
    EXPECT_EQ(shape(setting), "-,4807,");
    // The run ended in 0 before the write, which the step insists on; only that byte turns to 1.
    EXPECT_EQ(setting->parts[0]->data, Bytes("set\x02\x01", 5));
  }
  for (const Node* runs : w.all(0x2104)) EXPECT_EQ(runs->parts[2]->data, Bytes(28, '\0'));
  const auto settings = w.all(0x200b);
  // The settings come in track order: Vox, Keys, Bass. The size is asserted first because the
  // lines below index the list.
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(ptxtree::serialize_block(*settings[0]->parts[1]), entry(2));  // Vox: mono
  // A stereo track gets the same description block as the halves of a stereo clip, entry 5, while
  // a mono track has one of its own, entry 2.
  EXPECT_EQ(ptxtree::serialize_block(*settings[1]->parts[1]), entry(5));  // Keys: stereo
}

TEST(addara, a_spectralayers_write_of_one_mono_item) {
  const Bytes in = testing::ara_session(testing::ara_tracks({{"Vox", 1}}));
  Bytes header;
  // Seven numbers of 8 bytes, big-endian, make the 56-byte header that the step asks of a
  // SpectraLayers archive. Each is written as a zero upper half and the value as the lower half.
  for (std::uint64_t v : {1, 64, 8, 1, 1, 8, 2})
    header += compat::struct_pack_u32_be(0) + compat::struct_pack_u32_be(v);
  auto be64 = [](std::uint64_t v) {
    return compat::struct_pack_u32_be(v >> 32) + compat::struct_pack_u32_be(v & 0xffffffff);
  };
  const std::string name = "/x/voice.wav";
  // The second number counts all that follows it: its own 8-byte name length, the name and the 5
  // bytes of "edits". For the 12-character path that is 8 + 12 + 5 = 25.
  const Bytes archive =
      header + be64(0) + be64(8 + name.size() + 5) + be64(name.size()) + name + "edits";
  Result r = run(in, archive, {{"Vox", "Vox-01", "POOL:" + name, name, 1, 12, 1}}, true);
  const std::vector<std::string>& id = r.ids.ids;
  // One source, one modification and the as_, am_ and ds_ names, in the same order as in a
  // Melodyne write.
  ASSERT_EQ(id.size(), 5u);
  ASSERT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files[0].first, "as_" + id[0] + "_" + id[2]);
  // Unlike Melodyne's files, these differ: the as_ and ds_ files hold the header alone, and only
  // the am_ file carries the edits.
  EXPECT_EQ(r.files[0].second, header);
  EXPECT_EQ(r.files[1].first, "am_" + id[1] + "_" + id[3]);
  // The 36-character id takes the place of the path, so both lengths have to follow: the outer one
  // goes from 25 to 8 + 36 + 5 = 49. A length left as it was would no longer match the data.
  EXPECT_EQ(r.files[1].second, header + be64(0) + be64(8 + 36 + 5) + be64(36) + id[1] + "edits");
  EXPECT_EQ(r.files[2].first, "ds_" + id[4]);
  EXPECT_EQ(r.files[2].second, header);
  EXPECT_EQ(r.notes,
            (std::vector<std::string>{"ARA Data\\SpectraLayers: REAPER's archive (" +
                                          std::to_string(archive.size()) +
                                          " bytes; 1 persistent id(s) renamed) under 3 name(s)",
                                      "0x4820: 1 source(s), 1 modification(s), the ds_ file",
                                      "plug-in types: Melodyne's 2 appended (1 -> 3)",
                                      "clip 'Vox-01': Melodyne's modification " + id[1],
                                      "track 'Vox': Melodyne on the track (its ARA setting)"}));
  const Written w(r.out);
  // Three types, not four: the stereo type is not added for a mono item.
  EXPECT_EQ(shape(w.top(0x1018)), "-,1017,1017,1017,");
  // The maker's own template blocks.
  Tree t;
  EXPECT_EQ(ptxtree::serialize_block(*w.top(0x4820)->parts[1]->parts[1]),
            ptxtree::serialize_block(*t.melodyne_template(0, true)->parts[1]));
  EXPECT_EQ(ptxtree::serialize_block(*w.clip("Vox-01")->parts[4]),
            ptxtree::serialize_block(*t.melodyne_template(1, true)));
}

// The expected texts are compared whole. They begin with "Refuse" where the step turns the input
// down by a rule of its own, and with "Crash" where reading or unpacking the data fails.
TEST(addara, the_steps_refusals) {
  const testing::SessionForm form = testing::ara_tracks({{"Vox", 1}, {"Keys", 2}});
  const Bytes in = testing::ara_session(form);
  const Bytes archive = testing::melodyne_file(
      testing::raw_archive(testing::melodyne_form({"S", "T"}, {{0, "M"}, {1, "N"}})));
  // An item that fits the session and the archive, so in the cases that use it the failure comes
  // from the changed session or archive.
  const std::vector<AraItem> one = {item("Vox", "Vox-01", "M", "S")};
  auto changed = [&](const std::function<void(Tree&)>& change) {
    return testing::ara_session_changed(form, change);
  };
  auto top = [](Tree& t, std::int32_t ctype) { return t.find_top_level(ctype); };
  // Searches at every depth, as clips and track settings are not top-level blocks. The result is
  // null when the type is absent, and the changes below use it unchecked, so the form must hold
  // such a block. The cast gives both returns one type, which the lambda's deduced result needs.
  auto first = [](Tree& t, std::int32_t ctype) {
    std::vector<BlockPath> blocks;
    t.block_list(blocks);
    for (const BlockPath& b : blocks)
      if (b.block->ctype == ctype) return b.block;
    return static_cast<Node*>(nullptr);
  };
  struct Case {
    const char* name;
    Bytes in;
    Bytes archive;
    std::vector<AraItem> items;
    bool spectralayers;
    const char* failure;
  };
  // Some inputs are small edits. "POOL:M" and "M" collide because the prefix does not count as
  // part of the name. Byte 20 of the 0x4820 run is the low byte of its count, and byte 0 of the
  // type list's run that of its count, giving 2 for one entry. "xyz" is framed as a 3-byte stream
  // but has no zlib header. The \xff in "gone\xff" is not valid UTF-8 and is reported as U+FFFD.
  // Resizing a second 0x2104 run to 28 bytes leaves no single one to zero.
  const std::vector<Case> cases = {
      {"no item", in, archive, {}, false, "Refuse: no Melodyne item"},
      {"no SpectraLayers item", in, archive, {}, true, "Refuse: no SpectraLayers item"},
      {"a clip with two modifications",
       in,
       archive,
       {item("Vox", "Vox-01", "M", "S"), item("Vox", "Vox-01", "N", "S")},
       false,
       "Refuse: clip 'Vox-01' carries two modifications"},
      {"a pooled and an own modification of one name",
       in,
       archive,
       {item("Vox", "Vox-01", "POOL:M", "S"), item("Keys", "Keys-01", "M", "T", 2)},
       false,
       "Refuse: two modifications of one name"},
      {"an archive that is no Melodyne archive file", in, "GNBKVAi" + Bytes(12, '\0'), one, false,
       "Refuse: REAPER's ARA archive does not begin GNBKVAi"},
      {"a damaged stream", in,
       "GNBKVAi" + Bytes(1, '\0') + compat::pack_u32_le(6) + compat::pack_u32_le(1) +
           compat::pack_u32_le(3) + "xyz",
       one, false, "Crash: zlib.error: Error -3 while decompressing data: incorrect header check"},
      {"ids the archive does not name",
       in,
       archive,
       {item("Vox", "Vox-01", "nope", "S"), item("Keys", "Keys-01", "N", "gone\xff", 2)},
       false,
       "Refuse: REAPER's ARA archive does not name 'src' gone\xef\xbf\xbd, 'mod' nope"},
      {"SpectraLayers with a stereo item",
       in,
       "x",
       {{"Keys", "Keys-01", "POOL:a", "a", 2, 1, 1}},
       true,
       "Refuse: SpectraLayers: measured on one mono item of one source only"},
      {"SpectraLayers with two clips",
       in,
       "x",
       {{"Vox", "Vox-01", "POOL:a", "a", 1, 1, 1}, {"Vox", "Vox-02", "POOL:a", "a", 1, 2, 1}},
       true,
       "Refuse: SpectraLayers: measured on one mono item of one source only"},
      {"SpectraLayers' archive without its header",
       in,
       "short",
       {{"Vox", "Vox-01", "POOL:a", "a", 1, 1, 1}},
       true,
       "Refuse: SpectraLayers' archive does not begin with the 56-byte header measured"},
      {"no 0x4820", testing::ara_session(form, true), archive, one, false,
       "Refuse: 0 top 0x4820 in the session"},
      {"a 0x4820 holding a document",
       changed([&](Tree& t) { top(t, 0x4820)->parts[0]->data[20] = 1; }), archive, one, false,
       "Refuse: the session's 0x4820 is not the empty one (24 bytes, count 0)"},
      {"no 0x1018", changed([&](Tree& t) { top(t, 0x1018)->ctype = 0x1019; }), archive, one, false,
       "Refuse: 0 top 0x1018 in the session"},
      {"a type list counting 2 of 1",
       changed([&](Tree& t) { top(t, 0x1018)->parts[0]->data[0] = 2; }), archive, one, false,
       "Refuse: the type list's count is not its entries"},
      {"a type list whose first part is a block", changed([&](Tree& t) {
         Node* list = top(t, 0x1018);
         // The count is read from the first part, which after the swap is a block and has no data
         // to read.
         std::swap(list->parts.mut()[0], list->parts.mut()[1]);
       }),
       archive, one, false, "Crash: AttributeError: 'Block' object has no attribute 'data'"},
      {"a type list whose count is short",
       changed([&](Tree& t) { top(t, 0x1018)->parts[0]->data = "ab"; }), archive, one, false,
       "Crash: struct.error: unpack_from requires a buffer of at least 4 bytes"},
      {"a clip of the name missing",
       in,
       archive,
       {item("Vox", "Vox-09", "M", "S")},
       false,
       "Refuse: 0 clip(s) named 'Vox-09'"},
      {"a clip whose run is not the plain form",
       changed([&](Tree& t) { first(t, 0x2629)->parts.back()->data[0] = 1; }), archive, one, false,
       "Refuse: clip 'Vox-01': its last run is not the plain 104-byte form"},
      {"no track of the name",
       in,
       archive,
       {item("Nope", "Vox-01", "M", "S")},
       false,
       "Refuse: no track 'Nope'"},
      {"a mono and a stereo item on one track",
       in,
       archive,
       {item("Keys", "Vox-01", "M", "S"), item("Keys", "Keys-01", "N", "T", 2)},
       false,
       "Refuse: track 'Keys': Melodyne items of a mono and of a stereo file"},
      {"a strip with two 0x200b", changed([&](Tree& t) {
         Node* setting = first(t, 0x200b);
         // The second 0x200b is put inside the first, not beside it, so the count of 2 also shows
         // that the search goes down into nested blocks.
         setting->parts.push_back(t.new_block(1, 0x200b, {t.new_raw(-1, "x")}));
       }),
       archive, one, false, "Refuse: track 'Vox': 2 0x200b"},
      {"a 0x200b not ending in 0",
       changed([&](Tree& t) { first(t, 0x200b)->parts[0]->data.back() = 3; }), archive, one, false,
       "Refuse: track 'Vox': its 0x200b does not end in a 0 byte"},
      {"a 0x2104 with two runs of 28 bytes",
       changed([&](Tree& t) { first(t, 0x2104)->parts[0]->data.resize(28); }), archive, one, false,
       "Refuse: track 'Vox': 2 0x2104 run(s) of 28 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh lists for each case, so nothing that a failed write left behind reaches the next one.
    mm2ptx::AraIds ids;
    std::vector<AraFileEntry> files;
    std::vector<std::string> notes;
    EXPECT_EQ(failure_of([&] {
                addara::add_ara(c.in, c.archive, c.items, ids, files, notes, c.spectralayers);
              }),
              c.failure);
  }
}

// The checks of the document holder and the type list, made alone on a session (as the template
// generator makes them): the step's own refusals, and none for the session the step takes.
TEST(addara, the_session_check_makes_the_steps_checks_of_the_document_and_type_list) {
  const testing::SessionForm form = testing::ara_tracks({{"Vox", 1}});
  auto changed = [&](const std::function<void(Tree&)>& change) {
    return testing::ara_session_changed(form, change);
  };
  const Bytes archive =
      testing::melodyne_file(testing::raw_archive(testing::melodyne_form({"S"}, {{0, "M"}})));
  // The first row is the control: a session that add_ara takes must pass here too, so the check
  // can't be stricter than the step on it.
  const struct {
    const char* name;
    Bytes in;
    const char* failure;
  } cases[] = {
      {"the session the step takes", testing::ara_session(form), "no failure"},
      {"no 0x4820", testing::ara_session(form, true), "Refuse: 0 top 0x4820 in the session"},
      {"a written document",
       run(testing::ara_session(form), archive, {item("Vox", "Vox-01", "M", "S")}).out,
       "Refuse: the session's 0x4820 is not the empty one (24 bytes, count 0)"},
      {"a type list counting 2 of 1",
       changed([](Tree& t) { t.find_top_level(0x1018)->parts[0]->data[0] = 2; }),
       "Refuse: the type list's count is not its entries"},
      {"two type lists", changed([](Tree& t) {
         // The copy goes in before the last top-level part, which therefore stays last.
         t.parts.insert(t.parts.end() - 1, t.clone_block(*t.find_top_level(0x1018)));
       }),
       "Refuse: 2 top 0x1018 in the session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { addara::check_session(c.in); }), c.failure);
  }
}

TEST(addara, a_session_whose_document_is_written_takes_no_second_write) {
  const Bytes in = testing::ara_session(testing::ara_tracks({{"Vox", 1}, {"Pad", 1}}));
  const Bytes archive =
      testing::melodyne_file(testing::raw_archive(testing::melodyne_form({"S"}, {{0, "M"}})));
  // The second write below uses another track and clip, so nothing in the item itself clashes with
  // the first. What stops it is the document count, which this write has raised from 0 to 1.
  const Result first = run(in, archive, {item("Vox", "Vox-01", "M", "S")});
  Result second;
  EXPECT_EQ(failure_of([&] {
              addara::add_ara(first.out, archive, {item("Pad", "Pad-01", "M", "S")}, second.ids,
                              second.files, second.notes, false);
            }),
            "Refuse: the session's 0x4820 is not the empty one (24 bytes, count 0)");
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

// A zlib stream that would inflate without end: one megabyte of zeros, flushed, and that flushed
// block repeated (each begins afresh, so the copies chain).
Bytes endless_stream(std::size_t megabytes) {
  z_stream zs{};
  deflateInit(&zs, 1);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  std::string block;
  // The first round's output begins with the zlib header, which deflate writes once. The second
  // round's has none, so only that one can be repeated after the first.
  for (int round = 0; round < 2; ++round) {
    std::string& into = round == 0 ? out : block;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = static_cast<uInt>(zeros.size());
    char chunk[65536];
    // A full output buffer means deflate may have more to give, so it is called again with the
    // same flush until it leaves room.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(chunk);
      zs.avail_out = sizeof chunk;
      // A full flush ends on a byte boundary and drops the compressor's history. Without it a
      // copied block could refer back to data that is not the same at its new place.
      deflate(&zs, Z_FULL_FLUSH);
      into.append(chunk, sizeof chunk - zs.avail_out);
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  for (std::size_t i = 1; i < megabytes; ++i) out += block;
  return out;
}

TEST(addara, a_melodyne_stream_inflating_past_the_bound_is_refused_before_memory_runs_out) {
  // 1100 megabytes of 1048576 bytes are more than the bound of 1073741824 bytes, which is 1024 of
  // them.
  const Bytes stream = endless_stream(1100);
  EXPECT_LT(stream.size(), 8u << 20);  // a project of a few megabytes
  // The stream is framed as the step expects, with its true length in the last number, so the
  // refusal can only come from inflating it and not from the container.
  const Bytes archive = "GNBKVAi" + Bytes(1, '\0') + compat::pack_u32_le(6) +
                        compat::pack_u32_le(1) +
                        compat::pack_u32_le(static_cast<std::uint32_t>(stream.size())) + stream;
  const Bytes in = testing::ara_session(testing::ara_tracks({{"Vox", 1}}));
  Result r;
  EXPECT_EQ(failure_of([&] {
              addara::add_ara(in, archive, {item("Vox", "Vox-01", "M", "S")}, r.ids, r.files,
                              r.notes, false);
            }),
            "Crash: zlib.error: Error while decompressing data: the data inflates to more than "
            "1073741824 bytes");
}

}  // namespace
}  // namespace korrin
