// Fuzz target for plug-in states from outside: the input as REAPER's chunk of a VST2 and of a
// VST3, as a Pro Tools chunk-list state (listed, recognised and rebuilt, and learned from as a
// teacher's save), as an FFBS document
// (read and written back), as a FabF container, as a text to repair, and as the state lines of
// a taught insert (each input line one line) for the plug-ins whose states are rewritten.
// Refusals are answers (a failed description, fabf::Refuse, a not-written insert); any other
// exception, a crash or a sanitizer report is a finding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_fabf.h"
#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "plugins/ptx_plugstate_taught.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

void chunk_forms(const std::string& bytes) {
  for (bool vst3 : {false, true}) {
    const plugstate::ChunkPayload r = plugstate::chunk_payload(bytes, vst3);
    check(!r.description.empty());
    // Only the IK bank step adds a byte of its own.
    if (r.ok) check(r.payload.size() <= bytes.size() + 1);
  }
  const plugstate::ChunkListing l = plugstate::chunk_list(bytes);
  check(l.stop <= bytes.size() || bytes.size() < 64);
  for (const plugstate::ChunkEntry& e : l.entries) check(e.offset + e.size <= bytes.size() && e.size >= 56);
  plugstate::ChunkFrame f;
  if (plugstate::recognise_frame(bytes, f)) {
    const std::string identity = bytes.substr(16, 12);
    const plugstate::ChunkEntry& first = l.entries.front();
    // Any shape but the "elck" ones is rebuilt from its own first body.
    if (f.identity_code || f.form != "elck") {
      const std::string own = bytes.substr(first.offset + 56, first.size - 56);
      check(plugstate::chunk_list_fits(own, identity, f));
      check(plugstate::build_chunk_list(own, identity, f) == bytes);
    }
    // Another payload of any length either fits or is answered before it is written.
    const std::string other = bytes.substr(0, bytes.size() / 3);
    if (plugstate::chunk_list_fits(other, identity, f)) (void)plugstate::build_chunk_list(other, identity, f);
  }
  std::string out = "untouched";
  if (!plugstate::frame_payload("pair", "T", bytes, false, "", out)) check(out == "untouched");
  // The input as a teacher's state, with its own tail as the chunk REAPER would hold.
  PlugLibrary lib;
  Teacher t;
  t.key = "Acme" + bytes.substr(0, 4);
  TeacherSave save;
  save.fields = {TeacherField{"state", 3, 0, bytes}, TeacherField{"chunk", 3, 0, bytes.substr(std::min<std::size_t>(120, bytes.size()))}};
  t.saves = {save};
  lib.teachers = {t};
  lib.learn_maker_frames();
  check(lib.maker_frames.size() <= 1 && lib.makers_read.size() == 1);
  (void)plugstate::ends_with_zero_word(bytes);
}

void fabfilter(const std::string& bytes) {
  const std::string code = bytes.size() >= 16 ? bytes.substr(12, 4) : "FQ3p";
  for (const std::string& c : {code, std::string("FQ3p")}) {
    try {
      const fabf::FfbsDoc d = fabf::read_ffbs(bytes, c);
      const std::string back = fabf::write_ffbs(d, c);
      check(d.has_ffex ? back == bytes : back.size() == bytes.size() + 12);
      check(fabf::write_state(back, "type", c).size() == back.size() + 68);
    } catch (const fabf::Refuse& r) {
      check(!r.message.empty());
    }
  }
  try {
    const std::vector<std::uint32_t> values = fabf::read_container(bytes);
    check(!values.empty() && values.size() * 4 <= bytes.size());
  } catch (const fabf::Refuse& r) {
    check(!r.message.empty());
  }
  const std::string repaired = plugstate::utf8_repair(bytes);
  check(plugstate::utf8_repair(repaired) == repaired);
}

void taught(const std::string& bytes) {
  RppSection s;
  s.name = "VST";
  s.args = {"VST: Plug (Acme)", "plug.dll", "0", "", "1178808944<5653544643327066616266696C746572>", ""};
  std::vector<std::string> line(1);
  for (char c : bytes) {
    if (c == '\n') {
      s.lines.push_back(line);
      line = {""};
    } else {
      line.back() += c;
    }
  }
  s.lines.push_back(line);
  PlugLibrary lib;
  lib.own_project().sections = {s};
  FxEntry& facts = lib.fx_entries[0];
  facts.has_wet = bytes.size() % 2 == 1;
  facts.wet = bytes.substr(0, 8);
  lib.fx_entries[0] = facts;
  for (const char* identity : {"FabFFC2p", "sftbTTCC", "FuBu1416", "AcmePlug"}) {
    for (bool given : {false, true}) {
      const PlannedInsert p = plugstate::taught_insert(lib, 0, "VST: Plug (Acme)", identity,
                                                       given ? std::optional<std::string>(bytes) : std::nullopt);
      check(p.refused ? !p.refusal.empty() && p.value_lists.empty() : p.value_lists.size() == 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  chunk_forms(bytes);
  fabfilter(bytes);
  taught(bytes);
  return 0;
}
