// Module ptxread, track rows and track names: the rows of the session's track list (0x2519 with
// its 0x251A rows, in the three row layouts Pro Tools and faltrix write), the channel formats,
// the inactive rows, the track names table the mix records are keyed by, the filter of names
// that look like files or folders, the links between audio track entries (0x1014) and mixer
// strips (0x261C), the names after a strip's 0x252C block, the master strip's name, the tracks
// whose voice is off and the VCA strips' links.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_sessionrepair.h"

namespace korrin::ptxread {

// What a damaged file lost inside a list block, in the offsets of the session as read: the
// entries kept in their place with an empty body, and the runs of lost bytes whose entries are
// not known (how many rows such a run held is not told by the run itself).
struct ListLoss {
  std::vector<uint64_t> empty_entries;                  // in offset order
  std::vector<std::pair<uint64_t, uint64_t>> runs;      // [from, to), in offset order
  bool whole = false;  // the block's body, or the block, was lost whole
  // A run of top-level blocks of unknown content was lost: a block not found may lie in it.
  bool top_unknown = false;
  bool empty() const { return empty_entries.empty() && runs.empty() && !whole; }
};

// The losses of a damaged session inside the blocks of `parent_id`.
ListLoss list_loss(const SessionDamage& damage, uint16_t parent_id);

struct TrackRow {
  std::string name;
  uint32_t type = 0;  // 11: a row the strip pairing and the colours leave out
  uint32_t w = 0;     // the byte after the name
  uint8_t flag = 0;
  uint64_t id = 0;  // 0 when the row has none
};

// The session's list of its tracks by id (0x2107 with one 0x210B entry per track, in the track
// list's order): each track's name, kind (as its row's type) and id. Empty unless the entries it
// counts stand back to back and each name reads.
std::vector<TrackRow> read_track_id_list(const uint8_t* bytes, uint64_t length);

// The rows of the first track list. A row is the name and 72 bytes (faltrix), 62 (Pro Tools
// 2019 to 2021, 12.8's RegionTest) or 61 (Pro Tools HD 12.8); the name is as long as the row
// holds it. A row of another size, or an empty name, empties the list and, with `unread`, names
// the row.
// With `loss` (what a damaged file lost inside the track list), a row the file lost is a row in
// its place: the list holds its rows twice and names each in its head (name and id), so a lost
// row takes its name, type and id from the copies that agree with every row read, and a run of
// lost bytes holds as many rows as those copies hold there. Where no copy proves them, a row kept
// empty stays a row of no name in its place, and `in_place` (when given) is set to false when a
// run of unknown rows leaves the places of the rows after it unknown (else true). A list whose
// body was lost whole, or that is not found where a run of unknown blocks was lost, takes its rows
// from the session's list of its tracks by id.
// `restored`, when given, is told per loss (by where its row or run begins) the names of the
// rows of the first copy it held, read again from the other copies (none: it held rows of the
// second copy only, which the first holds whole).
void read_track_rows(const uint8_t* bytes, uint64_t length, std::vector<TrackRow>& rows,
                     UnreadForm* unread = nullptr, const ListLoss* loss = nullptr,
                     bool* in_place = nullptr, std::map<uint64_t, std::vector<std::string>>* restored = nullptr);

// Track name -> channel format number (the stored value + 1); emptied, then filled from the
// first 0x2519 whose whole entry list reads.
void read_track_formats(const uint8_t* bytes, uint64_t length, std::map<std::string, int>& formats);

// The names of rows (name + 72 bytes) whose byte after the row's end is 0: inactive tracks.
void read_inactive_row_names(const uint8_t* bytes, uint64_t length, std::vector<std::string>& names);

// The track names table, started at the first stored name that is a known track name or the
// name of a row of the session's track list; `names` is replaced when a table is found and left
// as it was otherwise. A known track name is taken even when it looks like a file or folder
// ("Verse/Pre Strings").
// `rows`: the track list's rows when the caller read them (else they are read here).
void read_track_names(const uint8_t* bytes, uint64_t length, const std::vector<std::string>& known,
                      std::vector<std::string>& names, const std::vector<TrackRow>* rows = nullptr);

bool is_file_like_name(const std::string& name);

// Audio track entry name -> position of the mix record of the strip holding the entry's key.
void read_audio_tracks(const uint8_t* bytes, uint64_t length, const std::vector<TrackMix>& mixes,
                       std::map<std::string, size_t>& track_aliases);
// The same from the strips' 0x200B track number lists.
void read_strip_track_links(const uint8_t* bytes, uint64_t length,
                            const std::vector<TrackMix>& mixes,
                            std::map<std::string, size_t>& track_aliases);
// Mix record name -> the name after the first 0x252C block of its strip.
void read_strip_252c_names(const uint8_t* bytes, uint64_t length,
                           const std::vector<TrackMix>& mixes,
                           std::map<std::string, std::string>& names);
// The master strip's name; empty when none passes.
std::string read_master_name(const uint8_t* bytes, uint64_t length);
// Track and strip names of the strips whose first 0x200B follows a 16-bit 0: voice off.
void read_voice_off_names(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                          std::vector<std::string>& names);
// Strip row position -> the u32 of the last 0x2514 block inside that VCA strip.
void read_vca_links(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                    std::map<size_t, uint32_t>& links);

}  // namespace korrin::ptxread
