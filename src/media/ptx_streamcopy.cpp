// Module streamcopy: the source read through a buffer that moves along the file, and the copy
// written through the platform's piece writer.
#include "media/ptx_streamcopy.h"

#include <algorithm>
#include <cstring>

#include "platform/write_failure.h"
#include "runtime/ptx_compat.h"

namespace korrin {

namespace {
constexpr std::uint64_t kLeastRead = 65536;
constexpr std::uint64_t kCopyPiece = std::uint64_t{1} << 20;
constexpr double kIntegerScale = 1.0 / 2147483648.0;  // 2^-31
constexpr const char* kEnded = "RuntimeError: the file ended before the length it was read with";
constexpr const char* kTheCopy = "the copy ";
}  // namespace

// The view points into buffer_, so it holds only until a later call refills it.
std::string_view SourceFile::range(std::uint64_t at, std::uint64_t n) {
  const std::uint64_t size = reader_.size();
  if (at >= size) return {};
  // Cut before at + n is formed, so the sum stays within the size and cannot wrap.
  n = std::min(n, size - at);
  if (at >= buffer_at_ && at + n <= buffer_at_ + buffer_.size())
    return std::string_view(buffer_).substr(at - buffer_at_, n);
  // A 24-byte range at 12 of a large file loads 65536 bytes, so later small ranges up to byte
  // 65548 need no read.
  const std::uint64_t want = std::min(std::max(n, kLeastRead), size - at);
  buffer_.resize(want);
  std::string note;
  if (!reader_.read(at, want, buffer_.data(), note)) {
    // buffer_at_ still names the old place; emptied, the buffer cannot answer a later range with
    // the failed read's bytes.
    buffer_.clear();
    throw sr::Unread{note};
  }
  buffer_at_ = at;
  return std::string_view(buffer_).substr(0, n);
}

std::string_view SplicedFile::range(std::uint64_t at, std::uint64_t n) {
  const std::uint64_t size = header_.size() + length_;
  if (at >= size) return {};
  n = std::min(n, size - at);
  buffer_.clear();
  if (at < header_.size()) {
    const std::uint64_t head = std::min<std::uint64_t>(n, header_.size() - at);
    buffer_.append(header_, at, head);
    at += head;
    n -= head;
  }
  if (n == 0) return buffer_;
  // With a 44-byte header, at 50 gives first 6.
  const std::uint64_t first = at - header_.size();  // within the stretch
  if (samples_ == Samples::AsTheyAre) {
    std::string_view bytes = source_.range(from_ + first, n);
    // No header bytes are involved, so the source's own view is passed on uncopied; it lasts only
    // as long as the source keeps it.
    if (buffer_.empty()) return bytes;
    buffer_.append(bytes);
    return buffer_;
  }
  // Whole samples around the range, turned into floats, then cut to it.
  const std::uint64_t start = first / 4 * 4, end = (first + n + 3) / 4 * 4;
  // For first 6 and n 5, start is 4 and end 12: two samples are converted, then 2 bytes are
  // skipped and 5 kept.
  std::string_view bytes = source_.range(from_ + start, end - start);
  const std::size_t kept = buffer_.size();
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const auto value = static_cast<std::int32_t>(compat::read_u32_le(bytes.data() + i));
    // The product is exact in double, so rounding happens once, in the cast; -2147483648 gives
    // -1.0.
    const auto sample = static_cast<float>(value * kIntegerScale);
    std::uint32_t u;
    std::memcpy(&u, &sample, 4);
    for (int k = 0; k < 4; ++k) buffer_.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
  }
  const std::uint64_t skip = first - start;
  const std::uint64_t made = buffer_.size() - kept;
  buffer_.erase(kept, std::min(skip, made));
  // If the source gave fewer bytes, the range comes out shorter; the test keeps the unsigned
  // subtraction from wrapping and resize from padding with zeros.
  buffer_.resize(kept + std::min(n, made > skip ? made - skip : 0));
  return buffer_;
}

void copy_all(AudioBytes& file, ConvertedSink& copy) {
  const std::uint64_t size = file.size();
  for (std::uint64_t at = 0; at < size;) {
    std::string_view piece = file.range(at, kCopyPiece);
    // An empty piece would leave at unchanged and the loop endless.
    if (piece.empty()) compat::crash(kEnded);
    copy.append(piece);
    at += piece.size();
  }
}

void CopyFile::open(std::string_view path) {
  // Kept before opening, since refuse() names the path even when the open fails.
  path_ = std::string(path);
  if (!writer_.open(path)) refuse();
}

void CopyFile::append(std::string_view bytes) {
  if (!writer_.append(bytes)) refuse();
}

void CopyFile::write_header(std::string_view header) {
  if (!writer_.write_at(0, header)) refuse();
}

void CopyFile::commit() {
  if (!writer_.commit()) refuse();
}

void CopyFile::refuse() { platform::refuse_write(kTheCopy, path_, writer_.error()); }

}  // namespace korrin
