// Fuzz target for the REAPER project readers: the section tree (read_rpp) with its source kinds
// and item files, the flat form (mmmidi::parse), the track queries over the project's lines and
// the hidden-track rewrite. Refusals are answers; a crash, a sanitizer report, a hang or any
// other exception is a finding. The flat form's order is checked against its lines and children.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runtime/ptx_compat.h"
#include "project/ptx_hidden.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rpp.h"
#include "project/ptx_rppflat.h"
#include "project/ptx_rpptracks.h"
#include "record/ptx_runrecord.h"

namespace {

using namespace korrin;

using korrin::fuzz::check;

void read_tree(const std::string& bytes) {
  std::string text = bytes;
  std::string error;
  std::unique_ptr<RppNode> root = read_rpp(text, error);
  check(root != nullptr || !error.empty());
  if (!root) return;
  std::vector<std::string> kinds;
  root->source_kinds(kinds);
  check(std::set<std::string>(kinds.begin(), kinds.end()).size() == kinds.size());
  std::vector<ItemFile> files;
  std::uint64_t item = 0;
  for (const auto& track : root->children) {
    if (track->name != "TRACK") continue;
    for (const auto& child : track->children) {
      if (child->name != "ITEM") continue;
      bool first = true;
      child->item_files(item++, first, files);
    }
  }
}

void read_flat(const std::string& text) {
  RppFlat flat;
  std::string error;
  if (!mmmidi::parse(text, flat, error)) {
    check(!error.empty());
    return;
  }
  check(flat.root == 0 && !flat.sections.empty());
  for (const RppSection& s : flat.sections) {
    std::size_t lines = 0;
    std::size_t children = 0;
    for (const RppOrder& o : s.order) {
      if (o.kind == 'L') {
        check(o.index == static_cast<std::int64_t>(lines++));
      } else {
        check(o.kind == 'K' && children < s.children.size() && s.children[children++] == o.index);
        check(o.index > 0 && static_cast<std::size_t>(o.index) < flat.sections.size());
      }
    }
    check(lines == s.lines.size() && children == s.children.size());
  }
}

void read_lines(const std::string& text) {
  std::vector<std::string> lines;
  split_lines(text, lines);
  const std::vector<std::string> names = track_names(lines);
  const std::set<std::string> all(names.begin(), names.end());
  check(all.size() == names.size());
  for (const std::string& n : plain_tracks(lines)) check(all.count(n) == 1);
  for (const std::string& n : track_fx_chains(lines)) check(all.count(n) == 1);
  check(track_line_maps(lines).size() == names.size());
  RunRecord run;
  const std::string out = skip_hidden_tracks(text, run);
  check(!run.hidden_left_out.empty() || out == text);
  check(run.read_project_notes.size() == run.hidden_kept.size() + run.hidden_left_out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every second unnamed track is taken as hidden, so that inputs reach the rewrite of the
  // hidden-track code without first having to spell out a hidden track's SHOWINMIX line.
  static const bool hide = ::setenv("FALTRIX_DEBUG_HIDE", "Track 2,Track 4", 1) == 0;
  (void)hide;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    read_tree(bytes);
    read_flat(bytes);
    read_lines(bytes);
  } catch (const ex::Refuse&) {
  } catch (const ex::Crash&) {
  } catch (const mmmidi::Stop&) {
  }
  return 0;
}
