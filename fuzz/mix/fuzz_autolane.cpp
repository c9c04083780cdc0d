// Fuzz target of the automation lane run and the mode run, the readers of a session's own
// lane and mode bytes: the whole input as a lane run, and its first seven bytes as a strip's
// mode run. Besides crashes and hangs it checks that a lane read back writes back the same
// bytes when it is empty, that a lane written from what was read reads as written, and that a
// mode accepted is in the table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mix/ptx_autolane.h"
#include "mix/ptx_automodes.h"

using namespace korrin;

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

void lane(const std::string& run) {
  std::int32_t initial = 0;
  std::vector<Breakpoint> points;
  try {
    read_lane(run, "fuzz", initial, points);
  } catch (const ex::Refuse&) {
    return;
  }
  require(run.size() == kEmptyLaneLength + 6 * points.size());
  if (!points.empty()) return;
  // An empty lane takes the breakpoints of a lane of this size and reads them back.
  std::vector<Breakpoint> wanted;
  for (std::size_t i = 0; i < run.size() % 7; ++i)
    wanted.push_back({static_cast<std::int64_t>(i * 48), static_cast<std::int32_t>(run[i])});
  const Bytes written = write_lane(run, initial, wanted);
  std::int32_t back_initial = 0;
  std::vector<Breakpoint> back;
  read_lane(written, "fuzz", back_initial, back);
  require(back_initial == initial && back == wanted);
  require(write_lane(run, initial, {}) == run);
}

void mode(const std::string& bytes) {
  Tree tree;
  Node* run = tree.new_raw(-1, bytes.substr(0, 7));
  Node* modes = tree.new_block(3, 0x102d, {run});
  Node* head = tree.new_block(9, 0x261b, {modes});
  Node* strip = tree.new_block(3, 0x261c, {head});
  try {
    Node* found = setauto::read_automation_mode(*strip, false, "fuzz");
    require(found == run && found->data[1] >= 0 && found->data[1] <= 5 &&
            (found->data[2] == 0 || found->data[2] == 1));
  } catch (const ex::Refuse&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lane(bytes);
  mode(bytes);
  return 0;
}
