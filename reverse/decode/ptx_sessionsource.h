// Module sessionsource: the session file as the reverse converter loads it: the file's header
// check, its XOR layer removed (the session tree's own unscramble), the session rate and the audio
// files named in its top-level blocks, the plain bytes every decoder reads, and the version byte.
// The loader is lenient: a file whose blocks break is read past the break where the blocks after
// it can be placed again (sessionrepair), and a truncated file keeps what precedes its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/ptx_sessionrepair.h"

namespace korrin {

// The furthest end of any block in the plain bytes: for every offset where a block starts (a 'Z'
// whose third byte is 0) with a size that is not 0, its end (start + 7 + size) when it lies
// within the bytes; 0 when there is none.
uint64_t furthest_block_end(const uint8_t* bytes, uint64_t length);

class SessionSource {
 public:
  // One audio file the session names: its number (from 0, in the session's order), its name and
  // its length in samples as stored.
  struct AudioFile {
    uint16_t index = 0;
    std::string name;
    int64_t length = 0;
  };
  // A note of a MIDI region in the loader's own lists.
  struct Note {
    uint64_t position = 0;
    uint64_t length = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
  };
  // A region in the loader's own lists (the decoders' fallback when their walk gives up).
  struct Region {
    uint16_t index = 0;
    std::string name;
    int64_t start = 0;
    int64_t offset = 0;
    int64_t length = 0;
    std::string file_name;
    uint16_t file_index = 0;
    int64_t file_position = 0;
    int64_t file_length = 0;
    std::vector<Note> notes;
  };
  // A track entry in the loader's own lists: one region placed on one track.
  struct Track {
    std::string name;
    uint16_t index = 0;
    uint8_t playlist = 0;
    Region region;
  };

  // The answers of `load`.
  static constexpr int kLoaded = 0;
  static constexpr int kNotSession = -1;
  static constexpr int kNoVersion = -2;
  static constexpr int kUnknownVersion = -3;
  static constexpr int kUnreadable = -4;
  static constexpr int kRateRefused = -5;
  // The session rates that load (both included).
  static constexpr int64_t kLowestRate = 44100;
  static constexpr int64_t kHighestRate = 192000;

  // Lets `load` accept a version byte it does not know. Process-wide; once set it stays set.
  static bool allow_unknown_version;
  // The version byte the loader reports: 12, the version of the sessions it reads (every session
  // it knows was saved by Pro Tools 12.8.3 or later). For tests: another value makes `load`
  // answer -3 unless allow_unknown_version is set.
  static uint8_t reported_version;
  // For tests: told the path and target rate of every `load`.
  static std::function<void(const std::string& path, int64_t target_rate)> load_observer;

  // Loads the session at `path` for the target rate: 0 loaded; -1 not a session (not a regular
  // file, a header that is not one, or plain bytes that hold no block of a session's layout:
  // none after the header, or a pointer block naming no block while the top-level blocks stop
  // within the first page and no block ends at the file's end, as a key that is not the file's
  // leaves them); -2 no readable version marker (an XOR type it does not know); -3 a version it
  // does not know; -4 and below: decoded but not readable (-5: a session rate outside
  // 44100..192000, the rate kept). A session whose blocks break further on (bytes lost, doubled
  // or overwritten, or the file cut short) loads, read as far as it goes; `damage` names the
  // breaks, and the driver warns about them.
  int load(const std::string& path, int64_t target_rate);
  // As `load`, on the stored bytes of a session file (the file read whole).
  int load_bytes(std::string_view stored, int64_t target_rate);
  // The header check and the XOR layer alone, for diagnostics: true when it left bytes.
  bool unxor(const std::string& path);

  // The plain session bytes: the file's, or for a file whose blocks break the session as read
  // past the break (its blocks at the offsets the session gives them, so that the length may
  // differ from the file's).
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const SessionDamage& damage() const { return damage_; }
  // Names `bytes` bytes at the session offset `at` as no longer holding what the session stored,
  // where a decoder proves them damaged although the blocks around them read (an overwrite that
  // left every block's length whole): `part` is what is lost with them. The breaks stay in the
  // file's order.
  void note_unreadable(uint64_t at, uint64_t bytes, LostPart part);
  uint64_t length() const { return bytes_.size(); }
  int64_t session_rate() const { return rate_; }                // 0 or less: unknown
  uint8_t version() const { return version_; }
  const std::vector<AudioFile>& audio_files() const { return files_; }
  const std::vector<Region>& regions() const { return regions_; }
  const std::vector<Track>& tracks() const { return tracks_; }
  const std::vector<Track>& midi_tracks() const { return midi_tracks_; }

 private:
  // The header check and the layer: 0, or -1 / -2 as `load` answers; bytes_ holds the plain
  // bytes. The owner of the stored bytes, when given, is emptied once they are unscrambled.
  int unscramble(std::string_view stored, std::string* owner);
  // The rest of a load after the layer: the version, the byte order and the top-level walk.
  int finish(int head);
  void clear();

  std::vector<uint8_t> bytes_;
  SessionDamage damage_;
  int64_t rate_ = 0;
  uint8_t version_ = 0;
  std::vector<AudioFile> files_;
  std::vector<Region> regions_;
  std::vector<Track> tracks_;
  std::vector<Track> midi_tracks_;
};

}  // namespace korrin
