// Test support: sessions holding MIDI clips.
#include "support/midi_forms.h"

#include "support/session_builder.h"

namespace korrin::testing {

Bytes midi_clip_id(std::uint32_t n) {
  // Eight fixed bytes, n and four fixed bytes make the 16, so ids differ just where n is written.
  return Bytes("\x10\x20\x30\x40\x11\x21\x31\x41", 8) + le32(n) + le32(0x0badf00d);
}

Bytes midi_clip_block(std::string_view record, std::uint32_t chunk_index) {
  return block(0x2633, {block(0x2628, {Bytes(record)}, 5), le32(chunk_index)}, 1);
}

Bytes midi_clip_list(const std::vector<Bytes>& clips) {
  // The count is derived from the list, so callers pass the clip blocks alone.
  std::vector<Bytes> parts = {le32(static_cast<std::uint32_t>(clips.size()))};
  parts.insert(parts.end(), clips.begin(), clips.end());
  return block(0x2634, parts, 1);
}

Bytes midi_placement_block(std::string_view run) {
  return block(0x1056, {block(0x104f, {Bytes(run)}, 10)}, 1);
}

Bytes midi_playlist(std::string_view name, const std::vector<Bytes>& parts) {
  std::uint32_t count = 0;
  // Counts the parts that open with 'Z' and carry type 0x1056 at bytes 7 and 8. Other parts are
  // still written but not counted, so the count can be lower than the number of parts.
  for (const Bytes& p : parts)
    if (p.size() > 9 && p[0] == 'Z' && p.compare(7, 2, le16(0x1056)) == 0) ++count;
  std::vector<Bytes> all = {pt(name) + le32(count)};
  all.insert(all.end(), parts.begin(), parts.end());
  // The explicit length 9 is needed because the literal holds zero bytes; without it the string
  // would end after the first byte.
  all.push_back(Bytes("\x01\0\0\0\0*\0\0\0", 9) + le32(0x7001) + le32(0x0badf00d));
  return block(0x1057, all, 1);
}

Bytes midi_playlists(const std::vector<Bytes>& playlists) {
  std::vector<Bytes> parts = {le32(static_cast<std::uint32_t>(playlists.size()))};
  parts.insert(parts.end(), playlists.begin(), playlists.end());
  return block(0x1058, parts, 1);
}

Bytes midi_chunk_list(const std::vector<Bytes>& chunks) {
  Bytes run = le32(static_cast<std::uint32_t>(chunks.size()));
  for (const Bytes& c : chunks) run += c;
  return block(0x2000, {run}, 1);
}

Bytes midi_session(const std::vector<Bytes>& blocks) { return SessionFile(blocks).stored(); }

}  // namespace korrin::testing
