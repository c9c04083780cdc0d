// Fuzz target for the middle model's value forms and layout pieces read from a text: the
// value pass in both directions, regions, item lanes and <LANES blocks, and plug-in state
// lines. Refusals are answers; a crash, a sanitizer report, a hang or any exception is a
// finding. A text the value pass takes into the model must come back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_layout.h"
#include "project/ptx_mmtext_states.h"
#include "project/ptx_mmtext_values.h"

namespace {

using namespace korrin;

using korrin::fuzz::check;

void value_pass(const std::vector<std::string>& lines, std::int32_t version) {
  std::string error;
  std::vector<std::string> model = lines;
  if (mmtext::convert_values(model, 0, 82, true, error)) {
    std::vector<std::string> back = model;
    check(mmtext::convert_values(back, 0, 82, false, error));
    check(back == lines);
  } else {
    check(!error.empty());
  }
  // The same text read as a model of another version.
  std::vector<std::string> as_model = lines;
  if (!mmtext::convert_values(as_model, 0, version, false, error)) check(!error.empty());
}

void layout_pieces(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& l : lines) words.push_back(mmtext::first_word(l));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string first, second, error;
    if (words[i] == "REGION" && mmtext::split_region(lines[i], first, second, error)) {
      check(mmtext::join_region(first, second) == lines[i]);
    }
    // The pair's first line is taken as a region's start whatever its key.
    if (i + 1 < lines.size() && words[i] == "MARKER") {
      const std::string region = mmtext::join_region(lines[i], lines[i + 1]);
      if (!region.empty() && mmtext::split_region(region, first, second, error))
        check(first == lines[i] && second == lines[i + 1]);
    }
    if (words[i] != "<TRACK" && words[i] != "<LANES") continue;
    const std::int64_t last = mmtext::block_end(lines, i, lines.size());
    if (last < 0) continue;
    const mmtext::Child block{i, static_cast<std::size_t>(last), words[i]};
    if (words[i] == "<TRACK") {
      std::vector<mmtext::Child> kids;
      if (!mmtext::children(lines, i, block.last, kids)) continue;
      std::vector<std::int32_t> lanes;
      const std::uint32_t count = mmtext::item_lanes(lines, words, kids, lanes);
      check(count <= 1024 && lanes.size() == kids.size());
      for (std::int32_t lane : lanes) check(lane >= -1 && (lane < 0 || std::uint32_t(lane) < count));
    } else {
      std::vector<mmtext::Child> items;
      std::vector<std::string> flavors, names;
      std::string error;
      if (!mmtext::read_lanes(lines, words, block, items, flavors, error, 82, &names))
        check(!error.empty());
    }
  }
}

void state_lines(const std::vector<std::string>& lines) {
  // The lines without their line ends, as the state reader gets them.
  std::vector<std::string> bare;
  for (const std::string& l : lines) bare.push_back(l.substr(0, l.size() - mmtext::line_end(l).size()));
  for (bool vst3 : {false, true}) {
    std::string state, error;
    if (!mmtext::read_state_lines(vst3, bare, state, error)) {
      check(!error.empty());
      continue;
    }
    std::vector<std::string> again;
    mmtext::write_state_lines(vst3, state, again);
    check(again == bare);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  mmtext::lines_of(text, lines);
  const std::int32_t version = size > 0 ? data[0] % 90 : 0;
  value_pass(lines, version);
  layout_pieces(lines);
  state_lines(lines);
  return 0;
}
