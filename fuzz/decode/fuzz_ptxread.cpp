// Fuzz target: the reverse converter's session decoders on plain session bytes (the XOR layer
// removed): the model walk, track rows and names, strip rows, views and colours, and the
// settings records, each on a buffer of exactly the input's size so that a read past it is a
// finding. What must hold of any input:
//   - the walk gives up only on 64 bytes or fewer or a byte-order flag other than 0, and what
//     it keeps places a region: no entry without one, audio track numbers dense from 0;
//   - a form named as not read lies inside the bytes and starts with 'Z';
//   - strip rows lie inside the bytes, one view per row, one value per row;
//   - every name read is no longer than its bound.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
using korrin::fuzz::check;

void model(const uint8_t* b, uint64_t n, ptxread::SessionLists& lists) {
  ptxread::UnreadForm unread;
  const int walked = ptxread::walk_session(b, n, {{"", 0}, {"a.wav", 1}}, lists, &unread);
  check(walked == ((n <= 64 || b[17] != 0) ? 0 : 1));
  if (unread.found()) check(unread.offset < n && b[unread.offset] == 'Z');
  uint16_t previous = 0;
  for (size_t k = 0; k < lists.tracks.size(); ++k) {
    const ptxread::SessionTrack& t = lists.tracks[k];
    check(t.region.index != ptxread::kNoRegion);
    check(k == 0 ? t.index == 0 : (t.index == previous || t.index == previous + 1));
    previous = t.index;
  }
  for (const ptxread::SessionTrack& t : lists.midi_tracks) check(t.region.index != ptxread::kNoRegion);
  for (const ptxread::SessionRegion& r : lists.regions) check(r.name.size() < n);
}

void tracks(const uint8_t* b, uint64_t n, const ptxread::SessionLists& lists) {
  std::vector<ptxread::TrackRow> rows;
  ptxread::UnreadForm unread;
  ptxread::read_track_rows(b, n, rows, &unread);
  for (const ptxread::TrackRow& r : rows) check(!r.name.empty() && r.name.size() <= 200);
  if (unread.found()) check(rows.empty() && unread.offset < n);
  std::map<std::string, int> formats;
  ptxread::read_track_formats(b, n, formats);
  std::vector<std::string> names, known;
  ptxread::read_inactive_row_names(b, n, names);
  for (const ptxread::SessionTrack& t : lists.tracks) known.push_back(t.name);
  ptxread::read_track_names(b, n, known, names);
  check(ptxread::read_master_name(b, n).size() <= 64);

  std::vector<ptxread::StripRow> strips;
  int paired = -1;
  ptxread::read_strip_rows(b, n, strips, &paired);
  check(paired == 0 || paired == 1);
  for (const ptxread::StripRow& s : strips) check(s.start < s.end && s.end <= n && s.name.size() <= 80);
  std::vector<ptxread::TrackView> views;
  ptxread::read_strip_flags(b, n, strips, views);
  check(views.size() == strips.size());
  check(ptxread::strip_values(b, n, strips).size() == strips.size());
  std::vector<ptxread::ColorEntry> colors, other;
  ptxread::read_track_colors(b, n, colors, &other);
  std::vector<std::string> voice_off;
  ptxread::read_voice_off_names(b, n, strips, voice_off);
  std::map<size_t, uint32_t> vca;
  ptxread::read_vca_links(b, n, strips, vca);
  for (const auto& [row, value] : vca) check(row < strips.size());

  // Mix records with faders at a few places inside the bytes.
  std::vector<korrin::ptxread::TrackMix> mixes(3);
  for (size_t k = 0; k < mixes.size(); ++k) {
    mixes[k].name = k < names.size() ? names[k] : "Audio 1";
    mixes[k].found = 1;
    mixes[k].fader_offset = n * (k + 1) / 4;
  }
  std::map<std::string, size_t> aliases;
  ptxread::read_audio_tracks(b, n, mixes, aliases);
  ptxread::read_strip_track_links(b, n, mixes, aliases);
  for (const auto& [name, at] : aliases) check(at < mixes.size());
  std::map<std::string, std::string> names_252c;
  ptxread::read_strip_252c_names(b, n, mixes, names_252c);
}

void settings(const uint8_t* b, uint64_t n) {
  int32_t rate = 0, full_rate = 0, full_start = 0, is_float = 0;
  ptxread::read_timecode_rate(b, n, rate);
  check(rate >= -1 && rate <= 255);
  ptxread::read_timecode(b, n, full_rate, full_start);
  const int32_t bits = ptxread::read_bit_depth(b, n, is_float);
  check(bits >= -1 && bits <= 255 && (is_float == 0 || is_float == 1));
  const int32_t pan = ptxread::read_pan_depth(b, n);
  check(pan >= -1 && pan <= 255);
  const int32_t click = ptxread::read_click_state(b, n);
  check(click >= -1 && click <= 1);
  ptxread::read_record_format(b, n);
  ptxread::SavedBy saved;
  ptxread::read_saved_by(b, n, saved);
  check(saved.text.size() <= 64 && saved.version.size() <= 64);
  ptxread::read_clip_color_mode(b, n);
  ptxread::read_track_color_mode(b, n);
  std::vector<ptxread::Entry2004> entries;
  ptxread::read_2004_entries(b, n, entries);
  for (const ptxread::Entry2004& e : entries) check(e.name.size() <= 199);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  ptxread::SessionLists lists;
  model(b, size, lists);
  tracks(b, size, lists);
  settings(b, size);
  korrin::ptxread::invalid_color_count = 0;
  return 0;
}
