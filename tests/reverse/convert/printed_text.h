// Test support for writers that print to a FILE*: what one call printed, as a text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace korrin::revtest {

inline std::string printed(const std::function<void(std::FILE*)>& write) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace korrin::revtest
