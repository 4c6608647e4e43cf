#include <cstdio>

int main() {
  fprintf(stderr, "verilap_graph: not built yet\n");
  return 1;
}
