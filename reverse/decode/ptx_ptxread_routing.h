// Module ptxread, strip routing: for every audio and instrument strip its name, input path, main
// output and sends (each with its level, bus path and automation lanes), and the grouping of a
// strip's control runs (0x260A) into their 0x260C groups, with the strip's control state, which
// the lane reader shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

// The control runs of a range: those inside a 0x260C group (each group's runs in file order,
// groups in file order) and the loose ones. Every run is the offset of its block's 'Z'.
struct RunGroups {
  std::vector<uint64_t> loose;
  std::vector<std::vector<uint64_t>> groups;
  bool grouped = false;  // some group holds more than one run
};

// Groups the control runs of [start, end) (the end clipped to the bytes). With a budget, each
// byte looked at spends one step and the search stops when it is spent.
void collect_260c_ranges(const uint8_t* bytes, uint64_t length, uint64_t start, uint64_t end,
                         RunGroups& out, WorkBudget* budget = nullptr);

// 0, 1 or 2: the strip's control state (1 marks a strip whose pan runs are a stereo pair).
int strip_control_state(const uint8_t* bytes, uint64_t length, uint64_t start, uint64_t end,
                        WorkBudget* budget = nullptr);

// Appends one record per audio (0x261B) and instrument (0x2621) strip with a valid name. Path
// ids count only when one of `paths` (the session's I/O paths, read by the caller) has them. A
// strip whose stored name is empty is named after its strip row's track name. `rows`: the
// session's strip rows when the caller has them (read here otherwise).
void read_strip_routing(const uint8_t* bytes, uint64_t length, const std::vector<IoPath>& paths,
                        std::vector<StripRouting>& out, const std::vector<StripRow>* rows = nullptr);

}  // namespace korrin::ptxread
