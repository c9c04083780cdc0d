// Fuzz target of the model's writer: rpp2mm on the bytes as a project, then mm2rpp_core on the
// model it writes. Besides crashes and hangs it checks the model's promise: every project that
// rpp2mm accepts comes back from the model byte for byte, and a model is never taken for a
// project. In the Pro Tools blocks mode the Pro Tools side is left out on the way back, so
// there the model is only read back; a project without Pro Tools blocks gives the same model
// in both modes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"

using namespace korrin;

namespace {
using korrin::fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string model;
  std::string error;
  std::vector<std::string> notes;
  if (rpp2mm(text, model, error, false)) {
    std::string back;
    check(mmtext::mm2rpp_core(model, back, error, notes));
    check(back == text);
    std::string again;
    check(!rpp2mm(model, again, error, false));
    std::string with_mode;
    check(rpp2mm(text, with_mode, error, true));
    check(with_mode == model);
  } else if (rpp2mm(text, model, error, true)) {
    std::string back;
    mmtext::mm2rpp_core(model, back, error, notes);
  }
  return 0;
}
