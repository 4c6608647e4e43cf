// Times the graph mapper's loader alone on a graph file: reading, parsing and
// building the graph (the "adding node" lines go to standard output, which
// the benchmark sends to /dev/null). Prints the nodes, the CPU and the wall
// seconds on standard error.
//
// Usage: graph_load_time <graph.json> [-M]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Loader.h"

namespace {

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: graph_load_time <graph.json> [-M]\n");
    return 1;
  }
  setvbuf(stdout, nullptr, _IONBF, 0);  // as the program runs
  const bool multi = argc > 2 && strcmp(argv[2], "-M") == 0;
  const double cpu = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<DBG *> graphs;
  if (multi)
    graphs = load_fanbrook_json(argv[1]);
  else
    graphs.push_back(load_json(argv[1]));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size_t nodes = 0;
  for (const DBG *g : graphs) nodes += g->nodes.size();
  fprintf(stderr, "graph load: %zu nodes in %zu graph(s), %.2f s CPU, %.2f s wall\n", nodes, graphs.size(),
          cpu_seconds() - cpu, wall);
  for (DBG *g : graphs) delete g;
  return 0;
}
