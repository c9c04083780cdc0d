// Module revdecoders: the session decoders the driver calls while it loads a session, bound
// through one record of functions. The program binds stand-ins that find nothing (each decoder's
// "not found" answer) until the decoders themselves are built; a test binds its own answers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korrin::revdecoders {

// One tempo event of the session: its tick position (960000 a quarter note) and its tempo.
struct TempoEvent {
  double ticks = 0;
  double bpm = 0;
};

// The record naming the Pro Tools version that saved the session: its raw text and version text
// (both empty when the session holds none) and the version's leading number or year (-1 when
// not read).
struct SavedByText {
  std::string text;
  std::string version;
  int32_t year = -1;
};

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

// The decoders in use: the stand-ins unless something else was bound.
Decoders& bound();
// The stand-ins: no saved-by record, no tempo events, no media file entries.
Decoders stand_ins();

}  // namespace korrin::revdecoders
