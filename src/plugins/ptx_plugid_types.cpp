// Module plugid_types: teacher saves moved to this computer's types, and type entry blocks (see
// the header).
#include "plugins/ptx_plugid_types.h"

#include <algorithm>
#include <vector>

namespace korrin {
namespace {

// Rewrites a recorded teacher save so that it describes another plug-in type, and builds a type
// entry block where there is no save. type_entry runs move_save, which ranks the saves by channel
// counts, looks up the wanted type in the list and has move_entry check the recorded entry and
// patch a copy of it. The output record is filled only after the last test. Failures travel in two
// ways: pw::Bad becomes a note inside move_save, while ex::Crash passes through and becomes the
// note in type_entry. check_sidechain_form lays down the block layout that move_entry tests.
constexpr std::int32_t kNone = 0, kInteger = 1, kBytes = 3;

Bytes reversed(std::string_view piece) { return Bytes(piece.rbegin(), piece.rend()); }

// One channel gives 0 and any other count gives 1, zero included; find_type derives the stem it
// expects from a count the same way.
char flag_byte(std::uint64_t count) { return count != 1 ? '\x01' : '\x00'; }

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The Latin-1 bytes of a UTF-8 code text; a character above U+00FF is the encoding error.
Bytes latin1_bytes(std::string_view utf8) {
  Bytes out;
  for (std::uint32_t cp : compat::utf8_decode(utf8)) {
    if (cp > 0xFF) throw ex::Crash{"UnicodeEncodeError: 'latin-1' codec can't encode character"};
    out.push_back(static_cast<char>(cp));
  }
  return out;
}

// A channel count as the one byte a type entry holds for it.
void check_byte(std::int64_t v) {
  // Runs before the recorded counts are cast to char in move_entry; without it 258 would wrap to 2
  // and could match a wrong channel byte.
  if (v < 0 || v > 255) throw pw::Bad{"bytes must be in range(0, 256)"};
}

Bytes counts_ending(std::uint64_t in, std::uint64_t out) {
  // Twelve bytes: the in and out flags twice over, then both counts as little-endian 32-bit
  // numbers. One in and two out gives 00 01 00 01, 01 00 00 00, 02 00 00 00.
  Bytes e{flag_byte(in), flag_byte(out), flag_byte(in), flag_byte(out)};
  e += compat::struct_pack_u32_le(static_cast<std::int64_t>(in));
  e += compat::struct_pack_u32_le(static_cast<std::int64_t>(out));
  return e;
}

Bytes effect_id_ending(const std::string& effect_id) {
  return compat::struct_pack_u32_le(static_cast<std::int64_t>(effect_id.size())) + effect_id;
}

// The checks and the rewriting of the recorded type entry F (steps that throw pw::Bad).
struct Moved {
  Bytes entry;
  bool has_file = false;
  Bytes file;
};

// The codes in v and v2 are the old and new ones in reading order, k is the recorded type and w
// the wanted one. The patching is done on a copy of f, so a throw leaves the save as recorded.
Moved move_entry(const TeacherSave& s, const Bytes& f, const Bytes& v, const Bytes& v2, const PlugType& k,
                 const PlugType& w, std::uint64_t i, std::uint64_t o) {
  const std::int64_t a = teacher::int_field(s, "out"), b = teacher::int_field(s, "in");
  const std::size_t q = f.find(plugid::type_codes(v));
  if (q == Bytes::npos) throw pw::Bad{"its codes are not in its type entry"};
  check_byte(a);
  check_byte(b);
  // Input count, input flag, output count and output flag follow the 12 code bytes directly: one
  // in and two out reads 01 00 02 01. A match ties the place found at q to the save's own counts.
  const Bytes channels{static_cast<char>(b), flag_byte(static_cast<std::uint64_t>(b)), static_cast<char>(a),
                       flag_byte(static_cast<std::uint64_t>(a))};
  if (f.size() < q + 16 || f.compare(q + 12, 4, channels) != 0) throw pw::Bad{"its channels are not where measured"};
  const Bytes e9 = counts_ending(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(a));
  const Bytes e5 = effect_id_ending(k.effect_id);
  // Form 9 ends with the 12 bytes of counts_ending, form 5 with the EffectID. Byte 1 must agree
  // with the ending found, because the ending decides below whether the tail has counts to
  // rewrite.
  const bool nine = f.size() >= 12 && ends_with(f, e9);
  if (!nine && !ends_with(f, e5)) throw pw::Bad{"it ends neither with the measured stems and counts nor with its EffectID"};
  if (f.size() < 2 || f[1] != (nine ? '\x09' : '\x05'))
    throw pw::Bad{"its block's form byte is not the one measured for its ending"};
  // The length at offset 3 counts what follows its own four bytes, hence the size minus 7: a block
  // of 69 bytes holds 62.
  if (f.size() < 7 || compat::struct_unpack_u32_le(f, 3) != f.size() - 7)
    throw pw::Bad{"its block length is not where measured"};

  Moved m;
  m.entry = f;
  m.entry.replace(q, 12, plugid::type_codes(v2));
  if (o > 255 || i > 255) throw pw::Bad{"bytes must be in range(0, 256)"};
  m.entry.replace(q + 12, 4, Bytes{static_cast<char>(i), flag_byte(i), static_cast<char>(o), flag_byte(o)});
  if (nine) m.entry.replace(m.entry.size() - 12, 12, counts_ending(i, o));
  // The search takes length and text together, so the same text without that length in front of it
  // is not hit. Replacing an EffectID of 10 bytes by one of 13 grows the block by three, so the
  // length at offset 3 is written again after the replacement.
  if (k.effect_id != w.effect_id) {
    const std::size_t at = m.entry.find(e5);
    if (at == Bytes::npos) throw pw::Bad{"its EffectID is not in its type entry"};
    m.entry.replace(at, e5.size(), effect_id_ending(w.effect_id));
    m.entry.replace(3, 4, compat::struct_pack_u32_le(static_cast<std::int64_t>(m.entry.size() - 7)));
  }
  const TeacherField* file = teacher::field(s, "file");
  if (file != nullptr && file->kind != kNone) {
    const Bytes text = teacher::text(s, "file");
    if (text.find(v) == Bytes::npos) throw pw::Bad{"its settings file entry does not name its codes"};
    m.has_file = true;
    m.file = str_replace(text, v, v2);
  }
  return m;
}

bool move_save(const Teacher& t, const PlugTypeList& list, std::uint64_t i, std::uint64_t o, TypedSave& out,
               std::string& note) {
  // The saves by nearness: both counts, then the inputs, then the outputs, then the rest.
  std::vector<std::pair<int, const TeacherSave*>> order;
  for (const TeacherSave& s : t.saves) {
    // Both counts are read from every save before one is chosen. For 2 in 2 out, saves of 1/1, 1/2
    // and 2/6 rank 3, 2 and 1, so the 2/6 save is taken; the stable sort lets the teacher's first
    // save win among equals.
    const bool in_match = teacher::int_field(s, "in") == static_cast<std::int64_t>(i);
    const bool out_match = teacher::int_field(s, "out") == static_cast<std::int64_t>(o);
    order.emplace_back(in_match && out_match ? 0 : in_match ? 1 : out_match ? 2 : 3, &s);
  }
  if (order.empty()) {
    note = "no type of it is known";
    return false;
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  const TeacherSave& s = *order.front().second;
  const Bytes c = s.name.substr(0, 12);
  const TeacherField* type = teacher::field(s, "type");
  if (type == nullptr || type->kind == kNone || type->kind == kInteger)
    throw ex::Crash{"AttributeError: 'NoneType' object has no attribute 'find'"};
  const Bytes& f = type->value;
  const std::size_t p = f.find(plugid::type_codes(c).substr(0, 8));
  if (p == Bytes::npos) {
    note = "its type entry does not hold its maker's and product's codes";
    return false;
  }
  // The plug-in id comes from the entry and not from the save's name, because the entry tells
  // which type was recorded. Its four bytes are stored reversed, so they are turned back into
  // reading order.
  const Bytes v = c.substr(0, 8) + reversed(compat::slice(f, p + 8, p + 12));
  const std::string maker = compat::latin1_to_utf8(compat::slice(v, 0, 4));
  const std::string product = compat::latin1_to_utf8(compat::slice(v, 4, 8));
  const std::string id = compat::latin1_to_utf8(compat::slice(v, 8, 12));
  const std::optional<PlugType> w = plugstate::find_type(list, maker, product, static_cast<std::int64_t>(i),
                                                         static_cast<std::int64_t>(o));
  if (!w) {
    note = "Pro Tools' plug-in list on this computer has no " + std::to_string(i) + " in " + std::to_string(o) +
           " out type of it";
    return false;
  }
  // The list's own record of the recorded id is needed beside the target type: move_entry searches
  // for the EffectID of k and puts that of w in its place.
  const PlugType* k = nullptr;
  for (const PlugProduct& product_entry : list) {
    if (product_entry.maker != maker || product_entry.product != product) continue;
    for (const PlugType& type_entry : product_entry.types)
      if (type_entry.plugin_id == id && type_entry.type3) {
        k = &type_entry;
        break;
      }
    if (k != nullptr) break;
  }
  const auto no_effect_id = [](const PlugType& x) { return !x.has_effect_id || x.effect_id.empty(); };
  if (k == nullptr || no_effect_id(*k) || no_effect_id(*w)) {
    note = "Pro Tools' plug-in list on this computer does not hold the known type of it";
    return false;
  }
  const Bytes v2 = v.substr(0, 8) + latin1_bytes(w->plugin_id);
  Moved m;
  try {
    m = move_entry(s, f, v, v2, *k, *w, i, o);
  } catch (const pw::Bad& e) {
    note = "the known type's entries are not of the form measured (" + e.message + ")";
    return false;
  }
  // Unlike the type entry, the state carries maker and product in reading order, at bytes 16 to
  // 23, hence the least size of 24.
  const Bytes state = teacher::text(s, "state");
  if (state.size() < 24 || state.compare(16, 8, v, 0, 8) != 0) {
    note = "the known type's state does not hold its maker's and product's codes at 16";
    return false;
  }
  // Nothing in out is written before this point, so a false return leaves the caller's record as
  // it was.
  out.save = s;
  teacher::set_field(out.save, "type", kBytes, m.entry, 0);
  if (m.has_file) teacher::set_field(out.save, "file", kBytes, m.file, 0);
  else teacher::set_field(out.save, "file", kNone, "", 0);
  teacher::set_field(out.save, "state", kBytes, str_replace(state, v, v2), 0);
  teacher::set_field(out.save, "in", kInteger, "", static_cast<std::int64_t>(i));
  teacher::set_field(out.save, "out", kInteger, "", static_cast<std::int64_t>(o));
  out.type = *w;
  return true;
}

}  // namespace

namespace teacher {

const TeacherField* field(const TeacherSave& save, std::string_view name) {
  // The pointer goes into the save's own list. A later set_field may append to that list, so do
  // not hold the pointer across one.
  for (const TeacherField& f : save.fields)
    if (f.name == name) return &f;
  return nullptr;
}

Bytes text(const TeacherSave& save, std::string_view name) {
  const TeacherField* f = field(save, name);
  if (f == nullptr || f->kind == kNone || f->kind == kInteger) return {};
  return f->value;
}

std::int64_t int_field(const TeacherSave& save, std::string_view name) {
  const TeacherField* f = field(save, name);
  if (f == nullptr) throw ex::Crash{"KeyError: '" + std::string(name) + "'"};
  if (f->kind != kInteger) throw ex::Crash{"TypeError: not an int"};
  return f->integer;
}

void set_field(TeacherSave& save, std::string_view name, std::int32_t kind, std::string value,
               std::int64_t integer) {
  for (TeacherField& f : save.fields)
    if (f.name == name) {
      f.kind = kind;
      f.value = std::move(value);
      f.integer = integer;
      return;
    }
  save.fields.push_back(TeacherField{std::string(name), kind, integer, std::move(value)});
}

}  // namespace teacher

TypeForm TypeForm::of(const PlugType& t) {
  TypeForm y;
  y.has_sidechain = t.has_sidechain;
  y.has_gestalt41 = t.has_gestalt41;
  // Going through uint32 keeps the low 32 bits and then reads them as signed: 4294967196 becomes
  // -100, one of the two stems check_sidechain_form accepts.
  y.sidechain_stem = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.sidechain_stem));
  y.gestalt41 = static_cast<std::uint32_t>(t.gestalt41);
  y.input_stem = static_cast<std::uint32_t>(t.input_stem);
  y.output_stem = static_cast<std::uint32_t>(t.output_stem);
  y.inputs = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.inputs));
  y.outputs = static_cast<std::int32_t>(static_cast<std::uint32_t>(t.outputs));
  if (t.has_name) y.name = t.name;
  if (t.has_effect_id) y.effect_id = t.effect_id;
  return y;
}

namespace plugid {

Bytes type_codes(std::string_view codes) {
  Bytes out;
  // "ABCDEFGHIJKL" becomes "DCBAHGFELKJI"; characters past the twelfth are ignored.
  for (std::size_t at = 0; at < 12; at += 4)
    if (at < codes.size()) out += reversed(codes.substr(at, 4));
  return out;
}

bool type_entry(const Teacher& t, const PlugTypeList& list, std::uint64_t inputs, std::uint64_t outputs,
                TypedSave& out, std::string& note) {
  // A damaged save or a code Pro Tools' list holds in another script costs this insert only.
  try {
    return move_save(t, list, inputs, outputs, out, note);
  } catch (const ex::Crash& e) {
    note = e.message;
    return false;
  }
}

}  // namespace plugid

namespace plugstate {

std::optional<PlugType> find_type(const PlugTypeList& list, std::string_view maker, std::string_view product,
                                  std::int64_t inputs, std::int64_t outputs) {
  const PlugType* found = nullptr;
  for (const PlugProduct& p : list) {
    if (p.maker != maker || p.product != product) continue;
    for (const PlugType& t : p.types) {
      const bool fits = t.inputs == inputs && t.outputs == outputs && t.input_stem == (inputs == 1 ? 0 : 1) &&
                        t.output_stem == (outputs == 1 ? 0 : 1) && t.type3;
      if (!fits) continue;
      // A second fitting type ends the search with no result, even when it sits under another
      // product entry with the same codes: an ambiguous answer counts as none.
      if (found != nullptr) return std::nullopt;
      found = &t;
    }
  }
  if (found == nullptr) return std::nullopt;
  return *found;
}

bool check_sidechain_form(const TypeForm& y, std::string_view codes, Bytes& block, std::string& note) {
  const bool sidechain = y.has_sidechain && (y.sidechain_stem == -100 || y.sidechain_stem == 0);
  const bool gestalt = y.has_gestalt41 && (y.gestalt41 == 0 || y.gestalt41 == 1);
  if (!sidechain || !gestalt) {
    note = "its sidechain or Gestalt 41 is not one measured (" +
           (y.has_sidechain ? std::to_string(y.sidechain_stem) : std::string("None")) + ", " +
           (y.has_gestalt41 ? std::to_string(y.gestalt41) : std::string("None")) + ")";
    return false;
  }
  const bool stems = (y.input_stem == 0 && y.output_stem == 0) || (y.input_stem == 0 && y.output_stem == 1) ||
                     (y.input_stem == 1 && y.output_stem == 1);
  if (!stems || y.name.empty() || y.effect_id.empty()) {
    note = "its stems, name or EffectID are not of the measured form";
    return false;
  }
  // The tests above already bound the stems, the sidechain and the Gestalt value, so only inputs
  // and outputs can trip this range check; the crash then leaves the function for the caller to
  // handle.
  const auto byte = [](std::int64_t v) {
    if (v < 0 || v > 255) throw ex::Crash{"ValueError: bytes must be in range(0, 256)"};
    return compat::byte_of(static_cast<std::uint32_t>(v));
  };
  Bytes body = "\x03";
  body += compat::struct_pack_u32_le(static_cast<std::int64_t>(y.name.size())) + y.name;
  body += plugid::type_codes(codes);
  body += byte(y.inputs) + byte(y.input_stem) + byte(y.outputs) + byte(y.output_stem);
  // Adding 100 brings the sidechain stem into a byte: -100 is stored as 0 and 0 as 100.
  body += byte(static_cast<std::int64_t>(y.sidechain_stem) + 100) + Bytes(1, '\0') + byte(y.gestalt41);
  body += compat::struct_pack_u32_le(static_cast<std::int64_t>(y.effect_id.size())) + y.effect_id;
  body += byte(y.input_stem) + byte(y.output_stem) + byte(y.input_stem) + byte(y.output_stem);
  body += compat::struct_pack_u32_le(y.inputs) + compat::struct_pack_u32_le(y.outputs);
  // The zero byte is pushed separately because a string built from a plain literal stops at its
  // first zero.
  Bytes out = "\x5a\x09";
  out.push_back('\0');
  // The length covers the two content id bytes and the body: a body of 60 bytes gives 62 here and
  // a block of 69, which is the size minus 7 rule that move_entry tests.
  out += compat::struct_pack_u32_le(static_cast<std::int64_t>(body.size() + 2));
  out += Bytes("\x17\x10", 2);
  out += body;
  block = std::move(out);
  return true;
}

}  // namespace plugstate
}  // namespace korrin
