// Module rpptracks: small read-only queries over a REAPER project's lines that many planners
// and elements share: the track names used in notes and to match plans to tracks, the tracks
// without processing, the tracks with plug-in chains, and each track's own lines by keyword.
//
// The lines are the project's (usually the REAPER text rendered from the middle model, cut by
// split_lines). Tracks are numbered by the order of their opening lines; lines are credited to
// the latest track by their section depth alone.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korrin {

// One name per track, in project order: the NAME of the track (or "Track N"), without control
// bytes and 4-byte characters, a leading '-' and every '=' made '_', made unique with ".2",
// ".3", ...; an entry of track_name_overrides replaces the track's name.
std::vector<std::string> track_names(const std::vector<std::string>& lines);
// The names of the tracks holding no plug-in, no MIDI source, no receive and no folder start.
std::set<std::string> plain_tracks(const std::vector<std::string>& lines);
// The names of the tracks whose own FX chain holds a plug-in.
std::set<std::string> track_fx_chains(const std::vector<std::string>& lines);
// Per track in order: its own lines by keyword (the first line of a keyword wins), each with
// the tokens after the keyword.
std::vector<std::map<std::string, std::vector<std::string>>> track_line_maps(
    const std::vector<std::string>& lines);

// Process-wide: names that the clips element gives some tracks, keyed by the track's 0-based
// number. Created empty at first use; entries are set by the clips element and read by
// track_names, never removed.
std::map<std::uint64_t, std::string>& track_name_overrides();

}  // namespace korrin
