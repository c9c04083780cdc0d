// For the benchmarks that measure the heap's peak: the program's operator new and delete
// replaced by ones that count the bytes in use and the peak. Include it in ONE source of a
// benchmark program (it defines the replaced operators).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free themselves, which g++ cannot see through once it
// inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<size_t> g_in_use{0};
std::atomic<size_t> g_peak{0};
}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n + sizeof(max_align_t));
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const size_t now = g_in_use += n;
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + sizeof(max_align_t);
}
void operator delete(void* p) noexcept {
  if (!p) return;
  void* base = static_cast<char*>(p) - sizeof(max_align_t);
  g_in_use -= *static_cast<size_t*>(base);
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
