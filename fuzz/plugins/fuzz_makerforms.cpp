// Fuzz target for the maker state forms: the input as REAPER's state of each form against a
// teacher made here from the form's layout, and as the teacher against a REAPER state made
// here; as a Pro-Q 3 document and Pro Tools state; as a CLAP <STATE text and as its bytes; as
// the bytes of a word mover and of reframing. Refusals are answers (each form's own kind, a
// not-written insert, a not-ok reframing, and the length-word and control-number crashes the
// Arturia form names); any other exception, a broken promise, a crash or a sanitizer report is
// a finding.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugdata.h"
#include "plugins/ptx_plugstate_arturia.h"
#include "plugins/ptx_plugstate_fabclap.h"
#include "plugins/ptx_plugstate_fabnew.h"
#include "plugins/ptx_plugstate_fixed.h"
#include "plugins/ptx_plugstate_proq.h"
#include "plugins/ptx_plugstate_reframe.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

// The three packers fix the byte order: le for little-endian words, be for big-endian ones, and
// be64 for a double's raw bits, big-endian.
Bytes le(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes be(std::uint32_t v) { return compat::struct_pack_u32_be(v); }
Bytes be64(double v) { return compat::pack_u64_be(std::bit_cast<std::uint64_t>(v)); }

// Builds a one-entry state around a 12-byte identity and a list of controls. Both length words
// hold n, the entry plus 4: the big-endian one counts itself, and the little-endian one is the
// whole state less 12 bytes.
Bytes cc_state(std::string_view identity, std::string_view body) {
  Bytes entry = Bytes("\xFF\xFF\xFF\xFF", 4) + Bytes(identity) + "elck" + "Complete Controls State" + Bytes(9, '\0') +
                "\x01\x01\x01\x01" + Bytes(body);
  const std::uint32_t n = static_cast<std::uint32_t>(entry.size() + 4);
  return le(1) + le(n) + be(n) + entry + Bytes(4, '\0');
}

Bytes tt_teacher() {
  // One letter for each of 28 controls, as many as reaper_28 has floats. A d control takes an
  // 8-byte double and an l control a 4-byte integer, so the first control is d_c0, two NULs and
  // 0.5.
  const std::string kinds = "ddlddldldldldldddddlddllllll";
  Bytes body;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    body += std::string(1, kinds[i]) + "_c" + compat::str_u64(i) + Bytes(2, '\0') + (kinds[i] == 'd' ? be64(0.5) : be(1));
  }
  return cc_state("sftbTTCCTTCC", body);
}

Bytes ott_teacher() {
  Bytes body;
  for (int i = 0; i < 19; ++i) body += "d_ctl" + compat::str_i32(i) + Bytes(2, '\0') + be64(0.0);
  return cc_state("VstPXfTTXfTT", body);
}

Bytes ala_document() {
  Bytes d = "doc";
  // Each name carries its length in front; a control named Gain would add " 4 Gain 0.5". The
  // length must match the name in bytes.
  for (const auto& [number, name] : ala::control_names()) d += " " + compat::str_u64(name.size()) + " " + name + " 0.5";
  return d + " end";
}

// Frames a document as two copies, each behind its length and a word that is 1 for the first and 0
// for the second. The result is 16 bytes longer than the two copies.
Bytes twice(std::string_view doc) {
  const std::uint32_t n = static_cast<std::uint32_t>(doc.size());
  return le(n) + le(1) + Bytes(doc) + le(n) + le(0) + Bytes(doc);
}

Bytes ala_teacher() {
  Bytes list;
  for (int i = 0; i < 766; ++i) {
    Bytes name = "d_" + compat::str_i32(i);
    // Pads to a multiple of four with at least one NUL, so the name always ends: d_0 gets one,
    // while d_10, already four long, gets four.
    name += Bytes(4 - name.size() % 4, '\0');
    list += name + be64(0.0);
  }
  const Bytes head = Bytes("\xFF\xFF\xFF\xFF", 4) + "ArtuAla2Ala2" + "elck" + "Complete Controls State" + Bytes(9, '\0') +
                     "\x01\x01\x01\x01" + list;
  const Bytes doc = ala_document();
  const std::uint32_t q = static_cast<std::uint32_t>(doc.size());
  const Bytes body = Bytes(4, '\0') + "ArtuAla2Ala2Ala2" + Bytes(32, '\0') + le(q) + doc + le(q) + doc;
  // The second word is a placeholder here, because it depends on the finished size. Each
  // big-endian length counts its own four bytes as well as its part.
  Bytes t = le(1) + le(0) + be(static_cast<std::uint32_t>(head.size() + 4)) + head +
            be(static_cast<std::uint32_t>(body.size() + 4)) + body + Bytes(4, '\0');
  // The whole less 12 bytes equals the two big-endian lengths added together. It overwrites four
  // bytes with four, so nothing after it moves.
  t.replace(4, 4, le(static_cast<std::uint32_t>(t.size() - 12)));
  return t;
}

Bytes list_teacher() {
  // The explicit length of 4 keeps the NULs; without it the literal would end at the first one.
  const Bytes entries = Bytes("l_\0\0", 4) + be(1) + Bytes("d_\0\0", 4) + be64(0.5);
  // The 96 counts the section with its own word: 4 + 4 + 12 + 4 + 21 + 11 + 40. Changing any piece
  // means changing it too.
  const Bytes section = be(96) + Bytes(4, '\0') + "FabFFL2pFL2p" + "FFPr" + "FabFilter Preset Name" + Bytes(11, '\0') +
                        Bytes(40, '\0');
  return le(1) + le(0) + be(0) + Bytes(4, '\0') + "FabFFL2pFL2p" + "elckComplete Controls State" + Bytes(9, '\0') +
         "\x01\x01\x01\x01" + entries + section + Bytes(4, '\0');
}

Bytes ffbs_doc(std::string_view product) {
  fabf::FfbsDoc d;
  // Three values of four bytes make the 12 bytes below, so count and values must change together.
  d.count = 3;
  d.values = Bytes(12, '\x01');
  d.preset_name = "P";
  d.instance_name = "I";
  return fabf::write_ffbs(d, product);
}

Bytes newer_teacher() {
  const Bytes doc = ffbs_doc("FQ4p");
  return le(1) + le(static_cast<std::uint32_t>(doc.size() + 16)) + Bytes(8, '\0') + doc + Bytes(4, '\0');
}

Bytes newer_reaper() {
  const Bytes doc = ffbs_doc("FQ4p");
  const Bytes c = doc.substr(0, 24) + "FFpr" + le(1) + le(0);
  // Takes the document from byte 24 up to its last 12 bytes, which FFed and eight zeros replace.
  // The document needs at least 36 bytes, or the unsigned count wraps round.
  const Bytes k = doc.substr(24, doc.size() - 36) + "FFed" + Bytes(8, '\0');
  return le(static_cast<std::uint32_t>(c.size())) + le(1) + c + le(static_cast<std::uint32_t>(k.size())) + le(0) + k;
}

Bytes reaper_28() {
  // 113 is the single byte plus 28 floats of four bytes; the eight zeros at the end are not
  // counted.
  Bytes r = le(113) + le(1) + Bytes(1, '\0');
  for (int i = 0; i < 28; ++i) r += le(std::bit_cast<std::uint32_t>(0.5f));
  return r + Bytes(8, '\0');
}

// Runs the form; its own refusal kinds are answers.
template <typename F>
void form(F&& call) {
  // An ex::Crash is not among the kinds caught below, so it leaves form and ends the run unless
  // the caller catches it, as arturia does.
  try {
    call();
  } catch (const fabf::Refuse&) {
  } catch (const vp::Bad&) {
  } catch (const ala::Bad&) {
  } catch (const tt::Bad&) {
  } catch (const pb::ValueError&) {
  }
}

void fixed_forms(const std::string& bytes) {
  static const Bytes tt_t = tt_teacher();
  static const Bytes ott_t = ott_teacher();
  // 0x17 is 23, the length of the text after it. The two literals stay apart because a hex escape
  // would take the C of Complete as another digit. The teacher comes to 68 bytes, the least size
  // asked of the result below.
  static const Bytes bt_t = Bytes(16, '\0') + "iZtpZBT0ZBT0" + "ZBT0" + "\x17" + "Complete Controls State" + Bytes(12, '\0');
  static const Bytes ll_t = Bytes(16, '\0') + "AAS LLZ4AASNVST VST data" + Bytes(28, '\0');
  // The result must keep the teacher's size whichever side the input plays, here as REAPER's state
  // and next as the teacher.
  form([&] { check(tt::rebuild_state(bytes, tt_t).size() == tt_t.size()); });
  form([&] { check(tt::rebuild_state(reaper_28(), bytes).size() == bytes.size()); });
  form([&] { (void)tt::state_matches(bytes, bytes); });
  form([&] { check(pb::cc_list_state(bytes, ott_t).size() == ott_t.size()); });
  form([&] { check(pb::cc_list_state(le(80) + le(1) + Bytes(88, '\0'), bytes).size() == bytes.size()); });
  form([&] {
    std::vector<std::string> notes;
    check(pb::breaktweaker_state(bytes, bt_t, &notes).size() >= 68);
  });
  form([&] { (void)pb::breaktweaker_state(le(2) + "ab" + le(1) + "n", bytes); });
  // The text is what remains after 16 bytes of framing, and each of its bytes adds two to the
  // result: a 20-byte state must give 2 * 4 + 131140 = 131148.
  form([&] { check(pb::lounge_lizard_state(bytes, ll_t).size() == 2 * (bytes.size() - 16) + 131140); });
  form([&] { (void)pb::lounge_lizard_state(le(4) + le(1) + "text" + Bytes(8, '\0'), bytes); });
}

void arturia(const std::string& bytes) {
  static const Bytes t = ala_teacher();
  static const Bytes c = twice(ala_document());
  auto run = [](auto&& call) {
    try {
      form(call);
    } catch (const ex::Crash& e) {
      // Only crashes with one of these two message prefixes count as answers.
      check(e.message.starts_with("struct.error:") || e.message.starts_with("KeyError:"));
    }
  };
  run([&] { (void)ala::rebuild_list(bytes, t); });
  // Wrapping the input gives it correct length words, so mutations reach the document text instead
  // of stopping at the framing.
  run([&] { (void)ala::rebuild_list(twice(bytes), t); });
  run([&] { (void)ala::rebuild_list(c, bytes); });
  run([&] { (void)ala::state_matches(c, bytes); });
  run([&] { (void)ala::value_offsets(bytes); });
}

void fabfilter(const std::string& bytes) {
  static const Bytes newer_t = newer_teacher();
  static const Bytes newer_r = newer_reaper();
  static const Bytes list_t = list_teacher();
  form([&] { (void)fabf::newer_form(bytes, newer_t, "FabFFQ4p"); });
  form([&] { (void)fabf::newer_form(newer_r, bytes, "FabFFC3p"); });
  std::vector<double> values;
  // Reads whole doubles only, at most 64: 20 bytes give two values and leave four unread. Any bit
  // pattern can come up, NaN and infinities included.
  for (std::size_t i = 0; i + 8 <= bytes.size() && values.size() < 64; i += 8) {
    values.push_back(std::bit_cast<double>(compat::struct_unpack_le(bytes, i, 8)));
  }
  for (bool tolerate : {false, true}) {
    form([&] { check(fabf::preset_list(list_t, values, true, bytes.substr(0, 40), tolerate).size() == list_t.size()); });
    form([&] { check(fabf::preset_list(bytes, {1.0, 0.5}, true, "name", tolerate).size() == bytes.size()); });
  }
  (void)plugstate::cc_list_count(bytes);
  // Called outside form, so even a refusal thrown here would be a finding. The size must not
  // change.
  check(plugstate::rebase_offsets(bytes, {256, bytes.size()}, {300, bytes.size() + 7}).size() == bytes.size());
  form([&] {
    const auto [doc, type] = fabf::proq3_doc(bytes);
    check(doc.size() + 68 == bytes.size() && type.size() == 4);
  });
  PlugLibrary lib;
  lib.own_project().sections.resize(1);
  // The second state puts a well-formed document before the input, so the input is also tried as
  // what follows one.
  for (const Bytes& state : {bytes, ffbs_doc("FQ3p") + bytes}) {
    const PlannedInsert p = plugstate::proq3_insert(lib, 0, "VST: Pro-Q 3 (FabFilter)", state);
    // A refusal must carry its reason and no values; otherwise there is exactly one value list.
    check(p.refused ? !p.refusal.empty() && p.value_lists.empty() : p.value_lists.size() == 1);
  }
}

void clap(const std::string& bytes) {
  PlugLibrary lib;
  lib.types = plugdata::read_type_table(
      "manufacturer\tproduct\tplugin\nFabF\tFL2p\tFL2s\t2\t2\t1\t1\t1\tcom.fabfilter\tPro-L 2\n");
  // The id must equal the section's second argument below, and its two codes joined are the
  // teacher's FabFFL2p.
  lib.clap_ids["com.fabfilter.test"] = {"FabF", "FL2p"};
  lib.teachers.push_back(Teacher{"FabFFL2p", "{x}", "FabFilter", {}});
  RppSection s;
  s.name = "CLAP";
  s.args = {"CLAP: Pro-L 2 (FabFilter)", "com.fabfilter.test"};
  // Index 1 is the STATE section's place in the list set below, so the order there matters.
  s.children = {1};
  RppSection state;
  state.name = "STATE";
  state.lines = {{bytes}};
  lib.own_project().sections = {s, state};
  const FabFilterClapResult r = plugid::fabfilter_clap(lib, lib.project->sections[0]);
  // Exactly one of the two flags must be set.
  check(r.converted != r.refused);
  check(r.converted ? r.state.starts_with("FabF") : !r.note.empty());
  try {
    (void)plugstate::clap_state(lib.project->sections, lib.project->sections[0]);
  } catch (const ex::Crash& e) {
    check(e.message.starts_with("binascii.Error:"));
  }
}

void reframing(const std::string& bytes) {
  static const Bytes vinyl_t = [] {
    // 56 covers the big-endian word itself, four zeros, the 12-byte identity and 36 filler bytes.
    Bytes t = le(1) + le(56) + be(56) + Bytes(4, '\0') + Bytes("iZtp\0VIN\0VIN", 12) + Bytes(36, 'v') + Bytes(4, '\0');
    return t;
  }();
  static const Bytes focusrite_t = Bytes("head") + le(40) + "tffp" + Bytes(36, 'v');
  form([&] { (void)vp::juce_frame(bytes, focusrite_t); });
  form([&] { (void)vp::juce_frame(le(static_cast<std::uint32_t>(bytes.size() + 40)) + Bytes(24, '\0') + bytes + "JUCEPrivateData", bytes); });
  form([&] { (void)vp::vinyl_state(bytes, vinyl_t); });
  form([&] { (void)vp::vinyl_state(twice("document"), bytes); });
  // Half the size never passes the end, so an empty input simply gives an empty half.
  const std::string half = bytes.substr(bytes.size() / 2);
  (void)plugstate::reframe_state(bytes, bytes, half);
  (void)plugstate::reframe_state(half, bytes, bytes);
  const plugstate::Reframed self = plugstate::reframe_state(bytes, bytes, bytes);
  // A state reframed against itself must succeed from 48 bytes up; shorter ones may come back not
  // ok.
  if (bytes.size() > 47) check(self.ok);
  (void)plugstate::reframe_proves(bytes, half, bytes, half);
  (void)plugstate::fix_juce_size(bytes, half);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The groups can run in any order: each reads the same bytes, and only the constant teachers and
  // sample states last from one input to the next.
  fixed_forms(bytes);
  arturia(bytes);
  fabfilter(bytes);
  clap(bytes);
  reframing(bytes);
  return 0;
}
