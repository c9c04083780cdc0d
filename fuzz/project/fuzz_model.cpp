// Fuzz target of the middle-model readers: mm2rpp_core, the Pro Tools flavor reader, the
// timecode derivation and each pass on the raw lines, at the versions where their rules
// change. Besides crashes and hangs it checks two properties: a project that the freeze and
// peak-colour passes turn into the model's forms comes back from them line for line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "project/ptx_flavor.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_colors.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_freeze.h"
#include "project/ptx_mmtext_groups.h"

using namespace korrin;

namespace {
using Lines = std::vector<std::string>;

using korrin::fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string rpp;
  std::string error;
  Lines notes;
  mmtext::mm2rpp_core(text, rpp, error, notes);
  ProToolsFlavor flavor;
  read_protools_flavor(text, flavor, error);
  read_timecode(text, flavor);

  Lines lines;
  split_lines(text, lines);
  const std::int64_t found = mmtext::find_root_line(lines, true);
  if (found < 0) return 0;
  const std::size_t root = static_cast<std::size_t>(found);

  for (std::int32_t version : {0, 25, 69, 70, 74, 75, 82}) {
    Lines back = lines;
    if (mmtext::drop_no_freeze_blocks(back, root, version, error) &&
        mmtext::freeze_to_rpp(back, root, version, error) &&
        mmtext::peak_colors(back, root, version, false, error))
      mmtext::groups_to_rpp(back, root, error);
  }

  Lines model = lines;
  if (mmtext::freeze_to_model(model, root, error)) {
    Lines back = model;
    check(mmtext::freeze_to_rpp(back, root, 82, error));
    check(back == lines);
    mmtext::mark_no_freeze_blocks(model, root, error);
  }
  // A colour line on a last line without a line end can have no line after it, so it stays in
  // REAPER's form and is refused back: the property holds for texts ending their last line.
  model = lines;
  if (text.back() == '\n' && mmtext::peak_colors(model, root, 82, true, error)) {
    Lines back = model;
    check(mmtext::peak_colors(back, root, 82, false, error));
    check(back == lines);
  }
  model = lines;
  mmtext::nest_group_records(model, root, "\n");
  std::vector<std::uint32_t> values;
  for (const std::string& line : lines) mmtext::read_named_fields(line, "GROUP_FLAGS", values);
  return 0;
}
