// Module revconv: item colours. The colour line of an audio, MIDI or video item: the clip's own
// Pro Tools colour, or the tint Pro Tools shows for a clip without one under the session's clip
// colour coding (the colour of its recording on an alternate lane, its track's colour, the row
// its track sits in, or the marker before it), in the Classic or the Dark theme. Also the track
// colour index the track preamble looks up for PEAKCOL, and the dark-theme tints.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ptx_revconv_records.h"
#include "convert/ptx_revconv_items.h"
#include "convert/ptx_revconv_timeline.h"

namespace korrin {

struct RevCounts;
struct RevNotes;

// The colour coding modes of clips.
enum ClipColorCoding : int32_t {
  kCodingNone = 0,
  kCodingTracksMidiChannels = 1,
  kCodingTracksMidiDevices = 2,
  kCodingGroups = 3,
  kCodingTrackType = 4,
  kCodingTrackColor = 5,
  kCodingMarkerLocations = 6,
  kCodingClipListColor = 7,
};

// Where a track's colour index came from.
struct TrackColorIndex {
  int32_t index = 0;  // 0: none
  int source = 0;     // 0 none, 1 the track's stored colour, 2 the colour of the session's coding
};

// The facts one item's colour depends on.
struct ItemColorContext {
  int32_t coding = -1;       // the session's clip colour coding
  bool dark = false;         // clips drawn in the Dark theme
  bool dark_era = false;     // saved by Pro Tools 2020.11 or later
  bool no_clip_colors = false;
  bool no_track_colors = false;
  bool midi_track = false;
  int32_t track_color_index = 0;  // the track's colour index (0 none)
  bool in_track_table = false;    // the track has an entry in the stored track colour table
  uint32_t list_position = 0;     // its position in Pro Tools' track list (0 unknown)
};

namespace revutil {

// "      COLOR %lu R\n"; under --no-clip-colors nothing, and the item is counted.
void write_item_color(std::string& out, uint32_t value, bool no_clip_colors, RevCounts& counts);

// The measured or estimated Dark-theme tint of a palette index (0 for the indexes Pro Tools
// leaves uncoloured); counted as measured or derived.
uint32_t dark_clip_tint(int32_t index, RevCounts& counts);
// Each byte x of a Dark-theme tint as REAPER draws it: (x - 18.9) / 0.275, held to 0..255.
uint32_t tint_to_reaper(uint32_t value);
// The Dark-theme form of a light track tint (stored byte order): measured, else estimated.
uint32_t dark_track_tint(uint32_t value, RevCounts& counts);
// The palette index of the marker zone an item at `seconds` lies in: the zone with the latest
// start not after it (the earlier zone on equal starts); 35 before the first zone.
int32_t marker_color_at(const std::vector<RevMarkerZone>& zones_by_start, double seconds);
int32_t marker_color_at(double seconds);  // the conversion's zones

}  // namespace revutil

namespace revconv {

// The track's colour index: its stored colour under the name, then the other name, then the
// colour of the session's coding under the name, then the other name.
TrackColorIndex track_color_index(const std::map<std::string, int32_t>& stored,
                                  const std::map<std::string, int32_t>& coded, const std::string& name,
                                  const std::string& other);

// The Track Color coding's row tint of a track colour index (51 to 94), 0 when not measured.
uint32_t row_tint(int32_t index);
// The track colour index of the row at Pro Tools track list position q (1 and up) under the two
// MIDI codings.
int32_t row_index(uint32_t q);

// The colour line of an audio item at `position` seconds on lane `lane` (0 the main playlist),
// with the counts raised; the timeline's colour index set and zones are read and filled. The
// statistics are the track's (built before its first item).
void write_audio_item_color(std::string& out, const RevClip& clip, int lane, double position,
                            const RevItemColourStats& stats, const ItemColorContext& context, RevTimeline& timeline,
                            RevCounts& counts, RevNotes& notes);
// The same for an item of a track of the conversion, as the item writer's colour line: the
// context from the conversion state, the track's colour index from the stored track colour
// table (`revrpp::writer().colour_indices`) and then `coded` (the colours the session's coding
// gives tracks), its place in Pro Tools' track list from its view.
void write_item_colour_line(std::string& out, const RevTrack& track, const RevClip& clip, int lane,
                            const RevItemColourStats& stats, const std::map<std::string, int32_t>& coded);
// The colour line of a MIDI item with the colour index `color_index` (-2 none).
void write_midi_item_color(std::string& out, int32_t color_index, const ItemColorContext& context,
                           RevTimeline& timeline, RevCounts& counts, RevNotes& notes);
// The colour line of a video item starting at `position` seconds.
void write_video_item_color(std::string& out, int32_t color_index, double position, const ItemColorContext& context,
                            RevTimeline& timeline, RevCounts& counts, RevNotes& notes);

// The context from the conversion state: coding, theme, era and switches; the track's own facts
// (colour index, table entry, list position) are the caller's.
ItemColorContext item_color_context();

}  // namespace revconv
}  // namespace korrin
