// Module midilib (clip building): the clips request as MidiClip records.
#include "midi/ptx_midilib_build.h"

namespace korrin {

namespace {

// Copies the planned tracks and clips, in request order, into MidiClip records, widening each
// number to a BigInt on the way; range checks are left to the step that receives the records.
BigInt big(std::int64_t v) { return BigInt::from_i64(v); }

std::vector<MidiNote> notes_of(const std::vector<PlannedNote>& planned) {
  std::vector<MidiNote> out;
  out.reserve(planned.size());
  // The list is filled by position, so PlannedNote's order (start, pitch, length, velocity,
  // release velocity) must stay that of MidiNote's fields.
  for (const PlannedNote& n : planned)
    out.push_back({big(n[0]), big(n[1]), big(n[2]), big(n[3]), big(n[4])});
  return out;
}

}  // namespace

namespace midilib {

std::vector<MidiClip> build_clips(const MidiClipsRequest& request) {
  std::vector<MidiClip> out;
  for (const PlannedMidiTrack& track : request.tracks)
    for (const PlannedMidiClip& planned : track.clips) {
      MidiClip clip;
      clip.track_name = track.track_name;
      clip.clip_name = planned.name;
      clip.start = big(planned.start);
      clip.length = big(planned.length);
      clip.offset = big(planned.offset);
      clip.notes = notes_of(planned.notes);
      clip.muted_notes = notes_of(planned.muted_notes);
      for (const PlannedStream& s : planned.streams) {
        MidiStream stream{big(s.kind), big(s.number), {}};
        stream.points.reserve(s.points.size());
        for (const auto& [time, value] : s.points) stream.points.emplace_back(big(time), big(value));
        clip.streams.push_back(std::move(stream));
      }
      for (const auto& [time, bytes] : planned.sysex) clip.sysex.push_back({big(time), bytes});
      clip.muted = planned.muted;
      // The flag decides, not the value: a colour of 0 with colour_set at 1 is passed on as 0, and
      // without the flag the stored colour is ignored.
      clip.colour = planned.colour_set != 0 ? planned.colour : -2;
      out.push_back(std::move(clip));
    }
  return out;
}

}  // namespace midilib
}  // namespace korrin
