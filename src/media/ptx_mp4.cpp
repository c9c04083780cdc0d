// Module mp4: box walking and the measure of a movie.
//
// All numbers in the file are big-endian. The walk of a range checks every box against the
// range before it is used, so a size that points past the range or wraps the offset is
// refused, never followed; the loop advances by at least 8 bytes a box, so its length is
// bounded by the range.
#include "media/ptx_mp4.h"

#include <cmath>

#include "platform/machine.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin::mp4 {

namespace {

constexpr const char* kNoFit = "a box %s of size %s does not fit";
constexpr const char* kNoMoov = "no moov box (not an MP4 or QuickTime video file)";
constexpr const char* kNoMvhd = "no mvhd box";
constexpr const char* kNoVideo = "no video track";
constexpr const char* kNotConstant = "its frame rate is not constant (%lu stts entries)";
constexpr const char* kZeroDivision = "ZeroDivisionError: float division by zero";
// A movie whose length in frames cannot be counted: only a damaged header asks for more
// frames than a signed 64-bit count holds.
constexpr const char* kLengthRange = "its length in frames is out of range (%s)";

constexpr std::uint64_t kHeader = 8;
constexpr std::uint64_t kLongHeader = 16;
constexpr std::uint64_t kHandlerAt = 8;        // the handler type, after version and pre-defined
constexpr std::uint64_t kSampleEntryAt = 8;    // the first sample description, after the count
constexpr std::uint64_t kPictureSizeAt = 40;   // its width and height
constexpr std::uint64_t kSttsEntriesAt = 8;
constexpr std::uint64_t kSttsComparedEntries = 4;
// A frame count a hair above a whole number is not rounded up.
constexpr double kFrameSlack = 1e-9;

std::uint64_t be(std::string_view bytes, std::uint64_t at, unsigned width) {
  return compat::struct_unpack_be(bytes, at, width);
}

// The first box of the type in the range; mp4::boxes with the answer as a flag.
bool find(Src& src, const Box& in, std::string_view type, Box& out) {
  return boxes(src, in.body_start, in.end, type, out);
}

// A box the probe cannot go on without: its absence is the runtime's None subscripted.
Box need(Src& src, const Box& in, std::string_view type) {
  Box out;
  compat::check_not_none(find(src, in, type, out));
  return out;
}

// The timescale and duration of a movie or media header, by its version.
struct Header {
  std::uint64_t timescale = 0;
  std::uint64_t duration = 0;
};
Header read_header(Src& src, const Box& box) {
  const std::string version = sysutil::read_exact(src, box.body_start, 1);
  Header h;
  if (static_cast<unsigned char>(version[0]) == 1) {
    const std::string b = sysutil::read_exact(src, box.body_start + 4, 28);
    h.timescale = be(b, 16, 4);
    h.duration = be(b, 20, 8);
  } else {
    const std::string b = sysutil::read_exact(src, box.body_start + 4, 16);
    h.timescale = be(b, 8, 4);
    h.duration = be(b, 12, 4);
  }
  return h;
}

// The handler type of a trak whose mdia holds an hdlr; found is false without an mdia, and
// has_hdlr false when the mdia holds none.
struct Handler {
  bool found = false;
  bool has_hdlr = false;
  Box mdia;
  std::string type;
};
Handler handler_of(Src& src, const Box& trak) {
  Handler h;
  h.found = find(src, trak, "mdia", h.mdia);
  if (!h.found) return h;
  Box hdlr;
  h.has_hdlr = find(src, h.mdia, "hdlr", hdlr);
  // A plain read: a handler cut short simply matches nothing.
  if (h.has_hdlr) h.type = src.read(hdlr.body_start + kHandlerAt, 4);
  return h;
}

}  // namespace

std::vector<Box> box_at(Src& src, std::uint64_t start, std::uint64_t end, std::string_view wanted) {
  std::vector<Box> out;
  if (end < start || end - start < kHeader) return out;
  std::uint64_t offset = start;
  while (true) {
    const std::string head = sysutil::read_exact(src, offset, kHeader);
    std::uint64_t size = be(head, 0, 4);
    const Bytes type = head.substr(4, 4);
    std::uint64_t header = kHeader;
    if (size == 1) {
      size = be(sysutil::read_exact(src, offset + kHeader, 8), 0, 8);
      header = kLongHeader;
    } else if (size == 0) {
      size = end - offset;
    }
    const bool fits = size >= header && size <= end - offset;  // end - offset cannot wrap
    if (!fits)
      throw Refuse{compat::format(kNoFit, compat::repr_bytes(type), compat::str_u64(size))};
    out.push_back({type, offset + header, offset + size});
    if (!wanted.empty() && type == wanted) break;
    offset += size;
    if (end - offset < kHeader) break;
  }
  return out;
}

bool boxes(Src& src, std::uint64_t start, std::uint64_t end, std::string_view type, Box& out) {
  const std::vector<Box> list = box_at(src, start, end, type);
  if (list.empty() || list.back().type != type) return false;
  out = list.back();
  return true;
}

VideoFacts probe(Src& src) {
  const std::uint64_t size = src.size();
  Box moov;
  if (!boxes(src, 0, size, "moov", moov)) throw Refuse{kNoMoov};
  Box mvhd;
  if (!find(src, moov, "mvhd", mvhd)) throw Refuse{kNoMvhd};
  const Header movie = read_header(src, mvhd);

  const std::vector<Box> children = box_at(src, moov.body_start, moov.end, "");
  VideoFacts facts;
  for (const Box& trak : children) {
    if (trak.type != "trak") continue;
    const Handler h = handler_of(src, trak);
    if (h.found && h.has_hdlr && h.type == "soun") facts.has_audio = true;
  }

  Box mdia;
  bool video = false;
  for (const Box& trak : children) {
    if (trak.type != "trak") continue;
    const Handler h = handler_of(src, trak);
    if (!h.found) continue;
    compat::check_not_none(h.has_hdlr);
    if (h.type == "vide") {
      mdia = h.mdia;
      video = true;
      break;
    }
  }
  if (!video) throw Refuse{kNoVideo};

  const Header media = read_header(src, need(src, mdia, "mdhd"));
  const Box minf = need(src, mdia, "minf");
  const Box stbl = need(src, minf, "stbl");
  const Box stsd = need(src, stbl, "stsd");

  const std::string entry = sysutil::read_exact(src, stsd.body_start + kSampleEntryAt, 8);
  facts.codec = compat::latin1_to_utf8(entry.substr(4, 4));
  const std::string picture = sysutil::read_exact(src, stsd.body_start + kPictureSizeAt, 4);
  facts.width = be(picture, 0, 2);
  facts.height = be(picture, 2, 2);

  const Box stts = need(src, stbl, "stts");
  const std::uint64_t entries = be(sysutil::read_exact(src, stts.body_start + 4, 4), 0, 4);
  std::vector<std::uint64_t> deltas;
  for (std::uint64_t k = 0; k < entries && k < kSttsComparedEntries; ++k) {
    const std::string e = sysutil::read_exact(src, stts.body_start + kSttsEntriesAt + 8 * k, 8);
    deltas.push_back(be(e, 4, 4));
  }
  bool constant = !deltas.empty();
  for (std::uint64_t d : deltas) constant = constant && d == deltas.front();
  if (!constant) throw Refuse{compat::format(kNotConstant, entries)};

  facts.timescale = media.timescale;
  facts.media_duration = media.duration;
  facts.sample_delta = deltas.front();
  if (facts.sample_delta == 0 || movie.timescale == 0 || facts.timescale == 0)
    compat::crash(kZeroDivision);
  facts.frame_rate = static_cast<double>(facts.timescale) / static_cast<double>(facts.sample_delta);
  facts.movie_seconds = static_cast<double>(movie.duration) / static_cast<double>(movie.timescale);
  facts.media_seconds =
      static_cast<double>(facts.media_duration) / static_cast<double>(facts.timescale);
  // Every operand is finite and not negative, so the product is too; only its size can fail
  // the conversion.
  const double frames = std::ceil(facts.frame_rate * facts.movie_seconds - kFrameSlack);
  if (!(frames < 9223372036854775808.0))
    throw Refuse{compat::format(kLengthRange, compat::repr_float(frames))};
  facts.frame_count = static_cast<std::int64_t>(frames);
  return facts;
}

}  // namespace korrin::mp4
