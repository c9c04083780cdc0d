/*
 * Keeps the session decoders behind one replaceable record: `bound` hands out a shared instance
 * that starts as `built`, which lays the real decoders over `stand_ins`.
 */
#include "convert/ptx_revdecoders.h"

#include "decode/ptx_ptxread_tempo.h"
#include "decode/ptx_ptxread_video.h"

namespace korrin::revdecoders {

Decoders stand_ins() {
  Decoders d;
  d.read_saved_by = [](const uint8_t*, uint64_t, SavedByText&) {};
  d.read_tempo_map = [](const uint8_t*, uint64_t) { return std::vector<TempoEvent>{}; };
  d.read_media_files = [](const uint8_t*, uint64_t, MediaFiles&) {};
  return d;
}

// The decoders built so far replace their stand-ins.
Decoders built() {
  Decoders d = stand_ins();
  d.read_saved_by = [](const uint8_t* bytes, uint64_t length, SavedByText& out) {
    ptxread::read_saved_by(bytes, length, out);
  };
  d.read_media_files = [](const uint8_t* bytes, uint64_t length, MediaFiles& out) {
    ptxread::read_media_files(bytes, length, out);
  };
  d.read_tempo_map = [](const uint8_t* bytes, uint64_t length) {
    ptxread::TempoMap map;
    ptxread::read_tempo_map(bytes, length, map);
    return map;
  };
  return d;
}

Decoders& bound() {
  // Initialised on the first call only, so a decoder assigned through the returned reference stays
  // in use until reassigned.
  static Decoders decoders = built();
  return decoders;
}

}  // namespace korrin::revdecoders
