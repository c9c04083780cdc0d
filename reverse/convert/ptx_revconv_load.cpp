// Module revconv: loading and validating the session.
//
// The session is loaded at 48000 Hz first (again with unknown versions allowed when the loader
// does not know the version, and again at the session's own rate), then refused when it is of
// the older format, missing, empty, unreadable or of a rate outside 44100 to 192000 Hz, each
// with its own console text; a truncated or damaged file (read past its break by the loader) is
// warned about, naming the break and what was lost there, and the conversion goes on unless
// nothing of its tracks could be read. The loaded session fixes the time base every later stage reads.
#include "convert/ptx_revconv_load.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/ptx_revbuild.h"
#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "convert/ptx_revconv_damage.h"
#include "convert/ptx_revconv_media.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_tempo.h"
#include "convert/ptx_revdecoders.h"
#include "decode/ptx_ptxread_midi.h"
#include "decode/ptx_ptxread_model.h"
#include "decode/ptx_ptxread_scan.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "decode/ptx_ptxread_video.h"
#include "decode/ptx_sessionsource.h"
#include "platform/new_files.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revutil_levels.h"
#include "platform/files.h"


namespace korrin::revconv {

namespace {


constexpr const char* kNoSuchFileProgress =
    "\n  No such file:\n    %s\n\n  Not converted: session file not found (moved, renamed or "
    "deleted, or on a drive that is not connected).\n";
constexpr const char* kNoSuchFile =
    "\n  No such file:\n    %s\n\n  If the name has spaces, put it in quotes:\n    morvent \"My "
    "Song.ptx\"\n";
// A path that names something the loader never reads, or a file it may not read: each says so,
// and none is a session to send to support.
constexpr const char* kFolder =
    "\n  Could not read: %s\n  Reason: it is a FOLDER, not a session file. Give the .ptx file\n"
    "          inside it (the session folder holds it beside \"Audio Files\").\n";
constexpr const char* kFolderProgress = "\n  Not converted: the path names a folder, not a session file.\n";
constexpr const char* kNotRegular =
    "\n  Could not read: %s\n  Reason: it is not a regular file (a pipe, a device or a socket), so\n"
    "          it holds no session to read.\n";
constexpr const char* kNotRegularProgress =
    "\n  Not converted: the path names no regular file (a pipe, a device or a socket).\n";
constexpr const char* kNoPermission =
    "\n  Could not read: %s\n  Reason: NO PERMISSION to read this file (or a folder above it).\n"
    "          Give your user the right to read it, or copy it somewhere\n"
    "          you may read it, and convert it again.\n";
constexpr const char* kNoPermissionProgress = "\n  Not converted: no permission to read the session file.\n";
constexpr const char* kCannotOpen = "\n  Could not read: %s\n  Reason: the file cannot be opened (%s).\n";
constexpr const char* kCannotOpenProgress = "\n  Not converted: the session file cannot be opened (%s).\n";
constexpr const char* kOlder =
    "\n  Could not convert: %s\n  Reason: OLDER Pro Tools session format (Pro Tools 5 to 9, .pts "
    "or\n          .ptf). Only .ptx sessions (Pro Tools 10 and later) convert.\n          An older "
    "session is refused rather than converted partly,\n          because a partial mix would look "
    "finished.\n\n  To convert it: open the session in Pro Tools 10 or later, use\n  File > Save "
    "As to save it as a .ptx, and convert that file.\n";
constexpr const char* kOlderProgress =
    "\n  Not converted: older Pro Tools session format (.pts or .ptf). Save as a .ptx from Pro "
    "Tools 10 or later, then convert that file.\n";
constexpr const char* kRate =
    "\n  Could not read: %s\n  Reason: session rate %lld Hz is outside the supported range\n      "
    "    (44100 to 192000 Hz).\n\n  The file is sound; only its rate is not handled. Re-save "
    "the\n  session from Pro Tools at a supported rate, or send this text\n  to request %lld "
    "Hz.\n";
constexpr const char* kRateProgress =
    "\n  Not converted: session rate %lld Hz is outside the supported range (44100 to 192000 "
    "Hz).\n";
constexpr const char* kEmpty =
    "\n  Could not read: %s\n  Reason: EMPTY file (0 bytes), with no session in it to convert.\n "
    "         If the session folder has a \"Session File Backups\"\n          folder, the newest "
    ".ptx in it may convert.\n";
constexpr const char* kEmptyProgress =
    "\n  Not converted: empty session file (0 bytes), with no session to convert.\n";
// The loader's own code stays out of the console: the reason says it, and the problem record
// (the progress run's problem line) keeps it.
constexpr const char* kCouldNotRead = "\n  Could not read: %s\n  Reason: %s.\n";
constexpr const char* kNotSessionProgress = "\n  Not converted: %s.\n";
constexpr const char* kNotSessionSend = "\n  If Pro Tools opens this file, send this text and the file to %s.\n";
constexpr const char* kDecrypted = "  Decryption: OK (%llu bytes)\n";
constexpr const char* kVersionByte = "  Version byte: %d\n";
constexpr const char* kHeaderText = "  Header text: %s\n";
constexpr const char* kDecryptFailed = "  Decryption: FAILED\n";
constexpr const char* kUnreadableProgress =
    "\n  Not converted: %s. quorvel will offer to send this as a problem report.\n";
constexpr const char* kUnreadableSend = "\n  Please send this text and the .ptx file to %s.\n";
constexpr const char* kReasonNoVersion = "no readable version marker";
constexpr const char* kReasonNotSession = "not a Pro Tools session (contents could not be decoded as one)";
constexpr const char* kReasonUnknownVersion = "saved by a Pro Tools version quorvel cannot read yet";
constexpr const char* kReasonUnreadable = "decoded, but contents could not be read";
constexpr const char* kProblemKind = "unreadable";
constexpr size_t kProblemDetailMost = 199;

constexpr int64_t kFirstRate = 48000;
constexpr int64_t kLowestRate = SessionSource::kLowestRate;
constexpr int64_t kHighestRate = SessionSource::kHighestRate;
constexpr int kNotSession = SessionSource::kNotSession;
constexpr int kNoVersion = SessionSource::kNoVersion;
constexpr int kUnknownVersion = SessionSource::kUnknownVersion;

constexpr size_t kOlderHead = 19;
constexpr uint8_t kOlderMagic = 3;
constexpr size_t kOlderTypeAt = 18;
constexpr uint8_t kOlderType = 1;

constexpr size_t kHeaderTextWindow = 4096;
constexpr size_t kHeaderTextMost = 40;
constexpr char kHeaderTextMark[] = "ProTools";

constexpr uint8_t kBlockMagic = 0x5a;
constexpr uint16_t kMixer = 0x2624;  // the list of the mixer's strips
constexpr uint16_t kTrackList = 0x2519;  // the track list: its head, then its rows twice
constexpr uint16_t kClipList = 0x262A;
constexpr uint16_t kClipEntry = 0x2629;
constexpr uint64_t kClipNameLength = 18;  // the u32 length of a clip's name, from its entry's 'Z'
constexpr uint64_t kMostStrips = 4096;  // more than a session holds: a count above it is no count
// The tempo record's bytes, followed by the tempo as a 64-bit float.
constexpr uint8_t kTempoMark[24] = {0x14, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
                                    0xa5, 0xd4, 0xe8, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr size_t kTempoShortMark = 20;
constexpr size_t kTempoAt = 24;
constexpr double kLowestFoundTempo = 20;
constexpr double kHighestFoundTempo = 400;
constexpr double kDefaultTempo = 120;

bool ends_with(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Older format: the extension of Pro Tools 5 to 9, or the header those versions write.
bool older_format(const std::string& path) {
  const std::string lower = lowered(path);
  if (lower.size() > 4 && (ends_with(lower, ".ptf") || ends_with(lower, ".pts"))) return true;
  // Only a regular file is read: a pipe or a device is never opened.
  std::string head;
  return sysutil::readable_file(path) == sysutil::FileKind::Readable &&
         sysutil::read_head(path, kOlderHead, head) && head.size() == kOlderHead &&
         static_cast<uint8_t>(head[0]) == kOlderMagic &&
         static_cast<uint8_t>(head[kOlderTypeAt]) == kOlderType;
}

// A regular file holding no byte at all.
bool empty_file(const std::string& path) {
  std::string head;
  return sysutil::readable_file(path) == sysutil::FileKind::Readable && sysutil::read_head(path, 1, head) &&
         head.empty();
}

const char* reason_of(int code) {
  switch (code) {
    case kNoVersion: return kReasonNoVersion;
    case kNotSession: return kReasonNotSession;
    case kUnknownVersion: return kReasonUnknownVersion;
    default: return kReasonUnreadable;
  }
}

// What a second session object's unscramble alone shows of the file.
void say_decryption(const std::string& path) {
  SessionSource plain;
  if (!plain.unxor(path)) {
    revutil::say("%s", kDecryptFailed);
    return;
  }
  const std::vector<uint8_t>& b = plain.bytes();
  revutil::say(kDecrypted, static_cast<unsigned long long>(b.size()));
  revutil::say(kVersionByte, static_cast<int>(plain.version()));
  const size_t window = std::min<size_t>(b.size(), kHeaderTextWindow);
  const size_t mark = sizeof kHeaderTextMark - 1;
  for (size_t k = 0; k + mark < window; ++k) {
    if (std::memcmp(b.data() + k, kHeaderTextMark, mark) != 0) continue;
    std::string text;
    for (size_t i = k; i < b.size() && text.size() < kHeaderTextMost && b[i] >= 0x20 && b[i] <= 0x7e; ++i)
      text += static_cast<char>(b[i]);
    revutil::say(kHeaderText, text.c_str());
    break;
  }
}

// The refusal of a load that failed; always ends the conversion.
void refuse_failed_load(const std::string& path, const SessionSource& session, int code, bool progress) {
  const int64_t rate = session.session_rate();
  if (rate > 0 && (rate < kLowestRate || rate > kHighestRate)) {
    const long long r = static_cast<long long>(rate);
    revutil::say(kRate, path.c_str(), r, r);
    if (progress) revutil::say(kRateProgress, r);
    return;
  }
  if (empty_file(path)) {
    revutil::say(kEmpty, path.c_str());
    if (progress) revutil::say("%s", kEmptyProgress);
    return;
  }
  const char* reason = reason_of(code);
  revutil::say(kCouldNotRead, path.c_str(), reason);
  if (code == kNotSession) {
    if (progress) {
      revutil::say(kNotSessionProgress, reason);
    } else {
      revutil::say(kNotSessionSend, revutil::support_address());
    }
    return;
  }
  say_decryption(path);
  if (progress) {
    revutil::say(kUnreadableProgress, reason);
  } else {
    revutil::say(kUnreadableSend, revutil::support_address());
  }
  std::string detail = std::string(reason) + " (code " + std::to_string(code) + ")";
  if (detail.size() > kProblemDetailMost) detail.resize(kProblemDetailMost);
  revutil::record_problem(kProblemKind, detail);
}

// What the path names when it is no file the loader reads: nothing there (nor where a link
// there points), a file this user may not read or that does not open for another cause, a
// folder, a pipe, a device or another kind of entry. Each is said with its own text; false then.
// Only a regular file is ever opened here, without waiting.
bool say_unreadable_path(const std::string& path, bool progress) {
  switch (sysutil::readable_file(path)) {
    case sysutil::FileKind::Readable:
      return true;
    case sysutil::FileKind::CannotOpen: {
      const int error = platform::open_error(path);
      if (error == ENOENT || error == ENOTDIR) {
        revutil::say(progress ? kNoSuchFileProgress : kNoSuchFile, path.c_str());
      } else if (error == EACCES || error == EPERM) {
        revutil::say(kNoPermission, path.c_str());
        if (progress) revutil::say("%s", kNoPermissionProgress);
      } else {
        const std::string why = error != 0 ? std::strerror(error) : "it could not be opened";
        revutil::say(kCannotOpen, path.c_str(), why.c_str());
        if (progress) revutil::say(kCannotOpenProgress, why.c_str());
      }
      return false;
    }
    case sysutil::FileKind::Folder:
      revutil::say(kFolder, path.c_str());
      if (progress) revutil::say("%s", kFolderProgress);
      return false;
    case sysutil::FileKind::Device:
    case sysutil::FileKind::Pipe:
    case sysutil::FileKind::Other:
      break;
  }
  revutil::say(kNotRegular, path.c_str());
  if (progress) revutil::say("%s", kNotRegularProgress);
  return false;
}

// The number formed by the digits right after the text's first '.'; 0 without them.
int64_t minor_version(const std::string& text) {
  const size_t dot = text.find('.');
  int64_t minor = 0;
  if (dot == std::string::npos) return 0;
  for (size_t i = dot + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    minor = std::min<int64_t>(minor * 10 + (text[i] - '0'), INT32_MAX);
  return minor;
}

void read_saved_by(RevState& s, const uint8_t* bytes, uint64_t length, int pt_theme) {
  s.saved_by = revdecoders::SavedByText{};
  s.saved_by.year = -1;
  revdecoders::bound().read_saved_by(bytes, length, s.saved_by);
  const std::string& text = s.saved_by.text;
  const int32_t year = s.saved_by.year;
  s.dark_era = text.empty() || year > 2020 || (year == 2020 && minor_version(text) > 10);
  s.pt_theme = pt_theme;
  s.clip_palette = pt_theme == 2 || (s.dark_era && pt_theme != 1) ? ClipPalette::Dark : ClipPalette::Classic;
}

// The tempo: the option's, else the one stored beside the tempo record, else the single event
// of a one-event map, else 120. The map itself is kept only with two events or more.
// False, with the refusal said, when the session's tempo map holds an event no time can be
// taken from (a tempo that is not finite or not above 0 BPM): every later position would be
// wrong or not a number.
bool fix_tempo(RevState& s, const RevOptions& options, const uint8_t* bytes, uint64_t length) {
  std::vector<revdecoders::TempoEvent> map = revdecoders::bound().read_tempo_map(bytes, length);
  if (size_t bad = 0; !tempo_map_usable(map, bad)) {
    revutil::say("\n  Not converted: %s\n",
                 tempo_map_refusal(map, bad, ptxread::saved_by_text(s.saved_by)).c_str());
    return false;
  }
  double tempo = kDefaultTempo;
  if (options.tempo > 0) {
    tempo = options.tempo;
  } else if (const TempoFound found = search_tempo(bytes, length); found.found) {
    tempo = found.bpm;
  } else if (map.size() == 1) {
    // A session with one tempo stores it as its map's only event; without it every position
    // would be timed at 120 BPM.
    tempo = map[0].tempo;
  }
  // The maps as decoded, for the tempo envelope and the project head.
  s.tempo_maps.events = map;
  ptxread::read_meter_map(bytes, length, s.tempo_maps.meters);
  if (map.size() == 1) map.clear();
  s.tempo = tempo;
  s.position_tempo = tempo;
  // The project writers time tick positions through the same time base.
  revutil::TimeBase& base = revutil::time_base();
  base = revutil::TimeBase{};
  base.rate = s.session_rate_hz;
  base.tempo = tempo;
  for (const revdecoders::TempoEvent& e : map) base.tempo_map.emplace_back(e.position, e.tempo);
  s.tempo_map = std::move(map);
  return true;
}

}  // namespace

ChainCheck check_chain(const uint8_t* bytes, uint64_t length) {
  ChainCheck out;
  const auto size_at = [&](uint64_t p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[p + 3 + static_cast<uint64_t>(i)];
    return v;
  };
  // A block starts at a 'Z' whose third byte is 0; its size is the u32 at +3.
  const auto starts = [&](uint64_t p) { return p + 7 <= length && bytes[p] == kBlockMagic && bytes[p + 2] == 0; };
  out.furthest_end = furthest_block_end(bytes, length);
  uint64_t first = length;
  for (uint64_t p = 0; p + 9 < length; ++p) {
    if (starts(p)) {
      first = p;
      break;
    }
  }
  uint64_t p = first;
  while (p < length && starts(p)) {
    const uint32_t size = size_at(p);
    if (size == 0 || size > length - p - 7) break;
    p += 7 + size;
  }
  out.chain_position = first == length ? 0 : p;
  return out;
}

TempoFound search_tempo(const uint8_t* bytes, uint64_t length) {
  TempoFound out;
  for (const size_t mark : {sizeof kTempoMark, kTempoShortMark}) {
    for (uint64_t k = 0; k + kTempoAt + 8 <= length; ++k) {
      const void* at = std::memchr(bytes + k, kTempoMark[0], length - kTempoAt - 8 - k + 1);
      if (!at) break;
      k = static_cast<uint64_t>(static_cast<const uint8_t*>(at) - bytes);
      if (std::memcmp(bytes + k, kTempoMark, mark) != 0) continue;
      double bpm = 0;
      std::memcpy(&bpm, bytes + k + kTempoAt, sizeof bpm);
      if (bpm > kLowestFoundTempo && bpm < kHighestFoundTempo) return {true, bpm, k};
    }
  }
  return out;
}

namespace {

// A strip of a damaged mixer that no place ties to its track is tied by its own name where that
// name is the name of exactly one of the session's tracks (its track rows and the tracks its
// playlists name) and no other strip bears it: a track not renamed since its strip was made.
void tie_strips_by_name(RevState& s) {
  std::set<std::string> tracks;
  for (const ptxread::TrackRow& row : s.reading.track_rows) tracks.insert(row.name);
  for (const ptxread::SessionTrack& t : s.lists.tracks) tracks.insert(t.name);
  for (const ptxread::SessionTrack& t : s.lists.midi_tracks) tracks.insert(t.name);
  const auto named = [](const ptxread::StripRow& row) -> const std::string& {
    return row.track_name.empty() ? row.name : row.track_name;
  };
  std::map<std::string, int> tied, own;
  for (const ptxread::StripRow& row : s.reading.strip_rows) {
    if (row.untied && !row.own_name.empty()) ++own[row.own_name];
    if (!row.untied && !named(row).empty()) ++tied[named(row)];
  }
  for (ptxread::StripRow& row : s.reading.strip_rows) {
    if (!row.untied || row.own_name.empty() || !tracks.count(row.own_name)) continue;
    if (tied[row.own_name] != 0 || own[row.own_name] != 1) continue;
    row.name = row.track_name = row.own_name;
    row.untied = 0;
    ++tied[row.own_name];
  }
  // Two strips that name one track: neither is proven to be its strip.
  for (ptxread::StripRow& row : s.reading.strip_rows) {
    if (row.untied || named(row).empty() || tied[named(row)] < 2) continue;
    row.untied = 1;
    row.own_name = row.name.empty() ? named(row) : row.name;
    row.name.clear();
    row.track_name.clear();
  }
}

// The bytes next to a strip the mixer lost whole (or a run of lost bytes among the strips) where
// the file lost or gained bytes may be the lost strip's as well as those of the strip read there,
// a strip read across the break being made of both: the strips right before and after such a loss are not proven to hold their
// own settings. They keep their places in the track order.
void untie_beside_losses(RevState& s, const SessionDamage& damage) {
  std::vector<ptxread::StripRow>& rows = s.reading.strip_rows;
  const auto untie = [](ptxread::StripRow& row) {
    if (row.untied || row.kind == 0) return;
    row.order_name = row.track_name.empty() ? row.name : row.track_name;
    row.own_name = row.name;
    row.name.clear();
    row.track_name.clear();
    row.untied = 1;
  };
  for (const SessionBreak& b : damage.breaks) {
    // Bytes overwritten in place leave every strip where it was: only a loss or a gain of bytes
    // joins the pieces of two strips.
    if (b.kind != SessionBreak::Kind::Missing && b.kind != SessionBreak::Kind::Extra) continue;
    // A strip of this break whose body alone was lost stands beside the loss in its own place,
    // its settings already lost with it.
    const auto body_lost = [&](uint64_t start) {
      return std::any_of(b.lost.begin(), b.lost.end(), [&](const LostPart& p) {
        return p.body_only && p.parent_id == kMixer && p.from == start + 9;
      });
    };
    for (const LostPart& part : b.lost) {
      if (part.parent_id != kMixer || part.body_only || part.to <= part.from) continue;
      const auto after = std::lower_bound(rows.begin(), rows.end(), part.from,
                                          [](const ptxread::StripRow& r, uint64_t at) { return r.start < at; });
      for (auto it = after; it != rows.begin();) {
        --it;
        if (it->kind == 0 && body_lost(it->start)) break;
        if (it->kind == 0) continue;
        untie(*it);
        break;
      }
      for (auto it = after; it != rows.end(); ++it) {
        if (it->kind == 0 || it->start < part.to) continue;
        untie(*it);
        break;
      }
    }
  }
}

}  // namespace

bool load_session(const RevOptions& options, int& result) {
  RevState& s = state();
  const std::string& path = options.input;
  const bool progress = revutil::console().progress != nullptr;
  progress_step(0, "reading");

  s.session = std::make_unique<SessionSource>();
  SessionSource& session = *s.session;
  int code = session.load(path, kFirstRate);
  if (code == kUnknownVersion) {
    SessionSource::allow_unknown_version = true;
    code = session.load(path, kFirstRate);
  }
  if (code == 0 && session.session_rate() > 0 && session.session_rate() != kFirstRate)
    code = session.load(path, session.session_rate());

  result = 1;
  if (!say_unreadable_path(path, progress)) return false;
  if (older_format(path)) {
    revutil::say(kOlder, path.c_str());
    if (progress) revutil::say("%s", kOlderProgress);
    return false;
  }
  if (code != 0) {
    refuse_failed_load(path, session, code, progress);
    return false;
  }

  const int64_t rate = session.session_rate() > 0 ? session.session_rate() : kFirstRate;
  s.session_rate = rate;
  s.session_rate_hz = static_cast<double>(rate);
  const uint8_t* bytes = session.bytes().data();
  const uint64_t length = session.length();
  // The session model (the regions and the tracks that carry them), before any other decoder.
  // A block that carries tracks, clips, placements or notes in a form the decoders do not read
  // ends the conversion (after the saved-by record, which its text names): a project lacking
  // them would look complete.
  ptxread::UnreadForm unread;
  ptxread::build_model(session, s.lists, &unread);
  // A clip whose name's length is damaged is a clip lost there: the session says so, however
  // the rest of its blocks read.
  for (uint64_t at : s.lists.unreadable_regions) {
    LostPart part;
    part.from = at;
    const uint8_t* b = session.bytes().data();
    const uint64_t size = at + 7 <= session.length()
                              ? (static_cast<uint64_t>(b[at + 3]) | static_cast<uint64_t>(b[at + 4]) << 8 |
                                 static_cast<uint64_t>(b[at + 5]) << 16 | static_cast<uint64_t>(b[at + 6]) << 24)
                              : 0;
    part.to = std::min(session.length(), at + 7 + size);
    part.path = {kClipList};
    part.parent_id = kClipList;
    part.entry_id = kClipEntry;
    part.entries = 1;
    session.note_unreadable(at + kClipNameLength, 4, std::move(part));
  }
  // The track rows, kept for the track order and the view and colour decoders.
  // A row a damaged track list lost keeps its place (and its name, where the list's other copies
  // prove it), so that the strips after it pair with their own rows.
  const ptxread::ListLoss track_list_loss = ptxread::list_loss(session.damage(), kTrackList);
  std::map<uint64_t, std::vector<std::string>> restored_rows;  // per loss, the rows it took
  // In a damaged session a block left unread is named and the rest read all the same.
  if (!unread.found() || session.damage().found())
    ptxread::read_track_rows(bytes, length, s.reading.track_rows, unread.found() ? nullptr : &unread, &track_list_loss,
                             nullptr, &restored_rows);
  if (!unread.found()) {
    std::vector<ptxread::MidiTrackPlacement> placements;
    ptxread::read_midi_track_names(bytes, length, placements, &unread);
  }
  // The video placements and the video tracks' activity, kept for the video tracks' writer.
  if (!unread.found()) {
    std::vector<std::string> names;
    ptxread::read_video_placements(bytes, length, s.extra.video_placements, names, &unread);
  }
  if (!unread.found()) ptxread::read_video_track_names(bytes, length, s.extra.video_played, &unread);
  revdecoders::bound().read_media_files(bytes, length, s.media_files);
  // The media list (--media-list) ends the conversion with 0: nothing else is read or written.
  if (options.media_list) {
    print_media_list(s);
    result = 0;
    return false;
  }

  read_saved_by(s, bytes, length, options.pt_theme);
  const SessionDamage& damage = session.damage();
  // The mixer's strip rows, read once here for every stage and decoder that needs them.
  // The strips a damaged mixer lost keep their places; a mixer the file ends in keeps the
  // places of the strips its count names past the end, so that the strips read pair with their
  // own track rows.
  std::vector<uint64_t> lost_strips = damage.lost_entries(kMixer);
  for (const SessionBreak& b : damage.breaks) {
    if (b.kind != SessionBreak::Kind::EndMissing || b.lost.empty() || b.lost.front().first_id != kMixer ||
        b.file_at + 13 > length)
      continue;
    std::vector<ptxread::StripRow> read;
    ptxread::read_strip_rows(bytes, length, read, nullptr, &lost_strips);
    const uint32_t count = static_cast<uint32_t>(bytes[b.file_at + 9]) | static_cast<uint32_t>(bytes[b.file_at + 10]) << 8 |
                           static_cast<uint32_t>(bytes[b.file_at + 11]) << 16 |
                           static_cast<uint32_t>(bytes[b.file_at + 12]) << 24;
    for (uint64_t k = read.size(); k < std::min<uint64_t>(count, kMostStrips); ++k) lost_strips.push_back(length + k);
  }
  // In a damaged session each strip is tied to its track only where the file proves it.
  ptxread::read_strip_rows(bytes, length, s.reading.strip_rows, &s.reading.strip_rows_paired, &lost_strips,
                           damage.found() ? &s.reading.track_rows : nullptr, damage.found());
  if (damage.found()) {
    tie_strips_by_name(s);
    untie_beside_losses(s, damage);
  }
  // A damaged session is read as far as it goes: the warning names the break and what was lost
  // there (the tracks whose rows or strips it took, by name), and a block the decoders cannot
  // read is left out and named, never blamed on its form.
  s.reading.lost_names = name_losses(damage, restored_rows, s.reading.strip_rows,
                                     track_list_loss.whole && !s.reading.track_rows.empty());
  warn_damage(damage, bytes, length, s.check, &s.reading.lost_names);
  if (unread.found() && !meet_unread_block(unread, damage, s.saved_by, s.notes.damage_not_read)) return false;
  if (!fix_tempo(s, options, bytes, length)) return false;
  if (damage.found() && s.lists.tracks.empty() && s.lists.midi_tracks.empty() && s.reading.strip_rows.empty() &&
      track_entries_lost(damage, bytes, length)) {
    revutil::say("\n  Not converted: %s\n", unreadable_damage_text(damage).c_str());
    return false;
  }
  // The MIDI chunks likewise, for the listing, the controller dump and the MIDI tracks.
  ptxread::read_midi_chunks(bytes, length, s.reading.midi_chunks);
  return true;
}

}  // namespace korrin::revconv
