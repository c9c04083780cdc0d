// Fuzz target of the notes plan: the whole input as a model text, and its lines as a project's
// lines. Besides crashes and hangs it checks what every plan must hold: each comment 1 to 999
// bytes of well-formed UTF-8 and not ASCII white space alone, the locations named "Project notes" or
// "Project notes K of A" in order, a summary exactly when there is a location, and at most one
// comment per track.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "project/ptx_mmtext.h"
#include "runtime/ptx_compat.h"
#include "tempo/ptx_mmmarkers_notes.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void check(const NotesPlan& plan) {
  const std::size_t a = plan.locations.size();
  for (std::size_t k = 0; k < a; ++k) {
    const auto& [name, comment] = plan.locations[k];
    require(!comment.empty() && comment.size() <= kMostCommentBytes);
    require(compat::utf8_encode(compat::utf8_decode(comment)) == comment);
    require(comment.find_first_not_of(" \t\n\r\v\f\x1c\x1d\x1e\x1f") != std::string::npos);
    require(name == (a == 1 ? std::string("Project notes")
                            : compat::format("Project notes %lu of %lu",
                                             static_cast<std::uint64_t>(k + 1),
                                             static_cast<std::uint64_t>(a))));
  }
  require(plan.summary.empty() == (a == 0));
  std::set<std::string> tracks;
  for (const auto& entry : plan.track_comments) require(tracks.insert(entry.first).second);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NotesPlan plan;
  std::string error;
  if (mmmarkers::plan_notes(text, plan, error)) check(plan);

  std::vector<std::string> lines;
  split_lines(text, lines);
  NotesPlan direct;
  mmmarkers::plan_notes_of_lines(lines, direct);
  check(direct);
  return 0;
}
