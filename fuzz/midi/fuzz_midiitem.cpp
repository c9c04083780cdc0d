// Fuzz target of the MIDI item reader: the input as the lines of one item (its SOURCE and event
// blocks among them) inside a project's track, read into a planned clip and planned onto a
// track. Any text must give a clip or an item left out: no item stops the plan. Besides crashes
// and hangs it checks what a read clip must hold: a length of at least one tick, every note
// list sorted, the muted notes among the notes, each controller stream ascending with one value
// a tick, the sysex messages sorted; that everything lies where the clip step takes it (events
// from tick 0 to below 2^40, the window's start below 2^40 - 10^12, MIDI's ranges of keys,
// velocities and values, sysex messages inside the window and of at most 65535 bytes); and that
// track planning keeps every clip.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "midi/ptx_mmmidi.h"
#include "midi/ptx_mmmidi_item.h"
#include "midi/ptx_mmmidi_track.h"
#include "project/ptx_rppflat.h"
#include "tempo/ptx_mmtempo.h"

using namespace korrin;

namespace {
using korrin::fuzz::check;

void check_clip(const mmmidi::MidiClipPlan& clip) {
  check(clip.length >= 1);
  check(std::is_sorted(clip.notes.begin(), clip.notes.end()));
  check(std::is_sorted(clip.muted_notes.begin(), clip.muted_notes.end()));
  for (const mmmidi::MidiNote& n : clip.muted_notes)
    check(std::binary_search(clip.notes.begin(), clip.notes.end(), n));
  for (const mmmidi::ControllerStream& s : clip.controllers) {
    check(!s.events.empty());
    for (std::size_t i = 1; i < s.events.size(); ++i)
      check(s.events[i - 1].first < s.events[i].first);
  }
  check(std::is_sorted(clip.sysex.begin(), clip.sysex.end()));
  // What the clip step takes: it refuses the clip, and with it every MIDI track, otherwise.
  constexpr std::int64_t chunk_end = std::int64_t{1} << 40;
  check(clip.offset >= 0 && clip.offset < chunk_end - 1000000000000);
  for (const mmmidi::MidiNote& n : clip.notes) {
    check(n.start >= 0 && n.start < chunk_end);
    check(n.duration >= 1 && n.duration < chunk_end);
    check(n.key >= 0 && n.key <= 127 && n.velocity >= 1 && n.velocity <= 127);
    check(n.release >= 0 && n.release <= 127);
  }
  for (const mmmidi::ControllerStream& s : clip.controllers) {
    check(s.number >= 0 && s.number <= 127);
    for (const auto& [tick, value] : s.events) {
      check(tick >= 0 && tick < chunk_end);
      check(s.kind == 1 ? value >= -8192 && value <= 8191 : value >= 0 && value <= 127);
    }
  }
  for (const mmmidi::SysexEvent& x : clip.sysex) {
    check(x.tick >= 0 && x.tick < clip.offset + clip.length);
    check(!x.bytes.empty() && x.bytes.size() <= 65535);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string project = "<REAPER_PROJECT 0.1 \"7.0\" 1\n<TRACK\n<ITEM\n" + input + "\n>\n>\n>\n";
  RppFlat flat;
  std::string error;
  if (!mmmidi::parse(project, flat, error)) return 0;
  const RppSection* item = nullptr;
  for (const RppSection& s : flat.sections)
    if (s.name == "ITEM") {
      item = &s;
      break;
    }
  if (item == nullptr) return 0;
  const RppSection* source = nullptr;
  for (std::int64_t c : item->children)
    if (c >= 0 && static_cast<std::size_t>(c) < flat.sections.size() &&
        flat.sections[static_cast<std::size_t>(c)].name == "SOURCE") {
      source = &flat.sections[static_cast<std::size_t>(c)];
      break;
    }
  if (source == nullptr) return 0;
  TempoPlan tempo;
  mmmidi::MidiPlan plan;
  mmmidi::MidiTrackFacts facts;
  facts.track_number = 1;
  facts.name = "T";
  facts.label = "track 1 'T'";
  try {
    // Twice, so that track planning sees two clips of one source overlapping.
    for (std::uint64_t i = 0; i < 2; ++i)
      mmmidi::read_item(flat.sections, plan, tempo, facts.clips, {}, *item, *source, "item", "",
                        i);
  } catch (const mmmidi::Omit&) {
  } catch (const mmmidi::Stop&) {
    check(false);
  }
  for (const mmmidi::MidiClipPlan& clip : facts.clips) check_clip(clip);
  if (facts.clips.empty()) return 0;
  mmmidi::NameSets names;
  try {
    mmmidi::plan_track(plan, facts, names, nullptr, 1.0, 0);
  } catch (const mmmidi::Stop&) {
    return 0;
  }
  std::size_t kept = 0;
  for (const mmmidi::MidiTrackPlan& track : plan.tracks) {
    kept += track.clips.size();
    for (const mmmidi::MidiClipPlan& clip : track.clips) check(clip.length >= 1);
  }
  check(kept == facts.clips.size());
  return 0;
}
