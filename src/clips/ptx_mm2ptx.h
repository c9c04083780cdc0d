// Module mm2ptx: the clips element's planning rules that decide, before any track is written,
// what a new audio track is called and how wide it is, and the resolution of an item's file.
//
// A Pro Tools session keeps no two tracks of one name, stores names in the 16-bit range only,
// and hands track names to outside tools where a leading '-' or an '=' would be read as an
// option; session_track_names makes every project track's name one the session keeps and notes
// each change. A Pro Tools track is one width, while a REAPER track mixes mono and stereo
// items: track_width gives a track the width of its first item and leaves out, with the reason,
// every item of another known width. Both change the clips element's plan records in place and
// touch no session.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"

namespace korrin::mm2ptx {

// One project track as the clips element plans it (the fields these rules use).
struct TrackPlan {
  std::uint8_t has_name = 0;
  Bytes name;  // UTF-8
};

// One audio item of a track as the clips element plans it (the fields these rules use).
struct ItemPlan {
  std::string refusal;  // empty while the item is still to be written
  bool muted = false;
  std::string file;           // the file text as the project writes it
  bool two_channel = false;   // the item counts as two channels whatever its file holds
  std::int64_t position = 0;  // samples at the session rate
  std::int64_t length = 0;
  std::uint8_t width_refused = 0;
};

// The path of an item's file: with a media folder, that folder joined with the text's base
// name; else the text when it is absolute (a drive and a separator, two backslashes, or '/'
// under a '/'-rooted project folder); else without its leading "./" parts, joined to the
// project folder.
std::string resolve_item_path(std::string_view file, const ClipOpts& opts);
// resolve_item_path, then the path the conversion's path table (seeded from --map) gives for it.
std::string resolve_item_path_mapped(std::string_view file, const ClipOpts& opts);

// Gives every track a name the session keeps, in order: without control characters and
// characters beyond the 16-bit range, "Track N" for a track without one, no leading '-' and no
// '=', and unique (".2", ".3", ... appended). Each change appends a note, filed as written
// differently.
void session_track_names(std::vector<TrackPlan>& tracks, std::vector<std::string>& notes);

// The track's one width: the channel count of its first item (by position, the longer first,
// muted items only where they overlap no other), 0 when no item decides it. Every item still to
// be written whose known count differs gets its refusal text and its width-refusal flag. The
// channel counts are by resolved (and mapped) file path; a path not listed counts 0, unknown.
std::uint32_t track_width(std::vector<ItemPlan>& items,
                          const std::map<std::string, std::uint32_t>& channel_counts,
                          const ClipOpts& opts);

// The clips element's summary line of the pass record's counts ("Clips: 2 track(s), ...").
std::string clips_summary(const ClipResult& result);

// Counts a wide-track plan into the pass record's tracks, clips, runs, muted clips and fades
// (sign 1), or takes it out again (sign -1) for a plan that is not made, rewriting the
// summary line among the notes when it stands there.
void count_wide_plan(const WideTrack& plan, int sign, ClipResult& result,
                     std::vector<std::string>& notes);

}  // namespace korrin::mm2ptx
