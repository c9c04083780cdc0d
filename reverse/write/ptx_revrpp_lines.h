// Module revrpp (track and item lines): the lookups and line writers the driver calls while it
// writes each track and item: the track's view settings and the values they give the TRACK
// lines (height, solo, solo safe, automation mode), the PLAYOFFS and SHOWINMIX lines, the colour
// record of the track's `<PROTOOLS` sub-block, the channel count, the polarity (IPHASE) from the
// track's Avid Trim inserts, and the base64 text of a SysEx event. Lookups by track name try the
// name first, then the other name; the tables are in `writer()`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "write/ptx_revrpp_records.h"

namespace korrin::revrpp {

// The view under the name, else the other name; null when neither has one.
const ptxread::TrackView* track_view_of(const std::string& name, const std::string& other);
// The height in pixels; 0 without a view or with a negative height.
int track_height_of(const std::string& name, const std::string& other);
// 2 when soloed, else 0.
int solo_of(const std::string& name, const std::string& other);
// 1 when solo safe, else 0.
int solo_safe_of(const std::string& name, const std::string& other);
// REAPER's AUTOMODE of the track's mode: Off, Read and Touch stay, Latch and Touch/Latch give
// latch (4), Write gives 3; the default without a view or with an unknown mode.
int automode_of(const std::string& name, const std::string& other, std::uint8_t fallback);

// "    PLAYOFFS %d 2\n" with the track's playback offset, counted; nothing without an entry.
void write_playoffs(std::string& out, const std::string& name, const std::string& other);
void write_playoffs(std::FILE* file, const std::string& name, const std::string& other);
// Sets the envelopes' ACT number from the track's automation mode, and the first time a track
// key is met writes SHOWINMIX for a track hidden in Pro Tools and counts it for the summary.
void write_showinmix(std::string& out, const std::string& name, const std::string& other);
void write_showinmix(std::FILE* file, const std::string& name, const std::string& other);

// "COLOR index=%d" of the track's palette colour index; -2 when only the other colour form
// knows it; empty when the track has no colour.
std::string color_index_line(const std::string& name, const std::string& other);
// The track's channel count as written, 2 when unknown.
int track_width_of(const std::string& name);

// The track's net polarity (0 or 1) from the polarity switches of its Avid Trim inserts, less
// those the FX chain writes as effects; a track with only one channel flipped gets 0 and, with
// `record`, a polarity split (1 left, 2 right). With `record` the track is counted.
int polarity_of(const std::string& name, const std::string& other, bool record);
// polarity_of with recording on; a result not 0 counts the track.
int polarity_counted(const std::string& name, const std::string& other);

// What the FX chain writer makes of a track's Trims: how many it writes as effects, and how many
// of those flip the left and the right channel.
struct TrimPolarityCounts {
  int total = 0;
  int left = 0;
  int right = 0;
};

// The base64 text of the SysEx bytes 0xF0, the message, 0xF7.
std::string sysex_base64(std::string_view message);

}  // namespace korrin::revrpp
