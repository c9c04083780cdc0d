/*
 * Scans every byte offset for a fade record, reads its two variable-width lengths, then picks the
 * curves by kind and by how many bytes remain.
 */
#include "decode/ptx_ptxread_fades.h"

#include "decode/ptx_ptxread_scan.h"

namespace korrin::ptxread {

namespace {

// A curve: its type byte and the signed 16-bit value after it.
void curve(const uint8_t* b, uint64_t n, uint64_t at, uint32_t& type, int32_t& value) {
  type = u8_at(b, n, at);
  value = static_cast<int16_t>(u16_at(b, n, at + 1));
}

}  // namespace

void read_fades(const uint8_t* b, uint64_t n, std::vector<SessionFade>& fades) {
  // Also keeps n - 38 below from wrapping around, as both are unsigned.
  if (n < 38) return;
  for (uint64_t p = 0; p <= n - 38; ++p) {
    if (b[p] != kMagic || b[p + 7] != 0x2F || b[p + 8] != 0x26) continue;
    const uint32_t size = size_of(b, n, p);
    const uint64_t e = p + 7 + size;
    if (size == 0 || e > n) continue;
    SessionFade f;
    // The low nibble is the byte width of the first length, the high nibble that of the second.
    // With 0x42 the first takes 2 bytes at p + 17, the second 4 at p + 19, and the kind sits at p
    // + 23.
    const unsigned wn = b[p + 14] & 15, wm = b[p + 14] >> 4;
    if (wn > 4 || wm > 4) {
      fades.push_back(f);  // kind 0 in its place
      continue;
    }
    f.pre_samples = static_cast<double>(read_le(b, n, p + 17, wn));
    f.total_samples = static_cast<double>(read_le(b, n, p + 17 + wn, wm));
    const uint64_t k = p + 17 + wn + wm;
    const uint8_t kind = u8_at(b, n, k);
    f.kind = kind >= 1 && kind <= 3 ? kind : 0;
    if (k + 10 < e) {
      f.slope = u8_at(b, n, k + 1);
      // Each bound is the end of the last curve read: a curve takes 3 bytes, so one at k + 19
      // needs e >= k + 22.
      if (e >= k + 12) {
        if (kind == 3) {
          curve(b, n, k + 6, f.in_type, f.in_value);
          curve(b, n, k + 9, f.in2_type, f.in2_value);
          f.has_curve = f.has_in2 = true;
        } else if (kind == 2 && e >= k + 15) {
          curve(b, n, k + 12, f.out_type, f.out_value);
          f.has_curve = true;
        } else if (kind == 1 && e >= k + 22) {
          curve(b, n, k + 12, f.out_type, f.out_value);
          curve(b, n, k + 19, f.in_type, f.in_value);
          f.has_curve = true;
        }
      } else if (kind == 3) {  // the short form: one fade-in curve
        curve(b, n, k + 6, f.in_type, f.in_value);
        f.has_curve = true;
      }
    }
    if (f.kind != 0 && f.total_samples < f.pre_samples) f.kind = 0;
    fades.push_back(f);
  }
}

}  // namespace korrin::ptxread
