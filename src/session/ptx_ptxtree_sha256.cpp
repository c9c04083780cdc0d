// Module ptxtree: SHA-256, the check of stored template blocks and new ids.
//
// The digest is FIPS 180-4 SHA-256, written here so that the program needs no crypto library
// for what is a checksum of its own data and a source of ids. Derived ids and GUIDs are taken
// from the digest of a seed and a counter; a try is thrown away while it holds the block marker
// 0x5a (a scan that meets a stray 'Z' could read a block there) or already occurs in the
// session (an id must name one thing); the tries end with a refusal once the counter has no
// value left, rather than wrapping round to ids already given. A new track's two ids count on
// from the save id, as Pro Tools itself numbers the ids of a session.
//
// Where the processor has the SHA instructions (checked once at run time), the blocks are
// compressed with them; the digest is the same either way (FALTRIX_PLAIN=1 turns them off). A
// step hashes the whole session it received once for all its seeds (the clip writer's and the
// file's ids) and hands the digest on.
#include <algorithm>
#include <array>
#include <unordered_set>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KORRIN_SHA_X86 1
#endif

#include "session/ptx_ptxtree.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kDamaged = "the template's %s is damaged";
constexpr const char* kNoSaveId = "0x2067: no save id found to count on from";
constexpr const char* kWouldWrap = "the id counter would wrap";
constexpr const char* kNoFreshId =
    "no fresh id is left: every counter up to 0xffffffff gives one that holds 0x5a or occurs in "
    "the session";
constexpr const char* kNoEmptyId = "no fresh id of 0 bytes: the empty id occurs in every session";

constexpr std::int32_t kSessionBlockId = 0x2067;
constexpr std::uint32_t kIdKind = 42;  // the first number of every 12-byte id
constexpr char kBlockMarker = 0x5a;    // 'Z'
constexpr std::size_t kDigestLength = 32;
constexpr std::size_t kIdLength = 12;
constexpr std::string_view kIdHead{"\x2a\x00\x00\x00", 4};
constexpr std::string_view kSaveIdHead{"\x00\x00\x00\x00\x2a\x00\x00\x00", 8};

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

std::uint32_t rotr(std::uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

void compress(std::array<std::uint32_t, 8>& h, const unsigned char* block) {
  std::uint32_t w[64];
  for (int t = 0; t < 16; ++t)
    w[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
           std::uint32_t{block[4 * t + 2]} << 8 | std::uint32_t{block[4 * t + 3]};
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 =
        k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[t] + w[t];
    const std::uint32_t t2 =
        (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

void compress_portable(std::array<std::uint32_t, 8>& h, const unsigned char* blocks,
                       std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) compress(h, blocks + 64 * i);
}

#ifdef KORRIN_SHA_X86
// The same compression with the SHA extensions: the state is held as (A,B,E,F) and (C,D,G,H),
// each sha256rnds2 makes two rounds, and sha256msg1/msg2 extend the message four words at a
// time.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_ni(
    std::array<std::uint32_t, 8>& h, const unsigned char* blocks, std::size_t count) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xb1);                // C D A B
  state1 = _mm_shuffle_epi32(state1, 0x1b);          // E F G H
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // A B E F
  state1 = _mm_blend_epi16(state1, tmp, 0xf0);       // C D G H
  for (std::size_t b = 0; b < count; ++b) {
    const unsigned char* p = blocks + 64 * b;
    const __m128i abef = state0;
    const __m128i cdgh = state1;
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
      __m128i& group = w[i & 3];
      if (i < 4) {
        group = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)),
                                 swap);
      } else {
        // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four words at once.
        const __m128i back3 = w[(i + 3) & 3];  // the group before this one
        const __m128i back2 = w[(i + 2) & 3];
        __m128i next = _mm_sha256msg1_epu32(group, w[(i + 1) & 3]);
        next = _mm_add_epi32(next, _mm_alignr_epi8(back3, back2, 4));
        group = _mm_sha256msg2_epu32(next, back3);
      }
      const __m128i msg = _mm_add_epi32(
          group, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * i])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      state0 = _mm_sha256rnds2_epu32(state0, state1, _mm_shuffle_epi32(msg, 0x0e));
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1b);        // F E B A
  state1 = _mm_shuffle_epi32(state1, 0xb1);     // D C H G
  state0 = _mm_blend_epi16(tmp, state1, 0xf0);  // D C B A
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // H G F E
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), state1);
}

bool cpu_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}
#endif

using Compressor = void (*)(std::array<std::uint32_t, 8>&, const unsigned char*, std::size_t);

Compressor compressor(bool instructions) {
#ifdef KORRIN_SHA_X86
  static const bool has_sha = cpu_has_sha();
  if (instructions && has_sha) return compress_sha_ni;
#else
  (void)instructions;
#endif
  return compress_portable;
}

Bytes digest_with(std::string_view bytes, Compressor run) {
  std::array<std::uint32_t, 8> h = kInitial;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 64;
  run(h, p, whole);
  // The tail: the last partial block, the 0x80 byte, zeros, and the bit length big-endian.
  unsigned char last[128] = {};
  const std::size_t rest = bytes.size() % 64;
  std::copy(p + 64 * whole, p + bytes.size(), last);
  last[rest] = 0x80;
  const std::size_t tail = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) last[tail - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  run(h, last, tail / 64);
  Bytes out(kDigestLength, '\0');
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<char>(h[i] >> (24 - 8 * j));
  return out;
}

Bytes make_id(std::uint32_t s, std::uint32_t c) {
  return compat::pack_u32_le(kIdKind) + compat::pack_u32_le(s) + compat::pack_u32_le(c);
}
}  // namespace

namespace ptxtree {

bool shortcuts_on() { return !sysutil::env_equals("FALTRIX_PLAIN", "1"); }

Bytes sha256_with(std::string_view bytes, bool instructions) {
  return digest_with(bytes, compressor(instructions));
}

bool sha256_instructions() { return compressor(true) != compressor(false); }

Bytes sha256(std::string_view bytes) {
  sysutil::TimedStage timed("ptxtree::sha256");
  return digest_with(bytes, compressor(shortcuts_on()));
}

std::string sha256_hex(std::string_view bytes) { return compat::hex(sha256(bytes)); }

Bytes sha256_digest(std::string_view bytes) { return sha256(bytes); }

Bytes sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  Bytes m(bytes);
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  m.push_back('\x80');
  while (m.size() % 64 != 56) m.push_back('\0');
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  const auto rotl = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  for (std::size_t block = 0; block < m.size(); block += 64) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
      const auto* p = reinterpret_cast<const unsigned char*>(m.data() + block + 4 * t);
      w[t] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f = 0, k = 0;
      if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999u;
      else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1u;
      else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
      else f = b ^ c ^ d, k = 0xCA62C1D6u;
      const std::uint32_t temp = rotl(a, 5) + f + e + k + w[t];
      e = d, d = c, c = rotl(b, 30), b = a, a = temp;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  Bytes out;
  for (std::uint32_t v : h)
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

Bytes template_bytes(const TemplateRecord& record, std::string_view name) {
  const std::string_view bytes = record.view();
  const bool sound = record.length == record.count && record.digest != nullptr &&
                     sha256_hex(bytes) == record.digest;
  if (!sound) throw ex::Refuse{compat::format(kDamaged, name)};
  return Bytes(bytes);
}

Bytes derived_id(std::string_view seed, std::uint32_t& counter, std::size_t n, bool guid,
                 std::string_view session) {
  // Every try takes the next counter, up to 0xffffffff: past it a try would only repeat an id
  // given before, so once the try at 0xffffffff is thrown away there is no candidate left. An id
  // found at 0xffffffff itself is given, and the counter wraps to 0 as an unsigned number.
  if (n == 0) throw ex::Refuse{kNoEmptyId};
  for (;;) {
    Bytes id = sha256(Bytes(seed) + compat::pack_u32_le(counter)).substr(0, n);
    const bool last = counter == 0xffffffffu;
    ++counter;
    if (guid && id.size() > 7)
      id[7] = static_cast<char>((static_cast<unsigned char>(id[7]) & 0x0f) | 0x40);
    if (guid && id.size() > 8)
      id[8] = static_cast<char>((static_cast<unsigned char>(id[8]) & 0x3f) | 0x80);
    const bool fresh =
        id.find(kBlockMarker) == Bytes::npos && session.find(id) == std::string_view::npos;
    if (fresh) return id;
    if (last) throw ex::Refuse{kNoFreshId};
  }
}

}  // namespace ptxtree

void Tree::alloc_ids(std::string_view plain, Bytes& id1, Bytes& id2) const {
  const Node* session = find_top_level(kSessionBlockId);
  // The body as the file holds it: after the 9-byte header, size - 2 bytes. A block that was
  // never read from these bytes, or whose range they do not hold, has no body in them.
  std::string_view body;
  if (session->offset >= 0 && session->size >= 2) {
    const std::uint64_t start = static_cast<std::uint64_t>(session->offset) + 9;
    const std::uint64_t end = static_cast<std::uint64_t>(session->offset) + 7 + session->size;
    if (end <= plain.size()) body = plain.substr(start, end - start);
  }

  bool found = false;
  std::uint32_t save_s = 0;
  std::uint32_t save_c = 0;
  for (std::size_t b = body.find(kSaveIdHead); b != std::string_view::npos && b + 16 <= body.size();
       b = body.find(kSaveIdHead, b + 1)) {
    const std::uint32_t c = compat::read_u32_le(body.data() + b + 12);
    const std::uint32_t s = compat::read_u32_le(body.data() + b + 8);
    if (!found || c > save_c || (c == save_c && s > save_s)) {
      save_c = c;
      save_s = s;
    }
    found = true;
  }
  if (!found) throw ex::Refuse{kNoSaveId};

  // The highest counter used in the range of 65,536 that holds the save id's, and every counter
  // of an id (42, S, g) the file holds: a new id must be none of those.
  std::uint32_t highest = save_c;
  std::unordered_set<std::uint32_t> taken;
  for (std::size_t i = plain.find(kIdHead);
       i != std::string_view::npos && i + kIdLength <= plain.size();
       i = plain.find(kIdHead, i + 1)) {
    const std::uint32_t g = compat::read_u32_le(plain.data() + i + 8);
    if ((g >> 16) == (save_c >> 16) && g > highest) highest = g;
    if (compat::read_u32_le(plain.data() + i + 4) == save_s) taken.insert(g);
  }
  if (std::uint64_t{highest} + 2 >= (std::uint64_t{1} << 32)) throw ex::Refuse{kWouldWrap};

  std::uint32_t counter = highest + 1;
  for (;;) {
    // A retry starts at the counter of the last id 2; past 0xffffffff there is no id 2 to
    // make, which is the same exhaustion as above and is refused the same way.
    if (counter == 0xffffffffu) throw ex::Refuse{kWouldWrap};
    const std::uint32_t first = counter;
    ++counter;
    if (!taken.count(first) && !taken.count(counter)) {
      id1 = make_id(save_s, first);
      id2 = make_id(save_s, counter);
      return;
    }
  }
}

}  // namespace korrin
