// The platform's tuning of the C library's allocator for a conversion's pattern of use.
#pragma once

namespace korrin::platform {

// Called once at the program's start, before any other work. A conversion builds and frees
// session trees of some 100,000 small nodes at every step, between the large buffers of the
// session's bytes; with glibc, every request of a kilobyte or more first merges all the small
// blocks freed since (its "fast" lists), which is a tenth of a large conversion's time. Those
// lists are turned off, so freed small blocks merge as they are freed. Elsewhere: nothing.
void tune_allocator();

}  // namespace korrin::platform
