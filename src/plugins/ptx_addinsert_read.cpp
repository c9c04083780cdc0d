// The readers of a written session's inserts (types, marks and control values; states; key
// inputs) and the insert step itself: every insert written into one tree, the session saved
// once, and each insert proved from the saved bytes.
#include <algorithm>
#include <map>
#include <optional>

#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_addinsert_internal.h"
#include "plugins/ptx_plugstate_proq.h"
#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugstate_readback.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_sessread.h"

namespace korrin::addinsert {

namespace {

// One insert member of a track as the walk over a written session finds it.
struct Found {
  // Index into both the name entries and the strips, which track_table fills side by side.
  std::size_t track = 0;
  // Position among all the Block parts of the 0x2627, counting those that are no insert. With an
  // insert, another block and a second insert, the two inserts are members 0 and 2.
  std::uint64_t member = 0;
  // The 0x2616 or 0x2618 itself. holder is the first 0x2615 inside it, and body the first 0x2613
  // inside that holder. All three point into the tree that was walked, so they are usable only
  // while it lives.
  Node* block = nullptr;
  Node* holder = nullptr;
  Node* body = nullptr;
  // Index into the list that type_entries builds. Nothing checks it here; each reader tests it
  // against the size of that list before using it.
  std::uint16_t type = 0;
};

// Every insert member of every track: the first 0x2627 of each strip's walk, its Block parts
// numbered from 0, the members of content id 0x2616 or 0x2618.
std::vector<Found> find_inserts(const Tree& tree, std::vector<NameListEntry>& entries) {
  std::vector<Node*> strips;
  sessread::track_table(tree, entries, strips);
  std::vector<Found> out;
  std::vector<Node*> walked;
  for (std::size_t i = 0; i < strips.size(); ++i) {
    // One vector serves all strips, so it is emptied first; otherwise the search below could find
    // the 0x2627 of an earlier strip.
    walked.clear();
    ptxtree::walk_into(*strips[i], walked);
    const auto list = std::find_if(walked.begin(), walked.end(),
                                   [](const Node* b) { return b->ctype == 0x2627; });
    // A strip without a 0x2627 simply has no inserts here, whereas check_member_in, asked for a
    // given member, crashes on one.
    if (list == walked.end()) continue;
    const std::vector<Node*> members = ptxtree::child_blocks(**list);
    for (std::size_t m = 0; m < members.size(); ++m) {
      Node* member = members[m];
      if (member->ctype != 0x2616 && member->ctype != 0x2618) continue;
      Found f{i, m, member, nullptr, nullptr, 0};
      f.holder = compat::list_front(ptxtree::children_with_id(*member, 0x2615));
      f.body = compat::list_front(ptxtree::children_with_id(*f.holder, 0x2613));
      f.type = compat::struct_unpack_u16_le(ptxtree::raw_data(*ptxtree::insert_type_index(*f.holder)), 0);
      out.push_back(f);
    }
  }
  return out;
}

struct TypeName {
  std::string name;
  Bytes codes;
};

// Keeps the order of the 0x1017 blocks, because an insert names its type by position in this list.
// Dropping or sorting entries would give inserts the wrong type.
std::vector<TypeName> type_entries(const Tree& tree) {
  std::vector<TypeName> out;
  for (Node* e : ptxtree::children_with_id(*tree.plugin_lists().first, 0x1017)) {
    const plugstate::TypeBlockInfo info = plugstate::read_type_block(*e);
    out.push_back({info.name, info.codes});
  }
  return out;
}

// Returns a reference to the bytes held in the tree, the first part of the body's first 0x1038, so
// the tree must outlive its use.
const Bytes& state_of(const Node& body) {
  Node* block = compat::list_front(ptxtree::children_with_id(body, 0x1038));
  return ptxtree::raw_data(*ptxtree::part_at(*block, 0));
}

// A missing part, a Block or an empty run all give false, so an insert lacking one of these runs
// reads as active.
bool run_begins_zero(const Node* n) {
  return n && !n->is_block() && !n->data.empty() && n->data[0] == '\0';
}

using TrackMember = std::pair<std::string, std::uint64_t>;
using detail::part_after;
using detail::value_text;

// A written session loaded into a tree of its own, with its tracks, insert members and types.
struct Listing {
  // The Node pointers in found lead into this tree, so a Listing has to stay alive as long as they
  // are used.
  Tree tree;
  std::vector<NameListEntry> entries;
  std::vector<Found> found;
  std::vector<TypeName> types;
};

// Fills a Listing the caller already owns, so the tree stays in place under the pointers that
// find_inserts collects from it.
void list_session(const Bytes& session, Listing& l) {
  Bytes plain;
  ptxtree::load_or_raise(l.tree, session, plain);
  l.found = find_inserts(l.tree, l.entries);
  l.types = type_entries(l.tree);
}

}  // namespace

// Walks the loaded session once and gives one reading per insert, in track order and then member
// order. An index out of range refuses the whole session, while a state of another form only
// leaves that one reading without controls.
std::vector<InsertReading> read_insert_types(const Bytes& session) {
  Listing l;
  list_session(session, l);
  const std::vector<NameListEntry>& entries = l.entries;
  const std::vector<Found>& found = l.found;
  const std::vector<TypeName>& types = l.types;
  const std::vector<Node*> files = ptxtree::children_with_id(*l.tree.plugin_lists().second, 0x2064);
  for (Node* f : files) (void)plugstate::read_block_text(*f);
  std::vector<InsertReading> out;
  out.reserve(found.size());
  for (const Found& f : found) {
    Node* file_run = ptxtree::part_at(*f.body, 0);
    // The index must be a run of exactly two bytes, which is what the unpacking below reads.
    compat::refuse_unless(!file_run->is_block() && file_run->data.size() == 2,
                          "an insert's settings file index is not where it was taught");
    const std::uint16_t file = compat::struct_unpack_u16_le(file_run->data, 0);
    const std::string& track = entries[f.track].name;
    // Both indexes are checked before use. 0xffff passes without a matching file block; any other
    // file index must be below the count, so with 3 files 2 passes and 3 is refused.
    compat::refuse_unless(f.type < types.size() && (file == 0xffff || file < files.size()),
                          "an insert of " + compat::repr_bytes(track) + " names type " +
                              compat::str_u64(f.type) + " of " + compat::str_u64(types.size()) +
                              " or file " + compat::str_u64(file) + " of " +
                              compat::str_u64(files.size()));
    const Bytes& state = state_of(*f.body);
    InsertReading r;
    r.track_name = track;
    r.member = f.member;
    r.type_name = types[f.type].name;
    // Only ex::Refuse is caught, so an ex::Crash for a name byte of 0x80 or above still ends the
    // whole read. state_read is set after the parse succeeds, and write_inserts relies on it
    // before it compares control values.
    try {
      detail::ElckState st = detail::read_elck_state(state);
      r.state_read = true;
      r.type_codes = st.codes;
      r.controls = std::move(st.controls);
    } catch (const ex::Refuse&) {
      // The codes are still taken from bytes 16 to 27 when the rest cannot be parsed. The min
      // keeps substr from throwing on a short state: 20 bytes give 4 bytes of codes, and 10 bytes
      // give none.
      r.type_codes = state.substr(std::min<std::size_t>(16, state.size()), 12);
    }
    // The bypass mark stands right before the first 0x2614, or last when the 0x2614 is first:
    // where the writer puts it.
    const Parts& parts = f.block->parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i]->is_block() && parts[i]->ctype == 0x2614) {
        // If the 0x2614 is the only part, parts.back() is that Block itself, and the is_block test
        // below then reads the insert as not bypassed. Only the last byte of the mark's run
        // counts, and it must be 1.
        const Node* mark = i == 0 ? parts.back() : parts[i - 1];
        r.bypassed = !mark->is_block() && !mark->data.empty() && mark->data.back() == 1;
        break;
      }
    // Both runs must begin with a zero byte. One alone leaves the insert active, which is why
    // write_inserts expects an active insert in its modes "first" and "tail".
    r.inactive = run_begins_zero(part_after(*f.body, 0x1038)) &&
                 run_begins_zero(part_after(*f.body, 0x260e));
    out.push_back(std::move(r));
  }
  return out;
}

// The filter is a case-sensitive substring of the type name, so an empty one keeps every insert,
// as write_inserts uses it. The type index is tested before the filter, so a bad index crashes
// even for an insert the filter would drop.
std::vector<TrackInsert> read_track_inserts(const Bytes& session, std::string_view filter) {
  Listing l;
  list_session(session, l);
  std::vector<TrackInsert> out;
  for (const Found& f : l.found) {
    if (f.type >= l.types.size()) compat::crash("IndexError: list index out of range");
    const TypeName& type = l.types[f.type];
    if (type.name.find(filter) == std::string::npos) continue;
    out.push_back({l.entries[f.track].name, f.member, type.name, type.codes, state_of(*f.body)});
  }
  return out;
}

bool check_member(const Tree& tree, std::string_view track_name, std::uint64_t member,
                  std::int32_t& number, Bytes& id, Bytes& key_name) {
  // These facts last for this one call, so the tracks are read again each time. A caller with many
  // members to check should hold one SessionFacts and call check_member_in.
  detail::SessionFacts facts(tree);
  return detail::check_member_in(facts, track_name, member, number, id, key_name);
}

// Returns true and fills number, id and key_name when the member has a key input. On false the
// three outputs are left as they were, so callers must test the result first.
bool detail::check_member_in(SessionFacts& facts, std::string_view track_name,
                             std::uint64_t member, std::int32_t& number, Bytes& id,
                             Bytes& key_name) {
  const auto [count, index] = facts.named(track_name);
  // A name borne by no track or by several is refused, since the index would not point to one
  // certain track.
  compat::refuse_unless(count == 1, compat::str_u64(count) + " tracks are named " +
                                        compat::repr_bytes(track_name));
  std::vector<Node*> walked;
  ptxtree::walk_into(*facts.strips()[index], walked);
  const auto list = std::find_if(walked.begin(), walked.end(),
                                 [](const Node* b) { return b->ctype == 0x2627; });
  if (list == walked.end()) compat::crash("IndexError: list index out of range");
  // Members are counted over all Block parts, as in find_inserts, so a number from either place
  // means the same member.
  const std::vector<Node*> members = ptxtree::child_blocks(**list);
  if (member >= members.size()) compat::crash("IndexError: list index out of range");
  const Node& m = *members[member];
  compat::refuse_unless(m.ctype == 0x2616 || m.ctype == 0x2618,
                        "member " + compat::str_u64(member) + " of " +
                            compat::repr_bytes(track_name) + " is not an insert");
  Node* holder = compat::list_front(ptxtree::children_with_id(m, 0x2615));
  Node* body = compat::list_front(ptxtree::children_with_id(*holder, 0x2613));
  const std::vector<Node*> fields = ptxtree::children_with_id(*body, 0x260e);
  if (fields.empty()) return false;
  // The runs of the 0x260e are joined and nested Blocks left out, so the offsets below count over
  // the joined bytes and not within one part.
  Bytes data;
  for (const Node* p : fields[0]->parts)
    if (!p->is_block()) data += p->data;
  // An index of 0xffff means no key input. As it returns here, a number handed out below lies
  // between 0 and 65534.
  if (data.size() >= 2 && data.compare(0, 2, "\xff\xff", 2) == 0) return false;
  // In the joined bytes the number is at 0 and 1, the id at 8 to 19, and the name string starts at
  // 36.
  key_name = ptxtree::read_pt_string(data, 36).text;
  number = compat::struct_unpack_u16_le(data, 0);
  id = data.substr(8, 12);
  return true;
}

namespace {

// What the proof needs after the save: where the insert went, the name it should show, and the
// values and flags asked for.
struct WrittenInsert {
  std::string track_name;
  std::uint64_t member = 0;
  std::string display;
  PlugDict values;
  std::vector<std::string> flags;
};

// One listed 0x2616 or 0x2618 member for the lane check.
struct LaneListed {
  // The first 0x2614 of the member, a pointer into the tree of the Listing it was read from.
  Node* lanes = nullptr;
  Bytes run;  // the run after the 0x260e, empty when a Block or nothing follows it
};

// The cast matters where char is signed: a byte of 0x80 would be -128 there and never compare as
// 0x80 or above.
bool is_ascii(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

// Works in phases: check the names, add every insert to one tree, save once, then read the saved
// bytes back and compare them with each want. The bytes are returned only after every insert has
// matched; one mismatch refuses the whole step.
Bytes write_inserts(const Bytes& in, const std::vector<InsertWant>& wants,
                    std::string_view session_folder, std::string_view folder,
                    std::vector<std::string>& lines) {
  // Pro Tools' lists hold ASCII names only: every name is checked before anything is written.
  for (std::size_t i = 0; i < wants.size(); ++i) {
    const InsertWant& w = wants[i];
    if (w.kind == "TAUGHT" && !w.values.contains("__shown")) continue;  // add_insert says so
    const std::string shown = detail::display_name(w.kind, w.values);
    compat::refuse_unless(is_ascii(shown),
                          "the plug-in " + compat::repr_str(compat::utf8_clean(shown)) + " of insert " +
                              compat::str_u64(i + 1) + " asked for " +
                              compat::repr_str(compat::utf8_clean(w.track_name)) +
                              " has a name that is not ASCII, which a session cannot list");
  }

  Tree tree;
  Bytes plain;
  ptxtree::load_proven_why(tree, in, plain);
  // Holds a reference to tree and remembers what it has read, so it must not outlive the tree, and
  // the inserts added below must not alter tracks or I/O paths.
  detail::SessionFacts facts(tree);
  std::vector<WrittenInsert> written;
  written.reserve(wants.size());
  for (const InsertWant& w : wants) {
    // Sorted first because unique drops only neighbouring repeats: inactive, bypass, bypass
    // becomes bypass, inactive. The writer and the later check then get the same list.
    std::vector<std::string> flags = w.flags;
    std::sort(flags.begin(), flags.end());
    flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
    // The member number is looked up only after all inserts are in, so adding a later insert must
    // not shift the number of an earlier one on the same track.
    const std::uint64_t member =
        detail::add_insert_in(tree, facts, w.track_name, w.kind, w.values, session_folder, false,
                              folder, lines, flags);
    std::string shown = detail::display_name(w.kind, w.values);
    // Catches a "TAUGHT" want without "__shown", which the check at the top passes over, should
    // the add not have stopped it.
    if (!is_ascii(shown)) compat::crash("UnicodeEncodeError: 'ascii' codec can't encode character");
    written.push_back({w.track_name, member, std::move(shown), w.values, std::move(flags)});
  }
  const Bytes out = ptxtree::save_or_raise(tree);

  // Read from the saved bytes and not from the tree just edited, so the comparison covers the save
  // as well.
  const std::vector<InsertReading> readings = read_insert_types(out);
  std::map<TrackMember, std::size_t> reading_at;  // the last reading of each track and member
  for (std::size_t i = 0; i < readings.size(); ++i)
    reading_at[{readings[i].track_name, readings[i].member}] = i;

  // Filled only when the first insert with a state or document needs it. The map points into
  // listed, which must not change once the map is built.
  std::optional<std::map<TrackMember, const TrackInsert*>> listing;
  std::vector<TrackInsert> listed;
  // Must outlive lane_listing, whose entries point into this tree.
  Listing lanes_read;
  std::optional<std::map<TrackMember, std::vector<LaneListed>>> lane_listing;
  // Declared before key_facts, which keeps a reference to it. The facts used for writing are not
  // reused, since they describe the edited tree and not the saved bytes.
  Tree key_tree;
  std::optional<detail::SessionFacts> key_facts;
  // Only the values "first" and "tail" alter the check of the inactive flag below.
  std::string mode = "both";
  sysutil::env_value("ADDINSERT_TRY_INACTIVE", mode);

  for (const WrittenInsert& w : written) {
    const std::string n = compat::str_u64(w.member);
    const std::string t = compat::repr_bytes(w.track_name);
    const std::string s = compat::repr_bytes(w.display);
    const auto at = reading_at.find({w.track_name, w.member});
    // Null when the saved session shows no such insert. Both branches of the state or values check
    // refuse a null reading, so they must stay ahead of the bypass check, which uses the pointer
    // without a test.
    const InsertReading* reading = at == reading_at.end() ? nullptr : &readings[at->second];
    // A working copy from which each special entry is removed once dealt with. What remains at the
    // values check must be the name of a control, or the lookup there crashes.
    PlugDict values = w.values;
    values.pop("__chain2");

    // Lanes.
    if (const PlugValue* lanes = values.find("__lanes"); lanes && lanes->truthy()) {
      // The saved session is loaded for lanes once, at the first insert that asks for them, and
      // serves all later ones.
      if (!lane_listing) {
        list_session(out, lanes_read);
        lane_listing.emplace();
        for (const Found& f : lanes_read.found) {
          if (f.type >= lanes_read.types.size()) compat::crash("IndexError: list index out of range");
          LaneListed l;
          l.lanes = compat::list_front(ptxtree::children_with_id(*f.block, 0x2614));
          if (ptxtree::children_with_id(*f.body, 0x260e).empty())
            compat::crash("IndexError: list index out of range");
          const Node* run = part_after(*f.body, 0x260e);
          if (run && !run->is_block()) l.run = run->data;
          (*lane_listing)[{lanes_read.entries[f.track].name, f.member}].push_back(std::move(l));
        }
      }
      const auto it = lane_listing->find({w.track_name, w.member});
      // The listing keeps every member found under a name and number, so two tracks of the same
      // name that both hold this member are refused too, not just a missing one.
      compat::refuse_unless(it != lane_listing->end() && it->second.size() == 1,
                            "read back, insert " + n + " of " + t + " is not found for its lanes");
      const LaneListed& l = it->second.front();
      std::vector<LaneReading> read;
      for (Node* lane : ptxtree::child_blocks(*l.lanes)) read.push_back(read_lanes(*lane));
      const std::vector<PlugLane>& asked = lanes->lanes;
      // The counts are compared first and same guards each loop, so asked[i] and a.points[k] are
      // never read past their end. The asked values go through lane_value before the comparison
      // because the readings hold the stored form.
      bool same = read.size() == asked.size();
      for (std::size_t i = 0; same && i < read.size(); ++i) {
        const LaneReading& r = read[i];
        const PlugLane& a = asked[i];
        same = r.name == a.name && static_cast<std::int64_t>(r.number) == a.number &&
               r.param_id == a.id && r.initial == lane_value(a.initial) &&
               r.points.size() == a.points.size();
        for (std::size_t k = 0; same && k < r.points.size(); ++k)
          same = static_cast<std::int64_t>(r.points[k].first) == a.points[k].first &&
                 r.points[k].second == lane_value(a.points[k].second);
      }
      compat::refuse_unless(same, "read back, the automation lanes of insert " + n + " of " + t +
                                      " are not the ones asked for");
      // Bytes 01 00 are expected only when a time base was given and it is ticks; all other lanes
      // must hold 00 00. The explicit length 2 is needed because the literal contains a zero byte,
      // where a plain C string would end.
      bool based = read.size() == asked.size();
      for (std::size_t i = 0; based && i < read.size(); ++i)
        based = read[i].time_base == (asked[i].time_base_given && asked[i].in_ticks
                                          ? Bytes("\x01\x00", 2)
                                          : Bytes(2, '\0'));
      compat::refuse_unless(based, "read back, the automation lanes of insert " + n + " of " + t +
                                       " are not in the time base asked for");
      // The size test comes first because offset 65 exists only in a run of at least 66 bytes.
      compat::refuse_unless(l.run.size() > 65 && l.run[65] == 1,
                            "read back, the insert that holds lanes does not hold 01 at +65 of its run");
      // Removed only now, because lanes and asked refer to this entry.
      values.pop("__lanes");
    } else if (lanes) {
      // An empty lane list asks for no lanes, and the writer writes none: it is no control.
      values.pop("__lanes");
    }

    // Key.
    if (const PlugValue* key = values.find("__key")) {
      if (!key_facts) {
        Bytes key_plain;
        ptxtree::load_or_raise(key_tree, out, key_plain);
        key_facts.emplace(key_tree);
      }
      std::int32_t number = 0;
      Bytes id, name;
      const bool keyed = detail::check_member_in(*key_facts, w.track_name, w.member, number, id, name);
      if (key->kind == PlugValue::kNone) {
        // A key of kind none asks for no key input, as the writer reads it.
        compat::refuse_unless(!keyed, "read back, insert " + n + " of " + t +
                                          " is keyed, though no key was asked");
      } else {
        // Only a key given as bytes can name a path. One of any other kind leaves candidate null
        // and is refused below.
        const IoPathName* candidate =
            key->kind == PlugValue::kBytes ? key_facts->path(key->data) : nullptr;
        // The name alone is not enough: number and id must also be those of the first I/O path of
        // that name. keyed is tested before the outputs, which are unset when it is false.
        compat::refuse_unless(candidate && keyed && candidate->ordinal == number &&
                                  candidate->id == id && name == key->data,
                              "read back, insert " + n + " of " + t + " is not keyed from " +
                                  value_text(*key));
      }
      values.pop("__key");
    }

    // State, document or values.
    const bool has_state = values.contains("__state"), has_doc = values.contains("__doc");
    // With a state or document handed over, the whole is compared and the remaining values are not
    // looked at one by one. If both are present, the state is the one compared.
    if (has_state || has_doc) {
      const bool named = reading && reading->type_name == w.display &&
                         values.at(has_state ? "__state" : "__doc").kind == PlugValue::kBytes;
      bool same = false;
      if (named) {
        if (!listing) {
          listed = read_track_inserts(out, "");
          listing.emplace();
          for (const TrackInsert& ti : listed) (*listing)[{ti.track_name, ti.member}] = &ti;
        }
        const auto li = listing->find({w.track_name, w.member});
        if (li == listing->end()) compat::crash("KeyError: the insert's state");
        // A state must match byte for byte. For a document, the saved state is first taken apart
        // by proq3_doc and the first part of its result compared.
        same = has_state ? li->second->state == values.at("__state").data
                         : fabf::proq3_doc(li->second->state).first == values.at("__doc").data;
      }
      compat::refuse_unless(same, "read back, insert " + n + " of " + t + " is not " + s +
                                      (has_state ? " with the state handed over"
                                                 : " with the document handed over"));
    } else {
      // Without state_read the controls list cannot be relied on, so the insert is refused before
      // any value is looked up.
      compat::refuse_unless(reading && reading->type_name == w.display && reading->state_read,
                            "read back, insert " + n + " of " + t + " is not " + s);
      bool same = true;
      for (const PlugDict::Entry& e : values.entries()) {
        const InsertReading::Control* control = nullptr;
        for (const InsertReading::Control& c : reading->controls)
          if (c.name == e.key) control = &c;
        // If several controls share the name, the last one has been kept by the loop above.
        if (!control) compat::crash("KeyError: " + compat::repr_str(e.key));
        // Comparison is exact, with no tolerance. An asked 3 matches an integer 3 or a real 3.0,
        // an asked 2.0 matches an integer 2, and an asked 0.5 fails against an integer 0. Values
        // that are not integer, boolean or float always fail.
        const double held = control->integer ? static_cast<double>(control->int_value) : control->real;
        if (e.value.kind == PlugValue::kInt || e.value.kind == PlugValue::kBool)
          same = same && (control->integer ? control->int_value == e.value.integer
                                           : held == static_cast<double>(e.value.integer));
        else if (e.value.kind == PlugValue::kFloat)
          same = same && held == e.value.real;
        else
          same = false;
      }
      compat::refuse_unless(same, "read back, insert " + n + " of " + t +
                                      " does not hold the values asked for");
    }

    // Bypass and inactive. In the modes "first" and "tail" the writer sets one of the two
    // marks an inactive insert needs, so the insert reads back active.
    const bool bypass = std::find(w.flags.begin(), w.flags.end(), "bypass") != w.flags.end();
    const bool inactive = std::find(w.flags.begin(), w.flags.end(), "inactive") != w.flags.end() &&
                          mode != "first" && mode != "tail";
    // Tested in both directions: a mark that nobody asked for is refused just like one that is
    // missing.
    compat::refuse_unless(reading->bypassed == bypass && reading->inactive == inactive,
                          "read back, insert " + n + " of " + t +
                              " is not bypassed or inactive as asked");
  }
  return out;
}

}  // namespace korrin::addinsert
