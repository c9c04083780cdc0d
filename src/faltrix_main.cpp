// faltrix: the forward converter's program entry.
#include <cstdio>

int main() {
  std::puts("faltrix: the converter is not built yet");
  return 0;
}
