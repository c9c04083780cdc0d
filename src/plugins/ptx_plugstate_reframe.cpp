/*
 * Builds a project's Pro Tools state by keeping a teacher's bytes and swapping in the settings
 * from REAPER's state. The two vp functions expect a fixed layout, check it and throw before
 * building. reframe_state has no such layout: it finds the place to swap with shared_run, reports
 * failure through ok and passes its result through fix_juce_size. reframe_proves runs it on two
 * pairs with known answers.
 */
#include "plugins/ptx_plugstate_reframe.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace korrin {
namespace {

constexpr std::string_view kJuceData = "JUCEPrivateData";
constexpr std::uint64_t kBlock = 4096;

bool is_zero(std::string_view s) { return s.find_first_not_of('\0') == std::string_view::npos; }

// How many bytes agree going forward from a in x and b in y, in blocks first.
std::uint64_t agree_forward(std::string_view x, std::uint64_t a, std::string_view y, std::uint64_t b) {
  const std::uint64_t most = std::min(x.size() - a, y.size() - b);
  // The block loop ends with under 4096 bytes left or on a block that differs, so the byte loop
  // takes fewer than 4096 steps.
  std::uint64_t n = 0;
  while (most - n >= kBlock && std::memcmp(x.data() + a + n, y.data() + b + n, kBlock) == 0) n += kBlock;
  while (n < most && x[a + n] == y[b + n]) ++n;
  return n;
}

// How many bytes agree going backward from just before a in x and b in y.
std::uint64_t agree_backward(std::string_view x, std::uint64_t a, std::string_view y, std::uint64_t b) {
  const std::uint64_t most = std::min(a, b);
  std::uint64_t n = 0;
  while (most - n >= kBlock && std::memcmp(x.data() + a - n - kBlock, y.data() + b - n - kBlock, kBlock) == 0) {
    n += kBlock;
  }
  while (n < most && x[a - n - 1] == y[b - n - 1]) ++n;
  return n;
}

// A length of 0 means that nothing shared was found.
struct Run {
  std::uint64_t t = 0;  // start in the teacher's state
  std::uint64_t c = 0;  // start in the teacher's REAPER state
  std::uint64_t length = 0;
};

// Looks up 16-byte keys of c in t and widens each hit both ways; the longest run wins, the first
// found on a tie.
Run shared_run(std::string_view c, std::string_view t) {
  // The step is never below 16: 6400 bytes give step 100 and 64 keys. A shared run shorter than
  // the step can lie between two keys and go unseen.
  const std::uint64_t step = c.size() > 1087 ? c.size() / 64 : 16;
  Run best;
  for (std::uint64_t pos = 0; pos + 16 < c.size(); pos += step) {
    if (best.length != 0 && pos >= best.c && pos < best.c + best.length) continue;
    const std::string_view key = c.substr(pos, 16);
    for (std::size_t at = t.find(key); at != std::string_view::npos; at = t.find(key, at + 1)) {
      const std::uint64_t back = agree_backward(t, at, c, pos);
      const std::uint64_t length = back + agree_forward(t, at, c, pos);
      if (length > best.length) best = Run{at - back, pos - back, length};
      // One hit of 64 bytes settles the key, so a key that repeats often, such as a stretch of
      // zeros, is not widened at each place.
      if (length >= 64) break;
    }
  }
  return best;
}

// A first word below 256 or above the state's size is not taken for a length, so a small number
// such as 1 moves nothing.
std::optional<std::uint64_t> leading_word(std::string_view s) {
  if (s.size() < 8) return std::nullopt;
  const std::uint64_t o = compat::read_u32_le(s.data());
  if (o < 256 || o > s.size()) return std::nullopt;
  return o;
}

}  // namespace

namespace vp {

Bytes juce_frame(std::string_view r, std::string_view t) {
  const std::size_t d = t.find("tffp");
  if (d == std::string_view::npos || d < 4) throw Bad{"no tffp block"};
  const std::uint64_t e = compat::read_u32_le(t.data() + d - 4);
  if (e < 17 || e % 8 != 0 || d + e > t.size()) throw Bad{"the tffp block's length is not a run of 8-byte values"};
  const std::size_t at = r.find(kJuceData);
  if (at == std::string_view::npos || r.size() <= 7 || r.size() != std::uint64_t{compat::read_u32_le(r.data())} + 16) {
    throw Bad{"not REAPER's form of it (length word, JUCE data)"};
  }
  const std::string_view frame = r.size() < 9 || at < 9 ? std::string_view() : r.substr(8, at - 8);
  const std::int64_t m = static_cast<std::int64_t>(frame.size()) - 36;
  if (frame.size() == 36 || m < 0 || m % 8 != 0 || !is_zero(frame.substr(0, 20)) ||
      !is_zero(frame.substr(frame.size() - 16))) {
    throw Bad{"its frame is not the 20 and 16 zero bytes measured"};
  }
  const std::uint64_t values = static_cast<std::uint64_t>(m);
  if (e != values + 16) {
    throw Bad{compat::str_u64(values / 8) + " values where Pro Tools' form holds " + compat::str_u64((e - 16) / 8)};
  }
  // The value counts match, so the result is as long as the teacher and its length words stay
  // right. Ten values mean e = 96, the JUCE name at 124, and bytes 28 to 107 of r copied.
  Bytes out(t.substr(0, d + 16));
  out.append(r.substr(28, values));
  out.append(t.substr(d + 16 + values));
  return out;
}

Bytes vinyl_state(std::string_view r, std::string_view t) {
  if (r.size() < 16) throw Bad{"REAPER's state is shorter than its head"};
  const std::uint64_t n = compat::read_u32_le(r.data());
  // The size test comes before the reads at n + 8 and n + 12 and keeps them inside r. For n = 100,
  // r has 216 bytes and the second copy starts at 116.
  const bool twice = compat::read_u32_le(r.data() + 4) == 1 && r.size() == 2 * n + 16 &&
                     compat::read_u32_le(r.data() + n + 8) == n && compat::read_u32_le(r.data() + n + 12) == 0 &&
                     r.substr(8, n) == r.substr(n + 16);
  if (!twice) throw Bad{"REAPER's state is not n, 1, a document, n, 0 and the same document"};
  if (t.size() <= 67 || t.substr(16, 12) != std::string_view("iZtp\0VIN\0VIN", 12) ||
      !is_zero(t.substr(t.size() - 4))) {
    throw Bad{"the teacher's state does not begin and end as Vinyl's does"};
  }
  if (std::uint64_t{compat::read_u32_le(t.data() + 4)} + 12 != t.size() ||
      std::uint64_t{compat::read_u32(t.data() + 8, true)} + 12 != t.size()) {
    throw Bad{"the teacher's two lengths are not its own less 12"};
  }
  Bytes out(t.substr(0, 64));
  // Both words hold the new size less 12, one in each byte order: 64 + n + 4 - 12 = n + 56, so n =
  // 100 gives 168 bytes and the word 156.
  out.replace(4, 4, compat::struct_pack_u32_le(static_cast<std::int64_t>(n + 56)));
  out.replace(8, 4, compat::struct_pack_u32_be(n + 56));
  out.append(r.substr(8, n));
  out.append(4, '\0');
  return out;
}

}  // namespace vp

namespace plugstate {

Reframed reframe_state(std::string_view p, std::string_view t, std::string_view c) {
  Reframed result;
  if (c.size() <= 15 || t.size() <= 15) return result;
  const Run run = shared_run(c, t);
  if (run.length < 32) return result;
  const std::string_view head = t.substr(0, run.t);
  const std::string_view tail = t.substr(run.t + run.length);
  // P must hold at least the bytes C has around the run; this also keeps p.size() - k from
  // wrapping.
  if (p.size() < c.size() - run.length) return result;
  const std::uint64_t k = c.size() - run.c - run.length;
  const std::optional<std::uint64_t> o = leading_word(c);
  const std::optional<std::uint64_t> e = leading_word(p);
  std::uint64_t s = run.c;
  // When the run begins at most 16 bytes after the offset in C's first word, the document's start
  // moves with that word: o = 300, a run at 308 and e = 340 give s = 348.
  if (o && e && *o != *e && run.c >= *o && run.c - *o <= 16 && p.size() >= run.c + *e - *o + k) {
    s = run.c + *e - *o;
  }
  const std::uint64_t end = p.size() - k;
  const std::string_view doc = s < end ? p.substr(s, end - s) : std::string_view();
  std::vector<std::uint64_t> old_lengths;
  std::vector<std::uint64_t> new_lengths;
  if (o && e) {
    old_lengths.push_back(*o);
    new_lengths.push_back(*e);
  }
  old_lengths.push_back(run.length);
  new_lengths.push_back(doc.size());
  old_lengths.push_back(t.size());
  new_lengths.push_back(head.size() + doc.size() + tail.size());
  Bytes built;
  if (head.size() >= 16 && compat::read_u32_le(head.data()) == 1) {
    // The first four words go in one at a time, so no call sees bytes of a neighbouring word.
    for (std::uint64_t w = 0; w < 16; w += 4) built += rebase_offsets(head.substr(w, 4), old_lengths, new_lengths);
    built += rebase_offsets(head.substr(16), old_lengths, new_lengths);
  } else {
    built += rebase_offsets(head, old_lengths, new_lengths);
  }
  built.append(doc);
  built += rebase_offsets(tail, old_lengths, new_lengths);
  // This comes last because the size word depends on the finished length.
  result.state = fix_juce_size(built, t);
  result.ok = true;
  return result;
}

bool reframe_proves(std::string_view teacher, std::string_view teacher_reaper, std::string_view second,
                    std::string_view second_reaper) {
  // Here each old length equals its new one, so this checks the cutting and joining; only the
  // second save tests moved lengths.
  const Reframed self = reframe_state(teacher_reaper, teacher, teacher_reaper);
  if (!self.ok || self.state != teacher) return false;
  const Reframed other = reframe_state(second_reaper, teacher, teacher_reaper);
  return other.ok && other.state == second;
}

std::int64_t juce_entry_at(std::string_view s) {
  if (s.size() < 24) return -1;
  const std::string_view own = s.substr(16, 8);
  for (std::size_t a = s.find("juce", 28); a != std::string_view::npos; a = s.find("juce", a + 1)) {
    // The first "juce" with the state's own codes 12 bytes before it decides, even when its flags
    // give -1. The search starts at 28, so a - 20 cannot go below 0.
    if (s.substr(a - 12, 8) != own) continue;
    return is_zero(s.substr(a - 16, 4)) ? static_cast<std::int64_t>(a) - 20 : -1;
  }
  return -1;
}

Bytes fix_juce_size(std::string_view b, std::string_view t) {
  const std::int64_t pb = juce_entry_at(b);
  const std::int64_t pt = juce_entry_at(t);
  Bytes out(b);
  if (pb < 0 || pt < 0) return out;
  const std::uint64_t at_t = static_cast<std::uint64_t>(pt);
  // The size word counts the bytes after itself: an entry at 100 that fills a 1000-byte state
  // holds 896. Any other number in the teacher leaves the built state as it is.
  if (compat::read_u32(t.data() + at_t, true) != t.size() - at_t - 4) return out;
  const std::uint64_t at_b = static_cast<std::uint64_t>(pb);
  out.replace(at_b, 4, compat::struct_pack_u32_be(b.size() - at_b - 4));
  return out;
}

}  // namespace plugstate
}  // namespace korrin
