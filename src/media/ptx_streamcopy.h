// Module streamcopy: the audio copies that are too large to hold whole, read from their source
// file and written into their copy a piece at a time. `SourceFile` reads a file through
// ranges, as the WAV and AIFF reader and the rate conversion take one; `CopyFile` is the copy
// being written, which takes its name in "Audio Files" only once it is complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "media/ptx_audiofile.h"
#include "media/ptx_resample.h"
#include "platform/piece_files.h"
#include "platform/files.h"

namespace korrin {

namespace sr {
// The source could not be read while it was copied: load_file's note for the failure.
struct Unread {
  std::string note;
};
}  // namespace sr

// A file read through ranges, a buffer of at least 64 KiB at a time (one range, when larger).
// Opened as sysutil::load_file opens a file (a regular file of at most 2 GiB); a failing read
// throws sr::Unread.
class SourceFile final : public AudioBytes {
 public:
  // False with load_file's note when the file cannot be read.
  bool open(std::string_view path, std::string& note) { return reader_.open(path, note); }
  std::uint64_t size() override { return reader_.size(); }
  std::string_view range(std::uint64_t at, std::uint64_t n) override;

 private:
  platform::PieceReader reader_;
  std::string buffer_;
  std::uint64_t buffer_at_ = 0;
};

// A file that is a header followed by a stretch of another file's bytes, made as it is read,
// for the copies whose bytes are the source's samples under a header of their own: the copy of
// a video's audio without its priming (the samples as they are), the float copy of a 32-bit
// integer WAV (each 32-bit integer read as the 32-bit float of it divided by 2^31).
class SplicedFile final : public AudioBytes {
 public:
  enum class Samples { AsTheyAre, IntegerToFloat };
  SplicedFile(Bytes header, AudioBytes& source, std::uint64_t from, std::uint64_t length,
              Samples samples)
      : header_(std::move(header)), source_(source), from_(from), length_(length),
        samples_(samples) {}
  std::uint64_t size() override { return header_.size() + length_; }
  std::string_view range(std::uint64_t at, std::uint64_t n) override;

 private:
  Bytes header_;
  AudioBytes& source_;
  std::uint64_t from_, length_;
  Samples samples_;
  std::string buffer_;
};

// Every byte of the file to the copy, a MiB at a time; the header is not written again.
void copy_all(AudioBytes& file, ConvertedSink& copy);

// A copy written in pieces into a new file beside its path, which takes the path's name only
// once it is committed whole; nothing is left of it otherwise. A write the system refuses or
// cuts short (a full disk, a file past the size limit, a failed sync or close) ends the run at
// once: platform::WriteRefused "the copy " + path + " could not be written (" + why + ")", the
// new file removed.
class CopyFile final : public ConvertedSink {
 public:
  // Makes the new file.
  void open(std::string_view path);
  void append(std::string_view bytes) override;
  void write_header(std::string_view header) override;
  // Gives the copy its name.
  void commit();

 private:
  [[noreturn]] void refuse();

  platform::PieceWriter writer_;
  std::string path_;
};

}  // namespace korrin
