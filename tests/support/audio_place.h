// Test support: where a session names an audio file, in one line, for the tests of the volume
// rules on the test machines and on the Windows machine, and the smallest files the probe takes.
#pragma once

#include <string>

#include "runtime/ptx_compat.h"

namespace korrin {
struct AudioProbe;
namespace ac {
class Machine;
}
}  // namespace korrin

namespace korrin::testing {

// The smallest WAV and AIFF the probe takes (48 kHz, 16 bit, mono, one frame), so that the
// place is what a case shows.
Bytes tiny_wav();
Bytes tiny_aiff();
// The place of a probe: volume | mount | folders (joined by '/') | file name | stem | label |
// serial (hex).
std::string place(const AudioProbe& p);
// The place of the mono file on the disk, or the failure ("Refuse: ...") its probe throws.
std::string located(const ac::Machine& machine, const std::string& path);
// The same for the file taken as offline ("1,48000,16,10").
std::string located_offline(const ac::Machine& machine, const std::string& path);

}  // namespace korrin::testing
