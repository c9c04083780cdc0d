// Fuzz target for the state translation's own readers of plug-in states from outside: the input
// as REAPER's XML document and as the teacher's XML frame (renamed and framed), as REAPER's FFBS
// document and as a teacher's FFPs state, as REAPER's FabF container and as a teacher's
// Complete Controls list or its container, and as REAPER's state of an insert of every kind of
// teacher (Trim, Antares, FabFilter, the general path). Refusals are answers (vp::Bad, a result
// not written with its note, ex::Crash of a state form's internal check); any other exception,
// a crash or a sanitizer report is a finding.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "plugins/ptx_mm2plugs_fabpaths.h"
#include "plugins/ptx_mm2plugs_state.h"
#include "plugins/ptx_mm2plugs_xml.h"
#include "support/state_samples.h"

namespace {

using namespace korrin;
using korrin::fuzz::check;

// A result is written with a state, or not written with a note and no values.
void check_result(const StateResult& r) {
  if (r.written) {
    check(r.values.find("__state") != nullptr && r.note.empty());
  } else {
    check(!r.note.empty() && r.values.empty());
  }
}

void xml(const std::string& bytes) {
  const std::string teacher = testing::xml_frame(testing::xml_document(testing::xml_param("sld1", "0")));
  const std::string source = testing::xml_reaper(testing::xml_param("trck", "1"));
  const std::size_t half = bytes.size() / 2;
  const std::pair<std::string, std::string> pairs[] = {
      {bytes, teacher}, {source, bytes}, {bytes.substr(0, half), bytes.substr(half)}};
  for (const auto& [s, t] : pairs) {
    for (const char* key : {"AntrArti", "AntrVChr", "AntrHE41"}) {
      std::string built;
      try {
        built = mm2plugs::xml_state(s, t, key);
      } catch (const vp::Bad& b) {
        check(!b.message.empty());
        continue;
      }
      // The frame holds: the document at 128, its length + 65 at 64.
      check(built.size() > 128 && built.compare(128, 5, "<?xml") == 0);
      const std::size_t end = built.find("</SessionChunkData>", 128);
      check(end != std::string::npos);
      check(compat::read_u32(built.data() + 64, true) == end + 19 - 128 + 65);
    }
  }
}

void fabfilter(const std::string& bytes, PlannedInsert& insert) {
  const std::string ffps = fabf::write_state(testing::ffbs_document(0.5f, 0.5f), "FL2s", "FL2p");
  const std::string list = testing::fab_list_teacher(12);
  const std::string own = testing::fab_container(std::vector<float>(12, 0.5f), "");
  const TeacherField type{"type", 3, 0, "type"};
  const auto input = [&](std::string_view teacher, std::string_view chunk, std::string_view reaper) {
    return mm2plugs::FabPathInput{"FabFFL2p", teacher, chunk, reaper, "FabFFL2pFL2p", &type, nullptr, "Pro-L 2"};
  };
  // The states the views point into outlive the loops (a temporary in a range's list would not).
  const std::string document = testing::ffbs_document(0.25f, 1.0f);
  const std::string container = testing::fab_container({0.25f}, "W");
  for (const auto& in : {input(ffps, "", bytes), input(bytes, "", document)}) {
    StateResult r;
    if (fuzz::answer([&] { r = mm2plugs::ffbs_path(in); })) check_result(r);
  }
  for (const auto& in : {input(list, own, bytes), input(bytes, own, container), input(list, bytes, container)}) {
    StateResult r;
    if (!fuzz::answer([&] { r = mm2plugs::container_path(in, insert); })) continue;
    check_result(r);
    if (r.written) check(r.values.at("__state").data.size() == in.teacher_state.size());
  }
}

// The input as REAPER's state of an insert of each kind of teacher.
void translated(const std::string& bytes, PlannedInsert& insert) {
  const std::string doc = testing::sample_document(300, 1);
  const std::string trim = std::string(16, '\1') + "DigiTrimTR22" + std::string(56, '\0');
  struct Kind {
    std::string key;
    std::string state;
    std::string chunk;
  };
  const Kind kinds[] = {
      {"DigiTrim", trim, ""},
      {"AntrArti", testing::xml_frame(testing::xml_document(testing::xml_param("sld1", "0"))),
       testing::xml_reaper(testing::xml_param("trck", "0"))},
      {"FabFFL2p", fabf::write_state(testing::ffbs_document(0.5f, 0.5f), "FL2s", "FL2p"), ""},
      {"FabFFL2q", testing::fab_list_teacher(12), testing::fab_container(std::vector<float>(12, 0.5f), "")},
      {"AcmeDlay", testing::framed_document("AcmeDlayDl22", doc), testing::reaper_document(doc)},
      {"iZtpIZVD", testing::framed_document("iZtpIZVDTyp1", doc), testing::reaper_document(doc)},
  };
  PlugLibrary lib;
  for (const Kind& k : kinds) {
    TeacherSave s;
    s.name = k.key + "Typ1";
    s.fields = {{"in", 1, 2, ""}, {"out", 1, 2, ""}, {"state", 3, 0, k.state}, {"chunk", 3, 0, k.chunk},
                {"name", 2, 0, bytes.substr(0, 8)}};
    lib.teachers.push_back({k.key, "", k.key, {s}});
  }
  for (const Kind& k : kinds) {
    PlannedInsert p = insert;
    p.teacher_key = k.key;
    p.reaper_state = bytes;
    p.polarity_plugin = !bytes.empty() && bytes[0] == 'P';
    p.flips_left = bytes.size() > 1 && bytes[1] == 'L';
    for (int width : {1, 2}) {
      StateResult r;
      if (fuzz::answer([&] { mm2plugs::translate_state(r, lib, p, width, 0); })) check_result(r);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  xml(bytes);
  PlannedInsert insert;
  insert.kind = "TAUGHT";
  insert.name = "VST: Fuzz (Acme)";
  fabfilter(bytes, insert);
  translated(bytes, insert);
  return 0;
}
