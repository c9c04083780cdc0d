/*
 * Supplies tiny audio files and turns a probe's answer into one comparable string. located and
 * located_offline run the probe inside failure_of and answer either the line made by place or the
 * failure's text, so a test compares strings in both cases.
 */
#include "support/audio_place.h"

#include <cstdint>
#include <vector>

#include "media/ptx_audioprobe.h"
#include "support/failure.h"

namespace korrin::testing {

namespace {
const std::vector<std::int32_t> kMono = {1};
}

Bytes tiny_wav() {
  return "RIFF" + compat::pack_u32_le(40) + "WAVE" + "fmt " + compat::pack_u32_le(16) +
         compat::unhex("0100010080bb0000007701000200" "1000") + "data" + compat::pack_u32_le(2) +
         Bytes(2, '\0');
}

// The FORM size 48 is 4 for AIFF, 26 for COMM and 18 for SSND, whose 10 bytes are an 8-byte head
// and one 16-bit frame.
Bytes tiny_aiff() {
  return "FORM" + compat::unhex("00000030") + "AIFF" + "COMM" + compat::unhex("00000012") +
         compat::unhex("000100000001001040" "0eac44000000000000") + "SSND" +
         compat::unhex("0000000a") + Bytes(10, '\0');
}

std::string place(const AudioProbe& p) {
  return p.volume + " | " + p.mount + " | " + compat::join(p.folders, "/") + " | " + p.file_name +
         " | " + p.stem + " | " + p.label + " | " + compat::hex(p.serial);
}

std::string located(const ac::Machine& machine, const std::string& path) {
  std::string out;
  const std::string f = failure_of([&] { out = place(probe_audio_file(machine, path, kMono)); });
  return f == "no failure" ? out : f;
}

std::string located_offline(const ac::Machine& machine, const std::string& path) {
  std::string out;
  const std::string f =
      failure_of([&] { out = place(parse_offline_spec(machine, path, "1,48000,16,10", kMono)); });
  return f == "no failure" ? out : f;
}

}  // namespace korrin::testing
