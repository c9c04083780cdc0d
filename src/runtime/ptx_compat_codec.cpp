// Module compat: base64 decoding with the imitated runtime's leniency and texts, and whole
// byte strings through zlib. Plug-in states arrive as base64 in the project; Melodyne data is
// carried zlib-compressed.
#include "runtime/ptx_compat.h"

#include <zlib.h>

#include <algorithm>

namespace korrin::compat {

namespace {
// The fixed texts of this file.
constexpr const char* kB64OneMore =
    "binascii.Error: Invalid base64-encoded string: number of data characters cannot be 1 more "
    "than a multiple of 4";
constexpr const char* kB64Padding = "binascii.Error: Incorrect padding";
constexpr const char* kNotAscii = "string argument should contain only ASCII characters";
constexpr const char* kLeadingPad = "Leading padding not allowed";
constexpr const char* kExcessPad = "Excess padding not allowed";
constexpr const char* kExcessData = "Excess data after padding";
constexpr const char* kOnlyBase64 = "Only base64 data is allowed";
constexpr const char* kDiscontinuous = "Discontinuous padding not allowed";
constexpr const char* kPadding = "Incorrect padding";
constexpr const char* kCompressing = "zlib.error: Error while compressing data";
constexpr const char* kPreparing = "zlib.error: Error while preparing to decompress data";
constexpr const char* kTooLarge =
    "zlib.error: Error while decompressing data: the data inflates to more than ";
constexpr const char* kTruncated =
    "zlib.error: Error -5 while decompressing data: incomplete or truncated stream";

std::string one_more_text(std::uint64_t decoded) {
  return "Invalid base64-encoded string: number of data characters (" +
         str_u64(decoded / 3 * 4 + 1) + ") cannot be 1 more than a multiple of 4";
}

constexpr std::size_t kChunk = 16384;  // zlib output is taken in chunks of this size
constexpr int kLevel = 9;
constexpr int kWindowBits = 15;  // zlib format, 2^15-byte window
constexpr int kMemLevel = 8;
constexpr unsigned char kNotInAlphabet = 0xff;

// The value of each byte in the standard alphabet, kNotInAlphabet for the others ('=' too).
struct Alphabet {
  unsigned char value[256];
  constexpr Alphabet() : value() {
    for (unsigned char& v : value) v = kNotInAlphabet;
    const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i) value[static_cast<unsigned char>(chars[i])] = i;
  }
};
constexpr Alphabet kAlphabet;

enum class B64End { Done, OneMore, Padding, Failed };

// One pass over the text by the runtime's rules. In strict mode a failure stops the pass with
// its message; the lenient mode never fails inside the text, only at its end.
B64End decode_b64(std::string_view text, bool strict, Bytes& out, std::string& message) {
  int quad = 0;
  int pads = 0;
  unsigned leftchar = 0;
  bool padding_started = false;
  out.reserve(text.size() / 4 * 3 + 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      padding_started = true;
      if (strict && quad == 0) {
        message = kExcessPad;
        return B64End::Failed;
      }
      if (quad >= 2 && quad + ++pads >= 4) {
        if (strict && i + 1 < text.size()) {
          message = kExcessData;
          return B64End::Failed;
        }
        return B64End::Done;  // a completed padding ends the text
      }
      continue;
    }
    unsigned v = kAlphabet.value[c];
    if (v == kNotInAlphabet) {
      if (strict) {
        message = kOnlyBase64;
        return B64End::Failed;
      }
      continue;
    }
    if (strict && padding_started) {
      message = kDiscontinuous;
      return B64End::Failed;
    }
    pads = 0;
    switch (quad) {
      case 0:
        leftchar = v;
        quad = 1;
        break;
      case 1:
        out += static_cast<char>(((leftchar << 2) | (v >> 4)) & 0xff);
        leftchar = v & 0x0f;
        quad = 2;
        break;
      case 2:
        out += static_cast<char>(((leftchar << 4) | (v >> 2)) & 0xff);
        leftchar = v & 0x03;
        quad = 3;
        break;
      default:
        out += static_cast<char>(((leftchar << 6) | v) & 0xff);
        leftchar = 0;
        quad = 0;
        break;
    }
  }
  if (quad == 1) return B64End::OneMore;
  if (quad != 0) return B64End::Padding;
  return B64End::Done;
}

// Ends the inflate stream when the decompression is left by any way, a throw included.
struct InflateGuard {
  z_stream* stream;
  ~InflateGuard() { inflateEnd(stream); }
};
struct DeflateGuard {
  z_stream* stream;
  ~DeflateGuard() { deflateEnd(stream); }
};

// zlib counts its input in 32 bits: a longer input is given in pieces, the next one whenever
// zlib has taken the last. Answers whether input is left, given or still to give.
bool feed(z_stream& zs, std::string_view bytes, std::size_t& given) {
  if (zs.avail_in == 0 && given < bytes.size()) {
    std::size_t piece = std::min<std::size_t>(bytes.size() - given, 0xffffffffu);
    // zlib reads the input through a non-const pointer but never writes it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + given));
    zs.avail_in = static_cast<uInt>(piece);
    given += piece;
  }
  return zs.avail_in > 0 || given < bytes.size();
}
// The stream inflated into `out` in chunks until it ends, fails, or would pass max_output bytes.
// Answers zlib's last code (Z_STREAM_END when whole), or kPastCap.
constexpr int kPastCap = 1000;
int inflate_into(z_stream& zs, std::string_view bytes, std::size_t& given, std::uint64_t max_output, Bytes& out) {
  unsigned char chunk[kChunk];
  for (;;) {
    feed(zs, bytes, given);
    zs.next_out = chunk;
    zs.avail_out = kChunk;
    const int rc = inflate(&zs, Z_SYNC_FLUSH);
    const std::size_t produced = kChunk - zs.avail_out;
    if (produced > max_output - out.size()) return kPastCap;
    out.append(reinterpret_cast<const char*>(chunk), produced);
    if (rc == Z_STREAM_END) return rc;
    const bool input_left = zs.avail_in > 0 || given < bytes.size();
    if (rc == Z_OK && (input_left || produced == kChunk)) continue;
    return rc;
  }
}
}  // namespace

Bytes base64_decode(std::string_view text) {
  Bytes out;
  std::string unused;
  switch (decode_b64(text, false, out, unused)) {
    case B64End::OneMore:
      crash(kB64OneMore);
    case B64End::Padding:
      crash(kB64Padding);
    default:
      return out;
  }
}

bool base64_decode_checked(std::string_view text, bool strict, Bytes& out, std::string& message) {
  out.clear();
  if (text.empty()) return true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      message = kNotAscii;
      return false;
    }
  }
  if (strict && text.front() == '=') {
    message = kLeadingPad;
    return false;
  }
  switch (decode_b64(text, strict, out, message)) {
    case B64End::Done:
      return true;
    case B64End::OneMore:
      message = one_more_text(out.size());
      return false;
    case B64End::Padding:
      message = kPadding;
      return false;
    case B64End::Failed:
      return false;
  }
  return false;
}

Bytes zlib_compress(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2_(&zs, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY,
                    ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    crash(kCompressing);
  Bytes out;
  int rc = Z_OK;
  {
    DeflateGuard guard{&zs};
    std::size_t given = 0;
    unsigned char chunk[kChunk];
    for (;;) {
      feed(zs, bytes, given);
      zs.next_out = chunk;
      zs.avail_out = kChunk;
      // Z_FINISH only with the last piece given: before that the stream is not at its end.
      rc = deflate(&zs, given < bytes.size() ? Z_NO_FLUSH : Z_FINISH);
      std::size_t produced = kChunk - zs.avail_out;
      out.append(reinterpret_cast<const char*>(chunk), produced);
      if (rc == Z_OK || (rc == Z_BUF_ERROR && produced == kChunk)) continue;
      break;
    }
  }
  if (rc != Z_STREAM_END) crash(kCompressing);
  return out;
}

Bytes zlib_decompress(std::string_view bytes, std::uint64_t max_output) {
  z_stream zs{};
  std::size_t given = 0;
  feed(zs, bytes, given);
  if (inflateInit2_(&zs, kWindowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    crash(kPreparing);
  Bytes out;
  int rc = Z_OK;
  std::string zlib_message;
  {
    InflateGuard guard{&zs};
    rc = inflate_into(zs, bytes, given, max_output, out);
    // A stream that inflates without bound (damaged or made to) must not exhaust memory.
    if (rc == kPastCap) crash(kTooLarge + str_u64(max_output) + " bytes");
    if (rc == Z_STREAM_END) return out;
    if (zs.msg) zlib_message = zs.msg;
  }
  if (rc == Z_OK || rc == Z_BUF_ERROR) crash(kTruncated);
  std::string text = "zlib.error: Error " + str_i64(rc) + " while decompressing data";
  if (!zlib_message.empty()) text += ": " + zlib_message;
  crash(text);
}

bool zlib_inflate_unchecked(std::string_view bytes, Bytes& out, std::uint64_t max_output) {
  if (bytes.size() < 2) return false;
  const unsigned cmf = static_cast<unsigned char>(bytes[0]);
  const unsigned flg = static_cast<unsigned char>(bytes[1]);
  if ((cmf & 0x0fu) != 8 || (cmf * 256 + flg) % 31 != 0) return false;
  const std::string_view blocks = bytes.substr(2);
  z_stream zs{};
  std::size_t given = 0;
  feed(zs, blocks, given);
  // Negative window bits: raw deflate blocks, so zlib neither reads the header nor the trailer.
  if (inflateInit2_(&zs, -kWindowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    return false;
  Bytes result;
  InflateGuard guard{&zs};
  if (inflate_into(zs, blocks, given, max_output, result) != Z_STREAM_END) return false;
  out = std::move(result);
  return true;
}

}  // namespace korrin::compat
