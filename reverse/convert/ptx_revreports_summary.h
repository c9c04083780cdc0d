// Module revreports (console summary): the block of console lines printed after a project is
// written, what was read and written and every place where the project differs from what Pro
// Tools plays, each line printed only when its condition holds. Every text goes through
// `revutil::say`; session names reach it as arguments, never as the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_facts.h"

namespace korrin::revreports {

// The whole summary, in order: head, MIDI, mixer, sends and plug-ins; tempo, clips, options,
// colours and pan law; groups, master faders, track states and ARA; stand-ins, timing, video,
// strips, playlists, fades and the plug-in tally. Sets the counters the summary itself derives
// (`midi_events_muted` reduced by the muted notes' events, `even_trim_tracks`).
void print_summary(RevState& s, const RevOptions& o, const ReportFacts& f);

// The sections one by one, in the order print_summary calls them.
void summary_head(RevState& s, const RevOptions& o, const ReportFacts& f);
void summary_timing(RevState& s, const RevOptions& o, const ReportFacts& f);
void summary_tracks(RevState& s, const RevOptions& o, const ReportFacts& f);
void summary_tally(RevState& s, const RevOptions& o, const ReportFacts& f);

// The bar of each meter event: 1 + the whole bars before it under the meters in force.
std::vector<std::uint32_t> meter_bars(const std::vector<MeterEvent>& meters);
// The number of outcomes written with their settings (status 0).
std::uint32_t count_plugins_with_settings(const std::vector<PluginOutcome>& outcomes);
// What follows a plug-in's name in a list of plug-ins: three blanks and, in brackets, the Pro
// Tools codes the name stands for ("   [NiInNiO5]"); empty for a plug-in shown under its codes.
std::string codes_after(const RevNotes& notes, const std::string& name);

// A list of up to `limit` names as " \"a\", \"b\"", then ", ..." when there are more (no
// limit when `limit` is 0).
std::string quoted_list(const std::vector<std::string>& names, std::size_t limit);

// The name-list forms the summary's sections share.
namespace summary_lists {

// A count as the summary prints it ("%d" of the unsigned counter).
inline int I(std::uint32_t v) { return static_cast<int>(v); }
inline int I(std::size_t v) { return static_cast<int>(v); }

// The comma list: one "%s %s" per name ("" before the first, "," before the others), then "\n".
template <class Names>
void comma_list(const Names& names) {
  bool first = true;
  for (const std::string& n : names) {
    revutil::say("%s %s", first ? "" : ",", revutil::line_safe_text(n).c_str());
    first = false;
  }
  revutil::say("\n");
}

// The comma list in its "%s %s (%d)" form over a name-to-count map.
template <class Counts>
void comma_counts(const Counts& m) {
  bool first = true;
  for (const auto& [name, count] : m) {
    revutil::say("%s %s (%d)", first ? "" : ",", revutil::line_safe_text(name).c_str(), I(count));
    first = false;
  }
  revutil::say("\n");
}

// The sum of a name-to-count map's counts.
template <class Counts>
std::uint32_t sum(const Counts& m) {
  std::uint32_t total = 0;
  for (const auto& kv : m) total += kv.second;
  return total;
}

}  // namespace summary_lists
}  // namespace korrin::revreports
