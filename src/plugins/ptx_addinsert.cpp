// One insert of the insert step: the track and its free member, the insert member from its
// template (or handed over), its state, key, marks and lanes, its plug-in type (entered in the
// session's sorted type list, later inserts renumbered) and its settings file (appended with
// this session's paths), and the insert's notes.
#include <algorithm>
#include <map>
#include <optional>

#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_addinsert_internal.h"
#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugstate_readback.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_sessread.h"

namespace korrin::addinsert {

namespace {

using detail::insert_record;

// Builds one plug-in insert and links it into the session tree. add_insert_in finds the track
// through SessionFacts, makes a member from a template or from bytes handed over, and edits its
// state, key, marks and lanes while it is still outside the tree. The type list and settings-file
// list are then extended if needed, and their indices are written into the member before it
// replaces an empty one. That order matters: renumbering walks the inserts already in the tree and
// must not meet the new one. The report lines are appended last, once the checks have passed.
struct Row {
  std::string kind;
  std::string display;
  // These fields are names of template records, resolved through insert_record, not the bytes
  // themselves. Q3 borrows EQ3_SLOT as a shell, because its state is replaced whole in stage 5.
  const char* slot;
  const char* type;
  const char* stereo_type;  // null: no stereo form was cut
  const char* file;
  const char* stereo_file;  // null: the mono file with its stereo code
};

// The table is static, so the returned pointer stays valid for the whole run. An unknown kind
// gives null, and so does "TAUGHT", which each caller has to handle itself.
const Row* avid_row(std::string_view kind) {
  static const Row rows[] = {
      {"EQ3", "EQ3 7-Band", "EQ3_SLOT", "EQ3_TYPE", "EQ3ST_TYPE", "EQ3_FILE", nullptr},
      {"EQ1", "EQ3 1-Band", "EQ1_SLOT", "EQ1_TYPE", nullptr, "EQ1_FILE", nullptr},
      {"COMP", "Dyn3 Compressor/Limiter", "COMP_SLOT", "COMP_TYPE", "COMPST_TYPE", "COMP_FILE",
       nullptr},
      {"GATE", "Dyn3 Expander/Gate", "GATE_SLOT", "GATE_TYPE", "GATEST_TYPE", "GATE_FILE", nullptr},
      {"Q3", "FabFilter Pro-Q 3", "EQ3_SLOT", "Q3_TYPE", "Q3ST_TYPE", "Q3_FILE", "Q3ST_FILE"},
  };
  for (const Row& r : rows)
    if (r.kind == kind) return &r;
  return nullptr;
}

// Read in both directions: stage 5 turns the mono code of a state into the stereo one, and the
// settings-file step goes back from the stereo code to the mono name in the template. Both codes
// of a pair are twelve characters long, so swapping them leaves the length of a file name
// unchanged.
const std::pair<const char*, const char*> kStereoCodes[] = {
    {"Digi47e37emr", "Digi47e37esr"},
    {"Digidn3cCMRT", "Digidn3cCSRT"},
    {"Digidn3eEMRT", "Digidn3eESRT"},
};

Node* first_with(const Node& node, std::int32_t ctype) {
  return compat::list_front(ptxtree::children_with_id(node, ctype));
}

using detail::part_after;
using detail::value_text;

// The part right before the member's first 0x2614 (its last part when the 0x2614 is first).
Node* part_before_lanes(const Node& member) {
  for (std::size_t i = 0; i < member.parts.size(); ++i)
    if (member.parts[i]->is_block() && member.parts[i]->ctype == 0x2614)
      return i == 0 ? member.parts.back() : member.parts[i - 1];
  return nullptr;
}

// The sort key of a type list entry. The session keeps its list in this order, so the comparison
// decides both whether an existing list is accepted and where a new type goes.
struct TypeKey {
  std::string name;
  Bytes codes;
  std::int32_t first = 0;
  bool operator<(const TypeKey& o) const {
    if (name != o.name) return name < o.name;  // std::string compares bytes as unsigned
    if (codes != o.codes) return codes < o.codes;
    return first < o.first;
  }
};

// The name is lowered so that letter case does not affect the place; the codes are compared as
// they stand.
TypeKey type_key(const Node& entry) {
  const plugstate::TypeBlockInfo info = plugstate::read_type_block(entry);
  return {compat::lower_ascii(info.name), info.codes, info.first};
}

}  // namespace

namespace detail {
// An unknown kind gives an empty string here rather than a refusal, so a caller that needs a valid
// kind must check it separately.
std::string display_name(std::string_view kind, const PlugDict& values) {
  if (kind == "TAUGHT") return values.at("__shown").data;
  const Row* row = avid_row(kind);
  return row ? row->display : std::string();
}
}  // namespace detail

namespace detail {

// Reads the track tables once and keeps them. The cached strip pointers stay good across several
// inserts, because writing an insert changes parts inside a strip and does not replace the strip.
// A track added or renamed after the first read would not be seen.
void SessionFacts::read_tracks() {
  if (tracks_read_) return;
  sessread::track_table(tree_, entries_, strips_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // A new name starts at count 0, so two tracks of one name end with count 2 and the index of
    // the later one. The caller refuses on the count, so that index is not used.
    auto& [count, last] = names_[entries_[i].name];
    ++count;
    last = i;
  }
  tracks_read_ = true;
}

const std::vector<NameListEntry>& SessionFacts::entries() {
  read_tracks();
  return entries_;
}

const std::vector<Node*>& SessionFacts::strips() {
  read_tracks();
  return strips_;
}

// An unknown name gives {0, 0}. Index 0 is also a real track, so the count must be tested before
// the index is used.
std::pair<std::size_t, std::size_t> SessionFacts::named(std::string_view name) {
  read_tracks();
  const auto it = names_.find(Bytes(name));
  return it == names_.end() ? std::pair<std::size_t, std::size_t>{0, 0} : it->second;
}

const IoPathName* SessionFacts::path(std::string_view name) {
  if (!paths_read_) {
    paths_ = sessread::io_path_names(tree_);
    // emplace keeps the first entry for a name, so when two paths share a name the earlier one is
    // found.
    for (std::size_t i = 0; i < paths_.size(); ++i) first_path_.emplace(paths_[i].name, i);
    paths_read_ = true;
  }
  const auto it = first_path_.find(Bytes(name));
  return it == first_path_.end() ? nullptr : &paths_[it->second];
}

}  // namespace detail

std::vector<InsertReading::Control> template_controls(std::string_view kind) {
  // Q3 is shut out by hand: its row points at EQ3_SLOT, so it would otherwise report the controls
  // of another plug-in.
  const Row* row = kind == "Q3" ? nullptr : avid_row(kind);
  if (row == nullptr) compat::crash("KeyError: " + compat::repr_str(kind));
  // The member lives in a tree of its own that ends with this call; the controls are returned by
  // value and hold nothing that points into it.
  Tree scratch;
  const Node* member = scratch.block_from_bytes(
      ptxtree::template_bytes(insert_record(row->slot), std::string(kind) + " slot"), 0x2616);
  Node* state_block = first_with(*first_with(*first_with(*member, 0x2615), 0x2613), 0x1038);
  return detail::read_elck_state(ptxtree::raw_data(*ptxtree::part_at(*state_block, 0))).controls;
}

std::uint64_t add_insert(Tree& tree, std::string_view track_name, std::string_view kind,
                         const PlugDict& values, std::string_view session_folder, bool use_folder,
                         std::string_view folder, std::vector<std::string>& lines,
                         const std::vector<std::string>& flags) {
  // Fresh facts are made on each call, so the track tables are read again. A caller with many
  // inserts can share one SessionFacts through add_insert_in.
  detail::SessionFacts facts(tree);
  return detail::add_insert_in(tree, facts, track_name, kind, values, session_folder, use_folder,
                               folder, lines, flags);
}

std::uint64_t detail::add_insert_in(Tree& tree, SessionFacts& facts, std::string_view track_name,
                                    std::string_view kind, const PlugDict& values_in,
                                    std::string_view session_folder, bool use_folder,
                                    std::string_view folder, std::vector<std::string>& lines,
                                    const std::vector<std::string>& flags) {
  // 1. The request.
  const bool taught = kind == "TAUGHT";
  // A copy, because the double-underscore options are popped from it. What remains must be exactly
  // the control values, or the fixed keys of a Q3 or taught insert, since stage 5 checks the
  // remaining keys.
  PlugDict values = values_in;
  const PlugValue lanes = values.pop("__lanes");
  const bool chain2 = values.pop("__chain2").truthy();
  const PlugValue key = values.pop("__key");
  const Row* row = avid_row(kind);
  // From here on row is null exactly when the insert is taught, so the later uses of row depend on
  // taught having been tested first.
  compat::refuse_unless(row || taught, "no plug-in " + compat::repr_str(kind) +
                                           " (one of COMP, EQ1, EQ3, GATE, Q3)");
  for (const std::string& f : flags)
    if (f != "bypass" && f != "inactive") {
      std::string list = "[";
      for (std::size_t i = 0; i < flags.size(); ++i)
        list += (i ? ", " : "") + compat::repr_str(flags[i]);
      compat::refuse("an insert's flags are bypass and inactive, not " + list + "]");
    }
  const bool bypass = std::find(flags.begin(), flags.end(), "bypass") != flags.end();
  const bool inactive = std::find(flags.begin(), flags.end(), "inactive") != flags.end();

  // 2. The track.
  const std::string t = compat::repr_str(compat::utf8_clean(track_name));
  // The lookup takes the name as given; the cleaned and quoted form t serves the messages only.
  const auto [found, index] = facts.named(track_name);
  compat::refuse_unless(found == 1, compat::str_u64(found) + " tracks are named " + t);
  const NameListEntry& entry = facts.entries()[index];
  Node& strip = *facts.strips()[index];
  // The kind in the track table and the block type of the strip must agree as a pair. Kind 0 with
  // a 0x261e strip is refused, although each value is accepted in another pairing.
  const bool kind_ok = (entry.kind == 0 && strip.ctype == 0x261c) ||
                       (entry.kind == 2 && strip.ctype == 0x261e) ||
                       (entry.kind == 7 && strip.ctype == 0x2621) ||
                       (entry.kind == 5 && strip.ctype == 0x261d);
  compat::refuse_unless(
      kind_ok && (entry.channels == 1 || entry.channels == 2),
      t + " is not an audio, aux, instrument or master track of one or two channels (kind " +
          compat::str_i64(entry.kind) + compat::format(", strip 0x%04lx, ", strip.ctype & 0xffff) +
          compat::str_i64(entry.channels) + " channel(s))");
  // "__chain2" selects the two-channel forms on a one-channel track as well: channels 1 with it
  // set gives stereo true. Type, state code and settings file all follow this one flag.
  const bool stereo = entry.channels == 2 || chain2;
  if (stereo && row && !row->stereo_type)
    compat::refuse(t + " is a stereo track, and the stereo " + row->display + " was not cut");
  std::vector<Node*> lists;
  for (Node* b : ptxtree::walk(strip))
    if (b->ctype == 0x2627) lists.push_back(b);
  // Exactly one insert list is required, so that the member index returned has a single meaning
  // for the track.
  compat::refuse_unless(lists.size() == 1, "the strip of " + t + " holds " +
                                               compat::str_u64(lists.size()) + " 0x2627");
  Node& list = *lists[0];

  // 3. The free member.
  const std::vector<Node*> members = ptxtree::child_blocks(list);
  // One raw run plus eleven blocks make the twelve parts, so member n is part n + 1 and nothing
  // else lies between the members.
  compat::refuse_unless(list.parts.size() == 12 && !list.parts[0]->is_block() &&
                            list.parts[0]->data == Bytes("\x0b\x00", 2) && members.size() == 11,
                        "the 0x2627 of " + t + " is not 0b 00 and eleven members");
  const Bytes empty = ptxtree::template_bytes(insert_record("EMPTY"), "empty member");
  // Ends one past the last insert, not at the first gap. With inserts at members 0 and 2 and
  // member 1 empty, position is 3 and the gap stays.
  std::uint64_t position = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i]->ctype == 0x2616 || members[i]->ctype == 0x2618) {
      position = i + 1;
      continue;
    }
    // A member that is not an insert must match the empty template byte for byte, since one of
    // them is about to be replaced and content of an unknown form would be lost.
    compat::refuse_unless(ptxtree::serialize_block(*members[i]) == empty,
                          "a member of the 0x2627 of " + t +
                              " is neither an insert nor the empty member taught");
  }
  // The highest member filled is index 9, noted as insert j. The eleventh member, index 10, is not
  // filled here.
  compat::refuse_unless(position < 10, t + " has no free insert after its last one");

  // 4. The display name and the insert member.
  const std::string display = taught ? values.at("__shown").data : row->display;
  // Popped only for a taught insert, which leaves the four keys that stage 5 counts. For other
  // kinds a "__slot" stays in values and is refused there as an unexpected key.
  const PlugValue slot = taught ? values.pop("__slot") : PlugValue{};
  Node* member = nullptr;
  if (slot.truthy()) {
    member = tree.block_from_bytes(slot.data, 0x2618);
  } else {
    // A taught plug-in without its own member uses the EQ3 member as a shell; the state inside is
    // overwritten in stage 5 and both indices in stage 11.
    const char* record = taught ? "EQ3_SLOT" : row->slot;
    member = tree.block_from_bytes(
        ptxtree::template_bytes(insert_record(record), std::string(kind) + " slot"), 0x2616);
  }
  Node* holder = first_with(*member, 0x2615);
  Node* body = first_with(*holder, 0x2613);
  Node* state_block = first_with(*body, 0x1038);
  // A reference into the new member's own data, so assigning to state in stage 5 writes the insert
  // directly.
  Bytes& state = ptxtree::raw_data(*ptxtree::part_at(*state_block, 0));

  // 5. The state.
  Bytes code;
  if (taught) {
    // Four keys in all and each of these four present means no other key can be there. "__file"
    // may still hold None, which the settings-file step reads as no file.
    bool ok = values.size() == 4;
    for (const char* k : {"__file", "__shown", "__state", "__type"}) ok = ok && values.contains(k);
    compat::refuse_unless(ok && values.at("__state").kind == PlugValue::kBytes,
                          "a taught plug-in is written from __state, __type, __file and __shown");
    state = values.at("__state").data;
  } else if (kind == "Q3") {
    compat::refuse_unless(values.size() == 1 && values.contains("__doc") &&
                              values.at("__doc").kind == PlugValue::kBytes,
                          display + " is written from its own saved document (__doc)");
    state = fabf::write_state(values.at("__doc").data, stereo ? "FQ3p" : "FQ32", "FQ3p");
  } else {
    // The template supplies the controls, their order and the first word; the request only changes
    // values within them.
    const detail::ElckState read = detail::read_elck_state(state);
    code = read.codes;
    if (stereo) {
      bool switched = false;
      for (const auto& [mono, wide] : kStereoCodes)
        if (code == mono) {
          code = wide;
          switched = true;
          break;
        }
      // A stereo insert whose template code has no pair is a gap in the tables, not a bad request,
      // so it ends in a crash rather than a refusal.
      if (!switched) compat::crash("KeyError: " + compat::repr_bytes(code));
    }
    std::string names;
    for (const auto& c : read.controls) names += (names.empty() ? "" : " ") + c.name;
    for (const PlugDict::Entry& e : values.entries()) {
      // Each requested key must name a control of the template, so a misspelt name is refused with
      // the list of valid ones instead of being dropped.
      const auto it = std::find_if(read.controls.begin(), read.controls.end(),
                                   [&](const auto& c) { return c.name == e.key; });
      if (it == read.controls.end())
        compat::refuse(display + " holds no control named " + compat::repr_str(e.key) +
                       " (it holds " + names + ")");
      // A whole-number control cannot hold a fraction: writing it would cut the value, and
      // the read-back would then refuse the insert for a value it was never able to hold.
      if (e.value.kind == PlugValue::kFloat && it->integer &&
          !(e.value.real == static_cast<double>(static_cast<std::int64_t>(e.value.real))))
        compat::refuse(display + "'s control " + compat::repr_str(e.key) +
                       " takes a whole number, not " + compat::format_g(e.value.real));
    }
    // Controls that the request does not name keep the template's value, and the order stays that
    // of the template.
    std::vector<InsertReading::Control> controls = read.controls;
    for (InsertReading::Control& c : controls)
      for (const PlugDict::Entry& e : values.entries()) {
        if (e.key != c.name) continue;
        // The kind of the given value sets the integer mark, and the field not in use is set to 0.
        // A bool is stored as its integer.
        if (e.value.kind == PlugValue::kInt || e.value.kind == PlugValue::kBool) {
          c.integer = true;
          c.int_value = e.value.integer;
          c.real = 0;
        } else if (e.value.kind == PlugValue::kFloat) {
          c.integer = false;
          c.real = e.value.real;
          c.int_value = 0;
        } else {
          compat::crash("TypeError: a control's value is not a number");
        }
      }
    // The raw eight bytes of "d_" controls that were not asked for are handed on beside the
    // decoded numbers. They are collected while state still holds the template, so this must come
    // before the assignment below.
    std::map<std::string, Bytes> keep;
    for (const ChunkControl& c : control_names(state))
      if (c.name.size() >= 2 && c.name.compare(0, 2, "d_") == 0 && !values.contains(c.name))
        keep[c.name] = state.substr(c.offset, 8);
    state = detail::elck_entries(code, controls, read.first_word, keep);
  }

  // 6. The key input.
  if (key.kind != PlugValue::kNone) {
    compat::refuse_unless(kind == "COMP" || kind == "GATE" || taught,
                          "a key input is written on Dyn3 or a taught plug-in only, not " + display);
    const IoPathName* path = facts.path(key.data);
    // Only a path of one channel can be a key input; a name declared with two channels is refused
    // in the same way as an unknown one.
    compat::refuse_unless(path && path->channels == 1,
                          "the I/O setup declares no MONO path named " +
                              compat::repr_str(compat::utf8_clean(key.data)));
    const std::vector<Node*> fields = ptxtree::children_with_id(*body, 0x260e);
    compat::refuse_unless(fields.size() == 1 && fields[0]->parts.size() == 1 &&
                              !fields[0]->parts[0]->is_block(),
                          "the template's insert holds no single 0x260e run");
    Bytes& run = fields[0]->parts[0]->data;
    // The expected 59 bytes are an 8-byte head, 32 zero bytes and 19 more that are carried over.
    // The rewrite below relies on these offsets, so any other form is refused.
    compat::refuse_unless(run.size() == 59 && run.compare(0, 8, "\xff\xff\x01\x01\0\0\0\0", 8) == 0 &&
                              run.compare(8, 32, Bytes(32, '\0')) == 0,
                          "the template's key field is not the unkeyed form read (ff ff, no path, "
                          "no name)");
    // The ordinal replaces bytes 0 and 1, the id bytes 8 to 19, and the packed name the four bytes
    // from 36. The result is 36 bytes, the packed name and the old last 19, so the run grows with
    // the length of the name.
    run = compat::struct_pack_u16_le(static_cast<std::uint64_t>(path->ordinal)) + run.substr(2, 6) +
          path->id + run.substr(20, 16) + pack_pt_string(key.data) + run.substr(40);
  }

  // 7. Inactive.
  if (inactive) {
    // The variable narrows which inactive marks are written: "tail" changes only the byte in the
    // 326-byte run, "first" only the mark after the state, and any other value leaves both changes
    // in force.
    std::string mode = "both";
    sysutil::env_value("ADDINSERT_TRY_INACTIVE", mode);
    Node* mark = part_after(*body, 0x1038);
    compat::refuse_unless(mark && !mark->is_block() && mark->data == Bytes("\x01\x00\xff\xff", 4),
                          "the run after the template's state is not 01 00 ff ff");
    if (mode != "tail") mark->data[0] = '\0';
    if (mode != "first") {
      // Byte 0 of the long run is the second active mark; it goes from 1 to 0 along with the mark
      // after the state.
      Node* run = part_after(*body, 0x260e);
      compat::refuse_unless(run && !run->is_block() && run->data.size() == 326 && run->data[0] == 1,
                            "the run after the template's 0x260e is not 326 bytes that begin 01");
      run->data[0] = '\0';
    }
  }

  // 8. Lanes.
  if (lanes.truthy()) {
    Node* holder_of_lanes = first_with(*member, 0x2614);
    compat::refuse_unless(holder_of_lanes->parts.size() == 1 &&
                              !holder_of_lanes->parts[0]->is_block() &&
                              holder_of_lanes->parts[0]->data == Bytes(4, '\0'),
                          "the template's 0x2614 is not an empty count");
    // The count must equal the number of lane blocks appended after it, which is why both are
    // taken from the same vector.
    holder_of_lanes->parts[0]->data =
        compat::struct_pack_u32_le(static_cast<std::int64_t>(lanes.lanes.size()));
    // A lane is written in ticks only if a time base was given and it is ticks; otherwise
    // build_lanes gets false.
    for (const PlugLane& lane : lanes.lanes)
      holder_of_lanes->parts.push_back(build_lanes(tree, lane.name, lane.number, lane.id,
                                                   lane.initial, lane.points,
                                                   lane.time_base_given && lane.in_ticks));
    // Byte 65 records that the insert holds lanes, so it is set together with them. The check
    // leaves byte 0 alone, so an inactive insert can carry lanes too.
    Node* run = part_after(*body, 0x260e);
    compat::refuse_unless(run && !run->is_block() && run->data.size() == 326 && run->data[65] == 0,
                          "the run after the template's 0x260e is not 326 bytes with 00 at +65");
    run->data[65] = 1;
  }

  // 9. Bypass.
  if (bypass) {
    // The mark is found by its place before the 0x2614. Stage 8 adds lanes inside that block, so
    // the place does not shift.
    Node* mark = part_before_lanes(*member);
    compat::refuse_unless(mark && !mark->is_block() && mark->data == Bytes(1, '\0'),
                          "the run before the template's 0x2614 is not one zero byte");
    mark->data[0] = 1;
  }

  // 10. The type step.
  std::vector<std::string> notes;
  const auto [types, files] = tree.plugin_lists();
  Node* new_type = nullptr;
  if (taught) {
    const PlugValue& given = values.at("__type");
    if (given.kind != PlugValue::kBytes) compat::crash("TypeError: the type handed over is not bytes");
    new_type = tree.block_from_bytes(given.data, 0x1017);
    const Bytes& run = ptxtree::raw_data(*ptxtree::first_run(*new_type));
    // The name starts at byte 1 of the run, and the count of input channels lies 12 bytes after
    // its end, so its offset depends on the length of the name.
    const ptxtree::PtString name = ptxtree::read_pt_string(run, 1);
    const std::uint8_t channels = compat::byte_at(run, name.end + 12);
    // A member handed over whole needs a one-channel type even on a stereo track; otherwise the
    // type must match the stereo flag.
    const std::uint32_t want = slot.truthy() ? 1 : stereo ? 2 : 1;
    compat::refuse_unless(channels == want, "the type handed over takes " + compat::str_u64(channels) +
                                                " channel(s) in, and " + t + " has " +
                                                (stereo ? "2" : "1"));
  } else {
    new_type = tree.block_from_bytes(
        ptxtree::template_bytes(insert_record(stereo ? row->stereo_type : row->type),
                                std::string(kind) + " type"),
        0x1017);
  }
  const std::vector<Node*> existing = ptxtree::children_with_id(*types, 0x1017);
  // Types are compared as whole serialized blocks. An identical entry is reused and the list stays
  // as it is; one that differs in a single byte counts as a new type.
  const Bytes new_bytes = ptxtree::serialize_block(*new_type);
  std::optional<std::uint64_t> type_index;
  for (std::size_t i = 0; i < existing.size(); ++i)
    if (ptxtree::serialize_block(*existing[i]) == new_bytes) {
      type_index = i;
      break;
    }
  if (!type_index) {
    std::vector<TypeKey> keys;
    keys.reserve(existing.size());
    for (Node* e : existing) keys.push_back(type_key(*e));
    // Equal neighbours pass; only a step backwards is refused. In an unsorted list the place
    // counted below would have no meaning.
    for (std::size_t i = 1; i < keys.size(); ++i)
      compat::refuse_unless(!(keys[i] < keys[i - 1]),
                            "the session's list of plug-in types is not in order of name and "
                            "codes: where a new type goes in such a list was not taught");
    const TypeKey mine = type_key(*new_type);
    // Counts the keys strictly smaller, so the new type goes before any equal ones. With keys a,
    // c, c and a new c the place is 1.
    std::uint64_t place = 0;
    for (const TypeKey& k : keys)
      if (k < mine) ++place;
    std::uint64_t moved = 0;
    // Inserts refer to types by index, so those at or after the new place must move up by one or
    // they would name the wrong plug-in. With place 3, an index of 2 stays and 3 becomes 4.
    for (const InsertNodes& ins : insert_blocks(tree)) {
      Bytes& run = ptxtree::raw_data(*ptxtree::insert_type_index(*ins.holder));
      const std::uint16_t at = compat::struct_unpack_u16_le(run, 0);
      if (at >= place) {
        run = compat::struct_pack_u16_le(static_cast<std::uint64_t>(at) + 1);
        ++moved;
      }
    }
    // The place counts types, while the list also holds at least its leading run, so it is
    // converted through the neighbour's part index. At the end there is no neighbour, hence the
    // append.
    if (place == existing.size())
      types->parts.push_back(new_type);
    else
      types->parts.insert(types->parts.begin() +
                              static_cast<std::ptrdiff_t>(ptxtree::index_of_part(*types, existing[place])),
                          new_type);
    Bytes& head = ptxtree::raw_data(*ptxtree::first_run(*types));
    // The first four bytes of the list's run hold the number of entries; existing was taken before
    // the insertion, so one is added.
    head.replace(0, 4, compat::pack_u32_le(static_cast<std::uint32_t>(existing.size() + 1)));
    std::string line = "plug-in types: " + compat::repr_str(display) + " added at place " +
                       compat::str_u64(place) + " of " + compat::str_u64(existing.size() + 1);
    if (moved) line += "; " + compat::str_u64(moved) + " insert(s) that named a later type moved up one";
    notes.push_back(line);
    type_index = place;
  }

  // 10. The settings-file step.
  const std::vector<Node*> file_entries = ptxtree::children_with_id(*files, 0x2064);
  // Stays null only for a taught plug-in whose "__file" is None; its settings-file index is then
  // 0xffff.
  Node* new_file = nullptr;
  if (taught) {
    const PlugValue& given = values.at("__file");
    if (given.kind == PlugValue::kBytes)
      new_file = tree.block_from_bytes(given.data, 0x2064);
    else if (given.kind != PlugValue::kNone)
      compat::crash("TypeError: the settings file handed over is not bytes");
  } else if (stereo && !row->stereo_file) {
    // code was set to the stereo form in stage 5. Q3 leaves it empty but does not come here,
    // because its row names a stereo file of its own.
    const char* wide = nullptr;
    for (const auto& [mono, stereo_code] : kStereoCodes)
      if (code == stereo_code) wide = mono;
    if (!wide) compat::crash("IndexError: list index out of range");
    Bytes bytes = ptxtree::template_bytes(insert_record(row->file), std::string(kind) + " file");
    const Bytes from = Bytes(wide) + "Fact.tfx", to = Bytes(code) + "Fact.tfx";
    std::size_t count = 0;
    for (std::size_t at = bytes.find(from); at != Bytes::npos; at = bytes.find(from, at + from.size()))
      ++count;
    compat::refuse_unless(count == 2, "the template's settings file entry does not name its file twice");
    // The search resumes after the text just written. Equal lengths keep the lengths stored in the
    // entry correct, as when Digi47e37emrFact.tfx becomes Digi47e37esrFact.tfx.
    for (std::size_t at = bytes.find(from); at != Bytes::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
    new_file = tree.block_from_bytes(bytes, 0x2064);
  } else {
    new_file = tree.block_from_bytes(
        ptxtree::template_bytes(insert_record(stereo ? row->stereo_file : row->file),
                                std::string(kind) + " file"),
        0x2064);
  }
  std::vector<Bytes> names;
  names.reserve(file_entries.size());
  for (Node* e : file_entries) names.push_back(plugstate::read_block_text(*e));
  std::uint64_t file_index = 0xffff;
  if (new_file) {
    // Files are matched by their text alone, not by the whole block as types are, so an entry with
    // the same text but other paths is reused unchanged.
    const Bytes name = plugstate::read_block_text(*new_file);
    const auto same = std::find(names.begin(), names.end(), name);
    if (same != names.end()) {
      file_index = static_cast<std::uint64_t>(same - names.begin());
    } else {
      // Appending at the end keeps the indices held by other inserts valid, so no renumbering is
      // needed here. The old count is the new entry's index.
      settings_file(*new_file, session_folder, use_folder, folder);
      files->parts.push_back(new_file);
      Bytes& head = ptxtree::raw_data(*ptxtree::first_run(*files));
      head.replace(0, 4, compat::pack_u32_le(static_cast<std::uint32_t>(file_entries.size() + 1)));
      notes.push_back("settings files: " + compat::repr_str(name) + " added at place " +
                      compat::str_u64(file_entries.size()));
      file_index = file_entries.size();
    }
  }

  // 11. Placing.
  ptxtree::raw_data(*ptxtree::insert_type_index(*holder)) = compat::struct_pack_u16_le(*type_index);
  Node* file_run = ptxtree::part_at(*body, 0);
  compat::refuse_unless(!file_run->is_block() && file_run->data.size() == 2,
                        "an insert's settings file index is not where it was taught");
  file_run->data = compat::struct_pack_u16_le(file_index);
  // This links the member into the tree. It takes the place of an empty member, so the list keeps
  // its twelve parts.
  list.parts.mut()[ptxtree::index_of_part(list, members[position])] = member;

  // 12. The notes.
  std::string flag_text;
  if (bypass) flag_text += ", BYPASSED";
  if (inactive) flag_text += ", made INACTIVE";
  std::string detail;
  if (taught) {
    detail = "; Pro Tools' own state of " + compat::str_u64(values.at("__state").data.size()) + " bytes";
  } else if (kind == "Q3") {
    detail = "; its own saved document of " + compat::str_u64(values.at("__doc").data.size()) + " bytes";
  } else if (values.empty()) {
    detail = " (defaults)";
  } else {
    // Sorted by key so that the note does not depend on the order in which the values were given.
    std::vector<const PlugDict::Entry*> sorted;
    for (const PlugDict::Entry& e : values.entries()) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->key < b->key; });
    for (std::size_t i = 0; i < sorted.size(); ++i)
      detail += (i ? ", " : "; ") + sorted[i]->key + "=" + value_text(sorted[i]->value);
  }
  const std::string width = slot.truthy() ? "multi-mono " : stereo ? "stereo " : "";
  lines.push_back("insert " + std::string(1, static_cast<char>('a' + position)) + " of " + t +
                  ": the empty member replaced by Pro Tools' own " + width + display + " insert" +
                  flag_text + ", type " + compat::str_u64(*type_index) + ", settings file " +
                  compat::str_u64(file_index) + detail);
  // The notes on the lists follow the insert's own line, although they were gathered before it.
  lines.insert(lines.end(), notes.begin(), notes.end());
  return position;
}

}  // namespace korrin::addinsert
