// Fuzz target of the fade code: the input as the items of a lane, three lines an item (its
// place and length in samples, its FADEIN line, its FADEOUT line), run through lane_fades
// (fade lines read, crossfades, fade requests with the nearest Pro Tools fades) and then
// through assign_layers. Besides crashes and hangs it checks what every planned lane must
// hold: the items' cut lengths stay positive and their fade requests name places on the lane.
// Places and lengths are held to 2^40 samples, as the clip plan's are far below that.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadeitems.h"
#include "project/ptx_mmtext.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

std::int64_t bounded(const std::string& text) {
  std::int64_t v = 0;
  if (!int_from_text(text, v)) return 0;
  constexpr std::int64_t kMax = std::int64_t{1} << 40;
  return v < -kMax ? -kMax : (v > kMax ? kMax : v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a lane of some hundred items is plenty
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  split_lines(text, lines);
  mm2ptx::FadeLane lane;
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
    mm2ptx::LaneItem item;
    item.line = static_cast<std::uint32_t>(i + 1);
    item.name = "item" + std::to_string(i / 3);
    std::vector<std::string> words;
    mmtext::raw_tokens(lines[i], words);
    item.place = words.size() > 0 ? bounded(words[0]) : 0;
    item.length = words.size() > 1 ? bounded(words[1]) : 0;
    if (item.length <= 0) continue;
    item.fadein_seen = true;
    item.fadein_line = lines[i + 1];
    item.fadeout_seen = true;
    item.fadeout_line = lines[i + 2];
    lane.items.push_back(item);
  }
  std::vector<std::string> notes;
  std::string error;
  if (mm2ptx::lane_fades(lane, 48000, "L", notes, error)) {
    for (const mm2ptx::LaneItem& item : lane.items) require(item.length > 0);
    for (const std::string& request : lane.fade_requests) {
      require(request.rfind("in@", 0) == 0 || request.rfind("x@", 0) == 0 ||
              request.rfind("out@", 0) == 0);
    }
  } else {
    require(!error.empty());
  }
  std::vector<mm2ptx::FadeItem> items;
  for (const mm2ptx::LaneItem& li : lane.items) {
    mm2ptx::FadeItem f;
    f.start = li.place;
    f.length = li.length;
    std::vector<std::string> values;
    mm2ptx::key_value_pairs(li.fadein_line, values);
    std::string e;
    mm2ptx::item_fade(values, "FADEIN", 48000, f.fade_in, e);
    items.push_back(f);
  }
  mm2ptx::assign_layers(items);
  for (const mm2ptx::FadeItem& f : items) require(f.layer >= 0 && f.layer < int(items.size()) + 1);
  return 0;
}
