/*
 * Unwraps a plug-in's own data from a REAPER chunk, and reads, recognises and writes the chunk
 * lists that hold such data in Pro Tools. On the conversion path unwrap_container has
 * recognise_frame reduce a teacher's list to a ChunkFrame, proves the frame by rebuilding the
 * teacher's state from the teacher's own chunk, then writes the project's payload into the same
 * frame. chunk_list_fits repeats the size arithmetic of build_chunk_list, so it has to be asked
 * first and changed together with it. The maker frames are learned separately, once per library,
 * by comparing teachers' second entries with what frame_payload makes of their chunks.
 */
#include "plugins/ptx_plugstate_chunk.h"

#include <algorithm>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace plugstate {
namespace {

// The fixed part of an entry: size 4, flags 4, identity 12, form code 4 and name 32 bytes. An
// entry's size word counts these 56 bytes as well as its body, so a smaller size cannot be an
// entry.
constexpr std::uint64_t kEntryHeader = 56;

// Whether the bytes at the offset are the literal (false when they run past the end).
bool has_at(std::string_view b, std::uint64_t offset, std::string_view literal) {
  // The offset is compared first because the subtraction would wrap for an offset past the end,
  // and compare would throw.
  return offset <= b.size() && b.size() - offset >= literal.size() &&
         b.compare(offset, literal.size(), literal) == 0;
}

bool all_zero(std::string_view b) {
  return std::all_of(b.begin(), b.end(), [](char c) { return c == '\0'; });
}

std::uint32_t u32_le(std::string_view b, std::uint64_t offset) {
  return compat::struct_unpack_u32_le(b, offset);
}

std::uint32_t u32_be(std::string_view b, std::uint64_t offset) {
  return compat::struct_unpack_u32_be(b, offset);
}

ChunkPayload failed(std::string reason) {
  ChunkPayload r;
  r.description = std::move(reason);
  return r;
}

// Steps after the wrapping: a JUCE document cut to its own length, a #pgm= line cut, IK's bank
// cut to its first program.
ChunkPayload finish(Bytes payload, std::string description) {
  if (payload.starts_with("VC2!") && payload.size() > 8) {
    // The length word at 4 counts the text alone. The text starts at 8 and a zero byte must follow
    // it, so n = 100 needs payload[108] to be zero and keeps 109 bytes. Bytes after that
    // terminator are dropped.
    const std::uint64_t n = u32_le(payload, 4);
    if (payload.size() < n + 9 || payload[n + 8] != '\0') {
      return failed("a JUCE document shorter than it says");
    }
    payload.resize(n + 9);
  }
  if (payload.starts_with("#pgm=")) {
    const std::size_t lf = payload.find('\n');
    if (lf == std::string::npos) return failed("a #pgm= line with no end");
    // The line itself is kept with its newline; what goes is everything after it.
    payload.resize(lf + 1);
    description += ", its #pgm= line cut";
  }
  if (payload.starts_with("<?xml") &&
      std::string_view(payload).substr(0, 200).find("><Bank><Program") != std::string_view::npos) {
    // The test above guarantees that t is found. "><Bank>" is 7 characters, so the copy keeps the
    // ">" at t, skips the Bank tag and resumes at "<Program". Adding 10 to u takes in
    // "</Program>", and the text is closed with a zero byte.
    const std::size_t t = payload.find("><Bank>");
    const std::size_t u = payload.find("</Program>");
    if (u == std::string::npos) return failed("IK's bank holds no closed program");
    const std::string_view p = payload;
    Bytes cut(p.substr(0, t + 1));
    cut += compat::slice(p, t + 7, u + 10);
    cut += '\0';
    payload = std::move(cut);
    description += ", the bank's first program";
  }
  ChunkPayload r;
  r.ok = true;
  r.payload = std::move(payload);
  r.description = std::move(description);
  return r;
}

}  // namespace

// Tries the known wrappings from the most specific to the least and hands the inner bytes to
// finish for the last cuts. A frame that is recognised but too short fails at once and does not
// fall through to a later form. A component that no test knows is passed on whole.
ChunkPayload chunk_payload(std::string_view chunk, bool is_vst3) {
  if (!is_vst3) return finish(Bytes(chunk), "VST2 chunk");
  if (chunk.size() < 8) return failed("the VST3 chunk is shorter than its own header");
  const std::uint64_t c = u32_le(chunk, 0);
  // substr clamps at the end of the chunk, so a component shorter than c shows up as a size
  // mismatch in the next line and not as an exception. The wrappers below use the same pattern for
  // their own lengths.
  const std::string_view comp = chunk.substr(8, c);
  if (comp.size() < c) return failed("the VST3 chunk's component is shorter than it says");

  // An FXB (bank layout for both magics) behind a "VstW" header.
  if (has_at(comp, 0, "VstW") && has_at(comp, 16, "CcnK") &&
      (has_at(comp, 24, "FBCh") || has_at(comp, 24, "FPCh")) && comp.size() >= 176) {
    // The FXB starts at 16, behind the "VstW" header. In the bank layout its big-endian data
    // length stands 156 bytes in, at 172, and the data follows at 176.
    const std::uint64_t k = u32_be(comp, 172);
    const std::string_view p = comp.substr(176, k);
    if (p.size() < k) return failed("the FXB in the VST3 component is shorter than it says");
    return finish(Bytes(p), "VST3 component wrapping an FXB");
  }
  // Waves' "setA"/"XPst" frame.
  if (has_at(comp, 16, "setA") && has_at(comp, 24, "XPst") && comp.size() >= 28) {
    // The big-endian length stands between the two marks, at 20, and the data begins right after
    // "XPst", at 28.
    const std::uint64_t j = u32_be(comp, 20);
    const std::string_view p = comp.substr(28, j);
    if (p.size() < j) return failed("the Waves component is shorter than it says");
    return finish(Bytes(p), "VST3 component of Waves' form");
  }
  // FabFilter's component and controller, each with its own trailer.
  {
    static const std::string pr = std::string("FFpr") + compat::pack_u32_le(1) + compat::pack_u32_le(0);
    static const std::string ed = std::string("FFed") + std::string(8, '\0');
    const std::uint64_t size = chunk.size();
    // Both trailers must be present and the controller's length word at c + 8 must account for the
    // rest of the chunk exactly: size equals c + 16 + k. The test of size against c + 16 has to
    // come before the reads at c + 8 and c + 12.
    if (comp.size() >= 12 && comp.substr(comp.size() - 12) == pr && size >= c + 16 &&
        all_zero(chunk.substr(c + 12, 4)) && size >= 12 && chunk.substr(size - 12) == ed &&
        size - c == std::uint64_t{u32_le(chunk, c + 8)} + 16) {
      // A controller of exactly 12 bytes is all trailer and gives an empty part. The comparison
      // also keeps the length from wrapping when the controller is shorter than its trailer.
      const std::string_view controller = c + 16 < size - 12 ? chunk.substr(c + 16, size - 12 - (c + 16)) : "";
      Bytes p;
      p.reserve(comp.size() + controller.size());
      p += comp.substr(0, comp.size() - 12);
      p += controller;
      // The two separate trailers are replaced by a single "FFEx" one, behind the component and
      // controller bodies joined in that order.
      p += "FFEx" + compat::pack_u32_le(1) + compat::pack_u32_le(0);
      return finish(std::move(p), "VST3 component and controller of FabFilter's form");
    }
  }
  // dplug: two zero bytes before its magic.
  if (!sysutil::env_equals("FALTRIX_DPLUGVST3", "0") && has_at(comp, 0, std::string_view("\0\0\x0b\x20\xba\x92", 6))) {
    // The two zero bytes are left out so that the data begins at the magic. With the environment
    // switch at "0" such a component goes on to the tests below instead.
    return finish(Bytes(comp.substr(2)), "VST3 component of dplug's form");
  }
  // A component that counts its own data.
  if (comp.size() >= 4) {
    const std::uint64_t w = u32_le(comp, 0);
    // The count may cover all that follows it or leave four bytes over. For c = 104 a count of 100
    // takes bytes 4 to 103, and a count of 96 takes bytes 4 to 99 and drops the last four. The
    // sums are 64-bit, so a count near 2^32 cannot wrap into a match.
    if (w + 4 == c || w + 8 == c) return finish(Bytes(comp.substr(4, w)), "VST3 component, counted");
  }
  static constexpr std::string_view kJuce = "JUCEPrivateData";
  const std::size_t at = comp.find(kJuce);
  // The mark must both occur after some data and close the component. The cut is made at its first
  // occurrence, so the private block between the two marks goes too.
  if (at != std::string_view::npos && at != 0 && comp.ends_with(kJuce)) {
    return finish(Bytes(comp.substr(0, at)), "VST3 component less JUCE's private block");
  }
  return finish(Bytes(comp), "VST3 component");
}

Bytes chunk_entry(std::uint64_t size, std::string_view flags, std::string_view identity,
                  std::string_view form, std::string_view name) {
  Bytes out = compat::struct_pack_u32_be(size);
  out += flags;
  out += identity;
  out += form;
  out += name;
  return out;
}

namespace {

// Tells build_chunk_list and chunk_list_fits to write an empty "elck" entry followed by a "juce"
// entry. Both must ask this before they look at tail_kind, or the size check would describe
// another list than the one written.
bool juce_pair(std::string_view code, const ChunkFrame& f) {
  return code == "elck" && f.name == std::string(32, '\0') && f.flags == std::string(4, '\0');
}

// The first entry's form code: the product code of the identity bytes, or the frame's own.
Bytes form_code(std::string_view identity, const ChunkFrame& f) {
  // Identity bytes 4 to 7 are the product code, so a frame with identity_code follows the identity
  // it is given and not the teacher's stored form.
  return f.identity_code ? compat::slice(identity, 4, 8) : f.form;
}

// The zero tail of kind 2 for a first entry of this size, negative when it cannot be written.
std::int64_t zero_tail(std::uint64_t first_size, std::int64_t tail_count) {
  // first_size is below 2^63 (it is a byte count held in memory plus 56).
  const auto size = static_cast<std::int64_t>(first_size);
  // A non-negative size plus a negative count cannot overflow. A sum past INT64_MAX is capped
  // instead, which the callers' 2^32 limit then turns away.
  if (tail_count < 0) return size + tail_count;
  if (tail_count > INT64_MAX - size) return INT64_MAX;
  return size + tail_count;
}

}  // namespace

// Sums in 64 bits what build_chunk_list would write. Each entry's size and the total of all
// entries must stay below 2^32, since both go into 32-bit words.
bool chunk_list_fits(std::string_view payload, std::string_view identity, const ChunkFrame& frame) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  const std::uint64_t first = kEntryHeader + payload.size();
  std::uint64_t total = first;
  if (juce_pair(form_code(identity, frame), frame)) {
    const std::uint64_t juce = kEntryHeader + frame.juce_prefix.size() + payload.size();
    return juce < kLimit && kEntryHeader + juce < kLimit;
  }
  if (frame.tail_kind == 1) {
    total += frame.kept_entry.size();
  } else if (frame.tail_kind == 2) {
    const std::int64_t tail = zero_tail(first, frame.tail_count);
    if (tail < 0 || static_cast<std::uint64_t>(tail) >= kLimit) return false;
    total += static_cast<std::uint64_t>(tail);
  }
  return first < kLimit && total < kLimit;
}

Bytes build_chunk_list(std::string_view payload, std::string_view identity, const ChunkFrame& frame) {
  // The first entry's code is settled before anything is written, because it also decides between
  // the two-entry JUCE form and the general one.
  const Bytes code = form_code(identity, frame);
  const std::string zeros(32, '\0');
  // The list's two header words come first; they are filled in once the entries are written.
  Bytes entries(8, '\0');
  entries.reserve(8 + 2 * kEntryHeader + frame.juce_prefix.size() + payload.size() + frame.kept_entry.size());
  if (juce_pair(code, frame)) {
    // The "elck" entry is a bare header of 56 bytes. The payload sits in the "juce" entry, whose
    // size also counts the prefix that stood before "VC2!".
    entries += chunk_entry(kEntryHeader, frame.flags, identity, "elck", zeros);
    entries += chunk_entry(kEntryHeader + frame.juce_prefix.size() + payload.size(), frame.flags, identity,
                           "juce", zeros);
    entries += frame.juce_prefix;
    entries += payload;
  } else {
    const std::uint64_t first = kEntryHeader + payload.size();
    entries += chunk_entry(first, frame.flags, identity, code, frame.name);
    entries += payload;
    if (frame.tail_kind == 1) {
      const std::string_view kept = frame.kept_entry;
      // The kept entry was stored with its identity zeroed, so bytes 8 to 19 are replaced by the
      // identity passed in, while its size, flags and everything from byte 20 stay as they were.
      entries += kept.substr(0, 8);
      entries += identity;
      entries += compat::slice(kept, 20, kept.size());
    } else if (frame.tail_kind == 2) {
      // The tail grows with the first entry. A teacher with a 156-byte entry and 44 zero bytes
      // gives a tail_count of -112, so a 256-byte entry gets 144 zero bytes.
      const std::int64_t tail = zero_tail(first, frame.tail_count);
      if (tail < 0) compat::crash("ValueError: negative count");
      // A tail past the length word's range is refused before it is made.
      if (static_cast<std::uint64_t>(tail) >= (std::uint64_t{1} << 32)) {
        compat::crash("struct.error: 'I' format requires 0 <= number <= 4294967295");
      }
      entries.append(static_cast<std::size_t>(tail), '\0');
    }
  }
  // The length leaves out the list's own 8 header bytes and is known only now, after any tail has
  // been added.
  const Bytes length = compat::struct_pack_u32_le(static_cast<std::int64_t>(entries.size() - 8));
  entries.replace(0, 4, compat::pack_u32_le(1));
  entries.replace(4, 4, length);
  return entries;
}

bool ends_with_zero_word(std::string_view state) {
  return state.size() > 3 && all_zero(state.substr(state.size() - 4));
}

Bytes save_bytes(const TeacherSave& save, std::string_view field) {
  for (const TeacherField& f : save.fields) {
    if (f.name == field) return f.kind == 2 || f.kind == 3 ? f.value : Bytes();
  }
  return {};
}

bool unwrap_container(const PlugLibrary& lib, const PlannedInsert& insert, const TeacherSave& save,
                      Bytes& state) {
  // The output state is assigned only at the very end, so every false return leaves the caller's
  // bytes as they were. The closing zero word is taken off first because the list's length does
  // not count it.
  const Bytes t = save_bytes(save, "state");
  if (sysutil::env_equals("FALTRIX_CONTAINER", "0") || !ends_with_zero_word(t)) return false;
  const std::string_view r = std::string_view(t).substr(0, t.size() - 4);
  ChunkFrame frame;
  if (!recognise_frame(r, frame)) return false;
  const Teacher* teacher = lib.teacher(insert.teacher_key);
  const bool teacher_vst3 = teacher != nullptr && teacher->reaper_id.find('{') != std::string::npos;
  const std::string type = compat::before_colon(insert.name);
  const bool vst3 = type == "VST3" || type == "VST3i";
  // The teacher and the insert must be of the same plug-in format, since one vst3 flag decides how
  // both chunks are unwrapped.
  if (teacher_vst3 != vst3) return false;
  const ChunkPayload own = chunk_payload(save_bytes(save, "chunk"), vst3);
  if (!own.ok) return false;
  const std::string_view identity = r.substr(16, 12);
  // This is the proof of the frame. recognise_frame may accept a shape loosely, but a single byte
  // that differs in the rebuilt list rejects it. The fit test must stand before the build, which
  // throws on sizes it cannot write.
  if (!chunk_list_fits(own.payload, identity, frame) || build_chunk_list(own.payload, identity, frame) != r) return false;
  const ChunkPayload theirs = chunk_payload(insert.reaper_state, vst3);
  if (!theirs.ok || !chunk_list_fits(theirs.payload, identity, frame)) return false;
  state = build_chunk_list(theirs.payload, identity, frame) + std::string(4, '\0');
  return true;
}

ChunkListing chunk_list(std::string_view s) {
  ChunkListing out;
  if (s.size() < 64) return out;
  std::uint64_t pos = 8;
  while (true) {
    const std::uint64_t size = u32_be(s, pos);
    // At least 56 bytes remain here on every pass, so the header reads stay inside the state. A
    // size below 56 or past the end stops the listing with stop at that entry, and the lower bound
    // also ensures that pos advances.
    if (size < kEntryHeader || size > s.size() - pos) break;
    ChunkEntry e;
    e.offset = pos;
    e.size = size;
    e.flags = Bytes(s.substr(pos + 4, 4));
    e.form = Bytes(s.substr(pos + 20, 4));
    e.name = Bytes(s.substr(pos + 24, 32));
    out.entries.push_back(std::move(e));
    pos += size;
    if (s.size() - pos < kEntryHeader) break;
  }
  out.stop = pos;
  return out;
}

bool recognise_frame(std::string_view s, ChunkFrame& f) {
  f = ChunkFrame();
  if (s.size() < 64 || u32_le(s, 0) != 1 || u32_le(s, 4) != s.size() - 8) return false;
  const ChunkListing list = chunk_list(s);
  if (list.entries.empty()) return false;
  const ChunkEntry& first = list.entries.front();
  // A titled controls state carries numbered values in its first entry and is not a plain frame
  // around a payload, so it is left to other code.
  if (first.form == "elck" && first.name.starts_with("Complete Controls State")) return false;
  f.flags = first.flags;
  f.form = first.form;
  f.name = first.name;
  // State bytes 20 to 23 are the product code within the first identity. When the form repeats it,
  // the frame notes the rule and not the value. "elck" is kept literal.
  if (first.form == s.substr(20, 4) && first.form != "elck") {
    f.identity_code = true;
    f.form.clear();
  }
  const bool to_end = list.stop == s.size();
  if (!f.identity_code && first.size == kEntryHeader && first.form == "elck" && list.entries.size() == 2 &&
      list.entries[1].form == "juce" && to_end) {
    const ChunkEntry& second = list.entries[1];
    const std::string_view body = s.substr(second.offset + kEntryHeader, second.size - kEntryHeader);
    const std::size_t at = body.find("VC2!");
    // A mark further in than 16 bytes, or none, leaves the prefix empty and still answers true;
    // the byte comparison in unwrap_container then decides.
    if (at != std::string_view::npos && at <= 16) f.juce_prefix = Bytes(body.substr(0, at));
    return true;
  }
  const std::string_view t = s.substr(first.offset + first.size);
  if (t.empty()) return true;
  if (list.entries.size() == 2) {
    // A second entry is kept only if it is small, reaches the end and carries the first entry's
    // identity, since build_chunk_list will put the new identity in its place.
    if (!to_end || list.entries[1].size > 120 || t.substr(8, 12) != s.substr(16, 12)) return false;
    f.tail_kind = 1;
    f.kept_entry = Bytes(t.substr(0, 8)) + std::string(12, '\0') + Bytes(t.substr(20));
    return true;
  }
  // A tail of zero bytes cannot be listed as an entry, because its size word would be 0. One entry
  // followed by zeros is therefore this case and not the one above.
  if (list.entries.size() == 1 && all_zero(t)) {
    f.tail_kind = 2;
    // The first entry starts at 8, so this equals the tail's length minus the entry's size, the
    // form zero_tail adds back.
    f.tail_count = static_cast<std::int64_t>(t.size() + 8) - static_cast<std::int64_t>(first.offset + first.size);
    return true;
  }
  return false;
}

}  // namespace plugstate

// Compares every teacher save that has both a state and a chunk, and keeps a frame for a maker
// only if all of those saves agree on one. The flag is set before the work, so later calls return
// at once even if teachers have been added.
void PlugLibrary::learn_maker_frames() {
  using namespace plugstate;
  if (frames_learned) return;
  frames_learned = true;
  std::map<std::string, std::vector<MakerFrame>> seen;
  for (const Teacher& teacher : teachers) {
    const std::string maker = teacher.key.substr(0, 4);
    makers_read.insert(maker);
    for (const TeacherSave& save : teacher.saves) {
      Bytes s = save_bytes(save, "state");
      const Bytes c = save_bytes(save, "chunk");
      if (s.empty() || c.empty()) continue;
      // Without this the four bytes left over would keep list.stop from reaching the end of the
      // state, and no save with a zero word could match.
      if (ends_with_zero_word(s)) s.resize(s.size() - 4);
      const ChunkPayload data = chunk_payload(c, is_vst3_pair(c));
      const std::string_view product = std::string_view(s).substr(std::min<std::size_t>(20, s.size()), 4);
      MakerFrame frame;
      const ChunkListing list = chunk_list(s);
      if (list.entries.size() == 2 && list.entries[0].form == "elck" &&
          list.entries[0].name.starts_with("Complete Controls State") && list.stop == s.size() &&
          list.entries[1].flags == std::string(4, '\0')) {
        const ChunkEntry& second = list.entries[1];
        const std::string_view body = std::string_view(s).substr(second.offset + kEntryHeader, second.size - kEntryHeader);
        for (const char* form : {"doc", "pair"}) {
          Bytes o;
          // The payload is built without a trailer, so whatever follows it in the body is the
          // trailer: a 120-byte body starting with a 100-byte payload leaves 20. An empty payload
          // would match any body and is passed over. "doc" is tried first and wins when both fit.
          if (!frame_payload(form, "", c, data.ok, data.payload, o) || o.empty() || !body.starts_with(o)) continue;
          frame.matched = true;
          frame.product_code = second.form == product;
          frame.form_code = second.form;
          frame.name = second.name;
          frame.form = form;
          frame.trailer = Bytes(body.substr(o.size()));
          break;
        }
      }
      std::vector<MakerFrame>& frames = seen[maker];
      // An unmatched save adds a default frame here, which differs from any matched one. One such
      // save is thus enough to make the list longer than one and deny the maker a frame.
      if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
      if (!frame.matched) makers_not_rebuilt.insert(maker);
    }
  }
  for (const auto& [maker, frames] : seen) {
    // A literal "juce" form code is accepted only when it is also the product code.
    if (frames.size() == 1 && frames[0].matched && (frames[0].product_code || frames[0].form_code != "juce")) {
      maker_frames[maker] = frames[0];
    }
  }
}

namespace plugstate {

bool is_vst3_pair(std::string_view b) {
  if (b.size() < 16 || u32_le(b, 4) != 1) return false;
  const std::uint64_t c = u32_le(b, 0);
  // The bound on c must be tested before the flag at 12 + c is read. The smallest pair is 16
  // bytes, with both parts empty.
  if (b.size() - 16 < c || u32_le(b, 12 + c) != 0) return false;
  return b.size() - 16 - c == u32_le(b, 8 + c);
}

bool frame_payload(std::string_view form, std::string_view trailer, std::string_view reaper_state,
                   bool ok, std::string_view data, Bytes& out) {
  if (form == "doc") {
    if (ok) out = Bytes(data) + Bytes(trailer);
    return ok;
  }
  if (!is_vst3_pair(reaper_state)) return false;
  const std::uint64_t c = u32_le(reaper_state, 0);
  const std::uint64_t k = u32_le(reaper_state, 8 + c);
  // Each part keeps its length word, but the flag words 1 and 0 of REAPER's pair are left out, so
  // the result is 8 bytes shorter than the pair before the trailer is added.
  Bytes o = compat::pack_u32_le(static_cast<std::uint32_t>(c));
  o += reaper_state.substr(8, c);
  o += compat::pack_u32_le(static_cast<std::uint32_t>(k));
  o += reaper_state.substr(16 + c, k);
  o += trailer;
  out = std::move(o);
  return true;
}

}  // namespace plugstate
}  // namespace korrin
