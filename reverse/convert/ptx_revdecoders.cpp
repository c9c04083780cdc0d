#include "convert/ptx_revdecoders.h"

namespace korrin::revdecoders {

Decoders stand_ins() {
  Decoders d;
  d.read_saved_by = [](const uint8_t*, uint64_t, SavedByText&) {};
  d.read_tempo_map = [](const uint8_t*, uint64_t) { return std::vector<TempoEvent>{}; };
  d.read_media_files = [](const uint8_t*, uint64_t, MediaFiles&) {};
  return d;
}

Decoders& bound() {
  static Decoders decoders = stand_ins();
  return decoders;
}

}  // namespace korrin::revdecoders
