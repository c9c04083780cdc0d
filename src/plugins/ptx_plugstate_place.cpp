// Module plugstate_place: placeholder inserts (see the header).
#include "plugins/ptx_plugstate_place.h"

#include <algorithm>
#include <string_view>

#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_elck.h"
#include "plugins/ptx_plugstate_notes.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"

namespace korrin {
namespace plugstate {
namespace {

// letter_number gives 0 to 51, an index into these 52 letters. Their order is part of the result:
// moving one would give the same descriptor another product code.
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kPlaceholderEffectId = "com.quorvel.placeholder";

// Takes the separators 0x1c to 0x1f as blank besides what is_space takes. The cast keeps bytes
// from 0x80 up from comparing as negative numbers where char is signed.
bool is_strip(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || (u >= 0x09 && u <= 0x0d) || (u >= 0x1c && u <= 0x1f);
}

bool is_space(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == ' ' || (u >= 0x09 && u <= 0x0d);
}

std::string strip(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_strip(s[a])) ++a;
  while (b > a && is_strip(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// Whether the text holds a byte outside ASCII.
bool beyond_ascii(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// (D >> shift) mod 52 for the 160-bit digest read big-endian.
std::uint32_t letter_number(const Bytes& digest, unsigned shift) {
  // Feeds the digest's bits in from the highest down, leaving off the lowest shift bits, and keeps
  // just the remainder, so no wide integer is needed. The bits 110111 (55) take r through 1, 3, 6,
  // 13 and 27 to 55 mod 52 = 3, the letter 'D'.
  const unsigned bits = 8 * static_cast<unsigned>(digest.size());
  std::uint32_t r = 0;
  for (unsigned i = 0; i + shift < bits; ++i) {
    const auto byte = static_cast<unsigned char>(digest[i / 8]);
    r = (r * 2 + ((byte >> (7 - i % 8)) & 1u)) % 52;
  }
  return r;
}

bool holds_product(const PlugTypeList& list, std::string_view maker, std::string_view product) {
  for (const PlugProduct& p : list)
    if (p.maker == maker && p.product == product) return true;
  return false;
}

// The frame is built around no document, and the zero word that ends a state is added here.
Bytes empty_state_for(std::string_view identity) {
  return juce_frame_state("", identity) + Bytes(4, '\0');
}

// The insert of the plug-in's own identity, when the list holds a native type of this width.
bool own_identity(PlugLibrary& lib, const PlannedInsert& insert, const std::string& label, std::int32_t channels,
                  bool empty_state, const std::string& maker, const std::string& product, InsertRequest& out) {
  const PlugProduct* found = nullptr;
  for (const PlugProduct& p : lib.types)
    if (p.maker == maker && p.product == product) {
      found = &p;
      break;
    }
  // A false from here on sends placeholder_insert to the made-up identity, or ends the attempt for
  // an empty state. Each such return comes before out or the notes are touched.
  if (found == nullptr) return false;
  // One channel goes with stem 0 and two with stem 1; a type fits only when both its stems and
  // both its channel counts agree.
  const std::int64_t stem = channels == 1 ? 0 : 1;
  std::vector<const PlugType*> fits;
  for (const PlugType& t : found->types)
    if (t.inputs == channels && t.outputs == channels && t.type3 && t.input_stem == stem && t.output_stem == stem)
      fits.push_back(&t);
  if (fits.empty()) return false;
  // The teacher's key is read as four bytes of maker, four of product and then the plug-in id,
  // hence offset 8. When no fitting type has that id, the first fitting one stays chosen.
  const std::string wanted = insert.taught && insert.teacher_key.size() > 8 ? insert.teacher_key.substr(8, 4) : "";
  const PlugType* chosen = fits.front();
  for (const PlugType* t : fits)
    if (t->plugin_id == wanted) {
      chosen = t;
      break;
    }
  // A type the list names outside ASCII cannot be listed in a session: the made-up placeholder
  // keeps the plug-in's place instead.
  if (beyond_ascii(chosen->name)) return false;
  const Bytes identity = latin1_text(maker + product + chosen->plugin_id);
  Bytes type_bytes;
  std::string why;
  if (!check_sidechain_form(TypeForm::of(*chosen), identity, type_bytes, why)) return false;
  const PlugDict values = PlugDict::for_state(empty_state_for(identity), type_bytes, chosen->name);
  if (!empty_state) {
    // The insert's own flag words are dropped here: with no settings written it goes in with
    // "inactive" alone.
    out = make_chain_entry("TAUGHT", values, {"inactive"});
    out.stands_in = true;
    lib.notes.push_back(label + ": plug-in " + insert.name +
                        " is in the session as an INACTIVE insert of its own Pro Tools identity (" + chosen->name +
                        "), in its place in the chain, its settings NOT written: it passes the audio dry; where the "
                        "plug-in is installed and enabled, Make Active (the insert's own menu) loads it at its "
                        "defaults (measured on Saturn 2; not tried on this plug-in)");
    return true;
  }
  // The empty-state insert has to play, so it keeps the insert's flag words except "inactive".
  std::set<std::string> flags = insert.flag_words;
  flags.erase("inactive");
  out = make_chain_entry("TAUGHT", values, flags);
  out.stands_in = out.empty_state = true;
  lib.notes.push_back(label + ": plug-in " + insert.name +
                      ": REAPER saved NO settings for it (an empty state) and plays it ONLINE, so at its defaults: "
                      "written ACTIVE as " +
                      chosen->name + offline_bypass_note(flags) +
                      ", its own Pro Tools identity, with nothing in its state, which Pro Tools loads at the "
                      "plug-in's defaults. PREDICTED: not yet opened in Pro Tools in this form (an inactive insert "
                      "so made, made active by hand, loaded Saturn 2 at its defaults)");
  return true;
}

}  // namespace

InsertRequest make_chain_entry(const std::string& kind, const PlugDict& values, const std::set<std::string>& flags) {
  InsertRequest e;
  e.kind = kind;
  e.values = values;
  e.flag_words = flags;
  return e;
}

std::string placeholder_name(const std::string& descriptor) {
  // Cuts at the first colon, so a later one stays in the name. "VST3: Echo (Maker) (Stereo)"
  // becomes "Echo (Maker) (Stereo)" here and "Echo (Maker)" in the end, since a single bracketed
  // group is taken off.
  const std::size_t colon = descriptor.find(':');
  std::string text = colon == std::string::npos ? descriptor : strip(std::string_view(descriptor).substr(colon + 1));
  std::size_t end = text.size();
  while (end > 0 && is_space(text[end - 1])) --end;
  if (end > 0 && text[end - 1] == ')') {
    // The test on end keeps end - 2 from wrapping round when the name is a lone ")".
    const std::size_t open = end >= 2 ? text.rfind('(', end - 2) : std::string::npos;
    // The group goes only when the first ")" after its "(" is the last character. In "Echo (a
    // (b))" the last "(" meets the inner ")", so the name stays whole.
    if (open != std::string::npos && text.find(')', open) == end - 1) {
      text.resize(open);
      while (!text.empty() && is_space(text.back())) text.pop_back();
    }
  }
  // Pro Tools lists plug-in names in ASCII only: a character outside it is left out of the
  // name (the note names the plug-in in full).
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
             text.end());
  // The non-ASCII bytes are already gone, so the cut cannot split a character. The outer strip
  // takes off a blank the cut may have left at the end.
  text = strip(strip(text).substr(0, 31));
  return text.empty() ? "Plug-in" : text;
}

bool placeholder_insert(PlugLibrary& lib, const PlannedInsert& insert, const std::string& label,
                        std::int32_t channels, bool empty_state, InsertRequest& out) {
  // An empty-state insert passes this switch when the call is direct; placeholder_for tests the
  // same variable for both kinds.
  if (sysutil::env_is_zero("FALTRIX_PLACEHOLDER") && !empty_state) return false;
  const std::string name = placeholder_name(insert.name);
  std::string maker, product;
  bool codes = false;
  // Predicted codes go before the teacher's key, which must hold at least eight bytes to give a
  // maker and a product.
  if (insert.predict) {
    maker = insert.pred_maker, product = insert.pred_product, codes = true;
  } else if (insert.taught && insert.teacher_key.size() > 7) {
    maker = insert.teacher_key.substr(0, 4), product = insert.teacher_key.substr(4, 4), codes = true;
  }
  if (codes && !sysutil::env_is_zero("FALTRIX_PLACEREAL") &&
      own_identity(lib, insert, label, channels, empty_state, maker, product, out))
    return true;
  if (empty_state) return false;

  // Hashes the full descriptor, not the shortened name, so plug-ins whose shortened names agree
  // can still get different codes.
  const Bytes digest = ptxtree::sha1(insert.name);
  std::string code;
  for (unsigned t = 0; t < 64 && code.empty(); ++t) {
    std::string letters;
    for (unsigned i = 0; i < 4; ++i) {
      // Each attempt moves 24 bits up the digest and each letter 6. Attempt 6 uses shifts 144,
      // 150, 156 and 162, so its last letter is the fixed 'A'; from attempt 7 on the code is
      // "AAAA".
      const unsigned shift = 24 * t + 6 * i;
      letters += shift < 160 ? kLetters[letter_number(digest, shift)] : 'A';
    }
    if (!holds_product(lib.types, "Qvrl", letters)) code = letters;
  }
  if (code.empty()) return false;
  // Four bytes of maker, four of code and "Plc1" or "Plc2" make a 12-byte identity whose last
  // digit tells the two widths apart.
  const std::string identity = "Qvrl" + code + "Plc" + std::to_string(channels);
  TypeForm y;
  y.has_sidechain = y.has_gestalt41 = true;
  y.sidechain_stem = -100;
  y.gestalt41 = 0;
  y.input_stem = y.output_stem = channels == 1 ? 0 : 1;
  y.inputs = y.outputs = channels;
  y.name = name;
  y.effect_id = std::string(kPlaceholderEffectId);
  Bytes type_bytes;
  std::string why;
  if (!check_sidechain_form(y, identity, type_bytes, why)) return false;
  out = make_chain_entry("TAUGHT", PlugDict::for_state(empty_state_for(identity), type_bytes, name), {"inactive"});
  out.stands_in = true;
  lib.notes.push_back(label + ": plug-in " + insert.name + " is in the session as an INACTIVE placeholder insert named " +
                      compat::repr_os_str(name) +
                      ", in its place in the chain: it passes the audio dry, and Pro Tools lists it as not "
                      "available. Replace it with the plug-in, or remove it");
  return true;
}

bool placeholder_for(PlugLibrary& lib, const PlannedInsert& insert, const std::string& label,
                     const std::vector<ChainTarget>& tracks, bool with_instrument, bool other_stereo,
                     bool made_stereo, std::uint64_t held, bool empty_state, InsertRequest& out) {
  if (sysutil::env_is_zero("FALTRIX_PLACEHOLDER")) return false;
  if (tracks.size() != 1 || held >= 10) return false;
  if (with_instrument) {
    // The instrument and what follows it get two channels, whatever the track's own count.
    if (!insert.after_instrument && !insert.instrument) return false;
    return placeholder_insert(lib, insert, label, 2, empty_state, out);
  }
  if (other_stereo || made_stereo) {
    if (!placeholder_insert(lib, insert, label, 2, empty_state, out)) return false;
    // Set after the insert is made, because placeholder_insert replaces out as a whole. It applies
    // where made_stereo, without other_stereo, puts a two-channel insert on a one-channel track.
    if (made_stereo && !other_stereo && tracks.front().channels == 1) out.values.set("__chain2", PlugValue::of_bool(true));
    return true;
  }
  return placeholder_insert(lib, insert, label, tracks.front().channels, empty_state, out);
}

}  // namespace plugstate
}  // namespace korrin
