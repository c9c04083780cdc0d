// Module plugstate_forms: the save forms a maker's teachers share (see the header).
#include "plugins/ptx_plugstate_forms.h"

#include <algorithm>
#include <map>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_elck.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace plugstate {
namespace {

constexpr std::string_view kTitle = "Complete Controls State";
// The length is given because a view made from the bare literal would stop at its first zero byte
// and be empty.
constexpr std::string_view kZero4{"\0\0\0\0", 4};

bool starts_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

bool ends_zero(std::string_view s) { return s.size() >= 4 && s.substr(s.size() - 4) == kZero4; }

// How a recognised save names its codes: "type", "product", or "" when it is not counted.
std::string code_source(const SaveRecord& r) {
  const Bytes& t = r.type;
  // Type bytes outside this pattern offer no codes to compare, so such a save counts as "type"
  // instead of being dropped.
  const bool typed = r.has_type && t.size() >= 14 && t[0] == 'Z' && t.compare(7, 3, "\x17\x10\x03") == 0;
  if (!typed) return "type";
  const std::uint32_t u = compat::struct_unpack_u32_le(t, 10);
  // The three codes end at byte 14 + u + 12. The sum is taken in 64 bits so that a large u cannot
  // wrap and pass the test.
  if (t.size() < static_cast<std::uint64_t>(u) + 26) return "type";
  Bytes codes;
  // The type bytes hold each code in the reverse byte order of the state, so each piece is turned
  // round first: "DCBA" here matches "ABCD" there.
  for (std::size_t g = 0; g < 12; g += 4) {
    const std::string_view piece = std::string_view(t).substr(u + 14 + g, 4);
    codes.append(piece.rbegin(), piece.rend());
  }
  const std::string_view ids = std::string_view(r.state).substr(16, 12);
  if (codes == ids) return "type";
  // Codes AAAA, BBBB, CCCC against a state holding AAAA, BBBB, BBBB give "product". Any other
  // mismatch gives "", and common_save_forms leaves the save out.
  if (codes.compare(0, 8, ids.substr(0, 8)) == 0 && r.state.compare(20, 4, r.state, 24, 4) == 0) return "product";
  return "";
}

// Only the first entry decides; a state that lists no entries is not in the list form.
bool lists_control_state(std::string_view state) {
  const ChunkListing l = chunk_list(state);
  return !l.entries.empty() && l.entries.front().form == "elck" && starts_with(l.entries.front().name, kTitle);
}

// Whether REAPER's document names an id: id=" at its start or after a byte that is not a
// letter, a digit or "_".
bool holds_id(std::string_view d) {
  for (std::size_t at = d.find("id=\""); at != std::string_view::npos; at = d.find("id=\"", at + 1)) {
    if (at == 0) return true;
    const unsigned char c = static_cast<unsigned char>(d[at - 1]);
    // An attribute such as uid=" ends in the same four bytes but follows a letter, so the search
    // goes on behind it.
    if (!(std::isalnum(c) != 0 && c < 0x80) && c != '_') return true;
  }
  return false;
}

// Accepts digits and the superscripts one, two and three. An empty name passes too, having no
// character to reject.
bool number_name(const std::string& n) {
  for (std::uint32_t cp : compat::utf8_decode(n))
    if (!((cp >= '0' && cp <= '9') || cp == 0xB9 || cp == 0xB2 || cp == 0xB3)) return false;
  return true;
}

}  // namespace

// This one test both groups the saves of a teacher and decides whether a maker's teachers agree,
// so a field missing from it would let differing frames merge into one common form.
bool same_frame(const ChunkFrame& a, const ChunkFrame& b) {
  return a.flags == b.flags && a.identity_code == b.identity_code && a.form == b.form && a.name == b.name &&
         a.tail_kind == b.tail_kind && a.kept_entry == b.kept_entry && a.tail_count == b.tail_count &&
         a.juce_prefix == b.juce_prefix && a.code_source == b.code_source;
}

// Works in two steps: each teacher is reduced to its most frequent frame, then a maker's form is
// accepted only if those frames are all equal. A maker whose teachers show nothing but the list
// form never enters the order list and gets neither form nor note.
void common_save_forms(const std::vector<TeacherRecords>& records, bool mixed, std::vector<CommonForm>& forms,
                       std::vector<std::pair<std::string, std::string>>& notes) {
  forms.clear();
  notes.clear();
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<std::string, ChunkFrame>>> entries;
  std::map<std::string, std::vector<std::string>> list_keys;
  for (const TeacherRecords& t : records) {
    const std::string maker = t.key.substr(0, 4);
    std::vector<std::pair<ChunkFrame, int>> frames;
    for (const SaveRecord& s : t.saves) {
      ChunkFrame f;
      if (recognise_frame(s.state, f)) {
        // Filled in before the search below, because same_frame compares it as well.
        f.code_source = code_source(s);
        if (f.code_source.empty()) continue;
        auto same = std::find_if(frames.begin(), frames.end(), [&](const auto& x) { return same_frame(x.first, f); });
        if (same != frames.end()) ++same->second;
        else frames.emplace_back(f, 1);
      } else if (lists_control_state(s.state)) {
        auto& keys = list_keys[maker];
        if (std::find(keys.begin(), keys.end(), t.key) == keys.end()) keys.push_back(t.key);
      }
    }
    // Such a teacher adds no frame, but a key it left in list_keys still counts when its maker is
    // judged.
    if (frames.empty()) continue;
    auto best = frames.begin();
    // The strict comparison lets the earliest frame win a tie: saves A, B, B choose B, while A, B
    // choose A.
    for (auto it = frames.begin(); it != frames.end(); ++it)
      if (it->second > best->second) best = it;
    // The map sorts its makers, so their order of first appearance is kept separately for the
    // output.
    if (entries.find(maker) == entries.end()) order.push_back(maker);
    auto& list = entries[maker];
    // A repeated key replaces its earlier frame; otherwise one plug-in read twice would pass for
    // two that agree.
    auto same_key = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == t.key; });
    if (same_key != list.end()) same_key->second = best->first;
    else list.emplace_back(t.key, best->first);
  }
  for (const std::string& maker : order) {
    const auto& list = entries[maker];
    std::vector<std::string> keys;
    for (const auto& e : list) keys.push_back(e.first);
    std::sort(keys.begin(), keys.end());
    const auto lk = list_keys.find(maker);
    // Tested first, so it outranks the other outcomes. With mixed on, the list-form teachers are
    // ignored and the maker is judged by its framed ones alone.
    if (lk != list_keys.end() && !lk->second.empty() && !mixed) {
      notes.emplace_back(maker, "the maker's plug-ins are saved in two forms (" + compat::join(lk->second, ", ") +
                                    " in the list form), and which a new one takes is not known");
    } else if (list.size() == 1) {
      notes.emplace_back(maker, "only 1 plug-in of the maker was read (" + compat::join(keys, ", ") +
                                    "): what differs from one of its products to another cannot be told");
    } else if (std::all_of(list.begin(), list.end(), [&](const auto& e) { return same_frame(e.second, list.front().second); })) {
      forms.push_back({maker, list.front().second});
    } else {
      notes.emplace_back(maker, "the maker's " + std::to_string(list.size()) + " plug-ins read are not saved alike (" +
                                    compat::join(keys, ", ") + ")");
    }
  }
}

void learn_save_forms(PlugLibrary& lib) {
  if (lib.forms_learned) return;
  // Later calls return at once, so teachers added to the library after the first call are not
  // learned from.
  lib.forms_learned = true;
  std::vector<TeacherRecords> records;
  for (const Teacher& t : lib.teachers) {
    TeacherRecords r{t.key, {}};
    for (const TeacherSave& s : t.saves) {
      const Bytes state = save_bytes(s, "state");
      // A save without the closing zero word takes no part in the common forms, though the second
      // loop below still looks at it.
      if (!ends_zero(state)) continue;
      SaveRecord rec;
      rec.state = state.substr(0, state.size() - 4);
      for (const TeacherField& f : s.fields)
        if (f.name == "type") {
          rec.has_type = f.kind != 0;
          rec.type = rec.has_type ? save_bytes(s, "type") : Bytes();
          break;
        }
      r.saves.push_back(std::move(rec));
    }
    records.push_back(std::move(r));
  }
  common_save_forms(records, sysutil::env_equals("FALTRIX_PREDMIXED", "1"), lib.common_forms, lib.common_form_notes);
  std::vector<std::pair<std::string, std::string>> dropped;
  // The second run always allows mixed makers, whatever the environment says, and its notes are
  // discarded.
  common_save_forms(records, true, lib.mixed_forms, dropped);

  for (const Teacher& t : lib.teachers) {
    const bool vst3 = t.reaper_id.find('{') != std::string::npos;
    MakerForms& r = lib.maker_forms[t.key.substr(0, 4)];
    for (const TeacherSave& s : t.saves) {
      const Bytes state = save_bytes(s, "state");
      const ChunkPayload data = chunk_payload(save_bytes(s, "chunk"), vst3);
      if (data.ok) {
        // The title fills bytes 32 to 54, so the state needs at least 55 bytes.
        if (state.size() > 54 && state.compare(28, 4, "elck") == 0 && state.compare(32, 23, kTitle) == 0) {
          r.list_descriptions.insert(data.description);
        } else {
          r.other_descriptions.insert(data.description);
          ChunkFrame f;
          // Left empty without the zero word. The condition below must test that first and
          // recognise_frame second, since substr(16, 12) throws on an empty string and f is not
          // filled until the frame is recognised.
          const Bytes bare = ends_zero(state) ? state.substr(0, state.size() - 4) : Bytes();
          if (!ends_zero(state) || !recognise_frame(bare, f) || !chunk_list_fits(data.payload, bare.substr(16, 12), f))
            r.not_rebuilt.insert(data.description);
          else if (build_chunk_list(data.payload, bare.substr(16, 12), f) == bare)
            r.rebuilt.insert(data.description);
          else
            r.not_rebuilt.insert(data.description);
        }
      }
      // JUCE teachers: their frame against JUCE's usual one.
      if (s.name.size() < 10 || s.name.compare(8, 2, "jc") != 0 || !ends_zero(state)) continue;
      const Bytes bare = state.substr(0, state.size() - 4);
      const ChunkListing l = chunk_list(bare);
      if (l.entries.size() != 2 || l.entries[0].form != "elck" || !starts_with(l.entries[0].name, kTitle) ||
          l.entries[1].form != "juce") {
        r.juce_keys_not_usual.insert(t.key);
        continue;
      }
      if (!data.ok) continue;
      const ChunkEntry& second = l.entries[1];
      // The explicit length keeps the leading zero bytes. With a second entry of 100 bytes, x has
      // 4 + 52 + 4 + 100 = 160 bytes and expected, with its two leading words, 168.
      const Bytes x = Bytes("\x00\x00\x00\x3c", 4) + bare.substr(12, 52) + "\x01\x01\x01\x01" +
                      bare.substr(second.offset, second.size);
      const Bytes expected = compat::pack_u32_le(1) + compat::struct_pack_u32_le(static_cast<std::int64_t>(x.size())) + x;
      if (juce_frame_state(data.payload, bare.substr(16, 12)) == expected) {
        r.juce_keys_rebuilt.insert(t.key);
        // Kept under one shared key, so a description proven by one maker's teacher can be looked
        // up for another's.
        lib.maker_forms["*JUCE*"].juce_descriptions.insert(data.description);
      } else {
        r.juce_keys_not_rebuilt.insert(t.key);
      }
      std::vector<std::string> names;
      // Recorded when the state names controls that are not all plain numbers while REAPER's
      // document carries no id.
      if (find_cc_state(state, names) && !names.empty() && !holds_id(data.payload) &&
          !std::all_of(names.begin(), names.end(), number_name))
        lib.maker_forms[t.key.substr(0, 4)].list_document_keys.insert(t.key);
    }
  }
}

}  // namespace plugstate
}  // namespace korrin
