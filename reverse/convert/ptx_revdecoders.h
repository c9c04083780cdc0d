// Module revdecoders: the session decoders the driver calls while it loads a session, bound
// through one record of functions. The program binds stand-ins that find nothing (each decoder's
// "not found" answer) until the decoders themselves are built; a test binds its own answers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_settings.h"

namespace korrin::revdecoders {

// One tempo event of the session: its tick position (960000 a quarter note) and its tempo (the
// decoder's record).
using TempoEvent = ptxread::TempoPoint;

// The record naming the Pro Tools version that saved the session (the decoder's).
using SavedByText = ptxread::SavedBy;

// Media file name to what the session stores with it (first entry wins).
using MediaFiles = std::map<std::string, std::string>;

// Every decoder takes the plain session bytes and their length first.
struct Decoders {
  // Fills the saved-by record (the caller sets the year to -1 first).
  std::function<void(const uint8_t* bytes, uint64_t length, SavedByText& out)> read_saved_by;
  // The session's tempo events in time order; empty when it has none.
  std::function<std::vector<TempoEvent>(const uint8_t* bytes, uint64_t length)> read_tempo_map;
  // Adds the session's media file entries to the table.
  std::function<void(const uint8_t* bytes, uint64_t length, MediaFiles& out)> read_media_files;
};

// The decoders in use: the session decoders built so far, the stand-ins for the others, unless
// a test bound its own.
Decoders& bound();
// What `bound` starts from.
Decoders built();
// The stand-ins: no saved-by record, no tempo events, no media file entries.
Decoders stand_ins();

}  // namespace korrin::revdecoders
