// Helpers for the graph mapper tests: small graphs built by hand, temporary
// files, captured stream output and the reverse-edge invariant.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "DeBruijnGraph.h"

inline Node_dbg *add_node(DBG &g, const char *sequence, int id) {
  g.nodes.push_back(new Node_dbg(sequence, id));
  return g.nodes.back();
}

// Adds the edge x -> y with this label and its reverse y -> x; a loop that is
// its own reverse (FR or RF from a node to itself) is added once.
inline void add_pair(Node_dbg *x, Node_dbg *y, uint8_t label) {
  x->add_child(y, label);
  if (x != y || label == FF || label == RR) y->add_child(x, reverse_label(label));
}

// What `write` prints to the stream it is given.
inline std::string capture(const std::function<void(FILE *)> &write) {
  char *data = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&data, &size);
  write(f);
  fclose(f);
  std::string text(data, size);
  free(data);
  return text;
}

// A temporary file holding content, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string &content) {
    char name[] = "/tmp/verilap_test_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
      EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
      close(fd);
    }
    path_ = name;
  }
  ~TempFile() { unlink(path_.c_str()); }
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Every edge has its reverse edge, and no edge leads out of the graph.
inline void expect_graph_consistent(const DBG &g) {
  for (Node_dbg *x : g.nodes)
    for (Edge_dbg *e : x->edges) {
      Node_dbg *y = e->target_node;
      bool target_in_graph = false;
      for (Node_dbg *n : g.nodes) target_in_graph |= n == y;
      ASSERT_TRUE(target_in_graph) << "edge of node " << x->id << " leads to a node out of the graph";
      bool has_reverse = false;
      for (Edge_dbg *d : y->edges) has_reverse |= d->target_node == x && d->label == reverse_label(e->label);
      EXPECT_TRUE(has_reverse) << "edge " << x->id << " -" << label_text(e->label) << "-> " << y->id
                               << " has no reverse";
    }
}
