/*
 * Adds plug-in rows to the mapping state in two passes. One moves plug-ins that already have a row
 * to a CLAP build from the cache, if the option is on and a trial conversion of their settings
 * gives a result. The other names plug-ins still without an ident, from a fixed class id or from
 * one built out of the key's codes, and except for a short list it asks that all their settings be
 * recognised as JUCE data. Both passes group the inserts by plug-in key first, so one decision
 * covers every insert of a key.
 */
#include "write/ptx_revfx_measured.h"

#include <unordered_map>
#include <utility>

#include "base/ptx_revconsole.h"
#include "plugins/ptx_plugid.h"
#include "runtime/ptx_compat.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_convert.h"
#include "write/ptx_revfx_instrument.h"
#include "write/ptx_revfx_match.h"
#include "write/ptx_revfx_standin.h"
#include "write/ptx_revfx_table.h"

namespace korrin::revfx {

namespace {

constexpr const char* kMeasuredReason = "named by its measured VST3 id";
constexpr const char* kJuceReason = "JUCE: named from the codes Pro Tools stores";

// Plug-ins whose VST3 class id was measured, by signature (the Antares products share the maker
// code of the first column, whose inserts are counted as JUCE-made only by their direct tag).
struct MeasuredId {
  const char* signature;
  const char* class_id;
};
// Consulted only after all inserts of a key have passed the JUCE test; a key found here skips the
// building of an id from its codes.
constexpr MeasuredId kMeasuredIds[] = {
    {"AntrWarm", "565354416E545541564F58205741524D"}, {"AntrVMrp", "565354564D723241564F58205448524F"},
    {"AntrVMax", "565354416E4D7841564F582050554E43"}, {"AntrVDbl", "565354416E744441564F582044554F00"},
    {"AntrVChr", "565354416E744341564F582043484F49"}, {"AntrMutr", "565354564D723441564F58204D555441"},
    {"AntrMicX", "5653544D6963584D6963204D6F642045"}, {"AntrHE41", "565354484534314861726D6F6E792045"},
    {"AntrAspr", "565354416E744841564F582041535049"}, {"AntrArti", "565354564D713541564F582041525449"},
    {"AntrAPan", "5653544150616E4175746F2D54756E65"}, {"AntrATac", "565354415461636175746F2D74756E65"},
};
constexpr const char* kMeasuredMaker = "Antr";
// These keys are named without the JUCE test, so they get a row even when the session bytes are
// empty.
constexpr MeasuredId kAlwaysNamed[] = {
    {"AdFdAU73", "D74DF8E49B2247F0B5B2F615546DEA16"},
    {"XFERXf2X", "56534558667350736572756D20320000"},
};
// Product codes whose VST3 build was made under another code.
constexpr std::pair<const char*, const char*> kProductSwaps[] = {{"rd2E", "fr2e"}, {"rd3C", "fr3c"}};
// Makers whose VST3 class ids take the VST2 id form.
constexpr const char* kVst2FormMakers[] = {"Tdrl", "TOGU", "Ikmm", "oDin"};

// Holds an empty function until one is set, and prefer_clap then falls back to convert_state.
ClapStateFn& clap_state_hook() {
  static ClapStateFn fn;
  return fn;
}

bool empty_text(const char* text) { return text == nullptr || *text == '\0'; }
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

// Whether [offset, offset + length) lies inside [0, end).
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t end) {
  // Subtracts rather than adds, so that large values from the session cannot wrap around. Offset
  // 10 with length 8 and end 16 fails, because 10 is more than 16 - 8.
  return length <= end && offset <= end - length;
}

// The four bytes at `at` are `tag` (false when they pass the bytes).
bool tag_at(std::string_view bytes, std::uint64_t at, std::string_view tag) {
  return inside(at, tag.size(), bytes.size()) && bytes.substr(at, tag.size()) == tag;
}

// Does no bounds check: the caller must have made sure that four bytes follow `at`.
std::uint32_t u32_be(std::string_view bytes, std::uint64_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The data end of an insert as far as the session reaches.
std::uint64_t end_of(const PluginInsert& insert, std::string_view session) {
  return std::min<std::uint64_t>(insert.data_end, session.size());
}

// The inserts' keys in byte order, each with its first insert.
std::map<std::string, const PluginInsert*> keys_of(const std::vector<PluginInsert>& inserts) {
  std::map<std::string, const PluginInsert*> keys;
  // emplace leaves an existing key alone, which is what keeps the first insert. The pointers lead
  // into the caller's vector, which must not change while the map is in use.
  for (const PluginInsert& in : inserts) keys.emplace(plugin_key(in), &in);
  return keys;
}

// Whether one insert's settings count as JUCE-made.
bool juce_made(const PluginInsert& in, std::string_view session) {
  const std::uint64_t end = end_of(in, session);
  // The direct test: the tag stands 36 bytes ahead of the payload. The comparisons run before the
  // subtraction result is used, so the tag can be sought neither before the session's start nor
  // before the insert's own block.
  if (in.payload_length != 0 && in.payload_offset >= 36 && in.payload_offset - 36 >= in.block_offset &&
      inside(in.payload_offset, in.payload_length, end) && tag_at(session, in.payload_offset - 36, "juce")) {
    return true;
  }
  if (in.signature.starts_with(kMeasuredMaker)) return false;
  if (is_juce_chunk(in, session, in.payload_offset, in.payload_length)) return true;
  // For chunk form 5 the AAX chunk is a second place to look when the payload itself did not pass.
  return in.chunk_form == 5 && is_juce_chunk(in, session, in.aax_chunk_offset, in.aax_chunk_length);
}

// The CLAP entries of the cache by simplified name (the first of each) and by file stem key
// (the first of each and how many share it).
struct ClapIndex {
  std::unordered_map<std::string, std::size_t> by_name;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> by_stem;  // first, count
};

ClapIndex clap_index(const std::vector<PluginCacheEntry>& cache) {
  ClapIndex x;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    const PluginCacheEntry& e = cache[i];
    if (!e.clap) continue;
    x.by_name.emplace(standin::lowercase(e.name), i);
    // A new stem starts with count 0 and the next line raises it; a known stem keeps its first
    // position. Entries 4 and 9 with one stem end as position 4, count 2.
    auto [it, added] = x.by_stem.emplace(file_stem_key(e), std::make_pair(i, std::size_t{0}));
    ++it->second.second;
  }
  return x;
}

}  // namespace

MeasuredTables& measured_tables() {
  static MeasuredTables t;
  return t;
}

// Replaces the whole struct, so the stored records and the CLAP option go back to their defaults
// too. The option therefore has to be set after a reset, and rows made from the old records must
// no longer be used.
void reset_measured_tables() { measured_tables() = MeasuredTables{}; }

void set_clap_state_conversion(ClapStateFn fn) { clap_state_hook() = std::move(fn); }

// compat::hex may give lowercase letters; they are raised here so that built ids have the same
// form as the table's.
std::string hex_digits(std::string_view bytes) {
  std::string out = compat::hex(bytes);
  for (char& c : out)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Accepts the chunk in two ways: the tag stands 36 bytes ahead of it, or the chunk lies wholly
// inside a tagged record of the insert's block.
bool is_juce_chunk(const PluginInsert& insert, std::string_view session, std::uint64_t offset,
                   std::uint64_t length) {
  const std::uint64_t end = end_of(insert, session);
  const std::uint64_t start = insert.block_offset;
  if (length == 0 || !inside(offset, length, end) || start > end) return false;
  if (offset >= 36 && offset - 36 >= start && tag_at(session, offset - 36, "juce")) return true;
  // The records after the block's head: each sized by its first word, its tag at 20.
  if (end - start < 17) return false;
  // The size check against end - p keeps p from passing end, so the unsigned difference cannot
  // wrap.
  for (std::uint64_t p = start + 17; end - p >= 56;) {
    const std::uint32_t size = u32_be(session, p);
    // A size of 55 or less cannot hold the 56-byte head. Stopping there also guarantees progress,
    // as a size of 0 would otherwise loop forever.
    if (size <= 55 || size > end - p) break;
    // The chunk must start after the 56-byte head and end within the record. With p 100 and size
    // 200, a chunk at 160 may be up to 140 bytes long.
    if (offset >= p + 56 && offset - p <= size && length <= size - (offset - p) && tag_at(session, p + 20, "juce"))
      return true;
    p += size;
  }
  return false;
}

void prefer_clap(const std::vector<PluginInsert>& inserts, std::string_view session, RevCounts& counts,
                 RevNotes& notes) {
  MapState& s = state();
  if (!measured_tables().prefer_clap_option || s.plugin_cache.empty()) return;
  const std::map<std::string, const PluginInsert*> keys = keys_of(inserts);
  // The loop adds at most one row per key, so this reserve covers it and rows already in the list
  // do not move while it runs.
  s.mapped_rows.reserve(s.mapped_rows.size() + keys.size());
  const ClapIndex index = clap_index(s.plugin_cache);
  const ClapStateFn& convert = clap_state_hook();

  for (const auto& [key, first] : keys) {
    const PluginRow* r = find_plugin_row(key);
    if (r == nullptr || empty_text(r->ident) || empty_text(r->display)) continue;
    const std::string_view display = r->display;
    if (display.starts_with("CLAP")) continue;
    const std::size_t colon = display.find(": ");
    // Drops the format prefix, so "VST3: Foo" is looked up as "foo".
    const std::string wanted = standin::lowercase(colon == std::string_view::npos ? display : display.substr(colon + 2));
    const PluginCacheEntry* build = nullptr;
    if (const auto it = index.by_name.find(wanted); it != index.by_name.end()) {
      build = &s.plugin_cache[it->second];
    } else if (!empty_text(r->file)) {
      // A temporary entry that carries only the file, so that the row's stem is cut by the same
      // code as the index keys.
      PluginCacheEntry own;
      own.file = r->file;
      const std::string stem = file_stem_key(own);
      const auto st = stem.empty() ? index.by_stem.end() : index.by_stem.find(stem);
      // A stem shared by several CLAP entries does not tell which one is meant, so only a count of
      // 1 is accepted.
      if (st != index.by_stem.end() && st->second.second == 1) build = &s.plugin_cache[st->second.first];
    }
    if (build == nullptr) continue;

    LearnedPlugin rec;
    rec.signature = key;
    rec.name = or_empty(r->name);
    rec.file = build->file;
    cache_entry_ident(*build, rec.ident, rec.display);
    // Stored before the trial conversion because the row below needs strings that outlive this
    // loop step.
    s.runtime_store.push_back(std::move(rec));
    const LearnedPlugin& kept = s.runtime_store.back();
    PluginRow row = *r;
    // These pointers lead into the stored record, which must stay in place for as long as the row
    // is used.
    row.display = kept.display.c_str();
    row.file = kept.file.c_str();
    row.ident = kept.ident.c_str();
    // The row is a copy of the earlier build's, so without these resets its prefix, head and tail
    // data would go along into the CLAP conversion.
    row.chunk_prefix = 0;
    row.head_bytes = nullptr;
    row.head_length = 0;
    row.tail_bytes = nullptr;
    row.tail_length = 0;
    row.wrap_flag = 0;

    // A trial on the key's first insert only. The converted text itself is not kept; whether it is
    // empty decides for the whole key.
    const std::string converted = convert ? convert(*first, row, session) : convert_state(*first, row, session, false, false);
    if (!converted.empty()) {
      s.mapped_rows.push_back(row);
      ++counts.clap_written;
      revutil::say("    %s -> %-46s [--prefer-clap]\n", key.c_str(), kept.display.c_str());
    } else {
      // Takes back the record stored above. The local row still points into it and must not be
      // used from here on.
      s.runtime_store.pop_back();
      ++counts.clap_kept_vst;
      notes.clap_kept_vst_names.push_back(or_empty(r->name));
      revutil::say("    %s stays on %s: its settings cannot be carried to the CLAP build yet\n", key.c_str(),
                   r->display);
    }
  }
}

void name_by_measured_ids(const std::vector<PluginInsert>& inserts,
                          const std::map<std::string, std::string>& type_names, std::string_view session,
                          RevNotes& notes) {
  MapState& s = state();
  MeasuredTables& t = measured_tables();
  // Per key: its inserts, those that are JUCE-made, and whether one has a side-chain key input.
  struct Use {
    std::uint32_t count = 0;
    std::uint32_t juce = 0;
    bool keyed = false;
  };
  std::map<std::string, Use> keys;
  for (const PluginInsert& in : inserts) {
    const std::string key = plugin_key(in);
    // The maker and product codes are cut from the key as four characters each, so keys of another
    // length are left out.
    if (key.size() != 8) continue;
    Use& use = keys[key];
    ++use.count;
    if (in.key_input >= 0) use.keyed = true;
    // With empty session bytes no insert counts as JUCE-made, and only the keys of kAlwaysNamed
    // can be named.
    if (!session.empty() && juce_made(in, session)) ++use.juce;
  }
  s.learned_rows.reserve(s.learned_rows.size() + keys.size());

  for (const auto& [key, use] : keys) {
    if (is_avid_maker(key)) continue;
    // A row that has an ident already wins; a row without one does not stop the naming.
    if (const PluginRow* r = find_plugin_row(key); r != nullptr && !empty_text(r->ident)) continue;
    const auto named = type_names.find(key);
    const std::string name = named != type_names.end() && !named->second.empty() ? named->second : key;

    std::string class_id;
    const char* reason = kJuceReason;
    const char* kind = "measured";
    const MeasuredId* always = nullptr;
    for (const MeasuredId& m : kAlwaysNamed)
      if (key == m.signature) always = &m;
    if (always != nullptr) {
      if (use.count == 0) continue;
      class_id = always->class_id;
      reason = kMeasuredReason;
    } else {
      // One insert that fails the test is enough to leave the key unnamed: 3 inserts with 2
      // JUCE-made are passed over.
      if (use.count == 0 || use.juce != use.count) continue;
      for (const MeasuredId& m : kMeasuredIds)
        if (key == m.signature) class_id = m.class_id;
      if (class_id.empty()) {
        const std::string maker = key.substr(0, 4);
        std::string product = key.substr(4, 4);
        // Changes only the code that goes into the class id, so "rd2E" is built as "fr2e" while
        // the record's signature keeps the session's key.
        for (const auto& [from, to] : kProductSwaps)
          if (product == from) product = to;
        bool vst2_form = false;
        for (const char* m : kVst2FormMakers) vst2_form = vst2_form || maker == m;
        // The two forms build different ids from the same product code: the VST2 form also takes
        // in the name, the JUCE form the maker code.
        if (vst2_form) {
          class_id = vst2_id_text(code_number(product), name);
          kind = "VST2 id form";
        } else {
          class_id = hex_digits(plugid::framework_class_bytes("JUCE", maker, product));
          kind = "JUCE id form";
        }
      }
    }

    LearnedPlugin rec;
    rec.signature = key;
    rec.name = name;
    rec.display = made_vst3_display(key, name);
    rec.file = name + ".vst3";
    rec.ident = "0{" + class_id + "}";
    t.measured_store.push_back(std::move(rec));
    // Made from the stored record, since the local one has been moved from.
    PluginRow row = row_of(t.measured_store.back());
    // A side-chain key input asks for four input pins, whether or not the cache pass ran.
    row.pins_in = s.key_input_set.count(key) != 0 || use.keyed ? 4 : 2;
    row.pins_out = 2;
    row.tail_word = 0xFFFF;
    s.learned_rows.push_back(row);
    t.measured_named.push_back(name);
    notes.plugin_display_names[key] = name;
    revutil::say("    %s -> %-46s [%s, %s]\n", key.c_str(), row.display, reason, kind);
  }
}

}  // namespace korrin::revfx
