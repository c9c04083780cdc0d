/*
 * Finds a session's audio files on disk and measures WAV, RF64 and AIFF files by reading their
 * chunk headers. audio_folders picks one path for a name and, when a cache is given, remembers it,
 * so audio_file_found and media_list get the same answer. The readers take an open file at its
 * start, check the 12-byte head and then walk the chunks until one gives the length. The path
 * versions test for a regular file first, then open, measure and close. Failure is a value: 0
 * seconds or -1 frames.
 */
#include "convert/ptx_revreports_media.h"

#include <cstring>

#include "base/ptx_revconsole.h"
#include "platform/native_path.h"
#include "platform/new_files.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin::revutil {

// Only a regular file counts, asked without waiting: a pipe or device in the session's folders
// named like an audio file must not hold the run.
int file_exists(const std::string& path) {
  return sysutil::readable_file(path) == sysutil::FileKind::Readable ? 1 : 0;
}

}  // namespace korrin::revutil

namespace korrin::revreports {

namespace {

constexpr const char* kSiblingFolders[] = {"Rendered Files", "Bounced Files", "Audio Files"};
// A long may hold only 32 bits, with a maximum of 2^31 - 1, so a chunk near 4 GB is passed in
// several seeks.
constexpr long kMaxSkip = 1L << 30;
constexpr std::size_t kSampleCount = 16;

bool opens(const std::string& path) { return revutil::file_exists(path) != 0; }

bool read_exact(std::FILE* f, void* into, std::size_t n) { return std::fread(into, 1, n, f) == n; }

uint32_t le32(const uint8_t* p) {
  // Built byte by byte, so the result does not depend on the host's byte order or on alignment: 80
  // BB 00 00 gives 48000.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Skips forward in steps of at most 2^30 bytes.
bool skip(std::FILE* f, uint64_t n) {
  while (n > 0) {
    const long step = n > static_cast<uint64_t>(kMaxSkip) ? kMaxSkip : static_cast<long>(n);
    if (std::fseek(f, step, SEEK_CUR) != 0) return false;
    n -= static_cast<uint64_t>(step);
  }
  return true;
}

// The seconds of the open WAV file, read from its chunk after the 12-byte head.
double wav_chunk_seconds(std::FILE* f) {
  uint32_t channels = 0, rate = 0, bits = 0;
  uint8_t head[8];
  while (read_exact(f, head, 8)) {
    const uint32_t size = le32(head + 4);
    // Chunks are padded to an even length that the size field does not count: size 5 leaves 6
    // bytes to pass. The sum is 64-bit because size 0xFFFFFFFF plus its pad byte would wrap to 0
    // in 32 bits.
    uint64_t rest = uint64_t(size) + (size & 1u);
    if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
      uint8_t body[16];
      if (!read_exact(f, body, 16)) return 0;
      channels = le16(body + 2);
      rate = le32(body + 4);
      bits = le16(body + 14);
      // Leaves just the unread part of the chunk to skip: a format chunk of 18 bytes leaves 2.
      rest -= 16;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (rate == 0 || channels == 0 || bits < 8) return 0;
      // With 16 bits, 2 channels and a rate of 48000, 192000 bytes give 192000 / (2 * 2) / 48000 =
      // 1 second.
      return static_cast<double>(size) / (static_cast<double>(bits / 8) * channels) / rate;
    }
    if (!skip(f, rest)) return 0;
  }
  return 0;
}

int64_t wav_frames(std::FILE* f, bool rf64) {
  uint64_t ds64_data = 0;
  uint32_t block_align = 0;
  uint8_t head[8];
  while (read_exact(f, head, 8)) {
    const uint32_t size = le32(head + 4);
    uint64_t rest = uint64_t(size) + (size & 1u);
    if (std::memcmp(head, "ds64", 4) == 0 && size >= 16) {
      uint8_t body[16];
      if (!read_exact(f, body, 16)) return -1;
      ds64_data = uint64_t(le32(body + 8)) | uint64_t(le32(body + 12)) << 32;
      rest -= 16;
    } else if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
      uint8_t body[16];
      if (!read_exact(f, body, 16)) return -1;
      block_align = uint32_t(body[12]) | uint32_t(body[13]) << 8;
      rest -= 16;
    } else if (std::memcmp(head, "data", 4) == 0) {
      uint64_t data = size;
      // RF64 stores 0xFFFFFFFF here as a marker and keeps the real size in the ds64 chunk, which
      // must come before this one to have been read.
      if (rf64 && size == 0xFFFFFFFFu) data = ds64_data;
      if (block_align == 0) return -1;
      return static_cast<int64_t>(data / block_align);
    }
    if (!skip(f, rest)) return -1;
  }
  return -1;
}

int64_t aiff_frames(std::FILE* f) {
  uint8_t head[8];
  while (read_exact(f, head, 8)) {
    const uint32_t size = be32(head + 4);
    uint64_t rest = uint64_t(size) + (size & 1u);
    if (std::memcmp(head, "COMM", 4) == 0 && size > 5) {
      uint8_t body[6];
      if (!read_exact(f, body, 6)) return -1;
      // The frame count follows the 2-byte channel count, which is why six bytes are enough.
      return static_cast<int64_t>(be32(body + 2));
    }
    if (!skip(f, rest)) return -1;
  }
  return -1;
}

}  // namespace

std::string audio_folders(const MediaLookup& lookup, const std::string& name) {
  // With a cache, a known name returns at once, so the sibling counters go up once per name and
  // not once per lookup.
  if (lookup.cache) {
    auto hit = lookup.cache->find(name);
    if (hit != lookup.cache->end()) return hit->second;
  }
  // This path stays the answer when nothing opens, so the caller gets a path for a missing file
  // too.
  std::string found = platform::native_join(lookup.audio_dir, name);
  // A name that could leave the folder it is joined to is looked for nowhere else.
  if (sysutil::plain_file_name(name) && !opens(found) && !lookup.session_dir.empty()) {
    std::vector<std::string> folders;
    if (lookup.recorded) {
      auto it = lookup.recorded->find(name);
      if (it != lookup.recorded->end() && !it->second.empty() && sysutil::plain_file_name(it->second))
        folders.push_back(it->second);
    }
    // The recorded folder is tried before these fixed ones and wins when the same name stands in
    // several.
    for (const char* f : kSiblingFolders) folders.emplace_back(f);
    for (const std::string& folder : folders) {
      const std::string path = platform::native_join(platform::native_join(lookup.session_dir, folder), name);
      if (opens(path)) {
        found = path;
        if (lookup.counts) ++lookup.counts->sibling_folder_files;
        if (lookup.notes) ++lookup.notes->sibling_folders[folder];
        break;
      }
    }
  }
  if (lookup.cache) (*lookup.cache)[name] = found;
  // A file found is one the run reads: nothing the run writes replaces it.
  if (opens(found)) revutil::note_read_file(found);
  return found;
}

bool audio_file_found(const MediaLookup& lookup, const std::string& name) {
  return sysutil::plain_file_name(name) && opens(audio_folders(lookup, name));
}

double wav_seconds_of(std::FILE* f) {
  uint8_t head[12];
  if (!read_exact(f, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return 0;
  return wav_chunk_seconds(f);
}

int64_t media_frames(std::FILE* f) {
  uint8_t head[12];
  if (!read_exact(f, head, 12)) return -1;
  if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
      std::memcmp(head + 8, "WAVE", 4) == 0)
    return wav_frames(f, std::memcmp(head, "RF64", 4) == 0);
  if (std::memcmp(head, "FORM", 4) == 0 &&
      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
    return aiff_frames(f);
  return -1;
}

}  // namespace korrin::revreports

namespace korrin::revutil {

double wav_seconds(const std::string& path) {
  // Only a regular file is opened: a pipe or device named like a render must not hold the run.
  if (file_exists(path) == 0) return 0;
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return 0;
  const double seconds = revreports::wav_seconds_of(f);
  std::fclose(f);
  return seconds;
}

}  // namespace korrin::revutil

namespace korrin::revreports {

int64_t media_frames_at(const std::string& path) {
  if (sysutil::readable_file(path) != sysutil::FileKind::Readable) return -1;
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return -1;
  const int64_t frames = media_frames(f);
  std::fclose(f);
  return frames;
}

void media_list(const std::vector<SessionSource::AudioFile>& files, const MediaLookup& lookup,
                std::FILE* out) {
  struct Entry {
    const SessionSource::AudioFile* file;
    std::string path;
    bool present;
    int64_t measured = -1;
  };
  std::vector<Entry> entries;
  std::vector<std::size_t> present;
  std::size_t missing = 0;
  for (const SessionSource::AudioFile& f : files) {
    if (f.name.empty()) continue;
    Entry e{&f, audio_folders(lookup, f.name), false};
    e.present = opens(e.path);
    if (e.present) {
      present.push_back(entries.size());
    } else {
      ++missing;
    }
    entries.push_back(std::move(e));
  }
  int matching = 0;
  int differing = 0;
  // Lengths are measured only when a file is missing: they decide below whether the stored lengths
  // of the missing files are printed.
  if (missing > 0) {
    const std::size_t count = present.size();
    // Up to 15 present files are all measured; from 16 on, 16 are picked at even distances. With
    // 40 files, j = 0, 1, 2 and 15 pick 0, 2, 5 and 37.
    const std::size_t sample = count <= 15 ? count : kSampleCount;
    for (std::size_t j = 0; j < sample; ++j) {
      Entry& e = entries[present[count <= 15 ? j : (j * count) / kSampleCount]];
      e.measured = media_frames_at(e.path);
      if (e.file->length > 0) {
        if (e.measured == e.file->length) {
          ++matching;
        } else {
          ++differing;
        }
      }
    }
  }
  for (const Entry& e : entries) {
    long long stored = e.file->length > 0 ? e.file->length : -1;
    // One disagreement among the measured files withholds the stored length of every missing file,
    // which prints as -1; present files keep theirs.
    if (!e.present && differing > 0) stored = -1;
    std::fprintf(out, "MEDIA\t%s\t%lld\t%lld\t%s\t%s\n", e.present ? "present" : "missing", stored,
                 static_cast<long long>(e.measured), e.file->name.c_str(), e.path.c_str());
  }
  std::fprintf(out, "MEDIA-LENGTHS\t%d\t%d\n", matching, differing);
  std::fflush(out);
}

}  // namespace korrin::revreports
