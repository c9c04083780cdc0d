// The small forms of the insert step: lane values and lanes, the listing of a session's inserts,
// the paths of a settings-file entry, an Avid state's control table, and the one-entry Complete
// Controls state in the step's control records.
#include <cmath>
#include <cstring>

#include "media/ptx_volpath.h"
#include "plugins/ptx_addinsert.h"
#include "plugins/ptx_addinsert_internal.h"
#include "plugins/ptx_plugstate_elck.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_templates.h"

namespace korrin::addinsert {

namespace {

// Translates between raw bytes and the small structures the insert step works with. build_lanes
// and read_lanes share one byte layout, so a change to either must be matched in the other.
// insert_blocks gives the listing of inserts that renumbering uses, and settings_file rebuilds an
// entry's two path runs around the bytes it does not interpret. control_names walks a state for
// value offsets, while the detail functions convert between the state library's records and the
// step's own. Input of another form is mostly refused rather than repaired.
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }

}  // namespace

// 0.5 becomes 0, 0.75 becomes 536870912 and 0 becomes -1073741824. For 1 the product is
// 1073741824, one above the top, so it is held at 1073741823.
std::int32_t lane_value(double x) {
  const double y = (x - 0.5) * 2147483648.0;
  // Both tests must come before the limits: an infinity would be silently held at an end, and NaN
  // would fail both comparisons and reach the integer conversion.
  if (std::isnan(y)) compat::crash("ValueError: cannot convert float NaN to integer");
  if (std::isinf(y)) compat::crash("OverflowError: cannot convert float infinity to integer");
  constexpr double kLow = -1073741824.0, kHigh = 1073741823.0;
  if (y <= kLow) return -1073741824;
  if (y >= kHigh) return 1073741823;
  return static_cast<std::int32_t>(compat::round_half_even_int(y));
}

Node* build_lanes(Tree& tree, std::string_view name, std::int64_t number, std::string_view param_id,
                  double initial, const std::vector<std::pair<std::int64_t, double>>& points,
                  bool ticks) {
  // The limits are checked before any node is made, so a refused lane leaves nothing new in the
  // tree.
  compat::refuse_unless(!name.empty() && name.size() <= 128 && !param_id.empty() &&
                            param_id.size() <= 64 && number >= 1 && number <= 65535,
                        "a lane's name, id or parameter id is not of a kind read");
  std::int64_t before = 0;
  for (const auto& [time, value] : points) {
    (void)value;
    // Equal times are allowed, a step back is not: 0, 480, 480 passes and 480, 0 is refused. The
    // upper bound is what the 32-bit time field can hold.
    compat::refuse_unless(time >= 0 && time <= 4294967295LL && time >= before,
                          "a lane's breakpoints are not in order of time");
    before = time;
  }
  const std::int32_t first = lane_value(initial);
  std::vector<std::pair<std::uint32_t, std::int32_t>> values;
  values.reserve(points.size());
  for (const auto& [time, value] : points)
    values.emplace_back(static_cast<std::uint32_t>(time), lane_value(value));
  const std::uint64_t n = values.size();
  const Bytes count = compat::struct_pack_u16_le(n);  // the 'H' text past 65535
  // The explicit length is needed because the literal holds a zero byte, at which a plain string
  // constructor would stop.
  Bytes run("\x01\x46\x01\x00", 4);
  // The length covers the run from byte 8 up to the two closing zero bytes. With two breakpoints
  // the run is 48 bytes and this field holds 38.
  run += le32(static_cast<std::uint32_t>(8 * n + 22));
  // The time base shows in two places, these two bytes and the eight after the count; both depend
  // on ticks and must change together.
  run += ticks ? Bytes("\x01\x00", 2) : Bytes(2, '\0');
  // One more than the breakpoints, because the initial value is counted too: two breakpoints give
  // 3 here and 2 in the u16 below.
  run += le32(static_cast<std::uint32_t>(n + 1));
  run += Bytes("\x04\x00", 2);
  run += count;
  run += ticks ? compat::pack_u64_le(1000000000000ULL) : Bytes(8, '\0');
  run += le32(static_cast<std::uint32_t>(first));
  for (const auto& [time, value] : values)
    run += le32(time) + le32(static_cast<std::uint32_t>(value));
  run += Bytes(2, '\0');
  Node* points_block = tree.new_block(1, 0x260b, {tree.new_raw(-1, run)});
  // The name and the parameter id each carry their own length, so the record is 20 bytes plus the
  // two texts.
  const Bytes record = le32(static_cast<std::uint32_t>(name.size())) + Bytes(name) +
                       le32(static_cast<std::uint32_t>(number)) +
                       Bytes("\x00\x01\x01\x00\x00\x00\x00\x00", 8) +
                       le32(static_cast<std::uint32_t>(param_id.size())) + Bytes(param_id);
  return tree.new_block(2, 0x260f,
                        {tree.new_raw(-1, Bytes(1, '\x01')), points_block, tree.new_raw(-1, record)});
}

LaneReading read_lanes(const Node& lane) {
  const Parts& p = lane.parts;
  compat::refuse_unless(p.size() == 3 && !p[0]->is_block() && p[0]->data == Bytes(1, '\x01') &&
                            p[1]->is_block() && p[1]->ctype == 0x260b && !p[2]->is_block(),
                        "a 0x260f that is not 01, a 0x260b and a run");
  const Node& points = *p[1];
  compat::refuse_unless(points.parts.size() == 1 && !points.parts[0]->is_block(),
                        "a 0x260b that is not one run");
  const auto& run = points.parts[0]->data;
  // At least 32 bytes, the size of a run without breakpoints, so the fixed fields read below lie
  // inside it.
  compat::refuse_unless(run.size() >= 32 && run.compare(0, 4, "\x01\x46\x01\x00", 4) == 0,
                        "a 0x260b that does not begin 01 46 01 00");
  const std::uint64_t n = compat::struct_unpack_u16_le(run, 16);
  // The count at byte 16 must agree with the real size and with both other length fields. After
  // this the breakpoint loop cannot read past the run.
  compat::refuse_unless(run.size() == 8 * n + 32 &&
                            compat::struct_unpack_u32_le(run, 4) == run.size() - 10 &&
                            compat::struct_unpack_u32_le(run, 10) == n + 1 &&
                            run.compare(14, 2, "\x04\x00", 2) == 0 &&
                            run.compare(run.size() - 2, 2, Bytes(2, '\0')) == 0,
                        "a 0x260b whose lengths are not 8n + 22 and n + 1 for its " +
                            compat::str_u64(n) + " breakpoints");
  const auto& record = p[2]->data;
  const std::uint64_t f = compat::struct_unpack_u32_le(record, 0);
  // Makes sure the id length at f + 16 lies inside the record before it is read. With a 4-byte
  // name and a 6-byte id, that length is at byte 20 and the record ends at 30.
  compat::refuse_unless(record.size() >= f + 20, "a lane's name runs past its record");
  compat::refuse_unless(compat::struct_unpack_u32_le(record, f + 16) + f + 20 == record.size(),
                        "a lane's record does not end with its parameter id");
  LaneReading r;
  r.name = record.substr(4, f);
  r.number = compat::struct_unpack_u32_le(record, f + 4);
  r.fixed = record.substr(f + 8, 8);
  r.param_id = record.substr(f + 20);
  // The time base is kept as raw bytes and not judged here, so a lane with other values in them is
  // still read.
  r.time_base = run.substr(8, 2);
  r.time_value = run.substr(18, 8);
  r.initial = compat::struct_unpack_i32_le(run, 26);
  // Breakpoints start at byte 30, right after the initial value at 26, and take eight bytes each:
  // time, then value.
  for (std::uint64_t i = 0; i < n; ++i)
    r.points.emplace_back(compat::struct_unpack_u32_le(run, 30 + 8 * i),
                          compat::struct_unpack_i32_le(run, 34 + 8 * i));
  return r;
}

std::vector<InsertNodes> insert_blocks(const Tree& tree) {
  std::vector<InsertNodes> out;
  Node* strips = tree.find_top_level(0x2624);
  std::vector<Node*> walked;
  for (Node* strip : ptxtree::child_blocks(*strips)) {
    walked.clear();
    ptxtree::walk_into(*strip, walked);
    for (Node* list : walked) {
      if (list->ctype != 0x2627) continue;
      for (Node* member : ptxtree::child_blocks(*list)) {
        // Empty members are passed over, so the result does not show free places; the index of a
        // member has to be taken from its list.
        if (member->ctype != 0x2616 && member->ctype != 0x2618) continue;
        const std::vector<Node*> holders = ptxtree::children_with_id(*member, 0x2615);
        std::vector<Node*> bodies;
        // The body is looked up only when there is exactly one holder, so holders[0] is not
        // touched on an empty vector.
        if (holders.size() == 1) bodies = ptxtree::children_with_id(*holders[0], 0x2613);
        compat::refuse_unless(holders.size() == 1 && bodies.size() == 1,
                              "an insert that is not one 0x2615 holding one 0x2613");
        out.push_back({list, member, holders[0], bodies[0]});
      }
    }
  }
  return out;
}

std::vector<std::string> default_settings_folders() { return {"c:\\", "quorvel"}; }

// Takes the old runs apart to find where their strings end, then rebuilds them with new paths. The
// file name and the bytes between and after the strings are carried over as they were.
void settings_file(Node& entry, std::string_view session_folder, bool use_folder,
                   std::string_view folder) {
  Node* place = compat::list_front(ptxtree::children_with_id(entry, 0x1000));
  Node* where = compat::list_front(ptxtree::children_with_id(entry, 0x102a));
  Bytes& place_run = ptxtree::raw_data(*ptxtree::part_at(*place, 0));
  Bytes& where_run = ptxtree::raw_data(*ptxtree::part_at(*where, 0));

  const ptxtree::PtString volume = ptxtree::read_pt_string(place_run, 0);
  const ptxtree::PtString file = ptxtree::read_pt_string(place_run, volume.end);
  // The 14 bytes are the ten carried ones and the four of the path count read next.
  compat::refuse_unless(place_run.size() >= file.end + 14,
                        "a settings file's 0x1000 run does not end as taught");
  const Bytes carried10 = place_run.substr(file.end, 10);
  const std::uint32_t count = compat::struct_unpack_u32_le(place_run, file.end + 10);
  std::uint64_t at = file.end + 14;
  for (std::uint32_t i = 0; i < count; ++i) at = ptxtree::read_pt_string(place_run, at).end;
  // After the counted path parts exactly four bytes must remain; anything else means the run was
  // not understood and must not be rewritten.
  compat::refuse_unless(place_run.size() == at + 4,
                        "a settings file's 0x1000 run does not end as taught");
  const Bytes carried4 = place_run.substr(at, 4);

  std::vector<std::string> roots, session;
  try {
    // One refusal sends both paths to the default folders: a session folder that is not on a drive
    // also discards a valid plug-in folder. Failures of other types pass through.
    roots = use_folder && !folder.empty() ? drive_path_parts(folder) : default_settings_folders();
    session = drive_path_parts(session_folder);
  } catch (const ex::Refuse&) {
    roots = session = default_settings_folders();
  }
  std::vector<std::string> path = roots;
  // With the default folders the path has five parts: c:\, quorvel, AAX, Plug-In Settings and the
  // file name.
  path.insert(path.end(), {"AAX", "Plug-In Settings", file.text});
  std::string vol = path.front();
  // The volume field takes the drive without its backslash and in upper case, so "c:\" gives "C:",
  // while the first path part keeps its own spelling. Without a drive the first part is used
  // unchanged.
  if (vol.size() >= 3 && vol.compare(1, 2, ":\\") == 0) {
    vol = vol.substr(0, 2);
    if (vol[0] >= 'a' && vol[0] <= 'z') vol[0] = static_cast<char>(vol[0] - 'a' + 'A');
  }
  Bytes run = pack_pt_string(vol) + pack_pt_string(file.text) + carried10 +
              compat::struct_pack_u32_le(static_cast<std::int64_t>(path.size()));
  for (const std::string& part : path) run += pack_pt_string(part);
  place_run = run + carried4;

  compat::refuse_unless(where_run.size() >= 10,
                        "a settings file's 0x102a run does not end as taught");
  const Bytes carried6 = where_run.substr(0, 6);
  const std::uint32_t parts = compat::struct_unpack_u32_le(where_run, 6);
  at = 10;
  for (std::uint32_t i = 0; i < parts; ++i) at = ptxtree::read_pt_string(where_run, at).end;
  compat::refuse_unless(where_run.size() == at + 4 && where_run.compare(at, 4, Bytes(4, '\0')) == 0,
                        "a settings file's 0x102a run does not end as taught");
  // This second path names a folder under the session, so it gets neither the AAX part nor the
  // file name.
  session.push_back("Plug-In Settings");
  Bytes folders = carried6 + compat::struct_pack_u32_le(static_cast<std::int64_t>(session.size()));
  for (const std::string& part : session) folders += pack_pt_string(part);
  where_run = folders + Bytes(4, '\0');
}

std::vector<ChunkControl> control_names(std::string_view state) {
  std::vector<ChunkControl> out;
  std::uint64_t pos = 68;
  // The last four bytes are not part of the table. The size test comes first because the
  // subtraction is unsigned and would wrap on a shorter state.
  while (state.size() >= 4 && pos + 8 <= state.size() - 4) {
    std::string_view field = state.substr(pos, 8);
    while (!field.empty() && field.back() == '\0') field.remove_suffix(1);
    std::string name;
    for (char c : field) {
      // Each byte outside ASCII becomes the three-byte UTF-8 replacement character, so a name can
      // be longer than its 8-byte field.
      if (static_cast<unsigned char>(c) >= 0x80) name += "\xef\xbf\xbd";
      else name += c;
    }
    // An "l_" control has a four-byte value, others eight. An "l_" entry at 68 has its value at 76
    // and the next entry at 80; a "d_" entry there has its value at 88 and ends at 96.
    const bool whole = name.size() >= 2 && name.compare(0, 2, "l_") == 0;
    out.push_back({name, pos + 8});
    pos += whole ? 12 : 16;
  }
  return out;
}

namespace detail {

// The one-entry Complete Controls State as the state library reads and writes it, in the step's
// control records.
ElckState read_elck_state(std::string_view s) {
  const plugstate::ElckState read = plugstate::read_elck_state(s);
  ElckState st;
  st.codes = read.identity;
  st.first_word = read.first_word;
  // The fields are filled by position, so the order of the members in Control matters here and in
  // elck_entries below.
  for (const plugstate::ElckEntry& e : read.entries)
    st.controls.push_back(InsertReading::Control{e.name, e.is_integer, e.integer, e.real});
  return st;
}

Bytes elck_entries(std::string_view codes, const std::vector<InsertReading::Control>& controls,
                   std::string_view first_word, const std::map<std::string, Bytes>& raw) {
  std::vector<plugstate::ElckEntry> entries;
  entries.reserve(controls.size());
  for (const InsertReading::Control& c : controls)
    entries.push_back(plugstate::ElckEntry{c.name, c.integer, c.int_value, c.real});
  return plugstate::elck_entries(codes, entries, first_word, raw);
}

// For the notes only: text comes back without quotes, and kinds not listed, such as lanes, are
// shown as a placeholder.
std::string value_text(const PlugValue& v) {
  switch (v.kind) {
    case PlugValue::kNone: return "None";
    case PlugValue::kInt: return compat::str_i64(v.integer);
    case PlugValue::kFloat: return compat::format_g(v.real);
    case PlugValue::kBytes: return compat::repr_bytes(v.data);
    case PlugValue::kText: return v.data;
    case PlugValue::kBool: return v.integer != 0 ? "True" : "False";
    default: return "[...]";
  }
}

// Looks at the first block of that type only. Null means it is absent or is the last part; the
// part returned may itself be a block, so callers check is_block before using its data.
Node* part_after(const Node& node, std::int32_t ctype) {
  for (std::size_t i = 0; i < node.parts.size(); ++i)
    if (node.parts[i]->is_block() && node.parts[i]->ctype == ctype)
      return i + 1 < node.parts.size() ? node.parts[i + 1] : nullptr;
  return nullptr;
}

// The stock table is searched first, so its record wins if both tables hold the name. A missing
// name is a crash, since the names come from the program's own tables.
const TemplateRecord& insert_record(std::string_view name) {
  for (const auto* table : {&templates::stock_inserts, &templates::further_inserts})
    for (const TemplateRecord& r : *table)
      if (name == r.name) return r;
  compat::crash("KeyError: " + compat::repr_str(name));
}

}  // namespace detail

}  // namespace korrin::addinsert
