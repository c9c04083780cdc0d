/*
 * Small helpers around PlugLibrary: looking up teachers, collecting report lines with their
 * grades, recording side-chain key requests and grouping product codes by maker name. Report lines
 * are referred to by their position in report_pairs, both in report_grades and in a KeyWant, so
 * those positions must stay stable.
 */
#include "plugins/ptx_mm2plugs.h"

#include "runtime/ptx_compat.h"

namespace korrin {
namespace {

// Makes spellings of one maker compare equal: "Acme Audio-2" and "ACME audio 2" both become
// "acmeaudio2".
std::string fold_maker(const std::string& name) {
  std::string out;
  for (char c : compat::lower_text(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

}  // namespace

// The pointer leads into the teachers vector, so it must not be kept across a change to that
// vector.
const Teacher* PlugLibrary::teacher(const std::string& key) const {
  for (const Teacher& t : teachers) {
    if (t.key == key) return &t;
  }
  return nullptr;
}

void PlugLibrary::key_note(ChainResult& chain, const PlannedInsert& insert) const {
  if (!insert.key_wanted || insert.key_kind != 2) return;
  KeyWant r;
  r.number = chain.number;
  r.label = chain.label;
  r.plugin = insert.name;
  r.kind = insert.kind;
  r.key_channel = insert.key_channel;
  r.key_any = insert.key_any;
  // The insert's own request must already be the last one in the chain when this is called; with
  // no requests the index would be -1.
  r.request_index = static_cast<std::int64_t>(chain.requests.size()) - 1;
  r.teacher_key = insert.teacher_key;
  // Compared as a whole with the stored report lines, so the wording must match the line's writer
  // exactly, or line_index keeps its -1.
  const std::string text = "plug-in " + insert.name +
                           ", its detector input (a key or both): NOT written, Dyn3 listens to "
                           "the track itself";
  // Searched from the end so that the latest of several equal lines is taken.
  for (std::size_t i = report_pairs.size(); i-- > 0;) {
    if (report_pairs[i].first == chain.label && report_pairs[i].second == text) {
      r.line_index = static_cast<std::int64_t>(i);
      break;
    }
  }
  chain.key_wants.push_back(r);
}

plugid::MakersList makers_of(const PlugTypeList& list) {
  plugid::MakersList makers;
  std::map<std::string, std::size_t> at;
  for (const PlugProduct& p : list) {
    for (const PlugType& t : p.types) {
      if (!t.has_maker_name || t.maker_name.empty()) continue;
      const std::string key = fold_maker(t.maker_name);
      if (key.empty()) continue;  // a maker name of no letter or digit names no maker
      // Maps a folded name to its index in makers, which stays valid while that vector grows and
      // keeps the order first seen.
      const auto [it, fresh] = at.emplace(key, makers.size());
      if (fresh) makers.emplace_back(key, std::vector<std::pair<std::string, std::uint32_t>>());
      auto& codes = makers[it->second].second;
      bool counted = false;
      for (auto& [code, count] : codes) {
        if (code == p.maker) {
          // Counts types, not products: a product with three types under one maker name adds 3 to
          // its code.
          ++count;
          counted = true;
          break;
        }
      }
      if (!counted) codes.emplace_back(p.maker, 1);
    }
  }
  return makers;
}

double PlugLibrary::quarters_at(double seconds) const {
  return tempo ? korrin::quarters_at_or_120(*tempo, seconds) : 2 * seconds;
}

void pair_list_add(PlugLibrary& lib, const std::string& label, const std::string& text,
                   const std::string& grade) {
  lib.report_pairs.emplace_back(label, text);
  // The pair must be appended first, as its grade is filed under the last position.
  if (!grade.empty()) lib.report_grades[lib.report_pairs.size() - 1] = grade;
}

}  // namespace korrin
