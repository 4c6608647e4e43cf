#include <cstdio>

int main() {
  fprintf(stderr, "verilap: not built yet\n");
  return 1;
}
