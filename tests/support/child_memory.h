// The memory a piece of work adds, measured in a child process of its own (POSIX), so that what
// the test process held before and what other tests grew do not count.
#pragma once

#include <functional>
#include <string>

namespace korrin::testing {

// Runs the work in a forked child: its answer (empty when it went well) in answer, and in
// growth_kib how far the child's resident high-water mark rose above what it held before the
// work. False when the child could not be made or did not end normally (answer says why).
bool child_memory_growth(const std::function<std::string()>& work, std::string& answer,
                         long long& growth_kib);

}  // namespace korrin::testing
