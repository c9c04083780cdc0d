// Fuzz target: the session loader on any stored bytes. Every answer is one of the loader's
// codes; a refused header leaves nothing; a loaded file whose blocks hold together leaves plain
// bytes that scramble back to the input, one whose blocks break leaves the session as read past
// the break (longer or shorter by the bytes lost or gained, every lost part inside it); each
// leaves audio files numbered from 0 and a rate that agrees with the answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "decode/ptx_sessionsource.h"
#include "fuzz_support.h"
#include "session/ptx_ptxtree.h"

namespace {

using korrin::SessionSource;
using korrin::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  SessionSource s;
  const int code = s.load_bytes(in, 48000);
  check(code <= 0 && code >= -5 && code != -3);  // the version is always the known one here
  if (code == -1 || code == -2) {
    check(s.length() == 0 && s.audio_files().empty() && s.session_rate() == 0);
    return 0;
  }
  const korrin::SessionDamage& damage = s.damage();
  if (!damage.found()) {
    check(s.length() == size);
    const std::string plain(s.bytes().begin(), s.bytes().end());
    korrin::Bytes again;
    std::string reason;
    check(korrin::ptxtree::scramble(plain, again, reason) && again == in);
  } else {
    int64_t moved = 0;
    for (const korrin::SessionBreak& b : damage.breaks) {
      check(b.file_at <= size);
      if (b.kind == korrin::SessionBreak::Kind::Missing) moved += static_cast<int64_t>(b.bytes);
      if (b.kind == korrin::SessionBreak::Kind::Extra) moved -= static_cast<int64_t>(b.bytes);
      for (const korrin::LostPart& part : b.lost) {
        check(part.from <= part.to);
        if (b.kind != korrin::SessionBreak::Kind::EndMissing) check(part.to <= s.length());
      }
    }
    check(static_cast<int64_t>(s.length()) == static_cast<int64_t>(size) + moved);
    check(std::string_view(reinterpret_cast<const char*>(s.bytes().data()), 20) == in.substr(0, 20));
  }
  if (code == -4) {
    check(s.audio_files().empty() && s.session_rate() == 0);
    return 0;
  }
  const int64_t rate = s.session_rate();
  check(code == -5 ? rate > 0 && (rate < 44100 || rate > 192000) : rate == 0 || (rate >= 44100 && rate <= 192000));
  for (size_t i = 0; i < s.audio_files().size(); ++i) {
    check(s.audio_files()[i].index == i);
    check(s.audio_files()[i].name.size() < size);
  }
  check(s.regions().empty() && s.tracks().empty() && s.midi_tracks().empty());
  return 0;
}
