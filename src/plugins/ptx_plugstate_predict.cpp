// Module plugstate_predict: predicted states (see the header).
#include "plugins/ptx_plugstate_predict.h"

#include <cstdio>
#include <cstring>

#include "plugins/ptx_plugid_types.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "plugins/ptx_plugstate_elck.h"
#include "plugins/ptx_plugstate_forms.h"
#include "plugins/ptx_plugstate_notes.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace plugstate {
namespace {

constexpr std::string_view kFlags{"\xff\xff\xff\xff", 4};
// The length is spelled out because a string_view built from the literal alone would end at the
// first zero byte.
constexpr std::string_view kZero4{"\0\0\0\0", 4};
constexpr std::string_view kMarker{"\x01\x01\x01\x01", 4};

// 23 characters and 9 zero bytes fill a 32-byte name, the same width as the zero-filled names used
// below.
Bytes title() { return Bytes("Complete Controls State") + Bytes(9, '\0'); }

// Writes the lowest byte last: be_bytes(1, 4) is 00 00 00 01. The width may be at most 8, since a
// larger one would shift a 64-bit value by 64 or more.
Bytes be_bytes(std::uint64_t v, unsigned width) {
  Bytes out(width, '\0');
  for (unsigned i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out;
}

// The 60-byte Complete Controls State entry without values.
Bytes empty_control_list(std::string_view identity) {
  // The length counts 56 bytes of entry header and the 4 of kMarker. chunk_entry makes the header
  // alone, so the bytes it announces must be appended right after it.
  return chunk_entry(60, kFlags, identity, "elck", title()) + Bytes(kMarker);
}

// u32 LE 1, u32 LE the entries' length, the entries, the zero word.
Bytes chunk_list_state(const Bytes& entries) {
  // The length leaves out the two words before the entries and the zero word after them: 60 bytes
  // of entries make a state of 72.
  return compat::pack_u32_le(1) + compat::struct_pack_u32_le(static_cast<std::int64_t>(entries.size())) + entries +
         Bytes(kZero4);
}

// Finishes a state for the form builders. It holds references, so the insert, the type and its
// bytes in predict must outlive it. The fields set here change on success alone, as a refusal
// returns without calling either method.
struct Predicted {
  PlannedInsert& insert;
  const PlugType& type;
  const Bytes& type_bytes;

  // For builders that have bare entries; written_state takes a state that already has its leading
  // words and its zero word.
  StateResult written(const Bytes& entries, const std::string& detail, bool helix = false) const {
    insert.pred_made = true;
    insert.pred_form = type.name;
    insert.pred_source = type.source.empty() ? "live" : type.source;
    insert.pred_note = detail;
    if (helix) insert.pred_typed = true;
    return written_state(chunk_list_state(entries), detail, helix);
  }

  // The whole state with its zero word.
  StateResult written_state(const Bytes& state, const std::string& detail, bool helix = false) const {
    insert.pred_made = true;
    insert.pred_form = type.name;
    insert.pred_source = type.source.empty() ? "live" : type.source;
    insert.pred_note = detail;
    if (helix) insert.pred_typed = true;
    return StateResult(PlugDict::for_state(state, type_bytes, type.name));
  }
};

const CommonForm* form_of(const std::vector<CommonForm>& list, const std::string& maker) {
  for (const CommonForm& f : list)
    if (f.maker == maker) return &f;
  return nullptr;
}

// The state in the maker's common form.
StateResult from_common_form(const Predicted& p, const CommonForm& e, const MakerForms& r, const ChunkPayload& data,
                             const Bytes& identity) {
  const std::string& f = data.description;
  // A form must have been rebuilt for some plug-in of the maker and have failed for none: one that
  // is in both sets is refused by the second test.
  if (r.rebuilt.count(f) == 0)
    return StateResult::not_written("its settings are held in a form (" + f + ") by which no plug-in of its maker read was rebuilt");
  if (r.not_rebuilt.count(f) != 0)
    return StateResult::not_written("its settings are held in a form (" + f + ") by which a plug-in of its maker read was NOT rebuilt");
  // When the codes do not come from the type, the product code stands in the plug-in id's place:
  // maker ABCD and product WXYZ give ABCDWXYZWXYZ.
  const Bytes ids = e.frame.code_source == "type"
                        ? identity
                        : latin1_text(p.insert.pred_maker + p.insert.pred_product + p.insert.pred_product);
  if (!chunk_list_fits(data.payload, ids, e.frame))
    return StateResult::not_written("its settings are held in a form (" + f + ") by which no plug-in of its maker read was rebuilt");
  return p.written_state(build_chunk_list(data.payload, ids, e.frame) + Bytes(kZero4), f);
}

struct Vst3Chunk {
  std::uint32_t length = 0;
  std::uint32_t count = 0;
  std::string_view component;
  std::string_view controller;
};

Vst3Chunk split_vst3(std::string_view s) {
  Vst3Chunk c;
  c.length = compat::struct_unpack_u32_le(s, 0);
  c.count = compat::struct_unpack_u32_le(s, 4);
  // The stated length is cut to the bytes there are, so callers compare component.size() with
  // length: 20 bytes stating a length of 100 give a 12-byte component and an empty controller. The
  // string must hold at least 8 bytes and outlive the two views.
  const std::size_t end = std::min<std::size_t>(s.size(), 8 + static_cast<std::size_t>(c.length));
  c.component = s.substr(8, end - 8);
  c.controller = s.substr(end);
  return c;
}

bool size_word_fits(std::string_view component, std::uint32_t c) {
  // The size word may count the 8 bytes of mark and size or leave them out: a component of 100
  // bytes may say 100 or 92. The test on c keeps c - 8 from wrapping round.
  const std::uint32_t w = compat::struct_unpack_u32_le(component, 4);
  return w == c || (c >= 8 && w == c - 8);
}

StateResult helix(const Predicted& p, const std::string& state, const Bytes& identity) {
  const PlannedInsert& insert = p.insert;
  if (!insert.vst3)
    return StateResult::not_written("only Helix Native's VST3 form has been read (this one is " +
                                    compat::before_colon(insert.name) + ")");
  if (identity.size() != 12 || identity.compare(0, 8, "Lin6Helx") != 0) return StateResult::not_written("not Helix Native's codes");
  if (state.size() < 16) return StateResult::not_written("its VST3 chunk is shorter than its own header");
  const Vst3Chunk v = split_vst3(state);
  if (v.count != 1 || v.component.size() < v.length)
    return StateResult::not_written("its VST3 chunk is not one component of the length it says");
  // Just these two eight-byte controller states pass. The controller part is not carried into the
  // entries, so any other is refused instead of being dropped unnoticed.
  if (v.controller != std::string_view("\0\0\0\0\0\0\0\0", 8) &&
      v.controller != std::string_view("\x01\x00\xff\x00\x5a\x01\x00\x2b", 8)) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "its VST3 chunk holds a controller state of a form not read (%lu bytes)",
                  static_cast<unsigned long>(v.controller.size()));
    return StateResult::not_written(buf);
  }
  if (v.component.size() < 36 || v.component.substr(0, 4) != "CMXH" || !size_word_fits(v.component, v.length) ||
      v.component.substr(8, 4) != "RHCP")
    return StateResult::not_written("its VST3 component is not Line 6's CMXH frame around a chunk run");
  const std::uint16_t version = compat::struct_unpack_u16_le(v.component, 26);
  char text[16];
  // Both halves print in hexadecimal, so 0x0372 becomes "3.72", which ends up as the insert's
  // note.
  std::snprintf(text, sizeof text, "%x.%02x", version >> 8, version & 0xff);
  const std::string_view run = v.component.substr(8);
  Bytes entries = helix_control_list(identity);
  // The run is the component without its first 8 bytes. The entry's length counts header and run
  // together, so the run has to follow at once.
  entries += chunk_entry(56 + run.size(), kZero4, identity, "HXMC", Bytes(32, '\0'));
  entries += run;
  return p.written(entries, text, true);
}

StateResult line6(const Predicted& p, const std::string& state, const Bytes& identity) {
  if (identity.size() != 12 || identity.compare(0, 4, "Lin6") != 0) return StateResult::not_written("not Line 6's codes");
  if (state.size() < 16) return StateResult::not_written("its VST3 chunk is shorter than its own header");
  const Vst3Chunk v = split_vst3(state);
  if (v.count != 1 || v.component.size() != v.length || v.controller != std::string_view("\0\0\0\0\0\0\0\0", 8))
    return StateResult::not_written("its VST3 chunk is not one component and an empty controller state");
  bool mark = v.component.size() >= 40;
  for (std::size_t i = 0; mark && i < 4; ++i) mark = v.component[i] >= 0x21 && v.component[i] <= 0x7e;
  if (!mark || !size_word_fits(v.component, v.length) || v.component.substr(8, 4) != "RHCP")
    return StateResult::not_written(
        "its VST3 component is not Line 6's frame (a four-letter mark and a size around a run beginning RHCP)");
  // The last four steps of the reversed view are the first four bytes backwards: a mark CMXH would
  // give the chunk code HXMC, the same pairing helix uses.
  const Bytes form(v.component.rend() - 4, v.component.rend());
  const std::string_view run = v.component.substr(8);
  Bytes entries = empty_control_list(identity);
  entries += chunk_entry(56 + run.size(), kZero4, identity, form, Bytes(32, '\0'));
  entries += run;
  return p.written(entries, "VST3 component in Line 6's frame (chunk " + form + "), Pro Tools' control list left for it to fill");
}

// The maker's learned frame or the GUESSED one; false when neither applies or the body cannot
// be written in it.
bool maker_frame(PlugLibrary& lib, const Predicted& p, const std::string& state, const ChunkPayload& data,
                 const Bytes& identity, StateResult& out) {
  const PlannedInsert& insert = p.insert;
  lib.learn_maker_frames();
  MakerFrame frame;
  bool guessed = false;
  const auto found = lib.maker_frames.find(insert.pred_maker);
  if (found != lib.maker_frames.end()) {
    // Without a learned frame, a guess is made unless the maker is both in makers_read and in
    // makers_not_rebuilt.
    frame = found->second;
  } else if (lib.makers_read.count(insert.pred_maker) == 0 || lib.makers_not_rebuilt.count(insert.pred_maker) == 0) {
    guessed = true;
    frame.product_code = true;
    frame.name = Bytes(32, '\0');
    bool pair = false;
    if (insert.vst3 && is_vst3_pair(state)) {
      const Vst3Chunk v = split_vst3(state);
      // The pair form is guessed when the controller part, past its first 8 bytes, repeats the
      // component. The min keeps substr from throwing on a shorter controller.
      const std::string_view rest = v.controller.substr(std::min<std::size_t>(8, v.controller.size()));
      pair = v.component == rest;
    }
    frame.form = pair ? "pair" : "doc";
  } else {
    return false;
  }
  Bytes body;
  // out is still untouched here, so predict can go on to its later forms.
  if (!frame_payload(frame.form, frame.trailer, state, true, data.payload, body)) return false;
  const Bytes form_code = frame.product_code ? latin1_text(insert.pred_product) : frame.form_code;
  std::string detail = data.description;
  if (guessed)
    detail += "; no plug-in of its maker read: GUESSED as Pro Tools' control list left for it to fill and its settings "
              "in a chunk named by its product code";
  else
    detail += "; its maker's frame (" + (frame.product_code ? std::string("its product code") : compat::latin1_to_utf8(frame.form_code)) +
              "), Pro Tools' control list left for it to fill";
  Bytes entries = empty_control_list(identity);
  entries += chunk_entry(56 + body.size(), kZero4, identity, form_code, frame.name);
  entries += body;
  out = p.written(entries, detail);
  return true;
}

}  // namespace

// predict asks this twice: first to lift the hold on the maker's plug-in, then to refuse the state
// on the JUCE path.
bool tal_list_mirror(std::string_view maker) {
  return sysutil::env_equals("FALTRIX_LISTMIRROR", "1") && maker == "TOGU";
}

std::string replace_all(std::string_view text, std::string_view old_text, std::string_view new_text) {
  return str_replace(text, old_text, new_text);
}

Bytes helix_control_list(std::string_view identity) {
  Bytes list;
  const auto add = [&](const std::string& name, const Bytes& value) {
    list += name;
    // Pads to a multiple of four with at least one zero byte, so the name stays terminated: "d_0"
    // takes one and fills 4 bytes, "d_10" takes four and fills 8.
    list.append(4 - name.size() % 4, '\0');
    list += value;
  };
  const auto real = [](double d) {
    // Copies the double's bits so that they can be written highest byte first; 1.0 comes out as 3f
    // f0 and six zero bytes.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    return be_bytes(bits, 8);
  };
  // The ten one-digit names with their doubles take 120 bytes, the 24 two-digit ones 384, d_35 16
  // and l_36 12. That is 532, and with the header's 56 and the marker's 4 the entry has its 592.
  for (int n = 0; n <= 33; ++n) add("d_" + std::to_string(n), real(n >= 16 && n <= 31 ? 1.0 : 0.0));
  // The control Helix names "(unused)": these bytes as measured.
  add("d_35", Bytes("\x3f\xd6\x66\x66\x20\x00\x00\x00", 8));
  add("l_36", be_bytes(1, 4));
  return chunk_entry(56 + 4 + list.size(), kFlags, identity, "elck", title()) + Bytes(kMarker) + list;
}

StateResult predict(PlugLibrary& lib, PlannedInsert& insert, std::int32_t inputs, std::int32_t widen) {
  const std::string& maker = insert.pred_maker;
  const std::string& product = insert.pred_product;
  std::string held;
  if (maker + product == "TOGUncut")
    held = "Pro Tools plays TAL-NoiseMaker louder than REAPER from the same state: its taught conversion +16 dB "
           "(run 287), its CLAP's, whose state equals its VST3's to the byte, +3.8 dB with bands up to 15 dB apart "
           "(run 323)";
  if (tal_list_mirror(maker)) held.clear();
  // Comes before the type lookup, so a held plug-in is refused with this reason even when the list
  // has no type for it.
  if (!held.empty() && !sysutil::env_is_zero("FALTRIX_HELDBACK")) return StateResult::not_written("it is held back: " + held);

  // Widening leaves the input count alone: one input with widen set looks for a 1 in 2 out type.
  const std::int32_t outputs = widen != 0 ? 2 : inputs;
  const std::optional<PlugType> type = find_type(lib.types, maker, product, inputs, outputs);
  if (!type) {
    std::string note = "Pro Tools' list holds no " + std::to_string(inputs) + " in " + std::to_string(outputs) +
                       " out type of " + maker + product;
    if (insert.pred_type_name.rfind("GUESSED", 0) == 0) note += " (its identity " + insert.pred_type_name + ")";
    return StateResult::not_written(note);
  }
  const Bytes identity = latin1_text(maker + product + type->plugin_id);
  Bytes type_bytes;
  std::string why;
  if (!check_sidechain_form(TypeForm::of(*type), identity, type_bytes, why)) return StateResult::not_written(why);
  const Predicted p{insert, *type, type_bytes};
  const std::string& state = insert.reaper_state;

  // Tested before the maker's general form, which would take these codes too: with
  // FALTRIX_HELIXPRED zero, the VST3 form goes on to line6.
  if (maker + product == "Lin6Helx" && !sysutil::env_is_zero("FALTRIX_HELIXPRED")) return helix(p, state, identity);
  if (insert.vst3 && maker == "Lin6" && !sysutil::env_is_zero("FALTRIX_LINE6PRED")) return line6(p, state, identity);

  const ChunkPayload data = chunk_payload(state, insert.vst3);
  if (!data.ok) return StateResult::not_written(data.description);
  learn_save_forms(lib);
  // The [] adds an empty entry for a maker that has none, so the sets tested below are then empty.
  // learn_save_forms has to run first.
  const MakerForms r = lib.maker_forms[maker];
  if (const CommonForm* common = form_of(lib.common_forms, maker)) return from_common_form(p, *common, r, data, identity);
  if (type->plugin_id.rfind("jc", 0) == 0 && !sysutil::env_is_zero("FALTRIX_PREDJUCE")) {
    std::set<std::string> unusual = r.juce_keys_not_usual;
    unusual.insert(r.juce_keys_not_rebuilt.begin(), r.juce_keys_not_rebuilt.end());
    if (!unusual.empty())
      return StateResult::not_written("its maker's JUCE plug-ins read are not saved in JUCE's usual frame (" +
                                      compat::join_keys(unusual) + ")");
    // This entry is shared by JUCE plug-ins of all makers, so the description may have been proved
    // on another maker's plug-in.
    if (lib.maker_forms["*JUCE*"].juce_descriptions.count(data.description) == 0)
      return StateResult::not_written("its settings are held in a form (" + data.description +
                                      ") by which no JUCE plug-in read was rebuilt");
    if (tal_list_mirror(maker))
      return StateResult::not_written("FALTRIX_LISTMIRROR=1: a list mirrored from REAPER's document is not written");
    insert.pred_doc_given = true;
    insert.pred_doc = data.payload;
    insert.pred_has_controls = true;
    insert.pred_controls.assign(r.list_document_keys.begin(), r.list_document_keys.end());
    // The frame already starts with its 8 bytes of leading words. They are cut off below because
    // written puts its own in front.
    Bytes frame = juce_frame_state(data.payload, identity);
    return p.written(frame.substr(8), data.description + "; JUCE's frame, Pro Tools' control list left for it to fill");
  }
  if (!sysutil::env_is_zero("FALTRIX_PREDLISTDOC")) {
    StateResult out;
    if (maker_frame(lib, p, state, data, identity, out)) return out;
  }
  const std::string& f = data.description;
  if (const CommonForm* mixed = form_of(lib.mixed_forms, maker)) {
    // The mixed form serves a description found in other_descriptions but not in
    // list_descriptions, and none of the three general ones named here.
    if (!r.list_descriptions.empty() && f != "VST2 chunk" && f != "VST3 component" &&
        f != "VST3 component less JUCE's private block" && r.other_descriptions.count(f) != 0 &&
        r.list_descriptions.count(f) == 0)
      return from_common_form(p, *mixed, r, data, identity);
  }
  // A reason noted for the maker goes before the general message that ends the method.
  for (const auto& [note_maker, note] : lib.common_form_notes)
    if (note_maker == maker) return StateResult::not_written(note);
  return StateResult::not_written("no plug-in of its maker (" + maker + ") is in the plug-in library this converter was given");
}

}  // namespace plugstate
}  // namespace korrin
