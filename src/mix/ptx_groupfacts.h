// Module groupfacts: what the group and VCA planning knows of each REAPER track and of the
// master, read from the middle model's REAPER text.
//
// REAPER links tracks into up to 64 track groups, per link kind (volume lead, volume follow,
// mute lead, ... VCA lead, VCA follow), through a track's GROUP_FLAGS (groups 1 to 32) and
// GROUP_FLAGS_HIGH (groups 33 to 64) lines, and the master through MASTER_GROUP_FLAGS and
// MASTER_GROUP_FLAGS_HIGH. Beside the links, a track's fader gain, solo and mute are read, and
// whether it is a VCA lead that holds nothing else (no item, plug-in, receive, other envelope or
// folder content), the only kind of lead a Pro Tools VCA master can stand for. Pure; the read
// sits behind a one-entry cache keyed on the model text, as several elements of a pass ask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::mmgroups {

// Link kinds: the position of a value in a GROUP_FLAGS line. Even kinds of a pair lead, odd
// kinds follow.
inline constexpr std::size_t kVolumeLead = 0;
inline constexpr std::size_t kVcaLead = 20;
inline constexpr std::size_t kVcaFollow = 21;
// Kinds from here on (media or razor edits, say) are not planned.
inline constexpr std::size_t kFirstLaterKind = 22;

// One project track, in track order.
struct TrackGroupFacts {
  std::string name;              // as track_names gives it
  std::string label;             // "track N " + the repr of the name
  bool has_group_flags = false;  // a GROUP_FLAGS or GROUP_FLAGS_HIGH line
  // One entry per link kind: bit g of entry k set means link kind k in REAPER track group g+1.
  std::vector<std::uint64_t> group_bits;
  double volume = 1.0;  // VOLPAN's first value
  bool soloed = false;
  bool muted = false;
  bool vca_lead_holds_nothing = false;
  bool volume_envelope_active = false;  // an active VOLENV2 with at least one point
  // Why a value of the track was not read (the first that is not a number), else empty: the
  // value keeps its default (links that are not read: none), and the group planning leaves the
  // track out of its groups when they need the value.
  std::string unread;
};

struct GroupFacts {
  std::vector<TrackGroupFacts> tracks;
  std::vector<std::uint64_t> master_group_bits;  // empty without either master line
  // Why the master's links were not read (a value that is not a number), else empty.
  std::string master_unread;
  // Empty unless the facts could not be had at all; the planning then plans nothing.
  std::string error;
};

// The link list of a low and a high line's values (either may be none): entry k is low value k
// masked to its 32 bits, OR high value k shifted left by 32; the list is as long as the longer
// line. Every text must read as a finite number (truncated toward zero); the first that does
// not is copied to bad and the result is false, the list left as it was.
bool parse_number_tokens(const std::vector<std::string>* low, const std::vector<std::string>* high,
                         std::vector<std::uint64_t>& out, std::string& bad);

// The facts of the model. False only when the model does not render (the error text then holds
// the renderer's message and the facts are empty); a value that is not a number costs that
// value, named in its track's TrackGroupFacts::unread (the master's in master_unread).
bool track_group_facts(std::string_view model, GroupFacts& out, std::string& error);
// The same through the cache: an equal model text gives a copy of the last result; a false
// result is not kept.
bool track_group_facts_cached(std::string_view model, GroupFacts& out, std::string& error);

}  // namespace korrin::mmgroups
