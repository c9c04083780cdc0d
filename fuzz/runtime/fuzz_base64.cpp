// Fuzz target for the base64 decoders and the zlib decompressor: plug-in states and Melodyne
// data come from outside, so any bytes must give bytes or one of the module's error texts.
//
// The first byte picks nothing: every input goes through all decoders. The lenient and the
// checked lenient decoding must agree; a decoded stream that inflates must compress and
// inflate back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "runtime/ptx_compat.h"

using namespace korrin;

namespace {
using korrin::fuzz::check;

// The bytes inflated, or empty with a flag when zlib answered with its error texts.
bool inflate(std::string_view bytes, Bytes& out) {
  try {
    out = compat::zlib_decompress(bytes);
    return true;
  } catch (const ex::Crash& e) {
    check(e.message.rfind("zlib.error: Error", 0) == 0);
    return false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  Bytes lenient;
  bool lenient_ok = true;
  try {
    lenient = compat::base64_decode(text);
  } catch (const ex::Crash& e) {
    lenient_ok = false;
    check(e.message.rfind("binascii.Error: ", 0) == 0);
  }

  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  Bytes checked;
  std::string message;
  bool checked_ok = compat::base64_decode_checked(text, false, checked, message);
  if (ascii) {
    check(checked_ok == lenient_ok);
    if (checked_ok) check(checked == lenient);
  }
  Bytes strict;
  if (compat::base64_decode_checked(text, true, strict, message)) check(ascii && strict == lenient);

  Bytes raw;
  if (inflate(text, raw)) {
    Bytes again;
    check(inflate(compat::zlib_compress(raw), again) && again == raw);
  }
  if (lenient_ok) inflate(lenient, raw);
  return 0;
}
