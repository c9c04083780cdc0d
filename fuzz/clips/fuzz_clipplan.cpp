// Fuzz target of the clip plan reader: the whole input as a model text, and each of its lines
// as a field line and as the two texts of a fade shape group. Besides crashes and hangs it
// checks what every plan must hold: tracks and items numbered by lines of the text, in order,
// and every fade record without a reason one that can be written.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_mmclips.h"
#include "project/ptx_mmtext.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void check_fade(const FadeRecord& record) {
  if (!record.seen || !record.reason.empty()) return;
  require(record.unit == "samples");
  require(record.total_samples > 0 && record.total_samples >= record.pre_samples);
  require(record.kind >= 1 && record.kind <= 3 && record.slope >= 1 && record.slope <= 3);
  require(record.type >= 0 && record.type < 256);
  require(record.value >= -32768 && record.value <= 32767);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  split_lines(text, lines);

  ClipPlan plan;
  std::string error;
  if (mmclips::read_plan_uncached(text, plan, error)) {
    std::uint32_t last = 0;
    for (const PlanTrack& track : plan.tracks) {
      require(track.line > last && track.line <= lines.size());
      last = track.line;
      std::uint32_t item_line = track.line;
      for (const PlanItem& item : track.items) {
        require(item.line > item_line && item.line <= lines.size());
        item_line = item.line;
        require(static_cast<std::size_t>(item.take_count) == item.takes.size());
        check_fade(item.fade_in);
        check_fade(item.fade_out);
      }
    }
    // The cached read gives the same plan.
    ClipPlan cached;
    require(mmclips::read_plan(text, cached, error));
    require(cached.tracks.size() == plan.tracks.size());
  } else {
    require(error == "not a .quorvel");
  }

  std::map<std::string, std::string> fields;
  std::vector<std::string> keys;
  for (const std::string& line : lines) {
    if (mmclips::model_line_map(line, fields, keys)) require(fields.size() == keys.size());
    const std::string first = mmtext::first_word(line);
    std::int32_t type = 0;
    std::int32_t value = 0;
    std::string reason;
    if (mmclips::read_fade_type(first, mmtext::nth_word(line, 1), type, value, reason))
      require(reason.empty() && type >= 0 && type < 256);
    else
      require(!reason.empty());
  }
  return 0;
}
